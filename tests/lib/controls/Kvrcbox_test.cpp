/*
 * Checks the painting, measuring and colour lookup functions of TKVRComboBox, which are called as
 * statics without creating a combo box. Painting tests draw on a small white bitmap in distinct
 * colours and read pixels back, so a count or a coordinate tells which step painted a spot. Where
 * the drawing calls themselves matter, or their absence, a recording canvas replaces the bitmap.
 * The last group builds small trees of controls and asks which ancestor supplies the background
 * colour.
 */
#include "lib/controls/Kvrcbox.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"

namespace {

// One colour per role lets a pixel tell which step painted it; kBack also marks pixels that
// nothing has touched.
constexpr TColor kBack = RGB(255, 255, 255), kCorner = RGB(255, 0, 0), kFrame = RGB(0, 0, 255),
                 kFill = RGB(0, 255, 0), kGlyph = RGB(0, 0, 0);

/// A white bitmap to paint on and probe.
struct TSurface {
    TBitmap bmp{40, 30, pf24bit};
    TSurface()
    {
        bmp.Canvas()->Brush()->SetColor(kBack);
        bmp.Canvas()->FillRect(TRect(0, 0, 40, 30));
    }
    TCanvas* c() { return bmp.Canvas(); }
    // ColorToRGB resolves system colours and the mask drops the top byte, so the value read back
    // compares directly with the RGB constants.
    TColor at(int x, int y) { return TColor(ColorToRGB(bmp.Canvas()->Pixel(x, y)) & 0xFFFFFF); }
    /// The points of `rect` in colour `color`.
    std::set<std::pair<int, int>> pointsOf(TColor color, const TRect& rect)
    {
        std::set<std::pair<int, int>> s;
        for (int y = rect.Top; y < rect.Bottom; ++y)
            for (int x = rect.Left; x < rect.Right; ++x)
                if (at(x, y) == color)
                    s.insert({x, y});
        return s;
    }
    // Counts over the whole bitmap and not just the painted rectangle, so a pixel painted outside
    // it also spoils an exact count.
    int count(TColor color) { return int(pointsOf(color, TRect(0, 0, 40, 30)).size()); }
};

// Right and Bottom lie one past the last pixel, hence the - 1: for TRect(2, 3, 11, 9) the outline
// is on columns 2 and 10 and rows 3 and 8.
bool OnOutline(int x, int y, const TRect& r)
{
    return x == r.Left || x == r.Right - 1 || y == r.Top || y == r.Bottom - 1;
}

} // namespace

// --- frames ------------------------------------------------------------------------------------

TEST(TKVRComboBoxEdges, SquareFramePaintsTheWholeOutline)
{
    TSurface s;
    const TRect r(2, 3, 11, 9); // 9 by 6
    TKVRComboBox::PaintControlEdges(s.c(), r, kCorner, kFrame, 0, false, false, true, true, true, true, psSolid);
    // Two rows of 9 and two columns of 6 share four corner pixels: 2 * 9 + 2 * 6 - 4 = 26. With
    // roundness 0 the corners belong to the frame.
    EXPECT_EQ(s.count(kFrame), 26);
    EXPECT_EQ(s.count(kCorner), 0);
    for (auto [x, y] : s.pointsOf(kFrame, TRect(0, 0, 40, 30)))
        EXPECT_TRUE(OnOutline(x, y, r)) << x << "," << y;
}

TEST(TKVRComboBoxEdges, RoundnessOneGivesTheFourCornersTheCornerColour)
{
    TSurface s;
    const TRect r(2, 3, 11, 9);
    TKVRComboBox::PaintControlEdges(s.c(), r, kCorner, kFrame, 1, false, false, true, true, true, true, psSolid);
    EXPECT_EQ(s.count(kFrame), 22);
    EXPECT_EQ(s.pointsOf(kCorner, TRect(0, 0, 40, 30)),
              (std::set<std::pair<int, int>>{{2, 3}, {10, 3}, {10, 8}, {2, 8}}));
}

