// How a run of the built adapter ends when its folder or files are not the usual ones: folder
// names with Polish letters, parameter files that cannot be read, a missing kasa.exp, a
// result.dat that cannot be written, a full disk, a double failure of the Epelsa driver; and how
// it ends when it is stopped or killed from outside. Every run must end with its exit code,
// result.dat and run log telling the back office what happened, and no earlier run's result may
// stand for it.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/e2e/E2eFixture.h"
#include "tests/platform/rtl/LockKeepers.h"
#include "app/AdapterProcess.h"
#include "app/FMain_p.h"
#include "app/RunFiles.h"
#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

using namespace e2e;

namespace {

// A name on disk (UTF-8) from a u8 literal; plain literals of this program are cp1250.
std::string Os(const char8_t* text) { return reinterpret_cast<const char*>(text); }

const std::string ErrorLead = "Podczas operacji 'Eksport' wystąpił błąd:\r\n";

class RunEnd;

struct TEndCase {
    const char* name;
    const char* driver;
    std::function<void(RunEnd&)> prepare;
    int exitCode;
    /// result.dat exactly, or its beginning when `resultIsPrefix`; "{op}" stands for the
    /// operation folder as cp1250 text. Empty: result.dat is checked by `check` alone.
    std::string result;
    bool resultIsPrefix = false;
    /// More checks of the folder after the run.
    std::function<void(RunEnd&)> check = {};
};

void PrintTo(const TEndCase& c, std::ostream* os) { *os << c.name; }

class RunEnd : public E2eTest, public testing::WithParamInterface<TEndCase> {
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        ScaleSim::RegisterElzabKind();
        ScaleSim::RegisterEpelsaKind();
    }

public:
    using E2eTest::KasaExp;
    using E2eTest::op;
    using E2eTest::OpFile;
    using E2eTest::Params;

