// An enhanced metafile's records played onto the player's device context, one by one up to the
// end record; played without drawing, the load check (CheckEnhanced). Their framing was checked
// before (PrepareEnhanced): each lies within the bytes; the fields a record reads past its size
// are taken as none.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <QPainter>

#include "platform/ui/UiMetafilePlayer_p.h"
#include "platform/ui/UiMetafileRaster_p.h"
#include "platform/ui/UiMetafileRecords_p.h"

namespace ui_detail {

namespace {

// One record's bytes: fields past its end read as zero.
class TRecord {
public:
    // Keeps a pointer into the string's bytes, not a copy, so the string must outlive the record
    // and stay unchanged. That `at` and `size` lie within it is not tested here; TEmfPlayer::Run
    // has done so before it builds a record.
    TRecord(const std::string& b, size_t at, size_t size) : Size(size), B(b.data() + at) {}
    uint32_t U32(size_t at) const
    {
        uint32_t v = 0;
        // The whole field must fit: with Size 10, U32(8) would need 12 bytes and gives 0 rather
        // than half a value. The bytes are copied because a field need not be aligned in the
        // string.
        if (at + 4 <= Size)
            std::memcpy(&v, B + at, 4);
        return v;
    }
    int32_t I32(size_t at) const { return int32_t(U32(at)); }
    int16_t I16(size_t at) const
    {
        int16_t v = 0;
        if (at + 2 <= Size)
            std::memcpy(&v, B + at, 2);
        return v;
    }
    float F32(size_t at) const
    {
        const uint32_t u = U32(at);
        float v;
        std::memcpy(&v, &u, 4);
        // Infinities and NaN become 0, so that no path, angle or transform built from the file
        // carries them on into Qt's arithmetic.
        return std::isfinite(v) ? v : 0.0f;
    }
    QPointF Point(size_t at) const { return QPointF(I32(at), I32(at + 4)); }
    QRectF Rect(size_t at) const
    {
        // Two corners, not a corner and a size. They are kept in the order stored, so the width or
        // height can be negative; code that needs a proper box calls normalized() on it.
        return QRectF(QPointF(I32(at), I32(at + 4)), QPointF(I32(at + 8), I32(at + 12)));
    }
    QColor Color(size_t at) const
    {
        // Red is in the low byte and blue in the third: 0x00FF8000 gives red 0, green 128, blue
        // 255. The top byte is ignored.
        const uint32_t c = U32(at);
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    QTransform Xform(size_t at) const
    {
        // The six floats are in QTransform's own order: the 2x2 matrix row by row, then the
        // offsets. Where the record ends before them they read as zeros, a matrix that cannot be
        // inverted, which is why the blits test isInvertible() before they use it.
        return QTransform(F32(at), F32(at + 4), F32(at + 8), F32(at + 12), F32(at + 16), F32(at + 20));
    }
    /// Whether `count` items of `each` bytes from `at` lie within the record.
    bool Holds(uint64_t at, uint64_t count, uint64_t each) const { return at <= Size && count * each <= Size - at; }
    // A bare pointer with no bounds test. Ask Holds first, or compare with Size, before reading
    // through it.
    const char* Data(size_t at) const { return B + at; }
    size_t Size;

private:
    const char* B;
};

// `count` points from `at`, 32-bit or 16-bit; none when the record does not hold them.
std::vector<QPointF> Points(const TRecord& r, size_t at, uint64_t count, bool small)
{
    std::vector<QPointF> out;
    // Tested before anything is reserved, so a huge count in a short record cannot ask for memory
    // out of proportion to the record's size. The caller gets the same empty list for a count of
    // zero and for one that does not fit.
    if (!r.Holds(at, count, small ? 4 : 8))
        return out;
    out.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        const size_t p = at + size_t(i) * (small ? 4 : 8);
        out.emplace_back(small ? r.I16(p) : r.I32(p), small ? r.I16(p + 2) : r.I32(p + 4));
    }
    return out;
}

// `from + n` must not exceed the number of points; PolyPoly tests this before it calls. The path
// is left open, and callers that want a polygon close it themselves.
QPainterPath Polyline(const std::vector<QPointF>& pts, size_t from, size_t n)
{
    QPainterPath p;
    if (n == 0)
        return p;
    p.moveTo(pts[from]);
    for (size_t i = 1; i < n; ++i)
        p.lineTo(pts[from + i]);
    return p;
}

// An arc's angles in Qt's terms (degrees, counter-clockwise as drawn with y downwards) from its
// box and the ends of the rays that bound it.
struct TArc {
    QRectF Box;
    double Start = 0, Sweep = 0;
};
// The rays' ends need not lie on the ellipse: dividing by the radii makes the angles those of a
// circle. For a box (0,0)-(200,100), from (200,50) to (100,0) gives a start of 0 and an end of 90:
// a sweep of 90 counter-clockwise, or -270 with direction 2.
TArc ArcOf(const QRectF& rect, QPointF from, QPointF to, int direction)
{
    TArc a;
    a.Box = rect.normalized();
    const QPointF c = a.Box.center();
    auto angle = [&](QPointF p) {
        // The floor on the radii keeps a flat box from dividing by zero.
        const double rx = std::max(a.Box.width() / 2, 1e-9), ry = std::max(a.Box.height() / 2, 1e-9);
        return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180 / M_PI;
    };
    a.Start = angle(from);
    double sweep = angle(to) - a.Start;
    if (direction == 2) { // clockwise
        // The sweep must be strictly negative here and strictly positive in the other branch, so
        // two equal ends give the full ellipse (-360 or 360) and not an empty arc.
        while (sweep >= 0)
            sweep -= 360;
    } else {
        while (sweep <= 0)
            sweep += 360;
    }
    a.Sweep = sweep;
    return a;
}

// A bitmap record's picture: its header and colours, its pixels.
QImage RecordDib(const TRecord& r, const emr::TDibFields& f, bool alpha = false)
{
    // The members of `f` say where in the record each field stands; the offsets read there count
    // from the record's start. A null image can mean no picture or one that cannot be read, so
    // callers that must tell them apart look at the header's size in the record.
    const uint32_t offBmi = r.U32(f.Bmi), cbBmi = r.U32(f.BmiSize), offBits = r.U32(f.Bits), cbBits = r.U32(f.BitsSize);
    if (cbBmi == 0 || !r.Holds(offBmi, cbBmi, 1) || !r.Holds(offBits, cbBits, 1))
        return {};
    if (DibFit(r.Data(offBmi), cbBmi, cbBits, false, r.U32(f.Usage)) != TDibFit::Fits)
        return {};
    return DibImage(r.Data(offBmi), cbBmi, r.Data(offBits), cbBits, r.U32(f.Usage), alpha);
}

// A record's picture, given by its header and pixels: every offset and size within the record,
// and the pixels as many as the header says.
TDibFit DibInRecord(const std::string& b, size_t at, size_t size, const emr::TDibFields& f)
{
    // `f.BitsSize` is the position of the field that holds the size, not the size itself, so this
    // asks whether the record reaches past that field.
    if (f.BitsSize + 4 > size) // a record too short for the fields: drawn without its picture
        return f.Required ? TDibFit::Refuse : TDibFit::Fits;
    const uint32_t bmi = MetaGet32(b, at + f.Bmi), bmiSize = MetaGet32(b, at + f.BmiSize),
                   bits = MetaGet32(b, at + f.Bits), bitsSize = MetaGet32(b, at + f.BitsSize);
    // Written as subtractions because the sum of two 32-bit values could wrap round and pass the
    // test. The first half of each pair guarantees that the subtraction in the second does not go
    // below zero.
    if (bmi > size || bmiSize > size - bmi || bits > size || bitsSize > size - bits)
        return TDibFit::Refuse;
    // Both sizes zero is a record without a picture, allowed unless the record type requires one.
    // With only one of them zero the decision is left to DibFit.
    if (bmiSize == 0 && bitsSize == 0)
        return f.Required ? TDibFit::Refuse : TDibFit::Fits;
    return DibFit(b.data() + at + bmi, bmiSize, bitsSize, false, MetaGet32(b, at + f.Usage));
}

// A region's rectangles (RGNDATA), in device units.
std::vector<QRectF> RegionRects(const TRecord& r, size_t at, uint32_t size)
{
    std::vector<QRectF> rects;
    if (!r.Holds(at, size, 1) || size < 32)
        return rects;
    const uint32_t count = r.U32(at + 8);
    // The count is held against the record and also against the region's own stated size: 32 bytes
    // of header and 16 for each rectangle, so a size of 64 allows two. A count that does not fit
    // gives no rectangles at all, not the first few.
    if (!r.Holds(at + 32, count, 16) || uint64_t(count) * 16 > size - 32)
        return rects;
    for (uint32_t i = 0; i < count; ++i)
        if (const QRectF rect = r.Rect(at + 32 + size_t(i) * 16).normalized(); !rect.isEmpty())
            rects.push_back(rect);
    return rects;
}

// The same as an area.
QPainterPath Region(const TRecord& r, size_t at, uint32_t size)
{
    QPainterPath area;
    // With the winding rule overlapping rectangles add up; under Qt's default odd-even rule their
    // overlap would become a hole. simplified() then merges several rectangles into one area
    // without overlaps.
    area.setFillRule(Qt::WindingFill);
    const std::vector<QRectF> rects = RegionRects(r, at, size);
    for (const QRectF& rect : rects)
        area.addRect(rect);
    return rects.size() > 1 ? area.simplified() : area;
}

// Turns each record into calls on the player's device context. It keeps no drawing state of its
// own: pens, colours, modes and the current position live in `Dc`, so records must be played in
// file order. Both members are references and must outlive it.
class TEmfPlayer {
public:
    TEmfPlayer(const std::string& bytes, TMfPlayer& dc) : B(bytes), Dc(dc) {}

