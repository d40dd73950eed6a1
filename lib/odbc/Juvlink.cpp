#include "lib/odbc/Juvlink.h"

#include <algorithm>
#include <cassert>

#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlText.h"
#include "platform/rtl/RtlThreads.h"

namespace {

// The trace around one operation; without a link the operation runs untraced.
void RunTraced(TMCustomDBLink* link, AnsiString text, TMParams* params, TMQueryContext before,
               const std::function<void(const AnsiString&)>& op)
{
    if (!link) {
        op(text);
        return;
    }
    link->Traced(std::move(text), params, before, op);
}

} // namespace

// --- errors ------------------------------------------------------------------------------------

void RaiseLinkGone(const AnsiString& name, const AnsiString& sql, bool closedByAnotherThread)
{
    AnsiString named = Trim(name);
    if (named.empty()) {
        const AnsiString line = Trim(std::string_view(sql).substr(0, sql.find_first_of("\r\n")));
        constexpr size_t kLongest = 80;
        named = "\"" + (line.size() > kLongest ? line.substr(0, kLongest - 3) + "..." : line) + "\"";
    }
    const bool english = EMException::Language == 1;
    const char* what = closedByAnotherThread
        ? (english ? "another thread closed the database link" : "połączenie z bazą danych zamknął inny wątek")
        : (english ? "database link not assigned or not connected"
                   : "połączenie do bazy danych nie zostało przypisane lub nie jest otwarte");
    throw EMDataError::Create(396, named + ": " + what);
}

void RaiseQueryLinkGone(TKMQuery* query, bool closedByAnotherThread)
{
    const AnsiString name = query && TMDBLinkPeers::QueryName ? TMDBLinkPeers::QueryName(query) : AnsiString();
    const AnsiString sql = query && TMDBLinkPeers::QuerySQLText ? TMDBLinkPeers::QuerySQLText(query) : AnsiString();
    RaiseLinkGone(name, sql, closedByAnotherThread);
}

// --- TMCarriedChange ---------------------------------------------------------------------------

namespace {
thread_local std::shared_ptr<TMCarriedChange> tCurrentChange;
} // namespace

const std::shared_ptr<TMCarriedChange>& TMCarriedChange::Current() { return tCurrentChange; }

TMCarriedChange::TScope::TScope(std::shared_ptr<TMCarriedChange> change) : FOld(std::move(tCurrentChange))
{
    tCurrentChange = std::move(change);
}

TMCarriedChange::TScope::~TScope() { tCurrentChange = std::move(FOld); }

void TMCarriedChange::Settle(bool stored)
{
    assert(FCarriers > 0);
    if (!stored)
        FFailed = true;
    if (--FCarriers == 0 && OnSettled) {
        // Told once: the handler may go before the query it tells.
        std::function<void(bool)> told = std::move(OnSettled);
        OnSettled = nullptr;
        told(!FFailed);
    }
}

// --- TMCustomDBLink ----------------------------------------------------------------------------

TMCustomDBLink::TMCustomDBLink(TComponent* owner) : TComponent(owner) { }

TMCustomDBLink::~TMCustomDBLink()
{
    // The Do... operations are gone by now: a concrete link disconnects in its own destructor.
    assert(FBeforeDestructionDone || !FConnected);
    ReleaseUpdates();
    ReleaseQueries();
    EndTransactionChanges(false);
}

void TMCustomDBLink::BeforeDestruction()
{
    if (FBeforeDestructionDone)
        return;
    FBeforeDestructionDone = true;
    OnAfterConnectChange = nullptr;
    // A batch's statement belongs to the connection: it ends before the disconnect.
    ReleaseUpdates();
    try {
        SetConnected(false);
    } catch (...) {
        // a destructor reports nothing
    }
    ReleaseQueries();
}

namespace {

// The first entry of a list the lock guards; null when it is empty.
template <class T> T* FirstOf(std::mutex& lock, const std::vector<T*>& list)
{
    std::lock_guard<std::mutex> l(lock);
    return list.empty() ? nullptr : list.front();
}

} // namespace

void TMCustomDBLink::ReleaseQueries()
{
    while (TKMQuery* query = FirstOf(FListsLock, FQueries)) {
        try {
            if (TMDBLinkPeers::ReleaseQueryLink)
                TMDBLinkPeers::ReleaseQueryLink(query);
        } catch (...) {
            // The other queries are released all the same; this one is detached below.
        }
        // The query's SetLink takes it out of the list; make sure the loop ends regardless.
        if (FirstOf(FListsLock, FQueries) == query)
            DetachQuery(query);
    }
}

