// The abstract record set (through the in-memory set and a minimal storage class) and its links.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "lib/data/MDataSet.h"
#include "lib/data/Umcustds.h"
#include "lib/foundation/MDtError.h"

namespace {

using Events = std::vector<std::pair<int, int>>;

// Turns a call into a number the tests can compare: the code of the EMDataError it raises, or 0
// when it returns normally. Other exception types are not caught here, so they end the running
// test as a failure.
int Code(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const EMDataError& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// Collects what a set reports to one link, as pairs of action and index. The handler captures this
// object's address, so a Recorder must stay where it was built.
struct Recorder {
    explicit Recorder(TMCustomDataSet* ds)
    {
        link.OnNotify = [this](TMDataInterface*, TMDataInterfaceAction a, int i) {
            events.push_back({ a, i });
        };
        // The handler is already in place here, so attaching is reported to it; the clear that
        // follows makes each recording start empty.
        link.SetDataSet(ds);
        events.clear();
    }
    // The events outlive the link, whose destructor still reports mdiaDetached.
    Events events;
    TMDataInterface link { nullptr, nullptr };
};

/// An in-memory set with one integer field V holding the given values.
class TMCustomDataSetRows : public ::testing::Test {
protected:
    // Opens the set on the first call and appends on later ones, so Fill({}) just opens it and a
    // second Fill adds rows behind the existing ones. Each Append makes the new row current, which
    // is why V() then writes into it; afterwards the last appended row is current. Calling it
    // again after Close would add a second field V.
    void Fill(std::initializer_list<int> values)
    {
        if (!ds.Active()) {
            TMField* f = ds.Fields()->Add();
            f->SetName("V");
            f->SetType(mftInteger);
            ds.Open();
        }
        for (int v : values) {
            ds.Append();
            V()->SetAsInteger(v);
        }
    }
    TMField* V() { return ds.Fields()->GetFields(0); }
    // Reads V from every row and then returns to the row that was current. The walk runs into Eof
    // and moves the position, so compare end flags and recorded events before calling this.
    std::vector<int> Values()
    {
        std::vector<int> out;
        const int keep = ds.GetPosition();
        for (ds.First(); !ds.Eof(); ds.Next())
            out.push_back(V()->GetAsInteger());
        ds.SetPosition(keep);
        return out;
    }
    std::vector<int> Bookmarks()
    {
        std::vector<int> out;
        for (int i = 0; i < ds.GetBookmarkCount(); ++i)
            out.push_back(ds.GetBookmarkPositions(i));
        return out;
    }
    // Marks rows by visiting them, so the last one listed stays current: Mark({ 1, 3 }) leaves the
    // set on row 3.
    void Mark(std::initializer_list<int> rows)
    {
        for (int r : rows) {
            ds.SetPosition(r);
            ds.SetBookmark(true);
        }
    }

    // As a fixture member it outlives the links and recorders local to a test body, which can
    // therefore still detach from a live set.
    TMDataSet ds { nullptr };
};

/// A storage class without row data: a counter of rows, all values null.
class TCountSet : public TMCustomDataSet {
    RTL_CLASS(TCountSet, TMCustomDataSet)
    using TMCustomDataSet::TMCustomDataSet;
    // Called here because virtual calls still reach the overrides of this class; once the base
    // destructor runs, they no longer do.
    ~TCountSet() override { BeforeDestruction(); }

    bool IsCurrentFieldNull(int, int) override { return true; }
    AnsiString GetCurrentStringFieldValue(int, int) override { return ""; }
    int GetCurrentIntegerFieldValue(int, int) override { return 0; }
    double GetCurrentFloatFieldValue(int, int) override { return 0; }
    long double GetCurrentExtendedFieldValue(int, int) override { return 0; }
    TDateTime GetCurrentDateTimeFieldValue(int, int) override { return 0; }
    void* GetExternalIndexData() override { return nullptr; }
    void* UseExternalIndex(void*) override { return nullptr; }

    int Count = 0;
    // Current row, or -1 when there is none.
    int Pos = -1;
    // Makes the next opening fail in DoActivate with code 391.
    bool FailActivate = false;

protected:
    int DoGetCount() override { return Count; }
    // The new row takes the place of the current one, so Pos stays; in an empty set it goes from
    // -1 to 0.
    void DoInsert() override { Pos = std::max(Pos, 0), ++Count; }
    // The old count is the index of the new last row: with 3 rows Pos becomes 3 and Count 4.
    void DoAppend() override { Pos = Count++; }
    void DoActivate() override
    {
        if (FailActivate)
            throw EMDataError::Create(391, "");
    }
    void DoDeactivate() override { Count = 0, Pos = -1; }
    // The empty case is split off because std::clamp needs a lower bound no greater than the upper
    // one, and Count - 1 would be -1. With 3 rows, 100 gives 2 and -3 gives 0.
    void DoSetPosition(int i) override { Pos = Count == 0 ? -1 : std::clamp(i, 0, Count - 1); }
    int GetRealPosition() override { return Pos; }
};

} // namespace

// --- state ------------------------------------------------------------------------------------

TEST_F(TMCustomDataSetRows, ClosedSetIgnoresMovesAndRefusesChanges)
{
    EXPECT_EQ(ds.GetCount(), 0);
    EXPECT_EQ(ds.FetchAll(), 0);
    EXPECT_EQ(ds.GetPosition(), -1);
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    ds.First();
    ds.Last();
    ds.Next();
    ds.Prior();
    ds.MoveBy(2);
    ds.SetPosition(1);
    EXPECT_EQ(ds.GetPosition(), -1);
    // Moves on a closed set are silently ignored, while each of these calls raises 341.
    // CheckNotActive is the opposite check and raises 342 once the set is open.
    for (auto op :
        std::vector<std::function<void()>> { [&] { ds.Insert(); }, [&] { ds.Append(); }, [&] { ds.Delete(); },
            [&] { ds.Clear(); }, [&] { ds.Exchange(0); }, [&] { ds.SetBookmark(true); },
            [&] { ds.QuickSort(); }, [&] { ds.QuickFind(); }, [&] { ds.CheckActive(); } })
        EXPECT_EQ(Code(op), 341);
    EXPECT_EQ(Code([&] { ds.CheckNotActive(); }), 0);
    Fill({});
    EXPECT_EQ(Code([&] { ds.CheckActive(); }), 0);
    EXPECT_EQ(Code([&] { ds.CheckNotActive(); }), 342);
}

// On an open set without rows, calls that need a current row raise 343, while Clear and QuickSort
// have nothing to do and pass. Read-only is a separate refusal, 344.
TEST_F(TMCustomDataSetRows, OpenEmptySet)
{
    Fill({});
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    ds.Next();
    EXPECT_EQ(ds.GetPosition(), -1);
    EXPECT_EQ(Code([&] { ds.Delete(); }), 343);
    EXPECT_EQ(Code([&] { ds.Exchange(0); }), 343);
    EXPECT_EQ(Code([&] { ds.CheckNotEmpty(); }), 343);
    EXPECT_EQ(Code([&] { ds.Clear(); }), 0);
    EXPECT_EQ(Code([&] { ds.QuickSort(); }), 0); // empty: the events are not needed
    // No compare event is set, yet this does not raise 348 as it would with rows: the empty set is
    // answered first.
    EXPECT_EQ(ds.QuickFind(), -1);
    ds.ReadOnly = true;
    EXPECT_EQ(Code([&] { ds.CheckNotReadOnly(); }), 344);
    EXPECT_EQ(Code([&] { ds.CheckCanModify(); }), 344);
    EXPECT_EQ(Code([&] { ds.Append(); }), 344);
    EXPECT_EQ(Code([&] { ds.QuickSort(); }), 344); // before the events are tested
}

// The error from DoActivate reaches the caller of Open with its own code, and the set is closed
// again by then: the field's DSIndex is back at -1.
TEST(TMCustomDataSet, FailedOpeningLeavesTheSetClosedAndUnbound)
{
    TCountSet ds(nullptr);
    ds.Fields()->Add()->SetName("A");
    ds.FailActivate = true;
    EXPECT_EQ(Code([&] { ds.Open(); }), 391);
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.Fields()->GetFields(0)->DSIndex, -1);
}

