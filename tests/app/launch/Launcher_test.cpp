#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/launch/Launcher.h"
#include "tests/app/AppTestFiles.h"

namespace {

struct TFindCase {
    const char* name;
    /// The link's target; null: no link.
    const char* target;
    size_t size;
    /// The path found, or "" when none is.
    const char* found;
    /// What could not be found: "self" (the link) or "run" (AdapterRunName); "" for none.
    const char* missing;
    int error;
};

void PrintTo(const TFindCase& c, std::ostream* os) { *os << c.name; }

class FindAdapterRunCase : public testing::TestWithParam<TFindCase> {};

} // namespace

// The adapter is looked for beside the program the link names; a link that cannot be read
// says why, and one whose target fills the buffer may have been cut, so it is refused.
TEST_P(FindAdapterRunCase, FindsTheAdapterBesideTheLinksTarget)
{
    const TFindCase& c = GetParam();
    TScratchDir dir;
    const std::string link = dir / "exe";
    if (c.target) {
        ASSERT_EQ(::symlink(c.target, link.c_str()), 0);
    }
    std::vector<char> path(c.size, 'x');
    errno = 0;
    const char* missing = FindAdapterRun(link.c_str(), path.data(), path.size());
    if (std::string(c.missing).empty()) {
        EXPECT_EQ(missing, nullptr);
        EXPECT_EQ(std::string(path.data()), c.found);
        return;
    }
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(std::string(missing), std::string(c.missing) == "self" ? link : std::string(AdapterRunName));
    EXPECT_EQ(errno, c.error) << std::strerror(errno);
}

// "/opt/tavrel/bin/" + "tavrel-adapter-run" and its NUL: 35 bytes.
const TFindCase FindCases[] = {
    {"Beside", "/opt/tavrel/bin/tavrel-adapter", 4096, "/opt/tavrel/bin/tavrel-adapter-run", "", 0},
    {"NameFitsExactly", "/opt/tavrel/bin/x", 35, "/opt/tavrel/bin/tavrel-adapter-run", "", 0},
    {"NoRoomForTheName", "/opt/tavrel/bin/x", 34, "", "run", ENAMETOOLONG},
    {"NoLink", nullptr, 4096, "", "self", ENOENT},
    // Cut to "/opt/tavrel/bin/tavrel-a", which would name a folder that is not the program's.
    {"TargetFillsTheBuffer", "/opt/tavrel/bin/tavrel-adapter", 24, "", "self", ENAMETOOLONG},
    {"TargetAsLongAsTheBuffer", "/opt/tavrel/bin/tavrel-adapter", 30, "", "self", ENAMETOOLONG},
};

INSTANTIATE_TEST_SUITE_P(Launcher, FindAdapterRunCase, testing::ValuesIn(FindCases),
                         [](const testing::TestParamInfo<TFindCase>& info) { return std::string(info.param.name); });

namespace {

const std::string Unfinished = UnfinishedResultLine;

struct TVoidCase {
    const char* name;
    /// Makes what stands at `dir` + "result.dat" (the folder ends with "/").
    void (*prepare)(const std::string& dir);
    /// The -dir= parameter for the folder.
    std::string (*param)(const std::string& dir);
    /// What `dir` + `file` holds afterwards ("" for a file that is not there).
    const char* file;
    std::string expected;
};

void PrintTo(const TVoidCase& c, std::ostream* os) { *os << c.name; }

void EarlierSuccess(const std::string& dir) { WriteBytes(dir + "result.dat", "\r\n"); }
std::string AsGiven(const std::string& dir) { return "-dir=" + dir; }

class VoidEarlierResultCase : public testing::TestWithParam<TVoidCase> {};

} // namespace

// The earlier result.dat of the folder that -dir= names becomes the failure line in place, so
// that it keeps its owner, group, permissions and links; anything but a regular file with one
// name is left to the adapter, and no result.dat is made where there was none.
TEST_P(VoidEarlierResultCase, LeavesNoEarlierResultStanding)
{
    const TVoidCase& c = GetParam();
    TScratchDir dir;
    c.prepare(dir.Path());
    std::string self = "tavrel-adapter", driver = "-driver=wgelzabeco", mode = "-mode=-2", folder = c.param(dir.Path());
    char* argv[] = {self.data(), driver.data(), folder.data(), mode.data(), nullptr};
    VoidEarlierResult(4, argv);
    const std::string path = dir / c.file;
    EXPECT_EQ(Exists(path) ? ReadBytes(path) : "", c.expected);
}

