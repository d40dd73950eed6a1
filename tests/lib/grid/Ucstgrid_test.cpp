/*
 * Checks a string grid control for its cell counts, clamped setters, keyboard navigation, row
 * selection and painting. Tests of pure logic build an ownerless grid on the stack, while those
 * that scroll, select or paint mostly go through a fixture that puts the grid on a shown form.
 * Navigation tests drive the grid by command and then read back the selected cell and the scroll
 * position. Painting tests render the control into a bitmap and compare single pixels, or log
 * which event handlers ran. Pixel positions and row numbers in the expectations follow from the
 * fixture's 50 by 20 pixel cells, so changing those sizes breaks them.
 */
#include "lib/grid/Ucstgrid.h"

#include <gtest/gtest.h>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiScroll.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// Resolves system colours such as clWindow to real ones and drops the top byte, so that a pixel
// read from a bitmap and a colour constant compare equal.
TColor Rgb(TColor c) { return TColor(ColorToRGB(c) & 0xFFFFFF); }

/// A grid of `cols` x `rows` 50-pixel columns on a shown form.
struct TGridForm {
    // The destructor deletes only the form; the grid is created with the form as its owner and
    // goes with it.
    TForm* form = new TForm(nullptr);
    TMCustomGrid* g = new TMCustomGrid(static_cast<TComponent*>(form));
    int selectCalls = 0;

    // The default size holds 200 / 50 = 4 columns and 100 / 20 = 5 rows. Scroll bars are off so
    // that they take none of that area, and the form is 20 pixels larger each way so that it does
    // not cut the grid off.
    TGridForm(int cols, int rows, int width = 200, int height = 100)
    {
        form->SetClientWidth(width + 20);
        form->SetClientHeight(height + 20);
        g->SetParent(form);
        g->SetBounds(0, 0, width, height);
        g->SetScrollBars(ssNone);
        g->SetCols(cols);
        g->SetRows(rows);
        g->SetDefaultColWidth(50);
        g->SetRowHeight(20);
        // Captures this, so the fixture must stay where it was built. It is installed after the
        // counts are set, so selectCalls starts with whatever showing the form announces; tests
        // that need an exact count reset it first.
        g->OnSelectCell = [this](TObject*) { ++selectCalls; };
        form->Show();
        // Lets the messages queued by showing the form run before the test body starts.
        Application()->ProcessMessages();
    }
    ~TGridForm() { delete form; }
};

// The logical counts can be 0 while ColCount and RowCount stay at 1, so code that asks whether the
// grid is empty must use Cols and Rows.
TEST(TMCustomGrid, NewGridHasNoLogicalCells)
{
    TGridForm f(0, 0);
    EXPECT_EQ(f.g->Cols(), 0);
    EXPECT_EQ(f.g->Rows(), 0);
    EXPECT_EQ(f.g->ColCount(), 1);
    EXPECT_EQ(f.g->RowCount(), 1);
    EXPECT_EQ(f.g->GetSelCol(), -1);
    EXPECT_EQ(f.g->GetSelRow(), -1);
    EXPECT_EQ(f.g->GetMultiSelectedRowCount(), 0);
    // Starting from 5 proves that a failed hit test writes -1 to both outputs instead of leaving
    // them alone.
    int c = 5, r = 5;
    EXPECT_FALSE(f.g->ClientToCell(10, 10, c, r));
    EXPECT_EQ(c, -1);
    EXPECT_EQ(r, -1);
}

TEST(TMCustomGrid, SettersClampTheirValues)
{
    TMCustomGrid g(static_cast<TComponent*>(nullptr));
    // One setter and getter pair with the value written and the value expected back. All entries
    // act on the same grid, one after another.
    struct Row {
        std::function<void(int)> set;
        std::function<int()> get;
        int in, out;
    };
    // The pairs mark the limits: lines per row 1 to 10, grid line size 0 to 3, graphic reserve 1
    // to 256, check box width at most 1000, and negative row or column counts become 0.
    const std::vector<Row> rows = {
        {[&](int v) { g.SetLinesPerRow(v); }, [&] { return g.LinesPerRow(); }, 0, 1},
        {[&](int v) { g.SetLinesPerRow(v); }, [&] { return g.LinesPerRow(); }, 11, 10},
        {[&](int v) { g.SetGridLineSize(v); }, [&] { return g.GridLineSize(); }, 7, 3},
        {[&](int v) { g.SetGridLineSize(v); }, [&] { return g.GridLineSize(); }, -1, 0},
        {[&](int v) { g.SetGraphicHeightReserve(v); }, [&] { return g.GraphicHeightReserve(); }, 0, 1},
        {[&](int v) { g.SetGraphicHeightReserve(v); }, [&] { return g.GraphicHeightReserve(); }, 300, 256},
        {[&](int v) { g.SetCheckboxWidth(v); }, [&] { return g.CheckboxWidth(); }, 2000, 1000},
        {[&](int v) { g.SetRows(v); }, [&] { return g.Rows(); }, -5, 0},
        {[&](int v) { g.SetCols(v); }, [&] { return g.Cols(); }, -1, 0},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].set(rows[i].in);
        EXPECT_EQ(rows[i].get(), rows[i].out) << "row " << i;
    }
}

