// Navigation requests, the current cell and the multi-row selection of TMCustomGrid.

#include <algorithm>

#include "lib/grid/Ucstgrid.h"
#include "platform/rtl/RtlScope.h"

namespace {
bool IsRowStyle(TMGridStyle s) { return s == mgsRowSelect || s == mgsMultiRowSelect; }
bool ScrollsIntoView(TMGridNavigation n)
{
    // Compares enumerator values, so the order of TMGridNavigation matters: a value inserted
    // inside one of the two ranges is included without a change here.
    return (n >= mgnReturn && n <= mgnPgDown) || (n >= mgnFirstCol && n <= mgnLastCell);
}

/// A static row grid has no current column: cell moves become row moves or scrolls.
TMGridNavigation RowStyleNavigation(TMGridNavigation n)
{
    switch (n) {
    case mgnReturn:
    case mgnNext:
    case mgnEditAccepted: return mgnDown;
    case mgnPrevious: return mgnUp;
    case mgnLeft: return mgnScrollLeft;
    case mgnRight: return mgnScrollRight;
    case mgnPgLeft: return mgnScrollFirstCol;
    case mgnPgRight: return mgnScrollLastCol;
    // Home arrives as mgnFirstCol and Ctrl+Home as mgnFirstCell; without a current column both
    // mean the first row. End works the same way for the last row.
    case mgnFirstCol:
    case mgnFirstCell: return mgnFirstRow;
    case mgnLastCol:
    case mgnLastCell: return mgnLastRow;
    default: return n;
    }
}

/// The lowest index down to which the items before `last` are taken while their sizes, added to
/// `sum`, stay below `extent`.
template <class Size> int FirstFitting(int last, int extent, int sum, Size size)
{
    // With all sizes 30, extent 100, last 5 and sum 30, the totals are 60, 90, 120, so the result
    // is 3. Reaching the extent exactly already counts as too much. The start is returned even if
    // nothing fits before it.
    int first = last;
    for (int i = last - 1; i >= 0; --i) {
        sum += size(i);
        if (sum >= extent)
            break;
        first = i;
    }
    return first;
}

/// The highest index below `end` up to which the items after `first` are taken while their sizes,
/// added to `sum`, stay below `extent`.
template <class Size> int LastFitting(int first, int end, int extent, int sum, Size size)
{
    // The mirror of FirstFitting: with sizes 30, extent 100, first 5 and sum 30, items 6 and 7
    // bring the total to 90, item 8 would make it 120, and the result is 7.
    int last = first;
    for (int i = first + 1; i < end; ++i) {
        sum += size(i);
        if (sum >= extent)
            break;
        last = i;
    }
    return last;
}

/// The first visible index moved just far enough to show `index`; `lowest` is the lowest first
/// index from which `index` still shows.
int ScrolledToShow(int first, int index, int lowest)
{
    // With lowest 6 and index 9, a first index of 0 becomes 6, while 7 stays because the item
    // shows already.
    if (index < first)
        return index;
    return first < lowest ? lowest : first;
}
} // namespace

