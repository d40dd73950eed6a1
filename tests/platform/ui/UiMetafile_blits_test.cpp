// Metafile bitmaps blitted: alpha blends of bit fields, strips side by side, and blits through
// a mask or onto a parallelogram.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UiGraphics.h"
#include "tests/platform/ui/UiMetafilePlayFixture.h"

using namespace metafile_test;

namespace {

// A 2 x 2 bitmap of 32-bit pixels `pixel` (0xAARRGGBB, premultiplied) in bit fields: a header
// of `headerSize` bytes with the alpha mask `alphaMask` in it (from 56 bytes on), or 40 bytes and
// the three colour masks after it.
std::string BitFieldsDib(int headerSize, uint32_t alphaMask, uint32_t pixel)
{
    std::string out;
    for (uint32_t v : {uint32_t(headerSize), 2u, 2u, 1u | 32u << 16, 3u, 16u, 0u, 0u, 0u, 0u})
        TEmfWriter::Put(out, v);
    for (uint32_t v : {0x00FF0000u, 0x0000FF00u, 0x000000FFu})
        TEmfWriter::Put(out, v);
    if (headerSize > 40) {
        TEmfWriter::Put(out, alphaMask);
        out.resize(size_t(headerSize), '\0');
    }
    for (int i = 0; i < 4; ++i)
        TEmfWriter::Put(out, pixel);
    return out;
}

// ALPHABLEND of `dib` (`infoSize` bytes of header and masks) over the middle of the picture,
// with the source's alpha (AC_SRC_ALPHA) and full constant alpha.
std::string AlphaBlended(const std::string& dib, int infoSize)
{
    TEmfDcWriter e = Picture();
    const int blend = 255 << 16 | 1 << 24;
    e.Record(114, TEmfWriter::Ints({24, 24, 71, 71, 24, 24, 48, 48, blend, 0, 0, 0x3F800000, 0, 0, 0x3F800000, 0, 0, 0,
                      0, 108, infoSize, 108 + infoSize, int(dib.size()) - infoSize, 2, 2})
            + dib);
    return e.Bytes();
}

} // namespace

// An alpha blend of 32-bit bit fields blends by each pixel's alpha, as one of plain 32-bit pixels
// does: with an alpha mask in the header, or with the source's alpha and no alpha mask.
TEST(MetafileBitmaps, AlphaBlendsOfBitFieldsKeepTheirPixelsAlpha)
{
    const struct {
        const char* name;
        int headerSize;
        uint32_t alphaMask;
    } kinds[] = {
        {"MasksAfterTheHeader", 40, 0},
        {"AlphaMaskInAVersion4Header", 108, 0xFF000000u},
        {"NoAlphaMaskInAVersion4Header", 108, 0},
        {"AlphaMaskInA56ByteHeader", 56, 0xFF000000u},
    };
    const struct {
        const char* name;
        uint32_t pixel;
        TColor page; // on the white page, 0x00BBGGRR
    } pixels[] = {
        {"Transparent", 0x00000000u, 0xFFFFFF},
        {"HalfRed", 0x80800000u, 0x7F7FFF},
        {"OpaqueBlue", 0xFF0000FFu, 0xFF0000},
    };
    for (const auto& k : kinds)
        for (const auto& p : pixels) {
            SCOPED_TRACE(std::string(k.name) + " " + p.name);
            const int infoSize = k.headerSize == 40 ? 52 : k.headerSize;
            const auto b = DrawnBitmap(AlphaBlended(BitFieldsDib(k.headerSize, k.alphaMask, p.pixel), infoSize));
            const TColor got = b->Canvas()->Pixel(48, 48);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int(got >> shift & 0xFF), int(p.page >> shift & 0xFF), 2) << std::hex << got;
        }
}

