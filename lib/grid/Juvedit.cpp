// The one-cell value editor and the editor that keeps its own value.

#include "lib/grid/Juvedit.h"

#include "lib/controls/Kvrcbox.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

// --- TMCustomEditor ----------------------------------------------------------------------------

TMCustomEditor::TMCustomEditor(TComponent* owner)
    : TMCustomGrid(owner)
{
    CommonConstruction();
}

TMCustomEditor::TMCustomEditor(TWinControl* parent)
    : TMCustomGrid(parent)
{
    CommonConstruction();
}

// Runs inside the constructor, where virtual calls stop at this class: the edit style of a derived
// editor is not seen yet, so a derived class whose frame depends on it has to measure the row
// again, as TMEditor does.
void TMCustomEditor::CommonConstruction()
{
    SetGridLineSize(0);
    SetShowHorizontalLine(false);
    SetShowVerticalLine(false);
    SetHeader(nullptr);
    SetScrollBars(ssNone);
    TMCustomGrid::SetCols(1);
    TMCustomGrid::SetRows(1);
    SetMode(mgmPreferEdit);
    SetStyle(mgsCellSelect);
    SetMAutoSize(true);
    // The row is measured first because SetBounds, reached through ReapplyBounds, takes the
    // control's height from it.
    AutoAdjustRowHeight();
    ReapplyBounds();
}

void TMCustomEditor::SetCols(int) { TMCustomGrid::SetCols(1); }
void TMCustomEditor::SetRows(int) { TMCustomGrid::SetRows(1); }

void TMCustomEditor::SetMAutoSize(bool value)
{
    SetAutoRowHeight(value);
    ReapplyBounds();
}

void TMCustomEditor::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // A call that arrives while the bounds are being set, or during destruction, goes straight to
    // the grid; otherwise the row and column changes below could start the whole adjustment again.
    if (FSettingBounds || ComponentState().Contains(csDestroying)) {
        TMCustomGrid::SetBounds(ALeft, ATop, AWidth, AHeight);
        return;
    }
    FSettingBounds = true;
    // Clears the flag also when an error passes; left set, it would switch off the adjustment for
    // good.
    TScopeExit done([this] { FSettingBounds = false; });
    // With a row of 21, a requested height of 50 becomes 21 when the row height is automatic;
    // otherwise the row becomes 50. A height of 0 or less leaves the row alone.
    if (AutoRowHeight())
        AHeight = RowHeight();
    else if (AHeight != RowHeight() && AHeight > 0) {
        // SetRowHeight switches AutoRowHeight off, which it already is.
        SetRowHeight(AHeight);
    }
    // The column has no width while the control is resized; only afterwards does ClientWidth give
    // the new width the cell has to fill, kept at 0 or more.
    SetColWidths(0, 0);
    TMCustomGrid::SetBounds(ALeft, ATop, AWidth, AHeight);
    SetColWidths(0, std::max(0, ClientWidth()));
}

void TMCustomEditor::GetCellColors(TColor& FG, TColor& BG, bool Highlighted)
{
    // The calls must name TMCustomGrid: this class's own overrides call GetCellColors, and going
    // through them would never end.
    FG = TMCustomGrid::ForegroundColor(Highlighted);
    BG = TMCustomGrid::BackgroundColor(Highlighted);
    if (Enabled())
        return;
    if (ControlDrawStyle() == kvrcdsAero) {
        FG = AeroColorDisabledText();
        BG = AeroColorDisabledBk();
        TKVRComboBox::GetColorOfControlsParent(BG, this);
    }
    if (OnGetDisabledColors)
        OnGetDisabledColors(this, FG, BG);
}

TColor TMCustomEditor::BackgroundColor(bool Highlighted)
{
    // Both colours are worked out for each query, so on a disabled editor OnGetDisabledColors runs
    // for every single colour asked.
    TColor fg, bg;
    GetCellColors(fg, bg, Highlighted);
    return bg;
}

TColor TMCustomEditor::ForegroundColor(bool Highlighted)
{
    TColor fg, bg;
    GetCellColors(fg, bg, Highlighted);
    return fg;
}

