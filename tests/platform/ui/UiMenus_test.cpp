/*
 * Checks which edits of a menu tree reach the main menu's OnChange handler, and with what source
 * and rebuild flag.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/UiMenus.h"

namespace {

struct Change {
    TMenuItem* source;
    bool rebuild;
};

struct MenuFixture : ::testing::Test {
    TMainMenu menu{nullptr};
    std::vector<Change> changes;
    void SetUp() override
    {
        // Members are destroyed in reverse order, so `changes` is gone before `menu`; the handler
        // must not run while the menu is being destroyed.
        menu.OnChange = [this](TObject*, TMenuItem* source, bool rebuild) { changes.push_back({source, rebuild}); };
    }
};

} // namespace

TEST_F(MenuFixture, ItemsReportTheirChangesToTheirMenu)
{
    auto* file = new TMenuItem(nullptr);
    menu.Items()->Add(file);
    auto* open = new TMenuItem(nullptr);
    file->Add(open);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].rebuild);
    // The source is the parent that received the child, not the child added.
    EXPECT_EQ(changes[1].source, file);
    changes.clear();

    open->SetCaption("&Otwórz");
    open->SetCaption("&Otwórz"); // same value: no change
    open->SetEnabled(false);
    open->SetImageIndex(3);
    // Four setter calls give three changes, as the repeated caption reports nothing.
    ASSERT_EQ(changes.size(), 3u);
    for (const Change& c : changes) {
        EXPECT_EQ(c.source, open);
        EXPECT_FALSE(c.rebuild);
    }
    changes.clear();

    file->Delete(0);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].rebuild);
}

TEST_F(MenuFixture, DetachedItemsAndTheMenusOwnEndReportNothing)
{
    TMenuItem loose(nullptr);
    auto* child = new TMenuItem(nullptr);
    loose.Add(child);
    child->SetCaption("x");
    EXPECT_TRUE(changes.empty());

    // Declared outside the block because the handler holds a reference to it until `other` is
    // destroyed.
    int calls = 0;
    {
        TMainMenu other(nullptr);
        other.OnChange = [&](TObject*, TMenuItem*, bool) { ++calls; };
        auto* a = new TMenuItem(nullptr);
        other.Items()->Add(a);
        a->Add(new TMenuItem(nullptr));
        // Drops whatever the two Add calls reported, so that only the destruction at the closing
        // brace is counted.
        calls = 0;
    }
    // Freeing a whole menu tells nobody: its handler may belong to a control that is going too.
    EXPECT_EQ(calls, 0);
}
