// Metafile pictures from outside: the program's locale, text in the records, copies, damaged
// headers and what drawing allocates.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QPainter>
#include <QRawFont>
#include <QtGui/private/qpaintengine_raster_p.h>

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiMetafilePlayer_p.h"
#include "platform/ui/UiMetafile_p.h"
#include "tests/platform/ui/UiMetafileFixture.h"

using namespace metafile_test;

namespace {

/// The process in another locale for the scope's lifetime (as Qt sets it from the environment).
class TLocaleScope {
public:
    explicit TLocaleScope(const char* name)
        : FPrevious(setlocale(LC_ALL, nullptr))
    {
        Ok = setlocale(LC_ALL, name) != nullptr;
    }
    ~TLocaleScope() { setlocale(LC_ALL, FPrevious.c_str()); }
    bool Ok = false;

private:
    std::string FPrevious;
};

/// The picture drawn stretched on a white bitmap of the given size: its pixels, row by row.
std::vector<TColor> Drawn(TGraphic& picture, int width = 80, int height = 40)
{
    TBitmap b(width, height);
    b.Canvas()->StretchDraw(TRect(0, 0, width, height), &picture);
    std::vector<TColor> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(b.Canvas()->Pixel(x, y));
    return pixels;
}

size_t Inked(const std::vector<TColor>& pixels)
{
    return size_t(std::count_if(pixels.begin(), pixels.end(), [](TColor c) { return c != clWhite; }));
}

// The glyph indices of `text` in the font `family`, as a writer that lays text out itself
// stores them.
std::u16string Glyphs(const QString& family, const QString& text)
{
    std::u16string out;
    for (quint32 g : QRawFont::fromFont(QFont(family)).glyphIndexesForString(text))
        out += char16_t(g);
    return out;
}

std::string TextEmf(const std::u16string& face, const std::u16string& text, uint32_t options = 0)
{
    TEmfWriter e(TRect(0, 0, 79, 19), TRect(0, 0, 80 * 2540 / 96, 20 * 2540 / 96));
    e.Font(1, face, -14);
    e.Select(1);
    e.Text(2, 2, text, options);
    return e.Bytes();
}

// An enhanced metafile of 8-bit text in a font of the given character set.
std::string Text8Emf(const std::u16string& face, const std::string& bytes, int charset = 1)
{
    TEmfWriter e(TRect(0, 0, 79, 19), TRect(0, 0, 80 * 2540 / 96, 20 * 2540 / 96));
    e.Font(1, face, -14, 400, false, charset);
    e.Select(1);
    e.Text8(2, 2, bytes);
    return e.Bytes();
}

// The characters of each text a metafile's records draw, as its load check plays them.
std::vector<QString> PlayedTexts(const std::string& bytes)
{
    ui_detail::TMetafileRecords records;
    const bool enhanced = bytes[0] == 1;
    EXPECT_TRUE(enhanced ? ui_detail::PrepareEnhanced(bytes, records) : ui_detail::PrepareWindows(bytes, records));
    std::vector<QString> texts;
    ui_detail::TMfCheck check;
    check.End = records.End;
    check.Texts = &texts;
    if (enhanced)
        ui_detail::CheckEnhanced(bytes, check);
    else
        ui_detail::CheckWindows(bytes, check);
    EXPECT_EQ(check.Fault, ui_detail::TMfCheck::None);
    return texts;
}

// Every text the records of a metafile draw reads `text`.
void ExpectTexts(const std::string& bytes, const QString& text)
{
    const std::vector<QString> texts = PlayedTexts(bytes);
    ASSERT_FALSE(texts.empty());
    for (const QString& t : texts)
        EXPECT_EQ(t, text);
}

// A Windows metafile page of 800 x 400 units, drawn at 800 x 400 pixels: an invisible rectangle
// over all of it (libwmf sizes its drawing by what it draws) and a font 40 units high of the
// given character set and face (bytes).
TWmfWriter WmfPage(int charset = 238, const std::string& face = "Arial")
{
    TWmfWriter w;
    w.Record(0x020B, {0, 0});
    w.Record(0x020C, {400, 800});
    w.Record(0x02FC, {0, 0xFFFF, 0x00FF, 0}); // brush 0: white
    w.Record(0x02FA, {5, 0, 0, 0, 0});        // pen 1: none
    w.Record(0x012D, {0});
    w.Record(0x012D, {1});
    w.Record(0x041B, {400, 800, 0, 0});
    WmfFont(w, charset, face, 40); // font 2
    w.Record(0x012D, {2});
    return w;
}

// EXTTEXTOUT: y, x, count, options, the text, the widths (no rectangle).
void WmfExtTextOut(TWmfWriter& w, int x, int y, const std::string& text, int options, const std::vector<int>& widths)
{
    std::vector<int> params = {y, x, int(text.size()), options};
    for (int word : WmfWords(text))
        params.push_back(word);
    params.insert(params.end(), widths.begin(), widths.end());
    w.Record(0x0A32, params);
}

// Every allocation's size while a scope lasts, seen through the sanitizer's allocation hooks
// (none without a sanitizer: the largest is then unknown).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
    void (*)(const volatile void*)) __attribute__((weak));
std::atomic<size_t> largestAllocation {0};
class TLargestAllocation {
public:
    TLargestAllocation()
    {
        largestAllocation = 0;
        static const bool installed = __sanitizer_install_malloc_and_free_hooks
            && __sanitizer_install_malloc_and_free_hooks(
                [](const volatile void*, size_t size) {
                    size_t seen = largestAllocation.load();
                    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
                    }
                },
                [](const volatile void*) {});
        Known = installed;
    }
    size_t Largest() const { return largestAllocation.load(); }
    bool Known = false;
};

} // namespace

TEST(MetafileLocale, PicturesDrawTheSameWithADecimalComma)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"Enhanced", MakeEmf()},
        {"EnhancedShifted", MakePartlyDrawnEmf()},
        {"Windows", MakeWmf()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TColor> inC, inPolish;
        {
            TLocaleScope locale("C");
            TMetafile m;
            m.LoadFromBytes(c.bytes);
            inC = Drawn(m);
        }
        {
            TLocaleScope locale("pl_PL.UTF-8");
            if (!locale.Ok)
                GTEST_SKIP() << "the pl_PL.UTF-8 locale is not generated (scripts/setup.sh makes it)";
            TMetafile m;
            m.LoadFromBytes(c.bytes);
            inPolish = Drawn(m);
            TMetafile copy;
            copy.Assign(&m);
            EXPECT_EQ(Drawn(copy), inPolish);
        }
        EXPECT_GT(Inked(inC), 0u);
        EXPECT_EQ(inPolish, inC);
    }
}

TEST(MetafileText, GlyphIndicesDrawAsTheirCharacters)
{
    const std::string glyphs = TextEmf(u"DejaVu Sans", Glyphs("DejaVu Sans", "Abc 12"), 0x10);
    TMetafile expected, m;
    expected.LoadFromBytes(TextEmf(u"DejaVu Sans", u"Abc 12"));
    m.LoadFromBytes(glyphs);
    EXPECT_GT(Inked(Drawn(expected, 160, 40)), 20u);
    EXPECT_EQ(Drawn(m, 160, 40), Drawn(expected, 160, 40));

    EXPECT_EQ(PlayedTexts(glyphs), std::vector<QString> {"Abc 12"});
}

