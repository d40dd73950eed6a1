// The named-item pattern of the band's lists, and the columns and rows.

#include <algorithm>

#include "lib/foundation/ItemNames.h"
#include "lib/foundation/Juvtools.h"
#include "lib/print/Mprnband.h"
#include "lib/print/Mprnband_p.h"
#include "platform/rtl/RtlText.h"

using namespace mprnband_detail;

// --- TMPrintNamedItem ---------------------------------------------------------------------------

TMPrintNamedItem::TMPrintNamedItem(TCollection* ACollection, const TMPrintItemKind& AKind)
    : TCollectionItem(ACollection)
    , FKind(AKind)
{
}

// Takes its error codes from the kind record, so each kind of item reports a bad name with its own
// message while the rule itself stays in item_names.
AnsiString TMPrintNamedItem::ValidateNameOf(const AnsiString& AName, const TMPrintItemKind& AKind)
{
    return item_names::ValidateName<EMPrintError>(AName, AKind.IllegalChar, AKind.LeadingDigit);
}

// Both checks run before FName is written, so an exception from either leaves the old name in
// place. The comparison and the checks use the trimmed text, while the duplicate check is also
// handed the text as the caller typed it.
void TMPrintNamedItem::SetName(const AnsiString& Value)
{
    const AnsiString name = Trim(Value);
    if (name == FName)
        return;
    ValidateNameOf(name, FKind);
    item_names::CheckNameFree<EMPrintError>(this, name, FKind.NameInUse, Value);
    FName = name;
    // False means that only this item changed, so the list's Update receives the item instead of
    // null. For rows this means a rename does not rebuild the saved field lists.
    Changed(false);
}

bool TMPrintNamedItem::IsTheSameName(const AnsiString& A, const AnsiString& B)
{
    return item_names::IsTheSameName(A, B);
}

// Gives null for an item outside a list of this family, or in a list without a band, so callers
// have to test the result.
TMPrintBand* TMPrintNamedItem::GetBand() const
{
    auto* list = dynamic_cast<TMPrintItems*>(Collection());
    return list ? list->Band() : nullptr;
}

