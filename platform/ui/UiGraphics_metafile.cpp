// Metafile pictures: the bytes of an enhanced or a Windows metafile, checked record by record,
// converted to SVG (libemf2svg for enhanced metafiles, libwmf's SVG device for Windows ones)
// and drawn with Qt's SVG renderer.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include <QFile>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

class TMetafilePrivate {
public:
    std::string bytes;
    bool enhanced = false;
    int width = 0, height = 0;
    QByteArray svg;
    std::unique_ptr<QSvgRenderer> renderer;

    /// Reads and converts `bytes`; raises EFOpenError (naming `fileName` when given) and keeps
    /// the previous metafile when they cannot be read.
    void Load(const std::string& bytes, const AnsiString& fileName);
};

namespace {

uint32_t Get32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t Get16(const std::string& b, size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
int GetI32(const std::string& b, size_t at) { return int(int32_t(Get32(b, at))); }
int GetI16(const std::string& b, size_t at) { return int(int16_t(Get16(b, at))); }

constexpr uint32_t kEmrHeader = 1, kEmrEof = 14, kEmfSignature = 0x464D4520; // " EMF"
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// A larger picture comes from a damaged header: no screen or page is that large.
constexpr int kMaxSide = 32767;
constexpr size_t kEmfHeaderSize = 88, kPlaceableSize = 22, kWmfHeaderSize = 18;

bool IsEnhanced(const std::string& b)
{
    return b.size() >= kEmfHeaderSize && Get32(b, 0) == kEmrHeader && Get32(b, 40) == kEmfSignature;
}

// The length of an enhanced metafile up to and with its end record; 0 when a record runs past
// the bytes or the end record is missing. The converters trust record sizes, so nothing that
// fails here reaches them.
size_t EnhancedLength(const std::string& b)
{
    for (size_t at = 0; at + 8 <= b.size();) {
        const uint32_t type = Get32(b, at), size = Get32(b, at + 4);
        if (size < 8 || size % 4 != 0 || size > b.size() - at)
            return 0;
        if (at == 0 && size < kEmfHeaderSize)
            return 0;
        at += size;
        if (type == kEmrEof)
            return at;
    }
    return 0;
}

// The same for a Windows metafile after its optional placeable header: the standard header,
// then records whose sizes count 16-bit words, up to the end record (function 0).
size_t WindowsLength(const std::string& b)
{
    const size_t start = b.size() >= 4 && Get32(b, 0) == kPlaceableKey ? kPlaceableSize : 0;
    if (b.size() < start + kWmfHeaderSize)
        return 0;
    const uint16_t type = Get16(b, start), headerWords = Get16(b, start + 2), version = Get16(b, start + 4);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300))
        return 0;
    for (size_t at = start + kWmfHeaderSize; at + 6 <= b.size();) {
        const uint64_t size = uint64_t(Get32(b, at)) * 2;
        const uint16_t function = Get16(b, at + 4);
        if (size < 6 || size > b.size() - at)
            return 0;
        at += size_t(size);
        if (function == 0)
            return at;
    }
    return 0;
}

int Round(double v) { return int(std::lround(v)); }

// libemf2svg draws in pixels of the metafile's reference device, shifted by a translation of its
// own, and sizes the document by the drawing's bounds; the picture is the frame, so the view box
// is the frame in those pixels.
QRectF EnhancedViewBox(const std::string& b, const std::string& svg)
{
    const double mmX = GetI32(b, 80), mmY = GetI32(b, 84);
    if (mmX <= 0 || mmY <= 0)
        return QRectF();
    const double sx = GetI32(b, 72) / (mmX * 100), sy = GetI32(b, 76) / (mmY * 100);
    double tx = 0, ty = 0;
    static const QRegularExpression shift(R"(translate\(\s*([-0-9.]+)\s*,\s*([-0-9.]+)\s*\))");
    if (const QRegularExpressionMatch m = shift.match(QString::fromStdString(svg)); m.hasMatch()) {
        tx = m.captured(1).toDouble();
        ty = m.captured(2).toDouble();
    }
    return QRectF(GetI32(b, 24) * sx + tx, GetI32(b, 28) * sy + ty, (GetI32(b, 32) - GetI32(b, 24)) * sx,
                  (GetI32(b, 36) - GetI32(b, 28)) * sy);
}

std::string EnhancedToSvg(std::string bytes)
{
    generatorOptions options {};
    options.nameSpace = nullptr; // a prefix would be allocated and never freed
    options.svgDelimiter = true;
    options.emfplus = true;
    char* out = nullptr;
    size_t length = 0;
    const int ok = emf2svg(bytes.data(), bytes.size(), &out, &length, &options);
    std::string svg = ok && out ? std::string(out, length) : std::string();
    free(out);
    return svg;
}

