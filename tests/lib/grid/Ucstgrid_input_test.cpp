/*
 * Checks how the grid turns keys, mouse clicks, wheel turns and focus changes into navigations,
 * selections and events. A fixture shows and focuses a grid of equal cells and records the
 * navigations, cell clicks and keys it reports. The tests send simulated input, then compare the
 * records with the current row and the multi-row selection. The record of navigations often holds
 * more than one step, so tests clear it just before the input they measure; the key helper does
 * this by itself.
 */
#include "lib/grid/Ucstgrid.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

namespace {

/// A focused grid of `cols` x `rows` 50 x 20 cells on a shown form, recording navigations,
/// cell clicks and the keys that reach OnKeyDown.
struct TInputForm {
    // Declared before the grid, which takes it as owner and is freed along with it.
    TForm* form = new TForm(nullptr);
    TMCustomGrid* g = new TMCustomGrid(static_cast<TComponent*>(form));
    std::vector<TMGridNavigation> navs;
    struct Click {
        int col, row;
        // True when the shift state of the click contains ssDouble.
        bool dbl;
    };
    std::vector<Click> clicks;
    std::vector<unsigned short> keys;

    // The grid is 200 x 120, so 4 columns and 6 rows of 50 x 20 fit. Tests with fewer cells leave
    // an empty area to the right and below, and tests with more rows can scroll. The handlers
    // capture this, so the object must not be copied.
    TInputForm(int cols, int rows, TMGridStyle style = mgsCellSelect)
    {
        form->SetClientWidth(240);
        form->SetClientHeight(160);
        g->SetParent(form);
        g->SetBounds(0, 0, 200, 120);
        g->SetScrollBars(ssNone);
        g->SetStyle(style);
        g->SetCols(cols);
        g->SetRows(rows);
        g->SetDefaultColWidth(50);
        g->SetRowHeight(20);
        g->OnNavigation = [this](TObject*, TMGridNavigation nav, int&, int&, int&, int&, bool&, bool&) {
            navs.push_back(nav);
        };
        g->OnCellClick = [this](TObject*, int c, int r, int, int, TMouseButton, TShiftState s) {
            clicks.push_back({c, r, s.Contains(ssDouble)});
        };
        // The modifier keys come down on their own before the key they go with: not recorded.
        g->OnKeyDown = [this](TObject*, unsigned short& k, TShiftState) {
            if (k != VK_SHIFT && k != VK_CONTROL && k != VK_MENU)
                keys.push_back(k);
        };
        form->Show();
        g->SetFocus();
        Application()->ProcessMessages();
        // Drops the navigations raised by showing and focusing the grid.
        navs.clear();
    }
    ~TInputForm() { delete form; }
    // Both records are emptied before each key, so a check made after several keys sees just what
    // the last one caused.
    void Key(unsigned short k, TShiftState s = {})
    {
        navs.clear();
        keys.clear();
        SimulateKey(g, k, s);
    }
    // The selected rows in the order in which the grid lists them. The comparisons in the tests
    // rely on that order being ascending.
    std::vector<int> Selected()
    {
        std::vector<int> r;
        for (int i = 0; i < g->GetMultiSelectedRowCount(); ++i)
            r.push_back(g->GetMultiSelectedRows(i));
        return r;
    }
};

// Builds a shift state from a list of flags, so the case tables can write it inline.
TShiftState Sh(std::initializer_list<TShiftFlag> flags)
{
    TShiftState s;
    for (TShiftFlag f : flags)
        s << f;
    return s;
}

// --- keyboard ----------------------------------------------------------------------------------

TEST(TMCustomGridInput, NavigationKeysInCellSelect)
{
    struct Case {
        unsigned short key;
        TShiftState shift;
        bool navigates;
        // Read only when navigates is true. The other cases hold mgnNoMove as a filler.
        TMGridNavigation nav;
    };
    const Case cases[] = {
        {VK_LEFT, {}, true, mgnLeft},           {VK_RIGHT, {}, true, mgnRight},
        {VK_UP, {}, true, mgnUp},               {VK_DOWN, {}, true, mgnDown},
        {VK_HOME, {}, true, mgnFirstCol},       {VK_END, {}, true, mgnLastCol},
        {VK_PRIOR, {}, true, mgnPgUp},          {VK_NEXT, {}, true, mgnPgDown},
        {VK_LEFT, Sh({ssCtrl}), true, mgnPgLeft}, {VK_RIGHT, Sh({ssCtrl}), true, mgnPgRight},
        {VK_UP, Sh({ssCtrl}), true, mgnScrollUp}, {VK_DOWN, Sh({ssCtrl}), true, mgnScrollDown},
        {VK_HOME, Sh({ssCtrl}), true, mgnFirstCell}, {VK_END, Sh({ssCtrl}), true, mgnLastCell},
        {VK_PRIOR, Sh({ssCtrl}), true, mgnFirstRow}, {VK_NEXT, Sh({ssCtrl}), true, mgnLastRow},
        // Shift and Alt combinations are left to the platform.
        {VK_DOWN, Sh({ssShift}), false, mgnNoMove}, {VK_DOWN, Sh({ssAlt}), false, mgnNoMove},
        {VK_HOME, Sh({ssAlt}), false, mgnNoMove},   {VK_NEXT, Sh({ssAlt}), false, mgnNoMove},
        {'A', {}, false, mgnNoMove},
    };
    // One grid serves the whole table, so the current cell carries over from case to case. This
    // does no harm, as a navigation is reported even where there is nowhere to go: Up is pressed
    // while row 0 is current and still gives mgnUp.
    TInputForm f(4, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " shift " << int(c.shift.Contains(ssCtrl)));
        f.Key(c.key, c.shift);
        if (c.navigates) {
            // ASSERT stops the test here, since the next line reads the first element.
            ASSERT_EQ(f.navs.size(), 1u);
            EXPECT_EQ(f.navs[0], c.nav);
            EXPECT_TRUE(f.keys.empty()) << "a navigating key must not reach OnKeyDown";
        } else {
            EXPECT_TRUE(f.navs.empty());
            ASSERT_EQ(f.keys.size(), 1u);
            EXPECT_EQ(f.keys[0], c.key);
        }
    }
}

