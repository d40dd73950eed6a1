// Printing through the printer driver: job titles, copies, sheets, user breaks and refused jobs
// on a fake printer object; a two-page report through Qt's PDF output and the spooler's PDF
// queue read back with pdftotext.

#include <regex>

#include <gtest/gtest.h>

#include "tests/lib/print/BandFixture.h"
#include "lib/print/MPrinter.h"
#include "tests/lib/print/MPrinterDriverFixture.h"
#include "tests/lib/print/MPrinterTextFixture.h"
#include "tests/platform/ui/UiCupsFixture.h"
#include "tests/platform/ui/UiFakePrinter.h"

namespace {

// One fake printer. An empty list takes its place further down, where printing is expected to fail
// because there is no printer at all.
std::vector<TFakePrinterModel> Laser() { return { { "Laser", 600, 600, 4800, 6800 } }; }

// The -1 defaults mean "word not found". The pattern in BoxOf matches digits and dots only, so a
// box that was really read is never negative and callers can test for >= 0.
struct TWordBox {
    double XMin = -1, YMin = -1;
};

/// The first box of `word` in pdftotext's -bbox output.
TWordBox BoxOf(const std::string& bbox, const std::string& word)
{
    std::smatch m;
    // The word goes into the pattern as it is, so it must hold no regex characters. The pattern
    // expects xMin and yMin as the first two attributes, in that order, and skips the rest of the
    // tag.
    const std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>" + word + "</word>");
    if (!std::regex_search(bbox, m, re))
        return {};
    return { std::stod(m[1]), std::stod(m[2]) };
}

/// Checks a two-page report read back from a PDF: texts, page count, and 100 mm between the two
/// words of a line.
void ExpectTwoPageReport(const std::string& pdf)
{
    // The final "-" makes pdftotext write to standard output, which Output() collects. If the
    // command cannot run, the text is empty and the searches below fail. The single quotes keep
    // the path one shell word, so the path itself must not contain a quote.
    const std::string text = Output("pdftotext -layout '" + pdf + "' -");
    EXPECT_NE(text.find("jeden"), std::string::npos) << text;
    EXPECT_NE(text.find("dwa"), std::string::npos) << text;
    // pdftotext closes every page with a form feed, so two pages give two of them.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2) << "pages";
    // Only page 1 is read for positions: "koniec" stands on both pages, and its distance has to be
    // measured on the page that has "jeden".
    const std::string bbox = Output("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
    const TWordBox first = BoxOf(bbox, "jeden"), second = BoxOf(bbox, "koniec");
    // A missing word would leave -1 in the box and make the distance meaningless. The assertion
    // leaves only this helper; the calling test goes on.
    ASSERT_GE(first.XMin, 0) << bbox;
    ASSERT_GE(second.XMin, 0) << bbox;
    // The report puts the words at x 200 and 1200 in tenths of a millimetre, 1000 units or 100 mm
    // apart. That is 100 / 25.4 * 72 = 283.5 points, and the tolerance of 1.5 points is about half
    // a millimetre.
    EXPECT_NEAR(second.XMin - first.XMin, 100 / 25.4 * 72, 1.5) << "100 mm in points";
    EXPECT_NEAR(second.YMin, first.YMin, 0.5);
}

} // namespace

TEST(TMPrinterDriver, JobTitlesOneJobPerCopy)
{
    // Begun lists the expected "begin" entries of the fake printer's log, one for each copy, in
    // order.
    struct Case {
        const char* Title;
        int Copies;
        std::vector<AnsiString> Begun;
    };
    // The outer blanks go and the Polish letters lose their marks, so "  Raport Łódź " starts the
    // job "Raport Lodz". A single copy keeps the bare title; three copies become three jobs
    // numbered from _1_of_3 to _3_of_3.
    const Case cases[] = {
        { "  Raport Łódź ", 1, { "begin Raport Lodz" } },
        { "Faktura", 3, { "begin Faktura_1_of_3", "begin Faktura_2_of_3", "begin Faktura_3_of_3" } },
        // A title naming a file in an existing folder stays a title.
        { "/tmp/wydruk.prn", 1, { "begin /tmp/wydruk.prn" } },
    };
    for (const Case& c : cases) {
        TFakePrinterScope scope(Laser());
        TMPrinter p(nullptr);
        TGraphicReport report;
        report.Build(p.GraphicDoc(), 1);
        p.JobTitle = c.Title;
        p.SetCopies(c.Copies);
        // The range 0 to -1 stands for the whole document.
        p.PrintGraphicToDriver(0, -1);
        std::vector<AnsiString> begun;
        // rfind with position 0 can match only at the start of the line, so this picks the "begin"
        // entries and passes over "page" and "end".
        for (const auto& line : scope.Fake->Log)
            if (line.rfind("begin ", 0) == 0)
                begun.push_back(line);
        EXPECT_EQ(begun, c.Begun) << c.Title;
        // Each copy is a job of its own and has to be closed by its own "end".
        EXPECT_EQ(std::count(scope.Fake->Log.begin(), scope.Fake->Log.end(), "end"), c.Copies);
        EXPECT_FALSE(std::filesystem::exists("/tmp/wydruk.prn"));
    }
}

TEST(TMPrinterDriver, SheetsSubpagesAndUserBreak)
{
    TFakePrinterScope scope(Laser());
    TMPrinter p(nullptr);
    TGraphicReport report;
    // Each page prints as itself and its two subpages, 2 * 3 = 6 sheets. The log has "page" only
    // between sheets, so six sheets show as five entries.
    report.Build(p.GraphicDoc(), 2, 2);
    std::vector<int> copyIndexes;
    p.OnProgress = [&](TMPrinter*, bool&, int, int, bool) { copyIndexes.push_back(p.GraphicDoc()->CopyIndex); };
    p.JobTitle = "r";
    p.PrintGraphicToDriver(0, -1);
    // Two pages with two subpages each: six sheets.
    EXPECT_EQ(scope.Fake->Log, (std::vector<AnsiString>{ "begin r", "page", "page", "page", "page", "page", "end" }));
    EXPECT_EQ(p.GraphicDoc()->CopyIndex, -1);

    scope.Fake->Log.clear();
    p.SetCopies(2);
    // The handler asks for a break when page is 1. Three sheets, and so two "page" entries, come
    // out by then. A user break still closes the job with "end", not "abort", and the second copy
    // is never begun.
    p.OnProgress = [](TMPrinter*, bool& brk, int page, int, bool) { brk = page == 1; };
    p.PrintGraphicToDriver(0, -1);
    EXPECT_EQ(scope.Fake->Log, (std::vector<AnsiString>{ "begin r_1_of_2", "page", "page", "end" }))
        << "the first page and its subpages, then no further copy";
}

TEST(TMPrinterDriver, RefusedJobsAndPaintingErrorsRaise)
{
    TFakePrinterScope scope(Laser());
    TMPrinter p(nullptr);
    TGraphicReport report;
    report.Build(p.GraphicDoc(), 1);
    p.JobTitle = "r";
    p.SetCopies(2);
    // A job refused at the start leaves its "begin" in the log, with neither "end" nor "abort"
    // after it.
    scope.Fake->RefuseJobs = true;
    EXPECT_THROW(p.PrintGraphicToDriver(0, -1), EPrinter);
    EXPECT_EQ(scope.Fake->Log, std::vector<AnsiString>{ "begin r_1_of_2" }) << "no second copy";

    // The spooler refuses the pages at the end of the job: an error, and no further copy.
    scope.Fake->RefuseJobs = false;
    scope.Fake->RefuseAtEnd = true;
    scope.Fake->Log.clear();
    EXPECT_THROW(p.PrintGraphicToDriver(0, -1), EPrinter);
    EXPECT_EQ(scope.Fake->Log, (std::vector<AnsiString>{ "begin r_1_of_2", "end" }));
    // CopyIndex has to return to -1 when printing ends in an exception too, not only after a
    // normal return.
    EXPECT_EQ(p.GraphicDoc()->CopyIndex, -1);
    // Text printing has to report the late refusal as well. This report has a TMPrinter of its
    // own, but its job reaches the same fake printer.
    TTextReport refused;
    refused.Line(refused.NewPage(refused.Printer.TextDoc()), 0, "x");
    EXPECT_THROW(refused.Printer.PrintTextToDriver(0, -1), EPrinter);
    // The refusal is switched off first, so that the next exception can come only from the
    // progress handler.
    scope.Fake->RefuseAtEnd = false;

    scope.Fake->Log.clear();
    // An exception from the handler passes through to the caller, and the open job is dropped with
    // "abort" instead of being finished with "end".
    p.OnProgress = [](TMPrinter*, bool&, int, int, bool) { throw Exception("boom"); };
    EXPECT_THROW(p.PrintGraphicToDriver(0, -1), Exception);
    EXPECT_EQ(scope.Fake->Log, (std::vector<AnsiString>{ "begin r_1_of_2", "abort" }));
    EXPECT_EQ(p.GraphicDoc()->CopyIndex, -1);

    // From here on there is no printer to choose. Graphic and text printing both have to fail with
    // code 952 and an empty argument.
    TFakePrinterScope none({});
    EXPECT_EQ(PrintErrorOf([&] { p.PrintGraphicToDriver(0, -1); }), std::make_pair(952, AnsiString()));
    TTextReport text;
    text.Line(text.NewPage(text.Printer.TextDoc()), 0, "x");
    EXPECT_EQ(PrintErrorOf([&] { text.Printer.PrintTextToDriver(0, -1); }), std::make_pair(952, AnsiString()));
}

TEST(TMPrinterDriver, SmartPrintSendsTheChosenDocumentToTheDriver)
{
    TFakePrinterScope scope(Laser());
    TTextReport text;
    TMPrinter& p = text.Printer;
    p.JobTitle = "t";
    // Both kinds of document are allowed, so DriverPrefersText decides. The assertion in
    // OnBuildDoc checks that the text document is the one asked for.
    p.PrintOptions = mpoBoth;
    p.DriverPrefersText = true;
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) {
        ASSERT_TRUE(doc->TextMode());
        text.Line(text.NewPage(doc), 0, "one");
        text.Line(text.NewPage(doc), 1, "two");
    };
    p.SmartPrint(nullptr);
    EXPECT_EQ(scope.Fake->Log, (std::vector<AnsiString>{ "begin t", "page", "end" }));
    EXPECT_EQ(p.TextDoc()->CopyIndex, -1);

