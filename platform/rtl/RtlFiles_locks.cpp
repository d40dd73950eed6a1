// Bounded waits for a file's flock, which a stop of the process ends at once, and the holder of a
// lock as the system's lock table tells.

#include "platform/rtl/RtlFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

std::atomic<bool> StopAsked{false};
std::mutex StopLock;
std::string StopWhy;

std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string UserOf(long pid)
{
    // The process's real user, as its status says: /proc/PID itself belongs to root for a
    // process that may not be dumped (a set-user program's).
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    unsigned long uid = 0;
    bool known = false;
    while (std::getline(in, line))
        if (line.starts_with("Uid:")) {
            known = std::sscanf(line.c_str() + 4, "%lu", &uid) == 1;
            break;
        }
    if (!known)
        return {};
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buf[1024];
    if (::getpwuid_r(uid_t(uid), &entry, buf, sizeof buf, &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

std::string WaitedText(int waitMs)
{
    return waitMs % 1000 == 0 ? std::to_string(waitMs / 1000) + " s" : std::to_string(waitMs) + " ms";
}

} // namespace

TLockHolder FindLockHolder(int fd)
{
    TLockHolder holder;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return holder;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line starts "1: -> FLOCK".
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; holder.pid == 0 && std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        fields >> number >> kind >> mode >> access >> pid >> file;
        if (kind == "FLOCK" && file == id) {
            holder.pid = std::atol(pid.c_str());
            holder.write = access == "WRITE";
        }
    }
    if (holder.pid > 0) {
        holder.command = FirstLine("/proc/" + std::to_string(holder.pid) + "/comm");
        holder.user = UserOf(holder.pid);
    }
    return holder;
}

std::string LockHolderText(const TLockHolder& holder)
{
    if (holder.pid <= 0)
        return {};
    std::string text = "process " + std::to_string(holder.pid);
    if (!holder.command.empty())
        text += " (" + holder.command + ")";
    if (!holder.user.empty())
        text += " of user " + holder.user;
    return text;
}

TLockWait LockWithin(int fd, int operation, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(waitMs);
    std::chrono::microseconds pause(100);
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return TLockWait::Taken;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return TLockWait::Failed;
        if (StopAsked.load(std::memory_order_acquire))
            return TLockWait::Stopped;
        if (Clock::now() >= until)
            return TLockWait::Busy;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

std::string LockWaitText(TLockWait how, int fd, int waitMs)
{
    const std::string holder = LockHolderText(FindLockHolder(fd));
    if (how == TLockWait::Stopped)
        return "stopped by " + ProcessStopReason() + " while waiting for its lock, which "
               + (holder.empty() ? std::string("another process") : holder) + " holds";
    return "another process holds its lock (waited " + WaitedText(waitMs) + ")"
           + (holder.empty() ? std::string() : ": " + holder);
}

void RequestProcessStop(const std::string& why)
{
    {
        const std::lock_guard<std::mutex> hold(StopLock);
        if (StopAsked.load())
            return;
        StopWhy = why;
    }
    StopAsked.store(true, std::memory_order_release);
}

std::string ProcessStopReason()
{
    const std::lock_guard<std::mutex> hold(StopLock);
    return StopWhy;
}
