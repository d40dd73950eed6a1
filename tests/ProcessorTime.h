#pragma once
// Processor time (user and system) the test process has used so far, in seconds: a window that
// waits for the user must not spend it.

#include <sys/resource.h>

inline double ProcessorSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
