#pragma once
// The metafile player: a metafile's records played one by one onto a QPainter through a device
// context kept as Windows keeps one (UiMetafile_dc.cpp). Coordinates go from logical units
// through the world transform and the window/viewport mapping to device units (the reference
// device's pixels); the picture's frame in device units is mapped onto the target. Paths, clips
// and the current position are kept in device units.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTransform>

#include "platform/ui/UiMetafilePlay_p.h"
#include "platform/ui/UiMetafile_p.h"

class QPainter;

namespace ui_detail {

/// A pen as a record creates it. Widths and user dashes of a geometric pen are in logical units,
/// those of a cosmetic pen in device pixels.
struct TMfPen {
    uint32_t Style = 0; // PS_* with its type, end cap and join bits
    double Width = 0;
    QColor Color = Qt::black;
    std::vector<double> Dashes; // PS_USERSTYLE: dash, gap, ...
    bool Extended = false; // EXTCREATEPEN's: cosmetic unless it says geometric
    bool Null() const { return (Style & 0xF) == 5; }
    bool Geometric() const { return (Style & 0xF0000) == 0x10000; }
};

/// A brush: solid, hatched, a pattern (a bitmap) or none.
struct TMfBrush {
    uint32_t Style = 0; // BS_SOLID 0, BS_NULL 1, BS_HATCHED 2, BS_PATTERN 3, BS_DIBPATTERN 5, BS_DIBPATTERNPT 6
    QColor Color = Qt::white;
    uint32_t Hatch = 0;
    QImage Pattern;
    bool Null() const { return Style == 1; }
};

/// A logical font, with the family Qt draws its face with and whether its characters are in the
/// font's own code.
struct TMfFont {
    QString Face;
    double Height = 0, Width = 0;
    int Escapement = 0, Orientation = 0, Weight = 400, Charset = 1; // angles in tenths of a degree
    bool Italic = false, Underline = false, StrikeOut = false;
    QString Family;
    bool OwnCode = false;
};

/// An object of the table: what a record creates and selects.
struct TMfObject {
    enum TKind { None, Pen, Brush, Font, Palette, Region } Kind = None;
    TMfPen PenValue;
    TMfBrush BrushValue;
    TMfFont FontValue;
    QPainterPath Area; // a region's, in logical units