// Keys, clicks and the wheel all end up here. DoNavigation proposes the target cell, view and
// editor state through its reference parameters; this method corrects them and applies only what
// differs, in the order selection, view, column, row, editor.
void TMCustomGrid::Navigate(TMGridNavigation Nav, bool OnlyIfMoved, TMGridMultiRowCode Code, bool SetAnchor)
{
    int newCol = GetSelCol(), newRow = GetSelRow();
    int newLeft = LeftCol(), newTop = TopRow();
    bool edMode = EditorMode();
    DoNavigation(Nav, newCol, newRow, newLeft, newTop, edMode);
    // Checked after DoNavigation, so the request is delivered even for an empty grid. The clamps
    // below need at least one column and row, or their upper bound would be -1.
    if (FCols < 1 || FRows < 1)
        return;
    newLeft = std::clamp(newLeft, 0, FCols - 1);
    newCol = std::clamp(newCol, 0, FCols - 1);
    newTop = std::clamp(newTop, 0, FRows - 1);
    newRow = std::clamp(newRow, 0, FRows - 1);
    if (FMode == mgmStatic) {
        edMode = false;
        if (IsRowStyle(FStyle))
            newCol = newLeft;
    }
    // A move request that stays on the current cell brings the cell back into view.
    if (newCol == GetSelCol() && newRow == GetSelRow() && ScrollsIntoView(Nav)) {
        const TRect cr = GetClientRect();
        // The sums start at 0, so the cell's own size is not counted: it is enough that its
        // leading edge lies within the view.
        const int l = FirstFitting(newCol, cr.Width(), 0, [this](int c) { return ColWidths(c); });
        const int t = FirstFitting(newRow, cr.Height(), 0, [this](int) { return RowHeight(); });
        newLeft = ScrolledToShow(newLeft, newCol, l);
        newTop = ScrolledToShow(newTop, newRow, t);
    }
    if (FStyle == mgsMultiRowSelect) {
        // Down on the last row does not move, so a selection of several rows survives it and the
        // anchor stays. In static mode the column is ignored, since it merely follows the scroll
        // position.
        if (OnlyIfMoved && newRow == GetSelRow() && (FMode == mgmStatic || newCol == GetSelCol())) {
            Code = mgrNone;
            SetAnchor = false;
        }
        const int a = FMRAnchor;
        switch (Code) {
        case mgrAddRow: MultiSelectRow(newRow, true, false); break;
        case mgrOnlyRow: MultiSelectRow(newRow, true, true); break;
        case mgrToggleRow: MultiSelectRow(newRow, !IsRowMultiSelected(newRow), false); break;
        case mgrAddRange: MultiSelectRange(a, newRow, true, false); break;
        case mgrOnlyRange: MultiSelectRange(a, newRow, true, true); break;
        case mgrNone: break;
        }
        // Set after the switch, because the range codes need the anchor as it was before this
        // request.
        if (SetAnchor)
            SetMRAnchor(newRow);
    }
    if (newLeft != LeftCol() || newTop != TopRow())
        MoveTopLeft(newLeft, newTop);
    if (newCol != GetSelCol())
        SetSelCol(newCol);
    if (newRow != GetSelRow())
        SetSelRow(newRow);
    // Last, because moving the column or row closes an open editor. In prefer-edit mode edMode is
    // still true at this point, so the editor opens again on the new cell.
    if (edMode != EditorMode())
        SetEditorMode(edMode);
}

void TMCustomGrid::DefaultNavigation(TMGridNavigation Nav, int& ACol, int& ARow, int& ALeftCol, int& ATopRow,
                                     bool& EdMode)
{
    const int entryCol = ACol, entryRow = ARow;
    if (FMode == mgmStatic && IsRowStyle(FStyle))
        Nav = RowStyleNavigation(Nav);
    const TRect cr = GetClientRect();
    // A request is either a cell move or a scroll. Scrolling is tried only when NavigateCell does
    // not know the request, so a cell move leaves the view values alone.
    if (!NavigateCell(Nav, ACol, ARow, cr.Width(), cr.Height()))
        NavigateScroll(Nav, ALeftCol, ATopRow, cr.Width());
    if (FMode == mgmStatic) {
        EdMode = false;
        if (IsRowStyle(FStyle))
            ACol = ALeftCol;
    } else if (FMode == mgmPreferEdit)
        EdMode = true;
    // Leaving the cell ends editing, except in prefer-edit mode, where the editor follows the
    // current cell.
    if ((ACol != entryCol || ARow != entryRow) && FMode != mgmPreferEdit)
        EdMode = false;
}

