// The page-range form: the clamps of the range and copies, the edits read on leaving, Enter
// moving on through key preview, and the query that fills the printer's range.

#include <gtest/gtest.h>

#include <functional>

#include "tests/ParamName.h"
#include "lib/foundation/Juverror.h"
#include "lib/print/Fmppgrng.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiTestSupport.h"

namespace {

struct TPageRangeTest : ::testing::Test {
    void TearDown() override
    {
        SetModalFormHook(nullptr);
        EMException::Language = 0;
    }
    static void OnDialog(std::function<void(TFmMPrintPageRange&)> body)
    {
        SetModalFormHook([body](TCustomForm& form) {
            auto* d = dynamic_cast<TFmMPrintPageRange*>(&form);
            ASSERT_NE(d, nullptr);
            body(*d);
            if (d->ModalResult() == mrNone)
                d->SetModalResult(mrCancel);
        });
    }
};

// One edit typed and left, on a 5-page document showing pages 1 to 3 and 2 copies.
struct TEditCase {
    const char* name;
    int edit; // 0 from, 1 to, 2 copies
    const char* text;
    const char* from;
    const char* to;
    const char* copies;
};

struct TPageRangeEdits : TPageRangeTest, ::testing::WithParamInterface<TEditCase> {};

} // namespace

TEST_P(TPageRangeEdits, LeavingAnEditClampsAndRewrites)
{
    const TEditCase& c = GetParam();
    TFmMPrintPageRange form(nullptr, false);
    form.SetPageCount(5);
    form.SetFromPage(0);
    form.SetToPage(2);
    form.SetCopies(2);
    form.ShowValues();
    TEdit* edits[] = { form.EdFromPage, form.EdToPage, form.EdCopies };
    edits[c.edit]->SetText(c.text);
    if (c.edit == 0)
        form.EdFromPageExit(form.EdFromPage);
    else if (c.edit == 1)
        form.EdToPageExit(form.EdToPage);
    else
        form.EdCopiesExit(form.EdCopies);
    EXPECT_EQ(form.EdFromPage->Text(), c.from);
    EXPECT_EQ(form.EdToPage->Text(), c.to);
    EXPECT_EQ(form.EdCopies->Text(), c.copies);
}

INSTANTIATE_TEST_SUITE_P(Edits, TPageRangeEdits,
    ::testing::Values(TEditCase { "FromBeyondEndRaisesTo", 0, "9", "5", "5", "2" },
        TEditCase { "FromZeroBecomesFirst", 0, " 0 ", "1", "3", "2" },
        TEditCase { "FromNotANumberKeeps", 0, "x", "1", "3", "2" },
        TEditCase { "FromInsideRange", 0, "2", "2", "3", "2" },
        TEditCase { "ToZeroLowersFrom", 1, "0", "1", "1", "2" },
        TEditCase { "ToBeyondEnd", 1, "12", "1", "5", "2" },
        TEditCase { "ToNotANumberKeeps", 1, "", "1", "3", "2" },
        TEditCase { "CopiesZero", 2, "0", "1", "3", "1" },
        TEditCase { "CopiesAbove100", 2, "250", "1", "3", "100" },
        TEditCase { "CopiesNotANumberKeeps", 2, "abc", "1", "3", "2" }),
    ParamNames([](const TEditCase& c) { return c.name; }));

TEST_F(TPageRangeTest, FirstPageBeyondEndThenLastPageZero)
{
    TFmMPrintPageRange form(nullptr, false);
    form.SetPageCount(5);
    form.SetFromPage(0);
    form.SetToPage(2);
    form.SetFromPage(8);
    EXPECT_EQ(form.FromPage(), 4);
    EXPECT_EQ(form.ToPage(), 4);
    form.SetToPage(-1);
    EXPECT_EQ(form.ToPage(), 0);
    EXPECT_EQ(form.FromPage(), 0);
}

TEST_F(TPageRangeTest, ExportHidesTheCopiesRowAndKeepsTheHeight)
{
    TFmMPrintPageRange print(nullptr, false), exp(nullptr, true);
    EXPECT_EQ(exp.ClientHeight(), 81);
    EXPECT_FALSE(exp.EdCopies->Visible());
    EXPECT_EQ(exp.LblFromPage->Caption(), "Eksport od &strony");
    EXPECT_TRUE(print.EdCopies->Visible());
    EXPECT_EQ(print.ClientHeight(), 81 + print.EdCopies->Height());
    EXPECT_EQ(print.BtnOK->Top(), exp.BtnOK->Top() + print.EdCopies->Height());
    EXPECT_EQ(print.LblFromPage->Caption(), "Wydruk od &strony");
    EXPECT_EQ(print.Caption(), "Podaj zakres stron");
    EMException::Language = 1;
    TFmMPrintPageRange english(nullptr, true);
    EXPECT_EQ(english.Caption(), "Enter page range");
    EXPECT_EQ(english.LblFromPage->Caption(), "Export &from page");
    EXPECT_EQ(english.LblToPage->Caption(), "&to page");
    EXPECT_EQ(english.BtnCancel->Caption(), "&Cancel");
}

