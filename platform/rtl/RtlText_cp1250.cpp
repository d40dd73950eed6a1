// The cp1250 table, UTF-8 and UTF-16 conversions, case, comparison, trimming and searching.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/rtl/RtlText.h"
#include "platform/rtl/RtlText_p.h"

namespace {

using rtl_text_detail::IsBlank;

// Bytes 0x80..0xFF of cp1250. The five bytes the code page leaves undefined stand for the C1
// control of the same value, so every byte has a code point and comes back unchanged.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, // F8
};

// Capital and small letter pairs above ASCII. µ (B5) and ß (DF) have no capital in cp1250.
constexpr std::pair<unsigned char, unsigned char> kCasePairs[] = {
    { 0x8A, 0x9A },
    { 0x8C, 0x9C },
    { 0x8D, 0x9D },
    { 0x8E, 0x9E },
    { 0x8F, 0x9F },
    { 0xA3, 0xB3 },
    { 0xA5, 0xB9 },
    { 0xAA, 0xBA },
    { 0xAF, 0xBF },
    { 0xBC, 0xBE },
    { 0xC0, 0xE0 },
    { 0xC1, 0xE1 },
    { 0xC2, 0xE2 },
    { 0xC3, 0xE3 },
    { 0xC4, 0xE4 },
    { 0xC5, 0xE5 },
    { 0xC6, 0xE6 },
    { 0xC7, 0xE7 },
    { 0xC8, 0xE8 },
    { 0xC9, 0xE9 },
    { 0xCA, 0xEA },
    { 0xCB, 0xEB },
    { 0xCC, 0xEC },
    { 0xCD, 0xED },
    { 0xCE, 0xEE },
    { 0xCF, 0xEF },
    { 0xD0, 0xF0 },
    { 0xD1, 0xF1 },
    { 0xD2, 0xF2 },
    { 0xD3, 0xF3 },
    { 0xD4, 0xF4 },
    { 0xD5, 0xF5 },
    { 0xD6, 0xF6 },
    { 0xD8, 0xF8 },
    { 0xD9, 0xF9 },
    { 0xDA, 0xFA },
    { 0xDB, 0xFB },
    { 0xDC, 0xFC },
    { 0xDD, 0xFD },
    { 0xDE, 0xFE },
};

// The Polish alphabet, small letters, as cp1250 bytes (the source is compiled to cp1250).
constexpr char kPolishAlphabet[] = "aąbcćdeęfghijklłmnńoópqrsśtuvwxyzźż";
// One byte for each letter plus the terminating zero. Compiled to UTF-8, the accented letters
// would take two bytes each and the build would stop here.
static_assert(sizeof(kPolishAlphabet) == 36, "35 letters");
// Letters of other languages and the letter whose place they share in the order.
constexpr char kForeignLetters[] = "šťžşľŕáâăäĺçčéëěíîďđňôőöřůúűüýţß";
// Matched to kForeignLetters by position: the first letter, š, sorts as s, and the last, ß, also
// as s.
constexpr char kForeignBases[] = "stzslraaaalcceeeiiddnoooruuuuyts";
// Catches a letter added to one table only; two entries in the wrong order would still pass.
static_assert(sizeof(kForeignLetters) == sizeof(kForeignBases), "parallel tables");

// Lookup tables for case mapping, collation and reverse code page lookup, filled once by the
// constructor and then only read through Tables(). The byte tables have 256 entries, so any
// unsigned char is a valid index.
struct TTables {
    std::array<unsigned char, 256> upper {};
    std::array<unsigned char, 256> lower {};
    // Used only by the last comparison pass, to order a small letter before its capital.
    std::array<bool, 256> isUpper {};
    // Primary collation weight: symbols 0..255, digits 500.., letters 1000..
    std::array<uint16_t, 256> primary {};
    // Code points above 0x7F with their byte, sorted by code point.
    std::array<std::pair<char32_t, unsigned char>, 128> reverse {};