    /// Plays the records that start before `end` up to the end record.
    void Run(size_t end)
    {
        // `end` must not exceed the string's length, since this condition alone guards the reads
        // of the type and size below.
        for (size_t at = 0; at + 8 <= end;) {
            const uint32_t type = MetaGet32(B, at), size = MetaGet32(B, at + 4);
            // A size under 8 could leave `at` where it is and loop for ever. The subtraction is
            // safe from wrapping because `at` is below the string's length here.
            if (size < 8 || size > B.size() - at)
                return;
            if (type == emr::kEof)
                return;
            // Pictures are tested before the record is played, so a damaged one refuses the file
            // before anything tries to decode it.
            if (Dc.Checking() && !PicturesFit(at, type, size)) {
                Dc.Refuse(TMfCheck::Damaged);
                return;
            }
            // The check skips records that only draw, but still plays those that change state or
            // create objects, since later records depend on them.
            if (!(Dc.PassesOver() && emr::OnlyDraws(type)))
                Record(type, TRecord(B, at, size));
            // Asked after the record too, because playing it can itself lead to a refusal.
            if (Dc.Refused())
                return;
            at += size;
        }
    }

private:
    const std::string& B;
    TMfPlayer& Dc;

    // The pictures of a bitmap record, for the load check: false to refuse the file (one that
    // does not hold what its header says is left out when the record is played).
    bool PicturesFit(size_t at, uint32_t type, uint32_t size) const
    {
        // The search goes on after a match, so a type listed more than once, with a source and a
        // mask for instance, has each of its pictures tested.
        for (const emr::TDibFields& f : emr::kDibRecords)
            if (f.Type == type && DibInRecord(B, at, size, f) == TDibFit::Refuse)
                return false;
        return true;
    }

    TMfState& S() { return Dc.S; }

    // A bitmap record's picture; none where the load check passes over what is drawn (a pattern
    // brush's is not read).
    QImage Dib(const TRecord& r, const emr::TDibFields& f, bool alpha = false) const
    {
        return Dc.PassesOver() ? QImage() : RecordDib(r, f, alpha);
    }

