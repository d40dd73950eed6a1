/*
 * Tests the data cache, which keeps a current and a previous value per field for each row, along
 * with a status, a Data pointer and loaded flags. Most tests share a fixture with one field of
 * each type; those that need another set of fields build their own owner and cache. In each test
 * the cache is set up from a field collection, rows are added, and reads and stores then act on
 * the current row unless a row is fixed. The last part runs one parameterized test over a table of
 * operations to see which of them renew the cell stamp.
 */
#include "lib/odbc/Juvcache.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/data/MDataSet.h"

namespace {

// A field collection with one field per type, in the order of TMFieldType.
class CacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* names[] = { "S", "I", "F", "E", "D" };
        // The type value is also the index into names and the field's index in the cache: 0 text,
        // 1 integer, 2 float, 3 extended, 4 date-time. The tests rely on this when they pass plain
        // numbers, so a type added or moved within this range shifts them.
        for (int t = mftString; t <= mftDateTime; ++t) {
            TMField* f = Owner.Fields()->Add();
            f->SetName(names[t]);
            f->SetType(TMFieldType(t));
        }
        Cache.Setup(Owner.Fields());
        // Collects the released pointers in the order the cache hands them over, so tests can
        // check both the order and that none comes twice.
        Cache.OnDeleteData = [this](TMDataCache*, void* d) { Released.push_back(d); };
    }

    // Declared before Cache and so destroyed after it: the field collection outlives the cache
    // that was set up from it.
    TMDataSet Owner { nullptr };
    TMDataCache Cache;
    std::vector<void*> Released;
};

// One converting store and the check of its result. Cell is the type of the target cell and, by
// the fixture's numbering, also the field index passed to both functions.
struct StoreCase {
    const char* Name;
    TMFieldType Cell;
    std::function<void(TMDataCache&, int)> Store;
    std::function<void(TMDataCache&, int)> Check;
};

TEST_F(CacheTest, ConvertingStoresFollowTheCellType)
{
    // The expected values pin down the conversion rules. Text that is no whole number gives 0 and
    // not null, a double of 12.5 rounds to 13, but a date-time of -3.75 is cut to -3. Text read as
    // a float stops at the first character that does not fit and takes a comma as well as a point,
    // while a double written as text gets a comma. A date-time becomes year to milliseconds as 17
    // digits.
    const StoreCase cases[] = {
        { "text 12.5 into integer", mftInteger, [](auto& c, int i) { c.SetFromString(i, false, "12.5"); },
          [](auto& c, int i) { EXPECT_EQ(c.GetInteger(i, false), 0); EXPECT_FALSE(c.IsNull(i, false)); } },
        { "trimmed text into integer", mftInteger, [](auto& c, int i) { c.SetFromString(i, false, " -42 "); },
          [](auto& c, int i) { EXPECT_EQ(c.GetInteger(i, false), -42); } },
        { "double 12.5 into integer", mftInteger, [](auto& c, int i) { c.SetFromFloat(i, false, 12.5); },
          [](auto& c, int i) { EXPECT_EQ(c.GetInteger(i, false), 13); } },
        { "date-time into integer", mftInteger, [](auto& c, int i) { c.SetFromDateTime(i, false, -3.75); },
          [](auto& c, int i) { EXPECT_EQ(c.GetInteger(i, false), -3); } },
        { "integer 7 into date-time", mftDateTime, [](auto& c, int i) { c.SetFromInteger(i, false, 7); },
          [](auto& c, int i) { EXPECT_EQ(c.GetDateTime(i, false), 7.0); } },
        { "bad text into date-time", mftDateTime, [](auto& c, int i) { c.SetFromString(i, false, "x"); },
          [](auto& c, int i) { EXPECT_EQ(c.GetDateTime(i, false), 0.0); } },
        { "date-time into string", mftString,
          [](auto& c, int i) { c.SetFromDateTime(i, false, EncodeDate(2024, 3, 5) + EncodeTime(6, 7, 8, 9)); },
          [](auto& c, int i) { EXPECT_EQ(c.GetString(i, false), "20240305060708009"); } },
        { "negative integer into string", mftString, [](auto& c, int i) { c.SetFromInteger(i, false, -5); },
          [](auto& c, int i) { EXPECT_EQ(c.GetString(i, false), "-5"); } },
        { "double into string", mftString, [](auto& c, int i) { c.SetFromFloat(i, false, 2.0); },
          [](auto& c, int i) { EXPECT_EQ(c.GetString(i, false), "2,0"); } },
        { "text into float", mftFloat, [](auto& c, int i) { c.SetFromString(i, false, " 3.25abc"); },
          [](auto& c, int i) { EXPECT_EQ(c.GetFloat(i, false), 3.25); } },
        { "extended into float", mftFloat, [](auto& c, int i) { c.SetFromExtended(i, false, 1.5L); },
          [](auto& c, int i) { EXPECT_EQ(c.GetFloat(i, false), 1.5); } },
        { "text into extended", mftExtended, [](auto& c, int i) { c.SetFromString(i, false, "-0,5"); },
          [](auto& c, int i) { EXPECT_EQ(c.GetExtended(i, false), -0.5L); } },
    };
    // All cases share this one row, so each stores over what earlier ones left. That makes the bad
    // date-time text a real check: its 0.0 must replace the 7.0 stored just before.
    Cache.AppendRow(-1);
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Store(Cache, c.Cell);
        c.Check(Cache, c.Cell);
    }
}

