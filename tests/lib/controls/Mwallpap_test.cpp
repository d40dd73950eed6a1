/*
 * Tests TMWallpaper by letting it paint pieces of control background into a bitmap and reading
 * single pixels back. The picture encodes each pixel's own coordinates in its colour, so one
 * sample tells which part of the picture landed there. Further tests cover the colour mixing
 * arithmetic, the cache of prepared bitmaps keyed by background colour, and the list of registered
 * controls with their detach callbacks, including what happens when either side is destroyed
 * first.
 */
#include "lib/controls/Mwallpap.h"

#include <gtest/gtest.h>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"
#include "tests/lib/controls/ControlsTestSupport.h"

namespace {

/// The picture's pixel at (x, y) tells its own place: red = x, green = y.
TColor PicPixel(int x, int y) { return RGB(x, y, 200); }

// Its blue is 30 while the picture's pixels have blue 200, so the background can't be taken for a
// picture pixel.
constexpr TColor kBack = RGB(10, 20, 30);

/// A form with a control at its top-left and one further in; a wallpaper with a 100 x 50 picture.
struct TWallFixture : ::testing::Test {
    // Declared before the panels, which take it as owner in their initialisers.
    TForm* form = new TForm(nullptr);
    TPanel* atCorner = new TPanel(form);
    TPanel* inside = new TPanel(form);
    // The destructor body deletes the form while this member is still alive, so registered
    // controls go away before the wallpaper does.
    TMWallpaper wall{nullptr};
    TBitmap target{200, 100, pf32bit};

    TWallFixture()
    {
        form->SetClientWidth(300);
        form->SetClientHeight(200);
        atCorner->SetParent(form);
        atCorner->SetBounds(0, 0, 150, 80);
        inside->SetParent(form);
        inside->SetBounds(30, 20, 150, 80);
        // pic and p end with this constructor, so the tests rely on the wallpaper holding the
        // picture on its own.
        TBitmap pic(100, 50, pf32bit);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                pic.Canvas()->SetPixel(x, y, PicPixel(x, y));
        TPicture p;
        p.SetGraphic(&pic);
        wall.SetPicture(&p);
        ClearTarget(clWhite);
    }
    ~TWallFixture() override { delete form; }

