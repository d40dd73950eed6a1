/*
 * Checks which part of a grid cell lies under a given pixel and how the grid answers mouse clicks
 * there. A fixture shows a grid with fixed column widths and row height, answers its queries from
 * handlers and records its events in vectors. The tests either turn a direct CellHit call into a
 * short string of part names, or send simulated clicks and then read the vectors and the current
 * cell. The later tests also cover image lists freed while in use, an exception thrown from a
 * click handler and the values that check state handlers receive.
 */
#include "lib/grid/Ucstgrid.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/foundation/Juverror.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

namespace {

/// A grid whose column 1 has a 2-pixel cell border.
class TBorderGrid : public TMCustomGrid {
public:
    using TMCustomGrid::TMCustomGrid;
    bool GetCellBorderWidths(TRect& Borders, int ACol, int ARow) override
    {
        // The base call fills Borders for each column, but the result is true for column 1 alone,
        // so the other columns are hit-tested as if they had no border.
        TMCustomGrid::GetCellBorderWidths(Borders, ACol, ARow);
        return ACol == 1;
    }
};

/// Three columns of 200, 100 and 100 pixels, rows of 20, both grid lines of 1 pixel. Column 0
/// has a 10-pixel tab, tree levels (row 1: level 1 with children), a left check box of 15 and a
/// state picture of 12 and a picture of 14; column 1 has a border; column 2 a right check box.
struct THitForm {
    // The form is declared first because the members below pass it to their constructors as owner.
    TForm* form = new TForm(nullptr);
    TBorderGrid* g = new TBorderGrid(static_cast<TComponent*>(form));
    TImageList* stateImages = new TImageList(static_cast<TComponent*>(form));
    TImageList* images = new TImageList(static_cast<TComponent*>(form));
    std::vector<TMGridNavigation> navs;
    std::vector<std::pair<int, int>> clicks;
    std::vector<std::pair<int, bool>> toggles; // column, new state
    std::vector<std::pair<int, bool>> expands; // row, expand
    // The answer of OnGetCheckState for both check box columns. A click does not change it, so a
    // test sets it by hand to act out a stored toggle.
    bool checked = false;
    // Taken from the grid once it is shown. Expected x positions are built from it instead of from
    // a fixed number.
    int S = 0; // one tree level

    // The handlers capture this, so the object must stay where it was built and must not be
    // copied. They are installed before Show, so the first painting already sees the tab, tree and
    // check boxes.
    THitForm()
    {
        form->SetClientWidth(460);
        form->SetClientHeight(160);
        g->SetParent(form);
        g->SetBounds(0, 0, 440, 120);
        g->SetScrollBars(ssNone);
        g->SetCols(3);
        g->SetRows(4);
        g->SetColWidths(0, 200);
        g->SetColWidths(1, 100);
        g->SetColWidths(2, 100);
        g->SetRowHeight(20);
        g->SetCheckboxWidth(15);
        stateImages->SetWidth(12);
        images->SetWidth(14);
        g->SetStateImages(stateImages);
        g->SetImages(images);
        g->OnGetFirstColTab = [](TObject*, int, int& w) { w = 10; };
        // Row 1 is at level 1 and the other rows at level 0. Rows 0 and 1 report children and are
        // collapsed, so row 2 has a level box but no button in it.
        g->OnGetTreeNodeState = [](TObject*, int r, int& lvl, bool& hc, bool& ex) {
            lvl = r == 1 ? 1 : 0;
            hc = r <= 1;
            ex = false;
        };
        g->OnExpandOrCollapseTreeBranch = [this](TObject*, int r, int&, bool e) { expands.push_back({r, e}); };
        g->OnGetEditStyle = [](TObject*, int c, int, TMEditStyle& st, bool&) {
            st = c == 0 ? mesLeftCheck : c == 2 ? mesRightCheck : mesEdit;
        };
        g->OnGetCheckState = [this](TObject*, int, int, bool& ch, bool&) { ch = checked; };
        // The value passed in down is the state the check box would change to, not the one it has
        // now.
        g->OnButtonClick = [this](TObject*, int c, int, bool& down) { toggles.push_back({c, down}); };
        g->OnNavigation = [this](TObject*, TMGridNavigation nav, int&, int&, int&, int&, bool&, bool&) {
            navs.push_back(nav);
        };
        g->OnCellClick = [this](TObject*, int c, int r, int, int, TMouseButton, TShiftState) {
            clicks.push_back({c, r});
        };
        form->Show();
        g->SetFocus();
        Application()->ProcessMessages();
        S = g->GetTreeButtonSize();
        // Showing and focusing the grid can itself raise navigations, so the record starts empty
        // for the test body.
        navs.clear();
    }
    // Deleting the form also frees the grid and the image lists it still owns, so a test may
    // delete a list earlier but must not delete the grid.
    ~THitForm() { delete form; }

