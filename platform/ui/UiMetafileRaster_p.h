#pragma once
// Raster operations over colours (UiMetafile_raster.cpp) and the drawing of a metafile's shapes
// and blits made on layers first and combined with what the device image has by one of them.

#include <cstdint>
#include <functional>

#include <QImage>
#include <QRect>

class QPainter;

namespace ui_detail {

/// A ternary raster operation, the code's index byte (SRCCOPY 0xCC, PATCOPY 0xF0, ...), applied
/// bit by bit to colours: the source, the brush (pattern) and the destination. Bit i of the code
/// is the result where the brush is bit 2 of i, the source bit 1 and the destination bit 0.
class TTernaryRop {
public:
    explicit TTernaryRop(uint8_t code)
    {
        for (int i = 0; i < 4; ++i) {
            // The destination picks between the code's bits 2i and 2i + 1.
            const uint32_t even = code >> (2 * i) & 1 ? ~0u : 0u, odd = code >> (2 * i + 1) & 1 ? ~0u : 0u;
            Base[i] = even;
            Flip[i] = even ^ odd;
        }
    }
    uint32_t operator()(uint32_t s, uint32_t p, uint32_t d) const
    {
        const uint32_t r0 = Base[0] ^ (d & Flip[0]), r1 = Base[1] ^ (d & Flip[1]);
        const uint32_t r2 = Base[2] ^ (d & Flip[2]), r3 = Base[3] ^ (d & Flip[3]);
        const uint32_t q0 = r0 ^ (s & (r1 ^ r0)), q1 = r2 ^ (s & (r3 ^ r2));
        return q0 ^ (p & (q1 ^ q0));
    }

private:
    uint32_t Base[4], Flip[4];
};

inline uint32_t TernaryRop(uint8_t code, uint32_t s, uint32_t p, uint32_t d) { return TTernaryRop(code)(s, p, d); }
/// A binary raster operation R2_* (1..16) as the ternary code that applies it with the pen or the
/// brush in the pattern's place.
uint8_t BinaryAsTernary(int rop2);
/// Which inputs a ternary code's result depends on.
struct TRopUse {
    bool Source, Pattern, Destination;
};
TRopUse RopUses(uint8_t code);

/// Whether `painter` draws on an image whose pixels can be read: a raster image of the painter's
/// own coordinates.
bool ReadablePixels(QPainter* painter);

/// What `draw` paints (on a layer in the device's coordinates, without antialiasing) over
/// `pixels` of a readable painter's device combined with what the device has there by `code`: the
/// layer's colour is the source, and the brush too unless `pattern` paints the brush on a layer of
/// its own. Written within the painter's clip; made in bands, so that a drawing across a page at
/// print size needs a few megabytes at a time.
void CombineLayer(QPainter* painter, const QRectF& pixels, uint8_t code, const std::function<void(QPainter*)>& draw,
    const std::function<void(QPainter*)>& pattern = {});

} // namespace ui_detail
