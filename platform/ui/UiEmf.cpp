// Enhanced metafiles: a Qt paint device whose paint engine turns what a canvas draws into
// metafile records (pens, brushes and fonts as objects, polygons, polylines, text in UTF-16,
// pictures as device-independent bitmaps, the clip as a region). libuemf builds the records and
// writes the file.

#include "platform/ui/UiEmf.h"

#include <sys/stat.h>
#include <unistd.h>
#include <uemf.h>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTextItem>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

namespace {

// The page size, font heights and device metrics are all computed from this value, so it has to
// agree with the reference screen below: 960 pixels over 254 mm is 96 per 25.4 mm.
constexpr int Dpi = ScreenPixelsPerInch;
// The reference screen: 960 x 960 pixels on 254 x 254 mm, exactly 96 pixels per inch.
constexpr int RefPixels = 960, RefMillimeters = 254;

U_COLORREF ToRef(const QColor& c) { return colorref3_set(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

// Keeps QRect's inclusive right and bottom edges, as record bounds expect; SyncClip builds its
// rectangles itself because region rectangles exclude those edges.
U_RECTL RectL(const QRect& r) { return rectl_set(point32_set(r.left(), r.top()), point32_set(r.right(), r.bottom())); }

// Receives the painter's primitives and appends records to FTrack. Each drawing call first brings
// the clip and the objects it needs up to date, then writes its own record in device pixels. The
// track and the handle table are borrowed and must outlive the engine's last Append,
// ReleaseObjects included.
class TEmfEngine final : public QPaintEngine {
public:
    TEmfEngine(EMFTRACK* ATrack, EMFHANDLES* AHandles, const QRect& APage)
        : QPaintEngine(AllFeatures), FTrack(ATrack), FHandles(AHandles), FPage(APage)
    {
    }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Nothing is gathered here: the drawing methods read pen, brush, clip and transform from
    // painter() when they need them and write only what differs from the last record.
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return User; }

    void drawPolygon(const QPointF* APoints, int ACount, PolygonDrawMode AMode) override
    {
        QPolygonF poly(ACount);
        for (int i = 0; i < ACount; ++i)
            poly[i] = APoints[i];
        // Every mode except PolylineMode describes a closed figure, which may be filled.
        Shape(poly, AMode != PolylineMode);
    }
    void drawPath(const QPainterPath& APath) override
    {
        // Curves arrive here flattened into line segments. An open subpath still becomes a polygon
        // when a brush is set, because a polyline record has no interior to fill.
        for (const QPolygonF& poly : APath.toSubpathPolygons())
            Shape(poly, poly.isClosed() || painter()->brush().style() != Qt::NoBrush);
    }
    void drawTextItem(const QPointF& AAt, const QTextItem& AItem) override
    {
        const QString text = AItem.text();
        if (text.isEmpty())
            return;
        SyncClip();
        SelectFont(AItem.font());
        const QColor color = painter()->pen().color();
        // FTextColor starts out empty, so the first text writes its colour even when that is
        // black.
        if (!FTextColor || *FTextColor != color.rgb()) {
            Append(U_EMRSETTEXTCOLOR_set(ToRef(color)));
            FTextColor = color.rgb();
        }
        // The point is the left end of the baseline, which matches the baseline alignment set in
        // Create; the bounds below therefore start one ascent higher.
        const QPoint at = Transform().map(AAt).toPoint();
        std::vector<uint16_t> utf16(text.utf16(), text.utf16() + text.size());
        // Each character's advance, so that a reader places the text as it was measured here.
        const QFontMetricsF metrics(AItem.font());
        std::vector<uint32_t> dx(utf16.size());
        double x = 0;
        int done = 0;
        for (int i = 0; i < text.size(); ++i) {
            x += metrics.horizontalAdvance(text.at(i));
            // Rounds the running position rather than each advance, so errors do not add up. With
            // three advances of 6.4 the positions 6.4, 12.8 and 19.2 round to 6, 13 and 19, giving
            // dx 6, 7, 6; rounding each alone would end at 18.
            dx[i] = uint32_t(std::lround(x) - done);
            done += int(dx[i]);
        }
        const QRect bounds(at.x(), at.y() - int(metrics.ascent()), done + 1, int(metrics.height()) + 1);
        char* rec = emrtext_set(point32_set(at.x(), at.y()), U_NUM_STR(utf16.size()), 2, utf16.data(), U_ETO_NONE,
            RectL(QRect()), dx.data());
        Append(U_EMREXTTEXTOUTW_set(RectL(bounds), U_GM_COMPATIBLE, 1.0f, 1.0f, reinterpret_cast<PU_EMRTEXT>(rec)));
        // This block is only input for the outer record, which holds a copy of it, so it is freed
        // here; the outer record is freed through Append.
        free(rec);
    }
    void drawPixmap(const QRectF& ATarget, const QPixmap& APixmap, const QRectF& ASource) override
    {
        drawImage(ATarget, APixmap.toImage(), ASource, Qt::AutoColor);
    }
    void drawImage(const QRectF& ATarget, const QImage& AImage, const QRectF& ASource, Qt::ImageConversionFlags) override
    {
        // RGB32 gives four bytes a pixel, so each bitmap row is already a multiple of four bytes
        // and needs no padding.
        const QImage img = AImage.copy(ASource.toRect()).convertToFormat(QImage::Format_RGB32);
        if (img.isNull())
            return;
        SyncClip();
        const QRect target = Transform().mapRect(ATarget).toRect();
        // A bottom-up 32-bit bitmap: the rows of the image in reverse order.
        std::vector<char> px(size_t(img.width()) * img.height() * 4);
        // With a height of 3, image row 0 goes to slot 2 and row 2 to slot 0. Rows are copied one
        // at a time because the image's own line stride is not assumed.
        for (int y = 0; y < img.height(); ++y)
            std::memcpy(&px[size_t(img.height() - 1 - y) * img.width() * 4], img.constScanLine(y), size_t(img.width()) * 4);
        const U_BITMAPINFOHEADER bih = bitmapinfoheader_set(img.width(), img.height(), 1, 32, U_BI_RGB,
            uint32_t(px.size()), 3780, 3780, 0, 0);
        PU_BITMAPINFO bmi = bitmapinfo_set(bih, nullptr);
        Append(U_EMRSTRETCHDIBITS_set(RectL(target), point32_set(target.x(), target.y()),
            point32_set(target.width(), target.height()), point32_set(0, 0), point32_set(img.width(), img.height()),
            U_DIB_RGB_COLORS, U_SRCCOPY, bmi, uint32_t(px.size()), px.data()));
        free(bmi);
    }

    bool Failed() const { return FFailed; }
    /// Deletes the objects still selected.
    void ReleaseObjects()
    {
        for (uint32_t* ih : { &FPen, &FBrush, &FFont })
            if (*ih) {
                // A stock object takes the place first, since an object should not be deleted
                // while it is selected.
                Append(U_EMRSELECTOBJECT_set(ih == &FFont ? U_DEVICE_DEFAULT_FONT : ih == &FPen ? U_BLACK_PEN : U_WHITE_BRUSH));
                Append(deleteobject_set(ih, FHandles));
                *ih = 0;
            }
    }

private:
    // The engine claims all features, so the painter hands over untransformed coordinates and each
    // drawing method has to map them to device pixels itself.
    QTransform Transform() const { return painter()->combinedTransform(); }

    // Takes ownership of the record: the last argument tells the library to free it. A null
    // record, from a builder that failed, counts as a failure too. FFailed is never cleared, so
    // one lost record makes Close discard the file.
    void Append(char* ARecord)
    {
        if (!ARecord || emf_append(reinterpret_cast<U_ENHMETARECORD*>(ARecord), FTrack, 1) != 0)
            FFailed = true;
    }

    // Common end of polygons and paths: a closed figure becomes a polygon record, an open one a
    // polyline. Fewer than two points write nothing.
    void Shape(const QPolygonF& APoly, bool AClosed)
    {
        if (APoly.size() < 2)
            return;
        SyncClip();
        const QPolygon poly = Transform().map(APoly).toPolygon();
        std::vector<U_POINTL> pts;
        for (const QPoint& p : poly)
            pts.push_back(point32_set(p.x(), p.y()));
        const QRect bounds = poly.boundingRect();
        const bool fill = AClosed && painter()->brush().style() != Qt::NoBrush;
        SelectPen(painter()->pen());
        // An unfilled figure needs the null brush selected explicitly; otherwise the polygon
        // record would be filled with the brush left from an earlier shape.
        SelectBrush(fill ? painter()->brush() : QBrush());
        if (AClosed)
            Append(U_EMRPOLYGON_set(RectL(bounds), uint32_t(pts.size()), pts.data()));
        else
            Append(U_EMRPOLYLINE_set(RectL(bounds), uint32_t(pts.size()), pts.data()));
    }

    // Makes ANew the current object of its kind. The order matters: the new object is created and
    // selected before the old one is deleted, so the deleted object is no longer in use. AHandle
    // is 0 the first time, when there is nothing to delete.
    void Replace(uint32_t& AHandle, char* ACreate, uint32_t ANew)
    {
        Append(ACreate);
        Append(selectobject_set(ANew, FHandles));
        if (AHandle)
            Append(deleteobject_set(&AHandle, FHandles));
        AHandle = ANew;
    }

    void SelectPen(const QPen& APen)
    {
        // The key holds just the properties that reach the record, so equal pens share one object;
        // all invisible pens share "none" whatever their colour.
        const QString key = APen.style() == Qt::NoPen
            ? QString("none")
            : QString("%1/%2/%3").arg(APen.color().rgb()).arg(int(APen.style())).arg(APen.width());
        if (FPen && key == FPenKey)
            return;
        // Styles other than none, dash and dot are written as solid lines.
        uint32_t style = U_PS_SOLID;
        if (APen.style() == Qt::NoPen)
            style = U_PS_NULL;
        else if (APen.style() == Qt::DashLine)
            style = U_PS_DASH;
        else if (APen.style() == Qt::DotLine)
            style = U_PS_DOT;
        uint32_t ih = 0;
        // A pen of width 0 is Qt's thinnest line and is written one pixel wide.
        char* rec = createpen_set(&ih, FHandles, logpen_set(style, point32_set(std::max(APen.width(), 1), 0), ToRef(APen.color())));
        Replace(FPen, rec, ih);
        FPenKey = key;
    }

    void SelectBrush(const QBrush& ABrush)
    {
        const bool none = ABrush.style() == Qt::NoBrush;
        // Only the colour counts: any brush other than NoBrush is written as a solid one, so its
        // pattern is not part of the key.
        const QString key = none ? QString("none") : QString::number(ABrush.color().rgb());
        if (FBrush && key == FBrushKey)
            return;
        uint32_t ih = 0;
        char* rec = createbrushindirect_set(
            &ih, FHandles, logbrush_set(none ? U_BS_NULL : U_BS_SOLID, ToRef(ABrush.color()), 0));
        Replace(FBrush, rec, ih);
        FBrushKey = key;
    }

    void SelectFont(const QFont& AFont)
    {
        // pixelSize is -1 for a font set in points, which is then converted: 10 points * 96 / 72 =
        // 13.33, so 13 pixels.
        const int height = AFont.pixelSize() > 0 ? AFont.pixelSize() : int(std::lround(AFont.pointSizeF() * Dpi / 72));
        const QString key = AFont.toString() + "/" + QString::number(height);
        if (FFont && key == FFontKey)
            return;
        uint16_t face[U_LF_FACESIZE] = {};
        // Cut one short of the array, which starts zeroed, so that the name always ends in a zero
        // character.
        const QString family = AFont.family().left(U_LF_FACESIZE - 1);
        std::memcpy(face, family.utf16(), size_t(family.size()) * 2);
        // The negative height asks for the character height, without internal leading; a positive
        // one would mean the cell height and give smaller text.
        const U_LOGFONT lf = logfont_set(-height, 0, 0, 0, AFont.bold() ? U_FW_BOLD : U_FW_NORMAL, AFont.italic(),
            AFont.underline(), AFont.strikeOut(), U_DEFAULT_CHARSET, 0, 0, 0, 0, face);
        uint32_t ih = 0;
        char* rec = extcreatefontindirectw_set(&ih, FHandles, reinterpret_cast<const char*>(&lf), nullptr);
        Replace(FFont, rec, ih);
        FFontKey = key;
    }

    /// Brings the metafile's clip region to the painter's, as rectangles in device pixels.
    void SyncClip()
    {
        QRegion clip(FPage);
        // The painter reports its clip in logical coordinates, so it is mapped like the shapes and
        // then limited to the page.
        if (painter()->hasClipping())
            clip = Transform().map(painter()->clipRegion()).intersected(FPage);
        // FClip is empty before the first drawing, so a clip record is written then even when the
        // clip is the whole page.
        if (FClip && *FClip == clip)
            return;
        std::vector<U_RECTL> rects;
        // QRect's right and bottom are inclusive, the region's exclusive: a rectangle 10 wide at 0
        // has right() 9 and is written as 0 to 10.
        for (const QRect& r : clip)
            rects.push_back(rectl_set(point32_set(r.left(), r.top()), point32_set(r.right() + 1, r.bottom() + 1)));
        // An empty clip must hide everything, so it is written as one rectangle without area.
        if (rects.empty())
            rects.push_back(rectl_set(point32_set(0, 0), point32_set(0, 0)));
        const QRect b = clip.boundingRect();
        PU_RGNDATA rgn = rgndata_set(rgndataheader_set(U_NUM_RECTL(rects.size()),
                                        rectl_set(point32_set(b.left(), b.top()), point32_set(b.right() + 1, b.bottom() + 1))),
            rects.data());
        Append(U_EMREXTSELECTCLIPRGN_set(U_RGN_COPY, rgn));
        free(rgn);
        FClip = clip;
    }

    EMFTRACK* FTrack;
    EMFHANDLES* FHandles;
    QRect FPage;
    bool FFailed = false;
    // Handle table indexes of the selected objects; 0 means none has been created yet.
    uint32_t FPen = 0, FBrush = 0, FFont = 0;
    QString FPenKey, FBrushKey, FFontKey;
    std::optional<QRgb> FTextColor;
    std::optional<QRegion> FClip;
};

// Gives QPainter a page-sized surface with no pixels behind it; everything drawn goes to the
// engine it owns.
class TEmfDevice final : public QPaintDevice {
public:
    TEmfDevice(EMFTRACK* ATrack, EMFHANDLES* AHandles, const QRect& APage) : FEngine(ATrack, AHandles, APage), FPage(APage) {}
    ~TEmfDevice() override = default;
    // Qt declares this method const but needs a mutable engine, hence the cast.
    QPaintEngine* paintEngine() const override { return const_cast<TEmfEngine*>(&FEngine); }
    TEmfEngine& Engine() { return FEngine; }

protected:
    int metric(PaintDeviceMetric AMetric) const override
    {
        switch (AMetric) {
        case PdmWidth: return FPage.width();
        case PdmHeight: return FPage.height();
        // Uses the same ratio as the reference screen: 960 pixels * 254 / 960 = 254 mm.
        case PdmWidthMM: return FPage.width() * 254 / (Dpi * 10);
        case PdmHeightMM: return FPage.height() * 254 / (Dpi * 10);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return Dpi;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    TEmfEngine FEngine;
    QRect FPage;
};

} // namespace

// Owns everything behind an open metafile. The track ends either in Finish, which keeps the file
// if all went well, or in Discard, which removes it; both free the track. The destructor discards
// a track that is still there, which is how an early return from Create cleans up.
class TEnhMetafilePrivate {
public:
    ~TEnhMetafilePrivate()
    {
        if (track)
            Discard();
        if (handles)
            emf_htable_free(&handles);
    }
    // Writes the records and closes the file: false when any byte did not reach it.
    bool Finish()
    {
        FILE* fp = track->fp;
        // Unbuffered, the library's one write of the records reports a full disk itself; the
        // duplicate descriptor reports what only the last close of the file can tell.
        setvbuf(fp, nullptr, _IONBF, 0);
        // Taken before emf_finish, because that closes the stream when it succeeds.
        const int keep = ::dup(fileno(fp));
        bool ok = emf_finish(track, handles) == 0;
        if (track->fp) { // the library leaves the file open when its write fails
            fclose(track->fp);
            track->fp = nullptr;
            ok = false;
        }
        // The close comes before ok in the condition so that the duplicate is closed even after a
        // failed write. A failed dup counts as failure, since the final close could then not be
        // checked.
        ok = keep >= 0 && ::close(keep) == 0 && ok;
        emf_free(&track);
        if (!ok)
            RemoveFile();
        return ok;
    }
    // Closes and removes a file whose metafile was not finished.
    void Discard()
    {
        if (track->fp) {
            fclose(track->fp);
            track->fp = nullptr;
            RemoveFile();
        }
        emf_free(&track);
    }
    std::string name; // the file as the system names it
    bool written = false; // Close wrote the whole file
    EMFTRACK* track = nullptr;
    EMFHANDLES* handles = nullptr;
    size_t headerAt = 0;
    // Device, painter and canvas are declared in order of dependence: destruction runs backwards,
    // so the canvas goes before the painter and the painter before the device it draws on.
    std::unique_ptr<TEmfDevice> device;
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<TCanvas> canvas;

private:
    // Only a file of its own goes: a device named as the target (a pipe, /dev/full) stays.
    void RemoveFile() const
    {
        struct stat st;
        // lstat does not follow links, so a symbolic link given as the name is left in place as
        // well.
        if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(name.c_str());
    }
};

TEnhMetafile::TEnhMetafile(std::unique_ptr<TEnhMetafilePrivate> d) : d_(std::move(d)) {}
// A metafile never closed explicitly is still finished here, but the result is lost; call Close to
// learn whether the file was written.
TEnhMetafile::~TEnhMetafile() { Close(); }

// Opens the file and writes the header and the fixed drawing modes before any drawing can happen.
// Returns null on failure, and a regular file already opened is then removed by the private part's
// destructor.
std::unique_ptr<TEnhMetafile> TEnhMetafile::Create(const AnsiString& AFileName, const TRect& AFrame,
    const AnsiString& ADescription)
{
    auto d = std::make_unique<TEnhMetafilePrivate>();
    d->name = ToQ(AFileName).toStdString();
    if (emf_start(d->name.c_str(), 1 << 16, 1 << 16, &d->track) != 0 || !d->track || !d->track->fp)
        return nullptr;
    if (emf_htable_create(128, 128, &d->handles) != 0)
        return nullptr;
    // The page in device pixels: the frame (0.01 mm) at the reference resolution. The header's
    // bounds are the whole page, so that a reader shows the page and not only what is drawn.
    const QRect page(0, 0, int(int64_t(AFrame.Width()) * Dpi / 2540), int(int64_t(AFrame.Height()) * Dpi / 2540));
    // The description in UTF-16, closed by two zero characters.
    const QString text = ToQ(ADescription);
    std::vector<uint16_t> desc(text.utf16(), text.utf16() + text.size());
    desc.push_back(0);
    desc.push_back(0);
    char* header = U_EMRHEADER_set(RectL(page),
        rectl_set(point32_set(AFrame.Left, AFrame.Top), point32_set(AFrame.Right, AFrame.Bottom)), nullptr,
        U_CBSTR(desc.size()), desc.data(), sizel_set(RefPixels, RefPixels), sizel_set(RefMillimeters, RefMillimeters), 0);
    if (!header || emf_append(reinterpret_cast<U_ENHMETARECORD*>(header), d->track, 1) != 0)
        return nullptr;
    // The engine relies on these modes: with MM_TEXT one unit is one device pixel, as its
    // coordinates already are; the transparent mode keeps text from painting a background; the
    // baseline alignment fits drawTextItem.
    for (char* rec : { U_EMRSETMAPMODE_set(U_MM_TEXT), U_EMRSETBKMODE_set(U_TRANSPARENT),
             U_EMRSETTEXTALIGN_set(U_TA_BASELINE) })
        if (!rec || emf_append(reinterpret_cast<U_ENHMETARECORD*>(rec), d->track, 1) != 0)
            return nullptr;
    d->device = std::make_unique<TEmfDevice>(d->track, d->handles, page);
    d->painter = std::make_unique<QPainter>();
    if (!d->painter->begin(d->device.get()))
        return nullptr;
    d->canvas = std::make_unique<TCanvas>();
    BindPainter(d->canvas.get(), d->painter.get(), page, QRegion(page));
    return std::unique_ptr<TEnhMetafile>(new TEnhMetafile(std::move(d)));
}

// Null once Close has run.
TCanvas* TEnhMetafile::Canvas() { return d_->canvas.get(); }
int TEnhMetafile::XPPI() const { return Dpi; }
int TEnhMetafile::YPPI() const { return Dpi; }

// Ends drawing, completes the records and writes the file. Later calls, such as the destructor's,
// find no painter and return the stored result.
bool TEnhMetafile::Close()
{
    if (!d_->painter)
        return d_->written;
    UnbindPainter(d_->canvas.get());
    d_->canvas.reset();
    d_->painter->end();
    d_->painter.reset();
    TEmfEngine& engine = d_->device->Engine();
    // The painter has ended, so no further object can be selected after these are released.
    engine.ReleaseObjects();
    bool ok = !engine.Failed();
    char* eof = U_EMREOF_set(0, nullptr, d_->track);
    ok = ok && eof && emf_append(reinterpret_cast<U_ENHMETARECORD*>(eof), d_->track, 1) == 0;
    // The engine holds the track pointer, so the device goes before Finish or Discard frees the
    // track.
    d_->device.reset();
    if (ok)
        ok = d_->Finish();
    else
        d_->Discard();
    // Freed last, because releasing the objects and finishing the file both use the table.
    emf_htable_free(&d_->handles);
    d_->written = ok;
    return ok;
}
