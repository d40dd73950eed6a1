// Painting fields and bands: device geometry on a recording canvas, pixels on offscreen bitmaps,
// and text-mode cells in a character map.

#include <gtest/gtest.h>

#include "tests/lib/print/BandFixture.h"
#include "tests/platform/ui/UiMetafileFixture.h"

namespace {

// Picks out the calls of one kind in the order they were drawn, so that tests can check one kind
// of output by index.
std::vector<TCanvasCall> CallsOf(const TRecordingCanvas& c, const char* op)
{
    std::vector<TCanvasCall> out;
    for (const TCanvasCall& call : c.Calls())
        if (call.Op == op)
            out.push_back(call);
    return out;
}

// The line height and "x" width a field's font has on a canvas at `ppi`.
std::pair<int, int> Metrics(TMPrintField* f, int ppi)
{
    // Measures on a canvas of its own with the font the field would use, so expected places follow
    // the fonts of the machine instead of fixed numbers.
    TCanvas measure;
    f->PrepareFont(measure.Font(), ppi);
    return {measure.TextHeight("Wg"), measure.TextWidth("x")};
}

// Gives the field's place in the band in tenths of a millimetre. Many tests paint it at 254 ppi,
// where one tenth is one pixel and the numbers can be compared directly.
TRect RectOf(const TMPrintField* f)
{
    TRect r;
    f->GetPosition(r);
    return r;
}

} // namespace

TEST(TMPrintFieldPaint, BackgroundFillsTheDeviceRectangle)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->SetBackground(true);
    f->SetBackgroundColor(clRed);
    // The field itself lies at 0 to 100 in its band; the rectangle passed to the paint call
    // decides where it is drawn.
    TRecordingCanvas canvas(400, 400);
    // 100 x 300 / 254 = 118 pixels; moved by (50, 0) tenths = 59 pixels.
    f->Paint(&canvas, TRect(50, 0, 150, 100), 300, 300, pctxDocPreview, nullptr);
    const auto fills = CallsOf(canvas, "FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].Args, (std::vector<int>{59, 0, 177, 118}));
    EXPECT_EQ(fills[0].BrushColor, clRed);
}

TEST(TMPrintFieldPaint, NothingOutsideTheClipOrWithoutRange)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->SetBackground(true);
    TRecordingCanvas canvas(400, 400);
    // The clip begins at 200 and the field ends at 100, so nothing at all may reach the canvas,
    // not even the background.
    const TRect away(200, 200, 300, 300);
    f->Paint(&canvas, TRect(0, 0, 100, 100), 254, 254, pctxDocPreview, &away);
    EXPECT_TRUE(canvas.Calls().empty());
    const TRect touching(100, 100, 300, 300); // touches the corner (100, 100): inside
    f->Paint(&canvas, TRect(0, 0, 100, 100), 254, 254, pctxDocPreview, &touching);
    EXPECT_EQ(CallsOf(canvas, "FillRect").size(), 1u);

    // Forget the fill from the touching clip, or the check for an empty list below would see it.
    canvas.ClearCalls();
    TMPrintField* loose = band->Fields()->Add(); // no range
    loose->SetBackground(true);
    // A rectangle is given here, but a field without columns and rows stays undrawn regardless.
    loose->Paint(&canvas, TRect(0, 0, 100, 100), 254, 254, pctxDocPreview, nullptr);
    EXPECT_TRUE(canvas.Calls().empty());
}

struct FrameCase {
    const char* name;
    // Width of the first column in tenths of a millimetre; it decides how thick the left frame
    // becomes on the device.
    int columnWidth;
    int ppi;
    TMPrintContext context;
    int expectedThickness; // 0: not drawn
};

class TMPrintFieldFrame : public ::testing::TestWithParam<FrameCase> {};

