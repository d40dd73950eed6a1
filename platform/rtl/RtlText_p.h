#pragma once
// Shared by the run-time's text sources: number printing and parsing in the "C" locale, whatever
// locale the process (or Qt) has set, and the blanks their parsers skip.

#include "platform/rtl/RtlCLocale.h"

namespace rtl_text_detail {

using rtl::CLocale;
using rtl::TCLocaleScope;

/// The bytes Trim removes: codes 0..32.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

} // namespace rtl_text_detail
