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
    drawing.Forget();
}

TMetafile::TMetafile() : d(std::make_unique<TMetafilePrivate>()) {}
TMetafile::~TMetafile() = default;

int TMetafile::Width() const { return d->width; }
int TMetafile::Height() const { return d->height; }
bool TMetafile::Empty() const { return d->bytes.empty() || TGraphic::Empty(); }
bool TMetafile::Enhanced() const { return d->enhanced; }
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
