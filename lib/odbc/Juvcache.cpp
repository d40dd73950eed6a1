#include "lib/odbc/Juvcache.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>

#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlText.h"

namespace {

constexpr int kRowSegmentSize = 200;

// --- conversions into a cell type ---------------------------------------------------------------

int ClampToInt(long double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<long double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<long double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// A plain decimal integer with an optional sign; anything else (also an overflow) is 0.
int TextToInt(const AnsiString& text)
{
    const AnsiString t = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
    if (i == t.size())
        return 0;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + (c - '0');
        if (v > int64_t(std::numeric_limits<int>::max()) + 1)
            return 0;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(v);
}

double TextToFloat(const AnsiString& text)
{
    try {
        return TfTools::FromDBField(text).Value();
    } catch (...) {
        return 0;
    }
}

long double TextToExtended(const AnsiString& text)
{
    try {
        return TxfTools::FromDBField(text).Value();
    } catch (...) {
        return 0;
    }
}

TDateTime TextToDateTime(const AnsiString& text)
{
    try {
        return TdtTools::FromString(text, TdtTools::fmtDateTimeCompressed).Value();
    } catch (...) {
        return 0;
    }
}

AnsiString DateTimeToText(TDateTime v)
{
    try {
        return TdtTools(v).ToString(TdtTools::fmtDateTimeCompressed);
    } catch (...) {
        return AnsiString();
    }
}

AnsiString FloatToText(double v)
{
    return TfTools(v).ToString(1, 6);
}

AnsiString ExtendedToText(long double v)
{
    return TxfTools(v).ToString(1, 10);
}

// One value of any kind, as read from a cell, converted to the kind asked for.
struct TValue {
    TMFieldType Kind;
    AnsiString S;
    int I = 0;
    double F = 0;
    long double E = 0;
    TDateTime D = 0;

    AnsiString AsString() const
    {
        switch (Kind) {
        case mftString: return S;
        case mftInteger: return IntToStr(I);
        case mftFloat: return FloatToText(F);
        case mftExtended: return ExtendedToText(E);
        case mftDateTime: return DateTimeToText(D);
        }
        return S;
    }
    int AsInteger() const
    {
        switch (Kind) {
        case mftString: return TextToInt(S);
        case mftInteger: return I;
        case mftFloat: return ClampToInt(TfTools(F).Round(0));
        case mftExtended: return ClampToInt(TxfTools(E).Round(0));
        case mftDateTime: return ClampToInt(std::trunc(static_cast<long double>(D)));
        }
        return 0;
    }
    double AsFloat() const
    {
        switch (Kind) {
        case mftString: return TextToFloat(S);
        case mftInteger: return I;
        case mftFloat: return F;
        case mftExtended: return static_cast<double>(E);
        case mftDateTime: return D;
        }
        return 0;
    }
    long double AsExtended() const
    {
        switch (Kind) {
        case mftString: return TextToExtended(S);
        case mftInteger: return I;
        case mftFloat: return F;
        case mftExtended: return E;
        case mftDateTime: return D;
        }
        return 0;
    }
    TDateTime AsDateTime() const
    {
        switch (Kind) {
        case mftString: return TextToDateTime(S);
        case mftInteger: return I;
        case mftFloat: return F;
        case mftExtended: return static_cast<double>(E);
        case mftDateTime: return D;
        }
        return 0;
    }
};

} // namespace

// --- rows -------------------------------------------------------------------------------------

TMDataCache::~TMDataCache()
{
    try {
        Reset();
    } catch (...) {
    }
}

void TMDataCache::Setup(const TMFields* fields)
{
    assert(!FRows && "Reset the cache before a new Setup");
    const int n = fields ? fields->Count() : 0;
    FFieldCount = n;
    FCellTypes.clear();
    FColumnTypes.clear();
    for (int i = 0; i < n; ++i) {
        const TMField* f = fields->GetFields(i);
        FCellTypes.push_back(f->DataType());
        FColumnTypes.push_back(f->DBDataType);
    }
    FCellsOffset = (sizeof(RowHeader) + alignof(void*) - 1) / alignof(void*) * alignof(void*);
    FLoadedOffset = FCellsOffset + 2 * size_t(n) * sizeof(void*);
    FRowSize = FLoadedOffset + size_t(n);
    FSwap.assign(size_t(n), nullptr);
    FRows = std::make_unique<TJuvDeque>(kRowSegmentSize);
    FRows->OnDeleteData = [this](TJuvDeque*, void* row) { ReleaseRow(row); };
}

void TMDataCache::Reset()
{
    FFixedRow = nullptr;
    // A failing delete-data handler stops the deque's clearing with the deque consistent; the
    // remaining rows are still released before the first failure is passed on.
    std::exception_ptr failure;
    while (FRows && FRows->Count > 0) {
        try {
            FRows->Clear();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    FRows.reset();
    FSwap.clear();
    FCellTypes.clear();
    FColumnTypes.clear();
    FFieldCount = 0;
    FCellsOffset = FLoadedOffset = FRowSize = 0;
    if (failure)
        std::rethrow_exception(failure);
}

void TMDataCache::SetPosition(int position)
{
    if (FRows && FRows->Count > 0)
        FRows->SetCurrentPosition(position);
}

char* TMDataCache::Row() const
{
    char* row = static_cast<char*>(FFixedRow && !FFixedSuspended ? FFixedRow : GetCurrentRow());
    assert(row && "the cache has no current row");
    return row;
}

void** TMDataCache::Cells(char* row, bool previous) const
{
    return reinterpret_cast<void**>(row + FCellsOffset) + (previous ? FFieldCount : 0);
}

unsigned char* TMDataCache::Loaded(char* row) const
{
    return reinterpret_cast<unsigned char*>(row + FLoadedOffset);
}

int TMDataCache::GetStatus() const
{
    return reinterpret_cast<RowHeader*>(Row())->Status;
}

void TMDataCache::SetStatus(int status)
{
    reinterpret_cast<RowHeader*>(Row())->Status = status;
}

void* TMDataCache::GetData() const
{
    return reinterpret_cast<RowHeader*>(Row())->Data;
}

void TMDataCache::SetData(void* data)
{
    reinterpret_cast<RowHeader*>(Row())->Data = data;
}

void* TMDataCache::GetCurrentRow() const
{
    return FRows ? FRows->GetCurrentData() : nullptr;
}

void* TMDataCache::NewRow(int status) const
{
    char* row = static_cast<char*>(::operator new(FRowSize));
    auto* head = reinterpret_cast<RowHeader*>(row);
    head->Status = status;
    head->Data = nullptr;
    std::memset(row + FCellsOffset, 0, 2 * size_t(FFieldCount) * sizeof(void*));
    std::memset(row + FLoadedOffset, status < 0 ? 1 : 0, size_t(FFieldCount));
    return row;
}

void TMDataCache::InsertRow(int status)
{
    assert(FRows && "Setup the cache first");
    void* row = NewRow(status);
    try {
        FRows->DoInsertBeforeCurrent(row);
    } catch (...) {
        ::operator delete(row);
        throw;
    }
}

void TMDataCache::AppendRow(int status)
{
    assert(FRows && "Setup the cache first");
    void* row = NewRow(status);
    try {
        if (FRows->Count > 0)
            FRows->SetCurrentPosition(FRows->Count - 1);
        FRows->DoInsertAfterCurrent(row);
    } catch (...) {
        ::operator delete(row);
        throw;
    }
}

void TMDataCache::DeleteRow()
{
    if (GetIsEmpty())
        return;
    if (FFixedRow == GetCurrentRow())
        FFixedRow = nullptr;
    FRows->DoDeleteCurrent();
}

void TMDataCache::Exchange(int position)
{
    if (!GetIsEmpty())
        FRows->Exchange(position);
}

void TMDataCache::ReleaseRow(void* block)
{
    char* row = static_cast<char*>(block);
    for (bool previous : { false, true }) {
        void** cells = Cells(row, previous);
        for (int i = 0; i < FFieldCount; ++i)
            FreeCell(i, cells[i]);
    }
    void* data = reinterpret_cast<RowHeader*>(row)->Data;
    ::operator delete(block);
    if (data && OnDeleteData)
        OnDeleteData(this, data);
}

// --- cells ------------------------------------------------------------------------------------

void TMDataCache::FreeCell(int index, void*& cell) const
{
    if (!cell)
        return;
    switch (FCellTypes[size_t(index)]) {
    case mftString: delete static_cast<AnsiString*>(cell); break;
    case mftInteger: delete static_cast<int*>(cell); break;
    case mftFloat: delete static_cast<double*>(cell); break;
    case mftExtended: delete static_cast<long double*>(cell); break;
    case mftDateTime: delete static_cast<TDateTime*>(cell); break;
    }
    cell = nullptr;
}

void* TMDataCache::CellFor(int index, bool previous)
{
    char* row = Row();
    void*& cell = Cells(row, previous)[index];
    if (!cell) {
        switch (FCellTypes[size_t(index)]) {
        case mftString: cell = new AnsiString(); break;
        case mftInteger: cell = new int(0); break;
        case mftFloat: cell = new double(0); break;
        case mftExtended: cell = new long double(0); break;
        case mftDateTime: cell = new TDateTime(0); break;
        }
    }
    if (!previous)
        Loaded(row)[index] = 1;
    return cell;
}

bool TMDataCache::IsNull(int index, bool previous) const
{
    return Cells(Row(), previous)[index] == nullptr;
}

namespace {

// The cell's value in its own kind; a null cell reads as "" or 0.
TValue ReadCell(const void* cell, TMFieldType kind)
{
    TValue v { kind, {} };
    if (!cell)
        return v;
    switch (kind) {
    case mftString: v.S = *static_cast<const AnsiString*>(cell); break;
    case mftInteger: v.I = *static_cast<const int*>(cell); break;
    case mftFloat: v.F = *static_cast<const double*>(cell); break;
    case mftExtended: v.E = *static_cast<const long double*>(cell); break;
    case mftDateTime: v.D = *static_cast<const TDateTime*>(cell); break;
    }
    return v;
}

} // namespace

// A read in another kind than the cell's converts as a store would.
AnsiString TMDataCache::GetString(int index, bool previous) const
{
    return ReadCell(Cells(Row(), previous)[index], GetCellType(index)).AsString();
}

int TMDataCache::GetInteger(int index, bool previous) const
{
    return ReadCell(Cells(Row(), previous)[index], GetCellType(index)).AsInteger();
}

double TMDataCache::GetFloat(int index, bool previous) const
{
    return ReadCell(Cells(Row(), previous)[index], GetCellType(index)).AsFloat();
}

long double TMDataCache::GetExtended(int index, bool previous) const
{
    return ReadCell(Cells(Row(), previous)[index], GetCellType(index)).AsExtended();
}

TDateTime TMDataCache::GetDateTime(int index, bool previous) const
{
    return ReadCell(Cells(Row(), previous)[index], GetCellType(index)).AsDateTime();
}

void TMDataCache::SetNull(int index, bool previous)
{
    char* row = Row();
    FreeCell(index, Cells(row, previous)[index]);
    if (!previous)
        Loaded(row)[index] = 1;
}

void TMDataCache::SetString(int index, bool previous, const AnsiString& value)
{
    assert(GetCellType(index) == mftString);
    *static_cast<AnsiString*>(CellFor(index, previous)) = value;
}

void TMDataCache::SetInteger(int index, bool previous, int value)
{
    assert(GetCellType(index) == mftInteger);
    *static_cast<int*>(CellFor(index, previous)) = value;
}

void TMDataCache::SetFloat(int index, bool previous, double value)
{
    assert(GetCellType(index) == mftFloat);
    *static_cast<double*>(CellFor(index, previous)) = value;
}

void TMDataCache::SetExtended(int index, bool previous, long double value)
{
    assert(GetCellType(index) == mftExtended);
    *static_cast<long double*>(CellFor(index, previous)) = value;
}

void TMDataCache::SetDateTime(int index, bool previous, TDateTime value)
{
    assert(GetCellType(index) == mftDateTime);
    *static_cast<TDateTime*>(CellFor(index, previous)) = value;
}

namespace {

template <class Cache> void StoreConverted(Cache& cache, int index, bool previous, const TValue& v)
{
    switch (cache.GetCellType(index)) {
    case mftString: cache.SetString(index, previous, v.AsString()); break;
    case mftInteger: cache.SetInteger(index, previous, v.AsInteger()); break;
    case mftFloat: cache.SetFloat(index, previous, v.AsFloat()); break;
    case mftExtended: cache.SetExtended(index, previous, v.AsExtended()); break;
    case mftDateTime: cache.SetDateTime(index, previous, v.AsDateTime()); break;
    }
}

} // namespace

void TMDataCache::SetFromString(int index, bool previous, const AnsiString& value)
{
    TValue v { mftString, value };
    StoreConverted(*this, index, previous, v);
}

void TMDataCache::SetFromInteger(int index, bool previous, int value)
{
    TValue v { mftInteger, {} };
    v.I = value;
    StoreConverted(*this, index, previous, v);
}

void TMDataCache::SetFromFloat(int index, bool previous, double value)
{
    TValue v { mftFloat, {} };
    v.F = value;
    StoreConverted(*this, index, previous, v);
}

void TMDataCache::SetFromExtended(int index, bool previous, long double value)
{
    TValue v { mftExtended, {} };
    v.E = value;
    StoreConverted(*this, index, previous, v);
}

void TMDataCache::SetFromDateTime(int index, bool previous, TDateTime value)
{
    TValue v { mftDateTime, {} };
    v.D = value;
    StoreConverted(*this, index, previous, v);
}

bool TMDataCache::IsLoaded(int index) const
{
    return Loaded(Row())[index] != 0;
}

void TMDataCache::SaveCurrentAsPrevious()
{
    char* row = Row();
    void** current = Cells(row, false);
    void** prev = Cells(row, true);
    for (int i = 0; i < FFieldCount; ++i) {
        if (!current[i]) {
            FreeCell(i, prev[i]);
            continue;
        }
        StoreConverted(*this, i, true, ReadCell(current[i], GetCellType(i)));
    }
}

void TMDataCache::ClearPrevious()
{
    void** prev = Cells(Row(), true);
    for (int i = 0; i < FFieldCount; ++i)
        FreeCell(i, prev[i]);
}

void TMDataCache::ClearCurrent()
{
    char* row = Row();
    void** current = Cells(row, false);
    for (int i = 0; i < FFieldCount; ++i)
        FreeCell(i, current[i]);
    std::memset(Loaded(row), 1, size_t(FFieldCount));
}

void TMDataCache::SwapCurrentAndPrevious()
{
    char* row = Row();
    const size_t bytes = size_t(FFieldCount) * sizeof(void*);
    if (bytes == 0)
        return;
    std::memcpy(FSwap.data(), Cells(row, false), bytes);
    std::memcpy(Cells(row, false), Cells(row, true), bytes);
    std::memcpy(Cells(row, true), FSwap.data(), bytes);
}

bool TMDataCache::DiffersFromPrevious() const
{
    char* row = Row();
    void** current = Cells(row, false);
    void** prev = Cells(row, true);
    for (int i = 0; i < FFieldCount; ++i) {
        const void* a = current[i];
        const void* b = prev[i];
        if (!a && !b)
            continue;
        if (!a || !b)
            return true;
        bool equal = true;
        switch (GetCellType(i)) {
        case mftString: equal = *static_cast<const AnsiString*>(a) == *static_cast<const AnsiString*>(b); break;
        case mftInteger: equal = *static_cast<const int*>(a) == *static_cast<const int*>(b); break;
        case mftFloat: equal = *static_cast<const double*>(a) == *static_cast<const double*>(b); break;
        case mftExtended: equal = *static_cast<const long double*>(a) == *static_cast<const long double*>(b); break;
        case mftDateTime: equal = *static_cast<const TDateTime*>(a) == *static_cast<const TDateTime*>(b); break;
        }
        if (!equal)
            return true;
    }
    return false;
}
