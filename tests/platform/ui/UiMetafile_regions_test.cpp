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