    TTables()
    {
        // Every byte starts as its own capital, small letter and weight. Bytes not touched later,
        // such as µ, keep these values.
        for (int b = 0; b < 256; ++b) {
            upper[b] = lower[b] = static_cast<unsigned char>(b);
            primary[b] = static_cast<uint16_t>(b);
        }
        for (int b = 'a'; b <= 'z'; ++b) {
            upper[b] = static_cast<unsigned char>(b - 32);
            lower[b - 32] = static_cast<unsigned char>(b);
            isUpper[b - 32] = true;
        }
        // The case maps must be complete before the letter weights are set, because those loops
        // find each capital through `upper`.
        for (auto [cap, small] : kCasePairs) {
            upper[small] = cap;
            lower[cap] = small;
            isUpper[cap] = true;
        }
        for (int d = 0; d < 10; ++d)
            primary['0' + d] = static_cast<uint16_t>(500 + d);
        // The weight is 1000 plus the position in the Polish alphabet: a is 1000, ą 1001, b 1002
        // and ż 1034. The letter must be in the alphabet, since the result of strchr is used
        // without a null test.
        auto letterWeight = [](unsigned char small) {
            const char* p = std::strchr(kPolishAlphabet, static_cast<char>(small));
            return static_cast<uint16_t>(1000 + (p - kPolishAlphabet));
        };
        for (const char* p = kPolishAlphabet; *p; ++p) {
            const auto small = static_cast<unsigned char>(*p);
            // Both cases get one weight, so case cannot decide the first pass.
            primary[small] = primary[upper[small]] = letterWeight(small);
        }
        // A foreign letter takes its base letter's weight, so š and s both have 1024. ß has no
        // capital, so both assignments write to the same entry.
        for (size_t i = 0; kForeignLetters[i]; ++i) {
            const auto small = static_cast<unsigned char>(kForeignLetters[i]);
            const uint16_t w = letterWeight(static_cast<unsigned char>(kForeignBases[i]));
            primary[small] = primary[upper[small]] = w;
        }
        // kHigh follows byte order, where 0x20AC comes before 0x0081, so the pairs must be sorted
        // before UnicodeToCp1250 can search them by halves.
        for (int i = 0; i < 128; ++i)
            reverse[i] = { kHigh[i], static_cast<unsigned char>(0x80 + i) };
        std::sort(reverse.begin(), reverse.end());
    }
};

// Built on first use, so calls made while other static objects are being initialised also find
// complete tables. The reference stays valid until the static objects are destroyed at exit.
const TTables& Tables()
{
    static const TTables tables;
    return tables;
}

// Picks the shortest form for the code point: 0x0105 becomes C4 85 and 0x20AC becomes E2 82 AC.
// Surrogates are not checked for; the cp1250 table has none, and its highest code point is 0x2122.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the bytes there are not a
// well-formed sequence (overlong forms, surrogates and values above U+10FFFF included).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& c)
{
    // The caller must pass an index inside the text. `c` may hold a partial value when 0 is
    // returned.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    size_t len;
    // The lowest code point that needs this length. The bytes C0 80 decode to 0, below 0x80, and
    // are therefore refused as overlong.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        // The three remaining lead bits can encode values above U+10FFFF, which is why the final
        // test has an upper bound.
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        // Reached by continuation bytes standing alone and by lead bytes F8 to FF.
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

char ToAnsiOr(char32_t c, char replacement)
{
    const int b = UnicodeToCp1250(c);
    return b < 0 ? replacement : static_cast<char>(b);
}

// One pass of the Polish-order comparison: the texts mapped byte by byte through `key`.
template <typename Key> int ComparePass(std::string_view a, std::string_view b, Key key)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ka = key(static_cast<unsigned char>(a[i]));
        const int kb = key(static_cast<unsigned char>(b[i]));
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Compares in up to three passes, each used only when the one before ties. "as" comes before "aš"
// because the second pass tells s from š, but "asb" comes after "aša" because b against a already
// decides the first.
int PolishCompare(std::string_view a, std::string_view b, bool caseSensitive)
{
    const TTables& t = Tables();
    if (int r = ComparePass(a, b, [&](unsigned char c) { return t.primary[c]; }))
        return r;
    // From here on the lengths are equal, since the first pass would otherwise have returned
    // nonzero. Letters sharing a weight are ordered by their small-letter byte value.
    if (int r = ComparePass(a, b, [&](unsigned char c) { return t.lower[c]; }))
        return r;
    if (!caseSensitive)
        return 0;
    // Small letters have key 0 and capitals 1, so "a" comes before "A" when all else is equal.
    return ComparePass(a, b, [&](unsigned char c) { return t.isUpper[c] ? 1 : 0; });
}

} // namespace

// --- code page 1250 -------------------------------------------------------------------------

char32_t Cp1250ToUnicode(unsigned char b)
{
    return b < 0x80 ? char32_t(b) : char32_t(kHigh[b - 0x80]);
}

// Returns the byte as 0 to 255, or -1 when cp1250 lacks the character. The code point 0x80 gives
// -1, for example, because byte 0x80 stands for 0x20AC.
int UnicodeToCp1250(char32_t c)
{
    if (c < 0x80)
        return static_cast<int>(c);
    const auto& rev = Tables().reverse;
    // lower_bound finds the first entry not below c, which may be a larger code point, so equality
    // is checked afterwards.
    auto it
        = std::lower_bound(rev.begin(), rev.end(), c, [](const auto& e, char32_t v) { return e.first < v; });
    return it != rev.end() && it->first == c ? it->second : -1;
}

