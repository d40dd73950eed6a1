// Metafile pictures drawn as the platform's device context draws them: the clip kept in device
// space and combined as the records say, the save stack, path figures and pens whose shapes
// reach far outside the picture. Each picture is 96 x 96 units drawn at 96 x 96 pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QtGui/private/qpaintengine_raster_p.h>

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiMetafilePlayer_p.h"
#include "tests/platform/ui/UiMetafileFixture.h"

using namespace metafile_test;

namespace {

constexpr int kSide = 96;
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlack = 0;

struct TSample {
    int X, Y;
    char Color; // W white, R red, G green, K black or grey
};

char ColorName(TColor c)
{
    const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
    auto high = [](int v) { return v > 200; };
    auto low = [](int v) { return v < 60; };
    if (high(r) && high(g) && high(b))
        return 'W';
    if (std::max({r, g, b}) < 160 && std::max({r, g, b}) - std::min({r, g, b}) < 40)
        return 'K';
    if (high(r) && low(g) && low(b))
        return 'R';
    if (low(r) && high(g) && low(b))
        return 'G';
    return '?';
}

// The picture drawn on a white bitmap of its own size: the colour names at the samples, in order.
std::string DrawnAt(const std::string& bytes, const std::vector<TSample>& samples)
{
    TMetafile m;
    m.LoadFromBytes(bytes);
    TBitmap b(kSide, kSide);
    b.Canvas()->StretchDraw(TRect(0, 0, kSide, kSide), &m);
    std::string out;
    for (const TSample& s : samples)
        out += ColorName(b.Canvas()->Pixel(s.X, s.Y));
    return out;
}

std::string Expected(const std::vector<TSample>& samples)
{
    std::string out;
    for (const TSample& s : samples)
        out += s.Color;
    return out;
}

// Samples across the middle row at x 12, 36, 60 and 84, one colour each ("WRRW").
std::vector<TSample> Across(const std::string& colors)
{
    std::vector<TSample> out;
    for (size_t i = 0; i < colors.size(); ++i)
        out.push_back({12 + 24 * int(i), kSide / 2, colors[i]});
    return out;
}

TEmfDcWriter Picture()
{
    return TEmfDcWriter(TRect(0, 0, kSide - 1, kSide - 1), TRect(0, 0, 2540, 2540));
}

// `clip` sets the clip (and whatever it changes after), then a red rectangle far larger than the
// picture is filled, so that what shows is the clip.
std::string EmfClipped(const std::function<void(TEmfDcWriter&)>& clip)
{
    TEmfDcWriter e = Picture();
    e.Brush(1, kRed);
    e.Select(1);
    e.SelectStock(8); // no pen
    clip(e);
    e.Rectangle(TRect(-1000, -1000, 1000, 1000));
    return e.Bytes();
}

const TRect kLeftHalf(0, 0, 48, kSide), kMiddle(24, 0, 72, kSide);

// A Windows metafile of 96 x 96 units: a red brush and no pen selected, then `body`, then a
// rectangle over all of it.
std::string WmfFilled(const std::function<void(TWmfWriter&)>& body)
{
    TWmfWriter w;
    w.Record(0x020B, {0, 0});
    w.Record(0x020C, {kSide, kSide});
    w.Record(0x02FC, {0, 0x00FF, 0x0000, 0});
    w.Record(0x02FA, {5, 0, 0, 0, 0});
    w.Record(0x012D, {0});
    w.Record(0x012D, {1});
    body(w);
    w.Record(0x041B, {kSide + 1, kSide + 1, 0, 0});
    return WmfFile(w, true, kSide, kSide);
}

struct TPlayCase {
    const char* Name;
    std::function<std::string()> Bytes;
    std::vector<TSample> Samples;
};

std::string CaseName(const testing::TestParamInfo<TPlayCase>& info)
{
    return info.param.Name;
}
void PrintTo(const TPlayCase& c, std::ostream* out)
{
    *out << c.Name;
}

class ClipRegion : public testing::TestWithParam<TPlayCase> { };

TEST_P(ClipRegion, ShowsWhatTheDeviceContextClips)
{
    const TPlayCase& c = GetParam();
    EXPECT_EQ(DrawnAt(c.Bytes(), c.Samples), Expected(c.Samples));
}

// A clip is kept in device units from the moment it is set: a later world transform or mapping
// moves what is drawn, never the clip. The left half is clipped, then the red fill moved.
const TPlayCase kClipStaysInDeviceSpace[] = {
    {"WorldTransformSetAfterTheClip",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(kLeftHalf);
                e.SetWorldTransform(1, 0, 0, 1, 24, 0);
            });
        },
        Across("RRWW")},
    {"WorldTransformModifiedAfterTheClip",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(kLeftHalf);
                e.ModifyWorldTransform(2, 0.5f, 0, 0, 1, 24, 0);
            });
        },
        Across("RRWW")},
    // Set under a world transform that moves it to 24..72, which is then undone: it stays at 24..72.
    {"ClipSetUnderAWorldTransform",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.SetWorldTransform(1, 0, 0, 1, 24, 0);
                e.IntersectClipRect(kLeftHalf);
                e.SetWorldTransform(1, 0, 0, 1, 0, 0);
            });
        },
        Across("WRRW")},
    // Set while the window's origin puts logical 0 at pixel 24: the clip is 24..72 pixels.
    {"WindowOriginMovedAfterTheClip",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.WindowOrg(-24, 0);
                e.IntersectClipRect(kLeftHalf);
                e.WindowOrg(0, 0);
            });
        },
        Across("WRRW")},
};
INSTANTIATE_TEST_SUITE_P(
    StaysInDeviceSpace, ClipRegion, testing::ValuesIn(kClipStaysInDeviceSpace), CaseName);

