// Qt's events turned into the platform's messages, and the default handling of those messages.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QTimerEvent>
#include <QWheelEvent>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiControls.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiKeyboard_p.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

namespace {

// Qt events enter at TUiWidget::event, and HandleEvent and its helpers turn them into window
// messages sent to the control with Perform. The DefaultHandler methods at the end unpack those
// messages again and call the control's own methods, such as MouseDown, Click or KeyPress. The two
// variables here are the shared input state: the mouse, wheel and key handlers store modifiers and
// buttons through NoteInputState before they call Perform, so that GetKeyState and the shift-state
// functions answer for the event being handled. The key table serves the translation between Qt
// keys and virtual keys in both directions.
Qt::KeyboardModifiers g_mods;
Qt::MouseButtons g_buttons;

// Key data bit of a key message: Alt was down.
constexpr intptr_t KF_ALTDOWN_BIT = intptr_t(1) << 29;

struct TKeyPair {
    int qt;
    unsigned vk;
};
// Both directions search from the top and take the first match, so the order counts where a
// virtual key occurs twice: VK_RETURN goes back to Key_Return and not Key_Enter, VK_TAB to
// Key_Tab, VK_OEM_PLUS to Key_Equal.
constexpr TKeyPair kKeys[] = {
    {Qt::Key_Escape, VK_ESCAPE},   {Qt::Key_Return, VK_RETURN},     {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},       {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},     {Qt::Key_Home, VK_HOME},
    {Qt::Key_End, VK_END},         {Qt::Key_PageUp, VK_PRIOR},      {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_Left, VK_LEFT},       {Qt::Key_Up, VK_UP},             {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},       {Qt::Key_Space, VK_SPACE},       {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},          {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_Print, VK_SNAPSHOT},  {Qt::Key_Menu, VK_APPS},         {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Help, VK_HELP},       {Qt::Key_Semicolon, VK_OEM_1},   {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},   {Qt::Key_Comma, VK_OEM_COMMA},   {Qt::Key_Minus, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},     {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_Backslash, VK_OEM_5}, {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},
};

// The result fills the low word of a mouse message's WParam. These flags have no bit for Alt,
// which is why MouseShift has to take it from g_mods.
unsigned MouseKeyFlags(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    unsigned f = 0;
    if (buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}

// Unpacks what MouseKeyFlags packed and adds Alt from the last noted input event, so the Alt part
// belongs to the message only while that event is being handled.
TShiftState MouseShift(uintptr_t keys)
{
    TShiftState s;
    if (keys & MK_SHIFT)
        s << ssShift;
    if (keys & MK_CONTROL)
        s << ssCtrl;
    if (keys & MK_LBUTTON)
        s << ssLeft;
    if (keys & MK_RBUTTON)
        s << ssRight;
    if (keys & MK_MBUTTON)
        s << ssMiddle;
    if (g_mods & Qt::AltModifier)
        s << ssAlt;
    return s;
}

// The cast to int16_t brings the sign back: a captured pointer 5 pixels left of the window travels
// as 0xFFFB and must come out as -5, not 65531.
int XOf(intptr_t l) { return int16_t(LOWORD(uintptr_t(l))); }
int YOf(intptr_t l) { return int16_t(HIWORD(uintptr_t(l))); }

unsigned DownMessage(Qt::MouseButton b, bool dbl)
{
    switch (b) {
    case Qt::RightButton: return dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
    case Qt::MiddleButton: return dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
    default: return dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    }
}

unsigned UpMessage(Qt::MouseButton b)
{
    return b == Qt::RightButton ? WM_RBUTTONUP : b == Qt::MiddleButton ? WM_MBUTTONUP : WM_LBUTTONUP;
}

} // namespace

namespace ui_detail {

// The keypad is looked at first because Qt gives its keys the same codes as the main ones and
// tells them apart by the modifier alone: Key_5 is VK_NUMPAD5 with KeypadModifier and '5' without.
// Keypad keys not handled there, such as Enter, go on to the general rules below.
unsigned VirtualKeyFromQt(int k, Qt::KeyboardModifiers mods)
{
    if (mods & Qt::KeypadModifier) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9)
            return VK_NUMPAD0 + unsigned(k - Qt::Key_0);
        switch (k) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period: return VK_DECIMAL;
        case Qt::Key_Comma: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        default: break;
        }
    }
    // Qt's codes for letters and digits are their upper-case ASCII codes, and so are the virtual
    // keys, so no table is needed.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        return unsigned(k);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return VK_F1 + unsigned(k - Qt::Key_F1);
    for (const TKeyPair& p : kKeys)
        if (p.qt == k)
            return p.vk;
    return 0;
}

