// Metafile raster operations: the mix modes of lines and fills and the ternary codes of blits by
// their truth tables over what is drawn, and texts copied whatever the mode.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/UiGraphics.h"
#include "tests/platform/ui/UiMetafilePlayFixture.h"

using namespace metafile_test;

// Each of the 16 mix modes combines the pen's or the brush's colour with what is drawn already
// by its formula: a fill of the middle and a wide line along the middle row, over a colour, and
// the fill on the white page.
TEST(MetafileRasterOps, EveryMixModeCombinesPenOrBrushWithWhatIsDrawn)
{
    const struct {
        const char* name;
        uint32_t (*formula)(uint32_t p, uint32_t d);
    } modes[16] = {
        {"BLACK", [](uint32_t, uint32_t) { return 0u; }},
        {"NOTMERGEPEN", [](uint32_t p, uint32_t d) { return ~(p | d); }},
        {"MASKNOTPEN", [](uint32_t p, uint32_t d) { return ~p & d; }},
        {"NOTCOPYPEN", [](uint32_t p, uint32_t) { return ~p; }},
        {"MASKPENNOT", [](uint32_t p, uint32_t d) { return p & ~d; }},
        {"NOT", [](uint32_t, uint32_t d) { return ~d; }},
        {"XORPEN", [](uint32_t p, uint32_t d) { return p ^ d; }},
        {"NOTMASKPEN", [](uint32_t p, uint32_t d) { return ~(p & d); }},
        {"MASKPEN", [](uint32_t p, uint32_t d) { return p & d; }},
        {"NOTXORPEN", [](uint32_t p, uint32_t d) { return ~(p ^ d); }},
        {"NOP", [](uint32_t, uint32_t d) { return d; }},
        {"MERGENOTPEN", [](uint32_t p, uint32_t d) { return ~p | d; }},
        {"COPYPEN", [](uint32_t p, uint32_t) { return p; }},
        {"MERGEPENNOT", [](uint32_t p, uint32_t d) { return p | ~d; }},
        {"MERGEPEN", [](uint32_t p, uint32_t d) { return p | d; }},
        {"WHITE", [](uint32_t, uint32_t) { return 0xFFFFFFu; }},
    };
    for (int mode = 1; mode <= 16; ++mode) {
        SCOPED_TRACE(modes[mode - 1].name);
        const uint32_t want = modes[mode - 1].formula(kPen, kUnder) & 0xFFFFFF;
        const auto fill = DrawnBitmap(OverColour(kUnder, mode, [](TEmfDcWriter& e) {
            e.Brush(2, kPen);
            e.Select(2);
            e.Rectangle(TRect(24, 24, 72, 72));
        }));
        EXPECT_EQ(fill->Canvas()->Pixel(48, 48), want) << "fill";
        EXPECT_EQ(fill->Canvas()->Pixel(12, 48), kUnder) << "beside the fill";
        const auto line = DrawnBitmap(OverColour(kUnder, mode, [](TEmfDcWriter& e) {
            e.Pen(2, 0, 9, kPen);
            e.Select(2);
            e.MoveTo(0, 48);
            e.LineTo(kSide, 48);
        }));
        EXPECT_EQ(line->Canvas()->Pixel(12, 48), want) << "line";
        EXPECT_EQ(line->Canvas()->Pixel(12, 20), kUnder) << "beside the line";
        // Nothing drawn under it: the page, white.
        TEmfDcWriter e = Picture();
        e.Record(20, TEmfWriter::Ints({mode}));
        e.Brush(2, kPen);
        e.Select(2);
        e.SelectStock(8);
        e.Rectangle(TRect(24, 24, 72, 72));
        const auto page = DrawnBitmap(e.Bytes());
        EXPECT_EQ(page->Canvas()->Pixel(48, 48), modes[mode - 1].formula(kPen, 0xFFFFFF) & 0xFFFFFF) << "on the page";
    }
}

