#pragma once
// Input and rendering helpers for tests of windows: they go through the window system's own
// event delivery, so a simulated key meets the form's shortcuts and key preview as a real one.

#include <string>

#include "platform/ui/UiControls.h"
#include "platform/ui/UiGraphics.h"

enum TUiMouseAction { umPress, umRelease, umMove, umDoubleClick, umClick };

/// Presses and releases `key` (a virtual key) with `shift` at the focused window of the
/// target's form, or at `target` when nothing there has the focus; at the pop-up open now (a
/// combo box's list) when there is one. When the press frees that window, no release is sent.
void SimulateKey(TWinControl* target, unsigned short key, TShiftState shift = {});
/// Types `text` (Unicode code points) at the focused window as `target`'s form would get it,
/// one key event per character with no virtual key of its own.
void SimulateText(TWinControl* target, const std::u32string& text);
/// Sends one mouse action at client point (x, y) of `target`.
void SimulateMouse(TControl* target, TUiMouseAction action, TMouseButton button, int x, int y,
                   TShiftState shift = {});
/// Turns the mouse wheel over `target` by `delta` (120 per notch) with the keys of `shift` held.
void SimulateWheel(TControl* target, int delta, int x, int y, TShiftState shift = {});
/// The mouse enters or leaves `target`.
void SimulateHover(TControl* target, bool enter);
/// The user moves and sizes the top-level window of `target`: the window system reports its client
/// area at screen point (x, y) with the given size.
void SimulateWindowGeometry(TWinControl* target, int x, int y, int clientWidth, int clientHeight);
/// Renders `control` with its children into `out` (resized to the control).
void GrabControl(TControl* control, TBitmap& out);
/// Renders the pop-up menu open now into `out`; false when none is open.
bool GrabOpenMenu(TBitmap& out);
/// Works a window's flat scroll bar `bar` (SB_HORZ, SB_VERT) as the user would: a line or page
/// code (SB_LINEDOWN, SB_PAGEUP, ...) clicks the bar's arrow or its track beside the thumb;
/// SB_THUMBTRACK with the full 32-bit `pos`, SB_THUMBPOSITION, SB_TOP and SB_BOTTOM move the
/// thumb as a drag or the bar's menu does. False when the bar is hidden.
bool SimulateScrollBar(HWND wnd, int bar, unsigned code, int pos = 0);
/// Presses and releases `key` (VK_DOWN, VK_RETURN, VK_ESCAPE, ...) in the pop-up menu open now;
/// false when none is open.
bool SimulateMenuKey(unsigned short key);