TEST_F(CacheTest, LoadedFlagsFollowTheStatusAndEveryCurrentStore)
{
    // A status of 0 or more marks a copied row, whose fields start out not loaded.
    Cache.AppendRow(3);
    EXPECT_FALSE(Cache.IsLoaded(0));
    Cache.SetNull(0, false); // already null: stays null, becomes loaded
    EXPECT_TRUE(Cache.IsNull(0, false));
    EXPECT_TRUE(Cache.IsLoaded(0));
    Cache.SetInteger(1, true, 5); // a previous value does not load the field
    EXPECT_FALSE(Cache.IsLoaded(1));
    // The new row goes in before the current one and becomes current at 0, which pushes the row
    // with status 3 to position 1. Its negative status makes its fields count as loaded without a
    // store.
    Cache.InsertRow(-2);
    EXPECT_TRUE(Cache.IsLoaded(1));
    EXPECT_EQ(Cache.GetPosition(), 0);
    EXPECT_EQ(Cache.GetStatus(), -2);
    Cache.ClearCurrent();
    // Back on the copied row, where field 4 has not been stored yet: clearing the current values
    // has to load it.
    Cache.SetPosition(1);
    Cache.ClearCurrent();
    EXPECT_TRUE(Cache.IsLoaded(4));
}

// Past 32 fields the loaded flags lie behind the row's header: each row keeps its own, and
// neighbouring rows keep their status and Data.
TEST(TMDataCache, ManyFieldsKeepTheirLoadedFlagsPerRow)
{
    TMDataSet owner(nullptr);
    // 40 fields, so that indexes 32 to 39 need flags beyond the first 32.
    for (int i = 0; i < 40; ++i) {
        TMField* f = owner.Fields()->Add();
        f->SetName("F" + std::to_string(i));
        f->SetType(mftInteger);
    }
    TMDataCache cache;
    cache.Setup(owner.Fields());
    int data[3] = {};
    // Status and Data differ per row, so a flag written into a neighbouring row's memory would
    // show up as a wrong value there.
    for (int r = 0; r < 3; ++r) {
        cache.AppendRow(r);
        cache.SetData(&data[r]);
    }
    cache.SetPosition(1);
    // Both fields lie past the first 32. Row 1 loads just these two, row 2 loads all of its fields
    // by clearing, and row 0 stays untouched.
    cache.SetInteger(39, false, 7);
    cache.SetNull(33, false);
    cache.SetPosition(2);
    cache.ClearCurrent();
    for (int r = 0; r < 3; ++r) {
        cache.SetPosition(r);
        EXPECT_EQ(cache.GetStatus(), r);
        EXPECT_EQ(cache.GetData(), &data[r]);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(cache.IsLoaded(i), r == 2 || (r == 1 && (i == 39 || i == 33))) << r << " " << i;
    }
    cache.SetPosition(1);
    // An unloaded field answers with the row's status, here 1, and a loaded one with -1.
    EXPECT_EQ(cache.WaitingStatus(38), 1);
    EXPECT_EQ(cache.WaitingStatus(39), -1);
    EXPECT_EQ(cache.GetInteger(39, false), 7);
}

