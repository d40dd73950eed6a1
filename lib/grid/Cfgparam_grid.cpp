// The configuration grid: a property sheet over a configuration's visible parameters.

#include "lib/grid/Cfgparam.h"

#include <algorithm>

#include "lib/grid/Umheader.h"

// Shows a configuration as rows of title and value, translating the grid's requests about a cell
// into calls on the parameter in that row. Setting a configuration registers the grid with it,
// builds the row map and sets the row count; later announcements come back through the Cfg methods
// and refresh the same two. Cell requests look the parameter up with RowToParam, let it fill in
// the value column, then pass on to the event handlers. Accepted edits go the other way: a
// grid-level handler takes them if assigned, otherwise the parameter stores them. A read-only
// state of either the grid or the configuration limits editing.
TMCfgGrid::TMCfgGrid(TComponent* owner)
    : TMCustomGrid(owner)
{
    CommonConstruction();
}

TMCfgGrid::TMCfgGrid(TWinControl* parent)
    : TMCustomGrid(parent)
{
    CommonConstruction();
}

void TMCfgGrid::CommonConstruction()
{
    SetMode(mgmPreferEdit);
    SetStyle(mgsRowSelect);
}

// Leaves the configuration so that its list of grids keeps no pointer to a destroyed grid.
TMCfgGrid::~TMCfgGrid() { SetConfig(nullptr); }

// --- configuration and columns -----------------------------------------------------------------

void TMCfgGrid::SetConfig(TMConfig* value)
{
    if (value == FConfig)
        return;
    if (FConfig)
        FConfig->RemoveGrid(this);
    FConfig = value;
    if (FConfig)
        FConfig->AddGrid(this);
    // The map still points at the previous configuration's parameters here, so it has to be
    // rebuilt before AdjustToConfig repaints or changes the row count.
    RebuildRowMap();
    AdjustToConfig();
}

void TMCfgGrid::SetTitleColumn(int value)
{
    // Refusing the other column's number keeps title and value in different columns, which the
    // cell methods rely on when they choose by column.
    if (value == FTitleColumn || value == FValueColumn)
        return;
    const int old = FTitleColumn;
    FTitleColumn = value;
    InvalidateColEx(old);
    InvalidateColEx(value);
}

void TMCfgGrid::SetValueColumn(int value)
{
    if (value == FValueColumn || value == FTitleColumn)
        return;
    const int old = FValueColumn;
    FValueColumn = value;
    InvalidateColEx(old);
    InvalidateColEx(value);
}

void TMCfgGrid::SetHeaderAlignment(bool value)
{
    if (value == FHeaderAlignment)
        return;
    FHeaderAlignment = value;
    InvalidateColEx(FValueColumn);
}

// --- rows --------------------------------------------------------------------------------------

void TMCfgGrid::RebuildRowMap()
{
    FRowMap.clear();
    if (!FConfig)
        return;
    TMCfgParams* params = FConfig->Params();
    for (int i = 0; i < params->Count(); ++i)
        if (auto* p = params->GetParams(i); p->Visible())
            FRowMap.push_back(p);
}

void TMCfgGrid::AdjustToConfig()
{
    const int visible = FConfig ? FConfig->Params()->GetVisibleCount() : 0;
    // An equal count can still hide a different set of parameters, for instance after one was
    // hidden and another shown, so everything is repainted.
    if (visible == Rows())
        Invalidate();
    else
        SetRows(visible);
}

void TMCfgGrid::SetRows(int)
{
    // While the grid itself is in an update the call has no effect and the row count stays as it
    // was.
    if (UpdateCount() > 0)
        return;
    TMCustomGrid::SetRows(FConfig ? FConfig->Params()->GetVisibleCount() : 0);
}

