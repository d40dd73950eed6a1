#pragma once
// Qt side of the standard controls with an inner widget, shared by their sources.

#include <QWidget>

#include "platform/ui/UiEdits.h"

namespace ui_detail {
/// Makes `widget` (a child of the control's window) the control's face: it takes the focus,
/// its input reaches the control's messages first, and it fills the client area.
void AttachStdInner(TWinStdControl* control, QWidget* widget);
} // namespace ui_detail
