// Text-mode output: the ESC/P byte stream of small reports compared with golden files, the frame
// and character tables, the output buffer, and the same stream through a file, a pseudo-terminal
// standing for a serial port and a print queue of the fake printer.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/lib/print/BandFixture.h"
#include "lib/foundation/Juverror.h"
#include "lib/print/MPrinter.h"
#include "platform/rtl/RtlSettings.h"
#include "tests/lib/print/MPrinterDriverFixture.h"
#include "tests/lib/print/MPrinterTextFixture.h"
#include "platform/rtl/RtlText.h"
#include "tests/platform/ui/UiCupsFixture.h"
#include "tests/platform/ui/UiFakePrinter.h"

namespace {

// The case name is also the file name, so renaming a case means renaming its .prn file.
std::string GoldenPath(const std::string& name)
{
    return std::string(TAVREL_SOURCE_DIR) + "/tests/lib/print/fixtures/escp/" + name + ".prn";
}

// One golden file's worth of work: Setup changes the printer's properties first, then Build lays
// out the pages when the report runs. Export selects the plain text output in place of the
// printer's byte stream.
struct TGoldenCase {
    const char* Name;
    std::function<void(TMPrinter&)> Setup;
    std::function<void(TTextReport&, TMPrintDocument*)> Build;
    bool Export = false;
};

class TMPrinterGolden : public testing::TestWithParam<TGoldenCase> {};

// Mixes ASCII with Polish letters, small and capital, because those letters are where the
// character sets can part.
const char kPolish[] = "Zażółć ŹŻ";

void OneLine(TTextReport& r, TMPrintDocument* doc) { r.Line(r.NewPage(doc), 0, kPolish); }

// The text sits on a different line of each page, so the golden files also show the line feeds
// before "two", along with what separates the pages.
void TwoPages(TTextReport& r, TMPrintDocument* doc)
{
    r.Line(r.NewPage(doc), 0, "one");
    r.Line(r.NewPage(doc), 1, "two");
}

void Boxes(TTextReport& r, TMPrintDocument* doc)
{
    TMPrintPage* page = r.NewPage(doc);
    r.Box(page, 0, 0, 1);
    r.Box(page, 6, 0, 2);
}

// The form feed cases share one two-page report and differ in the FormFeed property alone, so
// their golden files differ only by where the page ends are sent. The two frame cases do the same
// for the character set.
const TGoldenCase kGolden[] = {
    { "CharsAnsi", [](TMPrinter& p) { p.CharSet = pchsAnsi; }, OneLine },
    { "CharsGeneralAscii", [](TMPrinter& p) { p.CharSet = pchsGeneralAscii; }, OneLine },
    { "CharsLatin", [](TMPrinter& p) { p.CharSet = pchsLatin; }, OneLine },
    { "CharsMazovia", [](TMPrinter& p) { p.CharSet = pchsMazovia; }, OneLine },
    { "ExportGeneralAscii", [](TMPrinter& p) { p.ExportCharSet = pchsGeneralAscii; },
        [](TTextReport& r, TMPrintDocument* doc) {
            // A second page is added after the shared one-line page so that the export has a page
            // break to write.
            OneLine(r, doc);
            r.Line(r.NewPage(doc), 0, "two");
        },
        true },
    { "FramesCp437", [](TMPrinter& p) { p.CharSet = pchsLatin; }, Boxes },
    { "FramesAnsi", [](TMPrinter& p) { p.CharSet = pchsAnsi; }, Boxes },
    { "FormFeedNo", [](TMPrinter& p) { p.FormFeed = mffNo; }, TwoPages },
    { "FormFeedLastPage", [](TMPrinter& p) { p.FormFeed = mffLastPage; }, TwoPages },
    { "FormFeedEveryPage", [](TMPrinter& p) { p.FormFeed = mffEveryPage; }, TwoPages },
    { "FormFeedNoLastPage", [](TMPrinter& p) { p.FormFeed = mffNoLastPage; }, TwoPages },
    { "SavePaperLastPage", [](TMPrinter& p) { p.SavePaper = mspLastPage; },
        [](TTextReport& r, TMPrintDocument* doc) {
            // Two equal pages are needed: the setting concerns the last page, and the first one
            // shows what a page looks like without it.
            for (int i = 0; i < 2; ++i) {
                TMPrintPage* page = r.NewPage(doc);
                r.Line(page, 0, "body");
                r.Footer(page, "foot");
            }
        } },
    { "StylesAndCondensed", [](TMPrinter&) {},
        [](TTextReport& r, TMPrintDocument* doc) {
            TMPrintPage* page = r.NewPage(doc);
            r.Line(page, 0, "ab", fsBold | fsUnderline);
            r.Line(page, 1, "cd", fsItalic);
            r.Line(page, 2, "condensed", TFontStyles(), true);
        } },
    { "CopiesAndSubpages", [](TMPrinter& p) { p.SetCopies(2); },
        [](TTextReport& r, TMPrintDocument* doc) {
            TMPrintPage* page = r.NewPage(doc);
            r.Line(page, 0, "main");
            // Passing a page as the second argument makes the new page a subpage of it, where null
            // makes a main page.
            r.Line(new TMPrintPage(doc, page), 0, "sub");
        } },
};

} // namespace

