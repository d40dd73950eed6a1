#pragma once
// The list box of the window layer, painted by itself, and the popup windows of the in-place
// editor: a popup is a top-level window above all others that never takes the activation or the
// keyboard, so that typing goes on reaching the control that dropped it. It belongs to the window
// of that control, so it takes the mouse in a modal window.

#include <memory>

#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiControls.h"

/// Makes `control`'s window a popup (top-level, frameless, on top, never focused). It stays
/// hidden until ShowPopup.
void MakePopupWindow(TControl* control);
/// Shows a popup at screen point (x, y) with the control's width and height, without
/// activating it, as a window of `from`'s window (the control that drops it); HidePopup hides it.
void ShowPopup(TControl* control, const TControl* from, int x, int y);
void HidePopup(TControl* control);
bool PopupShown(const TControl* control);

/// A list of strings with one current item. Up, Down, Page Up, Page Down, Home and End move
/// the current item; the list scrolls to keep it in view. A left press on an item makes it
/// current (and focuses the list when it is a tab stop).
class TCustomListBox : public TCustomControl {
    RTL_CLASS(TCustomListBox, TCustomControl)
    explicit TCustomListBox(TComponent* owner);
    ~TCustomListBox() override;

    /// The items (owned); changes repaint the list.
    TStrings* Items() const { return FItems.get(); }
    /// -1 for none.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int value);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value);
    bool IntegralHeight() const { return FIntegralHeight; }
    /// With IntegralHeight the height is cut to whole items.
    void SetIntegralHeight(bool value) { FIntegralHeight = value; }
    int TopIndex() const { return FTopIndex; }
    void SetTopIndex(int value);
    void SetBounds(int left, int top, int width, int height) override;
    /// The item at client point `p`; -1 below the last item when `existing`, else the index the
    /// point would have.
    int ItemAtPos(TPoint p, bool existing) const;
    /// Selects the first item after `start` (wrapping; -1 or past the end: from the first) that
    /// begins with `text`, ignoring letter case; answers its index, -1 when none matches.
    int SelectString(int start, const AnsiString& text);

protected:
    void Paint() override;
    void KeyDown(unsigned short& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    void ScrollIntoView();
    std::unique_ptr<TStringList> FItems;
    int FItemIndex = -1;
    int FItemHeight = 16;
    int FTopIndex = 0;
    bool FIntegralHeight = false;
};