TEST(MetafileText, NoPictureWithGlyphIndicesEndsTheProgram)
{
    // In a process of its own, where Qt has not looked fonts up yet: a picture with text in glyph
    // indices and characters no font has, read, drawn (Qt then holds fallback fonts) and read
    // again, as a band read twice reads it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TEmfWriter e(TRect(0, 0, 79, 19), TRect(0, 0, 80 * 2540 / 96, 20 * 2540 / 96));
            e.Font(1, u"Wingdings");
            e.Select(1);
            e.Text(2, 2, u"\uFFC2\uFFDF"); // characters no font here has: Qt looks for fallbacks
            e.Text(2, 10, u"\x24\x25\x26", 0x10);
            const std::string bytes = e.Bytes();
            // A text record shorter than its fixed part: its options would be read from the next
            // record (SETTEXTCOLOR, type 0x18, has the glyph-index bit).
            TEmfWriter s(TRect(0, 0, 79, 19), TRect(0, 0, 80 * 2540 / 96, 20 * 2540 / 96));
            s.Font(1, u"Wingdings");
            s.Select(1);
            s.Record(84, TEmfWriter::Ints({0, 0, 9, 9, 1, 0x3F800000, 0x3F800000, 2, 2, 2, 8}));
            s.Record(24, TEmfWriter::Ints({0}));
            const std::string shortRecord = s.Bytes();
            for (int i = 0; i < 3; ++i) {
                TMetafile m;
                m.LoadFromBytes(bytes);
                Drawn(m);
                try {
                    m.LoadFromBytes(shortRecord);
                } catch (const EFOpenError&) {
                }
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MetafileText, TextsReachThePictureInTheirOwnCharacters)
{
    const QString polish = QString::fromUtf16(u"Zażółć & <gęś> ]]> \"ok\"");
    const struct {
        const char* name;
        std::string bytes;
        QString text;
    } cases[] = {
        // cp1250 bytes of the Polish text, in a Central European font and in the default one.
        {"WindowsCentralEuropean", WmfFile(WmfText("Za\xBF\xF3\xB3\xE6 & <g\xEA\x9C> ]]> \"ok\""), true, 160, 80), polish},
        {"WindowsDefault", WmfFile(WmfText("Za\xBF\xF3\xB3\xE6 & <g\xEA\x9C> ]]> \"ok\"", 1), true, 160, 80), polish},
        {"WindowsWestern", WmfFile(WmfText("caf\xE9 \x80", 0), true, 160, 80), QString::fromUtf16(u"café €")},
        {"Enhanced", TextEmf(u"DejaVu Sans", polish.toStdU16String()), polish},
        {"EnhancedFaceNameWithQuotes", TextEmf(u"A\"b&<c>", u"x < y"), "x < y"},
        // Control characters are drawn as spaces.
        {"EnhancedControlCharacters", TextEmf(u"DejaVu Sans", u"a\x01\x1F" u"b\uFFFE"), QString::fromUtf16(u"a  b\uFFFE")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile m;
        ASSERT_NO_THROW(m.LoadFromBytes(c.bytes));
        EXPECT_GT(Inked(Drawn(m, 160, 40)), 10u);
        ExpectTexts(c.bytes, c.text);
    }
}

TEST(MetafileText, EveryWindowsTextDrawsItsOwnCharacters)
{
    // "Zażółć gęślą" with a width for each character (or a width and a height), then a text of
    // its own. Options other than opaque or clipped come with no rectangle.
    const std::string polish = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9";
    const std::vector<int> widths(polish.size(), 24);
    std::vector<int> pairs;
    for (int width : widths)
        pairs.insert(pairs.end(), {width, 0});
    auto picture = [&](int options, const std::vector<int>& dx) {
        TWmfWriter w = WmfPage();
        WmfExtTextOut(w, 20, 40, polish, options, dx);
        WmfTextOut(w, 20, 200, "A & B < C");
        return WmfFile(w, true, 800, 400);
    };
    TMetafile expected;
    expected.LoadFromBytes(picture(0, widths));
    const std::vector<TColor> drawn = Drawn(expected, 400, 200);
    EXPECT_GT(Inked(drawn), 200u);
    const struct {
        const char* name;
        int options;
        std::vector<int> dx;
    } cases[] = {{"ReadingOrder", 0x80, widths}, {"WidthsAndHeights", 0x2000, pairs}, {"Both", 0x2080, pairs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile m;
        ASSERT_NO_THROW(m.LoadFromBytes(picture(c.options, c.dx)));
        EXPECT_EQ(Drawn(m, 400, 200), drawn);
        EXPECT_EQ(PlayedTexts(picture(c.options, c.dx)),
            (std::vector<QString> {QString::fromUtf16(u"Zażółć gęślą"), "A & B < C"}));
    }

    // A zero byte in a text placed character by character: the characters after it are drawn too,
    // none ending the text.
    TWmfWriter zero = WmfPage();
    WmfExtTextOut(zero, 20, 40, std::string("a\0<b>", 5), 0, std::vector<int>(5, 24));
    TMetafile withZero;
    ASSERT_NO_THROW(withZero.LoadFromBytes(WmfFile(zero, true, 800, 400)));
    EXPECT_GT(Inked(Drawn(withZero, 400, 200)), 20u);
}

TEST(MetafileText, AlignedWindowsTextsAreMeasuredAsThemselves)
{
    // Right-aligned texts end at x = 500, centred ones are centred on it.
    // A text placed by its widths ends where they say (each width here is a W's).
    const struct {
        const char* name;
        int align;
        std::string text;
        bool widths;
    } cases[] = {{"RightWide", 2, "WWWWWW", false}, {"RightNarrow", 2, "iiiiiiiiiiii", false},
        {"CentredWide", 6, "WWWWWW", false}, {"CentredNarrow", 6, "iiiiiiiiiiii", false},
        {"RightPolish", 2, "\xA3\xF3" "d\x9F", false}, {"RightWithATab", 2, "WW\tWW", false},
        {"RightWithWidths", 2, "WWWWWW", true},
        {"CentredWithWidths", 6, "WWWWWW", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWmfWriter w = WmfPage();
        w.Record(0x012E, {c.align});
        if (c.widths)
            WmfExtTextOut(w, 500, 150, c.text, 0, std::vector<int>(c.text.size(), 38));
        else
            WmfTextOut(w, 500, 150, c.text);
        TMetafile m;
        m.LoadFromBytes(WmfFile(w, true, 800, 400));
        TBitmap b(800, 400);
        b.Canvas()->StretchDraw(TRect(0, 0, 800, 400), &m);
        int left = 800, right = -1;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 800; ++x)
                if (b.Canvas()->Pixel(x, y) != clWhite) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0);
        if (c.align == 2) {
            EXPECT_NEAR(right, 500, 6);
        } else {
            EXPECT_NEAR((left + right) / 2.0, 500, 6);
        }
    }
}

TEST(MetafileText, CharactersAreReadInTheirFontsCode)
{
    // Glyph indices of 128 and above, as 8-bit text.
    const QRawFont dejaVu = QRawFont::fromFont(QFont("DejaVu Sans"));
    QString high;
    std::string highGlyphs;
    for (char16_t ch = 0xC0; ch < 0x180 && high.size() < 3; ++ch) {
        const QList<quint32> g = dejaVu.glyphIndexesForString(QString(QChar(ch)));
        if (g.size() == 1 && g[0] >= 128 && g[0] < 256) {
            high.append(QChar(ch));
            highGlyphs += char(g[0]);
        }
    }
    ASSERT_EQ(high.size(), 3);
    TEmfWriter glyphs(TRect(0, 0, 79, 19), TRect(0, 0, 80 * 2540 / 96, 20 * 2540 / 96));
    glyphs.Font(1, u"DejaVu Sans", -14);
    glyphs.Select(1);
    glyphs.Text8(2, 2, highGlyphs, 0x10);

    // Symbol fonts: "α β ≠ ≤ √ π ⎛⎞" in the Symbol font's code, each byte the character of that
    // value, which Qt maps through the font's own character map.
    const std::string symbolBytes = "a b \xB9 \xA3 \xD6 p \xE6\xF6";
    const QString symbols = QString::fromLatin1(symbolBytes.data(), qsizetype(symbolBytes.size()));
    const struct {
        const char* name;
        std::string bytes;
        QString text;
    } cases[] = {
        {"SymbolCharset", WmfFile(WmfText(symbolBytes, 2, "Symbol"), true, 160, 80), symbols},
        {"SymbolFace", WmfFile(WmfText(symbolBytes, 0, "Symbol"), true, 160, 80), symbols},
        {"Wingdings", WmfFile(WmfText("J\xFC", 2, "Wingdings"), true, 160, 80), QString::fromLatin1("J\xFC")},
        {"WebdingsDefaultCharset", WmfFile(WmfText("a", 1, "Webdings"), true, 160, 80), QString("a")},
        {"OtherSymbolCharsetFont", WmfFile(WmfText("\xB9", 2, "MT Extra"), true, 160, 80), QString::fromLatin1("\xB9")},
        // Formula editors' symbol faces in the default character set, and a font whose own
        // character map is a symbol one.
        {"EuclidSymbolDefaultCharset", WmfFile(WmfText("\xB9\xA3", 1, "Euclid Symbol"), true, 160, 80),
            QString::fromLatin1("\xB9\xA3")},
        {"MtExtraDefaultCharset", WmfFile(WmfText("\xEC\xEF", 1, "MT Extra"), true, 160, 80), QString::fromLatin1("\xEC\xEF")},
        {"EnhancedEuclidExtra", Text8Emf(u"Euclid Extra", "\xEC\xEF"), QString::fromLatin1("\xEC\xEF")},
        {"EnhancedEuclidMathOne", Text8Emf(u"Euclid Math One", "\xB9"), QString::fromLatin1("\xB9")},
        {"SymbolCharacterMap", WmfFile(WmfText("\xB9\xA3", 238, "D050000L"), true, 160, 80), QString::fromLatin1("\xB9\xA3")},
        {"TextFontStaysInItsCodePage", Text8Emf(u"DejaVu Sans", "\xB9\xA3"), QString::fromUtf16(u"ąŁ")},
        {"ShiftJisFace", WmfFile(WmfText("\x93\xFA\x96\x7B", 128, "\x82\x6C\x82\x72 \x96\xBE\x92\xA9"), true, 160, 80),
            QString::fromUtf16(u"日本")},
        {"CyrillicFace", WmfFile(WmfText("\xCF\xF0\xE8", 204, "\xC0\xF0\xE8\xE0\xEB"), true, 160, 80),
            QString::fromUtf16(u"При")},
        {"BlankFace", WmfFile(WmfText("ok", 238, "   "), true, 160, 80), "ok"},
        {"EnhancedHighGlyphIndices", glyphs.Bytes(), high},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile m;
        EXPECT_NO_THROW(m.LoadFromBytes(c.bytes));
        ExpectTexts(c.bytes, c.text);
    }

    // "≠ ≤ ≡ ∞" in the Symbol font draw (in a code page they are letters the font does not have).
    TMetafile symbol;
    symbol.LoadFromBytes(WmfFile(WmfText("\xB9\xA3\xBA\xA5", 2, "Symbol"), true, 160, 80));
    EXPECT_GT(Inked(Drawn(symbol, 160, 80)), 40u);
}

TEST(MetafileText, WindowsFacesDrawInTheFontTheirTextsAreReadFor)
{
    // A Symbol face in another case draws its symbols, and the symbol faces the machine lacks
    // draw the characters of their codes in the text font that stands for a face it lacks.
    const std::string symbols = "a b \xB9 \xA3 \xD6 p"; // α β ≠ ≤ √ π in Symbol
    const struct {
        const char* face;
        int charset;
        std::string bytes;
        const char* drawnAs; // a face drawing the same text as the face should
        int drawnAsCharset;
    } cases[] = {
        {"SYMBOL", 2, symbols, "Symbol", 2},
        {"symbol", 0, symbols, "Symbol", 2},
        {"Wingdings", 2, "J\xFC", "Font 6719", 0},
        {"Wingdings 2", 2, "J\xFC", "Font 6719", 0},
        {"Wingdings 3", 2, "J\xFC", "Font 6719", 0},
        {"Euclid Symbol", 1, "\xB9\xA3", "Font 6719", 0},
        {"MT Symbol", 0, "\xB9\xA3", "Font 6719", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        TMetafile face, drawnAs;
        face.LoadFromBytes(WmfFile(WmfText(c.bytes, c.charset, c.face), true, 160, 80));
        drawnAs.LoadFromBytes(WmfFile(WmfText(c.bytes, c.drawnAsCharset, c.drawnAs), true, 160, 80));
        const std::vector<TColor> drawn = Drawn(face, 160, 80);
        EXPECT_GT(Inked(drawn), 20u);
        EXPECT_TRUE(drawn == Drawn(drawnAs, 160, 80));
    }
}

TEST(MetafileText, SymbolCharsetFacesTheMachineLacksDrawAsWindowsMapsThem)
{
    // Windows draws a face it lacks in a font of the character set asked for: a formula editor's
    // symbol faces, whose codes are Symbol's, draw Symbol's "≠ α β"; a dingbat face, or one asked
    // for in the default character set, draws the characters of its codes in a text font.
    const std::string codes = "\xB9 a b";
    const struct {
        const char* name;
        bool enhanced;
        const char* face;
        int charset;
        const char* drawnAs; // a face drawing what the face should (in ISO 8859-1: charset 0)
        int drawnAsCharset;
    } cases[] = {
        {"WindowsEuclidSymbol", false, "Euclid Symbol", 2, "Symbol", 2},
        {"WindowsMtSymbol", false, "MT Symbol", 2, "Symbol", 2},
        {"EnhancedEuclidSymbol", true, "Euclid Symbol", 2, "Symbol", 2},
        {"EnhancedMtSymbol", true, "MT Symbol", 2, "Symbol", 2},
        {"WindowsWingdings", false, "Wingdings", 2, "Font 6719", 0},
        {"EnhancedWingdings", true, "Wingdings", 2, "Font 6719", 0},
        {"WindowsDefaultCharset", false, "Euclid Symbol", 1, "Font 6719", 0},
        {"EnhancedDefaultCharset", true, "Euclid Symbol", 1, "Font 6719", 0},
    };
    auto picture = [&codes](bool enhanced, const char* face, int charset) {
        TMetafile m;
        const std::string name(face);
        m.LoadFromBytes(enhanced ? Text8Emf(std::u16string(name.begin(), name.end()), codes, charset)
                                 : WmfFile(WmfText(codes, charset, face), true, 160, 80));
        return Drawn(m, 160, enhanced ? 40 : 80);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TColor> drawn = picture(c.enhanced, c.face, c.charset);
        EXPECT_GT(Inked(drawn), 20u);
        EXPECT_TRUE(drawn == picture(c.enhanced, c.drawnAs, c.drawnAsCharset));
        if (std::string(c.drawnAs) == "Symbol") { // Symbol's glyphs are no letters
            EXPECT_FALSE(drawn == picture(c.enhanced, c.face, 1));
        }
    }
}

TEST(MetafileText, SymbolFontTextsInUtf16KeepTheirSymbols)
{
    // Windows writes a symbol font's code as 0xF000 plus the byte: "β [-]" and "≠" in Symbol.
    const struct {
        const char* name;
        std::u16string face, text;
        QString expected;
    } cases[] = {
        {"Symbol", u"Symbol", u"\uF062 [-]", "b [-]"},
        {"FormulaFace", u"Euclid Symbol", u"\uF0B9\uF0A3", QString::fromLatin1("\xB9\xA3")},
        {"BelowTheSymbolCodes", u"Symbol", u"\uF01F\uF100", QString::fromUtf16(u"\uF01F\uF100")},
        {"TextFont", u"DejaVu Sans", u"\uF062", QString::fromUtf16(u"\uF062")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectTexts(TextEmf(c.face, c.text), c.expected);
    }
    // The β draws: Qt has no glyph for U+F062.
    TMetafile beta;
    beta.LoadFromBytes(TextEmf(u"Symbol", u"\uF062\uF062\uF062"));
    EXPECT_GT(Inked(Drawn(beta, 160, 40)), 30u);
}

TEST(MetafileText, GlyphIndicesAreReadInTheFontTheyAreDrawnWith)
{
    // Bold and slanted faces whose files order their glyphs otherwise than the upright one; a
    // face the machine lacks too, once another such face is known upright in that weight.
    const struct {
        const char* family;
        int weight;
        bool italic;
    } cases[] = {{"DejaVu Serif", 700, false}, {"DejaVu Sans", 700, true}, {"Font 4901", 700, true}};
    ui_detail::GlyphText("Font 4900", 700, false, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        QFont drawn(c.family);
        drawn.setWeight(QFont::Weight(c.weight));
        drawn.setItalic(c.italic);
        const QRawFont upright = QRawFont::fromFont(QFont(c.family)), raw = QRawFont::fromFont(drawn);
        // Characters each the first of its glyph in the drawn font, whose glyph differs upright.
        QString all, text;
        for (char16_t ch = 0x20; ch < 0x3000; ++ch)
            all.append(QChar(ch));
        const QList<quint32> glyphs = raw.glyphIndexesForString(all), plain = upright.glyphIndexesForString(all);
        std::set<quint32> seen;
        for (qsizetype i = 0; i < all.size() && text.size() < 6; ++i)
            if (glyphs[i] != 0 && seen.insert(glyphs[i]).second && plain[i] != glyphs[i] && plain[i] != 0)
                text.append(all[i]);
        ASSERT_EQ(text.size(), 6);
        std::u16string indices;
        for (quint32 g : raw.glyphIndexesForString(text))
            indices += char16_t(g);
        TEmfWriter e(TRect(0, 0, 79, 19), TRect(0, 0, 80 * 2540 / 96, 20 * 2540 / 96));
        e.Font(1, QString(c.family).toStdU16String(), -14, c.weight, c.italic);
        e.Select(1);
        e.Text(2, 2, indices, 0x10);
        ExpectTexts(e.Bytes(), text);
    }
}

TEST(MetafileText, EachFaceDrawsInTheFamilyQtHasForIt)
{
    // A face the machine lacks, an alias, a symbol face and a bold one: Qt has a family for each,
    // and each draws.
    const struct {
        std::u16string face;
        int weight;
    } cases[] = {{u"Font 4711", 400}, {u"Arial", 400}, {u"Symbol", 400}, {u"DejaVu Serif", 700}};
    for (const auto& c : cases) {
        const QString face = QString::fromStdU16String(c.face);
        SCOPED_TRACE(face.toStdString());
        TEmfWriter e(TRect(0, 0, 79, 19), TRect(0, 0, 80 * 2540 / 96, 20 * 2540 / 96));
        e.Font(1, c.face, -14, c.weight);
        e.Select(1);
        e.Text(2, 2, u"Ab\uF062");
        ASSERT_FALSE(ui_detail::ResolveFont(face, c.weight, false).Family.isEmpty());
        TMetafile m;
        m.LoadFromBytes(e.Bytes());
        EXPECT_GT(Inked(Drawn(m, 160, 40)), 20u);
    }
}

TEST(MetafileText, EachFaceComesToTheFamilyQtDrawsItWith)
{
    // Faces the machine lacks share what fontconfig substitutes for them; the faces first looked
    // up must not decide the others: an empty face, a list of families, aliases of other kinds
    // of font (in other cases and blanks too), and slanted or bold forms each come to the family
    // Qt itself picks.
    const struct {
        QString face;
        int weight;
        bool italic;
    } cases[] = {{"", 400, false}, {"Font 4801", 400, false}, {"DejaVu Serif, Font 4802", 400, false},
        {"Times New Roman", 400, false}, {"Courier New", 700, false}, {"Font 4803", 400, true},
        {" Font 4804 ", 400, false}, {"Helvetica", 400, true}, {"Font 4805", 700, false}, {"Symbol", 400, false},
        {"COURIER NEW", 400, false}, {"TimesNewRoman", 400, false}, {"Font 4806", 700, true}, {"Monospace", 400, false}};
    std::vector<QString> resolved;
    for (const auto& c : cases)
        resolved.push_back(ui_detail::ResolveFont(c.face, c.weight, c.italic).Family);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].face.toStdString());
        QFont font(cases[i].face);
        font.setWeight(QFont::Weight(cases[i].weight));
        font.setItalic(cases[i].italic);
        EXPECT_EQ(resolved[i].toStdString(), QRawFont::fromFont(font).familyName().toStdString());
    }
}

TEST(MetafileText, TextsPlacedCharacterByCharacterKeepTheirCharacters)
{
    // EXTTEXTOUT with a width for each character: y, x, count, options, text, widths.
    auto withWidths = [](const std::string& text) {
        TWmfWriter body = WmfText("-");
        std::vector<int> params = {30, 4, int(text.size()), 0};
        for (int w : WmfWords(text))
            params.push_back(w);
        for (size_t i = 0; i < text.size(); ++i)
            params.push_back(14);
        body.Record(0x0A32, params);
        return WmfFile(body, true, 160, 80);
    };
    TMetafile narrow, wide;
    narrow.LoadFromBytes(withWidths("iii"));
    wide.LoadFromBytes(withWidths("WWW"));
    EXPECT_NE(Drawn(narrow, 160, 80), Drawn(wide, 160, 80));
    EXPECT_GT(Inked(Drawn(wide, 160, 80)), Inked(Drawn(narrow, 160, 80)));
}

TEST(MetafileRecords, ANewObjectTakesTheLowestFreeSlot)
{
    // Fonts in slots 0, 1, 2 (Russian, Greek, Central European); 1 and 0 deleted; a Greek font
    // then takes slot 0 and a Russian one slot 1, which each text selects.
    TWmfWriter body;
    WmfFont(body, 204);
    WmfFont(body, 161);
    WmfFont(body, 238);
    body.Record(0x01F0, {1});
    body.Record(0x01F0, {0});
    WmfFont(body, 161);
    WmfFont(body, 204);
    body.Record(0x012D, {1});
    WmfTextOut(body, 10, 10, "\xC4\xE0");
    body.Record(0x012D, {0});
    WmfTextOut(body, 10, 10, "\xC4\xE1");
    EXPECT_EQ(PlayedTexts(WmfFile(body, true)),
        (std::vector<QString> {QString::fromUtf16(u"\u0414\u0430"), QString::fromUtf16(u"\u0394\u03B1")}));
}

TEST(MetafileRecords, ARegionLibwmfCannotReadCostsItsRecordOnly)
{
    // Regions of one scan from 2, 2 to 8, 8, deleted at once (so the picture's objects keep their
    // slots): as libwmf reads them (a four-byte object count), and with the object count in two
    // bytes (libwmf then reads past the record).
    auto picture = [](bool wide) {
        std::vector<int> region = {0, 6, 0, 0, 34, 1, 2, 2, 2, 8, 8, 2, 2, 8, 2, 8, 2};
        if (!wide)
            region.erase(region.begin() + 2);
        TWmfWriter body;
        body.Record(0x06FF, region);
        body.Record(0x01F0, {0});
        std::string bytes = MakeWmf();
        return bytes.substr(0, 40) + body.Out + bytes.substr(40);
    };
    TMetafile plain;
    plain.LoadFromBytes(MakeWmf());
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"AsLibwmfReadsIt", picture(true)}, {"ObjectCountInTwoBytes", picture(false)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile m;
        ASSERT_NO_THROW(m.LoadFromBytes(c.bytes));
        EXPECT_EQ(Drawn(m), Drawn(plain));
    }
}

