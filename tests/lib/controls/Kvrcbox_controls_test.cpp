/*
 * Runs the combo box, edit, date picker, check box, panel and speed button controls through
 * GoogleTest and checks them in two ways. Logic tests build a control without an owner and compare
 * its properties and return values. Drawing tests put the control on a shown form, capture it into
 * a bitmap with GrabControl and compare single pixels with expected colours. The form's
 * background, RGB(10, 200, 30), acts as a marker: a pixel of that colour shows that the control
 * took over its surroundings' colour there. Posted work and focus changes need a ProcessMessages
 * call before their effects are checked.
 */
#include "lib/controls/Kvrcbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// Resolves the canvas pixel with ColorToRGB and masks off the top byte, so the result compares
// directly with RGB() values and plain 24-bit constants.
TColor Rgb(TBitmap& b, int x, int y) { return TColor(ColorToRGB(b.Canvas()->Pixel(x, y)) & 0xFFFFFF); }

/// A shown form with one control of type T on it.
template <class T>
struct TOnForm {
    // The form owns the control created in the constructor, so c needs no delete and must not be
    // used after the fixture goes out of scope.
    TForm form{nullptr};
    T* c;
    TOnForm()
    {
        form.SetBounds(0, 0, 300, 200);
        form.SetColor(RGB(10, 200, 30));
        c = new T(&form);
        c->SetParent(&form);
        form.Show();
        // Lets the messages queued by showing the form run before the test changes or captures the
        // control.
        Application()->ProcessMessages();
    }
};

} // namespace

// --- combo box ---------------------------------------------------------------------------------

struct TKVRTextCase {
    const char* name;
    AnsiString text;
    // Index that must be selected after SetKVRText, given that the test starts with index 2.
    int expected;
};

class TKVRComboBoxText : public ::testing::TestWithParam<TKVRTextCase> {};

// The first two items differ only in case and surrounding blanks, which separates the two passes:
// " alpha " must hit index 1 exactly, although index 0 would match loosely and comes first.
// "ALPHA" has no exact match and falls back to the first loose one, index 0.
TEST_P(TKVRComboBoxText, SelectsExactThenLooseMatch)
{
    TKVRComboBox cb(nullptr);
    cb.Items()->Add("Alpha");
    cb.Items()->Add(" alpha ");
    cb.Items()->Add("Beta");
    // Starts from a real selection, so the "Gamma" row can tell an untouched selection (2) from a
    // cleared one.
    cb.SetItemIndex(2);
    cb.SetKVRText(GetParam().text);
    EXPECT_EQ(cb.ItemIndex(), GetParam().expected);
}