// Outside a collection update the row indexes the map directly, and a row past its end gives null.
// During an update the map may hold stale pointers, so the visible parameters are counted instead.
// With visible, hidden, visible and row 1, the first lowers row to 0, the hidden one is skipped
// without counting, and the third is returned.
TMCfgParam* TMCfgGrid::RowToParam(int row) const
{
    if (!FConfig || row < 0)
        return nullptr;
    TMCfgParams* params = FConfig->Params();
    if (params->UpdateCount() == 0)
        return size_t(row) < FRowMap.size() ? FRowMap[size_t(row)] : nullptr;
    // Inside an update of the collection its changes are not announced yet: count afresh.
    for (int i = 0; i < params->Count(); ++i)
        if (auto* p = params->GetParams(i); p->Visible() && row-- == 0)
            return p;
    return nullptr;
}

void TMCfgGrid::CfgDetach() { SetConfig(nullptr); }

void TMCfgGrid::CfgAdjust()
{
    RebuildRowMap();
    AdjustToConfig();
}

void TMCfgGrid::CfgInvalidateRow(int row) { InvalidateRowEx(row); }

void TMCfgGrid::CfgAcceptEditor()
{
    // Hiding the editor hands its text to the acceptance; a refusal raises from here.
    if (EditorMode())
        SetEditorMode(false);
}

void TMCfgGrid::CfgReadOnlyChanged()
{
    // Must be read before CancelEditor closes the editor. Reopening afterwards makes the grid ask
    // for the edit style again under the new read-only state.
    const bool wasEditing = EditorMode();
    CancelEditor();
    Invalidate();
    if (wasEditing)
        SetEditorMode(true);
}

// --- navigation --------------------------------------------------------------------------------

int TMCfgGrid::NonTitleColumn(int preferred, int fallback) const
{
    for (int c : {preferred, fallback})
        if (IsCol(c) && c != FTitleColumn)
            return c;
    for (int c = 0; c < Cols(); ++c)
        if (c != FTitleColumn)
            return c;
    // Reached when there are no columns or the only one is the title column; DoNavigation then
    // leaves the column alone.
    return -1;
}

void TMCfgGrid::DoNavigation(TMGridNavigation Nav, int& ACol, int& ARow, int& ALeftCol, int& ATopRow, bool& EdMode)
{
    // The starting cell is saved because both the handler and DefaultNavigation write through
    // these references.
    const int fromCol = ACol, fromRow = ARow;
    bool handled = false;
    if (OnNavigation)
        OnNavigation(this, Nav, ACol, ARow, ALeftCol, ATopRow, EdMode, handled);
    if (handled)
        return;
    DefaultNavigation(Nav, ACol, ARow, ALeftCol, ATopRow, EdMode);
    // The grid clamps the column afterwards: compare with the column it will really take.
    if (Cols() < 1 || std::clamp(ACol, 0, Cols() - 1) != FTitleColumn)
        return;
    // Shift+Tab back onto the title of the same row goes on to the previous parameter, so that
    // it keeps moving instead of bouncing back to the same value; Left stays on its row.
    if (Nav == mgnPrevious && ARow == fromRow && fromCol != FTitleColumn && fromRow > 0)
        --ARow;
    // With title column 0 and value column 1, a mgnPrevious step from column 1 of row 3 to column
    // 0 of row 3 ends in column 1 of row 2. From row 0 it returns to column 1 of row 0. The column
    // left behind is the second choice when the value column does not exist.
    const int col = NonTitleColumn(FValueColumn, fromCol);
    if (col >= 0)
        ACol = col;
}

// --- cells -------------------------------------------------------------------------------------

// A row without a parameter has no cells: nothing is asked of the handlers. In a parameter's row
// the value column is the parameter's own, and the handlers have the last word.

bool TMCfgGrid::ParamCellText(int ACol, int ARow, AnsiString& Txt, AnsiString (TMCfgParam::*Value)())
{
    TMCfgParam* p = RowToParam(ARow);
    if (!p)
        return false;
    if (ACol == FTitleColumn)
        Txt = p->Title();
    else if (ACol == FValueColumn)
        Txt = (p->*Value)();
    // True even for a column that is neither title nor value: Txt is then untouched, but the
    // inherited method still runs.
    return true;
}

