// The auto-scrolling control base and its two flat scroll bars.

#include "lib/controls/Mscrollc.h"

#include <algorithm>
#include <cstdlib>

#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlThreads.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiScroll.h"
#include "platform/win/WinColors.h"

namespace {

constexpr int kWheelDelta = 120;

int FlatBarOf(TScrollBarKind kind) { return kind == sbVertical ? SB_VERT : SB_HORZ; }

// Styles other than the two listed get the regular look.
int StyleMode(TScrollBarStyle s)
{
    switch (s) {
    case ssFlat: return FSB_ENCARTA_MODE;
    case ssHotTrack: return FSB_FLAT_MODE;
    default: return FSB_REGULAR_MODE;
    }
}

} // namespace

// --- TMControlScrollBar --------------------------------------------------------------------------

TMControlScrollBar::TMControlScrollBar(TMAutoScrollingControl* control, TScrollBarKind kind)
    : FControl(control), FKind(kind)
{
}

// Tells a PlaySmooth still waiting further up the call stack that its bar is gone.
TMControlScrollBar::~TMControlScrollBar() { *FAlive = false; }

void TMControlScrollBar::Assign(const TPersistent* source)
{
    // The class name test is what makes the static_cast below valid; other sources, null included,
    // go to the base class.
    if (!source || !IsNameOfObjectParentClass(source, "TMControlScrollBar", true)) {
        TPersistent::Assign(source);
        return;
    }
    const auto* src = static_cast<const TMControlScrollBar*>(source);
    SetVisible(src->FVisible);
    FRange = src->FRange;
    SetPosition(src->FPosition);
    FLineStep = src->FLineStep;
}

void TMControlScrollBar::CalcAutoRange()
{
    DoSetRange(FKind == sbHorizontal ? FControl->GetTotalWidth() : FControl->GetTotalHeight());
}

// Sets the range and lays out both bars again. While the control is updating or has no window,
// UpdateScrollBars returns at once and only the number is kept.
void TMControlScrollBar::DoSetRange(int value)
{
    FRange = std::max(value, 0);
    FControl->UpdateScrollBars();
}

// Needs both the bar's own flag and the window style: a bar that is switched on may still be
// absent because everything fits.
bool TMControlScrollBar::IsScrollBarVisible() const
{
    const unsigned style = GetWindowStyle(FControl->Handle());
    return FVisible && (style & (FKind == sbHorizontal ? WS_HSCROLL : WS_VSCROLL)) != 0;
}

int TMControlScrollBar::GetScrollPos() const { return FVisible ? FPosition : 0; }

// Answers the client length along this bar. With `controlSB` it is the present one; otherwise
// `assumeSB` says whether to count with the other bar, and its thickness is taken off or added
// when the window's state differs. With a thickness of 17 and no border, a height of 300 without
// the other bar becomes 283 when that bar is assumed, and 283 with it becomes 300 when it is not.
int TMControlScrollBar::ControlSize(bool controlSB, bool assumeSB) const
{
    const int base = FKind == sbVertical ? FControl->ClientHeight() : FControl->ClientWidth();
    if (controlSB)
        return base;
    const unsigned style = GetWindowStyle(FControl->Handle());
    int adjust = GetSystemMetrics(FKind == sbVertical ? SM_CXHSCROLL : SM_CYVSCROLL);
    if (style & (WS_BORDER | WS_THICKFRAME))
        adjust += 1;
    const bool otherShown = (style & (FKind == sbVertical ? WS_HSCROLL : WS_VSCROLL)) != 0;
    if (assumeSB && !otherShown)
        return base - adjust;
    if (!assumeSB && otherShown)
        return base + adjust;
    return base;
}

// Measured as if the other bar were absent, so that a bar does not become necessary merely because
// the other one is showing.
bool TMControlScrollBar::NeedsScrollBarVisible() const { return ControlSize(false, false) < FRange; }

