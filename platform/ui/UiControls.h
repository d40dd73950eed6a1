#pragma once
// The control base: bounds and alignment, colour and font inherited from the parent, visibility,
// focus, hints, painting, mouse and keyboard, all passing through a window procedure that
// derived classes override and hand on, as messages of the platform.

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlEvents.h"
#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiTypes.h"
#include "platform/win/WinMessages.h"

class TControlPrivate;
class TWinControl;
class TCustomForm;
class TPopupMenu;

// Control style flags.
enum TControlStyleFlag : unsigned {
    csAcceptsControls = 0x0001,
    csCaptureMouse = 0x0002,
    csClickEvents = 0x0008,
    csOpaque = 0x0040,
    csDoubleClicks = 0x0080,
    csSetCaption = 0x0400,
};
using TControlStyle = unsigned;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TKeyEvent = std::function<void(TObject* Sender, unsigned short& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

/// Message-map helpers for Dispatch overrides:
///     UI_BEGIN_MESSAGE_MAP
///         UI_MESSAGE_HANDLER(WM_TIMER, WMTimer)
///     UI_END_MESSAGE_MAP(TCustomControl)
#define UI_BEGIN_MESSAGE_MAP                                                                       \
    void Dispatch(TMessage& Message) override                                                     \
    {                                                                                              \
        switch (Message.Msg) {
#define UI_MESSAGE_HANDLER(msg, method)                                                           \
    case msg: method(Message); break;
#define UI_END_MESSAGE_MAP(Base)                                                                   \
    default: Base::Dispatch(Message); break;                                                      \
        }                                                                                          \
    }

/// A visible element of a window. Every control has a window of its own here; the platform's
/// distinction of windowed and graphic controls is kept in the class names only.
///
/// Messages: Perform and every input of the window system go to WndProc, whose default passes
/// them to Dispatch; Dispatch calls the message handler of a derived class's message map or,
/// for unhandled messages, DefaultHandler, which turns input messages into the virtual
/// MouseDown, KeyDown, Paint, ... calls and their events.
class TControl : public TComponent {
    RTL_CLASS(TControl, TComponent)
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const;
    /// Places the control on `parent` (null takes it off). The parent does not own it.
    virtual void SetParent(TWinControl* parent);

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    virtual void SetBounds(int left, int top, int width, int height);
    /// Scales the bounds and the font height by m / d, nothing unless the factor is positive and
    /// not 1; a windowed control scales its children too.
    virtual void ChangeScale(int m, int d);
    TRect BoundsRect() const;
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    TAlign Align() const;
    void SetAlign(TAlign v);

    /// (0, 0, ClientWidth, ClientHeight).
    TRect ClientRect() const { return {0, 0, ClientWidth(), ClientHeight()}; }
    virtual int ClientWidth() const;
    virtual int ClientHeight() const;
    virtual void SetClientWidth(int v);
    virtual void SetClientHeight(int v);
    TPoint ClientToScreen(TPoint p) const;
    TPoint ScreenToClient(TPoint p) const;

    TColor Color() const;
    /// Setting a colour ends ParentColor; the control repaints.
    void SetColor(TColor v);
    bool ParentColor() const;
    void SetParentColor(bool v);
    /// The control's font (owned). Changing it ends ParentFont.
    TFont* Font() const;
    void SetFont(const TFont* f) { Font()->Assign(f); }
    bool ParentFont() const;
    void SetParentFont(bool v);

    const AnsiString& Caption() const;
    void SetCaption(const AnsiString& v);
    const AnsiString& Text() const { return Caption(); }
    void SetText(const AnsiString& v) { SetCaption(v); }

    bool Visible() const;
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    /// True when the control and all its parents are visible on the screen.
    bool Showing() const;
    bool Enabled() const;
    virtual void SetEnabled(bool v);

    const AnsiString& Hint() const;
    void SetHint(const AnsiString& v);
    bool ShowHint() const;
    void SetShowHint(bool v);
    TPopupMenu* PopupMenu() const;
    void SetPopupMenu(TPopupMenu* menu);

    TControlStyle ControlStyle() const;
    void SetControlStyle(TControlStyle v);
    int Cursor() const;
    void SetCursor(int v);

    /// Schedules a repaint of the whole control.
    virtual void Invalidate();
    /// Paints what is invalid now.
    void Update();
    /// Invalidate and Update.
    void Repaint();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();

    bool MouseCapture() const;
    void SetMouseCapture(bool v);

    /// Runs `msg` through WndProc at once and answers its Result.
    intptr_t Perform(unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    virtual void WndProc(TMessage& message);
    virtual void Dispatch(TMessage& message);
    virtual void DefaultHandler(TMessage& message);

    /// The parent form (the top of the parent chain when it is a form), or null.
    TCustomForm* GetParentForm() const;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;

    TControlPrivate* Private() const { return d.get(); }

protected:
    /// A control whose window is a top-level window (forms) when `topLevel`.
    TControl(TComponent* owner, bool topLevel);

    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void Resize();
    /// The caption, colour or font changed: repaint, or update a standard control's window.
    virtual void TextChanged();
    virtual void ColorChanged();
    virtual void FontChanged();
    /// Draws the control; called on WM_PAINT while Canvas draws on the window.
    virtual void PaintControl();

private:
    friend class TWinControl;
    friend class TControlPrivate;
    std::unique_ptr<TControlPrivate> const d;
};

/// A control with a window handle, children, focus and keyboard input.
class TWinControl : public TControl {
    RTL_CLASS(TWinControl, TControl)
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    /// The window handle for PostMessage, SetTimer, SetCapture and InvalidateRect.
    HWND Handle() const;
    bool HandleAllocated() const { return true; }
    /// The control of a handle, or null for a handle that is not (or no longer) a window.
    static TWinControl* FindControl(HWND wnd);

    int ControlCount() const;
    TControl* Controls(int index) const;
    /// Lays the aligned children out anew.
    void Realign();

    /// Virtual, so that a control focused through a base pointer still runs its own entry.
    virtual void SetFocus();
    bool Focused() const;
    virtual bool CanFocus() const;
    bool TabStop() const;
    void SetTabStop(bool v);
    int TabOrder() const;
    void SetTabOrder(int v);

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    TWinControl(TComponent* owner, bool topLevel);
    /// A container (a form, a panel) or a bar (a status bar) takes no focus from a click, unless
    /// it is a tab stop; the others do (ClickFocus true, the default).
    void SetClickFocus(bool v);
    void DefaultHandler(TMessage& message) override;
    /// Key handlers: a handler that sets Key to 0 ends the key's processing.
    virtual void KeyDown(unsigned short& key, TShiftState shift);
    virtual void KeyUp(unsigned short& key, TShiftState shift);
    virtual void KeyPress(char& key);
    virtual void DoEnter();
    virtual void DoExit();

private:
    friend class TControl;
    friend class TControlPrivate;
};

/// A windowed control that paints itself: override Paint and draw on Canvas.
class TCustomControl : public TWinControl {
    RTL_CLASS(TCustomControl, TWinControl)
    explicit TCustomControl(TComponent* owner);
    ~TCustomControl() override;
    /// The canvas; it draws on the window during Paint and measures otherwise.
    TCanvas* Canvas() const;

protected:
    virtual void Paint();
    void PaintControl() override;

private:
    std::unique_ptr<TCanvas> FCanvas;
};

/// A control without focus that paints itself (labels and the like).
class TGraphicControl : public TControl {
    RTL_CLASS(TGraphicControl, TControl)
    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;
    TCanvas* Canvas() const;

protected:
    virtual void Paint();
    void PaintControl() override;

private:
    std::unique_ptr<TCanvas> FCanvas;
};

// --- window functions on handles ---------------------------------------------------------------

/// Starts (or restarts) timer `id` of `wnd`: WM_TIMER with WParam id every `elapse` ms. Answers
/// the id, 0 for a dead window.
uintptr_t SetTimer(HWND wnd, uintptr_t id, unsigned elapse, void* timerProc = nullptr);
bool KillTimer(HWND wnd, uintptr_t id);
/// Routes all mouse input to `wnd`; answers the window that had the capture.
HWND SetCapture(HWND wnd);
bool ReleaseCapture();
HWND GetCapture();
/// True while the key press being delivered repeats a held key and was made while the program was
/// still busy with an earlier key or a paint: it waited in the queue. A control that steps a view
/// by held keys drops such a repeat, so that the view keeps up with the key and stops when it
/// comes up; a key pressed anew never waited in this sense.
bool KeyRepeatWaited();
/// Marks `rect` (null: all) of `wnd` for repainting; `erase` repaints the background too.
bool InvalidateRect(HWND wnd, const TRect* rect, bool erase);
bool UpdateWindow(HWND wnd);
bool IsWindow(HWND wnd);
bool IsWindowVisible(HWND wnd);
bool GetClientRect(HWND wnd, TRect* rect);
/// The screen rectangle of a window.
bool GetWindowRect(HWND wnd, TRect* rect);
bool ScreenToClient(HWND wnd, TPoint* p);
bool ClientToScreen(HWND wnd, TPoint* p);
HWND GetActiveWindow();
HWND GetFocus();
/// The mouse position on the screen.
bool GetCursorPos(TPoint* p);
/// Moves the mouse to a screen position.
bool SetCursorPos(int x, int y);
/// High bit set while the key is down (known for VK_SHIFT, VK_CONTROL, VK_MENU and the mouse
/// buttons, from the last input event).
short GetKeyState(int vkey);
/// The shift state of a key message's LParam (with the modifiers of the last input event).
TShiftState KeyDataToShiftState(intptr_t keyData);
