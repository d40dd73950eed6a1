#pragma once
// Small metafile pictures for tests, 40 x 20 pixels at 96 per inch: the left half red, the right
// half blue. The enhanced one is drawn through the layer's own metafile writer, the Windows one
// is written record by record (a placeable header, the standard header, brush, pen and rectangle
// records).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/UiEmf.h"

namespace metafile_test {

constexpr int kWidth = 40, kHeight = 20;

/// The enhanced metafile's bytes (written through a temporary file).
inline std::string MakeEmf()
{
    char path[] = "/tmp/emffixtureXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    close(fd);
    struct TRemove {
        const char* Path;
        ~TRemove() { std::remove(Path); }
    } remove{path};
    // 40 x 20 pixels as a frame in 0.01 mm.
    auto emf = TEnhMetafile::Create(path, TRect(0, 0, kWidth * 2540 / 96, kHeight * 2540 / 96), "test");
    if (!emf)
        return {};
    TCanvas* c = emf->Canvas();
    c->Brush()->SetColor(clRed);
    c->FillRect(TRect(0, 0, kWidth / 2, kHeight));
    c->Brush()->SetColor(clBlue);
    c->FillRect(TRect(kWidth / 2, 0, kWidth, kHeight));
    if (!emf->Close())
        return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TWmfWriter {
public:
    void Word(int v)
    {
        Out += char(v & 0xFF);
        Out += char((v >> 8) & 0xFF);
    }
    void DWord(uint32_t v)
    {
        Word(int(v & 0xFFFF));
        Word(int(v >> 16));
    }
    /// One record: its size in words, the function, the parameters.
    void Record(int function, std::initializer_list<int> params) { Record(function, std::vector<int>(params)); }
    void Record(int function, const std::vector<int>& params)
    {
        DWord(uint32_t(3 + params.size()));
        Word(function);
        for (int p : params)
            Word(p);
        Records += 3 + params.size();
        MaxRecord = std::max<size_t>(MaxRecord, 3 + params.size());
    }
    std::string Out;
    size_t Records = 0, MaxRecord = 0;
};

/// A Windows metafile of the given records (the end record added), with a placeable header of
/// `width` x `height` at 96 per inch or without one.
inline std::string WmfFile(TWmfWriter body, bool placeable, int width = kWidth, int height = kHeight)
{
    body.Record(0x0000, {}); // end
    TWmfWriter w;
    if (placeable) {
        const int words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, width, height, 96, 0, 0};
        int sum = 0;
        for (int v : words) {
            w.Word(v);
            sum ^= v;
        }
        w.Word(sum);
    }
    w.Word(1);      // in memory
    w.Word(9);      // header words
    w.Word(0x0300); // version
    w.DWord(uint32_t(9 + body.Records));
    w.Word(3); // objects
    w.DWord(uint32_t(body.MaxRecord));
    w.Word(0);
    return w.Out + body.Out;
}

/// The Windows metafile's bytes, with or without the placeable header.
inline std::string MakeWmf(bool placeable = true)
{
    TWmfWriter body;
    body.Record(0x020B, {0, 0});                           // window origin
    body.Record(0x020C, {kHeight, kWidth});                // window extent
    body.Record(0x02FC, {0, 0x00FF, 0x0000, 0});           // brush 0: solid red
    body.Record(0x02FC, {0, 0x0000, 0x00FF, 0});           // brush 1: solid blue
    body.Record(0x02FA, {5, 0, 0, 0, 0});                  // pen 2: none
    body.Record(0x012D, {2});                              // select the pen
    body.Record(0x012D, {0});                              // red
    body.Record(0x041B, {kHeight + 1, kWidth / 2 + 1, 0, 0}); // rectangle: bottom, right, top, left
    body.Record(0x012D, {1});                              // blue
    body.Record(0x041B, {kHeight + 1, kWidth + 1, 0, kWidth / 2});
    return WmfFile(body, placeable);
}

/// Words of a byte string padded to an even length, low byte first.
inline std::vector<int> WmfWords(const std::string& bytes)
{
    std::vector<int> words;
    for (size_t i = 0; i < bytes.size(); i += 2)
        words.push_back(uint8_t(bytes[i]) | (i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) << 8 : 0));
    return words;
}