// The field spans two columns, but only the first one counts for the left frame. The second keeps
// its usual width of 100, so a thickness taken from the whole range would show up as a wrong
// number.
TEST_P(TMPrintFieldFrame, LeftFrameIsAsThickAsTheLeftmostColumn)
{
    const FrameCase& c = GetParam();
    auto band = MakeBand(2, 1);
    band->Columns()->GetColumns(0)->SetWidth(c.columnWidth);
    TMPrintField* f = AddField(band.get(), 0, 1, 0, 0);
    f->SetFrame(0, 1);
    f->SetFrameColor(clBlue);
    TRecordingCanvas canvas(400, 400);
    f->Paint(&canvas, RectOf(f), c.ppi, c.ppi, c.context, nullptr);
    const auto fills = CallsOf(canvas, "FillRect");
    if (c.expectedThickness == 0) {
        EXPECT_TRUE(fills.empty());
        return;
    }
    ASSERT_EQ(fills.size(), 1u);
    // The fill's arguments are left, top, right and bottom, so this difference is the thickness in
    // pixels.
    EXPECT_EQ(fills[0].Args[2] - fills[0].Args[0], c.expectedThickness);
    EXPECT_EQ(fills[0].BrushColor, clBlue);
}

// A column of 2 tenths is 2 x 300 / 254 = 2.4 pixels at 300 ppi, drawn as 2. At 96 ppi it is 0.76,
// less than one pixel: the preview still draws one pixel so that the frame stays visible, while
// both driver contexts leave it out. At 254 ppi a width of 300 gives 300 pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, TMPrintFieldFrame,
    ::testing::Values(FrameCase{"Printer300", 2, 300, pctxDriver, 2},
                      FrameCase{"Screen96ThinDrawnOnePixel", 2, 96, pctxDocPreview, 1},
                      FrameCase{"Driver96ThinNotDrawn", 2, 96, pctxDriver, 0},
                      FrameCase{"NoRaster96ThinNotDrawn", 2, 96, pctxDriverNoRaster, 0},
                      FrameCase{"WideColumnAt254", 300, 254, pctxEMF, 300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TMPrintFieldPaint, FramesDrawnLeftRightTopBottom)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    for (int i = 0; i < 4; ++i)
        f->SetFrame(i, 1);
    // The only column is now as wide as the field and the only row as high, so each of the four
    // frames is thick enough to cover the whole rectangle, 200 by 100.
    band->Columns()->GetColumns(0)->SetWidth(200);
    TRecordingCanvas canvas(400, 400);
    f->Paint(&canvas, TRect(0, 0, 200, 100), 254, 254, pctxDocPreview, nullptr);
    const auto fills = CallsOf(canvas, "FillRect");
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0].Args, (std::vector<int>{0, 0, 200, 100}));
    EXPECT_EQ(fills[1].Args, (std::vector<int>{0, 0, 200, 100}));
    EXPECT_EQ(fills[2].Args, (std::vector<int>{0, 0, 200, 100}));
    EXPECT_EQ(fills[3].Args, (std::vector<int>{0, 0, 200, 100}));
}

