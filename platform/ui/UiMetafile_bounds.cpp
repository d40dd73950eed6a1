// Shapes that reach far outside what can show, bounded before Qt fills or strokes them: Qt's
// rasteriser takes time by the size of a shape, and its fixed-point coordinates overflow far out.
// A fill keeps the part within the bounds (each figure clipped to them keeps its winding there);
// an outline is cut where it leaves them, each piece of a dashed one started where its pattern
// starts a period, so that dashes keep their phase.

#include <cmath>

#include <QPolygonF>

#include "platform/ui/UiMetafilePlayer_p.h"

namespace ui_detail {

namespace {

// A polygon clipped to a rectangle, edge by edge (Sutherland-Hodgman).
QPolygonF ClipPolygon(const QPolygonF& in, const QRectF& r)
{
    QPolygonF out = in;
    for (int edge = 0; edge < 4 && !out.isEmpty(); ++edge) {
        auto inside = [&](const QPointF& p) {
            switch (edge) {
            case 0: return p.x() >= r.left();
            case 1: return p.x() <= r.right();
            case 2: return p.y() >= r.top();
            default: return p.y() <= r.bottom();
            }
        };
        auto cross = [&](const QPointF& a, const QPointF& b) {
            double t = 0;
            switch (edge) {
            case 0: t = (r.left() - a.x()) / (b.x() - a.x()); break;
            case 1: t = (r.right() - a.x()) / (b.x() - a.x()); break;
            case 2: t = (r.top() - a.y()) / (b.y() - a.y()); break;
            default: t = (r.bottom() - a.y()) / (b.y() - a.y()); break;
            }
            return a + (b - a) * t;
        };
        const QPolygonF src = out;
        out.clear();
        for (qsizetype i = 0; i < src.size(); ++i) {
            const QPointF& cur = src[i];
            const QPointF& prev = src[(i + src.size() - 1) % src.size()];
            if (inside(cur)) {
                if (!inside(prev))
                    out << cross(prev, cur);
                out << cur;
            } else if (inside(prev)) {
                out << cross(prev, cur);
            }
        }
    }
    return out;
}

// The part of a segment within a rectangle (Liang-Barsky): false when none is.
bool ClipSegment(QPointF a, QPointF b, const QRectF& r, double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

} // namespace

QPainterPath BoundedFill(const QPainterPath& path, const QRectF& visible)
{
    if (visible.contains(path.controlPointRect()))
        return path;
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (const QPolygonF& figure : path.toSubpathPolygons()) {
        const QPolygonF clipped = ClipPolygon(figure, visible);
        if (clipped.size() >= 3) {
            out.addPolygon(clipped);
            out.closeSubpath();
        }
    }
    return out;
}

QPainterPath BoundedStroke(const QPainterPath& path, const QRectF& visible, double period)
{
    if (visible.contains(path.controlPointRect()))
        return path;
    QPainterPath out;
    for (const QPolygonF& figure : path.toSubpathPolygons()) {
        double along = 0;
        bool open = false; // a piece goes on at the last point added
        for (qsizetype i = 1; i < figure.size(); ++i) {
            const QPointF a = figure[i - 1], b = figure[i];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            double t0, t1;
            if (ClipSegment(a, b, visible, t0, t1)) {
                const QPointF from = a + (b - a) * t0, to = a + (b - a) * t1;
                if (!open || t0 > 0) {
                    // A dashed piece starts back where the pattern starts a period, away from
                    // what shows.
                    const double back = period > 0 ? std::fmod(along + length * t0, period) : 0;
                    out.moveTo(length > 0 ? from - (b - a) * (back / length) : from);
                }
                out.lineTo(to);
                open = t1 >= 1;
            } else {
                open = false;
            }
            along += length;
        }
    }
    return out;
}

} // namespace ui_detail