    // A simulated Elzab scale on COM1 that takes everything, and one PLU for it.
    void ElzabExport()
    {
        std::string out;
        ASSERT_EQ(ScaleSim::FindKind("elzab")->add("COM1", {}, out), 0) << out;
        KasaExp(PluLine(TPlu(1, "110").Name("Chleb")));
        Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    }
    // The operation folder moved to a name with Polish letters, DirKasy below it likewise
    // (params.ini holds it in cp1250).
    void PolishFolders()
    {
        const fs::path polish = tmp / Os(u8"Łódź");
        fs::rename(op, polish);
        op = polish;
        kasy = op / Os(u8"kasy Żółć");
        fs::create_directory(kasy);
        const AnsiString dir = Utf8ToCp1250(op.string() + "/");
        WriteFile(op / "params.ini", "DirProgramu=" + dir + "\r\nDirKasy=" + Utf8ToCp1250(kasy.string() + "/") +
                                         "\r\nElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
        std::string out;
        ASSERT_EQ(ScaleSim::FindKind("elzab")->add("COM1", {}, out), 0) << out;
    }
    // A FIFO in place of the operation folder's file `name`.
    void Fifo(const char* name)
    {
        fs::remove(op / name);
        ASSERT_EQ(::mkfifo((op / name).c_str(), 0600), 0);
    }
    // The run log's text after its header ("<no log>" without one).
    std::string Log() const { return RunLogBody(op / "Log"); }

    fs::path kasy;
};

const TEndCase Cases[] = {
    {"PolishFolderAndDirKasy", "wgelzabeco",
     [](RunEnd& t) {
         t.PolishFolders();
         WriteFile(t.kasy / "kasa.exp", PluLine(TPlu(1, "110").Name("Chleb")));
     },
     0, "\r\n", false,
     [](RunEnd& t) {
         EXPECT_EQ(ReadFile(t.kasy / "wynik.exp"), "PLU;1;1;110;DOD\r\n");
         EXPECT_TRUE(fs::exists(t.kasy / "ARCH2.EXP"));
         EXPECT_EQ(t.Log().find("wystąpił błąd"), std::string::npos) << t.Log();
     }},
    // The error names the file under its Polish folder name, in cp1250 like every text of the
    // run log.
    {"PolishFolderNameInTheRunLog", "wgelzabeco",
     [](RunEnd& t) {
         t.PolishFolders();
         fs::remove(t.op / "params.ini");
         fs::create_directory(t.op / "params.ini");
     },
     1002, "Cannot open file \"{op}/params.ini\".", true},
    // As root no permission bit keeps a file from being read; the process's own memory file
    // exists and fails on the first read.
    {"UnreadableParamsIni", "wgelzabeco",
     [](RunEnd& t) {
         fs::remove(t.op / "params.ini");
         fs::create_symlink("/proc/self/mem", t.op / "params.ini");
     },
     1002, "Cannot open file \"{op}/params.ini\".", true},
    {"ParamsIniIsAFolder", "wgelzabeco",
     [](RunEnd& t) {
         fs::remove(t.op / "params.ini");
         fs::create_directory(t.op / "params.ini");
     },
     1002, "Cannot open file \"{op}/params.ini\".", true},
    {"BarcodesIniIsAFolder", "wgepels",
     [](RunEnd& t) {
         fs::remove(t.op / "barcodes.ini");
         fs::create_directory(t.op / "barcodes.ini");
     },
     1002, "Cannot open file \"{op}/barcodes.ini\".", true},
    // A NUL in DirKasy: cut there, the path would name kasa.exp itself, and the results would be
    // written over it. The run ends naming the parameter; kasa.exp stays as it was.
    {"NulInDirKasy", "wgelzabeco",
     [](RunEnd& t) {
         t.ElzabExport();
         WriteFile(t.op / "params.ini", "DirProgramu=" + t.op.string() + "/\r\nDirKasy=" + t.op.string() +
                                            "/kasa.exp" + std::string(1, '\0') +
                                            "\r\nElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
     },
     1002, "Parametr DirKasy w params.ini zawiera znak NUL; system nie przyjmie takiej ścieżki: \"{op}/kasa.exp\"\r\n",
     false,
     [](RunEnd& t) {
         EXPECT_EQ(t.OpFile("kasa.exp"), PluLine(TPlu(1, "110").Name("Chleb")));
         EXPECT_FALSE(fs::exists(t.op / "wynik.exp"));
         EXPECT_FALSE(fs::exists(t.op / "kasa.log"));
         EXPECT_TRUE(t.Log().starts_with("Podczas operacji")) << "no step line before the error: " << t.Log();
     }},
    // Input files that are no regular files are refused at once, named: a FIFO would hold the
    // open for good, /dev/zero would be read until memory runs out, a folder is no file.
    {"KasaExpIsAFifo", "wgelzabeco",
     [](RunEnd& t) {
         t.ElzabExport();
         t.Fifo("kasa.exp");
     },
     1002, "Cannot open file \"{op}/kasa.exp\". It is a FIFO, not a regular file.\r\n", false,
     [](RunEnd& t) { EXPECT_FALSE(fs::exists(t.op / "ARCH2.EXP")); }},
    {"ParamsIniIsAFifo", "wgelzabeco", [](RunEnd& t) { t.Fifo("params.ini"); }, 1002,
     "Cannot open file \"{op}/params.ini\". It is a FIFO, not a regular file.\r\n"},
    {"BarcodesIniIsAFifo", "wgepels", [](RunEnd& t) { t.Fifo("barcodes.ini"); }, 1002,
     "Cannot open file \"{op}/barcodes.ini\". It is a FIFO, not a regular file.\r\n"},
    {"KasaExpIsDevZero", "wgelzabeco",
     [](RunEnd& t) {
         t.ElzabExport();
         fs::remove(t.op / "kasa.exp");
         fs::create_symlink("/dev/zero", t.op / "kasa.exp");
     },
     1002, "Cannot open file \"{op}/kasa.exp\". It is a device, not a regular file.\r\n"},
    {"KasaExpIsAFolder", "wgelzabeco",
     [](RunEnd& t) {
         t.ElzabExport();
         fs::remove(t.op / "kasa.exp");
         fs::create_directory(t.op / "kasa.exp");
     },
     1002, "Cannot open file \"{op}/kasa.exp\". It is a folder, not a file.\r\n"},
    // A FIFO in place of an output file is refused the same way, named, before anything is
    // written to it.
    {"Arch2ExpIsAFifo", "wgelzabeco",
     [](RunEnd& t) {
         t.ElzabExport();
         std::string kasa;
         for (int plu = 1; plu <= 1000; ++plu)
             kasa += PluLine(TPlu(plu, std::to_string(100 + plu % 100)).Name("Towar"));
         t.KasaExp(kasa);
         t.Fifo("ARCH2.EXP");
     },
     1002, "Cannot open file \"{op}/ARCH2.EXP\" for writing. It is a FIFO, not a regular file.\r\n"},
    // A parameter file that is there but cannot be looked at (a loop of links) is no missing
    // file: the run names it and its cause instead of "Nieznany sterownik".
    {"ParamsIniIsALoopOfLinks", "wgelzabeco",
     [](RunEnd& t) {
         fs::remove(t.op / "params.ini");
         fs::create_symlink("params.ini", t.op / "params.ini");
     },
     1002, "Cannot open file \"{op}/params.ini\". ", true},
    // The back office reads wynik.exp after a failed export too: the last run's goods are gone.
    // The error names kasa.exp, and the run log ends at the read that failed.
    {"MissingKasaExpCutsTheOldWynikExp", "wgelzabeco",
     [](RunEnd& t) {
         t.ElzabExport();
         fs::remove(t.op / "kasa.exp");
         WriteFile(t.op / "wynik.exp", "PLU;9;1;999;DOD\r\n");
     },
     1002, "Cannot open file \"{op}/kasa.exp\".", true,
     [](RunEnd& t) {
         EXPECT_EQ(t.OpFile("wynik.exp"), "");
         EXPECT_EQ(t.Log().find("Zapis wyniku eksportu"), std::string::npos) << t.Log();
     }},
    // result.dat cannot be written: no earlier result stands there, so the export runs; its
    // result is lost, which fails the run, and the run log names the file.
    {"ResultDatCannotBeWritten", "wgelzabeco",
     [](RunEnd& t) {
         t.ElzabExport();
         fs::create_directories(t.op / "result.dat" / "w drodze");
     },
     1002, "", false,
     [](RunEnd& t) {
         EXPECT_TRUE(fs::is_directory(t.op / "result.dat"));
         for (const auto& e : fs::directory_iterator(t.op))
             EXPECT_EQ(e.path().filename().string().find("result.dat."), std::string::npos) << e.path();
         EXPECT_EQ(ReadFile(t.op / "wynik.exp"), "PLU;1;1;110;DOD\r\n");
         const std::string expected =
             ErrorLead + "Nie można zapisać wyniku do pliku \"" + Utf8ToCp1250(t.op.string()) + "/result.dat\": ";
         EXPECT_NE(t.Log().find(expected), std::string::npos) << t.Log();
     }},
    // The scale does not answer and epelsa.exp cannot be written: the export's own error is the
    // one reported.
    {"EpelsaKeepsTheFirstError", "wgepels",
     [](RunEnd& t) {
         t.KasaExp(PluLine(TPlu(5, "12").Name("Chleb")));
         t.Params("Epelsa_KodPocz=1\r\nEpelsa_KodKonc=999\r\nEpelsa_IpAddress=10.1.1.1\r\nEpelsa_IpPort=3001\r\n");
         fs::create_directory(t.op / "epelsa.exp");
     },
     1002, "Port komunikacji otwiera się poprawnie, ale waga nie odpowiada\r\n", false,
     [](RunEnd& t) { EXPECT_TRUE(fs::is_directory(t.op / "epelsa.exp")); }},
};

} // namespace

TEST_P(RunEnd, EndsByItselfWithItsFiles)
{
    const TEndCase& c = GetParam();
    c.prepare(*this);
    if (HasFatalFailure())
        return;
    const TRun run = RunAdapter({std::string("-driver=") + c.driver, "-mode=-2", "-dir=" + op.string() + "/"}, op,
                                {"TAVREL_SCALES=" + scales.string()});
    ASSERT_FALSE(run.timedOut) << "the adapter did not end";
    EXPECT_EQ(run.status, c.exitCode & 0xFF);

    const std::string result = fs::is_regular_file(op / "result.dat") ? OpFile("result.dat") : "<none>";
    if (!c.result.empty()) {
        std::string expected = c.result;
        if (const size_t at = expected.find("{op}"); at != std::string::npos)
            expected.replace(at, 4, Utf8ToCp1250(op.string()));
        if (c.resultIsPrefix)
            EXPECT_TRUE(result.starts_with(expected)) << result;
        else
            EXPECT_EQ(result, expected);
    }
    const std::string log = Log();
    ASSERT_NE(log, "<no log>");
    if (c.exitCode == 0) {
        EXPECT_EQ(log.find("wystąpił błąd"), std::string::npos) << log;
    } else if (!c.result.empty()) {
        EXPECT_TRUE(log.ends_with(ErrorLead + result)) << log;
    }
    if (c.check)
        c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEnd, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TEndCase>& info) { return std::string(info.param.name); });

