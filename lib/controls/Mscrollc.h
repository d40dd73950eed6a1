#pragma once
// The base of custom-drawn controls that show a "total" area larger than their client area and
// scroll over it with two flat scroll bars of their own: smooth line and page steps, the mouse
// wheel, mapping between total and client coordinates, invalidation of total or client
// rectangles and scrolling a rectangle into view. Client coordinates are total coordinates minus
// the scroll positions.

#include <functional>
#include <memory>

#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiControls.h"

class TMAutoScrollingControl;

enum TScrollBarKind { sbHorizontal = 0, sbVertical = 1 };
enum TScrollBarStyle { ssRegular, ssFlat, ssHotTrack };

/// A scroll request as WM_HSCROLL / WM_VSCROLL carry it; only ScrollCode and the 16-bit Pos are
/// read, so callers may build one themselves.
struct TWMScroll {
    unsigned Msg = 0;
    int ScrollCode = 0;
    int Pos = 0;           ///< signed 16-bit thumb position
    HWND ScrollBar = nullptr; ///< the scroll-bar control, null for the window's own bar
    intptr_t Result = 0;
};

/// Sender: the control; HPos, VPos: the horizontal and vertical positions.
using TMScrollPositionEvent = std::function<void(TObject* Sender, int HPos, int VPos)>;

/// One direction of scrolling of a TMAutoScrollingControl, which creates and owns it.
class TMControlScrollBar : public TPersistent {
    RTL_CLASS(TMControlScrollBar, TPersistent)
    TMControlScrollBar(TMAutoScrollingControl* control, TScrollBarKind kind);
    ~TMControlScrollBar() override;

    /// Copies Visible, Range, Position and LineStep from another scroll bar; any other source
    /// raises the platform's conversion error.
    void Assign(const TPersistent* source) override;

    /// The range from the control's total width (horizontal) or height (vertical).
    void CalcAutoRange();
    /// Range = value (negative as 0), then the control updates its bars.
    void DoSetRange(int value);
    /// Visible and the window shows this bar.
    bool IsScrollBarVisible() const;
    /// Position when Visible, else 0.
    int GetScrollPos() const;
    /// The visible extent along the bar. With controlSB the client extent as it is; otherwise
    /// adjusted for the other bar: without it when `assumeSB` and it is hidden, with it when not
    /// `assumeSB` and it shows.
    int ControlSize(bool controlSB, bool assumeSB) const;
    bool NeedsScrollBarVisible() const;
    /// Performs a scroll request (line and page steps smoothly when LineDiv > 0). Between the
    /// sub-steps of a smooth step the program's messages are handled: a line or page request of
    /// this bar that comes meanwhile ends the step at its target and moves on from there at once;
    /// a position set meanwhile ends the step where it is.
    void ScrollMessage(TWMScroll& message);
    /// One line step down (true) or up.
    void WheelMessage(bool down);
    /// Recomputes MaxPosition and the steps and pushes everything to the flat bar.
    void Update(bool controlSB, bool assumeSB);

    TScrollBarKind Kind() const { return FKind; }
    TMAutoScrollingControl* Control() const { return FControl; }