/// A font record of `height` units of the given face and character set (238 is Central European).
inline void WmfFont(TWmfWriter& body, int charset, const std::string& face = "Arial", int height = 12)
{
    std::vector<int> font = {-height, 0, 0, 0, 400, 0, charset << 8, 0, 0};
    for (int w : WmfWords(face + std::string(1 + (face.size() + 1) % 2, '\0')))
        font.push_back(w);
    body.Record(0x02FB, font);
}

/// A TEXTOUT record of `text` at x, y.
inline void WmfTextOut(TWmfWriter& body, int x, int y, const std::string& text)
{
    std::vector<int> out = {int(text.size())};
    for (int w : WmfWords(text))
        out.push_back(w);
    out.push_back(y);
    out.push_back(x);
    body.Record(0x0521, out);
}

/// The records of a Windows metafile with text: a font of the given face and character set
/// (238 is Central European, cp1250), `text` (bytes in that code page) written at 2, 12 by a
/// TEXTOUT record and again below by an EXTTEXTOUT record.
inline TWmfWriter WmfText(const std::string& text, int charset = 238, const std::string& face = "Arial")
{
    TWmfWriter body;
    body.Record(0x020B, {0, 0});
    body.Record(0x020C, {kHeight * 4, kWidth * 4});
    WmfFont(body, charset, face);
    body.Record(0x012D, {0});
    WmfTextOut(body, 2, 12, text);
    std::vector<int> ext = {40, 2, int(text.size()), 0};
    for (int w : WmfWords(text))
        ext.push_back(w);
    body.Record(0x0A32, ext);
    return body;
}

/// A device-independent bitmap: a 40-byte header of `width` x `height` pixels of `bits` bits
/// counting `colors` colours, then `table` (the colour table as the record has it) and `pixels`.
inline std::string Dib(
    int width, int height, int bits, int colors, const std::string& table, const std::string& pixels)
{
    std::string out;
    for (uint32_t v : {40u, uint32_t(width), uint32_t(height), 1u | uint32_t(bits) << 16, 0u, 0u, 0u, 0u,
             uint32_t(colors), 0u})
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    return out + table + pixels;
}

/// An enhanced metafile written record by record: the header (bounds in pixels, frame in
/// 0.01 mm, a reference device of 96 pixels per inch), the records added, the end record.
class TEmfWriter {
public:
    TEmfWriter(TRect bounds, TRect frame) : FBounds(bounds), FFrame(frame) {}

