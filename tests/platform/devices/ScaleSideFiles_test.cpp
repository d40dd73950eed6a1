// The files beside a simulated scale (its lock, record of changes and journal) in a hostile scales
// folder: links, FIFOs, folders and files the process may not open. The tool and the devices run
// in a child process, so that a call that would wait for good is seen as one, and as another user
// when the test runs as root (to whom mode bits mean nothing).

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/devices/DrvLP.h"
#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"
#include "tests/platform/devices/ScalePeer.h"
#include "tests/platform/devices/ScalesFolder.h"

namespace {

using namespace ScaleSim;

const std::string kLinkCause = "It is a symbolic link, not a regular file.";
const std::string kFifoCause = "It is a FIFO, not a regular file.";
const std::string kFolderCause = "It is a folder, not a file.";
const std::string kDenied = std::generic_category().message(EACCES);

const char* const kElzab = "COM1";
const char* const kEpelsa = "10.0.0.5_3001";

// What `fn` answers run in a child process (as the user nobody when `asOtherUser` and the test
// runs as root); "(hung)" when it has not ended in 30 s.
std::string InChild(bool asOtherUser, const std::function<std::string()>& fn)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "(no pipe)";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::close(pipeFds[0]);
        if (asOtherUser && ::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(126);
        std::string out;
        try {
            out = fn();
        } catch (const std::exception& e) {
            out = std::string("(exception) ") + e.what();
        }
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(pipeFds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    bool hung = false;
    for (;;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        const int rc = ::poll(&p, 1, 30000);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc == 0) {
            hung = true;
            break;
        }
        char buf[4096];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, std::size_t(n));
    }
    if (hung)
        ::kill(-pid, SIGKILL);
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return hung ? "(hung)" : out;
}

// The tool as a child run as another user can start it: the build's folder may be one only its
// owner can enter (a clone in a private temporary folder), so root opens the tool before any child
// drops its rights, and the children start it through that descriptor, which they inherit.
const std::string kToolPath = [] {
    const std::string tool = std::string(TAVREL_BIN_DIR) + "/tavrel-scalesim";
    const int fd = ::geteuid() == 0 ? ::open(tool.c_str(), O_RDONLY) : -1;
    return fd < 0 ? tool : "/proc/self/fd/" + std::to_string(fd);
}();

// The tool's exit code and its output (stdout and stderr).
std::string RunTool(const std::string& args)
{
    const std::string command = kToolPath + " " + args + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return "(no tool)";
    std::string out;
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = ::pclose(p);
    return "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ": " + out;
}

// The message of the device's failure to link, or what it answered instead.
std::string ConnectElzab()
{
    try {
        TDrvLP c;
        c.SetInt(dlpComNumber, 1);
        const int code = c.Connect();
        if (!c.GetBool(dlpConnected))
            return "not connected, " + std::to_string(code);
        c.SetInt(dlpPLUNumber, 2);
        c.SetInt(dlpItemCode, 20);
        c.SetText(dlpNameFirst, "N2");
        c.SetCurrency(dlpPrice, TDrvLPCurrency{10000});
        c.AddPLUToBlock();
        return "stored " + std::to_string(c.SetPLUBlockData());
    } catch (const Exception& e) {
        return e.Message;
    }
}

std::string ConfigureEpelsa()
{
    try {
        TEpelServer server;
        return "configured " + std::to_string(server.Configure(0, 0, "10.0.0.5:3001"));
    } catch (const Exception& e) {
        return e.Message;
    }
}

class ScaleSideFiles : public TScalesFolderTest {
protected:
    void SetUp() override
    {
        TScalesFolderTest::SetUp();
        if (!std::filesystem::exists(std::string(TAVREL_BIN_DIR) + "/tavrel-scalesim"))
            GTEST_SKIP() << "tavrel-scalesim is not built";
        Outside = Folder + "-outside";
        std::filesystem::create_directory(Outside);
        SaveScale(kElzab, TScaleFile::Parse("[scale]\nkind=elzab\n[plu 1]\nitem=10\nprice=123\nname1=N1\n"));
        SaveScale(kEpelsa, TScaleFile::Parse("[scale]\nkind=epelsa\nplu-capacity=10\n"));
        // Another user reaches the folder as one who may read it and not write it.
        ::chmod(Folder.c_str(), 0755);
        ::chmod(Outside.c_str(), 0777);
    }
    void TearDown() override
    {
        ::chmod(Folder.c_str(), 0755);
        std::error_code ec;
        std::filesystem::remove_all(Outside, ec);
        TScalesFolderTest::TearDown();
    }
    // A file outside the folder holding "outside".
    std::string OutsideFile(const std::string& name)
    {
        const std::string path = Outside + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("outside", f);
        std::fclose(f);
        ::chmod(path.c_str(), 0666);
        return path;
    }
    std::string ReadOutside(const std::string& name) const
    {
        std::error_code ec;
        if (!std::filesystem::exists(Outside + "/" + name, ec))
            return "(none)";
        FILE* f = std::fopen((Outside + "/" + name).c_str(), "rb");
        std::string text;
        char buf[256];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
        return text;
    }

