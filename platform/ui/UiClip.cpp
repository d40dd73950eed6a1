// Clip-region selection on the canvas's own region.

#include "platform/ui/UiClip.h"

#include <algorithm>

#include "platform/ui/UiGraphics_p.h"

int SelectClipRect(HDC dc, const TRect* rect)
{
    TCanvasPrivate* d = TCanvas::FromHandle(dc)->Private();
    if (!rect) {
        d->Record("SelectClipRect", {});
        d->clip.reset();
        return 1;
    }
    d->Record("SelectClipRect", {rect->Left, rect->Top, rect->Right, rect->Bottom});
    // An inverted rectangle is cut to zero size and gives an empty region, which differs from
    // null: that drops the region. The record keeps the coordinates as given.
    d->clip = QRegion(QRect(rect->Left, rect->Top, std::max(0, rect->Width()), std::max(0, rect->Height())));
    return 1;
}
