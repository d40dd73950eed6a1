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
                auto map = std::make_shared<const TGlyphMap>(raw.isValid() ? GlyphMap(raw) : TGlyphMap());
                built = FByFont.emplace(key, std::move(map)).first;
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

// Whether a font codes its characters in a code page, or in its own code (the symbol fonts): a
// symbol font's byte is its character as the font maps it, which Qt reaches through the code of
// the same value (Qt maps it through the font's symbol character map).
bool OwnCode(int charset, const QString& face)
{
    return charset == 2 || face.compare(u"Symbol", Qt::CaseInsensitive) == 0
        || face.startsWith(u"Wingdings", Qt::CaseInsensitive) || face.compare(u"Webdings", Qt::CaseInsensitive) == 0;
}

// The converters from the code pages to UTF-16, opened once per thread (opening one costs far
// more than converting a short text); (iconv_t) -1 for a code page iconv does not know.
iconv_t Converter(const char* codePage)
{
    struct TConverters {
        std::map<std::string, iconv_t> open;
        ~TConverters()
        {
            for (const auto& [name, cd] : open)
                if (cd != iconv_t(-1))
                    iconv_close(cd);
        }
    };
    thread_local TConverters converters;
    auto it = converters.open.find(codePage);
    if (it == converters.open.end())
        it = converters.open.emplace(codePage, iconv_open("UTF-16LE", codePage)).first;
    return it->second;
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

// A text as XML character data: its characters as drawn, escaped.
QString XmlEscaped(const QString& text)
{
    const QString drawn = ui_detail::DrawnText(text);
    QString out;
    out.reserve(drawn.size());
    for (const QChar c : drawn) {
        if (c == u'&')
            out.append(u"&amp;");
        else if (c == u'<')
            out.append(u"&lt;");
        else if (c == u'>')
            out.append(u"&gt;");
        else
            out.append(c);
    }
    return out;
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
    if (OwnCode(charset, face))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    iconv_t cd = Converter(CodePageOf(charset));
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

std::string XmlText(const QString& text) { return XmlEscaped(text).toStdString(); }

QString DrawnText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(c);
            out.append(text[++i]);
        } else if (u == '\t' || u == '\n' || u == '\r') {
            out.append(u' '); // an SVG renderer draws a space for each
        } else if (u >= 0x20 && !c.isSurrogate() && u != 0xFFFE && u != 0xFFFF) {
            out.append(c);
        }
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
            out.append(XmlEscaped(texts[index].Text));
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
