// tavrel-adapter, the program the back office starts. From its first instructions (its entry
// point, before the C library's start-up) it blocks the stop signals and makes the earlier run's
// result.dat void; then it becomes (exec, same process) the adapter beside it,
// tavrel-adapter-run, which inherits the signals blocked and takes them itself once it has
// replaced result.dat. Loading the adapter's libraries takes a noticeable time on a busy
// machine; a stop or a kill meanwhile would end the process with the earlier run's result
// standing. Linked statically, so that nothing is loaded before the first instruction here.

#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/AdapterProcess.h"
#include "app/launch/Launcher.h"

namespace {

// The kernel's signal set as one word: bit N-1 for signal N.
constexpr unsigned long KernelBit(int signal) { return 1UL << (signal - 1); }
constexpr int KernelSignals = 64;

} // namespace

extern "C" {
// Every signal that StopsARun, as the kernel's set: in the program's data, ready before anything
// has run. It holds the C library's reserved real-time signals too (their numbers come from the
// C library at run time); main lets them go again.
extern const unsigned long tavrel_adapter_stops;
constinit const unsigned long tavrel_adapter_stops = [] {
    unsigned long mask = 0;
    for (int signal = 1; signal <= KernelSignals; ++signal)
        if (StopsARun(signal))
            mask |= KernelBit(signal);
    return mask;
}();

// Called from the entry point with the kernel's argument count and vector.
[[gnu::used, gnu::no_stack_protector]] void tavrel_adapter_first(int argc, char** argv)
{
    VoidEarlierResult(argc, argv);
}
}

#if defined(__x86_64__)
// The process's entry point (the link names it): the C library's start-up runs before main, and
// a stop signal then would end the process by its default action. So the first instruction
// blocks the stop signals with the kernel call itself, the earlier result is made void, then
// the C library's own entry, _start, runs from the state the kernel left: the stack as it was,
// rdx 0 (a static program's entry has no loader's exit function), the other registers it does
// not read. The kernel starts the program with the stack aligned to 16 bytes, as a call needs.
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
    syscall
    mov (%rsp), %edi                      # argc
    lea 8(%rsp), %rsi                     # argv
    call tavrel_adapter_first
    xor %edx, %edx
    jmp _start
    .size tavrel_adapter_entry, .-tavrel_adapter_entry
)");
#endif

int main(int argc, char** argv)
{
#if !defined(__x86_64__)
    // Without the entry point above: as early as this, once the C library is set up.
    const sigset_t early = StopSignalSet();
    sigprocmask(SIG_BLOCK, &early, nullptr);
    tavrel_adapter_first(argc, argv);
#else
    (void)argc;
#endif
    // The entry point blocked by number; the real-time signals that the C library keeps for
    // itself are not the run's.
    const sigset_t stops = StopSignalSet();
    unsigned long reserved = 0;
    for (int signal = 1; signal <= KernelSignals; ++signal)
        if ((tavrel_adapter_stops & KernelBit(signal)) && !sigismember(&stops, signal))
            reserved |= KernelBit(signal);
    if (reserved)
        syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &reserved, nullptr, sizeof reserved);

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
