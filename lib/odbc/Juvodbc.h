#pragma once
// ODBC access: the per-link thread gate, the ODBC link and its result set.
//
// The gate lets several threads share one ODBC link. Each thread holds it in three kinds,
// counted and re-entrant:
//     query        while a result set has a statement open, and while a statement that may
//                  write or fail outside the thread's own transaction (a batch's prepare and
//                  execution, a parameter type lookup) runs; queries of other threads may run
//                  beside it, another thread's transaction not
//     transaction  while running a statement without result or inside a transaction;
//                  excludes every hold of other threads (connecting and disconnecting hold it
//                  too, past the other threads' queries, whose statements they free)
//     call         around each driver call; excludes the calls of other threads only
// A refused thread waits in arrival order: a waiting thread blocks the threads that stand behind
// it, so a thread waiting for a transaction is not overtaken by new queries. A wait that could
// never end (the threads it waits for wait for it, directly or through others) is refused before
// it begins, and every other wait ends with an error past the gate's wait limit; both raise
// EMDataError 394 naming the threads and the holds in the way.
//
// The link's code takes its holds only through TMOdbcGateHold, which leaves what it entered on
// every way out of its scope:
//
//     TMOdbcGateHold call = link->Hold(TMOdbcHold::Call);   // 394 when refused, holding nothing
//     SQLFetchScroll(...);

#include <condition_variable>
#include <cstdint>
#include <vector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "lib/odbc/Juvlink.h"
#include "lib/odbc/MOdbcFDt.h"
#include "lib/odbc/OdbcChunk.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/rtl/RtlThreads.h"

/// The reader-writer gate of one ODBC link.
class TMOdbcSynchronizer : public TObject {
    RTL_CLASS(TMOdbcSynchronizer, TObject)
    /// The kinds of hold.
    static constexpr int skQuery = 0;
    static constexpr int skTransaction = 1;
    static constexpr int skCall = 2;

    TMOdbcSynchronizer() = default;
    TMOdbcSynchronizer(const TMOdbcSynchronizer&) = delete;
    TMOdbcSynchronizer& operator=(const TMOdbcSynchronizer&) = delete;

    /// Waits until the calling thread may hold `kind` (0, 1, 2), then counts the hold. Raises
    /// EMDataError 394, holding nothing more, when the wait could never end or outlasts the
    /// wait limit.
    void Enter(int kind);
    /// A transaction hold for connecting or disconnecting: the other threads' queries do not keep
    /// it out (their statements are freed under it), their calls and transactions do. Left with
    /// Leave(skTransaction).
    void EnterConnectionChange();
    /// Releases one hold of `kind` of the calling thread; nothing for a thread that never entered.
    void Leave(int kind) { LeaveFor(GetCurrentThreadId(), kind); }

    /// How long a refused request waits before it raises, in milliseconds; 60 000 at creation.
    int WaitLimit() const { return FWaitLimit; }
    void SetWaitLimit(int milliseconds);

    /// The calling thread's count of `kind` (0 without a record).
    int HoldCount(int kind);
    /// Whether the thread stands waiting for admission (false without a record).
    bool IsWaiting(uint32_t threadId);
    /// The threads the gate keeps a record of: those that hold or wait.
    int RecordCount();
    /// The thread that holds a transaction (or a connection change); 0 when none does.
    uint32_t TransactionHolder();

private:
    friend class TMOdbcGateHold;
    /// Leave for the thread `threadId`.
    void LeaveFor(uint32_t threadId, int kind);

    struct TThreadRecord {
        uint32_t ThreadId = 0;
        bool Waiting = false;
        int Request = 0; // what it waits for
        int32_t Holds[3] = { 0, 0, 0 };
    };
    /// What the records say of a request now.
    struct TExamination {
        bool Admitted = true;
        int MoveBehind = -1; // the last waiter behind the record, which a new waiter goes behind
        int KeptOutBy = -1; // the first record that keeps the request out, for the message
    };

