/*
 * Tests the TKVRMenu bar and its TKVRSubMenu panels. The first part checks static helpers for
 * accelerator text, font metrics and edges on plain canvases. The rest drives a bar on a real form
 * with simulated keys, typed text and mouse input, then reads back the selection, the open panels
 * and the recorded clicks. The selection lives in the menu items themselves: an item's Tag is the
 * index of its selected child, so the tests both set and read it there. Time-dependent clicks use
 * a clock that the test moves.
 */
#include "lib/controls/Ukvrmenu.h"

#include <gtest/gtest.h>

#include "tests/ParamName.h"
#include "lib/foundation/Juverror.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/lib/controls/ControlsTestSupport.h"

namespace {

struct AmpCase {
    const char* text;
    bool process;
    const char* shown;
    char accel;
    // Read only when accel is not 0; rows without an accelerator leave it empty.
    const char* before; // the text before the accelerator, for the underline start
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AmpCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const AmpCase& c, std::ostream* os) { *os << "'" << c.text << "' " << c.process; }

class ProcessAmpText : public ::testing::TestWithParam<AmpCase> {};

} // namespace

TEST_P(ProcessAmpText, ShownTextAccelAndUnderline)
{
    const AmpCase& c = GetParam();
    TCanvas canvas;
    // The starting values differ from every expected result, so the checks fail if the function
    // leaves an output unwritten when it finds no accelerator.
    char accel = 'x';
    int start = 7, end = 7;
    EXPECT_EQ(TKVRMenu::ProcessAmpText(c.text, c.process, accel, &canvas, &start, &end), c.shown);
    EXPECT_EQ(accel, c.accel);
    if (c.accel) {
        EXPECT_EQ(start, canvas.TextWidth(c.before));
        // The end is measured on the whole text up to and including the accelerator, not as start
        // plus one character width. For "A&&&B" it is the width of "A&B".
        EXPECT_EQ(end, canvas.TextWidth(AnsiString(c.before) + c.accel));
        EXPECT_LT(start, end);
    } else {
        EXPECT_EQ(start, -1);
        EXPECT_EQ(end, -1);
    }
}

// A doubled ampersand gives one literal character, a trailing one is dropped, and the first single
// one marks the accelerator. After that the text is taken as it stands, which is why "&Save &&
// exit" keeps both ampersands. "A&&&B" reads as a literal ampersand followed by the accelerator B.
INSTANTIATE_TEST_SUITE_P(Captions, ProcessAmpText,
                         ::testing::Values(AmpCase{"&File", true, "File", 'F', ""},
                                           AmpCase{"Save && exit", true, "Save & exit", 0, ""},
                                           AmpCase{"Print&", true, "Print", 0, ""},
                                           AmpCase{"&Save && exit", true, "Save && exit", 'S', ""},
                                           AmpCase{"Save &", true, "Save ", 0, ""},
                                           AmpCase{"A&&&B", true, "A&B", 'B', "A&"},
                                           AmpCase{"Za&mknij", true, "Zamknij", 'm', "Za"},
                                           AmpCase{"Plain", true, "Plain", 0, ""},
                                           AmpCase{"&File", false, "&File", 0, ""},
                                           AmpCase{"", true, "", 0, ""}),
                         ParamNames([](const AmpCase& c) { return c.text; }));

TEST(TKVRMenu, WithoutCanvasTheAccelIsFoundAndOffsetsStayUnset)
{
    char accel = 0;
    int start = 5, end = 5;
    EXPECT_EQ(TKVRMenu::ProcessAmpText("O&k", true, accel, nullptr, &start, &end), "Ok");
    EXPECT_EQ(accel, 'k');
    // Offsets are pixel widths, so without a canvas to measure on they are -1, the same value as
    // for a text with no accelerator.
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    // no pointers at all
    EXPECT_EQ(TKVRMenu::ProcessAmpText("O&k", true, accel, nullptr, nullptr, nullptr), "Ok");
}

TEST(TKVRMenu, FontSizesPlaceTheUnderlineInsideTheLine)
{
    // Negative heights give the character height without the internal leading, the usual way to
    // state a font's size in pixels.
    for (int height : {-8, -11, -16, -24}) {
        TFont font;
        font.SetName("Liberation Sans");
        font.SetHeight(height);
        int th = 0, top = 0, bottom = 0;
        TKVRMenu::ComputeFontSizes(&font, th, top, bottom);
        TCanvas c;
        // A second canvas with the same font measures the line independently of the function under
        // test.
        c.Font()->Assign(&font);
        EXPECT_EQ(th, c.TextHeight("Wg_")) << height;
        EXPECT_GE(top, 0) << height;
        EXPECT_GT(bottom, top) << height;
        // The underline may lie below the text line, so the upper bound is loose.
        EXPECT_LE(bottom, 2 * th) << height;
        // the underline sits in the lower half of the text line
        EXPECT_GT(top, th / 2) << height;
    }
}

