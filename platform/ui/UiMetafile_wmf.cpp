// A Windows metafile's framing checked before its records are played: the headers, every record
// within the bytes, the end record; and the frame the records map onto the picture. What needs
// the device context is checked by the player (CheckWindows).

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiMetafileRecords_p.h"
#include "platform/ui/UiMetafile_p.h"

namespace {

using namespace ui_detail;

using namespace wmr;

constexpr int kMmText = 1, kMmIsotropic = 7, kMmAnisotropic = 8;

// The picture's frame as Windows plays a metafile into it: the window (origin and extent) in
// force at the first drawing record maps onto the picture, a placeable header's box being the
// window until the records set one. The records are played after records that set that mapping:
// the window onto a viewport as large as the window, so that the drawing keeps its own units (a
// pen of one unit is one unit wide) and the frame is the viewport.
class TFrame {
public:
    TFrame(const std::string& b, bool placeable)
    {
        const TPoint origin = {GetS16(b, kPlaceableBox), GetS16(b, kPlaceableBox + 2)};
        const TPoint extent = {GetS16(b, kPlaceableBox + 4) - origin.x, GetS16(b, kPlaceableBox + 6) - origin.y};
        if (!placeable || MetaGet16(b, kPlaceableUnitsPerInch) == 0 || extent.x <= 0 || extent.y <= 0)
            return; // no box, or none the picture takes its size from
        FOrigin = FBoxOrigin = origin;
        FExtent = FBoxExtent = extent;
        FBox = true;
    }
    /// A record before the first drawing one: the window it sets.
    void Record(const std::string& b, size_t at, size_t size, uint16_t function)
    {
        if (size < 8)
            return;
        const TPoint p = {size >= 10 ? GetS16(b, at + 8) : 0, GetS16(b, at + 6)}; // x, y
        if ((function == kSetWindowExt || function == kSetViewportExt) && (p.x == 0 || p.y == 0))
            return; // Windows refuses an extent of 0
        if (FDrawn || IsDrawing(function)) {
            FDrawn = true;
            return;
        }
        switch (function) {
        case kSetMapMode: FMapMode = MetaGet16(b, at + 6); break;
        case kSetWindowOrg: FOrigin = p; break;
        case kOffsetWindowOrg: FOrigin = {FOrigin.x + p.x, FOrigin.y + p.y}; break;
        case kSetWindowExt:
            FExtent = p;
            FExtentSet = true;
            break;
        case kScaleWindowExt:
            if (size >= 14 && MetaGet16(b, at + 6) != 0 && MetaGet16(b, at + 10) != 0)
                FExtent = {int(int64_t(FExtent.x) * GetS16(b, at + 12) / GetS16(b, at + 10)),
                    int(int64_t(FExtent.y) * GetS16(b, at + 8) / GetS16(b, at + 6))};
            break;
        default: break;
        }
    }
    /// The records that set the mapping, to go before the metafile's own, and the frame's size
    /// in the units the records then draw in; none when the drawing's own bounds are the frame (no
    /// window and no box, no drawing, a map mode of fixed units, or sizes past 16 bits).
    std::string Mapping(int& width, int& height) const
    {
        width = height = 0;
        const bool fixedUnits
            = FMapMode != 0 && FMapMode != kMmText && FMapMode != kMmIsotropic && FMapMode != kMmAnisotropic;
        if (!FDrawn || fixedUnits || !(FBox || FExtentSet) || !Fits(FBoxOrigin) || !Fits(FBoxExtent)
            || !Fits(FExtent) || FExtent.x == 0 || FExtent.y == 0 || FBoxExtent.x == 0 || FBoxExtent.y == 0)
            return {};
        const TPoint viewport = {std::abs(FExtent.x), std::abs(FExtent.y)};
        if (!Fits(viewport))
            return {};
        std::string records;
        auto record = [&records](uint16_t function, std::initializer_list<int> params) {
            std::string r(6 + 2 * params.size(), '\0');
            MetaPut32(r, 0, uint32_t(r.size() / 2));
            MetaPut16(r, 4, function);
            size_t i = 6;
            for (const int v : params)
                MetaPut16(r, std::exchange(i, i + 2), uint16_t(v));
            records += r;
        };
        record(kSetMapMode, {kMmAnisotropic});
        if (FBox) { // the box is the window the records start with
            record(kSetWindowOrg, {FBoxOrigin.y, FBoxOrigin.x});
            record(kSetWindowExt, {FBoxExtent.y, FBoxExtent.x});
        } else {
            record(kSetWindowExt, {FExtent.y, FExtent.x});
        }
        record(kSetViewportExt, {viewport.y, viewport.x});
        width = viewport.x;
        height = viewport.y;
        return records;
    }

private:
    struct TPoint {
        int x = 0, y = 0;
    };
    static int GetS16(const std::string& b, size_t at) { return int16_t(MetaGet16(b, at)); }
    static bool Fits(TPoint p) { return p.x >= -32768 && p.x <= 32767 && p.y >= -32768 && p.y <= 32767; }
    TPoint FOrigin, FExtent, FBoxOrigin, FBoxExtent = {1, 1};
    bool FExtentSet = false, FBox = false, FDrawn = false;
    uint16_t FMapMode = 0;
};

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

// The walk through a Windows metafile's records: each one within the bytes, up to the end record;
// the frame kept as they go. `End` is where the records end, or where the first damaged one
// starts.
class TWindowsWalk {
public:
    TWindowsWalk(const std::string& bytes, size_t start) : FBytes(bytes), FStart(start), FFrame(bytes, start != 0) {}

    /// The records up to the end record; false when one is damaged.
    bool Records(size_t& end)
    {
        for (size_t at = FStart + kHeaderSize; at + 6 <= FBytes.size();) {
            end = at;
            const uint64_t size = uint64_t(MetaGet32(FBytes, at)) * 2;
            const uint16_t function = MetaGet16(FBytes, at + 4);
            if (size < 6 || size > FBytes.size() - at)
                return false;
            FFrame.Record(FBytes, at, size_t(size), function);
            at += size_t(size);
            if (function == kEof) {
                end = at;
                return true;
            }
        }
        end = FBytes.size();
        return false;
    }

    /// The picture's size, its frame and the records that map it.
    void Finish(TMetafileRecords& out)
    {
        out.View = PlaceableView(FBytes);
        int width = 0, height = 0;
        out.Mapping = FFrame.Mapping(width, height);
        if (width > 0 && height > 0)
            out.View.ViewBox = QRectF(0, 0, width, height);
    }

private:
    const std::string& FBytes;
    const size_t FStart;
    TFrame FFrame;
};

} // namespace

namespace ui_detail {

bool PrepareWindows(const std::string& bytes, TMetafileRecords& out)
{
    size_t start = 0;
    out.End = 0;
    if (!ReadHeader(bytes, start))
        return false;
    TWindowsWalk walk(bytes, start);
    if (!walk.Records(out.End))
        return false;
    walk.Finish(out);
    return true;
}

} // namespace ui_detail