TEST(TMCustomGrid, RowHeightFollowsLinesUntilWritten)
{
    TMCustomGrid g(static_cast<TComponent*>(nullptr));
    const int one = g.RowHeight();
    EXPECT_EQ(one, g.TextLineHeight(0) + g.GridLineSize());
    g.SetLinesPerRow(2);
    // An automatic height is the sum of the text line heights plus the grid line, and the literal
    // 1 holds only while the line size is 1.
    EXPECT_EQ(g.RowHeight(), g.TextLineHeight(0) + g.TextLineHeight(1) + 1);
    EXPECT_FALSE(g.IsRowHeightStored());
    // Writing a height ends the automatic mode for good here: the height becomes a stored
    // property, and going to three lines leaves it at 40.
    g.SetRowHeight(40);
    EXPECT_FALSE(g.AutoRowHeight());
    EXPECT_TRUE(g.IsRowHeightStored());
    g.SetLinesPerRow(3);
    EXPECT_EQ(g.RowHeight(), 40);
}

TEST(TMCustomGrid, TreeNeedsBothEvents)
{
    TMCustomGrid g(static_cast<TComponent*>(nullptr));
    g.SetRows(3);
    // This handler answers 1 for any row, so a result of -1 must come from the grid itself: first
    // because the second event is unset, later because row 3 lies past the last row, 2.
    g.OnGetTreeNodeState = [](TObject*, int, int& level, bool&, bool&) { level = 1; };
    bool hc, ie;
    EXPECT_FALSE(g.TreeCapable());
    EXPECT_EQ(g.GetTreeNodeLevelAndState(0, hc, ie), -1);
    g.OnExpandOrCollapseTreeBranch = [](TObject*, int, int&, bool) {};
    EXPECT_TRUE(g.TreeCapable());
    EXPECT_EQ(g.GetTreeNodeLevelAndState(0, hc, ie), 1);
    EXPECT_EQ(g.GetTreeNodeLevelAndState(3, hc, ie), -1);
}

TEST(TMCustomGrid, ImagesEventOnlyForColumnZero)
{
    TMCustomGrid g(static_cast<TComponent*>(nullptr));
    g.SetCols(2);
    g.SetRows(1);
    int calls = 0;
    // The event receives no column, only a row, which is why asking for column 1 must not reach
    // it.
    g.OnGetImages = [&](TObject*, int, int&, int&, int&, int&, bool) { ++calls; };
    bool s = false, p = false;
    int a = -1, b = -1, c = -1, d = -1;
    g.DoGetImages(1, 0, s, p, a, b, c, d, false);
    EXPECT_EQ(calls, 0);
    g.DoGetImages(0, 0, s, p, a, b, c, d, false);
    EXPECT_EQ(calls, 1);
}

// --- navigation --------------------------------------------------------------------------------

TEST(TMCustomGridNav, StaticRowSelectScrollsSidewaysAndReturnMovesDown)
{
    TGridForm f(8, 10); // 8 columns of 50 in 200 pixels
    f.g->SetMode(mgmStatic);
    f.g->SetStyle(mgsRowSelect);
    // With row selection in static mode, Right scrolls the view instead of moving within it, and
    // the selected column follows LeftCol: both go from 0 to 1.
    f.g->Navigate(mgnRight, false, mgrNone, false);
    EXPECT_EQ(f.g->LeftCol(), 1);
    EXPECT_EQ(f.g->GetSelCol(), 1);
    EXPECT_EQ(f.g->GetSelRow(), 0);
    f.g->Navigate(mgnReturn, false, mgrNone, false);
    EXPECT_EQ(f.g->GetSelRow(), 1);
    EXPECT_EQ(f.g->GetSelCol(), f.g->LeftCol());
    f.g->Navigate(mgnLeft, false, mgrNone, false);
    EXPECT_EQ(f.g->LeftCol(), 0);
    EXPECT_EQ(f.g->GetSelCol(), 0);
}

