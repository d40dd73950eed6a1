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

} // namespace odbc_detail
