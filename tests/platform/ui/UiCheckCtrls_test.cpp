#include <gtest/gtest.h>

#include <string>

#include "platform/ui/UiCheckCtrls.h"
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
        buttons[i]->SetGroupIndex(i < 3 ? 1 : 2);
        buttons[i]->OnClick = [&clicks](TObject*) { ++clicks; };
    }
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
    buttons[1]->SetDown(false);
    EXPECT_EQ(DownMask(buttons, 4), "0101");
    // AllowAllUp lets the down button go up, for the whole group.
    buttons[0]->SetAllowAllUp(true);
    click(1);
    EXPECT_EQ(DownMask(buttons, 4), "0001");
}
