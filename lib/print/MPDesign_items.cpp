// The designer's selection: the current item and kind, the item list, the update brackets,
// repainting of changed items, and the commands that add, delete and reorder items.

#include "lib/foundation/Juverror.h"
#include "lib/print/MPDesign.h"
#include "platform/ui/UiApplication.h"
#include "platform/win/WinDialogs.h"

namespace {

/// Restores a handler when the scope ends, also when an error passes.
template <class Event> class TDetached {
public:
    // Holds a reference to the event, so the control that owns it must outlive the guard.
    TDetached(Event& AEvent) : FEvent(AEvent), FSaved(AEvent) { FEvent = nullptr; }
    ~TDetached() { FEvent = FSaved; }

private:
    Event& FEvent;
    Event FSaved;
};

} // namespace

// --- references -----------------------------------------------------------------------------------

TCollection* TFmMPrintBandEditor::KindList(int Kind) const
{
    // KindSlot clamps first: kind -1 gives the rows and kind 7 the fields.
    switch (KindSlot(Kind)) {
    case dkRows: return FBand->Rows();
    case dkColumns: return FBand->Columns();
    case dkStyles: return FBand->Styles();
    default: return FBand->Fields();
    }
}

TPersistent* TFmMPrintBandEditor::ItemOf(const TMBandItemRef& ARef) const
{
    return ARef.Empty() ? nullptr : KindList(ARef.Kind)->FindItemID(ARef.ID);
}

// Item is only compared with the addresses in the four lists and never dereferenced, so any
// pointer may be passed. One that is not found gives the empty reference, with kind -1.
TMBandItemRef TFmMPrintBandEditor::RefOf(TPersistent* Item) const
{
    if (!Item)
        return {};
    for (int kind = dkRows; kind <= dkFields; ++kind) {
        TCollection* list = KindList(kind);
        for (int i = 0; i < list->Count(); ++i)
            if (list->Items(i) == Item)
                return {kind, list->Items(i)->ID()};
    }
    return {};
}

// --- selection ------------------------------------------------------------------------------------

void TFmMPrintBandEditor::SetCurrSelection(TPersistent* Item)
{
    // From here on only the reference counts. For an empty one the kind and its memory in FLast
    // stay as they are, and the current item is dropped.
    const TMBandItemRef ref = RefOf(Item);
    {
        // Pressing the kind button here must not run its click.
        AttachKindClicks(false);
        // The inner block ends before the lists are rebuilt and before the early return, so the
        // clicks are attached again in both cases.
        struct TReattach {
            TFmMPrintBandEditor* Form;
            ~TReattach() { Form->AttachKindClicks(true); }
        } reattach{this};
        if (!ref.Empty()) {
            FItemKind = ref.Kind;
            FLast[ref.Kind] = ref;
        }
        KindButton(FItemKind)->SetDown(true);
    }
    // The kind may have changed although the references match, as when both are empty. Nothing is
    // rebuilt then, so callers that change the kind rebuild the lists themselves.
    if (ref == FCurrItem)
        return;
    HidePropList(true);
    if (TMPrintBandPreview* preview = ActivePreview())
        preview->ChangeSelection(ItemOf(ref));
    // Must follow ChangeSelection, which reads the old item through CurrItem to repaint its
    // rectangle too. Set earlier, the old highlight would stay on the page.
    FCurrItem = ref;
    RecreateItemList();
    RecreatePropList();
}

// Two attempts: the remembered item, which is null once it has been deleted, then the first item
// of the list. With an empty list there is no current item afterwards.
void TFmMPrintBandEditor::ReselectSomething()
{
    SetCurrSelection(ItemOf(FLast[KindSlot(FItemKind)]));
    TCollection* list = KindList(FItemKind);
    if (!CurrItem() && list->Count() > 0)
        SetCurrSelection(list->Items(0));
}

void TFmMPrintBandEditor::RecreateItemList()
{
    // Changing the rows or the selected row could fire the select event, and its handler would
    // come back here through SetCurrSelection.
    TDetached<TNotifyEvent> detached(GrItems->OnSelectCell);
    TCollection* list = KindList(FItemKind);
    GrItems->SetRows(list->Count());
    if (auto* current = static_cast<TCollectionItem*>(CurrItem())) {
        // -1 when the current item belongs to another kind's list; the selected row is then left
        // alone.
        const int index = current->Collection() == list ? current->Index() : -1;
        if (index >= 0 && index < GrItems->Rows())
            GrItems->SetSelRow(index);
        GrItems->Invalidate();
    }
}