TEST(TMPrintFieldPaint, OwnerDrawGoesToTheBandEventOnly)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    // Background, text and style are all set as well, so an empty call list later proves that
    // owner drawing replaces the whole normal output and does not just add to it.
    f->SetOwnerDraw(true);
    f->SetBackground(true);
    f->Lines()->Add("text");
    f->SetStyle(band->Styles()->Add());
    TRecordingCanvas canvas(200, 200);
    TRecordingCanvas* seenCanvas = nullptr;
    TRect seenRect;
    int calls = 0;
    band->OnOwnerDraw = [&](TMPrintBand* sender, TMPrintField* field, TCanvas* c, const TRect& r, int x, int y,
                            TMPrintContext ctx, const TRect* clip) {
        ++calls;
        EXPECT_EQ(sender, band.get());
        EXPECT_EQ(field, f);
        EXPECT_EQ(x, 300);
        EXPECT_EQ(y, 600);
        EXPECT_EQ(ctx, pctxEMF);
        EXPECT_EQ(clip, nullptr);
        // The cast holds because the canvas handed to the paint call below is a recording one; the
        // pointer is only compared.
        seenCanvas = static_cast<TRecordingCanvas*>(c);
        seenRect = r;
    };
    // The two resolutions differ so that an exchange of x and y would be noticed. The handler gets
    // the rectangle as it was passed, still in tenths of a millimetre, and has to scale it itself.
    f->Paint(&canvas, TRect(10, 20, 110, 120), 300, 600, pctxEMF, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenCanvas, &canvas);
    EXPECT_EQ(seenRect, TRect(10, 20, 110, 120));
    EXPECT_TRUE(canvas.Calls().empty());

    // Without a handler the field stays blank; it does not fall back to drawing its background and
    // text.
    band->OnOwnerDraw = nullptr;
    f->Paint(&canvas, TRect(10, 20, 110, 120), 300, 600, pctxEMF, nullptr);
    EXPECT_TRUE(canvas.Calls().empty());
}

TEST(TMPrintFieldPaint, PrepareFontScalesTurnsAndRenamesDefault)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    TMPrintStyle* s = band->Styles()->Add();
    f->SetStyle(s);
    s->Font()->SetName("default");
    s->Font()->SetSize(12);
    s->Font()->SetColor(clGreen);
    s->Font()->SetStyle(fsBold | fsItalic);
    f->SetRotation(frot270);
    TFont font;
    // The name "default" is replaced by a real font. The negative height asks for the character
    // height without the internal leading, and the orientation counts in tenths of a degree, so
    // 270 degrees become 2700.
    f->PrepareFont(&font, 300);
    EXPECT_EQ(font.Name(), "MS Sans Serif");
    EXPECT_EQ(font.Height(), -50); // 12 x 300 / 72
    EXPECT_EQ(font.Orientation(), 2700);
    EXPECT_EQ(font.Color(), clGreen);
    EXPECT_EQ(font.Style(), fsBold | fsItalic);

    // Face names are cut to 31 characters, which with the closing zero fill the 32 places Windows
    // has for them.
    s->Font()->SetName(AnsiString(40, 'F'));
    f->PrepareFont(&font, 96);
    EXPECT_EQ(font.Name(), AnsiString(31, 'F'));
}

TEST(TMPrintFieldPaint, LinesCentredVerticallyStepBySpacing)
{
    auto band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(1000);
    band->Rows()->GetRows(0)->SetHeight(1000);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    TMPrintStyle* s = band->Styles()->Add();
    s->SetSpacing(1.5);
    f->SetStyle(s);
    f->SetAlignmentV(maCenter);
    f->SetAlignmentH(maRightBottom);
    f->Lines()->SetText("a\r\nbb\r\nccc");
    TRecordingCanvas canvas(1100, 1100);
    f->Paint(&canvas, RectOf(f), 254, 254, pctxDocPreview, nullptr);
    const auto [H, W] = Metrics(f, 254);
    (void)W;
    // K is the step from line to line, rounded to whole pixels, and B the height of the block: two
    // steps and one plain line. With H = 40, K is 60 and B is 160, so the lines start at 420, 480
    // and 540.
    const int K = int(H * 1.5 + 0.5), B = 2 * K + H;
    const auto texts = CallsOf(canvas, "TextRect");
    // Stops the test on a wrong count, as the loop below indexes the list.
    ASSERT_EQ(texts.size(), 3u);
    TCanvas m;
    f->PrepareFont(m.Font(), 254);
    for (int j = 0; j < 3; ++j) {
        // Argument 5 is the y and argument 4 the x where the text starts; the first four are the
        // rectangle it is cut to. Each line is aligned right by its own width, so x differs from
        // line to line.
        EXPECT_EQ(texts[size_t(j)].Args[5], (1000 - B) / 2 + j * K) << j;
        EXPECT_EQ(texts[size_t(j)].Args[4], 1000 - m.TextWidth(texts[size_t(j)].Text)) << j;
        EXPECT_EQ(std::vector<int>(texts[size_t(j)].Args.begin(), texts[size_t(j)].Args.begin() + 4),
                  (std::vector<int>{0, 0, 1000, 1000}));
    }
    EXPECT_EQ(texts[0].BrushColor, clNone); // the brush is clear
}

