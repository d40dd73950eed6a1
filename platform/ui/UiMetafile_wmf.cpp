// A Windows metafile's records before libwmf sees them: every record within the bytes, the
// header's largest record, size and object count as the records have them (libwmf allocates
// what the header says), the pictures of bitmap records within their records, and the texts
// taken out (libwmf writes a text's bytes into its SVG as they are).

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <queue>
#include <utility>

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiMetafile_p.h"

namespace {

using namespace ui_detail;

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22, kHeaderSize = 18;
// The most object-table slots libwmf may look at while it creates the picture's objects: a few
// hundredths of a second.
constexpr uint64_t kMaxObjectSearch = uint64_t(1) << 25;
constexpr uint16_t kEof = 0x0000, kSaveDC = 0x001E, kRestoreDC = 0x0127, kSelectObject = 0x012D,
                   kDeleteObject = 0x01F0, kSetTextAlign = 0x012E, kCreateFont = 0x02FB, kTextOut = 0x0521,
                   kExtTextOut = 0x0A32;
constexpr uint16_t kSetMapMode = 0x0103, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C,
                   kSetViewportExt = 0x020E, kOffsetWindowOrg = 0x020F, kScaleWindowExt = 0x0410;
constexpr uint16_t kScaleViewportExt = 0x0412, kRectangle = 0x041B, kRoundRect = 0x061C, kEllipse = 0x0418,
                   kArc = 0x0817, kChord = 0x0830, kPie = 0x081A, kIntersectClipRect = 0x0416,
                   kExcludeClipRect = 0x0415;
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
constexpr uint16_t kDibCreatePatternBrush = 0x0142, kCreateBrush = 0x02FC, kEscape = 0x0626, kCreateRegion = 0x06FF;

// A bitmap record as libwmf should see it: false when it asks for what no picture has. A bitmap
// that does not hold what its header says is left out: an escape libwmf ignores in place of the
// record, a hollow brush in place of a pattern brush (which takes its place in the object table).
// A pattern brush is left out so whatever its bitmap is (an old device-dependent bitmap where a
// device-independent one belongs, say): libwmf then reads none of it.
bool CheckDibRecord(std::string& b, size_t at, size_t size, const TDibRecord& r)
{
    if (size <= r.at)
        return false;
    const bool brush = r.function == kDibCreatePatternBrush;
    uint32_t usage = r.usage ? MetaGet16(b, at + r.usage) : kDibRgbColors;
    if (brush && MetaGet16(b, at + 6) == 3)
        usage = kDibRgbColors; // BS_PATTERN: the bitmap's own colours
    TDibFit fit = DibFit(b.data() + at + r.at, size - r.at, 0, true, usage);
    if (brush && fit == TDibFit::Refuse)
        fit = TDibFit::Skip;
    switch (fit) {
    case TDibFit::Refuse: return false;
    case TDibFit::Fits: DibForLibwmf(b.data() + at + r.at, size - r.at, usage); break;
    case TDibFit::Skip:
        if (brush) {
            MetaPut16(b, at + 4, kCreateBrush);
            MetaPut16(b, at + 6, 1); // BS_NULL
        } else {
            MetaPut16(b, at + 4, kEscape);
        }
        break;
    }
    return true;
}

// A region as libwmf reads it: from its 12th word, as many scans as its 6th word says, each a
// count of x coordinates (even), the top, the bottom, the coordinates and the count again, all
// within the record. libwmf refuses the picture for a region that does not read so (writers that
// give the object count two bytes where it has four), so such a region becomes an empty one in
// its slot.
void CheckRegion(std::string& b, size_t at, size_t size)
{
    constexpr size_t kScanCountAt = 6 + 2 * 5, kScansAt = 6 + 2 * 11;
    if (size < kScanCountAt + 2)
        return; // no region: libwmf refuses it
    size_t scan = kScansAt;
    for (size_t i = MetaGet16(b, at + kScanCountAt); i > 0; --i) {
        const size_t count = scan + 2 <= size ? MetaGet16(b, at + scan) : 1;
        const size_t end = scan + 2 * (count + 3);
        if (count % 2 != 0 || end + 2 > size || MetaGet16(b, at + end) != count) {
            MetaPut16(b, at + kScanCountAt, 0);
            return;
        }
        scan = end + 2;
    }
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
            FState.font = FSlots[slot].font;
    }
    void Delete(size_t slot)
    {
        if (slot < FSlots.size() && FSlots[slot].used) {
            FSlots[slot].used = false;
            FFree.push(slot);
        }
    }
    void Save() { FSaved.Save(FState); }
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

// Boxes as Windows draws them: from any two opposite corners. libwmf takes a box's corners as
// its top left and bottom right in the device's units, and draws nothing for a box whose
// corners come in another order (a negative width or radius), so each box record gets its
// corners in that order, by the signs of the mapping as libwmf works it out (only the window and
// viewport extents of the scaled map modes turn it over). libwmf also pulls an arc's ends into
// the box each axis on its own, which turns the rays from the centre through them: each end is
// moved along its ray into the box.
class TBoxes {
public:
    void Record(std::string& b, size_t at, size_t size, uint16_t function)
    {
        const size_t words = (size - 6) / 2;
        auto word = [&](size_t i) { return int(int16_t(MetaGet16(b, at + 6 + 2 * i))); };
        auto put = [&](size_t i, int v) { MetaPut16(b, at + 6 + 2 * i, uint16_t(int16_t(v))); };
        switch (function) {
        case kSetMapMode:
            if (words >= 1)
                FState.mode = word(0);
            return;
        case kSetWindowExt:
        case kSetViewportExt:
        case kScaleWindowExt:
        case kScaleViewportExt: {
            const bool window = function == kSetWindowExt || function == kScaleWindowExt;
            const bool scale = function == kScaleWindowExt || function == kScaleViewportExt;
            if (words < (scale ? 4u : 2u))
                return;
            int& sx = window ? FState.windowX : FState.viewportX;
            int& sy = window ? FState.windowY : FState.viewportY;
            if (scale) { // y denominator, y numerator, x denominator, x numerator
                sx *= Sign(word(3)) * Sign(word(2));
                sy *= Sign(word(1)) * Sign(word(0));
            } else {
                sx = Sign(word(1));
                sy = Sign(word(0));
            }
            return;
        }
        case kSaveDC: FSaved.Save(FState); return;
        case kRestoreDC:
            if (words >= 1)
                FSaved.Restore(word(0), FState);
            return;
        default: break;
        }
        const size_t box = function == kRoundRect ? 2 : function == kArc || function == kChord || function == kPie ? 4 : 0;
        if (!IsBox(function) || words < box + 4)
            return;
        // bottom, right, top, left
        const bool scaled = FState.mode == kMmIsotropic || FState.mode == kMmAnisotropic;
        const int sx = scaled ? FState.windowX * FState.viewportX : 1, sy = scaled ? FState.windowY * FState.viewportY : 1;
        int left = word(box + 3), top = word(box + 2), right = word(box + 1), bottom = word(box);
        if ((right - left) * sx < 0)
            std::swap(left, right);
        if ((bottom - top) * sy < 0)
            std::swap(top, bottom);
        put(box + 3, left);
        put(box + 2, top);
        put(box + 1, right);
        put(box, bottom);
        if (box != 4)
            return;
        // the ends: y end, x end, y start, x start
        const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
        const double rx = std::abs(right - left) / 2.0, ry = std::abs(bottom - top) / 2.0;
        for (const size_t end : {0u, 2u}) {
            const double dx = word(end + 1) - cx, dy = word(end) - cy;
            const double k = std::min(dx != 0 ? rx / std::abs(dx) : HUGE_VAL, dy != 0 ? ry / std::abs(dy) : HUGE_VAL);
            if (k >= 1)
                continue;
            const double x = cx + dx * k, y = cy + dy * k; // on the box, then rounded towards its centre
            put(end + 1, int(dx > 0 ? std::floor(x) : std::ceil(x)));
            put(end, int(dy > 0 ? std::floor(y) : std::ceil(y)));
        }
    }

private:
    static int Sign(int v) { return v < 0 ? -1 : 1; }
    static bool IsBox(uint16_t function)
    {
        for (const uint16_t f : {kRectangle, kRoundRect, kEllipse, kArc, kChord, kPie, kIntersectClipRect, kExcludeClipRect})
            if (f == function)
                return true;
        return false;
    }
    struct TState {
        int mode = kMmText;
        int windowX = 1, windowY = 1, viewportX = 1, viewportY = 1; // the extents' signs
    };
    TState FState;
    TSavedStates<TState> FSaved;
};

// The faces of a walk's fonts as libwmf is to draw them. libwmf draws a face named "Symbol", or
// with "Sym" or "Wingdings" in its name, in the Symbol font and any other in Times, Helvetica or
// Courier, matching names as they are written (case and all). A face Qt draws with the Symbol
// font is named "Symbol" (where its record holds that name); any other that libwmf would take
// for Symbol goes in lower case, which libwmf draws in Times, so that its text shows the
// characters of its codes in a text font, as an enhanced metafile's does.
class TLibwmfFaces {
public:
    /// The face `named` (as the record holds it for libwmf, `room` bytes up to the record's end)
    /// of the font `face` rewritten so.
    void Name(char* named, size_t room, const QString& face)
    {
        const std::string given(named, strnlen(named, room));
        auto it = FNames.find({face, given});
        if (it == FNames.end())
            it = FNames.emplace(std::pair(face, given), NameOf(given, face)).first;
        const std::string& name = it->second;
        if (name != given && name.size() < room)
            std::memcpy(named, name.c_str(), name.size() + 1);
    }

private:
    std::string NameOf(const std::string& given, const QString& face)
    {
        const bool symbolToLibwmf
            = given.find("Sym") != std::string::npos || given.find("Wingdings") != std::string::npos;
        if (FSymbolFamily.isNull())
            FSymbolFamily = ResolveFont(QStringLiteral("Symbol"), 400, false).Family;
        if (FSymbolFamily.isEmpty()) // no fonts: nothing to draw with
            return given;
        if (ResolveFont(face, 400, false).Family == FSymbolFamily)
            return "Symbol";
        if (!symbolToLibwmf)
            return given;
        std::string lower = given;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return lower;
    }

