// Metafile paths and pens as the platform's device context draws them: figures, geometric pens
// whose shapes reach far outside the picture, and cosmetic dashes along their whole line and in
// every mix mode.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/UiGraphics.h"
#include "tests/platform/ui/UiMetafilePlayFixture.h"

using namespace metafile_test;

namespace {

class PathAndPen : public testing::TestWithParam<TPlayCase> { };

TEST_P(PathAndPen, DrawsWhatTheDeviceContextDraws)
{
    const TPlayCase& c = GetParam();
    EXPECT_EQ(DrawnAt(c.Bytes(), c.Samples), Expected(c.Samples));
}

// A triangle 16,16 - 80,16 - 80,48 closed by CloseFigure, then a LineTo far below the picture
// (so that the outline must be bounded before it is stroked): a closed figure's current position
// is its first point, so the line starts a new figure at 16,16 and runs down x 16. The triangle
// keeps its side from 80,48 back to 16,16, and no line runs from 80,48 downwards.
std::string LineAfterCloseFigure()
{
    TEmfDcWriter e = Picture();
    e.Pen(1, 0, 3, kBlack);
    e.Select(1);
    e.BeginPath();
    e.MoveTo(16, 16);
    e.LineTo(80, 16);
    e.LineTo(80, 48);
    e.CloseFigure();
    e.LineTo(16, 100000);
    e.EndPath();
    e.StrokePath(TRect(0, 0, kSide, kSide));
    return e.Bytes();
}

// A green pen 1280 units wide (more than 13 times the picture) on a line wholly left of the
// picture, at x -580: a geometric pen covers half its width on each side of the line wherever the
// line is, here up to x 60 and no further.
std::string WidePenOutside()
{
    TEmfDcWriter e = Picture();
    e.Pen(1, 0, 1280, kGreen);
    e.Select(1);
    e.MoveTo(-580, -2000);
    e.LineTo(-580, 2000);
    return e.Bytes();
}

// A red disc of a radius of a million units whose right edge runs down x 48: its curves are
// followed only where they show, and the left half of the picture is red up to that edge.
std::string HugeDiscToTheLeft()
{
    TEmfDcWriter e = Picture();
    e.Brush(1, kRed);
    e.Select(1);
    e.SelectStock(8); // no pen
    constexpr int r = 1000000;
    e.Record(42, TEmfDcWriter::RectParams(TRect(48 - 2 * r, 48 - r, 48, 48 + r))); // EMR_ELLIPSE
    return e.Bytes();
}

// A geometric pen of 8-unit dashes and gaps (a geometric pen's user style is in logical units,
// first a dash) with flat ends on a line that starts at x -15992: the pattern runs from the
// line's start, so inside the picture its dashes cover 8..16 + 16 n.
std::string DashedLineFromFarOutside(int width, int dash = 8)
{
    TEmfDcWriter e = Picture();
    e.ExtPen(1, 0x10000 | 7 | 0x200, width, kBlack, {dash, dash});
    e.Select(1);
    e.MoveTo(-15992, 48);
    e.LineTo(200, 48);
    return e.Bytes();
}

// A triangle 16,16 - 80,16 - 80,80 as a POLYGON16 record, outlined with no brush: a polygon is
// closed, its outline runs back from 80,80 to 16,16.
std::string PolygonOutline()
{
    TEmfDcWriter e = Picture();
    e.Pen(1, 0, 3, kBlack);
    e.Select(1);
    e.SelectStock(5); // no brush
    std::string p = TEmfDcWriter::RectParams(TRect(16, 16, 80, 80)) + TEmfDcWriter::Ints({3});
    for (int v : {16, 16, 80, 16, 80, 80}) {
        p += char(v & 0xFF);
        p += char(v >> 8);
    }
    e.Record(86, p);
    return e.Bytes();
}

std::string DashesFromFarOutside()
{
    return DashedLineFromFarOutside(4);
}

std::vector<TSample> DashSamples()
{
    std::vector<TSample> out;
    for (int x = 4; x < kSide; x += 8)
        out.push_back({x, 48, (x % 16) == 12 ? 'K' : 'W'});
    return out;
}

// The same dashes with a pen 262 144 units wide: each dash is a band 8 units long across the
// line and far taller than the picture, so the picture shows stripes from top to bottom at
// 8..16 + 16 n.
std::string WideDashesFromFarOutside()
{
    return DashedLineFromFarOutside(262144);
}

std::vector<TSample> StripeSamples()
{
    std::vector<TSample> out;
    for (int y : {4, 48, 92})
        for (int x = 4; x < kSide; x += 8)
            out.push_back({x, y, (x % 16) == 12 ? 'K' : 'W'});
    return out;
}

// Dashes of 2 units: some seventy of them cross every row of what shows, so many that the outline
// is filled without antialiasing; the stripes stay where the dashes are.
std::string WideNarrowDashesFromFarOutside()
{
    return DashedLineFromFarOutside(262144, 2);
}

std::vector<TSample> NarrowStripeSamples()
{
    std::vector<TSample> out;
    for (int y : {4, 48, 92})
        for (int x = 1; x < kSide; x += 2)
            out.push_back({x, y, (x % 4) == 1 ? 'K' : 'W'});
    return out;
}

const TPlayCase kPathAndPen[] = {
    {"LineToAfterCloseFigureStartsANewFigure", LineAfterCloseFigure,
        {{48, 16, 'K'}, {80, 32, 'K'}, {48, 32, 'K'}, {16, 48, 'K'}, {48, 64, 'W'}, {80, 80, 'W'}}},
    {"WidePenOnAShapeOutside", WidePenOutside, {{10, 48, 'G'}, {50, 48, 'G'}, {72, 48, 'W'}, {90, 10, 'W'}}},
    {"DashesKeepTheirPhaseFromOutside", DashesFromFarOutside, DashSamples()},
    {"HugeDiscFillsUpToItsEdge", HugeDiscToTheLeft,
        {{4, 4, 'R'}, {44, 10, 'R'}, {52, 10, 'W'}, {44, 90, 'R'}, {52, 90, 'W'}, {90, 48, 'W'}}},
    {"PolygonOutlineIsClosed", PolygonOutline, {{48, 16, 'K'}, {80, 48, 'K'}, {48, 48, 'K'}, {30, 60, 'W'}}},
    {"PenFarWiderThanThePictureShowsItsDashesAsStripes", WideDashesFromFarOutside, StripeSamples()},
    {"PenFarWiderThanThePictureShowsManyDashesAsStripes", WideNarrowDashesFromFarOutside, NarrowStripeSamples()},
};
INSTANTIATE_TEST_SUITE_P(Drawn, PathAndPen, testing::ValuesIn(kPathAndPen), CaseName);

// A cosmetic dashed pen's pattern runs along the whole line: one that starts 100 800 pixels left
// of the picture (a whole number of periods of any dash pattern of up to 10 pixels, and of 12,
// 14, 16, 18, 20, 24, 28 and 30) shows the same dashes as one that starts at its left edge.
TEST(MetafileDashes, KeepTheirPhaseAlongALineFromFarOutside)
{
    auto line = [](int from) {
        TEmfDcWriter e = Picture();
        e.Pen(1, 1, 1, kBlack);
        e.Select(1);
        e.MoveTo(from, 48);
        e.LineTo(200, 48);
        return e.Bytes();
    };
    std::vector<TSample> row;
    for (int x = 0; x < kSide; ++x)
        row.push_back({x, 48, '?'});
    const std::string whole = DrawnAt(line(0), row);
    EXPECT_NE(whole.find('W'), std::string::npos) << whole; // dashed
    EXPECT_EQ(DrawnAt(line(-100800), row), whole);
}

} // namespace