template <class Work> bool TMCfgGrid::ForValueCell(int ACol, int ARow, Work&& work)
{
    TMCfgParam* p = RowToParam(ARow);
    if (p && ACol == FValueColumn)
        work(p);
    // Reports whether the row has a parameter, not whether work ran, so callers go on to the
    // inherited method for the other columns too.
    return p != nullptr;
}

void TMCfgGrid::DoGetText(int ACol, int ARow, AnsiString& Txt)
{
    if (ParamCellText(ACol, ARow, Txt, &TMCfgParam::GetDisplayText))
        TMCustomGrid::DoGetText(ACol, ARow, Txt);
}

void TMCfgGrid::DoGetEditText(int ACol, int ARow, AnsiString& Txt)
{
    if (ParamCellText(ACol, ARow, Txt, &TMCfgParam::GetEditText))
        TMCustomGrid::DoGetEditText(ACol, ARow, Txt);
}

void TMCfgGrid::DoGetEditMask(int ACol, int ARow, AnsiString& Txt)
{
    if (ForValueCell(ACol, ARow, [&](TMCfgParam* p) { Txt = p->EditMask(); }))
        TMCustomGrid::DoGetEditMask(ACol, ARow, Txt);
}

void TMCfgGrid::DoGetEditLimit(int ACol, int ARow, int& Limit)
{
    if (ForValueCell(ACol, ARow, [&](TMCfgParam* p) { Limit = p->EditLimit(); }))
        TMCustomGrid::DoGetEditLimit(ACol, ARow, Limit);
}

void TMCfgGrid::DoGetDropList(int ACol, int ARow, TStrings* Strings, int& DropDownRows)
{
    if (ForValueCell(ACol, ARow, [&](TMCfgParam* p) { p->GetDropList(Strings, DropDownRows); }))
        TMCustomGrid::DoGetDropList(ACol, ARow, Strings, DropDownRows);
}

void TMCfgGrid::DoPrepareCalendar(int ACol, int ARow, TMCalendarData& CalData)
{
    if (ForValueCell(ACol, ARow, [&](TMCfgParam* p) { p->PrepareCalendar(CalData); }))
        TMCustomGrid::DoPrepareCalendar(ACol, ARow, CalData);
}

void TMCfgGrid::DoGetBoldDays(int ACol, int ARow, int Year, int Month, TJuvSetOfIntegers* BoldDays)
{
    if (ForValueCell(ACol, ARow, [&](TMCfgParam* p) { p->GetBoldDays(Year, Month, BoldDays); }))
        TMCustomGrid::DoGetBoldDays(ACol, ARow, Year, Month, BoldDays);
}

void TMCfgGrid::DoAcceptEditText(int ACol, int ARow, const AnsiString& Value, int SelIdx)
{
    TMCfgParam* p = RowToParam(ARow);
    // An assigned handler replaces storing altogether, in every column; the parameter is then not
    // written from here. Without one, text for a column other than the value column is dropped.
    if (p && OnAcceptText)
        OnAcceptText(this, ACol, ARow, Value, SelIdx);
    else if (p && ACol == FValueColumn)
        p->SetFromDropList(Value, SelIdx);
}

void TMCfgGrid::DoAcceptDateTime(int ACol, int ARow, TDateTime Value)
{
    TMCfgParam* p = RowToParam(ARow);
    if (p && OnAcceptDateTime)
        OnAcceptDateTime(this, ACol, ARow, Value);
    else if (p && ACol == FValueColumn)
        p->SetFromDateTimeEditor(Value);
}

void TMCfgGrid::DoEditButtonClick(int ACol, int ARow, bool& Down)
{
    TMCfgParam* p = RowToParam(ARow);
    if (p && OnButtonClick)
        OnButtonClick(this, ACol, ARow, Down);
    else if (p && ACol == FValueColumn)
        p->RiseBtnClickEvent(Down);
}

void TMCfgGrid::DoGetColors(int ACol, int ARow, TColor& BG, TColor& FG, bool Highlighted)
{
    if (RowToParam(ARow))
        TMCustomGrid::DoGetColors(ACol, ARow, BG, FG, Highlighted);
}

