// The in-memory data set: row store, cells, row data pointers and external rows.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/KSExpBuf_columns.h"
#include "lib/data/MDataSet.h"
#include "lib/foundation/MDtError.h"

namespace {

// Runs the call and turns an EMDataError into its code, so a test can compare failures as plain
// numbers. 0 stands for "nothing was thrown"; exceptions of other types pass through and fail the
// test.
int Code(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const EMDataError& e) {
        return e.GetErrorCode();
    }
    return 0;
}

/// An open set with an integer field N and a text field T.
class TMDataSetRows : public ::testing::Test {
protected:
    // The columns have to be there before Open. N is column 0 and T is column 1; the tests use
    // these numbers directly in the cell calls, so the order matters. T keeps the type a new field
    // starts with, which holds text.
    void SetUp() override
    {
        TMField* n = ds.Fields()->Add();
        n->SetName("N");
        n->SetType(mftInteger);
        ds.Fields()->Add()->SetName("T");
        ds.Open();
    }
    // Append leaves the cursor on the new row, so the write lands there. Afterwards the cursor
    // stands on the last value given.
    void AppendN(std::initializer_list<int> values)
    {
        for (int v : values) {
            ds.Append();
            N()->SetAsInteger(v);
        }
    }
    TMField* N() { return ds.Fields()->GetFields(0); }
    TMField* T() { return ds.Fields()->GetFields(1); }
    // Reads column N by moving the set's own cursor, which is past the last row afterwards. A test
    // that goes on with a certain row has to set the position again.
    std::vector<int> Values()
    {
        std::vector<int> out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out.push_back(N()->GetAsInteger());
        return out;
    }

    // Destroyed after the test body has ended, when the locals captured by an OnDeleteData handler
    // are gone. Tests that set such a handler therefore end with no row data left, or clear the
    // handler.
    TMDataSet ds { nullptr };
};

} // namespace

TEST_F(TMDataSetRows, InsertAppendAndDeleteKeepTheCursorOnTheRightRow)
{
    // Into an empty set Insert works like Append: the new row gets index 0.
    ds.Insert();
    EXPECT_EQ(ds.GetPosition(), 0);
    N()->SetAsInteger(0);
    AppendN({ 1, 2, 3, 4 });
    // The rows are now 0, 1, 2, 3, 4. Insert puts the new row before the current one, so 99 takes
    // index 3 and the old 3 and 4 move up by one.
    ds.SetPosition(3);
    ds.Insert();
    EXPECT_EQ(ds.GetPosition(), 3);
    N()->SetAsInteger(99);
    ds.SetPosition(0);
    // Append ignores the cursor at row 0: six rows are there, so the new one gets index 6.
    // Deleting it straight away leaves the six.
    ds.Append();
    EXPECT_EQ(ds.GetPosition(), 6);
    ds.Delete();
    EXPECT_EQ(Values(), (std::vector<int> { 0, 1, 2, 99, 3, 4 }));
    // Values() left the cursor at the end. Index 2 holds the value 2; with that row gone, 99 moves
    // down from index 3.
    ds.SetPosition(2);
    ds.Delete();
    EXPECT_EQ(N()->GetAsInteger(), 99); // the following row takes the index
}

TEST_F(TMDataSetRows, DeletingTheOnlyRowEmptiesTheSet)
{
    AppendN({ 1 });
    ds.Delete();
    EXPECT_EQ(ds.GetCount(), 0);
    // Without rows the position is -1, and the set is at its beginning and its end at once, so a
    // loop until Eof does not start.
    EXPECT_EQ(ds.GetPosition(), -1);
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.GetCurrPos(), -1);
}