// libwmf and libuemf both export "wmf_free"; libwmf works only when the program finds libwmf's
// own first (the link order in CMakeLists.txt sees to it). Otherwise Windows metafiles are
// refused rather than crash.
bool LibwmfFindsItsOwnFree()
{
    static const bool ok = [] {
        void* lite = dlopen("libwmflite-0.2.so.7", RTLD_LAZY | RTLD_NOLOAD);
        if (!lite)
            return false;
        const bool same = dlsym(lite, "wmf_free") == dlsym(RTLD_DEFAULT, "wmf_free");
        dlclose(lite);
        return same;
    }();
    return ok;
}

// libwmf frees everything it allocated with the API object, the SVG text too.
struct TWmfApi {
    wmfAPI* api = nullptr;
    ~TWmfApi()
    {
        if (api)
            wmf_api_destroy(api);
    }
};

std::string WindowsToSvg(std::string bytes, int& width, int& height)
{
    if (!LibwmfFindsItsOwnFree())
        return {};
    wmfAPI_Options options {};
    options.function = wmf_svg_function;
    TWmfApi w;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&w.api, flags, &options) != wmf_E_None)
        return {};
    wmfD_Rect bbox {};
    if (wmf_mem_open(w.api, reinterpret_cast<unsigned char*>(bytes.data()), long(bytes.size())) != wmf_E_None
        || wmf_scan(w.api, 0, &bbox) != wmf_E_None)
        return {};
    unsigned int dw = 0, dh = 0;
    if (wmf_display_size(w.api, &dw, &dh, ScreenPixelsPerInch, ScreenPixelsPerInch) != wmf_E_None || !dw || !dh)
        return {};
    if (width <= 0 || height <= 0) {
        width = int(dw);
        height = int(dh);
    }
    wmf_svg_t* svg = WMF_SVG_GetData(w.api);
    svg->bbox = bbox;
    svg->width = dw;
    svg->height = dh;
    svg->flags |= WMF_SVG_INLINE_IMAGES;
    svg->out = wmf_stream_create(w.api, nullptr);
    if (!svg->out)
        return {};
    const wmf_error_t played = wmf_play(w.api, 0, &bbox);
    char* text = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(w.api, svg->out, &text, &length);
    svg->out = nullptr;
    if (played != wmf_E_None || !text)
        return {};
    return std::string(text, length);
}

} // namespace

namespace ui_detail {

bool PaintMetafile(QPainter* painter, const QRectF& target, const TGraphic* graphic)
{
    auto* m = dynamic_cast<const TMetafile*>(graphic);
    if (!m)
        return false;
    if (m->Private()->renderer && !target.isEmpty())
        m->Private()->renderer->render(painter, target);
    return true;
}

QImage MetafileImage(const TMetafile* metafile)
{
    QImage img(metafile->Width(), metafile->Height(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    PaintMetafile(&p, QRectF(img.rect()), metafile);
    return img;
}

} // namespace ui_detail

// --- metafile ----------------------------------------------------------------------------------

void TMetafilePrivate::Load(const std::string& data, const AnsiString& fileName)
{
    const AnsiString where = fileName.empty() ? AnsiString("Invalid metafile") : "Cannot open file \"" + fileName + "\"";
    const bool isEnhanced = IsEnhanced(data);
    const size_t length = isEnhanced ? EnhancedLength(data) : WindowsLength(data);
    if (length == 0)
        throw EFOpenError(where + ": the metafile records are damaged or incomplete");
    const std::string records = data.substr(0, length);
    int w = 0, h = 0;
    std::string text;
    if (isEnhanced) {
        // The frame is in 0.01 mm; without one the bounds in device pixels (inclusive) count.
        w = Round((GetI32(data, 32) - GetI32(data, 24)) * double(ScreenPixelsPerInch) / 2540);
        h = Round((GetI32(data, 36) - GetI32(data, 28)) * double(ScreenPixelsPerInch) / 2540);
        if (w <= 0 || h <= 0) {
            w = GetI32(data, 16) - GetI32(data, 8) + 1;
            h = GetI32(data, 20) - GetI32(data, 12) + 1;
        }
        text = EnhancedToSvg(records);
    } else {
        // The placeable header gives the size in units of its own per inch.
        if (Get32(data, 0) == kPlaceableKey && Get16(data, 14) > 0) {
            const double inch = Get16(data, 14);
            w = Round((GetI16(data, 10) - GetI16(data, 6)) * ScreenPixelsPerInch / inch);
            h = Round((GetI16(data, 12) - GetI16(data, 8)) * ScreenPixelsPerInch / inch);
        }
        text = WindowsToSvg(records, w, h);
    }
    QByteArray converted = QByteArray::fromStdString(text);
    auto r = std::make_unique<QSvgRenderer>(converted);
    if (isEnhanced && r->isValid())
        r->setViewBox(EnhancedViewBox(data, text));
    if (converted.isEmpty() || !r->isValid() || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        throw EFOpenError(where + ": the metafile cannot be drawn");
    bytes = data;
    enhanced = isEnhanced;
    width = w;
    height = h;
    svg = std::move(converted);
    renderer = std::move(r);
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
    d->svg = m->d->svg;
    d->renderer = m->Empty() ? nullptr : std::make_unique<QSvgRenderer>(d->svg);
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