    void Poly(const TRecord& r, uint32_t type)
    {
        const bool small = type >= emr::kPolyBezier16;
        // The 16-bit types follow each other in the same order as the 32-bit ones, so one fixed
        // shift maps them: EMR_POLYGON16, 86, becomes 86 - (85 - 2) = 3, EMR_POLYGON. One switch
        // then serves both.
        const uint32_t kind = small ? type - (emr::kPolyBezier16 - emr::kPolyBezier) : type; // as the 32-bit records
        const std::vector<QPointF> pts = Points(r, 28, r.U32(24), small);
        if (pts.empty())
            return;
        switch (kind) {
        case emr::kPolyBezier: {
            QPainterPath p(pts[0]);
            // The first point is the start and each curve takes three more. Points left over are
            // dropped: with six, one curve uses points 1 to 3, and 4 and 5 are not drawn.
            for (size_t i = 1; i + 2 < pts.size(); i += 3)
                p.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
            Dc.Shape(p, false, true);
            break;
        }
        case emr::kPolygon: { // closed, its outline runs back to the first point
            QPainterPath p = Polyline(pts, 0, pts.size());
            p.closeSubpath();
            Dc.Shape(p, true, true);
            break;
        }
        case emr::kPolyline: Dc.Shape(Polyline(pts, 0, pts.size()), false, true); break;
        case emr::kPolyBezierTo: Dc.BeziersTo(pts); break;
        case emr::kPolylineTo: Dc.LinesTo(pts); break;
        default: break;
        }
    }

    void PolyPoly(const TRecord& r, bool small, bool polygon)
    {
        const uint32_t polys = r.U32(24), total = r.U32(28);
        if (!r.Holds(32, polys, 4))
            return;
        // The points of all the polygons follow the table of their counts, so where they begin
        // depends on the number of polygons.
        const size_t pointsAt = 32 + size_t(polys) * 4;
        const std::vector<QPointF> pts = Points(r, pointsAt, total, small);
        QPainterPath all;
        size_t from = 0;
        for (uint32_t i = 0; i < polys; ++i) {
            const uint32_t n = r.U32(32 + size_t(i) * 4);
            // `from` grows only after this test and so never passes the number of points, which
            // keeps the subtraction from wrapping. At the first count that is too large the rest
            // is dropped: counts 3 and 4 with five points draw the first polygon, as 4 > 5 - 3.
            if (n > pts.size() - from)
                break;
            QPainterPath p = Polyline(pts, from, n);
            if (polygon && n > 0)
                p.closeSubpath();
            // The polygons go into one path drawn by a single Shape call, so that one lying inside
            // another can be a hole in it.
            all.addPath(p);
            from += n;
        }
        if (polygon)
            Dc.Shape(all, true, true);
        else
            Dc.Shape(all, false, true);
    }

    void Arc(const TRecord& r, uint32_t type)
    {
        const TArc a = ArcOf(r.Rect(8), r.Point(24), r.Point(32), S().ArcDirection);
        QPainterPath p;
        switch (type) {
        case emr::kArc:
            // Needed before arcTo, which otherwise draws a line from the path's current point,
            // here the origin, to the arc's start.
            p.arcMoveTo(a.Box, a.Start);
            p.arcTo(a.Box, a.Start, a.Sweep);
            Dc.Shape(p, false, true);
            break;
        case emr::kChord:
            p.arcMoveTo(a.Box, a.Start);
            p.arcTo(a.Box, a.Start, a.Sweep);
            p.closeSubpath();
            Dc.Shape(p, true, true);
            break;
        case emr::kPie:
            // The pie relies on that joining line: starting at the centre, arcTo draws the first
            // radius, and closing the figure draws the second.
            p.moveTo(a.Box.center());
            p.arcTo(a.Box, a.Start, a.Sweep);
            p.closeSubpath();
            Dc.Shape(p, true, true);
            break;
        case emr::kArcTo: { // a line to the arc's start, the arc; the position at its end
            QPainterPath from;
            from.arcMoveTo(a.Box, a.Start);
            // Must come before ArcFromPosition: it leaves the current position at the arc's start,
            // the point from which the curves then go on.
            Dc.LinesTo({from.currentPosition()});
            QPainterPath arc;
            arc.arcMoveTo(a.Box, a.Start);
            arc.arcTo(a.Box, a.Start, a.Sweep);
            ArcFromPosition(arc);
            break;
        }
        default: break;
        }
    }

    // An arc that goes on from the current position, which then stands at its end.
    void ArcFromPosition(const QPainterPath& arc)
    {
        // Qt stores a cubic as a CurveTo element followed by two that hold the other points. The
        // leading move is skipped, as the position is already there. A quarter circle has four
        // elements: element 0 is passed over, 1 to 3 give one curve, and `i` then steps past them.
        std::vector<QPointF> curve;
        for (int i = 0; i + 2 < arc.elementCount(); ++i) {
            if (!arc.elementAt(i).isCurveTo())
                continue;
            for (int k = 0; k < 3; ++k)
                curve.emplace_back(arc.elementAt(i + k).x, arc.elementAt(i + k).y);
            i += 2;
        }
        Dc.BeziersTo(curve);
    }

    void AngleArc(const TRecord& r)
    {
        const QPointF c = r.Point(8);
        // The start and sweep are given in degrees, with the sweep's sign as stored, so unlike in
        // Arc the state's arc direction has no part here.
        const double radius = r.U32(16), start = r.F32(20), sweep = r.F32(24);
        const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
        QPainterPath from;
        from.arcMoveTo(box, start);
        Dc.LinesTo({from.currentPosition()});
        QPainterPath arc;
        arc.arcMoveTo(box, start);
        arc.arcTo(box, start, sweep);
        ArcFromPosition(arc);
    }

