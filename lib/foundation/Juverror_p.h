#pragma once
// Helpers shared by the library's error classes; no public header includes this.

#include <cstddef>
#include <string_view>

#include "lib/foundation/Juverror.h"

namespace juverror_detail {

/// One row of an area's code table: codes from..to share the texts. "%s" in a text stands for the
/// error's argument.
struct TCodeText {
    int From;
    int To;
    const char* Polish;
    const char* English;
};

/// True when EMException::Language selects English.
inline bool English() { return EMException::Language == 1; }
/// The English or the Polish text by the current language.
inline const char* Lang(const char* english, const char* polish) { return English() ? english : polish; }

/// The table's text for the code in the current language with the argument put in place of
/// "%s"; "" for a code the table lacks.
AnsiString CodeText(const TCodeText* table, size_t count, int code, std::string_view argument = {});

/// Bytes 0..32 removed from both ends.
AnsiString TrimBlanks(std::string_view s);
inline bool IsBlank(std::string_view s) { return TrimBlanks(s).empty(); }

/// The signed decimal text of n.
AnsiString Dec(long long n);

} // namespace juverror_detail
