// The text grid, and the data grid's link to its record set: rows, position, marks, the paint
// bracket and the notifications.

#include "lib/grid/Juvgrid.h"

#include "lib/grid/Umheader.h"
#include "platform/rtl/RtlScope.h"

// --- text grid ---------------------------------------------------------------------------------

TMTextGrid::TMTextGrid(TComponent* owner) : TMCustomGrid(owner) {}

TMTextGrid::TMTextGrid(TWinControl* parent) : TMCustomGrid(parent) {}

// --- data grid: construction -------------------------------------------------------------------

TMDataGrid::TMDataGrid(TComponent* owner) : TMCustomGrid(owner) { CommonConstruction(); }

TMDataGrid::TMDataGrid(TWinControl* parent) : TMCustomGrid(parent) { CommonConstruction(); }

// Both constructors end here, so a grid made for an owner and one placed on a window start alike:
// no record set, static mode, row selection.
void TMDataGrid::CommonConstruction()
{
    FDataInterface = std::make_unique<TMDataInterface>(nullptr, this);
    // The handler holds this grid by plain pointer, which is why the destructor clears it before
    // the link is destroyed.
    FDataInterface->OnNotify = [this](TMDataInterface* s, TMDataInterfaceAction a, int i) {
        DataInterfaceNotify(s, a, i);
    };
    SetMode(mgmStatic);
    SetStyle(mgsRowSelect);
}

TMDataGrid::~TMDataGrid()
{
    // The grid is going: leaving the record set needs no rebuild.
    FDestroying = true;
    // Cleared before the reset, so that a link leaving its record set cannot call into a grid that
    // is half gone.
    FDataInterface->OnNotify = nullptr;
    FDataInterface.reset();
    FColumnFields.clear();
}

TMCustomDataSet* TMDataGrid::DataSet() const
{
    // While the link reports leaving, the record set no longer counts as the grid's.
    return FDataInterface && !FDetaching ? FDataInterface->DataSet() : nullptr;
}

void TMDataGrid::SetDataSet(TMCustomDataSet* value) { FDataInterface->SetDataSet(value); }

bool TMDataGrid::Usable() const
{
    const TMCustomDataSet* ds = DataSet();
    return UpdateCount() == 0 && ds && ds->Active();
}

// A non-null result obliges the caller to one EndScrollUpdate with this same pointer; null means
// there is nothing to move and nothing to close.
TMCustomDataSet* TMDataGrid::BeginScrollUpdate()
{
    if (!Usable())
        return nullptr;
    TMCustomDataSet* ds = DataSet();
    ds->BeginScrollUpdate();
    return ds;
}

// Works on the pointer handed in and does not ask DataSet() again: by now that may answer null,
// and the bracket would stay open.
void TMDataGrid::EndScrollUpdate(TMCustomDataSet* DataSet)
{
    if (DataSet)
        DataSet->EndScrollUpdate();
}

bool TMDataGrid::AnyReadOnly() const
{
    const TMCustomDataSet* ds = DataSet();
    return ReadOnly() || (ds && ds->GetReadOnly());
}

// Columns count active sections only. With the sections Id, Note (inactive) and Price, column 1
// looks up the field named Price.
TMField* TMDataGrid::DoGetFieldByColumn(TMCustomDataSet* DataSet, int ACol)
{
    TMField* field = nullptr;
    // The range is checked first because GetActiveSections raises when there is no such active
    // section.
    if (TMCustomHeader* h = Header(); h && DataSet && ACol >= 0 && ACol < h->GetActiveSectionCount())
        field = DataSet->FindField(h->GetActiveSections(ACol)->Name());
    // Asked even when no field was found, so a handler can supply one for a column whose section
    // names none.
    if (OnGetFieldByColumn)
        OnGetFieldByColumn(this, field, DataSet, ACol);
    return field;
}

// --- rows and position -------------------------------------------------------------------------

