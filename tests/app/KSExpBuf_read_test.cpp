// Reading kasa.exp in blocks: the archive copy and the parsed lines do not depend on where the
// borders between blocks fall.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/AppTestFiles.h"
#include "app/KSExpBuf.h"
#include "app/Ltools.h"
#include "lib/foundation/Ucstfile.h"

namespace {

size_t gBlockSize = size_t(1) << 20;

// The VAT rates of `text` as the string list's file reading splits it into lines.
std::vector<std::string> ExpectedRates(const std::string& path)
{
    TStringList lines;
    TMFile::ReadStringsFromFile(path, &lines, 64);
    std::vector<std::string> rates;
    for (int i = 0; i < lines.Count(); ++i)
        if (lines.Get(i).rfind("VAT;", 0) == 0)
            rates.push_back(lines.Get(i).substr(4));
    return rates;
}

// The archive copy of `path` as the file's ReadLine with CR LF delimiters gives its lines.
std::string ExpectedCopy(const std::string& path)
{
    std::string copy;
    TMFile in(nullptr);
    in.SetPath(path);
    in.SetReadOnly(true);
    in.Open();
    for (AnsiString line; in.ReadLine(line, "\r\n");)
        copy += line + "\r\n";
    return copy;
}

std::string EmptyLines(int count, const std::string& lineEnd)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += lineEnd;
    return text;
}

} // namespace

// The block size of this test program's readers.
size_t TMTextBlocks::DefaultBlockSize() { return gBlockSize; }

TEST(ReadInBlocks, LinesAndBreaksAcrossBlockBordersReadAsInOneBlock)
{
    const std::string longLine = "VAT;" + std::string(40, '7');
    const std::string texts[] = {
        "VAT;1\r\nVAT;2\r\nVAT;3\r\n",
        "VAT;1\nVAT;2\rVAT;3\r\n\r\nVAT;4",
        std::string("VAT;1\0VAT;2\r\n\0VAT;3\r\0\nVAT;4\0", 28),
        "VAT;1\r\r\nVAT;2\n\r\nVAT;3\n\n\rVAT;4\r\n\r\n",
        "\r\n" + longLine + "\r\nVAT;2\r" + longLine + "\n\r",
        std::string("\0\0VAT;1\r", 8),
    };
    for (const std::string& text : texts) {
        for (size_t blockSize : {1, 2, 3, 4, 5, 7, 11, 1 << 20}) {
            gBlockSize = blockSize;
            TScratchDir dir;
            WriteBytes(dir / "kasa.exp", text);
            const std::string copy = ExpectedCopy(dir / "kasa.exp");

            TLTools().ArchiveFile(dir / "kasa.exp", dir / "copy.exp", nullptr, true, -1, false, "");
            EXPECT_EQ(ReadBytes(dir / "copy.exp"), copy) << testing::PrintToString(text) << " block " << blockSize;

            KSExpBuf buf(nullptr);
            buf.ReadFromFile(dir / "kasa.exp", false, -1);
            std::vector<std::string> rates;
            for (int i = 0; i < buf.StawkiVat->Count(); ++i)
                rates.push_back(buf.StawkiVat->Get(i));
            EXPECT_EQ(rates, ExpectedRates(dir / "kasa.exp")) << testing::PrintToString(text) << " block " << blockSize;
            const std::string archive = ReadBytes(dir / "ARCH2.EXP");
            EXPECT_TRUE(archive.ends_with("] ------------\r\n" + copy)) << testing::PrintToString(archive);
        }
    }
    gBlockSize = size_t(1) << 20;
}

// The progress total is the number of lines, counted over the blocks before any is parsed.
TEST(ReadInBlocks, ProgressTotalCountsTheLinesOfEveryBlock)
{
    TRecordingHost host;
    TTestDriver driver{&host, nullptr, nullptr};
    for (size_t blockSize : {1, 3, 1 << 20}) {
        gBlockSize = blockSize;
        TScratchDir dir;
        WriteBytes(dir / "kasa.exp", "VAT;1\r\nVAT;2\r\r\n\nVAT;3");
        KSExpBuf buf(&driver);
        buf.ReadFromFile(dir / "kasa.exp", false, -1);
        EXPECT_EQ(driver.StepTotal, 5) << blockSize;
        EXPECT_EQ(buf.StawkiVat->Count(), 3);
    }
    gBlockSize = size_t(1) << 20;
}

