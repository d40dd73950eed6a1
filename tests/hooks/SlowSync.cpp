// TAVREL_SLOW_SYNC_MS=N: once the process has been asked to stop, every fsync of the program
// takes N ms longer, as the syncs of a busy machine's disk do: the end of a stopped run then
// takes longer than a stop's few seconds.

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/rtl/RtlFiles.h"

extern "C" int __real_fsync(int fd);

extern "C" int __wrap_fsync(int fd)
{
    static const long ms = [] {
        const char* env = std::getenv("TAVREL_SLOW_SYNC_MS");
        return env ? std::atol(env) : 0L;
    }();
    if (ms > 0 && !ProcessStopReason().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return __real_fsync(fd);
}