// Each clip record combines its rectangle, region or path with the clip there is (the left half,
// 0..48, where one is set first) as its mode says, and the result is the clip: a second
// IntersectClipRect narrows the first, it does not replace it. A region is in device units.
std::function<std::string()> LeftHalfThenRegion(int mode, std::vector<TRect> rects)
{
    return [mode, rects] {
        return EmfClipped([&](TEmfDcWriter& e) {
            e.IntersectClipRect(kLeftHalf);
            e.ExtSelectClipRgn(mode, rects);
        });
    };
}

// More than 256 clips, in turn the left and the right quarter, each filled red and restored.
std::string ManyClips()
{
    TEmfDcWriter e = Picture();
    e.Brush(1, kRed);
    e.Select(1);
    e.SelectStock(8);
    for (int i = 0; i < 300; ++i) {
        e.SaveDC();
        e.IntersectClipRect(i % 2 ? TRect(72, 0, kSide, kSide) : TRect(0, 0, 24, kSide));
        e.Rectangle(TRect(-10, -10, kSide + 10, kSide + 10));
        e.RestoreDC(-1);
    }
    return e.Bytes();
}

const TPlayCase kClipCombines[] = {
    {"SecondIntersectClipRectIntersects",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(kLeftHalf);
                e.IntersectClipRect(kMiddle);
            });
        },
        Across("WRWW")},
    {"ExcludeClipRectCutsFromTheClip",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(TRect(0, 0, 72, kSide));
                e.ExcludeClipRect(TRect(24, 0, 48, kSide));
            });
        },
        Across("RWRW")},
    {"RegionAnd", LeftHalfThenRegion(1, {kMiddle}), Across("WRWW")},
    {"RegionOr", LeftHalfThenRegion(2, {kMiddle}), Across("RRRW")},
    {"RegionXor", LeftHalfThenRegion(3, {kMiddle}), Across("RWRW")},
    {"RegionDiff", LeftHalfThenRegion(4, {kMiddle}), Across("RWWW")},
    {"RegionCopy", LeftHalfThenRegion(5, {kMiddle}), Across("WRRW")},
    // RGN_COPY of no region sets the default clip (all of it), from which the middle is then cut.
    {"RegionCopyOfNothingResets",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(kLeftHalf);
                e.ExtSelectClipRgn(5, {});
                e.ExcludeClipRect(kMiddle);
            });
        },
        Across("RWWR")},
    {"OffsetClipRgnMovesTheClip",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(TRect(0, 0, 24, kSide));
                e.OffsetClipRgn(48, 0);
            });
        },
        Across("WWRW")},
    // The path (24..72) and the clip there is (the left half) intersected (RGN_AND).
    {"SelectClipPathIntersectsThePath",
        [] {
            return EmfClipped([](TEmfDcWriter& e) {
                e.IntersectClipRect(kLeftHalf);
                e.BeginPath();
                e.MoveTo(24, -10);
                e.LineTo(72, -10);
                e.LineTo(72, kSide + 10);
                e.LineTo(24, kSide + 10);
                e.CloseFigure();
                e.EndPath();
                e.SelectClipPath(1);
            });
        },
        Across("WRWW")},
    {"MoreThan256ClipsStillClip", ManyClips, Across("RWWR")},
    // Windows metafiles: IntersectClipRect's parameters are bottom, right, top, left.
    {"WindowsIntersectClipRect",
        [] { return WmfFilled([](TWmfWriter& w) {
                 w.Record(0x0416, {kSide, 72, 0, 24});
             }); },
        Across("WRRW")},
    // RestoreDC(-2) goes back two saves, to the clip of the first (0..72), not of the second (24..72).
    {"WindowsRestoreTwoSaves",
        [] {
            return WmfFilled([](TWmfWriter& w) {
                w.Record(0x0416, {kSide, 72, 0, 0});
                w.Record(0x001E, {});
                w.Record(0x0416, {kSide, kSide, 0, 24});
                w.Record(0x001E, {});
                w.Record(0x0416, {kSide, 48, 0, 24});
                w.Record(0x0127, {0xFFFE});
            });
        },
        Across("RRRW")},
};
INSTANTIATE_TEST_SUITE_P(Combines, ClipRegion, testing::ValuesIn(kClipCombines), CaseName);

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

// --- raster operations, alpha and strips ---------------------------------------------------------

