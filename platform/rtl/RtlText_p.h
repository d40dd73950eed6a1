#pragma once
// Shared by the text sources: number printing and parsing in the "C" locale, whatever locale
// the process (or Qt) has set.

#include "platform/rtl/RtlCLocale.h"

namespace rtl_text_detail {

using rtl::CLocale;
using rtl::TCLocaleScope;

} // namespace rtl_text_detail
