#pragma once
// Value conversions shared by the parameter and column buffers of the ODBC units.

#include <cmath>
#include <string_view>

namespace odbc_detail {

/// Truncation toward zero into an int; false for NaN and for values whose truncation lies
/// outside the int range (nothing is clamped).
inline bool TryTruncToInt(long double x, int& out)
{
    const long double t = std::trunc(x);
    if (!(t >= -2147483648.0L && t <= 2147483647.0L))
        return false;
    out = int(t);
    return true;
}

/// What a plain number text ([sign] digits [("." | ",") digits], blanks around it) needs of
/// the type that holds it.
struct TNumberDigits {
    bool Plain = false; ///< the text has the plain form with at least one digit
    int Integer = 0; ///< integer digits, leading zeros left out
    int Significant = 0; ///< digits from the first nonzero one to the last nonzero one
};

inline TNumberDigits CountNumberDigits(std::string_view text)
{
    TNumberDigits d;
    size_t i = text.find_first_not_of(" \t");
    const size_t end = text.find_last_not_of(" \t") + 1;
    if (i == std::string_view::npos)
        return d;
    if (text[i] == '-' || text[i] == '+')
        ++i;
    bool point = false;
    int digits = 0, position = 0, first = -1, last = -1;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            if (c != '0') {
                if (first < 0)
                    first = position;
                last = position;
            }
            if (!point && first >= 0)
                ++d.Integer;
            ++position;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            return TNumberDigits();
        }
    }
    d.Plain = digits > 0;
    d.Significant = first < 0 ? 0 : last - first + 1;
    return d;
}

/// The date, time or both of a text in the forms the drivers write: "yyyy-mm-dd",
/// "hh:mm:ss[.fraction]" or the two with a blank between. False for any other text, for a part
/// out of its range, and for a fraction finer than milliseconds (a date-time holds no more).
/// HasDate and HasTime tell which parts the text held.
struct TDateTimeText {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    bool HasDate = false, HasTime = false;
};

inline bool ParseDateTimeText(std::string_view text, TDateTimeText& out)
{
    TDateTimeText r;
    size_t i = 0;
    auto number = [&](int digits, int& value) {
        value = 0;
        for (int k = 0; k < digits; ++k, ++i) {
            if (i >= text.size() || text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    auto expect = [&](char c) { return i < text.size() && text[i++] == c; };
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (text.size() - i >= 10 && text[i + 4] == '-') {
        if (!number(4, r.Year) || !expect('-') || !number(2, r.Month) || !expect('-') || !number(2, r.Day))
            return false;
        r.HasDate = true;
        if (i < text.size() && text[i] == ' ')
            ++i;
    }
    if (i < text.size() && text[i] != ' ') {
        if (!number(2, r.Hour) || !expect(':') || !number(2, r.Minute) || !expect(':') || !number(2, r.Second))
            return false;
        r.HasTime = true;
        if (i < text.size() && text[i] == '.') {
            int scale = 100;
            for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
                if (scale == 0 && text[i] != '0')
                    return false; // finer than a millisecond: it would be lost
                r.Millisecond += (text[i] - '0') * scale;
            }
        }
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i != text.size() || !(r.HasDate || r.HasTime) || r.Month > 12 || r.Day > 31 || r.Hour > 23
        || r.Minute > 59 || r.Second > 59)
        return false;
    out = r;
    return true;
}

} // namespace odbc_detail