// A cosmetic dashed line takes the same pixels in every mix mode as in the copy mode: polylines
// of each dashed style across, down, aslant and round a box, at the picture's size and larger.
TEST(MetafileDashes, TakeTheSamePixelsInEveryMixMode)
{
    const struct {
        const char* name;
        int style; // PS_DASH 1, PS_DOT 2, PS_DASHDOT 3, PS_DASHDOTDOT 4
        std::vector<TPoint> points;
    } lines[] = {
        {"DashAcross", 1, {{0, 47}, {kSide, 47}}},
        {"DotDown", 2, {{30, 0}, {30, kSide}}},
        {"DashDotAslant", 3, {{3, 5}, {90, 70}}},
        {"DashDotDotRoundABox", 4, {{10, 10}, {80, 10}, {80, 80}, {10, 80}, {10, 10}}},
    };
    // The pixels darker than middle grey.
    const auto dark = [](const std::string& bytes, int side) {
        const auto b = DrawnBitmap(bytes, side);
        std::vector<TPoint> out;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if ((b->Canvas()->Pixel(x, y) & 0xFF) < 128)
                    out.push_back(TPoint(x, y));
        return out;
    };
    for (const auto& l : lines)
        for (const int side : {kSide, 131, 600}) {
            SCOPED_TRACE(std::string(l.name) + " at " + std::to_string(side));
            const auto drawn = [&](int mode, uint32_t color) {
                TEmfDcWriter e = Picture();
                e.Record(20, TEmfWriter::Ints({mode}));
                e.Pen(1, l.style, 0, color); // a pixel wide at any size
                e.Select(1);
                e.Record(18, TEmfWriter::Ints({1})); // SETBKMODE TRANSPARENT
                std::string polyline = TEmfWriter::Ints({0, 0, kSide, kSide, int(l.points.size())});
                for (const TPoint& p : l.points)
                    polyline += TEmfWriter::Ints({p.X, p.Y});
                e.Record(4, polyline); // POLYLINE
                return dark(e.Bytes(), side);
            };
            const std::vector<TPoint> copied = drawn(13, kBlack);
            ASSERT_GT(copied.size(), 20u);
            EXPECT_EQ(drawn(9, kBlack), copied) << "MASKPEN";
            EXPECT_EQ(drawn(7, 0xFFFFFF), copied) << "XORPEN";
            EXPECT_EQ(drawn(4, 0xFFFFFF), copied) << "NOTCOPYPEN";
        }
}

