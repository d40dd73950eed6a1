// Fields of a band: their properties, range ends, geometry and stored form.

#include <algorithm>

#include "lib/foundation/Juvtools.h"
#include "lib/print/Mprnband.h"
#include "lib/print/Mprnband_p.h"
#include "platform/rtl/RtlText.h"

using namespace mprnband_detail;

// The field constructor and the TMPrintFields constructor at the end both hand this one constant
// to their base class, so an item and its list work from the same description.
const TMPrintItemKind TMPrintField::ItemKind{"Field", "TMPrintField", 921, 922, 923, 924, 925, 926};

TMPrintField::TMPrintField(TCollection* ACollection)
    : TMPrintNamedItem(ACollection, ItemKind)
    , FLines(std::make_unique<TStringList>())
    , FPicture(std::make_unique<TPicture>())
{
    // Edits made directly on the line list or the picture reach the owner through ContentChanged,
    // without a setter being called. The handlers capture this, so they must not outlive the
    // field.
    FLines->OnChange = [this](TObject* Sender) { ContentChanged(Sender); };
    FPicture->OnChange = [this](TObject* Sender) { ContentChanged(Sender); };
    GiveAutomaticName();
}

TMPrintField::~TMPrintField()
{
    // Detached first, the handlers can't call ContentChanged on a half-destroyed field while its
    // lines and picture are being freed.
    FLines->OnChange = nullptr;
    FPicture->OnChange = nullptr;
    // No row may keep a field that has left the field list.
    if (TMPrintBand* band = GetBand()) {
        band->ForgetBoundField(this);
        // The sweep covers all rows of the band instead of the field's current range, so a pointer
        // left in a row outside that range is removed too.
        TMPrintRows* rows = band->Rows();
        for (int i = 0; i < rows->Count(); ++i) {
            auto& list = rows->GetRows(i)->FAutoFields;
            // std::remove only moves the kept pointers forward and returns the new end; erase then
            // cuts off the tail. A list that doesn't hold the field stays as it is.
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
    }
}

TMPrintFields* TMPrintField::GetFields() const
{
    // Null when the field belongs to no collection or to one of another type.
    return dynamic_cast<TMPrintFields*>(Collection());
}

void TMPrintField::ContentChanged(TObject*)
{
    Changed(false);
}

// --- plain setters -------------------------------------------------------------------------------

void TMPrintField::SetLines(const TStrings* Value)
{
    // BeginUpdate holds back the notifications of Assign or Clear. EndUpdate would then send one
    // of its own, which is why the handler is taken off before it and put back after. A null Value
    // empties the field.
    FLines->BeginUpdate();
    if (Value)
        FLines->Assign(Value);
    else
        FLines->Clear();
    FLines->OnChange = nullptr; // the change is reported once, below
    FLines->EndUpdate();
    FLines->OnChange = [this](TObject* Sender) { ContentChanged(Sender); };
    Changed(false);
}

int TMPrintField::GetTextFrame(int Index) const
{
    // An index outside 0 to 3 reads as 0 here and is ignored by the setter, so it never reaches
    // the array. The other indexed properties follow the same rule.
    return Index >= 0 && Index <= 3 ? FTextFrames[Index] : 0;
}

void TMPrintField::SetTextFrame(int Index, int Value)
{
    if (Index < 0 || Index > 3)
        return;
    // Values are clamped, not refused: 5 is stored as 2 and -1 as 0. Unlike the setters built on
    // SetAndReport, this one reports a change even when the stored value stays the same.
    FTextFrames[Index] = std::clamp(Value, 0, 2);
    Changed(false);
}

namespace {

// Stores `value` and reports the change of `item` when it differs.
template <class T> void SetAndReport(TCollectionItem* item, T& field, T value)
{
    // Setting a property to what it already holds raises no notification. Callers clamp before the
    // call, so the comparison sees the value that would be stored: with FPPI at 600, setting 900
    // arrives as 600 and reports nothing.
    if (field == value)
        return;
    field = value;
    item->Changed(false);
}

} // namespace

void TMPrintField::SetAlignmentH(TMAlignment Value) { SetAndReport(this, FAlignmentH, Value); }
void TMPrintField::SetAlignmentV(TMAlignment Value) { SetAndReport(this, FAlignmentV, Value); }
void TMPrintField::SetRotation(TMPrintFontRotation Value) { SetAndReport(this, FRotation, Value); }

int TMPrintField::GetFrame(int Index) const
{
    return Index >= 0 && Index <= 3 ? FFrames[Index] : 0;
}

void TMPrintField::SetFrame(int Index, int Value)
{
    // A frame here is just on or off: 7 is stored as 1 and -3 as 0, while the text frames above
    // have the levels 0 to 2.
    if (Index >= 0 && Index <= 3)
        SetAndReport(this, FFrames[Index], std::clamp(Value, 0, 1));
}

void TMPrintField::SetFrameColor(TColor Value) { SetAndReport(this, FFrameColor, Value); }
void TMPrintField::SetBackground(bool Value) { SetAndReport(this, FBackground, Value); }
void TMPrintField::SetBackgroundColor(TColor Value) { SetAndReport(this, FBackgroundColor, Value); }

void TMPrintField::SetPicture(const TPicture* Value)
{
    {
        FPicture->OnChange = nullptr; // reported once, below
        // The handler comes back even when Assign raises; otherwise later edits of the picture
        // would go unreported. The inner block ends before Changed, so the handler is in place
        // again when the change is reported.
        TScopeExit reattach([this] { FPicture->OnChange = [this](TObject* Sender) { ContentChanged(Sender); }; });
        FPicture->Assign(Value);
    }
    Changed(false);
}

// The lower bound also keeps FPPI away from zero, which matters because ComputeRequiredSpace and
// PaintPicture divide by it. 0 is stored as 25 and 1200 as 600.
void TMPrintField::SetPPI(int Value) { SetAndReport(this, FPPI, std::clamp(Value, 25, 600)); }
void TMPrintField::SetOwnerDraw(bool Value) { SetAndReport(this, FOwnerDraw, Value); }
void TMPrintField::SetAutoBreak(bool Value) { SetAndReport(this, FAutoBreak, Value); }
void TMPrintField::SetStoreDetails(bool Value) { SetAndReport(this, FStoreDetails, Value); }
void TMPrintField::SetFinallyHidden(bool Value) { SetAndReport(this, FFinallyHidden, Value); }

int TMPrintField::GetTextDistance(int Index) const
{
    return Index >= 0 && Index <= 3 ? FTextDistances[Index] : 0;
}

void TMPrintField::SetTextDistance(int Index, int Value)
{
    if (Index >= 0 && Index <= 3)
        SetAndReport(this, FTextDistances[Index], std::clamp(Value, 0, 100));
}

int TMPrintField::GetDistance(int Index) const
{
    return Index >= 0 && Index <= 3 ? FDistances[Index] : 0;
}

void TMPrintField::SetDistance(int Index, int Value)
{
    if (Index >= 0 && Index <= 3)
        SetAndReport(this, FDistances[Index], std::clamp(Value, 0, 10000));
}

// --- references into the own band ------------------------------------------------------------------

namespace {

// The own list's item for `value`: the item itself when it is in that list, else the list's item
// of the same name (null when there is none). An item of the own list is taken directly so that
// an unnamed column, row or style can be referred to as well.
template <class List> auto* ResolveInList(List* list, TMPrintNamedItem* value)
{
    using Item = std::remove_pointer_t<decltype(list->Find(""))>;
    // The cast gives this return the same type as the others, which the deduced return type
    // requires.
    if (!list || !value)
        return static_cast<Item*>(nullptr);
    if (value->Collection() == list)
        return static_cast<Item*>(value);
    // An item of another band is matched by name. Assign relies on this to bind a copied field to
    // the column, row or style of the same name in its new band.
    return list->Find(value->Name());
}

} // namespace

namespace {

// Sets one end of a range (`mine`) whose opposite end is `other`; returns whether anything
// changed. A set end with no opposite makes a range of one item; clearing an end shrinks the
// range to its other end, or clears a range of one item.
template <class Item> bool ApplyRangeEnd(Item*& mine, Item*& other, Item* value)
{
    if (value) {
        // An equal value is a no-op only when the opposite end is set as well; otherwise the code
        // goes on and completes the range.
        if (mine == value && other)
            return false;
        mine = value;
        // From an empty range, setting the begin to column 2 gives 2 to 2, and setting the end to
        // column 4 then gives 2 to 4.
        if (!other)
            other = value;
        return true;
    }
    if (!mine && !other)
        return false;
    // Clearing the begin of 2 to 4 leaves 4 to 4; clearing it again finds equal ends and empties
    // the range. After a change both ends are set or both are null, never just one.
    if (mine == other)
        mine = other = nullptr;
    else
        mine = other;
    return true;
}

} // namespace

void TMPrintField::SetRangeEnd(TRangeEnd AEnd, TMPrintNamedItem* Value)
{
    // Without a band, or when the value is found in the own list neither directly nor by name, it
    // resolves to null and the call clears this end.
    TMPrintBand* band = GetBand();
    bool changed = false;
    switch (AEnd) {
    case reColBegin:
        // ApplyRangeEnd changes the end passed first and treats the second as its opposite, so the
        // begin and end cases pass the same two members in swapped order.
        changed = ApplyRangeEnd(FColBegin, FColEnd, band ? ResolveInList(band->Columns(), Value) : nullptr);
        break;
    case reColEnd:
        changed = ApplyRangeEnd(FColEnd, FColBegin, band ? ResolveInList(band->Columns(), Value) : nullptr);
        break;
    case reRowBegin:
        changed = ApplyRangeEnd(FRowBegin, FRowEnd, band ? ResolveInList(band->Rows(), Value) : nullptr);
        break;
    case reRowEnd:
        changed = ApplyRangeEnd(FRowEnd, FRowBegin, band ? ResolveInList(band->Rows(), Value) : nullptr);
        break;
    }
    if (!changed)
        return;
    // The whole band is rebuilt because rows the range has just left may still list the field, and
    // the old ends are no longer known here. It happens before Changed, so whoever is notified
    // finds the row lists up to date.
    if ((AEnd == reRowBegin || AEnd == reRowEnd) && FAdjustRows && band)
        RebuildRowsOfBand();
    Changed(true);
}

void TMPrintField::SetColBegin(TMPrintColumn* Value) { SetRangeEnd(reColBegin, Value); }
void TMPrintField::SetColEnd(TMPrintColumn* Value) { SetRangeEnd(reColEnd, Value); }
void TMPrintField::SetRowBegin(TMPrintRow* Value) { SetRangeEnd(reRowBegin, Value); }
void TMPrintField::SetRowEnd(TMPrintRow* Value) { SetRangeEnd(reRowEnd, Value); }

void TMPrintField::RebuildRowsOfBand()
{
    TMPrintRows* rows = GetBand()->Rows();
    for (int i = 0; i < rows->Count(); ++i)
        rows->GetRows(i)->SaveAutoAdjustingFields();
}

void TMPrintField::RebuildRowsOfRange()
{
    TMPrintRows* rows = GetBand()->Rows();
    // The ends may stand in either order: a begin at index 4 and an end at 2 visit rows 2, 3 and
    // 4. Both ends and the band must be set, which SetAdjustRows checks before calling.
    const int a = FRowBegin->Index(), b = FRowEnd->Index();
    for (int i = std::min(a, b); i <= std::max(a, b); ++i)
        rows->GetRows(i)->SaveAutoAdjustingFields();
}

void TMPrintField::SetAdjustRows(bool Value)
{
    if (Value == FAdjustRows)
        return;
    // The flag is stored before the rebuild so that the rows work with the new value. The range
    // itself stays put, so only its own rows need the rebuild.
    FAdjustRows = Value;
    if (FRowBegin && FRowEnd && GetBand())
        RebuildRowsOfRange();
    Changed(false);
}

void TMPrintField::SetStyle(TMPrintStyle* Value)
{
    TMPrintBand* band = GetBand();
    // A style of another band is replaced by the own band's style of the same name. With no band
    // or no match the field ends up without a style, and graphic layout then uses its lines
    // unbroken.
    TMPrintStyle* resolved = band ? ResolveInList(band->Styles(), Value) : nullptr;
    SetAndReport(this, FStyle, resolved);
}

// --- geometry ------------------------------------------------------------------------------------------

namespace {

// Start and end of a range of items laid out one after the other: `begin` and `end` may stand
// in either order.
template <class Item, class Start, class Size>
void RangeSpan(const Item* begin, const Item* end, Start start, Size size, int& from, int& to)
{
    // The span starts as that of begin alone, then at most one edge moves. Take columns at 0
    // (width 50) and 120 (width 30): begin at the first gives 0 to 50, then the right edge moves
    // to 150; with the ends swapped, 120 to 150 becomes 0 to 150.
    from = start(begin);
    to = from + size(begin);
    if (end->Index() < begin->Index())
        from = start(end);
    else if (end->Index() > begin->Index())
        to = start(end) + size(end);
}

} // namespace

bool TMPrintField::GetPosition(TRect& ARect) const
{
    if (!FColBegin || !FColEnd || !FRowBegin || !FRowEnd) {
        // An unbound field gets -1 on all four sides, so a caller that ignores the result still
        // has a defined, empty rectangle.
        ARect = TRect(-1, -1, -1, -1);
        return false;
    }
    RangeSpan(
        FColBegin, FColEnd, [](const TMPrintColumn* c) { return c->GetLeft(); },
        [](const TMPrintColumn* c) { return c->GetRealWidth(); }, ARect.Left, ARect.Right);
    RangeSpan(
        FRowBegin, FRowEnd, [](const TMPrintRow* r) { return r->GetTop(); },
        [](const TMPrintRow* r) { return r->GetRealHeight(); }, ARect.Top, ARect.Bottom);
    // A range whose columns or rows have no size also gives false, though ARect then holds its
    // real coordinates. The band's Paint skips the field in both cases.
    return ARect.Right > ARect.Left && ARect.Bottom > ARect.Top;
}

bool TMPrintField::GetTextPosition(TRect& ARect) const
{
    if (!FColBegin || !FColEnd || !FRowBegin || !FRowEnd) {
        ARect = TRect(-1, -1, -1, -1);
        return false;
    }
    // Same method as GetPosition, but in character cells: the band's TextPaint uses the result as
    // columns and lines of the character map, with Right and Bottom exclusive.
    RangeSpan(
        FColBegin, FColEnd, [](const TMPrintColumn* c) { return c->GetTextLeft(); },
        [](const TMPrintColumn* c) { return c->GetRealTextWidth(); }, ARect.Left, ARect.Right);
    RangeSpan(
        FRowBegin, FRowEnd, [](const TMPrintRow* r) { return r->GetTextTop(); },
        [](const TMPrintRow* r) { return r->GetRealTextHeight(); }, ARect.Top, ARect.Bottom);
    return ARect.Right > ARect.Left && ARect.Bottom > ARect.Top;
}

void TMPrintField::ComputeAvailableSpace(int& AWidth, int& AHeight, bool ATextMode) const
{
    AWidth = AHeight = 0;
    TMPrintBand* band = GetBand();
    if (!band)
        return;
    if (FColBegin && FColEnd) {
        // Summing the items instead of using GetPosition gives a width even when no rows are set,
        // and a height without columns. AddSizes stops at MaxPrintSizeSum, so a long range can't
        // overflow.
        const int a = FColBegin->Index(), b = FColEnd->Index();
        for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
            const TMPrintColumn* c = band->Columns()->GetColumns(i);
            AWidth = AddSizes(AWidth, ATextMode ? c->GetRealTextWidth() : c->GetRealWidth());
        }
    }
    if (FRowBegin && FRowEnd) {
        const int a = FRowBegin->Index(), b = FRowEnd->Index();
        for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
            const TMPrintRow* r = band->Rows()->GetRows(i);
            AHeight = AddSizes(AHeight, ATextMode ? r->GetRealTextHeight() : r->GetRealHeight());
        }
    }
    // AddSizes limits the sum only upwards; the lower limit of 0 is applied here.
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
}

