/*
 * Exercises the tool panel control from layout to dragging, mostly through a fixture that puts a
 * test subclass of the panel on a real, shown form. Expected positions are plain pixel sums worked
 * out from 64 by 64 buttons, 32 high section titles and gaps of 8. Simulated mouse and key input
 * goes in at one end; the item order, the selected index and a text log filled by the panel's
 * event handlers are read at the other. Tests of names and clamping need no window and build a
 * bare panel without an owner. Item indices count titles too, so with the standard items A is 0,
 * S1 is 1 and F is 6.
 */
#include "lib/controls/Mtoolpan.h"

#include <gtest/gtest.h>

#include "lib/foundation/Juvlist.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MCtrlErr.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/lib/controls/ControlsTestSupport.h"

namespace {

// Opens up protected parts of the panel to the tests: it calls the key handler directly and
// replaces the pause that shows a button pressed.
class TTestPanel : public TMToolPanel {
    RTL_CLASS(TTestPanel, TMToolPanel)
    explicit TTestPanel(TComponent* owner) : TMToolPanel(owner) {}
    int Pauses = 0;
    /// For keys the test input cannot type (the numeric pad's plus and minus).
    unsigned short PressKey(unsigned short key, TShiftState shift = {})
    {
        // The handler takes the key by reference and sets it to 0 once it has used it, so the
        // returned value tells whether the key was consumed. This path goes around focus and the
        // input simulation.
        KeyDown(key, shift);
        return key;
    }

protected:
    // Counting instead of waiting keeps the tests fast and lets them check how often the pressed
    // look was shown.
    void PauseForPressedLook(unsigned) override { ++Pauses; }
};

/// A panel with the items A, S1 (a section), B, C, D, E, F; 4 buttons fit in a row.
struct TPanelForm {
    // Declared before the panel because the panel's constructor takes the form as owner; members
    // are initialised in declaration order.
    TForm* form = new TForm(nullptr);
    TTestPanel* p = new TTestPanel(form);
    // Filled by the two handlers set in the constructor, one line per event, such as "action C 3"
    // or "moved 2 2 2".
    std::vector<AnsiString> log;

    explicit TPanelForm(int width = 300, int height = 400, bool items = true)
    {
        // The form is 20 pixels larger than the panel each way, so the panel keeps exactly the
        // width and height the test asked for.
        form->SetClientWidth(width + 20);
        form->SetClientHeight(height + 20);
        p->SetBounds(0, 0, width, height);
        p->SetParent(form);
        if (items)
            Append({"A", "S1", "B", "C", "D", "E", "F"});
        // Both handlers capture this, so the fixture must stay where it was built for as long as
        // the panel can raise events.
        p->OnButtonAction = [this](TObject*, TMToolPanelButton* b, int i, TShiftState) {
            log.push_back("action " + b->Name() + " " + IntToStr(i));
        };
        p->OnButtonMoved = [this](TObject*, int from, int to, int d) {
            log.push_back("moved " + IntToStr(from) + " " + IntToStr(to) + " " + IntToStr(d));
        };
        form->Show();
        // Handles the messages queued by showing the form, so that tests start from a settled
        // window.
        Application()->ProcessMessages();
    }
    // The form owns the panel and frees it. The log outlives this call, since members are
    // destroyed only after the destructor's body, so a late event can still write to it.
    ~TPanelForm() { delete form; }

