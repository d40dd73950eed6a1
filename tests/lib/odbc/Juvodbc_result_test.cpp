/*
 * Tests how a result set fetches, keeps, positions on and reads rows, both through a live link and
 * on the row store alone with hand-filled buffers. The fixture connects one link and creates table
 * T; a test fills the table, sets the fetch options and then calls Open, which executes the
 * statement. Rows arrive in blocks of 20, so row counts and positions are chosen to fall around
 * multiples of 20. MultiRowFetching on the link and ForwardOnly on the query together select how
 * rows are fetched and whether earlier ones stay readable.
 */
#include "lib/odbc/Juvodbc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/CountingNew.h"
#include "tests/lib/odbc/OdbcTestDb.h"
#include "lib/foundation/Uodbcerr.h"

namespace {

// Zero stands for no EMOdbcError, so the non-zero codes expected below cannot match unless
// something was thrown.
int OdbcErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMOdbcError& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// A table of N rows: ID 0..N-1, NAME "n<ID>", NOTE a long text (null for ID 1).
class OdbcResultTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!db.Error().empty())
            ODBC_SKIP_OR_FAIL(db.Error());
        ASSERT_TRUE(db.Exec("create table T (ID integer, NAME varchar(10), NOTE text)"));
        std::string cs = db.ConnectString();
        link.OnGetConnectString = [cs](TMOdbcLink*, AnsiString& s, auto&, auto&, auto&, auto&, auto&) { s = cs; };
        link.Open();
    }

    // The note is one letter repeated 25 times, chosen by the row number modulo 26, so row 0 holds
    // 25 times the letter a. A failed assertion leaves only this function, not the test that
    // called it.
    void Fill(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(db.Exec("insert into T values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "', "
                                + (i == 1 ? std::string("null") : "'" + std::string(25, char('a' + i % 26)) + "'")
                                + ")"));
    }

    // Options of the link and the query have to be set before this call, since the statement is
    // executed here. The result set is given pointers to both, and as fixture members they outlive
    // it.
    std::unique_ptr<TMOdbcResultSet> Open(const char* sql = "select ID, NAME from T order by ID")
    {
        query.SQL = sql;
        auto rs = std::make_unique<TMOdbcResultSet>(&link, query.AsQuery());
        rs->Open(sql, nullptr);
        return rs;
    }

    // Members are destroyed in reverse order, so the link goes before the database it is connected
    // to.
    OdbcTestDb db;
    OdbcFakeQueryPeers peers;
    TMOdbcLink link { nullptr };
    OdbcFakeQuery query;
};

// With no rows there is nothing left to fetch, so the statement is released during Open. Column
// names and types must remain readable without it.
TEST_F(OdbcResultTest, EmptyResultFreesTheStatementAtOnce)
{
    auto rs = Open();
    EXPECT_TRUE(rs->GetIsEmpty());
    EXPECT_EQ(rs->GetPosition(), -1);
    EXPECT_EQ(rs->GetRowCount(), 0);
    EXPECT_FALSE(rs->HasStatement());
    EXPECT_EQ(rs->GetColumnCount(), 2);
    EXPECT_EQ(rs->GetColumnName(1), "NAME");
    EXPECT_EQ(rs->GetColumnType(0), mftInteger);
}

TEST_F(OdbcResultTest, ExactlyOneBlockIsFinishedByTheNextFetch)
{
    Fill(20);
    auto rs = Open();
    // Twenty rows fill the first block completely, so the end of the result has not been seen yet.
    EXPECT_FALSE(rs->GetAllFetched());
    // Asking for row 25 forces another fetch, which finds no rows. That ends the result, frees the
    // statement and leaves the position on the last row, 19.
    rs->SetPositionCommonCode(25);
    EXPECT_TRUE(rs->GetAllFetched());
    EXPECT_FALSE(rs->HasStatement());
    EXPECT_EQ(rs->GetPosition(), 19);
    EXPECT_EQ(rs->GetColumnInteger(0), 19);
}

struct ModeCase {
    const char* label;
    bool multiRow;
    bool forwardOnly;
};

class OdbcResultModes : public OdbcResultTest, public testing::WithParamInterface<ModeCase> { };

