// The texts of metafile pictures: glyph indices turned into characters through the font's own
// character map (built once per font the machine has), bytes read in their font's code, and the
// texts put back into the converter's SVG, found by their stand-ins, as XML character data.

#include <iconv.h>

#include <map>
#include <memory>
#include <mutex>

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QXmlStreamReader>

#include "platform/ui/UiMetafile_p.h"

namespace {

using TGlyphMap = std::vector<char16_t>;

// Each glyph of a font to its first character, or 0. Built from every character of the basic
// plane the font has.
TGlyphMap GlyphMap(const QRawFont& raw)
{
    QString all;
    all.reserve(0xFFFE);
    for (char16_t c = 0x20; c < 0xFFFE; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all.append(QChar(c));
    const QList<quint32> glyphs = raw.glyphIndexesForString(all);
    TGlyphMap map;
    for (qsizetype i = 0; i < glyphs.size() && i < all.size(); ++i) {
        const quint32 g = glyphs[i];
        if (g == 0 || g > 0xFFFF)
            continue;
        if (g >= map.size())
            map.resize(g + 1, 0);
        if (!map[g])
            map[g] = all[i].unicode();
    }
    return map;
}

// The glyph maps, kept by the font a family name comes to: the fonts a picture names but the
// machine lacks share their substitute's map, so a map is built once per font the machine has,
// however many names a picture gives.
class TGlyphMaps {
public:
    std::shared_ptr<const TGlyphMap> Of(const QString& family)
    {
        const std::lock_guard<std::mutex> guard(FLock);
        auto named = FByFamily.find(family);
        if (named == FByFamily.end()) {
            if (FByFamily.size() >= 4096) // a picture naming ever new fonts does not grow the cache
                FByFamily.clear();
            const QRawFont raw = QRawFont::fromFont(QFont(family));
            const QString key = raw.isValid() ? raw.familyName() + u'\n' + raw.styleName() : QString();
            auto built = FByFont.find(key);
            if (built == FByFont.end()) {
                if (FByFont.size() >= 256)
                    FByFont.clear();
                built = FByFont.emplace(key, std::make_shared<const TGlyphMap>(raw.isValid() ? GlyphMap(raw) : TGlyphMap()))
                            .first;
            }
            named = FByFamily.emplace(family, built->second).first;
        }
        return named->second;
    }

private:
    std::mutex FLock;
    std::map<QString, std::shared_ptr<const TGlyphMap>> FByFamily, FByFont;
};

const char* CodePageOf(int charset)
{
    switch (charset) {
    case 0: return "CP1252";   // ANSI
    case 77: return "MACINTOSH";
    case 128: return "CP932";  // Shift JIS
    case 129: return "CP949";  // Hangul
    case 134: return "CP936";  // GB 2312
    case 136: return "CP950";  // Big5
    case 161: return "CP1253"; // Greek
    case 162: return "CP1254"; // Turkish
    case 163: return "CP1258"; // Vietnamese
    case 177: return "CP1255"; // Hebrew
    case 178: return "CP1256"; // Arabic
    case 186: return "CP1257"; // Baltic
    case 204: return "CP1251"; // Russian
    case 222: return "CP874";  // Thai
    case 255: return "CP852";  // OEM, as on a Polish system
    default: return "CP1250";  // Central European, and the system's own (default) code page
    }
}

// The Symbol font's code from 0x20 on (0: no character there).
constexpr char16_t kSymbolCode[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C,
    0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039,
    0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6,
    0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3,
    0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, 0x203E,
    0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC,
    0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6,
    0x007B, 0x007C, 0x007D, 0x223C, 0, // 0x7F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0x80-0x9F
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190,
    0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260,
    0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205,
    0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9,
    0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA,
    0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8,
    0x23A9, 0x23AA, 0, // 0xF0
    0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC,
    0x23AD, 0};

// How a font codes its characters: a code page, the Symbol font's code, or the font's own code
// that only the font itself draws (the private-use characters a symbol font maps).
enum class TFontCode { CodePage, Symbol, Own };

TFontCode CodeOf(int charset, const QString& face)
{
    if (face.compare(u"Symbol", Qt::CaseInsensitive) == 0)
        return TFontCode::Symbol;
    if (charset == 2 || face.startsWith(u"Wingdings", Qt::CaseInsensitive)
        || face.compare(u"Webdings", Qt::CaseInsensitive) == 0)
        return TFontCode::Own;
    return TFontCode::CodePage;
}

// Bytes in a code page, each character that the code page lacks a replacement character;
// false when the code page is unknown.
bool Decode(iconv_t cd, const char* bytes, size_t size, std::u16string& out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t before = out.size();
    out.resize(before + size * 2 + 4);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = size;
    char* to = reinterpret_cast<char*>(out.data() + before);
    size_t toLeft = (out.size() - before) * 2;
    bool whole = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &to, &toLeft) != size_t(-1))
            break;
        if (errno == E2BIG || toLeft < 2)
            break;
        whole = false;
        const char16_t replacement = u'\uFFFD';
        std::memcpy(to, &replacement, 2);
        to += 2;
        toLeft -= 2;
        ++in;
        --inLeft;
    }
    out.resize(out.size() - toLeft / 2);
    return whole;
}

} // namespace

