// Metafile pictures: the bytes of an enhanced or a Windows metafile, checked record by record,
// converted to SVG (libemf2svg for enhanced metafiles, libwmf's SVG device for Windows ones)
// and drawn with Qt's SVG renderer. The converters print their numbers with the C library, so
// they run in the "C" locale whatever the program's locale is.

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <string_view>
#include <utility>

#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <libwmf/api.h>
#include <libwmf/font.h>
#include <libwmf/ipa.h>
#include <libwmf/macro.h>
#include <libwmf/svg.h>

#include "platform/rtl/RtlCLocale.h"
#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiMetafilePlayer_p.h"
#include "platform/ui/UiMetafile_p.h"

using namespace ui_detail;

// A run of an SVG's shapes with the same clip, drawn by a renderer of its own (Qt's SVG renderer
// draws no clip).
struct TMetafilePart {
    std::unique_ptr<QSvgRenderer> Renderer;
    QPainterPath Clip;
    bool Clipped = false;
};

class TMetafilePrivate {
public:
    std::string bytes;
    bool enhanced = false;
    int width = 0, height = 0;
    QByteArray svg;
    QRectF viewBox; // the part of the SVG that is the picture (none: the whole document)
    std::unique_ptr<QSvgRenderer> renderer;
    std::vector<TMetafilePart> parts; // none: the renderer draws it all
    TMetafileDrawing drawing; // the picture as last drawn
    bool played = false; // played record by record from `bytes`
    std::string mapping; // a Windows metafile's: the records that map its frame
    QRectF frame;        // a Windows metafile's: the part of its drawing it shows

    /// Whether there is a picture to draw.
    bool Drawable() const { return played || renderer; }

    /// Makes `parts` from the SVG and view box.
    void Split();
    /// Draws the parts, each in its clip.
    void DrawParts(QPainter* painter, const QRectF& target) const;
    /// Draws the picture into `target`: its parts, or the whole SVG.
    void Draw(QPainter* painter, const QRectF& target) const;

    /// Reads and converts `bytes`; raises EFOpenError (naming `fileName` when given) and keeps
    /// the previous metafile when they cannot be read.
    void Load(const std::string& bytes, const AnsiString& fileName);
};

namespace {

constexpr uint32_t kEmrHeader = 1, kEmfSignature = 0x464D4520; // " EMF"
constexpr size_t kEmfHeaderSize = 88, kEmfSignatureAt = 40;

bool IsEnhanced(const std::string& b)
{
    return b.size() >= kEmfHeaderSize && MetaGet32(b, 0) == kEmrHeader && MetaGet32(b, kEmfSignatureAt) == kEmfSignature;
}

/// A converter's SVG and the picture's size in pixels (none: the picture cannot be drawn).
struct TConverted {
    std::string Svg;
    int Width = 0, Height = 0;
};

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

    /// What libwmf does with the records: takes the drawing's bounds, plays them to measure the
    /// texts it would misplace, or draws.
    enum class TPass { Scan, Measure, Draw };

