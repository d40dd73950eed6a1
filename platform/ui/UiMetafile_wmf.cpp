// A Windows metafile's records before libwmf sees them: every record within the bytes, the
// header's largest record, size and object count as the records have them (libwmf allocates
// what the header says), the pictures of bitmap records within their records, and the texts
// taken out (libwmf writes a text's bytes into its SVG as they are).

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <queue>
#include <utility>

#include "platform/ui/UiMetafile_p.h"

namespace {

using namespace ui_detail;

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22, kHeaderSize = 18, kMaxSavedStates = 1024;
// The most object-table slots libwmf may look at while it creates the picture's objects: a few
// hundredths of a second.
constexpr uint64_t kMaxObjectSearch = uint64_t(1) << 25;
constexpr uint16_t kEof = 0x0000, kSaveDC = 0x001E, kRestoreDC = 0x0127, kSelectObject = 0x012D,
                   kDeleteObject = 0x01F0, kSetTextAlign = 0x012E, kCreateFont = 0x02FB, kTextOut = 0x0521,
                   kExtTextOut = 0x0A32;
constexpr uint16_t kSetMapMode = 0x0103, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C,
                   kSetViewportExt = 0x020E, kOffsetWindowOrg = 0x020F, kScaleWindowExt = 0x0410;
constexpr int kMmText = 1, kMmIsotropic = 7, kMmAnisotropic = 8;
constexpr uint16_t kCreates[] = {0x02FA, 0x02FC, kCreateFont, 0x00F7, 0x01F9, 0x0142, 0x06FF};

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
    {0x0F43, 28, false, 10}, // STRETCHDIB
    {0x0B41, 26, true, 0},   // DIBSTRETCHBLT
    {0x0940, 22, true, 0},   // DIBBITBLT
    {0x0D33, 24, false, 6},  // SETDIBTODEV
    {0x0142, 10, false, 8},  // DIBCREATEPATTERNBRUSH
};
constexpr uint16_t kDibCreatePatternBrush = 0x0142, kCreateBrush = 0x02FC, kEscape = 0x0626;

// A bitmap record as libwmf should see it: false when it asks for what no picture has. A bitmap
// that does not hold what its header says is left out: an escape libwmf ignores in place of the
// record, a hollow brush in place of a pattern brush (which takes its place in the object table).
bool CheckDibRecord(std::string& b, size_t at, size_t size, const TDibRecord& r)
{
    if (size <= r.at)
        return false;
    uint32_t usage = r.usage ? MetaGet16(b, at + r.usage) : kDibRgbColors;
    if (r.function == kDibCreatePatternBrush && MetaGet16(b, at + 6) == 3)
        usage = kDibRgbColors; // BS_PATTERN: the bitmap's own colours
    switch (DibFit(b.data() + at + r.at, size - r.at, 0, true, usage)) {
    case TDibFit::Refuse: return false;
    case TDibFit::Fits: DibForLibwmf(b.data() + at + r.at, size - r.at, usage); break;
    case TDibFit::Skip:
        if (r.function == kDibCreatePatternBrush) {
            MetaPut16(b, at + 4, kCreateBrush);
            MetaPut16(b, at + 6, 1); // BS_NULL
        } else {
            MetaPut16(b, at + 4, kEscape);
        }
        break;
    }
    return true;
}

// A font as its texts are read: its character set (-1: no font), face and escapement.
struct TFont {
    int charset = -1;
    QString face;
    int escapement = 0;
};

// The object table: a new object takes the lowest free slot; the fonts are kept. With the
// selected font, the text alignment is kept, saved and restored. libwmf looks for that slot from
// the start of its table each time, so the slots looked at add up (`Searched`): a picture that
// keeps thousands of objects while creating thousands more would keep it busy for seconds.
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
            FFont = FSlots[slot].font;
    }
    void Delete(size_t slot)
    {
        if (slot < FSlots.size() && FSlots[slot].used) {
            FSlots[slot].used = false;
            FFree.push(slot);
        }
    }
    void Save()
    {
        if (FSaved.size() < kMaxSavedStates)
            FSaved.push_back({FFont, FAlign});
    }
    void Restore(int relative)
    {
        if (relative >= 0 || size_t(-relative) > FSaved.size())
            return;
        FSaved.resize(FSaved.size() - size_t(-relative) + 1);
        FFont = FSaved.back().first;
        FAlign = FSaved.back().second;
        FSaved.pop_back();
    }
    const TFont& Font() const { return FFont; }
    void Align(uint16_t align) { FAlign = align; }
    uint16_t Align() const { return FAlign; }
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
    std::vector<std::pair<TFont, uint16_t>> FSaved;
    TFont FFont {1, {}}; // the system's own code page until a font is selected
    uint16_t FAlign = 0;
};

