// The stop signals (StopSignalSet: every signal that ends a process by default, SIGTERM, SIGINT,
// SIGHUP and SIGQUIT among them, but a program's own faults) stop the run as "Przerwij" does,
// so that a run stopped from outside still ends with its result and run log. They are blocked
// in every thread from the program's first instruction (tavrel-adapter blocks them before it
// becomes this program) and stay blocked: from CatchStopSignals on, one thread takes them from
// the kernel with sigtimedwait and posts the window a message. No handler runs. One that the
// parent set to be ignored is left to the kernel, which keeps it pending and never delivers it.
// A stop that the run does not answer (a step that never ends) still ends the process the
// default way: at a second stop, or when StopGraceMs have passed without the run answering it.
// A run that has answered (its driver stopped at the abort, or its end is being written) is
// given the time its end takes, up to EndGraceMs: that end syncs its files to the disk, which a
// busy machine's disk can make take seconds, and a process ended by the signal meanwhile would
// leave "not finished" instead of the stop's result; an end that hangs (a scale that never lets
// go) still ends the process then. A second stop ends it at once.

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <system_error>
#include <thread>

#include "app/AdapterProcess.h"
#include "app/FMain_p.h"
#include "platform/rtl/RtlFiles.h"

namespace {

/// How long a stop may wait for the run's end to be written before it ends the process.
constexpr long long StopGraceMs = 5000;
/// How long a run that has answered its stop may take to write its end.
constexpr long long EndGraceMs = 60000;
/// A stop signal this soon after the first is the same stop: `timeout` sends its signal to the
/// process and then to its process group.
constexpr long long SameStopMs = 1000;

/// The stop that has come and that no written end of the run has answered, in one word so that
/// its parts change together: (when it came, monotonic ms) << 16 | Answering | ToldWindow | its
/// signal; 0 when there is none.
std::atomic<uint64_t> Stop{0};
/// The window has been posted its WM_DRV_STOP.
constexpr uint64_t ToldWindow = 1u << 8;
/// The run is ending: its end's grace runs, from AnsweringSince.
constexpr uint64_t Answering = 1u << 9;
/// When the run began to answer its stop (monotonic ms); written before Answering is set.
std::atomic<long long> AnsweringSince{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free);

int SignalOf(uint64_t stop) { return int(stop & 0xFF); }
long long SinceOf(uint64_t stop) { return (long long)(stop >> 16); }

std::atomic<HWND> Window{nullptr};

/// The signals the taking thread waits for: the stop signals not inherited as ignored. Written
/// once, before the thread starts.
sigset_t Waited;
std::atomic<bool> Taking{false};

// Monotonic milliseconds, never 0 (0 means no stop).
long long NowMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000 + 1;
}

// Posts the stop to the window, once.
void TellWindow()
{
    const HWND wnd = Window.load();
    uint64_t stop = Stop.load();
    while (wnd && stop != 0 && !(stop & ToldWindow)) {
        if (Stop.compare_exchange_weak(stop, stop | ToldWindow)) {
            // A window that is gone takes nothing: the next one is told.
            if (!PostMessage(wnd, WM_DRV_STOP, uintptr_t(SignalOf(stop)), 0)) {
                uint64_t told = stop | ToldWindow;
                Stop.compare_exchange_strong(told, stop);
            }
            return;
        }
    }
}