// --- the bar and its panels on a form ----------------------------------------------------------------

namespace {

/// A bar whose clock the test sets.
class TTestMenu : public TKVRMenu {
    RTL_CLASS(TTestMenu, TKVRMenu)
    explicit TTestMenu(TComponent* owner) : TKVRMenu(owner) {}
    TDateTime Clock = 45000.0;
    // A TDateTime counts days, and a day has 86,400,000 milliseconds; 900 ms add about 0.0000104.
    void Advance(int ms) { Clock += ms / 86400000.0; }

protected:
    // The bar asks for the time through this virtual method, so no test has to wait.
    TDateTime CurrentTime() const override { return Clock; }
};

/// A form with an edit-like control, the bar and the menu:
///   0 "&File":  "&New", "-", "&Open" > ("&A", "&B"), "E&xit" (disabled)
///   1 "&Edit":  "&Copy"
///   2 " &Run "  (no children, clickable)
///   3 "&Find"   (no children, clickable; shares f with File)
struct TMenuForm {
    TForm* form = new TForm(nullptr);
    TCustomControl* other = new TCustomControl(form);
    TTestMenu* bar = new TTestMenu(form);
    TMainMenu* menu = new TMainMenu(form);
    std::vector<AnsiString> clicks;

    // Adds an item under parent and returns it, so calls can be nested to build levels. The click
    // handler stores the caption as it is when clicked, with ampersands and blanks, which is why
    // the tests expect " &Run ".
    TMenuItem* Add(TMenuItem* parent, const char* caption, bool clickable = true)
    {
        auto* m = new TMenuItem(nullptr);
        m->SetCaption(caption);
        if (clickable)
            m->OnClick = [this](TObject* s) { clicks.push_back(static_cast<TMenuItem*>(s)->Caption()); };
        parent->Add(m);
        return m;
    }

    explicit TMenuForm(int w = 400, int h = 300)
    {
        form->SetClientWidth(w);
        form->SetClientHeight(h);
        other->SetParent(form);
        // Makes it a place that the focus can come from and go back to.
        other->SetTabStop(true);
        other->SetBounds(10, 200, 50, 20);
        bar->SetParent(form);
        bar->Font()->SetName("Liberation Sans");
        bar->Font()->SetHeight(-13);
        TMenuItem* root = menu->Items();
        TMenuItem* file = Add(root, "&File", false);
        Add(file, "&New");
        Add(file, "-");
        TMenuItem* open = Add(file, "&Open", false);
        Add(open, "&A");
        Add(open, "&B");
        Add(file, "E&xit")->SetEnabled(false);
        Add(Add(root, "&Edit", false), "&Copy");
        Add(root, " &Run ");
        Add(root, "&Find");
        // The template is handed over once the tree is complete. Tests that alter items later call
        // Changed() on the menu before they look at the bar.
        bar->SetMenuTemplate(menu);
        form->Show();
        Application()->ProcessMessages();
    }
    ~TMenuForm() { delete form; }

    TMenuItem* Root(int i) const { return menu->Items()->Items(i); }
    // Keys go to the bar even while panels are open, since the panels can't take the focus.
    void Key(unsigned short key, TShiftState shift = {}) { SimulateKey(bar, key, shift); }
    void Focus()
    {
        bar->SetFocus();
        // Runs the pending messages, so the focus change has been dealt with before the test goes
        // on.
        Application()->ProcessMessages();
    }
    TPoint RootCentre(int i) const
    {
        const TRect r = bar->RootItemRect(i);
        // Half the height is the middle of the row only because the root row starts at the bar's
        // top.
        return {(r.Left + r.Right) / 2, r.Height() / 2};
    }
};

} // namespace

