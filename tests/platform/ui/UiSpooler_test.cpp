// The printer objects against a spooler that stalls: a scheduler of the test's own, stopped
// (SIGSTOP) at the step under test and resumed afterwards, with the spooler's time limit at 2 s. A
// PDF file is written without the spooler; a page job and a raw job give up within the limit; the
// listing, the choice of a printer and the set-up dialog tell the user that the spooler does not
// answer and go on with what they know. A watchdog resumes the scheduler after 12 s, so a call
// that waits for the whole stall fails the test instead of holding the run.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/UiPrinter.h"
#include "tests/platform/ui/UiCupsFixture.h"
#include "tests/platform/ui/UiPrivateSettings.h"
#include "tests/platform/ui/UiPrivateSpooler.h"
#include "tests/platform/ui/UiSpoolerWatchdog.h"
#include "tests/platform/ui/UiStalledSpooler.h"

namespace {

using TClock = std::chrono::steady_clock;

// A call that gives up on the stalled spooler: its request's wait, a cancel's, and slack for a
// loaded machine.
constexpr double kGivesUpWithin = 2 * kTestSpoolerTimeout + 2.5;

double SecondsSince(TClock::time_point AStart)
{
    return std::chrono::duration<double>(TClock::now() - AStart).count();
}

// Runs the call; the text of the EPrinter it raised ("" when none) and how long it took.
template <class TCall> std::string FailureOf(TCall ACall, double& ATook)
{
    const auto start = TClock::now();
    std::string told;
    try {
        ACall();
    } catch (const EPrinter& e) {
        told = e.Message;
    }
    ATook = SecondsSince(start);
    return told;
}

int IndexOf(const std::vector<AnsiString>& names, const AnsiString& name)
{
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : int(it - names.begin());
}

} // namespace