AnsiString TMPrintNamedItem::GetDisplayName() const
{
    return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

AnsiString TMPrintNamedItem::GetNamePath() const
{
    if (!FName.empty() && Collection())
        return Collection()->GetNamePath() + "." + FName;
    return TCollectionItem::GetNamePath();
}

// Takes the lowest free number, counting from 1: with numbers 1 and 3 in use, the new item gets 2.
// An item that is in no TMPrintItems list stays unnamed.
void TMPrintNamedItem::GiveAutomaticName()
{
    auto* list = dynamic_cast<TMPrintItems*>(Collection());
    if (!list)
        return;
    for (int n = 1;; ++n) {
        const AnsiString name = AnsiString(FKind.AutoNamePrefix) + IntToStr(n);
        if (list->FindItem(name))
            continue;
        try {
            SetName(name);
        } catch (...) {
            // The item keeps its empty name.
        }
        // Reached whether or not SetName succeeded, so only the first free name is tried and a
        // refused name cannot make the loop run on.
        return;
    }
}

// Used by the Assign methods. If the target list already has an item of the source's name, as when
// copying within one list, the target keeps its own name and only the other values are copied.
void TMPrintNamedItem::AssignName(const TMPrintNamedItem* ASource)
{
    auto* list = dynamic_cast<TMPrintItems*>(Collection());
    if (list && list->FindItem(ASource->Name()))
        return;
    try {
        SetName(ASource->Name());
    } catch (...) {
        // A name that cannot be taken is skipped.
    }
}

bool TMPrintNamedItem::IsOfKind(const TPersistent* ASource) const
{
    return IsNameOfObjectParentClass(ASource, FKind.ClassName, true);
}

// --- TMPrintItems -----------------------------------------------------------------------------------

TMPrintItems::TMPrintItems(TCollectionItemFactory AFactory, TMPrintBand* ABand,
                           const TMPrintItemKind& AKind, const AnsiString& APropName)
    : TCollection(std::move(AFactory), ABand)
    , FBand(ABand)
    , FKind(AKind)
{
    SetPropName(APropName);
}

TPersistent* TMPrintItems::GetOwner() const
{
    return FBand;
}

// A miss gives null, and the naming methods rely on that to test whether a name is free.
// ItemByName is the variant for callers that need the item to exist.
TMPrintNamedItem* TMPrintItems::FindItem(const AnsiString& AName) const
{
    return item_names::Find<TMPrintNamedItem>(this, AName);
}

TMPrintNamedItem* TMPrintItems::ItemByName(const AnsiString& AName) const
{
    return item_names::ByName<EMPrintError, TMPrintNamedItem>(this, AName, FKind.NotFound);
}

TMPrintNamedItem* TMPrintItems::CheckedItem(int AIndex) const
{
    return item_names::At<EMPrintError, TMPrintNamedItem>(*this, AIndex, FKind.IndexOutOfBounds);
}

// The static_cast relies on the list's factory creating TMPrintNamedItem descendants, as the
// factories passed by the columns and rows lists do. A new kind of list must keep to this.
TMPrintNamedItem* TMPrintItems::AddItem()
{
    TCollectionItem* item = TCollection::Add();
    if (!item)
        Raise(FKind.NotAdded, "");
    return static_cast<TMPrintNamedItem*>(item);
}

void TMPrintItems::Update(TCollectionItem* AItem)
{
    if (FBand)
        FBand->InvalidateDesignPreview(AItem);
}

// --- TMPrintColumn --------------------------------------------------------------------------------

const TMPrintItemKind TMPrintColumn::ItemKind{"Column", "TMPrintColumn", 901, 902, 903, 904, 905, 906};

TMPrintColumn::TMPrintColumn(TCollection* ACollection)
    : TMPrintNamedItem(ACollection, ItemKind)
{
    // Must follow the base constructor, because the search for a free name goes through
    // Collection().
    GiveAutomaticName();
}

namespace {

// Moves the range ends of the band's fields that sit on `item` (a column or a row about to go)
// one item towards their other end; a range of that item alone is cleared.
template <class Item, class GetBegin, class GetEnd, class SetBegin, class SetEnd, class At>
void MoveRangesOff(TMPrintBand* band, Item* item, GetBegin getBegin, GetEnd getEnd,
                   SetBegin setBegin, SetEnd setEnd, At at)
{
    // The item must still be in its list at this point: its index and its neighbours' indexes
    // decide where the range ends move.
    const int me = item->Index();
    TMPrintFields* fields = band->Fields();
    for (int i = 0; i < fields->Count(); ++i) {
        TMPrintField* f = fields->GetFields(i);
        Item* b = getBegin(f);
        Item* e = getEnd(f);
        if (b != item && e != item)
            continue;
        // If the item at index 2 goes, a range from 2 to 5 begins at 3 afterwards, and a reversed
        // one from 2 to 0 begins at 1. The last two cases do the same for the end. The neighbour
        // exists in each case, because the other end lies on that side. A range with only one end
        // set, on this item, falls through to the clearing branch.
        if (e && e != item && me < e->Index())
            setBegin(f, at(me + 1));
        else if (e && e != item && me > e->Index())
            setBegin(f, at(me - 1));
        else if (b && b != item && me < b->Index())
            setEnd(f, at(me + 1));
        else if (b && b != item && me > b->Index())
            setEnd(f, at(me - 1));
        else {
            setBegin(f, nullptr);
            setEnd(f, nullptr);
        }
    }
}

} // namespace

// The ranges are adjusted only while the band lives on. When the band itself is being destroyed,
// its fields are left alone.
TMPrintColumn::~TMPrintColumn()
{
    TMPrintBand* band = GetBand();
    if (!band || band->Destroying())
        return;
    try {
        TMPrintColumns* cols = GetColumns();
        MoveRangesOff(
            band, this, [](TMPrintField* f) { return f->ColBegin(); },
            [](TMPrintField* f) { return f->ColEnd(); },
            [](TMPrintField* f, TMPrintColumn* c) { f->SetColBegin(c); },
            [](TMPrintField* f, TMPrintColumn* c) { f->SetColEnd(c); },
            [cols](int i) { return cols->GetColumns(i); });
    } catch (...) {
        // A destructor must not throw; the ranges are left as far as they got.
    }
}

TMPrintColumns* TMPrintColumn::GetColumns() const
{
    return dynamic_cast<TMPrintColumns*>(Collection());
}

void TMPrintColumn::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    Changed(true);
}

void TMPrintColumn::SetTextWidth(int Value)
{
    // Bounding comes before the comparison, so a value that is cut back to the current width
    // counts as no change and notifies nobody.
    Value = BoundedSize(Value);
    if (Value == FTextWidth)
        return;
    FTextWidth = Value;
    Changed(true);
}

void TMPrintColumn::SetWidth(int Value)
{
    Value = BoundedSize(Value);
    if (Value == FWidth)
        return;
    FWidth = Value;
    // True reports the whole list as changed, since the width of one column shifts the left edge
    // of those after it.
    Changed(true);
}

