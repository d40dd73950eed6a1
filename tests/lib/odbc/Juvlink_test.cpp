/*
 * Tests the frame shared by database links, batch updates and result sets, without a real
 * database. Small fakes override the frame's Do... operations and mostly log each call as a
 * string, so a test can compare the log with what the frame should have passed on or held back.
 * Trace handlers and error codes show the rest of the frame's behaviour. Where the frame reaches
 * queries and updates through the TMDBLinkPeers accessors, a test installs its own and sets them
 * back to null at the end, since they outlive the test.
 */
#include "lib/odbc/Juvlink.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlThreads.h"
#include "tests/lib/odbc/TestWatchdog.h"

namespace {

// Returns the code of the data error that f raises, or 0 when it raises nothing. Exceptions of
// other types are not caught and fail the calling test.
int DataErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMDataError& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// A link that records what the frame asks of it.
class FakeLink : public TMCustomDBLink {
    RTL_CLASS(FakeLink, TMCustomDBLink)
    using TMCustomDBLink::TMCustomDBLink;
    // Called here because the fake's overrides and its log still exist in this destructor body.
    // Once the base destructor runs, virtual calls no longer reach FakeLink.
    ~FakeLink() override { BeforeDestruction(); }

    std::vector<std::string> Calls;
    bool FailExec = false;
    bool InTrans = false;
    // Has a meaning only while InTrans is true. Commit and rollback leave the old id here, and
    // GetTransactionThread answers 0 then.
    uint32_t Owner = 0;

    TMCustomResultSet* CreateResultSet(TKMQuery*) override { return nullptr; }

protected:
    void DoConnect(const AnsiString& user, const AnsiString& password) override
    {
        Calls.push_back("connect " + user + "/" + password);
    }
    void DoDisconnect() override { Calls.push_back("disconnect"); }
    bool GetInTransaction() override { return InTrans; }
    // The link keeps whose transaction runs, as a link shared by threads does.
    uint32_t GetTransactionThread() override { return InTrans ? Owner : 0; }
    void DoStartTransaction() override
    {
        InTrans = true;
        Owner = GetCurrentThreadId();
        Calls.push_back("start");
    }
    void DoCommit() override { InTrans = false; Calls.push_back("commit"); }
    void DoRollback() override { InTrans = false; Calls.push_back("rollback"); }
    void DoExecSQL(const AnsiString& text, TMParams*) override
    {
        // Logged before the failure is raised, so a failing statement still shows that it reached
        // the link.
        Calls.push_back("exec " + text);
        if (FailExec)
            throw EMDataError::Create(391, "boom");
    }
};

struct Trace {
    TMQueryContext Context;
    AnsiString Text;
    bool HasError;
};

// The handler keeps a reference to traces, so the vector must live as long as statements may run
// on the link. Each entry copies the text as it stood at that moment, and of the exception it
// keeps only whether there was one.
void RecordTraces(TMCustomDBLink& link, std::vector<Trace>& traces)
{
    link.OnQuery = [&traces](TMCustomDBLink*, AnsiString& text, TMParams*, TMQueryContext c, const Exception* e) {
        traces.push_back({ c, text, e != nullptr });
    };
}

TEST(TMCustomDBLink, ConnectsOnceWithCredentialsFromTheHandler)
{
    FakeLink link(nullptr);
    int changes = 0;
    link.OnBeforeConnect = [](TMCustomDBLink*, AnsiString& user, AnsiString& pwd) {
        user = "jan";
        pwd = "x";
    };
    link.OnAfterConnectChange = [&](TObject*) { ++changes; };
    link.Open();
    // The link is already open, so this must neither connect again nor raise the change event: the
    // log keeps one entry and changes stays at 1.
    link.SetConnected(true);
    EXPECT_TRUE(link.Connected());
    EXPECT_EQ(link.Calls, (std::vector<std::string> { "connect jan/x" }));
    EXPECT_EQ(changes, 1);
    link.Close();
    link.Close();
    EXPECT_FALSE(link.Connected());
    // One change for the connect and one for the disconnect; the second Close adds none.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(link.Calls.back(), "disconnect");
}

TEST(TMCustomDBLink, FailedConnectLeavesLinkDisconnectedWithoutEvent)
{
    FakeLink link(nullptr);
    int changes = 0;
    link.OnAfterConnectChange = [&](TObject*) { ++changes; };
    // The handler runs before DoConnect, so its exception stops the connect before the log gets an
    // entry, and the caller receives the same EAbort.
    link.OnBeforeConnect = [](TMCustomDBLink*, AnsiString&, AnsiString&) { throw EAbort("no"); };
    EXPECT_THROW(link.Open(), EAbort);
    EXPECT_FALSE(link.Connected());
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(link.Calls.empty());
}

TEST(TMCustomDBLink, TraceHandlerMayRewriteTheStatement)
{
    FakeLink link(nullptr);
    link.Open();
    std::vector<Trace> traces;
    RecordTraces(link, traces);
    // Copied first because the next assignment replaces the handler; the new one then calls this
    // recorder after its own change.
    auto record = link.OnQuery;
    link.OnQuery = [&](TMCustomDBLink* l, AnsiString& text, TMParams* p, TMQueryContext c, const Exception* e) {
        // The text is a reference, so a change made before execution is what DoExecSQL receives
        // and what the later success trace reports.
        if (c == qcBeforeExecute)
            text = "delete from B";
        record(l, text, p, c, e);
    };
    link.ExecSQL("delete from A", nullptr);
    EXPECT_EQ(link.Calls.back(), "exec delete from B");
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1].Context, qcExecuteSuccess);
    EXPECT_EQ(traces[1].Text, "delete from B");
}

