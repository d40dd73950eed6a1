#include "platform/ui/UiTestSupport.h"

#include <cstring>

#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

// Every event goes the way a platform plugin hands input to Qt: through the window-system
// interface, to a top-level window. Qt then applies what it applies to real input: a window
// blocked by a modal one gets nothing, a key press is first offered as a shortcut override and
// to the shortcuts, the key goes to the focus widget of the window, an open pop-up takes the
// mouse and the keyboard, and the mouse goes to the child under the pointer.

namespace {

using Wsi = QWindowSystemInterface;
using Sync = QWindowSystemInterface::SynchronousDelivery;

Qt::KeyboardModifiers Mods(TShiftState s)
{
    Qt::KeyboardModifiers m;
    if (s.Contains(ssShift))
        m |= Qt::ShiftModifier;
    if (s.Contains(ssCtrl))
        m |= Qt::ControlModifier;
    if (s.Contains(ssAlt))
        m |= Qt::AltModifier;
    return m;
}

Qt::MouseButton QtButton(TMouseButton b)
{
    return b == mbRight ? Qt::RightButton : b == mbMiddle ? Qt::MiddleButton : Qt::LeftButton;
}

// Event times: each new press comes well after the one before, so that two separate clicks never
// make a double click; the events of one double click come a millisecond apart.
ulong g_clock = 1000;
ulong Tick(ulong step = 1) { return g_clock += step; }
ulong NextPress() { return Tick(ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval()) + 100); }

// Window-system events already queued (a window shown or activated) are handled first, as the
// platform would have handled them before the user's input came.
void Flush()
{
    QCoreApplication::sendPostedEvents();
    Wsi::flushWindowSystemEvents();
}

// The shown top-level window of `w`; null, with a warning for the test's reader, when that window
// does not show: no user reaches a hidden window.
QWindow* TopWindowOf(QWidget* w)
{
    QWidget* top = w->window();
    if (top->isVisible() && top->windowHandle())
        return top->windowHandle();
    qWarning("test input: the target's window does not show; the input goes nowhere");
    return nullptr;
}

// The window that takes the keyboard: the active one, or the target's own when none is active.
QWindow* KeyWindow(TWinControl* target)
{
    Flush();
    if (QWindow* focus = QGuiApplication::focusWindow(); focus && focus->isVisible())
        return focus;
    return TopWindowOf(target->Private()->widget);
}

// One key press or release at `time` (the next tick when 0); false when it freed the window.
bool SendKey(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text,
             bool autoRepeat = false, ulong time = 0)
{
    const QPointer<QWindow> alive(window);
    Wsi::handleKeyEvent<Sync>(window, time ? time : Tick(), type, key, mods, text, autoRepeat);
    return !alive.isNull();
}

// A held key as an X server's keyboard repeats it (Xvfb's defaults): the first repeat 660 ms
// after the press, then one each 40 ms. Each repeat is a release and a press with the same time;
// Qt marks a pair as a repeat only when it has read the press already, about one in five.
constexpr ulong kRepeatDelayMs = 660;
constexpr ulong kRepeatIntervalMs = 40;
constexpr int kMarkedRepeatEvery = 5;

struct TModifierKey {
    Qt::KeyboardModifier mod;
    int key;
};
constexpr TModifierKey kModifierKeys[] = {
    {Qt::ShiftModifier, Qt::Key_Shift}, {Qt::ControlModifier, Qt::Key_Control}, {Qt::AltModifier, Qt::Key_Alt}};

