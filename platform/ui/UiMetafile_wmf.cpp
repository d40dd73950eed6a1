// A Windows metafile's records checked before they are played: every record within the bytes,
// the pictures of bitmap records within their records, the objects they create; the texts read
// in their fonts' code pages, and the frame the records map onto the picture.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <queue>
#include <utility>

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiMetafileRecords_p.h"
#include "platform/ui/UiMetafile_p.h"

namespace {

using namespace ui_detail;

using namespace wmr;

// The most object-table slots the player may look at while it creates the picture's objects
// (each takes the lowest free slot): a few hundredths of a second.
constexpr uint64_t kMaxObjectSearch = uint64_t(1) << 25;
constexpr int kMmText = 1, kMmIsotropic = 7, kMmAnisotropic = 8;
constexpr uint16_t kCreates[] = {kCreatePenIndirect, kCreateBrushIndirect, kCreateFontIndirect, kCreatePalette,
    kCreatePatternBrush, kDibCreatePatternBrush, kCreateRegion};

// The bitmap records and where their picture starts; `optional` when the record may come
// without one (then it has as many parameter words as the function's high byte says); where its
// colour usage is (0: none, the colours are RGB).
struct TDibRecord {
    uint16_t function;
    size_t at;
    bool optional;
    size_t usage;
};
constexpr TDibRecord kDibRecords[] = {
    {wmr::kStretchDib, 28, false, 10},
    {wmr::kDibStretchBlt, 26, true, 0},
    {wmr::kDibBitBlt, 22, true, 0},
    {wmr::kSetDibToDev, 24, false, 6},
    {wmr::kDibCreatePatternBrush, 10, false, 8},
};

// A bitmap record's picture: false when it asks for what no picture has. A pattern brush's is
// only left out whatever its bitmap is (an old device-dependent bitmap where a device-independent
// one belongs, say), as is one that does not hold what its header says.
bool CheckDibRecord(const std::string& b, size_t at, size_t size, const TDibRecord& r)
{
    if (size <= r.at)
        return false;
    const bool brush = r.function == kDibCreatePatternBrush;
    uint32_t usage = r.usage ? MetaGet16(b, at + r.usage) : kDibRgbColors;
    if (brush && MetaGet16(b, at + 6) == 3)
        usage = kDibRgbColors; // BS_PATTERN: the bitmap's own colours
    return brush || DibFit(b.data() + at + r.at, size - r.at, 0, true, usage) != TDibFit::Refuse;
}

// A font as its texts are read: its character set (-1: no font), face and escapement.
struct TFont {
    int charset = -1;
    QString face;
    int escapement = 0;
};

// The object table: a new object takes the lowest free slot; the fonts are kept. With the
// selected font, the text alignment is kept, saved and restored. Finding that slot looks from
// the start of the table each time, so the slots looked at add up (`Searched`): a picture that
// keeps thousands of objects while creating thousands more would keep the player busy for seconds.
class TObjects {
public:
    size_t Create(TFont font)
    {
        size_t slot = FSlots.size();
        if (!FFree.empty()) {
            slot = FFree.top();
            FFree.pop();
        } else {
            FSlots.emplace_back();
        }
        FSlots[slot] = {true, std::move(font)};
        FSearched += slot + 1;
        return slot;
    }
    void Select(size_t slot)
    {
        if (slot < FSlots.size() && FSlots[slot].used && FSlots[slot].font.charset >= 0)
            FState.font = FSlots[slot].font;
    }
    void Delete(size_t slot)
    {
        if (slot < FSlots.size() && FSlots[slot].used) {
            FSlots[slot].used = false;
            FFree.push(slot);
        }
    }
    bool Save() { return FSaved.Save(FState); }
    void Restore(int which) { FSaved.Restore(which, FState); }
    const TFont& Font() const { return FState.font; }
    void Align(uint16_t align) { FState.align = align; }
    uint16_t Align() const { return FState.align; }
    size_t Count() const { return FSlots.size(); }
    uint64_t Searched() const { return FSearched; }

private:
    struct TSlot {
        bool used = false;
        TFont font;
    };
    std::vector<TSlot> FSlots;
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> FFree; // the free slots, lowest first
    uint64_t FSearched = 0;
    struct TState {
        TFont font {1, {}}; // the system's own code page until a font is selected
        uint16_t align = 0;
    };
    TState FState;
    TSavedStates<TState> FSaved;
};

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
    static bool IsDrawing(uint16_t function)
    {
        constexpr uint16_t kDrawing[] = {wmr::kLineTo, wmr::kPolyline, wmr::kPolygon, wmr::kPolyPolygon, wmr::kRectangle, wmr::kRoundRect, wmr::kEllipse, wmr::kArc,
            wmr::kPie, wmr::kChord, wmr::kSetPixel, wmr::kFloodFill, wmr::kExtFloodFill, wmr::kPatBlt, wmr::kTextOut, wmr::kExtTextOut, wmr::kDrawText, wmr::kBitBlt, wmr::kStretchBlt, wmr::kDibBitBlt,
            wmr::kDibStretchBlt, wmr::kStretchDib, wmr::kSetDibToDev, wmr::kFillRegion, wmr::kFrameRegion, wmr::kInvertRegion, wmr::kPaintRegion};
        return std::find(std::begin(kDrawing), std::end(kDrawing), function) != std::end(kDrawing);
    }
    TPoint FOrigin, FExtent, FBoxOrigin, FBoxExtent = {1, 1};
    bool FExtentSet = false, FBox = false, FDrawn = false;
    uint16_t FMapMode = 0;
};

