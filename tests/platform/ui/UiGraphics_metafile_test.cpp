// Which metafile pictures draw as shapes and text alone, read from their records.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/UiGraphics.h"
#include "tests/platform/ui/UiMetafileFixture.h"

using namespace metafile_test;

namespace {

// A rectangle after `record` of `params`, in an enhanced metafile.
std::string Enhanced(uint32_t record, const std::string& params)
{
    TEmfDcWriter e(TRect(0, 0, 99, 99), TRect(0, 0, 2646, 2646));
    e.Brush(1, 0x0000FF);
    e.Select(1);
    if (record)
        e.Record(record, params);
    e.Rectangle(TRect(10, 10, 90, 90));
    return e.Bytes();
}

// A blit of the brush alone (no source bitmap) with a ternary raster code.
std::string BrushBlit(uint32_t rop)
{
    const int one = 0x3F800000; // 1.0f
    return Enhanced(76, TEmfWriter::Ints({0, 0, 50, 50, 0, 0, 50, 50, int(rop), 0, 0, one, 0, 0, one, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// A rectangle after `function` of `params`, in a Windows metafile.
std::string Windows(int function, std::initializer_list<int> params)
{
    TWmfWriter body;
    body.Record(0x020C, {100, 100}); // the window
    if (function)
        body.Record(function, params);
    body.Record(0x041B, {90, 90, 10, 10});
    return WmfFile(body, true, 100, 100);
}

} // namespace

TEST(TMetafile, DrawsAsVectorsWithoutBitmapsOrRasterOperations)
{
    const struct {
        const char* name;
        std::string bytes;
        bool vectors;
    } cases[] = {
        {"enhanced shapes", Enhanced(0, {}), true},
        {"R2_BLACK", Enhanced(20, TEmfWriter::Ints({1})), true},
        {"R2_XORPEN", Enhanced(20, TEmfWriter::Ints({7})), false},
        {"PATCOPY of the brush", BrushBlit(0x00F00021), true},
        {"DSTINVERT", BrushBlit(0x00550009), false},
        {"PATINVERT", BrushBlit(0x005A0049), false},
        {"Windows shapes", Windows(0, {}), true},
        {"Windows R2_NOT", Windows(0x0104, {6}), false},
        {"Windows PatBlt PATCOPY", Windows(0x061D, {0x0021, 0x00F0, 20, 20, 0, 0}), true},
        {"Windows PatBlt DSTINVERT", Windows(0x061D, {0x0009, 0x0055, 20, 20, 0, 0}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile m;
        m.LoadFromBytes(c.bytes);
        EXPECT_EQ(m.DrawsAsVectors(), c.vectors);
        TMetafile copy;
        copy.Assign(&m);
        EXPECT_EQ(copy.DrawsAsVectors(), c.vectors);
    }
}