    // White is neither the background colour nor a colour of the coordinate picture, so a white
    // pixel afterwards means that nothing was painted there.
    void ClearTarget(TColor c)
    {
        target.Canvas()->Brush()->SetColor(c);
        target.Canvas()->FillRect(Rect(0, 0, 200, 100));
    }
    TColor At(int x, int y) { return Rgb(target.Canvas()->Pixel(x, y)); }
    // r is the place on the target, p the point of the control that belongs at r's top-left
    // corner.
    void Paint(TControl* c, TRect r, TPoint p) { wall.PaintControlBackground(c, target.Canvas(), r, p, kBack); }
};

TEST_F(TWallFixture, MethodNoneLeavesPieceUntouched)
{
    wall.SetMethod(wpNone);
    Paint(atCorner, Rect(0, 0, 40, 10), {0, 0});
    EXPECT_EQ(At(5, 5), clWhite);
}

TEST_F(TWallFixture, FillPaintsColourOnly)
{
    wall.SetMethod(wpFill);
    Paint(atCorner, Rect(0, 0, 40, 10), {0, 0});
    EXPECT_EQ(At(5, 5), kBack);
    // The right edge of a rectangle is exclusive: 39 is the last painted column and 40 the first
    // untouched one.
    EXPECT_EQ(At(40, 5), clWhite);
}

TEST_F(TWallFixture, PictureOnceShowsOnlyItsFirstCell)
{
    Paint(atCorner, Rect(0, 0, 40, 10), {120, 0}); // beyond the picture: colour only
    EXPECT_EQ(At(0, 0), kBack);
    EXPECT_EQ(At(39, 9), kBack);

    ClearTarget(clWhite);
    // Picture x is 80 + (target x - 10). Target column 29 gives 99, the picture's last column, and
    // column 30 gives 100, which is past it. Rows run from 10 to 10 + 9 = 19.
    Paint(atCorner, Rect(10, 30, 50, 40), {80, 10});
    EXPECT_EQ(At(10, 30), PicPixel(80, 10));
    EXPECT_EQ(At(29, 39), PicPixel(99, 19));
    EXPECT_EQ(At(30, 30), kBack); // right half: past the picture's right edge
    EXPECT_EQ(At(49, 39), kBack);
    EXPECT_EQ(At(9, 30), clWhite); // outside the piece
}

TEST_F(TWallFixture, TiledPictureRepeats)
{
    wall.SetTile(true);
    Paint(atCorner, Rect(0, 0, 40, 10), {120, 0});
    // Coordinates wrap at the picture's size: 120 gives 20, and the last column 120 + 39 = 159
    // gives 59.
    EXPECT_EQ(At(0, 0), PicPixel(20, 0));
    EXPECT_EQ(At(39, 9), PicPixel(59, 9));

    ClearTarget(clWhite);
    // The cell borders fall at target x = 100 - 90 = 10 and y = 50 - 40 = 10. The far corner is 90
    // + 39 = 129, wrapped to 29, and 40 + 19 = 59, wrapped to 9.
    Paint(atCorner, Rect(0, 0, 40, 20), {90, 40}); // across four cells
    EXPECT_EQ(At(0, 0), PicPixel(90, 40));
    EXPECT_EQ(At(10, 0), PicPixel(0, 40));
    EXPECT_EQ(At(0, 10), PicPixel(90, 0));
    EXPECT_EQ(At(39, 19), PicPixel(29, 9));
}

TEST_F(TWallFixture, TiledPictureCoversAreasLeftOfOrigin)
{
    wall.SetTile(true);
    // Negative offsets must wrap upward: -10 becomes 90 and -5 becomes 45. A bare C++ remainder
    // would keep them negative and miss the picture.
    Paint(atCorner, Rect(0, 0, 40, 10), {-10, -5});
    EXPECT_EQ(At(0, 0), PicPixel(90, 45));
    EXPECT_EQ(At(10, 5), PicPixel(0, 0));
}

TEST_F(TWallFixture, FormPositionAnchorsPictureToForm)
{
    Paint(inside, Rect(0, 0, 10, 10), {0, 0});
    EXPECT_EQ(At(0, 0), PicPixel(0, 0));
    // The origin moves from the control to the form, so the panel's position (30, 20) is added to
    // the point.
    wall.SetFormPosition(true);
    Paint(inside, Rect(0, 0, 10, 10), {0, 0});
    EXPECT_EQ(At(0, 0), PicPixel(30, 20));
}

TEST_F(TWallFixture, MixBlendsPictureIntoColour)
{
    TBitmap white(4, 4, pf32bit);
    white.Canvas()->Brush()->SetColor(clWhite);
    white.Canvas()->FillRect(Rect(0, 0, 4, 4));
    TPicture p;
    p.SetGraphic(&white);
    wall.SetPicture(&p);
    wall.SetMethod(wpMix);
    wall.SetIntensity(50);
    wall.PaintControlBackground(atCorner, target.Canvas(), Rect(0, 0, 4, 4), {0, 0}, clBlack);
    // Half of 255 is 127.5, and the fraction is dropped.
    EXPECT_EQ(At(2, 2), RGB(127, 127, 127));
}

struct TMixCase {
    int intensity, treshold, background, pixel, mixed;
};

TEST(TMWallpaper, ModifyOneColorFollowsIntensityAndContrastFloor)
{
    // The mix is background + (pixel - background) * intensity / 100. The fifth row gives 200 +
    // 150 = 350, cut to 255. The mirrored rows turn the difference around: 20 lies 80 below 100
    // and becomes 180, 250 lies 50 above 200 and becomes 150.
    const TMixCase cases[] = {
        {50, 0, 0, 255, 127},     // half way
        {100, 0, 40, 200, 200},   // the picture's channel
        {0, 0, 40, 200, 40},      // the background's
        {-100, 0, 100, 150, 50},  // away from the picture
        {-100, 0, 200, 50, 255},  // clamped
        {100, 50, 100, 20, 180},  // too dark for the floor: mirrored around the background
        {100, 50, 200, 250, 150}, // too light for the floor: mirrored
        {100, 50, 200, 100, 100}, // far enough: kept
    };
    for (const TMixCase& c : cases) {
        // A new object for each row keeps settings from carrying over.
        TMWallpaper w(nullptr);
        w.SetIntensity(c.intensity);
        w.SetTreshold(c.treshold);
        EXPECT_EQ(w.ModifyOneColor(c.background, c.pixel), c.mixed)
            << c.intensity << "/" << c.treshold << " " << c.background << "<-" << c.pixel;
    }
    TMWallpaper w(nullptr);
    w.SetIntensity(50);
    // Each channel is mixed by itself; red goes 0 to 200, blue 200 to 0, and both meet at 100.
    EXPECT_EQ(w.ModifyColor(RGB(0, 100, 200), RGB(200, 100, 0)), RGB(100, 100, 100));
}

TEST(TMWallpaper, SettersClampTheirValues)
{
    TMWallpaper w(nullptr);
    w.SetIntensity(150);
    EXPECT_EQ(w.Intensity(), 100);
    w.SetIntensity(-150);
    EXPECT_EQ(w.Intensity(), -100);
    w.SetTreshold(-5);
    EXPECT_EQ(w.Treshold(), 0);
    w.SetTreshold(101);
    EXPECT_EQ(w.Treshold(), 100);
    w.SetBmpBufferSize(0);
    EXPECT_EQ(w.BmpBufferSize(), 1);
}

TEST_F(TWallFixture, CacheKeepsBitmapsInUseAndEvictsOldest)
{
    const TColor a = RGB(1, 0, 0), b = RGB(2, 0, 0), c = RGB(3, 0, 0);
    auto paint = [&](TColor col) {
        wall.PaintControlBackground(atCorner, target.Canvas(), Rect(0, 0, 4, 4), {0, 0}, col);
    };
    wall.SetBmpBufferSize(2);
    paint(a);
    paint(b);
    paint(c);
    // The list runs from oldest to newest; the third colour pushed out a, the oldest.
    EXPECT_EQ(wall.CachedColors(), (std::vector<TColor>{b, c}));
    paint(b); // found: moves toward the end
    EXPECT_EQ(wall.CachedColors(), (std::vector<TColor>{c, b}));
    paint(a); // evicts c, the one not in use
    EXPECT_EQ(wall.CachedColors(), (std::vector<TColor>{b, a}));

    // The size is raised to 1 and the surplus is dropped at once from the old end, so the newest
    // colour stays.
    wall.SetBmpBufferSize(0);
    EXPECT_EQ(wall.CachedColors(), (std::vector<TColor>{a}));
    wall.SetTile(true); // any change of the look empties the cache
    EXPECT_TRUE(wall.CachedColors().empty());
}

TEST_F(TWallFixture, SystemColourIsCachedAsItsRgb)
{
    wall.PaintControlBackground(atCorner, target.Canvas(), Rect(0, 0, 4, 4), {60, 0}, clBtnFace);
    // The key is the resolved RGB value and not the symbolic system colour that was passed in.
    EXPECT_EQ(wall.CachedColors(), (std::vector<TColor>{Rgb(clBtnFace)}));
}

TEST_F(TWallFixture, TransparencyGoesToBitmapsButNotToIcons)
{
    wall.SetTransparent(true);
    EXPECT_TRUE(wall.Picture()->Graphic()->Transparent());
    wall.SetTransparent(false);
    EXPECT_FALSE(wall.Picture()->Graphic()->Transparent());
    TIcon icon; // transparent by nature
    TPicture p;
    p.SetGraphic(&icon);
    wall.SetPicture(&p);
    // The wallpaper's setting is still false here, yet the icon keeps its own transparency.
    EXPECT_TRUE(wall.Picture()->Graphic()->Transparent());
}

TEST_F(TWallFixture, RegistrationsAreUniqueAndDetachedOnDestruction)
{
    auto* w = new TMWallpaper(nullptr);
    std::vector<TControl*> detached;
    // Builds a callback that notes its control and unregisters it from the sender, which changes
    // the registration list while the wallpaper's destructor is working through it.
    auto detach = [&detached, w](TControl* c) {
        return [&detached, w, c](TMWallpaper* sender) {
            EXPECT_EQ(sender, w);
            detached.push_back(c);
            sender->UnregisterControl(c);
        };
    };
    w->RegisterControl(atCorner, detach(atCorner));
    w->RegisterControl(atCorner, detach(atCorner));
    w->RegisterControl(inside, nullptr); // no callback: not registered
    w->RegisterControl(nullptr, detach(nullptr));
    EXPECT_EQ(w->RegistrationCount(), 1);
    w->UnregisterControl(inside); // not registered: fine
    w->RegisterControl(inside, detach(inside));
    EXPECT_EQ(w->RegistrationCount(), 2);
    delete w;
    // One call for each registration, in the order of registering; the duplicate and the rejected
    // ones leave no trace.
    EXPECT_EQ(detached, (std::vector<TControl*>{atCorner, inside}));
}

TEST_F(TWallFixture, CallbackThatDoesNotUnregisterCannotHangDestruction)
{
    auto* w = new TMWallpaper(nullptr);
    int calls = 0;
    // The entry stays in the list after the call, so a destructor that waits for the list to
    // become empty through callbacks would never end.
    w->RegisterControl(atCorner, [&calls](TMWallpaper*) { ++calls; });
    delete w;
    EXPECT_EQ(calls, 1);
}

TEST_F(TWallFixture, FreedControlDropsItsRegistration)
{
    auto* extra = new TPanel(form);
    extra->SetParent(form);
    wall.RegisterControl(extra, [](TMWallpaper*) {});
    EXPECT_EQ(wall.RegistrationCount(), 1);
    delete extra;
    // The freed control leaves the list without anyone calling UnregisterControl.
    EXPECT_EQ(wall.RegistrationCount(), 0);
    wall.InvalidateControls(); // no dangling control
}

} // namespace