// The process ends as the signal ends it by default: killed by it.
[[noreturn]] void EndTheDefaultWay(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

// "SIGTERM", and for a real-time signal its place from SIGRTMIN ("SIGRTMIN+3") or "SIGRTMAX".
AnsiString SignalName(int signal)
{
    if (signal == SIGRTMAX)
        return "SIGRTMAX";
    if (signal >= SIGRTMIN && signal < SIGRTMAX)
        return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    if (const char* abbrev = ::sigabbrev_np(signal))
        return AnsiString("SIG") + abbrev;
    return std::to_string(signal);
}

// A stop signal taken from the kernel: the first stop, the same stop again, or a second stop.
// The first also ends the bounded waits of the platform (a scales folder's lock) at once: the
// step that waits fails, saying what it waited for, and the run ends with that.
void Take(int signal)
{
    const long long now = NowMs();
    uint64_t stop = 0;
    if (Stop.compare_exchange_strong(stop, uint64_t(now) << 16 | unsigned(signal))) {
        RequestProcessStop(SignalName(signal));
        TellWindow();
    } else if (now - SinceOf(stop) >= SameStopMs) {
        EndTheDefaultWay(signal);
    }
}

// The taking thread: waits for the stop signals, and while a stop is unanswered for the end of
// its grace.
void TakeStops()
{
    for (;;) {
        int signal = -1;
        if (const uint64_t stop = Stop.load(); stop != 0) {
            const long long left = (stop & Answering) ? AnsweringSince.load() + EndGraceMs - NowMs()
                                                      : SinceOf(stop) + StopGraceMs - NowMs();
            if (left <= 0)
                EndTheDefaultWay(SignalOf(stop));
            const timespec grace{time_t(left / 1000), long(left % 1000) * 1000000};
            signal = ::sigtimedwait(&Waited, nullptr, &grace);
        } else {
            signal = ::sigwaitinfo(&Waited, nullptr);
        }
        // Otherwise EAGAIN (the grace has passed, or the stop was answered meanwhile) or EINTR (a
        // process stopped and continued): the loop looks again.
        if (signal > 0)
            Take(signal);
    }
}

bool AnyWaited(const sigset_t& set)
{
    for (int signal = 1; signal <= SIGRTMAX; ++signal)
        if (sigismember(&Waited, signal) == 1 && sigismember(&set, signal) == 1)
            return true;
    return false;
}

} // namespace

void HoldStopSignals()
{
    const sigset_t set = StopSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void CatchStopSignals()
{
    if (Taking.load())
        return;
    // One the parent set to be ignored (nohup, a script's background job) stays so.
    Waited = StopSignalSet();
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        struct sigaction inherited {};
        if (sigismember(&Waited, signal) == 1 && ::sigaction(signal, nullptr, &inherited) == 0
            && inherited.sa_handler == SIG_IGN)
            sigdelset(&Waited, signal);
    }
    // Held from the program's first instruction already; a caller that did not hold them holds
    // them from here on, and so does every thread it starts.
    HoldStopSignals();
    try {
        std::thread(TakeStops).detach();
        Taking = true;
    } catch (const std::system_error&) {
        // Without the thread the signals keep their default: they end the process.
        ::pthread_sigmask(SIG_UNBLOCK, &Waited, nullptr);
    }
}

int PendingStopSignal()
{
    // A stop that the kernel holds for the taking thread has come too: it is taken at once.
    for (int waited = 0;; ++waited) {
        if (const uint64_t stop = Stop.load())
            return SignalOf(stop);
        sigset_t pending;
        if (!Taking.load() || ::sigpending(&pending) != 0 || !AnyWaited(pending) || waited == 1000)
            return 0;
        const timespec ms{0, 1000000};
        ::nanosleep(&ms, nullptr);
    }
}

void StopSignalAnswering()
{
    uint64_t stop = Stop.load();
    if (stop == 0 || (stop & Answering))
        return;
    AnsweringSince = NowMs();
    while (stop != 0 && !(stop & Answering) && !Stop.compare_exchange_weak(stop, stop | Answering)) {
    }
}

int AnswerStopSignal() { return SignalOf(Stop.exchange(0)); }

void SetStopSignalWindow(HWND wnd)
{
    Window.store(wnd);
    TellWindow();
}

AnsiString StopSignalText(int signal)
{
    return "Operację zatrzymał sygnał " + SignalName(signal) + " z systemu";
}