namespace {

// The picture drawn on a white bitmap of `side` pixels a side.
std::unique_ptr<TBitmap> DrawnBitmap(const std::string& bytes, int side = kSide)
{
    TMetafile m;
    m.LoadFromBytes(bytes);
    auto b = std::make_unique<TBitmap>(side, side);
    b->Canvas()->StretchDraw(TRect(0, 0, side, side), &m);
    return b;
}

// Colours as the records hold them and as the bitmap gives them: 0x00BBGGRR.
constexpr uint32_t kUnder = 0x00C08040, kPen = 0x0033CCF0;

// A code's truth table applied bit by bit: the result's bit is the code's bit at the index that
// the brush, source and destination bits make (brush 4, source 2, destination 1).
uint32_t ByTruthTable(uint8_t code, uint32_t s, uint32_t p, uint32_t d)
{
    uint32_t out = 0;
    for (int bit = 0; bit < 24; ++bit) {
        const int index = int((p >> bit & 1) << 2 | (s >> bit & 1) << 1 | (d >> bit & 1));
        out |= uint32_t(code >> index & 1) << bit;
    }
    return out;
}

// The whole picture filled with `under`, then `mode` set and `draw` drawn.
std::string OverColour(uint32_t under, int mode, const std::function<void(TEmfDcWriter&)>& draw)
{
    TEmfDcWriter e = Picture();
    e.Brush(1, under);
    e.Select(1);
    e.SelectStock(8); // no pen
    e.Rectangle(TRect(0, 0, kSide + 1, kSide + 1));
    e.Record(20, TEmfWriter::Ints({mode})); // SETROP2
    draw(e);
    return e.Bytes();
}

} // namespace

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

namespace {

// A bitmap record's 24-bit picture of `side` x `side` pixels of one colour (0x00BBGGRR).
std::string SolidDib(int side, uint32_t color)
{
    std::string row;
    for (int x = 0; x < side; ++x)
        row += std::string{char(color >> 16 & 0xFF), char(color >> 8 & 0xFF), char(color & 0xFF)};
    row.resize((row.size() + 3) / 4 * 4, '\0');
    std::string pixels;
    for (int y = 0; y < side; ++y)
        pixels += row;
    return Dib(side, side, 24, 0, "", pixels);
}

// BITBLT of `dib` (a 40-byte header, no colours) onto x, y, w, h with `rop`.
void BitBlt(TEmfWriter& e, TRect to, uint32_t rop, const std::string& dib)
{
    const int w = to.Right - to.Left, h = to.Bottom - to.Top;
    e.Record(76, TEmfWriter::Ints({to.Left, to.Top, to.Right - 1, to.Bottom - 1, to.Left, to.Top, w, h, int(rop), 0, 0,
                     0x3F800000, 0, 0, 0x3F800000, 0, 0, 0xFFFFFF, 0, 100, 40, 140, int(dib.size()) - 40})
            + dib);
}

} // namespace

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

namespace {

// A 2 x 2 bitmap of 32-bit pixels `pixel` (0xAARRGGBB, premultiplied) in bit fields: a header
// of `headerSize` bytes with the alpha mask `alphaMask` in it (from 56 bytes on), or 40 bytes and
// the three colour masks after it.
std::string BitFieldsDib(int headerSize, uint32_t alphaMask, uint32_t pixel)
{
    std::string out;
    for (uint32_t v : {uint32_t(headerSize), 2u, 2u, 1u | 32u << 16, 3u, 16u, 0u, 0u, 0u, 0u})
        TEmfWriter::Put(out, v);
    for (uint32_t v : {0x00FF0000u, 0x0000FF00u, 0x000000FFu})
        TEmfWriter::Put(out, v);
    if (headerSize > 40) {
        TEmfWriter::Put(out, alphaMask);
        out.resize(size_t(headerSize), '\0');
    }
    for (int i = 0; i < 4; ++i)
        TEmfWriter::Put(out, pixel);
    return out;
}

// ALPHABLEND of `dib` (`infoSize` bytes of header and masks) over the middle of the picture,
// with the source's alpha (AC_SRC_ALPHA) and full constant alpha.
std::string AlphaBlended(const std::string& dib, int infoSize)
{
    TEmfDcWriter e = Picture();
    const int blend = 255 << 16 | 1 << 24;
    e.Record(114, TEmfWriter::Ints({24, 24, 71, 71, 24, 24, 48, 48, blend, 0, 0, 0x3F800000, 0, 0, 0x3F800000, 0, 0, 0,
                      0, 108, infoSize, 108 + infoSize, int(dib.size()) - infoSize, 2, 2})
            + dib);
    return e.Bytes();
}

} // namespace