    QString FSymbolFamily;
    std::map<std::pair<QString, std::string>, std::string> FNames; // by the face and its bytes
};

// A font record: its character set and face (read in the character set's code page), and the
// face as libwmf gets it: bytes that are not plain printable ASCII or that would end an XML
// attribute, should a converter write it, become "_", as does a leading space (libwmf refuses a
// name that starts with one); then the name libwmf draws it by.
TFont ReadFont(std::string& b, size_t at, size_t size, TLibwmfFaces& faces)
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
    font.face = DrawnFace(font.charset, FontText(face, font.charset == 2 ? 1 : font.charset, {}));
    if (size > kFaceAt)
        faces.Name(b.data() + at + kFaceAt, size - kFaceAt, font.face);
    return font;
}

// libwmf centres a text aligned right (it tests TA_CENTER as a mask, and TA_RIGHT's bit is
// within it), so that the text ends at its point: one placed by its `count` widths at `widthsAt`
// starts half their sum further left; a whole one is drawn as twice as wide (libwmf then starts it
// its own width left of its point). Texts that move the current position or turn are left as
// libwmf places them when placed by their widths.
void UndoCentring(std::string& b, size_t at, const TObjects& state, size_t widthsAt, size_t count, TMetafileText& t)
{
    constexpr uint16_t kUpdateCp = 1, kRight = 2, kCentre = 6;
    if ((state.Align() & kCentre) != kRight)
        return;
    if (widthsAt == 0) {
        t.DrawnWidthFactor = 2;
        return;
    }
    if ((state.Align() & kUpdateCp) || state.Font().escapement != 0)
        return;
    int64_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += int16_t(MetaGet16(b, at + widthsAt + 2 * i));
    const int64_t x = int16_t(MetaGet16(b, at + 8)) - sum / 2;
    MetaPut16(b, at + 8, uint16_t(int16_t(std::clamp<int64_t>(x, INT16_MIN, INT16_MAX))));
}