    /// The parts hit, as letters in the order of CellHit's flags, then the text line.
    std::string Hit(int x, int y, int col, int row)
    {
        bool f[10];
        // A start value below 0 that adds no text part, so a hit on a line, a check box or a
        // picture gives the part name alone.
        int line = -2;
        if (!g->CellHit(x, y, col, row, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], line))
            return "none";
        std::string r;
        // The order must match the ten flags in the CellHit call. More than one can be set, and
        // the names are then joined by a plus sign, as in "tree+button".
        const char* names[] = {"border", "vline", "hline", "tab", "tree", "button", "check", "active", "state", "pic"};
        for (int i = 0; i < 10; ++i)
            if (f[i])
                r += std::string(r.empty() ? "" : "+") + names[i];
        if (line >= 0)
            r += (r.empty() ? "text" : "+text") + std::to_string(line);
        return r;
    }
};

TEST(TMCustomGridHit, PartsAcrossCells)
{
    THitForm f;
    const int S = f.S;
    // The x where the tree area of row 1 stops. From there come 15 pixels of check box, 12 of
    // state picture and 14 of picture, so text starts at treeEnd + 41 and the text case probes
    // treeEnd + 46.
    const int treeEnd = 10 + 2 * S; // row 1 is at level 1: two level boxes
    struct Case {
        const char* what;
        int x, y, col, row;
        std::string parts;
    };
    // Row 1 covers y 20 to 39, with its grid line at 39. Column 0 ends with its line at x 199, and
    // column 1 has its border at 200 and 201. The right check box of column 2 covers x 384 to 398,
    // just before the line at 399, so 394 hits it and 379 is text.
    const Case cases[] = {
        {"tab", 5, 25, 0, 1, "tab"},
        {"upper tree level", 10 + S / 2, 25, 0, 1, "tree"},
        {"own level of a row with children", 10 + S + S / 2, 25, 0, 1, "tree+button"},
        {"own level of row 2 has no children", 10 + S / 2, 45, 0, 2, "tree"},
        {"left check", treeEnd + 3, 25, 0, 1, "check+active"},
        {"state picture", treeEnd + 15 + 5, 25, 0, 1, "state"},
        {"picture", treeEnd + 15 + 12 + 5, 25, 0, 1, "pic"},
        {"text", treeEnd + 15 + 26 + 5, 25, 0, 1, "text0"},
        {"vertical line", 199, 25, 0, 1, "vline"},
        {"horizontal line", 50, 39, 0, 1, "hline"},
        {"border", 201, 25, 1, 1, "border"},
        {"inside the border", 210, 30, 1, 1, "text0"},
        {"right check", 400 - 1 - 5, 25, 2, 1, "check+active"},
        {"left of the right check", 400 - 1 - 20, 25, 2, 1, "text0"},
        {"outside the cell asked for", 50, 25, 0, 2, "none"},
        {"below the last row", 50, 85, 0, 4, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f.Hit(c.x, c.y, c.col, c.row), c.parts);
    }
}

TEST(TMCustomGridHit, ExtraRowHeightBelongsToTheLastLineAsPainted)
{
    THitForm f;
    f.g->SetLinesPerRow(2);
    // The line heights are computed before they are read, because the row height and the probed y
    // positions below are built from them.
    f.g->ComputeTextLineHeights();
    const int h0 = f.g->TextLineHeight(0), h1 = f.g->TextLineHeight(1);
    // The grid line takes the last pixel of the row, at y h0 + h1 + 10. The 10 pixels above it
    // belong to neither line's own height.
    f.g->SetRowHeight(h0 + h1 + 10 + 1); // 10 extra pixels and the line
    const int x = 400 - 1 - 40;          // text of column 2
    EXPECT_EQ(f.Hit(x, h0 - 1, 2, 0), "text0");
    EXPECT_EQ(f.Hit(x, h0 + 2, 2, 0), "text1");
    EXPECT_EQ(f.Hit(x, h0 + h1 + 5, 2, 0), "text1"); // in the extra height
    // The right check box sits on the edited line only (line 0 by default).
    EXPECT_EQ(f.Hit(400 - 1 - 5, 2, 2, 0), "check+active");
    EXPECT_EQ(f.Hit(400 - 1 - 5, h0 + 2, 2, 0), "text1");
    // With pictures the left check space is kept on every line, active only on the edited one.
    const int check = 10 + f.S + 3; // row 0 is at level 0: one level box
    EXPECT_EQ(f.Hit(check, 2, 0, 0), "check+active");
    EXPECT_EQ(f.Hit(check, h0 + 2, 0, 0), "check");
}