// Only stores the bounded value. Unlike SetWidth, it does not call Changed.
void TMPrintColumn::SetDefaultWidth(int Value)
{
    FDefaultWidth = BoundedSize(Value);
}

void TMPrintColumn::SetDefaultTextWidth(int Value)
{
    FDefaultTextWidth = BoundedSize(Value);
}

// Computed afresh on each call from the columns before this one: after columns with real widths of
// 10 and 20, the result is 30. The first column, or one without a list, gives 0.
int TMPrintColumn::GetLeft() const
{
    int sum = 0;
    if (const TCollection* list = Collection())
        for (int i = 0, me = Index(); i < me; ++i)
            sum = AddSizes(sum, static_cast<TMPrintColumn*>(list->Items(i))->GetRealWidth());
    return sum;
}

int TMPrintColumn::GetTextLeft() const
{
    int sum = 0;
    if (const TCollection* list = Collection())
        for (int i = 0, me = Index(); i < me; ++i)
            sum = AddSizes(sum, static_cast<TMPrintColumn*>(list->Items(i))->GetRealTextWidth());
    return sum;
}

// A source that is not a column, null included, goes to the base Assign. The sizes are written
// straight to the fields, bypassing the setters and their Changed calls.
void TMPrintColumn::Assign(const TPersistent* Source)
{
    const auto* src = IsOfKind(Source) ? dynamic_cast<const TMPrintColumn*>(Source) : nullptr;
    if (!src) {
        TMPrintNamedItem::Assign(Source);
        return;
    }
    InUpdate(Collection(), [&] {
        AssignName(src);
        FActive = src->FActive;
        FTextWidth = src->FTextWidth;
        FDefaultTextWidth = src->FDefaultTextWidth;
        FWidth = src->FWidth;
        FDefaultWidth = src->FDefaultWidth;
    });
}

TMPrintColumns::TMPrintColumns(TMPrintBand* ABand)
    : TMPrintItems(ItemFactory<TMPrintColumn>(), ABand, TMPrintColumn::ItemKind, "Columns")
{
}

// --- TMPrintRow ----------------------------------------------------------------------------------------

const TMPrintItemKind TMPrintRow::ItemKind{"Row", "TMPrintRow", 911, 912, 913, 914, 915, 916};

TMPrintRow::TMPrintRow(TCollection* ACollection)
    : TMPrintNamedItem(ACollection, ItemKind)
{
    GiveAutomaticName();
}

TMPrintRow::~TMPrintRow()
{
    ClearAutoAdjustingFields();
    TMPrintBand* band = GetBand();
    if (!band || band->Destroying())
        return;
    try {
        TMPrintRows* rows = GetRows();
        MoveRangesOff(
            band, this, [](TMPrintField* f) { return f->RowBegin(); },
            [](TMPrintField* f) { return f->RowEnd(); },
            [](TMPrintField* f, TMPrintRow* r) { f->SetRowBegin(r); },
            [](TMPrintField* f, TMPrintRow* r) { f->SetRowEnd(r); },
            [rows](int i) { return rows->GetRows(i); });
    } catch (...) {
        // A destructor must not throw.
    }
}

TMPrintRows* TMPrintRow::GetRows() const
{
    return dynamic_cast<TMPrintRows*>(Collection());
}

// Changed(true) reaches TMPrintRows::Update with a null item, which would normally rebuild the
// saved field list of each row. A new height or active state does not alter which fields span a
// row, so saving is switched off for the call.
void TMPrintRow::ChangedKeepingAutoFields()
{
    TMPrintRows* rows = GetRows();
    if (!rows) {
        Changed(true);
        return;
    }
    rows->DisableSavingAutoAdjustFields();
    // Switches saving back on even if Changed throws; otherwise later changes would no longer
    // refresh the lists.
    TScopeExit enable([rows] { rows->EnableSavingAutoAdjustFields(); });
    Changed(true);
}

void TMPrintRow::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    ChangedKeepingAutoFields();
}

void TMPrintRow::SetTextHeight(int Value)
{
    Value = BoundedSize(Value);
    if (Value == FTextHeight)
        return;
    FTextHeight = Value;
    ChangedKeepingAutoFields();
}

void TMPrintRow::SetHeight(int Value)
{
    Value = BoundedSize(Value);
    if (Value == FHeight)
        return;
    FHeight = Value;
    ChangedKeepingAutoFields();
}

void TMPrintRow::SetDefaultHeight(int Value)
{
    FDefaultHeight = BoundedSize(Value);
}

void TMPrintRow::SetDefaultTextHeight(int Value)
{
    FDefaultTextHeight = BoundedSize(Value);
}

