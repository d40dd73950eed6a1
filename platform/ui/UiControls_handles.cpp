// The window functions on handles: timers, mouse capture, invalidation, geometry, focus.

#include <QApplication>
#include <QCursor>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiControls.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

// --- window functions --------------------------------------------------------------------------

namespace {
// These functions offer the platform's handle-based window calls on top of Qt widgets. Each call
// given a handle looks it up anew in the registry and fails quietly, with false, 0 or null, when
// no window is found. Timers started here are kept in the control's timer map, through which
// TUiWidget::TimerEvent finds the id for WM_TIMER. SetCapture keeps the stored capture handle and
// Qt's mouse grab in step.
TControlPrivate* WindowPrivate(HWND wnd)
{
    TWinControl* c = LookupWindow(wnd);
    return c ? c->Private() : nullptr;
}
} // namespace

// An id already in use is restarted: its old Qt timer is killed first, or it would run on with no
// map entry to stop it by. An elapse of 0 becomes 1 ms, as a zero Qt timer fires on every pass of
// the event loop. The callback argument is ignored.
uintptr_t SetTimer(HWND wnd, uintptr_t id, unsigned elapse, void*)
{
    TControlPrivate* p = WindowPrivate(wnd);
    if (!p)
        return 0;
    auto it = p->timers.find(id);
    if (it != p->timers.end())
        p->widget->killTimer(it->second);
    p->timers[id] = p->widget->startTimer(int(std::max(1u, elapse)));
    return id;
}

bool KillTimer(HWND wnd, uintptr_t id)
{
    TControlPrivate* p = WindowPrivate(wnd);
    if (!p)
        return false;
    auto it = p->timers.find(id);
    if (it == p->timers.end())
        return false;
    p->widget->killTimer(it->second);
    p->timers.erase(it);
    return true;
}

HWND SetCapture(HWND wnd)
{
    HWND old = CaptureHandle();
    if (old == wnd)
        return old;
    // The capture is Qt's mouse grab: the pointer's input goes to that window wherever it is.
    if (TControlPrivate* p = WindowPrivate(old))
        if (p->widget->isVisible())
            p->widget->releaseMouse();
    // Cleared before the old window is told, so a handler of WM_CAPTURECHANGED that calls
    // GetCapture gets null. The new window is looked up only afterwards, because that handler may
    // have freed it.
    SetCaptureHandle(nullptr);
    if (TWinControl* c = LookupWindow(old))
        c->Perform(WM_CAPTURECHANGED, 0, 0);
    if (TControlPrivate* p = WindowPrivate(wnd)) {
        SetCaptureHandle(wnd);
        // Qt lets only visible widgets grab the mouse; a hidden window is still recorded as the
        // holder.
        if (p->widget->isVisible())
            p->widget->grabMouse();
    }
    return old;
}

bool ReleaseCapture()
{
    SetCapture(nullptr);
    return true;
}

HWND GetCapture() { return CaptureHandle(); }

// Only schedules the painting, which Qt does later and may merge with other requests; UpdateWindow
// paints before it returns.
bool InvalidateRect(HWND wnd, const TRect* rect, bool /*erase*/)
{
    TControlPrivate* p = WindowPrivate(wnd);
    if (!p)
        return false;
    if (rect)
        p->widget->update(ToQRect(*rect));
    else
        p->widget->update();
    return true;
}

bool UpdateWindow(HWND wnd)
{
    TControlPrivate* p = WindowPrivate(wnd);
    if (!p)
        return false;
    if (p->widget->isVisible())
        p->widget->repaint();
    return true;
}

bool IsWindow(HWND wnd) { return LookupWindow(wnd) != nullptr; }

bool IsWindowVisible(HWND wnd)
{
    TControlPrivate* p = WindowPrivate(wnd);
    return p && p->widget->isVisible();
}

bool GetClientRect(HWND wnd, TRect* rect)
{
    TWinControl* c = LookupWindow(wnd);
    if (!c || !rect)
        return false;
    *rect = c->ClientRect();
    return true;
}

bool GetWindowRect(HWND wnd, TRect* rect)
{
    TControlPrivate* p = WindowPrivate(wnd);
    if (!p || !rect)
        return false;
    // For a child widget frameGeometry is relative to its parent, so its screen place is worked
    // out from its origin instead.
    const QRect g = p->topLevel ? p->widget->frameGeometry()
                                : QRect(p->widget->mapToGlobal(QPoint(0, 0)), p->widget->size());
    *rect = FromQRect(g);
    return true;
}

bool ScreenToClient(HWND wnd, TPoint* pt)
{
    TWinControl* c = LookupWindow(wnd);
    if (!c || !pt)
        return false;
    *pt = c->ScreenToClient(*pt);
    return true;
}

bool ClientToScreen(HWND wnd, TPoint* pt)
{
    TWinControl* c = LookupWindow(wnd);
    if (!c || !pt)
        return false;
    *pt = c->ClientToScreen(*pt);
    return true;
}

HWND GetActiveWindow()
{
    TControl* c = ControlOfWidget(QApplication::activeWindow());
    auto* w = dynamic_cast<TWinControl*>(c);
    return w ? w->Handle() : nullptr;
}

// The focus may be on a Qt widget inside a control; ControlOfWidget climbs to the control it
// belongs to. The cast gives null for a control without a window of its own.
HWND GetFocus()
{
    TControl* c = ControlOfWidget(QApplication::focusWidget());
    auto* w = dynamic_cast<TWinControl*>(c);
    return w ? w->Handle() : nullptr;
}

bool GetCursorPos(TPoint* p)
{
    if (!p)
        return false;
    const QPoint g = QCursor::pos();
    *p = {g.x(), g.y()};
    return true;
}

bool SetCursorPos(int x, int y)
{
    QCursor::setPos(x, y);
    return true;
}