TEST(TMCustomDataSet, BaseStorageOperations)
{
    TCountSet ds(nullptr);
    TMField* f = ds.Fields()->Add();
    f->SetName("A");
    ds.Open();
    // Without row data, SetData raises 346 naming the class; InsertData keeps its row.
    EXPECT_EQ(Code([&] { ds.InsertData(&ds); }), 346);
    try {
        ds.SetData(nullptr);
    } catch (const EMDataError& e) {
        EXPECT_EQ(e.GetArgument(), "TCountSet");
    }
    // The single row is the one InsertData added before its SetData step raised; the direct
    // SetData call added none.
    EXPECT_EQ(ds.GetCount(), 1);
    EXPECT_EQ(ds.GetData(), nullptr);
    // Without change tracking every previous value is null.
    EXPECT_TRUE(f->GetWasNull());
    EXPECT_EQ(f->GetPreviousInteger(), 0);
    EXPECT_EQ(f->GetPreviousDateTime(), TMField::NullDateTime);
}

// --- position and end flags -------------------------------------------------------------------

TEST_F(TMCustomDataSetRows, IterationSetsTheEndFlags)
{
    Fill({ 10, 20, 30 });
    ds.First();
    ds.Next();
    ds.Next();
    EXPECT_EQ(ds.GetPosition(), 2);
    EXPECT_FALSE(ds.Eof());
    ds.Next();
    EXPECT_EQ(ds.GetPosition(), 2);
    EXPECT_TRUE(ds.Eof());
    ds.Prior(); // stuck until a restart
    EXPECT_EQ(ds.GetPosition(), 2);
    ds.Last();
    EXPECT_FALSE(ds.Eof());
    ds.First();
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    ds.SetPosition(0); // the same row: the flag stays
    EXPECT_TRUE(ds.Bof());
    ds.First();
    EXPECT_FALSE(ds.Bof());
    // Positions out of range are clamped to the nearest row, here 2 and then 0.
    ds.SetPosition(100);
    EXPECT_EQ(ds.GetPosition(), 2);
    ds.SetPosition(-3);
    EXPECT_EQ(ds.GetPosition(), 0);
}

