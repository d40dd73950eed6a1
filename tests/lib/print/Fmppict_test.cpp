// The picture editor: load from a file, save to a file, clear; the field changes only on OK.

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/lib/print/BandFixture.h"
#include "lib/print/Fmppict.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/platform/ui/UiMetafileFixture.h"

namespace {

// Runs the picture editor without a user. Every test starts with its own temporary directory and a
// one-cell band whose field holds a 4 x 3 bitmap, so a width of 4 later means that the old picture
// is still there. EditPrintFieldPicture shows the form, the hook set by OnDialog plays the user's
// part inside it, and a second hook answers the file dialogs that the buttons open. The field is
// then compared with what the form showed. The hooks outlive a test unless they are removed, so
// TearDown clears both.
struct TPictureEditorTest : ::testing::Test {
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/fmppictXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        band = MakeBand(1, 1);
        field = AddField(band.get(), 0, 0, 0, 0);
        TBitmap bmp(4, 3, pf24bit);
        field->Picture()->SetGraphic(&bmp);
    }
    void TearDown() override
    {
        // The hooks hold lambdas that refer to locals of the finished test, so they must be gone
        // before another test opens a form.
        SetModalFormHook(nullptr);
        SetFileDialogHook(nullptr);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Must be called before EditPrintFieldPicture. The body is copied into the hook because the
    // parameter is gone by the time the form appears.
    void OnDialog(std::function<void(TFmPrintPicture&)> body)
    {
        SetModalFormHook([body](TCustomForm& form) {
            auto* d = dynamic_cast<TFmPrintPicture*>(&form);
            ASSERT_NE(d, nullptr);
            body(*d);
            // A result set by a clicked button stands; a body that clicked neither OK nor Cancel
            // ends as a cancel.
            if (d->ModalResult() == mrNone)
                d->SetModalResult(mrCancel);
        });
    }
    static void Click(TControl* c) { SimulateMouse(c, umClick, mbLeft, 5, 5); }

    std::string dir;
    std::unique_ptr<TMPrintBand> band;
    TMPrintField* field = nullptr;
};

} // namespace

TEST_F(TPictureEditorTest, LoadSaveAndOk)
{
    TBitmap source(7, 5, pf24bit);
    const AnsiString in = dir + "/in.bmp", out = dir + "/out.bmp";
    source.SaveToFile(in);
    // Cleared after the setup, so that the flag checked at the end comes from the dialog.
    band->SetModified(false);
    OnDialog([&](TFmPrintPicture& d) {
        EXPECT_EQ(d.Img()->Width(), 4);
        SetFileDialogHook([&](TFileDialogProbe& p) { p.Accept(in); });
        Click(d.BtnLoad);
        EXPECT_EQ(d.Img()->Width(), 7);
        EXPECT_EQ(field->Picture()->Width(), 4); // not before OK
        // The file hook is replaced between the clicks, so loading gets one name and saving the
        // other.
        SetFileDialogHook([&](TFileDialogProbe& p) { p.Accept(out); });
        Click(d.BtnSave);
        Click(d.BtnOK);
    });
    ASSERT_TRUE(EditPrintFieldPicture(field));
    EXPECT_EQ(field->Picture()->Width(), 7);
    EXPECT_EQ(field->Picture()->Height(), 5);
    EXPECT_TRUE(band->Modified());
    // The saved file is 7 wide although the field was still 4 wide at that moment: saving takes
    // the picture of the form, not that of the field.
    TBitmap saved;
    saved.LoadFromFile(out);
    EXPECT_EQ(saved.Width(), 7);
}

// Both halves use the same field. The cancelled clear has to leave the 4 x 3 picture in place, or
// the second half would have nothing to clear.
TEST_F(TPictureEditorTest, ClearThenOkEmptiesAndClearThenCancelKeeps)
{
    OnDialog([&](TFmPrintPicture& d) {
        Click(d.BtnClear);
        Click(d.BtnCancel);
    });
    EXPECT_FALSE(EditPrintFieldPicture(field));
    EXPECT_EQ(field->Picture()->Width(), 4);

    int dialogs = 0;
    OnDialog([&](TFmPrintPicture& d) {
        Click(d.BtnClear);
        SetFileDialogHook([&](TFileDialogProbe&) { ++dialogs; });
        Click(d.BtnSave); // nothing to save: no dialog
        Click(d.BtnOK);
    });
    EXPECT_TRUE(EditPrintFieldPicture(field));
    EXPECT_EQ(dialogs, 0);
    // No graphic at all and a graphic that is empty both count as cleared.
    EXPECT_TRUE(field->Picture()->Graphic() == nullptr || field->Picture()->Graphic()->Empty());
}

