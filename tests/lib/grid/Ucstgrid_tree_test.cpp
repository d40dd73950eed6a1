#include "lib/grid/Ucstgrid.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

namespace {

/// A tree grid of one 200-pixel column on a shown form; row r is at level levels[r] (below 0:
/// not a tree row) and has children when the next row is deeper. Every level box painted is
/// logged as "row:up down right children".
struct TTreeForm {
    TForm* form = new TForm(nullptr);
    TMCustomGrid* g = new TMCustomGrid(static_cast<TComponent*>(form));
    std::vector<int> levels;
    std::vector<std::string> boxes;
    int stateCalls = 0;

    explicit TTreeForm(std::vector<int> lv, int height = 120) : levels(std::move(lv))
    {
        form->SetClientWidth(240);
        form->SetClientHeight(height + 20);
        g->SetParent(form);
        g->SetBounds(0, 0, 220, height);
        g->SetScrollBars(ssNone);
        g->SetCols(1);
        g->SetRows(int(levels.size()));
        g->SetColWidths(0, 200);
        g->SetRowHeight(20);
        g->OnGetTreeNodeState = [this](TObject*, int r, int& lvl, bool& hc, bool& ex) {
            ++stateCalls;
            lvl = levels[size_t(r)];
            hc = r + 1 < int(levels.size()) && levels[size_t(r) + 1] > lvl;
            ex = true;
        };
        g->OnExpandOrCollapseTreeBranch = [](TObject*, int, int&, bool) {};
        g->OnPaintTreeStructure = [this](TObject*, TCanvas*, const TRect&, int r, bool up, bool down, bool right,
                                         bool hc, bool, bool, bool) {
            boxes.push_back(std::to_string(r) + ":" + (up ? "U" : "-") + (down ? "D" : "-") + (right ? "R" : "-") +
                            (hc ? "C" : "-"));
        };
        form->Show();
        Application()->ProcessMessages();
    }
    ~TTreeForm() { delete form; }
    std::vector<std::string> Paint()
    {
        boxes.clear();
        stateCalls = 0;
        TBitmap bmp;
        GrabControl(g, bmp);
        return boxes;
    }
};

TEST(TMCustomGridTree, BranchFlagsOfEachLevelBox)
{
    // 0 root; 1 child; 2 grandchild; 3 child; 4 root; 5 not a tree row
    TTreeForm f({0, 1, 2, 1, 0, -1});
    EXPECT_EQ(f.Paint(), (std::vector<std::string>{
                             "0:-DRC",                     // the root's branch goes on to row 4
                             "1:UD--", "1:UDRC",           // its own level goes on to row 3
                             "2:UD--", "2:UD--", "2:U-R-", // before a level-1 and a level-0 row
                             "3:UD--", "3:U-R-",           // level 1 ends here
                             "4:U-R-",                     // the next row is not a tree row
                         }));
}

TEST(TMCustomGridTree, HandlerBranchesWinOverTheWalk)
{
    TTreeForm f({0, 1, 1});
    f.g->OnTreeBranches = [](int row, bool* flags, int allocated, int level) {
        EXPECT_GE(allocated, level + 1);
        if (row != 1)
            return false;
        flags[0] = false;
        flags[1] = true;
        return true;
    };
    EXPECT_EQ(f.Paint(), (std::vector<std::string>{"0:--RC", "1:----", "1:UDR-", "2:----", "2:U-R-"}));
}

TEST(TMCustomGridTree, OnePaintWalksTheRowsBelowOnce)
{
    // A root with 1999 children and a root after them: every visible child's level 0 goes on
    // to the last row.
    std::vector<int> levels(2001, 1);
    levels[0] = 0;
    levels[2000] = 0;
    TTreeForm f(levels);
    const std::vector<std::string> boxes = f.Paint();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[1], "1:UD--");
    // Each row is asked about a few times at most, not once per visible row above it.
    EXPECT_LT(f.stateCalls, 2 * 2001);
}

TEST(TMCustomGridTree, OwnerDrawnPicturesNeedBothEvents)
{
    TTreeForm f({-1, -1});
    f.g->SetCheckboxWidth(15);
    f.g->OnGetEditStyle = [](TObject*, int, int, TMEditStyle& st, bool&) { st = mesLeftCheck; };
    std::vector<TRect> painted;
    f.g->OnOwnerDrawImagesGetSpace = [](TObject*, int& space, int, int row) { space = row == 0 ? 24 : -5; };
    int space = -1;
    EXPECT_FALSE(f.g->DoOwnerDrawImagesGetSpace(space, 0, 0)) << "the paint event is missing";
    EXPECT_EQ(space, 0);
    f.g->OnOwnerDrawImagesPaint = [&](TObject*, TCanvas*, const TRect& r, int, int, bool) { painted.push_back(r); };
    EXPECT_TRUE(f.g->DoOwnerDrawImagesGetSpace(space, 0, 0));
    EXPECT_EQ(space, 24);
    EXPECT_FALSE(f.g->DoOwnerDrawImagesGetSpace(space, 0, 1));
    EXPECT_EQ(space, 0) << "a negative space counts as none";
    f.Paint();
    ASSERT_FALSE(painted.empty());
    // Right of the left check box plus one pixel, as wide as the space, as high as the row less
    // its line.
    EXPECT_EQ(painted[0], TRect(15 + 1, 0, 15 + 1 + 24, 19));
}