// A font record: its character set, escapement and face (read in the character set's code page).
TFont ReadFont(const std::string& b, size_t at, size_t size)
{
    constexpr size_t kCharsetAt = 19, kFaceAt = 24;
    TFont font;
    if (size <= kCharsetAt)
        return font;
    font.charset = uint8_t(b[at + kCharsetAt]);
    font.escapement = int16_t(MetaGet16(b, at + 10));
    std::string face;
    for (size_t i = at + kFaceAt; i < at + size && b[i] != '\0'; ++i)
        face += b[i];
    font.face = DrawnFace(font.charset, FontText(face, font.charset == 2 ? 1 : font.charset, {}));
    return font;
}

// The text of a TEXTOUT or EXTTEXTOUT record (where the record says and within it, or none).
// False for a record without its count and options.
bool TakeRecordText(const std::string& b, size_t at, size_t size, uint16_t function, const TObjects& state,
    std::vector<TMetafileText>& texts)
{
    constexpr uint16_t kRectangle = 0x0006;
    size_t countAt = 6, textAt = 8;
    if (function == kExtTextOut) {
        if (size < 14)
            return false;
        countAt = 10;
        textAt = MetaGet16(b, at + 12) & kRectangle ? 22 : 14;
    } else if (size < 8) {
        return false;
    }
    const size_t count = MetaGet16(b, at + countAt);
    if (count == 0 || textAt > size || count > size - textAt)
        return true;
    TMetafileText t;
    t.Units = count;
    t.Text = FontText(b.substr(at + textAt, count), state.Font().charset, state.Font().face, &t.Starts);
    texts.push_back(std::move(t));
    return true;
}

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

// The walk through a Windows metafile's records: each one checked, the
// objects, text state and frame kept as they go.
class TWindowsWalk {
public:
    TWindowsWalk(const std::string& bytes, size_t start) : FBytes(bytes), FStart(start), FFrame(bytes, start != 0) {}

    /// The records up to the end record; false when one is damaged or asks for too much.
    bool Records()
    {
        for (size_t at = FStart + kHeaderSize; at + 6 <= FBytes.size();) {
            const uint64_t size = uint64_t(MetaGet32(FBytes, at)) * 2;
            const uint16_t function = MetaGet16(FBytes, at + 4);
            if (size < 6 || size > FBytes.size() - at)
                return false;
            if (!Record(at, size_t(size), function))
                return false;
            at += size_t(size);
            if (function == kEof)
                return true;
        }
        return false;
    }

    /// The picture's size, its frame and the records that map it, the texts.
    void Finish(TMetafileRecords& out)
    {
        out.View = PlaceableView(FBytes);
        int width = 0, height = 0;
        out.Mapping = FFrame.Mapping(width, height);
        if (width > 0 && height > 0)
            out.View.ViewBox = QRectF(0, 0, width, height);
        out.Texts = std::move(FTexts);
    }

private:
    bool Record(size_t at, size_t size, uint16_t function)
    {
        for (const TDibRecord& r : kDibRecords)
            if (r.function == function && !(r.optional && size / 2 == size_t(function >> 8) + 3)
                && !CheckDibRecord(FBytes, at, size, r))
                return false;
        for (const uint16_t create : kCreates)
            if (function == create)
                FObjects.Create(function == kCreateFontIndirect ? ReadFont(FBytes, at, size) : TFont());
        if (FObjects.Searched() > kMaxObjectSearch)
            return false;
        FFrame.Record(FBytes, at, size, function);
        const int param = size >= 8 ? int(int16_t(MetaGet16(FBytes, at + 6))) : 0;
        switch (function) {
        case kSelectObject: FObjects.Select(size_t(uint16_t(param))); break;
        case kDeleteObject: FObjects.Delete(size_t(uint16_t(param))); break;
        case kSetTextAlign: FObjects.Align(uint16_t(param)); break;
        case kSaveDC:
            if (!FObjects.Save()) {
                FTooManySaves = true;
                return false;
            }
            break;
        case kRestoreDC: FObjects.Restore(param); break;
        case kTextOut:
        case kExtTextOut: return TakeRecordText(FBytes, at, size, function, FObjects, FTexts);
        default: break;
        }
        return true;
    }

    const std::string& FBytes;
    const size_t FStart;
    TObjects FObjects;
    TFrame FFrame;
    std::vector<TMetafileText> FTexts;
    bool FTooManySaves = false;

public:
    bool TooManySaves() const { return FTooManySaves; }
};

} // namespace

namespace ui_detail {

bool PrepareWindows(const std::string& bytes, TMetafileRecords& out)
{
    size_t start = 0;
    if (!ReadHeader(bytes, start))
        return false;
    TWindowsWalk walk(bytes, start);
    if (!walk.Records()) {
        out.TooManySaves = walk.TooManySaves();
        return false;
    }
    walk.Finish(out);
    return true;
}

} // namespace ui_detail