// Brings the native bar in line with the fields: maximum position first, then look and sizes, then
// range and page, and last the position, which must be clamped to the new maximum.
// UpdateScrollBars chooses the arguments.
void TMControlScrollBar::Update(bool controlSB, bool assumeSB)
{
    FMaxPosition = 0;
    if (FVisible)
        FMaxPosition = std::max(FRange - ControlSize(controlSB, assumeSB), 0);

    // The range 0..FRange has one unit more than FRange, hence the extra 1 in the page. With
    // FRange 1000 and a length of 300 the bar stops at 1000 - 301 + 1 = 700, which equals
    // FMaxPosition.
    SCROLLINFO info;
    info.cbSize = 28;
    info.fMask = SIF_ALL;
    info.nMin = 0;
    info.nMax = FMaxPosition > 0 ? FRange : 0;
    info.nPage = unsigned(ControlSize(controlSB, assumeSB) + 1);
    info.nPos = FPosition;
    info.nTrackPos = FPosition;

    const HWND wnd = FControl->Handle();
    const bool vert = FKind == sbVertical;
    FlatSB_SetScrollProp(wnd, vert ? WSB_PROP_VSTYLE : WSB_PROP_HSTYLE, StyleMode(FStyle), FUpdateNeeded);
    // A size of the bar's own wins. The pending value, left by SetMetricProp when that size is
    // taken back, is applied once to bring the native bar back to the system metric.
    const int buttonSize = FButtonSize > 0 ? FButtonSize : FPendingButtonSize;
    if (buttonSize > 0)
        FlatSB_SetScrollProp(wnd, vert ? WSB_PROP_CYVSCROLL : WSB_PROP_CXHSCROLL, buttonSize, false);
    const int thumbSize = FThumbSize > 0 ? FThumbSize : FPendingThumbSize;
    if (thumbSize > 0)
        FlatSB_SetScrollProp(wnd, vert ? WSB_PROP_CYVTHUMB : WSB_PROP_CXHTHUMB, thumbSize, false);
    const int size = FSize > 0 ? FSize : FPendingSize;
    if (size > 0)
        FlatSB_SetScrollProp(wnd, vert ? WSB_PROP_CXVSCROLL : WSB_PROP_CYHSCROLL, size, false);
    FPendingButtonSize = FPendingSize = FPendingThumbSize = 0;
    FlatSB_SetScrollProp(wnd, vert ? WSB_PROP_VBKGCOLOR : WSB_PROP_HBKGCOLOR, intptr_t(ColorToRGB(FColor)), false);

    FUpdateNeeded = false;
    FlatSB_SetScrollInfo(wnd, FlatBarOf(FKind), &info, true);
    // Pulls the position back if the range has shrunk, and moves the contents with it.
    SetPosition(FPosition);
    // A page is nine tenths of the visible length and a line a ninth of a page, so 300 gives steps
    // of 270 and 30. A line step set earlier is overwritten at each update.
    FPageStep = static_cast<unsigned short>(ControlSize(true, false) * 9 / 10);
    FLineStep = static_cast<unsigned short>(FPageStep / 9);
}

void TMControlScrollBar::SetPosition(int value)
{
    // While properties are being read the range may not be known yet, so the value is stored
    // unclamped; the next Update brings it within bounds.
    if (FControl->ComponentState().Contains(csReading)) {
        FPosition = value;
        return;
    }
    // The outer max comes last, so the result is never negative.
    value = std::max(std::min(value, FMaxPosition), 0);
    if (value != FPosition) {
        const int old = FPosition;
        FPosition = value;
        // Contents move against the position: going from 100 to 130 shifts the image by -30. A
        // control that cannot scroll its image is redrawn as a whole.
        if (FControl->CanScrollControlImage()) {
            if (FKind == sbHorizontal)
                ScrollWindow(FControl->Handle(), old - value, 0);
            else
                ScrollWindow(FControl->Handle(), 0, old - value);
        } else {
            FControl->Invalidate();
        }
    }
    const HWND wnd = FControl->Handle();
    // The native bar is written only when it shows something else, which spares a redraw after the
    // bar has already been set.
    if (FlatSB_GetScrollPos(wnd, FlatBarOf(FKind)) != FPosition)
        FlatSB_SetScrollPos(wnd, FlatBarOf(FKind), FPosition, true);
    // Runs even if the position stayed the same, so listeners must cope with repeated values.
    FControl->UpdatePosition();
}

