// Metafile pictures of 1 MB read into a picture (their records checked, their frame read): text
// in glyph indices (as writers that lay text out themselves store it, in a few fonts, in many and
// in thousands), text in characters (in a few fonts and in thousands), shapes, a Windows metafile of
// text, and Windows metafiles of objects that are created and never deleted (each looks
// for a free place in its object table). Each must read, or be refused, in well under a second.
// Drawing on one core: two fuzzed Windows metafiles of one large PolyPolygon at the widths of a
// screen and of printed pages, fuzzed dashes and shapes far outside the view at both widths, and
// a picture of 1 200 clip paths at screen and printer resolutions, on a bitmap as the screen
// draws it and in a report's picture field as a printer page gets it, and shaded rings of 4 032
// tall thin shapes at the widths of a screen and of printed pages; an empty picture and crafted
// pictures of each kind of tall fill at both widths.

#include <benchmark/benchmark.h>


#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/CoresScope.h"
#include "bench/PictureField.h"
#include "lib/print/Mprnband.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiGraphics.h"
#include "tests/platform/ui/UiMetafileFixture.h"

namespace {

using namespace metafile_test;

constexpr size_t kSize = size_t(1) << 20;

void EnsureApplication()
{
    static const bool ready = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application()->Initialize();
        return true;
    }();
    (void)ready;
}

// An enhanced metafile of about kSize bytes: text records of 20 units (characters or glyph
// indices) in a few fonts, or rectangles in a few brushes.
std::string Enhanced(bool text, uint32_t options)
{
    TEmfWriter e(TRect(0, 0, 799, 1099), TRect(0, 0, 800 * 2540 / 96, 1100 * 2540 / 96));
    const std::u16string faces[] = {u"DejaVu Sans", u"Liberation Serif", u"Wingdings", u"Arial"};
    for (uint32_t i = 0; i < 4; ++i) {
        e.Font(1 + i, faces[i]);
        e.Brush(5 + i, 0x102030 * (i + 1));
    }
    for (int i = 0; e.Bytes().size() < kSize; ++i) {
        for (int k = 0; k < 100; ++k, ++i) {
            e.Select(uint32_t((text ? 1 : 5) + i % 4));
            if (text)
                e.Text(i % 700, (i * 7) % 1080, u"Zażółć gęślą jaźń 12", options);
            else
                e.Rectangle(TRect(i % 700, (i * 7) % 1080, i % 700 + 50, (i * 7) % 1080 + 10));
        }
    }
    return e.Bytes();
}

// An enhanced metafile of about kSize bytes of text (glyph indices with 0x10 in `options`, else
// characters) in `count` fonts taken in turn (a few the machine has, most it lacks, named `prefix`
// and a number), each created for its text and deleted after it.
std::string TextInManyFonts(int count, uint32_t options, const std::u16string& text, const std::string& prefix = "Font ")
{
    TEmfWriter e(TRect(0, 0, 799, 1099), TRect(0, 0, 800 * 2540 / 96, 1100 * 2540 / 96));
    const std::u16string real[] = {u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Sans Mono", u"Liberation Sans",
        u"Liberation Serif", u"Liberation Mono"};
    std::vector<std::u16string> faces;
    for (int i = 0; i < count; ++i) {
        if (i < 6) {
            faces.push_back(real[i]);
            continue;
        }
        faces.emplace_back();
        for (const char c : prefix + std::to_string(i))
            faces.back() += char16_t(c);
    }
    for (int i = 0; e.Bytes().size() < kSize;)
        for (int k = 0; k < 100; ++k, ++i) {
            e.Font(1, faces[size_t(i % count)]);
            e.Select(1);
            e.Text(i % 700, (i * 7) % 1080, text, options);
            e.Record(40, TEmfWriter::Ints({1})); // delete the font
        }
    return e.Bytes();
}