// Every ternary raster code is applied by its truth table over the source, the brush and what is
// drawn: 256 blits of 6 x 6 pixels side by side, with a source, brush and destination whose bits
// make each of the eight combinations in every colour.
TEST(MetafileRasterOps, EveryTernaryCodeIsAppliedByItsTruthTable)
{
    const uint32_t d = 0x00F0CCAA, s = 0x00CCAAF0, p = 0x00AAF0CC;
    const std::string dib = SolidDib(6, s);
    TEmfDcWriter e = Picture();
    e.Brush(1, d);
    e.Select(1);
    e.SelectStock(8);
    e.Rectangle(TRect(0, 0, kSide + 1, kSide + 1));
    e.Brush(2, p);
    e.Select(2);
    for (int code = 0; code < 256; ++code) {
        const int x = code % 16 * 6, y = code / 16 * 6;
        BitBlt(e, TRect(x, y, x + 6, y + 6), uint32_t(code) << 16, dib);
    }
    const auto b = DrawnBitmap(e.Bytes());
    for (int code = 0; code < 256; ++code) {
        const int x = code % 16 * 6, y = code / 16 * 6;
        const uint32_t want = ByTruthTable(uint8_t(code), s, p, d);
        EXPECT_EQ(b->Canvas()->Pixel(x + 3, y + 3), want) << "code 0x" << std::hex << code;
        EXPECT_EQ(b->Canvas()->Pixel(x, y), want) << "corner of code 0x" << std::hex << code;
    }
    // The named codes, by their formulas.
    const struct {
        const char* name;
        uint32_t rop, want;
    } named[] = {
        {"SRCERASE", 0x00440328, s & ~d},
        {"NOTSRCERASE", 0x001100A6, ~(s | d)},
        {"MERGECOPY", 0x00C000CA, s & p},
        {"MERGEPAINT", 0x00BB0226, ~s | d},
        {"PATPAINT", 0x00FB0A09, p | ~s | d},
        {"PSDPxax", 0x00B8074A, (s & d) | (~s & p)},
        {"DSPDxax", 0x00E20746, (s & p) | (~s & d)},
    };
    for (const auto& n : named) {
        const int code = int(n.rop >> 16);
        EXPECT_EQ(b->Canvas()->Pixel(code % 16 * 6 + 3, code / 16 * 6 + 3), n.want & 0xFFFFFF) << n.name;
    }
}

// A Windows metafile's blit takes the same truth table: the codes that mix a mask with the brush
// and what is drawn, and NOTSRCERASE, by DIBBITBLT over a colour.
TEST(MetafileRasterOps, WindowsBlitsApplyTheirCodesToo)
{
    const uint32_t d = 0x00F0CCAA, s = 0x00CCAAF0, p = 0x00AAF0CC;
    const std::string dib = SolidDib(6, s);
    for (uint32_t rop : {0x00B8074Au, 0x00E20746u, 0x001100A6u, 0x00BB0226u}) {
        SCOPED_TRACE(rop);
        TWmfWriter w;
        w.Record(0x020B, {0, 0});
        w.Record(0x020C, {kSide, kSide});
        w.Record(0x02FA, {5, 0, 0, 0, 0}); // no pen
        w.Record(0x012D, {0});
        w.Record(0x02FC, {0, int(d & 0xFFFF), int(d >> 16), 0});
        w.Record(0x012D, {1});
        w.Record(0x041B, {kSide + 1, kSide + 1, 0, 0});
        w.Record(0x01F0, {1}); // delete it: the next brush takes its slot
        w.Record(0x02FC, {0, int(p & 0xFFFF), int(p >> 16), 0});
        w.Record(0x012D, {1});
        std::vector<int> params = {int(rop & 0xFFFF), int(rop >> 16), 0, 0, 6, 6, 45, 45};
        for (int v : WmfWords(dib))
            params.push_back(v);
        w.Record(0x0940, params);
        const auto b = DrawnBitmap(WmfFile(w, true, kSide, kSide));
        EXPECT_EQ(b->Canvas()->Pixel(48, 48), ByTruthTable(uint8_t(rop >> 16), s, p, d));
        EXPECT_EQ(b->Canvas()->Pixel(30, 48), d);
    }
}