void TMControlScrollBar::ScrollMessage(TWMScroll& message)
{
    const int code = message.ScrollCode;
    const bool up = code == int(SB_LINEUP) || code == int(SB_PAGEUP);
    // With a line division set, line and page requests are split into sub-steps; thumb, top and
    // bottom requests jump directly.
    if (FLineDiv > 0 && code >= int(SB_LINEUP) && code <= int(SB_PAGEDOWN)) {
        const bool line = code == int(SB_LINEUP) || code == int(SB_LINEDOWN);
        const unsigned count = line ? unsigned(FLineDiv) : unsigned(FLineDiv) * 3;
        const unsigned distance = line ? FLineStep : FPageStep;
        // A line step of 30 with FLineDiv 4 becomes 4 moves of 7 and a rest of 2. A page of 270
        // takes three times as many moves: 12 of 22 and a rest of 6.
        const TSmoothStep s{up, count, int(distance / count), int(distance % count)};
        if (FSmoothRunning) {
            // Came while a smooth step waits between its sub-steps (a held key repeats faster
            // than a step plays): that step ends at its target and this one is taken at once.
            FSmoothTarget = up ? FSmoothTarget - s.Distance() : FSmoothTarget + s.Distance();
            // Seen by the waiting PlaySmooth once its message handling returns; it then stops
            // without adding its remaining sub-steps.
            FSmoothEnded = true;
            SetPosition(FSmoothTarget);
            return;
        }
        PlaySmooth(s);
        return;
    }
    switch (unsigned(code)) {
    case SB_LINEUP: SetPosition(FPosition - FLineStep); break;
    case SB_LINEDOWN: SetPosition(FPosition + FLineStep); break;
    case SB_PAGEUP: SetPosition(FPosition - FPageStep); break;
    case SB_PAGEDOWN: SetPosition(FPosition + FPageStep); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // The message carries only 16 bits of the thumb position, so for longer ranges the full
        // value is fetched from the bar; if that fails, the short one is used.
        int pos = int16_t(uint16_t(message.Pos));
        if (FMaxPosition > 32767) {
            SCROLLINFO info;
            info.cbSize = 28;
            info.fMask = SIF_TRACKPOS;
            if (FlatSB_GetScrollInfo(FControl->Handle(), FlatBarOf(FKind), &info))
                pos = info.nTrackPos;
        }
        // Without FTracking a dragged thumb is only reported through TrackPosition, and the
        // contents move when SB_THUMBPOSITION arrives.
        if (unsigned(code) == SB_THUMBTRACK && !FTracking)
            FControl->TrackPosition(FKind, pos);
        else
            SetPosition(pos);
        break;
    }
    case SB_TOP: SetPosition(0); break;
    case SB_BOTTOM: SetPosition(FMaxPosition); break;
    default: break;
    }
}

// Plays the sub-steps within this one call and handles messages between them. Any of those
// messages may scroll, move or even destroy the bar, so the state is checked again after each
// wait.
void TMControlScrollBar::PlaySmooth(TSmoothStep s)
{
    // A copy of the shared flag outlives the bar, so it can still be read when `this` no longer
    // exists.
    const std::shared_ptr<bool> alive = FAlive;
    FSmoothRunning = true;
    FSmoothEnded = false;
    FSmoothTarget = s.up ? FPosition - s.Distance() : FPosition + s.Distance();
    TScopeExit done([this, alive] {
        if (*alive)
            FSmoothRunning = false;
    });
    // Starting from 0 lets the first sub-step run without a wait, unless the tick count itself is
    // still below the interval. The unsigned difference stays right when the tick count wraps
    // around.
    uint32_t last = 0;
    for (unsigned i = 0; i < s.count; ++i) {
        const uint32_t now = GetTickCount();
        if (now - last < FMinStepInterval) {
            // The wait handles the program's messages, so that input is answered at once; a
            // scroll request or a position set meanwhile ends the step.
            const int placed = FPosition;
            Application()->ProcessMessagesFor(int(FMinStepInterval - (now - last)));
            // The flag must be tested first, as the other two conditions read members of the bar.
            if (!*alive || FSmoothEnded || FPosition != placed)
                return;
        }
        last = now;
        SetPosition(s.up ? FPosition - s.step : FPosition + s.step);
        FControl->TControl::Update();
    }
    // The part that the division left over, so that the sub-steps add up to the whole distance.
    if (s.rest > 0)
        SetPosition(s.up ? FPosition - s.rest : FPosition + s.rest);
}