// A move past an end stops on the end row and sets that end's flag: from row 1, +10 lands on 4
// with Eof; from row 3, -10 lands on 0 with Bof, and the earlier Eof is gone.
TEST_F(TMCustomDataSetRows, MoveByClampsAndFlags)
{
    Fill({ 1, 2, 3, 4, 5 });
    ds.SetPosition(1);
    ds.MoveBy(10);
    EXPECT_EQ(ds.GetPosition(), 4);
    EXPECT_TRUE(ds.Eof());
    EXPECT_FALSE(ds.Bof());
    ds.SetPosition(3);
    ds.MoveBy(-10);
    EXPECT_EQ(ds.GetPosition(), 0);
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
}

TEST_F(TMCustomDataSetRows, NotificationsOfOpeningMovingAndClearing)
{
    // Attached before Fill opens the set, so that the activation is recorded too.
    Recorder rec(&ds);
    Fill({ 1, 2 });
    ds.SetPosition(0);
    ds.SetPosition(0);
    // Each Append reports one insertion and no position change, and each value written one field
    // change. Of the two SetPosition(0) calls only the first moves, from row 1, so only one
    // position change arrives.
    EXPECT_EQ(rec.events,
        (Events { { mdiaActivated, 0 }, { mdiaInserted, 0 }, { mdiaFieldChanged, 0 }, { mdiaInserted, 0 },
            { mdiaFieldChanged, 0 }, { mdiaPositionChanged, 0 } }));
    rec.events.clear();
    ds.SetBookmark(true);
    ds.Clear();
    // The first event belongs to SetBookmark. Clear then sends the rest inside one update pair:
    // the dropped bookmark, followed by one deletion per row.
    EXPECT_EQ(rec.events,
        (Events { { mdiaBookmarkChanged, 0 }, { mdiaBeginUpdate, 0 }, { mdiaBookmarkChanged, 0 },
            { mdiaDeleted, 0 }, { mdiaDeleted, 0 }, { mdiaEndUpdate, 0 } }));
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.GetBookmarkCount(), 0);
}

// --- row changes and bookmarks ----------------------------------------------------------------