    void Admit(int request);
    int Find(uint32_t threadId) const;
    /// The calling thread's record, appended behind the others when it has none.
    int RecordOf(uint32_t threadId);
    /// The queue order and the holds of the others, then the record's own holds.
    TExamination Examine(int mine, int request) const;
    /// Raises 394 when waiting would close a circle of waits (the record is dropped when idle).
    void RefuseCircle(int mine, int request);
    /// Marks the record waiting for `request`, behind the waiters that stood behind it.
    void StartWaiting(int mine, int request, int moveBehind);
    /// The wait has outlasted the limit: raises 394 saying what kept it out.
    [[noreturn]] void RefuseAfterLimit(int mine, int request, int keptOutBy);
    /// Drops the record when it neither holds nor waits.
    void ForgetIfIdle(int index);
    /// The text of the circle of waits that `request` of record `mine` would close; empty when
    /// it closes none.
    AnsiString WaitCircle(int mine, int request) const;

    TCriticalSection FLock;
    std::condition_variable_any FChanged;
    std::vector<TThreadRecord> FRecords; // in waiting order
    std::atomic<int> FWaitLimit { 60000 };
};

/// What a TMOdbcGateHold holds of the gate.
enum class TMOdbcHold {
    Call, ///< one driver call or a short sequence of calls
    Query, ///< a result set's statement from its execution to its last fetch (calls apart)
    Write, ///< a query and a call: a statement that may write (or fail) outside the thread's
           ///< own transaction, a batch step or a parameter type lookup, which another thread's
           ///< transaction keeps out and which keeps one from starting meanwhile
    Statement, ///< a transaction and a call: a statement without result
    Transaction, ///< a transaction from its start to its end (calls apart)
    ConnectionChange, ///< connecting or disconnecting, and a call
};

/// One scope's hold of a link's gate: entered when made, left when destroyed (or by Leave), on
/// the thread that entered, which it remembers. A hold made without a gate holds nothing.
/// Move-only: a result set keeps its query hold and the link its transaction hold in a member.
class TMOdbcGateHold {
public:
    TMOdbcGateHold() = default;
    /// Waits at `gate` (null: nothing) for what `what` holds, entering its kinds in turn; raises
    /// EMDataError 394 when refused, having left what it entered.
    TMOdbcGateHold(TMOdbcSynchronizer* gate, TMOdbcHold what);
    /// The same, without raising: a refused hold holds nothing and tells Refused.
    static TMOdbcGateHold TryHold(TMOdbcSynchronizer* gate, TMOdbcHold what) noexcept;
    TMOdbcGateHold(TMOdbcGateHold&& other) noexcept;
    /// Leaves what this hold holds first (as Leave, which may raise), then takes `other`'s.
    TMOdbcGateHold& operator=(TMOdbcGateHold&& other);
    TMOdbcGateHold(const TMOdbcGateHold&) = delete;
    TMOdbcGateHold& operator=(const TMOdbcGateHold&) = delete;
    /// Leaves as Drop does.
    ~TMOdbcGateHold() { Drop(); }

    /// Leaves now; nothing when it holds nothing. The hold is empty before the gate learns of the
    /// leave, so the thread that is let in next may take the member it is kept in. On a thread
    /// other than the one that entered it raises EMDataError 394 and keeps holding: the gate
    /// counts holds per thread, and the entering thread would go on holding what it left here.
    void Leave();
    /// Leaves on whichever thread: the holds go from the entering thread's record. For an owner
    /// that is going away, on any thread; never raises.
    void Drop() noexcept;
    /// Whether it holds something of a gate.
    bool Holds() const { return FGate != nullptr; }
    /// TryHold was refused.
    bool Refused() const { return FRefused; }

private:
    TMOdbcSynchronizer* FGate = nullptr; // not owned; null when it holds nothing
    uint32_t FThread = 0; // the thread that entered
    TMOdbcHold FWhat = TMOdbcHold::Call;
    bool FRefused = false;
};

// --- ODBC link ---------------------------------------------------------------------------------
//
// The database link over the ODBC driver manager:
//
//     TMOdbcLink link(nullptr);
//     link.OnGetConnectString = [](TMOdbcLink*, AnsiString& cs, auto&...) { cs = "DRIVER=SQLite3;Database=x.db"; };
//     link.Open();
//     link.ExecSQL("delete from T", nullptr);
//
// All links of the process share one environment handle. Failures are EMOdbcError ("MODBC/")
// with the driver's diagnostics chained beneath.

class TMOdbcLink;
class TMOdbcFieldData;
class TMOdbcResultSet;