// The lambda turns each row's name into the test's suffix, so names must be unique and free of
// blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, TKVRComboBoxText,
                         ::testing::Values(TKVRTextCase{"Exact", " alpha ", 1}, TKVRTextCase{"Loose", "ALPHA", 0},
                                           TKVRTextCase{"LooseTrimmed", "  beta", 2},
                                           TKVRTextCase{"NoneKeepsSelection", "Gamma", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TKVRComboBox, TextIsEmptyWithoutSelection)
{
    TKVRComboBox cb(nullptr);
    cb.Items()->Add("Alpha");
    EXPECT_EQ(cb.GetKVRText(), "");
    cb.SetItemIndex(0);
    EXPECT_EQ(cb.GetKVRText(), "Alpha");
}

TEST(TKVRComboBox, ItemHeightFollowsTheFont)
{
    TKVRComboBox cb(nullptr);
    cb.Font()->SetHeight(-13);
    // The item is taller than the font height: -13 gives 16 and -11 gives 13.
    EXPECT_EQ(cb.ComputeItemHeight(), 16);
    EXPECT_EQ(cb.ItemHeight(), 16);
    cb.Font()->SetHeight(-11);
    EXPECT_EQ(cb.ComputeItemHeight(), 13);
    // The control height builds on the item height: with a border metric of 1 this is 13 + 4 - 2 =
    // 15.
    EXPECT_EQ(cb.ComputeControlHeight(), 13 + 4 * GetSystemMetrics(SM_CYBORDER) - 2);
}

TEST(TKVRComboBox, ArrowKeysWithTheListClosedAreConsumed)
{
    TKVRComboBox cb(nullptr);
    cb.Items()->Add("a");
    cb.Items()->Add("b");
    cb.SetItemIndex(0);
    for (unsigned short k : {VK_LEFT, VK_UP, VK_DOWN}) {
        // A separate variable keeps k intact for the failure message, whatever the call does with
        // its argument.
        unsigned short key = k;
        EXPECT_TRUE(cb.ProcessKeyDown(key, {})) << k;
    }
    // The arrows were reported as handled, yet none of them moved the selection.
    EXPECT_EQ(cb.ItemIndex(), 0);
    unsigned short other = VK_RETURN, none = 0;
    EXPECT_FALSE(cb.ProcessKeyDown(other, {}));
    EXPECT_FALSE(cb.ProcessKeyDown(none, {}));
    // DLGC_WANTARROWS asks the dialog keyboard handling to leave arrow keys to the control;
    // without it they could move the focus instead.
    EXPECT_EQ(cb.Perform(WM_GETDLGCODE) & DLGC_WANTARROWS, DLGC_WANTARROWS);
}

TEST(TKVRComboBox, FailingGrayedHandlerDoesNotEscape)
{
    TOnForm<TKVRComboBox> f;
    f.c->Items()->Add("a");
    f.c->SetItemIndex(0);
    int asked = 0;
    f.c->OnIsItemGrayed = [&](TKVRComboBox*, int, bool&) {
        ++asked;
        throw std::runtime_error("boom");
    };
    TBitmap out;
    EXPECT_NO_THROW(GrabControl(f.c, out));
    // Proves that drawing really called the throwing handler; otherwise the no-throw check would
    // pass without testing anything.
    EXPECT_GT(asked, 0);
}

TEST(TKVRComboBox, CloseUpEventArrivesAfterTheList)
{
    TKVRComboBox cb(nullptr);
    int closed = 0;
    cb.OnCloseUp = [&](TObject*) { ++closed; };
    // Imitates the notification a parent reflects to its combo box, with the code in the high word
    // of wParam. The handler must not run inside this call, only once the message queue is
    // processed.
    cb.Perform(CN_COMMAND, uintptr_t(CBN_CLOSEUP) << 16, 0);
    EXPECT_EQ(closed, 0);
    Application()->ProcessMessages();
    EXPECT_EQ(closed, 1);
}

TEST(TKVRComboBox, DisabledAeroComboShowsParentColourAndDisabledFrame)
{
    TOnForm<TKVRComboBox> f;
    f.c->SetControlDrawStyle(kvrcdsAero);
    f.c->SetEnabled(false);
    TBitmap out;
    GrabControl(f.c, out);
    const int w = out.Width(), h = out.Height();
    // Samples the middle of the top edge, away from the corners, which have the parent's colour
    // instead of the frame's.
    EXPECT_EQ(Rgb(out, w / 2, 0), KVRDefaultAeroColorDisabledFrame);
    EXPECT_EQ(Rgb(out, w - 5, h / 2), RGB(10, 200, 30)); // no drop-down button
    EXPECT_EQ(Rgb(out, 0, 0), RGB(10, 200, 30));        // corner in the parent's colour
}

// --- edit, memo, date picker -------------------------------------------------------------------

TEST(TKVREdit, DisabledAeroEditTakesTheSurfaceColour)
{
    TOnForm<TKVREdit> f;
    f.c->SetControlDrawStyle(kvrcdsAero);
    // Blank text keeps glyphs away from the centre pixel checked below.
    f.c->SetText("   ");
    f.c->SetEnabled(false);
    TBitmap out;
    GrabControl(f.c, out);
    const int w = out.Width(), h = out.Height();
    EXPECT_EQ(Rgb(out, w / 2, 0), KVRDefaultAeroColorDisabledFrame);
    EXPECT_EQ(Rgb(out, 0, 0), RGB(10, 200, 30));
    EXPECT_EQ(Rgb(out, w / 2, h - 1), RGB(10, 200, 30)); // reserved bottom row
    EXPECT_EQ(Rgb(out, w / 2, h / 2), RGB(10, 200, 30)); // face, blanks show nothing
}

TEST(TKVREdit, AeroEditOnADefaultPanelTakesTheFormsColour)
{
    TOnForm<TPanel> f; // the panel shows the form's background, whatever its own colour
    f.c->SetBounds(0, 0, 200, 100);
    f.c->SetColor(RGB(70, 80, 90));
    auto* edit = new TKVREdit(&f.form);
    // The form owns the edit while the panel is its parent, so the colour lookup has to pass
    // through the panel to reach the form.
    edit->SetParent(f.c);
    edit->SetBounds(10, 10, 120, 24);
    edit->SetControlDrawStyle(kvrcdsAero);
    edit->SetEnabled(false);
    Application()->ProcessMessages();
    TBitmap out;
    GrabControl(edit, out);
    EXPECT_EQ(Rgb(out, 0, 0), RGB(10, 200, 30));                          // corner
    EXPECT_EQ(Rgb(out, out.Width() / 2, out.Height() - 1), RGB(10, 200, 30)); // reserved bottom row
}

TEST(TKVREdit, AeroFrameIsBlueOnlyWithTheFocus)
{
    TOnForm<TKVREdit> f;
    auto* other = new TEdit(&f.form);
    other->SetParent(&f.form);
    other->SetTop(50);
    f.c->SetColor(RGB(250, 250, 200));
    f.c->SetControlDrawStyle(kvrcdsAero);
    TBitmap out;
    f.c->SetFocus();
    Application()->ProcessMessages();
    // The frame colour depends on real focus, so the test stops here if the window did not get it.
    ASSERT_TRUE(f.c->Focused());
    GrabControl(f.c, out);
    EXPECT_EQ(Rgb(out, out.Width() / 2, 0), KVRDefaultAeroColorFocusFrame);
    EXPECT_EQ(Rgb(out, 0, 0), RGB(10, 200, 30));
    other->SetFocus();
    Application()->ProcessMessages();
    GrabControl(f.c, out);
    // Without the focus, the same top-edge pixel shows the edit's own colour, not the blue frame.
    EXPECT_EQ(Rgb(out, out.Width() / 2, 0), RGB(250, 250, 200));
}

TEST(TKVRDateTimePicker, BorderlessAeroPickerFramesItsClientArea)
{
    TOnForm<TKVRDateTimePicker> f;
    f.c->SetBorderStyle(bsNone);
    f.c->SetControlDrawStyle(kvrcdsAero);
    f.c->SetEnabled(false);
    TBitmap out;
    GrabControl(f.c, out);
    EXPECT_EQ(Rgb(out, out.Width() / 2, 0), KVRDefaultAeroColorDisabledFrame);
}

// --- check box, radio button, panel ------------------------------------------------------------

TEST(TKVRCheckBox, AeroBoxIsCentredBesideTheCaption)
{
    TOnForm<TKVRCheckBox> f;
    f.c->SetBounds(0, 0, 120, 21);
    f.c->SetCaption("x");
    f.c->SetControlDrawStyle(kvrcdsAero);
    f.c->SetChecked(true);
    f.c->SetEnabled(false); // no focus frame
    f.c->SetEnabled(true);
    auto* other = new TEdit(&f.form);
    other->SetParent(&f.form);
    other->SetTop(50);
    // Moves the focus away before the capture, so the check box is drawn unfocused.
    other->SetFocus();
    Application()->ProcessMessages();
    TBitmap out;
    GrabControl(f.c, out);
    // The box side comes from the scroll bar width, and the box is centred in the control's height
    // of 21. With a metric of 17, s is 15 and top is (21 - 15) / 2 = 3.
    const int s = GetSystemMetrics(SM_CXVSCROLL) - 2, top = (21 - s) / 2;
    EXPECT_EQ(Rgb(out, s / 2, top), RGB(0, 0, 0));       // frame
    EXPECT_EQ(Rgb(out, 1, top + 1), RGB(255, 255, 255)); // face
    EXPECT_EQ(Rgb(out, s / 2, 0), RGB(10, 200, 30));     // above the box: the form
    EXPECT_EQ(Rgb(out, 110, 10), RGB(10, 200, 30));      // past the caption
}

TEST(TKVRPanel, RoundedCornerIsClampedAndCutToTheBorder)
{
    // The cast gives the null pointer a type, which selects the constructor taking a component.
    TKVRPanel p(static_cast<TComponent*>(nullptr));
    p.SetRoundedCorner(5);
    EXPECT_EQ(p.RoundedCorner(), 2);
    p.SetRoundedCorner(-1);
    EXPECT_EQ(p.RoundedCorner(), 0);
}

TEST(TKVRPanel, IgnoredPanelIsPassedOverInTheColourSearch)
{
    TOnForm<TKVRPanel> f;
    // Makes the panel count with its own colour; a panel left at its default gives way to the
    // form's, as the edit test above shows.
    f.c->SetParentBackground(false);
    f.c->SetColor(RGB(1, 2, 3));
    TKVREdit edit(nullptr);
    edit.SetParent(f.c);
    TColor c = clNone;
    ASSERT_TRUE(TKVRComboBox::GetColorOfControlsParent(c, &edit));
    EXPECT_EQ(c, RGB(1, 2, 3));
    // The search now skips the panel and continues to the form. Since c still holds the panel's
    // colour, a call that left it unchanged would fail the next check.
    f.c->SetIgnoreAsParentColor(true);
    ASSERT_TRUE(TKVRComboBox::GetColorOfControlsParent(c, &edit));
    EXPECT_EQ(c, RGB(10, 200, 30));
    // The edit is a local without an owner, so it is detached while its parent still exists.
    edit.SetParent(nullptr);
}

// --- speed button ------------------------------------------------------------------------------

TEST(TKVRSpeedButton, ClickVisuallyNeedsAHandlerAndWaitsTheClampedTime)
{
    TKVRSpeedButton b(nullptr);
    // With no OnClick assigned there is nothing to run, so the call reports false.
    EXPECT_FALSE(b.ClickVisually(5, 20));
    int clicks = 0;
    bool downDuringPause = false;
    b.OnClick = [&](TObject*) { ++clicks; };
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(b.ClickVisually(5, 20));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    // The arguments 5 and 20 add up to only 25, so a wait of at least 50 ms shows that a lower
    // bound was applied.
    EXPECT_GE(ms.count(), 50);
    EXPECT_EQ(clicks, 1);
    // After the simulated click the button is up again and its group settings are at their
    // ungrouped values.
    EXPECT_FALSE(b.Down());
    EXPECT_EQ(b.GroupIndex(), 0);
    EXPECT_FALSE(b.AllowAllUp());
    (void)downDuringPause;
    b.SetEnabled(false);
    // A handler alone is not enough: a disabled button refuses the click and the count stays at 1.
    EXPECT_FALSE(b.ClickVisually(5, 20));
    EXPECT_EQ(clicks, 1);
}

TEST(TKVRSpeedButton, SymbolSizesAreClamped)
{
    TKVRSpeedButton b(nullptr);
    b.SetSymbolWidth(-4);
    b.SetSymbolHeight(20000);
    EXPECT_EQ(b.SymbolWidth(), 0);
    EXPECT_EQ(b.SymbolHeight(), 9999);
}

TEST(TKVRSpeedButton, AeroUpAndLatchedFills)
{
    TOnForm<TKVRSpeedButton> f;
    f.c->SetBounds(0, 0, 24, 24);
    f.c->SetControlDrawStyle(kvrcdsAero);
    TBitmap out;
    GrabControl(f.c, out);
    EXPECT_EQ(Rgb(out, 12, 12), TColor(0xB0B0B0));
    EXPECT_EQ(Rgb(out, 0, 0), RGB(10, 200, 30)); // corner: the form
    // The group is set before Down, because a speed button stays latched only as a member of a
    // non-zero group.
    f.c->SetGroupIndex(1);
    f.c->SetDown(true);
    GrabControl(f.c, out);
    EXPECT_EQ(Rgb(out, 12, 12), TColor(0xCFCFCF));
}

TEST(TKVRSpeedButton, BlankPictureNameFindsNoPicture)
{
    TKVRSpeedButton b(nullptr);
    b.SetPictureName("   ");
    EXPECT_EQ(b.GetNamedPicture(), nullptr);
    int w = 0, h = 0;
    // Neither a named picture nor a glyph is available yet, so there is no size to report.
    EXPECT_FALSE(b.GetGraphicSize(w, h));
    TBitmap g(32, 16, pf24bit);
    b.SetGlyph(&g);
    // The bitmap is a horizontal strip of two images, so the reported width is 32 / 2 = 16 while
    // the height stays 16.
    b.SetNumGlyphs(2);
    ASSERT_TRUE(b.GetGraphicSize(w, h));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
}
