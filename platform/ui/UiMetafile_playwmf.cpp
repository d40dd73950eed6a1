// A Windows metafile's records played onto the player's device context, one by one up to the end
// record; played without drawing, the load check (CheckWindows). Their framing was checked before
// (PrepareWindows); a record's parameters come last first, as 16-bit words; those a record lacks
// read as zero.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include <QPainter>

#include "platform/ui/UiMetafilePlayer_p.h"
#include "platform/ui/UiMetafileRecords_p.h"

namespace ui_detail {

namespace {

// One record: its parameter words from its seventh byte.
class TWmfRecord {
public:
    TWmfRecord(const std::string& b, size_t at, size_t size) : Size(size), B(b.data() + at) {}
    size_t Words() const { return (Size - 6) / 2; }
    int W(size_t i) const
    {
        int16_t v = 0;
        if (6 + 2 * i + 2 <= Size)
            std::memcpy(&v, B + 6 + 2 * i, 2);
        return v;
    }
    uint16_t U(size_t i) const { return uint16_t(W(i)); }
    uint32_t D(size_t i) const { return uint32_t(U(i)) | uint32_t(U(i + 1)) << 16; }
    QColor Color(size_t i) const
    {
        const uint32_t c = D(i);
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    QPointF Point(size_t i) const { return QPointF(W(i + 1), W(i)); } // y, x
    /// A box given as bottom, right, top, left from word i.
    QRectF Box(size_t i) const { return QRectF(QPointF(W(i + 3), W(i + 2)), QPointF(W(i + 1), W(i))).normalized(); }
    const char* Bytes(size_t i) const { return B + 6 + 2 * i; }
    size_t BytesFrom(size_t i) const { return 6 + 2 * i <= Size ? Size - 6 - 2 * i : 0; }
    size_t Size;

private:
    const char* B;
};

QPainterPath PolylineOf(const TWmfRecord& r, size_t from, size_t n)
{
    QPainterPath p;
    for (size_t i = 0; i < n; ++i) {
        const QPointF pt(r.W(from + 2 * i), r.W(from + 2 * i + 1));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    return p;
}

// The most a picture's new objects may count together of the slots up to theirs (each takes the
// lowest free slot): a picture past it keeps thousands of objects while it creates thousands
// more, which no drawing does, and is taken as damaged.
constexpr uint64_t kMaxObjectSearch = uint64_t(1) << 25;

// The bitmap records and where their picture starts; `optional` when the record may come
// without one (then it has as many parameter words as the function's high byte says); where its
// colour usage is (0: none, the colours are RGB).
struct TWmfDib {
    uint16_t function;
    size_t at;
    bool optional;
    size_t usage;
};
constexpr TWmfDib kWmfDibs[] = {
    {wmr::kStretchDib, 28, false, 10},
    {wmr::kDibStretchBlt, 26, true, 0},
    {wmr::kDibBitBlt, 22, true, 0},
    {wmr::kSetDibToDev, 24, false, 6},
    {wmr::kDibCreatePatternBrush, 10, false, 8},
};

// A bitmap record's picture, for the load check: false when it asks for what no picture has. A
// pattern brush's is only left out whatever its bitmap is (an old device-dependent bitmap where a
// device-independent one belongs, say), as is one that does not hold what its header says.
bool PictureFits(const std::string& b, size_t at, size_t size, uint16_t function)
{
    for (const TWmfDib& r : kWmfDibs) {
        if (r.function != function || (r.optional && size / 2 == size_t(function >> 8) + 3))
            continue;
        if (size <= r.at)
            return false;
        const bool brush = r.function == wmr::kDibCreatePatternBrush;
        uint32_t usage = r.usage ? MetaGet16(b, at + r.usage) : kDibRgbColors;
        if (brush && MetaGet16(b, at + 6) == 3)
            usage = kDibRgbColors; // BS_PATTERN: the bitmap's own colours
        if (!brush && DibFit(b.data() + at + r.at, size - r.at, 0, true, usage) == TDibFit::Refuse)
            return false;
    }
    return true;
}

// The picture's frame as Windows plays a metafile into it: the window (origin and extent) in
// force at the first drawing record maps onto the picture, a placeable header's box being the
// window until the records set one. The records are played after records that set that mapping:
// the window onto a viewport as large as the window, so that the drawing keeps its own units (a
// pen of one unit is one unit wide) and the frame is the viewport.
class TFrame {
public:
    TFrame(const std::string& b, bool placeable)
    {
        if (!placeable)
            return;
        const TPoint origin = {GetS16(b, wmr::kPlaceableBox), GetS16(b, wmr::kPlaceableBox + 2)};
        const TPoint extent = {GetS16(b, wmr::kPlaceableBox + 4) - origin.x, GetS16(b, wmr::kPlaceableBox + 6) - origin.y};
        if (MetaGet16(b, wmr::kPlaceableUnitsPerInch) == 0 || extent.x <= 0 || extent.y <= 0)
            return; // no box, or none the picture takes its size from
        FOrigin = FBoxOrigin = origin;
        FExtent = FBoxExtent = extent;
        FBox = true;
    }
    /// A record before the first drawing one: the window it sets.
    void Record(const std::string& b, size_t at, size_t size, uint16_t function)
    {
        if (size < 8)
            return;
        const TPoint p = {size >= 10 ? GetS16(b, at + 8) : 0, GetS16(b, at + 6)}; // x, y
        if ((function == wmr::kSetWindowExt || function == wmr::kSetViewportExt) && (p.x == 0 || p.y == 0))
            return; // Windows refuses an extent of 0
        if (FDrawn || wmr::IsDrawing(function)) {
            FDrawn = true;
            return;
        }
        switch (function) {
        case wmr::kSetMapMode: FMapMode = MetaGet16(b, at + 6); break;
        case wmr::kSetWindowOrg: FOrigin = p; break;
        case wmr::kOffsetWindowOrg: FOrigin = {FOrigin.x + p.x, FOrigin.y + p.y}; break;
        case wmr::kSetWindowExt:
            FExtent = p;
            FExtentSet = true;
            break;
        case wmr::kScaleWindowExt:
            if (size >= 14 && MetaGet16(b, at + 6) != 0 && MetaGet16(b, at + 10) != 0)
                FExtent = {int(int64_t(FExtent.x) * GetS16(b, at + 12) / GetS16(b, at + 10)),
                    int(int64_t(FExtent.y) * GetS16(b, at + 8) / GetS16(b, at + 6))};
            break;
        default: break;
        }
    }
    /// The records that set the mapping, to go before the metafile's own, and the frame's size
    /// in the units the records then draw in; none when the drawing's own bounds are the frame (no
    /// window and no box, no drawing, a map mode of fixed units, or sizes past 16 bits).
    std::string Mapping(int& width, int& height) const
    {
        width = height = 0;
        const bool fixedUnits
            = FMapMode != 0 && FMapMode != kMmText && FMapMode != kMmIsotropic && FMapMode != kMmAnisotropic;
        if (!FDrawn || fixedUnits || !(FBox || FExtentSet) || !Fits(FBoxOrigin) || !Fits(FBoxExtent)
            || !Fits(FExtent) || FExtent.x == 0 || FExtent.y == 0 || FBoxExtent.x == 0 || FBoxExtent.y == 0)
            return {};
        const TPoint viewport = {std::abs(FExtent.x), std::abs(FExtent.y)};
        if (!Fits(viewport))
            return {};
        std::string records;
        auto record = [&records](uint16_t function, std::initializer_list<int> params) {
            std::string r(6 + 2 * params.size(), '\0');
            MetaPut32(r, 0, uint32_t(r.size() / 2));
            MetaPut16(r, 4, function);
            size_t i = 6;
            for (const int v : params)
                MetaPut16(r, std::exchange(i, i + 2), uint16_t(v));
            records += r;
        };
        record(wmr::kSetMapMode, {kMmAnisotropic});
        if (FBox) { // the box is the window the records start with
            record(wmr::kSetWindowOrg, {FBoxOrigin.y, FBoxOrigin.x});
            record(wmr::kSetWindowExt, {FBoxExtent.y, FBoxExtent.x});
        } else {
            record(wmr::kSetWindowExt, {FExtent.y, FExtent.x});
        }
        record(wmr::kSetViewportExt, {viewport.y, viewport.x});
        width = viewport.x;
        height = viewport.y;
        return records;
    }

private:
    struct TPoint {
        int x = 0, y = 0;
    };
    static int GetS16(const std::string& b, size_t at) { return int16_t(MetaGet16(b, at)); }
    static bool Fits(TPoint p) { return p.x >= -32768 && p.x <= 32767 && p.y >= -32768 && p.y <= 32767; }
    TPoint FOrigin, FExtent, FBoxOrigin, FBoxExtent = {1, 1};
    bool FExtentSet = false, FBox = false, FDrawn = false;
    uint16_t FMapMode = 0;
};

class TWmfPlayer {
public:
    /// `frame`, when given, reads the records played for the picture's frame.
    explicit TWmfPlayer(TMfPlayer& dc, TFrame* frame = nullptr) : Dc(dc), Frame(frame) {}

    /// Plays the records from `at` that start before `end` to the end record.
    void Run(const std::string& b, size_t at, size_t end)
    {
        while (at + 6 <= end) {
            const uint64_t size = uint64_t(MetaGet32(b, at)) * 2;
            const uint16_t function = MetaGet16(b, at + 4);
            if (size < 6 || size > b.size() - at || function == 0)
                return;
            if (Dc.Checking() && !PictureFits(b, at, size_t(size), function)) {
                Dc.Refuse(TMfCheck::Damaged);
                return;
            }
            if (Frame)
                Frame->Record(b, at, size_t(size), function);
            if (!(Dc.PassesOver() && wmr::OnlyDraws(function)))
                Record(function, TWmfRecord(b, at, size_t(size)));
            if (Dc.Refused())
                return;
            at += size_t(size);
        }
    }

private:
    TMfPlayer& Dc;
    TFrame* Frame;
    TMfState& S() { return Dc.S; }

    // A new object in the lowest free slot; the load check refuses a picture whose new objects'
    // slots, counted from the first, add up past kMaxObjectSearch.
    void Create(TMfObject o)
    {
        const uint32_t slot = Dc.FreeSlot();
        if (TMfCheck* check = Dc.Checking(); check && (check->Searched += uint64_t(slot) + 1) > kMaxObjectSearch)
            Dc.Refuse(TMfCheck::Damaged);
        Dc.Create(slot, std::move(o));
    }

    void CreatePen(const TWmfRecord& r) { Create(TMfObject::MakePen(r.U(0), r.W(1), r.Color(3))); }

    void CreateBrush(const TWmfRecord& r)
    {
        TMfObject o = TMfObject::MakeBrush(r.U(0), r.Color(1), r.U(3));
        if (o.BrushValue.Style > 2)
            o.BrushValue.Style = o.BrushValue.Style == 3 ? 1 : 0;
        Create(o);
    }

    void PatternBrush(const TWmfRecord& r)
    {
        TMfObject o;
        o.Kind = TMfObject::Brush;
        o.BrushValue.Style = 1; // a pattern that cannot be read: hollow
        const uint32_t usage = r.U(0) == 3 ? kDibRgbColors : r.U(1);
        const size_t size = r.BytesFrom(2);
        if (!Dc.PassesOver() && size >= 12 && DibFit(r.Bytes(2), size, 0, true, usage) == TDibFit::Fits) {
            const QImage img = PackedDib(r.Bytes(2), size, usage);
            if (!img.isNull()) {
                o.BrushValue.Style = 5;
                o.BrushValue.Pattern = img;
            }
        }
        Create(o);
    }

    void CreateFont(const TWmfRecord& r)
    {
        TMfObject o;
        o.Kind = TMfObject::Font;
        if (!Dc.ReadsTexts()) {
            Create(o);
            return;
        }
        const size_t faceAt = 9;
        std::string face;
        for (size_t i = 0; i < 32 && i < r.BytesFrom(faceAt) && r.Bytes(faceAt)[i]; ++i)
            face += r.Bytes(faceAt)[i];
        auto byte = [&](size_t i) { return i < r.BytesFrom(0) ? int(uint8_t(r.Bytes(0)[i])) : 0; };
        const int charset = byte(13);
        const QString name = FontText(face, charset == 2 ? 1 : charset, {});
        o.FontValue = TMfPlayer::MakeFont(
            name, r.W(0), r.W(1), r.W(2), r.W(3), r.W(4), byte(10) != 0, byte(11) != 0, byte(12) != 0, charset);
        Create(o);
    }

    // A region object: its scans' rectangles, in logical units.
    void CreateRegion(const TWmfRecord& r)
    {
        TMfObject o;
        o.Kind = TMfObject::Region;
        QPainterPath area;
        area.setFillRule(Qt::WindingFill);
        size_t w = 11;
        for (int scan = Dc.PassesOver() ? 0 : r.U(5); scan > 0 && w + 3 <= r.Words(); --scan) {
            const size_t count = r.U(w);
            const double top = r.W(w + 1), bottom = r.W(w + 2);
            for (size_t k = 0; k + 1 < count && w + 3 + k + 1 <= r.Words(); k += 2)
                area.addRect(QRectF(QPointF(r.W(w + 3 + k), top), QPointF(r.W(w + 4 + k), bottom)).normalized());
            w += count + 4;
        }
        o.Area = area.simplified();
        Create(o);
    }

    QPainterPath RegionOf(uint16_t index) const
    {
        const TMfObject* o = Dc.Object(index);
        if (!o || o->Kind != TMfObject::Region)
            return {};
        return Dc.ToDevice().map(o->Area);
    }

    static QImage PackedDib(const char* dib, size_t size, uint32_t usage)
    {
        // The header, the colours, then the pixels.
        uint32_t header = 0, colors = 0, bits = 0, compression = 0;
        std::memcpy(&header, dib, 4);
        size_t entry = usage == kDibPaletteColors ? 2 : usage == kDibPaletteIndices ? 0 : 4;
        if (header == 12) {
            uint16_t b16;
            std::memcpy(&b16, dib + 10, 2);
            bits = b16;
            entry = entry ? 3 : 0;
        } else {
            if (size < 40)
                return {};
            uint16_t b16;
            std::memcpy(&b16, dib + 14, 2);
            bits = b16;
            std::memcpy(&compression, dib + 16, 4);
            std::memcpy(&colors, dib + 32, 4);
        }
        uint64_t table = 0;
        if (bits <= 8 && bits > 0)
            table = uint64_t(colors ? colors : 1u << bits) * entry;
        else if (compression == 3 && header == 40)
            table = 12;
        const uint64_t info = header + table;
        if (info > size)
            return {};
        return DibImage(dib, size_t(info), dib + info, size - size_t(info), usage);
    }

    // The DIB records: the picture, where it goes and what part of it.
    void DibRecord(const TWmfRecord& r, uint16_t function)
    {
        size_t dibAt = 0;
        uint32_t rop = r.D(0), usage = kDibRgbColors;
        QRectF dest, source;
        switch (function) {
        case wmr::kStretchDib:
            usage = r.U(2);
            source = QRectF(r.W(6), r.W(5), r.W(4), r.W(3));
            dest = QRectF(r.W(10), r.W(9), r.W(8), r.W(7));
            dibAt = 11;
            break;
        case wmr::kDibStretchBlt:
            source = QRectF(r.W(5), r.W(4), r.W(3), r.W(2));
            dest = QRectF(r.W(9), r.W(8), r.W(7), r.W(6));
            dibAt = 10;
            break;
        case wmr::kDibBitBlt:
            source = QRectF(r.W(3), r.W(2), r.W(5), r.W(4));
            dest = QRectF(r.W(7), r.W(6), r.W(5), r.W(4));
            dibAt = 8;
            break;
        case wmr::kSetDibToDev:
            usage = r.U(0);
            rop = 0x00CC0020;
            source = QRectF(r.W(4), r.W(3), r.W(6), r.W(5));
            dest = QRectF(r.W(8), r.W(7), r.W(6), r.W(5));
            dibAt = 9;
            break;
        default: return;
        }
        const bool withPicture = !(function != wmr::kStretchDib && function != wmr::kSetDibToDev && r.Words() == size_t(function >> 8));
        if (!withPicture) {
            // No picture: the raster operation with the brush (or black, white); a reserved
            // word stands before the destination.
            dest = function == wmr::kDibStretchBlt ? QRectF(r.W(10), r.W(9), r.W(8), r.W(7)) : QRectF(r.W(8), r.W(7), r.W(6), r.W(5));
            Dc.Blit(QImage(), QRectF(), dest, rop);
            return;
        }
        const size_t size = r.BytesFrom(dibAt);
        if (size < 12 || DibFit(r.Bytes(dibAt), size, 0, true, usage) != TDibFit::Fits)
            return;
        const QImage img = PackedDib(r.Bytes(dibAt), size, usage);
        if (img.isNull())
            return;
        // A source origin counted from the bottom row of a bitmap stored bottom up.
        int32_t height = 0;
        if (size >= 12)
            std::memcpy(&height, r.Bytes(dibAt) + 8, 4);
        if (height > 0 && (function == wmr::kStretchDib || function == wmr::kSetDibToDev))
            source.moveTop(img.height() - source.top() - source.height());
        Dc.Blit(img, source, dest, rop);
    }

    void Text(const TWmfRecord& r, bool ext)
    {
        if (!Dc.ReadsTexts())
            return;
        TMfText t;
        size_t count = 0, textAt = 0;
        if (ext) {
            t.Reference = r.Point(0);
            count = r.U(2);
            t.Options = r.U(3);
            textAt = 4;
            if (t.Options & 0x0006) {
                t.Rect = QRectF(QPointF(r.W(4), r.W(5)), QPointF(r.W(6), r.W(7)));
                textAt = 8;
            }
        } else {
            count = r.U(0);
            textAt = 1;
            const size_t after = 1 + (count + 1) / 2;
            t.Reference = QPointF(r.W(after + 1), r.W(after));
        }
        if (count > r.BytesFrom(textAt))
            count = 0;
        const TMfFont& f = S().Font;
        if (count > 0)
            t.Chars = FontText(std::string(r.Bytes(textAt), count), f.Charset, f.Face, &t.Starts);
        for (QChar& c : t.Chars)
            if (c.unicode() < 0x20)
                c = QChar(u' ');
        const size_t dxAt = textAt + (count + 1) / 2;
        const bool pdy = t.Options & 0x2000;
        if (ext && count > 0 && r.Words() >= dxAt + count * (pdy ? 2 : 1)) {
            for (size_t i = 0; i < count; ++i) {
                t.Dx.push_back(r.W(dxAt + i * (pdy ? 2 : 1)));
                if (pdy)
                    t.Dy.push_back(r.W(dxAt + 2 * i + 1));
            }
        }
        if (t.Chars.isEmpty() && !(t.Options & 2))
            return;
        Dc.Text(t);
    }

    void Arc(const TWmfRecord& r, uint16_t function)
    {
        const QRectF box = r.Box(4);
        const QPointF end(r.W(1), r.W(0)), start(r.W(3), r.W(2));
        const QPointF c = box.center();
        const double rx = std::max(box.width() / 2, 1e-9), ry = std::max(box.height() / 2, 1e-9);
        auto angle = [&](QPointF p) { return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180 / M_PI; };
        const double from = angle(start);
        double sweep = angle(end) - from;
        while (sweep <= 0)
            sweep += 360;
        QPainterPath p;
        if (function == wmr::kPie) {
            p.moveTo(c);
            p.arcTo(box, from, sweep);
            p.closeSubpath();
        } else {
            p.arcMoveTo(box, from);
            p.arcTo(box, from, sweep);
            if (function == wmr::kChord)
                p.closeSubpath();
        }
        Dc.Shape(p, function != wmr::kArc, true);
    }

    void Record(uint16_t function, const TWmfRecord& r)
    {
        switch (function) {
        case wmr::kSaveDC: Dc.SaveDC(); break;
        case wmr::kRestoreDC: Dc.RestoreDC(r.W(0)); break;
        case wmr::kSetBkMode: S().BkMode = r.W(0); break;
        case wmr::kSetMapMode: Dc.SetMapMode(r.W(0)); break;
        case wmr::kSetRop2: S().Rop2 = r.W(0); break;
        case wmr::kSetPolyFillMode: S().FillMode = r.W(0) == 2 ? 2 : 1; break;
        case wmr::kSetStretchBltMode: S().StretchMode = r.W(0); break;
        case wmr::kSetTextAlign: S().TextAlign = r.U(0); break;
        case wmr::kSetBkColor: S().BkColor = r.Color(0); break;
        case wmr::kSetTextColor: S().TextColor = r.Color(0); break;
        case wmr::kSetWindowOrg: Dc.SetWindowOrg(r.Point(0)); break;
        case wmr::kSetWindowExt: Dc.SetWindowExt(QSizeF(r.W(1), r.W(0))); break;
        case wmr::kSetViewportOrg: Dc.SetViewportOrg(r.Point(0)); break;
        case wmr::kSetViewportExt: Dc.SetViewportExt(QSizeF(r.W(1), r.W(0))); break;
        case wmr::kOffsetWindowOrg: Dc.SetWindowOrg(S().WindowOrg + r.Point(0)); break;
        case wmr::kOffsetViewportOrg: Dc.SetViewportOrg(S().ViewportOrg + r.Point(0)); break;
        case wmr::kScaleWindowExt: Dc.ScaleWindowExt(r.W(3), r.W(2), r.W(1), r.W(0)); break;
        case wmr::kScaleViewportExt: Dc.ScaleViewportExt(r.W(3), r.W(2), r.W(1), r.W(0)); break;
        case wmr::kLineTo: Dc.LinesTo({r.Point(0)}); break;
        case wmr::kMoveTo: Dc.MoveTo(r.Point(0)); break;
        case wmr::kOffsetClipRgn: Dc.OffsetClip(r.Point(0)); break;
        case wmr::kExcludeClipRect: Dc.ExcludeClipRect(r.Box(0)); break;
        case wmr::kIntersectClipRect: Dc.IntersectClipRect(r.Box(0)); break;
        case wmr::kSelectClipRgn: // SELECTCLIPREGION: a copy of the region, or no clip
            if (const TMfObject* o = Dc.Object(r.U(0)); o && o->Kind == TMfObject::Region)
                Dc.CombineClip(RegionOf(r.U(0)), 5);
            else
                Dc.ResetClip();
            break;
        case wmr::kSelectObject: Dc.Select(r.U(0)); break;
        case wmr::kDeleteObject: Dc.Delete(r.U(0)); break;
        case wmr::kCreatePenIndirect: CreatePen(r); break;
        case wmr::kCreateFontIndirect: CreateFont(r); break;
        case wmr::kCreateBrushIndirect: CreateBrush(r); break;
        case wmr::kDibCreatePatternBrush: PatternBrush(r); break;
        case wmr::kCreatePatternBrush: // CREATEPATTERNBRUSH (an old bitmap): hollow in its slot
        case wmr::kCreatePalette: {
            TMfObject o;
            o.Kind = function == wmr::kCreatePalette ? TMfObject::Palette : TMfObject::Brush;
            o.BrushValue.Style = 1;
            Create(o);
            break;
        }
        case wmr::kCreateRegion: CreateRegion(r); break;
        case wmr::kFillRegion: // FILLREGION: region, brush
            if (const TMfObject* o = Dc.Object(r.U(1)); o && o->Kind == TMfObject::Brush)
                Dc.FillArea(RegionOf(r.U(0)), &o->BrushValue);
            break;
        case wmr::kFrameRegion: // FRAMEREGION: region, brush, height, width
            if (const TMfObject* o = Dc.Object(r.U(1)); o && o->Kind == TMfObject::Brush)
                Dc.FrameArea(RegionOf(r.U(0)), o->BrushValue, r.W(3), r.W(2));
            break;
        case wmr::kInvertRegion: Dc.InvertArea(RegionOf(r.U(0))); break;
        case wmr::kPaintRegion: Dc.FillArea(RegionOf(r.U(0))); break;
        case wmr::kPolygon:
        case wmr::kPolyline: {
            const size_t n = std::min<size_t>(size_t(std::max(0, r.W(0))), (r.Words() - 1) / 2);
            QPainterPath p = PolylineOf(r, 1, n);
            if (function == wmr::kPolygon && n > 0)
                p.closeSubpath();
            Dc.Shape(p, function == wmr::kPolygon, true);
            break;
        }
        case wmr::kPolyPolygon: {
            const size_t polys = r.U(0);
            if (polys + 1 > r.Words())
                break;
            QPainterPath all;
            size_t at = 1 + polys;
            for (size_t i = 0; i < polys; ++i) {
                const size_t n = r.U(1 + i);
                if (at + 2 * n > r.Words())
                    break;
                QPainterPath p = PolylineOf(r, at, n);
                if (n > 0)
                    p.closeSubpath();
                all.addPath(p);
                at += 2 * n;
            }
            Dc.Shape(all, true, true);
            break;
        }
        case wmr::kRectangle: {
            QPainterPath p;
            p.addRect(r.Box(0));
            Dc.Shape(p, true, true);
            break;
        }
        case wmr::kEllipse: {
            QPainterPath p;
            p.addEllipse(r.Box(0));
            Dc.Shape(p, true, true);
            break;
        }
        case wmr::kRoundRect: {
            QPainterPath p;
            p.addRoundedRect(r.Box(2), std::abs(r.W(1)) / 2.0, std::abs(r.W(0)) / 2.0);
            Dc.Shape(p, true, true);
            break;
        }
        case wmr::kArc:
        case wmr::kPie:
        case wmr::kChord: Arc(r, function); break;
        case wmr::kSetPixel: Dc.SetPixel(r.Point(2), r.Color(0)); break;
        case wmr::kPatBlt: // PATBLT: rop, height, width, y, x
            Dc.Blit(QImage(), QRectF(), QRectF(r.W(5), r.W(4), r.W(3), r.W(2)), r.D(0));
            break;
        case wmr::kTextOut: Text(r, false); break;
        case wmr::kExtTextOut: Text(r, true); break;
        case wmr::kStretchDib:
        case wmr::kDibStretchBlt:
        case wmr::kDibBitBlt:
        case wmr::kSetDibToDev: DibRecord(r, function); break;
        default: break;
        }
    }
};

// Where the records start: past the placeable header and the standard one.
size_t RecordsStart(const std::string& b)
{
    const size_t start = b.size() >= 4 && MetaGet32(b, 0) == wmr::kPlaceableKey ? wmr::kPlaceableSize : 0;
    return start + wmr::kHeaderSize;
}

void Play(const std::string& bytes, const std::string& mapping, TMfPlayer& dc, size_t end, TFrame* frame = nullptr)
{
    TWmfPlayer player(dc, frame);
    player.Run(mapping, 0, mapping.size());
    player.Run(bytes, RecordsStart(bytes), std::min(end, bytes.size()));
}

// A player that draws nothing, for the load check.
struct TUndrawn {
    QImage None {1, 1, QImage::Format_ARGB32_Premultiplied};
    QPainter Painter {&None};
    TMfPlayer Dc {&Painter, QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1), QPointF(96 / 25.4, 96 / 25.4)};
};

} // namespace

void PlayWindows(const std::string& bytes, const std::string& mapping, const QRectF& frame, QPainter* painter,
    const QRectF& target)
{
    if (frame.isEmpty() || target.isEmpty())
        return;
    TMfPlayer dc(painter, frame, target, QPointF(96 / 25.4, 96 / 25.4));
    Play(bytes, mapping, dc, bytes.size());
}

void CheckWindows(const std::string& bytes, TMfCheck& check)
{
    TFrame frame(bytes, RecordsStart(bytes) > wmr::kHeaderSize);
    {
        TUndrawn u;
        u.Dc.Check(&check);
        Play(bytes, {}, u.Dc, check.End, &frame);
    }
    int width = 0, height = 0;
    check.Mapping = frame.Mapping(width, height);
    if (width > 0 && height > 0) {
        check.Frame = QRectF(0, 0, width, height);
        return;
    }
    if (check.Fault != TMfCheck::None)
        return;
    // The frame is what the records draw, measured after the mapping.
    TUndrawn u;
    u.Dc.Measure(&check.Frame);
    Play(bytes, check.Mapping, u.Dc, check.End);
}

} // namespace ui_detail