void TMCfgGrid::DoGetImages(int ACol, int ARow, bool& ShowStatPic, bool& ShowPic, int& StatPic, int& StatMask,
                            int& Pic, int& Mask, bool Highlighted)
{
    if (RowToParam(ARow))
        TMCustomGrid::DoGetImages(ACol, ARow, ShowStatPic, ShowPic, StatPic, StatMask, Pic, Mask, Highlighted);
}

int TMCfgGrid::GetFirstColTab(int ARow) { return RowToParam(ARow) ? TMCustomGrid::GetFirstColTab(ARow) : 0; }

int TMCfgGrid::GetEditedLine(int ACol, int ARow)
{
    return RowToParam(ARow) ? TMCustomGrid::GetEditedLine(ACol, ARow) : 0;
}

void TMCfgGrid::DoChangeFont(int ACol, int ARow, TFont* Font)
{
    if (RowToParam(ARow))
        TMCustomGrid::DoChangeFont(ACol, ARow, Font);
}

void TMCfgGrid::DoGetEditStyle(int ACol, int ARow, TMEditStyle& EditStyle, bool& AllowEdit)
{
    // These defaults stand for rows without a parameter, and they are what a handler starts from
    // in columns other than the value column.
    EditStyle = mesStatic;
    AllowEdit = false;
    TMCfgParam* p = RowToParam(ARow);
    if (!p || !IsCell(ACol, ARow))
        return;
    if (ACol == FValueColumn) {
        EditStyle = p->EditStyle();
        AllowEdit = p->AllowEdit();
    }
    if (OnGetEditStyle)
        OnGetEditStyle(this, ACol, ARow, EditStyle, AllowEdit);
    // The limits below come after the handler, so it cannot lift them. A static style is never
    // editable.
    if (EditStyle == mesStatic)
        AllowEdit = false;
    else if (IsCheckStyle(EditStyle)) {
        // Check styles keep their style and, when locked, their AllowEdit as well; GetCheckState
        // applies the lock to them by disabling the box.
        if (Mode() == mgmStatic)
            AllowEdit = false;
    } else if (Mode() == mgmStatic) {
        EditStyle = mesStatic;
        AllowEdit = false;
    } else if (Locked()) {
        // A locked cell of any other style becomes a plain edit without editing, so a drop-down
        // style, for example, loses its list but still shows its text.
        EditStyle = mesEdit;
        AllowEdit = false;
    }
}

void TMCfgGrid::GetCheckState(int ACol, int ARow, bool& Checked, bool& TriState, bool& Enabled, bool& Grayed)
{
    const bool locked = Locked();
    TriState = Checked = false;
    Enabled = !locked;
    Grayed = locked;
    // Runs twice because both sources can set Enabled. On a locked grid the parameter may report
    // Enabled true; the first run turns it off and sets Grayed before the events see it, and the
    // second does so again if a handler switched it back on. A disabled box always ends up grayed.
    auto applyLock = [&] {
        if (locked)
            Enabled = false;
        if (!Enabled)
            Grayed = true;
    };
    if (TMCfgParam* p = RowToParam(ARow); p && ACol == FValueColumn) {
        p->GetCheckState(Checked, Enabled);
        applyLock();
    }
    CallCheckStateEvents(ACol, ARow, Checked, TriState, Enabled, Grayed);
    applyLock();
}

// Later sources override earlier ones: the header section, then the parameter unless
// HeaderAlignment is set, then the handler. A row without a parameter stops after the header
// section.
void TMCfgGrid::DoGetAlignment(int ACol, int ARow, TMAlignment& Al)
{
    if (!IsCell(ACol, ARow))
        return;
    // There may be fewer active sections than columns; a column beyond them keeps the alignment
    // passed in.
    if (TMCustomHeader* h = Header())
        if (ACol < h->GetActiveSectionCount())
            Al = h->GetActiveSections(ACol)->Alignment();
    TMCfgParam* p = RowToParam(ARow);
    if (!p)
        return;
    if (ACol == FValueColumn && !FHeaderAlignment)
        Al = p->Alignment();
    if (OnGetAlignment)
        OnGetAlignment(this, ACol, ARow, Al);
}
