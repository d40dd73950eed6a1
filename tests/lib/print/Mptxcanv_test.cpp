/*
 * Checks a grid of character cells that holds text and frame lines and is drawn on a canvas.
 * PutCharacter and PutFrame fill the cells, GetFinalFrame joins a cell's arms with those of its
 * neighbours, and Draw turns the inner cells into text and bars; the outermost cells are never
 * drawn. A recording canvas keeps the drawing calls, so the tests compare exact pixel coordinates.
 * The geometry and font functions are static and need no map, but the font functions leave their
 * chosen font set on the canvas.
 */
#include "lib/print/Mptxcanv.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Arms run from the cell's centre to its edges: 0 is none, 1 a single line, 2 a double line. The
// defaulted comparison lets EXPECT_EQ check all four at once.
struct TArms {
    int L, T, R, B;
    bool operator==(const TArms&) const = default;
};

// Drops the returned flag, so it suits tests that care only about the arms.
TArms Final(const TMPrintChar* c)
{
    TArms a{};
    c->GetFinalFrame(a.L, a.T, a.R, a.B);
    return a;
}

// --- final frame of a cell --------------------------------------------------------------------

struct TFinalCase {
    // Must be unique and made of letters and digits, because it becomes part of the test's name.
    const char* name;
    TArms cell;      // stored arms of the cell at (2, 2)
    TArms left;      // stored arms of its left neighbour
    TArms up;        // ... of the cell above
    TArms expected;
    bool any;
};

class TMPrintCharFinalFrame : public testing::TestWithParam<TFinalCase> {};

TEST_P(TMPrintCharFinalFrame, JoinsArmsWithNeighbours)
{
    const TFinalCase& c = GetParam();
    TMPrintCharMap map(5, 5);
    // PutFrame is skipped when all arms are 0, so a neighbour without arms stays exactly as the
    // map made it. The cell at (2, 2) of a 5 x 5 map has neighbours on every side.
    auto put = [](TMPrintChar* ch, TArms a) {
        if (a.L || a.T || a.R || a.B)
            ch->PutFrame(a.L, a.T, a.R, a.B);
    };
    put(map.Chars(1, 2), c.left);
    put(map.Chars(2, 1), c.up);
    put(map.Chars(2, 2), c.cell);
    TArms got{};
    EXPECT_EQ(map.Chars(2, 2)->GetFinalFrame(got.L, got.T, got.R, got.B), c.any);
    EXPECT_EQ(got, c.expected);
}

// A lone arm is extended to the opposite side, {0,0,1,0} to {1,0,1,0}. A cell that already forms a
// straight line takes nothing from its neighbours. A corner does: with {0,0,1,1}, the left
// neighbour's right arm 1 becomes the left arm, and a bottom arm 2 above becomes the top arm 2. A
// cell without arms stays empty even when a neighbour points at it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TMPrintCharFinalFrame,
    testing::Values(
        TFinalCase{"LoneRightArmBecomesHorizontalLine", {0, 0, 1, 0}, {}, {}, {1, 0, 1, 0}, true},
        TFinalCase{"LoneTopDoubleBecomesVerticalLine", {0, 2, 0, 0}, {}, {}, {0, 2, 0, 2}, true},
        TFinalCase{"StraightVerticalIgnoresSideArm", {0, 1, 0, 1}, {0, 0, 1, 0}, {}, {0, 1, 0, 1},
                   true},
        TFinalCase{"CornerTakesLeftArmAndBecomesTee", {0, 0, 1, 1}, {0, 0, 1, 0}, {},
                   {1, 0, 1, 1}, true},
        TFinalCase{"StraightHorizontalIgnoresArmFromAbove", {1, 0, 1, 0}, {}, {0, 0, 0, 2},
                   {1, 0, 1, 0}, true},
        TFinalCase{"LineEndTakesArmFromAbove", {0, 0, 1, 1}, {}, {0, 0, 0, 2}, {0, 2, 1, 1},
                   true},
        TFinalCase{"NoArmsIsNoFrame", {0, 0, 0, 0}, {0, 0, 1, 0}, {}, {0, 0, 0, 0}, false}),
    [](const testing::TestParamInfo<TFinalCase>& info) { return info.param.name; });

TEST(TMPrintChar, NeighbourJoiningStopsAtMapEdge)
{
    TMPrintCharMap map(2, 2);
    map.Chars(0, 0)->PutFrame(0, 0, 1, 1); // corner in column 0 and line 0: no neighbours there
    map.Chars(1, 0)->PutFrame(1, 0, 0, 0);
    EXPECT_EQ(Final(map.Chars(0, 0)), (TArms{0, 0, 1, 1}));
}

// --- putting characters and frames -------------------------------------------------------------

