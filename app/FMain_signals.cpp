// SIGTERM, SIGINT and SIGHUP stop the run as "Przerwij" does, so that a run stopped from
// outside still ends with its result and run log. The handler only writes the signal's number
// to a pipe (all it may safely do); a thread of its own reads it and posts the window a message.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

#include "app/FMain_p.h"

namespace {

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

void OnStopSignal(int signal)
{
    const int saved = errno;
    const char c = char(signal);
    // A full pipe holds enough signals to stop the run already.
    [[maybe_unused]] const ssize_t n = ::write(Signals->writeEnd, &c, 1);
    errno = saved;
}

void Deliver(int signal)
{
    std::lock_guard guard(Signals->lock);
    if (!Signals->window || !PostMessage(Signals->window, WM_DRV_STOP, uintptr_t(signal), 0))
        Signals->pending = signal;
}

void ReadSignals()
{
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(Signals->readEnd, &c, 1);
        if (n == 1)
            Deliver(c);
        else if (n == 0 || errno != EINTR)
            return;
    }
}

} // namespace

void CatchStopSignals()
{
    if (!Signals) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return; // the signals keep their default: they end the process
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        Signals = new TStopSignals;
        Signals->readEnd = ends[0];
        Signals->writeEnd = ends[1];
        std::thread(ReadSignals).detach();
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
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
