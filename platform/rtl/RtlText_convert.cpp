// Integer and floating-point conversions to and from text.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlText.h"
#include "platform/rtl/RtlText_p.h"

// The function-local static makes newlocale run once, on the first call, even when several threads
// arrive together. Later calls return the same handle, which is shared by its users and must not
// be freed by them.
locale_t rtl::CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

namespace {

using rtl_text_detail::CLocale;
using rtl_text_detail::IsBlank;

// Narrows the view from both ends without copying, so the result still points into the caller's
// text. A text of blanks alone comes back empty.
std::string_view StripBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

// Returns 0 to 15, or -1 for any other character, so callers test the sign before using the value:
// 'b' gives 1 + 10 = 11.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

// Parses an integer text (rules in the header) within [min, max].
bool ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t& out)
{
    std::string_view s = StripBlanks(text);
    bool negative = false;
    // Only one sign is taken, and it must come before the base prefix: "-$10" is -16, while "$-10"
    // and "+-5" fail on the second character of the number.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    unsigned base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        // A lone "0" is too short for this test and stays decimal.
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // Catches texts with no digits at all, such as blanks, "+", "$" or "0x".
    if (s.empty())
        return false;
    // The magnitude limit: |min| for negatives, max otherwise.
    const uint64_t limit = negative ? uint64_t(0) - uint64_t(min) : uint64_t(max);
    uint64_t magnitude = 0;
    for (char c : s) {
        const int d = base == 16 ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0)
            return false;
        // Tests for overflow before multiplying. With the limit 2147483647 and magnitude
        // 214748364, digit 7 gives (2147483647 - 7) / 10 = 214748364 and passes, while digit 8
        // gives 214748363 and is refused. The subtraction cannot wrap, since a digit is at most 15
        // and the limits in use are far larger.
        if (magnitude > (limit - uint64_t(d)) / base)
            return false;
        magnitude = magnitude * base + uint64_t(d);
    }
    // The negation is done unsigned because the magnitude of the lowest int64_t, 2^63, has no
    // positive int64_t counterpart. On failure `out` is never written.
    out = negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
    return true;
}

[[noreturn]] void RaiseNotInteger(std::string_view text)
{
    throw EConvertError("'" + AnsiString(text) + "' is not a valid integer value");
}

} // namespace

// --- integers -------------------------------------------------------------------------------

AnsiString IntToStr(int value)
{
    return std::to_string(value);
}
AnsiString IntToStr(int64_t value)
{
    return std::to_string(value);
}

