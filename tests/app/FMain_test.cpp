#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <optional>
#include <thread>

#include <poll.h>
#include <xcb/xcb.h>

#include "app/FMain.h"
#include "app/FMain_p.h"
#include "platform/rtl/RtlThreads.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/XvfbInput.h"

// fontconfig keeps caches for the life of the process that LeakSanitizer reports as leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace fs = std::filesystem;

namespace {

// A driver whose operation is chosen by its registered name.
class TFakeDriver : public TDriver {
    RTL_CLASS(TFakeDriver, TDriver)
    TFakeDriver(TDriverHost* main, TParams* params, TParams* barcodes, AnsiString kind)
        : TDriver(main, params, barcodes), Kind(std::move(kind))
    {
    }
    void RunMode(int mode, int) override
    {
        if (mode == dmTestConnection)
            return TestConnection();
        ExportGoods();
    }
    void ExportGoods() override
    {
        if (Kind == "ok") {
            MsgAdd("Wysyłanie", stsPercent, 4);
            SetProgress(4);
            SetStatus(stsOK);
        } else if (Kind == "fail") {
            AddLine(0, "%s%n przed błędem");
            throw Exception("Towar 100% %s odrzucony");
        } else if (Kind == "wait") {
            MsgAdd("Czekam", stsNone, 1);
            const uint64_t start = GetTickCount64();
            while (!IsAborted()) {
                if (GetTickCount64() - start > 20000)
                    throw Exception("no abort");
                Sleep(1);
            }
            AddLine(1, "Przerwano");
        }
    }
    void TestConnection() override
    {
        if (Kind == "wait")
            return ExportGoods();
        AddLine(0, "Połączenie OK");
    }
    AnsiString Kind;
};

// The window without ending the process: the code it would end with is kept.
// The fake drivers are "tfake-ok", "tfake-fail", "tfake-wait"; "tfake-throw" cannot be made.
class TTestMain : public TMain {
    RTL_CLASS(TTestMain, TMain)
    using TMain::TMain;
    std::vector<int> Ended;

protected:
    void EndProcess(int code) override { Ended.push_back(code); }
    std::unique_ptr<TDriver> NewDriver(const AnsiString& name, TParams* p, TParams* b) override
    {
        if (name == "tfake-throw")
            throw Exception("Nie można utworzyć sterownika");
        for (const char* kind : {"ok", "fail", "wait"})
            if (name == AnsiString("tfake-") + kind)
                return std::make_unique<TFakeDriver>(this, p, b, kind);
        return TMain::NewDriver(name, p, b);
    }
};

AnsiString ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return AnsiString(std::istreambuf_iterator<char>(in), {});
}

class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        Application()->Initialize();
        Application()->SetExitCode(0);
        char tmpl[] = "/tmp/fmain_testXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        op = dir / "op";
        fs::create_directory(op);
        std::ofstream(op / "params.ini", std::ios::binary) << "DirKasy=" << dir.string() << "/\r\n";
        std::ofstream(op / "barcodes.ini", std::ios::binary) << "";
    }
    void TearDown() override
    {
        main.reset();
        Application()->OnException = nullptr;
        fs::remove_all(dir);
    }

    // Creates the window as the application does (its creation starts the worker).
    TTestMain* Start(const AnsiString& driver, const AnsiString& mode)
    {
        std::vector<AnsiString> args{"-driver=" + driver, "-dir=" + op.string() + "/"};
        if (!mode.empty())
            args.push_back("-mode=" + mode);
        main = std::make_unique<TTestMain>(nullptr, args);
        main->Show();
        main->AfterConstruction();
        return main.get();
    }

    // Handles messages until the worker is done and everything it posted has arrived.
    void WaitDone()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (main->Busy() && std::chrono::steady_clock::now() < until)
            Application()->ProcessMessagesFor(5);
        ASSERT_FALSE(main->Busy());
        Application()->ProcessMessagesFor(20);
    }

    std::vector<std::pair<int, AnsiString>> Lines() const
    {
        std::vector<std::pair<int, AnsiString>> out;
        TListItems* items = main->LvProgress->Items();
        for (int i = 0; i < items->Count(); ++i) {
            TListItem* it = items->Item(i);
            out.emplace_back(it->ImageIndex(), it->SubItems()->Strings(0) + "|" + it->SubItems()->Strings(1));
        }
        return out;
    }

    // The run log's lines after the header; the header's form is checked too.
    std::vector<AnsiString> LogLines() const
    {
        std::vector<fs::path> logs;
        if (fs::exists(op / "Log"))
            for (const auto& e : fs::directory_iterator(op / "Log"))
                logs.push_back(e.path());
        EXPECT_EQ(logs.size(), 1u);
        if (logs.empty())
            return {};
        EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex(R"(log_\d{17}\.log)")));
        const AnsiString text = ReadFile(logs[0]);
        std::vector<AnsiString> lines;
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t end = text.find("\r\n", pos);
            EXPECT_NE(end, AnsiString::npos) << "every line ends in CR LF";
            if (end == AnsiString::npos)
                break;
            lines.push_back(text.substr(pos, end - pos));
            pos = end + 2;
        }
        EXPECT_FALSE(lines.empty());
        if (lines.empty())
            return {};
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(--- \[KOMUNIKACJA Z DNIA: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] ---)")))
            << lines[0];
        lines.erase(lines.begin());
        return lines;
    }

    static AnsiString Padded(const AnsiString& text, const AnsiString& status)
    {
        return text + AnsiString(text.size() < 100 ? 100 - text.size() : 0, ' ') + status +
               AnsiString(15 - status.size(), ' ');
    }

    fs::path dir, op;
    std::unique_ptr<TTestMain> main;
};

} // namespace