    // The width is stored as a point: its x at 16 is used and its y at 20 is not read.
    void CreatePen(const TRecord& r) { Dc.Create(r.U32(8), TMfObject::MakePen(r.U32(12), r.I32(16), r.Color(24))); }

    void ExtCreatePen(const TRecord& r)
    {
        TMfObject o;
        o.Kind = TMfObject::Pen;
        TMfPen& p = o.PenValue;
        p.Extended = true;
        // The whole style word is kept, since DevicePen takes the cap and join from its higher
        // bits and the dash style from the lowest four.
        p.Style = r.U32(28);
        p.Width = r.U32(32);
        p.Color = r.Color(40);
        // A null brush makes the pen invisible, so the dash style in the low four bits is replaced
        // by 5, PS_NULL, and the other bits stay.
        if (r.U32(36) == 1) // BS_NULL
            p.Style = (p.Style & ~0xFu) | 5;
        const uint32_t n = r.U32(48);
        // User dashes are taken for 1 to 16 entries that lie within the record. Otherwise the list
        // stays empty, and DevicePen then draws a style 7 pen as a solid line.
        if ((p.Style & 0xF) == 7 && n > 0 && n <= 16 && r.Holds(52, n, 4))
            for (uint32_t i = 0; i < n; ++i)
                p.Dashes.push_back(r.U32(52 + size_t(i) * 4));
        Dc.Create(r.U32(8), o);
    }

    void CreateBrush(const TRecord& r)
    {
        TMfObject o = TMfObject::MakeBrush(r.U32(12), r.Color(16), r.U32(20));
        // This record carries no bitmap, so a style that would need one falls back to solid; solid
        // (0), null (1) and hatched (2) are kept.
        if (o.BrushValue.Style != 0 && o.BrushValue.Style != 1 && o.BrushValue.Style != 2)
            o.BrushValue.Style = 0;
        Dc.Create(r.U32(8), o);
    }

    void PatternBrush(const TRecord& r, bool mono)
    {
        TMfObject o;
        o.Kind = TMfObject::Brush;
        o.BrushValue.Style = 5;
        o.BrushValue.Pattern = Dib(r, emr::kPatternBrushFields);
        if (mono && !o.BrushValue.Pattern.isNull()) {
            // A monochrome pattern: its 0 bits in the text colour, its 1 bits in the background's.
            QImage& img = o.BrushValue.Pattern;
            // The colours are those selected when the brush is created; a later change of text or
            // background colour does not reach it. Black (grey 0) takes the text colour, white
            // (255) the background's. The cast relies on the image having 32 bits a pixel.
            for (int y = 0; y < img.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x)
                    line[x] = qGray(line[x]) < 128 ? S().TextColor.rgb() : S().BkColor.rgb();
            }
        }
        // Without a picture the brush becomes a solid one, but it is still created, so that
        // records naming its index find a brush there.
        if (o.BrushValue.Pattern.isNull())
            o.BrushValue.Style = 0;
        Dc.Create(r.U32(8), o);
    }

    void CreateFont(const TRecord& r)
    {
        TMfObject o;
        o.Kind = TMfObject::Font;
        // Where texts are not read the face and sizes are not needed, but the index must still be
        // filled, or later selections and deletions would meet a different object table.
        if (!Dc.ReadsTexts()) {
            Dc.Create(r.U32(emr::font::kIndex), o);
            return;
        }
        QString face;
        for (size_t i = 0; i < emr::font::kFaceChars; ++i) {
            const size_t at = emr::font::kFace + i * 2;
            // The name ends at a zero character, at the field's full length or at the record's
            // end, whichever comes first, so it needs no terminator.
            if (at + 2 > r.Size)
                break;
            const char16_t c = char16_t(uint16_t(r.I16(at)));
            if (c == 0)
                break;
            face.append(QChar(c));
        }
        // The same rule as the record's other readers: a byte past the end counts as 0.
        const auto byte = [&](size_t at) { return at < r.Size ? int(uint8_t(r.Data(at)[0])) : 0; };
        using namespace emr::font;
        o.FontValue = TMfPlayer::MakeFont(face, r.I32(kHeight), r.I32(kWidth), r.I32(kEscapement), r.I32(kOrientation),
            r.I32(kWeight), byte(kItalic) != 0, byte(kUnderline) != 0, byte(kStrikeOut) != 0, byte(kCharset));
        Dc.Create(r.U32(kIndex), o);
    }

    // The characters of a text record's units in the font selected.
    void TextUnits(const TRecord& r, size_t at, uint32_t count, bool wide, bool glyphs, TMfText& t)
    {
        // The caller must have asked Holds for the units, as the one-byte branch reads through
        // Data without a test. The conversion depends on the font selected now, so the font's
        // record has to be played before the text's.
        const TMfFont& f = S().Font;
        std::vector<uint16_t> units(count);
        // The unsigned casts keep high values whole: a byte 0xE9 stays 233 and a unit 0x8000 stays
        // 32768 instead of turning negative.
        for (uint32_t i = 0; i < count; ++i)
            units[i] = wide ? uint16_t(r.I16(at + 2 * size_t(i))) : uint8_t(r.Data(at + i)[0]);
        t.Chars = RecordText(units, wide, glyphs, f.Face, f.Weight, f.Italic, f.OwnCode, f.Charset, &t.Starts);
        // For glyph indices the starts are kept only if exactly one UTF-16 unit came out for each
        // glyph.
        if (glyphs && size_t(t.Chars.size()) != count)
            t.Starts.clear();
        // Control characters are replaced, not removed, so the text keeps its length and its
        // advances still match.
        for (QChar& c : t.Chars)
            if (c.unicode() < 0x20)
                c = QChar(u' ');
    }