TEST_P(TMPrinterGolden, BytesMatchTheGoldenFile)
{
    const TGoldenCase& c = GetParam();
    TTextReport report;
    TMPrinter& p = report.Printer;
    c.Setup(p);
    report.Build = c.Build;
    const std::string out = report.Run(c.Export);
    const std::string path = GoldenPath(c.Name);
    // With this variable set, whatever the code prints at that moment becomes the reference. The
    // test is then skipped rather than passed, so such a run cannot be taken for a successful
    // comparison.
    if (getenv("TAVREL_WRITE_GOLDEN")) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement. Binary mode keeps the CR LF pairs as they are.
        std::ofstream(path, std::ios::binary) << out;
        GTEST_SKIP() << "written " << path;
    }
    // Both sides are turned into hex because control bytes would be unreadable in a failure
    // message.
    EXPECT_EQ(Hex(out), Hex(ReadBytes(path)));
    if (c.Export) {
        EXPECT_EQ(out.find('\x1B'), std::string::npos) << "plain text holds no escape byte";
    }
}

// The names become part of the test names, so they have to be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Escp, TMPrinterGolden, testing::ValuesIn(kGolden),
    [](const testing::TestParamInfo<TGoldenCase>& info) { return std::string(info.param.Name); });

TEST(TMPrinterText, FrameCharacters)
{
    TMPrinter p(nullptr);
    struct Case {
        TMPrintCharSet Set;
        TRect Arms; // left, top, right, bottom
        unsigned char Out;
    } cases[] = {
        { pchsLatin, TRect(1, 2, 1, 0), ' ' }, // a double arm hides the single ones, one arm alone is blank
        { pchsLatin, TRect(2, 0, 2, 0), 0xCD },
        { pchsLatin, TRect(2, 1, 2, 0), 0xCD },
        { pchsLatin, TRect(1, 0, 1, 0), 0xC4 },
        { pchsLatin, TRect(1, 1, 1, 1), 0xC5 },
        { pchsLatin, TRect(0, 2, 2, 2), 0xCC },
        { pchsLatin, TRect(0, 0, 1, 1), 0xDA },
        { pchsMazovia, TRect(2, 2, 0, 0), 0xBC },
        { pchsAnsi, TRect(1, 0, 1, 0), '-' },
        { pchsAnsi, TRect(0, 1, 0, 1), '|' },
        { pchsAnsi, TRect(2, 0, 0, 1), '+' },
        { pchsAnsi, TRect(0, 0, 0, 0), ' ' },
    };
    for (const Case& c : cases) {
        p.CharSet = c.Set;
        // The cast is needed where char is signed: 0xCD would come back negative and never equal
        // the expected value.
        EXPECT_EQ(static_cast<unsigned char>(p.FrameToChar(c.Arms)), c.Out)
            << c.Arms.Left << c.Arms.Top << c.Arms.Right << c.Arms.Bottom << " set " << c.Set;
    }
}

