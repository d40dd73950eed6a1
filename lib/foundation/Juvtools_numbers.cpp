// TfTools and TxfTools: parsing, printing and rounding of double and extended values.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/Juvtools_p.h"
#include "platform/rtl/RtlText.h"

using namespace juvtools_detail;

namespace {

// Read again on each call, so a changed format setting applies from the next conversion.
char LocaleSeparator() { return FormatSettings().DecimalSeparator; }

// Reads a number text of the form [sign] digits [separator digits] [e [sign] digits] with at least
// one mantissa digit, in double precision. Names (nan, inf) and hexadecimal forms are refused.
bool ParseDouble(std::string_view text, char separator, double& out)
{
    // The number is rebuilt in the form std::from_chars reads, with a dot for the separator and no
    // leading plus, which from_chars would refuse.
    std::string plain;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            plain.push_back('-');
        ++i;
    }
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            plain.push_back(c);
            ++digits;
        } else if (c == separator && !point) {
            // A second separator is not taken: it ends the loop, and the length check further down
            // then refuses texts such as "1,2,3".
            plain.push_back('.');
            point = true;
        } else {
            break;
        }
    }
    // A sign or separator alone is refused, while ",5" and "5," pass with a comma as separator.
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            plain.push_back(text[i++]);
        int expDigits = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i, ++expDigits)
            plain.push_back(text[i]);
        if (expDigits == 0)
            return false;
    }
    // Unread characters make the whole text invalid, unlike in FromDBFieldAs, which stops at them
    // and keeps what it has.
    if (i != text.size())
        return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // Values outside the double range, such as 1e999, fail as well. The output is written only on
    // success.
    if (ec != std::errc() || end != plain.data() + plain.size())
        return false;
    out = v;
    return true;
}

template <typename F>
F FromDBFieldAs(std::string_view text)
{
    // The digits are gathered as read and converted once, rounded correctly: summing them up one
    // by one drifts, and the largest values overflowed on the way.
    const char separator = LocaleSeparator();
    // Lenient reading: leading blanks and signs are skipped and the first unusable character ends
    // the number, so " -12.5 kg" gives -12.5. Text without digits gives zero, and no input raises
    // an error.
    std::string plain;
    bool started = false, inDecimals = false, negative = false, integerDigits = false;
    for (char c : text) {
        if (IsDigit(c)) {
            plain.push_back(c);
            // Remembers a nonzero digit before the point; the range check below needs it to tell
            // too large from too small.
            integerDigits = integerDigits || (!inDecimals && c != '0');
            started = true;
        } else if (!started && c == '-' && !negative) {
            negative = true;
        } else if (!started && (c == ' ' || c == '\t' || c == '+')) {
            continue;
        } else if (c == ',' || c == '.' || c == separator) {
            // Comma, dot and the locale separator all act as the decimal point, and a second one
            // ends the number: "1.234.5" reads as 1.234.
            if (inDecimals)
                break;
            plain.push_back('.');
            inDecimals = true;
            started = true;
        } else {
            break;
        }
    }
    F value = 0;
    if (plain.find_first_not_of('.') != std::string::npos) {
        const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
        // from_chars reports overflow and underflow with the same code and leaves the value
        // unchanged. Nonzero integer digits mean the number was too large and becomes infinity;
        // otherwise it was too close to zero and becomes 0.
        if (ec == std::errc::result_out_of_range)
            value = integerDigits ? std::numeric_limits<F>::infinity() : F(0);
    }
    return negative ? -value : value;
}

template <typename F>
AnsiString ToStringAs(F value, int minDecimals, int maxDecimals)
{
    maxDecimals = std::clamp(maxDecimals, 0, 12);
    minDecimals = std::clamp(minDecimals, 0, 12);
    // The maximum wins when the two limits conflict.
    minDecimals = std::min(minDecimals, maxDecimals);

    // Fixed point with exactly maxDecimals decimals, as the C formatter writes it (exact decimal
    // expansion, ties to even), whatever the process locale.
    // The largest extended value has 4933 integer digits.
    char buffer[5000];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                         maxDecimals);
    AnsiString text = ec == std::errc() ? AnsiString(buffer, end) : AnsiString();
    // The text is held to 50 characters by cutting decimals only: integer digits give the magnitude.
    if (text.size() > 50) {
        // With 45 integer digits and 12 decimals the 58 characters are cut to 50, leaving 4
        // decimals. If the cut would fall on the point or before it, the point goes too, so the
        // text does not end in a bare separator.
        const size_t dot = text.find('.');
        if (dot != AnsiString::npos)
            text.resize(dot + 1 < 50 ? 50 : dot);
    }

    const char separator = LocaleSeparator();
    const size_t point = text.find('.');
    // Must return before the trimming below, which would otherwise eat integer zeros and turn 100
    // into 1.
    if (point == AnsiString::npos)
        return text;
    text[point] = separator;
    size_t decimals = text.size() - point - 1;
    // Drops trailing zeros down to the minimum: 2.5 with up to 6 decimals prints as 2.5 for a
    // minimum of 0 and as 2.50 for a minimum of 2.
    while (decimals > size_t(minDecimals) && text.back() == '0') {
        text.pop_back();
        --decimals;
    }
    // When all decimals were trimmed the separator is last and goes as well: 3.000 becomes 3.
    if (decimals == 0 && minDecimals == 0)
        text.pop_back();
    return text;
}

AnsiString ToDBFieldFrom(AnsiString text)
{
    const char separator = LocaleSeparator();
    // ToStringAs writes no digit grouping, so the decimal separator is what gets replaced.
    std::replace(text.begin(), text.end(), separator, '.');
    return text;
}

enum class RoundMode { Nearest, Down, Up };