TEST(TMPrintChar, PutFrameClampsAndMergesByMaximum)
{
    TMPrintCharMap map(3, 3);
    TMPrintChar* c = map.Chars(1, 1);
    c->PutFrame(1, 1, 0, 2);
    // The values are first limited to 0..2, giving (2, 0, 2, 1), and then merged with the stored
    // (1, 1, 0, 2) by taking the larger of each pair. An arm can therefore grow but not shrink
    // through PutFrame.
    c->PutFrame(5, -1, 2, 1);
    EXPECT_EQ((TArms{c->LeftFrame, c->TopFrame, c->RightFrame, c->BottomFrame}),
              (TArms{2, 1, 2, 2}));
    // A cell outside any map has no neighbours to look up, yet PutFrame still works on it.
    TMPrintChar fresh;
    fresh.PutFrame(5, -1, 2, 1); // outside any map
    EXPECT_EQ((TArms{fresh.LeftFrame, fresh.TopFrame, fresh.RightFrame, fresh.BottomFrame}),
              (TArms{2, 0, 2, 1}));
}

TEST(TMPrintChar, CharacterHidesFramesAndFrameRemovesCharacter)
{
    TMPrintCharMap map(3, 3);
    TMPrintChar* c = map.Chars(1, 1);
    c->PutFrame(1, 0, 1, 0);
    // The character wins over the frame while both are present: the arms stay stored but
    // FramesUsed turns false.
    c->PutCharacter(TFontStyles(fsBold), 'A');
    EXPECT_FALSE(c->FramesUsed());
    EXPECT_EQ(c->LeftFrame, 1); // kept under the character
    // A later frame wins in turn. It clears character and style, and the arms kept from before
    // merge with the new top arm to {1, 1, 1, 0}, so the order of the puts decides what is seen.
    c->PutFrame(0, 1, 0, 0);
    EXPECT_EQ(c->Character, 0);
    EXPECT_EQ(c->Style, TFontStyles());
    EXPECT_TRUE(c->FramesUsed());
    EXPECT_EQ((TArms{c->LeftFrame, c->TopFrame, c->RightFrame, c->BottomFrame}),
              (TArms{1, 1, 1, 0}));
}

TEST(TMPrintCharMap, SizesBoundsAndLineFlags)
{
    TMPrintCharMap tiny(0, -3);
    EXPECT_EQ(tiny.ColCount(), 1);
    EXPECT_EQ(tiny.LineCount(), 1);

    TMPrintCharMap map(4, 3);
    // Out-of-range cells come back as null, so callers at the edge must test the pointer.
    // IsLineEmpty instead treats lines outside the map as empty.
    EXPECT_EQ(map.Chars(-1, 0), nullptr);
    EXPECT_EQ(map.Chars(4, 0), nullptr);
    EXPECT_EQ(map.Chars(0, 3), nullptr);
    const TMPrintChar* c = map.Chars(3, 2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Map, &map);
    EXPECT_EQ(c->Column, 3);
    EXPECT_EQ(c->Line, 2);

    EXPECT_TRUE(map.IsLineEmpty(-1));
    EXPECT_TRUE(map.IsLineEmpty(3));
    EXPECT_TRUE(map.IsLineEmpty(1));
    map.Chars(2, 1)->PutCharacter(TFontStyles(), 'x');
    // One frame arm without a character is enough to make a line count as used.
    map.Chars(0, 2)->PutFrame(1, 0, 0, 0);
    EXPECT_FALSE(map.IsLineEmpty(1));
    EXPECT_FALSE(map.IsLineEmpty(2));
    EXPECT_TRUE(map.IsLineEmpty(0));

    map.Clear();
    EXPECT_TRUE(map.IsLineEmpty(1));
    EXPECT_EQ(map.Chars(2, 1)->Character, 0);
    EXPECT_EQ(map.Chars(0, 2)->LeftFrame, 0);
    EXPECT_EQ(map.Chars(2, 1)->Map, &map); // cells keep their place
}

// --- drawing ------------------------------------------------------------------------------------

std::vector<AnsiString> Fills(const TRecordingCanvas& canvas)
{
    // The text form holds operation and coordinates, so one comparison checks the bars and their
    // order. Other calls are left out.
    std::vector<AnsiString> out;
    for (const TCanvasCall& call : canvas.Calls())
        if (call.Op == "FillRect")
            out.push_back(call.ToString());
    return out;
}