// --- stored form -----------------------------------------------------------------------------------------

namespace {

int IndexOrNone(const TCollectionItem* item)
{
    // ReadStoredValue turns -1, like any index outside the list, back into a null reference.
    return item ? item->Index() : -1;
}

} // namespace

std::vector<TMPrintStoredValue> TMPrintField::GetStoredValues(const TMPrintField* AAncestor) const
{
    std::vector<TMPrintStoredValue> out;
    // Both indexes are written as a pair: without an ancestor as soon as one end is set, with one
    // as soon as either end differs from it.
    const bool cols = AAncestor ? (AAncestor->FColBegin != FColBegin || AAncestor->FColEnd != FColEnd)
                                : (FColBegin || FColEnd);
    if (cols) {
        out.push_back({"ColBeginIndex", IndexOrNone(FColBegin)});
        out.push_back({"ColEndIndex", IndexOrNone(FColEnd)});
    }
    const bool rows = AAncestor ? (AAncestor->FRowBegin != FRowBegin || AAncestor->FRowEnd != FRowEnd)
                                : (FRowBegin || FRowEnd);
    if (rows) {
        out.push_back({"RowBeginIndex", IndexOrNone(FRowBegin)});
        out.push_back({"RowEndIndex", IndexOrNone(FRowEnd)});
    }
    if (AAncestor ? AAncestor->FStyle != FStyle : FStyle != nullptr)
        out.push_back({"StyleIndex", IndexOrNone(FStyle)});
    return out;
}

