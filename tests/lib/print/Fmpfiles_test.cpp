// The band save/load dialog driven as a user would: file button or Ctrl+Enter, the name box and
// OK, against a real project file.

#include <cstdlib>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lib/print/BandFixture.h"
#include "lib/foundation/Juverror.h"
#include "lib/print/Fmpfiles.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// Gives each test its own temporary directory and drives the save and load dialogs through the
// modal-form and file-dialog hooks. SaveExecute and LoadExecute block while the dialog is open, so
// the steps are set up first and run inside the call. Errors are collected on two paths: those
// that reach the application's exception handler, and those that the dialog shows itself. File and
// name are passed in and out, and the tests check that they change on OK and keep their values on
// Cancel.
class TFmMPrintSaveAsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/fmpfilesXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        Application()->OnException = [this](TObject*, Exception* e) { errors.push_back(e->Message); };
        // The hook can be handed a null exception, which is recorded as an empty string.
        EMException::ShowHook = [this](const Exception* e) { shown.push_back(e ? e->Message : ""); };
    }
    void TearDown() override
    {
        // These handlers capture the fixture, so they are detached before it is destroyed.
        SetModalFormHook(nullptr);
        SetFileDialogHook(nullptr);
        Application()->OnException = nullptr;
        EMException::ShowHook = nullptr;
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    /// Runs `body` on the dialog once it shows; a dialog the body left open is cancelled.
    void OnDialog(std::function<void(TFmMPrintSaveAs&)> body)
    {
        SetModalFormHook([body](TCustomForm& form) {
            auto* dialog = dynamic_cast<TFmMPrintSaveAs*>(&form);
            ASSERT_NE(dialog, nullptr);
            body(*dialog);
            // Lets a body end early, for example at a failed ASSERT, without leaving the modal
            // call waiting.
            if (dialog->ModalResult() == mrNone)
                dialog->SetModalResult(mrCancel);
        });
    }
    /// The next file dialog answers `path` (empty: cancels).
    void FileDialogAnswers(const AnsiString& path)
    {
        SetFileDialogHook([path](TFileDialogProbe& probe) {
            if (path.empty())
                probe.Cancel();
            else
                probe.Accept(path);
        });
    }
    static void Click(TControl* c) { SimulateMouse(c, umClick, mbLeft, 5, 5); }
    static std::vector<AnsiString> Names(TFmMPrintSaveAs& d)
    {
        std::vector<AnsiString> out;
        for (int i = 0; i < d.CbName->Items()->Count(); ++i)
            out.push_back(d.CbName->Items()->Strings(i));
        return out;
    }

    std::string dir;
    std::vector<AnsiString> errors, shown;
};

} // namespace

TEST_F(TFmMPrintSaveAsTest, SavesUnderTheRepairedNameAndLoadsItBack)
{
    auto band = MakeBand(1, 1);
    // An unusual width marks this band, so the load at the end can prove that it fetched the first
    // band and not the second.
    band->Columns()->GetColumns(0)->SetWidth(123);
    AnsiString file, name = "old";
    const AnsiString chosen = dir + "/proj"; // the default extension is added

    OnDialog([&](TFmMPrintSaveAs& d) {
        EXPECT_EQ(d.Caption(), "Save band to project file");
        EXPECT_EQ(d.EdFile->Text(), "");
        EXPECT_TRUE(Names(d).empty());
        EXPECT_EQ(d.CbName->Style(), csDropDown) << "a name is typed or picked";
        // The answer must be in place before Ctrl+Enter, which opens the file dialog at once.
        FileDialogAnswers(chosen);
        d.EdFile->SetFocus();
        SimulateKey(d.EdFile, VK_RETURN, ssCtrl);
        EXPECT_EQ(d.EdFile->Text(), chosen + ".j5p");
        EXPECT_EQ(d.CbName->Text(), "old");
        SimulateKey(d.EdFile, 'N', ssAlt);
        EXPECT_EQ(d.ActiveControl(), d.CbName) << "Alt+N, the label's accelerator, reaches the name box";
        // The repair strips the Polish marks and the blank, so "Zażółć 1" is stored as "Zazolc1".
        SimulateText(d.CbName, U"Zażółć 1"); // the name came selected: typing replaces it
        Click(d.BtnOK);
        EXPECT_EQ(d.CbName->Text(), "Zazolc1"); // shown before the dialog closes
        EXPECT_EQ(d.ModalResult(), mrOk);
    });
    ASSERT_TRUE(TFmMPrintSaveAs::SaveExecute(band.get(), file, name));
    EXPECT_EQ(file, chosen + ".j5p");
    EXPECT_EQ(name, "Zazolc1");
    EXPECT_TRUE(errors.empty());

    // A second band in the same file: the name given shows over the stored names, and Enter
    // saves under it. Then load the first one into a fresh band.
    auto other = MakeBand(1, 1);
    OnDialog([&](TFmMPrintSaveAs& d) {
        // The file argument now holds the saved path, so the dialog lists the stored names without
        // the file being picked again.
        EXPECT_EQ(Names(d), (std::vector<AnsiString>{"Zazolc1"}));
        EXPECT_EQ(d.CbName->Text(), "Second");
        d.CbName->SetFocus();
        SimulateKey(d.CbName, VK_RETURN);
        EXPECT_EQ(d.ModalResult(), mrOk);
    });
    AnsiString secondName = "Second";
    ASSERT_TRUE(TFmMPrintSaveAs::SaveExecute(other.get(), file, secondName));
    EXPECT_EQ(secondName, "Second");

    // Starts with no columns or rows, so the single column found later must come from the file.
    auto loaded = MakeBand(0, 0);
    // The blanks around the path are trimmed both in the edit and in the argument handed back; the
    // empty name makes the dialog select the first stored one.
    AnsiString loadFile = "  " + file + " ", loadName;
    OnDialog([&](TFmMPrintSaveAs& d) {
        EXPECT_EQ(d.Caption(), "Load band from project file");
        EXPECT_EQ(d.EdFile->Text(), file);
        EXPECT_EQ(d.CbName->Style(), csDropDownList) << "a name is only picked";
        EXPECT_EQ(Names(d), (std::vector<AnsiString>{"Zazolc1", "Second"}));
        EXPECT_EQ(d.CbName->ItemIndex(), 0);
        d.CbName->SetFocus();
        // Down moves to "Second" and Up returns, so the load still takes index 0.
        SimulateKey(d.CbName, VK_DOWN);
        SimulateKey(d.CbName, VK_UP);
        EXPECT_EQ(d.CbName->ItemIndex(), 0);
        Click(d.BtnOK);
    });
    ASSERT_TRUE(TFmMPrintSaveAs::LoadExecute(loaded.get(), loadFile, loadName));
    EXPECT_EQ(loadFile, file);
    EXPECT_EQ(loadName, "Zazolc1");
    ASSERT_EQ(loaded->Columns()->Count(), 1);
    EXPECT_EQ(loaded->Columns()->GetColumns(0)->Width(), 123);
    EXPECT_TRUE(errors.empty());
}

