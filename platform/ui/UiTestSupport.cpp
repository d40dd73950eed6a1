#include "platform/ui/UiTestSupport.h"

#include <cstring>
#include <map>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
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

// --- the keyboard ------------------------------------------------------------------------------

// A key as X11 reports it: Qt's key, the keypad flag, the text and the key code of the keyboard
// (a pc105 keyboard under evdev), which Qt passes on as the native scan code. A key without a code
// here gets one above X11's range (0x100 and on), its own all the same.
struct TKey {
    int qt = 0;
    Qt::KeyboardModifiers keypad;
    QString text;
    quint32 code = 0;
    Qt::KeyboardModifier modifier = Qt::NoModifier; // a modifier key's own flag
};

struct TCode {
    unsigned vk;
    quint32 code;
};
constexpr TCode kCodes[] = {
    {VK_ESCAPE, 9},     {VK_BACK, 22},       {VK_TAB, 23},        {VK_RETURN, 36},     {VK_CONTROL, 37},
    {VK_SHIFT, 50},     {VK_LSHIFT, 50},     {VK_RSHIFT, 62},     {VK_MULTIPLY, 63},   {VK_MENU, 64},
    {VK_SPACE, 65},     {VK_SUBTRACT, 82},   {VK_ADD, 86},        {VK_DECIMAL, 91},    {VK_F1 + 10, 95},
    {VK_F1 + 11, 96},   {VK_DIVIDE, 106},    {VK_HOME, 110},      {VK_UP, 111},        {VK_PRIOR, 112},
    {VK_LEFT, 113},     {VK_RIGHT, 114},     {VK_END, 115},       {VK_DOWN, 116},      {VK_NEXT, 117},
    {VK_INSERT, 118},   {VK_DELETE, 119},
};
// The number pad's digits 0-9, and the letters A-Z, in order.
constexpr quint32 kKeypadCodes[] = {90, 87, 88, 89, 83, 84, 85, 79, 80, 81};
constexpr quint32 kLetterCodes[] = {38, 56, 54, 40, 26, 41, 42, 43, 31, 44, 45, 46, 58,
                                    57, 32, 33, 24, 27, 39, 28, 30, 55, 25, 53, 29, 52};

quint32 KeyCode(unsigned vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return kLetterCodes[vk - 'A'];
    if (vk >= '1' && vk <= '9')
        return 10 + (vk - '1');
    if (vk == '0')
        return 19;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return kKeypadCodes[vk - VK_NUMPAD0];
    if (vk >= VK_F1 && vk <= VK_F1 + 9)
        return 67 + (vk - VK_F1);
    for (const TCode& c : kCodes)
        if (c.vk == vk)
            return c.code;
    return 0x100 + vk;
}

// The key of virtual key `vk` with the modifiers `mods` held.
TKey KeyOf(unsigned vk, Qt::KeyboardModifiers mods)
{
    TKey k;
    k.code = KeyCode(vk);
    k.qt = QtKeyFromVirtualKey(vk);
    if (vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT) {
        k.qt = Qt::Key_Shift;
        k.modifier = Qt::ShiftModifier;
    } else if (vk == VK_CONTROL) {
        k.modifier = Qt::ControlModifier;
    } else if (vk == VK_MENU) {
        k.modifier = Qt::AltModifier;
    }
    const bool shift = mods & Qt::ShiftModifier;
    // A keyboard sends Shift+Tab as its own key, back-tab.
    if (vk == VK_TAB && shift)
        k.qt = Qt::Key_Backtab;
    // The number pad's keys come with the keypad flag, which tells them from the main keys.
    struct TKeypadKey {
        unsigned vk;
        int qt;
        char ch;
    };
    static const TKeypadKey keypad[] = {{VK_ADD, Qt::Key_Plus, '+'},
                                        {VK_SUBTRACT, Qt::Key_Minus, '-'},
                                        {VK_MULTIPLY, Qt::Key_Asterisk, '*'},
                                        {VK_DIVIDE, Qt::Key_Slash, '/'},
                                        {VK_DECIMAL, Qt::Key_Comma, ','}};
    for (const TKeypadKey& p : keypad)
        if (vk == p.vk) {
            k.qt = p.qt;
            k.keypad = Qt::KeypadModifier;
            k.text = QString(QChar(p.ch));
        }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        k.keypad = Qt::KeypadModifier;
        k.text = QString(QChar('0' + (vk - VK_NUMPAD0)));
    }
    if (vk == VK_ESCAPE)
        k.text = QString(QChar(27));
    else if (vk == VK_RETURN)
        k.text = "\r";
    else if (vk == VK_TAB)
        k.text = "\t";
    else if (vk == VK_BACK)
        k.text = QString(QChar(8));
    else if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE)
        k.text = QString(QChar(shift || vk < 'A' ? vk : vk + 32));
    return k;
}

