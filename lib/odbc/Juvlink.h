#pragma once
// The database-neutral frame of SQL access: the link component that connects and keeps the
// attached queries, the abstract result set of one statement, and the abstract parameter-array
// update. Every statement, fetch and batch step passes the link's OnQuery trace before it runs,
// after it succeeds and after it fails:
//
//     link->OnQuery = [](TMCustomDBLink*, AnsiString& text, TMParams*, TMQueryContext c,
//                        const Exception* e) { log(c, text, e); };
//     link->ExecSQL("delete from T", nullptr);   // qcBeforeExecute, then qcExecuteSuccess
//
// Concrete links (the ODBC link) implement the Do... operations. Failures of the frame are
// EMDataError ("DT/") 391, 392, 393, 395, 398, 399.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "lib/data/MCellStamp.h"
#include "lib/odbc/Juvparam.h"
#include "platform/rtl/RtlClasses.h"

class TMCustomDBLink;
class TMCustomResultSet;
class TMCustomSQLUpdate;
class TKMQuery;
class TMUpdate;

/// The phase of a traced operation: 3 x operation + 0 before, 1 success, 2 failure.
enum TMQueryContext {
    qcBeforeExecute,
    qcExecuteSuccess,
    qcExecuteFailure,
    qcBeforeOpen,
    qcOpenSuccess,
    qcOpenFailure,
    qcBeforeFetch,
    qcFetchSuccess,
    qcFetchFailure,
    qcBeforeBeginUpdate,
    qcBeginUpdateSuccess,
    qcBeginUpdateFailure,
    qcBeforePrepareUpdate,
    qcPrepareUpdateSuccess,
    qcPrepareUpdateFailure,
    qcBeforeUpdateFetch,
    qcUpdateFetchSuccess,
    qcUpdateFetchFailure,
};

/// Before connecting: the handler may fill in the user and the password.
using TKMLinkBeforeConnectEvent = std::function<void(TMCustomDBLink* Sender, AnsiString& UserID, AnsiString& Password)>;
/// The trace: Text may be changed in a before phase of ExecSQL, Open and CreateArrays to change
/// the statement that runs. Params may be null; E is set in the failure phases only (null for a
/// thrown object that is no platform exception).
using TKMLinkQueryEvent = std::function<void(TMCustomDBLink* Sender, AnsiString& Text, TMParams* Params,
                                             TMQueryContext QueryContext, const Exception* E)>;

/// What the frame needs of a query and of a batch update. Their units declare the classes and
/// install these accessors when they are linked in; an accessor left unset makes the frame use
/// no text, no parameters and no link.
struct TMDBLinkPeers {
    /// Closes the query (TMCustomDataSet::Close).
    static inline void (*CloseQuery)(TKMQuery* query) = nullptr;
    /// The link disconnects under the query: true when the calling thread is to close it (it
    /// opened it); a query that another thread opened is marked for that thread instead and
    /// answers false. Called with the link's lists locked. Unset: every query is closed.
    static inline bool (*MarkQueryClosing)(TKMQuery* query) = nullptr;
    /// TKMQuery::SetLink(nullptr): takes the query out of its link's list.
    static inline void (*ReleaseQueryLink)(TKMQuery* query) = nullptr;
    /// The query's component name, SQL text and parameters.
    static inline AnsiString (*QueryName)(TKMQuery* query) = nullptr;
    static inline AnsiString (*QuerySQLText)(TKMQuery* query) = nullptr;
    static inline TMParams* (*QueryParams)(TKMQuery* query) = nullptr;
    /// The batch update's Link, SQL text and parameters.
    static inline TMCustomDBLink* (*UpdateLink)(TMUpdate* update) = nullptr;
    static inline AnsiString (*UpdateSQLText)(TMUpdate* update) = nullptr;
    static inline TMParams* (*UpdateParams)(TMUpdate* update) = nullptr;
    /// Ends the batch update's batch and clears its Link: the link is going away.
    static inline void (*ReleaseUpdateLink)(TMUpdate* update) = nullptr;
};

