/*
 * Runs the query component against a fake link that serves rows from memory and counts fetched
 * rows and live result sets. A streaming query reads from the result set as the cursor moves and
 * is read-only. A cached one copies rows into its cache, where they can be edited, deleted and
 * inserted until ApplyUpdates or UndoUpdates settles the changes. Caching has to be chosen before
 * Open, because an open query refuses the switch. Tests of changes record what the update handler
 * is shown and steer its answers.
 */
#include "lib/odbc/Kmquery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/lib/odbc/FakeLink.h"
#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlText.h"

namespace {

int DataErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMDataError& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// The description of the library error `f` raises, "" when none.
std::string DataErrorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMDataError& e) {
        return e.GetDescription().c_str();
    }
    return "";
}

// The ID equals the row's index, counted from 0, and NAZWA is "r" plus that number, so any value
// read tells which source row it came from.
TFakeTable Numbered(int rows)
{
    TFakeTable t;
    t.Columns = { { "ID", mftInteger }, { "NAZWA", mftString } };
    for (int i = 0; i < rows; ++i)
        t.Rows.push_back({ TFakeValue((long double)i), TFakeValue(AnsiString("r") + IntToStr(i)) });
    return t;
}

// `Link` is declared before `Query`, so the query is destroyed first and can still sign off from
// its link. Tests of the opposite order make their own link.
class QueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Link.Table = Numbered(5);
        Link.Open();
        Query.SetLink(&Link);
        Query.SQL()->SetText("select ID, NAZWA from T");
    }

    void OpenCached()
    {
        Query.SetCachedUpdates(true);
        Query.Open();
    }

    int Id() { return Query.FieldByName("ID")->GetAsInteger(); }

    // The IDs of the visible rows, walked from the first.
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        // The walk moves the cursor and reads to the end of the result, so a test that needs the
        // position afterwards must set it again. A null ID is reported as -1, which no source row
        // has.
        for (Query.First(); !Query.Eof(); Query.Next())
            ids.push_back(Query.FieldByName("ID")->GetIsNull() ? -1 : Id());
        return ids;
    }

    TFakeLink Link;
    TKMQuery Query { nullptr };
};

// --- streaming --------------------------------------------------------------------------------

TEST_F(QueryTest, StreamingReadsRowsFetchingOnlyAsFarAsNeeded)
{
    Query.Open();
    ASSERT_EQ(Query.GetFieldCount(), 2);
    EXPECT_TRUE(Query.GetReadOnly());
    EXPECT_EQ(Link.RowsFetched, 2); // the first block
    EXPECT_FALSE(Query.GetCountKnown());
    // Row 2 is the third row and lies beyond the first block of two, so one more block is read,
    // which makes four and not the whole table.
    Query.SetPosition(2);
    EXPECT_EQ(Query.FieldByName("NAZWA")->GetAsString(), "r2");
    EXPECT_EQ(Link.RowsFetched, 4);
    // Counting has to read to the end, yet the cursor stays on row 2.
    EXPECT_EQ(Query.GetCount(), 5);
    EXPECT_EQ(Query.GetPosition(), 2);
    EXPECT_EQ(Ids(), (std::vector<int> { 0, 1, 2, 3, 4 }));
    // A streaming query has no cache to put a new row in, so Append is refused with 344.
    EXPECT_EQ(DataErrorCode([&] { Query.Append(); }), 344);
    EXPECT_EQ(Query.GetData(), nullptr);
    Query.SetData(&Link); // ignored
    EXPECT_EQ(Query.GetData(), nullptr);
    Query.Close();
    EXPECT_EQ(Link.LiveResultSets, 0);
    EXPECT_EQ(Query.GetFieldCount(), 0); // imported fields leave with the rows
}

TEST_F(QueryTest, StatementWithoutRowsIsEmpty)
{
    Link.Table = Numbered(0);
    Query.Open();
    EXPECT_TRUE(Query.GetIsEmpty());
    // Position -1 stands for no current row.
    EXPECT_EQ(Query.GetPosition(), -1);
    EXPECT_TRUE(Query.Eof());
    Query.Close();

    Query.SetCachedUpdates(true);
    Query.SetDelayLoad(false);
    Query.Open();
    EXPECT_TRUE(Query.GetIsEmpty());
    EXPECT_EQ(Link.LiveResultSets, 0); // released at once: nothing waits for values
}