std::string Cp1250ToUtf8(std::string_view text)
{
    std::string out;
    // The extra quarter is only an estimate. A byte can grow to three, and the string then
    // enlarges itself.
    out.reserve(text.size() + text.size() / 4);
    for (char ch : text)
        AppendUtf8(out, Cp1250ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

// Two cases produce the replacement: a byte that is not part of well-formed UTF-8, and a valid
// character that cp1250 lacks. The second gives one replacement for the whole sequence; a cut-off
// E2 82 gives two.
AnsiString Utf8ToCp1250(std::string_view utf8, char replacement)
{
    AnsiString out;
    // Each output byte uses up at least one input byte, so this capacity is enough.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const size_t len = DecodeUtf8(utf8, i, c);
        if (len == 0) {
            out += replacement; // one replacement for each byte that is not UTF-8
            ++i;
        } else {
            out += ToAnsiOr(c, replacement);
            i += len;
        }
    }
    return out;
}

WideString AnsiToWide(std::string_view text)
{
    WideString out;
    out.reserve(text.size());
    for (char ch : text) // every cp1250 code point lies in the basic plane
        out += static_cast<char16_t>(Cp1250ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

AnsiString WideToAnsi(std::u16string_view text, char replacement)
{
    AnsiString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // Skips the low half while u keeps the high half, so the pair D83D DE00 yields a single
        // replacement. A high surrogate at the end, or before anything but a low one, is handled
        // alone.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF)
            ++i; // a surrogate pair is one character, never in cp1250
        // U+FFFD is not in cp1250, so every surrogate ends as the replacement.
        out += ToAnsiOr(u >= 0xD800 && u <= 0xDFFF ? char32_t(0xFFFD) : char32_t(u), replacement);
    }
    return out;
}

// --- case and comparison ---------------------------------------------------------------------

unsigned char AnsiUpperChar(unsigned char c)
{
    return Tables().upper[c];
}
unsigned char AnsiLowerChar(unsigned char c)
{
    return Tables().lower[c];
}

// Maps byte for byte, so the length never changes. Letters without a capital in cp1250, µ and ß,
// stay as they are.
AnsiString AnsiUpperCase(std::string_view s)
{
    const auto& t = Tables().upper;
    AnsiString out(s);
    for (char& c : out)
        c = static_cast<char>(t[static_cast<unsigned char>(c)]);
    return out;
}

AnsiString AnsiLowerCase(std::string_view s)
{
    const auto& t = Tables().lower;
    AnsiString out(s);
    for (char& c : out)
        c = static_cast<char>(t[static_cast<unsigned char>(c)]);
    return out;
}

// Changes ASCII letters only; ą and the other letters above 0x7F stay as they are, unlike in
// AnsiUpperCase.
AnsiString UpperCase(std::string_view s)
{
    AnsiString out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

AnsiString LowerCase(std::string_view s)
{
    AnsiString out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

// Plain order of unsigned byte values, so ą (0xB9) comes after z and capitals come before small
// letters.
int CompareStr(std::string_view a, std::string_view b)
{
    return ComparePass(a, b, [](unsigned char c) { return int(c); });
}

// Ignores case for ASCII letters alone: "a" equals "A", but "ą" and "Ą" differ.
int CompareText(std::string_view a, std::string_view b)
{
    // ASCII letters fold to capitals, so "a" sorts before "_" as "A" does.
    return ComparePass(a, b, [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : int(c); });
}

// Returns 0 when the texts differ only in case, Polish letters included. Letters that merely share
// a weight, such as s and š, still compare as different.
int AnsiCompareText(std::string_view a, std::string_view b)
{
    return PolishCompare(a, b, false);
}
// Returns 0 only for identical bytes, because the small letter and the case together determine the
// byte.
int AnsiCompareStr(std::string_view a, std::string_view b)
{
    return PolishCompare(a, b, true);
}
bool SameText(std::string_view a, std::string_view b)
{
    return CompareText(a, b) == 0;
}
bool AnsiSameText(std::string_view a, std::string_view b)
{
    return AnsiCompareText(a, b) == 0;
}

// --- trimming and searching ------------------------------------------------------------------

AnsiString Trim(std::string_view s)
{
    return TrimRight(TrimLeft(s));
}

AnsiString TrimLeft(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return AnsiString(s.substr(i));
}

AnsiString TrimRight(std::string_view s)
{
    size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
    return AnsiString(s.substr(0, n));
}

// Positions count bytes from 1, so "b" in "abc" is at 2. Zero means not found, and an empty `sub`
// counts as not found.
int Pos(std::string_view sub, std::string_view s)
{
    if (sub.empty())
        return 0;
    const size_t p = s.find(sub);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

AnsiString ReplaceAll(std::string_view s, std::string_view from, std::string_view to)
{
    // An empty pattern would match at `start` without moving it forward, and the loop would never
    // end.
    if (from.empty())
        return AnsiString(s);
    AnsiString out;
    size_t start = 0;
    // The search goes on in the source after each match, so inserted text is not searched again:
    // replacing "aa" by "a" in "aaa" gives "aa".
    for (size_t p; (p = s.find(from, start)) != std::string_view::npos; start = p + from.size()) {
        out.append(s.substr(start, p - start));
        out.append(to);
    }
    out.append(s.substr(start));
    return out;
}
