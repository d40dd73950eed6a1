/*
 * Stores the rows of a cached query as typed cells and converts values between the five cell
 * kinds. Setup turns the fields into one layout, null flags followed by cells, on which every
 * later cell access depends; it must therefore run before the first row is made, and Reset must
 * come between two Setups. Reads take the operated row from a const view, while stores run inside
 * FRows.Change, where StoreCell creates the values block on demand and updates the flags. Values
 * of a foreign kind travel through a TValue in both directions. A released row gives its Data
 * pointer to OnDeleteData only after its block is gone.
 */
#include "lib/odbc/Juvcache.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <utility>

#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

// --- conversions into a cell type ---------------------------------------------------------------

int ClampToInt(long double v)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v))
        return 0;
    // The limits are tested before the cast because converting an out-of-range value is undefined;
    // 3e9 gives 2147483647.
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
    // An empty text and a lone sign both end here as 0.
    if (i == t.size())
        return 0;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + (c - '0');
        // One more than the largest int is let through, since the sign is applied later:
        // "-2147483648" is valid, while "2147483648" passes here and is refused by the test after
        // the loop. Stopping this early also keeps the 64-bit sum from overflowing, however long
        // the text is.
        if (v > int64_t(std::numeric_limits<int>::max()) + 1)
            return 0;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(v);
}

// A text the parser refuses becomes 0 instead of an exception, so a converting store cannot fail
// on bad input. The extended and date versions below follow the same rule.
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
        // The same format is written by DateTimeToText, so a date that goes into a string cell is
        // read back by the rule that wrote it.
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
        // A date that cannot be formatted becomes an empty text.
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
    // Kind tells which one of the members below holds the value; the others keep their empty or
    // zero defaults and are not read by the conversions.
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
        // Floating values are rounded first and then clamped, whereas a date is truncated:
        // 45000.75 gives day 45000, without its time of day.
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
        // A number is taken as a count of days, so an integer gives a date without a time of day.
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

namespace {

// The strictest alignment the cell layout provides for; a values block starts its cells on this
// boundary and is rounded up to it.
constexpr size_t kCellAlign = alignof(long double);
static_assert(kCellAlign <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "row blocks rely on new's alignment");

size_t AlignUp(size_t n, size_t a)
{
    // Rounds up to a multiple of a: 13 with 8 gives 20 / 8 * 8 = 16, and 16 stays 16.
    return (n + a - 1) / a * a;
}

size_t CellSize(TMFieldType t)
{
    switch (t) {
    case mftString: return sizeof(AnsiString);
    case mftInteger: return sizeof(int);
    case mftFloat: return sizeof(double);
    case mftExtended: return sizeof(long double);
    case mftDateTime: return sizeof(TDateTime);
    }
    return sizeof(AnsiString);
}

// Must name the same type for each kind as CellSize and the Cell calls do, or cells would overlap
// or be misaligned.
size_t CellAlign(TMFieldType t)
{
    switch (t) {
    case mftString: return alignof(AnsiString);
    case mftInteger: return alignof(int);
    case mftFloat: return alignof(double);
    case mftExtended: return alignof(long double);
    case mftDateTime: return alignof(TDateTime);
    }
    return alignof(AnsiString);
}

} // namespace

TMDataCache::~TMDataCache()
{
    try {
        // Reset passes on the first failure of a delete-data handler once the rows are released;
        // let out of a destructor, it would end the program.
        Reset();
    } catch (...) {
        // A destructor reports nothing.
    }
}

