/*
 * Drives the status button bar with direct calls and simulated mouse and key input, then checks
 * its state, its pixels or the canvas calls it made. TTestBar replaces the clock and the showing
 * of popups, and TBarForm puts such a bar on a shown form with two buttons that log their clicks.
 * Expected positions are mostly computed from the bar's own measurements, because text widths
 * depend on the font. After a resize the tests process messages before they read the layout.
 * Buttons are addressed by index, 0 being Zamknij and 1 Przerwij in TBarForm, and the scroll parts
 * by MSB_ codes.
 */
#include "lib/controls/Juvstbtn.h"

#include <gtest/gtest.h>

#include "lib/controls/MPicList.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MCtrlErr.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/lib/controls/ControlsTestSupport.h"

namespace {

/// A bar whose clock and popup menus the test controls.
class TTestBar : public TMStatusButtonBar {
    RTL_CLASS(TTestBar, TMStatusButtonBar)
    explicit TTestBar(TComponent* owner) : TMStatusButtonBar(owner) {}
    // While false, the real clock runs; a test that sets it moves time by changing Now.
    bool FakeClock = false;
    uint64_t Now = 100000;
    // Screen positions at which popups were asked for, in step with PopupItems.
    std::vector<TPoint> Popups;
    std::vector<std::vector<AnsiString>> PopupItems; // caption | hint per shown item
    std::function<void(TPopupMenu*)> OnShown;

protected:
    uint64_t TickNow() const override { return FakeClock ? Now : TMStatusButtonBar::TickNow(); }
    // Records the menu instead of showing it, so no test waits for a user. OnShown runs inside the
    // call, when the bar still counts the menu as open.
    void ShowPopupMenu(TPopupMenu* menu, int x, int y) override
    {
        Popups.push_back({x, y});
        std::vector<AnsiString> items;
        for (int i = 0; i < menu->Items()->Count(); ++i)
            items.push_back(menu->Items()->Items(i)->Caption() + "|" + menu->Items()->Items(i)->Hint());
        // Stored before OnShown, so a callback that acts on the menu does not alter the record.
        PopupItems.push_back(items);
        if (OnShown)
            OnShown(menu);
    }
};

/// The adapter's main window in small: a form with the bar and its Zamknij (Esc) and Przerwij
/// (F2) buttons.
struct TBarForm {
    TForm* form = new TForm(nullptr);
    // Owned by the form, so deleting the form frees the bar as well.
    TTestBar* bar = new TTestBar(form);
    TMStatusButton* zamknij = nullptr;
    TMStatusButton* przerwij = nullptr;
    std::vector<AnsiString> clicks;

    explicit TBarForm(int clientWidth = 300)
    {
        form->SetBorderStyle(bsSingle);
        form->SetClientWidth(clientWidth);
        form->SetClientHeight(120);
        bar->SetParent(form);
        zamknij = bar->Buttons()->Add();
        zamknij->SetName("Zamknij");
        // The two trailing blanks belong to the caption alone; the painting test expects them back
        // in the text drawn.
        zamknij->SetText("Zamknij  ");
        zamknij->SetDescription("Zamknij");
        zamknij->SetShortCut(VK_ESCAPE);
        przerwij = bar->Buttons()->Add();
        // No caption is set, so the caption follows the name and reads "Przerwij" too.
        przerwij->SetName("Przerwij");
        przerwij->SetShortCut(VK_F2);
        for (TMStatusButton* b : {zamknij, przerwij})
            b->OnClick = [this](TMStatusButton* s, bool& handled) {
                clicks.push_back(s->Name());
                handled = true;
            };
        form->Show();
        Application()->ProcessMessages();
    }
    // A test whose click handler frees the form sets the pointer to null, and deleting null does
    // nothing.
    ~TBarForm() { delete form; }

    // The middle of a button or scroll part in the bar's own coordinates; a code without a
    // position fails the test.
    TPoint Centre(int code) const
    {
        int l = 0, r = 0;
        EXPECT_TRUE(bar->ComputeButtonPosition(code, l, r)) << code;
        return {(l + r) / 2, bar->Height() / 2};
    }
    void Mouse(TUiMouseAction a, TMouseButton b, TPoint p) { SimulateMouse(bar, a, b, p.X, p.Y); }
};

} // namespace

// --- names and captions ------------------------------------------------------------------------------

TEST(TMStatusButton, NameRules)
{
    TTestBar bar(nullptr);
    TMStatusButton* a = bar.Buttons()->Add();
    TMStatusButton* b = bar.Buttons()->Add();
    // Blanks at the ends are cut off before the name is checked and stored.
    a->SetName(" Ok ");
    EXPECT_EQ(a->Name(), "Ok");
    // A leading digit gives 532, a blank inside 531, and a name taken by another button 533, where
    // "OK" clashes with "Ok" because case does not count.
    EXPECT_EQ(ErrorCode([&] { b->SetName("1abc"); }), 532);
    EXPECT_EQ(ErrorCode([&] { b->SetName("a b"); }), 531);
    EXPECT_EQ(ErrorCode([&] { b->SetName("OK"); }), 533);
    // The three refused names left the button as it was.
    EXPECT_EQ(b->Name(), "");
    // An empty name is always allowed, and no search finds a button by it.
    EXPECT_EQ(ErrorCode([&] { b->SetName(""); }), 0);
    a->SetName("Zamknij");
    EXPECT_EQ(ErrorCode([&] { b->SetName("ZAMKNIJ"); }), 533);
    EXPECT_EQ(ErrorCode([&] { a->SetName("zamknij"); }), 0); // only the other buttons count
    // ButtonByName raises where FindButton returns null for a name that is not there.
    EXPECT_EQ(ErrorCode([&] { bar.ButtonByName("Nothing"); }), 536);
    // With two buttons the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(ErrorCode([&] { bar.Buttons()->GetButtons(2); }), 535);
    EXPECT_EQ(bar.FindButton(""), nullptr);
    EXPECT_EQ(bar.FindButton("   "), nullptr);
    EXPECT_EQ(bar.FindButton(" ZAMKNIJ "), a);
    EXPECT_FALSE(b->HasName(""));
}

// The caption goes along with the name as long as the two are equal; once set to something else it
// survives a change of name.
TEST(TMStatusButton, CaptionFollowsTheNameUntilItIsSetApart)
{
    TTestBar bar(nullptr);
    TMStatusButton* b = bar.Buttons()->Add();
    b->SetName("Ok");
    EXPECT_EQ(b->Text(), "Ok");
    b->SetText("Anuluj");
    b->SetName("Cancel");
    EXPECT_EQ(b->Text(), "Anuluj");
    EXPECT_EQ(b->Name(), "Cancel");
    // a caption mirroring the name is cleared with it
    TMStatusButton* c = bar.Buttons()->Add();
    c->SetName("Wyjscie");
    c->SetName("");
    EXPECT_EQ(c->Text(), "");
    // a new caption keeps a name that is set
    c->SetName("Wyjscie");
    // The letter "ś" makes the caption differ from the name, and the name is not derived anew,
    // because it is already set.
    c->SetText("Wyjście");
    EXPECT_EQ(bar.ButtonByName("Wyjscie"), c);
}

