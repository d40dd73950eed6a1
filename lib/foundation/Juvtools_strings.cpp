// TxTools: editing, searching, comparing, words, filling, hexadecimal and decimal digits.

#include <algorithm>
#include <array>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/Juvtools_p.h"
#include "platform/rtl/RtlText.h"

using namespace juvtools_detail;

namespace {

using ByteSet = std::array<bool, 256>;

// Builds a table with one flag per byte value, so a membership test costs the same for any set
// size. The cast matters where char is signed: a byte from 0x80 up would otherwise become a
// negative index.
ByteSet MakeSet(std::string_view set)
{
    ByteSet s{};
    for (char c : set)
        s[static_cast<unsigned char>(c)] = true;
    return s;
}

bool In(const ByteSet& set, char c) { return set[static_cast<unsigned char>(c)]; }

// Folds a to z only. Searches that ignore case therefore match other letters only byte for byte,
// unlike Compare, which goes through AnsiUpperCase.
unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Does no bounds check: the caller must ensure that at + s.size() is within the text, as the loop
// in FindStr does.
bool SameAt(std::string_view text, size_t at, std::string_view s, bool ignoreCase)
{
    for (size_t k = 0; k < s.size(); ++k) {
        unsigned char a = text[at + k], b = s[k];
        if (ignoreCase) {
            a = AsciiUpper(a);
            b = AsciiUpper(b);
        }
        if (a != b)
            return false;
    }
    return true;
}

int Sign(int v) { return (v > 0) - (v < 0); }

} // namespace

// --- hexadecimal ---

char TxTools::Hex2Char(int value, bool upper)
{
    // Only the low four bits count, so 0x1A gives the digit for 10.
    const int v = value & 0x0F;
    if (v < 10)
        return char('0' + v);
    return char((upper ? 'A' : 'a') + v - 10);
}

// `ok` is read as well as written: once false it stays false and further calls return 0. The
// caller sets it to true before the first digit and can test it once at the end.
int TxTools::Char2Hex(char c, bool& ok)
{
    if (!ok)
        return 0;
    const int d = HexDigitValue(c);
    if (d < 0) {
        ok = false;
        return 0;
    }
    return d;
}

AnsiString TxTools::FromHexN(uint32_t value, int n, bool upper)
{
    // A 32-bit value has eight hexadecimal digits, so a larger n still gives eight.
    n = std::min(n, 8);
    if (n <= 0)
        return {};
    AnsiString r(size_t(n), '0');
    // Filled from the right, lowest digit first. Higher digits that don't fit are dropped: 0xABCD
    // gives "CD" for n = 2 and "00ABCD" for n = 6, in upper case.
    for (int i = n - 1; i >= 0; --i) {
        r[size_t(i)] = Hex2Char(int(value & 0x0F), upper);
        value >>= 4;
    }
    return r;
}

uint32_t TxTools::ToHexN(int n, bool& ok) const
{
    // With n below 1 nothing is read and `ok` keeps its value, so the 0 returned is no sign of
    // failure.
    if (!ok || n < 1)
        return 0;
    n = std::min(n, 8);
    // The text must hold at least n characters; those after the first n are ignored.
    if (FValue.size() < size_t(n)) {
        ok = false;
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        const int d = Char2Hex(FValue[size_t(i)], ok);
        if (!ok)
            return 0;
        v = (v << 4) | uint32_t(d);
    }
    return v;
}

// --- inserting and replacing ---

AnsiString TxTools::InsStr(int index, std::string_view s) const
{
    AnsiString r = FValue;
    // An index outside the text, negative ones included, appends instead of failing.
    if (index < 0 || size_t(index) >= r.size())
        r.append(s);
    else
        r.insert(size_t(index), s);
    return r;
}

AnsiString TxTools::InsChar(int index, char c) const { return InsStr(index, std::string_view(&c, 1)); }

AnsiString TxTools::CharNo2Str(int index, std::string_view s) const
{
    AnsiString r = FValue;
    // With no character at the index there is nothing to replace, so s is appended. Within the
    // text one character gives way to all of s: "abc" with index 1 and "XY" becomes "aXYc".
    if (index < 0 || size_t(index) >= r.size())
        r.append(s);
    else
        r.replace(size_t(index), 1, s);
    return r;
}

AnsiString TxTools::CharNo2Char(int index, char c) const
{
    return CharNo2Str(index, std::string_view(&c, 1));
}

AnsiString TxTools::Chars2Str(char c, std::string_view s) const
{
    return AnyChar2Str(std::string_view(&c, 1), s);
}

AnsiString TxTools::Chars2Char(char from, char to) const
{
    AnsiString r = FValue;
    std::replace(r.begin(), r.end(), from, to);
    return r;
}