// Margins are counted in the font's own units, "x" widths for the left one and line heights for
// the top one. They belong to the text and not to the field, so they turn with it: the left margin
// shifts y and the top margin shifts x.
TEST(TMPrintFieldPaint, MarginsTurnWithRotation90)
{
    auto band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(500);
    band->Rows()->GetRows(0)->SetHeight(800);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    TMPrintStyle* s = band->Styles()->Add();
    s->SetMargin(0, 1); // left margin: the start of the text, at the bottom
    s->SetMargin(1, 1); // top margin: the text's top, on the left
    f->SetStyle(s);
    f->SetRotation(frot90);
    f->Lines()->Add("up");
    TRecordingCanvas canvas(600, 900);
    f->Paint(&canvas, RectOf(f), 254, 254, pctxDocPreview, nullptr);
    const auto [H, W] = Metrics(f, 254);
    const auto texts = CallsOf(canvas, "TextRect");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Args[4], H);       // x = I.Left = R.Left + TopMargin x H
    EXPECT_EQ(texts[0].Args[5], 800 - W); // y = I.Bottom = R.Bottom - LeftMargin x W
}

// At a fixed pitch the font's own widths must not decide the places, so each character is drawn by
// a call of its own, here at 450, 475, 500 and 525.
TEST(TMPrintFieldPaint, CharSpacingPlacesCharactersAtFixedPitch)
{
    auto band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(1000);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    TMPrintStyle* s = band->Styles()->Add();
    s->SetCharSpacing(25);
    f->SetStyle(s);
    f->SetAlignmentH(maCenter);
    f->Lines()->Add("abcd");
    TRecordingCanvas canvas(1100, 200);
    f->Paint(&canvas, RectOf(f), 254, 254, pctxDocPreview, nullptr);
    const auto texts = CallsOf(canvas, "TextRect");
    ASSERT_EQ(texts.size(), 4u);
    // P = 4 x 25 = 100; centred in 1000: x = 450.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(texts[size_t(i)].Args[4], 450 + 25 * i);
        EXPECT_EQ(texts[size_t(i)].Text, AnsiString(1, char('a' + i)));
    }
}

// The number of lines drawn depends on the font's height, so the test only asks that the first
// line appears and that at least one of the four is left out.
TEST(TMPrintFieldPaint, LinesOutsideTheFieldAreSkipped)
{
    auto band = MakeBand(1, 1);
    band->Rows()->GetRows(0)->SetHeight(10); // far lower than three lines
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->SetStyle(band->Styles()->Add());
    f->Lines()->SetText("one\r\ntwo\r\nthree\r\nfour");
    TRecordingCanvas canvas(200, 200);
    f->Paint(&canvas, RectOf(f), 254, 254, pctxDocPreview, nullptr);
    const auto texts = CallsOf(canvas, "TextRect");
    ASSERT_FALSE(texts.empty());
    EXPECT_LT(texts.size(), 4u);
    EXPECT_EQ(texts[0].Text, "one");
}

