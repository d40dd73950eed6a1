/*
 * Wraps a Qt check box or radio button as a control, and implements a speed button that paints
 * itself and tracks its own presses. The wrapped kinds keep their checked state in the Qt widget,
 * so getters ask it and setters write to it. The speed button keeps a latch (FDown) and a look
 * (FState) that must change together, since Paint draws from FState and group logic reads FDown. A
 * press sets the look, moves adjust it, and the release settles the latch before Click runs.
 */
#include "platform/ui/UiCheckCtrls.h"

#include <algorithm>

#include <QCheckBox>
#include <QRadioButton>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiEdits_p.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiStdCtrls_p.h"

using namespace ui_detail;

namespace {
// The cast is unchecked; it holds because the TButtonControl constructor attaches a
// QAbstractButton as the inner widget.
QAbstractButton* ButtonOf(const TWinStdControl* c) { return static_cast<QAbstractButton*>(c->Private()->inner); }
} // namespace

// --- check box and radio button ----------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* owner, bool radio) : TWinStdControl(owner)
{
    QAbstractButton* b = radio ? static_cast<QAbstractButton*>(new QRadioButton(Private()->widget))
                               : static_cast<QAbstractButton*>(new QCheckBox(Private()->widget));
    b->setAutoFillBackground(false);
    // Qt emits clicked for user action but not for setChecked or setCheckState, so changing the
    // state from code does not run Click.
    QObject::connect(b, &QAbstractButton::clicked, [this](bool) { Click(); });
    AttachStdInner(this, b);
    SetColor(clBtnFace);
    SetBounds(0, 0, 97, 17);
}

bool TButtonControl::Checked() const { return ButtonOf(this)->isChecked(); }

void TButtonControl::SetChecked(bool v)
{
    if (v == Checked())
        return;
    ButtonOf(this)->setChecked(v);
    Invalidate();
}

void TButtonControl::SetAlignment(TAlignment v)
{
    if (v == FAlignment)
        return;
    FAlignment = v;
    // Qt places the box at the leading edge, so a right-to-left layout moves it to the right and
    // leaves the caption on the left.
    ButtonOf(this)->setLayoutDirection(v == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
    Invalidate();
}

void TButtonControl::SetWordWrap(bool v)
{
    if (v == FWordWrap)
        return;
    FWordWrap = v;
    Invalidate();
}

void TButtonControl::TextChanged()
{
    // The widget marks its accelerator with "&" as the platform does.
    ButtonOf(this)->setText(ToQ(Caption()));
    Invalidate();
}

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner, false) {}

TCheckBoxState TCheckBox::State() const
{
    switch (static_cast<QCheckBox*>(Private()->inner)->checkState()) {
    case Qt::Checked: return cbChecked;
    case Qt::PartiallyChecked: return cbGrayed;
    default: return cbUnchecked;
    }
}

void TCheckBox::SetState(TCheckBoxState v)
{
    auto* b = static_cast<QCheckBox*>(Private()->inner);
    // Grey needs the widget's tristate flag, which is also what AllowGrayed reads, so setting
    // cbGrayed turns AllowGrayed on. Going back to another state leaves it on.
    if (v == cbGrayed)
        b->setTristate(true);
    b->setCheckState(v == cbChecked ? Qt::Checked : v == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    Invalidate();
}

bool TCheckBox::AllowGrayed() const { return static_cast<QCheckBox*>(Private()->inner)->isTristate(); }
void TCheckBox::SetAllowGrayed(bool v) { static_cast<QCheckBox*>(Private()->inner)->setTristate(v); }

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner, true) {}