/// Raises EMDataError 396 for a query or a batch update whose link is gone: another thread
/// closed it under the statement (`closedByAnotherThread`), or it is not assigned or not
/// connected. The error names the component by `name`, an unnamed one by its statement's first
/// line.
[[noreturn]] void RaiseLinkGone(const AnsiString& name, const AnsiString& sql, bool closedByAnotherThread);
/// The same for a query reached through the accessors (null: named by nothing).
[[noreturn]] void RaiseQueryLinkGone(TKMQuery* query, bool closedByAnotherThread);

/// A cached change of a query on its way to the database. The query makes one for each change it
/// hands to OnUpdateRecord and makes it current on the thread while the handler runs; the
/// statements the handler runs carry it: a batch row until its batch has executed, a statement
/// inside a transaction until the transaction ends. The change is stored once no carrier is left
/// and none failed.
class TMCarriedChange {
public:
    /// The change the calling thread's handler writes; null outside a handler.
    static const std::shared_ptr<TMCarriedChange>& Current();

    /// Makes a change current on the calling thread while it lives.
    class TScope {
    public:
        explicit TScope(std::shared_ptr<TMCarriedChange> change);
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        std::shared_ptr<TMCarriedChange> FOld;
    };

    void Carry() { ++FCarriers; }
    /// A carrier is done: `stored` is false when its statement failed or its row was dropped.
    /// The last one calls OnSettled.
    void Settle(bool stored);
    /// A statement of the handler failed: the change is not stored.
    void Fail() { FFailed = true; }
    bool Failed() const { return FFailed; }
    /// Carriers are still under way.
    bool Carried() const { return FCarriers > 0; }

    /// Told once, when the last carrier is done: whether the change is stored.
    std::function<void(bool stored)> OnSettled;

private:
    int FCarriers = 0;
    bool FFailed = false;
};

/// The database link component.
class TMCustomDBLink : public TComponent {
    RTL_CLASS(TMCustomDBLink, TComponent)
    explicit TMCustomDBLink(TComponent* owner);
    /// A concrete link calls BeforeDestruction() first in its own destructor, so that the
    /// disconnect runs while its Do... operations still exist.
    ~TMCustomDBLink() override;

    TKMLinkBeforeConnectEvent OnBeforeConnect;
    TNotifyEvent OnAfterConnectChange;
    TKMLinkQueryEvent OnQuery;

    bool Connected() const { return FConnected; }
    /// Connects (OnBeforeConnect, DoConnect, OnAfterConnectChange) or disconnects (the attached
    /// queries closed, DoDisconnect, OnAfterConnectChange); nothing when already so. A failed
    /// connect leaves the link disconnected without the change event. A link shared by threads
    /// changes its connection only while no other thread is inside a driver call or a
    /// transaction; a query that another thread opened is not closed under it: it loses its
    /// statement, and its next use in its own thread raises 396.
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    /// 391 unless connected.
    void CheckConnected() const;

    int GetQueryCount() const;
    /// The attached query i; null outside 0..count-1.
    TKMQuery* GetQueries(int i) const;
    /// Appends the query to the attached list / removes every entry of it. Called by
    /// TKMQuery::SetLink only.
    void AttachQuery(TKMQuery* query);
    void DetachQuery(TKMQuery* query);
    /// The same for the batch updates that name this link; called by TMUpdate::SetLink only.
    void AttachUpdate(TMUpdate* update);
    void DetachUpdate(TMUpdate* update);

    /// Whether a transaction runs on the link, whichever thread started it.
    bool InTransaction() { return GetInTransaction(); }
    /// 391 when disconnected, 392 when this thread's transaction runs. Another thread's
    /// transaction is waited for where the link is shared by threads (else 392).
    void StartTransaction();
    /// 391 when disconnected, 393 when no transaction runs, 395 when the transaction belongs to
    /// another thread (it goes on unchanged).
    void Commit();
    /// Rolls this thread's transaction back; of its own errors only a failed wait at a shared
    /// link's gate passes (the transaction then still runs). 395 when the transaction belongs to
    /// another thread (it goes on unchanged); nothing without one.
    void Rollback();
    /// The thread whose transaction runs (GetCurrentThreadId); 0 when none runs.
    uint32_t TransactionThread() { return GetTransactionThread(); }
    /// The statement that carries `change` has succeeded: inside the calling thread's own
    /// transaction the transaction carries it on, stored at the commit and not stored at a
    /// rollback or a disconnect. Another thread's transaction has nothing of it.
    void CarryToTransactionEnd(const std::shared_ptr<TMCarriedChange>& change);
    /// Runs a statement without a result (391 when disconnected), traced with qcBeforeExecute,
    /// qcExecuteSuccess, qcExecuteFailure. `params` (may be null) is borrowed.
    void ExecSQL(const AnsiString& text, TMParams* params);

