// Stroke outlines. A pen far wider than what shows is stroked as an outline: Qt's rasteriser
// would fill each dash whole, and a pen thousands of times the view wide keeps many dashes each
// far larger than it. The outline is made with the pen's width, caps, joins and dashes, and only
// the part of it within the bounds is kept, so that a dash that does not reach them costs nothing
// to fill.
//
// Qt's antialiasing rasteriser takes time that grows with the square of the edges a row of
// pixels crosses, and the dashes of a wide pen each cross many rows: a thousand of them took 20 s
// at 600 pixels. Where many edges cross the same rows the outline is filled without
// antialiasing (40 ms), as Windows draws every pen; so are the outlines of glyphs drawn as shapes.
// Qt's aliased rasteriser sorts the edges each row crosses in a search tree that the order of the
// figures builds: dashes side by side, in the order of their line, make it a list, whose cost
// grows with the square of the dashes on a row (a pen across the view at print size: 0.9 s). The
// figures are handed over in the bit-reversed order of their places, which keeps the tree shallow.

#include <algorithm>
#include <vector>

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

#include "platform/ui/UiMetafileFills_p.h"

namespace ui_detail {

namespace {

// Edges a row of pixels crosses on average, and crossings of rows by all edges in all, beyond
// which an outline is filled aliased (a dotted line's many dashes on the same few rows cost
// little). A dash crosses each of its rows twice.
constexpr double kEdgesPerRow = 64, kCrowdedCrossings = 32768;

} // namespace

QPainterPath Interleaved(const QPainterPath& path)
{
    std::vector<int> starts;
    for (int i = 0; i < path.elementCount(); ++i)
        if (path.elementAt(i).isMoveTo())
            starts.push_back(i);
    const size_t n = starts.size();
    if (n < 3)
        return path;
    starts.push_back(path.elementCount());
    int bits = 0;
    while ((size_t(1) << bits) < n)
        ++bits;
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (size_t k = 0; k < (size_t(1) << bits); ++k) {
        size_t f = 0; // k with its `bits` bits reversed
        for (int b = 0; b < bits; ++b)
            f |= (k >> b & 1) << (bits - 1 - b);
        if (f >= n)
            continue;
        for (int i = starts[f]; i < starts[f + 1]; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo()) {
                out.moveTo(e);
            } else if (e.isCurveTo() && i + 2 < starts[f + 1]) {
                out.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
                i += 2;
            } else {
                out.lineTo(e);
            }
        }
    }
    return out;
}

QPainterPath WideStrokeOutline(const QPainterPath& line, const QPen& pen, const QRectF& visible, const QTransform& toPixels)
{
    QPainterPathStroker stroker(pen);
    QPainterPath outline = BoundedFill(stroker.createStroke(line), visible, toPixels);
    // The outline's figures overlap where dashes or joins do: any winding is inside.
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

void FillOutline(QPainter* painter, const QPainterPath& outline, const QColor& color)
{
    // The rows each edge crosses, and the rows of them all (a curve's by its control points,
    // which hold it).
    const QTransform& toPixels = painter->transform();
    double crossings = 0, top = 0, bottom = 0, last = 0;
    for (int i = 0; i < outline.elementCount(); ++i) {
        const double y = toPixels.map(QPointF(outline.elementAt(i))).y();
        if (i > 0 && !outline.elementAt(i).isMoveTo())
            crossings += std::abs(y - last);
        top = i > 0 ? std::min(top, y) : y;
        bottom = i > 0 ? std::max(bottom, y) : y;
        last = y;
    }
    if (outline.elementCount() == 0)
        return;
    const bool crowded = crossings > kCrowdedCrossings && crossings > kEdgesPerRow * (bottom - top + 1);
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    if (crowded)
        painter->setRenderHint(QPainter::Antialiasing, false);
    if (crowded) {
        painter->fillPath(Interleaved(outline), color);
        painter->setRenderHint(QPainter::Antialiasing, antialiased);
        return;
    }
    FillByRows(painter, outline, color);
}

} // namespace ui_detail
