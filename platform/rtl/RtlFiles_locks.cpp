// Bounded waits for a file's flock, which a stop of the process ends at once, and the processes
// that keep a lock.

#include "platform/rtl/RtlFiles.h"

#include "platform/rtl/RtlText.h"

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

#include <dirent.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

std::atomic<bool> StopAsked{false};
std::mutex StopLock;
std::string StopWhy;

// A name a process gave itself, or a user's, for a one-line message in cp1250: UTF-8 converted,
// control characters (a CR would break the line) and what cp1250 lacks replaced by '?'.
std::string ShownName(std::string_view name)
{
    std::string shown = Utf8ToCp1250(name, '?');
    for (char& c : shown) {
        const char32_t u = Cp1250ToUnicode(static_cast<unsigned char>(c));
        if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            c = '?';
    }
    return shown;
}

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

/// An flock held (not waited for) on the file `file` ("08:01:5678", as the lock table names
/// files), as a line of /proc/locks or a "lock:" line of /proc/PID/fdinfo tells it:
/// "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line reads "1: -> FLOCK ...".
/// Answers whether it is one, with the taker's pid and whether it writes.
bool HeldFlock(const std::string& line, const std::string& file, long& taker, bool& write)
{
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, id;
    fields >> number >> kind >> mode >> access >> pid >> id;
    if (kind != "FLOCK" || id != file)
        return false;
    taker = std::atol(pid.c_str());
    write = access == "WRITE";
    return true;
}

// Whether process `pid` keeps an flock on the file `file` (as the lock table names it) through
// one of its open files: the kernel lists a lock with the open file that holds it. Only the
// descriptors' information is read, never the files they name (a hung network file would hold
// the look). False where this user may not look.
bool Keeps(long pid, const std::string& file, bool& write)
{
    const std::string infos = "/proc/" + std::to_string(pid) + "/fdinfo/";
    DIR* dir = ::opendir(infos.c_str());
    if (!dir)
        return false;
    bool keeps = false;
    for (const dirent* e; !keeps && (e = ::readdir(dir));) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream info(infos + e->d_name);
        long taker = 0;
        for (std::string line; !keeps && std::getline(info, line);)
            keeps = line.starts_with("lock:") && HeldFlock(line.substr(5), file, taker, write);
    }
    ::closedir(dir);
    return keeps;
}

} // namespace

TLockHolders FindLockHolders(int fd)
{
    TLockHolders found;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return found;
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    // The takers first: usually still the keepers.
    std::vector<long> takers;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        long taker = 0;
        bool write = false;
        if (HeldFlock(line, file, taker, write)) {
            found.locked = true;
            if (std::find(takers.begin(), takers.end(), taker) == takers.end())
                takers.push_back(taker);
        }
    }
    if (!found.locked)
        return found;
    std::vector<long> pids = takers;
    if (DIR* proc = ::opendir("/proc")) {
        for (const dirent* e; (e = ::readdir(proc));)
            if (const long pid = std::atol(e->d_name);
                pid > 0 && std::find(takers.begin(), takers.end(), pid) == takers.end())
                pids.push_back(pid);
        ::closedir(proc);
    }
    std::sort(pids.begin() + std::ptrdiff_t(takers.size()), pids.end());
    for (const long pid : pids) {
        bool write = false;
        if (!Keeps(pid, file, write))
            continue;
        if (++found.count <= TLockHolders::MaxNamed) {
            TLockHolder holder;
            holder.pid = pid;
            holder.write = write;
            holder.command = ShownName(FirstLine("/proc/" + std::to_string(pid) + "/comm"));
            holder.user = ShownName(UserOf(pid));
            found.holders.push_back(holder);
        }
    }
    return found;
}

std::string LockHolderText(const TLockHolders& holders)
{
    std::string text;
    for (const TLockHolder& holder : holders.holders) {
        text += (text.empty() ? "process " : ", process ") + std::to_string(holder.pid);
        if (!holder.command.empty())
            text += " (" + holder.command + ")";
        if (!holder.user.empty())
            text += " of user " + holder.user;
    }
    if (holders.count > 1)
        text = std::to_string(holders.count) + " processes: " + text;
    if (holders.count > holders.holders.size())
        text += " and " + std::to_string(holders.count - holders.holders.size()) + " more";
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

std::string LockWaitText(TLockWait how, const TLockHolders& holders, int waitMs)
{
    const std::string holder = LockHolderText(holders);
    if (how == TLockWait::Stopped)
        return "stopped by " + ProcessStopReason() + " while waiting for its lock, "
               + (holder.empty()           ? std::string("which another process holds (which one is not known)")
                  : holders.count == 1 ? "which " + holder + " holds"
                                           : "which " + holder + " hold");
    const std::string waited = " (waited " + WaitedText(waitMs) + ")";
    if (holder.empty())
        return "another process holds its lock" + waited + ", which one is not known";
    return (holders.count == 1 ? "another process holds its lock" : "other processes hold its lock") + waited + ": "
           + holder;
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
