#pragma once
// cp1250 text: the table to Unicode and back, case, trimming, number conversions and Format.

#include <cstdint>
#include <string>
#include <string_view>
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
/// (a ą b c ć ... z ź ż); the user's locale order.
int AnsiCompareText(std::string_view a, std::string_view b);
/// Case-sensitive comparison in the Polish alphabet order.
int AnsiCompareStr(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

// --- trimming and searching ------------------------------------------------------------------

/// Remove bytes 0 to 32 from both ends, the start or the end.
AnsiString Trim(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);
/// 1-based position of `sub` in `s`, 0 when absent.
int Pos(std::string_view sub, std::string_view s);
/// Replaces every occurrence of `from` with `to` (case-sensitive).
AnsiString ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// --- integers -------------------------------------------------------------------------------
// Accepted integer texts: optional blanks (bytes 0..32) before and after, an optional "+" or "-",
// then decimal digits, or "$" / "0x" / "0X" and hexadecimal digits. The value must fit the type's
// range. Anything else is a conversion error.

AnsiString IntToStr(int value);
AnsiString IntToStr(int64_t value);
/// Upper-case hexadecimal, at least `digits` digits (two's complement for negatives).
AnsiString IntToHex(int64_t value, int digits);
/// Raises EConvertError "'<text>' is not a valid integer value".
int StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
int StrToIntDef(std::string_view text, int defaultValue);
int64_t StrToInt64Def(std::string_view text, int64_t defaultValue);
bool TryStrToInt(std::string_view text, int& value);
bool TryStrToInt64(std::string_view text, int64_t& value);

// --- floating point -------------------------------------------------------------------------
// Float texts use the locale's decimal separator (DecimalSeparator of the locale settings).

/// Shortest text with up to 15 significant digits (18 for long double), no thousands separator,
/// exponent form "1,5E+20" beyond 15 integer digits.
AnsiString FloatToStr(long double value);
/// Accepts blanks around, a sign, digits with the locale's decimal separator, an exponent.
/// Raises EConvertError "'<text>' is not a valid floating point value".
long double StrToFloat(std::string_view text);
long double StrToFloatDef(std::string_view text, long double defaultValue);
bool TryStrToFloat(std::string_view text, long double& value);
/// As above with an explicit decimal separator.
bool TryStrToFloat(std::string_view text, long double& value, char decimalSeparator);

// --- Format ---------------------------------------------------------------------------------

/// One argument of Format.
using TFormatArg = std::variant<int64_t, uint64_t, double, long double, std::string_view>;

/// printf-style formatting of cp1250 texts: %d %i %u %x %X %c %s %f %e %g with flags "-+ 0#",
/// widths and precisions, "*" taken from the arguments, the "L" length for long double, and "%%".
/// The decimal point is ".". A format never comes from data: pass data as arguments. A conversion
/// whose argument is missing or of the wrong kind raises EConvertError.
AnsiString FormatArgs(std::string_view format, const TFormatArg* args, size_t count);

namespace rtl_detail {
inline TFormatArg ToFormatArg(const AnsiString& s) { return std::string_view(s); }
inline TFormatArg ToFormatArg(std::string_view s) { return s; }
inline TFormatArg ToFormatArg(const char* s) { return std::string_view(s ? s : ""); }
inline TFormatArg ToFormatArg(char c) { return int64_t(static_cast<unsigned char>(c)); }
inline TFormatArg ToFormatArg(bool v) { return int64_t(v); }
inline TFormatArg ToFormatArg(double v) { return v; }
inline TFormatArg ToFormatArg(float v) { return double(v); }
inline TFormatArg ToFormatArg(long double v) { return v; }
template <typename T>
    requires std::is_integral_v<T>
TFormatArg ToFormatArg(T v)
{
    if constexpr (std::is_signed_v<T>)
        return int64_t(v);
    else
        return uint64_t(v);
}
} // namespace rtl_detail

template <typename... Args>
AnsiString Format(std::string_view format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return FormatArgs(format, nullptr, 0);
    } else {
        const TFormatArg list[] = {rtl_detail::ToFormatArg(args)...};
        return FormatArgs(format, list, sizeof...(Args));
    }
}
