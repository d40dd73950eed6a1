#pragma once
// What the toolbox units (KSExpBuf, Kartarab, Ltools) share: the error raised with a text of the
// translation dictionary, the digits their formats read and the line end of the files they write.

#include "lib/data/MLgExt.h"
#include "platform/rtl/RtlExceptions.h"

namespace kstools_detail {

/// Throws the platform's Exception with the dictionary's text `id` of `module` (`defaultText`
/// when the dictionary has none).
[[noreturn]] inline void RaiseText(
    TMLgExtTools* tools, const char* module, const char* id, const char* defaultText)
{
    throw Exception(TMLgExtTools::GetString(tools, module, id, 0, AnsiString(defaultText)));
}

/// An ASCII digit, whatever the locale says.
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline constexpr char kCrLf[] = "\r\n";

} // namespace kstools_detail
