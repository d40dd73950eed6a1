#pragma once
// A held key as the program's controls expect it: a key-down for each repeat and one key-up when
// the key is let go.

class QKeyEvent;

namespace ui_detail {

/// X11 reports each repeat of a held key as a release and a press of its key code with one time,
/// unless the client asks the keyboard extension for detectable auto-repeat: then a held key is
/// presses alone and one release when it is let go. Qt marks a release and a press as a repeat when
/// it has read a press of the release's key code and time already, which is a guess: a key
/// released and pressed again within one millisecond (a burst of keys after a remote desktop's
/// stall, a macro keyboard, automation) looks the same. So the program asks an X server for
/// detectable auto-repeat as it starts; where it has it, a press is a repeat only when no release
/// of its key came since its last press, and every release is the key let go. Where the server does
/// not grant it, a release and a press that Qt marks as a repeat are one, and the release goes
/// nowhere, only when the server can have sent them so: the key repeats, and it has been down
/// since its last press at least the keyboard's repeat delay or its repeat interval, whichever is
/// shorter (the server never repeats sooner); a key let go and pressed again sooner is two strokes.
/// Under another window system Qt's mark holds.
///
/// Asks the X server for detectable auto-repeat on Qt's connection, once; true when the server
/// gives it. False where the window system is not X11.
bool AskDetectableAutoRepeat();

/// True when key event `ke` from the window system is the window system's own repeat: a press of a
/// held key, or the release that comes with it.
bool MarkedRepeat(const QKeyEvent* ke);

} // namespace ui_detail
