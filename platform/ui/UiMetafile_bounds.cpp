// Shapes that reach far outside what can show, bounded before Qt fills or strokes them: Qt's
// rasteriser takes time by the size of a shape, and its fixed-point coordinates overflow far out.
// A fill keeps the part within the bounds (each figure clipped to them keeps its winding there);
// an outline is cut where it leaves them, each piece of a dashed one started where its pattern
// starts a period, so that dashes keep their phase.

#include <algorithm>
#include <cmath>

#include <QLineF>
#include <QPolygonF>

#include "platform/ui/UiMetafileFills_p.h"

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

// The length of a cubic curve: halved until each piece's control polygon is hardly longer than
// its chord, each piece then the mean of the two. The mean's error falls with the square of the
// gap between them: a gap of 1e-4 leaves the length right to far less than a millionth.
double CurveLength(QPointF p0, QPointF c1, QPointF c2, QPointF p3, int depth = 0)
{
    const double chord = QLineF(p0, p3).length();
    const double polygon = QLineF(p0, c1).length() + QLineF(c1, c2).length() + QLineF(c2, p3).length();
    if (polygon - chord <= 1e-4 * polygon || depth >= 12)
        return (chord + polygon) / 2;
    const QPointF a = (p0 + c1) / 2, b = (c1 + c2) / 2, c = (c2 + p3) / 2;
    const QPointF ab = (a + b) / 2, bc = (b + c) / 2, mid = (ab + bc) / 2;
    return CurveLength(p0, a, ab, mid, depth + 1) + CurveLength(mid, bc, c, p3, depth + 1);
}

// Where curves are flattened, and back.
struct TFlattening {
    QTransform ToPixels, Back;
};

// A cubic curve from p0 walked: one lying wholly beyond a side of `visible` is handed whole to
// `outside(p0, c1, c2, p3)`, one within it goes point by point to `point` as Qt flattens it (to
// the space `toPixels` maps to), one that crosses it is halved until its pieces are either. A
// curve far larger than the view is thus not followed point by point all round it.
template <typename Outside, typename Point>
void WalkCurve(QPointF p0, QPointF c1, QPointF c2, QPointF p3, const QRectF& visible, const TFlattening& flat,
    Outside& outside, Point& point, int depth = 0)
{
    const double left = std::min({p0.x(), c1.x(), c2.x(), p3.x()}), right = std::max({p0.x(), c1.x(), c2.x(), p3.x()}),
                 top = std::min({p0.y(), c1.y(), c2.y(), p3.y()}), bottom = std::max({p0.y(), c1.y(), c2.y(), p3.y()});
    if (right < visible.left() || left > visible.right() || bottom < visible.top() || top > visible.bottom()) {
        outside(p0, c1, c2, p3);
        return;
    }
    if ((left >= visible.left() && right <= visible.right() && top >= visible.top() && bottom <= visible.bottom())
        || depth >= 24) {
        QPainterPath piece(p0);
        piece.cubicTo(c1, c2, p3);
        const QList<QPolygonF> points = piece.toSubpathPolygons(flat.ToPixels);
        if (!points.isEmpty())
            for (qsizetype k = 1; k < points[0].size(); ++k)
                point(k + 1 == points[0].size() ? p3 : flat.Back.map(points[0][k]));
        return;
    }
    const QPointF a = (p0 + c1) / 2, b = (c1 + c2) / 2, c = (c2 + p3) / 2;
    const QPointF ab = (a + b) / 2, bc = (b + c) / 2, mid = (ab + bc) / 2;
    WalkCurve(p0, a, ab, mid, visible, flat, outside, point, depth + 1);
    WalkCurve(mid, bc, c, p3, visible, flat, outside, point, depth + 1);
}

// A path's figures walked: `start(p)` at each figure's first point, then its lines' ends to
// `point` and its curves through WalkCurve.
template <typename Start, typename Outside, typename Point>
void WalkFigures(const QPainterPath& path, const QRectF& visible, const QTransform& toPixels, Start start,
    Outside outside, Point point)
{
    bool invertible = false;
    const QTransform back = toPixels.inverted(&invertible);
    const TFlattening flat = invertible ? TFlattening{toPixels, back} : TFlattening{};
    QPointF last;
    bool any = false;
    auto to = [&](const QPointF& p) {
        point(p);
        last = p;
    };
    auto away = [&](QPointF p0, QPointF c1, QPointF c2, QPointF p3) {
        outside(p0, c1, c2, p3);
        last = p3;
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            start(QPointF(e));
            last = e;
            any = true;
            break;
        case QPainterPath::LineToElement:
            if (any)
                to(e);
            break;
        case QPainterPath::CurveToElement:
            if (any && i + 2 < path.elementCount()) {
                WalkCurve(last, e, path.elementAt(i + 1), path.elementAt(i + 2), visible, flat, away, to);
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement: break;
        }
    }
}

// The figures of a path as polygons, as QPainterPath::toSubpathPolygons makes them, but a curve
// beyond a side of the bounds as its chord: both bound nothing there that shows.
QList<QPolygonF> FiguresNear(const QPainterPath& path, const QRectF& visible, const QTransform& toPixels)
{
    QList<QPolygonF> out;
    QPolygonF figure;
    WalkFigures(
        path, visible, toPixels,
        [&](const QPointF& p) {
            if (figure.size() > 1)
                out << figure;
            figure = QPolygonF();
            figure << p;
        },
        [&](QPointF, QPointF, QPointF, QPointF p3) { figure << p3; }, [&](const QPointF& p) { figure << p; });
    if (figure.size() > 1)
        out << figure;
    return out;
}

} // namespace

QPainterPath BoundedFill(const QPainterPath& path, const QRectF& visible, const QTransform& toPixels)
{
    if (visible.contains(path.controlPointRect()))
        return path;
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (const QPolygonF& figure : FiguresNear(path, visible, toPixels)) {
        const QPolygonF clipped = ClipPolygon(figure, visible);
        if (clipped.size() >= 3) {
            out.addPolygon(clipped);
            out.closeSubpath();
        }
    }
    return out;
}

QPainterPath BoundedStroke(const QPainterPath& path, const QRectF& visible, double period, const QTransform& toPixels)
{
    if (visible.contains(path.controlPointRect()))
        return path;
    QPainterPath out;
    double along = 0;
    bool open = false; // a piece goes on at the last point added
    QPointF a;
    WalkFigures(
        path, visible, toPixels,
        [&](const QPointF& p) {
            along = 0;
            open = false;
            a = p;
        },
        [&](QPointF p0, QPointF c1, QPointF c2, QPointF p3) {
            // A curve that does not show counts only for the dashes' phase.
            along += CurveLength(p0, c1, c2, p3);
            open = false;
            a = p3;
        },
        [&](const QPointF& b) {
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
            a = b;
        });
    return out;
}

} // namespace ui_detail