TEST(TKVRComboBoxEdges, RoundnessTwoCutsEachCornerByADiagonalStep)
{
    TSurface s;
    const TRect r(0, 0, 9, 6);
    TKVRComboBox::PaintControlEdges(s.c(), r, kCorner, kFrame, 2, false, false, true, true, true, true, psSolid);
    // Three pixels per corner, 4 * 3 = 12: the corner itself and its neighbour along either side.
    EXPECT_EQ(s.count(kCorner), 12);
    // top-left corner: three corner pixels, the outline through (1, 1) and (0, 2)
    EXPECT_EQ(s.at(0, 0), kCorner);
    EXPECT_EQ(s.at(1, 0), kCorner);
    EXPECT_EQ(s.at(0, 1), kCorner);
    EXPECT_EQ(s.at(1, 1), kFrame);
    EXPECT_EQ(s.at(0, 2), kFrame);
    EXPECT_EQ(s.at(2, 0), kFrame);
    // bottom-right likewise
    EXPECT_EQ(s.at(8, 5), kCorner);
    // Mirrored in a 9 by 6 rectangle, (x, y) becomes (8 - x, 5 - y), so (1, 1) turns into (7, 4)
    // and (0, 2) into (8, 3).
    EXPECT_EQ(s.at(7, 4), kFrame);
    EXPECT_EQ(s.at(8, 3), kFrame);
    EXPECT_EQ(s.at(4, 3), kBack); // inside stays
}

TEST(TKVRComboBoxEdges, NoCornerColourLeavesTheCornersUntouched)
{
    TSurface s;
    TKVRComboBox::PaintControlEdges(s.c(), TRect(0, 0, 9, 6), clNone, kFrame, 1, false, false, true, true, true,
                                    true, psSolid);
    // With clNone the corners are not painted, yet the frame still leaves them out: 22 pixels and
    // not 26.
    EXPECT_EQ(s.at(0, 0), kBack);
    EXPECT_EQ(s.at(8, 5), kBack);
    EXPECT_EQ(s.count(kFrame), 22);
}

TEST(TKVRComboBoxEdges, ReservedBottomRowShrinksTheFrameEvenWithoutCornerColour)
{
    TSurface s;
    TKVRComboBox::PaintControlEdges(s.c(), TRect(0, 0, 9, 6), clNone, kFrame, 0, true, false, true, true, true,
                                    true, psSolid);
    // The first flag after the roundness keeps row 5 free, so the bottom line of the frame moves
    // up to row 4.
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(s.at(x, 5), kBack) << x;
    EXPECT_EQ(s.at(4, 4), kFrame);

    TSurface t;
    TKVRComboBox::PaintControlEdges(t.c(), TRect(0, 0, 9, 6), kCorner, kFrame, 0, false, true, true, true, true,
                                    true, psSolid);
    // The second flag keeps the right column free. With a corner colour given, column 8 is filled
    // with it over the full height and the frame ends at column 7.
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(t.at(8, y), kCorner) << y;
    EXPECT_EQ(t.at(7, 2), kFrame);
}

TEST(TKVRComboBoxEdges, LoneTopLineStopsBeforeTheMissingRightSide)
{
    TSurface s;
    TKVRComboBox::PaintControlEdges(s.c(), TRect(0, 0, 9, 6), kCorner, kFrame, 0, false, false, false, true, false,
                                    false, psSolid);
    // The rectangle is 9 wide, but the line covers only x 0 to 7: with the right side switched
    // off, column 8 is left out.
    EXPECT_EQ(s.pointsOf(kFrame, TRect(0, 0, 40, 30)).size(), 8u);
    EXPECT_EQ(s.at(8, 0), kBack);
}

TEST(TKVRComboBoxEdges, PenIsRestored)
{
    TSurface s;
    // Colour, style and mode all differ from the solid frame the call paints, so one forgotten
    // restore shows up.
    s.c()->Pen()->SetColor(clLime);
    s.c()->Pen()->SetStyle(psDot);
    s.c()->Pen()->SetMode(pmXor);
    TKVRComboBox::PaintControlEdges(s.c(), TRect(0, 0, 9, 6), kCorner, kFrame, 2, true, true, true, true, true,
                                    true, psSolid);
    EXPECT_EQ(s.c()->Pen()->Color(), clLime);
    EXPECT_EQ(s.c()->Pen()->Style(), psDot);
    EXPECT_EQ(s.c()->Pen()->Mode(), pmXor);
}

