#pragma once
// The splitter: a bar between aligned controls that the user drags to resize its neighbour.

#include "platform/ui/UiControls.h"

/// A bar aligned to a side of its parent (alLeft by default). Dragging it with the left button
/// resizes the visible control aligned to the same side that touches it (the control above it
/// for alTop), live. The new size stays at least MinSize and leaves at least MinSize to the rest
/// of the parent's client area; with AutoSnap a size below MinSize collapses to 0 instead.
class TSplitter : public TGraphicControl {
    RTL_CLASS(TSplitter, TGraphicControl)
    explicit TSplitter(TComponent* owner);

    int MinSize() const { return FMinSize; }
    void SetMinSize(int v) { FMinSize = v < 1 ? 1 : v; }
    bool AutoSnap() const { return FAutoSnap; }
    void SetAutoSnap(bool v) { FAutoSnap = v; }
    /// Draws a raised edge along the bar.
    bool Beveled() const { return FBeveled; }
    void SetBeveled(bool v);

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    /// The neighbour the splitter resizes, or null.
    TControl* FindResizedControl() const;
    /// The mouse position along the resizing axis, in the parent's client coordinates.
    int ParentPos(int x, int y) const;
    bool Vertical() const { return Align() == alLeft || Align() == alRight; }
    int SizeOf(const TControl* c) const { return Vertical() ? c->Width() : c->Height(); }
    int FMinSize = 30;
    bool FAutoSnap = true, FBeveled = false;
    // The drag: the control being resized, its size and the mouse position at the press, and
    // the largest size it may take.
    TControl* FControl = nullptr;
    int FStartSize = 0, FDownPos = 0, FMaxSize = 0;
};
