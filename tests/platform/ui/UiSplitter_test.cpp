/*
 * Drives a splitter with simulated presses, moves and releases, then checks the sizes of the
 * controls around it. The first test runs each table row on a form of its own: a neighbour and the
 * bar share an alignment, a client-aligned panel takes the rest, and one drag is played in four
 * steps. The second stacks two panels above the bar and checks that a drag changes just the one
 * touching it. Mouse positions are relative to the bar, which moves during the drag, so they have
 * to be worked out again for each step.
 */
#include <gtest/gtest.h>

#include "platform/ui/UiForms.h"
#include "platform/ui/UiSplitter.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"

TEST(TSplitter, DragResizesTheNeighbourWithinTheMinimums)
{
    struct TCase {
        const char* name;
        TAlign align;
        bool autoSnap;
        int drag;       // mouse movement along the axis, towards right / bottom
        // Without snapping a drag stops at MinSize: 150 - 120 = 30 becomes 100. With it, 150 - 100
        // = 50 falls below the minimum and the neighbour collapses to 0.
        int sizeAfter;  // the neighbour's size
    };
    // The client is 400 x 400, the neighbour 150, the bar 10, MinSize 100: the neighbour may
    // grow to 400 - 100 - 10 = 290.
    const TCase cases[] = {
        {"top, grows", alTop, false, 60, 210},
        {"top, to the rest's minimum", alTop, false, 500, 290},
        {"top, to its minimum", alTop, false, -120, 100},
        {"bottom, grows upwards", alBottom, false, -60, 210},
        {"left, to the rest's minimum", alLeft, false, 300, 290},
        {"right, shrinks", alRight, false, 30, 120},
        {"left, snaps away", alLeft, true, -100, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TForm form(nullptr);
        form.SetClientWidth(400);
        form.SetClientHeight(400);
        auto* neighbour = new TPanel(&form);
        neighbour->SetParent(&form);
        neighbour->SetAlign(c.align);
        // Both extents are 150, so the one along the drag axis is right whichever alignment the
        // row uses; the bar's 10 by 10 serves the same end.
        neighbour->SetBounds(0, 0, 150, 150);
        auto* splitter = new TSplitter(&form);
        splitter->SetParent(&form);
        splitter->SetAlign(c.align);
        splitter->SetBounds(0, 0, 10, 10);
        splitter->SetMinSize(100);
        splitter->SetAutoSnap(c.autoSnap);
        auto* rest = new TPanel(&form);
        rest->SetParent(&form);
        rest->SetAlign(alClient);
        form.Show();
        const bool vertical = c.align == alLeft || c.align == alRight;
        auto size = [&](TControl* ctl) { return vertical ? ctl->Width() : ctl->Height(); };
        ASSERT_EQ(size(neighbour), 150);
        // The press lands in the bar's middle; the mouse goes on in steps, the bar following.
        SimulateMouse(splitter, umPress, mbLeft, 5, 5);
        const int start = vertical ? splitter->Left() + 5 : splitter->Top() + 5;
        // Integer division drops the remainder, so the fourth step uses the full drag instead: 30
        // / 4 = 7 gives 7, 14, 21 and then 30.
        const int step = c.drag / 4;
        for (int i = 1; i <= 4; ++i) {
            const int to = start + (i == 4 ? c.drag : i * step);
            // The target is fixed on the form, so the bar's current position is subtracted. For
            // "top, grows" the bar starts at 150 and the first target is 155 + 15 = 170, hence y =
            // 20.
            const int x = vertical ? to - splitter->Left() : 5, y = vertical ? 5 : to - splitter->Top();
            SimulateMouse(splitter, umMove, mbLeft, x, y, ssLeft);
        }
        SimulateMouse(splitter, umRelease, mbLeft, 5, 5);
        EXPECT_EQ(size(neighbour), c.sizeAfter);
        EXPECT_GE(size(rest), c.sizeAfter == 0 ? 0 : 100);
        EXPECT_EQ(size(neighbour) + size(splitter) + size(rest), 400);
        // Moving after the release changes nothing.
        SimulateMouse(splitter, umMove, mbLeft, 5, 5);
        EXPECT_EQ(size(neighbour), c.sizeAfter);
    }
}

TEST(TSplitter, ResizesOnlyTheControlTouchingIt)
{
    TForm form(nullptr);
    form.SetClientHeight(300);
    TPanel* panels[2];
    for (TPanel*& p : panels) {
        p = new TPanel(&form);
        p->SetParent(&form);
        p->SetAlign(alTop);
        p->SetHeight(50);
    }
    auto* splitter = new TSplitter(&form);
    splitter->SetParent(&form);
    splitter->SetAlign(alTop);
    splitter->SetHeight(8);
    form.Show();
    ASSERT_EQ(splitter->Top(), 100);
    SimulateMouse(splitter, umPress, mbLeft, 4, 4);
    // The pointer goes 20 pixels down, from 4 to 24: the lower panel grows from 50 to 70 and the
    // bar moves from 100 to 120.
    SimulateMouse(splitter, umMove, mbLeft, 4, 24, ssLeft);
    // The bar has come under the pointer: the button goes up where the pointer stands.
    SimulateMouse(splitter, umRelease, mbLeft, 4, 4);
    EXPECT_EQ(panels[0]->Height(), 50);
    EXPECT_EQ(panels[1]->Height(), 70);
    EXPECT_EQ(splitter->Top(), 120);
}
