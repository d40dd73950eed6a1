// The custom-drawn edit, memo, date picker, check box, radio button and panel.

#include <algorithm>

#include "lib/controls/Kvrcbox_p.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiScreen.h"

// Gives the platform's edit, memo, date picker, check box, radio button and panel a flat look. The
// window controls with a border paint it as a ring in their non-client handler, and PaintWindow
// then covers the platform's client painting when the control is disabled. Check box and radio
// button share one routine that redraws the whole control, with only the symbol chosen by the
// class. Apart from the panel, which paints its edges in either style, the classes leave the
// platform's look alone unless the draw style is kvrcdsAero. Colours are worked out anew at each
// paint, so no paint state is kept between calls.
KVR_AERO_SETTERS(TKVREdit)
KVR_AERO_SETTERS(TKVRMemo)
KVR_AERO_SETTERS(TKVRDateTimePicker)
KVR_AERO_SETTERS(TKVRCheckBox)
KVR_AERO_SETTERS(TKVRRadioButton)

namespace {

/// The colours of one aero paint: a disabled control takes the surface it stands on.
TKVRAeroPaintColors AeroColors(const TWinControl* c, TColor focusFrame, TColor disabledBk, TColor disabledFrame)
{
    TKVRAeroPaintColors k{};
    const bool enabled = c->Enabled();
    // The disabled background serves only as the starting value of Parent; once the parent's
    // colour has been asked for, a disabled control takes that one as its Back.
    k.Back = enabled ? c->Color() : disabledBk;
    k.Parent = k.Back;
    TKVRComboBox::GetColorOfControlsParent(k.Parent, c);
    if (!enabled)
        k.Back = k.Parent;
    // Without focus an enabled control gets a frame of its own background colour, which makes the
    // frame blend in.
    k.Frame = c->Focused() ? focusFrame : enabled ? k.Back : disabledFrame;
    return k;
}

/// The flat border ring: the client area excluded, the ring filled and framed.
void PaintAeroRing(TCanvas* canvas, int width, int height, const TRect& client, const TKVRAeroPaintColors& k)
{
    const HDC dc = canvas->Handle();
    // The exclusion below narrows the clip region of the device context; saving and restoring it
    // keeps later painting on the same context from being cut off.
    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, client.Left, client.Top, client.Right, client.Bottom);
    const TRect r(0, 0, width, height);
    canvas->Brush()->SetColor(k.Back);
    canvas->Brush()->SetStyle(bsSolid);
    // The fill covers the whole window rectangle, but the clip lets only the ring through. The
    // edges must follow it, or the fill would paint over them.
    canvas->FillRect(r);
    TKVRComboBox::PaintControlEdges(canvas, r, k.Parent, k.Frame, 1, true, false, true, true, true, true, psSolid);
    RestoreDC(dc, saved);
}

/// The flat border ring of an aero control inside a border bx by by wide; nothing without one.
template <class Ctrl>
void PaintAeroBorder(const Ctrl* c, int bx, int by)
{
    // A border on one axis is enough to paint; only when both are missing is there no ring to
    // fill.
    if (bx <= 0 && by <= 0)
        return;
    const TKVRAeroPaintColors k =
        AeroColors(c, c->AeroColorFocusFrame(), c->AeroColorDisabledBk(), c->AeroColorDisabledFrame());
    // With a width of 120 and a client width of 116, bx is 2 and the excluded area runs from 2 to
    // 118.
    PaintAeroRing(c->WindowCanvas(), c->Width(), c->Height(), TRect(bx, by, c->Width() - bx, c->Height() - by), k);
}

/// The disabled face: the surface's colour and the text in the disabled text colour.
void PaintDisabledFace(TCanvas* canvas, const TWinControl* c, const TRect& face, TColor disabledBk,
                       TColor disabledText, const AnsiString& text, int dx, int dy)
{
    TColor color = disabledBk;
    TKVRComboBox::GetColorOfControlsParent(color, c);
    canvas->Brush()->SetColor(color);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(face);
    // A blank text still gets the filled face, which hides what the platform painted beneath.
    if (Trim(text).empty())
        return;
    canvas->Font()->Assign(c->Font());
    canvas->Font()->SetColor(disabledText);
    // A clear brush lets the text stand on the face just filled instead of in a box of its own.
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextRect(face, face.Left + dx, face.Top + dy, text);
}