TEST_F(QueryTest, ColumnsBindToDeclaredFieldsOrImportUnderFreeNames)
{
    Link.Table.Columns = { { "NAZWA", mftString }, { "NAZWA", mftString }, { "ILOŚĆ", mftExtended } };
    Link.Table.Rows = { { AnsiString("a"), AnsiString("b"), 2.5L } };
    TMField* ilosc = Query.Fields()->Add();
    ilosc->SetName("ILOSC");
    ilosc->SetType(mftExtended);
    Query.Open();
    ASSERT_EQ(Query.GetFieldCount(), 3);
    // The declared ILOSC takes the column ILOŚĆ, matched without the diacritics; column numbers
    // start at 0, so the third is 2. The declared field stays first in the list, and the imported
    // ones follow.
    EXPECT_EQ(ilosc->DBColumnNumber, 2);
    EXPECT_EQ(ilosc->GetAsExtended(), 2.5L);
    EXPECT_EQ(Query.Fields()->GetFields(1)->FieldName(), "NAZWA");
    // The second column with the same name gets a suffix, so that both can be reached by name.
    EXPECT_EQ(Query.Fields()->GetFields(2)->FieldName(), "NAZWA_1");
    EXPECT_EQ(Query.FieldByName("NAZWA_1")->GetAsString(), "b");
}

TEST_F(QueryTest, SettersGuardTheOpenQuery)
{
    Query.SetMaxRows(-5);
    EXPECT_EQ(Query.MaxRows(), 0);
    Query.SetLongDataColumnCount(-1);
    EXPECT_EQ(Query.LongDataColumnCount(), 0);
    Query.SetTypeTable("  TOWARY ");
    EXPECT_EQ(Query.TypeTable(), "TOWARY");
    Query.Open();
    // These settings shape the result set or the cache, so changing them on an open query raises
    // 342.
    EXPECT_EQ(DataErrorCode([&] { Query.SetCachedUpdates(false); }), 342);
    EXPECT_EQ(DataErrorCode([&] { Query.SetMaxRows(3); }), 342);
    EXPECT_EQ(DataErrorCode([&] { Query.SetForwardOnly(true); }), 342);
    EXPECT_EQ(DataErrorCode([&] { Query.SetLink(nullptr); }), 342);
    Query.SetMaxRows(0); // no change is allowed
    // The type table has no such guard and may change while the query is open.
    Query.SetTypeTable("X");
}

TEST_F(QueryTest, LinkKeepsItsQueriesAndClosesThemOnDisconnect)
{
    EXPECT_EQ(Link.GetQueryCount(), 1);
    TFakeLink other;
    // Changing the link moves the registration: the old link forgets the query and the new one
    // lists it.
    Query.SetLink(&other);
    EXPECT_EQ(Link.GetQueryCount(), 0);
    EXPECT_EQ(other.GetQueryCount(), 1);
    EXPECT_EQ(DataErrorCode([&] { Query.Open(); }), 396); // not connected
    EXPECT_FALSE(Query.Active());
    EXPECT_EQ(DataErrorCode([&] { Query.ExecSQL(); }), 396);
    // The error names the query: by its statement while it has no name.
    EXPECT_EQ(DataErrorText([&] { Query.Open(); }),
              "Zapytanie \"select ID, NAZWA from T\": połączenie do bazy danych nie zostało przypisane lub nie "
              "jest otwarte");
    Query.SetName("QTowary");
    EXPECT_EQ(DataErrorText([&] { Query.ExecSQL(); }),
              "Zapytanie QTowary: połączenie do bazy danych nie zostało przypisane lub nie jest otwarte");
    Query.SetName("");

    Query.SetLink(&Link);
    Query.Open();
    // Closing the link closes the queries open on it and so frees their result sets.
    Link.Close();
    EXPECT_FALSE(Query.Active());
    EXPECT_EQ(Link.LiveResultSets, 0);
    {
        // Here the link is destroyed at the end of the block instead of being closed, so the query
        // must also lose its pointer to it.
        auto doomed = std::make_unique<TFakeLink>();
        doomed->Open();
        Query.SetLink(doomed.get());
        Query.Open();
    }
    EXPECT_EQ(Query.Link(), nullptr);
    EXPECT_FALSE(Query.Active());
}

