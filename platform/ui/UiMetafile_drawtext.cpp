// The metafile player's texts: a text record's characters drawn in the font selected, at the
// reference point aligned as the text alignment says (TA_UPDATECP: at the current position,
// which the text then moves), each unit at the advance the record gives it, the baseline turned
// by the font's escapement and, in the advanced graphics mode, the glyphs by its orientation; the
// background box and the record's rectangle (ETO_OPAQUE, ETO_CLIPPED).

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

#include "platform/ui/UiMetafileFills_p.h"
#include "platform/ui/UiMetafilePlayer_p.h"

namespace ui_detail {

namespace {

constexpr uint32_t kTaUpdateCp = 1, kTaRight = 2, kTaCenter = 6, kTaBottom = 8, kTaBaseline = 24;
constexpr uint32_t kEtoOpaque = 2, kEtoClipped = 4;
// Characters larger than this (in the painter's pixels) are drawn as outlines; so are characters
// stretched more than kMaxGlyphStretch times one way and larger than kMaxStretchedGlyphPixels.
constexpr double kMaxGlyphPixels = 1024, kMaxStretchedGlyphPixels = 256, kMaxGlyphStretch = 16;

} // namespace

QRawFont TMfPlayer::RawFont(const QFont& font)
{
    const QString key = font.key();
    if (auto it = RawFonts.constFind(key); it != RawFonts.constEnd())
        return it.value();
    if (RawFonts.size() > 256)
        RawFonts.clear();
    QRawFont raw = QRawFont::fromFont(font);
    RawFonts.insert(key, raw);
    return raw;
}

// How a text is laid out: the font Qt draws it with at the size drawn, the units' places along
// the baseline (in the font's pixels) and the mapping of those onto the device.
struct TMfPlayer::TTextLayout {
    QFont Font;
    double FontScale = 1; // device units per pixel of the font
    double Stretch = 1;   // the characters' width over their height, as the font and mapping make it
    double Ascent = 0, Descent = 0;
    std::vector<QString> Units;
    std::vector<double> X, Y; // each unit's place; X.back() is the text's width
    bool Given = false;       // the record gives the advances
    double Dx = 0, Dy = 0;    // the alignment: where the text starts from the reference point
    QTransform Local;         // the text's units to device units
    double Angle = 0;         // radians the baseline turns
    double GlyphTurn = 0;     // radians the glyphs turn from the baseline (the advanced mode's orientation)
    QPointF Scale;            // the text's units to device units along and across the baseline
    double Width() const { return X.back(); }
    /// The mapping of a text from `at`, its baseline turned `angle` radians.
    static QTransform Mapping(QPointF at, double angle, QPointF scale)
    {
        QTransform t;
        t.translate(at.x(), at.y());
        t.rotateRadians(angle);
        t.scale(scale.x(), scale.y());
        return t;
    }
    /// A unit's own mapping when its glyphs turn apart from the baseline.
    QTransform UnitTransform(size_t i) const { return Mapping(Local.map(QPointF(X[i] + Dx, Y[i])), Angle + GlyphTurn, Scale); }
};

bool TMfPlayer::TextFont(TTextLayout& l, double xScale, double yScale) const
{
    const TMfFont& f = S.Font;
    l.Font = QFont(f.Family);
    l.Font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoSubpixelAntialias));
    l.Font.setWeight(QFont::Weight(std::clamp(f.Weight, 1, 1000)));
    l.Font.setItalic(f.Italic);
    l.Font.setUnderline(f.Underline);
    l.Font.setStrikeOut(f.StrikeOut);
    // A negative height is the characters' em, a positive one the cell (ascent and descent).
    double em = std::abs(f.Height) * yScale;
    if (f.Height == 0)
        em = 12 * yScale;
    if (!(em >= 0.05) || em > 1e6)
        return false;
    // Measured at the size it is drawn at on the painter's device.
    l.Font.setPixelSize(std::max(1, int(std::lround(std::min(em / PixelSize, 1e5)))));
    l.FontScale = em / l.Font.pixelSize();
    const QFontMetricsF fm(l.Font);
    if (f.Height > 0 && fm.height() > 0)
        l.FontScale *= l.Font.pixelSize() / (fm.ascent() + fm.descent());
    l.Ascent = fm.ascent();
    l.Descent = fm.descent();
    // The font's width, and a mapping wider in x than in y, stretch the characters.
    l.Stretch = xScale / yScale;
    if (f.Width > 0 && fm.averageCharWidth() > 0)
        l.Stretch *= f.Width * yScale / (fm.averageCharWidth() * l.FontScale);
    return true;
}