// Setting a caption on a nameless button derives a name from it, and the caption itself is kept as
// given.
TEST(TMStatusButton, NamesDerivedFromCaptions)
{
    struct Case {
        const char* caption;
        const char* name;
    };
    // "Zażółć 1" loses its accents and its blank, "2 kopie" gets an underscore because a name
    // cannot start with a digit, and "!?" has no usable character, so no name results.
    for (const Case& c : {Case{"Zażółć 1", "Zazolc1"}, Case{"2 kopie", "_2kopie"}, Case{"Zamknij  ", "Zamknij"},
                          Case{"!?", ""}}) {
        // A new bar for each case, so that names from an earlier one are not in the way.
        TTestBar bar(nullptr);
        TMStatusButton* b = bar.Buttons()->Add();
        b->SetText(c.caption);
        EXPECT_EQ(b->Name(), c.name) << c.caption;
        EXPECT_EQ(b->Text(), c.caption);
        // a second nameless button with the same caption stays nameless, without an error
        TMStatusButton* twin = bar.Buttons()->Add();
        twin->SetText(c.caption);
        EXPECT_EQ(twin->Name(), "") << c.caption;
    }
}

TEST(TMStatusButton, ShortCutTextShown)
{
    TTestBar bar(nullptr);
    TMStatusButton* b = bar.Buttons()->Add();
    b->SetShortCut(VK_F2);
    // Blank text counts as none, so the name of the key is shown instead.
    b->SetShortCutText("  ");
    EXPECT_EQ(b->ShortCutResult(), "F2");
    b->SetShortCut(VK_ESCAPE);
    EXPECT_EQ(b->ShortCutResult(), "Esc");
    // Text of its own is trimmed and takes precedence over the name of the key, here "Wyj" over
    // "Esc".
    b->SetShortCutText(" Wyj ");
    EXPECT_EQ(b->ShortCutText(), "Wyj");
    EXPECT_EQ(b->ShortCutResult(), "Wyj");
    // This hides the result only; the key and the text stay stored.
    b->SetShowShortCut(false);
    EXPECT_EQ(b->ShortCutResult(), "");
    b->SetShowShortCut(true);
    b->SetShortCutText("");
    // With neither text nor key there is nothing to show, although showing is on.
    b->SetShortCut(0);
    EXPECT_EQ(b->ShortCutResult(), "");
}

TEST(TMStatusButton, OnlyTheFirst127ButtonsShow)
{
    TBarForm f;
    f.bar->Buttons()->BeginUpdate();
    // The form starts with two buttons, so this adds 128 and the indexes run from 0 to 129.
    while (f.bar->Buttons()->Count() < 130)
        f.bar->Buttons()->Add()->SetText("X");
    f.bar->Buttons()->EndUpdate();
    // Index 126 is the 127th button and the last one shown.
    EXPECT_TRUE(f.bar->Buttons()->GetButtons(126)->GetVisible());
    EXPECT_FALSE(f.bar->Buttons()->GetButtons(127)->GetVisible());
    // Visible() is the stored setting, which the limit leaves alone; GetVisible() also takes the
    // limit into account.
    EXPECT_TRUE(f.bar->Buttons()->GetButtons(127)->Visible());
    EXPECT_GT(f.bar->MeasuredWidth(126), 0);
    EXPECT_EQ(f.bar->MeasuredWidth(127), 0);
    int l = 0, r = 0;
    // A button past the limit has no position, so the call returns false.
    EXPECT_FALSE(f.bar->ComputeButtonPosition(127, l, r));
    EXPECT_FALSE(f.bar->ComputeButtonPosition(129, l, r));
}

TEST(TMStatusButton, AssignCopiesLookButNotDescriptionNorHandler)
{
    TTestBar bar(nullptr);
    TMStatusButton* src = bar.Buttons()->Add();
    src->SetName("Eksport");
    src->SetShortCut(VK_F3);
    src->SetDescription("Opis");
    src->SetEnabled(false);
    src->SetParam(7);
    TMStatusButton* dst = bar.Buttons()->Add();
    dst->Assign(src); // the name is used: dst stays nameless and derives nothing taken
    EXPECT_EQ(dst->Name(), "");
    EXPECT_EQ(dst->Text(), "Eksport");
    EXPECT_EQ(dst->ShortCut(), VK_F3);
    EXPECT_FALSE(dst->Enabled());
    EXPECT_EQ(dst->Param(), 7);
    EXPECT_EQ(dst->Description(), "");
    TTestBar other(nullptr);
    TMStatusButton* copy = other.Buttons()->Add();
    // In another bar the name is still free, so here the copy takes it over.
    copy->Assign(src);
    EXPECT_EQ(copy->Name(), "Eksport");
    EXPECT_EQ(copy->GetNamePath(), other.Buttons()->GetNamePath() + ".Eksport");
}

TEST(TMStatusButtonBar, SortButtonsByNameWithTheCompareEventLast)
{
    TTestBar bar(nullptr);
    for (const char* n : {"beta", "Alfa", "gamma"})
        bar.Buttons()->Add()->SetName(n);
    bar.SortButtons();
    EXPECT_EQ(bar.Buttons()->GetButtons(0)->Name(), "Alfa");
    EXPECT_EQ(bar.Buttons()->GetButtons(2)->Name(), "gamma");
    // The event receives the result of the name comparison in r and may change it; negating it
    // reverses the order to gamma, beta, Alfa.
    bar.OnCompareButtons = [](TMStatusButtonBar*, TMStatusButton*, TMStatusButton*, int& r) { r = -r; };
    bar.SortButtons();
    EXPECT_EQ(bar.Buttons()->GetButtons(0)->Name(), "gamma");
}

// --- properties and height -----------------------------------------------------------------------------

TEST(TMStatusButtonBar, PropertyClamps)
{
    TTestBar bar(nullptr);
    // Values out of range are moved to the nearest limit without an error: 0 becomes 1 here, 500
    // becomes 100, and negative sizes become 0.
    bar.SetMarginPic(0);
    EXPECT_EQ(bar.MarginPic(), 1);
    bar.SetMarginLR(500);
    EXPECT_EQ(bar.MarginLR(), 100);
    bar.SetSeparatorWidth(15);
    EXPECT_EQ(bar.SeparatorWidth(), 10);
    bar.SetMarginTB(-3);
    EXPECT_EQ(bar.MarginTB(), 0);
    bar.SetPictureWidth(-4);
    EXPECT_EQ(bar.PictureWidth(), 0);
    EXPECT_EQ(bar.AeroColorFocusFrame(), 14120960);
    EXPECT_EQ(bar.Align(), alBottom);
    EXPECT_EQ(bar.Color(), clBtnFace);
}