TEST(TMCustomDBLink, FailedStatementIsTracedOnceAndPassesOn)
{
    FakeLink link(nullptr);
    link.Open();
    std::vector<Trace> traces;
    RecordTraces(link, traces);
    link.FailExec = true;
    // The 391 comes from the fake's DoExecSQL. Getting it back here shows that the link traces the
    // failure and still lets the error through to the caller.
    EXPECT_EQ(DataErrorCode([&] { link.ExecSQL("x", nullptr); }), 391);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].Context, qcBeforeExecute);
    EXPECT_FALSE(traces[0].HasError);
    EXPECT_EQ(traces[1].Context, qcExecuteFailure);
    EXPECT_TRUE(traces[1].HasError);
}

TEST(TMCustomDBLink, TransactionStateIsChecked)
{
    FakeLink link(nullptr);
    // FailExec is off, so this 391 is raised by the link itself for being disconnected. The log
    // compared below has no exec entry, which shows that the statement never reached DoExecSQL.
    EXPECT_EQ(DataErrorCode([&] { link.ExecSQL("x", nullptr); }), 391);
    EXPECT_EQ(DataErrorCode([&] { link.StartTransaction(); }), 391);
    link.Rollback(); // disconnected: nothing
    link.Open();
    EXPECT_EQ(DataErrorCode([&] { link.Commit(); }), 393);
    link.Rollback(); // no transaction: nothing
    link.StartTransaction();
    EXPECT_EQ(DataErrorCode([&] { link.StartTransaction(); }), 392);
    link.Commit();
    link.StartTransaction();
    link.Rollback();
    // Only accepted operations appear: the refused commit and the nested start left nothing. With
    // no credentials handler both user and password are empty, hence "connect /".
    EXPECT_EQ(link.Calls, (std::vector<std::string> { "connect /", "start", "commit", "start", "rollback" }));
    EXPECT_EQ(DataErrorCode([&] { link.CreateSQLUpdate(nullptr, 5); }), 398);
}

// A transaction is its thread's own (on a link that tells whose it is): another thread's commit
// or rollback raises 395 naming the owner and reaches no Do... operation; the owner's commit then
// works.
TEST(TMCustomDBLink, TransactionEndsOnlyInTheThreadThatStartedIt)
{
    // Declared first, so it is destroyed last and still stands while the other thread is joined.
    TestWatchdog watchdog("the other thread");
    FakeLink link(nullptr);
    link.Open();
    link.StartTransaction();
    EXPECT_EQ(link.TransactionThread(), GetCurrentThreadId());
    int commit = 0, rollback = 0;
    AnsiString argument;
    std::thread other([&] {
        commit = DataErrorCode([&] { link.Commit(); });
        // Caught by hand because DataErrorCode gives only the code, and the argument is needed
        // too.
        try {
            link.Rollback();
        } catch (const EMDataError& e) {
            rollback = e.GetErrorCode();
            argument = e.GetArgument();
        }
    });
    // The results are plain variables written by the other thread; they may be read only after
    // this join.
    other.join();
    EXPECT_EQ(commit, 395);
    EXPECT_EQ(rollback, 395);
    // This runs in the thread that started the transaction, so the argument must name the owner
    // and not the thread that was refused.
    EXPECT_EQ(argument, std::to_string(GetCurrentThreadId()));
    EXPECT_TRUE(link.InTransaction());
    link.Commit();
    EXPECT_EQ(link.TransactionThread(), 0u);
    EXPECT_EQ(link.Calls, (std::vector<std::string> { "connect /", "start", "commit" }));
}

