/*
 * Exercises a filter panel whose chips can be clicked, closed, given a menu or edited in place.
 * Naming and assignment are tested on a panel without a window; interaction goes through a fixture
 * that shows a form, adds chips and turns their rectangles into client points for simulated mouse
 * and key input. Events are written as short texts to a log, so a test can compare the order of
 * clicks, closes and edit steps with one list. A derived panel replaces the popup display and the
 * pressed-look delay, which keeps the tests from waiting.
 */
#include "lib/controls/MAdvFilt.h"

#include <gtest/gtest.h>

#include "lib/foundation/MCtrlErr.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/lib/controls/ControlsTestSupport.h"

namespace {

/// Records popups instead of showing them and does not wait while a chip shows pressed.
class TTestPanel : public TMAdvFilterPanel {
    RTL_CLASS(TTestPanel, TMAdvFilterPanel)
    explicit TTestPanel(TComponent* owner) : TMAdvFilterPanel(owner) {}
    int Pauses = 0;
    int PressedSeen = -1;
    bool FailPause = false;
    std::vector<TPoint> Popups;
    void PopupMenuAtClientPoint(TPopupMenu* menu, int x, int y, bool) override
    {
        if (menu)
            Popups.push_back({x, y});
    }

protected:
    void PauseForPressedLook(unsigned ms) override
    {
        EXPECT_EQ(ms, 100u);
        // Sampled during the pause, because the pressed chip is back to -1 by the time the click
        // returns.
        PressedSeen = PressedBtn();
        ++Pauses;
        // Stands for a pause that is broken off, to see whether the pressed state is still
        // cleared.
        if (FailPause)
            throw Exception("przerwane");
    }
};

/// A shown form with a panel and a plain edit before it in the tab order.
struct TPanelForm {
    // Must stay the first member: members are initialized in declaration order, and both controls
    // take form as their owner. The destructor deletes just the form, as an owner frees its
    // components.
    TForm* form = new TForm(nullptr);
    TEdit* before = new TEdit(form);
    TTestPanel* p = new TTestPanel(form);
    std::vector<AnsiString> log;

    explicit TPanelForm(int width = 400, int height = 200)
    {
        form->SetClientWidth(width + 20);
        form->SetClientHeight(height + 60);
        before->SetParent(form);
        before->SetBounds(0, height + 10, 100, 21);
        before->SetTabOrder(0);
        p->SetBounds(0, 0, width, height);
        p->SetParent(form);
        p->OnFilterButtonClick = [this](TMAdvFilterPanel*, TMFilterButton* b) { log.push_back("click " + b->Name()); };
        p->OnFilterButtonClose = [this](TMAdvFilterPanel*, TMFilterButton* b) { log.push_back("close " + b->Name()); };
        form->Show();
        Application()->ProcessMessages();
        // The form is shown before this, as a hidden control cannot take the focus. Starting in
        // the edit gives the focus tests a known control for the panel to return to.
        before->SetFocus();
        Application()->ProcessMessages();
    }
    ~TPanelForm() { delete form; }

