// What drawing a metafile picture costs Qt's rasteriser, at screen and at print size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QPaintEngine>
#include <QPainter>
#include <QtGui/private/qpaintengine_raster_p.h>

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiMetafilePlay_p.h"
#include "tests/platform/ui/UiMetafilePlayFixture.h"

using namespace metafile_test;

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