TEST(TMCustomGridInput, CtrlShiftUpDownExtendTheMultiRowSelection)
{
    TInputForm f(2, 10, mgsMultiRowSelect);
    // A plain move to row 1 sets the anchor there. The two extending moves then end on row 3 and
    // select 1 to 3.
    f.Key(VK_DOWN);
    f.Key(VK_DOWN, Sh({ssCtrl, ssShift}));
    f.Key(VK_DOWN, Sh({ssCtrl, ssShift}));
    EXPECT_EQ(f.g->GetSelRow(), 3);
    EXPECT_EQ(f.Selected(), (std::vector<int>{1, 2, 3}));
    // The range always runs from the anchor to the current row, so going back to row 2 takes row 3
    // out of the selection.
    f.Key(VK_UP, Sh({ssCtrl, ssShift}));
    EXPECT_EQ(f.Selected(), (std::vector<int>{1, 2}));
    // One entry although four keys were sent, because each Key call clears the record.
    EXPECT_EQ(f.navs, (std::vector<TMGridNavigation>{mgnUp}));
}

TEST(TMCustomGridInput, CanProcessKeyDownFalseSwallowsKey)
{
    TInputForm f(4, 20);
    // With the answer false the key must neither move the cell nor reach OnKeyDown, unlike an
    // unknown key, which is passed on.
    f.g->OnCanProcessKeyDown = [](TObject*, bool& r, unsigned short, TShiftState) { r = false; };
    f.Key(VK_DOWN);
    EXPECT_TRUE(f.navs.empty());
    EXPECT_TRUE(f.keys.empty());
}

