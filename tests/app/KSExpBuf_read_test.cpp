// Reading kasa.exp in blocks: the archive copy and the parsed lines do not depend on where the
// borders between blocks fall.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
