// Bitmaps, icons and pictures over QImage.

#include <QFile>
#include <QImageReader>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

// Keeps the pixels of bitmaps and icons in one QImage each, converts between bitmaps, icons,
// metafiles and pictures, and loads and saves image files. TBitmap and TIcon both hold this
// private block, though the icon code uses only its image. Setters replace or convert the image
// and then call Changed, which fires OnChange. A picture owns its graphic, hooks that event and
// passes it on as its own.
class TBitmapPrivate {
public:
    QImage image;
    TPixelFormat format = pfDevice;
    // clDefault means that no colour was chosen; TransparentColor then reads the corner pixel,
    // even with tmFixed.
    TColor transparentColor = clDefault;
    TTransparentMode transparentMode = tmAuto;
    // Draws through a pointer to the image above. Members are destroyed in reverse order, so the
    // canvas goes before the image it points to.
    std::unique_ptr<TCanvas> canvas;
};

namespace {

QImage::Format QtFormat(TPixelFormat f)
{
    switch (f) {
    case pf24bit: return QImage::Format_BGR888;
    case pf32bit: return QImage::Format_ARGB32;
    // The remaining formats are stored with 32 bits per pixel while PixelFormat still reports the
    // one asked for. A pf8bit row of 10 pixels therefore holds 40 bytes, not 10.
    default: return QImage::Format_RGB32;
    }
}

QString FileName(const AnsiString& name) { return ToQ(name); }

} // namespace

namespace ui_detail {

// Answers the live image inside the graphic, not a copy, so the pointer lasts only as long as the
// graphic. A metafile or a null graphic gives null.
QImage* StoredImage(TGraphic* graphic)
{
    if (auto* b = dynamic_cast<TBitmap*>(graphic))
        return &b->Private()->image;
    if (auto* i = dynamic_cast<TIcon*>(graphic))
        return &i->Private()->image;
    return nullptr;
}

QImage DrawableImage(const TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return QImage();
    if (auto* icon = dynamic_cast<const TIcon*>(graphic))
        return icon->Private()->image;
    if (auto* metafile = dynamic_cast<const TMetafile*>(graphic))
        return MetafileImage(metafile);
    auto* bmp = dynamic_cast<const TBitmap*>(graphic);
    if (!bmp)
        return QImage();
    const QImage& src = bmp->Private()->image;
    // An opaque bitmap goes through RGB32, which drops its alpha, so alpha bytes in a pf32bit
    // bitmap have no effect here.
    if (!bmp->Transparent())
        return src.convertToFormat(QImage::Format_RGB32);
    // Pixels of the transparent colour become see-through.
    QImage out = src.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off on both sides so that only the colour decides. With a white key, pixel
    // 0xFFFFFFFF masks to 0xFFFFFF and is cleared to 0, while 0xFFFFFFFE differs by one step of
    // blue and stays.
    const QRgb key = ToQColor(bmp->TransparentColor()).rgb() & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    return out;
}

} // namespace ui_detail

// --- graphic -----------------------------------------------------------------------------------

void TGraphic::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TGraphic::SetTransparent(bool v)
{
    if (FTransparent == v)
        return;
    FTransparent = v;
    Changed();
}

// --- bitmap ------------------------------------------------------------------------------------

TBitmap::TBitmap() : d(std::make_unique<TBitmapPrivate>()) {}

TBitmap::TBitmap(int width, int height, TPixelFormat format) : TBitmap()
{
    // The format must be set before SetSize, which allocates the image in it.
    d->format = format;
    SetSize(width, height);
}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return d->image.width(); }
int TBitmap::Height() const { return d->image.height(); }
void TBitmap::SetWidth(int v) { SetSize(v, Height()); }
void TBitmap::SetHeight(int v) { SetSize(Width(), v); }

void TBitmap::SetSize(int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    // The null test lets a first call on an empty bitmap through; otherwise an unchanged size
    // keeps the pixels and fires no event.
    if (width == Width() && height == Height() && !d->image.isNull())
        return;
    if (width == 0 || height == 0) {
        d->image = QImage();
    } else {
        QImage img(width, height, QtFormat(d->format));
        img.fill(Qt::white);
        if (!d->image.isNull()) {
            QPainter p(&img);
            // Source mode copies old pixels with their alpha instead of blending them onto the
            // white. Growing 50x50 to 80x60 keeps the old picture at the top left, with 30 white
            // columns to its right and 10 white rows below; shrinking cuts off the right and
            // bottom.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), d->image);
        }
        // The painter has ended with its block, so the image may be moved. Assigning into the same
        // member keeps its address, which the canvas relies on, but row pointers from ScanLine
        // become invalid.
        d->image = std::move(img);
    }
    Changed();
}