bool TMCustomGrid::NavigateCell(TMGridNavigation Nav, int& ACol, int& ARow, int ClientWidth, int ClientHeight)
{
    const int C = ACol, R = ARow;
    auto colWidth = [this](int c) { return ColWidths(c); };
    auto rowHeight = [this](int) { return RowHeight(); };
    switch (Nav) {
    case mgnReturn:
    case mgnNext:
    case mgnEditAccepted:
        // Moves on to the next row at the end of a row: with three columns, column 2 of row 4
        // leads to column 0 of row 5. In the last cell nothing changes.
        if (C < FCols - 1)
            ACol = C + 1;
        else if (R < FRows - 1) {
            ACol = 0;
            ARow = R + 1;
        }
        break;
    case mgnPrevious:
        if (C > 0)
            ACol = C - 1;
        else if (R > 0) {
            ACol = FCols - 1;
            ARow = R - 1;
        }
        break;
    case mgnLeft: ACol = std::max(0, C - 1); break;
    case mgnRight: ACol = std::min(FCols - 1, C + 1); break;
    case mgnUp: ARow = std::max(0, R - 1); break;
    case mgnDown: ARow = std::min(FRows - 1, R + 1); break;
    // A page move goes to the view's edge first, then one view's extent on.
    case mgnPgLeft:
        // At the left edge already, the move goes back by one view. The cell's own width is
        // counted in, so the old column still fits beside the new one.
        ACol = LeftCol() < C ? LeftCol() : FirstFitting(C, ClientWidth, ColWidths(C), colWidth);
        break;
    case mgnPgRight: {
        // The last visible column: with LeftCol 2 and 5 visible columns it is 6. From column 4 the
        // move stops at 6, and only from there does it go on by a view.
        const int t = std::min(LeftCol() + VisibleColCount() - 1, FCols - 1);
        ACol = C < t ? t : LastFitting(C, FCols, ClientWidth, ColWidths(C), colWidth);
        break;
    }
    case mgnPgUp:
        ARow = TopRow() < R ? TopRow() : FirstFitting(R, ClientHeight, RowHeight(), rowHeight);
        break;
    case mgnPgDown: {
        const int t = std::min(TopRow() + CalcVisibleMaxRowCount() - 1, FRows - 1);
        ARow = R < t ? t : LastFitting(R, FRows, ClientHeight, RowHeight(), rowHeight);
        break;
    }
    case mgnFirstCol: ACol = 0; break;
    case mgnLastCol: ACol = FCols - 1; break;
    case mgnFirstRow: ARow = 0; break;
    case mgnLastRow: ARow = FRows - 1; break;
    case mgnFirstCell: ACol = ARow = 0; break;
    case mgnLastCell:
        ACol = FCols - 1;
        ARow = FRows - 1;
        break;
    // Tells DefaultNavigation to try the request as a scroll. A known move returns true even if it
    // changed nothing, such as Up in row 0.
    default: return false;
    }
    return true;
}

void TMCustomGrid::NavigateScroll(TMGridNavigation Nav, int& ALeftCol, int& ATopRow, int ClientWidth)
{
    switch (Nav) {
    case mgnScrollLeft:
        if (ALeftCol > 0)
            --ALeftCol;
        break;
    case mgnScrollUp:
        if (ATopRow > 0)
            --ATopRow;
        break;
    case mgnScrollRight:
        // Stops once the last column is among the visible ones, so the view does not run past the
        // end.
        if (VisibleColCount() + ALeftCol < FCols)
            ++ALeftCol;
        break;
    case mgnScrollDown:
        if (CalcVisibleMaxRowCount() + ATopRow < FRows)
            ++ATopRow;
        break;
    case mgnScrollFirstCol: ALeftCol = 0; break;
    case mgnScrollFirstRow: ATopRow = 0; break;
    case mgnScrollLastCol: {
        // The last column's left edge as far left as the columns still fit, the last one whole.
        int c = FCols - 1, sum = FCols > 0 ? ColWidths(FCols - 1) : 0;
        // An exact fit is allowed here. With widths of 40 and a client width of 100, two columns
        // make 80 and a third would make 120, so the second to last column becomes the left one.
        while (c > 0 && sum + ColWidths(c - 1) <= ClientWidth) {
            --c;
            sum += ColWidths(c);
        }
        ALeftCol = std::max(0, c);
        break;
    }
    // With 100 rows and 12 visible the top row becomes 88. When all rows fit, the difference is
    // zero or less and the top stays 0.
    case mgnScrollLastRow: ATopRow = std::max(0, FRows - CalcVisibleMaxRowCount()); break;
    default: break;
    }
}

