#pragma once
// What the menu bar's sources share: item tests and the hover rule of the bar and its panels.

#include "platform/ui/UiControls.h"
#include "platform/ui/UiStdCtrls.h"

namespace kvr_menu {

constexpr double kOneSecond = 1.0 / 86400.0;

inline bool IsSeparator(const TMenuItem* item) { return item->Caption() == "-"; }
inline bool Selectable(const TMenuItem* item) { return item->Visible() && item->Enabled() && !IsSeparator(item); }

/// The item index that the mouse at (x, y) makes hot on `c`, -1 for none. Off every item (`hit`
/// false) the capture is released and the start point forgotten; while `c` holds the capture
/// `target` is hot at once; otherwise it becomes hot, taking the capture, once the mouse has moved
/// from the point (startX, startY) where it came over an item.
int HoverTarget(TControl* c, int& startX, int& startY, int x, int y, bool hit, int target);

} // namespace kvr_menu