// An alpha blend of 32-bit bit fields blends by each pixel's alpha, as one of plain 32-bit pixels
// does: with an alpha mask in the header, or with the source's alpha and no alpha mask.
TEST(MetafileBitmaps, AlphaBlendsOfBitFieldsKeepTheirPixelsAlpha)
{
    const struct {
        const char* name;
        int headerSize;
        uint32_t alphaMask;
    } kinds[] = {
        {"MasksAfterTheHeader", 40, 0},
        {"AlphaMaskInAVersion4Header", 108, 0xFF000000u},
        {"NoAlphaMaskInAVersion4Header", 108, 0},
        {"AlphaMaskInA56ByteHeader", 56, 0xFF000000u},
    };
    const struct {
        const char* name;
        uint32_t pixel;
        TColor page; // on the white page, 0x00BBGGRR
    } pixels[] = {
        {"Transparent", 0x00000000u, 0xFFFFFF},
        {"HalfRed", 0x80800000u, 0x7F7FFF},
        {"OpaqueBlue", 0xFF0000FFu, 0xFF0000},
    };
    for (const auto& k : kinds)
        for (const auto& p : pixels) {
            SCOPED_TRACE(std::string(k.name) + " " + p.name);
            const int infoSize = k.headerSize == 40 ? 52 : k.headerSize;
            const auto b = DrawnBitmap(AlphaBlended(BitFieldsDib(k.headerSize, k.alphaMask, p.pixel), infoSize));
            const TColor got = b->Canvas()->Pixel(48, 48);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int(got >> shift & 0xFF), int(p.page >> shift & 0xFF), 2) << std::hex << got;
        }
}

// Bitmap strips drawn side by side meet in the pixels at any scale: twelve black strips 8 units
// wide over the whole picture (bitmaps, or blits of a black brush), drawn at sizes that put their
// edges inside pixels, leave no pixel lighter than black.
TEST(MetafileBitmaps, StripsSideBySideMeetInThePixels)
{
    const std::string black = SolidDib(1, 0);
    const std::string enhanced = [&] {
        TEmfDcWriter e = Picture();
        for (int i = 0; i < 12; ++i)
            e.Record(81, TEmfWriter::Ints({i * 8, 0, i * 8 + 7, kSide - 1, i * 8, 0, 0, 0, 1, 1, 80, 40, 120,
                             int(black.size()) - 40, 0, 0xCC0020, 8, kSide})
                    + black);
        return e.Bytes();
    }();
    const std::string windows = [&] {
        TWmfWriter w;
        w.Record(0x020B, {0, 0});
        w.Record(0x020C, {kSide, kSide});
        for (int i = 0; i < 12; ++i) {
            std::vector<int> params = {0x0020, 0x00CC, 0, 1, 1, 0, 0, kSide, 8, 0, i * 8};
            for (int v : WmfWords(black))
                params.push_back(v);
            w.Record(0x0F43, params);
        }
        return WmfFile(w, true, kSide, kSide);
    }();
    const std::string brushed = [&] {
        TEmfDcWriter e = Picture();
        e.Brush(1, 0);
        e.Select(1);
        for (int i = 0; i < 12; ++i) // BITBLT of the brush, no bitmap
            e.Record(76, TEmfWriter::Ints({i * 8, 0, i * 8 + 7, kSide - 1, i * 8, 0, 8, kSide, 0xF00021, 0, 0,
                             0x3F800000, 0, 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0}));
        return e.Bytes();
    }();
    for (const auto& [name, bytes] :
        {std::pair{"Enhanced", enhanced}, std::pair{"Windows", windows}, std::pair{"EnhancedBrush", brushed}})
        for (int side : {104, 131, 157}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(side));
            const auto b = DrawnBitmap(bytes, side);
            int light = 0;
            for (int y = 4; y < side - 4; ++y)
                for (int x = 0; x < side; ++x)
                    light += b->Canvas()->Pixel(x, y) != 0;
            EXPECT_EQ(light, 0);
        }
}
namespace {

// A bitmap record's 1-bit picture of `side` x `side` pixels, black 0 and white 1, whose left
// `ones` columns are 1.
std::string MaskDib(int side, int ones)
{
    std::string row((side + 31) / 32 * 4, '\0');
    for (int x = 0; x < ones; ++x)
        row[size_t(x / 8)] = char(row[size_t(x / 8)] | 0x80 >> x % 8);
    std::string pixels;
    for (int y = 0; y < side; ++y)
        pixels += row;
    return Dib(side, side, 1, 2, std::string("\0\0\0\0\xFF\xFF\xFF\0", 8), pixels);
}

// A bitmap record's pictures after its fixed part of `fixed` bytes: the source at `source` (the
// offset of its five fields: usage, header offset and size, pixels offset and size), the mask's
// at `mask`; the source a 40-byte header and its pixels, the mask a header and colours of
// `maskInfo` bytes and its pixels; either may be none (an empty string).
std::string WithPictures(std::string fixed, size_t source, const std::string& dib, size_t mask,
    const std::string& maskDib, int maskInfo)
{
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            fixed[at - 8 + size_t(i)] = char(v >> (8 * i) & 0xFF);
    };
    const uint32_t at = uint32_t(fixed.size() + 8);
    if (!dib.empty()) {
        put(source + 4, at);
        put(source + 8, 40);
        put(source + 12, at + 40);
        put(source + 16, uint32_t(dib.size() - 40));
    }
    if (!maskDib.empty()) {
        const uint32_t m = at + uint32_t(dib.size());
        put(mask + 4, m);
        put(mask + 8, uint32_t(maskInfo));
        put(mask + 12, m + uint32_t(maskInfo));
        put(mask + 16, uint32_t(maskDib.size()) - uint32_t(maskInfo));
    }
    return fixed + dib + maskDib;
}