// Enter reaches the form first (key preview) and moves the focus on; the copies row is skipped
// when it is hidden. On the OK button Enter presses it.
TEST_F(TPageRangeTest, EnterMovesTheFocusOn)
{
    for (bool exportRange : { false, true }) {
        SCOPED_TRACE(exportRange ? "export" : "print");
        OnDialog([exportRange](TFmMPrintPageRange& d) {
            d.EdFromPage->SetFocus();
            SimulateKey(d.EdFromPage, VK_RETURN);
            EXPECT_EQ(d.ActiveControl(), d.EdToPage);
            SimulateKey(d.EdToPage, VK_RETURN);
            if (!exportRange) {
                EXPECT_EQ(d.ActiveControl(), d.EdCopies);
                SimulateKey(d.EdCopies, VK_RETURN);
            }
            EXPECT_EQ(d.ActiveControl(), d.BtnOK);
            EXPECT_EQ(d.ModalResult(), mrNone); // the Enter was consumed, not a default button
            SimulateKey(d.BtnOK, VK_RETURN);    // the focused button takes the next one
            EXPECT_EQ(d.ModalResult(), mrOk);
        });
        int from = 0, to = 1, copies = 1;
        EXPECT_TRUE(QueryPageRange(from, to, 2, copies, exportRange));
    }
}

// Each label ends before its edit, and every control lies inside the form.
TEST_F(TPageRangeTest, LabelsEndBeforeTheirEdits)
{
    for (int language : { 0, 1 }) {
        EMException::Language = language;
        TFmMPrintPageRange d(nullptr, false);
        SCOPED_TRACE(d.LblToPage->Caption());
        const std::pair<TControl*, TControl*> rows[] = { { d.LblFromPage, d.EdFromPage }, { d.LblToPage, d.EdToPage },
            { d.LblCopies, d.EdCopies }, { d.EdFromPage, d.LblToPage } };
        for (auto [left, right] : rows)
            EXPECT_LE(left->Left() + left->Width(), right->Left());
        for (TControl* c : { static_cast<TControl*>(d.EdToPage), static_cast<TControl*>(d.BtnCancel) })
            EXPECT_LE(c->Left() + c->Width(), d.ClientWidth());
    }
}

// The first label's accelerator reaches its edit; the others have no focus control.
TEST_F(TPageRangeTest, AltSFocusesTheFirstPage)
{
    OnDialog([](TFmMPrintPageRange& d) {
        d.EdCopies->SetFocus();
        SimulateKey(d.EdCopies, 'S', ssAlt);
        EXPECT_EQ(d.ActiveControl(), d.EdFromPage);
    });
    int from = 0, to = 1, copies = 1;
    QueryPageRange(from, to, 2, copies, false);
}

TEST_F(TPageRangeTest, OkReadsTheEditsStillFocused)
{
    OnDialog([](TFmMPrintPageRange& d) {
        EXPECT_EQ(d.EdFromPage->Text(), "2");
        EXPECT_EQ(d.EdToPage->Text(), "4");
        EXPECT_EQ(d.EdCopies->Text(), "3");
        d.EdToPage->SetFocus();
        Application()->ProcessMessages(); // leaving the first edit rewrites the others
        d.EdToPage->SetText("99");
        d.EdCopies->SetFocus();
        Application()->ProcessMessages();
        EXPECT_EQ(d.EdToPage->Text(), "6");
        d.EdCopies->SetText("0");
        SimulateMouse(d.BtnOK, umClick, mbLeft, 5, 5);
    });
    int from = 1, to = 3, copies = 3;
    ASSERT_TRUE(QueryPageRange(from, to, 6, copies, false));
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 5);
    EXPECT_EQ(copies, 1);
}

TEST_F(TPageRangeTest, CancelLeavesTheArguments)
{
    OnDialog([](TFmMPrintPageRange& d) {
        d.EdFromPage->SetText("3");
        SimulateMouse(d.BtnCancel, umClick, mbLeft, 5, 5);
    });
    int from = 7, to = 9, copies = 0; // out of range on the way in, kept on Cancel
    EXPECT_FALSE(QueryPageRange(from, to, 4, copies, false));
    EXPECT_EQ(from, 7);
    EXPECT_EQ(to, 9);
    EXPECT_EQ(copies, 0);
}