TEST(TMPrintFieldPaint, FontQualityDrawsLinesThroughABitmapOnlyForTheDriver)
{
    auto band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(600);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    TMPrintStyle* s = band->Styles()->Add();
    s->SetFontQuality(1);
    f->SetStyle(s);
    f->Lines()->SetText("ab\r\ncd");
    // Both contexts paint the same field. For the driver each of the two lines arrives as a
    // finished bitmap through Draw; the preview draws the text directly.
    for (TMPrintContext ctx : {pctxDriver, pctxDocPreview}) {
        TRecordingCanvas canvas(700, 200);
        f->Paint(&canvas, RectOf(f), 254, 254, ctx, nullptr);
        const bool driver = ctx == pctxDriver;
        EXPECT_EQ(CallsOf(canvas, "Draw").size(), driver ? 2u : 0u);
        EXPECT_EQ(CallsOf(canvas, "TextRect").size(), driver ? 0u : 2u);
    }
    // The bitmap carries the text: some pixel in the first line's area is dark.
    TBitmap page(700, 200);
    f->Paint(page.Canvas(), RectOf(f), 254, 254, pctxDriver, nullptr);
    const auto [H, W] = Metrics(f, 254);
    (void)W;
    // Looks for one dark pixel in the area of the first line. The low byte of a colour is its red
    // part, and below 128 it counts as dark. The search stops at the first hit.
    bool dark = false;
    for (int y = 0; y < H && !dark; ++y)
        for (int x = 0; x < 60 && !dark; ++x)
            dark = (page.Canvas()->Pixel(x, y) & 0xFF) < 128;
    EXPECT_TRUE(dark);
}

TEST(TMPrintFieldPaint, PictureScaledToItsResolutionAndCentred)
{
    auto band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(400);
    band->Rows()->GetRows(0)->SetHeight(200);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    TBitmap pic(150, 75);
    pic.Canvas()->Brush()->SetColor(clRed);
    pic.Canvas()->FillRect(TRect(0, 0, 150, 75));
    pic.Canvas()->SetPixel(0, 74, clLime); // the automatic transparent colour
    f->Picture()->SetGraphic(&pic);
    f->SetAlignmentH(maCenter);
    f->SetAlignmentV(maCenter);
    // Setting the picture and the alignments may mark the band, so the mark is cleared here;
    // painting must not set it again.
    band->SetModified(false);

    // 150 px at PPI 150 = 1 inch = 254 px at 254 ppi; 75 px = 127 px.
    TBitmap page(500, 300);
    page.Canvas()->Brush()->SetColor(clBlue);
    page.Canvas()->FillRect(TRect(0, 0, 500, 300));
    f->Paint(page.Canvas(), RectOf(f), 254, 254, pctxDocPreview, nullptr);
    TCanvas* c = page.Canvas();
    // The free space is halved in whole pixels: left is 146 / 2 = 73 and top is 73 / 2 = 36.
    const int left = (400 - 254) / 2, top = (200 - 127) / 2;
    EXPECT_EQ(c->Pixel(left + 100, top + 60), clRed);
    EXPECT_EQ(c->Pixel(left - 1, top + 60), clBlue);            // outside the picture: untouched
    EXPECT_EQ(c->Pixel(left + 100, top - 1), clBlue);
    // Each picture pixel covers about 1.7 device pixels, so this point still lies in the one at
    // (0, 74). White instead of the blue page shows that the picture is laid on white first.
    EXPECT_EQ(c->Pixel(left + 1, top + 125), clWhite);          // transparent colour over white
    EXPECT_FALSE(band->Modified());

    // The recorded call shows the exact target rectangle, 73, 36 to 327, 163, which single pixels
    // could not prove.
    TRecordingCanvas rec(500, 300);
    f->Paint(&rec, RectOf(f), 254, 254, pctxDocPreview, nullptr);
    const auto copies = CallsOf(rec, "CopyRect");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].Args, (std::vector<int>{left, top, left + 254, top + 127}));

    rec.ClearCalls();
    // In the context without raster output the picture is left out.
    f->Paint(&rec, RectOf(f), 254, 254, pctxDriverNoRaster, nullptr);
    EXPECT_TRUE(CallsOf(rec, "CopyRect").empty());
}

