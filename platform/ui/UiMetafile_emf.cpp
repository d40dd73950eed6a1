// An enhanced metafile's records before libemf2svg sees them: every record within the bytes, the
// pictures of bitmap records within their records, font names that fit in an XML attribute (the
// family Qt draws each face with), and the texts taken out; the picture's size and view box come
// from the header. libemf2svg looks a font up through fontconfig for every text given as glyph
// indices (and then ends fontconfig, under the program's own use of it), so glyph indices become
// characters here, through a character map kept per font.

#include <algorithm>
#include <cmath>
#include <map>

#include <QHash>

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiMetafile_p.h"

namespace {

using namespace ui_detail;

constexpr uint32_t kHeader = 1, kEof = 14, kSaveDC = 33, kRestoreDC = 34, kSelectObject = 37,
                   kDeleteObject = 40, kExtCreateFont = 82, kExtTextOutA = 83, kExtTextOutW = 84,
                   kSmallTextOut = 108;
constexpr uint32_t kComment = 70;
constexpr uint32_t kGlyphIndex = 0x10, kNoRect = 0x100, kSmallChars = 0x200;
constexpr size_t kHeaderSize = 88, kFontFaceAt = 40, kFontFaceChars = 32, kFontCharsetAt = 35;
// The most zero bytes given to libemf2svg past the end record; a SMALLTEXTOUT record that would
// need more loses its text.
constexpr uint64_t kMaxTail = uint64_t(16) << 20;

// Where the bitmap records keep their pictures: the offsets of the header offset, header size,
// pixels offset, pixels size and colour usage fields; whether the record must have a picture.
struct TDibFields {
    uint32_t type;
    size_t bmi, bmiSize, bits, bitsSize, usage;
    bool required;
};
constexpr TDibFields kDibRecords[] = {
    {76, 84, 88, 92, 96, 80, false},      // BITBLT
    {77, 84, 88, 92, 96, 80, false},      // STRETCHBLT
    {78, 84, 88, 92, 96, 80, false},      // MASKBLT, the source
    {78, 112, 116, 120, 124, 108, false}, // MASKBLT, the mask
    {79, 96, 100, 104, 108, 92, false},   // PLGBLT, the source
    {79, 124, 128, 132, 136, 120, false}, // PLGBLT, the mask
    {80, 48, 52, 56, 60, 64, true},       // SETDIBITSTODEVICE
    {81, 48, 52, 56, 60, 64, true},       // STRETCHDIBITS
    {93, 16, 20, 24, 28, 12, true},       // CREATEMONOBRUSH
    {94, 16, 20, 24, 28, 12, true},       // CREATEDIBPATTERNBRUSHPT
    {114, 84, 88, 92, 96, 80, false},     // ALPHABLEND
    {116, 84, 88, 92, 96, 80, false},     // TRANSPARENTBLT
};

// A record's picture, given by its header and pixels: every offset and size within the record
// (libemf2svg copies what they say even where there is no picture), and the pixels as many as
// the header says. `reach` grows to the end of what libemf2svg may read as the picture's colours.
TDibFit DibInRecord(const std::string& b, size_t at, size_t size, const TDibFields& f, uint64_t& reach)
{
    if (f.bitsSize + 4 > size) // a record too short for the fields: the converter refuses it
        return f.required ? TDibFit::Refuse : TDibFit::Fits;
    const uint32_t bmi = MetaGet32(b, at + f.bmi), bmiSize = MetaGet32(b, at + f.bmiSize),
                   bits = MetaGet32(b, at + f.bits), bitsSize = MetaGet32(b, at + f.bitsSize);
    if (bmi > size || bmiSize > size - bmi || bits > size || bitsSize > size - bits)
        return TDibFit::Refuse;
    if (bmiSize == 0 && bitsSize == 0)
        return f.required ? TDibFit::Refuse : TDibFit::Fits;
    const TDibFit fit = DibFit(b.data() + at + bmi, bmiSize, bitsSize, false, MetaGet32(b, at + f.usage));
    if (fit == TDibFit::Fits)
        reach = std::max(reach, at + bmi + DibTableReach(b.data() + at + bmi, bmiSize));
    return fit;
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
    void Save() { FSaved.Save(FCurrent); }
    void Restore(int which) { FSaved.Restore(which, FCurrent); }
    const TFont& Current() const { return FCurrent; }

private:
    std::map<uint32_t, TFont> FFonts;
    TSavedStates<TFont> FSaved;
    TFont FCurrent;
};

// Whether a face name's character may stand in an attribute as it is.
bool AttributeSafe(char16_t c)
{
    return c >= 0x20 && c != '"' && c != '&' && c != '<' && c != '>' && c != '\'' && (c < 0xD800 || c > 0xDFFF)
        && c < 0xFFFE;
}

// The fonts a walk's records create, each face looked up once per walk: the family Qt draws it
// with, which goes into the record, so that the SVG names the font the texts were read for and
// Qt's SVG renderer matches a few families, not every name a picture gives.
class TFaces {
public:
    // A font record's font, its face name made safe for an attribute (characters XML does not
    // allow or that would end the attribute become spaces), then the family Qt draws it with
    // where that fits in the record.
    TFont Read(std::string& b, size_t at, size_t size)
    {
        constexpr size_t kWeightAt = 28, kItalicAt = 32;
        TFont font;
        if (size < kFontFaceAt + kFontFaceChars * 2)
            return font;
        font.charset = uint8_t(b[at + kFontCharsetAt]);
        font.weight = std::clamp(int(int32_t(MetaGet32(b, at + kWeightAt))), 0, 1000);
        font.italic = b[at + kItalicAt] != 0;
        for (size_t i = 0; i < kFontFaceChars; ++i) {
            const char16_t c = MetaGet16(b, at + kFontFaceAt + 2 * i);
            if (c == 0)
                break;
            font.face.append(AttributeSafe(c) ? QChar(c) : QChar(u' '));
        }
        font.face = DrawnFace(font.charset, font.face);
        const TKnown& known = Know(font);
        font.ownCode = known.ownCode;
        const QString& name = known.family.isEmpty() ? font.face : known.family;
        for (size_t i = 0; i < kFontFaceChars; ++i)
            MetaPut16(b, at + kFontFaceAt + 2 * i, i < size_t(name.size()) ? name[qsizetype(i)].unicode() : 0);
        return font;
    }

private:
    struct TKnown {
        QString family; // empty: the face stays
        bool ownCode = false;
    };
    const TKnown& Know(const TFont& font)
    {
        const QString key = font.face + u'\n' + QString::number(font.weight) + QChar(font.italic ? u'i' : u'-')
            + QString::number(font.charset);
        if (auto it = FKnown.constFind(key); it != FKnown.constEnd())
            return it.value();
        TKnown known;
        known.family = ResolveFont(font.face, font.weight, font.italic).Family;
        if (known.family.size() >= qsizetype(kFontFaceChars)
            || !std::all_of(known.family.begin(), known.family.end(), [](QChar c) { return AttributeSafe(c.unicode()); }))
            known.family.clear();
        known.ownCode = OwnCode(font.charset, font.face);
        return FKnown.insert(key, known).value();
    }

