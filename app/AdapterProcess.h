#pragma once
// What tavrel-adapter (launch/main.cpp) and the adapter it becomes agree on: the program's name,
// the signals that stop a run, the line result.dat holds until the run writes its own and the
// exit codes the back office reads. The launcher is a small static program built without the
// project's options: this header stays plain ASCII C++ over the C library's signal calls.

#include <signal.h>

/// The adapter itself, which tavrel-adapter becomes; it lies in tavrel-adapter's folder.
inline constexpr char AdapterRunName[] = "tavrel-adapter-run";

/// The exit codes of a run. Linux hands a parent only their low 8 bits (1001 as 233, 1002 as 234).
inline constexpr int ExitDone = 0;
inline constexpr int ExitNoDriver = 1001;
inline constexpr int ExitFailed = 1002;

/// result.dat from the first instruction of a run until the run writes its own result, ended by
/// CR LF: "Operacja nie została dokończona: adapter zakończył pracę przed zapisaniem wyniku" in
/// code page 1250 (the launcher is compiled without the project's cp1250 literals).
inline constexpr char UnfinishedResultLine[] =
    "Operacja nie zosta\xb3" "a doko\xf1" "czona: adapter zako\xf1" "czy\xb3 prac\xea przed zapisaniem wyniku\r\n";

/// The signals that are no stop. Every other signal the system has ends a process by default
/// and is a stop; these do not: ignored, stopping and continuing by default (SIGCHLD, SIGURG,
/// SIGWINCH, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU), never caught (SIGKILL, SIGSTOP), or a
/// fault of the program itself, which the kernel raises for the thread that made it and which
/// ends the process even when blocked (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, and
/// SIGABRT from abort()).
inline constexpr int NoStopSignals[] = {SIGCHLD, SIGURG,  SIGWINCH, SIGCONT, SIGSTOP, SIGTSTP,
                                        SIGTTIN, SIGTTOU, SIGKILL,  SIGSEGV, SIGBUS,  SIGFPE,
                                        SIGILL,  SIGTRAP, SIGSYS,   SIGABRT};

/// Whether `signal` (1 up to the system's last) is a stop, as StopSignalSet tells; true also for
/// the real-time signals the C library keeps for itself, which StopSignalSet leaves out.
constexpr bool StopsARun(int signal)
{
    for (const int no : NoStopSignals)
        if (signal == no)
            return false;
    return true;
}

/// The signals that stop a run: every signal a program may have (the C library's own full set,
/// the real-time ones from SIGRTMIN to SIGRTMAX included, its reserved ones left out) that
/// StopsARun. They are blocked from tavrel-adapter's first instruction on, and the adapter takes
/// them from the kernel itself (FMain_signals.cpp). A signal that the kernel raises for a call
/// of a thread (SIGPIPE for a write to a pipe nobody reads, SIGXFSZ past the file-size limit) is
/// that thread's and stays pending there: the call fails with its error (EPIPE, EFBIG) and the
/// run goes on; the same signal sent to the process is a stop.
inline sigset_t StopSignalSet()
{
    sigset_t set;
    sigfillset(&set);
    for (const int no : NoStopSignals)
        sigdelset(&set, no);
    return set;
}