    // An unknown name raises error 536 instead of giving null, so a misspelt name in a test stops
    // it at once.
    TMToolPanelButton* B(const char* name) const { return p->ButtonByName(name); }
    /// Appends items named as given; a name starting with "S" is a section.
    void Append(std::initializer_list<const char*> names)
    {
        for (const char* n : names) {
            TMToolPanelButton* b = p->Buttons()->Add();
            b->SetName(n);
            b->SetIsSection(n[0] == 'S');
        }
    }
    // The rectangle is in the coordinates of the whole scrolled content, not of the window. The
    // result of GetTotalRect is dropped here, so ask only for visible items: for one in a
    // collapsed section that call returns false.
    TRect R(const char* name) const
    {
        TRect r;
        B(name)->GetTotalRect(r);
        return r;
    }
    // Gives client coordinates, as the simulated mouse needs them. In a scrolled panel they differ
    // from those of R by the scroll position.
    TPoint Centre(const char* name) const
    {
        TRect r = R(name);
        p->TotalRect2ClientRect(r);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    AnsiString Order() const
    {
        AnsiString s;
        for (int i = 0; i < p->Buttons()->Count(); ++i)
            s += (i ? "," : "") + p->Buttons()->GetButtons(i)->Name();
        return s;
    }
    void Mouse(TUiMouseAction a, TPoint pt, TMouseButton b = mbLeft) { SimulateMouse(p, a, b, pt.X, pt.Y); }
    void Key(unsigned short key, TShiftState shift = {})
    {
        // Keys go to the focused control, so focus is taken first, but only when missing, to spare
        // the panel needless focus changes.
        if (!p->Focused())
            p->SetFocus();
        SimulateKey(p, key, shift);
    }
};

} // namespace

// --- model and layout ----------------------------------------------------------------------------

TEST(TMToolPanel, RowWidthAndButtonsPerRow)
{
    TPanelForm f(300);
    // 300 less a margin of 8 on each side gives 284. Four buttons with three gaps take 4 * 64 + 3
    // * 8 = 280 and fit; a fifth would need 352. The total width is 8 + 4 * 72 = 296, which still
    // fits in 300, so no scroll bar shows.
    EXPECT_EQ(f.p->RowWidth(), 284);
    EXPECT_EQ(f.p->MaxButtonsInRow(), 4);
    EXPECT_EQ(f.p->GetTotalWidth(), 296);
    EXPECT_FALSE(f.p->HorzScrollBar()->IsScrollBarVisible());

    TPanelForm narrow(50);
    // 50 - 16 = 34 is less than one button, so the row is held at a button's width of 64. With
    // both margins the content is 80 wide, more than the window, and the horizontal scroll bar
    // appears.
    EXPECT_EQ(narrow.p->RowWidth(), 64);
    EXPECT_EQ(narrow.p->MaxButtonsInRow(), 1);
    EXPECT_EQ(narrow.p->GetTotalWidth(), 80);
    EXPECT_TRUE(narrow.p->HorzScrollBar()->IsScrollBarVisible());

    TPanelForm empty(300, 400, false);
    EXPECT_EQ(empty.p->GetTotalWidth(), 0);
    EXPECT_EQ(empty.p->GetTotalHeight(), 0);
    // Without items the selection is -1; as soon as there are items it starts at 0.
    EXPECT_EQ(empty.p->GetSelBtn(), -1);
}

TEST(TMToolPanel, PlacementOfSectionsAndRows)
{
    TPanelForm f;
    EXPECT_EQ(f.R("A"), TRect(8, 8, 72, 72));
    // A's row ends at 72, and one gap later the title starts at 80. It spans the full row width of
    // 284, unlike a button, and pushes its first row to 112 + 8 = 120.
    EXPECT_EQ(f.R("S1"), TRect(8, 80, 8 + 284, 112));
    EXPECT_EQ(f.B("S1")->RowNumber(), 1);
    const char* names[] = {"B", "C", "D", "E"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.B(names[i])->SectionNumber(), 1);
        EXPECT_EQ(f.R(names[i]), Bounds(8 + 72 * i, 120, 64, 64)) << names[i];
    }
    // The fifth button of the section wraps to a new row at 120 + 64 + 8 = 192. It ends at 256,
    // and the closing gap makes the total height 264.
    EXPECT_EQ(f.R("F"), Bounds(8, 192, 64, 64));
    EXPECT_EQ(f.p->GetTotalHeight(), 264);
    TRect r;
    // A section's boundary runs from the top of its title to the bottom of its last row, over the
    // full row width. Buttons ahead of the first title form a section of their own without a
    // title, so A's starts at its own row.
    f.B("C")->GetSectionBoundary(r);
    EXPECT_EQ(r, TRect(8, 80, 292, 256));
    f.B("A")->GetSectionBoundary(r);
    EXPECT_EQ(r, TRect(8, 8, 292, 72));
    EXPECT_EQ(f.p->Buttons()->TestButtonAtPoint(75, 130), nullptr); // the gap between B and C
    EXPECT_EQ(f.p->Buttons()->TestButtonAtPoint(80 + 8, 130), f.B("C"));

    // collapsing hides B..F and shortens the panel to the title's bottom plus one spacing
    f.B("S1")->SetIsCollapsedSection(true);
    EXPECT_TRUE(f.B("F")->Hidden());
    EXPECT_FALSE(f.B("F")->GetTotalRect(r));
    // A hidden button reports the row of its title.
    EXPECT_EQ(f.B("F")->RowNumber(), 1);
    EXPECT_EQ(f.p->GetTotalHeight(), 120);
    f.B("C")->GetSectionBoundary(r);
    EXPECT_EQ(r.Bottom, 112);