const TVoidCase VoidCases[] = {
    {"EarlierSuccess", EarlierSuccess, AsGiven, "result.dat", Unfinished},
    {"LongerEarlierErrorIsCut",
     [](const std::string& dir) { WriteBytes(dir + "result.dat", std::string(300, 'x') + "\r\n"); }, AsGiven,
     "result.dat", Unfinished},
    {"FolderWithoutTrailingSlash", EarlierSuccess,
     [](const std::string& dir) { return "-dir=" + dir.substr(0, dir.size() - 1); }, "result.dat", Unfinished},
    {"KeyInCapitals", EarlierSuccess, [](const std::string& dir) { return "-DIR=" + dir; }, "result.dat", Unfinished},
    {"LinkedFileIsWrittenThrough",
     [](const std::string& dir) {
         WriteBytes(dir + "target", "\r\n");
         ::symlink("target", (dir + "result.dat").c_str());
     },
     AsGiven, "target", Unfinished},
    {"NoEarlierResultMakesNone", [](const std::string&) {}, AsGiven, "result.dat", ""},
    {"FileWithASecondNameIsLeft",
     [](const std::string& dir) {
         WriteBytes(dir + "result.dat", "\r\n");
         ::link((dir + "result.dat").c_str(), (dir + "other").c_str());
     },
     AsGiven, "other", "\r\n"},
    {"ParameterOfAnotherFolderCountsNot", EarlierSuccess, [](const std::string& dir) { return "-dirx=" + dir; },
     "result.dat", "\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Launcher, VoidEarlierResultCase, testing::ValuesIn(VoidCases),
                         [](const testing::TestParamInfo<TVoidCase>& info) { return std::string(info.param.name); });

// A FIFO in result.dat's place is neither opened for long nor written.
TEST(VoidEarlierResult, LeavesAFifoAlone)
{
    TScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "result.dat").c_str(), 0600), 0);
    std::string self = "tavrel-adapter", folder = "-dir=" + dir.Path();
    char* argv[] = {self.data(), folder.data(), nullptr};
    VoidEarlierResult(2, argv);
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "result.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

namespace {

struct TLaunch {
    int status = -1;
    std::string err;
};

// Runs `argv` with its standard error read back, in the folder `dirFd` when that is not -1.
TLaunch Launch(const std::vector<std::string>& argv, int dirFd = -1)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        if (dirFd != -1 && ::fchdir(dirFd) != 0)
            ::_exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    TLaunch run;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        run.err.append(buf, size_t(n));
    ::close(out[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return run;
}

const std::string Launcher = std::string(TAVREL_BIN_DIR) + "/tavrel-adapter";

} // namespace

// Without tavrel-adapter-run beside it the launcher fails the run (1002) and says why, before it
// has written anything.
TEST(Launcher, WithoutTheAdapterBesideItSaysSo)
{
    TScratchDir dir;
    std::filesystem::copy_file(Launcher, dir / "tavrel-adapter");
    const TLaunch run = Launch({dir / "tavrel-adapter", "-driver=wgelzabeco", "-mode=-2", "-dir=" + dir.Path()});
    EXPECT_EQ(run.status, ExitFailed & 0xFF);
    EXPECT_EQ(run.err, "tavrel-adapter: tavrel-adapter-run: No such file or directory\n");
    EXPECT_FALSE(Exists(dir / "result.dat"));
}

// Without /proc (a mount namespace where it is not mounted) the launcher cannot find its own
// folder, and says so.
TEST(Launcher, WithoutProcNamesTheCause)
{
    if (Launch({"unshare", "-m", "sh", "-c", "umount -l /proc"}).status != 0)
        GTEST_SKIP() << "no mount namespace without /proc here (unshare -m needs root)";
    const TLaunch run = Launch({"unshare", "-m", "sh", "-c", "umount -l /proc && exec \"$0\"", Launcher});
    EXPECT_EQ(run.status, ExitFailed & 0xFF);
    EXPECT_EQ(run.err, "tavrel-adapter: /proc/self/exe: No such file or directory\n");
}

// A launcher in a folder whose path is longer than the system takes: the kernel cannot name the
// program, and the launcher says so.
TEST(Launcher, InAFolderTooDeepToNameSaysSo)
{
    TScratchDir dir;
    const std::string name(200, 'd');
    std::vector<int> fds{::open(dir.Path().c_str(), O_DIRECTORY | O_RDONLY)};
    for (size_t length = dir.Path().size(); length <= 4200; length += name.size() + 1) {
        ASSERT_EQ(::mkdirat(fds.back(), name.c_str(), 0700), 0);
        fds.push_back(::openat(fds.back(), name.c_str(), O_DIRECTORY | O_RDONLY));
        ASSERT_NE(fds.back(), -1);
    }
    const std::string bytes = ReadBytes(Launcher);
    const int exe = ::openat(fds.back(), "tavrel-adapter", O_CREAT | O_WRONLY, 0700);
    ASSERT_EQ(::write(exe, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(exe);

    const TLaunch run = Launch({"./tavrel-adapter"}, fds.back());
    EXPECT_EQ(run.status, ExitFailed & 0xFF);
    EXPECT_EQ(run.err, "tavrel-adapter: /proc/self/exe: File name too long\n");

    // TScratchDir cannot remove what it cannot name.
    ::unlinkat(fds.back(), "tavrel-adapter", 0);
    for (size_t i = fds.size() - 1; i > 0; --i) {
        ::close(fds[i]);
        ::unlinkat(fds[i - 1], name.c_str(), AT_REMOVEDIR);
    }
    ::close(fds[0]);
}
