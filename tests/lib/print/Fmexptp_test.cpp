// The export chooser: which types it lists, when it is skipped, and the choice it runs; the
// host's switches of the built-in types.

#include <gtest/gtest.h>

#include <functional>

#include "lib/foundation/Juverror.h"
#include "lib/print/Fmexptp.h"
#include "lib/print/MPrinter.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// Exercises TMPrinter::Export with a modal-form hook standing in for the user. The fixture starts
// from a printer with no export types, and each registered handler appends its letter to the
// host's run list, so a test reads both how often the chooser appeared and which export ran. The
// hook must be set before Export is called, because it acts on the form while Export is still
// waiting for the modal result. The last test uses its own printer, whose built-in types are still
// registered.
struct THost : TObject {
    std::vector<AnsiString> runs;
    void A(TObject*) { runs.push_back("A"); }
    void B(TObject*) { runs.push_back("B"); }
    void C(TObject*) { runs.push_back("C"); }
};

struct TExportChooserTest : ::testing::Test {
    TExportChooserTest()
    {
        p.PrintOptions = mpoBoth;
        // Drops the types the printer starts with, so the lists hold only what a test registers.
        p.ClearExportTypes();
    }
    void TearDown() override
    {
        // The hook captures the fixture, so it must not outlive it; the language is a static
        // setting that would leak into the next test.
        SetModalFormHook(nullptr);
        EMException::Language = 0;
    }
    /// Runs `body` on each chooser shown and counts them; a chooser left open is cancelled.
    void OnChooser(std::function<void(TFmMPrintExportType&)> body)
    {
        SetModalFormHook([this, body](TCustomForm& form) {
            auto* d = dynamic_cast<TFmMPrintExportType*>(&form);
            // ASSERT_NE returns only from the lambda, so a form of another type is neither counted
            // nor given a result here.
            ASSERT_NE(d, nullptr);
            ++shown;
            body(*d);
            if (d->ModalResult() == mrNone)
                d->SetModalResult(mrCancel);
        });
    }
    std::vector<AnsiString> Offered() const
    {
        std::vector<AnsiString> names;
        for (int i = 0; !p.GetExportType(i).empty(); ++i)
            names.push_back(p.GetExportType(i));
        return names;
    }
    TMPrinter p { nullptr };
    THost host;
    int shown = 0;
};

} // namespace

TEST_F(TExportChooserTest, NoTypeOrOneTypeShowsNoChooser)
{
    // A chooser shown by mistake would be counted and then cancelled, so both the count and the
    // missing run would give it away.
    OnChooser([](TFmMPrintExportType&) {});
    p.Export(nullptr);
    EXPECT_EQ(shown, 0);
    p.RegisterExportType(ExportHandler(&host, &THost::A), "Jedyny", mpoBoth);
    p.Export(nullptr);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(host.runs, std::vector<AnsiString> { "A" });
}