// The program tells the release of a held key from a repeat a moment after it comes (50 ms, in
// UiKeyRepeat.cpp): the user's hands wait that long.
void WaitForTheRelease()
{
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Presses and releases `key`, with the modifier keys held around it as a keyboard sends them;
// held long enough for `repeats` auto-repeats, each a release and a press as X11 reports them.
void TypeKey(QWindow* window, int key, Qt::KeyboardModifiers mods, const QString& text, int repeats = 0)
{
    if (!window)
        return;
    Qt::KeyboardModifiers held;
    for (const TModifierKey& m : kModifierKeys)
        if (mods & m.mod) {
            // A modifier's own press comes with the modifiers held before it, its release with
            // those held until then.
            if (!SendKey(window, QEvent::KeyPress, m.key, held, {}))
                return;
            held |= m.mod;
        }
    if (!SendKey(window, QEvent::KeyPress, key, mods, text))
        return;
    for (int i = 0; i < repeats; ++i) {
        const ulong at = Tick(i == 0 ? kRepeatDelayMs : kRepeatIntervalMs);
        const bool marked = i % kMarkedRepeatEvery == kMarkedRepeatEvery - 1;
        if (!SendKey(window, QEvent::KeyRelease, key, mods, text, marked, at) ||
            !SendKey(window, QEvent::KeyPress, key, mods, text, marked, at))
            return;
    }
    if (!SendKey(window, QEvent::KeyRelease, key, mods, text, false, repeats ? Tick(kRepeatIntervalMs / 2) : 0))
        return;
    // The window system tells a held key's release from a repeat a moment later.
    if (repeats)
        WaitForTheRelease();
    for (auto it = std::rbegin(kModifierKeys); it != std::rend(kModifierKeys); ++it)
        if (held & it->mod) {
            if (!SendKey(window, QEvent::KeyRelease, it->key, held, {}))
                return;
            held &= ~it->mod;
        }
}

} // namespace

void SimulateKey(TWinControl* target, unsigned short key, TShiftState shift)
{
    SimulateKeyHeld(target, key, 0, shift);
}

void SimulateKeyHeld(TWinControl* target, unsigned short key, int repeats, TShiftState shift)
{
    int qtKey = QtKeyFromVirtualKey(key);
    Qt::KeyboardModifiers mods = Mods(shift);
    // A keyboard sends Shift+Tab as its own key, back-tab.
    if (key == VK_TAB && shift.Contains(ssShift))
        qtKey = Qt::Key_Backtab;
    QString text;
    // The number pad's keys come with the keypad flag, which tells them from the main keys.
    struct TKeypadKey {
        unsigned short vk;
        int qt;
        char ch;
    };
    static const TKeypadKey keypad[] = {{VK_ADD, Qt::Key_Plus, '+'},
                                        {VK_SUBTRACT, Qt::Key_Minus, '-'},
                                        {VK_MULTIPLY, Qt::Key_Asterisk, '*'},
                                        {VK_DIVIDE, Qt::Key_Slash, '/'},
                                        {VK_DECIMAL, Qt::Key_Comma, ','}};
    for (const TKeypadKey& k : keypad)
        if (key == k.vk) {
            qtKey = k.qt;
            mods |= Qt::KeypadModifier;
            text = QString(QChar(k.ch));
        }
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) {
        mods |= Qt::KeypadModifier;
        text = QString(QChar('0' + (key - VK_NUMPAD0)));
    }
    if (key == VK_ESCAPE)
        text = QString(QChar(27));
    else if (key == VK_RETURN)
        text = "\r";
    else if (key == VK_TAB)
        text = "\t";
    else if (key == VK_BACK)
        text = QString(QChar(8));
    else if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == VK_SPACE)
        text = QString(QChar(shift.Contains(ssShift) || key < 'A' ? key : key + 32));
    TypeKey(KeyWindow(target), qtKey, mods, text, repeats);
}

void SimulateText(TWinControl* target, const std::u32string& text)
{
    for (char32_t c : text) {
        const QString s = QString::fromUcs4(&c, 1);
        // The key a keyboard reports with the character: its letter, digit or sign, the capital
        // of a letter outside ASCII.
        int key = int(QChar::toUpper(c));
        Qt::KeyboardModifiers mods;
        if (c >= 'A' && c <= 'Z')
            mods |= Qt::ShiftModifier;
        if (c < 0x20)
            key = Qt::Key_unknown;
        TypeKey(KeyWindow(target), key, mods, s);
    }
}