// MASKBLT of `dib` over the whole picture with the quaternary code `rop4`, through `mask` (none:
// an empty string).
void MaskBlt(TEmfWriter& e, uint32_t rop4, const std::string& dib, const std::string& mask)
{
    const std::string fixed = TEmfWriter::Ints({0, 0, kSide - 1, kSide - 1, 0, 0, kSide, kSide, int(rop4), 0, 0,
                                  0x3F800000, 0, 0, 0x3F800000, 0, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    e.Record(78, WithPictures(fixed, 80, dib, 108, mask, 48));
}

// PLGBLT of `dib` onto the parallelogram whose corners a (the source's top left), b (its top
// right) and c (its bottom left) give, through `mask` (none: an empty string).
void PlgBlt(TEmfWriter& e, TPoint a, TPoint b, TPoint c, const std::string& dib, const std::string& mask)
{
    const std::string fixed = TEmfWriter::Ints({0, 0, kSide - 1, kSide - 1, a.X, a.Y, b.X, b.Y, c.X, c.Y, 0, 0, kSide,
                                  kSide, 0x3F800000, 0, 0, 0x3F800000, 0, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0});
    e.Record(79, WithPictures(fixed, 92, dib, 120, mask, 48));
}

std::string OverRed(const std::function<void(TEmfDcWriter&)>& draw)
{
    return OverColour(kRed, 13, draw);
}

const std::string kBlackSource = SolidDib(kSide, kBlack), kLeftHalfMask = MaskDib(kSide, kSide / 2);

const TPlayCase kMaskedBlits[] = {
    {"MaskBltForegroundWhereTheMaskIsOne",
        [] { return OverRed([](TEmfDcWriter& e) { MaskBlt(e, 0xAACC0020, kBlackSource, kLeftHalfMask); }); },
        Across("KKRR")},
    {"MaskBltBackgroundWhereTheMaskIsZero",
        [] { return OverRed([](TEmfDcWriter& e) { MaskBlt(e, 0xCCAA0029, kBlackSource, kLeftHalfMask); }); },
        Across("RRKK")},
    {"MaskBltOfTheBrushInTheBackground", // PATCOPY where the mask is 0
        [] {
            return OverRed([](TEmfDcWriter& e) {
                e.Brush(2, kGreen);
                e.Select(2);
                MaskBlt(e, 0xF0CC0020, kBlackSource, kLeftHalfMask);
            });
        },
        Across("KKGG")},
    {"MaskBltOfTheBrushAloneNeedsNoSource", // PATCOPY where the mask is 1
        [] {
            return OverRed([](TEmfDcWriter& e) {
                e.Brush(2, kGreen);
                e.Select(2);
                MaskBlt(e, 0xAAF00021, "", kLeftHalfMask);
            });
        },
        Across("GGRR")},
    {"MaskBltWithoutAMaskIsABitBlt",
        [] { return OverRed([](TEmfDcWriter& e) { MaskBlt(e, 0xAACC0020, kBlackSource, ""); }); }, Across("KKKK")},
    {"PlgBltThroughItsMask",
        [] {
            return OverRed([](TEmfDcWriter& e) {
                PlgBlt(e, TPoint(0, 0), TPoint(kSide, 0), TPoint(0, kSide), kBlackSource, kLeftHalfMask);
            });
        },
        Across("KKRR")},
    {"PlgBltWithoutAMask",
        [] {
            return OverRed([](TEmfDcWriter& e) {
                PlgBlt(e, TPoint(0, 0), TPoint(kSide, 0), TPoint(0, kSide), kBlackSource, "");
            });
        },
        Across("KKKK")},
    {"PlgBltMirrored", // the source's left edge on the right
        [] {
            return OverRed([](TEmfDcWriter& e) {
                PlgBlt(e, TPoint(kSide, 0), TPoint(0, 0), TPoint(kSide, kSide), kBlackSource, kLeftHalfMask);
            });
        },
        Across("RRKK")},
    {"PlgBltSheared", // the top edge at 48..96, the bottom one at 0..48
        [] {
            return OverRed([](TEmfDcWriter& e) {
                PlgBlt(e, TPoint(kSide / 2, 0), TPoint(kSide, 0), TPoint(0, kSide), kBlackSource, "");
            });
        },
        {{60, 12, 'K'}, {30, 12, 'R'}, {20, 84, 'K'}, {60, 84, 'R'}, {48, 48, 'K'}, {12, 48, 'R'}, {84, 48, 'R'}}},
};

class MaskedBlit : public testing::TestWithParam<TPlayCase> { };

} // namespace

// A masked blit applies its foreground code where the mask is 1 and its background code (the
// quaternary code's high byte) where it is 0; a parallelogram blit maps its source onto the
// parallelogram and copies it where its mask is 1.
TEST_P(MaskedBlit, DrawsTheSourceThroughItsMask)
{
    EXPECT_EQ(DrawnAt(GetParam().Bytes(), GetParam().Samples), Expected(GetParam().Samples));
}
INSTANTIATE_TEST_SUITE_P(Drawn, MaskedBlit, testing::ValuesIn(kMaskedBlits), CaseName);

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

// --- cost ------------------------------------------------------------------------------------------
// What drawing a picture costs Qt's rasteriser, at screen and at print size: the records are played
// onto a paint engine that adds up the work each fill and line would take the raster engine
// (antialiased fills by the square of the edges crossing each row, aliased ones and lines drawn
// pixel by pixel by the rows and pixels they cross). What cannot show costs nothing, and what shows
// costs about its pixels: the work stays within a pass over the target's pixels.

namespace {

// A paint engine that paints nothing and counts the rasteriser's work.
class TWorkEngine : public QPaintEngine {
public:
    TWorkEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    double Work = 0;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF&, const QTextItem&) override {}
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        if (mode != PolylineMode)
            path.closeSubpath();
        Add(path, mode != PolylineMode);
    }
    void drawPath(const QPainterPath& path) override { Add(path, true); }

private:
    void Add(const QPainterPath& path, bool fill)
    {
        const QTransform t = painter()->transform();
        const bool antialiased = painter()->testRenderHint(QPainter::Antialiasing);
        if (fill && painter()->brush().style() != Qt::NoBrush)
            Work += FillWork(t.map(path), antialiased);
        const QPen pen = painter()->pen();
        if (pen.style() == Qt::NoPen)
            return;
        if (pen.isCosmetic()) { // drawn pixel by pixel along the line, within the target
            for (const QPolygonF& line : t.map(path).toSubpathPolygons())
                for (qsizetype i = 1; i < line.size(); ++i)
                    Work += LengthWithin(line[i - 1], line[i]);
            return;
        }
        QPainterPathStroker stroker(pen); // any other pen is an outline Qt fills
        Work += FillWork(t.map(stroker.createStroke(path)), antialiased);
    }
    // The length of a line from a to b within the target.
    double LengthWithin(QPointF a, QPointF b) const
    {
        const QSizeF size(painter()->device()->width(), painter()->device()->height());
        double t0 = 0, t1 = 1;
        const QPointF d = b - a;
        const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
        const double q[4] = {a.x(), size.width() - a.x(), a.y(), size.height() - a.y()};
        for (int k = 0; k < 4; ++k) {
            if (p[k] == 0) {
                if (q[k] < 0)
                    return 0;
                continue;
            }
            const double r = q[k] / p[k];
            if (p[k] < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
        }
        return t1 > t0 ? (t1 - t0) * std::hypot(d.x(), d.y()) : 0;
    }
    // The rows each edge crosses (within the target) in all, squared over the rows for the
    // antialiasing rasteriser.
    double FillWork(const QPainterPath& pixels, bool antialiased) const
    {
        const double height = painter()->device()->height();
        double crossings = 0, top = height, bottom = 0;
        for (const QPolygonF& figure : pixels.toSubpathPolygons()) {
            for (qsizetype i = 1; i < figure.size(); ++i) {
                const double a = std::clamp(figure[i - 1].y(), 0.0, height), b = std::clamp(figure[i].y(), 0.0, height);
                crossings += std::abs(b - a);
                top = std::min({top, a, b});
                bottom = std::max({bottom, a, b});
            }
        }
        if (crossings == 0)
            return 0;
        return antialiased ? crossings * crossings / std::max(1.0, bottom - top) : crossings;
    }
};

class TWorkDevice : public QPaintDevice {
public:
    explicit TWorkDevice(int side) : Side(side) {}
    QPaintEngine* paintEngine() const override { return &Engine; }
    mutable TWorkEngine Engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight: return Side;
        case PdmWidthMM:
        case PdmHeightMM: return Side * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return 0;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    int Side;
};

// The work of drawing the picture into a square `side` pixels wide.
double WorkAt(const std::string& bytes, int side)
{
    TWorkDevice device(side);
    QPainter p(&device);
    ui_detail::PlayEnhanced(bytes, &p, QRectF(0, 0, side, side));
    p.end();
    return device.Engine.Work;
}

// A polyline of 263 points millions of units above and below a picture whose reference device
// is 117 times finer in y than in x: each of its lines crosses the view from top to bottom.
std::string PolylineFarOutsideStretched()
{
    TEmfDcWriter e(TRect(0, 0, 599, 424), TRect(0, 0, 15875, 11244));
    std::string points = TEmfWriter::Ints({0, 0, 599, 424, 263});
    for (int i = 0; i < 263; ++i)
        points += TEmfWriter::Ints({(i * 137) % 600, (i % 2 ? 1 : -1) * (2000000 + (i * 7919) % 1500000)});
    e.Record(4, points); // POLYLINE
    std::string bytes = e.Bytes();
    const uint32_t device[4] = {960, 960, 254, 29694}; // szlDevice, szlMillimeters
    std::memcpy(&bytes[72], device, sizeof device);
    return bytes;
}

// 28 "W"s of a font as tall as the picture and a unit wide, side by side: narrow, stretched
// glyphs, drawn as outlines.
std::string NarrowStretchedText()
{
    TEmfDcWriter e(TRect(0, 0, 95, 95), TRect(0, 0, 2540, 2540));
    e.Font(1, u"DejaVu Sans", -96, 400, false, 1, 0, 0, 1);
    e.Select(1);
    e.Text(0, 0, std::u16string(28, u'W'));
    return e.Bytes();
}

} // namespace