void TMDataGrid::SetRows(int)
{
    // During an update the old count stays; the next Invalidate outside an update compares the
    // counts again.
    if (UpdateCount() > 0)
        return;
    const TMCustomDataSet* ds = DataSet();
    TMCustomGrid::SetRows(ds && ds->Active() ? ds->GetCount() : 0);
}

void TMDataGrid::SetSelRow(int Value)
{
    if (Value == GetSelRow() || UpdateCount() > 0)
        return;
    TMCustomDataSet* ds = DataSet();
    if (ds && ds->Active()) {
        ds->SetPosition(Value);
        // The record set decides where it lands: asked for row 12 but ending on 9, it makes the
        // grid select 9.
        TMCustomGrid::SetSelRow(ds->GetPosition());
    } else
        TMCustomGrid::SetSelRow(-1);
}

bool TMDataGrid::SelectCell(int ACol, int ARow)
{
    TMCustomDataSet* ds = DataSet();
    // Inside a scroll bracket the position is on loan and will be put back, so a selection must
    // not change it.
    if (UpdateCount() == 0 && ds && ds->Active() && ds->GetScrollUpdateCount() < 1) {
        // The move this causes is the grid's own: its notification must not move the grid again.
        const bool saved = FSelecting;
        FSelecting = true;
        // Puts back the earlier value, not plain false, so a nested call does not end the outer
        // call's protection. It also runs when SetPosition raises.
        TScopeExit restore([this, saved] { FSelecting = saved; });
        ds->SetPosition(ARow);
    }
    TMCustomGrid::SelectCell(ACol, ARow);
    return true;
}

void TMDataGrid::Invalidate()
{
    // Taking the count and position repaints, which comes back here: only the outer call syncs.
    if (FInInvalidate || FDestroying) {
        TMCustomGrid::Invalidate();
        return;
    }
    {
        FInInvalidate = true;
        TScopeExit done([this] { FInInvalidate = false; });
        if (UpdateCount() == 0) {
            TMCustomDataSet* ds = DataSet();
            if (ds && ds->Active()) {
                // The count comes before the position: when the record set grew from 5 to 8 rows
                // and stands on row 7, the grid must have that row before selecting it.
                if (ds->GetCount() != Rows())
                    SetRows(ds->GetCount());
                if (ds->GetPosition() != GetSelRow())
                    SetSelRow(ds->GetPosition());
            } else if (Rows() > 0)
                SetRows(0);
        }
    }
    TMCustomGrid::Invalidate();
}

// --- marks -------------------------------------------------------------------------------------

TJuvSetOfIntegers* TMDataGrid::InternalMultiSelectedRows()
{
    TMCustomDataSet* ds = DataSet();
    // This is the record set's own mark set. Changing it directly skips the notification that
    // InternalMultiSelectRow sends to the other grids.
    return ds && ds->Active() ? ds->BookmarkSet() : nullptr;
}

void TMDataGrid::InternalMultiSelectRow(int ARow, bool Select)
{
    TMCustomDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return;
    // Only marking checks the range, so a mark left beyond the end after the record set shrank can
    // still be removed.
    if (Select && (ARow < 0 || ARow >= ds->GetCount()))
        return;
    TJuvSetOfIntegers* marks = ds->BookmarkSet();
    // An unchanged mark sends no notification, which spares the grids a repaint.
    if (marks->Contains(ARow) == Select)
        return;
    if (Select)
        marks->Add(ARow);
    else
        marks->Remove(ARow);
    // Every grid on the record set repaints the row.
    ds->NotifyInterfaces(mdiaBookmarkChanged, ARow);
}

// --- paint -------------------------------------------------------------------------------------

void TMDataGrid::BeforeGroupPaint()
{
    // Opens the bracket that AfterGroupPaint closes. With null here, DrawCell paints the record
    // rows as background.
    FPaintDataSet = BeginScrollUpdate();
    if (!FPaintDataSet)
        return;
    FPaintDataSet->SetPosition(TopRow());
    // Fields are found once per paint; OnRowField then takes them from here and does not search
    // again for each cell.
    FColumnFields.assign(size_t(Cols()), nullptr);
    for (int i = 0; i < Cols(); ++i)
        FColumnFields[size_t(i)] = DoGetFieldByColumn(FPaintDataSet, i);
}