TPixelFormat TBitmap::PixelFormat() const { return d->format; }

void TBitmap::SetPixelFormat(TPixelFormat v)
{
    if (v == d->format)
        return;
    d->format = v;
    if (!d->image.isNull())
        d->image = d->image.convertToFormat(QtFormat(v));
    Changed();
}

TCanvas* TBitmap::Canvas()
{
    // Made on first use and then kept, so later calls answer the same canvas even after the image
    // was replaced.
    if (!d->canvas)
        d->canvas = MakeImageCanvas(&d->image);
    return d->canvas.get();
}

uint8_t* TBitmap::ScanLine(int y)
{
    if (y < 0 || y >= Height())
        throw EInvalidOperation("Scan line index out of range");
    return d->image.scanLine(y);
}

const uint8_t* TBitmap::ScanLine(int y) const
{
    if (y < 0 || y >= Height())
        throw EInvalidOperation("Scan line index out of range");
    // constScanLine reads without detaching, whereas scanLine first makes a private copy of pixel
    // data shared with another QImage.
    return d->image.constScanLine(y);
}

TColor TBitmap::TransparentColor() const
{
    if (d->transparentMode == tmFixed && d->transparentColor != clDefault)
        return d->transparentColor;
    // Without this test an empty image would be asked for row -1. A 16x16 image is read at (0,
    // 15).
    if (d->image.isNull())
        return clDefault;
    return FromQColor(d->image.pixelColor(0, d->image.height() - 1));
}

void TBitmap::SetTransparentColor(TColor v)
{
    d->transparentColor = v;
    // Choosing a colour also switches the mode, so no separate SetTransparentMode call is needed;
    // clDefault goes back to the corner pixel.
    d->transparentMode = v == clDefault ? tmAuto : tmFixed;
    Changed();
}

TTransparentMode TBitmap::TransparentMode() const { return d->transparentMode; }

void TBitmap::SetTransparentMode(TTransparentMode v)
{
    d->transparentMode = v;
    Changed();
}

void TBitmap::Assign(const TPersistent* source)
{
    if (!source) {
        d->image = QImage();
        Changed();
        return;
    }
    if (auto* b = dynamic_cast<const TBitmap*>(source)) {
        if (b == this)
            return;
        // A deep copy, so the two bitmaps share no pixel buffer.
        d->image = b->d->image.copy();
        d->format = b->d->format;
        d->transparentColor = b->d->transparentColor;
        d->transparentMode = b->d->transparentMode;
        // Set directly rather than through SetTransparent, so the whole assignment fires one
        // change event.
        FTransparent = b->FTransparent;
        Changed();
        return;
    }
    if (auto* i = dynamic_cast<const TIcon*>(source)) {
        d->format = pf32bit;
        d->image = i->Private()->image.convertToFormat(QImage::Format_ARGB32);
        Changed();
        return;
    }
    if (auto* pic = dynamic_cast<const TPicture*>(source)) {
        // An empty picture passes null here, which empties this bitmap.
        Assign(pic->Graphic());
        return;
    }
    if (auto* m = dynamic_cast<const TMetafile*>(source)) {
        // The metafile drawn on white at its own size (a huge one scaled down).
        d->format = pfDevice;
        d->image = QImage();
        if (!m->Empty()) {
            d->image = QImage(MetafileImageSize(m), QtFormat(pfDevice));
            d->image.fill(Qt::white);
            QPainter p(&d->image);
            PaintMetafile(&p, QRectF(d->image.rect()), m);
        }
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::LoadFromFile(const AnsiString& fileName)
{
    QImage img;
    // Loading goes into a local image, so a failure leaves the bitmap as it was.
    if (!img.load(FileName(fileName)))
        throw EFOpenError("Cannot open file \"" + fileName + "\"");
    // The format follows the file: a PNG with alpha becomes pf32bit, a JPEG pf24bit.
    d->format = img.hasAlphaChannel() ? pf32bit : pf24bit;
    d->image = img.convertToFormat(QtFormat(d->format));
    Changed();
}

void TBitmap::SaveToFile(const AnsiString& fileName) const
{
    // The file's extension names its format; any other name is refused rather than given
    // bytes of another format.
    const QString name = FileName(fileName);
    const char* fmt = nullptr;
    for (auto [ext, format] : {std::pair{".bmp", "BMP"}, {".png", "PNG"}, {".jpg", "JPG"}, {".jpeg", "JPG"}})
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive))
            fmt = format;
    if (!fmt)
        throw EFCreateError("Cannot create file \"" + fileName + "\": unknown image type");
    if (d->image.isNull() || !d->image.save(name, fmt))
        throw EFCreateError("Cannot create file \"" + fileName + "\"");
}