// Bitmap strips drawn side by side meet in the pixels at any scale: twelve black strips 8 units
// wide over the whole picture (bitmaps, or blits of a black brush), drawn at sizes that put their
// edges inside pixels, leave no pixel lighter than black.
TEST(MetafileBitmaps, StripsSideBySideMeetInThePixels)
{
    const std::string black = SolidDib(1, 0);
    const std::string enhanced = [&] {
        TEmfDcWriter e = Picture();
        for (int i = 0; i < 12; ++i)
            e.Record(81, TEmfWriter::Ints({i * 8, 0, i * 8 + 7, kSide - 1, i * 8, 0, 0, 0, 1, 1, 80, 40, 120,
                             int(black.size()) - 40, 0, 0xCC0020, 8, kSide})
                    + black);
        return e.Bytes();
    }();
    const std::string windows = [&] {
        TWmfWriter w;
        w.Record(0x020B, {0, 0});
        w.Record(0x020C, {kSide, kSide});
        for (int i = 0; i < 12; ++i) {
            std::vector<int> params = {0x0020, 0x00CC, 0, 1, 1, 0, 0, kSide, 8, 0, i * 8};
            for (int v : WmfWords(black))
                params.push_back(v);
            w.Record(0x0F43, params);
        }
        return WmfFile(w, true, kSide, kSide);
    }();
    const std::string brushed = [&] {
        TEmfDcWriter e = Picture();
        e.Brush(1, 0);
        e.Select(1);
        for (int i = 0; i < 12; ++i) // BITBLT of the brush, no bitmap
            e.Record(76, TEmfWriter::Ints({i * 8, 0, i * 8 + 7, kSide - 1, i * 8, 0, 8, kSide, 0xF00021, 0, 0,
                             0x3F800000, 0, 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0}));
        return e.Bytes();
    }();
    for (const auto& [name, bytes] :
        {std::pair{"Enhanced", enhanced}, std::pair{"Windows", windows}, std::pair{"EnhancedBrush", brushed}})
        for (int side : {104, 131, 157}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(side));
            const auto b = DrawnBitmap(bytes, side);
            int light = 0;
            for (int y = 4; y < side - 4; ++y)
                for (int x = 0; x < side; ++x)
                    light += b->Canvas()->Pixel(x, y) != 0;
            EXPECT_EQ(light, 0);
        }
}
namespace {

// A bitmap record's 1-bit picture of `side` x `side` pixels, black 0 and white 1, whose left
// `ones` columns are 1.
std::string MaskDib(int side, int ones)
{
    std::string row((side + 31) / 32 * 4, '\0');
    for (int x = 0; x < ones; ++x)
        row[size_t(x / 8)] = char(row[size_t(x / 8)] | 0x80 >> x % 8);
    std::string pixels;
    for (int y = 0; y < side; ++y)
        pixels += row;
    return Dib(side, side, 1, 2, std::string("\0\0\0\0\xFF\xFF\xFF\0", 8), pixels);
}

// A bitmap record's pictures after its fixed part of `fixed` bytes: the source at `source` (the
// offset of its five fields: usage, header offset and size, pixels offset and size), the mask's
// at `mask`; the source a 40-byte header and its pixels, the mask a header and colours of
// `maskInfo` bytes and its pixels; either may be none (an empty string).
std::string WithPictures(std::string fixed, size_t source, const std::string& dib, size_t mask,
    const std::string& maskDib, int maskInfo)
{
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            fixed[at - 8 + size_t(i)] = char(v >> (8 * i) & 0xFF);
    };
    const uint32_t at = uint32_t(fixed.size() + 8);
    if (!dib.empty()) {
        put(source + 4, at);
        put(source + 8, 40);
        put(source + 12, at + 40);
        put(source + 16, uint32_t(dib.size() - 40));
    }
    if (!maskDib.empty()) {
        const uint32_t m = at + uint32_t(dib.size());
        put(mask + 4, m);
        put(mask + 8, uint32_t(maskInfo));
        put(mask + 12, m + uint32_t(maskInfo));
        put(mask + 16, uint32_t(maskDib.size()) - uint32_t(maskInfo));
    }
    return fixed + dib + maskDib;
}

