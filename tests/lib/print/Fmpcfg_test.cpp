// The print settings dialog: margin coupling, what OK applies, and the printer chosen under
// "More" that Cancel does not keep.

#include <gtest/gtest.h>

#include <functional>

#include "tests/ParamName.h"
#include "lib/foundation/Juverror.h"
#include "lib/print/Fmpcfg.h"
#include "lib/print/MPrinter.h"
#include "platform/ui/UiPrinter.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/platform/ui/UiFakePrinter.h"
#include "tests/platform/ui/UiPrivateSettings.h"

namespace {

// Runs the print settings dialog against a fake set of three printers, with the second one
// selected at the start. Tests of OK, Cancel and "More" open it through TMPrinter::ModalConfig and
// act inside the modal hook, then compare the printer index and the printer's margins afterwards.
// The margin, caption, layout and accelerator tests build the form directly and need no hook.
// Hooks and language are global, so the fixture resets them after each test.
std::vector<TFakePrinterModel> ThreePrinters()
{
    return { { "Laser", 600, 600, 4800, 6800 }, { "Igłowa", 180, 180, 1440, 2000 }, { "PDF", 1200, 1200, 9600, 13600 } };
}

struct TPrintCfgTest : ::testing::Test {
    void TearDown() override
    {
        SetModalFormHook(nullptr);
        SetPrinterSetupDialogHook(nullptr);
        EMException::Language = 0;
    }
    static void OnDialog(std::function<void(TFmMPrintCfg&)> body)
    {
        SetModalFormHook([body](TCustomForm& form) {
            auto* d = dynamic_cast<TFmMPrintCfg*>(&form);
            ASSERT_NE(d, nullptr);
            body(*d);
            // A body that presses neither button would leave the form without a result, so it is
            // closed as Cancel.
            if (d->ModalResult() == mrNone)
                d->SetModalResult(mrCancel);
        });
    }
    TPrivateSettings settings;
    // Starting at index 1 rather than 0 lets a test tell a restored selection from one that merely
    // fell back to the first entry.
    TFakePrinterScope scope { ThreePrinters(), 1 };
};

// One edit is typed into, then the texts of all four are compared, so a case also proves that the
// other pair of margins stays untouched.
struct TMarginCase {
    const char* name;
    char edit; // L, T, R, B
    const char* typed;
    const char* left, *top, *right, *bottom;
};

struct TMarginCoupling : TPrintCfgTest, ::testing::WithParamInterface<TMarginCase> {};

} // namespace

// Left 10, top 20, right 50, bottom 5 before the edit is typed into.
TEST_P(TMarginCoupling, TheOppositeMarginMakesRoom)
{
    const TMarginCase& c = GetParam();
    TFmMPrintCfg d(nullptr);
    // The starting pairs, 10 + 50 and 20 + 5, both stay below 99, so neither margin cuts the other
    // before the typed value arrives.
    d.EdMargL->SetText("10");
    d.EdMargT->SetText("20");
    d.EdMargR->SetText("50");
    d.EdMargB->SetText("5");
    // Any letter other than L, T or R selects the bottom edit.
    TEdit* edit = c.edit == 'L' ? d.EdMargL : c.edit == 'T' ? d.EdMargT : c.edit == 'R' ? d.EdMargR : d.EdMargB;
    edit->SetText(c.typed);
    EXPECT_EQ(d.EdMargL->Text(), c.left);
    EXPECT_EQ(d.EdMargT->Text(), c.top);
    EXPECT_EQ(d.EdMargR->Text(), c.right);
    EXPECT_EQ(d.EdMargB->Text(), c.bottom);
}