namespace {

// The target's window, and the client point (x, y) of the target in that window and on the
// screen; false when the window does not show.
bool MousePoint(QWidget* w, int x, int y, QWindow*& window, QPointF& local, QPointF& global)
{
    Flush();
    window = TopWindowOf(w);
    if (!window)
        return false;
    local = QPointF(w->mapTo(w->window(), QPoint(x, y)));
    global = QPointF(w->mapToGlobal(QPoint(x, y)));
    return true;
}

Qt::MouseButtons g_held;

void SendMouse(QWindow* window, const QPointF& local, const QPointF& global, QEvent::Type type,
               Qt::MouseButton button, Qt::KeyboardModifiers mods, ulong time)
{
    if (type == QEvent::MouseButtonPress)
        g_held |= button;
    else if (type == QEvent::MouseButtonRelease)
        g_held &= ~button;
    Wsi::handleMouseEvent<Sync>(window, time, local, global, g_held, button, type, mods);
}

} // namespace

void SimulateMouse(TControl* target, TUiMouseAction action, TMouseButton button, int x, int y, TShiftState shift)
{
    QWindow* window;
    QPointF local, global;
    if (!MousePoint(target->Private()->widget, x, y, window, local, global))
        return;
    const QPointer<QWindow> alive(window);
    const Qt::MouseButton b = QtButton(button);
    const Qt::KeyboardModifiers mods = Mods(shift);
    auto send = [&](QEvent::Type type, Qt::MouseButton which, ulong time) {
        if (alive)
            SendMouse(window, local, global, type, which, mods, time);
    };
    switch (action) {
    case umPress: send(QEvent::MouseButtonPress, b, NextPress()); break;
    case umRelease: send(QEvent::MouseButtonRelease, b, Tick()); break;
    case umMove:
        // A move with the left button down drags: the button is held from an earlier press.
        if (shift.Contains(ssLeft) && !(g_held & Qt::LeftButton))
            g_held |= Qt::LeftButton;
        else if (!shift.Contains(ssLeft))
            g_held &= ~Qt::LeftButton;
        send(QEvent::MouseMove, Qt::NoButton, Tick());
        break;
    case umDoubleClick:
        send(QEvent::MouseButtonPress, b, NextPress());
        send(QEvent::MouseButtonRelease, b, Tick());
        send(QEvent::MouseButtonPress, b, Tick());
        send(QEvent::MouseButtonRelease, b, Tick());
        break;
    case umClick:
        send(QEvent::MouseButtonPress, b, NextPress());
        send(QEvent::MouseButtonRelease, b, Tick());
        break;
    }
}

void SimulateClick(TControl* target)
{
    SimulateMouse(target, umClick, mbLeft, target->Width() / 2, target->Height() / 2);
}

void SimulateWheel(TControl* target, int delta, int x, int y, TShiftState shift)
{
    QWindow* window;
    QPointF local, global;
    if (!MousePoint(target->Private()->widget, x, y, window, local, global))
        return;
    Wsi::handleWheelEvent(window, Tick(), local, global, QPoint(), QPoint(0, delta), Mods(shift));
    Wsi::flushWindowSystemEvents();
}

void SimulateHover(TControl* target, bool enter)
{
    QWindow* window;
    QPointF local, global;
    if (!MousePoint(target->Private()->widget, 1, 1, window, local, global))
        return;
    // The pointer comes onto the target, or leaves the window.
    if (enter) {
        Wsi::handleEnterEvent<Sync>(window, local, global);
        SendMouse(window, local, global, QEvent::MouseMove, Qt::NoButton, {}, Tick());
    } else {
        Wsi::handleLeaveEvent<Sync>(window);
    }
}

void SimulateWindowGeometry(TWinControl* target, int x, int y, int clientWidth, int clientHeight)
{
    Flush();
    if (QWindow* window = TopWindowOf(target->Private()->widget))
        Wsi::handleGeometryChange<Sync>(window, QRect(x, y, clientWidth, clientHeight));
}