void TMDataCache::Setup(const TMFields* fields)
{
    assert(!FSetUp && "Reset the cache before a new Setup");
    // Without fields the cache is still set up, with no columns.
    const int n = fields ? fields->Count() : 0;
    FFieldCount = n;
    FCellTypes.clear();
    FColumnTypes.clear();
    FSharedTypes.clear();
    FStringCells.clear();
    for (int i = 0; i < n; ++i) {
        const TMField* f = fields->GetFields(i);
        FCellTypes.push_back(f->DataType());
        FColumnTypes.push_back(f->DBDataType);
        FSharedTypes.push_back(f->DataType() == f->DBDataType ? int(f->DBDataType) : -1);
        // Only text cells need constructing and destroying; this list lets InitValues and
        // DestroyValues skip the other columns.
        if (FCellTypes.back() == mftString)
            FStringCells.push_back(i);
    }
    // Values: n null flags, then the cells, the most aligned first so that no room is lost.
    FCellOffsets.assign(size_t(n), 0);
    // Example with a 16-byte kCellAlign, 4-byte int and 8-byte double: for int, double, int the
    // three flags end at 16, the double takes 16, the ints 24 and 28, and the block is 32 bytes.
    // In field order the same cells would need 48.
    size_t at = AlignUp(size_t(n), kCellAlign);
    // Alignments are powers of two and a type's size is a multiple of its alignment, so `at` stays
    // aligned as the passes go down from kCellAlign to 1. A cell type aligned more strictly than
    // long double would match no pass and get no place.
    for (size_t align = kCellAlign; align >= 1; align /= 2)
        for (int i = 0; i < n; ++i)
            if (CellAlign(FCellTypes[size_t(i)]) == align) {
                FCellOffsets[size_t(i)] = at;
                at += CellSize(FCellTypes[size_t(i)]);
            }
    FValuesSize = AlignUp(at, kCellAlign);
    // The loaded bits of up to 32 fields fit in the header.
    FLoadedBytes = (size_t(n) + 31) / 32 * sizeof(uint32_t);
    // With 40 fields there are 8 bytes of loaded bits, so the second word lies just behind
    // LoadedBits and the row may outgrow the header. The maximum keeps a full header when there
    // are few fields or none.
    const size_t rowSize = std::max(sizeof(RowHeader), kLoadedOffset + FLoadedBytes);
    FRows.Change([&](TRowState& s) { s.Rows.SetRowSize(rowSize); });
    FSetUp = true;
}

void TMDataCache::Reset()
{
    FRows.Change([&](TRowState& s) { ReleaseAll(s); });
}