TEST(TMPrintFieldPaint, LargePictureIsCutAtTheFieldEdges)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    TBitmap pic(300, 300);
    f->Picture()->SetGraphic(&pic);
    // 300 pixels at 100 ppi are 3 inches, or 762 pixels on this device. Aligned right in a field
    // of 100, the picture would start at -662, but only the part within the field may be copied.
    f->SetPPI(100);
    f->SetAlignmentH(maRightBottom);
    TRecordingCanvas rec(300, 300);
    f->Paint(&rec, TRect(0, 0, 100, 100), 254, 254, pctxDocPreview, nullptr);
    const auto copies = CallsOf(rec, "CopyRect");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].Args, (std::vector<int>{0, 0, 100, 100}));
}

namespace {

// Paints a 400 x 200 field at 96 ppi holding the metafile `bytes` on a lime 500 x 300 page of a
// 254 ppi device.
void PaintMetafileField(const std::string& bytes, TBitmap& page)
{
    // The metafile lives until the end of this function, past the paint call, so the picture is
    // drawn while its source still exists. The result stays in the caller's page.
    TMetafile metafile;
    metafile.LoadFromBytes(bytes);
    auto band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(400);
    band->Rows()->GetRows(0)->SetHeight(200);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->Picture()->SetGraphic(&metafile);
    f->SetPPI(96);
    // Lime does not occur in the pictures, so a lime pixel later means that nothing was drawn
    // there.
    page.Canvas()->Brush()->SetColor(clLime);
    page.Canvas()->FillRect(TRect(0, 0, 500, 300));
    f->Paint(page.Canvas(), RectOf(f), 254, 254, pctxDocPreview, nullptr);
}

} // namespace

// A metafile picture is drawn as vectors at the device's size: red left half, blue right half.
TEST(TMPrintFieldPaint, MetafilePictureScaledToItsResolution)
{
    // Both metafile formats must give the same result. The points at x = 50 and 56 lie on either
    // side of the middle at about 52; those at 108 and at y = 55 lie just past the picture and
    // must keep the lime of the page.
    for (const bool enhanced : {true, false}) {
        SCOPED_TRACE(enhanced ? "emf" : "wmf");
        // 40 x 20 px at 96 ppi on a 254 ppi device: 105 x 52 px.
        TBitmap page(500, 300);
        PaintMetafileField(enhanced ? metafile_test::MakeEmf() : metafile_test::MakeWmf(), page);
        TCanvas* c = page.Canvas();
        EXPECT_EQ(c->Pixel(3, 3), clRed);
        EXPECT_EQ(c->Pixel(50, 48), clRed);
        EXPECT_EQ(c->Pixel(56, 3), clBlue);
        EXPECT_EQ(c->Pixel(101, 48), clBlue);
        EXPECT_EQ(c->Pixel(108, 10), clLime);
        EXPECT_EQ(c->Pixel(10, 55), clLime);
    }
}

// A picture whose drawing fills only part of its frame keeps its place in the frame: the field
// draws its own copy of the picture.
TEST(TMPrintFieldPaint, MetafilePictureDrawnWithinItsFrame)
{
    TBitmap page(500, 300);
    PaintMetafileField(metafile_test::MakePartlyDrawnEmf(), page);
    // 40 x 20 px at 96 ppi on a 254 ppi device: 105 x 52 px on white; the square from 63, 10 to
    // 95, 42.
    TCanvas* c = page.Canvas();
    // The points keep a few pixels away from the edges of the square, so rounding in the scaling
    // does not matter. If the drawing were stretched to fill the frame, the white points around it
    // would turn blue.
    EXPECT_EQ(c->Pixel(66, 14), clBlue);
    EXPECT_EQ(c->Pixel(92, 39), clBlue);
    EXPECT_EQ(c->Pixel(10, 10), clWhite);
    EXPECT_EQ(c->Pixel(60, 26), clWhite);
    EXPECT_EQ(c->Pixel(98, 26), clWhite);
    EXPECT_EQ(c->Pixel(79, 7), clWhite);
    EXPECT_EQ(c->Pixel(79, 46), clWhite);
}