    void ExtText(const TRecord& r, bool wide)
    {
        if (!Dc.ReadsTexts())
            return;
        using namespace emr::exttext;
        const uint32_t count = r.U32(kChars), off = r.U32(kOffString), options = r.U32(kOptions), offDx = r.U32(kOffDx);
        TMfText t;
        t.Reference = r.Point(kReference);
        t.Options = options;
        t.Rect = r.Rect(kRect);
        t.Advanced = r.U32(kGraphicsMode) == 2;
        // An offset below the fixed part, 0 included, means no string; it would point into the
        // record's own fields.
        if (count > 0 && r.Holds(off, count, wide ? 2 : 1) && off >= kFixed)
            TextUnits(r, off, count, wide, options & emr::kEtoGlyphIndex, t);
        const bool pdy = options & 0x2000; // ETO_PDY: an advance up or down after each
        // With ETO_PDY the advances come in pairs of 8 bytes: three characters take 24, with dx at
        // 0, 8 and 16 and dy at 4, 12 and 20. If they do not fit, both lists stay empty and the
        // text goes on without them.
        if (count > 0 && offDx >= kFixed && r.Holds(offDx, count, pdy ? 8 : 4)) {
            for (uint32_t i = 0; i < count; ++i) {
                t.Dx.push_back(r.I32(offDx + size_t(i) * (pdy ? 8 : 4)));
                if (pdy)
                    t.Dy.push_back(r.I32(offDx + size_t(i) * 8 + 4));
            }
        }
        // A text without characters is still passed on with option 2, ETO_OPAQUE, which asks for
        // its rectangle to be filled.
        if (t.Chars.isEmpty() && !(options & 2))
            return;
        Dc.Text(t);
    }

    void SmallText(const TRecord& r)
    {
        if (!Dc.ReadsTexts())
            return;
        using namespace emr::smalltext;
        const uint32_t count = r.U32(kChars), options = r.U32(kOptions);
        // The rectangle is present only without the no-rectangle flag, so the characters start
        // either right after the fixed part or after the rectangle.
        const size_t at = kFixed + (options & emr::kEtoNoRect ? 0 : kRectSize);
        const bool wide = !(options & emr::kEtoSmallChars);
        TMfText t;
        t.Reference = r.Point(kReference);
        t.Options = options & ~emr::kEtoGlyphIndex;
        if (!(options & emr::kEtoNoRect))
            t.Rect = r.Rect(kRect);
        if (count > 0 && r.Holds(at, count, wide ? 2 : 1))
            TextUnits(r, at, count, wide, options & emr::kEtoGlyphIndex, t);
        Dc.Text(t);
    }

