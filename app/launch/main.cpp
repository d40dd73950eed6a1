// tavrel-adapter, the program the back office starts: it blocks the stop signals from its first
// instruction (its entry point, before the C library's start-up) and becomes (exec, same
// process) the adapter beside it, tavrel-adapter-run, which inherits them blocked and takes them
// itself once result.dat says that the run has not finished. Loading the adapter's libraries
// takes a noticeable time on a busy machine; a stop meanwhile would end the process with an
// earlier run's result standing. Linked statically, so that nothing is loaded before the first
// instruction here.

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/AdapterProcess.h"
#include "app/launch/Launcher.h"

#if defined(__x86_64__)
// The process's entry point (the link names it): the C library's start-up runs before main, and
// a stop signal then would end the process by its default action. So the first instruction
// blocks the stop signals with the kernel call itself, then the C library's own entry, _start,
// runs from the state the kernel left: the stack as it was, rdx 0 (a static program's entry has
// no loader's exit function), the other registers it does not read.
extern "C" {
extern const unsigned long tavrel_adapter_stops;
// StopSignalList as the kernel's mask: bit N-1 for signal N; in the program's data, ready
// before anything has run.
constinit const unsigned long tavrel_adapter_stops = [] {
    unsigned long mask = 0;
    for (const int signal : StopSignalList)
        mask |= 1UL << (signal - 1);
    return mask;
}();
}
asm(R"(
    .text
    .globl tavrel_adapter_entry
    .type tavrel_adapter_entry, @function
tavrel_adapter_entry:
    mov $14, %eax                         # rt_sigprocmask
    xor %edi, %edi                        # SIG_BLOCK
    lea tavrel_adapter_stops(%rip), %rsi  # the set
    xor %edx, %edx                        # no old set asked for
    mov $8, %r10d                         # the kernel's set size
    syscall                               # keeps rdx (0)
    jmp _start
    .size tavrel_adapter_entry, .-tavrel_adapter_entry
)");
#endif

int main(int, char** argv)
{
    // Blocked here too, where the entry point above is not built (the C library is set up by
    // now); blocking them again changes nothing.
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