    TMFilterButton* Add(const char* caption, const char* text = "", bool editable = false)
    {
        TMFilterButton* b = p->Buttons()->Add();
        // The caption also yields the chip's name, which is what the log shows; a chip whose
        // derived name is already taken is logged without one.
        b->SetCaption(caption);
        b->SetText(text);
        b->SetEditable(editable);
        // Lays the chips out, so that BtnRect is current when Add returns.
        p->CalcAutoRange();
        return b;
    }
    void LogEdits()
    {
        // Not installed by default: with a handler the host decides about the text, without one
        // the typed text is stored in the chip directly.
        p->OnFilterButtonEdit = [this](TMAdvFilterPanel*, TMFilterButton* b, AnsiString t, TMFilterEditStatus s) {
            // Indexed by the status, so the texts must stand in the order of TMFilterEditStatus.
            static const char* names[] = {"init", "edit", "exit", "cancel"};
            log.push_back(AnsiString(names[s]) + " " + b->Name() + " " + t);
        };
    }
    TRect Client(const TMFilterButton* b) const
    {
        // BtnRect refers to the scrollable content. The conversion works in place on this copy and
        // depends on the scroll position, so the result holds only until the next scroll or
        // layout.
        TRect r = b->BtnRect();
        p->TotalRect2ClientRect(r);
        return r;
    }
    TPoint Mid(const TMFilterButton* b) const
    {
        const TRect r = Client(b);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    void Press(TPoint pt, TMouseButton button = mbLeft)
    {
        SimulateMouse(p, umPress, button, pt.X, pt.Y);
        SimulateMouse(p, umRelease, button, pt.X, pt.Y);
        Application()->ProcessMessages();
    }
    void Key(unsigned short key, TShiftState shift = {})
    {
        SimulateKey(p->FilterEdit() ? static_cast<TWinControl*>(p->FilterEdit()) : form, key, shift);
        Application()->ProcessMessages();
    }
    int EditIndex() const
    {
        // The value -1 covers both a closed editor and an editor whose chip is not found.
        int i = -1;
        return p->FilterEdit() && p->FilterEdit()->FindYourButton(i) ? i : -1;
    }
};

} // namespace

// --- model -----------------------------------------------------------------------------------------

TEST(TMFilterButton, NameRules)
{
    TMAdvFilterPanel p(nullptr);
    TMFilterButton* a = p.Buttons()->Add();
    a->SetName(" Abc ");
    EXPECT_EQ(a->Name(), "Abc");
    // Code 532 rejects a leading digit, 531 a character not allowed in a name, and further down
    // 533 a name already in use.
    EXPECT_EQ(ErrorCode([&] { a->SetName("1abc"); }), 532);
    EXPECT_EQ(ErrorCode([&] { a->SetName("a-b"); }), 531);
    EXPECT_EQ(a->Name(), "Abc") << "a failed rename leaves the chip unchanged";

    a->SetName("Status");
    TMFilterButton* b = p.Buttons()->Add();
    // Names are compared without regard to case, so STATUS clashes with Status.
    EXPECT_EQ(ErrorCode([&] { b->SetName("STATUS"); }), 533);
    a->SetName("status"); // the chip itself is not compared
    EXPECT_EQ(a->Name(), "status");
    // Empty names may repeat.
    a->SetName("");
    b->SetName("");
    EXPECT_EQ(p.FindButton(""), nullptr);
    EXPECT_EQ(ErrorCode([&] { a->SetPictureName("9x"); }), 532);
}

TEST(TMFilterButton, NamesFollowCaptions)
{
    TMAdvFilterPanel p(nullptr);
    TMFilterButton* a = p.Buttons()->Add();
    a->SetCaption("Żółty 1");
    // The derived name loses its accents and the blank. Below, a leading digit gets an underscore
    // in front, so "2 dni" becomes "_2dni".
    EXPECT_EQ(a->Name(), "Zolty1");
    EXPECT_EQ(a->Caption(), "Żółty 1");
    TMFilterButton* b = p.Buttons()->Add();
    b->SetCaption("2 dni");
    EXPECT_EQ(b->Name(), "_2dni");
    TMFilterButton* c = p.Buttons()->Add();
    // Deriving a taken name does not raise error 533 as SetName would; the caption is set all the
    // same.
    c->SetCaption("Żółty 1");
    EXPECT_EQ(c->Name(), "") << "a taken derived name is dropped";

    // A caption that mirrors the name follows it until it differs.
    TMFilterButton* d = p.Buttons()->Add();
    d->SetName("Kolor");
    EXPECT_EQ(d->Caption(), "Kolor");
    d->SetName("Barwa");
    EXPECT_EQ(d->Caption(), "Barwa");
    // From here caption and name differ, so the rename to Odcien no longer carries the caption
    // along, unlike the one from Kolor to Barwa.
    d->SetCaption("Inny");
    d->SetName("Odcien");
    EXPECT_EQ(d->Caption(), "Inny");
}

TEST(TMAdvFilterPanel, ClampsLookUpsAndAssign)
{
    TMAdvFilterPanel p(nullptr);
    TMFilterButton* a = p.Buttons()->Add();
    // Values out of range are pulled to the nearest limit instead of raising an error: 5000 to
    // 2048, -1 to 0.
    a->SetMinTextSpace(5000);
    EXPECT_EQ(a->MinTextSpace(), 2048);
    a->SetMinTextSpace(-1);
    EXPECT_EQ(a->MinTextSpace(), 0);
    p.SetBtnCloseSize(3);
    p.SetBtnHorzSpace(0);
    p.SetBtnVertSpace(500);
    p.SetRoundedEdges(5);
    p.SetIconWidth(0);
    EXPECT_EQ(p.BtnCloseSize(), 7);
    EXPECT_EQ(p.BtnHorzSpace(), 1);
    EXPECT_EQ(p.BtnVertSpace(), 100);
    EXPECT_EQ(p.RoundedEdges(), 2);
    EXPECT_EQ(p.IconWidth(), 1);

    EXPECT_EQ(ErrorCode([&] { p.Buttons()->GetButtons(1); }), 535);
    // ButtonByName raises an error for an unknown name, while FindButton answers null; callers
    // choose by whether a miss is expected.
    EXPECT_EQ(ErrorCode([&] { p.ButtonByName("Brak"); }), 536);
    EXPECT_EQ(p.FindButton("Brak"), nullptr);

    a->SetName("Kod");
    a->SetText("abc");
    a->SetShortcutText("F3");
    a->SetParam1(7);
    a->SetAccented(true);
    a->SetHint("podpowiedź");
    TMFilterButton* b = p.Buttons()->Add();
    // Copies the properties of a into the chip at index 1; b stays the same object. A name must be
    // unique within its panel and is left behind here, but in the other panel below it is free and
    // comes along.
    p.Buttons()->SetButtons(1, a);
    EXPECT_EQ(b->Name(), "") << "the name is taken in this panel";
    EXPECT_EQ(b->Caption(), "Kod");
    EXPECT_EQ(b->Text(), "abc");
    EXPECT_EQ(b->ShortcutText(), "F3");
    EXPECT_EQ(b->Param1(), 7);
    EXPECT_TRUE(b->Accented());
    EXPECT_EQ(b->Hint(), "podpowiedź");
    TMAdvFilterPanel other(nullptr);
    other.SetButtons(p.Buttons());
    EXPECT_EQ(other.Buttons()->GetButtons(0)->Name(), "Kod");
}

TEST(TMAdvFilterPanel, FontsAreCopiedAtConstruction)
{
    TMAdvFilterPanel p(nullptr);
    EXPECT_EQ(p.CaptionFont()->Color(), TColor(16711680));
    EXPECT_EQ(p.ShortcutFont()->Color(), clBlack);
    const int size = p.CaptionFont()->Size();
    // Both derived fonts are copies made at construction, so enlarging the panel's font by 6 must
    // leave them at the old size.
    p.Font()->SetSize(size + 6);
    EXPECT_EQ(p.CaptionFont()->Size(), size);
    EXPECT_EQ(p.ShortcutFont()->Size(), size);
}

// --- layout ----------------------------------------------------------------------------------------

TEST(TMAdvFilterPanel, RowsAndChipWidths)
{
    TPanelForm f(200);
    TBitmap probe(1, 1);
    // Expected widths are measured with the panel's own fonts, so the test does not depend on the
    // font metrics of the machine.
    probe.Canvas()->Font()->Assign(f.p->CaptionFont());
    const int dot = probe.Canvas()->TextWidth(".");
    // Makes sure that the text is not the tallest part, so the chip height below is 16 + 2 * 3 =
    // 22.
    ASSERT_LE(f.p->TextHeight(), 16);

    TMFilterButton* a = f.Add("Kolor");
    EXPECT_EQ(a->BtnRect().TopLeft(), TPoint(8, 8));
    EXPECT_EQ(a->BtnRect().Height(), 22);
    // From left to right: 2 + 1 for the edge, the caption plus the width of a dot, a gap of 1, the
    // 16 wide cross, then 1 + 2 for the other edge.
    EXPECT_EQ(a->BtnRect().Width(), 2 + 1 + (probe.Canvas()->TextWidth("Kolor") + dot) + 1 + 16 + 1 + 2);

    // An editable chip reserves "m." for an empty text; a plain one nothing.
    probe.Canvas()->Font()->Assign(f.p->Font());
    const int reserve = probe.Canvas()->TextWidth("m.");
    TMFilterButton* e = f.Add("", "", true);
    e->SetShowCloseBtn(false);
    EXPECT_EQ(e->BtnRect().Width(), 2 + 1 + reserve + 1 + 2);
    e->SetEditable(false);
    f.p->CalcAutoRange();
    EXPECT_EQ(e->BtnRect().Width(), 2 + 1 + 2);

    // A chip that does not fit starts the next row; one wider than the panel is cut.
    TMFilterButton* wide = f.Add("Bardzo długi podpis filtra", "i jeszcze dłuższa wartość");
    // The first row spans 8 to 30 and a gap of 8 follows, so the second starts at 38 and ends at
    // 60. The width is cut to the panel less 8 on both sides.
    EXPECT_EQ(wide->BtnRect(), TRect(8, 38, 200 - 8, 60));
    TRect sc, pic, cap, text, close;
    f.p->RecalculateBtnParts(sc, pic, cap, text, close, wide);
    // The cut chip ends at 192 and its cross 3 pixels inside, at 189, so the room is taken from
    // the parts before it.
    EXPECT_EQ(close.Right, 200 - 8 - 3) << "the cross keeps its place";
    // Argument 0 measures the rows in use, here two ending at 60, plus a margin of 8. A positive
    // argument is a number of rows: 3 * (22 + 8) + 8 = 98.
    EXPECT_EQ(f.p->NeedsHeightForFilterButtons(0), 60 + 8);
    EXPECT_EQ(f.p->NeedsHeightForFilterButtons(3), 3 * 30 + 8);

    f.p->SetRightAlignButtons(true);
    // Right alignment keeps the order within the row: e, added later, touches the right margin and
    // a ends 8 pixels to its left.
    EXPECT_EQ(e->BtnRect().Right, 200 - 8);
    EXPECT_EQ(a->BtnRect().Right, e->BtnRect().Left - 8);
    EXPECT_EQ(wide->BtnRect().Right, 200 - 8);
}

TEST(TMAdvFilterPanel, WithoutChipsOrWindow)
{
    TPanelForm f(200, 100);
    EXPECT_EQ(f.p->GetTotalHeight(), f.p->ClientHeight());
    // Even without chips there is room for one row: 8 + 22 + 8 = 38.
    EXPECT_EQ(f.p->NeedsHeightForFilterButtons(0), 2 * 8 + 22);

    TMAdvFilterPanel loose(nullptr);
    for (const char* c : {"A", "B"})
        loose.Buttons()->Add()->SetCaption(c);
    // The chips of a panel without a window get width 0 at x 8, and each starts a row of its own,
    // 30 pixels apart.
    loose.CalcAutoRange();
    EXPECT_EQ(loose.Buttons()->GetButtons(0)->BtnRect(), TRect(8, 8, 8, 30));
    EXPECT_EQ(loose.Buttons()->GetButtons(1)->BtnRect(), TRect(8, 38, 8, 60));
}

TEST(TMAdvFilterPanel, PartsCentredForTallCross)
{
    TPanelForm f;
    f.p->SetBtnCloseSize(24);
    f.p->SetPictureList(nullptr);
    TMFilterButton* a = f.Add("Kolor");
    ASSERT_LE(f.p->TextHeight(), 24);
    const TRect& r = a->BtnRect();
    // The cross is now the tallest part and sets the height, with 3 pixels above and below: 24 + 2
    // * 3 = 30.
    EXPECT_EQ(r.Height(), 30);
    TRect sc, pic, cap, text, close;
    f.p->RecalculateBtnParts(sc, pic, cap, text, close, a);
    EXPECT_EQ(close.Top - r.Top, 3);
    EXPECT_EQ(r.Bottom - close.Bottom, 3);
    // The picture part is 16 high and centred: (30 - 16) / 2 = 7, so it lies from 7 to 23. It gets
    // this vertical place even when there is no picture.
    EXPECT_EQ(pic.Top - r.Top, 7);
    EXPECT_EQ(pic.Bottom - r.Top, 23);
    EXPECT_TRUE(TMAutoScrollingControl::IsRectNull(pic)) << "no picture: an empty part";
}

// --- painting --------------------------------------------------------------------------------------

TEST(TMAdvFilterPanel, ChipColoursFollowState)
{
    TPanelForm f;
    f.p->SetButtonColor(clWhite);
    f.p->SetAccentedColor(clYellow);
    f.p->SetColor(clSilver);
    TMFilterButton* a = f.Add("Kolor");
    TMFilterButton* b = f.Add("Druga");
    b->SetAccented(true);
    TBitmap shot;
    GrabControl(f.p, shot);
    const TRect ra = f.Client(a), rb = f.Client(b);
    // Inside the chip left of the caption, in the frame's colour at the edge, panel around.
    EXPECT_EQ(Rgb(shot.Canvas()->Pixel(ra.Left + 2, ra.Top + 3)), Rgb(clWhite));
    EXPECT_EQ(Rgb(shot.Canvas()->Pixel(rb.Left + 2, rb.Top + 3)), Rgb(clYellow));
    // Five pixels from the left end keeps the probe clear of a rounded corner.
    EXPECT_EQ(Rgb(shot.Canvas()->Pixel(ra.Left + 5, ra.Top)), Rgb(f.p->FrameColor()));
    EXPECT_EQ(Rgb(shot.Canvas()->Pixel(ra.Left - 2, ra.Top + 3)), Rgb(clSilver));

    TColor frame, bk, closeBk, cross;
    // Asks the panel itself for the highlighted colours and compares the painted chip with them,
    // so the test needs no fixed shade.
    f.p->AdjustButtonColors(frame, bk, closeBk, cross, true, false, false, false, false);
    f.p->SetHighlightedBtn(0, false);
    // Grabbed again, because shot still holds the picture from before the highlight.
    GrabControl(f.p, shot);
    EXPECT_EQ(Rgb(shot.Canvas()->Pixel(ra.Left + 2, ra.Top + 3)), Rgb(bk));
    EXPECT_NE(Rgb(bk), Rgb(clWhite));
    f.p->AdjustButtonColors(frame, bk, closeBk, cross, true, true, true, true, false);
    EXPECT_EQ(bk, clWhite) << "pressed on the cross: the body keeps its colour";
    EXPECT_EQ(cross, f.p->HotCloseColor());
}

// --- mouse -----------------------------------------------------------------------------------------

TEST(TMAdvFilterPanel, PressesOnBodyCrossAndEdges)
{
    TPanelForm f;
    TMFilterButton* a = f.Add("Kolor", "zielony");
    a->SetShortcutText("F3");
    f.p->CalcAutoRange();
    TRect sc, pic, cap, text, close;
    f.p->RecalculateBtnParts(sc, pic, cap, text, close, a);
    // RecalculateBtnParts answers in content coordinates like BtnRect, but simulated presses need
    // client points.
    f.p->TotalRect2ClientRect(close);
    f.p->TotalRect2ClientRect(sc);
    const TRect r = f.Client(a);

    f.Press(f.Mid(a));
    EXPECT_EQ(f.p->PressedSeen, 0);
    EXPECT_EQ(f.p->PressedBtn(), -1) << "the pressed look ends";
    f.Press({sc.Left + 1, sc.Top + 1});
    f.Press({(close.Left + close.Right) / 2, (close.Top + close.Bottom) / 2});
    // The cross reaches 2 pixels from the chip's edge; the outermost 2 pixels hit nothing.
    f.Press({r.Right - 3, (r.Top + r.Bottom) / 2});
    f.Press({r.Right - 2, (r.Top + r.Bottom) / 2});
    f.Press({r.Right - 1, (r.Top + r.Bottom) / 2});
    // Six presses give four entries: the body and the shortcut click, the cross and the point 3
    // pixels from the right edge close, and the last two points log nothing.
    EXPECT_EQ(f.log, (std::vector<AnsiString>{"click Kolor", "click Kolor", "close Kolor", "close Kolor"}));

    // Starts as the opposite of the expected result, so the check below shows that the call writes
    // it.
    bool hidden = true;
    TMAdvFilterPanel::TMFilterButtonPart part = TMAdvFilterPanel::fbpNone;
    EXPECT_EQ(f.p->TestBtnHit(r.Right - 1, r.Top + 5, hidden, part), -1);
    EXPECT_EQ(f.p->TestBtnHit(r.Left + 1, r.Top + 5, hidden, part), -1);
    EXPECT_EQ(f.p->TestBtnHit(r.Left + 2, r.Top + 5, hidden, part), 0);
    EXPECT_EQ(part, TMAdvFilterPanel::fbpShortcut);
    EXPECT_FALSE(hidden);
}

TEST(TMAdvFilterPanel, InterruptedPressedLookStillEnds)
{
    TPanelForm f;
    f.Add("Kolor", "zielony");
    f.p->CalcAutoRange();
    f.p->FailPause = true;
    // The exception reaches the caller, yet the pressed chip is cleared on the way out;
    // PressedSeen at 0 shows that it had been set.
    EXPECT_THROW(f.p->EmulateBtnClick(0, false, true), Exception);
    EXPECT_EQ(f.p->PressedSeen, 0);
    EXPECT_EQ(f.p->PressedBtn(), -1);
}

TEST(TMAdvFilterPanel, CloseHandlerMayDeleteTheChip)
{
    TPanelForm f;
    TMFilterButton* a = f.Add("Kolor");
    // Once this handler has run, a points to a deleted chip, so neither DoClose nor the test may
    // touch it afterwards.
    f.p->OnFilterButtonClose = [&](TMAdvFilterPanel* p, TMFilterButton* b) { p->Buttons()->Delete(b->Index()); };
    EXPECT_TRUE(a->DoClose());
    EXPECT_EQ(f.p->Buttons()->Count(), 0);
    TMFilterButton* b = f.Add("Druga");
    b->SetShowCloseBtn(false);
    EXPECT_FALSE(b->DoClose());
    // A chip created outside a collection has no panel to report to, so its click is refused.
    TMFilterButton loose(nullptr);
    EXPECT_FALSE(loose.DoClick());
}

TEST(TMAdvFilterPanel, HoverWaitsForMovementAndSetsHints)
{
    TPanelForm f;
    TMFilterButton* a = f.Add("Kolor");
    a->SetHint("Kolor towaru");
    f.p->SetCloseFilterHint("Usuń filtr");
    const TPoint m = f.Mid(a);
    // The first move only marks a starting point; hovering begins once the pointer is far enough
    // away from it.
    SimulateMouse(f.p, umMove, mbLeft, m.X, m.Y);
    EXPECT_EQ(f.p->HotBtn(), -1);
    SimulateMouse(f.p, umMove, mbLeft, m.X + 1, m.Y + 1);
    EXPECT_EQ(f.p->HotBtn(), -1) << "squared distance 2 is not enough";
    // The distance counts from the first point m: (2, 0) gives 4, which is enough. Counted from
    // the previous move it would be (1, -1), which is 2 again.
    SimulateMouse(f.p, umMove, mbLeft, m.X + 2, m.Y);
    EXPECT_EQ(f.p->HotBtn(), 0);
    EXPECT_FALSE(f.p->HotOnCross());
    EXPECT_EQ(f.p->Hint(), "Kolor towaru");
    // Mouse capture lets the panel see moves beyond its own edge and so end the hover; the last
    // move of this test, past the right edge, releases it.
    EXPECT_TRUE(f.p->MouseCapture());

    TRect sc, pic, cap, text, close;
    f.p->RecalculateBtnParts(sc, pic, cap, text, close, a);
    f.p->TotalRect2ClientRect(close);
    SimulateMouse(f.p, umMove, mbLeft, close.Left + 2, close.Top + 2);
    EXPECT_TRUE(f.p->HotOnCross());
    EXPECT_EQ(f.p->Hint(), "Usuń filtr");

    // A right press without a popup handler brings the hover back.
    SimulateMouse(f.p, umPress, mbRight, m.X + 3, m.Y);
    EXPECT_EQ(f.p->HotBtn(), 0);
    EXPECT_FALSE(f.p->HotOnCross());
    SimulateMouse(f.p, umRelease, mbRight, m.X + 3, m.Y);

    SimulateMouse(f.p, umMove, mbLeft, f.p->ClientWidth() - 2, f.p->ClientHeight() - 2);
    EXPECT_EQ(f.p->HotBtn(), -1);
    EXPECT_EQ(f.p->Hint(), "");
    SimulateMouse(f.p, umMove, mbLeft, f.p->ClientWidth() + 5, 2);
    EXPECT_FALSE(f.p->MouseCapture());
}

TEST(TMAdvFilterPanel, RightPressReportsChipAndPoint)
{
    TPanelForm f;
    TMFilterButton* a = f.Add("Kolor");
    std::vector<std::pair<TMFilterButton*, TPoint>> got;
    f.p->OnFilterPanelMenuPopup = [&](TMAdvFilterPanel*, TMFilterButton* b, int x, int y) {
        got.push_back({b, {x, y}});
    };
    const TPoint m = f.Mid(a);
    f.Press(m, mbRight);
    // A point away from the single chip: the handler gets a null chip, still with the point in
    // client coordinates.
    f.Press({300, 150}, mbRight);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, a);
    EXPECT_EQ(got[0].second, m);
    EXPECT_EQ(got[1].first, nullptr);
    EXPECT_TRUE(f.log.empty());
}