/// What holds a statement of a link past one call (a result set, a prepared batch): the
/// disconnect frees that statement, whichever thread holds it, and the holder's next use raises
/// EMDataError 396 instead of handing the driver a freed handle.
class TMOdbcLinkStatement {
public:
    /// Inside the disconnect's call gate: frees the statement and marks the holder.
    virtual void FreeStatementOfClosedLink() = 0;

protected:
    ~TMOdbcLinkStatement() = default;
};

/// How the driver connect asks the user: 0 no prompt, 1 only for missing required information,
/// 2 complete as needed, 3 always. Any other value counts as 0.
enum TMOdbcConnectOption : int { mocoNoPrompt, mocoCompleteRequired, mocoComplete, mocoPrompt };

/// Lets the host build or change the connection string (a handler makes the link use the driver
/// connect instead of the plain connect). The user and password are the untrimmed values of
/// OnBeforeConnect; APromptDlgParent is the window the driver's dialog belongs to.
using TMOdbcLinkGetConnectStringEvent =
    std::function<void(TMOdbcLink* Sender, AnsiString& AConnectString, const AnsiString& ADSN,
                       const AnsiString& AUID, const AnsiString& APWD, TMOdbcConnectOption& AOption,
                       void*& APromptDlgParent)>;

/// What the ODBC layer reads of a query. The query's unit installs the accessors of
/// TMOdbcQueryPeers; while they are unset a query counts as one with these defaults.
struct TMOdbcQueryOptions {
    bool ForwardOnly = false;
    bool CachedUpdates = false;
    int LongDataColumnCount = 0;
    int MaxRows = 0;
    bool RecordDriverInfo = false;
    AnsiString TypeTable;
    TMCustomDataSet* ValueDataSet = nullptr; ///< not owned
    TMParamGetLongDataEvent OnParamGetLongData;
};

struct TMOdbcQueryPeers {
    /// The query's settings as the statement opens or runs.
    static inline TMOdbcQueryOptions (*Options)(TKMQuery* query) = nullptr;
    /// TKMQuery::GetDriverInfo: the query's driver-information list (owned by the query).
    static inline TStrings* (*GetDriverInfo)(TKMQuery* query) = nullptr;
    /// TKMQuery::ClearDriverInfo.
    static inline void (*ClearDriverInfo)(TKMQuery* query) = nullptr;

    /// The options of `query` (defaults for null or without an installed accessor).
    static TMOdbcQueryOptions OptionsOf(TKMQuery* query);
};

/// The database link over ODBC.
class TMOdbcLink : public TMCustomDBLink {
    RTL_CLASS(TMOdbcLink, TMCustomDBLink)
    explicit TMOdbcLink(TComponent* owner);
    /// Disconnects (rolling back a running transaction) and destroys the gate.
    ~TMOdbcLink() override;

    // --- published properties ---

    const AnsiString& DataSourceName() const { return FDataSourceName; }
    /// Ignored while connected.
    void SetDataSourceName(const AnsiString& value);
    /// Statement texts go to the driver in the OEM code page; text columns come back from it.
    bool OEMConversion = false;
    int BulkParArrayLen() const { return FBulkParArrayLen; }
    /// Clamped to 1..4096.
    void SetBulkParArrayLen(int value);
    /// Result sets fetch 20 rows per driver call.
    bool MultiRowFetching = true;
    TMOdbcLinkGetConnectStringEvent OnGetConnectString;
    bool ODBC3Compatibility() const { return FODBC3Compatibility; }
    /// Ignored while connected. Only the link that creates the shared environment chooses.
    void SetODBC3Compatibility(bool value);
    int ConnectionTimeout() const { return FConnectionTimeout; }
    /// Seconds, clamped to 0..86400; 0 is the driver's default.
    void SetConnectionTimeout(int value);
    int QueryTimeout() const { return FQueryTimeout; }
    void SetQueryTimeout(int value);
    /// How parameter types are learned from table columns.
    TMOdbcParamDefinitionMethod ParamDefMethod = pardefmetSQLColumns;
    bool ODBCOracle11FetchScrollProblem() const { return FODBCOracle11FetchScrollProblem; }
    /// Statements get the larger row-status array. Ignored while connected.
    void SetODBCOracle11FetchScrollProblem(bool value);

    // --- driver access ---