void TMCustomDBLink::ReleaseUpdates()
{
    while (TMUpdate* update = FirstOf(FListsLock, FUpdates)) {
        if (TMDBLinkPeers::ReleaseUpdateLink)
            TMDBLinkPeers::ReleaseUpdateLink(update);
        if (FirstOf(FListsLock, FUpdates) == update)
            DetachUpdate(update);
    }
}

void TMCustomDBLink::SetConnected(bool value)
{
    if (value == FConnected)
        return;
    bool changed = false;
    ChangeConnection([&] {
        // Another thread may have made the change while this one waited.
        if (value == FConnected)
            return;
        if (value) {
            AnsiString userID, password;
            if (OnBeforeConnect)
                OnBeforeConnect(this, userID, password);
            DoConnect(userID, password);
            FConnected = true;
        } else
            Disconnect();
        changed = true;
    });
    if (changed && OnAfterConnectChange)
        OnAfterConnectChange(this);
}

void TMCustomDBLink::Disconnect()
{
    // A query that another thread opened is not closed here (its thread may be reading it): it
    // is marked while the list is locked, so that its thread cannot destroy it meanwhile, and
    // loses its statement with the connection. This thread's own queries close after, from a
    // copy: a query may detach itself while it closes.
    std::vector<TKMQuery*> own;
    {
        std::lock_guard<std::mutex> l(FListsLock);
        for (TKMQuery* query : FQueries)
            if (!TMDBLinkPeers::MarkQueryClosing || TMDBLinkPeers::MarkQueryClosing(query))
                own.push_back(query);
    }
    for (TKMQuery* query : own)
        if (TMDBLinkPeers::CloseQuery)
            TMDBLinkPeers::CloseQuery(query);
    DoDisconnect();
    FConnected = false;
    // The disconnect rolled a running transaction back; only its own thread disconnects while
    // one runs.
    EndTransactionChanges(false);
}

void TMCustomDBLink::CheckConnected() const
{
    if (!FConnected)
        throw EMDataError::Create(391, "");
}

int TMCustomDBLink::GetQueryCount() const
{
    std::lock_guard<std::mutex> l(FListsLock);
    return int(FQueries.size());
}

TKMQuery* TMCustomDBLink::GetQueries(int i) const
{
    std::lock_guard<std::mutex> l(FListsLock);
    if (i < 0 || i >= int(FQueries.size()))
        return nullptr;
    return FQueries[size_t(i)];
}

void TMCustomDBLink::AttachQuery(TKMQuery* query)
{
    std::lock_guard<std::mutex> l(FListsLock);
    if (query)
        FQueries.push_back(query);
}

void TMCustomDBLink::DetachQuery(TKMQuery* query)
{
    std::lock_guard<std::mutex> l(FListsLock);
    FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), query), FQueries.end());
}

void TMCustomDBLink::AttachUpdate(TMUpdate* update)
{
    std::lock_guard<std::mutex> l(FListsLock);
    if (update)
        FUpdates.push_back(update);
}

void TMCustomDBLink::DetachUpdate(TMUpdate* update)
{
    std::lock_guard<std::mutex> l(FListsLock);
    FUpdates.erase(std::remove(FUpdates.begin(), FUpdates.end(), update), FUpdates.end());
}

uint32_t TMCustomDBLink::GetTransactionThread() { return GetInTransaction() ? GetCurrentThreadId() : 0; }

bool TMCustomDBLink::OwnsTransaction() { return GetInTransaction() && TransactionThread() == GetCurrentThreadId(); }

void TMCustomDBLink::StartTransaction()
{
    CheckConnected();
    if (OwnsTransaction())
        throw EMDataError::Create(392, "");
    DoStartTransaction();
}

void TMCustomDBLink::CheckTransactionOwner()
{
    // A transaction without an owner yet is one whose start has not taken its hold.
    const uint32_t owner = TransactionThread();
    if (owner != GetCurrentThreadId())
        throw EMDataError::Create(395, std::to_string(owner));
}

void TMCustomDBLink::Commit()
{
    CheckConnected();
    if (!GetInTransaction())
        throw EMDataError::Create(393, "");
    CheckTransactionOwner();
    // Taken while the transaction is this thread's: the next one may begin as soon as it ends.
    TCarriedChanges changes = TakeTransactionChanges();
    try {
        DoCommit();
    } catch (...) {
        // A failed commit rolls the transaction back; one that never reached the driver (its
        // wait for the gate failed) leaves it running.
        if (OwnsTransaction()) {
            KeepTransactionChanges(std::move(changes));
            throw;
        }
        SettleChanges(changes, false);
        throw;
    }
    SettleChanges(changes, true);
}