TEST(MetafileRecords, ASmallTextRecordNearTheEndDraws)
{
    // SMALLTEXTOUT at 2, 2 without a clip rectangle, in 8-bit characters: x, y, count, options,
    // graphics mode, scales, text; the last record before the end.
    auto picture = [](size_t commentAfter) {
        TEmfWriter e(TRect(0, 0, 79, 19), TRect(0, 0, 80 * 2540 / 96, 20 * 2540 / 96));
        e.Font(1, u"DejaVu Sans", -14);
        e.Select(1);
        e.Record(108, TEmfWriter::Ints({2, 2, 4, 0x300, 1, 0x3F800000, 0x3F800000}) + "Abcd");
        if (commentAfter)
            e.Record(70, TEmfWriter::Ints({int(commentAfter)}) + std::string(commentAfter, '\0'));
        return e.Bytes();
    };
    TMetafile nearEnd, farFromEnd;
    ASSERT_NO_THROW(nearEnd.LoadFromBytes(picture(0)));
    farFromEnd.LoadFromBytes(picture(4000));
    EXPECT_GT(Inked(Drawn(farFromEnd, 160, 40)), 10u);
    EXPECT_EQ(Drawn(nearEnd, 160, 40), Drawn(farFromEnd, 160, 40));
}

TEST(MetafileRecords, EmfPlusRecordsAreReadWithinTheirComment)
{
    // The last comment before the end record says its data runs on, and its EMF+ record's size
    // leads to the very end of the file: libemf2svg reads the next record's header from there.
    TEmfWriter e(TRect(0, 0, 39, 19), TRect(0, 0, 40 * 2540 / 96, 20 * 2540 / 96));
    e.Brush(1, 0xFF0000);
    e.Select(1);
    e.Rectangle(TRect(0, 0, 41, 21));
    e.Record(70, TEmfWriter::Ints({64, 0x2B464D45, 0x4002, 32, 0})); // "EMF+", end of file, 32 bytes
    TMetafile m;
    try {
        m.LoadFromBytes(e.Bytes());
    } catch (const EFOpenError&) {
    }
    if (!m.Empty()) {
        EXPECT_EQ(Drawn(m)[20 * 80 + 40], clBlue);
    }
}

