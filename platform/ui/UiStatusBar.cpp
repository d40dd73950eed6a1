/*
 * Draws a bar of sunken text panels and repaints it when a panel changes. A panel setter that
 * really changes a value calls Changed, which reaches the bar through TStatusPanels::Update as an
 * Invalidate. Paint then asks PanelRect for each panel's place. Positions are not stored but
 * summed from the widths each time, so a new width moves the panels after it with no further
 * bookkeeping.
 */
#include "platform/ui/UiStatusBar.h"

#include <algorithm>

#include "platform/ui/UiGraphics.h"

namespace {
constexpr int kGap = 2;        // between panels and above them
constexpr int kTextMargin = 3; // between a panel's edge and its text
} // namespace

void TStatusPanel::SetText(const AnsiString& v)
{
    if (v == FText)
        return;
    FText = v;
    Changed(false);
}

void TStatusPanel::SetWidth(int v)
{
    // A negative width would pull the following panels back over this one, since PanelRect adds
    // the widths up.
    v = std::max(0, v);
    if (v == FWidth)
        return;
    FWidth = v;
    Changed(false);
}

void TStatusPanel::SetAlignment(TAlignment v)
{
    if (v == FAlignment)
        return;
    FAlignment = v;
    Changed(false);
}

TStatusPanels::TStatusPanels(TStatusBar* owner)
    : TCollection(ItemFactory<TStatusPanel>(), owner), FBar(owner)
{
    SetPropName("Panels");
}

void TStatusPanels::Update(TCollectionItem*)
{
    // The item is ignored and the whole bar repainted, because one panel's width shifts its
    // neighbours.
    if (FBar)
        FBar->Invalidate();
}

TStatusBar::TStatusBar(TComponent* owner) : TCustomControl(owner), FPanels(std::make_unique<TStatusPanels>(this))
{
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
    SetClickFocus(false); // a status bar never takes the focus
}

TStatusBar::~TStatusBar() = default;

TRect TStatusBar::PanelRect(int index) const
{
    const int n = FPanels->Count();
    if (index < 0 || index >= n)
        return {};
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += FPanels->Items(i)->Width();
    // With widths 50, 80 and 100 in a bar 300 wide, panel 1 spans 50 to 128 and panel 2 spans 130
    // to 298.
    const int right = index == n - 1 ? std::max(x, Width()) : x + FPanels->Items(index)->Width();
    return {x, kGap, right - kGap, Height()};
}

void TStatusBar::Paint()
{
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    c->Pen()->SetStyle(psSolid);
    c->Font()->Assign(Font());
    for (int i = 0; i < FPanels->Count(); ++i) {
        const TStatusPanel* p = FPanels->Items(i);
        const TRect r = PanelRect(i);
        // A panel of width 0 ends left of its start once the gap is taken off, so it is skipped.
        if (r.IsEmpty())
            continue;
        // A sunken frame: shadow on the top and left, highlight on the others.
        c->Pen()->SetColor(clBtnShadow);
        c->MoveTo(r.Left, r.Bottom - 1);
        c->LineTo(r.Left, r.Top);
        c->LineTo(r.Right - 1, r.Top);
        c->Pen()->SetColor(clBtnHighlight);
        c->LineTo(r.Right - 1, r.Bottom - 1);
        // LineTo leaves out its end point, so going one past the left edge fills the corner pixel.
        c->LineTo(r.Left - 1, r.Bottom - 1);
        TRect text{r.Left + kTextMargin, r.Top + 1, r.Right - kTextMargin, r.Bottom - 1};
        const unsigned align = p->Alignment() == taCenter        ? DT_CENTER
                               : p->Alignment() == taRightJustify ? DT_RIGHT
                                                                  : DT_LEFT;
        c->Brush()->SetStyle(bsClear);
        DrawText(c->Handle(), p->Text(), -1, &text, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}