    /// A new result set for the query, owned by the caller.
    virtual TMCustomResultSet* CreateResultSet(TKMQuery* query) = 0;
    /// A new batch update for `rows` rows, owned by the caller; this link offers none (398).
    virtual TMCustomSQLUpdate* CreateSQLUpdate(TMUpdate* update, int rows);
    virtual bool IsReallyConnected() { return FConnected; }

    /// Runs `op` inside the trace: the before phase (whose handler may change `text`), then the
    /// success or failure phase. The failure passes on unchanged.
    void Traced(AnsiString text, TMParams* params, TMQueryContext before,
                const std::function<void(const AnsiString& text)>& op);

protected:
    virtual void DoConnect(const AnsiString& userID, const AnsiString& password) = 0;
    virtual void DoDisconnect() = 0;
    /// Runs the whole change of the connection, the queries' closing included: a link shared
    /// by threads first waits until no other thread is inside a driver call or a transaction,
    /// and raises when it cannot. Here it only runs it.
    virtual void ChangeConnection(const std::function<void()>& change) { change(); }
    virtual bool GetInTransaction() = 0;
    /// The thread whose transaction runs, 0 when none runs. Here the link serves one thread at a
    /// time: a running transaction is the calling thread's.
    virtual uint32_t GetTransactionThread();
    /// Starts a transaction for the calling thread; a link shared by threads first waits for
    /// another thread's transaction to end, any other raises 392 while one runs.
    virtual void DoStartTransaction() = 0;
    virtual void DoCommit() = 0;
    virtual void DoRollback() = 0;
    virtual void DoExecSQL(const AnsiString& text, TMParams* params) = 0;

    /// The pre-destruction step: no change event, every batch update released, disconnect,
    /// every query released. Never
    /// raises; idempotent.
    void BeforeDestruction();

private:
    void ReleaseQueries();
    void ReleaseUpdates();
    void Disconnect();
    /// 395 unless the running transaction is the calling thread's.
    void CheckTransactionOwner();
    /// Whether the running transaction is the calling thread's.
    bool OwnsTransaction();
    using TCarriedChanges = std::vector<std::shared_ptr<TMCarriedChange>>;
    /// The running transaction's carried changes, taken out of the link / put back in front.
    TCarriedChanges TakeTransactionChanges();
    void KeepTransactionChanges(TCarriedChanges changes);
    static void SettleChanges(const TCarriedChanges& changes, bool stored);
    /// The transaction has ended: its carried changes are stored or not.
    void EndTransactionChanges(bool stored);

    // Threads sharing the link attach their queries and batch updates at any time: the lists
    // take a lock of their own, held only while they change or are read.
    mutable std::mutex FListsLock;
    std::vector<TKMQuery*> FQueries; // attached, not owned
    TCarriedChanges FTransactionChanges; // of the running transaction
    std::vector<TMUpdate*> FUpdates; // attached, not owned
    // Read by every thread that shares the link, changed inside its connection change.
    std::atomic<bool> FConnected { false };
    bool FBeforeDestructionDone = false;
};

/// A result set's external row handle: a plain pointer to read and write, whose every write
/// renews the stamp of the query reading through it (its fields' kept reads are of the row
/// read before).
class TMExternalRowHandle {
public:
    TMExternalRowHandle() = default;
    TMExternalRowHandle(const TMExternalRowHandle&) = delete;
    TMExternalRowHandle& operator=(const TMExternalRowHandle&) = delete;
    TMExternalRowHandle& operator=(void* handle)
    {
        FHandle.Change([&](void*& h) { h = handle; });
        return *this;
    }
    operator void*() const { return FHandle.View(); }

private:
    friend class TMCustomResultSet;
    TMStampedState<void*> FHandle;
};