bool TMPrintField::ReadStoredValue(const AnsiString& AName, int AValue)
{
    TMPrintBand* band = GetBand();
    // Indexes are positions in the band's lists, so columns, rows and styles must be filled before
    // the fields are read. An index at or beyond Count gives null, and the setter then clears the
    // reference.
    auto at = [&](auto* list) -> decltype(list->Find("")) {
        if (!band || AValue < 0 || AValue >= list->Count())
            return nullptr;
        return static_cast<decltype(list->Find(""))>(list->Items(AValue));
    };
    // The order of a pair doesn't matter, as ApplyRangeEnd fills a missing end: on an empty range,
    // begin 1 then end 3 goes from 1 to 1 to 1 to 3, and the reverse order goes through 3 to 3.
    // Two values of -1 empty a range in two steps.
    if (AName == "ColBeginIndex")
        SetColBegin(band ? at(band->Columns()) : nullptr);
    else if (AName == "ColEndIndex")
        SetColEnd(band ? at(band->Columns()) : nullptr);
    else if (AName == "RowBeginIndex")
        SetRowBegin(band ? at(band->Rows()) : nullptr);
    else if (AName == "RowEndIndex")
        SetRowEnd(band ? at(band->Rows()) : nullptr);
    else if (AName == "StyleIndex")
        SetStyle(band ? at(band->Styles()) : nullptr);
    else if (AName == "AdjustRowIndex")
        SetAdjustRows(AValue >= 0);
    else
        return false;
    // True means the name was known, even if the index was out of range. AdjustRowIndex is only
    // read, never written by GetStoredValues: 0 or more switches row adjusting on, a negative
    // value switches it off.
    return true;
}

