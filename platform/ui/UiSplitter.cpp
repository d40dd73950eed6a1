/*
 * Lets the user drag a bar to resize the neighbour aligned to the same side. MouseDown picks the
 * neighbour and records its size, the mouse position and the upper limit; MouseMove works out the
 * new size from those starting values, and MouseUp ends the drag. A drag is under way only while
 * FControl is set. Paint fills the bar and, when beveled, draws its two long edges.
 */
#include "platform/ui/UiSplitter.h"

#include <algorithm>

#include "platform/ui/UiGraphics.h"

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner)
{
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    SetCursor(crHSplit);
}

void TSplitter::SetBeveled(bool v)
{
    if (v == FBeveled)
        return;
    FBeveled = v;
    Invalidate();
}

TControl* TSplitter::FindResizedControl() const
{
    TWinControl* parent = Parent();
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align())
            continue;
        const TRect r = c->BoundsRect();
        // The edges must meet exactly: for alLeft, a neighbour ending at 120 matches a bar whose
        // Left is 120, not 121. The first match in control order wins.
        const bool touches = (Align() == alTop && r.Bottom == Top()) ||
                             (Align() == alBottom && r.Top == Top() + Height()) ||
                             (Align() == alLeft && r.Right == Left()) ||
                             (Align() == alRight && r.Left == Left() + Width());
        if (touches)
            return c;
    }
    return nullptr;
}

// The bar shifts as its neighbour is resized, and its own mouse coordinates with it; adding its
// place in the parent gives a steady scale for the drag.
int TSplitter::ParentPos(int x, int y) const { return Vertical() ? Left() + x : Top() + y; }

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || Align() == alNone || Align() == alClient || Align() == alCustom)
        return;
    FControl = FindResizedControl();
    if (!FControl)
        return;
    // What the other controls aligned along the same axis (this bar among them) take stays
    // theirs; of the rest, MinSize is kept free.
    TWinControl* parent = Parent();
    int taken = 0;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        const TControl* c = parent->Controls(i);
        const bool sameAxis = Vertical() ? (c->Align() == alLeft || c->Align() == alRight)
                                         : (c->Align() == alTop || c->Align() == alBottom);
        if (c->Visible() && sameAxis)
            taken += SizeOf(c);
    }
    const int client = Vertical() ? parent->ClientWidth() : parent->ClientHeight();
    // The sum in taken includes the neighbour, so its size is added back. With a client width of
    // 400, MinSize 30, a neighbour of 100 and a bar of 3: 400 - 30 - 103 + 100 = 367, which leaves
    // 30 free.
    FMaxSize = client - FMinSize - taken + SizeOf(FControl);
    FStartSize = SizeOf(FControl);
    FDownPos = ParentPos(x, y);
}

void TSplitter::MouseMove(TShiftState shift, int x, int y)
{
    TGraphicControl::MouseMove(shift, x, y);
    if (!FControl)
        return;
    const int delta = ParentPos(x, y) - FDownPos;
    // For alBottom and alRight the neighbour lies beyond the bar, so a positive delta shrinks it.
    int size = FStartSize + ((Align() == alTop || Align() == alLeft) ? delta : -delta);
    // With MinSize 30, a size of 29 becomes 0 under AutoSnap and 30 without it.
    if (size < FMinSize)
        size = FAutoSnap ? 0 : FMinSize;
    else
        size = std::min(size, FMaxSize);
    // A parent too small for both minimums still keeps the resized control at MinSize.
    if (size != 0)
        size = std::max(size, FMinSize);
    if (size == SizeOf(FControl))
        return;
    if (Vertical())
        FControl->SetWidth(size);
    else
        FControl->SetHeight(size);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft)
        FControl = nullptr;
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TSplitter::Paint()
{
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    if (!FBeveled)
        return;
    c->Pen()->SetStyle(psSolid);
    const int w = Width(), h = Height();
    if (Vertical()) {
        c->Pen()->SetColor(clBtnHighlight);
        c->MoveTo(0, 0);
        c->LineTo(0, h);
        c->Pen()->SetColor(clBtnShadow);
        // A bar 3 wide has its highlight in column 0 and its shadow in column 2.
        c->MoveTo(w - 1, 0);
        c->LineTo(w - 1, h);
    } else {
        c->Pen()->SetColor(clBtnHighlight);
        c->MoveTo(0, 0);
        c->LineTo(w, 0);
        c->Pen()->SetColor(clBtnShadow);
        c->MoveTo(0, h - 1);
        c->LineTo(w, h - 1);
    }
}