TEST_F(TExportChooserTest, TheClickedTypeRunsOnOk)
{
    p.RegisterExportType(ExportHandler(&host, &THost::A), "Pierwszy", mpoBoth);
    p.RegisterExportType(ExportHandler(&host, &THost::B), "Drugi", mpoBoth);
    p.RegisterExportType(ExportHandler(&host, &THost::C), "Tekstowy", mpoText);
    p.PrintOptions = mpoGraphic; // the text type is not offered
    OnChooser([](TFmMPrintExportType& d) {
        EXPECT_EQ(d.Caption(), "Wybierz typ eksportu");
        EXPECT_EQ(d.LblFormat->Caption(), "&Format pliku eksportu:");
        ASSERT_EQ(d.LbFormat->Items()->Count(), 2);
        EXPECT_EQ(d.LbFormat->Items()->Strings(1), "Drugi");
        // Rows are one ItemHeight tall, so this y falls in the second row: with a height of 16 it
        // is 19, inside 16 to 31, which is index 1.
        SimulateMouse(d.LbFormat, umClick, mbLeft, 5, d.LbFormat->ItemHeight() + 3);
        EXPECT_EQ(d.LbFormat->ItemIndex(), 1);
        SimulateMouse(d.BtnOK, umClick, mbLeft, 5, 5);
    });
    p.Export(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(host.runs, std::vector<AnsiString> { "B" });

    // Each OnChooser call replaces the hook, but the count goes on, hence 3 after the third
    // export.
    OnChooser([](TFmMPrintExportType& d) { SimulateMouse(d.BtnCancel, umClick, mbLeft, 5, 5); });
    p.Export(nullptr);
    OnChooser([](TFmMPrintExportType& d) {
        // OK with index -1 is set directly, since the point is how Export treats a confirmed form
        // with nothing selected.
        d.LbFormat->SetItemIndex(-1);
        d.SetModalResult(mrOk);
    });
    p.Export(nullptr);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(host.runs, std::vector<AnsiString> { "B" }) << "Cancel and OK without a choice run nothing";
}

TEST_F(TExportChooserTest, ABlankNameEndsTheList)
{
    // The blank second name cuts off "Trzeci" as well, although it is valid, which leaves
    // "Pierwszy" alone.
    p.RegisterExportType(ExportHandler(&host, &THost::A), "Pierwszy", mpoBoth);
    p.RegisterExportType(ExportHandler(&host, &THost::B), "  ", mpoBoth);
    p.RegisterExportType(ExportHandler(&host, &THost::C), "Trzeci", mpoBoth);
    OnChooser([](TFmMPrintExportType&) {});
    p.Export(nullptr); // one entry: chosen without the chooser
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(host.runs, std::vector<AnsiString> { "A" });
}

TEST_F(TExportChooserTest, EnglishTexts)
{
    EMException::Language = 1;
    TFmMPrintExportType d(nullptr);
    EXPECT_EQ(d.Caption(), "Choose export type");
    EXPECT_EQ(d.LblFormat->Caption(), "Export file format");
    EXPECT_EQ(d.BtnCancel->Caption(), "&Cancel");
    EXPECT_EQ(d.BtnOK->Caption(), "&OK");
}

// The host's switches register and remove the built-in types before the list is made; a type
// that stays on keeps its place, one switched off and on again goes to the end.
TEST_F(TExportChooserTest, HostSwitchesTheBuiltInTypes)
{
    TMPrinter q(nullptr);
    q.PrintOptions = mpoText;
    bool dot = true, text = true;
    // The switches are captured by reference, so flipping them between exports changes what the
    // next call reports; the two unnamed parameters keep the values they arrive with.
    q.OnGetExportTypes = [&](bool& emf, bool&, bool&, bool& plain) {
        emf = dot;
        plain = text;
    };
    std::vector<std::vector<AnsiString>> lists;
    SetModalFormHook([&](TCustomForm& form) {
        auto* d = dynamic_cast<TFmMPrintExportType*>(&form);
        ASSERT_NE(d, nullptr);
        std::vector<AnsiString> names;
        for (int i = 0; i < d->LbFormat->Items()->Count(); ++i)
            names.push_back(d->LbFormat->Items()->Strings(i));
        lists.push_back(names);
        d->SetModalResult(mrCancel);
    });
    q.Export(nullptr);
    text = false;
    q.Export(nullptr);
    text = true;
    q.Export(nullptr);
    dot = false;
    q.Export(nullptr); // one type left: no chooser
    // Four exports give three lists, as the last one shows no form. This must be an ASSERT because
    // the lines below index the lists.
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0], (std::vector<AnsiString> { "EMF", "Tekst do przeglądania", "Plik dla drukarki igłowej" }));
    EXPECT_EQ(lists[1], (std::vector<AnsiString> { "EMF", "Plik dla drukarki igłowej" }));
    EXPECT_EQ(lists[2], (std::vector<AnsiString> { "EMF", "Plik dla drukarki igłowej", "Tekst do przeglądania" }));
}