TEST(TMCustomGridInput, MultiRowKeysSelectExtendAndMoveFreely)
{
    TInputForm f(2, 10, mgsMultiRowSelect);
    f.Key(VK_DOWN); // plain move: only the new row, anchor there
    EXPECT_EQ(f.g->GetSelRow(), 1);
    EXPECT_EQ(f.Selected(), (std::vector<int>{1}));
    f.Key(VK_DOWN, Sh({ssShift}));
    f.Key(VK_DOWN, Sh({ssShift}));
    EXPECT_EQ(f.g->GetSelRow(), 3);
    EXPECT_EQ(f.Selected(), (std::vector<int>{1, 2, 3}));
    f.Key(VK_DOWN, Sh({ssCtrl})); // moves without touching the selection
    EXPECT_EQ(f.g->GetSelRow(), 4);
    EXPECT_EQ(f.Selected(), (std::vector<int>{1, 2, 3}));
    f.Key(VK_SPACE, Sh({ssCtrl})); // toggles the row and moves the anchor there
    EXPECT_EQ(f.Selected(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(f.g->GetMRAnchor(), 4);
    // Toggling row 4 off again leaves the anchor on it, which the next step depends on.
    f.Key(VK_SPACE, Sh({ssCtrl}));
    EXPECT_EQ(f.Selected(), (std::vector<int>{1, 2, 3}));
    // The current row goes from 4 to 3 and the range from the anchor is 3 to 4. It replaces the
    // old selection, so rows 1 and 2 drop out.
    f.Key(VK_UP, Sh({ssShift})); // extends from the new anchor
    EXPECT_EQ(f.Selected(), (std::vector<int>{3, 4}));
}

TEST(TMCustomGridInput, SpaceTogglesFirstColumnCheckInRowStyles)
{
    TInputForm f(3, 5, mgsRowSelect);
    f.g->OnGetEditStyle = [](TObject*, int c, int, TMEditStyle& st, bool&) {
        if (c == 0)
            st = mesLeftCheck;
    };
    bool checked = true;
    f.g->OnGetCheckState = [&](TObject*, int, int, bool& ch, bool&) { ch = checked; };
    std::vector<std::pair<int, bool>> presses;
    f.g->OnButtonClick = [&](TObject*, int c, int, bool& down) { presses.push_back({c, down}); };
    // The current column is 2, to show that Space in a row style acts on the check box in column 0
    // all the same.
    f.g->SetSelCol(2);
    f.Key(VK_SPACE);
    ASSERT_EQ(presses.size(), 1u);
    // The box reports checked, so the press asks for the new state false.
    EXPECT_EQ(presses[0], (std::pair<int, bool>{0, false}));
    // A disabled check box is left alone.
    f.g->SetReadOnly(true);
    f.Key(VK_SPACE);
    EXPECT_EQ(presses.size(), 1u);
}

TEST(TMCustomGridInput, TabLeavesGridOrMovesToNextCell)
{
    TInputForm f(3, 5);
    // A second control that accepts focus, placed below the grid. Without it Tab would have
    // nowhere to go, and a grid that kept the focus would prove nothing.
    auto* edit = new TEdit(static_cast<TComponent*>(f.form));
    edit->SetParent(f.form);
    edit->SetBounds(0, 130, 100, 20);
    edit->SetTabStop(true);
    Application()->ProcessMessages();

    // With its own tab stop off, the grid uses Tab to go through its cells. With it on, as set
    // further down, Tab goes to the next control.
    f.g->SetTabStop(false);
    f.Key(VK_TAB);
    ASSERT_EQ(f.navs.size(), 1u);
    EXPECT_EQ(f.navs[0], mgnNext);
    EXPECT_TRUE(f.g->Focused());
    f.Key(VK_TAB, Sh({ssShift}));
    ASSERT_EQ(f.navs.size(), 1u);
    EXPECT_EQ(f.navs[0], mgnPrevious);

    f.g->SetTabStop(true);
    f.Key(VK_TAB);
    // The messages are processed before the focus is checked, so a focus change that is still
    // queued has taken effect.
    Application()->ProcessMessages();
    EXPECT_TRUE(edit->Focused());
}

TEST(TMCustomGridInput, FindNextControlWrapsAndSkipsUnfit)
{
    TForm form(nullptr);
    TEdit* e[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = new TEdit(static_cast<TComponent*>(&form));
        e[i]->SetParent(&form);
        e[i]->SetTabStop(true);
    }
    // A disabled control must be passed over, so from the first edit the search lands on the
    // third, in both directions.
    e[1]->SetEnabled(false);
    form.Show();
    EXPECT_EQ(TMCustomGrid::FindNextControlForParent(&form, e[0], true, true, false), e[2]);
    // The search starts at the last edit and goes round to the first.
    EXPECT_EQ(TMCustomGrid::FindNextControlForParent(&form, e[2], true, true, false), e[0]);
    EXPECT_EQ(TMCustomGrid::FindNextControlForParent(&form, e[0], false, true, false), e[2]);
    e[2]->SetTabStop(false);
    // Only the current control is left: the round ends on it.
    EXPECT_EQ(TMCustomGrid::FindNextControlForParent(&form, e[0], true, true, false), e[0]);
    e[0]->SetTabStop(false);
    // The current control is returned only if it qualifies itself. With its tab stop off as well,
    // nothing is left and the result is null.
    EXPECT_EQ(TMCustomGrid::FindNextControlForParent(&form, e[0], true, true, false), nullptr);
    // With no current control the search starts from the beginning. The fourth argument is false
    // here, so tab stops are ignored and the first edit fits although its own is off.
    EXPECT_EQ(TMCustomGrid::FindNextControlForParent(&form, nullptr, true, false, false), e[0]);
    TForm empty(nullptr);
    // A parent without children gives null instead of searching on.
    EXPECT_EQ(TMCustomGrid::FindNextControlForParent(&empty, nullptr, true, true, false), nullptr);
}

TEST(TMCustomGridInput, TreeLeftRightMoveBetweenParentAndChild)
{
    TInputForm f(2, 4, mgsRowSelect);
    // Row 0 is an expanded parent of rows 1 and 2; row 3 is a collapsed root with children.
    const int levels[] = {0, 1, 1, 0};
    bool expanded0 = true;
    std::vector<std::pair<int, bool>> changes;
    f.g->OnGetTreeNodeState = [&](TObject*, int r, int& lvl, bool& hc, bool& ex) {
        // Only row 0 changes its expanded state, through expanded0. Row 3 stays collapsed
        // throughout.
        lvl = levels[r];
        hc = r == 0 || r == 3;
        ex = r == 0 && expanded0;
    };
    f.g->OnExpandOrCollapseTreeBranch = [&](TObject*, int r, int&, bool expand) { changes.push_back({r, expand}); };
    f.Key(VK_RIGHT); // expanded parent: to its first child
    EXPECT_EQ(f.g->GetSelRow(), 1);
    // Moves on to row 2, the second child. Left from there must skip its sibling in row 1, which
    // is at the same level, and stop at row 0.
    f.Key(VK_DOWN);
    f.Key(VK_LEFT); // child: to its parent
    EXPECT_EQ(f.g->GetSelRow(), 0);
    EXPECT_TRUE(changes.empty());
    f.Key(VK_LEFT); // expanded parent: collapses
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], (std::pair<int, bool>{0, false}));
    // The grid only asks for the collapse through the event. The test changes the answer itself,
    // as the owner of the tree data would.
    expanded0 = false;
    f.Key(VK_RIGHT, Sh({ssShift})); // every branch
    ASSERT_EQ(changes.size(), 2u);
    // A row of -1 stands for the whole tree, so one event is raised instead of one for each
    // branch.
    EXPECT_EQ(changes[1], (std::pair<int, bool>{-1, true}));
    EXPECT_TRUE(f.navs.empty());
    EXPECT_TRUE(f.keys.empty()) << "tree arrows are consumed";
}