// Turns a wheel notch into a line request, so the wheel gets the same smooth stepping as the arrow
// buttons.
void TMControlScrollBar::WheelMessage(bool down)
{
    TWMScroll m;
    m.Msg = FKind == sbVertical ? WM_VSCROLL : WM_HSCROLL;
    m.ScrollCode = down ? int(SB_LINEDOWN) : int(SB_LINEUP);
    ScrollMessage(m);
}

// Zero or less gives the size back to the system: the field becomes 0 and the system metric waits
// in `pending` for the next Update. Choosing a size drops a metric still waiting.
void TMControlScrollBar::SetMetricProp(int& field, int& pending, int value, int metric)
{
    if (value == field)
        return;
    if (value > 0) {
        field = value;
        pending = 0;
    } else {
        field = 0;
        pending = GetSystemMetrics(metric);
    }
    FUpdateNeeded = true;
    FControl->UpdateScrollBars();
}

void TMControlScrollBar::SetButtonSize(int value)
{
    SetMetricProp(FButtonSize, FPendingButtonSize, value, FKind == sbVertical ? SM_CXVSCROLL : SM_CXHSCROLL);
}

void TMControlScrollBar::SetSize(int value)
{
    SetMetricProp(FSize, FPendingSize, value, FKind == sbVertical ? SM_CXVSCROLL : SM_CYHSCROLL);
}

void TMControlScrollBar::SetThumbSize(int value)
{
    SetMetricProp(FThumbSize, FPendingThumbSize, value, FKind == sbVertical ? SM_CYVTHUMB : SM_CXHTHUMB);
}

void TMControlScrollBar::SetColor(TColor value)
{
    if (value == FColor)
        return;
    FColor = value;
    FParentColor = false;
    FUpdateNeeded = true;
    FControl->UpdateScrollBars();
}

void TMControlScrollBar::SetParentColor(bool value)
{
    if (value == FParentColor)
        return;
    FParentColor = value;
    if (value)
        SetColor(clBtnHighlight);
}

void TMControlScrollBar::SetStyle(TScrollBarStyle value)
{
    if (value == FStyle)
        return;
    FStyle = value;
    FUpdateNeeded = true;
    FControl->UpdateScrollBars();
}

void TMControlScrollBar::SetVisible(bool value)
{
    FVisible = value;
    FControl->UpdateScrollBars();
}

// 0 turns smooth scrolling off; the upper bound limits a line to 10 sub-steps and a page to 30.
void TMControlScrollBar::SetLineDiv(int value) { FLineDiv = std::clamp(value, 0, 10); }

// --- TMAutoScrollingControl ----------------------------------------------------------------------

TMAutoScrollingControl::TMAutoScrollingControl(TComponent* owner) : TCustomControl(owner)
{
    FHorzScrollBar = new TMControlScrollBar(this, sbHorizontal);
    FVertScrollBar = new TMControlScrollBar(this, sbVertical);
}

TMAutoScrollingControl::~TMAutoScrollingControl()
{
    delete FHorzScrollBar;
    FHorzScrollBar = nullptr;
    delete FVertScrollBar;
    FVertScrollBar = nullptr;
}

void TMAutoScrollingControl::SetParent(TWinControl* parent)
{
    // Compared before the base call, which replaces the parent. Without a parent the window counts
    // as gone, which silences UpdateScrollBars and the invalidating methods. During loading the
    // set-up waits for Loaded.
    const bool changed = parent != Parent();
    TCustomControl::SetParent(parent);
    if (!changed)
        return;
    if (!parent) {
        FWindowCreated = false;
        return;
    }
    if (!ComponentState().Contains(csLoading))
        CreateWnd();
}

