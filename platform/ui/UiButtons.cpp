/*
 * Turns mouse, keyboard and dialog messages into button clicks and draws the button in its current
 * state. Dispatch takes the messages, tracks the pressed look through SetDown and ends a completed
 * press in Click, while KeyDown and KeyUp reach Click for Enter and Space. A shared list of live
 * buttons lets UpdateDefaults find those under the same topmost control and pick the active
 * default after a focus message or a change of Default. Paint draws the standard look itself or
 * passes a draw-item record to CN_DRAWITEM.
 */
#include "platform/ui/UiButtons.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls_p.h"

using namespace ui_detail;

namespace {

std::vector<TButton*> g_buttons; // every live button, UI thread only

// A control without a parent is its own top, so a button not yet placed on a form is grouped with
// itself alone.
const TControl* TopOf(const TControl* c)
{
    while (c->Parent())
        c = c->Parent();
    return c;
}

} // namespace

TButton::TButton(TComponent* owner) : TCustomControl(owner)
{
    SetControlStyle(csCaptureMouse | csSetCaption | csDoubleClicks | csOpaque);
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
    g_buttons.push_back(this);
}

TButton::~TButton() { std::erase(g_buttons, this); }

void TButton::SetDefault(bool v)
{
    if (v == FDefault)
        return;
    FDefault = v;
    UpdateDefaults(const_cast<TControl*>(TopOf(this)));
}

void TButton::SetEnabled(bool v)
{
    if (v == Enabled())
        return;
    TCustomControl::SetEnabled(v);
    if (!v) {
        // Drops a press in progress, so that the later release of the mouse or Space does not
        // click. FDown is cleared directly because CM_ENABLEDCHANGED below invalidates the button
        // anyway.
        FTracking = FSpaceDown = false;
        FDown = false;
    }
    Perform(CM_ENABLEDCHANGED);
}

void TButton::FontChanged()
{
    TCustomControl::FontChanged();
    Perform(CM_FONTCHANGED);
}

void TButton::Click()
{
    // The result is set before the inherited Click, so an OnClick handler can still replace it.
    if (TCustomForm* form = GetParentForm())
        form->SetModalResult(FModalResult);
    TCustomControl::Click();
}

void TButton::CreateParams(TCreateParams& params) { params.Style |= BS_PUSHBUTTON; }

// The argument is not needed here: UpdateDefaults has already stored it in FActiveDefault, which
// PaintStandard reads.
void TButton::SetButtonStyle(bool) { Invalidate(); }

bool TButton::OwnerDraw()
{
    // Asked on first use and not in the constructor, where a virtual call would not reach a
    // derived class's CreateParams. The answer is kept, so later changes to the style have no
    // effect.
    if (!FParamsKnown) {
        FParamsKnown = true;
        FParams = {};
        CreateParams(FParams);
    }
    return (FParams.Style & BS_TYPEMASK) == BS_OWNERDRAW;
}

void TButton::SetDown(bool v)
{
    if (v == FDown)
        return;
    FDown = v;
    Repaint();
}

void TButton::UpdateDefaults(TControl* form)
{
    const TButton* focused = nullptr;
    for (TButton* b : g_buttons)
        if (TopOf(b) == form && b->Focused())
            focused = b;
    // Loops over a copy because SetButtonStyle is virtual, and an override that creates a button
    // would change g_buttons during the loop.
    for (TButton* b : std::vector<TButton*>(g_buttons)) {
        if (TopOf(b) != form)
            continue;
        // A focused button takes the role from the one marked Default; once no button has the
        // focus, the marked one gets it back.
        const bool active = b == focused || (!focused && b->FDefault);
        if (active != b->FActiveDefault) {
            b->FActiveDefault = active;
            b->SetButtonStyle(active);
        }
    }
}