TEST(TMAdvFilterPanel, WheelRedirectOnlyWhileScrollable)
{
    TPanelForm f(200, 40);
    // Plays an earlier holder of the hook, recognised by its Owner, to see that the panel hands
    // the hook back.
    TUiAppMessageHook other;
    other.Owner = &f;
    other.Handler = [](TUiAppMessage&, bool&) {};
    UiSetAppMessageHook(other);
    TMFilterButton* a = f.Add("Kolor");
    const TPoint m = f.Mid(a);
    SimulateMouse(f.p, umMove, mbLeft, m.X, m.Y);
    EXPECT_TRUE(f.p->MouseCapture());
    EXPECT_EQ(UiGetAppMessageHook().Owner, &f) << "nothing to scroll: the hook stays";

    // Six more chips do not fit into a height of 40, which makes the panel scrollable. The hook
    // changes hands on the mouse move that follows.
    for (int i = 0; i < 6; ++i)
        f.Add("Filtr");
    ASSERT_TRUE(f.p->CanWheelUpOrDown());
    SimulateMouse(f.p, umMove, mbLeft, m.X + 1, m.Y);
    EXPECT_EQ(UiGetAppMessageHook().Owner, f.p);
    // The wheel turned over another window scrolls the panel.
    SimulateWheel(f.before, -120, 5, 5);
    EXPECT_GT(f.p->VertScrollBar()->Position(), 0);
    SimulateMouse(f.p, umMove, mbLeft, 500, 500);
    EXPECT_EQ(UiGetAppMessageHook().Owner, &f) << "leaving gives the hook back";

    f.p->SetSmartMouseWheel(false);
    SimulateMouse(f.p, umMove, mbLeft, 3, 3);
    EXPECT_TRUE(f.p->MouseCapture());
    EXPECT_EQ(UiGetAppMessageHook().Owner, &f);
    // The hook belongs to the application and names f as its owner, which is destroyed at the end
    // of this test, so it must be removed here.
    UiSetAppMessageHook({});
}