// --- speed button ------------------------------------------------------------------------------

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), FGlyph(std::make_unique<TBitmap>())
{
    // MouseUp calls Click itself, after the latch has settled, so the click style of the base is
    // taken out.
    SetControlStyle(ControlStyle() & ~unsigned(csClickEvents));
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetGlyph(const TBitmap* v)
{
    if (v)
        FGlyph->Assign(v);
    else
        FGlyph->SetSize(0, 0);
    Invalidate();
}

void TSpeedButton::SetNumGlyphs(TNumGlyphs v)
{
    // Paint divides the glyph width by this count, so zero must not get in: 0 becomes 1 and 9
    // becomes 4.
    v = std::clamp(v, 1, 4);
    if (v == FNumGlyphs)
        return;
    FNumGlyphs = v;
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout v)
{
    if (v == FLayout)
        return;
    FLayout = v;
    Invalidate();
}

void TSpeedButton::SetMargin(int v)
{
    // -1 is the one negative value let in; Paint takes it as "centre the content".
    if (v == FMargin || v < -1)
        return;
    FMargin = v;
    Invalidate();
}

void TSpeedButton::SetSpacing(int v)
{
    if (v == FSpacing)
        return;
    FSpacing = v;
    Invalidate();
}

// Latches or releases the button. Without a group the request turns into false, so such a button
// cannot latch. FDown and FState change before UpdateExclusive, which releases the others only if
// this one is already down.
void TSpeedButton::SetDown(bool v)
{
    if (FGroupIndex == 0)
        v = false;
    if (v == FDown)
        return;
    if (FDown && !FAllowAllUp)
        return; // a latched button of a group without all-up stays down
    FDown = v;
    FState = v ? bsExclusive : bsUp;
    Invalidate();
    if (v)
        UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int v)
{
    if (v == FGroupIndex)
        return;
    FGroupIndex = v;
    // Joining a group while down releases the members that are down, and hands them this button's
    // AllowAllUp.
    UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool v)
{
    if (v == FAllowAllUp)
        return;
    FAllowAllUp = v;
    UpdateExclusive();
}

void TSpeedButton::SetFlat(bool v)
{
    if (v == FFlat)
        return;
    FFlat = v;
    Invalidate();
}

// Brings the group in line with this button: same parent, same nonzero index. Without a parent
// nothing happens.
void TSpeedButton::UpdateExclusive()
{
    if (FGroupIndex == 0 || !Parent())
        return;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
        if (!other || other == this || other->FGroupIndex != FGroupIndex)
            continue;
        if (FDown && other->FDown) {
            // The fields are written directly because SetDown(false) would refuse to release a
            // button whose group has no all-up.
            other->FDown = false;
            other->FState = bsUp;
            other->Invalidate();
        }
        other->FAllowAllUp = FAllowAllUp;
    }
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button == mbLeft && Enabled()) {
        // A latched button keeps its bsExclusive look during the press, but dragging still starts
        // so that MouseUp can handle the release.
        if (!FDown) {
            FState = bsDown;
            Invalidate();
        }
        FDragging = true;
    }
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y)
{
    TGraphicControl::MouseMove(shift, x, y);
    if (!FDragging)
        return;
    // Leaving the button with the mouse held raises it again and coming back sinks it, which shows
    // whether a release would count. A latched one does not change.
    const TButtonState state = FDown ? bsExclusive : ClientRect().Contains({x, y}) ? bsDown : bsUp;
    if (state != FState) {
        FState = state;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!FDragging || button != mbLeft)
        return;
    // Cleared before Click, so a handler that runs for long or processes further mouse input does
    // not find a press still in progress.
    FDragging = false;
    const bool inside = ClientRect().Contains({x, y});
    // In a group without all-up, SetDown leaves a latched button down, yet Click still runs. A
    // release outside changes no latch and only restores the look.
    if (FGroupIndex != 0 && inside)
        SetDown(!FDown);
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
    if (inside)
        Click();
}

void TSpeedButton::MouseEnter()
{
    TGraphicControl::MouseEnter();
    FMouseInControl = true;
    Invalidate();
}

void TSpeedButton::MouseLeave()
{
    TGraphicControl::MouseLeave();
    FMouseInControl = false;
    Invalidate();
}