// Queries are stand-ins reached through the frame's accessors.
struct FakeQuery {
    FakeLink* Link = nullptr;
    int Closed = 0;
};
// The result is only a handle. It must never be dereferenced as a TKMQuery; the accessors turn it
// back with FromQuery.
TKMQuery* AsQuery(FakeQuery* q) { return reinterpret_cast<TKMQuery*>(q); }
FakeQuery* FromQuery(TKMQuery* q) { return reinterpret_cast<FakeQuery*>(q); }

class TMCustomDBLinkQueries : public testing::Test {
protected:
    void SetUp() override
    {
        TMDBLinkPeers::CloseQuery = [](TKMQuery* q) { ++FromQuery(q)->Closed; };
        TMDBLinkPeers::MarkQueryClosing = nullptr; // every query is the disconnecting thread's
        TMDBLinkPeers::ReleaseQueryLink = [](TKMQuery* q) {
            FakeQuery* f = FromQuery(q);
            // Detaching needs the link pointer, so it comes before the pointer is cleared. The
            // call goes back into the link while that link is being destroyed.
            f->Link->DetachQuery(q);
            f->Link = nullptr;
        };
    }
    void TearDown() override
    {
        TMDBLinkPeers::CloseQuery = nullptr;
        TMDBLinkPeers::ReleaseQueryLink = nullptr;
    }
};

TEST_F(TMCustomDBLinkQueries, DisconnectClosesAndDestructionReleasesQueries)
{
    // Declared outside the block so that they outlive the link, whose destruction still writes to
    // them.
    FakeQuery q1, q2;
    {
        FakeLink link(nullptr);
        for (FakeQuery* q : { &q1, &q2 }) {
            q->Link = &link;
            link.AttachQuery(AsQuery(q));
        }
        EXPECT_EQ(link.GetQueryCount(), 2);
        EXPECT_EQ(link.GetQueries(1), AsQuery(&q2));
        // With two queries the valid indexes are 0 and 1; an index past the end gives null instead
        // of raising.
        EXPECT_EQ(link.GetQueries(2), nullptr);
        link.Open();
        link.Close();
        EXPECT_EQ(q1.Closed, 1);
        EXPECT_EQ(q2.Closed, 1);
        // Opened again so that the link is destroyed while connected. That closes the queries once
        // more, taking Closed from 1 to 2.
        link.Open();
    }
    EXPECT_EQ(q1.Link, nullptr);
    EXPECT_EQ(q2.Link, nullptr);
    EXPECT_EQ(q1.Closed, 2);
}

// A batch update that records the rows it is asked to run.
class FakeUpdate : public TMCustomSQLUpdate {
    RTL_CLASS(FakeUpdate, TMCustomSQLUpdate)
    FakeUpdate(int maxRows) : TMCustomSQLUpdate(nullptr), FMax(maxRows) {}
    ~FakeUpdate() override { BeforeDestruction(); }
    std::vector<std::string> Calls;

protected:
    int DeclareMaxRowsPending() override { return FMax; }
    void DoDestroyArrays(TMParams*) override { Calls.push_back("destroy"); }
    void DoCreateArrays(const AnsiString& text, TMParams*) override { Calls.push_back("create " + text); }
    void DoPrepare(TMParams*) override { Calls.push_back("prepare"); }
    void DoAddRow(TMParams*, int row) override { Calls.push_back("row " + std::to_string(row)); }
    void DoFetchRows(TMParams*, int count) override { Calls.push_back("fetch " + std::to_string(count)); }
    void DoUnPrepare(TMParams*) override { Calls.push_back("unprepare"); }

private:
    int FMax;
};

