#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <cerrno>
#include <unistd.h>

#include "tests/ParamName.h"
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