// A command-line value with a character that cp1250 lacks ends the run with 1002; result.dat and
// the run log go to the folder the system named.
TEST_F(E2eTest, ParameterWithoutCp1250FormEndsTheRun)
{
    const fs::path folder = tmp / Os(u8"店");
    fs::rename(op, folder);
    const TRun run = RunAdapter({"-driver=wgelzabeco", "-mode=-2", "-dir=" + folder.string() + "/"}, folder,
                                {"TAVREL_SCALES=" + scales.string()});
    ASSERT_FALSE(run.timedOut) << "the adapter did not end";
    EXPECT_EQ(run.status, 1002 & 0xFF);
    const std::string expected =
        "Parametr wywołania zawiera znaki spoza strony kodowej 1250: -dir=" + Utf8ToCp1250(tmp.string()) + "/?/";
    EXPECT_EQ(ReadFile(folder / "result.dat"), expected + "\r\n");
    EXPECT_EQ(RunLogBody(folder / "Log"), ErrorLead + expected + "\r\n");
}

namespace {

// The operation folder on a small file system of its own, in a mount namespace of this test
// process (the adapter it starts shares it; nothing outside sees it).
class FullDisk : public E2eTest {
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        ScaleSim::RegisterElzabKind();
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "a file system of its own needs root and a mount namespace";
        const fs::path saved = tmp / "saved";
        fs::rename(op, saved);
        fs::create_directory(op);
        ASSERT_EQ(::mount("tmpfs", op.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
        mounted = true;
        fs::copy(saved, op);
    }
    void TearDown() override
    {
        if (mounted)
            ::umount2(op.c_str(), MNT_DETACH);
        E2eTest::TearDown();
    }
    // Fills the file system to the last byte.
    void Fill()
    {
        const int fd = ::open((op / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    // Fills the file system, then frees `pages` pages of it again.
    void LeaveFree(int pages)
    {
        Fill();
        const auto size = fs::file_size(op / "filler");
        ASSERT_GE(size, uintmax_t(pages) * 4096);
        fs::resize_file(op / "filler", size - uintmax_t(pages) * 4096);
    }
    bool mounted = false;
};

} // namespace

// A failed export on a full disk: result.dat cannot be written, and the earlier run's empty
// result.dat (success) must not stay to be read as this run's.
TEST_F(FullDisk, StaleResultDatIsRemoved)
{
    std::string out;
    ASSERT_EQ(ScaleSim::FindKind("elzab")->add("COM1", {}, out), 0) << out;
    KasaExp(PluLine(TPlu(1, "110").Name("Chleb")));
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    WriteFile(op / "result.dat", "\r\n");
    Fill();
    const TRun run = RunAdapter({"-driver=wgelzabeco", "-mode=-2", "-dir=" + op.string() + "/"}, op,
                                {"TAVREL_SCALES=" + scales.string()});
    ASSERT_FALSE(run.timedOut) << "the adapter did not end";
    EXPECT_EQ(run.status, 1002 & 0xFF);
    EXPECT_FALSE(fs::exists(op / "result.dat")) << ReadFile(op / "result.dat");
    // No half-written run log either: the log is whole, naming the result it could not write,
    // or missing.
    const std::string log = RunLogBody(op / "Log");
    if (log != "<no log>") {
        const std::string expected =
            ErrorLead + "Nie można zapisać wyniku do pliku \"" + Utf8ToCp1250(op.string()) + "/result.dat\": ";
        EXPECT_TRUE(log.starts_with(expected)) << log;
    }
    for (const auto& e : fs::directory_iterator(op))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// However little room the disk has, the exit code and result.dat agree: 0 only with result.dat
// saying success; a run whose result cannot be written fails (1002), and no earlier success
// stands for it. Page by page from a full disk up to room for the whole run.
TEST_F(FullDisk, ExitCodeAndResultAgreeAtAnyFreeSpace)
{
    std::string out;
    ASSERT_EQ(ScaleSim::FindKind("elzab")->add("COM1", {}, out), 0) << out;
    KasaExp(PluLine(TPlu(1, "110").Name("Chleb")));
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    bool wholeRun = false;
    for (int pages = 0; pages <= 24 && !wholeRun; ++pages) {
        SCOPED_TRACE(std::to_string(pages) + " pages free");
        for (const char* name : {"result.dat", "wynik.exp", "ARCH2.EXP", "kasa.log", "filler"})
            fs::remove(op / name);
        fs::remove_all(op / "Log");
        WriteFile(op / "result.dat", "\r\n");
        LeaveFree(pages);
        const TRun run = RunAdapter({"-driver=wgelzabeco", "-mode=-2", "-dir=" + op.string() + "/"}, op,
                                    {"TAVREL_SCALES=" + scales.string()});
        ASSERT_FALSE(run.timedOut) << "the adapter did not end";
        const std::string result = fs::exists(op / "result.dat") ? ReadFile(op / "result.dat") : "<none>";
        if (run.status == 0) {
            EXPECT_EQ(result, "\r\n");
            wholeRun = RunLogBody(op / "Log") != "<no log>";
        } else {
            EXPECT_EQ(run.status, 1002 & 0xFF);
            EXPECT_NE(result, "\r\n") << "the earlier run's success stands";
        }
    }
    EXPECT_TRUE(wholeRun) << "no run had room for all its files";
}

// A folder that takes no change keeps the earlier run's result.dat, which the run can neither
// replace nor remove: the run does not start, so nothing reaches the scale under a result that
// would read as success.
TEST_F(FullDisk, EarlierResultThatCannotBeReplacedStopsTheStart)
{
    std::string out;
    ASSERT_EQ(ScaleSim::FindKind("elzab")->add("COM1", {}, out), 0) << out;
    const fs::path kasy = tmp / "kasy";
    fs::create_directory(kasy);
    WriteFile(kasy / "kasa.exp", PluLine(TPlu(1, "110").Name("Chleb")));
    WriteFile(op / "params.ini", "DirProgramu=" + op.string() + "/\r\nDirKasy=" + kasy.string() +
                                     "/\r\nElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    WriteFile(op / "result.dat", "\r\n");
    ASSERT_EQ(::mount(nullptr, op.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    const TRun run = RunAdapter({"-driver=wgelzabeco", "-mode=-2", "-dir=" + op.string() + "/"}, op,
                                {"TAVREL_SCALES=" + scales.string()});
    ASSERT_FALSE(run.timedOut) << "the adapter did not end";
    EXPECT_EQ(run.status, 1002 & 0xFF);
    ScaleSim::FindKind("elzab")->show("COM1", out);
    EXPECT_EQ(out, "") << "goods were sent";
    EXPECT_FALSE(fs::exists(kasy / "wynik.exp"));
}

namespace {

// A slow export of 30 goods under way, with the files an earlier successful run left.
class StoppedRun : public E2eTest {
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        ScaleSim::RegisterElzabKind();
    }
    // A slow scale on COM1, 30 goods for it, and the files of an earlier successful run.
    void PrepareExport()
    {
        std::string out;
        EXPECT_EQ(ScaleSim::FindKind("elzab")->add("COM1", {"--delay-ms", "20"}, out), 0) << out;
        std::string kasa;
        for (int plu = 1; plu <= 30; ++plu)
            kasa += PluLine(TPlu(plu, std::to_string(100 + plu)).Name("Towar " + std::to_string(plu)));
        KasaExp(kasa);
        Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\nElzabEcoSendMode=1\r\n");
        WriteFile(op / "result.dat", "\r\n");
        WriteFile(op / "wynik.exp", "PLU;99;1;199;DOD\r\n");
    }
    // Starts the export and answers the adapter's process id once the scale has taken its first
    // PLU.
    int ExportUnderWay()
    {
        PrepareExport();
        const int pid = Start("wgelzabeco", -2);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ScaleSim::ReadJournal("COM1").find("SetPLUBlockData") == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return pid;
    }
    // Stops the export under way with SIGTERM twice, 20 ms apart, as `timeout` does: one stop,
    // which aborts the run as "Przerwij" does.
    void StopTwiceAtOnce()
    {
        const int pid = ExportUnderWay();
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(pid, SIGTERM);
        const TRun run = WaitAdapter(pid);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0) << "the signal ended the process";
        EXPECT_EQ(run.status, 1002 & 0xFF);
        EXPECT_EQ(OpFile("result.dat"), "Operacja przerwana przez użytkownika\r\n");
    }
    // How many goods the scale holds, and wynik.exp's lines for them.
    int Stored(std::string& wynik)
    {
        std::string shown;
        ScaleSim::FindKind("elzab")->show("COM1", shown);
        const int n = int(std::count(shown.begin(), shown.end(), '\n'));
        wynik.clear();
        for (int plu = 1; plu <= n; ++plu)
            wynik += "PLU;" + std::to_string(plu) + ";1;" + std::to_string(100 + plu) + ";DOD\r\n";
        return n;
    }
};

class StopSignal : public StoppedRun, public testing::WithParamInterface<int> {};

} // namespace

// Every signal that ends a process by default and is no fault of the program, sent mid-export,
// stops the run as "Przerwij" does: the export stops between goods, wynik.exp holds what the
// scale took, and result.dat and the run log say why. SIGPIPE and SIGXFSZ sent to the process
// are stops too; only those the kernel raises for a write (a reader gone, the file-size limit)
// are the write's error.
TEST_P(StopSignal, StopsTheRunAsTheAbortDoes)
{
    const int pid = ExportUnderWay();
    ASSERT_GT(pid, 0);
    ::kill(pid, GetParam());
    const TRun run = WaitAdapter(pid);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0) << "the signal ended the process";
    EXPECT_EQ(run.status, 1002 & 0xFF);
    EXPECT_EQ(OpFile("result.dat"), "Operacja przerwana przez użytkownika\r\n");
    std::string wynik;
    const int n = Stored(wynik);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 30) << "the export was not stopped";
    EXPECT_EQ(OpFile("wynik.exp"), wynik);
    const std::string log = RunLog();
    EXPECT_NE(log.find(std::string(StopSignalText(GetParam()))), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with(ErrorLead + "Operacja przerwana przez użytkownika\r\n")) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                                         SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGRTMIN,
                                         SIGRTMIN + 5, SIGRTMAX),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string name = StopSignalText(info.param);
                             name = name.substr(name.find("SIG"));
                             name = name.substr(0, name.find(' '));
                             std::replace(name.begin(), name.end(), '+', '_');
                             return name;
                         });

// Which signals stop a run: every signal that the system has for a program, less the program's
// own faults and the signals that end no process by default.
TEST(StopSignals, AreTheSignalsThatEndAProcessByDefaultButTheFaults)
{
    const sigset_t stops = StopSignalSet();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ,
                             SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSTKFLT})
        EXPECT_EQ(sigismember(&stops, signal), 1) << sigabbrev_np(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        EXPECT_EQ(sigismember(&stops, signal), 1) << "SIGRTMIN+" << signal - SIGRTMIN;
    for (const int signal : {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGKILL, SIGSEGV,
                             SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        EXPECT_EQ(sigismember(&stops, signal), 0) << sigabbrev_np(signal);
    // The C library's own real-time signals (its threads' cancellation) are not the run's.
    for (int signal = 32; signal < SIGRTMIN; ++signal)
        EXPECT_EQ(sigismember(&stops, signal), 0) << signal;
}

// A run killed outright (or a power cut) writes nothing more: what it leaves says that it did
// not finish, and the earlier run's success and goods are gone (wynik.exp is empty).
TEST_F(StoppedRun, KilledRunLeavesNoEarlierSuccess)
{
    const int pid = ExportUnderWay();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    const TRun run = WaitAdapter(pid);
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(OpFile("result.dat"), std::string(UnfinishedRunText) + "\r\n");
    EXPECT_EQ(OpFile("wynik.exp"), "");
    std::string wynik;
    EXPECT_GT(Stored(wynik), 0) << "the scale took goods before the kill";
}

namespace {

// The signals that /proc says process `pid` blocks.
unsigned long BlockedSignals(int pid)
{
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("SigBlk:");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + 7), nullptr, 16);
}

// The stop signals as the kernel's mask (bit N-1 for signal N).
unsigned long StopMask()
{
    const sigset_t stops = StopSignalSet();
    unsigned long mask = 0;
    for (int signal = 1; signal <= 64; ++signal)
        if (sigismember(&stops, signal) == 1)
            mask |= 1UL << (signal - 1);
    return mask;
}

struct TStartMoment {
    int signal;
    int afterUs;
};

} // namespace

// A stop or a kill at any moment of the start, from the exec on: frozen at that moment (SIGSTOP)
// and then sent the signal, the run never leaves the earlier run's success standing once the
// adapter itself runs (the launcher has made it void before), and a stop never ends the process
// once the launcher's first instruction has run: it ends with 1002 and a result.dat that says
// why (stopped before it began, aborted, or not finished), or as it would have.
TEST_F(StoppedRun, StopOrKillAtAnyMomentOfTheStartLeavesNoEarlierSuccess)
{
    PrepareExport();
    const std::string unfinished = std::string(UnfinishedRunText) + "\r\n";
    std::vector<TStartMoment> moments;
    for (const int signal : {SIGTERM, SIGQUIT, SIGKILL})
        for (const int us : {0, 200, 1000, 3000, 10000, 30000, 100000, 300000})
            moments.push_back({signal, us});
    for (const TStartMoment& m : moments) {
        SCOPED_TRACE(std::string(sigabbrev_np(m.signal)) + " " + std::to_string(m.afterUs) + " us after the exec");
        WriteFile(op / "result.dat", "\r\n");
        fs::remove_all(op / "Log");
        const int pid = Start("wgelzabeco", -2);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(m.afterUs));
        ::kill(pid, SIGSTOP);
        siginfo_t info{};
        ASSERT_EQ(::waitid(P_PID, id_t(pid), &info, WSTOPPED | WEXITED | WNOWAIT), 0);
        const bool blocked = (BlockedSignals(pid) & StopMask()) == StopMask();
        std::error_code error;
        const bool adapterRuns = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename()
                                 == AdapterRunName;
        const std::string frozen = OpFile("result.dat");
        ::kill(pid, m.signal);
        ::kill(pid, SIGCONT);
        const TRun run = WaitAdapter(pid);
        ASSERT_FALSE(run.timedOut);
        const std::string result = OpFile("result.dat");
        if (adapterRuns) {
            EXPECT_NE(frozen, "\r\n") << "the adapter runs with the earlier success standing";
        }
        if (m.signal == SIGKILL) {
            EXPECT_EQ(run.signal, SIGKILL);
            EXPECT_EQ(result, frozen);
            continue;
        }
        if (!blocked)
            continue;  // the kernel had not run the launcher's first instruction yet
        EXPECT_EQ(run.signal, 0) << "the signal ended the process";
        if (run.status == 0) {
            EXPECT_EQ(result, "\r\n");
            continue;
        }
        EXPECT_EQ(run.status, 1002 & 0xFF);
        const std::string stoppedBy = std::string(StopSignalText(m.signal)) + "\r\n";
        EXPECT_TRUE(result == stoppedBy || result == "Operacja przerwana przez użytkownika\r\n"
                    || result == unfinished)
            << result;
        if (result == stoppedBy) {
            EXPECT_TRUE(RunLog().ends_with(ErrorLead + stoppedBy)) << RunLog();
        }
    }
}