TEST(TMPrinterText, SpecialBufferHandlerReplacesTheDefaultButNotInPlainText)
{
    TTextReport report;
    TMPrinter& p = report.Printer;
    p.OnGetSpecialBuffer = [](TMPrinter*, AnsiString& buf, TJuvSetOfIntegers& nulls, bool& handled,
                               TMPrintSpecialBuffer kind, TFontStyles, char ch, const TRect&) {
        if (kind == psbBeginDoc) {
            buf = "<x>";
            // Positions count from 0, so 1 is the x of "<x>" and the bytes sent are '<', 00, '>'.
            // The set exists so that a handler can ask for zero bytes without putting them in the
            // text.
            nulls.Add(1); // sent as 00
            handled = true;
        } else if (kind == psbTranslateCharacter && ch == 'a') {
            // Only 'a' is taken over; 'b' is left unhandled and goes through the default table,
            // which gives "Ab" in the output.
            buf = "A";
            handled = true;
        } else
            buf = "ignored unless handled";
    };
    p.FormFeed = mffNo;
    report.Build = [](TTextReport& r, TMPrintDocument* doc) { r.Line(r.NewPage(doc), 0, "ab"); };
    const std::string printed = report.Run(false);
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end.
    EXPECT_EQ(printed.substr(0, 3), std::string("<\0>", 3));
    EXPECT_NE(printed.find("Ab\r\n"), std::string::npos);
    EXPECT_EQ(printed.find("ignored"), std::string::npos);
    const std::string plain = report.Run(true);
    EXPECT_EQ(plain.find('<'), std::string::npos);
    // In plain text the buffer for the beginning of the document is not sent, but the handler
    // still translates characters, so 'a' is 'A' here too.
    EXPECT_NE(plain.find("Ab\r\n"), std::string::npos);
}

TEST(TMPrinterText, LongPageBreakLineIsWrittenWholeWithItsLineEnd)
{
    // Every byte goes out, also past the size of the output buffer.
    for (size_t size : { size_t(1023), size_t(1024), size_t(3000) }) {
        TTextReport report;
        report.Printer.ExportPageBreak = std::string(size, '#');
        // Two pages are the least that make the export write a page break.
        report.Build = TwoPages;
        const std::string out = report.Run(true);
        EXPECT_NE(out.find(std::string(size, '#') + "\r\n"), std::string::npos) << size;
    }
}

TEST(TMPrinterText, UserBreakStopsPagesAndCopiesButEndsTheDocument)
{
    TTextReport report;
    TMPrinter& p = report.Printer;
    p.SetCopies(3);
    // The form feed after the last page is the visible sign that the document was ended properly:
    // it has to be the final byte even though the second page was dropped.
    p.FormFeed = mffLastPage;
    std::vector<std::pair<int, int>> seen;
    p.OnProgress = [&](TMPrinter*, bool& brk, int page, int copy, bool exp) {
        EXPECT_TRUE(exp);
        seen.emplace_back(page, copy);
        // The event comes before the page is written, so a break on page 1 keeps "two" out. It
        // also ends the copies: of the three asked for, only copy 0 is ever reported.
        brk = page == 1;
    };
    report.Build = TwoPages;
    const std::string out = report.Run(false);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{ { 0, 0 }, { 1, 0 } }));
    EXPECT_NE(out.find("one"), std::string::npos);
    EXPECT_EQ(out.find("two"), std::string::npos);
    EXPECT_EQ(out.back(), '\x0C');
    // The index of the current copy goes back to -1 after a broken print as well.
    EXPECT_EQ(p.TextDoc()->CopyIndex, -1);
}