// Powers of ten from 10^-10 to 10^10, each the nearest value of the type.
template <typename F>
F PowerOfTen(int n)
{
    // Built once per type, on first use. Parsing "1e-3" gives the nearest value directly, whereas
    // repeated multiplication would gather rounding errors.
    static const auto table = [] {
        std::array<F, 21> t{};
        for (int k = -10; k <= 10; ++k) {
            char text[8];
            const auto r = std::to_chars(text, text + sizeof text, k);
            AnsiString s = "1e" + AnsiString(text, r.ptr);
            F v = 0;
            std::from_chars(s.data(), s.data() + s.size(), v);
            t[size_t(k + 10)] = v;
        }
        return t;
    }();
    // n must lie within -10 to 10, which map to indexes 0 to 20; RoundAs clamps it before calling.
    return table[size_t(n + 10)];
}

// Rounds to n decimal places. Every intermediate value is stored in F, so the double tool
// compares double quantities and the extended one extended quantities.
template <typename F>
F RoundAs(F value, int n, RoundMode mode)
{
    if (value == 0)
        return 0;
    const bool negative = value < 0;
    F magnitude = negative ? -value : value;
    // The work is done on the magnitude, so the direction swaps for negative values: -1.25 rounded
    // down to one place goes up to 1.3 and returns as -1.3.
    if (negative && mode != RoundMode::Nearest)
        mode = mode == RoundMode::Down ? RoundMode::Up : RoundMode::Down;
    // A negative n rounds left of the point: with n = -2, 1234 is scaled to 12.34 and lies between
    // 1200 and 1300.
    n = std::clamp(n, -10, 10);
    const F tolerance = PowerOfTen<F>(-10);
    const F factor = PowerOfTen<F>(n);
    const F scaled = magnitude * factor;
    const F low = std::floor(scaled);
    const F lower = low / factor;
    const F upper = (low + 1) / factor;
    // A value within the tolerance of a step is taken as that step in every mode. So 0.1 + 0.2,
    // stored slightly above 0.3, rounds up to 0.3 at one place and not to 0.4. For Nearest, the
    // same tolerance sends a half that is stored slightly low to the upper step: 2.345 gives 2.35.
    F result;
    if (magnitude - lower < tolerance)
        result = lower;
    else if (upper - magnitude < tolerance)
        result = upper;
    else if (mode == RoundMode::Down)
        result = lower;
    else if (mode == RoundMode::Up)
        result = upper;
    else
        result = (low + F(0.5)) - scaled < tolerance ? upper : lower;
    // Returns plain zero, so -0.04 at one place does not become a negative zero.
    if (result == 0)
        return 0;
    return negative ? -result : result;
}

} // namespace

// --- TfTools ---

TfTools TfTools::FromString(std::string_view text, int decimals, bool allowNegative)
{
    decimals = std::clamp(decimals, 0, 12);
    const char separator = LocaleSeparator();
    AnsiString t = Trim(text);
    // Dot and comma are both accepted as the decimal separator. Grouped input such as "1.234,5"
    // then holds two separators and ParseDouble refuses it.
    for (char& c : t)
        if (c == '.' || c == ',')
            c = separator;
    double value = 0;
    if (!ParseDouble(t, separator, value))
        Raise(Text("[TfTools] Numeric value entering error", "[TfTools] Błąd wprowadzania wartości liczbowej"));
    // Checked before rounding, so -0.001 is refused even when two decimals would make it zero.
    if (!allowNegative && value < 0)
        Raise(Text("[TfTools] The numeric value is less than zero",
                   "[TfTools] Wprowadzona wartość liczbowa jest ujemna"));
    return TfTools(TfTools(value).Round(decimals));
}

// Raises no error on malformed text, unlike FromString; it keeps the number read so far.
TfTools TfTools::FromDBField(std::string_view text) { return TfTools(FromDBFieldAs<double>(text)); }

AnsiString TfTools::ToString(int minDecimals, int maxDecimals) const
{
    return ToStringAs<double>(FValue, minDecimals, maxDecimals);
}

AnsiString TfTools::ToDBField(int minDecimals, int maxDecimals) const
{
    return ToDBFieldFrom(ToString(minDecimals, maxDecimals));
}

double TfTools::Round(int n) const { return RoundAs<double>(FValue, n, RoundMode::Nearest); }
// Down means toward the smaller number and Up toward the larger, not toward or away from zero.
double TfTools::RoundDown(int n) const { return RoundAs<double>(FValue, n, RoundMode::Down); }
double TfTools::RoundUp(int n) const { return RoundAs<double>(FValue, n, RoundMode::Up); }

// --- TxfTools ---

TxfTools TxfTools::FromString(std::string_view text, int decimals, bool allowNegative)
{
    // Parsing and rounding run in double, so the result has double precision and errors carry the
    // TfTools texts.
    return TxfTools(TfTools::FromString(text, decimals, allowNegative).Value());
}

// Converts straight to long double, so digits beyond double precision survive where the type can
// hold them.
TxfTools TxfTools::FromDBField(std::string_view text) { return TxfTools(FromDBFieldAs<long double>(text)); }

AnsiString TxfTools::ToString(int minDecimals, int maxDecimals) const
{
    return ToStringAs<long double>(FValue, minDecimals, maxDecimals);
}

AnsiString TxfTools::ToDBField(int minDecimals, int maxDecimals) const
{
    return ToDBFieldFrom(ToString(minDecimals, maxDecimals));
}

long double TxfTools::Round(int n) const { return RoundAs<long double>(FValue, n, RoundMode::Nearest); }
long double TxfTools::RoundDown(int n) const { return RoundAs<long double>(FValue, n, RoundMode::Down); }
long double TxfTools::RoundUp(int n) const { return RoundAs<long double>(FValue, n, RoundMode::Up); }