    /// A pen or a brush as the records of both kinds create them.
    static TMfObject MakePen(uint32_t style, double width, QColor color)
    {
        TMfObject o;
        o.Kind = Pen;
        o.PenValue.Style = style;
        o.PenValue.Width = width;
        o.PenValue.Color = color;
        return o;
    }
    static TMfObject MakeBrush(uint32_t style, QColor color, uint32_t hatch)
    {
        TMfObject o;
        o.Kind = Brush;
        o.BrushValue.Style = style;
        o.BrushValue.Color = color;
        o.BrushValue.Hatch = hatch;
        return o;
    }
};

/// The clip: none (everything shows), or a region: of rectangles on the grid of the painter's
/// pixels (`Rects`, while every clip combined was a rectangle, as Windows keeps regions), else an
/// area in device units.
struct TMfClip {
    bool On = false;
    bool IsRects = false;
    QRegion Rects;
    QPainterPath Area;
    bool operator==(const TMfClip& o) const
    {
        return On == o.On && (!On || (IsRects == o.IsRects && (IsRects ? Rects == o.Rects : Area == o.Area)));
    }
};

/// What SaveDC keeps and RestoreDC brings back.
struct TMfState {
    int MapMode = 1; // MM_TEXT
    QPointF WindowOrg, ViewportOrg;
    QSizeF WindowExt {1, 1}, ViewportExt {1, 1};
    QTransform World;
    TMfClip Clip;
    QPointF Position; // the current position, in device units
    QColor TextColor = Qt::black, BkColor = Qt::white;
    int BkMode = 2; // OPAQUE
    uint32_t TextAlign = 0;
    int FillMode = 1; // ALTERNATE
    int Rop2 = 13; // R2_COPYPEN
    int StretchMode = 1;
    int ArcDirection = 1; // AD_COUNTERCLOCKWISE
    int GraphicsMode = 1;
    double MiterLimit = 10;
    TMfPen Pen;
    TMfBrush Brush;
    TMfFont Font;
};

/// A text to draw: its units (characters, bytes or glyphs) as characters, where each unit's
/// characters start, and the advance of each unit in logical units (none: the font's own).
struct TMfText {
    QPointF Reference; // logical units
    QString Chars;
    std::vector<uint32_t> Starts; // empty: a unit is one character
    std::vector<double> Dx, Dy;   // per unit, logical units
    uint32_t Options = 0;
    QRectF Rect; // ETO_OPAQUE / ETO_CLIPPED rectangle, logical units
    bool Advanced = false; // the graphics mode of the record
};

/// The device context and the drawing it does: the state, the object table, the path bracket.
class TMfPlayer {
public:
    /// `frame` is the part of the device (its units) that is drawn into `target` on `painter`;
    /// `pixelsPerMm` is the reference device's resolution, for the fixed mapping modes.
    TMfPlayer(QPainter* painter, const QRectF& frame, const QRectF& target, QPointF pixelsPerMm);
    ~TMfPlayer();
    /// Nothing is drawn: `bounds` gets what would be (device units), nothing bounded to what shows.
    void Measure(QRectF* bounds)
    {
        Measured = bounds;
        Visible = QRectF(-1e9, -1e9, 2e9, 2e9);
    }
    /// Plays as the load check: nothing drawn, what only draws passed over, what refuses the
    /// picture put into `check`.
    void Check(TMfCheck* check)
    {
        Checked = check;
        Measure(&CheckedBounds);
    }
    TMfCheck* Checking() const { return Checked; }
    /// The load check refuses the picture (the first fault found is kept); the records stop.
    void Refuse(TMfCheck::TFault fault)
    {
        if (Checked && Checked->Fault == TMfCheck::None)
            Checked->Fault = fault;
    }
    bool Refused() const { return Checked && Checked->Fault != TMfCheck::None; }
    /// Whether drawing is passed over: the load check.
    bool PassesOver() const { return Checked; }
    /// Whether fonts and texts are read: not while drawing is passed over, unless the texts are
    /// asked for.
    bool ReadsTexts() const { return !PassesOver() || Checked->Texts; }

    TMfState S;

    // --- the state -------------------------------------------------------------------------------
    void SaveDC();
    void RestoreDC(int which);
    void SetMapMode(int mode);
    void SetWindowOrg(QPointF p);
    void SetWindowExt(QSizeF s);
    void SetViewportOrg(QPointF p);
    void SetViewportExt(QSizeF s);
    void ScaleWindowExt(double xn, double xd, double yn, double yd);
    void ScaleViewportExt(double xn, double xd, double yn, double yd);
    void SetWorldTransform(const QTransform& t);
    void ModifyWorldTransform(const QTransform& t, int mode);
    /// Logical units to device units.
    QTransform ToDevice() const;
    QPointF Device(QPointF logical) const { return ToDevice().map(logical); }

    // --- the clip --------------------------------------------------------------------------------
    /// Combines `area` (device units) with the clip: RGN_AND 1, RGN_OR 2, RGN_XOR 3, RGN_DIFF 4,
    /// RGN_COPY 5.
    void CombineClip(const QPainterPath& area, int mode);
    /// The same for rectangles in device units.
    void CombineClipRects(const std::vector<QRectF>& rects, int mode);
    void IntersectClipRect(const QRectF& logical);
    void ExcludeClipRect(const QRectF& logical);
    void OffsetClip(QPointF logical);
    void ResetClip();
    /// A rectangle in logical units as an area in device units.
    QPainterPath DeviceRect(const QRectF& logical) const;

    // --- objects ---------------------------------------------------------------------------------
    void Create(uint32_t index, TMfObject object);
    void Select(uint32_t index);
    void Delete(uint32_t index);
    /// The index of a new object in a table that gives each the lowest free slot.
    uint32_t FreeSlot();
    const TMfObject* Object(uint32_t index) const;
    /// A font from a logical font's fields, with the family Qt draws it with.
    static TMfFont MakeFont(QString face, double height, double width, int escapement, int orientation, int weight,
        bool italic, bool underline, bool strikeOut, int charset);