TEST_F(TStalledSpooler, PdfFileIsWrittenWithoutTheSpooler)
{
    Stall();
    const std::string file = Spooler.Socket() + ".pdf";
    SetPrinter(CreatePdfFilePrinter(file));
    TPrinter* p = Printer();
    p->Title = "Raport";
    p->BeginDoc();
    ASSERT_TRUE(p->Printing());
    p->Canvas()->TextOut(100, 100, "Strona 1");
    p->EndDoc();
    EXPECT_FALSE(Resume()) << "the PDF waited on the stopped spooler until the test resumed it";
    std::ifstream in(file, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    EXPECT_TRUE(Shown.Texts.empty());
}

// The queues were listed and the page known before the stall: the job asks only for itself, and
// the spooler may still make the job it did not answer.
TEST_F(TStalledSpooler, PageJobGivesUpWithinTheLimit)
{
    TPrinter* p = Printer();
    p->SetPrinterIndex(IndexOf(p->Printers(), "tavrel-pdf"));
    ASSERT_GT(p->PageWidth(), 0);
    Stall();
    double took = 0;
    const std::string told = FailureOf(
        [p] {
            p->Title = "strony";
            p->BeginDoc();
            p->Canvas()->TextOut(100, 100, "Strona 1");
            p->EndDoc();
        },
        took);
    EXPECT_FALSE(Resume()) << "the page job waited on the stopped spooler until the test resumed it";
    EXPECT_LT(took, kGivesUpWithin);
    EXPECT_NE(told.find("na kolejce \"tavrel-pdf\": bufor wydruku nie odpowiedział w ciągu 2 s; bufor wydruku może "
                        "jeszcze założyć to zadanie"),
        std::string::npos)
        << told;
    EXPECT_FALSE(p->Printing());
}

// The queue's page is not answered: the user is told, and the job drawn on the default page is
// not sent to the spooler that has just kept the user waiting.
TEST_F(TStalledSpooler, PageJobAfterAnUnansweredPageWaitsOnce)
{
    TPrinter* p = Printer();
    const int raw = IndexOf(p->Printers(), "tavrel-raw");
    ASSERT_GE(raw, 0);
    p->SetPrinterIndex(raw);
    Stall();
    const auto start = TClock::now();
    p->Title = "strony";
    p->BeginDoc();
    p->Canvas()->TextOut(100, 100, "Strona 1");
    const double drawn = SecondsSince(start);
    double took = 0;
    const std::string told = FailureOf([p] { p->EndDoc(); }, took);
    EXPECT_FALSE(Resume()) << "the page job waited on the stopped spooler until the test resumed it";
    EXPECT_LT(drawn, kGivesUpWithin);
    EXPECT_LT(took, kTestSpoolerTimeout) << "the job waited on the spooler again";
    EXPECT_NE(told.find("Nie wysłano zadania \"strony\" na kolejkę \"tavrel-raw\""), std::string::npos) << told;
    EXPECT_NE(told.find("przed chwilą nie odpowiedział"), std::string::npos) << told;
    EXPECT_FALSE(p->Printing());
    ExpectToldOnce("strona drukarki \"tavrel-raw\" jest przyjęta jako A4");
}

// The process's first print is a raw job to a named queue: nothing is listed for it. The queue's
// options are asked for first, over the job's connection: a queue the spooler does not know is
// refused at once, and a stalled spooler is given up on after one wait, before any job is made.
TEST_F(TStalledSpooler, RawJobToANamedQueueListsNothing)
{
    struct Case {
        const char* Queue;
        bool Stalled;
        const char* Told;
        double Within;
    };
    for (const Case& c : {
             Case { "tavrel-no-such-queue", false,
                 "Nie założono zadania \"surowe\" na kolejce \"tavrel-no-such-queue\": drukarka lub klasa nie istnieje",
                 3 },
             Case { "tavrel-raw", true,
                 "Nie założono zadania \"surowe\" na kolejce \"tavrel-raw\": bufor wydruku nie odpowiedział w ciągu 2 s "
                 "(czekano łącznie ",
                 kTestSpoolerTimeout + 3.0 } }) {
        SCOPED_TRACE(c.Queue);
        if (c.Stalled)
            Stall();
        double took = 0;
        const std::string told = FailureOf([&c] { TPrinterPort::Open(c.Queue, "surowe"); }, took);
        EXPECT_FALSE(Resume()) << "the raw job waited on the stopped spooler until the test resumed it";
        EXPECT_LT(took, c.Within);
        EXPECT_EQ(told.rfind(c.Told, 0), 0u) << told;
        EXPECT_EQ(told.find("może jeszcze"), std::string::npos) << "no job was made: " << told;
    }
    EXPECT_TRUE(Shown.Texts.empty()) << "no listing, so nothing to tell: " << Shown.Texts[0];
}

TEST_F(TStalledSpooler, ListingTellsTheUserAndKeepsWhatItKnows)
{
    Stall();
    // The user reads the message longer than the limit: the next question of the same step is
    // not asked of the spooler again.
    Shown.ReadFor = std::chrono::milliseconds(kTestSpoolerTimeout * 1000 + 500);
    auto start = TClock::now();
    EXPECT_TRUE(Printer()->Printers().empty());
    Shown.ReadFor = std::chrono::milliseconds(0);
    const double firstListing = SecondsSince(start);
    EXPECT_EQ(Printer()->PrinterIndex(), -1);
    EXPECT_LT(SecondsSince(start) - firstListing, 0.5);
    EXPECT_LT(firstListing, kGivesUpWithin + kTestSpoolerTimeout + 0.5);
    EXPECT_FALSE(Resume()) << "the first listing waited for the whole stall";
    ExpectToldOnce("lista drukarek jest pusta");

    // The printers are asked for again when next needed once the limit has passed since; a stall
    // then keeps those listed.
    std::this_thread::sleep_for(std::chrono::seconds(kTestSpoolerTimeout));
    const std::vector<AnsiString> listed = Printer()->Printers();
    ASSERT_GE(IndexOf(listed, "tavrel-raw"), 0);
    EXPECT_EQ(Printer()->PrinterIndex(), IndexOf(listed, "tavrel-pdf")) << "the default printer";
    Printer()->SetPrinterIndex(IndexOf(listed, "tavrel-raw"));
    Stall();
    start = TClock::now();
    Printer()->Refresh();
    EXPECT_LT(SecondsSince(start), kGivesUpWithin);
    EXPECT_FALSE(Resume());
    EXPECT_EQ(Printer()->Printers(), listed);
    EXPECT_EQ(Printer()->PrinterIndex(), IndexOf(listed, "tavrel-raw"));
    ExpectToldOnce("drukarki są te, które podał poprzednio");
}

TEST_F(TStalledSpooler, ChoosingAPrinterTellsTheUserAndTakesTheDefaultPage)
{
    TPrinter* p = Printer();
    const int raw = IndexOf(p->Printers(), "tavrel-raw");
    ASSERT_GE(raw, 0);
    ASSERT_GT(p->PageWidth(), 0);
    Stall();
    const auto start = TClock::now();
    p->SetPrinterIndex(raw);
    // A4 less margins of 10 points at 1200 pixels per inch.
    EXPECT_EQ(p->XPPI(), 1200);
    EXPECT_EQ(p->PageWidth(), 9583);
    EXPECT_EQ(p->PageHeight(), 13699);
    EXPECT_LT(SecondsSince(start), kGivesUpWithin);
    EXPECT_EQ(p->PrinterIndex(), raw);
    // Another printer chosen within the limit: nothing more is asked of the stalled spooler.
    const auto again = TClock::now();
    p->SetPrinterIndex(IndexOf(p->Printers(), "tavrel-pdf"));
    EXPECT_EQ(p->PageWidth(), 9583);
    EXPECT_LT(SecondsSince(again), 0.5);
    EXPECT_FALSE(Resume()) << "choosing the printer waited for the whole stall";
    ExpectToldOnce("strona drukarki \"tavrel-raw\" jest przyjęta jako A4");
}

// The dialog itself, shown in the platform's way: it comes within the limit with the queues
// listed before, the user told why.
TEST_F(TStalledSpooler, SetupDialogShowsWithinTheLimit)
{
    TPrinter* p = Printer();
    const std::vector<AnsiString> listed = p->Printers();
    ASSERT_FALSE(listed.empty());
    Stall();
    const auto start = TClock::now();
    double shownAfter = -1;
    int shownQueues = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        shownAfter = SecondsSince(start);
        if (auto* combo = dialog->findChild<QComboBox*>())
            shownQueues = combo->count();
        dialog->reject();
    });
    poll.start(20);
    EXPECT_FALSE(ExecutePrinterSetupDialog(p));
    poll.stop();
    EXPECT_FALSE(Resume()) << "the dialog waited for the whole stall";
    ASSERT_GE(shownAfter, 0) << "the dialog never showed";
    EXPECT_LT(shownAfter, kGivesUpWithin);
    EXPECT_EQ(shownQueues, int(listed.size()));
    ExpectToldOnce("drukarki są te, które podał poprzednio");
}