    std::string Outside;
};

// A lock file the scale cannot be locked through: the scale is shown all the same, and a device
// fails to link naming the lock file and why, never as a scale that is not there. Nothing is
// made where a link points, and nothing waits.
TEST_F(ScaleSideFiles, LockFileThatCannotLockIsNamedAndTheScaleStillShows)
{
    struct TCase {
        const char* name;
        std::function<void(const std::string& lock)> make;
        std::string cause;    // after the lock file's path
        bool asOtherUser;     // mode bits must count
        bool onlyAsRoot;      // another user's file: only root can make one
    };
    const std::string folderCause = "cannot create ";
    const TCase cases[] = {
        {"dangling link", [this](const std::string& lock) {
             std::filesystem::create_symlink(Outside + "/made-" + lock.substr(lock.rfind('/') + 1), lock);
         }, kLinkCause, false, false},
        {"link to a file", [this](const std::string& lock) {
             std::filesystem::create_symlink(OutsideFile("kept-" + lock.substr(lock.rfind('/') + 1)), lock);
         }, kLinkCause, false, false},
        {"FIFO", [](const std::string& lock) { ::mkfifo(lock.c_str(), 0666); }, kFifoCause, false, false},
        {"folder", [](const std::string& lock) { std::filesystem::create_directory(lock); },
         kFolderCause, false, false},
        {"file of mode 0000", [](const std::string& lock) {
             ::close(::open(lock.c_str(), O_CREAT | O_WRONLY, 0600));
             ::chmod(lock.c_str(), 0000);
         }, kDenied, true, false},
        {"another user's file of mode 0600", [](const std::string& lock) {
             ::close(::open(lock.c_str(), O_CREAT | O_WRONLY, 0600));
         }, kDenied, true, true},
        {"read-only folder, no lock file yet", [this](const std::string&) {
             ::chmod(Folder.c_str(), 0555);
         }, kDenied, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onlyAsRoot && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only root can make another user's file\n", c.name);
            continue;
        }
        for (const char* address : {kElzab, kEpelsa}) {
            std::filesystem::remove_all(LockFilePath(address));
            c.make(LockFilePath(address));
        }
        const std::string report = InChild(c.asOtherUser, [] {
            return RunTool(std::string("show ") + kElzab) + "\n" + ConnectElzab() + "\n" + ConfigureEpelsa() + "\n";
        });
        ::chmod(Folder.c_str(), 0755);
        const bool readOnlyFolder = std::string(c.name).starts_with("read-only");
        // The tool's note, the Elzab control's failure, the Epelsa server's.
        for (const auto& [address, said] : {std::pair{kElzab, "read without the lock: "},
                                            std::pair{kElzab, "Błąd wywołania kontrolki DrvLP (Connect): waga COM1: "},
                                            std::pair{kEpelsa, "Błąd wywołania serwera automatyzacji: waga 10.0.0.5_3001: "}}) {
            const std::string lock = LockFilePath(address);
            const std::string cause = (readOnlyFolder ? folderCause + lock + ": " : lock + ": ") + c.cause;
            EXPECT_NE(report.find(said + ("cannot lock scale " + std::string(address) + ": ") + cause), std::string::npos)
                << report;
        }
        EXPECT_EQ(report.find("exit 0: "), 0u) << report;
        EXPECT_NE(report.find("1\t10\t123\tN1\t\t\n"), std::string::npos) << report;
        EXPECT_EQ(report.find("no scale"), std::string::npos) << report;
        EXPECT_EQ(ReadOutside("made-COM1.lock"), "(none)");
        for (const char* address : {kElzab, kEpelsa}) {
            ::chmod(LockFilePath(address).c_str(), 0600);
            std::filesystem::remove_all(LockFilePath(address));
        }
    }
}

