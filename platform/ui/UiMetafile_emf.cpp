// An enhanced metafile's framing checked before its records are played: every record within the
// bytes, the text records' fixed parts, the end record; and the picture's size from the header.
// What needs the device context is checked by the player (CheckEnhanced).

#include <cmath>

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiMetafileRecords_p.h"
#include "platform/ui/UiMetafile_p.h"

namespace {

using namespace ui_detail;
using namespace emr;

int HeaderInt(const std::string& b, size_t at) { return int(int32_t(MetaGet32(b, at))); }

// A header's extent: right - left (+ 1 for the inclusive bounds), computed wide.
double HeaderExtent(const std::string& b, size_t left, size_t right, int inclusive = 0)
{
    return double(int64_t(HeaderInt(b, right)) - HeaderInt(b, left) + inclusive);
}

// Whether the bounds have no width or no height.
bool EmptyBounds(const std::string& b)
{
    using namespace header;
    return HeaderInt(b, kBounds + kRight) == HeaderInt(b, kBounds + kLeft)
        || HeaderInt(b, kBounds + kBottom) == HeaderInt(b, kBounds + kTop);
}

// The picture's size: the frame in 0.01 mm, or without one the bounds in device pixels
// (inclusive); a frame or bounds larger than any page is a damaged header (no size).
TMetafileView EnhancedView(const std::string& b)
{
    using namespace header;
    TMetafileView v;
    const double frameX = HeaderExtent(b, kFrame + kLeft, kFrame + kRight),
                 frameY = HeaderExtent(b, kFrame + kTop, kFrame + kBottom);
    constexpr double kPerHundredthMm = double(ScreenPixelsPerInch) / 2540;
    if (frameX > 0 && frameY > 0) {
        v.Width = MetafileSide(frameX, kPerHundredthMm);
        v.Height = MetafileSide(frameY, kPerHundredthMm);
    } else if (!EmptyBounds(b)) {
        v.Width = MetafileSide(HeaderExtent(b, kBounds + kLeft, kBounds + kRight, 1), 1);
        v.Height = MetafileSide(HeaderExtent(b, kBounds + kTop, kBounds + kBottom, 1), 1);
    }
    return v;
}

// One pass over an enhanced metafile's records, each checked: within the bytes and a multiple of
// four, the header first, the fixed parts of the records that read options from them, the end
// record. `out.End` gets where the records end, or where the first damaged one starts.
bool Walk(const std::string& b, TMetafileRecords& out)
{
    for (size_t at = 0; at + 8 <= b.size();) {
        out.End = at;
        const uint32_t type = MetaGet32(b, at), size = MetaGet32(b, at + 4);
        if (size < 8 || size % 4 != 0 || size > b.size() - at)
            return false;
        if ((at == 0) != (type == kHeader) || (at == 0 && size < header::kSize))
            return false;
        if (at == 0)
            out.View = EnhancedView(b);
        if ((type == kComment && size < 12) || ((type == kExtTextOutA || type == kExtTextOutW) && size < exttext::kFixed)
            || (type == kSmallTextOut && size < smalltext::kFixed))
            return false;
        at += size;
        if (type == kEof) {
            out.End = at;
            return true;
        }
    }
    out.End = b.size();
    return false;
}

} // namespace

namespace ui_detail {

bool PrepareEnhanced(const std::string& bytes, TMetafileRecords& out) { return Walk(bytes, out); }

} // namespace ui_detail
