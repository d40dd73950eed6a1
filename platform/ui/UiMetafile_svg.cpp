// The converters' SVG made to draw as the records do: clips libemf2svg leaves off applied; and
// made to draw in bounded time: shapes that reach far outside what shows clipped near it (Qt's
// stroker and rasteriser take time by the length of a line, seen or not).

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <QTransform>

#include "platform/ui/UiMetafile_p.h"

namespace {

// The end of the tag that starts at `at` (just past its '>'), or npos.
size_t TagEnd(const std::string& svg, size_t at)
{
    const size_t end = svg.find('>', at);
    return end == std::string::npos ? end : end + 1;
}

// The id of the clip path a tag names in its clip-path attribute (empty: none).
std::string_view ClipOf(std::string_view tag)
{
    static constexpr std::string_view kClip = " clip-path=\"url(#";
    const size_t at = tag.find(kClip);
    if (at == std::string_view::npos)
        return {};
    const size_t from = at + kClip.size(), to = tag.find(')', from);
    return to == std::string_view::npos ? std::string_view() : tag.substr(from, to - from);
}

} // namespace

namespace ui_detail {

std::string ClipPathsAsDrawn(const std::string& svg)
{
    // As libemf2svg writes them: a clip as a definition of its own when a record sets it, a
    // shape it clips naming it, and a path a path's records drew (its outline ends with "Z ")
    // naming none.
    static constexpr std::string_view kDefinition = "<defs><clipPath id=\"", kPathDrawn = "<path d=\"";
    std::string out;
    out.reserve(svg.size());
    std::string clip; // the clip in force: the last one set or named (empty: none)
    size_t copied = 0;
    for (size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
        const std::string_view rest = std::string_view(svg).substr(at);
        if (rest.starts_with(kDefinition)) {
            const size_t from = at + kDefinition.size(), to = svg.find('"', from);
            const size_t end = svg.find("</clipPath>", from);
            if (to == std::string::npos || end == std::string::npos)
                break;
            clip = svg.substr(from, to - from);
            at = end;
            continue;
        }
        const bool path = rest.starts_with("<path "), shape = rest.starts_with("<rect ") || rest.starts_with("<ellipse ");
        if (!path && !shape)
            continue;
        const size_t end = TagEnd(svg, at);
        if (end == std::string::npos)
            break;
        const std::string_view tag = std::string_view(svg).substr(at, end - at);
        const std::string_view named = ClipOf(tag);
        const size_t outline = tag.find('"', kPathDrawn.size());
        const bool drawnPath = path && named.empty() && tag.starts_with(kPathDrawn) && outline != std::string::npos
            && tag.substr(0, outline).ends_with("Z ");
        if (!drawnPath) {
            clip = named;
        } else if (!clip.empty()) {
            out.append(svg, copied, at + 5 - copied); // "<path"
            out += " clip-path=\"url(#" + clip + ")\"";
            copied = at + 5;
        }
        at = end - 1;
    }
    out.append(svg, copied, std::string::npos);
    return out;
}

} // namespace ui_detail

// --- bounds ------------------------------------------------------------------------------------

