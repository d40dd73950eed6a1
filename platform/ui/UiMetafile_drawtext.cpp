// The metafile player's texts: a text record's characters drawn in the font selected, at the
// reference point aligned as the text alignment says (TA_UPDATECP: at the current position,
// which the text then moves), each unit at the advance the record gives it, turned by the
// font's escapement; the background box and the record's rectangle (ETO_OPAQUE, ETO_CLIPPED).

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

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

void TMfPlayer::Text(const TMfText& t)
{
    const TMfFont& f = S.Font;
    const QTransform m = ToDevice();
    const QPointF origin = m.map(QPointF(0, 0));
    const double xScale = QLineF(origin, m.map(QPointF(1, 0))).length(),
                 yScale = QLineF(origin, m.map(QPointF(0, 1))).length();
    if (!(xScale > 0 && yScale > 0) || !std::isfinite(xScale * yScale))
        return;
    QFont font(f.Family);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoSubpixelAntialias));
    font.setWeight(QFont::Weight(std::clamp(f.Weight, 1, 1000)));
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    font.setStrikeOut(f.StrikeOut);
    // A negative height is the characters' em, a positive one the cell (ascent and descent).
    double em = std::abs(f.Height) * yScale;
    if (f.Height == 0)
        em = 12 * yScale;
    if (!(em >= 0.05) || em > 1e6)
        return;
    // Measured at the size it is drawn at on the painter's device.
    font.setPixelSize(std::max(1, int(std::lround(std::min(em / PixelSize, 1e5)))));
    double fontScale = em / font.pixelSize(); // device units per pixel of the font
    if (f.Height > 0) {
        const QFontMetricsF fm(font);
        if (fm.height() > 0)
            fontScale *= font.pixelSize() / (fm.ascent() + fm.descent());
    }
    const QFontMetricsF fm(font);
    // The font's width, and a mapping wider in x than in y, stretch the characters.
    double stretch = xScale / yScale;
    if (f.Width > 0 && fm.averageCharWidth() > 0)
        stretch *= f.Width * yScale / (fm.averageCharWidth() * fontScale);

    // The units' characters and where each starts.
    const QString& chars = t.Chars;
    const size_t units = t.Starts.empty() ? size_t(chars.size()) : t.Starts.size() - 1;
    auto unit = [&](size_t i) {
        if (t.Starts.empty())
            return chars.mid(qsizetype(i), 1);
        return chars.mid(qsizetype(t.Starts[i]), qsizetype(t.Starts[i + 1] - t.Starts[i]));
    };
    // Advances in the text's own units (font pixels before fontScale).
    const double toLocal = yScale / fontScale;
    std::vector<double> x(units + 1, 0.0), y(units + 1, 0.0);
    const bool given = t.Dx.size() >= units && units > 0;
    for (size_t i = 0; i < units; ++i) {
        const double adv = given ? t.Dx[i] * toLocal : fm.horizontalAdvance(unit(i));
        x[i + 1] = x[i] + adv;
        y[i + 1] = y[i] - (t.Dy.size() >= units ? t.Dy[i] * toLocal : 0);
    }
    const double width = x[units];

    // The reference point, and the directions of the baseline and of "up" in device units.
    const bool updateCp = S.TextAlign & kTaUpdateCp;
    const QPointF ref = updateCp ? S.Position : m.map(t.Reference);
    double angle = -double(f.Escapement) / 10.0 * M_PI / 180;
    if (t.Advanced || S.GraphicsMode == 2)
        angle += std::atan2(S.World.m12(), S.World.m11());
    // A mapping that turns y upwards keeps the text upright; one that turns x leftwards too.
    const double flipX = (m.m11() < 0 && S.World.isIdentity()) ? -1 : 1;
    QTransform local;
    local.translate(ref.x(), ref.y());
    local.rotateRadians(angle);
    local.scale(fontScale * stretch * flipX, fontScale);

    double dx = 0;
    const uint32_t h = S.TextAlign & 6;
    if (h == kTaRight)
        dx = -width;
    else if (h == kTaCenter)
        dx = -width / 2;
    double dy = 0;
    const uint32_t v = S.TextAlign & 24;
    if (v == kTaBaseline)
        dy = 0;
    else if (v == kTaBottom)
        dy = -fm.descent();
    else
        dy = fm.ascent();

    if (updateCp) {
        const double moved = h == kTaCenter ? 0 : h == kTaRight ? -width : width;
        S.Position = local.map(QPointF(moved, 0));
    }

    if (Measured) {
        if (t.Options & kEtoOpaque && !t.Rect.isEmpty())
            Measuring(m.mapRect(t.Rect.normalized()));
        if (units > 0)
            Measuring(local.mapRect(QRectF(dx, dy - fm.ascent(), width, fm.ascent() + fm.descent())));
        return;
    }
    UsePainterDevice();
    QTransform toPainter = ToTarget * Base;
    if (t.Options & (kEtoOpaque | kEtoClipped) && !t.Rect.isEmpty()) {
        const QPainterPath box = DeviceRect(t.Rect);
        if (t.Options & kEtoOpaque) {
            P->setTransform(toPainter);
            P->fillPath(BoundedFill(box, Visible, ToPixels), S.BkColor);
        }
        if (t.Options & kEtoClipped) {
            P->setTransform(toPainter);
            P->setClipPath(BoundedFill(box, Visible, ToPixels), Qt::IntersectClip);
            PainterClip.On = true; // the next change of clip sets the painter's anew
            PainterClip.IsRects = false;
            PainterClip.Area = QPainterPath();
        }
    }
    if (units == 0)
        return;
    P->setTransform(local * toPainter);
    if (S.BkMode == 2 && !(t.Options & kEtoOpaque))
        P->fillRect(QRectF(dx, dy - fm.ascent(), width, fm.ascent() + fm.descent()), S.BkColor);
    QColor color = S.TextColor, over;
    if (!Rop2Paints(over))
        return;
    P->setPen(color);
    P->setFont(font);
    const TGlyphExtent glyph = GlyphPixels(font.pixelSize(), P->transform());
    if (glyph.Largest > kMaxGlyphPixels ||
        (glyph.Largest > kMaxStretchedGlyphPixels && glyph.Largest > kMaxGlyphStretch * glyph.Smallest)) {
        // Qt keeps the glyphs of colour fonts, and of any font stretched far one way, as images
        // of the size drawn. FreeType refuses to render a glyph hundreds of pixels wide and a
        // few high, and Qt then copies from the image it did not get: text that large, or that
        // stretched, is drawn as the outlines of its glyphs.
        QPainterPath outlines;
        if (!given && t.Dy.empty()) {
            outlines.addText(QPointF(dx, dy), font, chars);
        } else {
            for (size_t i = 0; i < units; ++i)
                outlines.addText(QPointF(x[i] + dx, y[i] + dy), font, unit(i));
        }
        // Bounded to what can show, as other shapes are: glyphs far larger than the picture
        // would be filled whole.
        P->setTransform(toPainter);
        FillOutline(P, BoundedFill(local.map(outlines), Visible, ToPixels), color);
        return;
    }
    if (!given && t.Dy.empty()) {
        P->drawText(QPointF(dx, dy), chars);
        return;
    }
    // Each unit at its place: one run of glyphs where the font has them all, else unit by unit.
    const QRawFont raw = RawFont(font);
    QList<quint32> glyphs;
    QList<QPointF> positions;
    bool whole = raw.isValid();
    for (size_t i = 0; i < units && whole; ++i) {
        const QString u = unit(i);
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
            positions.push_back(QPointF(x[i] + dx, y[i] + dy));
        }
    }
    if (whole) {
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        run.setUnderline(f.Underline);
        run.setStrikeOut(f.StrikeOut);
        P->drawGlyphRun(QPointF(0, 0), run);
        return;
    }
    for (size_t i = 0; i < units; ++i)
        if (const QString u = unit(i); !u.isEmpty())
            P->drawText(QPointF(x[i] + dx, y[i] + dy), u);
}

} // namespace ui_detail
