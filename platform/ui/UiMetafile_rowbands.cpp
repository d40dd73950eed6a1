// Tall shapes filled antialiased a band of pixel rows at a time. Qt's antialiasing rasteriser
// works through a shape in bands of a few dozen rows and walks each edge of the shape whole again
// for each band: 4 000 thin diagonal strips 750 rows tall took 3 s at print size. Cut at whole
// rows into pieces of fewer rows, the same pixels took a fifth of that. A pixel row lies in one
// piece only, so each pixel is covered once, as by the whole shape (the cut's new corners, on the
// rasteriser's grid, move its edges by less than a hundredth of a pixel: a few levels of grey).
// Shapes of fewer rows than a picture drawn on the screen, and all shapes on an image no taller
// than that, are filled whole: such a picture draws exactly as Qt fills it.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "platform/ui/UiMetafileFills_p.h"
#include "platform/ui/UiMetafileRaster_p.h"

namespace ui_detail {

namespace {

// Rows a shape spans beyond which it is cut, on an image of more rows than a picture drawn on the
// screen has, and the rows of each piece.
constexpr double kTallRows = 128, kScreenRows = 640;
constexpr int kBandRows = 64;

// The part of a closed polygon between rows top and bottom: clipped against each of the two
// lines in turn. Inside the band every point keeps its winding number (the cut adds only edges
// along the lines, which cover nothing).
QPolygonF Between(const QPolygonF& figure, double top, double bottom)
{
    auto clip = [](const QPolygonF& in, double y, bool below) {
        QPolygonF out;
        const qsizetype n = in.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF a = in[i], b = in[(i + 1) % n];
            const bool aIn = below ? a.y() >= y : a.y() <= y, bIn = below ? b.y() >= y : b.y() <= y;
            if (aIn)
                out.push_back(a);
            if (aIn != bIn)
                out.push_back(QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y));
        }
        return out;
    };
    return clip(clip(figure, top, true), bottom, false);
}

} // namespace

bool FilledByRows(QPainter* painter, const QRectF& box)
{
    const QPaintDevice* device = painter->device();
    return device && device->height() > kScreenRows && painter->deviceTransform().mapRect(box).height() > kTallRows
        && painter->testRenderHint(QPainter::Antialiasing) && ReadablePixels(painter);
}

void FillByRows(QPainter* painter, const QPainterPath& area, const QBrush& brush)
{
    const QTransform toPixels = painter->deviceTransform();
    bool invertible = false;
    const QTransform fromPixels = toPixels.inverted(&invertible);
    if (!invertible || !FilledByRows(painter, area.controlPointRect())) {
        painter->fillPath(area, brush);
        return;
    }
    // Only the rows of the image are filled (the rasteriser walks the rest of each edge too).
    // Curves are followed by their points on the device's pixels, as the rasteriser follows them.
    // Each piece goes back to the painter's coordinates, so that a brush's pattern keeps its place.
    const QRectF box = toPixels.mapRect(area.controlPointRect());
    const double rows = painter->device()->height();
    const double first = std::floor(std::max(box.top(), -1.0)), last = std::min(box.bottom(), rows + 1);
    // Each figure is cut only for the bands its rows reach: a dashed line's thousands of dashes
    // each reach a few.
    const QList<QPolygonF> figures = area.toSubpathPolygons(toPixels);
    std::vector<std::pair<double, double>> spans;
    spans.reserve(size_t(figures.size()));
    for (const QPolygonF& figure : figures) {
        const QRectF r = figure.boundingRect();
        spans.emplace_back(r.top(), r.bottom());
    }
    for (double top = first; top < last; top += kBandRows) {
        QPainterPath piece;
        piece.setFillRule(area.fillRule());
        for (qsizetype f = 0; f < figures.size(); ++f) {
            if (spans[size_t(f)].second < top || spans[size_t(f)].first > top + kBandRows)
                continue;
            const QPolygonF part = Between(figures[f], top, top + kBandRows);
            if (part.size() > 2)
                piece.addPolygon(fromPixels.map(part));
        }
        if (!piece.isEmpty())
            painter->fillPath(piece, brush);
    }
}

} // namespace ui_detail
