// Metafile texts whose glyphs are stretched far, a pixel tall or turned: drawn, at their angle,
// and the records after them too.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/UiGraphics.h"
#include "tests/platform/ui/UiMetafilePlayFixture.h"

using namespace metafile_test;

namespace {

// Text 0.8 pixels tall under a mapping 3 000 times wider than tall: its glyphs reach 1 600
// pixels across, too large for the rasteriser's glyph images, and are drawn as outlines along
// the row at y 48. The rectangle drawn after them shows.
TEST(MetafileText, StretchedFarOneWayDrawsAndTheRecordsAfterItToo)
{
    TEmfDcWriter e = Picture();
    e.MapMode(8); // MM_ANISOTROPIC
    e.WindowExt(1, 1000);
    e.ViewportExt(3, 1);
    e.Font(1, u"DejaVu Sans", -800);
    e.Select(1);
    e.Text(0, 48000, u"AAAA");
    e.MapMode(1);
    e.Brush(2, kRed);
    e.Select(2);
    e.SelectStock(8); // no pen
    e.Rectangle(TRect(48, 0, 97, 97));
    const std::vector<TSample> samples = {{12, 20, 'W'}, {36, 80, 'W'}, {60, 20, 'R'}, {84, 80, 'R'}};
    EXPECT_EQ(DrawnAt(e.Bytes(), samples), Expected(samples));
}

// A picture whose device is 800 times finer in y than in x, drawn into a square: text of 990
// device units is about a pixel tall there and its glyphs some 990 pixels wide. Not too large
// for the rasteriser's glyph images by their area, but too wide for FreeType to render; drawn as
// outlines, as characters and as glyph indices alike, and the rectangle drawn after them shows.
TEST(MetafileText, StretchedWideAndAPixelTallDrawsAndTheRecordsAfterItToo)
{
    for (const bool glyphIndices : {false, true}) {
        SCOPED_TRACE(glyphIndices ? "glyph indices" : "characters");
        TEmfDcWriter e = Picture();
        e.Font(1, u"DejaVu Sans", -990);
        e.Select(1);
        if (glyphIndices)
            e.Text8(0, 38400, "\x80\x9A\xC4\xFE", 0x10);
        else
            e.Text(0, 38400, u"WWWW");
        e.Brush(2, kRed);
        e.Select(2);
        e.SelectStock(8); // no pen
        e.Rectangle(TRect(48, 0, 97, 76800));
        std::string bytes = e.Bytes();
        // The header's device size in pixels (szlDevice), 960 x 768 000 for 254 x 254 mm.
        const uint32_t device[2] = {960, 768000};
        std::memcpy(&bytes[72], device, sizeof device);
        const std::vector<TSample> samples = {{12, 20, 'W'}, {36, 80, 'W'}, {60, 20, 'R'}, {84, 80, 'R'}};
        EXPECT_EQ(DrawnAt(bytes, samples), Expected(samples));
    }
}

// An escapement is an angle of any size: the least one (-2^31 tenths of a degree) turns the
// text as -848 does, the same angle less whole turns.
TEST(MetafileText, EscapementOfAnySizeTurnsByItsAngle)
{
    auto turned = [](int escapement) {
        TEmfDcWriter e = Picture();
        e.Font(1, u"DejaVu Sans", -16, 400, false, 1, escapement);
        e.Select(1);
        e.Text(40, 8, u"HHHHHH");
        return e.Bytes();
    };
    std::vector<TSample> all;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            all.push_back({x, y, '?'});
    const std::string expected = DrawnAt(turned(-848), all);
    EXPECT_NE(expected.find('K'), std::string::npos);
    EXPECT_EQ(DrawnAt(turned(INT32_MIN), all), expected);
}

} // namespace

// In the advanced graphics mode the glyphs turn by the font's orientation and the baseline by its
// escapement: "HH" of orientation 90 degrees along a level baseline is each H turned alone at its
// place; in the compatible mode the orientation is not used.
TEST(MetafileText, OrientationTurnsTheGlyphsInTheAdvancedMode)
{
    auto picture = [](const std::vector<std::pair<int, std::u16string>>& texts, int escapement, int orientation,
                       int mode) {
        TEmfDcWriter e = Picture();
        e.Font(1, u"DejaVu Sans", -16, 400, false, 1, escapement, orientation);
        e.Select(1);
        e.Record(18, TEmfWriter::Ints({1})); // SETBKMODE TRANSPARENT: turned glyphs overlap
        for (const auto& [x, text] : texts)
            e.Text(x, 40, text, 0, mode);
        return e.Bytes();
    };
    std::vector<TSample> all;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            all.push_back({x, y, '?'});
    const std::string level = DrawnAt(picture({{40, u"HH"}}, 0, 0, 2), all);
    const std::string turned = DrawnAt(picture({{40, u"HH"}}, 0, 900, 2), all);
    EXPECT_EQ(turned, DrawnAt(picture({{40, u"H"}, {48, u"H"}}, 900, 900, 2), all));
    EXPECT_NE(turned, level);
    EXPECT_EQ(DrawnAt(picture({{40, u"HH"}}, 0, 900, 1), all), level);
}