TEST(TMCustomGridTree, NamedPictureSpaceByLayout)
{
    struct Case {
        const char* what;
        bool vertical;
        int w1, h1, w2, h2;
        int space;
    };
    const Case cases[] = {
        {"side by side", false, 20, 20, 30, 30, 50},
        {"stacked", true, 20, 20, 30, 30, 30},
        {"no height: not counted", false, 20, 0, 30, 30, 30},
        {"none counted", false, 0, 10, 10, 0, 0},
    };
    TTreeForm f({-1});
    TMPicList pics(nullptr);
    f.g->SetPictureList(&pics);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.g->SetGraphicVerticalLayout(c.vertical);
        f.g->OnGetGraphicNames = [&](TObject*, int& w1, int& h1, AnsiString&, AnsiString&, bool&, int& w2, int& h2,
                                     AnsiString&, AnsiString&, bool&, int, int) {
            EXPECT_EQ(w1, f.g->GraphicHeightReserve()); // both start at the reserve
            w1 = c.w1;
            h1 = c.h1;
            w2 = c.w2;
            h2 = c.h2;
        };
        int space = -1;
        EXPECT_EQ(f.g->DoOwnerDrawImagesGetSpace(space, 0, 0), c.space > 0);
        EXPECT_EQ(space, c.space);
    }
    f.g->SetPictureList(nullptr);
}

TColor Rgb(TColor c) { return TColor(ColorToRGB(c) & 0xFFFFFF); }

TEST(TMCustomGridTree, NamedPicturesArePlacedSideBySideOrStacked)
{
    TTreeForm f({-1, -1});
    f.g->SetColor(clWhite);
    TMPicList pics(nullptr);
    TBitmap red(10, 10);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(TRect(0, 0, 10, 10));
    red.Canvas()->Brush()->SetColor(clLime); // the bottom-left colour counts as transparent
    red.Canvas()->FillRect(TRect(0, 9, 10, 10));
    TPicture picture;
    picture.SetGraphic(&red);
    TMNamedPicture* named = pics.Pictures()->Add();
    named->SetName("Czerwony");
    named->SetPicture(&picture);
    f.g->SetPictureList(&pics);
    f.g->SetRowHeight(40);
    // Picture 1 has no height: not drawn, but picture 2 still starts after its width.
    f.g->OnGetGraphicNames = [](TObject*, int& w1, int& h1, AnsiString& n1, AnsiString&, bool&, int& w2, int& h2,
                                AnsiString& n2, AnsiString&, bool&, int, int) {
        w1 = 20;
        h1 = 0;
        n1 = "Czerwony";
        w2 = h2 = 10;
        n2 = " czerwony ";
    };
    TBitmap bmp;
    GrabControl(f.g, bmp);
    // The picture area starts 1 pixel right of the cell; row 0 is 0..39 less its line.
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(1 + 20 + 5, 19)), Rgb(clRed));
    EXPECT_NE(Rgb(bmp.Canvas()->Pixel(1 + 5, 19)), Rgb(clRed)) << "picture 1 is not drawn";
    // Stacked: centred across the picture width (only picture 2 counts: 10), picture 2 starting
    // at the middle of the row.
    f.g->SetGraphicVerticalLayout(true);
    GrabControl(f.g, bmp);
    EXPECT_EQ(Rgb(bmp.Canvas()->Pixel(1 + 5, 19 + 5)), Rgb(clRed));
    EXPECT_NE(Rgb(bmp.Canvas()->Pixel(1 + 5, 19 - 5)), Rgb(clRed));
    f.g->SetPictureList(nullptr);
}

TEST(TMCustomGridTree, ClassicPainterMarksOnlyRowsWithChildren)
{
    TTreeForm f({0, 1});
    f.g->OnPaintTreeStructure = nullptr;
    f.g->SetColor(clWhite);
    f.g->Font()->SetColor(clBlack);
    TBitmap bmp;
    GrabControl(f.g, bmp);
    auto inked = [&](int row) {
        int n = 0;
        const int s = f.g->GetTreeButtonSize();
        for (int y = row * 20; y < row * 20 + 19; ++y)
            for (int x = row * s; x < (row + 1) * s; ++x)
                n += Rgb(bmp.Canvas()->Pixel(x, y)) == Rgb(clBlack);
        return n;
    };
    EXPECT_GT(inked(0), 0) << "an expanded row with children shows its symbol";
    EXPECT_EQ(inked(1), 0) << "no symbol and no branch lines in the classic style";
}

} // namespace