/// One statement's result, created by a link for a query. What the getters of the cursor row
/// answer changes only through Open, SetPositionCommonCode, ReleaseRowsBefore, DropClosedLink,
/// ExternalIndex and the destructor, and each renews the cells stamp it was given.
class TMCustomResultSet : public TObject {
    RTL_CLASS(TMCustomResultSet, TObject)
    /// Both borrowed.
    TMCustomResultSet(TMCustomDBLink* link, TKMQuery* query) : FLink(link), FQuery(query) {}
    /// Going, it changes what the getters answer too: the stamp is renewed.
    ~TMCustomResultSet() override
    {
        Change([] {});
    }
    TMCustomResultSet(const TMCustomResultSet&) = delete;
    TMCustomResultSet& operator=(const TMCustomResultSet&) = delete;

    TMCustomDBLink* Link() const { return FLink; }
    TKMQuery* Query() const { return FQuery; }
    /// The row the getters read instead of the current one; null for the current row.
    TMExternalRowHandle ExternalIndex;
    /// The stamp (borrowed, of the query) renewed by every change of what the getters answer.
    void SetCellStamp(TMCellStamp* stamp)
    {
        FCellStamp = stamp;
        ExternalIndex.FHandle.SetStamp(stamp);
    }

    /// CheckConnected, then DoOpen traced with qcBeforeOpen, qcOpenSuccess, qcOpenFailure.
    void Open(const AnsiString& text, TMParams* params);
    /// DoSetPosition traced with qcBeforeFetch.. and the query's SQL text and parameters.
    void SetPositionCommonCode(int position)
    {
        // Cached queries move the cursor for every value they read: without a trace there is
        // nothing to build around the move, and a move to the row the last one was made to,
        // with nothing else done to the result set since, would find it there.
        const bool traced = FLink && FLink->OnQuery;
        if (!traced && FMoved && position == FMovedTo)
            return;
        Change([&] {
            if (traced) {
                TracedSetPosition(position);
                return;
            }
            DoSetPosition(position);
            FMoved = true;
            FMovedTo = position;
        });
    }

    /// The caller keeps the rows before `row` itself and never reads them here again: a result
    /// set that keeps fetched rows may free them.
    void ReleaseRowsBefore(int row)
    {
        Change([&] { DoReleaseRowsBefore(row); });
    }
    /// Another thread has disconnected the link under the result set: the query's own thread
    /// gives up what the result set holds of the link. The rows it read stay.
    void DropClosedLink()
    {
        Change([&] { DoDropClosedLink(); });
    }

    virtual int GetColumnCount() = 0;
    virtual int GetPosition() = 0;
    virtual int GetRowCount() = 0;
    virtual bool GetAllFetched() = 0;
    virtual bool GetIsEmpty() = 0;
    virtual AnsiString GetColumnName(int column) = 0;
    virtual TMFieldType GetColumnType(int column) = 0;
    virtual bool IsColumnNull(int column) = 0;
    virtual AnsiString GetColumnString(int column) = 0;
    virtual int GetColumnInteger(int column) = 0;
    virtual double GetColumnFloat(int column) = 0;
    virtual long double GetColumnExtended(int column) = 0;
    virtual TDateTime GetColumnDateTime(int column) = 0;
    /// A read of the cursor row in one call: mcsEmpty when GetIsEmpty, mcsNull when `column` < 0
    /// or IsColumnNull, else mcsValue and (unless `value` is null) the column's value read as
    /// `type`. Raises what those operations raise.
    virtual TMCellState ReadColumn(int column, TMFieldType type, TMCellValue* value);
    /// The next portion of a long-data column; this result set has none (399).
    virtual bool GetLongDataPortion(unsigned char* buffer, bool& isNull, int& bytesRead, int bufferSize,
                                    bool binary, int longColumn, int* bytesLeft);
    virtual bool ExternalIndexSupport() { return false; }
    virtual void* GetExternalIndexData() { return nullptr; }
    /// Describes `column` read as `type` for the query's direct reads (see TMDirectCell); false:
    /// none (this result set's default).
    virtual bool DescribeDirectCell(int column, TMFieldType type, TMDirectCell& cell)
    {
        (void)column, (void)type, (void)cell;
        return false;
    }
    /// Locates the row the getters read for the described cells; false: none. The row stays
    /// where it is until the next renewal of the cells stamp.
    virtual bool LocateDirectRow(TMDirectRow& row)
    {
        (void)row;
        return false;
    }

protected:
    // Reached only through the operations above, which keep the cells stamp and the row moved to.
    virtual void DoOpen(const AnsiString& text, TMParams* params) = 0;
    virtual void DoSetPosition(int position) = 0;
    virtual void DoReleaseRowsBefore(int row) { (void)row; }
    virtual void DoDropClosedLink() { }

private:
    void TracedSetPosition(int position);
    /// The one way the operations above change what the getters answer: the row moved to is
    /// forgotten, and the cells stamp renewed once `change` is done, on every path.
    template <class Op> void Change(Op change)
    {
        FMoved = false;
        TMCellsChanging changing(FCellStamp);
        change();
    }

