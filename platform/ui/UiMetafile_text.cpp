// The texts of metafile pictures: glyph indices turned into characters through the font's own
// character map (built once per font), bytes read in their font's code page, and the texts put
// back into the converter's SVG as XML character data.

#include <iconv.h>

#include <map>
#include <mutex>

#include <QFont>
#include <QRawFont>

#include "platform/ui/UiMetafile_p.h"

namespace {

// Each glyph of a font to its first character, or 0. Built from every character of the basic
// plane the font has.
std::vector<char16_t> GlyphMap(const QString& family)
{
    const QRawFont raw = QRawFont::fromFont(QFont(family));
    if (!raw.isValid())
        return {};
    QString all;
    all.reserve(0xFFFE);
    for (char16_t c = 0x20; c < 0xFFFE; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all.append(QChar(c));
    const QList<quint32> glyphs = raw.glyphIndexesForString(all);
    std::vector<char16_t> map;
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

// The character data of a text element: characters XML cannot hold are left out.
void AppendEscaped(std::string& out, const QString& text)
{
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
}

} // namespace

namespace ui_detail {

QString GlyphText(const QString& family, const std::vector<uint16_t>& glyphs)
{
    static std::mutex lock;
    static std::map<QString, std::vector<char16_t>> maps;
    const std::lock_guard<std::mutex> guard(lock);
    auto it = maps.find(family);
    if (it == maps.end()) {
        if (maps.size() >= 64) // a picture naming ever new fonts does not grow the cache
            maps.clear();
        it = maps.emplace(family, GlyphMap(family)).first;
    }
    QString text;
    text.reserve(qsizetype(glyphs.size()));
    for (const uint16_t g : glyphs)
        text.append(g < it->second.size() && it->second[g] ? QChar(it->second[g]) : QChar(u' '));
    return text;
}

QString CharsetText(const std::string& bytes, int charset)
{
    iconv_t cd = iconv_open("UTF-16LE", CodePageOf(charset));
    if (cd == iconv_t(-1))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    std::u16string out(bytes.size() * 2 + 4, u'\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* to = reinterpret_cast<char*>(out.data());
    size_t toLeft = out.size() * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &to, &toLeft) != size_t(-1))
            break;
        if (errno == E2BIG || toLeft < 2)
            break;
        // A byte the code page has no character for: a replacement character in its place.
        const char16_t replacement = u'\uFFFD';
        std::memcpy(to, &replacement, 2);
        to += 2;
        toLeft -= 2;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.resize((out.size() * 2 - toLeft) / 2);
    return QString::fromUtf16(out.data(), qsizetype(out.size()));
}

std::string PutTextsBack(const std::string& svg, const std::vector<TMetafileText>& texts)
{
    static const std::string open = "<text", close = "</text>", cdataOpen = "<![CDATA[", cdataClose = "]]>";
    std::string out;
    out.reserve(svg.size());
    // The text the converter is at, and how much of its placeholder it has written.
    size_t next = 0, used = 0;
    size_t at = 0;
    while (true) {
        const size_t element = svg.find(open, at);
        const size_t tagEnd = element == std::string::npos ? element : svg.find('>', element);
        const size_t end = tagEnd == std::string::npos ? tagEnd : svg.find(close, tagEnd);
        if (end == std::string::npos)
            break;
        std::string_view content(svg.data() + tagEnd + 1, end - tagEnd - 1);
        if (content.size() >= cdataOpen.size() + cdataClose.size() && content.starts_with(cdataOpen)
            && content.ends_with(cdataClose))
            content = content.substr(cdataOpen.size(), content.size() - cdataOpen.size() - cdataClose.size());
        out.append(svg, at, tagEnd + 1 - at);
        bool replaced = false;
        // The converter may leave a text out: the next few are looked for too.
        for (size_t k = next; !content.empty() && !replaced && k < texts.size() && k < next + 8; ++k) {
            const TMetafileText& t = texts[k];
            const size_t from = k == next ? used : 0;
            if (t.Placeholder.size() - from < content.size() || t.Placeholder.compare(from, content.size(), content) != 0)
                continue;
            if (from == 0 && content.size() == t.Placeholder.size()) {
                AppendEscaped(out, t.Text);
            } else if (t.Units && t.Text.size() == qsizetype(t.Units)) { // a piece: its characters
                const size_t unit = t.Placeholder.size() / t.Units;
                AppendEscaped(out, t.Text.mid(qsizetype(from / unit), qsizetype(content.size() / unit)));
            } else if (from == 0) { // not one character a unit: the whole text with the first piece
                AppendEscaped(out, t.Text);
            }
            used = from + content.size();
            next = k;
            if (used == t.Placeholder.size()) {
                ++next;
                used = 0;
            }
            replaced = true;
        }
        if (!replaced)
            out.append(svg, tagEnd + 1, end - tagEnd - 1);
        at = end;
    }
    out.append(svg, at, std::string::npos);
    return out;
}

} // namespace ui_detail
