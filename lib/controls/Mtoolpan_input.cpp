// The tool panel's input: selection and hot item, click and double-click tracking, running
// buttons, keys, and reordering by keys or by dragging with a drop mark and timed autoscroll.

#include <algorithm>

#include "lib/controls/Mtoolpan.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlThreads.h"

namespace {

// The value for "no drop mark" and "no drag image". FDropMark and FDragImage start out with the
// same -1 corners, so comparisons with != and the IsEmpty tests work from the first drag step on.
const TRect kNullRect(-1, -1, -1, -1);

/// Where the selected block may go: the signed distance in items and, for a drop at a point, the
/// drop mark in total coordinates (null when there is none).
struct TMoveTarget {
    // Zero means no move, whatever Mark holds: DropAmongButtons can set a mark and still yield
    // distance 0 when the button would land where it already is.
    int Distance = 0;
    TRect Mark = kNullRect;
};

TMToolPanelButton* ItemAt(const TMToolPanel& panel, int index)
{
    // No range check here, so callers must pass an index in 0..Count-1.
    return static_cast<TMToolPanelButton*>(panel.Buttons()->Items(index));
}

/// The distance that jumps a section over the whole previous (`step` -1) or next (+1) section.
int SectionStep(const TMToolPanel& panel, int sel, int last, int step)
{
    const int count = panel.Buttons()->Count();
    // The search starts just outside the block sel..last and stops at the nearest title. With sel
    // 5 and the previous title at 2 owning buttons 3 and 4, the result is -(2 + 1) = -3, which
    // puts the title at 2. When only untitled buttons precede the section no title is found, and
    // the distance stays 0.
    for (int k = step < 0 ? sel - 1 : last + 1; k >= 0 && k < count; k += step)
        if (ItemAt(panel, k)->IsSection())
            return step * (ItemAt(panel, k)->CountButtonsInSection() + 1);
    return 0;
}

/// A section dropped at total (x, y): it passes every section whose boundary lies between it and
/// the point; the mark is the gap in front of (above) or behind (below) the last one passed.
TMoveTarget SectionDropTarget(const TMToolPanel& panel, int sel, int last, int x, int y)
{
    const int hs = panel.BtnHorzSpace(), vs = panel.BtnVertSpace();
    const int count = panel.Buttons()->Count();
    TMoveTarget t;
    TRect b;
    ItemAt(panel, sel)->GetSectionBoundary(b);
    // The pointer may stray sideways by one horizontal gap at most; farther out there is no drop
    // target.
    if (x < b.Left - hs || x >= b.Right + hs)
        return t;
    TRect kb;
    if (y < b.Top) {
        for (int k = sel - 1; k >= 0; --k) {
            if (!ItemAt(panel, k)->IsSection())
                continue;
            ItemAt(panel, k)->GetSectionBoundary(kb);
            // The point lies below section k, so k keeps its place and the block lands behind it.
            // A point anywhere inside a section does pass that section.
            if (y >= kb.Bottom)
                break;
            // Each passed section counts its buttons plus its title. Passing a section of 2
            // buttons and then one of 3 gives -3 and then -7.
            t.Distance -= ItemAt(panel, k)->CountButtonsInSection() + 1;
            t.Mark = TRect(kb.Left, kb.Top - vs, kb.Right, kb.Top);
        }
    } else if (y >= b.Bottom) {
        for (int k = last + 1; k < count; ++k) {
            if (!ItemAt(panel, k)->IsSection())
                continue;
            ItemAt(panel, k)->GetSectionBoundary(kb);
            if (y < kb.Top)
                break;
            t.Distance += ItemAt(panel, k)->CountButtonsInSection() + 1;
            t.Mark = TRect(kb.Left, kb.Bottom, kb.Right, kb.Bottom + vs);
        }
    }
    return t;
}

// A whole section moves only up, down or to a point; left and right fall to the default and give
// distance 0.
TMoveTarget SectionMoveTarget(const TMToolPanel& panel, int sel, int last, TMToolPanelHowToMove how, int x,
                              int y)
{
    switch (how) {
    case tphmUp: return {SectionStep(panel, sel, last, -1)};
    case tphmDown: return {SectionStep(panel, sel, last, 1)};
    case tphmToPoint: return SectionDropTarget(panel, sel, last, x, y);
    default: return {};
    }
}

/// One row up inside the section, or into the previous section's last row, in front of the button
/// at the own column (or at the row's end when the row is shorter).
int ButtonUpDistance(const TMToolPanel& panel, int sel, int section, int p)
{
    // p is the button's position in its section, counted from 0. With 4 per row, position 6 moves
    // by -4 to position 2.
    const int perRow = panel.MaxButtonsInRow();
    if (p - perRow >= 0)
        return -perRow;
    // The top row of the buttons before the first title has nothing above it.
    if (section < 0)
        return 0;
    // Starting at the own title's index means "behind the last button of the previous section":
    // the button takes that index and pushes the title down. The loop then walks back to the own
    // column. With title 7, sel 9 (p = 1) and buttons 4, 5, 6 at columns 0, 1, 2, k ends at 5 and
    // the distance is -4.
    int k = section;
    while (k - 1 >= 0 && !ItemAt(panel, k - 1)->IsSection() && ItemAt(panel, k - 1)->Column() >= p) {
        --k;
        // Needed for p = 0, where the column test holds for each button and the walk would
        // otherwise run on into earlier rows.
        if (ItemAt(panel, k)->Column() == 0)
            break; // the last row begins here
    }
    return k - sel;
}

/// One row down inside the section, or into the next section's first row at the own column.
int ButtonDownDistance(const TMToolPanel& panel, int sel, int section, int n, int p)
{
    const int perRow = panel.MaxButtonsInRow();
    const int count = panel.Buttons()->Count();
    // The target is capped at the section's last button, so a short row below is entered at its
    // end. With 4 per row, n = 6 and p = 3, t is min(7, 5) = 5 and the distance is 2.
    const int t = std::min(p + perRow, n - 1);
    // Only a target in a later row counts as a move down. From the last row the cap yields the
    // same row, and the next section is tried instead.
    if (t / perRow > p / perRow)
        return t - p;
    if (section + n + 1 >= count)
        return 0;
    // k starts at the next title. Taking the button out shifts that title up by one, so landing at
    // k means directly behind it. Each button left of the own column then adds one: with title 3,
    // buttons from 4 on and sel 2 at p = 1, k becomes 4 and the distance is 2.
    int k = section + n + 1;
    while (k + 1 < count && !ItemAt(panel, k + 1)->IsSection() && ItemAt(panel, k + 1)->Column() < p % perRow)
        ++k;
    return k - sel;
}

/// The section whose area holds total y: its index (-1 before the first) and button count, and
/// whether y is on its title (a collapsed section is all title).
struct TDropSection {
    int Index = -1;
    int Buttons = 0;
    bool OnTitle = false;
};

TDropSection FindDropSection(const TMToolPanel& panel, int y)
{
    const int vs = panel.BtnVertSpace();
    TDropSection d;
    for (int i = 0; i < panel.Buttons()->Count(); ++i) {
        TMToolPanelButton* it = ItemAt(panel, i);
        // Buttons count towards the latest title met, or towards index -1 before the first title.
        // The count is complete only because the loop runs on to the next title below y or to the
        // end.
        if (!it->IsSection()) {
            ++d.Buttons;
            continue;
        }
        TRect r;
        it->GetTotalRect(r);
        if (r.Top > y)
            break;
        // Half the vertical gap below the title still belongs to it. With height 32 and gap 8, a
        // title at 100 covers y from 100 to 135.
        d = {i, 0, it->GetIsCollapsedSection() || y < r.Top + panel.SectionHeight() + vs / 2};
    }
    return d;
}

/// A button dropped on a section's title (or into an empty one) goes to that section's end; the
/// mark frames the whole section.
TMoveTarget DropAtSectionEnd(const TMToolPanel& panel, int sel, const TDropSection& d)
{
    const int hs = panel.BtnHorzSpace(), vs = panel.BtnVertSpace();
    TMoveTarget t;
    // The index behind the section's last button. If the dragged button comes from above, its
    // removal shifts the section up by one, hence the decrement: title 5 with 2 buttons gives 8,
    // but 7 for sel 2, a distance of 5.
    int target = d.Index + d.Buttons + 1;
    if (sel < d.Index)
        --target;
    t.Distance = target - sel;
    if (t.Distance != 0) {
        // Serves a drop above the first title when no buttons are there: the box has no size, and
        // the half gaps added below turn it into a thin strip at the panel's top.
        TRect b(hs, vs, hs, vs);
        if (d.Index >= 0)
            ItemAt(panel, d.Index)->GetSectionBoundary(b);
        t.Mark = TRect(hs / 2, b.Top - vs / 2, hs / 2 + panel.RowWidth() + hs, b.Bottom + vs / 2);
    }
    return t;
}

/// A button dropped between the buttons of a section: in front of the button under the point's
/// left half (only at a row's start) or behind the one under its right half.
TMoveTarget DropAmongButtons(const TMToolPanel& panel, int sel, const TDropSection& d, int x, int y)
{
    const int hs = panel.BtnHorzSpace(), vs = panel.BtnVertSpace();
    const int perRow = panel.MaxButtonsInRow();
    TMoveTarget t;
    int pos = -1;
    // Scanning from the last button backwards finds the lowest row the point has reached, and in
    // it the rightmost button whose middle is not right of the point.
    for (int i = d.Buttons - 1; i >= 0; --i) {
        const int idx = d.Index + 1 + i;
        TRect r;
        ItemAt(panel, idx)->GetTotalRect(r);
        // Skips rows below the point. First-row buttons are not skipped by height, so the search
        // ends at the section's first button at the latest.
        if (i >= perRow && y < r.Top - vs / 2)
            continue;
        if (x < (r.Left + r.Right) / 2) {
            // The left half of a button inside a row is the same gap as the space behind its left
            // neighbour, which the next pass handles.
            if (i % perRow != 0)
                continue;
            pos = idx;
            t.Mark = TRect(r.Left - hs, r.Top, r.Left, r.Bottom);
        } else {
            pos = idx + 1;
            t.Mark = TRect(r.Right, r.Top, r.Right + hs, r.Bottom);
        }
        break;
    }
    // pos is an insertion index counted with the button still in place, so one is taken off when
    // the button comes from before it. With sel 2, pos 5 gives distance 2, while pos 2 and pos 3
    // both give 0.
    if (pos >= 0)
        t.Distance = (sel < pos ? pos - 1 : pos) - sel;
    return t;
}

TMoveTarget ButtonMoveTarget(const TMToolPanel& panel, int sel, TMToolPanelHowToMove how, int x, int y)
{
    const TMToolPanelButton* s = ItemAt(panel, sel);
    const int section = s->FindOwnSection();
    const int n = s->CountButtonsInSection();
    // Position among the section's buttons, from 0. Before the first title section is -1, and p
    // equals sel.
    const int p = sel - section - 1;
    switch (how) {
    case tphmLeft: return {p > 0 ? -1 : 0};
    case tphmRight: return {p < n - 1 ? 1 : 0};
    case tphmUp: return {ButtonUpDistance(panel, sel, section, p)};
    case tphmDown: return {ButtonDownDistance(panel, sel, section, n, p)};
    case tphmToPoint: {
        const TDropSection d = FindDropSection(panel, y);
        if (!d.OnTitle && d.Buttons != 0)
            return DropAmongButtons(panel, sel, d, x, y);
        // A drop on the title of the button's own section is no move, so it does not send the
        // button to the section's end.
        if (d.Index == section)
            return {};
        return DropAtSectionEnd(panel, sel, d);
    }
    }
    return {};
}

} // namespace