TEST(TMStatusButtonBar, HeightFollowsFontAndMargin)
{
    TBarForm f;
    const int t = f.bar->TextHeight();
    // A text height of 13 needs 18 and gets the minimum of 19, while 16 gives 21.
    EXPECT_EQ(f.bar->Height(), std::max(t + 5, 19));
    f.bar->SetMarginTB(3);
    // The margin counts at the top and at the bottom, so 3 adds 6 to what the text needs.
    EXPECT_EQ(f.bar->Height(), std::max(6 + t + 5, 19));
    // a tiny font: the minimum
    f.bar->Font()->SetHeight(-6);
    // Up to 13 the text needs at most 18, which makes sure that the minimum decides below.
    EXPECT_LE(f.bar->TextHeight(), 13);
    f.bar->SetMarginTB(0);
    EXPECT_EQ(f.bar->Height(), 19);
    // a large font raises it
    f.bar->Font()->SetHeight(-30);
    EXPECT_EQ(f.bar->Height(), f.bar->TextHeight() + 5);
    EXPECT_GT(f.bar->Height(), 30);
}

// --- change notifications --------------------------------------------------------------------------

TEST(TMStatusButtons, BatchThatChangesNothingDrawnDoesNotRemeasure)
{
    TBarForm f;
    // A picture added behind the bar's back (picture changes are not announced) shows only
    // after a re-measure.
    TMPicList pics(nullptr);
    f.bar->SetPictureList(&pics);
    // Measured while the list is still empty, so without a picture.
    const int before = f.bar->MeasuredWidth(0);
    TMNamedPicture* p = pics.Pictures()->Add();
    // The picture belongs to the button with the same name.
    p->SetName("Zamknij");
    TBitmap bmp(16, 16, pf24bit);
    p->Picture()->SetGraphic(&bmp);

    f.bar->Buttons()->BeginUpdate();
    // None of these three changes what is drawn: the caption is the same, and the description and
    // the parameter are not painted. The width must therefore stay as it was, although a picture
    // is there by now.
    f.zamknij->SetText(f.zamknij->Text());
    f.zamknij->SetDescription("inny opis");
    f.zamknij->SetParam(5);
    f.bar->Buttons()->EndUpdate();
    EXPECT_EQ(f.bar->MeasuredWidth(0), before);

    f.bar->Buttons()->BeginUpdate();
    // This setting affects drawing, so the end of the batch measures again and finds the picture,
    // 16 wide plus its margin.
    f.zamknij->SetShowAmp(true);
    f.bar->Buttons()->EndUpdate();
    EXPECT_EQ(f.bar->MeasuredWidth(0), before + 16 + f.bar->MarginPic());
    // The list was declared after the form and is destroyed before it, so it is taken off the bar
    // first.
    f.bar->SetPictureList(nullptr);
}

TEST(TMStatusButtonBar, PictureListFreedIsForgotten)
{
    TBarForm f;
    auto* pics = new TMPicList(nullptr);
    f.bar->SetPictureList(pics);
    // The bar does not own the list; it must drop its pointer when the list goes, or the button's
    // look-up below would use freed memory.
    delete pics;
    EXPECT_EQ(f.bar->PictureList(), nullptr);
    EXPECT_EQ(f.zamknij->GetNamedPicture(), nullptr);
}

// --- layout ----------------------------------------------------------------------------------------------

TEST(TMStatusButtonBar, LayoutFitsOrScrolls)
{
    TBarForm f;
    TTestBar* bar = f.bar;
    const int s = bar->SeparatorWidth();
    const int w0 = bar->MeasuredWidth(0), w1 = bar->MeasuredWidth(1);
    ASSERT_GT(w0, 0);
    // A separator follows the last button too, hence two of them for two buttons.
    EXPECT_EQ(bar->TotalWidth(), w0 + w1 + 2 * s);
    // The part that holds the row is the client width less 2, and the row needs 5 more than its
    // own width.
    EXPECT_EQ(bar->NeedsWidth(), bar->TotalWidth() + 2 + 5);
    // Whole-number division: a text height of 13 gives 18 * 2 / 3 = 12, and a smaller font stops
    // at 10.
    EXPECT_EQ(bar->ScrollArrowHeight(), std::max((bar->TextHeight() + 5) * 2 / 3, 10));

    // fits exactly: P - 5 = W
    f.form->SetClientWidth(bar->NeedsWidth());
    Application()->ProcessMessages();
    EXPECT_EQ(bar->PartWidth(), bar->TotalWidth() + 5);
    EXPECT_FALSE(bar->ScrollBtnsVisible());
    int l = 0, r = 0;
    EXPECT_TRUE(bar->ComputeButtonPosition(1, l, r));
    // The row starts at 2, so the second button follows the first one and its separator.
    EXPECT_EQ(l, 2 + w0 + s);
    EXPECT_EQ(r, l + w1);

    // one pixel less: scroll buttons, and the row overhangs the area between them
    f.form->SetClientWidth(bar->NeedsWidth() - 1);
    Application()->ProcessMessages();
    const int p = bar->PartWidth(), b = bar->ScrollButtonWidth();
    EXPECT_TRUE(bar->ScrollBtnsVisible());
    // With a row of 100, a separator of 1 and scroll buttons of 12, the part is 104 and the
    // greatest shift is 100 + 1 + 24 - 104 + 5 = 26. The area between the scroll buttons then runs
    // from 15 to 88, which is 73 or 99 - 26, so the largest shift brings the end of the last
    // button exactly to the edge.
    EXPECT_EQ(bar->MaxScrollShift(), bar->TotalWidth() + s + 2 * b - p + 5);
    EXPECT_TRUE(bar->ComputeButtonPosition(MSB_BUTTONS, l, r));
    EXPECT_EQ(l, b + s + 2);
    EXPECT_EQ(r, p - 3 - b - s);
    EXPECT_EQ(r - l, (bar->TotalWidth() - s) - bar->MaxScrollShift()); // the overhang
    EXPECT_TRUE(bar->ComputeButtonPosition(MSB_SCROLL_RIGHT, l, r));
    EXPECT_EQ(l, p - 3 - b);
    EXPECT_FALSE(bar->ComputeButtonPosition(999, l, r));

    // a shift is clamped when the room grows, and vanishes when all fits
    bar->SetTimedScroll(true, 500);
    bar->DoScroll(true);
    EXPECT_GT(bar->ScrollShift(), 0);
    f.form->SetClientWidth(bar->NeedsWidth());
    Application()->ProcessMessages();
    EXPECT_EQ(bar->ScrollShift(), 0);
    EXPECT_FALSE(bar->TimerRunning()); // a resize stops the timer

    // too narrow a bar still has a part of 5
    f.form->SetClientWidth(3);
    Application()->ProcessMessages();
    EXPECT_EQ(bar->PartWidth(), 5);
}

