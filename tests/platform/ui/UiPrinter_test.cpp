// The printer object on the real print spooler (listing, selection, page metrics, page and raw
// jobs) and the printer ports: character devices, serial lines and print queues.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include <cups/cups.h>

#include "platform/rtl/RtlSettings.h"
#include "platform/ui/UiPrinter.h"
#include "platform/win/WinError.h"
#include "tests/platform/ui/UiCupsFixture.h"
#include "tests/platform/ui/UiFakePrinter.h"
#include "tests/platform/ui/UiPrivateSettings.h"
#include "tests/platform/ui/UiPrivateSpooler.h"
#include "tests/platform/ui/UiSpoolerWatchdog.h"

namespace {

int IndexOf(const std::vector<AnsiString>& names, const AnsiString& name)
{
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : int(it - names.begin());
}

} // namespace

TEST(TPrinter, SpoolerListsItsQueuesAndTheDefaultIsSelected)
{
    REQUIRE_CUPS();
    TPrinter* p = Printer();
    const int raw = IndexOf(p->Printers(), getenv("TAVREL_CUPS_RAW_QUEUE"));
    const int pdf = IndexOf(p->Printers(), getenv("TAVREL_CUPS_PDF_QUEUE"));
    ASSERT_GE(raw, 0);
    ASSERT_GE(pdf, 0);
    EXPECT_EQ(p->PrinterIndex(), pdf) << "the default printer";
    EXPECT_GT(p->XPPI(), 0);
    EXPECT_GT(p->YPPI(), 0);
    // A page of A4 or Letter less the printer's margins.
    const double widthInches = double(p->PageWidth()) / p->XPPI();
    const double heightInches = double(p->PageHeight()) / p->YPPI();
    EXPECT_GT(widthInches, 7.0);
    EXPECT_LT(widthInches, 8.6);
    EXPECT_GT(heightInches, 10.0);
    EXPECT_LT(heightInches, 11.8);

    p->SetPrinterIndex(raw);
    EXPECT_EQ(p->PrinterIndex(), raw);
    p->SetPrinterIndex(int(p->Printers().size()));
    EXPECT_EQ(p->PrinterIndex(), raw) << "an index outside the list is ignored";
    p->SetPrinterIndex(pdf);
}

TEST(TPrinter, PageJobReachesThePdfQueue)
{
    REQUIRE_CUPS();
    TPrinter* p = Printer();
    p->SetPrinterIndex(IndexOf(p->Printers(), getenv("TAVREL_CUPS_PDF_QUEUE")));
    const std::string title = UniqueJobTitle("pages");
    p->Title = title;
    p->BeginDoc();
    ASSERT_TRUE(p->Printing());
    p->Canvas()->TextOut(100, 100, "Strona 1");
    p->NewPage();
    p->Canvas()->TextOut(100, 100, "Strona 2");
    p->EndDoc();
    EXPECT_FALSE(p->Printing());
    const std::string pdf = SpooledJob(title, "pdf");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("%%EOF", pdf.size() < 16 ? 0 : pdf.size() - 16), std::string::npos)
        << "the whole document";
}

// A queue that takes no jobs: EndDoc raises, and the pages leave no file behind.
TEST(TPrinter, PageJobTheSpoolerRefusesRaises)
{
    REQUIRE_CUPS();
    const char* refusing = getenv("TAVREL_CUPS_REFUSING_QUEUE");
    if (!refusing)
        GTEST_SKIP() << "the spooler has no refusing queue: restart it (scripts/start-cups.sh)";
    TPrinter* p = Printer();
    const int pdf = IndexOf(p->Printers(), getenv("TAVREL_CUPS_PDF_QUEUE"));
    const int index = IndexOf(p->Printers(), refusing);
    ASSERT_GE(index, 0);
    char tmp[] = "/tmp/tavrel-jobs-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmp));
    const char* oldTmp = getenv("TMPDIR");
    const std::string keepTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp, 1);
    p->SetPrinterIndex(index);
    p->Title = UniqueJobTitle("refused");
    p->BeginDoc();
    ASSERT_TRUE(p->Printing());
    p->Canvas()->TextOut(100, 100, "Strona 1");
    EXPECT_THROW(p->EndDoc(), EPrinter);
    EXPECT_FALSE(p->Printing());
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the job's file is removed";
    p->BeginDoc();
    p->Abort();
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "also after an abort";
    if (oldTmp)
        setenv("TMPDIR", keepTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    rmdir(tmp);
    p->SetPrinterIndex(pdf);
}

