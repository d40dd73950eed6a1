// tavrel-adapter, the program the back office starts: it blocks the stop signals from its first
// instruction and becomes (exec, same process) the adapter beside it, tavrel-adapter-run, which
// inherits them blocked and takes them itself once result.dat says that the run has not
// finished. Loading the adapter's libraries takes a noticeable time on a busy machine; a stop
// meanwhile would end the process with an earlier run's result standing. Linked statically, so
// that nothing is loaded before the first instruction here.

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/AdapterProcess.h"
#include "app/launch/Launcher.h"

int main(int, char** argv)
{
    const sigset_t stops = StopSignalSet();
    sigprocmask(SIG_BLOCK, &stops, nullptr);

    char path[PATH_MAX];
    const char* missing = FindAdapterRun("/proc/self/exe", path, sizeof path);
    if (!missing) {
        execv(path, argv);
        missing = AdapterRunName;
    }
    // No adapter to run: the run failed (the system keeps the low 8 bits of the code).
    std::fprintf(stderr, "tavrel-adapter: %s: %s\n", missing, std::strerror(errno));
    return ExitFailed & 0xFF;
}