// Followed one instruction at a time from the kernel's start of the program, tavrel-adapter
// blocks the stop signals within its first instructions: before the C library's start-up, during
// which a stop would end the process by the signal's default action (it did, for stops sent in
// the first half millisecond of a run).
TEST(AdapterStart, HoldsTheStopSignalsFromItsFirstInstructions)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the entry point that blocks them is built for x86-64 only";
#endif
    const std::string program = std::string(TAVREL_BIN_DIR) + "/tavrel-adapter";
    const unsigned long stops = StopMask();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execv(program.c_str(), argv);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the program did not stop at its start under ptrace";
    EXPECT_EQ(BlockedSignals(pid) & stops, 0UL) << "the test's child blocked them itself";
    int steps = 0;
    while (steps < 20 && (BlockedSignals(pid) & stops) != stops) {
        ASSERT_EQ(ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the program ended after " << steps << " instructions";
        ++steps;
    }
    EXPECT_EQ(BlockedSignals(pid) & stops, stops) << "not blocked after " << steps << " instructions";
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// Followed one instruction at a time from the kernel's start of the program, tavrel-adapter makes
// the earlier run's result void within its first instructions, before the C library's start-up
// and long before the adapter's libraries load: a kill from then on leaves the failure line.
TEST_F(StoppedRun, LauncherMakesTheEarlierResultVoidWithinItsFirstInstructions)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the entry point that does it is built for x86-64 only";
#endif
    PrepareExport();
    const std::string program = std::string(TAVREL_BIN_DIR) + "/tavrel-adapter";
    const std::string dir = "-dir=" + op.string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-driver=wgelzabeco"),
                        const_cast<char*>("-mode=-2"), const_cast<char*>(dir.c_str()), nullptr};
        execv(program.c_str(), argv);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the program did not stop at its start under ptrace";
    int steps = 0;
    // The C library's start-up alone takes tens of thousands of instructions.
    while (steps < 3000 && OpFile("result.dat") == "\r\n") {
        ASSERT_EQ(ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the program ended after " << steps << " instructions";
        ++steps;
    }
    EXPECT_EQ(OpFile("result.dat"), std::string(UnfinishedRunText) + "\r\n") << "after " << steps << " instructions";
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// `timeout` sends its signal to the process and then to its process group: a repeat a moment
// after the first stop is the same stop, which aborts the run as "Przerwij" does.
TEST_F(StoppedRun, RepeatedStopAtOnceIsOneStop) { StopTwiceAtOnce(); }

namespace {

class IgnoredStop : public StoppedRun, public testing::WithParamInterface<int> {};

} // namespace

// A stop signal that the parent set to be ignored (nohup for SIGHUP, a script's background job
// for SIGINT) stays ignored: the export goes on to its end.
TEST_P(IgnoredStop, TheExportGoesOn)
{
    ignoredSignals = {GetParam()};
    const int pid = ExportUnderWay();
    ASSERT_GT(pid, 0);
    ::kill(pid, GetParam());
    const TRun run = WaitAdapter(pid);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(OpFile("result.dat"), "\r\n");
    std::string wynik;
    EXPECT_EQ(Stored(wynik), 30);
    EXPECT_EQ(OpFile("wynik.exp"), wynik);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredStop, testing::Values(SIGHUP, SIGINT),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

namespace {

struct TBlockedCase {
    const char* name;
    /// Sent in turn, each a second stop after the one before.
    std::vector<int> signals;
    /// The signal whose default action ends the process.
    int endsBy;
};

void PrintTo(const TBlockedCase& c, std::ostream* os) { *os << c.name; }

class BlockedRun : public StoppedRun, public testing::WithParamInterface<TBlockedCase> {};

// Waits at most 30 s for `done` or the end of process `pid` (not reaped: WaitAdapter tells how it
// ended); false when neither came.
bool WaitUntil(int pid, const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        siginfo_t ended{};
        if (done() || (::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid))
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Whether process `pid` has `folder` open.
bool HasOpen(int pid, const fs::path& folder)
{
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (fs::read_symlink(fd.path(), error) == folder)
            return true;
    return false;
}

// Whether `signal` sent to process `pid` still waits there, not taken by any thread (ShdPnd,
// the process's pending signals in hexadecimal).
bool Pending(int pid, int signal)
{
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("\nShdPnd:");
    return at != std::string::npos && (std::stoull(status.substr(at + 8), nullptr, 16) >> (signal - 1) & 1);
}

// The name of this process's user.
std::string UserName()
{
    const passwd* user = ::getpwuid(::geteuid());
    return user ? user->pw_name : std::to_string(::geteuid());
}

// Whether a thread of process `pid` sleeps in the kernel's timed sleep (a scale's delay).
bool Sleeping(int pid)
{
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        if (ReadFile(task.path() / "wchan") == "hrtimer_nanosleep")
            return true;
    return false;
}

} // namespace

// A run blocked in a step that outlasts the stop's grace (a scale that takes longer for each call
// than a stop is given to be answered, and the step does not look at the stop) can still be
// stopped: a second stop, or one stop that the run does not answer within a few seconds, ends it
// the signal's default way. result.dat says that the run did not finish.
TEST_P(BlockedRun, EndsTheSignalsDefaultWay)
{
    PrepareExport();
    std::string out;
    ASSERT_EQ(ScaleSim::FindKind("elzab")->add("COM1", {"--delay-ms", "30000"}, out), 0) << out;
    const int pid = Start("wgelzabeco", -2);
    ASSERT_GT(pid, 0);
    // The worker waits in the scale's first call: the run has begun, and a stop is its abort.
    ASSERT_TRUE(WaitUntil(pid, [&] { return Sleeping(pid); })) << "the run never reached the scale";
    for (size_t i = 0; i < GetParam().signals.size(); ++i) {
        // Longer than the adapter's second in which a repeated signal is the same stop, counted
        // from the moment it took the stop before, and well within the stop's grace.
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        const int signal = GetParam().signals[i];
        ::kill(pid, signal);
        ASSERT_TRUE(WaitUntil(pid, [&] { return !Pending(pid, signal); })) << "the adapter did not take the stop";
    }
    const TRun run = WaitAdapter(pid);
    ASSERT_FALSE(run.timedOut) << "the stop did not end the blocked run";
    EXPECT_EQ(run.signal, GetParam().endsBy);
    EXPECT_EQ(OpFile("result.dat"), std::string(UnfinishedRunText) + "\r\n");
}

namespace {

struct TKeeperCase {
    const char* name;
    /// Who keeps the lock: this test itself, or keepers of their own in this way.
    bool thisTest;
    TLockKeepers::TWay way;
    /// How the result names the keeper: "{pid}" stands for its pid, "{user}" for this user.
    std::string holder;
};

void PrintTo(const TKeeperCase& c, std::ostream* os) { *os << c.name; }

class LockedScalesFolder : public StoppedRun, public testing::WithParamInterface<TKeeperCase> {};

} // namespace

// Another process holds the scales folder's lock when the export's first call to the scale needs
// it: a stop ends the wait at once, not when the wait's bound runs out, and the run ends as a
// stopped one whose result says what it was waiting for and who keeps the lock. Named is only a
// process that keeps the lock itself, a child that its ended taker left keeping it included, by
// a name fit for the one line of result.dat; where no process can be seen keeping it, nobody.
TEST_P(LockedScalesFolder, StopEndsTheWaitNamingWhoKeepsTheLock)
{
    const TKeeperCase& c = GetParam();
    PrepareExport();
    int lock = -1;
    TScopeExit unlock([&] {
        if (lock >= 0)
            ::close(lock);
    });
    std::unique_ptr<TLockKeepers> keepers;
    int keeper = ::getpid();
    if (c.thisTest) {
        lock = ::open(scales.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(lock, 0) << "the scales folder cannot be opened";
        ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    } else {
        keepers = std::make_unique<TLockKeepers>(scales.string(), c.way, Os(u8"trzy\rma\u0142"));
        ASSERT_TRUE(keepers->Ready());
        if (!keepers->Pids().empty())
            keeper = keepers->Pids().front();
    }
    const int pid = Start("wgelzabeco", -2);
    ASSERT_GT(pid, 0);
    // The worker waits for the lock with the folder open.
    ASSERT_TRUE(WaitUntil(pid, [&] { return HasOpen(pid, scales); })) << "the run never asked for the scale's lock";
    ::kill(pid, SIGTERM);
    const TRun run = WaitAdapter(pid);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0) << "the stop was not answered";
    EXPECT_EQ(run.status, 1002 & 0xFF);
    std::string command = ReadFile("/proc/self/comm");
    command.erase(command.find_last_not_of('\n') + 1);
    std::string holder = c.holder;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{pid}", std::to_string(keeper)},
                                   {"{user}", UserName()}, {"{command}", command}})
        for (size_t at; (at = holder.find(from)) != std::string::npos;)
            holder.replace(at, from.size(), to);
    const std::string result = "Błąd wywołania kontrolki DrvLP (Connect): waga COM1: cannot lock scale COM1: "
                               + scales.string() + ": stopped by SIGTERM while waiting for its lock, which " + holder
                               + "\r\n";
    EXPECT_EQ(OpFile("result.dat"), result);
    EXPECT_TRUE(RunLog().ends_with(result)) << RunLog();
    EXPECT_NE(RunLog().find("SIGTERM"), std::string::npos) << RunLog();
    EXPECT_EQ(OpFile("wynik.exp"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Keepers, LockedScalesFolder,
    testing::Values(TKeeperCase{"ThisTest", true, TLockKeepers::Taker,
                                "process {pid} ({command}) of user {user} holds"},
                    TKeeperCase{"ChildOfAnEndedTaker", false, TLockKeepers::ChildOfEndedTaker,
                                "process {pid} (trzy?mał) of user {user} holds"},
                    TKeeperCase{"NoProcessSeen", false, TLockKeepers::InFlight,
                                "another process holds (which one is not known)"}),
    [](const testing::TestParamInfo<TKeeperCase>& info) { return std::string(info.param.name); });

namespace {

// A load of the disk and of the processors while it lives: writers that write and sync files
// in `folder`, and spinning threads.
class TMachineLoad {
public:
    explicit TMachineLoad(const fs::path& folder)
    {
        for (int i = 0; i < 2; ++i)
            FThreads.emplace_back([this, file = folder / ("load-" + std::to_string(i))] {
                const std::string block(1 << 20, 'x');
                while (!FDone) {
                    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                    for (int mb = 0; fd >= 0 && mb < 32 && !FDone; ++mb)
                        if (::write(fd, block.data(), block.size()) < 0)
                            break;
                    if (fd >= 0) {
                        ::fsync(fd);
                        ::close(fd);
                    }
                }
                ::unlink(file.c_str());
            });
        for (int i = 0; i < 4; ++i)
            FThreads.emplace_back([this] {
                volatile unsigned long n = 0;
                while (!FDone)
                    n = n + 1;
            });
    }
    ~TMachineLoad()
    {
        FDone = true;
        for (std::thread& t : FThreads)
            t.join();
    }

private:
    std::atomic<bool> FDone{false};
    std::vector<std::thread> FThreads;
};

} // namespace

// A stop on a busy machine, repeated at once as `timeout` repeats it, round after round while the
// disk and the processors are loaded: the run stops as "Przerwij" does every time, however long
// its end takes to reach the disk; never is the process ended by the signal with "not finished"
// left in result.dat.
TEST_F(StoppedRun, RepeatedStopOnABusyMachineIsAnsweredEveryTime)
{
    const TMachineLoad load(tmp);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(op / "Log");
        ScaleSim::RemoveScale("COM1");
        StopTwiceAtOnce();
        if (HasFatalFailure())
            return;
    }
}

// A stopped run whose end takes longer than a stop's few seconds (here every sync of its files
// takes a second more once it is stopped, as on a busy machine's disk) ends as a stopped run all
// the same: once the driver has stopped at the abort, the stop is answered, and only a second
// stop would end the process before its end is written.
TEST_F(StoppedRun, StopWhoseEndTakesLongerThanItsGraceEndsTheRun)
{
    adapter = "tavrel-adapter-testhooks";
    PrepareExport();
    const int pid = Start("wgelzabeco", -2, {"TAVREL_SLOW_SYNC_MS=1000"});
    ASSERT_GT(pid, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ScaleSim::ReadJournal("COM1").find("SetPLUBlockData") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto stopped = std::chrono::steady_clock::now();
    ::kill(pid, SIGTERM);
    const TRun run = WaitAdapter(pid);
    ASSERT_FALSE(run.timedOut);
    EXPECT_GT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5)) << "the end was not slow";
    EXPECT_EQ(run.signal, 0) << "the signal ended the process";
    EXPECT_EQ(run.status, 1002 & 0xFF);
    EXPECT_EQ(OpFile("result.dat"), "Operacja przerwana przez użytkownika\r\n");
    EXPECT_TRUE(RunLog().ends_with(ErrorLead + "Operacja przerwana przez użytkownika\r\n")) << RunLog();
}

const TBlockedCase BlockedCases[] = {
    {"OneStopNotAnswered", {SIGTERM}, SIGTERM},
    // The first stop, left unanswered, would end it by SIGTERM.
    {"SecondStop", {SIGTERM, SIGINT}, SIGINT},
};

INSTANTIATE_TEST_SUITE_P(Stops, BlockedRun, testing::ValuesIn(BlockedCases),
                         [](const testing::TestParamInfo<TBlockedCase>& info) { return std::string(info.param.name); });
