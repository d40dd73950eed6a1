/*
 * Checks how the named pictures of a list are rendered, cached and named. The pixel cases feed
 * NamedPictureTransformPixel with fixed numbers, while the fixture tests go through GetBmpRes,
 * which draws a picture's graphic onto a background colour and keeps the result in that picture's
 * cache. Returned bitmaps are compared by pointer to tell a cached rendering from a new one, and
 * the tests do not free them. The naming tests build lists of their own and compare error codes.
 */
#include "lib/controls/MPicList.h"

#include <gtest/gtest.h>

#include "tests/ParamName.h"
#include "lib/foundation/MCtrlErr.h"
#include "platform/ui/UiApplication.h"

namespace {

struct PixelCase {
    const char* name;
    // The same pixel as drawn over black (k) and over white (w). Equal values mean opaque; 0
    // against 255 means fully see-through, so the background g comes out unchanged.
    int k[3], w[3];
    int effect;
    int g[3];
    int out[3];
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class NamedPictureTransform : public ::testing::TestWithParam<PixelCase> {};

TEST_P(NamedPictureTransform, Pixel)
{
    const PixelCase& c = GetParam();
    // No case expects -1, so a channel that the function leaves unwritten fails the test.
    int out[3] = {-1, -1, -1};
    NamedPictureTransformPixel(c.k, c.w, c.effect, c.g, out);
    EXPECT_EQ(out[0], c.out[0]);
    EXPECT_EQ(out[1], c.out[1]);
    EXPECT_EQ(out[2], c.out[2]);
}

// The "half" case: black 0 plus a see-through share of 128 of the background 255 gives 128. In
// "uneven" the share is the mean over the channels, (0 + 255 + 255) / 3 = 170, so red would be 250
// + 170 = 420 and is cut to 255, while green and blue become 170. Effect 7 leaves the colour as
// effect 0 does.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedPictureTransform,
    ::testing::Values(PixelCase{"white_normal", {255, 255, 255}, {255, 255, 255}, 0, {1, 2, 3}, {255, 255, 255}},
                      PixelCase{"white_grey", {255, 255, 255}, {255, 255, 255}, 1, {1, 2, 3}, {223, 223, 223}},
                      PixelCase{"black_grey", {0, 0, 0}, {0, 0, 0}, 1, {1, 2, 3}, {64, 64, 64}},
                      PixelCase{"black_blue", {0, 0, 0}, {0, 0, 0}, 2, {1, 2, 3}, {0, 90, 160}},
                      PixelCase{"red_grey", {255, 0, 0}, {255, 0, 0}, 1, {1, 2, 3}, {111, 111, 111}},
                      PixelCase{"red_blue", {255, 0, 0}, {255, 0, 0}, 2, {1, 2, 3}, {66, 129, 178}},
                      PixelCase{"red_other_effect", {255, 0, 0}, {255, 0, 0}, 7, {1, 2, 3}, {255, 0, 0}},
                      PixelCase{"transparent", {0, 0, 0}, {255, 255, 255}, 1, {10, 20, 30}, {10, 20, 30}},
                      PixelCase{"half", {0, 0, 0}, {128, 128, 128}, 0, {255, 255, 255}, {128, 128, 128}},
                      // white below black is raised to black: opaque
                      PixelCase{"w_below_k", {200, 100, 50}, {0, 0, 0}, 0, {9, 9, 9}, {200, 100, 50}},
                      // uneven see-through channels would exceed 255: clamped
                      PixelCase{"uneven", {250, 0, 0}, {250, 255, 255}, 0, {255, 255, 255}, {255, 170, 170}}),
    ParamNames([](const PixelCase& c) { return c.name; }));

/// A bitmap picture: red with a white bottom-left pixel (the automatic colour key).
std::unique_ptr<TBitmap> RedWithKey(int w, int h)
{
    auto b = std::make_unique<TBitmap>(w, h, pf24bit);
    b->Canvas()->Brush()->SetColor(clRed);
    b->Canvas()->FillRect(TRect(0, 0, w, h));
    b->Canvas()->SetPixel(0, h - 1, clWhite);
    return b;
}

// Resolves system colours and masks off the top byte, so that the result compares equal to plain
// constants such as clRed.
TColor At(TBitmap* b, int x, int y) { return TColor(ColorToRGB(b->Canvas()->Pixel(x, y)) & 0xFFFFFF); }

struct TPicFixture : ::testing::Test {
    TMPicList list{nullptr};
    TMNamedPicture* pic = list.Pictures()->Add();
    TPicFixture()
    {
        // The temporary bitmap dies at the end of this statement, so the tests rely on the picture
        // holding a graphic of its own.
        pic->Picture()->SetGraphic(RedWithKey(4, 3).get());
    }
};

} // namespace