TEST(TMainLabels, TextsOfDriverModeAndFolder)
{
    struct Row {
        const char* driver;
        const char* type;
        const char* name;
    } rows[] = {
        {"wgelzabeco", "Waga", "Elzab ECO"},
        {"wgepels", "Waga", "Medesa Grupo Epelsa"},
        {"wgmedus", "Waga", "Medesa via USB"},
        {"WGepels", "Nieznany", "Nieznany"},
        {"ksfoo", "Kasa", "Nieznany"},
        {"w", "Nieznany", "Nieznany"},
        {"", "Nieznany", "Nieznany"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(TMain::DeviceTypeName(r.driver), r.type) << r.driver;
        EXPECT_EQ(TMain::DriverName(r.driver), r.name) << r.driver;
    }
    const std::pair<int, const char*> modes[] = {{-1, "Test połączenia"}, {-2, "Eksport"}, {-3, "Import"},
                                                 {-4, "Import paragonu"}, {-5, "Eksport automatyczny"},
                                                 {-6, "Import automatyczny"}, {0, "Nieznana"}, {-7, "Nieznana"}};
    for (auto [mode, label] : modes)
        EXPECT_EQ(TMain::ModeName(mode), label) << mode;
    EXPECT_EQ(TMain::DeviceName("/srv/sklep/"), "sklep");
    EXPECT_EQ(TMain::DeviceName("/srv/sklep"), "sklep");
    EXPECT_EQ(TMain::DeviceName("/srv/sklep//"), "");
    EXPECT_EQ(TMain::DeviceName("sklep/"), "sklep");
}

TEST(TMainImages, InformationWarningErrorDrawnTransparently)
{
    Application()->Initialize();
    TTestMain m(nullptr, std::vector<AnsiString>{});
    ASSERT_EQ(m.ImageList->Count(), 3);
    struct Probe {
        int x, y;
        bool (*is)(TColor);
    };
    auto red = [](TColor c) { return GetRValue(c) > 180 && GetGValue(c) < 60 && GetBValue(c) < 60; };
    auto white = [](TColor c) { return GetRValue(c) > 240 && GetGValue(c) > 240 && GetBValue(c) > 240; };
    auto yellow = [](TColor c) { return GetRValue(c) > 240 && GetGValue(c) > 180 && GetBValue(c) < 40; };
    auto teal = [](TColor c) { return GetRValue(c) < 40 && GetGValue(c) > 100 && GetBValue(c) > 120; };
    auto black = [](TColor c) { return GetRValue(c) < 40 && GetGValue(c) < 40 && GetBValue(c) < 40; };
    const std::vector<Probe> probes[3] = {
        {{3, 8, teal}, {8, 9, white}, {8, 4, white}},
        {{6, 12, yellow}, {8, 7, black}, {8, 12, black}},
        {{4, 8, red}, {8, 8, white}, {5, 5, white}},
    };
    for (int i = 0; i < 3; ++i) {
        TBitmap bmp;
        m.ImageList->GetBitmap(i, &bmp);
        ASSERT_EQ(bmp.Width(), 16);
        ASSERT_EQ(bmp.Height(), 16);
        // The corners are see-through; the probes lie inside the figure and are opaque.
        for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}})
            EXPECT_EQ(bmp.ScanLine(y)[4 * x + 3], 0) << i << " " << x << "," << y;
        for (const Probe& p : probes[i]) {
            const uint8_t* px = bmp.ScanLine(p.y) + 4 * p.x;
            EXPECT_EQ(px[3], 255) << i;
            EXPECT_TRUE(p.is(RGB(px[2], px[1], px[0]))) << "image " << i << " at " << p.x << "," << p.y;
        }
    }
}

