// How large a glyph is drawn: the longest and the shortest side a mapping stretches a unit to,
// times the font's pixel size. A mapping far wider one way than the other draws glyphs that large
// in that way however small they are the other way.

#include <algorithm>
#include <cmath>

#include <QTransform>

#include "platform/ui/UiMetafileFills_p.h"

namespace ui_detail {

TGlyphExtent GlyphPixels(double pixelSize, const QTransform& t)
{
    // The singular values of the mapping's linear part.
    const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22();
    const double sum = a * a + b * b + c * c + d * d, det = a * d - b * c;
    const double largest = std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
    const double smallest = largest > 0 ? std::abs(det) / largest : 0;
    return {pixelSize * largest, pixelSize * smallest};
}

} // namespace ui_detail