void TMAutoScrollingControl::Loaded()
{
    TCustomControl::Loaded();
    // Does what SetParent put off during loading; the flag prevents a second set-up.
    if (Parent() && !FWindowCreated)
        CreateWnd();
}

void TMAutoScrollingControl::CreateWnd()
{
    // Set before UpdateScrollBars, which does nothing while the flag is false.
    FWindowCreated = true;
    // Right-to-left locales are not supported by this build, so the flat bars are always used.
    InitializeFlatSB(Handle());
    UpdateScrollBars();
}

void TMAutoScrollingControl::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_SIZE: WMSize(message); break;
    case WM_HSCROLL:
    case WM_VSCROLL: WMScroll(message); break;
    default: TCustomControl::Dispatch(message); break;
    }
}

void TMAutoScrollingControl::WMSize(TMessage& message)
{
    {
        // Keeps CalcAutoRange quiet while the base class handles the new size; the ranges are
        // worked out once afterwards.
        ++FAutoRangeLock;
        TScopeExit unlock([this] { --FAutoRangeLock; });
        TCustomControl::Dispatch(message);
    }
    {
        // FUpdating blocks the layout that each DoSetRange would start, so both ranges are in
        // place before the single UpdateScrollBars below.
        FUpdating = true;
        TScopeExit done([this] { FUpdating = false; });
        CalcAutoRange();
    }
    if (FHorzScrollBar->Visible() || FVertScrollBar->Visible())
        UpdateScrollBars();
}

void TMAutoScrollingControl::WMScroll(TMessage& message)
{
    TMControlScrollBar* bar = message.Msg == WM_HSCROLL ? FHorzScrollBar : FVertScrollBar;
    // A zero LParam marks a message from the window's own bar; those of separate scroll bar
    // controls, and those for a bar that is switched off, go to the base class.
    if (message.LParam == 0 && bar->Visible()) {
        TWMScroll m;
        m.Msg = message.Msg;
        m.ScrollCode = int(LOWORD(message.WParam));
        m.Pos = int16_t(HIWORD(message.WParam));
        bar->ScrollMessage(m);
        message.Result = m.Result;
        return;
    }
    TCustomControl::Dispatch(message);
}

void TMAutoScrollingControl::CalcAutoRange()
{
    if (FAutoRangeLock > 0)
        return;
    FHorzScrollBar->DoSetRange(GetTotalWidth());
    FVertScrollBar->DoSetRange(GetTotalHeight());
}

void TMAutoScrollingControl::UpdatePosition()
{
    if (OnUpdatePosition)
        OnUpdatePosition(this, FHorzScrollBar->Position(), FVertScrollBar->Position());
}

void TMAutoScrollingControl::TrackPosition(TScrollBarKind kind, int pos)
{
    if (!OnTrackPosition)
        return;
    if (kind == sbHorizontal)
        OnTrackPosition(this, pos, FVertScrollBar->Position());
    else
        OnTrackPosition(this, FHorzScrollBar->Position(), pos);
}

void TMAutoScrollingControl::AutoScrollInView(const TRect& r)
{
    // Does nothing while loading or for a rectangle without area.
    if (r.Width() > 0 && r.Height() > 0 && !ComponentState().Contains(csLoading))
        ScrollInView(r);
}

// The setters only store the size; the bars learn of it at the next CalcAutoRange.
void TMAutoScrollingControl::SetTotalWidth(int value) { FTotalWidth = std::max(value, 0); }
void TMAutoScrollingControl::SetTotalHeight(int value) { FTotalHeight = std::max(value, 0); }
// Never less than the client area, so small contents leave nothing to scroll.
int TMAutoScrollingControl::GetTotalWidth() { return std::max(FTotalWidth, ClientWidth()); }
int TMAutoScrollingControl::GetTotalHeight() { return std::max(FTotalHeight, ClientHeight()); }
bool TMAutoScrollingControl::CanScrollControlImage() { return true; }
bool TMAutoScrollingControl::ShouldEraseControlBackground() { return true; }