TEST(TMAdvFilterPanel, PressOnPartlyHiddenChipScrollsFirst)
{
    TPanelForm f(100, 50);
    for (int i = 0; i < 4; ++i)
        f.Add("Filtr numer");
    TMFilterButton* second = f.p->Buttons()->GetButtons(1);
    ASSERT_GT(second->BtnRect().Top, 8) << "one chip per row";
    const TRect r = f.Client(second);
    ASSERT_GT(r.Bottom, f.p->ClientHeight() + 1);
    // The second row spans 38 to 60 and reaches below the visible area, so this press lands on the
    // upper part of the chip. It only scrolls and reports no click.
    f.Press({r.Left + 5, f.p->ClientHeight() - 2});
    EXPECT_TRUE(f.log.empty());
    EXPECT_GT(f.p->VertScrollBar()->Position(), 0);
    // Mid is computed again, because the scrolling has moved the chip on the screen.
    f.Press(f.Mid(second));
    EXPECT_EQ(f.log, std::vector<AnsiString>{"click "}) << "a taken derived name is not given";
}

// --- chip menu -------------------------------------------------------------------------------------

TEST(TMAdvFilterPanel, ChipMenuFromHostItems)
{
    TPanelForm f;
    TMFilterButton* a = f.Add("Kolor");
    int items = 0;
    // The panel asks with a rising idx and stops when the handler leaves end as it came in, so an
    // item counts only if end is set to false.
    f.p->OnGetBtnMenuItem = [&](TMAdvFilterPanel*, TMFilterButton*, int idx, bool& end, int& value, AnsiString& text) {
        if (idx >= items)
            return;
        end = false;
        value = 10 + idx;
        text = "Pozycja &" + IntToStr(idx);
    };
    std::vector<int> clicked;
    f.p->OnBtnMenuItemClick = [&](TMAdvFilterPanel*, TMFilterButton* b, int v) {
        EXPECT_EQ(b, a);
        clicked.push_back(v);
    };
    EXPECT_FALSE(a->DoShowMenu());
    EXPECT_TRUE(f.p->Popups.empty());

    // The handler reads items by reference, so the same chip that had no menu a moment ago now
    // gets three entries.
    items = 3;
    EXPECT_TRUE(a->DoShowMenu());
    TPopupMenu* menu = f.p->BtnMenu();
    ASSERT_EQ(menu->Items()->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(menu->Items()->Items(i)->Name(), "MIFilterItem" + IntToStr(i));
    ASSERT_EQ(f.p->Popups.size(), 1u);
    EXPECT_EQ(f.p->Popups[0], TPoint(f.Client(a).Left, f.Client(a).Bottom));

    // Measuring finds the widest caption; "&" is plain text.
    TBitmap bmp(200, 30);
    int w = 0, h = 0;
    f.p->BtnMenuMeasureItem(menu->Items()->Items(0), bmp.Canvas(), w, h);
    bmp.Canvas()->Font()->Assign(f.p->MenuFont());
    // Measuring item 0 already yields the width for the whole menu. Comparing with its caption
    // relies on the digits 1 and 2 being no wider than 0 in the menu font.
    EXPECT_EQ(f.p->BtnMenuWidest(), bmp.Canvas()->TextWidth("Pozycja &0"));
    EXPECT_EQ(w, f.p->BtnMenuWidest() + 5);
    EXPECT_EQ(h, std::max(bmp.Canvas()->TextHeight("Wg") + 5, 6));

    f.p->BtnMenuItemClick(menu->Items()->Items(2));
    // A click reports the value supplied by the host, 10 + 2 = 12, and not the position in the
    // menu.
    EXPECT_EQ(clicked, std::vector<int>{12});
    f.p->Buttons()->Delete(0);
    // The menu outlives its chip, so a late click on one of its items must find no chip and report
    // nothing.
    f.p->BtnMenuItemClick(menu->Items()->Items(1));
    EXPECT_EQ(clicked, std::vector<int>{12}) << "the chip is gone";
}

// --- in-place editor -------------------------------------------------------------------------------

TEST(TMFilterEdit, OpensOnPressAndClosesWithKeys)
{
    struct TCase {
        unsigned short key;
        const char* last;
    };
    // Enter, Up and Down finish with exit, Esc with cancel. A new form for each case keeps log and
    // focus independent.
    for (const TCase& c : {TCase{VK_RETURN, "exit Kod abcx"}, {VK_UP, "exit Kod abcx"}, {VK_DOWN, "exit Kod abcx"},
                           {VK_ESCAPE, "cancel Kod abcx"}}) {
        TPanelForm f;
        TMFilterButton* a = f.Add("Kod", "abc", true);
        f.LogEdits();
        f.Press(f.Mid(a));
        ASSERT_NE(f.p->FilterEdit(), nullptr);
        EXPECT_TRUE(f.p->FilterEdit()->Focused());
        EXPECT_EQ(f.p->FilterEdit()->Text(), "abc");
        f.p->FilterEdit()->SetText("abcx");
        f.Key(c.key);
        EXPECT_EQ(f.p->FilterEdit(), nullptr) << c.key;
        EXPECT_EQ(f.log, (std::vector<AnsiString>{"init Kod abc", "edit Kod abcx", c.last})) << c.key;
        EXPECT_TRUE(f.before->Focused()) << "the focus goes back";
        EXPECT_EQ(a->Text(), "abc") << "the handler decides about the text";
    }
}

// Clicks on the panel leave the keyboard in the user's field: an editor opened by the mouse
// gives it back there, and a press on the edited chip outside its text box keeps the editor.
TEST(TMFilterEdit, ClicksLeaveTheFocusInTheUsersField)
{
    TPanelForm f;
    // A later tab stop, so that focus returning to the first edit cannot be mistaken for focus
    // simply moving to the last one.
    auto* after = new TEdit(f.form);
    after->SetParent(f.form);
    after->SetBounds(110, 210, 100, 21);
    TMFilterButton* plain = f.Add("Inny");
    TMFilterButton* a = f.Add("Kod", "abc", true);
    ASSERT_TRUE(f.before->Focused());
    f.Press(f.Mid(plain));
    EXPECT_TRUE(f.before->Focused()) << "a chip";
    f.Press({f.p->ClientWidth() - 5, f.p->ClientHeight() - 5});
    EXPECT_TRUE(f.before->Focused()) << "the empty panel";
    EXPECT_EQ(f.log, std::vector<AnsiString>{"click Inny"});

    f.Press(f.Mid(a));
    TMFilterEdit* editor = f.p->FilterEdit();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->Focused());
    TRect sc, pic, cap, text, close;
    f.p->RecalculateBtnParts(sc, pic, cap, text, close, a);
    f.p->TotalRect2ClientRect(cap);
    f.Press({cap.Left + 2, (cap.Top + cap.Bottom) / 2});
    // The same pointer is expected, as the press must keep the editor open and not replace it.
    ASSERT_EQ(f.p->FilterEdit(), editor) << "the caption of the edited chip";
    EXPECT_TRUE(editor->Focused());
    f.Key(VK_RETURN);
    EXPECT_EQ(f.p->FilterEdit(), nullptr);
    EXPECT_TRUE(f.before->Focused()) << "the control that had the focus, not the last tab stop";
}