// Works on the two's complement bits, so -1 gives sixteen F digits. `digits` is a minimum length:
// 255 with 4 gives "00FF", and a longer number is never cut.
AnsiString IntToHex(int64_t value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    uint64_t v = static_cast<uint64_t>(value);
    AnsiString out;
    // The body runs before the test, so that zero still yields one digit.
    do {
        out.insert(out.begin(), kDigits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    if (digits > static_cast<int>(out.size()))
        out.insert(0, static_cast<size_t>(digits) - out.size(), '0');
    return out;
}

bool TryStrToInt64(std::string_view text, int64_t& value)
{
    return ParseInteger(
        text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value);
}

// Tries a digits-only loop first and leaves signs, blanks, prefixes and longer texts to
// ParseInteger. `value` changes only on success.
bool TryStrToInt(std::string_view text, int& value)
{
    // Nearly every number read from a file is a few plain digits: those skip the general parse.
    if (!text.empty() && text.size() <= 9) {
        // Nine digits reach at most 999999999, which is below the int maximum, so this loop needs
        // no overflow test. Raising the length limit to 10 would break that.
        int plain = 0;
        size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            plain = plain * 10 + (text[i] - '0');
        if (i == text.size()) {
            value = plain;
            return true;
        }
    }
    int64_t v = 0;
    if (!ParseInteger(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
        return false;
    // ParseInteger has already held v within the int range, so the cast loses nothing.
    value = static_cast<int>(v);
    return true;
}

int StrToInt(std::string_view text)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        RaiseNotInteger(text);
    return v;
}

int64_t StrToInt64(std::string_view text)
{
    int64_t v = 0;
    if (!TryStrToInt64(text, v))
        RaiseNotInteger(text);
    return v;
}

// The default stands in for malformed and for out-of-range text alike; the caller cannot tell the
// two apart.
int StrToIntDef(std::string_view text, int defaultValue)
{
    int v = 0;
    return TryStrToInt(text, v) ? v : defaultValue;
}

int64_t StrToInt64Def(std::string_view text, int64_t defaultValue)
{
    int64_t v = 0;
    return TryStrToInt64(text, v) ? v : defaultValue;
}

// --- floating point -------------------------------------------------------------------------

AnsiString FloatToStr(long double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Negative zero compares equal to 0 as well, so it loses its sign here.
    if (value == 0)
        return "0";

    // 15 significant digits, rounded by the C library: "-d.dddddddddddddde+XX".
    char buf[64];
    {
        // The digit loop below drops only '.', so a different decimal point from the current
        // locale would end up among the digits.
        rtl_text_detail::TCLocaleScope c;
        std::snprintf(buf, sizeof buf, "%.14Le", value);
    }
    const char* p = buf;
    AnsiString out;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    std::string digits;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    // p stands on the 'e', so atoi reads the signed exponent after it, such as "+03".
    const int exponent = std::atoi(p + 1);
    // Removes padding zeros but keeps one digit: 1500 leaves "15" with exponent 3.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    const char sep = FormatSettings().DecimalSeparator;
    // Plain notation covers exponents -5 to 14: 0.00001 is written in full, while 0.000001 becomes
    // "1E-6" and 10^15 becomes "1E15".
    if (exponent >= 15 || exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) {
            out += sep;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent >= 0) {
        // The count of digits before the separator. For 1234.5 the digits are "12345" and the
        // exponent 3, so four go in front; for 1500 two zeros are added to "15" instead.
        const size_t whole = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out.append(digits, 0, whole);
            out += sep;
            out.append(digits, whole);
        }
    } else {
        out += '0';
        out += sep;
        // For 0.00012 the exponent is -4, so three zeros go between the separator and "12".
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

// Copies the accepted characters into `clean`, with '.' for the separator, and converts that copy.
// `value` is written only on success.
bool TryStrToFloat(std::string_view text, long double& value, char decimalSeparator)
{
    const std::string_view s = StripBlanks(text);
    // Checked here, so that strtold sees only the accepted forms (no hex, INF, NAN).
    std::string clean;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        clean += s[i++];
    size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            clean += s[i];
            ++digits;
        } else if (s[i] == decimalSeparator && !point) {
            clean += '.';
            point = true;
        } else {
            break;
        }
    }
    // Digits on one side of the separator are enough, so ".5" and "5." pass, but a lone separator
    // does not.
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        clean += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            clean += s[i++];
        size_t expDigits = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++expDigits)
            clean += s[i];
        if (expDigits == 0)
            return false;
    }
    if (i != s.size())
        return false;
    // strtold_l leaves errno alone on success, so an old ERANGE has to be cleared first.
    errno = 0;
    char* end = nullptr;
    const long double v = strtold_l(clean.c_str(), &end, rtl_text_detail::CLocale());
    if (end != clean.c_str() + clean.size())
        return false;
    // ERANGE is also reported for underflow; only overflow to infinity is refused, and a tiny or
    // zero result is kept.
    if (errno == ERANGE && std::isinf(v))
        return false;
    value = v;
    return true;
}

// Uses the same separator setting as FloatToStr, so finite numbers written by it can be read back
// while the setting is unchanged. Its "INF" and "NAN" texts are refused.
bool TryStrToFloat(std::string_view text, long double& value)
{
    return TryStrToFloat(text, value, FormatSettings().DecimalSeparator);
}

long double StrToFloat(std::string_view text)
{
    long double v = 0;
    if (!TryStrToFloat(text, v))
        throw EConvertError("'" + AnsiString(text) + "' is not a valid floating point value");
    return v;
}

long double StrToFloatDef(std::string_view text, long double defaultValue)
{
    long double v = 0;
    return TryStrToFloat(text, v) ? v : defaultValue;
}