// Decides which bars are needed and updates both. FUpdating stops the nested calls that setting a
// bar can cause, such as one from a position handler.
void TMAutoScrollingControl::UpdateScrollBars()
{
    if (FUpdating || !FWindowCreated)
        return;
    {
        FUpdating = true;
        TScopeExit done([this] { FUpdating = false; });
        // When the vertical bar is needed, the horizontal one is laid out first, as if the
        // vertical bar were already there; the vertical bar then measures the client area as it
        // has become. The second branch does the same with the roles exchanged.
        if (FVertScrollBar->NeedsScrollBarVisible()) {
            FHorzScrollBar->Update(false, true);
            FVertScrollBar->Update(true, false);
        } else if (FHorzScrollBar->NeedsScrollBarVisible()) {
            FVertScrollBar->Update(false, true);
            FHorzScrollBar->Update(true, false);
        } else {
            FVertScrollBar->Update(false, false);
            FHorzScrollBar->Update(true, false);
        }
    }
    UpdatePosition();
}

// Calls nest: the ranges are recalculated only when the last lock is released.
void TMAutoScrollingControl::DisableAutoRange() { ++FAutoRangeLock; }

void TMAutoScrollingControl::EnableAutoRange()
{
    // A surplus call is ignored, so the count cannot fall below zero.
    if (FAutoRangeLock <= 0)
        return;
    --FAutoRangeLock;
    if (FAutoRangeLock == 0 && (FHorzScrollBar->Visible() || FVertScrollBar->Visible()))
        CalcAutoRange();
}

// Scrolls just far enough to show `rect`, given in total coordinates, together with the bars'
// margins. Answers true when a scroll was asked for, even if clamping left the position where it
// was.
bool TMAutoScrollingControl::ScrollInView(const TRect& rect)
{
    if (IsRectNull(rect))
        return false;
    TRect r = rect;
    r.Left -= FHorzScrollBar->Margin();
    r.Right += FHorzScrollBar->Margin();
    r.Top -= FVertScrollBar->Margin();
    r.Bottom += FVertScrollBar->Margin();
    // From here on a negative edge is the distance by which the rectangle sticks out to the left
    // or top.
    TotalRect2ClientRect(r);
    bool set = false;
    const int cw = ClientWidth(), ch = ClientHeight();
    if (r.Left < 0) {
        FHorzScrollBar->SetPosition(FHorzScrollBar->Position() + r.Left);
        set = true;
    } else if (r.Right > cw) {
        // A rectangle wider than the view is cut so that its left edge shows. With cw = 300, edges
        // 350 and 700 become 350 and 650, and the position grows by 350, which puts the left edge
        // at 0.
        if (r.Right - r.Left > cw)
            r.Right = r.Left + cw;
        FHorzScrollBar->SetPosition(FHorzScrollBar->Position() + r.Right - cw);
        set = true;
    }
    if (r.Top < 0) {
        FVertScrollBar->SetPosition(FVertScrollBar->Position() + r.Top);
        set = true;
    } else if (r.Bottom > ch) {
        if (r.Bottom - r.Top > ch)
            r.Bottom = r.Top + ch;
        FVertScrollBar->SetPosition(FVertScrollBar->Position() + r.Bottom - ch);
        set = true;
    }
    return set;
}

bool TMAutoScrollingControl::CanWheelUpOrDown() const
{
    return FVertScrollBar->Visible() || FHorzScrollBar->Visible();
}

// Total coordinates count from the start of the contents: at position 100, total x 130 is client x
// 30.
void TMAutoScrollingControl::TotalPoint2ClientPoint(int& x, int& y) const
{
    x -= FHorzScrollBar->Position();
    y -= FVertScrollBar->Position();
}

void TMAutoScrollingControl::ClientPoint2TotalPoint(int& x, int& y) const
{
    x += FHorzScrollBar->Position();
    y += FVertScrollBar->Position();
}