    // Without the preview: the documents are laid out anew with the settings just read.
    int configs = 0, builds = 0;
    p.OnReadConfig = [&](TObject*) { ++configs; };
    p.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) {
        ++builds;
        text.Line(text.NewPage(doc), 0, "one");
    };
    scope.Fake->Log.clear();
    p.PrintWithoutPreview();
    EXPECT_EQ(configs, 1);
    // One build, although both kinds are allowed: only the document chosen for the driver is laid
    // out.
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(p.TextDoc()->GetPageCount(), 1) << "the two old pages are gone";
    // The single new page needs no "page" entry; the log would show one if the two old pages had
    // been printed again.
    EXPECT_EQ(scope.Fake->Log, (std::vector<AnsiString>{ "begin t", "end" }));
}


TEST(TMPrinterDriver, TwoPageReportThroughQtsPdfOutput)
{
    TTempDir dir;
    const std::string pdf = dir.Path + "/report.pdf";
    // SetPrinter hands back the printer in use until now. It is kept here and set again as the
    // last step, after the inner block has destroyed the printers and reports that used the PDF
    // output.
    auto previous = SetPrinter(CreatePdfFilePrinter(pdf.c_str()));
    {
        TMPrinter p(nullptr);
        p.AvoidRasterPrinting = true; // texts stay texts that pdftotext can read
        TGraphicReport report;
        report.Build(p.GraphicDoc(), 2);
        p.PrintGraphicToDriver(0, -1);
        ExpectTwoPageReport(pdf);

        // Dead margins of 10 % across and 5 % down (1 % each before) move the page by as much of
        // the printable area.
        const std::string shifted = dir.Path + "/margins.pdf";
        // Each PDF printer writes to the one file it was made for, so the shifted report needs a
        // new printer. This leaves the first file as it was for the comparison.
        SetPrinter(CreatePdfFilePrinter(shifted.c_str()));
        p.SetDeadMarginLeft(10);
        p.SetDeadMarginTop(5);
        p.PrintGraphicToDriver(0, -1);
        // Device pixels divided by pixels per inch give inches, and 72 points make an inch. The
        // sizes are read while the PDF printer is still the current one.
        const double pointsAcross = Printer()->PageWidth() * 72.0 / Printer()->XPPI();
        const double pointsDown = Printer()->PageHeight() * 72.0 / Printer()->YPPI();
        const auto at = [](const std::string& file) {
            return BoxOf(Output("pdftotext -bbox -f 1 -l 1 '" + file + "' -"), "jeden");
        };
        const TWordBox plain = at(pdf), moved = at(shifted);
        ASSERT_GE(moved.XMin, 0);
        // The margin grows from 1 % to 10 %, so the word moves by the difference, 9 % of the
        // width: 45 points on a printable width of 500. Downwards it is 5 - 1 = 4 %.
        EXPECT_NEAR(moved.XMin - plain.XMin, pointsAcross * 0.09, 1.0);
        EXPECT_NEAR(moved.YMin - plain.YMin, pointsDown * 0.04, 1.0);

        const std::string textPdf = dir.Path + "/text.pdf";
        SetPrinter(CreatePdfFilePrinter(textPdf.c_str()));
        TTextReport text;
        text.Line(text.NewPage(text.Printer.TextDoc()), 0, "tekst");
        text.Line(text.NewPage(text.Printer.TextDoc()), 1, "drugi");
        text.Printer.PrintTextToDriver(0, -1);
        const std::string out = Output("pdftotext '" + textPdf + "' -");
        EXPECT_NE(out.find("tekst"), std::string::npos) << out;
        EXPECT_NE(out.find("drugi"), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 2);
    }
    SetPrinter(std::move(previous));
}

