#pragma once
// Metafile pictures of 96 x 96 units drawn at 96 x 96 pixels on a white bitmap, as the player's
// tests draw them: the colours at sample points, pictures of one colour under a mix mode, and the
// bitmap records the blits take.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/UiGraphics.h"
#include "tests/platform/ui/UiMetafileFixture.h"

namespace metafile_test {

constexpr int kSide = 96;
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlack = 0;

struct TSample {
    int X, Y;
    char Color; // W white, R red, G green, K black or grey
};

inline char ColorName(TColor c)
{
    const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
    auto high = [](int v) { return v > 200; };
    auto low = [](int v) { return v < 60; };
    if (high(r) && high(g) && high(b))
        return 'W';
    if (std::max({r, g, b}) < 160 && std::max({r, g, b}) - std::min({r, g, b}) < 40)
        return 'K';
    if (high(r) && low(g) && low(b))
        return 'R';
    if (low(r) && high(g) && low(b))
        return 'G';
    return '?';
}

// The picture drawn on a white bitmap of its own size: the colour names at the samples, in order.
inline std::string DrawnAt(const std::string& bytes, const std::vector<TSample>& samples)
{
    TMetafile m;
    m.LoadFromBytes(bytes);
    TBitmap b(kSide, kSide);
    b.Canvas()->StretchDraw(TRect(0, 0, kSide, kSide), &m);
    std::string out;
    for (const TSample& s : samples)
        out += ColorName(b.Canvas()->Pixel(s.X, s.Y));
    return out;
}

inline std::string Expected(const std::vector<TSample>& samples)
{
    std::string out;
    for (const TSample& s : samples)
        out += s.Color;
    return out;
}

// Samples across the middle row at x 12, 36, 60 and 84, one colour each ("WRRW").
inline std::vector<TSample> Across(const std::string& colors)
{
    std::vector<TSample> out;
    for (size_t i = 0; i < colors.size(); ++i)
        out.push_back({12 + 24 * int(i), kSide / 2, colors[i]});
    return out;
}

inline TEmfDcWriter Picture()
{
    return TEmfDcWriter(TRect(0, 0, kSide - 1, kSide - 1), TRect(0, 0, 2540, 2540));
}

inline const TRect kLeftHalf(0, 0, 48, kSide), kMiddle(24, 0, 72, kSide);

struct TPlayCase {
    const char* Name;
    std::function<std::string()> Bytes;
    std::vector<TSample> Samples;
};

inline std::string CaseName(const testing::TestParamInfo<TPlayCase>& info)
{
    return info.param.Name;
}
inline void PrintTo(const TPlayCase& c, std::ostream* out)
{
    *out << c.Name;
}

// The picture drawn on a white bitmap of `side` pixels a side.
inline std::unique_ptr<TBitmap> DrawnBitmap(const std::string& bytes, int side = kSide)
{
    TMetafile m;
    m.LoadFromBytes(bytes);
    auto b = std::make_unique<TBitmap>(side, side);
    b->Canvas()->StretchDraw(TRect(0, 0, side, side), &m);
    return b;
}

// Colours as the records hold them and as the bitmap gives them: 0x00BBGGRR.
constexpr uint32_t kUnder = 0x00C08040, kPen = 0x0033CCF0;

// A code's truth table applied bit by bit: the result's bit is the code's bit at the index that
// the brush, source and destination bits make (brush 4, source 2, destination 1).
inline uint32_t ByTruthTable(uint8_t code, uint32_t s, uint32_t p, uint32_t d)
{
    uint32_t out = 0;
    for (int bit = 0; bit < 24; ++bit) {
        const int index = int((p >> bit & 1) << 2 | (s >> bit & 1) << 1 | (d >> bit & 1));
        out |= uint32_t(code >> index & 1) << bit;
    }
    return out;
}

// The whole picture filled with `under`, then `mode` set and `draw` drawn.
inline std::string OverColour(uint32_t under, int mode, const std::function<void(TEmfDcWriter&)>& draw)
{
    TEmfDcWriter e = Picture();
    e.Brush(1, under);
    e.Select(1);
    e.SelectStock(8); // no pen
    e.Rectangle(TRect(0, 0, kSide + 1, kSide + 1));
    e.Record(20, TEmfWriter::Ints({mode})); // SETROP2
    draw(e);
    return e.Bytes();
}

// A bitmap record's 24-bit picture of `side` x `side` pixels of one colour (0x00BBGGRR).
inline std::string SolidDib(int side, uint32_t color)
{
    std::string row;
    for (int x = 0; x < side; ++x)
        row += std::string{char(color >> 16 & 0xFF), char(color >> 8 & 0xFF), char(color & 0xFF)};
    row.resize((row.size() + 3) / 4 * 4, '\0');
    std::string pixels;
    for (int y = 0; y < side; ++y)
        pixels += row;
    return Dib(side, side, 24, 0, "", pixels);
}

// BITBLT of `dib` (a 40-byte header, no colours) onto x, y, w, h with `rop`.
inline void BitBlt(TEmfWriter& e, TRect to, uint32_t rop, const std::string& dib)
{
    const int w = to.Right - to.Left, h = to.Bottom - to.Top;
    e.Record(76, TEmfWriter::Ints({to.Left, to.Top, to.Right - 1, to.Bottom - 1, to.Left, to.Top, w, h, int(rop), 0, 0,
                     0x3F800000, 0, 0, 0x3F800000, 0, 0, 0xFFFFFF, 0, 100, 40, 140, int(dib.size()) - 40})
            + dib);
}

} // namespace metafile_test