    unsigned short LineStep() const { return FLineStep; }
    void SetLineStep(unsigned short v) { FLineStep = v; }
    unsigned short PageStep() const { return FPageStep; }
    void SetPageStep(unsigned short v) { FPageStep = v; }
    int Position() const { return FPosition; }
    /// Clamped to 0..MaxPosition (unclamped while the control is read from a stream); moves or
    /// repaints the window image on a change; fires the control's UpdatePosition on every call.
    void SetPosition(int value);
    int Range() const { return FRange; }
    int MaxPosition() const { return FMaxPosition; }
    unsigned short Margin() const { return FMargin; }
    void SetMargin(unsigned short v) { FMargin = v; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    bool Tracking() const { return FTracking; }
    void SetTracking(bool v) { FTracking = v; }
    unsigned MinStepInterval() const { return FMinStepInterval; }
    /// 0: the system default (applied at the next update).
    int ButtonSize() const { return FButtonSize; }
    void SetButtonSize(int value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    int Size() const { return FSize; }
    void SetSize(int value);
    TScrollBarStyle Style() const { return FStyle; }
    void SetStyle(TScrollBarStyle value);
    int ThumbSize() const { return FThumbSize; }
    void SetThumbSize(int value);
    int LineDiv() const { return FLineDiv; }
    /// Clamped to 0..10.
    void SetLineDiv(int value);
    bool UpdateNeeded() const { return FUpdateNeeded; }

private:
    /// A smooth line or page step: `count` sub-steps of `step`, then `rest`.
    struct TSmoothStep {
        bool up;
        unsigned count;
        int step;
        int rest;
        int Distance() const { return int(count) * step + rest; }
    };
    void PlaySmooth(TSmoothStep s);
    void SetMetricProp(int& field, int& pending, int value, int metric);

    TMAutoScrollingControl* const FControl;
    unsigned short FLineStep = 8;
    unsigned short FPageStep = 80;
    int FPosition = 0;
    int FRange = 0;
    int FMaxPosition = 0;
    TScrollBarKind FKind;
    unsigned short FMargin = 0;
    bool FVisible = true;
    bool FTracking = false;
    unsigned FMinStepInterval = 10;
    int FButtonSize = 0;
    TColor FColor = clBtnHighlight;
    bool FParentColor = true;
    int FSize = 0;
    TScrollBarStyle FStyle = ssRegular;
    int FThumbSize = 0;
    int FLineDiv = 4;
    bool FUpdateNeeded = true;
    // A system metric that a reset to 0 applies at the next update only.
    int FPendingButtonSize = 0, FPendingSize = 0, FPendingThumbSize = 0;
    // The smooth step playing now: where it ends, and whether a request ended it.
    bool FSmoothRunning = false;
    bool FSmoothEnded = false;
    int FSmoothTarget = 0;
    // False once the bar is gone: messages handled during a smooth step may free its control.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

/// The scrolling base. Derived controls report their total size, paint, and may recompute the
/// range, react to position changes and forbid moving the window image.
class TMAutoScrollingControl : public TCustomControl {
    RTL_CLASS(TMAutoScrollingControl, TCustomControl)
    explicit TMAutoScrollingControl(TComponent* owner);
    ~TMAutoScrollingControl() override;

    TMControlScrollBar* HorzScrollBar() const { return FHorzScrollBar; }
    TMControlScrollBar* VertScrollBar() const { return FVertScrollBar; }
    void SetHorzScrollBar(const TMControlScrollBar* value) { FHorzScrollBar->Assign(value); }
    void SetVertScrollBar(const TMControlScrollBar* value) { FVertScrollBar->Assign(value); }

    TMScrollPositionEvent OnUpdatePosition;
    TMScrollPositionEvent OnTrackPosition;

    /// Unless auto range is disabled: the horizontal range from GetTotalWidth, the vertical one
    /// from GetTotalHeight.
    virtual void CalcAutoRange();
    /// Fires OnUpdatePosition with both positions.
    virtual void UpdatePosition();
    /// The thumb of bar `kind` is dragged to `pos` while the bar does not track: OnTrackPosition.
    virtual void TrackPosition(TScrollBarKind kind, int pos);
    /// ScrollInView for a non-empty rectangle unless the control is being loaded.
    virtual void AutoScrollInView(const TRect& r);
    /// Stores the total size (negative as 0); recomputes nothing.
    virtual void SetTotalWidth(int value);
    virtual void SetTotalHeight(int value);
    /// The larger of the stored total size and the client size.
    virtual int GetTotalWidth();
    virtual int GetTotalHeight();
    /// True: a position change moves the window image and repaints only the uncovered strip.
    virtual bool CanScrollControlImage();
    /// True: invalidation erases the background.
    virtual bool ShouldEraseControlBackground();

    /// Recomputes both bars (the one that needs to show first); fires UpdatePosition.
    void UpdateScrollBars();
    void DisableAutoRange();
    /// Releases one lock; the last one recomputes the range.
    void EnableAutoRange();
    int AutoRangeLock() const { return FAutoRangeLock; }
    /// Scrolls so that the total rectangle `r` (widened by the bars' margins) shows; a rectangle
    /// larger than the client area shows its left or top edge. True when a position was set.
    bool ScrollInView(const TRect& r);
    bool CanWheelUpOrDown() const;

    void TotalPoint2ClientPoint(int& x, int& y) const;
    void ClientPoint2TotalPoint(int& x, int& y) const;
    void TotalRect2ClientRect(TRect& r) const;
    void ClientRect2TotalRect(TRect& r) const;
    static void MoveRectByDist(TRect& r, int dx, int dy);
    /// True when the width or the height is not positive.
    static bool IsRectNull(const TRect& r);
    /// All four coordinates -1.
    static void SetRectNull(TRect& r);
    bool IsRectOutOfClientArea(const TRect& r) const;
    /// Repaints a total rectangle (when it is not null and shows).
    void InvalidateTotalRect(const TRect& r);
    void InvalidateClientRect(const TRect& r);

    /// Repaints the whole client area, erasing as ShouldEraseControlBackground says.
    void Invalidate() override;
    /// The client area without the strips of the shown scroll bars.
    int ClientWidth() const override;
    int ClientHeight() const override;
    /// True once the control's window was created on a parent (and until it leaves it).
    bool WindowCreated() const { return FWindowCreated; }

    void SetParent(TWinControl* parent) override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;

    /// One wheel notch: a line step of the vertical bar, or of the horizontal one when only it
    /// is Visible. Always handled.
    virtual bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
    virtual bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);

protected:
    /// Sets up the flat bars of the new window and computes them.
    virtual void CreateWnd();
    bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;

private:
    friend class TMControlScrollBar;
    void WMSize(TMessage& message);
    void WMScroll(TMessage& message);

    TMControlScrollBar* FHorzScrollBar = nullptr;
    TMControlScrollBar* FVertScrollBar = nullptr;
    int FTotalWidth = 0;
    int FTotalHeight = 0;
    int FAutoRangeLock = 0;
    bool FUpdating = false;
    bool FWindowCreated = false;
    int FWheelAccumulator = 0;
};