bool TMCustomEditor::GetCellBorderWidths(TRect& Borders, int ACol, int ARow)
{
    TMCustomGrid::GetCellBorderWidths(Borders, ACol, ARow);
    // Row height measuring asks for no cell (-1, -1): the editor has only one.
    (void)ACol;
    (void)ARow;
    // The result of the grid's version is dropped and only its widths are kept. The style of cell
    // (0, 0) decides: a check box gets no frame, everything else does.
    TMEditStyle style = mesStatic;
    bool allow = false;
    DoGetEditStyle(0, 0, style, allow);
    return !IsCheckStyle(style);
}

void TMCustomEditor::LastChanceAdjustAutoRowHeight(int& Height) { Height += 1; }

void TMCustomEditor::LastChanceAdjustTextRect(TRect& Rect)
{
    if (LinesPerRow() <= 1)
        Rect.Top -= 2;
}

void TMCustomEditor::DoGetCellStatus(int, int, bool& Highlighted, bool& Focused, bool& RowFocus)
{
    // The highlight follows the focus of the whole control, since a single cell has no selection
    // of its own to show.
    Highlighted = MIsActiveControl();
    Focused = RowFocus = false;
}

void TMCustomEditor::ResetView()
{
    InvalidateCellEx(0, 0);
    if (EditorMode())
        UpdateEditorContents();
}

void TMCustomEditor::ApplyModeToEditStyle(TMEditStyle& EditStyle, bool& AllowEdit, bool Editable)
{
    // In static mode mesDrop becomes mesStatic; in another mode but not editable it becomes
    // mesEdit with editing off. Check styles keep their style so that the box is still painted,
    // and `Editable` does not affect them here: GetCheckState does the read-only locking.
    if (EditStyle == mesStatic)
        AllowEdit = false;
    else if (IsCheckStyle(EditStyle)) {
        if (Mode() == mgmStatic)
            AllowEdit = false;
    } else if (Mode() == mgmStatic) {
        EditStyle = mesStatic;
        AllowEdit = false;
    } else if (!Editable) {
        EditStyle = mesEdit;
        AllowEdit = false;
    }
}

// --- TMEditor ----------------------------------------------------------------------------------

TMEditor::TMEditor(TComponent* owner)
    : TMCustomEditor(owner)
{
    // The frame depends on the edit style, which only now answers as this editor's.
    AutoAdjustRowHeight();
    ReapplyBounds();
}

TMEditor::TMEditor(TWinControl* parent)
    : TMEditor(static_cast<TComponent*>(nullptr))
{
    // The parent is set only after the delegated constructor has finished, with the row already
    // measured for this editor's style.
    SetParent(parent);
}

void TMEditor::SetText(const AnsiString& value)
{
    if (value == FText)
        return;
    // Stored before ResetView, because the refreshed cell and in-place editor read the text back
    // through DoGetText and DoGetEditText.
    FText = value;
    ResetView();
}

void TMEditor::SetAlignment(TMAlignment value)
{
    if (value == FAlignment)
        return;
    FAlignment = value;
    ResetView();
}

void TMEditor::SetEditStyle(TMEditStyle value)
{
    if (value == FEditStyle)
        return;
    // Must be stored before the row is measured: the measuring asks GetCellBorderWidths, which
    // reads the style through DoGetEditStyle.
    FEditStyle = value;
    // The frame (and so the auto row height) depends on the style.
    AutoAdjustRowHeight();
    ReapplyBounds();
    ResetView();
}

void TMEditor::SetDropList(const TStrings* value)
{
    if (value)
        FDropList->Assign(value);
}

void TMEditor::DoAcceptEditText(int ACol, int ARow, const AnsiString& Value, int SelIdx)
{
    if (!IsTheCell(ACol, ARow))
        return;
    // A handler takes over completely; Text stays as it was unless the handler calls SetText.
    // SelIdx reaches only the handler.
    if (OnAcceptText)
        OnAcceptText(this, 0, 0, Value, SelIdx);
    else
        SetText(Value);
}

void TMEditor::DoEditButtonClick(int ACol, int ARow, bool& Down)
{
    if (!IsTheCell(ACol, ARow))
        return;
    if (OnButtonClick)
        OnButtonClick(this, 0, 0, Down);
    else if (IsCheckStyle(FEditStyle))
        SetText(Down ? "1" : "0");
}