    // BITBLT, STRETCHBLT, ALPHABLEND, TRANSPARENTBLT: the destination, the source's place in its
    // bitmap (through its transform), the picture.
    void Blt(const TRecord& r, uint32_t type)
    {
        const QRectF dest(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
        // The field at 40 depends on the type: a raster operation for BITBLT and STRETCHBLT, the
        // blend function for ALPHABLEND, the transparent colour for TRANSPARENTBLT.
        const uint32_t rop = r.U32(40);
        const bool stretched = type == emr::kStretchBlt || type == emr::kAlphaBlend || type == emr::kTransparentBlt;
        // The blend function's top byte says whether the pixels have their own alpha, and the byte
        // below it is an alpha for the whole picture: 0x01800000 means both, the second being 128
        // / 255, about 0.5.
        const bool alpha = type == emr::kAlphaBlend && (rop >> 24 & 1);
        QImage img = Dib(r, emr::kBitBltSource, alpha);
        QPointF src(r.I32(44), r.I32(48));
        const QTransform xf = r.Xform(52);
        // BITBLT does not scale and has no source size of its own; only the other three types have
        // the fields at 100 and 104.
        QSizeF srcSize = stretched ? QSizeF(r.I32(100), r.I32(104)) : dest.size();
        // The origin is mapped as a point but the size as a rectangle at zero, so the transform's
        // offset moves the source without changing its size. Scaled by 2, a 10 by 10 source
        // becomes 20 by 20.
        if (!img.isNull() && xf.isInvertible() && !xf.isIdentity()) {
            src = xf.map(src);
            srcSize = xf.mapRect(QRectF(QPointF(), srcSize)).size();
        }
        const QRectF source(src, srcSize);
        if (type == emr::kTransparentBlt && !img.isNull()) {
            // The transparent colour's pixels left out.
            img = WithoutColor(img, qRgb(int(rop & 0xFF), int(rop >> 8 & 0xFF), int(rop >> 16 & 0xFF)));
            Dc.Blit(img, source, dest, 0x00CC0020);
            return;
        }
        if (type == emr::kAlphaBlend) {
            if (!img.isNull())
                Dc.Blit(img, source, dest, 0x00CC0020, (rop >> 16 & 0xFF) / 255.0);
            return;
        }
        // A null picture whose header size is zero was never there: the operation may need only
        // the brush or the destination, so that blit goes on.
        if (img.isNull() && (r.U32(88) != 0))
            return; // a picture that cannot be read
        Dc.Blit(img, source, dest, rop);
    }

    // MASKBLT: the foreground code where the mask is 1, the background code where it is 0; without
    // a mask, a blit by the foreground code. A code of the brush alone needs no source: the mask
    // stands in for it.
    void MaskBlt(const TRecord& r)
    {
        using namespace emr::maskblt;
        const QRectF dest(r.I32(kDest), r.I32(kDest + 4), r.I32(kDest + 8), r.I32(kDest + 12));
        // Both codes are brought to bits 16 to 23, where Blit and RopUses expect them. For
        // 0xAACC0020 the foreground is 0x00CC0000, a copy of the source, and the background
        // 0x00AA0000, which leaves the destination as it is.
        const uint32_t rop4 = r.U32(kRop4), fore = rop4 & 0x00FF0000u, back = rop4 >> 8 & 0x00FF0000u;
        QImage img = Dib(r, emr::kMaskBltSource);
        const QImage mask = Dib(r, emr::kMaskBltMask);
        if ((img.isNull() && r.U32(emr::kMaskBltSource.BmiSize) != 0)
            || (mask.isNull() && r.U32(emr::kMaskBltMask.BmiSize) != 0))
            return; // a picture that cannot be read
        const QPoint maskAt(r.I32(kMaskOrigin), r.I32(kMaskOrigin + 4));
        QPointF src(r.I32(kSource), r.I32(kSource + 4));
        QSizeF srcSize = dest.size();
        if (const QTransform xf = r.Xform(kSourceXform); !img.isNull() && xf.isInvertible() && !xf.isIdentity()) {
            src = xf.map(src);
            srcSize = xf.mapRect(QRectF(QPointF(), srcSize)).size();
        }
        if (mask.isNull()) {
            Dc.Blit(img, QRectF(src, srcSize), dest, fore);
            return;
        }
        const bool none = img.isNull();
        if (none) {
            img = QImage(mask.size(), QImage::Format_RGB32);
            img.fill(Qt::black);
            src = maskAt;
        }
        const QRectF source(src, srcSize);
        for (const auto& [code, bit] : {std::pair {fore, true}, std::pair {back, false}})
            if (code != 0x00AA0000u && (!none || !RopUses(uint8_t(code >> 16)).Source)) // not the no-op
                Dc.Blit(img, source, dest, code, 1, MaskPixels(mask, maskAt, src, img.size(), bit));
    }

    // PLGBLT: the source's rectangle copied onto the parallelogram, through its mask where it has one.
    void PlgBlt(const TRecord& r)
    {
        using namespace emr::plgblt;
        const QImage img = Dib(r, emr::kPlgBltSource);
        if (img.isNull())
            return;
        QRectF source(r.I32(kSource), r.I32(kSource + 4), r.I32(kSource + 8), r.I32(kSource + 12));
        // The source rectangle is mapped before the mask is placed, as the mask's origin is
        // matched with the top left corner of the mapped rectangle.
        if (const QTransform xf = r.Xform(kSourceXform); xf.isInvertible() && !xf.isIdentity())
            source = xf.mapRect(source);
        const QImage mask = Dib(r, emr::kPlgBltMask);
        if (mask.isNull() && r.U32(emr::kPlgBltMask.BmiSize) != 0)
            return; // a mask that cannot be read
        const QPoint maskAt(r.I32(kMaskOrigin), r.I32(kMaskOrigin + 4));
        Dc.PlgBlit(img, source, r.Point(kCorners), r.Point(kCorners + 8), r.Point(kCorners + 16),
            mask.isNull() ? QImage() : MaskPixels(mask, maskAt, source.topLeft(), img.size(), true));
    }

    void StretchDib(const TRecord& r)
    {
        const QImage img = Dib(r, emr::kDibBitsFields);
        if (img.isNull())
            return;
        const QRectF dest(r.I32(24), r.I32(28), r.I32(72), r.I32(76));
        // The source's origin counts from the bitmap's bottom row when it is stored bottom up.
        const int h = img.height();
        const double sx = r.I32(32), sy = r.I32(36), cx = r.I32(40), cy = r.I32(44);
        const bool bottomUp = r.I32(r.U32(48) + 8) > 0;
        // Image rows count from the top, so a bottom-up origin is turned over: with 100 rows, sy
        // 10 and cy 30, the source starts at row 100 - 10 - 30 = 60. A positive height in the
        // bitmap's header means bottom up.
        const QRectF source(sx, bottomUp ? h - sy - cy : sy, cx, cy);
        Dc.Blit(img, source, dest, r.U32(68));
    }

    void SetDibits(const TRecord& r)
    {
        const QImage img = Dib(r, emr::kDibBitsFields);
        if (img.isNull())
            return;
        const double cx = r.I32(40), cy = r.I32(44);
        // The record gives one size, used for both source and destination, and no raster
        // operation, so the pixels are simply copied with SRCCOPY.
        const QRectF dest(r.I32(24), r.I32(28), cx, cy);
        const int h = img.height();
        const bool bottomUp = r.I32(r.U32(48) + 8) > 0;
        const double sx = r.I32(32), sy = r.I32(36);
        Dc.Blit(img, QRectF(sx, bottomUp ? h - sy - cy : sy, cx, cy), dest, 0x00CC0020);
    }

    void GradientFill(const TRecord& r)
    {
        const uint32_t nVer = r.U32(24), nTri = r.U32(28), mode = r.U32(32);
        // Modes 0 and 1 are the horizontal and vertical rectangles, with two vertex indices each;
        // triangles, mode 2, are not drawn.
        if (!r.Holds(36, nVer, 16) || mode > 1)
            return;
        auto vertex = [&](uint32_t i, QColor& c) {
            const size_t at = 36 + size_t(i) * 16;
            // A channel has 16 bits, of which the high byte is used: 0xFF00 gives 255. The
            // unsigned cast comes before the shift, or values from 0x8000 up would be negative.
            c = QColor(uint16_t(r.I16(at + 8)) >> 8, uint16_t(r.I16(at + 10)) >> 8, uint16_t(r.I16(at + 12)) >> 8);
            return r.Point(at);
        };
        const size_t rectsAt = 36 + size_t(nVer) * 16;
        if (!r.Holds(rectsAt, nTri, 8))
            return;
        for (uint32_t i = 0; i < nTri; ++i) {
            const uint32_t a = r.U32(rectsAt + size_t(i) * 8), b = r.U32(rectsAt + size_t(i) * 8 + 4);
            // A rectangle that names a vertex outside the table is left out; the ones after it are
            // still drawn.
            if (a >= nVer || b >= nVer)
                continue;
            QColor ca, cb;
            const QPointF pa = vertex(a, ca), pb = vertex(b, cb);
            const QRectF box = QRectF(pa, pb).normalized();
            // The gradient runs from the first vertex to the second, not from the box's left or
            // top edge, so a rectangle given right to left keeps its colours at the proper ends.
            QLinearGradient g(pa, mode == 0 ? QPointF(pb.x(), pa.y()) : QPointF(pa.x(), pb.y()));
            g.setColorAt(0, ca);
            g.setColorAt(1, cb);
            TMfBrush brush;
            brush.Style = 0;
            // Drawn through a pattern of its own size.
            QImage img(std::max(1, int(std::min(box.width(), 2048.0))), std::max(1, int(std::min(box.height(), 2048.0))),
                QImage::Format_RGB32);
            QPainter gp(&img);
            // The picture is at most 2048 pixels a side and Blit stretches it back over the box:
            // one 4096 wide is painted at a scale of 0.5. The later translation acts on the
            // coordinates first, moving the box's corner to the origin before scaling.
            gp.scale(img.width() / std::max(box.width(), 1.0), img.height() / std::max(box.height(), 1.0));
            gp.translate(-box.topLeft());
            gp.fillRect(box, g);
            gp.end();
            Dc.Blit(img, QRectF(img.rect()), box, 0x00CC0020);
        }
    }

    // Hands a record to its method or straight to the device context; types without a case are
    // ignored. Fields start at offset 8, after the type and size.
    void Record(uint32_t type, const TRecord& r)
    {
        switch (type) {
        case emr::kPolyBezier: case emr::kPolygon: case emr::kPolyline: case emr::kPolyBezierTo: case emr::kPolylineTo:
        case emr::kPolyBezier16: case emr::kPolygon16: case emr::kPolyline16: case emr::kPolyBezierTo16: case emr::kPolylineTo16: Poly(r, type); break;
        case emr::kPolyPolyline: PolyPoly(r, false, false); break;
        case emr::kPolyPolygon: PolyPoly(r, false, true); break;
        case emr::kPolyPolyline16: PolyPoly(r, true, false); break;
        case emr::kPolyPolygon16: PolyPoly(r, true, true); break;
        case emr::kSetWindowExt: Dc.SetWindowExt(QSizeF(r.I32(8), r.I32(12))); break;
        case emr::kSetWindowOrg: Dc.SetWindowOrg(r.Point(8)); break;
        case emr::kSetViewportExt: Dc.SetViewportExt(QSizeF(r.I32(8), r.I32(12))); break;
        case emr::kSetViewportOrg: Dc.SetViewportOrg(r.Point(8)); break;
        case emr::kSetPixel: Dc.SetPixel(r.Point(8), r.Color(16)); break;
        case emr::kSetMapMode: Dc.SetMapMode(r.I32(8)); break;
        case emr::kSetBkMode: S().BkMode = r.I32(8); break;
        case emr::kSetPolyFillMode: S().FillMode = r.I32(8) == 2 ? 2 : 1; break;
        // Kept as read: Rop2Paints and Rop2Mixes treat a value outside 1 to 16 as a plain copy.
        case emr::kSetRop2: S().Rop2 = r.I32(8); break;
        case emr::kSetStretchBltMode: S().StretchMode = r.I32(8); break;
        case emr::kSetTextAlign: S().TextAlign = r.U32(8); break;
        case emr::kSetTextColor: S().TextColor = r.Color(8); break;
        case emr::kSetBkColor: S().BkColor = r.Color(8); break;
        case emr::kOffsetClipRgn: Dc.OffsetClip(r.Point(8)); break;
        case emr::kMoveTo: Dc.MoveTo(r.Point(8)); break;
        case emr::kExcludeClipRect: Dc.ExcludeClipRect(r.Rect(8)); break;
        case emr::kIntersectClipRect: Dc.IntersectClipRect(r.Rect(8)); break;
        case emr::kScaleViewportExt: Dc.ScaleViewportExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20)); break;
        case emr::kScaleWindowExt: Dc.ScaleWindowExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20)); break;
        case emr::kSaveDC: Dc.SaveDC(); break;
        case emr::kRestoreDC: Dc.RestoreDC(r.I32(8)); break;
        case emr::kSetWorldTransform: Dc.SetWorldTransform(r.Xform(8)); break;
        case emr::kModifyWorldTransform: Dc.ModifyWorldTransform(r.Xform(8), int(r.U32(32))); break;
        case emr::kSelectObject: Dc.Select(r.U32(8)); break;
        case emr::kCreatePen: CreatePen(r); break;
        case emr::kCreateBrush: CreateBrush(r); break;
        case emr::kDeleteObject: Dc.Delete(r.U32(8)); break;
        case emr::kAngleArc: AngleArc(r); break;
        case emr::kEllipse: {
            QPainterPath p;
            p.addEllipse(r.Rect(8).normalized());
            Dc.Shape(p, true, true);
            break;
        }
        case emr::kRectangle: {
            QPainterPath p;
            p.addRect(r.Rect(8).normalized());
            Dc.Shape(p, true, true);
            break;
        }
        case emr::kRoundRect: {
            QPainterPath p;
            // The record gives the full width and height of the corner's ellipse, while Qt takes
            // radii: 20 becomes 10.
            p.addRoundedRect(r.Rect(8).normalized(), std::abs(r.I32(24)) / 2.0, std::abs(r.I32(28)) / 2.0);
            Dc.Shape(p, true, true);
            break;
        }
        case emr::kArc: case emr::kChord: case emr::kPie: case emr::kArcTo: Arc(r, type); break;
        case emr::kLineTo: Dc.LinesTo({r.Point(8)}); break;
        case emr::kSetArcDirection: S().ArcDirection = r.I32(8) == 2 ? 2 : 1; break;
        // The limit multiplies half the pen's width in PenReach, so the cap keeps that reach
        // bounded: a mitred pen 10 wide reaches at most 500 and a pixel.
        case emr::kSetMiterLimit: S().MiterLimit = std::clamp(double(r.U32(8)), 1.0, 100.0); break;
        case emr::kBeginPath: Dc.BeginPath(); break;
        case emr::kEndPath: Dc.EndPath(); break;
        case emr::kCloseFigure: Dc.CloseFigure(); break;
        case emr::kFillPath: Dc.PaintPath(true, false); break;
        case emr::kStrokeAndFillPath: Dc.PaintPath(true, true); break;
        case emr::kStrokePath: Dc.PaintPath(false, true); break;
        case emr::kFlattenPath: Dc.FlattenPath(); break;
        case emr::kWidenPath: Dc.WidenPath(); break;
        case emr::kSelectClipPath: Dc.SelectClipPath(r.I32(8)); break;
        case emr::kAbortPath: Dc.AbortPath(); break;
        // A region these records draw is in logical units; the clip's (ExtSelectClipRgn) is in
        // device units.
        case emr::kFillRgn:
            // The index comes from the file and may name no object or one of another kind; then
            // nothing is drawn. The region is mapped first because FillArea is given device units.
            if (const TMfObject* o = Dc.Object(r.U32(28)); o && o->Kind == TMfObject::Brush)
                Dc.FillArea(Dc.ToDevice().map(Region(r, 32, r.U32(24))), &o->BrushValue);
            break;
        case emr::kFrameRgn:
            if (const TMfObject* o = Dc.Object(r.U32(28)); o && o->Kind == TMfObject::Brush)
                Dc.FrameArea(Dc.ToDevice().map(Region(r, 40, r.U32(24))), o->BrushValue, r.I32(32), r.I32(36));
            break;
        case emr::kInvertRgn: Dc.InvertArea(Dc.ToDevice().map(Region(r, 28, r.U32(24)))); break;
        case emr::kPaintRgn: Dc.FillArea(Dc.ToDevice().map(Region(r, 28, r.U32(24)))); break;
        case emr::kExtSelectClipRgn: {
            // Without a region only RGN_COPY means something (the default clip, everything); with
            // another mode it is an error that leaves the clip as it is.
            const int mode = r.I32(12);
            const uint32_t size = r.U32(8);
            // The rectangles go over unmapped, as they are already in device units. A size that is
            // set but does not hold a valid region gives an empty list, which is still combined by
            // the mode.
            if (size > 0)
                Dc.CombineClipRects(RegionRects(r, 16, size), mode);
            else if (mode == 5)
                Dc.ResetClip();
            break;
        }
        case emr::kBitBlt: case emr::kStretchBlt: case emr::kAlphaBlend: case emr::kTransparentBlt: Blt(r, type); break;
        case emr::kMaskBlt: MaskBlt(r); break;
        case emr::kPlgBlt: PlgBlt(r); break;
        case emr::kSetDIBitsToDevice: SetDibits(r); break;
        case emr::kStretchDIBits: StretchDib(r); break;
        case emr::kExtCreateFont: CreateFont(r); break;
        case emr::kExtTextOutA: ExtText(r, false); break;
        case emr::kExtTextOutW: ExtText(r, true); break;
        case emr::kCreateMonoBrush: PatternBrush(r, true); break;
        case emr::kCreateDibPatternBrush: PatternBrush(r, false); break;
        case emr::kExtCreatePen: ExtCreatePen(r); break;
        case emr::kSmallTextOut: SmallText(r); break;
        case emr::kGradientFill: GradientFill(r); break;
        default: break;
        }
    }
};

