#pragma once
// fsync and close that fail on request for one file, for tests of what code does with a write
// that the disk refuses late (at the sync or the close, as a full disk or a network file system
// reports it). They replace the program's own: include this in one file of a test program only.

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace FailingSync {

inline std::atomic<dev_t> Device{0};
inline std::atomic<ino_t> Inode{0}; ///< the file whose sync and close fail; 0: none
inline std::atomic<int> SyncError{0};
inline std::atomic<int> CloseError{0};

/// From now on a sync of the file `path` (it must exist) fails with `syncError` and a close with
/// `closeError` (0: succeeds), whichever descriptor is open on it.
inline void FailOn(const std::string& path, int syncError, int closeError)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return;
    SyncError = syncError;
    CloseError = closeError;
    Device = st.st_dev;
    Inode = st.st_ino;
}

/// Syncs and closes succeed again.
inline void Stop() { Inode = 0; }

inline bool Watched(int fd)
{
    if (Inode == 0)
        return false;
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_ino == Inode && st.st_dev == Device;
}

} // namespace FailingSync

extern "C" int fsync(int fd)
{
    if (FailingSync::Watched(fd) && FailingSync::SyncError != 0) {
        errno = FailingSync::SyncError;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int close(int fd)
{
    const bool fail = FailingSync::Watched(fd) && FailingSync::CloseError != 0;
    const int result = int(::syscall(SYS_close, fd));
    if (fail && result == 0) {
        errno = FailingSync::CloseError;
        return -1;
    }
    return result;
}
