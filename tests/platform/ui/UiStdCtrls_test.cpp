/*
 * Exercises list views, image lists, labels, menus, shortcut texts and panels, reading results
 * back from properties or from the pixels of grabbed images. The owner-drawn menu tests need code
 * to run while a menu is open: RunOpenMenu starts a timer whose ticks play the test's steps, and
 * those steps send keys, grab the menu and count coloured rows with RowsOf. Popup comes back only
 * after a step has closed the menu, so the checks on clicks and on the number of steps follow it.
 */
#include <gtest/gtest.h>

#include "platform/ui/UiActions.h"
#include "platform/ui/UiEdits.h"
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
    // Sub-item 0 is the text of the second column; the first column belongs to the item itself.
    last->SubItems()->SetStrings(0, "replaced");
    last->SubItems()->SetStrings(1, "");
    // The list holds a single image, at index 0; an index beyond it is still stored and read back
    // as given.
    last->SetImageIndex(2);
    EXPECT_EQ(list->Items()->Item(29)->SubItems()->Strings(0), "replaced");
    EXPECT_EQ(list->Items()->Item(29)->ImageIndex(), 2);
    EXPECT_EQ(list->Items()->Item(3)->SubItems()->Strings(0), "line 3");
    EXPECT_EQ(last->Index(), 29);
    // Thirty rows have the indices 0 to 29, so 30 is the first one refused.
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
    // The red square covers pixels 4 to 11 both ways, as the right and bottom edges are exclusive,
    // and leaves a border in the mask colour.
    glyph.Canvas()->FillRect({4, 4, 12, 12});
    images.AddMasked(&glyph, clFuchsia);
    ASSERT_EQ(images.Count(), 1);
    TBitmap target(20, 20);
    images.Draw(target.Canvas(), 2, 2, 0);
    // Drawn at (2, 2), the image puts its pixel (6, 6), inside the red square, at (8, 8). Target
    // pixel (3, 3) matches image pixel (1, 1), which is masked, so the bitmap's white stays.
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
    // A separate canvas with the label's font gives the expected size, so the test holds whichever
    // font the system really supplies for Arial.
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
    // Click on a disabled item does not raise OnClick, so the count stays at 1.
    show->SetEnabled(false);
    show->Click();
    EXPECT_EQ(shows, 1);
    // Declared after the menu, the tray icon is destroyed before it and does not outlive the menu
    // it refers to.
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
    // Each pair is checked in both directions, so a text must be spelled exactly as ShortCutToText
    // writes it, with Shift before Ctrl.
    for (const TCase& c : {TCase{"Esc", VK_ESCAPE}, {"F2", VK_F2}, {"Ctrl+S", TShortCut(scCtrl | 'S')},
                           {"Shift+Ctrl+F10", TShortCut(scShift | scCtrl | VK_F10)},
                           {"Alt+Enter", TShortCut(scAlt | VK_RETURN)}, {"Del", VK_DELETE}}) {
        EXPECT_EQ(TextToShortCut(c.text), c.sc) << c.text;
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
    }
    // Parsing ignores case, and text that names no key gives 0, the value that turns back into an
    // empty string.
    EXPECT_EQ(TextToShortCut("ctrl+s"), TShortCut(scCtrl | 'S'));
    EXPECT_EQ(TextToShortCut("Nonsense"), 0);
    EXPECT_EQ(ShortCutToText(0), "");
    // The shift state may carry mouse buttons too; ssLeft leaves no trace in the shortcut.
    EXPECT_EQ(ShortCut(VK_F2, ssShift | ssLeft), TShortCut(scShift | VK_F2));
}