TEST_F(TPicFixture, RendersOntoTheBackgroundAndMakesTheBitmapTransparent)
{
    EXPECT_FALSE(pic->Picture()->Graphic()->Transparent());
    // A size of -1 stands for the graphic's own size, here 4 by 3.
    TBitmap* b = pic->GetBmpRes(mnpeNormal, clBlue, -1, -1, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 4);
    EXPECT_EQ(b->Height(), 3);
    EXPECT_EQ(b->PixelFormat(), pf24bit);
    EXPECT_EQ(At(b, 1, 1), clRed);
    EXPECT_EQ(At(b, 0, 2), clBlue); // the colour key shows the background
    // Rendering has a side effect on the source: the graphic was not transparent before the first
    // GetBmpRes.
    EXPECT_TRUE(pic->Picture()->Graphic()->Transparent());
    TBitmap* grey = pic->GetBmpRes(mnpeDisabled, clBlue, -1, -1, nullptr);
    EXPECT_EQ(At(grey, 1, 1), RGB(111, 111, 111));
}

TEST_F(TPicFixture, CacheKeepsRenderingsAndDropsTheLeastRecentlyUsed)
{
    TBitmap* first = pic->GetBmpRes(mnpeNormal, clWhite, 8, 8, nullptr);
    EXPECT_EQ(pic->GetBmpRes(mnpeNormal, clWhite, 8, 8, nullptr), first);
    // The first rendering is still cached here, so two live bitmaps are compared and a reused
    // address cannot mislead the test.
    EXPECT_NE(pic->GetBmpRes(mnpeNormal, clBlack, 8, 8, nullptr), first);
    EXPECT_EQ(pic->CacheCount(), 2);
    for (int i = 1; i <= 15; ++i) // 17 distinct renderings in all
        pic->GetBmpRes(mnpeNormal, clBlack, 8 + i, 8, nullptr);
    // The cache holds 16 renderings. The white 8 by 8 one was used longest ago, so the 17th pushes
    // it out.
    EXPECT_EQ(pic->CacheCount(), 16);

    // Repaint the graphic's red behind the picture's back (no change notification): a cached
    // rendering still shows red, a new rendering shows the new colour.
    auto* g = static_cast<TBitmap*>(pic->Picture()->Graphic());
    const int bpp = g->PixelFormat() == pf24bit ? 3 : 4;
    // The bottom row is left alone because its first pixel is the white colour key.
    for (int y = 0; y < g->Height() - 1; ++y)
        for (int x = 0; x < g->Width(); ++x) {
            uint8_t* px = g->ScanLine(y) + bpp * x;
            px[0] = 0, px[1] = 255, px[2] = 0; // blue, green, red bytes
        }
    // Width 23 is 8 + 15, the last rendering made by the loop above.
    EXPECT_EQ(At(pic->GetBmpRes(mnpeNormal, clBlack, 23, 8, nullptr), 4, 2), clRed);  // recent: cached
    EXPECT_EQ(At(pic->GetBmpRes(mnpeNormal, clWhite, 8, 8, nullptr), 4, 2), clLime); // evicted: new
    EXPECT_EQ(pic->CacheCount(), 16);
}

TEST_F(TPicFixture, NewGraphicEmptiesTheCacheButAnOverlayChangeDoesNot)
{
    TMNamedPicture* over = list.Pictures()->Add();
    over->SetName("Star");
    over->Picture()->SetGraphic(RedWithKey(2, 2).get());
    pic->GetBmpRes(mnpeNormal, clWhite, 4, 4, over);
    pic->GetBmpRes(mnpeNormal, clWhite, 4, 4, nullptr);
    // The overlay is part of the cache key: the same size and colour with and without it make two
    // entries.
    EXPECT_EQ(pic->CacheCount(), 2);
    const auto other = RedWithKey(3, 3);
    over->Picture()->SetGraphic(other.get());
    EXPECT_EQ(pic->CacheCount(), 2);
    // the overlay name counts with its case
    TBitmap* withStar = pic->GetBmpRes(mnpeNormal, clWhite, 4, 4, over);
    over->SetName("STAR");
    // Renaming the overlay is enough to miss the cache, since entries are told apart by its name
    // and not by its graphic.
    EXPECT_NE(pic->GetBmpRes(mnpeNormal, clWhite, 4, 4, over), withStar);
    pic->Picture()->SetGraphic(other.get());
    EXPECT_EQ(pic->CacheCount(), 0);
}