TEST_F(TMDataSetRows, NewRowsAreNullAndCellsFollowTheirColumnType)
{
    ds.Append();
    EXPECT_TRUE(ds.IsCurrentFieldNull(0, -1));
    EXPECT_TRUE(ds.IsCurrentFieldNull(1, -1));
    // A null text reads as an empty string; only IsCurrentFieldNull tells null from empty.
    EXPECT_EQ(ds.GetCurrentStringFieldValue(1, -1), "");
    EXPECT_EQ(ds.GetCurrentDateTimeFieldValue(0, -1), 0.0); // the storage's own null: zero
    ds.SetCurrentIntegerFieldValue(0, -1, 5);
    EXPECT_FALSE(ds.IsCurrentFieldNull(0, -1));
    ds.SetCurrentFieldNull(0, -1);
    EXPECT_TRUE(ds.IsCurrentFieldNull(0, -1));

    // A write of another kind is converted into the column's type, and read back converted.
    ds.SetCurrentStringFieldValue(0, -1, "42");
    EXPECT_EQ(ds.GetCurrentIntegerFieldValue(0, -1), 42);
    ds.SetCurrentFloatFieldValue(0, -1, 2.5);
    // 2.5 is rounded on its way into the integer column, with the half going up: cutting off or
    // rounding to the even number would both give 2.
    EXPECT_EQ(ds.GetCurrentStringFieldValue(0, -1), "3");
    // The text column stores "7"; reading it as a number parses that text again.
    ds.SetCurrentIntegerFieldValue(1, -1, 7);
    EXPECT_EQ(ds.GetCurrentStringFieldValue(1, -1), "7");
    EXPECT_EQ(ds.GetCurrentExtendedFieldValue(1, -1), 7.0L);
    EXPECT_EQ(Code([&] { ds.SetCurrentStringFieldValue(0, -1, "x"); }), 0); // letters: 0
    EXPECT_EQ(ds.GetCurrentIntegerFieldValue(0, -1), 0);
    ds.SetCurrentStringFieldValue(1, -1, "abc");
    // Reading letters as a number raises code 302, while writing letters into the integer column
    // above quietly stored 0. The two directions do not fail alike.
    EXPECT_EQ(Code([&] { ds.GetCurrentFloatFieldValue(1, -1); }), 302);
    // Indexes outside the cells read as null and are not written.
    ds.SetCurrentIntegerFieldValue(7, -1, 1);
    EXPECT_TRUE(ds.IsCurrentFieldNull(7, -1));
    EXPECT_TRUE(ds.IsCurrentFieldNull(-1, -1));
}

TEST_F(TMDataSetRows, ClosingReleasesRowDataLastRowFirst)
{
    int p1 = 1, p3 = 3;
    std::vector<void*> released;
    ds.OnDeleteData = [&](TMCustomDataSet* s, void* d) {
        EXPECT_EQ(s, &ds);
        released.push_back(d);
    };
    ds.AppendData(&p1);
    // A row without data between the two others: the handler must not be called for it.
    ds.Append();
    EXPECT_EQ(ds.AppendData(&p3), &p3);
    ds.SetPosition(0);
    EXPECT_EQ(ds.GetData(), &p1);
    ds.Close();
    // Two calls for three rows, from the last row to the first; the row in the middle has no
    // pointer to hand over.
    EXPECT_EQ(released, (std::vector<void*> { &p3, &p1 }));
    EXPECT_EQ(ds.GetData(), nullptr);
    ds.SetData(&p1); // closed: nothing
    // Opening again starts with no rows, so neither the old rows nor the SetData on the closed set
    // left anything behind.
    ds.Open();
    EXPECT_EQ(ds.GetCount(), 0);
}

TEST_F(TMDataSetRows, OverwrittenRowDataIsTheCallersAgain)
{
    int a = 1, b = 2;
    std::vector<void*> released;
    ds.OnDeleteData = [&](TMCustomDataSet*, void* d) { released.push_back(d); };
    ds.AppendData(&a);
    // Storing the pointer the row already holds releases nothing.
    ds.SetData(&a);
    ds.SetData(&b); // overwrites: the first pointer is never released by the set
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(ds.GetData(), &b);
    ds.Delete();
    // Delete hands over the pointer the row holds now. The first one, replaced by SetData, has to
    // be freed by whoever put it there.
    EXPECT_EQ(released, std::vector<void*> { &b });
}

