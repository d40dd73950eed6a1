#include <gtest/gtest.h>

#include "platform/ui/UiForms.h"
#include "platform/ui/UiScroll.h"
#include "platform/ui/UiScrollBox.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"

namespace {

struct TBoxFixture {
    TForm form{nullptr};
    TScrollBox* box = new TScrollBox(&form);
    TPanel* child = new TPanel(&form);

    TBoxFixture()
    {
        form.SetBounds(0, 0, 400, 300);
        box->SetParent(&form);
        box->SetBounds(0, 0, 200, 150);
        child->SetParent(box);
        child->SetBounds(0, 0, 100, 100);
        form.Show();
    }
    bool Bar(int bar) const
    {
        const TSize r = FlatSB_ReservedSize(box->Handle());
        return (bar == SB_HORZ ? r.cy : r.cx) > 0;
    }
};

} // namespace

TEST(TScrollBox, ALargeChildBringsBarsThatMoveIt)
{
    TBoxFixture f;
    EXPECT_FALSE(f.Bar(SB_HORZ));
    EXPECT_FALSE(f.Bar(SB_VERT));
    EXPECT_EQ(f.box->ClientWidth(), 200);
    // Growing the child (as a preview sized to its band does) brings both bars; they take
    // their strips from the client area.
    f.child->SetBounds(0, 0, 500, 400);
    ASSERT_TRUE(f.Bar(SB_HORZ));
    ASSERT_TRUE(f.Bar(SB_VERT));
    const TSize bars = FlatSB_ReservedSize(f.box->Handle());
    EXPECT_EQ(f.box->ClientWidth(), 200 - bars.cx);
    EXPECT_EQ(f.box->ClientHeight(), 150 - bars.cy);
    EXPECT_EQ(f.box->ClientRect().Bottom, 150 - bars.cy);
    EXPECT_EQ(f.box->VertRange(), 400);

    // Scrolling moves the child: its position goes negative.
    struct TStep {
        int bar;
        unsigned code;
        int pos;
        int left, top;
    };
    const int maxX = 500 - f.box->ClientWidth(), maxY = 400 - f.box->ClientHeight();
    const TStep steps[] = {
        {SB_VERT, SB_LINEDOWN, 0, 0, -8},
        {SB_HORZ, SB_PAGEDOWN, 0, -f.box->ClientWidth(), -8},
        {SB_VERT, SB_THUMBTRACK, 1000, -f.box->ClientWidth(), -maxY},
        {SB_HORZ, SB_BOTTOM, 0, -maxX, -maxY},
        {SB_VERT, SB_LINEUP, 0, -maxX, 8 - maxY},
        {SB_HORZ, SB_TOP, 0, 0, 8 - maxY},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(testing::Message() << "bar " << s.bar << " code " << s.code);
        ASSERT_TRUE(SimulateScrollBar(f.box->Handle(), s.bar, s.code, s.pos));
        EXPECT_EQ(f.child->Left(), s.left);
        EXPECT_EQ(f.child->Top(), s.top);
        EXPECT_EQ(f.box->HorzPosition(), -s.left);
        EXPECT_EQ(f.box->VertPosition(), -s.top);
    }
    // A child placed while scrolled lands relative to the scrolled view and widens the range.
    auto* second = new TPanel(&f.form);
    second->SetParent(f.box);
    second->SetBounds(0, 500, 50, 50);
    EXPECT_EQ(f.box->VertRange(), 500 + f.box->VertPosition() + 50);
    delete second;
    EXPECT_EQ(f.box->VertRange(), 400);
    // Shrinking the child takes the bars away and scrolls it home.
    f.child->SetBounds(f.child->Left(), f.child->Top(), 100, 100);
    EXPECT_FALSE(f.Bar(SB_HORZ));
    EXPECT_FALSE(f.Bar(SB_VERT));
    EXPECT_EQ(f.child->Left(), 0);
    EXPECT_EQ(f.child->Top(), 0);
}

TEST(TScrollBox, GrowingTheBoxClampsThePosition)
{
    TBoxFixture f;
    f.child->SetBounds(0, 0, 150, 400);
    f.box->SetVertPosition(1000);
    const int scrolled = f.child->Top();
    EXPECT_EQ(scrolled, f.box->ClientHeight() - 400);
    f.box->SetHeight(300);
    EXPECT_EQ(f.child->Top(), 300 - 400);
    EXPECT_FALSE(f.Bar(SB_HORZ));
    // Children take the box's font.
    f.box->Font()->SetName("Courier New");
    EXPECT_EQ(f.child->Font()->Name(), "Courier New");
}