void TMCustomDBLink::Rollback()
{
    if (!FConnected || !GetInTransaction())
        return;
    CheckTransactionOwner();
    TCarriedChanges changes = TakeTransactionChanges();
    try {
        DoRollback();
    } catch (...) {
        // A rollback is the way out of trouble and adds no error of its own; but one that never
        // reached the driver (its wait at the gate failed) leaves the transaction running.
        if (OwnsTransaction()) {
            KeepTransactionChanges(std::move(changes));
            throw;
        }
    }
    SettleChanges(changes, false);
}

void TMCustomDBLink::CarryToTransactionEnd(const std::shared_ptr<TMCarriedChange>& change)
{
    // Outside its own transaction the statement was stored when it ran: another thread's
    // transaction, which may have begun since, ends without it.
    if (!change || !FConnected || !OwnsTransaction())
        return;
    change->Carry();
    std::lock_guard<std::mutex> l(FListsLock);
    FTransactionChanges.push_back(change);
}

TMCustomDBLink::TCarriedChanges TMCustomDBLink::TakeTransactionChanges()
{
    TCarriedChanges changes;
    std::lock_guard<std::mutex> l(FListsLock);
    changes.swap(FTransactionChanges);
    return changes;
}

void TMCustomDBLink::KeepTransactionChanges(TCarriedChanges changes)
{
    std::lock_guard<std::mutex> l(FListsLock);
    changes.insert(changes.end(), FTransactionChanges.begin(), FTransactionChanges.end());
    FTransactionChanges.swap(changes);
}

void TMCustomDBLink::SettleChanges(const TCarriedChanges& changes, bool stored)
{
    for (const std::shared_ptr<TMCarriedChange>& change : changes)
        change->Settle(stored);
}

void TMCustomDBLink::EndTransactionChanges(bool stored) { SettleChanges(TakeTransactionChanges(), stored); }

void TMCustomDBLink::ExecSQL(const AnsiString& text, TMParams* params)
{
    const std::shared_ptr<TMCarriedChange> change = TMCarriedChange::Current();
    try {
        CheckConnected();
        Traced(text, params, qcBeforeExecute, [&](const AnsiString& t) { DoExecSQL(t, params); });
    } catch (...) {
        if (change)
            change->Fail();
        throw;
    }
    CarryToTransactionEnd(change);
}

TMCustomSQLUpdate* TMCustomDBLink::CreateSQLUpdate(TMUpdate*, int) { throw EMDataError::Create(398, ""); }

void TMCustomDBLink::Traced(AnsiString text, TMParams* params, TMQueryContext before,
                            const std::function<void(const AnsiString&)>& op)
{
    if (OnQuery)
        OnQuery(this, text, params, before, nullptr);
    try {
        op(text);
    } catch (const Exception& e) {
        if (OnQuery)
            OnQuery(this, text, params, TMQueryContext(before + 2), &e);
        throw;
    } catch (...) {
        if (OnQuery)
            OnQuery(this, text, params, TMQueryContext(before + 2), nullptr);
        throw;
    }
    if (OnQuery)
        OnQuery(this, text, params, TMQueryContext(before + 1), nullptr);
}

// --- TMCustomResultSet -------------------------------------------------------------------------

void TMCustomResultSet::Open(const AnsiString& text, TMParams* params)
{
    Change([&] {
        FLink->CheckConnected();
        FLink->Traced(text, params, qcBeforeOpen, [&](const AnsiString& t) { DoOpen(t, params); });
    });
}

void TMCustomResultSet::TracedSetPosition(int position)
{
    AnsiString text = FQuery && TMDBLinkPeers::QuerySQLText ? TMDBLinkPeers::QuerySQLText(FQuery) : AnsiString();
    TMParams* params = FQuery && TMDBLinkPeers::QueryParams ? TMDBLinkPeers::QueryParams(FQuery) : nullptr;
    RunTraced(FLink, text, params, qcBeforeFetch, [&](const AnsiString&) { DoSetPosition(position); });
}

bool TMCustomResultSet::GetLongDataPortion(unsigned char*, bool&, int&, int, bool, int, int*)
{
    throw EMDataError::Create(399, "");
}