// The width of one border, from the total left over on both sides. An odd rest is rounded down,
// and a client area larger than the window gives 0 instead of a negative border.
int Half(int v) { return std::max(0, v / 2); }

} // namespace

// --- edit --------------------------------------------------------------------------------------

TKVREdit::TKVREdit(TComponent* owner) : TEdit(owner) {}

void TKVREdit::KVRWMNCPaint(TMessage& m)
{
    if (BorderStyle() == bsNone || ControlDrawStyle() != kvrcdsAero) {
        // Outside the aero style the platform paints the border; in it the base class is not
        // called, so the ring is the only border painted.
        TEdit::Dispatch(m);
        return;
    }
    PaintAeroBorder(this, Half(Width() - ClientWidth()), Half(Height() - ClientHeight()));
    m.Result = 0;
}

void TKVREdit::PaintWindow(HDC dc)
{
    TEdit::PaintWindow(dc);
    // An enabled edit keeps the platform's text, caret and selection; only the disabled face is
    // painted over.
    if (BorderStyle() == bsNone || ControlDrawStyle() != kvrcdsAero || Enabled())
        return;
    const int bx = Half(Width() - ClientWidth()), by = Half(Height() - ClientHeight());
    PaintDisabledFace(TCanvas::FromHandle(dc), this, TRect(bx, by, Width() - bx, Height() - by),
                      AeroColorDisabledBk(), AeroColorDisabledText(), Text(), 1, 1);
}

// --- memo --------------------------------------------------------------------------------------

TKVRMemo::TKVRMemo(TComponent* owner) : TMemo(owner) {}

void TKVRMemo::KVRWMNCPaint(TMessage& m)
{
    // Unlike the edit, the memo calls the base class first in either style, because its scroll
    // bars lie in the non-client area and have to be painted by the platform.
    TMemo::Dispatch(m);
    if (BorderStyle() == bsNone || ControlDrawStyle() != kvrcdsAero)
        return;
    // The excluded area keeps the scroll bars as the platform painted them.
    PaintAeroBorder(this, Half(Width() - ClientWidth() - VScrollWidth()),
                    Half(Height() - ClientHeight() - HScrollHeight()));
}

void TKVRMemo::PaintWindow(HDC dc)
{
    TMemo::PaintWindow(dc);
    if (BorderStyle() == bsNone || ControlDrawStyle() != kvrcdsAero || Enabled())
        return;
    const int vs = VScrollWidth(), hs = HScrollHeight();
    // Scroll bars are taken off before halving, or they would count as border: a width of 200, a
    // client width of 179 and a bar of 17 leave 4, so bx is 2 and the face runs from 2 to 181.
    const int bx = Half(Width() - ClientWidth() - vs), by = Half(Height() - ClientHeight() - hs);
    PaintDisabledFace(TCanvas::FromHandle(dc), this, TRect(bx, by, Width() - bx - vs, Height() - by - hs),
                      AeroColorDisabledBk(), AeroColorDisabledText(), Text(), 1, 1);
}

// --- date picker -------------------------------------------------------------------------------

TKVRDateTimePicker::TKVRDateTimePicker(TComponent* owner) : TDateTimePicker(owner) {}

void TKVRDateTimePicker::KVRWMNCPaint(TMessage& m)
{
    if (ControlDrawStyle() != kvrcdsAero) {
        TDateTimePicker::Dispatch(m);
        return;
    }
    PaintAeroBorder(this, Half(Width() - ClientWidth()), Half(Height() - ClientHeight()));
    m.Result = 0;
}

