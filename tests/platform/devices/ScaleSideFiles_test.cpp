// The file at a simulated scale's address and the files beside it (record of changes, journal) in
// a hostile scales folder: links, second names of files outside, FIFOs, folders, files that hold
// no scale and files the process may not open. The tool and the devices run in a child process
// where a call could wait for good, so that it is seen as one, and as another user when the test
// runs as root (to whom mode bits mean nothing).

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/devices/DrvLP.h"
#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"
#include "tests/platform/devices/FolderLockHolder.h"
#include "tests/platform/devices/ScalePeer.h"
#include "tests/platform/devices/ScalesFolder.h"

namespace {

using namespace ScaleSim;

const std::string kLinkCause = "It is a symbolic link, not a regular file.";
const std::string kFifoCause = "It is a FIFO, not a regular file.";
const std::string kFolderCause = "It is a folder, not a file.";
const std::string kSecondNameCause = "It has more than one name (a hard link).";
const std::string kDenied = std::generic_category().message(EACCES);

const char* const kElzab = "COM1";
const char* const kEpelsa = "10.0.0.5_3001";
const char* const kElzabScale = "[scale]\nkind=elzab\n[plu 1]\nitem=10\nprice=123\nname1=N1\n";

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

// The message of the Epelsa server's failure, or the status of one item sent.
std::string SendEpelsa()
{
    try {
        TEpelServer server;
        const int configured = server.Configure(0, 0, "10.0.0.5:3001");
        if (configured != 0)
            return "configured " + std::to_string(configured);
        Epel_FullItem item;
        item.PluNo = 2;
        item.KeyCode = 2;
        item.Price = 100;
        const int sent = server.Send_FullItem(item);
        server.Reset();
        return "stored " + std::to_string(sent);
    } catch (const Exception& e) {
        return e.Message;
    }
}

// What `fn` answers, or the text of what it threw.
std::string Answer(const std::function<std::string()>& fn)
{
    try {
        return fn();
    } catch (const std::exception& e) {
        return std::string("(exception) ") + e.what();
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
        SaveScale(kElzab, TScaleFile::Parse(kElzabScale));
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

// A lock file of an earlier version left beside the scale, of any shape: it is not used. The
// scale shows, the devices store (a folder that may not be written refuses only the store), and
// nothing is made where a link points, and nothing waits.
TEST_F(ScaleSideFiles, LockFileOfAnEarlierVersionIsNotUsed)
{
    struct TCase {
        const char* name;
        std::function<void(const std::string& lock)> make;
        bool asOtherUser;     // mode bits must count
        bool onlyAsRoot;      // another user's file: only root can make one
        std::string elzab;    // what the Elzab control answers
    };
    const std::string stored = "stored 0";
    const TCase cases[] = {
        {"dangling link", [this](const std::string& lock) {
             std::filesystem::create_symlink(Outside + "/made-" + lock.substr(lock.rfind('/') + 1), lock);
         }, false, false, stored},
        {"link to a file", [this](const std::string& lock) {
             std::filesystem::create_symlink(OutsideFile("kept-" + lock.substr(lock.rfind('/') + 1)), lock);
         }, false, false, stored},
        {"FIFO", [](const std::string& lock) { ::mkfifo(lock.c_str(), 0666); }, false, false, stored},
        {"folder", [](const std::string& lock) { std::filesystem::create_directory(lock); }, false, false, stored},
        // In a folder the other user may write, so that its device can store.
        {"file of mode 0000", [this](const std::string& lock) {
             ::close(::open(lock.c_str(), O_CREAT | O_WRONLY, 0600));
             ::chmod(lock.c_str(), 0000);
             ::chmod(Folder.c_str(), 0777);
         }, true, false, stored},
        {"another user's file of mode 0600", [this](const std::string& lock) {
             ::close(::open(lock.c_str(), O_CREAT | O_WRONLY, 0600));
             ::chmod(Folder.c_str(), 0777);
         }, true, true, stored},
        {"none, in a read-only folder", [this](const std::string&) { ::chmod(Folder.c_str(), 0555); }, true, false,
         "Błąd wywołania kontrolki DrvLP (SetPLUBlockData): waga COM1: cannot write scale changes: cannot create "
             + ChangesFilePath(kElzab) + ": " + kDenied},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onlyAsRoot && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only root can make another user's file\n", c.name);
            continue;
        }
        SaveScale(kElzab, TScaleFile::Parse(kElzabScale));
        for (const char* address : {kElzab, kEpelsa}) {
            std::filesystem::remove_all(LockFilePath(address));
            c.make(LockFilePath(address));
        }
        const std::string report = InChild(c.asOtherUser, [] {
            std::string r = RunTool(std::string("show ") + kElzab) + "\n";
            r += Answer(ConnectElzab) + "\n";
            return r + Answer(ConfigureEpelsa) + "\n";
        });
        ::chmod(Folder.c_str(), 0755);
        EXPECT_EQ(report, "exit 0: 1\t10\t123\tN1\t\t\n\n" + c.elzab + "\nconfigured 0\n");
        EXPECT_EQ(ReadOutside("made-COM1.lock"), "(none)");
        for (const char* address : {kElzab, kEpelsa}) {
            ::chmod(LockFilePath(address).c_str(), 0600);
            std::filesystem::remove_all(LockFilePath(address));
        }
    }
}

// A scales folder that may be searched and not read cannot be locked: the scale is shown all the
// same, read without the lock, and a device fails to link naming the folder and why, never as a
// scale that is not there.
TEST_F(ScaleSideFiles, FolderThatCannotBeLockedIsNamedAndTheScaleStillShows)
{
    ::chmod(Folder.c_str(), 0311);
    const std::string report = InChild(true, [] {
        return RunTool(std::string("show ") + kElzab) + "\n" + ConnectElzab() + "\n" + ConfigureEpelsa() + "\n";
    });
    ::chmod(Folder.c_str(), 0755);
    for (const auto& [address, said] : {std::pair{kElzab, "read without the lock: "},
                                        std::pair{kElzab, "Błąd wywołania kontrolki DrvLP (Connect): waga COM1: "},
                                        std::pair{kEpelsa, "Błąd wywołania serwera automatyzacji: waga 10.0.0.5:3001: "}})
        EXPECT_NE(report.find(said + ("cannot lock scale " + std::string(address) + ": ") + Folder + ": " + kDenied),
                  std::string::npos)
            << report;
    EXPECT_EQ(report.find("exit 0: "), 0u) << report;
    EXPECT_NE(report.find("1\t10\t123\tN1\t\t\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("no scale"), std::string::npos) << report;
}

// A file at a scale's address that is no scale of the device's kind: text that is no scale, a
// symbolic link or a second name of a file outside (though it holds a scale), a scale of the
// other kind. The device refuses to link, naming the file and what it is; the file is never
// written, folded over or replaced, and gets no record of changes. The tool's add refuses to
// replace what is no scale at all, and its show says what the file is.
TEST_F(ScaleSideFiles, FileThatIsNoScaleOfTheKindIsNeverWritten)
{
    const std::string elzabText = kElzabScale;
    const std::string epelsaText = "[scale]\nkind=epelsa\nplu-capacity=10\n";
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\n";
    enum TShape { Text, Link, SecondName };
    struct TCase {
        const char* name;
        const char* address;
        TShape shape;
        const std::string& text;  // what the file (or the file outside it names) holds
        std::string cause;
        bool scale;  // a scale of the other kind: the tool shows it and may replace it
    };
    const TCase cases[] = {
        {"Elzab: text that is no scale", kElzab, Text, passwd, "It holds no scale.", false},
        {"Elzab: link to a scale outside", kElzab, Link, elzabText, kLinkCause, false},
        {"Elzab: second name of a scale outside", kElzab, SecondName, elzabText, kSecondNameCause, false},
        {"Elzab: an Epelsa scale", kElzab, Text, epelsaText, "It holds a scale of kind epelsa, not elzab.", true},
        {"Epelsa: text that is no scale", kEpelsa, Text, passwd, "It holds no scale.", false},
        {"Epelsa: link to a scale outside", kEpelsa, Link, epelsaText, kLinkCause, false},
        {"Epelsa: an Elzab scale", kEpelsa, Text, elzabText, "It holds a scale of kind elzab, not epelsa.", true},
    };
    const std::string outside = Outside + "/scale";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ScaleFilePath(c.address);
        std::filesystem::remove(path);
        std::filesystem::remove(outside);
        {
            std::ofstream(c.shape == Text ? path : outside, std::ios::binary) << c.text;
        }
        if (c.shape == Link)
            std::filesystem::create_symlink(outside, path);
        if (c.shape == SecondName)
            std::filesystem::create_hard_link(outside, path);
        const bool elzab = c.address == std::string(kElzab);
        const std::string said = elzab ? "Błąd wywołania kontrolki DrvLP (Connect): waga COM1: "
                                       : "Błąd wywołania serwera automatyzacji: waga 10.0.0.5:3001: ";
        EXPECT_EQ(Answer(elzab ? ConnectElzab : SendEpelsa), said + path + ": " + c.cause);
        if (!c.scale) {
            EXPECT_EQ(RunTool(std::string("show ") + c.address), "exit 1: cannot read scale " + std::string(c.address)
                                                                      + ": " + path + ": " + c.cause + "\n");
            EXPECT_EQ(RunTool(std::string("add --kind ") + (elzab ? "elzab" : "epelsa") + " --address " + c.address),
                      "exit 1: cannot write scale " + std::string(c.address) + ": " + path + ": " + c.cause + "\n");
        }
        std::ifstream in(c.shape == Text ? path : outside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
        EXPECT_FALSE(std::filesystem::exists(ChangesFilePath(c.address)));
        if (!c.scale) {
            EXPECT_FALSE(std::filesystem::exists(JournalFilePath(c.address))) << "a journal only for a scale";
        }
        std::filesystem::remove(JournalFilePath(c.address));
        if (c.shape != Text) {
            EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))
                         && std::filesystem::hard_link_count(path) == 1)
                << "the file at the address was replaced";
        }
    }
}

// A record of changes or a journal that is a link, a second name of a file outside or a FIFO:
// nothing is written to the file outside and nothing waits. A record that cannot be read keeps the scale from being read (the
// tool and the device say which file and why); a journal is only a record, so the device works on
// and the tool's journal says why it cannot show it.
TEST_F(ScaleSideFiles, RecordOrJournalThatIsNoRegularFileIsRefused)
{
    enum TShape { Link, Fifo, SecondName };
    struct TCase {
        const char* name;
        const char* suffix;
        TShape shape;
        std::string device;  // what the device answers
        const char* tool;    // the tool's command
    };
    const std::string changes = ChangesFilePath(kElzab), journal = JournalFilePath(kElzab);
    const std::string refused = "Błąd wywołania kontrolki DrvLP (Connect): waga COM1: " + changes + ": ";
    const TCase cases[] = {
        {"record a link", ".changes", Link, refused + kLinkCause, "show"},
        {"record a FIFO", ".changes", Fifo, refused + kFifoCause, "show"},
        {"record a second name", ".changes", SecondName, refused + kSecondNameCause, "show"},
        {"journal a link", ".journal", Link, "stored 0", "journal"},
        {"journal a FIFO", ".journal", Fifo, "stored 0", "journal"},
        {"journal a second name", ".journal", SecondName, "stored 0", "journal"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& side : {changes, journal, LockFilePath(kElzab)})
            std::filesystem::remove(side);
        const std::string path = ScaleFilePath(kElzab) + c.suffix, target = OutsideFile("target");
        if (c.shape == Fifo)
            ::mkfifo(path.c_str(), 0666);
        else if (c.shape == Link)
            std::filesystem::create_symlink(target, path);
        else
            std::filesystem::create_hard_link(target, path);
        const std::string report = InChild(false, [&] { return ConnectElzab() + "\n" + RunTool(std::string(c.tool) + " COM1"); });
        const std::string cause = path + ": " + (c.shape == Fifo ? kFifoCause : c.shape == Link ? kLinkCause : kSecondNameCause);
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

// Whatever is removed or made in the folder while a link holds the scale's lock (the lock file
// of an earlier version, a new one in its place), a device of another process waits for the lock
// and then finds the last free place taken: the scale does not go over its capacity.
TEST_F(ScaleSideFiles, NothingRemovedWhileTheLockIsHeldLetsASecondHolderIn)
{
    SaveScale(kEpelsa, TScaleFile::Parse("[scale]\nkind=epelsa\nplu-capacity=1\n"));
    ::close(::open(LockFilePath(kEpelsa).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    TScaleLink link;
    ASSERT_TRUE(link.Open(kEpelsa, "epelsa"));
    std::unique_ptr<TPeer> peer;
    char told = 0;
    int runs = 0;
    ASSERT_TRUE(link.CommitChecked([&] {
        if (++runs == 1) {
            std::filesystem::remove(LockFilePath(kEpelsa));
            ::close(::open(LockFilePath(kEpelsa).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            peer = std::make_unique<TPeer>(std::vector<std::string>{"commit", "epelsa", "2"});
            told = peer->Next();
        }
        int plus = 0;
        link.ForEach([&](const TSection& s) { plus += s.name.starts_with("plu ") ? 1 : 0; });
        if (plus < link.Scale().GetInt("plu-capacity"))
            link.Put(TSection{"plu 1", {{"key", "1"}, {"price", "100"}, {"section", "1"}}});
    }));
    link.Close();
    ASSERT_TRUE(peer);
    EXPECT_EQ(told, 'W') << "the other device did not wait for the lock";
    EXPECT_EQ(runs, 1);
    if (told == 'W') {
        EXPECT_EQ(peer->NextBut('W'), 'C');
    }
    peer->Go();
    EXPECT_EQ(peer->Wait(), 1) << "the other device stored its PLU in a full scale";
    TScaleFile file;
    ASSERT_TRUE(LoadScale(kEpelsa, file));
    EXPECT_NE(file.Find("plu 1"), nullptr) << file.Format();
    EXPECT_EQ(file.Find("plu 2"), nullptr) << file.Format();
}


// What each of `calls` answers, run at once in threads of their own, one line each.
std::string AllAtOnce(const std::vector<std::function<std::string()>>& calls)
{
    std::vector<std::string> answers(calls.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < calls.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = Answer(calls[i]); });
    std::string all;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        threads[i].join();
        all += answers[i] + "\n";
    }
    return all;
}

// Another user's process holds the scales folder's lock and never lets it go: every step that
// needs it waits a bounded time and then fails as a folder that cannot be locked fails, naming the
// folder and saying that another process holds it. The tool still shows the scale, read without
// the lock. Nothing waits for good (the child is killed as hung after 30 s).
TEST_F(ScaleSideFiles, FolderLockHeldByAnotherUserFailsNamingTheFolder)
{
    const TFolderLockHolder holder(Folder);
    ASSERT_TRUE(holder.Holds());
    const std::string report = InChild(true, [] {
        return AllAtOnce({ConnectElzab, ConfigureEpelsa, [] { return RunTool(std::string("show ") + kElzab); },
                          [] { return RunTool(std::string("add --kind elzab --address ") + kElzab); },
                          [] { return RunTool("unregister epelsa"); }});
    });
    // Another user's process may not be looked at: the holder is not known, and no process is
    // named nor advice given (the lock table's pid may be a process that took the lock and ended).
    const std::string holds = ", which one is not known";
    const std::string held = Folder + ": another process holds its lock (waited 10 s)" + holds;
    const std::string elzab = "cannot lock scale COM1: " + held, epelsa = "cannot lock scale 10.0.0.5_3001: " + held;
    EXPECT_EQ(report, "Błąd wywołania kontrolki DrvLP (Connect): waga COM1: " + elzab + "\n"
                      "Błąd wywołania serwera automatyzacji: waga 10.0.0.5:3001: " + epelsa + "\n"
                      "exit 0: read without the lock: cannot lock scale COM1: " + Folder
                          + ": another process holds its lock (waited 2 s)" + holds + "\n1\t10\t123\tN1\t\t\n\n"
                      "exit 1: cannot write scale COM1: " + elzab + "\n\n"
                      "exit 1: cannot lock the component list: " + held + "\n\n");
    EXPECT_TRUE(IsComponentRegistered("epelsa"));
}

// show reads the scale once: it waits for the lock as long as its message says, not once for the
// read and again for the listing. (Two waits take at least 4 s; one takes 2 s and the tool's start.)
TEST_F(ScaleSideFiles, ShowWaitsForTheLockAsLongAsItSays)
{
    const TFolderLockHolder holder(Folder);
    ASSERT_TRUE(holder.Holds());
    const auto start = std::chrono::steady_clock::now();
    const std::string shown = RunTool(std::string("show ") + kElzab);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_NE(shown.find("(waited 2 s)"), std::string::npos) << shown;
    EXPECT_LT(waited, std::chrono::milliseconds(3900));
}

// The list of unregistered components is changed only under the folder's lock: in a folder the
// user may write and not read (so not lock), the change is refused naming the folder, and the
// list is not written.
TEST_F(ScaleSideFiles, ComponentListIsNotChangedWithoutTheLock)
{
    ::chmod(Folder.c_str(), 0333);
    const std::string report = InChild(true, [] { return RunTool("unregister elzab"); });
    ::chmod(Folder.c_str(), 0755);
    EXPECT_EQ(report, "exit 1: cannot lock the component list: " + Folder + ": " + kDenied + "\n");
    EXPECT_FALSE(std::filesystem::exists(Folder + "/.unregistered"));
}

// A scale saved by an editor that marks UTF-8 (Notepad: a byte-order mark, CR LF line ends) is
// the scale it holds. A scale of a kind that nothing here drives is named by show as a device
// names a scale of another kind.
TEST_F(ScaleSideFiles, ScaleWithAByteOrderMarkReadsAndAnUnknownKindIsNamed)
{
    const std::string path = ScaleFilePath(kElzab);
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF[scale]\r\nkind=elzab\r\n[plu 1]\r\nitem=10\r\nprice=123\r\nname1=N1\r\n";
    EXPECT_EQ(RunTool(std::string("show ") + kElzab), "exit 0: 1\t10\t123\tN1\t\t\n");
    EXPECT_EQ(Answer(ConnectElzab), "stored 0");
    std::ofstream(path, std::ios::binary) << "[scale]\nkind=medus\n";
    EXPECT_EQ(RunTool(std::string("show ") + kElzab),
              "exit 1: cannot read scale COM1: " + path + ": It holds a scale of kind medus, not elzab or epelsa.\n");
    EXPECT_EQ(Answer(ConnectElzab),
              "Błąd wywołania kontrolki DrvLP (Connect): waga COM1: " + path + ": It holds a scale of kind medus, not elzab.");
}

// A scale file saved in UTF-16 or UTF-32 (with its byte-order mark or without) is refused naming
// its encoding, by the tool and by a device alike.
struct TWideCase {
    const char* name;
    const char* encoding;
    std::string (*encode)(const std::string&);
};

void PrintTo(const TWideCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string Widened(const std::string& text, std::size_t width, bool big, bool mark)
{
    std::string out;
    const std::string bytes = mark ? std::string("\xFF\xFE") + (width == 4 ? std::string(2, '\0') : "") : "";
    out = big && mark ? std::string(bytes.rbegin(), bytes.rend()) : bytes;
    for (const char c : text) {
        std::string unit(width, '\0');
        unit[big ? width - 1 : 0] = c;
        out += unit;
    }
    return out;
}

const TWideCase kWideCases[] = {
    {"Utf16LittleEndianMarked", "UTF-16 (little-endian)", [](const std::string& t) { return Widened(t, 2, false, true); }},
    {"Utf16BigEndianMarked", "UTF-16 (big-endian)", [](const std::string& t) { return Widened(t, 2, true, true); }},
    {"Utf16LittleEndian", "UTF-16 (little-endian)", [](const std::string& t) { return Widened(t, 2, false, false); }},
    {"Utf32LittleEndianMarked", "UTF-32 (little-endian)", [](const std::string& t) { return Widened(t, 4, false, true); }},
    {"Utf32BigEndian", "UTF-32 (big-endian)", [](const std::string& t) { return Widened(t, 4, true, false); }},
};

class ScaleFileEncoding : public ScaleSideFiles, public ::testing::WithParamInterface<TWideCase> {};

TEST_P(ScaleFileEncoding, WideScaleFileIsRefusedNamingItsEncoding)
{
    const std::string path = ScaleFilePath(kElzab);
    std::ofstream(path, std::ios::binary) << GetParam().encode(kElzabScale);
    const std::string cause = path + ": It is in " + GetParam().encoding + ", not in UTF-8 or cp1250: save it as UTF-8.";
    EXPECT_EQ(RunTool(std::string("show ") + kElzab), "exit 1: cannot read scale COM1: " + cause + "\n");
    EXPECT_EQ(Answer(ConnectElzab), "Błąd wywołania kontrolki DrvLP (Connect): waga COM1: " + cause);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ScaleFileEncoding, ::testing::ValuesIn(kWideCases),
                         [](const ::testing::TestParamInfo<TWideCase>& info) { return std::string(info.param.name); });

}  // namespace