TEST(MetafileBitmaps, DrawAsTheirRecordsSay)
{
    // Each picture, 40 x 20, has a bitmap (or a rectangle filled with a bitmap brush) on its left
    // half and a blue rectangle on its right half.
    std::string monoPattern;
    for (int row = 0; row < 8; ++row)
        monoPattern += std::string(row % 2 ? "\x55\0\0\0" : "\xAA\0\0\0", 4);
    const std::string paletteIndices("\0\0\1\0", 4); // DIB_PAL_COLORS: 16-bit indices
    // 8 bits, no colour count, a table of 16 colours: 256 were due.
    const std::string shortTable = Dib(2, 2, 8, 0, std::string(16 * 4, '\x40'), std::string(8, '\0'));
    // 1 bit, no colour count: red and green.
    const std::string twoColours
        = Dib(2, 1, 1, 0, std::string("\0\0\xFF\0\0\xFF\0\0", 8), std::string("\x40\0\0\0", 4));
    auto emf = [](const std::function<void(TEmfWriter&)>& left) {
        TEmfWriter e(TRect(0, 0, 39, 19), TRect(0, 0, 40 * 2540 / 96, 20 * 2540 / 96));
        left(e);
        e.Brush(2, 0xFF0000);
        e.Select(2);
        e.Rectangle(TRect(20, 0, 41, 21));
        return e.Bytes();
    };
    auto emfBitmap = [&](const std::string& dib, int bmiSize) {
        return emf([&](TEmfWriter& e) {
            e.Record(81, TEmfWriter::Ints({0, 0, 19, 19, 0, 0, 0, 0, 2, 2, 80, bmiSize, 80 + bmiSize,
                             int(dib.size()) - bmiSize, 0, 0xCC0020, 20, 20}) + dib);
        });
    };
    // The blue brush takes the lowest free slot: 2 after a pattern brush, else 1.
    auto wmf = [](const std::function<void(TWmfWriter&)>& left, int blueSlot = 2) {
        TWmfWriter w;
        w.Record(0x020B, {0, 0});
        w.Record(0x020C, {kHeight, kWidth});
        w.Record(0x02FA, {5, 0, 0, 0, 0}); // no pen
        w.Record(0x012D, {0});
        left(w);
        w.Record(0x02FC, {0, 0x0000, 0x00FF, 0});
        w.Record(0x012D, {blueSlot});
        w.Record(0x041B, {kHeight + 1, kWidth + 1, 0, kWidth / 2});
        return WmfFile(w, true);
    };
    auto wmfBitmap = [&](const std::string& dib) {
        return wmf([&](TWmfWriter& w) {
            std::vector<int> params = {0x0020, 0x00CC, 0, 2, 2, 0, 0, 20, 20, 0, 0};
            for (int v : WmfWords(dib))
                params.push_back(v);
            w.Record(0x0F43, params);
        }, 1);
    };
    const struct {
        const char* name;
        std::string bytes;
        std::vector<TColor> left; // the colours the left half may have
    } cases[] = {
        {"EnhancedMonoBrushInPaletteColours", emf([&](TEmfWriter& e) {
             const std::string dib = Dib(8, 8, 1, 0, paletteIndices, monoPattern);
             e.Record(93, TEmfWriter::Ints({1, 1, 32, 44, 76, 32}) + dib);
             e.Select(1);
             e.Rectangle(TRect(0, 0, 21, 21));
         }), {clBlack, clWhite}},
        {"WindowsPatternBrushInPaletteColours", wmf([&](TWmfWriter& w) {
             std::vector<int> params = {5, 1};
             for (int v : WmfWords(Dib(8, 8, 1, 0, paletteIndices, monoPattern)))
                 params.push_back(v);
             w.Record(0x0142, params);
             w.Record(0x012D, {1});
             w.Record(0x041B, {kHeight + 1, kWidth / 2 + 1, 0, 0});
         }), {clBlack, clWhite}},
        // A pattern brush of an old device-dependent bitmap (8 x 8 of 1 bit) where a
        // device-independent one belongs, or of a bitmap of no depth there is: a hollow brush in
        // its slot.
        {"WindowsPatternBrushOfAnOldBitmap", wmf([&](TWmfWriter& w) {
             std::vector<int> params = {3, 0, 0, 8, 8, 2, 0x0101}; // BS_PATTERN; type, size, row, planes, bits
             for (int v : WmfWords(monoPattern.substr(0, 16)))
                 params.push_back(v);
             w.Record(0x0142, params);
             w.Record(0x012D, {1});
             w.Record(0x041B, {kHeight + 1, kWidth / 2 + 1, 0, 0});
         }), {clWhite}},
        {"WindowsPatternBrushOfABitmapOfNoDepth", wmf([&](TWmfWriter& w) {
             std::vector<int> params = {5, 0};
             for (int v : WmfWords(Dib(8, 8, 3, 0, "", monoPattern)))
                 params.push_back(v);
             w.Record(0x0142, params);
             w.Record(0x012D, {1});
             w.Record(0x041B, {kHeight + 1, kWidth / 2 + 1, 0, 0});
         }), {clWhite}},
        {"EnhancedBitmapWithAShortColourTable", emfBitmap(shortTable, 40 + 64), {clWhite}},
        {"WindowsBitmapWithAShortColourTable", wmfBitmap(shortTable), {clWhite}},
        {"WindowsBitmapWithoutAColourCount", wmfBitmap(twoColours), {clRed, clLime}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile m;
        EXPECT_NO_THROW(m.LoadFromBytes(c.bytes));
        if (m.Empty())
            continue;
        TBitmap b(80, 40);
        b.Canvas()->StretchDraw(TRect(0, 0, 80, 40), &m);
        EXPECT_EQ(b.Canvas()->Pixel(60, 20), clBlue);
        std::set<TColor> seen;
        for (int y = 4; y < 36; ++y)
            for (int x = 4; x < 36; ++x)
                seen.insert(b.Canvas()->Pixel(x, y));
        for (TColor color : seen)
            EXPECT_TRUE(std::count(c.left.begin(), c.left.end(), color)) << std::hex << color;
    }
}

namespace {

// A Windows metafile of a blue rectangle and whatever `before` sets first, with a placeable
// header of the box `box` at `inch` units an inch (none when `inch` is 0).
std::string FramedWmf(TRect box, int inch, const std::function<void(TWmfWriter&)>& before, TRect rectangle)
{
    TWmfWriter body;
    before(body);
    body.Record(0x02FA, {5, 0, 0, 0, 0}); // no pen
    body.Record(0x012D, {0});
    body.Record(0x02FC, {0, 0x0000, 0x00FF, 0});
    body.Record(0x012D, {1});
    body.Record(0x041B, {rectangle.Bottom, rectangle.Right, rectangle.Top, rectangle.Left});
    std::string bytes = WmfFile(body, inch != 0);
    if (inch) {
        const int words[] = {box.Left, box.Top, box.Right, box.Bottom, inch};
        for (int i = 0; i < 5; ++i) {
            bytes[6 + 2 * i] = char(words[i] & 0xFF);
            bytes[7 + 2 * i] = char((words[i] >> 8) & 0xFF);
        }
    }
    return bytes;
}

} // namespace

TEST(MetafileFrame, TheDrawingKeepsItsPlaceInItsFrame)
{
    // Pictures of 100 x 60 pixels whose blue rectangle fills only a part of the frame: from 20, 10
    // to 40, 30 in the picture's pixels.
    auto window = [](int x, int y, int width, int height) {
        return [=](TWmfWriter& w) {
            w.Record(0x020B, {y, x});
            w.Record(0x020C, {height, width});
        };
    };
    const auto none = [](TWmfWriter&) {};
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        // The box is the frame: 1000 x 600 units at 960 an inch.
        {"PlaceableWindowAsTheBox",
            FramedWmf(TRect(0, 0, 1000, 600), 960, window(0, 0, 1000, 600), TRect(200, 100, 400, 300))},
        {"PlaceableWithoutAWindow",
            FramedWmf(TRect(-500, 100, 500, 700), 960, none, TRect(-300, 200, -100, 400))},
        // The window, in units of its own, maps onto the box (as formula editors write them).
        {"PlaceableWindowOfOtherUnits",
            FramedWmf(TRect(0, 0, 100, 60), 96, window(0, 0, 2000, 1200), TRect(400, 200, 800, 600))},
        // The window turned upside down: y grows upwards from its origin at the bottom.
        {"PlaceableWindowUpsideDown",
            FramedWmf(TRect(0, 0, 1000, 600), 960, window(0, 600, 1000, -600), TRect(200, 500, 400, 300))},
        // Without a placeable header the window is the frame, in points when it is small.
        {"PlainWindow", FramedWmf(TRect(), 0, window(10, 20, 75, 45), TRect(25, 27, 40, 42))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile m;
        ASSERT_NO_THROW(m.LoadFromBytes(c.bytes));
        EXPECT_EQ(m.Width(), 100);
        EXPECT_EQ(m.Height(), 60);
        TBitmap b(100, 60);
        b.Canvas()->StretchDraw(TRect(0, 0, 100, 60), &m);
        EXPECT_EQ(b.Canvas()->Pixel(30, 20), clBlue);
        for (const auto& [x, y] : {std::pair{17, 20}, {43, 20}, {30, 7}, {30, 33}, {70, 45}})
            EXPECT_EQ(b.Canvas()->Pixel(x, y), clWhite) << x << ", " << y;
    }

    // Without a window nor a placeable header the drawing's bounds are the frame.
    TMetafile bounds;
    bounds.LoadFromBytes(FramedWmf(TRect(), 0, none, TRect(200, 100, 400, 300)));
    TBitmap b(100, 60);
    b.Canvas()->StretchDraw(TRect(0, 0, 100, 60), &bounds);
    EXPECT_EQ(b.Canvas()->Pixel(5, 5), clBlue);
    EXPECT_EQ(b.Canvas()->Pixel(95, 55), clBlue);
}

TEST(MetafileFrame, TheEnhancedWalkGivesThePicturesSize)
{
    // The frame in 0.01 mm on a reference device of 96 pixels per inch, or without one the bounds.
    auto mm = [](int pixels) { return pixels * 2540 / 96; };
    const struct {
        const char* name;
        TRect bounds, frame;
        int width, height;
    } cases[] = {
        {"Framed", TRect(0, 0, 39, 19), TRect(0, 0, mm(40), mm(20)), 40, 20},
        {"ShiftedBounds", TRect(24, 4, 36, 16), TRect(0, 0, mm(40), mm(20)), 40, 20},
        {"FrameAwayFromTheOrigin", TRect(10, 10, 49, 29), TRect(mm(10), mm(10), mm(50), mm(30)), 40, 20},
        {"BoundsOfNoWidth", TRect(5, 5, 5, 20), TRect(0, 0, mm(40), mm(20)), 40, 20},
        {"BoundsOnly", TRect(0, 0, 79, 19), TRect(0, 0, 0, 0), 80, 20},
        {"FrameTooLarge", TRect(0, 0, 9, 9), TRect(0, 0, 2000000000, 100), 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TEmfWriter e(c.bounds, c.frame);
        e.Rectangle(TRect(1, 1, 5, 5));
        ui_detail::TMetafileRecords records;
        ASSERT_TRUE(ui_detail::PrepareEnhanced(e.Bytes(), records));
        EXPECT_EQ(records.View.Width, c.width);
        EXPECT_EQ(records.View.Height, c.height);
    }
}

namespace {

// A plain picture (no placeable header, no window) of a 1000 x 600 rectangle and, unless `align`
// is negative, "WWWW" 40 units high (about 150 units wide) at x, 300 in that alignment, placed
// whole or by widths of 38 units.
std::string PlainTextPicture(int align, int x = 900, bool widths = false)
{
    TWmfWriter body;
    body.Record(0x02FA, {5, 0, 0, 0, 0}); // pen 0: none
    body.Record(0x012D, {0});
    body.Record(0x02FC, {0, 0x0000, 0x00FF, 0}); // brush 1: blue
    body.Record(0x012D, {1});
    body.Record(0x041B, {600, 1000, 0, 0});
    if (align >= 0) {
        WmfFont(body, 238, "Arial", 40);
        body.Record(0x012D, {2});
        body.Record(0x012E, {align});
        if (widths)
            WmfExtTextOut(body, x, 300, "WWWW", 0, std::vector<int>(4, 38));
        else
            WmfTextOut(body, x, 300, "WWWW");
    }
    return WmfFile(body, false);
}

} // namespace

TEST(MetafileFrame, TextsWithinTheDrawingLeaveItsBoundsAsTheyAre)
{
    // The text ends at (aligned right) or is centred on 900, 300.
    auto picture = [](int align, bool widths) { return PlainTextPicture(align, 900, widths); };
    TMetafile alone;
    alone.LoadFromBytes(picture(-1, false));
    const struct {
        const char* name;
        int align;
        bool widths;
    } cases[] = {{"Right", 2, false}, {"RightByWidths", 2, true}, {"Centred", 6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile m;
        m.LoadFromBytes(picture(c.align, c.widths));
        EXPECT_EQ(m.Width(), alone.Width());
        EXPECT_EQ(m.Height(), alone.Height());
    }
}

TEST(MetafileFrame, LinesKeepTheirWidthInTheDrawingsUnits)
{
    // A picture of 67 x 40 pixels whose window is 1000 x 600 units, filled white, a line across
    // it in the default pen (one unit), drawn 1000 x 600 pixels large: one pixel wide, give or
    // take one.
    TWmfWriter body;
    body.Record(0x020B, {0, 0});
    body.Record(0x020C, {600, 1000});
    body.Record(0x001E, {}); // save the default pen
    body.Record(0x02FA, {5, 0, 0, 0, 0}); // no pen
    body.Record(0x012D, {0});
    body.Record(0x02FC, {0, 0xFFFF, 0x00FF, 0}); // white
    body.Record(0x012D, {1});
    body.Record(0x041B, {601, 1001, 0, 0});
    body.Record(0x0127, {-1}); // and back to it
    body.Record(0x0214, {300, 0});    // move to 0, 300
    body.Record(0x0213, {300, 1000}); // line to 1000, 300
    std::string bytes = WmfFile(body, true);
    const int box[] = {0, 0, 1000, 600, 1433};
    for (int i = 0; i < 5; ++i) {
        bytes[6 + 2 * i] = char(box[i] & 0xFF);
        bytes[7 + 2 * i] = char((box[i] >> 8) & 0xFF);
    }
    TMetafile m;
    m.LoadFromBytes(bytes);
    EXPECT_EQ(m.Width(), 67);
    TBitmap b(1000, 600);
    b.Canvas()->StretchDraw(TRect(0, 0, 1000, 600), &m);
    int inked = 0;
    for (int y = 0; y < 600; ++y)
        inked += b.Canvas()->Pixel(500, y) != clWhite;
    EXPECT_GE(inked, 1);
    EXPECT_LE(inked, 2);
}

TEST(MetafileCopy, CopiesDrawAsTheOriginal)
{
    for (const std::string& bytes : {MakePartlyDrawnEmf(), MakeEmf(), MakeWmf()}) {
        TMetafile original;
        original.LoadFromBytes(bytes);
        const std::vector<TColor> drawn = Drawn(original);
        TMetafile copy;
        copy.Assign(&original);
        TPicture held; // as a print field holds its picture
        held.Assign(&original);
        EXPECT_EQ(Drawn(copy), drawn);
        EXPECT_EQ(Drawn(*held.Graphic()), drawn);
    }
    // The square fills only its part of the frame.
    TMetafile partly;
    partly.LoadFromBytes(MakePartlyDrawnEmf());
    TBitmap b(80, 40);
    b.Canvas()->StretchDraw(TRect(0, 0, 80, 40), &partly);
    EXPECT_EQ(b.Canvas()->Pixel(4, 4), clWhite);
    EXPECT_EQ(b.Canvas()->Pixel(60, 20), clBlue);
    EXPECT_EQ(b.Canvas()->Pixel(76, 36), clWhite);
}

TEST(MetafileDrawing, APictureThatChangesDrawsAnew)
{
    // Drawn at the same size after each change: the picture it has become.
    TMetafile emf, partly;
    emf.LoadFromBytes(MakeEmf());
    partly.LoadFromBytes(MakePartlyDrawnEmf());
    const std::vector<TColor> drawnEmf = Drawn(emf), drawnPartly = Drawn(partly);
    ASSERT_NE(drawnEmf, drawnPartly);
    TMetafile m;
    m.LoadFromBytes(MakeEmf());
    EXPECT_EQ(Drawn(m), drawnEmf);
    m.LoadFromBytes(MakePartlyDrawnEmf());
    EXPECT_EQ(Drawn(m), drawnPartly);
    m.Assign(&emf);
    EXPECT_EQ(Drawn(m), drawnEmf);
}

// A white 90 x 50 image (of device pixels at `ratio` a pixel) painted by `paint` through a
// painter moved and scaled by fractions of a pixel.
QImage PaintedImage(const std::function<void(QPainter&)>& paint, qreal ratio = 1)
{
    QImage out(int(90 * ratio), int(50 * ratio), QImage::Format_RGB32);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0.3, 0.6);
    p.scale(1.25, 1.5);
    paint(p);
    return out;
}

// The largest difference of a colour channel between two images of the same size.
int Difference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

TEST(MetafileDrawing, ThePictureKeptIsDrawnAgainAtItsSize)
{
    // Two pictures of 60 x 25 units, each drawn fitted into where it is asked to be.
    using TPicture = std::function<void(QPainter*, const QRectF&)>;
    auto fitted = [](const std::function<void(QPainter&)>& shape) -> TPicture {
        return [shape](QPainter* p, const QRectF& at) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->translate(at.topLeft());
            p->scale(at.width() / 60, at.height() / 25);
            shape(*p);
            p->restore();
        };
    };
    const TPicture first = fitted([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC0, 0, 0));
        p.drawEllipse(QPointF(20, 12), 9.3, 9.3);
    });
    const TPicture second = fitted([](QPainter& p) { p.fillRect(QRectF(33.3, 3.6, 20, 15), QColor(0, 0, 0xC0)); });
    auto rendered = [](const TPicture& r, const QRectF& at) { return PaintedImage([&](QPainter& p) { r(&p, at); }); };
    auto drawOf = [](const TPicture& r) { return r; };
    ui_detail::TMetafileDrawing drawing;
    auto drawn = [&](const TPicture& r, const QRectF& at) {
        return PaintedImage([&](QPainter& p) { drawing.Paint(&p, at, drawOf(r)); });
    };
    const QRectF target(3.5, 2.25, 60, 25);
    // Where the picture draws itself, to within a channel's rounding.
    ASSERT_NE(rendered(first, target), rendered(second, target));
    EXPECT_LE(Difference(drawn(first, target), rendered(first, target)), 2);
    // Drawn once at a size, as a printed picture is, it is not kept: the next drawing renders,
    // and is kept.
    EXPECT_LE(Difference(drawn(second, target), rendered(second, target)), 2);
    // At that size, also moved by whole pixels, the picture kept draws: `first` is not rendered.
    EXPECT_LE(Difference(drawn(first, target), rendered(second, target)), 2);
    const QRectF moved = target.translated(4 / 1.25, 2 / 1.5);
    EXPECT_LE(Difference(drawn(first, moved), rendered(second, moved)), 2);
    // At another size, within another pixel, or once forgotten, the picture is rendered anew.
    for (const QRectF& other : {target.adjusted(0, 0, 2, 0), target.translated(0.1, 0)}) {
        EXPECT_LE(Difference(drawn(second, other), rendered(second, other)), 2);
        EXPECT_LE(Difference(drawn(first, target), rendered(first, target)), 2);
    }
    drawing.Forget();
    EXPECT_LE(Difference(drawn(second, target), rendered(second, target)), 2);
    // On a device of two pixels a point, in its pixels.
    const QImage sharp = PaintedImage([&](QPainter& p) { drawing.Paint(&p, target, drawOf(first)); }, 2);
    EXPECT_LE(Difference(sharp, PaintedImage([&](QPainter& p) { first(&p, target); }, 2)), 2);
}

