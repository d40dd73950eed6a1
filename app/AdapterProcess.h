#pragma once
// What tavrel-adapter (launch/main.cpp) and the adapter it becomes agree on: the program's name,
// the signals that stop a run and the exit codes the back office reads. The launcher is a small
// static program built without the project's options: this header stays plain ASCII C++ over
// the C library's signal calls.

#include <signal.h>

/// The adapter itself, which tavrel-adapter becomes; it lies in tavrel-adapter's folder.
inline constexpr char AdapterRunName[] = "tavrel-adapter-run";

/// The exit codes of a run. Linux hands a parent only their low 8 bits (1001 as 233, 1002 as 234).
inline constexpr int ExitDone = 0;
inline constexpr int ExitNoDriver = 1001;
inline constexpr int ExitFailed = 1002;

/// The signals that stop a run. They are blocked from tavrel-adapter's first instruction on, and
/// the adapter takes them from the kernel itself (FMain_signals.cpp).
inline constexpr int StopSignalList[] = {SIGTERM, SIGINT, SIGHUP};

/// StopSignalList as a signal set.
inline sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : StopSignalList)
        sigaddset(&set, signal);
    return set;
}
