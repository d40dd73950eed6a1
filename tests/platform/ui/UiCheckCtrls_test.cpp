/*
 * Checks speed buttons in two ways: by their state after clicks, accelerators and calls, and by
 * the pixels they draw. The state tests count clicks through OnClick and read the Down flags of a
 * group as a string of digits. The drawing tests grab a shown button into a bitmap and either
 * measure the extent of its dark pixels or sample single points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/ui/UiCheckCtrls.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// Which of the buttons are down, as "0100".
std::string DownMask(TSpeedButton* const* buttons, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += buttons[i]->Down() ? '1' : '0';
    return s;
}

} // namespace

TEST(TSpeedButton, OneButtonOfAGroupIsDown)
{
    TForm form(nullptr);
    TSpeedButton* buttons[4];
    int clicks = 0;
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new TSpeedButton(&form);
        buttons[i]->SetParent(&form);
        buttons[i]->SetBounds(0, i * 30, 113, 30);
        // Buttons 0 to 2 share group 1 and button 3 is alone in group 2, so the mask's last digit
        // must move independently of the first three.
        buttons[i]->SetGroupIndex(i < 3 ? 1 : 2);
        buttons[i]->OnClick = [&clicks](TObject*) { ++clicks; };
    }
    // Starting from "0010" makes the first click prove that it also releases another button.
    buttons[2]->SetDown(true);
    form.Show();
    auto click = [&](int i) { SimulateMouse(buttons[i], umClick, mbLeft, 10, 10); };
    click(0);
    EXPECT_EQ(DownMask(buttons, 4), "1000");
    // The button that is down stays down, and still clicks.
    click(0);
    EXPECT_EQ(DownMask(buttons, 4), "1000");
    EXPECT_EQ(clicks, 2);
    // Another group is apart; setting Down in code releases the rest of its own group.
    click(3);
    EXPECT_EQ(DownMask(buttons, 4), "1001");
    buttons[1]->SetDown(true);
    EXPECT_EQ(DownMask(buttons, 4), "0101");
    // Button 1 is the one down in its group and AllowAllUp is still off, so this request has no
    // effect.
    buttons[1]->SetDown(false);
    EXPECT_EQ(DownMask(buttons, 4), "0101");
    // AllowAllUp lets the down button go up, for the whole group.
    buttons[0]->SetAllowAllUp(true);
    click(1);
    EXPECT_EQ(DownMask(buttons, 4), "0001");
}

namespace {

// The columns of `shot` that hold dark (text) pixels: first and last, and the rows likewise.
TRect DarkArea(TBitmap& shot)
{
    // The bounds start inside out, so the first dark pixel sets all four. If none is found, Left
    // stays greater than Right, which the caller's ASSERT_LT catches.
    TRect r{shot.Width(), shot.Height(), -1, -1};
    // Two pixels on each side are left out, so that the button's edge is not measured as text.
    for (int y = 2; y < shot.Height() - 2; ++y)
        for (int x = 2; x < shot.Width() - 2; ++x) {
            const TColor c = shot.Canvas()->Pixel(x, y) & 0xFFFFFF;
            // A pixel counts as dark only when all three channels are below 0x60. Right and Bottom
            // are stored one past the last dark pixel.
            if ((c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && ((c >> 16) & 0xFF) < 0x60) {
                r.Left = std::min(r.Left, x);
                r.Right = std::max(r.Right, x + 1);
                r.Top = std::min(r.Top, y);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
        }
    return r;
}

} // namespace

TEST(TSpeedButton, CaptionShowsItsAcceleratorUnderlined)
{
    TForm form(nullptr);
    auto* b = new TSpeedButton(&form);
    b->SetParent(&form);
    b->SetBounds(0, 0, 113, 30);
    form.Show();
    // The same button is redrawn for each caption, so differences between the areas come from the
    // caption alone.
    auto area = [&](const char* caption) {
        b->SetCaption(caption);
        TBitmap shot;
        GrabControl(b, shot);
        return DarkArea(shot);
    };
    const TRect plain = area("Pola"), accel = area("&Pola"), literal = area("&&Pola");
    ASSERT_LT(plain.Left, plain.Right) << "the caption is drawn";
    // The underline may start a pixel before the letter's ink.
    EXPECT_NEAR(accel.Left, plain.Left, 1) << "no literal \"&\" before the text";
    EXPECT_EQ(accel.Right, plain.Right);
    EXPECT_GT(accel.Bottom, plain.Bottom) << "the accelerator is underlined";
    // The additional character widens the text, and its left edge must move out by more than the
    // one pixel tolerated for the underline.
    EXPECT_LT(literal.Left, plain.Left - 2) << "\"&&\" shows one \"&\"";
}

TEST(TSpeedButton, GlyphIsDrawnWithoutItsBackgroundColour)
{
    TForm form(nullptr);
    auto* b = new TSpeedButton(&form);
    b->SetParent(&form);
    b->SetBounds(0, 0, 40, 30);
    TBitmap glyph(16, 16, pf24bit);
    glyph.Canvas()->Brush()->SetColor(clOlive);
    glyph.Canvas()->FillRect(TRect(0, 0, 16, 16));
    glyph.Canvas()->Brush()->SetColor(clBlack);
    // The black square covers pixels 6 to 9 both ways, leaving the glyph's corners olive.
    glyph.Canvas()->FillRect(TRect(6, 6, 10, 10));
    b->SetGlyph(&glyph);
    form.Show();
    TBitmap shot;
    GrabControl(b, shot);
    // The centred glyph starts at (12, 7), so the sample at x0 + 7, y0 + 7 is (19, 14), inside the
    // black square.
    const int x0 = (40 - 16) / 2, y0 = (30 - 16) / 2;
    // The point (3, 3) lies outside the glyph, so it gives the plain face colour to compare the
    // corners with.
    const TColor face = shot.Canvas()->Pixel(3, 3) & 0xFFFFFF;
    EXPECT_EQ(shot.Canvas()->Pixel(x0, y0) & 0xFFFFFF, face) << "the glyph's olive background lets the face show";
    EXPECT_EQ(shot.Canvas()->Pixel(x0 + 15, y0 + 15) & 0xFFFFFF, face);
    EXPECT_EQ(shot.Canvas()->Pixel(x0 + 7, y0 + 7) & 0xFFFFFF, clBlack) << "the picture itself";
}

TEST(TSpeedButton, AltWithTheAcceleratorClicksIt)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(0, 100, 100, 24);
    TSpeedButton* buttons[2];
    int clicks[2] = {0, 0};
    const char* captions[] = {"&Wiersze", "&Pola"};
    for (int i = 0; i < 2; ++i) {
        buttons[i] = new TSpeedButton(&form);
        buttons[i]->SetParent(&form);
        buttons[i]->SetBounds(i * 80, 0, 80, 30);
        buttons[i]->SetGroupIndex(1);
        buttons[i]->SetCaption(captions[i]);
        buttons[i]->OnClick = [&clicks, i](TObject*) { ++clicks[i]; };
    }
    // With the other button down first, "01" can only come from the accelerator's click.
    buttons[0]->SetDown(true);
    form.Show();
    edit->SetFocus();
    TShiftState alt;
    alt << ssAlt;
    SimulateKey(edit, 'P', alt);
    EXPECT_EQ(clicks[1], 1);
    EXPECT_EQ(DownMask(buttons, 2), "01") << "as a click, the button of the group goes down";
    buttons[1]->SetEnabled(false);
    SimulateKey(edit, 'P', alt);
    EXPECT_EQ(clicks[1], 1) << "a disabled button takes no accelerator";
    // The disabled button is still down here, so the change to "10" shows that a click on its
    // neighbour releases it.
    SimulateKey(edit, 'W', alt);
    EXPECT_EQ(clicks[0], 1);
    EXPECT_EQ(DownMask(buttons, 2), "10");
}