    QHash<QString, TKnown> FKnown;
};

// A text record's characters replaced by a stand-in that names the text, the text kept. The
// glyph-index option is cleared.
void TakeText(std::string& b, size_t textAt, size_t count, bool wide, bool glyphs, const TFont& font,
    std::vector<TMetafileText>& texts)
{
    TMetafileText t;
    t.Units = count;
    std::vector<uint16_t> units(count);
    for (size_t i = 0; i < count; ++i)
        units[i] = wide ? MetaGet16(b, textAt + 2 * i) : uint8_t(b[textAt + i]);
    if (glyphs) {
        t.Text = GlyphText(font.face, font.weight, font.italic, units);
    } else if (wide) {
        t.Text = QString::fromUtf16(reinterpret_cast<const char16_t*>(units.data()), qsizetype(count));
        // Windows writes a symbol font's codes as 0xF000 plus the byte.
        for (QChar& c : t.Text)
            if (font.ownCode && c.unicode() >= 0xF020 && c.unicode() <= 0xF0FF)
                c = QChar(char16_t(c.unicode() - 0xF000));
    } else {
        t.Text = FontText(b.substr(textAt, count), font.charset, font.face);
    }
    t.Placeholder = StandIn(texts.size(), count, wide);
    for (size_t i = 0; i < count; ++i) {
        const char16_t c = t.Placeholder[qsizetype(i)].unicode();
        if (wide)
            MetaPut16(b, textAt + 2 * i, c);
        else
            b[textAt + i] = char(c);
    }
    texts.push_back(std::move(t));
}

// An EXTTEXTOUTA/W record: the text where it says, within the record, or no text at all. False
// for a record shorter than its fixed part, whose options would be read from what follows it.
bool TakeExtText(std::string& b, size_t at, size_t size, bool wide, const TFont& font, std::vector<TMetafileText>& texts)
{
    constexpr size_t kChars = 44, kOffString = 48, kOptions = 52, kMinSize = 76;
    if (size < kMinSize)
        return false;
    const uint64_t count = MetaGet32(b, at + kChars), off = MetaGet32(b, at + kOffString);
    const uint32_t options = MetaGet32(b, at + kOptions);
    MetaPut32(b, at + kOptions, options & ~kGlyphIndex);
    if (count == 0)
        return true;
    if (off < kMinSize || off > size || count * (wide ? 2 : 1) > size - off)
        MetaPut32(b, at + kChars, 0);
    else
        TakeText(b, at + size_t(off), size_t(count), wide, options & kGlyphIndex, font, texts);
    return true;
}

// A SMALLTEXTOUT record: the text after the fixed fields and the optional clip rectangle. False
// for a record shorter than its fixed part.
bool TakeSmallText(std::string& b, size_t at, size_t size, const TFont& font, std::vector<TMetafileText>& texts)
{
    constexpr size_t kChars = 16, kOptions = 20, kFixed = 36;
    if (size < kFixed)
        return false;
    const uint32_t options = MetaGet32(b, at + kOptions);
    const uint64_t count = MetaGet32(b, at + kChars);
    const size_t textAt = kFixed + (options & kNoRect ? 0 : 16);
    const bool wide = !(options & kSmallChars);
    MetaPut32(b, at + kOptions, options & ~kGlyphIndex);
    if (count == 0)
        return true;
    if (textAt > size || count * (wide ? 2 : 1) > size - textAt)
        MetaPut32(b, at + kChars, 0);
    else
        TakeText(b, at + textAt, size_t(count), wide, options & kGlyphIndex, font, texts);
    return true;
}

// How far past a SMALLTEXTOUT record libemf2svg checks that the file reaches: it adds the text's
// offset and length to a pointer to the record's fixed part, so both count 36 bytes each.
uint64_t SmallTextReach(const std::string& b, size_t at)
{
    constexpr uint64_t kFixed = 36, kChars = 16, kOptions = 20;
    const uint64_t offset = kFixed + (MetaGet32(b, at + kOptions) & kNoRect ? 0 : 16);
    return at + kFixed * (offset + MetaGet32(b, at + kChars));
}

// The header's fields, by their offsets: the bounds (inclusive, in the reference device's pixels)
// and the frame (in 0.01 mm), each as left, top, right, bottom; the description; the reference
// device's size in pixels and in millimetres (x, y); the pixel format.
namespace header {
constexpr size_t kBounds = 8, kFrame = 24, kDescriptionChars = 60, kDescription = 64, kDevicePixels = 72,
                 kDeviceMillimetres = 80, kPixelFormatSize = 88, kPixelFormat = 92;
constexpr size_t kLeft = 0, kTop = 4, kRight = 8, kBottom = 12, kX = 0, kY = 4;
} // namespace header

int HeaderInt(const std::string& b, size_t at) { return int(int32_t(MetaGet32(b, at))); }

// A header's extent: right - left (+ 1 for the inclusive bounds), computed wide.
double HeaderExtent(const std::string& b, size_t left, size_t right, int inclusive = 0)
{
    return double(int64_t(HeaderInt(b, right)) - HeaderInt(b, left) + inclusive);
}

// Whether the bounds have no width or no height (as libemf2svg reads them: right - left).
bool EmptyBounds(const std::string& b)
{
    using namespace header;
    return HeaderInt(b, kBounds + kRight) == HeaderInt(b, kBounds + kLeft)
        || HeaderInt(b, kBounds + kBottom) == HeaderInt(b, kBounds + kTop);
}

// The reference device's pixels per 0.01 mm (x, y); false when the header gives no device.
bool PixelsPerHundredthMm(const std::string& b, double& x, double& y)
{
    using namespace header;
    const double mmX = HeaderInt(b, kDeviceMillimetres + kX), mmY = HeaderInt(b, kDeviceMillimetres + kY);
    if (mmX <= 0 || mmY <= 0)
        return false;
    x = HeaderInt(b, kDevicePixels + kX) / (mmX * 100);
    y = HeaderInt(b, kDevicePixels + kY) / (mmY * 100);
    return true;
}

// The header without its description (libemf2svg reads it up to a zero character wherever that
// is, and the picture does not show it) and with a pixel format only where it says, within the
// header. Bounds of no width or height (libemf2svg scales the drawing by them, then by a number
// that is none) become the frame's, as the picture fills its frame.
void CheckHeader(std::string& b, size_t size)
{
    using namespace header;
    MetaPut32(b, kDescriptionChars, 0);
    MetaPut32(b, kDescription, 0);
    if (size >= kPixelFormat + 4) {
        const uint64_t formatSize = MetaGet32(b, kPixelFormatSize), formatAt = MetaGet32(b, kPixelFormat);
        if (formatSize != 0 && (formatAt < kHeaderSize || formatAt > size || formatSize > size - formatAt)) {
            MetaPut32(b, kPixelFormatSize, 0);
            MetaPut32(b, kPixelFormat, 0);
        }
    }
    double sx = 0, sy = 0;
    if (!EmptyBounds(b) || !PixelsPerHundredthMm(b, sx, sy) || HeaderExtent(b, kFrame + kLeft, kFrame + kRight) <= 0
        || HeaderExtent(b, kFrame + kTop, kFrame + kBottom) <= 0)
        return;
    auto pixel = [&](size_t at, double scale) {
        return uint32_t(int32_t(std::clamp(std::round(HeaderInt(b, kFrame + at) * scale), -1e9, 1e9)));
    };
    MetaPut32(b, kBounds + kLeft, pixel(kLeft, sx));
    MetaPut32(b, kBounds + kTop, pixel(kTop, sy));
    MetaPut32(b, kBounds + kRight, pixel(kRight, sx) - 1);
    MetaPut32(b, kBounds + kBottom, pixel(kBottom, sy) - 1);
}

// The picture's size: the frame in 0.01 mm, or without one the bounds in device pixels
// (inclusive); a frame or bounds larger than any page is a damaged header (no size). Its view
// box: libemf2svg draws in pixels of the reference device, shifted by minus the bounds' origin
// (by nothing when the bounds have no width: its scale is then not a number), and sizes its
// document by the bounds; the picture is the frame.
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
    } else if (!EmptyBounds(b)) { // bounds of no width or height: libemf2svg draws nothing
        v.Width = MetafileSide(HeaderExtent(b, kBounds + kLeft, kBounds + kRight, 1), 1);
        v.Height = MetafileSide(HeaderExtent(b, kBounds + kTop, kBounds + kBottom, 1), 1);
    }
    double sx = 0, sy = 0;
    if (!PixelsPerHundredthMm(b, sx, sy))
        return v;
    const int left = HeaderInt(b, kBounds + kLeft), top = HeaderInt(b, kBounds + kTop);
    const bool shifted = HeaderInt(b, kBounds + kRight) != left;
    const double tx = shifted ? -double(left) : 0, ty = shifted ? -double(top) : 0;
    v.ViewBox = QRectF(HeaderInt(b, kFrame + kLeft) * sx + tx, HeaderInt(b, kFrame + kTop) * sy + ty, frameX * sx, frameY * sy);
    return v;
}