    // --- the path bracket and drawing --------------------------------------------------------------
    void BeginPath();
    void EndPath();
    void AbortPath();
    void CloseFigure();
    void MoveTo(QPointF logical);
    /// Adds `figure` (logical units, figures of its own) to the path, or draws it: filled when
    /// `fill`, outlined when `stroke`.
    void Shape(const QPainterPath& figure, bool fill, bool stroke);
    /// Lines or curves from the current position (logical units after it), which they move.
    void LinesTo(const std::vector<QPointF>& points);
    void BeziersTo(const std::vector<QPointF>& points);
    /// The path closed by EndPath filled and/or outlined, and then forgotten.
    void PaintPath(bool fill, bool stroke);
    void WidenPath();
    void FlattenPath();
    void SelectClipPath(int mode);
    /// Fills an area in device units with a brush (the current one when none is given).
    void FillArea(const QPainterPath& device, const TMfBrush* brush = nullptr);
    /// The border of an area in device units, `w` and `h` logical units wide, in `brush`.
    void FrameArea(const QPainterPath& device, const TMfBrush& brush, double w, double h);
    void InvertArea(const QPainterPath& device);
    void SetPixel(QPointF logical, QColor c);

    // --- texts and pictures ------------------------------------------------------------------------
    void Text(const TMfText& text);
    /// Draws `image` (its part `source`, in its pixels) onto `dest` in logical units with a ternary
    /// raster operation; a null image is for the operations that need no source. A `mask` of the
    /// image's size leaves out the pixels where it is transparent.
    void Blit(const QImage& image, const QRectF& source, const QRectF& dest, uint32_t rop, double opacity = 1,
        const QImage& mask = QImage());
    /// Copies `image`'s part `source` onto the parallelogram (logical units) whose corners `a`, `b`
    /// and `c` take the part's top left, top right and bottom left, through `mask` as Blit does.
    void PlgBlit(const QImage& image, const QRectF& source, QPointF a, QPointF b, QPointF c, const QImage& mask);

private:
    QPainter* P;
    QTransform ToTarget; // device units to the painter's units
    QTransform Base;     // the painter's own transform
    double PixelSize = 1; // a pixel of the painter's device in device units
    QTransform ToPixels;  // device units to the painter's pixels, where curves are flattened
    QRectF Visible;      // what can show, device units, with a margin
    QPointF PixelsPerMm;
    TSavedStates<TMfState> Saved;
    std::unordered_map<uint32_t, TMfObject> Objects;
    // The free slots below `Dense` (every slot below it is used or here), lowest first; slots
    // used again since are dropped when they come up.
    std::set<uint32_t> Gaps;
    uint32_t Dense = 0;
    QHash<QString, QRawFont> RawFonts;

    bool InPath = false, PathDone = false, FigureOpen = false;
    QPainterPath Path; // device units
    QPointF FigureStart;

    TMfClip PainterClip; // the clip the painter has
    bool InLayer = false; // drawing on a layer that WithRop2 combines
    std::vector<QRgb> DashCover; // the pixels LayerPixelDashes draws a line's cover on
    QRectF* Measured = nullptr; // measuring: what would be drawn
    TMfCheck* Checked = nullptr; // the load check's findings
    QRectF CheckedBounds;
    /// While measuring, counts `device` in what is drawn and tells that nothing is to be painted.
    bool Measuring(const QRectF& device)
    {
        if (Measured && device.isValid())
            *Measured |= device;
        return Measured;
    }
    /// The clip as an area in device units.
    QPainterPath ClipArea(const TMfClip& clip) const;
    QTransform GridToDevice() const { return QTransform::fromScale(PixelSize, PixelSize); }

