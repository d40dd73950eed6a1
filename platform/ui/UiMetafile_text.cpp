// The texts of metafile pictures: bytes read in their font's code, and the texts put back into
// the converter's SVG, found by their stand-ins, as XML character data.

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>

#include <QHash>
#include <QXmlStreamReader>

#include "platform/ui/UiMetafile_p.h"

namespace {

using ui_detail::TMetafileText;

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

// A text element of the SVG that holds character data alone: where its content starts and ends
// in the document, and the content.
struct TSvgText {
    qsizetype Start = 0, End = 0;
    QString Content;
};

// The SVG's text elements of character data alone, in document order; false when the SVG is no
// well-formed XML.
bool ReadSvgTexts(const QString& doc, std::vector<TSvgText>& out)
{
    QXmlStreamReader xml(doc);
    int depth = 0; // within a text element: how deep
    bool plain = true;
    TSvgText e;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (depth > 0) {
                ++depth;
                plain = false;
            } else if (xml.name() == u"text") {
                depth = 1;
                e = {qsizetype(xml.characterOffset()), 0, {}};
                plain = true;
            }
        } else if (depth == 1 && token == QXmlStreamReader::Characters) {
            e.Content += xml.text();
        } else if (depth > 0 && token == QXmlStreamReader::EndElement) {
            if (--depth > 0 || !plain)
                continue;
            // The content ends where the end tag starts (the reader may have read its "<").
            e.End = doc.lastIndexOf(u"</", qsizetype(xml.characterOffset()) - 1);
            if (e.End >= e.Start)
                out.push_back(std::move(e));
        } else if (depth > 0 && token != QXmlStreamReader::Characters) {
            plain = false;
        }
    }
    return !xml.hasError();
}

// Which text a text element's content stands for. The converter writes texts in their records'
// order, so a stand-in goes to its first text after the last one matched (a text the converter
// left out is passed over, never given to another).
class TStandInMatcher {
public:
    explicit TStandInMatcher(const std::vector<TMetafileText>& texts) : FTexts(texts)
    {
        for (size_t i = 0; i < texts.size(); ++i)
            if (!texts[i].Placeholder.isEmpty())
                FByStandIn[texts[i].Placeholder].push_back(i);
    }
    const TMetafileText* Next(const QString& content)
    {
        auto it = FByStandIn.find(content);
        if (it == FByStandIn.end())
            return nullptr;
        size_t& next = FTaken[content];
        while (next < it->size() && (*it)[next] < FAfter)
            ++next;
        if (next == it->size())
            return nullptr;
        FAfter = (*it)[next++] + 1;
        return &FTexts[FAfter - 1];
    }

private:
    const std::vector<TMetafileText>& FTexts;
    QHash<QString, std::vector<size_t>> FByStandIn;
    QHash<QString, size_t> FTaken;
    size_t FAfter = 0;
};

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
    if (texts.empty())
        return svg;
    const QString doc = QString::fromUtf8(svg.data(), qsizetype(svg.size()));
    std::vector<TSvgText> elements;
    if (!ReadSvgTexts(doc, elements))
        return svg; // the renderer refuses it as it is
    TStandInMatcher matcher(texts);
    QString out;
    out.reserve(doc.size());
    qsizetype copied = 0;
    for (const TSvgText& e : elements) {
        const TMetafileText* text = matcher.Next(e.Content);
        if (!text)
            continue;
        out.append(QStringView(doc).mid(copied, e.Start - copied));
        out.append(XmlEscaped(text->Text));
        copied = e.End;
    }
    out.append(QStringView(doc).mid(copied));
    return out.toStdString();
}

} // namespace ui_detail
