// Export types: what is offered for each report kind, registration and the PDF handlers, the
// names of exported files, and the PDF exports through a host handler that writes with Qt's PDF
// output.

#include <sys/stat.h>

#include <regex>

#include <gtest/gtest.h>

#include "lib/foundation/Juverror.h"
#include "lib/print/MPrinter.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/ui/UiFileDialogs.h"
#include "tests/lib/print/MPrinterDriverFixture.h"
#include "tests/lib/print/MPrinterTextFixture.h"
#include "tests/platform/ui/UiFakePrinter.h"

namespace {

// GetExportType returns an empty name past the last offered type, which ends the loop. A position
// in this list is also the index that RunExportType takes.
std::vector<AnsiString> Offered(const TMPrinter& p)
{
    std::vector<AnsiString> names;
    for (int i = 0; !p.GetExportType(i).empty(); ++i)
        names.push_back(p.GetExportType(i));
    return names;
}

/// A host's PDF handler: prints the range through the window layer's PDF output to the file.
void PdfThroughQt(TMPrinter* p, const AnsiString& file, int from, int to, bool textMode)
{
    // The file becomes the output of the current printer just for this call, and the printer used
    // before is set again afterwards.
    auto previous = SetPrinter(CreatePdfFilePrinter(file));
    if (textMode)
        p->PrintTextToDriver(from, to);
    else
        p->PrintGraphicToDriver(from, to);
    SetPrinter(std::move(previous));
}

/// Answers every file dialog with `path` and keeps the dialog's settings.
struct TDialogAnswer {
    explicit TDialogAnswer(std::string path)
    {
        SetFileDialogHook([this, path](TFileDialogProbe& probe) {
            StartName = probe.FileName;
            Options = probe.Dialog->Options();
            // An empty path stands for a user who cancels the dialog.
            if (path.empty())
                probe.Cancel();
            else
                probe.Accept(path);
        });
    }
    ~TDialogAnswer() { SetFileDialogHook(nullptr); }
    AnsiString StartName;
    TOpenOptions Options;
};

} // namespace

TEST(TMPrinterExport, OfferedTypesFollowThePrintOptionsAndThePdfHandlers)
{
    TMPrinter p(nullptr);
    p.PrintOptions = mpoText;
    EXPECT_EQ(Offered(p), (std::vector<AnsiString>{ "EMF", "Tekst do przeglądania", "Plik dla drukarki igłowej" }));
    p.PrintOptions = mpoGraphic;
    EXPECT_EQ(Offered(p), (std::vector<AnsiString>{ "EMF" }));

    // The e-mail type exists exactly while both handlers are set, whichever comes first.
    p.SetOnSendPdfInEmail([](TMPrinter*, const AnsiString&) {});
    EXPECT_EQ(Offered(p), (std::vector<AnsiString>{ "EMF" }));
    p.SetOnPDFPrint(PdfThroughQt);
    EXPECT_EQ(Offered(p), (std::vector<AnsiString>{ "EMF", "PDF", "PDF na e-mail" }));
    p.SetOnSendPdfInEmail([](TMPrinter*, const AnsiString&) {});
    EXPECT_EQ(Offered(p), (std::vector<AnsiString>{ "EMF", "PDF", "PDF na e-mail" })) << "replacing keeps the type";
    // Without the PDF handler there is nothing to mail, so both PDF types go, although the e-mail
    // handler is still set.
    p.SetOnPDFPrint(nullptr);
    EXPECT_EQ(Offered(p), (std::vector<AnsiString>{ "EMF" }));
    // EMF is taken out for the rest of the test, so the lists below start with the text types.
    p.UnregisterExportType(ExportHandler(&p, &TMPrinter::DefaultExportToEMF));

    // Registering a handler again renames it in place; the host's own types come after.
    p.PrintOptions = mpoBoth;
    int runs = 0;
    struct THost : TObject {
        // A local class cannot use the local variables of the function around it, so the counter
        // is reached through a pointer.
        int* Runs;
        void Run(TObject*) { ++*Runs; }
    } host;
    host.Runs = &runs;
    p.RegisterExportType(ExportHandler(&host, &THost::Run), "Własny", mpoBoth);
    // This handler is already registered under its default name. Only the name changes; the type
    // stays first and is not added a second time.
    p.RegisterExportType(ExportHandler(&p, &TMPrinter::DefaultExportTextToFile), "Tekst", mpoText);
    EXPECT_EQ(Offered(p), (std::vector<AnsiString>{ "Tekst", "Plik dla drukarki igłowej", "Własny" }));
    // Index 2 is the host's own type, which adds 1 to runs. Index 3 is past the end and has to do
    // nothing.
    p.RunExportType(2);
    p.RunExportType(3); // none
    EXPECT_EQ(runs, 1);
    p.UnregisterExportType(ExportHandler(&p, &TMPrinter::DefaultPrintTextToFile));
    EXPECT_EQ(Offered(p), (std::vector<AnsiString>{ "Tekst", "Własny" }));

    // Handlers given only their code are types of their own; a copy is the same type.
    TMPrinterExportHandler first, second;
    first.Code = [&](TObject*) { runs += 10; };
    second.Code = [&](TObject*) { runs += 100; };
    p.RegisterExportType(first, "Pierwszy", mpoBoth);
    p.RegisterExportType(second, "Drugi", mpoBoth);
    EXPECT_EQ(Offered(p), (std::vector<AnsiString>{ "Tekst", "Własny", "Pierwszy", "Drugi" }));
    // Copies of a handler built from Code alone have to compare equal, while first and second,
    // built apart, have to differ.
    const TMPrinterExportHandler copy = first;
    p.RegisterExportType(copy, "Pierwszy 2", mpoBoth);
    p.RunExportType(2);
    // Index 2 still runs the first handler after the renaming: 1 + 10 = 11. A result of 101 would
    // mean that the second one had moved into its place.
    EXPECT_EQ(runs, 11);
    p.UnregisterExportType(copy);
    EXPECT_EQ(Offered(p), (std::vector<AnsiString>{ "Tekst", "Własny", "Drugi" }));
    p.ClearExportTypes();
    EXPECT_TRUE(Offered(p).empty());
}

