#pragma once
// What the window-control test programs share. ControlsTestSupport.cpp, linked into each of
// them, also initialises the application before the first test and quiets the sanitizer's leak
// report about the font library's caches.

#include <functional>

#include "platform/win/WinColors.h"

/// The code of the EMCtrlsError that `f` raises; 0 when it raises none.
int ErrorCode(const std::function<void()>& f);
/// The colour as plain RGB, system colours resolved.
TColor Rgb(TColor c);