    // a collapsed title as the last item still counts
    TMToolPanelButton* s2 = f.p->Buttons()->Add();
    s2->SetIsSection(true);
    s2->SetIsCollapsedSection(true);
    // The top margin of 8, A's row of 64 + 8 and two titles of 32 + 8 each make 160.
    EXPECT_EQ(f.p->GetTotalHeight(), 8 + 2 * 40 + 72);
}

TEST(TMToolPanel, PropertyClamps)
{
    struct Case {
        const char* what;
        // Pointers to the setter and getter let one loop check every property; what names the
        // failing one in the output.
        void (TMToolPanel::*set)(int);
        int (TMToolPanel::*get)() const;
        int in, stored;
    };
    // Each input lies just or far outside the allowed range, and the setter is expected to store
    // the nearest limit without raising an error.
    const Case cases[] = {
        {"BtnWidth", &TMToolPanel::SetBtnWidth, &TMToolPanel::BtnWidth, 5, 10},
        {"BtnHeight", &TMToolPanel::SetBtnHeight, &TMToolPanel::BtnHeight, 2000, 1000},
        {"SectionHeight", &TMToolPanel::SetSectionHeight, &TMToolPanel::SectionHeight, 0, 10},
        {"BtnHorzSpace", &TMToolPanel::SetBtnHorzSpace, &TMToolPanel::BtnHorzSpace, 0, 1},
        {"BtnVertSpace", &TMToolPanel::SetBtnVertSpace, &TMToolPanel::BtnVertSpace, -4, 1},
        {"LinesOfText", &TMToolPanel::SetLinesOfText, &TMToolPanel::LinesOfText, 12, 10},
        {"IconWidth", &TMToolPanel::SetIconWidth, &TMToolPanel::IconWidth, 2, 4},
        {"IconHeight", &TMToolPanel::SetIconHeight, &TMToolPanel::IconHeight, 5000, 1000},
        {"IconTitleSpacing", &TMToolPanel::SetIconTitleSpacing, &TMToolPanel::IconTitleSpacing, 101, 100},
    };
    TTestPanel p(nullptr);
    for (const Case& c : cases) {
        (p.*c.set)(c.in);
        EXPECT_EQ((p.*c.get)(), c.stored) << c.what;
    }
    EXPECT_EQ(p.Color(), clWindow);
    EXPECT_EQ(Rgb(p.BgStdColor()), TColor(0xD0D0D0));
    EXPECT_EQ(p.Width(), 96);
}

TEST(TMToolPanelButton, NameRules)
{
    TTestPanel p(nullptr);
    TMToolPanelButton* a = p.Buttons()->Add();
    TMToolPanelButton* b = p.Buttons()->Add();
    a->SetName(" Ok ");
    EXPECT_EQ(a->Name(), "Ok");
    EXPECT_EQ(a->Title(), "Ok"); // an empty title follows the name
    // Three ways to be refused, each with its own code: a leading digit, a blank inside the name,
    // and a name already in use, compared without regard to case. A refused name leaves the old
    // one, here still empty.
    EXPECT_EQ(ErrorCode([&] { b->SetName("1abc"); }), 532);
    EXPECT_EQ(ErrorCode([&] { b->SetName("a b"); }), 531);
    EXPECT_EQ(ErrorCode([&] { b->SetName("OK"); }), 533);
    EXPECT_EQ(b->Name(), "");
    // The duplicate check leaves out the button itself, so changing only the case of its own name
    // is allowed. The title follows again because none was ever set.
    EXPECT_EQ(ErrorCode([&] { a->SetName("OK"); }), 0);
    EXPECT_EQ(a->Title(), "OK");
    EXPECT_EQ(ErrorCode([&] { p.ButtonByName("Nic"); }), 536);
    EXPECT_EQ(ErrorCode([&] { p.Buttons()->GetButtons(2); }), 545);
    EXPECT_EQ(ErrorCode([&] { p.Buttons()->GetButtons(-1); }), 545);
    // FindButton trims the name and ignores case like the naming rules, but answers null where
    // ButtonByName raises an error.
    EXPECT_EQ(p.FindButton(" ok "), a);
    EXPECT_EQ(p.FindButton(""), nullptr);
}

