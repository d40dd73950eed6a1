#include <gtest/gtest.h>

#include "platform/ui/UiActions.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"

TEST(TListView, ReportRowsReadBackAndReplace)
{
    TForm form(nullptr);
    auto* images = new TImageList(&form);
    TBitmap glyph(16, 16);
    EXPECT_EQ(images->AddMasked(&glyph, clFuchsia), 0);
    auto* list = new TListView(&form);
    list->SetParent(&form);
    list->SetViewStyle(vsReport);
    for (int w : {20, 490, 45})
        list->Columns()->Add()->SetWidth(w);
    list->Columns()->Items(2)->SetAlignment(taCenter);
    list->SetSmallImages(images);
    list->SetShowColumnHeaders(false);
    for (int i = 0; i < 30; ++i) {
        TListItem* item = list->Items()->Add();
        item->SetImageIndex(0);
        item->SubItems()->Add("line " + std::to_string(i));
        item->SubItems()->Add("OK");
        item->MakeVisible(false);
    }
    ASSERT_EQ(list->Items()->Count(), 30);
    TListItem* last = list->Items()->Item(29);
    last->SubItems()->SetStrings(0, "replaced");
    last->SubItems()->SetStrings(1, "");
    last->SetImageIndex(2);
    EXPECT_EQ(list->Items()->Item(29)->SubItems()->Strings(0), "replaced");
    EXPECT_EQ(list->Items()->Item(29)->ImageIndex(), 2);
    EXPECT_EQ(list->Items()->Item(3)->SubItems()->Strings(0), "line 3");
    EXPECT_EQ(last->Index(), 29);
    EXPECT_THROW(list->Items()->Item(30), EListError);
    list->Items()->Delete(0);
    EXPECT_EQ(list->Items()->Item(0)->SubItems()->Strings(0), "line 1");
    delete images; // the list view forgets it
    EXPECT_EQ(list->SmallImages(), nullptr);
}

TEST(TImageList, DrawsTransparently)
{
    TImageList images(nullptr);
    TBitmap glyph(16, 16);
    glyph.Canvas()->Brush()->SetColor(clFuchsia);
    glyph.Canvas()->FillRect({0, 0, 16, 16});
    glyph.Canvas()->Brush()->SetColor(clRed);
    glyph.Canvas()->FillRect({4, 4, 12, 12});
    images.AddMasked(&glyph, clFuchsia);
    ASSERT_EQ(images.Count(), 1);
    TBitmap target(20, 20);
    images.Draw(target.Canvas(), 2, 2, 0);
    EXPECT_EQ(target.Canvas()->Pixel(8, 8), clRed);
    EXPECT_EQ(target.Canvas()->Pixel(3, 3), clWhite);
    images.Draw(target.Canvas(), 2, 2, 0, false); // greyed
    EXPECT_NE(target.Canvas()->Pixel(8, 8), clRed);
}

TEST(TLabel, SizesToItsText)
{
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->Font()->SetName("Arial");
    label->Font()->SetHeight(-13);
    label->SetCaption("Operacja:");
    TCanvas c;
    c.Font()->Assign(label->Font());
    EXPECT_EQ(label->Width(), c.TextWidth("Operacja:"));
    EXPECT_EQ(label->Height(), c.TextHeight("Operacja:"));
}

TEST(TPopupMenu, ItemsClickAndOwnTheirSubItems)
{
    TPopupMenu menu(nullptr);
    int shows = 0;
    auto* show = new TMenuItem(&menu);
    show->SetCaption("Pokaż");
    show->OnClick = [&](TObject*) { ++shows; };
    menu.Items()->Add(show);
    EXPECT_EQ(menu.Items()->Count(), 1);
    show->Click();
    show->SetEnabled(false);
    show->Click();
    EXPECT_EQ(shows, 1);
    TTrayIcon tray(nullptr);
    tray.SetPopupMenu(&menu);
    tray.SetVisible(true); // harmless where there is no tray
    EXPECT_TRUE(tray.Visible());
}

TEST(ShortCut, TextsRoundTrip)
{
    struct TCase {
        const char* text;
        TShortCut sc;
    };
    for (const TCase& c : {TCase{"Esc", VK_ESCAPE}, {"F2", VK_F2}, {"Ctrl+S", TShortCut(scCtrl | 'S')},
                           {"Shift+Ctrl+F10", TShortCut(scShift | scCtrl | VK_F10)},
                           {"Alt+Enter", TShortCut(scAlt | VK_RETURN)}, {"Del", VK_DELETE}}) {
        EXPECT_EQ(TextToShortCut(c.text), c.sc) << c.text;
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
    }
    EXPECT_EQ(TextToShortCut("ctrl+s"), TShortCut(scCtrl | 'S'));
    EXPECT_EQ(TextToShortCut("Nonsense"), 0);
    EXPECT_EQ(ShortCutToText(0), "");
    EXPECT_EQ(ShortCut(VK_F2, ssShift | ssLeft), TShortCut(scShift | VK_F2));
}
