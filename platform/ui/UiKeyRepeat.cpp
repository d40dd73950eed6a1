#include "platform/ui/UiKeyRepeat_p.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace ui_detail {

namespace {

// A release sooner than this after its key went down ends a tap: no keyboard repeats that fast,
// so it goes through at once.
constexpr quint64 kRepeatDelayFloorMs = 150;
// The press of a repeat comes with its release from the window system; a release alone for this
// long was the key let go. The test helper that holds a key waits longer than this.
constexpr int kPairWaitMs = 50;

} // namespace

TKeyRepeatJoiner::TKeyRepeatJoiner()
{
    wait_.setSingleShot(true);
    QObject::connect(&wait_, &QTimer::timeout, [this] { Flush(); });
}

bool TKeyRepeatJoiner::Filter(QObject* receiver, QEvent* e)
{
    // The window system hands input to a top-level window first; that is where it is paired.
    if (delivering_ || !e->spontaneous() || !receiver->isWindowType())
        return false;
    switch (e->type()) {
    case QEvent::KeyPress: return Press(static_cast<QKeyEvent*>(e));
    case QEvent::KeyRelease: return Release(static_cast<QWindow*>(receiver), static_cast<QKeyEvent*>(e));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: Flush(); return false;
    default: return false;
    }
}

bool TKeyRepeatJoiner::Press(QKeyEvent* ke)
{
    if (held_ && held_->key == ke->key() && held_->time == ke->timestamp()) {
        held_.reset();
        wait_.stop();
        return false;
    }
    Flush();
    if (!ke->isAutoRepeat()) {
        downKey_ = ke->key();
        downAt_ = ke->timestamp();
    }
    return false;
}

bool TKeyRepeatJoiner::Release(QWindow* window, QKeyEvent* ke)
{
    Flush();
    // Qt found the press that follows: a repeat.
    if (ke->isAutoRepeat())
        return true;
    if (ke->key() != downKey_ || ke->timestamp() < downAt_ + kRepeatDelayFloorMs)
        return false;
    held_ = THeld{window,
                  ke->key(),
                  ke->modifiers(),
                  ke->nativeScanCode(),
                  ke->nativeVirtualKey(),
                  ke->nativeModifiers(),
                  ke->text(),
                  ke->timestamp()};
    wait_.start(kPairWaitMs);
    return true;
}

void TKeyRepeatJoiner::Flush()
{
    if (!held_)
        return;
    const THeld h = *held_;
    held_.reset();
    wait_.stop();
    downKey_ = 0;
    if (!h.window)
        return;
    QKeyEvent release(QEvent::KeyRelease, h.key, h.modifiers, h.scanCode, h.virtualKey, h.nativeModifiers, h.text);
    release.setTimestamp(h.time);
    delivering_ = true;
    struct TDone {
        bool& b;
        ~TDone() { b = false; }
    } done{delivering_};
    QCoreApplication::sendEvent(h.window, &release);
}

} // namespace ui_detail
