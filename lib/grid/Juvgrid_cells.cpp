// The data grid's cell questions and accepted edits, answered by the column's field on the
// cell's row before the events.

#include <algorithm>

#include "lib/grid/Juvgrid.h"
#include "lib/grid/Umheader.h"
#include "platform/rtl/RtlScope.h"

// Callers must set their defaults before the call: when the row cannot be reached, `work` does not
// run and their values stay as they were.
template <class Work> void TMDataGrid::OnRow(int ARow, Work&& work)
{
    // Inside a paint the bracket of the paint keeps the position: the record set moves once per
    // row, not twice per question.
    if (TMCustomDataSet* ds = FPaintDataSet; ds && UpdateCount() == 0) {
        // No way back is arranged here: AfterGroupPaint restores the position once for the whole
        // paint.
        ds->SetPosition(ARow);
        if (ds->GetPosition() == ARow)
            work(ds);
        return;
    }
    // Null also during an update, even when a paint has its record set saved, so no question moves
    // the record set then.
    TMCustomDataSet* ds = BeginScrollUpdate();
    if (!ds)
        return;
    // Set up before the move, so the position returns even if SetPosition raises. From position 3,
    // a question about row 7 goes to 7, runs `work` and returns to 3.
    TScopeExit back([this, ds] { EndScrollUpdate(ds); });
    ds->SetPosition(ARow);
    if (ds->GetPosition() == ARow)
        work(ds);
}

template <class Work> void TMDataGrid::OnRowField(int ACol, int ARow, bool cached, Work&& work)
{
    OnRow(ARow, [&](TMCustomDataSet* ds) {
        // A null in the cache is an answer too: the column has no field, and it is not searched
        // again. Outside a paint the cache is empty, so the field is looked up.
        TMField* field = cached && ds == FPaintDataSet && ACol >= 0 && ACol < int(FColumnFields.size())
                             ? FColumnFields[size_t(ACol)]
                             : DoGetFieldByColumn(ds, ACol);
        // A handler that picked the field may have moved the record set.
        if (ds->GetPosition() == ARow)
            work(ds, field);
    });
}

// --- texts -------------------------------------------------------------------------------------

void TMDataGrid::DoGetText(int ACol, int ARow, AnsiString& Txt)
{
    // Painting asks this for many cells, hence the cached field. The handler runs last and
    // receives the field's text, which it may keep or replace.
    OnRowField(ACol, ARow, true, [&](TMCustomDataSet*, TMField* f) {
        if (f)
            Txt = f->GetDisplayText();
        if (OnGetText)
            OnGetText(this, ACol, ARow, Txt);
    });
}

void TMDataGrid::DoGetEditText(int ACol, int ARow, AnsiString& Txt)
{
    // Without an OnGetEditText handler the display handler is asked, so a grid filled through
    // OnGetText alone gives its editor the same text.
    OnRowField(ACol, ARow, false, [&](TMCustomDataSet*, TMField* f) {
        if (f)
            Txt = f->GetEditText();
        if (OnGetEditText)
            OnGetEditText(this, ACol, ARow, Txt);
        else if (OnGetText)
            OnGetText(this, ACol, ARow, Txt);
    });
}

void TMDataGrid::DoGetEditLimit(int ACol, int ARow, int& Limit)
{
    // The field's limit is the starting value and the handler has the last word; the mask below
    // works the same way.
    OnRowField(ACol, ARow, false, [&](TMCustomDataSet*, TMField* f) {
        if (f)
            Limit = f->EditLimit();
        if (OnGetEditLimit)
            OnGetEditLimit(this, ACol, ARow, Limit);
    });
}

void TMDataGrid::DoGetEditMask(int ACol, int ARow, AnsiString& Txt)
{
    OnRowField(ACol, ARow, false, [&](TMCustomDataSet*, TMField* f) {
        if (f)
            Txt = f->EditMask;
        if (OnGetEditMask)
            OnGetEditMask(this, ACol, ARow, Txt);
    });
}

// --- editor support ----------------------------------------------------------------------------

