/*
 * Runs a query through ODBC and serves its rows by position, fetching them in blocks as the
 * position moves forward. DoOpen prepares the state and parameters, executes, describes the
 * columns and fetches the first rows; DoSetPosition fetches the rest on demand. Rows are either
 * copied into FRows or, when forward-only, left in the bound column buffers, and RowAt decides for
 * every read which of the two applies. Driver calls are made under the link's call gate, while the
 * query hold lasts as long as a statement is kept. The statement is freed as soon as the last row
 * is known to be fetched, and a disconnect on another thread can free it earlier, which
 * FLinkClosed records.
 */
#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MDtError.h"
#include "lib/foundation/Uodbcerr.h"
#include "lib/odbc/Juvodbc.h"
#include "lib/odbc/OdbcCalls_p.h"
#include "platform/rtl/RtlScope.h"

// AllocStatement gives the driver the address of FRowsFetchedPtr, and the driver writes an SQLULEN
// there. Where unsigned long has 32 bits and SQLULEN 64, that write would run past the field.
static_assert(sizeof(unsigned long) == sizeof(SQLULEN), "rows-fetched target must be an SQLULEN");

namespace {

using odbc_detail::Ok;

} // namespace

// --- TMOdbcResultSet ---------------------------------------------------------------------------

TMOdbcResultSet::TMOdbcResultSet(TMOdbcLink* link, TKMQuery* query) : TMCustomResultSet(link, query) { }

TMOdbcResultSet::~TMOdbcResultSet()
{
    // The wait for the gate may be refused here instead of raising, since a destructor has to
    // finish either way.
    if (FStatement) {
        TMOdbcLink* link = OdbcLink();
        TMOdbcGateHold call = TMOdbcGateHold::TryHold(link->Synchronizer(), TMOdbcHold::Call);
        if (call.Refused()) {
            // Another thread kept the calls for the whole wait: the statement is left to the
            // driver, which frees it with the connection, and the disconnect forgets it.
            link->StatementFreed(this);
        } else
            FreeStatement();
    }
    // The result set may go on another thread than its query's own.
    FQueryHold.Drop();
    // The driver holds the addresses of these buffers while the statement is bound, so they go
    // only after the statement has been dealt with.
    FColumns.clear();
}

TMOdbcLink* TMOdbcResultSet::OdbcLink() const { return static_cast<TMOdbcLink*>(Link()); }

// FAllFetched together with FBlocks == 0 is the empty state: GetPosition then gives -1 and
// DoSetPosition fetches nothing. StartOpen sets it first, so a failed open does not show the
// previous rows.
void TMOdbcResultSet::ResetState()
{
    FCurrentBlock = 0;
    FCurrentRow = -1;
    FAllFetched = true;
    FBlocks = 0;
    FRowsInLastBlock = 0;
    FCursorRow = 0;
    FMissing = 0;
}

// FMultiRow decides before FForwardOnly, so fmBlock occurs both with and without kept rows; code
// that needs to know whether rows are kept asks FForwardOnly instead.
TMOdbcResultSet::TMode TMOdbcResultSet::Mode() const
{
    if (FMultiRow)
        return fmBlock;
    return FForwardOnly ? fmStreamed : fmGathered;
}

int TMOdbcResultSet::RowsFetched() const
{
    // In streamed mode the rows of the last block plus the missing ones make 20 while fetching,
    // so one formula serves every mode, also after the end has been reached.
    if (FBlocks == 0)
        return 0;
    // With blocks of 20, three blocks whose last holds 5 rows give 2 * 20 + 5 = 45.
    return (FBlocks - 1) * BlockRows + FRowsInLastBlock;
}

int TMOdbcResultSet::GetPosition()
{
    if (FAllFetched && FBlocks == 0)
        return -1;
    return FCurrentBlock * BlockRows + FCurrentRow;
}

AnsiString TMOdbcResultSet::GetColumnName(int column)
{
    if (column < 0 || column >= FColumnCount)
        return AnsiString();
    return FColumns[size_t(column)]->Name();
}

TMFieldType TMOdbcResultSet::GetColumnType(int column)
{
    // A column out of range reads as a string type here and as null in the getters, without an
    // error.
    if (column < 0 || column >= FColumnCount)
        return mftString;
    return FColumns[size_t(column)]->FieldKind();
}

