// The lines editor: lines round-trip through the memo, OK copies them back, Esc and Cancel keep
// the field's lines.

#include <gtest/gtest.h>

#include "tests/lib/print/BandFixture.h"
#include "lib/foundation/Juverror.h"
#include "lib/print/Fmplines.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// Opens the lines editor on a one-cell band whose field holds three lines, the middle one blank.
// EditPrintFieldLines runs the form modally, so each test installs a hook that edits the memo and
// picks a button, then checks the returned flag and, where it matters, the field's text. The memo
// separates lines with a bare line feed while the field ends each with CR LF, so the expected
// strings differ on the two sides.
struct TLinesEditorTest : ::testing::Test {
    void SetUp() override
    {
        band = MakeBand(1, 1);
        field = AddField(band.get(), 0, 0, 0, 0);
        TStringList lines;
        lines.SetText("first\r\n\r\nZażółć\r\n");
        field->SetLines(&lines);
    }
    void TearDown() override
    {
        SetModalFormHook(nullptr);
        EMException::Language = 0;
    }
    void OnDialog(std::function<void(TFmPrintLines&)> body)
    {
        SetModalFormHook([body](TCustomForm& form) {
            auto* d = dynamic_cast<TFmPrintLines*>(&form);
            ASSERT_NE(d, nullptr);
            body(*d);
            if (d->ModalResult() == mrNone)
                d->SetModalResult(mrCancel);
        });
    }
    std::unique_ptr<TMPrintBand> band;
    // Comes from the band's field collection and is never deleted here; it is usable only while
    // the band lives.
    TMPrintField* field = nullptr;
};

} // namespace

TEST_F(TLinesEditorTest, OkCopiesTheMemoLinesBack)
{
    // Building the band and setting the lines may already have marked it, so the flag is cleared
    // to make sure that OK is what sets it.
    band->SetModified(false);
    OnDialog([](TFmPrintLines& d) {
        EXPECT_EQ(d.Caption(), "Edytor linii pola wydruku");
        // The final line break of the field's text does not appear as an extra empty line in the
        // memo.
        EXPECT_EQ(d.Memo->Text(), "first\n\nZażółć");
        // The trailing line feed makes a third, empty line, so the field gets three line endings:
        // one, two and the blank.
        d.Memo->SetText("one\ntwo\n");
        SimulateMouse(d.BtnOK, umClick, mbLeft, 5, 5);
    });
    ASSERT_TRUE(EditPrintFieldLines(field));
    EXPECT_EQ(field->Lines()->Text(), "one\r\ntwo\r\n\r\n"); // the empty last line is kept
    EXPECT_TRUE(band->Modified());
}

TEST_F(TLinesEditorTest, EscAndCancelKeepTheLines)
{
    EMException::Language = 1;
    OnDialog([](TFmPrintLines& d) {
        EXPECT_EQ(d.Caption(), "Print Field text editor");
        EXPECT_EQ(d.BtnCancel->Caption(), "&Cancel");
        d.Memo->SetText("changed");
        d.Memo->SetFocus();
        SimulateKey(d.Memo, VK_ESCAPE);
        // Checked inside the body, before the hook's own fallback could set the same result.
        EXPECT_EQ(d.ModalResult(), mrCancel);
    });
    EXPECT_FALSE(EditPrintFieldLines(field));
    OnDialog([](TFmPrintLines& d) {
        d.Memo->SetText("changed");
        SimulateMouse(d.BtnCancel, umClick, mbLeft, 5, 5);
    });
    EXPECT_FALSE(EditPrintFieldLines(field));
    EXPECT_EQ(field->Lines()->Text(), "first\r\n\r\nZażółć\r\n");
}

TEST_F(TLinesEditorTest, NullFieldShowsNoForm)
{
    bool shown = false;
    SetModalFormHook([&](TCustomForm& f) {
        shown = true;
        // Answers OK, so a form shown by mistake would fail the result check as well as the flag.
        f.SetModalResult(mrOk);
    });
    EXPECT_FALSE(EditPrintFieldLines(nullptr));
    EXPECT_FALSE(shown);
}

TEST_F(TLinesEditorTest, LabelAcceleratorFocusesTheMemoAndTheFormKeepsItsMinimumSize)
{
    OnDialog([](TFmPrintLines& d) {
        EXPECT_EQ(d.MinWidth(), 400);
        EXPECT_EQ(d.MinHeight(), 200);
        // A request for 100 by 50 is raised to the minimum of 400 by 200.
        d.SetBounds(d.Left(), d.Top(), 100, 50);
        EXPECT_EQ(d.Width(), 400);
        EXPECT_EQ(d.Height(), 200);
        // The focus must start outside the memo, or Alt+E would prove nothing.
        d.BtnOK->SetFocus();
        ASSERT_EQ(d.ActiveControl(), d.BtnOK);
        SimulateKey(d.BtnOK, 'E', ssAlt);
        EXPECT_EQ(d.ActiveControl(), d.Memo) << "Alt+E, the label's accelerator, reaches the memo";
    });
    EXPECT_FALSE(EditPrintFieldLines(field));
}

// Tab and Ctrl+Tab leave the memo for the buttons; neither types a tab into the lines.
TEST_F(TLinesEditorTest, TabAndCtrlTabLeaveTheMemo)
{
    OnDialog([](TFmPrintLines& d) {
        for (TShiftState shift : { TShiftState(), TShiftState(ssCtrl) }) {
            // Refocused on each pass, because the previous key has moved the focus away.
            d.Memo->SetFocus();
            SimulateKey(d.Memo, VK_TAB, shift);
            EXPECT_NE(d.ActiveControl(), d.Memo) << (shift.Empty() ? "Tab" : "Ctrl+Tab");
        }
        EXPECT_EQ(d.Memo->Text(), "first\n\nZażółć");
    });
    EXPECT_FALSE(EditPrintFieldLines(field));
}
