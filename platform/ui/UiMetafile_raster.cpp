// Raster operations as Windows applies them: a code's truth table over the source, the brush and
// what is drawn already, bit by bit of each colour; and the layers a drawing is made on first, so
// that its pixels can be combined with the device image's.

#include <algorithm>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include "platform/ui/UiMetafileRaster_p.h"

namespace ui_detail {

namespace {

constexpr qsizetype kBandPixels = qsizetype(1) << 20;

// A layer over `band` of the device: transparent, painted in the device's coordinates.
QImage PaintedLayer(const QRect& band, const std::function<void(QPainter*)>& paint)
{
    QImage layer(band.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return layer;
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setWindow(band);
    p.setViewport(QRect(QPoint(0, 0), band.size()));
    p.setRenderHint(QPainter::Antialiasing, false);
    paint(&p);
    return layer;
}

// A device pixel, unpremultiplied, as the formats a readable device has keep them.
QRgb DevicePixel(const uchar* line, int x, QImage::Format format)
{
    const QRgb v = reinterpret_cast<const QRgb*>(line)[x];
    switch (format) {
    case QImage::Format_RGB32: return v | 0xFF000000u;
    case QImage::Format_ARGB32_Premultiplied: return qUnpremultiply(v);
    default: return v;
    }
}

} // namespace

uint8_t BinaryAsTernary(int rop2)
{
    // R2_* less one is the truth table over the pen (bit 1) and the destination (bit 0); the pen
    // takes the brush's place and the source counts for nothing.
    const int table = (rop2 - 1) & 0xF;
    uint8_t code = 0;
    for (int i = 0; i < 8; ++i)
        if (table >> ((i >> 2) << 1 | (i & 1)) & 1)
            code = uint8_t(code | 1 << i);
    return code;
}

TRopUse RopUses(uint8_t code)
{
    // A code uses an input where flipping that input's bit of the index changes its result.
    return {((code ^ code >> 2) & 0x33) != 0, ((code ^ code >> 4) & 0x0F) != 0, ((code ^ code >> 1) & 0x55) != 0};
}

bool ReadablePixels(QPainter* painter)
{
    const QPaintDevice* device = painter->device();
    return device && device->devType() == QInternal::Image && device->devicePixelRatio() == 1
        && !painter->viewTransformEnabled() && painter->paintEngine()
        && painter->paintEngine()->type() == QPaintEngine::Raster;
}

void CombineLayer(QPainter* painter, const QRectF& pixels, uint8_t code, const std::function<void(QPainter*)>& draw,
    const std::function<void(QPainter*)>& pattern)
{
    const auto* image = static_cast<const QImage*>(painter->device());
    const QRectF near = QRectF(image->rect()).adjusted(-1, -1, 1, 1);
    const QRect bounds = pixels.intersected(near).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(image->rect());
    if (bounds.isEmpty())
        return;
    const QImage::Format format = image->format();
    const bool direct = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32
        || format == QImage::Format_ARGB32;
    const TTernaryRop rop(code);
    const bool readsDestination = RopUses(code).Destination;
    const int rows = int(std::clamp<qsizetype>(kBandPixels / bounds.width(), 1, bounds.height()));
    painter->save();
    painter->resetTransform();
    painter->setOpacity(1);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int top = bounds.top(); top <= bounds.bottom(); top += rows) {
        const QRect band(bounds.left(), top, bounds.width(), std::min(rows, bounds.bottom() + 1 - top));
        QImage layer = PaintedLayer(band, draw);
        const QImage brush = pattern ? PaintedLayer(band, pattern) : QImage();
        if (layer.isNull() || (pattern && brush.isNull()))
            break;
        const QImage copied = direct ? QImage() : image->copy(band).convertToFormat(QImage::Format_ARGB32);
        int left = band.width(), right = -1; // the columns covered
        for (int y = 0; y < band.height(); ++y) {
            auto* drawn = reinterpret_cast<QRgb*>(layer.scanLine(y));
            const QRgb* p = pattern ? reinterpret_cast<const QRgb*>(brush.constScanLine(y)) : nullptr;
            const uchar* under = direct ? image->constScanLine(band.top() + y) : copied.constScanLine(y);
            const int offset = direct ? band.left() : 0;
            const QImage::Format read = direct ? format : QImage::Format_ARGB32;
            for (int x = 0; x < band.width(); ++x) {
                // Runs of eight pixels the drawing leaves out are passed over at once.
                if (x % 8 == 0 && x + 8 <= band.width()) {
                    uint32_t some = 0;
                    for (int k = 0; k < 8; ++k)
                        some |= drawn[x + k];
                    if (some == 0) {
                        x += 7;
                        continue;
                    }
                }
                // What the drawing covers: at least half of a pixel, as a pixel is painted or not.
                if (qAlpha(drawn[x]) < 128) {
                    drawn[x] = 0;
                    continue;
                }
                left = std::min(left, x);
                right = std::max(right, x);
                const QRgb s = qUnpremultiply(drawn[x]);
                const QRgb b = p ? p[x] : s;
                const QRgb d = readsDestination ? DevicePixel(under, offset + x, read) : 0xFF000000u;
                const int a = qAlpha(d);
                if (a == 255) {
                    drawn[x] = rop(s, b, d) | 0xFF000000u;
                    continue;
                }
                // Where nothing was drawn yet the page shows: a white one, unless the operation
                // leaves whatever is there as it is.
                if (a == 0 && (rop(s, b, 0xFFFFFF) & 0xFFFFFF) == 0xFFFFFF && (rop(s, b, 0) & 0xFFFFFF) == 0) {
                    drawn[x] = 0;
                    continue;
                }
                const auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                drawn[x] = rop(s, b, qRgb(over(qRed(d)), over(qGreen(d)), over(qBlue(d)))) | 0xFF000000u;
            }
        }
        // Written within the painter's clip, at the device's pixels.
        if (right >= left)
            painter->drawImage(QPoint(band.left() + left, band.top()), layer, QRect(left, 0, right + 1 - left, band.height()));
    }
    painter->restore();
}

} // namespace ui_detail
