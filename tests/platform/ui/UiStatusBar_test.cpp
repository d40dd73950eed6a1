/*
 * Checks where a status bar puts its panels and where the text lands inside them. Layout is read
 * from the panel rectangles. Text alignment is read from pixels: the bar is grabbed into a bitmap
 * after each change, and InkColumns finds the leftmost and rightmost columns that differ from the
 * face colour.
 */
#include <gtest/gtest.h>

#include "platform/ui/UiForms.h"
#include "platform/ui/UiStatusBar.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// The first and last columns inside `r` (frame left out) holding a pixel other than the
// background; (-1, -1) for none.
std::pair<int, int> InkColumns(TCanvas* px, const TRect& r)
{
    // -1 marks "nothing found yet", so the first inked column sets both ends and later ones move
    // only the last. The break leaves the row loop alone: one inked pixel is enough for a column.
    int first = -1, last = -1;
    for (int x = r.Left + 1; x < r.Right - 1; ++x)
        for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
            if (px->Pixel(x, y) != TColor(ColorToRGB(clBtnFace))) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

TEST(TStatusBar, PanelsLieSideBySideAlongTheBottom)
{
    TForm form(nullptr);
    form.SetClientWidth(400);
    form.SetClientHeight(300);
    auto* bar = new TStatusBar(&form);
    bar->SetParent(&form);
    for (int w : {85, 150, 50})
        bar->Panels()->Add()->SetWidth(w);
    form.Show();
    EXPECT_EQ(bar->BoundsRect(), Bounds(0, 300 - bar->Height(), 400, bar->Height()));
    EXPECT_EQ(bar->Panels()->Count(), 3);
    // Panels start at the running sum of the widths and end 2 pixels short of the next: 85 - 2 =
    // 83, then 85 + 150 - 2 = 233. The third starts at 235 and ends at 400 - 2 = 398, whatever its
    // width of 50.
    EXPECT_EQ(bar->PanelRect(0), Rect(0, 2, 83, bar->Height()));
    EXPECT_EQ(bar->PanelRect(1), Rect(85, 2, 233, bar->Height()));
    // The last panel reaches to the right edge.
    EXPECT_EQ(bar->PanelRect(2), Rect(235, 2, 398, bar->Height()));
    // An index past the last panel gives an empty rectangle.
    EXPECT_TRUE(bar->PanelRect(3).IsEmpty());
    // A negative width counts as zero, so the next panel moves to the left edge.
    bar->Panels()->Items(0)->SetWidth(-5);
    EXPECT_EQ(bar->PanelRect(1).Left, 0);
}

TEST(TStatusBar, TextsSitAsTheirPanelsAlign)
{
    TForm form(nullptr);
    form.SetClientWidth(400);
    auto* bar = new TStatusBar(&form);
    bar->SetParent(&form);
    bar->Panels()->Add()->SetWidth(150);
    bar->Panels()->Add()->SetWidth(150);
    form.Show();
    TStatusPanel* panel = bar->Panels()->Items(0);
    const TRect r = bar->PanelRect(0);
    TBitmap image;
    GrabControl(bar, image);
    // With no text there is no ink, which shows that whatever the later grabs find comes from the
    // text.
    EXPECT_EQ(InkColumns(image.Canvas(), r).first, -1);
    struct TCase {
        TAlignment alignment;
        const char* name;
    };
    for (const TCase& c : {TCase{taLeftJustify, "left"}, TCase{taRightJustify, "right"}, TCase{taCenter, "centre"}}) {
        SCOPED_TRACE(c.name);
        panel->SetAlignment(c.alignment);
        panel->SetText("(0012,0034)");
        GrabControl(bar, image);
        const auto [first, last] = InkColumns(image.Canvas(), r);
        ASSERT_GE(first, 0);
        // The right edge is exclusive, so the last column of the panel is r.Right - 1.
        const int leftGap = first - r.Left, rightGap = r.Right - 1 - last;
        switch (c.alignment) {
        case taLeftJustify: EXPECT_LE(leftGap, 6); EXPECT_GT(rightGap, 40); break;
        case taRightJustify: EXPECT_LE(rightGap, 6); EXPECT_GT(leftGap, 40); break;
        case taCenter: EXPECT_NEAR(leftGap, rightGap, 3); break;
        }
        // The other panel stays empty.
        EXPECT_EQ(InkColumns(image.Canvas(), bar->PanelRect(1)).first, -1);
    }
    panel->SetText("");
    GrabControl(bar, image);
    EXPECT_EQ(InkColumns(image.Canvas(), r).first, -1);
}
