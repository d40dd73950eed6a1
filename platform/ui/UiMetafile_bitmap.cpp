// The metafile player's pictures: device-independent bitmaps (checked by DibFit) read into images,
// and the blits that draw them with their raster operations.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <QPaintEngine>
#include <QPainter>

#include "platform/ui/UiMetafileFills_p.h"
#include "platform/ui/UiMetafilePlayer_p.h"
#include "platform/ui/UiMetafileRaster_p.h"

namespace ui_detail {

namespace {

uint32_t Get32(const char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t Get16(const char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A colour from a bit-field mask's bits, scaled to 0..255.
int MaskComponent(uint32_t value, uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & (1u << shift)))
        ++shift;
    const uint32_t max = mask >> shift;
    return int(((value & mask) >> shift) * 255 / max);
}

// Run-length encoded pixels (BI_RLE8, BI_RLE4) as one index per pixel, bottom-up.
std::vector<uint8_t> Unpack(const uint8_t* in, size_t size, int width, int height, bool four)
{
    std::vector<uint8_t> out(size_t(width) * size_t(height), 0);
    int x = 0, y = 0;
    size_t i = 0;
    auto put = [&](uint8_t v) {
        if (x < width && y < height)
            out[size_t(y) * size_t(width) + size_t(x)] = v;
        ++x;
    };
    while (i + 1 < size && y < height) {
        const uint8_t n = in[i], v = in[i + 1];
        i += 2;
        if (n > 0) {
            for (int k = 0; k < n; ++k)
                put(four ? uint8_t(k % 2 ? v & 0xF : v >> 4) : v);
        } else if (v == 0) {
            x = 0;
            ++y;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            if (i + 1 >= size)
                break;
            x += in[i];
            y += in[i + 1];
            i += 2;
        } else {
            const size_t bytes = four ? (size_t(v) + 1) / 2 : v;
            for (int k = 0; k < v && i + size_t(four ? k / 2 : k) < size; ++k)
                put(four ? uint8_t(k % 2 ? in[i + size_t(k / 2)] & 0xF : in[i + size_t(k / 2)] >> 4) : in[i + size_t(k)]);
            i += (bytes + 1) / 2 * 2;
        }
    }
    return out;
}

} // namespace

QImage WithoutColor(const QImage& image, QRgb color)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (color & 0xFFFFFF))
                line[x] = 0;
    }
    return out;
}

QImage MaskPixels(const QImage& mask, QPoint origin, QPointF at, QSize size, bool bit)
{
    // A colour nearer white than black is 1, as a bitmap of other colours turns monochrome.
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    // Where the source's pixel 0, 0 falls in the mask (far away: beyond it).
    const auto offset = [](int o, double a) {
        return std::isfinite(a) ? int64_t(std::clamp(o - std::floor(a), -1e12, 1e12)) : int64_t(1e12);
    };
    const int64_t dx = offset(origin.x(), at.x()), dy = offset(origin.y(), at.y());
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int64_t my = y + dy;
        for (int x = 0; x < out.width(); ++x) {
            const int64_t mx = x + dx;
            bool one = false;
            if (mx >= 0 && my >= 0 && mx < mask.width() && my < mask.height()) {
                const QRgb c = mask.pixel(int(mx), int(my));
                one = qRed(c) + qGreen(c) + qBlue(c) > 382;
            }
            line[x] = one == bit ? 0xFF000000u : 0u;
        }
    }
    return out;
}

