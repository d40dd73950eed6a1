/*
 * Checks the list box's prefix search, its mapping from a point to an item, and how the current
 * item follows keys and clearing.
 */
#include "platform/ui/UiDropList.h"

#include <gtest/gtest.h>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

namespace {

TEST(TCustomListBox, SelectStringWrapsAndIgnoresCase)
{
    TCustomListBox list(nullptr);
    for (const char* s : {"Kot", "pies", "KOŃ", "koza"})
        list.Items()->Add(s);
    EXPECT_EQ(list.SelectString(-1, "ko"), 0);
    // The search starts after the given index: from 0 it passes "pies" and finds "KOŃ" at 2.
    EXPECT_EQ(list.SelectString(0, "ko"), 2);
    EXPECT_EQ(list.SelectString(2, "KOŃ"), 2) << "Polish letters fold too, and the search wraps";
    EXPECT_EQ(list.SelectString(-1, "ryba"), -1);
    EXPECT_EQ(list.ItemIndex(), 2) << "no match keeps the current item";
}

TEST(TCustomListBox, ItemAtPosAndKeys)
{
    TForm form(nullptr);
    auto* list = new TCustomListBox(&form);
    list->SetParent(&form);
    list->SetItemHeight(10);
    // Three whole rows of 10 fit in 34, so with item 4 current at the bottom the top index is 4 -
    // 3 + 1 = 2.
    list->SetBounds(0, 0, 50, 34);
    for (const char* s : {"a", "b", "c", "d", "e"})
        list->Items()->Add(s);
    EXPECT_EQ(list->ItemAtPos({5, 2}, true), 0);
    EXPECT_EQ(list->ItemAtPos({5, 25}, true), 2);
    EXPECT_EQ(list->ItemAtPos({60, 5}, true), -1);
    form.Show();
    list->SetFocus();
    Application()->ProcessMessages();
    SimulateKey(list, VK_END);
    EXPECT_EQ(list->ItemIndex(), 4);
    EXPECT_EQ(list->TopIndex(), 2) << "the current item is scrolled into view";
    list->Items()->Clear();
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(list->ItemAtPos({5, 2}, true), -1);
}

} // namespace