TEST(TMFilterEdit, WithoutHandlerTypingStoresTheText)
{
    TPanelForm f;
    TMFilterButton* a = f.Add("Kod", "abc", true);
    const int width = a->BtnRect().Width();
    EXPECT_TRUE(a->DoOpenEdit(false));
    f.p->FilterEdit()->SetText("abcdefgh");
    EXPECT_EQ(a->Text(), "abcdefgh");
    EXPECT_GT(a->BtnRect().Width(), width) << "laid out anew";
    TRect sc, pic, cap, text, close;
    f.p->RecalculateBtnParts(sc, pic, cap, text, close, a);
    f.p->TotalRect2ClientRect(text);
    // The editor follows its chip after the new layout and is larger than the text part by 2
    // pixels on the left, top and right and by 3 below.
    EXPECT_EQ(f.p->FilterEdit()->BoundsRect(), TRect(text.Left - 2, text.Top - 2, text.Right + 2, text.Bottom + 3));
    f.Key(VK_ESCAPE);
    EXPECT_EQ(f.p->FilterEdit(), nullptr);
    EXPECT_EQ(a->Text(), "abcdefgh") << "Esc does not restore the text";
    TMFilterButton* plain = f.Add("Inny");
    EXPECT_FALSE(plain->DoOpenEdit(false));
    f.Press(f.Mid(plain));
    EXPECT_EQ(f.log, std::vector<AnsiString>{"click Inny"});
}