QImage DibImage(const char* info, size_t infoSize, const char* bits, size_t bitsSize, uint32_t usage, bool alpha)
{
    if (infoSize < 12)
        return {};
    const uint32_t headerSize = Get32(info);
    int64_t width = 0, height = 0;
    uint32_t bitCount = 0, compression = 0, colors = 0;
    size_t entry = 4;
    if (headerSize == 12) {
        width = Get16(info + 4);
        height = int16_t(Get16(info + 6));
        bitCount = Get16(info + 10);
        entry = 3;
    } else {
        if (headerSize < 40 || headerSize > infoSize)
            return {};
        width = int32_t(Get32(info + 4));
        height = int32_t(Get32(info + 8));
        bitCount = Get16(info + 14);
        compression = Get32(info + 16);
        colors = Get32(info + 32);
    }
    const bool topDown = height < 0;
    height = std::abs(height);
    if (width <= 0 || height <= 0 || width * height > kMaxMetafilePixels)
        return {};
    if (compression == 4 || compression == 5) { // JPEG, PNG
        QImage embedded;
        embedded.loadFromData(reinterpret_cast<const uchar*>(bits), int(std::min<size_t>(bitsSize, 1u << 30)));
        return embedded;
    }
    // The colours: a table of RGB quads (or triples), or palette indices shown as greys.
    std::vector<QRgb> table;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    const char* after = info + headerSize;
    const size_t left = infoSize - headerSize;
    if (bitCount <= 8) {
        const uint32_t n = colors ? std::min(colors, 1u << bitCount) : 1u << bitCount;
        table.resize(size_t(1) << bitCount, qRgb(0, 0, 0));
        for (uint32_t i = 0; i < n; ++i) {
            if (usage == kDibRgbColors && (i + 1) * entry <= left) {
                const auto* c = reinterpret_cast<const uint8_t*>(after + i * entry);
                table[i] = qRgb(c[2], c[1], c[0]);
            } else {
                const int grey = int(i * 255 / std::max(1u, (1u << bitCount) - 1));
                table[i] = qRgb(grey, grey, grey);
            }
        }
    } else if (compression == 3) {
        const char* m = headerSize >= 52 ? info + 40 : after;
        if (size_t(m - info) + 12 > infoSize)
            return {};
        for (int i = 0; i < 3; ++i)
            masks[i] = Get32(m + 4 * i);
        // An alpha mask where the header holds one; else an alpha blend's alpha is the top byte
        // the colours leave free, as in plain 32-bit pixels.
        masks[3] = headerSize >= 56 ? Get32(info + 52) : 0;
        if (masks[3] == 0 && alpha && bitCount == 32)
            masks[3] = ~(masks[0] | masks[1] | masks[2]) & 0xFF000000u;
    } else if (bitCount == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    const int w = int(width), h = int(height);
    QImage img(w, h, QImage::Format_ARGB32);
    const auto* src = reinterpret_cast<const uint8_t*>(bits);
    if (compression == 1 || compression == 2) {
        if (bitCount != (compression == 1 ? 8u : 4u))
            return {};
        const std::vector<uint8_t> idx = Unpack(src, bitsSize, w, h, compression == 2);
        for (int row = 0; row < h; ++row) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(topDown ? row : h - 1 - row));
            for (int col = 0; col < w; ++col)
                line[col] = table[idx[size_t(row) * size_t(w) + size_t(col)] % table.size()];
        }
        return img;
    }
    if (compression != 0 && compression != 3)
        return {};
    const size_t stride = (size_t(w) * bitCount + 31) / 32 * 4;
    if (stride * size_t(h) > bitsSize)
        return {};
    for (int row = 0; row < h; ++row) {
        const uint8_t* in = src + stride * size_t(row);
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(topDown ? row : h - 1 - row));
        for (int col = 0; col < w; ++col) {
            switch (bitCount) {
            case 1: line[col] = table[(in[col / 8] >> (7 - col % 8)) & 1]; break;
            case 4: line[col] = table[(in[col / 2] >> (col % 2 ? 0 : 4)) & 0xF]; break;
            case 8: line[col] = table[in[col]]; break;
            case 16: {
                const uint32_t v = uint32_t(in[2 * col]) | uint32_t(in[2 * col + 1]) << 8;
                line[col] = qRgb(MaskComponent(v, masks[0]), MaskComponent(v, masks[1]), MaskComponent(v, masks[2]));
                break;
            }
            case 24: line[col] = qRgb(in[3 * col + 2], in[3 * col + 1], in[3 * col]); break;
            case 32: {
                const uint32_t v = Get32(reinterpret_cast<const char*>(in + 4 * col));
                if (compression == 3)
                    line[col] = qRgba(MaskComponent(v, masks[0]), MaskComponent(v, masks[1]), MaskComponent(v, masks[2]),
                        alpha && masks[3] ? MaskComponent(v, masks[3]) : 255);
                else
                    line[col] = alpha ? v : (v | 0xFF000000u);
                break;
            }
            default: return {};
            }
        }
    }
    // An alpha blend's pixels come premultiplied by their alpha.
    if (alpha && bitCount == 32)
        img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return img;
}

