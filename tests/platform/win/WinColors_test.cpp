/*
 * Checks that ColorToRGB turns system colours into the default scheme's RGB values and leaves
 * clNone as it is, and that GetSysColor answers 0 for an index out of range.
 */
#include <gtest/gtest.h>

#include "platform/win/WinColors.h"

TEST(WinColors, SystemColoursResolveThroughTheDefaultScheme)
{
    struct Case {
        TColor color;
        uint32_t rgb;
    };
    const Case cases[] = {
        {clBtnFace, uint32_t(RGB(240, 240, 240))},  {clWindow, uint32_t(RGB(255, 255, 255))},
        {clWindowText, uint32_t(RGB(0, 0, 0))},     {clHighlight, uint32_t(RGB(0, 120, 215))},
        {clInfoBk, uint32_t(RGB(255, 255, 225))},   {clGrayText, uint32_t(RGB(109, 109, 109))},
        {clBtnShadow, uint32_t(RGB(160, 160, 160))}, {clRed, 0x0000FFu},
        {clNavy, 0x800000u},                         {clNone, uint32_t(clNone)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorToRGB(c.color), c.rgb) << std::hex << c.color;
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), uint32_t(RGB(240, 240, 240)));
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(200), 0u);
    // Red is the lowest byte and blue the third, so RGB(0, 120, 215) gives 0 and 215.
    EXPECT_EQ(GetRValue(ColorToRGB(clHighlight)), 0);
    EXPECT_EQ(GetBValue(ColorToRGB(clHighlight)), 215);
}