// The picture's frame as Windows plays a metafile into it: the window (origin and extent) in
// force at the first drawing record maps onto the picture, a placeable header's box being the
// window until the records set one. libwmf maps a placeable metafile's units to points whatever
// its window, and a plain one's to its window's origin alone, so the records it gets start by
// setting that mapping: the window onto a viewport as large as the window, so that the drawing
// keeps its own units (a pen of one unit is one unit wide) and the frame is the viewport.
class TFrame {
public:
    TFrame(const std::string& b, bool placeable)
    {
        const TPoint origin = {GetS16(b, 6), GetS16(b, 8)};
        const TPoint extent = {GetS16(b, 10) - origin.x, GetS16(b, 12) - origin.y};
        if (!placeable || MetaGet16(b, 14) == 0 || extent.x <= 0 || extent.y <= 0)
            return; // no box, or none the picture takes its size from
        FOrigin = FBoxOrigin = origin;
        FExtent = FBoxExtent = extent;
        FBox = true;
    }
    /// A record before the first drawing one: the window it sets. A window or viewport extent
    /// of 0, which Windows refuses, becomes an escape that libwmf ignores.
    void Record(std::string& b, size_t at, size_t size, uint16_t function)
    {
        if (size < 8)
            return;
        const TPoint p = {size >= 10 ? GetS16(b, at + 8) : 0, GetS16(b, at + 6)}; // x, y
        if ((function == kSetWindowExt || function == kSetViewportExt) && (p.x == 0 || p.y == 0)) {
            MetaPut16(b, at + 4, kEscape);
            return;
        }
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
    /// in the units libwmf then draws in; none when the drawing's own bounds are the frame (no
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
        constexpr uint16_t kDrawing[] = {0x0213, 0x0325, 0x0324, 0x0538, 0x041B, 0x061C, 0x0418, 0x0817,
            0x081A, 0x0830, 0x041F, 0x0419, 0x0548, 0x061D, 0x0521, 0x0A32, 0x062F, 0x0922, 0x0B23, 0x0940,
            0x0B41, 0x0F43, 0x0D33, 0x0228, 0x0429, 0x012A, 0x012B};
        return std::find(std::begin(kDrawing), std::end(kDrawing), function) != std::end(kDrawing);
    }
    TPoint FOrigin, FExtent, FBoxOrigin, FBoxExtent = {1, 1};
    bool FExtentSet = false, FBox = false, FDrawn = false;
    uint16_t FMapMode = 0;
};

// A font record: its character set and face (read in the character set's code page), and the
// face as libwmf gets it: bytes that are not plain printable ASCII or that would end an XML
// attribute, should a converter write it, become "_", as does a leading space (libwmf refuses a
// name that starts with one).
TFont ReadFont(std::string& b, size_t at, size_t size)
{
    constexpr size_t kCharsetAt = 19, kFaceAt = 24;
    TFont font;
    if (size <= kCharsetAt)
        return font;
    font.charset = uint8_t(b[at + kCharsetAt]);
    font.escapement = int16_t(MetaGet16(b, at + 10));
    std::string face;
    for (size_t i = at + kFaceAt; i < at + size && b[i] != '\0'; ++i) {
        face += b[i];
        const auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '&' || c == '<' || c == '>' || c == '\''
            || (c == ' ' && face.size() == 1))
            b[i] = '_';
    }
    font.face = FontText(face, font.charset == 2 ? 1 : font.charset, {});
    return font;
}