TEST(TMCustomGridHit, ClicksOnLinesBordersAndTreeNeitherMoveNorReport)
{
    THitForm f;
    // Three of the four points lie in row 1 and column 0, and the border point lies in column 1.
    // The current cell starts at (0, 0), so a move to the cell under the mouse would show in the
    // row.
    const struct {
        const char* what;
        int x, y;
    } points[] = {{"vertical line", 199, 25}, {"horizontal line", 50, 39}, {"border", 201, 25},
                  {"upper tree level", 10 + f.S / 2, 25}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.what);
        f.navs.clear();
        f.clicks.clear();
        SimulateMouse(f.g, umClick, mbLeft, p.x, p.y);
        EXPECT_EQ(f.g->GetSelCol(), 0);
        EXPECT_EQ(f.g->GetSelRow(), 0);
        EXPECT_TRUE(f.navs.empty());
        EXPECT_TRUE(f.clicks.empty());
    }
    // The tab is clickable.
    SimulateMouse(f.g, umClick, mbLeft, 5, 45);
    EXPECT_EQ(f.g->GetSelRow(), 2);
    EXPECT_EQ(f.clicks, (std::vector<std::pair<int, int>>{{0, 2}}));
}

TEST(TMCustomGridHit, BothCheckBoxesAndTreeButtonAnswerTheMouse)
{
    THitForm f;
    const int treeEnd = 10 + 2 * f.S;
    SimulateMouse(f.g, umClick, mbLeft, treeEnd + 3, 25); // left check of row 1, not current before
    // The handler reports column 0 with the new state true, because checked is still false.
    EXPECT_EQ(f.toggles, (std::vector<std::pair<int, bool>>{{0, true}}));
    EXPECT_EQ(f.g->GetSelRow(), 1);
    EXPECT_TRUE(f.clicks.empty()) << "a check box is not a clickable area";
    // From here the grid is told the boxes are checked, so the next toggle must report false.
    f.checked = true;
    SimulateMouse(f.g, umClick, mbLeft, 400 - 1 - 5, 45); // right check of (2, 2)
    EXPECT_EQ(f.toggles.back(), (std::pair<int, bool>{2, false}));
    EXPECT_EQ(f.g->GetSelCol(), 2);
    EXPECT_FALSE(f.g->EditorMode());

    // The button lies in the second level box, as row 1 is at level 1. Its branch is collapsed, so
    // the click asks to expand it.
    SimulateMouse(f.g, umClick, mbLeft, 10 + f.S + f.S / 2, 25); // tree button of row 1
    EXPECT_EQ(f.expands, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_EQ(f.g->GetSelRow(), 2) << "a tree button does not move the current cell";
    // A press on the check box and a release elsewhere toggles nothing.
    const size_t before = f.toggles.size();
    SimulateMouse(f.g, umPress, mbLeft, 400 - 1 - 5, 45);
    // The release is in the same row but in column 1, so only the column tells it apart from a
    // full click.
    SimulateMouse(f.g, umRelease, mbLeft, 250, 45);
    EXPECT_EQ(f.toggles.size(), before);
}

TEST(TMCustomGridHit, ClickMakesTheCellCurrentInEveryStyleAndMode)
{
    const TMGridStyle styles[] = {mgsCellSelect, mgsRowSelect, mgsMultiRowSelect};
    const TMGridMode modes[] = {mgmStatic, mgmNormal, mgmPreferEdit};
    for (TMGridStyle style : styles)
        for (TMGridMode mode : modes) {
            SCOPED_TRACE(testing::Message() << "style " << int(style) << " mode " << int(mode));
            // A new form for each of the nine pairs, so the selection and recorded clicks of one
            // pair cannot leak into the next.
            THitForm f;
            f.g->SetMode(mode);
            f.g->SetStyle(style);
            // Without this handler the cells have no check boxes from the fixture, so the click
            // tests cell selection alone.
            f.g->OnGetEditStyle = nullptr;
            SimulateMouse(f.g, umClick, mbLeft, 250, 65); // text of (1, 3)
            EXPECT_EQ(f.g->GetSelRow(), 3);
            // In the static row styles the current column stays the left column.
            EXPECT_EQ(f.g->GetSelCol(), mode == mgmStatic && style != mgsCellSelect ? 0 : 1);
            EXPECT_EQ(f.clicks, (std::vector<std::pair<int, int>>{{1, 3}}));
            if (style == mgsMultiRowSelect) {
                EXPECT_TRUE(f.g->IsRowMultiSelected(3));
            }
        }
}

TEST(TMCustomGridHit, FreedImageListsAndPictureListAreLetGo)
{
    THitForm f;
    // This list has no owner, so the test itself has to delete it.
    TMPicList* pics = new TMPicList(nullptr);
    f.g->SetPictureList(pics);
    f.g->OnGetGraphicNames = [](TObject*, int& w1, int& h1, AnsiString& n1, AnsiString&, bool&, int&, int&,
                                AnsiString&, AnsiString&, bool&, int, int) {
        w1 = h1 = 8;
        n1 = "Brak";
    };
    // One list in two roles: freeing it clears both.
    f.g->SetImages(f.stateImages);
    delete f.images;
    delete f.stateImages;
    delete pics;
    EXPECT_EQ(f.g->StateImages(), nullptr);
    EXPECT_EQ(f.g->Images(), nullptr);
    EXPECT_EQ(f.g->PictureList(), nullptr);
    TBitmap shot;
    // Painting after the deletes makes the grid use whatever it still holds, so a pointer it had
    // kept would be followed here.
    GrabControl(f.g, shot);
    // This point was inside the state picture before. With both lists gone, the text starts right
    // after the 15 pixels of the check box.
    EXPECT_EQ(f.Hit(10 + 2 * f.S + 15 + 5, 25, 0, 1), "text0") << "no picture space is left";
    SimulateMouse(f.g, umClick, mbLeft, 60, 45);
    EXPECT_EQ(f.g->GetSelRow(), 2);

    // A list replaced by another is not followed any more; the new one is.
    TImageList* kept = new TImageList(nullptr);
    TImageList* next = new TImageList(nullptr);
    f.g->SetStateImages(kept);
    f.g->SetStateImages(next);
    delete next;
    EXPECT_EQ(f.g->StateImages(), nullptr);
    // The grid stopped holding this list when next replaced it, so it is freed here by the test,
    // while the grid is still alive.
    delete kept;
}

TEST(TMCustomGridHit, AnyErrorOfACellClickIsShownAndTheClickEnds)
{
    THitForm f;
    std::vector<AnsiString> shown;
    // The hook is shared by the whole program and captures the local vector, so it must be cleared
    // before the test ends. A null exception is recorded as "none", which fails the text check
    // below.
    EMException::ShowHook = [&](const Exception* e) { shown.push_back(e ? e->Message : "none"); };
    int released = 0;
    f.g->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++released; };
    f.g->OnCellClick = [](TObject*, int, int, int, int, TMouseButton, TShiftState) {
        // A standard exception rather than the library's own Exception type, so the test also
        // covers its conversion into a message.
        throw std::runtime_error("out of slots");
    };
    SimulateMouse(f.g, umClick, mbLeft, 250, 45);
    // Cleared before the ASSERT below, which returns at once on failure and would leave the hook
    // pointing at a dead local.
    EMException::ShowHook = nullptr;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("out of slots"), std::string::npos) << shown[0];
    EXPECT_EQ(released, 1) << "the platform's release handling still runs";
    EXPECT_EQ(f.g->GetSelRow(), 2);
}

TEST(TMCustomGridHit, CheckStateHandlersSeeReadOnlyInThePresets)
{
    THitForm f;
    struct Seen {
        bool enabled, grayed;
    };
    std::vector<Seen> seen;
    // The values are recorded as they arrive and left unchanged, so they show what the grid filled
    // in before the call.
    f.g->OnGetCheckStateEx = [&](TObject*, int, int, bool&, bool& enabled, bool& grayed) {
        seen.push_back({enabled, grayed});
    };
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        f.g->SetReadOnly(readOnly);
        // Cleared after SetReadOnly, so calls made under the old setting do not mix with those of
        // the painting below.
        seen.clear();
        TBitmap shot;
        GrabControl(f.g, shot);
        // Without this check the loop below would pass on an empty list, even if the handler was
        // never called.
        ASSERT_FALSE(seen.empty());
        for (const Seen& s : seen) {
            EXPECT_EQ(s.enabled, !readOnly);
            EXPECT_EQ(s.grayed, readOnly);
        }
    }
}

} // namespace