TEST(TKVRMenuBar, MeasuresTrimmedCaptionsAndSkipsHiddenItems)
{
    TMenuForm f;
    TCanvas c;
    c.Font()->Assign(f.bar->Font());
    // The ampersand does not count toward the width; 34 pixels are added to the shown text.
    EXPECT_EQ(f.bar->ItemWidth(0), c.TextWidth("File") + 2 * 16 + 2);
    EXPECT_EQ(f.bar->ItemWidth(2), c.TextWidth("Run") + 2 * 16 + 2); // blanks trimmed
    EXPECT_EQ(f.bar->ItemAccel(0), 'f');
    EXPECT_EQ(f.bar->ItemAccel(2), 'r');
    int th = 0, top = 0, bottom = 0;
    TKVRMenu::ComputeFontSizes(f.bar->Font(), th, top, bottom);
    EXPECT_EQ(f.bar->RowHeight(), 2 + th + 3);
    EXPECT_EQ(f.bar->Height(), f.bar->RowHeight());

    f.Root(1)->SetVisible(false);
    f.menu->Changed();
    // A hidden item keeps its index but has no width and no accelerator, so indices into the menu
    // and the bar stay the same.
    EXPECT_EQ(f.bar->ItemWidth(1), 0);
    EXPECT_EQ(f.bar->ItemAccel(1), 0);
    const TRect r2 = f.bar->RootItemRect(2);
    EXPECT_EQ(r2.Left, f.bar->ItemWidth(0));
    // the hit test starts one pixel in and skips the hidden item
    EXPECT_EQ(f.bar->TestMouseHit(1, 5), f.Root(0));
    // One pixel past the end of File, because each item's hit area begins one pixel in.
    EXPECT_EQ(f.bar->TestMouseHit(f.bar->ItemWidth(0) + 1, 5), f.Root(2));
    EXPECT_EQ(f.bar->TestMouseHit(0, 5), nullptr);
    // Rows count from 0, so RowHeight() is the first row below the items.
    EXPECT_EQ(f.bar->TestMouseHit(5, f.bar->RowHeight()), nullptr);
    // An index past the last item gives an empty rectangle with the row's height and no failure.
    EXPECT_EQ(f.bar->RootItemRect(7), TRect(0, 0, 0, f.bar->RowHeight()));

    f.bar->SetBorderWidth(3);
    EXPECT_EQ(f.bar->Height(), f.bar->RowHeight() + 3);
}

TEST(TKVRMenuBar, SettersClampToTheirRanges)
{
    TKVRMenu bar(nullptr);
    // Each row pairs a setter with its getter and puts in a value just or far outside the range;
    // out is the nearest limit.
    struct {
        std::function<void(int)> set;
        std::function<int()> get;
        int in, out;
    } cases[] = {
        {[&](int v) { bar.SetSeparatorHeight(v); }, [&] { return bar.SeparatorHeight(); }, 0, 1},
        {[&](int v) { bar.SetSeparatorHeight(v); }, [&] { return bar.SeparatorHeight(); }, 150, 99},
        {[&](int v) { bar.SetIconWidth(v); }, [&] { return bar.IconWidth(); }, 0, 1},
        {[&](int v) { bar.SetIconHeight(v); }, [&] { return bar.IconHeight(); }, 101, 100},
        {[&](int v) { bar.SetMoreHeight(v); }, [&] { return bar.MoreHeight(); }, -4, 0},
        {[&](int v) { bar.SetMargins(v); }, [&] { return bar.Margins(); }, 5000, 1000},
        {[&](int v) { bar.SetBorderWidth(v); }, [&] { return bar.BorderWidth(); }, 11, 10},
        {[&](int v) { bar.SetBorderMargins(v); }, [&] { return bar.BorderMargins(); }, -1, 0},
    };
    for (auto& c : cases) {
        c.set(c.in);
        EXPECT_EQ(c.get(), c.out) << c.in;
    }
    // A TColor holds blue, green and red from the high byte down, so this is red 0, green 120,
    // blue 215.
    EXPECT_EQ(Rgb(bar.SelBkColor()), TColor(0xD77800));
    EXPECT_EQ(bar.Align(), alTop);
    EXPECT_TRUE(bar.ParentColor());
}

TEST(TKVRMenuBar, HidingTheSelectedRootItemMovesTheSelection)
{
    TMenuForm f;
    // Sets the selected root item directly, without opening anything.
    f.menu->Items()->SetTag(1);
    f.Root(1)->SetVisible(false);
    f.menu->Changed();
    EXPECT_EQ(f.menu->Items()->Tag(), 2); // next visible to the right
    f.menu->Items()->SetTag(3);
    f.Root(3)->SetVisible(false);
    f.menu->Changed();
    EXPECT_EQ(f.menu->Items()->Tag(), 2); // none to the right: to the left
    for (int i = 0; i < 4; ++i)
        f.Root(i)->SetVisible(false);
    f.menu->Changed();
    // With no visible item left the selection falls back to 0, although item 0 is hidden as well.
    EXPECT_EQ(f.menu->Items()->Tag(), 0);
}

