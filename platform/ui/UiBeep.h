#pragma once
// The warning beep of the window system.

#include <functional>

/// Sounds the window system's beep (the platform's MessageBeep; the type is not told apart).
void MessageBeep(unsigned AType = 0);

/// For tests: called instead of the sound by every MessageBeep while set, so that a test can
/// count the beeps. An empty hook restores the sound.
void SetBeepHook(std::function<void()> AHook);