TMCellState TMCustomResultSet::ReadColumn(int column, TMFieldType type, TMCellValue* value)
{
    if (GetIsEmpty())
        return mcsEmpty;
    if (column < 0 || IsColumnNull(column))
        return mcsNull;
    if (value) {
        MStoreCellValue(*value, type, [&]<TMFieldType A>() {
            if constexpr (A == mftInteger)
                return GetColumnInteger(column);
            else if constexpr (A == mftFloat)
                return GetColumnFloat(column);
            else if constexpr (A == mftExtended)
                return GetColumnExtended(column);
            else if constexpr (A == mftDateTime)
                return GetColumnDateTime(column);
            else
                return GetColumnString(column);
        });
    }
    return mcsValue;
}

// --- TMCustomSQLUpdate -------------------------------------------------------------------------

TMCustomDBLink* TMCustomSQLUpdate::UpdateLink() const
{
    return FUpdate && TMDBLinkPeers::UpdateLink ? TMDBLinkPeers::UpdateLink(FUpdate) : nullptr;
}

TMParams* TMCustomSQLUpdate::UpdateParams() const
{
    return FUpdate && TMDBLinkPeers::UpdateParams ? TMDBLinkPeers::UpdateParams(FUpdate) : nullptr;
}

AnsiString TMCustomSQLUpdate::UpdateSQLText() const
{
    return FUpdate && TMDBLinkPeers::UpdateSQLText ? TMDBLinkPeers::UpdateSQLText(FUpdate) : AnsiString();
}

void TMCustomSQLUpdate::CreateArrays()
{
    TMParams* params = UpdateParams();
    RunTraced(UpdateLink(), UpdateSQLText(), params, qcBeforeBeginUpdate, [&](const AnsiString& text) {
        DoCreateArrays(text, params);
        int n = DeclareMaxRowsPending();
        FMaxRowsPending = n > 0 ? n : 1;
    });
}

void TMCustomSQLUpdate::DestroyArrays()
{
    try {
        DoDestroyArrays(UpdateParams());
    } catch (...) {
        // It runs on every way out of a batch, failed ones included: freeing reports nothing.
    }
}

void TMCustomSQLUpdate::Prepare()
{
    if (FPrepared)
        return;
    TMParams* params = UpdateParams();
    RunTraced(UpdateLink(), UpdateSQLText(), params, qcBeforePrepareUpdate,
              [&](const AnsiString&) { DoPrepare(params); });
    FPrepared = true;
}

TMCustomSQLUpdate::~TMCustomSQLUpdate() { SettleCarried(false); }

int TMCustomSQLUpdate::AddRow()
{
    const std::shared_ptr<TMCarriedChange>& change = TMCarriedChange::Current();
    try {
        DoAddRow(UpdateParams(), FRowsPending);
    } catch (...) {
        if (change)
            change->Fail();
        throw;
    }
    ++FRowsPending;
    if (change) {
        change->Carry();
        FCarried.push_back(change);
    }
    if (FRowsPending >= FMaxRowsPending)
        return FetchRows();
    return 0;
}

int TMCustomSQLUpdate::FetchRows()
{
    int n = std::min(FRowsPending, FMaxRowsPending);
    FRowsPending = 0;
    if (n <= 0)
        return 0;
    TMParams* params = UpdateParams();
    try {
        RunTraced(UpdateLink(), UpdateSQLText(), params, qcBeforeUpdateFetch,
                  [&](const AnsiString&) { DoFetchRows(params, n); });
    } catch (...) {
        // The execution failed as a whole: none of its rows counts as stored.
        SettleCarried(false);
        if (const std::shared_ptr<TMCarriedChange>& change = TMCarriedChange::Current())
            change->Fail();
        throw;
    }
    SettleCarried(true);
    return n;
}

void TMCustomSQLUpdate::DiscardRows()
{
    FRowsPending = 0;
    SettleCarried(false);
}

void TMCustomSQLUpdate::SettleCarried(bool stored)
{
    std::vector<std::shared_ptr<TMCarriedChange>> carried = std::move(FCarried);
    FCarried.clear();
    TMCustomDBLink* link = stored ? UpdateLink() : nullptr;
    for (const std::shared_ptr<TMCarriedChange>& change : carried) {
        if (link)
            link->CarryToTransactionEnd(change);
        change->Settle(stored);
    }
}

void TMCustomSQLUpdate::UnPrepare()
{
    if (!FPrepared)
        return;
    FPrepared = false;
    DoUnPrepare(UpdateParams());
}

void TMCustomSQLUpdate::BeforeDestruction()
{
    DiscardRows();
    try {
        UnPrepare();
    } catch (...) {
        // A batch going away reports nothing.
    }
}