// The replacing and deleting methods for character sets build on this; an empty s deletes. The
// text is read once and s is not scanned again, so s may itself contain characters of the set.
AnsiString TxTools::AnyChar2Str(std::string_view set, std::string_view s) const
{
    const ByteSet in = MakeSet(set);
    AnsiString r;
    r.reserve(FValue.size());
    for (char c : FValue) {
        if (In(in, c))
            r.append(s);
        else
            r.push_back(c);
    }
    return r;
}

AnsiString TxTools::AnyChar2Char(std::string_view set, char c) const
{
    return AnyChar2Str(set, std::string_view(&c, 1));
}

AnsiString TxTools::Chars2Chars(std::string_view from, std::string_view to) const
{
    // Entries are int so that -1 can mean "not mapped" while all 256 byte values remain possible
    // targets.
    std::array<int, 256> map;
    map.fill(-1);
    // Characters of `from` without a partner in `to` stay unchanged in the text.
    const size_t n = std::min(from.size(), to.size());
    for (size_t k = 0; k < n; ++k) {
        int& m = map[static_cast<unsigned char>(from[k])];
        // For a character repeated in `from` the first pair wins.
        if (m < 0)
            m = static_cast<unsigned char>(to[k]);
    }
    AnsiString r = FValue;
    // Each character is looked up once, so pairs don't chain: "ab" to "ba" swaps the two letters.
    for (char& c : r) {
        const int m = map[static_cast<unsigned char>(c)];
        if (m >= 0)
            c = char(m);
    }
    return r;
}

AnsiString TxTools::Str2Str(std::string_view from, std::string_view to, bool ignoreCase) const
{
    // Only the first occurrence is replaced. An empty `from` is found at 0 in a non-empty text,
    // which puts `to` in front; an empty text comes back unchanged.
    const int at = FindStr(from, ignoreCase, 0);
    if (at < 0)
        return FValue;
    AnsiString r = FValue;
    r.replace(size_t(at), from.size(), to);
    return r;
}

// --- deleting and extracting ---

AnsiString TxTools::DelCharsFrom(int index, int count) const
{
    // A negative index is moved to 0 with the count kept whole: index -2 and count 3 delete "abc"
    // from "abcdef". ExtractFrom treats the same arguments differently.
    index = std::max(index, 0);
    if (count <= 0 || size_t(index) >= FValue.size())
        return FValue;
    AnsiString r = FValue;
    r.erase(size_t(index), size_t(count));
    return r;
}

AnsiString TxTools::DelCharNo(int index) const { return DelCharsFrom(index, 1); }

AnsiString TxTools::ExtractFrom(int index, int count) const
{
    // The part of the range before the text uses up the count: index -2 and count 3 leave a count
    // of 1, so "abcdef" gives "a".
    if (index < 0) {
        count += index;
        index = 0;
    }
    if (count <= 0 || size_t(index) >= FValue.size())
        return {};
    return FValue.substr(size_t(index), size_t(count));
}

AnsiString TxTools::DelChars(char c) const { return AnyChar2Str(std::string_view(&c, 1), {}); }

AnsiString TxTools::DelAnyChar(std::string_view set) const { return AnyChar2Str(set, {}); }

AnsiString TxTools::DelAnyOtherChar(std::string_view set) const
{
    const ByteSet in = MakeSet(set);
    AnsiString r;
    for (char c : FValue)
        if (In(in, c))
            r.push_back(c);
    return r;
}

AnsiString TxTools::DelControlCodes() const
{
    // Built on the first call and kept for later ones. It holds codes 1 to 31 and 127; code 0 is
    // not in it, so zero bytes stay in the text.
    static const AnsiString controls = [] {
        AnsiString s;
        for (int c = 1; c <= 31; ++c)
            s.push_back(char(c));
        s.push_back('\x7F');
        return s;
    }();
    return DelAnyChar(controls);
}

// --- searching, testing, counting ---

int TxTools::FindStr(std::string_view s, bool ignoreCase, int start) const
{
    start = std::max(start, 0);
    const size_t len = FValue.size();
    if (s.size() > len)
        return -1;
    // An empty s is found at `start` itself, but only inside the text, so an empty text gives -1
    // even for start 0.
    if (s.empty())
        return size_t(start) < len ? start : -1;
    // The sum is compared, not a difference, and this bound is what keeps SameAt inside the text.
    for (size_t i = size_t(start); i + s.size() <= len; ++i)
        if (SameAt(FValue, i, s, ignoreCase))
            return int(i);
    return -1;
}

