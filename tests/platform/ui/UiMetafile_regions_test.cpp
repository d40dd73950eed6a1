// Metafile region records: a region's fill, frame, paint and inversion.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UiGraphics.h"
#include "tests/platform/ui/UiMetafilePlayFixture.h"

using namespace metafile_test;

// Inverting a region inverts what is drawn and the white page where nothing is: over a picture
// whose right half is red, the left half turns black and the right cyan, by either kind's region
// records as by a blit that inverts the destination and a rectangle in the NOT mix mode.
TEST(MetafileRasterOps, InvertingARegionInvertsTheWhitePageToo)
{
    const auto enhanced = [](const std::function<void(TEmfDcWriter&)>& invert) {
        TEmfDcWriter e = Picture();
        e.Brush(1, kRed);
        e.Select(1);
        e.SelectStock(8);
        e.Rectangle(TRect(kSide / 2, 0, kSide + 1, kSide + 1));
        invert(e);
        return e.Bytes();
    };
    TWmfWriter w;
    w.Record(0x020B, {0, 0});
    w.Record(0x020C, {kSide, kSide});
    w.Record(0x02FC, {0, 0x00FF, 0x0000, 0}); // red brush 0
    w.Record(0x02FA, {5, 0, 0, 0, 0});        // no pen 1
    w.Record(0x012D, {0});
    w.Record(0x012D, {1});
    w.Record(0x041B, {kSide + 1, kSide + 1, 0, kSide / 2});
    w.Record(0x06FF, {0, 6, 0, 0, 34, 1, 2, 0, 0, kSide, kSide, 2, 0, kSide, 0, kSide, 2}); // region 2
    w.Record(0x012A, {2}); // INVERTREGION
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"InvertRgn", enhanced([](TEmfDcWriter& e) {
             e.Record(73, TEmfWriter::Ints({0, 0, kSide - 1, kSide - 1, 48, 32, 1, 1, 16, 0, 0, kSide, kSide, 0, 0,
                              kSide, kSide}));
         })},
        {"WindowsInvertRegion", WmfFile(w, true, kSide, kSide)},
        {"DstInvertBlit", enhanced([](TEmfDcWriter& e) {
             e.Record(76, TEmfWriter::Ints({0, 0, kSide - 1, kSide - 1, 0, 0, kSide, kSide, 0x550009, 0, 0, 0x3F800000,
                              0, 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0}));
         })},
        {"RectangleInTheNotMode", enhanced([](TEmfDcWriter& e) {
             e.Record(20, TEmfWriter::Ints({6})); // R2_NOT
             e.Rectangle(TRect(0, 0, kSide + 1, kSide + 1));
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto b = DrawnBitmap(c.bytes);
        EXPECT_EQ(b->Canvas()->Pixel(24, 48), 0u) << "the page";
        EXPECT_EQ(b->Canvas()->Pixel(72, 48), 0xFFFF00u) << "red";
    }
}

// An enhanced metafile's region records take the region's rectangles in logical units, through
// the mapping and the world transform, and a frame's widths too: under a mapping of half scale
// and a world transform that moves by (8, 4), the region (20, 40)-(140, 120), two rectangles
// side by side, covers the pixels (14, 22)-(74, 62), and a frame 8 by 4 units wide is 4 pixels
// wide down its sides and 2 along its top and bottom. Every pixel is checked.
TEST(MetafileRegions, EnhancedRegionsAreInLogicalUnits)
{
    const std::string region = TEmfDcWriter::RegionData({TRect(20, 40, 80, 120), TRect(80, 40, 140, 120)});
    const int size = int(region.size());
    const std::string bounds = TEmfWriter::Ints({14, 22, 73, 61});
    const TRect covered(14, 22, 74, 62), inside(18, 24, 70, 60);
    const struct {
        const char* name;
        uint32_t type;
        std::string params;
        TColor color; // of the region's pixels; those of `inside` too unless framed
        bool framed;
    } cases[] = {
        {"FillRgn", 71, bounds + TEmfWriter::Ints({size, 2}) + region, kGreen, false},
        {"PaintRgn", 74, bounds + TEmfWriter::Ints({size}) + region, kRed, false},
        {"InvertRgn", 73, bounds + TEmfWriter::Ints({size}) + region, kBlack, false},
        {"FrameRgn", 72, bounds + TEmfWriter::Ints({size, 2, 8, 4}) + region, kGreen, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TEmfDcWriter e = Picture();
        e.Brush(1, kRed);
        e.Brush(2, kGreen);
        e.Select(1);
        e.SelectStock(8);
        e.MapMode(8); // MM_ANISOTROPIC
        e.WindowExt(192, 192);
        e.ViewportExt(96, 96);
        e.SetWorldTransform(1, 0, 0, 1, 8, 4);
        e.Record(c.type, c.params);
        const auto b = DrawnBitmap(e.Bytes());
        int wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const TPoint p(x, y);
                const bool drawn = covered.Contains(p) && !(c.framed && inside.Contains(p));
                wrong += b->Canvas()->Pixel(x, y) != (drawn ? c.color : TColor(0xFFFFFF));
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A Windows metafile's frame of a region is as wide as its record says in logical units: the
// region (20, 40)-(140, 120) in a window of 192 units a side drawn at 96 pixels is framed 4
// pixels wide down its sides and 2 along its top and bottom by a frame 8 by 4 units wide.
TEST(MetafileRegions, WindowsFramesAreInLogicalUnits)
{
    TWmfWriter w;
    w.Record(0x020B, {0, 0});
    w.Record(0x020C, {192, 192});
    w.Record(0x02FC, {0, 0xFF00, 0x0000, 0}); // a green brush, object 0
    w.Record(0x06FF, {0, 6, 0, 0, 34, 1, 2, 20, 40, 140, 120, 2, 40, 120, 20, 140, 2}); // the region, 1
    w.Record(0x0429, {1, 0, 4, 8}); // FRAMEREGION: region, brush, height, width
    const auto b = DrawnBitmap(WmfFile(w, true, kSide, kSide));
    const TRect covered(10, 20, 70, 60), inside(14, 22, 66, 58);
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool drawn = covered.Contains(TPoint(x, y)) && !inside.Contains(TPoint(x, y));
            wrong += b->Canvas()->Pixel(x, y) != (drawn ? TColor(kGreen) : TColor(0xFFFFFF));
        }
    EXPECT_EQ(wrong, 0);
}
