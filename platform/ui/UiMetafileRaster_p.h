#pragma once
// Raster operations over colours (UiMetafile_raster.cpp) and the layer a metafile drawing is made
// on when it is to be combined with what the device image has by one of them.

#include <cstdint>

#include <QImage>
#include <QPainter>
#include <QRect>

namespace ui_detail {

/// A ternary raster operation, the code's index byte (SRCCOPY 0xCC, PATCOPY 0xF0, ...), applied
/// bit by bit to colours: the source, the brush (pattern) and the destination.
uint32_t TernaryRop(uint8_t code, uint32_t s, uint32_t p, uint32_t d);
/// A binary raster operation R2_* (1..16) as the ternary code that applies it with the pen or the
/// brush in the pattern's place.
uint8_t BinaryAsTernary(int rop2);
/// Which inputs a ternary code's result depends on.
struct TRopUse {
    bool Source, Pattern, Destination;
};
TRopUse RopUses(uint8_t code);

/// A drawing made on a layer of the device's pixels first and then combined with what the device
/// image has there, pixel by pixel, by a raster operation; written within the painter's clip.
class TRasterLayer {
public:
    /// Whether `painter` draws on an image whose pixels the layers can read: a raster image of
    /// the painter's own coordinates.
    static bool Readable(QPainter* painter);
    /// A layer over `pixels` (of the device; a pixel round it too) of a readable painter's device.
    TRasterLayer(QPainter* painter, const QRectF& pixels);
    ~TRasterLayer();
    TRasterLayer(const TRasterLayer&) = delete;
    TRasterLayer& operator=(const TRasterLayer&) = delete;

    bool Empty() const { return !LayerPainter.isActive(); }
    /// Paints on the layer in the device's coordinates, without antialiasing.
    QPainter* Painter() { return &LayerPainter; }
    /// The layer's pixels, its painting ended.
    const QImage& Finish()
    {
        if (LayerPainter.isActive())
            LayerPainter.end();
        return Layer;
    }
    /// The pixels the layer covers combined with the device's by `code`: the layer's colour is the
    /// source, and the brush too unless `pattern` (a finished layer over the same pixels) is given.
    void Combine(uint8_t code, const QImage* pattern = nullptr);

private:
    QPainter* Target;
    QRect Bounds;
    QImage Layer;
    QPainter LayerPainter;
};

} // namespace ui_detail
