/*
 * Sends each message box to one process-wide handler guarded by a mutex; without a handler, the
 * box goes to stderr and its answer is worked out from the flags.
 */
#include "platform/win/WinDialogs.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/rtl/RtlText.h"

namespace {

std::mutex g_handlerMutex;
TMessageBoxHandler g_handler;

} // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler)
{
    std::lock_guard lock(g_handlerMutex);
    // After the swap the parameter holds the previous handler, so the caller can put it back
    // later.
    std::swap(g_handler, handler);
    return handler;
}

std::vector<int> MessageBoxButtons(unsigned flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {};
    }
}

int MessageBoxA(HWND owner, const AnsiString& text, const AnsiString& caption, unsigned flags)
{
    TMessageBoxHandler handler;
    {
        // Only the copy is made under the lock: a handler that itself calls MessageBoxA or
        // SetMessageBoxHandler would otherwise deadlock.
        std::lock_guard lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler)
        return handler(owner, text, caption, flags);

    std::fprintf(stderr, "[%s] %s\n", Cp1250ToUtf8(caption).c_str(), Cp1250ToUtf8(text).c_str());
    std::fflush(stderr);
    const std::vector<int> buttons = MessageBoxButtons(flags);
    if (buttons.empty())
        return IDOK;
    if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end())
        return IDCANCEL;
    // Nobody can answer: take the button Enter would press.
    const size_t def = (flags & MB_DEFMASK) >> 8;
    // MB_YESNO with MB_DEFBUTTON2 gives 0x0100 >> 8 = 1, hence IDNO; an index past the last button
    // falls back to the first.
    return def < buttons.size() ? buttons[def] : buttons.front();
}
