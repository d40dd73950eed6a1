#pragma once
// What tavrel-adapter does before it becomes the adapter: it makes an earlier run's result void,
// and finds the adapter beside itself. A header of its own so that its tests can call both with
// arguments of their choice; the launcher passes its command line, /proc/self/exe and PATH_MAX.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/AdapterProcess.h"

/// Writes into `path` (`size` bytes) the path of AdapterRunName in the folder of the file that
/// the link `self` names by its absolute path. Answers null, or the name of what could not be found with errno saying
/// why: `self` when the link cannot be read (readlink's cause) or its target fills `path`, so
/// that it may have been cut (ENAMETOOLONG); AdapterRunName when the folder leaves no room for it
/// (ENAMETOOLONG).
inline const char* FindAdapterRun(const char* self, char* path, size_t size)
{
    const ssize_t n = ::readlink(self, path, size);
    if (n < 0)
        return self;
    if (size_t(n) >= size) {
        errno = ENAMETOOLONG;
        return self;
    }
    const char* slash = static_cast<const char*>(::memrchr(path, '/', size_t(n)));
    const size_t folder = slash ? size_t(slash - path) + 1 : 0;
    if (folder + sizeof AdapterRunName > size) {
        errno = ENAMETOOLONG;
        return AdapterRunName;
    }
    std::memcpy(path + folder, AdapterRunName, sizeof AdapterRunName);
    return nullptr;
}

namespace launch_detail {

// A system call made directly: VoidEarlierResult runs before the C library has started (no
// errno, no thread area, no resolved string functions), so it calls nothing of it. Answers the
// kernel's result: the value, or -errno.
[[gnu::always_inline]] inline long Sys(long number, long a = 0, long b = 0, long c = 0, long d = 0)
{
#if defined(__x86_64__)
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
    return result;
#else
    const long result = ::syscall(number, a, b, c, d);
    return result == -1 ? -errno : result;
#endif
}

} // namespace launch_detail

/// Makes the result.dat of an earlier run void: when the folder of the first "-dir=" parameter
/// (the key in any letter case, as the adapter reads it) holds a regular result.dat with one
/// name, its content becomes UnfinishedResultLine, written in place, so that the file keeps its
/// owner, group, permissions and the link that names it. The adapter then replaces it as it
/// replaces every result (synced to the disk); this only leaves no earlier success standing
/// while the adapter loads. Anything else (no such file, a FIFO, a file with a second name, one
/// this user may not write) is left to the adapter. Calls nothing of the C library: the launcher
/// calls it from its entry point, before the C library's start-up.
[[gnu::no_stack_protector, gnu::optimize("no-tree-loop-distribute-patterns")]] inline void
VoidEarlierResult(int argc, char** argv)
{
    using launch_detail::Sys;
    const char* dir = "";
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] == '-' && (a[1] | 0x20) == 'd' && (a[2] | 0x20) == 'i' && (a[3] | 0x20) == 'r' && a[4] == '=') {
            dir = a + 5;
            break;
        }
    }
    char path[4096];
    const char name[] = "result.dat";
    size_t n = 0;
    for (; dir[n] != 0; ++n) {
        if (n + 1 + sizeof name > sizeof path)
            return;
        path[n] = dir[n];
    }
    if (n > 0 && path[n - 1] != '/')
        path[n++] = '/';
    for (size_t i = 0; i < sizeof name; ++i)
        path[n + i] = name[i];

    struct stat named, opened;
    if (Sys(SYS_newfstatat, AT_FDCWD, long(path), long(&named), 0) != 0 || !S_ISREG(named.st_mode)
        || named.st_nlink != 1)
        return;
    const long fd = Sys(SYS_openat, AT_FDCWD, long(path), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The file opened is the one looked at, not one renamed into its place meanwhile.
    if (Sys(SYS_fstat, fd, long(&opened)) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        // The line first, then the cut: at no moment does the file begin with anything else.
        const long size = long(sizeof UnfinishedResultLine - 1);
        if (Sys(SYS_pwrite64, fd, long(UnfinishedResultLine), size, 0) == size)
            Sys(SYS_ftruncate, fd, size);
    }
    Sys(SYS_close, fd);
}
