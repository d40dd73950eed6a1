// Metafile pictures: the bytes of an enhanced or a Windows metafile, checked record by record
// when they are loaded and played record by record onto the painter whenever the picture is
// drawn (UiMetafilePlay_p.h).

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QPainter>

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiMetafilePlay_p.h"
#include "platform/ui/UiMetafileRecords_p.h"
#include "platform/ui/UiMetafile_p.h"

using namespace ui_detail;

class TMetafilePrivate {
public:
    std::string bytes; // none: no picture
    bool enhanced = false;
    int width = 0, height = 0;
    std::string mapping; // a Windows metafile's: the records that map its frame
    QRectF frame;        // a Windows metafile's: the part of its drawing it shows
    TMetafileDrawing drawing; // the picture as last drawn
    mutable int vectors = -1; // whether it draws as vectors (DrawsAsVectors), -1 until asked

    /// Whether there is a picture to draw.
    bool Drawable() const { return !bytes.empty(); }
    /// Plays the records into `target`.
    void Draw(QPainter* painter, const QRectF& target) const;

    /// Reads `bytes`; raises EFOpenError (naming `fileName` when given) and keeps the previous
    /// metafile when they cannot be read.
    void Load(const std::string& bytes, const AnsiString& fileName);
};

namespace {

bool IsEnhanced(const std::string& b)
{
    using namespace emr::header;
    return b.size() >= kSize && MetaGet32(b, 0) == emr::kHeader && MetaGet32(b, kSignature) == kEmfSignature;
}

// Mix modes that do not read what is drawn: black, no-op, copy, white.
bool PlainMix(uint32_t mode) { return mode == 1 || mode == 11 || mode == 13 || mode == 16; }

// A ternary raster operation of the brush alone: it uses neither the source nor the destination.
bool BrushAlone(uint32_t rop)
{
    const uint32_t r = (rop >> 16) & 0xFF;
    return (((r >> 1) ^ r) & 0x55) == 0 && (((r >> 2) ^ r) & 0x33) == 0;
}

bool EnhancedAsVectors(const std::string& b)
{
    for (size_t at = 0; at + 8 <= b.size();) {
        const uint32_t type = MetaGet32(b, at), size = MetaGet32(b, at + 4);
        if (size < 8 || size > b.size() - at || type == emr::kEof)
            break;
        switch (type) {
        case emr::kSetRop2:
            if (size >= 12 && !PlainMix(MetaGet32(b, at + 8)))
                return false;
            break;
        case emr::kBitBlt:
        case emr::kStretchBlt:
            // A blit without a source bitmap fills with the brush.
            if (size < 100 || MetaGet32(b, at + emr::kBitBltSource.BmiSize) != 0 || !BrushAlone(MetaGet32(b, at + 40)))
                return false;
            break;
        case emr::kMaskBlt:
        case emr::kPlgBlt:
        case emr::kSetDIBitsToDevice:
        case emr::kStretchDIBits:
        case emr::kAlphaBlend:
        case emr::kTransparentBlt:
        case emr::kCreateMonoBrush:
        case emr::kCreateDibPatternBrush:
        case emr::kGradientFill:
        case emr::kInvertRgn: return false;
        default: break;
        }
        at += size;
    }
    return true;
}

bool WindowsAsVectors(const std::string& b)
{
    size_t at = b.size() >= 4 && MetaGet32(b, 0) == wmr::kPlaceableKey ? wmr::kPlaceableSize : 0;
    for (at += wmr::kHeaderSize; at + 6 <= b.size();) {
        const size_t size = size_t(MetaGet32(b, at)) * 2;
        const uint16_t function = MetaGet16(b, at + 4);
        if (size < 6 || size > b.size() - at || function == wmr::kEof)
            break;
        switch (function) {
        case wmr::kSetRop2:
            if (size >= 8 && !PlainMix(MetaGet16(b, at + 6)))
                return false;
            break;
        case wmr::kPatBlt:
            if (size < 10 || !BrushAlone(MetaGet32(b, at + 6)))
                return false;
            break;
        case wmr::kBitBlt:
        case wmr::kStretchBlt:
        case wmr::kDibBitBlt:
        case wmr::kDibStretchBlt:
        case wmr::kSetDibToDev:
        case wmr::kStretchDib:
        case wmr::kCreatePatternBrush:
        case wmr::kDibCreatePatternBrush:
        case wmr::kInvertRegion: return false;
        default: break;
        }
        at += size;
    }
    return true;
}

} // namespace

