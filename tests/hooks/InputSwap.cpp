// A hook of the adapter's test build: TAVREL_SWAP_KASA_EXP=fifo (or zero) puts a FIFO (or a
// symbolic link to /dev/zero) in the place of kasa.exp right after the adapter first opened it,
// and moves the file itself aside to kasa.exp.checked. So the race of another program that swaps
// the file between the adapter's look at it and its read is lost by the adapter every time.
//
// The program's open() is this one (the executable's definition comes before the C library's);
// every other open passes straight to the system.
#undef _FORTIFY_SOURCE // the fortified headers define open() inline
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

std::atomic<bool> gSwapped{false};

void SwapAfterOpen(const char* path)
{
    const char* how = std::getenv("TAVREL_SWAP_KASA_EXP");
    if (!how || !std::string_view(path).ends_with("/kasa.exp") || gSwapped.exchange(true))
        return;
    char aside[4096];
    std::snprintf(aside, sizeof aside, "%s.checked", path);
    if (::rename(path, aside) != 0)
        return;
    if (std::string_view(how) == "fifo")
        ::mkfifo(path, 0600);
    else
        ::symlink("/dev/zero", path);
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const int fd = int(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
    if (fd >= 0) {
        const int saved = errno;
        SwapAfterOpen(path);
        errno = saved;
    }
    return fd;
}