TEST(TMPrinterDriver, TwoPageReportThroughTheSpoolersPdfQueue)
{
    REQUIRE_CUPS();
    TPrinter* spooler = Printer();
    const auto& names = spooler->Printers();
    const AnsiString queue = getenv("TAVREL_CUPS_PDF_QUEUE");
    // A missing name makes find return end(), so the index equals the number of printers and the
    // assertion below stops the test before a wrong queue is selected.
    const int index = int(std::find(names.begin(), names.end(), queue) - names.begin());
    ASSERT_LT(index, int(names.size()));
    // Printer() is shared by the whole process, so the selected queue is remembered and put back
    // before the results are checked.
    const int before = spooler->PrinterIndex();
    spooler->SetPrinterIndex(index);
    TMPrinter p(nullptr);
    p.AvoidRasterPrinting = true;
    TGraphicReport report;
    report.Build(p.GraphicDoc(), 2);
    // The spooled file is looked up by title, so the title has to differ from those of other jobs
    // in the queue.
    const std::string title = UniqueJobTitle("driver");
    p.JobTitle = title.c_str();
    p.PrintGraphicToDriver(0, -1);
    // A queue that takes no jobs: the report is not printed, and says so.
    if (const char* refusing = getenv("TAVREL_CUPS_REFUSING_QUEUE")) {
        spooler->SetPrinterIndex(int(std::find(names.begin(), names.end(), AnsiString(refusing)) - names.begin()));
        EXPECT_THROW(p.PrintGraphicToDriver(0, -1), EPrinter);
        EXPECT_EQ(p.GraphicDoc()->CopyIndex, -1);
    }
    spooler->SetPrinterIndex(before);
    const std::string bytes = SpooledJob(title, "pdf");
    ASSERT_FALSE(bytes.empty()) << "the job never reached the queue";
    TTempDir dir;
    const std::string pdf = dir.Path + "/job.pdf";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // pdftotext opens it.
    std::ofstream(pdf, std::ios::binary) << bytes;
    ExpectTwoPageReport(pdf);
}