namespace {

// A figure's points, as many as a path's subpath or a polyline has, and whether it is closed.
struct TFigure {
    std::vector<QPointF> Points;
    bool Closed = false;
};

// Sutherland and Hodgman's clipping against each side of a box in turn: a closed figure keeps
// the area it covers within the box, an open one the lines it draws there; what lies outside
// runs along the box's sides, which are out of sight.
void ClipToBox(TFigure& f, const QRectF& box)
{
    struct TSide {
        int axis; // 0: x, 1: y
        double at;
        bool keepAbove;
    };
    const TSide sides[] = {{0, box.left(), true}, {0, box.right(), false}, {1, box.top(), true}, {1, box.bottom(), false}};
    for (const TSide& s : sides) {
        auto value = [&](const QPointF& p) { return s.axis == 0 ? p.x() : p.y(); };
        auto inside = [&](const QPointF& p) { return s.keepAbove ? value(p) >= s.at : value(p) <= s.at; };
        auto cross = [&](const QPointF& a, const QPointF& b) {
            const double t = (s.at - value(a)) / (value(b) - value(a));
            QPointF p = a + (b - a) * t;
            (s.axis == 0 ? p.rx() : p.ry()) = s.at;
            return p;
        };
        const std::vector<QPointF>& in = f.Points;
        std::vector<QPointF> out;
        out.reserve(in.size() + 4);
        for (size_t i = 0; i < in.size(); ++i) {
            const QPointF& cur = in[i];
            const bool hasPrevious = i > 0 || f.Closed;
            const QPointF& prev = in[i > 0 ? i - 1 : in.size() - 1];
            if (inside(cur)) {
                if (hasPrevious && !inside(prev))
                    out.push_back(cross(prev, cur));
                out.push_back(cur);
            } else if (hasPrevious && inside(prev)) {
                out.push_back(cross(prev, cur));
            }
        }
        f.Points = std::move(out);
    }
}

bool Within(const QPointF& p, const QRectF& box)
{
    return p.x() >= box.left() && p.x() <= box.right() && p.y() >= box.top() && p.y() <= box.bottom();
}

void AppendNumber(std::string& out, double v)
{
    char number[32];
    const auto r = std::to_chars(number, number + sizeof number, v, std::chars_format::fixed, 4);
    out.append(number, size_t(r.ptr - number));
}

// Numbers as an SVG attribute lists them (separated by spaces or commas); false for anything
// else in it.
bool ReadNumbers(std::string_view text, std::vector<double>& out)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (*p == ' ' || *p == ',' || *p == '\n' || *p == '\t' || *p == '\r') {
            ++p;
            continue;
        }
        double v = 0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc() || !std::isfinite(v))
            return false;
        out.push_back(v);
        p = r.ptr;
    }
    return true;
}

