/*
 * Serves rows from a table held in memory in place of a database. Opening copies the link's table
 * and fetches the first block; moving the position fetches further blocks until the wanted row is
 * covered. The column getters find their cell through one lookup. The counters, the recorded texts
 * and the failure switches live in the link, so it must outlive its result sets.
 */
#include "tests/lib/odbc/FakeLink.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "platform/rtl/RtlText.h"

TMCustomResultSet* TFakeLink::CreateResultSet(TKMQuery* query)
{
    return new TFakeResultSet(this, query);
}

TFakeResultSet::TFakeResultSet(TFakeLink* link, TKMQuery* query)
    : TMCustomResultSet(link, query)
    , FFakeLink(link)
{
    ++FFakeLink->LiveResultSets;
}

TFakeResultSet::~TFakeResultSet()
{
    --FFakeLink->LiveResultSets;
}

void TFakeResultSet::DoOpen(const AnsiString& text, TMParams*)
{
    // Recorded before the failure check, so a refused opening leaves its text too.
    FFakeLink->Executed.push_back(text);
    if (FFakeLink->FailOpen)
        throw std::runtime_error("open failed");
    // A copy, so changing the link's Table later does not alter an open result set.
    FTable = FFakeLink->Table;
    FFetched = 0;
    FCurrent = -1;
    FetchBlock();
    if (FFetched > 0)
        FCurrent = 0;
}

void TFakeResultSet::FetchBlock()
{
    const int total = int(FTable.Rows.size());
    // At least one row per block: with a BlockSize of 0 the fetching loops would never end.
    const int end = std::min(total, FFetched + std::max(1, FFakeLink->BlockSize));
    for (; FFetched < end; ++FFetched) {
        // FFetched stays on the failing row, so the rows before it remain readable.
        if (FFetched == FFakeLink->FailAtRow)
            throw std::runtime_error("fetch failed");
        ++FFakeLink->RowsFetched;
    }
}

void TFakeResultSet::DoSetPosition(int position)
{
    if (position < 0)
        position = 0;
    while (position >= FFetched && !GetAllFetched())
        FetchBlock();
    // Past the end means the last row, and an empty table gives -1. With 5 rows in blocks of 2,
    // position 3 stops fetching at 4 rows.
    FCurrent = std::min(position, FFetched - 1);
}

int TFakeResultSet::GetRowCount()
{
    // Counting moves the position, so the old one is kept and restored.
    const int p = FCurrent;
    while (!GetAllFetched())
        SetPositionCommonCode(FFetched);
    if (p >= 0)
        SetPositionCommonCode(p);
    return FFetched;
}

AnsiString TFakeResultSet::GetColumnName(int column)
{
    return FTable.Columns.empty() ? AnsiString() : FTable.Columns.at(size_t(column)).Name;
}

TMFieldType TFakeResultSet::GetColumnType(int column)
{
    return FTable.Columns.empty() ? mftString : FTable.Columns.at(size_t(column)).Type;
}

const TFakeValue& TFakeResultSet::Value(int column) const
{
    // A handle is the row plus one, so null can mean the current row. Without a current row, at()
    // throws.
    const int row = ExternalIndex ? int(reinterpret_cast<intptr_t>(static_cast<void*>(ExternalIndex))) - 1 : FCurrent;
    return FTable.Rows.at(size_t(row)).at(size_t(column));
}

bool TFakeResultSet::IsColumnNull(int column)
{
    return std::holds_alternative<std::monostate>(Value(column));
}

AnsiString TFakeResultSet::GetColumnString(int column)
{
    const TFakeValue& v = Value(column);
    if (const auto* s = std::get_if<AnsiString>(&v))
        return *s;
    if (const auto* n = std::get_if<long double>(&v))
        return FloatToStr(*n);
    return AnsiString();
}

long double TFakeResultSet::GetColumnExtended(int column)
{
    const TFakeValue& v = Value(column);
    if (const auto* n = std::get_if<long double>(&v))
        return *n;
    return 0;
}

int TFakeResultSet::GetColumnInteger(int column)
{
    return int(GetColumnExtended(column));
}

double TFakeResultSet::GetColumnFloat(int column)
{
    return double(GetColumnExtended(column));
}

TDateTime TFakeResultSet::GetColumnDateTime(int column)
{
    return double(GetColumnExtended(column));
}

bool TFakeResultSet::GetLongDataPortion(unsigned char* buffer, bool& isNull, int& bytesRead, int bufferSize, bool,
                                        int, int* bytesLeft)
{
    const AnsiString s = GetColumnString(0);
    isNull = false;
    // Ten characters into a buffer of 4 give 4 read and 6 left.
    bytesRead = std::min(int(s.size()), bufferSize);
    std::copy(s.begin(), s.begin() + bytesRead, buffer);
    if (bytesLeft)
        *bytesLeft = int(s.size()) - bytesRead;
    return true;
}

void* TFakeResultSet::GetExternalIndexData()
{
    return FCurrent < 0 ? nullptr : reinterpret_cast<void*>(intptr_t(FCurrent) + 1);
}
