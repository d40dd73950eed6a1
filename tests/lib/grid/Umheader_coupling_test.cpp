#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "lib/grid/Ucstgrid.h"
#include "lib/grid/Umheader.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiScreen.h"

namespace {

/// A shown form with a header along its top and a grid of 300 x 150 below it, linked to the
/// header; the sections are given by size (0 inactive: -1).
struct TCoupledForm {
    TForm* form = new TForm(nullptr);
    TMHeader* header = new TMHeader(static_cast<TComponent*>(form));
    TMCustomGrid* g = new TMCustomGrid(static_cast<TComponent*>(form));
    std::set<int> painted; // columns whose text was asked since the last Settle

    TCoupledForm(std::initializer_list<int> sizes, bool lastSectionAdjust = true)
    {
        form->SetClientWidth(400);
        form->SetClientHeight(240);
        header->SetParent(form);
        header->SetLastSectionAdjust(lastSectionAdjust);
        for (int size : sizes) {
            TMSection* s = header->Sections()->Add();
            if (size < 0)
                s->SetActive(false);
            else
                s->SetSize(size);
        }
        g->SetParent(form);
        g->SetBounds(0, 40, 300, 150);
        g->SetScrollBars(ssNone);
        g->SetRows(5);
        g->SetRowHeight(20);
        g->OnGetText = [this](TObject*, int c, int, AnsiString&) { painted.insert(c); };
        g->SetHeader(header);
        form->Show();
        Settle();
    }
    ~TCoupledForm() { delete form; }
    void Settle()
    {
        Application()->ProcessMessages();
        Application()->ProcessMessages();
    }
    std::vector<int> Widths() const
    {
        std::vector<int> w;
        for (int i = 0; i < g->Cols(); ++i)
            w.push_back(g->ColWidths(i));
        return w;
    }
};

TEST(TMCustomGridHeader, ColumnsFollowActiveSectionsWithAZeroWidthOne)
{
    TCoupledForm f({80, 0, -1, 60});
    // The last section stretches over what the grid's 300 pixels leave.
    EXPECT_EQ(f.Widths(), (std::vector<int>{80, 0, 220}));
    EXPECT_TRUE(f.g->IsAdjustedToHeader());
    f.header->Sections()->GetSections(0)->SetSize(100);
    f.Settle();
    EXPECT_EQ(f.Widths(), (std::vector<int>{100, 0, 200}));
    f.header->Sections()->GetSections(2)->SetActive(true);
    f.Settle();
    EXPECT_EQ(f.g->Cols(), 4);
    // Alignment comes from the section.
    f.header->Sections()->GetSections(3)->SetAlignment(maCenter);
    TMAlignment al = maLeftTop;
    f.g->DoGetAlignment(3, 0, al);
    EXPECT_EQ(al, maCenter);
}

TEST(TMCustomGridHeader, GridAndHeaderScrollTogetherBothWays)
{
    TCoupledForm f({100, 100, 100, 100, 100, 100}, false);
    f.g->SetLeftCol(2);
    EXPECT_EQ(f.header->GetFirstVisibleSection(), 2);
    f.header->SetFirstVisibleSection(1);
    f.Settle();
    EXPECT_EQ(f.g->LeftCol(), 1);
    // The header cannot scroll past its last full page; the grid is pulled back to it.
    f.g->SetLeftCol(5);
    f.Settle();
    EXPECT_EQ(f.header->GetFirstVisibleSection(), 3);
    EXPECT_EQ(f.g->LeftCol(), 3);
    EXPECT_TRUE(f.g->IsAdjustedToHeader());
}

TEST(TMCustomGridHeader, ResizeAndScrollBarReachTheHeader)
{
    TCoupledForm f({100, 100});
    EXPECT_EQ(f.Widths(), (std::vector<int>{100, 200}));
    f.g->SetBounds(0, 40, 250, 150);
    f.Settle();
    EXPECT_EQ(f.Widths(), (std::vector<int>{100, 150}));
    EXPECT_EQ(f.header->GetRealSectionSize(1), 150);
    // A vertical scroll bar narrows the client area: the last column gives the room back.
    f.g->SetScrollBars(ssVertical);
    f.g->SetRows(100);
    f.Settle();
    const int client = f.g->ClientWidth();
    ASSERT_LT(client, 250);
    EXPECT_EQ(f.Widths(), (std::vector<int>{100, client - 100}));
}

TEST(TMCustomGridHeader, TitleChangeRepaintsOnlyItsColumn)
{
    TCoupledForm f({60, 60, -1, 60});
    f.painted.clear();
    f.header->Sections()->GetSections(1)->SetTitle("Nazwa");
    f.Settle();
    EXPECT_EQ(f.painted, (std::set<int>{1}));
    f.painted.clear();
    f.header->Sections()->GetSections(2)->SetTitle("Ukryta"); // inactive: no column
    f.Settle();
    EXPECT_TRUE(f.painted.empty());
}

TEST(TMCustomGridHeader, DetachingKeepsTheLastWidths)
{
    TCoupledForm f({70, 90});
    f.g->SetHeader(nullptr);
    f.Settle();
    EXPECT_EQ(f.g->Header(), nullptr);
    EXPECT_EQ(f.Widths(), (std::vector<int>{70, 230}));
}

} // namespace