namespace {

// Qt's raster engine on an image, adding up the pixels of the images drawn onto it.
class TCopiesEngine : public QRasterPaintEngine {
public:
    explicit TCopiesEngine(QPaintDevice* device) : QRasterPaintEngine(device) {}
    double Copied = 0;

    void drawImage(const QPointF& p, const QImage& image) override
    {
        Copied += double(image.width()) * image.height();
        QRasterPaintEngine::drawImage(p, image);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& source, Qt::ImageConversionFlags flags) override
    {
        Copied += source.width() * source.height();
        QRasterPaintEngine::drawImage(r, image, source, flags);
    }
};

class TCopiesImage : public TEngineImage<TCopiesEngine> {
public:
    using TEngineImage::TEngineImage;
    double Copied() const { return Engine() ? Engine()->Copied : 0; }
};

} // namespace

// A picture too large to keep (a page at print resolution) is drawn straight on a page of 32-bit
// pixels where they are opaque (premultiplied already: Qt fills them in the drawing thread), and
// on any other page a band of rows at a time into one image of premultiplied pixels as large as a
// kept one may be, of which only what a band drew on is copied onto the page; the bands meet: the
// same pixels as drawn whole. An empty picture copies nothing.
TEST(MetafileDrawing, APictureTooLargeToKeepIsDrawnOnThePageOrInBands)
{
    constexpr int kSide = 3000; // 36 MB of 32-bit pixels
    auto picture = [](QPainter* p, const QRectF& at) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0xC0, 0, 0));
        p->drawEllipse(at.adjusted(at.width() / 10, at.height() / 10, -at.width() / 10, -at.height() / 10));
        p->restore();
    };
    struct TDevice {
        QImage::Format Format;
        qsizetype Bytes;
        const uchar* Bits;
    };
    const struct {
        const char* name;
        QImage::Format format;
        QColor color;
        bool banded;
    } pages[] = {
        {"opaque 32-bit page", QImage::Format_ARGB32, Qt::white, false},
        {"translucent 32-bit page", QImage::Format_ARGB32, QColor(255, 255, 255, 128), true},
        {"24-bit page", QImage::Format_BGR888, Qt::white, true},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        std::vector<TDevice> devices; // what each drawing of the picture drew on
        auto recorded = [&](QPainter* p, const QRectF& at) {
            const auto* image = dynamic_cast<const QImage*>(p->device());
            devices.push_back(image ? TDevice {image->format(), image->sizeInBytes(), image->constBits()}
                                    : TDevice {QImage::Format_Invalid, 0, nullptr});
            picture(p, at);
        };
        TCopiesImage banded(kSide, page.format, page.color), whole(kSide, page.format, page.color);
        {
            QPainter p(&banded);
            ui_detail::TMetafileDrawing().Paint(&p, QRectF(0.5, 0.25, kSide - 1, kSide - 1), recorded);
        }
        {
            QPainter p(&whole);
            picture(&p, QRectF(0.5, 0.25, kSide - 1, kSide - 1));
        }
        EXPECT_LE(Difference(banded, whole), 2);
        ASSERT_FALSE(devices.empty());
        for (const TDevice& d : devices)
            EXPECT_EQ(d.Format, QImage::Format_ARGB32_Premultiplied);
        if (!page.banded) {
            EXPECT_EQ(devices.size(), 1u);
            EXPECT_EQ(devices[0].Bits, banded.constBits()) << "the page's own pixels";
            EXPECT_EQ(banded.Copied(), 0);
            continue;
        }
        EXPECT_GE(devices.size(), 2u);
        for (const TDevice& d : devices) {
            EXPECT_LE(d.Bytes, qsizetype(32) << 20);
            EXPECT_EQ(d.Bits, devices[0].Bits) << "one image for every band";
        }
        // What the ellipse covers, not the page.
        EXPECT_GT(banded.Copied(), 0);
        EXPECT_LE(banded.Copied(), 0.7 * kSide * kSide);
        TCopiesImage empty(kSide, page.format, page.color);
        {
            QPainter p(&empty);
            ui_detail::TMetafileDrawing().Paint(&p, QRectF(0, 0, kSide, kSide), [](QPainter*, const QRectF&) {});
        }
        EXPECT_EQ(empty.Copied(), 0) << "an empty picture";
    }
}

