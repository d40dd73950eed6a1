#pragma once
// The "C" locale for the calls whose numbers must not follow the process locale: Qt takes
// LC_NUMERIC from the environment, and in a locale with a decimal comma the C library prints
// and reads "1,5" where a file format or another library wants "1.5".

#include <locale.h>

namespace rtl {

/// The "C" locale, created once and never freed.
locale_t CLocale();

/// Makes the "C" locale the calling thread's locale for the scope's lifetime: C libraries that
/// print or read numbers with the printf and strtod families are called inside one.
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

} // namespace rtl