void TMDataCache::ReleaseAll(TRowState& s)
{
    // Forgotten before anything is freed, since a handler called below may ask for the operated
    // row.
    s.FixedRow = s.ActiveFixedRow = nullptr;
    // From the last row to the first. The rows from `end` on have lost their values but are
    // still in the sequence: a row that hands its Data to the handler is taken out with them
    // first, so that the handler meets the cache as if each row had been taken out in turn.
    // Every other row goes at once with the sequence and its blocks. A failing delete-data
    // handler does not stop the releasing: the first failure is passed on once every row is
    // released.
    std::exception_ptr failure;
    for (int end = s.Rows.Count(); end > 0;) {
        // The visitor frees values and returns false at a row whose Data must be handed over;
        // `end` then counts the rows up to and including that one. With five rows where only index
        // 1 has Data, the visit stops with end = 2, four rows are taken out, the handler runs, and
        // the loop goes on with the one row left.
        end = s.Rows.VisitBackward(end, [this](char* row) {
            auto* head = reinterpret_cast<RowHeader*>(row);
            FreeValues(head->Values[0]);
            FreeValues(head->Values[1]);
            return !head->Data || !OnDeleteData;
        });
        if (end == 0)
            break;
        // Read before the loop below frees the block that holds it.
        void* data = reinterpret_cast<RowHeader*>(s.Rows.At(end - 1))->Data;
        while (s.Rows.Count() >= end)
            s.Rows.FreeRow(s.Rows.TakeLast());
        try {
            OnDeleteData(this, data);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        // The handler may have changed the rows.
        end = s.Rows.Count();
    }
    s.Rows.Clear();
    FSetUp = false;
    // The columns are forgotten only now, because freeing the values above needs FStringCells to
    // find the texts to destroy.
    FCellTypes.clear();
    FColumnTypes.clear();
    FSharedTypes.clear();
    FCellOffsets.clear();
    FStringCells.clear();
    FFieldCount = 0;
    FValuesSize = FLoadedBytes = 0;
    if (failure)
        std::rethrow_exception(failure);
}

char* TMDataCache::ValuesFor(char* row, bool previous) const
{
    char*& slot = reinterpret_cast<RowHeader*>(row)->Values[previous ? 1 : 0];
    if (!slot) {
        char* values = static_cast<char*>(::operator new(FValuesSize));
        InitValues(values);
        // The slot is set after the block is initialised, so a row has either no values block or a
        // complete one.
        slot = values;
    }
    return slot;
}

void TMDataCache::InitValues(char* values) const
{
    // The order matters: zero bytes give the numeric cells their 0, then the flags are set to
    // null, and last the texts are constructed over the zeroed bytes.
    std::memset(values, 0, FValuesSize);
    std::memset(values, 1, size_t(FFieldCount));
    for (int i : FStringCells)
        new (&Cell<AnsiString>(values, i)) AnsiString();
}

void TMDataCache::DestroyValues(char* values) const
{
    for (int i : FStringCells)
        Cell<AnsiString>(values, i).~AnsiString();
}

// A null cell must hold "" or 0 and not just carry the flag, because the getters of the cell's own
// kind return the content without looking at the flag.
void TMDataCache::ClearCell(char* values, int index) const
{
    values[index] = 1;
    switch (FCellTypes[size_t(index)]) {
    // Swapping with a temporary gives the text's memory back, which assigning an empty text need
    // not do.
    case mftString: AnsiString().swap(Cell<AnsiString>(values, index)); break;
    case mftInteger: Cell<int>(values, index) = 0; break;
    case mftFloat: Cell<double>(values, index) = 0; break;
    case mftExtended: Cell<long double>(values, index) = 0; break;
    case mftDateTime: Cell<TDateTime>(values, index) = 0; break;
    }
}

void TMDataCache::SetStatus(int status)
{
    FRows.Change([&](TRowState& s) { reinterpret_cast<RowHeader*>(Row(s))->Status = status; });
}

void* TMDataCache::GetData() const
{
    return reinterpret_cast<const RowHeader*>(Row())->Data;
}

void TMDataCache::SetData(void* data)
{
    FRows.Change([&](TRowState& s) { reinterpret_cast<RowHeader*>(Row(s))->Data = data; });
}

// Inline: every fetched row of a cached query is made here.
inline char* TMDataCache::NewRow(TRowState& s, int status)
{
    char* row = s.Rows.NewRow();
    auto* head = new (row) RowHeader;
    head->Status = status;
    head->Data = nullptr;
    // No values blocks yet, which every reader takes as all null.
    head->Values[0] = head->Values[1] = nullptr;
    // One to 32 fields need a single word, which is set directly; other counts go through
    // SetAllLoaded. A negative status sets every bit, as such a row waits for nothing from the
    // result set.
    if (FLoadedBytes == sizeof head->LoadedBits)
        head->LoadedBits = status < 0 ? ~0u : 0;
    else
        SetAllLoaded(row, status < 0);
    return row;
}

void TMDataCache::InsertRow(int status)
{
    assert(FSetUp && "Setup the cache first");
    FRows.Change([&](TRowState& s) {
        char* row = NewRow(s, status);
        // A row that could not be inserted belongs to no sequence, so its block is returned here.
        // It has no values yet, so FreeRow is enough.
        TScopeFail freeRow([&] { s.Rows.FreeRow(row); });
        s.Rows.InsertBeforeCurrent(row);
    });
}

void TMDataCache::AppendRow(int status)
{
    assert(FSetUp && "Setup the cache first");
    FRows.Change([&](TRowState& s) {
        char* row = NewRow(s, status);
        // Every fetched row of a cached query comes here: a handler, not a scope guard that
        // asks for the exceptions in flight twice.
        try {
            s.Rows.Append(row);
        } catch (...) {
            s.Rows.FreeRow(row);
            throw;
        }
    });
}

void TMDataCache::DeleteRow()
{
    FRows.Change([&](TRowState& s) {
        if (s.Rows.Count() == 0)
            return;
        // The current row is removed even while another row is fixed. If it is the fixed one, both
        // pointers go before the block is freed, and later operations fall back to the current
        // row.
        if (s.FixedRow == s.Rows.Current())
            s.FixedRow = s.ActiveFixedRow = nullptr;
        // Taken out of the sequence first, so the handler called by ReleaseRow no longer finds the
        // row in the cache.
        ReleaseRow(s, s.Rows.TakeCurrent());
    });
}

void TMDataCache::Exchange(int position)
{
    FRows.Change([&](TRowState& s) {
        if (s.Rows.Count() > 0)
            s.Rows.Exchange(position);
    });
}

void TMDataCache::ReleaseRow(TRowState& s, char* row)
{
    auto* head = reinterpret_cast<RowHeader*>(row);
    FreeValues(head->Values[0]);
    FreeValues(head->Values[1]);
    // Copied out because the header disappears with the block. The handler comes last, so if it
    // throws, the row is already fully released.
    void* data = head->Data;
    s.Rows.FreeRow(row);
    if (data && OnDeleteData)
        OnDeleteData(this, data);
}

// --- cells ------------------------------------------------------------------------------------

template <class Store> inline void TMDataCache::StoreCell(int index, bool previous, Store store)
{
    // All typed setters end here. Marking a current cell loaded stops WaitingStatus from sending
    // the reader to the result set, which would hide the stored value. Previous values have no
    // loaded bits, and the row's status is left to the caller.
    FRows.Change([&](TRowState& s) {
        char* row = Row(s);
        char* values = ValuesFor(row, previous);
        values[index] = 0;
        if (!previous)
            SetLoadedBit(row, index);
        store(values);
    });
}

bool TMDataCache::IsNull(int index, bool previous) const
{
    const char* values = Values(Row(), previous);
    // A missing block counts as null for every field.
    return !values || values[index] != 0;
}

namespace {

// The cell's value in its own kind; a null cell reads as "" or 0.
TValue ReadCell(const char* values, size_t offset, int index, TMFieldType kind)
{
    TValue v { kind, {} };
    // A null leaves the defaults in place, and a conversion then starts from "" or 0. A caller
    // that must tell a null from a stored 0 asks IsNull.
    if (!values || values[index])
        return v;
    const char* cell = values + offset;
    switch (kind) {
    case mftString: v.S = *reinterpret_cast<const AnsiString*>(cell); break;
    case mftInteger: v.I = *reinterpret_cast<const int*>(cell); break;
    case mftFloat: v.F = *reinterpret_cast<const double*>(cell); break;
    case mftExtended: v.E = *reinterpret_cast<const long double*>(cell); break;
    case mftDateTime: v.D = *reinterpret_cast<const TDateTime*>(cell); break;
    }
    return v;
}

} // namespace

// A read in another kind than the cell's converts as a store would; a null cell holds "" or 0,
// so a read of the cell's own kind takes the cell as it is.
AnsiString TMDataCache::GetString(int index, bool previous) const
{
    const char* values = Values(Row(), previous);
    if (GetCellType(index) == mftString)
        return values ? Cell<AnsiString>(values, index) : AnsiString();
    return ReadCell(values, FCellOffsets[size_t(index)], index, GetCellType(index)).AsString();
}

int TMDataCache::GetInteger(int index, bool previous) const
{
    const char* values = Values(Row(), previous);
    if (GetCellType(index) == mftInteger)
        return values ? Cell<int>(values, index) : 0;
    return ReadCell(values, FCellOffsets[size_t(index)], index, GetCellType(index)).AsInteger();
}

double TMDataCache::GetFloat(int index, bool previous) const
{
    const char* values = Values(Row(), previous);
    if (GetCellType(index) == mftFloat)
        return values ? Cell<double>(values, index) : 0;
    return ReadCell(values, FCellOffsets[size_t(index)], index, GetCellType(index)).AsFloat();
}

long double TMDataCache::GetExtended(int index, bool previous) const
{
    const char* values = Values(Row(), previous);
    if (GetCellType(index) == mftExtended)
        return values ? Cell<long double>(values, index) : 0;
    return ReadCell(values, FCellOffsets[size_t(index)], index, GetCellType(index)).AsExtended();
}

TDateTime TMDataCache::GetDateTime(int index, bool previous) const
{
    const char* values = Values(Row(), previous);
    if (GetCellType(index) == mftDateTime)
        return values ? Cell<TDateTime>(values, index) : 0;
    return ReadCell(values, FCellOffsets[size_t(index)], index, GetCellType(index)).AsDateTime();
}

void TMDataCache::SetNull(int index, bool previous)
{
    FRows.Change([&](TRowState& s) {
        char* row = Row(s);
        // No block is created just to hold a null, since a missing block already reads as null.
        if (char* values = reinterpret_cast<RowHeader*>(row)->Values[previous ? 1 : 0])
            ClearCell(values, index);
        // Set even without a block: the null is now the field's value, and a waiting row must not
        // fetch it from the result set.
        if (!previous)
            SetLoadedBit(row, index);
    });
}

// The typed setters write at the cell's offset as their own type, and only the assertion checks
// that it fits. Callers with a value of another kind use the SetFrom methods.
void TMDataCache::SetString(int index, bool previous, const AnsiString& value)
{
    assert(GetCellType(index) == mftString);
    StoreCell(index, previous, [&](char* values) { Cell<AnsiString>(values, index) = value; });
}

void TMDataCache::SetString(int index, bool previous, AnsiString&& value)
{
    assert(GetCellType(index) == mftString);
    StoreCell(index, previous, [&](char* values) { Cell<AnsiString>(values, index) = std::move(value); });
}

void TMDataCache::SetInteger(int index, bool previous, int value)
{
    assert(GetCellType(index) == mftInteger);
    StoreCell(index, previous, [&](char* values) { Cell<int>(values, index) = value; });
}

void TMDataCache::SetFloat(int index, bool previous, double value)
{
    assert(GetCellType(index) == mftFloat);
    StoreCell(index, previous, [&](char* values) { Cell<double>(values, index) = value; });
}

void TMDataCache::SetExtended(int index, bool previous, long double value)
{
    assert(GetCellType(index) == mftExtended);
    StoreCell(index, previous, [&](char* values) { Cell<long double>(values, index) = value; });
}

void TMDataCache::SetDateTime(int index, bool previous, TDateTime value)
{
    assert(GetCellType(index) == mftDateTime);
    StoreCell(index, previous, [&](char* values) { Cell<TDateTime>(values, index) = value; });
}

namespace {

// The choice follows the cell's type, not the value's, so the assertion in the setter called
// holds. For "12" going into an integer cell, AsInteger parses the text and SetInteger stores 12;
// "abc" stores 0, which is not null.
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

// A value of the cell's own kind is stored as it is; another is converted.
void TMDataCache::SetFromString(int index, bool previous, const AnsiString& value)
{
    if (GetCellType(index) == mftString) {
        SetString(index, previous, value);
        return;
    }
    TValue v { mftString, value };
    StoreConverted(*this, index, previous, v);
}

void TMDataCache::SetFromString(int index, bool previous, AnsiString&& value)
{
    if (GetCellType(index) == mftString) {
        SetString(index, previous, std::move(value));
        return;
    }
    // The text is moved, so the caller's string is given up on this path as well as in the direct
    // store above.
    TValue v { mftString, std::move(value) };
    StoreConverted(*this, index, previous, v);
}

void TMDataCache::SetFromInteger(int index, bool previous, int value)
{
    if (GetCellType(index) == mftInteger) {
        SetInteger(index, previous, value);
        return;
    }
    TValue v { mftInteger, {} };
    v.I = value;
    // In a string cell 7 becomes "7"; in a date cell it becomes day 7.
    StoreConverted(*this, index, previous, v);
}

void TMDataCache::SetFromFloat(int index, bool previous, double value)
{
    if (GetCellType(index) == mftFloat) {
        SetFloat(index, previous, value);
        return;
    }
    TValue v { mftFloat, {} };
    v.F = value;
    // An integer cell gets the rounded and clamped value, so 3e9 is stored as 2147483647.
    StoreConverted(*this, index, previous, v);
}

void TMDataCache::SetFromExtended(int index, bool previous, long double value)
{
    if (GetCellType(index) == mftExtended) {
        SetExtended(index, previous, value);
        return;
    }
    TValue v { mftExtended, {} };
    v.E = value;
    StoreConverted(*this, index, previous, v);
}

void TMDataCache::SetFromDateTime(int index, bool previous, TDateTime value)
{
    if (GetCellType(index) == mftDateTime) {
        SetDateTime(index, previous, value);
        return;
    }
    TValue v { mftDateTime, {} };
    v.D = value;
    // An integer cell keeps only the whole days of the date.
    StoreConverted(*this, index, previous, v);
}

bool TMDataCache::IsLoaded(int index) const
{
    // Field 35 is bit 3 of the second word: 35 >> 5 is 1 and 35 & 31 is 3.
    return LoadedBit(Row(), index);
}

void TMDataCache::SaveCurrentAsPrevious()
{
    FRows.Change([&](TRowState& s) { CopyCurrentToPrevious(Row(s)); });
}

void TMDataCache::CopyCurrentToPrevious(char* row)
{
    const char* current = Values(row, false);
    // Without a current block every current value is null; dropping the previous block says the
    // same of the previous values.
    if (!current) {
        FreeValues(reinterpret_cast<RowHeader*>(row)->Values[1]);
        return;
    }
    char* prev = ValuesFor(row, true);
    for (int i = 0; i < FFieldCount; ++i) {
        // A previous block from an earlier save is reused, so an old value must really be cleared
        // here and not only flagged.
        if (current[i]) {
            ClearCell(prev, i);
            continue;
        }
        prev[i] = 0;
        switch (FCellTypes[size_t(i)]) {
        case mftString: Cell<AnsiString>(prev, i) = Cell<AnsiString>(current, i); break;
        case mftInteger: Cell<int>(prev, i) = Cell<int>(current, i); break;
        case mftFloat: Cell<double>(prev, i) = Cell<double>(current, i); break;
        case mftExtended: Cell<long double>(prev, i) = Cell<long double>(current, i); break;
        case mftDateTime: Cell<TDateTime>(prev, i) = Cell<TDateTime>(current, i); break;
        }
    }
}

// Every previous value then reads as null, and DiffersFromPrevious reports any current value that
// is not null.
void TMDataCache::ClearPrevious()
{
    FRows.Change([&](TRowState& s) { FreeValues(reinterpret_cast<RowHeader*>(Row(s))->Values[1]); });
}

void TMDataCache::ClearCurrent()
{
    FRows.Change([&](TRowState& s) {
        char* row = Row(s);
        FreeValues(reinterpret_cast<RowHeader*>(row)->Values[0]);
        // Without the loaded bits a waiting row would fetch its values from the result set again
        // instead of showing nulls.
        SetAllLoaded(row, true);
    });
}

void TMDataCache::SwapCurrentAndPrevious()
{
    FRows.Change([&](TRowState& s) {
        auto* head = reinterpret_cast<RowHeader*>(Row(s));
        // Only the two block pointers change places. The status and the loaded bits stay, and the
        // bits then speak for the values that have become current.
        std::swap(head->Values[0], head->Values[1]);
    });
}

// Both blocks share one layout, so cells are compared in their own type without conversion. The
// first difference ends the search, and a cache without fields never differs.
bool TMDataCache::DiffersFromPrevious() const
{
    const char* row = Row();
    const char* current = Values(row, false);
    const char* prev = Values(row, true);
    for (int i = 0; i < FFieldCount; ++i) {
        const bool aNull = !current || current[i] != 0;
        const bool bNull = !prev || prev[i] != 0;
        if (aNull && bNull)
            continue;
        // A null differs from any stored value, also from 0 or an empty text.
        if (aNull || bNull)
            return true;
        bool equal = true;
        switch (GetCellType(i)) {
        case mftString: equal = Cell<AnsiString>(current, i) == Cell<AnsiString>(prev, i); break;
        case mftInteger: equal = Cell<int>(current, i) == Cell<int>(prev, i); break;
        // Floating values are compared exactly, with no tolerance, and a NaN differs even from
        // itself.
        case mftFloat: equal = Cell<double>(current, i) == Cell<double>(prev, i); break;
        case mftExtended: equal = Cell<long double>(current, i) == Cell<long double>(prev, i); break;
        case mftDateTime: equal = Cell<TDateTime>(current, i) == Cell<TDateTime>(prev, i); break;
        }
        if (!equal)
            return true;
    }
    return false;
}