    /// The connection handle (SQLHDBC); null while disconnected.
    void* HDbc() const { return FHDbc; }
    /// Whether a NUL inside a text cannot go through the connected database whole, learnt at
    /// connect (PostgreSQL: its text holds none, and psqlODBC ends a parameter text at the first
    /// NUL whatever length it is given; SQLite: stored whole, but its driver reads it back only
    /// up to the NUL). Text parameters holding a NUL then raise EMDataError 353 naming the
    /// parameter instead of being stored cut or read back cut.
    bool TextEndsAtNul() const { return FTextEndsAtNul; }
    /// The process's shared environment handle (null when no link is connected) and the number
    /// of links that use it.
    static void* HEnv();
    static int EnvUsageCount();

    /// A new result set for the query, owned by the caller.
    TMCustomResultSet* CreateResultSet(TKMQuery* query) override;
    /// A new batch update (TMOdbcSQLUpdate), owned by the caller, whose arrays hold
    /// min(rows, BulkParArrayLen) rows, at least 1 and at most 4096.
    TMCustomSQLUpdate* CreateSQLUpdate(TMUpdate* update, int rows) override;
    bool IsReallyConnected() override { return Connected(); }

    /// Creates the thread gate (once). Call before a second thread uses the link.
    void SyncInit();
    TMOdbcSynchronizer* Synchronizer() const { return FGate.get(); }
    /// A hold of the gate for the caller's scope (nothing while there is no gate); 394 when the
    /// gate refuses it.
    TMOdbcGateHold Hold(TMOdbcHold what) { return TMOdbcGateHold(FGate.get(), what); }

    /// Appends the statement's diagnostic records as "[state/native] message" lines.
    void DoRecordDriverInfo(void* statement, TStrings* lines);

    /// A result set or a batch has allocated its statement / freed it: the disconnect frees the
    /// statements still open. Called inside the call gate.
    void StatementOpened(TMOdbcLinkStatement* holder);
    void StatementFreed(TMOdbcLinkStatement* holder);

protected:
    void DoConnect(const AnsiString& userID, const AnsiString& password) override;
    /// Frees the statements still open (of queries that other threads opened, and of prepared
    /// batches), rolls back, and disconnects.
    void DoDisconnect() override;
    /// Runs the change holding the gate's connection change.
    void ChangeConnection(const std::function<void()>& change) override;
    bool GetInTransaction() override { return FInTransaction; }
    /// The gate's transaction holder; without a gate the link serves one thread at a time.
    uint32_t GetTransactionThread() override;
    void DoStartTransaction() override;
    void DoCommit() override;
    void DoRollback() override;
    void DoExecSQL(const AnsiString& text, TMParams* params) override;

private:
    /// Rolls back and switches autocommit on, inside the caller's call hold.
    void EndTransactionInDriver(int16_t completion);

    void* FHDbc = nullptr;
    bool FUsesEnv = false; // counted in the shared environment's usage
    std::atomic<bool> FTextEndsAtNul { false };
    AnsiString FDataSourceName;
    std::atomic<bool> FInTransaction { false }; // read by every thread that shares the link
    std::mutex FOpenStatementsLock;
    std::vector<TMOdbcLinkStatement*> FOpenStatements; // holders of a statement, not owned
    int FBulkParArrayLen = 20;
    bool FODBC3Compatibility = true;
    bool FODBCOracle11FetchScrollProblem = false;
    int FConnectionTimeout = 0;
    int FQueryTimeout = 0;
    std::unique_ptr<TMOdbcSynchronizer> FGate;
    // The running transaction's hold, taken by its start and left by its end: only the thread
    // that holds the transaction touches it.
    TMOdbcGateHold FTransactionHold;
};

// --- ODBC result set ---------------------------------------------------------------------------

/// The rows a result set keeps: blocks of 20 rows laid out like the bound buffers (each column's
/// indicators, then its values), held in chunks that grow up to 2 MB, so that a block
/// costs no allocation of its own and a row is held once.
class TMOdbcRowStore {
public:
    TMOdbcRowStore() = default;
    TMOdbcRowStore(const TMOdbcRowStore&) = delete;
    TMOdbcRowStore& operator=(const TMOdbcRowStore&) = delete;