TEST_F(TMDataSetRows, PointerTakenBackIsFreedOnceByItsTaker)
{
    int deletes = 0;
    ds.OnDeleteData = [&](TMCustomDataSet*, void* d) {
        ++deletes;
        delete static_cast<int*>(d);
    };
    ds.AppendData(new int(7));
    ds.AppendData(new int(8));
    ds.SetPosition(0);
    auto* p = static_cast<int*>(ds.GetData());
    // The row has to forget the pointer before it is deleted here. Otherwise Close would pass it
    // to the handler, and the same int would be deleted twice.
    ds.SetData(nullptr);
    EXPECT_EQ(ds.GetData(), nullptr);
    delete p;
    ds.Close(); // only the second row's pointer is left to release
    EXPECT_EQ(deletes, 1);
}

TEST_F(TMDataSetRows, AFailingReleaseStillReleasesEveryRow)
{
    int a = 1, b = 2;
    int calls = 0;
    // Throws for each row, so the second call can only happen if the set goes on releasing after
    // the first failure.
    ds.OnDeleteData = [&](TMCustomDataSet*, void*) {
        ++calls;
        throw EMDataError::Create(1301, "");
    };
    ds.AppendData(&a);
    ds.AppendData(&b);
    // The error reaches the caller only after the work is done: the set is closed and both rows
    // were handed to the handler.
    EXPECT_EQ(Code([&] { ds.Close(); }), 1301);
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(calls, 2);
    // The handler refers to the local counter, so it must go before the fixture's set is
    // destroyed.
    ds.OnDeleteData = nullptr;
    ds.Open();
    EXPECT_EQ(ds.GetCount(), 0);
}

TEST_F(TMDataSetRows, ExternalRowRedirectsValueAccess)
{
    EXPECT_EQ(ds.GetExternalIndexData(), nullptr); // no row
    AppendN({ 10, 11, 12 });
    ds.SetPosition(2);
    // The handle stands for the row at index 2, whose N is 12, and not for the cursor: it keeps
    // its meaning when the cursor moves.
    void* handle = ds.GetExternalIndexData();
    ASSERT_NE(handle, nullptr);
    // UseExternalIndex returns the handle that was in use before, so a caller can put it back
    // later. Here there was none.
    EXPECT_EQ(ds.UseExternalIndex(handle), nullptr);
    ds.SetPosition(0);
    // The cursor is on row 0, whose value is 10, yet reads and writes go to the row of the handle:
    // 12 is read and 22 is stored there.
    EXPECT_EQ(N()->GetAsInteger(), 12);
    N()->SetAsInteger(22);
    // Null ends the redirection and gives back the handle that was in use; access follows the
    // cursor again and finds row 0 untouched.
    EXPECT_EQ(ds.UseExternalIndex(nullptr), handle);
    EXPECT_EQ(N()->GetAsInteger(), 10);
    ds.SetPosition(2);
    EXPECT_EQ(N()->GetAsInteger(), 22);

    // A handle of a deleted row is never used again.
    ds.UseExternalIndex(handle);
    ds.Delete();
    // The cursor was on index 2, so Delete removed the very row the handle stood for, and the set
    // let go of it. The same call passes the stale handle in again, and the read below still
    // follows the cursor.
    EXPECT_EQ(ds.UseExternalIndex(handle), nullptr); // the deleted row was dropped
    ds.SetPosition(0);
    EXPECT_EQ(N()->GetAsInteger(), 10);
    ds.UseExternalIndex(nullptr);

    ds.Close();
    EXPECT_EQ(ds.UseExternalIndex(handle), nullptr);
}

// --- the goods layout -------------------------------------------------------------------------