void TMfPlayer::TextAdvances(TTextLayout& l, const TMfText& t, double yScale) const
{
    const size_t units = t.Starts.empty() ? size_t(t.Chars.size()) : t.Starts.size() - 1;
    for (size_t i = 0; i < units; ++i)
        l.Units.push_back(t.Starts.empty()
                ? t.Chars.mid(qsizetype(i), 1)
                : t.Chars.mid(qsizetype(t.Starts[i]), qsizetype(t.Starts[i + 1] - t.Starts[i])));
    // The record's advances are in logical units, the font's own in its pixels.
    const QFontMetricsF fm(l.Font);
    const double toLocal = yScale / l.FontScale;
    l.X.assign(units + 1, 0.0);
    l.Y.assign(units + 1, 0.0);
    l.Given = t.Dx.size() >= units && units > 0;
    for (size_t i = 0; i < units; ++i) {
        l.X[i + 1] = l.X[i] + (l.Given ? t.Dx[i] * toLocal : fm.horizontalAdvance(l.Units[i]));
        l.Y[i + 1] = l.Y[i] - (t.Dy.size() >= units ? t.Dy[i] * toLocal : 0);
    }
}

void TMfPlayer::TextPlacement(TTextLayout& l, const TMfText& t, const QTransform& m)
{
    const TMfFont& f = S.Font;
    const QPointF ref = S.TextAlign & kTaUpdateCp ? S.Position : m.map(t.Reference);
    // The baseline turns by the escapement; in the advanced graphics mode the glyphs turn by the
    // orientation, in the compatible one with the baseline.
    const bool advanced = t.Advanced || S.GraphicsMode == 2;
    double angle = -double(f.Escapement) / 10.0 * M_PI / 180;
    if (advanced) {
        angle += std::atan2(S.World.m12(), S.World.m11());
        l.GlyphTurn = -std::remainder(double(f.Orientation) - f.Escapement, 3600.0) / 10.0 * M_PI / 180;
    }
    // A mapping that turns y upwards keeps the text upright; one that turns x leftwards too.
    const double flipX = (m.m11() < 0 && S.World.isIdentity()) ? -1 : 1;
    l.Angle = angle;
    l.Scale = QPointF(l.FontScale * l.Stretch * flipX, l.FontScale);
    l.Local = TTextLayout::Mapping(ref, angle, l.Scale);
    // Aligned as the text alignment says, from the reference point.
    const uint32_t h = S.TextAlign & 6, v = S.TextAlign & 24;
    l.Dx = h == kTaRight ? -l.Width() : h == kTaCenter ? -l.Width() / 2 : 0;
    l.Dy = v == kTaBaseline ? 0 : v == kTaBottom ? -l.Descent : l.Ascent;
    // TA_UPDATECP: the text moves the current position to its end (a centred one stays).
    if (S.TextAlign & kTaUpdateCp) {
        const double moved = h == kTaCenter ? 0 : h == kTaRight ? -l.Width() : l.Width();
        S.Position = l.Local.map(QPointF(moved, 0));
    }
}

void TMfPlayer::TextRect(const TMfText& t)
{
    if (!(t.Options & (kEtoOpaque | kEtoClipped)) || t.Rect.isEmpty())
        return;
    const QPainterPath box = DeviceRect(t.Rect);
    P->setTransform(ToTarget * Base);
    if (t.Options & kEtoOpaque)
        FillByRows(P, BoundedFill(box, Visible, ToPixels), S.BkColor);
    if (t.Options & kEtoClipped) {
        P->setClipPath(BoundedFill(box, Visible, ToPixels), Qt::IntersectClip);
        PainterClip.On = true; // the next change of clip sets the painter's anew
        PainterClip.IsRects = false;
        PainterClip.Area = QPainterPath();
    }
}

void TMfPlayer::Text(const TMfText& t)
{
    if (Checked && Checked->Texts)
        Checked->Texts->push_back(t.Chars);
    if (PassesOver())
        return;
    const QTransform m = ToDevice();
    const QPointF origin = m.map(QPointF(0, 0));
    const double xScale = QLineF(origin, m.map(QPointF(1, 0))).length(),
                 yScale = QLineF(origin, m.map(QPointF(0, 1))).length();
    if (!(xScale > 0 && yScale > 0) || !std::isfinite(xScale * yScale))
        return;
    TTextLayout l;
    if (!TextFont(l, xScale, yScale))
        return;
    TextAdvances(l, t, yScale);
    TextPlacement(l, t, m);
    const QRectF cell(l.Dx, l.Dy - l.Ascent, l.Width(), l.Ascent + l.Descent);
    if (Measured) {
        if (t.Options & kEtoOpaque && !t.Rect.isEmpty())
            Measuring(m.mapRect(t.Rect.normalized()));
        if (!l.Units.empty())
            Measuring(l.Local.mapRect(cell));
        return;
    }
    UsePainterDevice();
    TextRect(t);
    if (l.Units.empty())
        return;
    const QTransform toPainter = ToTarget * Base;
    if (S.BkMode == 2 && !(t.Options & kEtoOpaque)) {
        // The background bounded to what shows, as any other fill: a text's cell can reach far
        // beyond the picture.
        QPainterPath back;
        back.addRect(cell);
        P->setTransform(toPainter);
        FillByRows(P, BoundedFill(l.Local.map(back), Visible, ToPixels), S.BkColor);
    }
    P->setTransform(l.Local * toPainter);
    // Glyphs are copied in the text colour whatever the mix mode, as their background is.
    P->setPen(S.TextColor);
    P->setFont(l.Font);
    if (l.GlyphTurn != 0)
        TextTurnedGlyphs(l, t, toPainter);
    else if (!TextOutlines(l, t, toPainter))
        TextGlyphs(l, t);
}