TEST(TMStatusButtonBar, EmptyButtonTakesItsMarginsAndSeparator)
{
    TBarForm f;
    TMStatusButton* b = f.bar->Buttons()->Add();
    // With no caption, no picture and no shortcut shown, the button is left with its two side
    // margins.
    b->SetShowShortCut(false);
    EXPECT_EQ(f.bar->MeasuredWidth(2), 2 * f.bar->MarginLR());
    f.bar->SetSeparatorWidth(0);
    // The separators are gone, and the 2 is the empty button itself, with a margin of 1 on either
    // side.
    EXPECT_EQ(f.bar->TotalWidth(), f.bar->MeasuredWidth(0) + f.bar->MeasuredWidth(1) + 2);
}

// --- painting ------------------------------------------------------------------------------------------

namespace {

/// One button painted alone on a bitmap.
struct TButtonShot {
    TBitmap bmp{120, 24, pf24bit};
    TRect rect;
    TButtonShot(TMStatusButtonBar* bar, TMStatusButton* b, bool pressed, bool hot)
    {
        // White differs from the colours checked on the button, so painting outside its rectangle
        // would show.
        bmp.Canvas()->Brush()->SetColor(clWhite);
        bmp.Canvas()->FillRect(TRect(0, 0, 120, 24));
        bmp.Canvas()->Font()->Assign(bar->Font());
        TCanvas measure;
        measure.Font()->Assign(bar->Font());
        // With painting off the call only returns the width, so the empty rectangle does not
        // matter. The font must be the one used for painting, or the rectangle would not fit the
        // button.
        const int w = bar->SizeOrPaintButton(b, &measure, TRect(), false, false, false);
        rect = TRect(10, 0, 10 + w, 24);
        bar->SizeOrPaintButton(b, bmp.Canvas(), rect, true, pressed, hot);
    }
    // Goes through Rgb so that pixels and expected colours compare as plain RGB.
    TColor at(int x, int y) { return Rgb(bmp.Canvas()->Pixel(x, y)); }
};

} // namespace

TEST(TMStatusButtonBarPaint, BackgroundsOfBothStyles)
{
    TBarForm f;
    const TColor face = Rgb(clBtnFace), focus = f.bar->AeroColorFocusFrame();
    struct Case {
        TKVRControlDrawStyle style;
        bool pressed, hot;
        TColor bk;
    };
    // The classic style keeps the face colour in all states; the Aero style shifts it towards the
    // frame colour, with 10 when hot and 20 when pressed.
    const Case cases[] = {
        {kvrcdsClassic, false, false, face},
        {kvrcdsClassic, false, true, face},
        {kvrcdsClassic, true, true, face},
        {kvrcdsAero, false, false, face},
        {kvrcdsAero, false, true, JuvShiftColor(clBtnFace, focus, 10, 0)},
        {kvrcdsAero, true, true, JuvShiftColor(clBtnFace, focus, 20, 0)},
    };
    for (const Case& c : cases) {
        f.bar->SetControlDrawStyle(c.style);
        TButtonShot shot(f.bar, f.zamknij, c.pressed, c.hot);
        EXPECT_EQ(shot.at(10, 0), c.bk) << c.style << c.pressed << c.hot;
        // Right is exclusive, so this is the last column of the button, and 23 is the last row of
        // the bitmap.
        EXPECT_EQ(shot.at(shot.rect.Right - 1, 23), c.bk);
        EXPECT_EQ(shot.at(shot.rect.Right, 12), Rgb(clWhite)); // nothing beyond the button
    }
}

TEST(TMStatusButtonBarPaint, DefaultButtonHasTintAndDoubleFrame)
{
    TBarForm f;
    f.zamknij->SetShowAsDefault(true);
    // A default button at rest has a weaker shift, 5, than a hot one with 10.
    const TColor tint = JuvShiftColor(clBtnFace, f.bar->AeroColorFocusFrame(), 5, 0);
    {
        TButtonShot shot(f.bar, f.zamknij, false, false);
        const TRect& r = shot.rect;
        EXPECT_EQ(shot.at(r.Left, 0), tint); // the rounded corner shows the background
        EXPECT_EQ(shot.at(r.Left, 5), f.bar->AeroColorFocusFrame());
        // (the text cells cover the inner frame where the text starts, MarginLR being 1)
        EXPECT_EQ(shot.at(r.Left + 1, 2), f.bar->AeroColorFocusFrame());
        EXPECT_EQ(shot.at(r.Left + 1, 1), f.bar->AeroColorFocusFrame());
        EXPECT_EQ(shot.at(r.Left + 2, 2), tint);
        // The inner frame lies one pixel inside the rectangle, here near its bottom right corner.
        EXPECT_EQ(shot.at(r.Right - 2, 22), f.bar->AeroColorFocusFrame());
    }
    f.zamknij->SetEnabled(false); // disabled: no tint, the frame in the disabled colour
    TButtonShot shot(f.bar, f.zamknij, false, false);
    EXPECT_EQ(shot.at(shot.rect.Left + 2, 2), Rgb(clBtnFace));
    EXPECT_EQ(shot.at(shot.rect.Left, 5), Rgb(clGrayText));
}

TEST(TMStatusButtonBarPaint, ShortcutBoldThenCaptionAndPressedOffset)
{
    TBarForm f;
    // Records calls instead of being read by pixel, so texts and their positions can be compared
    // exactly.
    TRecordingCanvas rc(200, 30);
    rc.Font()->Assign(f.bar->Font());
    const TRect r(10, 0, 110, 21);
    // Paints the button once and returns just its text calls; the earlier calls are cleared first,
    // so index 0 is the shortcut and index 1 the caption.
    auto texts = [&](bool pressed) {
        rc.ClearCalls();
        f.bar->SizeOrPaintButton(f.zamknij, &rc, r, true, pressed, false);
        std::vector<TCanvasCall> out;
        for (const TCanvasCall& c : rc.Calls())
            if (c.Op == "TextOut")
                out.push_back(c);
        return out;
    };
    TCanvas bold;
    bold.Font()->Assign(f.bar->Font());
    bold.Font()->SetStyle(fsBold);
    // The text is centred in the height of 21: a text height of 13 gives 4.
    const int y = (21 - f.bar->TextHeight()) / 2;
    auto calls = texts(false);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Text, "Esc");
    // The rectangle starts at 10 and the side margin is 1.
    EXPECT_EQ(calls[0].Args, (std::vector<int>{10 + 1, y}));
    EXPECT_EQ(calls[1].Text, "Zamknij  ");
    // The caption starts after the shortcut as measured in bold, with the width of an underscore
    // for the gap.
    EXPECT_EQ(calls[1].Args, (std::vector<int>{10 + 1 + bold.TextWidth("Esc_"), y}));
    // classic pressed: one pixel right and down
    calls = texts(true);
    EXPECT_EQ(calls[0].Args, (std::vector<int>{12, y + 1}));
    f.bar->SetControlDrawStyle(kvrcdsAero); // aero pressed: no offset
    calls = texts(true);
    EXPECT_EQ(calls[0].Args, (std::vector<int>{11, y}));
}

