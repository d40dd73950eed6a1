#include "platform/ui/UiKeyboard_p.h"

#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <cstdlib>
#include <map>
#include <xcb/xcb.h>

#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiKeyRepeat_p.h"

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

namespace {

// Key event times are the window system's clock (an X server's milliseconds), the program's own
// clock is another: a key's time on the program's clock is its own time plus the smallest
// difference seen since a key was last pressed anew (the key that waited least). Both count
// milliseconds in 32 bits, compared across their wrap.
quint32 NowMs() { return quint32(QDeadlineTimer::current().deadline()); }
bool Before(quint32 a, quint32 b) { return qint32(a - b) < 0; }

quint32 g_clockOffset = 0;
// When the program was last done with a key or a paint, on its own clock.
quint32 g_busyUntil = 0;

} // namespace

void NotePaintEnded() { g_busyUntil = NowMs(); }

TKeyDelivery::TKeyDelivery(const QKeyEvent* ke) : event_(ke), outer_(g_delivering)
{
    const quint32 code = ke->nativeScanCode();
    bool repeat = ke->type() == QEvent::KeyPress && MarkedRepeat(ke);
    if (!code) {
        vk_ = VirtualKeyFromQt(ke->key(), ke->modifiers());
    } else if (ke->type() == QEvent::KeyPress) {
        vk_ = PressVirtualKey(ke);
        // No release came since the key's last press: the key is down still, and repeats.
        repeat = repeat || g_down.count(code) != 0;
        g_down[code] = vk_;
    } else if (const auto it = g_down.find(code); it != g_down.end()) {
        vk_ = it->second;
        g_down.erase(it);
    }
    if (ke->type() == QEvent::KeyPress) {
        const quint32 now = NowMs(), at = quint32(ke->timestamp());
        if (!repeat || Before(now - at, g_clockOffset))
            g_clockOffset = now - at;
        waited_ = repeat && Before(at + g_clockOffset, g_busyUntil);
    }
    g_delivering = this;
}

TKeyDelivery::~TKeyDelivery()
{
    g_delivering = outer_;
    g_busyUntil = NowMs();
}

} // namespace ui_detail

bool KeyRepeatWaited()
{
    using namespace ui_detail;
    return g_delivering && g_delivering->waited_;
}