TEST(MetafileCost, FollowsThePixelsThatShowAtPrintSize)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"polyline far outside, stretched", PolylineFarOutsideStretched()},
        {"narrow stretched text as outlines", NarrowStretchedText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int side : {600, 4800}) {
            const double work = WorkAt(c.bytes, side);
            EXPECT_GT(work, 0) << side; // it is drawn
            EXPECT_LE(work, double(side) * side) << side;
        }
    }
}

namespace {

// Qt's raster engine, noting the most rows any antialiased fill spans.
class TRowsEngine : public QRasterPaintEngine {
public:
    explicit TRowsEngine(QPaintDevice* device) : QRasterPaintEngine(device) {}
    double Tallest = 0;

    void fill(const QVectorPath& path, const QBrush& brush) override
    {
        if (state()->renderHints & QPainter::Antialiasing)
            Tallest = std::max(Tallest, state()->matrix.mapRect(path.controlPointRect()).height());
        QRasterPaintEngine::fill(path, brush);
    }
};

class TRowsImage : public TEngineImage<TRowsEngine> {
public:
    explicit TRowsImage(int side) : TEngineImage(side, QImage::Format_ARGB32_Premultiplied, Qt::white) {}
    double Tallest() const { return Engine() ? Engine()->Tallest : 0; }
};

// POLYGON16 of `points` (x, y pairs).
void Polygon16(TEmfWriter& e, const std::vector<int>& points)
{
    std::string p = TEmfWriter::Ints({0, 0, kSide, kSide, int(points.size() / 2)});
    for (int v : points)
        p += std::string{char(v & 0xFF), char(v >> 8 & 0xFF)};
    e.Record(86, p);
}

} // namespace

