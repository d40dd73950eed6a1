// The metafile player's pens and brushes as Qt draws them in device units: cosmetic pens one
// device pixel wide with their dashes in pixels, geometric ones as wide as their logical width
// maps to, with their caps, joins and user dashes; solid, hatched and pattern brushes; the ROP2
// mode they are drawn in.

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPen>

#include "platform/ui/UiMetafilePlayer_p.h"
#include "platform/ui/UiMetafileRaster_p.h"

namespace ui_detail {

namespace {

// The dashes and gaps of the pen styles PS_DASH .. PS_DASHDOTDOT: a cosmetic pen's in pixels,
// a geometric pen's in widths.
const std::vector<double>& StyleDashes(uint32_t style, bool geometric)
{
    static const std::vector<double> cosmetic[] = {{}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
    static const std::vector<double> widths[] = {{}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
    return geometric ? widths[style] : cosmetic[style];
}

} // namespace

bool TMfPlayer::DevicePen(QPen& pen, bool forWiden) const
{
    const TMfPen& p = S.Pen;
    if (p.Null())
        return false;
    uint32_t style = p.Style & 0xF;
    // An extended pen is geometric when it says so; a plain one wider than a unit is, and then
    // draws its dashed styles solid. A pen is at least one pixel of the device drawn on wide, a
    // cosmetic extended pen exactly one; a cosmetic pen's dashes are in those pixels.
    const bool extended = p.Extended, geometric = p.Geometric() || (!extended && p.Width > 1);
    if (!extended && p.Width > 1 && style >= 1 && style <= 4)
        style = 0;
    const double scale = Scale();
    const double width = extended && !geometric ? PixelSize : std::max(PixelSize, p.Width * scale);
    pen = QPen(p.Color, width);
    pen.setCosmetic(false);
    const uint32_t cap = p.Style & 0xF00, join = p.Style & 0xF000;
    if (geometric) {
        pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
        pen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
        pen.setMiterLimit(S.MiterLimit);
    } else {
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    }
    std::vector<double> dashes;
    if (style >= 1 && style <= 4) {
        const std::vector<double>& d = StyleDashes(style, geometric);
        for (double v : d)
            dashes.push_back(geometric ? v : v * PixelSize / width);
    } else if (style == 7 && !p.Dashes.empty()) {
        // User dashes: a geometric pen's in logical units, a cosmetic pen's in pixels.
        for (double v : p.Dashes)
            dashes.push_back(std::max(0.0, (geometric ? v * scale : v * PixelSize) / width));
    } else if (style == 6 && !geometric) { // PS_ALTERNATE: every other pixel
        dashes = {1, 1};
    }
    if (!forWiden && !dashes.empty()) {
        if (dashes.size() % 2)
            dashes.push_back(dashes.back());
        double total = 0;
        for (double v : dashes)
            total += v;
        if (total > 0) {
            QList<qreal> pattern(dashes.begin(), dashes.end());
            // An empty dash is a thousandth of a pixel long (its caps show), whatever the width.
            const qreal least = 1e-3 * std::min(1.0, PixelSize / width);
            for (qreal& v : pattern)
                v = std::max<qreal>(v, least);
            pen.setDashPattern(pattern);
        }
    }
    QColor over;
    if (!Rop2Paints(over))
        return false;
    if (over.isValid())
        pen.setColor(over);
    return true;
}

bool TMfPlayer::Rop2Paints(QColor& over) const
{
    switch (S.Rop2) {
    case 11: return false; // R2_NOP
    case 1: over = Qt::black; return true; // R2_BLACK
    case 16: over = Qt::white; return true; // R2_WHITE
    default: return true;
    }
}

double TMfPlayer::PenReach(const QPen& pen) const
{
    // Half the width, as far as a mitred join reaches, and a pixel.
    const double half = pen.widthF() / 2;
    return (pen.joinStyle() == Qt::MiterJoin ? half * std::max(1.0, pen.miterLimit()) : half * M_SQRT2) + PixelSize;
}

bool TMfPlayer::Rop2Mixes() const
{
    // COPYPEN, BLACK and WHITE paint a colour of their own (a mode out of range is COPYPEN).
    return S.Rop2 > 1 && S.Rop2 < 16 && S.Rop2 != 13 && ReadablePixels(P);
}

void TMfPlayer::WithRop2(const QRectF& device, const std::function<void()>& draw)
{
    if (InLayer || !Rop2Mixes()) {
        draw();
        return;
    }
    QPainter* own = P;
    const QTransform t = own->transform();
    CombineLayer(own, own->deviceTransform().mapRect(device), BinaryAsTernary(S.Rop2), [&](QPainter* layer) {
        P = layer;
        InLayer = true;
        P->setTransform(t);
        draw();
        InLayer = false;
        P = own;
    });
}

bool TMfPlayer::DeviceBrush(QBrush& brush, const TMfBrush& b, bool rop2) const
{
    if (b.Null())
        return false;
    QColor over;
    if (rop2 && !Rop2Paints(over))
        return false;
    switch (b.Style) {
    case 2: { // hatched
        static constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
            Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        brush = QBrush(over.isValid() ? over : b.Color, b.Hatch < 6 ? kHatches[b.Hatch] : Qt::SolidPattern);
        break;
    }
    case 3:
    case 5:
    case 6:
        if (b.Pattern.isNull())
            brush = QBrush(over.isValid() ? over : b.Color);
        else
            brush = QBrush(b.Pattern);
        break;
    default: brush = QBrush(over.isValid() ? over : b.Color); break;
    }
    return true;
}

} // namespace ui_detail
