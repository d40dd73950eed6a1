/*
 * Carries out drawing calls in the manner of the Windows GDI on top of Qt. A canvas keeps its pen,
 * brush, font, pen position, clip and saved states in one TCanvasPrivate, and draws either on a
 * borrowed image or through a painter bound to it from outside. A drawing method records its call
 * if recording is on, then opens a TCanvasPaint for the time of the operation, which picks the
 * target and applies the clip, and converts colours, pens and brushes to Qt as it goes. The
 * device-context functions reach the same state through the handle.
 */
#include "platform/ui/UiGraphics.h"

#include <cstdlib>
#include <map>

#include <QPaintEngine>
#include <QFontMetrics>
#include <QPolygon>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiGraphics_p.h"

// --- conversions -------------------------------------------------------------------------------

namespace ui_detail {

// Program text is Windows-1250 and Qt's is Unicode, so text crosses the border through UTF-8, here
// and in FromQ.
QString ToQ(std::string_view text) { return QString::fromStdString(Cp1250ToUtf8(text)); }

AnsiString FromQ(const QString& text) { return Utf8ToCp1250(text.toStdString()); }

QColor ToQColor(TColor c)
{
    // A TColor may name a system colour instead of holding channels, so it is resolved before the
    // channels are taken apart.
    const uint32_t rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// The alpha of the Qt colour is dropped, as a TColor has no place for it.
TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

namespace {
// The fonts the programs name, mapped onto the metric-compatible fonts installed here.
QString FontFamily(const AnsiString& name)
{
    // Keys must be in lower case, because the lookup lowers the name first. A name without an
    // entry goes to Qt unchanged.
    static const std::map<std::string, QString> families = {
        {"tahoma", "DejaVu Sans"},          {"ms sans serif", "Liberation Sans"},
        {"arial", "Liberation Sans"},       {"microsoft sans serif", "Liberation Sans"},
        {"segoe ui", "DejaVu Sans"},        {"verdana", "DejaVu Sans"},
        {"courier new", "Liberation Mono"}, {"courier", "Liberation Mono"},
        {"times new roman", "Liberation Serif"}};
    auto it = families.find(LowerCase(name));
    return it != families.end() ? it->second : ToQ(name);
}
} // namespace

// A negative height is the character height in pixels (-13 gives 13), and 0 counts as -13. A
// positive height is the whole line cell: the font is first made at that size, its cell measured
// and the size scaled down. With height 16 and a measured cell of 19, the result is 16 * 16 / 19 =
// 13 pixels.
QFont ToQFont(const TFont& font)
{
    QFont f(FontFamily(font.Name()));
    int h = font.Height();
    if (h == 0)
        h = -13;
    if (h < 0) {
        f.setPixelSize(-h);
    } else {
        // A positive height is the cell: scale the character height so that the cell fits.
        f.setPixelSize(h);
        const int cell = TextCellOf(QFontMetrics(f)).height;
        if (cell > 0)
            f.setPixelSize(std::max(1, h * h / cell));
    }
    f.setBold(font.Style().Contains(fsBold));
    f.setItalic(font.Style().Contains(fsItalic));
    f.setUnderline(font.Style().Contains(fsUnderline));
    f.setStrikeOut(font.Style().Contains(fsStrikeOut));
    if (font.Pitch() == fpFixed)
        f.setFixedPitch(true);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// Modes without a case of their own paint over the target. For pmBlack and pmWhite the effect lies
// in the colour, which ToQPen sets; pmNop is kept from drawing by PenVisible where the caller asks
// it.
void ApplyPenMode(QPainter* p, TPenMode mode)
{
    switch (mode) {
    case pmNot: p->setCompositionMode(QPainter::RasterOp_NotDestination); break;
    case pmXor: p->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case pmNotXor: p->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination); break;
    case pmNotCopy: p->setCompositionMode(QPainter::RasterOp_NotSource); break;
    default: p->setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
}

} // namespace ui_detail

using namespace ui_detail;

// --- font, pen, brush --------------------------------------------------------------------------

TFont::TFont() = default;
TFont::~TFont() = default;

void TFont::Changed()
{
    if (OnChange)
        OnChange(this);
}

// Each setter leaves at once when the value is the same, so OnChange fires only for a real change.
#define UI_FONT_SETTER(Name, Field, Type)                                                         \
    void TFont::Set##Name(Type v)                                                                 \
    {                                                                                             \
        if (Field == v)                                                                           \
            return;                                                                               \
        Field = v;                                                                                \
        Changed();                                                                                \
    }
UI_FONT_SETTER(Name, FName, const AnsiString&)
UI_FONT_SETTER(Height, FHeight, int)
UI_FONT_SETTER(Color, FColor, TColor)
UI_FONT_SETTER(Style, FStyle, TFontStyles)
UI_FONT_SETTER(Charset, FCharset, TFontCharset)
UI_FONT_SETTER(Orientation, FOrientation, int)
UI_FONT_SETTER(Pitch, FPitch, TFontPitch)
#undef UI_FONT_SETTER

int TFont::Size() const
{
    // Points from pixels, rounded as the platform does: -Height * 72 / 96.
    const int h = FHeight < 0 ? -FHeight : FHeight;
    // Adding half the divisor rounds to the nearest point: at 96 pixels per inch a height of 13
    // gives (936 + 48) / 96 = 10. The sign of the height, character or cell, makes no difference
    // here.
    return (h * 72 + ScreenPixelsPerInch / 2) / ScreenPixelsPerInch;
}

void TFont::SetSize(int points)
{
    // The height is stored negative, as a character height. At 96 pixels per inch 10 points give
    // (960 + 36) / 72 = 13, so -13, which Size turns back into 10. Going through SetHeight brings
    // its change check and notification along.
    SetHeight(-((points * ScreenPixelsPerInch + 36) / 72));
}

bool TFont::SameAs(const TFont& o) const
{
    return FName == o.FName && FHeight == o.FHeight && FColor == o.FColor && FStyle == o.FStyle &&
           FCharset == o.FCharset && FOrientation == o.FOrientation && FPitch == o.FPitch;
}

// All fields are copied before the single Changed call, so a handler never sees a half-copied
// font. An equal font, the font itself included, causes no notification, and OnChange stays with
// its own font. A source that is no font, or null, is left to the base class.
void TFont::Assign(const TPersistent* source)
{
    if (auto* f = dynamic_cast<const TFont*>(source)) {
        if (SameAs(*f))
            return;
        FName = f->FName;
        FHeight = f->FHeight;
        FColor = f->FColor;
        FStyle = f->FStyle;
        FCharset = f->FCharset;
        FOrientation = f->FOrientation;
        FPitch = f->FPitch;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

// Unlike the font's, this copy notifies nobody; the canvas reads the pen anew at the next drawing
// call. The same holds for TBrush::Assign.
void TPen::Assign(const TPersistent* source)
{
    if (auto* p = dynamic_cast<const TPen*>(source)) {
        FColor = p->FColor;
        FWidth = p->FWidth;
        FStyle = p->FStyle;
        FMode = p->FMode;
        return;
    }
    TPersistent::Assign(source);
}

void TBrush::Assign(const TPersistent* source)
{
    if (auto* b = dynamic_cast<const TBrush*>(source)) {
        FColor = b->FColor;
        FStyle = b->FStyle;
        return;
    }
    TPersistent::Assign(source);
}

// --- canvas private ----------------------------------------------------------------------------

QRect TCanvasPrivate::Surface() const
{
    if (image)
        return image->rect();
    if (painter)
        return deviceRect;
    return QRect();
}

// Callers record before most of their checks, so a call that paints nothing, such as a FillRect of
// an empty rectangle, still appears in the list. The colours are those in force at this moment; a
// clear pen or brush is noted as clNone, whatever colour it holds.
void TCanvasPrivate::Record(const char* op, std::initializer_list<int> args, const AnsiString& text)
{
    if (!recording)
        return;
    TCanvasCall c;
    c.Op = op;
    c.Args.assign(args);
    c.Text = text;
    c.PenColor = pen.Style() == psClear ? clNone : pen.Color();
    c.BrushColor = brush.Style() == bsClear ? clNone : brush.Color();
    c.FontColor = font.Color();
    calls.push_back(std::move(c));
}

// Gives the operation with its arguments, then the text in quotes: LineTo with 5 and 7 reads
// LineTo(5,7). Quotes inside the text are not escaped.
AnsiString TCanvasCall::ToString() const
{
    AnsiString s = Op + "(";
    for (size_t i = 0; i < Args.size(); ++i)
        s += (i ? "," : "") + std::to_string(Args[i]);
    if (!Text.empty())
        s += (Args.empty() ? "'" : ",'") + Text + "'";
    return s + ")";
}

// Picks the target for one operation. A bound painter comes first; its state is saved, and the
// canvas clip only narrows the clip it already has. Otherwise a painter of its own is opened on
// the image. With neither, or with a null image, p_ stays null, and callers must test for that
// before drawing.
TCanvasPaint::TCanvasPaint(TCanvasPrivate& d) : d_(d)
{
    if (d.painter) {
        p_ = d.painter;
        p_->save();
        if (d.clip)
            p_->setClipRegion(*d.clip, Qt::IntersectClip);
    } else if (d.image && !d.image->isNull()) {
        own_.emplace(d.image);
        p_ = &*own_;
        if (d.clip)
            p_->setClipRegion(*d.clip);
    }
    if (p_) {
        p_->setRenderHint(QPainter::Antialiasing, false);
        p_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
}

// Ending the own painter frees the image for the next operation, since Qt allows one active
// painter on an image. A bound painter gets back the clip, pen, brush and modes it had before.
TCanvasPaint::~TCanvasPaint()
{
    if (own_)
        own_->end();
    else if (p_)
        p_->restore();
}

namespace {

class TImageCanvas : public TCanvas {
public:
    explicit TImageCanvas(std::unique_ptr<TCanvasPrivate> p) : TCanvas(std::move(p)) {}
};

QBrush ToQBrush(const TBrush& b)
{
    // The table is indexed by the style's value, so its order must follow the declaration of the
    // brush styles, and a new style needs an entry.
    static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush,       Qt::HorPattern,
                                            Qt::VerPattern,   Qt::FDiagPattern,  Qt::BDiagPattern,
                                            Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(ToQColor(b.Color()), styles[b.Style()]);
}

// The dash style is not carried over: the Qt pen is solid, and LinePixels makes the gaps of thin
// lines.
QPen ToQPen(const TPen& pen)
{
    if (pen.Style() == psClear)
        return QPen(Qt::NoPen);
    QPen p(ToQColor(pen.Color()), pen.Width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (pen.Mode() == pmBlack)
        p.setColor(Qt::black);
    else if (pen.Mode() == pmWhite)
        p.setColor(Qt::white);
    return p;
}

// Dash patterns of one-pixel pens: runs of on and off pixels.
const std::vector<int>& DashPattern(TPenStyle s)
{
    static const std::vector<int> none, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
        dashDotDot{9, 3, 3, 3, 3, 3};
    switch (s) {
    case psDash: return dash;
    case psDot: return dot;
    case psDashDot: return dashDot;
    case psDashDotDot: return dashDotDot;
    default: return none;
    }
}

// The pixels of a line from a to b without b, by Bresenham, thinned out by the pen's pattern.
void LinePixels(TPoint a, TPoint b, TPenStyle style, QPolygon& out)
{
    const std::vector<int>& pattern = DashPattern(style);
    int dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
    const int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
    int err = dx + dy, x = a.X, y = a.Y;
    size_t run = 0;
    int left = pattern.empty() ? 0 : pattern[0];
    while (x != b.X || y != b.Y) {
        // Runs with an even index are visible, those with an odd one are gaps: psDash paints 18
        // pixels and skips 6. An empty pattern paints every pixel.
        if (pattern.empty() || run % 2 == 0)
            out << QPoint(x, y);
        if (!pattern.empty() && --left == 0) {
            run = (run + 1) % pattern.size();
            left = pattern[run];
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

bool PenVisible(const TPen& pen) { return pen.Style() != psClear && pen.Mode() != pmNop; }

} // namespace

namespace ui_detail {

// The image is borrowed and must outlive the canvas.
std::unique_ptr<TCanvas> MakeImageCanvas(QImage* image)
{
    auto p = std::make_unique<TCanvasPrivate>();
    p->image = image;
    return std::make_unique<TImageCanvas>(std::move(p));
}

// The painter is borrowed: UnbindPainter must come before it goes away. Saved states are dropped,
// as their clips belong to an earlier binding, while pen, brush, font and pen position carry over.
void BindPainter(TCanvas* canvas, QPainter* painter, const QRect& device, const QRegion& clip)
{
    TCanvasPrivate* d = canvas->Private();
    d->painter = painter;
    d->deviceRect = device;
    d->clip = clip;
    d->saved.clear();
}

void UnbindPainter(TCanvas* canvas)
{
    TCanvasPrivate* d = canvas->Private();
    d->painter = nullptr;
    d->clip.reset();
    d->saved.clear();
}

} // namespace ui_detail

// --- canvas ------------------------------------------------------------------------------------

TCanvas::TCanvas() : d(std::make_unique<TCanvasPrivate>()) {}
TCanvas::TCanvas(std::unique_ptr<TCanvasPrivate> p) : d(std::move(p)) {}
TCanvas::~TCanvas() = default;

// The pen, brush and font belong to the canvas. Changes made through these pointers count from the
// next drawing call, which converts them to Qt anew.
TPen* TCanvas::Pen() const { return &d->pen; }
TBrush* TCanvas::Brush() const { return &d->brush; }
TFont* TCanvas::Font() const { return &d->font; }
// The handle is the canvas's own address, so it is good only while the canvas lives. The
// device-context functions below turn it back with FromHandle.
HDC TCanvas::Handle() const { return reinterpret_cast<HDC>(const_cast<TCanvas*>(this)); }
bool TCanvas::HandleAllocated() const { return d->image || d->painter; }
TPoint TCanvas::PenPos() const { return d->penPos; }
// Moves the position without a record, unlike MoveTo.
void TCanvas::SetPenPos(TPoint p) { d->penPos = p; }

void TCanvas::MoveTo(int x, int y)
{
    d->Record("MoveTo", {x, y});
    d->penPos = {x, y};
}

namespace {
// Draws the line a..b (b excluded) with the canvas pen.
void DrawLine(TCanvasPrivate& d, TPoint a, TPoint b)
{
    if (!PenVisible(d.pen) || a == b)
        return;
    TCanvasPaint p(d);
    if (!p)
        return;
    ApplyPenMode(p.get(), d.pen.Mode());
    // Raster surfaces get the pixels a thin line has on Windows; a vector device (a metafile)
    // records the line itself.
    if (d.pen.Width() <= 1 && p->paintEngine()->type() != QPaintEngine::User) {
        QPolygon pts;
        LinePixels(a, b, d.pen.Style(), pts);
        QPen pen = ToQPen(d.pen);
        // A pen of width 0 also comes this way and paints one pixel.
        pen.setWidth(1);
        pen.setCapStyle(Qt::SquareCap);
        p->setPen(pen);
        p->drawPoints(pts);
    } else {
        p->setPen(ToQPen(d.pen));
        p->drawLine(QPoint(a.X, a.Y), QPoint(b.X, b.Y));
    }
}
} // namespace

void TCanvas::LineTo(int x, int y)
{
    d->Record("LineTo", {x, y});
    DrawLine(*d, d->penPos, {x, y});
    // The end point is not painted but becomes the start of the next line, so joined lines paint
    // their shared point once. With pmXor a point painted twice would vanish.
    d->penPos = {x, y};
}

void TCanvas::Polyline(const std::vector<TPoint>& points)
{
    if (points.empty())
        return;
    d->Record("Polyline", {int(points.size()), points.front().X, points.front().Y});
    // The pen position is neither used nor moved. Each segment leaves out its end, which the next
    // one paints as its start, so the very last point stays unpainted.
    for (size_t i = 1; i < points.size(); ++i)
        DrawLine(*d, points[i - 1], points[i]);
}

void TCanvas::Polygon(const std::vector<TPoint>& points)
{
    if (points.empty())
        return;
    d->Record("Polygon", {int(points.size()), points.front().X, points.front().Y});
    TCanvasPaint p(*d);
    if (!p)
        return;
    QPolygon poly;
    for (const TPoint& pt : points)
        poly << QPoint(pt.X, pt.Y);
    ApplyPenMode(p.get(), d->pen.Mode());
    p->setPen(ToQPen(d->pen));
    p->setBrush(ToQBrush(d->brush));
    // The odd-even rule leaves areas covered twice unfilled, such as the middle of a five-pointed
    // star drawn in one stroke.
    p->drawPolygon(poly, Qt::OddEvenFill);
}

// Right and bottom are exclusive. The inside is filled first, then the frame is drawn line by line
// through DrawLine, so that it gets the same pixels, dashes and pen mode as any thin line.
void TCanvas::Rectangle(int l, int t, int r, int b)
{
    d->Record("Rectangle", {l, t, r, b});
    if (r <= l || b <= t)
        return;
    const bool pen = PenVisible(d->pen);
    {
        // This scope must close before the frame is drawn: DrawLine opens its own TCanvasPaint,
        // and a second painter on the same image would not start.
        TCanvasPaint p(*d);
        if (!p)
            return;
        if (d->brush.Style() != bsClear) {
            // Without a pen the filled area is one pixel narrower and lower.
            const QRect inner = pen ? QRect(l + 1, t + 1, r - l - 2, b - t - 2)
                                    : QRect(l, t, r - l - 1, b - t - 1);
            if (inner.width() > 0 && inner.height() > 0)
                p->fillRect(inner, ToQBrush(d->brush));
        }
    }
    if (!pen)
        return;
    // The frame runs inside the rectangle; a wider pen draws further rings inward.
    for (int i = 0; i < d->pen.Width() && l + i < r - i && t + i < b - i; ++i) {
        const int x0 = l + i, y0 = t + i, x1 = r - 1 - i, y1 = b - 1 - i;
        // DrawLine reads the canvas pen, so its width is set to 1 for the ring and put back below,
        // before the loop condition reads it again.
        const int w = d->pen.Width();
        d->pen.SetWidth(1);
        // A ring that is one pixel wide or high is a single line, drawn one further to include its
        // end. Four sides would run over the same pixels twice.
        if (x0 == x1) {
            DrawLine(*d, {x0, y0}, {x0, y1 + 1});
        } else if (y0 == y1) {
            DrawLine(*d, {x0, y0}, {x1 + 1, y0});
        } else {
            // Each side leaves out its end, which the next side starts with, so each corner is
            // painted once. Rectangle(0,0,4,3) has its corners at (0,0), (3,0), (3,2) and (0,2).
            DrawLine(*d, {x0, y0}, {x1, y0});
            DrawLine(*d, {x1, y0}, {x1, y1});
            DrawLine(*d, {x1, y1}, {x0, y1});
            DrawLine(*d, {x0, y1}, {x0, y0});
        }
        d->pen.SetWidth(w);
    }
}

void TCanvas::Ellipse(int l, int t, int r, int b)
{
    d->Record("Ellipse", {l, t, r, b});
    TCanvasPaint p(*d);
    if (!p || r <= l || b <= t)
        return;
    ApplyPenMode(p.get(), d->pen.Mode());
    p->setPen(ToQPen(d->pen));
    p->setBrush(ToQBrush(d->brush));
    // Qt's one-pixel outline reaches one pixel beyond the width and height given, hence the 1
    // taken off: Ellipse(0,0,10,10) passes 9 and covers columns 0 to 9. RoundRect does the same.
    p->drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
}

void TCanvas::RoundRect(int l, int t, int r, int b, int cx, int cy)
{
    d->Record("RoundRect", {l, t, r, b, cx, cy});
    TCanvasPaint p(*d);
    if (!p || r <= l || b <= t)
        return;
    ApplyPenMode(p.get(), d->pen.Mode());
    p->setPen(ToQPen(d->pen));
    p->setBrush(ToQBrush(d->brush));
    // cx and cy are the full width and height of the corner ellipse, while Qt takes radii.
    p->drawRoundedRect(QRect(l, t, r - l - 1, b - t - 1), cx / 2.0, cy / 2.0);
}

void TCanvas::FillRect(const TRect& r)
{
    d->Record("FillRect", {r.Left, r.Top, r.Right, r.Bottom});
    if (r.IsEmpty() || d->brush.Style() == bsClear)
        return;
    TCanvasPaint p(*d);
    if (p)
        p->fillRect(ToQRect(r), ToQBrush(d->brush));
}

void TCanvas::FrameRect(const TRect& r)
{
    d->Record("FrameRect", {r.Left, r.Top, r.Right, r.Bottom});
    if (r.IsEmpty())
        return;
    TCanvasPaint p(*d);
    if (!p)
        return;
    // The frame is one pixel wide in the brush's colour; the brush style and the pen play no part.
    const QColor c = ToQColor(d->brush.Color());
    p->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
    p->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
    p->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
    p->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

// Inverts every second pixel of the border, so drawing the same rectangle again removes it. The
// choice goes by the parity of x + y on the canvas: for (0,0,4,3) these are x = 0 and 2 in rows 0
// and 2, and (3,1) on the right side.
void TCanvas::DrawFocusRect(const TRect& r)
{
    d->Record("DrawFocusRect", {r.Left, r.Top, r.Right, r.Bottom});
    if (r.IsEmpty())
        return;
    QPolygon pts;
    for (int x = r.Left; x < r.Right; ++x)
        for (int y : {r.Top, r.Bottom - 1})
            if ((x + y) % 2 == 0)
                pts << QPoint(x, y);
    // The corners belong to the rows above; taking them again here would invert them twice.
    for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
        for (int x : {r.Left, r.Right - 1})
            if ((x + y) % 2 == 0)
                pts << QPoint(x, y);
    if (d->image && !d->painter) {
        // Invert the colour channels only, so that a bitmap's alpha stays as it is.
        for (const QPoint& pt : pts) {
            // No painter is at work on this path, so the image's bounds and the canvas clip are
            // checked by hand.
            if (!d->image->rect().contains(pt) || (d->clip && !d->clip->contains(pt)))
                continue;
            const QRgb c = d->image->pixel(pt);
            d->image->setPixel(pt, qRgba(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c), qAlpha(c)));
        }
        return;
    }
    TCanvasPaint p(*d);
    if (!p)
        return;
    // XOR with white flips every colour channel, the same effect as the inversion above.
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p->setPen(QPen(Qt::white, 1));
    p->drawPoints(pts);
}

// Only a canvas with an image can be read. Without one, or outside it, the answer is -1; the clip
// is not consulted.
TColor TCanvas::Pixel(int x, int y) const
{
    if (!d->image || !d->image->rect().contains(x, y))
        return TColor(-1);
    return FromQColor(d->image->pixelColor(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor c)
{
    d->Record("SetPixel", {x, y});
    TCanvasPaint p(*d);
    // Filling one pixel through the painter respects the clip and ignores the pen mode.
    if (p)
        p->fillRect(QRect(x, y, 1, 1), ToQColor(c));
}

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    d->Record("Draw", {x, y});
    // A metafile is played as vector drawing at its own width and height; other graphics are drawn
    // as an image.
    if (dynamic_cast<const TMetafile*>(graphic)) {
        TCanvasPaint p(*d);
        if (p && !graphic->Empty())
            PaintMetafile(p.get(), QRectF(x, y, graphic->Width(), graphic->Height()), graphic);
        return;
    }
    const QImage img = DrawableImage(graphic);
    TCanvasPaint p(*d);
    if (p && !img.isNull())
        p->drawImage(QPoint(x, y), img);
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic)
{
    d->Record("StretchDraw", {r.Left, r.Top, r.Right, r.Bottom});
    if (dynamic_cast<const TMetafile*>(graphic)) {
        // Vector drawing at the target's size: sharp on printers as on the screen.
        TCanvasPaint p(*d);
        if (p && !graphic->Empty() && !r.IsEmpty())
            PaintMetafile(p.get(), QRectF(ToQRect(r)), graphic);
        return;
    }
    const QImage img = DrawableImage(graphic);
    TCanvasPaint p(*d);
    if (p && !img.isNull() && !r.IsEmpty())
        p->drawImage(ToQRect(r), img);
}

// The source must be a canvas on an image; one that only has a bound painter yields nothing. The
// part is scaled when the two rectangles differ in size.
void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& src)
{
    d->Record("CopyRect", {dest.Left, dest.Top, dest.Right, dest.Bottom});
    if (!canvas || !canvas->d->image)
        return;
    const QImage& source = *canvas->d->image;
    const QRect from = ToQRect(src);
    // Another image's part is drawn from that image itself: Qt's PDF writer holds an image drawn
    // whole once however often it is drawn, as long as its pixels stay the same.
    if (canvas->d->image != d->image && !source.isNull() && source.rect().contains(from)) {
        TCanvasPaint p(*d);
        if (p && !from.isEmpty())
            p->drawImage(ToQRect(dest), source, from);
        return;
    }
    // Within one image the part is copied out before painting starts, so overlapping areas read
    // the old pixels.
    const QImage img = source.copy(from);
    TCanvasPaint p(*d);
    if (p && !img.isNull())
        p->drawImage(ToQRect(dest), img);
}

TRect TCanvas::ClipRect() const
{
    if (d->clip)
        return FromQRect(d->clip->boundingRect());
    return FromQRect(d->Surface());
}

// True only while a painter on a PDF is bound; an image canvas answers false.
bool TCanvas::KeepsVectors() const
{
    const QPaintEngine* engine = d->painter ? d->painter->paintEngine() : nullptr;
    return engine && engine->type() == QPaintEngine::Pdf;
}

// --- device-context functions ----------------------------------------------------------------

int SaveDC(HDC dc)
{
    TCanvasPrivate* d = TCanvas::FromHandle(dc)->Private();
    // Only the clip and the pen position are saved, not the pen, brush or font. The level returned
    // counts from 1.
    d->saved.push_back({d->clip, d->penPos});
    return int(d->saved.size());
}

bool RestoreDC(HDC dc, int savedDC)
{
    TCanvasPrivate* d = TCanvas::FromHandle(dc)->Private();
    // A negative number counts back from the latest state: with three saved, -1 gives 3 + 1 - 1 =
    // 3. A positive one is the level SaveDC returned; 0 and levels beyond the stack fail.
    const int level = savedDC < 0 ? int(d->saved.size()) + 1 + savedDC : savedDC;
    if (level < 1 || level > int(d->saved.size()))
        return false;
    d->clip = d->saved[level - 1].clip;
    d->penPos = d->saved[level - 1].penPos;
    // The restored level and those saved after it are gone, so a level can be restored once.
    d->saved.resize(level - 1);
    return true;
}

int IntersectClipRect(HDC dc, int l, int t, int r, int b)
{
    TCanvasPrivate* d = TCanvas::FromHandle(dc)->Private();
    d->Record("IntersectClipRect", {l, t, r, b});
    // Without a clip the whole surface is the starting point. The result is only stored here and
    // takes effect when the next TCanvasPaint opens. An inverted rectangle counts as empty and so
    // leaves nothing to draw on.
    const QRegion base = d->clip ? *d->clip : QRegion(d->Surface());
    d->clip = base.intersected(QRect(l, t, std::max(0, r - l), std::max(0, b - t)));
    return 1;
}

int ExcludeClipRect(HDC dc, int l, int t, int r, int b)
{
    TCanvasPrivate* d = TCanvas::FromHandle(dc)->Private();
    d->Record("ExcludeClipRect", {l, t, r, b});
    const QRegion base = d->clip ? *d->clip : QRegion(d->Surface());
    // An inverted rectangle has no area and takes nothing away.
    d->clip = base.subtracted(QRect(l, t, std::max(0, r - l), std::max(0, b - t)));
    return 1;
}

bool DrawFocusRect(HDC dc, const TRect* rect)
{
    if (!rect)
        return false;
    TCanvas::FromHandle(dc)->DrawFocusRect(*rect);
    return true;
}

// --- recording canvas --------------------------------------------------------------------------

TRecordingCanvas::TRecordingCanvas(int width, int height) : TCanvas(std::make_unique<TCanvasPrivate>())
{
    TCanvasPrivate* p = Private();
    // At least one pixel each way, as an image of size 0 is null and could not be painted on.
    // Calls are really drawn as well as recorded, so Pixel can check the result.
    p->ownImage = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    p->ownImage.fill(Qt::white);
    // The pointer leads into the private part itself, which stays at its heap address as long as
    // the canvas lives.
    p->image = &p->ownImage;
    p->recording = true;
}

// This is the live list: later drawing adds to it and ClearCalls empties it, so copy what must
// last.
const std::vector<TCanvasCall>& TRecordingCanvas::Calls() const { return Private()->calls; }

std::vector<AnsiString> TRecordingCanvas::CallTexts() const
{
    std::vector<AnsiString> out;
    for (const TCanvasCall& c : Private()->calls)
        out.push_back(c.ToString());
    return out;
}

// Only the list is emptied; the picture drawn so far stays.
void TRecordingCanvas::ClearCalls() { Private()->calls.clear(); }