// Threads sharing a link each make their own queries on it.
TEST_F(QueryTest, QueriesOfSeveralThreadsJoinAndLeaveOneLink)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 2000; ++i) {
                TKMQuery q(nullptr);
                // Each query joins the link's list here and leaves it when destroyed at the end of
                // the pass: 8 threads with 2000 queries each change the same list at once.
                q.SetLink(&Link);
                (void)Link.GetQueries(Link.GetQueryCount() - 1);
            }
        });
    for (std::thread& t : threads)
        t.join();
    // All the temporary queries are gone, and only the fixture's own one remains.
    EXPECT_EQ(Link.GetQueryCount(), 1);
    EXPECT_EQ(Link.GetQueries(0), &Query);
}

TEST_F(QueryTest, OpenEmptyQueryOutlivesItsLink)
{
    auto link = std::make_unique<TFakeLink>();
    TKMQuery q(nullptr);
    q.SetLink(link.get());
    // An open-empty query runs no statement, so it opens although this link was never connected,
    // and it has nothing to lose when the link goes away.
    q.SetOpenEmpty(true);
    q.SetCachedUpdates(true);
    q.Fields()->Add()->SetName("A");
    q.Open();
    link.reset();
    EXPECT_EQ(q.Link(), nullptr);
    q.Append();
    EXPECT_EQ(q.GetCount(), 1);
}

TEST_F(QueryTest, SqlTextDrivesParametersAndExecution)
{
    Query.SQL()->SetText("update T set A = :A where B = :B");
    ASSERT_EQ(Query.GetParamCount(), 2);
    Query.ParamByName("B")->SetAsInteger(1);
    // A new text rebuilds the parameters: A is no longer named and goes, while B is kept along
    // with its value.
    Query.SQL()->SetText("delete from T where B = :B");
    ASSERT_EQ(Query.GetParamCount(), 1);
    EXPECT_EQ(Query.ParamByName("B")->GetAsInteger(), 1);
    EXPECT_EQ(Query.FindParam("A"), nullptr);
    Query.ExecSQL();
    EXPECT_EQ(Link.Executed.back(), "delete from T where B = :B\r\n");
}

TEST_F(QueryTest, FailedOpenReleasesTheResultSet)
{
    Link.FailOpen = true;
    EXPECT_THROW(Query.Open(), std::runtime_error);
    EXPECT_FALSE(Query.Active());
    // The open fails after the link has been asked for rows, so the query has to clean up itself;
    // afterwards it behaves as closed, and reading long data gives 341.
    EXPECT_EQ(Link.LiveResultSets, 0);
    EXPECT_EQ(DataErrorCode([&] {
        unsigned char buf[4];
        bool isNull;
        int n;
        Query.ReadLongDataPortion(buf, isNull, n, 4, false, 0, nullptr);
    }), 341);
}

TEST_F(QueryTest, ExternalIndexReadsTheHandlesRow)
{
    EXPECT_EQ(Query.UseExternalIndex(&Link), nullptr); // closed: nothing
    for (bool cached : { false, true }) {
        SCOPED_TRACE(cached ? "cached" : "streaming");
        Query.SetCachedUpdates(cached);
        Query.Open();
        Query.SetPosition(1);
        // The handle stands for the row that is current now, row 1, and stays usable after the
        // cursor moves on.
        void* h = Query.GetExternalIndexData();
        ASSERT_NE(h, nullptr);
        Query.SetPosition(3);
        // From here on fields read the handle's row while the cursor stays on row 3. The call
        // returns the handle used before, null at first, so a caller can put it back; passing null
        // returns to the cursor's row.
        EXPECT_EQ(Query.UseExternalIndex(h), nullptr);
        EXPECT_EQ(Id(), 1);
        EXPECT_EQ(Query.UseExternalIndex(nullptr), h);
        EXPECT_EQ(Id(), 3);
        Query.Close();
    }
}