void TMDataGrid::AfterGroupPaint()
{
    FColumnFields.clear();
    TMCustomDataSet* ds = FPaintDataSet;
    // Emptied before the position goes back, so a cell question raised by that move opens its own
    // bracket and does not act as part of the paint.
    FPaintDataSet = nullptr;
    EndScrollUpdate(ds);
}

void TMDataGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState)
{
    if (!IsRow(ARow) || UpdateCount() > 0) {
        TMCustomGrid::DrawCell(ACol, ARow, ARect, AState);
        return;
    }
    // A row the record set cannot reach (it shrank since the rows were counted) is painted
    // empty, never left with what was there before.
    if (FPaintDataSet)
        FPaintDataSet->SetPosition(ARow);
    if (!FPaintDataSet || FPaintDataSet->GetPosition() != ARow) {
        DoPaintBackground(Canvas(), ARect, ARect.TopLeft(), BackgroundColor(false));
        return;
    }
    TMCustomGrid::DrawCell(ACol, ARow, ARect, AState);
}

// --- notifications -----------------------------------------------------------------------------

void TMDataGrid::DataInterfaceNotify(TMDataInterface*, TMDataInterfaceAction Action, int Index)
{
    if (FDestroying)
        return;
    TMCustomDataSet* ds = DataSet();
    switch (Action) {
    case mdiaDetached: {
        const bool saved = FDetaching;
        // With the flag up DataSet() answers null, so the refresh below works as if no record set
        // were linked.
        FDetaching = true;
        TScopeExit restore([this, saved] { FDetaching = saved; });
        CancelEditor();
        BeginUpdate();
        EndUpdate();
        break;
    }
    // The empty bracket makes the grid refresh as at the end of an update; inside an outer update
    // it merely nests.
    case mdiaAttached:
    case mdiaDeactivated:
    case mdiaActivated:
    case mdiaDeleted:
        CancelEditor();
        BeginUpdate();
        EndUpdate();
        break;
    // Leaves the update count raised until the matching mdiaEndUpdate. Meanwhile SetRows,
    // SetSelRow and the field lookups for cells do nothing.
    case mdiaBeginUpdate:
        CancelEditor();
        BeginUpdate();
        break;
    case mdiaEndUpdate: EndUpdate(); break;
    case mdiaInserted:
        SetEditorMode(false);
        BeginUpdate();
        EndUpdate();
        break;
    case mdiaFieldChanged: {
        TMCustomHeader* h = Header();
        if (UpdateCount() > 0 || !ds || !ds->Active() || !h)
            break;
        // A negative index means the whole record changed, so the full row is repainted.
        if (Index < 0)
            InvalidateRowEx(ds->GetPosition());
        else if (Index < ds->GetFieldCount()) {
            // Goes from field to name to section to column. With the sections A, B (inactive) and
            // C, a change in field C repaints column 1; an inactive section has no cell to
            // repaint.
            TMSection* s = h->FindSection(ds->Fields()->GetFields(Index)->FieldName());
            if (s && s->Active())
                InvalidateCellEx(h->GetActiveIndexOfSection(s->Index()), ds->GetPosition());
        }
        break;
    }
    case mdiaBookmarkChanged:
        if (UpdateCount() > 0 || !ds || !ds->Active())
            break;
        InvalidateRowEx(Index);
        SelectCell(GetSelCol(), GetSelRow());
        break;
    case mdiaPositionChanged:
    case mdiaScrollUpdate:
        // Moves inside a scroll bracket are temporary, and a move made by SelectCell is already
        // being shown, so neither is followed.
        if (UpdateCount() == 0 && ds && ds->Active() && ds->GetScrollUpdateCount() == 0 && !FSelecting)
            SetSelRow(ds->GetPosition());
        break;
    }
}