// Opposite margins may total at most 99: a left of 70 cuts the right from 50 to 99 - 70 = 29, and
// a bottom of 99 cuts the top to 0. A top of 40 with a bottom of 5 makes 45, so nothing moves.
INSTANTIATE_TEST_SUITE_P(Margins, TMarginCoupling,
    ::testing::Values(TMarginCase { "LeftSqueezesRight", 'L', "70", "70", "20", "29", "5" },
        TMarginCase { "LetterDropped", 'L', "7a", "7", "20", "50", "5" },
        TMarginCase { "EmptyIsZero", 'R', "", "10", "20", "0", "5" },
        TMarginCase { "NinetyNineLeavesNothing", 'B', "99", "10", "0", "50", "99" },
        TMarginCase { "TopWithinRoom", 'T', "40", "10", "40", "50", "5" }),
    ParamNames([](const TMarginCase& c) { return c.name; }));

TEST_F(TPrintCfgTest, OkAppliesPrinterMarginsAndScrolling)
{
    TMPrinter p(nullptr);
    OnDialog([](TFmMPrintCfg& d) {
        EXPECT_EQ(d.Caption(), "Ustawienia wydruku");
        ASSERT_EQ(d.CbDriver->Items()->Count(), 3);
        EXPECT_EQ(d.CbDriver->ItemIndex(), 1);
        EXPECT_TRUE(d.CbDriver->Enabled());
        EXPECT_EQ(d.EdMargL->Text(), "1");
        EXPECT_EQ(d.TbDiv->Position(), 4);
        d.CbDriver->SetItemIndex(2);
        d.EdMargL->SetText("12");
        d.EdMargB->SetText("3");
        d.TbDiv->SetFocus();
        // Each Left key lowers the position by one, from 4 to 2, which is the ScrollDiv expected
        // after OK.
        SimulateKey(d.TbDiv, VK_LEFT);
        SimulateKey(d.TbDiv, VK_LEFT);
        SimulateMouse(d.BtnOK, umClick, mbLeft, 5, 5);
    });
    EXPECT_TRUE(p.ModalConfig());
    EXPECT_EQ(scope.Fake->PrinterIndex(), 2);
    EXPECT_EQ(p.DeadMarginLeft(), 12);
    EXPECT_EQ(p.DeadMarginBottom(), 3);
    EXPECT_EQ(p.ScrollDiv(), 2);
}

TEST_F(TPrintCfgTest, CancelKeepsEverythingAndDropsThePrinterPickedUnderMore)
{
    TMPrinter p(nullptr);
    // The printer index goes from 1 to 0 when "More" applies the combo's choice, to 2 in this
    // hook, and back to 1 on Cancel.
    SetPrinterSetupDialogHook([](TPrinter& printer) {
        EXPECT_EQ(printer.PrinterIndex(), 0) << "the combo's printer is selected first";
        printer.SetPrinterIndex(2);
        return true;
    });
    OnDialog([](TFmMPrintCfg& d) {
        d.CbDriver->SetItemIndex(0);
        d.EdMargL->SetText("30");
        SimulateClick(d.SbMore);
        EXPECT_EQ(d.CbDriver->ItemIndex(), 2);
        EXPECT_TRUE(d.FChanged);
        SimulateMouse(d.BtnCancel, umClick, mbLeft, 5, 5);
    });
    // True here does not mean that the edits were applied: the typed margin of 30 is dropped and
    // stays 1.
    EXPECT_TRUE(p.ModalConfig()) << "the set-up dialog was confirmed";
    EXPECT_EQ(scope.Fake->PrinterIndex(), 1);
    EXPECT_EQ(p.DeadMarginLeft(), 1);

    // A plain Cancel returns false, so the change noted in the previous dialog does not carry
    // over.
    OnDialog([](TFmMPrintCfg&) {});
    EXPECT_FALSE(p.ModalConfig());
}

