// The dashes of a line a pixel wide as pieces of that line. Such a line is drawn pixel by pixel
// (a cosmetic pen), and so are its dashes: each dash takes the pixels the whole line would, in
// the copy mode and on the layers of the mix modes alike.

#include <algorithm>
#include <cmath>

#include "platform/ui/UiMetafileFills_p.h"

namespace ui_detail {

QPainterPath DashPieces(const QPainterPath& line, const std::vector<double>& pattern, const QTransform& toPixels)
{
    double period = 0;
    for (const double v : pattern)
        period += v;
    if (pattern.size() < 2 || pattern.size() % 2 || !(period > 0) || !toPixels.isInvertible())
        return line;
    QPainterPath out;
    const QTransform back = toPixels.inverted();
    // Each figure starts with its pattern's first dash, which runs on across its corners.
    for (const QPolygonF& pixels : line.toSubpathPolygons(toPixels)) {
        const QPolygonF figure = back.map(pixels);
        if (figure.size() < 2)
            continue;
        size_t k = 0;
        double left = pattern[0]; // of the dash or gap at hand
        out.moveTo(figure[0]);
        for (qsizetype i = 1; i < figure.size(); ++i) {
            const QPointF a = figure[i - 1], b = figure[i];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            double at = 0;
            while (length - at >= left) {
                // A dash or gap too short to move along a line this long is lost in its rounding.
                if (const double next = at + left; next > at) {
                    at = next;
                    const QPointF p = a + (b - a) * (at / length);
                    if (k % 2 == 0)
                        out.lineTo(p);
                    else
                        out.moveTo(p);
                }
                k = (k + 1) % pattern.size();
                left = std::max(pattern[k], 1e-9);
            }
            left -= length - at;
            if (k % 2 == 0)
                out.lineTo(b);
        }
    }
    return out;
}

} // namespace ui_detail