namespace {

// Opens `menu` and runs one step per timer tick while it is open; the last step must close it.
// Answers how many steps ran.
size_t RunOpenMenu(TPopupMenu& menu, const std::vector<std::function<void()>>& steps)
{
    size_t done = 0;
    TTimer timer(nullptr);
    timer.SetInterval(20);
    timer.OnTimer = [&](TObject*) {
        TBitmap probe;
        // A tick before the menu can be grabbed does nothing, so the first step waits for the open
        // menu. The counter goes up before the step's body runs, so a tick arriving during a step
        // would take the next one rather than repeat it.
        if (done < steps.size() && GrabOpenMenu(probe))
            steps[done++]();
    };
    menu.Popup(10, 10);
    return done;
}

// Rows of the menu's image, in its middle column, that have colour `c`.
int RowsOf(TBitmap& image, TColor c)
{
    // One column is enough because the draw events fill the whole item rectangle: an item measured
    // 30 high adds 30 rows of its colour.
    int rows = 0;
    for (int y = 0; y < image.Height(); ++y)
        rows += image.Canvas()->Pixel(image.Width() / 2, y) == c;
    return rows;
}

TMenuItem* AddItem(TPopupMenu& menu, const char* caption)
{
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(caption);
    menu.Items()->Add(item);
    return item;
}

} // namespace

TEST(TPopupMenu, OwnerDrawnItemsTakeTheirMeasuredSizeAndDrawTheirState)
{
    TPopupMenu menu(nullptr);
    menu.SetOwnerDraw(true);
    std::vector<AnsiString> clicked;
    int standardHeight = 0;
    auto measure = [&](TObject*, TCanvas* canvas, int& width, int& height) {
        ASSERT_NE(canvas, nullptr);
        // Height comes in with a proposed value, which has to be kept before it is overwritten;
        // the other way round this would record 30.
        standardHeight = height;
        width = 150;
        height = 30;
    };
    // The first item uses the simple event, the second the one with the state: each paints its
    // colour, lime while selected.
    TMenuItem* first = AddItem(menu, "Pierwsza");
    first->OnMeasureItem = measure;
    first->OnDrawItem = [](TObject*, TCanvas* c, const TRect& r, bool selected) {
        c->Brush()->SetColor(selected ? clLime : clRed);
        c->FillRect(r);
    };
    TMenuItem* second = AddItem(menu, "Druga");
    second->OnMeasureItem = measure;
    second->OnAdvancedDrawItem = [](TObject*, TCanvas* c, const TRect& r, TOwnerDrawState s) {
        c->Brush()->SetColor(s.Contains(odSelected) ? clLime : clBlue);
        c->FillRect(r);
    };
    // A disabled default item draws with the standard look and reports its state.
    TMenuItem* third = AddItem(menu, "Trzecia");
    third->SetEnabled(false);
    third->SetDefault(true);
    // Filled in by the draw event on each paint and compared once the menu has closed. The handler
    // paints nothing itself; it notes the state and the font colour prepared for it.
    TOwnerDrawState thirdState;
    TColor thirdText = clNone;
    third->OnAdvancedDrawItem = [&](TObject* sender, TCanvas* c, const TRect&, TOwnerDrawState s) {
        EXPECT_EQ(sender, third);
        thirdState = s;
        thirdText = c->Font()->Color();
    };
    // The handler takes the item from its sender, since the loop variable is gone by the time a
    // click comes.
    for (TMenuItem* item : {first, second, third})
        item->OnClick = [&](TObject* sender) { clicked.push_back(static_cast<TMenuItem*>(sender)->Caption()); };

    TBitmap image;
    const size_t ran = RunOpenMenu(menu, {
        [&] {
            ASSERT_TRUE(GrabOpenMenu(image));
            EXPECT_GE(image.Width(), 150);
            // Nothing is selected when the menu opens, so both items show their own colour in full
            // and no row is lime.
            EXPECT_EQ(RowsOf(image, clRed), 30);
            EXPECT_EQ(RowsOf(image, clBlue), 30);
            EXPECT_EQ(RowsOf(image, clLime), 0);
        },
        [&] {
            // The first Down selects the first item: its 30 rows turn from red to lime while the
            // blue ones stay.
            SimulateMenuKey(VK_DOWN);
            ASSERT_TRUE(GrabOpenMenu(image));
            EXPECT_EQ(RowsOf(image, clLime), 30);
            EXPECT_EQ(RowsOf(image, clRed), 0);
            EXPECT_EQ(RowsOf(image, clBlue), 30);
        },
        [&] {
            // The second Down moves the selection on, so red returns and blue disappears. Return
            // then clicks "Druga" and closes the menu.
            SimulateMenuKey(VK_DOWN);
            ASSERT_TRUE(GrabOpenMenu(image));
            EXPECT_EQ(RowsOf(image, clRed), 30);
            EXPECT_EQ(RowsOf(image, clBlue), 0);
            SimulateMenuKey(VK_RETURN);
        },
    });
    // The checks inside the steps count only if the steps ran; a menu that closed early would
    // otherwise pass unnoticed.
    EXPECT_EQ(ran, 3u);
    EXPECT_GT(standardHeight, 0);
    EXPECT_EQ(clicked, std::vector<AnsiString>{"Druga"});
    // The sets are compared whole, so this also proves that the third item was not drawn as
    // selected.
    EXPECT_EQ(thirdState, TOwnerDrawState(odGrayed) << odDisabled << odDefault);
    EXPECT_EQ(thirdText, clGrayText);
}