// A Windows metafile of about kSize bytes: text records in one Central European font.
std::string WindowsText()
{
    const std::string text = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 & <1>";
    TWmfWriter body = WmfText(text);
    body.Record(0x020C, {1100, 800}); // the window as large as the picture
    for (int i = 0; body.Out.size() < kSize; ++i) {
        std::vector<int> params = {int(text.size())};
        for (int w : WmfWords(text))
            params.push_back(w);
        params.push_back((i * 7) % 1080);
        params.push_back(i % 700);
        body.Record(0x0521, params);
    }
    return WmfFile(body, true, 800, 1100);
}

const std::vector<int> kBrush = {0, 0x00FF, 0, 0};

// A Windows metafile of about kSize bytes: `record` over and over (each creating an object that
// is never deleted or, with `deleted`, deleted at once; or drawing a rectangle), and a rectangle.
std::string WindowsObjects(int function, const std::vector<int>& params, bool deleted = false)
{
    TWmfWriter body;
    while (body.Out.size() < kSize) {
        body.Record(function, params);
        if (deleted)
            body.Record(0x01F0, {0});
    }
    body.Record(0x041B, {40, 40, 0, 0});
    return WmfFile(body, true, 800, 1100);
}

// A Windows metafile that keeps many brushes while it creates, uses and deletes more, just within
// what the reader accepts (about a quarter of kSize).
std::string WindowsObjectsAtTheLimit()
{
    TWmfWriter body;
    constexpr int kKept = 4096, kMore = 6000;
    for (int i = 0; i < kKept; ++i)
        body.Record(0x02FC, kBrush);
    for (int i = 0; i < kMore; ++i) {
        body.Record(0x02FC, kBrush);
        body.Record(0x012D, {kKept});
        body.Record(0x041B, {40, 40, 0, 0});
        body.Record(0x01F0, {kKept});
    }
    return WmfFile(body, true, 800, 1100);
}