// MASKBLT of `dib` over the whole picture with the quaternary code `rop4`, through `mask` (none:
// an empty string).
void MaskBlt(TEmfWriter& e, uint32_t rop4, const std::string& dib, const std::string& mask)
{
    const std::string fixed = TEmfWriter::Ints({0, 0, kSide - 1, kSide - 1, 0, 0, kSide, kSide, int(rop4), 0, 0,
                                  0x3F800000, 0, 0, 0x3F800000, 0, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    e.Record(78, WithPictures(fixed, 80, dib, 108, mask, 48));
}

// PLGBLT of `dib` onto the parallelogram whose corners a (the source's top left), b (its top
// right) and c (its bottom left) give, through `mask` (none: an empty string).
void PlgBlt(TEmfWriter& e, TPoint a, TPoint b, TPoint c, const std::string& dib, const std::string& mask)
{
    const std::string fixed = TEmfWriter::Ints({0, 0, kSide - 1, kSide - 1, a.X, a.Y, b.X, b.Y, c.X, c.Y, 0, 0, kSide,
                                  kSide, 0x3F800000, 0, 0, 0x3F800000, 0, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0});
    e.Record(79, WithPictures(fixed, 92, dib, 120, mask, 48));
}

std::string OverRed(const std::function<void(TEmfDcWriter&)>& draw)
{
    return OverColour(kRed, 13, draw);
}

const std::string kBlackSource = SolidDib(kSide, kBlack), kLeftHalfMask = MaskDib(kSide, kSide / 2);

const TPlayCase kMaskedBlits[] = {
    {"MaskBltForegroundWhereTheMaskIsOne",
        [] { return OverRed([](TEmfDcWriter& e) { MaskBlt(e, 0xAACC0020, kBlackSource, kLeftHalfMask); }); },
        Across("KKRR")},
    {"MaskBltBackgroundWhereTheMaskIsZero",
        [] { return OverRed([](TEmfDcWriter& e) { MaskBlt(e, 0xCCAA0029, kBlackSource, kLeftHalfMask); }); },
        Across("RRKK")},
    {"MaskBltOfTheBrushInTheBackground", // PATCOPY where the mask is 0
        [] {
            return OverRed([](TEmfDcWriter& e) {
                e.Brush(2, kGreen);
                e.Select(2);
                MaskBlt(e, 0xF0CC0020, kBlackSource, kLeftHalfMask);
            });
        },
        Across("KKGG")},
    {"MaskBltOfTheBrushAloneNeedsNoSource", // PATCOPY where the mask is 1
        [] {
            return OverRed([](TEmfDcWriter& e) {
                e.Brush(2, kGreen);
                e.Select(2);
                MaskBlt(e, 0xAAF00021, "", kLeftHalfMask);
            });
        },
        Across("GGRR")},
    {"MaskBltWithoutAMaskIsABitBlt",
        [] { return OverRed([](TEmfDcWriter& e) { MaskBlt(e, 0xAACC0020, kBlackSource, ""); }); }, Across("KKKK")},
    {"PlgBltThroughItsMask",
        [] {
            return OverRed([](TEmfDcWriter& e) {
                PlgBlt(e, TPoint(0, 0), TPoint(kSide, 0), TPoint(0, kSide), kBlackSource, kLeftHalfMask);
            });
        },
        Across("KKRR")},
    {"PlgBltWithoutAMask",
        [] {
            return OverRed([](TEmfDcWriter& e) {
                PlgBlt(e, TPoint(0, 0), TPoint(kSide, 0), TPoint(0, kSide), kBlackSource, "");
            });
        },
        Across("KKKK")},
    {"PlgBltMirrored", // the source's left edge on the right
        [] {
            return OverRed([](TEmfDcWriter& e) {
                PlgBlt(e, TPoint(kSide, 0), TPoint(0, 0), TPoint(kSide, kSide), kBlackSource, kLeftHalfMask);
            });
        },
        Across("RRKK")},
    {"PlgBltSheared", // the top edge at 48..96, the bottom one at 0..48
        [] {
            return OverRed([](TEmfDcWriter& e) {
                PlgBlt(e, TPoint(kSide / 2, 0), TPoint(kSide, 0), TPoint(0, kSide), kBlackSource, "");
            });
        },
        {{60, 12, 'K'}, {30, 12, 'R'}, {20, 84, 'K'}, {60, 84, 'R'}, {48, 48, 'K'}, {12, 48, 'R'}, {84, 48, 'R'}}},
};

class MaskedBlit : public testing::TestWithParam<TPlayCase> { };

} // namespace

// A masked blit applies its foreground code where the mask is 1 and its background code (the
// quaternary code's high byte) where it is 0; a parallelogram blit maps its source onto the
// parallelogram and copies it where its mask is 1.
TEST_P(MaskedBlit, DrawsTheSourceThroughItsMask)
{
    EXPECT_EQ(DrawnAt(GetParam().Bytes(), GetParam().Samples), Expected(GetParam().Samples));
}
INSTANTIATE_TEST_SUITE_P(Drawn, MaskedBlit, testing::ValuesIn(kMaskedBlits), CaseName);
