#pragma once
// Window-system services that chip panels need beyond the control base: the control under a
// screen point, cancelling the hint shown now, a hook on the mouse-wheel input of the whole
// application, and the selection of a single-line edit.

#include <functional>

#include "platform/ui/UiControls.h"
#include "platform/ui/UiEdits.h"

/// The control whose window lies at the screen point (the deepest one of the topmost window),
/// or null when the point is over no window of this application.
TControl* UiFindControlAtPoint(TPoint screenPoint);
/// Hides the hint shown now, so that a new hint text waits for the hint delay again.
void UiCancelHint();

/// A message that the application's loop fetched, before it reaches its window.
struct TUiAppMessage {
    HWND Wnd = nullptr;
    TMessage Msg;
};
/// The application's handler of fetched messages; `Owner` tells who installed it. A handler
/// that sets `handled` keeps the message from its window. Only mouse-wheel input
/// (WM_MOUSEWHEEL, with the window's usual parameters) passes through the handler.
struct TUiAppMessageHook {
    const void* Owner = nullptr;
    std::function<void(TUiAppMessage& msg, bool& handled)> Handler;
};
/// The handler installed now (empty Owner and Handler when none).
TUiAppMessageHook UiGetAppMessageHook();
/// Installs `hook` in place of the current one; an empty hook removes it.
void UiSetAppMessageHook(TUiAppMessageHook hook);

/// The selection of a single-line edit in characters; length 0 is a caret at `start`.
void UiEditGetSel(const TCustomEdit* edit, int& start, int& length);
void UiEditSetSel(TCustomEdit* edit, int start, int length);
