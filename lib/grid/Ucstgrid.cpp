/*
 * Implements the grid's settings, its logical row and column counts, its repaint regions and the
 * default answers to questions about a cell. The setters store a value and then, as needed,
 * measure the row height again and repaint. Invalidate is the common repaint path and first brings
 * the columns in step with the header, which the grid reaches through the slave it owns. FCols and
 * FRows are the logical counts, while the base grid keeps a spare cell when either is zero, so
 * code that takes a cell from outside checks it with IsCol, IsRow or IsCell. Most questions about
 * a cell go to an event handler, with defaults set before the call and limits such as read-only
 * applied after it. Work that must wait until construction is over is posted as messages and comes
 * back through Dispatch.
 */
#include "lib/grid/Ucstgrid.h"

#include <algorithm>

#include "lib/foundation/Juverror.h"
#include "lib/foundation/Juvtools.h"
#include "lib/grid/Umheader.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiScreen.h"

// --- construction ------------------------------------------------------------------------------

TMCustomGrid::TMCustomGrid(TComponent* owner) : TCustomGrid(owner)
{
    // SetRows uses this set without a null test, so it has to exist before the first logical row
    // count is set.
    FMultiSelected = std::make_unique<TJuvSetOfIntegers>(100);
    CommonConstruction();
}

TMCustomGrid::TMCustomGrid(TWinControl* parent) : TCustomGrid(nullptr)
{
    FMultiSelected = std::make_unique<TJuvSetOfIntegers>(100);
    CommonConstruction();
    SetParent(parent);
}

void TMCustomGrid::CommonConstruction()
{
    // Starts as wide as the system's vertical scroll bar; SetCheckboxWidth replaces it with a
    // value from 0 to 1000.
    FCheckboxWidth = GetSystemMetrics(SM_CXVSCROLL);
    SetFixedCols(0);
    SetFixedRows(0);
    // These are the base grid's counts, which do not go below one. The logical FCols and FRows are
    // not touched here.
    SetColCount(1);
    SetRowCount(1);
    SetBorderStyle(bsNone);
    SetAlign(alNone);
    SetOptions(goEditing | goTabs);
    SetGridLineWidth(0); // the grid draws its own lines
    SetDefaultDrawing(false);
    SetTabStop(true);
    // Unselected cells are painted in the window colour, as in every other list.
    SetColor(clWindow);
    SetBounds(Left(), Top(), 128, 128);
    // The slave stands for this grid towards a header: it reports header changes and asks for the
    // grid's size. Both callbacks capture the bare grid pointer, so the destructor clears them
    // before the slave goes.
    FSlave = new TMSlave(this, this);
    FSlave->OnNotify = [this](TMSlave* s, TMSlaveNotification n, int i) { SlaveNotify(s, n, i); };
    FSlave->OnGetSize = [this](TMSlave* s, int& w, int& h) { SlaveGetSize(s, w, h); };
    AutoAdjustRowHeight();
    // The window exists from the start here: what the platform does once a window is made.
    if (!ComponentState().Contains(csDesigning)) {
        // Posted rather than called, so the handlers run from the message loop, after the
        // constructors have finished. The two arrive in this order: the selected cell is scrolled
        // into view first, then the columns are fitted to the header.
        PostMessage(Handle(), WM_MGRID_HANDLECREATED, 0, 0);
        PostMessage(Handle(), WM_MGRID_ADJUSTTOHEADER, 0, 0);
    }
}

TMCustomGrid::~TMCustomGrid()
{
    // Set before anything is released: Invalidate, Notification and the message handlers test it,
    // so the steps below cause no header alignment or row measuring on a half-dismantled grid.
    FDestroying = true;
    FTreeBranches.reset();
    FTreeBranchesAllocated = 0;
    // Unregisters the grid, so the wallpaper is not left with a callback into a destroyed object.
    SetWallpaper(nullptr);
    if (FSlave) {
        // Deleting the slave unlinks it from its header and leader. With the callbacks cleared
        // first, that unlinking cannot call back into this grid.
        FSlave->OnNotify = nullptr;
        FSlave->OnGetSize = nullptr;
        delete FSlave;
        // Header() answers null and SetHeader does nothing from here on, because both test this
        // pointer.
        FSlave = nullptr;
    }
    FStateImageBmp.reset();
    FImageBmp.reset();
}

// --- properties --------------------------------------------------------------------------------