int TxTools::FindChar(char c, int start) const { return FindAnyChar(std::string_view(&c, 1), start); }

int TxTools::FindAnyChar(std::string_view set, int start) const
{
    const ByteSet in = MakeSet(set);
    for (size_t i = size_t(std::max(start, 0)); i < FValue.size(); ++i)
        if (In(in, FValue[i]))
            return int(i);
    return -1;
}

int TxTools::FindAnyOtherChar(std::string_view set, int start) const
{
    const ByteSet in = MakeSet(set);
    for (size_t i = size_t(std::max(start, 0)); i < FValue.size(); ++i)
        if (!In(in, FValue[i]))
            return int(i);
    return -1;
}

// Gives the lowest code from 1 to 255 that the text lacks; 0 is never offered. When all of them
// occur, the result is false and c is left unchanged.
bool TxTools::FindCharNotContained(char& c) const
{
    const ByteSet in = MakeSet(FValue);
    for (int code = 1; code <= 255; ++code) {
        if (!in[size_t(code)]) {
            c = char(code);
            return true;
        }
    }
    return false;
}

bool TxTools::ContainsStr(std::string_view s, bool ignoreCase) const { return FindStr(s, ignoreCase, 0) >= 0; }
bool TxTools::ContainsChar(char c) const { return FindChar(c, 0) >= 0; }
bool TxTools::ContainsAnyChar(std::string_view set) const { return FindAnyChar(set, 0) >= 0; }
bool TxTools::ContainsAnyOtherChar(std::string_view set) const { return FindAnyOtherChar(set, 0) >= 0; }

int TxTools::CountStr(std::string_view s, bool ignoreCase) const
{
    // An empty s would keep the loop below at the same position for ever, since the step is its
    // length.
    if (s.empty())
        return 0;
    int count = 0;
    // Going on after the whole match counts occurrences that don't overlap: "aaaa" holds "aa"
    // twice.
    for (int at = FindStr(s, ignoreCase, 0); at >= 0; at = FindStr(s, ignoreCase, at + int(s.size())))
        ++count;
    return count;
}

int TxTools::CountChar(char c) const { return int(std::count(FValue.begin(), FValue.end(), c)); }

int TxTools::CountAnyChar(std::string_view set) const
{
    const ByteSet in = MakeSet(set);
    return int(std::count_if(FValue.begin(), FValue.end(), [&](char c) { return In(in, c); }));
}

int TxTools::CountAnyOtherChar(std::string_view set) const
{
    return int(FValue.size()) - CountAnyChar(set);
}

// --- comparing ---

int TxTools::Compare(std::string_view s, bool ignoreCase) const
{
    // Sign reduces the result to -1, 0 or 1, so callers can test for exact values.
    if (ignoreCase)
        return Sign(CompareStr(AnsiUpperCase(FValue), AnsiUpperCase(s)));
    return Sign(CompareStr(FValue, s));
}

int TxTools::NCompare(std::string_view s, int n, bool ignoreCase) const
{
    // Comparing no characters counts as equal.
    if (n <= 0)
        return 0;
    // Both sides are cut to n, but a shorter one is not filled up: "ab" and "abc" are equal for n
    // = 2 and differ for n = 3.
    const std::string_view a = std::string_view(FValue).substr(0, size_t(n));
    const std::string_view b = s.substr(0, std::min(s.size(), size_t(n)));
    return TxTools(AnsiString(a)).Compare(b, ignoreCase);
}

int TxTools::NCompareFrom(int index, std::string_view s, int n, bool ignoreCase) const
{
    // A negative index shortens the piece taken from this text, as in ExtractFrom, while s is
    // still cut to the full n.
    return TxTools(ExtractFrom(index, n)).NCompare(s, n, ignoreCase);
}

// --- words and fields ---

AnsiString TxTools::SelectWord(int n, std::string_view separators) const
{
    // Without separators the whole text is the word, whatever n is.
    if (separators.empty())
        return FValue;
    const ByteSet sep = MakeSet(separators);
    AnsiString word;
    int counter = 0;
    // Starting as if after a separator keeps leading separators from counting. In " a  b" only the
    // blank right after "a" raises the counter, so word 1 is "b". A word that doesn't exist comes
    // back empty, with no other sign.
    bool previousWasSeparator = true;
    for (char c : FValue) {
        if (In(sep, c)) {
            if (!previousWasSeparator)
                ++counter;
            previousWasSeparator = true;
        } else {
            previousWasSeparator = false;
            // The counter passes n only after the wanted word has ended, so the rest of the text
            // need not be read.
            if (counter == n)
                word.push_back(c);
            else if (counter > n)
                break;
        }
    }
    return word;
}