// What a picture draws beyond its target is cut off at the target's pixels, whether it is drawn
// straight on the device or into the image kept, on every kind of page.
TEST(MetafileDrawing, WhatAPictureDrawsBeyondItsTargetIsCutOff)
{
    auto beyond = [](QPainter* p, const QRectF& at) { p->fillRect(at.adjusted(-20, -20, 20, 20), Qt::red); };
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_BGR888}) {
        SCOPED_TRACE(int(format));
        QImage page(100, 100, format);
        page.fill(Qt::white);
        ui_detail::TMetafileDrawing drawing;
        for (int time = 0; time < 3; ++time) { // on the device, kept, from the image kept
            {
                QPainter p(&page);
                drawing.Paint(&p, QRectF(30, 30, 40, 40), beyond);
            }
            EXPECT_EQ(page.pixel(50, 50), QColor(Qt::red).rgb()) << time;
            EXPECT_EQ(page.pixel(29, 50), QColor(Qt::white).rgb()) << time;
            EXPECT_EQ(page.pixel(50, 70), QColor(Qt::white).rgb()) << time;
        }
    }
}

TEST(MetafileHeader, AbsurdSizesAreRefusedBeforeAConverterAllocates)
{
    auto emfWith = [](TRect bounds, TRect frame) {
        TEmfWriter e(bounds, frame);
        e.Rectangle(TRect(1, 1, 5, 5));
        return e.Bytes();
    };
    // A Windows metafile whose picture record says 30000 x 30000 pixels of 24 bits.
    TWmfWriter dib;
    dib.Record(0x0F43, {0x0020, 0x00CC, 0, 1, 1, 0, 0, 10, 10, 0, 0, // copy, colours, source, target
                           40, 0, 30000, 0, 30000, 0, 1, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF});
    // One of 2 x 2 pixels whose header says its pixels take 1 GB.
    TWmfWriter imageSize;
    imageSize.Record(0x0F43, {0x0020, 0x00CC, 0, 2, 2, 0, 0, 10, 10, 0, 0, 40, 0, 2, 0, 2, 0, 1, 24, 0, 0, 0x0010, 0x3C00,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF00, 0, 0, 0xFF, 0, 0});
    // One of 2 x 2 pixels of 24 bits whose header counts 4 G colours (libwmf allocates them).
    TWmfWriter colours;
    colours.Record(0x0F43, {0x0020, 0x00CC, 0, 2, 2, 0, 0, 10, 10, 0, 0, 40, 0, 2, 0, 2, 0, 1, 24, 0, 0, 16, 0,
                               0, 0, 0, 0, 0xFFFF, 0xFFFF, 0, 0, 0xFF, 0, 0xFF00, 0, 0, 0xFF, 0, 0});
    // An enhanced metafile with the same picture in a STRETCHDIBITS record.
    TEmfWriter emfDib(TRect(0, 0, 9, 9), TRect(0, 0, 265, 265));
    emfDib.Record(81, TEmfWriter::Ints({0, 0, 9, 9, 0, 0, 0, 0, 1, 1, 80, 40, 120, 4, 0, 0xCC0020, 10, 10})
            + TEmfWriter::Ints({40, 30000, 30000, 0x180001, 0, 0, 0, 0, 0, 0}) + TEmfWriter::Ints({-1}));
    // A pattern brush whose pixels, by its offsets, lie outside its record.
    TEmfWriter brush(TRect(0, 0, 9, 9), TRect(0, 0, 265, 265));
    brush.Record(93, TEmfWriter::Ints({1, 0, 255, 0, 0, 400}) + std::string(64, '\0'));
    brush.Record(70, TEmfWriter::Ints({600}) + std::string(600, '\0')); // a comment after it
    // A Windows metafile that keeps 9000 brushes: libwmf looks for a free slot from the start of
    // its table for each new object.
    TWmfWriter kept;
    for (int i = 0; i < 9000; ++i)
        kept.Record(0x02FC, {0, 0x00FF, 0, 0});
    kept.Record(0x041B, {10, 10, 0, 0});
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"FrameWiderThanAnInt", emfWith(TRect(0, 0, 9, 9), TRect(INT_MIN, 0, INT_MAX, 265))},
        {"FrameTooLarge", emfWith(TRect(0, 0, 9, 9), TRect(0, 0, 100000000, 265))},
        {"BoundsWiderThanAnInt", emfWith(TRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), TRect(0, 0, 0, 0))},
        {"WindowsPictureLargerThanItsRecord", WmfFile(dib, true)},
        {"WindowsPictureSizeLargerThanItsRecord", WmfFile(imageSize, true)},
        {"WindowsPictureWithMoreColoursThanItsRecord", WmfFile(colours, false)},
        {"EnhancedPictureLargerThanItsRecord", emfDib.Bytes()},
        {"EnhancedBrushPixelsOutsideItsRecord", brush.Bytes()},
        {"WindowsObjectsKeptByTheThousand", WmfFile(kept, true)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        TLargestAllocation allocations;
        TMetafile m;
        EXPECT_THROW(m.LoadFromBytes(c.bytes), EFOpenError);
        if (allocations.Known) {
            EXPECT_LT(allocations.Largest(), size_t(64) << 20);
        }
    }

    // A header whose largest record is 4 G words: read by the records it has.
    std::string bigRecord = MakeWmf();
    std::memset(bigRecord.data() + 22 + 12, 0xFF, 4);
    TLargestAllocation allocations;
    TMetafile m, good;
    m.LoadFromBytes(bigRecord);
    good.LoadFromBytes(MakeWmf());
    EXPECT_EQ(Drawn(m), Drawn(good));
    if (allocations.Known) {
        EXPECT_LT(allocations.Largest(), size_t(64) << 20);
    }
}

TEST(MetafileHeader, DrawingAHugePictureAllocatesAtMostSixtyFourMegabytes)
{
    // 32000 x 32000 pixels: as a bitmap that would be 4 GB.
    TEmfWriter e(TRect(0, 0, 31999, 31999), TRect(0, 0, 32000 * 2540 / 96, 32000 * 2540 / 96));
    e.Brush(1, 0x0000FF);
    e.Select(1);
    e.Rectangle(TRect(0, 0, 32000, 32000));
    TMetafile m;
    m.LoadFromBytes(e.Bytes());
    ASSERT_EQ(m.Width(), 32000);
    TLargestAllocation allocations;
    TBitmap b;
    b.Assign(&m);
    EXPECT_LE(int64_t(b.Width()) * b.Height(), ui_detail::kMaxMetafilePixels);
    EXPECT_EQ(b.Width(), b.Height());
    EXPECT_EQ(b.Canvas()->Pixel(b.Width() / 2, b.Height() / 2), clRed);
    if (allocations.Known) {
        EXPECT_LT(allocations.Largest(), size_t(80) << 20);
    }
}

namespace {

// Pictures of 80 x 40 pixels (a unit a pixel) whose brush is blue and whose pen is the default
// black one, drawing one shape: a wedge over 40, 28 (an open or a closed figure) or a box round
// 40, 20.
std::string ShapeEmf(const std::function<void(TEmfWriter&)>& draw)
{
    TEmfWriter e(TRect(0, 0, 79, 39), TRect(0, 0, 80 * 2540 / 96, 40 * 2540 / 96));
    e.Brush(1, 0xFF0000);
    e.Select(1);
    draw(e);
    return e.Bytes();
}

// Upside down: y grows upwards from the bottom edge.
std::string ShapeWmf(const std::function<void(TWmfWriter&)>& draw, bool upsideDown = false)
{
    TWmfWriter w;
    w.Record(0x020B, {upsideDown ? 40 : 0, 0});
    w.Record(0x020C, {upsideDown ? -40 : 40, 80});
    w.Record(0x02FC, {0, 0x0000, 0x00FF, 0}); // brush 0: blue
    w.Record(0x012D, {0});
    draw(w);
    return WmfFile(w, true, 80, 40);
}

// The three points of the wedge, as 32-bit and 16-bit records hold them, after the bounds and
// count (EMF) or the count (WMF).
const std::vector<int> kWedge = {10, 36, 40, 4, 70, 36};
std::string EmfPoints(const std::vector<int>& xy, bool wide)
{
    std::string out = TEmfWriter::Ints({0, 0, 79, 39, int(xy.size() / 2)});
    for (const int v : xy)
        out += wide ? TEmfWriter::Ints({v}) : std::string {char(v & 0xFF), char((v >> 8) & 0xFF)};
    return out;
}
// The wedge from its first point on: a move, then the rest (the ...TO records).
std::string EmfPointsFrom(const std::vector<int>& xy, bool wide)
{
    return EmfPoints(std::vector<int>(xy.begin() + 2, xy.end()), wide);
}
void EmfMoveTo(TEmfWriter& e, int x, int y) { e.Record(27, TEmfWriter::Ints({x, y})); }
// A curve over the wedge: from 10, 36 to 70, 36 through control points above the picture.
const std::vector<int> kCurve = {10, 36, 25, -10, 55, -10, 70, 36};

} // namespace