// Every pixel of a pixel-wide dashed line in a mix mode is the mode's mix of the pen's colour
// (on the pixels its dashes take in the copy mode) or, with an opaque background, of the
// background colour (on the rest of the line's) with what is drawn: over a colour, in XORPEN
// with an opaque and a transparent background, and in NOT, whatever the pen.
TEST(MetafileDashes, MixEachPixelWithThePenOrTheBackgroundColour)
{
    const std::vector<std::vector<TPoint>> lines = {
        {{0, 47}, {kSide, 47}},
        {{3, 5}, {90, 70}},
        {{10, 10}, {80, 10}, {80, 80}, {10, 80}, {10, 10}},
    };
    constexpr uint32_t kBack = 0x00306090;
    // The line drawn with `mode` and `bkMode`, over `under` (none: the white page).
    const auto drawn = [](const std::vector<TPoint>& points, int side, int mode, int bkMode, uint32_t pen,
                           uint32_t back, const uint32_t* under) {
        TEmfDcWriter e = Picture();
        if (under) {
            e.Brush(2, *under);
            e.Select(2);
            e.SelectStock(8);
            e.Rectangle(TRect(0, 0, kSide + 1, kSide + 1));
        }
        e.Record(20, TEmfWriter::Ints({mode}));  // SETROP2
        e.Record(18, TEmfWriter::Ints({bkMode})); // SETBKMODE
        e.Record(25, TEmfWriter::Ints({int(back)})); // SETBKCOLOR
        e.Pen(1, 1, 0, pen); // PS_DASH, a pixel wide at any size
        e.Select(1);
        std::string polyline = TEmfWriter::Ints({0, 0, kSide, kSide, int(points.size())});
        for (const TPoint& p : points)
            polyline += TEmfWriter::Ints({p.X, p.Y});
        e.Record(4, polyline); // POLYLINE
        return DrawnBitmap(e.Bytes(), side);
    };
    for (const auto& points : lines)
        for (const int side : {kSide, 131, 600}) {
            SCOPED_TRACE(std::to_string(points.size()) + " points at " + std::to_string(side));
            // The pixels the copy mode draws darkest, black on the white page: the dashes' and
            // the whole line's.
            const auto dashes = drawn(points, side, 13, 1, kBlack, kBlack, nullptr);
            const auto line = drawn(points, side, 13, 2, kBlack, kBlack, nullptr);
            const auto dark = [](TBitmap& b, int x, int y) { return (b.Canvas()->Pixel(x, y) & 0xFF) < 128; };
            const struct {
                const char* name;
                int mode, bkMode;
                uint32_t (*mix)(uint32_t color, uint32_t under);
            } mixes[] = {
                {"XORPEN opaque", 7, 2, [](uint32_t c, uint32_t d) { return c ^ d; }},
                {"XORPEN transparent", 7, 1, [](uint32_t c, uint32_t d) { return c ^ d; }},
                {"NOT opaque", 6, 2, [](uint32_t, uint32_t d) { return ~d & 0xFFFFFF; }},
            };
            for (const auto& m : mixes) {
                SCOPED_TRACE(m.name);
                const auto b = drawn(points, side, m.mode, m.bkMode, kPen, kBack, &kUnder);
                int wrong = 0, pens = 0;
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x) {
                        uint32_t want = kUnder;
                        if (dark(*dashes, x, y))
                            want = m.mix(kPen, kUnder), ++pens;
                        else if (m.bkMode == 2 && dark(*line, x, y))
                            want = m.mix(kBack, kUnder);
                        wrong += uint32_t(b->Canvas()->Pixel(x, y)) != want;
                    }
                EXPECT_GT(pens, 20);
                EXPECT_EQ(wrong, 0);
            }
        }
}
