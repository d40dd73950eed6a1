// A Windows metafile's records before libwmf sees them: every record within the bytes, the
// header's largest record, size and object count as the records have them (libwmf allocates
// what the header says), the pictures of bitmap records within their records, and the texts
// taken out (libwmf writes a text's bytes into its SVG as they are).

#include <functional>
#include <queue>

#include "platform/ui/UiMetafile_p.h"

namespace {

using namespace ui_detail;

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22, kHeaderSize = 18, kMaxSavedStates = 1024;
// The most object-table slots libwmf may look at while it creates the picture's objects: a few
// hundredths of a second.
constexpr uint64_t kMaxObjectSearch = uint64_t(1) << 25;
constexpr uint16_t kEof = 0x0000, kSaveDC = 0x001E, kRestoreDC = 0x0127, kSelectObject = 0x012D,
                   kDeleteObject = 0x01F0, kCreateFont = 0x02FB, kTextOut = 0x0521, kExtTextOut = 0x0A32;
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

// The object table: a new object takes the lowest free slot; the fonts' character sets are kept.
// libwmf looks for that slot from the start of its table each time, so the slots looked at add up
// (`Searched`): a picture that keeps thousands of objects while creating thousands more would
// keep it busy for seconds.
class TObjects {
public:
    size_t Create(int charset)
    {
        size_t slot = FSlots.size();
        if (!FFree.empty()) {
            slot = FFree.top();
            FFree.pop();
        } else {
            FSlots.emplace_back();
        }
        FSlots[slot] = {true, charset};
        FSearched += slot + 1;
        return slot;
    }
    void Select(size_t slot)
    {
        if (slot < FSlots.size() && FSlots[slot].used && FSlots[slot].charset >= 0)
            FCharset = FSlots[slot].charset;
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
            FSaved.push_back(FCharset);
    }
    void Restore(int relative)
    {
        if (relative >= 0 || size_t(-relative) > FSaved.size())
            return;
        FSaved.resize(FSaved.size() - size_t(-relative) + 1);
        FCharset = FSaved.back();
        FSaved.pop_back();
    }
    int Charset() const { return FCharset; }
    size_t Count() const { return FSlots.size(); }
    uint64_t Searched() const { return FSearched; }

private:
    struct TSlot {
        bool used = false;
        int charset = -1; // -1: no font
    };
    std::vector<TSlot> FSlots;
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> FFree; // the free slots, lowest first
    uint64_t FSearched = 0;
    std::vector<int> FSaved;
    int FCharset = 1; // the system's own code page until a font is selected
};

// A font record's face name made safe for an XML attribute, should a converter write it: bytes
// that are not plain printable ASCII or that would end the attribute become spaces.
void CleanFaceName(std::string& b, size_t at, size_t size)
{
    constexpr size_t kFaceAt = 24;
    for (size_t i = at + kFaceAt; i < at + size && b[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '&' || c == '<' || c == '>' || c == '\'')
            b[i] = ' ';
    }
}

// A text of `count` bytes at `textAt` replaced by "x"s, the text kept (up to a zero byte, where
// libwmf ends it).
void TakeText(std::string& b, size_t textAt, size_t count, int charset, std::vector<TMetafileText>& texts)
{
    std::string bytes = b.substr(textAt, count);
    bytes.resize(std::min(bytes.find('\0'), bytes.size()));
    if (bytes.empty())
        return;
    std::memset(b.data() + textAt, 'x', bytes.size());
    texts.push_back({std::string(bytes.size(), 'x'), CharsetText(bytes, charset), bytes.size()});
}

// TEXTOUT and EXTTEXTOUT: the text where the record says, within it, or no text at all.
void TakeRecordText(std::string& b, size_t at, size_t size, uint16_t function, int charset,
    std::vector<TMetafileText>& texts)
{
    size_t countAt = 6, textAt = 8;
    if (function == kExtTextOut) {
        countAt = 10;
        textAt = 14;
        if (size >= 14 && (MetaGet16(b, at + 12) & 0x0006)) // opaque or clipped: a rectangle first
            textAt += 8;
    }
    if (size < countAt + 2)
        return;
    const size_t count = MetaGet16(b, at + countAt);
    if (textAt > size || count > size - textAt) {
        MetaPut16(b, at + countAt, 0);
        return;
    }
    TakeText(b, at + textAt, count, charset, texts);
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
                objects.Create(function == kCreateFont && size > 19 ? uint8_t(b[at + 19]) : -1);
        if (objects.Searched() > kMaxObjectSearch)
            return false;
        const int param = size >= 8 ? int(int16_t(MetaGet16(b, at + 6))) : 0;
        switch (function) {
        case kCreateFont: CleanFaceName(b, at, size_t(size)); break;
        case kSelectObject: objects.Select(size_t(uint16_t(param))); break;
        case kDeleteObject: objects.Delete(size_t(uint16_t(param))); break;
        case kSaveDC: objects.Save(); break;
        case kRestoreDC: objects.Restore(param); break;
        case kTextOut:
        case kExtTextOut: TakeRecordText(b, at, size_t(size), function, objects.Charset(), texts); break;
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