void TSpeedButton::TextChanged() { Invalidate(); }

void TSpeedButton::DefaultHandler(TMessage& m)
{
    if (m.Msg != CM_DIALOGCHAR) {
        TGraphicControl::DefaultHandler(m);
        return;
    }
    if (!Showing() || !Enabled() || !ui_detail::IsAccel(unsigned(m.WParam), Caption()))
        return;
    // As a mouse click: a button of a group goes down first.
    if (FGroupIndex != 0)
        SetDown(!FDown);
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
    Click();
    // A nonzero result reports the character as taken; when the accelerator does not match, the
    // result stays as it came.
    m.Result = 1;
}

void TSpeedButton::Paint()
{
    // The platform's look: a raised face, sunken while pressed; a flat button shows its edge
    // only under the mouse or when pressed.
    TCanvas* c = Canvas();
    const TRect r = ClientRect();
    // The lighter face marks a latched button while the mouse is elsewhere; under the mouse it
    // gets the normal face.
    c->Brush()->SetColor(FState == bsExclusive && !FMouseInControl ? cl3DLight : clBtnFace);
    c->FillRect(r);
    const bool pressed = FState == bsDown || FState == bsExclusive;
    if (!FFlat || FMouseInControl || pressed) {
        c->Pen()->SetColor(pressed ? clBtnShadow : clBtnHighlight);
        c->MoveTo(r.Left, r.Bottom - 1);
        c->LineTo(r.Left, r.Top);
        c->LineTo(r.Right - 1, r.Top);
        c->Pen()->SetColor(pressed ? clBtnHighlight : clBtnShadow);
        c->LineTo(r.Right - 1, r.Bottom - 1);
        c->LineTo(r.Left - 1, r.Bottom - 1);
    }
    const int off = pressed ? 1 : 0;
    int gw = 0, gh = 0;
    if (!FGlyph->Empty()) {
        gw = FGlyph->Width() / FNumGlyphs;
        gh = FGlyph->Height();
    }
    // "&" marks the accelerator, drawn underlined ("&&" is a plain "&").
    TRect text(0, 0, 0, 0);
    // DT_CALCRECT only measures, growing the empty rectangle to the text size. With no caption it
    // stays 0 by 0, and both the spacing and the text drawing drop out.
    if (!Caption().empty())
        DrawText(c->Handle(), Caption(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
    const int tw = text.Width();
    const int th = text.Height();
    const int s = gw > 0 && tw > 0 ? FSpacing : 0;
    // Centres glyph, gap and text as one block. With a width of 23, a 16 pixel glyph and no
    // caption, x0 is (23 - 16) / 2 = 3, and a press shifts the drawing to 4.
    const int x0 = FMargin < 0 ? (r.Width() - (gw + s + tw)) / 2 : FMargin;
    if (gw > 0) {
        // Disabled wins over pressed, and a cell that the glyph lacks falls back to cell 0. A 48
        // pixel glyph with three cells has gw 16, so a press copies columns 32 to 47; with two
        // cells a press shows the up cell.
        const int cell = !Enabled() && FNumGlyphs > 1 ? 1 : pressed && FNumGlyphs > 2 ? 2 : 0;
        TBitmap one(gw, gh, pf32bit);
        one.Canvas()->CopyRect(TRect(0, 0, gw, gh), FGlyph->Canvas(), TRect(cell * gw, 0, cell * gw + gw, gh));
        // The glyph's own background (the colour of its lower-left pixel) lets the face show.
        one.SetTransparentColor(FGlyph->TransparentColor());
        one.SetTransparent(true);
        c->Draw(x0 + off, (r.Height() - gh) / 2 + off, &one);
    }
    if (tw > 0) {
        // A clear brush keeps the text from painting a background box over the face.
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
        OffsetRect(text, x0 + gw + s + off, (r.Height() - th) / 2 + off);
        DrawText(c->Handle(), Caption(), -1, &text, DT_SINGLELINE);
    }
}