// --- function buttons ----------------------------------------------------------------------------

TEST(TKVRComboBoxFunctionBtn, SmallRectanglesLowerTheRoundness)
{
    // 2 by 2: roundness 0, so all four pixels are frame.
    TSurface s;
    TKVRComboBox::PaintFunctionBtn(s.c(), TRect(0, 0, 2, 2), TKVRComboBox::fbsNothing, kCorner, kFrame, clNone,
                                   clNone, 2, true, true, true, true);
    EXPECT_EQ(s.count(kFrame), 4);
    EXPECT_EQ(s.count(kCorner), 0);
    // 4 by 4: roundness 2 becomes 1, one corner pixel each.
    TSurface t;
    TKVRComboBox::PaintFunctionBtn(t.c(), TRect(0, 0, 4, 4), TKVRComboBox::fbsNothing, kCorner, kFrame, clNone,
                                   clNone, 2, true, true, true, true);
    EXPECT_EQ(t.count(kCorner), 4);
}

TEST(TKVRComboBoxFunctionBtn, CheckboxIsCentredSquareWithOuterStrips)
{
    TSurface s;
    TKVRComboBox::PaintFunctionBtn(s.c(), TRect(0, 0, 20, 12), TKVRComboBox::fbsCheckboxChecked, kCorner, kFrame,
                                   kFill, kGlyph, 0, true, true, true, true);
    // The box takes the shorter side, 12, and is centred: (20 - 12) / 2 = 4, so it spans columns 4
    // to 15. The strips 0 to 3 and 16 to 19 get the corner colour over the full height.
    for (int y = 0; y < 12; ++y) {
        EXPECT_EQ(s.at(0, y), kCorner);
        EXPECT_EQ(s.at(3, y), kCorner);
        EXPECT_EQ(s.at(16, y), kCorner);
        EXPECT_EQ(s.at(19, y), kCorner);
        EXPECT_EQ(s.at(4, y), kFrame); // the box's left edge
        EXPECT_EQ(s.at(15, y), kFrame);
    }
    EXPECT_EQ(s.at(20, 5), kBack);
    EXPECT_GT(s.count(kGlyph), 4); // a check mark
    EXPECT_GT(s.count(kFill), 0);
}

TEST(TKVRComboBoxFunctionBtn, ArrowsPointTheirWay)
{
    // The chevron's tip is the glyph's extreme column on the middle row; its open ends lie at
    // the other extreme, away from the middle row.
    auto meanDistanceFromMiddle = [](TKVRComboBox::TKVRFunctionBtnSymbol sym, bool rightmost) {
        TSurface s;
        TKVRComboBox::PaintFunctionBtn(s.c(), TRect(0, 0, 30, 30), sym, clNone, clNone, clNone, kGlyph, 0, false,
                                       false, false, false);
        const auto pts = s.pointsOf(kGlyph, TRect(0, 0, 30, 30));
        int edge = rightmost ? -1 : 99;
        for (auto [x, y] : pts)
            edge = rightmost ? std::max(edge, x) : std::min(edge, x);
        int sum = 0, n = 0;
        for (auto [x, y] : pts)
            if (x == edge) {
                sum += std::abs(y - 15);
                ++n;
            }
        // Without glyph points the result is -1. That passes the tip checks (at most 2) but fails
        // those for the open ends (at least 5), so a missing arrow is noticed.
        return n ? sum / n : -1;
    };
    EXPECT_LE(meanDistanceFromMiddle(TKVRComboBox::fbsRightArrow, true), 2);
    EXPECT_GE(meanDistanceFromMiddle(TKVRComboBox::fbsRightArrow, false), 5);
    EXPECT_LE(meanDistanceFromMiddle(TKVRComboBox::fbsLeftArrow, false), 2);
    EXPECT_GE(meanDistanceFromMiddle(TKVRComboBox::fbsLeftArrow, true), 5);
}