TEST_F(CacheTest, DiffersFromPreviousComparesNullsAndTextCase)
{
    Cache.AppendRow(-1);
    // Two nulls count as equal.
    EXPECT_FALSE(Cache.DiffersFromPrevious()); // all null
    Cache.SetString(0, false, "Abc");
    EXPECT_TRUE(Cache.DiffersFromPrevious()); // one null
    Cache.SaveCurrentAsPrevious();
    EXPECT_FALSE(Cache.DiffersFromPrevious());
    Cache.SetString(0, false, "abc");
    EXPECT_TRUE(Cache.DiffersFromPrevious());
    // Puts the text back in step with the previous value, so that only field 3 can make the
    // difference below.
    Cache.SetString(0, false, "Abc");
    Cache.SetExtended(3, false, 1.0L);
    // As a double the sum would round to 1.0 and the values would be equal. The check therefore
    // needs a long double wider than double, and a comparison that does not narrow.
    Cache.SetExtended(3, true, 1.0L + 1e-18L); // differs only in extended precision
    EXPECT_TRUE(Cache.DiffersFromPrevious());
}

TEST_F(CacheTest, SwapMovesValuesWithoutLosingThem)
{
    Cache.AppendRow(-1);
    Cache.SetString(0, false, "now");
    // Field 0 now has only a current value and field 1 only a previous one, so the swap has to
    // carry a null in each direction.
    Cache.SetInteger(1, true, 9);
    Cache.SwapCurrentAndPrevious();
    EXPECT_TRUE(Cache.IsNull(0, false));
    EXPECT_EQ(Cache.GetString(0, true), "now");
    EXPECT_EQ(Cache.GetInteger(1, false), 9);
    EXPECT_TRUE(Cache.IsNull(1, true));
    Cache.SaveCurrentAsPrevious(); // a null current value nulls the previous one
    EXPECT_TRUE(Cache.IsNull(0, true));
    EXPECT_EQ(Cache.GetInteger(1, true), 9);
}

TEST_F(CacheTest, RowsMoveAndReleaseTheirDataOnce)
{
    int a = 0, b = 0;
    for (int s : { 10, 11, 12 })
        Cache.AppendRow(s);
    Cache.SetPosition(0);
    Cache.SetData(&a);
    // The position follows the moved row: statuses 10, 11, 12 become 12, 11, 10 with the row of
    // status 10 current at 2.
    Cache.Exchange(99); // clamped to the last row
    EXPECT_EQ(Cache.GetPosition(), 2);
    EXPECT_EQ(Cache.GetStatus(), 10);
    EXPECT_EQ(Cache.GetData(), &a);
    Cache.SetPosition(0);
    EXPECT_EQ(Cache.GetStatus(), 12);
    Cache.SetData(&b);

    Cache.SetPosition(1);
    // Removes the row with status 11. The row after it moves up to position 1 and becomes current.
    Cache.DeleteRow(); // no Data: no callback
    EXPECT_TRUE(Released.empty());
    EXPECT_EQ(Cache.GetStatus(), 10);
    Cache.DeleteRow(); // the last row: the new last becomes current
    EXPECT_EQ(Released, std::vector<void*> { &a });
    EXPECT_EQ(Cache.GetPosition(), 0);
    // Only the row with status 12 is left. &a must not be handed over again.
    Cache.Reset();
    EXPECT_EQ(Released, (std::vector<void*> { &a, &b }));
    EXPECT_TRUE(Cache.GetIsEmpty());
    EXPECT_EQ(Cache.GetPosition(), -1);
}