TEST(TMPrinterExport, EnglishNamesWhenTheLanguageIsEnglish)
{
    const int before = EMException::Language;
    EMException::Language = 1;
    TMPrinter p(nullptr);
    p.PrintOptions = mpoText;
    // The language is put back before the names are read, so the test also shows that they are
    // settled by then and do not follow later changes.
    EMException::Language = before;
    EXPECT_EQ(Offered(p), (std::vector<AnsiString>{ "EMF", "Plain text", "Dot printer format" }));
}

TEST(TMPrinterExport, FileNames)
{
    // Page and Subpage count from 0, and a Subpage of -1 means the page itself, which gets the
    // letter A only when HasSubpages is true.
    struct Case {
        int Page, Subpage;
        bool HasSubpages;
        const char* Expected;
    };
    // The letters count Subpage + 1 from A = 0, and each leading Z stands for 25. Subpage 24 gives
    // 25, a single Z; 25 gives 26 = 25 + 1, ZB; 52 gives 53 = 25 + 25 + 3, ZZD. No two subpages
    // share a name.
    const Case cases[] = {
        { 0, -1, false, "/x/out0001.emf" },
        { 11, -1, false, "/x/out0012.emf" },
        { 9998, -1, false, "/x/out9999.emf" },
        { 12344, -1, false, "/x/out12345.emf" }, // not out2345.emf, which page 2345 writes
        { 2, -1, true, "/x/out0003A.emf" },
        { 2, 0, true, "/x/out0003B.emf" },
        { 2, 1, true, "/x/out0003C.emf" },
        { 2, 24, true, "/x/out0003Z.emf" },
        { 2, 25, true, "/x/out0003ZB.emf" }, // letters go on after Z, never "[", "/" or NUL
        { 2, 49, true, "/x/out0003ZZ.emf" },
        { 2, 52, true, "/x/out0003ZZD.emf" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMPrinter::ExportPageFileName("/x/out.emf", c.Page, c.Subpage, c.HasSubpages), c.Expected);

    TMPrinter p(nullptr);
    // Each character unfit for a file name becomes one underscore, so the nine between "c" and "d"
    // give nine. An empty title falls back to a fixed name, as checked below.
    p.JobTitle = "a/b:c*<>|\"'&^\\d";
    EXPECT_TRUE(std::regex_match(p.DefaultPdfFileName(), std::regex("a_b_c_________d_[0-9]{17}\\.pdf")))
        << p.DefaultPdfFileName();
    p.JobTitle = "";
    EXPECT_TRUE(std::regex_match(p.DefaultPdfFileName(), std::regex("Tavrel_7_[0-9]{17}\\.pdf")));
}

TEST(TMPrinterExport, PdfThroughTheHostsHandlerAndTheSaveDialog)
{
    TFakePrinterScope scope({ { "Laser", 600, 600, 4800, 6800 } });
    TTempDir dir;
    TMPrinter p(nullptr);
    AskNoPageRange(p);
    p.AvoidRasterPrinting = true;
    p.JobTitle = "Raport";
    TGraphicReport report;
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) { report.Build(doc, 2); };
    p.SetOnPDFPrint(PdfThroughQt);
    p.RebuildGraphicDoc();

    {
        // This answer has its own block because its destructor clears the hook. If it lived on, it
        // would later remove the hook of the answer that follows.
        TDialogAnswer cancel("");
        // Type 0 is EMF and type 1 is PDF, which is offered because the PDF handler is set.
        p.RunExportType(1);
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path));
    }
    const std::string pdf = dir.Path + "/raport.pdf";
    TDialogAnswer answer(pdf);
    p.RunExportType(1);
    EXPECT_TRUE(std::regex_match(answer.StartName, std::regex("Raport_[0-9]{17}\\.pdf")));
    EXPECT_TRUE(answer.Options.count(ofOverwritePrompt)) << "an existing file is not replaced unasked";
    const std::string text = Output("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("jeden"), std::string::npos) << text;
    EXPECT_NE(text.find("dwa"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2);

    const std::string again = dir.Path + "/bez.pdf";
    // No dialog is needed here, as the path is given directly. The text has to be the same as that
    // of the file saved through the dialog.
    p.ExportToPDFWithoutPreview(again.c_str());
    EXPECT_EQ(Output("pdftotext '" + again + "' -"), text);
}

TEST(TMPrinterExport, MailPdfIsMadeInAPrivateFolderAndRemovedAfterSending)
{
    TFakePrinterScope scope({ { "Laser", 600, 600, 4800, 6800 } });
    TMPrinter p(nullptr);
    AskNoPageRange(p);
    p.AvoidRasterPrinting = true;
    TGraphicReport report;
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) { report.Build(doc, 1); };
    p.SetOnPDFPrint(PdfThroughQt);
    AnsiString sent, text;
    mode_t folderMode = 0;
    p.SetOnSendPdfInEmail([&](TMPrinter*, const AnsiString& file) {
        sent = file;
        // The file is read inside the handler because it is removed once the handler has returned.
        text = Output("pdftotext '" + file + "' -");
        struct stat st {};
        stat(std::filesystem::path(file).parent_path().c_str(), &st);
        // The mask keeps the permission bits and drops the file type, so the value can be compared
        // with 0700, access for the owner alone.
        folderMode = st.st_mode & 0777;
    });
    p.RunExportType(2);
    // An empty name would mean that the handler never ran, and the checks of the file and its
    // folder would prove nothing.
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(text.find("jeden"), std::string::npos) << text;
    EXPECT_EQ(folderMode, 0700u);
    EXPECT_NE(std::filesystem::path(sent).parent_path(), "/tmp");
    EXPECT_FALSE(std::filesystem::exists(sent));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(sent).parent_path()));

    // A temporary folder with Polish letters in its name: the handlers get the name in cp1250.
    TTmpDirScope tmp(reinterpret_cast<const char*>(u8"tymczasowe-żółw"));
    bool existed = false;
    p.SetOnSendPdfInEmail([&](TMPrinter*, const AnsiString& file) {
        sent = file;
        // Checked during the call, while the file is still there. FileExists is given the name
        // exactly as the handler received it.
        existed = FileExists(file);
    });
    p.RunExportType(2);
    EXPECT_TRUE(existed) << sent;
    // The bytes BF, F3 and B3 are ż, ó and ł in cp1250. In UTF-8, the form in which the folder was
    // made, each letter takes two bytes.
    EXPECT_NE(sent.find("tymczasowe-\xBF\xF3\xB3w/"), std::string::npos) << sent;
    EXPECT_TRUE(tmp.Empty());
}

TEST(TMPrinterExport, TextExportsWriteTheChosenFile)
{
    TTextReport r;
    TMPrinter& p = r.Printer;
    p.PrintOptions = mpoText;
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) { r.Line(r.NewPage(doc), 0, "wiersz"); };
    // TempPath also notes the names, so the report's destructor deletes both files.
    const std::string txt = r.TempPath("a.txt"), prn = r.TempPath("a.prn");
    {
        TDialogAnswer answer(txt);
        // With mpoText, type 1 is the plain text and type 2 the file for the dot printer. The
        // document was not built beforehand, so the export has to get its page through OnBuildDoc.
        p.RunExportType(1);
    }
    {
        TDialogAnswer answer(prn);
        p.RunExportType(2);
        EXPECT_TRUE(answer.Options.count(ofOverwritePrompt));
    }
    EXPECT_NE(ReadBytes(txt).find("wiersz"), std::string::npos);
    EXPECT_NE(ReadBytes(prn).find("wiersz"), std::string::npos);
    EXPECT_NE(ReadBytes(prn), ReadBytes(txt)) << "the dot-printer file carries control codes";
}
