// TMDataSet and its row store TMFieldValueList.

#include "lib/data/MDataSet.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "lib/data/Juvfield_p.h"
#include "platform/rtl/RtlScope.h"

namespace {

// An extended value keeps only its significant bytes (ten for the 80-bit type).
constexpr size_t kExtendedBytes = std::numeric_limits<long double>::digits == 64 ? 10 : sizeof(long double);

// A text cell holds just the 4-byte end of its text within the row's text block, so every row of
// an open set has the same cell size however long its texts are.
template <TMFieldType A> constexpr size_t CellBytes()
{
    if constexpr (A == mftString)
        return sizeof(uint32_t);
    else if constexpr (A == mftExtended)
        return kExtendedBytes;
    else
        return sizeof(TMKindType<A>);
}

// Cells are packed back to back without padding, so a value may start at any byte address. Copying
// it into a local avoids the misaligned access that casting the pointer would make.
template <class T> T Load(const std::byte* p)
{
    if constexpr (std::is_same_v<T, long double>) {
        // With the 80-bit type the copy fills ten bytes; starting from zero gives the remaining
        // padding bytes a definite value.
        long double v = 0;
        std::memcpy(&v, p, kExtendedBytes);
        return v;
    } else {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
}

template <class T> void Store(std::byte* p, const T& v)
{
    if constexpr (std::is_same_v<T, long double>)
        std::memcpy(p, &v, kExtendedBytes);
    else
        std::memcpy(p, &v, sizeof v);
}

} // namespace

// --- TMFieldValueList -------------------------------------------------------------------------

TMFieldValueList::TMFieldValueList(TMDataSet* dataSet)
    : FDataSet(dataSet)
{
}

TMFieldValueList::~TMFieldValueList()
{
    FCachedRow = nullptr;
    // Each row leaves the list before OnDeleteData can throw for it, so a failing handler still
    // leaves the list one shorter and the loop ends.
    while (!IsStoreEmpty()) {
        try {
            DeleteRowArray(FRows.Remove(FRows.Count() - 1));
        } catch (...) {
            // A destructor reports nothing; the other rows are freed all the same.
        }
    }
}

TMRowArray* TMFieldValueList::FindRow(int i)
{
    if (FRows.Count() == 0)
        return nullptr;
    FCachedRow = FRows.At(Clamp(i));
    // The index is kept as asked, not as clamped: with 3 rows, asking for 7 finds row 2 and caches
    // 7, so the next request for 7 hits. Even an append changes what 7 clamps to, which is why
    // changes to the list must drop the cached row.
    FCachedIndex = i;
    return FCachedRow;
}

int TMFieldValueList::InsertRow(int i)
{
    TMRowArray* row = FPool.NewRow();
    FCachedRow = nullptr;
    // The clamp goes to an existing row, so an insert into a filled store does not land after the
    // last one: with 3 rows, i = 7 inserts at 2, before the last row.
    const int at = FRows.Count() > 0 ? Clamp(i) : 0;
    {
        // Until the list has taken the row nothing else refers to it, so a throwing Insert has to
        // hand it back to the pool here.
        TScopeFail freeRow([&] { FPool.FreeRow(row); });
        FRows.Insert(at, row);
    }
    return at;
}

int TMFieldValueList::AppendRow()
{
    TMRowArray* row = FPool.NewRow();
    FCachedRow = nullptr;
    const int at = FRows.Count();
    {
        TScopeFail freeRow([&] { FPool.FreeRow(row); });
        FRows.Insert(at, row);
    }
    // DoAppend makes this index the current position, so the field writes that usually follow find
    // the row in the cache without a search.
    FCachedRow = row;
    FCachedIndex = at;
    return at;
}

void TMFieldValueList::DeleteRow(int i)
{
    if (FRows.Count() == 0)
        return;
    FCachedRow = nullptr;
    DeleteRowArray(FRows.Remove(Clamp(i)));
    ReleaseIfEmpty();
}

void TMFieldValueList::ReleaseIfEmpty()
{
    // This is checked after OnDeleteData has run, so the count seen includes whatever the handler
    // did to the rows. The pool gets the current row size again because the layout stays the same
    // while the set is open.
    if (IsStoreEmpty())
        FPool.Reset(FDataSet->FRowBytes);
}

void TMFieldValueList::ClearRows()
{
    // A failing OnDeleteData leaves the rows consistent; release the remaining rows before the
    // first failure is passed on.
    std::exception_ptr failure;
    FCachedRow = nullptr;
    // The count is read anew on each pass and rows go from the end, so the indexes of the
    // remaining rows do not shift while handlers run.
    while (!IsStoreEmpty()) {
        try {
            DeleteRowArray(FRows.Remove(FRows.Count() - 1));
        } catch (...) {
            // The first failure is the one reported; later ones are dropped so that they cannot
            // stop the release.
            if (!failure)
                failure = std::current_exception();
        }
    }
    FExternalRow = nullptr;
    ReleaseIfEmpty();
    if (failure)
        std::rethrow_exception(failure);
}

void TMFieldValueList::ExchangeRows(int i, int j)
{
    if (FRows.Count() == 0)
        return;
    // After the swap the cached index names another row. The row pointers themselves change
    // places, so handles and data pointers, which are keyed by row address, stay with their rows.
    FCachedRow = nullptr;
    FRows.Swap(Clamp(i), Clamp(j));
}

void TMFieldValueList::SetExternalRow(TMRowArray* row)
{
    // The handle is looked up by address and not dereferenced, so a pointer to a row already freed
    // is refused instead of being read.
    FExternalRow = row && FHandedOut.count(row) ? row : nullptr;
}

void TMFieldValueList::DeleteRowArray(TMRowArray* row)
{
    FCachedRow = nullptr;
    if (row == FExternalRow)
        FExternalRow = nullptr;
    // The address has to leave both tables before the pool gets the row back, since a later row
    // may be given the same address and would inherit the handle or the data pointer.
    if (!FHandedOut.empty())
        FHandedOut.erase(row);
    void* d = nullptr;
    if (!FRowData.empty()) {
        if (const auto it = FRowData.find(row); it != FRowData.end()) {
            d = it->second;
            FRowData.erase(it);
        }
    }
    FPool.FreeRow(row);
    // The handler comes last, when nothing in the store refers to the row any more: it may throw
    // or use the data set without meeting a half-deleted row. A row without a data pointer causes
    // no call.
    if (d && FDataSet->OnDeleteData)
        FDataSet->OnDeleteData(FDataSet, d);
}

// --- TMDataSet --------------------------------------------------------------------------------

TMDataSet::TMDataSet(TComponent* owner)
    : TMCustomDataSet(owner)
    , FValueList(std::make_unique<TMFieldValueList>(this))
{
}

TMDataSet::~TMDataSet()
{
    // This runs while the object is still a TMDataSet with its row store in place, so virtual
    // calls made from here still reach this class's overrides.
    BeforeDestruction();
    // Rows still left are released now, while OnDeleteData and the other members their release
    // uses still exist.
    FValueList.reset();
    FCurrPos = -1;
    FCellCount = 0;
    FCells.clear();
}

int TMDataSet::DoGetCount()
{
    return FValueList->GetRowCount();
}

void TMDataSet::DoInsert()
{
    // GetCurrPos gives -1 for an empty set, which InsertRow turns into index 0.
    FCurrPos = FValueList->InsertRow(GetCurrPos());
}

void TMDataSet::DoAppend()
{
    FCurrPos = FValueList->AppendRow();
}

void TMDataSet::DoDelete()
{
    FValueList->DeleteRow(GetCurrPos());
    // Deleting the last row leaves the position past the end, so it is clamped again: with 3 rows
    // and position 2, it becomes 1. When no row is left it becomes -1.
    FCurrPos = GetCurrPos();
}

void TMDataSet::DoExchange(int index)
{
    // The position does not follow the moved row: afterwards the current position shows the row
    // that was at `index`.
    FValueList->ExchangeRows(GetCurrPos(), index);
}

void TMDataSet::DoActivate()
{
    // Rows of an earlier opening must go before the layout is rebuilt, because their cells can be
    // read only with the offsets they were made with.
    FValueList->ClearRows();
    FCells.clear();
    FTextCells.clear();
    const int n = GetFieldCount();
    FCells.reserve(size_t(n));
    // One null bit per field, rounded up to whole bytes: 8 fields take 1 byte, 9 take 2.
    size_t offset = (size_t(n) + 7) / 8;
    uint32_t prevText = kFirstText;
    for (int i = 0; i < n; ++i) {
        const TMFieldType type = Fields()->GetFields(i)->DataType();
        // Example with text, integer (4 bytes), text: the flags take byte 0, the cells start at 1,
        // 5 and 9, and a row is 13 bytes. FTextCells becomes {1, 9}; the second text has PrevText
        // 1 and TextRank 1. For other column types PrevText and TextRank are filled in but carry
        // no meaning.
        FCells.push_back({uint32_t(offset), type, prevText, uint32_t(FTextCells.size())});
        if (type == mftString) {
            prevText = uint32_t(offset);
            FTextCells.push_back(prevText);
        }
        offset += MFieldDispatch(type, []<TMFieldType A>() { return CellBytes<A>(); });
    }
    FRowBytes = offset;
    FValueList->FPool.Reset(FRowBytes);
    FCellCount = n;
    FCurrPos = -1;
}

void TMDataSet::DoDeactivate()
{
    // A failing OnDeleteData is held back until the layout is cleared, so the set ends up closed
    // either way.
    std::exception_ptr failure;
    try {
        FValueList->ClearRows();
    } catch (...) {
        failure = std::current_exception();
    }
    // With no cells RowOf refuses every index, so the field calls read null or default values and
    // write nothing.
    FCellCount = 0;
    FCurrPos = -1;
    FCells.clear();
    FTextCells.clear();
    FRowBytes = 0;
    if (failure)
        std::rethrow_exception(failure);
}

void TMDataSet::DoSetPosition(int index)
{
    FCurrPos = index;
    // GetCurrPos clamps what FCurrPos holds, so the request is stored first. With 3 rows, 7
    // becomes 2 and -4 becomes 0; an empty set gives -1.
    FCurrPos = GetCurrPos();
}

int TMDataSet::GetRealPosition()
{
    return GetCurrPos();
}

// --- cells ------------------------------------------------------------------------------------

std::string_view TMDataSet::TextOf(const TMRowArray& row, const TCellInfo& cell) const
{
    const std::byte* cells = row.Cells();
    const uint32_t start = cell.PrevText == kFirstText ? 0 : Load<uint32_t>(cells + cell.PrevText);
    const uint32_t end = Load<uint32_t>(cells + cell.Offset);
    // A row without texts has no text block, so an empty text returns before the block pointer is
    // used. Example: the texts "ab", "" and "cde" have the ends 2, 2 and 5, and the second spans 2
    // to 2.
    if (end == start)
        return {};
    return {row.Texts + start, end - start};
}

// A must be the cell's own type, as no conversion happens here. The index must be valid, and the
// null flag is left to the caller to check.
template <TMFieldType A> auto TMDataSet::CellGet(const TMRowArray& row, int index) const
{
    const TCellInfo& cell = FCells[size_t(index)];
    if constexpr (A == mftString)
        return AnsiString(TextOf(row, cell));
    else
        return Load<TMKindType<A>>(row.Cells() + cell.Offset);
}

template <TMFieldType A, class V> void TMDataSet::CellSet(TMRowArray& row, int index, const V& value)
{
    if constexpr (A == mftString)
        SetText(row, index, value);
    else
        Store<TMKindType<A>>(row.Cells() + FCells[size_t(index)].Offset, value);
    // The flag is set after the value is stored, so a null cell whose text could not be stored
    // stays null.
    SetNullIn(row, index, false);
}

void TMDataSet::SetText(TMRowArray& row, int index, std::string_view text)
{
    // The text replaces the cell's bytes; the texts of the later columns move up or down by the
    // difference, and so do their ends. A null cell keeps its old bytes until it is written.
    const TCellInfo& cell = FCells[size_t(index)];
    std::byte* cells = row.Cells();
    const size_t start = cell.PrevText == kFirstText ? 0 : Load<uint32_t>(cells + cell.PrevText);
    const size_t end = Load<uint32_t>(cells + cell.Offset);
    const size_t n = text.size();
    if (n != end - start) {
        // The last text cell's end is also the number of text bytes the row uses.
        const size_t used = Load<uint32_t>(cells + FTextCells.back());
        // Example: in "ab", "cd", "ef" the middle text becomes "wxyz". Start is 2, end 4, used 6,
        // so need is 8; "ef" moves from 4 to 6 and the ends 2, 4, 6 become 2, 6, 8.
        const size_t need = used - (end - start) + n;
        if (need > row.TextCapacity) {
            if (need > UINT32_MAX)
                throw std::length_error("row texts too long");
            // A row's first block comes from the pool and grows there while nothing was carved
            // after it: a row filled right after it was made keeps its texts behind it at their
            // exact size.
            if (row.Texts && !row.TextsOwned && FValueList->FPool.ExtendTextBlock(row.Texts, row.TextCapacity, need)) {
                row.TextCapacity = uint32_t(need);
                if (used > end)
                    std::memmove(row.Texts + start + n, row.Texts + end, used - end);
            } else {
                GrowTexts(row, used, end, start + n, need);
            }
        } else if (used > end) {
            std::memmove(row.Texts + start + n, row.Texts + end, used - end);
        }
        // The difference may be negative and relies on unsigned wraparound: shrinking from 5 to 2
        // bytes gives 2^32 - 3, and adding that to an end subtracts 3.
        const uint32_t delta = uint32_t(n) - uint32_t(end - start);
        // The loop starts at this cell's own rank. Starts need no update, since each one is read
        // from the end of the text before.
        for (size_t k = cell.TextRank; k < FTextCells.size(); ++k) {
            std::byte* p = cells + FTextCells[k];
            Store(p, Load<uint32_t>(p) + delta);
        }
    }
    // An empty text is skipped because the row may have no block at all.
    if (n)
        std::memcpy(row.Texts + start, text.data(), n);
}

// This moves bytes and replaces the block; the ends in the text cells are left for the caller to
// update.
void TMDataSet::GrowTexts(TMRowArray& row, size_t used, size_t end, size_t to, size_t need)
{
    // A row without texts takes its first block from the pool; a block that cannot grow in place
    // moves to the heap, with room to spare.
    if (!row.Texts) {
        TMRowPool::SetTextBlock(row, FValueList->FPool.NewTextBlock(need), uint32_t(need), false);
        return;
    }
    const size_t tail = used - end;
    // Half as much again is reserved so that repeated growth does not copy each time: a need of
    // 100 gives 150. The cap keeps the capacity within its 32-bit field.
    const size_t capacity = std::min<size_t>(need + need / 2, UINT32_MAX);
    char* block = new char[capacity];
    // The bytes up to the cell's end stay where they are (the cell's own are overwritten next);
    // those after it move to `to`, which lies beyond `end` as the text grows.
    std::memcpy(block, row.Texts, end);
    if (tail)
        std::memcpy(block + to, row.Texts + end, tail);
    // The row keeps its old block until both copies have read from it, so this call must stay
    // last.
    TMRowPool::SetTextBlock(row, block, uint32_t(capacity), true);
}

namespace {

/// The field whose column is `index`, for the name in a conversion error.
template <class Fn> decltype(auto) WithFieldOf(TMCustomDataSet* ds, int index, Fn&& fn)
{
    TMFields* fields = ds->Fields();
    // The field at position `index` is tried first, which avoids the scan when fields and columns
    // are in the same order.
    if (index < fields->Count() && fields->GetFields(index)->DSIndex == index)
        return fn(static_cast<const TMField*>(fields->GetFields(index)));
    for (int i = 0; i < fields->Count(); ++i)
        if (fields->GetFields(i)->DSIndex == index)
            return fn(static_cast<const TMField*>(fields->GetFields(i)));
    // When no field maps to the column, the conversion still gets a valid pointer, to a field
    // without a name.
    const TMField unnamed(nullptr);
    return fn(&unnamed);
}

} // namespace

template <TMFieldType K> auto TMDataSet::ReadCell(int index)
{
    using T = TMKindType<K>;
    const TMRowArray* row = RowOf(index);
    // A bad index, a missing row and a null cell all read as the type's default, such as 0 or an
    // empty string. IsCurrentFieldNull does not tell them apart either: it answers true for all
    // three.
    if (!row || IsNullIn(*row, index))
        return T {};
    if (FCells[size_t(index)].Type == K)
        return T(CellGet<K>(*row, index));
    return ReadConverted<K>(*row, index);
}

template <TMFieldType K> auto TMDataSet::ReadConverted(const TMRowArray& row, int index)
{
    using T = TMKindType<K>;
    // The lambda is instantiated for every column type, so it needs the A == K branch even though
    // ReadCell has already handled that case. The fixed return type T makes all branches agree.
    return MFieldDispatch(FCells[size_t(index)].Type, [&]<TMFieldType A>() -> T {
        if constexpr (A == K)
            return CellGet<A>(row, index);
        else
            return WithFieldOf(this, index,
                               [&](const TMField* f) { return MFieldReadConvert<A, K>(f, CellGet<A>(row, index)); });
    });
}

template <TMFieldType K, class V> void TMDataSet::WriteCell(int index, const V& value)
{
    TMRowArray* row = RowOf(index);
    if (!row)
        return;
    if (FCells[size_t(index)].Type == K) {
        CellSet<K>(*row, index, value);
        return;
    }
    // The conversion is evaluated before CellSet runs, so a value that cannot be converted leaves
    // the cell and its null flag as they were.
    MFieldDispatch(FCells[size_t(index)].Type, [&]<TMFieldType A>() {
        if constexpr (A == K)
            CellSet<A>(*row, index, value);
        else
            CellSet<A>(*row, index, WithFieldOf(this, index, [&](const TMField* f) {
                return MFieldWriteConvert<K, A>(f, value);
            }));
    });
}

bool TMDataSet::IsCurrentFieldNull(int index, int)
{
    const TMRowArray* row = RowOf(index);
    return !row || IsNullIn(*row, index);
}

AnsiString TMDataSet::GetCurrentStringFieldValue(int index, int)
{
    return ReadCell<mftString>(index);
}
int TMDataSet::GetCurrentIntegerFieldValue(int index, int)
{
    return ReadCell<mftInteger>(index);
}
double TMDataSet::GetCurrentFloatFieldValue(int index, int)
{
    return ReadCell<mftFloat>(index);
}
long double TMDataSet::GetCurrentExtendedFieldValue(int index, int)
{
    return ReadCell<mftExtended>(index);
}
TDateTime TMDataSet::GetCurrentDateTimeFieldValue(int index, int)
{
    return ReadCell<mftDateTime>(index);
}

void TMDataSet::SetCurrentFieldNull(int index, int)
{
    // Just the flag changes. A text's bytes stay in the block and still count in the ends, so no
    // other text has to move.
    if (TMRowArray* row = RowOf(index))
        SetNullIn(*row, index, true);
}

void TMDataSet::SetCurrentStringFieldValue(int index, int, const AnsiString& value)
{
    WriteCell<mftString>(index, value);
}

void TMDataSet::SetCurrentIntegerFieldValue(int index, int, int value)
{
    WriteCell<mftInteger>(index, value);
}

void TMDataSet::SetCurrentFloatFieldValue(int index, int, double value)
{
    WriteCell<mftFloat>(index, value);
}

void TMDataSet::SetCurrentExtendedFieldValue(int index, int, long double value)
{
    WriteCell<mftExtended>(index, value);
}

void TMDataSet::SetCurrentDateTimeFieldValue(int index, int, TDateTime value)
{
    WriteCell<mftDateTime>(index, value);
}

std::string_view TMDataSet::GetCurrentTextView(int index)
{
    const TMRowArray* row = RowOf(index);
    if (!row || FCells[size_t(index)].Type != mftString || IsNullIn(*row, index))
        return {};
    return TextOf(*row, FCells[size_t(index)]);
}

void TMDataSet::SetCurrentTextValue(int index, std::string_view value)
{
    TMRowArray* row = RowOf(index);
    if (!row)
        return;
    if (FCells[size_t(index)].Type == mftString) {
        // A view into this row's own texts is copied first: the texts move when one changes.
        const char* texts = row->Texts;
        // std::less gives a total order even for pointers into unrelated blocks, where a plain <
        // promises no result.
        if (texts && !value.empty() && !std::less<const char*>()(value.data(), texts)
            && std::less<const char*>()(value.data(), texts + row->TextCapacity)) {
            const AnsiString copy(value);
            SetText(*row, index, copy);
        } else {
            SetText(*row, index, value);
        }
        SetNullIn(*row, index, false);
    } else {
        WriteCell<mftString>(index, AnsiString(value));
    }
}

// --- filling a row ----------------------------------------------------------------------------

TMDataSet::TRowFill::TRowFill(TMDataSet& ds)
    : FDs(ds), FRow(ds.FCellCount > 0 ? ds.FValueList->GetRow(ds.GetCurrPos()) : nullptr)
{
}

void TMDataSet::TRowFill::Integer(int index, int value)
{
    // The unsigned comparison also rejects negative indexes. A number cell has a fixed place and
    // does not touch the text block, so held texts can wait here.
    if (FRow && unsigned(index) < unsigned(FDs.FCellCount) && FDs.FCells[size_t(index)].Type == mftInteger)
        FDs.CellSet<mftInteger>(*FRow, index, value);
    else {
        // Converted into another kind of cell, perhaps a text held: what is held goes first.
        WriteHeld();
        FDs.SetCurrentIntegerFieldValue(index, -1, value);
    }
}

void TMDataSet::TRowFill::Extended(int index, long double value)
{
    if (FRow && unsigned(index) < unsigned(FDs.FCellCount) && FDs.FCells[size_t(index)].Type == mftExtended)
        FDs.CellSet<mftExtended>(*FRow, index, value);
    else {
        // Converted into another kind of cell, perhaps a text held: what is held goes first.
        WriteHeld();
        FDs.SetCurrentExtendedFieldValue(index, -1, value);
    }
}

void TMDataSet::TRowFill::Text(int index, std::string_view value)
{
    const bool text = FRow && unsigned(index) < unsigned(FDs.FCellCount) && FDs.FCells[size_t(index)].Type == mftString;
    // Held indexes must strictly rise. A repeated column therefore writes out what is held first,
    // and the later value wins. With 32 texts held, the next one writes them out, is itself
    // written directly, and holding starts afresh.
    if (text && FHeldCount < kHeld && (FHeldCount == 0 || FHeld[FHeldCount - 1].Index < index)) {
        FHeld[FHeldCount++] = {index, value};
        return;
    }
    // Out of column order, or no text column: what is held goes first, in the order given.
    WriteHeld();
    FDs.SetCurrentTextValue(index, value);
}

void TMDataSet::TRowFill::Finish()
{
    WriteHeld();
}

void TMDataSet::TRowFill::WriteHeld()
{
    if (FHeldCount == 0)
        return;
    const int held = FHeldCount;
    // The count is cleared before writing, so a failure midway does not leave the same texts to be
    // written again by Finish.
    FHeldCount = 0;
    // Text holds a value only when there is a row and the column is a text column, so FRow is not
    // null and textCells is not empty here.
    TMRowArray& row = *FRow;
    std::byte* cells = row.Cells();
    const std::vector<uint32_t>& textCells = FDs.FTextCells;
    if (Load<uint32_t>(cells + textCells.back()) != 0) {
        // The row has texts already: each is put in place among them.
        for (int i = 0; i < held; ++i)
            FDs.SetCurrentTextValue(FHeld[i].Index, FHeld[i].Value);
        return;
    }
    // All texts of the row are empty: lay the new ones out one after another and set every
    // text cell's end in one pass.
    size_t total = 0;
    for (int i = 0; i < held; ++i)
        total += FHeld[i].Value.size();
    if (total > UINT32_MAX)
        throw std::length_error("row texts too long");
    // The room for all held texts is obtained at once, instead of growing the block for each text.
    if (total > row.TextCapacity) {
        if (row.Texts && !row.TextsOwned && FDs.FValueList->FPool.ExtendTextBlock(row.Texts, row.TextCapacity, total))
            row.TextCapacity = uint32_t(total);
        else
            FDs.GrowTexts(row, 0, 0, 0, total);
    }
    uint32_t end = 0;
    int next = 0;
    for (size_t k = 0; k < textCells.size(); ++k) {
        // Held texts are in column order, which is also rank order, so one index moving forward
        // matches them all. With "ab" for rank 0 and "xyz" for rank 2, the ends become 2, 2 and 5;
        // the column of rank 1 stays empty and keeps its null flag.
        if (next < held && FDs.FCells[size_t(FHeld[next].Index)].TextRank == k) {
            const std::string_view value = FHeld[next].Value;
            if (!value.empty())
                std::memcpy(row.Texts + end, value.data(), value.size());
            end += uint32_t(value.size());
            SetNullIn(row, FHeld[next].Index, false);
            ++next;
        }
        Store(cells + textCells[k], end);
    }
}

// --- row data and external rows ---------------------------------------------------------------

void* TMDataSet::GetData()
{
    if (!Active() || GetIsEmpty())
        return nullptr;
    // GetRow prefers the external row, so while one is set the pointer read here is that row's;
    // SetData follows the same rule.
    const TMRowArray* row = FValueList->GetRow(GetCurrPos());
    if (!row || FValueList->FRowData.empty())
        return nullptr;
    const auto it = FValueList->FRowData.find(row);
    return it == FValueList->FRowData.end() ? nullptr : it->second;
}

void TMDataSet::SetData(void* data)
{
    if (!Active() || GetIsEmpty())
        return;
    TMRowArray* row = FValueList->GetRow(GetCurrPos());
    if (!row)
        return;
    // Overwriting releases nothing: a caller that takes its pointer back (GetData, then
    // SetData(nullptr)) frees it itself. Only a row's deletion hands its pointer to OnDeleteData.
    auto& rowData = FValueList->FRowData;
    // Null removes the entry instead of storing it, so the table lists just the rows that have a
    // pointer and deletion can skip the lookup when it is empty.
    if (data)
        rowData[row] = data;
    else
        rowData.erase(row);
}

void* TMDataSet::GetExternalIndexData()
{
    if (!Active() || GetCurrPos() < 0)
        return nullptr;
    // GetRowAt passes over the external row, so the handle is that of the row at the current
    // position even while value access is redirected.
    TMRowArray* row = FValueList->GetRowAt(GetCurrPos());
    if (!row)
        return nullptr;
    // SetExternalRow accepts only rows recorded here; deleting the row takes the record out again.
    FValueList->FHandedOut.insert(row);
    return row;
}

void* TMDataSet::UseExternalIndex(void* handle)
{
    if (!Active())
        return nullptr;
    // Read before the change, so a caller can redirect access for a while and then restore it by
    // passing the result back.
    void* previous = FValueList->ExternalRow();
    FValueList->SetExternalRow(static_cast<TMRowArray*>(handle));
    return previous;
}