// TEXTOUT and EXTTEXTOUT made to read in libwmf as in Windows, their text taken out (where the
// record says and within it, or none), replaced by "x"s. libwmf reads an EXTTEXTOUT rectangle
// whenever the options are not 0, Windows only for opaque or clipped text: the other options are
// cleared. Widths given with heights (ETO_PDY) become widths alone, as libwmf reads them. libwmf
// centres a text aligned right: one placed by its widths starts half their sum further left, so
// that it ends at its point. False for a record without its count and options, which libwmf
// would read from what it read before.
bool TakeRecordText(std::string& b, size_t at, size_t size, uint16_t function, const TObjects& state,
    std::vector<TMetafileText>& texts)
{
    constexpr uint16_t kRectangle = 0x0006, kWidthsAndHeights = 0x2000, kUpdateCp = 1, kRight = 2, kCentre = 6;
    size_t countAt = 6, textAt = 8;
    uint16_t options = 0;
    if (function == kExtTextOut) {
        if (size < 14)
            return false;
        countAt = 10;
        options = MetaGet16(b, at + 12);
        textAt = options & kRectangle ? 22 : 14;
        MetaPut16(b, at + 12, options & kRectangle);
    } else if (size < 8) {
        return false;
    }
    const size_t count = MetaGet16(b, at + countAt);
    if (count == 0)
        return true;
    if (textAt > size || count > size - textAt) {
        MetaPut16(b, at + countAt, 0);
        return true;
    }
    const bool rightAligned = (state.Align() & kCentre) == kRight;
    const size_t widthsAt = textAt + (count + 1) / 2 * 2;
    if (function == kExtTextOut && widthsAt <= size && size - widthsAt >= count * 2) {
        if ((options & kWidthsAndHeights) && size - widthsAt >= count * 4)
            for (size_t i = 0; i < count; ++i)
                MetaPut16(b, at + widthsAt + 2 * i, MetaGet16(b, at + widthsAt + 4 * i));
        if (rightAligned && !(state.Align() & kUpdateCp) && state.Font().escapement == 0) {
            int64_t sum = 0;
            for (size_t i = 0; i < count; ++i)
                sum += int16_t(MetaGet16(b, at + widthsAt + 2 * i));
            const int64_t x = int16_t(MetaGet16(b, at + 8)) - sum / 2;
            MetaPut16(b, at + 8, uint16_t(int16_t(std::clamp<int64_t>(x, INT16_MIN, INT16_MAX))));
        }
    }
    TMetafileText t;
    t.Units = count;
    t.RecordEnd = at + size;
    t.Text = FontText(b.substr(at + textAt, count), state.Font().charset, state.Font().face, &t.Starts);
    t.RightAligned = rightAligned;
    std::memset(b.data() + at + textAt, 'x', count);
    texts.push_back(std::move(t));
    return true;
}

} // namespace

namespace ui_detail {

bool PrepareWindows(const std::string& bytes, TMetafileRecords& out)
{
    const size_t start = bytes.size() >= 4 && MetaGet32(bytes, 0) == kPlaceableKey ? kPlaceableSize : 0;
    if (bytes.size() < start + kHeaderSize)
        return false;
    std::string b = bytes;
    const uint16_t type = MetaGet16(b, start), headerWords = MetaGet16(b, start + 2), version = MetaGet16(b, start + 4);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300))
        return false;
    TObjects objects;
    TFrame frame(b, start != 0);
    std::vector<TMetafileText> texts;
    uint64_t largest = headerWords;
    for (size_t at = start + kHeaderSize; at + 6 <= b.size();) {
        const uint64_t words = MetaGet32(b, at), size = words * 2;
        const uint16_t function = MetaGet16(b, at + 4);
        if (size < 6 || size > b.size() - at)
            return false;
        largest = std::max(largest, words);
        for (const TDibRecord& r : kDibRecords)
            if (r.function == function && !(r.optional && words == uint64_t(function >> 8) + 3)
                && !CheckDibRecord(b, at, size_t(size), r))
                return false;
        for (const uint16_t create : kCreates)
            if (function == create)
                objects.Create(function == kCreateFont ? ReadFont(b, at, size_t(size)) : TFont());
        if (objects.Searched() > kMaxObjectSearch)
            return false;
        frame.Record(b, at, size_t(size), function);
        const int param = size >= 8 ? int(int16_t(MetaGet16(b, at + 6))) : 0;
        switch (function) {
        case kSelectObject: objects.Select(size_t(uint16_t(param))); break;
        case kDeleteObject: objects.Delete(size_t(uint16_t(param))); break;
        case kSetTextAlign: objects.Align(uint16_t(param)); break;
        case kSaveDC: objects.Save(); break;
        case kRestoreDC: objects.Restore(param); break;
        case kTextOut:
        case kExtTextOut:
            if (!TakeRecordText(b, at, size_t(size), function, objects, texts))
                return false;
            break;
        default: break;
        }
        at += size_t(size);
        if (function == kEof) {
            b.resize(at);
            const std::string mapping = frame.Mapping(out.FrameWidth, out.FrameHeight);
            b.insert(start + kHeaderSize, mapping);
            at += mapping.size();
            for (TMetafileText& t : texts) // the texts' records moved with the mapping's
                t.RecordEnd += mapping.size();
            // The header as the records have it: the size in words, the object count, the largest record.
            MetaPut32(b, start + 6, uint32_t((at - start) / 2));
            MetaPut16(b, start + 10, uint16_t(std::min<size_t>(std::max<size_t>(MetaGet16(b, start + 10), objects.Count()), 0xFFFF)));
            MetaPut32(b, start + 12, uint32_t(largest));
            out.Bytes = std::move(b);
            out.Texts = std::move(texts);
            return true;
        }
    }
    return false;
}

} // namespace ui_detail
