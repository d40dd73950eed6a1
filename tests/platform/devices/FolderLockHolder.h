#pragma once
// Another user's process holding a scales folder's lock and never letting it go, as
// `flock -x FOLDER sleep 1000` run by anyone who may read the folder does. When the test runs as
// root the holder runs as the user nobody.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

class TFolderLockHolder {
public:
    explicit TFolderLockHolder(const std::string& folder)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ready[0]);
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(126);
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            [[maybe_unused]] const ssize_t n = ::write(ready[1], "L", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        pollfd p{ready[0], POLLIN, 0};
        char c = 0;
        int rc;
        while ((rc = ::poll(&p, 1, 30000)) < 0 && errno == EINTR) {
        }
        FHolds = rc == 1 && ::read(ready[0], &c, 1) == 1 && c == 'L';
        ::close(ready[0]);
    }
    ~TFolderLockHolder()
    {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGKILL);
        while (::waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    TFolderLockHolder(const TFolderLockHolder&) = delete;
    TFolderLockHolder& operator=(const TFolderLockHolder&) = delete;

    /// True once the holder has the lock.
    bool Holds() const { return FHolds; }
private:
    pid_t FPid = -1;
    bool FHolds = false;
};
