// An enhanced metafile's records checked before they are played: every record within the bytes,
// the pictures of bitmap records within their records, the text records' fixed parts; the texts
// read in their fonts (glyph indices become characters, through a character map kept per font)
// and the picture's size from the header.

#include <algorithm>
#include <cmath>
#include <map>

#include <QHash>

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiMetafileRecords_p.h"
#include "platform/ui/UiMetafile_p.h"

namespace {

using namespace ui_detail;

using namespace emr;

// A record's picture, given by its header and pixels: every offset and size within the record,
// and the pixels as many as the header says.
TDibFit DibInRecord(const std::string& b, size_t at, size_t size, const TDibFields& f)
{
    if (f.BitsSize + 4 > size) // a record too short for the fields: drawn without its picture
        return f.Required ? TDibFit::Refuse : TDibFit::Fits;
    const uint32_t bmi = MetaGet32(b, at + f.Bmi), bmiSize = MetaGet32(b, at + f.BmiSize),
                   bits = MetaGet32(b, at + f.Bits), bitsSize = MetaGet32(b, at + f.BitsSize);
    if (bmi > size || bmiSize > size - bmi || bits > size || bitsSize > size - bits)
        return TDibFit::Refuse;
    if (bmiSize == 0 && bitsSize == 0)
        return f.Required ? TDibFit::Refuse : TDibFit::Fits;
    return DibFit(b.data() + at + bmi, bmiSize, bitsSize, false, MetaGet32(b, at + f.Usage));
}

struct TFont {
    QString face;
    int charset = 1, weight = 400;
    bool italic = false;
    bool ownCode = false; // a symbol font: its characters in its own code
};

// The font state of the records read so far: the fonts created, the one selected, the saved ones.
class TFontState {
public:
    void Create(uint32_t ih, TFont font) { FFonts[ih] = std::move(font); }
    void Select(uint32_t ih)
    {
        if (ih & 0x80000000u)
            FCurrent = TFont(); // a stock font
        else if (auto it = FFonts.find(ih); it != FFonts.end())
            FCurrent = it->second;
    }
    void Delete(uint32_t ih) { FFonts.erase(ih); }
    bool Save() { return FSaved.Save(FCurrent); }
    void Restore(int which) { FSaved.Restore(which, FCurrent); }
    const TFont& Current() const { return FCurrent; }

private:
    std::map<uint32_t, TFont> FFonts;
    TSavedStates<TFont> FSaved;
    TFont FCurrent;
};

// The fonts a walk's records create, each face looked up once per walk.
class TFaces {
public:
    TFont Read(const std::string& b, size_t at, size_t size)
    {
        using namespace emr::font;
        TFont font;
        if (size < kFace + kFaceChars * 2)
            return font;
        font.charset = uint8_t(b[at + kCharset]);
        font.weight = std::clamp(int(int32_t(MetaGet32(b, at + kWeight))), 0, 1000);
        font.italic = b[at + kItalic] != 0;
        for (size_t i = 0; i < kFaceChars; ++i) {
            const char16_t c = MetaGet16(b, at + kFace + 2 * i);
            if (c == 0)
                break;
            font.face.append(QChar(c));
        }
        font.face = DrawnFace(font.charset, font.face);
        const QString key = font.face + QString::number(font.charset);
        auto it = FOwnCode.constFind(key);
        if (it == FOwnCode.constEnd())
            it = FOwnCode.insert(key, OwnCode(font.charset, font.face));
        font.ownCode = it.value();
        return font;
    }

private:
    QHash<QString, bool> FOwnCode;
};

// A text record's characters, read in its font.
void TakeText(const std::string& b, size_t textAt, size_t count, bool wide, bool glyphs, const TFont& font,
    std::vector<TMetafileText>& texts)
{
    TMetafileText t;
    t.Units = count;
    std::vector<uint16_t> units(count);
    for (size_t i = 0; i < count; ++i)
        units[i] = wide ? MetaGet16(b, textAt + 2 * i) : uint8_t(b[textAt + i]);
    t.Text = RecordText(units, wide, glyphs, font.face, font.weight, font.italic, font.ownCode, font.charset);
    texts.push_back(std::move(t));
}

// An EXTTEXTOUTA/W record: the text where it says, within the record, or no text at all. False
// for a record shorter than its fixed part, whose options would be read from what follows it.
bool TakeExtText(const std::string& b, size_t at, size_t size, bool wide, const TFont& font, std::vector<TMetafileText>& texts)
{
    using namespace emr::exttext;
    if (size < kFixed)
        return false;
    const uint64_t count = MetaGet32(b, at + kChars), off = MetaGet32(b, at + kOffString);
    const uint32_t options = MetaGet32(b, at + kOptions);
    if (count != 0 && off >= kFixed && off <= size && count * (wide ? 2 : 1) <= size - off)
        TakeText(b, at + size_t(off), size_t(count), wide, options & kEtoGlyphIndex, font, texts);
    return true;
}

// A SMALLTEXTOUT record: the text after the fixed fields and the optional clip rectangle. False
// for a record shorter than its fixed part.
bool TakeSmallText(const std::string& b, size_t at, size_t size, const TFont& font, std::vector<TMetafileText>& texts)
{
    using namespace emr::smalltext;
    if (size < kFixed)
        return false;
    const uint32_t options = MetaGet32(b, at + kOptions);
    const uint64_t count = MetaGet32(b, at + kChars);
    const size_t textAt = kFixed + (options & kEtoNoRect ? 0 : kRectSize);
    const bool wide = !(options & kEtoSmallChars);
    if (count != 0 && textAt <= size && count * (wide ? 2 : 1) <= size - textAt)
        TakeText(b, at + textAt, size_t(count), wide, options & kEtoGlyphIndex, font, texts);
    return true;
}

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

// One pass over an enhanced metafile's records, each checked.
class TEnhancedWalk {
public:
    explicit TEnhancedWalk(const std::string& bytes) : b(bytes) {}

