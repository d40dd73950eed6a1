#pragma once
// How the metafile player hands its shapes to Qt's rasteriser so that their cost stays bounded:
// paths bounded to what shows (UiMetafile_bounds.cpp), pens stroked as outlines
// (UiMetafile_widestroke.cpp), the size glyphs are drawn at (UiMetafile_glyphsize.cpp), and tall
// fills made a band of rows at a time (UiMetafile_rowbands.cpp), and the dashes of lines a pixel
// wide (UiMetafile_dashes.cpp). None of it knows the player's device context.

#include <vector>

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

class QBrush;
class QPainter;
class QPen;

namespace ui_detail {

/// A path in device units bounded to `visible`: a fill keeps what shows; an outline's lines are cut
/// at its edges, each piece of one dashed with a pattern `period` long (0: solid) started back
/// where the pattern starts, so that its dashes fall where the whole line's do.
/// Curves followed by their points are flattened as Qt flattens them in the space `toPixels` maps
/// device units to (the painter's pixels).
QPainterPath BoundedFill(const QPainterPath& path, const QRectF& visible, const QTransform& toPixels = QTransform());
QPainterPath BoundedStroke(
    const QPainterPath& path, const QRectF& visible, double period, const QTransform& toPixels = QTransform());
/// The largest and the smallest extent, in pixels, of a glyph of a font `pixelSize` pixels large
/// drawn through `t`.
struct TGlyphExtent {
    double Largest = 0, Smallest = 0;
};
TGlyphExtent GlyphPixels(double pixelSize, const QTransform& t);
/// The path's figures in the bit-reversed order of their places (curves kept as curves): Qt's
/// aliased rasteriser keeps the edges each row crosses in a search tree built in the order it
/// gets them, which figures side by side in order make a list.
QPainterPath Interleaved(const QPainterPath& path);
/// The area `pen` covers along `line` (device units), as far as it lies within `visible`.
QPainterPath WideStrokeOutline(const QPainterPath& line, const QPen& pen, const QRectF& visible, const QTransform& toPixels);
/// An outline (a pen's, glyphs') filled in `color` on `painter`: without antialiasing where many of
/// its edges cross the same rows of pixels, else as FillByRows fills it.
void FillOutline(QPainter* painter, const QPainterPath& outline, const QColor& color);
/// Whether a shape over `box` (the painter's coordinates) is filled a band of rows at a time: an
/// antialiased one of more than 128 rows on a raster image taller than a screen picture.
bool FilledByRows(QPainter* painter, const QRectF& box);
/// `area` filled with `brush` on `painter`; a tall shape (FilledByRows) filled a band of rows at
/// a time, as Qt's antialiasing rasteriser takes time by the square of the rows a shape spans.
void FillByRows(QPainter* painter, const QPainterPath& area, const QBrush& brush);

/// The dashes of `line` (device units) as pieces of it: `pattern` is the lengths of dashes and
/// gaps in device units, started anew at each figure. Curves are flattened as Qt flattens them
/// in the space `toPixels` maps device units to.
QPainterPath DashPieces(const QPainterPath& line, const std::vector<double>& pattern, const QTransform& toPixels);

} // namespace ui_detail