TEST_F(TFmMPrintSaveAsTest, EmptyNameRaisesAndKeepsTheDialogOpen)
{
    auto band = MakeBand(1, 1);
    AnsiString file = dir + "/p.j5p", name = "keep";
    OnDialog([&](TFmMPrintSaveAs& d) {
        // None of these characters survives the repair, which leaves an empty name.
        d.CbName->SetText(" -+!");
        Click(d.BtnOK);
        // The error arrives through the application's handler, unlike a bad project file, which
        // the dialog reports itself. ASSERT protects the index on the next line.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("PRN/963"), AnsiString::npos) << errors[0];
        EXPECT_EQ(d.ModalResult(), mrNone);
        EXPECT_TRUE(d.Visible());
        Click(d.BtnCancel);
    });
    EXPECT_FALSE(TFmMPrintSaveAs::SaveExecute(band.get(), file, name));
    EXPECT_EQ(file, dir + "/p.j5p");
    EXPECT_EQ(name, "keep");
}

TEST_F(TFmMPrintSaveAsTest, LoadWithoutBandsDoesNothingOnOkAndCancelKeepsTheArguments)
{
    const AnsiString empty = dir + "/empty.j5p", bad = dir + "/bad.j5p";
    // The temporary stream is closed at the end of the statement, so the contents are on disk
    // before the dialog reads them. The header line alone makes a valid project with no bands.
    std::ofstream(empty, std::ios::binary) << "Jw5PrintProject\r\n";
    std::ofstream(bad, std::ios::binary) << "something else\r\n";
    // Two columns make an unwanted load visible, since the count must still be 2 at the end.
    auto band = MakeBand(2, 1);
    AnsiString file, name = "X";
    OnDialog([&](TFmMPrintSaveAs& d) {
        // A cancelled file dialog changes nothing and reports nothing.
        FileDialogAnswers("");
        Click(d.SbFile);
        EXPECT_EQ(d.EdFile->Text(), "");
        // A file that is no project: its error is shown and swallowed.
        FileDialogAnswers(bad);
        Click(d.SbFile);
        // Exactly one entry also confirms that the cancelled file dialog before it reported
        // nothing.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("PRN/961"), AnsiString::npos) << shown[0];
        FileDialogAnswers(empty);
        Click(d.SbFile);
        EXPECT_EQ(d.EdFile->Text(), empty);
        EXPECT_TRUE(Names(d).empty());
        // With no name to pick, OK leaves the result at mrNone, so the dialog needs the Cancel
        // below to close.
        Click(d.BtnOK);
        EXPECT_EQ(d.ModalResult(), mrNone);
        Click(d.BtnCancel);
    });
    EXPECT_FALSE(TFmMPrintSaveAs::LoadExecute(band.get(), file, name));
    // The edit held the path of the empty project, but the argument is still blank because only a
    // successful OK writes it back.
    EXPECT_EQ(file, "");
    EXPECT_EQ(name, "X");
    EXPECT_EQ(band->Columns()->Count(), 2);
    EXPECT_TRUE(errors.empty());
}
