#pragma once
// The throw-away print spooler that run-tests starts (scripts/start-cups.sh): its queues and the
// folder where its backend keeps each job's bytes.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

/// Skips the test when no spooler was started; under CI that is a failure.
#define REQUIRE_CUPS()                                                                          \
    do {                                                                                        \
        if (!getenv("TAVREL_CUPS_RAW_QUEUE") || !getenv("TAVREL_CUPS_OUT")) {                   \
            if (getenv("CI"))                                                                   \
                FAIL() << "the print spooler did not start (scripts/start-cups.sh)";            \
            GTEST_SKIP() << "no print spooler: eval \"$(bash scripts/start-cups.sh)\" first";    \
        }                                                                                       \
    } while (0)

/// A job title no other test uses, in this run or an earlier one.
inline std::string UniqueJobTitle(const std::string& what)
{
    static int n = 0;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return "tavrel-" + what + "-" + std::to_string(getpid()) + "-"
        + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + "-"
        + std::to_string(++n);
}

/// The bytes the spooler's backend kept for the job titled `title` on a queue of `kind` ("prn"
/// raw, "pdf"); waits up to 20 s for the job to pass. Empty when it never arrived.
inline std::string SpooledJob(const std::string& title, const std::string& kind)
{
    const std::string suffix = "-" + title + "." + kind;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : std::filesystem::directory_iterator(getenv("TAVREL_CUPS_OUT"))) {
            const std::string name = e.path().filename().string();
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                std::ifstream in(e.path(), std::ios::binary);
                std::ostringstream s;
                s << in.rdbuf();
                return s.str();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}
