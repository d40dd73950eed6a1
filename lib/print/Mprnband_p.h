#pragma once
// Helpers the band's sources share.

#include <algorithm>
#include <cstdint>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MPrError.h"
#include "lib/print/Mprnband.h"
#include "platform/rtl/RtlScope.h"

namespace mprnband_detail {

/// Throws the print error with the code and argument.
[[noreturn]] inline void Raise(int code, const AnsiString& argument)
{
    throw EMPrintError::Create(code, argument);
}

/// The nearest integer, halves away from zero.
inline int RoundHalfAway(double v) { return int(TfTools(v).Round(0)); }

/// A column's or row's size as stored: 0..MaxPrintItemSize.
inline int BoundedSize(int v) { return std::clamp(v, 0, MaxPrintItemSize); }

/// `sum` + `size`, stopping at MaxPrintSizeSum.
inline int AddSizes(int sum, int size)
{
    return int(std::min<int64_t>(int64_t(sum) + size, MaxPrintSizeSum));
}

/// Runs `body` between BeginUpdate and EndUpdate of `list` (may be null); the update is closed
/// also when `body` raises.
template <class List, class Body> void InUpdate(List* list, Body&& body)
{
    TUpdateScope<List> update(list);
    body();
}

} // namespace mprnband_detail