namespace {

// The source's pixels as a raster operation that leaves the destination out makes them with a
// solid brush of colour `brush`.
QImage SourceWithBrush(const QImage& image, uint8_t code, QRgb brush)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = (TernaryRop(code, line[x], brush, 0) & 0xFFFFFF) | (line[x] & 0xFF000000u);
    }
    return out;
}

// Where what is drawn already cannot be read (a printer, a PDF): the source's pixels that leave
// any destination as it is are left out, the others are as the operation makes them on a white
// page.
QImage SourceOnPage(const QImage& image, uint8_t code, QRgb brush)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const uint32_t white = TernaryRop(code, line[x], brush, 0xFFFFFF) & 0xFFFFFF;
            const uint32_t black = TernaryRop(code, line[x], brush, 0) & 0xFFFFFF;
            line[x] = white == 0xFFFFFF && black == 0 ? 0 : white | 0xFF000000u;
        }
    }
    return out;
}

// The image's pixels left out where `mask` is transparent.
QImage Masked(const QImage& image, const QImage& mask)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
    return out;
}

} // namespace

bool TMfPlayer::SnapToPixels(const QRectF& dest, QTransform& toPixels) const
{
    // Blits whose edges meet in the picture meet in the device's pixels: each edge is rounded to
    // the nearest pixel edge, as Windows maps a destination rectangle, where the picture lands
    // upright on a raster device.
    const QTransform m = ToDevice() * ToTarget * Base * PainterToPixels();
    if (!P->paintEngine() || P->paintEngine()->type() != QPaintEngine::Raster || m.type() > QTransform::TxScale)
        return false;
    const QPointF a = m.map(dest.topLeft()), b = m.map(dest.bottomRight());
    const double x0 = std::round(a.x()), y0 = std::round(a.y()), x1 = std::round(b.x()), y1 = std::round(b.y());
    if (std::abs(x0) > 1e9 || std::abs(y0) > 1e9 || std::abs(x1) > 1e9 || std::abs(y1) > 1e9)
        return false;
    const double sx = (x1 - x0) / dest.width(), sy = (y1 - y0) / dest.height();
    toPixels = QTransform(sx, 0, 0, sy, x0 - dest.left() * sx, y0 - dest.top() * sy);
    return true;
}

QTransform TMfPlayer::PainterToPixels() const
{
    // The painter's view (a window and viewport, its device's pixel ratio) after its transform.
    const QTransform world = P->worldTransform();
    return world.isInvertible() ? world.inverted() * P->deviceTransform() : QTransform();
}

void TMfPlayer::BlitBrush(const QRectF& dest, uint8_t op, const QBrush& brush, const QTransform* snapped)
{
    QPainterPath area;
    area.addRect(dest);
    QPainterPath device = ToDevice().map(area);
    const QTransform fromPixels = (ToTarget * Base * PainterToPixels()).inverted();
    if (snapped) {
        // The snapped rectangle back in device units: its edges on pixel edges cover whole pixels.
        QPainterPath pixels;
        pixels.addRect(snapped->mapRect(dest.normalized()));
        device = fromPixels.map(pixels);
    }
    const QPainterPath bounded = BoundedFill(device, Visible, ToPixels);
    const uint32_t brushColor = S.Brush.Color.rgb();
    if (op == 0x00 || op == 0xFF) {
        FillByRows(P, bounded, op == 0x00 ? Qt::black : Qt::white);
    } else if (op == 0xF0) {
        FillWith(bounded, brush);
    } else if (!RopUses(op).Destination && brush.style() == Qt::SolidPattern) {
        FillByRows(P, bounded, QColor(QRgb(TernaryRop(op, 0, brushColor, 0) | 0xFF000000u)));
    } else {
        CombineArea(bounded, op, brush);
    }
}

