// The metafile player's path bracket (BeginPath .. EndPath, figures, CloseFigure) and its
// drawing of shapes: each shape goes into the path while a bracket is open, else it is filled
// with the brush and outlined with the pen, in device units, bounded to what can show.

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

#include "platform/ui/UiMetafileFills_p.h"
#include "platform/ui/UiMetafilePlayer_p.h"

namespace ui_detail {

namespace {

// Dashes a line may keep as shapes (a pen's dashes a thousandth of a pixel long along a line
// thousands of pixels long would be millions), and on average to a pixel of its length.
constexpr double kMaxDashes = 50000, kMaxDashesPerPixel = 4;

} // namespace

void TMfPlayer::BeginPath()
{
    InPath = true;
    PathDone = false;
    FigureOpen = false;
    Path = QPainterPath();
}

void TMfPlayer::EndPath()
{
    if (!InPath)
        return;
    InPath = false;
    PathDone = true;
    FigureOpen = false;
}

void TMfPlayer::AbortPath()
{
    InPath = PathDone = FigureOpen = false;
    Path = QPainterPath();
}

void TMfPlayer::CloseFigure()
{
    if (!InPath || !FigureOpen)
        return;
    Path.closeSubpath();
    FigureOpen = false;
    // A closed figure leaves the current position at its first point: a line drawn next starts
    // a figure of its own there.
    S.Position = FigureStart;
}

void TMfPlayer::MoveTo(QPointF logical)
{
    S.Position = Device(logical);
    FigureOpen = false;
}

void TMfPlayer::AddToPath(const QPainterPath& device, bool closed)
{
    Path.addPath(device);
    if (closed && device.elementCount() > 0)
        Path.closeSubpath();
    FigureOpen = false;
}

void TMfPlayer::Shape(const QPainterPath& figure, bool fill, bool stroke)
{
    const QPainterPath device = ToDevice().map(figure);
    if (InPath) {
        AddToPath(device, fill);
        return;
    }
    Draw(device, fill, stroke);
}

void TMfPlayer::LinesTo(const std::vector<QPointF>& points)
{
    if (points.empty())
        return;
    const QTransform t = ToDevice();
    if (InPath) {
        if (!FigureOpen) {
            Path.moveTo(S.Position);
            FigureStart = S.Position;
            FigureOpen = true;
        }
        for (const QPointF& p : points)
            Path.lineTo(t.map(p));
        S.Position = t.map(points.back());
        return;
    }
    QPainterPath line(S.Position);
    for (const QPointF& p : points)
        line.lineTo(t.map(p));
    S.Position = t.map(points.back());
    Draw(line, false, true);
}

void TMfPlayer::BeziersTo(const std::vector<QPointF>& points)
{
    const size_t n = points.size() / 3 * 3;
    if (n == 0)
        return;
    const QTransform t = ToDevice();
    QPainterPath curve(S.Position);
    if (InPath && !FigureOpen) {
        Path.moveTo(S.Position);
        FigureStart = S.Position;
        FigureOpen = true;
    }
    QPainterPath& into = InPath ? Path : curve;
    for (size_t i = 0; i < n; i += 3)
        into.cubicTo(t.map(points[i]), t.map(points[i + 1]), t.map(points[i + 2]));
    S.Position = t.map(points[n - 1]);
    if (!InPath)
        Draw(curve, false, true);
}

void TMfPlayer::PaintPath(bool fill, bool stroke)
{
    if (!PathDone)
        return;
    Draw(Path, fill, stroke);
    AbortPath();
}

void TMfPlayer::WidenPath()
{
    QPen pen;
    if (!PathDone || !DevicePen(pen, true))
        return;
    QPainterPathStroker stroker(pen);
    Path = stroker.createStroke(BoundedStroke(Path, Visible, 0, ToPixels));
    Path.setFillRule(Qt::WindingFill);
}

void TMfPlayer::FlattenPath()
{
    if (!PathDone)
        return;
    QPainterPath flat;
    for (const QPolygonF& figure : Path.toSubpathPolygons())
        flat.addPolygon(figure);
    Path = flat;
}

void TMfPlayer::SelectClipPath(int mode)
{
    if (!PathDone)
        return;
    Path.setFillRule(S.FillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    // The region of the path, as its fill rule makes it, combined.
    QPainterPath area;
    area.addPath(Path.simplified());
    CombineClip(area, mode);
    AbortPath();
}

void TMfPlayer::UsePainterDevice()
{
    ApplyClip();
    P->setTransform(ToTarget * Base);
    P->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TMfPlayer::Draw(const QPainterPath& device, bool fill, bool stroke)
{
    if (device.isEmpty())
        return;
    if (fill && stroke && !Measured && !InLayer && Rop2Mixes()) {
        // The inside and the outline mixed in one layer: each pixel once, with the brush or the pen.
        QPen pen;
        const double reach = DevicePen(pen) ? PenReach(pen) : 0;
        UsePainterDevice();
        WithRop2(BoundedFill(device, Visible, ToPixels).boundingRect().adjusted(-reach, -reach, reach, reach), [&] {
            Draw(device, true, false);
            StrokeDevice(device);
        });
        return;
    }
    if (fill) {
        QBrush brush;
        if (DeviceBrush(brush, S.Brush)) {
            QPainterPath area = BoundedFill(device, Visible, ToPixels);
            area.setFillRule(S.FillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
            if (!Measuring(area.boundingRect())) {
                UsePainterDevice();
                WithRop2(area.boundingRect(), [&] { FillWith(area, brush); });
            }
        }
    }
    if (stroke)
        StrokeDevice(device);
}

void TMfPlayer::StrokeDevice(const QPainterPath& device)
{
    QPen pen;
    if (!DevicePen(pen))
        return;
    const double half = pen.widthF() / 2;
    if (Measuring(device.boundingRect().adjusted(-half, -half, half, half)))
        return;
    // Bounded to what can show and the pen round it (and at most as much again of what shows:
    // a mapping may squeeze the picture far below a device unit one way).
    const double reach = pen.widthF() * std::max(2.0, pen.miterLimit());
    const double mx = reach + std::min(2.0, Visible.width() / 3), my = reach + std::min(2.0, Visible.height() / 3);
    bool dashed = pen.style() != Qt::SolidLine;
    double period = 0;
    if (dashed)
        for (qreal v : pen.dashPattern())
            period += v * pen.widthF();
    QPainterPath line = BoundedStroke(device, Visible.adjusted(-mx, -my, mx, my), period, ToPixels);
    if (line.isEmpty())
        return;
    if (dashed) {
        // Dashes far too many to keep as shapes, or several to a pixel (too many to tell apart),
        // are drawn as a solid line.
        const double dashes = line.length() / period;
        if (dashes > kMaxDashes || dashes > kMaxDashesPerPixel * ToPixels.map(line).length()) {
            pen.setStyle(Qt::SolidLine);
            dashed = false;
        }
    }
    UsePainterDevice();
    const double covers = PenReach(pen);
    WithRop2(line.boundingRect().adjusted(-covers, -covers, covers, covers), [&] { StrokeLine(line, pen, dashed); });
}

void TMfPlayer::StrokeLine(const QPainterPath& line, const QPen& pen, bool dashed)
{
    P->setBrush(Qt::NoBrush);
    if (pen.widthF() > std::max(Visible.width(), Visible.height())) {
        StrokeWide(line, pen);
        return;
    }
    if (dashed && pen.widthF() <= PixelSize * (1 + 1e-6)) {
        StrokePixelDashes(line, pen);
        return;
    }
    if (S.BkMode == 2 && dashed) {
        QPen back = pen;
        back.setStyle(Qt::SolidLine);
        back.setColor(S.BkColor);
        StrokeSolid(line, PixelPen(back));
    }
    if (dashed) {
        // Dashes are made as shapes, bounded to what shows and filled (FillOutline): Qt draws thin
        // dashed lines pixel by pixel and loses their phase where it clips them, and fills the
        // dashes of a wide pen whole.
        P->setPen(Qt::NoPen);
        FillOutline(P, WideStrokeOutline(line, pen, Visible, ToPixels), pen.color());
        return;
    }
    StrokeSolid(line, PixelPen(pen));
}

void TMfPlayer::StrokeSolid(const QPainterPath& line, const QPen& pen)
{
    // Qt fills a pen that is no cosmetic one as its outline, whole: a tall one at print size is
    // filled as its outline a band of rows at a time.
    const double half = pen.widthF() / 2;
    if (!pen.isCosmetic() && FilledByRows(P, line.controlPointRect().adjusted(-half, -half, half, half))) {
        P->setPen(Qt::NoPen);
        FillOutline(P, WideStrokeOutline(line, pen, Visible, ToPixels), pen.color());
        return;
    }
    P->setPen(pen);
    P->drawPath(line);
}

void TMfPlayer::StrokePixelDashes(const QPainterPath& line, const QPen& pen)
{
    // The dashes are pieces of the line drawn pixel by pixel, on the pixels the solid line takes
    // (Qt's own dashes lose their phase where it clips them).
    QPen solid = pen;
    solid.setStyle(Qt::SolidLine);
    std::vector<double> pattern;
    for (const qreal v : pen.dashPattern())
        pattern.push_back(v * pen.widthF());
    const QPainterPath dashes = DashPieces(line, pattern, ToPixels);
    if (InLayer) {
        LayerPixelDashes(line, dashes, solid);
        return;
    }
    if (S.BkMode == 2) {
        QPen back = solid;
        back.setColor(S.BkColor);
        P->setPen(PixelPen(back));
        P->drawPath(line);
    }
    P->setPen(PixelPen(solid));
    P->drawPath(dashes);
}

void TMfPlayer::LayerPixelDashes(const QPainterPath& line, const QPainterPath& dashes, const QPen& solid)
{
    // On a mix mode's layer every pixel takes one colour whole, as the mode then mixes it with
    // what is drawn: the pen's where the dashes cover at least half of it, else the background's
    // (an opaque one) where the line and its dashes do. Those are the pixels the copy mode draws
    // darkest, found by drawing the line antialiased apart over the box it reaches.
    auto* layer = static_cast<QImage*>(P->device());
    if (layer->format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const QTransform toLayer = P->deviceTransform();
    // The box: each segment cut to the layer's rows (a layer is a band of the device's rows).
    const double top = -2, bottom = layer->height() + 2;
    double left = 1e300, right = -1e300, high = 1e300, low = -1e300;
    for (const QPolygonF& figure : line.toSubpathPolygons(toLayer))
        for (qsizetype i = 1; i < figure.size(); ++i) {
            QPointF a = figure[i - 1], b = figure[i];
            if (a.y() > b.y())
                std::swap(a, b);
            if (b.y() < top || a.y() > bottom)
                continue;
            const auto at = [&a, &b](double y) { return a + (b - a) * ((y - a.y()) / (b.y() - a.y())); };
            const QPointF from = a.y() < top ? at(top) : a, to = b.y() > bottom ? at(bottom) : b;
            left = std::min({left, from.x(), to.x()});
            right = std::max({right, from.x(), to.x()});
            high = std::min(high, from.y());
            low = std::max(low, to.y());
        }
    if (left > right)
        return;
    const QRect box = QRectF(QPointF(left, high), QPointF(right, low))
                          .toAlignedRect()
                          .adjusted(-2, -2, 2, 2)
                          .intersected(layer->rect());
    if (box.isEmpty())
        return;
    // The line in blue, then its dashes in red over it: the red is what the dashes cover, the
    // alpha what the line and its dashes do. Its pixels are kept from line to line.
    DashCover.assign(size_t(box.width()) * size_t(box.height()), 0);
    QImage cover(reinterpret_cast<uchar*>(DashCover.data()), box.width(), box.height(), box.width() * 4,
        QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&cover);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(toLayer * QTransform::fromTranslate(-box.left(), -box.top()));
        QPen mark = PixelPen(solid);
        if (S.BkMode == 2) {
            mark.setColor(Qt::blue);
            p.setPen(mark);
            p.drawPath(line);
        }
        mark.setColor(Qt::red);
        p.setPen(mark);
        p.drawPath(dashes);
    }
    // The layer is the painter's own image, written in place (its painter draws straight into it).
    const QRgb penColor = solid.color().rgb() | 0xFF000000u, backColor = S.BkColor.rgb() | 0xFF000000u;
    for (int y = 0; y < box.height(); ++y) {
        const QRgb* c = DashCover.data() + size_t(y) * size_t(box.width());
        QRgb* o = reinterpret_cast<QRgb*>(layer->scanLine(box.top() + y)) + box.left();
        for (int x = 0; x < box.width(); ++x) {
            // Runs of eight pixels the line leaves out are passed over at once.
            if (x % 8 == 0 && x + 8 <= box.width()) {
                QRgb some = 0;
                for (int k = 0; k < 8; ++k)
                    some |= c[x + k];
                if (some == 0) {
                    x += 7;
                    continue;
                }
            }
            if (qRed(c[x]) >= 128)
                o[x] = penColor;
            else if (qAlpha(c[x]) >= 128)
                o[x] = backColor;
        }
    }
}

QPen TMfPlayer::PixelPen(QPen pen) const
{
    // Qt strokes a pen that is no cosmetic one as an outline and fills it, at a cost by the rows
    // each of its lines crosses: long thin lines crossing the view again and again took seconds
    // at print size, the more so in a picture stretched one way. A pen of one pixel of the
    // device drawn on is drawn pixel by pixel along its line instead, one pixel wide either way,
    // as Windows draws it.
    if (pen.style() == Qt::SolidLine && !pen.isCosmetic() && pen.widthF() <= PixelSize * (1 + 1e-6)) {
        pen.setCosmetic(true);
        pen.setWidthF(1);
    }
    return pen;
}

void TMfPlayer::StrokeWide(const QPainterPath& line, const QPen& pen)
{
    // Only what reaches the view is filled: the background under a dashed line, then its dashes.
    P->setPen(Qt::NoPen);
    if (S.BkMode == 2 && pen.style() != Qt::SolidLine) {
        QPen back = pen;
        back.setStyle(Qt::SolidLine);
        FillOutline(P, WideStrokeOutline(line, back, Visible, ToPixels), S.BkColor);
    }
    FillOutline(P, WideStrokeOutline(line, pen, Visible, ToPixels), pen.color());
}

void TMfPlayer::FillArea(const QPainterPath& device, const TMfBrush* brush)
{
    QBrush b;
    if (!DeviceBrush(b, brush ? *brush : S.Brush) || Measuring(device.boundingRect()))
        return;
    UsePainterDevice();
    const QPainterPath area = BoundedFill(device, Visible, ToPixels);
    WithRop2(area.boundingRect(), [&] { FillWith(area, b); });
}

void TMfPlayer::FillWith(const QPainterPath& area, const QBrush& brush)
{
    // A hatch shows the background colour between its lines when the background is opaque; a
    // pattern's pixels stay whole pixels.
    if (brush.style() != Qt::SolidPattern && brush.style() != Qt::TexturePattern && S.BkMode == 2)
        FillByRows(P, area, S.BkColor);
    if (brush.style() == Qt::TexturePattern) {
        P->setRenderHint(QPainter::SmoothPixmapTransform, false);
        FillByRows(P, area, brush);
        P->setRenderHint(QPainter::SmoothPixmapTransform);
        return;
    }
    // Qt's antialiasing rasteriser takes time by the edges it crosses on each row: a shape of
    // many edges is filled without it.
    const bool many = area.elementCount() > 512;
    if (many) {
        P->setRenderHint(QPainter::Antialiasing, false);
        P->fillPath(Interleaved(area), brush);
        P->setRenderHint(QPainter::Antialiasing);
        return;
    }
    FillByRows(P, area, brush);
}

void TMfPlayer::FrameArea(const QPainterPath& device, const TMfBrush& brush, double w, double h)
{
    // The region less what stays of it moved w logical units left and right and h up and down:
    // its border, w wide down its sides and h along its top and bottom.
    if (w <= 0 && h <= 0)
        return;
    const QTransform t = ToDevice();
    const QPointF origin = t.map(QPointF(0, 0));
    const QPointF across = t.map(QPointF(std::max(0.0, w), 0)) - origin;
    const QPointF down = t.map(QPointF(0, std::max(0.0, h))) - origin;
    QPainterPath inner = device;
    for (const QPointF& by : {across, -across, down, -down})
        inner = inner.intersected(device.translated(by));
    FillArea(device.subtracted(inner), &brush);
}

void TMfPlayer::InvertArea(const QPainterPath& device)
{
    if (Measuring(device.boundingRect()))
        return;
    UsePainterDevice();
    CombineArea(BoundedFill(device, Visible, ToPixels), 0x55, QBrush()); // DSTINVERT, whatever the mix mode
}

void TMfPlayer::SetPixel(QPointF logical, QColor c)
{
    const QPointF d = Device(logical);
    if (Measuring(QRectF(d, QSizeF(PixelSize, PixelSize))))
        return;
    UsePainterDevice();
    P->fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), std::max(1.0, PixelSize), std::max(1.0, PixelSize)), c);
}

} // namespace ui_detail
