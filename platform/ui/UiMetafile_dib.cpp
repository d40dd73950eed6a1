// The pictures inside metafiles (device-independent bitmaps): their headers checked against the
// bytes that hold them before anything allocates what a header asks for.

#include <cstdlib>

#include "platform/ui/UiMetafile_p.h"

namespace {

using namespace ui_detail;

// What a bitmap's header says about it.
struct TDibHeader {
    uint32_t infoSize = 0, bitCount = 0, compression = 0, imageSize = 0;
    int64_t width = 0, height = 0;
    uint64_t colors = 0;    // the entries of its colour table (bit-field masks included)
    uint32_t entrySize = 4; // the bytes of one entry
};

// The header at `dib` (`size` bytes, at least 12); false when it is none or asks for what no
// picture has: too many pixels or colours for its depth.
bool ReadDibHeader(const char* dib, size_t size, uint32_t usage, TDibHeader& h)
{
    const std::string head(dib, std::min<size_t>(size, 40));
    h.infoSize = MetaGet32(head, 0);
    if (h.infoSize == 12) { // the old core header: 16-bit sizes, three-byte colours
        h.width = MetaGet16(head, 4);
        h.height = MetaGet16(head, 6);
        h.bitCount = MetaGet16(head, 10);
        h.entrySize = 3;
    } else {
        if (h.infoSize < 40 || h.infoSize > size)
            return false;
        h.width = int32_t(MetaGet32(head, 4));
        h.height = std::abs(int64_t(int32_t(MetaGet32(head, 8))));
        h.bitCount = MetaGet16(head, 14);
        h.compression = MetaGet32(head, 16);
        h.imageSize = MetaGet32(head, 20);
        h.colors = MetaGet32(head, 32);
    }
    if (h.width <= 0 || h.height <= 0 || h.width * h.height > kMaxMetafilePixels)
        return false;
    if (h.bitCount <= 8) {
        if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && !(h.bitCount == 0 && h.compression >= 4))
            return false;
        if (h.bitCount && h.colors > (1u << h.bitCount))
            return false;
        if (h.bitCount && h.colors == 0)
            h.colors = 1u << h.bitCount;
    } else if (h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32) {
        return false;
    } else if (h.compression == 3 && h.infoSize == 40) {
        h.colors += 3; // the three masks of bit fields, then the colours the header counts
    }
    // The colour usage of the record: RGB colours, 16-bit indices into the palette, or no table.
    if (usage == kDibPaletteColors && h.bitCount <= 8)
        h.entrySize = 2;
    else if (usage == kDibPaletteIndices && h.bitCount <= 8)
        h.entrySize = 0;
    return true;
}

} // namespace

namespace ui_detail {

TDibFit DibFit(const char* dib, size_t headerSize, size_t bitsSize, bool packed, uint32_t usage)
{
    TDibHeader h;
    if (headerSize < 12 || !ReadDibHeader(dib, headerSize, usage, h))
        return TDibFit::Refuse;
    // A table longer than its bytes: harmless where the header counts at most the colours of its
    // depth (a reader allocates what it counts), so the record alone is left out.
    const uint64_t headerLength = h.infoSize + h.colors * h.entrySize;
    if (headerLength > headerSize)
        return h.bitCount <= 8 ? TDibFit::Skip : TDibFit::Refuse;
    if (packed)
        bitsSize = headerSize - size_t(headerLength);
    // The size the header gives its pixels (a reader allocates it) is the size there is.
    if (h.imageSize > bitsSize)
        return TDibFit::Refuse;
    if (h.compression != 0 && h.compression != 3)
        return TDibFit::Fits; // run-length or embedded image data: only the size of the picture counts
    const uint64_t stride = (uint64_t(h.width) * h.bitCount + 31) / 32 * 4;
    return stride * uint64_t(h.height) <= bitsSize ? TDibFit::Fits : TDibFit::Skip;
}

} // namespace ui_detail