// --- cached mode ------------------------------------------------------------------------------

TEST_F(QueryTest, CachedPositioningBeyondTheEndCopiesEveryRow)
{
    Query.SetDelayLoad(false);
    OpenCached();
    EXPECT_FALSE(Query.GetReadOnly());
    Query.SetPosition(100);
    // A position past the end stops at the last row: 100 becomes 4.
    EXPECT_EQ(Query.GetPosition(), 4);
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(Query.Cache()->GetCount(), 5);
    EXPECT_EQ(Link.LiveResultSets, 0); // all copied and loaded
    EXPECT_EQ(Ids(), (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST_F(QueryTest, DelayLoadKeepsRowsBareUntilReadOrSwitchedOff)
{
    OpenCached();
    EXPECT_EQ(Query.GetCount(), 5);
    EXPECT_EQ(Query.Cache()->GetCount(), 5);
    // With delayed loading the cached rows hold no values yet, so the result set must stay open to
    // supply them later.
    EXPECT_EQ(Link.LiveResultSets, 1);
    Query.SetPosition(3);
    EXPECT_EQ(Id(), 3);
    // Switching it off loads what is still missing, after which the result set can be released.
    Query.SetDelayLoad(false);
    EXPECT_EQ(Link.LiveResultSets, 0);
    EXPECT_EQ(Ids(), (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST_F(QueryTest, PositionsSkipDeletedRows)
{
    OpenCached();
    Query.SetPosition(1);
    Query.Delete();
    EXPECT_EQ(Id(), 2);
    Query.Delete();
    Query.SetPosition(2);
    // With IDs 1 and 2 deleted the visible rows are 0, 3 and 4, so visible position 2 is place 4
    // in the cache, where deleted rows stay.
    EXPECT_EQ(Query.Cache()->GetPosition(), 4);
    EXPECT_EQ(Id(), 4);
    Query.SetPosition(0);
    EXPECT_EQ(Id(), 0);
    EXPECT_EQ(Query.GetCount(), 3);
    EXPECT_EQ(Ids(), (std::vector<int> { 0, 3, 4 }));
}

TEST_F(QueryTest, FailedFetchLeavesThePosition)
{
    Link.FailAtRow = 3;
    OpenCached();
    Query.SetPosition(1);
    // Reaching row 4 means fetching row 3, which fails. The cursor must stay on row 1 and not stop
    // halfway.
    EXPECT_THROW(Query.SetPosition(4), std::runtime_error);
    EXPECT_EQ(Query.GetPosition(), 1);
    EXPECT_EQ(Id(), 1);
    EXPECT_THROW(Query.GetCount(), std::runtime_error);
    EXPECT_EQ(Id(), 1);
}

// Every cursor move of the result set passes the trace with the query's text, a failing fetch
// as a failure; the values read are the same with and without a trace.
TEST_F(QueryTest, CursorMovesPassTheTraceWhileOneIsSet)
{
    struct TTrace {
        TMQueryContext Context;
        AnsiString Text;
    };
    std::vector<TTrace> traces;
    Link.OnQuery = [&](TMCustomDBLink*, AnsiString& text, TMParams*, TMQueryContext c, const Exception*) {
        traces.push_back({ c, text });
    };
    Link.FailAtRow = 3;
    OpenCached();
    // Drops the entries made by opening, so that the list starts with the first cursor move.
    traces.clear();
    Query.Next();
    EXPECT_EQ(Query.FieldByName("NAZWA")->GetAsString(), "r1");
    ASSERT_GE(traces.size(), 2u);
    for (size_t i = 0; i < traces.size(); ++i) {
        // Each move is traced as a pair, so even entries announce the fetch and odd ones report
        // its success.
        EXPECT_EQ(traces[i].Context, i % 2 == 0 ? qcBeforeFetch : qcFetchSuccess) << i;
        EXPECT_EQ(traces[i].Text, Query.SQL()->Text()) << i;
    }
    traces.clear();
    EXPECT_THROW(Query.SetPosition(3), std::runtime_error);
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.back().Context, qcFetchFailure);

    Link.OnQuery = nullptr;
    // The failure is switched off, and the walk then reads the rows that could not be fetched
    // before: a failed fetch does not spoil the query.
    Link.FailAtRow = -1;
    traces.clear();
    EXPECT_EQ(Ids(), (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE(traces.empty());
}

TEST_F(QueryTest, OpenEmptyCachedQueryAcceptsAppend)
{
    Query.SetOpenEmpty(true);
    Query.Fields()->Add()->SetName("A");
    OpenCached();
    EXPECT_TRUE(Query.GetIsEmpty());
    // No statement reached the link, so the row appended next is the only one.
    EXPECT_TRUE(Link.Executed.empty());
    Query.Append();
    Query.FieldByName("A")->SetAsString("x");
    EXPECT_EQ(Query.GetCount(), 1);
    EXPECT_TRUE(Query.GetIsRecordInserted());
    EXPECT_EQ(Query.FieldByName("A")->GetAsString(), "x");
}

TEST_F(QueryTest, RowDataGoesBackThroughOnDeleteData)
{
    std::vector<void*> released;
    Query.OnDeleteData = [&](TMCustomDataSet*, void* d) { released.push_back(d); };
    OpenCached();
    int a = 0;
    // The query stores the bare pointer with the row and hands it back through OnDeleteData when
    // the rows go, so releasing it is the handler's task. Here the address of a local is enough to
    // recognise it.
    Query.SetData(&a);
    EXPECT_EQ(Query.GetData(), &a);
    Query.Close();
    EXPECT_EQ(released, std::vector<void*> { &a });
}

// --- cached updates ---------------------------------------------------------------------------

struct Seen {
    TMUpdateKind Kind;
    // -1 in either ID stands for a null value; an inserted row has no previous ID.
    int Id;
    int PreviousId;
};

class UpdatesTest : public QueryTest {
protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        OpenCached();
        // Records each change shown to the handler and replies with `Answer`: 0 accepts the
        // change, 1 undoes it, 2 leaves it waiting for a later run.
        Query.OnUpdateRecord = [this](TKMQuery* q, TMUpdateKind k, TMUpdateResult& r, bool& finish) {
            TMField* f = q->FieldByName("ID");
            seen.push_back({ k, f->GetIsNull() ? -1 : f->GetAsInteger(),
                             f->GetWasNull() ? -1 : f->GetPreviousInteger() });
            r = Answer;
            // With FinishAfter at 0 the run is not cut short; otherwise it ends at the call that
            // brings `seen` to that number.
            finish = FinishAfter > 0 && int(seen.size()) >= FinishAfter;
        };
    }

    // Row 1 modified to 10, row 3 deleted, a row 99 appended.
    void MakeOneOfEach()
    {
        Query.SetPosition(1);
        Query.FieldByName("ID")->SetAsInteger(10);
        // The modification moved nothing, so position 3 is still the row with ID 3. Deleting it
        // leaves 0, 10, 2, 4, and the append adds 99 at the end.
        Query.SetPosition(3);
        Query.Delete();
        Query.Append();
        Query.FieldByName("ID")->SetAsInteger(99);
    }

    std::vector<Seen> seen;
    TMUpdateResult Answer = 0;
    int FinishAfter = 0;
};

TEST_F(UpdatesTest, ChangesAreCountedAndShowTheirPreviousValues)
{
    Query.SetPosition(2);
    EXPECT_EQ(Query.FieldByName("ID")->GetPreviousInteger(), 2); // unchanged: previous = current
    MakeOneOfEach();
    EXPECT_EQ(Query.GetUpdatesCount(), 3);
    EXPECT_TRUE(Query.GetIsRecordInserted());
    EXPECT_TRUE(Query.FieldByName("ID")->GetWasNull()); // an inserted row has no previous values
    Query.SetPosition(1);
    EXPECT_TRUE(Query.GetIsRecordModified());
    EXPECT_EQ(Query.FieldByName("ID")->GetPreviousInteger(), 1);
    EXPECT_EQ(Query.FieldByName("NAZWA")->GetPreviousString(), "r1");
    EXPECT_EQ(Ids(), (std::vector<int> { 0, 10, 2, 4, 99 }));
}

TEST_F(UpdatesTest, ApplyWithoutHandlerAcceptsEverything)
{
    Query.OnUpdateRecord = nullptr;
    MakeOneOfEach();
    Query.ApplyUpdates(0);
    EXPECT_EQ(Query.GetUpdatesCount(), 0);
    // Five rows were read and one appended, which makes six; accepting the deletion takes one out.
    EXPECT_EQ(Query.Cache()->GetCount(), 5); // the deleted row left the cache
    EXPECT_EQ(Ids(), (std::vector<int> { 0, 10, 2, 4, 99 }));
    Query.SetPosition(1);
    EXPECT_FALSE(Query.GetIsRecordModified());
}

TEST_F(UpdatesTest, PendingAnswerKeepsEveryChange)
{
    MakeOneOfEach();
    // Each change is shown to the handler but none is settled, so the second run shows the same
    // three again.
    Answer = 2;
    Query.ApplyUpdates(0);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(Query.GetUpdatesCount(), 3);
    Answer = 0;
    seen.clear();
    Query.ApplyUpdates(0);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(Query.GetUpdatesCount(), 0);
}

TEST_F(UpdatesTest, MethodOneHandlesDeletionsThenModificationsThenInsertions)
{
    Query.Append(); // an insertion before the others in cache order
    Query.FieldByName("ID")->SetAsInteger(98);
    MakeOneOfEach();
    // Method 1 makes a pass for each kind instead of going through the cache once, so a key freed
    // by a deletion can be used again by an insertion.
    Query.ApplyUpdates(1);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].Kind, mukDelete);
    EXPECT_EQ(seen[0].PreviousId, 3); // a deleted row shows its last values as previous ones
    EXPECT_EQ(seen[1].Kind, mukModify);
    EXPECT_EQ(seen[1].Id, 10);
    EXPECT_EQ(seen[1].PreviousId, 1);
    EXPECT_EQ(seen[2].Kind, mukInsert);
    EXPECT_EQ(seen[3].Kind, mukInsert);
}

TEST_F(UpdatesTest, MethodsSelectOneKind)
{
    const struct {
        TMUpdateMethod Method;
        TMUpdateKind Kind;
    } cases[] = { { 2, mukModify }, { 3, mukInsert }, { 7, mukDelete } };
    MakeOneOfEach();
    for (const auto& c : cases) {
        seen.clear();
        // Leaving the changes waiting keeps all three in place, so every method finds exactly the
        // one of its kind.
        Answer = 2;
        Query.ApplyUpdates(c.Method);
        ASSERT_EQ(seen.size(), 1u) << c.Method;
        EXPECT_EQ(seen[0].Kind, c.Kind);
    }
}

TEST_F(UpdatesTest, FinishEndsTheWholeRun)
{
    MakeOneOfEach();
    // The deletion comes first under method 1. Finishing there still settles it, as the answer was
    // 0, and two changes remain.
    FinishAfter = 1;
    Query.ApplyUpdates(1);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(Query.GetUpdatesCount(), 2);
}

TEST_F(UpdatesTest, UndoRestoresTheRows)
{
    MakeOneOfEach();
    Query.SetPosition(2);
    Query.UndoUpdates(0);
    EXPECT_EQ(Query.GetUpdatesCount(), 0);
    EXPECT_EQ(Query.GetPosition(), 2);
    EXPECT_EQ(Id(), 2);
    EXPECT_EQ(Ids(), (std::vector<int> { 0, 1, 2, 3, 4 }));
    // Undoing does not ask the handler, so nothing was recorded.
    EXPECT_TRUE(seen.empty());
}

TEST_F(UpdatesTest, AnswerOneUndoesAndTheCursorComesBack)
{
    MakeOneOfEach();
    Query.SetPosition(4); // the inserted row, which the undo removes
    Answer = 1;
    Query.ApplyUpdates(0);
    EXPECT_EQ(Query.GetUpdatesCount(), 0);
    // The cursor's row is gone after the undo, so the test asks only that the cursor is on some
    // row again.
    EXPECT_GE(Query.GetPosition(), 0);
    EXPECT_EQ(Ids(), (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST_F(UpdatesTest, AutoUndoUnmarksARowSetBack)
{
    Query.AutoUndo = true;
    Query.SetPosition(1);
    Query.FieldByName("ID")->SetAsInteger(7);
    EXPECT_EQ(Query.GetUpdatesCount(), 1);
    // With AutoUndo, setting the field back to its previous value 1 makes the row equal to what
    // was read, and its change mark is dropped.
    Query.FieldByName("ID")->SetAsInteger(1);
    EXPECT_EQ(Query.GetUpdatesCount(), 0);
    EXPECT_FALSE(Query.GetIsRecordModified());
}

TEST_F(UpdatesTest, DeletingAnInsertedRowForgetsIt)
{
    Query.SetPosition(1);
    Query.Insert();
    EXPECT_EQ(Query.GetPosition(), 1);
    EXPECT_TRUE(Query.FieldByName("ID")->GetIsNull());
    // The row exists only in the cache, so deleting it leaves no change to report. The cursor
    // falls back to ID 1, which the insertion had pushed down.
    Query.Delete();
    EXPECT_EQ(Query.GetUpdatesCount(), 0);
    EXPECT_EQ(Id(), 1);
    Query.ApplyUpdates(0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(UpdatesTest, DeletingTheLastCachedRowCopiesTheNext)
{
    EXPECT_EQ(Query.Cache()->GetCount(), 1);
    // Only one row has been copied so far, so the next one must be fetched before the cursor can
    // move to it. The deleted row stays in the cache until the updates are applied, hence two
    // rows.
    Query.Delete();
    EXPECT_EQ(Query.GetPosition(), 0);
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(Query.Cache()->GetCount(), 2);
}

TEST_F(UpdatesTest, DeletingTheOnlyRowEmptiesTheQuery)
{
    // Reopened because the fixture has already opened the query on the table of five rows.
    Query.Close();
    Link.Table = Numbered(1);
    Query.Open();
    Query.Delete();
    EXPECT_EQ(Query.GetPosition(), -1);
    EXPECT_TRUE(Query.GetIsEmpty());
    EXPECT_EQ(Query.GetCount(), 0);
    // The undo brings the row back and also puts the cursor on it, from -1 to 0.
    Query.UndoUpdates(0);
    EXPECT_EQ(Query.GetPosition(), 0);
    EXPECT_EQ(Id(), 0);
}

TEST_F(UpdatesTest, ExchangeSwapsCachedRows)
{
    Query.SetPosition(3);
    // Swaps the current row, 3, with the one at position 0; the rows between keep their places.
    Query.Exchange(0);
    EXPECT_EQ(Ids(), (std::vector<int> { 3, 1, 2, 0, 4 }));
}

TEST_F(UpdatesTest, HandlerErrorStopsTheRunAndRestoresThePosition)
{
    MakeOneOfEach();
    Query.SetPosition(2);
    Query.OnUpdateRecord = [this](TKMQuery* q, TMUpdateKind k, TMUpdateResult&, bool&) {
        // While a run is going on, neither another run nor a change of the rows is allowed; both
        // raise 345.
        EXPECT_EQ(DataErrorCode([q] { q->ApplyUpdates(0); }), 345);
        EXPECT_EQ(DataErrorCode([q] { q->Append(); }), 345);
        if (k == mukDelete)
            throw std::runtime_error("refused");
        seen.push_back({ k, 0, 0 });
    };
    EXPECT_THROW(Query.ApplyUpdates(0), std::runtime_error);
    EXPECT_EQ(seen.size(), 1u); // the modification before the deletion was accepted
    // The modification was settled before the error, while the deletion that threw and the
    // insertion after it are still waiting.
    EXPECT_EQ(Query.GetUpdatesCount(), 2);
    EXPECT_EQ(Query.GetPosition(), 2);
    // This would raise 345 if the error had left the query marked as updating.
    Query.Append(); // no longer updating
}

} // namespace
