// The texts of metafile pictures: bytes read in their font's code (a code page, or a symbol
// font's own code).

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>


#include "platform/ui/UiMetafile_p.h"

namespace {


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

// The faces of symbol fonts that formula editors and Windows write, whether or not the machine
// has them.
bool SymbolFace(const QString& face)
{
    static const char16_t* const faces[] = {u"Symbol", u"Webdings", u"MT Extra", u"MT Symbol", u"Euclid Symbol",
        u"Euclid Extra", u"Euclid Math One", u"Euclid Math Two", u"Euclid Fraktur"};
    for (const char16_t* f : faces)
        if (face.compare(QStringView(f), Qt::CaseInsensitive) == 0)
            return true;
    return face.startsWith(u"Wingdings", Qt::CaseInsensitive);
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

} // namespace

namespace ui_detail {

bool OwnCode(int charset, const QString& face)
{
    return charset == 2 || SymbolFace(face) || ResolveFont(face, 400, false).Symbol;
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

QString RecordText(const std::vector<uint16_t>& units, bool wide, bool glyphs, const QString& face, int weight,
    bool italic, bool ownCode, int charset, std::vector<uint32_t>* starts)
{
    if (glyphs)
        return GlyphText(face, weight, italic, units);
    if (!wide)
        return FontText(std::string(units.begin(), units.end()), charset, face, starts);
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(units.data()), qsizetype(units.size()));
    // Windows writes a symbol font's codes as 0xF000 plus the byte.
    for (QChar& c : text)
        if (ownCode && c.unicode() >= 0xF020 && c.unicode() <= 0xF0FF)
            c = QChar(char16_t(c.unicode() - 0xF000));
    return text;
}

} // namespace ui_detail