namespace {

// A cell's number is row * 43 + column + set; with 43 columns no two cells of a set share one, and
// the same cell differs from set to set. Row 2, column 4, set 1 gives 86 + 4 + 1 = 91: the integer
// 91, the extended 0.91 or the text ending in 91. A text is left out where row + column divides by
// 7, as in row 2, column 5.
void WriteGoodsRow(TMDataSet& ds, int row, int set)
{
    for (int c = 0; c < ds.GetFieldCount(); ++c) {
        TMField* f = ds.Fields()->GetFields(c);
        const int v = row * 43 + c + set;
        switch (f->DataType()) {
        case mftInteger:
            f->SetAsInteger(v);
            break;
        case mftExtended:
            f->SetAsExtended(v / 100.0L);
            break;
        default:
            if ((row + c) % 7 != 0) // leave some texts null
                f->SetAsString("Towar ąę " + std::to_string(v));
        }
    }
}

// Works out the numbers of WriteGoodsRow again, so both formulas have to change together.
bool GoodsRowEquals(TMDataSet& ds, int row, int set)
{
    for (int c = 0; c < ds.GetFieldCount(); ++c) {
        TMField* f = ds.Fields()->GetFields(c);
        const int v = row * 43 + c + set;
        switch (f->DataType()) {
        case mftInteger:
            if (f->GetAsInteger() != v)
                return false;
            break;
        case mftExtended:
            // An exact comparison is right here: both sides come from the same division, and an
            // extended cell has to keep each bit.
            if (f->GetAsExtended() != v / 100.0L)
                return false;
            break;
        default:
            // Where the writer left the text out the cell must be null; an empty text would not
            // do.
            if ((row + c) % 7 == 0 ? !f->GetIsNull() : f->GetAsString() != "Towar ąę " + std::to_string(v))
                return false;
        }
    }
    return true;
}

} // namespace

TEST(TMDataSet, FiveGoodsSetsReadBackWhatWasAppended)
{
    constexpr int kRows = 10000;
    std::vector<std::unique_ptr<TMDataSet>> sets;
    for (int s = 0; s < 5; ++s) {
        auto ds = std::make_unique<TMDataSet>(nullptr);
        for (auto [name, type] : kKSGoodsColumns) {
            TMField* f = ds->Fields()->Add();
            f->SetName(name);
            f->SetType(type);
        }
        ds->Open();
        sets.push_back(std::move(ds));
    }
    // The factor 43 in the cell numbers relies on this count.
    ASSERT_EQ(sets[0]->GetFieldCount(), 43);
    // The five sets grow in turn, row by row, so storage mixed up between them would show as a
    // number from another set.
    for (int r = 0; r < kRows; ++r) {
        for (int s = 0; s < 5; ++s) {
            sets[size_t(s)]->Append();
            WriteGoodsRow(*sets[size_t(s)], r, s);
        }
    }
    for (int s = 0; s < 5; ++s) {
        TMDataSet& ds = *sets[size_t(s)];
        ASSERT_EQ(ds.GetCount(), kRows);
        int r = 0;
        for (ds.First(); !ds.Eof(); ds.Next(), ++r)
            ASSERT_TRUE(GoodsRowEquals(ds, r, s)) << "set " << s << " row " << r;
        EXPECT_EQ(r, kRows);
        // Random access by position reads the same rows.
        for (int p : { kRows - 1, 0, kRows / 2, 199, 200, 201 }) {
            ds.SetPosition(p);
            ASSERT_TRUE(GoodsRowEquals(ds, p, s)) << "set " << s << " row " << p;
        }
        // Sets are cleared one after another, so the later ones are checked after the earlier ones
        // have given up their rows and must not have suffered from it.
        ds.Clear();
        EXPECT_EQ(ds.GetCount(), 0);
    }
}