// --- current cell ------------------------------------------------------------------------------

int TMCustomGrid::GetSelCol()
{
    if (FCols <= 0)
        return -1;
    // While OnSelectCell runs, the answer is the cell being selected and not the platform's
    // current one. The clamp covers a column count that has shrunk since.
    return std::clamp(FInSelectCell ? FSelectingCol : Col(), 0, FCols - 1);
}

int TMCustomGrid::GetSelRow()
{
    if (FRows <= 0)
        return -1;
    return std::clamp(FInSelectCell ? FSelectingRow : Row(), 0, FRows - 1);
}

void TMCustomGrid::SetSelCol(int Value)
{
    // A handler called during a selection cannot start another move; the request is dropped.
    if (FInSelectCell)
        return;
    Value = std::min(Value, FCols - 1);
    if (Value < 0 || Value == GetSelCol())
        return;
    if (EditorMode()) {
        SetEditorMode(false); // accepting may change the column count
        Value = std::min(Value, FCols - 1);
        if (Value < 0)
            return;
    }
    SetCol(Value);
}

void TMCustomGrid::SetSelRow(int Value)
{
    if (FInSelectCell)
        return;
    Value = std::min(Value, FRows - 1);
    if (FStyle != mgsMultiRowSelect)
        SetMRAnchor(Value);
    if (Value < 0 || Value == GetSelRow())
        return;
    if (EditorMode()) {
        // Accepting the text may remove rows, so the target is limited again and given up if no
        // row is left.
        SetEditorMode(false);
        Value = std::min(Value, FRows - 1);
        if (Value < 0)
            return;
        if (FStyle != mgsMultiRowSelect)
            SetMRAnchor(Value);
    }
    // A static row grid keeps its current column equal to the left one, so this is restored before
    // the row changes. Selecting the column may scroll, hence the left column is set again.
    if (FMode == mgmStatic && IsRowStyle(FStyle) && FCols > 0 && Col() != LeftCol()) {
        const int left = LeftCol();
        SetSelCol(left);
        SetLeftCol(left);
    }
    SetRow(Value);
}

// Never refuses a cell: it notifies OnSelectCell and repaints. MultiSelectRow and MultiSelectRange
// also call it with an unchanged cell, to announce a changed selection.
bool TMCustomGrid::SelectCell(int ACol, int ARow)
{
    if (FInSelectCell)
        return true;
    const int oldRow = Row();
    FSelectingCol = ACol;
    FSelectingRow = ARow;
    {
        // Blocks nested selections and makes GetSelCol and GetSelRow return the target. The scope
        // guard clears the flag even if the handler throws.
        FInSelectCell = true;
        TScopeExit done([this] { FInSelectCell = false; });
        if (OnSelectCell)
            OnSelectCell(this);
    }
    if (IsRowStyle(FStyle)) {
        InvalidateRowEx(oldRow);
        InvalidateRowEx(ARow);
    }
    return true;
}

// --- multi-row selection -----------------------------------------------------------------------

void TMCustomGrid::SetMRAnchor(int Value)
{
    // The anchor is -1 without rows. Outside the multi-row style it is the current row, whatever
    // value is passed.
    if (FRows <= 0)
        FMRAnchor = -1;
    else if (FStyle != mgsMultiRowSelect)
        FMRAnchor = GetSelRow();
    else
        FMRAnchor = std::clamp(Value, 0, FRows - 1);
}

bool TMCustomGrid::IsRowMultiSelected(int ARow)
{
    if (!IsRow(ARow))
        return false;
    // Without a set of selected rows, even in this style, the current row counts as the only
    // selected one. The count and index queries below fall back in the same way.
    if (FStyle == mgsMultiRowSelect)
        if (TJuvSetOfIntegers* set = InternalMultiSelectedRows())
            return set->Contains(ARow);
    return ARow == GetSelRow();
}