// A record of changes or a journal that is a link or a FIFO: nothing is written where a link
// points and nothing waits. A record that cannot be read keeps the scale from being read (the
// tool and the device say which file and why); a journal is only a record, so the device works on
// and the tool's journal says why it cannot show it.
TEST_F(ScaleSideFiles, RecordOrJournalThatIsNoRegularFileIsRefused)
{
    struct TCase {
        const char* name;
        const char* suffix;
        bool fifo;
        std::string device;  // what the device answers
        const char* tool;    // the tool's command
    };
    const std::string changes = ChangesFilePath(kElzab), journal = JournalFilePath(kElzab);
    const TCase cases[] = {
        {"record a link", ".changes", false, "Błąd wywołania kontrolki DrvLP (Connect): waga COM1: " + changes + ": " + kLinkCause, "show"},
        {"record a FIFO", ".changes", true, "Błąd wywołania kontrolki DrvLP (Connect): waga COM1: " + changes + ": " + kFifoCause, "show"},
        {"journal a link", ".journal", false, "stored 0", "journal"},
        {"journal a FIFO", ".journal", true, "stored 0", "journal"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& side : {changes, journal, LockFilePath(kElzab)})
            std::filesystem::remove(side);
        const std::string path = ScaleFilePath(kElzab) + c.suffix, target = OutsideFile("target");
        if (c.fifo)
            ::mkfifo(path.c_str(), 0666);
        else
            std::filesystem::create_symlink(target, path);
        const std::string report = InChild(false, [&] { return ConnectElzab() + "\n" + RunTool(std::string(c.tool) + " COM1"); });
        const std::string cause = path + ": " + (c.fifo ? kFifoCause : kLinkCause);
        EXPECT_EQ(report.find(c.device + "\n"), 0u) << report;
        EXPECT_NE(report.find("exit 1: "), std::string::npos) << report;
        EXPECT_NE(report.find(cause), std::string::npos) << report;
        EXPECT_EQ(ReadOutside("target"), "outside");
    }
}

// A scale removed while an Epelsa run goes on: the calls after the removal leave no journal.
TEST_F(ScaleSideFiles, RemovedScaleGetsNoJournalAgain)
{
    TEpelServer server;
    ASSERT_EQ(server.Configure(0, 0, "10.0.0.5:3001"), 0);
    ASSERT_EQ(server.Get_Status(), 0);
    ASSERT_TRUE(std::filesystem::exists(JournalFilePath(kEpelsa)));
    EXPECT_EQ(RunTool(std::string("remove ") + kEpelsa), "exit 0: ");
    // Past the time after which a device asks again whether its open journal was removed.
    ::usleep(150 * 1000);
    Epel_FullItem item;
    item.PluNo = 1;
    item.KeyCode = 1;
    item.Price = 100;
    EXPECT_THROW(server.Send_FullItem(item), EEpelComError);
    EXPECT_THROW(server.Get_Status(), EEpelComError);
    server.Reset();
    EXPECT_FALSE(std::filesystem::exists(JournalFilePath(kEpelsa)));
    EXPECT_FALSE(std::filesystem::exists(LockFilePath(kEpelsa)));
}

// The lock file removed by hand while a link holds the lock: a device of another process then
// makes and locks a new one and stores the last free place. The holder finds it before it
// commits, and runs its check again on what the other stored: the scale does not go over its
// capacity.
TEST_F(ScaleSideFiles, LockFileRemovedWhileHeldLetsNoSecondHolderIn)
{
    SaveScale(kEpelsa, TScaleFile::Parse("[scale]\nkind=epelsa\nplu-capacity=1\n"));
    TScaleLink link;
    ASSERT_TRUE(link.Open(kEpelsa));
    int runs = 0;
    char told = 0;
    int peerExit = -1;
    ASSERT_TRUE(link.CommitChecked([&] {
        if (++runs == 1) {
            std::filesystem::remove(LockFilePath(kEpelsa));
            TPeer peer({"commit", "epelsa", "2"});
            told = peer.NextBut('W');
            peer.Go();
            peerExit = peer.Wait();
        }
        int plus = 0;
        link.ForEach([&](const TSection& s) { plus += s.name.starts_with("plu ") ? 1 : 0; });
        if (plus < link.Scale().GetInt("plu-capacity"))
            link.Put(TSection{"plu 1", {{"key", "1"}, {"price", "100"}}});
    }));
    link.Close();
    EXPECT_EQ(told, 'C') << "the other device did not store its PLU";
    EXPECT_EQ(peerExit, 0);
    EXPECT_EQ(runs, 2) << "the check ran once, under a lock that no longer kept the other out";
    TScaleFile file;
    ASSERT_TRUE(LoadScale(kEpelsa, file));
    EXPECT_EQ(file.Find("plu 1"), nullptr) << file.Format();
    EXPECT_NE(file.Find("plu 2"), nullptr) << file.Format();
}

}  // namespace
