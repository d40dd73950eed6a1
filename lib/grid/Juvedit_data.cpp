// The value editor of one field of a record set.

#include "lib/grid/Juvedit.h"

#include "platform/rtl/RtlText.h"

namespace {
// The order matters: null is ruled out first, and emptiness is asked only of an open set.
bool IsOpenWithRows(const TMCustomDataSet* ds) { return ds && ds->Active() && !ds->GetIsEmpty(); }
} // namespace

TMDataEditor::TMDataEditor(TComponent* owner)
    : TMCustomEditor(owner)
{
    CommonDataConstruction();
}

TMDataEditor::TMDataEditor(TWinControl* parent)
    : TMCustomEditor(parent)
{
    CommonDataConstruction();
}

void TMDataEditor::CommonDataConstruction()
{
    // Created without a record set. GetDataSet and SetDataSet use this object unchecked, so both
    // constructors must create it before anything asks for the set.
    FDataInterface = std::make_unique<TMDataInterface>(nullptr, this);
    // The lambda holds a bare `this`, which is why the destructor clears OnNotify before the
    // editor goes.
    FDataInterface->OnNotify = [this](TMDataInterface* s, TMDataInterfaceAction a, int i) {
        DataInterfaceNotify(s, a, i);
    };
}

TMDataEditor::~TMDataEditor()
{
    // Detaching notifies; the editor no longer reacts while it goes.
    FDataInterface->OnNotify = nullptr;
    // From here on GetDataSet must not be called, as it goes through this pointer.
    FDataInterface.reset();
}

void TMDataEditor::SetFieldName(const AnsiString& value)
{
    // Compared after trimming, so " Name " equals a stored "Name" and returns without a new check.
    const AnsiString name = Trim(value);
    if (name == FFieldName)
        return;
    FFieldName = TMField::ValidateName(name);
}

TMField* TMDataEditor::GetField() const
{
    TMCustomDataSet* ds = GetDataSet();
    // Looked up by name on each call and never kept, so the editor holds no field pointer that
    // could go stale when the set's fields change.
    return ds && !FFieldName.empty() ? ds->FindField(FFieldName) : nullptr;
}

TMField* TMDataEditor::LiveField(int ACol, int ARow) const
{
    // The content methods below start here. On null they return without touching their outputs, so
    // the caller's presets stand for a closed or empty set.
    if (!IsTheCell(ACol, ARow) || !IsOpenWithRows(GetDataSet()))
        return nullptr;
    return GetField();
}

void TMDataEditor::DataInterfaceNotify(TMDataInterface*, TMDataInterfaceAction Action, int)
{
    switch (Action) {
    case mdiaBeginUpdate:
        // The in-place editor is cancelled before the update starts, so text typed but not yet
        // accepted is dropped and cannot land in another row.
        CancelEditor();
        BeginUpdate();
        break;
    case mdiaEndUpdate:
        EndUpdate();
        // Comes after EndUpdate to refresh the cell once for the whole batch; position changes
        // that arrived in between were skipped below.
        ResetView();
        break;
    case mdiaBookmarkChanged: break;
    case mdiaPositionChanged:
    case mdiaScrollUpdate: {
        TMCustomDataSet* ds = GetDataSet();
        // Refreshes only when neither this editor nor the record set is in the middle of an
        // update, and only for an open set.
        if (UpdateCount() == 0 && ds && ds->Active() && ds->GetScrollUpdateCount() == 0)
            ResetView();
        break;
    }
    default: ResetView(); break;
    }
}

// --- cell (0, 0) ------------------------------------------------------------------------------

void TMDataEditor::DoGetText(int ACol, int ARow, AnsiString& Txt)
{
    if (TMField* f = LiveField(ACol, ARow)) {
        // The field supplies the text first and the grid's version gets it afterwards.
        // DoGetEditText does the same with the field's edit text, which may differ from the
        // displayed one.
        Txt = f->GetDisplayText();
        TMCustomGrid::DoGetText(0, 0, Txt);
    }
}

void TMDataEditor::DoGetEditText(int ACol, int ARow, AnsiString& Txt)
{
    if (TMField* f = LiveField(ACol, ARow)) {
        Txt = f->GetEditText();
        TMCustomGrid::DoGetEditText(0, 0, Txt);
    }
}

void TMDataEditor::DoGetEditMask(int ACol, int ARow, AnsiString& Txt)
{
    if (TMField* f = LiveField(ACol, ARow)) {
        Txt = f->EditMask;
        TMCustomGrid::DoGetEditMask(0, 0, Txt);
    }
}

void TMDataEditor::DoGetEditLimit(int ACol, int ARow, int& Limit)
{
    if (TMField* f = LiveField(ACol, ARow)) {
        Limit = f->EditLimit();
        TMCustomGrid::DoGetEditLimit(0, 0, Limit);
    }
}