TEST(TKVRMenuBar, AltShortcutActionsFollowTheRootItems)
{
    TMenuForm f;
    TCustomActionList* list = f.bar->AccelActions();
    ASSERT_NE(list, nullptr);
    // One action for each root item at the same index, also for those without an accelerator; such
    // an action has shortcut 0.
    ASSERT_EQ(list->ActionCount(), 4);
    EXPECT_EQ(static_cast<TCustomAction*>(list->Actions(1))->ShortCut(), TShortCut(scAlt | 'E'));
    f.Root(1)->SetCaption("Edit"); // no accelerator any more
    f.menu->Items()->Delete(3);
    f.menu->Changed();
    ASSERT_EQ(list->ActionCount(), 3);
    EXPECT_EQ(static_cast<TCustomAction*>(list->Actions(1))->ShortCut(), 0);

    // Alt+E through the form's shortcut handling opens Edit's panel
    f.Root(1)->SetCaption("&Edit");
    f.menu->Changed();
    // Sent to the form and not to the bar, because the shortcut has to work while the focus is
    // elsewhere.
    SimulateKey(f.form, 'E', ssAlt);
    Application()->ProcessMessages();
    ASSERT_EQ(f.bar->GetSubMenuCount(), 1);
    EXPECT_EQ(f.bar->GetSubMenu(0)->Item(), f.Root(1));

    // outside a form there is no action list
    TKVRMenu loose(nullptr);
    TMainMenu m(nullptr);
    f.Add(m.Items(), "&X");
    loose.SetMenuTemplate(&m);
    EXPECT_EQ(loose.AccelActions(), nullptr);
}

TEST(TKVRMenuBar, PaintsTheBorderLineAndTheSunkenSelection)
{
    TMenuForm f;
    f.bar->SetBorderWidth(3);
    f.bar->SetBorderMargins(5);
    f.bar->SetBorderColor(clRed);
    f.bar->SetColor(clWhite);
    f.menu->Items()->SetTag(1);
    TBitmap img;
    GrabControl(f.bar, img);
    const int row = f.bar->RowHeight();
    for (int y = row; y < row + 3; ++y) {
        // The line runs from margin 5 up to Width() - 6, the last column inside the right margin,
        // and covers the three rows under the items.
        EXPECT_EQ(Rgb(img.Canvas()->Pixel(5, y)), Rgb(clRed)) << y;
        EXPECT_EQ(Rgb(img.Canvas()->Pixel(4, y)), Rgb(clWhite)) << y;
        EXPECT_EQ(Rgb(img.Canvas()->Pixel(f.bar->Width() - 6, y)), Rgb(clRed)) << y;
        EXPECT_EQ(Rgb(img.Canvas()->Pixel(f.bar->Width() - 5, y)), Rgb(clWhite)) << y;
    }
    // the selected root item shows a sunken edge although the bar is not focused
    ASSERT_FALSE(f.bar->Focused());
    // Sunken means dark on the left and top, light on the right and bottom. The rectangle's right
    // and bottom are exclusive, hence the - 1.
    const TRect r = f.bar->RootItemRect(1);
    EXPECT_EQ(Rgb(img.Canvas()->Pixel(r.Left, r.Top + 3)), Rgb(clBlack));
    EXPECT_EQ(Rgb(img.Canvas()->Pixel(r.Left + 3, r.Top)), Rgb(clBlack));
    EXPECT_EQ(Rgb(img.Canvas()->Pixel(r.Right - 1, r.Top + 3)), Rgb(clWhite));
    EXPECT_EQ(Rgb(img.Canvas()->Pixel(r.Left + 3, r.Bottom - 1)), Rgb(clWhite));
}

TEST(TKVRMenuBar, EdgePainters)
{
    TBitmap bmp(12, 10, pf24bit);
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(clLime);
    c->FillRect(TRect(0, 0, 12, 10));
    // Here the right and bottom are drawn on, so 11 and 9 are the last column and row of the 12 x
    // 10 bitmap. With true the edge looks raised: light on the left and top, dark on the others.
    TKVRMenu::DrawMenuItemEdge(c, TRect(0, 0, 11, 9), true);
    EXPECT_EQ(Rgb(c->Pixel(0, 9)), Rgb(clWhite));  // start of the left side included
    EXPECT_EQ(Rgb(c->Pixel(0, 0)), Rgb(clWhite));
    EXPECT_EQ(Rgb(c->Pixel(11, 0)), Rgb(clBlack)); // the dark part starts at the top-right
    EXPECT_EQ(Rgb(c->Pixel(5, 9)), Rgb(clBlack));
    EXPECT_EQ(Rgb(c->Pixel(5, 5)), Rgb(clLime));

    TBitmap big(20, 16, pf24bit);
    c = big.Canvas();
    c->Brush()->SetColor(clLime);
    c->FillRect(TRect(0, 0, 20, 16));
    TKVRMenu::DrawMenuItemRoundedEdge(c, TRect(0, 0, 19, 15), true);
    EXPECT_EQ(Rgb(c->Pixel(0, 0)), Rgb(clLime)); // the corner is cut in the brush colour
    EXPECT_EQ(Rgb(c->Pixel(1, 1)), Rgb(clLime));
    EXPECT_EQ(Rgb(c->Pixel(1, 3)), Rgb(clWhite)); // the diagonal in the light colour
    EXPECT_EQ(Rgb(c->Pixel(2, 2)), Rgb(clWhite));
    EXPECT_EQ(Rgb(c->Pixel(4, 1)), Rgb(clWhite));
    EXPECT_EQ(Rgb(c->Pixel(0, 7)), Rgb(clWhite));      // the outline between the corners
    // The mirror image of (1, 1) within 0..19 and 0..15: 19 - 1 = 18 and 15 - 1 = 14. In the same
    // way (17, 13) mirrors (2, 2).
    EXPECT_EQ(Rgb(c->Pixel(18, 14)), Rgb(clLime));     // bottom-right corner cut
    EXPECT_EQ(Rgb(c->Pixel(17, 13)), TColor(0x7F7F7F)); // its diagonal in the dark colour
    // Halfway between the light 0xFF and the dark 0x7F: (255 + 127) / 2 = 191, which is 0xBF.
    EXPECT_EQ(Rgb(c->Pixel(17, 2)), TColor(0xBFBFBF));  // where light and dark meet
}