// Texts of a row share one block: rewriting one cell (shorter, longer, empty, null) in any
// order never disturbs the others, whatever the rows before left as the first block size.
TEST(TMDataSet, TextCellsKeepTheirValuesThroughRewrites)
{
    constexpr int kColumns = 4;
    constexpr int kRows = 3;
    TMDataSet ds(nullptr);
    for (int c = 0; c < kColumns; ++c)
        ds.Fields()->Add()->SetName("T" + std::to_string(c));
    // A column that is no text, written once and then only read: a text write that strays into the
    // row's fixed cells would change it.
    TMField* n = ds.Fields()->Add();
    n->SetName("N");
    n->SetType(mftExtended);
    ds.Open();
    // What each text cell should hold. An unset optional is a null cell, which is not the same as
    // an empty text.
    std::vector<std::vector<std::optional<std::string>>> model(kRows,
                                                                std::vector<std::optional<std::string>>(kColumns));
    for (int r = 0; r < kRows; ++r) {
        ds.Append();
        n->SetAsExtended(r + 0.5L);
    }
    // The fixed start value gives the same kind of run each time, so a failure can be repeated.
    // The unsigned product wraps around by definition, and the upper bits are taken because the
    // low bits of such a generator repeat quickly.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int step = 0; step < 2000; ++step) {
        const int r = int(next(kRows));
        const int c = int(next(kColumns));
        ds.SetPosition(r);
        TMField* f = ds.Fields()->GetFields(c);
        // About one step in eight writes null; the others write 0 to 39 equal letters, so empty
        // texts occur too.
        if (next(8) == 0) {
            f->SetNull();
            model[size_t(r)][size_t(c)].reset();
        } else {
            const std::string text(next(40), char('a' + next(26)));
            f->SetAsString(text);
            model[size_t(r)][size_t(c)] = text;
        }
        // All cells are checked after each step, so a failure names the very step that did the
        // damage. This moves the cursor, which is why each step sets its own row first.
        for (int rr = 0; rr < kRows; ++rr) {
            ds.SetPosition(rr);
            ASSERT_EQ(n->GetAsExtended(), rr + 0.5L);
            for (int cc = 0; cc < kColumns; ++cc) {
                TMField* g = ds.Fields()->GetFields(cc);
                const auto& want = model[size_t(rr)][size_t(cc)];
                ASSERT_EQ(g->GetIsNull(), !want.has_value()) << step << ' ' << rr << ' ' << cc;
                if (want) {
                    ASSERT_EQ(g->GetAsString(), *want) << step << ' ' << rr << ' ' << cc;
                }
            }
        }
    }
}

TEST(TMDataSet, TextViewsAndReusedRows)
{
    TMDataSet ds(nullptr);
    ds.Fields()->Add()->SetName("A");
    ds.Fields()->Add()->SetName("B");
    ds.Open();
    TMField* a = ds.Fields()->GetFields(0);
    TMField* b = ds.Fields()->GetFields(1);
    const std::string longText(30, 'a');

    // A text taken as a view of another cell of the same row survives the row's texts moving
    // to a bigger block.
    ds.Append();
    ds.SetCurrentTextValue(0, longText);
    ds.SetCurrentTextValue(1, "b");
    ds.SetCurrentTextValue(1, ds.GetCurrentTextView(0));
    // The target may need more room than its old "b" had, while the view still points into the
    // row's own texts.
    EXPECT_EQ(ds.GetCurrentTextView(1), longText);
    EXPECT_EQ(a->GetAsString(), longText);
    EXPECT_EQ(ds.GetCurrentTextView(2), "") << "no such column";

    // A row made after a deletion starts null, whatever the deleted row held; the others keep
    // their texts.
    ds.Append();
    // Only B is written, so A of this row is null; the end of the test checks that it has stayed
    // so.
    b->SetAsString("drugi");
    ds.First();
    ds.Delete();
    ds.Append();
    EXPECT_TRUE(a->GetIsNull());
    EXPECT_TRUE(b->GetIsNull());
    EXPECT_EQ(ds.GetCurrentTextView(0), "");
    ds.SetCurrentTextValue(0, "nowy");
    EXPECT_EQ(a->GetAsString(), "nowy");
    // With the first row deleted, the row of "drugi" has become the first one and the reused row
    // the second. "nowy" must have gone to the second only.
    ds.First();
    EXPECT_EQ(b->GetAsString(), "drugi");
    EXPECT_TRUE(a->GetIsNull());
}