void TFmMPrintBandEditor::GrItemsGetText(TObject*, int, int ARow, AnsiString& Txt)
{
    TCollection* list = KindList(FItemKind);
    // The cast needs every item class of the four lists to derive from TMPrintNamedItem. A row
    // outside the list gives an empty text.
    Txt = ARow >= 0 && ARow < list->Count() ? static_cast<TMPrintNamedItem*>(list->Items(ARow))->Name()
                                            : AnsiString();
}

void TFmMPrintBandEditor::GrItemsSelectCell(TObject*)
{
    TCollection* list = KindList(FItemKind);
    const int row = GrItems->GetSelRow();
    TPersistent* item = row >= 0 && row < list->Count() ? list->Items(row) : nullptr;
    // Closes the editor while the item it belongs to is still the current one.
    GrProperties->HideEditorNoMove();
    SetCurrSelection(item);
}

void TFmMPrintBandEditor::SbItemKindClick(TObject* Sender)
{
    // Must run before the kind changes, so that the row is saved under the old kind. It also
    // empties the grid, so the same call inside SetCurrSelection cannot overwrite the new kind's
    // row.
    HidePropList(true);
    for (int kind = dkRows; kind <= dkFields; ++kind)
        if (Sender == KindButton(kind))
            FItemKind = kind;
    ReselectSomething();
    // SetCurrSelection returns early when the item stays the same, for example when the pressed
    // kind is clicked again. The property grid was emptied above, so both lists are rebuilt here
    // in any case.
    RecreateItemList();
    RecreatePropList();
}

// --- updates --------------------------------------------------------------------------------------

void TFmMPrintBandEditor::BeginUpdate()
{
    // FLast keeps its references, and from them EndUpdate finds a current item again.
    FCurrItem = {};
    ++FUpdateDepth;
}

void TFmMPrintBandEditor::EndUpdate()
{
    // Brackets may be nested: at depth 2 the inner call leaves 1 and returns, and the outer call
    // does the work.
    if (--FUpdateDepth > 0)
        return;
    SetCondensedQuietly();
    InvalidateSelection(nullptr);
    // Without remembering: the row saved last for this kind stays valid for the rebuild below.
    HidePropList(false);
    ReselectSomething();
    RecreateItemList();
    RecreatePropList();
}

void TFmMPrintBandEditor::InvalidateSelection(TPersistent* Item)
{
    if (GetUpdating())
        return;
    TMPrintBandPreview* preview = ActivePreview();
    if (!preview)
        return;
    TRect r, px;
    TColor colour;
    // The result is ignored on purpose. For null, a style or a field without its range the
    // rectangle is the whole band, which is then repainted.
    preview->GetItemRect(r, Item, colour);
    // A text page without cells has nothing to repaint and nothing to announce.
    if (!preview->BandRectToPixels(r, px))
        return;
    InvalidateRect(preview->Handle(), &px, true);
    if (FOnChange)
        FOnChange(FChangeSender);
}

// --- commands -------------------------------------------------------------------------------------

void TFmMPrintBandEditor::SbNewClick(TObject*)
{
    GrProperties->HideEditorNoMove();
    BeginUpdate();
    // Closes the update also when adding or copying throws; otherwise the depth would stay above 0
    // and repaints would stay off.
    struct TEnd {
        TFmMPrintBandEditor* Form;
        ~TEnd() { Form->EndUpdate(); }
    } end{this};
    switch (KindSlot(FItemKind)) {
    // SetCurrSelection records the new item in FLast even during the update, so EndUpdate keeps it
    // selected.
    case dkRows: SetCurrSelection(FBand->Rows()->Add()); break;
    case dkColumns: SetCurrSelection(FBand->Columns()->Add()); break;
    case dkStyles: {
        // Looked up before Add; null when no style was selected yet or the last one has been
        // deleted.
        auto* last = static_cast<TMPrintStyle*>(ItemOf(FLast[dkStyles]));
        TMPrintStyle* style = FBand->Styles()->Add();
        if (last)
            style->Assign(last);
        SetCurrSelection(style);
        break;
    }
    default: {
        auto* last = static_cast<TMPrintField*>(ItemOf(FLast[dkFields]));
        TMPrintField* field = FBand->Fields()->Add();
        if (last)
            field->Assign(last);
        // Comes after Assign, so that the new field's lines hold its name whatever was copied from
        // the last field.
        field->Lines()->SetText(field->Name());
        SetCurrSelection(field);
        break;
    }
    }
}