void SimulateWindowActivation(TWinControl* target)
{
    Flush();
    QWindow* window = target ? TopWindowOf(target->Private()->widget) : nullptr;
    if (target && !window)
        return;
    Wsi::handleWindowActivated<Sync>(window, Qt::ActiveWindowFocusReason);
}

namespace {

void ImageToBitmap(const QImage& grabbed, TBitmap& out)
{
    const QImage img = grabbed.convertToFormat(QImage::Format_RGB32);
    out.SetPixelFormat(pfDevice);
    out.SetSize(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(out.ScanLine(y), img.constScanLine(y), size_t(img.width()) * 4);
}

} // namespace

void GrabControl(TControl* control, TBitmap& out) { ImageToBitmap(control->Private()->widget->grab().toImage(), out); }

bool GrabOpenMenu(TBitmap& out)
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    ImageToBitmap(menu->grab().toImage(), out);
    return true;
}

namespace {

// The rectangle of a part of a scroll bar (an arrow, the track beside the thumb) in its own
// coordinates, as its style lays it out.
QRect ScrollBarPart(QScrollBar* w, QStyle::SubControl part)
{
    QStyleOptionSlider opt;
    opt.initFrom(w);
    opt.subControls = QStyle::SC_All;
    opt.orientation = w->orientation();
    opt.minimum = w->minimum();
    opt.maximum = w->maximum();
    opt.sliderPosition = w->sliderPosition();
    opt.sliderValue = w->value();
    opt.singleStep = w->singleStep();
    opt.pageStep = w->pageStep();
    opt.upsideDown = w->invertedAppearance();
    if (w->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    return w->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, w);
}

} // namespace

bool SimulateScrollBar(HWND wnd, int bar, unsigned code, int pos)
{
    QScrollBar* w = FlatScrollBarWidget(wnd, bar);
    if (!w)
        return false;
    QStyle::SubControl part = QStyle::SC_None;
    switch (code) {
    case SB_LINEDOWN: part = QStyle::SC_ScrollBarAddLine; break;
    case SB_LINEUP: part = QStyle::SC_ScrollBarSubLine; break;
    case SB_PAGEDOWN: part = QStyle::SC_ScrollBarAddPage; break;
    case SB_PAGEUP: part = QStyle::SC_ScrollBarSubPage; break;
    case SB_TOP: w->triggerAction(QAbstractSlider::SliderToMinimum); return true;
    case SB_BOTTOM: w->triggerAction(QAbstractSlider::SliderToMaximum); return true;
    // A drag of the thumb: no pixel of the bar stands for every 32-bit position.
    case SB_THUMBTRACK:
        w->setSliderDown(true);
        w->setSliderPosition(pos);
        return true;
    case SB_THUMBPOSITION:
        w->setSliderPosition(pos);
        w->setSliderDown(false);
        return true;
    default: return false;
    }
    const QPoint at = ScrollBarPart(w, part).center();
    QWindow* window;
    QPointF local, global;
    if (!MousePoint(w, at.x(), at.y(), window, local, global))
        return false;
    SendMouse(window, local, global, QEvent::MouseButtonPress, Qt::LeftButton, {}, NextPress());
    SendMouse(window, local, global, QEvent::MouseButtonRelease, Qt::LeftButton, {}, Tick());
    return true;
}

bool SimulateMenuKey(unsigned short key)
{
    Flush();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    TypeKey(menu->windowHandle(), QtKeyFromVirtualKey(key), {}, key == VK_RETURN ? "\r" : key == VK_ESCAPE ? QString(QChar(27)) : QString());
    return true;
}

TControl* TransientOwnerOf(TWinControl* form)
{
    const QWindow* window = form->Private()->widget->windowHandle();
    const QWindow* owner = window ? window->transientParent() : nullptr;
    if (!owner)
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == owner)
            return ControlOfWidget(w);
    return nullptr;
}