// The row counterpart of a column's left edge: below rows with real heights of 12 and 8, the top
// is 20.
int TMPrintRow::GetTop() const
{
    int sum = 0;
    if (const TCollection* list = Collection())
        for (int i = 0, me = Index(); i < me; ++i)
            sum = AddSizes(sum, static_cast<TMPrintRow*>(list->Items(i))->GetRealHeight());
    return sum;
}

int TMPrintRow::GetTextTop() const
{
    int sum = 0;
    if (const TCollection* list = Collection())
        for (int i = 0, me = Index(); i < me; ++i)
            sum = AddSizes(sum, static_cast<TMPrintRow*>(list->Items(i))->GetRealTextHeight());
    return sum;
}

void TMPrintRow::ClearAutoAdjustingFields()
{
    FAutoFields.clear();
    FAutoFields.shrink_to_fit();
}

// Collects the fields that adjust rows and whose range covers this one. The pointers are borrowed
// from the band, so the list is good only as long as those fields exist.
void TMPrintRow::SaveAutoAdjustingFields()
{
    ClearAutoAdjustingFields();
    TMPrintBand* band = GetBand();
    if (!band)
        return;
    const int me = Index();
    TMPrintFields* fields = band->Fields();
    for (int i = 0; i < fields->Count(); ++i) {
        TMPrintField* f = fields->GetFields(i);
        if (!f->AdjustRows() || !f->RowBegin() || !f->RowEnd())
            continue;
        const int a = f->RowBegin()->Index(), b = f->RowEnd()->Index();
        // The range ends may be in either order: with a = 4 and b = 2, row 3 still counts as
        // covered.
        if (me >= std::min(a, b) && me <= std::max(a, b))
            FAutoFields.push_back(f);
    }
}

void TMPrintRow::AutoAdjustToFields(bool ATextMode, bool AFromDefault)
{
    // With no saved fields the height stays as it is. Calling AdjustToFields with an empty list
    // would instead set it to the default or to 0.
    if (!FAutoFields.empty())
        AdjustToFields(FAutoFields.data(), int(FAutoFields.size()), ATextMode, AFromDefault);
}

void TMPrintRow::AdjustToFields(TMPrintField* const* Fields, int Count, bool ATextMode,
                                bool AFromDefault)
{
    // The starting value is a lower limit. From a default of 15, fields needing 12 and 20 give 20,
    // while fields needing 12 and 9 leave 15. Starting from 0, the fields alone decide, so the row
    // can also shrink.
    int height = AFromDefault ? (ATextMode ? FDefaultTextHeight : FDefaultHeight) : 0;
    // The copy guards against a field list that a rebuild changes while the fields measure.
    std::vector<TMPrintField*> fields(Fields, Fields + std::max(Count, 0));
    for (int i = int(fields.size()) - 1; i >= 0; --i) {
        int w = 0, h = 0;
        fields[size_t(i)]->ComputeRequiredSpace(w, h, ATextMode);
        height = std::max(height, h);
    }
    // Going through the setters bounds the result and keeps the saved field lists, so the same
    // fields can be used for the next adjustment.
    if (ATextMode)
        SetTextHeight(height);
    else
        SetHeight(height);
}

void TMPrintRow::Assign(const TPersistent* Source)
{
    const auto* src = IsOfKind(Source) ? dynamic_cast<const TMPrintRow*>(Source) : nullptr;
    if (!src) {
        TMPrintNamedItem::Assign(Source);
        return;
    }
    // The saved fields are dropped and not taken from the source, because they depend on a row's
    // own position in its list.
    ClearAutoAdjustingFields();
    InUpdate(Collection(), [&] {
        AssignName(src);
        FActive = src->FActive;
        FTextHeight = src->FTextHeight;
        FDefaultTextHeight = src->FDefaultTextHeight;
        FHeight = src->FHeight;
        FDefaultHeight = src->FDefaultHeight;
    });
}

TMPrintRows::TMPrintRows(TMPrintBand* ABand)
    : TMPrintItems(ItemFactory<TMPrintRow>(), ABand, TMPrintRow::ItemKind, "Rows")
{
}

void TMPrintRows::Update(TCollectionItem* AItem)
{
    if (!Band())
        return;
    // A null item stands for a change to the whole list, such as rows added, removed or moved,
    // after which each row may be covered by different fields. A change to a single item, or one
    // made while saving is disabled, keeps the lists. The preview is invalidated in either case.
    if (!AItem && FSavingDisabled == 0)
        for (int i = 0; i < Count(); ++i)
            static_cast<TMPrintRow*>(Items(i))->SaveAutoAdjustingFields();
    Band()->InvalidateDesignPreview(AItem);
}