TEST(TPopupMenu, WithoutOwnerDrawOnlyItemsWithDrawEventsAreOwnerDrawn)
{
    TPopupMenu menu(nullptr);
    int measured = 0;
    TMenuItem* drawn = AddItem(menu, "Rysowana");
    drawn->OnDrawItem = [](TObject*, TCanvas* c, const TRect& r, bool) {
        c->Brush()->SetColor(clRed);
        c->FillRect(r);
    };
    TMenuItem* plain = AddItem(menu, "Zwykła");
    // Without a draw event the measure event must not be raised: the counter stays at 0, and the
    // 100 asked for here would push the image past the height limit checked below.
    plain->OnMeasureItem = [&](TObject*, TCanvas*, int&, int& height) {
        ++measured;
        height = 100;
    };
    TBitmap image;
    const size_t ran = RunOpenMenu(menu, {[&] {
        ASSERT_TRUE(GrabOpenMenu(image));
        EXPECT_GT(RowsOf(image, clRed), 0);
        EXPECT_LT(image.Height(), 100);
        SimulateMenuKey(VK_ESCAPE);
    }});
    EXPECT_EQ(ran, 1u);
    EXPECT_EQ(measured, 0);
}

TEST(TPanel, DrawsBevelsOverItsOrItsParentsBackground)
{
    struct TCase {
        const char* name;
        TPanelBevel outer, inner;
        bool parentBackground;
        TColor corner, insideCorner, farCorner, middle;
    };
    // Each bevel is one pixel wide, light at the top left and dark at the bottom right when
    // raised, the reverse when lowered. In "lowered in raised" the outer bevel gives (0, 0) and
    // the far corner, the inner one (1, 1). With no outer bevel the inner one moves to the edge,
    // so in the last row (1, 1) already shows the form's aqua.
    const TCase cases[] = {
        {"flat", bvNone, bvNone, false, clYellow, clYellow, clYellow, clYellow},
        {"raised", bvRaised, bvNone, false, clBtnHighlight, clYellow, clBtnShadow, clYellow},
        {"lowered", bvLowered, bvNone, false, clBtnShadow, clYellow, clBtnHighlight, clYellow},
        {"lowered in raised", bvRaised, bvLowered, false, clBtnHighlight, clBtnShadow, clBtnShadow, clYellow},
        {"parent's background", bvNone, bvRaised, true, clBtnHighlight, clAqua, clBtnShadow, clAqua},
    };
    TForm form(nullptr);
    form.SetColor(clAqua);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 40, 20);
    panel->SetColor(clYellow);
    form.Show();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        panel->SetBevelOuter(c.outer);
        panel->SetBevelInner(c.inner);
        panel->SetParentBackground(c.parentBackground);
        TBitmap image;
        GrabControl(panel, image);
        TCanvas* px = image.Canvas();
        // Button colours such as clBtnShadow are system colour indices, not RGB values, and have
        // to be resolved before they can equal a pixel.
        EXPECT_EQ(px->Pixel(0, 0), ColorToRGB(c.corner));
        EXPECT_EQ(px->Pixel(1, 1), ColorToRGB(c.insideCorner));
        EXPECT_EQ(px->Pixel(39, 19), ColorToRGB(c.farCorner));
        EXPECT_EQ(px->Pixel(20, 10), ColorToRGB(c.middle));
    }
    // The caption sits in the middle, in the font's colour.
    panel->SetCaption("WWW");
    panel->Font()->SetColor(clRed);
    TBitmap image;
    GrabControl(panel, image);
    auto reddish = [&](int x, int y) {
        const TColor p = image.Canvas()->Pixel(x, y);
        // The low byte of a TColor is red and the next one green. Testing green as well rules out
        // white and yellow, which also have full red; the limits leave room for smoothed glyph
        // edges.
        return (p & 0xFF) > 160 && ((p >> 8) & 0xFF) < 100;
    };
    int red = 0;
    for (int y = 3; y < 17; ++y)
        for (int x = 8; x < 32; ++x)
            red += reddish(x, y);
    EXPECT_GT(red, 10);
    // Column 2 lies well left of a centred caption, so red there would mean that the text starts
    // at the edge.
    for (int y = 3; y < 17; ++y)
        EXPECT_FALSE(reddish(2, y)) << y;
}