TEST_F(MainWindow, UnknownDriverStaysOpenWithTwoErrorLines)
{
    TTestMain* m = Start("WGepels", "-2");
    EXPECT_EQ(m->LbType->Caption(), "Nieznany");
    EXPECT_EQ(m->LbDriver->Caption(), "Nieznany");
    EXPECT_EQ(m->LbMode->Caption(), "Eksport");
    EXPECT_EQ(m->LbDevice->Caption(), "op");
    WaitDone();
    EXPECT_EQ(Application()->ExitCode(), 1001);
    EXPECT_TRUE(m->Ended.empty());
    EXPECT_EQ(m->Driver(), nullptr);
    const std::vector<std::pair<int, AnsiString>> lines{{2, "Podczas operacji 'Eksport' wystąpił błąd:|"},
                                                        {2, "Nieznany sterownik|"}};
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(ReadFile(op / "result.dat"), "Nieznany sterownik\r\n");
    EXPECT_EQ(LogLines(), (std::vector<AnsiString>{"Podczas operacji 'Eksport' wystąpił błąd:", "Nieznany sterownik"}));
    // Done: closing is allowed now.
    m->Close();
    EXPECT_FALSE(m->Visible());
}

class MissingParameterFile : public MainWindow, public testing::WithParamInterface<const char*> {};

TEST_P(MissingParameterFile, MeansNoDriver)
{
    fs::remove(op / GetParam());
    Start("tfake-ok", "-2");
    WaitDone();
    EXPECT_EQ(Application()->ExitCode(), 1001);
    EXPECT_EQ(main->Driver(), nullptr);
    EXPECT_TRUE(main->Ended.empty());
    EXPECT_EQ(ReadFile(op / "result.dat"), "Nieznany sterownik\r\n");
}

INSTANTIATE_TEST_SUITE_P(TMain, MissingParameterFile, testing::Values("params.ini", "barcodes.ini"));

TEST_F(MainWindow, SuccessfulExportEndsAtOnceWithTheProgressInTheLog)
{
    TTestMain* m = Start("tfake-ok", "-2");
    WaitDone();
    EXPECT_EQ(m->Ended, std::vector<int>{0});
    EXPECT_EQ(Application()->ExitCode(), 0);
    EXPECT_EQ(ReadFile(op / "result.dat"), "\r\n");
    EXPECT_EQ(Lines(), (std::vector<std::pair<int, AnsiString>>{{0, "Wysyłanie|OK"}}));
    EXPECT_EQ(LogLines(), std::vector<AnsiString>{Padded("Wysyłanie", "OK")});
}

TEST_F(MainWindow, FailedExportEndsAtOnceWithItsTextTakenAsData)
{
    TTestMain* m = Start("tfake-fail", "-5");
    WaitDone();
    EXPECT_EQ(m->Ended, std::vector<int>{1002});
    EXPECT_EQ(Application()->ExitCode(), 1002);
    EXPECT_EQ(ReadFile(op / "result.dat"), "Towar 100% %s odrzucony\r\n");
    EXPECT_EQ(LogLines(), (std::vector<AnsiString>{Padded("%s%n przed błędem", ""),
                                                    "Podczas operacji 'Eksport automatyczny' wystąpił błąd:",
                                                    "Towar 100% %s odrzucony"}));
}

