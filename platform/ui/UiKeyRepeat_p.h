#pragma once
// A held key as the program's controls expect it: a key-down for each repeat and one key-up when
// the key is let go.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWindow>
#include <optional>

class QEvent;
class QKeyEvent;

namespace ui_detail {

/// X11 reports each repeat of a held key as a release and a press of its key code, both with the
/// time of the repeat, one right after the other. Qt marks the pair as a repeat only when the
/// press has already been read when the release is handled, which is the rarer case. Nothing in a
/// release tells a repeat from the key let go, whatever the user's repeat delay, and keys held
/// together (Shift pressed during a held arrow) go on repeating, so the joiner keeps back every
/// release until the next input tells: a press of the same key code at the same time makes the
/// pair one repeat and the release goes nowhere; any other input, or none for a moment, lets the
/// release through first. The two events of a pair come together, so one release kept back at a
/// time serves every key held.
class TKeyRepeatJoiner {
public:
    TKeyRepeatJoiner();

    /// Sees every event before Qt delivers it; true when the event was kept back or dropped.
    bool Filter(QObject* receiver, QEvent* e);

private:
    struct TRelease {
        QPointer<QWindow> window;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode, virtualKey, nativeModifiers;
        QString text;
        quint64 time;
    };

    bool Press(QKeyEvent* ke);
    bool Release(QWindow* window, QKeyEvent* ke);
    /// Lets the kept-back release through.
    void Flush();

    std::optional<TRelease> kept_;
    QTimer wait_;
    bool delivering_ = false;
};

} // namespace ui_detail