// --- selection and hot item ----------------------------------------------------------------------

int TMToolPanel::GetSelBtn() const
{
    if (!FButtons || FButtons->Count() == 0)
        return -1;
    // Only the result is clamped, not the field: a stored 7 with 5 items reads as 4, and a stored
    // -1 reads as 0.
    return std::clamp(FSelBtn, 0, FButtons->Count() - 1);
}

// A press or drag is ended before FSelBtn changes, so that its repaint still concerns the old
// item. The point (-1, -1) makes EndDragMode give up the drag without a drop. Since a change also
// clears the hot item and the press, callers that want a press must begin it after this call. The
// scroll at the end also runs when the selection stays the same.
void TMToolPanel::SetSelBtn(int index)
{
    const int count = FButtons->Count();
    index = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    if (index != FSelBtn) {
        EndSelBtnClicked();
        EndDragMode(-1, -1);
        SetHotBtnIdx(-1);
        const int old = GetSelBtn();
        FSelBtn = index;
        InvalidateButton(old);
        InvalidateButton(index);
    }
    ScrollButtonInView(FSelBtn);
}

void TMToolPanel::ScrollButtonInView(int index)
{
    if (!ValidIndex(index) || !Alive() || ComponentState().Contains(csLoading))
        return;
    TMToolPanelButton* item = Item(index);
    // A button in a collapsed section has to be shown before its rectangle is read below, so its
    // section is expanded first.
    if (!item->IsSection() && item->Hidden()) {
        const int section = item->FindOwnSection();
        if (section >= 0)
            Item(section)->SetIsCollapsedSection(false);
    }
    TRect r;
    if (item->GetTotalRect(r))
        ScrollInView(r);
}

