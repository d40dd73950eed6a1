#pragma once
// Selecting a clip region on a device context outright (not intersected with the current one).

#include "platform/ui/UiGraphics.h"

/// Makes `rect` the clip region of `dc`; null removes clipping (the whole surface). Answers 1.
int SelectClipRect(HDC dc, const TRect* rect);
