// Metafile pictures: the bytes of an enhanced or a Windows metafile, checked record by record,
// converted to SVG (libemf2svg for enhanced metafiles, libwmf's SVG device for Windows ones)
// and drawn with Qt's SVG renderer. The converters print their numbers with the C library, so
// they run in the "C" locale whatever the program's locale is.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>

#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QSvgRenderer>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/font.h>
#include <libwmf/ipa.h>
#include <libwmf/svg.h>

#include "platform/rtl/RtlCLocale.h"
#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiMetafile_p.h"

using namespace ui_detail;

class TMetafilePrivate {
public:
    std::string bytes;
    bool enhanced = false;
    int width = 0, height = 0;
    QByteArray svg;
    QRectF viewBox; // the part of the SVG that is the picture (none: the whole document)
    std::unique_ptr<QSvgRenderer> renderer;

    /// Reads and converts `bytes`; raises EFOpenError (naming `fileName` when given) and keeps
    /// the previous metafile when they cannot be read.
    void Load(const std::string& bytes, const AnsiString& fileName);
};

namespace {

constexpr uint32_t kEmrHeader = 1, kEmfSignature = 0x464D4520; // " EMF"
constexpr size_t kEmfHeaderSize = 88;

bool IsEnhanced(const std::string& b)
{
    return b.size() >= kEmfHeaderSize && MetaGet32(b, 0) == kEmrHeader && MetaGet32(b, 40) == kEmfSignature;
}

std::string EnhancedToSvg(std::string bytes)
{
    // Zeros past the bytes libemf2svg is given: it reads an EMF+ record's header, and fixed
    // fields of some records, before it checks them against the end.
    constexpr size_t kGuard = 256;
    const size_t size = bytes.size();
    bytes.resize(size + kGuard, '\0');
    generatorOptions options {};
    options.nameSpace = nullptr; // a prefix would be allocated and never freed
    options.svgDelimiter = true;
    options.emfplus = true;
    char* out = nullptr;
    size_t length = 0;
    int ok = 0;
    {
        const rtl::TCLocaleScope c;
        ok = emf2svg(bytes.data(), size, &out, &length, &options);
    }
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

// libwmf's texts: it reads the records through this stream of ours, so that when it measures or
// draws a text, the stream stands just past the record that holds it, and that record's text (the
// records hold stand-ins) is measured and written as itself. A text libwmf places character by
// character (with a width each) is written one byte's characters at a time.
class TWmfTexts {
public:
    TWmfTexts(const std::string& bytes, const std::vector<TMetafileText>& texts) : FBytes(bytes), FTexts(texts) {}

    /// Reads the records through the stream and takes over measuring and drawing texts; false
    /// when libwmf has no SVG text drawing to take over.
    bool Install(wmfAPI* api)
    {
        auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
        auto* fonts = static_cast<wmfFontData*>(api->font_data);
        if (!functions || !functions->draw_text || !fonts || !fonts->stringwidth)
            return false;
        FDraw = functions->draw_text;
        functions->draw_text = &TWmfTexts::Draw;
        fonts->stringwidth = &TWmfTexts::Width;
        api->user_data = this;
        return wmf_bbuf_input(api, &TWmfTexts::Read, &TWmfTexts::Seek, &TWmfTexts::Tell, this) == wmf_E_None;
    }
    /// From here on libwmf draws (before, it takes the drawing's bounds).
    void Drawing() { FDrawing = true; }

private:
    static int Read(void* context)
    {
        auto* self = static_cast<TWmfTexts*>(context);
        return self->FAt < self->FBytes.size() ? uint8_t(self->FBytes[self->FAt++]) : EOF;
    }
    static int Seek(void* context, long position)
    {
        auto* self = static_cast<TWmfTexts*>(context);
        if (position < 0 || size_t(position) > self->FBytes.size())
            return -1;
        self->FAt = size_t(position);
        return 0;
    }
    static long Tell(void* context) { return long(static_cast<TWmfTexts*>(context)->FAt); }

    // The text of the record libwmf is at, or none.
    const TMetafileText* Current() const
    {
        auto it = std::lower_bound(FTexts.begin(), FTexts.end(), FAt,
            [](const TMetafileText& t, size_t at) { return t.RecordEnd < at; });
        return it != FTexts.end() && it->RecordEnd == FAt ? &*it : nullptr;
    }
    // What libwmf is given of the current text: the whole of it, or (a string of one byte) the
    // characters of the byte it is at.
    QString Part(const TMetafileText* t, const char* given) const
    {
        if (!t)
            return {};
        return std::strlen(given) == t->Units ? t->Text : t->Unit(FDrawnRecord == FAt ? FPiece : 0);
    }

    // A whole text, when drawn, is as many times its width as the walk says (libwmf's alignment).
    static float Width(wmfAPI* api, wmfFont* font, char* given)
    {
        auto* self = static_cast<TWmfTexts*>(api->user_data);
        const TMetafileText* t = self->Current();
        const float width = self->Measured(font, t, given);
        return t && self->FDrawing && std::strlen(given) == t->Units ? float(t->DrawnWidthFactor) * width : width;
    }
    // The width of what libwmf is given of a text, in a font 1 unit high, as Qt's SVG renderer
    // draws it (in the font family, style and weight libwmf's SVG device writes for the font).
    float Measured(wmfFont* font, const TMetafileText* t, const char* given)
    {
        const QString text = DrawnText(Part(t, given));
        if (text.isEmpty())
            return 0;
        const char* psName = WMF_FONT_PSNAME(font);
        const QString key = QString::fromLatin1(psName ? psName : "") + u'\n' + text;
        if (auto it = FWidths.constFind(key); it != FWidths.constEnd())
            return it.value();
        // The fonts libwmf's SVG device knows, by their PostScript names; any other is Times.
        const struct {
            const char* name;
            const char* family;
            bool italic, bold;
        } known[] = {{"Courier", "Courier", false, false}, {"Courier-Oblique", "Courier", true, false},
            {"Courier-Bold", "Courier", false, true}, {"Courier-BoldOblique", "Courier", true, true},
            {"Helvetica", "Helvetica", false, false}, {"Helvetica-Oblique", "Helvetica", true, false},
            {"Helvetica-Bold", "Helvetica", false, true}, {"Helvetica-BoldOblique", "Helvetica", true, true},
            {"Times-Roman", "Times", false, false}, {"Times-Italic", "Times", true, false},
            {"Times-Bold", "Times", false, true}, {"Times-BoldItalic", "Times", true, true},
            {"Symbol", "Symbol", false, false}};
        QFont f(QStringLiteral("Times"));
        for (const auto& k : known)
            if (psName && std::strcmp(psName, k.name) == 0) {
                f = QFont(QString::fromLatin1(k.family));
                f.setItalic(k.italic);
                f.setBold(k.bold);
            }
        constexpr int kSize = 1000;
        f.setPixelSize(kSize);
        f.setHintingPreference(QFont::PreferNoHinting);
        const float width = float(QFontMetricsF(f).horizontalAdvance(text) / kSize);
        if (FWidths.size() >= 65536)
            FWidths.clear();
        FWidths.insert(key, width);
        return width;
    }

    static void Draw(wmfAPI* api, wmfDrawText_t* drawn)
    {
        auto* self = static_cast<TWmfTexts*>(api->user_data);
        if (self->FDrawnRecord != self->FAt) {
            self->FDrawnRecord = self->FAt;
            self->FPiece = 0;
        }
        std::string text = XmlText(self->Part(self->Current(), drawn->str));
        ++self->FPiece;
        char* given = drawn->str;
        drawn->str = text.data();
        self->FDraw(api, drawn);
        drawn->str = given;
    }

    const std::string& FBytes;
    const std::vector<TMetafileText>& FTexts;
    size_t FAt = 0;
    void (*FDraw)(wmfAPI*, wmfDrawText_t*) = nullptr;
    // The record whose text libwmf draws, and how many of its pieces it has drawn.
    size_t FDrawnRecord = size_t(-1), FPiece = 0;
    bool FDrawing = false;
    QHash<QString, float> FWidths;
};

// libwmf frees everything it allocated with the API object, the SVG text too.
struct TWmfApi {
    wmfAPI* api = nullptr;
    ~TWmfApi()
    {
        if (api)
            wmf_api_destroy(api);
    }
};

// The SVG of a Windows metafile's records drawn in their view's size (none: the size libwmf
// guesses, set here), its texts put in by their records. The view box, in the records' units, is
// what the picture shows; without one, the drawing's bounds are.
std::string WindowsToSvg(TMetafileRecords& records)
{
    if (!LibwmfFindsItsOwnFree())
        return {};
    const rtl::TCLocaleScope c;
    wmfAPI_Options options {};
    options.function = wmf_svg_function;
    TWmfTexts textsOfRecords(records.Bytes, records.Texts); // outlives the API, which reads through it
    TWmfApi w;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&w.api, flags, &options) != wmf_E_None)
        return {};
    wmfD_Rect bbox {};
    if (!textsOfRecords.Install(w.api) || wmf_scan(w.api, 0, &bbox) != wmf_E_None)
        return {};
    wmfD_Rect frame = bbox;
    if (const QRectF& box = records.View.ViewBox; !box.isEmpty())
        frame = {{float(box.left()), float(box.top())}, {float(box.right()), float(box.bottom())}};
    int& width = records.View.Width;
    int& height = records.View.Height;
    if (width <= 0 || height <= 0) {
        // No size of its own: libwmf's guess, the frame in points when it is small, else in twips.
        const double w = frame.BR.x - frame.TL.x, h = frame.BR.y - frame.TL.y;
        if (!(w > 0 && h > 0)) // no drawing, or bounds libwmf could not work out (NaN)
            return {};
        const double perInch = w * h < 1024.0 * 1024.0 ? 72 : 1440;
        width = int(std::min(w * ScreenPixelsPerInch / perInch, double(kMaxMetafileSide + 1)));
        height = int(std::min(h * ScreenPixelsPerInch / perInch, double(kMaxMetafileSide + 1)));
    }
    if (width <= 0 || height <= 0)
        return {};
    wmf_svg_t* svg = WMF_SVG_GetData(w.api);
    svg->bbox = frame;
    svg->width = unsigned(width);
    svg->height = unsigned(height);
    svg->flags |= WMF_SVG_INLINE_IMAGES;
    // The SVG goes into a string of ours: libwmf's own memory stream grows by a fixed step.
    std::string text;
    wmfStream out {&text,
        [](char* part, void* context) {
            try {
                static_cast<std::string*>(context)->append(part);
                return 0;
            } catch (...) {
                return EOF;
            }
        },
        [](void* context) {
            static_cast<std::string*>(context)->clear();
            return 0;
        }};
    svg->out = &out;
    textsOfRecords.Drawing();
    const wmf_error_t played = wmf_play(w.api, 0, &bbox);
    svg->out = nullptr;
    if (played != wmf_E_None)
        return {};
    return text;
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

void TMetafilePrivate::Load(const std::string& data, const AnsiString& fileName)
{
    const AnsiString where = fileName.empty() ? AnsiString("Invalid metafile") : "Cannot open file \"" + fileName + "\"";
    const bool isEnhanced = IsEnhanced(data);
    TMetafileRecords records;
    if (!(isEnhanced ? PrepareEnhanced(data, records) : PrepareWindows(data, records)))
        throw EFOpenError(where + ": the metafile records are damaged or incomplete");
    int w = 0, h = 0;
    std::string text;
    if (isEnhanced) {
        w = records.View.Width;
        h = records.View.Height;
        if (w && h)
            text = PutTextsBack(EnhancedToSvg(records.Bytes), records.Texts);
    } else {
        text = WindowsToSvg(records);
        w = records.View.Width;
        h = records.View.Height;
    }
    QByteArray converted = QByteArray::fromStdString(text);
    auto r = std::make_unique<QSvgRenderer>(converted);
    const QRectF box = isEnhanced ? records.View.ViewBox : QRectF();
    if (!box.isNull())
        r->setViewBox(box);
    if (converted.isEmpty() || !r->isValid() || w <= 0 || h <= 0 || w > kMaxMetafileSide || h > kMaxMetafileSide)
        throw EFOpenError(where + ": the metafile cannot be drawn");
    bytes = data;
    enhanced = isEnhanced;
    width = w;
    height = h;
    svg = std::move(converted);
    viewBox = box;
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
    d->viewBox = m->d->viewBox;
    d->renderer = m->Empty() ? nullptr : std::make_unique<QSvgRenderer>(d->svg);
    if (d->renderer && !d->viewBox.isNull())
        d->renderer->setViewBox(d->viewBox);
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