TEST_F(TMCustomDataSetRows, InsertAndDeleteShiftBookmarks)
{
    Fill({ 0, 1, 2, 3, 4 });
    Mark({ 0, 1, 3 });
    ds.SetPosition(1);
    ds.Insert();
    EXPECT_EQ(ds.GetPosition(), 1);
    EXPECT_EQ(Bookmarks(), (std::vector<int> { 0, 2, 4 }));
    ds.Delete();
    EXPECT_EQ(Bookmarks(), (std::vector<int> { 0, 1, 3 }));

    Recorder rec(&ds);
    ds.Delete(); // row 1 was bookmarked
    EXPECT_EQ(rec.events, (Events { { mdiaBookmarkChanged, 1 }, { mdiaDeleted, 0 } }));
    EXPECT_EQ(Bookmarks(), (std::vector<int> { 0, 2 }));
    EXPECT_EQ(Values(), (std::vector<int> { 0, 2, 3, 4 }));

    ds.Append();
    EXPECT_EQ(Bookmarks(), (std::vector<int> { 0, 2 }));
    ds.Delete(); // the last row: the new last row is current, flags clear
    EXPECT_EQ(ds.GetPosition(), 3);
    EXPECT_FALSE(ds.Eof());
    EXPECT_FALSE(ds.Bof());
}

// Mark leaves row 3 current, so GotoFirstBookmark has to go back to row 1. GotoNextBookmark then
// finds 3, and returns false when no mark lies further on.
TEST_F(TMCustomDataSetRows, GotoBookmarks)
{
    Fill({ 0, 1, 2, 3 });
    EXPECT_FALSE(ds.GotoFirstBookmark());
    Mark({ 1, 3 });
    EXPECT_TRUE(ds.GotoFirstBookmark());
    EXPECT_EQ(ds.GetPosition(), 1);
    EXPECT_TRUE(ds.GotoNextBookmark());
    EXPECT_EQ(ds.GetPosition(), 3);
    EXPECT_FALSE(ds.GotoNextBookmark());
    EXPECT_TRUE(ds.IsPositionBookmarked(1));
    EXPECT_FALSE(ds.IsPositionBookmarked(2));
    ds.Close();
    EXPECT_EQ(ds.GetBookmarkCount(), 0);
}

TEST_F(TMCustomDataSetRows, ExchangeSwapsContentsAndBookmarks)
{
    Fill({ 10, 11, 12, 13 });
    Mark({ 0 });
    ds.SetPosition(2);
    // The target is clamped to 0. Rows 2 and 0 swap contents, the current position follows the
    // moved row to 0, and the bookmark goes the other way with its row, from 0 to 2.
    ds.Exchange(-5);
    EXPECT_EQ(Values(), (std::vector<int> { 12, 11, 10, 13 }));
    EXPECT_EQ(ds.GetPosition(), 0);
    EXPECT_EQ(Bookmarks(), (std::vector<int> { 2 }));
    ds.Exchange(99);
    EXPECT_EQ(Values(), (std::vector<int> { 13, 11, 10, 12 }));
    EXPECT_EQ(ds.GetPosition(), 3);
    Recorder rec(&ds);
    // Row 3 is current, so it would be exchanged with itself; nothing is done and nothing
    // reported.
    ds.Exchange(3);
    EXPECT_TRUE(rec.events.empty());
}

// An exception from a link's handler during deactivation does not leave Close, and does not stop
// it: the set still ends up closed and its field unbound.
TEST_F(TMCustomDataSetRows, ClosingSurvivesARaisingReceiver)
{
    Fill({ 1 });
    TMDataInterface link(nullptr, nullptr);
    link.SetDataSet(&ds);
    link.OnNotify = [](TMDataInterface*, TMDataInterfaceAction a, int) {
        if (a == mdiaDeactivated)
            throw EMDataError::Create(341, "");
    };
    ds.Close();
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(V()->DSIndex, -1);
}

// --- scroll updates ---------------------------------------------------------------------------

TEST_F(TMCustomDataSetRows, ScrollUpdateReturnsToTheSavedRow)
{
    Fill({ 1, 2, 3 });
    ds.SetPosition(1);
    Recorder rec(&ds);
    ds.BeginScrollUpdate();
    EXPECT_EQ(ds.GetScrollUpdateCount(), 1);
    ds.SetPosition(2);
    ds.EndScrollUpdate();
    EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
    EXPECT_EQ(ds.GetPosition(), 1);
    EXPECT_EQ(rec.events,
        (Events { { mdiaScrollUpdate, 0 }, { mdiaPositionChanged, 0 }, { mdiaPositionChanged, 0 },
            { mdiaScrollUpdate, 0 } }));
}

