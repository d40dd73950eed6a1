// Painting the data grid: what a change repaints, check boxes from fields, the cursor moves of
// one paint and rows the record set cannot reach.

#include "lib/grid/Juvgrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

#include "tests/lib/grid/JuvgridFixture.h"
#include "platform/ui/UiTestSupport.h"

namespace {

using TCells = std::set<std::pair<int, int>>;

// Being a namespace-scope object, the list keeps its array of names alive for the whole run. The
// order gives the column numbers used below: ID is 0, AKTYWNY is 3.
const std::initializer_list<const char*> kColumns = {"ID", "NAZWA", "ILOSC", "AKTYWNY"};

TCells AllCellsOfRow(int row)
{
    TCells cells;
    for (int c = 0; c < 4; ++c)
        cells.insert({c, row});
    return cells;
}

// One change and the exact cells it may repaint. The optional prepare step alters the form
// beforehand, and its own repaints are not counted.
struct RepaintCase {
    const char* name;
    bool header;
    std::function<void(TMDataSet&)> change;
    TCells cells;
    std::function<void(TDataGridForm&)> prepare = nullptr;
};

// Found by the test library through argument lookup, so a failing case is printed by name.
void PrintTo(const RepaintCase& c, std::ostream* os) { *os << c.name; }

class DataGridRepaint : public testing::TestWithParam<RepaintCase> {};

TEST_P(DataGridRepaint, RepaintsOnlyWhatChanged)
{
    TMDataSet ds(nullptr);
    FillDataSet(ds, 7);
    TDataGridForm f(&ds, kColumns, GetParam().header);
    // With no header there are no sections to provide columns, so their number is set by hand.
    if (!GetParam().header)
        f.g->SetCols(4);
    if (GetParam().prepare)
        GetParam().prepare(f);
    // Row 2 is made current and everything pending is painted before the log is cleared. Without
    // that order the repaints of the set-up would be taken for those of the change.
    ds.SetPosition(2);
    TDataGridForm::Flush();
    f.g->ClearLog();
    GetParam().change(ds);
    TDataGridForm::Flush();
    // A set, so a cell drawn twice counts once; the comparison is about which cells, not how
    // often.
    const TCells drawn(f.g->drawn.begin(), f.g->drawn.end());
    EXPECT_EQ(drawn, GetParam().cells);
}

// All changes hit row 2, which is why writing "n2" changes nothing. With section 1 inactive NAZWA
// has no column, and ILOSC moves up from column 2 to column 1, hence {1, 2} for it.
const RepaintCase kRepaintCases[] = {
    {"FieldChangeRepaintsItsCell", true, [](TMDataSet& ds) { ds.FieldByName("NAZWA")->SetAsString("x"); },
     {{1, 2}}},
    {"EqualValueRepaintsNothing", true, [](TMDataSet& ds) { ds.FieldByName("NAZWA")->SetAsString("n2"); }, {}},
    {"FieldOfAnInactiveSectionRepaintsNothing", true,
     [](TMDataSet& ds) { ds.FieldByName("NAZWA")->SetAsString("x"); }, {},
     [](TDataGridForm& f) { f.header->Sections()->GetSections(1)->SetActive(false); }},
    {"FieldBehindAMovedSectionRepaintsItsColumn", true,
     [](TMDataSet& ds) { ds.FieldByName("ILOSC")->SetAsFloat(9); }, {{1, 2}},
     [](TDataGridForm& f) { f.header->Sections()->GetSections(1)->SetActive(false); }},
    {"RefreshAllRepaintsTheRow", true, [](TMDataSet& ds) { ds.Fields()->RefreshAll(); }, AllCellsOfRow(2)},
    {"WithoutHeaderNothing", false, [](TMDataSet& ds) { ds.FieldByName("NAZWA")->SetAsString("x"); }, {}},
    {"MarkRepaintsItsRow", true, [](TMDataSet& ds) { ds.SetBookmark(true); }, AllCellsOfRow(2)},
};

INSTANTIATE_TEST_SUITE_P(Changes, DataGridRepaint, testing::ValuesIn(kRepaintCases),
                         [](const testing::TestParamInfo<RepaintCase>& i) { return std::string(i.param.name); });

TEST(TMDataGridPaint, CheckCellsShowTheFieldsValue)
{
    TMDataSet ds(nullptr);
    FillDataSet(ds, 4);
    TDataGridForm f(&ds, kColumns);
    TBitmap bmp;
    GrabControl(f.g, bmp);
    // One box per existing row, though a fifth row would fit.
    ASSERT_EQ(f.g->checks.size(), 4u);
    for (const auto& c : f.g->checks) {
        EXPECT_EQ(c.checked, c.row % 2 == 1) << c.row;
        EXPECT_FALSE(c.grayed) << c.row;
    }
    ds.ReadOnly = true;
    f.g->ClearLog();
    GrabControl(f.g, bmp);
    ASSERT_EQ(f.g->checks.size(), 4u);
    for (const auto& c : f.g->checks)
        EXPECT_TRUE(c.grayed) << "a read-only record set grays row " << c.row;
}

// A check column scrolled nearly out of view at the right shows 3 pixels of itself and leaves
// the column before it as it is without the check boxes.
TEST(TMDataGridPaint, CheckColumnCutOffAtTheRightPaintsOnlyInsideItself)
{
    TMDataSet ds(nullptr);
    FillDataSet(ds, 4);
    TDataGridForm f(&ds, kColumns);
    // 50 + 97 + 50 = 197, which leaves 3 of the 200 pixels for the check column.
    f.header->Sections()->GetSections(1)->SetSize(97); // AKTYWNY from 197 on, the client ends at 200
    TDataGridForm::Flush();
    TMField* check = ds.FieldByName("AKTYWNY");
    // Paints the whole grid anew with the given style for the check field. The log is cleared
    // first, so the checks counted belong to this picture.
    auto shot = [&](TMEditStyle style, TBitmap& bmp) {
        check->EditStyle = style;
        f.g->ClearLog();
        f.g->Invalidate();
        GrabControl(f.g, bmp);
    };
    TBitmap with, without;
    shot(mesRightCheck, with);
    ASSERT_EQ(f.g->checks.size(), 4u) << "the column shows";
    shot(mesEdit, without);
    // Covers the four rows of 20 pixels and stops just short of the check column, the only part
    // that may differ.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 197; ++x)
            ASSERT_EQ(with.Canvas()->Pixel(x, y), without.Canvas()->Pixel(x, y)) << x << ", " << y;
}

TEST(TMDataGridPaint, PaintMovesTheRecordSetOncePerRowAndFindsFieldsOnce)
{
    TCountingDataSet ds(nullptr);
    FillDataSet(ds, 50);
    TDataGridForm f(&ds, kColumns);
    int lookups = 0;
    // Leaves the field reference as it is and merely counts, so the grid still finds the fields by
    // itself.
    f.g->OnGetFieldByColumn = [&](TMDataGrid*, TMField*&, TMCustomDataSet*, int) { ++lookups; };
    f.g->SetSelRow(20); // five rows show: 16..20
    ASSERT_EQ(f.g->TopRow(), 16);
    // Moves made by filling and selecting are left out of the count.
    ds.moves = 0;
    TBitmap bmp;
    GrabControl(f.g, bmp);
    const std::set<int> rows = f.g->DrawnRows();
    EXPECT_EQ(rows, (std::set<int>{16, 17, 18, 19, 20}));
    // One move to the top row, one to each further row, one back to the current row.
    EXPECT_LE(ds.moves, int(rows.size()) + 1);
    // Four in total, not one for each of the 20 cells drawn.
    EXPECT_EQ(lookups, 4) << "one look-up per column for the paint";
    EXPECT_EQ(ds.GetPosition(), 20);
    EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
}

TEST(TMDataGridPaint, UnreachableRowsArePaintedAsBackground)
{
    TCountingDataSet ds(nullptr);
    FillDataSet(ds, 5);
    TDataGridForm f(&ds, kColumns);
    // Cells with data become lime while the grid's own colour is white, so a white pixel tells an
    // empty area from a painted cell.
    f.g->OnGetColors = [](TObject*, int, int, TColor& bg, TColor&, bool) { bg = clLime; };
    TBitmap bmp;
    GrabControl(f.g, bmp);
    // A request for row 3 or 4 now ends on row 2 while the count stays 5, so the position reached
    // is what gives the missing rows away.
    ds.reachable = 3; // rows 3 and 4 vanish under the grid, which is not told
    f.g->ClearLog();
    GrabControl(f.g, bmp);
    for (int row : {3, 4}) {
        const TRect cell = f.g->CellRect(1, row);
        bool painted = false;
        // Looks for a white rectangle that starts at or before the cell and spans its height, with
        // one pixel of tolerance at the bottom.
        for (const auto& [r, color] : f.g->backgrounds)
            painted |= r.Left <= cell.Left && r.Top <= cell.Top && r.Bottom >= cell.Bottom - 1 && color == clWhite;
        EXPECT_TRUE(painted) << "row " << row;
        // The mask drops everything above the three colour bytes before comparing.
        EXPECT_EQ(TColor(ColorToRGB(bmp.Canvas()->Pixel(cell.Left + 10, cell.Top + 5)) & 0xFFFFFF), TColor(0xFFFFFF))
            << "row " << row;
    }
    // This point lies in column 1 of row 0, which is still reachable and must keep its lime.
    EXPECT_EQ(TColor(ColorToRGB(bmp.Canvas()->Pixel(60, 5)) & 0xFFFFFF), TColor(ColorToRGB(clLime) & 0xFFFFFF));
}

} // namespace
