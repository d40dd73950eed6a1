/*
 * Tests the lock, the thread class and the clock with real threads. A helper thread runs a given
 * function as its body and passes itself in, so the function can poll Terminated and set the
 * return value. Results travel back through atomics, or through plain variables read after WaitFor
 * has returned. Waits for a flag are bounded, so a thread that does not react fails the test
 * instead of hanging it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "platform/rtl/RtlThreads.h"

namespace {

// Runs a function as Execute.
class FnThread : public TThread {
public:
    explicit FnThread(std::function<void(FnThread&)> fn, std::atomic<bool>* destroyed = nullptr)
        : m_fn(std::move(fn)), m_destroyed(destroyed)
    {
    }
    ~FnThread() override
    {
        if (m_destroyed)
            m_destroyed->store(true);
    }
    // Lets the function choose the number that WaitFor answers.
    void SetReturn(int v) { ReturnValue = v; }

protected:
    void Execute() override { m_fn(*this); }

private:
    std::function<void(FnThread&)> m_fn;
    // May be null. The flag is not owned and must outlive the thread object, whose destructor
    // writes to it.
    std::atomic<bool>* m_destroyed;
};

// Waits (bounded) for a flag set by another thread.
bool WaitFlag(const std::atomic<bool>& flag)
{
    // Gives up after 5000 sleeps of 1 ms, roughly five seconds or somewhat more.
    for (int i = 0; i < 5000 && !flag.load(); ++i)
        Sleep(1);
    // Reads once more, so a flag set during the last sleep still counts.
    return flag.load();
}

} // namespace

TEST(TCriticalSection, IsReentrantAndExcludesOtherThreads)
{
    TCriticalSection cs;
    cs.Enter();
    cs.Enter(); // the owner enters again without deadlock
    EXPECT_TRUE(cs.TryEnter());
    // launch::async forces a second thread. Run on this one, TryEnter would succeed, since the
    // owner may enter again.
    EXPECT_FALSE(std::async(std::launch::async, [&] {
                     const bool got = cs.TryEnter();
                     // Gives the lock back on the thread that took it, should the try succeed.
                     if (got)
                         cs.Leave();
                     return got;
                 }).get());
    // Three leaves for two Enter calls and one TryEnter; the lock is free for others only after
    // the last.
    cs.Leave();
    cs.Leave();
    cs.Leave();
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    TCriticalSectionGuard guard(cs);
                    return true;
                }).get());
}

TEST(TThread, SuspendedThreadRunsOnlyAfterStart)
{
    std::atomic<bool> ran{false};
    FnThread t([&](FnThread& self) {
        ran = true;
        self.SetReturn(42);
    });
    EXPECT_TRUE(t.Suspended());
    // Time for a thread that wrongly started by itself to show up in the flag.
    Sleep(20);
    EXPECT_FALSE(ran.load());
    t.Start();
    EXPECT_EQ(t.WaitFor(), 42);
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(t.Finished());
    EXPECT_NE(t.ThreadID(), 0u);
    EXPECT_NE(t.ThreadID(), GetCurrentThreadId());
    // A thread object runs once; starting it again after it finished raises.
    EXPECT_THROW(t.Start(), EThread);
}

TEST(TThread, TerminateIsSeenByExecuteAndOnTerminateRuns)
{
    std::atomic<bool> started{false};
    TObject* sender = nullptr;
    FnThread t([&](FnThread& self) {
        started = true;
        while (!self.Terminated())
            Sleep(1);
        self.SetReturn(7);
    });
    t.OnTerminate = [&](TObject* s) { sender = s; };
    t.Resume();
    // Makes sure the body is running before Terminate, so the loop really has to notice the
    // request.
    ASSERT_TRUE(WaitFlag(started));
    t.Terminate();
    EXPECT_EQ(t.WaitFor(), 7);
    // sender is a plain pointer; it is read after WaitFor, by which time OnTerminate has run.
    EXPECT_EQ(sender, &t);
    EXPECT_EQ(t.FatalException, nullptr);
}

TEST(TThread, EscapingExceptionsAreKept)
{
    FnThread platform([](FnThread&) { throw EConvertError("zły numer"); });
    platform.Start();
    platform.WaitFor();
    // ASSERT stops here on null, because the next lines go through the pointer.
    ASSERT_NE(platform.FatalException, nullptr);
    // The thrown class survives, not just the base part with the message.
    EXPECT_STREQ(platform.FatalException->ClassName(), "EConvertError");
    EXPECT_EQ(platform.FatalException->Message, "zły numer");

    FnThread foreign([](FnThread&) { throw std::runtime_error("boom"); });
    foreign.Start();
    foreign.WaitFor();
    ASSERT_NE(foreign.FatalException, nullptr);
    // An exception from the standard library is kept too, with its what() text as the message.
    EXPECT_EQ(foreign.FatalException->Message, "boom");
}

TEST(TThread, FreeOnTerminateDeletesTheObject)
{
    std::atomic<bool> destroyed{false};
    // The thread deletes itself when its body ends, even by an exception. That can happen before
    // this call returns, so the flag outside the object is the one thing left to watch.
    auto* t = TThread::CreateStarted<FnThread>(true, [](FnThread&) { throw std::runtime_error("x"); },
                                               &destroyed);
    (void)t; // must not be touched any more
    EXPECT_TRUE(WaitFlag(destroyed));
}

TEST(TThread, DeletingARunningThreadTerminatesAndJoins)
{
    // Declared outside the block, because the test reads stopped after the thread object is gone.
    std::atomic<bool> started{false}, stopped{false};
    {
        FnThread t([&](FnThread& self) {
            started = true;
            while (!self.Terminated())
                Sleep(1);
            stopped = true;
        });
        t.Start();
        ASSERT_TRUE(WaitFlag(started));
    }
    // Set after the loop saw Terminated, so true here means the destructor asked the thread to
    // stop and waited for it.
    EXPECT_TRUE(stopped.load());
}

TEST(RtlTime, TickCountIsMonotonicAndThreadIdsDiffer)
{
    const uint64_t before = GetTickCount64();
    Sleep(15);
    EXPECT_GE(GetTickCount64() - before, 15u);
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    // get() waits for the other thread and brings its id back.
    const uint32_t other = std::async(std::launch::async, [] { return GetCurrentThreadId(); }).get();
    EXPECT_NE(other, GetCurrentThreadId());
}