TEST(TMPrintCharMap, DrawSingleHorizontalLineBars)
{
    TMPrintCharMap map(3, 3); // one inner cell
    map.Chars(1, 1)->PutFrame(0, 0, 1, 0);
    TRecordingCanvas canvas(64, 64);
    // The single inner cell fills the 32 x 32 rectangle, with its centre at 16. The lone right arm
    // is drawn as a full line, in two bars of 2 pixels from 15 to 17. Both cross the centre, x 15
    // to 17, so no gap shows where they meet.
    map.Draw(&canvas, TRect(0, 0, 32, 32), 10, 20, pctxDocPreview);
    EXPECT_EQ(Fills(canvas),
              (std::vector<AnsiString>{"FillRect(0,15,17,17)", "FillRect(15,15,32,17)"}));
    EXPECT_EQ(canvas.Pixel(5, 16) & 0xFFFFFF, 0);
}

TEST(TMPrintCharMap, DrawDoubleVerticalLineBars)
{
    TMPrintCharMap map(3, 3);
    map.Chars(1, 1)->PutFrame(0, 2, 0, 2);
    TRecordingCanvas canvas(64, 64);
    // A double line is two bars of 2 pixels, centred 7 pixels either side of 16, at 8..10 and
    // 22..24. Upper and lower halves overlap from 15 to 17, as with single lines.
    map.Draw(&canvas, TRect(0, 0, 32, 32), 10, 20, pctxDocPreview);
    EXPECT_EQ(Fills(canvas),
              (std::vector<AnsiString>{"FillRect(8,0,10,17)", "FillRect(22,0,24,17)",
                                       "FillRect(8,15,10,32)", "FillRect(22,15,24,32)"}));
}

TEST(TMPrintCharMap, DrawSkipsBorderCellsEmptyLinesAndTooSmallMaps)
{
    for (auto [cols, lines] : {std::pair{2, 5}, std::pair{5, 2}}) {
        TMPrintCharMap map(cols, lines);
        // In both maps cell (1, 1) lies in the last column or last line, so it belongs to the
        // border and there is no inner cell to draw.
        map.Chars(1, 1)->PutCharacter(TFontStyles(), 'A');
        TRecordingCanvas canvas;
        map.Draw(&canvas, TRect(0, 0, 100, 100), 10, 12, pctxDocPreview);
        EXPECT_TRUE(canvas.Calls().empty()) << cols << "x" << lines;
    }
    TMPrintCharMap map(4, 4);
    map.Chars(0, 1)->PutCharacter(TFontStyles(), 'B'); // border column
    map.Chars(1, 0)->PutCharacter(TFontStyles(), 'C'); // border line
    map.Chars(2, 2)->PutCharacter(TFontStyles(), 'D');
    TRecordingCanvas canvas(200, 200);
    map.Draw(&canvas, TRect(0, 0, 100, 100), 10, 12, pctxDocPreview);
    std::vector<AnsiString> texts;
    for (const TCanvasCall& call : canvas.Calls())
        if (call.Op == "TextOut")
            texts.push_back(call.Text);
    EXPECT_EQ(texts, std::vector<AnsiString>{"D"});
}

TEST(TMPrintCharMap, DrawCentresCharacterInItsCell)
{
    TMPrintCharMap map(4, 3); // two inner columns of 50 pixels, one line of 40
    map.Chars(2, 1)->PutCharacter(TFontStyles(fsBold), 'W');
    TRecordingCanvas canvas(200, 100);
    // The rectangle covers only the inner cells: 100 pixels for two columns, 40 for one line.
    // Column 2 is the second inner one, so its cell starts at 10 + 50 = 60, and the text starts at
    // 20 + 12 = 32 down.
    map.Draw(&canvas, TRect(10, 20, 110, 60), 10, 16, pctxDocPreview);
    const TCanvasCall* text = nullptr;
    for (const TCanvasCall& call : canvas.Calls())
        if (call.Op == "TextOut")
            text = &call;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(canvas.Font()->Height(), -16);
    EXPECT_TRUE(canvas.Font()->Style().Contains(fsBold));
    const int w = canvas.TextWidth("W");
    ASSERT_GE(text->Args.size(), 2u);
    EXPECT_EQ(text->Args[0], 60 + (50 - w) / 2);
    EXPECT_EQ(text->Args[1], 20 + (40 - 16) / 2);
    EXPECT_EQ(text->BrushColor, clNone); // transparent: the cell is not filled
}

// --- geometry -------------------------------------------------------------------------------------

TEST(TMPrintCharMap, RequiredMapSizeOfWholePage)
{
    TRect map, graph;
    const TRect page(0, 0, 800, 1000);
    EXPECT_TRUE(TMPrintCharMap::GetRequiredMapSize(map, graph, page, page, 80, 50));
    // Cells are 800 / 80 = 10 by 1000 / 50 = 20 pixels. The map gets two extra cells on each side
    // but the graphic rectangle only one, because Draw leaves out the outermost ring.
    EXPECT_EQ(map, TRect(-2, -2, 82, 52));
    EXPECT_EQ(graph, TRect(-10, -20, 810, 1020));
}

