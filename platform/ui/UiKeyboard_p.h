#pragma once
// The virtual key of each key event: a key comes up as the virtual key it went down as.

#include <QtGlobal>

class QKeyEvent;

bool KeyRepeatWaited(); // UiControls.h

namespace ui_detail {

/// The virtual key of key event `ke` (0 when it has none). A press's comes from Qt's key or, where
/// Qt's key has none (a letter typed with AltGr, a sign typed with Shift), from the first symbol
/// of its key on the keyboard's layout, as the platform names such a key by the key itself. A
/// release being delivered has the virtual key its press had, told by the key code of the
/// keyboard: Qt's key of a release follows the modifiers still held (AltGr let go before its
/// letter makes the letter's release plain), so a control that heard a key go down hears the same
/// key come up; a release whose press the program never heard (the focus came from another
/// program while the key was down) has none. An event without a key code (a window system that
/// gives none) keeps Qt's key.
unsigned VirtualKeyOf(const QKeyEvent* ke);

/// A control has painted: a repeat of a held key made before now waited behind the paint.
void NotePaintEnded();

/// While it lives, key event `ke`, which has reached a top-level window, is being delivered: a
/// press is remembered by its key code, a release takes its press's virtual key and the program
/// forgets the press. A press of a key down already repeats it; it waited when the window system
/// made it before the program was done with the key before it or with a paint. One is made for
/// each key event the window system hands a window, around its delivery; deliveries nest (a modal
/// loop run by a key).
class TKeyDelivery {
public:
    explicit TKeyDelivery(const QKeyEvent* ke);
    ~TKeyDelivery();
    TKeyDelivery(const TKeyDelivery&) = delete;
    TKeyDelivery& operator=(const TKeyDelivery&) = delete;

private:
    friend unsigned VirtualKeyOf(const QKeyEvent* ke);
    friend bool ::KeyRepeatWaited();
    const QKeyEvent* event_;
    unsigned vk_ = 0;
    bool waited_ = false; // a repeat made while the program was busy with an earlier key or a paint
    TKeyDelivery* outer_;
};

} // namespace ui_detail