TEST(TMPrinterText, SamePrintThroughFileSerialLineAndPrintQueue)
{
    TFakePrinterScope scope({ { "dots" } });
    TTextReport report;
    TMPrinter& p = report.Printer;
    p.SetCopies(2);
    report.Build = [](TTextReport& r, TMPrintDocument* doc) {
        TwoPages(r, doc);
        Boxes(r, doc);
    };
    // This run gives the reference for all the comparisons below and leaves the pages in the text
    // document, where the later prints find them.
    const std::string expected = report.Run(false);

    // A pseudo-terminal stands for the serial line named COM9.
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios raw {};
    tcgetattr(slave, &raw);
    // Raw mode stops the terminal from altering the stream; otherwise it could turn LF into CR LF
    // or act on control bytes.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // The slave stays open until the print is done: with no slave open, a read of the master
    // fails at once and the reader would stop before the port opened the line.
    TSerialPortName com9("COM9", name);
    std::string received;
    // The reading has to go on during the print: a pseudo-terminal holds only a limited number of
    // bytes, and a longer print would block with nobody reading.
    std::thread reader([&] {
        char block[512];
        for (;;) {
            const ssize_t n = read(master, block, sizeof block);
            if (n <= 0)
                break;
            received.append(block, size_t(n));
            // Leaves the loop once enough bytes are in, because the slave is still open and
            // another read would wait for ever.
            if (received.size() >= expected.size())
                break;
        }
    });
    p.PortName = "COM9";
    p.PrintTextToPort(-1, -1);
    // Closed before the join, so that after too short a print the reader gets an end or an error
    // and stops instead of hanging the test.
    close(slave);
    reader.join();
    close(master);
    EXPECT_EQ(Hex(received), Hex(expected));

    p.PortName = "dots";
    // A first page of 0 gives the same stream as -1 did above, and -1 as the last page means up to
    // the end.
    p.PrintTextToPort(0, -1);
    ASSERT_EQ(scope.Fake->RawJobs["dots"].size(), 1u);
    EXPECT_EQ(Hex(scope.Fake->RawJobs["dots"][0]), Hex(expected));

    // The indirect print goes through a temporary file to the same port; the file and its
    // folder go afterwards.
    TTmpDirScope tmp;
    p.IndirectTextPrint = true;
    p.PrintOutput = mpoPort;
    p.PrintOptions = mpoText;
    p.SmartPrint(nullptr);
    ASSERT_EQ(scope.Fake->RawJobs["dots"].size(), 2u);
    EXPECT_EQ(Hex(scope.Fake->RawJobs["dots"][1]), Hex(expected));
    EXPECT_TRUE(tmp.Empty());
}

TEST(TMPrinterText, PortFailuresAreReportedAndNothingCountsAsPrinted)
{
    TFakePrinterScope scope({ { "dots" } });
    scope.Fake->RefuseOpen = { "gone" };
    scope.Fake->RefuseFinish = { "full" };
    TTextReport report;
    TMPrinter& p = report.Printer;
    report.Build = TwoPages;
    // PrintTextToPort prints the document as it stands, so the pages are laid out by hand here.
    report.Build(report, p.TextDoc());

    const std::string regular = report.TempPath("plain-file");
    std::ofstream(regular) << "keep";
    struct Case {
        const char* Port;
        int PrintCode; // 0: EMWin32LastError for CreateFile
    } cases[] = { { "gone", 951 }, { "full", 953 }, { "/dev/nonexistent-lp", 0 }, { regular.c_str(), 0 } };
    for (const Case& c : cases) {
        p.PortName = c.Port;
        try {
            p.PrintTextToPort(0, -1);
            // Does not end the test, so the remaining ports are still tried.
            ADD_FAILURE() << c.Port << " printed";
        } catch (const EMPrintError& e) {
            // A queue that cannot be opened gives 951 and one that cannot be finished gives 953,
            // both with the cause in Inner. Paths fail earlier, in CreateFile, and come as the
            // other exception type.
            EXPECT_EQ(e.GetErrorCode(), c.PrintCode) << c.Port;
            ASSERT_TRUE(e.Inner) << c.Port;
        } catch (const EMWin32LastError& e) {
            EXPECT_EQ(c.PrintCode, 0) << c.Port;
            EXPECT_EQ(e.GetApiName(), "CreateFile");
        }
    }
    EXPECT_TRUE(scope.Fake->RawJobs.empty());
    EXPECT_EQ(ReadBytes(regular), "keep") << "a regular file is never a port";

    p.IndirectTextPrint = true;
    p.PrintOutput = mpoPort;
    p.PrintOptions = mpoText;
    p.PortName = regular;
    TTmpDirScope tmp;
    // In the indirect print the failure shows when the temporary file is copied to the port, so
    // the code is 982 with the port's name.
    EXPECT_EQ(PrintErrorOf([&] { p.SmartPrint(nullptr); }), std::make_pair(982, AnsiString(regular)));
    EXPECT_EQ(ReadBytes(regular), "keep");
    EXPECT_TRUE(tmp.Empty()) << "the temporary file goes also when the copy fails";
}

