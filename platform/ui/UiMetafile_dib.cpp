// The pictures inside metafiles (device-independent bitmaps): their headers checked against the
// bytes that hold them before a converter allocates what a header asks for.

#include <cstdlib>

#include "platform/ui/UiMetafile_p.h"

namespace ui_detail {

bool DibFits(const char* dib, size_t headerSize, size_t bitsSize, bool packed)
{
    if (headerSize < 12)
        return false;
    const std::string head(dib, std::min<size_t>(headerSize, 40));
    const uint32_t infoSize = MetaGet32(head, 0);
    int64_t width = 0, height = 0;
    uint32_t bitCount = 0, compression = 0, colorSize = 4, imageSize = 0;
    uint64_t colors = 0;
    if (infoSize == 12) { // the old core header: 16-bit sizes, three-byte colours
        width = MetaGet16(head, 4);
        height = MetaGet16(head, 6);
        bitCount = MetaGet16(head, 10);
        colorSize = 3;
    } else {
        if (infoSize < 40 || infoSize > headerSize)
            return false;
        width = int32_t(MetaGet32(head, 4));
        height = std::abs(int64_t(int32_t(MetaGet32(head, 8))));
        bitCount = MetaGet16(head, 14);
        compression = MetaGet32(head, 16);
        imageSize = MetaGet32(head, 20);
        colors = MetaGet32(head, 32);
    }
    if (width <= 0 || height <= 0 || width * height > kMaxMetafilePixels)
        return false;
    if (bitCount <= 8) {
        if (bitCount != 1 && bitCount != 4 && bitCount != 8 && !(bitCount == 0 && compression >= 4))
            return false;
        if (bitCount && colors > (1u << bitCount))
            return false;
        if (bitCount && colors == 0)
            colors = 1u << bitCount;
    } else if (bitCount != 16 && bitCount != 24 && bitCount != 32) {
        return false;
    } else if (compression == 3 && infoSize == 40) {
        colors += 3; // the three masks of bit fields, then the colours the header counts
    }
    const uint64_t headerLength = infoSize + colors * colorSize;
    if (headerLength > headerSize)
        return false;
    if (packed)
        bitsSize = headerSize - size_t(headerLength);
    // The size the header gives its pixels (converters allocate it) is the size there is.
    if (imageSize > bitsSize)
        return false;
    if (compression != 0 && compression != 3)
        return true; // run-length or embedded image data: only the size of the picture counts
    const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
    return stride * uint64_t(height) <= bitsSize;
}

} // namespace ui_detail
