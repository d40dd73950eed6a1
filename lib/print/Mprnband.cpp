// The band: its four lists, totals and copying.

#include "lib/print/Mprnband.h"

#include <algorithm>
#include <cstdint>

#include "lib/data/Umcustds.h"
#include "lib/print/Mprnband_p.h"

using namespace mprnband_detail;

// Each list receives this band as its back pointer while the band is still being built, and the
// members are initialised in declaration order, so a list constructor cannot rely on the lists
// after it.
TMPrintBand::TMPrintBand(TComponent* AOwner)
    : TComponent(AOwner)
    , FMeasureCanvas(std::make_unique<TCanvas>())
    , FColumns(std::make_unique<TMPrintColumns>(this))
    , FRows(std::make_unique<TMPrintRows>(this))
    , FStyles(std::make_unique<TMPrintStyles>(this))
    , FFields(std::make_unique<TMPrintFields>(this))
{
}

TMPrintBand::~TMPrintBand()
{
    // A designer still linked must not see the lists emptied.
    FDesigner = nullptr;
    FDesignerView = nullptr;
    // Empties both binding vectors, so no pointer to a field outlives the clearing below.
    UnbindFields();
    // Fields go first: columns, rows and styles then have no references to move.
    try {
        FFields->Clear();
        FStyles->Clear();
        FColumns->Clear();
        FRows->Clear();
    } catch (...) {
        // A destructor must not throw.
    }
    // Raised only after the clearing: items freed above still see Destroying() false and detach
    // from one another, while items left over after an exception are freed below with it true.
    FDestroying = true;
    // The binding vectors are declared after the lists, so implicit destruction would end them
    // first; freeing the lists here keeps the vectors alive for fields still leaving.
    FFields.reset();
    FStyles.reset();
    FColumns.reset();
    FRows.reset();
    FMeasureCanvas.reset();
}

namespace {

// The item type is taken from what the list's Find returns; decltype does not evaluate the call,
// so nothing is looked up.
template <class List, class Size> int Total(const List* list, Size size)
{
    int sum = 0;
    // AddSizes holds the sum at MaxPrintSizeSum: 1,074 columns of 1,000,000 would make
    // 1,074,000,000, just above the limit of 1,073,741,824.
    for (int i = 0; i < list->Count(); ++i)
        sum = AddSizes(sum, size(static_cast<decltype(list->Find(""))>(list->Items(i))));
    return sum;
}

} // namespace

int TMPrintBand::GetTotalWidth() const
{
    return Total(FColumns.get(), [](TMPrintColumn* c) { return c->GetRealWidth(); });
}

int TMPrintBand::GetTotalHeight() const
{
    return Total(FRows.get(), [](TMPrintRow* r) { return r->GetRealHeight(); });
}

int TMPrintBand::GetTextTotalWidth() const
{
    return Total(FColumns.get(), [](TMPrintColumn* c) { return c->GetRealTextWidth(); });
}

int TMPrintBand::GetTextTotalHeight() const
{
    return Total(FRows.get(), [](TMPrintRow* r) { return r->GetRealTextHeight(); });
}

void TMPrintBand::SetTextCondensed(bool Value)
{
    if (Value == FTextCondensed)
        return;
    FTextCondensed = Value;
    FModified = true;
}

void TMPrintBand::ClearAll()
{
    InUpdate(FFields.get(), [&] { FFields->Clear(); });
    InUpdate(FStyles.get(), [&] { FStyles->Clear(); });
    InUpdate(FRows.get(), [&] { FRows->Clear(); });
    InUpdate(FColumns.get(), [&] { FColumns->Clear(); });
    FTextCondensed = false;
}

void TMPrintBand::ForceAssign(const TMPrintBand* ASource)
{
    // Must come before ClearAll, which would otherwise empty the source as well.
    if (ASource == this)
        return;
    ClearAll();
    if (!ASource)
        return;
    FTextCondensed = ASource->FTextCondensed;
    // Add gives each new item an automatic name, which Assign then replaces with the source's name
    // unless this list already has it.
    auto copy = [](auto* target, const auto* source) {
        InUpdate(target, [&] {
            for (int i = 0; i < source->Count(); ++i)
                target->Add()->Assign(source->Items(i));
        });
    };
    // Fields come last: they refer to the columns, rows and styles already copied.
    copy(FColumns.get(), ASource->FColumns.get());
    copy(FRows.get(), ASource->FRows.get());
    copy(FStyles.get(), ASource->FStyles.get());
    copy(FFields.get(), ASource->FFields.get());
    // The rows were filled while the band had no fields, so their lists can only be completed now
    // that the fields have their ranges.
    for (int i = 0; i < FRows->Count(); ++i)
        FRows->GetRows(i)->SaveAutoAdjustingFields();
}

void TMPrintBand::InvalidateDesignPreview(TPersistent* AItem)
{
    // Set whether or not a designer is open.
    FModified = true;
    if (FDesignerView)
        FDesignerView->InvalidateSelection(AItem);
}

void TMPrintBand::SetColumns(const TMPrintColumns* Value)
{
    if (Value)
        FColumns->Assign(Value);
}

void TMPrintBand::SetRows(const TMPrintRows* Value)
{
    if (Value)
        FRows->Assign(Value);
}

void TMPrintBand::SetStyles(const TMPrintStyles* Value)
{
    if (Value)
        FStyles->Assign(Value);
}