TEST(TMCustomSQLUpdate, FullBatchExecutesOnTheLastAddedRow)
{
    FakeUpdate u(20);
    u.CreateArrays();
    EXPECT_EQ(u.MaxRowsPending(), 20);
    // AddRow returns 0 while the batch has room. Rows 0 to 18 only fill it; the twentieth, row 19,
    // makes it full, so it is stored and then the whole batch runs, returning 20.
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(u.AddRow(), 0);
    EXPECT_EQ(u.AddRow(), 20);
    EXPECT_EQ(u.Calls.back(), "fetch 20");
    EXPECT_EQ(u.Calls[u.Calls.size() - 2], "row 19");
    size_t calls = u.Calls.size();
    // The full batch has already run, so nothing is pending: the result is 0 and DoFetchRows is
    // not called.
    EXPECT_EQ(u.FetchRows(), 0);
    EXPECT_EQ(u.Calls.size(), calls);

    u.AddRow();
    u.AddRow();
    EXPECT_EQ(u.FetchRows(), 2);
    u.AddRow();
    // The one pending row is dropped without being run, so the fetch after it finds nothing.
    u.DiscardRows();
    EXPECT_EQ(u.FetchRows(), 0);
}

TEST(TMCustomSQLUpdate, NonPositiveArraySizeMeansOneRowAndPrepareRunsOnce)
{
    auto u = std::make_unique<FakeUpdate>(0);
    u->CreateArrays();
    EXPECT_EQ(u->MaxRowsPending(), 1);
    u->Prepare();
    u->Prepare();
    // A declared size of 0 is raised to 1, so the first row already fills the batch and runs it at
    // once.
    EXPECT_EQ(u->AddRow(), 1);
    u->UnPrepare();
    u->UnPrepare();
    u->Prepare();
    // The repeated Prepare and UnPrepare leave no second entry, while a Prepare after UnPrepare
    // does its work again. The text after "create" is empty because this update was built with a
    // null TMUpdate.
    std::vector<std::string> expected { "create ", "prepare", "row 0", "fetch 1", "unprepare", "prepare" };
    EXPECT_EQ(u->Calls, expected);
}

TEST(TMCustomSQLUpdate, TracesThroughTheUpdatesLink)
{
    // Static so that the accessor lambda below can use it without a capture.
    static FakeLink* link = nullptr;
    FakeLink l(nullptr);
    link = &l;
    TMDBLinkPeers::UpdateLink = [](TMUpdate*) -> TMCustomDBLink* { return link; };
    TMDBLinkPeers::UpdateSQLText = [](TMUpdate*) -> AnsiString { return "insert"; };
    std::vector<Trace> traces;
    RecordTraces(l, traces);
    // The accessors are asked only for a non-null update; any address serves.
    class Upd : public TMCustomSQLUpdate {
    public:
        Upd() : TMCustomSQLUpdate(reinterpret_cast<TMUpdate*>(this)) { }
        ~Upd() override { BeforeDestruction(); }

    protected:
        int DeclareMaxRowsPending() override { return 2; }
        void DoDestroyArrays(TMParams*) override { }
        void DoCreateArrays(const AnsiString&, TMParams*) override { }
        void DoPrepare(TMParams*) override { }
        void DoAddRow(TMParams*, int) override { }
        void DoFetchRows(TMParams*, int) override { throw EMDataError::Create(391, ""); }
        void DoUnPrepare(TMParams*) override { }
    } upd;
    upd.CreateArrays();
    upd.Prepare();
    upd.AddRow();
    // The batch holds two rows: the first AddRow only stores, the second fills the batch and runs
    // it, and DoFetchRows throws.
    EXPECT_THROW(upd.AddRow(), EMDataError);
    // A failed batch is not kept for another try; its rows no longer count as pending.
    EXPECT_EQ(upd.RowsPending(), 0);
    std::vector<TMQueryContext> contexts;
    for (const Trace& t : traces) {
        contexts.push_back(t.Context);
        EXPECT_EQ(t.Text, "insert");
    }
    // CreateArrays, Prepare and the fetch each give a "before" trace and an outcome. Adding a row
    // gives none of its own.
    EXPECT_EQ(contexts, (std::vector<TMQueryContext> { qcBeforeBeginUpdate, qcBeginUpdateSuccess,
                                                       qcBeforePrepareUpdate, qcPrepareUpdateSuccess,
                                                       qcBeforeUpdateFetch, qcUpdateFetchFailure }));
    // Cleared before the local link goes away, as the accessor would otherwise hand out its
    // address to later tests.
    TMDBLinkPeers::UpdateLink = nullptr;
    TMDBLinkPeers::UpdateSQLText = nullptr;
}

