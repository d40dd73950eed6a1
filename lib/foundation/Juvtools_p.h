#pragma once
// Helpers shared by the sources of the value tools.

#include "platform/rtl/RtlObject.h"

namespace juvtools_detail {

/// Whether the library's texts are English now (EMException::Language is 1).
bool English();

/// The English or the Polish text as the library's language is now.
inline const char* Text(const char* english, const char* polish) { return English() ? english : polish; }

/// An ASCII digit 0..9.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// Raises the platform's plain Exception with the message.
[[noreturn]] void Raise(AnsiString message);

} // namespace juvtools_detail