// TEXTOUT and EXTTEXTOUT made to read in libwmf as in Windows, their text taken out (where the
// record says and within it, or none), replaced by "x"s. libwmf reads an EXTTEXTOUT rectangle
// whenever the options are not 0, Windows only for opaque or clipped text: the other options are
// cleared. Widths given with heights (ETO_PDY) become widths alone, as libwmf reads them. False
// for a record without its count and options, which libwmf would read from what it read before.
bool TakeRecordText(std::string& b, size_t at, size_t size, uint16_t function, const TObjects& state,
    std::vector<TMetafileText>& texts)
{
    constexpr uint16_t kRectangle = 0x0006, kWidthsAndHeights = 0x2000;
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
    // Where libwmf finds a width for each character (0: none, the text is placed whole).
    size_t widthsAt = textAt + (count + 1) / 2 * 2;
    if (function != kExtTextOut || widthsAt > size || size - widthsAt < count * 2)
        widthsAt = 0;
    if (widthsAt && (options & kWidthsAndHeights) && size - widthsAt >= count * 4)
        for (size_t i = 0; i < count; ++i)
            MetaPut16(b, at + widthsAt + 2 * i, MetaGet16(b, at + widthsAt + 4 * i));
    TMetafileText t;
    t.Units = count;
    t.RecordEnd = at + size;
    t.Text = FontText(b.substr(at + textAt, count), state.Font().charset, state.Font().face, &t.Starts);
    UndoCentring(b, at, state, widthsAt, count, t);
    std::memset(b.data() + at + textAt, 'x', count);
    texts.push_back(std::move(t));
    return true;
}