// Unlike SelectWord this can give empty fields, and notFound tells an empty field from a missing
// one.
AnsiString TxTools::SelectWordEx(int n, bool& notFound, std::string_view separators) const
{
    notFound = false;
    const ByteSet sep = MakeSet(separators);
    AnsiString field;
    int counter = 0;
    bool havePrevious = false;
    char previous = 0;
    for (char c : FValue) {
        if (In(sep, c)) {
            const bool previousIsSeparator = havePrevious && In(sep, previous);
            // A separator directly after a different one is skipped; a repeated one ends an empty
            // field. With "," and blank as separators, "a, b" has the fields "a" and "b", while
            // "a,,b" has an empty field between them. A separator at the very start ends an empty
            // field 0.
            if (!previousIsSeparator || previous == c) {
                if (counter == n)
                    return field;
                ++counter;
            }
        } else if (counter == n) {
            field.push_back(c);
        }
        // Skipped separators are remembered too, so in "a, ,b" the second comma follows a blank
        // and is skipped as well.
        previous = c;
        havePrevious = true;
    }
    // The last field ends with the text, not with a separator: "a," has an empty field 1. An empty
    // text has no fields, not even field 0.
    if (!FValue.empty() && counter == n)
        return field;
    notFound = true;
    return {};
}

// ParseLineFields lives with the conversions, next to the other platform-class bridges.

// --- filling and cutting ---

AnsiString TxTools::PadLeft(char fill, int minLength, int maxLength) const
{
    minLength = std::max(minLength, 0);
    // A maximum below the minimum is raised to it, so the two limits can't conflict.
    maxLength = std::max(maxLength, minLength);
    const size_t len = FValue.size();
    // Cutting drops characters on the side that would be filled: "12345" with a maximum of 3 gives
    // "345" here and "123" in PadRight.
    if (len > size_t(maxLength))
        return FValue.substr(len - size_t(maxLength));
    if (len < size_t(minLength))
        return AnsiString(size_t(minLength) - len, fill) + FValue;
    return FValue;
}

AnsiString TxTools::PadRight(char fill, int minLength, int maxLength) const
{
    minLength = std::max(minLength, 0);
    maxLength = std::max(maxLength, minLength);
    const size_t len = FValue.size();
    if (len > size_t(maxLength))
        return FValue.substr(0, size_t(maxLength));
    if (len < size_t(minLength))
        return FValue + AnsiString(size_t(minLength) - len, fill);
    return FValue;
}

// --- decimal numbers inside texts ---

bool TxTools::DecodeSubStringToUnsignedInt(uint32_t& value, int start, int count, const char* buffer,
                                           int bufferLength)
{
    // Cleared first and set again only on success, so each failure leaves 0; ParseCompressed
    // relies on this for missing seconds and milliseconds.
    value = 0;
    // The sum is formed in 64 bits because start + count could overflow an int. A count of 0
    // within the buffer succeeds with the value 0.
    if (start < 0 || count < 0 || int64_t(start) + count > bufferLength)
        return false;
    uint64_t v = 0;
    for (int i = start; i < start + count; ++i) {
        const char c = buffer[i];
        if (c < '0' || c > '9')
            return false;
        // Before this step v is at most UINT32_MAX, so ten times v plus a digit fits easily in 64
        // bits.
        v = v * 10 + uint64_t(c - '0');
        // A number beyond 32 bits is refused rather than wrapped.
        if (v > UINT32_MAX)
            return false;
    }
    value = uint32_t(v);
    return true;
}

bool TxTools::EncodeUnsignedIntToSubString(int position, int width, char* buffer, uint32_t value)
{
    // Ten digits hold the largest 32-bit value, 4294967295. They are stored lowest first, and the
    // do loop gives 0 its one digit.
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // Tested before the buffer is written, so a number that is too wide leaves it untouched.
    if (n > width)
        return false;
    // Writes exactly `width` characters from the right, with zeros in front: 42 in width 5 becomes
    // "00042". No terminating zero is added, and the caller must provide room up to position +
    // width.
    for (int i = 0; i < width; ++i)
        buffer[position + width - 1 - i] = i < n ? digits[i] : '0';
    return true;
}

uint32_t TxTools::SubStringToUnsignedInt(int start, int count) const
{
    uint32_t value = 0;
    // The failure is raised, so a returned 0 really was read from the text or comes from a count
    // of 0.
    if (!DecodeSubStringToUnsignedInt(value, start, count, FValue.data(), int(FValue.size())))
        Raise(Text("[TxTools::SubStringToUnsignedInt] Invalid text format",
                   "[TxTools::SubStringToUnsignedInt] Zły format analizowanego tekstu"));
    return value;
}
