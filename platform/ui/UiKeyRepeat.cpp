#include "platform/ui/UiKeyRepeat_p.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <cstdlib>
#include <utility>
// The keyboard extension's header names a member `explicit`, which C++ reserves.
#define explicit explicit_member
#include <xcb/xkb.h>
#undef explicit

namespace ui_detail {

namespace {

bool g_detectable = false;

} // namespace

bool AskDetectableAutoRepeat()
{
    static bool asked = false;
    if (std::exchange(asked, true))
        return g_detectable;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    // Qt has set up the keyboard extension on its connection; the flag is this client's alone.
    xcb_connection_t* c = x11->connection();
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t* r = xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
    g_detectable = r && (r->supported & flag) && (r->value & flag);
    std::free(r);
    return g_detectable;
}

bool MarkedRepeat(const QKeyEvent* ke)
{
    // With detectable auto-repeat the server sends no release for a repeat: Qt's mark is its
    // guess, and a key event with an X11 key code is taken as the server sent it.
    return ke->isAutoRepeat() && !(g_detectable && ke->nativeScanCode());
}

} // namespace ui_detail
