// Stroke outlines. A pen far wider than what shows is stroked as an outline: Qt's rasteriser
// would fill each dash whole, and a pen thousands of times the view wide keeps many dashes each
// far larger than it. The outline is made with the pen's width, caps, joins and dashes, and only
// the part of it within the bounds is kept, so that a dash that does not reach them costs nothing
// to fill.
//
// Qt's antialiasing rasteriser takes time that grows with the square of the figures a row of
// pixels crosses, and the dashes of a wide pen each cross many rows: a thousand of them took 20 s
// at 600 pixels. Where many figures cross the same rows the outline is filled without
// antialiasing (40 ms), as Windows draws every pen.

#include <algorithm>

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

#include "platform/ui/UiMetafilePlayer_p.h"

namespace ui_detail {

namespace {

// Figures a row of pixels crosses on average, and rows all figures cross in all, beyond which an
// outline is filled aliased (a dotted line's many dashes on the same few rows cost little).
constexpr double kFiguresPerRow = 32, kCrowdedRows = 16384;

} // namespace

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
    // The rows each figure spans, and the rows of them all.
    const QTransform& toPixels = painter->transform();
    double rows = 0, top = 0, bottom = 0, figureTop = 0, figureBottom = 0;
    bool any = false;
    for (int i = 0; i < outline.elementCount(); ++i) {
        const double y = toPixels.map(QPointF(outline.elementAt(i))).y();
        if (outline.elementAt(i).isMoveTo() || i == 0) {
            if (i > 0)
                rows += figureBottom - figureTop + 1;
            figureTop = figureBottom = y;
        }
        figureTop = std::min(figureTop, y);
        figureBottom = std::max(figureBottom, y);
        top = any ? std::min(top, y) : y;
        bottom = any ? std::max(bottom, y) : y;
        any = true;
    }
    if (!any)
        return;
    rows += figureBottom - figureTop + 1;
    const bool crowded = rows > kCrowdedRows && rows > kFiguresPerRow * (bottom - top + 1);
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    if (crowded)
        painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillPath(outline, color);
    if (crowded)
        painter->setRenderHint(QPainter::Antialiasing, antialiased);
}

} // namespace ui_detail