TEST_F(TPictureEditorTest, NullFieldShowsNoForm)
{
    bool shown = false;
    SetModalFormHook([&](TCustomForm& f) {
        shown = true;
        // Ends the form if it does appear, so that the failure shows in the flag.
        f.SetModalResult(mrOk);
    });
    EXPECT_FALSE(EditPrintFieldPicture(nullptr));
    EXPECT_FALSE(shown);
}

// The same unreadable bytes are tried under three extensions. The error reaches the application's
// handler instead of leaving the click, and the form stays open with its old picture.
TEST_F(TPictureEditorTest, BrokenFileKeepsTheOldPicture)
{
    for (const char* name : {"broken.jpg", "broken.emf", "broken.wmf"}) {
        SCOPED_TRACE(name);
        const AnsiString broken = dir + "/" + name;
        // The unnamed stream is destroyed at the end of this statement, which writes and closes
        // the file before the dialog reads it.
        std::ofstream(broken, std::ios::binary) << "not a picture";
        std::vector<AnsiString> errors;
        Application()->OnException = [&](TObject*, Exception* e) { errors.push_back(e->Message); };
        OnDialog([&](TFmPrintPicture& d) {
            SetFileDialogHook([&](TFileDialogProbe& p) { p.Accept(broken); });
            Click(d.BtnLoad);
            EXPECT_EQ(errors.size(), 1u);
            EXPECT_EQ(d.Img()->Width(), 4);
            EXPECT_TRUE(d.Visible());
        });
        EXPECT_FALSE(EditPrintFieldPicture(field));
        // The handler refers to the error list of this pass, so it is removed before that list
        // goes away.
        Application()->OnException = nullptr;
    }
}

// A metafile is loaded, kept in the field and saved as the bytes of its file.
TEST_F(TPictureEditorTest, MetafilesKeepTheirOwnFormat)
{
    for (const bool enhanced : {true, false}) {
        SCOPED_TRACE(enhanced ? "emf" : "wmf");
        const std::string ext = enhanced ? ".emf" : ".wmf";
        const std::string bytes = enhanced ? metafile_test::MakeEmf() : metafile_test::MakeWmf();
        const AnsiString in = dir + "/in" + ext;
        metafile_test::WriteFile(in, bytes);
        OnDialog([&](TFmPrintPicture& d) {
            SetFileDialogHook([&](TFileDialogProbe& p) { p.Accept(in); });
            Click(d.BtnLoad);
            EXPECT_EQ(d.Img()->Width(), metafile_test::kWidth);
            // The name is accepted bare, yet the file is looked for below as copy.emf or copy.wmf:
            // saving adds the extension of the graphic's own kind.
            SetFileDialogHook([&](TFileDialogProbe& p) { p.Accept(dir + "/copy"); }); // no extension
            Click(d.BtnSave);
            Click(d.BtnOK);
        });
        ASSERT_TRUE(EditPrintFieldPicture(field));
        auto* m = dynamic_cast<TMetafile*>(field->Picture()->Graphic());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Enhanced(), enhanced);
        EXPECT_EQ(m->Bytes(), bytes);
        std::ifstream saved(dir + "/copy" + ext, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), bytes);
    }
}

TEST_F(TPictureEditorTest, OffersEveryKindAndSavesByExtension)
{
    std::vector<AnsiString> errors;
    Application()->OnException = [&](TObject*, Exception* e) { errors.push_back(e->Message); };
    const AnsiString png = dir + "/out.png", unknown = dir + "/out.xyz";
    OnDialog([&](TFmPrintPicture& d) {
        for (TOpenDialog* dlg : {static_cast<TOpenDialog*>(d.OpenDlg), static_cast<TOpenDialog*>(d.SaveDlg)})
            EXPECT_EQ(dlg->Filter(),
                      "All (*.jpg;*.jpeg;*.bmp;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.emf;*.wmf|JPEG Image File (*.jpg)|*.jpg|"
                      "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Enhanced Metafiles (*.emf)|*.emf|"
                      "Metafiles (*.wmf)|*.wmf");
        // PNG is not in the filter but is still written, because the typed extension decides the
        // format. An unknown extension raises one error and leaves no file.
        SetFileDialogHook([&](TFileDialogProbe& p) { p.Accept(png); });
        Click(d.BtnSave);
        SetFileDialogHook([&](TFileDialogProbe& p) { p.Accept(unknown); });
        Click(d.BtnSave);
    });
    EditPrintFieldPicture(field);
    std::ifstream in(png, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    // The hex escape ends at P, which is no hex digit, so the literal is the four bytes that open
    // a PNG file.
    EXPECT_EQ(head, "\x89PNG");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(std::ifstream(unknown).good());
    Application()->OnException = nullptr;
}
