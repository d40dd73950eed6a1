// The data grid's rows, position, marks, read-only states and columns over an in-memory record
// set; the text grid.

#include "lib/grid/Juvgrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/lib/grid/JuvgridFixture.h"

namespace {

// Column indexes in the tests follow this order, so column 1 is NAZWA and column 3 is AKTYWNY.
// Reordering the names changes which field a numbered cell reads.
const std::initializer_list<const char*> kColumns = {"ID", "NAZWA", "ILOSC", "AKTYWNY"};

// Serves both case tables through their name field. GoogleTest wants these names unique within a
// suite and made of letters, digits or underscores, so a blank or hyphen in a case name stops the
// run.
template <class Case> std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

TEST(TMTextGrid, CellsComeFromTheEvents)
{
    TMTextGrid g(static_cast<TComponent*>(nullptr));
    EXPECT_EQ(g.Mode(), mgmNormal);
    EXPECT_EQ(g.Style(), mgsCellSelect);
    g.SetCols(2);
    g.SetRows(3);
    // The text carries both arguments in order, so for cell (1, 2) swapped column and row would
    // give "2:1" instead of "1:2".
    g.OnGetText = [](TObject*, int c, int r, AnsiString& t) { t = std::to_string(c) + ":" + std::to_string(r); };
    AnsiString t;
    g.DoGetText(1, 2, t);
    EXPECT_EQ(t, "1:2");
    EXPECT_EQ(g.Rows(), 3);
}

TEST(TMDataGrid, NewGridIsStaticRowSelectWithoutRows)
{
    TMDataGrid g(static_cast<TComponent*>(nullptr));
    EXPECT_EQ(g.Mode(), mgmStatic);
    EXPECT_EQ(g.Style(), mgsRowSelect);
    EXPECT_EQ(g.DataSet(), nullptr);
    // Without a record set there is nothing to count, so the asked 10 rows are dropped and the
    // count stays 0.
    g.SetRows(10);
    EXPECT_EQ(g.Rows(), 0);
    EXPECT_EQ(g.InternalMultiSelectedRows(), nullptr);
}

// --- rows and position follow the record set ---------------------------------------------------

struct RowsCase {
    const char* name;
    // Receives both sides, so one table can drive the record set and watch the grid, or the
    // reverse.
    std::function<void(TMDataSet&, TMDataGrid&)> act;
    // Expected state after the action; a selRow of -1 means the grid has no rows at all.
    int rows, selRow;
};

// GoogleTest picks this up by argument lookup and prints the case name in failures in place of the
// struct's raw bytes.
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class DataGridRows : public testing::TestWithParam<RowsCase> {};

// Starts from seven rows with row 0 selected, runs one action, then compares the grid's count and
// row with the case. The two ASSERT lines keep a broken start from being blamed on the action.
TEST_P(DataGridRows, FollowTheRecordSet)
{
    TMDataSet ds(nullptr);
    FillDataSet(ds, 7);
    TDataGridForm f(&ds, kColumns);
    ASSERT_EQ(f.g->Rows(), 7);
    ASSERT_EQ(f.g->GetSelRow(), 0);
    GetParam().act(ds, *f.g);
    EXPECT_EQ(f.g->Rows(), GetParam().rows);
    EXPECT_EQ(f.g->GetSelRow(), GetParam().selRow);
    // A closed record set or a detached grid leaves no shared position to compare, so those cases
    // stop at the row count and selection.
    if (ds.Active() && f.g->DataSet()) {
        EXPECT_EQ(ds.GetPosition(), f.g->GetSelRow()) << "the record set follows the grid too";
    }
}

const RowsCase kRowsCases[] = {
    {"SetRowsTakesTheCount", [](TMDataSet&, TMDataGrid& g) { g.SetRows(100); }, 7, 0},
    {"PositionMovesTheGrid", [](TMDataSet& ds, TMDataGrid&) { ds.SetPosition(4); }, 7, 4},
    {"LastMovesTheGrid", [](TMDataSet& ds, TMDataGrid&) { ds.Last(); }, 7, 6},
    {"AppendAddsARowAndMovesToIt", [](TMDataSet& ds, TMDataGrid&) { ds.Append(); }, 8, 7},
    {"InsertAddsARow",
     [](TMDataSet& ds, TMDataGrid&) {
         ds.SetPosition(2);
         // The new row takes position 2 and the old row 2 moves down to 3, so the selection stays
         // 2 while the count rises to 8.
         ds.Insert();
     },
     8, 2},
    {"DeleteLastRow",
     [](TMDataSet& ds, TMDataGrid&) {
         ds.Last();
         // Deleting row 6 of 0 to 6 leaves no row there, so the position falls back to 5, the new
         // last row.
         ds.Delete();
     },
     6, 5},
    {"ClearEmpties", [](TMDataSet& ds, TMDataGrid&) { ds.Clear(); }, 0, -1},
    {"CloseEmpties", [](TMDataSet& ds, TMDataGrid&) { ds.Close(); }, 0, -1},
    {"ReopenRebuilds",
     [](TMDataSet& ds, TMDataGrid&) {
         ds.Close();
         // The rows held before Close do not come back with Open, so the two appends make a set of
         // two rows with the position on row 1.
         ds.Open();
         ds.Append();
         ds.Append();
     },
     2, 1},
    {"DetachEmpties", [](TMDataSet&, TMDataGrid& g) { g.SetDataSet(nullptr); }, 0, -1},
    {"GridMovesTheRecordSet", [](TMDataSet&, TMDataGrid& g) { g.SetSelRow(5); }, 7, 5},
    {"NavigationMovesTheRecordSet",
     [](TMDataSet&, TMDataGrid& g) {
         g.Navigate(mgnDown, false, mgrNone, false);
         g.Navigate(mgnLastRow, false, mgrNone, false);
         // The selection goes from 0 to 1, then to 6, then back up to 5, and the record set has to
         // end there too.
         g.Navigate(mgnUp, false, mgrNone, false);
     },
     7, 5},
    {"SetSelRowPastTheEndClamps", [](TMDataSet&, TMDataGrid& g) { g.SetSelRow(50); }, 7, 6},
    {"ScrollUpdateHidesItsMoves",
     [](TMDataSet& ds, TMDataGrid&) {
         ds.BeginScrollUpdate();
         ds.SetPosition(5);
         ds.SetPosition(3);
         // The grid never leaves row 0. The shared check after the action also needs the record
         // set itself back on 0, so ending the bracket undoes the moves to 5 and 3.
         ds.EndScrollUpdate();
     },
     7, 0},
    {"QuickFindEndsOnTheFoundRow",
     [](TMDataSet& ds, TMDataGrid&) {
         ds.OnCompareCurrentValue = [](TMCustomDataSet* s, TMDSCompareResult& r) {
             const int id = s->FieldByName("ID")->GetAsInteger();
             // IDs rise with the row here, so the handler answers Before on rows 0 to 4, Equal on
             // row 5 and After on row 6.
             r = id < 5 ? mdscrBefore : id > 5 ? mdscrAfter : mdscrEqual;
         };
         ds.QuickFind();
     },
     7, 5},
    {"BulkChangeShowsOnlyAtItsEnd",
     [](TMDataSet& ds, TMDataGrid& g) {
         ds.BeginUpdate();
         ds.Append();
         ds.Append();
         EXPECT_EQ(g.Rows(), 7) << "frozen inside the bracket";
         // Both appended rows show up together here: the count goes from 7 straight to 9 and the
         // selection lands on the last one, row 8.
         ds.EndUpdate();
     },
     9, 8},
};

INSTANTIATE_TEST_SUITE_P(Actions, DataGridRows, testing::ValuesIn(kRowsCases), CaseName<RowsCase>);

TEST(TMDataGrid, GridMoveFiresSelectCellOnce)
{
    TMDataSet ds(nullptr);
    FillDataSet(ds, 7);
    TDataGridForm f(&ds, kColumns);
    int calls = 0;
    // Grid and record set follow each other, so a grid move comes back as a position change.
    // Counting calls shows that this echo does not report the same move twice.
    f.g->OnSelectCell = [&](TObject*) { ++calls; };
    f.g->Navigate(mgnDown, false, mgrNone, false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds.GetPosition(), 1);
}

TEST(TMDataGrid, DestroyedRecordSetLeavesAnEmptyGrid)
{
    // Allocated on the heap so that it can be destroyed while the grid on the form is still
    // attached to it.
    auto* ds = new TMDataSet(nullptr);
    FillDataSet(*ds, 7);
    TDataGridForm f(ds, kColumns);
    delete ds;
    EXPECT_EQ(f.g->DataSet(), nullptr);
    EXPECT_EQ(f.g->Rows(), 0);
    TDataGridForm::Flush(); // paints without a record set
}

TEST(TMDataGrid, CountThatChangesOnEveryQuestionDoesNotRecurse)
{
    // A source that fetches while it is asked: each question of the count answers more rows.
    TCountingDataSet ds(nullptr);
    FillDataSet(ds, 7);
    TDataGridForm f(&ds, kColumns);
    // Switched on after the form is built, so the set starts from a steady seven rows and grows
    // from here on.
    ds.growing = true;
    f.g->Invalidate();
    // The exact count depends on how often the grid asks, so the test requires growth and no
    // particular number.
    EXPECT_GT(f.g->Rows(), 7);
    // Back to a steady count before the form, and after it the record set, are destroyed at the
    // end of the scope.
    ds.growing = false;
}

// --- marks -------------------------------------------------------------------------------------

TEST(TMDataGrid, TwoGridsShareTheRecordSetsMarks)
{
    TMDataSet ds(nullptr);
    FillDataSet(ds, 7);
    TDataGridForm a(&ds, kColumns), b(&ds, kColumns);
    a.g->SetStyle(mgsMultiRowSelect);
    b.g->SetStyle(mgsMultiRowSelect);
    // Forgets the painting done so far, so that DrawnRows below can hold row 2 only if the mark
    // caused a repaint.
    a.g->ClearLog();
    b.g->ClearLog();

    a.g->MultiSelectRow(2, true, false);
    // Adds rows 4 and 5 to the mark on row 2; the loop below checks all three, so a range that
    // replaced earlier marks would fail.
    a.g->MultiSelectRange(4, 5, true, false);
    EXPECT_TRUE(ds.IsPositionBookmarked(2));
    for (int r : {2, 4, 5}) {
        EXPECT_TRUE(a.g->IsRowMultiSelected(r)) << r;
        EXPECT_TRUE(b.g->IsRowMultiSelected(r)) << r;
    }
    EXPECT_EQ(b.g->GetMultiSelectedRowCount(), ds.GetBookmarkCount());
    // Pending paints have to run before the drawn rows are read.
    TDataGridForm::Flush();
    EXPECT_TRUE(b.g->DrawnRows().count(2)) << "the other grid repaints the marked row";

    // A mark set on the record set shows in both; rows past the end cannot be marked.
    ds.SetPosition(6);
    // Marks the current position, row 6, which brings the marks to 2, 4, 5 and 6.
    ds.SetBookmark(true);
    EXPECT_TRUE(a.g->IsRowMultiSelected(6));
    b.g->InternalMultiSelectRow(7, true);
    b.g->InternalMultiSelectRow(-1, true);
    // Still the four marks from above, so neither row 7, one past the last, nor row -1 was added.
    EXPECT_EQ(ds.GetBookmarkCount(), 4);
    // Marked through one grid and cleared through the other, since the marks live in the record
    // set. Rows 4, 5 and 6 remain.
    b.g->MultiSelectRow(2, false, false);
    EXPECT_FALSE(a.g->IsRowMultiSelected(2));

    // Deleting a row moves the marks below it, in both grids.
    ds.SetPosition(3);
    // With row 3 gone, the marks on 4, 5 and 6 become 3, 4 and 5. Row 6 no longer exists and must
    // not keep a stale mark.
    ds.Delete();
    EXPECT_TRUE(b.g->IsRowMultiSelected(3));
    EXPECT_TRUE(a.g->IsRowMultiSelected(5));
    EXPECT_FALSE(a.g->IsRowMultiSelected(6));
}

// --- read-only record sets and fields ----------------------------------------------------------

struct ReadOnlyCase {
    const char* name;
    TMGridMode mode;
    // Either flag makes the cells read-only: the first is set on the grid, the second on the
    // record set.
    bool gridReadOnly, setReadOnly;
    // What the field itself asks for; the last two members are what the grid should answer after
    // applying mode and read-only flags.
    TMEditStyle fieldStyle;
    bool fieldAllowEdit;
    TMEditStyle style;
    bool allowEdit;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class DataGridReadOnly : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(DataGridReadOnly, EditStyle)
{
    const ReadOnlyCase& c = GetParam();
    TMDataSet ds(nullptr);
    FillDataSet(ds, 3);
    TDataGridForm f(&ds, kColumns);
    f.g->SetMode(c.mode);
    f.g->SetReadOnly(c.gridReadOnly);
    ds.ReadOnly = c.setReadOnly;
    TMField* name = ds.FieldByName("NAZWA");
    name->EditStyle = c.fieldStyle;
    name->AllowEdit = c.fieldAllowEdit;
    // Seeded with an editable answer, so the cases that expect a static style or a refusal pass
    // only if the call really writes its results.
    TMEditStyle style = mesEdit;
    bool allow = true;
    // Asks about NAZWA on row 1 while the record set stands on row 0, so the grid has to look at
    // another record and return.
    f.g->DoGetEditStyle(1, 1, style, allow);
    EXPECT_EQ(style, c.style);
    EXPECT_EQ(allow, c.allowEdit);
    EXPECT_EQ(ds.GetPosition(), 0) << "asked on row 1, back on row 0";
}

// Read-only reduces button, drop, calendar and up-down to a plain edit without typing, while
// static mode turns a button into static text. Check styles survive both. On a read-only record
// set a check even keeps its allow flag; the refusal appears in GetCheckState instead.
const ReadOnlyCase kReadOnlyCases[] = {
    {"NormalEdit", mgmNormal, false, false, mesEdit, true, mesEdit, true},
    {"NormalDrop", mgmNormal, false, false, mesDrop, true, mesDrop, true},
    {"FieldForbidsEditing", mgmNormal, false, false, mesEdit, false, mesEdit, false},
    {"ReadOnlySetButton", mgmNormal, false, true, mesButton, true, mesEdit, false},
    {"ReadOnlySetDrop", mgmNormal, false, true, mesDrop, true, mesEdit, false},
    {"ReadOnlySetCalendar", mgmNormal, false, true, mesCalendar, true, mesEdit, false},
    {"ReadOnlyGridUpDown", mgmNormal, true, false, mesUpDown, true, mesEdit, false},
    {"StaticHidesEditors", mgmStatic, false, false, mesButton, true, mesStatic, false},
    {"StaticCheckCannotEdit", mgmStatic, false, false, mesRightCheck, true, mesRightCheck, false},
    {"CheckOnReadOnlySetKeepsAllow", mgmNormal, false, true, mesLeftCheck, true, mesLeftCheck, true},
    {"StaticField", mgmNormal, false, false, mesStatic, true, mesStatic, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DataGridReadOnly, testing::ValuesIn(kReadOnlyCases), CaseName<ReadOnlyCase>);

TEST(TMDataGrid, CheckStateFromTheFieldGrayedWhenReadOnly)
{
    TMDataSet ds(nullptr);
    FillDataSet(ds, 3);
    TDataGridForm f(&ds, kColumns);
    struct {
        bool gridRO, setRO;
        int row;
        bool checked, enabled, grayed;
    } cases[] = {
        {false, false, 1, true, true, false},
        {false, false, 2, false, true, false},
        {false, true, 1, true, false, true},
        {true, false, 1, true, false, true},
    };
    for (const auto& c : cases) {
        f.g->SetReadOnly(c.gridRO);
        ds.ReadOnly = c.setRO;
        // The tri flag starts true and enabled starts false, against what the first cases expect,
        // so a call that left them untouched would be noticed.
        bool checked = false, tri = true, enabled = false, grayed = false;
        f.g->GetCheckState(3, c.row, checked, tri, enabled, grayed);
        EXPECT_EQ(checked, c.checked) << c.row << c.gridRO << c.setRO;
        EXPECT_FALSE(tri);
        EXPECT_EQ(enabled, c.enabled) << c.row << c.gridRO << c.setRO;
        EXPECT_EQ(grayed, c.grayed) << c.row << c.gridRO << c.setRO;
    }
    // A handler that enables the box cannot beat a read-only record set.
    f.g->OnGetCheckStateEx = [](TObject*, int, int, bool&, bool& e, bool& g) { e = true, g = false; };
    bool checked, tri, enabled, grayed;
    // The last pass of the loop left the grid read-only and the record set writable, and this is
    // the state the handler is up against.
    f.g->GetCheckState(3, 1, checked, tri, enabled, grayed);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(grayed);
}

// --- columns -----------------------------------------------------------------------------------

TEST(TMDataGrid, ColumnsShowTheFieldsNamedByTheSections)
{
    TMDataSet ds(nullptr);
    FillDataSet(ds, 3);
    // The names differ on purpose from the fields: one is lower case with blanks around it, and
    // BRAK has no field in the set.
    TDataGridForm f(&ds, {"NAZWA", " id ", "BRAK", "ILOSC"});
    // Hiding NAZWA shifts the rest left: grid column 0 is the ID section, 1 is BRAK and 2 is
    // ILOSC.
    f.header->Sections()->GetSections(0)->SetActive(false);
    TDataGridForm::Flush();
    ASSERT_EQ(f.g->Cols(), 3);
    auto text = [&](int col, int row) {
        AnsiString t;
        f.g->DoGetText(col, row, t);
        return t;
    };
    // Row 2 holds ID 2, so " id " found its field despite the blanks and the case.
    EXPECT_EQ(text(0, 2), "2");
    EXPECT_EQ(text(1, 2), "") << "no field of that name";
    EXPECT_EQ(text(2, 1), "1,5");

    int asked = 0;
    // Fills in column 1 alone, the one whose section name matches no field, and counts how often a
    // single text read asks.
    f.g->OnGetFieldByColumn = [&](TMDataGrid*, TMField*& field, TMCustomDataSet* set, int col) {
        ++asked;
        if (col == 1)
            field = set->FieldByName("NAZWA");
    };
    EXPECT_EQ(text(1, 2), "n2");
    EXPECT_EQ(asked, 1);
    // Texts of rows 1 and 2 were read above, yet the record set is still on its first row.
    EXPECT_EQ(ds.GetPosition(), 0);

    // Without a header only the handler names fields.
    TDataGridForm bare(&ds, kColumns, false);
    EXPECT_EQ(bare.g->DoGetFieldByColumn(&ds, 0), nullptr);
}

} // namespace