TEST(TMToolPanelButton, NamesDerivedFromTitles)
{
    TTestPanel p(nullptr);
    TMToolPanelButton* a = p.Buttons()->Add();
    a->SetTitle("Zażółć 1");
    // Accents are stripped and the blank is dropped to make a valid name; a title that starts with
    // a digit gets an underscore in front.
    EXPECT_EQ(a->Name(), "Zazolc1");
    TMToolPanelButton* b = p.Buttons()->Add();
    b->SetTitle("2 kopie");
    EXPECT_EQ(b->Name(), "_2kopie");
    TMToolPanelButton* c = p.Buttons()->Add();
    // The derived name is already taken, and here, unlike in SetName, that is no error: the title
    // is kept and the name stays empty.
    EXPECT_EQ(ErrorCode([&] { c->SetTitle("Zażółć 1"); }), 0);
    EXPECT_EQ(c->Name(), "");
    EXPECT_EQ(c->Title(), "Zażółć 1");
    // a named button keeps its name under a new title
    a->SetTitle("Inny");
    EXPECT_EQ(a->Name(), "Zazolc1");
}

TEST(TMToolPanelButton, FlagsOfSectionsAndButtons)
{
    TPanelForm f;
    TMToolPanelButton* s = f.B("S1");
    // A title is always enabled and a plain button is never collapsed; both setters are ignored
    // without an error.
    s->SetEnabled(false);
    EXPECT_TRUE(s->GetEnabled());
    f.B("C")->SetIsCollapsedSection(true);
    EXPECT_FALSE(f.B("C")->GetIsCollapsedSection());

    // the section holding the selected button refuses to collapse
    f.p->SetSelBtn(3);
    int events = 0;
    f.p->OnSectionExpandOrCollapse = [&](TObject*, TMToolPanelButton* b, int i) {
        ++events;
        EXPECT_EQ(b, s);
        EXPECT_EQ(i, 1);
        // The panel must catch what a handler throws: the collapse below still takes effect and
        // the exception does not reach the test.
        throw Exception("swallowed");
    };
    s->SetIsCollapsedSection(true);
    EXPECT_FALSE(s->GetIsCollapsedSection());
    EXPECT_EQ(events, 0);
    f.p->SetSelBtn(0);
    s->SetIsCollapsedSection(true);
    EXPECT_TRUE(s->GetIsCollapsedSection());
    EXPECT_EQ(events, 1);

    // a title turned back into a button reads as not collapsed
    s->SetIsSection(false);
    EXPECT_FALSE(s->GetIsCollapsedSection());
}

TEST(TMToolPanelButton, AssignAndDeleteEvent)
{
    TPanelForm f;
    TMToolPanelButton* n = f.p->Buttons()->Add();
    f.B("S1")->SetIsCollapsedSection(true);
    // Assign copies the section flag and the collapsed state but cannot copy the name, since names
    // are unique within the panel.
    n->Assign(f.B("S1"));
    EXPECT_EQ(n->Name(), ""); // the name is taken
    EXPECT_TRUE(n->IsSection());
    EXPECT_TRUE(n->GetIsCollapsedSection());
    EXPECT_THROW(n->Assign(f.p->Font()), EConvertError);

    std::vector<AnsiString> deleted;
    f.p->OnButtonDelete = [&](TObject*, TMToolPanelButton* b) {
        deleted.push_back(b->Name());
        throw Exception("swallowed");
    };
    f.p->Buttons()->Delete(0);
    EXPECT_EQ(deleted, std::vector<AnsiString>{"A"});
    EXPECT_EQ(f.R("S1").Top, 8); // relaid out
    const size_t before = deleted.size();
    f.p->Buttons()->Clear();
    // One of the eight items went with Delete, so Clear raises the event for the other seven, even
    // though the handler throws each time.
    EXPECT_EQ(deleted.size(), before + 7);
    // The handler refers to the local vector, which is destroyed before the fixture, so it is
    // detached while both still exist.
    f.p->OnButtonDelete = nullptr;
}

// --- painting ------------------------------------------------------------------------------------

