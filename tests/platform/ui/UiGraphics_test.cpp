/*
 * Exercises the canvas, bitmap, recording canvas and metafile classes by drawing small shapes and
 * reading single pixels back, mostly in pairs that lie just inside and just outside an edge.
 * Brush, pen and font settings persist on a canvas between calls, so the order of the setters
 * within a test matters. Text sizes are compared with what the canvas itself measures, which keeps
 * most expectations independent of the installed fonts. File tests write to a temporary place,
 * load or compare the result, and remove it again. Failure tests check both the exception type and
 * what is left behind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ui/UiGraphics.h"
#include "tests/platform/ui/UiMetafileFixture.h"

namespace {

// A white 32 x 20 bitmap.
struct TWhiteBitmap {
    // Must stay declared before the canvas pointer: members are initialised in declaration order,
    // and the pointer is taken from this bitmap.
    TBitmap bmp{32, 20};
    TCanvas* c = bmp.Canvas();
    TWhiteBitmap()
    {
        c->Brush()->SetColor(clWhite);
        // Right and bottom are exclusive, so this covers columns 0 to 31 and rows 0 to 19. The
        // brush stays white afterwards until a test changes it.
        c->FillRect({0, 0, 32, 20});
    }
};

} // namespace

TEST(TCanvas, LineLeavesItsEndPointOut)
{
    TWhiteBitmap b;
    b.c->Pen()->SetColor(clRed);
    b.c->MoveTo(0, 0);
    b.c->LineTo(10, 0);
    EXPECT_EQ(b.c->Pixel(0, 0), clRed);
    EXPECT_EQ(b.c->Pixel(9, 0), clRed);
    EXPECT_EQ(b.c->Pixel(10, 0), clWhite);
    // The pen position still moves to the unpainted end point, so a following LineTo starts there
    // and paints it.
    EXPECT_EQ(b.c->PenPos(), TPoint(10, 0));
    // A diagonal line too.
    b.c->MoveTo(0, 5);
    // One step down for each step right: the pixels run from (0, 5) to (4, 9), and (5, 10) is the
    // end point left out.
    b.c->LineTo(5, 10);
    EXPECT_EQ(b.c->Pixel(4, 9), clRed);
    EXPECT_EQ(b.c->Pixel(5, 10), clWhite);
}

TEST(TCanvas, RectangleLeavesRightAndBottomEdgesOut)
{
    TWhiteBitmap b;
    b.c->Pen()->SetColor(clBlack);
    b.c->Brush()->SetColor(clBlue);
    b.c->Rectangle(0, 0, 10, 10);
    // The outline lies inside the rectangle: with a right edge of 10 the border is column 9, and
    // column 10 is untouched.
    EXPECT_EQ(b.c->Pixel(9, 5), clBlack);
    EXPECT_EQ(b.c->Pixel(5, 9), clBlack);
    EXPECT_EQ(b.c->Pixel(10, 5), clWhite);
    EXPECT_EQ(b.c->Pixel(5, 10), clWhite);
    EXPECT_EQ(b.c->Pixel(5, 5), clBlue);
    // Without a pen the fill is one pixel smaller.
    b.c->Pen()->SetStyle(psClear);
    b.c->Brush()->SetColor(clLime);
    // Columns 12 to 20 and rows 0 to 8 are filled. Column 21 and row 9, where the outline would
    // have been, stay white.
    b.c->Rectangle(12, 0, 22, 10);
    EXPECT_EQ(b.c->Pixel(12, 0), clLime);
    EXPECT_EQ(b.c->Pixel(20, 8), clLime);
    EXPECT_EQ(b.c->Pixel(21, 9), clWhite);
}

TEST(TCanvas, FillFrameAndFocusRect)
{
    TWhiteBitmap b;
    b.c->Brush()->SetColor(clRed);
    // The frame is drawn with the brush, not the pen, and is one pixel thick: it runs along
    // columns and rows 2 and 7 and leaves the inside alone.
    b.c->FrameRect({2, 2, 8, 8});
    EXPECT_EQ(b.c->Pixel(2, 2), clRed);
    EXPECT_EQ(b.c->Pixel(7, 7), clRed);
    EXPECT_EQ(b.c->Pixel(4, 4), clWhite);
    EXPECT_EQ(b.c->Pixel(8, 8), clWhite);
    // The focus rectangle inverts; drawn twice it is gone.
    b.c->DrawFocusRect({10, 2, 20, 12});
    // The outline is dotted, so of two neighbouring pixels on the top edge one is inverted from
    // white to black and the other keeps its colour.
    EXPECT_EQ(b.c->Pixel(10, 2), clBlack);
    EXPECT_EQ(b.c->Pixel(11, 2), clWhite);
    b.c->DrawFocusRect({10, 2, 20, 12});
    EXPECT_EQ(b.c->Pixel(10, 2), clWhite);
}

TEST(TCanvas, TextOutWithSolidBrushFillsTheTextCell)
{
    TWhiteBitmap b;
    b.c->Font()->SetColor(clBlack);
    b.c->Brush()->SetColor(clYellow);
    b.c->TextOut(2, 1, ".");
    // Measured with the font that drew the text, so the cell spans columns 2 to 2 + w - 1 and rows
    // 1 to 1 + h - 1.
    const int w = b.c->TextWidth("."), h = b.c->TextHeight(".");
    ASSERT_GT(w, 0);
    // The cell's corners are the brush's; beyond the cell the bitmap is untouched.
    EXPECT_EQ(b.c->Pixel(2, 1), clYellow);
    EXPECT_EQ(b.c->Pixel(2 + w - 1, 1 + h - 1), clYellow);
    EXPECT_EQ(b.c->Pixel(2 + w, 1), clWhite);
    EXPECT_EQ(b.c->Pixel(2, 1 + h), clWhite);
    // A clear brush leaves the background.
    b.c->Brush()->SetStyle(bsClear);
    b.c->TextOut(20, 1, ".");
    // The full stop puts no ink in the top left corner of its cell, so this pixel shows only what
    // the brush did.
    EXPECT_EQ(b.c->Pixel(20, 1), clWhite);
}

TEST(TCanvas, TextHeightIsTheFontCell)
{
    TCanvas c;
    c.Font()->SetName("Arial");
    // A negative height asks for the character height without the internal leading; the cell
    // includes that leading, hence at least 13 and not exactly 13.
    c.Font()->SetHeight(-13);
    EXPECT_EQ(c.TextHeight("Wg"), c.TextHeight("Wg_"));
    // The height comes from the font and not from the characters, so even an empty text has a full
    // line height.
    EXPECT_EQ(c.TextHeight("Wg"), c.TextHeight(""));
    EXPECT_GE(c.TextHeight("Wg"), 13);
    EXPECT_GT(c.TextWidth("WWW"), c.TextWidth("W"));
    c.Font()->SetSize(8);
    // Points become pixels at 96 per inch: 8 * 96 / 72 = 10.67, rounded to 11, and negative
    // because a point size is a character height.
    EXPECT_EQ(c.Font()->Height(), -11);
}

// The cell of a font holds the accents of its capitals: text drawn at the top of a clipping
// rectangle loses none of them, in the fonts and sizes the designer and the preview use.
TEST(TCanvas, TextCellHoldsTheAccentsOfCapitals)
{
    for (const char* name : { "Arial", "Courier New", "MS Sans Serif" })
        for (int height = 8; height <= 30; ++height) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(height));
            // Both bitmaps get the same settings and the same text at the same place, so any
            // difference between them comes from the clipping alone.
            TBitmap clipped(120, 60), free(120, 60);
            for (TBitmap* b : { &clipped, &free }) {
                TCanvas* c = b->Canvas();
                c->Brush()->SetColor(clWhite);
                c->FillRect({ 0, 0, 120, 60 });
                c->Brush()->SetStyle(bsClear);
                c->Font()->SetName(name);
                c->Font()->SetHeight(-height);
                c->Font()->SetColor(clBlack);
            }
            // The clip starts at row 20, exactly where the text cell starts, so ink that rises
            // above the cell is cut here but remains in the unclipped bitmap.
            clipped.Canvas()->TextRect({ 0, 20, 120, 60 }, 5, 20, "ŚŹĆÓ");
            free.Canvas()->TextOut(5, 20, "ŚŹĆÓ");
            int lost = 0;
            // Only the rows above the cell are compared; each differing pixel adds one.
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 120; ++x)
                    lost += free.Canvas()->Pixel(x, y) != clipped.Canvas()->Pixel(x, y);
            EXPECT_EQ(lost, 0) << "pixels above the cell";
        }
}

TEST(TCanvas, DrawTextMeasuresAndWraps)
{
    TCanvas c;
    const int lineH = c.TextHeight("Wg");
    TRect r(0, 0, 0, 0);
    // DT_CALCRECT draws nothing: it writes the needed size into the rectangle, which may start
    // empty, and returns the text height. The length -1 means the text ends at its null character.
    EXPECT_EQ(DrawText(c.Handle(), "abc", -1, &r, DT_CALCRECT | DT_SINGLELINE), lineH);
    EXPECT_EQ(r.Width(), c.TextWidth("abc"));
    EXPECT_EQ(r.Height(), lineH);

    const int wordW = c.TextWidth("word word");
    // On input the rectangle's width is the wrapping limit. It holds exactly two words, so four
    // words need two lines.
    TRect wrap(0, 0, wordW, 0);
    DrawText(c.Handle(), "word word word word", -1, &wrap, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(wrap.Height(), 2 * lineH);
    EXPECT_LE(wrap.Width(), wordW);

    // "&&" shows one "&"; an accelerator "&" takes no room.
    TRect amp(0, 0, 0, 0), plain(0, 0, 0, 0), noPrefix(0, 0, 0, 0);
    DrawText(c.Handle(), "&Save", -1, &amp, DT_CALCRECT | DT_SINGLELINE);
    DrawText(c.Handle(), "Save", -1, &plain, DT_CALCRECT | DT_SINGLELINE);
    // With DT_NOPREFIX the ampersand is an ordinary character and adds its own width.
    DrawText(c.Handle(), "&Save", -1, &noPrefix, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(amp.Width(), plain.Width());
    EXPECT_GT(noPrefix.Width(), plain.Width());

    // Tabs expand to stops only when asked.
    TRect tab(0, 0, 0, 0), noTab(0, 0, 0, 0);
    DrawText(c.Handle(), "a\tb", -1, &tab, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    DrawText(c.Handle(), "ab", -1, &noTab, DT_CALCRECT | DT_SINGLELINE);
    // The margin of 10 pixels shows that the tab moved "b" on to a stop and did not merely add a
    // narrow glyph.
    EXPECT_GT(tab.Width(), noTab.Width() + 10);
}

TEST(TCanvas, DrawTextCentresAndClips)
{
    TWhiteBitmap b;
    b.c->Brush()->SetColor(clYellow);
    TRect r(0, 0, 32, 20);
    // DT_VCENTER takes effect only together with DT_SINGLELINE.
    DrawText(b.c->Handle(), "i", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const int w = b.c->TextWidth("i"), h = b.c->TextHeight("i");
    // The cell's top left corner is half the spare room in each direction, rounded down: a cell 3
    // wide would start at (32 - 3) / 2 = 14.
    EXPECT_EQ(b.c->Pixel((32 - w) / 2, (20 - h) / 2), clYellow);
    EXPECT_EQ(b.c->Pixel(0, 0), clWhite);
    // A long text stays inside its rectangle.
    TRect small(0, 0, 5, 20);
    b.c->Brush()->SetColor(clRed);
    // Without DT_NOCLIP the output, background included, is cut at the rectangle: column 4 is the
    // last one painted.
    DrawText(b.c->Handle(), "WWWWWW", -1, &small, DT_SINGLELINE);
    EXPECT_EQ(b.c->Pixel(4, 0), clRed);
    EXPECT_NE(b.c->Pixel(6, 0), clRed);
}

TEST(TCanvas, ClipRegionsAndSavedStates)
{
    TWhiteBitmap b;
    const int saved = SaveDC(b.c->Handle());
    ExcludeClipRect(b.c->Handle(), 0, 0, 5, 5);
    IntersectClipRect(b.c->Handle(), 0, 0, 10, 10);
    // The reported rectangle is the bounding box of the region, so the hole in its top left corner
    // does not show in it.
    EXPECT_EQ(b.c->ClipRect(), TRect(0, 0, 10, 10));
    b.c->Brush()->SetColor(clRed);
    b.c->FillRect({0, 0, 20, 20});
    EXPECT_EQ(b.c->Pixel(2, 2), clWhite);  // excluded
    EXPECT_EQ(b.c->Pixel(7, 7), clRed);    // inside
    EXPECT_EQ(b.c->Pixel(12, 12), clWhite); // outside the intersection
    ASSERT_TRUE(RestoreDC(b.c->Handle(), saved));
    EXPECT_EQ(b.c->ClipRect(), TRect(0, 0, 32, 20));
    // The brush is still red although its colour was set after the state was saved: restoring
    // brings back the clip but not the canvas's own brush.
    b.c->FillRect({0, 0, 20, 20});
    EXPECT_EQ(b.c->Pixel(2, 2), clRed);
    // -1 means the most recently saved state, and the only one has already been restored.
    EXPECT_FALSE(RestoreDC(b.c->Handle(), -1));
}

TEST(TBitmap, Pf24RowsAreBlueGreenRed)
{
    TBitmap bmp(4, 2, pf24bit);
    bmp.Canvas()->SetPixel(1, 1, RGB(10, 20, 30));
    // At three bytes a pixel, x = 1 starts at byte 3, and blue comes first: 30, 20, 10.
    const uint8_t* row = bmp.ScanLine(1);
    EXPECT_EQ(row[3], 30);
    EXPECT_EQ(row[4], 20);
    EXPECT_EQ(row[5], 10);
    // The row pointer leads into the bitmap's own pixels, so a write through it is seen by the
    // canvas without a further call.
    uint8_t* w = bmp.ScanLine(0);
    w[0] = 255; w[1] = 0; w[2] = 0;
    EXPECT_EQ(bmp.Canvas()->Pixel(0, 0), clBlue);
    // Rows run from 0 to height - 1, so 2 is the first invalid row here.
    EXPECT_THROW(bmp.ScanLine(2), EInvalidOperation);
}

TEST(TBitmap, TransparentDrawSkipsTheKeyColour)
{
    TBitmap glyph(4, 4);
    glyph.Canvas()->Brush()->SetColor(clFuchsia);
    glyph.Canvas()->FillRect({0, 0, 4, 4});
    glyph.Canvas()->SetPixel(1, 1, clBlack);
    glyph.SetTransparent(true);
    EXPECT_EQ(glyph.TransparentColor(), clFuchsia); // bottom-left pixel
    TWhiteBitmap b;
    // Glyph pixel (1, 1) lands at (11, 11); the key coloured pixel at (0, 0) leaves the white
    // below it.
    b.c->Draw(10, 10, &glyph);
    EXPECT_EQ(b.c->Pixel(11, 11), clBlack);
    EXPECT_EQ(b.c->Pixel(10, 10), clWhite);
    // At twice the size glyph pixel (1, 1) covers columns and rows 2 and 3.
    b.c->StretchDraw({0, 0, 8, 8}, &glyph);
    EXPECT_EQ(b.c->Pixel(2, 2), clBlack);
    EXPECT_EQ(b.c->Pixel(0, 0), clWhite);
}

TEST(TBitmap, SavesAndLoadsPngAndBmp)
{
    TBitmap bmp(3, 2);
    // A pixel in the far corner of a picture that is not square, so a flipped or mirrored result
    // would put the colour elsewhere.
    bmp.Canvas()->SetPixel(2, 1, clTeal);
    for (const char* name : {"ui_bitmap_test.png", "ui_bitmap_test.bmp"}) {
        const AnsiString path = AnsiString(::testing::TempDir()) + name;
        bmp.SaveToFile(path);
        TBitmap back;
        back.LoadFromFile(path);
        EXPECT_EQ(back.Width(), 3);
        EXPECT_EQ(back.Canvas()->Pixel(2, 1), clTeal) << name;
        std::remove(path.c_str());
    }
    TBitmap none;
    EXPECT_THROW(none.LoadFromFile("/nonexistent/x.png"), EFOpenError);
}

TEST(TBitmap, SaveChoosesTheFormatByExtensionAndRefusesOthers)
{
    TBitmap bmp(3, 2);
    struct Case {
        const char* name;
        const char* magic; // the file's first bytes, or null when it is refused
    };
    // The upper case ".PNG" checks that the extension is matched without regard to case. The
    // refused names include a known metafile extension and no extension at all.
    const Case cases[] = {{"a.PNG", "\x89PNG"}, {"a.bmp", "BM"},  {"a.jpg", "\xFF\xD8"}, {"a.jpeg", "\xFF\xD8"},
                          {"a.emf", nullptr},    {"a.gif", nullptr}, {"noext", nullptr}};
    for (const Case& c : cases) {
        const std::string path = ::testing::TempDir() + "ui_bitmap_fmt_" + c.name;
        // A file left by an earlier run would make the check that nothing was created fail.
        std::remove(path.c_str());
        if (!c.magic) {
            EXPECT_THROW(bmp.SaveToFile(path), EFCreateError) << c.name;
            // A refused save must not leave even an empty file behind.
            EXPECT_FALSE(std::ifstream(path).good()) << c.name;
            continue;
        }
        bmp.SaveToFile(path);
        std::ifstream in(path, std::ios::binary);
        // Sized to the expected prefix, so only the signature is compared. If the file is shorter,
        // the remaining zero bytes make the comparison fail.
        std::string head(std::strlen(c.magic), '\0');
        in.read(head.data(), std::streamsize(head.size()));
        EXPECT_EQ(head, c.magic) << c.name;
        std::remove(path.c_str());
    }
}

TEST(TRecordingCanvas, RecordsCallsInOrder)
{
    TRecordingCanvas c;
    c.Brush()->SetColor(clRed);
    c.FillRect({0, 0, 4, 4});
    c.MoveTo(1, 1);
    c.LineTo(3, 1);
    c.Brush()->SetStyle(bsClear);
    c.TextOut(0, 0, "ab");
    // Brush changes are not entries of their own; each drawing call carries the brush colour in
    // force when it was made, and clNone once the brush is clear.
    const std::vector<AnsiString> expected = {"FillRect(0,0,4,4)", "MoveTo(1,1)", "LineTo(3,1)",
                                              "TextOut(0,0,'ab')"};
    EXPECT_EQ(c.CallTexts(), expected);
    EXPECT_EQ(c.Calls()[0].BrushColor, clRed);
    EXPECT_EQ(c.Calls()[3].BrushColor, clNone);
    EXPECT_EQ(c.Pixel(1, 1), clBlack); // it draws as well
}

// --- metafiles ---------------------------------------------------------------------------------

namespace {

// Gives each test a fresh directory, which TearDown deletes with its contents, so tests can reuse
// file names without meeting each other's files.
struct TMetafileTest : ::testing::Test {
    void SetUp() override
    {
        char pattern[] = "/tmp/uimetaXXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array,
        // and the name is valid only after the call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string File(const std::string& name, const std::string& bytes)
    {
        metafile_test::WriteFile(dir + "/" + name, bytes);
        return dir + "/" + name;
    }
    // Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an
    // empty string.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string dir;
};

} // namespace

TEST_F(TMetafileTest, LoadsDrawsAndSavesEachKindInItsOwnFormat)
{
    struct Case {
        const char* name;
        std::string file;
        bool enhanced;
    };
    const Case cases[] = {
        {"Enhanced", "pic.emf", true},
        {"WindowsPlaceable", "pic.wmf", false},
        {"WindowsPlain", "plain.WMF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file name also decides the content: only "pic.wmf" gets the placeable header, which
        // carries the picture's size.
        const std::string bytes = c.enhanced ? metafile_test::MakeEmf()
                                             : metafile_test::MakeWmf(c.file == "pic.wmf");
        ASSERT_FALSE(bytes.empty());
        TPicture picture;
        picture.LoadFromFile(File(c.file, bytes));
        auto* m = dynamic_cast<TMetafile*>(picture.Graphic());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Enhanced(), c.enhanced);
        if (c.file != "plain.WMF") { // a plain Windows metafile has no size of its own
            EXPECT_EQ(picture.Width(), metafile_test::kWidth);
            EXPECT_EQ(picture.Height(), metafile_test::kHeight);
        }

        // Drawn at its size and stretched to twice that: red on the left, blue on the right.
        TBitmap at(60, 30);
        // The picture is 40 x 20, so from (10, 5) it covers columns 10 to 49 and rows 5 to 24; the
        // pixels read below lie on both sides of those edges.
        at.Canvas()->Draw(10, 5, m);
        EXPECT_EQ(at.Canvas()->Pixel(15, 15), clRed);
        EXPECT_EQ(at.Canvas()->Pixel(45, 15), clBlue);
        EXPECT_EQ(at.Canvas()->Pixel(5, 15), clWhite);
        if (c.file != "plain.WMF") { // it fills its own size, no more
            EXPECT_EQ(at.Canvas()->Pixel(11, 6), clRed);
            EXPECT_EQ(at.Canvas()->Pixel(48, 23), clBlue);
            EXPECT_EQ(at.Canvas()->Pixel(51, 15), clWhite);
            EXPECT_EQ(at.Canvas()->Pixel(30, 26), clWhite);
        }
        TBitmap big(80, 40);
        big.Canvas()->StretchDraw(TRect(0, 0, 80, 40), m);
        EXPECT_EQ(big.Canvas()->Pixel(5, 35), clRed);
        EXPECT_EQ(big.Canvas()->Pixel(75, 35), clBlue);

        // A copy keeps the bytes; saving writes them unchanged.
        TPicture copy;
        copy.Assign(&picture);
        ASSERT_NE(dynamic_cast<TMetafile*>(copy.Graphic()), nullptr);
        const std::string out = dir + "/out" + (c.enhanced ? ".emf" : ".wmf");
        copy.Graphic()->SaveToFile(out);
        EXPECT_EQ(Read(out), bytes);
        // A metafile is not converted on saving, so an extension of another format is refused.
        EXPECT_THROW(copy.Graphic()->SaveToFile(dir + "/out.bmp"), EFCreateError);

        // As a bitmap it is drawn on white.
        EXPECT_EQ(copy.Bitmap()->Canvas()->Pixel(35, 10), clBlue);
    }
}

TEST_F(TMetafileTest, DamagedFileRaisesAndKeepsThePicture)
{
    const std::string emf = metafile_test::MakeEmf(), wmf = metafile_test::MakeWmf();
    ASSERT_FALSE(emf.empty());
    std::string bigRecord = emf;
    // Bytes 4 to 7 of an enhanced metafile hold the header's size, low byte first; the two low
    // bytes are enough here. The casts stop a byte above 127 from becoming negative.
    const size_t headerSize = uint8_t(emf[4]) | size_t(uint8_t(emf[5])) << 8;
    // A record starts with a four byte type and a four byte size, so offset 7 is the size's
    // highest byte and the claim becomes at least 0x7F000000 bytes.
    bigRecord[headerSize + 7] = char(0x7F); // the record after the header claims more than there is
    std::string hugeFrame = emf;
    // Byte 35 is the highest byte of the frame's right edge. 0x7F and not 0xFF keeps the number
    // positive.
    hugeFrame[35] = char(0x7F); // a frame 2^31 units wide
    struct Case {
        const char* name;
        std::string file, bytes;
    };
    // The end record of a Windows metafile is 6 bytes long. "WmfCut" drops it; "WmfNoEnd" puts
    // zeros there, so the length is right but the last record claims a size of zero.
    const Case cases[] = {
        {"EmfCut", "a.emf", emf.substr(0, emf.size() / 2)},
        {"EmfHeaderOnly", "b.emf", emf.substr(0, 88)},
        {"EmfRecordTooLong", "c.emf", bigRecord},
        {"EmfHugeFrame", "d.emf", hugeFrame},
        {"WmfCut", "e.wmf", wmf.substr(0, wmf.size() - 6)},
        {"WmfNoEnd", "f.wmf", wmf.substr(0, wmf.size() - 6) + std::string(6, '\0')},
        {"Text", "g.wmf", "not a picture"},
        {"Empty", "h.emf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPicture picture;
        // A good picture goes in first, so the width checked after the failure shows that the old
        // picture was kept.
        picture.LoadFromFile(File("good.wmf", wmf));
        EXPECT_THROW(picture.LoadFromFile(File(c.file, c.bytes)), EFOpenError);
        EXPECT_EQ(picture.Width(), metafile_test::kWidth);
        TMetafile m;
        // The same bytes without a file, into a new object: the failed load must leave it empty,
        // not half filled.
        EXPECT_THROW(m.LoadFromBytes(c.bytes), EFOpenError);
        EXPECT_TRUE(m.Empty());
    }
    TPicture missing;
    // A missing file raises the same exception type as a damaged one, so a caller needs only one
    // handler.
    EXPECT_THROW(missing.LoadFromFile(dir + "/missing.emf"), EFOpenError);
}