// A hatched brush in a mix mode: each pixel is mixed once, with the hatch's colour or with the
// background colour between its lines, never with both.
TEST(MetafileRasterOps, AHatchAndItsBackgroundMixOnce)
{
    const std::string bytes = OverColour(kUnder, 7, [](TEmfDcWriter& e) { // XORPEN
        e.Record(25, TEmfWriter::Ints({0x00202020})); // SETBKCOLOR
        e.Record(39, TEmfWriter::Ints({2, 2, int(kPen), 4})); // a cross hatch
        e.Select(2);
        e.Rectangle(TRect(24, 24, 72, 72));
    });
    const auto b = DrawnBitmap(bytes);
    std::set<TColor> seen;
    for (int y = 28; y < 68; ++y)
        for (int x = 28; x < 68; ++x)
            seen.insert(b->Canvas()->Pixel(x, y));
    EXPECT_EQ(seen, (std::set<TColor> {(kPen ^ kUnder) & 0xFFFFFF, (0x202020 ^ kUnder) & 0xFFFFFF}));
}

// A filled shape with a wide pen in a mix mode: the pen's pixels mix with the pen, the others
// inside with the brush; none with both.
TEST(MetafileRasterOps, AShapesInsideAndOutlineMixOnce)
{
    const uint32_t outline = 0x00FF00FF;
    const auto b = DrawnBitmap(OverColour(kUnder, 7, [&](TEmfDcWriter& e) { // XORPEN
        e.Brush(2, kPen);
        e.Select(2);
        e.Pen(3, 0, 9, outline);
        e.Select(3);
        e.Rectangle(TRect(24, 24, 72, 72));
    }));
    EXPECT_EQ(b->Canvas()->Pixel(22, 48), (outline ^ kUnder) & 0xFFFFFF) << "the pen outside";
    EXPECT_EQ(b->Canvas()->Pixel(26, 48), (outline ^ kUnder) & 0xFFFFFF) << "the pen inside";
    EXPECT_EQ(b->Canvas()->Pixel(48, 48), (kPen ^ kUnder) & 0xFFFFFF) << "the brush";
}

// Text and its background are copied whatever the mix mode: the glyphs in the text colour on an
// opaque background, over a colour, as under COPYPEN; the mode mixes only what comes after.
TEST(MetafileRasterOps, TextAndItsBackgroundAreCopiedInAnyMixMode)
{
    auto text = [](int mode) {
        return DrawnBitmap(OverColour(kUnder, mode, [](TEmfDcWriter& e) {
            e.Record(24, TEmfWriter::Ints({int(kPen)})); // SETTEXTCOLOR
            e.Record(25, TEmfWriter::Ints({0x00202020})); // SETBKCOLOR
            e.Record(18, TEmfWriter::Ints({2})); // SETBKMODE: OPAQUE
            e.Font(1, u"DejaVu Sans", -40);
            e.Select(1);
            e.Text(8, 20, u"HH");
        }));
    };
    const auto copied = text(13);
    std::set<TColor> seen;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            seen.insert(copied->Canvas()->Pixel(x, y));
    ASSERT_TRUE(seen.count(kPen) && seen.count(0x202020) && seen.count(kUnder));
    for (const int mode : {1, 7, 9, 11, 16}) { // BLACK, XORPEN, MASKPEN, NOP, WHITE
        SCOPED_TRACE(mode);
        const auto b = text(mode);
        int differ = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                differ += b->Canvas()->Pixel(x, y) != copied->Canvas()->Pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}
