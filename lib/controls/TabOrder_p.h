#pragma once
// The tab order of windowed controls, for the controls that move the focus themselves.

#include <vector>

#include "platform/ui/UiControls.h"

/// Appends the windowed controls under `parent` in tab order, each followed by its own children.
void TabOrderList(TWinControl* parent, std::vector<TWinControl*>& out);