// --- text mode ---------------------------------------------------------------------------------

namespace {

// The four frame arms of one character cell, in the order left, top, right, bottom. 0 means no
// arm; other values are the frame's strength as set with SetTextFrame. The comparison lets a whole
// cell be checked at once.
struct Arms {
    int l, t, r, b;
    bool operator==(const Arms&) const = default;
};

Arms ArmsAt(TMPrintCharMap& map, int col, int line)
{
    const TMPrintChar* c = map.Chars(col, line);
    return {c->LeftFrame, c->TopFrame, c->RightFrame, c->BottomFrame};
}

} // namespace

TEST(TMPrintFieldTextPaint, FramedFieldGetsJoinedArms)
{
    auto band = MakeBand(3, 3);
    TMPrintField* f = AddField(band.get(), 0, 2, 0, 2);
    for (int i = 0; i < 4; ++i)
        f->SetTextFrame(i, 1);
    TMPrintCharMap map(5, 5);
    // Right and bottom are not part of the rectangle, so the field covers the cells 1 to 3 each
    // way. Each cell has arms only towards neighbours on the same frame line, which is what makes
    // corners and edges join.
    f->TextPaint(&map, TRect(1, 1, 4, 4));
    EXPECT_EQ(ArmsAt(map, 1, 1), (Arms{0, 0, 1, 1})); // top-left: right and down
    EXPECT_EQ(ArmsAt(map, 2, 1), (Arms{1, 0, 1, 0})); // top edge
    EXPECT_EQ(ArmsAt(map, 3, 1), (Arms{1, 0, 0, 1})); // top-right: left and down
    EXPECT_EQ(ArmsAt(map, 1, 2), (Arms{0, 1, 0, 1})); // left edge
    EXPECT_EQ(ArmsAt(map, 1, 3), (Arms{0, 1, 1, 0})); // bottom-left
    EXPECT_EQ(ArmsAt(map, 3, 3), (Arms{1, 1, 0, 0})); // bottom-right
    EXPECT_EQ(ArmsAt(map, 2, 2), (Arms{0, 0, 0, 0}));
}

TEST(TMPrintFieldTextPaint, FrameContinuesPastAnEmptyEdgeRow)
{
    auto band = MakeBand(1, 3);
    // The field starts in a row without any text line, so its real upper edge has no cell of its
    // own. The left frame therefore keeps its arm upward in the first visible cell instead of
    // ending there.
    band->Rows()->GetRows(0)->SetTextHeight(0);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 2);
    band->Columns()->GetColumns(0)->SetTextWidth(3);
    f->SetTextFrame(0, 2);
    TMPrintCharMap map(5, 5);
    TRect r;
    ASSERT_TRUE(f->GetTextPosition(r)); // 2 lines high: the first row has no text height
    f->TextPaint(&map, r);
    EXPECT_EQ(ArmsAt(map, 0, 0), (Arms{0, 2, 0, 2})); // no end at the top
    EXPECT_EQ(ArmsAt(map, 0, 1), (Arms{0, 2, 0, 0})); // the bottom ends the line
}

TEST(TMPrintFieldTextPaint, TextAlignedAndCutToTheRectangle)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    TMPrintStyle* s = band->Styles()->Add();
    // The text-mode style has to travel with the characters into each cell, which is checked below
    // on the first one.
    s->SetTextModeStyle(fsBold);
    f->SetStyle(s);
    f->Lines()->Add("0123456789");
    f->SetAlignmentH(maCenter);
    f->SetAlignmentV(maRightBottom);
    TMPrintCharMap map(20, 5);
    f->TextPaint(&map, TRect(0, 0, 15, 3));
    EXPECT_EQ(map.Chars(1, 2)->Character, 0);
    EXPECT_EQ(map.Chars(2, 2)->Character, '0'); // (0 + 15 - 10) / 2 = 2
    EXPECT_EQ(map.Chars(11, 2)->Character, '9');
    EXPECT_TRUE(map.Chars(2, 2)->Style.Contains(fsBold));

    f->SetAlignmentH(maLeftTop);
    f->SetAlignmentV(maLeftTop);
    // A new map is used, as characters left from the first painting would hide a failure to cut.
    // Only "0" to "3" fit into the four cells.
    TMPrintCharMap cut(20, 5);
    f->TextPaint(&cut, TRect(0, 0, 4, 1));
    EXPECT_EQ(cut.Chars(3, 0)->Character, '3');
    EXPECT_EQ(cut.Chars(4, 0)->Character, 0);
}