// Not an exact inverse of VirtualKeyFromQt: VK_NUMPAD5 comes back as plain Key_5, since the keypad
// modifier has no place in the result, and keypad operators such as VK_ADD give 0.
int QtKeyFromVirtualKey(unsigned vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return int(vk);
    if (vk >= VK_F1 && vk <= VK_F1 + 23)
        return Qt::Key_F1 + int(vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return Qt::Key_0 + int(vk - VK_NUMPAD0);
    for (const TKeyPair& p : kKeys)
        if (p.vk == vk)
            return p.qt;
    return 0;
}

// Works from its arguments alone, unlike MouseShift and KeyDataToShiftState, which also read the
// noted input state.
TShiftState ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    TShiftState s;
    if (mods & Qt::ShiftModifier)
        s << ssShift;
    if (mods & Qt::ControlModifier)
        s << ssCtrl;
    if (mods & Qt::AltModifier)
        s << ssAlt;
    if (buttons & Qt::LeftButton)
        s << ssLeft;
    if (buttons & Qt::RightButton)
        s << ssRight;
    if (buttons & Qt::MiddleButton)
        s << ssMiddle;
    return s;
}

// The text is tested for emptiness before its first character is read. Alt+F with the text "f"
// counts; Alt+Enter does not, as a carriage return is not printable.
bool AltCharacter(const QKeyEvent* ke)
{
    return (ke->modifiers() & Qt::AltModifier) && !(ke->modifiers() & Qt::ControlModifier) && !ke->text().isEmpty() &&
           ke->text().at(0).isPrint();
}

void NoteInputState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    g_mods = mods;
    g_buttons = buttons;
}

} // namespace ui_detail

// Answers from the noted state, not from the hardware. A pressed key gives a negative value, the
// high bit of the short; any key outside this switch reads as up, and the toggle bit of lock keys
// is not reported.
short GetKeyState(int vkey)
{
    bool down = false;
    switch (unsigned(vkey)) {
    case VK_SHIFT: down = g_mods & Qt::ShiftModifier; break;
    case VK_CONTROL: down = g_mods & Qt::ControlModifier; break;
    case VK_MENU: down = g_mods & Qt::AltModifier; break;
    case VK_LBUTTON: down = g_buttons & Qt::LeftButton; break;
    case VK_RBUTTON: down = g_buttons & Qt::RightButton; break;
    case VK_MBUTTON: down = g_buttons & Qt::MiddleButton; break;
    default: break;
    }
    return down ? short(0x8000) : 0;
}

// Shift and Ctrl come from the noted state, but Alt comes from the message itself, where KeyEvent
// put it as bit 29.
TShiftState KeyDataToShiftState(intptr_t keyData)
{
    TShiftState s;
    if (g_mods & Qt::ShiftModifier)
        s << ssShift;
    if (g_mods & Qt::ControlModifier)
        s << ssCtrl;
    if (keyData & KF_ALTDOWN_BIT)
        s << ssAlt;
    return s;
}

// --- the window --------------------------------------------------------------------------------

TUiWidget::TUiWidget(TControl* c, bool topLevel) : QWidget(nullptr), control(c)
{
    // Without tracking, Qt sends move events only while a button is held, and WM_MOUSEMOVE would
    // be missing for a plain hover.
    setMouseTracking(true);
    setAutoFillBackground(false);
    // Tells Qt that painting covers every pixel, so Qt does not clear the background first;
    // WM_PAINT handling has to fill the whole region.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    if (topLevel)
        setAttribute(Qt::WA_QuitOnClose, false);
    // A graphic control (a speed button, a label, a splitter) never takes the focus; a windowed
    // control takes it on a click unless it says otherwise.
    setFocusPolicy(Qt::NoFocus);
}

TUiWidget::~TUiWidget() = default;