// Callers pass -1 for "no item" and rely on the index check here.
void TMToolPanel::InvalidateButton(int index)
{
    TRect r;
    if (!ValidIndex(index) || !Item(index)->GetTotalRect(r))
        return;
    InflateRect(r, 1, 1);
    InvalidateTotalRect(r);
}

// No item is hot during a drag. A change of the hot item ends a press outside a drag, so MouseDown
// sets the hot item before it calls BeginSelBtnClicked.
void TMToolPanel::SetHotBtnIdx(int index)
{
    const int hot = (!FDragging && ValidIndex(index) && WindowCreated()) ? index : -1;
    if (hot != FHotBtn) {
        if (!FDragging)
            EndSelBtnClicked();
        // The platform has no hint window to cancel; the new hint shows at the next hover.
        SetHint(hot >= 0 ? Item(hot)->Hint() : AnsiString());
        const int old = FHotBtn;
        FHotBtn = hot;
        InvalidateButton(old);
        InvalidateButton(hot);
    }
    AdjustMouseCapture();
}

int TMToolPanel::GetHotBtnIdx()
{
    if (FDragging || !ValidIndex(FHotBtn) || !WindowCreated())
        FHotBtn = -1;
    return FHotBtn;
}

bool TMToolPanel::BeginSelBtnClicked()
{
    FPressed = GetSelBtn() >= 0 && WindowCreated();
    AdjustMouseCapture();
    return FPressed;
}

void TMToolPanel::EndSelBtnClicked()
{
    FPressed = false;
    AdjustMouseCapture();
}

bool TMToolPanel::IsSelBtnClicked()
{
    if (GetSelBtn() < 0 || !WindowCreated())
        FPressed = false;
    return FPressed;
}