namespace {
/// Stores `value` in `field`; false, storing nothing, when the field holds it already.
template <class T> bool StoreNew(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void TMCustomGrid::SetWallpaper(TMWallpaper* value)
{
    if (value == FWallpaper)
        return;
    // The old wallpaper is let go before the new one is stored, so the grid is registered with one
    // wallpaper at a time. The wallpaper is not owned; the callback given below lets it tell the
    // grid to let go.
    if (FWallpaper)
        FWallpaper->UnregisterControl(this);
    FWallpaper = value;
    if (FWallpaper)
        FWallpaper->RegisterControl(this, [this](TMWallpaper* w) { WallpaperDetach(w); });
}

void TMCustomGrid::WallpaperDetach(TMWallpaper* Sender)
{
    // For the current wallpaper, SetWallpaper both unregisters the grid and clears the field. A
    // different sender is only unregistered, which leaves the current wallpaper in place.
    if (Sender == FWallpaper)
        SetWallpaper(nullptr);
    else if (Sender)
        Sender->UnregisterControl(this);
}

void TMCustomGrid::SetHideSelection(bool value)
{
    if (!StoreNew(FHideSelection, value))
        return;
    Invalidate();
}

void TMCustomGrid::SetShowEmptySelection(bool value)
{
    if (!StoreNew(FShowEmptySelection, value))
        return;
    // The setting concerns a grid without logical cells, so a grid that has cells, or is not the
    // active control, is not repainted.
    if ((FCols < 1 || FRows < 1) && MIsActiveControl())
        Invalidate();
}

void TMCustomGrid::SetMode(TMGridMode value)
{
    if (!StoreNew(FMode, value))
        return;
    // goEditing in the base options follows the mode: off for mgmStatic, on for every other value.
    if (FMode == mgmStatic)
        SetOptions(Options() & ~TGridOptions(goEditing));
    else
        SetOptions(Options() | goEditing);
}

void TMCustomGrid::SetStyle(TMGridStyle value)
{
    if (!StoreNew(FStyle, value))
        return;
    // Rows marked under the old style do not carry over, and the anchor for marking ranges starts
    // again at the selected row.
    if (TJuvSetOfIntegers* set = InternalMultiSelectedRows())
        set->Clear();
    SetMRAnchor(GetSelRow());
    Invalidate();
}

void TMCustomGrid::SetReadOnly(bool value)
{
    if (!StoreNew(FReadOnly, value))
        return;
    // An open editor was started under the old setting, and DoGetEditStyle answers differently
    // once FReadOnly changes, so it is cancelled before the current cell is visited again.
    CancelEditor();
    Navigate(mgnNoMove, false, mgrNone, false);
}

void TMCustomGrid::SetThumbTracking(bool value)
{
    if (!StoreNew(FThumbTracking, value))
        return;
    SetOptions(value ? Options() | goThumbTracking : Options() & ~TGridOptions(goThumbTracking));
}

void TMCustomGrid::SetGridLineSize(int value)
{
    // Clamped before the comparison: with 3 stored, a request for 7 becomes 3 and counts as no
    // change.
    value = std::clamp(value, 0, 3);
    if (!StoreNew(FGridLineSize, value))
        return;
    // Only horizontal lines take part in the row height; a change of the vertical lines needs no
    // more than a repaint.
    if (FShowHorizontalLine)
        AutoAdjustRowHeight();
    if (FShowHorizontalLine || FShowVerticalLine)
        Invalidate();
}

void TMCustomGrid::SetShowHorizontalLine(bool value)
{
    if (!StoreNew(FShowHorizontalLine, value))
        return;
    if (FGridLineSize > 0) {
        AutoAdjustRowHeight();
        Invalidate();
    }
}

void TMCustomGrid::SetShowVerticalLine(bool value)
{
    if (!StoreNew(FShowVerticalLine, value))
        return;
    if (FGridLineSize > 0)
        Invalidate();
}

void TMCustomGrid::SetGridLineColor(TColor value)
{
    if (!StoreNew(FGridLineColor, value))
        return;
    if (FGridLineSize > 0 && (FShowHorizontalLine || FShowVerticalLine))
        Invalidate();
}

void TMCustomGrid::SetAutoRowHeight(bool value)
{
    // There is no test for an unchanged value, so setting the same value again still runs the
    // adjustment.
    FAutoRowHeight = value;
    AutoAdjustRowHeight();
}

void TMCustomGrid::SetLinesPerRow(int value)
{
    value = std::clamp(value, 1, 10);
    if (!StoreNew(FLinesPerRow, value))
        return;
    AutoAdjustRowHeight();
}

void TMCustomGrid::SetRowHeight(int value)
{
    // A height given by hand turns the automatic height off; SetAutoRowHeight(true) turns it on
    // again.
    FAutoRowHeight = false;
    SetDefaultRowHeight(value);
    Invalidate();
}

void TMCustomGrid::SetStateImages(TImageList* value) { SetImageList(FStateImages, value); }

void TMCustomGrid::SetImages(TImageList* value) { SetImageList(FImages, value); }

void TMCustomGrid::SetImageList(TImageList*& field, TImageList* value)
{
    if (value == field)
        return;
    TComponent* old = field;
    // The field must change before Borrow runs. Borrow compares the old list with the current
    // fields, and would take it as still in use if this field held it.
    field = value;
    Borrow(old, value);
    InvalidateColEx(0);
}

// The image lists and the picture list are borrowed: the grid asks to hear when one is freed.
// One component may serve in several roles; its notification stays while any still holds it.
void TMCustomGrid::Borrow(TComponent* old, TComponent* value)
{
    // Example: one list serves as both FStateImages and FImages, and only FImages is replaced. The
    // old list still equals FStateImages, so its notification stays; without it the grid would
    // keep a dangling pointer once the list is freed.
    if (old && old != FStateImages && old != FImages && old != FPictureList)
        RemoveFreeNotification(old);
    if (value)
        value->FreeNotification(this);
}

void TMCustomGrid::Notification(TComponent* component, TOperation operation)
{
    TCustomGrid::Notification(component, operation);
    if (operation != opRemove || !component)
        return;
    // References are dropped in any case, but a grid on its way out neither repaints nor measures
    // rows.
    const bool live = !FDestroying && !ComponentState().Contains(csDestroying);
    if (component == FStateImages || component == FImages) {
        // Two separate tests, because the same list may sit in both fields and both must be
        // cleared.
        if (component == FStateImages)
            FStateImages = nullptr;
        if (component == FImages)
            FImages = nullptr;
        if (live)
            InvalidateColEx(0);
    }
    if (component == FPictureList) {
        FPictureList = nullptr;
        if (live) {
            AutoAdjustRowHeight();
            Invalidate();
        }
    }
}

TMCustomHeader* TMCustomGrid::Header() const { return FSlave ? FSlave->Header() : nullptr; }

void TMCustomGrid::SetHeader(TMCustomHeader* value)
{
    if (FSlave)
        FSlave->SetHeader(value);
}

void TMCustomGrid::SetCheckboxWidth(int value)
{
    FCheckboxWidth = std::clamp(value, 0, 1000);
    Invalidate();
}

void TMCustomGrid::SetControlDrawStyle(TKVRControlDrawStyle value)
{
    if (!StoreNew(FControlDrawStyle, value))
        return;
    SetBounds(Left(), Top(), Width(), Height());
    Invalidate();
}

namespace {
// Aero colours repaint only when they can be seen: enabled for the focus frame, disabled for the
// disabled set, and never while loading, designing or hidden.
bool AeroColorVisible(TMCustomGrid* g, bool forEnabled)
{
    if (g->ComponentState().Contains(csLoading) || g->ComponentState().Contains(csDesigning) || !g->Showing())
        return false;
    return g->Enabled() == forEnabled;
}

// Stores an aero colour and repaints when the grid shows it.
void StoreAeroColor(TMCustomGrid* g, TColor& field, TColor value, bool forEnabled)
{
    if (!StoreNew(field, value))
        return;
    if (AeroColorVisible(g, forEnabled))
        g->Invalidate();
}
} // namespace

void TMCustomGrid::SetAeroColorFocusFrame(TColor value) { StoreAeroColor(this, FAeroColorFocusFrame, value, true); }

void TMCustomGrid::SetAeroColorDisabledBk(TColor value) { StoreAeroColor(this, FAeroColorDisabledBk, value, false); }

void TMCustomGrid::SetAeroColorDisabledText(TColor value) { StoreAeroColor(this, FAeroColorDisabledText, value, false); }

void TMCustomGrid::SetAeroColorDisabledFrame(TColor value) { StoreAeroColor(this, FAeroColorDisabledFrame, value, false); }

void TMCustomGrid::SetGraphicHeightReserve(int value)
{
    value = std::clamp(value, 1, 256);
    if (!StoreNew(FGraphicHeightReserve, value))
        return;
    AutoAdjustRowHeight();
    Invalidate();
}

void TMCustomGrid::SetGraphicVerticalLayout(bool value)
{
    if (!StoreNew(FGraphicVerticalLayout, value))
        return;
    AutoAdjustRowHeight();
    Invalidate();
}

void TMCustomGrid::SetUniformImageBackground(bool value)
{
    if (!StoreNew(FUniformImageBackground, value))
        return;
    Invalidate();
}

void TMCustomGrid::SetPictureList(TMPicList* value)
{
    if (value == FPictureList)
        return;
    TComponent* old = FPictureList;
    // Stored before Borrow for the same reason as in SetImageList. Pictures can affect the row
    // height, so the height is adjusted before the repaint.
    FPictureList = value;
    Borrow(old, value);
    AutoAdjustRowHeight();
    Invalidate();
}

// --- logical counts and updates ----------------------------------------------------------------

bool TMCustomGrid::ChangeCount(int& Count, int Value)
{
    // Negative counts become 0, so -3 on an empty grid is no change and answers false.
    Value = std::max(0, Value);
    if (Value == Count)
        return false;
    // The editor is cancelled while the old count still holds, before its cell can fall outside
    // the grid.
    CancelEditor();
    Count = Value;
    return true;
}

// The base grid keeps at least one column and one row: an empty grid has a spare cell no logical
// cell stands for.
void TMCustomGrid::SetCols(int Value)
{
    if (!ChangeCount(FCols, Value))
        return;
    SetColCount(FCols > 0 ? FCols : 1);
    Invalidate();
}

void TMCustomGrid::SetRows(int Value)
{
    const int oldRows = FRows;
    if (!ChangeCount(FRows, Value))
        return;
    SetRowCount(FRows > 0 ? FRows : 1);
    int v;
    // Drops marked rows that no longer exist, from the highest down. With rows 1, 5 and 8 marked
    // and FRows now 4, it removes 8, then 5, and stops at 1. It relies on GetLast giving the
    // highest member.
    while (FMultiSelected->GetLast(v) && v >= FRows)
        FMultiSelected->Remove(v);
    // A multi-row grid that gains its first rows starts with the selected row marked. Otherwise a
    // missing (negative) anchor is set to the selected row, and one past the end is pulled back:
    // anchor 7 with 5 rows becomes 4. With no rows left it is set to -1, which counts as missing
    // when rows return.
    if (FStyle == mgsMultiRowSelect && oldRows == 0 && FRows > 0) {
        SetMRAnchor(GetSelRow());
        MultiSelectRow(GetSelRow(), true, false);
    } else if (FMRAnchor < 0 && FRows > 0)
        SetMRAnchor(GetSelRow());
    else if (FMRAnchor >= FRows)
        SetMRAnchor(FRows - 1);
    Invalidate();
}

void TMCustomGrid::EndUpdate()
{
    // Only the outermost call of a nested update repaints. The count is put back to 0 first,
    // because Invalidate aligns to the header only at exactly 0; a surplus call would otherwise
    // leave it negative and block that.
    if (--FUpdateCount <= 0) {
        FUpdateCount = 0;
        Invalidate();
    }
}

void TMCustomGrid::Invalidate()
{
    // While an update is counted, the header alignment is put off until EndUpdate calls here with
    // the count at 0. The repaint request itself is still passed on.
    if (FUpdateCount == 0 && !FDestroying && !IsAdjustedToHeader())
        AdjustToHeader();
    TCustomGrid::Invalidate();
}

void TMCustomGrid::SetEnabled(bool v)
{
    // Compared before the inherited call, which changes what Enabled() answers.
    const bool changed = v != Enabled();
    TCustomGrid::SetEnabled(v);
    if (changed)
        Invalidate();
}

int TMCustomGrid::ColumnsWidthBefore(int ACol)
{
    // Measures from the first visible column, not from column 0. With LeftCol 2 and columns 2 and
    // 3 being 40 and 60 wide, column 4 starts at 100. A column at or before LeftCol gives 0.
    int x = 0;
    for (int c = LeftCol(); c < ACol; ++c)
        x += ColWidths(c);
    return x;
}

void TMCustomGrid::ColumnExtent(int ACol, int& Left, int& Right)
{
    // A column scrolled off to the left keeps the empty extent 0..0, which the callers discard
    // because right is not greater than left.
    Left = Right = 0;
    if (ACol >= LeftCol()) {
        Left = ColumnsWidthBefore(ACol);
        Right = Left + ColWidths(ACol);
    }
}

void TMCustomGrid::RowExtent(int ARow, int& Top, int& Bottom)
{
    // All rows share one height, so the position is a product. With height 20 and TopRow 5, row 7
    // spans 40..60, while row 3 gives -40..-40, an empty extent that the callers drop after
    // raising the top to 0.
    Top = RowHeight() * (ARow - TopRow());
    Bottom = Top + (ARow >= TopRow() ? RowHeight() : 0);
}

void TMCustomGrid::InvalidateColEx(int ACol)
{
    if (!IsCol(ACol))
        return;
    const TRect cr = GetClientRect();
    int left, right;
    ColumnExtent(ACol, left, right);
    // The right edge of the last logical column, so the region never reaches into the empty space
    // beyond it or the spare column of an empty grid.
    const int end = ColumnsWidthBefore(FCols);
    left = std::max(0, left);
    if (left >= cr.Right)
        return;
    // Example: with a client width of 300, a last column spanning 250..350 is cut to 250..300.
    right = std::min({right, cr.Right, std::max(end, 0) > cr.Right ? cr.Right : end});
    if (right <= left)
        return;
    const TRect r{left, cr.Top, right, cr.Bottom};
    // The false asks Windows not to erase the background before the paint.
    InvalidateRect(Handle(), &r, false);
}

void TMCustomGrid::InvalidateRowEx(int ARow)
{
    if (!IsRow(ARow))
        return;
    const TRect cr = GetClientRect();
    int top, bottom;
    RowExtent(ARow, top, bottom);
    // The bottom of the last logical row: with 10 rows of 20 and TopRow 4 it is 120, and nothing
    // below that is invalidated.
    const int end = RowHeight() * (FRows - TopRow());
    top = std::max(0, top);
    if (top >= cr.Bottom)
        return;
    bottom = std::min({bottom, cr.Bottom, end});
    if (bottom <= top)
        return;
    const TRect r{cr.Left, top, cr.Right, bottom};
    InvalidateRect(Handle(), &r, false);
}

void TMCustomGrid::InvalidateCellEx(int ACol, int ARow)
{
    // The region is the overlap of the column's strip and the row's strip, each cut to the client
    // area and the last logical cell as in InvalidateColEx and InvalidateRowEx.
    if (!IsCell(ACol, ARow))
        return;
    const TRect cr = GetClientRect();
    int left, right;
    ColumnExtent(ACol, left, right);
    int top, bottom;
    RowExtent(ARow, top, bottom);
    left = std::max(0, left);
    top = std::max(0, top);
    if (left >= cr.Right || top >= cr.Bottom)
        return;
    right = std::min({right, cr.Right, ColumnsWidthBefore(FCols)});
    bottom = std::min({bottom, cr.Bottom, RowHeight() * (FRows - TopRow())});
    if (right <= left || bottom <= top)
        return;
    const TRect r{left, top, right, bottom};
    InvalidateRect(Handle(), &r, false);
}

// --- coordinates -------------------------------------------------------------------------------

bool TMCustomGrid::ScreenToCell(int X, int Y, int& ACol, int& ARow)
{
    const TPoint p = ScreenToClient(TPoint(X, Y));
    return ClientToCell(p.X, p.Y, ACol, ARow);
}

bool TMCustomGrid::ClientToCell(int X, int Y, int& ACol, int& ARow)
{
    MouseToCell(X, Y, ACol, ARow);
    // The base grid may answer with its spare cell or a place outside the cells. Each coordinate
    // is judged alone, so a point beside the last column can give ACol -1 with a valid ARow; the
    // result is true only when both are valid.
    if (!IsCol(ACol))
        ACol = -1;
    if (!IsRow(ARow))
        ARow = -1;
    return ACol >= 0 && ARow >= 0;
}

int TMCustomGrid::CalcVisibleMaxRowCount()
{
    // Guards the division below. Only whole rows count: a client height of 105 with rows of 20
    // gives 5, and a window lower than one row still gives 1.
    if (RowHeight() <= 0)
        return 1;
    return std::max(1, GetClientRect().Height() / RowHeight());
}

bool TMCustomGrid::MIsActiveControl()
{
    // On a form, the grid itself must be the active control. Without a form the focused window is
    // looked up and its parents are followed, so focus in a child of the grid counts too.
    if (TCustomForm* form = GetParentForm())
        return form->ActiveControl() == this;
    for (TControl* c = TWinControl::FindControl(GetFocus()); c; c = c->Parent())
        if (c == this)
            return true;
    return false;
}

// --- virtual cell protocol: defaults -----------------------------------------------------------

TColor TMCustomGrid::BackgroundColor(bool Highlighted)
{
    if (!Highlighted)
        return Color();
    // The Aero highlight is mixed from the grid's own colour and the focus frame colour, so the
    // text can stay in the font colour; ForegroundColor switches to clHighlightText only in the
    // classic style.
    if (FControlDrawStyle == kvrcdsAero)
        return JuvShiftColor(Color(), FAeroColorFocusFrame, 20, 0);
    return clHighlight;
}

TColor TMCustomGrid::ForegroundColor(bool Highlighted)
{
    if (Highlighted && FControlDrawStyle == kvrcdsClassic)
        return clHighlightText;
    return Font()->Color();
}

TJuvSetOfIntegers* TMCustomGrid::InternalMultiSelectedRows() { return FMultiSelected.get(); }

void TMCustomGrid::InternalMultiSelectRow(int ARow, bool Select)
{
    TJuvSetOfIntegers* set = InternalMultiSelectedRows();
    // Without a set, or when the row is already in the wanted state, nothing is repainted and
    // SelectCell is not called.
    if (!set || set->Contains(ARow) == Select)
        return;
    if (Select)
        set->Add(ARow);
    else
        set->Remove(ARow);
    InvalidateRowEx(ARow);
    // Called for the current cell, not for ARow: marking a row does not move the selection.
    SelectCell(GetSelCol(), GetSelRow());
}

void TMCustomGrid::BeforeGroupPaint() {}
void TMCustomGrid::AfterGroupPaint() {}

bool TMCustomGrid::GetCellBorderWidths(TRect& Borders, int, int)
{
    // Four border widths carried in a TRect, not a rectangle; the default is the same for every
    // cell.
    Borders = TRect(2, 2, 2, 2);
    return false;
}

bool TMCustomGrid::CanProcessKeyDown(unsigned short Key, TShiftState Shift)
{
    bool result = true;
    if (OnCanProcessKeyDown)
        OnCanProcessKeyDown(this, result, Key, Shift);
    return result;
}

void TMCustomGrid::ExpandOrCollapseTreeBranch(int ARow, bool Expand)
{
    // Starts at the current selection, so a handler that leaves it alone keeps the row, and one
    // that hides the selected row can name another.
    int newRow = GetSelRow();
    if (OnExpandOrCollapseTreeBranch)
        OnExpandOrCollapseTreeBranch(this, ARow, newRow, Expand);
    SetSelRow(newRow);
}

void TMCustomGrid::LastChanceAdjustAutoRowHeight(int&) {}
void TMCustomGrid::LastChanceAdjustTextRect(TRect&) {}

void TMCustomGrid::DoNavigation(TMGridNavigation Nav, int& ACol, int& ARow, int& ALeftCol, int& ATopRow,
                                bool& EdMode)
{
    // A handler that leaves this false gets the default navigation as well, working on whatever it
    // wrote to the position arguments.
    bool handled = false;
    if (OnNavigation)
        OnNavigation(this, Nav, ACol, ARow, ALeftCol, ATopRow, EdMode, handled);
    if (!handled)
        DefaultNavigation(Nav, ACol, ARow, ALeftCol, ATopRow, EdMode);
}

void TMCustomGrid::DoAcceptEditText(int ACol, int ARow, const AnsiString& Value, int SelIdx)
{
    if (OnAcceptText)
        OnAcceptText(this, ACol, ARow, Value, SelIdx);
}

void TMCustomGrid::DoEditButtonClick(int ACol, int ARow, bool& Down)
{
    if (OnButtonClick)
        OnButtonClick(this, ACol, ARow, Down);
}

void TMCustomGrid::GetCheckState(int ACol, int ARow, bool& Checked, bool& TriState, bool& Enabled, bool& Grayed)
{
    // These defaults stand for whatever the handler leaves alone: unchecked, two states, and
    // enabled unless the grid is read-only.
    Checked = TriState = false;
    Enabled = !FReadOnly;
    Grayed = FReadOnly;
    CallCheckStateEvents(ACol, ARow, Checked, TriState, Enabled, Grayed);
    // Applied after the handler, so it cannot override read-only. If it sets Enabled to true and
    // Grayed to false on a read-only grid, Enabled goes back to false, and the next step makes the
    // box grayed again.
    if (FReadOnly)
        Enabled = false;
    if (!Enabled)
        Grayed = true;
}

void TMCustomGrid::CallCheckStateEvents(int ACol, int ARow, bool& Checked, bool& TriState, bool& Enabled,
                                        bool& Grayed)
{
    // Only the most detailed handler assigned is called. The simpler ones leave the rest at the
    // caller's defaults: with OnGetCheckState, TriState and Grayed stay as GetCheckState set them.
    if (OnGetCheckTriState)
        OnGetCheckTriState(this, ACol, ARow, Checked, TriState, Enabled, Grayed);
    else if (OnGetCheckStateEx)
        OnGetCheckStateEx(this, ACol, ARow, Checked, Enabled, Grayed);
    else if (OnGetCheckState)
        OnGetCheckState(this, ACol, ARow, Checked, Enabled);
}

void TMCustomGrid::DoAcceptDateTime(int ACol, int ARow, TDateTime Value)
{
    if (OnAcceptDateTime)
        OnAcceptDateTime(this, ACol, ARow, Value);
}

void TMCustomGrid::DoGetDropList(int ACol, int ARow, TStrings* Strings, int& DropDownRows)
{
    if (OnGetDropList)
        OnGetDropList(this, ACol, ARow, Strings, DropDownRows);
}

void TMCustomGrid::DoPrepareCalendar(int ACol, int ARow, TMCalendarData& CalData)
{
    if (OnPrepareCalendar)
        OnPrepareCalendar(this, ACol, ARow, CalData);
}

void TMCustomGrid::DoGetBoldDays(int ACol, int ARow, int Year, int Month, TJuvSetOfIntegers* BoldDays)
{
    if (OnGetBoldDays)
        OnGetBoldDays(this, ACol, ARow, Year, Month, BoldDays);
}

int TMCustomGrid::GetFirstColTab(int ARow)
{
    int result = 0;
    if (OnGetFirstColTab)
        OnGetFirstColTab(this, ARow, result);
    return result;
}

int TMCustomGrid::GetEditedLine(int ACol, int ARow)
{
    if (FLinesPerRow <= 1 || !OnGetEditedLine)
        return 0;
    int line = 0;
    OnGetEditedLine(this, ACol, ARow, line);
    // Lines count from 0: with 3 lines per row, an answer of 5 becomes 2.
    return std::clamp(line, 0, FLinesPerRow - 1);
}

void TMCustomGrid::DoChangeFont(int ACol, int ARow, TFont* Font)
{
    if (OnChangeFont)
        OnChangeFont(this, ACol, ARow, Font);
}

void TMCustomGrid::DoGetEditStyle(int ACol, int ARow, TMEditStyle& EditStyle, bool& AllowEdit)
{
    // Set first, so a cell outside the grid, or a grid without a handler, comes back static and
    // not editable.
    EditStyle = mesStatic;
    AllowEdit = false;
    if (!IsCell(ACol, ARow))
        return;
    if (OnGetEditStyle)
        OnGetEditStyle(this, ACol, ARow, EditStyle, AllowEdit);
    // Read-only and static modes are applied after the handler.
    if (EditStyle == mesStatic)
        AllowEdit = false;
    else if (IsCheckStyle(EditStyle)) {
        // A check cell keeps its style in static mode and only loses editing. Read-only is not
        // applied here; GetCheckState disables the box for it.
        if (FMode == mgmStatic)
            AllowEdit = false;
    } else if (EditStyle != mesStatic) {
        // Static mode wins over read-only. In a merely read-only grid any other style, such as one
        // with a button or list, becomes a plain edit that does not allow changes.
        if (FMode == mgmStatic) {
            EditStyle = mesStatic;
            AllowEdit = false;
        } else if (FReadOnly) {
            EditStyle = mesEdit;
            AllowEdit = false;
        }
    }
}

void TMCustomGrid::DoCellClick(int ACol, int ARow, int X, int Y, TMouseButton Button, TShiftState Shift)
{
    if (!OnCellClick)
        return;
    // An exception from the handler is shown at once and goes no further, so the mouse handling
    // that led here carries on. The other event wrappers here let exceptions pass to their caller.
    try {
        OnCellClick(this, ACol, ARow, X, Y, Button, Shift);
    } catch (const Exception& e) {
        EMException::ShowExceptionNow(&e);
    } catch (...) {
        EMException::ShowExceptionNow(CurrentExceptionAsPlatform().get());
    }
}

void TMCustomGrid::DoGetEditLimit(int ACol, int ARow, int& Limit)
{
    if (OnGetEditLimit)
        OnGetEditLimit(this, ACol, ARow, Limit);
}

void TMCustomGrid::DoGetText(int ACol, int ARow, AnsiString& Txt)
{
    if (OnGetText)
        OnGetText(this, ACol, ARow, Txt);
}

void TMCustomGrid::DoGetEditText(int ACol, int ARow, AnsiString& Txt)
{
    // Without its own handler, editing starts from the text that is displayed.
    if (OnGetEditText)
        OnGetEditText(this, ACol, ARow, Txt);
    else if (OnGetText)
        OnGetText(this, ACol, ARow, Txt);
}

void TMCustomGrid::DoGetEditMask(int ACol, int ARow, AnsiString& Txt)
{
    if (OnGetEditMask)
        OnGetEditMask(this, ACol, ARow, Txt);
}

void TMCustomGrid::DoGetAlignment(int ACol, int ARow, TMAlignment& Al)
{
    if (!IsCell(ACol, ARow))
        return;
    // The header gives the alignment first, and the handler has the last word. Grid columns match
    // the active sections only, so inactive ones are not counted; without the bound check
    // GetActiveSections would raise for a column past the last of them.
    if (TMCustomHeader* h = Header())
        if (ACol < h->GetActiveSectionCount())
            Al = h->GetActiveSections(ACol)->Alignment();
    if (OnGetAlignment)
        OnGetAlignment(this, ACol, ARow, Al);
}

void TMCustomGrid::DoGetColors(int ACol, int ARow, TColor& BG, TColor& FG, bool Highlighted)
{
    if (OnGetColors)
        OnGetColors(this, ACol, ARow, BG, FG, Highlighted);
}

void TMCustomGrid::DoGetImages(int ACol, int ARow, bool& ShowStatPic, bool& ShowPic, int& StatPic, int& StatMask,
                               int& Pic, int& Mask, bool Highlighted)
{
    // The extended handler serves every column and replaces the simple one. OnGetImages is asked
    // for column 0 only and leaves ShowStatPic and ShowPic as the caller set them.
    if (OnGetImagesEx)
        OnGetImagesEx(this, ACol, ARow, ShowStatPic, ShowPic, StatPic, StatMask, Pic, Mask, Highlighted);
    else if (ACol == 0 && OnGetImages)
        OnGetImages(this, ARow, StatPic, StatMask, Pic, Mask, Highlighted);
}

// Both handlers are needed: one to describe the nodes and one to open and close them.
bool TMCustomGrid::TreeCapable() { return OnGetTreeNodeState && OnExpandOrCollapseTreeBranch; }

int TMCustomGrid::GetTreeNodeLevelAndState(int ARow, bool& HasChildren, bool& IsExpanded)
{
    HasChildren = IsExpanded = false;
    if (!TreeCapable())
        return -1;
    // -1 means the row is no tree node: the grid has no tree, the row does not exist, or the
    // handler gave no level.
    int level = -1;
    if (IsRow(ARow) && OnGetTreeNodeState)
        OnGetTreeNodeState(this, ARow, level, HasChildren, IsExpanded);
    return level;
}

// --- messages ----------------------------------------------------------------------------------

void TMCustomGrid::Dispatch(TMessage& message)
{
    // Messages listed here do not go on to the base grid by themselves; a handler that wants the
    // inherited work passes the message on, as KVRCMEnabledChanged does.
    switch (message.Msg) {
    case WM_MGRID_ADJUSTTOHEADER: WMAdjustToHeader(message); break;
    case WM_MGRID_ADJUSTHEADER: WMAdjustHeader(message); break;
    case WM_MGRID_AFTERGRIDENTER: WMAfterGridEnter(message); break;
    case WM_MGRID_HANDLECREATED: WMGridHandleCreated(message); break;
    case CM_ENABLEDCHANGED: KVRCMEnabledChanged(message); break;
    case CM_FONTCHANGED: CMFontChanged(message); break;
    default: TCustomGrid::Dispatch(message); break;
    }
}

void TMCustomGrid::KVRCMEnabledChanged(TMessage& Message)
{
    TCustomGrid::Dispatch(Message);
    Invalidate();
}

void TMCustomGrid::CMFontChanged(TMessage&)
{
    // An existing in-place editor is given the new font too, so it matches the cells around it.
    if (InplaceEditor())
        InplaceEditor()->SetFont(Font());
    AutoAdjustRowHeight();
}

void TMCustomGrid::FontChanged()
{
    TCustomGrid::FontChanged();
    // Runs the same steps as the message would, directly. CMFontChanged does not read the message,
    // so empty parameters are enough.
    TMessage m{CM_FONTCHANGED, 0, 0, 0};
    CMFontChanged(m);
}

void TMCustomGrid::WMAfterGridEnter(TMessage&)
{
    if (FDestroying || ComponentState().Contains(csDesigning))
        return;
    Navigate(mgnNoMove, false, mgrNone, false);
}

void TMCustomGrid::WMGridHandleCreated(TMessage&)
{
    if (FDestroying || ComponentState().Contains(csDesigning))
        return;
    const int selRow = GetSelRow();
    // The range of top rows that keeps the selected row fully in view. With row 12 selected and 5
    // rows visible it is 8..12: a top row of 3 moves to 8, one of 20 to 12, and one of 10 stays.
    // On an empty grid maxTop falls back to minTop.
    const int minTop = std::max(0, selRow + 1 - CalcVisibleMaxRowCount());
    const int maxTop = std::max(minTop, std::min(selRow, FRows - 1));
    if (TopRow() < minTop)
        SetTopRow(minTop);
    else if (TopRow() > maxTop)
        SetTopRow(maxTop);
    // The column matters only when single cells are selected; in the other styles the horizontal
    // position is left alone.
    if (FStyle == mgsCellSelect && FCols > 0) {
        const int selCol = GetSelCol();
        if (selCol < LeftCol())
            SetLeftCol(selCol);
        else {
            const int cw = GetClientRect().Width();
            // Walks left from the selected column to find the furthest left column that still
            // leaves it fully visible. With columns of 50, a client width of 120 and column 4
            // selected, the sums are 50, 100 and 150, so c ends at 3 and a smaller LeftCol is
            // moved there. If the selected column alone is too wide, c stays on it.
            int sum = 0, c = selCol;
            for (int i = selCol; i >= 0; --i) {
                sum += ColWidths(i);
                if (sum > cw)
                    break;
                c = i;
            }
            c = std::min(c, selCol);
            if (LeftCol() < c)
                SetLeftCol(c);
        }
    }
}
