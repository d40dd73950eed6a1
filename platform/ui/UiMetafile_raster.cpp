// Raster operations as Windows applies them: a code's truth table over the source, the brush and
// what is drawn already, bit by bit of each colour; and the layer a drawing is made on first, so
// that its pixels can be combined with the device image's.

#include <algorithm>
#include <cmath>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include "platform/ui/UiMetafileRaster_p.h"

namespace ui_detail {

uint32_t TernaryRop(uint8_t code, uint32_t s, uint32_t p, uint32_t d)
{
    // Bit i of the code is the result where the brush is bit 2 of i, the source bit 1, the
    // destination bit 0.
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (code >> i & 1)
            out |= (i & 4 ? p : ~p) & (i & 2 ? s : ~s) & (i & 1 ? d : ~d);
    return out;
}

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

bool TRasterLayer::Readable(QPainter* painter)
{
    const QPaintDevice* device = painter->device();
    return device && device->devType() == QInternal::Image && device->devicePixelRatio() == 1
        && !painter->viewTransformEnabled() && painter->paintEngine()
        && painter->paintEngine()->type() == QPaintEngine::Raster;
}

TRasterLayer::TRasterLayer(QPainter* painter, const QRectF& pixels) : Target(painter)
{
    const auto* image = static_cast<const QImage*>(painter->device());
    Bounds = pixels.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(image->rect());
    if (Bounds.isEmpty())
        return;
    Layer = QImage(Bounds.size(), QImage::Format_ARGB32_Premultiplied);
    if (Layer.isNull())
        return;
    Layer.fill(Qt::transparent);
    LayerPainter.begin(&Layer);
    // The layer's painter takes the device's coordinates, the transforms set on it after too.
    LayerPainter.setWindow(Bounds);
    LayerPainter.setViewport(QRect(QPoint(0, 0), Bounds.size()));
    LayerPainter.setRenderHint(QPainter::Antialiasing, false);
}

TRasterLayer::~TRasterLayer()
{
    if (LayerPainter.isActive())
        LayerPainter.end();
}

void TRasterLayer::Combine(uint8_t code, const QImage* pattern)
{
    if (!LayerPainter.isActive())
        return;
    LayerPainter.end();
    if (pattern && pattern->size() != Layer.size())
        return;
    const auto* image = static_cast<const QImage*>(Target->device());
    const QImage under = image->copy(Bounds).convertToFormat(QImage::Format_ARGB32);
    QImage out(Bounds.size(), QImage::Format_ARGB32);
    if (out.isNull() || under.isNull())
        return;
    const TRopUse uses = RopUses(code);
    for (int y = 0; y < Layer.height(); ++y) {
        const auto* drawn = reinterpret_cast<const QRgb*>(Layer.constScanLine(y));
        const auto* d = reinterpret_cast<const QRgb*>(under.constScanLine(y));
        const QRgb* p = pattern ? reinterpret_cast<const QRgb*>(pattern->constScanLine(y)) : nullptr;
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < Layer.width(); ++x) {
            // What the drawing covers (at least half of a pixel, as a pixel is painted or not).
            if (qAlpha(drawn[x]) < 128) {
                o[x] = 0;
                continue;
            }
            const QRgb s = qUnpremultiply(drawn[x]);
            const QRgb brush = p ? p[x] : s;
            const int a = qAlpha(d[x]);
            if (a == 255 || !uses.Destination) {
                o[x] = TernaryRop(code, s, brush, d[x]) | 0xFF000000u;
                continue;
            }
            // Where nothing was drawn yet the page shows: a white one, unless the operation
            // leaves whatever is there as it is.
            const uint32_t onWhite = TernaryRop(code, s, brush, 0xFFFFFF) & 0xFFFFFF;
            if (a == 0 && onWhite == 0xFFFFFF && (TernaryRop(code, s, brush, 0) & 0xFFFFFF) == 0) {
                o[x] = 0;
                continue;
            }
            const auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            const QRgb under = qRgb(over(qRed(d[x])), over(qGreen(d[x])), over(qBlue(d[x])));
            o[x] = TernaryRop(code, s, brush, under) | 0xFF000000u;
        }
    }
    // Written within the painter's clip, at the device's pixels.
    Target->save();
    Target->resetTransform();
    Target->setOpacity(1);
    Target->setCompositionMode(QPainter::CompositionMode_SourceOver);
    Target->drawImage(Bounds.topLeft(), out);
    Target->restore();
}

} // namespace ui_detail
