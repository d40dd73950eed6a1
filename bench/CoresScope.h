#pragma once
// The processor cores every thread of the process may run on, for a scope: the first of those it
// may run on now, or all of them.

#include <sched.h>

#include <filesystem>
#include <string>
#include <system_error>

class TCoresScope {
public:
    explicit TCoresScope(bool one)
    {
        sched_getaffinity(0, sizeof FAll, &FAll);
        cpu_set_t set = FAll;
        if (one) {
            CPU_ZERO(&set);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &FAll)) {
                    CPU_SET(cpu, &set);
                    break;
                }
        }
        Apply(set);
    }
    ~TCoresScope() { Apply(FAll); }
    TCoresScope(const TCoresScope&) = delete;
    TCoresScope& operator=(const TCoresScope&) = delete;

private:
    static void Apply(const cpu_set_t& set)
    {
        std::error_code e;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", e))
            sched_setaffinity(pid_t(std::stoi(task.path().filename().string())), sizeof set, &set);
    }
    cpu_set_t FAll;
};