void TMDataGrid::DoGetDropList(int ACol, int ARow, TStrings* Strings, int& DropDownRows)
{
    // The handler gets the list as the field left it, so it can add to the entries or start over.
    OnRowField(ACol, ARow, false, [&](TMCustomDataSet*, TMField* f) {
        if (f)
            f->GetDropList(Strings, DropDownRows);
        if (OnGetDropList)
            OnGetDropList(this, ACol, ARow, Strings, DropDownRows);
    });
}

void TMDataGrid::DoPrepareCalendar(int ACol, int ARow, TMCalendarData& CalData)
{
    OnRowField(ACol, ARow, false, [&](TMCustomDataSet*, TMField* f) {
        if (f)
            f->PrepareCalendar(CalData);
        if (OnPrepareCalendar)
            OnPrepareCalendar(this, ACol, ARow, CalData);
    });
}

void TMDataGrid::DoGetBoldDays(int ACol, int ARow, int Year, int Month, TJuvSetOfIntegers* BoldDays)
{
    // Field and handler share one set: the handler sees the days the field put in and can add or
    // remove some.
    OnRowField(ACol, ARow, false, [&](TMCustomDataSet*, TMField* f) {
        if (f)
            f->GetBoldDays(Year, Month, BoldDays);
        if (OnGetBoldDays)
            OnGetBoldDays(this, ACol, ARow, Year, Month, BoldDays);
    });
}

// --- accepted edits: the handler, else the field on the row ------------------------------------

void TMDataGrid::DoAcceptEditText(int ACol, int ARow, const AnsiString& Value, int SelIdx)
{
    // Here the order is reversed: a handler takes the place of the field. Once OnAcceptText is set
    // the field is not written, so the handler has to store the value itself.
    OnRowField(ACol, ARow, false, [&](TMCustomDataSet*, TMField* f) {
        if (OnAcceptText)
            OnAcceptText(this, ACol, ARow, Value, SelIdx);
        else if (f)
            f->SetFromDropList(Value, SelIdx);
    });
}

void TMDataGrid::DoEditButtonClick(int ACol, int ARow, bool& Down)
{
    // As with accepted text, the field hears of the click only when the grid has no handler for
    // it.
    OnRowField(ACol, ARow, false, [&](TMCustomDataSet*, TMField* f) {
        if (OnButtonClick)
            OnButtonClick(this, ACol, ARow, Down);
        else if (f)
            f->RiseBtnClickEvent(Down);
    });
}

void TMDataGrid::DoAcceptDateTime(int ACol, int ARow, TDateTime Value)
{
    // The same rule for dates: either the handler stores the value or the field does, not both.
    OnRowField(ACol, ARow, false, [&](TMCustomDataSet*, TMField* f) {
        if (OnAcceptDateTime)
            OnAcceptDateTime(this, ACol, ARow, Value);
        else if (f)
            f->SetFromDateTimeEditor(Value);
    });
}

// --- edit style and check boxes ----------------------------------------------------------------

void TMDataGrid::DoGetEditStyle(int ACol, int ARow, TMEditStyle& EditStyle, bool& AllowEdit)
{
    // The answer for each early return, and for a row that cannot be reached: no editor.
    EditStyle = mesStatic;
    AllowEdit = false;
    const TMCustomDataSet* ds = DataSet();
    if (!IsCell(ACol, ARow) || !ds || !ds->Active() || UpdateCount() > 0)
        return;
    OnRowField(ACol, ARow, true, [&](TMCustomDataSet*, TMField* f) {
        if (f)
            f->RetrieveEditStyle(EditStyle, AllowEdit);
        if (OnGetEditStyle)
            OnGetEditStyle(this, ACol, ARow, EditStyle, AllowEdit);
    });
    // These rules come after the field and the handler, so neither can open an editor in a static
    // grid or make the text of a read-only one editable.
    switch (EditStyle) {
    case mesStatic: AllowEdit = false; break;
    case mesRightCheck:
    // A check style survives static mode because the box still has to be drawn; only the editing
    // is taken away.
    case mesLeftCheck:
        if (Mode() == mgmStatic)
            AllowEdit = false;
        break;
    // A drop-down style, for example, turns into mesStatic in a static grid and into a locked
    // mesEdit on a read-only record set.
    default:
        if (Mode() == mgmStatic) {
            EditStyle = mesStatic;
            AllowEdit = false;
        } else if (AnyReadOnly()) {
            // A read-only text editor: the text can be copied but not changed.
            EditStyle = mesEdit;
            AllowEdit = false;
        }
        break;
    }
}