// A transform attribute's value (translate, scale, rotate and matrix, in their order); false
// for one not read so.
bool ReadTransform(std::string_view text, QTransform& t)
{
    QTransform result;
    while (!text.empty()) {
        const size_t open = text.find('('), close = text.find(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            return text.find_first_not_of(" ,") == std::string_view::npos && (t = result, true);
        std::string_view name = text.substr(0, open);
        name.remove_prefix(std::min(name.find_first_not_of(" ,"), name.size()));
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        std::vector<double> v;
        if (!ReadNumbers(text.substr(open + 1, close - open - 1), v))
            return false;
        QTransform step;
        if (name == "matrix" && v.size() == 6)
            step = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
        else if (name == "translate" && (v.size() == 1 || v.size() == 2))
            step.translate(v[0], v.size() == 2 ? v[1] : 0);
        else if (name == "scale" && (v.size() == 1 || v.size() == 2))
            step.scale(v[0], v.size() == 2 ? v[1] : v[0]);
        else if (name == "rotate" && v.size() == 1)
            step.rotate(v[0]);
        else
            return false;
        result = step * result; // the later ones apply first
        text.remove_prefix(close + 1);
    }
    t = result;
    return true;
}

// The value of attribute `name` in a tag (none: npos for `at`).
std::string_view Attribute(std::string_view tag, std::string_view name, size_t& at)
{
    const std::string key = " " + std::string(name) + "=\"";
    at = tag.find(key);
    if (at == std::string_view::npos)
        return {};
    at += key.size();
    const size_t end = tag.find('"', at);
    if (end == std::string_view::npos) {
        at = std::string_view::npos;
        return {};
    }
    return tag.substr(at, end - at);
}

// The points of a curve `at` (t from t0 to t1, its first point left out) as lines: finer near
// `box`, where they are to lie within a small part of its size of the curve, and few away from
// it. A curve is first cut in 64 pieces, so that none is taken for straight by its middle alone.
template <class TAt, class TLineTo>
void FollowCurve(const TAt& at, double t0, double t1, const QRectF& box, TLineTo lineTo)
{
    const double near = std::min(box.width(), box.height()) / 6000;
    const std::function<void(double, double, QPointF, QPointF, int)> piece
        = [&](double a, double b, QPointF pa, QPointF pb, int depth) {
              const double m = (a + b) / 2;
              const QPointF pm = at(m), off = pm - (pa + pb) / 2;
              const double bend = std::abs(off.x()) + std::abs(off.y());
              const QRectF hull = QRectF(pa, pb).normalized().united(QRectF(pm, pm)).adjusted(-bend, -bend, bend, bend);
              if (depth == 0 || !(bend > near) || !hull.intersects(box)) {
                  lineTo(pb);
                  return;
              }
              piece(a, m, pa, pm, depth - 1);
              piece(m, b, pm, pb, depth - 1);
          };
    constexpr int kPieces = 64;
    QPointF previous = at(t0);
    for (int i = 1; i <= kPieces; ++i) {
        const double a = t0 + (t1 - t0) * (i - 1) / kPieces, b = t0 + (t1 - t0) * i / kPieces;
        const QPointF next = at(b);
        piece(a, b, previous, next, 16);
        previous = next;
    }
}

// The points along an SVG arc from `from` (radii, rotation in degrees, large-arc and sweep
// flags, end: `a`), its centre found as SVG renderers find it; a line where it has no radius.
template <class TLineTo> void ArcPoints(const QPointF& from, const double (&a)[7], const QRectF& box, TLineTo lineTo)
{
    const QPointF to(a[5], a[6]);
    double rx = std::abs(a[0]), ry = std::abs(a[1]);
    if (rx == 0 || ry == 0 || from == to) {
        lineTo(to);
        return;
    }
    const double phi = a[2] * M_PI / 180, c = std::cos(phi), s = std::sin(phi);
    const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
    const double grow = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (grow > 1) {
        rx *= std::sqrt(grow);
        ry *= std::sqrt(grow);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double k = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    if ((a[3] != 0) == (a[4] != 0))
        k = -k;
    const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    const double cx = c * cx1 - s * cy1 + (from.x() + to.x()) / 2, cy = s * cx1 + c * cy1 + (from.y() + to.y()) / 2;
    const double start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    double sweep = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - start;
    if (a[4] == 0 && sweep > 0)
        sweep -= 2 * M_PI;
    else if (a[4] != 0 && sweep < 0)
        sweep += 2 * M_PI;
    if (!std::isfinite(sweep) || !std::isfinite(cx) || !std::isfinite(cy)) {
        lineTo(to);
        return;
    }
    std::vector<QPointF> points; // the last one is the end itself

    FollowCurve(
        [&](double t) {
            const double ex = rx * std::cos(t), ey = ry * std::sin(t);
            return QPointF(cx + c * ex - s * ey, cy + s * ex + c * ey);
        },
        start, start + sweep, box, [&](const QPointF& p) { points.push_back(p); });
    for (size_t i = 0; i + 1 < points.size(); ++i)
        lineTo(points[i]);
    lineTo(to);
}

// A path's outline as figures of lines (curves and arcs followed by their points, more of them
// for a curve that reaches outside `box`); false for an outline not read so (relative commands,
// say).
bool ReadOutline(std::string_view d, const QRectF& box, std::vector<TFigure>& figures)
{
    std::vector<double> v;
    QPointF current, start;
    char command = 0;
    size_t i = 0;
    auto next = [&](double& x) {
        while (i < d.size() && (d[i] == ' ' || d[i] == ',' || d[i] == '\n' || d[i] == '\t' || d[i] == '\r'))
            ++i;
        const auto r = std::from_chars(d.data() + i, d.data() + d.size(), x);
        if (r.ec != std::errc() || !std::isfinite(x))
            return false;
        i = size_t(r.ptr - d.data());
        return true;
    };
    auto lineTo = [&](const QPointF& p) {
        if (figures.empty())
            figures.push_back({{current}, false});
        figures.back().Points.push_back(p);
        current = p;
    };
    while (true) {
        while (i < d.size() && (d[i] == ' ' || d[i] == ',' || d[i] == '\n' || d[i] == '\t' || d[i] == '\r'))
            ++i;
        if (i >= d.size())
            return true;
        if (std::isalpha(static_cast<unsigned char>(d[i])))
            command = d[i++];
        double x = 0, y = 0;
        switch (command) {
        case 'M':
            if (!next(x) || !next(y))
                return false;
            current = start = QPointF(x, y);
            figures.push_back({{current}, false});
            command = 'L';
            break;
        case 'L':
            if (!next(x) || !next(y))
                return false;
            lineTo(QPointF(x, y));
            break;
        case 'H':
            if (!next(x))
                return false;
            lineTo(QPointF(x, current.y()));
            break;
        case 'V':
            if (!next(y))
                return false;
            lineTo(QPointF(current.x(), y));
            break;
        case 'C': {
            double c[6];
            for (double& n : c)
                if (!next(n))
                    return false;
            const QPointF p0 = current, p1(c[0], c[1]), p2(c[2], c[3]), p3(c[4], c[5]);
            FollowCurve(
                [&](double t) {
                    const double u = 1 - t;
                    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
                },
                0, 1, box, lineTo);
            break;
        }
        case 'A': {
            double a[7];
            for (double& n : a)
                if (!next(n))
                    return false;
            ArcPoints(current, a, box, lineTo);
            break;
        }
        case 'Z':
        case 'z':
            if (!figures.empty())
                figures.back().Closed = true;
            current = start;
            command = 0;
            break;
        default: return false;
        }
    }
}

// An outline of figures as path data.
std::string Outline(const std::vector<TFigure>& figures)
{
    std::string d;
    for (const TFigure& f : figures) {
        if (f.Points.empty())
            continue;
        for (size_t k = 0; k < f.Points.size(); ++k) {
            d += k == 0 ? "M " : " L ";
            AppendNumber(d, f.Points[k].x());
            d += ',';
            AppendNumber(d, f.Points[k].y());
        }
        if (f.Closed)
            d += " Z";
        d += ' ';
    }
    return d;
}

// Points as a polyline lists them.
std::string PointList(const TFigure& f)
{
    std::string out;
    for (const QPointF& p : f.Points) {
        AppendNumber(out, p.x());
        out += ',';
        AppendNumber(out, p.y());
        out += ' ';
    }
    return out;
}

// The SVG walked tag by tag, the transform of each group kept.
class TBoundedSvg {
public:
    TBoundedSvg(const std::string& svg, const QRectF& visible) : FSvg(svg), FVisible(visible) {}

    std::string Run(bool& changed)
    {
        changed = false;
        std::vector<std::optional<QTransform>> groups; // none: a transform not read
        std::optional<QTransform> current = QTransform();
        std::string out;
        size_t copied = 0;
        for (size_t at = FSvg.find('<'); at != std::string::npos; at = FSvg.find('<', at + 1)) {
            const size_t end = FSvg.find('>', at);
            if (end == std::string::npos)
                break;
            const std::string_view tag = std::string_view(FSvg).substr(at, end + 1 - at);
            if (tag.starts_with("<clipPath")) {
                // A clip's shapes are in the units of the shapes it clips: it is bounded where
                // it is drawn (TMetafilePrivate::DrawParts).
                at = FSvg.find("</clipPath", at);
                if (at == std::string::npos)
                    break;
                continue;
            }
            if (tag.starts_with("<g ") || tag == "<g>") {
                groups.push_back(current);
                size_t v = 0;
                const std::string_view t = Attribute(tag, "transform", v);
                QTransform step;
                if (current && v != std::string_view::npos && !ReadTransform(t, step))
                    current.reset();
                else if (current && v != std::string_view::npos)
                    current = step * *current;
                if (tag.ends_with("/>")) {
                    current = groups.back();
                    groups.pop_back();
                }
            } else if (tag.starts_with("</g")) {
                if (!groups.empty()) {
                    current = groups.back();
                    groups.pop_back();
                }
            } else if (current) {
                std::string bounded;
                if (Bound(tag, *current, bounded)) {
                    out.append(FSvg, copied, at - copied);
                    out += bounded;
                    copied = end + 1;
                    changed = true;
                }
            }
            at = end;
        }
        if (!changed)
            return {};
        out.append(FSvg, copied, std::string::npos);
        return out;
    }

private:
    // The box a shape drawn with `t` is kept within, in its own units: what shows, and as much
    // again round it and its pen's width (at most four times as much again).
    std::optional<QRectF> Box(std::string_view tag, const QTransform& t) const
    {
        const std::optional<QRectF> seenOrNone = Seen(t);
        if (!seenOrNone)
            return std::nullopt;
        const QRectF& seen = *seenOrNone;
        const double pen = PenOf(tag);
        // Each side by its own size: the picture may be drawn stretched more one way than the
        // other, and Qt's rasteriser takes time by the rows and columns a line crosses.
        const double mx = seen.width() + std::min(2 * pen, 4 * seen.width()),
                     my = seen.height() + std::min(2 * pen, 4 * seen.height());
        return seen.adjusted(-mx, -my, mx, my);
    }

    // What shows, in the units of shapes drawn with `t` (none: t maps them onto nothing).
    std::optional<QRectF> Seen(const QTransform& t) const
    {
        bool invertible = false;
        const QTransform back = t.inverted(&invertible);
        if (!invertible)
            return std::nullopt;
        return back.mapRect(FVisible);
    }

    // A shape's pen width (1 when it gives none).
    static double PenOf(std::string_view tag)
    {
        size_t v = 0;
        std::vector<double> width;
        std::string_view number = Attribute(tag, "stroke-width", v);
        if (number.ends_with("px"))
            number.remove_suffix(2);
        return v != std::string_view::npos && ReadNumbers(number, width) && width.size() == 1 ? std::abs(width[0]) : 1;
    }

    // A pen far wider than what shows is across (16 times its narrower side) made that wide: a
    // picture drawn stretched far more one way than the other would have Qt draw its ends and
    // joins across millions of rows. False for a pen that stays.
    bool NarrowPen(std::string_view tag, const QTransform& t, std::string& out) const
    {
        const std::optional<QRectF> seen = Seen(t);
        if (!seen)
            return false;
        const double widest = 16 * std::min(seen->width(), seen->height());
        if (!(PenOf(tag) > widest))
            return false;
        std::string number;
        AppendNumber(number, widest);
        size_t v = 0;
        const std::string_view given = Attribute(tag, "stroke-width", v);
        out = std::string(tag);
        if (v != std::string_view::npos) {
            out.replace(v, given.size(), number);
        } else {
            const size_t name = tag.find(' ');
            out.insert(name == std::string_view::npos ? 0 : name, " stroke-width=\"" + number + "\"");
        }
        return true;
    }

    // The transform a shape tag draws under (its own after its group's); false for a tag that is
    // no shape bounded here, or a transform not read.
    static bool ShapeTransform(std::string_view tag, const QTransform& group, QTransform& t)
    {
        static constexpr std::string_view kShapes[] = {"<path ", "<polyline ", "<polygon ", "<rect ", "<line ", "<ellipse "};
        if (std::none_of(std::begin(kShapes), std::end(kShapes), [tag](std::string_view s) { return tag.starts_with(s); }))
            return false;
        t = group;
        size_t at = 0;
        if (const std::string_view own = Attribute(tag, "transform", at); at != std::string_view::npos) {
            QTransform step;
            if (!ReadTransform(own, step))
                return false;
            t = step * t;
        }
        return true;
    }

    // A shape whose pen or points reach far outside what shows, narrowed and clipped to its box;
    // false for one within it (or one not read).
    bool Bound(std::string_view tag, const QTransform& group, std::string& out) const
    {
        QTransform t;
        if (!ShapeTransform(tag, group, t))
            return false;
        std::string narrowed;
        const bool penNarrowed = NarrowPen(tag, t, narrowed);
        if (BoundPoints(penNarrowed ? std::string_view(narrowed) : tag, group, out))
            return true;
        if (penNarrowed)
            out = std::move(narrowed);
        return penNarrowed;
    }

    // A shape whose points reach outside its box, clipped to it; false for one within it (or
    // one not read).
    bool BoundPoints(std::string_view tag, const QTransform& group, std::string& out) const
    {
        const bool path = tag.starts_with("<path "), poly = tag.starts_with("<polyline ") || tag.starts_with("<polygon ");
        const bool rect = tag.starts_with("<rect "), line = tag.starts_with("<line "), ellipse = tag.starts_with("<ellipse ");
        QTransform t;
        if (!ShapeTransform(tag, group, t))
            return false;
        size_t at = 0;
        const std::optional<QRectF> box = Box(tag, t);
        if (!box)
            return false;
        const std::string_view name = path ? "d" : poly ? "points" : "";
        if (ellipse)
            return BoundEllipse(tag, *box, out);
        if (rect || line)
            return BoundNumbers(tag, *box, rect, out);
        const std::string_view value = Attribute(tag, name, at);
        if (at == std::string_view::npos)
            return false;
        std::vector<TFigure> figures;
        if (path) {
            if (!ReadOutline(value, *box, figures))
                return false;
        } else {
            std::vector<double> v;
            if (!ReadNumbers(value, v) || v.size() % 2 != 0)
                return false;
            figures.push_back({{}, tag.starts_with("<polygon ")});
            for (size_t k = 0; k + 1 < v.size(); k += 2)
                figures.back().Points.emplace_back(v[k], v[k + 1]);
        }
        bool outside = false;
        for (const TFigure& f : figures)
            for (const QPointF& p : f.Points)
                outside = outside || !Within(p, *box);
        if (!outside)
            return false;
        for (TFigure& f : figures)
            ClipToBox(f, *box);
        const std::string replaced = path ? Outline(figures) : PointList(figures.front());
        out = std::string(tag.substr(0, at)) + replaced + std::string(tag.substr(at + value.size()));
        return true;
    }

    // An ellipse (cx, cy, rx, ry) that reaches outside the box as a path of its points, clipped.
    static bool BoundEllipse(std::string_view tag, const QRectF& box, std::string& out)
    {
        static constexpr std::string_view kNames[] = {"cx", "cy", "rx", "ry"};
        size_t at[4];
        std::string_view text[4];
        double v[4];
        for (int k = 0; k < 4; ++k) {
            text[k] = Attribute(tag, kNames[k], at[k]);
            std::vector<double> n;
            if (at[k] == std::string_view::npos || !ReadNumbers(text[k], n) || n.size() != 1)
                return false;
            v[k] = n[0];
        }
        const double rx = std::abs(v[2]), ry = std::abs(v[3]);
        if (Within(QPointF(v[0] - rx, v[1] - ry), box) && Within(QPointF(v[0] + rx, v[1] + ry), box))
            return false;
        TFigure f {{QPointF(v[0] + rx, v[1])}, true};
        FollowCurve([&](double t) { return QPointF(v[0] + rx * std::cos(t), v[1] + ry * std::sin(t)); }, 0, 2 * M_PI,
            box, [&](const QPointF& p) { f.Points.push_back(p); });
        f.Points.pop_back(); // the first point again
        ClipToBox(f, box);
        // The attributes taken out from the last (each with its name, the space before it and
        // its quotes), then the element named a path.
        int order[4] = {0, 1, 2, 3};
        std::sort(order, order + 4, [&](int a, int b) { return at[a] > at[b]; });
        out = std::string(tag);
        for (const int k : order) {
            const size_t from = at[k] - kNames[k].size() - 3; // ` cx="`
            out.erase(from, at[k] + text[k].size() + 1 - from);
        }
        out.replace(0, std::string_view("<ellipse").size(), "<path d=\"" + Outline({f}) + "\"");
        return true;
    }

    // A rectangle (x, y, width, height) or a line (x1, y1, x2, y2) within the box.
    static bool BoundNumbers(std::string_view tag, const QRectF& box, bool rect, std::string& out)
    {
        static constexpr std::string_view kRect[] = {"x", "y", "width", "height"}, kLine[] = {"x1", "y1", "x2", "y2"};
        size_t at[4];
        std::string_view text[4];
        double v[4];
        for (int k = 0; k < 4; ++k) {
            text[k] = Attribute(tag, rect ? kRect[k] : kLine[k], at[k]);
            std::vector<double> n;
            if (at[k] == std::string_view::npos || !ReadNumbers(text[k], n) || n.size() != 1)
                return false;
            v[k] = n[0];
        }
        double w[4];
        if (rect) {
            const QRectF r = QRectF(v[0], v[1], v[2], v[3]);
            if (Within(r.topLeft(), box) && Within(r.bottomRight(), box))
                return false;
            const QRectF kept = r.intersected(box);
            if (kept.isEmpty())
                return false;
            w[0] = kept.x(), w[1] = kept.y(), w[2] = kept.width(), w[3] = kept.height();
        } else {
            TFigure f {{QPointF(v[0], v[1]), QPointF(v[2], v[3])}, false};
            if (Within(f.Points[0], box) && Within(f.Points[1], box))
                return false;
            ClipToBox(f, box);
            if (f.Points.size() != 2)
                f.Points = {QPointF(box.left() - 1, box.top() - 1), QPointF(box.left() - 1, box.top() - 1)};
            w[0] = f.Points[0].x(), w[1] = f.Points[0].y(), w[2] = f.Points[1].x(), w[3] = f.Points[1].y();
        }
        // The values replaced from the last, so that the earlier offsets hold.
        int order[4] = {0, 1, 2, 3};
        std::sort(order, order + 4, [&](int a, int b) { return at[a] > at[b]; });
        out = std::string(tag);
        for (const int k : order) {
            std::string number;
            AppendNumber(number, w[k]);
            out.replace(at[k], text[k].size(), number);
        }
        return true;
    }

    const std::string& FSvg;
    const QRectF FVisible;
};

} // namespace

namespace ui_detail {

std::string BoundedSvg(const std::string& svg, const QRectF& visible)
{
    if (!visible.isValid())
        return {};
    bool changed = false;
    return TBoundedSvg(svg, visible).Run(changed);
}

} // namespace ui_detail

// --- clips -------------------------------------------------------------------------------------

namespace {

// A clip path's outline (its paths' data) as a painter path in its own units; empty for one
// not read.
QPainterPath ClipOutline(std::string_view content)
{
    QPainterPath out;
    out.setFillRule(Qt::WindingFill); // the union of its paths
    const QRectF everywhere(-1e300, -1e300, 2e300, 2e300);
    for (size_t at = content.find("<path "); at != std::string_view::npos; at = content.find("<path ", at + 1)) {
        const size_t end = content.find('>', at);
        if (end == std::string_view::npos)
            break;
        size_t d = 0;
        const std::string_view data = Attribute(content.substr(at, end + 1 - at), "d", d);
        std::vector<TFigure> figures;
        if (d == std::string_view::npos || !ReadOutline(data, everywhere, figures))
            return {};
        for (const TFigure& f : figures) {
            if (f.Points.empty())
                continue;
            out.moveTo(f.Points.front());
            for (size_t k = 1; k < f.Points.size(); ++k)
                out.lineTo(f.Points[k]);
            out.closeSubpath();
        }
    }
    return out;
}

} // namespace

namespace ui_detail {

std::vector<TSvgPart> SvgPartsByClip(const std::string& svg)
{
    // The document's head (up to its first shape), its definitions other than clips (every part
    // has them), the clips by their ids; then each shape in its part.
    constexpr size_t kMaxParts = 256, kMaxBytes = size_t(64) << 20;
    static constexpr std::string_view kClipDefinition = "<defs><clipPath id=\"";
    if (svg.find(" clip-path=\"url(#") == std::string::npos)
        return {};
    const size_t root = svg.find("<svg");
    const size_t headEnd = root == std::string::npos ? root : svg.find('>', root);
    if (headEnd == std::string::npos)
        return {};
    const std::string head = svg.substr(0, headEnd + 1);
    std::string definitions;
    std::map<std::string, QPainterPath, std::less<>> clips;
    for (size_t at = svg.find("<defs>"); at != std::string::npos; at = svg.find("<defs>", at + 1)) {
        const size_t end = svg.find("</defs>", at);
        if (end == std::string::npos)
            return {};
        if (svg.compare(at, kClipDefinition.size(), kClipDefinition) == 0) {
            const size_t from = at + kClipDefinition.size(), to = svg.find('"', from);
            if (to == std::string::npos || to > end)
                return {};
            clips[svg.substr(from, to - from)] = ClipOutline(std::string_view(svg).substr(to, end - to));
        } else {
            definitions.append(svg, at, end + 7 - at);
        }
    }

    std::vector<TSvgPart> parts;
    std::vector<std::string> groups; // the groups open, by their start tags
    std::vector<QTransform> transforms {QTransform()};
    std::string key = "\n"; // the clip and transform of the part being written (none yet)
    size_t nested = 0, copied = headEnd + 1, bytes = 0;
    auto close = [&] {
        if (parts.empty())
            return;
        for (size_t i = 0; i < groups.size(); ++i)
            parts.back().Svg += "</g>";
        parts.back().Svg += "</svg>";
        bytes += parts.back().Svg.size();
    };
    for (size_t at = svg.find('<', copied); at != std::string::npos; at = svg.find('<', at + 1)) {
        const size_t end = svg.find('>', at);
        if (end == std::string::npos)
            return {};
        const std::string_view tag = std::string_view(svg).substr(at, end + 1 - at);
        if (tag.starts_with("<defs>")) { // written in every part's head
            if (!parts.empty())
                parts.back().Svg.append(svg, copied, at - copied);
            at = svg.find("</defs>", at) + 6;
            copied = at + 1;
            continue;
        }
        const bool group = tag.starts_with("<g ") || tag == "<g>", groupEnd = tag.starts_with("</g");
        const bool ends = tag.starts_with("</"), closed = tag.ends_with("/>");
        if (nested == 0 && !ends && !group && !tag.starts_with("</svg")) {
            // A shape: the part it goes in, by its clip and the groups' transform.
            const std::string_view clip = ClipOf(tag);
            const QTransform& t = transforms.back();
            std::string shapeKey = std::string(clip) + '\n';
            if (!clip.empty())
                for (const double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
                    AppendNumber(shapeKey, v), shapeKey += ' ';
            if (shapeKey != key || parts.empty()) {
                if (!parts.empty())
                    parts.back().Svg.append(svg, copied, at - copied);
                close();
                if (parts.size() >= kMaxParts || bytes > kMaxBytes)
                    return {};
                TSvgPart part;
                part.Svg = head + definitions;
                for (const std::string& g : groups)
                    part.Svg += g;
                if (const auto found = clips.find(clip); !clip.empty() && found != clips.end()) {
                    part.Clipped = true; // a clip not defined clips nothing
                    part.Clip = t.map(found->second);
                }
                parts.push_back(std::move(part));
                copied = at;
                key = shapeKey;
            }
        }
        if (group) {
            groups.emplace_back(tag);
            size_t v = 0;
            const std::string_view value = Attribute(tag, "transform", v);
            QTransform step;
            if (v != std::string_view::npos && !ReadTransform(value, step))
                return {};
            transforms.push_back(step * transforms.back());
            if (closed) {
                groups.pop_back();
                transforms.pop_back();
            }
        } else if (groupEnd) {
            if (groups.empty())
                return {};
            groups.pop_back();
            transforms.pop_back();
        } else if (tag.starts_with("</svg")) {
            break;
        } else if (ends) {
            nested -= nested > 0;
        } else if (!closed && !tag.starts_with("<?") && !tag.starts_with("<!")) {
            ++nested;
        }
        at = end;
    }
    if (parts.empty())
        return {};
    const size_t rootEnd = svg.rfind("</svg");
    parts.back().Svg.append(svg, copied, rootEnd == std::string::npos || rootEnd < copied ? 0 : rootEnd - copied);
    parts.back().Svg += "</svg>";
    return parts;
}

} // namespace ui_detail