void TMEditor::GetCheckState(int ACol, int ARow, bool& Checked, bool& TriState, bool& Enabled, bool& Grayed)
{
    const bool locked = ReadOnly() || !IsTheCell(ACol, ARow);
    TriState = Checked = false;
    Enabled = !locked;
    Grayed = locked;
    if (IsTheCell(ACol, ARow)) {
        // Text "1" or " 2 " shows a checked box; empty or non-numeric text falls back to 0,
        // unchecked.
        Checked = StrToIntDef(Trim(FText), 0) != 0;
        CallCheckStateEvents(0, 0, Checked, TriState, Enabled, Grayed);
    }
    // Repeated after the events, so a handler cannot enable the box of a read-only editor. It may
    // disable an unlocked one, which then turns grey too.
    if (locked)
        Enabled = false;
    if (!Enabled)
        Grayed = true;
}

void TMEditor::DoAcceptDateTime(int ACol, int ARow, TDateTime Value)
{
    if (!IsTheCell(ACol, ARow))
        return;
    // DateToStr writes the date alone, so a time of day in Value does not get into Text.
    if (OnAcceptDateTime)
        OnAcceptDateTime(this, 0, 0, Value);
    else
        SetText(DateToStr(Value));
}

void TMEditor::DoGetDropList(int ACol, int ARow, TStrings* Strings, int& DropDownRows)
{
    if (!IsTheCell(ACol, ARow))
        return;
    // The editor's own lines and row count go in first; the grid's version runs last, on values
    // already filled in.
    if (Strings)
        Strings->Assign(FDropList.get());
    DropDownRows = FDropDownRows;
    TMCustomGrid::DoGetDropList(0, 0, Strings, DropDownRows);
}

void TMEditor::DoPrepareCalendar(int ACol, int ARow, TMCalendarData& CalData)
{
    if (IsTheCell(ACol, ARow))
        TMCustomGrid::DoPrepareCalendar(0, 0, CalData);
}

void TMEditor::DoGetBoldDays(int ACol, int ARow, int Year, int Month, TJuvSetOfIntegers* BoldDays)
{
    if (IsTheCell(ACol, ARow))
        TMCustomGrid::DoGetBoldDays(0, 0, Year, Month, BoldDays);
}

void TMEditor::DoGetEditStyle(int ACol, int ARow, TMEditStyle& EditStyle, bool& AllowEdit)
{
    // Both outputs are set before the cell test, so a query for another cell, such as (-1, -1),
    // gets a static style and not leftovers.
    EditStyle = mesStatic;
    AllowEdit = false;
    if (!IsTheCell(ACol, ARow))
        return;
    EditStyle = FEditStyle;
    AllowEdit = FAllowEdit;
    if (OnGetEditStyle)
        OnGetEditStyle(this, 0, 0, EditStyle, AllowEdit);
    // Applied after the handler, so static mode overrides whatever the handler chose, and
    // read-only does the same for styles other than check boxes.
    ApplyModeToEditStyle(EditStyle, AllowEdit, !ReadOnly());
}

void TMEditor::DoGetEditLimit(int ACol, int ARow, int& Limit)
{
    if (!IsTheCell(ACol, ARow))
        return;
    Limit = FEditLimit;
    TMCustomGrid::DoGetEditLimit(0, 0, Limit);
}

void TMEditor::DoGetText(int ACol, int ARow, AnsiString& Txt)
{
    if (!IsTheCell(ACol, ARow))
        return;
    Txt = FText;
    TMCustomGrid::DoGetText(0, 0, Txt);
}

void TMEditor::DoGetEditText(int ACol, int ARow, AnsiString& Txt)
{
    if (!IsTheCell(ACol, ARow))
        return;
    Txt = FText;
    TMCustomGrid::DoGetEditText(0, 0, Txt);
}

void TMEditor::DoGetEditMask(int ACol, int ARow, AnsiString& Txt)
{
    if (!IsTheCell(ACol, ARow))
        return;
    Txt = FEditMask;
    TMCustomGrid::DoGetEditMask(0, 0, Txt);
}

void TMEditor::DoGetAlignment(int ACol, int ARow, TMAlignment& Al)
{
    if (!IsTheCell(ACol, ARow))
        return;
    Al = FAlignment;
    if (OnGetAlignment)
        OnGetAlignment(this, 0, 0, Al);
}

void TMEditor::DoGetColors(int ACol, int ARow, TColor& BG, TColor& FG, bool Highlighted)
{
    if (IsTheCell(ACol, ARow))
        TMCustomGrid::DoGetColors(0, 0, BG, FG, Highlighted);
}