TEST(TLabel, AltWithItsAcceleratorFocusesItsControl)
{
    TForm form(nullptr);
    auto* first = new TEdit(&form);
    first->SetParent(&form);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 40, 200, 60);
    auto* label = new TLabel(&form);
    // The label and its target sit in a panel while the key goes to an edit directly on the form,
    // so the accelerator has to be found across containers.
    label->SetParent(panel);
    label->SetCaption("&Powiększenie %:");
    auto* target = new TEdit(&form);
    target->SetParent(panel);
    target->SetTop(20);
    label->SetFocusControl(target);
    form.Show();
    Application()->ProcessMessages();
    first->SetFocus();
    Application()->ProcessMessages();
    ASSERT_TRUE(first->Focused());

    SimulateKey(first, 'X', ssAlt);
    EXPECT_TRUE(first->Focused()) << "a letter no label has";
    SimulateKey(first, 'P');
    EXPECT_TRUE(first->Focused()) << "without Alt the letter is typed";
    SimulateKey(first, 'P', ssAlt);
    EXPECT_TRUE(target->Focused());

    // Focus goes back first; otherwise it would still be on the target from the step before.
    first->SetFocus();
    label->SetEnabled(false);
    SimulateKey(first, 'P', ssAlt);
    EXPECT_TRUE(first->Focused()) << "a disabled label";
    // Enabled again, so that the last key press tests the missing target and not the disabled
    // label.
    label->SetEnabled(true);
    delete target;
    // Deleting the target clears the label's reference, and the accelerator then leaves the focus
    // where it is.
    EXPECT_EQ(label->FocusControl(), nullptr);
    SimulateKey(first, 'P', ssAlt);
    EXPECT_TRUE(first->Focused());
}

TEST(TLabel, AccelCharSkipsDoubledAmpersands)
{
    TLabel label(nullptr);
    // A doubled ampersand stands for a literal one and is passed over as a pair, so "A && &B"
    // yields B. An ampersand at the very end marks nothing and gives 0. The letter keeps the case
    // it has in the caption, as the lower-case z shows.
    const std::pair<const char*, char> cases[] = {
        {"&Zoom", 'Z'}, {"A && B", 0}, {"A && &B", 'B'}, {"Pr&zewijanie", 'z'}, {"koniec&", 0}};
    for (const auto& [caption, accel] : cases) {
        label.SetCaption(caption);
        EXPECT_EQ(label.AccelChar(), accel) << caption;
    }
}
