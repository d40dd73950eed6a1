#pragma once
// Menus built in the form designer: the main menu whose items a custom menu bar shows, with its
// change notification; and two window helpers such a bar needs: the focus history and windows
// that a click does not focus.

#include <functional>
#include <memory>

#include "platform/ui/UiControls.h"
#include "platform/ui/UiStdCtrls.h"

/// The items of a menu changed; `Source` is the changed item (null: the whole menu), `Rebuild`
/// whether items were added or removed.
using TMenuChangeEvent = std::function<void(TObject* Sender, TMenuItem* Source, bool Rebuild)>;

/// A menu: a root item whose sub-items are the menu, and the images its items show.
class TMenu : public TComponent {
    RTL_CLASS(TMenu, TComponent)
    explicit TMenu(TComponent* owner);
    ~TMenu() override;

    /// The root item (owned).
    TMenuItem* Items() const { return FItems.get(); }
    /// The images of the items (borrowed), or null.
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* v) { FImages = v; }
    /// Tells OnChange that items changed. Items call it themselves when one of them changes or
    /// items are added or removed; code may call it to force a rebuild.
    void Changed(TMenuItem* source = nullptr, bool rebuild = true);

    TMenuChangeEvent OnChange;

private:
    std::unique_ptr<TMenuItem> FItems;
    TImageList* FImages = nullptr;
};

/// The menu of a form's menu bar.
class TMainMenu : public TMenu {
    RTL_CLASS(TMainMenu, TMenu)
    explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
};

/// The window that had the keyboard focus before the window that has it now (asked while the
/// new one handles WM_SETFOCUS, it is the one that lost the focus), or null. The history is kept
/// from the first call of TrackFocusHistory on.
HWND PreviousFocusWindow();
/// Starts keeping the focus history; further calls do nothing.
void TrackFocusHistory();
/// Whether a mouse press on the control's window gives it the keyboard focus (the default).
void SetFocusOnClick(TWinControl* control, bool focus);