TEST(TMToolPanel, ButtonParts)
{
    TPanelForm f;
    TMToolPanel* p = f.p;
    const int th = p->TextHeight();
    TStringList lines;
    TJuvListOfIntegers lx(100), ly(100);
    TRect icon, title, accel;
    TPoint origin;
    p->GetNonsectionButtonParts(p->Canvas(), icon, origin, title, &lines, &lx, &ly, accel, "");
    // Icon, spacing of 3 and one line of text are centred as one block in the 64 pixel height. The
    // line counts even when the title is empty. Sideways the icon of 32 is centred on its own: (64
    // - 32) / 2 = 16.
    const int top = (64 - 32 - 3 - th) / 2;
    EXPECT_EQ(icon, TRect(16, top, 48, top + 32));
    EXPECT_EQ(origin, TPoint(16, top));
    EXPECT_EQ(title.Width(), 0); // no text: shrunk to nothing, centred

    p->SetLinesOfText(0);
    p->GetNonsectionButtonParts(p->Canvas(), icon, origin, title, &lines, &lx, &ly, accel, "Plik");
    // With no text lines the spacing still counts: (64 - 32 - 3) / 2 rounds down to 14.
    EXPECT_EQ(icon.Top, 14);
    EXPECT_EQ(lines.Count(), 0);

    p->SetLinesOfText(1);
    p->SetIconWidth(100);
    p->GetNonsectionButtonParts(p->Canvas(), icon, origin, title, &lines, &lx, &ly, accel, "Plik");
    // An icon wider than the button is cut to 64 - 6 = 58, but the drawing origin still centres
    // the full 100 pixels. It therefore lies 21 pixels left of the visible rectangle, and the
    // middle of the icon shows.
    EXPECT_EQ(icon.Width(), 58);
    EXPECT_EQ(origin.X, (icon.Left + icon.Right - 100) / 2);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_EQ(title.Width(), p->Canvas()->TextWidth("Plik"));
    EXPECT_EQ(lx.GetValues(0), title.Left);

    // accelerator underline of a title with "&" when ShowAmps is on
    p->SetShowAmps(true);
    // The underline can be placed only if its offset within the text line is known, so the checks
    // below depend on this.
    ASSERT_GE(p->AccelUnderlineTop(), 0);
    p->GetNonsectionButtonParts(p->Canvas(), icon, origin, title, &lines, &lx, &ly, accel, "&Plik");
    EXPECT_EQ(lines.Strings(0), "Plik");
    EXPECT_FALSE(accel.IsEmpty());
    EXPECT_EQ(accel.Left, lx.GetValues(0));

    // section titles keep their "&"
    TRect symbol;
    p->PrepareForButtonPainting(p->Canvas(), symbol, icon, origin, title, &lines, &lx, &ly, accel,
                                TRect(8, 80, 292, 112), true, "Zakładki & co", true);
    EXPECT_EQ(lines.Strings(0), "Zakładki & co");
    // The 16 pixel sign is centred in the 32 pixel title, 8 from its top and 8 from its left. A
    // title has no icon, which is marked by a rectangle of -1s.
    EXPECT_EQ(symbol, TRect(16, 80 + 8, 32, 80 + 24));
    EXPECT_EQ(icon, TRect(-1, -1, -1, -1));
}

TEST(TMToolPanel, GlowArithmetic)
{
    const TRect button(0, 0, 64, 64);
    const TRect none(-1, -1, -1, -1);
    const TRect icon(16, 21, 48, 40);
    // the outermost row, 20 rows above the icon
    EXPECT_EQ(TMToolPanel::ComputeBgIntensity(30, 0, button, none, icon, none), 4);
    EXPECT_EQ(TMToolPanel::ComputeBgIntensity(30, 25, button, none, icon, none), 100);
    EXPECT_EQ(TMToolPanel::ComputeBgIntensity(64, 25, button, none, icon, none), 0);
    EXPECT_EQ(TMToolPanel::DistanceToNearestPointInsideRect(13, 17, icon), 5); // 3-4-5
    // A point on the edge is one step from the outside, not zero, so even the outermost row keeps
    // a faint glow.
    EXPECT_EQ(TMToolPanel::DistanceToNearestPointOutsideRect(0, 10, button), 1);
    // The mark is brightest in the middle, at 50. Column 3 of 8 is four steps from the outside and
    // column 1 two steps, hence 50 and 25.
    EXPECT_EQ(TMToolPanel::ComputeDropTargetBgIntensity(3, 4, TRect(0, 0, 8, 64)), 50); // the middle
    EXPECT_EQ(TMToolPanel::ComputeDropTargetBgIntensity(1, 4, TRect(0, 0, 8, 64)), 25);
    EXPECT_EQ(TMToolPanel::ComputeDropTargetBgIntensity(0, 4, TRect(0, 0, 1, 64)), 0);
    // Intensity above 100 counts as 100, so the target colour is never overshot. At 25 the channel
    // goes a quarter of the way: 200 - 100 * 25 / 100 = 175.
    EXPECT_EQ(TMToolPanel::CombineColorChannel(200, 100, 150), 100);
    EXPECT_EQ(TMToolPanel::CombineColorChannel(200, 100, 25), 175);
}

