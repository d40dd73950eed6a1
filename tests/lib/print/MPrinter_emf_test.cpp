// Pages exported as enhanced metafiles, read back with libemf2svg as an independent reader: the
// header's frame and description, the records, and the texts the converted picture shows.

#include <gtest/gtest.h>

#include "lib/foundation/Juverror.h"
#include "lib/print/MPrinter.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiFileDialogs.h"
#include "tests/lib/print/MPrinterDriverFixture.h"
#include "tests/lib/print/MPrinterTextFixture.h"
#include "tests/platform/ui/UiEmfReader.h"
#include "tests/platform/ui/UiMetafileFixture.h"

namespace {

using namespace emf_test;

/// Answers the file dialog with `path`.
struct TDialogAnswer {
    // The hook holds a pointer to this object, so the object must stay where it is while the hook
    // is set. Options keeps the settings of the latest dialog.
    explicit TDialogAnswer(std::string path)
    {
        SetFileDialogHook([this, path](TFileDialogProbe& probe) {
            Options = probe.Dialog->Options();
            probe.Accept(path);
        });
    }
    // Clears the hook before the object it points to is gone. It does not bring back an earlier
    // hook, so two answers must not overlap.
    ~TDialogAnswer() { SetFileDialogHook(nullptr); }
    TOpenOptions Options;
};

// Widens byte by byte, which is right for ASCII only. The description with a Polish letter further
// down is therefore compared with a u"" literal.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

} // namespace

TEST(TMPrinterEmf, EachPageAndSubpageOfAGraphicReportIsAMetafile)
{
    TTempDir dir;
    TMPrinter p(nullptr);
    AskNoPageRange(p);
    p.JobTitle = "  Raport  ";
    TGraphicReport report;
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) {
        // Page sizes are in tenths of a millimetre: 2100 x 2970 is 210 x 297 mm, which the
        // metafile's frame gives as 21000 x 29700 hundredths.
        doc->SetPageWidth(2100);
        doc->SetPageHeight(2970);
        report.Build(doc, 2, 2);
    };
    // RebuildGraphicDoc calls OnBuildDoc, so the handler has to be set before this line.
    p.RebuildGraphicDoc();
    TDialogAnswer answer(dir.Path + "/out.emf");
    p.RunExportType(0);
    EXPECT_FALSE(answer.Options.count(ofOverwritePrompt)) << "the name is only a prefix";

    struct Case {
        const char* File;
        const char* Description;
        const char* Text;
    };
    // The chosen name gets a four-digit page number counted from 1 and a letter: A for the page
    // itself, B and C for its subpages. The total in the description counts main pages only, so it
    // stays 2 although six files are written.
    const Case cases[] = {
        { "out0001A.emf", "Raport strona 1A / 2", "jeden" },
        { "out0001B.emf", "Raport strona 1B / 2", "podstrona" },
        { "out0001C.emf", "Raport strona 1C / 2", "podstrona" },
        { "out0002A.emf", "Raport strona 2A / 2", "dwa" },
        { "out0002B.emf", "Raport strona 2B / 2", "podstrona" },
        { "out0002C.emf", "Raport strona 2C / 2", "podstrona" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TEmfRead emf(dir.Path + "/" + c.File);
        EXPECT_EQ(emf.Frame, TRect(0, 0, 21000, 29700)) << "the page in 0.01 mm";
        // The description in the file ends with two NUL characters, and the reader keeps them.
        EXPECT_EQ(emf.Description, U16(c.Description) + u'\0' + u'\0');
        ASSERT_FALSE(emf.Types.empty());
        // The header's own counts of records and bytes must agree with what the file really holds.
        EXPECT_EQ(emf.Types.size(), emf.HeaderRecords);
        EXPECT_EQ(emf.HeaderBytes, emf.Bytes.size());
        EXPECT_EQ(emf.Types.back(), kEof);
        // In "out0001A.emf" the character at index 7 is the letter after the page number. Main
        // pages show two words, subpages one.
        const bool mainPage = c.File[7] == 'A';
        EXPECT_EQ(emf.Count(kExtTextOutW), mainPage ? 2u : 1u);
        EXPECT_GE(emf.Count(kCreateFont), 1u);
        ASSERT_FALSE(emf.Svg.empty()) << "libemf2svg reads the file";
        EXPECT_EQ(emf.SvgText(), mainPage ? std::string(c.Text) + "|koniec|" : std::string(c.Text) + "|");
        // The whole page at 96 dpi; the header's bounds name the last pixel, which the reader leaves out.
        EXPECT_EQ(emf.SvgSize(), std::make_pair(2100 * 96 / 254 - 1, 2970 * 96 / 254 - 1));
    }
    // A default-made iterator marks the end of the folder, so this counts its entries: the six
    // pages and no stray file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 6);
}

