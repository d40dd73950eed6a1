#pragma once
// cp1250 text: the table to Unicode and back, case, trimming, number conversions and Format.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/rtl/RtlObject.h"

/// A wide text for the few platform calls that need one.
using WideString = std::u16string;

// --- code page 1250 -------------------------------------------------------------------------

/// The Unicode code point of a cp1250 byte. The five bytes cp1250 leaves undefined (0x81, 0x83,
/// 0x88, 0x90, 0x98) map to U+0081 and so on, so every byte round-trips.
char32_t Cp1250ToUnicode(unsigned char b);
/// The cp1250 byte of a code point, or -1 when cp1250 has none.
int UnicodeToCp1250(char32_t c);
/// cp1250 bytes to UTF-8 and back; a code point cp1250 lacks becomes `replacement`.
std::string Cp1250ToUtf8(std::string_view text);
AnsiString Utf8ToCp1250(std::string_view utf8, char replacement = '?');
WideString AnsiToWide(std::string_view text);
AnsiString WideToAnsi(std::u16string_view text, char replacement = '?');

// --- case and comparison ---------------------------------------------------------------------

/// Upper and lower case by the cp1250 table (Polish and other Latin-2 letters included).
unsigned char AnsiUpperChar(unsigned char c);
unsigned char AnsiLowerChar(unsigned char c);
AnsiString AnsiUpperCase(std::string_view s);
AnsiString AnsiLowerCase(std::string_view s);
/// Upper and lower case of the ASCII letters only.
AnsiString UpperCase(std::string_view s);
AnsiString LowerCase(std::string_view s);
/// Byte-wise unsigned comparison: <0, 0, >0.
int CompareStr(std::string_view a, std::string_view b);
/// Comparison ignoring ASCII case.
int CompareText(std::string_view a, std::string_view b);
/// Comparison ignoring case by the cp1250 table, letters ordered as the Polish alphabet
/// (a ą b c ć ... z ź ż); the user's locale order. Returns -1, 0 or 1.
///
/// The order, compared in up to three passes over the whole texts:
/// 1. Primary: control characters, blanks and symbols by their byte value, then the digits
///    0..9, then the letters in the order a ą b c ć d e ę f g h i j k l ł m n ń o ó p q r s ś t
///    u v w x y z ź ż. Letters with marks of other languages (á ä č ď é ě í ň ô ö ř š ť ú ü ý
///    ß ...) share the place of their base letter (ß that of s). A text that is a prefix of
///    the other comes first.
/// 2. When the primaries are equal: the lower-case bytes, so "a" < "á" < "ä" and "z" < "ž".
/// 3. Case-sensitive form only, when still equal: a lower-case letter before its capital.
int AnsiCompareText(std::string_view a, std::string_view b);
/// Case-sensitive comparison in the Polish alphabet order (passes 1 to 3 above): -1, 0 or 1.
int AnsiCompareStr(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

// --- trimming and searching ------------------------------------------------------------------

/// Remove bytes 0 to 32 from both ends, the start or the end.
AnsiString Trim(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);
/// 1-based position of `sub` in `s`, 0 when absent or when `sub` is empty.
int Pos(std::string_view sub, std::string_view s);
/// Replaces every occurrence of `from` with `to` (case-sensitive, left to right, the replaced
/// text is not searched again). An empty `from` leaves `s` unchanged.
AnsiString ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// --- integers -------------------------------------------------------------------------------
// Accepted integer texts: optional blanks (bytes 0..32) before and after, an optional "+" or "-",
// then either at least one decimal digit, or "$" / "0x" / "0X" followed by at least one
// hexadecimal digit (either case). Nothing may stand between the sign and the digits. The signed
// value must fit the type's range (-2147483648..2147483647 for int; a hexadecimal text is a
// magnitude too, so "$FFFFFFFF" is out of range for int). Leading zeros are allowed. Anything
// else (empty or blank text, a lone sign or prefix, other characters) is a conversion
// error.

AnsiString IntToStr(int value);
AnsiString IntToStr(int64_t value);
/// Upper-case hexadecimal, at least `digits` digits, no prefix. A negative value is written as its
/// 64-bit two's complement (16 digits).
AnsiString IntToHex(int64_t value, int digits);
/// The value of a hexadecimal digit of either case (0..15); -1 for any other byte.
int HexDigitValue(char c);
/// Raises EConvertError "'<text>' is not a valid integer value".
int StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
/// The forms below never raise.
int StrToIntDef(std::string_view text, int defaultValue);
int64_t StrToInt64Def(std::string_view text, int64_t defaultValue);
bool TryStrToInt(std::string_view text, int& value);
bool TryStrToInt64(std::string_view text, int64_t& value);

// --- floating point -------------------------------------------------------------------------
// Float texts use the locale's decimal separator (DecimalSeparator of the locale settings).

/// The value rounded to 15 significant digits, trailing zeros dropped, no thousands separator:
/// "0", "-1,5", "123456789012345". Values of 1E15 and above in magnitude, or below 0.00001, are
/// written as a mantissa and a plain exponent: "1,5E20", "1E-7". Not-a-number and infinities give
/// "NAN", "INF" and "-INF".
AnsiString FloatToStr(long double value);
/// Accepts blanks (bytes 0..32) around, an optional sign, digits with at most one decimal
/// separator (at least one digit overall: "5", "5,", ",5"), and an optional exponent "E" or "e"
/// with an optional sign and at least one digit. No thousands separators, no "INF"/"NAN".
/// A value beyond the range of long double is an error; one too small becomes 0 or a denormal.
/// Raises EConvertError "'<text>' is not a valid floating point value".
long double StrToFloat(std::string_view text);
long double StrToFloatDef(std::string_view text, long double defaultValue);
bool TryStrToFloat(std::string_view text, long double& value);
/// As above with an explicit decimal separator.
bool TryStrToFloat(std::string_view text, long double& value, char decimalSeparator);

// --- Format ---------------------------------------------------------------------------------

/// One argument of Format.
using TFormatArg = std::variant<int64_t, uint64_t, double, long double, std::string_view>;

/// printf-style formatting of cp1250 texts: %d %i %u %x %X %c %s %f %e %E %g %G with flags
/// "-+ 0#", widths and precisions, "*" taken from the arguments, and "%%". The decimal point is
/// "." whatever the process locale. A format never comes from data: pass data as arguments.
///
/// - The length modifiers h, hh, l, ll, L, j, z, t are accepted and ignored: the argument's own
///   kind decides ("%Lf" and "%f" both print a long double with its full precision).
/// - Integers (%d %i %u %x %X %c) take integer arguments. A negative value within the 32-bit range
///   prints as an int would in C ("%X" of -1 is "FFFFFFFF", "%u" is "4294967295"); other negative
///   values use 64 bits. %c writes the argument's low byte.
/// - Floating-point conversions take double or long double arguments; %s takes a text.
/// - "*" takes an integer argument; a negative width means left-aligned, a negative precision
///   none. %s with a precision writes at most that many bytes. Widths and precisions count bytes.
/// - Widths and precisions above 100000 are refused.
/// Raises EConvertError "Format '<format>' invalid or incompatible with argument" for a wrong
/// argument kind or a malformed conversion, and "No argument for format '<format>'" when the
/// arguments run out. Surplus arguments are ignored.
AnsiString FormatArgs(std::string_view format, const TFormatArg* args, size_t count);

namespace rtl_detail {
inline TFormatArg ToFormatArg(const AnsiString& s)
{
    return std::string_view(s);
}
inline TFormatArg ToFormatArg(std::string_view s)
{
    return s;
}
inline TFormatArg ToFormatArg(const char* s)
{
    return std::string_view(s ? s : "");
}
inline TFormatArg ToFormatArg(char c)
{
    return int64_t(static_cast<unsigned char>(c));
}
inline TFormatArg ToFormatArg(bool v)
{
    return int64_t(v);
}
inline TFormatArg ToFormatArg(double v)
{
    return v;
}
inline TFormatArg ToFormatArg(float v)
{
    return double(v);
}
inline TFormatArg ToFormatArg(long double v)
{
    return v;
}
template <typename T>
requires std::is_integral_v<T> TFormatArg ToFormatArg(T v)
{
    if constexpr (std::is_signed_v<T>)
        return int64_t(v);
    else
        return uint64_t(v);
}
} // namespace rtl_detail

template <typename... Args> AnsiString Format(std::string_view format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return FormatArgs(format, nullptr, 0);
    } else {
        const TFormatArg list[] = { rtl_detail::ToFormatArg(args)... };
        return FormatArgs(format, list, sizeof...(Args));
    }
}