    /// Forgets every block and takes the layout of `columns` (borrowed; they must outlive the
    /// blocks).
    void Setup(const std::vector<std::unique_ptr<TMOdbcFieldData>>* columns);
    int Blocks() const { return int(FBlocks.size()); }
    /// The start of block `block`; null outside the blocks.
    const uint8_t* Block(int block) const
    {
        return block >= 0 && block < Blocks() ? FBlocks[size_t(block)] : nullptr;
    }
    /// A new last block holding all rows of the bound buffers, or (`singleRow`) their row 0 in
    /// its row 0 and null in the others.
    void AddBlock(bool singleRow);
    /// Row 0 of the bound buffers into row `row` of the last block.
    void CopyRow(int row);
    /// Drops the blocks from `blocks` on; their room is used again by the next blocks.
    void Truncate(int blocks);
    /// Frees the chunks holding only blocks before `block` (never the last chunk); their blocks
    /// read as missing.
    void ReleaseBefore(int block);

    // Values of `column` at `row` of a block.
    bool IsNull(const uint8_t* block, int column, int row) const
    {
        return Layout(column).IsNull(Indicators(block, column), row);
    }
    AnsiString GetString(const uint8_t* block, int column, int row) const
    {
        return Layout(column).GetString(Indicators(block, column), Values(block, column), row);
    }
    int GetInteger(const uint8_t* block, int column, int row) const
    {
        return Layout(column).GetInteger(Indicators(block, column), Values(block, column), row);
    }
    double GetFloat(const uint8_t* block, int column, int row) const
    {
        return Layout(column).GetFloat(Indicators(block, column), Values(block, column), row);
    }
    long double GetExtended(const uint8_t* block, int column, int row) const
    {
        return Layout(column).GetExtended(Indicators(block, column), Values(block, column), row);
    }
    TDateTime GetDateTime(const uint8_t* block, int column, int row) const
    {
        return Layout(column).GetDateTime(Values(block, column), row);
    }
    /// Where a column's indicators and values lie in every block.
    uintptr_t IndicatorOffset(int column) const { return FIndOffset[size_t(column)]; }
    uintptr_t ValueOffset(int column) const { return FValOffset[size_t(column)]; }

private:
    const TMOdbcLen* Indicators(const uint8_t* block, int column) const
    {
        return reinterpret_cast<const TMOdbcLen*>(block + FIndOffset[size_t(column)]);
    }
    const uint8_t* Values(const uint8_t* block, int column) const { return block + FValOffset[size_t(column)]; }
    const TMOdbcTypeLayout& Layout(int column) const { return (*FColumns)[size_t(column)]->Layout(); }

    const std::vector<std::unique_ptr<TMOdbcFieldData>>* FColumns = nullptr;
    std::vector<size_t> FIndOffset, FValOffset;
    size_t FBlockBytes = 0;
    std::vector<TOdbcChunk> FChunks;
    std::vector<int> FChunkBlocks; // blocks each chunk has room for
    std::vector<uint8_t*> FBlocks; // in row order
    size_t FChunkUsed = 0; // blocks used in the last chunk
    size_t FReleasedChunks = 0; // leading chunks freed by ReleaseBefore
    size_t FReleasedBlocks = 0; // the blocks they held
};

/// The result of one statement of a query, fetched forward in blocks of 20 rows. Rows already
/// fetched stay readable unless the query is ForwardOnly. The statement is freed as soon as the
/// last row has been fetched.
class TMOdbcResultSet : public TMCustomResultSet, public TMOdbcLinkStatement {
    RTL_CLASS(TMOdbcResultSet, TMCustomResultSet)
    static constexpr int BlockRows = 20;

    /// Both borrowed; `link` must outlive the result set.
    TMOdbcResultSet(TMOdbcLink* link, TKMQuery* query);
    ~TMOdbcResultSet() override;