// Has to follow the fetch directly, because the next call on the statement discards its
// diagnostics. FRecordInfo is set only when there is a query and a GetDriverInfo hook, so neither
// is checked again.
void TMOdbcResultSet::AfterFetchInfo(int16_t rc)
{
    if (rc == SQL_SUCCESS_WITH_INFO && FRecordInfo)
        OdbcLink()->DoRecordDriverInfo(FStatement, TMOdbcQueryPeers::GetDriverInfo(Query()));
}

// Fetches one rowset, which is BlockRows rows in block mode and a single row otherwise. Failures
// raise failCode; the end of the data is returned to the caller.
int16_t TMOdbcResultSet::FetchOne(int failCode)
{
    // Cleared so that a count left from the previous fetch cannot pass for new rows; callers take
    // either SQL_NO_DATA or a zero count as the end.
    FRowsFetchedPtr = 0;
    SQLRETURN rc = SQLFetchScroll(FStatement, SQL_FETCH_NEXT, 0);
    if (!Ok(rc) && rc != SQL_NO_DATA)
        EMOdbcError::GenerateOdbcDriverErrors(failCode, rc, SQL_HANDLE_STMT, FStatement);
    return rc;
}

// The caller holds the call gate. A second call does nothing, as FStatement is null by then.
void TMOdbcResultSet::FreeStatement()
{
    if (!FStatement)
        return;
    // A statement that went with the connection is no longer the driver's to free.
    if (!FLinkClosed) {
        // Without result columns no cursor is open, and closing one would be an error in ODBC.
        if (FHasResultColumns)
            SQLCloseCursor(FStatement);
        SQLFreeHandle(SQL_HANDLE_STMT, FStatement);
        OdbcLink()->StatementFreed(this);
    }
    FStatement = nullptr;
}

// Called by the link's DoDisconnect while it walks the list under FOpenStatementsLock.
// StatementFreed takes the same lock and changes the same list, so it must not be called from
// here; the link clears the list itself.
void TMOdbcResultSet::FreeStatementOfClosedLink()
{
    // The result set's own thread reads FStatement outside the call gate, so it stays as it is
    // here; the flag, read inside the gate, tells that thread the handle is gone.
    if (FHasResultColumns)
        SQLCloseCursor(FStatement);
    SQLFreeHandle(SQL_HANDLE_STMT, FStatement);
    FLinkClosed = true;
}

void TMOdbcResultSet::DoDropClosedLink()
{
    // Set once the disconnect is done with the statement; until then the hold stays.
    if (!FLinkClosed)
        return;
    // Nulled first, because LeaveAfterFetching keeps the query hold while FStatement is set.
    FStatement = nullptr;
    LeaveAfterFetching();
}

// Call it with the call gate held: a disconnect sets FLinkClosed under its own hold, so the answer
// stays true only as long as the gate is kept.
void TMOdbcResultSet::CheckLinkOpen()
{
    if (!FLinkClosed)
        return;
    // The callers' TScopeFail runs LeaveAfterFetching when the error passes through, and that
    // gives up the query hold only once FStatement is null.
    FStatement = nullptr;
    RaiseQueryLinkGone(Query(), true);
}

// A remaining statement means rows may still come, so the query hold stays; without one it is
// left.
void TMOdbcResultSet::LeaveAfterFetching()
{
    if (!FStatement)
        FQueryHold.Leave();
}

void TMOdbcResultSet::StartOpen(const TMOdbcQueryOptions& options)
{
    TKMQuery* query = Query();
    if (query && TMOdbcQueryPeers::ClearDriverInfo)
        TMOdbcQueryPeers::ClearDriverInfo(query);
    ResetState();
    FRows.Truncate(0);
    FColumnCount = 0;
    FHasResultColumns = false;
    FForwardOnly = options.ForwardOnly;
    // Long columns are read with SQLGetData from the row under the cursor, so they need a
    // forward-only result set without cached updates. In other cases the count is 0 and every
    // column is bound.
    FLongColumns = options.LongDataColumnCount >= 1 && options.ForwardOnly && !options.CachedUpdates
        ? options.LongDataColumnCount
        : 0;
    // Long columns rule out fetching several rows at once, since a portion is read from the single
    // current row.
    FMultiRow = FLongColumns == 0 && OdbcLink()->MultiRowFetching;
    FRecordInfo = query && options.RecordDriverInfo && TMOdbcQueryPeers::GetDriverInfo;
}