void TMAutoScrollingControl::TotalRect2ClientRect(TRect& r) const
{
    MoveRectByDist(r, -FHorzScrollBar->Position(), -FVertScrollBar->Position());
}

void TMAutoScrollingControl::ClientRect2TotalRect(TRect& r) const
{
    MoveRectByDist(r, FHorzScrollBar->Position(), FVertScrollBar->Position());
}

void TMAutoScrollingControl::MoveRectByDist(TRect& r, int dx, int dy)
{
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

bool TMAutoScrollingControl::IsRectNull(const TRect& r) { return r.Right - r.Left <= 0 || r.Bottom - r.Top <= 0; }

// All edges are equal, so IsRectNull recognises the result.
void TMAutoScrollingControl::SetRectNull(TRect& r) { r = TRect(-1, -1, -1, -1); }

// A rectangle that merely touches the left or top edge, with Right or Bottom at 0, still counts as
// inside.
bool TMAutoScrollingControl::IsRectOutOfClientArea(const TRect& r) const
{
    return !(r.Left < ClientWidth() && r.Right >= 0 && r.Top < ClientHeight() && r.Bottom >= 0);
}

// Takes total coordinates and converts a copy; parts scrolled out of view cause no repaint.
void TMAutoScrollingControl::InvalidateTotalRect(const TRect& rect)
{
    if (IsRectNull(rect) || !FWindowCreated)
        return;
    TRect r = rect;
    TotalRect2ClientRect(r);
    if (!IsRectOutOfClientArea(r))
        InvalidateRect(Handle(), &r, ShouldEraseControlBackground());
}

void TMAutoScrollingControl::InvalidateClientRect(const TRect& rect)
{
    if (IsRectNull(rect) || !FWindowCreated)
        return;
    if (!IsRectOutOfClientArea(rect))
        InvalidateRect(Handle(), &rect, ShouldEraseControlBackground());
}

void TMAutoScrollingControl::Invalidate()
{
    if (!FWindowCreated)
        return;
    const TRect r = ClientRect();
    InvalidateRect(Handle(), &r, ShouldEraseControlBackground());
}

// Leaves out the strip reserved for the flat bars, so ranges, page steps and visibility tests in
// this class work with the area really free for contents.
int TMAutoScrollingControl::ClientWidth() const
{
    return std::max(TCustomControl::ClientWidth() - FlatSB_ReservedSize(Handle()).cx, 0);
}

int TMAutoScrollingControl::ClientHeight() const
{
    return std::max(TCustomControl::ClientHeight() - FlatSB_ReservedSize(Handle()).cy, 0);
}

bool TMAutoScrollingControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos)
{
    if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos))
        return true;
    // A notch is 120; finer wheels add up until a notch is full.
    FWheelAccumulator += wheelDelta;
    // Runs once per full notch and keeps the remainder: -180 scrolls down once and leaves -60 for
    // the next message.
    while (std::abs(FWheelAccumulator) >= kWheelDelta) {
        const bool down = FWheelAccumulator < 0;
        FWheelAccumulator += down ? kWheelDelta : -kWheelDelta;
        if (down)
            DoMouseWheelDown(shift, mousePos);
        else
            DoMouseWheelUp(shift, mousePos);
    }
    return true;
}

bool TMAutoScrollingControl::DoMouseWheelDown(TShiftState, TPoint)
{
    // The vertical bar has priority; the horizontal one gets the wheel only when the vertical one
    // is switched off. The event counts as handled even if neither is on.
    if (FVertScrollBar->Visible())
        FVertScrollBar->WheelMessage(true);
    else if (FHorzScrollBar->Visible())
        FHorzScrollBar->WheelMessage(true);
    return true;
}

bool TMAutoScrollingControl::DoMouseWheelUp(TShiftState, TPoint)
{
    if (FVertScrollBar->Visible())
        FVertScrollBar->WheelMessage(false);
    else if (FHorzScrollBar->Visible())
        FHorzScrollBar->WheelMessage(false);
    return true;
}