TEST(TKVRComboBoxFunctionBtn, BrushColourIsRestored)
{
    TSurface s;
    s.c()->Brush()->SetColor(clYellow);
    TKVRComboBox::PaintFunctionBtn(s.c(), TRect(0, 0, 20, 20), TKVRComboBox::fbsDots, kCorner, kFrame, kFill,
                                   kGlyph, 1, true, true, true, true);
    EXPECT_EQ(s.c()->Brush()->Color(), clYellow);
    EXPECT_EQ(s.count(kGlyph), 3 * 3 * 3); // three 3 x 3 dots in the 16 x 16 glyph box
}

TEST(TKVRComboBoxFunctionBtn, EmptyRectanglePaintsNothing)
{
    // The rectangle has height 15 but width 0, and one empty dimension is enough. The recording
    // canvas would also reveal a call that changes no pixel.
    TRecordingCanvas rc;
    TKVRComboBox::PaintFunctionBtn(&rc, TRect(5, 5, 5, 20), TKVRComboBox::fbsXCross, kCorner, kFrame, kFill,
                                   kGlyph, 2, true, true, true, true);
    EXPECT_TRUE(rc.Calls().empty());
}

// --- integer helpers -----------------------------------------------------------------------------

TEST(TKVRComboBoxHelpers, ClampsOfTheIntegerHelpers)
{
    // The first argument acts as a percentage of the second: 40 of 25 gives 10. Results are held
    // between 0 and length - 1, so 150 of 10 gives 9 and not 15.
    EXPECT_EQ(TKVRComboBox::ScaleDist(150, 10), 9);
    EXPECT_EQ(TKVRComboBox::ScaleDist(10, 0), 0);
    EXPECT_EQ(TKVRComboBox::ScaleDist(-5, 50), 0);
    EXPECT_EQ(TKVRComboBox::ScaleDist(40, 25), 10);
    // The percentage applies to the shorter side: 30 percent of 10 is 3. Unlike in ScaleDist the
    // cap is the full side, so 130 percent of 10 gives 10.
    EXPECT_EQ(TKVRComboBox::ComputeSquareEdgeLen(20, 10, 30), 3);
    EXPECT_EQ(TKVRComboBox::ComputeSquareEdgeLen(0, 10, 30), 0);
    EXPECT_EQ(TKVRComboBox::ComputeSquareEdgeLen(10, 10, 130), 10);
    // The width does not fall below 1, though 25 percent of 2 is less. For 40 by 20 the shorter
    // side counts: 25 percent of 20 is 5.
    EXPECT_EQ(TKVRComboBox::ComputeDiagWidth(TRect(0, 0, 2, 2), 25), 1);
    EXPECT_EQ(TKVRComboBox::ComputeDiagWidth(TRect(0, 0, 0, 0), 25), 1);
    EXPECT_EQ(TKVRComboBox::ComputeDiagWidth(TRect(0, 0, 40, 20), 25), 5);
}

TEST(TKVRComboBoxHelpers, DiagBandOutlinesWidenOutward)
{
    TRecordingCanvas rc;
    TKVRComboBox::DrawDiagBand(&rc, kGlyph, TRect(0, 0, 10, 10), 2, true);
    // Two closed outlines, each a MoveTo and four LineTo. The first collapses to the diagonal
    // drawn there and back; the second has its corners one pixel to either side, so (0,10) becomes
    // (-1,10) and (0,11).
    const std::vector<AnsiString> expected{
        "MoveTo(0,10)", "LineTo(10,0)", "LineTo(10,0)", "LineTo(0,10)", "LineTo(0,10)",
        "MoveTo(-1,10)", "LineTo(10,-1)", "LineTo(11,0)", "LineTo(0,11)", "LineTo(-1,10)"};
    EXPECT_EQ(rc.CallTexts(), expected);
}