// The reference device's pixels per millimetre from the header (96 per inch without one).
QPointF HeaderResolution(const std::string& b)
{
    using namespace emr::header;
    const double px = int32_t(MetaGet32(b, kDevicePixels + kX)), py = int32_t(MetaGet32(b, kDevicePixels + kY)),
                 mx = int32_t(MetaGet32(b, kDeviceMillimetres + kX)), my = int32_t(MetaGet32(b, kDeviceMillimetres + kY));
    // All four must be positive, as they are divided by or scale the frame. 1920 pixels over 508
    // mm give about 3.78 a millimetre.
    if (px > 0 && py > 0 && mx > 0 && my > 0)
        return QPointF(px / mx, py / my);
    return QPointF(96 / 25.4, 96 / 25.4);
}

} // namespace

void PlayEnhanced(const std::string& bytes, QPainter* painter, const QRectF& target)
{
    if (bytes.size() < emr::header::kSize || target.isEmpty())
        return;
    // The frame (0.01 mm) in the reference device's pixels; without one, the bounds.
    const QPointF perMm = HeaderResolution(bytes);
    auto i32 = [&](size_t at) { return double(int32_t(MetaGet32(bytes, at))); };
    using namespace emr::header;
    // With 3.78 pixels a millimetre, a frame edge at 10000 is 100 mm and so lies at 378 pixels.
    QRectF frame(QPointF(i32(kFrame + kLeft) * perMm.x() / 100, i32(kFrame + kTop) * perMm.y() / 100),
        QPointF(i32(kFrame + kRight) * perMm.x() / 100, i32(kFrame + kBottom) * perMm.y() / 100));
    // The bounds include their last pixel, hence the 1 added: 0 to 99 is 100 wide. If they are
    // empty as well there is nothing to map onto the target, and nothing is played.
    if (!(frame.width() > 0 && frame.height() > 0))
        frame = QRectF(QPointF(i32(kBounds + kLeft), i32(kBounds + kTop)),
            QPointF(i32(kBounds + kRight) + 1, i32(kBounds + kBottom) + 1));
    if (!(frame.width() > 0 && frame.height() > 0))
        return;
    TMfPlayer dc(painter, frame, target, perMm);
    TEmfPlayer(bytes, dc).Run(bytes.size());
}

void CheckEnhanced(const std::string& bytes, TMfCheck& check)
{
    // The player needs a painter to work with, so it gets one on a single pixel that is thrown
    // away. The image is declared before the painter so that it outlives it, as Qt requires.
    QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&none);
    TMfPlayer dc(&p, QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1), HeaderResolution(bytes));
    // Must be set before Run, which asks the player whether it is checking and reports a damaged
    // picture through it.
    dc.Check(&check);
    // The lesser of the two, because Run relies on its end lying within the bytes.
    TEmfPlayer(bytes, dc).Run(std::min(check.End, bytes.size()));
}

} // namespace ui_detail