void TMPrintBand::SetFields(const TMPrintFields* Value)
{
    if (!Value)
        return;
    FFields->Assign(Value);
    // Fields copied from another band take their row settings without the rows hearing of it.
    for (int i = 0; i < FRows->Count(); ++i)
        FRows->GetRows(i)->SaveAutoAdjustingFields();
}

// --- designed sizes --------------------------------------------------------------------------------

void TMPrintBand::StoreDefaultColumnWidths()
{
    for (int i = 0; i < FColumns->Count(); ++i) {
        TMPrintColumn* c = FColumns->GetColumns(i);
        // Takes the stored width, not the real one, so an inactive column keeps its size instead
        // of getting 0.
        c->SetDefaultWidth(c->Width());
        c->SetDefaultTextWidth(c->TextWidth());
    }
}

void TMPrintBand::RestoreDefaultColumnWidths()
{
    InUpdate(FColumns.get(), [&] {
        for (int i = 0; i < FColumns->Count(); ++i) {
            TMPrintColumn* c = FColumns->GetColumns(i);
            c->SetWidth(c->DefaultWidth());
            c->SetTextWidth(c->DefaultTextWidth());
        }
    });
}

void TMPrintBand::StoreDefaultRowHeights()
{
    for (int i = 0; i < FRows->Count(); ++i) {
        TMPrintRow* r = FRows->GetRows(i);
        r->SetDefaultHeight(r->Height());
        r->SetDefaultTextHeight(r->TextHeight());
    }
}

void TMPrintBand::RestoreDefaultRowHeights()
{
    FRows->DisableSavingAutoAdjustFields();
    // Declared before the update starts, so saving is enabled again only after the update has
    // ended, also when an exception leaves the function. Heights do not alter which rows a field
    // covers, so the existing lists stay valid.
    TScopeExit enable([this] { FRows->EnableSavingAutoAdjustFields(); });
    InUpdate(FRows.get(), [&] {
        for (int i = 0; i < FRows->Count(); ++i) {
            TMPrintRow* r = FRows->GetRows(i);
            r->SetHeight(r->DefaultHeight());
            r->SetTextHeight(r->DefaultTextHeight());
        }
    });
}

void TMPrintBand::AdjustColumnsToNewWidth(int ANewWidth)
{
    // Taken once, before any width changes; the test below also keeps the division from meeting
    // zero.
    const int total = GetTotalWidth();
    if (total < 1)
        return;
    InUpdate(FColumns.get(), [&] {
        // Rounding is carried along instead of adding up: three columns of 100 scaled to 100
        // become 33, 66 - 33 = 33 and 100 - 66 = 34. An inactive column is scaled too, but moves
        // neither sum. The 64-bit type keeps the product from overflowing.
        int64_t passed = 0; // old real widths of the columns passed
        int64_t placed = 0; // new real widths set so far
        for (int i = 0; i < FColumns->Count(); ++i) {
            TMPrintColumn* c = FColumns->GetColumns(i);
            const int w = c->Width();
            // Must be read before SetWidth replaces it.
            const int oldReal = c->GetRealWidth();
            // Each active column ends at the scaled place of its old right edge.
            c->SetWidth(int(int64_t(ANewWidth) * (passed + w) / total - placed));
            passed += oldReal;
            // Read back after SetWidth, so the next column makes up for a width that was clamped.
            placed += c->GetRealWidth();
        }
    });
}

// --- record-set binding ---------------------------------------------------------------------------------

void TMPrintBand::BindFieldsByName(TMCustomDataSet* ADataSet)
{
    // The two vectors are filled and emptied together, as equal positions form a pair. Print
    // fields without a match are left out, so positions here differ from those in FFields.
    FBoundPrintFields.clear();
    FBoundDataFields.clear();
    if (!ADataSet)
        return;
    for (int i = 0; i < FFields->Count(); ++i) {
        TMPrintField* field = FFields->GetFields(i);
        if (TMField* source = ADataSet->FindField(field->Name())) {
            FBoundPrintFields.push_back(field);
            FBoundDataFields.push_back(source);
        }
    }
}

void TMPrintBand::ForgetBoundField(TMPrintField* AField)
{
    // Runs backwards so that erasing does not shift entries still to be checked; the decrement
    // inside the test lets the unsigned index stop after 0.
    for (size_t i = FBoundPrintFields.size(); i-- > 0;)
        if (FBoundPrintFields[i] == AField) {
            FBoundPrintFields.erase(FBoundPrintFields.begin() + ptrdiff_t(i));
            if (i < FBoundDataFields.size())
                FBoundDataFields.erase(FBoundDataFields.begin() + ptrdiff_t(i));
        }
}

void TMPrintBand::PrepareBoundFields()
{
    const size_t n = std::min(FBoundPrintFields.size(), FBoundDataFields.size());
    // Replaces the whole text of each bound field, so it has to run again after the record set
    // moves to another row.
    for (size_t i = 0; i < n; ++i)
        FBoundPrintFields[i]->Lines()->SetText(FBoundDataFields[i]->GetDisplayText());
}

void TMPrintBand::ReadState()
{
    // Makes the sizes just read the ones that the RestoreDefault methods return to.
    StoreDefaultColumnWidths();
    StoreDefaultRowHeights();
    for (int i = 0; i < FRows->Count(); ++i)
        FRows->GetRows(i)->SaveAutoAdjustingFields();
}