TEST(TMStatusButtonBarPaint, AcceleratorIsUnderlinedByAFilledBar)
{
    TBarForm f;
    // Without a shortcut the caption is the first text, so it starts at the margin, at x = 1.
    f.przerwij->SetShortCut(0);
    f.przerwij->SetText("&Przerwij");
    f.przerwij->SetShowAmp(true);
    TRecordingCanvas rc(200, 30);
    f.bar->SizeOrPaintButton(f.przerwij, &rc, TRect(0, 0, 100, 21), true, false, false);
    TCanvas m;
    m.Font()->Assign(f.bar->Font());
    const int y = (21 - f.bar->TextHeight()) / 2;
    // The underline is a filled rectangle as wide as the "P" that follows the ampersand, placed by
    // the font's underline limits below the top of the text.
    const AnsiString underline = "FillRect(" + std::to_string(1) + "," + std::to_string(y + f.bar->UnderlineTop()) +
                                 "," + std::to_string(1 + m.TextWidth("P")) + "," +
                                 std::to_string(y + f.bar->UnderlineBottom()) + ")";
    const auto calls = rc.CallTexts();
    // Searched for anywhere among the calls, as the order of underline and text is not fixed by
    // this test.
    EXPECT_NE(std::find(calls.begin(), calls.end(), underline), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), AnsiString("TextOut(1," + std::to_string(y) + ",'Przerwij')")),
              calls.end());
    // a single trailing "&" is dropped and nothing is underlined
    f.przerwij->SetText("Przerwij&");
    rc.ClearCalls();
    f.bar->SizeOrPaintButton(f.przerwij, &rc, TRect(0, 0, 100, 21), true, false, false);
    int fills = 0;
    for (const TCanvasCall& c : rc.Calls())
        fills += c.Op == "FillRect";
    EXPECT_EQ(fills, 1); // the background only
}

TEST(TMStatusButtonBarPaint, WindowShowsButtonsSeparatorsAndScrollArrows)
{
    TBarForm f;
    f.bar->SetSeparatorColor(clRed);
    Application()->ProcessMessages();
    TBitmap shot;
    // The window is read as it was painted, so a changed property needs its messages processed and
    // a new grab before the pixels are checked.
    GrabControl(f.bar, shot);
    auto at = [&](int x, int y) { return Rgb(shot.Canvas()->Pixel(x, y)); };
    int l = 0, r = 0;
    ASSERT_TRUE(f.bar->ComputeButtonPosition(0, l, r));
    EXPECT_EQ(at(l, 1), Rgb(clBtnFace));
    // The right end of a button is exclusive, so column r already belongs to the separator.
    for (int y = 0; y < f.bar->Height(); ++y)
        EXPECT_EQ(at(r, y), clRed) << y; // MarginTB 0: the separator runs the full height
    f.bar->SetMarginTB(2);
    Application()->ProcessMessages();
    GrabControl(f.bar, shot);
    // With a margin of 2 the separator leaves rows 0 and 1 to the background and starts at row 2.
    EXPECT_EQ(at(r, 1), Rgb(clBtnFace));
    EXPECT_EQ(at(r, 2), clRed);

    // narrow: both scroll buttons, the left one disabled (grey arrow), the right one enabled
    f.bar->SetMarginTB(0);
    // Half of the needed width cannot hold the row, so the scroll buttons must appear.
    f.form->SetClientWidth(f.bar->NeedsWidth() / 2);
    Application()->ProcessMessages();
    ASSERT_TRUE(f.bar->ScrollBtnsVisible());
    GrabControl(f.bar, shot);
    // Counts the pixels of one colour in the columns of a part over the whole height, which finds
    // the arrow without knowing its exact shape.
    auto countIn = [&](int code, TColor c) {
        int cl = 0, cr = 0, n = 0;
        f.bar->ComputeButtonPosition(code, cl, cr);
        for (int y = 0; y < f.bar->Height(); ++y)
            for (int x = cl; x < cr; ++x)
                n += at(x, y) == c;
        return n;
    };
    // The shift is still 0, so there is nothing to scroll to on the left and that arrow is grey.
    EXPECT_GT(countIn(MSB_SCROLL_LEFT, Rgb(clGrayText)), 0);
    EXPECT_EQ(countIn(MSB_SCROLL_LEFT, Rgb(clWindowText)), 0);
    EXPECT_GT(countIn(MSB_SCROLL_RIGHT, Rgb(clWindowText)), 0);
    EXPECT_EQ(countIn(MSB_SCROLL_RIGHT, Rgb(clGrayText)), 0);
}

TEST(TMStatusButtonBarPaint, PicturesAreDrawnGreyWhenDisabledAndHiddenWithSizeZero)
{
    TBarForm f;
    TMPicList pics(nullptr);
    TMNamedPicture* p = pics.Pictures()->Add();
    p->SetName("Przerwij");
    TBitmap red(16, 16, pf24bit);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(TRect(0, 0, 16, 16));
    red.Canvas()->SetPixel(0, 15, clWhite);
    p->Picture()->SetGraphic(&red);
    f.bar->SetPictureList(&pics);
    const int withPic = f.bar->MeasuredWidth(1);
    {
        TButtonShot shot(f.bar, f.przerwij, false, false);
        // The button starts at 10, the margin is 1 and half of the picture is 8: x = 19 and y = 12
        // lie in the middle of the picture.
        EXPECT_EQ(shot.at(10 + 1 + 8, 12), clRed);
    }
    f.przerwij->SetEnabled(false);
    {
        TButtonShot shot(f.bar, f.przerwij, false, false);
        // The same spot, now with three equal channels because the button is disabled.
        EXPECT_EQ(shot.at(10 + 1 + 8, 12), RGB(111, 111, 111));
    }
    // A height of 0 takes the picture out of the measured width as well, along with its margin.
    f.bar->SetPictureHeight(0);
    EXPECT_EQ(f.bar->MeasuredWidth(1), withPic - 16 - f.bar->MarginPic());
    // Taken off because the list is destroyed before the form.
    f.bar->SetPictureList(nullptr);
}

