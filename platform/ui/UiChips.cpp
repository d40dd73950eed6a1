// Window-system services of chip panels: window at a point, hint cancelling, the application's
// wheel hook and edit selections.

#include "platform/ui/UiChips.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiControls_p.h"

using ui_detail::ControlOfWidget;

namespace {

// The one hook slot, built on first use and shared by the filter, the getter and the setter.
TUiAppMessageHook& Hook()
{
    static TUiAppMessageHook hook;
    return hook;
}

/// Sees the wheel input of every widget and hands it to the installed hook.
class TWheelFilter : public QObject {
protected:
    // Returning true ends the event here; false lets it go on to the widget. Input passes
    // untouched when no handler is installed or the widget belongs to no window control.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Wheel || !watched->isWidgetType() || !Hook().Handler)
            return false;
        auto* w = dynamic_cast<TWinControl*>(ControlOfWidget(static_cast<QWidget*>(watched)));
        if (!w)
            return false;
        auto* we = static_cast<QWheelEvent*>(e);
        const QPoint g = we->globalPosition().toPoint();
        const int delta = we->angleDelta().y();
        uintptr_t keys = 0;
        if (we->modifiers() & Qt::ShiftModifier)
            keys |= MK_SHIFT;
        if (we->modifiers() & Qt::ControlModifier)
            keys |= MK_CONTROL;
        if (we->buttons() & Qt::LeftButton)
            keys |= MK_LBUTTON;
        if (we->buttons() & Qt::RightButton)
            keys |= MK_RBUTTON;
        if (we->buttons() & Qt::MiddleButton)
            keys |= MK_MBUTTON;
        TUiAppMessage m;
        m.Wnd = w->Handle();
        m.Msg.Msg = WM_MOUSEWHEEL;
        // The delta goes into the high word as 16 bits, the key flags into the low word. Narrowing
        // first keeps the sign from spilling upwards: -120 becomes 0xFF88, so the word reads
        // 0xFF880000 plus the flags.
        m.Msg.WParam = (uintptr_t(uint16_t(int16_t(delta))) << 16) | keys;
        m.Msg.LParam = MAKELPARAM(unsigned(g.x()), unsigned(g.y()));
        bool handled = false;
        try {
            // A copy: the handler may replace the hook while it runs.
            auto handler = Hook().Handler;
            handler(m, handled);
        } catch (...) {
            // Qt does not support exceptions leaving an event handler, so they are reported here
            // and the wheel event counts as consumed.
            Application()->HandleException(w);
            return true;
        }
        return handled;
    }
};

void EnsureFilter()
{
    static TWheelFilter* filter = nullptr;
    // Installs the filter once. Before the application object exists nothing happens, and a later
    // call tries again.
    if (!filter && qApp) {
        filter = new TWheelFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

QLineEdit* LineOf(const TCustomEdit* edit)
{
    return edit ? qobject_cast<QLineEdit*>(edit->Private()->inner) : nullptr;
}

} // namespace

TControl* UiFindControlAtPoint(TPoint screenPoint)
{
    const QPoint g(screenPoint.X, screenPoint.Y);
    QWidget* w = QApplication::widgetAt(g);
    if (!w) {
        // Not every window system answers for its windows; look through the top-level windows.
        const QWidgetList tops = QApplication::topLevelWidgets();
        for (auto it = tops.rbegin(); it != tops.rend() && !w; ++it) {
            QWidget* top = *it;
            if (!top->isVisible() || !top->geometry().contains(g))
                continue;
            // childAt wants window coordinates and answers null over bare window area, where the
            // window itself is the hit.
            QWidget* child = top->childAt(top->mapFromGlobal(g));
            w = child ? child : top;
        }
    }
    return w ? ControlOfWidget(w) : nullptr;
}

void UiCancelHint() { QToolTip::hideText(); }

// Answers a copy, so a caller can keep it, install its own hook and put the old one back later.
TUiAppMessageHook UiGetAppMessageHook() { return Hook(); }

void UiSetAppMessageHook(TUiAppMessageHook hook)
{
    EnsureFilter();
    Hook() = std::move(hook);
}

void UiEditGetSel(const TCustomEdit* edit, int& start, int& length)
{
    // A null edit, or one whose inner widget is no QLineEdit, answers 0 and 0.
    start = length = 0;
    if (QLineEdit* e = LineOf(edit)) {
        if (e->hasSelectedText()) {
            start = e->selectionStart();
            length = int(e->selectedText().size());
        } else {
            start = e->cursorPosition();
        }
    }
}

void UiEditSetSel(TCustomEdit* edit, int start, int length)
{
    QLineEdit* e = LineOf(edit);
    if (!e)
        return;
    const int n = int(e->text().size());
    start = std::clamp(start, 0, n);
    // Start is clamped first because the room left depends on it. In a text of 5, start 3 with
    // length 10 selects 2, and start 9 puts the caret at 5.
    length = std::clamp(length, 0, n - start);
    if (length > 0)
        e->setSelection(start, length);
    else
        e->setCursorPosition(start);
}
