#pragma once
// Ending the process and starting programs. A program is started from an argument vector,
// never through a shell: an argument reaches the program exactly as given.

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "platform/rtl/RtlObject.h"

// How a started program's window should show (accepted for compatibility; a program started
// here gets no window-system hint).
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// WinExec's failure answers (all below 32).
constexpr unsigned WINEXEC_OUT_OF_RESOURCES = 0;
constexpr unsigned ERROR_FILE_NOT_FOUND = 2;
constexpr unsigned ERROR_PATH_NOT_FOUND = 3;
constexpr unsigned ERROR_ACCESS_DENIED = 5;
constexpr unsigned ERROR_BAD_FORMAT = 11;

/// Ends the process at once with `code`: stdio buffers are flushed, then the process exits
/// without running destructors, exit handlers or the event loop. Callers close their own files
/// first.
[[noreturn]] void ExitProcess(unsigned code);

/// Starts the program commandArgs[0] (searched on PATH when it has no "/") with the remaining
/// items as its arguments (cp1250 texts). Does not wait; the finished program is reaped in the
/// background. Answers a value above 31 on success, else ERROR_FILE_NOT_FOUND,
/// ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_FORMAT or 0 for other failures; the
/// thread's last error (GetLastError) holds the errno of a failure.
unsigned WinExec(const std::vector<AnsiString>& commandArgs, int showFlag);

/// Starts a program like WinExec and answers its process id, or -1 with the thread's last error
/// set. The caller reaps the child (waitpid).
pid_t WinExecPid(const std::vector<AnsiString>& commandArgs, int showFlag);