// Reset hands each row's Data on from the last row to the first, and the handler meets the cache
// as if the rows after that row were gone: the row before it is current. Rows without Data
// (some with values, over more than one chunk of the sequence) are freed too, a throwing
// handler stops nothing, and its first failure comes out once every row is released.
TEST_F(CacheTest, ResetHandsDataOnLastFirstWithTheRowsAfterGone)
{
    constexpr int kRows = 2500;
    int data[kRows] = {};
    // Listed from the last row to the first, the order in which Reset must release them, so the
    // same array also builds the expected list.
    const int handed[] = { 2400, 1500, 1024, 3, 0 };
    for (int r = 0; r < kRows; ++r) {
        Cache.AppendRow(r);
        // Every third row gets a text, in the current value for even rows and in the previous
        // value for odd ones, so that both kinds have to be freed.
        if (r % 3 == 0)
            Cache.SetString(0, r % 2 != 0, "row " + std::to_string(r));
    }
    for (int r : handed) {
        Cache.SetPosition(r);
        Cache.SetData(&data[r]);
    }
    struct Seen {
        void* Data;
        int Count;
        int Position;
        int Status;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    Cache.OnDeleteData = [&](TMDataCache* c, void* d) {
        // Status equals the row number here, so it tells which row is current. For row 2400 the
        // handler sees 2400 rows, position 2399 and status 2399. For row 0 the cache is already
        // empty, and -1 stands in for a status that has no row to come from.
        seen.push_back({ d, c->GetCount(), c->GetPosition(), c->GetIsEmpty() ? -1 : c->GetStatus() });
        // Two failures with different texts: row 1500 is released before row 3, so "first" is the
        // one that must come out.
        if (d == &data[1500] || d == &data[3])
            throw std::runtime_error(d == &data[1500] ? "first" : "second");
    };
    try {
        Cache.Reset();
        ADD_FAILURE() << "the handler's failure was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    std::vector<Seen> expected;
    for (int r : handed)
        expected.push_back({ &data[r], r, r - 1, r - 1 });
    expected.back().Position = -1;
    // Rows 1024, 3 and 0 come after the first throw, so their presence shows that the release went
    // on.
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(Cache.GetIsEmpty());
    // Reset drops the field layout together with the rows.
    EXPECT_EQ(Cache.FieldCount(), 0);
}

TEST(TMDataCache, EmptyFieldCollectionKeepsStatusAndData)
{
    TMDataSet owner(nullptr);
    TMDataCache cache;
    cache.Setup(owner.Fields());
    int d = 0;
    // A row without cells still has its status and Data. Saving and swapping have no values to
    // move and must leave Data alone.
    cache.AppendRow(-1);
    cache.SetData(&d);
    cache.SaveCurrentAsPrevious();
    cache.SwapCurrentAndPrevious();
    EXPECT_FALSE(cache.DiffersFromPrevious());
    EXPECT_EQ(cache.GetData(), &d);
    std::vector<void*> released;
    cache.OnDeleteData = [&](TMDataCache*, void* p) { released.push_back(p); };
    cache.Reset();
    EXPECT_EQ(released, std::vector<void*> { &d });
}

// A cell waits for the result set only where the cell, the column and the type asked agree,
// the row is a copied one and the field is not loaded yet.
TEST(TMDataCache, WaitingStatusOfNeedsOneTypeAndAnUnloadedField)
{
    TMDataSet owner(nullptr);
    TMField* same = owner.Fields()->Add();
    same->SetName("I");
    same->SetType(mftInteger);
    TMField* other = owner.Fields()->Add();
    other->SetName("S");
    other->SetType(mftString);
    // The cell is text but the column is an integer, so neither type asked for can agree with
    // both.
    other->DBDataType = mftInteger;
    TMDataCache cache;
    cache.Setup(owner.Fields());
    EXPECT_EQ(cache.WaitingStatusOf(0, mftInteger), -1); // no row
    cache.AppendRow(5);
    // Field 0 asked as integer is the one match and gives the row's status. The others fail on the
    // type asked, on the column of field 1, on its cell, and on indexes just outside the two
    // fields.
    const struct {
        int Index;
        TMFieldType Type;
        int Status;
    } cases[] = {
        { 0, mftInteger, 5 }, { 0, mftString, -1 }, { 1, mftString, -1 },
        { 1, mftInteger, -1 }, { -1, mftInteger, -1 }, { 2, mftInteger, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(cache.WaitingStatusOf(c.Index, c.Type), c.Status) << c.Index << " " << c.Type;
    cache.SetInteger(0, false, 1);
    EXPECT_EQ(cache.WaitingStatusOf(0, mftInteger), -1); // loaded
    // The new row's field has not been stored, so only the negative status can give -1 here.
    cache.AppendRow(-1);
    EXPECT_EQ(cache.WaitingStatusOf(0, mftInteger), -1); // not a copied row
}

TEST_F(CacheTest, FixedRowRedirectsRowOperationsUntilReleased)
{
    Cache.AppendRow(-1);
    Cache.SetInteger(1, false, 1);
    void* first = Cache.GetCurrentRow();
    Cache.AppendRow(-1);
    Cache.SetInteger(1, false, 2);
    // The position stays on the second row, yet reads now go to the first.
    Cache.SetFixedRow(first);
    EXPECT_EQ(Cache.GetInteger(1, false), 1);
    // The call returns the former setting, which is passed back below to restore it. This lets
    // suspensions nest.
    const bool old = Cache.SuspendFixedRow(true);
    EXPECT_EQ(Cache.GetInteger(1, false), 2);
    Cache.SuspendFixedRow(old);
    // A row fixed while suspended waits for the restore.
    Cache.SuspendFixedRow(true);
    Cache.SetFixedRow(first);
    EXPECT_EQ(Cache.GetInteger(1, false), 2);
    Cache.SuspendFixedRow(false);
    EXPECT_EQ(Cache.GetInteger(1, false), 1);
    Cache.SetPosition(0);
    // The deleted row is the fixed one, so the cache must also forget it; otherwise reads would go
    // on using a freed row.
    Cache.DeleteRow();
    EXPECT_EQ(Cache.FixedRow(), nullptr);
    EXPECT_EQ(Cache.GetInteger(1, false), 2);
}

// Each change of what a read of the operated row answers renews the cells stamp, so that a field
// never reads a located row after it; a read renews nothing, or no located row would ever be
// read again.
struct StampCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* Name;
    std::function<void(TMDataCache&)> Op;
    bool Renews;
};

// GoogleTest finds this by argument type and prints the name; without it a failure would show the
// raw bytes of the case.
void PrintTo(const StampCase& c, std::ostream* os) { *os << c.Name; }

// Renewal is expected even where the value stays the same: SetNullPrevious nulls a previous value
// that is already null. An operation added to the cache that changes rows or values needs an entry
// here.
const StampCase kStampCases[] = {
    { "SetPosition", [](TMDataCache& c) { c.SetPosition(0); }, true },
    { "SetFixedRow", [](TMDataCache& c) { c.SetFixedRow(nullptr); }, true },
    { "SuspendFixedRow", [](TMDataCache& c) { c.SuspendFixedRow(true); }, true },
    { "SetStatus", [](TMDataCache& c) { c.SetStatus(-3); }, true },
    { "SetData", [](TMDataCache& c) { c.SetData(nullptr); }, true },
    { "InsertRow", [](TMDataCache& c) { c.InsertRow(-2); }, true },
    { "AppendRow", [](TMDataCache& c) { c.AppendRow(0); }, true },
    { "DeleteRow", [](TMDataCache& c) { c.DeleteRow(); }, true },
    { "Exchange", [](TMDataCache& c) { c.Exchange(0); }, true },
    { "SetNull", [](TMDataCache& c) { c.SetNull(0, false); }, true },
    { "SetNullPrevious", [](TMDataCache& c) { c.SetNull(0, true); }, true },
    { "SetString", [](TMDataCache& c) { c.SetString(0, false, AnsiString("b")); }, true },
    { "SetInteger", [](TMDataCache& c) { c.SetInteger(1, false, 9); }, true },
    { "SetFloat", [](TMDataCache& c) { c.SetFloat(2, true, 9); }, true },
    { "SetExtended", [](TMDataCache& c) { c.SetExtended(3, false, 9); }, true },
    { "SetDateTime", [](TMDataCache& c) { c.SetDateTime(4, false, 9); }, true },
    { "SetFromString", [](TMDataCache& c) { c.SetFromString(1, false, "9"); }, true },
    { "SetFromInteger", [](TMDataCache& c) { c.SetFromInteger(0, false, 9); }, true },
    { "SetFromFloat", [](TMDataCache& c) { c.SetFromFloat(1, false, 9); }, true },
    { "SetFromExtended", [](TMDataCache& c) { c.SetFromExtended(2, false, 9); }, true },
    { "SetFromDateTime", [](TMDataCache& c) { c.SetFromDateTime(3, false, 9); }, true },
    { "SaveCurrentAsPrevious", [](TMDataCache& c) { c.SaveCurrentAsPrevious(); }, true },
    { "ClearPrevious", [](TMDataCache& c) { c.ClearPrevious(); }, true },
    { "ClearCurrent", [](TMDataCache& c) { c.ClearCurrent(); }, true },
    { "SwapCurrentAndPrevious", [](TMDataCache& c) { c.SwapCurrentAndPrevious(); }, true },
    { "Reset", [](TMDataCache& c) { c.Reset(); }, true },
    { "Reads", [](TMDataCache& c) {
          (void)c.GetString(0, false), (void)c.GetInteger(1, true), (void)c.IsNull(2, false);
          (void)c.GetStatus(), (void)c.GetData(), (void)c.IsLoaded(0), (void)c.DiffersFromPrevious();
          (void)c.WaitingStatus(0), (void)c.UntouchedStatus(), (void)c.OperatedRow();
      }, false },
};

// Adds the parameter to the common fixture, so each operation runs on a freshly set up cache.
class CacheStamp : public CacheTest, public testing::WithParamInterface<StampCase> { };

std::string StampCaseName(const testing::TestParamInfo<StampCase>& info) { return info.param.Name; }

TEST_P(CacheStamp, RenewedByEveryChangeOfTheRows)
{
    TMCellStamp stamp;
    Cache.SetCellStamp(&stamp);
    // Three rows with a copied one in the middle, each with a current text and a previous integer,
    // so that clearing, saving and swapping have something to change.
    for (int status : { -1, 2, -1 }) {
        Cache.AppendRow(status);
        Cache.SetString(0, false, AnsiString("a"));
        Cache.SetInteger(1, true, 1);
    }
    // The middle row has neighbours on both sides, so inserting, deleting and exchanging with row
    // 0 all move something.
    Cache.SetPosition(1);
    // With a row fixed, releasing or suspending it is a real change.
    Cache.SetFixedRow(Cache.GetCurrentRow());
    // Taken last, because the preparation above renews the stamp itself.
    const uint64_t before = stamp.Value();
    GetParam().Op(Cache);
    EXPECT_EQ(stamp.Value() != before, GetParam().Renews);
}

INSTANTIATE_TEST_SUITE_P(Operations, CacheStamp, testing::ValuesIn(kStampCases), StampCaseName);

} // namespace