TEST(TMPrintFieldTextPaint, CharacterSharesACellWithAFrameArm)
{
    auto band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetTextWidth(3);
    band->Rows()->GetRows(0)->SetTextHeight(2);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    // Index 1 is the top frame, so its line runs through the same cells as the first line of text.
    // Neither may wipe out the other: the first cell keeps its arm to the right and also takes the
    // character.
    f->SetTextFrame(1, 1);
    f->Lines()->Add("x");
    TMPrintCharMap map(5, 5);
    f->TextPaint(&map, TRect(0, 0, 3, 2));
    EXPECT_EQ(map.Chars(0, 0)->Character, 'x');
    EXPECT_EQ(map.Chars(0, 0)->RightFrame, 1);
}

// --- the band ----------------------------------------------------------------------------------

TEST(TMPrintBandPaint, FinallyHiddenLeftOutOnlyWhenPrintingThroughTheDriver)
{
    auto band = MakeBand(2, 1);
    TMPrintField* shown = AddField(band.get(), 0, 0, 0, 0);
    TMPrintField* hidden = AddField(band.get(), 1, 1, 0, 0);
    shown->SetBackground(true);
    hidden->SetBackground(true);
    hidden->SetFinallyHidden(true);
    for (TMPrintContext ctx : {pctxBandDesigner, pctxDocPreview, pctxDriver, pctxDriverNoRaster, pctxEMF}) {
        // Each context gets a new canvas, so the number of fills belongs to that context alone:
        // two when both fields are drawn, one when the hidden field is left out.
        TRecordingCanvas canvas(400, 400);
        band->Paint(&canvas, 0, 0, 254, 254, ctx, nullptr);
        const bool printer = ctx == pctxDriver || ctx == pctxDriverNoRaster;
        EXPECT_EQ(CallsOf(canvas, "FillRect").size(), printer ? 1u : 2u) << ctx;
    }
    // Painting in text mode takes no context, so the field marked as finally hidden still appears
    // there.
    hidden->Lines()->Add("H");
    TMPrintCharMap map(5, 5);
    band->TextPaint(&map, 0, 0);
    EXPECT_EQ(map.Chars(1, 0)->Character, 'H');
}

TEST(TMPrintBandPaint, FieldsMovedToTheBandsPlace)
{
    auto band = MakeBand(2, 2);
    // The field sits in the second column and row, at 100, 100 to 200, 200 in the band. Moved by
    // 50 and 30 it must be filled at 150, 130 to 250, 230.
    TMPrintField* f = AddField(band.get(), 1, 1, 1, 1);
    f->SetBackground(true);
    f->Lines()->Add("Q");
    TRecordingCanvas canvas(600, 600);
    band->Paint(&canvas, 50, 30, 254, 254, pctxDocPreview, nullptr);
    const auto fills = CallsOf(canvas, "FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].Args, (std::vector<int>{150, 130, 250, 230}));

    TMPrintCharMap map(8, 8);
    // Here the offsets are cells: the field's own cell (1, 1) moved by 3 and 2 gives (4, 3).
    band->TextPaint(&map, 3, 2);
    EXPECT_EQ(map.Chars(4, 3)->Character, 'Q');
}