TEST_F(TPicFixture, EmptySizesAndMissingGraphicGiveNull)
{
    EXPECT_EQ(pic->GetBmpRes(mnpeNormal, clWhite, 0, 5, nullptr), nullptr);
    EXPECT_EQ(pic->GetBmpRes(mnpeNormal, clWhite, 5, 0, nullptr), nullptr);
    TMNamedPicture* empty = list.Pictures()->Add();
    EXPECT_EQ(empty->GetBmpRes(mnpeNormal, clWhite, 5, 5, nullptr), nullptr);
    TBitmap zero;
    empty->Picture()->SetGraphic(&zero);
    // The graphic's own size is asked for, but that is 0 by 0, so there is nothing to render.
    EXPECT_EQ(empty->GetBmpRes(mnpeNormal, clWhite, -1, -1, nullptr), nullptr);
}

TEST(TMNamedPicture, DefaultNamesTakeTheFirstFreeNumber)
{
    TMPicList list(nullptr);
    auto* p1 = list.Pictures()->Add();
    auto* p2 = list.Pictures()->Add();
    auto* p3 = list.Pictures()->Add();
    EXPECT_EQ(p1->Name(), "NamedPicture1");
    EXPECT_EQ(p3->Name(), "NamedPicture3");
    p2->SetName("Other");
    // Renaming the second picture freed number 2, which is taken before 4.
    EXPECT_EQ(list.Pictures()->Add()->Name(), "NamedPicture2");
    // Without a collection there is nothing to number against, so the name stays empty.
    TMNamedPicture loose(nullptr);
    EXPECT_EQ(loose.Name(), "");
}

TEST(TMNamedPicture, NameRulesAndLookUp)
{
    TMPicList list(nullptr);
    auto* a = list.Pictures()->Add();
    auto* b = list.Pictures()->Add();
    a->SetName(" Ok ");
    EXPECT_EQ(a->Name(), "Ok");
    // Runs f and gives the code of the EMCtrlsError it throws, or 0 if it returns normally. Other
    // exceptions pass through and fail the test.
    auto code = [](auto&& f) {
        try {
            f();
        } catch (const EMCtrlsError& e) {
            return e.GetErrorCode();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { b->SetName("a b"); }), 551);
    EXPECT_EQ(code([&] { b->SetName("1abc"); }), 552);
    // Differs from the first picture's "Ok" in case alone, which still counts as a duplicate.
    EXPECT_EQ(code([&] { b->SetName("OK"); }), 553);
    EXPECT_EQ(code([&] { list.PictureByName("none"); }), 556);
    // Two pictures exist, so index 2 is the first one out of range.
    EXPECT_EQ(code([&] { list.Pictures()->GetNamedPictures(2); }), 555);
    EXPECT_EQ(code([&] { a->SetName("oK"); }), 0); // itself is not compared
    // The look-up trims blanks and ignores case: the stored name is "oK" by now.
    EXPECT_EQ(list.FindPicture("  ok"), a);
    EXPECT_EQ(list.FindPicture(""), nullptr);
    EXPECT_EQ(b->Name(), "NamedPicture2"); // nothing changed by the errors
}

TEST(TMNamedPicture, AssignTakesPictureAndFreeName)
{
    TMPicList list(nullptr);
    auto* a = list.Pictures()->Add();
    auto* b = list.Pictures()->Add();
    a->SetName("Logo");
    a->Picture()->SetGraphic(RedWithKey(5, 5).get());
    b->Assign(a); // the name is taken already: b becomes nameless
    EXPECT_EQ(b->Name(), "");
    EXPECT_EQ(b->Picture()->Width(), 5);
    TMPicList other(nullptr);
    auto* c = other.Pictures()->Add();
    // A name has to be unique within its own list only, so the copy in another list keeps "Logo".
    c->Assign(a);
    EXPECT_EQ(c->Name(), "Logo");
    EXPECT_EQ(c->GetNamePath(), other.Pictures()->GetNamePath() + ".Logo");
}