TEST(TMFilterEdit, TabWalksTheEditableChips)
{
    TPanelForm f(600);
    for (int i = 0; i < 5; ++i) {
        const AnsiString c = "C" + IntToStr(i);
        // Chips 0, 2 and 4 are editable, so Tab has to step over 1 and 3.
        f.Add(c.c_str(), "x", i % 2 == 0);
    }
    f.LogEdits();
    TMFilterButton* last = f.p->Buttons()->GetButtons(4);
    last->DoOpenEdit(false);
    EXPECT_EQ(f.EditIndex(), 4);
    // Beyond the last chip the walk wraps round from 4 to 0, and Shift+Tab wraps back from 0 to 4.
    f.Key(VK_TAB);
    EXPECT_EQ(f.EditIndex(), 0);
    f.Key(VK_TAB, ssShift);
    EXPECT_EQ(f.EditIndex(), 4);
    f.Key(VK_TAB, ssShift);
    f.Key(VK_TAB, ssShift);
    EXPECT_EQ(f.EditIndex(), 0);
    // A move closes the old editor before it opens the next, hence the exit entry ahead of the
    // following init.
    EXPECT_EQ(f.log, (std::vector<AnsiString>{"init C4 x", "exit C4 x", "init C0 x", "exit C0 x", "init C4 x",
                                               "exit C4 x", "init C2 x", "exit C2 x", "init C0 x"}));
    // Pressing the chip being edited keeps its editor.
    TMFilterEdit* editor = f.p->FilterEdit();
    f.Press(f.Mid(f.p->Buttons()->GetButtons(0)));
    EXPECT_EQ(f.p->FilterEdit(), editor);

    // With a single editable chip Tab closes the editor and gives the focus back.
    for (int i : {2, 4})
        f.p->Buttons()->GetButtons(i)->SetEditable(false);
    f.Key(VK_TAB);
    EXPECT_EQ(f.p->FilterEdit(), nullptr);
    EXPECT_TRUE(f.before->Focused());
}

