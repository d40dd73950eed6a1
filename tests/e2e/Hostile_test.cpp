// The built adapter in a hostile environment: a file-size limit, a scale removed while the export
// runs, a lock file of an earlier version that is a FIFO, a file at the scale's address that holds
// no scale, new files that a killed run left beside its result files, a result.dat linked to a
// FIFO.
// Every run ends by itself, and its exit code and result.dat tell what happened.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <tuple>

#include "tests/e2e/E2eFixture.h"
#include "app/RunFiles.h"
#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"
#include "platform/rtl/RtlFiles.h"
#include "tests/platform/devices/FolderLockHolder.h"

using namespace e2e;

namespace {

constexpr int Failed = 1002 & 0xFF;

class Hostile : public E2eTest {
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        ScaleSim::RegisterElzabKind();
        ScaleSim::RegisterEpelsaKind();
    }
    void AddScale(const char* kind, const std::string& address, const std::vector<std::string>& options = {})
    {
        std::string out;
        ASSERT_EQ(ScaleSim::FindKind(kind)->add(address, options, out), 0) << out;
    }
    // kasa.exp with `count` goods, key codes 101 and up.
    void Goods(int count)
    {
        std::string kasa;
        for (int plu = 1; plu <= count; ++plu)
            kasa += PluLine(TPlu(plu, std::to_string(100 + plu)).Name("Towar " + std::to_string(plu)));
        KasaExp(kasa);
    }
};

// The id of a process that has ended: no process runs under it.
pid_t EndedProcess()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

// Past a file-size limit a write fails (EFBIG) instead of killing the adapter: the export of a
// kasa.exp larger than the limit ends as a failed export, with result.dat and the run log, and
// the archive copy that could not be finished is taken back.
TEST_F(Hostile, FileSizeLimitEndsTheRunAsAFailure)
{
    AddScale("elzab", "COM1");
    Goods(400);
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=600\r\n");
    const std::string archive = "archiwum poprzednich eksportów\r\n";
    WriteFile(op / "ARCH2.EXP", archive);
    ASSERT_GT(fs::file_size(op / "kasa.exp"), 16384u);

    // The limit holds for the adapter, which inherits it; this process only waits meanwhile.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = 16384;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int status = Run("wgelzabeco", -2);
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(status, Failed) << "153 is SIGXFSZ";
    const std::string result = OpFile("result.dat");
    // The file component's write error, as for a full disk.
    EXPECT_TRUE(result.starts_with("[F/109] ")) << result;
    EXPECT_TRUE(RunLog().ends_with("Podczas operacji 'Eksport' wystąpił błąd:\r\n" + result)) << RunLog();
    EXPECT_EQ(OpFile("ARCH2.EXP"), archive);
    std::string shown;
    ScaleSim::FindKind("elzab")->show("COM1", shown);
    EXPECT_EQ(shown, "") << "nothing was sent";
}

// A limit that lets the run write its "not finished" result.dat but nothing longer: the failed
// export's result cannot take its place, and the "not finished" one stays for the back office.
TEST_F(Hostile, ResultThatCannotBeWrittenLeavesTheUnfinishedOne)
{
    AddScale("elzab", "COM1");
    Goods(10);
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=600\r\n");
    const std::string unfinished = std::string(UnfinishedRunText) + "\r\n";

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = unfinished.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int status = Run("wgelzabeco", -2);
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(status, Failed);
    EXPECT_EQ(OpFile("result.dat"), unfinished);
}

namespace {

struct TVanishCase {
    const char* name;
    const char* kind;
    const char* address;
    const char* settings;
    const char* journalMark; ///< the call after which the scale is removed
    const char* resultStart;
};

void PrintTo(const TVanishCase& c, std::ostream* os) { *os << c.name; }

class ScaleVanishes : public Hostile, public testing::WithParamInterface<TVanishCase> {};

const TVanishCase VanishCases[] = {
    {"Elzab", "elzab", "COM1", "ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\nElzabEcoSendMode=1\r\n",
     "SetPLUBlockData", "Błąd wywołania kontrolki DrvLP ("},
    {"Epelsa", "epelsa", "10.1.1.1:3001",
     "Epelsa_KodPocz=1\r\nEpelsa_KodKonc=999\r\nEpelsa_IpAddress=10.1.1.1\r\nEpelsa_IpPort=3001\r\n",
     "Send_FullItem", "Błąd wywołania serwera automatyzacji: waga 10.1.1.1:3001"},
};

} // namespace

