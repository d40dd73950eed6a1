#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/ParamName.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlFiles.h"

namespace fs = std::filesystem;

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
    ASSERT_TRUE(ReplaceFile(name, "nowe\r\n"));
    EXPECT_EQ(Read(name), "nowe\r\n");
    ASSERT_TRUE(ReplaceFile(name, ""));
    EXPECT_EQ(Read(name), "");
    // A folder in the way: nothing is written, and no new file is left beside it.
    const AnsiString blocked = dir + "zajęty";
    ASSERT_TRUE(CreateDir(blocked));
    EXPECT_FALSE(ReplaceFile(blocked, "x", true));
    EXPECT_TRUE(DirectoryExists(blocked));
    // The old file stays, unless it is to be dropped.
    EXPECT_FALSE(ReplaceFile(dir + "brak/plik", "x", true));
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
    ASSERT_TRUE(viaLink.Commit());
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
    ASSERT_TRUE(store.Open() && store.Write("x") && store.Commit());
    EXPECT_EQ(fs::status(ToOsPath(dir + "store")).permissions(), fs::perms(0600));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(ToOsPath(dir)))
        ++entries;
    EXPECT_EQ(entries, 3) << "wynik.exp, link.exp, store";
}

// New files a process left beside a target when it died go; those of a running process stay.
TEST_F(RtlFiles, StaleNewFilesOfEndedProcessesAreRemoved)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string target = ToOsPath(dir + "result.dat");
    const std::string dead = target + ".tmp" + std::to_string(child) + "_3";
    const std::string own = target + ".tmp" + std::to_string(::getpid()) + "_0";
    const std::string other = target + ".tmp" + std::to_string(child) + "_";
    for (const std::string& name : {dead, own, other})
        std::ofstream(name) << "x";
    EXPECT_EQ(RemoveStaleTemporaries(target), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(fs::exists(other));
}

// A name the system cannot take as it stands (a NUL in it) reaches no system call: cut at the
// NUL it would name another file.
TEST_F(RtlFiles, NameWithNulIsRefused)
{
    Write(dir + "kasa.exp", "dane");
    const AnsiString cut = dir + "kasa.exp" + std::string(1, '\0') + "wynik.exp";
    EXPECT_FALSE(IsSystemName(cut));
    EXPECT_TRUE(IsSystemName(dir + "kasa.exp"));
    EXPECT_THROW(ReplaceFile(cut, "nadpisane"), EInOutError);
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