// --- sort and search --------------------------------------------------------------------------

namespace {

/// Sort events ordering rows by V ascending; `sought` set makes them search for a value.
struct IntOrder {
    // The set keeps handlers that point to this object, so it must not be copied or moved, and the
    // set must not sort or search after it is gone.
    explicit IntOrder(TMCustomDataSet* ds)
    {
        ds->OnCacheCurrentValue = [this](TMCustomDataSet* s) {
            ++caches;
            pivot = s->Fields()->GetFields(0)->GetAsInteger();
        };
        ds->OnCompareCurrentValue = [this](TMCustomDataSet* s, TMDSCompareResult& r) {
            ++compares;
            const int v = s->Fields()->GetFields(0)->GetAsInteger();
            // The result places the current row relative to the pivot: with pivot 20, a row
            // holding 10 is mdscrBefore.
            r = v < pivot ? mdscrBefore : (v > pivot ? mdscrAfter : mdscrEqual);
        };
    }
    // The value rows are compared with. During QuickSort the cache event fills it from the current
    // row; for QuickFind the test writes the sought value here itself.
    int pivot = 0;
    int caches = 0;
    int compares = 0;
};

} // namespace

// One of the two events alone is not enough for QuickSort, which raises 347 either way; QuickFind
// without a compare event raises 348. The set needs rows for this, since an empty one skips the
// test for events.
TEST_F(TMCustomDataSetRows, QuickSortNeedsItsEvents)
{
    Fill({ 2, 1 });
    ds.OnCacheCurrentValue = [](TMCustomDataSet*) {};
    EXPECT_EQ(Code([&] { ds.QuickSort(); }), 347);
    ds.OnCacheCurrentValue = nullptr;
    ds.OnCompareCurrentValue = [](TMCustomDataSet*, TMDSCompareResult&) {};
    EXPECT_EQ(Code([&] { ds.QuickSort(); }), 347);
    ds.OnCompareCurrentValue = nullptr;
    EXPECT_EQ(Code([&] { ds.QuickFind(); }), 348);
}

// The fixed seed gives the same 500 values on each run, and with only 100 possible values many
// rows are equal.
TEST_F(TMCustomDataSetRows, QuickSortOrdersRowsAndClearsBookmarks)
{
    std::mt19937 rng(7);
    std::vector<int> values(500);
    for (int& v : values)
        v = int(rng() % 100);
    Fill({});
    for (int v : values) {
        ds.Append();
        V()->SetAsInteger(v);
    }
    Mark({ 3, 7 });
    IntOrder order(&ds);
    std::vector<int> progress;
    ds.OnProgress = [&](TMCustomDataSet*, int p) { progress.push_back(p); };
    Recorder rec(&ds);
    ds.QuickSort();
    EXPECT_EQ(rec.events.front(), std::make_pair(int(mdiaBeginUpdate), 0));
    EXPECT_EQ(rec.events.back(), std::make_pair(int(mdiaEndUpdate), 0));
    EXPECT_EQ(ds.GetBookmarkCount(), 0);
    EXPECT_EQ(ds.GetPosition(), 0);
    EXPECT_FALSE(ds.Eof());
    EXPECT_FALSE(ds.Bof());
    std::sort(values.begin(), values.end());
    EXPECT_EQ(Values(), values);
    // Progress is a whole percentage that stops short of 100: 49900 / 500 is cut to 99.
    EXPECT_EQ(progress.back(), 499 * 100 / 500);
}

TEST_F(TMCustomDataSetRows, QuickSortOfOneRowAndOfEqualRows)
{
    Fill({ 5 });
    IntOrder order(&ds);
    std::vector<int> progress;
    ds.OnProgress = [&](TMCustomDataSet*, int p) { progress.push_back(p); };
    ds.QuickSort();
    EXPECT_EQ(order.caches, 1);
    EXPECT_EQ(order.compares, 0);
    EXPECT_EQ(progress, std::vector<int> { 0 });

    // A handler that reports equality still moves rows: the sort is not stable.
    Fill({ 6, 7, 8 });
    // Leaving the result untouched counts as equal. Fill appended to the existing row, so the sort
    // starts from 5, 6, 7, 8. The expected order is what swapping equal rows from both ends
    // inwards gives: first 8, 7, 6, 5, then each half again, 7, 8 and 5, 6.
    ds.OnCompareCurrentValue = [](TMCustomDataSet*, TMDSCompareResult&) {};
    ds.QuickSort();
    EXPECT_EQ(Values(), (std::vector<int> { 7, 8, 5, 6 }));
}