// --- mouse ---------------------------------------------------------------------------------------------

TEST(TMStatusButtonBarMouse, PressMoveOffAndBackClicksOnce)
{
    TBarForm f;
    const TPoint z = f.Centre(0);
    f.Mouse(umPress, mbLeft, z);
    EXPECT_EQ(f.bar->PressedIndex(), 0);
    EXPECT_TRUE(f.bar->PressedLook());
    // A y of 200 lies below the form's client area of 120. The button stays the pressed one and
    // only its look goes, so that coming back can restore it.
    f.Mouse(umMove, mbLeft, {z.X, 200});
    EXPECT_FALSE(f.bar->PressedLook());
    EXPECT_EQ(f.bar->HotIndex(), -1);
    f.Mouse(umMove, mbLeft, z);
    EXPECT_TRUE(f.bar->PressedLook());
    EXPECT_EQ(f.bar->HotIndex(), 0);
    f.Mouse(umRelease, mbLeft, z);
    EXPECT_EQ(f.clicks, std::vector<AnsiString>{"Zamknij"});
    EXPECT_EQ(f.bar->PressedIndex(), -1);
    // The pointer has not left the button, so it stays hot after the click.
    EXPECT_EQ(f.bar->HotIndex(), 0);
}

TEST(TMStatusButtonBarMouse, ReleaseOverAnotherButtonClicksNothing)
{
    TBarForm f;
    f.Mouse(umPress, mbLeft, f.Centre(0));
    f.Mouse(umMove, mbLeft, f.Centre(1));
    EXPECT_EQ(f.bar->HotIndex(), -1); // another button is pressed
    // A click needs press and release over the same button; here the press is dropped without one.
    f.Mouse(umRelease, mbLeft, f.Centre(1));
    EXPECT_TRUE(f.clicks.empty());
    EXPECT_EQ(f.bar->PressedIndex(), -1);
    EXPECT_FALSE(f.bar->PressedLook());
}

TEST(TMStatusButtonBarMouse, DisabledButtonNeitherHotNorPressed)
{
    TBarForm f;
    f.zamknij->SetEnabled(false);
    f.Mouse(umMove, mbLeft, f.Centre(0));
    EXPECT_EQ(f.bar->HotIndex(), -1);
    // The press is ignored as well, so the release has nothing to complete.
    f.Mouse(umPress, mbLeft, f.Centre(0));
    f.Mouse(umRelease, mbLeft, f.Centre(0));
    EXPECT_TRUE(f.clicks.empty());
}

TEST(TMStatusButtonBarMouse, RightClickWithinTwoPixelsOpensHelpEvenOnDisabled)
{
    TBarForm f;
    f.zamknij->SetEnabled(false);
    const TPoint z = f.Centre(0);
    f.Mouse(umPress, mbRight, z);
    f.Mouse(umMove, mbRight, {z.X + 2, z.Y});
    // Two pixels off in both directions still counts as a click, and the popup belongs to the
    // point of release.
    f.Mouse(umRelease, mbRight, {z.X + 2, z.Y + 2});
    ASSERT_EQ(f.bar->Popups.size(), 1u);
    const TPoint screen = f.bar->ClientToScreen({z.X + 2, z.Y + 2});
    EXPECT_EQ(f.bar->Popups[0].X, screen.X);
    // The popup is raised by two menu rows but never above the screen: with rows of 20, a y of 30
    // gives 0 and not -10.
    EXPECT_EQ(f.bar->Popups[0].Y, std::max(screen.Y - 2 * GetSystemMetrics(SM_CYMENU), 0));
    // The caption is the description, or the button's own text when it has none; the hint is the
    // shortcut.
    EXPECT_EQ(f.bar->PopupItems[0], (std::vector<AnsiString>{"Zamknij|Esc", "Przerwij|F2"}));

    f.Mouse(umPress, mbRight, z);
    // Three pixels are one too many, so the count below stays at the popup from before.
    f.Mouse(umMove, mbRight, {z.X + 3, z.Y});
    f.Mouse(umRelease, mbRight, {z.X + 3, z.Y});
    EXPECT_EQ(f.bar->Popups.size(), 1u);
}

TEST(TMStatusButtonBarMouse, RightPressCancelsTheLeftPress)
{
    TBarForm f;
    const TPoint p = f.Centre(1);
    f.Mouse(umPress, mbLeft, p);
    // The right button takes over: the left press is given up at once, and its later release finds
    // nothing to click.
    f.Mouse(umPress, mbRight, p);
    EXPECT_EQ(f.bar->PressedIndex(), -1);
    f.Mouse(umRelease, mbRight, p);
    EXPECT_EQ(f.bar->Popups.size(), 1u);
    f.Mouse(umRelease, mbLeft, p);
    EXPECT_TRUE(f.clicks.empty());
}

TEST(TMStatusButtonBarMouse, BarHandlerFirstAndHandledStopsTheButtons)
{
    TBarForm f;
    std::vector<AnsiString> order;
    bool handle = true;
    // The bar's handler comes first and starts with handled false; what it leaves there decides
    // whether the button's own handler runs.
    f.bar->OnButtonClick = [&](TMStatusButtonBar*, TMStatusButton* b, bool& handled) {
        order.push_back("bar:" + b->Name());
        EXPECT_FALSE(handled);
        handled = handle;
    };
    EXPECT_TRUE(f.bar->DoButtonClick(f.przerwij));
    EXPECT_TRUE(f.clicks.empty());
    handle = false;
    // The call returns true again, and this time the button's handler has run after the bar's.
    EXPECT_TRUE(f.bar->DoButtonClick(f.przerwij));
    EXPECT_EQ(order, (std::vector<AnsiString>{"bar:Przerwij", "bar:Przerwij"}));
    EXPECT_EQ(f.clicks, std::vector<AnsiString>{"Przerwij"});
    f.przerwij->SetEnabled(false);
    // A disabled button is refused before either handler is called, so the order below still has
    // two entries.
    EXPECT_FALSE(f.bar->DoButtonClick(f.przerwij));
    EXPECT_FALSE(f.przerwij->DoClick());
    EXPECT_EQ(order.size(), 2u);
}

