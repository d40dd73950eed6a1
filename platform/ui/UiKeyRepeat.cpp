#include "platform/ui/UiKeyRepeat_p.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
// The keyboard extension's header names a member `explicit`, which C++ reserves.
#define explicit explicit_member
#include <xcb/xkb.h>
#undef explicit

namespace ui_detail {

namespace {

bool g_detectable = false;

xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return x11->connection();
}

// The last press of each X key code seen, and its time.
struct TPress {
    quint32 at = 0;
    bool seen = false;
};
std::array<TPress, 256> g_presses;

// The last release that Qt marked as a repeat, and whether it is one.
struct TMarkedRelease {
    quint32 code = 0, at = 0;
    bool repeat = true;
} g_marked;

// Whether the X server can have sent a release of key `code` at `at` and a press with the same
// time as its repeat: it repeats a key that repeats at all once the key has been down the
// keyboard's repeat delay, then once each repeat interval, never sooner. A key down less than the
// shorter of the two since its last press was let go and pressed anew. Where the server does not
// say, Qt's mark holds.
bool ServerRepeat(quint32 code, quint32 at)
{
    const TPress& last = g_presses[code];
    xcb_connection_t* c = Connection();
    if (!last.seen || !c)
        return true;
    xcb_xkb_get_controls_reply_t* r =
        xcb_xkb_get_controls_reply(c, xcb_xkb_get_controls(c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
    if (!r)
        return true;
    const bool repeats =
        (r->enabledControls & XCB_XKB_BOOL_CTRL_REPEAT_KEYS) && (r->perKeyRepeat[code / 8] & (1u << code % 8));
    // One millisecond less: the server's timer and its events' times may tick apart.
    const quint32 soonest = std::max(1u, unsigned(std::min(r->repeatDelay, r->repeatInterval))) - 1;
    std::free(r);
    return repeats && at - last.at >= soonest;
}

} // namespace

bool AskDetectableAutoRepeat()
{
    static bool asked = false;
    if (std::exchange(asked, true))
        return g_detectable;
    xcb_connection_t* c = Connection();
    if (!c)
        return false;
    // Qt has set up the keyboard extension on its connection; the flag is this client's alone.
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t* r = xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
    g_detectable = r && (r->supported & flag) && (r->value & flag);
    std::free(r);
    return g_detectable;
}

bool MarkedRepeat(const QKeyEvent* ke)
{
    const quint32 code = ke->nativeScanCode(), at = quint32(ke->timestamp());
    bool repeat = ke->isAutoRepeat();
    // With detectable auto-repeat the server sends no release for a repeat: Qt's mark is its
    // guess, and a key event with an X11 key code is taken as the server sent it.
    if (g_detectable && code)
        repeat = false;
    else if (repeat && code && code < g_presses.size()) {
        // Qt marks a release and a press of one key code with one time; the release comes first
        // (and may be asked about more than once), the press takes its answer.
        if (ke->type() == QEvent::KeyRelease && (g_marked.code != code || g_marked.at != at))
            g_marked = {code, at, ServerRepeat(code, at)};
        if (g_marked.code == code && g_marked.at == at)
            repeat = g_marked.repeat;
    }
    if (ke->type() == QEvent::KeyPress && code < g_presses.size())
        g_presses[code] = {at, true};
    return repeat;
}

} // namespace ui_detail
