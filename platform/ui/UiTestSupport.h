#pragma once
// Input and rendering helpers for tests of windows. The input goes the way a platform plugin hands
// a user's input to Qt (the window-system interface, to a shown top-level window), so modality,
// the shortcut override, focus, activation, capture and the pointer's enter and leave apply as to
// real input. A target whose window does not show gets nothing (with a warning).

#include <string>
#include <vector>

#include "platform/ui/UiControls.h"
#include "platform/ui/UiGraphics.h"

enum TUiMouseAction { umPress, umRelease, umMove, umDoubleClick, umClick };

/// Presses and releases `key` (a virtual key) with `shift` at the active window (the target's own
/// when none is active): its focused control, or the pop-up open now (a combo box's list). The
/// modifier keys of `shift` come down before the key and up after it. Then runs the event loop
/// until the last release has come through. When a press frees that window, nothing more is sent.
void SimulateKey(TWinControl* target, unsigned short key, TShiftState shift = {});
/// Holds `key` down at the active window as SimulateKey presses it, until the keyboard has
/// repeated it `repeats` times, then lets it go and runs the event loop until its release has
/// come through. Each repeat comes as an X server reports one: most as a press alone (detectable
/// auto-repeat), some as a release and a press with the same time that Qt marks as a repeat.
void SimulateKeyHeld(TWinControl* target, unsigned short key, int repeats, TShiftState shift = {});
/// One step of a user's keyboard for SimulateKeyStrokes, `after` milliseconds after the step
/// before: `key` (a virtual key; VK_LSHIFT and VK_RSHIFT name the two Shift keys, VK_NUMPAD0 + n
/// the number pad's digits) goes down, comes up, or repeats as the keyboard repeats a held key.
enum TUiKeyStep { ksDown, ksUp, ksRepeat };
struct TUiKeyStroke {
    TUiKeyStep step;
    unsigned short key;
    unsigned after = 1;
};
/// Sends `strokes` at the active window as X11 reports them: each event with its key's code on the
/// keyboard and the modifier keys down before it, a repeat as a press alone (as a server with
/// detectable auto-repeat sends it). Then runs the event loop until the last release has come
/// through.
void SimulateKeyStrokes(TWinControl* target, const std::vector<TUiKeyStroke>& strokes);
/// Types `text` (Unicode code points) at the active window, one key per character with the key
/// a keyboard reports for it (Shift with the capitals A-Z).
void SimulateText(TWinControl* target, const std::u32string& text);
/// Sends one mouse action at client point (x, y) of `target`: the pointer goes there in the
/// target's window, and the event reaches whatever is under it there (or holds the capture).
/// umMove with ssLeft in `shift` drags with the left button down.
void SimulateMouse(TControl* target, TUiMouseAction action, TMouseButton button, int x, int y,
                   TShiftState shift = {});
/// Clicks the left button in the middle of `target`.
void SimulateClick(TControl* target);
/// Turns the mouse wheel over `target` by `delta` (120 per notch) with the keys of `shift` held.
void SimulateWheel(TControl* target, int delta, int x, int y, TShiftState shift = {});
/// The pointer comes onto `target` (at its client point (1, 1)) or leaves its window.
void SimulateHover(TControl* target, bool enter);
/// The user moves and sizes the top-level window of `target`: the window system reports its client
/// area at screen point (x, y) with the given size.
void SimulateWindowGeometry(TWinControl* target, int x, int y, int clientWidth, int clientHeight);
/// The user switches to the top-level window of `target`, or with a null target to a window of
/// another program: the window system reports that window active.
void SimulateWindowActivation(TWinControl* target);
/// Renders `control` with its children into `out` (resized to the control).
void GrabControl(TControl* control, TBitmap& out);
/// Reads back what the screen shows where `control` stands (its client area, whatever covers
/// it) into `out`: the pixels the window system holds, not a fresh rendering. False when the
/// control's window does not show on a screen.
bool GrabScreen(TControl* control, TBitmap& out);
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
/// The control whose window the top-level window of `form` is transient for (the window system
/// keeps it above that window and minimises it with it), or null.
TControl* TransientOwnerOf(TWinControl* form);