bool TUiWidget::event(QEvent* e)
{
    // A window can outlive its control; from then on it behaves as a plain QWidget.
    if (!control)
        return QWidget::event(e);
    // Counts nested deliveries, since a handler can run an event loop or send events to this same
    // window. The guard below takes the count back on every way out, exceptions included.
    ++eventDepth;
    struct TDepth {
        int& n;
        ~TDepth() { --n; }
    } depth{eventDepth};
    // Qt does not support exceptions passing through its event delivery, so they end here and the
    // event counts as taken.
    try {
        if (HandleEvent(e))
            return true;
    } catch (...) {
        HandleCurrentException(control);
        return true;
    }
    // A handler may have freed the control, so the pointer is read again; without a control the
    // event goes no further.
    return control ? QWidget::event(e) : true;
}

// False lets QWidget::event run afterwards. Focus, enter, leave and activation events answer false
// even though a message was sent, so Qt's own handling still takes place.
bool TUiWidget::HandleEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Paint: return PaintEvent(static_cast<QPaintEvent*>(e));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: return MouseEvent(static_cast<QMouseEvent*>(e));
    case QEvent::Wheel: return WheelEvent(static_cast<QWheelEvent*>(e));
    case QEvent::Enter: control->Perform(CM_MOUSEENTER); return false;
    case QEvent::Leave: control->Perform(CM_MOUSELEAVE); return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return KeyEvent(static_cast<QKeyEvent*>(e));
    case QEvent::Close:
    case QEvent::WindowStateChange: return WindowEvent(e);
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // Qt passes the event on to every child; the window's own control hears it once.
        if (control->Private()->topLevel)
            control->Perform(WM_ACTIVATE, e->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE);
        return false;
    case QEvent::FocusIn: control->Perform(WM_SETFOCUS); return false;
    case QEvent::FocusOut: control->Perform(WM_KILLFOCUS); return false;
    case QEvent::Resize: return ResizeEvent(static_cast<QResizeEvent*>(e));
    case QEvent::Move: return MoveEvent(static_cast<QMoveEvent*>(e));
    case QEvent::Timer: return TimerEvent(static_cast<QTimerEvent*>(e));
    default: return false;
    }
}

// The painter and region are lent to the control for the length of WM_PAINT only; painting code
// finds them in TControlPrivate.
bool TUiWidget::PaintEvent(QPaintEvent* pe)
{
    TControlPrivate* d = control->Private();
    QPainter painter(this);
    d->painter = &painter;
    d->paintRegion = pe->region();
    // Declared after the painter, so it is destroyed before it: the stored pointer is cleared
    // while the painter still exists, also when a paint handler throws.
    struct TReset {
        TControlPrivate* d;
        ~TReset() { d->painter = nullptr; }
    } reset{d};
    control->Perform(WM_PAINT);
    NotePaintEnded();
    return true;
}

bool TUiWidget::MouseEvent(QMouseEvent* me)
{
    TControl* c = control;
    // Must come before Perform, because MouseShift reads Alt from the state noted here.
    NoteInputState(me->modifiers(), me->buttons());
    const QPoint p = me->position().toPoint();
    const uintptr_t keys = MouseKeyFlags(me->modifiers(), me->buttons());
    const intptr_t at = MAKELPARAM(unsigned(p.x()), unsigned(p.y()));
    switch (me->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        c->Perform(DownMessage(me->button(), me->type() == QEvent::MouseButtonDblClick), keys, at);
        // The menu message follows the button message, so the control's mouse-down handling has
        // run by the time the menu is asked for.
        if (me->button() == Qt::RightButton && c->Private()->popupMenu)
            c->Perform(WM_CONTEXTMENU, 0, 0);
        break;
    case QEvent::MouseButtonRelease: c->Perform(UpMessage(me->button()), keys, at); break;
    default: c->Perform(WM_MOUSEMOVE, keys, at); break;
    }
    return true;
}

// The position is sent in screen coordinates, so a control that does not use the wheel can pass
// the message to its parent unchanged. True keeps Qt from offering the event to parent widgets a
// second time.
bool TUiWidget::WheelEvent(QWheelEvent* we)
{
    NoteInputState(we->modifiers(), we->buttons());
    const QPoint g = we->globalPosition().toPoint();
    const int delta = we->angleDelta().y();
    // The delta sits in the high word as a signed 16-bit value: -120, one notch towards the user,
    // becomes 0xFF88 there and is read back through int16_t in DefaultHandler.
    const uintptr_t w = (uintptr_t(uint16_t(int16_t(delta))) << 16) |
                        MouseKeyFlags(we->modifiers(), we->buttons());
    control->Perform(WM_MOUSEWHEEL, w, MAKELPARAM(unsigned(g.x()), unsigned(g.y())));
    return true;
}