// The caller holds the call gate and has checked that the link still has its connection handle.
void TMOdbcResultSet::AllocStatement(const TMOdbcQueryOptions& options)
{
    TMOdbcLink* link = OdbcLink();
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, link->HDbc(), &st);
    if (!Ok(rc))
        EMOdbcError::GenerateOdbcDriverErrors(414, rc, SQL_HANDLE_DBC, link->HDbc());
    FStatement = st;
    // Registered before the attributes are set, so that a disconnect finds the statement even when
    // one of them fails.
    link->StatementOpened(this);

    auto attr = [&](SQLINTEGER attribute, SQLPOINTER value, int code) {
        SQLRETURN r = SQLSetStmtAttr(st, attribute, value, 0);
        if (!Ok(r))
            EMOdbcError::GenerateOdbcDriverErrors(code, r, SQL_HANDLE_STMT, st);
    };
    attr(SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQLULEN(SQL_BIND_BY_COLUMN)), 431);
    // Outside block mode each fetch brings one row, which lands in row 0 of the column buffers.
    attr(SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(SQLULEN(FMultiRow ? BlockRows : 1)), 432);
    // The driver keeps this address and the status array's, so the object must stay where it is
    // for as long as the statement lives.
    attr(SQL_ATTR_ROWS_FETCHED_PTR, &FRowsFetchedPtr, 434);
    // Such a cursor moves only with SQL_FETCH_NEXT; going back to earlier rows depends on the
    // blocks kept in FRows.
    attr(SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQLULEN(SQL_CURSOR_FORWARD_ONLY)), 435);
    attr(SQL_ATTR_CONCURRENCY, SQLPOINTER(SQLULEN(SQL_CONCUR_READ_ONLY)), 436);
    // ODBC takes 0 as no limit, which is also its default, so only a positive value is set; the
    // query timeout below works alike.
    if (options.MaxRows > 0)
        attr(SQL_ATTR_MAX_ROWS, SQLPOINTER(SQLULEN(options.MaxRows)), 437);
    attr(SQL_ATTR_ROW_STATUS_PTR,
         link->ODBCOracle11FetchScrollProblem() ? SQLPOINTER(FRowStatus2) : SQLPOINTER(FRowStatus), 438);
    if (link->QueryTimeout() > 0)
        attr(SQL_ATTR_QUERY_TIMEOUT, SQLPOINTER(SQLULEN(link->QueryTimeout())), 441);
}

// Skips results without columns. For an INSERT followed by a SELECT of 3 columns, the first pass
// finds 0 columns, SQLMoreResults moves on and the second pass returns 3. When no result has
// columns the answer is 0.
int TMOdbcResultSet::FirstResultColumns(int16_t rc)
{
    // The first result with columns is the one to read.
    SQLSMALLINT columns = 0;
    for (;;) {
        AfterFetchInfo(rc);
        SQLRETURN r = SQLNumResultCols(FStatement, &columns);
        if (!Ok(r))
            EMOdbcError::GenerateOdbcDriverErrors(417, r, SQL_HANDLE_STMT, FStatement);
        if (columns < 0)
            columns = 0;
        if (columns > 0 || rc == SQL_NO_DATA)
            return columns;
        rc = SQLMoreResults(FStatement);
        if (!Ok(rc) && rc != SQL_NO_DATA)
            EMOdbcError::GenerateOdbcDriverErrors(444, rc, SQL_HANDLE_STMT, FStatement);
        if (rc == SQL_NO_DATA)
            return 0;
    }
}

// Long columns are the last ones of the result. With 5 columns and FLongColumns 2, columns 1 to 3
// are described and bound, while 4 and 5 are left to GetLongDataPortion.
void TMOdbcResultSet::DescribeColumns(int columns)
{
    // The option may ask for more long columns than the result has; without the limit FColumnCount
    // would become negative.
    FLongColumns = std::min<int>(FLongColumns, columns);
    FColumnCount = columns - FLongColumns;
    FHasResultColumns = columns > 0;

    FColumns.clear();
    // ODBC numbers columns from 1 and FColumns from 0, so column j is stored at j - 1.
    for (int j = 1; j <= FColumnCount; ++j) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLRETURN r = SQLDescribeCol(FStatement, SQLUSMALLINT(j), name, sizeof name, &nameLength, &type, &size,
                                     &digits, &nullable);
        if (!Ok(r))
            EMOdbcError::GenerateOdbcDriverErrors(418, r, SQL_HANDLE_STMT, FStatement);
        // A name that filled the buffer was cut; the column could not be told apart.
        if (nameLength >= SQLSMALLINT(sizeof name))
            throw EMOdbcError::Create(419, 0);
        // The size is capped at the largest int32_t, since a driver may report more for columns of
        // unlimited length. Each column is held through a pointer, so its bound object does not
        // move when the vector grows.
        FColumns.push_back(std::make_unique<TMOdbcFieldData>(AnsiString(reinterpret_cast<char*>(name)), BlockRows,
                                                             digits, int32_t(std::min<SQLULEN>(size, 0x7fffffff)),
                                                             type));
        FColumns.back()->Bind(FStatement, j);
    }
    FRows.Setup(&FColumns);
}