// The grid's answer tells the platform which keys to send to it instead of using them for dialog
// navigation. Arrows are wanted in the three setups tested here, Tab with goTabs, and characters
// either through AlwaysWantChars or through normal mode.
TEST(TMCustomGridInput, DlgCodeFollowsModeAndOptions)
{
    TInputForm f(2, 2);
    f.g->SetMode(mgmStatic);
    f.g->SetOptions(f.g->Options() & ~unsigned(goTabs));
    EXPECT_EQ(f.g->Perform(WM_GETDLGCODE), intptr_t(DLGC_WANTARROWS));
    f.g->SetAlwaysWantChars(true);
    EXPECT_EQ(f.g->Perform(WM_GETDLGCODE), intptr_t(DLGC_WANTARROWS | DLGC_WANTCHARS));
    // Switched off again so that the character flag expected below can come only from the mode.
    f.g->SetAlwaysWantChars(false);
    f.g->SetMode(mgmNormal);
    f.g->SetOptions(f.g->Options() | goTabs);
    EXPECT_EQ(f.g->Perform(WM_GETDLGCODE), intptr_t(DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS));
}

// --- mouse and wheel ---------------------------------------------------------------------------

TEST(TMCustomGridInput, ClickNavigatesAndReportsCell)
{
    TInputForm f(3, 4); // cells fill 150 x 80 of the 200 x 120 grid
    // With cells of 50 x 20, x 60 lies in column 1 and y 25 in row 1.
    SimulateMouse(f.g, umClick, mbLeft, 60, 25);
    ASSERT_EQ(f.navs.size(), 1u);
    EXPECT_EQ(f.navs[0], mgnClick);
    ASSERT_EQ(f.clicks.size(), 1u);
    EXPECT_EQ(f.clicks[0].col, 1);
    EXPECT_EQ(f.clicks[0].row, 1);

    struct Outside {
        int x, y, col, row;
    };
    // Past the cells each direction gives -1 on its own. At (170, 25) x is beyond 150 but y is in
    // row 1, so the click reports column -1 and row 1. Such clicks are reported but do not
    // navigate.
    for (const Outside o : {Outside{170, 25, -1, 1}, Outside{60, 100, 1, -1}, Outside{170, 100, -1, -1}}) {
        f.clicks.clear();
        f.navs.clear();
        SimulateMouse(f.g, umClick, mbLeft, o.x, o.y);
        ASSERT_EQ(f.clicks.size(), 1u);
        EXPECT_EQ(f.clicks[0].col, o.col);
        EXPECT_EQ(f.clicks[0].row, o.row);
        EXPECT_TRUE(f.navs.empty());
    }
}