TEST(TKVRSubMenu, OpensUnderTheRootItemAtLeastAsWideAsIt)
{
    TMenuForm f;
    f.Focus();
    // The arguments are the level, with 0 for the root row, the index within that level, and
    // whether to activate the item: open its panel, or run it if it has no children.
    f.bar->DoSelectItem(0, 1, true);
    ASSERT_EQ(f.bar->GetSubMenuCount(), 1);
    TKVRSubMenu* p = f.bar->GetSubMenu(0);
    const TRect r = f.bar->RootItemRect(1);
    EXPECT_EQ(p->Left(), r.Left);
    EXPECT_EQ(p->Top(), f.bar->Top() + f.bar->RowHeight());
    EXPECT_GE(p->Width(), r.Width());
    // The panel is a child of the form, since the bar is only one row high and would clip it.
    EXPECT_EQ(p->Parent(), f.form);
    EXPECT_FALSE(p->CanFocus());
    // metrics: text height 13 (of "Wg" here), icons 16 high
    EXPECT_EQ(p->ItemHeight(), std::max(p->TextHeight() + 5, 18));
    EXPECT_EQ(p->ScrollBtnHeight(), std::max(p->ItemHeight() * 2 / 3, 10));
    f.bar->SetIconHeight(24);
    // The panel is closed and opened again before its metrics are read, and fetched anew because p
    // stood for the closed one. The new height is 24 + 2 = 26, and the button's 26 * 2 / 3 = 17.
    f.bar->CloseUp(0);
    f.bar->DoSelectItem(0, 1, true);
    EXPECT_EQ(f.bar->GetSubMenu(0)->ItemHeight(), 26);
    EXPECT_EQ(f.bar->GetSubMenu(0)->ScrollBtnHeight(), 17);
}

TEST(TKVRSubMenu, ShiftsLeftToStayInsideAndScrollsWhenTooHigh)
{
    TMenuForm f(400, 300);
    TMenuItem* find = f.Root(3);
    // With rows of its own Find opens a panel and no longer runs when activated.
    for (int i = 0; i < 30; ++i)
        f.Add(find, "Row");
    f.menu->Changed();
    f.Focus();
    f.bar->DoSelectItem(0, 3, true);
    ASSERT_EQ(f.bar->GetSubMenuCount(), 1);
    TKVRSubMenu* p = f.bar->GetSubMenu(0);
    const int room = 300 - (f.bar->Top() + f.bar->RowHeight());
    EXPECT_EQ(p->Height(), room);
    // 3 pixels above and below the rows. As the rows don't fit in the room under the bar, the two
    // scroll buttons take space too, which adds their height to the range.
    const int needed = 2 * 3 + 30 * p->ItemHeight();
    EXPECT_EQ(p->ScrollRange(), needed + 2 * p->ScrollBtnHeight() - room);
    // At the top position the first row begins right below the upper scroll button.
    EXPECT_EQ(p->ItemRect(0).Top, p->ScrollBtnHeight());
    EXPECT_FALSE(p->CanScroll(false));
    EXPECT_TRUE(p->CanScroll(true));
    p->DoScroll(true);
    EXPECT_EQ(p->ScrollPos(), 16);

    // a level-0 panel near the right edge ends at the parent's edge
    f.form->SetClientWidth(f.bar->RootItemRect(3).Left + 20);
    Application()->ProcessMessages();
    p->SetSubmenuPosAndSize(true, true);
    EXPECT_EQ(p->Left() + p->Width(), f.form->ClientWidth());
}