    TMCustomDBLink* FLink;
    TKMQuery* FQuery;
    TMCellStamp* FCellStamp = nullptr;
    bool FMoved = false; // the last change was an untraced move to FMovedTo, and it completed
    int FMovedTo = 0;
};

/// The bookkeeping of a parameter-array batch: rows are gathered until the arrays are full, then
/// executed together.
class TMCustomSQLUpdate : public TObject {
    RTL_CLASS(TMCustomSQLUpdate, TObject)
    /// `update` is borrowed.
    explicit TMCustomSQLUpdate(TMUpdate* update) : FUpdate(update) {}
    /// The changes of rows still pending are not stored.
    ~TMCustomSQLUpdate() override;
    TMCustomSQLUpdate(const TMCustomSQLUpdate&) = delete;
    TMCustomSQLUpdate& operator=(const TMCustomSQLUpdate&) = delete;

    TMUpdate* Update() const { return FUpdate; }
    int MaxRowsPending() const { return FMaxRowsPending; }
    int RowsPending() const { return FRowsPending; }
    bool Prepared() const { return FPrepared; }

    /// DoCreateArrays and the array size, traced with qcBeforeBeginUpdate...
    void CreateArrays();
    /// Never raises.
    void DestroyArrays();
    /// Once until UnPrepare; traced with qcBeforePrepareUpdate...
    void Prepare();
    /// Gathers the current values as a row; executes the batch when it is full and returns the
    /// rows executed (0 when the row was only gathered).
    int AddRow();
    /// Executes the pending rows (traced with qcBeforeUpdateFetch...); returns their count.
    int FetchRows();
    /// Drops the pending rows unexecuted; the changes they carry are not stored.
    void DiscardRows();
    void UnPrepare();

protected:
    virtual int DeclareMaxRowsPending() = 0;
    virtual void DoDestroyArrays(TMParams* params) = 0;
    virtual void DoCreateArrays(const AnsiString& text, TMParams* params) = 0;
    virtual void DoPrepare(TMParams* params) = 0;
    virtual void DoAddRow(TMParams* params, int row) = 0;
    virtual void DoFetchRows(TMParams* params, int count) = 0;
    virtual void DoUnPrepare(TMParams* params) = 0;

    /// The pre-destruction step (pending rows dropped, unprepared); a concrete update calls it
    /// first in its own destructor. Never raises.
    void BeforeDestruction();

private:
    TMCustomDBLink* UpdateLink() const;
    TMParams* UpdateParams() const;
    AnsiString UpdateSQLText() const;

    /// The rows' carried changes are done: stored (or carried on by the transaction) or not.
    void SettleCarried(bool stored);

    TMUpdate* FUpdate;
    std::vector<std::shared_ptr<TMCarriedChange>> FCarried; // the changes of the pending rows
    int FMaxRowsPending = 1;
    int FRowsPending = 0;
    bool FPrepared = false;
};