namespace ui_detail {

bool PaintMetafile(QPainter* painter, const QRectF& target, const TGraphic* graphic)
{
    auto* m = dynamic_cast<const TMetafile*>(graphic);
    if (!m)
        return false;
    if (m->Private()->Drawable() && !target.isEmpty()) {
        TMetafilePrivate* d = m->Private();
        d->drawing.Paint(painter, target, [d](QPainter* p, const QRectF& t) { d->Draw(p, t); });
    }
    return true;
}

QSize MetafileImageSize(const TMetafile* metafile)
{
    const double pixels = double(metafile->Width()) * metafile->Height();
    if (pixels <= double(kMaxMetafilePixels))
        return QSize(metafile->Width(), metafile->Height());
    const double scale = std::sqrt(double(kMaxMetafilePixels) / pixels);
    return QSize(std::max(1, int(metafile->Width() * scale)), std::max(1, int(metafile->Height() * scale)));
}

QImage MetafileImage(const TMetafile* metafile)
{
    QImage img(MetafileImageSize(metafile), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    PaintMetafile(&p, QRectF(img.rect()), metafile);
    return img;
}

} // namespace ui_detail

// --- metafile ----------------------------------------------------------------------------------

void TMetafilePrivate::Draw(QPainter* painter, const QRectF& target) const
{
    if (enhanced)
        PlayEnhanced(bytes, painter, target);
    else
        PlayWindows(bytes, mapping, frame, painter, target);
}

void TMetafilePrivate::Load(const std::string& data, const AnsiString& fileName)
{
    const AnsiString where = fileName.empty() ? AnsiString("Invalid metafile") : "Cannot open file \"" + fileName + "\"";
    const bool isEnhanced = IsEnhanced(data);
    // The framing first, then the player plays the records without drawing (those before a
    // damaged one: a fault it finds there is the first the file has).
    TMetafileRecords records;
    const bool framed = isEnhanced ? PrepareEnhanced(data, records) : PrepareWindows(data, records);
    TMfCheck check;
    check.End = records.End;
    if (isEnhanced)
        CheckEnhanced(data, check);
    else
        CheckWindows(data, check);
    if (check.Fault == TMfCheck::TooManySaves)
        throw EFOpenError(where + ": the metafile keeps more than " + AnsiString(std::to_string(kMaxSavedStates))
            + " device context states saved at once");
    if (!framed || check.Fault != TMfCheck::None)
        throw EFOpenError(where + ": the metafile records are damaged or incomplete");
    if (isEnhanced) {
        const int w = records.View.Width, h = records.View.Height;
        if (w <= 0 || h <= 0 || w > kMaxMetafileSide || h > kMaxMetafileSide)
            throw EFOpenError(where + ": the metafile cannot be drawn");
        bytes = data;
        enhanced = true;
        mapping.clear();
        frame = QRectF();
        width = w;
        height = h;
        vectors = -1;
        drawing.Forget();
        return;
    }
    // The frame: the window the records start with, or without one what they draw. A picture
    // without a size of its own takes the frame in points when it is small, else in twips.
    const QRectF shown = check.Frame;
    int w = records.View.Width, h = records.View.Height;
    if (!(shown.width() > 0 && shown.height() > 0))
        throw EFOpenError(where + ": the metafile cannot be drawn");
    if (w <= 0 || h <= 0) {
        const double perInch = shown.width() * shown.height() < 1024.0 * 1024.0 ? 72 : 1440;
        w = int(std::min(shown.width() * ScreenPixelsPerInch / perInch, double(kMaxMetafileSide + 1)));
        h = int(std::min(shown.height() * ScreenPixelsPerInch / perInch, double(kMaxMetafileSide + 1)));
    }
    if (w <= 0 || h <= 0 || w > kMaxMetafileSide || h > kMaxMetafileSide)
        throw EFOpenError(where + ": the metafile cannot be drawn");
    bytes = data;
    enhanced = false;
    mapping = check.Mapping;
    frame = shown;
    width = w;
    height = h;
    vectors = -1;
    drawing.Forget();
}

TMetafile::TMetafile() : d(std::make_unique<TMetafilePrivate>()) {}
TMetafile::~TMetafile() = default;

int TMetafile::Width() const { return d->width; }
int TMetafile::Height() const { return d->height; }
bool TMetafile::Empty() const { return d->bytes.empty() || TGraphic::Empty(); }
bool TMetafile::Enhanced() const { return d->enhanced; }

bool TMetafile::DrawsAsVectors() const
{
    if (d->vectors < 0)
        d->vectors = d->enhanced ? EnhancedAsVectors(d->bytes) : WindowsAsVectors(d->bytes);
    return d->vectors != 0;
}
const std::string& TMetafile::Bytes() const { return d->bytes; }

void TMetafile::LoadFromBytes(const std::string& bytes)
{
    d->Load(bytes, {});
    Changed();
}

void TMetafile::Assign(const TPersistent* source)
{
    auto* m = dynamic_cast<const TMetafile*>(source);
    if (!m) {
        TGraphic::Assign(source);
        return;
    }
    if (m == this)
        return;
    d->bytes = m->d->bytes;
    d->enhanced = m->d->enhanced;
    d->width = m->d->width;
    d->height = m->d->height;
    d->mapping = m->d->mapping;
    d->frame = m->d->frame;
    d->vectors = m->d->vectors;
    d->drawing.Forget();
    Changed();
}

void TMetafile::LoadFromFile(const AnsiString& fileName)
{
    QFile f(ToQ(fileName));
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError("Cannot open file \"" + fileName + "\"");
    const QByteArray data = f.readAll();
    d->Load(data.toStdString(), fileName);
    Changed();
}

void TMetafile::SaveToFile(const AnsiString& fileName) const
{
    const QString name = ToQ(fileName);
    for (const char* ext : {".bmp", ".png", ".jpg", ".jpeg"})
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive))
            throw EFCreateError("Cannot create file \"" + fileName + "\": a metafile is no raster image");
    QFile f(name);
    if (Empty() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(d->bytes.data(), qint64(d->bytes.size())) != qint64(d->bytes.size()))
        throw EFCreateError("Cannot create file \"" + fileName + "\"");
}
