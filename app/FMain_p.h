#pragma once
// What the window's sources share.

#include "platform/rtl/RtlObject.h"
#include "platform/win/WinMessages.h"

/// The line that leads a failed operation's error in the window and in the run log.
AnsiString ErrorParagraph(int mode);

/// A stop signal has come (wParam: its number): the window stops the run as its
/// "Przerwij" does, or closes when its run has ended.
constexpr unsigned WM_DRV_STOP = WM_APP + 13;

/// Blocks the stop signals (StopSignalSet: SIGTERM, SIGINT, SIGHUP, SIGQUIT, ...) in the calling
/// thread and the threads it starts: a stop waits in the kernel. The program's first instruction.
void HoldStopSignals();
/// From now on the stop signals no longer end the process: one thread takes them from the kernel
/// and each becomes a WM_DRV_STOP for the window SetStopSignalWindow names. A signal inherited as
/// ignored stays ignored. A stop that the run leaves unanswered (StopSignalAnswering,
/// AnswerStopSignal) for a few seconds, or a second stop, ends the process the default way.
/// Call once result.dat says "not finished", before the window is made; the signals stay
/// blocked.
void CatchStopSignals();
/// The stop signal that has come and has not been answered yet (one that the kernel holds for the
/// taking thread included), or 0.
int PendingStopSignal();
/// The run is ending (its driver has seen the abort, or its end is being written): a stop that
/// came no longer ends the process when its few seconds have passed, but only at a second stop
/// or when the end has taken a minute. Any thread may call it; without a stop it does nothing.
void StopSignalAnswering();
/// The run's end is written, or its window closes: a stop that came is answered. Answers its
/// signal, or 0.
int AnswerStopSignal();
/// The window that gets WM_DRV_STOP (null: none; a stop that comes meanwhile is posted to the
/// next window, once).
void SetStopSignalWindow(HWND wnd);
/// The run log's line for a run stopped by `signal`.
AnsiString StopSignalText(int signal);