// One pass over an enhanced metafile's records, each checked and rewritten for libemf2svg.
class TEnhancedWalk {
public:
    explicit TEnhancedWalk(const std::string& bytes) : b(bytes) {}

    bool Run(TMetafileRecords& out)
    {
        for (size_t at = 0; at + 8 <= b.size();) {
            const uint32_t type = MetaGet32(b, at), size = MetaGet32(b, at + 4);
            if (size < 8 || size % 4 != 0 || size > b.size() - at)
                return false;
            if ((at == 0) != (type == kHeader) || (at == 0 && size < kHeaderSize))
                return false;
            if (at == 0) {
                CheckHeader(b, size);
                out.View = EnhancedView(b);
            }
            if (!Pictures(at, type, size) || !Record(at, type, size))
                return false;
            at += size;
            if (type == kEof) {
                Finish(at, out);
                return true;
            }
        }
        return false;
    }

private:
    // The pictures of a bitmap record: false to refuse the file; one that does not hold what its
    // header says makes the record an empty comment.
    bool Pictures(size_t at, uint32_t type, uint32_t size)
    {
        for (const TDibFields& f : kDibRecords) {
            if (f.type != type)
                continue;
            const TDibFit fit = DibInRecord(b, at, size, f, reach);
            if (fit == TDibFit::Refuse)
                return false;
            if (fit == TDibFit::Skip) {
                MetaPut32(b, at, kComment);
                MetaPut32(b, at + 8, 0);
            }
        }
        return true;
    }