TEST_F(TPrintCfgTest, NoEntryChosenSelectsTheDefaultPrinterUnderMore)
{
    // Moves the selection away from 1, so that the 1 seen in the hook can only come from the
    // combo's index -1.
    scope.Fake->SetPrinterIndex(0);
    SetPrinterSetupDialogHook([](TPrinter& printer) {
        EXPECT_EQ(printer.PrinterIndex(), 1) << "index -1 is the system's default printer";
        return false;
    });
    TMPrinter p(nullptr);
    OnDialog([](TFmMPrintCfg& d) {
        ASSERT_EQ(d.CbDriver->Items()->Count(), 3);
        d.CbDriver->SetItemIndex(-1);
        SimulateClick(d.SbMore);
        EXPECT_EQ(d.CbDriver->ItemIndex(), 1);
        // The change is flagged even though the set-up hook returned false.
        EXPECT_TRUE(d.FChanged);
    });
    p.ModalConfig();
}

TEST_F(TPrintCfgTest, EnglishTexts)
{
    // Set before the form is constructed, because the captions are checked straight afterwards.
    EMException::Language = 1;
    TFmMPrintCfg d(nullptr);
    EXPECT_EQ(d.Caption(), "Print settings");
    EXPECT_EQ(d.LblDriver->Caption(), "&Driver:");
    EXPECT_EQ(d.LblMarg->Caption(), "Dead margins (% width/height of whole page):");
    EXPECT_EQ(d.LblPrev->Caption(), "Preview &scrolling:");
    EXPECT_EQ(d.LblSlow->Caption(), "smooth");
    EXPECT_EQ(d.BtnCancel->Caption(), "&Cancel");
}

// The scrolling label shows whole above the track bar, which lies inside the form.
TEST_F(TPrintCfgTest, ScrollingLabelEndsAboveTheTrackBar)
{
    TFmMPrintCfg d(nullptr);
    EXPECT_LE(d.LblPrev->Top() + d.LblPrev->Height(), d.TbDiv->Top());
    EXPECT_LE(d.TbDiv->Top() + d.TbDiv->Height(), d.ClientHeight());
    for (TLabel* l : { d.LblFast, d.LblSlow })
        EXPECT_LE(l->Top() + l->Height(), d.ClientHeight());
}

// Alt with a label's letter focuses the label's control: "&Sterownik:" and "Pr&zewijanie".
TEST_F(TPrintCfgTest, LabelAcceleratorsFocusTheirControls)
{
    TFmMPrintCfg d(nullptr);
    // Shown without a modal loop, so the test itself can move the focus and send keys.
    d.Show();
    d.EdMargL->SetFocus();
    SimulateKey(d.EdMargL, 'S', ssAlt);
    EXPECT_EQ(d.ActiveControl(), d.CbDriver);
    // The key goes to the combo because the first accelerator has just moved the focus there.
    SimulateKey(d.CbDriver, 'Z', ssAlt);
    EXPECT_EQ(d.ActiveControl(), d.TbDiv);
}

// With no printer installed the empty printer list and "More" are disabled and the dialog opens
// in the left margin; a click on a label there leaves the focus in that edit.
TEST_F(TPrintCfgTest, NoInstalledPrinterOpensInTheMarginsAndLabelsTakeNoFocus)
{
    // Nested inside the fixture's scope and destroyed before it, so the empty printer list applies
    // to this test only.
    TFakePrinterScope none { {} };
    TMPrinter p(nullptr);
    OnDialog([](TFmMPrintCfg& d) {
        EXPECT_EQ(d.CbDriver->Items()->Count(), 0);
        EXPECT_FALSE(d.CbDriver->Enabled());
        EXPECT_FALSE(d.SbMore->Enabled());
        EXPECT_EQ(d.ActiveControl(), d.EdMargL);
        // LblPrev does lead to the track bar by its accelerator, so this shows that a click and
        // Alt with the letter behave differently.
        for (TLabel* l : { d.LblMarg, d.LblMargT, d.LblPrev }) {
            SimulateMouse(l, umClick, mbLeft, 2, 2);
            EXPECT_TRUE(d.EdMargL->Focused()) << l->Caption();
        }
    });
    p.ModalConfig();
}