// The header after the placeable one: where it starts, or false when it is none libwmf reads.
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
    const uint16_t perInch = b.size() >= kPlaceableSize ? MetaGet16(b, 14) : 0;
    if (MetaGet32(b, 0) != kPlaceableKey || perInch == 0)
        return view;
    const double perUnit = double(ScreenPixelsPerInch) / perInch;
    view.Width = MetafileSide(int16_t(MetaGet16(b, 10)) - int16_t(MetaGet16(b, 6)), perUnit);
    view.Height = MetafileSide(int16_t(MetaGet16(b, 12)) - int16_t(MetaGet16(b, 8)), perUnit);
    return view;
}

// The walk through a Windows metafile's records: each one checked and rewritten for libwmf, the
// objects, text state and frame kept as they go.
class TWindowsWalk {
public:
    TWindowsWalk(const std::string& bytes, size_t start) : FBytes(bytes), FStart(start), FFrame(bytes, start != 0) {}

    /// The records up to the end record; false when one is damaged or asks for too much.
    bool Records()
    {
        for (size_t at = FStart + kHeaderSize; at + 6 <= FBytes.size();) {
            const uint64_t words = MetaGet32(FBytes, at), size = words * 2;
            const uint16_t function = MetaGet16(FBytes, at + 4);
            if (size < 6 || size > FBytes.size() - at)
                return false;
            FLargest = std::max(FLargest, words);
            if (!Record(at, size_t(size), function))
                return false;
            at += size_t(size);
            if (function == kEof) {
                FBytes.resize(at);
                return true;
            }
        }
        return false;
    }