TEST(TMCustomGridInput, DoubleClickReportsTwiceAndNavigatesWithDblClick)
{
    TInputForm f(3, 4);
    SimulateMouse(f.g, umDoubleClick, mbLeft, 10, 5);
    // A double click arrives as an ordinary click followed by a second one carrying the double
    // flag, and each navigates in its own way.
    ASSERT_EQ(f.clicks.size(), 2u);
    EXPECT_FALSE(f.clicks[0].dbl);
    EXPECT_TRUE(f.clicks[1].dbl);
    EXPECT_EQ(f.navs, (std::vector<TMGridNavigation>{mgnClick, mgnDblClick}));
    // The flag does not stick to the next click.
    SimulateMouse(f.g, umClick, mbLeft, 10, 5);
    EXPECT_FALSE(f.clicks.back().dbl);
}

TEST(TMCustomGridInput, RightClickReportsWithoutNavigating)
{
    TInputForm f(3, 4);
    // Sent to cell (0, 0), which is already current, so it is the empty navigation record that
    // shows the right button does not navigate.
    SimulateMouse(f.g, umClick, mbRight, 10, 5);
    EXPECT_TRUE(f.navs.empty());
    ASSERT_EQ(f.clicks.size(), 1u);
}

TEST(TMCustomGridInput, MultiRowClickSelectsOnlyThatRow)
{
    TInputForm f(2, 6, mgsMultiRowSelect);
    // Four rows are selected first, so the click must remove 0, 1 and 3 and keep just row 2, which
    // covers y 40 to 59.
    f.g->MultiSelectRange(0, 3, true, true);
    SimulateMouse(f.g, umClick, mbLeft, 10, 45);
    EXPECT_EQ(f.g->GetSelRow(), 2);
    EXPECT_EQ(f.Selected(), (std::vector<int>{2}));
}

TEST(TMCustomGridInput, WheelMovesCurrentRow)
{
    TInputForm f(2, 10);
    // One step of 120 moves by one row, and a negative value means down.
    SimulateWheel(f.g, -120, 10, 10);
    EXPECT_EQ(f.navs, (std::vector<TMGridNavigation>{mgnDown}));
    EXPECT_EQ(f.g->GetSelRow(), 1);
    f.navs.clear();
    SimulateWheel(f.g, 120, 10, 10);
    EXPECT_EQ(f.navs, (std::vector<TMGridNavigation>{mgnUp}));
    // A handler that takes the wheel stops the grid's move.
    f.g->OnMouseWheel = [](TObject*, TShiftState, int, TPoint, bool& handled) { handled = true; };
    f.navs.clear();
    SimulateWheel(f.g, -120, 10, 10);
    EXPECT_TRUE(f.navs.empty());
}

TEST(TMCustomGridInput, WheelUpAndDownEventsComeFirst)
{
    TInputForm f(2, 10);
    std::vector<char> heard;
    // Both handlers read this by reference, so changing it later switches them from passing the
    // wheel on to taking it.
    bool take = false;
    f.g->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool& handled) {
        heard.push_back('d');
        handled = take;
    };
    f.g->OnMouseWheelUp = [&](TObject*, TShiftState, TPoint, bool& handled) {
        heard.push_back('u');
        handled = take;
    };
    // Not handled: the grid moves after the event.
    SimulateWheel(f.g, -120, 10, 10);
    SimulateWheel(f.g, -120, 10, 10);
    SimulateWheel(f.g, 120, 10, 10);
    EXPECT_EQ(heard, (std::vector<char>{'d', 'd', 'u'}));
    // Two steps down and one up from row 0 end on row 1.
    EXPECT_EQ(f.g->GetSelRow(), 1);
    // Handled: the grid stays.
    take = true;
    f.navs.clear();
    SimulateWheel(f.g, -120, 10, 10);
    SimulateWheel(f.g, 120, 10, 10);
    // The three events from before plus these two: the handlers are still called when they take
    // the wheel.
    EXPECT_EQ(heard.size(), 5u);
    EXPECT_TRUE(f.navs.empty());
    EXPECT_EQ(f.g->GetSelRow(), 1);
}