// The key that types character `c`: its letter, digit or sign (the capital of a letter outside
// ASCII), with a key code of its own.
TKey KeyOfCharacter(char32_t c)
{
    TKey k;
    k.text = QString::fromUcs4(&c, 1);
    k.qt = c < 0x20 ? int(Qt::Key_unknown) : int(QChar::toUpper(c));
    const unsigned upper = c < 0x80 ? unsigned(QChar::toUpper(c)) : 0;
    k.code = (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9') ? KeyCode(upper) : 0x10000 + c;
    return k;
}

// A held key as an X server's keyboard repeats it (Xvfb's defaults): the first repeat 660 ms
// after the press, then one each 40 ms. A repeat is a press alone, as a server with detectable
// auto-repeat sends it, or a release and a press with the same time that Qt marks as a repeat (as a
// window system without it reports them): one in five.
constexpr ulong kRepeatDelayMs = 660;
constexpr ulong kRepeatIntervalMs = 40;
constexpr int kMarkedRepeatEvery = 5;

enum TStep { stDown, stUp, stRepeat, stMarkedRepeat };

// A keyboard's events at one window as X11 reports them: each with the modifiers held before it
// (a modifier's own press comes without its flag, its release with it), a repeat as a press alone
// or as a release and a press with one time, both marked as a repeat.
class TKeyboard : public QObject {
public:
    explicit TKeyboard(QWindow* window) : window_(window) { qApp->installEventFilter(this); }
    ~TKeyboard() override { qApp->removeEventFilter(this); }

    // False when the window is gone (a key freed it): nothing more is sent.
    bool Send(TStep step, const TKey& k, ulong after = 1)
    {
        if (!window_)
            return false;
        const ulong at = Tick(after);
        const Qt::KeyboardModifiers mods = held_ | k.keypad;
        if (step == stDown) {
            Event(QEvent::KeyPress, k, mods, false, at);
            if (k.modifier)
                downs_[k.code] = k.modifier;
        } else if (step == stUp) {
            lastRelease_ = k.code;
            released_ = false;
            Event(QEvent::KeyRelease, k, mods, false, at);
            downs_.erase(k.code);
        } else {
            if (step == stMarkedRepeat)
                Event(QEvent::KeyRelease, k, mods, true, at);
            Event(QEvent::KeyPress, k, mods, step == stMarkedRepeat, at);
        }
        held_ = {};
        for (const auto& [code, mod] : downs_)
            held_ |= mod;
        return !window_.isNull();
    }
    Qt::KeyboardModifiers Held() const { return held_; }

    // Runs the event loop until the last release has reached a window (at most a second).
    void WaitForTheRelease()
    {
        if (released_ || !window_)
            return;
        QEventLoop loop;
        loop_ = &loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        loop_ = nullptr;
    }

private:
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        if (e->type() == QEvent::KeyRelease && receiver->isWindowType() &&
            static_cast<QKeyEvent*>(e)->nativeScanCode() == lastRelease_) {
            released_ = true;
            if (loop_)
                loop_->quit();
        }
        return false;
    }

    void Event(QEvent::Type type, const TKey& k, Qt::KeyboardModifiers mods, bool marked, ulong at)
    {
        if (!window_)
            return;
        Wsi::handleExtendedKeyEvent(window_, at, type, k.qt, mods, k.code, 0, 0, k.text, marked);
        Wsi::flushWindowSystemEvents();
    }

    QPointer<QWindow> window_;
    std::map<quint32, Qt::KeyboardModifier> downs_; // the modifier keys down
    Qt::KeyboardModifiers held_;
    quint32 lastRelease_ = 0; // the key code of the last release sent
    bool released_ = true;    // and whether it has come through
    QEventLoop* loop_ = nullptr;
};