    bool Record(size_t at, uint32_t type, uint32_t size)
    {
        const bool handle = size >= 12;
        switch (type) {
        case kComment: // libemf2svg reads EMF+ records as far as the comment says its data runs
            if (!handle)
                return false;
            MetaPut32(b, at + 8, std::min(MetaGet32(b, at + 8), size - 12));
            break;
        case kExtCreateFont:
            if (handle)
                fonts.Create(MetaGet32(b, at + 8), faces.Read(b, at, size));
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
            fonts.Save();
            converterLevels.Save(converterSaves++);
            break;
        case kRestoreDC:
            if (handle) {
                fonts.Restore(int32_t(MetaGet32(b, at + 8)));
                RestoreForConverter(at);
            }
            break;
        case kExtTextOutA:
        case kExtTextOutW: return TakeExtText(b, at, size, type == kExtTextOutW, fonts.Current(), texts);
        case kSmallTextOut:
            smallTexts.push_back(at);
            return TakeSmallText(b, at, size, fonts.Current(), texts);
        default: break;
        }
        return true;
    }

    // libemf2svg keeps every state saved (a restore copies one and forgets none) and counts back
    // from the last save only, refusing the picture for a positive count: a restore is given it
    // as the count back to the save Windows restores, and one that restores nothing becomes an
    // empty comment.
    void RestoreForConverter(size_t at)
    {
        uint64_t save = 0;
        if (converterLevels.Restore(int32_t(MetaGet32(b, at + 8)), save)) {
            MetaPut32(b, at + 8, uint32_t(-int32_t(converterSaves - save)));
        } else {
            MetaPut32(b, at, kComment);
            MetaPut32(b, at + 8, 0);
        }
    }

    // The records up to the end record, then zeros, which libemf2svg does not read as records,
    // so that the bounds it checks for SMALLTEXTOUT records, and the colours it reads for
    // pictures, lie within the bytes it is given.
    void Finish(size_t end, TMetafileRecords& out)
    {
        b.resize(end);
        reach = std::max<uint64_t>(reach, end);
        for (const size_t text : smallTexts) {
            if (SmallTextReach(b, text) > end + kMaxTail)
                MetaPut32(b, text + 16, 0);
            reach = std::max(reach, SmallTextReach(b, text));
        }
        b.resize(size_t(reach), '\0');
        out.Bytes = std::move(b);
        out.Texts = std::move(texts);
    }

    std::string b;
    TFaces faces;
    TFontState fonts;
    // For each save Windows would restore, how many saves libemf2svg had before it.
    TSavedStates<uint64_t> converterLevels;
    uint64_t converterSaves = 0;
    std::vector<TMetafileText> texts;
    std::vector<size_t> smallTexts;
    uint64_t reach = 0; // how far libemf2svg may read
};

} // namespace

namespace ui_detail {

bool PrepareEnhanced(const std::string& bytes, TMetafileRecords& out) { return TEnhancedWalk(bytes).Run(out); }

} // namespace ui_detail
