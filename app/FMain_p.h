#pragma once
// What the window's sources share.

#include "platform/rtl/RtlObject.h"
#include "platform/win/WinMessages.h"

/// The line that leads a failed operation's error in the window and in the run log.
AnsiString ErrorParagraph(int mode);

/// A stop signal has come (wParam: SIGTERM, SIGINT or SIGHUP): the window stops the run as its
/// "Przerwij" does, or closes when its run has ended.
constexpr unsigned WM_DRV_STOP = WM_APP + 13;

/// From now on SIGTERM, SIGINT and SIGHUP no longer end the process: each becomes a WM_DRV_STOP
/// for the window SetStopSignalWindow names. Call before the window is made.
void CatchStopSignals();
/// The window that gets WM_DRV_STOP (null: none; a signal that comes meanwhile waits for one).
void SetStopSignalWindow(HWND wnd);
/// The run log's line for a run stopped by `signal`.
AnsiString StopSignalText(int signal);