// Sends WM_KEYDOWN or WM_KEYUP first and, for a press that was not eaten, WM_CHAR. False hands the
// key on to QWidget's own handling.
bool TUiWidget::KeyEvent(QKeyEvent* ke)
{
    TControl* c = control;
    // Keys go to the window that has the focus only, not on to its parents.
    if (c != KeyTarget())
        return false;
    // A key event carries no mouse buttons, so they are asked from the application.
    NoteInputState(ke->modifiers(), QApplication::mouseButtons());
    const unsigned vk = VirtualKeyOf(ke);
    const intptr_t keyData = (ke->modifiers() & Qt::AltModifier) ? KF_ALTDOWN_BIT : 0;
    const bool press = ke->type() == QEvent::KeyPress;
    if (vk) {
        // Result 1: the control ate the key (its handler set Key to 0).
        if (c->Perform(press ? WM_KEYDOWN : WM_KEYUP, vk, keyData) != 0)
            return true;
    }
    // The member is tested again because the key-down handler may have freed the control.
    if (press && !AltCharacter(ke) && !ke->text().isEmpty() && control) {
        // A character without a place in code page 1250 gives a negative value and sends no
        // WM_CHAR. Only the first UTF-16 unit of the text is used.
        const int ch = UnicodeToCp1250(ke->text().at(0).unicode());
        if (ch >= 0 && c->Perform(WM_CHAR, uintptr_t(ch), keyData) != 0)
            return true;
    }
    return false;
}

bool TUiWidget::WindowEvent(QEvent* e)
{
    if (!control->Private()->topLevel)
        return false;
    if (e->type() == QEvent::Close) {
        // Refusing the event keeps Qt from hiding the window by itself; what happens to it is left
        // to the handling of WM_CLOSE.
        e->ignore();
        control->Perform(WM_CLOSE);
        return true;
    }
    const Qt::WindowStates s = windowState();
    // Minimized is tested first because Qt can set both flags at once, for a maximized window that
    // was then minimized.
    const unsigned kind = (s & Qt::WindowMinimized)   ? SIZE_MINIMIZED
                          : (s & Qt::WindowMaximized) ? SIZE_MAXIMIZED
                                                      : SIZE_RESTORED;
    control->Perform(WM_SIZE, kind, MAKELPARAM(unsigned(width()), unsigned(height())));
    return false;
}

// Stored bounds are outer sizes, while Qt and WM_SIZE speak of the client area: a top-level client
// width of 400 with a frameWidth of 8 is stored as 408. The bounds are set before the message, so
// its handlers see the new size.
bool TUiWidget::ResizeEvent(QResizeEvent* re)
{
    TControlPrivate* d = control->Private();
    const QSize s = re->size();
    // A top-level window's size may come from the user or the window manager: its bounds follow.
    d->width = s.width() + (d->topLevel ? d->frameWidth : 0);
    d->height = s.height() + (d->topLevel ? d->frameHeight : 0);
    control->Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(unsigned(s.width()), unsigned(s.height())));
    return false;
}

bool TUiWidget::MoveEvent(QMoveEvent* me)
{
    // A top-level window the user or the window manager moved answers its new place: where its
    // frame stands. A window manager that frames the window on mapping moves the client area by
    // the frame's size, and that is no move of the window: the frame stays where it was placed.
    // Moves of our own making are in the bounds already.
    TControlPrivate* d = control->Private();
    if (d->topLevel && me->spontaneous()) {
        const QPoint frame = frameGeometry().topLeft();
        d->left = frame.x();
        d->top = frame.y();
    }
    return false;
}

// Searches the map backwards, from Qt's timer id to the id given to SetTimer. A timer not in the
// map is left to QWidget.
bool TUiWidget::TimerEvent(QTimerEvent* te)
{
    const int qtId = te->timerId();
    for (const auto& [id, q] : control->Private()->timers)
        if (q == qtId) {
            // The loop must end right after this call: the handler may call KillTimer or SetTimer
            // and change the map being walked.
            control->Perform(WM_TIMER, id, 0);
            return true;
        }
    return false;
}

