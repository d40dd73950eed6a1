// TMDataSet and its row store TMFieldValueList.

#include "lib/data/MDataSet.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>

#include "lib/data/Juvfield_p.h"

namespace {

constexpr int kRowSegmentSize = 200;
// The most a row's first text block takes on the strength of the rows before it.
constexpr uint32_t kMaxTextHint = 4096;

// Where a text cell's bytes are in its row's text block.
struct TTextSlot {
    uint32_t Offset;
    uint32_t Size;
};

template <TMFieldType A> constexpr size_t CellBytes()
{
    if constexpr (A == mftString)
        return sizeof(TTextSlot);
    else if constexpr (A == mftExtended)
        return sizeof(long double);
    else
        return sizeof(TMKindType<A>);
}

template <class T> T Load(const std::byte* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> void Store(std::byte* p, const T& v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace

// --- TMFieldValueList -------------------------------------------------------------------------

TMFieldValueList::TMFieldValueList(TMDataSet* dataSet)
    : FDataSet(dataSet)
    , FRowDeque(std::make_unique<TJuvDeque>(kRowSegmentSize))
{
    FRowDeque->OnDeleteData = [this](TJuvDeque*, void* data) { DeleteRowArray(data); };
}

TMFieldValueList::~TMFieldValueList()
{
    while (!IsStoreEmpty()) {
        try {
            FRowDeque->Clear();
        } catch (...) {
        }
    }
}

TMRowArray* TMFieldValueList::GetRow(int i)
{
    return FExternalRow ? FExternalRow : GetRowAt(i);
}

TMRowArray* TMFieldValueList::GetRowAt(int i)
{
    if (FRowDeque->Count == 0)
        return nullptr;
    // Field access asks for the same row once per field: the row found last is kept.
    if (FCachedRow && i == FCachedIndex)
        return FCachedRow;
    FRowDeque->SetCurrentPosition(i);
    FCachedRow = static_cast<TMRowArray*>(FRowDeque->GetCurrentData());
    FCachedIndex = i;
    return FCachedRow;
}

int TMFieldValueList::InsertRow(int i)
{
    TMRowArray* row = FPool.NewRow();
    FCachedRow = nullptr;
    try {
        if (FRowDeque->Count > 0)
            FRowDeque->SetCurrentPosition(i);
        FRowDeque->DoInsertBeforeCurrent(row);
    } catch (...) {
        FPool.FreeRow(row);
        throw;
    }
    return FRowDeque->GetCurrentPosition();
}

int TMFieldValueList::AppendRow()
{
    TMRowArray* row = FPool.NewRow();
    FCachedRow = nullptr;
    try {
        if (FRowDeque->Count > 0)
            FRowDeque->SetCurrentPosition(FRowDeque->Count - 1);
        FRowDeque->DoInsertAfterCurrent(row);
    } catch (...) {
        FPool.FreeRow(row);
        throw;
    }
    FCachedRow = row;
    FCachedIndex = FRowDeque->GetCurrentPosition();
    return FCachedIndex;
}

void TMFieldValueList::DeleteRow(int i)
{
    if (FRowDeque->Count == 0)
        return;
    FCachedRow = nullptr;
    FRowDeque->SetCurrentPosition(i);
    FRowDeque->DoDeleteCurrent();
    ReleaseIfEmpty();
}

void TMFieldValueList::ReleaseIfEmpty()
{
    if (IsStoreEmpty())
        FPool.Reset(FDataSet->FRowBytes);
}

void TMFieldValueList::ClearRows()
{
    // A failing OnDeleteData leaves the deque consistent; release the remaining rows before the
    // first failure is passed on.
    std::exception_ptr failure;
    FCachedRow = nullptr;
    while (!IsStoreEmpty()) {
        try {
            FRowDeque->Clear();
        } catch (...) {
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
    if (FRowDeque->Count == 0)
        return;
    FCachedRow = nullptr;
    FRowDeque->SetCurrentPosition(i);
    FRowDeque->Exchange(j);
}

void TMFieldValueList::SetExternalRow(TMRowArray* row)
{
    FExternalRow = row && FHandedOut.count(row) ? row : nullptr;
}

void TMFieldValueList::DeleteRowArray(void* data)
{
    auto* row = static_cast<TMRowArray*>(data);
    if (!row)
        return;
    FCachedRow = nullptr;
    if (row == FExternalRow)
        FExternalRow = nullptr;
    if (row->HandedOut)
        FHandedOut.erase(row);
    void* d = row->Data;
    FPool.FreeRow(row);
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
    BeforeDestruction();
    FValueList.reset();
    FCurrPos = -1;
    FCellCount = 0;
    FFieldTypes.clear();
}

int TMDataSet::GetCurrPos() const
{
    const int n = FValueList->GetRowCount();
    if (n == 0)
        return -1;
    if (FCurrPos < 0)
        return 0;
    if (FCurrPos > n - 1)
        return n - 1;
    return FCurrPos;
}

int TMDataSet::DoGetCount()
{
    return FValueList->GetRowCount();
}

void TMDataSet::DoInsert()
{
    FCurrPos = FValueList->InsertRow(GetCurrPos());
}

void TMDataSet::DoAppend()
{
    FCurrPos = FValueList->AppendRow();
}

void TMDataSet::DoDelete()
{
    FValueList->DeleteRow(GetCurrPos());
    FCurrPos = GetCurrPos();
}

void TMDataSet::DoExchange(int index)
{
    FValueList->ExchangeRows(GetCurrPos(), index);
}

void TMDataSet::DoActivate()
{
    FValueList->ClearRows();
    FFieldTypes.clear();
    FCellOffsets.clear();
    FTextColumns.clear();
    const int n = GetFieldCount();
    FFieldTypes.reserve(size_t(n));
    size_t offset = (size_t(n) + 7) / 8;
    for (int i = 0; i < n; ++i) {
        const TMFieldType type = Fields()->GetFields(i)->DataType();
        FFieldTypes.push_back(type);
        FCellOffsets.push_back(uint32_t(offset));
        offset += MFieldDispatch(type, []<TMFieldType A>() { return CellBytes<A>(); });
        if (type == mftString)
            FTextColumns.push_back(i);
    }
    FRowBytes = offset;
    FValueList->FPool.Reset(FRowBytes);
    FTextHint = 0;
    FCellCount = n;
    FCurrPos = -1;
}

void TMDataSet::DoDeactivate()
{
    std::exception_ptr failure;
    try {
        FValueList->ClearRows();
    } catch (...) {
        failure = std::current_exception();
    }
    FCellCount = 0;
    FCurrPos = -1;
    FFieldTypes.clear();
    FCellOffsets.clear();
    FTextColumns.clear();
    FRowBytes = 0;
    if (failure)
        std::rethrow_exception(failure);
}

void TMDataSet::DoSetPosition(int index)
{
    FCurrPos = index;
    FCurrPos = GetCurrPos();
}

int TMDataSet::GetRealPosition()
{
    return GetCurrPos();
}

// --- cells ------------------------------------------------------------------------------------

TMRowArray* TMDataSet::RowOf(int index)
{
    if (index < 0 || index >= FCellCount)
        return nullptr;
    return FValueList->GetRow(GetCurrPos());
}

bool TMDataSet::IsNullIn(const TMRowArray& row, int index) const
{
    return (std::to_integer<unsigned>(row.Cells()[size_t(index) / 8]) & (1u << (index % 8))) == 0;
}

void TMDataSet::SetNullIn(TMRowArray& row, int index, bool null)
{
    std::byte& flags = row.Cells()[size_t(index) / 8];
    const auto bit = std::byte(1u << (index % 8));
    flags = null ? (flags & ~bit) : (flags | bit);
}

template <TMFieldType A> auto TMDataSet::CellGet(const TMRowArray& row, int index) const
{
    const std::byte* p = row.Cells() + FCellOffsets[size_t(index)];
    if constexpr (A == mftString) {
        const auto slot = Load<TTextSlot>(p);
        return AnsiString(row.Texts + slot.Offset, slot.Size);
    } else {
        return Load<TMKindType<A>>(p);
    }
}

template <TMFieldType A, class V> void TMDataSet::CellSet(TMRowArray& row, int index, const V& value)
{
    if constexpr (A == mftString)
        SetText(row, index, value);
    else
        Store<TMKindType<A>>(row.Cells() + FCellOffsets[size_t(index)], value);
    SetNullIn(row, index, false);
}

void TMDataSet::SetText(TMRowArray& row, int index, std::string_view text)
{
    std::byte* p = row.Cells() + FCellOffsets[size_t(index)];
    auto slot = Load<TTextSlot>(p);
    const bool had = !IsNullIn(row, index);
    // A text no longer than the one it replaces takes its place.
    if (had && text.size() <= slot.Size) {
        if (!text.empty())
            std::memcpy(row.Texts + slot.Offset, text.data(), text.size());
        slot.Size = uint32_t(text.size());
        Store(p, slot);
        return;
    }
    if (row.TextCapacity - row.TextUsed < text.size()) {
        // A new block holds the live texts of the other cells and room for this one. A row's
        // first block comes from the pool, as big as the texts of the last row that outgrew
        // its block (within reason); a block that grows comes from the heap.
        size_t live = 0;
        for (int j : FTextColumns)
            if (j != index && !IsNullIn(row, j))
                live += Load<TTextSlot>(row.Cells() + FCellOffsets[size_t(j)]).Size;
        const size_t need = live + text.size();
        if (need > UINT32_MAX)
            throw std::length_error("row texts too long");
        const bool first = !row.Texts;
        size_t capacity = need;
        char* block = nullptr;
        if (first) {
            capacity = std::max<size_t>(need, std::min<uint32_t>(FTextHint, kMaxTextHint));
            block = FValueList->FPool.NewTextBlock(capacity);
        } else {
            capacity = std::min<size_t>(need + need / 2, UINT32_MAX);
            FTextHint = uint32_t(need);
            block = new char[capacity];
        }
        uint32_t used = 0;
        for (int j : FTextColumns) {
            if (j == index || IsNullIn(row, j))
                continue;
            std::byte* q = row.Cells() + FCellOffsets[size_t(j)];
            auto other = Load<TTextSlot>(q);
            if (other.Size)
                std::memcpy(block + used, row.Texts + other.Offset, other.Size);
            other.Offset = used;
            used += other.Size;
            Store(q, other);
        }
        TMRowPool::SetTextBlock(row, block, uint32_t(capacity), !first);
        row.TextUsed = used;
    }
    if (!text.empty())
        std::memcpy(row.Texts + row.TextUsed, text.data(), text.size());
    slot = TTextSlot {row.TextUsed, uint32_t(text.size())};
    row.TextUsed += slot.Size;
    Store(p, slot);
}

namespace {

/// The field whose column is `index`, for the name in a conversion error.
template <class Fn> decltype(auto) WithFieldOf(TMCustomDataSet* ds, int index, Fn&& fn)
{
    TMFields* fields = ds->Fields();
    if (index < fields->Count() && fields->GetFields(index)->DSIndex == index)
        return fn(static_cast<const TMField*>(fields->GetFields(index)));
    for (int i = 0; i < fields->Count(); ++i)
        if (fields->GetFields(i)->DSIndex == index)
            return fn(static_cast<const TMField*>(fields->GetFields(i)));
    const TMField unnamed(nullptr);
    return fn(&unnamed);
}

} // namespace

template <TMFieldType K> auto TMDataSet::ReadCell(int index)
{
    using T = TMKindType<K>;
    const TMRowArray* row = RowOf(index);
    if (!row || IsNullIn(*row, index))
        return T {};
    return MFieldDispatch(FFieldTypes[size_t(index)], [&]<TMFieldType A>() -> T {
        if constexpr (A == K)
            return CellGet<A>(*row, index);
        else
            return WithFieldOf(this, index,
                               [&](const TMField* f) { return MFieldReadConvert<A, K>(f, CellGet<A>(*row, index)); });
    });
}

template <TMFieldType K, class V> void TMDataSet::WriteCell(int index, const V& value)
{
    TMRowArray* row = RowOf(index);
    if (!row)
        return;
    MFieldDispatch(FFieldTypes[size_t(index)], [&]<TMFieldType A>() {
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
    if (!row || FFieldTypes[size_t(index)] != mftString || IsNullIn(*row, index))
        return {};
    const auto slot = Load<TTextSlot>(row->Cells() + FCellOffsets[size_t(index)]);
    return {row->Texts + slot.Offset, slot.Size};
}

void TMDataSet::SetCurrentTextValue(int index, std::string_view value)
{
    TMRowArray* row = RowOf(index);
    if (!row)
        return;
    if (FFieldTypes[size_t(index)] == mftString) {
        // A view into this row's own texts is copied first: a new text block frees the old one.
        const char* texts = row->Texts;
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

// --- row data and external rows ---------------------------------------------------------------

void* TMDataSet::GetData()
{
    if (!Active() || GetIsEmpty())
        return nullptr;
    TMRowArray* row = FValueList->GetRow(GetCurrPos());
    return row ? row->Data : nullptr;
}

void TMDataSet::SetData(void* data)
{
    if (!Active() || GetIsEmpty())
        return;
    TMRowArray* row = FValueList->GetRow(GetCurrPos());
    if (!row)
        return;
    void* old = row->Data;
    row->Data = data;
    // The row owned the old pointer's release; overwriting it must not lose it.
    if (old && old != data && OnDeleteData)
        OnDeleteData(this, old);
}

void* TMDataSet::GetExternalIndexData()
{
    if (!Active() || GetCurrPos() < 0)
        return nullptr;
    TMRowArray* row = FValueList->GetRowAt(GetCurrPos());
    if (!row)
        return nullptr;
    row->HandedOut = true;
    FValueList->FHandedOut.insert(row);
    return row;
}

void* TMDataSet::UseExternalIndex(void* handle)
{
    if (!Active())
        return nullptr;
    void* previous = FValueList->ExternalRow();
    FValueList->SetExternalRow(static_cast<TMRowArray*>(handle));
    return previous;
}