TEST(TMStatusButtonBarMouse, HeldScrollButtonSpeedsUp)
{
    // Buttons overhanging by exactly 100 pixels.
    TBarForm f;
    for (int i = 0; i < 8; ++i)
        f.bar->Buttons()->Add()->SetText("Przycisk " + std::to_string(i));
    TTestBar* bar = f.bar;
    const int s = bar->SeparatorWidth(), b = bar->ScrollButtonWidth();
    // The formula for the greatest shift, solved for the part's width so that the shift comes out
    // as 100; the form gets 2 more, as the part is the client width less 2.
    const int p = bar->TotalWidth() + s + 2 * b + 5 - 100;
    f.form->SetClientWidth(p + 2);
    Application()->ProcessMessages();
    ASSERT_EQ(bar->MaxScrollShift(), 100);
    // From here on time stands still unless the test moves it, so the ticks do not depend on the
    // speed of the machine.
    bar->FakeClock = true;
    bar->Now = 100000;

    // The press itself scrolls by the first step of 16, before any timer has run.
    f.Mouse(umPress, mbLeft, f.Centre(MSB_SCROLL_RIGHT));
    std::vector<int> shifts{bar->ScrollShift()};
    // The first repeat is due 500 ms after the press, so a tick at 499 must change nothing.
    bar->Now += 499;
    bar->DoTimedScroll();
    EXPECT_EQ(bar->ScrollShift(), 16); // not yet
    bar->Now += 1;
    bar->DoTimedScroll();
    shifts.push_back(bar->ScrollShift());
    // After the first repeat, 100 ms are enough for the next one.
    for (int tick = 0; tick < 5; ++tick) {
        bar->Now += 100;
        bar->DoTimedScroll();
        shifts.push_back(bar->ScrollShift());
    }
    // The steps are 16, 16, 17, 18 and 19; the next one, 20, would lead from 86 to 106 and is cut
    // at the limit of 100.
    EXPECT_EQ(shifts, (std::vector<int>{16, 32, 49, 67, 86, 100, 100}));
    EXPECT_FALSE(bar->TimerRunning()); // stopped by itself at the end
    EXPECT_FALSE(bar->CanScroll(true));
    EXPECT_TRUE(bar->CanScroll(false));

    // moving off the left scroll button stops its timer; the release clicks nothing
    f.Mouse(umRelease, mbLeft, f.Centre(MSB_SCROLL_RIGHT));
    f.Mouse(umPress, mbLeft, f.Centre(MSB_SCROLL_LEFT));
    // One step back from 100; the new press starts again with a step of 16 and not with the speed
    // reached before.
    EXPECT_EQ(bar->ScrollShift(), 84);
    EXPECT_EQ(bar->ScrollStep(), 16);
    EXPECT_TRUE(bar->TimerRunning());
    // The y of 300 is below the bar, and leaving the scroll button ends the repeating for this
    // press.
    f.Mouse(umMove, mbLeft, {f.Centre(MSB_SCROLL_LEFT).X, 300});
    EXPECT_FALSE(bar->TimerRunning());
    f.Mouse(umMove, mbLeft, f.Centre(MSB_SCROLL_LEFT));
    EXPECT_FALSE(bar->TimerRunning()); // coming back does not restart it
    f.Mouse(umRelease, mbLeft, f.Centre(MSB_SCROLL_LEFT));
    EXPECT_TRUE(f.clicks.empty());
}

// --- keys and actions -------------------------------------------------------------------------------------

TEST(TMStatusButtonBarKeys, EscAndF2RunTheButtonsAnywhereInTheForm)
{
    TBarForm f;
    ASSERT_NE(f.bar->ActionList(), nullptr);
    // The list belongs to the form, not to the bar, which is how a key pressed anywhere in the
    // form finds the button.
    EXPECT_EQ(f.bar->ActionList()->Owner(), f.form);
    // One action for each of the two buttons that have a shortcut.
    EXPECT_EQ(f.bar->ActionList()->ActionCount(), 2);
    // the pressed look shows as the button runs, then a timer takes it away while the window
    // keeps painting
    std::vector<int> pressed;
    // Replaces the logging handlers with ones that also note which button looks pressed at the
    // moment of the call.
    for (TMStatusButton* b : {f.zamknij, f.przerwij})
        b->OnClick = [&](TMStatusButton* s, bool& handled) {
            f.clicks.push_back(s->Name());
            pressed.push_back(f.bar->EmulatedIndex());
            handled = true;
        };
    SimulateKey(f.form, VK_F2);
    SimulateKey(f.form, VK_ESCAPE);
    EXPECT_EQ(f.clicks, (std::vector<AnsiString>{"Przerwij", "Zamknij"}));
    EXPECT_EQ(pressed, (std::vector<int>{1, 0}));
    // Long enough for the timer to take the pressed look away.
    Application()->ProcessMessagesFor(150);
    EXPECT_EQ(f.bar->EmulatedIndex(), -1);
}

TEST(TMStatusButtonBarKeys, DisabledButtonsShortcutDoesNothingAndWorksAgainWhenEnabled)
{
    TBarForm f;
    f.przerwij->SetEnabled(false);
    SimulateKey(f.form, VK_F2);
    EXPECT_TRUE(f.clicks.empty());
    // an action kept from before the change reports not handled
    TCustomAction stale(nullptr);
    stale.SetShortCut(VK_F2);
    // Carries 1, the index of the disabled button, as an action left over from before would.
    stale.SetImageIndex(1);
    // Starts as true, so that false can only come from the call.
    bool handled = true;
    f.bar->ActionExecute(&stale, handled);
    EXPECT_FALSE(handled);
    f.przerwij->SetEnabled(true);
    SimulateKey(f.form, VK_F2);
    // A single entry, which shows that the key press while disabled was not kept for later.
    EXPECT_EQ(f.clicks, std::vector<AnsiString>{"Przerwij"});
    // no shortcut left: the list goes
    f.zamknij->SetShortCut(0);
    f.przerwij->SetShortCut(0);
    EXPECT_EQ(f.bar->ActionList(), nullptr);
}

TEST(TMStatusButtonBarKeys, HelpShortCutOpensThePopupAboveTheBar)
{
    TBarForm f;
    // Without the buttons' own shortcuts, the action counted below can only be the one for help.
    f.zamknij->SetShortCut(0);
    f.przerwij->SetShortCut(0);
    f.bar->SetHelpShortCut(VK_F1);
    f.bar->UpdateButton(-1); // takes effect at the next rebuild
    ASSERT_NE(f.bar->ActionList(), nullptr);
    EXPECT_EQ(f.bar->ActionList()->ActionCount(), 1);
    SimulateKey(f.form, VK_F1);
    ASSERT_EQ(f.bar->Popups.size(), 1u);
    const TPoint origin = f.bar->ClientToScreen({0, 0});
    // Opened by key, the popup is placed from the bar's top left corner, two menu rows higher and
    // not above the screen.
    EXPECT_EQ(f.bar->Popups[0], TPoint(origin.X, std::max(origin.Y - 2 * GetSystemMetrics(SM_CYMENU), 0)));
    EXPECT_TRUE(f.clicks.empty());
}