void TKVRDateTimePicker::PaintWindow(HDC dc)
{
    TDateTimePicker::PaintWindow(dc);
    if (ControlDrawStyle() != kvrcdsAero)
        return;
    const int bx = Half(Width() - ClientWidth()), by = Half(Height() - ClientHeight());
    const bool borderless = bx <= 0 && by <= 0;
    // With a border the non-client handler has painted the frame, so an enabled picker needs
    // nothing more. Without one PaintAeroBorder does nothing, and the frame has to be drawn here.
    if (Enabled() && !borderless)
        return;
    TCanvas* c = TCanvas::FromHandle(dc);
    const TKVRAeroPaintColors k =
        AeroColors(this, AeroColorFocusFrame(), AeroColorDisabledBk(), AeroColorDisabledFrame());
    // The client area grown by the border: the whole window.
    const TRect r(0, 0, Width(), Height());
    if (!Enabled()) {
        c->Brush()->SetColor(k.Back);
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(r);
        const AnsiString text = DisplayText();
        if (!Trim(text).empty()) {
            c->Font()->Assign(Font());
            c->Font()->SetColor(AeroColorDisabledText());
            c->Brush()->SetStyle(bsClear);
            c->TextRect(r, r.Left + 2, r.Top + 4, text);
        }
    }
    if (borderless)
        TKVRComboBox::PaintControlEdges(c, r, k.Parent, k.Frame, 1, true, false, true, true, true, true, psSolid);
}

// --- check box and radio button ----------------------------------------------------------------

namespace {

/// The focus frame around the caption's rectangle, widened by up to 2 pixels each side within
/// `leftLimit`..`rightLimit` and by 1 up and down within the control `r`.
void DrawCaptionFocus(TCanvas* c, TRect text, int leftLimit, int rightLimit, const TRect& r)
{
    // Each step is taken only while there is room: a text starting at 14 with a limit of 13 moves
    // by one pixel, not two. The rectangle is a copy, so the caller's stays unchanged.
    for (int i = 0; i < 2 && text.Left > leftLimit; ++i)
        --text.Left;
    for (int i = 0; i < 2 && text.Right < rightLimit; ++i)
        ++text.Right;
    if (text.Top > r.Top)
        --text.Top;
    if (text.Bottom < r.Bottom)
        ++text.Bottom;
    c->Brush()->SetColor(clBtnFace);
    // DrawFocusRect inverts pixels, so a second call on the same place would erase the frame;
    // PaintAeroButton fills the background first and calls this once.
    DrawFocusRect(c->Handle(), &text);
}

void PaintAeroButton(TButtonControl* b, TCanvas* c, bool radio, TKVRComboBox::TKVRFunctionBtnSymbol symbol,
                     TColor focusFrame, TColor disabledBk, TColor disabledText, TColor disabledFrame)
{
    // The box size follows the system's scroll bar width: 17 gives a box of 15, and in a control
    // 20 high it runs from 2 to 17.
    const int s = GetSystemMetrics(SM_CXVSCROLL) - 2;
    TColor back = b->Color();
    TKVRComboBox::GetColorOfControlsParent(back, b);
    TColor frame, fill, glyph;
    if (b->Enabled()) {
        frame = b->Focused() ? focusFrame : TColor(0);
        fill = 0xFFFFFF;
        glyph = 0xFF0000;
    } else {
        frame = disabledFrame;
        fill = disabledBk;
        glyph = disabledText;
    }
    const TRect r(0, 0, b->Width(), b->Height());
    c->Brush()->SetColor(back);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);

