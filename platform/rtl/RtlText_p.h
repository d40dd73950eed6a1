#pragma once
// Shared by the text sources: number printing and parsing in the "C" locale, whatever locale
// the process (or Qt) has set.

#include <locale.h>

namespace rtl_text_detail {

/// The "C" locale, created once and never freed.
locale_t CLocale();

/// Makes the "C" locale the calling thread's locale for the scope's lifetime.
class TCLocaleScope {
public:
    TCLocaleScope()
        : previous_(uselocale(CLocale()))
    {
    }
    ~TCLocaleScope() { uselocale(previous_); }
    TCLocaleScope(const TCLocaleScope&) = delete;
    TCLocaleScope& operator=(const TCLocaleScope&) = delete;

private:
    locale_t previous_;
};

} // namespace rtl_text_detail
