#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/FileSizeLimit.h"
#include "tests/ParamName.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlFiles.h"

namespace fs = std::filesystem;

namespace {

// This program is linked with -Wl,--wrap=fsync,--wrap=close,--wrap=fchown,--wrap=flock, so that
// the library's calls come here. Set, a folder's fsync fails with EIO.
std::atomic<bool> FailFolderSync{false};
// Set, the fsync or the close of a regular file fails with EIO (a close after it has closed).
std::atomic<bool> FailFileSync{false}, FailFileClose{false};
// The permissions of the last file the library gave an owner, as it had them then.
std::atomic<unsigned> ModeWhenOwned{0};
// Set, the next flock of a new file beside a target first has a child process open that file and
// take a shared lock on it, as a reader of the folder can; the child's id goes to LockHolder.
std::atomic<bool> HoldNextNewFile{false};
std::atomic<pid_t> LockHolder{0};

bool IsRegular(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd)
{
    struct stat st;
    if ((FailFolderSync || FailFileSync) && ::fstat(fd, &st) == 0
        && (S_ISDIR(st.st_mode) ? FailFolderSync.load() : FailFileSync.load())) {
        errno = EIO;
        return -1;
    }
    return __real_fsync(fd);
}

extern "C" int __real_close(int fd);
extern "C" int __wrap_close(int fd)
{
    const bool fail = FailFileClose && IsRegular(fd);
    const int result = __real_close(fd);
    if (fail && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

extern "C" int __real_fchown(int fd, uid_t owner, gid_t group);
extern "C" int __wrap_fchown(int fd, uid_t owner, gid_t group)
{
    struct stat st;
    ModeWhenOwned = ::fstat(fd, &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
    return __real_fchown(fd, owner, group);
}

extern "C" int __real_flock(int fd, int operation);
extern "C" int __wrap_flock(int fd, int operation)
{
    if ((operation & LOCK_EX) && HoldNextNewFile.exchange(false)) {
        int ready[2];
        if (::pipe(ready) == 0) {
            const std::string path = "/proc/self/fd/" + std::to_string(fd);
            const pid_t child = ::fork();
            if (child == 0) {
                // Its own open of the file, as another user's; the lock is held until the test
                // ends it, or for 5 s at most.
                const int own = ::open(path.c_str(), O_RDONLY);
                if (own >= 0 && ::syscall(SYS_flock, own, LOCK_SH) == 0 && ::write(ready[1], "x", 1) == 1) {
                    ::alarm(5);
                    ::pause();
                }
                ::_exit(1);
            }
            char c;
            if (child > 0 && ::read(ready[0], &c, 1) == 1)
                LockHolder = child;
            __real_close(ready[0]);
            __real_close(ready[1]);
        }
    }
    return __real_flock(fd, operation);
}

namespace {

// A fresh folder under the system's temporary folder, removed with its contents afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/rtlfilesXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_os = tmpl;
        dir = AnsiString(tmpl) + "/";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_os, ec);
    }
    static void Write(const AnsiString& name, const std::string& bytes)
    {
        std::ofstream(ToOsPath(name), std::ios::binary) << bytes;
    }
    static std::string Read(const AnsiString& name)
    {
        std::ifstream in(ToOsPath(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    AnsiString dir;

private:
    std::string m_os;
};

struct PathCase {
    const char* name;
    const char* path;
    const char* dir;
    const char* file;
    const char* ext;
};

class PathParts : public ::testing::TestWithParam<PathCase> {};

} // namespace

TEST_P(PathParts, SplitsAtTheLastDelimiterAndDot)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(ExtractFilePath(c.name), c.path);
    EXPECT_EQ(ExtractFileDir(c.name), c.dir);
    EXPECT_EQ(ExtractFileName(c.name), c.file);
    EXPECT_EQ(ExtractFileExt(c.name), c.ext);
}

INSTANTIATE_TEST_SUITE_P(Names, PathParts,
                         ::testing::Values(PathCase{"a/b/c.txt", "a/b/", "a/b", "c.txt", ".txt"},
                                           PathCase{"/c.tar.gz", "/", "/", "c.tar.gz", ".gz"},
                                           PathCase{"plain", "", "", "plain", ""},
                                           PathCase{"dir.d/noext", "dir.d/", "dir.d", "noext", ""},
                                           PathCase{"a/b/", "a/b/", "a/b", "", ""},
                                           PathCase{"a/.hidden", "a/", "a", ".hidden", ".hidden"},
                                           PathCase{"", "", "", "", ""}),
                         ParamNames([](const PathCase& c) { return c.name; }));

TEST(RtlFilesNames, ChangeExtensionAndDelimiters)
{
    EXPECT_EQ(ChangeFileExt("a/b.txt", ".bak"), "a/b.bak");
    EXPECT_EQ(ChangeFileExt("a.d/b", ".bak"), "a.d/b.bak");
    EXPECT_EQ(ChangeFileExt("b.tar.gz", ""), "b.tar");
    EXPECT_EQ(IncludeTrailingPathDelimiter("a"), "a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("a/"), "a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("a//"), "a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
    EXPECT_EQ(NormalizePath("C:\\dane\\plik.txt"), "C:/dane/plik.txt");
}

TEST(RtlFilesNames, TempDirFollowsTmpdir)
{
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(GetTempDir(), "/var/tmp/");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(GetTempDir(), "/tmp/");
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
}

using RtlFiles = TempFolder;

TEST_F(RtlFiles, ForceDirectoriesCreatesParentsAndAcceptsExisting)
{
    const AnsiString deep = dir + "x/y/z/";
    EXPECT_FALSE(DirectoryExists(deep));
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(DirectoryExists(dir + "x/y/z"));
    EXPECT_FALSE(FileExists(dir + "x/y/z"));
    EXPECT_TRUE(ForceDirectories(deep));

    Write(dir + "file", "x");
    EXPECT_FALSE(ForceDirectories(dir + "file/sub"));
    EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(RtlFiles, CopyHonoursFailIfExists)
{
    const AnsiString src = dir + "src.bin", dst = dir + "dst.bin";
    const std::string bytes("\x00\x01\xFF\r\n tail", 9);
    Write(src, bytes);
    Write(dst, "old");

    EXPECT_FALSE(CopyFile(src, dst, true));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Read(dst), "old");

    EXPECT_TRUE(CopyFile(src, dst, false));
    EXPECT_EQ(Read(dst), bytes);
    EXPECT_EQ(GetFileSize(dst), 9);

    EXPECT_FALSE(CopyFile(dir + "missing", dir + "other", false));
    EXPECT_FALSE(FileExists(dir + "other"));
}

TEST_F(RtlFiles, DeleteRenameAndAge)
{
    const AnsiString a = dir + "a.txt", b = dir + "b.txt";
    Write(a, "1");
    EXPECT_NE(FileAge(a), -1);
    TDateTime age = 0;
    ASSERT_TRUE(FileAge(a, age));
    EXPECT_GT(age, 45000.0); // after 2023

    EXPECT_TRUE(RenameFile(a, b));
    EXPECT_FALSE(FileExists(a));
    EXPECT_TRUE(FileExists(b));
    EXPECT_FALSE(DeleteFile(dir)); // a folder is not a file
    EXPECT_TRUE(DeleteFile(b));
    EXPECT_FALSE(DeleteFile(b));
    EXPECT_EQ(FileAge(b), -1);
    EXPECT_EQ(GetFileSize(b), -1);
}

TEST_F(RtlFiles, PolishNamesAreUtf8OnDisk)
{
    const AnsiString name = dir + "Zażółć gęślą.txt"; // cp1250 bytes in the program
    Write(name, "abc");
    ASSERT_TRUE(FileExists(name));
    const fs::path utf8 = fs::path(ToOsPath(dir)) / fs::path(u8"Zażółć gęślą.txt");
    EXPECT_TRUE(fs::exists(utf8));

    const AnsiString copy = dir + "Źdźbło.txt";
    EXPECT_TRUE(CopyFile(name, copy, true));
    EXPECT_TRUE(fs::exists(fs::path(ToOsPath(dir)) / fs::path(u8"Źdźbło.txt")));
    EXPECT_EQ(FromOsPath(ToOsPath(copy)), copy);
}

TEST_F(RtlFiles, TempFilesAreUniqueAndCreated)
{
    const AnsiString one = CreateTempFile(dir, "wg");
    const AnsiString two = CreateTempFile(dir, "wg");
    ASSERT_FALSE(one.empty());
    EXPECT_NE(one, two);
    EXPECT_EQ(ExtractFilePath(one), dir);
    EXPECT_EQ(ExtractFileName(one).substr(0, 2), "wg");
    EXPECT_TRUE(FileExists(one));
    EXPECT_EQ(CreateTempFile(dir + "missing/"), "");
}

TEST_F(RtlFiles, ReplaceFileIsWholeOrNothing)
{
    const AnsiString name = dir + "wynik ż.dat";
    Write(name, "stare");
    ASSERT_EQ(ReplaceFile(name, "nowe\r\n"), TReplaceResult::Done);
    EXPECT_EQ(Read(name), "nowe\r\n");
    ASSERT_EQ(ReplaceFile(name, ""), TReplaceResult::Done);
    EXPECT_EQ(Read(name), "");
    // A folder in the way: nothing is written, and no new file is left beside it.
    const AnsiString blocked = dir + "zajęty";
    ASSERT_TRUE(CreateDir(blocked));
    EXPECT_EQ(ReplaceFile(blocked, "x", true), TReplaceResult::Failed);
    EXPECT_TRUE(DirectoryExists(blocked));
    // The old file stays, unless it is to be dropped.
    EXPECT_EQ(ReplaceFile(dir + "brak/plik", "x", true), TReplaceResult::Failed);
    int files = 0;
    for (const auto& e : fs::directory_iterator(ToOsPath(dir)))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

// The replacement keeps the old file's permissions, replaces the file a symbolic link names (the
// link stays), leaves no new file behind, and an abandoned one leaves the target as it was.
TEST_F(RtlFiles, ReplacementKeepsModeFollowsLinksAndLeavesNothingBehind)
{
    const std::string target = ToOsPath(dir + "wynik.exp");
    Write(dir + "wynik.exp", "stare");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink("wynik.exp", ToOsPath(dir + "link.exp"));

    TFileReplacement viaLink(ToOsPath(dir + "link.exp"));
    EXPECT_EQ(viaLink.Target(), target);
    ASSERT_TRUE(viaLink.Open());
    ASSERT_TRUE(viaLink.Write("nowe\r\n"));
    EXPECT_EQ(Read(dir + "wynik.exp"), "stare") << "the target changes only on Commit";
    ASSERT_EQ(viaLink.Commit(), TReplaceResult::Done);
    EXPECT_TRUE(fs::is_symlink(ToOsPath(dir + "link.exp")));
    EXPECT_EQ(Read(dir + "wynik.exp"), "nowe\r\n");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));

    {
        TFileReplacement dropped(target);
        ASSERT_TRUE(dropped.Open());
        ASSERT_TRUE(dropped.Write("porzucone"));
    }
    EXPECT_EQ(Read(dir + "wynik.exp"), "nowe\r\n");

    // A new target gets the mode asked for, less the umask.
    TFileReplacement store(ToOsPath(dir + "store"), 0600);
    ASSERT_TRUE(store.Open() && store.Write("x"));
    ASSERT_EQ(store.Commit(), TReplaceResult::Done);
    EXPECT_EQ(fs::status(ToOsPath(dir + "store")).permissions(), fs::perms(0600));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(ToOsPath(dir)))
        ++entries;
    EXPECT_EQ(entries, 3) << "wynik.exp, link.exp, store";
}

// A new file goes only when it provably was left by a writer on this machine that is gone: its
// name carries this machine's boot id and nobody holds its lock. A writer that holds the lock (in
// whatever pid namespace), another machine's file and a user's file that only looks like one stay.
TEST_F(RtlFiles, OnlyThisMachinesUnlockedNewFilesAreRemoved)
{
    const std::string target = ToOsPath(dir + "wynik.exp");
    const std::string left = TemporaryNameBeside(target);
    ASSERT_TRUE(IsTemporaryName(ExtractFileName(left)));
    // The same name under a process id this namespace does not know, its writer alive elsewhere.
    const std::string held = left.substr(0, left.rfind('-', left.rfind('-') - 1)) + "-4194303-5";
    std::string otherMachine = TemporaryNameBeside(target);
    const size_t boot = otherMachine.rfind(".tmp-") + 5;
    otherMachine[boot] = otherMachine[boot] == 'f' ? '0' : 'f';
    const std::vector<std::string> users{target + ".tmp20241218_1", target + ".tmp4194303_0",
                                         target + ".tmp-x"};
    for (const std::string& name : std::vector<std::string>{left, held, otherMachine})
        std::ofstream(name) << "x";
    for (const std::string& name : users)
        std::ofstream(name) << "x";
    const int lock = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    EXPECT_EQ(RemoveStaleTemporaries(target), 1);
    EXPECT_FALSE(fs::exists(left));
    for (const std::string& name : std::vector<std::string>{held, otherMachine})
        EXPECT_TRUE(fs::exists(name)) << name;
    for (const std::string& name : users)
        EXPECT_TRUE(fs::exists(name)) << name;

    // A replacement being written in this process is held too.
    TFileReplacement writing(target);
    ASSERT_TRUE(writing.Open());
    TFileReplacement next(target);
    ASSERT_TRUE(next.Open());
    EXPECT_TRUE(fs::exists(writing.TemporaryName()));
    ::close(lock);
    EXPECT_EQ(RemoveStaleTemporaries(target), 1) << "the writer's lock went with it";
    EXPECT_FALSE(fs::exists(held));
}

namespace {

struct TCommitCase {
    const char* name;
    std::atomic<bool>* fail; ///< the step that fails; nullptr: none
    bool writeFails;         ///< a Write past a file-size limit failed before
    TReplaceResult result;
    int error;
};

void PrintTo(const TCommitCase& c, std::ostream* os) { *os << c.name; }

class Commits : public TempFolder, public testing::WithParamInterface<TCommitCase> {};

const TCommitCase CommitCases[] = {
    {"Done", nullptr, false, TReplaceResult::Done, 0},
    {"FolderSyncFails", &FailFolderSync, false, TReplaceResult::Placed, EIO},
    {"CloseFailsAfterRename", &FailFileClose, false, TReplaceResult::Placed, EIO},
    {"FileSyncFails", &FailFileSync, false, TReplaceResult::Failed, EIO},
    {"WriteFailed", nullptr, true, TReplaceResult::Failed, EFBIG},
};

} // namespace

// Commit answers what became of the new file. Placed: it has the target's place and stays there
// (also through ReplaceFile with dropOld), only its close or the folder's sync after the rename
// failed, which is kept as a warning naming the file. Failed: the target is as it was and no new
// file is left, also when only an earlier Write failed and the later ones would not.
TEST_P(Commits, AnswerWhatBecameOfTheNewFile)
{
    const TCommitCase& c = GetParam();
    const std::string target = ToOsPath(dir + "result.dat");
    Write(dir + "result.dat", "stare");
    TakeFileWarnings();
    TFileReplacement file(target);
    ASSERT_TRUE(file.Open());
    if (c.writeFails) {
        const TFileSizeLimit limit(4);
        EXPECT_FALSE(file.Write("za długie"));
    }
    EXPECT_EQ(file.Write("nowe"), !c.writeFails);
    if (c.fail)
        *c.fail = true;
    errno = 0;
    const TReplaceResult result = file.Commit();
    const int error = errno;
    if (c.fail)
        *c.fail = false;

    EXPECT_EQ(result, c.result);
    if (c.error != 0) {
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(Read(dir + "result.dat"), c.result == TReplaceResult::Failed ? "stare" : "nowe");
    EXPECT_EQ(std::distance(fs::directory_iterator(ToOsPath(dir)), {}), 1) << "no new file is left";
    const std::vector<TFileWarning> warnings = TakeFileWarnings();
    if (c.result == TReplaceResult::Placed) {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].kind, TFileWarning::NotSynced);
        EXPECT_EQ(warnings[0].osName, target);
        EXPECT_EQ(warnings[0].error, c.error);
    } else {
        EXPECT_TRUE(warnings.empty());
    }

    // ReplaceFile answers the same, and drops the old file only when the new one failed.
    Write(dir + "result.dat", "stare");
    if (c.fail)
        *c.fail = true;
    const TReplaceResult replaced = c.writeFails ? TReplaceResult::Failed : ReplaceFile(dir + "result.dat", "nowe", true);
    if (c.fail)
        *c.fail = false;
    TakeFileWarnings();
    if (!c.writeFails) {
        EXPECT_EQ(replaced, c.result);
        EXPECT_EQ(FileExists(dir + "result.dat"), IsWritten(c.result));
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, Commits, testing::ValuesIn(CommitCases),
                         ParamNames([](const TCommitCase& c) { return c.name; }));

// A reader who can open the new file opens it and takes a shared lock on it before its writer
// locks it: the writer does not wait for him, but gives that file up and writes another.
TEST_F(RtlFiles, NewFileLockedByAnotherProcessIsGivenUp)
{
    const std::string target = ToOsPath(dir + "result.dat");
    Write(dir + "result.dat", "stare");
    LockHolder = 0;
    HoldNextNewFile = true;
    TFileReplacement file(target);
    const bool opened = file.Open();
    const pid_t holder = LockHolder;
    ASSERT_GT(holder, 0) << "the child took its lock";
    EXPECT_EQ(::waitpid(holder, nullptr, WNOHANG), 0) << "the writer went on while the lock was held";
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(file.Write("nowe"));
    EXPECT_EQ(file.Commit(), TReplaceResult::Done);
    EXPECT_EQ(Read(dir + "result.dat"), "nowe");
    EXPECT_EQ(std::distance(fs::directory_iterator(ToOsPath(dir)), {}), 1) << "the file given up went too";
}

// The new files of a family of targets that each get a new name (run logs): those left behind
// go, those a writer holds and those of other names stay.
TEST_F(RtlFiles, StaleNewFilesOfAFamilyAreRemoved)
{
    const std::string folder = ToOsPath(dir);
    const std::string left = TemporaryNameBeside(folder + "log_20261218120000000.log");
    const std::string held = TemporaryNameBeside(folder + "log_20261218120500000.log");
    const std::vector<std::string> others{TemporaryNameBeside(folder + "result.dat"),
                                          TemporaryNameBeside(folder + "log_.log.bak"), folder + "log_1.log"};
    for (const std::string& name : std::vector<std::string>{left, held})
        std::ofstream(name) << "x";
    for (const std::string& name : others)
        std::ofstream(name) << "x";
    const int lock = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    EXPECT_EQ(RemoveStaleTemporariesOf(ExcludeTrailingPathDelimiter(folder), "log_", ".log"), 1);
    ::close(lock);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(held));
    for (const std::string& name : others)
        EXPECT_TRUE(fs::exists(name)) << name;
}

// Only a regular file is replaced. A link to a FIFO, a device, a socket, a folder, or a loop of
// links is refused: the link and what it names stay as they were, also with dropOld.
TEST_F(RtlFiles, ReplacementRefusesWhatIsNoRegularFile)
{
    const std::string os = ToOsPath(dir);
    ASSERT_EQ(::mkfifo((os + "fifo").c_str(), 0600), 0);
    ASSERT_TRUE(CreateDir(dir + "folder"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockName = os + "sock";
    ASSERT_LT(sockName.size(), sizeof addr.sun_path);
    sockName.copy(addr.sun_path, sockName.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    struct TCase {
        const char* node;
        int error;
    };
    std::vector<TCase> cases{{"fifo", EPERM}, {"sock", EPERM}, {"folder", EISDIR}, {"loop", ELOOP}};
    fs::create_symlink("loop", os + "loop");
    // A device node of our own (the null device): only root may make one.
    if (::mknod((os + "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        cases.push_back({"null", EPERM});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.node);
        struct stat before {};
        ASSERT_EQ(::lstat((os + c.node).c_str(), &before), 0);
        const std::string link = os + "result." + c.node;
        fs::create_symlink(c.node, link);
        errno = 0;
        EXPECT_EQ(ReplaceFile(dir + "result." + c.node, "x", true), TReplaceResult::Failed);
        EXPECT_EQ(errno, c.error);
        EXPECT_TRUE(fs::is_symlink(link));
        struct stat after {};
        ASSERT_EQ(::lstat((os + c.node).c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(after.st_ino, before.st_ino);
        // Named directly, without a link, the same.
        EXPECT_EQ(ReplaceFile(dir + c.node, "x", true), TReplaceResult::Failed);
        EXPECT_EQ(::lstat((os + c.node).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    ::close(sock);
    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(os))
        temporaries += IsTemporaryName(e.path().filename().string()) ? 1 : 0;
    EXPECT_EQ(temporaries, 0);
}

// The new file takes the old one's owner and group (root may give them) and has the old one's
// permissions from the start, never the wider default while it is written.
TEST_F(RtlFiles, ReplacementKeepsOwnerAndIsNeverWider)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user takes root";
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string target = ToOsPath(dir + "result.dat");
    Write(dir + "result.dat", "stare");
    ASSERT_EQ(::chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const mode_t umask = ::umask(022);

    TFileReplacement file(target);
    ModeWhenOwned = 0;
    TakeFileWarnings();
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(ModeWhenOwned, 0600u) << "as created";
    struct stat st {};
    ASSERT_EQ(::stat(file.TemporaryName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "while it is written";
    ASSERT_TRUE(file.Write("nowe"));
    ASSERT_EQ(file.Commit(), TReplaceResult::Done);
    ::umask(umask);
    EXPECT_TRUE(TakeFileWarnings().empty()) << "owner and group kept";
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Read(dir + "result.dat"), "nowe");
}

// A name the system cannot take as it stands (a NUL in it) reaches no system call: cut at the
// NUL it would name another file.
TEST_F(RtlFiles, NameWithNulIsRefused)
{
    Write(dir + "kasa.exp", "dane");
    const AnsiString cut = dir + "kasa.exp" + std::string(1, '\0') + "wynik.exp";
    EXPECT_FALSE(IsSystemName(cut));
    EXPECT_TRUE(IsSystemName(dir + "kasa.exp"));
    EXPECT_THROW((void)ReplaceFile(cut, "nadpisane"), EInOutError); // raises: there is no result
    EXPECT_THROW(FileExists(cut), EInOutError);
    EXPECT_EQ(Read(dir + "kasa.exp"), "dane");
}

// An input file is opened without waiting and only when it is a regular file.
TEST_F(RtlFiles, InputFileMustBeARegularFile)
{
    Write(dir + "params.ini", "a=1");
    ASSERT_EQ(::mkfifo(ToOsPath(dir + "fifo").c_str(), 0600), 0);
    ASSERT_TRUE(CreateDir(dir + "folder"));
    struct TCase {
        AnsiString name;
        const char* error;
    };
    for (const TCase& c : {TCase{dir + "fifo", "It is a FIFO, not a regular file."},
                           TCase{"/dev/zero", "It is a device, not a regular file."},
                           TCase{dir + "folder", "It is a folder, not a file."}}) {
        AnsiString error;
        EXPECT_EQ(OpenInputFile(c.name, error), -1) << c.name;
        EXPECT_EQ(error, c.error);
    }
    AnsiString error;
    EXPECT_EQ(OpenInputFile(dir + "missing", error), -1);
    EXPECT_FALSE(error.empty());
    const int fd = OpenInputFile(dir + "params.ini", error);
    ASSERT_GE(fd, 0) << error;
    char buf[8] = {};
    EXPECT_EQ(::read(fd, buf, sizeof buf), 3);
    ::close(fd);
}

TEST(RtlFilesText, SystemTextsWithoutACp1250FormAreTold)
{
    AnsiString text;
    EXPECT_TRUE(TryFromOsText(reinterpret_cast<const char*>(u8"-dir=/srv/Łódź/"), text));
    EXPECT_EQ(text, "-dir=/srv/Łódź/");
    const char* const withoutCp1250 = reinterpret_cast<const char*>(u8"-dir=/srv/店/");
    EXPECT_FALSE(TryFromOsText(withoutCp1250, text));
    EXPECT_EQ(text, "-dir=/srv/?/");
    EXPECT_FALSE(TryFromOsText("a\xff", text));
    EXPECT_EQ(text, "a?");
}

namespace {

// The identity of the file at `name` (its link not followed): device and inode, 0 when nothing.
std::pair<dev_t, ino_t> IdentityOf(const std::string& name)
{
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 ? std::pair{st.st_dev, st.st_ino} : std::pair<dev_t, ino_t>{0, 0};
}

} // namespace

// CommitIf replaces only the file its caller looked at: what is at the name when the new file
// takes it (the old file, another file put there since, a FIFO, a file where there was none) is
// shown to the caller, and what the caller refuses is put back as it was, with ESTALE.
TEST_F(RtlFiles, CommitIfPutsBackWhatIsNotTheFileLookedAt)
{
    const std::string target = ToOsPath(dir) + "scale";
    struct TCase {
        const char* name;
        bool oldThere;                     // a file at the name when it is looked at
        const char* meanwhile;             // put at the name after the look: "", "file", "fifo"
        bool placed;
    };
    const TCase cases[] = {
        {"the file looked at", true, "", true},
        {"nothing, as looked at", false, "", true},
        {"another file since", true, "file", false},
        {"a FIFO since", true, "fifo", false},
        {"a file where there was none", false, "file", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        fs::remove(target + ".aside");
        if (c.oldThere)
            Write(dir + "scale", "old");
        const auto lookedAt = IdentityOf(target);
        TFileReplacement file(target);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("new"));
        if (*c.meanwhile) {
            // Moved aside, not removed: the new file there cannot get the old one's inode.
            if (c.oldThere)
                fs::rename(target, target + ".aside");
            if (std::string(c.meanwhile) == "fifo")
                ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
            else
                Write(dir + "scale", "meanwhile");
        }
        const auto there = IdentityOf(target);
        int shown = 0;
        errno = 0;
        const TReplaceResult result = file.CommitIf([&](const struct stat* now) {
            ++shown;
            const auto id = now ? std::pair{now->st_dev, now->st_ino} : std::pair<dev_t, ino_t>{0, 0};
            EXPECT_EQ(id, there) << "shown what is not at the name";
            return id == lookedAt;
        });
        EXPECT_EQ(shown, 1);
        if (c.placed) {
            EXPECT_EQ(result, TReplaceResult::Done);
            EXPECT_EQ(Read(dir + "scale"), "new");
        } else {
            EXPECT_EQ(result, TReplaceResult::Failed);
            EXPECT_EQ(errno, ESTALE);
            EXPECT_EQ(IdentityOf(target), there) << "what was there was not put back";
            if (std::string(c.meanwhile) == "file") {
                EXPECT_EQ(Read(dir + "scale"), "meanwhile");
            }
        }
        int temporaries = 0;
        for (const auto& e : fs::directory_iterator(ToOsPath(dir)))
            temporaries += IsTemporaryName(e.path().filename().string()) ? 1 : 0;
        EXPECT_EQ(temporaries, 0);
    }
}