bool TMfPlayer::TextOutlines(const TTextLayout& l, const TMfText& t, const QTransform& toPainter)
{
    const TGlyphExtent glyph = GlyphPixels(l.Font.pixelSize(), P->transform());
    const double em = l.Font.pixelSize();
    if (glyph.Largest <= kMaxGlyphPixels
        && !(glyph.Largest > kMaxStretchedGlyphPixels && glyph.Largest > kMaxGlyphStretch * glyph.Smallest)
        && !FilledByRows(P, QRectF(0, 0, em, em)))
        return false;
    // Qt keeps the glyphs of colour fonts, and of any font stretched far one way, as images of
    // the size drawn. FreeType refuses to render a glyph hundreds of pixels wide and a few high,
    // and Qt then copies from the image it did not get: text that large, or that stretched, is
    // drawn as the outlines of its glyphs. So is text too tall to be filled whole at print size
    // (Qt fills a glyph above its cache's size as one shape), as every other tall fill is.
    // Only the glyphs that can show are outlined: Qt loads each glyph's outline at the font's
    // design size with its hinting, which costs far more than filling it. A glyph's ink stays
    // within an em of its cell.
    const auto shows = [&](double from, double to, double y) {
        const QRectF cell(from + l.Dx - em, y + l.Dy - l.Ascent - em, to - from + 2 * em, l.Ascent + l.Descent + 2 * em);
        return l.Local.mapRect(cell).intersects(Visible);
    };
    QPainterPath outlines;
    if (!l.Given && t.Dy.empty()) {
        if (shows(0, l.Width(), 0))
            outlines.addText(QPointF(l.Dx, l.Dy), l.Font, t.Chars);
    } else {
        for (size_t i = 0; i < l.Units.size(); ++i)
            if (shows(l.X[i], l.X[i + 1], l.Y[i]))
                outlines.addText(QPointF(l.X[i] + l.Dx, l.Y[i] + l.Dy), l.Font, l.Units[i]);
    }
    if (outlines.isEmpty())
        return true;
    // Bounded to what can show, as other shapes are: glyphs far larger than the picture would be
    // filled whole; filled aliased where their edges crowd the rows.
    P->setTransform(toPainter);
    FillOutline(P, BoundedFill(l.Local.map(outlines), Visible, ToPixels), S.TextColor);
    return true;
}

void TMfPlayer::TextGlyphs(const TTextLayout& l, const TMfText& t)
{
    if (!l.Given && t.Dy.empty()) {
        P->drawText(QPointF(l.Dx, l.Dy), t.Chars);
        return;
    }
    // Each unit at its place: one run of glyphs where the font has them all, else unit by unit.
    const QRawFont raw = RawFont(l.Font);
    QList<quint32> glyphs;
    QList<QPointF> positions;
    bool whole = raw.isValid();
    for (size_t i = 0; i < l.Units.size() && whole; ++i) {
        const QString& u = l.Units[i];
        if (u.isEmpty())
            continue;
        const QList<quint32> g = raw.glyphIndexesForString(u);
        if (g.size() != 1 || (g[0] == 0 && !u[0].isSpace())) {
            whole = u.size() > 1 && g.size() == u.size() && !g.contains(0);
            if (!whole)
                break;
        }
        for (qsizetype k = 0; k < g.size(); ++k) {
            glyphs.push_back(g[k]);
            positions.push_back(QPointF(l.X[i] + l.Dx, l.Y[i] + l.Dy));
        }
    }
    if (whole) {
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        run.setUnderline(S.Font.Underline);
        run.setStrikeOut(S.Font.StrikeOut);
        P->drawGlyphRun(QPointF(0, 0), run);
        return;
    }
    for (size_t i = 0; i < l.Units.size(); ++i)
        if (!l.Units[i].isEmpty())
            P->drawText(QPointF(l.X[i] + l.Dx, l.Y[i] + l.Dy), l.Units[i]);
}

void TMfPlayer::TextTurnedGlyphs(const TTextLayout& l, const TMfText& t, const QTransform& toPainter)
{
    // Each unit at its place on the baseline, its glyphs turned by the orientation about it, as
    // glyphs or as outlines like any other text.
    for (size_t i = 0; i < l.Units.size(); ++i) {
        if (l.Units[i].isEmpty())
            continue;
        TTextLayout unit;
        unit.Font = l.Font;
        unit.FontScale = l.FontScale;
        unit.Ascent = l.Ascent;
        unit.Descent = l.Descent;
        unit.Units = {l.Units[i]};
        unit.X = {0, l.X[i + 1] - l.X[i]};
        unit.Y = {0, 0};
        unit.Given = true;
        unit.Dy = l.Dy;
        unit.Local = l.UnitTransform(i);
        P->setTransform(unit.Local * toPainter);
        if (!TextOutlines(unit, t, toPainter))
            TextGlyphs(unit, t);
    }
}

} // namespace ui_detail