// A short block ends the data without another fetch: 45 rows come as 20, 20 and 5, and the 5 sets
// FAllFetched. With 40 rows the second block is full, and only a third fetch finds the end.
void TMOdbcResultSet::KeepFetchedBlock()
{
    // Forward-only rows stay in the bound buffers, where the next fetch overwrites them.
    if (!FForwardOnly)
        FRows.AddBlock(false);
    ++FBlocks;
    FRowsInLastBlock = int(std::min<unsigned long>(FRowsFetchedPtr, BlockRows));
    FAllFetched = FRowsInLastBlock < BlockRows;
}

// Fills one kept block row by row and returns how many rows it holds, those before `from`
// included. FetchFirstBlock starts at 1, having stored row 0 itself; FetchNextBlock starts at 0.
int TMOdbcResultSet::GatherRows(int from)
{
    int row = from;
    for (; row < BlockRows; ++row) {
        SQLRETURN rc = FetchOne(424);
        if (rc == SQL_NO_DATA || FRowsFetchedPtr == 0) {
            FAllFetched = true;
            break;
        }
        AfterFetchInfo(rc);
        if (row == 0)
            FRows.AddBlock(true);
        else
            FRows.CopyRow(row);
    }
    return row;
}

void TMOdbcResultSet::FetchFirstBlock(int columns)
{
    // Without result columns nothing is fetched, and this value leads straight to the empty case
    // below.
    SQLRETURN rc = SQL_NO_DATA;
    FRowsFetchedPtr = 0;
    if (columns > 0) {
        rc = SQLFetchScroll(FStatement, SQL_FETCH_NEXT, 0);
        if (!Ok(rc) && rc != SQL_NO_DATA) {
            ResetState();
            EMOdbcError::GenerateOdbcDriverErrors(421, rc, SQL_HANDLE_STMT, FStatement);
        }
        AfterFetchInfo(rc);
    }
    if (rc == SQL_NO_DATA || FRowsFetchedPtr == 0) {
        // The state is still the empty one set by StartOpen, so freeing the statement is all that
        // is left to do.
        FreeStatement();
        return;
    }
    FCurrentBlock = 0;
    FCurrentRow = 0;
    FAllFetched = false;
    switch (Mode()) {
    case fmBlock:
        KeepFetchedBlock();
        break;
    case fmStreamed:
        // One row is read and it stays in the bound buffers; 1 row present and 19 missing make up
        // the block of 20.
        FBlocks = 1;
        FRowsInLastBlock = 1;
        FCursorRow = 0;
        FMissing = BlockRows - 1;
        break;
    case fmGathered: {
        FRows.AddBlock(true);
        FBlocks = 1;
        TScopeFail undo([&] {
            ResetState(); // no half-read block stays behind a failed open
            FRows.Truncate(0);
        });
        FRowsInLastBlock = GatherRows(1);
        FAllFetched = FAllFetched || FRowsInLastBlock < BlockRows;
        break;
    }
    }
    // Rows left in the bound buffers remain readable, because FColumns owns that memory and not
    // the statement. Streamed mode never gets here with FAllFetched set, as one row does not tell
    // whether more follow.
    if (FAllFetched)
        FreeStatement();
}

