#include "platform/ui/UiKeyRepeat_p.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace ui_detail {

namespace {

// The press of a repeat comes with its release from the window system; a release alone for this
// long was the key let go.
constexpr int kPairWaitMs = 50;

// Whether a press is of the key of a release: the same key code of the keyboard (X11's, which
// tells the left Shift from the right and a keypad digit from a top-row one, where Qt's key is
// one), or Qt's key where the window system gives no key code.
bool SameKey(quint32 scanCode, int key, const QKeyEvent* ke)
{
    return scanCode || ke->nativeScanCode() ? scanCode == ke->nativeScanCode() : key == ke->key();
}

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
    if (kept_ && kept_->time == ke->timestamp() && SameKey(kept_->scanCode, kept_->key, ke)) {
        kept_.reset();
        wait_.stop();
        return false;
    }
    Flush();
    return false;
}

bool TKeyRepeatJoiner::Release(QWindow* window, QKeyEvent* ke)
{
    Flush();
    // Qt found the press that follows: a repeat.
    if (ke->isAutoRepeat())
        return true;
    kept_ = TRelease{window,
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
    if (!kept_)
        return;
    const TRelease r = *kept_;
    kept_.reset();
    wait_.stop();
    if (!r.window)
        return;
    QKeyEvent release(QEvent::KeyRelease, r.key, r.modifiers, r.scanCode, r.virtualKey, r.nativeModifiers, r.text);
    release.setTimestamp(r.time);
    delivering_ = true;
    struct TDone {
        bool& b;
        ~TDone() { b = false; }
    } done{delivering_};
    QCoreApplication::sendEvent(r.window, &release);
}

} // namespace ui_detail