// Runs the same steps in each combination of block or single-row fetching with kept or
// forward-only rows. The results must agree until a row already passed is read again.
TEST_P(OdbcResultModes, PositionsCountsAndReadsRows)
{
    Fill(45);
    link.MultiRowFetching = GetParam().multiRow;
    query.Options.ForwardOnly = GetParam().forwardOnly;
    auto rs = Open();
    EXPECT_EQ(rs->GetColumnString(1), "n0");
    // The positions only rise, because forward-only results cannot read backwards. 19 and 20 lie
    // on either side of a block boundary, and 44 is the last row.
    for (int p : { 7, 19, 20, 33, 44 }) {
        rs->SetPositionCommonCode(p);
        EXPECT_EQ(rs->GetPosition(), p);
        EXPECT_EQ(rs->GetColumnInteger(0), p);
        EXPECT_EQ(rs->GetColumnString(1), "n" + std::to_string(p));
    }
    EXPECT_EQ(rs->GetRowCount(), 45);
    EXPECT_EQ(rs->GetPosition(), 44);
    // Positions outside the result are limited to its ends: 100 becomes 44 and -3 becomes 0.
    rs->SetPositionCommonCode(100);
    EXPECT_EQ(rs->GetPosition(), 44);
    rs->SetPositionCommonCode(-3);
    EXPECT_EQ(rs->GetPosition(), 0);
    // Moving back to row 0 succeeds in every mode, but a forward-only result no longer holds that
    // row, so the error comes only when a column is read.
    if (GetParam().forwardOnly)
        EXPECT_EQ(OdbcErrorCode([&] { rs->GetColumnInteger(0); }), 426);
    else
        EXPECT_EQ(rs->GetColumnInteger(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, OdbcResultModes,
                         testing::Values(ModeCase { "Block", true, false }, ModeCase { "Gathered", false, false },
                                         ModeCase { "BlockForwardOnly", true, true },
                                         ModeCase { "Streamed", false, true }),
                         [](const testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.label); });

// Row 25 fails while it is fetched (an integer overflow in the driver, which reads rows one at a
// time with its step interface). The rows 20..24 fetched before it in the same block are not kept:
// a handle of one of them reads null.
TEST_F(OdbcResultTest, FailedGatheredFetchLeavesPositionAndRowsAsTheyWere)
{
    Fill(45);
    std::string cs = db.ConnectString() + ";StepAPI=1";
    // The fixture has already connected, so the link is closed to let the changed connect string
    // take effect.
    link.Close();
    link.OnGetConnectString = [cs](TMOdbcLink*, AnsiString& s, auto&, auto&, auto&, auto&, auto&) { s = cs; };
    link.Open();
    link.MultiRowFetching = false;
    // The expression is the smallest 64-bit integer, whose absolute value does not fit in 64 bits.
    // SQLite evaluates it for row 25 only, so the rows before it are delivered normally.
    auto rs = Open("select case when ID = 25 then abs(-9223372036854775807 - 1) else ID end, NAME from T");
    rs->SetPositionCommonCode(5);
    EXPECT_EQ(OdbcErrorCode([&] { rs->SetPositionCommonCode(30); }), 424);
    EXPECT_EQ(rs->GetPosition(), 5);
    // Only the complete first block counts; the five rows gathered before the failure are not
    // included.
    EXPECT_EQ(rs->RowsFetched(), 20);
    EXPECT_FALSE(rs->GetAllFetched());
    EXPECT_TRUE(rs->HasStatement());
    EXPECT_EQ(rs->GetColumnInteger(0), 5);
    // A handle is the row number plus one, which keeps row 0 distinct from a null handle. This one
    // names row 22, from the dropped block.
    rs->ExternalIndex = reinterpret_cast<void*>(uintptr_t(22 + 1));
    EXPECT_TRUE(rs->IsColumnNull(1));
    EXPECT_EQ(rs->GetColumnString(1), "");
    rs->ExternalIndex = nullptr;
    rs->SetPositionCommonCode(19);
    EXPECT_EQ(rs->GetColumnString(1), "n19");
}

TEST_F(OdbcResultTest, ForwardOnlyRaises426ForRowsNoLongerHeld)
{
    Fill(45);
    query.Options.ForwardOnly = true;
    auto rs = Open();
    // Row 30 lies in the second block, so getting there gives up the first block, which holds row
    // 5.
    rs->SetPositionCommonCode(30);
    rs->SetPositionCommonCode(5); // positioning back itself is allowed
    EXPECT_EQ(OdbcErrorCode([&] { rs->IsColumnNull(0); }), 426);
    EXPECT_FALSE(rs->ExternalIndexSupport());
}

// Counting has to read through to the end of the result, yet the position stays on the first row.
TEST_F(OdbcResultTest, StreamedRowCountOfAShortResult)
{
    Fill(5);
    link.MultiRowFetching = false;
    query.Options.ForwardOnly = true;
    auto rs = Open();
    EXPECT_EQ(rs->GetRowCount(), 5);
    EXPECT_EQ(rs->GetPosition(), 0);
}

// While a handle is set, column reads take its row instead of the current one. Setting it to null
// returns reads to the position, here 25.
TEST_F(OdbcResultTest, ExternalIndexReadsItsRowWhileThePositionStays)
{
    Fill(30);
    auto rs = Open();
    rs->SetPositionCommonCode(3);
    void* handle = rs->GetExternalIndexData();
    ASSERT_NE(handle, nullptr);
    rs->SetPositionCommonCode(25);
    rs->ExternalIndex = handle;
    EXPECT_EQ(rs->GetColumnInteger(0), 3);
    EXPECT_EQ(rs->GetPosition(), 25);
    rs->ExternalIndex = nullptr;
    EXPECT_EQ(rs->GetColumnInteger(0), 25);
}

// Rows kept over many blocks (spread over chunks of growing size) stay as they were fetched:
// read by position and by the handles of rows in the first and the last block.
TEST_F(OdbcResultTest, KeptRowsOfEveryBlockStayIntact)
{
    // The recursion yields ids 0 to 1006, which makes 50 full blocks and a last one of 7 rows,
    // holding row 1001.
    ASSERT_TRUE(db.Exec("insert into T with recursive n(i) as (select 0 union all select i + 1 from n where i < 1006) "
                        "select i, 'n' || i, null from n"));
    for (bool multiRow : { true, false }) {
        SCOPED_TRACE(multiRow ? "blocks" : "gathered");
        link.MultiRowFetching = multiRow;
        auto rs = Open();
        rs->SetPositionCommonCode(2);
        void* first = rs->GetExternalIndexData();
        EXPECT_EQ(rs->GetRowCount(), 1007);
        rs->SetPositionCommonCode(1001);
        void* last = rs->GetExternalIndexData();
        // A step of 19 is one short of a block, so each read falls one row earlier within its
        // block (0, 19, 18 and so on) and all 20 slots are visited. The last position reached is
        // 52 * 19 = 988.
        for (int p = 0; p < 1007; p += 19) {
            rs->SetPositionCommonCode(p);
            ASSERT_EQ(rs->GetColumnInteger(0), p);
            ASSERT_EQ(rs->GetColumnString(1), "n" + std::to_string(p));
        }
        rs->ExternalIndex = first;
        EXPECT_EQ(rs->GetColumnString(1), "n2");
        rs->ExternalIndex = last;
        EXPECT_EQ(rs->GetColumnInteger(0), 1001);
        EXPECT_FALSE(rs->IsColumnNull(1));
        rs->ExternalIndex = nullptr;
        EXPECT_EQ(rs->GetColumnInteger(0), 988); // the position stayed on the last row read
    }
}

// Two columns of bound buffers for a row store, filled with rows numbered from a base.
struct TStoreColumns {
    std::vector<std::unique_ptr<TMOdbcFieldData>> columns;
    TStoreColumns()
    {
        columns.push_back(std::make_unique<TMOdbcFieldData>("ID", TMOdbcResultSet::BlockRows, 0, 10, int16_t(4)));
        columns.push_back(std::make_unique<TMOdbcFieldData>("NAME", TMOdbcResultSet::BlockRows, 0, 6, int16_t(12)));
    }
    // Each column is one contiguous array: row r of ID starts at byte 4 * r, and row r of NAME at
    // 7 * r, six characters and a terminator. The indicator holds the length without the
    // terminator. With base 100, row 5 becomes 105 and "t105" with length 4.
    void Fill(int base)
    {
        for (int r = 0; r < TMOdbcResultSet::BlockRows; ++r) {
            const int32_t v = base + r;
            std::memcpy(columns[0]->Values() + 4 * r, &v, 4);
            columns[0]->Indicators()[r] = 4;
            const std::string t = "t" + std::to_string(v);
            std::memcpy(columns[1]->Values() + 7 * r, t.c_str(), t.size() + 1);
            columns[1]->Indicators()[r] = TMOdbcLen(t.size());
        }
    }
};

// A block dropped after a failed fetch gives its room to the next one; earlier blocks keep their
// rows and the single-row block reads null in the rows not filled yet.
TEST(OdbcRowStore, TruncatedBlocksAreReusedWithoutTouchingEarlierOnes)
{
    TStoreColumns bound;
    auto fill = [&](int base) { bound.Fill(base); };
    TMOdbcRowStore store;
    // The store is given a pointer to the columns and takes its rows from their current contents
    // at each AddBlock or CopyRow. The buffers must therefore be filled first and outlive the
    // store.
    store.Setup(&bound.columns);
    for (int b = 0; b < 5; ++b) { // chunks of 1, 2 and 4 blocks
        fill(100 * b);
        store.AddBlock(false);
    }
    store.Truncate(2);
    EXPECT_EQ(store.Blocks(), 2);
    fill(900);
    // Takes only the first bound row, 900, as row 0 of a new block. CopyRow(1) then puts the first
    // row of the refilled buffers, 950, into row 1, and row 2 stays null.
    store.AddBlock(true);
    fill(950);
    store.CopyRow(1);
    ASSERT_EQ(store.Blocks(), 3);
    EXPECT_EQ(store.GetInteger(store.Block(0), 0, 19), 19);
    EXPECT_EQ(store.GetString(store.Block(1), 1, 5), "t105");
    EXPECT_EQ(store.GetInteger(store.Block(2), 0, 0), 900);
    EXPECT_EQ(store.GetString(store.Block(2), 1, 1), "t950");
    EXPECT_TRUE(store.IsNull(store.Block(2), 1, 2));
    EXPECT_EQ(store.Block(3), nullptr);
    fill(300);
    store.AddBlock(false);
    EXPECT_EQ(store.GetInteger(store.Block(3), 0, 7), 307);
    // Row 19 is the last of block 1, directly before the room that was reused, so an overwrite
    // reaching backwards would show here.
    EXPECT_EQ(store.GetString(store.Block(1), 1, 19), "t119");
}

// Running out of memory while a block is added, at any of its allocations and whatever room the
// lists had, leaves the store as it was: later blocks sit where they belong, and releasing the
// chunks before a block, even one past the last, frees none of the blocks after it.
TEST(OdbcRowStore, BlockThatCannotBeAddedLeavesTheStoreAsItWas)
{
    TStoreColumns bound;
    constexpr int kBlocks = 20, kReleased = 12;
    // The starting sizes vary how much spare room the store has, and failAfter moves the failure
    // from one allocation to the next.
    for (int start = 1; start <= 8; ++start)
        for (long failAfter = 0; failAfter < 3; ++failAfter) {
            SCOPED_TRACE(std::to_string(start) + " blocks, allocation " + std::to_string(failAfter));
            TMOdbcRowStore store;
            store.Setup(&bound.columns);
            for (int b = 0; b < start; ++b) {
                bound.Fill(100 * b);
                store.AddBlock(false);
            }
            bound.Fill(100 * start);
            bool failed = false;
            // Armed only after the buffers are filled, so that the failure falls inside AddBlock
            // and not in the preparation.
            CountingNew::Watch(failAfter);
            try {
                store.AddBlock(false);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            CountingNew::Failed();
            // Not every run fails: AddBlock may need fewer allocations than failAfter allows. The
            // count grows by one exactly when no exception came.
            ASSERT_EQ(store.Blocks(), start + (failed ? 0 : 1));
            // Continues from the actual count, so a block that failed is added again with the same
            // numbers. Block b thus starts at 100 * b in either case.
            for (int b = store.Blocks(); b < kBlocks; ++b) {
                bound.Fill(100 * b);
                store.AddBlock(false);
            }
            // Whole chunks are released, so blocks before 12 may survive when they share a chunk
            // with later ones. The loop below demands only blocks from 12 on, but checks the
            // contents of whatever is left.
            store.ReleaseBefore(kReleased);
            for (int b = 0; b < kBlocks; ++b) {
                const uint8_t* block = store.Block(b);
                if (b >= kReleased) {
                    ASSERT_NE(block, nullptr) << b;
                }
                if (block) {
                    ASSERT_EQ(store.GetInteger(block, 0, 7), 100 * b + 7) << b;
                }
            }
            // Releasing past the last block keeps the last chunk.
            store.ReleaseBefore(kBlocks + 16);
            ASSERT_NE(store.Block(kBlocks - 1), nullptr);
            EXPECT_EQ(store.GetString(store.Block(kBlocks - 1), 1, 3), "t" + std::to_string(100 * (kBlocks - 1) + 3));
        }
}

// Counting one long data column takes NOTE out of the ordinary columns, which leaves a column
// count of 1. Long columns have their own numbering, starting at 0.
TEST_F(OdbcResultTest, LongDataIsReadInPortions)
{
    Fill(3);
    query.Options.ForwardOnly = true;
    query.Options.LongDataColumnCount = 1;
    auto rs = Open("select ID, NOTE from T order by ID");
    EXPECT_EQ(rs->GetColumnCount(), 1);
    unsigned char buf[10];
    bool isNull = true;
    int read = 0, left = 0;
    std::string text;
    std::vector<int> portions;
    // A buffer of 10 bytes carries 9 characters and a terminator, so 25 characters arrive as 9, 9
    // and 7. The fourth call returns false and ends the loop.
    while (rs->GetLongDataPortion(buf, isNull, read, sizeof buf, false, 0, &left)) {
        EXPECT_EQ(buf[read], 0);
        text.append(reinterpret_cast<char*>(buf), size_t(read));
        portions.push_back(read);
    }
    EXPECT_FALSE(isNull);
    EXPECT_EQ(text, std::string(25, 'a'));
    EXPECT_EQ(portions, (std::vector<int> { 9, 9, 7 }));

    rs->SetPositionCommonCode(1);
    // False is returned both for a null value and at the end of the data; isNull tells the two
    // apart.
    EXPECT_FALSE(rs->GetLongDataPortion(buf, isNull, read, sizeof buf, false, 0, &left));
    EXPECT_TRUE(isNull);

    // One byte has room for the terminator only, so no data could ever be delivered.
    EXPECT_EQ(OdbcErrorCode([&] { rs->GetLongDataPortion(buf, isNull, read, 1, false, 0, nullptr); }), 445);
    EXPECT_EQ(OdbcErrorCode([&] { rs->GetLongDataPortion(buf, isNull, read, 10, false, 1, nullptr); }), 446);
    rs->SetPositionCommonCode(0);
    // Positioning back to row 0 is accepted, but its long data can no longer be read once the
    // result has moved on to row 1.
    EXPECT_EQ(OdbcErrorCode([&] { rs->GetLongDataPortion(buf, isNull, read, 10, false, 0, nullptr); }), 447);
}

TEST_F(OdbcResultTest, FailingStatementRaises416AndReleasesTheGates)
{
    // The inner block ends before the counts are read, so the failed result set is already
    // destroyed and must have left no hold behind.
    link.SyncInit();
    {
        query.SQL = "select * from NoSuchTable";
        TMOdbcResultSet rs(&link, query.AsQuery());
        EXPECT_EQ(OdbcErrorCode([&] { rs.Open(query.SQL, nullptr); }), 416);
    }
    for (int kind : { 0, 1, 2 })
        EXPECT_EQ(link.Synchronizer()->HoldCount(kind), 0) << kind;
}

TEST_F(OdbcResultTest, OpenClearsDriverInfoAndBindsParameters)
{
    Fill(10);
    query.DriverInfo.Add("old");
    query.Options.TypeTable = "T";
    const AnsiString sql = "select NAME from T where ID >= :LO order by ID";
    AnsiString ignored;
    query.Params.AdjustToQueryText(sql, nullptr, ignored, false);
    // The type comes from column ID of T although the parameter is called LO; the two names are
    // independent.
    query.Params.ByName("LO")->SetTypeField("ID");
    query.Params.ByName("LO")->SetAsInteger(8);
    TMOdbcResultSet rs(&link, query.AsQuery());
    rs.Open(sql, &query.Params);
    EXPECT_EQ(query.DriverInfo.Count(), 0);
    EXPECT_EQ(rs.GetColumnString(0), "n8");
    // With LO bound to 8, only rows 8 and 9 of the ten qualify.
    EXPECT_EQ(rs.GetRowCount(), 2);
}

} // namespace
