/*
 * Paints a horizontal slider and turns keys and left presses into positions. Keys, mouse and range
 * changes all go through SetPosition, which clamps, repaints and notifies. Painting and mouse hits
 * share XOf, so a press lands on the position drawn nearest to it.
 */
#include "platform/ui/UiTrackBar.h"

#include <algorithm>

#include "platform/ui/UiGraphics.h"

namespace {
constexpr int kInset = 12, kLineY = 12, kThumbHalf = 5;
} // namespace

TTrackBar::TTrackBar(TComponent* owner) : TCustomControl(owner)
{
    SetTabStop(true);
    SetBounds(0, 0, 150, 45);
}

void TTrackBar::SetRange(int AMin, int AMax)
{
    AMax = std::max(AMin, AMax);
    if (AMin == FMin && AMax == FMax)
        return;
    FMin = AMin;
    FMax = AMax;
    // The new ends are stored first because SetPosition clamps to them. OnChange fires only if the
    // new range pushes the position.
    const int p = std::clamp(FPosition, FMin, FMax);
    if (p != FPosition)
        SetPosition(p);
    else
        Invalidate();
}

void TTrackBar::SetPosition(int value)
{
    value = std::clamp(value, FMin, FMax);
    if (value == FPosition)
        return;
    FPosition = value;
    Invalidate();
    // Called last, so a handler reads the new position; setting the current value again raises
    // nothing.
    if (OnChange)
        OnChange(this);
}

void TTrackBar::SetFrequency(int value)
{
    value = std::max(1, value);
    if (value == FFrequency)
        return;
    FFrequency = value;
    Invalidate();
}

int TTrackBar::XOf(int value) const
{
    // At the default width of 150 the span is 126, so in 0..10 value 3 gives 12 + 378 / 10 = 49.
    // An empty range would divide by zero and yields the left end instead.
    const int span = std::max(1, Width() - 2 * kInset);
    return FMax == FMin ? kInset : kInset + (value - FMin) * span / (FMax - FMin);
}

void TTrackBar::Paint()
{
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    c->Pen()->SetColor(clBtnShadow);
    c->MoveTo(kInset, kLineY);
    c->LineTo(Width() - kInset, kLineY);
    c->Pen()->SetColor(clWindowText);
    for (int v = FMin; v <= FMax; v += FFrequency) {
        c->MoveTo(XOf(v), kLineY + 10);
        c->LineTo(XOf(v), kLineY + 14);
    }
    const int x = XOf(FPosition);
    c->Brush()->SetColor(Focused() ? clHighlight : clBtnFace);
    c->Rectangle(x - kThumbHalf, kLineY - 8, x + kThumbHalf, kLineY + 8);
}

void TTrackBar::KeyDown(unsigned short& key, TShiftState shift)
{
    switch (key) {
    case VK_LEFT:
    case VK_UP: SetPosition(FPosition - 1); break;
    case VK_RIGHT:
    case VK_DOWN: SetPosition(FPosition + 1); break;
    case VK_PRIOR: SetPosition(FPosition - FPageSize); break;
    case VK_NEXT: SetPosition(FPosition + FPageSize); break;
    case VK_HOME: SetPosition(FMin); break;
    case VK_END: SetPosition(FMax); break;
    default: TCustomControl::KeyDown(key, shift); return;
    }
    // Zero tells the caller the key was used, even when the thumb was already at an end.
    key = 0;
}

void TTrackBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        if (CanFocus())
            SetFocus();
        int best = FMin;
        // Strict comparison keeps the lower position on a tie. The scan visits each position, so
        // its cost grows with the range.
        for (int v = FMin; v <= FMax; ++v)
            if (std::abs(XOf(v) - x) < std::abs(XOf(best) - x))
                best = v;
        SetPosition(best);
    }
    TCustomControl::MouseDown(button, shift, x, y);
}
