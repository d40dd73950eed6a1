// Services: registering and unregistering a name a server answers to.

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlText.h"
#include "platform/win/WinDde_core_p.h"

using namespace dde_wire;
using namespace dde_core;

namespace dde_core {

void Unregister(TInstance& inst, size_t index)
{
    TService s = std::move(inst.services[index]);
    inst.services.erase(inst.services.begin() + long(index));
    ::epoll_ctl(inst.epfd, EPOLL_CTL_DEL, s.fd, nullptr);
    ::close(s.fd);
    // Remove the socket file only while it is still the one this service made.
    const std::string& path = s.socket.Path();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && st.st_dev == s.dev && st.st_ino == s.ino)
        ::unlink(path.c_str());
}

} // namespace dde_core

namespace {

/// How long a registration waits at most for the service's lock file while another process (of
/// the same user: the file is the user's) holds it.
constexpr int kServiceLockWaitMs = 10000;

// Makes the listening socket of a service at s.socket into `s` (fd, dev, ino); DMLERR_NO_ERROR,
// DMLERR_DLL_USAGE when a live server has the name, DMLERR_SYS_ERROR otherwise, with `why`
// naming the lock file when it could not be locked.
unsigned CreateServiceSocket(TService& s, std::string& why)
{
    const std::string& path = s.socket.Path();
    // One registrant at a time looks at the socket file and replaces it when nobody answers. A
    // process that holds the lock and never lets it go (stopped, hung) holds no registration for
    // good: the wait is bounded.
    const std::string lockPath = s.socket.LockPath();
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        why = lockPath + ": " + std::generic_category().message(errno);
        return DMLERR_SYS_ERROR;
    }
    if (const TLockWait how = LockWithin(lockFd, LOCK_EX, kServiceLockWaitMs); how != TLockWait::Taken) {
        why = lockPath + ": "
              + (how == TLockWait::Failed ? std::generic_category().message(errno)
                                          : LockWaitText(how, FindLockHolders(lockFd), kServiceLockWaitMs));
        ::close(lockFd);
        return DMLERR_SYS_ERROR;
    }
    const sockaddr_un addr = s.socket.Address();
    unsigned error = DMLERR_NO_ERROR;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        error = DMLERR_DLL_USAGE; // a live server has the name
    else
        ::unlink(path.c_str());
    if (probe >= 0)
        ::close(probe);
    if (error == DMLERR_NO_ERROR) {
        s.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        struct stat st {};
        const mode_t old = ::umask(077);
        const bool bound = s.fd >= 0
            && ::bind(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        ::umask(old);
        if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(s.fd, 16) != 0
            || ::lstat(path.c_str(), &st) != 0) {
            if (bound)
                ::unlink(path.c_str());
            if (s.fd >= 0)
                ::close(s.fd);
            error = DMLERR_SYS_ERROR;
        } else {
            s.dev = st.st_dev;
            s.ino = st.st_ino;
        }
    }
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    return error;
}

} // namespace

HDDEDATA DdeNameService(uint32_t idInst, HSZ service, HSZ /*reserved*/, unsigned command)
{
    TInstance* inst = FindInstance(idInst);
    if (!inst)
        return nullptr;
    const HDDEDATA ok = reinterpret_cast<HDDEDATA>(uintptr_t(1));
    if (command & DNS_UNREGISTER) {
        if (!service) {
            while (!inst->services.empty())
                Unregister(*inst, 0);
            return ok;
        }
        const std::optional<std::string> name = StringText(service);
        for (size_t i = 0; name && i < inst->services.size(); ++i)
            if (AnsiSameText(inst->services[i].name, *name)) {
                Unregister(*inst, i);
                return ok;
            }
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    if (!(command & DNS_REGISTER)) {
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    if (inst->flags & APPCMD_CLIENTONLY) {
        inst->lastError = DMLERR_DLL_USAGE;
        return nullptr;
    }
    const std::optional<std::string> name = StringText(service);
    if (!name || name->empty() || name->size() > DDE_MAX_NAME) {
        inst->lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    for (const TService& s : inst->services)
        if (AnsiSameText(s.name, *name))
            return ok;
    TService s;
    s.socket = TSocketPath(*name);
    if (!s.socket.Usable()) {
        inst->lastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    inst->lastErrorText.clear();
    const unsigned error = CreateServiceSocket(s, inst->lastErrorText);
    if (error != DMLERR_NO_ERROR) {
        inst->lastError = error;
        return nullptr;
    }
    s.id = NewHandle();
    s.name = *name;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = s.id;
    ::epoll_ctl(inst->epfd, EPOLL_CTL_ADD, s.fd, &ev);
    inst->services.push_back(std::move(s));
    return ok;
}