    /// The records with the mapping of the frame before them and a header that says what they
    /// hold: the size in words, the object count, the largest record.
    void Finish(TMetafileRecords& out)
    {
        PutMoreRestores();
        out.View = PlaceableView(FBytes);
        int width = 0, height = 0;
        const std::string mapping = FFrame.Mapping(width, height);
        if (width > 0 && height > 0)
            out.View.ViewBox = QRectF(0, 0, width, height);
        out.Mapping = mapping;
        FBytes.insert(FStart + kHeaderSize, mapping);
        for (TMetafileText& t : FTexts) // the texts' records moved with the mapping's
            t.RecordEnd += mapping.size();
        TBoxes boxes; // the records are known to be whole by now
        for (size_t at = FStart + kHeaderSize; at < FBytes.size();) {
            const size_t size = size_t(MetaGet32(FBytes, at)) * 2;
            boxes.Record(FBytes, at, size, MetaGet16(FBytes, at + 4));
            at += size;
        }
        const size_t objects = std::max<size_t>(MetaGet16(FBytes, FStart + 10), FObjects.Count());
        MetaPut32(FBytes, FStart + 6, uint32_t((FBytes.size() - FStart) / 2));
        MetaPut16(FBytes, FStart + 10, uint16_t(std::min<size_t>(objects, 0xFFFF)));
        MetaPut32(FBytes, FStart + 12, uint32_t(FLargest));
        out.Bytes = std::move(FBytes);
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
                FObjects.Create(function == kCreateFont ? ReadFont(FBytes, at, size, FFaces) : TFont());
        if (FObjects.Searched() > kMaxObjectSearch)
            return false;
        if (function == kCreateRegion)
            CheckRegion(FBytes, at, size);
        FFrame.Record(FBytes, at, size, function);
        const int param = size >= 8 ? int(int16_t(MetaGet16(FBytes, at + 6))) : 0;
        switch (function) {
        case kSelectObject: FObjects.Select(size_t(uint16_t(param))); break;
        case kDeleteObject: FObjects.Delete(size_t(uint16_t(param))); break;
        case kSetTextAlign: FObjects.Align(uint16_t(param)); break;
        case kSaveDC:
            FObjects.Save();
            FLevels.Save(FDepth++);
            break;
        case kRestoreDC:
            FObjects.Restore(param);
            RestoreForLibwmf(at, size, param);
            break;
        case kTextOut:
        case kExtTextOut: return TakeRecordText(FBytes, at, size, function, FObjects, FTexts);
        default: break;
        }
        return true;
    }

    // libwmf goes back one save for every restore, whatever its record says: a restore that goes
    // back further is followed by as many more as it needs (Finish), and one that restores
    // nothing becomes an escape, which libwmf ignores.
    void RestoreForLibwmf(size_t at, size_t size, int which)
    {
        size_t depth = 0;
        if (size < 8 || !FLevels.Restore(which, depth)) {
            MetaPut16(FBytes, at + 4, kEscape);
            return;
        }
        if (FDepth - depth > 1)
            FMoreRestores.emplace_back(at + size, FDepth - depth - 1);
        FDepth = depth;
    }
    // The records with the restores RestoreForLibwmf asks for put in, the texts' records moved.
    void PutMoreRestores()
    {
        if (FMoreRestores.empty())
            return;
        std::string out;
        size_t from = 0, added = 0;
        auto text = FTexts.begin();
        auto moveTexts = [&](size_t upTo) {
            for (; text != FTexts.end() && text->RecordEnd <= upTo; ++text)
                text->RecordEnd += added;
        };
        static const std::string kRestoreOne = [] {
            std::string r(8, '\0');
            MetaPut32(r, 0, 4);
            MetaPut16(r, 4, kRestoreDC);
            MetaPut16(r, 6, 0xFFFF);
            return r;
        }();
        for (const auto& [end, more] : FMoreRestores) {
            moveTexts(end);
            out.append(FBytes, from, end - from);
            for (size_t i = 0; i < more; ++i)
                out += kRestoreOne;
            added += more * kRestoreOne.size();
            from = end;
        }
        moveTexts(FBytes.size());
        out.append(FBytes, from, std::string::npos);
        FBytes = std::move(out);
    }

    std::string FBytes;
    const size_t FStart;
    TObjects FObjects;
    TSavedStates<size_t> FLevels; // for each save kept, the saves before it
    size_t FDepth = 0;
    std::vector<std::pair<size_t, size_t>> FMoreRestores; // where, and how many

    TFrame FFrame;
    TLibwmfFaces FFaces;
    std::vector<TMetafileText> FTexts;
    uint64_t FLargest = 9; // the header's words
};

} // namespace

namespace ui_detail {

bool PrepareWindows(const std::string& bytes, TMetafileRecords& out)
{
    size_t start = 0;
    if (!ReadHeader(bytes, start))
        return false;
    TWindowsWalk walk(bytes, start);
    if (!walk.Records())
        return false;
    walk.Finish(out);
    return true;
}

} // namespace ui_detail