TEST(MetafileShapes, OpenFiguresAreLinesAndClosedOnesAreFilled)
{
    auto emf = [](uint32_t type, std::string params) {
        return ShapeEmf([=](TEmfWriter& e) { e.Record(type, params); });
    };
    auto emfTo = [](uint32_t type, std::string params) {
        return ShapeEmf([=](TEmfWriter& e) {
            EmfMoveTo(e, 10, 36);
            e.Record(type, params);
        });
    };
    // The upper half of the ellipse in the box 10, 4 - 70, 68, counter-clockwise from its right
    // end to its left one.
    const std::string arc = TEmfWriter::Ints({10, 4, 70, 68, 70, 36, 10, 36});
    auto path = [](uint32_t end, bool close) {
        return ShapeEmf([=](TEmfWriter& e) {
            e.Record(59, {}); // begin path
            EmfMoveTo(e, 10, 36);
            e.Record(6, EmfPointsFrom(kWedge, true));
            if (close)
                e.Record(61, {});
            e.Record(60, {}); // end path
            e.Record(end, TEmfWriter::Ints({0, 0, 79, 39}));
        });
    };
    auto wmfPoly = [](int function) {
        return ShapeWmf([=](TWmfWriter& w) {
            std::vector<int> p = {3};
            p.insert(p.end(), kWedge.begin(), kWedge.end());
            w.Record(function, p);
        });
    };
    auto wmfArc = [](int function) {
        return ShapeWmf([=](TWmfWriter& w) { w.Record(function, {36, 10, 36, 70, 68, 70, 4, 10}); });
    };
    const struct {
        const char* name;
        std::string bytes;
        bool filled;
    } cases[] = {
        {"EmfPolyline", emf(4, EmfPoints(kWedge, true)), false},
        {"EmfPolyline16", emf(87, EmfPoints(kWedge, false)), false},
        {"EmfPolylineTo", emfTo(6, EmfPointsFrom(kWedge, true)), false},
        {"EmfPolylineTo16", emfTo(89, EmfPointsFrom(kWedge, false)), false},
        {"EmfPolyBezier", emf(2, EmfPoints(kCurve, true)), false},
        {"EmfPolyBezier16", emf(85, EmfPoints(kCurve, false)), false},
        {"EmfPolyBezierTo", emfTo(5, EmfPointsFrom(kCurve, true)), false},
        {"EmfPolyBezierTo16", emfTo(88, EmfPointsFrom(kCurve, false)), false},
        {"EmfArc", emf(45, arc), false},
        {"EmfArcTo", emfTo(55, arc), false},
        {"EmfStrokedPath", path(64, false), false},
        {"EmfPolygon", emf(3, EmfPoints(kWedge, true)), true},
        {"EmfPolygon16", emf(86, EmfPoints(kWedge, false)), true},
        {"EmfChord", emf(46, arc), true},
        {"EmfPie", emf(47, arc), true},
        {"EmfFilledPath", path(62, true), true},
        {"EmfStrokedAndFilledPath", path(63, true), true},
        {"WmfPolyline", wmfPoly(0x0325), false},
        {"WmfArc", wmfArc(0x0817), false},
        {"WmfPolygon", wmfPoly(0x0324), true},
        {"WmfChord", wmfArc(0x0830), true},
        {"WmfPie", wmfArc(0x081A), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile m;
        ASSERT_NO_THROW(m.LoadFromBytes(c.bytes));
        TBitmap b(80, 40);
        b.Canvas()->StretchDraw(TRect(0, 0, 80, 40), &m);
        EXPECT_EQ(b.Canvas()->Pixel(40, 28), c.filled ? clBlue : clWhite);
        int line = 0; // the figure's outline, on the way up from its first point
        for (int y = 0; y < 40; ++y)
            line += b.Canvas()->Pixel(25, y) != clWhite && b.Canvas()->Pixel(25, y) != clBlue;
        EXPECT_GT(line, 0);
    }
}

TEST(MetafileShapes, ABoxDrawsTheSameFromAnyTwoOppositeCorners)
{
    // The box 20, 8 - 60, 32 as the records give it (left, top, right, bottom), in order and
    // turned about: a chord and a pie from the right end's side to the left one's.
    const TRect box(20, 8, 60, 32), turned(60, 32, 20, 8);
    auto emf = [](uint32_t type, TRect r, std::initializer_list<int> more) {
        std::string params = TEmfWriter::Ints({r.Left, r.Top, r.Right, r.Bottom});
        for (const int v : more)
            params += TEmfWriter::Ints({v});
        return ShapeEmf([=](TEmfWriter& e) { e.Record(type, params); });
    };
    auto wmf = [](int function, TRect r, std::vector<int> first, bool upsideDown = false) {
        for (const int v : {r.Bottom, r.Right, r.Top, r.Left})
            first.push_back(v);
        return ShapeWmf([=](TWmfWriter& w) { w.Record(function, first); }, upsideDown);
    };
    // The same box in a window upside down: its top (32) above its bottom (8) is in order there.
    const TRect upsideDown(20, 32, 60, 8), upsideDownTurned(20, 8, 60, 32);
    const struct {
        const char* name;
        std::string inOrder, turnedAbout;
    } cases[] = {
        {"EmfRectangle", emf(43, box, {}), emf(43, turned, {})},
        {"EmfRoundRectangle", emf(44, box, {10, 10}), emf(44, turned, {10, 10})},
        {"EmfEllipse", emf(42, box, {}), emf(42, turned, {})},
        {"EmfChord", emf(46, box, {60, 12, 20, 14}), emf(46, turned, {60, 12, 20, 14})},
        {"EmfPie", emf(47, box, {60, 12, 20, 14}), emf(47, turned, {60, 12, 20, 14})},
        {"WmfRectangle", wmf(0x041B, box, {}), wmf(0x041B, turned, {})},
        {"WmfRoundRectangle", wmf(0x061C, box, {10, 10}), wmf(0x061C, turned, {10, 10})},
        {"WmfEllipse", wmf(0x0418, box, {}), wmf(0x0418, turned, {})},
        {"WmfArc", wmf(0x0817, box, {14, 20, 12, 60}), wmf(0x0817, turned, {14, 20, 12, 60})},
        {"WmfChord", wmf(0x0830, box, {14, 20, 12, 60}), wmf(0x0830, turned, {14, 20, 12, 60})},
        {"WmfPie", wmf(0x081A, box, {14, 20, 12, 60}), wmf(0x081A, turned, {14, 20, 12, 60})},
        {"WmfRectangleUpsideDown", wmf(0x041B, upsideDown, {}, true), wmf(0x041B, upsideDownTurned, {}, true)},
        {"WmfPieUpsideDown", wmf(0x081A, upsideDown, {26, 20, 28, 60}, true),
            wmf(0x081A, upsideDownTurned, {26, 20, 28, 60}, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile inOrder, turnedAbout;
        ASSERT_NO_THROW(inOrder.LoadFromBytes(c.inOrder));
        ASSERT_NO_THROW(turnedAbout.LoadFromBytes(c.turnedAbout));
        const std::vector<TColor> drawn = Drawn(inOrder);
        EXPECT_GT(Inked(drawn), 40u);
        EXPECT_EQ(Drawn(turnedAbout), drawn);
    }
}

TEST(MetafileShapes, AnArcDrawsThePartOfItsEllipseBetweenItsRays)
{
    // The ellipse in the box 20, 8 - 60, 32, from the ray to the right counter-clockwise to the
    // ray downwards (three quarters), the rays given by points outside the box.
    TMetafile m;
    m.LoadFromBytes(ShapeWmf([](TWmfWriter& w) { w.Record(0x0817, {100, 40, 20, 100, 32, 60, 8, 20}); }));
    TBitmap b(80, 40);
    b.Canvas()->StretchDraw(TRect(0, 0, 80, 40), &m);
    auto inked = [&](int x0, int y0) {
        int n = 0;
        for (int y = y0 - 2; y <= y0 + 2; ++y)
            for (int x = x0 - 2; x <= x0 + 2; ++x)
                n += b.Canvas()->Pixel(x, y) != clWhite;
        return n;
    };
    for (const auto& [x, y] : {std::pair {40, 8}, {20, 20}, {26, 28}, {54, 11}})
        EXPECT_GT(inked(x, y), 0) << x << ", " << y;
    EXPECT_EQ(inked(54, 29), 0); // the quarter left out
    EXPECT_EQ(inked(40, 20), 0); // an arc is not filled
}

TEST(MetafileShapes, HalfAnEllipseDrawsTheHalfBetweenItsRays)
{
    // The box 20, 8 - 60, 32; counter-clockwise from the ray to the right to the one to the
    // left (the upper half), or from the ray upwards to the one downwards (the left half). The
    // ends come to share a y or an x once moved into the box.
    const struct {
        const char* name;
        std::vector<int> ends; // y end, x end, y start, x start
        TPoint inked, blank;   // on the arc's outline or, filled, within it
        TPoint filled, empty;
    } halves[] = {
        {"Upper", {20, 0, 20, 100}, {40, 8}, {40, 31}, {40, 14}, {40, 27}},
        {"Left", {100, 40, -50, 40}, {21, 20}, {59, 20}, {28, 20}, {52, 20}},
    };
    for (const auto& h : halves) {
        for (const int function : {0x0817, 0x0830, 0x081A}) { // arc, chord, pie
            SCOPED_TRACE(testing::Message() << h.name << " " << std::hex << function);
            std::vector<int> params = h.ends;
            params.insert(params.end(), {32, 60, 8, 20});
            TMetafile m;
            m.LoadFromBytes(ShapeWmf([&](TWmfWriter& w) { w.Record(function, params); }));
            TBitmap b(80, 40);
            b.Canvas()->StretchDraw(TRect(0, 0, 80, 40), &m);
            auto inked = [&](TPoint p) {
                int n = 0;
                for (int y = p.Y - 1; y <= p.Y + 1; ++y)
                    for (int x = p.X - 1; x <= p.X + 1; ++x)
                        n += b.Canvas()->Pixel(x, y) != clWhite;
                return n;
            };
            EXPECT_GT(inked(h.inked), 0);
            EXPECT_EQ(inked(h.blank), 0);
            if (function != 0x0817) {
                EXPECT_EQ(b.Canvas()->Pixel(h.filled.X, h.filled.Y), clBlue);
                EXPECT_EQ(b.Canvas()->Pixel(h.empty.X, h.empty.Y), clWhite);
            }
        }
    }
}

TEST(MetafileFrame, ATextAlignedRightWidensTheDrawingByWhatItCovers)
{
    // The rectangle is 1333 x 800 pixels (its units are points); the text ends at `x`, 300 when
    // aligned right, its top there.
    auto picture = [](int x, int align) { return PlainTextPicture(align, x); };
    TMetafile atTheEdge, pastTheLeft, left;
    atTheEdge.LoadFromBytes(picture(1000, 2));
    EXPECT_EQ(atTheEdge.Width(), 1333);
    EXPECT_EQ(atTheEdge.Height(), 800);
    // Starting 50 units left of the rectangle, as the same text aligned left at -50 does.
    pastTheLeft.LoadFromBytes(picture(100, 2));
    left.LoadFromBytes(picture(-50, 0));
    EXPECT_GT(left.Width(), 1333 + 40);
    EXPECT_NEAR(pastTheLeft.Width(), left.Width(), 4);
    EXPECT_EQ(pastTheLeft.Height(), 800);
    // Drawn where it ends: its last letter just inside the rectangle's right edge, below 300.
    TBitmap b(1333, 800);
    b.Canvas()->StretchDraw(TRect(0, 0, 1333, 800), &atTheEdge);
    int text = 0;
    for (int x = 1333 - 60; x < 1333; ++x)
        for (int y = 405; y < 445; ++y)
            text += b.Canvas()->Pixel(x, y) != clBlue;
    EXPECT_GT(text, 20);
}

TEST(MetafileFrame, AnEnhancedPictureWithoutBoundsFillsItsFrame)
{
    // Bounds of no width or no height, as some writers leave them: the picture is its frame of
    // 40 x 20 pixels, a blue rectangle over its right half.
    for (const TRect& bounds : {TRect(5, 5, 5, 20), TRect(0, 7, 39, 7), TRect(0, 0, 0, 0)}) {
        SCOPED_TRACE(testing::Message() << bounds.Left << ", " << bounds.Top << ", " << bounds.Right << ", " << bounds.Bottom);
        TEmfWriter e(bounds, TRect(0, 0, 40 * 2540 / 96, 20 * 2540 / 96));
        e.Brush(1, 0xFF0000);
        e.Select(1);
        e.Rectangle(TRect(20, 0, 40, 20));
        TMetafile m;
        ASSERT_NO_THROW(m.LoadFromBytes(e.Bytes()));
        EXPECT_EQ(m.Width(), 40);
        EXPECT_EQ(m.Height(), 20);
        TBitmap b(40, 20);
        b.Canvas()->StretchDraw(TRect(0, 0, 40, 20), &m);
        EXPECT_EQ(b.Canvas()->Pixel(30, 10), clBlue);
        EXPECT_EQ(b.Canvas()->Pixel(10, 10), clWhite);
    }
    // Without a frame either, there is no picture to draw.
    TEmfWriter none(TRect(5, 5, 5, 20), TRect(0, 0, 0, 0));
    none.Rectangle(TRect(1, 1, 5, 5));
    TMetafile m;
    EXPECT_THROW(m.LoadFromBytes(none.Bytes()), EFOpenError);
}

TEST(MetafileStates, ARestoreGoesBackToTheSaveItNames)
{
    // Brushes red, blue and green selected and saved in turn; a restore then names a save
    // (back from the last, or counted from the first), or one there is not, which restores
    // nothing. A rectangle over the left half, then one over the right half after a second step.
    enum TStep { Red, Blue, Green, Save, Left, Right };
    struct TRestore {
        int which;
    };
    using TRecord = std::variant<TStep, TRestore>;
    // Red saved 1 100 times, then green saved: the saves past the first thousand are kept too.
    std::vector<TRecord> many(1100, TRecord {Save});
    many.insert(many.begin(), Red);
    many.insert(many.end(), {Green, Save, Blue, TRestore {-1}, Left, TRestore {-1}, Right});
    const struct {
        const char* name;
        std::vector<TRecord> records;
        TColor left, right;
    } cases[] = {
        {"BackTwo", {Red, Save, Blue, Save, Green, TRestore {-2}, Left, TRestore {-1}, Right}, clRed, clRed},
        {"FromTheFirst", {Red, Save, Blue, Save, Green, Save, TRestore {2}, Left, TRestore {1}, Right}, clBlue, clRed},
        {"NoneLeft", {Red, Save, Blue, TRestore {-1}, Left, Green, Save, Blue, TRestore {-2}, Right}, clRed, clBlue},
        {"PastTheFirst", {Red, Save, Green, TRestore {3}, Left, TRestore {0}, Right}, clLime, clLime},
        {"PastAThousandSaves", many, clLime, clRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string emf = ShapeEmf([&](TEmfWriter& e) {
            e.Brush(2, 0x0000FF);
            e.Brush(3, 0x00FF00);
            for (const TRecord& r : c.records) {
                if (const auto* restore = std::get_if<TRestore>(&r)) {
                    e.Record(34, TEmfWriter::Ints({restore->which}));
                    continue;
                }
                switch (std::get<TStep>(r)) {
                case Red: e.Select(2); break;
                case Blue: e.Select(1); break;
                case Green: e.Select(3); break;
                case Save: e.Record(33, {}); break;
                case Left: e.Rectangle(TRect(0, 0, 40, 40)); break;
                case Right: e.Rectangle(TRect(40, 0, 80, 40)); break;
                }
            }
        });
        const std::string wmf = ShapeWmf([&](TWmfWriter& w) {
            w.Record(0x02FC, {0, 0x00FF, 0x0000, 0}); // brush 1: red
            w.Record(0x02FC, {0, 0xFF00, 0x0000, 0}); // brush 2: green
            for (const TRecord& r : c.records) {
                if (const auto* restore = std::get_if<TRestore>(&r)) {
                    w.Record(0x0127, {restore->which});
                    continue;
                }
                switch (std::get<TStep>(r)) {
                case Red: w.Record(0x012D, {1}); break;
                case Blue: w.Record(0x012D, {0}); break;
                case Green: w.Record(0x012D, {2}); break;
                case Save: w.Record(0x001E, {}); break;
                case Left: w.Record(0x041B, {40, 40, 0, 0}); break;
                case Right: w.Record(0x041B, {40, 80, 0, 40}); break;
                }
            }
        });
        for (const std::string& bytes : {emf, wmf}) {
            SCOPED_TRACE(bytes[0] == 1 ? "enhanced" : "Windows");
            TMetafile m;
            ASSERT_NO_THROW(m.LoadFromBytes(bytes));
            TBitmap b(80, 40);
            b.Canvas()->StretchDraw(TRect(0, 0, 80, 40), &m);
            EXPECT_EQ(b.Canvas()->Pixel(20, 20), c.left);
            EXPECT_EQ(b.Canvas()->Pixel(60, 20), c.right);
        }
    }
}

// Every state saved is kept, up to the budget: a picture that keeps more saved at once is refused
// when it is loaded, naming why; one that restores some before saving again is not.
TEST(MetafileStates, APictureKeepingMoreSavedThanTheBudgetIsRefused)
{
    const size_t most = ui_detail::kMaxSavedStates;
    const std::string kTooMany = "more than " + std::to_string(most) + " device context states saved";
    const struct {
        const char* name;
        size_t before, after; // saves before and after one RestoreDC(-1)
        bool cut; // the end record cut short: the records are damaged after the saves
        std::string refusal; // none: the picture loads
    } cases[] = {
        {"AtTheBudget", most, 0, false, {}},
        {"OneMore", most + 1, 0, false, kTooMany},
        {"OneRestoredFirst", most, 1, false, {}},
        // The first fault the records have is the one named.
        {"OneMoreBeforeADamagedEnd", most + 1, 0, true, kTooMany},
        {"AtTheBudgetBeforeADamagedEnd", most, 0, true, "records are damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string emf = ShapeEmf([&](TEmfWriter& e) {
            for (size_t i = 0; i < c.before + c.after; ++i) {
                if (i == c.before)
                    e.Record(34, TEmfWriter::Ints({-1}));
                e.Record(33, {});
            }
        });
        const std::string wmf = ShapeWmf([&](TWmfWriter& w) {
            for (size_t i = 0; i < c.before + c.after; ++i) {
                if (i == c.before)
                    w.Record(0x0127, {-1});
                w.Record(0x001E, {});
            }
            w.Record(0x041B, {40, 40, 0, 0}); // a rectangle: the frame
        });
        for (std::string bytes : {emf, wmf}) {
            if (c.cut)
                bytes.resize(bytes.size() - 2);
            TMetafile m;
            if (c.refusal.empty()) {
                EXPECT_NO_THROW(m.LoadFromBytes(bytes));
                continue;
            }
            try {
                m.LoadFromBytes(bytes);
                ADD_FAILURE() << "loaded";
            } catch (const EFOpenError& e) {
                EXPECT_NE(e.Message.find(c.refusal), std::string::npos) << e.Message;
            }
        }
    }
}

TEST(MetafileShapes, AClipPathClipsThePathsDrawnAfterIt)
{
    // A path set as the clip (the square 10, 10 - 30, 30), then a path over the whole picture
    // filled, filled and stroked, or a polygon: each fills the square alone. The bounds are
    // none, as some writers leave them.
    auto square = [](TEmfWriter& e, std::vector<int> xy) {
        e.Record(59, {}); // begin path
        e.Record(3, EmfPoints(xy, true));
        e.Record(60, {}); // end path
    };
    for (const uint32_t draw : {62u, 63u, 3u}) {
        SCOPED_TRACE(draw);
        TEmfWriter e(TRect(0, 0, 0, 0), TRect(0, 0, 80 * 2540 / 96, 40 * 2540 / 96));
        e.Brush(1, 0xFF0000);
        e.Select(1);
        square(e, {10, 10, 30, 10, 30, 30, 10, 30});
        e.Record(67, TEmfWriter::Ints({5})); // select clip path, RGN_COPY
        const std::vector<int> all = {0, 0, 80, 0, 80, 40, 0, 40};
        if (draw == 3) {
            e.Record(3, EmfPoints(all, true));
        } else {
            square(e, all);
            e.Record(draw, TEmfWriter::Ints({0, 0, 79, 39}));
        }
        TMetafile m;
        ASSERT_NO_THROW(m.LoadFromBytes(e.Bytes()));
        TBitmap b(80, 40);
        b.Canvas()->StretchDraw(TRect(0, 0, 80, 40), &m);
        EXPECT_EQ(b.Canvas()->Pixel(20, 20), clBlue);
        int outside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                outside += (x < 9 || x > 31 || y < 9 || y > 31) && b.Canvas()->Pixel(x, y) != clWhite;
        EXPECT_EQ(outside, 0);
    }
}

TEST(MetafileShapes, ShapesReachingFarOutsideDrawWhatShows)
{
    // A line 10 units wide along y = 20 and a triangle with a corner at x = 1.7 10^8: within the
    // picture, a band across it and the whole of it.
    const struct {
        const char* name;
        uint32_t type;
        std::vector<int> xy;
        TPoint inked, blank;
    } cases[] = {
        {"Polyline", 4, {-170000000, 20, 170000000, 20}, {40, 20}, {40, 5}},
        {"Polygon", 3, {0, -10, 170000000, 20, 0, 50}, {70, 2}, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile m;
        m.LoadFromBytes(ShapeEmf([&](TEmfWriter& e) {
            e.Record(38, TEmfWriter::Ints({2, 0x10000, 10, 0, 0x0000FF})); // a red geometric pen
            e.Select(2);
            e.Record(c.type, EmfPoints(c.xy, true));
        }));
        TBitmap b(80, 40);
        b.Canvas()->StretchDraw(TRect(0, 0, 80, 40), &m);
        EXPECT_NE(b.Canvas()->Pixel(c.inked.X, c.inked.Y), clWhite);
        if (c.blank.X >= 0) {
            EXPECT_EQ(b.Canvas()->Pixel(c.blank.X, c.blank.Y), clWhite);
        }
    }
}

TEST(MetafileBitmaps, BlitsThatMixWithThePageKeepWhatTheyLeave)
{
    // A 2 x 1 bitmap, black then white, blitted over the whole 40 x 20 picture, whose right half
    // is red already: AND keeps what is under white (red, and the white page), OR and XOR what is
    // under black; each sample is left quarter, right quarter.
    const std::string dib = Dib(2, 1, 1, 2, std::string("\0\0\0\0\xFF\xFF\xFF\0", 8), std::string("\x40\0\0\0", 4));
    auto picture = [&dib](uint32_t rop) {
        TEmfWriter e(TRect(0, 0, 39, 19), TRect(0, 0, 40 * 2540 / 96, 20 * 2540 / 96));
        e.Brush(1, 0x0000FF);
        e.Select(1);
        e.Select(0x80000008u); // no pen
        e.Rectangle(TRect(20, 0, 41, 21));
        // BITBLT: bounds, destination, raster operation, source, its transform, colours, bitmap.
        e.Record(76, TEmfWriter::Ints({0, 0, 39, 19, 0, 0, 40, 20, int(rop), 0, 0, 0x3F800000, 0, 0, 0x3F800000, 0, 0,
                         0xFFFFFF, 0, 100, 40 + 8, 148, 4})
                + dib);
        return e.Bytes();
    };
    const struct {
        const char* name;
        uint32_t rop;
        TColor left, right;
    } cases[] = {
        {"Copy", 0x00CC0020, clBlack, clWhite},
        {"And", 0x008800C6, clBlack, clRed},
        {"Or", 0x00EE0086, clWhite, clWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile m;
        m.LoadFromBytes(picture(c.rop));
        TBitmap b(40, 20);
        b.Canvas()->StretchDraw(TRect(0, 0, 40, 20), &m);
        EXPECT_EQ(b.Canvas()->Pixel(10, 10), c.left);
        EXPECT_EQ(b.Canvas()->Pixel(30, 10), c.right);
    }
}

TEST(MetafileText, TextsAtTheCurrentPositionFollowEachOther)
{
    // With TA_UPDATECP each text starts where the last ended (its characters 8 units apart,
    // from x 4): the second of two "WW" is drawn right of the first, not over it.
    auto picture = [](int texts) {
        TEmfWriter e(TRect(0, 0, 159, 39), TRect(0, 0, 160 * 2540 / 96, 40 * 2540 / 96));
        e.Font(1, u"DejaVu Sans", -10);
        e.Select(1);
        e.Record(22, TEmfWriter::Ints({1 | 24})); // TA_UPDATECP, TA_BASELINE
        e.Record(27, TEmfWriter::Ints({4, 30}));  // MOVETOEX
        for (int i = 0; i < texts; ++i)
            e.Text(0, 0, u"WW");
        return e.Bytes();
    };
    TMetafile one, two;
    one.LoadFromBytes(picture(1));
    two.LoadFromBytes(picture(2));
    auto inkedRightOf = [](TMetafile& m, int x0) {
        const std::vector<TColor> pixels = Drawn(m, 160, 40);
        size_t n = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            n += int(i % 160) >= x0 && pixels[i] != clWhite;
        return n;
    };
    EXPECT_EQ(inkedRightOf(one, 26), 0u);
    EXPECT_GT(inkedRightOf(two, 26), 20u);
}
