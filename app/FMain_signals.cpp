// SIGTERM, SIGINT and SIGHUP stop the run as "Przerwij" does, so that a run stopped from
// outside still ends with its result and run log. They are held (blocked) from the program's
// first instruction until result.dat says "not finished"; one that the parent set to be ignored
// stays ignored. The handler only notes the stop and writes the signal's number to a pipe; a
// thread of its own reads it and posts the window a message. A stop that the run does not answer
// (a step that never ends) still ends the process the default way: at a second stop, or when
// StopGraceMs have passed.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>

#include "app/FMain_p.h"

namespace {

constexpr int StopSignalList[] = {SIGTERM, SIGINT, SIGHUP};
/// How long a stop may wait for the run's end to be written before it ends the process.
constexpr long long StopGraceMs = 5000;
/// A stop signal this soon after the first is the same stop: `timeout` sends its signal to the
/// process and then to its process group.
constexpr long long SameStopMs = 1000;

struct TStopSignals {
    int readEnd = -1;
    int writeEnd = -1;
    std::mutex lock;
    HWND window = nullptr;
    /// A signal that came while there was no window.
    int pending = 0;
};

// Lives as long as the process: the reading thread is never joined.
TStopSignals* Signals = nullptr;

// The stop that has come and that no written end of the run has answered: when it came
// (monotonic ms, 0: none) and its signal. Read and written by the handler, so lock-free.
std::atomic<long long> StopSince{0};
std::atomic<int> StopSignal{0};
static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : StopSignalList)
        sigaddset(&set, signal);
    return set;
}

// Monotonic milliseconds, never 0 (0 means no stop). clock_gettime is async-signal-safe.
long long NowMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000 + 1;
}

// The signal's default action from now on (it ends the process). Async-signal-safe.
void RestoreDefault(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// Only async-signal-safe calls: atomics, clock_gettime, write, sigaction, raise.
void OnStopSignal(int signal)
{
    const int saved = errno;
    const long long now = NowMs();
    long long since = 0;
    if (StopSince.compare_exchange_strong(since, now)) {
        StopSignal.store(signal);
        const char c = char(signal);
        // A full pipe holds enough signals to stop the run already.
        [[maybe_unused]] const ssize_t n = ::write(Signals->writeEnd, &c, 1);
    } else if (now - since >= SameStopMs) {
        // A second stop: the process ends as if the signal were not caught. The signal is
        // blocked while its handler runs, so it is delivered once the handler returns.
        RestoreDefault(signal);
        ::raise(signal);
    }
    errno = saved;
}

void Deliver(int signal)
{
    std::lock_guard guard(Signals->lock);
    if (!Signals->window || !PostMessage(Signals->window, WM_DRV_STOP, uintptr_t(signal), 0))
        Signals->pending = signal;
}

// A stop left unanswered for StopGraceMs ends the process the default way.
void EndUnansweredStop()
{
    const int signal = StopSignal.load();
    RestoreDefault(signal);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // This thread was started while the stop signals were held.
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

void ReadSignals()
{
    for (;;) {
        int timeout = -1;
        if (const long long since = StopSince.load(); since != 0) {
            const long long left = since + StopGraceMs - NowMs();
            if (left <= 0) {
                EndUnansweredStop();
                return;
            }
            timeout = int(left);
        }
        pollfd in{Signals->readEnd, POLLIN, 0};
        const int ready = ::poll(&in, 1, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        unsigned char c = 0;
        const ssize_t n = ::read(Signals->readEnd, &c, 1);
        if (n == 1)
            Deliver(c);
        else if (n == 0 || errno != EINTR)
            return;
    }
}

} // namespace

void HoldStopSignals()
{
    const sigset_t set = StopSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void CatchStopSignals()
{
    if (!Signals) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
            Signals = new TStopSignals;
            Signals->readEnd = ends[0];
            Signals->writeEnd = ends[1];
            // Started while the signals are held, so they never interrupt it.
            std::thread(ReadSignals).detach();
        }
    }
    // Without the pipe the signals keep their default: they end the process.
    if (Signals) {
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        action.sa_mask = StopSet();
        action.sa_flags = SA_RESTART;
        for (const int signal : StopSignalList) {
            // One the parent set to be ignored (nohup, a script's background job) stays so.
            struct sigaction inherited {};
            if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN)
                ::sigaction(signal, &action, nullptr);
        }
    }
    const sigset_t set = StopSet();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int PendingStopSignal() { return StopSince.load() != 0 ? StopSignal.load() : 0; }

int AnswerStopSignal()
{
    const int signal = PendingStopSignal();
    StopSince.store(0);
    if (Signals) {
        std::lock_guard guard(Signals->lock);
        Signals->pending = 0;
    }
    return signal;
}

void SetStopSignalWindow(HWND wnd)
{
    if (!Signals)
        return;
    std::lock_guard guard(Signals->lock);
    Signals->window = wnd;
    if (wnd && Signals->pending != 0 && PostMessage(wnd, WM_DRV_STOP, uintptr_t(Signals->pending), 0))
        Signals->pending = 0;
}

AnsiString StopSignalText(int signal)
{
    AnsiString name;
    switch (signal) {
    case SIGTERM: name = "SIGTERM"; break;
    case SIGINT: name = "SIGINT"; break;
    case SIGHUP: name = "SIGHUP"; break;
    default: name = std::to_string(signal); break;
    }
    return "Operację zatrzymał sygnał " + name + " z systemu";
}