// --- icon --------------------------------------------------------------------------------------

TIcon::TIcon() : d(std::make_unique<TBitmapPrivate>()) { FTransparent = true; }
TIcon::~TIcon() = default;
int TIcon::Width() const { return d->image.width(); }
int TIcon::Height() const { return d->image.height(); }

void TIcon::Assign(const TPersistent* source)
{
    if (auto* i = dynamic_cast<const TIcon*>(source)) {
        d->image = i->d->image.copy();
        Changed();
        return;
    }
    if (auto* b = dynamic_cast<const TBitmap*>(source)) {
        // DrawableImage turns the bitmap's transparent colour into alpha, since an icon stores its
        // transparency in its pixels.
        d->image = DrawableImage(b).convertToFormat(QImage::Format_ARGB32);
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TIcon::LoadFromFile(const AnsiString& fileName)
{
    QImage img;
    if (!img.load(FileName(fileName)))
        throw EFOpenError("Cannot open file \"" + fileName + "\"");
    d->image = img.convertToFormat(QImage::Format_ARGB32);
    Changed();
}

void TIcon::SaveToFile(const AnsiString& fileName) const
{
    if (d->image.isNull() || !d->image.save(FileName(fileName), "PNG"))
        throw EFCreateError("Cannot create file \"" + fileName + "\"");
}

// --- picture -----------------------------------------------------------------------------------

TPicture::TPicture() = default;
// The handler captures this picture, so it is removed before the graphic is destroyed and cannot
// call into a picture that is going away.
TPicture::~TPicture()
{
    if (FGraphic)
        FGraphic->OnChange = nullptr;
}

// Takes ownership and destroys the previous graphic, so pointers got earlier from Graphic or
// Bitmap become invalid. Callers fill the graphic first; its own changes during filling are not
// forwarded, and listeners get one event.
void TPicture::Attach(std::unique_ptr<TGraphic> g)
{
    FGraphic = std::move(g);
    if (FGraphic)
        FGraphic->OnChange = [this](TObject*) {
            if (OnChange)
                OnChange(this);
        };
    if (OnChange)
        OnChange(this);
}

void TPicture::SetGraphic(const TGraphic* graphic)
{
    if (!graphic) {
        Attach(nullptr);
        return;
    }
    std::unique_ptr<TGraphic> copy;
    if (dynamic_cast<const TIcon*>(graphic))
        copy = std::make_unique<TIcon>();
    else if (dynamic_cast<const TMetafile*>(graphic))
        copy = std::make_unique<TMetafile>();
    else
        copy = std::make_unique<TBitmap>();
    // The copy is complete before Attach frees the old graphic, so a picture can be given its own
    // graphic.
    copy->Assign(graphic);
    // TIcon::Assign does not carry the flag over, so it is set here for every kind.
    copy->SetTransparent(graphic->Transparent());
    Attach(std::move(copy));
}

TBitmap* TPicture::Bitmap()
{
    if (auto* b = dynamic_cast<TBitmap*>(FGraphic.get()))
        return b;
    auto b = std::make_unique<TBitmap>();
    // Must come before Attach, which destroys the graphic being read. The conversion replaces the
    // picture's content for good, and later calls answer the same bitmap.
    if (FGraphic)
        b->Assign(FGraphic.get());
    Attach(std::move(b));
    return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::Assign(const TPersistent* source)
{
    if (!source) {
        SetGraphic(nullptr);
        return;
    }
    if (auto* p = dynamic_cast<const TPicture*>(source)) {
        SetGraphic(p->Graphic());
        return;
    }
    if (auto* g = dynamic_cast<const TGraphic*>(source)) {
        SetGraphic(g);
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::LoadFromFile(const AnsiString& fileName)
{
    const QString name = FileName(fileName);
    std::unique_ptr<TGraphic> g;
    // Case is ignored, so "chart.EMF" is loaded as a metafile too.
    if (name.endsWith(QLatin1String(".emf"), Qt::CaseInsensitive) || name.endsWith(QLatin1String(".wmf"), Qt::CaseInsensitive))
        g = std::make_unique<TMetafile>();
    else
        g = std::make_unique<TBitmap>();
    // An exception here leaves before Attach, and the unique_ptr frees the new graphic.
    g->LoadFromFile(fileName);
    Attach(std::move(g));
}