    void ApplyClip();
    void FixedExtents();
    void ConstrainIsotropic();
    void AddToPath(const QPainterPath& device, bool closed);
    /// A dashed line of a pen a pixel wide.
    void StrokePixelDashes(const QPainterPath& line, const QPen& pen);
    /// The pixel-wide `dashes` of `line` on a mix mode's layer, each pixel in one colour.
    void LayerPixelDashes(const QPainterPath& line, const QPainterPath& dashes, const QPen& solid);
    void Draw(const QPainterPath& device, bool fill, bool stroke);
    void StrokeDevice(const QPainterPath& device);
    /// A line bounded to what shows drawn with `pen` (and the background between its dashes).
    void StrokeLine(const QPainterPath& line, const QPen& pen, bool dashed);
    void StrokeWide(const QPainterPath& line, const QPen& pen);
    /// A solid line drawn with `pen`: a wide one that is tall at print size filled as its outline.
    void StrokeSolid(const QPainterPath& line, const QPen& pen);
    /// `pen` as Qt is to draw it: one a pixel of the device drawn on wide as a cosmetic pen.
    QPen PixelPen(QPen pen) const;
    void FillWith(const QPainterPath& area, const QBrush& brush);
    /// A QPen for the current pen in device units; false for no line.
    bool DevicePen(QPen& pen, bool forWiden = false) const;
    /// A QBrush for `b`; false for none. `rop2`: as the mix mode paints it (a blit's is not).
    bool DeviceBrush(QBrush& brush, const TMfBrush& b, bool rop2 = true) const;
    /// `toPixels` set to map `dest` (logical units) onto the device's pixels with its edges on
    /// the nearest pixel edges; false where the picture is not upright on a raster device.
    bool SnapToPixels(const QRectF& dest, QTransform& toPixels) const;
    /// The painter's coordinates to its device's pixels, after its own transform.
    QTransform PainterToPixels() const;
    /// A blit that needs no source: `dest` (logical units) filled as `op` makes it with `brush`,
    /// on the device's pixels of `snapped` where given.
    void BlitBrush(const QRectF& dest, uint8_t op, const QBrush& brush, const QTransform* snapped);
    /// A blit of `image`'s part `clipped`, mapped onto the device's pixels by `srcToPixels`, combined
    /// with what the device image has by `op`.
    void BlitCombined(const QImage& image, const QRectF& clipped, const QTransform& srcToPixels, uint8_t op,
        const QBrush& brush, const QImage& mask);
    /// `area` (device units, bounded) combined with what the device has by `op`, a code of the brush
    /// and the destination: where the device's pixels can be read, else by Qt's raster operations
    /// where they reach (inversions), else left out.
    void CombineArea(const QPainterPath& area, uint8_t op, const QBrush& brush);
    bool Rop2Paints(QColor& override) const;
    /// Runs `draw`, which paints on the painter in device units over `device`, so that what it
    /// paints is combined with what is drawn already by the ROP2 mode (where the device's pixels
    /// can be read; elsewhere it paints its colours).
    void WithRop2(const QRectF& device, const std::function<void()>& draw);
    /// How far `pen` covers beside the line it draws, in device units.
    double PenReach(const QPen& pen) const;
    /// Whether the ROP2 mode combines what is drawn with the device's pixels.
    bool Rop2Mixes() const;
    void UsePainterDevice();
    double Scale() const;
    QRawFont RawFont(const QFont& font);
    // A text's steps: its font, its units' advances, its place, alignment and the current
    // position, the record's rectangle, and its glyphs drawn as glyphs or as outlines.
    struct TTextLayout;
    bool TextFont(TTextLayout& layout, double xScale, double yScale) const;
    void TextAdvances(TTextLayout& layout, const TMfText& text, double yScale) const;
    void TextPlacement(TTextLayout& layout, const TMfText& text, const QTransform& toDevice);
    void TextRect(const TMfText& text);
    bool TextOutlines(const TTextLayout& layout, const TMfText& text, const QTransform& toPainter);
    void TextGlyphs(const TTextLayout& layout, const TMfText& text);
    void TextTurnedGlyphs(const TTextLayout& layout, const TMfText& text, const QTransform& toPainter);
};

/// A masked blit's mask (a bitmap of 1 where it is white, 0 where black) over the pixels of a
/// source `size` large: opaque where the mask holds `bit`. The mask's `origin` lies on the
/// source's `at`; pixels beyond the mask are 0.
QImage MaskPixels(const QImage& mask, QPoint origin, QPointF at, QSize size, bool bit);

/// A device-independent bitmap as an image: `info` (header and colours), `bits` (the pixels);
/// null when it cannot be read. `usage` is the colour usage of the record; `alpha`: 32-bit pixels
/// keep their (premultiplied) alpha, as an alpha blend reads them, else they are opaque.
QImage DibImage(const char* info, size_t infoSize, const char* bits, size_t bitsSize, uint32_t usage, bool alpha = false);

/// The image with the pixels of `color` (its RGB) transparent.
QImage WithoutColor(const QImage& image, QRgb color);

} // namespace ui_detail
