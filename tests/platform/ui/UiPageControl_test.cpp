#include <gtest/gtest.h>

#include <string>

#include "platform/ui/UiForms.h"
#include "platform/ui/UiPageControl.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// A shown form with a page control of three pages and an event log.
struct TPagesFixture {
    TForm form{nullptr};
    TPageControl* pc = new TPageControl(&form);
    TTabSheet* pages[3];
    std::string log;
    bool allow = true;

    TPagesFixture()
    {
        form.SetBounds(0, 0, 400, 300);
        pc->SetParent(&form);
        pc->SetBounds(0, 0, 300, 200);
        const char* captions[] = {"&Pasmo", "&Druk", "&Inne"};
        for (int i = 0; i < 3; ++i) {
            pages[i] = new TTabSheet(&form);
            pages[i]->SetPageControl(pc);
            pages[i]->SetCaption(captions[i]);
        }
        pc->OnChanging = [this](TObject*, bool& allowChange) {
            log += "changing " + std::to_string(pc->ActivePageIndex()) + ";";
            allowChange = allow;
        };
        pc->OnChange = [this](TObject*) { log += "change " + std::to_string(pc->ActivePageIndex()) + ";"; };
        form.Show();
    }
    void ClickTab(int tabIndex)
    {
        const TRect r = pc->TabRect(tabIndex);
        ASSERT_FALSE(r.IsEmpty());
        SimulateMouse(pc, umClick, mbLeft, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
};

} // namespace

TEST(TPageControl, PagesFillTheDisplayAreaAndOnlyTheActiveOneShows)
{
    TPagesFixture f;
    ASSERT_EQ(f.pc->PageCount(), 3);
    EXPECT_EQ(f.pc->Pages(1), f.pages[1]);
    EXPECT_THROW(f.pc->Pages(3), EListError);
    EXPECT_EQ(f.pc->ActivePage(), f.pages[0]);
    const TRect display = f.pc->DisplayRect();
    EXPECT_GT(display.Top, 10);
    EXPECT_EQ(f.pages[2]->BoundsRect(), display);
    // A child aligned to the client fills its page.
    auto* panel = new TPanel(&f.form);
    panel->SetParent(f.pages[1]);
    panel->SetAlign(alClient);
    f.pc->SetActivePage(f.pages[1]);
    EXPECT_TRUE(f.pages[1]->Showing());
    EXPECT_FALSE(f.pages[0]->Showing());
    EXPECT_EQ(panel->Width(), display.Width());
    EXPECT_EQ(panel->Height(), display.Height());
    // The pages follow the control's size.
    f.pc->SetBounds(0, 0, 360, 250);
    EXPECT_EQ(f.pages[0]->Width(), f.pc->DisplayRect().Width());
    EXPECT_EQ(f.pages[0]->Height(), f.pc->DisplayRect().Height());
    // The accelerator mark takes no room on the tab.
    const int marked = f.pc->TabRect(0).Width();
    f.pages[0]->SetCaption("Pasmo");
    EXPECT_EQ(f.pc->TabRect(0).Width(), marked);
}

TEST(TPageControl, UserChangesFireChangingThenChangeAndCodeChangesNone)
{
    struct TCase {
        const char* name;
        bool allow;
        int clickTab;
        int activeAfter;
        const char* log;
    };
    const TCase cases[] = {
        {"allowed", true, 2, 2, "changing 0;change 2;"},
        {"refused", false, 2, 0, "changing 0;"},
        {"the active tab", true, 0, 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPagesFixture f;
        f.allow = c.allow;
        f.ClickTab(c.clickTab);
        EXPECT_EQ(f.pc->ActivePageIndex(), c.activeAfter);
        EXPECT_EQ(f.log, c.log);
        EXPECT_TRUE(f.pc->ActivePage()->Showing());
    }
    TPagesFixture f;
    f.pc->SetActivePage(f.pages[1]);
    f.pc->SetActivePageIndex(2);
    EXPECT_EQ(f.pc->ActivePage(), f.pages[2]);
    EXPECT_EQ(f.log, "");
    // The keyboard changes pages as the user, wrapping around.
    f.pc->SetFocus();
    SimulateKey(f.pc, VK_RIGHT);
    EXPECT_EQ(f.pc->ActivePageIndex(), 0);
    EXPECT_EQ(f.log, "changing 2;change 0;");
    // Alt with a tab's accelerator changes pages as the user; other keys pass by.
    f.log.clear();
    SimulateKey(f.pc, 'I', ssAlt);
    EXPECT_EQ(f.pc->ActivePageIndex(), 2);
    SimulateKey(f.pc, 'X', ssAlt);
    SimulateKey(f.pc, 'D');
    EXPECT_EQ(f.pc->ActivePageIndex(), 2);
    EXPECT_EQ(f.log, "changing 0;change 2;");
}

TEST(TPageControl, HiddenTabsLeaveTheRowButStayPages)
{
    TPagesFixture f;
    f.pc->SetActivePage(f.pages[1]);
    f.pages[1]->SetTabVisible(false);
    // The hidden active page gives way to the next shown tab.
    EXPECT_EQ(f.pc->ActivePage(), f.pages[2]);
    EXPECT_EQ(f.pc->PageCount(), 3);
    EXPECT_EQ(f.pages[1]->TabIndex(), -1);
    EXPECT_EQ(f.pages[2]->TabIndex(), 1);
    EXPECT_TRUE(f.pc->TabRect(2).IsEmpty());
    // The second tab now is the third page.
    f.ClickTab(0);
    f.log.clear();
    f.ClickTab(1);
    EXPECT_EQ(f.pc->ActivePage(), f.pages[2]);
    EXPECT_EQ(f.log, "changing 0;change 2;");
    // A freed page leaves the control; the nearest shown page takes over.
    delete f.pages[2];
    EXPECT_EQ(f.pc->PageCount(), 2);
    EXPECT_EQ(f.pc->ActivePage(), f.pages[0]);
    f.pages[0]->SetTabVisible(false);
    EXPECT_EQ(f.pc->ActivePage(), nullptr);
    EXPECT_EQ(f.pc->IndexOfTabAt(10, 5), -1);
}
