#pragma once
// The scroll box: a container that scrolls over child controls larger than itself.

#include <memory>

#include "platform/ui/UiControls.h"

class TScrollBoxWatch;

/// A windowed container with scroll bars. Its range covers the unaligned, visible children;
/// a bar shows while that range exceeds the client area and takes its strip from the client
/// area. Scrolling moves the children: a child at (0, 0) scrolled by (30, 40) has Left -30 and
/// Top -40, as a child window of the platform. The box notices its children moving, resizing,
/// showing, hiding, coming and going by itself.
class TScrollBox : public TWinControl {
    RTL_CLASS(TScrollBox, TWinControl)
    explicit TScrollBox(TComponent* owner);
    ~TScrollBox() override;

    int ClientWidth() const override;
    int ClientHeight() const override;
    /// How far the box is scrolled, 0 .. range - client size.
    int HorzPosition() const { return FPos.X; }
    int VertPosition() const { return FPos.Y; }
    /// Scrolls to the position, clamped to the range.
    void SetHorzPosition(int v) { ScrollTo(v, FPos.Y); }
    void SetVertPosition(int v) { ScrollTo(FPos.X, v); }
    /// The extent of the children, unscrolled.
    int HorzRange() const { return FRange.cx; }
    int VertRange() const { return FRange.cy; }
    /// Computes the range anew and brings the bars and the position in line with it.
    void UpdateScrollBars();

protected:
    void Dispatch(TMessage& message) override;
    /// The wheel scrolls the box up or down, across with Shift or when it has no vertical
    /// range; three lines a notch.
    bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;

private:
    friend class TScrollBoxWatch;
    void ScrollTo(int x, int y);
    void ScrollMessage(int bar, unsigned code, int trackPos);
    std::unique_ptr<TScrollBoxWatch> FWatch;
    TPoint FPos;
    TSize FRange;
    bool FBusy = false; // scrolling or updating: the children's moves are the box's own
};