// A field's metafile picture reaches the exported page: read back, the page shows its colours.
TEST(TMPrinterEmf, FieldMetafilePictureShowsOnTheExportedPage)
{
    TTempDir dir;
    TMetafile picture;
    picture.LoadFromBytes(metafile_test::MakeEmf());
    auto band = MakeBand(1, 1);
    // The 600 x 200 cell matches the rectangle the band is placed in below, 854 - 254 by 454 -
    // 254.
    band->Columns()->GetColumns(0)->SetWidth(600);
    band->Rows()->GetRows(0)->SetHeight(200);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->Picture()->SetGraphic(&picture);
    f->SetPPI(48); // twice its size: 80 x 40 px at 96 dpi
    TMPrinter p(nullptr);
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) {
        doc->SetPageWidth(2100);
        doc->SetPageHeight(2970);
        TRect r(254, 254, 854, 454); // 96 px from the page's corner
        auto* page = new TMPrintPage(doc, nullptr);
        if (!page->AddBandImage(band.get(), r, TMPrintRecordDescription(), maLeftTop, maLeftTop, true, true))
            ADD_FAILURE() << "the band did not fit";
    };
    p.RebuildGraphicDoc();
    const std::string file = dir.Path + "/page.emf";
    p.ExportGraphicToEMF(file.c_str(), 0, -1);

    TMetafile page;
    page.LoadFromFile(file);
    TBitmap shown(page.Width(), page.Height());
    shown.Canvas()->Draw(0, 0, &page);
    TCanvas* c = shown.Canvas();
    // The picture covers 96 to 176 px across and 96 to 136 px down. The first two points lie in
    // its left and right halves; the third, at x = 186, is just past its right edge and has to
    // stay white.
    EXPECT_EQ(c->Pixel(96 + 10, 96 + 20), clRed);
    EXPECT_EQ(c->Pixel(96 + 70, 96 + 20), clBlue);
    EXPECT_EQ(c->Pixel(96 + 90, 96 + 20), clWhite);
}

TEST(TMPrinterEmf, TextPagesAreCellsOfTheScreenFont)
{
    TTextReport r;
    TMPrinter& p = r.Printer;
    p.PrintOptions = mpoText;
    p.JobTitle = "Zadanie";
    p.PreviewTitle = " Podgląd ";
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) {
        for (int i = 0; i < 5; ++i)
            r.Line(r.NewPage(doc), 2, "wiersz" + IntToStr(i + 1));
    };
    p.RebuildTextDoc();
    const int before = EMException::Language;
    // Language 1 puts "page" in the description instead of "strona". The setting is global, so it
    // is put back right after the export.
    EMException::Language = 1;
    const std::string file = r.TempPath("t.emf");
    // Pages count from 0, so 1 is the second page, and -1 asks for the page itself rather than a
    // subpage.
    p.ExportTextToEMF(file.c_str(), 1, -1);
    EMException::Language = before;
    TEmfRead emf(file);
    // The name comes from PreviewTitle without its outer blanks, not from JobTitle.
    EXPECT_EQ(emf.Description, u"Podgl\u0105d page 2 / 5" + std::u16string(2, u'\0'));
    // 20 cells of the screen font wide (the narrower of normal and condensed), in 0.01 mm.
    TCanvas screen;
    screen.Font()->Assign(p.TextFont());
    // The cell is one eighth wider than an "x" and at least 1 px. With an "x" of 8 px it is 9 px,
    // and 20 cells are 180 * 254 / 96 = 476 tenths of a millimetre, a frame of 4760. The division
    // drops the fraction before the * 10, so the order of the steps matters.
    const int cell = std::max(screen.TextWidth("x") * 9 / 8, 1);
    EXPECT_EQ(emf.Frame.Width(), 20 * cell * 254 / 96 * 10);
    EXPECT_EQ(emf.Types.size(), emf.HeaderRecords);
    EXPECT_EQ(emf.SvgText(), "w|i|e|r|s|z|2|") << "a text page is drawn cell by cell";

    // The same frame on every run.
    p.ExportTextToEMF(r.TempPath("u.emf").c_str(), 1, -1);
    EXPECT_EQ(TEmfRead(r.TempPath("u.emf")).Frame, emf.Frame);
}

TEST(TMPrinterEmf, OutOfRangeWritesNothingAndAnUncreatableFileRaises)
{
    TTempDir dir;
    TMPrinter p(nullptr);
    AskNoPageRange(p);
    TGraphicReport report;
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) { report.Build(doc, 1); };
    p.RebuildGraphicDoc();
    const std::string file = dir.Path + "/x.emf";
    // The document has page 0 only, without subpages. The pairs are a page below the range, a page
    // above it, a subpage that does not exist, and a subpage number below -1.
    for (auto [page, sub] : { std::pair { -1, -1 }, { 1, -1 }, { 0, 0 }, { 0, -2 } })
        p.ExportGraphicToEMF(file.c_str(), page, sub);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(p.EmfDescription(p.GraphicDoc(), 0, 25), " strona 1ZB / 1") << "letters go on after Z";
    // The exception is caught by hand because its code and argument are checked as well as its
    // type.
    try {
        p.ExportGraphicToEMF((dir.Path + "/none/x.emf").c_str(), 0, -1);
        ADD_FAILURE() << "no error";
    } catch (const EMPrintError& e) {
        EXPECT_EQ(e.GetErrorCode(), 981);
        EXPECT_EQ(e.GetArgument(), dir.Path + "/none/x.emf");
    }
    // A page that does not reach the disk is an error too.
    for (bool text : { false, true }) {
        // /dev/full can be opened, but writing to it fails for lack of space. This tests an error
        // while writing, where the missing folder above tests one while creating the file.
        try {
            if (text) {
                // The text document has no pages yet. An empty one is added so that page 0 exists
                // and the export gets as far as writing.
                new TMPrintPage(p.TextDoc(), nullptr);
                p.ExportTextToEMF("/dev/full", 0, -1);
            } else {
                p.ExportGraphicToEMF("/dev/full", 0, -1);
            }
            ADD_FAILURE() << "no error, text " << text;
        } catch (const EMPrintError& e) {
            EXPECT_EQ(e.GetErrorCode(), 981);
            EXPECT_EQ(e.GetArgument(), "/dev/full");
        }
    }
}