    TRect box, text;
    box.Top = (r.Top + r.Bottom - s) / 2;
    box.Bottom = box.Top + s;
    // The alignment speaks of the text: right-justified text has its box on the left.
    const bool boxLeft = b->Alignment() == taRightJustify;
    if (boxLeft) {
        box.Left = r.Left;
        box.Right = r.Left + s;
        text = TRect(box.Right + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    } else {
        box.Left = r.Right - s;
        box.Right = r.Right;
        text = TRect(r.Left + 1, r.Top + 1, box.Left - 1, r.Bottom - 1);
    }

    c->Font()->Assign(b->Font());
    // Go in as the space available and come back as the size of the text, which is then used to
    // shrink and centre the rectangle.
    int tw = text.Width(), th = text.Height();
    bool drawn = false;
    if (TKVRComboBox::CalcTextRectSize(c, b->Caption(), tw, th, b->WordWrap(), true)) {
        text.Right = std::min(text.Right, text.Left + tw);
        // In a control 20 high the text area runs from 1 to 19, so a text 13 high is placed from 3
        // to 16.
        text.Top = (text.Top + text.Bottom - th) / 2;
        text.Bottom = text.Top + th;
        drawn = TKVRComboBox::PaintTextInRect(c, b->Caption(), text, b->WordWrap(), true);
    }
    // The limits end at the box, so the widened focus frame cannot run into it. A caption that was
    // not drawn gets no focus frame.
    if (drawn && b->Focused())
        DrawCaptionFocus(c, text, boxLeft ? box.Right : r.Left, boxLeft ? r.Right : box.Left, r);
    (void)radio;
    TKVRComboBox::PaintFunctionBtn(c, box, symbol, clNone, frame, fill, glyph, 1, true, true, true, true);
}

} // namespace

TKVRCheckBox::TKVRCheckBox(TComponent* owner) : TCheckBox(owner) {}

void TKVRCheckBox::PaintWindow(HDC dc)
{
    TCheckBox::PaintWindow(dc);
    if (ControlDrawStyle() != kvrcdsAero)
        return;
    // The grayed state is tested first, so it decides the symbol whatever Checked reports.
    const TKVRComboBox::TKVRFunctionBtnSymbol symbol = State() == cbGrayed ? TKVRComboBox::fbsCheckboxTriState
                                                       : Checked()         ? TKVRComboBox::fbsCheckboxChecked
                                                                           : TKVRComboBox::fbsCheckboxUnchecked;
    PaintAeroButton(this, TCanvas::FromHandle(dc), false, symbol, AeroColorFocusFrame(), AeroColorDisabledBk(),
                    AeroColorDisabledText(), AeroColorDisabledFrame());
}

TKVRRadioButton::TKVRRadioButton(TComponent* owner) : TRadioButton(owner) {}

void TKVRRadioButton::PaintWindow(HDC dc)
{
    TRadioButton::PaintWindow(dc);
    if (ControlDrawStyle() != kvrcdsAero)
        return;
    PaintAeroButton(this, TCanvas::FromHandle(dc), true,
                    Checked() ? TKVRComboBox::fbsRadioChoosen : TKVRComboBox::fbsRadioUnchoosen,
                    AeroColorFocusFrame(), AeroColorDisabledBk(), AeroColorDisabledText(), AeroColorDisabledFrame());
}

// --- panel -------------------------------------------------------------------------------------

TKVRPanel::TKVRPanel(TComponent* owner) : TPanel(owner) {}

TKVRPanel::TKVRPanel(HWND parentWindow) : TPanel(nullptr)
{
    // The panel has no owner to free it, and it gets a parent only if the handle belongs to a
    // control known to this library; otherwise it stays without one.
    if (TWinControl* host = TWinControl::FindControl(parentWindow))
        SetParent(host);
}

void TKVRPanel::SetRoundedCorner(int v)
{
    // Limited before the comparison, so setting 5 when 2 is already stored causes no repaint.
    v = std::clamp(v, 0, 2);
    if (v == FRoundedCorner)
        return;
    FRoundedCorner = v;
    Invalidate();
}

void TKVRPanel::SetBorderWidth(int v)
{
    v = std::max(0, v);
    if (v == FBorderWidth)
        return;
    FBorderWidth = v;
    Invalidate();
}

void TKVRPanel::Paint()
{
    TPanel::Paint();
    if (FBorderWidth <= 0)
        return;
    // The border width switches the edges on and caps the corner: a corner of 2 with a border of 1
    // is drawn as 1.
    const int n = std::min(FRoundedCorner, FBorderWidth);
    TColor parent = Color();
    TKVRComboBox::GetColorOfControlsParent(parent, this);
    TKVRComboBox::PaintControlEdges(Canvas(), ClientRect(), parent, Color(), n, false, false, true, true, true, true,
                                    psSolid);
}
