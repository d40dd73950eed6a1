#include "platform/win/WinError.h"

#include <cerrno>
#include <cstring>

#include "platform/rtl/RtlText.h"

namespace {

thread_local uint32_t t_lastError = 0;

// strerror_r comes in two forms; the GNU one may answer a static text instead of filling buf.
[[maybe_unused]] const char* ErrorText(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }
[[maybe_unused]] const char* ErrorText(const char* text, const char*) { return text; }

} // namespace

uint32_t GetLastError() { return t_lastError; }

void SetLastError(uint32_t code) { t_lastError = code; }

void SetLastErrorFromErrno() { t_lastError = uint32_t(errno); }

AnsiString FormatSystemMessage(uint32_t code)
{
    char buf[256] = {};
    const char* text = ErrorText(::strerror_r(int(code), buf, sizeof buf), buf);
    if (!text || !*text)
        return "Unknown error " + std::to_string(code);
    return Utf8ToCp1250(text);
}