    /// Reads the records through the stream and takes over measuring and drawing texts; false
    /// when libwmf has no SVG text drawing to take over. The API's user data is to lead to this
    /// object (TWmfPlayer).
    bool Install(wmfAPI* api)
    {
        auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
        auto* fonts = static_cast<wmfFontData*>(api->font_data);
        if (!functions || !functions->draw_text || !fonts || !fonts->stringwidth)
            return false;
        FDraw = functions->draw_text;
        functions->draw_text = &TWmfTexts::Draw;
        fonts->stringwidth = &TWmfTexts::Width;
        return wmf_bbuf_input(api, &TWmfTexts::Read, &TWmfTexts::Seek, &TWmfTexts::Tell, this) == wmf_E_None;
    }
    void Pass(TPass pass)
    {
        FPass = pass;
        FDrawnRecord = size_t(-1);
    }
    /// Whether a text libwmf would place as centred on its point is aligned right: its bounds are
    /// then measured in a pass of their own.
    bool AnyAlignedRight() const
    {
        return std::any_of(FTexts.begin(), FTexts.end(), [](const TMetafileText& t) { return t.DrawnWidthFactor != 1; });
    }
    /// The bounds the measuring pass found of the texts aligned right (none: TL beyond BR).
    const wmfD_Rect& AlignedRightBounds() const { return FRightBounds; }

private:
    static TWmfTexts* Of(wmfAPI* api);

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
    // libwmf's bounds would count a text aligned right as centred on its point, so they take its
    // point alone, and the measuring pass the rest.
    static float Width(wmfAPI* api, wmfFont* font, char* given)
    {
        TWmfTexts* self = Of(api);
        const TMetafileText* t = self->Current();
        const float width = self->Measured(font, t, given);
        if (!t || std::strlen(given) != t->Units || t->DrawnWidthFactor == 1)
            return width;
        return self->FPass == TPass::Scan ? 0 : float(t->DrawnWidthFactor) * width;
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

    // The box a text aligned right covers, from the box libwmf gives it as twice as wide and
    // centred on its point: up 0.77 and down 0.23 of the font's height (u: its width along the
    // baseline, v: its height across it).
    void AddRightBounds(const wmfDrawText_t* drawn)
    {
        const auto& b = drawn->bbox;
        const double px = (b.TR.x + b.BL.x) / 2, py = (b.TR.y + b.BL.y) / 2;
        const double vx = b.BR.x - b.TR.x, vy = b.BR.y - b.TR.y;
        const double ux = b.TR.x - px + 0.77 * vx, uy = b.TR.y - py + 0.77 * vy;
        for (const auto& [along, across] : {std::pair {-1.0, -0.77}, {-1.0, 0.23}, {0.0, -0.77}, {0.0, 0.23}}) {
            const float x = float(px + along * ux + across * vx), y = float(py + along * uy + across * vy);
            FRightBounds.TL = {std::min(FRightBounds.TL.x, x), std::min(FRightBounds.TL.y, y)};
            FRightBounds.BR = {std::max(FRightBounds.BR.x, x), std::max(FRightBounds.BR.y, y)};
        }
    }

    static void Draw(wmfAPI* api, wmfDrawText_t* drawn)
    {
        TWmfTexts* self = Of(api);
        const TMetafileText* t = self->Current();
        if (self->FPass == TPass::Measure) {
            if (t && std::strlen(drawn->str) == t->Units && t->DrawnWidthFactor != 1)
                self->AddRightBounds(drawn);
            return;
        }
        if (self->FDrawnRecord != self->FAt) {
            self->FDrawnRecord = self->FAt;
            self->FPiece = 0;
        }
        std::string text = XmlText(self->Part(t, drawn->str));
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
    TPass FPass = TPass::Scan;
    wmfD_Rect FRightBounds {{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
    QHash<QString, float> FWidths;
};

// Arcs as Windows draws them where libwmf's SVG device draws them otherwise (the walk has put
// their boxes in order and their ends within them). libwmf gives an arc's ends from the centre
// of its box, and its SVG device takes them for the points where the arc starts and ends; Windows
// starts and ends it where the rays through them meet the ellipse. The SVG device draws from the
// ray of the record's end clockwise to the ray of its start, always as less than half the
// ellipse, and an arc whose ends share an x or a y as the whole ellipse, filled: an open arc is
// drawn unfilled, and in two halves when it is half or more; ends that share an x or a y are
// moved apart along the ellipse. (A polyline is written unfilled by the stream, WindowsToSvg.)
class TWmfShapes {
public:
    void Install(wmfAPI* api)
    {
        auto* f = static_cast<wmfFunctionReference*>(api->function_reference);
        FArc = std::exchange(f->draw_arc, &Arc);
        FChord = std::exchange(f->draw_chord, &Chord);
        FPie = std::exchange(f->draw_pie, &Pie);
    }

private:
    using TDrawArc = void (*)(wmfAPI*, wmfDrawArc_t*);
    static TWmfShapes* Of(wmfAPI* api);

    // The angles of an arc's ends (from the centre, in the device's units), drawn from `from`
    // clockwise by `sweep`; false for a box of no size.
    struct TArc {
        double cx, cy, rx, ry, from, sweep;
        wmfD_Coord At(double angle) const
        {
            return {float(cx + rx * std::cos(angle)), float(cy + ry * std::sin(angle))};
        }
    };
    static bool ArcOf(wmfDrawArc_t* a, TArc& arc)
    {
        arc = {(a->TL.x + a->BR.x) / 2.0, (a->TL.y + a->BR.y) / 2.0, (a->BR.x - a->TL.x) / 2.0,
            (a->BR.y - a->TL.y) / 2.0, 0, 0};
        if (!(arc.rx > 0 && arc.ry > 0))
            return false;
        auto angle = [&](const wmfD_Coord& p) { return std::atan2(p.y / arc.ry, p.x / arc.rx); };
        arc.from = angle(a->start);
        arc.sweep = std::remainder(angle(a->end) - arc.from, 2 * M_PI);
        if (arc.sweep < 0)
            arc.sweep += 2 * M_PI;
        return true;
    }
    // Draws the arc from `from` by `sweep` (none: the whole ellipse).
    static void Draw(TDrawArc draw, wmfAPI* api, wmfDrawArc_t* a, const TArc& arc, double from, double sweep)
    {
        a->start = arc.At(from);
        a->end = arc.At(from + sweep);
        if (sweep == 0) {
            a->end = a->start;
        } else {
            // Not the whole ellipse: the end goes back along it until the ends share neither,
            // so that the part drawn stays the part between the rays (half an ellipse too).
            auto shared = [a] { return a->start.x == a->end.x || a->start.y == a->end.y; };
            for (double back = 1e-3; shared() && back < 0.1; back *= 2)
                a->end = arc.At(from + sweep * (1 - back));
            if (a->start.x == a->end.x)
                a->end.x += float(1e-3 * arc.rx);
            if (a->start.y == a->end.y)
                a->end.y += float(1e-3 * arc.ry);
        }
        draw(api, a);
    }
    static void Closed(TDrawArc draw, wmfAPI* api, wmfDrawArc_t* a)
    {
        TArc arc;
        if (draw && ArcOf(a, arc))
            Draw(draw, api, a, arc, arc.from, arc.sweep);
    }
    static void Chord(wmfAPI* api, wmfDrawArc_t* a) { Closed(Of(api)->FChord, api, a); }
    static void Pie(wmfAPI* api, wmfDrawArc_t* a) { Closed(Of(api)->FPie, api, a); }
    static void Arc(wmfAPI* api, wmfDrawArc_t* a)
    {
        TArc arc;
        const TDrawArc draw = Of(api)->FArc;
        wmfBrush* brush = a->dc ? WMF_DC_BRUSH(a->dc) : nullptr;
        if (!draw || !brush || !ArcOf(a, arc))
            return;
        const U16 style = WMF_BRUSH_STYLE(brush);
        WMF_BRUSH_SET_STYLE(brush, BS_NULL);
        if (arc.sweep >= M_PI) {
            Draw(draw, api, a, arc, arc.from, arc.sweep / 2);
            Draw(draw, api, a, arc, arc.from + arc.sweep / 2, arc.sweep / 2);
        } else {
            Draw(draw, api, a, arc, arc.from, arc.sweep);
        }
        WMF_BRUSH_SET_STYLE(brush, style);
    }

    TDrawArc FArc = nullptr, FChord = nullptr, FPie = nullptr;
};

// What libwmf's callbacks find through the API's user data.
struct TWmfPlayer {
    TWmfTexts& texts;
    TWmfShapes& shapes;
};
TWmfTexts* TWmfTexts::Of(wmfAPI* api) { return &static_cast<TWmfPlayer*>(api->user_data)->texts; }
TWmfShapes* TWmfShapes::Of(wmfAPI* api) { return &static_cast<TWmfPlayer*>(api->user_data)->shapes; }

// libwmf frees everything it allocated with the API object, the SVG text too.
struct TWmfApi {
    wmfAPI* api = nullptr;
    ~TWmfApi()
    {
        if (api)
            wmf_api_destroy(api);
    }
};

// The SVG of a Windows metafile's records and its size in pixels: the view's size, or without
// one the size libwmf guesses. Its texts are put in by their records. The view box, in the
// records' units, is what the picture shows; without one, the drawing's bounds are.
TConverted WindowsToSvg(const TMetafileRecords& records)
{
    if (!LibwmfFindsItsOwnFree())
        return {};
    const rtl::TCLocaleScope c;
    wmfAPI_Options options {};
    options.function = wmf_svg_function;
    TWmfTexts textsOfRecords(records.Bytes, records.Texts); // outlives the API, which reads through it
    TWmfShapes shapes;
    TWmfPlayer player {textsOfRecords, shapes};
    TWmfApi w;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&w.api, flags, &options) != wmf_E_None)
        return {};
    w.api->user_data = &player;
    shapes.Install(w.api);
    wmfD_Rect bbox {};
    if (!textsOfRecords.Install(w.api) || wmf_scan(w.api, 0, &bbox) != wmf_E_None)
        return {};
    wmf_svg_t* svg = WMF_SVG_GetData(w.api);
    wmfD_Rect frame = bbox;
    if (const QRectF& box = records.View.ViewBox; !box.isEmpty()) {
        frame = {{float(box.left()), float(box.top())}, {float(box.right()), float(box.bottom())}};
    } else if (textsOfRecords.AnyAlignedRight()) {
        // Played once without an output, to measure the texts aligned right.
        svg->out = nullptr;
        textsOfRecords.Pass(TWmfTexts::TPass::Measure);
        wmfD_Rect played {};
        if (wmf_play(w.api, 0, &played) != wmf_E_None)
            return {};
        const wmfD_Rect& texts = textsOfRecords.AlignedRightBounds();
        frame.TL = {std::min(frame.TL.x, texts.TL.x), std::min(frame.TL.y, texts.TL.y)};
        frame.BR = {std::max(frame.BR.x, texts.BR.x), std::max(frame.BR.y, texts.BR.y)};
    }
    TConverted out;
    out.Width = records.View.Width;
    out.Height = records.View.Height;
    if (out.Width <= 0 || out.Height <= 0) {
        // No size of its own: libwmf's guess, the frame in points when it is small, else in twips.
        const double w = frame.BR.x - frame.TL.x, h = frame.BR.y - frame.TL.y;
        if (!(w > 0 && h > 0)) // no drawing, or bounds libwmf could not work out (NaN)
            return {};
        const double perInch = w * h < 1024.0 * 1024.0 ? 72 : 1440;
        out.Width = int(std::min(w * ScreenPixelsPerInch / perInch, double(kMaxMetafileSide + 1)));
        out.Height = int(std::min(h * ScreenPixelsPerInch / perInch, double(kMaxMetafileSide + 1)));
    }
    if (out.Width <= 0 || out.Height <= 0)
        return {};
    svg->bbox = frame;
    svg->width = unsigned(out.Width);
    svg->height = unsigned(out.Height);
    svg->flags |= WMF_SVG_INLINE_IMAGES;
    // The SVG goes into a string of ours: libwmf's own memory stream grows by a fixed step.
    // Windows never fills a polyline, but libwmf's SVG device gives it no fill, which in SVG is
    // black: it is written unfilled.
    wmfStream stream {&out.Svg,
        [](char* part, void* context) {
            try {
                auto* text = static_cast<std::string*>(context);
                text->append(part);
                if (std::strcmp(part, "<polyline ") == 0)
                    text->append("fill=\"none\" ");
                return 0;
            } catch (...) {
                return EOF;
            }
        },
        [](void* context) {
            static_cast<std::string*>(context)->clear();
            return 0;
        }};
    svg->out = &stream;
    textsOfRecords.Pass(TWmfTexts::TPass::Draw);
    const wmf_error_t played = wmf_play(w.api, 0, &bbox);
    svg->out = nullptr;
    if (played != wmf_E_None)
        return {};
    return out;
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

void TMetafilePrivate::Split()
{
    parts.clear();
    for (TSvgPart& p : SvgPartsByClip(svg.toStdString())) {
        auto r = std::make_unique<QSvgRenderer>(QByteArray::fromStdString(p.Svg));
        if (!viewBox.isNull())
            r->setViewBox(viewBox);
        if (!r->isValid()) {
            parts.clear();
            return;
        }
        parts.push_back({std::move(r), std::move(p.Clip), p.Clipped});
    }
}

void TMetafilePrivate::Draw(QPainter* painter, const QRectF& target) const
{
    if (played && enhanced)
        PlayEnhanced(bytes, painter, target);
    else if (played)
        PlayWindows(bytes, mapping, frame, painter, target);
    else if (!parts.empty())
        DrawParts(painter, target);
    else
        renderer->render(painter, target);
}

void TMetafilePrivate::DrawParts(QPainter* painter, const QRectF& target) const
{
    // Each renderer maps the view box onto the target, as the clips are to be.
    const QRectF box = renderer->viewBoxF();
    QTransform toTarget;
    if (box.width() > 0 && box.height() > 0) {
        toTarget.translate(target.x(), target.y());
        toTarget.scale(target.width() / box.width(), target.height() / box.height());
        toTarget.translate(-box.x(), -box.y());
    }
    // A clip that reaches far outside the target is cut to a box round it, as shapes are.
    QPainterPath near;
    near.addRect(target.adjusted(-target.width(), -target.height(), target.width(), target.height()));
    for (const TMetafilePart& p : parts) {
        painter->save();
        if (p.Clipped) {
            QPainterPath clip = toTarget.map(p.Clip);
            if (!near.boundingRect().contains(clip.boundingRect()))
                clip = clip.intersected(near);
            painter->setClipPath(clip, Qt::IntersectClip);
        }
        p.Renderer->render(painter, target);
        painter->restore();
    }
}

void TMetafilePrivate::Load(const std::string& data, const AnsiString& fileName)
{
    const AnsiString where = fileName.empty() ? AnsiString("Invalid metafile") : "Cannot open file \"" + fileName + "\"";
    const bool isEnhanced = IsEnhanced(data);
    TMetafileRecords records;
    if (!(isEnhanced ? PrepareEnhanced(data, records) : PrepareWindows(data, records)))
        throw EFOpenError(where + ": the metafile records are damaged or incomplete");
    if (isEnhanced) {
        const int w = records.View.Width, h = records.View.Height;
        if (w <= 0 || h <= 0 || w > kMaxMetafileSide || h > kMaxMetafileSide)
            throw EFOpenError(where + ": the metafile cannot be drawn");
        bytes = data;
        enhanced = true;
        played = true;
        width = w;
        height = h;
        svg.clear();
        viewBox = QRectF();
        renderer.reset();
        parts.clear();
        drawing.Forget();
        return;
    }
    // The frame: the window the records start with, or without one what they draw. A picture
    // without a size of its own takes the frame in points when it is small, else in twips.
    QRectF shown = records.View.ViewBox;
    if (shown.isEmpty())
        shown = WindowsDrawingBounds(data, records.Mapping);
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
    played = true;
    mapping = records.Mapping;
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
    d->svg = m->d->svg;
    d->viewBox = m->d->viewBox;
    d->played = m->d->played;
    d->mapping = m->d->mapping;
    d->frame = m->d->frame;
    d->renderer = m->Empty() || d->played ? nullptr : std::make_unique<QSvgRenderer>(d->svg);
    if (d->renderer && !d->viewBox.isNull())
        d->renderer->setViewBox(d->viewBox);
    d->drawing.Forget();
    if (d->renderer)
        d->Split();
    else
        d->parts.clear();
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