// The horizontal bar scrolls the grid as far as its last columns fill it, and its thumb then
// stands at the bar's end.
TEST(TMCustomGridNav, HorizontalBarEndsWhereTheLastColumnsFillTheGrid)
{
    TGridForm f(8, 3); // 8 x 50 pixels in 200: columns 4 to 7 fill the grid
    f.g->SetScrollBars(ssHorizontal);
    // Six steps are more than the range allows: with 8 columns and 4 visible, LeftCol must stop at
    // 8 - 4 = 4.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(SimulateScrollBar(f.g->Handle(), SB_HORZ, SB_LINEDOWN));
    EXPECT_EQ(f.g->LeftCol(), 4);
    ASSERT_TRUE(SimulateScrollBar(f.g->Handle(), SB_HORZ, SB_BOTTOM));
    EXPECT_EQ(f.g->LeftCol(), 4);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(FlatSB_GetScrollInfo(f.g->Handle(), SB_HORZ, &si));
    // By the Windows convention, the highest position a thumb can reach is nMax - nPage + 1.
    EXPECT_EQ(si.nPos + int(si.nPage), si.nMax + 1) << "the thumb reaches the end";
    ASSERT_TRUE(SimulateScrollBar(f.g->Handle(), SB_HORZ, SB_LINEUP));
    EXPECT_EQ(f.g->LeftCol(), 3);
}

TEST(TMCustomGridNav, DefaultMovesTable)
{
    // A start cell, one command and the cell expected after it.
    struct Case {
        TMGridNavigation nav;
        int col, row; // start
        int expCol, expRow;
    };
    // 4 x 20 cells, 5 rows visible.
    const Case cases[] = {
        {mgnReturn, 3, 0, 0, 1},   {mgnReturn, 3, 19, 3, 19}, {mgnPrevious, 0, 1, 3, 0},
        {mgnPrevious, 0, 0, 0, 0}, {mgnRight, 3, 0, 3, 0},    {mgnUp, 0, 0, 0, 0},
        {mgnDown, 1, 2, 1, 3},     {mgnLastCell, 0, 0, 3, 19}, {mgnFirstRow, 2, 3, 2, 0},
        {mgnPgDown, 0, 0, 0, 4},
    };
    // Return in the last column wraps to the next row, (3,0) to (0,1), and Previous undoes that;
    // at the grid's two ends both stay put. Page Down from row 0 stops at row 4, the last of the
    // five visible.
    for (const Case& c : cases) {
        // A new grid for each case, so no scroll position or selection carries over.
        TGridForm f(4, 20, 200, 100);
        f.g->SetSelCol(c.col);
        f.g->SetSelRow(c.row);
        f.g->Navigate(c.nav, false, mgrNone, false);
        EXPECT_EQ(f.g->GetSelCol(), c.expCol) << "nav " << int(c.nav);
        EXPECT_EQ(f.g->GetSelRow(), c.expRow) << "nav " << int(c.nav);
    }
}

TEST(TMCustomGridNav, PageDownGoesToLastVisibleRowFirst)
{
    TGridForm f(1, 20, 200, 100); // 5 rows visible
    f.g->Navigate(mgnPgDown, false, mgrNone, false);
    EXPECT_EQ(f.g->GetSelRow(), 4);
    EXPECT_EQ(f.g->TopRow(), 0);
    f.g->Navigate(mgnPgDown, false, mgrNone, false);
    // A page is as many rows as stay below the client height: 4 rows of 20 in 100 pixels.
    EXPECT_EQ(f.g->GetSelRow(), 7);
    // With five rows visible from row 3, the selected row 7 is again the bottom one.
    EXPECT_EQ(f.g->TopRow(), 3);
}

TEST(TMCustomGridNav, DownOnLastRowScrollsItBackIntoView)
{
    TGridForm f(1, 20);
    f.g->SetSelRow(19);
    // Scrolls the view only: the selection stays on row 19, now out of sight. Down cannot move it
    // further but must still bring it into view, which puts the top row at 20 - 5 = 15.
    f.g->Navigate(mgnScrollFirstRow, false, mgrNone, false);
    EXPECT_EQ(f.g->TopRow(), 0);
    f.g->Navigate(mgnDown, false, mgrNone, false);
    EXPECT_EQ(f.g->GetSelRow(), 19);
    EXPECT_EQ(f.g->TopRow(), 15);
}

