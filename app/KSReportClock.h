#pragma once
// When a long walk over goods is due to report its progress again. The clock is asked only every
// few steps: a walk takes well under a microsecond a step, while a report is due about once a
// second, and asking the clock on every step cost more than the step's own work.

#include <chrono>

class KSReportClock {
public:
    explicit KSReportClock(std::chrono::microseconds interval) : FInterval(interval) {}

    /// True when more than the interval has passed since the walk began or was last reported.
    bool Due()
    {
        if (++FSteps % kStepsPerLook != 0)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - FLast <= FInterval)
            return false;
        FLast = now;
        return true;
    }

private:
    static constexpr unsigned kStepsPerLook = 64;
    std::chrono::microseconds FInterval;
    std::chrono::steady_clock::time_point FLast = std::chrono::steady_clock::now();
    unsigned FSteps = 0;
};
