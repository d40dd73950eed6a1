// Shapes that reach far outside what can show, bounded before Qt fills or strokes them: Qt's
// rasteriser takes time by the size of a shape, and its fixed-point coordinates overflow far out.
// A fill keeps the part within the bounds (each figure clipped to them keeps its winding there);
// an outline is cut where it leaves them, each piece of a dashed one started where its pattern
// starts a period, so that dashes keep their phase.

#include <algorithm>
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

// A cubic curve's points added to `figure` (which ends at p0): one lying wholly beyond a side of
// `visible` as its end alone (the chord and the curve bound nothing there that shows), one within
// it as Qt flattens it, one that crosses it halved until its pieces are either.
void AddCurve(QPolygonF& figure, QPointF p0, QPointF c1, QPointF c2, QPointF p3, const QRectF& visible, int depth)
{
    const double left = std::min({p0.x(), c1.x(), c2.x(), p3.x()}), right = std::max({p0.x(), c1.x(), c2.x(), p3.x()}),
                 top = std::min({p0.y(), c1.y(), c2.y(), p3.y()}), bottom = std::max({p0.y(), c1.y(), c2.y(), p3.y()});
    if (right < visible.left() || left > visible.right() || bottom < visible.top() || top > visible.bottom()) {
        figure << p3;
        return;
    }
    if ((left >= visible.left() && right <= visible.right() && top >= visible.top() && bottom <= visible.bottom())
        || depth >= 24) {
        QPainterPath piece(p0);
        piece.cubicTo(c1, c2, p3);
        const QList<QPolygonF> flat = piece.toSubpathPolygons();
        if (!flat.isEmpty())
            figure << flat[0].mid(1);
        return;
    }
    const QPointF a = (p0 + c1) / 2, b = (c1 + c2) / 2, c = (c2 + p3) / 2;
    const QPointF ab = (a + b) / 2, bc = (b + c) / 2, mid = (ab + bc) / 2;
    AddCurve(figure, p0, a, ab, mid, visible, depth + 1);
    AddCurve(figure, mid, bc, c, p3, visible, depth + 1);
}

// The figures of a path as polygons, as QPainterPath::toSubpathPolygons makes them, except that
// curves are followed point by point only where they can show: a curve far larger than the view
// would be thousands of points all round it.
QList<QPolygonF> FiguresNear(const QPainterPath& path, const QRectF& visible)
{
    QList<QPolygonF> out;
    QPolygonF figure;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            if (figure.size() > 1)
                out << figure;
            figure = QPolygonF();
            figure << QPointF(e);
            break;
        case QPainterPath::LineToElement: figure << QPointF(e); break;
        case QPainterPath::CurveToElement:
            if (i + 2 < path.elementCount() && !figure.isEmpty()) {
                AddCurve(figure, figure.last(), e, path.elementAt(i + 1), path.elementAt(i + 2), visible, 0);
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement: break;
        }
    }
    if (figure.size() > 1)
        out << figure;
    return out;
}

} // namespace

QPainterPath BoundedFill(const QPainterPath& path, const QRectF& visible)
{
    if (visible.contains(path.controlPointRect()))
        return path;
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (const QPolygonF& figure : FiguresNear(path, visible)) {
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
