/*
 * Runs a configuration grid on a shown form and checks which cells it reports, where its cursor
 * lands and how edits get back to the parameters. Every test starts from a new TSheet, which fills
 * the configuration before attaching it, then shows the form and focuses the grid. Display tests
 * change parameters and read the cells back through the grid's DoGet methods; editing tests go the
 * other way, sending keys or setting the in-place editor's text and then reading the parameter's
 * Value. Until a test moves them, titles are in column 0 and values in column 1.
 */
#include <gtest/gtest.h>

#include "lib/foundation/Juverror.h"
#include "lib/grid/Cfgparam.h"
#include "lib/grid/Umheader.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

namespace {

/// A configuration of parameters named A, B, C... (titles "Tytuł A"...) shown in a focused
/// two-column grid on a shown form.
struct TSheet {
    TForm* form = new TForm(nullptr);
    TMConfig* cfg = new TMConfig(nullptr);
    // The form is the owner, so deleting the form frees the grid as well; the configuration has no
    // owner and is deleted on its own.
    TMCfgGrid* g = new TMCfgGrid(static_cast<TComponent*>(form));

    explicit TSheet(int params = 3)
    {
        form->SetClientWidth(300);
        form->SetClientHeight(200);
        g->SetParent(form);
        g->SetBounds(0, 0, 250, 150);
        g->SetCols(2);
        for (int i = 0; i < params; ++i)
            Add(AnsiString(1, char('A' + i)));
        g->SetConfig(cfg);
        form->Show();
        g->SetFocus();
        // Lets the pending show and focus messages run before a test sends input.
        Application()->ProcessMessages();
    }
    ~TSheet()
    {
        // The form goes first, taking the grid with it while the configuration is still alive. A
        // test that deletes cfg itself must set it to null, which makes the second delete do
        // nothing.
        delete form;
        delete cfg;
    }
    TMCfgParam* Add(const AnsiString& name)
    {
        TMCfgParam* p = cfg->Params()->Add();
        p->SetName(name);
        p->SetTitle("Tytuł " + name);
        p->SetValue("v" + name);
        return p;
    }
    AnsiString Text(TMCfgGrid* grid, int col, int row)
    {
        // Starts empty, so a cell the grid gives no text for reads as "".
        AnsiString t;
        grid->DoGetText(col, row, t);
        return t;
    }
    /// The value column's texts of every row.
    std::vector<AnsiString> Values(TMCfgGrid* grid)
    {
        std::vector<AnsiString> v;
        // Reads column 1 whatever the grid's ValueColumn is, so it suits only sheets that keep the
        // default columns.
        for (int r = 0; r < grid->Rows(); ++r)
            v.push_back(Text(grid, 1, r));
        return v;
    }
    std::pair<TMEditStyle, bool> Style(int col, int row)
    {
        TMEditStyle s;
        bool a;
        g->DoGetEditStyle(col, row, s, a);
        return {s, a};
    }
};

using Texts = std::vector<AnsiString>;

TEST(TMCfgGrid, OneRowPerVisibleParameter)
{
    TSheet s;
    // Hiding B moves C from row 2 up to row 1.
    s.cfg->Params()->GetParams(1)->SetVisible(false);
    EXPECT_EQ(s.g->Rows(), 2);
    EXPECT_EQ(s.Text(s.g, 0, 1), "Tytuł C");
    EXPECT_EQ(s.Values(s.g), (Texts{"vA", "vC"}));
    s.g->SetRows(10);
    EXPECT_EQ(s.g->Rows(), 2) << "the row count is the configuration's";
    // Row 2 is one past the last visible parameter; the answer is null, not an exception.
    EXPECT_EQ(s.g->RowToParam(2), nullptr);
    // Detaching empties the grid and also takes it off the configuration's list of grids.
    s.g->SetConfig(nullptr);
    EXPECT_EQ(s.g->Rows(), 0);
    EXPECT_EQ(s.cfg->GetGridCount(), 0);
}

TEST(TMCfgGrid, TwoSheetsFollowOneConfiguration)
{
    TSheet s;
    TMCfgGrid* g2 = new TMCfgGrid(static_cast<TComponent*>(s.form));
    g2->SetParent(s.form);
    g2->SetCols(2);
    g2->SetConfig(s.cfg);
    ASSERT_EQ(s.cfg->GetGridCount(), 2);
    auto both = [&](const Texts& want, const char* step) {
        EXPECT_EQ(s.Values(s.g), want) << step;
        EXPECT_EQ(s.Values(g2), want) << step;
    };
    s.Add("D");
    both({"vA", "vB", "vC", "vD"}, "add");
    s.cfg->Params()->Delete(0);
    both({"vB", "vC", "vD"}, "delete");
    s.cfg->ParamByName("C")->SetVisible(false);
    both({"vB", "vD"}, "hide");
    s.cfg->ParamByName("D")->SetValue("nowe");
    both({"vB", "nowe"}, "change");
    s.cfg->Params()->BeginUpdate();
    // Deletes B, leaving the hidden C and the visible D. Row 0 therefore already means D, while
    // row 1, which was D before the update, no longer has a parameter.
    s.cfg->Params()->Delete(0);
    EXPECT_EQ(s.Text(s.g, 1, 0), "nowe") << "inside an update the rows are counted afresh";
    EXPECT_EQ(s.g->RowToParam(1), nullptr);
    EXPECT_EQ(s.Style(1, 1), std::make_pair(mesStatic, false)) << "a row without a parameter";
    s.cfg->Params()->EndUpdate();
    both({"nowe"}, "end of update");
}

TEST(TMCfgGrid, EitherSideMayDieFirst)
{
    TSheet s;
    // The grid has to take itself off the configuration's list as it dies, or the configuration
    // would later notify a deleted object.
    delete s.g;
    EXPECT_EQ(s.cfg->GetGridCount(), 0);
    s.g = new TMCfgGrid(static_cast<TComponent*>(s.form));
    TMCfgGrid* g2 = new TMCfgGrid(static_cast<TComponent*>(s.form));
    s.g->SetConfig(s.cfg);
    g2->SetConfig(s.cfg);
    delete s.cfg;
    // Keeps the sheet's destructor from deleting the configuration twice.
    s.cfg = nullptr;
    EXPECT_EQ(s.g->Config(), nullptr);
    EXPECT_EQ(g2->Config(), nullptr);
    EXPECT_EQ(g2->Rows(), 0);
}

TEST(TMCfgGrid, ColumnRoles)
{
    TSheet s;
    // A role cannot move to the column that holds the other role; the request is dropped without
    // an error.
    s.g->SetTitleColumn(1);
    EXPECT_EQ(s.g->TitleColumn(), 0) << "the value column's number is taken";
    s.g->SetValueColumn(0);
    EXPECT_EQ(s.g->ValueColumn(), 1);
    s.g->SetCols(3);
    // Order matters: moving the values to column 2 frees column 1 for the titles. Column 0 is then
    // left without a role and shows no text.
    s.g->SetValueColumn(2);
    s.g->SetTitleColumn(1);
    EXPECT_EQ(s.Text(s.g, 1, 0), "Tytuł A");
    EXPECT_EQ(s.Text(s.g, 2, 0), "vA");
    EXPECT_EQ(s.Text(s.g, 0, 0), "");
}

TEST(TMCfgGrid, HeaderAlignmentTakesTheSectionsAlignment)
{
    TSheet s;
    auto* h = new TMHeader(static_cast<TComponent*>(s.form));
    h->SetParent(s.form);
    // The sections line up with the grid's columns: section 0 is left-top, section 1 centred.
    for (TMAlignment al : {maLeftTop, maCenter}) {
        TMSection* sec = h->Sections()->Add();
        sec->SetSize(100);
        sec->SetAlignment(al);
    }
    s.g->SetHeader(h);
    s.cfg->ParamByName("B")->SetAlignment(maRightBottom);
    auto alignment = [&](int col, int row) {
        TMAlignment al = maLeftTop;
        s.g->DoGetAlignment(col, row, al);
        return al;
    };
    EXPECT_EQ(alignment(1, 1), maRightBottom) << "the parameter's own";
    EXPECT_EQ(alignment(1, 0), maLeftTop);
    // From here the section decides for its whole column, so centring replaces both B's own
    // right-bottom and A's default.
    s.g->SetHeaderAlignment(true);
    EXPECT_EQ(alignment(1, 1), maCenter);
    EXPECT_EQ(alignment(1, 0), maCenter);
    s.g->SetHeader(nullptr);
}

// --- navigation ---------------------------------------------------------------------------------

struct NavCase {
    // Becomes part of the generated test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    TMGridNavigation nav;
    int fromCol, fromRow;
    int wantCol, wantRow;
};

class CfgNavigation : public testing::TestWithParam<NavCase> {};

TEST_P(CfgNavigation, CursorNeverRestsOnTitle)
{
    const NavCase& c = GetParam();
    TSheet s;
    int col = c.fromCol, row = c.fromRow, left = 0, top = 0;
    bool ed = false;
    // The column and row go in as the starting cell and come back as the destination.
    s.g->DoNavigation(c.nav, col, row, left, top, ed);
    EXPECT_EQ(col, c.wantCol);
    EXPECT_EQ(row, c.wantRow);
}

// A move that would end in title column 0 is redirected to a value. Left from (1,1) would reach
// the title (0,1) and so stays at (1,1), while Previous from (1,2) skips the title (0,2) and goes
// on to (1,1), the value above.
INSTANTIATE_TEST_SUITE_P(Table, CfgNavigation,
    testing::Values(NavCase{"ClickOnTitle", mgnClick, 0, 2, 1, 2},
        NavCase{"PreviousGoesToPreviousParameter", mgnPrevious, 1, 2, 1, 1},
        NavCase{"LeftStaysOnItsRow", mgnLeft, 1, 1, 1, 1},
        NavCase{"PreviousOnFirstRowStays", mgnPrevious, 1, 0, 1, 0},
        NavCase{"NextGoesToNextParameter", mgnNext, 1, 0, 1, 1},
        NavCase{"EnterOnTitle", mgnEnter, 0, 0, 1, 0}),
    [](const testing::TestParamInfo<NavCase>& i) { return std::string(i.param.name); });

TEST(TMCfgGrid, LeftKeyKeepsTheRowAndShiftTabGoesBack)
{
    TSheet s;
    s.g->SetRow(1);
    s.g->SetCol(1);
    SimulateKey(s.g, VK_LEFT);
    EXPECT_EQ(s.g->GetSelRow(), 1) << "Left only swaps the title for the value";
    EXPECT_EQ(s.g->GetSelCol(), 1);
    // Tab moves between cells in a grid that is not a tab stop (in one that is, it moves the focus).
    s.g->SetTabStop(false);
    TShiftState shift;
    shift << ssShift;
    SimulateKey(s.g, VK_TAB, shift);
    EXPECT_EQ(s.g->GetSelRow(), 0);
    EXPECT_EQ(s.g->GetSelCol(), 1);
}

TEST(TMCfgGrid, ValueColumnOutsideColsStillAvoidsTitle)
{
    TSheet s;
    // Column 5 does not exist in a two-column grid, but setting it frees column 1 for the titles.
    // A move right from column 0 then hits the title, and the value column cannot serve as the way
    // out.
    s.g->SetValueColumn(5);
    s.g->SetTitleColumn(1);
    s.g->SetCol(0);
    s.g->Navigate(mgnRight, false, mgrNone, false);
    EXPECT_EQ(s.g->GetSelCol(), 0) << "the move onto the title is turned back to a column that exists";
}

// --- editing ------------------------------------------------------------------------------------

TEST(TMCfgGrid, ValueEditedWithParameterSettings)
{
    TSheet s;
    TMCfgParam* b = s.cfg->ParamByName("B");
    b->SetEditStyle(mesDrop);
    b->DropList()->Add("Tak");
    b->DropList()->Add("Nie");
    b->SetEditMask("");
    b->SetEditLimit(5);
    EXPECT_EQ(s.Style(1, 1), std::make_pair(mesDrop, true));
    EXPECT_EQ(s.Style(0, 1), std::make_pair(mesStatic, false)) << "titles are not edited";
    int limit = 0;
    s.g->DoGetEditLimit(1, 1, limit);
    EXPECT_EQ(limit, 5);
    // GetDropList takes no cell, so B's value cell has to be the selected one first.
    s.g->SetRow(1);
    s.g->SetCol(1);
    TStringList list;
    int rows = 0;
    s.g->GetDropList(&list, rows);
    EXPECT_EQ(list.Count(), 2);
    s.g->DropSelect(1, "Nie");
    EXPECT_EQ(b->Value(), "Nie");

    s.g->SetRow(0);
    s.g->SetEditorMode(true);
    ASSERT_TRUE(s.g->EditorMode());
    s.g->InplaceEditor()->SetText("nowa");
    // Return hands the editor's text over to the parameter.
    SimulateKey(s.g, VK_RETURN);
    EXPECT_EQ(s.cfg->ParamByName("A")->Value(), "nowa");
}

TEST(TMCfgGrid, ClickBelowTheRowsLeavesTheKeyboardWithTheEditor)
{
    TSheet s;
    if (!s.g->EditorMode())
        SimulateKey(s.g, VK_RETURN);
    ASSERT_TRUE(s.g->EditorMode());
    ASSERT_EQ(s.g->GetSelRow(), 0);
    // Three rows leave the lower part of the 150-pixel grid empty.
    SimulateMouse(s.g, umClick, mbLeft, 60, 140);
    EXPECT_TRUE(s.g->EditorMode());
    EXPECT_TRUE(s.g->InplaceEditor()->Focused());
    // The digit is added at the end, "vA" becoming "vA9". Had the text still been selected, typing
    // would have replaced it and left "9".
    SimulateText(s.g, U"9");
    SimulateKey(s.g, VK_RETURN);
    EXPECT_EQ(s.cfg->ParamByName("A")->Value(), "vA9") << "the click took the selection off the text";
}

TEST(TMCfgGrid, ReadOnlyConfigurationLocksValues)
{
    TSheet s;
    TMCfgParam* c = s.cfg->ParamByName("C");
    c->SetEditStyle(mesLeftCheck);
    c->SetValue("1");
    s.cfg->SetReadOnly(true);
    // Read-only keeps the style and clears only the flag that allows editing.
    EXPECT_EQ(s.Style(1, 0), std::make_pair(mesEdit, false));
    bool checked, tri, enabled, grayed;
    s.g->GetCheckState(1, 2, checked, tri, enabled, grayed);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(grayed);
    s.cfg->SetReadOnly(false);
    EXPECT_EQ(s.Style(1, 0), std::make_pair(mesEdit, true));
}

TEST(TMCfgGrid, TypedTextIsAcceptedBeforeConfigurationTurnsReadOnly)
{
    TSheet s;
    s.g->SetCol(1);
    s.g->SetEditorMode(true);
    ASSERT_TRUE(s.g->EditorMode());
    s.g->InplaceEditor()->SetText("wpisane");
    // The grid hands over the open editor's text before the switch takes effect; afterwards the
    // value would be locked and the typing lost.
    s.cfg->SetReadOnly(true);
    EXPECT_EQ(s.cfg->ParamByName("A")->Value(), "wpisane");
    EXPECT_TRUE(s.cfg->ReadOnly());
}

TEST(TMCfgGrid, RefusedTypedTextKeepsConfigurationWritable)
{
    TSheet s;
    s.cfg->ParamByName("A")->OnSetText = [](TMCfgParam*, const AnsiString&, int) {
        throw Exception("Zła wartość");
    };
    s.g->SetCol(1);
    s.g->SetEditorMode(true);
    ASSERT_TRUE(s.g->EditorMode());
    s.g->InplaceEditor()->SetText("zła");
    // The handler's exception passes through the grid and out of SetReadOnly before the flag
    // changes, so the configuration stays writable and A keeps "vA".
    EXPECT_THROW(s.cfg->SetReadOnly(true), Exception);
    EXPECT_FALSE(s.cfg->ReadOnly()) << "the refusal is reported and nothing is switched";
    EXPECT_EQ(s.cfg->ParamByName("A")->Value(), "vA");
}

} // namespace
