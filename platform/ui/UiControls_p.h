#pragma once
// Qt side of the control base, shared by the sources of the window layer.

#include <map>
#include <optional>

#include <QPainter>
#include <QPointer>
#include <QKeyEvent>
#include <QRegion>
#include <QWidget>

#include "platform/ui/UiControls.h"

class TCustomForm;

/// The window of a control: turns Qt's events into the control's messages.
class TUiWidget : public QWidget {
public:
    TUiWidget(TControl* control, bool topLevel);
    ~TUiWidget() override;

    TControl* control; // null once the control is gone
    int eventDepth = 0;

    /// Lets the native window of a hidden top-level window go: the next show makes a new one,
    /// placed and typed as a first window is.
    void DropNativeWindow() { destroy(); }

protected:
    bool event(QEvent* e) override;

private:
    // The event as the control's message: true when the event was taken.
    bool HandleEvent(QEvent* e);
    bool PaintEvent(QPaintEvent* pe);
    bool MouseEvent(QMouseEvent* me);
    bool WheelEvent(QWheelEvent* we);
    bool KeyEvent(QKeyEvent* ke);
    bool WindowEvent(QEvent* e);
    bool ResizeEvent(QResizeEvent* re);
    bool MoveEvent(QMoveEvent* me);
    bool TimerEvent(QTimerEvent* te);
};

class TControlPrivate {
public:
    explicit TControlPrivate(TControl* q, bool topLevel);

    TControl* q;
    TUiWidget* widget;     // owned; deleted by the control's destructor
    QWidget* inner = nullptr; // a standard control's Qt widget inside `widget`, or null
    TWinControl* parent = nullptr;
    std::vector<TControl*> children; // of a windowed control, in insertion order
    bool topLevel;

    int left = 0, top = 0, width = 0, height = 0;
    // Of a top-level window: what its frame adds to the client size (width and height hold the
    // outer size, as a window's bounds do).
    int frameWidth = 0, frameHeight = 0;
    TAlign align = alNone;
    TColor color = clBtnFace;
    bool parentColor = false;
    TFont font;
    bool parentFont = true;
    bool settingParentFont = false;
    AnsiString caption;
    bool visible = true;
    bool enabled = true;
    AnsiString hint;
    bool showHint = false;
    TPopupMenu* popupMenu = nullptr;
    TControlStyle style = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
    int cursor = 0;
    bool clicked = false;
    bool aligning = false;

    HWND hwnd = nullptr;
    bool tabStop = false;
    bool clickFocus = true;
    int tabOrder = -1;
    std::map<uintptr_t, int> timers; // our id -> Qt timer id

    // While WM_PAINT runs: the painter on the window and the region to paint.
    QPainter* painter = nullptr;
    QRegion paintRegion;

    void ApplyGeometry();
    void ApplyColor();
    void ApplyVisible();
    void AdoptParentFont();
    void AdoptParentColor();
    void NotifyChildrenFont();
    void NotifyChildrenColor();
};

class QDialog;
class QScrollBar;

namespace ui_detail {

/// The Qt scroll bar of a window's flat bar SB_HORZ or SB_VERT; null while that bar is hidden.
QScrollBar* FlatScrollBarWidget(HWND wnd, int bar);
/// Lays a window's shown flat bars and the square between them over its child windows.
void RaiseFlatScrollBars(HWND wnd);

/// Makes sure the Qt application exists (offscreen without a display).
void EnsureQtApplication();
/// Hands an exception being handled to the application's exception handling; call only in a
/// catch block.
void HandleCurrentException(TObject* sender);

/// Virtual key of a Qt key (0 when it has none) and back.
unsigned VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers mods);
int QtKeyFromVirtualKey(unsigned vk);
TShiftState ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
/// Alt (without Ctrl, so not AltGr) with a printable character: an accelerator that nothing took,
/// which the platform never types as text.
bool AltCharacter(const QKeyEvent* ke);
/// Remembers the modifiers and buttons of the last input event (for GetKeyState).
void NoteInputState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);

/// The window that holds the mouse capture, or null.
HWND CaptureHandle();
void SetCaptureHandle(HWND h);
/// The control the key being delivered is aimed at (set by the application for each key).
TControl* KeyTarget();
void SetKeyTarget(TControl* c);

/// The window handle's control from the registry; null for a dead window.
TWinControl* LookupWindow(HWND wnd);
/// The control a Qt widget belongs to (the widget itself or the nearest window above it); null
/// for a widget of a window that is not ours (a platform dialog), even when a form owns it.
TControl* ControlOfWidget(QWidget* w);

/// Runs a dialog of the window system's own (a file, colour, font or print dialog, a message box)
/// modally over the active window, and answers its result. When it closes, that window has the
/// activation back as after a modal form (TActivationReturn). Defined with the forms.
int ExecPlatformDialog(QDialog& dialog);

/// Around a modal window: keeps the window active when it is made and, once it goes, gives that
/// window the activation back when no other shown window has it and the window still shows, as a
/// window manager does: without one, no window would have the keyboard. Only when the keyboard
/// is not in another program as the modal window ends: one that ends by itself while the user
/// works in another program leaves the keyboard there. The window given back to is never a
/// hidden one (Qt may count a window active for a moment after it hid): then it is the one the
/// last modal window gave the activation back to; when the window is gone as the modal window
/// ends (freed with it), the application's main form. Defined with the forms.
class TActivationReturn {
public:
    TActivationReturn();
    ~TActivationReturn();
    TActivationReturn(const TActivationReturn&) = delete;
    TActivationReturn& operator=(const TActivationReturn&) = delete;

    /// The modal window ends now, before it hides: notes whether the keyboard is in another
    /// program. Without a call the destructor notes it.
    void Ended();

private:
    QPointer<QWidget> window_;
    std::optional<bool> keyboardAway_;
};

/// Runs a form's shortcut and key-preview handling for a key aimed at `target`; true when the
/// key was consumed. Defined with the forms.
bool FormPreviewKey(TCustomForm* form, TControl* target, unsigned msg, unsigned short& key,
                    TShiftState shift);
/// The character of a key press goes to a key-preview form before `target`; true when the
/// form's KeyPress consumed it.
bool FormPreviewChar(TCustomForm* form, TControl* target, int ch, bool alt);

} // namespace ui_detail