void TMOdbcResultSet::DoOpen(const AnsiString& text, TMParams* params)
{
    TMOdbcLink* link = OdbcLink();
    const TMOdbcQueryOptions options = TMOdbcQueryPeers::OptionsOf(Query());
    StartOpen(options);

    TMCustomParamDef::ResetParamDefinitions(params);
    TMCustomParamBuf::ResetParamBuffers(params);
    TJuvListOfIntegers used(16);
    AnsiString sql = text;
    TMParamGetLongDataEvent handler;
    if (params) {
        params->UnbindParamsFromValueFields();
        // Yields the text to execute and, in `used`, the parameters that the later steps resolve,
        // bind and copy.
        params->AdjustToQueryText(text, &used, sql, false);
        params->BindParamsWithValueFields(&used, options.ValueDataSet);
        handler = options.OnParamGetLongData;
    }
    if (link->OEMConversion)
        sql = TxTools(sql).ToOEM();
    {
        // Covers only the steps before the query hold; from there on the `leave` guard resets the
        // buffers on success and failure alike.
        TScopeFail resetBuffers([&] { TMCustomParamBuf::ResetParamBuffers(params); });
        OdbcResolveParamDefs(params, link, &used, options.TypeTable);
    }

    FQueryHold = link->Hold(TMOdbcHold::Query);
    // Declared before the call hold, so it runs after that hold has been left. It drops the query
    // hold at once when the open has already fetched everything.
    TScopeExit leave([&] {
        LeaveAfterFetching();
        TMCustomParamBuf::ResetParamBuffers(params);
    });
    TMOdbcGateHold call = link->Hold(TMOdbcHold::Call);
    if (!link->HDbc()) // disconnected by another thread before the gate let this one in
        throw EMDataError::Create(391, "");
    AllocStatement(options);
    OdbcCreateParamBuffers(params, &used, 1, bool(handler), link->TextEndsAtNul());
    OdbcBindParamBuffers(params, &used, FStatement);
    OdbcCopyParamRow(params, 0);

    SQLRETURN rc = SQLExecDirect(FStatement, (SQLCHAR*)sql.c_str(), SQL_NTS);
    // The driver asks for the data of long parameters piece by piece, and the final return code of
    // the execution comes only when it needs no more.
    while (rc == SQL_NEED_DATA)
        rc = OdbcPutLongData(params, FStatement, handler);
    if (!Ok(rc) && rc != SQL_NO_DATA)
        EMOdbcError::GenerateOdbcDriverErrors(416, rc, SQL_HANDLE_STMT, FStatement);
    const int columns = FirstResultColumns(rc);
    DescribeColumns(columns);
    FetchFirstBlock(columns);
}

// Steps the cursor by one row. After row 20 FCursorRow is 19; the next row brings it to 20, so a
// new block starts with FCursorRow 0, FBlocks 2 and FRowsInLastBlock 1, which makes RowsFetched
// 21.
void TMOdbcResultSet::StreamRow()
{
    SQLRETURN rc = FetchOne(424);
    if (rc == SQL_NO_DATA || FRowsFetchedPtr == 0) {
        // FCursorRow and the block counts keep pointing at the last row read, so the counts stay
        // right at the end.
        FAllFetched = true;
        FMissing = 0;
        return;
    }
    AfterFetchInfo(rc);
    ++FCursorRow;
    --FMissing;
    ++FRowsInLastBlock;
    if (FCursorRow == BlockRows) {
        FCursorRow = 0;
        FMissing = BlockRows - 1;
        ++FBlocks;
        FRowsInLastBlock = 1;
    }
}

void TMOdbcResultSet::FetchNextBlock()
{
    // In block mode the buffers begin with row 0 of the last block, and RowAt subtracts
    // FCursorRow, so it has to be 0 here.
    FCursorRow = 0;
    FMissing = 0;
    if (Mode() == fmBlock) {
        SQLRETURN rc = FetchOne(424);
        if (rc == SQL_NO_DATA || FRowsFetchedPtr == 0) {
            FAllFetched = true;
            return;
        }
        AfterFetchInfo(rc);
        KeepFetchedBlock();
        return;
    }
    // The gathered block is counted only once complete or ended by the data: a fetch failing
    // half-way leaves the cache, the counts and the position as they were.
    int rows = 0;
    {
        // FBlocks does not include the new block yet, so truncating to it removes just the
        // unfinished one.
        TScopeFail dropHalfBlock([&] { FRows.Truncate(FBlocks); });
        rows = GatherRows(0);
    }
    // No rows come when the previous block was full and also the last, as with exactly 40 rows.
    if (rows > 0) {
        ++FBlocks;
        FRowsInLastBlock = rows;
    }
    FAllFetched = FAllFetched || rows < BlockRows;
}