struct TModifierKey {
    Qt::KeyboardModifier mod;
    unsigned vk;
};
constexpr TModifierKey kModifierKeys[] = {
    {Qt::ShiftModifier, VK_SHIFT}, {Qt::ControlModifier, VK_CONTROL}, {Qt::AltModifier, VK_MENU}};

// Presses and releases `key` (from `keyOf`, given the modifiers held), with the modifier keys of
// `mods` held around it as a keyboard sends them; held long enough for `repeats` auto-repeats.
// With `wait`, then waits for the last release to come through; a key typed next would let it
// through as well.
template <class KeyOfMods>
void TypeKey(QWindow* window, KeyOfMods keyOf, Qt::KeyboardModifiers mods, int repeats = 0, bool wait = true)
{
    if (!window)
        return;
    TKeyboard kb(window);
    for (const TModifierKey& m : kModifierKeys)
        if ((mods & m.mod) && !kb.Send(stDown, KeyOf(m.vk, kb.Held())))
            return;
    const TKey k = keyOf(kb.Held());
    if (!kb.Send(stDown, k))
        return;
    for (int i = 0; i < repeats; ++i)
        if (!kb.Send(i % kMarkedRepeatEvery == kMarkedRepeatEvery - 1 ? stMarkedRepeat : stRepeat, k,
                     i == 0 ? kRepeatDelayMs : kRepeatIntervalMs))
            return;
    if (!kb.Send(stUp, k, repeats ? kRepeatIntervalMs / 2 : 1))
        return;
    for (auto it = std::rbegin(kModifierKeys); it != std::rend(kModifierKeys); ++it)
        if ((mods & it->mod) && !kb.Send(stUp, KeyOf(it->vk, kb.Held())))
            return;
    if (wait)
        kb.WaitForTheRelease();
}

} // namespace

void SimulateKey(TWinControl* target, unsigned short key, TShiftState shift)
{
    SimulateKeyHeld(target, key, 0, shift);
}

void SimulateKeyHeld(TWinControl* target, unsigned short key, int repeats, TShiftState shift)
{
    TypeKey(KeyWindow(target), [key](Qt::KeyboardModifiers held) { return KeyOf(key, held); }, Mods(shift), repeats);
}

void SimulateKeyStrokes(TWinControl* target, const std::vector<TUiKeyStroke>& strokes)
{
    TKeyboard kb(KeyWindow(target));
    for (const TUiKeyStroke& s : strokes)
        if (!kb.Send(s.step == ksDown ? stDown : s.step == ksUp ? stUp : stRepeat, KeyOf(s.key, kb.Held()), s.after))
            return;
    kb.WaitForTheRelease();
}

void SimulateText(TWinControl* target, const std::u32string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        TypeKey(KeyWindow(target), [c](Qt::KeyboardModifiers) { return KeyOfCharacter(c); },
                c >= 'A' && c <= 'Z' ? Qt::ShiftModifier : Qt::KeyboardModifiers(), 0, i + 1 == text.size());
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

bool GrabScreen(TControl* control, TBitmap& out)
{
    QWidget* w = control->Private()->widget;
    QScreen* screen = w->screen();
    if (!w->isVisible() || !screen)
        return false;
    QApplication::sync(); // what the program drew has reached the server
    const QPoint at = w->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
    ImageToBitmap(screen->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage(), out);
    return true;
}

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
    TypeKey(menu->windowHandle(), [key](Qt::KeyboardModifiers held) { return KeyOf(key, held); }, {});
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