void TMfPlayer::CombineArea(const QPainterPath& area, uint8_t op, const QBrush& brush)
{
    if (ReadablePixels(P)) {
        const auto drawArea = [&](QPainter* layer) {
            layer->setTransform(ToTarget * Base);
            FillOutline(layer, area, Qt::black);
        };
        QPainter* own = P;
        const QTransform fromPixels = (ToTarget * Base * PainterToPixels()).inverted();
        const auto drawBrush = [&](QPainter* layer) {
            P = layer;
            P->setTransform(ToTarget * Base);
            QPainterPath all;
            all.addRect(fromPixels.mapRect(QRectF(P->window()).adjusted(-1, -1, 1, 1)));
            FillWith(all, brush);
            P = own;
        };
        const QRectF pixels = P->deviceTransform().mapRect(area.boundingRect());
        if (RopUses(op).Pattern)
            CombineLayer(P, pixels, op, drawArea, drawBrush);
        else
            CombineLayer(P, pixels, op, drawArea);
    } else if ((op == 0x55 || op == 0x5A) && P->paintEngine() && P->paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
        // Inverted where Qt's raster operations reach a device it cannot read; elsewhere what
        // reads the destination is left out (an inversion is undone by the next).
        P->setCompositionMode(op == 0x55 ? QPainter::RasterOp_NotDestination : QPainter::RasterOp_SourceXorDestination);
        P->fillPath(area, op == 0x55 ? QBrush(Qt::black) : brush);
        P->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void TMfPlayer::BlitCombined(const QImage& image, const QRectF& clipped, const QTransform& srcToPixels, uint8_t op,
    const QBrush& brush, const QImage& mask)
{
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    const bool smooth = S.StretchMode == 4;
    const auto drawSource = [&](QPainter* layer) {
        layer->setTransform(srcToPixels);
        layer->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        layer->drawImage(clipped, opaque, clipped);
        if (mask.isNull())
            return;
        // What the mask leaves out is not drawn: the layer's pixels there are transparent.
        layer->setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layer->drawImage(clipped, mask, clipped);
        layer->setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    const QRectF pixels = srcToPixels.mapRect(clipped);
    if (!RopUses(op).Pattern) {
        CombineLayer(P, pixels, op, drawSource);
        return;
    }
    QPainter* own = P;
    const QTransform toPainter = ToTarget * Base, fromPixels = (ToTarget * Base * PainterToPixels()).inverted();
    const auto drawBrush = [&](QPainter* layer) {
        P = layer;
        P->setTransform(toPainter);
        QPainterPath all;
        all.addRect(fromPixels.mapRect(QRectF(P->window()).adjusted(-1, -1, 1, 1)));
        FillWith(all, brush);
        P = own;
    };
    CombineLayer(P, pixels, op, drawSource, drawBrush);
}

void TMfPlayer::PlgBlit(const QImage& image, const QRectF& source, QPointF a, QPointF b, QPointF c, const QImage& mask)
{
    // The blit onto a unit square that the world transform first maps onto the parallelogram.
    const QTransform onto(b.x() - a.x(), b.y() - a.y(), c.x() - a.x(), c.y() - a.y(), a.x(), a.y());
    if (!onto.isInvertible())
        return;
    const QTransform world = S.World;
    S.World = onto * world;
    Blit(image, source, QRectF(0, 0, 1, 1), 0x00CC0020, 1, mask);
    S.World = world;
}

void TMfPlayer::Blit(const QImage& image, const QRectF& source, const QRectF& dest, uint32_t rop, double opacity,
    const QImage& mask)
{
    if (dest.width() == 0 || dest.height() == 0 || Measuring(ToDevice().mapRect(dest.normalized())))
        return;
    const uint8_t op = uint8_t(rop >> 16);
    const TRopUse uses = RopUses(op);
    if (op == 0xAA || (uses.Source && image.isNull())) // the destination as it is; a source there is not
        return;
    if (!mask.isNull() && mask.size() != image.size())
        return;
    UsePainterDevice();
    const QTransform view = PainterToPixels();
    QTransform destToPixels = ToDevice() * ToTarget * Base * view;
    const bool snapped = SnapToPixels(dest, destToPixels);
    if (snapped && (destToPixels.m11() == 0 || destToPixels.m22() == 0))
        return; // less than half a pixel: no pixel's centre
    // The brush as a blit reads it: the DC's mix mode counts for nothing here.
    QBrush brush;
    if (!DeviceBrush(brush, S.Brush, false) && uses.Pattern)
        return;
    if (!uses.Source && mask.isNull()) {
        BlitBrush(dest, op, brush, snapped ? &destToPixels : nullptr);
        return;
    }
    // Source pixels to the destination rectangle, then to the device's pixels.
    // A source reaching past the bitmap takes what the bitmap has, stretched over the whole
    // destination.
    const QRectF whole(image.rect());
    QRectF s = source.width() != 0 && source.height() != 0 ? source : whole;
    if (const QRectF within = s.normalized().intersected(whole); within != s.normalized() && !within.isEmpty())
        s = QRectF(s.width() < 0 ? within.right() : within.left(), s.height() < 0 ? within.bottom() : within.top(),
            s.width() < 0 ? -within.width() : within.width(), s.height() < 0 ? -within.height() : within.height());
    const QTransform srcToDest(dest.width() / s.width(), 0, 0, dest.height() / s.height(),
        dest.x() - s.x() * dest.width() / s.width(), dest.y() - s.y() * dest.height() / s.height());
    const QTransform srcToPixels = srcToDest * destToPixels;
    const QRectF clipped = s.normalized().intersected(whole);
    if (clipped.isEmpty())
        return;
    const bool solid = !uses.Pattern || brush.style() == Qt::SolidPattern;
    if (ReadablePixels(P) && (uses.Destination || !solid)) {
        // What is drawn already is read: each pixel is as the code's truth table makes it.
        BlitCombined(image, clipped, srcToPixels, op, brush, mask);
        return;
    }
    const QRgb brushColor = S.Brush.Color.rgb();
    QImage img = image;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if (op != 0xCC && !uses.Destination) {
        img = SourceWithBrush(img, op, brushColor);
    } else if (op == 0x88) {
        // What cannot be read is mixed by the painter where it can: the picture's pixels that
        // leave the destination as it is (white for AND, black for OR and XOR) left out, the
        // others blended as the operation does with a white page or with what is there.
        mode = QPainter::CompositionMode_Multiply;
        img = WithoutColor(img, 0xFFFFFF);
    } else if (op == 0xEE) {
        mode = QPainter::CompositionMode_Screen;
        img = WithoutColor(img, 0x000000);
    } else if (op == 0x66) {
        mode = QPainter::CompositionMode_Difference;
        img = WithoutColor(img, 0x000000);
    } else if (uses.Destination) {
        img = SourceOnPage(img, op, brushColor);
    }
    if (!mask.isNull())
        img = Masked(img, mask);
    P->setTransform(srcToPixels * view.inverted());
    P->setOpacity(opacity);
    // Pixels are stretched whole, but in the halftone mode.
    P->setRenderHint(QPainter::SmoothPixmapTransform, S.StretchMode == 4);
    P->setCompositionMode(mode);
    P->drawImage(clipped, img, clipped);
    P->setCompositionMode(QPainter::CompositionMode_SourceOver);
    P->setOpacity(1);
    P->setRenderHint(QPainter::SmoothPixmapTransform);
}

} // namespace ui_detail