TEST(TKVRMenuBar, KeyboardWalksRowsAndLevels)
{
    TMenuForm f;
    f.Focus();
    f.bar->DoSelectItem(0, 0, true);
    ASSERT_EQ(f.bar->GetSubMenuCount(), 1);
    TMenuItem* file = f.Root(0);
    EXPECT_EQ(file->Tag(), 0);
    f.Key(VK_DOWN); // skips the separator
    // The rows are New 0, separator 1, Open 2 and the disabled Exit 3, so only 0 and 2 can be
    // reached.
    EXPECT_EQ(file->Tag(), 2);
    f.Key(VK_DOWN); // skips the disabled Exit and wraps
    EXPECT_EQ(file->Tag(), 0);
    f.Key(VK_UP);
    EXPECT_EQ(file->Tag(), 2);
    f.Key(VK_RETURN); // Open has children: its panel opens
    ASSERT_EQ(f.bar->GetSubMenuCount(), 2);
    EXPECT_EQ(f.bar->GetSubMenu(1)->Item(), file->Items(2));
    f.Key(VK_ESCAPE); // the deepest panel closes, the selection stays on Open
    EXPECT_EQ(f.bar->GetSubMenuCount(), 1);
    EXPECT_EQ(file->Tag(), 2);
    // Although Open is selected and has children, Right moves along the root row.
    f.Key(VK_RIGHT); // to Edit, and its panel opens
    ASSERT_EQ(f.bar->GetSubMenuCount(), 1);
    EXPECT_EQ(f.bar->GetSubMenu(0)->Item(), f.Root(1));
    f.Key(VK_RIGHT); // to Run, which has no children: it runs
    EXPECT_EQ(f.clicks, std::vector<AnsiString>{" &Run "});
    EXPECT_EQ(f.menu->Items()->Tag(), 2);
    f.Key(VK_LEFT);
    f.Key(VK_LEFT);
    f.Key(VK_LEFT); // wraps from File to Find
    EXPECT_EQ(f.menu->Items()->Tag(), 3);
}

TEST(TKVRMenuBar, HeldDownStopsAtTheEndOfAScrollablePanel)
{
    TMenuForm f(400, 120);
    TMenuItem* find = f.Root(3);
    for (int i = 0; i < 12; ++i)
        f.Add(find, "Row");
    f.menu->Changed();
    f.Focus();
    f.bar->DoSelectItem(0, 3, true);
    ASSERT_TRUE(f.bar->GetSubMenu(0)->IsScrollable());
    // From row 0, twenty steps through 12 rows would end at row 8 if holding the key wrapped
    // around. The last row, 11, shows that a repeat stops there.
    SimulateKeyHeld(f.bar, VK_DOWN, 19); // twenty presses, then the release
    EXPECT_EQ(find->Tag(), 11);
    EXPECT_GT(f.bar->GetSubMenu(0)->ScrollPos(), 0); // the last row was scrolled into view
    // A new press, unlike a repeat, wraps to the first row and scrolls back to the top.
    f.Key(VK_DOWN);
    EXPECT_EQ(find->Tag(), 0);
    EXPECT_EQ(f.bar->GetSubMenu(0)->ScrollPos(), 0);
    // the same with a user's repeat delay of 100 ms, a repeat each 30 ms and Shift pressed during
    // the hold
    std::vector<TUiKeyStroke> held{{ksDown, VK_DOWN}};
    for (int i = 0; i < 19; ++i) {
        held.push_back({ksRepeat, VK_DOWN, i == 0 ? 100u : 30u});
        // Shift goes down after the tenth repeat and comes up after Down; another key in between
        // must not make the next repeat look like a new press.
        if (i == 9)
            held.push_back({ksDown, VK_LSHIFT, 10});
    }
    held.push_back({ksUp, VK_DOWN, 15});
    held.push_back({ksUp, VK_LSHIFT, 50});
    SimulateKeyStrokes(f.bar, held);
    EXPECT_EQ(find->Tag(), 11);
}

TEST(TKVRMenuBar, TypedLettersSelectOrActivate)
{
    TMenuForm f;
    f.Focus();
    f.menu->Items()->SetTag(2);
    // Root accelerators are searched from the item after the selection. As two items match,
    // neither is activated, and the next press goes on around the end to File.
    SimulateText(f.bar, U"f"); // File and Find share f: the next one after Run is selected only
    EXPECT_EQ(f.menu->Items()->Tag(), 3);
    EXPECT_EQ(f.bar->GetSubMenuCount(), 0);
    EXPECT_TRUE(f.clicks.empty());
    SimulateText(f.bar, U"f");
    EXPECT_EQ(f.menu->Items()->Tag(), 0);
    // The stored accelerators are lower case and compared as they are.
    SimulateText(f.bar, U"F"); // upper case never matches
    EXPECT_EQ(f.menu->Items()->Tag(), 0);
    SimulateText(f.bar, U"e"); // one match: Edit opens
    ASSERT_EQ(f.bar->GetSubMenuCount(), 1);
    SimulateText(f.bar, U"c"); // in the panel: Copy runs
    EXPECT_EQ(f.clicks, std::vector<AnsiString>{"&Copy"});
}

