// The panel: background, bevels and caption.

#include "platform/ui/UiStdCtrls.h"
#include "platform/win/WinColors.h"

// Keeps a panel's look in a few properties and draws all of it in Paint. The setters and
// TextChanged just invalidate, and a setter given the value it already has does nothing. Paint
// fills the background, lets each bevel shrink the rectangle, and centres the caption in what is
// left.
TPanel::TPanel(TComponent* owner)
    : TCustomControl(owner)
{
    SetClickFocus(false);
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TPanelBevel v)
{
    if (v == FBevelOuter)
        return;
    FBevelOuter = v;
    Invalidate();
}

void TPanel::SetBevelInner(TPanelBevel v)
{
    if (v == FBevelInner)
        return;
    FBevelInner = v;
    Invalidate();
}

void TPanel::SetParentBackground(bool v)
{
    if (v == FParentBackground)
        return;
    FParentBackground = v;
    Invalidate();
}

void TPanel::TextChanged()
{
    TCustomControl::TextChanged();
    Invalidate();
}

namespace {

// A one-pixel frame just inside `r`: `topLeft` on the top and left edges, `bottomRight` on the
// others. Shrinks `r` by the frame.
void Bevel(TCanvas* c, TRect& r, TPanelBevel bevel)
{
    if (bevel == bvNone)
        return;
    const TColor topLeft = bevel == bvRaised ? clBtnHighlight : clBtnShadow;
    const TColor bottomRight = bevel == bvRaised ? clBtnShadow : clBtnHighlight;
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(topLeft);
    c->MoveTo(r.Left, r.Bottom - 1);
    c->LineTo(r.Left, r.Top);
    c->LineTo(r.Right - 1, r.Top);
    c->Pen()->SetColor(bottomRight);
    c->MoveTo(r.Right - 1, r.Top);
    c->LineTo(r.Right - 1, r.Bottom - 1);
    // A line leaves out its end point, so it runs to Left - 1 to cover the corner pixel at Left.
    c->LineTo(r.Left - 1, r.Bottom - 1);
    r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
}

} // namespace

void TPanel::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(FParentBackground && Parent() ? Parent()->Color() : Color());
    c->FillRect(r);
    // With both bevels on, a client area of 185 x 41 shrinks to (2, 2, 183, 39).
    Bevel(c, r, FBevelOuter);
    Bevel(c, r, FBevelInner);
    if (Caption().empty())
        return;
    c->Brush()->SetStyle(bsClear);
    // Assigned before the greying, which would otherwise be overwritten.
    c->Font()->Assign(Font());
    if (!Enabled())
        c->Font()->SetColor(clGrayText);
    DrawText(c->Handle(), Caption(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS);
}