TEST(TMPrintCharMap, RequiredMapSizeOfPartOfPage)
{
    TRect map, graph;
    // Columns 10..20 and lines 5..10 of a page at (100, 50) with cells of 10 x 20 pixels.
    EXPECT_TRUE(TMPrintCharMap::GetRequiredMapSize(map, graph, TRect(200, 150, 300, 250),
                                                   TRect(100, 50, 900, 1050), 80, 50));
    EXPECT_EQ(map, TRect(8, 3, 22, 12));
    EXPECT_EQ(graph, TRect(190, 130, 310, 270));
    // A page of width 0 has no cell size, so the result is false.
    EXPECT_FALSE(TMPrintCharMap::GetRequiredMapSize(map, graph, TRect(0, 0, 10, 10),
                                                    TRect(0, 0, 0, 100), 80, 50));
}

TEST(TMPrintCharMap, TextRectToGraphRect)
{
    TRect r;
    // Cells are scaled and then shifted: 1 * 10 + 5 = 15, 2 * 20 + 7 = 47, 4 * 10 + 5 = 45, 3 * 20
    // + 7 = 67. An empty text rectangle returns false.
    EXPECT_TRUE(TMPrintCharMap::TextRectToGraphRect(r, TRect(1, 2, 4, 3), 10, 20, 5, 7));
    EXPECT_EQ(r, TRect(15, 47, 45, 67));
    EXPECT_FALSE(TMPrintCharMap::TextRectToGraphRect(r, TRect(3, 2, 3, 5), 10, 20, 0, 0));
}

// --- font fitting ----------------------------------------------------------------------------------

TEST(TMPrintCharMap, ComputeFontSizeLimitedByLineHeightOrWidth)
{
    TRecordingCanvas canvas;
    canvas.Font()->SetName("Liberation Mono");
    int cw = 0, fh = 0;
    // 10 lines of 90 pixels and a very wide page: the line height decides, 8/9 of 90.
    TMPrintCharMap::ComputeFontSize(&canvas, 100000, 900, 10, 10, cw, fh);
    EXPECT_EQ(fh, 80);
    EXPECT_EQ(canvas.Font()->Height(), -80);
    EXPECT_EQ(cw, canvas.TextWidth("x"));

    // A narrow page: 80 characters must fit 8/9 of 400 pixels.
    TMPrintCharMap::ComputeFontSize(&canvas, 400, 900, 10, 80, cw, fh);
    EXPECT_LT(fh, 80);
    EXPECT_EQ(canvas.Font()->Height(), -fh);
    // The canvas still carries the font just chosen, so this measures a full row of 80 characters.
    EXPECT_LE(canvas.TextWidth(AnsiString(80, 'x')), 400);
    EXPECT_EQ(cw, canvas.TextWidth("x"));

    // No lines count as one line.
    TMPrintCharMap::ComputeFontSize(&canvas, 100000, 90, 0, 1, cw, fh);
    EXPECT_EQ(fh, 80);
}

TEST(TMPrintCharMap, NegotiateGrowsSmallerFontByFactor)
{
    TRecordingCanvas canvas;
    canvas.Font()->SetName("Liberation Mono");
    auto negotiate = [&](int factor, int& nh, int& ch, int& cw) {
        int nw = 0;
        TMPrintCharMap::NegotiateFontSizes(&canvas, 800, 2000, 80, 135, 20, nw, nh, cw, ch, factor);
    };
    int nh0, ch0, cw0, nh20, ch20, cw20;
    negotiate(0, nh0, ch0, cw0);
    // Had the condensed font not been the smaller one, the growth checked below would have nothing
    // to act on.
    ASSERT_LT(ch0, nh0); // the condensed font is the smaller one
    negotiate(20, nh20, ch20, cw20);
    EXPECT_EQ(nh20, nh0);
    // A factor of 20 means 20 percent more height, rounded down and capped at the normal font. The
    // width is measured again at the new height, with the condensed font left on the canvas.
    EXPECT_EQ(ch20, std::min(ch0 * 120 / 100, nh0));
    EXPECT_EQ(cw20, canvas.TextWidth("x"));

    int nhA, chA, cwA, nhB, chB, cwB;
    // Fitting 135 instead of 80 characters makes the condensed font smaller by a ratio of about
    // 1.69, so growth of 99 percent already reaches the cap and 150 gives the same height.
    negotiate(150, nhA, chA, cwA);
    negotiate(99, nhB, chB, cwB);
    EXPECT_EQ(chA, chB);
    EXPECT_LE(chA, nhA); // never beyond the larger font
}

} // namespace