TEST(TKVRMenuBar, ExecutionEventsAndAFailingHandler)
{
    TMenuForm f;
    f.Focus();
    std::vector<AnsiString> events;
    f.bar->OnBeforeExecute = [&](TKVRMenu* b, TMenuItem* m) {
        // The suffix would show that the bar counts as executing during the event; the expected
        // texts have none, so both events come outside that state.
        events.push_back("before " + m->Caption() + (b->GetExecuting() ? " busy" : ""));
    };
    f.bar->OnAfterExecute = [&](TKVRMenu* b, TMenuItem* m) {
        events.push_back("after " + m->Caption() + (b->GetExecuting() ? " busy" : ""));
    };
    std::vector<AnsiString> shown;
    // The hook is shared by the whole program, so it is put back before the checks and later tests
    // don't inherit it.
    auto oldHook = EMException::ShowHook;
    EMException::ShowHook = [&](const Exception* e) { shown.push_back(e ? e->Message : "none"); };
    f.Root(3)->OnClick = [&](TObject*) { throw Exception("boom"); };
    f.bar->DoSelectItem(0, 3, true);
    EMException::ShowHook = oldHook;
    EXPECT_EQ(shown, std::vector<AnsiString>{"boom"});
    // The after event comes even though the handler threw, and the executing flag is cleared, so
    // the exception can't block later commands.
    EXPECT_EQ(events, (std::vector<AnsiString>{"before &Find", "after &Find"}));
    EXPECT_FALSE(f.bar->GetExecuting());
    EXPECT_TRUE(f.bar->MenuTimerOn());
    // still usable
    f.bar->DoSelectItem(0, 2, true);
    EXPECT_EQ(f.clicks, std::vector<AnsiString>{" &Run "});
}

TEST(TKVRMenuBar, ClickCompletesOnlyCloseAndQuick)
{
    struct Case {
        const char* name;
        int dx, dy, ms;
        bool runs;
    } cases[] = {{"same point", 0, 0, 0, true},
                 {"one pixel each way", 1, 2, 0, true},
                 {"two diagonal", 2, 2, 0, false},
                 {"slow", 0, 0, 1000, false},
                 {"just in time", 0, 0, 900, true}};
    for (const Case& c : cases) {
        TMenuForm f;
        const TPoint p = f.RootCentre(2);
        SimulateMouse(f.bar, umPress, mbLeft, p.X, p.Y);
        // Only the bar's own clock moves on, between press and release.
        f.bar->Advance(c.ms);
        SimulateMouse(f.bar, umMove, mbLeft, p.X + c.dx, p.Y + c.dy, ssLeft);
        SimulateMouse(f.bar, umRelease, mbLeft, p.X + c.dx, p.Y + c.dy);
        EXPECT_EQ(f.clicks.size(), c.runs ? 1u : 0u) << c.name;
    }
}

TEST(TKVRMenuBar, HotItemNeedsAMoveOfThreeAndCapturesTheMouse)
{
    TMenuForm f;
    const TPoint p = f.RootCentre(1);
    // The first move only sets the reference point. Later moves are measured from it and not from
    // each other: the last step is just (1, 1) from the position before, but (0, 2) from the
    // reference.
    SimulateMouse(f.bar, umMove, mbLeft, p.X, p.Y);
    SimulateMouse(f.bar, umMove, mbLeft, p.X + 1, p.Y);
    EXPECT_EQ(f.bar->HotItem(), -1);
    EXPECT_FALSE(f.bar->MouseCapture());
    SimulateMouse(f.bar, umMove, mbLeft, p.X + 1, p.Y + 1); // 1 + 1 = 2: not yet
    EXPECT_EQ(f.bar->HotItem(), -1);
    SimulateMouse(f.bar, umMove, mbLeft, p.X - 1, p.Y + 1); // (-1, 1) -> 2
    EXPECT_EQ(f.bar->HotItem(), -1);
    SimulateMouse(f.bar, umMove, mbLeft, p.X, p.Y + 2); // (0, 2) -> 4
    EXPECT_EQ(f.bar->HotItem(), 1);
    EXPECT_TRUE(f.bar->MouseCapture());
    // Capturing the mouse lets the bar see the pointer leave; it is released as soon as no item is
    // hot.
    SimulateMouse(f.bar, umMove, mbLeft, f.bar->Width() - 1, p.Y); // past the items
    EXPECT_EQ(f.bar->HotItem(), -1);
    EXPECT_FALSE(f.bar->MouseCapture());
}

