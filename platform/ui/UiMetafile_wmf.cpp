// A Windows metafile's framing checked before its records are played: the headers, every record
// within the bytes, the end record; and the picture's size from its placeable header. What needs
// the device context, and the frame, is the player's (CheckWindows).

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiMetafileRecords_p.h"
#include "platform/ui/UiMetafile_p.h"

namespace {

using namespace ui_detail;

using namespace wmr;

// The header after the placeable one: where it starts, or false when it is none.
bool ReadHeader(const std::string& b, size_t& start)
{
    start = b.size() >= 4 && MetaGet32(b, 0) == kPlaceableKey ? kPlaceableSize : 0;
    if (b.size() < start + kHeaderSize)
        return false;
    const uint16_t type = MetaGet16(b, start), headerWords = MetaGet16(b, start + 2), version = MetaGet16(b, start + 4);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

// The picture's size: a placeable header's box in its units per inch, or none of its own.
TMetafileView PlaceableView(const std::string& b)
{
    TMetafileView view;
    const uint16_t perInch = b.size() >= kPlaceableSize ? MetaGet16(b, kPlaceableUnitsPerInch) : 0;
    if (MetaGet32(b, 0) != kPlaceableKey || perInch == 0)
        return view;
    const double perUnit = double(ScreenPixelsPerInch) / perInch;
    auto box = [&b](size_t i) { return int16_t(MetaGet16(b, kPlaceableBox + 2 * i)); }; // left, top, right, bottom
    view.Width = MetafileSide(box(2) - box(0), perUnit);
    view.Height = MetafileSide(box(3) - box(1), perUnit);
    return view;
}

} // namespace

namespace ui_detail {

bool PrepareWindows(const std::string& bytes, TMetafileRecords& out)
{
    size_t start = 0;
    out.End = 0;
    if (!ReadHeader(bytes, start))
        return false;
    out.View = PlaceableView(bytes);
    for (size_t at = start + kHeaderSize; at + 6 <= bytes.size();) {
        out.End = at;
        const uint64_t size = uint64_t(MetaGet32(bytes, at)) * 2;
        const uint16_t function = MetaGet16(bytes, at + 4);
        if (size < 6 || size > bytes.size() - at)
            return false;
        at += size_t(size);
        if (function == kEof) {
            out.End = at;
            return true;
        }
    }
    out.End = bytes.size();
    return false;
}

} // namespace ui_detail
