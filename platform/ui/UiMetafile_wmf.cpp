// A Windows metafile's records before libwmf sees them: every record within the bytes, the
// header's largest record, size and object count as the records have them (libwmf allocates
// what the header says), the pictures of bitmap records within their records, and the texts
// taken out (libwmf writes a text's bytes into its SVG as they are).

#include <algorithm>
#include <climits>

#include "platform/ui/UiMetafile_p.h"

namespace {

using namespace ui_detail;

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22, kHeaderSize = 18, kMaxSavedStates = 1024;
constexpr uint16_t kEof = 0x0000, kSaveDC = 0x001E, kRestoreDC = 0x0127, kSelectObject = 0x012D,
                   kDeleteObject = 0x01F0, kSetTextAlign = 0x012E, kCreateFont = 0x02FB, kTextOut = 0x0521,
                   kExtTextOut = 0x0A32;
constexpr uint16_t kCreates[] = {0x02FA, 0x02FC, kCreateFont, 0x00F7, 0x01F9, 0x0142, 0x06FF};

// The bitmap records and where their picture starts; `optional` when the record may come
// without one (then it has as many parameter words as the function's high byte says).
struct TDibRecord {
    uint16_t function;
    size_t at;
    bool optional;
};
constexpr TDibRecord kDibRecords[] = {
    {0x0F43, 28, false}, // STRETCHDIB
    {0x0B41, 26, true},  // DIBSTRETCHBLT
    {0x0940, 22, true},  // DIBBITBLT
    {0x0D33, 24, false}, // SETDIBTODEV
    {0x0142, 10, false}, // DIBCREATEPATTERNBRUSH
};

// A font as its texts are read: its character set (-1: no font), face and escapement.
struct TFont {
    int charset = -1;
    QString face;
    int escapement = 0;
};

// The object table: a new object takes the lowest free slot; the fonts are kept. With the
// selected font, the text alignment is kept, saved and restored.
class TObjects {
public:
    size_t Create(TFont font)
    {
        size_t slot = 0;
        while (slot < FSlots.size() && FSlots[slot].used)
            ++slot;
        if (slot == FSlots.size())
            FSlots.emplace_back();
        FSlots[slot] = {true, std::move(font)};
        return slot;
    }
    void Select(size_t slot)
    {
        if (slot < FSlots.size() && FSlots[slot].used && FSlots[slot].font.charset >= 0)
            FFont = FSlots[slot].font;
    }
    void Delete(size_t slot)
    {
        if (slot < FSlots.size())
            FSlots[slot].used = false;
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

private:
    struct TSlot {
        bool used = false;
        TFont font;
    };
    std::vector<TSlot> FSlots;
    std::vector<std::pair<TFont, uint16_t>> FSaved;
    TFont FFont {1, {}}; // the system's own code page until a font is selected
    uint16_t FAlign = 0;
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
                && (size <= r.at || !DibFits(b.data() + at + r.at, size_t(size) - r.at, 0, true)))
                return false;
        for (const uint16_t create : kCreates)
            if (function == create)
                objects.Create(function == kCreateFont ? ReadFont(b, at, size_t(size)) : TFont());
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