TEST(TMFilterEdit, HostKeysMoveTheEditor)
{
    TPanelForm f(600);
    for (const char* c : {"A", "B", "C"})
        f.Add(c, "", true);
    f.p->Buttons()->GetButtons(2)->SetEditable(false);
    // The host names a target by changing index; the panel moves the editor only if that chip
    // exists and is editable.
    f.p->OnGetNextFilterEditOnKey = [](TMAdvFilterPanel*, int& index, char key) {
        if (key == 'b')
            index = 1;
        else if (key == 'c')
            index = 2; // not editable
        else if (key == 'z')
            index = 9;
    };
    f.p->Buttons()->GetButtons(0)->DoOpenEdit(false);
    f.Key('C');
    f.Key('Z');
    EXPECT_EQ(f.EditIndex(), 0);
    // Chip 2 is not editable and index 9 does not exist, so c and z do not move the editor and are
    // typed as usual.
    EXPECT_EQ(f.p->FilterEdit()->Text(), "cz");
    f.Key('B');
    EXPECT_EQ(f.EditIndex(), 1);
    EXPECT_EQ(f.p->FilterEdit()->Text(), "") << "the key is swallowed";
    EXPECT_EQ(f.p->Buttons()->GetButtons(0)->Text(), "cz");
}

TEST(TMFilterEdit, ClickingElsewhereAndDeletingTheChip)
{
    TPanelForm f;
    TMFilterButton* a = f.Add("Kod", "abc", true);
    f.LogEdits();
    a->DoOpenEdit(false);
    // Moving the focus away counts as finishing, not cancelling: the log ends with exit, and the
    // newly focused control keeps the focus.
    f.before->SetFocus();
    Application()->ProcessMessages();
    EXPECT_EQ(f.p->FilterEdit(), nullptr);
    EXPECT_TRUE(f.before->Focused());
    EXPECT_EQ(f.log.back(), "exit Kod abc");

    f.log.clear();
    a->DoOpenEdit(false);
    // Deleting the edited chip closes its editor without an exit or cancel entry, since no chip is
    // left to report.
    f.p->Buttons()->Delete(0);
    Application()->ProcessMessages();
    EXPECT_EQ(f.p->FilterEdit(), nullptr);
    EXPECT_EQ(f.log, std::vector<AnsiString>{"init Kod abc"});
    EXPECT_TRUE(f.before->Focused());

    TMFilterButton* b = f.Add("Inny", "x", true);
    b->DoOpenEdit(false);
    // Cancelling is tied to the chip passed in: for the newly added one the result is false, and b
    // stays in edit.
    EXPECT_FALSE(f.p->CancelEdit(f.Add("Trzeci"), true));
    EXPECT_TRUE(f.p->CancelEdit(b, true));
    EXPECT_EQ(f.log.back(), "cancel Inny x");
}

TEST(TMFilterEdit, CaretAndInitialText)
{
    TPanelForm f;
    TMFilterButton* a = f.Add("Kod", "abc", true);
    int start = -1, length = -1;
    // With false the whole text is selected, start 0 and length 3; with true the caret stands at
    // its end, start 3 and length 0.
    a->DoOpenEdit(false);
    UiEditGetSel(f.p->FilterEdit(), start, length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 3);
    f.p->DoCloseEdit();
    a->DoOpenEdit(true);
    UiEditGetSel(f.p->FilterEdit(), start, length);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(length, 0);
    f.p->DoCloseEdit();

    // A handler that changes the text on opening does not change what the editor starts with.
    f.p->OnFilterButtonEdit = [](TMAdvFilterPanel*, TMFilterButton* b, AnsiString, TMFilterEditStatus s) {
        if (s == fesInit)
            b->SetText("zmieniony");
    };
    a->DoOpenEdit(false);
    ASSERT_NE(f.p->FilterEdit(), nullptr);
    EXPECT_EQ(f.p->FilterEdit()->Text(), "abc");
    // The handler's change during init reaches the chip only, so chip and open editor now hold
    // different texts.
    EXPECT_EQ(a->Text(), "zmieniony");
}