// The result tells how the row landed on relates to the sought value: 0 for a match, -1 when the
// row lies before it, 1 when it lies after. Looking for 25 ends on row 1 (20) with -1, looking for
// 35 on row 3 (40) with 1.
TEST_F(TMCustomDataSetRows, QuickFindLandsOnTheFoundOrNeighbouringRow)
{
    Fill({ 10, 20, 30, 40 });
    IntOrder order(&ds);
    struct Case {
        int sought, result, row;
    } cases[] = { { 25, -1, 1 }, { 5, 1, 0 }, { 50, -1, 3 }, { 30, 0, 2 }, { 10, 0, 0 }, { 40, 0, 3 },
        { 35, 1, 3 } };
    for (const auto& c : cases) {
        order.pivot = c.sought;
        // Starts each search from the last row, so that a result cannot come from where the
        // previous case ended.
        ds.SetPosition(3);
        EXPECT_EQ(ds.QuickFind(), c.result) << c.sought;
        EXPECT_EQ(ds.GetPosition(), c.row) << c.sought;
        EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
    }
    order.pivot = 30;
    order.compares = 0;
    ds.QuickFind();
    // The first row probed among four is row 2, which holds 30, and a match ends the search at
    // once.
    EXPECT_EQ(order.compares, 1);
}

// --- copying values ---------------------------------------------------------------------------

TEST(TMCustomDataSet, CopyFieldValuesByNameAndByIndex)
{
    TMDataSet a(nullptr), b(nullptr);
    const std::pair<const char*, TMFieldType> la[]
        = { { "K", mftString }, { "N", mftInteger }, { "P", mftFloat } };
    const std::pair<const char*, TMFieldType> lb[] = { { "P", mftString }, { "X", mftInteger },
        { "K", mftString }, { "Y", mftDateTime }, { "Z", mftString } };
    for (auto [n, t] : la) {
        TMField* f = a.Fields()->Add();
        f->SetName(n);
        f->SetType(t);
    }
    for (auto [n, t] : lb) {
        TMField* f = b.Fields()->Add();
        f->SetName(n);
        f->SetType(t);
    }
    a.Open();
    b.Open();
    a.Append();
    a.FieldByName("K")->SetAsString("abc");
    a.FieldByName("P")->SetAsFloat(1.5);
    b.Append();
    b.FieldByName("X")->SetAsInteger(9);
    b.FieldByName("Z")->SetAsString("keep");

    // Only K and P exist in both sets, so X keeps its 9. The float 1.5 arrives in the string field
    // P as text with a decimal comma.
    b.CopyFieldValuesByName(&a);
    EXPECT_EQ(b.FieldByName("K")->GetAsString(), "abc");
    EXPECT_EQ(b.FieldByName("P")->GetAsString(), "1,5");
    EXPECT_EQ(b.FieldByName("X")->GetAsInteger(), 9);

    b.CopyFieldValuesByIndex(&a); // fields 0..2: K->P, N(null)->X, P->K
    EXPECT_EQ(b.FieldByName("P")->GetAsString(), "abc");
    EXPECT_TRUE(b.FieldByName("X")->GetIsNull());
    EXPECT_EQ(b.FieldByName("K")->GetAsString(), "1,5");
    EXPECT_EQ(b.FieldByName("Z")->GetAsString(), "keep");

    a.FieldByName("K")->SetAsString("x");
    b.ReadOnly = true;
    EXPECT_EQ(Code([&] { b.CopyFieldValuesByName(&a); }), 344);
    b.ReadOnly = false;
    EXPECT_EQ(Code([&] { a.CopyFieldValuesByName(&b); }), 302); // "abc" into the float P
}

// --- links ------------------------------------------------------------------------------------

