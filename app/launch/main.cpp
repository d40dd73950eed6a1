// tavrel-adapter, the program the back office starts: it holds SIGTERM, SIGINT and SIGHUP from
// its first instruction and becomes (exec, same process) the adapter beside it,
// tavrel-adapter-run, which keeps them held until result.dat says that the run has not finished.
// Loading the adapter's libraries takes a noticeable time on a busy machine; a stop meanwhile
// would end the process with an earlier run's result standing. Linked statically, so that
// nothing is loaded before the first instruction here.

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int, char** argv)
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGHUP);
    sigprocmask(SIG_BLOCK, &stops, nullptr);

    const char name[] = "tavrel-adapter-run";
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    const char* slash = n > 0 ? static_cast<const char*>(memrchr(path, '/', size_t(n))) : nullptr;
    const size_t folder = slash ? size_t(slash - path) + 1 : 0;
    if (slash && folder + sizeof name <= sizeof path) {
        memcpy(path + folder, name, sizeof name);
        execv(path, argv);
    } else {
        errno = ENAMETOOLONG;
    }
    // No adapter to run: the run failed (1002; the system keeps its low 8 bits).
    std::fprintf(stderr, "tavrel-adapter: %s: %s\n", name, std::strerror(errno));
    return 1002 & 0xFF;
}