TEST(TMPrinterText, SamePrintThroughTheSpoolersRawQueue)
{
    REQUIRE_CUPS();
    TTextReport report;
    TMPrinter& p = report.Printer;
    p.CharSet = pchsMazovia;
    report.Build = [](TTextReport& r, TMPrintDocument* doc) {
        OneLine(r, doc);
        Boxes(r, doc);
    };
    const std::string expected = report.Run(false);
    // A title of its own lets the test find its job among others in the spooler.
    const std::string title = UniqueJobTitle("escp");
    p.JobTitle = title;
    p.PortName = getenv("TAVREL_CUPS_RAW_QUEUE");
    p.PrintTextToPort(0, -1);
    EXPECT_EQ(Hex(SpooledJob(title, "prn")), Hex(expected));

    p.PortName = "tavrel-no-such-queue";
    // An unknown queue of the real spooler gives the same 951 as a refused open in the fake
    // printer.
    EXPECT_EQ(PrintErrorOf([&] { p.PrintTextToPort(0, -1); }).first, 951);
}

TEST(TMPrinterText, PrinterChoiceAndPageSizeFromTheSpooler)
{
    REQUIRE_CUPS();
    TPrinter* spooler = Printer();
    const auto& names = spooler->Printers();
    const AnsiString raw = getenv("TAVREL_CUPS_RAW_QUEUE");
    const int rawIndex = int(std::find(names.begin(), names.end(), raw) - names.begin());
    // A name that was not found gives an index equal to the size, so this also stops the test when
    // the queue is absent.
    ASSERT_LT(rawIndex, int(names.size()));
    // Printer() is shared by the whole process, so the selection is noted here and put back at the
    // end.
    const int before = spooler->PrinterIndex();
    TPrivateSettings settings;
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("Software\\Velmor\\Jw5Print\\RunTime\\Config", true));
        reg.WriteString("Driver", " " + UpperCase(raw) + " ");
    }
    TMPrinter p(nullptr);
    p.ReadConfig();
    EXPECT_EQ(spooler->PrinterIndex(), rawIndex);
    EXPECT_TRUE(p.IsAvaiablePrinter(false));
    p.SetDeadMarginLeft(10);
    p.SetDeadMarginRight(0);
    p.AdjustGraphicDoc();
    // Widened to 64 bits before the multiplication, so a large pixel count cannot overflow; the
    // division then drops the fraction.
    const int width = int(int64_t(spooler->PageWidth()) * 254 / spooler->XPPI());
    EXPECT_EQ(p.GraphicDoc()->PageWidth(), width - width * 10 / 100);
    EXPECT_GT(p.GraphicDoc()->PageWidth(), 1700);
    spooler->SetPrinterIndex(before);
}