// The one place that takes or releases the mouse, so each change of the flags below should be
// followed by a call. Capture for a hot item lets the panel notice the pointer leaving it, and
// capture after a finished click lets NotifyMouseWasMoved cancel a pending double click once the
// pointer is outside.
void TMToolPanel::AdjustMouseCapture()
{
    if (!Alive())
        return;
    const bool want = FDragging || FPressed || FHotBtn >= 0 || FClickTracking || FClickDone;
    if (want != MouseCapture())
        SetMouseCapture(want);
}

TMToolPanelButton* TMToolPanel::TestButtonHit(int x, int y, bool& onSign)
{
    onSign = false;
    if (!WindowCreated() || x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight())
        return nullptr;
    // Converts x and y in place; from here on they are total coordinates, as are the item's
    // rectangles.
    ClientPoint2TotalPoint(x, y);
    TMToolPanelButton* item = FButtons->TestButtonAtPoint(x, y);
    if (item && item->IsSection()) {
        TRect r, symbol;
        item->GetTotalRect(r);
        GetSectionSymbolPart(symbol);
        // The symbol's rectangle is relative to the title's corner and must be moved there before
        // the hit test.
        MoveRectByDist(symbol, r.Left, r.Top);
        onSign = symbol.Contains({x, y});
    }
    return item;
}

// --- click tracking ------------------------------------------------------------------------------

uint32_t TMToolPanel::TickNow() const { return GetTickCount(); }

void TMToolPanel::PauseForPressedLook(unsigned ms) { Sleep(ms); }

void TMToolPanel::NotifyMouseWasMoved(int x, int y, bool& inClient)
{
    FLastMouse = TPoint(x, y);
    inClient = WindowCreated() && x >= 0 && y >= 0 && x < ClientWidth() && y < ClientHeight();
    if (inClient) {
        const int dx = x - FClickPoint.X, dy = y - FClickPoint.Y;
        // Squared distance from the last left press: an offset of (2, 1) gives 5 and still counts
        // as standing still, (2, 2) gives 8 and counts as moved. FMoved then stays set until the
        // next button press.
        if (dx * dx + dy * dy > 5)
            FMoved = true;
    } else {
        FMoved = true;
        FClickDone = false;
    }
}

void TMToolPanel::NotifyMouseButtonIsDown(int x, int y, bool isLeft, bool& inClient, bool& isDoubleClick)
{
    isDoubleClick = false;
    // Must run before FClickPoint is overwritten, as it measures the new press against the
    // previous one and so decides whether FMoved rules out a double click.
    NotifyMouseWasMoved(x, y, inClient);
    const bool wasTracking = FClickTracking, wasDone = FClickDone;
    FClickTracking = FClickDone = false;
    // Another button pressed while a left click is tracked cancels the tracking, and nothing new
    // starts.
    if (isLeft && inClient && !wasTracking) {
        const uint32_t previous = FClickTick;
        FClickTick = TickNow();
        FClickPoint = TPoint(x, y);
        FClickTracking = true;
        // The 500 ms run from press to press. Unsigned subtraction gives the right span even when
        // the tick count wraps: from 0xFFFFFFF0 to 100 is 116.
        isDoubleClick = wasDone && !FMoved && FClickTick - previous <= 500;
    }
    FMoved = false;
    AdjustMouseCapture();
}

void TMToolPanel::NotifyMouseLButtonDoubleClickWasHandled()
{
    // Without tracking, the coming release is not counted as a click, so a third quick press does
    // not become another double click.
    FClickTracking = false;
    AdjustMouseCapture();
}

void TMToolPanel::NotifyMouseButtonIsUp(int x, int y, bool isLeft, bool& inClient, bool& clicked, bool& moved)
{
    clicked = moved = false;
    NotifyMouseWasMoved(x, y, inClient);
    const bool tracking = FClickTracking;
    FClickTracking = false;
    FClickDone = false;
    if (isLeft && inClient && tracking) {
        clicked = true;
        moved = FMoved;
        // Only a click without movement can be the first half of a double click.
        if (!FMoved)
            FClickDone = true;
    }
    AdjustMouseCapture();
}

// --- mouse ---------------------------------------------------------------------------------------

void TMToolPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    FPressPoint = TPoint(-1, -1);
    if (!Alive() || ComponentState().Contains(csDesigning)) {
        TMAutoScrollingControl::MouseDown(button, shift, x, y);
        return;
    }
    if (button == mbLeft || button == mbRight) {
        // A new press gives up a drag in progress without dropping the item, because (-1, -1) is
        // no valid drop point.
        EndDragMode(-1, -1);
        SetHotBtnIdx(-1);
        EndSelBtnClicked();
        if (CanFocus() && !Focused())
            SetFocus();
    }
    TMAutoScrollingControl::MouseDown(button, shift, x, y);
    bool inClient = false, dbl = false, onSign = false;
    NotifyMouseButtonIsDown(x, y, button == mbLeft, inClient, dbl);
    TMToolPanelButton* item = TestButtonHit(x, y, onSign);
    const int idx = item ? item->Index() : -1;
    if (button == mbLeft && item && !onSign) {
        SetHotBtnIdx(idx);
        SetSelBtn(idx);
        if (dbl) {
            NotifyMouseLButtonDoubleClickWasHandled();
            DoClickSelBtn(shift, true);
        } else {
            // Comes after SetHotBtnIdx and SetSelBtn, since both can end a press.
            BeginSelBtnClicked();
            int tx = x, ty = y;
            ClientPoint2TotalPoint(tx, ty);
            // Kept in total coordinates so that the start distance and the drag image stay right
            // when the panel scrolls during the drag.
            FPressPoint = TPoint(tx, ty);
        }
    } else if (button == mbLeft && item && onSign) {
        SetHotBtnIdx(idx);
        // The second press of a double click does not toggle the section back.
        if (!dbl) {
            // A section refuses to collapse while one of its buttons is selected, so the selection
            // moves to the title first.
            if (!item->GetIsCollapsedSection()) {
                const int sel = GetSelBtn();
                if (ValidIndex(sel) && !Item(sel)->IsSection() && Item(sel)->FindOwnSection() == idx)
                    SetSelBtn(idx);
            }
            item->SetIsCollapsedSection(!item->GetIsCollapsedSection());
        }
    } else if (button == mbRight && item) {
        SetSelBtn(idx);
    }
    // The handler sees ssDouble according to the panel's own click tracking, whatever the incoming
    // shift state held.
    if (dbl)
        shift << ssDouble;
    else
        shift >> ssDouble;
    if (OnPanelClick) {
        const TPoint screen = ClientToScreen(TPoint(x, y));
        OnPanelClick(this, button, shift, screen.X, screen.Y);
    }
}

void TMToolPanel::MouseMove(TShiftState shift, int x, int y)
{
    if (!Alive() || ComponentState().Contains(csDesigning)) {
        TMAutoScrollingControl::MouseMove(shift, x, y);
        return;
    }
    TMAutoScrollingControl::MouseMove(shift, x, y);
    bool inClient = false;
    NotifyMouseWasMoved(x, y, inClient);
    // While the press lasts, moves only feed the drag, and the hot item is left alone.
    if (IsSelBtnClicked()) {
        BeginOrContinueDragMode(x, y);
        return;
    }
    EndDragMode(-1, -1);
    bool onSign = false;
    TMToolPanelButton* item = inClient ? TestButtonHit(x, y, onSign) : nullptr;
    SetHotBtnIdx(item ? item->Index() : -1);
}

void TMToolPanel::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (!Alive() || ComponentState().Contains(csDesigning)) {
        TMAutoScrollingControl::MouseUp(button, shift, x, y);
        return;
    }
    // Drops a dragged item at the release point. A release outside the client area ends the drag
    // without a move, as CanMoveSelBtn rejects such points.
    EndDragMode(x, y);
    EndSelBtnClicked();
    SetHotBtnIdx(-1);
    TMAutoScrollingControl::MouseUp(button, shift, x, y);
    bool inClient = false, clicked = false, moved = false;
    NotifyMouseButtonIsUp(x, y, button == mbLeft, inClient, clicked, moved);
}

// --- running buttons -----------------------------------------------------------------------------

void TMToolPanel::ToggleSection(int index)
{
    TMToolPanelButton* s = Item(index);
    s->SetIsCollapsedSection(!s->GetIsCollapsedSection());
}

void TMToolPanel::SetAllSections(bool collapsed)
{
    for (int i = 0; i < FButtons->Count(); ++i)
        if (Item(i)->IsSection())
            Item(i)->SetIsCollapsedSection(collapsed);
}

bool TMToolPanel::EmulateSelBtnClick()
{
    const int sel = GetSelBtn();
    if (sel < 0 || FDragging || Item(sel)->IsSection() || !Item(sel)->GetEnabled())
        return false;
    ScrollButtonInView(sel);
    FPressedLook = true;
    // Restores the normal look when the function is left in whatever way, also by an exception.
    struct TLookOff {
        TMToolPanel* p;
        int sel;
        ~TLookOff()
        {
            p->FPressedLook = false;
            p->InvalidateButton(sel);
            p->TControl::Update();
        }
    } off{this, sel};
    InvalidateButton(sel);
    // Forces the repaint now, since the pause below blocks the thread and no paint message would
    // be handled meanwhile.
    TControl::Update();
    PauseForPressedLook(50);
    return true;
}

bool TMToolPanel::DoClickSelBtn(TShiftState shift, bool emulate)
{
    const int sel = GetSelBtn();
    if (sel < 0 || FDragging)
        return false;
    TMToolPanelButton* item = Item(sel);
    if (item->IsSection()) {
        ToggleSection(sel);
        return true;
    }
    if (!item->GetEnabled())
        return false;
    if (emulate)
        EmulateSelBtnClick();
    // Press, hot item and pressed look are cleared and painted before the handler runs, so the
    // panel is at rest however long the handler takes. The item is not used again after the call.
    EndSelBtnClicked();
    SetHotBtnIdx(-1);
    Repaint();
    if (OnButtonAction)
        OnButtonAction(this, item, sel, shift);
    return true;
}

// --- keys ----------------------------------------------------------------------------------------

