// The metafile player's device context: the save stack, the mapping (mode, window, viewport),
// the world transform, the clip in device units and the object table.

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "platform/ui/UiMetafilePlayer_p.h"
#include "platform/ui/UiMetafileRecords_p.h"

namespace ui_detail {

namespace {


// The clip's combine modes.
constexpr int kRgnAnd = 1, kRgnOr = 2, kRgnXor = 3, kRgnDiff = 4, kRgnCopy = 5;

QRegion Xored(const QRegion& a, const QRegion& b) { return a.xored(b); }
QPainterPath Xored(const QPainterPath& a, const QPainterPath& b) { return a.subtracted(b).united(b.subtracted(a)); }

// The clip `now` (`on`: there is one; else `now` is everything) combined with `with` as `mode`
// says, regions and areas alike; false when the clip stays as it is (an unknown mode, or
// everything joined with more).
template <class T> bool Combined(const T& now, bool on, const T& with, int mode, T& out)
{
    switch (mode) {
    case kRgnAnd: out = on ? now.intersected(with) : with; return true;
    case kRgnOr:
        if (!on)
            return false;
        out = now.united(with);
        return true;
    case kRgnXor: out = Xored(now, with); return true;
    case kRgnDiff: out = now.subtracted(with); return true;
    case kRgnCopy: out = with; return true;
    default: return false;
    }
}

// A transform with a determinant this small maps everything onto a line or a point.
bool Invertible(const QTransform& t) { return std::isfinite(t.determinant()) && std::abs(t.determinant()) > 1e-12; }

} // namespace

TMfPlayer::TMfPlayer(QPainter* painter, const QRectF& frame, const QRectF& target, QPointF pixelsPerMm)
    : P(painter), PixelsPerMm(pixelsPerMm)
{
    ToTarget = QTransform::fromTranslate(-frame.x(), -frame.y())
        * QTransform::fromScale(target.width() / frame.width(), target.height() / frame.height())
        * QTransform::fromTranslate(target.x(), target.y());
    Base = P->transform();
    const double perUnit = std::sqrt(std::abs((ToTarget * Base).determinant()));
    PixelSize = perUnit > 0 && std::isfinite(perUnit) ? 1 / perUnit : 1;
    ToPixels = ToTarget * Base;
    // What can show: the target and as much again round it, in device units.
    const QRectF around = target.adjusted(-target.width(), -target.height(), target.width(), target.height());
    Visible = ToTarget.inverted().mapRect(around);
    P->save();
    P->setRenderHint(QPainter::Antialiasing);
    P->setRenderHint(QPainter::SmoothPixmapTransform);
}

TMfPlayer::~TMfPlayer() { P->restore(); }

// What a saved state holds of its own: the rest (clip, pattern, names) it shares with the state.
static_assert(sizeof(TMfState) + 16 * sizeof(double) <= kSavedStateBytes);

void TMfPlayer::SaveDC()
{
    if (!Saved.Save(S)) // a picture that keeps more saved is refused by the load check
        Refuse(TMfCheck::TooManySaves);
}

void TMfPlayer::RestoreDC(int which)
{
    // The path bracket and the object table are no part of what is saved.
    Saved.Restore(which, S);
}

// --- mapping ---------------------------------------------------------------------------------------

void TMfPlayer::FixedExtents()
{
    // The fixed modes' units, through the reference device's resolution; y grows upwards.
    double perMm = 0;
    switch (S.MapMode) {
    case kMmLoMetric: perMm = 10; break;
    case kMmHiMetric: perMm = 100; break;
    case kMmLoEnglish: perMm = 100 / 25.4; break;
    case kMmHiEnglish: perMm = 1000 / 25.4; break;
    case kMmTwips: perMm = 1440 / 25.4; break;
    default: return;
    }
    S.WindowExt = QSizeF(perMm * 1000, perMm * 1000);
    S.ViewportExt = QSizeF(PixelsPerMm.x() * 1000, -PixelsPerMm.y() * 1000);
}

void TMfPlayer::ConstrainIsotropic()
{
    // Isotropic: one unit is as long in x as in y; the viewport's extent shrinks to fit.
    if (S.MapMode != kMmIsotropic || S.WindowExt.width() == 0 || S.WindowExt.height() == 0)
        return;
    const double sx = std::abs(S.ViewportExt.width() / S.WindowExt.width()),
                 sy = std::abs(S.ViewportExt.height() / S.WindowExt.height());
    const double s = std::min(sx, sy);
    const double signX = (S.ViewportExt.width() < 0) != (S.WindowExt.width() < 0) ? -1 : 1,
                 signY = (S.ViewportExt.height() < 0) != (S.WindowExt.height() < 0) ? -1 : 1;
    S.ViewportExt = QSizeF(signX * s * std::abs(S.WindowExt.width()), signY * s * std::abs(S.WindowExt.height()));
}

void TMfPlayer::SetMapMode(int mode)
{
    if (mode < kMmText || mode > kMmAnisotropic)
        return;
    const int was = S.MapMode;
    S.MapMode = mode;
    if (mode == kMmText) {
        S.WindowExt = S.ViewportExt = QSizeF(1, 1);
    } else if (mode == kMmIsotropic || mode == kMmAnisotropic) {
        // Coming from a fixed mode or MM_TEXT the extents are those of MM_LOMETRIC.
        if (was != kMmIsotropic && was != kMmAnisotropic) {
            S.MapMode = kMmLoMetric;
            FixedExtents();
            S.MapMode = mode;
        }
        ConstrainIsotropic();
    } else {
        FixedExtents();
    }
}

void TMfPlayer::SetWindowOrg(QPointF p) { S.WindowOrg = p; }
void TMfPlayer::SetViewportOrg(QPointF p) { S.ViewportOrg = p; }

void TMfPlayer::SetWindowExt(QSizeF s)
{
    if ((S.MapMode != kMmIsotropic && S.MapMode != kMmAnisotropic) || s.width() == 0 || s.height() == 0)
        return;
    S.WindowExt = s;
    ConstrainIsotropic();
}

void TMfPlayer::SetViewportExt(QSizeF s)
{
    if ((S.MapMode != kMmIsotropic && S.MapMode != kMmAnisotropic) || s.width() == 0 || s.height() == 0)
        return;
    S.ViewportExt = s;
    ConstrainIsotropic();
}

void TMfPlayer::ScaleWindowExt(double xn, double xd, double yn, double yd)
{
    if (xd == 0 || yd == 0)
        return;
    SetWindowExt(QSizeF(S.WindowExt.width() * xn / xd, S.WindowExt.height() * yn / yd));
}

void TMfPlayer::ScaleViewportExt(double xn, double xd, double yn, double yd)
{
    if (xd == 0 || yd == 0)
        return;
    SetViewportExt(QSizeF(S.ViewportExt.width() * xn / xd, S.ViewportExt.height() * yn / yd));
}

void TMfPlayer::SetWorldTransform(const QTransform& t)
{
    if (Invertible(t))
        S.World = t;
}

void TMfPlayer::ModifyWorldTransform(const QTransform& t, int mode)
{
    switch (mode) {
    case 1: S.World = QTransform(); break; // MWT_IDENTITY
    case 2: SetWorldTransform(t * S.World); break; // MWT_LEFTMULTIPLY: the new one first
    case 3: SetWorldTransform(S.World * t); break; // MWT_RIGHTMULTIPLY
    case 4: SetWorldTransform(t); break; // MWT_SET
    default: break;
    }
}

QTransform TMfPlayer::ToDevice() const
{
    const double sx = S.ViewportExt.width() / S.WindowExt.width(), sy = S.ViewportExt.height() / S.WindowExt.height();
    const QTransform page(sx, 0, 0, sy, S.ViewportOrg.x() - S.WindowOrg.x() * sx, S.ViewportOrg.y() - S.WindowOrg.y() * sy);
    return S.World * page;
}

double TMfPlayer::Scale() const { return std::sqrt(std::abs(ToDevice().determinant())); }

// --- the clip --------------------------------------------------------------------------------------

QPainterPath TMfPlayer::DeviceRect(const QRectF& logical) const
{
    QPainterPath p;
    p.addRect(logical.normalized());
    return ToDevice().map(p);
}

QPainterPath TMfPlayer::ClipArea(const TMfClip& clip) const
{
    if (!clip.IsRects)
        return clip.Area;
    QPainterPath area;
    area.addRegion(clip.Rects);
    return GridToDevice().map(area);
}

void TMfPlayer::CombineClip(const QPainterPath& area, int mode)
{
    // "No clip" is the whole device: an area round everything that can show.
    QPainterPath all;
    all.addRect(Visible.adjusted(-Visible.width(), -Visible.height(), Visible.width(), Visible.height()));
    const QPainterPath now = S.Clip.On ? ClipArea(S.Clip) : all;
    QPainterPath a = area;
    a.setFillRule(Qt::WindingFill);
    if (!Combined(now, S.Clip.On, a, mode, S.Clip.Area))
        return;
    S.Clip.On = true;
    S.Clip.IsRects = false;
    S.Clip.Rects = QRegion();
}

void TMfPlayer::CombineClipRects(const std::vector<QRectF>& rects, int mode)
{
    if (S.Clip.On && !S.Clip.IsRects) {
        QPainterPath area;
        for (const QRectF& r : rects)
            area.addRect(r);
        CombineClip(rects.size() > 1 ? area.simplified() : area, mode);
        return;
    }
    // On the grid of the painter's pixels, whole pixels as Windows' regions are, within what
    // integers hold.
    const QTransform toGrid = GridToDevice().inverted();
    auto cellOf = [&toGrid](const QRectF& r) {
        const QRectF g = toGrid.mapRect(r.normalized());
        auto at = [](double v) { return int(std::clamp(std::round(v), -double(1 << 28), double(1 << 28))); };
        return QRect(QPoint(at(g.left()), at(g.top())), QPoint(at(g.right()) - 1, at(g.bottom()) - 1));
    };
    QRegion region;
    for (const QRectF& r : rects)
        if (const QRect cell = cellOf(r); cell.isValid())
            region += cell;
    const QRegion all(cellOf(Visible.adjusted(-Visible.width(), -Visible.height(), Visible.width(), Visible.height())));
    const QRegion now = S.Clip.On ? S.Clip.Rects : all;
    if (!Combined(now, S.Clip.On, region, mode, S.Clip.Rects))
        return;
    S.Clip.On = true;
    S.Clip.IsRects = true;
    S.Clip.Area = QPainterPath();
}

// A rectangle in logical units that stays one in device units (no turn or shear).
static bool DeviceRectOf(const QTransform& t, const QRectF& logical, QRectF& device)
{
    if (t.type() > QTransform::TxScale)
        return false;
    device = t.mapRect(logical.normalized());
    return true;
}

void TMfPlayer::IntersectClipRect(const QRectF& logical)
{
    QRectF d;
    if (DeviceRectOf(ToDevice(), logical, d))
        CombineClipRects({d}, 1);
    else
        CombineClip(DeviceRect(logical), 1);
}

void TMfPlayer::ExcludeClipRect(const QRectF& logical)
{
    QRectF d;
    if (DeviceRectOf(ToDevice(), logical, d))
        CombineClipRects({d}, 4);
    else
        CombineClip(DeviceRect(logical), 4);
}

void TMfPlayer::OffsetClip(QPointF logical)
{
    if (!S.Clip.On)
        return;
    const QTransform t = ToDevice();
    const QPointF d = t.map(logical) - t.map(QPointF(0, 0));
    if (S.Clip.IsRects) {
        // By whole pixels; what would leave the 2^28 pixels round the origin is left out, so that
        // the region's integers hold it.
        const QPointF g = GridToDevice().inverted().map(d);
        auto by = [](double v) { return int(std::clamp(std::round(v), -double(1 << 28), double(1 << 28))); };
        const int dx = by(g.x()), dy = by(g.y());
        const QRect limit(-(1 << 28), -(1 << 28), 1 << 29, 1 << 29);
        S.Clip.Rects = S.Clip.Rects.intersected(limit.translated(-dx, -dy)).translated(dx, dy);
    } else {
        S.Clip.Area.translate(d);
    }
}

void TMfPlayer::ResetClip() { S.Clip = TMfClip(); }

void TMfPlayer::ApplyClip()
{
    if (PainterClip == S.Clip)
        return;
    // Back to the painter's own clip, then the device context's within it.
    P->restore();
    P->save();
    P->setRenderHint(QPainter::Antialiasing);
    P->setRenderHint(QPainter::SmoothPixmapTransform);
    PainterClip = S.Clip;
    if (!S.Clip.On)
        return;
    if (S.Clip.IsRects) {
        P->setTransform(GridToDevice() * ToTarget * Base);
        P->setClipRegion(S.Clip.Rects, Qt::IntersectClip);
        return;
    }
    P->setTransform(ToTarget * Base);
    const QRectF box = S.Clip.Area.boundingRect();
    if (Visible.contains(box)) {
        P->setClipPath(S.Clip.Area, Qt::IntersectClip);
    } else {
        QPainterPath near;
        near.addRect(Visible);
        P->setClipPath(S.Clip.Area.intersected(near), Qt::IntersectClip);
    }
}

// --- objects ---------------------------------------------------------------------------------------

void TMfPlayer::Create(uint32_t index, TMfObject object) { Objects[index] = std::move(object); }

const TMfObject* TMfPlayer::Object(uint32_t index) const
{
    auto it = Objects.find(index);
    return it == Objects.end() ? nullptr : &it->second;
}

uint32_t TMfPlayer::FreeSlot()
{
    while (!Gaps.empty() && Objects.count(*Gaps.begin()))
        Gaps.erase(Gaps.begin());
    if (!Gaps.empty())
        return *Gaps.begin();
    while (Objects.count(Dense))
        ++Dense;
    return Dense;
}

void TMfPlayer::Select(uint32_t index)
{
    if (index & 0x80000000u) {
        // The stock objects.
        switch (index & 0x7FFFFFFFu) {
        case 0: S.Brush = TMfBrush {0, Qt::white, 0, {}}; break;
        case 1: S.Brush = TMfBrush {0, QColor(192, 192, 192), 0, {}}; break;
        case 2: S.Brush = TMfBrush {0, QColor(128, 128, 128), 0, {}}; break;
        case 3: S.Brush = TMfBrush {0, QColor(64, 64, 64), 0, {}}; break;
        case 4: S.Brush = TMfBrush {0, Qt::black, 0, {}}; break;
        case 5: S.Brush = TMfBrush {1, Qt::black, 0, {}}; break;
        case 6: S.Pen = TMfPen {0, 0, Qt::white, {}}; break;
        case 7: S.Pen = TMfPen {0, 0, Qt::black, {}}; break;
        case 8: S.Pen = TMfPen {5, 0, Qt::black, {}}; break;
        case 10: case 11: case 12: case 13: case 14: case 16: case 17:
            S.Font = MakeFont(QStringLiteral("Arial"), 16, 0, 0, 0, 400, false, false, false, 1);
            break;
        default: break;
        }
        return;
    }
    const TMfObject* o = Object(index);
    if (!o)
        return;
    switch (o->Kind) {
    case TMfObject::Pen: S.Pen = o->PenValue; break;
    case TMfObject::Brush: S.Brush = o->BrushValue; break;
    case TMfObject::Font: S.Font = o->FontValue; break;
    case TMfObject::Region: CombineClip(ToDevice().map(o->Area), kRgnCopy); break; // a Windows metafile's
    default: break;
    }
}

void TMfPlayer::Delete(uint32_t index)
{
    if (Objects.erase(index) && index < Dense)
        Gaps.insert(index);
}

TMfFont TMfPlayer::MakeFont(QString face, double height, double width, int escapement, int orientation, int weight,
    bool italic, bool underline, bool strikeOut, int charset)
{
    TMfFont f;
    f.Face = DrawnFace(charset, face);
    f.Height = height;
    f.Width = width;
    f.Escapement = escapement;
    f.Orientation = orientation;
    f.Weight = weight <= 0 ? 400 : std::clamp(weight, 1, 1000);
    f.Italic = italic;
    f.Underline = underline;
    f.StrikeOut = strikeOut;
    f.Charset = charset;
    f.Family = ResolveFont(f.Face, f.Weight, f.Italic).Family;
    if (f.Family.isEmpty())
        f.Family = f.Face;
    f.OwnCode = OwnCode(charset, f.Face);
    return f;
}

} // namespace ui_detail
