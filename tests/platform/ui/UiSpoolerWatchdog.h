#pragma once
// What the tests of a stalled spooler share: the spooler's time limit they set, a watchdog beside
// the test's thread that resumes the stopped scheduler after a deadline (so that a call waiting
// without end fails the test instead of holding the run), and the message boxes the user is shown.

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/RtlSettings.h"
#include "platform/win/WinDialogs.h"

/// The spooler's time limit in these tests, in seconds.
constexpr int kTestSpoolerTimeout = 2;

/// Sets the spooler's time limit of the test's settings store to kTestSpoolerTimeout.
inline void SetTestSpoolerTimeout()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey("Software\\Tavrel\\Spooler", true))
        reg.WriteInteger("Timeout", kTestSpoolerTimeout);
}

/// Stops the scheduler (SIGSTOP) and waits until it is stopped: the signal takes effect a moment
/// later, and until then the scheduler may still take a request. False when it did not stop.
inline bool StopScheduler(pid_t AScheduler)
{
    kill(AScheduler, SIGSTOP);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in("/proc/" + std::to_string(AScheduler) + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t end = stat.rfind(')');
        if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Beside the test's thread: kills the scheduler once that thread waits on it (when armed), and
// resumes a stopped scheduler after the deadline.
class TSpoolerWatchdog {
public:
    explicit TSpoolerWatchdog(pid_t AScheduler, std::chrono::seconds ADeadline = std::chrono::seconds(60))
        : FThread([this, AScheduler, ADeadline, job = pid_t(gettid())] {
            const auto deadline = std::chrono::steady_clock::now() + ADeadline;
            while (!FDone) {
                if (FKillArmed && WaitsOnASocket(job)) {
                    kill(AScheduler, SIGKILL);
                    FKillArmed = false;
                }
                if (std::chrono::steady_clock::now() > deadline && !FFired) {
                    FFired = true;
                    kill(AScheduler, SIGCONT);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~TSpoolerWatchdog()
    {
        FDone = true;
        FThread.join();
    }
    /// Kills the scheduler as soon as the test's thread next waits in a poll or a read.
    void KillOnceTheJobWaits() { FKillArmed = true; }
    /// True when the test's thread waited so long that the scheduler was resumed.
    bool Fired() const { return FFired; }

private:
    static bool WaitsOnASocket(pid_t ATid)
    {
        std::ifstream in("/proc/self/task/" + std::to_string(ATid) + "/syscall");
        long call = -1;
        if (!(in >> call))
            return false;
        static const long waits[] = {
            SYS_read,
            SYS_recvfrom,
            SYS_recvmsg,
            SYS_ppoll,
            SYS_pselect6,
#ifdef SYS_poll
            SYS_poll,
            SYS_select,
#endif
        };
        return std::find(std::begin(waits), std::end(waits), call) != std::end(waits);
    }

    std::atomic<bool> FDone { false };
    std::atomic<bool> FKillArmed { false };
    std::atomic<bool> FFired { false };
    std::thread FThread;
};

/// The message boxes shown while it lives, each answered OK once read.
class TShownMessages {
public:
    TShownMessages()
        : FPrevious(SetMessageBoxHandler([this](HWND, const AnsiString& text, const AnsiString&, unsigned) {
            Texts.push_back(text);
            std::this_thread::sleep_for(ReadFor);
            return IDOK;
        }))
    {
    }
    ~TShownMessages() { SetMessageBoxHandler(FPrevious); }
    TShownMessages(const TShownMessages&) = delete;
    TShownMessages& operator=(const TShownMessages&) = delete;

    std::vector<AnsiString> Texts;
    /// How long the user takes to read a box before pressing OK.
    std::chrono::milliseconds ReadFor { 0 };

private:
    TMessageBoxHandler FPrevious;
};