TEST(TMCustomGridNav, HandlerRedirectsMove)
{
    TGridForm f(3, 3);
    // The cell is passed by reference. Once handled is set, the written cell replaces the default
    // target, so Down from (0,0) lands on (2,2) and not on (0,1).
    f.g->OnNavigation = [](TObject*, TMGridNavigation nav, int& c, int& r, int&, int&, bool&, bool& handled) {
        if (nav == mgnDown) {
            c = 2;
            r = 2;
            handled = true;
        }
    };
    f.g->Navigate(mgnDown, false, mgrNone, false);
    EXPECT_EQ(f.g->GetSelCol(), 2);
    EXPECT_EQ(f.g->GetSelRow(), 2);
}

TEST(TMCustomGridNav, EditorModeByGridMode)
{
    TMCustomGrid g(static_cast<TComponent*>(nullptr));
    g.SetCols(3);
    g.SetRows(3);
    // DefaultNavigation takes the cell, the scroll position and the editor flag by reference, so
    // it can be tried without a window. The flag is set again before each call because the call
    // overwrites it.
    int c = 0, r = 0, l = 0, t = 0;
    bool ed = true;
    g.DefaultNavigation(mgnRight, c, r, l, t, ed);
    EXPECT_FALSE(ed) << "normal mode closes the editor on leaving the cell";
    ed = true;
    c = 1;
    g.DefaultNavigation(mgnNoMove, c, r, l, t, ed);
    EXPECT_TRUE(ed) << "normal mode keeps it on the same cell";
    // Prefer-edit mode opens the editor after a move even if it was closed, while static mode
    // closes it even when the cell stays the same.
    g.SetMode(mgmPreferEdit);
    ed = false;
    g.DefaultNavigation(mgnRight, c, r, l, t, ed);
    EXPECT_TRUE(ed);
    g.SetMode(mgmStatic);
    ed = true;
    g.DefaultNavigation(mgnNoMove, c, r, l, t, ed);
    EXPECT_FALSE(ed);
}

TEST(TMCustomGridNav, SetSelRowClampsAndIgnoresEmptyGrid)
{
    TGridForm f(2, 5);
    f.g->SetSelRow(50);
    EXPECT_EQ(f.g->GetSelRow(), 4);
    // Columns without rows still count as empty: there is no row to clamp to, so the selection
    // stays at -1 and the handler is not called.
    TGridForm e(2, 0);
    e.g->SetSelRow(3);
    EXPECT_EQ(e.g->GetSelRow(), -1);
    EXPECT_EQ(e.selectCalls, 0);
}

TEST(TMCustomGridNav, SelectCellShowsTheNewCellToTheHandler)
{
    TGridForm f(3, 3);
    // -9 is no cell index, so the checks also fail if the handler never runs.
    int seenCol = -9, seenRow = -9;
    f.g->OnSelectCell = [&](TObject*) {
        seenCol = f.g->GetSelCol();
        seenRow = f.g->GetSelRow();
    };
    f.g->Navigate(mgnLastCell, false, mgrNone, false);
    EXPECT_EQ(seenCol, 2);
    EXPECT_EQ(seenRow, 2);
}

// An exception from the handler must pass through Navigate without leaving the grid in a state
// where later moves go unannounced.
TEST(TMCustomGridNav, FailingSelectHandlerLeavesTheGridSelectable)
{
    TGridForm f(3, 3);
    bool fail = true;
    f.g->OnSelectCell = [&](TObject*) {
        ++f.selectCalls;
        if (fail)
            throw Exception("odmowa");
    };
    EXPECT_THROW(f.g->Navigate(mgnDown, false, mgrNone, false), Exception);
    fail = false;
    // The failed move was counted before the throw, so the counter has to start over.
    f.selectCalls = 0;
    f.g->Navigate(mgnRight, false, mgrNone, false);
    EXPECT_EQ(f.selectCalls, 1) << "the next move is announced again";
    EXPECT_EQ(f.g->GetSelCol(), 1);
}

// --- multi-row selection -----------------------------------------------------------------------