// Qt's antialiasing rasteriser walks all of a shape's edges again for each few dozen rows, so a
// tall shape costs by the square of its rows: at print size one that spans more than 128 rows is
// filled in pieces of fewer rows, and looks as it would filled whole (a pentagram filled by the
// alternate rule keeps its hollow middle, strips and the page's edge show no seam).
TEST(MetafileCost, TallShapesAreFilledInBandsOfRowsThatLookAsTheWhole)
{
    TEmfDcWriter e = Picture();
    e.SelectStock(8); // no pen
    const std::vector<std::vector<int>> shapes = {
        {2, 0, 4, 0, 40, 96, 38, 96}, // thin diagonal strips
        {5, 0, 7, 0, 43, 96, 41, 96},
        {60, 96, 75, 2, 90, 96, 51, 38, 99, 38}, // a pentagram, reaching past the page
    };
    const uint32_t colors[] = {kRed, kGreen, 0x00800000};
    for (size_t i = 0; i < shapes.size(); ++i) {
        e.Brush(uint32_t(1 + i), colors[i]);
        e.Select(uint32_t(1 + i));
        Polygon16(e, shapes[i]);
    }
    const int side = 2400, scale = side / kSide;
    TRowsImage drawn(side);
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing);
        ui_detail::PlayEnhanced(e.Bytes(), &p, QRectF(0, 0, side, side));
    }
    EXPECT_GT(drawn.Tallest(), 0);
    EXPECT_LE(drawn.Tallest(), 128);
    QImage whole(side, side, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::white);
    {
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.scale(scale, scale);
        for (size_t i = 0; i < shapes.size(); ++i) {
            QPolygonF polygon;
            for (size_t k = 0; k + 1 < shapes[i].size(); k += 2)
                polygon << QPointF(shapes[i][k], shapes[i][k + 1]);
            p.setBrush(QColor(int(colors[i] & 0xFF), int(colors[i] >> 8 & 0xFF), int(colors[i] >> 16 & 0xFF)));
            p.drawPolygon(polygon, Qt::OddEvenFill);
        }
    }
    int largest = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const QRgb a = drawn.pixel(x, y), b = whole.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(largest, 8);
    EXPECT_EQ(drawn.pixel(75 * scale, 50 * scale), 0xFFFFFFFFu) << "the pentagram's middle";
}