    bool Run(TMetafileRecords& out)
    {
        for (size_t at = 0; at + 8 <= b.size();) {
            const uint32_t type = MetaGet32(b, at), size = MetaGet32(b, at + 4);
            if (size < 8 || size % 4 != 0 || size > b.size() - at)
                return false;
            if ((at == 0) != (type == kHeader) || (at == 0 && size < header::kSize))
                return false;
            if (at == 0)
                out.View = EnhancedView(b);
            if (!Pictures(at, type, size) || !Record(at, type, size)) {
                out.TooManySaves = tooManySaves;
                return false;
            }
            at += size;
            if (type == kEof) {
                out.Texts = std::move(texts);
                return true;
            }
        }
        return false;
    }

private:
    // The pictures of a bitmap record: false to refuse the file (one that does not hold what its
    // header says is left out when the record is played).
    bool Pictures(size_t at, uint32_t type, uint32_t size)
    {
        for (const TDibFields& f : kDibRecords)
            if (f.Type == type && DibInRecord(b, at, size, f) == TDibFit::Refuse)
                return false;
        return true;
    }

    bool Record(size_t at, uint32_t type, uint32_t size)
    {
        const bool handle = size >= 12;
        switch (type) {
        case kComment: return handle;
        case kExtCreateFont:
            if (handle)
                fonts.Create(MetaGet32(b, at + font::kIndex), faces.Read(b, at, size));
            break;
        case kSelectObject:
            if (handle)
                fonts.Select(MetaGet32(b, at + 8));
            break;
        case kDeleteObject:
            if (handle)
                fonts.Delete(MetaGet32(b, at + 8));
            break;
        case kSaveDC:
            if (!fonts.Save()) {
                tooManySaves = true;
                return false;
            }
            break;
        case kRestoreDC:
            if (handle)
                fonts.Restore(int32_t(MetaGet32(b, at + 8)));
            break;
        case kExtTextOutA:
        case kExtTextOutW: return TakeExtText(b, at, size, type == kExtTextOutW, fonts.Current(), texts);
        case kSmallTextOut: return TakeSmallText(b, at, size, fonts.Current(), texts);
        default: break;
        }
        return true;
    }

    const std::string& b;
    TFaces faces;
    TFontState fonts;
    std::vector<TMetafileText> texts;
    bool tooManySaves = false;
};

} // namespace

namespace ui_detail {

bool PrepareEnhanced(const std::string& bytes, TMetafileRecords& out) { return TEnhancedWalk(bytes).Run(out); }

} // namespace ui_detail
