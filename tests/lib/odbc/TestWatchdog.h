#pragma once
// Ends the test program when a case does not finish in time: a thread stuck in the thread gate
// cannot be joined or torn down, so a hang would stop the whole run instead of failing the case.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class TestWatchdog {
public:
    explicit TestWatchdog(const char* what, std::chrono::seconds limit = std::chrono::seconds(120))
        : FThread([this, what, limit] {
            std::unique_lock<std::mutex> l(FLock);
            if (FStopped.wait_for(l, limit, [this] { return FStop; }))
                return;
            std::fprintf(stderr, "%s: %s did not finish in %lld s\n",
                         testing::UnitTest::GetInstance()->current_test_info()->name(), what,
                         static_cast<long long>(limit.count()));
            std::fflush(nullptr);
            std::_Exit(1);
        })
    {
    }
    ~TestWatchdog()
    {
        {
            std::lock_guard<std::mutex> l(FLock);
            FStop = true;
        }
        FStopped.notify_all();
        FThread.join();
    }
    TestWatchdog(const TestWatchdog&) = delete;
    TestWatchdog& operator=(const TestWatchdog&) = delete;

private:
    std::mutex FLock;
    std::condition_variable FStopped;
    bool FStop = false;
    std::thread FThread;
};