void TMPrintField::ReadTextFontStyle(const std::vector<AnsiString>& AIdentifiers)
{
    TFontStyles set;
    for (const AnsiString& id : AIdentifiers) {
        const AnsiString name = Trim(id);
        if (name.empty())
            break; // the empty identifier ends the set
        if (name == "fsBold")
            set << fsBold;
        else if (name == "fsItalic")
            set << fsItalic;
        else if (name == "fsUnderline")
            set << fsUnderline;
        else if (name == "fsStrikeOut")
            set << fsStrikeOut;
    }
    TMPrintBand* band = GetBand();
    // A style the field already has takes precedence over the identifiers, and an empty set needs
    // no style. Unknown identifiers were skipped above without ending the set.
    if (set == TFontStyles() || FStyle || !band)
        return;
    TMPrintStyles* styles = band->Styles();
    // Reusing the first style with exactly this set keeps the list short: a second bold field
    // finds the style that was added for the first.
    for (int i = 0; i < styles->Count(); ++i)
        if (styles->GetStyles(i)->TextModeStyle() == set) {
            SetStyle(styles->GetStyles(i));
            return;
        }
    TMPrintStyle* style = styles->Add();
    SetStyle(style);
    style->SetTextModeStyle(set);
}

// --- copying ---------------------------------------------------------------------------------------------