// A scale removed while the export sends to it does not answer any more: the component's call
// fails, and the run ends as a failed export, not as one that sent nothing with success.
TEST_P(ScaleVanishes, MidExportTheRunFails)
{
    const TVanishCase& c = GetParam();
    AddScale(c.kind, c.address, {"--delay-ms", "20"});
    Goods(30);
    Params(c.settings);
    const std::string file = c.kind == std::string("epelsa") ? EpelScaleAddress(c.address) : c.address;

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (ScaleSim::ReadJournal(file).find(c.journalMark) != std::string::npos) {
                removed = ScaleSim::RemoveScale(file);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const int status = Run(c.kind == std::string("epelsa") ? "wgepels" : "wgelzabeco", -2);
    remover.join();
    ASSERT_TRUE(removed) << "the scale was not removed while the export ran";

    EXPECT_EQ(status, Failed);
    const std::string result = OpFile("result.dat");
    EXPECT_TRUE(result.starts_with(c.resultStart)) << result;
    EXPECT_NE(result.find("nie odpowiada"), std::string::npos) << result;
    EXPECT_FALSE(ScaleSim::ScaleExists(file)) << "nothing may bring the scale back";
    EXPECT_FALSE(fs::exists(ScaleSim::JournalFilePath(file))) << "nor its journal";
}

// A lock file of an earlier version left beside the scale as a FIFO holds no call: the export
// runs to its end and the FIFO stays as it was.
TEST_P(ScaleVanishes, LockFileOfAnEarlierVersionHoldsNoCall)
{
    const TVanishCase& c = GetParam();
    AddScale(c.kind, c.address);
    Goods(3);
    Params(c.settings);
    const std::string file = c.kind == std::string("epelsa") ? EpelScaleAddress(c.address) : c.address;
    const std::string lock = ScaleSim::LockFilePath(file);
    ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);

    EXPECT_EQ(Run(c.kind == std::string("epelsa") ? "wgepels" : "wgelzabeco", -2), 0) << OpFile("result.dat");
    ScaleSim::TScaleFile scale;
    ASSERT_TRUE(ScaleSim::LoadScale(file, scale));
    EXPECT_EQ(std::count_if(scale.sections.begin(), scale.sections.end(),
                            [](const ScaleSim::TSection& s) { return s.name.starts_with("plu "); }),
              3)
        << scale.Format();
    struct stat st {};
    EXPECT_TRUE(::lstat(lock.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

// A file at the scale's address that holds no scale (a copy of /etc/passwd) is no scale: the
// export ends as a failed one naming the file and what it holds, and the file stays as it was.
TEST_P(ScaleVanishes, FileThatIsNoScaleIsNeverWritten)
{
    const TVanishCase& c = GetParam();
    Goods(20);
    Params(c.settings);
    const std::string file = c.kind == std::string("epelsa") ? EpelScaleAddress(c.address) : c.address;
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\n";
    fs::create_directories(scales);
    WriteFile(scales / file, passwd);

    EXPECT_EQ(Run(c.kind == std::string("epelsa") ? "wgepels" : "wgelzabeco", -2), Failed);
    const std::string result = OpFile("result.dat");
    EXPECT_TRUE(result.starts_with(c.resultStart)) << result;
    EXPECT_NE(result.find(ScaleSim::ScaleFilePath(file) + ": It holds no scale."), std::string::npos) << result;
    EXPECT_EQ(ReadFile(scales / file), passwd);
    EXPECT_FALSE(fs::exists(ScaleSim::ChangesFilePath(file)));
    EXPECT_FALSE(fs::exists(ScaleSim::JournalFilePath(file)));
}

// Another user's process takes the scales folder's lock while an Elzab and an Epelsa export run
// and never lets it go (as `flock -x FOLDER sleep 1000` does): each run waits a bounded time for
// the lock and then ends as a failed export whose result names the folder and says that another
// process holds its lock. wynik.exp marks only what the scale holds.
TEST_F(Hostile, ScalesFolderLockHeldByAnotherUserEndsBothRunsNamingTheFolder)
{
    // The other user may reach the scales folder.
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    struct TRunOf {
        const TVanishCase& driver;
        fs::path folder;
        int pid;
    };
    std::vector<TRunOf> runs;
    const fs::path first = op;
    for (const TVanishCase& c : VanishCases) {
        op = tmp / (std::string("op-") + c.kind);
        fs::copy(first, op);
        AddScale(c.kind, c.address, {"--delay-ms", "20"});
        Goods(30);
        Params(c.settings);
        runs.push_back({c, op, Start(c.kind == std::string("epelsa") ? "wgepels" : "wgelzabeco", -2)});
    }
    op = first;
    const auto fileOf = [](const TVanishCase& c) {
        return c.kind == std::string("epelsa") ? EpelScaleAddress(c.address) : std::string(c.address);
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const TRunOf& r : runs)
        while (ScaleSim::ReadJournal(fileOf(r.driver)).find(r.driver.journalMark) == std::string::npos
               && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto holder = std::make_unique<TFolderLockHolder>(scales.string());
    EXPECT_TRUE(holder->Holds());
    std::vector<TRun> ended;
    for (TRunOf& r : runs)
        ended.push_back(r.pid > 0 ? WaitAdapter(r.pid) : TRun{});
    holder.reset();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const TRunOf& r = runs[i];
        SCOPED_TRACE(r.driver.name);
        ASSERT_GT(r.pid, 0);
        ASSERT_FALSE(ended[i].timedOut);
        EXPECT_EQ(ended[i].status, Failed);
        const std::string result = ReadFile(r.folder / "result.dat");
        EXPECT_TRUE(result.starts_with(r.driver.resultStart)) << result;
        EXPECT_NE(result.find("cannot lock scale " + fileOf(r.driver) + ": " + scales.string()
                              + ": another process holds its lock (waited 10 s)"),
                  std::string::npos)
            << result;
        // Every good wynik.exp marks is on the scale.
        ScaleSim::TScaleFile scale;
        ASSERT_TRUE(ScaleSim::LoadScale(fileOf(r.driver), scale));
        const std::string wynik = ReadFile(r.folder / "wynik.exp");
        for (int plu = 1; plu <= 30; ++plu) {
            if (wynik.find("PLU;" + std::to_string(plu) + ";") != std::string::npos) {
                EXPECT_NE(scale.Find("plu " + std::to_string(plu)), nullptr) << plu << "\n" << scale.Format();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ScaleVanishes, testing::ValuesIn(VanishCases),
                         [](const testing::TestParamInfo<TVanishCase>& info) { return std::string(info.param.name); });

namespace {

struct TFoldSwapCase {
    const char* name;
    const char* what;  // what another program puts at the scale's name (tests/hooks/ScaleSwap.h)
    const char* cause; // how the refused fold names it
};

void PrintTo(const TFoldSwapCase& c, std::ostream* os) { *os << c.name; }

const TFoldSwapCase FoldSwaps[] = {
    {"OtherKind", "other-kind", "It was replaced by another file while the scale was written."},
    // A file system without the exchange, a folder put there after the fold's look at the name.
    {"FolderWithoutExchange", "noexchange-late-folder", "It is a folder, not a file."},
};

// The call that folds what the scale took when the driver lets it go.
const char* FoldCallOf(const TVanishCase& c)
{
    return c.kind == std::string("epelsa") ? "Błąd wywołania serwera automatyzacji: waga "
                                           : "Błąd wywołania kontrolki DrvLP (Release): waga ";
}

class RefusedFold : public Hostile, public testing::WithParamInterface<std::tuple<TVanishCase, TFoldSwapCase>> {};

} // namespace

// Another program puts something else at the scale's name the moment before the fold that ends
// the export renames the new scale file there: the fold is refused, the goods sent are in the
// scale's record of changes only, on no scale. The run ends as a failed export naming the file
// (the Elzab driver lets its control go without Disconnect, and hears of it all the same), and
// wynik.exp confirms none of those goods.
TEST_P(RefusedFold, TheRunFailsAndConfirmsNoGoods)
{
    const auto& [c, swap] = GetParam();
    adapter = "tavrel-adapter-testhooks";
    AddScale(c.kind, c.address);
    Goods(20);
    Params(c.settings);
    const std::string file = c.kind == std::string("epelsa") ? EpelScaleAddress(c.address) : c.address;
    const int status = Run(c.kind == std::string("epelsa") ? "wgepels" : "wgelzabeco", -2,
                           {"TAVREL_SWAP_SCALE=" + std::string(swap.what) + "/" + file});

    EXPECT_EQ(status, Failed);
    const std::string result = OpFile("result.dat");
    // The scale as the settings give its address; the simulated scale by its file.
    EXPECT_EQ(result, FoldCallOf(c) + std::string(c.address) + ": cannot write scale " + file + ": "
                          + ScaleSim::ScaleFilePath(file) + ": " + swap.cause + "\r\n");
    EXPECT_TRUE(RunLog().ends_with(result)) << RunLog();
    const std::string wynik = OpFile("wynik.exp");
    for (int plu = 1; plu <= 20; ++plu)
        EXPECT_EQ(wynik.find("PLU;" + std::to_string(plu) + ";"), std::string::npos) << plu << "\n" << wynik;
    // What the scale took is in its record of changes, beside what was put at its name.
    EXPECT_NE(ReadFile(ScaleSim::ChangesFilePath(file)).find("[plu 20]"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(DriversAndSwaps, RefusedFold, testing::Combine(testing::ValuesIn(VanishCases), testing::ValuesIn(FoldSwaps)),
                         [](const testing::TestParamInfo<std::tuple<TVanishCase, TFoldSwapCase>>& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// A run killed while it replaced a result file left its new file beside it, unlocked. The next
// run removes such files of this machine; those another writer holds locked (an adapter in another
// container, whose process id means nothing here), another machine's, and names that only look
// alike stay.
TEST_F(Hostile, NewFilesOfAKilledRunAreRemoved)
{
    AddScale("elzab", "COM1");
    Goods(1);
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    const std::string wynik = (op / "wynik.exp").string(), result = (op / "result.dat").string();
    // Every run log has a new name: an earlier run's left-over new log file is found all the same.
    fs::create_directory(op / "Log");
    const std::string log = (op / "Log" / "log_20241218120000000.log").string();
    const std::vector<std::string> stale{TemporaryNameBeside(wynik), TemporaryNameBeside(wynik),
                                         TemporaryNameBeside(result), TemporaryNameBeside(log)};
    // This machine's boot id as the names carry it: its first 16 hex digits.
    std::string boot = ReadFile("/proc/sys/kernel/random/boot_id");
    boot.erase(std::remove(boot.begin(), boot.end(), '-'), boot.end());
    boot.resize(16);
    const std::string held = wynik + ".tmp-" + boot + "-4194303-0";
    const std::string otherMachine =
        result + ".tmp-" + (boot == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef") + "-1-0";
    const std::string dead = std::to_string(EndedProcess());
    const std::string heldLog = log + ".tmp-" + boot + "-4194303-0";
    const std::vector<std::string> kept{held, heldLog, otherMachine, wynik + ".tmp20241218_1",
                                        wynik + ".tmp" + dead + "_0",
                                        TemporaryNameBeside((op / "kasa.exp").string())};
    for (const std::string& name : stale)
        WriteFile(name, "PLU;9;1;pół;DOD\r\n");
    for (const std::string& name : kept)
        WriteFile(name, "x");
    const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const int logLock = ::open(heldLog.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(logLock, LOCK_EX), 0);

    EXPECT_EQ(Run("wgelzabeco", -2), 0);
    ::close(lock);
    ::close(logLock);
    EXPECT_EQ(OpFile("wynik.exp"), "PLU;1;1;101;DOD\r\n");
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(name)) << name;
}

// result.dat that is a link to a FIFO or a folder outside the operation folder is not replaced:
// the FIFO stays a FIFO, the folder a folder, and the link stays.
TEST_F(Hostile, ResultLinkedToWhatIsNoFileIsRefused)
{
    AddScale("elzab", "COM1");
    Goods(1);
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    fs::create_directory(tmp / "folder");
    for (const char* node : {"fifo", "folder"}) {
        SCOPED_TRACE(node);
        fs::remove(op / "result.dat");
        fs::create_symlink(tmp / node, op / "result.dat");
        // Run would read result.dat, which a FIFO without a writer holds for good.
        const TRun run = RunAdapter({"-driver=wgelzabeco", "-mode=-2", "-dir=" + op.string() + "/"}, op,
                                    {"TAVREL_SCALES=" + scales.string()});
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(OpFile("wynik.exp"), "PLU;1;1;101;DOD\r\n");
        EXPECT_TRUE(fs::is_symlink(op / "result.dat"));
        EXPECT_EQ(fs::symlink_status(tmp / "fifo").type(), fs::file_type::fifo);
        EXPECT_EQ(fs::symlink_status(tmp / "folder").type(), fs::file_type::directory);
        EXPECT_TRUE(fs::is_empty(tmp / "folder"));
        for (const auto& e : fs::directory_iterator(op))
            EXPECT_FALSE(IsTemporaryName(e.path().filename().string())) << e.path();
    }
}

// The back office holds kasa.exp locked while it writes it: the run is refused, and its result
// names the lock and the process that holds it, not a bare system error.
TEST_F(Hostile, KasaExpLockedByItsWriterIsRefusedNamingTheLock)
{
    AddScale("elzab", "COM1");
    Goods(1);
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    const int writer = ::open((op / "kasa.exp").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    const int status = Run("wgelzabeco", -2);
    ::close(writer);
    EXPECT_EQ(status, Failed);
    EXPECT_EQ(OpFile("result.dat"), "Cannot open file \"" + (op / "kasa.exp").string() +
                                        "\". It is locked by another program: process " + std::to_string(::getpid()) +
                                        " holds a write lock (flock) on it.\r\n");
    std::string shown;
    ScaleSim::FindKind("elzab")->show("COM1", shown);
    EXPECT_EQ(shown, "") << "nothing was sent";
}

namespace {

class KasaExpSwapped : public Hostile, public testing::WithParamInterface<const char*> {};

} // namespace

// Another program puts a FIFO or a link to /dev/zero in kasa.exp's place right after the adapter
// looked at the file (the test build's hook makes the moment certain): the adapter reads the file
// it looked at, through the descriptor it looked at, and neither hangs on the FIFO nor reads
// /dev/zero until memory runs out.
TEST_P(KasaExpSwapped, TheFileLookedAtIsTheFileRead)
{
    adapter = "tavrel-adapter-testhooks";
    AddScale("elzab", "COM1");
    Goods(3);
    Params("ElzabEcoKodPocz=100\r\nElzabEcoKodKonc=200\r\n");
    EXPECT_EQ(Run("wgelzabeco", -2, {std::string("TAVREL_SWAP_KASA_EXP=") + GetParam()}), 0) << OpFile("result.dat");
    EXPECT_EQ(OpFile("result.dat"), "\r\n");
    EXPECT_EQ(OpFile("wynik.exp"), "PLU;1;1;101;DOD\r\nPLU;2;1;102;DOD\r\nPLU;3;1;103;DOD\r\n");
    const fs::file_status swapped = fs::symlink_status(op / "kasa.exp");
    EXPECT_TRUE(fs::is_fifo(swapped) || fs::is_symlink(swapped)) << "the swap did not happen";
    EXPECT_TRUE(fs::exists(op / "kasa.exp.checked"));
}

INSTANTIATE_TEST_SUITE_P(Swaps, KasaExpSwapped, testing::Values("fifo", "zero"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "fifo" ? std::string("Fifo") : std::string("DevZero");
                         });
