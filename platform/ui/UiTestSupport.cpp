#include "platform/ui/UiTestSupport.h"

#include <cstring>

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

namespace {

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

QWidget* WidgetOf(TControl* c) { return c->Private()->inner ? c->Private()->inner : c->Private()->widget; }

} // namespace

void SimulateKey(TWinControl* target, unsigned short key, TShiftState shift)
{
    QWidget* w = WidgetOf(target);
    QWidget* focus = w->window()->focusWidget();
    if (focus && focus->isVisible())
        w = focus;
    // An open pop-up (a combo box's list) takes the keyboard, as it does from a real one.
    if (QWidget* popup = QApplication::activePopupWidget())
        w = popup->focusWidget() ? popup->focusWidget() : popup;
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
    else if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == VK_SPACE)
        text = QString(QChar(shift.Contains(ssShift) || key < 'A' ? key : key + 32));
    // The press may free the form (a shortcut that closes and deletes it); the release then has
    // no window to go to.
    const QPointer<QWidget> alive(w);
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QApplication::sendEvent(w, &press);
    if (!alive)
        return;
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
    QApplication::sendEvent(w, &release);
}

void SimulateText(TWinControl* target, const std::u32string& text)
{
    for (char32_t c : text) {
        QWidget* w = WidgetOf(target);
        if (QWidget* focus = w->window()->focusWidget(); focus && focus->isVisible())
            w = focus;
        const QString s = QString::fromUcs4(&c, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, s);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, s);
        QApplication::sendEvent(w, &release);
    }
}

void SimulateMouse(TControl* target, TUiMouseAction action, TMouseButton button, int x, int y, TShiftState shift)
{
    QWidget* w = target->Private()->widget;
    const QPointF local(x, y);
    const QPointF global = w->mapToGlobal(local);
    const Qt::MouseButton b = QtButton(button);
    auto send = [&](QEvent::Type type, Qt::MouseButton which, Qt::MouseButtons held) {
        QMouseEvent e(type, local, global, which, held, Mods(shift));
        QApplication::sendEvent(w, &e);
    };
    switch (action) {
    case umPress: send(QEvent::MouseButtonPress, b, b); break;
    case umRelease: send(QEvent::MouseButtonRelease, b, Qt::NoButton); break;
    case umMove:
        send(QEvent::MouseMove, Qt::NoButton, shift.Contains(ssLeft) ? Qt::LeftButton : Qt::NoButton);
        break;
    case umDoubleClick:
        send(QEvent::MouseButtonPress, b, b);
        send(QEvent::MouseButtonRelease, b, Qt::NoButton);
        send(QEvent::MouseButtonDblClick, b, b);
        send(QEvent::MouseButtonRelease, b, Qt::NoButton);
        break;
    case umClick:
        send(QEvent::MouseButtonPress, b, b);
        send(QEvent::MouseButtonRelease, b, Qt::NoButton);
        break;
    }
}

void SimulateWheel(TControl* target, int delta, int x, int y, TShiftState shift)
{
    QWidget* w = target->Private()->widget;
    const QPointF local(x, y);
    QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Mods(shift),
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

void SimulateHover(TControl* target, bool enter)
{
    QWidget* w = target->Private()->widget;
    if (enter) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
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

bool SimulateMenuKey(unsigned short key)
{
    QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    const int qtKey = QtKeyFromVirtualKey(key);
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    if (menu) {
        QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
        QApplication::sendEvent(menu, &release);
    }
    return true;
}