void TMOdbcResultSet::DoSetPosition(int position)
{
    // The current row (always a fetched one) stays; a row of a block before the last one: the
    // result set is not empty.
    const int p = std::max(position, 0);
    if (FCurrentRow >= 0 && p == FCurrentBlock * BlockRows + FCurrentRow)
        return;
    // Needs no fetch: with FBlocks 3, position 25 becomes block 1, row 5. With FBlocks 0 the limit
    // is negative, so the branch is not taken.
    if (p < (FBlocks - 1) * BlockRows) {
        FCurrentBlock = p / BlockRows;
        FCurrentRow = p % BlockRows;
        return;
    }
    if (FAllFetched && FBlocks == 0)
        return;
    // A position past the end lands on the last row: with 25 rows, 99 gives block 1, where 79 is
    // clamped to 4, hence position 24.
    auto makeCurrent = [&] {
        FCurrentBlock = FBlocks - 1;
        FCurrentRow = std::clamp(p - FCurrentBlock * BlockRows, 0, std::max(FRowsInLastBlock - 1, 0));
    };
    if (FAllFetched || !FStatement || p < RowsFetched()) {
        makeCurrent();
        return;
    }

    TMOdbcLink* link = OdbcLink();
    {
        TMOdbcGateHold call = link->Hold(TMOdbcHold::Call);
        TScopeFail leaveQuery([&] { LeaveAfterFetching(); });
        CheckLinkOpen();
        // Other threads may have disconnected before the gate was granted, so fetching starts only
        // after CheckLinkOpen. The loop stops at the wanted row or at the end of the data.
        while (p >= RowsFetched() && !FAllFetched) {
            if (Mode() == fmStreamed)
                StreamRow();
            else
                FetchNextBlock();
        }
        makeCurrent();
        // Freeing is a driver call and belongs inside the gate, while the query hold is left only
        // after the gate.
        if (FAllFetched)
            FreeStatement();
    }
    LeaveAfterFetching();
}

// Counting fetches all remaining rows and then restores the position. When forward-only, the
// restored row may no longer be in the buffers, and reading it then raises 426.
int TMOdbcResultSet::GetRowCount()
{
    if (GetIsEmpty())
        return 0;
    const int p = GetPosition();
    while (!FAllFetched)
        SetPositionCommonCode(GetPosition() + BlockRows);
    SetPositionCommonCode(p);
    return RowsFetched();
}

// Where the row the getters read lies: a row of the bound buffers (forward-only), where a row
// no longer under the cursor is Gone, or a kept block's (null when not kept). Inline: every
// value read of the current row goes through here.
[[gnu::always_inline]] inline TMOdbcResultSet::TRowAt TMOdbcResultSet::RowAt() const
{
    TRowAt at;
    if (FForwardOnly) {
        at.Bound = true;
        // In block mode the whole last block is in the buffers; in streamed mode only the row
        // under the cursor is.
        at.Gone = FCurrentBlock < FBlocks - 1 || (!FMultiRow && FCurrentRow != FCursorRow);
        // Streamed mode gives 0, the one bound row; block mode gives the row itself, since
        // FCursorRow is 0 there.
        at.Row = FCurrentRow - FCursorRow;
    } else if (void* handle = ExternalIndex) {
        // Undoes the + 1 of GetExternalIndexData: handle 26 is position 25, so block 1, row 5.
        // Capping the block number keeps a huge handle from becoming a negative int.
        const uintptr_t p = reinterpret_cast<uintptr_t>(handle) - 1;
        at.Block = FRows.Block(int(std::min<uintptr_t>(p / BlockRows, 0x7fffffff)));
        at.Row = int(p % BlockRows);
    } else {
        at.Block = FRows.Block(FCurrentBlock);
        at.Row = FCurrentRow;
    }
    return at;
}

// A result with neither Bound nor Block set stands for null, and the getters rely on it.
[[gnu::always_inline]] inline TMOdbcResultSet::TReadAt TMOdbcResultSet::ReadAt(int column)
{
    TReadAt at;
    if (column < 0 || column >= FColumnCount || FCurrentRow < 0)
        return at; // nothing to read: null
    const TRowAt row = RowAt();
    // The buffers already hold a different row, so an error is raised in place of that row's
    // values.
    if (row.Gone)
        throw EMOdbcError::Create(426, 0);
    at.Bound = row.Bound ? FColumns[size_t(column)].get() : nullptr;
    at.Block = row.Block;
    at.Row = row.Row;
    return at;
}

// Works together with DescribeDirectCell: Base plus a cell's offsets leads to the column's data in
// either storage. Unlike ReadAt, a row that is gone gives false and not an error.
bool TMOdbcResultSet::LocateDirectRow(TMDirectRow& row)
{
    if (GetIsEmpty() || FCurrentRow < 0)
        return false;
    const TRowAt at = RowAt();
    if (at.Gone || (!at.Bound && !at.Block))
        return false;
    row.Base = reinterpret_cast<uintptr_t>(at.Block); // 0 for the bound buffers, whose offsets are addresses
    row.Row = at.Row;
    return true;
}

namespace {

// `element` already points at the wanted value, hence index 0.
TDateTime DirectDateTime(const void* layout, const uint8_t* element)
{
    return static_cast<const TMOdbcTypeLayout*>(layout)->GetDateTime(element, 0);
}

} // namespace