// --- default message handling ------------------------------------------------------------------

void TControl::DefaultHandler(TMessage& m)
{
    const int x = XOf(m.LParam), y = YOf(m.LParam);
    switch (m.Msg) {
    case WM_PAINT: PaintControl(); break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        const TMouseButton b = m.Msg == WM_LBUTTONDOWN ? mbLeft : m.Msg == WM_RBUTTONDOWN ? mbRight : mbMiddle;
        if (b == mbLeft) {
            // With the capture, the release arrives here even when the pointer has left the
            // control.
            if (d->style & csCaptureMouse)
                SetMouseCapture(true);
            if (d->style & csClickEvents)
                d->clicked = true;
        }
        MouseDown(b, MouseShift(m.WParam), x, y);
        break;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
        const TMouseButton b = m.Msg == WM_LBUTTONDBLCLK ? mbLeft : m.Msg == WM_RBUTTONDBLCLK ? mbRight : mbMiddle;
        if (b == mbLeft) {
            if (d->style & csCaptureMouse)
                SetMouseCapture(true);
            // The clicked flag is not set on a double click, so the release that follows runs
            // MouseUp but no second Click.
            if (d->style & csClickEvents)
                DblClick();
        }
        MouseDown(b, MouseShift(m.WParam) << ssDouble, x, y);
        break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        const TMouseButton b = m.Msg == WM_LBUTTONUP ? mbLeft : m.Msg == WM_RBUTTONUP ? mbRight : mbMiddle;
        if (b == mbLeft) {
            // Copied and cleared before the capture is given up, since that can send
            // WM_CAPTURECHANGED, which clears the flag and would lose the click.
            const bool clicked = d->clicked;
            d->clicked = false;
            if (d->style & csCaptureMouse)
                SetMouseCapture(false);
            // A press that is dragged out and released outside the client area is no click. Click
            // runs before MouseUp.
            if (clicked && ClientRect().Contains({x, y}))
                Click();
        }
        MouseUp(b, MouseShift(m.WParam), x, y);
        break;
    }
    case WM_MOUSEMOVE: MouseMove(MouseShift(m.WParam), x, y); break;
    case WM_MOUSEWHEEL: {
        const int delta = int16_t(HIWORD(m.WParam));
        // An unused wheel turn climbs from parent to parent until one takes it, and that result is
        // handed back down.
        if (DoMouseWheel(MouseShift(LOWORD(m.WParam)), delta, {x, y}))
            m.Result = 1;
        else if (d->parent)
            m.Result = d->parent->Perform(m.Msg, m.WParam, m.LParam);
        break;
    }
    case CM_MOUSEENTER: MouseEnter(); break;
    case CM_MOUSELEAVE: MouseLeave(); break;
    case WM_SIZE: Resize(); break;
    // Losing the capture during a press cancels the click.
    case WM_CAPTURECHANGED: d->clicked = false; break;
    default: break;
    }
}

void TWinControl::DefaultHandler(TMessage& m)
{
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // KeyDown can change this local copy; a handler that sets it to 0 makes the result 1,
        // which KeyEvent takes as eaten and then sends no WM_CHAR.
        unsigned short key = static_cast<unsigned short>(m.WParam);
        KeyDown(key, KeyDataToShiftState(m.LParam));
        m.Result = key == 0 ? 1 : 0;
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        unsigned short key = static_cast<unsigned short>(m.WParam);
        KeyUp(key, KeyDataToShiftState(m.LParam));
        m.Result = key == 0 ? 1 : 0;
        break;
    }
    case WM_CHAR: {
        // Same rule as for keys: a KeyPress that leaves 0 here has consumed the character.
        char ch = char(m.WParam);
        KeyPress(ch);
        m.Result = ch == 0 ? 1 : 0;
        break;
    }
    // The focus that passes from control to control while a form frees them runs no handlers.
    case WM_SETFOCUS:
        if (!ComponentState().Contains(csDestroying))
            DoEnter();
        break;
    case WM_KILLFOCUS:
        if (!ComponentState().Contains(csDestroying))
            DoExit();
        break;
    case WM_SIZE:
        // Resize runs first, so children are aligned after a resize handler has made its own
        // changes.
        TControl::DefaultHandler(m);
        Realign();
        break;
    default: TControl::DefaultHandler(m); break;
    }
}