TEST(TKVRComboBoxHelpers, TextMeasuringOfEmptyTextIsFalse)
{
    TCanvas c;
    // Start values other than 0 prove that the sizes are written even when the result is false.
    int w = 5, h = 5;
    EXPECT_FALSE(TKVRComboBox::CalcTextRectSize(&c, "", w, h, false, false));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    w = h = 0;
    EXPECT_TRUE(TKVRComboBox::CalcTextRectSize(&c, "Abc", w, h, false, false));
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    TSurface s;
    EXPECT_FALSE(TKVRComboBox::PaintTextInRect(s.c(), "Abc", TRect(0, 0, 0, 10), false, false));
    EXPECT_TRUE(TKVRComboBox::PaintTextInRect(s.c(), "Abc", TRect(0, 0, 30, 20), false, false));
}

// --- parent colour ---------------------------------------------------------------------------------

namespace {

class TPlainBox : public TCustomControl {
    RTL_CLASS(TPlainBox, TCustomControl)
    explicit TPlainBox(TComponent* owner) : TCustomControl(owner) {}
};

} // namespace

TEST(TKVRComboBoxParentColor, FindsFormOrOwnBackgroundPanel)
{
    TForm form(nullptr);
    form.SetColor(clTeal);
    auto* panel = new TKVRPanel(&form);
    panel->SetParent(&form);
    panel->SetParentBackground(false);
    panel->SetColor(clOlive);
    auto* box = new TPlainBox(&form);
    box->SetParent(panel);
    auto* child = new TPlainBox(&form);
    child->SetParent(box);

    TColor c = clNone;
    // The search begins at the parent of the control passed in, so the panel's own olive is
    // ignored and the form's teal is found.
    EXPECT_TRUE(TKVRComboBox::GetColorOfControlsParent(c, panel));
    EXPECT_EQ(c, clTeal);
    // From child the search passes box, which supplies no colour, and stops at the panel because
    // ParentBackground is off there.
    EXPECT_TRUE(TKVRComboBox::GetColorOfControlsParent(c, child));
    EXPECT_EQ(c, clOlive);

    panel->SetIgnoreAsParentColor(true); // passed over although it has its own background
    EXPECT_TRUE(TKVRComboBox::GetColorOfControlsParent(c, child));
    EXPECT_EQ(c, clTeal);
    panel->SetIgnoreAsParentColor(false);
    panel->SetParentBackground(true);
    // Reset first, since c already holds clTeal from the call above and would satisfy the check
    // without being written.
    c = clNone;
    EXPECT_TRUE(TKVRComboBox::GetColorOfControlsParent(c, child));
    EXPECT_EQ(c, clTeal);
}

TEST(TKVRComboBoxParentColor, PlainPanelCountsOnlyWithItsOwnBackground)
{
    TForm form(nullptr);
    form.SetColor(RGB(10, 20, 30));
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetColor(RGB(70, 80, 90)); // ParentBackground left at its default: shows the form
    auto* child = new TPlainBox(&form);
    child->SetParent(panel);

    TColor c = clNone;
    EXPECT_TRUE(TKVRComboBox::GetColorOfControlsParent(c, child));
    EXPECT_EQ(c, RGB(10, 20, 30));
    panel->SetParentBackground(false);
    EXPECT_TRUE(TKVRComboBox::GetColorOfControlsParent(c, child));
    EXPECT_EQ(c, RGB(70, 80, 90));

    TPanel loose(nullptr); // a plain panel on no form
    loose.SetColor(RGB(70, 80, 90));
    TPlainBox inner(nullptr);
    inner.SetParent(&loose);
    // A colour that no control here has shows that a failed search leaves the variable as it was.
    c = clFuchsia;
    EXPECT_FALSE(TKVRComboBox::GetColorOfControlsParent(c, &inner));
    EXPECT_EQ(c, clFuchsia);
    // Detached while both stack objects are alive, so that neither is destroyed while still linked
    // to the other.
    inner.SetParent(nullptr);
}

TEST(TKVRComboBoxParentColor, NoFormLeavesTheColourAlone)
{
    TPlainBox outer(nullptr);
    TPlainBox inner(nullptr);
    inner.SetParent(&outer);
    TColor c = clFuchsia;
    EXPECT_FALSE(TKVRComboBox::GetColorOfControlsParent(c, &inner));
    EXPECT_FALSE(TKVRComboBox::GetColorOfControlsParent(c, &outer));
    EXPECT_EQ(c, clFuchsia);
    inner.SetParent(nullptr);
}