namespace {

// Crafted records of each kind of fill the player hands the rasteriser, each tall across a
// picture of kSide units (and a text as tall in a font a unit wide).
struct TTallFill {
    const char* name;
    std::function<void(TEmfDcWriter&)> records;
};

// BITBLT of the brush alone by `rop` over a strip as tall as the picture, sheared.
void ShearedBrushBlit(TEmfDcWriter& e, int rop)
{
    e.Record(67, TEmfWriter::Ints({2})); // SETGRAPHICSMODE GM_ADVANCED
    e.SetWorldTransform(1, 0, 0.2f, 1, 0, 0);
    e.Record(76, TEmfWriter::Ints({10, 0, 19, kSide - 1, 10, 0, 10, kSide, rop, 0, 0, 0x3F800000, 0, 0, 0x3F800000,
                     0, 0, 0, 0, 0, 0, 0, 0}));
}

std::string TallFillPicture(const TTallFill& fill)
{
    TEmfDcWriter e = Picture();
    e.SelectStock(8); // no pen
    e.Brush(1, kRed);
    e.Select(1);
    fill.records(e);
    return e.Bytes();
}

const TTallFill kTallFills[] = {
    {"GlyphOutlines",
        [](TEmfDcWriter& e) {
            e.Record(18, TEmfWriter::Ints({1})); // SETBKMODE TRANSPARENT
            e.Font(2, u"DejaVu Sans", -kSide, 400, false, 1, 0, 0, 1);
            e.Select(2);
            e.Text(0, 0, u"WWWWWWW"); // too few to crowd the rows: filled antialiased
        }},
    {"MidsizeGlyphs",
        [](TEmfDcWriter& e) {
            e.Record(18, TEmfWriter::Ints({1})); // SETBKMODE TRANSPARENT
            e.Font(2, u"DejaVu Sans", -kSide / 8, 400, false, 1, 0, 0, 1);
            e.Select(2);
            e.Text(0, kSide / 2, u"WWWW"); // a few hundred rows at print size, not too large to cache
        }},
    {"TurnedTextBackground",
        [](TEmfDcWriter& e) {
            e.Record(25, TEmfWriter::Ints({int(kGreen)})); // SETBKCOLOR
            e.Font(2, u"DejaVu Sans", -kSide / 2, 400, false, 1, 600, 600);
            e.Select(2);
            e.Text(10, kSide - 10, u"    "); // OPAQUE: the background alone
        }},
    {"WideSolidPen",
        [](TEmfDcWriter& e) {
            e.Pen(2, 0, 6, kGreen);
            e.Select(2);
            e.MoveTo(10, 0);
            e.LineTo(30, kSide);
        }},
    {"WideDashedPen",
        [](TEmfDcWriter& e) {
            e.ExtPen(2, 0x10000 | 1, 4, kGreen, {}); // PS_GEOMETRIC | PS_DASH
            e.Select(2);
            e.MoveTo(50, 0);
            e.LineTo(70, kSide);
        }},
    {"Ellipse", [](TEmfDcWriter& e) { e.Record(42, TEmfWriter::Ints({10, 0, 40, kSide})); }},
    {"HatchBackground",
        [](TEmfDcWriter& e) {
            e.Record(39, TEmfWriter::Ints({3, 2, int(kGreen), 4})); // BS_HATCHED, HS_CROSS
            e.Select(3);
            e.Rectangle(TRect(60, -10, 70, kSide + 10));
        }},
    // Blits of the brush alone (PATBLT's kind) through a sheared world: the rectangle is not one
    // of whole pixels, the operations that read no destination fill it straight on the page.
    {"ShearedBlackness", [](TEmfDcWriter& e) { ShearedBrushBlit(e, 0x000042); }},
    {"ShearedNotPatCopy", [](TEmfDcWriter& e) { ShearedBrushBlit(e, 0x0F0001); }},
};

class MetafileTallFills : public testing::TestWithParam<TTallFill> {};

} // namespace

// At print size every kind of fill reaches the rasteriser in bands of rows, however tall what it
// fills: glyph and pen outlines (glyphs of a few hundred rows too), a wide pen's line, text backgrounds, curves, a hatch's background.
TEST_P(MetafileTallFills, AreFilledInBandsOfRowsAtPrintSize)
{
    const std::string bytes = TallFillPicture(GetParam());
    const int side = 2400;
    TRowsImage drawn(side);
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing);
        ui_detail::PlayEnhanced(bytes, &p, QRectF(0, 0, side, side));
    }
    int painted = 0;
    for (int y = 0; y < side; y += 4)
        for (int x = 0; x < side; x += 4)
            painted += drawn.pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(painted, 100) << "it is drawn";
    EXPECT_GT(drawn.Tallest(), 0);
    EXPECT_LE(drawn.Tallest(), 128);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MetafileTallFills, testing::ValuesIn(kTallFills),
    [](const testing::TestParamInfo<TTallFill>& info) { return std::string(info.param.name); });

// A gradient fill is an image of at most 2 048 pixels a side drawn scaled onto its rectangle:
// Qt blits only the pixels that show, and no fill reaches the scan converter, however far the
// rectangle reaches past the page at print size.
TEST(MetafileCost, AGradientFillIsAnImageScaledOntoWhatShows)
{
    TEmfDcWriter e = Picture();
    // GRADIENTFILL of one rectangle, red on the left to blue on the right, a page past each edge.
    e.Record(118, TEmfWriter::Ints({0, 0, kSide, kSide, 2, 1, 0, -kSide, -kSide, 0xFF00, 0, 2 * kSide,
                      2 * kSide, 0, 0xFF00, 0, 1}));
    const int side = 2400;
    TRowsImage drawn(side);
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing);
        ui_detail::PlayEnhanced(e.Bytes(), &p, QRectF(0, 0, side, side));
    }
    EXPECT_EQ(drawn.Tallest(), 0);
    const QRgb left = drawn.pixel(0, side / 2), right = drawn.pixel(side - 1, side / 2);
    EXPECT_NE(left, 0xFFFFFFFFu) << "it is drawn";
    EXPECT_EQ(qGreen(left), 0);
    EXPECT_GT(qBlue(right), qBlue(left)) << "the gradient runs across the page";
}