TEST(TMCustomGridMulti, RangeSelectsExactlyAndFiresOnce)
{
    TGridForm f(1, 10);
    f.g->SetStyle(mgsMultiRowSelect);
    // Row 8 is selected beforehand so that the range call has something to drop.
    f.g->MultiSelectRow(8, true, false);
    f.selectCalls = 0;
    // The bounds are given in reverse; the result is still rows 2 to 5 in ascending order,
    // announced once for the whole range.
    f.g->MultiSelectRange(5, 2, true, true);
    EXPECT_EQ(f.selectCalls, 1);
    ASSERT_EQ(f.g->GetMultiSelectedRowCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.g->GetMultiSelectedRows(i), 2 + i);
    // Valid indexes are 0 to 3 here; one past the end gives -1.
    EXPECT_EQ(f.g->GetMultiSelectedRows(4), -1);
    EXPECT_FALSE(f.g->IsRowMultiSelected(8));
}

TEST(TMCustomGridMulti, ShiftStyleNavigationExtendsFromAnchor)
{
    TGridForm f(1, 10);
    f.g->SetStyle(mgsMultiRowSelect);
    f.g->SetSelRow(3);
    // The last argument decides whether the anchor moves to the new row. It is set at row 3 here,
    // and the two Downs below leave it there, so the range grows to rows 3 to 5.
    f.g->Navigate(mgnNoMove, false, mgrOnlyRow, true);
    EXPECT_EQ(f.g->GetMRAnchor(), 3);
    f.g->Navigate(mgnDown, true, mgrOnlyRange, false);
    f.g->Navigate(mgnDown, true, mgrOnlyRange, false);
    EXPECT_EQ(f.g->GetSelRow(), 5);
    ASSERT_EQ(f.g->GetMultiSelectedRowCount(), 3);
    EXPECT_EQ(f.g->GetMultiSelectedRows(0), 3);
    EXPECT_EQ(f.g->GetMultiSelectedRows(2), 5);
    // Toggling adds row 6 without clearing the range, giving four rows, and takes the anchor
    // along.
    f.g->Navigate(mgnDown, false, mgrToggleRow, true);
    EXPECT_EQ(f.g->GetMultiSelectedRowCount(), 4);
    EXPECT_EQ(f.g->GetMRAnchor(), 6);
}

TEST(TMCustomGridMulti, OutsideMultiStyleTheCurrentRowIsTheSelection)
{
    TGridForm f(1, 10);
    f.g->SetSelRow(4);
    EXPECT_EQ(f.g->GetMultiSelectedRowCount(), 1);
    EXPECT_EQ(f.g->GetMultiSelectedRows(0), 4);
    EXPECT_TRUE(f.g->IsRowMultiSelected(4));
    // Without the multi-row style there is no separate set of rows, so selecting a row moves the
    // current row.
    f.g->MultiSelectRow(7, true, true);
    EXPECT_EQ(f.g->GetSelRow(), 7);
}

TEST(TMCustomGridMulti, ShrinkingRowsDropsSelectedRowsAndAnchor)
{
    TGridForm f(1, 10);
    f.g->SetStyle(mgsMultiRowSelect);
    f.g->MultiSelectAll(true);
    f.g->SetMRAnchor(9);
    // Rows 4 to 9 leave the selection, and the anchor, which stood on row 9, is pulled back to the
    // new last row, 3.
    f.g->SetRows(4);
    EXPECT_EQ(f.g->GetMultiSelectedRowCount(), 4);
    EXPECT_EQ(f.g->GetMRAnchor(), 3);
}

// --- painting ----------------------------------------------------------------------------------

TEST(TMCustomGridPaint, CellsAndLinesAndEmptyArea)
{
    TGridForm f(2, 2, 200, 100); // cells end at x 100, y 40
    f.g->SetColor(clWhite);
    f.g->SetGridLineColor(clRed);
    f.g->SetGridLineSize(2);
    f.g->SetRowHeight(20);
    // Recolours only cell (1,1), which covers x 50 to 99 and y 20 to 39. Grid lines lie inside a
    // cell at its right and bottom edges, hence the samples at x 49 and y 19.
    f.g->OnGetColors = [](TObject*, int c, int r, TColor& bg, TColor&, bool) {
        if (c == 1 && r == 1)
            bg = clLime;
    };
    TBitmap bmp;
    GrabControl(f.g, bmp);
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(70, 30)), Rgb(clLime));
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(49, 5)), Rgb(clRed)) << "vertical line";
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(70, 19)), Rgb(clRed)) << "horizontal line";
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(150, 19)), Rgb(clWhite)) << "both lines: no continuation";
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(50, 80)), Rgb(clWhite)) << "area below the rows";

    // With only horizontal lines left they run on past the last column at x 100, so the pixel at x
    // 150 changes from white to red.
    f.g->SetShowVerticalLine(false);
    GrabControl(f.g, bmp);
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(150, 19)), Rgb(clRed)) << "horizontal lines continue";
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(49, 25)), Rgb(clWhite));
}