bool TMOdbcResultSet::DescribeDirectCell(int column, TMFieldType type, TMDirectCell& cell)
{
    if (column < 0 || column >= FColumnCount)
        return false;
    TMOdbcFieldData& data = *FColumns[size_t(column)];
    const TMOdbcTypeLayout& layout = data.Layout();
    cell = TMDirectCell();
    cell.Column = column;
    cell.Kind = int(type);
    // These are addresses inside FColumns, which the next open rebuilds, so a cell description
    // must not be used beyond that.
    if (FForwardOnly) {
        cell.IndicatorOffset = reinterpret_cast<uintptr_t>(data.Indicators());
        cell.ElementOffset = reinterpret_cast<uintptr_t>(data.Values());
    } else {
        cell.IndicatorOffset = FRows.IndicatorOffset(column);
        cell.ElementOffset = FRows.ValueOffset(column);
    }
    cell.ElementSize = size_t(layout.ElementSize);
    // The forms the getters read inline, as they read them.
    using L = TMOdbcTypeLayout;
    // Combinations outside these branches, such as text columns with TimeText or Bigint integers,
    // keep the default form of a fresh TMDirectCell.
    if (type == mftString && layout.Class == L::kTextClass && !layout.TimeText) {
        cell.Form = TMDirectForm::Text;
        cell.TextLimit = layout.ElementLength;
        // A pointer to the link's setting, so a change made after the description is seen too.
        cell.Converted = &OdbcLink()->OEMConversion;
    } else if (type == mftInteger && layout.Class == L::kIntegerClass && !layout.Bigint) {
        cell.Form = TMDirectForm::Int32;
    } else if (type == mftFloat && layout.Class == L::kFloatClass) {
        cell.Form = TMDirectForm::Double;
    } else if (type == mftDateTime) {
        cell.Form = TMDirectForm::DateTime;
        cell.DateTimeOf = DirectDateTime;
        cell.Context = &layout;
    }
    return true;
}

bool TMOdbcResultSet::IsColumnNull(int column)
{
    TReadAt at = ReadAt(column);
    if (at.Bound)
        return at.Bound->IsNull(at.Row);
    if (at.Block)
        return FRows.IsNull(at.Block, column, at.Row);
    return true;
}

// A field's read: the place of the cell is found once for its null state and its value.
TMCellState TMOdbcResultSet::ReadColumn(int column, TMFieldType type, TMCellValue* value)
{
    if (GetIsEmpty())
        return mcsEmpty;
    const TReadAt at = ReadAt(column);
    const TMOdbcFieldData* b = at.Bound;
    if (b ? b->IsNull(at.Row) : !at.Block || FRows.IsNull(at.Block, column, at.Row))
        return mcsNull;
    // A caller interested only in the null state passes no value. The lambda is called with the
    // requested type as its template argument, so the branch is chosen at compile time.
    if (value) {
        MStoreCellValue(*value, type, [&]<TMFieldType A>() {
            if constexpr (A == mftInteger)
                return b ? b->GetInteger(at.Row) : FRows.GetInteger(at.Block, column, at.Row);
            else if constexpr (A == mftFloat)
                return b ? b->GetFloat(at.Row) : FRows.GetFloat(at.Block, column, at.Row);
            else if constexpr (A == mftExtended)
                return b ? b->GetExtended(at.Row) : FRows.GetExtended(at.Block, column, at.Row);
            else if constexpr (A == mftDateTime)
                return b ? b->GetDateTime(at.Row) : FRows.GetDateTime(at.Block, column, at.Row);
            else
                return StringAt(at, column);
        });
    }
    return mcsValue;
}

// Out of line: the text's temporaries stay out of the other reads.
AnsiString TMOdbcResultSet::StringAt(const TReadAt& at, int column)
{
    AnsiString s = at.Bound ? at.Bound->GetString(at.Row)
                            : at.Block ? FRows.GetString(at.Block, column, at.Row) : AnsiString();
    // Reverses the conversion that DoOpen applies to the statement text.
    if (OdbcLink()->OEMConversion)
        s = TxTools(s).FromOEM();
    return s;
}

AnsiString TMOdbcResultSet::GetColumnString(int column)
{
    return StringAt(ReadAt(column), column);
}

// Gives 0 when there is no such column or row; the float, extended and date getters follow the
// same steps.
int TMOdbcResultSet::GetColumnInteger(int column)
{
    TReadAt at = ReadAt(column);
    if (at.Bound)
        return at.Bound->GetInteger(at.Row);
    return at.Block ? FRows.GetInteger(at.Block, column, at.Row) : 0;
}