namespace {

// The text a shell command printed (its error output too) and its exit status.
std::string RunCommand(const std::string& ACommand, int& AStatus)
{
    std::string out;
    AStatus = -1;
    if (FILE* p = popen((ACommand + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        AStatus = pclose(p);
    }
    return out;
}

// Environment variables set while it lives, each put back as it was.
class TEnvScope {
public:
    void Set(const char* AName, const char* AValue)
    {
        const char* old = getenv(AName);
        FOld.push_back({ AName, old ? std::optional<std::string>(old) : std::nullopt });
        if (AValue)
            setenv(AName, AValue, 1);
        else
            unsetenv(AName);
    }
    ~TEnvScope()
    {
        for (auto it = FOld.rbegin(); it != FOld.rend(); ++it)
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FOld;
};

// The file the spooler's backend kept for the job titled `ATitle` in `AOut` ("" when none yet).
std::string KeptJobFile(const std::string& AOut, const std::string& ATitle, const std::string& AKind)
{
    const std::string suffix = "-" + ATitle + "." + AKind;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(AOut, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return e.path().string();
    }
    return {};
}

// An attribute of a job as the spooler of the calling thread keeps it: a text or a number, "" when
// it has no value.
std::string JobText(int AJob, const char* AName)
{
    char uri[HTTP_MAX_URI];
    std::snprintf(uri, sizeof uri, "ipp://localhost/jobs/%d", AJob);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, AName);
    ipp_t* answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/");
    std::string text;
    if (ipp_attribute_t* a = ippFindAttribute(answer, AName, IPP_TAG_ZERO)) {
        if (ippGetValueTag(a) == IPP_TAG_INTEGER)
            text = std::to_string(ippGetInteger(a, 0));
        else if (const char* s = ippGetString(a, 0, nullptr))
            text = s;
    }
    ippDelete(answer);
    return text;
}

} // namespace

// A user who set a default printer and a queue's paper with lpoptions (in a HOME of their own)
// prints there on that paper: the page is drawn on it and the job carries the option. A raw job
// carries the raw queue's options as `lp -o raw` sends them, its bytes unchanged.
TEST(TPrinter, DefaultPrinterAndPaperFollowTheUsersLpoptions)
{
    TPrivateSettings settings;
    TPrivateSpooler spooler;
    REQUIRE_PRIVATE_SPOOLER(spooler);
    char home[] = "/tmp/tavrel-home-XXXXXX";
    ASSERT_TRUE(mkdtemp(home));
    const std::string root = std::string(home) + "/etc"; // no lpoptions of the machine's
    std::filesystem::create_directory(root);
    const std::string env = "HOME='" + std::string(home) + "' CUPS_SERVER='" + spooler.Socket() + "' CUPS_SERVERROOT='"
        + root + "' ";
    int status = 0;
    std::string said = RunCommand(env + "lpoptions -d tavrel-raw", status);
    ASSERT_EQ(status, 0) << said;
    said = RunCommand(env + "lpoptions -p tavrel-pdf -o media=iso_a5_148x210mm", status);
    ASSERT_EQ(status, 0) << said;
    said = RunCommand(env + "lpoptions -p tavrel-raw -o media=iso_a6_105x148mm", status);
    ASSERT_EQ(status, 0) << said;
    said = RunCommand(env + "lpstat -d", status);
    ASSERT_NE(said.find("tavrel-raw"), std::string::npos) << said;

    TEnvScope scope;
    scope.Set("HOME", home);
    scope.Set("CUPS_SERVERROOT", root.c_str());
    scope.Set("LPDEST", nullptr);
    scope.Set("PRINTER", nullptr);
    auto previous = SetPrinter(nullptr);
    const std::string title = UniqueJobTitle("a5");
    const std::string rawTitle = UniqueJobTitle("raw-a6");
    const std::string bytes("\x1B@tekst\r\n\x0C", 10);
    int defaultIndex = -2, rawIndex = -1, job = 0;
    double width = 0, height = 0;
    std::string media, failure, rawKept, rawMedia, rawFormat;
    // libcups reads HOME and its folders once a thread: a thread of its own sees the user's.
    std::thread([&] {
        cupsSetServer(spooler.Socket().c_str());
        TPrinter* p = Printer();
        rawIndex = IndexOf(p->Printers(), "tavrel-raw");
        defaultIndex = p->PrinterIndex();
        p->SetPrinterIndex(IndexOf(p->Printers(), "tavrel-pdf"));
        width = double(p->PageWidth()) / std::max(p->XPPI(), 1);
        height = double(p->PageHeight()) / std::max(p->YPPI(), 1);
        try {
            p->Title = title;
            p->BeginDoc();
            p->Canvas()->TextOut(100, 100, "Strona A5");
            p->EndDoc();
        } catch (const EPrinter& e) {
            failure = e.Message;
        }
        const std::string out = spooler.Socket().substr(0, spooler.Socket().rfind('/')) + "/out";
        for (int i = 0; i < 400 && KeptJobFile(out, title, "pdf").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string kept = KeptJobFile(out, title, "pdf");
        if (!kept.empty()) {
            job = std::stoi(std::filesystem::path(kept).filename().string());
            media = JobText(job, "media");
            int st = 0;
            said = RunCommand("pdfinfo '" + kept + "'", st);
        }
        try {
            auto port = TPrinterPort::Open("tavrel-raw", rawTitle);
            uint32_t written = 0;
            port->Write(bytes.data(), uint32_t(bytes.size()), written);
            port->Close();
        } catch (const EPrinter& e) {
            failure += e.Message;
        }
        for (int i = 0; i < 400 && KeptJobFile(out, rawTitle, "prn").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (const std::string kept = KeptJobFile(out, rawTitle, "prn"); !kept.empty()) {
            std::ifstream in(kept, std::ios::binary);
            rawKept.assign(std::istreambuf_iterator<char>(in), {});
            const int rawJob = std::stoi(std::filesystem::path(kept).filename().string());
            rawMedia = JobText(rawJob, "media");
            rawFormat = JobText(rawJob, "document-format");
        }
        cupsSetServer(nullptr);
    }).join();
    SetPrinter(std::move(previous));
    std::filesystem::remove_all(home);

    ASSERT_GE(rawIndex, 0);
    EXPECT_EQ(defaultIndex, rawIndex) << "the user's default, not the spooler's";
    // A5 (148 x 210 mm) less margins of 10 points.
    EXPECT_NEAR(width, 5.55, 0.1);
    EXPECT_NEAR(height, 7.99, 0.1);
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_GT(job, 0) << "the job never reached the queue";
    EXPECT_EQ(media, "iso_a5_148x210mm") << "the job carries the user's option";
    std::smatch size;
    ASSERT_TRUE(std::regex_search(said, size, std::regex(R"(Page size: *([0-9.]+) x ([0-9.]+) pts)"))) << said;
    EXPECT_NEAR(std::stod(size[1]), 419.5, 1.0) << said;
    EXPECT_NEAR(std::stod(size[2]), 595.3, 1.0) << said;
    EXPECT_EQ(rawKept, bytes);
    EXPECT_EQ(rawMedia, "iso_a6_105x148mm") << "the raw job carries the user's option";
    EXPECT_EQ(rawFormat, "application/vnd.cups-raw");
}

// Without a spooler there are no printers, and nobody is told so; a job on a queue names the
// socket at which no spooler answers.
TEST(TPrinter, WithoutASpoolerAJobNamesTheSocket)
{
    char dir[] = "/tmp/tavrel-nocups-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string socket = std::string(dir) + "/nocups.sock";
    const std::string server = cupsServer();
    cupsSetServer(socket.c_str());
    auto previous = SetPrinter(nullptr);
    TShownMessages shown;
    EXPECT_TRUE(Printer()->Printers().empty());
    EXPECT_EQ(Printer()->PrinterIndex(), -1);
    std::string told;
    try {
        TPrinterPort::Open("dots", "surowe");
    } catch (const EPrinter& e) {
        told = e.Message;
    }
    SetPrinter(std::move(previous));
    cupsSetServer(server.c_str());
    rmdir(dir);
    EXPECT_EQ(told, "Nie założono zadania \"surowe\" na kolejce \"dots\": żaden bufor wydruku nie odpowiada pod adresem "
        + socket);
    EXPECT_TRUE(shown.Texts.empty());
}

// The selected queue was deleted after it was chosen: the job's error names it.
TEST(TPrinter, PageJobOnADeletedQueueNamesIt)
{
    TPrivateSettings settings;
    TPrivateSpooler spooler;
    REQUIRE_PRIVATE_SPOOLER(spooler);
    auto previous = SetPrinter(nullptr);
    TShownMessages shown;
    TPrinter* p = Printer();
    p->SetPrinterIndex(IndexOf(p->Printers(), "tavrel-raw"));
    ASSERT_GT(p->PageWidth(), 0);
    int status = 0;
    const std::string said = RunCommand("CUPS_SERVER='" + spooler.Socket() + "' lpadmin -x tavrel-raw", status);
    ASSERT_EQ(status, 0) << said;
    std::string told;
    try {
        p->Title = "raport";
        p->BeginDoc();
        p->EndDoc();
    } catch (const EPrinter& e) {
        told = e.Message;
    }
    SetPrinter(std::move(previous));
    EXPECT_EQ(told, "Nie założono zadania \"raport\" na kolejce \"tavrel-raw\": drukarka lub klasa nie istnieje");
    EXPECT_TRUE(shown.Texts.empty());
}

TEST(TPrinterPort, RawJobOnAQueueKeepsEveryByte)
{
    REQUIRE_CUPS();
    std::string bytes("\x1B\x32text\x00\x1B\x2D\x00\r\n\x0C", 13);
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    const std::string title = UniqueJobTitle("raw");
    auto port = TPrinterPort::Open(getenv("TAVREL_CUPS_RAW_QUEUE"), title);
    ASSERT_TRUE(port);
    uint32_t written = 0;
    ASSERT_TRUE(port->Write(bytes.data(), 10, written));
    ASSERT_TRUE(port->Write(bytes.data() + 10, uint32_t(bytes.size() - 10), written));
    port->Close();
    EXPECT_EQ(SpooledJob(title, "prn"), bytes);

    EXPECT_THROW(TPrinterPort::Open("tavrel-no-such-queue", "x"), EPrinter);
}

// A raw job the spooler fails part way: the caller is told what became of the job, in one outcome
// (cancelled, may still print, or, when the job was never made, that an empty job may appear), and,
// when a request waited past the limit, how long the failing call waited in all (its request's
// wait and the cancel's). A scheduler of the test's own takes the job; it refuses a request body
// longer than a limit (and then drops the job when told to), it is ended before the job is handed
// over (and then keeps the job, which it prints when it runs again), it stalls (SIGSTOP) at a step
// of the job, which then gives up on it after the spooler's time limit, set here to a few seconds,
// or it dies (SIGKILL) while the job waits for the answer to its end, so that nothing confirms the
// document.
enum class TSpoolerFault {
    None,
    EndBeforeFinish,
    StopBeforeCreate,
    StopWhileWriting,
    StopWhileFinishing,
    KillWhileFinishing
};
enum class TQueued { No, Yes, Either };

struct FailedJobCase {
    const char* Name;
    const char* Config; // added to the scheduler's configuration before the job
    TSpoolerFault Fault;
    const char* Told;
    bool NamesJob;
    TQueued Queued;
    bool Waits; // a request waited past the limit: the error says how long the call waited
    // Said instead of Told where the spooler may close the connection on its answer before the
    // job reads it (a refusal of a body still being written: the reset drops the answer).
    const char* OrTold = nullptr;
};

class TPrinterPortFailedJob : public testing::TestWithParam<FailedJobCase> { };

TEST_P(TPrinterPortFailedJob, ErrorSaysWhetherTheJobMayStillPrint)
{
    const FailedJobCase& c = GetParam();
    TPrivateSettings settings;
    SetTestSpoolerTimeout();
    TPrivateSpooler spooler;
    REQUIRE_PRIVATE_SPOOLER(spooler);
    ASSERT_TRUE(spooler.Restart(c.Config));
    const char* queue = "tavrel-raw";
    std::string told;
    bool resumed = false;
    // When the call that failed began, and how long it took.
    auto callStart = std::chrono::steady_clock::now();
    double callSeconds = 0;
    {
        const pid_t scheduler = spooler.Scheduler();
        ASSERT_GT(scheduler, 0);
        TSpoolerWatchdog watchdog(scheduler);
        try {
            if (c.Fault == TSpoolerFault::StopBeforeCreate) {
                ASSERT_TRUE(StopScheduler(scheduler));
            }
            callStart = std::chrono::steady_clock::now();
            auto port = TPrinterPort::Open(queue, UniqueJobTitle("failed"));
            ASSERT_TRUE(port);
            // A stopped scheduler reads nothing: 8 MB fill the connection whatever its buffers.
            if (c.Fault == TSpoolerFault::StopWhileWriting) {
                ASSERT_TRUE(StopScheduler(scheduler));
            }
            const int lines = c.Fault == TSpoolerFault::StopWhileWriting ? 8000 : 30;
            const std::string line = std::string(999, 'x') + "\f";
            uint32_t written = 0;
            for (int i = 0; i < lines; ++i) {
                callStart = std::chrono::steady_clock::now();
                port->Write(line.data(), uint32_t(line.size()), written);
            }
            if (c.Fault == TSpoolerFault::EndBeforeFinish)
                spooler.Stop();
            if (c.Fault == TSpoolerFault::StopWhileFinishing || c.Fault == TSpoolerFault::KillWhileFinishing) {
                ASSERT_TRUE(StopScheduler(scheduler));
            }
            if (c.Fault == TSpoolerFault::KillWhileFinishing)
                watchdog.KillOnceTheJobWaits();
            callStart = std::chrono::steady_clock::now();
            port->Close();
        } catch (const EPrinter& e) {
            callSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - callStart).count();
            told = e.Message;
        }
        resumed = watchdog.Fired();
    }
    EXPECT_FALSE(resumed) << "the job waited on the stopped spooler until the test resumed it";
    if (spooler.Scheduler() > 0)
        kill(spooler.Scheduler(), SIGCONT);
    EXPECT_TRUE(told.find(c.Told) != std::string::npos || (c.OrTold && told.find(c.OrTold) != std::string::npos))
        << told;
    const int outcomes = int(told.find("zostało anulowane") != std::string::npos)
        + int(told.find("mogło już zacząć się drukować") != std::string::npos)
        + int(told.find("może się jeszcze wydrukować") != std::string::npos);
    EXPECT_LE(outcomes, 1) << "one outcome: " << told;
    std::smatch waited;
    const bool saysWaited = std::regex_search(told, waited, std::regex(R"(\(czekano łącznie ([0-9]+),([0-9]) s\)$)"));
    EXPECT_EQ(saysWaited, c.Waits) << told;
    if (saysWaited && c.Waits) {
        EXPECT_NEAR(std::stod(waited[1].str() + "." + waited[2].str()), callSeconds, 0.6) << told;
    }
    if (!c.NamesJob)
        return;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(told, m, std::regex("zadani[ae] ([0-9]+) na kolejce \"tavrel-raw\" "))) << told;
    if (c.Queued != TQueued::No) {
        EXPECT_NE(told.find("nie udało się anulować"), std::string::npos) << told;
    } else {
        EXPECT_NE(told.find("zostało anulowane"), std::string::npos) << "never started: " << told;
    }
    if (c.Queued == TQueued::Either)
        return;
    const int job = std::stoi(m[1]);
    if (c.Fault == TSpoolerFault::EndBeforeFinish) {
        ASSERT_TRUE(spooler.Restart());
    }
    const std::vector<int> active = spooler.ActiveJobs(queue);
    EXPECT_EQ(std::find(active.begin(), active.end(), job) != active.end(), c.Queued == TQueued::Yes) << told;
}

INSTANTIATE_TEST_SUITE_P(Spooler, TPrinterPortFailedJob,
    testing::Values(FailedJobCase { "RefusesTheBody", "LimitRequestBody 4096", TSpoolerFault::None,
                        "odrzucił zadanie jako zbyt duże", true, TQueued::No, false,
                        "(połączenie z buforem wydruku zostało przerwane)" },
        FailedJobCase { "EndedBeforeTheEnd", "", TSpoolerFault::EndBeforeFinish, "nie udało się anulować",
            true, TQueued::Yes, false },
        // The queue's options are asked for first: nothing made, nothing that may appear.
        FailedJobCase { "StoppedBeforeTheJob", "", TSpoolerFault::StopBeforeCreate,
            "\" na kolejce \"tavrel-raw\": bufor wydruku nie odpowiedział w ciągu 2 s (czekano łącznie", false,
            TQueued::Either, true },
        FailedJobCase { "StoppedWhileWriting", "", TSpoolerFault::StopWhileWriting,
            "Wysyłanie dokumentu przerwane: bufor wydruku nie odpowiedział w ciągu 2 s", true, TQueued::Either, true },
        FailedJobCase { "StoppedWhileFinishing", "", TSpoolerFault::StopWhileFinishing,
            "Bufor wydruku nie potwierdził, że ma cały dokument (bufor wydruku nie odpowiedział w ciągu 2 s); zadani",
            true, TQueued::Either, true },
        FailedJobCase { "KilledWhileFinishing", "", TSpoolerFault::KillWhileFinishing,
            "Bufor wydruku nie potwierdził, że ma cały dokument", true,
            TQueued::Either, false }),
    [](const testing::TestParamInfo<FailedJobCase>& i) { return std::string(i.param.Name); });

// The spooler stalls as a small job ends: the job gives up on it and cancels it over another
// connection, which the spooler takes only once a watchdog resumes it, by then perhaps after it
// read the whole document and started the job. The error says that the job was cancelled only when
// the spooler says it ended so before it started; else that it may have started printing.
TEST(TPrinterPort, CancelledOnlyWhenTheSpoolerSaysSo)
{
    TPrivateSettings settings;
    SetTestSpoolerTimeout();
    TPrivateSpooler spooler;
    REQUIRE_PRIVATE_SPOOLER(spooler);
    ASSERT_TRUE(spooler.Restart());
    const pid_t scheduler = spooler.Scheduler();
    ASSERT_GT(scheduler, 0);
    const std::string title = UniqueJobTitle("stalled");
    std::string told;
    {
        auto port = TPrinterPort::Open("tavrel-raw", title);
        ASSERT_TRUE(port);
        const std::string text(2048, 'x');
        uint32_t written = 0;
        port->Write(text.data(), uint32_t(text.size()), written);
        ASSERT_TRUE(StopScheduler(scheduler));
        // Resumed after the job's end gave up, while its cancel waits.
        TSpoolerWatchdog watchdog(scheduler, std::chrono::seconds(kTestSpoolerTimeout + 1));
        try {
            port->Close();
        } catch (const EPrinter& e) {
            told = e.Message;
        }
    }
    kill(scheduler, SIGCONT);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(told, m, std::regex("zadani[ae] ([0-9]+) na kolejce \"tavrel-raw\""))) << told;
    const int job = std::stoi(m[1]);
    // What became of the job, once it has ended.
    cups_job_t* jobs = nullptr;
    int state = 0;
    for (int i = 0; i < 400; ++i) {
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "tavrel-raw", 0, CUPS_WHICHJOBS_ALL);
        for (int j = 0; j < n; ++j)
            if (jobs[j].id == job)
                state = jobs[j].state;
        cupsFreeJobs(n, jobs);
        if (state >= IPP_JSTATE_CANCELED)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string out = spooler.Socket().substr(0, spooler.Socket().rfind('/')) + "/out";
    const bool delivered = !KeptJobFile(out, title, "prn").empty()
        || std::filesystem::exists(std::filesystem::path(out) / (std::to_string(job) + "-" + title + ".prn.part"));
    const bool started = !JobText(job, "time-at-processing").empty() || delivered;
    if (told.find("zostało anulowane") != std::string::npos) {
        EXPECT_EQ(state, IPP_JSTATE_CANCELED) << told;
        EXPECT_FALSE(started) << "the job printed: " << told;
    } else {
        EXPECT_TRUE(told.find("mogło już zacząć się drukować") != std::string::npos
            || told.find("może się jeszcze wydrukować") != std::string::npos)
            << told;
    }
    EXPECT_NE(told.find("Bufor wydruku nie potwierdził, że ma cały dokument"), std::string::npos) << told;
}

TEST(TPrinterPort, DeviceNamesOpenOnlyCharacterDevices)
{
    auto null = TPrinterPort::Open("/dev/null", "t");
    ASSERT_TRUE(null);
    uint32_t written = 0;
    EXPECT_TRUE(null->Write("abc", 3, written));
    EXPECT_EQ(written, 3u);
    COMMTIMEOUTS t;
    EXPECT_FALSE(null->GetCommTimeouts(t)) << "a device that is not a serial line";
    null->Close();

    char dir[] = "/tmp/tavrel-port-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string file = std::string(dir) + "/lp0";
    std::ofstream(file) << "keep";
    const std::string fifo = std::string(dir) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string Name;
        uint32_t Error;
    } cases[] = { { file, ENODEV }, { std::string(dir) + "/missing", ENOENT }, { dir, EISDIR }, { "", ENOENT },
        { fifo, ENXIO } };
    // A pipe without a reader must not hold the program: the alarm breaks a waiting open.
    struct sigaction wake {}, old {};
    wake.sa_handler = [](int) {};
    sigaction(SIGALRM, &wake, &old);
    for (const Case& c : cases) {
        SetLastError(0);
        alarm(2);
        EXPECT_FALSE(TPrinterPort::Open(c.Name, "t")) << c.Name;
        alarm(0);
        EXPECT_EQ(GetLastError(), c.Error) << c.Name;
    }
    sigaction(SIGALRM, &old, nullptr);
    unlink(fifo.c_str());
    std::ifstream in(file);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep") << "nothing was written into the file";
    unlink(file.c_str());
    rmdir(dir);
}

