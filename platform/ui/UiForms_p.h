#pragma once
// What the modal show of a form shares with the source that keeps its rule.

#include <QPointer>
#include <QWidget>

namespace ui_detail {

/// The windows a modal window disables: every window of the program shown when it starts (a
/// form, or a dialog of the window system), whatever owns it and whatever window it stays with,
/// takes no input until it ends: no key, no click, no wheel, no close from the window manager,
/// and the activation given to one goes back to the modal window. Windows opened meanwhile take
/// input as usual. Nested modal windows each disable their own set. Defined in UiForms_modal.cpp.
class TModalDisabling {
public:
    /// Disables the windows shown now, all but `modal` (borrowed).
    explicit TModalDisabling(QWidget* modal);
    ~TModalDisabling();
    TModalDisabling(const TModalDisabling&) = delete;
    TModalDisabling& operator=(const TModalDisabling&) = delete;

    /// The modal loop ends: the windows take input again. Without a call the destructor ends it.
    void End();

private:
    bool ended_ = false;
};

} // namespace ui_detail