    static void Put(std::string& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    }
    /// One record of the given type and parameter bytes (padded to four bytes).
    void Record(uint32_t type, std::string params)
    {
        params.resize((params.size() + 3) / 4 * 4, '\0');
        Put(FRecords, type);
        Put(FRecords, uint32_t(8 + params.size()));
        FRecords += params;
        ++FCount;
    }
    static std::string Ints(std::initializer_list<int> values)
    {
        std::string out;
        for (int v : values)
            Put(out, uint32_t(v));
        return out;
    }
    /// A font object `ih` of the given face, height in pixels, weight and slant
    /// (EXTCREATEFONTINDIRECTW), character set (1: the default one), escapement and orientation
    /// (tenths of a degree) and width (0: the face's own).
    void Font(uint32_t ih, const std::u16string& face, int height = -12, int weight = 400, bool italic = false,
        int charset = 1, int escapement = 0, int orientation = 0, int width = 0)
    {
        std::string p = Ints({int(ih), height, width, escapement, orientation, weight}) + std::string(8, '\0');
        p[4 * 6] = char(italic);
        p[4 * 6 + 3] = char(charset);
        std::u16string name = face.substr(0, 31);
        name.resize(32, u'\0');
        for (char16_t c : name)
            p += std::string{char(c & 0xFF), char(c >> 8)};
        Record(82, p);
    }
    void Select(uint32_t ih) { Record(37, Ints({int(ih)})); }
    /// A solid brush object `ih` (CREATEBRUSHINDIRECT), the colour as 0x00BBGGRR.
    void Brush(uint32_t ih, uint32_t color) { Record(39, Ints({int(ih), 0, int(color), 0})); }
    void Rectangle(const TRect& r) { Record(43, Ints({r.Left, r.Top, r.Right, r.Bottom})); }
    /// Text at x, y (EXTTEXTOUTW); with ETO_GLYPH_INDEX (0x10) the units are glyph indices. The
    /// graphics mode: GM_COMPATIBLE 1, GM_ADVANCED 2.
    void Text(int x, int y, const std::u16string& text, uint32_t options = 0, int graphicsMode = 1)
    {
        const int offString = 76, offDx = offString + int((text.size() * 2 + 3) / 4 * 4);
        std::string p = Ints({0, 0, -1, -1, graphicsMode}) + Ints({0x3F800000, 0x3F800000}) // bounds, mode, scales
            + Ints({x, y, int(text.size()), offString, int(options), 0, 0, -1, -1, offDx});
        for (char16_t c : text)
            p += std::string{char(c & 0xFF), char(c >> 8)};
        p.resize(size_t(offDx - 8), '\0');
        for (size_t i = 0; i < text.size(); ++i)
            p += Ints({8});
        Record(84, p);
    }
    /// 8-bit text at x, y (EXTTEXTOUTA); with ETO_GLYPH_INDEX (0x10) the bytes are glyph indices.
    void Text8(int x, int y, const std::string& bytes, uint32_t options = 0)
    {
        const int offString = 76, offDx = offString + int((bytes.size() + 3) / 4 * 4);
        std::string p = Ints({0, 0, -1, -1, 1}) + Ints({0x3F800000, 0x3F800000})
            + Ints({x, y, int(bytes.size()), offString, int(options), 0, 0, -1, -1, offDx}) + bytes;
        p.resize(size_t(offDx - 8), '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            p += Ints({8});
        Record(83, p);
    }
    std::string Bytes() const
    {
        std::string h = Ints({FBounds.Left, FBounds.Top, FBounds.Right, FBounds.Bottom, FFrame.Left, FFrame.Top,
            FFrame.Right, FFrame.Bottom, 0x464D4520, 0x10000});
        const uint32_t total = uint32_t(88 + FRecords.size() + 20);
        h += Ints({int(total), int(FCount + 2), 8, 0, 0, 0, 960, 960, 254, 254});
        std::string out;
        Put(out, 1);
        Put(out, 88);
        out += h + FRecords;
        Put(out, 14);
        Put(out, 20);
        out += Ints({0, 16, 20});
        return out;
    }

private:
    TRect FBounds, FFrame;
    std::string FRecords;
    size_t FCount = 0;
};

/// An enhanced metafile of kWidth x kHeight whose drawing, a blue square from 24, 4 to 36, 16,
/// fills only part of its frame; the bounds start away from the origin, so that libemf2svg
/// shifts the drawing.
inline std::string MakePartlyDrawnEmf()
{
    TEmfWriter e(TRect(24, 4, 36, 16), TRect(0, 0, kWidth * 2540 / 96, kHeight * 2540 / 96));
    e.Brush(1, 0xFF0000);
    e.Select(1);
    e.Rectangle(TRect(24, 4, 36, 16));
    return e.Bytes();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace metafile_test

#include <algorithm>
#include <cstring>

namespace metafile_test {

/// An enhanced metafile written record by record with the device context's records too: the
/// save stack, mapping, world transform, clip, path bracket and pens. Points and rectangles are
/// in logical units, regions in device units.
class TEmfDcWriter : public TEmfWriter {
public:
    using TEmfWriter::TEmfWriter;

    /// Floats as the records hold them (an XFORM is six).
    static std::string Floats(std::initializer_list<float> values)
    {
        std::string out;
        for (float v : values) {
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            Put(out, bits);
        }
        return out;
    }
    static std::string RectParams(const TRect& r) { return Ints({r.Left, r.Top, r.Right, r.Bottom}); }

    void SaveDC() { Record(33, ""); }
    /// A negative count goes back that many saves, a positive one to that save counted from the first.
    void RestoreDC(int saved) { Record(34, Ints({saved})); }
    /// A stock object (WHITE_BRUSH 0, BLACK_BRUSH 4, NULL_BRUSH 5, BLACK_PEN 7, NULL_PEN 8) selected.
    void SelectStock(int index) { Select(0x80000000u | uint32_t(index)); }

    /// MM_TEXT 1, MM_ANISOTROPIC 8.
    void MapMode(int mode) { Record(17, Ints({mode})); }
    void WindowExt(int cx, int cy) { Record(9, Ints({cx, cy})); }
    void WindowOrg(int x, int y) { Record(10, Ints({x, y})); }
    void ViewportExt(int cx, int cy) { Record(11, Ints({cx, cy})); }
    void ViewportOrg(int x, int y) { Record(12, Ints({x, y})); }
    /// The world transform x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
    void SetWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy)
    {
        Record(35, Floats({m11, m12, m21, m22, dx, dy}));
    }
    /// Mode MWT_IDENTITY 1, MWT_LEFTMULTIPLY 2, MWT_RIGHTMULTIPLY 3.
    void ModifyWorldTransform(int mode, float m11, float m12, float m21, float m22, float dx, float dy)
    {
        Record(36, Floats({m11, m12, m21, m22, dx, dy}) + Ints({mode}));
    }

    void IntersectClipRect(const TRect& r) { Record(30, RectParams(r)); }
    void ExcludeClipRect(const TRect& r) { Record(29, RectParams(r)); }
    void OffsetClipRgn(int dx, int dy) { Record(26, Ints({dx, dy})); }
    /// The clip combined with a region of rectangles (RGN_AND 1, RGN_OR 2, RGN_XOR 3, RGN_DIFF 4,
    /// RGN_COPY 5); RGN_COPY with no rectangles sets the default clip.
    void ExtSelectClipRgn(int mode, const std::vector<TRect>& rects)
    {
        const std::string region = RegionData(rects);
        Record(75, Ints({int(region.size()), mode}) + region);
    }
    /// A region's data as the records hold it (RGNDATA): a header, the bounds, the rectangles;
    /// none for no rectangles.
    static std::string RegionData(const std::vector<TRect>& rects)
    {
        if (rects.empty())
            return {};
        TRect bound = rects.front();
        for (const TRect& r : rects)
            bound = TRect(std::min(bound.Left, r.Left), std::min(bound.Top, r.Top), std::max(bound.Right, r.Right),
                std::max(bound.Bottom, r.Bottom));
        std::string region = Ints({32, 1, int(rects.size()), int(rects.size() * 16)}) + RectParams(bound);
        for (const TRect& r : rects)
            region += RectParams(r);
        return region;
    }
    /// The path (closed by EndPath) combined with the clip, modes as for a region.
    void SelectClipPath(int mode) { Record(67, Ints({mode})); }

    void BeginPath() { Record(59, ""); }
    void EndPath() { Record(60, ""); }
    void CloseFigure() { Record(61, ""); }
    void StrokePath(const TRect& bounds) { Record(64, RectParams(bounds)); }
    void MoveTo(int x, int y) { Record(27, Ints({x, y})); }
    void LineTo(int x, int y) { Record(54, Ints({x, y})); }

    /// A pen object `ih` (CREATEPEN: PS_SOLID 0, PS_DASH 1, PS_NULL 5), the colour as 0x00BBGGRR.
    void Pen(uint32_t ih, int style, int width, uint32_t color)
    {
        Record(38, Ints({int(ih), style, width, 0, int(color)}));
    }
    /// A pen object `ih` of a solid brush (EXTCREATEPEN) in `style` (PS_GEOMETRIC 0x10000,
    /// PS_USERSTYLE 7, PS_ENDCAP_FLAT 0x200, ...) with the user style's dash and gap lengths.
    void ExtPen(uint32_t ih, uint32_t style, int width, uint32_t color, const std::vector<int>& dashes)
    {
        const int end = 8 + 20 + 24 + int(dashes.size()) * 4; // no bitmap: its offsets at the record's end
        std::string p
            = Ints({int(ih), end, 0, end, 0, int(style), width, 0, int(color), 0, int(dashes.size())});
        for (int d : dashes)
            Put(p, uint32_t(d));
        Record(95, p);
    }
};

} // namespace metafile_test

#include <QImage>
#include <memory>

namespace metafile_test {

/// A square image painted through an engine of the test's own kind (a raster engine that notes
/// what it is handed), made when the image is first painted on.
template <class TEngine> class TEngineImage : public QImage {
public:
    TEngineImage(int side, QImage::Format format, QColor color) : QImage(side, side, format) { fill(color); }
    QPaintEngine* paintEngine() const override
    {
        if (!FEngine)
            FEngine = std::make_unique<TEngine>(const_cast<TEngineImage*>(this));
        return FEngine.get();
    }
    /// Null before the image was painted on.
    const TEngine* Engine() const { return FEngine.get(); }

private:
    mutable std::unique_ptr<TEngine> FEngine;
};

} // namespace metafile_test