// The keys held while the wheel turns reach the wheel events and choose the grid's move.
TEST(TMCustomGridInput, WheelWithKeysHeld)
{
    struct Case {
        const char* name;
        TMGridStyle style;
        TShiftState shift;
        std::vector<TMGridNavigation> navs;
        int row;
        // Compared only in the multi-row style, so the cell select cases leave it empty.
        std::vector<int> selected;
    };
    const Case cases[] = {
        {"Plain", mgsCellSelect, {}, {mgnDown}, 2, {}},
        {"CtrlScrolls", mgsCellSelect, Sh({ssCtrl}), {mgnScrollDown}, 1, {}},
        {"ShiftDoesNothing", mgsCellSelect, Sh({ssShift}), {}, 1, {}},
        {"AltMoves", mgsCellSelect, Sh({ssAlt}), {mgnDown}, 2, {}},
        {"MultiPlainSelectsTheRow", mgsMultiRowSelect, {}, {mgnDown}, 2, {2}},
        {"MultiShiftExtends", mgsMultiRowSelect, Sh({ssShift}), {mgnDown}, 2, {1, 2}},
        {"MultiCtrlKeepsSelection", mgsMultiRowSelect, Sh({ssCtrl}), {mgnDown}, 2, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TInputForm f(2, 10, c.style);
        // The click makes row 1 current and, in the multi-row style, selects it and sets the
        // anchor. A step down with Shift then gives 1 and 2, and one with Ctrl leaves just 1.
        SimulateMouse(f.g, umClick, mbLeft, 10, 25); // row 1
        std::vector<TShiftState> heard;
        // The handler does not touch the handled flag, so the grid goes on to its own move after
        // the keys held have been recorded.
        f.g->OnMouseWheelDown = [&](TObject*, TShiftState s, TPoint, bool&) { heard.push_back(s); };
        f.navs.clear();
        SimulateWheel(f.g, -120, 10, 10, c.shift);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], c.shift);
        EXPECT_EQ(f.navs, c.navs);
        EXPECT_EQ(f.g->GetSelRow(), c.row);
        if (c.style == mgsMultiRowSelect) {
            EXPECT_EQ(f.Selected(), c.selected);
        }
    }
}

// --- focus -------------------------------------------------------------------------------------

TEST(TMCustomGridInput, EnteringNavigatesNowAndAfterTheMessage)
{
    TInputForm f(2, 3);
    auto* edit = new TEdit(static_cast<TComponent*>(f.form));
    edit->SetParent(f.form);
    // Focus is moved away first, because the fixture has already focused the grid and a second
    // SetFocus there raises no navigation.
    edit->SetFocus();
    Application()->ProcessMessages();
    f.navs.clear();
    f.g->SetFocus();
    ASSERT_FALSE(f.navs.empty());
    // Checked before messages are processed, so this step must come from within SetFocus itself.
    // The step that follows is raised only once the queue runs.
    EXPECT_EQ(f.navs.back(), mgnEnter);
    Application()->ProcessMessages();
    EXPECT_EQ(f.navs.back(), mgnNoMove); // the deferred after-enter step
    // Focusing the grid that has the focus already does not navigate again.
    f.navs.clear();
    f.g->SetFocus();
    EXPECT_TRUE(f.navs.empty());
    // Focused through a base pointer, as a header's focus control is, it enters the same way.
    edit->SetFocus();
    Application()->ProcessMessages();
    f.navs.clear();
    // Calling through the base type shows that entering does not depend on which class the caller
    // sees.
    static_cast<TWinControl*>(f.g)->SetFocus();
    ASSERT_FALSE(f.navs.empty());
    EXPECT_EQ(f.navs.front(), mgnEnter);
}

} // namespace