TEST(TMToolPanel, StatesPaintTheirColours)
{
    TPanelForm f;
    f.p->SetSelBtn(2); // B
    TBitmap shot;
    GrabControl(f.p, shot);
    auto at = [&](const char* n) {
        const TPoint c = f.Centre(n);
        // The glow is at its full 100 inside the icon, so the pixel has the pure state colour and
        // can be compared exactly; nearer the edge it would be a blend.
        return Rgb(shot.Canvas()->Pixel(c.X, c.Y - 10)); // inside the icon rectangle
    };
    EXPECT_EQ(at("B"), Rgb(JuvShiftColor(f.p->BgStdColor(), f.p->BgSelColor(), 75, 0)));
    EXPECT_EQ(at("C"), Rgb(f.p->BgStdColor()));
    // outside every item: the panel colour
    EXPECT_EQ(Rgb(shot.Canvas()->Pixel(2, 2)), Rgb(clWindow));
    // the glow fades toward the edge of a button
    const TRect c = f.R("C");
    EXPECT_NE(Rgb(shot.Canvas()->Pixel(c.Left + 1, c.Top)), Rgb(f.p->BgStdColor()));

    // a new colour drops the background cache at the next invalidation
    ASSERT_TRUE(f.p->HasBackgroundBmp());
    f.p->SetColor(clYellow);
    EXPECT_FALSE(f.p->HasBackgroundBmp());
    // Painting builds the background anew after the colour change dropped it; a kept bitmap would
    // still show the old colour at this point.
    GrabControl(f.p, shot);
    EXPECT_EQ(Rgb(shot.Canvas()->Pixel(2, 2)), Rgb(clYellow));
}

// --- input ---------------------------------------------------------------------------------------

TEST(TMToolPanel, ClickSelectsDoubleClickRunsOnce)
{
    TPanelForm f;
    EXPECT_EQ(f.p->GetSelBtn(), 0);
    const TPoint c = f.Centre("C");
    // A single click only selects. The action needs the second press, and the log stays empty
    // until then.
    f.Mouse(umClick, c);
    EXPECT_EQ(f.p->GetSelBtn(), 3);
    EXPECT_TRUE(f.log.empty());
    f.Mouse(umClick, c); // second press within 500 ms
    EXPECT_EQ(f.log, std::vector<AnsiString>{"action C 3"});
    EXPECT_EQ(f.p->Pauses, 1);
    f.Mouse(umClick, c); // a third press is no second double click
    EXPECT_EQ(f.log.size(), 1u);

    // Enter runs, a disabled button does not
    f.Key(VK_RETURN);
    EXPECT_EQ(f.log.size(), 2u);
    f.B("C")->SetEnabled(false);
    f.Key(VK_RETURN);
    EXPECT_EQ(f.log.size(), 2u);
}

TEST(TMToolPanel, SignClickTogglesOnce)
{
    TPanelForm f;
    f.p->SetSelBtn(3); // C, inside S1
    TRect r = f.R("S1");
    // The middle of the sign, which covers 8 to 24 pixels from the title's left and top.
    const TPoint sign(r.Left + 16, r.Top + 16);
    f.Mouse(umClick, sign);
    EXPECT_TRUE(f.B("S1")->GetIsCollapsedSection());
    // A section that holds the selection refuses to collapse, so the click has to select the title
    // before it can toggle.
    EXPECT_EQ(f.p->GetSelBtn(), 1); // the selection moved to the title first
    f.Mouse(umClick, sign); // the double click toggles nothing more
    EXPECT_TRUE(f.B("S1")->GetIsCollapsedSection());
    // selecting a hidden button opens its section
    f.p->SetSelBtn(5);
    EXPECT_FALSE(f.B("S1")->GetIsCollapsedSection());
    // An index past the end is held at the last item, 6 of the seven.
    f.p->SetSelBtn(99);
    EXPECT_EQ(f.p->GetSelBtn(), 6);
}

TEST(TMToolPanel, KeyboardNavigation)
{
    TPanelForm f;
    f.p->SetSelBtn(6); // F, second row of S1
    f.Key(VK_UP);
    EXPECT_EQ(f.p->GetSelBtn(), 2); // B, same column
    f.Key(VK_UP);
    EXPECT_EQ(f.p->GetSelBtn(), 1); // the title
    f.Key(VK_UP);
    EXPECT_EQ(f.p->GetSelBtn(), 0); // A
    f.Key(VK_DOWN);
    EXPECT_EQ(f.p->GetSelBtn(), 1);
    // The title is selected, so minus collapses its section, and the 0 shows that the key was
    // consumed.
    EXPECT_EQ(f.p->PressKey(VK_SUBTRACT), 0);
    EXPECT_TRUE(f.B("S1")->GetIsCollapsedSection());
    f.Key(VK_SPACE);
    EXPECT_FALSE(f.B("S1")->GetIsCollapsedSection());
    f.p->SetSelBtn(4);
    f.p->PressKey(VK_SUBTRACT, TShiftState() << ssShift); // collapse all: the title takes the selection
    EXPECT_TRUE(f.B("S1")->GetIsCollapsedSection());
    EXPECT_EQ(f.p->GetSelBtn(), 1);
    f.p->PressKey(VK_ADD, TShiftState() << ssShift);
    EXPECT_FALSE(f.B("S1")->GetIsCollapsedSection());
    // Right and left step through the items in order, titles included, so B follows the title
    // directly.
    f.Key(VK_RIGHT);
    EXPECT_EQ(f.p->GetSelBtn(), 2);
    f.Key(VK_LEFT);
    EXPECT_EQ(f.p->GetSelBtn(), 1);
}