TEST(TMCustomGridPaint, UnselectedCellsInTheWindowColour)
{
    TGridForm f(2, 2, 200, 100);
    // If both system colours were the same, the checks below could not tell a window background
    // from a button-face one.
    ASSERT_NE(Rgb(clWindow), Rgb(clBtnFace));
    EXPECT_EQ(f.g->Color(), clWindow);
    TBitmap bmp;
    GrabControl(f.g, bmp);
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(70, 30)), Rgb(clWindow)) << "a cell that is not selected";
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(150, 80)), Rgb(clWindow)) << "the area beside and below the cells";
}

TEST(TMCustomGridPaint, EmptyFocusedGridShowsSelectionWhenAsked)
{
    TGridForm f(0, 0, 100, 60);
    f.g->SetColor(clWhite);
    // The selection colour is expected on a focused grid, so focus has to be set before painting.
    f.form->SetActiveControl(f.g);
    f.g->SetShowEmptySelection(true);
    TBitmap bmp;
    GrabControl(f.g, bmp);
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(10, 5)), Rgb(clHighlight));
    f.g->SetShowEmptySelection(false);
    GrabControl(f.g, bmp);
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(10, 5)), Rgb(clWhite));
}

TEST(TMCustomGridPaint, TextAskedPerLineAndCheckOnlyOnEditedLine)
{
    TGridForm f(1, 1, 200, 100);
    f.g->SetLinesPerRow(2);
    f.g->SetRowHeight(50);
    // Text lines count from 0, so this names the second of the two.
    f.g->OnGetEditedLine = [](TObject*, int, int, int& line) { line = 1; };
    f.g->OnGetEditStyle = [](TObject*, int, int, TMEditStyle& s, bool&) { s = mesRightCheck; };
    std::vector<int> textLines, checks;
    // CurrentTextLine is valid during the callback and tells which line is being painted. The
    // exact comparison below also requires that the cell is painted just once.
    f.g->OnGetText = [&](TObject*, int, int, AnsiString& t) {
        textLines.push_back(f.g->CurrentTextLine());
        t = "x";
    };
    f.g->OnPaintCheckbox = [&](TObject*, TCanvas*, const TRect&, int, int, bool, bool, bool, bool) {
        checks.push_back(f.g->CurrentTextLine());
    };
    TBitmap bmp;
    GrabControl(f.g, bmp);
    EXPECT_EQ(textLines, (std::vector<int>{0, 1}));
    EXPECT_EQ(checks, (std::vector<int>{1}));
}

TEST(TMCustomGridPaint, GroupPaintBracketsCellsAndNothingWhileUpdating)
{
    // Logs the two group hooks into the same list as the cell text event, so that their order can
    // be compared.
    struct TCountingGrid : TMCustomGrid {
        using TMCustomGrid::TMCustomGrid;
        std::vector<AnsiString> log;
        void BeforeGroupPaint() override { log.push_back("before"); }
        void AfterGroupPaint() override { log.push_back("after"); }
    };
    TForm form(nullptr);
    auto* g = new TCountingGrid(static_cast<TComponent*>(&form));
    g->SetParent(&form);
    g->SetCols(1);
    g->SetRows(1);
    g->OnGetText = [&](TObject*, int, int, AnsiString&) { g->log.push_back("cell"); };
    form.Show();
    TBitmap bmp;
    // Showing the form may already have painted the grid, so the log is emptied just before the
    // paint under test.
    g->log.clear();
    GrabControl(g, bmp);
    EXPECT_EQ(g->log, (std::vector<AnsiString>{"before", "cell", "after"}));
    // During an update the cells are skipped, but the hooks still run as a pair, so whatever an
    // override opens in the first can be closed in the second.
    g->BeginUpdate();
    g->log.clear();
    GrabControl(g, bmp);
    EXPECT_EQ(g->log, (std::vector<AnsiString>{"before", "after"}));
    g->EndUpdate();
}

} // namespace