TEST(TKVRMenuBar, PressOnTheOpenRootItemTogglesItsPanel)
{
    TMenuForm f;
    const TPoint p = f.RootCentre(0);
    // The first click both focuses the bar and opens the panel. A press that closed the panel and
    // a release that opened it again would break the second click.
    SimulateMouse(f.bar, umClick, mbLeft, p.X, p.Y);
    Application()->ProcessMessages();
    ASSERT_TRUE(f.bar->Focused());
    EXPECT_EQ(f.bar->GetSubMenuCount(), 1);
    SimulateMouse(f.bar, umClick, mbLeft, p.X, p.Y);
    EXPECT_EQ(f.bar->GetSubMenuCount(), 0);
    SimulateMouse(f.bar, umClick, mbLeft, p.X, p.Y);
    EXPECT_EQ(f.bar->GetSubMenuCount(), 1);
}

TEST(TKVRMenuBar, FocusLossClosesAndRefocusReopensThePath)
{
    TMenuForm f;
    f.other->SetFocus();
    Application()->ProcessMessages();
    f.Focus();
    EXPECT_EQ(f.bar->PrevControl(), f.other);
    f.bar->DoSelectItem(0, 0, true);
    // Level 1 is the panel opened by the line before, so the order of these calls matters.
    f.bar->DoSelectItem(1, 2, true); // File > Open
    ASSERT_EQ(f.bar->GetSubMenuCount(), 2);
    f.other->SetFocus();
    Application()->ProcessMessages();
    // Losing the focus closes the panels but leaves the selection of each level in place, and this
    // is the path that is opened again on refocus.
    EXPECT_EQ(f.bar->GetSubMenuCount(), 0);
    EXPECT_FALSE(f.bar->MenuTimerOn());
    f.Focus();
    ASSERT_EQ(f.bar->GetSubMenuCount(), 2);
    EXPECT_EQ(f.bar->GetSubMenu(1)->Item(), f.Root(0)->Items(2));

    // Esc closes the panels one by one, then gives the focus back
    f.Key(VK_ESCAPE);
    f.Key(VK_ESCAPE);
    EXPECT_EQ(f.bar->GetSubMenuCount(), 0);
    f.Key(VK_ESCAPE);
    Application()->ProcessMessages();
    EXPECT_TRUE(f.other->Focused());

    // Tab is consumed and asks OnDefocus, which decides
    f.Focus();
    TWinControl* asked = nullptr;
    // Gets the control that had the focus before the bar. This handler only notes it and moves
    // nothing, so the focus has to stay on the bar.
    f.bar->OnDefocus = [&](TKVRMenu*, TWinControl* c) { asked = c; };
    f.Key(VK_TAB);
    Application()->ProcessMessages();
    EXPECT_EQ(asked, f.other);
    EXPECT_TRUE(f.bar->Focused()) << "the form does not move the focus on either";
}

TEST(TKVRSubMenu, DisabledImageListIconIsGreyOnTheRowBackground)
{
    TMenuForm f;
    TImageList images(nullptr);
    TBitmap pic(16, 16, pf24bit);
    pic.Canvas()->Brush()->SetColor(clFuchsia);
    pic.Canvas()->FillRect(TRect(0, 0, 16, 16));
    // The red square covers 4 to 11 in both directions; the fuchsia around it is the mask and must
    // let the row's background through.
    pic.Canvas()->Brush()->SetColor(TColor(0x0000C0)); // red
    pic.Canvas()->FillRect(TRect(4, 4, 12, 12));
    images.AddMasked(&pic, clFuchsia);
    TMenuItem* edit = f.Root(1);
    edit->SetSubMenuImages(&images);
    TMenuItem* copy = edit->Items(0);
    copy->SetImageIndex(0);
    copy->SetEnabled(false);
    f.bar->SetColor(clWhite);
    f.Focus();
    // Copy is the panel's only row, so it is selected although it is disabled, and its background
    // is the highlight colour.
    f.bar->DoSelectItem(0, 1, true);
    ASSERT_EQ(f.bar->GetSubMenuCount(), 1);
    TKVRSubMenu* p = f.bar->GetSubMenu(0);
    EXPECT_TRUE(p->HasIcons());
    TBitmap img;
    GrabControl(p, img);
    const TRect r = p->ItemRect(0);
    // Both 9 and 16 fit into a column of 16, so the 16 pixel icon starts at the column's left
    // edge; vertically it is centred in the row.
    const int column = std::max(16 - 7, 16);
    const int bx = 3 + r.Left + 3 + (column - 16) / 2, by = 3 + r.Top + (r.Height() - 16) / 2;
    const uint32_t centre = ColorToRGB(img.Canvas()->Pixel(bx + 8, by + 8)) & 0xFFFFFF;
    EXPECT_EQ(centre & 0xFF, (centre >> 8) & 0xFF); // grey
    // The grey is the mean of the three channels: (192 + 0 + 0) / 3 = 64.
    EXPECT_EQ(centre & 0xFF, 0xC0 / 3);
    // the selected row's background (the highlight) shows around the picture
    EXPECT_EQ(Rgb(img.Canvas()->Pixel(bx + 1, by + 1)), Rgb(clHighlight));
}