// Empty lines are lines, however many stand between two records: every record is read, the
// progress total counts them, and the archive copy keeps them.
TEST(ReadInBlocks, ManyEmptyLinesBetweenRecordsRead)
{
    TRecordingHost host;
    TTestDriver driver{&host, nullptr, nullptr};
    for (const std::string lineEnd : {"\r\n", "\n", "\r"}) {
        for (size_t blockSize : {4096, 1 << 20}) {
            gBlockSize = blockSize;
            TScratchDir dir;
            const std::string gap = EmptyLines(40000, lineEnd);
            WriteBytes(dir / "kasa.exp", "VAT;23" + lineEnd + gap + "VAT;8" + lineEnd + gap + "VAT;5");
            KSExpBuf buf(&driver);
            buf.ReadFromFile(dir / "kasa.exp", false, -1);
            EXPECT_EQ(driver.StepTotal, 80003) << blockSize;
            ASSERT_EQ(buf.StawkiVat->Count(), 3) << blockSize;
            EXPECT_EQ(buf.StawkiVat->Get(2), "5");
            EXPECT_TRUE(ReadBytes(dir / "ARCH2.EXP").ends_with("\r\nVAT;23\r\n" + EmptyLines(40000, "\r\n") +
                                                               "VAT;8\r\n" + EmptyLines(40000, "\r\n") + "VAT;5\r\n"));
        }
    }
    gBlockSize = size_t(1) << 20;
}

// Only a regular file is read: a FIFO (which would hold the open until a writer comes) and a
// device (/dev/zero would be read until memory runs out) are refused at once, named, and nothing
// is archived.
TEST(ReadInBlocks, AFifoOrADeviceIsRefused)
{
    TScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "kasa.exp").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.exp");
    for (const char* name : {"kasa.exp", "zero.exp"}) {
        KSExpBuf buf(nullptr);
        try {
            buf.ReadFromFile(dir / name, false, -1);
            ADD_FAILURE() << name << " was read";
        } catch (const EFOpenError& e) {
            EXPECT_TRUE(e.Message.starts_with("Cannot open file \"" + (dir / name) + "\". It is a "))
                << e.Message;
        }
    }
    EXPECT_FALSE(Exists(dir / "ARCH2.EXP"));
}

// A kasa.exp that another program holds locked while it writes the file is refused, naming the
// lock and its holder (here this process), not with a bare system error.
TEST(ReadInBlocks, AFileLockedByItsWriterIsRefusedNamingTheLock)
{
    TScratchDir dir;
    WriteBytes(dir / "kasa.exp", "VAT;23\r\n");
    const int writer = ::open((dir / "kasa.exp").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    KSExpBuf buf(nullptr);
    try {
        buf.ReadFromFile(dir / "kasa.exp", false, -1);
        ADD_FAILURE() << "read";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "Cannot open file \"" + (dir / "kasa.exp") +
                                 "\". It is locked by another program: process " + std::to_string(::getpid()) +
                                 " holds a write lock (flock) on it.");
    }
    ::close(writer);
    EXPECT_FALSE(Exists(dir / "ARCH2.EXP"));
}

namespace {

struct TLongCase {
    const char* name;
    std::string lines;  ///< the file's first bytes
    uint64_t size;      ///< its size, the rest a hole (NUL bytes); 0: the lines alone
    int failingLine;
    const char* refusal; ///< what the refusal says after the file's name
};

void PrintTo(const TLongCase& c, std::ostream* os) { *os << c.name; }


class LongLine : public testing::TestWithParam<TLongCase> {};

const TLongCase LongCases[] = {
    {"LongerThanAnyRecord", "VAT;23\r\nPLU;" + std::string(65536, 'x') + "\r\nVAT;8\r\n", 0, 2,
     "is longer than 65536 bytes"},
    // After 40 000 empty lines the long line is line 40 002.
    {"LongerThanAnyRecordAfterEmptyLines",
     "VAT;23\r\n" + EmptyLines(40000, "\r\n") + "PLU;" + std::string(65536, 'x') + "\r\n", 0, 40002,
     "is longer than 65536 bytes"},
    {"EightGigabyteHoleOfASparseFile", "VAT;23\r\nVAT;8\r\n", uint64_t(8) << 30, 2,
     "is followed by more than 65536 NUL bytes"},
};

} // namespace

// A line longer than any record, and a hole of a sparse file, are refused at once, naming the
// file and the line, and nothing of it is archived.
TEST_P(LongLine, IsRefusedNamingTheFileAndTheLine)
{
    const TLongCase& c = GetParam();
    TScratchDir dir;
    WriteBytes(dir / "kasa.exp", c.lines);
    if (c.size)
        std::filesystem::resize_file(dir / "kasa.exp", c.size);
    KSExpBuf buf(nullptr);
    try {
        buf.ReadFromFile(dir / "kasa.exp", false, -1);
        ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, "Line " + std::to_string(c.failingLine) + " of file \"" + (dir / "kasa.exp") + "\" " +
                                 c.refusal + "; the file is not read.");
    }
    EXPECT_FALSE(Exists(dir / "ARCH2.EXP"));
}

INSTANTIATE_TEST_SUITE_P(Files, LongLine, testing::ValuesIn(LongCases),
                         [](const testing::TestParamInfo<TLongCase>& info) { return std::string(info.param.name); });