// A result set of one row per position; its operations only count.
class CountingResultSet : public TMCustomResultSet {
    RTL_CLASS(CountingResultSet, TMCustomResultSet)
    using TMCustomResultSet::TMCustomResultSet;
    int GetColumnCount() override { return 1; }
    int GetPosition() override { return Position; }
    int GetRowCount() override { return 10; }
    bool GetAllFetched() override { return true; }
    bool GetIsEmpty() override { return false; }
    AnsiString GetColumnName(int) override { return "A"; }
    TMFieldType GetColumnType(int) override { return mftInteger; }
    bool IsColumnNull(int) override { return false; }
    AnsiString GetColumnString(int) override { return AnsiString(); }
    int GetColumnInteger(int) override { return Position; }
    double GetColumnFloat(int) override { return Position; }
    long double GetColumnExtended(int) override { return Position; }
    TDateTime GetColumnDateTime(int) override { return Position; }
    // Serves both as the current row and as the numeric value of its cell, so a move changes what
    // the getters answer.
    int Position = 0;

protected:
    void DoOpen(const AnsiString&, TMParams*) override { Position = 0; }
    void DoSetPosition(int position) override { Position = position; }
};

struct ResultStampCase {
    const char* Name;
    // Takes the owning pointer by reference so that the "Destruction" case can reset it.
    std::function<void(std::unique_ptr<TMCustomResultSet>&)> Op;
    bool Renews;
};

void PrintTo(const ResultStampCase& c, std::ostream* os) { *os << c.Name; }

// The operations start from row 3, where the test puts the result set. Moving to 4 therefore
// changes the row and renews the stamp, while moving to 3 changes nothing and must leave it alone.
const ResultStampCase kResultStampCases[] = {
    { "Open", [](auto& r) { r->Open("select A from T", nullptr); }, true },
    { "MoveToAnotherRow", [](auto& r) { r->SetPositionCommonCode(4); }, true },
    { "MoveToTheSameRow", [](auto& r) { r->SetPositionCommonCode(3); }, false },
    { "ReleaseRowsBefore", [](auto& r) { r->ReleaseRowsBefore(3); }, true },
    { "DropClosedLink", [](auto& r) { r->DropClosedLink(); }, true },
    { "ExternalIndex", [](auto& r) { r->ExternalIndex = r.get(); }, true },
    { "Destruction", [](auto& r) { r.reset(); }, true },
    { "Reads", [](auto& r) { (void)r->GetColumnInteger(0), (void)r->ReadColumn(0, mftInteger, nullptr); }, false },
};

class ResultSetStamp : public testing::TestWithParam<ResultStampCase> { };

// Becomes part of the test's name, so the names in the table must be unique and made of letters,
// digits or underscores.
std::string ResultStampCaseName(const testing::TestParamInfo<ResultStampCase>& info) { return info.param.Name; }

// Each change of what the getters answer renews the cells stamp of the query reading them.
TEST_P(ResultSetStamp, RenewedByEveryChangeOfTheGettersRow)
{
    FakeLink link(nullptr);
    link.Open();
    // Declared before the result set and so destroyed after it: the result set renews the stamp
    // even while it is being destroyed.
    TMCellStamp stamp;
    std::unique_ptr<TMCustomResultSet> rs = std::make_unique<CountingResultSet>(&link, nullptr);
    rs->SetCellStamp(&stamp);
    // Done before the value is read, so that the renewal caused by this move is not taken for one
    // caused by the operation.
    rs->SetPositionCommonCode(3);
    const uint64_t before = stamp.Value();
    GetParam().Op(rs);
    EXPECT_EQ(stamp.Value() != before, GetParam().Renews);
}

INSTANTIATE_TEST_SUITE_P(Operations, ResultSetStamp, testing::ValuesIn(kResultStampCases), ResultStampCaseName);

} // namespace