void TMPrintField::Assign(const TPersistent* Source)
{
    const auto* src = IsOfKind(Source) ? dynamic_cast<const TMPrintField*>(Source) : nullptr;
    if (!src) {
        TMPrintNamedItem::Assign(Source);
        return;
    }
    // The setters below each report a change. The open update holds these back until everything is
    // copied, so nobody is notified of a half-copied field.
    InUpdate(Collection(), [&] {
        AssignName(src);
        FLines->Assign(src->FLines.get());
        std::copy(std::begin(src->FTextFrames), std::end(src->FTextFrames), std::begin(FTextFrames));
        FAlignmentH = src->FAlignmentH;
        FAlignmentV = src->FAlignmentV;
        FRotation = src->FRotation;
        // The setters look the source's columns up in the own band, by identity within one band
        // and by name across bands. Copying the pointers instead could leave this field pointing
        // into another band's list.
        SetColBegin(src->FColBegin);
        SetColEnd(src->FColEnd);
        if (GetBand() && GetBand() == src->GetBand()) {
            SetRowBegin(src->FRowBegin);
            SetRowEnd(src->FRowEnd);
            SetAdjustRows(src->FAdjustRows);
        } else {
            // Copying between bands: the band that copies rebuilds every row list at its end.
            FAdjustRows = false;
            // With the flag off, SetRangeEnd skips its rebuild. The flag is afterwards stored
            // directly, because SetAdjustRows would rebuild the rows of the range.
            SetRowBegin(src->FRowBegin);
            SetRowEnd(src->FRowEnd);
            FAdjustRows = src->FAdjustRows;
        }
        std::copy(std::begin(src->FFrames), std::end(src->FFrames), std::begin(FFrames));
        std::copy(std::begin(src->FTextDistances), std::end(src->FTextDistances),
                  std::begin(FTextDistances));
        std::copy(std::begin(src->FDistances), std::end(src->FDistances), std::begin(FDistances));
        FFrameColor = src->FFrameColor;
        FBackground = src->FBackground;
        FBackgroundColor = src->FBackgroundColor;
        SetStyle(src->FStyle);
        SetPicture(src->FPicture.get());
        SetPPI(src->FPPI);
        SetOwnerDraw(src->FOwnerDraw);
        SetAutoBreak(src->FAutoBreak);
        FStoreDetails = src->FStoreDetails;
        FFinallyHidden = src->FFinallyHidden;
    });
}

TMPrintFields::TMPrintFields(TMPrintBand* ABand)
    : TMPrintItems(ItemFactory<TMPrintField>(), ABand, TMPrintField::ItemKind, "Fields")
{
}