int TMCustomGrid::GetMultiSelectedRowCount()
{
    if (FRows <= 0)
        return 0;
    if (FStyle == mgsMultiRowSelect)
        if (TJuvSetOfIntegers* set = InternalMultiSelectedRows())
            return set->GetCount();
    // The current row counts as one. With a set the count can be 0, because the current row need
    // not be selected.
    return 1;
}

int TMCustomGrid::GetMultiSelectedRows(int Index)
{
    if (Index < 0 || FRows <= 0)
        return -1;
    if (FStyle == mgsMultiRowSelect)
        if (TJuvSetOfIntegers* set = InternalMultiSelectedRows())
            return Index < set->GetCount() ? set->GetValues(Index) : -1;
    return Index == 0 ? GetSelRow() : -1;
}

void TMCustomGrid::MultiSelectRow(int ARow, bool Select, bool Exclusive)
{
    const bool valid = IsRow(ARow);
    TJuvSetOfIntegers* set = FStyle == mgsMultiRowSelect ? InternalMultiSelectedRows() : nullptr;
    // The current row is the selection here, so selecting means moving to the row, and deselecting
    // has no effect.
    if (!set) {
        if (Select && valid)
            SetSelRow(ARow);
        return;
    }
    if (!Exclusive) {
        InternalMultiSelectRow(ARow, Select);
        return;
    }
    // Worked out before the set is touched. Selecting a row that already is the only one changes
    // nothing; clearing counts as a change only if something was selected.
    const bool changes = (Select && valid) ? !(set->GetCount() == 1 && set->Contains(ARow)) : !set->GetIsEmpty();
    // Only rows in view need a repaint. The range reaches one row past the count, to cover a row
    // that is partly visible at the bottom; the rest are dropped by Clear.
    const int first = TopRow();
    const int last = std::min(TopRow() + CalcVisibleMaxRowCount(), FRows - 1);
    for (int r = first; r <= last; ++r)
        if (r != ARow && set->Contains(r)) {
            set->Remove(r);
            InvalidateRowEx(r);
        }
    set->Clear();
    if (Select && valid) {
        set->Add(ARow);
        if (ARow >= first && ARow <= last)
            InvalidateRowEx(ARow);
    }
    if (changes)
        SelectCell(GetSelCol(), GetSelRow());
}

void TMCustomGrid::MultiSelectRange(int From, int To, bool Select, bool Exclusive)
{
    if (FStyle != mgsMultiRowSelect || !InternalMultiSelectedRows() || FRows <= 0)
        return;
    // Either order is accepted: an anchor of 7 and a target of 3 become the range 3 to 7.
    From = std::clamp(From, 0, FRows - 1);
    To = std::clamp(To, 0, FRows - 1);
    if (To < From)
        std::swap(From, To);
    const bool saved = FInSelectCell;
    // While the flag is set, GetSelCol and GetSelRow read these two fields, so they must hold the
    // current cell. In a nested call they already hold the outer target and are left alone.
    if (!saved) {
        FSelectingCol = Col();
        FSelectingRow = Row();
    }
    {
        // With the flag set, SelectCell returns at once, so changing many rows does not raise
        // OnSelectCell for each. The guard restores the former value, because an outer selection
        // may still be running.
        FInSelectCell = true;
        TScopeExit restore([this, saved] { FInSelectCell = saved; });
        for (int r = From; r <= To; ++r)
            InternalMultiSelectRow(r, Select);
        if (Exclusive)
            for (int r = 0; r < FRows; ++r)
                if (r < From || r > To)
                    InternalMultiSelectRow(r, false);
    }
    // One notification for the whole range. Inside an outer selection this does nothing.
    SelectCell(GetSelCol(), GetSelRow());
}

void TMCustomGrid::MultiSelectAll(bool Select)
{
    // Covers every row, so there is nothing outside to deselect. An empty grid or another style is
    // turned away by MultiSelectRange.
    MultiSelectRange(0, FRows - 1, Select, false);
}