TEST(TMDataInterface, AttachMoveAndDetach)
{
    TCountSet a(nullptr), b(nullptr);
    a.Fields()->Add()->SetName("F");
    b.Fields()->Add()->SetName("F");
    Events events;
    TMDataInterface link(nullptr, nullptr);
    link.SetDataSet(&a); // no handler yet: nothing is heard
    link.OnNotify = [&](TMDataInterface* s, TMDataInterfaceAction act, int i) {
        EXPECT_EQ(s, &link);
        events.push_back({ act, i });
    };
    // Setting the same set again is no change and reports nothing. The move to b reports the
    // detaching first and the attaching second, and a.Open() is not heard because the link has
    // already left a.
    link.SetDataSet(&a);
    EXPECT_TRUE(events.empty());
    link.SetDataSet(&b);
    a.Open();
    b.Open();
    EXPECT_EQ(events, (Events { { mdiaDetached, 0 }, { mdiaAttached, 0 }, { mdiaActivated, 0 } }));
    EXPECT_EQ(a.GetInterfaceCount(), 0);
    EXPECT_EQ(b.GetInterfaceCount(), 1);

    events.clear();
    // A notification is passed on only when it comes from the linked set; one from a, which the
    // link has left, or from null is dropped.
    link.NotifyOwner(&a, mdiaInserted, 0);
    link.NotifyOwner(nullptr, mdiaInserted, 0);
    EXPECT_TRUE(events.empty());

    {
        // A link counts as attached even without a handler, and its destructor takes it off the
        // set's list.
        TMDataInterface silent(nullptr, nullptr);
        silent.SetDataSet(&b);
        EXPECT_EQ(b.GetInterfaceCount(), 2);
    }
    EXPECT_EQ(b.GetInterfaceCount(), 1);
}

TEST(TMDataInterface, DestroyingTheSetDetachesItsLinks)
{
    Events events;
    TMDataInterface link(nullptr, nullptr);
    link.OnNotify = [&](TMDataInterface* s, TMDataInterfaceAction act, int) {
        if (act == mdiaDetached) {
            EXPECT_NE(s->DataSet(), nullptr); // still names the dying set
        }
        events.push_back({ act, 0 });
    };
    {
        auto ds = std::make_unique<TMDataSet>(nullptr);
        ds->Fields()->Add()->SetName("F");
        ds->Open();
        link.SetDataSet(ds.get());
        // Drops what attaching to the open set reported, so that only the destruction is recorded.
        events.clear();
    }
    EXPECT_EQ(link.DataSet(), nullptr);
    EXPECT_EQ(events, (Events { { mdiaDetached, 0 } })); // the close after it notifies nobody
}

// A link answers quietly where the set would raise: without a set, without rows or for an unknown
// name the text is empty, and writes to a read-only set are dropped instead of raising 344. Names
// match regardless of case and surrounding spaces.
TEST_F(TMCustomDataSetRows, FieldForwardsRespectStateAndReadOnly)
{
    TMDataInterface link(nullptr, nullptr);
    EXPECT_EQ(link.GetEditText("V"), "");
    link.SetDataSet(&ds);
    Fill({});
    EXPECT_EQ(link.GetEditText("V"), ""); // empty: no lookup at all
    ds.Append();
    V()->SetAsInteger(7);
    EXPECT_EQ(link.GetEditText(" v "), "7");
    EXPECT_EQ(link.GetDisplayText("nope"), "");
    link.SetEditText("V", "8");
    EXPECT_EQ(V()->GetAsInteger(), 8);

    ds.ReadOnly = true;
    link.SetEditText("V", "9");
    link.SetFromDropList("V", "9", 0);
    link.SetFromDateTimeEditor("V", 9);
    EXPECT_EQ(V()->GetAsInteger(), 8);
    int calendars = 0;
    // Calendar and button events still reach the field while the set is read-only; just the three
    // writes above are held back.
    V()->OnPrepareCalendar = [&](TMField*, TMCalendarData&) { ++calendars; };
    TMCalendarData data;
    link.PrepareCalendar("V", data);
    EXPECT_EQ(calendars, 1);
    bool clicked = false;
    V()->OnBtnClick = [&](TMField*, bool&) { clicked = true; };
    bool down = false;
    link.RiseBtnClickEvent("V", down);
    EXPECT_TRUE(clicked);
}