void TMToolPanel::KeyDown(unsigned short& key, TShiftState shift)
{
    TMAutoScrollingControl::KeyDown(key, shift);
    if (key == 0)
        return;
    // Checked before the test for a drag or press below, so Escape can cancel either one; the
    // other keys are ignored meanwhile.
    if (key == VK_ESCAPE) {
        EndSelBtnClicked();
        EndDragMode(-1, -1);
        key = 0;
        return;
    }
    if (FDragging || FPressed || shift.Contains(ssAlt))
        return;
    // Handled before the Ctrl test, so Ctrl+Enter also runs the button, and OnButtonAction
    // receives the shift state.
    if (key == VK_RETURN) {
        DoClickSelBtn(shift, true);
        key = 0;
        return;
    }
    if (shift.Contains(ssCtrl))
        return;
    const int sel = GetSelBtn();
    const bool withShift = shift.Contains(ssShift);
    if ((key == VK_SPACE || key == VK_ADD || key == VK_SUBTRACT) && !withShift && ValidIndex(sel) &&
        Item(sel)->IsSection()) {
        TMToolPanelButton* s = Item(sel);
        // Space toggles, the minus key collapses and the plus key expands.
        s->SetIsCollapsedSection(key == VK_SPACE ? !s->GetIsCollapsedSection() : key == VK_SUBTRACT);
        key = 0;
        return;
    }
    if ((key == VK_ADD || key == VK_SUBTRACT) && withShift) {
        // Selects the button's own title first; otherwise its section would refuse to collapse
        // along with the others.
        if (key == VK_SUBTRACT && ValidIndex(sel) && !Item(sel)->IsSection()) {
            const int section = Item(sel)->FindOwnSection();
            if (section >= 0)
                SetSelBtn(section);
        }
        SetAllSections(key == VK_SUBTRACT);
        key = 0;
        return;
    }
    ArrowKey(key, withShift);
}

void TMToolPanel::ArrowKey(unsigned short& key, bool withShift)
{
    const int sel = GetSelBtn();
    // Tests first and then moves. Both calls go through CanMoveSelBtn, so OnCanMoveButton can be
    // asked twice for one key press.
    auto move = [&](bool (TMToolPanel::*m)(bool)) {
        if (FEnableBtnPlacement && (this->*m)(true))
            (this->*m)(false);
    };
    switch (key) {
    case VK_LEFT:
        if (withShift)
            move(&TMToolPanel::MoveButtonLeft);
        else if (sel > 0)
            SetSelBtn(sel - 1);
        key = 0;
        break;
    case VK_RIGHT:
        if (withShift)
            move(&TMToolPanel::MoveButtonRight);
        else if (sel >= 0 && sel + 1 < FButtons->Count())
            SetSelBtn(sel + 1);
        key = 0;
        break;
    case VK_UP:
    case VK_DOWN: {
        const bool up = key == VK_UP;
        key = 0;
        if (withShift)
            move(up ? &TMToolPanel::MoveButtonUp : &TMToolPanel::MoveButtonDown);
        else if (sel >= 0)
            if (const int i = RowNeighbour(sel, up); i >= 0)
                SetSelBtn(i);
        break;
    }
    default: break;
    }
}

int TMToolPanel::RowNeighbour(int sel, bool up) const
{
    const TMToolPanelButton* s = Item(sel);
    for (int i = up ? sel - 1 : sel + 1; i >= 0 && i < FButtons->Count(); i += up ? -1 : 1) {
        const TMToolPanelButton* b = Item(i);
        if (b->SectionNumber() == s->SectionNumber() && b->RowNumber() == s->RowNumber())
            continue;
        // Going down from column 2, a row with only columns 0 and 1 is passed over, and a title
        // behind it is selected instead. Section titles are taken whatever their column.
        if (!b->IsSection() && (b->Hidden() || (up ? b->Column() > s->Column() : b->Column() < s->Column())))
            continue;
        return i;
    }
    return -1;
}

void TMToolPanel::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_GETDLGCODE:
        TMAutoScrollingControl::Dispatch(message);
        // Asks the dialog handling to leave arrows, Enter and Escape to the panel, so that they
        // reach KeyDown.
        message.Result |= DLGC_WANTARROWS | DLGC_WANTALLKEYS;
        break;
    case WM_TIMER: WMTimerScrollInDragMode(message); break;
    default: TMAutoScrollingControl::Dispatch(message); break;
    }
}

// --- dragging ------------------------------------------------------------------------------------

void TMToolPanel::StopAutoScroll()
{
    FAutoScroll = 0;
    KillTimer(Handle(), AutoScrollTimerId);
}

bool TMToolPanel::InDragMode()
{
    // Losing the mouse capture or the window ends the drag without a drop.
    if (FDragging && GetSelBtn() >= 0 && WindowCreated() && MouseCapture())
        return true;
    EndDragMode(-1, -1);
    return false;
}

