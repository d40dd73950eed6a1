// The editable combo box: typed text, its limit, the change event and the keys its edit leaves.

#include <gtest/gtest.h>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

TEST(TCustomComboBox, DropDownStyleTakesTypedTextUpToMaxLength)
{
    TForm form(nullptr);
    auto* box = new TCustomComboBox(&form);
    box->SetParent(&form);
    box->Items()->Add("500");
    box->Items()->Add("100");
    box->SetStyle(csDropDown);
    box->SetMaxLength(4);
    int changes = 0;
    std::vector<AnsiString> keys;
    box->OnChange = [&](TObject*) { ++changes; };
    // Enter is logged first and then zeroed, so the key goes no further, yet keys.back() still
    // shows that it arrived.
    box->OnKeyPress = [&](TObject*, char& key) {
        keys.push_back(AnsiString(1, key));
        if (key == '\r')
            key = 0;
    };
    form.Show();
    Application()->ProcessMessages();
    box->SetFocus();
    Application()->ProcessMessages();
    EXPECT_TRUE(box->Focused()) << "the edit inside has the focus";

    box->SetText("100");
    EXPECT_EQ(changes, 0) << "setting the text is not a change of the user";
    box->SetText("");
    // "5" is the start of the item "500", so a completing box would show "500" here.
    SimulateText(box, U"5");
    EXPECT_EQ(box->Text(), "5") << "no completion from the items";
    box->SetText("");
    SimulateText(box, U"12345");
    EXPECT_EQ(box->Text(), "1234");
    // One change for "5" and four for "1234": the refused fifth digit and the SetText calls add
    // none.
    EXPECT_EQ(changes, 5);
    SimulateKey(box, VK_RETURN);
    EXPECT_EQ(box->Items()->Count(), 2) << "Enter adds no item";
    EXPECT_EQ(keys.back(), "\r");

    box->SetItemIndex(0);
    EXPECT_EQ(box->Text(), "500");
    // The current item was 0, so Down goes to 1 and the text changes with it.
    SimulateKey(box, VK_DOWN);
    EXPECT_EQ(box->ItemIndex(), 1) << "Down, which the edit leaves, moves through the items";
    EXPECT_EQ(box->Text(), "100");
}