void TFmMPrintBandEditor::SbDelClick(TObject*)
{
    auto* current = static_cast<TCollectionItem*>(CurrItem());
    if (!current)
        return;
    const bool english = EMException::Language == 1;
    if (Application()->MessageBox(english ? "Confirm removal" : "Potwierdź usunięcie",
                                  english ? "Deleting object" : "Usuwanie obiektu", MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    HidePropList(true);
    TCollection* list = current->Collection();
    const int index = current->Index();
    // The next item, else the previous one: of three items, deleting index 0 selects index 1,
    // deleting index 2 selects index 1, and deleting a sole item selects nothing.
    TCollectionItem* next = index + 1 < list->Count() ? list->Items(index + 1)
                          : index > 0                 ? list->Items(index - 1)
                                                      : nullptr;
    // Taken before the deletion. An ID still finds the neighbour after its index has shifted.
    const TMBandItemRef nextRef = RefOf(next);
    // The current item goes before the deletion: repaints that the deletion causes must not
    // show it any more.
    FCurrItem = {};
    list->Delete(index);
    FCurrItem = nextRef;
    RecreateItemList();
    RecreatePropList();
}

void TFmMPrintBandEditor::SbUpClick(TObject*)
{
    // The current item is remembered by ID, so it stays current when its index changes, and the
    // rebuild moves the selected row along with it.
    if (auto* current = static_cast<TCollectionItem*>(CurrItem()); current && current->Index() > 0)
        current->SetIndex(current->Index() - 1);
    RecreateItemList();
}

void TFmMPrintBandEditor::SbDownClick(TObject*)
{
    if (auto* current = static_cast<TCollectionItem*>(CurrItem());
        current && current->Index() < current->Collection()->Count() - 1)
        current->SetIndex(current->Index() + 1);
    RecreateItemList();
}

void TFmMPrintBandEditor::CbCondensedClick(TObject*)
{
    FBand->SetTextCondensed(CbCondensed->Checked());
    ReturnToPrevControl();
    CbCondensed->SetTabStop(false);
}

void TFmMPrintBandEditor::SetCondensedQuietly()
{
    // Setting the check in code can fire OnClick, and CbCondensedClick would write to the band and
    // move the focus.
    TDetached<TNotifyEvent> detached(CbCondensed->OnClick);
    CbCondensed->SetChecked(FBand->TextCondensed());
}

// --- focus ----------------------------------------------------------------------------------------

void TFmMPrintBandEditor::GrEnter(TObject* Sender)
{
    // Null for a sender that is not a window control; ReturnToPrevControl then falls back to the
    // item list.
    FLastGrid = dynamic_cast<TWinControl*>(Sender);
}

void TFmMPrintBandEditor::ReturnToPrevControl()
{
    TWinControl* active = ActiveControl();
    if (active == GrItems || active == GrProperties)
        return;
    TWinControl* target = FLastGrid ? FLastGrid : GrItems;
    SetActiveControl(target);
    // A control that is hidden or disabled cannot take the focus; it is still made the active
    // control above.
    if (target->CanFocus())
        target->SetFocus();
}

// --- kind buttons ---------------------------------------------------------------------------------

TSpeedButton* TFmMPrintBandEditor::KindButton(int Kind) const
{
    switch (KindSlot(Kind)) {
    case dkRows: return SbRows;
    case dkColumns: return SbColumns;
    case dkStyles: return SbStyles;
    default: return SbFields;
    }
}

void TFmMPrintBandEditor::AttachKindClicks(bool Attach)
{
    for (int kind = dkRows; kind <= dkFields; ++kind) {
        if (Attach)
            KindButton(kind)->OnClick = [this](TObject* s) { SbItemKindClick(s); };
        else
            KindButton(kind)->OnClick = nullptr;
    }
}
