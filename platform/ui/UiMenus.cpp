/*
 * Forwards changes in a menu's item tree to its OnChange handler, and remembers the last two
 * focused widgets so that the previously focused window can be found. TrackFocusHistory must have
 * run first; until then PreviousFocusWindow returns null. The history holds guarded pointers, so a
 * destroyed widget reads as null.
 */
#include "platform/ui/UiMenus.h"

#include <QApplication>
#include <QPointer>

#include "platform/ui/UiControls_p.h"

using namespace ui_detail;

TMenu::TMenu(TComponent* owner) : TComponent(owner), FItems(std::make_unique<TMenuItem>(nullptr))
{
    FItems->OnRootChange = [this](TMenuItem* source, bool rebuild) { Changed(source, rebuild); };
}

TMenu::~TMenu()
{
    // The items outlive this body, so the callback is cut before their destruction could reach a
    // dying menu.
    FItems->OnRootChange = nullptr;
}

void TMenu::Changed(TMenuItem* source, bool rebuild)
{
    if (OnChange)
        OnChange(this, source, rebuild);
}

namespace {

struct TFocusHistory {
    QPointer<QWidget> previous, current;
    bool tracking = false;
};

TFocusHistory& History()
{
    static TFocusHistory h;
    return h;
}

HWND HandleOf(QWidget* w)
{
    auto* c = dynamic_cast<TWinControl*>(ControlOfWidget(w));
    return c ? c->Handle() : nullptr;
}

} // namespace

void TrackFocusHistory()
{
    TFocusHistory& h = History();
    if (h.tracking)
        return;
    EnsureQtApplication();
    h.tracking = true;
    h.current = QApplication::focusWidget();
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
        TFocusHistory& hist = History();
        hist.previous = old;
        hist.current = now;
    });
}

// When focus moves from A to B, the history still has A as current during B's focus event, and A
// as previous afterwards; both give A.
HWND PreviousFocusWindow()
{
    const TFocusHistory& h = History();
    // Qt tells the focus change after the windows got their focus events: during the new
    // window's event the history may not have seen the change yet.
    QWidget* before = h.current && h.current == QApplication::focusWidget() ? h.previous.data() : h.current.data();
    return before ? HandleOf(before) : nullptr;
}

void SetFocusOnClick(TWinControl* control, bool focus)
{
    if (!control)
        return;
    control->Private()->widget->setFocusPolicy(focus ? Qt::ClickFocus : Qt::NoFocus);
}
