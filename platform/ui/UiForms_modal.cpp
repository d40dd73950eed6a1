// The windows a modal form disables while its loop runs (UiForms_p.h). Qt's own modality blocks
// every window that does not stay with the modal window; a window shown before the modal window
// opened may stay with it (a form it owns, linked to its window when that was made anew), so
// the set taken at the start decides, as on the platform.

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>

#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiForms_p.h"

namespace ui_detail {
namespace {

struct TDisabledSet {
    const TModalDisabling* session;
    QPointer<QWidget> modal;
    std::vector<QPointer<QWidget>> windows;
};

// Input a disabled window never hears. Events of the window system come spontaneous; the
// shortcut override Qt sends to the focused control before a key press does not.
bool IsInput(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride: return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close: return e->spontaneous();
    default: return false;
    }
}

// The top-level widget an event's receiver belongs to: a widget's window, or the widget a
// native window carries.
QWidget* TopLevelOf(QObject* o)
{
    if (o->isWidgetType())
        return static_cast<QWidget*>(o)->window();
    auto* w = qobject_cast<QWindow*>(o);
    if (!w)
        return nullptr;
    while (w->parent())
        w = w->parent();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == w)
            return top;
    return nullptr;
}

// Keeps the sets of the modal loops that run, innermost last, and holds input back from their
// windows before Qt delivers it.
class TModalGate : public QObject {
public:
    std::vector<TDisabledSet> sets;

    TModalGate() : QObject(qApp)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
            // A click (or the window manager) made a disabled window active: the modal window
            // takes the activation back once Qt is done with this change.
            if (now && Disabled(TopLevelOf(now)))
                QTimer::singleShot(0, this, [this] { GiveBackActivation(); });
        });
    }

    bool Disabled(const QWidget* top) const
    {
        if (!top)
            return false;
        for (const TDisabledSet& s : sets)
            if (std::find(s.windows.begin(), s.windows.end(), top) != s.windows.end())
                return true;
        return false;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        return !sets.empty() && IsInput(e) && Disabled(TopLevelOf(receiver));
    }

private:
    void GiveBackActivation()
    {
        QWindow* focus = QGuiApplication::focusWindow();
        if (!focus || !Disabled(TopLevelOf(focus)))
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && !sets.empty())
            modal = sets.back().modal;
        if (!modal || !modal->isVisible())
            return;
        modal->activateWindow();
        // A modal window that a disabled one stays with is given the keyboard by Qt itself, at
        // the time of the last event Qt read; the window manager may have given the disabled
        // window the keyboard at a later time (answering the click), and an X server ignores an
        // older request. The keyboard goes to the modal window now.
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection() && QGuiApplication::platformName() == QLatin1String("xcb")) {
            xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(modal->winId()),
                                XCB_CURRENT_TIME);
            xcb_flush(x11->connection());
        }
    }
};

TModalGate* Gate()
{
    static QPointer<TModalGate> gate;
    if (!gate)
        gate = new TModalGate; // a child of the application, which it goes with
    return gate;
}

} // namespace

TModalDisabling::TModalDisabling(QWidget* modal)
{
    TDisabledSet set{this, modal, {}};
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == modal || !w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            continue;
        // The program's windows: its forms and the window system's dialogs, not Qt's own helpers
        // (a tray icon's window).
        if (dynamic_cast<TUiWidget*>(w) || qobject_cast<QDialog*>(w))
            set.windows.emplace_back(w);
    }
    Gate()->sets.push_back(std::move(set));
}

TModalDisabling::~TModalDisabling() { End(); }

void TModalDisabling::End()
{
    if (std::exchange(ended_, true))
        return;
    auto& sets = Gate()->sets;
    sets.erase(std::remove_if(sets.begin(), sets.end(), [this](const TDisabledSet& s) { return s.session == this; }),
               sets.end());
}

} // namespace ui_detail