void TButton::Dispatch(TMessage& m)
{
    // The signed 16-bit casts keep positions left of or above the button negative: a low word of
    // 0xFFFB is x = -5, not 65531.
    const int x = int16_t(LOWORD(uintptr_t(m.LParam))), y = int16_t(HIWORD(uintptr_t(m.LParam)));
    switch (m.Msg) {
    case WM_LBUTTONDBLCLK:
        // An owner-drawn button reports a double click as such; the others take it as a press.
        if (OwnerDraw()) {
            TCustomControl::Dispatch(m);
            break;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (Enabled()) {
            if (TabStop() && !Focused())
                SetFocus();
            FTracking = true;
            SetDown(true);
        }
        // A double click that fell through goes to the base class as a plain press.
        m.Msg = WM_LBUTTONDOWN;
        TCustomControl::Dispatch(m);
        break;
    case WM_MOUSEMOVE:
        // Dragging off the button releases its look and dragging back presses it again, so FDown
        // tells at release whether the pointer was inside.
        if (FTracking)
            SetDown(ClientRect().Contains({x, y}));
        TCustomControl::Dispatch(m);
        break;
    case WM_LBUTTONUP: {
        // Worked out first, since the next two lines clear both flags. Click itself runs last,
        // when the button already shows released.
        const bool click = FTracking && FDown;
        FTracking = false;
        SetDown(false);
        TCustomControl::Dispatch(m);
        if (click)
            Click();
        break;
    }
    // Losing the mouse capture cancels the press without a click.
    case WM_CAPTURECHANGED:
        FTracking = false;
        SetDown(false);
        TCustomControl::Dispatch(m);
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        TCustomControl::Dispatch(m);
        // A Space press ends with the focus; otherwise a later Space release here would still
        // click.
        if (m.Msg == WM_KILLFOCUS && FSpaceDown) {
            FSpaceDown = false;
            SetDown(false);
        }
        UpdateDefaults(const_cast<TControl*>(TopOf(this)));
        Invalidate();
        break;
    case CM_DIALOGKEY:
        // Enter clicks the focused button, or the default one while no button has the focus;
        // Esc clicks the cancel button.
        if (((m.WParam == VK_RETURN && TakesEnter()) || (m.WParam == VK_ESCAPE && FCancel)) &&
            KeyDataToShiftState(m.LParam).Empty() && CanFocus()) {
            Click();
            m.Result = 1;
        }
        break;
    case CM_DIALOGCHAR:
        if (IsAccel(unsigned(m.WParam), Caption()) && CanFocus()) {
            Click();
            m.Result = 1;
        }
        break;
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED: Invalidate(); break;
    // Swallowed by default; a derived class draws or measures by handling these in its own
    // Dispatch.
    case CN_DRAWITEM:
    case CN_MEASUREITEM: break;
    default: TCustomControl::Dispatch(m); break;
    }
}

bool TButton::TakesEnter() const
{
    TCustomForm* form = GetParentForm();
    const auto* focused = form ? dynamic_cast<const TButton*>(form->ActiveControl()) : nullptr;
    // With OK as default and Cancel focused, only Cancel answers true; with the focus in an edit
    // field, OK does.
    return focused && focused->Focused() ? focused == this : FDefault;
}

void TButton::KeyDown(unsigned short& key, TShiftState shift)
{
    // The inherited handler goes first and can change the key, which is passed by reference;
    // setting it to 0 below marks it as used.
    TCustomControl::KeyDown(key, shift);
    if (key == VK_SPACE && shift.Empty()) {
        FSpaceDown = true;
        SetDown(true);
        key = 0;
    } else if (key == VK_RETURN && shift.Empty()) {
        key = 0;
        Click();
    }
}

void TButton::KeyUp(unsigned short& key, TShiftState shift)
{
    TCustomControl::KeyUp(key, shift);
    // Clicks only if Space also went down on this button, not when it was pressed elsewhere and
    // released here.
    if (key == VK_SPACE && FSpaceDown) {
        FSpaceDown = false;
        SetDown(false);
        key = 0;
        Click();
    }
}

void TButton::Paint()
{
    if (!OwnerDraw()) {
        PaintStandard();
        return;
    }
    // The record lives on the stack, so a handler must not keep its address after the call.
    TDrawItemStruct dis;
    dis.CtlType = ODT_BUTTON;
    dis.itemAction = ODA_DRAWENTIRE;
    if (FDown)
        dis.itemState |= ODS_SELECTED;
    if (Focused())
        dis.itemState |= ODS_FOCUS;
    if (!Enabled())
        dis.itemState |= ODS_DISABLED;
    dis.hwndItem = Handle();
    dis.hDC = Canvas()->Handle();
    dis.rcItem = ClientRect();
    Perform(CN_DRAWITEM, 0, reinterpret_cast<intptr_t>(&dis));
}

void TButton::PaintStandard()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(r);
    c->Brush()->SetStyle(bsClear);
    if (FActiveDefault) {
        c->Pen()->SetColor(clWindowFrame);
        c->Rectangle(r);
        // The frame takes one pixel on each side, and the edges, caption and focus rectangle are
        // all measured from what remains.
        InflateRect(r, -1, -1);
    }
    // Draws bottom and right first, then top and left, starting one pixel higher so that the
    // bottom-left corner keeps the darker colour.
    auto edge = [&](TColor topLeft, TColor bottomRight, const TRect& e) {
        c->Pen()->SetColor(bottomRight);
        c->MoveTo(e.Left, e.Bottom - 1);
        c->LineTo(e.Right - 1, e.Bottom - 1);
        c->LineTo(e.Right - 1, e.Top - 1);
        c->Pen()->SetColor(topLeft);
        c->MoveTo(e.Left, e.Bottom - 2);
        c->LineTo(e.Left, e.Top);
        c->LineTo(e.Right - 1, e.Top);
    };
    if (FDown)
        edge(clBtnShadow, clBtnShadow, r);
    else
        edge(clBtnHighlight, cl3DDkShadow, r);
    TRect t = r;
    InflateRect(t, -2, -2);
    if (FDown)
        OffsetRect(t, 1, 1);
    // Works on the canvas's font, so greying the caption leaves the button's own Font unchanged.
    c->Font()->Assign(Font());
    if (!Enabled())
        c->Font()->SetColor(clGrayText);
    DrawText(c->Handle(), Caption(), -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (Focused()) {
        TRect f = r;
        InflateRect(f, -3, -3);
        c->DrawFocusRect(f);
    }
}
