#pragma once
// Processes that keep a file's flock in the ways a lock outlives or hides its taker: the taker
// itself, a child that keeps it after the taker has ended (`flock FILE cmd` with the flock
// program killed), several processes sharing it, or none at all (the open file only in flight
// in a socket, which no process's files list). Each keeper gives itself the name asked for and
// waits until the object ends, which kills it.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

class TLockKeepers {
public:
    enum TWay { Taker, ChildOfEndedTaker, TakerAndChildren, InFlight };

    /// Locks `path` (exclusively) in the way `way` says; with TakerAndChildren the taker starts
    /// `children` children that share its lock. `name` is every keeper's command name.
    TLockKeepers(const std::string& path, TWay way, const std::string& name, int children = 1)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const pid_t taker = ::fork();
        if (taker == 0) {
            ::close(ready[0]);
            Take(path, way, name, children, ready[1]);
        }
        ::close(ready[1]);
        // Every keeper's pid, then "." once all are set.
        std::string told;
        char buf[256];
        pollfd p{ready[0], POLLIN, 0};
        while (told.find('.') == std::string::npos && ::poll(&p, 1, 30000) == 1) {
            const ssize_t n = ::read(ready[0], buf, sizeof buf);
            if (n <= 0)
                break;
            told.append(buf, size_t(n));
        }
        ::close(ready[0]);
        FReady = told.find('.') != std::string::npos;
        for (size_t at = 0; at < told.size() && told[at] != '.';) {
            const size_t end = told.find(' ', at);
            FPids.push_back(std::stoi(told.substr(at, end - at)));
            at = end + 1;
        }
        if (way == ChildOfEndedTaker) {
            // The taker has ended: reaped here, its pid is gone.
            while (::waitpid(taker, nullptr, 0) < 0 && errno == EINTR) {
            }
        } else {
            FTaker = taker;
        }
    }
    ~TLockKeepers()
    {
        for (const int pid : FPids)
            ::kill(pid, SIGKILL);
        if (FTaker > 0)
            ::kill(FTaker, SIGKILL);
        if (FTaker > 0)
            while (::waitpid(FTaker, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    TLockKeepers(const TLockKeepers&) = delete;
    TLockKeepers& operator=(const TLockKeepers&) = delete;

    /// True once every keeper is in place.
    bool Ready() const { return FReady; }
    /// The keepers, the taker first (none for InFlight: only the socket's holder waits).
    const std::vector<int>& Pids() const { return FPids; }

private:
    [[noreturn]] static void Take(const std::string& path, TWay way, const std::string& name, int children, int ready)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        ::prctl(PR_SET_NAME, name.c_str());
        const auto tell = [ready](const std::string& text) {
            [[maybe_unused]] const ssize_t n = ::write(ready, text.data(), text.size());
        };
        if (way == InFlight) {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 || !SendFd(pair[0], fd))
                ::_exit(1);
            ::close(fd);
            tell(".");
            Wait();
        }
        if (way == Taker) {
            tell(std::to_string(::getpid()) + " .");
            Wait();
        }
        // The taker tells its children's pids: each child exists once it is told.
        std::string pids = way == TakerAndChildren ? std::to_string(::getpid()) + " " : "";
        for (int i = 0; i < (way == TakerAndChildren ? children : 1); ++i) {
            const pid_t child = ::fork();
            if (child == 0)
                Wait();
            pids += std::to_string(child) + " ";
        }
        tell(pids + ".");
        if (way == ChildOfEndedTaker)
            ::_exit(0);
        Wait();
    }
    [[noreturn]] static void Wait()
    {
        for (;;)
            ::pause();
    }
    static bool SendFd(int socket, int fd)
    {
        char data = 'f';
        iovec iov{&data, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof fd)] = {};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof fd);
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
        return ::sendmsg(socket, &msg, 0) == 1;
    }

    std::vector<int> FPids;
    pid_t FTaker = -1;
    bool FReady = false;
};
