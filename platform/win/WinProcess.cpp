#include "platform/win/WinProcess.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/RtlText.h"
#include "platform/win/WinError.h"

extern char** environ;

void ExitProcess(unsigned code)
{
    std::fflush(nullptr);
    ::_exit(int(code));
}

pid_t WinExecPid(const std::vector<AnsiString>& commandArgs, int /*showFlag*/)
{
    if (commandArgs.empty() || commandArgs.front().empty()) {
        SetLastError(ENOENT);
        return -1;
    }
    std::vector<std::string> args;
    args.reserve(commandArgs.size());
    for (const AnsiString& a : commandArgs)
        args.push_back(Cp1250ToUtf8(a));
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The started program gets no blocked signals: a program that takes its stop signals in a
    // thread of its own keeps them blocked in every thread, and a child must not inherit that.
    posix_spawnattr_t attr;
    if (const int rc = ::posix_spawnattr_init(&attr); rc != 0) {
        SetLastError(uint32_t(rc));
        return -1;
    }
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        SetLastError(uint32_t(rc));
        return -1;
    }
    return pid;
}

unsigned WinExec(const std::vector<AnsiString>& commandArgs, int showFlag)
{
    const pid_t pid = WinExecPid(commandArgs, showFlag);
    if (pid < 0) {
        switch (GetLastError()) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case ENOEXEC: return ERROR_BAD_FORMAT;
        default: return WINEXEC_OUT_OF_RESOURCES;
        }
    }
    // Nobody waits for the program; reap it when it ends so it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 33;
}