double TMOdbcResultSet::GetColumnFloat(int column)
{
    TReadAt at = ReadAt(column);
    if (at.Bound)
        return at.Bound->GetFloat(at.Row);
    return at.Block ? FRows.GetFloat(at.Block, column, at.Row) : 0;
}

long double TMOdbcResultSet::GetColumnExtended(int column)
{
    TReadAt at = ReadAt(column);
    if (at.Bound)
        return at.Bound->GetExtended(at.Row);
    return at.Block ? FRows.GetExtended(at.Block, column, at.Row) : 0;
}

TDateTime TMOdbcResultSet::GetColumnDateTime(int column)
{
    TReadAt at = ReadAt(column);
    if (at.Bound)
        return at.Bound->GetDateTime(at.Row);
    return at.Block ? FRows.GetDateTime(at.Block, column, at.Row) : TDateTime(0);
}

void TMOdbcResultSet::DoReleaseRowsBefore(int row)
{
    // Rounds down to whole blocks: for row 45 it passes 2, so the block with rows 40 to 59 is not
    // among those before it.
    if (!FForwardOnly && row > 0)
        FRows.ReleaseBefore(row / BlockRows);
}

void* TMOdbcResultSet::GetExternalIndexData()
{
    if (FForwardOnly || FCurrentRow < 0 || !FRows.Block(FCurrentBlock))
        return nullptr;
    // The + 1 keeps row 0 apart from a null handle, so position 25 becomes 26. RowAt decodes it.
    return reinterpret_cast<void*>(uintptr_t(FCurrentBlock * BlockRows + FCurrentRow + 1));
}

// Each call continues where the previous one on the same column stopped. False means null or
// nothing left; an empty value gives true with bytesRead 0.
bool TMOdbcResultSet::GetLongDataPortion(unsigned char* buffer, bool& isNull, int& bytesRead, int bufferSize,
                                         bool binary, int longColumn, int* bytesLeft)
{
    isNull = false;
    bytesRead = 0;
    if (bytesLeft)
        *bytesLeft = 0;
    // Text needs room for at least one character and its closing NUL.
    if (!buffer || bufferSize < (binary ? 1 : 2))
        throw EMOdbcError::Create(445, 0);
    if (longColumn < 0 || longColumn >= FLongColumns)
        throw EMOdbcError::Create(446, 0);
    // Only the row under the cursor can be read this way, and only while the statement is open.
    if (FAllFetched || !FStatement || FBlocks < 1 || FCurrentBlock != FBlocks - 1 || FCurrentRow != FCursorRow)
        throw EMOdbcError::Create(447, 0);

    TMOdbcLink* link = OdbcLink();
    SQLLEN indicator = 0;
    SQLRETURN rc = SQL_SUCCESS;
    {
        TMOdbcGateHold call = link->Hold(TMOdbcHold::Call);
        TScopeFail leaveQuery([&] { LeaveAfterFetching(); });
        CheckLinkOpen();
        // Long columns follow the bound ones: with FColumnCount 3, longColumn 0 is ODBC column 4.
        rc = SQLGetData(FStatement, SQLUSMALLINT(FColumnCount + longColumn + 1), binary ? SQL_C_BINARY : SQL_C_CHAR,
                        buffer, bufferSize, &indicator);
        if (!Ok(rc) && rc != SQL_NO_DATA)
            EMOdbcError::GenerateOdbcDriverErrors(448, rc, SQL_HANDLE_STMT, FStatement);
    }

    if (rc == SQL_NO_DATA) {
        if (!binary)
            buffer[0] = 0;
        return false;
    }
    if (indicator == SQL_NULL_DATA) {
        if (!binary)
            buffer[0] = 0;
        isNull = true;
        return false;
    }
    const int room = binary ? bufferSize : bufferSize - 1;
    // The driver cannot tell the total length, so the buffer was filled and the remainder is
    // reported as -1.
    if (indicator == SQL_NO_TOTAL) {
        bytesRead = room;
        if (bytesLeft)
            *bytesLeft = -1;
    } else {
        // The indicator counts what was available before this call. A text buffer of 100 with 250
        // bytes waiting reads 99 and leaves 151.
        const SQLLEN total = std::max<SQLLEN>(indicator, 0);
        bytesRead = int(std::min<SQLLEN>(room, total));
        if (bytesLeft)
            *bytesLeft = int(std::min<SQLLEN>(total - bytesRead, 0x7fffffff));
    }
    if (!binary)
        buffer[bytesRead] = 0;
    return true;
}
