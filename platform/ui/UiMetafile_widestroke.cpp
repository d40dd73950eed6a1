// A pen far wider than what shows, stroked as an outline: Qt's rasteriser would fill each dash
// whole, and a pen thousands of times the view wide keeps many dashes each far larger than it.
// The outline is made with the pen's width, caps, joins and dashes, and only the part of it
// within the bounds is kept, so that a dash that does not reach them costs nothing to fill.

#include <QPainterPathStroker>
#include <QPen>

#include "platform/ui/UiMetafilePlayer_p.h"

namespace ui_detail {

QPainterPath WideStrokeOutline(const QPainterPath& line, const QPen& pen, const QRectF& visible)
{
    QPainterPathStroker stroker(pen);
    QPainterPath outline = BoundedFill(stroker.createStroke(line), visible);
    // The outline's figures overlap where dashes or joins do: any winding is inside.
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

} // namespace ui_detail