TEST_F(MainWindow, ConnectionTestStaysOpenUntilClosed)
{
    // Without a display the window closes by itself at once; here it waits as for a user.
    setenv("TAVREL_AUTOCLOSE_MS", "600000", 1);
    struct TUnset {
        ~TUnset() { unsetenv("TAVREL_AUTOCLOSE_MS"); }
    } unset;
    TTestMain* m = Start("tfake-ok", "-1");
    WaitDone();
    EXPECT_TRUE(m->Ended.empty());
    EXPECT_EQ(Application()->ExitCode(), 0);
    EXPECT_EQ(Lines(), (std::vector<std::pair<int, AnsiString>>{{0, "Połączenie OK|"}}));
    EXPECT_EQ(ReadFile(op / "result.dat"), "\r\n");
    ASSERT_TRUE(m->Visible());
    SimulateKey(m, VK_ESCAPE);
    EXPECT_FALSE(m->Visible());
}

TEST_F(MainWindow, CloseIsRefusedWhileBusyAndF2Aborts)
{
    TTestMain* m = Start("tfake-wait", "-2");
    ASSERT_TRUE(m->Busy());
    SimulateKey(m, VK_ESCAPE);
    m->miExitClick(m);
    EXPECT_TRUE(m->Visible());
    EXPECT_FALSE(m->IsAbortRequested());
    SimulateKey(m, VK_F2);
    SimulateKey(m, VK_F2);
    EXPECT_TRUE(m->IsAbortRequested());
    WaitDone();
    EXPECT_TRUE(m->IsAbortRequested());
    EXPECT_EQ(m->Ended, std::vector<int>{0});
    EXPECT_EQ(Lines(), (std::vector<std::pair<int, AnsiString>>{{0, "Czekam|"}, {1, "Przerwano|"}}));
}

// A result that cannot be written fails the run: result.dat is written first, and the run log
// names what kept it.
TEST_F(MainWindow, ResultThatCannotBeWrittenFailsTheRun)
{
    fs::create_directory(op / "result.dat");
    TTestMain* m = Start("tfake-ok", "-2");
    WaitDone();
    EXPECT_EQ(m->Ended, std::vector<int>{1002});
    EXPECT_EQ(Application()->ExitCode(), 1002);
    const std::vector<AnsiString> log = LogLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], Padded("Wysyłanie", "OK"));
    EXPECT_EQ(log[1], "Podczas operacji 'Eksport' wystąpił błąd:");
    EXPECT_TRUE(log[2].starts_with("Nie można zapisać wyniku do pliku \"" + op.string() + "/result.dat\": ")) << log[2];
}