namespace ui_detail {

QString TMetafileText::Unit(size_t i) const
{
    if (Starts.empty())
        return i < size_t(Text.size()) ? Text.mid(qsizetype(i), 1) : QString();
    if (i + 1 >= Starts.size())
        return {};
    return Text.mid(qsizetype(Starts[i]), qsizetype(Starts[i + 1] - Starts[i]));
}

QString GlyphText(const QString& family, const std::vector<uint16_t>& glyphs)
{
    static TGlyphMaps maps;
    const std::shared_ptr<const TGlyphMap> map = maps.Of(family);
    QString text;
    text.reserve(qsizetype(glyphs.size()));
    for (const uint16_t g : glyphs)
        text.append(g < map->size() && (*map)[g] ? QChar((*map)[g]) : QChar(u' '));
    return text;
}

QString FontText(const std::string& bytes, int charset, const QString& face, std::vector<uint32_t>* starts)
{
    if (starts)
        starts->clear();
    const TFontCode code = CodeOf(charset, face);
    if (code != TFontCode::CodePage) {
        QString text;
        text.reserve(qsizetype(bytes.size()));
        for (const char byte : bytes) {
            const auto b = uint8_t(byte);
            const char16_t c = code == TFontCode::Symbol && b >= 0x20 ? kSymbolCode[b - 0x20] : 0;
            text.append(QChar(c ? c : char16_t(0xF000 + b)));
        }
        return text;
    }
    iconv_t cd = iconv_open("UTF-16LE", CodePageOf(charset));
    if (cd == iconv_t(-1))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    std::u16string out;
    Decode(cd, bytes.data(), bytes.size(), out);
    const bool multibyte = charset == 128 || charset == 129 || charset == 134 || charset == 136;
    if (starts && (multibyte || out.size() != bytes.size())) {
        // Not a character a byte: each character decoded alone, to know where each byte's start.
        out.clear();
        for (size_t at = 0; at < bytes.size();) {
            starts->push_back(uint32_t(out.size()));
            size_t n = 1;
            std::u16string one;
            while (n <= 4 && at + n <= bytes.size() && !Decode(cd, bytes.data() + at, n, one = {}))
                ++n;
            if (n > 4 || at + n > bytes.size()) {
                one.assign(1, u'\uFFFD');
                n = 1;
            }
            out += one;
            for (size_t k = 1; k < n; ++k)
                starts->push_back(uint32_t(out.size()));
            at += n;
        }
        starts->push_back(uint32_t(out.size()));
    }
    iconv_close(cd);
    return QString::fromUtf16(out.data(), qsizetype(out.size()));
}

QString StandIn(size_t index, size_t units, bool wide)
{
    // 8-bit stand-ins: printable ASCII that neither ends a CDATA section nor starts markup.
    static const QString narrow = [] {
        QString s;
        for (char16_t c = 0x21; c < 0x7F; ++c)
            if (c != u'&' && c != u'<' && c != u'>' && c != u']')
                s.append(QChar(c));
        return s;
    }();
    constexpr size_t kPrivateUse = 0xE000, kPrivateUseSize = 0x1900;
    const size_t base = wide ? kPrivateUseSize : size_t(narrow.size());
    // The index in as many digits as the text has units (the first three count), then the
    // first digit again.
    QString out;
    out.reserve(qsizetype(units));
    size_t rest = index;
    for (size_t i = 0; i < units; ++i) {
        const size_t digit = i < 3 ? rest % base : index % base;
        rest /= base;
        out.append(wide ? QChar(char16_t(kPrivateUse + digit)) : narrow[qsizetype(digit)]);
    }
    return out;
}

std::string XmlText(const QString& text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    for (const char32_t c : text.toUcs4()) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE
            || c == 0xFFFF || c > 0x10FFFF)
            continue;
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += QString::fromUcs4(&c, 1).toStdString();
    }
    return out;
}

std::string PutTextsBack(const std::string& svg, const std::vector<TMetafileText>& texts)
{
    // The texts of each stand-in, in order; the converter writes texts in their records' order,
    // so a stand-in goes to its first text after the last one put back (a text the converter left
    // out is passed over, never given to another).
    QHash<QString, std::vector<size_t>> byStandIn;
    for (size_t i = 0; i < texts.size(); ++i)
        if (!texts[i].Placeholder.isEmpty())
            byStandIn[texts[i].Placeholder].push_back(i);
    QHash<QString, size_t> taken;
    size_t after = 0;

    const QString doc = QString::fromUtf8(svg.data(), qsizetype(svg.size()));
    QXmlStreamReader xml(doc);
    QString out;
    out.reserve(doc.size());
    qsizetype copied = 0;
    // The text element being read: where its content starts, the content, whether it holds
    // character data alone.
    int depth = 0;
    qsizetype contentAt = 0;
    QString content;
    bool plain = true;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (depth > 0) {
                ++depth;
                plain = false;
            } else if (xml.name() == u"text") {
                depth = 1;
                contentAt = qsizetype(xml.characterOffset());
                content.clear();
                plain = true;
            }
        } else if (depth == 1 && token == QXmlStreamReader::Characters) {
            content += xml.text();
        } else if (depth > 0 && token == QXmlStreamReader::EndElement) {
            if (--depth > 0 || !plain)
                continue;
            auto it = byStandIn.find(content);
            if (it == byStandIn.end())
                continue;
            size_t& next = taken[content];
            while (next < it->size() && (*it)[next] < after)
                ++next;
            if (next == it->size())
                continue;
            const size_t index = (*it)[next++];
            after = index + 1;
            // The content ends where the end tag starts (the reader may have read its "<").
            const qsizetype contentEnd = doc.lastIndexOf(u"</", qsizetype(xml.characterOffset()) - 1);
            if (contentEnd < contentAt)
                continue;
            out.append(QStringView(doc).mid(copied, contentAt - copied));
            out.append(QString::fromStdString(XmlText(texts[index].Text)));
            copied = contentEnd;
        } else if (depth > 0 && token != QXmlStreamReader::Characters) {
            plain = false;
        }
    }
    if (xml.hasError())
        return svg; // the renderer refuses it as it is
    out.append(QStringView(doc).mid(copied));
    return out.toStdString();
}

} // namespace ui_detail