    int GetColumnCount() override { return FColumnCount; }
    int GetPosition() override;
    int GetRowCount() override;
    bool GetAllFetched() override { return FAllFetched; }
    bool GetIsEmpty() final { return FAllFetched && FBlocks == 0; }
    AnsiString GetColumnName(int column) override;
    TMFieldType GetColumnType(int column) override;
    bool IsColumnNull(int column) override;
    AnsiString GetColumnString(int column) override;
    int GetColumnInteger(int column) override;
    double GetColumnFloat(int column) override;
    long double GetColumnExtended(int column) override;
    TDateTime GetColumnDateTime(int column) override;
    TMCellState ReadColumn(int column, TMFieldType type, TMCellValue* value) override;
    /// The next portion of long-data column `longColumn` of the cursor row: 445 bad buffer, 446
    /// bad column, 447 the current row is not under the cursor, 448 the driver failed. False
    /// when the value is complete (or null: isNull).
    bool GetLongDataPortion(unsigned char* buffer, bool& isNull, int& bytesRead, int bufferSize, bool binary,
                            int longColumn, int* bytesLeft) override;
    bool ExternalIndexSupport() override { return !FForwardOnly; }
    /// The cursor row's handle: its position + 1 as a pointer; a handle of a row that is not
    /// kept reads as null.
    void* GetExternalIndexData() override;
    bool DescribeDirectCell(int column, TMFieldType type, TMDirectCell& cell) override;
    bool LocateDirectRow(TMDirectRow& row) override;

    /// Rows fetched so far.
    int RowsFetched() const;
    /// Whether the statement handle is still open.
    bool HasStatement() const { return FStatement != nullptr && !FLinkClosed; }
    /// The link disconnects (in another thread's disconnect, inside its call gate): the
    /// statement is freed, and the next fetch raises 396 instead of using it.
    void FreeStatementOfClosedLink() override;
    int LongDataColumnCount() const { return FLongColumns; }

protected:
    void DoOpen(const AnsiString& text, TMParams* params) override;
    void DoSetPosition(int position) override;
    void DoReleaseRowsBefore(int row) override;
    void DoDropClosedLink() override;

private:
    enum TMode { fmBlock, fmGathered, fmStreamed };
    struct TReadAt {
        const TMOdbcFieldData* Bound = nullptr; // read the bound buffer at Row ...
        const uint8_t* Block = nullptr; // ... or a kept block
        int Row = 0;
    };
    struct TRowAt {
        bool Bound = false; // the bound buffers' row, unless Gone (426) ...
        bool Gone = false;
        const uint8_t* Block = nullptr; // ... or a kept block's
        int Row = 0;
    };

    TMOdbcLink* OdbcLink() const;
    void ResetState();
    TMode Mode() const;
    int16_t FetchOne(int failCode);
    void AfterFetchInfo(int16_t rc);
    void FreeStatement();
    /// Inside the call gate: 396 (the statement given up) when the link has disconnected.
    void CheckLinkOpen();
    void LeaveAfterFetching();
    TRowAt RowAt() const;
    TReadAt ReadAt(int column);
    [[gnu::noinline]] AnsiString StringAt(const TReadAt& at, int column);

    // The steps of DoOpen, in order.
    void StartOpen(const TMOdbcQueryOptions& options);
    void AllocStatement(const TMOdbcQueryOptions& options);
    /// The column count of the first result that has columns; rc: the execution's return code.
    int FirstResultColumns(int16_t rc);
    void DescribeColumns(int columns);
    void FetchFirstBlock(int columns);
    // The steps of DoSetPosition.
    void StreamRow();
    void FetchNextBlock();
    /// Counts the fetched block of a multi-row fetch and keeps it unless forward-only.
    void KeepFetchedBlock();
    /// Fetches rows `from`.. of the gathered block until it is full or the data ends; returns the
    /// row it stopped at.
    int GatherRows(int from);

    void* FStatement = nullptr;
    std::vector<std::unique_ptr<TMOdbcFieldData>> FColumns;
    int FColumnCount = 0;
    int FLongColumns = 0;
    bool FMultiRow = false;
    bool FForwardOnly = false;
    unsigned long FRowsFetchedPtr = 0; // SQLULEN target
    uint16_t FRowStatus[BlockRows] = {};
    uint8_t FRowStatus2[80] = {};
    int FCurrentBlock = 0;
    int FCurrentRow = -1;
    bool FAllFetched = true;
    int FBlocks = 0;
    int FRowsInLastBlock = 0;
    int FCursorRow = 0;
    int FMissing = 0;
    TMOdbcRowStore FRows; // the kept blocks, unless ForwardOnly
    bool FHasResultColumns = false; // bound or long: the cursor must be closed
    TMOdbcGateHold FQueryHold; // from the execution until the statement is freed
    bool FRecordInfo = false;
    std::atomic<bool> FLinkClosed { false }; // the statement went with the connection
};