// The bar is destroyed while it is still running the click, so after the handler returns it must
// not touch itself or the button.
TEST(TMStatusButtonBarKeys, ClickHandlerMayFreeTheWindow)
{
    // On the heap, so that the structure outlives its form and can be deleted separately at the
    // end.
    auto* f = new TBarForm;
    bool destroyed = false;
    f->form->OnDestroy = [&](TObject*) { destroyed = true; };
    f->zamknij->OnClick = [&](TMStatusButton*, bool& handled) {
        handled = true;
        delete f->form; // "Zamknij" closes and frees the window with the bar
        // Keeps the destructor of TBarForm from deleting the form a second time.
        f->form = nullptr;
    };
    // The form's shortcut routing, as a key press reaches it (the test helper's key release
    // would go to the freed window).
    EXPECT_TRUE(f->form->IsShortCut(VK_ESCAPE, TShiftState()));
    EXPECT_TRUE(destroyed);
    // Time for timers and messages left over from the click, which must not reach the freed bar.
    Application()->ProcessMessagesFor(100);
    delete f;

    // the same by the mouse
    auto* g = new TBarForm;
    g->zamknij->OnClick = [&](TMStatusButton*, bool&) {
        delete g->form;
        g->form = nullptr;
    };
    g->Mouse(umPress, mbLeft, g->Centre(0));
    // The release is what runs the handler, so the bar is freed inside its own mouse event.
    g->Mouse(umRelease, mbLeft, g->Centre(0));
    EXPECT_EQ(g->form, nullptr);
    Application()->ProcessMessagesFor(100);
    delete g;
}

TEST(TMStatusButtonBarKeys, ActionListMovesWithTheParentFormAndIsFreedOnce)
{
    TBarForm f;
    TForm other(nullptr);
    TActionList* first = f.bar->ActionList();
    ASSERT_NE(first, nullptr);
    // Counts the list among the form's components, so one fewer after the move means that the old
    // list was freed.
    const int before = f.form->ComponentCount();
    f.bar->SetParent(&other);
    ASSERT_NE(f.bar->ActionList(), nullptr);
    EXPECT_EQ(f.bar->ActionList()->Owner(), &other);
    EXPECT_EQ(f.form->ComponentCount(), before - 1);
    // the form that owns the list frees it first: the bar only forgets it
    delete f.bar->ActionList();
    EXPECT_EQ(f.bar->ActionList(), nullptr);
    // Moved back before the end, as the second form is destroyed before the first; the move also
    // makes a new list.
    f.bar->SetParent(f.form);
    EXPECT_NE(f.bar->ActionList(), nullptr);
}

// --- help popup ------------------------------------------------------------------------------------------

TEST(TMStatusButtonBarHelp, ItemsAndChoosingOne)
{
    TBarForm f;
    // A blank description counts as none, so the item falls back on the caption, shown without its
    // ampersand.
    f.przerwij->SetDescription("   ");
    f.przerwij->SetText("&Przerwij");
    f.przerwij->SetShowAmp(true);
    // With the shortcut hidden, the hint of the item is empty, as in "Przerwij|".
    f.przerwij->SetShowShortCut(false);
    TMStatusButton* hidden = f.bar->Buttons()->Add();
    hidden->SetName("Ukryty");
    // A hidden button gets no item, so the menu below has two.
    hidden->SetVisible(false);
    f.bar->OnShown = [&](TPopupMenu* menu) {
        // The tag holds the index of the button, which ties the chosen item back to it.
        EXPECT_EQ(menu->Items()->Items(1)->Tag(), 1);
        EXPECT_EQ(menu->Items()->Items(1)->Name(), "Przerwij");
        menu->Items()->Items(1)->Click(); // chosen while the menu is open
        EXPECT_TRUE(f.clicks.empty());   // runs once it has closed
    };
    f.bar->DoShowHelp(0, 0);
    ASSERT_EQ(f.bar->PopupItems.size(), 1u);
    EXPECT_EQ(f.bar->PopupItems[0], (std::vector<AnsiString>{"Zamknij|Esc", "Przerwij|"}));
    EXPECT_EQ(f.clicks, std::vector<AnsiString>{"Przerwij"});
}

TEST(TMStatusButtonBarHelp, NoVisibleButtonsNoPopupButTheEventRuns)
{
    TBarForm f;
    f.zamknij->SetVisible(false);
    f.przerwij->SetVisible(false);
    int events = 0;
    f.bar->OnHelpPopup = [&](TObject*) { ++events; };
    f.bar->DoShowHelp(5, 5);
    // The event comes before the look at what could be shown, so it runs even when no popup
    // follows.
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(f.bar->Popups.empty());
}

TEST(TMStatusButtonBarHelp, MenuItemsMeasureTwoColumns)
{
    TBarForm f;
    // Builds the menu without showing it, so that its items can be measured and drawn directly.
    ASSERT_TRUE(f.bar->DoPrepareHelpMenu());
    TMenuItem* first = f.bar->HelpMenu()->Items()->Items(0);
    TCanvas c;
    int w = 0, h = 0;
    f.bar->HelpMenuMeasureItem(first, &c, w, h);
    EXPECT_EQ(h, GetSystemMetrics(SM_CYMENU) - 1);
    TCanvas bold;
    bold.Font()->SetStyle(fsBold);
    // Both columns are as wide as their widest entry in the whole menu, so that the rows line up.
    // The extra character in the measured texts makes the gap.
    EXPECT_EQ(f.bar->HelpColumnWidth(0), std::max(c.TextWidth("Zamknij_"), c.TextWidth("Przerwij_")));
    // The shortcuts are measured in bold with a "2" added, so "F22" is F2 with its gap.
    EXPECT_EQ(f.bar->HelpColumnWidth(1), std::max(bold.TextWidth("Esc2"), bold.TextWidth("F22")));
    EXPECT_EQ(w, f.bar->HelpColumnWidth(0) + f.bar->HelpColumnWidth(1) + 4);

    TRecordingCanvas rc(200, 40);
    // The last argument marks the item as selected, hence the highlight colour of the first fill.
    f.bar->HelpMenuDrawItem(f.bar->HelpMenu()->Items()->Items(1), &rc, TRect(0, 20, 150, 40), true);
    const auto calls = rc.Calls();
    // Stops the test here if there are fewer calls, since the lines below index three of them.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].ToString(), "FillRect(0,20,150,40)");
    EXPECT_EQ(calls[0].BrushColor, clHighlight);
    EXPECT_EQ(calls[1].Text, "Przerwij");
    EXPECT_EQ(calls[2].Text, "F2");
    // The shortcut starts 3 pixels beyond the first column, the rectangle's left edge being 0.
    EXPECT_EQ(calls[2].Args[0], 3 + f.bar->HelpColumnWidth(0));
}
