#include "platform/ui/UiKeyboard_p.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <cstdlib>
#include <map>
#include <xcb/xcb.h>

#include "platform/ui/UiControls_p.h"

namespace ui_detail {

namespace {

// The keys down, by key code: the virtual key each went down as.
std::map<quint32, unsigned> g_down;
TKeyDelivery* g_delivering = nullptr;

// The virtual key of X11 key code `code` by the first symbol of its key (its first layout's, with
// no modifier held): the letter of an AltGr letter's key, the digit of a Shift sign's. 0 for a
// symbol that names no virtual key, and where the window system is not X11.
unsigned KeyboardVirtualKey(quint32 code)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    xcb_connection_t* c = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (code < setup->min_keycode || code > setup->max_keycode)
        return 0;
    xcb_get_keyboard_mapping_reply_t* r =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, xcb_keycode_t(code), 1), nullptr);
    if (!r)
        return 0;
    unsigned vk = 0;
    if (xcb_get_keyboard_mapping_keysyms_length(r) > 0) {
        // The symbols of the printable ASCII characters are their codes, as Qt's keys of them are
        // (a letter's by its capital).
        const xcb_keysym_t sym = xcb_get_keyboard_mapping_keysyms(r)[0];
        if (sym >= 0x20 && sym < 0x7f)
            vk = VirtualKeyFromQt(QChar::toUpper(char16_t(sym)), {});
    }
    std::free(r);
    return vk;
}

unsigned PressVirtualKey(const QKeyEvent* ke)
{
    const unsigned vk = VirtualKeyFromQt(ke->key(), ke->modifiers());
    return vk || !ke->nativeScanCode() ? vk : KeyboardVirtualKey(ke->nativeScanCode());
}

} // namespace

unsigned VirtualKeyOf(const QKeyEvent* ke)
{
    for (const TKeyDelivery* d = g_delivering; d; d = d->outer_)
        if (d->event_ == ke)
            return d->vk_;
    const quint32 code = ke->nativeScanCode();
    if (!code)
        return VirtualKeyFromQt(ke->key(), ke->modifiers());
    if (ke->type() == QEvent::KeyRelease) {
        const auto it = g_down.find(code);
        return it != g_down.end() ? it->second : VirtualKeyFromQt(ke->key(), ke->modifiers());
    }
    return PressVirtualKey(ke);
}

TKeyDelivery::TKeyDelivery(const QKeyEvent* ke) : event_(ke), outer_(g_delivering)
{
    const quint32 code = ke->nativeScanCode();
    if (!code) {
        vk_ = VirtualKeyFromQt(ke->key(), ke->modifiers());
    } else if (ke->type() == QEvent::KeyPress) {
        vk_ = PressVirtualKey(ke);
        g_down[code] = vk_;
    } else if (const auto it = g_down.find(code); it != g_down.end()) {
        vk_ = it->second;
        g_down.erase(it);
    }
    g_delivering = this;
}

TKeyDelivery::~TKeyDelivery() { g_delivering = outer_; }

} // namespace ui_detail