TEST(TPrinterPort, SerialNameOpensTheLineExclusivelyWithTimeouts)
{
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    TPrivateSettings settings;
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("Software\\Tavrel\\SerialPorts", true));
        reg.WriteString("COM8", name);
    }
    auto port = TPrinterPort::Open("\\\\.\\COM8", "t");
    ASSERT_TRUE(port);
    COMMTIMEOUTS t;
    EXPECT_TRUE(port->GetCommTimeouts(t));
    EXPECT_FALSE(TPrinterPort::Open("COM8", "t")) << "the port is not shared";
    uint32_t written = 0;
    EXPECT_TRUE(port->Write("ab", 2, written));
    port->Close();
    char got[2];
    EXPECT_EQ(read(master, got, 2), 2);
    EXPECT_EQ(std::string(got, 2), "ab");
    close(master);
}

TEST(TPrinterPort, OtherNamesAreQueuesOfThePrinterObject)
{
    TFakePrinterScope scope({ { "dots" } });
    auto port = TPrinterPort::Open("dots", "t");
    ASSERT_TRUE(port);
    uint32_t written = 0;
    port->Write("xy", 2, written);
    port.reset(); // not closed: the job is cancelled
    EXPECT_TRUE(scope.Fake->RawJobs.empty());
    port = TPrinterPort::Open("dots", "t");
    port->Write("xy", 2, written);
    port->Close();
    ASSERT_EQ(scope.Fake->RawJobs["dots"].size(), 1u);
    EXPECT_EQ(scope.Fake->RawJobs["dots"][0], "xy");
}