// SIGTERM, SIGINT and SIGHUP reach the window as "Przerwij" does: the driver sees the abort, and
// the run log names the signal. A window whose run has ended closes.
TEST_F(MainWindow, StopSignalAbortsTheRun)
{
    // Whatever this program inherited: a signal inherited as ignored would stay ignored.
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        ::signal(s, SIG_DFL);
    CatchStopSignals();
    struct TRestore {
        ~TRestore()
        {
            SetStopSignalWindow(nullptr);
            for (const int s : {SIGTERM, SIGINT, SIGHUP})
                ::signal(s, SIG_DFL);
        }
    } restore;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TTestMain* m = Start("tfake-wait", "-2");
        ASSERT_TRUE(m->Busy());
        if (signal == SIGHUP) {
            // One that comes before there is a window waits for it.
            SetStopSignalWindow(nullptr);
            ::kill(::getpid(), signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            SetStopSignalWindow(m->Handle());
        } else {
            SetStopSignalWindow(m->Handle());
            ::kill(::getpid(), signal);
        }
        WaitDone();
        EXPECT_TRUE(m->IsAbortRequested());
        EXPECT_EQ(m->Ended, std::vector<int>{0});
        const std::vector<AnsiString> log = LogLines();
        EXPECT_EQ(log, (std::vector<AnsiString>{Padded("Czekam", ""), Padded("Przerwano", ""),
                                                 Padded(StopSignalText(signal), "")}));
        EXPECT_NE(StopSignalText(signal).find(signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP"),
                  AnsiString::npos);
        fs::remove_all(op / "Log");
    }

    // A stop that came before the window started its worker ends the run with 1002 and the
    // signal's text; no worker starts.
    SetStopSignalWindow(nullptr);
    ::kill(::getpid(), SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    TTestMain* early = Start("tfake-ok", "-2");
    EXPECT_FALSE(early->Busy());
    EXPECT_EQ(early->Ended, std::vector<int>{1002});
    EXPECT_EQ(ReadFile(op / "result.dat"), StopSignalText(SIGINT) + "\r\n");
    fs::remove_all(op / "Log");

    // A connection test that a stop ended does not wait for its user.
    TTestMain* test = Start("tfake-wait", "-1");
    SetStopSignalWindow(test->Handle());
    ::kill(::getpid(), SIGTERM);
    WaitDone();
    EXPECT_EQ(test->Ended, std::vector<int>{0});
    fs::remove_all(op / "Log");

    // After its run the window waits for its user (a connection test); a signal closes it.
    setenv("TAVREL_AUTOCLOSE_MS", "600000", 1);
    TTestMain* m = Start("tfake-ok", "-1");
    SetStopSignalWindow(m->Handle());
    WaitDone();
    ASSERT_TRUE(m->Visible());
    ::kill(::getpid(), SIGTERM);
    Application()->ProcessMessagesFor(100);
    unsetenv("TAVREL_AUTOCLOSE_MS");
    EXPECT_FALSE(m->Visible());
}

// No handler runs for a stop: a thread of its own takes it, so a call of the run that waits (the
// window's thread, asleep here) is not cut short.
TEST_F(MainWindow, StopInterruptsNoCallOfTheRun)
{
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        ::signal(s, SIG_DFL);
    CatchStopSignals();
    TTestMain* m = Start("tfake-wait", "-2");
    SetStopSignalWindow(m->Handle());
    std::thread stop([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(::getpid(), SIGTERM);
    });
    timespec nap{0, 500 * 1000000};
    const int slept = ::nanosleep(&nap, nullptr);
    const int error = errno;
    stop.join();
    EXPECT_EQ(slept, 0) << std::strerror(error);
    WaitDone();
    EXPECT_TRUE(m->IsAbortRequested());
    SetStopSignalWindow(nullptr);
}

TEST_F(MainWindow, NonNumericModeEndsAsAFailedOperation)
{
    std::vector<AnsiString> shown;
    Application()->OnException = [&](TObject*, Exception* e) { shown.push_back(e->Message); };
    TTestMain* m = Start("tfake-ok", "x1");
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(m->Busy());
    EXPECT_EQ(m->Driver(), nullptr);
    EXPECT_EQ(m->LbDriver->Caption(), "Nieznany");
    EXPECT_EQ(m->LbMode->Caption(), "...");
    EXPECT_EQ(m->LbDevice->Caption(), "...");
    EXPECT_EQ(m->Ended, std::vector<int>{1002});
    EXPECT_EQ(Application()->ExitCode(), 1002);
    EXPECT_EQ(ReadFile(op / "result.dat"), "'x1' is not a valid integer value\r\n");
    EXPECT_EQ(LogLines(), (std::vector<AnsiString>{"Podczas operacji 'Nieznana' wystąpił błąd:",
                                                    "'x1' is not a valid integer value"}));
}

// Start-up failures that have no code of their own end as failed operations.
TEST_F(MainWindow, DriverThatCannotBeMadeEndsWith1002)
{
    TTestMain* m = Start("tfake-throw", "-2");
    EXPECT_FALSE(m->Busy());
    EXPECT_EQ(m->Ended, std::vector<int>{1002});
    EXPECT_EQ(ReadFile(op / "result.dat"), "Nie można utworzyć sterownika\r\n");
    EXPECT_EQ(LogLines(), (std::vector<AnsiString>{"Podczas operacji 'Eksport' wystąpił błąd:",
                                                    "Nie można utworzyć sterownika"}));
}

TEST_F(MainWindow, ParameterFileThatCannotBeReadEndsWith1002)
{
    fs::remove(op / "params.ini");
    fs::create_directory(op / "params.ini");
    TTestMain* m = Start("tfake-ok", "-1");
    EXPECT_FALSE(m->Busy());
    EXPECT_EQ(Application()->ExitCode(), 1002);
    // A connection test's window stays for its user; offscreen there is none, so it closes.
    EXPECT_TRUE(m->Ended.empty());
    EXPECT_EQ(ReadFile(op / "result.dat").rfind("Cannot open file \"" + (op / "params.ini").string() + "\".", 0), 0u);
    Application()->ProcessMessagesFor(50);
    EXPECT_FALSE(m->Visible());
}

TEST_F(MainWindow, UpdateReplacesTheLastLineOrAddsTheFirst)
{
    main = std::make_unique<TTestMain>(nullptr, std::vector<AnsiString>{});
    main->PostUpdateLine(0, "Analiza", "0 %");
    main->PostAddLine(1, "Druga", "");
    main->PostUpdateLine(2, "Druga zmieniona", "50 %");
    Application()->ProcessMessagesFor(20);
    EXPECT_EQ(Lines(), (std::vector<std::pair<int, AnsiString>>{{0, "Analiza|0 %"}, {2, "Druga zmieniona|50 %"}}));
}

TEST_F(MainWindow, UpdatesQueuedTogetherShowTheLatestLineAndKeepTheirPlaceAmongAddedLines)
{
    main = std::make_unique<TTestMain>(nullptr, std::vector<AnsiString>{});
    for (int i = 0; i <= 100; ++i)
        main->PostUpdateLine(0, "Analiza", std::to_string(i) + " %");
    main->PostAddLine(1, "Druga", "");
    main->PostUpdateLine(2, "Druga zmieniona", "50 %");
    main->PostUpdateLine(0, "Druga zmieniona", "60 %");
    Application()->ProcessMessagesFor(20);
    EXPECT_EQ(Lines(), (std::vector<std::pair<int, AnsiString>>{{0, "Analiza|100 %"}, {0, "Druga zmieniona|60 %"}}));

    // Once shown, the next update is a message of its own; one from another thread as well.
    main->PostUpdateLine(0, "Druga zmieniona", "70 %");
    std::thread worker([&] {
        for (int i = 71; i <= 90; ++i)
            main->PostUpdateLine(0, "Druga zmieniona", std::to_string(i) + " %");
    });
    worker.join();
    Application()->ProcessMessagesFor(20);
    EXPECT_EQ(Lines(), (std::vector<std::pair<int, AnsiString>>{{0, "Analiza|100 %"}, {0, "Druga zmieniona|90 %"}}));
}

TEST_F(MainWindow, LongLogTextIsWrittenWhole)
{
    main = std::make_unique<TTestMain>(nullptr, std::vector<AnsiString>{"-dir=" + op.string() + "/"});
    const AnsiString longText(130, 'x');
    main->PostAddLine(0, longText, "12");
    main->PostAddLine(0, "krótki", AnsiString(20, 's'));
    Application()->ProcessMessagesFor(20);
    main->WriteLogFile("");
    EXPECT_EQ(LogLines(), (std::vector<AnsiString>{longText + "12" + AnsiString(13, ' '),
                                                    AnsiString("krótki") + AnsiString(94, ' ') + AnsiString(20, 's')}));
}

// Where no tray shows icons (as here), a minimised window stays minimised: hidden, it could never
// come back. The tray's "Pokaż" brings it back all the same.
TEST_F(MainWindow, MinimisingWithoutATrayKeepsTheWindowMinimised)
{
    ASSERT_FALSE(TTrayIcon::Available());
    main = std::make_unique<TTestMain>(nullptr, std::vector<AnsiString>{});
    main->Show();
    main->SetWindowState(wsMinimized);
    EXPECT_TRUE(main->Visible());
    EXPECT_EQ(main->WindowState(), wsMinimized);
    EXPECT_FALSE(main->TrayIcon->Visible());
    main->TrayIconDblClick(main->TrayIcon);
    EXPECT_TRUE(main->Visible());
    EXPECT_EQ(main->WindowState(), wsNormal);
}

namespace {

/// A tray for the real display: owns the screen's tray selection (_NET_SYSTEM_TRAY_S<n>) and says
/// so to the root window, as a panel does, so that Qt finds a tray. It docks the icon that asks
/// (the system tray and XEmbed protocols) in its own window at the screen's top right corner,
/// where a click reaches the icon, and serves its connection on a thread of its own.
class TTrayOwner {
public:
    TTrayOwner()
    {
        int screenNo = 0;
        c_ = xcb_connect(nullptr, &screenNo);
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screenNo; ++i)
            xcb_screen_next(&it);
        const xcb_window_t root = it.data->root;
        x_ = it.data->width_in_pixels - 2 * kSize;
        tray_ = xcb_generate_id(c_);
        const uint32_t values[] = {1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, tray_, root, int16_t(x_), 0, kSize, kSize, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c_, tray_);
        opcode_ = Atom("_NET_SYSTEM_TRAY_OPCODE");
        xembed_ = Atom("_XEMBED");
        const xcb_atom_t selection = Atom("_NET_SYSTEM_TRAY_S" + std::to_string(screenNo));
        xcb_set_selection_owner(c_, tray_, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = root;
        ev.type = Atom("MANAGER");
        ev.data.data32[0] = XCB_CURRENT_TIME;
        ev.data.data32[1] = selection;
        ev.data.data32[2] = tray_;
        xcb_send_event(c_, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&ev));
        // A round trip: the server has done all of the above when its answer comes.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        server_ = std::thread([this] { Serve(); });
    }
    ~TTrayOwner()
    {
        stop_ = true;
        server_.join();
        xcb_disconnect(c_);
    }
    TTrayOwner(const TTrayOwner&) = delete;
    TTrayOwner& operator=(const TTrayOwner&) = delete;

    /// True while a docked icon shows in the tray.
    bool IconShown() const { return iconShown_; }
    /// The middle of the icon on the screen.
    int IconX() const { return x_ + kSize / 2; }
    int IconY() const { return kSize / 2; }

private:
    static constexpr uint16_t kSize = 24;

    xcb_atom_t Atom(const std::string& name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.c_str()), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    void Serve()
    {
        pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
        while (!stop_) {
            poll(&p, 1, 20);
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                const auto type = e->response_type & 0x7f;
                if (type == XCB_CLIENT_MESSAGE) {
                    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                    if (m->type == opcode_ && m->data.data32[1] == 0) // SYSTEM_TRAY_REQUEST_DOCK
                        Dock(m->data.data32[2]);
                } else if (type == XCB_MAP_NOTIFY) {
                    if (reinterpret_cast<const xcb_map_notify_event_t*>(e)->window == icon_)
                        iconShown_ = true;
                } else if (type == XCB_UNMAP_NOTIFY) {
                    if (reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->window == icon_)
                        iconShown_ = false;
                } else if (type == XCB_DESTROY_NOTIFY) {
                    if (reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window == icon_)
                        iconShown_ = false;
                }
                std::free(e);
            }
        }
    }

    // Takes the icon into the tray's window; told it is embedded, the icon maps itself. Kept in
    // the save-set, the icon outlives this tray.
    void Dock(xcb_window_t icon)
    {
        icon_ = icon;
        xcb_change_save_set(c_, XCB_SET_MODE_INSERT, icon);
        xcb_reparent_window(c_, icon, tray_, 0, 0);
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = icon;
        ev.type = xembed_;
        ev.data.data32[0] = XCB_CURRENT_TIME;
        ev.data.data32[1] = 0; // XEMBED_EMBEDDED_NOTIFY
        ev.data.data32[3] = tray_;
        xcb_send_event(c_, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    xcb_window_t tray_ = 0;
    xcb_window_t icon_ = 0; // only the serving thread uses it
    xcb_atom_t opcode_ = 0, xembed_ = 0;
    int x_ = 0;
    std::atomic<bool> iconShown_{false};
    std::atomic<bool> stop_{false};
    std::thread server_;
};

} // namespace

// Minimised by the user through the window manager (as its title bar's button does), the window
// stays minimised where no tray shows icons and comes back from the task bar; with a tray it
// hides behind its icon.
TEST_F(MainWindow, RealMinimisedWindowCanComeBack)
{
    SKIP_WITHOUT_DISPLAY();
    if (!WindowManagerRuns())
        GTEST_SKIP() << "without a window manager no window is minimised";
    for (const bool withTray : {false, true}) {
        SCOPED_TRACE(withTray ? "a tray" : "no tray");
        std::optional<TTrayOwner> tray;
        if (withTray)
            tray.emplace();
        ASSERT_EQ(TTrayIcon::Available(), withTray);
        main = std::make_unique<TTestMain>(nullptr, std::vector<AnsiString>{});
        main->SetBounds(100, 100, 600, 300);
        main->Show();
        ASSERT_TRUE(WaitFor([&] { return main->Active(); }));
        const std::string id = WindowNamed("adapter sterownik");
        ASSERT_FALSE(id.empty());
        Xdotool({"windowminimize", id});
        if (withTray) {
            EXPECT_TRUE(WaitFor([&] { return !main->Visible(); })) << "the window did not hide behind the icon";
            EXPECT_TRUE(main->TrayIcon->Visible());
            // A double click on the icon, which this tray does not show.
            main->TrayIconDblClick(main->TrayIcon);
        } else {
            EXPECT_TRUE(WaitFor([&] { return Minimised(id); })) << "the window is not kept minimised";
            EXPECT_TRUE(main->Visible());
            Application()->ProcessMessagesFor(100);
            Xdotool({"windowactivate", id}); // as a task bar or window list brings it back
        }
        // Back on the screen; the window manager gives the activation to a window the user
        // brings back from the task bar (a double click on an icon would be such input too).
        EXPECT_TRUE(WaitFor([&] { return main->Visible() && main->WindowState() == wsNormal && !Minimised(id); }))
            << "the window did not come back";
        if (!withTray) {
            EXPECT_TRUE(WaitFor([&] { return main->Active(); }));
        }
        main.reset();
        Application()->ProcessMessagesFor(100);
    }
}

// While a modal form is open, the icon of the window hidden behind the tray keeps answering, as on
// the platform: a right click opens its menu, whose "Pokaż" brings the window back; a double click
// on the icon does too; the menu's "Zamknij" closes the window.
TEST_F(MainWindow, RealTrayAnswersWhileAModalFormIsOpen)
{
    SKIP_WITHOUT_DISPLAY();
    TTrayOwner tray;
    ASSERT_TRUE(TTrayIcon::Available());
    Start("wgnieznany", "-1"); // stays open for its user
    WaitDone();
    main->SetBounds(100, 100, 600, 300);
    ASSERT_TRUE(WaitFor([&] { return main->Active(); }));
    int menus = 0;
    main->PopupMenu->OnPopup = [&](TObject*) { ++menus; };
    // Hidden as a minimised window hides (the minimising itself is another case's).
    auto hideBehindTheIcon = [&] {
        main->Hide();
        main->TrayIcon->SetVisible(true);
        return WaitFor([&] { return !main->Visible() && tray.IconShown(); });
    };
    auto atTheIcon = [&] {
        Xdotool({"mousemove", std::to_string(tray.IconX()), std::to_string(tray.IconY())});
    };
    auto shownAgain = [&] { return WaitFor([&] { return main->Visible() && main->WindowState() == wsNormal; }); };
    ASSERT_TRUE(hideBehindTheIcon()) << "the window did not hide behind a docked icon";

    TForm dialog(nullptr);
    dialog.SetCaption("Tavrel - modalny przy ikonie");
    dialog.SetBounds(200, 250, 300, 150);
    auto* guard = new TTimer(&dialog);
    guard->SetInterval(20000);
    guard->OnTimer = [&](TObject*) { dialog.SetModalResult(mrAbort); };
    bool byMenu = false, byDoubleClick = false, closedByMenu = false;
    SetModalFormHook([&](TCustomForm& shown) {
        SetModalFormHook(nullptr);
        ASSERT_TRUE(WaitFor([&] { return shown.Active(); })) << "the modal form never became active";
        atTheIcon();
        Xdotool({"click", "3"});
        if (WaitFor([&] { return menus == 1; })) {
            Application()->ProcessMessagesFor(100);
            Xdotool({"key", "Down", "Return"}); // "Pokaż"
            byMenu = shownAgain();
        }
        if (!hideBehindTheIcon())
            return shown.SetModalResult(mrAbort);
        atTheIcon();
        Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
        byDoubleClick = shownAgain();
        atTheIcon();
        Xdotool({"click", "3"});
        if (WaitFor([&] { return menus == 2; })) {
            Application()->ProcessMessagesFor(100);
            Xdotool({"key", "Down", "Down", "Return"}); // "Zamknij"
            closedByMenu = WaitFor([&] { return !main->Visible(); });
        }
        shown.SetModalResult(mrOk);
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    SetModalFormHook(nullptr);
    EXPECT_EQ(menus, 2) << "a right click on the icon opened no menu";
    EXPECT_TRUE(byMenu) << "the menu's first item (show) did not bring the window back";
    EXPECT_TRUE(byDoubleClick) << "a double click on the icon did not bring the window back";
    EXPECT_TRUE(closedByMenu) << "the menu's second item (close) did not close the window";
    main.reset(); // its icon goes before the tray does
    Application()->ProcessMessagesFor(100);
}