// Extended cells keep every significant bit, and writing one disturbs neither neighbour.
TEST(TMDataSet, ExtendedCellsKeepTheirValuesExactly)
{
    const long double values[] = {
        1.0L / 3,
        -0.0L,
        std::numeric_limits<long double>::max(),
        std::numeric_limits<long double>::lowest(),
        std::numeric_limits<long double>::denorm_min(),
        std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN(),
    };
    TMDataSet ds(nullptr);
    for (const char* name : { "A", "X", "Y", "B" }) {
        TMField* f = ds.Fields()->Add();
        f->SetName(name);
        // The first letter picks the type: A and B are integers around the two extended columns X
        // and Y, so a write beyond either side of them hits a checked cell.
        f->SetType(*name == 'A' || *name == 'B' ? mftInteger : mftExtended);
    }
    ds.Open();
    for (long double v : values) {
        ds.Append();
        // In -1 all bits are set, so even one stray zero byte would change it.
        ds.SetCurrentIntegerFieldValue(0, -1, -1);
        ds.SetCurrentIntegerFieldValue(3, -1, -2);
        ds.SetCurrentExtendedFieldValue(1, -1, v);
        // The opposite sign makes the two extended neighbours differ, so a swap or an overlap
        // shows.
        ds.SetCurrentExtendedFieldValue(2, -1, -v);
    }
    int row = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++row) {
        const long double v = values[row];
        for (auto [column, want] : { std::pair { 1, v }, std::pair { 2, -v } }) {
            const long double got = ds.GetCurrentExtendedFieldValue(column, -1);
            // NaN compares unequal even to itself, so it needs its own check.
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << row;
            } else {
                EXPECT_EQ(got, want) << row << ' ' << column;
                // -0.0 equals 0.0 in a comparison; only the sign bit shows whether the sign was
                // kept.
                EXPECT_EQ(std::signbit(got), std::signbit(want)) << row << ' ' << column;
            }
        }
        EXPECT_EQ(ds.GetCurrentIntegerFieldValue(0, -1), -1);
        EXPECT_EQ(ds.GetCurrentIntegerFieldValue(3, -1), -2);
    }
}

// Rows filled as they are made keep their texts right behind them, growing in place over slab
// borders; a row whose texts grow after the next row was made moves them elsewhere. Every text
// reads back, long ones included, whichever way it was stored.
TEST(TMDataSet, RowTextsFilledInAnyOrderReadBack)
{
    constexpr int kRows = 3000;
    TMDataSet ds(nullptr);
    for (const char* name : { "T1", "N", "T2", "T3" })
        ds.Fields()->Add()->SetName(name);
    ds.Fields()->GetFields(1)->SetType(mftInteger);
    ds.Open();
    // The text follows from row and column, so it need not be stored for the check. Row 5, column
    // 2 gives 5 + 2 = 7 times 'h'; row 40, column 0 gives an empty text; each 97th row, beginning
    // with row 0, gets 5000 letters or slightly more.
    auto text = [](int row, int column) {
        const size_t length = row % 97 == 0 ? 5000 + size_t(column) : size_t(row % 40 + column);
        return std::string(length, char('a' + (row + column) % 26));
    };
    for (int r = 0; r < kRows; ++r) {
        ds.Append();
        ds.SetCurrentTextValue(0, text(r, 0));
        ds.SetCurrentIntegerFieldValue(1, -1, r);
        ds.SetCurrentTextValue(2, text(r, 2));
        if (r % 3 == 0 && r > 0) {
            // The row before gets its last text only now.
            ds.SetPosition(r - 1);
            ds.SetCurrentTextValue(3, text(r - 1, 3));
            ds.SetPosition(r);
        }
        // Rows 2, 5, 8 and so on skip their last text here and get it one turn later, when the
        // next row already exists: at r = 3 the block above fills row 2.
        if (r % 3 != 2)
            ds.SetCurrentTextValue(3, text(r, 3));
    }
    // Row 2999 is one of the skipped ones (2999 % 3 is 2) and has no row after it that would fill
    // it.
    ds.SetPosition(kRows - 1);
    ds.SetCurrentTextValue(3, text(kRows - 1, 3));
    int r = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++r) {
        ASSERT_EQ(ds.GetCurrentIntegerFieldValue(1, -1), r);
        for (int c : { 0, 2, 3 })
            ASSERT_EQ(ds.GetCurrentTextView(c), text(r, c)) << r << ' ' << c;
    }
    EXPECT_EQ(r, kRows);
}