void TMDataEditor::DoGetAlignment(int ACol, int ARow, TMAlignment& Al)
{
    // The field's alignment holds also while the set is closed or empty.
    TMField* f = IsTheCell(ACol, ARow) ? GetField() : nullptr;
    if (!f)
        return;
    // Assigned before the event, so the handler starts from the field's alignment and may replace
    // it.
    Al = f->Alignment();
    if (OnGetAlignment)
        OnGetAlignment(this, 0, 0, Al);
}

void TMDataEditor::DoGetDropList(int ACol, int ARow, TStrings* Strings, int& DropDownRows)
{
    if (TMField* f = LiveField(ACol, ARow)) {
        // The field fills the list and the row count before the grid's version sees them;
        // reversing the calls would let the field overwrite the grid's result.
        f->GetDropList(Strings, DropDownRows);
        TMCustomGrid::DoGetDropList(0, 0, Strings, DropDownRows);
    }
}

void TMDataEditor::DoPrepareCalendar(int ACol, int ARow, TMCalendarData& CalData)
{
    if (TMField* f = LiveField(ACol, ARow)) {
        f->PrepareCalendar(CalData);
        TMCustomGrid::DoPrepareCalendar(0, 0, CalData);
    }
}

void TMDataEditor::DoGetBoldDays(int ACol, int ARow, int Year, int Month, TJuvSetOfIntegers* BoldDays)
{
    if (TMField* f = LiveField(ACol, ARow)) {
        f->GetBoldDays(Year, Month, BoldDays);
        TMCustomGrid::DoGetBoldDays(0, 0, Year, Month, BoldDays);
    }
}

void TMDataEditor::DoAcceptEditText(int ACol, int ARow, const AnsiString& Value, int SelIdx)
{
    if (TMField* f = LiveField(ACol, ARow)) {
        // The handler replaces the field's own storing, so with OnAcceptText set the field changes
        // only if the handler changes it. Dates and button clicks follow the same rule.
        if (OnAcceptText)
            OnAcceptText(this, 0, 0, Value, SelIdx);
        else
            f->SetFromDropList(Value, SelIdx);
    }
}

void TMDataEditor::DoAcceptDateTime(int ACol, int ARow, TDateTime Value)
{
    if (TMField* f = LiveField(ACol, ARow)) {
        if (OnAcceptDateTime)
            OnAcceptDateTime(this, 0, 0, Value);
        else
            f->SetFromDateTimeEditor(Value);
    }
}

void TMDataEditor::DoEditButtonClick(int ACol, int ARow, bool& Down)
{
    if (TMField* f = LiveField(ACol, ARow)) {
        if (OnButtonClick)
            OnButtonClick(this, 0, 0, Down);
        else
            f->RiseBtnClickEvent(Down);
    }
}

void TMDataEditor::DoGetColors(int ACol, int ARow, TColor& BG, TColor& FG, bool Highlighted)
{
    // The field contributes no colours; it only decides whether the grid's version is asked at
    // all.
    if (LiveField(ACol, ARow))
        TMCustomGrid::DoGetColors(0, 0, BG, FG, Highlighted);
}

void TMDataEditor::DoGetEditStyle(int ACol, int ARow, TMEditStyle& EditStyle, bool& AllowEdit)
{
    EditStyle = mesStatic;
    AllowEdit = false;
    // Uses GetField and not LiveField, so the field's style is still retrieved while the set is
    // closed or empty. A field with mesDrop on a closed set ends as mesEdit without editing, or as
    // mesStatic in static mode.
    TMField* f = IsTheCell(ACol, ARow) ? GetField() : nullptr;
    if (!f)
        return;
    f->RetrieveEditStyle(EditStyle, AllowEdit);
    TMCustomDataSet* ds = GetDataSet();
    // The event is raised only when there is a current row for the handler to look at.
    if (OnGetEditStyle && IsOpenWithRows(ds))
        OnGetEditStyle(this, 0, 0, EditStyle, AllowEdit);
    // IsOpenWithRows stands before GetReadOnly because it also rules out a null set.
    ApplyModeToEditStyle(EditStyle, AllowEdit, !ReadOnly() && IsOpenWithRows(ds) && !ds->GetReadOnly());
}

void TMDataEditor::GetCheckState(int ACol, int ARow, bool& Checked, bool& TriState, bool& Enabled, bool& Grayed)
{
    TMField* f = LiveField(ACol, ARow);
    const bool locked = ReadOnly() || !f;
    TriState = Checked = false;
    Enabled = !locked;
    Grayed = locked;
    if (!f)
        return;
    // Only tightens the state: it can disable and grey the box but never enables it or removes the
    // grey.
    auto applyLock = [&] {
        if (locked)
            Enabled = false;
        if (!Enabled)
            Grayed = true;
    };
    f->GetCheckState(Checked, Enabled);
    // Applied twice. The field may have set Enabled to true on a read-only editor, so the events
    // must first get the locked state; the second call undoes an Enabled = true set by the events
    // themselves.
    applyLock();
    CallCheckStateEvents(0, 0, Checked, TriState, Enabled, Grayed);
    applyLock();
}