// Called for each mouse move during a press and again after each autoscroll step. It starts the
// drag if needed, then works out the drop mark and the drag image and repaints only what changed.
// FPressPoint at (-1, -1) means that no item was pressed.
bool TMToolPanel::BeginOrContinueDragMode(int x, int y)
{
    const int sel = GetSelBtn();
    if (!FEnableBtnPlacement || sel < 0 || FPressPoint == TPoint(-1, -1) || !WindowCreated()) {
        EndDragMode(-1, -1);
        return false;
    }
    const bool started = !FDragging;
    if (started && !BeginDrag(x, y, sel))
        return false;
    FHotBtn = -1;
    AdjustMouseCapture();
    if (VertScrollBar()->Visible())
        AutoScrollForDrag(y);

    int to = 0, distance = 0;
    TRect mark;
    TRect newMark = kNullRect;
    if (CanMoveSelBtn(to, distance, tphmToPoint, x, y, &mark) && !mark.IsEmpty())
        newMark = mark;

    TRect newImage = kNullRect;
    TRect r;
    // Keeps the grabbed spot of the item under the pointer. With the item's left edge at 100, the
    // press at 110 and the pointer at 300, the image starts at 290.
    if (Item(sel)->GetTotalRect(r))
        newImage = Bounds(x - (FPressPoint.X - r.Left), y - (FPressPoint.Y - r.Top), r.Width(), r.Height());

    if (started)
        InvalidateButton(sel);
    if (newMark != FDropMark) {
        InvalidateClientRect(FDropMark);
        InvalidateClientRect(newMark);
        FDropMark = newMark;
    }
    if (newImage != FDragImage) {
        InvalidateClientRect(FDragImage);
        InvalidateClientRect(newImage);
        FDragImage = newImage;
    }
    return true;
}

bool TMToolPanel::BeginDrag(int x, int y, int sel)
{
    int px = FPressPoint.X, py = FPressPoint.Y;
    TotalPoint2ClientPoint(px, py);
    const int dx = x - px, dy = y - py;
    // Squared distance again: (3, 1) gives 10 and does not start the drag yet, (3, 2) gives 13 and
    // does.
    if (dx * dx + dy * dy <= 10)
        return false;
    bool can = true;
    // After a refusal FDragging stays false, so the handler is asked again at the next move of the
    // same press.
    if (OnCanBeginDrag)
        OnCanBeginDrag(this, can, sel);
    if (!can)
        return false;
    FDragging = true;
    return true;
}

void TMToolPanel::AutoScrollForDrag(int y)
{
    // The edge zone is one vertical gap, but at most half the height so that the two zones cannot
    // overlap. With height 300 and gap 8, y below 8 scrolls up and y from 292 on scrolls down.
    const int zone = std::max(std::min(ClientHeight() / 2, FBtnVertSpace), 0);
    const int direction = y < zone ? -1 : y >= ClientHeight() - zone ? 1 : 0;
    if (direction == 0) {
        if (FAutoScroll != 0)
            StopAutoScroll();
        return;
    }
    if (FAutoScroll * direction < 0) // scrolling the other way
        StopAutoScroll();
    // The sign of FAutoScroll is the direction and its size the phase that the timer handler
    // counts up, so a running scroll in the same direction must not be reset.
    if (FAutoScroll == 0) {
        SetTimer(Handle(), AutoScrollTimerId, AutoScrollInterval);
        FAutoScroll = direction;
    }
}

bool TMToolPanel::EndDragMode(int x, int y)
{
    // CommitMoveSelBtn calls SetSelBtn, which calls back into this method; the flag makes that
    // inner call return at once.
    if (FEnding)
        return false;
    FEnding = true;
    struct TGuard {
        bool& f;
        ~TGuard() { f = false; }
    } guard{FEnding};
    const bool was = FDragging;
    // The drag state is cleared before the repaint and the drop, so both already see a panel that
    // is not dragging; the old rectangles are kept just for repainting.
    FDragging = false;
    const TRect oldMark = FDropMark, oldImage = FDragImage;
    FDropMark = FDragImage = kNullRect;
    AdjustMouseCapture();
    if (!Alive())
        return was;
    if (was) {
        InvalidateButton(GetSelBtn());
        if (!oldMark.IsEmpty())
            InvalidateClientRect(oldMark);
        if (!oldImage.IsEmpty())
            InvalidateClientRect(oldImage);
        int to = 0, distance = 0;
        TRect mark;
        // The target is worked out anew for the release point instead of being taken from the last
        // move. For (-1, -1) CanMoveSelBtn returns false and nothing moves.
        if (FEnableBtnPlacement && CanMoveSelBtn(to, distance, tphmToPoint, x, y, &mark) && !mark.IsEmpty())
            CommitMoveSelBtn(to, distance);
    }
    return was;
}

void TMToolPanel::WMTimerScrollInDragMode(TMessage& message)
{
    message.Result = 0;
    // EndDragMode does not stop the timer; the first tick after the drag does it here.
    if (!FDragging || !VertScrollBar()->Visible()) {
        StopAutoScroll();
        return;
    }
    TMControlScrollBar* v = VertScrollBar();
    int p = v->Position();
    if (FAutoScroll < 0) {
        // The first tick scrolls 30 pixels, the second and third only count, and from the fourth
        // on each tick scrolls. The pause lets the user make a single short step.
        if (FAutoScroll == -1 || FAutoScroll <= -4)
            p = std::max(p - 30, 0);
        if (FAutoScroll > -4)
            --FAutoScroll;
    } else if (FAutoScroll > 0) {
        if (FAutoScroll == 1 || FAutoScroll >= 4)
            p = std::min(p + 30, v->Range() - ClientHeight());
        if (FAutoScroll < 4)
            ++FAutoScroll;
    }
    if (p != v->Position()) {
        v->SetPosition(p);
        // The content has moved under a resting mouse, so mark and image are computed again for
        // the last known position.
        BeginOrContinueDragMode(FLastMouse.X, FLastMouse.Y);
    }
}