void TMDataGrid::GetCheckState(int ACol, int ARow, bool& Checked, bool& TriState, bool& Enabled, bool& Grayed)
{
    Checked = TriState = false;
    Enabled = !ReadOnly();
    Grayed = ReadOnly();
    // Used twice: before the events, so handlers see the read-only state, and at the end, so a
    // handler cannot enable a box in a read-only grid. The second call also covers a row that was
    // not reached.
    auto applyReadOnly = [&] {
        if (AnyReadOnly())
            Enabled = false;
        if (!Enabled)
            Grayed = true;
    };
    OnRowField(ACol, ARow, true, [&](TMCustomDataSet*, TMField* f) {
        if (f)
            f->GetCheckState(Checked, Enabled);
        applyReadOnly();
        CallCheckStateEvents(ACol, ARow, Checked, TriState, Enabled, Grayed);
    });
    applyReadOnly();
}

// --- look: only the handlers, on the row -------------------------------------------------------

void TMDataGrid::DoGetAlignment(int ACol, int ARow, TMAlignment& Al)
{
    if (!IsCell(ACol, ARow))
        return;
    // The section's alignment, not the field's.
    if (TMCustomHeader* h = Header(); h && ACol < h->GetActiveSectionCount())
        Al = h->GetActiveSections(ACol)->Alignment();
    // The record set is moved only when there is a handler to ask; the section's alignment needs
    // no row.
    if (OnGetAlignment)
        OnRow(ARow, [&](TMCustomDataSet*) { OnGetAlignment(this, ACol, ARow, Al); });
}

void TMDataGrid::DoGetColors(int ACol, int ARow, TColor& BG, TColor& FG, bool Highlighted)
{
    // Without a handler the caller's colours stand and the record set is left alone. The font
    // below follows the same rule.
    if (OnGetColors)
        OnRow(ARow, [&](TMCustomDataSet*) { OnGetColors(this, ACol, ARow, BG, FG, Highlighted); });
}

void TMDataGrid::DoChangeFont(int ACol, int ARow, TFont* Font)
{
    if (OnChangeFont)
        OnRow(ARow, [&](TMCustomDataSet*) { OnChangeFont(this, ACol, ARow, Font); });
}

void TMDataGrid::DoGetImages(int ACol, int ARow, bool& ShowStatPic, bool& ShowPic, int& StatPic, int& StatMask,
                             int& Pic, int& Mask, bool Highlighted)
{
    // OnGetImages speaks for column 0 alone, OnGetImagesEx for every column; other cells need no
    // move of the record set.
    if (OnGetImagesEx || (ACol == 0 && OnGetImages))
        OnRow(ARow, [&](TMCustomDataSet*) {
            TMCustomGrid::DoGetImages(ACol, ARow, ShowStatPic, ShowPic, StatPic, StatMask, Pic, Mask, Highlighted);
        });
}

int TMDataGrid::GetFirstColTab(int ARow)
{
    int result = 0;
    if (OnGetFirstColTab)
        OnRow(ARow, [&](TMCustomDataSet*) { OnGetFirstColTab(this, ARow, result); });
    return result;
}

int TMDataGrid::GetEditedLine(int ACol, int ARow)
{
    if (LinesPerRow() < 2 || !OnGetEditedLine)
        return 0;
    int line = 0;
    OnRow(ARow, [&](TMCustomDataSet*) { OnGetEditedLine(this, ACol, ARow, line); });
    // With three lines per row, an answer of 5 becomes 2 and -1 becomes 0.
    return std::clamp(line, 0, LinesPerRow() - 1);
}