TEST(TMToolPanel, ShiftArrowsMoveBlocks)
{
    struct Case {
        const char* select;
        unsigned short key;
        const char* order;
    };
    const Case cases[] = {
        {"F", VK_RIGHT, "A,S1,B,C,D,E,F"}, // last of its section: nothing
        {"B", VK_RIGHT, "A,S1,C,B,D,E,F"},
        {"F", VK_UP, "A,S1,F,B,C,D,E"},    // one row up
        {"B", VK_DOWN, "A,S1,C,D,E,F,B"},  // to the section's end
        {"S1", VK_UP, "A,S1,B,C,D,E,F"},   // only section-less buttons before it
        {"A", VK_LEFT, "A,S1,B,C,D,E,F"},
    };
    for (const Case& c : cases) {
        // A fresh panel for each case, so that one move does not change the starting order of the
        // next.
        TPanelForm f;
        f.p->SetSelBtn(f.B(c.select)->Index());
        f.Key(c.key, TShiftState() << ssShift);
        EXPECT_EQ(f.Order(), c.order) << c.select << " " << c.key;
    }

    TPanelForm f;
    f.p->SetEnableBtnPlacement(false);
    f.p->SetSelBtn(2);
    f.Key(VK_RIGHT, TShiftState() << ssShift);
    EXPECT_EQ(f.Order(), "A,S1,B,C,D,E,F");
    EXPECT_EQ(f.p->GetSelBtn(), 2);
    f.p->SetSelBtn(6);
    // The switch blocks the Shift+arrow keys, not a direct call to the move method, which still
    // shifts F by a row of four.
    EXPECT_TRUE(f.p->MoveButtonUp(false));
    EXPECT_EQ(f.Order(), "A,S1,F,B,C,D,E");
    // First and last index of the moved block, then the distance: F alone went from 6 to 2.
    EXPECT_EQ(f.log.back(), "moved 6 6 -4");
}

TEST(TMToolPanel, ShiftUpFromAFirstRowKeepsTheColumn)
{
    // S1's last row holds F alone (column 0). Each button of S2's first row goes up at its own
    // column, or to the end of S1 when that row is shorter.
    TPanelForm f;
    f.Append({"S2", "G", "H"});
    f.p->SetSelBtn(f.B("H")->Index());
    f.Key(VK_UP, TShiftState() << ssShift);
    // H is in column 1, but the last row of S1 has only F in column 0, so H goes behind F and
    // changes section.
    EXPECT_EQ(f.Order(), "A,S1,B,C,D,E,F,H,S2,G");
    EXPECT_EQ(f.B("H")->Column(), 1);
    f.p->SetSelBtn(f.B("G")->Index());
    f.Key(VK_UP, TShiftState() << ssShift);
    // That row now reads F, H. G comes from column 0, finds it occupied by F and is put in front
    // of it.
    EXPECT_EQ(f.Order(), "A,S1,B,C,D,E,G,F,H,S2");
    EXPECT_EQ(f.B("G")->Column(), 0);
}

TEST(TMToolPanel, SectionsSwap)
{
    TPanelForm f;
    f.Append({"S2", "G"});
    f.p->SetSelBtn(7); // S2
    // Moving a title takes its buttons along: the block S2, G passes the whole of S1, and the
    // selection follows the title from 7 to 1.
    EXPECT_TRUE(f.p->MoveButtonUp(false));
    EXPECT_EQ(f.Order(), "A,S2,G,S1,B,C,D,E,F");
    EXPECT_EQ(f.p->GetSelBtn(), 1);
    EXPECT_TRUE(f.p->MoveButtonDown(false));
    EXPECT_EQ(f.Order(), "A,S1,B,C,D,E,F,S2,G");
}