// --- moving blocks -------------------------------------------------------------------------------

bool TMToolPanel::CanMoveSelBtn(int& btnIdxTo, int& distance, TMToolPanelHowToMove how, int x, int y, TRect* mark)
{
    const int sel = GetSelBtn();
    // The block runs from sel to btnIdxTo: a button alone, or a title with its buttons.
    btnIdxTo = sel;
    distance = 0;
    if (mark)
        *mark = kNullRect;
    if (sel < 0)
        return false;
    if (how == tphmToPoint) {
        // Rejects points outside the client area, among them the (-1, -1) that callers use to end
        // a drag without a drop.
        if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight())
            return false;
        ClientPoint2TotalPoint(x, y);
    }
    TMoveTarget target;
    if (Item(sel)->IsSection()) {
        btnIdxTo = sel + Item(sel)->CountButtonsInSection();
        target = SectionMoveTarget(*this, sel, btnIdxTo, how, x, y);
    } else
        target = ButtonMoveTarget(*this, sel, how, x, y);
    distance = target.Distance;

    if (distance != 0 && OnCanMoveButton) {
        bool can = true;
        // Asked only about real moves; a refusal turns the distance to 0 and thereby the result to
        // false.
        OnCanMoveButton(this, can, sel, btnIdxTo, distance);
        if (!can)
            distance = 0;
    }
    if (mark && how == tphmToPoint && distance != 0 && !target.Mark.IsEmpty()) {
        TRect m = target.Mark;
        TotalRect2ClientRect(m);
        // A mark scrolled out of sight cancels the move, so nothing can be dropped at a place the
        // user does not see.
        if (IsRectOutOfClientArea(m))
            distance = 0;
        else
            *mark = m;
    }
    return distance != 0;
}

bool TMToolPanel::CommitMoveSelBtn(int btnIdxTo, int distance)
{
    const int s = GetSelBtn();
    const int count = FButtons->Count();
    // The whole block must stay within the list after the shift; a refused move still scrolls the
    // selected item into view.
    if (s < 0 || btnIdxTo < s || btnIdxTo >= count || distance == 0 || (distance > 0 && btnIdxTo + distance >= count) ||
        (distance < 0 && s + distance < 0)) {
        SetSelBtn(s);
        return false;
    }
    {
        TUpdateScope update(FButtons.get());
        // Moving down starts with the last item so that those still waiting keep their indices:
        // for 2..4 by 3, 4 goes to 7, 3 to 6 and 2 to 5. Moving up starts with the first item for
        // the same reason: for 3..5 by -2, 3 goes to 1, 4 to 2 and 5 to 3.
        if (distance > 0)
            for (int i = btnIdxTo; i >= s; --i)
                Item(i)->SetIndex(i + distance);
        else
            for (int i = s; i <= btnIdxTo; ++i)
                Item(i)->SetIndex(i + distance);
    }
    // The new placement must be known before SetSelBtn scrolls to the block's first item.
    CalcAutoRange();
    SetSelBtn(s + distance);
    if (OnButtonMoved)
        OnButtonMoved(this, s, btnIdxTo, distance);
    return true;
}

// As in the three methods below, the result tells whether the move is allowed, and testOnly leaves
// it at that. The zeros for x and y are not used, since only tphmToPoint reads a point.
bool TMToolPanel::MoveButtonLeft(bool testOnly)
{
    int to = 0, distance = 0;
    const bool ok = CanMoveSelBtn(to, distance, tphmLeft, 0, 0, nullptr);
    if (ok && !testOnly)
        CommitMoveSelBtn(to, distance);
    return ok;
}

bool TMToolPanel::MoveButtonRight(bool testOnly)
{
    int to = 0, distance = 0;
    const bool ok = CanMoveSelBtn(to, distance, tphmRight, 0, 0, nullptr);
    if (ok && !testOnly)
        CommitMoveSelBtn(to, distance);
    return ok;
}

bool TMToolPanel::MoveButtonUp(bool testOnly)
{
    int to = 0, distance = 0;
    const bool ok = CanMoveSelBtn(to, distance, tphmUp, 0, 0, nullptr);
    if (ok && !testOnly)
        CommitMoveSelBtn(to, distance);
    return ok;
}

bool TMToolPanel::MoveButtonDown(bool testOnly)
{
    int to = 0, distance = 0;
    const bool ok = CanMoveSelBtn(to, distance, tphmDown, 0, 0, nullptr);
    if (ok && !testOnly)
        CommitMoveSelBtn(to, distance);
    return ok;
}