// The picture read and drawn on a page-sized bitmap, as field painting draws it: its records
// played onto the bitmap, each font looked up as its texts are drawn.
void LoadAndDraw(benchmark::State& state, const std::string& bytes)
{
    EnsureApplication();
    TBitmap page(800, 1100);
    for (auto _ : state) {
        TMetafile m;
        m.LoadFromBytes(bytes);
        page.Canvas()->StretchDraw(TRect(0, 0, 800, 1100), &m);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

// The same for pictures naming fonts never named before: each round a picture whose lacking fonts
// have new names (made between the rounds, untimed), as the first picture of its kind is read.
void LoadAndDrawNewNames(benchmark::State& state, uint32_t options, const std::u16string& text)
{
    EnsureApplication();
    TBitmap page(800, 1100);
    static int round = 0;
    size_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string bytes = TextInManyFonts(4700, options, text, "Font " + std::to_string(++round) + " ");
        state.ResumeTiming();
        TMetafile m;
        m.LoadFromBytes(bytes);
        page.Canvas()->StretchDraw(TRect(0, 0, 800, 1100), &m);
        size = bytes.size();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}

void Load(benchmark::State& state, const std::string& bytes)
{
    EnsureApplication();
    bool refused = false;
    for (auto _ : state) {
        TMetafile m;
        try {
            m.LoadFromBytes(bytes);
        } catch (const EFOpenError&) {
            refused = true; // what counts is how long that took
        }
        benchmark::DoNotOptimize(m.Width());
    }
    state.counters["refused"] = refused;
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

void LoadGlyphIndexText(benchmark::State& state) { Load(state, Enhanced(true, 0x10)); }
void LoadCharacterText(benchmark::State& state) { Load(state, Enhanced(true, 0)); }
void LoadShapes(benchmark::State& state) { Load(state, Enhanced(false, 0)); }
void LoadWindowsText(benchmark::State& state) { Load(state, WindowsText()); }
const std::u16string kTwelveGlyphs = u"\x24\x25\x26\x27\x44\x45\x46\x47\x48\x49\x50\x51";
void LoadGlyphIndexTextInManyFonts(benchmark::State& state) { Load(state, TextInManyFonts(65, 0x10, kTwelveGlyphs)); }
void DrawGlyphIndexTextInManyFonts(benchmark::State& state) { LoadAndDraw(state, TextInManyFonts(65, 0x10, kTwelveGlyphs)); }
// About 4 700 fonts, each named about once, read and drawn.
void DrawGlyphIndexTextInThousandsOfFonts(benchmark::State& state)
{
    LoadAndDraw(state, TextInManyFonts(4700, 0x10, u"\x24\x25\x26\x27"));
}
void DrawCharacterTextInThousandsOfFonts(benchmark::State& state)
{
    LoadAndDraw(state, TextInManyFonts(4700, 0, u"Abc1"));
}
void FirstDrawGlyphIndexTextInThousandsOfFonts(benchmark::State& state)
{
    LoadAndDrawNewNames(state, 0x10, u"\x24\x25\x26\x27");
}
void FirstDrawCharacterTextInThousandsOfFonts(benchmark::State& state) { LoadAndDrawNewNames(state, 0, u"Abc1"); }
// A picture of about 1 MB of text (0: glyph indices in 65 fonts, 1: in about 4 700 fonts, 2:
// characters in about 4 700 fonts) drawn on a page of 32-bit pixels (ARGB, whose fills Qt's
// raster engine may hand to its thread pool) on one core or all of them (range 1: 1 or 0), for
// the first time or again at the same size (range 2: 0 or 1).
void DrawPicture(benchmark::State& state)
{
    EnsureApplication();
    static const std::string pictures[] = {TextInManyFonts(65, 0x10, kTwelveGlyphs),
        TextInManyFonts(4700, 0x10, u"\x24\x25\x26\x27"), TextInManyFonts(4700, 0, u"Abc1")};
    TMetafile loaded;
    loaded.LoadFromBytes(pictures[state.range(0)]);
    TBitmap page(800, 1100);
    page.SetPixelFormat(pf32bit);
    const TRect target(0, 0, 800, 1100);
    const bool again = state.range(2) != 0;
    const TCoresScope cores(state.range(1) == 1);
    TMetafile m;
    m.Assign(&loaded);
    if (again)
        page.Canvas()->StretchDraw(target, &m);
    for (auto _ : state) {
        if (!again) {
            state.PauseTiming();
            m.Assign(&loaded); // the same picture, not yet drawn
            state.ResumeTiming();
        }
        page.Canvas()->StretchDraw(target, &m);
    }
}

// The bytes of a file of the source tree.
std::string SourceFile(const std::string& path)
{
    std::ifstream in(std::string(TAVREL_SOURCE_DIR) + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A picture drawn for the first time at a width of `width` pixels, on one core; its height in
// proportion, or `height` pixels.
void DrawFirstTime(benchmark::State& state, const std::string& bytes, int width, int height = 0)
{
    TMetafile loaded;
    loaded.LoadFromBytes(bytes);
    if (height <= 0)
        height = std::max(1, int(int64_t(width) * loaded.Height() / std::max(1, loaded.Width())));
    TBitmap page(width, height);
    const TCoresScope cores(true);
    TMetafile m;
    for (auto _ : state) {
        state.PauseTiming();
        m.Assign(&loaded); // not yet drawn
        state.ResumeTiming();
        page.Canvas()->StretchDraw(TRect(0, 0, width, height), &m);
    }
}

// A fuzzed Windows metafile (range 0: the first or the second, 6.6 KB each, one PolyPolygon of
// 1 355 points) drawn for the first time at a width of range 1 pixels.
void DrawFuzzedPolyPolygon(benchmark::State& state)
{
    EnsureApplication();
    static const std::string files[]
        = {SourceFile("tests/fuzz/corpus/metafile_wmf/wmf_polypolygon_slow_a.wmf"),
            SourceFile("tests/fuzz/corpus/metafile_wmf/wmf_polypolygon_slow_b.wmf")};
    DrawFirstTime(state, files[state.range(0)], int(state.range(1)));
}

// Fuzzed pictures of dashed lines (range 0): a pen 262 144 units wide with dashes 8 units long,
// its thousand dashes each crossing every row of the view; a pen 30 000 units wide, the same; a
// dashed arc of millions of dashes; the first pen with round joins along an arc of a radius of
// millions of units; a wide dashed arc whose thousands of dashes each span a few bands of rows at
// print size (found fuzzing at 4 800 px). Drawn for the first time into a field of range 1 pixels by
// 0.71 of that, as the fuzz targets draw them (the pictures' own frames are garbage).
void DrawFuzzedDashes(benchmark::State& state)
{
    EnsureApplication();
    static const std::string files[]
        = {SourceFile("tests/fuzz/corpus/metafile_emf/emf_wide_pen_dashes_crossing_every_row.emf"),
            SourceFile("tests/fuzz/corpus/metafile_emf/emf_dashed_pen_dashes_crossing_every_row.emf"),
            SourceFile("tests/fuzz/corpus/metafile_emf/emf_dashes_too_many_along_an_arc.emf"),
            SourceFile("tests/fuzz/corpus/metafile_emf/emf_wide_pen_round_joins_along_a_huge_arc.emf"),
            SourceFile("tests/fuzz/corpus/metafile_emf/emf_dashed_wide_arc_tall_at_print_size.emf")};
    const int width = int(state.range(1));
    DrawFirstTime(state, files[state.range(0)], width, width * 425 / 600);
}

// Fuzzed and crafted pictures (range 0) whose shapes cross the view far beyond it: a polyline of
// 263 points millions of units above and below a picture stretched 117 times in y, and 28 narrow
// "W"s as tall as the picture drawn as outlines. Drawn for the first time at a width of range 1
// pixels: at print size each costs about what it costs on screen times the pixels that show.
void DrawFuzzedFarOutside(benchmark::State& state)
{
    EnsureApplication();
    static const std::string files[]
        = {SourceFile("tests/fuzz/corpus/metafile_emf/emf_polyline_far_outside_stretched.emf"),
            SourceFile("tests/fuzz/corpus/metafile_emf/emf_text_narrow_stretched_outlines.emf")};
    DrawFirstTime(state, files[state.range(0)], int(state.range(1)));
}

// Points as the 16-bit records hold them.
std::string Points16(std::initializer_list<int> xy)
{
    std::string out;
    for (int v : xy)
        out += std::string {char(v & 0xFF), char((v >> 8) & 0xFF)};
    return out;
}

// How a drawing program writes shaded rings: rings of `side` pixels, each band across one
// `width` pixels wide and `step` apart.
struct TRings {
    int Clips, Side, Bands, Step, Width;
};

// An enhanced metafile of 870 x 580 pixels drawn through clip paths, as a drawing program writes
// shaded rings: the state saved, a ring of two curved figures made the clip (SelectClipPath),
// thin diagonal bands across it filled, each in a brush of its own created and deleted, the state
// restored.
std::string ClipPaths(const TRings& r)
{
    constexpr int w = 870, h = 580;
    const int side = r.Side, reach = side + 10;
    TEmfDcWriter e(TRect(0, 0, w - 1, h - 1), TRect(0, 0, w * 2540 / 96, h * 2540 / 96));
    e.SelectStock(8); // no pen
    for (int k = 0; k < r.Clips; ++k) {
        const int x = (k * 37) % (w - side), y = (k * 53) % (h - side); // the ring's box
        auto at = [&](int v) { return v * side / 60; }; // a ring of 60 pixels' coordinates scaled
        auto curveTo = [&](std::initializer_list<int> xy) { // POLYBEZIERTO16
            std::vector<int> points;
            for (auto it = xy.begin(); it != xy.end(); it += 2) {
                points.push_back(x + at(*it));
                points.push_back(y + at(*(it + 1)));
            }
            std::string bytes;
            for (int v : points)
                bytes += Points16({v});
            e.Record(88, TEmfDcWriter::Ints({x, y, x + side, y + side, int(xy.size() / 2)}) + bytes);
        };
        e.SaveDC();
        e.BeginPath();
        e.MoveTo(x, y + at(30));
        curveTo({0, 14, 14, 0, 30, 0, 46, 0, 60, 14, 60, 30});
        curveTo({60, 46, 46, 60, 30, 60, 14, 60, 0, 46, 0, 30});
        e.CloseFigure();
        e.MoveTo(x + at(15), y + at(30));
        curveTo({15, 10, 45, 10, 45, 30, 45, 50, 15, 50, 15, 30});
        e.CloseFigure();
        e.EndPath();
        e.SelectClipPath(5);
        for (int i = 0; i < r.Bands; ++i) {
            e.Brush(1, 0x020000 + 0x040000 * uint32_t(i % 64) + 0x82);
            e.Select(1);
            const int bx = x + r.Step * i, by = y - 2; // a band from bx, by + reach up to the left
            e.Record(86,
                TEmfDcWriter::Ints({bx - reach, by, bx + r.Width, by + reach, 4}) // POLYGON16
                    + Points16({bx, by + reach, bx - reach, by, bx - reach + r.Width, by, bx + r.Width, by + reach}));
            e.SelectStock(0);
            e.Record(40, TEmfDcWriter::Ints({1})); // delete the brush
        }
        e.RestoreDC(-1);
    }
    return e.Bytes();
}

// 1 200 rings of 60 pixels and three bands across each; 24 rings of 136 pixels, each shaded by
// 168 bands two pixels wide, 4 032 in all, that cover the page about 1.4 times.
const TRings kManyRings {1200, 60, 3, 20, 8}, kShadedRings {24, 136, 168, 2, 2};

// The picture of clip paths drawn for the first time at range 0 pixels per inch (96: the screen,
// 384 and 600: printers) on one core: (range 1) 0 on a bitmap of that size, as the screen draws
// it; 1 as a report's picture field prints it (the field draws it on a bitmap of its own and
// copies that to the page, here a bitmap of the same size).
void DrawClipPaths(benchmark::State& state)
{
    EnsureApplication();
    static const std::string bytes = ClipPaths(kManyRings);
    const int ppi = int(state.range(0));
    TMetafile loaded;
    loaded.LoadFromBytes(bytes);
    const int width = loaded.Width() * ppi / 96, height = loaded.Height() * ppi / 96;
    TBitmap page(width, height);
    const TCoresScope cores(true);
    if (state.range(1) == 0) {
        TMetafile m;
        for (auto _ : state) {
            state.PauseTiming();
            m.Assign(&loaded);
            state.ResumeTiming();
            page.Canvas()->StretchDraw(TRect(0, 0, width, height), &m);
        }
        return;
    }
    TMPrintBand band(nullptr);
    TMPrintField* field = AddPictureField(band, loaded.Width() * 254 / 96 + 1, loaded.Height() * 254 / 96 + 1);
    TRect r;
    for (auto _ : state) {
        state.PauseTiming();
        field->Picture()->SetGraphic(&loaded); // the field's own copy, not yet drawn
        field->GetPosition(r);
        state.ResumeTiming();
        field->Paint(page.Canvas(), r, ppi, ppi, pctxDriver, nullptr);
    }
}

// The shaded rings drawn for the first time at a width of range 0 pixels, on one core: tall thin
// shapes filled antialiased.
void DrawShadedRings(benchmark::State& state)
{
    EnsureApplication();
    static const std::string bytes = ClipPaths(kShadedRings);
    DrawFirstTime(state, bytes, int(state.range(0)));
}

// Raster operations that read what is drawn: a 96 x 96 picture filled, then 256 blits of a 6 x 6
// bitmap side by side, one of each ternary code, and a rectangle and a wide line in each of the 16
// mix modes over all of it; drawn for the first time at a width of range 0 pixels.
std::string RasterOps()
{
    TEmfDcWriter e(TRect(0, 0, 95, 95), TRect(0, 0, 2540, 2540));
    e.Brush(1, 0x00F0CCAA);
    e.Select(1);
    e.SelectStock(8);
    e.Rectangle(TRect(0, 0, 97, 97));
    e.Brush(2, 0x00AAF0CC);
    e.Select(2);
    std::string row;
    for (int x = 0; x < 6; ++x)
        row += "\xF0\xAA\xCC";
    row.resize(20, '\0');
    std::string dib;
    for (uint32_t v : {40u, 6u, 6u, 1u | 24u << 16, 0u, 0u, 0u, 0u, 0u, 0u})
        TEmfWriter::Put(dib, v);
    for (int y = 0; y < 6; ++y)
        dib += row;
    for (int code = 0; code < 256; ++code) {
        const int x = code % 16 * 6, y = code / 16 * 6;
        e.Record(76, TEmfWriter::Ints({x, y, x + 5, y + 5, x, y, 6, 6, code << 16, 0, 0, 0x3F800000, 0, 0, 0x3F800000,
                         0, 0, 0xFFFFFF, 0, 100, 40, 140, int(dib.size()) - 40})
                + dib);
    }
    e.Pen(3, 0, 5, 0x000080FF);
    e.Select(3);
    for (int mode = 1; mode <= 16; ++mode) {
        e.Record(20, TEmfWriter::Ints({mode}));
        e.Rectangle(TRect(mode * 5, 0, mode * 5 + 20, 96));
        e.MoveTo(0, mode * 6);
        e.LineTo(96, 96 - mode * 6);
    }
    return e.Bytes();
}

void DrawRasterOps(benchmark::State& state)
{
    EnsureApplication();
    static const std::string bytes = RasterOps();
    DrawFirstTime(state, bytes, int(state.range(0)));
}

// An enhanced metafile of 96 x 96 pixels that draws nothing.
std::string Empty() { return TEmfDcWriter(TRect(0, 0, 95, 95), TRect(0, 0, 2540, 2540)).Bytes(); }

// An empty picture drawn for the first time at a width of range 0 pixels on a white page of
// (range 1) 32-bit pixels (drawn straight on them) or 24-bit pixels (drawn in bands of rows).
void DrawEmpty(benchmark::State& state)
{
    EnsureApplication();
    static const std::string bytes = Empty();
    const int side = int(state.range(0));
    TMetafile loaded;
    loaded.LoadFromBytes(bytes);
    TBitmap page(side, side, state.range(1) == 0 ? pf32bit : pf24bit);
    page.Canvas()->Brush()->SetColor(clWhite);
    page.Canvas()->FillRect(TRect(0, 0, side, side));
    const TCoresScope cores(true);
    TMetafile m;
    for (auto _ : state) {
        state.PauseTiming();
        m.Assign(&loaded);
        state.ResumeTiming();
        page.Canvas()->StretchDraw(TRect(0, 0, side, side), &m);
    }
}

// Crafted pictures of 96 x 96 pixels whose fills span the picture's height (range 0): 7 glyphs
// of a font as tall as the picture and a unit wide (drawn as outlines, too few to crowd the rows),
// a turned text's background, a wide solid pen, a wide dashed pen, an ellipse, a hatch's
// background, blits of the brush alone (BLACKNESS, NOTPATCOPY) through a sheared world, a gradient
// fill a picture past each edge; drawn for the first time at a width of range 1 pixels.
std::string TallFill(int kind)
{
    TEmfDcWriter e(TRect(0, 0, 95, 95), TRect(0, 0, 2540, 2540));
    e.SelectStock(8);
    e.Brush(1, 0x0000FF);
    e.Select(1);
    switch (kind) {
    case 0:
        e.Record(18, TEmfWriter::Ints({1}));
        e.Font(2, u"DejaVu Sans", -96, 400, false, 1, 0, 0, 1);
        e.Select(2);
        e.Text(0, 0, u"WWWWWWW");
        break;
    case 1:
        e.Record(25, TEmfWriter::Ints({0x00FF00}));
        e.Font(2, u"DejaVu Sans", -48, 400, false, 1, 600, 600);
        e.Select(2);
        e.Text(10, 86, u"    ");
        break;
    case 2:
        e.Pen(2, 0, 6, 0x00FF00);
        e.Select(2);
        e.MoveTo(10, 0);
        e.LineTo(30, 96);
        break;
    case 3:
        e.ExtPen(2, 0x10000 | 1, 4, 0x00FF00, {});
        e.Select(2);
        e.MoveTo(50, 0);
        e.LineTo(70, 96);
        break;
    case 4: e.Record(42, TEmfWriter::Ints({10, 0, 40, 96})); break;
    case 5:
        e.Record(39, TEmfWriter::Ints({3, 2, 0x00FF00, 4}));
        e.Select(3);
        e.Rectangle(TRect(60, -10, 70, 106));
        break;
    case 6:
    case 7:
        e.Record(67, TEmfWriter::Ints({2}));
        e.SetWorldTransform(1, 0, 0.2f, 1, 0, 0);
        e.Record(76, TEmfWriter::Ints({10, 0, 19, 95, 10, 0, 10, 96, kind == 6 ? 0x000042 : 0x0F0001, 0, 0, 0x3F800000,
                         0, 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0}));
        break;
    default:
        e.Record(118, TEmfWriter::Ints({0, 0, 96, 96, 2, 1, 0, -96, -96, 0xFF00, 0, 192, 192, 0, 0xFF00, 0, 1}));
        break;
    }
    return e.Bytes();
}

void DrawTallFill(benchmark::State& state)
{
    EnsureApplication();
    DrawFirstTime(state, TallFill(int(state.range(0))), int(state.range(1)));
}

const std::vector<int> kFont = {-12, 0, 0, 0, 400, 0, 238 << 8, 0, 0, 'A' | 'r' << 8, 'i' | 'a' << 8, 'l', 0};
void LoadWindowsBrushes(benchmark::State& state) { Load(state, WindowsObjects(0x02FC, kBrush)); }
void LoadWindowsFonts(benchmark::State& state) { Load(state, WindowsObjects(0x02FB, kFont)); }
void LoadWindowsFontsDeleted(benchmark::State& state) { Load(state, WindowsObjects(0x02FB, kFont, true)); }
void LoadWindowsObjectsAtTheLimit(benchmark::State& state) { Load(state, WindowsObjectsAtTheLimit()); }
void LoadWindowsShapes(benchmark::State& state) { Load(state, WindowsObjects(0x041B, {40, 40, 0, 0})); }

BENCHMARK(LoadGlyphIndexText)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadCharacterText)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWindowsText)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadGlyphIndexTextInManyFonts)->Unit(benchmark::kMillisecond);
// Drawing: the processor time of the whole process, as Qt draws in threads of its own too.
BENCHMARK(DrawGlyphIndexTextInManyFonts)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// Three rounds: the first looks each name up, the others find them in the cache.
BENCHMARK(DrawGlyphIndexTextInThousandsOfFonts)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(DrawCharacterTextInThousandsOfFonts)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
// Each round the first picture to name its fonts.
BENCHMARK(FirstDrawGlyphIndexTextInThousandsOfFonts)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(FirstDrawCharacterTextInThousandsOfFonts)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
// Drawing alone, the first time and again, on one core and on all: processor time of the whole
// process and the time that passes.
BENCHMARK(DrawPicture)
    ->ArgNames({"picture", "cores", "again"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}, {0}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(DrawPicture)
    ->ArgNames({"picture", "cores", "again"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
// Drawing for the first time on one core: processor time of the whole process and the time that
// passes.
BENCHMARK(DrawFuzzedPolyPolygon)
    ->ArgNames({"file", "width"})
    ->ArgsProduct({{0, 1}, {600, 2400, 4800}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(DrawFuzzedDashes)
    ->ArgNames({"file", "width"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {600, 4800}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(DrawFuzzedFarOutside)
    ->ArgNames({"file", "width"})
    ->ArgsProduct({{0, 1}, {600, 4800}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(DrawClipPaths)
    ->ArgNames({"ppi", "field"})
    ->ArgsProduct({{96, 384, 600}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(DrawShadedRings)
    ->ArgNames({"width"})
    ->Arg(600)
    ->Arg(4800)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(DrawRasterOps)
    ->ArgNames({"width"})
    ->Arg(600)
    ->Arg(4800)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(DrawEmpty)
    ->ArgNames({"width", "bits24"})
    ->ArgsProduct({{600, 2800, 4800}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(DrawTallFill)
    ->ArgNames({"kind", "width"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {600, 4800}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(LoadWindowsBrushes)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWindowsFonts)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWindowsFontsDeleted)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWindowsObjectsAtTheLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWindowsShapes)->Unit(benchmark::kMillisecond);

} // namespace