TEST(TMToolPanel, DragMovesBehindTheDropTarget)
{
    TPanelForm f;
    const TPoint b = f.Centre("B");
    f.Mouse(umPress, b);
    f.Mouse(umMove, {b.X + 3, b.Y}); // squared distance 9: no drag yet
    EXPECT_FALSE(f.p->IsDragging());
    f.Mouse(umMove, {b.X + 4, b.Y});
    EXPECT_TRUE(f.p->IsDragging());
    const TPoint d = f.Centre("D");
    // Right of D's middle, so the drop goes behind D rather than in front of it.
    f.Mouse(umMove, {d.X + 10, d.Y});
    EXPECT_FALSE(f.p->DropMark().IsEmpty());
    // The ghost keeps the distance between the pointer and the button's left edge from the moment
    // of the press, so it does not jump when the drag starts.
    EXPECT_EQ(f.p->DragImage().Left, d.X + 10 - (b.X - f.R("B").Left));
    TBitmap shot;
    GrabControl(f.p, shot); // the ghost and the mark paint without trouble
    f.Mouse(umRelease, {d.X + 10, d.Y});
    EXPECT_EQ(f.Order(), "A,S1,C,D,B,E,F");
    // B moved from 2 by two places, past C and D, and stays selected at its new index 4.
    EXPECT_EQ(f.log, std::vector<AnsiString>{"moved 2 2 2"});
    EXPECT_EQ(f.p->GetSelBtn(), 4);
    EXPECT_FALSE(f.p->IsDragging());
}

TEST(TMToolPanel, DropOnTitlesAndEscape)
{
    TPanelForm f;
    TMToolPanelButton* s2 = f.p->Buttons()->Add();
    s2->SetName("S2");
    s2->SetIsSection(true);
    auto drag = [&](const char* from, TPoint to, bool escape) {
        const TPoint c = f.Centre(from);
        f.Mouse(umPress, c);
        // This short move passes the drag threshold (36 squared), so a drag is under way before
        // the pointer goes to its target.
        f.Mouse(umMove, {c.X + 6, c.Y});
        f.Mouse(umMove, to);
        // Escape must come before the release; by then the drag is over and the release drops
        // nothing.
        if (escape)
            f.Key(VK_ESCAPE);
        f.Mouse(umRelease, to);
    };
    const TPoint s1 = f.Centre("S1");
    drag("C", {s1.X + 50, s1.Y}, false); // its own title: nothing
    EXPECT_EQ(f.Order(), "A,S1,B,C,D,E,F,S2");
    const TPoint t2 = f.Centre("S2");
    drag("C", {t2.X + 50, t2.Y}, true); // Esc keeps the order
    EXPECT_EQ(f.Order(), "A,S1,B,C,D,E,F,S2");
    drag("C", {t2.X + 50, t2.Y}, false); // another title: appended to it
    EXPECT_EQ(f.Order(), "A,S1,B,D,E,F,S2,C");
}

TEST(TMToolPanel, DragAutoscrollTimer)
{
    // The content is 264 high and the window only 150, so there is room to scroll.
    TPanelForm f(300, 150);
    ASSERT_TRUE(f.p->VertScrollBar()->IsScrollBarVisible());
    f.p->VertScrollBar()->SetPosition(100);
    TMToolPanelButton* b = f.B("D");
    TRect r = f.R("D");
    f.p->TotalRect2ClientRect(r);
    // D may be partly scrolled out at the top, so the press point is counted from the visible
    // part.
    const TPoint c((r.Left + r.Right) / 2, std::max(r.Top, 0) + 20);
    f.Mouse(umPress, c);
    f.Mouse(umMove, {c.X, 5}); // 5 pixels below the top edge
    ASSERT_TRUE(f.p->IsDragging());
    EXPECT_EQ(f.p->GetSelBtn(), b->Index());
    // -1 means scrolling up and 0 none.
    EXPECT_EQ(f.p->AutoScrollState(), -1);
    std::vector<int> positions;
    for (int i = 0; i < 5; ++i) {
        // The timer message is sent by hand, so the test does not depend on real time.
        f.p->Perform(WM_TIMER, TMToolPanel::AutoScrollTimerId, 0);
        positions.push_back(f.p->VertScrollBar()->Position());
    }
    // The first tick scrolls 30 at once, from 100 to 70. The next two hold still, and from the
    // fourth on each tick scrolls 30 again.
    EXPECT_EQ(positions, (std::vector<int>{70, 70, 70, 40, 10}));
    f.Key(VK_ESCAPE);
    // One more tick after Escape shows that a late timer message does not start the scrolling
    // again.
    f.p->Perform(WM_TIMER, TMToolPanel::AutoScrollTimerId, 0);
    EXPECT_EQ(f.p->AutoScrollState(), 0);
    f.Mouse(umRelease, {c.X, 5});
}
