#pragma once
// Value conversions shared by the parameter and column buffers of the ODBC units.

#include <cmath>
#include <limits>

namespace odbc_detail {

/// Truncation toward zero that stays defined for values outside the int range: NaN gives 0,
/// values beyond the range give its nearest end.
inline int TruncToInt(long double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0L)
        return std::numeric_limits<int>::max();
    if (x <= -2147483648.0L)
        return std::numeric_limits<int>::min();
    return int(x);
}

} // namespace odbc_detail
