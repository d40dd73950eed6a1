// The backup archive: writing, reading back, and damaged files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <unistd.h>

#include "lib/data/Juvback.h"
#include "lib/data/MDataSet.h"
#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlText.h"

namespace {

// Error codes become plain values here, so a test can compare them with EXPECT_EQ. 0 stands for
// "no EMDataError was thrown"; an exception of an unrelated type passes through and fails the
// test.
int Code(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const EMDataError& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// Binary mode keeps CR LF pairs and control bytes as they are on disk, which the byte-level checks
// below depend on. A file that cannot be opened gives an empty string, not an error.
AnsiString ReadAll(const AnsiString& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncation matters when damaged bytes are shorter than the file they replace: without it the old
// tail would remain and still hold blocks.
void WriteAll(const AnsiString& path, const AnsiString& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

AnsiString Hex(uint32_t v, int n) { return TxTools::FromHexN(v, n, true); }

/// A transform that flips the lowest bit of every byte and asks for 16 bytes more than a block;
/// `sizeAsked` (may be null) receives the size it was offered.
TMBackupCodeBlockEvent FlipLowBit(int* sizeAsked = nullptr)
{
    // The pointer is captured, not the value, so the caller's int has to outlive the runs that use
    // this event.
    return [sizeAsked](TMBackup*, TMBackupCodeMode mode, uint8_t* dest, int& destSize, const uint8_t* src,
                       int srcSize) {
        // In the size query `destSize` carries the offered size in and the wanted size out. The
        // branch returns before the copying loop, so neither buffer is touched in this mode.
        if (mode == mbcBufferSize) {
            if (sizeAsked)
                *sizeAsked = destSize;
            destSize += 16;
            return;
        }
        // XOR with 1 undoes itself (0x03 gives 0x02, which gives 0x03 again), so one function
        // serves for both writing and reading and the mode needs no further distinction.
        for (int i = 0; i < srcSize; ++i)
            dest[i] = uint8_t(src[i] ^ 0x01);
        // Outside the size query `destSize` reports the number of bytes produced; this transform
        // keeps the length, so it equals the input's.
        destSize = srcSize;
    };
}

/// A block as a writer lays it out, from its plain data; `lengthDelta` and `lineCheckDelta`
/// damage the stated length and line check, `checkDelta` the data check byte.
AnsiString BlockBytes(int number, const AnsiString& type, const AnsiString& plain, int lengthDelta = 0,
                      int checkDelta = 0, int lineCheckDelta = 0)
{
    AnsiString escaped;
    uint8_t check = 0;
    for (char c : plain) {
        // The data check is the XOR of the plain bytes, taken before escaping, while the length
        // stated in the block line counts the escaped bytes.
        check ^= uint8_t(c);
        // Bytes 0, 1 and 2 become 0x02 followed by a digit, so 0x01 is stored as 0x02 '1'. That
        // leaves a raw 0x01 free to mark the start of a block.
        if (uint8_t(c) <= 2) {
            escaped += '\x02';
            escaped += char('0' + c);
        } else {
            escaped += c;
        }
    }
    // The line holds the mark, 8 hex digits of number, 8 of length, 2 of data check, then the
    // type. For number 7, type "Abc" and data "data" that is 0x01, "00000007", "00000004", "10"
    // and "Abc"; the check is 0x10 because the two 'a' bytes cancel and 0x64 ^ 0x74 remains.
    AnsiString line = "\x01" + Hex(uint32_t(number), 8) + Hex(uint32_t(int(escaped.size()) + lengthDelta), 8)
                      + Hex(uint8_t(check + checkDelta), 2) + type;
    // The line check runs over the mark and the fields after any length or data check damage has
    // gone in, so such a line still passes its own check and a test meets just the fault it asked
    // for. In the example above it comes to 43.
    uint8_t lineCheck = 0;
    for (char c : line)
        lineCheck ^= uint8_t(c);
    return line + Hex(uint8_t(lineCheck + lineCheckDelta), 2) + "\r\n" + escaped;
}

// The order counts: the events address fields by index (0 is NAZWA, 1 is ILOSC, and 5 is the first
// index past the end), and the expected stored text lists them in this order.
const std::pair<const char*, TMFieldType> kLayout[] = {
    {"NAZWA", mftString}, {"ILOSC", mftInteger}, {"CENA", mftFloat}, {"KWOTA", mftExtended}, {"DATA", mftDateTime}};

void AddFields(TMCustomDataSet& ds)
{
    for (auto [name, type] : kLayout) {
        TMField* f = ds.Fields()->Add();
        f->SetName(name);
        f->SetType(type);
    }
}

// Shared ground for the archive tests: one TMBackup bound to a file of its own, and helpers that
// either write an archive through the class or append hand-made blocks to an empty one.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time off each other's
        // files. A file left by an interrupted run is removed before the path is used.
        path = ::testing::TempDir() + "juvback_" + std::to_string(getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bak";
        std::remove(path.c_str());
        backup.SetPath(path);
    }
    void TearDown() override { std::remove(path.c_str()); }

    /// An open set with the five-type layout and `rows` rows of varied values.
    void Fill(TMDataSet& ds, int rows)
    {
        AddFields(ds);
        ds.Open();
        // Row i gets predictable values: row 0 has ILOSC -7 and CENA 0.25, row 1 has 993 and 1.25.
        // The fractions are exact in binary, so they do not blur comparisons, and the Polish
        // letters put multi-byte text into each row.
        for (int i = 0; i < rows; ++i) {
            ds.Append();
            ds.FieldByName("NAZWA")->SetAsString("wiersz " + IntToStr(i) + " zażółć");
            ds.FieldByName("ILOSC")->SetAsInteger(i * 1000 - 7);
            ds.FieldByName("CENA")->SetAsFloat(i + 0.25);
            ds.FieldByName("KWOTA")->SetAsExtended(i * 1.5L);
            ds.FieldByName("DATA")->SetAsDateTime(45000.5 + i);
        }
        // WriteBlock starts at the current row, so the set has to be handed over at its first one;
        // tests that edit "the first row" after Fill rely on this too.
        ds.First();
    }

    /// Writes one archive with the sets given, each under its data type, block after block.
    int WriteArchive(std::initializer_list<std::pair<const char*, TMDataSet*>> sets, TMBackupHeader header = {},
                     bool lastFile = true)
    {
        // The header is a by-value parameter, so corrections made by BeginBackup do not reach the
        // caller. Tests that inspect them call BeginBackup themselves.
        backup.BeginBackup(header);
        // WriteBlock advances the set and returns false when no row is left to store, which ends
        // the empty loop. The set then stands at its end; it needs First() before it can be
        // written again.
        for (auto [type, ds] : sets)
            while (backup.WriteBlock(type, ds)) {
            }
        int count = 0;
        TDateTime duration = 0;
        backup.EndBackup(count, duration, lastFile);
        return count;
    }

    /// An archive with no blocks, then the given bytes appended.
    void CraftArchive(const AnsiString& blocks)
    {
        TMBackupHeader header;
        backup.BeginBackup(header);
        int count = 0;
        TDateTime duration = 0;
        backup.EndBackup(count, duration, true);
        // The header keeps its count of 0 blocks and its right checksum. The appended blocks are
        // found all the same, because the index comes from scanning the file and not from that
        // count.
        WriteAll(path, ReadAll(path) + blocks);
    }

    // Opens the archive and builds the index that ReadBlock needs, leaving the run open. The
    // result is BeginRestore's: 0 for a good header, 1 for a wrong or missing checksum, 2 for an
    // unfinished file. Tests that need the counts of damaged blocks make the two calls themselves.
    int Restore()
    {
        TMBackupHeader header;
        int count = 0;
        bool last = false;
        const int r = backup.BeginRestore(header, count, last);
        int badHeaders = 0, badLengths = 0;
        backup.CreateBlockIndex(badHeaders, badLengths);
        return r;
    }

    AnsiString path;
    TMBackup backup{nullptr};
};

// --- round trips -------------------------------------------------------------------------------

TEST_F(BackupTest, RoundTripsEveryTypeNullsAndEscapeBytesAcrossBlocks)
{
    TMDataSet source(nullptr);
    Fill(source, 60);
    // Texts with line ends, every separator and escape byte, and the block mark.
    const AnsiString specials[] = {"a\r\nb", AnsiString("\x00\x01\x02\x03\x04\x05\x0f\x10", 8), "",
                                   "\x03" "3 and \x03X", " spaces "};
    // The special texts land in rows 0, 7, 14, 21 and 28, clear of rows 3 and 4, which are changed
    // below.
    for (int i = 0; i < 5; ++i) {
        source.SetPosition(i * 7);
        source.FieldByName("NAZWA")->SetAsString(specials[i]);
    }
    // A row made up of nulls shows that null is kept apart from empty text and from zero for each
    // of the five types.
    source.SetPosition(3);
    for (auto [name, type] : kLayout)
        source.FieldByName(name)->SetNull();
    source.SetPosition(4);
    source.FieldByName("CENA")->SetAsFloat(2.0);
    source.FieldByName("KWOTA")->SetAsExtended(-1234567.125L);
    // The smallest int is written as a subtraction because 2147483648 itself does not fit an int,
    // so negating it would not be an int expression.
    source.FieldByName("ILOSC")->SetAsInteger(-2147483647 - 1);
    source.First();

    TMBackupHeader header;
    // 1024 is the smallest block size a writer accepts, so 60 rows are certain to be spread over
    // several blocks.
    header.BlockSize = 1024;
    header.Comment = "kopia";
    header.Params[2] = "trzeci";
    TMDataSet other(nullptr);
    Fill(other, 2);
    const int blocks = WriteArchive({{"TOWARY", &source}, {"INNE", &other}}, header, false);
    EXPECT_GT(blocks, 3) << "60 rows do not fit one block of 1024 bytes";

    TMBackupHeader read;
    int count = 0;
    // Starts as the opposite of the value stored, so the check for false proves that BeginRestore
    // filled it in. The -1 counts further down serve the same purpose.
    bool last = true;
    ASSERT_EQ(backup.BeginRestore(read, count, last), 0);
    EXPECT_EQ(count, blocks);
    EXPECT_FALSE(last);
    EXPECT_EQ(read.BlockSize, 1024);
    EXPECT_EQ(read.Comment, "kopia");
    EXPECT_EQ(read.Params[2], "trzeci");
    int badHeaders = -1, badLengths = -1;
    EXPECT_EQ(backup.CreateBlockIndex(badHeaders, badLengths), blocks);
    EXPECT_EQ(badHeaders, 0);
    EXPECT_EQ(badLengths, 0);
    EXPECT_EQ(backup.CountBlocksOfType("INNE"), 1);
    // Types are matched without regard to case. The one block of INNE accounts for the difference
    // from the total.
    EXPECT_EQ(backup.CountBlocksOfType("towary"), blocks - 1);

    // The set starts closed and without fields: the first ReadBlock gives it the stored layout and
    // opens it, and later blocks append their rows. Asking for an index past the last block
    // returns false, which ends the loop with n equal to the number of blocks read.
    TMDataSet copy(nullptr);
    int n = 0;
    while (backup.ReadBlock("TOWARY", n, &copy, false, false))
        ++n;
    EXPECT_EQ(n, blocks - 1);
    ASSERT_TRUE(copy.Active());
    ASSERT_EQ(copy.GetFieldCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(copy.Fields()->GetFields(i)->FieldName(), kLayout[i].first);
        EXPECT_EQ(copy.Fields()->GetFields(i)->DataType(), kLayout[i].second);
    }
    ASSERT_EQ(copy.GetCount(), 60);
    source.First();
    copy.First();
    // Both cursors move in step, so the rows have to come back in the order they were written. The
    // null flags are compared first, since a null has no value worth comparing.
    while (!source.Eof()) {
        SCOPED_TRACE(source.GetPosition());
        for (auto [name, type] : kLayout) {
            const TMField* a = source.FieldByName(name);
            const TMField* b = copy.FieldByName(name);
            ASSERT_EQ(a->GetIsNull(), b->GetIsNull()) << name;
            if (a->GetIsNull())
                continue;
            switch (type) {
            case mftString: EXPECT_EQ(a->GetAsString(), b->GetAsString()); break;
            case mftInteger: EXPECT_EQ(a->GetAsInteger(), b->GetAsInteger()); break;
            case mftFloat: EXPECT_DOUBLE_EQ(a->GetAsFloat(), b->GetAsFloat()); break;
            case mftExtended: EXPECT_EQ(a->GetAsExtended(), b->GetAsExtended()); break;
            // Dates are stored as text down to the millisecond, so they may come back slightly
            // rounded. The tolerance of 1e-8 day is about 0.86 ms, more than the half millisecond
            // that rounding can cost.
            case mftDateTime: EXPECT_NEAR(a->GetAsDateTime(), b->GetAsDateTime(), 1e-8); break;
            }
        }
        source.Next();
        copy.Next();
    }
    backup.EndRestore();
    EXPECT_FALSE(backup.GetActive());
}

TEST_F(BackupTest, StoredTextForms)
{
    TMDataSet ds(nullptr);
    Fill(ds, 1);
    ds.FieldByName("NAZWA")->SetAsString("a\r\n\x03");
    ds.FieldByName("ILOSC")->SetNull();
    ds.FieldByName("CENA")->SetAsFloat(2.0);
    ds.FieldByName("KWOTA")->SetAsExtended(1.5L);
    ds.FieldByName("DATA")->SetAsDateTime(36526.5); // 2000-01-01 12:00
    WriteArchive({{"T", &ds}});
    const AnsiString file = ReadAll(path);
    // The first line gives a type letter and name per field, the next the values, both split by
    // 0x04. Within text CR becomes 0x03 'D', LF 0x03 'A' and 0x03 itself 0x03 '3'; a null is a
    // lone 0x05. The float 2.0 shortens to "2", and the date is 17 digits from year to
    // millisecond.
    const AnsiString plain = "SNAZWA\x04IILOSC\x04" "FCENA\x04XKWOTA\x04" "DDATA\r\n"
                             "a\x03" "D\x03" "A\x03" "3\x04\x05\x04" "2\x04" "1.5\x04" "20000101120000000\r\n";
    // No byte of this text is below 0x03, so the block escape adds nothing. Searching for the full
    // block covers its number, length and both checks as well as the data.
    EXPECT_NE(file.find(BlockBytes(0, "T", plain)), AnsiString::npos)
        << "without a transform the plain data is stored unchanged";
}

TEST_F(BackupTest, TransformIsEscapedAndChecked)
{
    // The transform flips the lowest bit of every byte, so the text's 0x01 becomes 0x00 and
    // its 0x03 becomes 0x02: both must be escaped in the file.
    int sizeAsked = 0;
    backup.OnCodeBlock = FlipLowBit(&sizeAsked);
    TMDataSet ds(nullptr);
    Fill(ds, 3);
    ds.FieldByName("NAZWA")->SetAsString("\x01\x03");
    WriteArchive({{"T", &ds}});
    // The header was left at its defaults, so the event is offered a block of 16384 bytes; the 16
    // it adds make a coded size of 16400.
    EXPECT_EQ(sizeAsked, 16384);
    EXPECT_EQ(backup.GetCodedSize(), 16384 + 16);

    const AnsiString file = ReadAll(path);
    // The header text has no 0x01, so the first one found is the block's mark. The data begins
    // after the CR LF that closes the block line.
    const size_t mark = file.find('\x01');
    ASSERT_NE(mark, AnsiString::npos);
    const size_t data = file.find("\r\n", mark) + 2;
    EXPECT_EQ(file.find('\x00', data), AnsiString::npos);
    // With a single block in the file, a second 0x01 could only come from data that was left
    // unescaped.
    EXPECT_EQ(file.find('\x01', mark + 1), AnsiString::npos);
    // "SNAZWA" with the lowest bit of each byte flipped.
    EXPECT_EQ(file.substr(data, 6), "RO@[V@");

    ASSERT_EQ(Restore(), 0);
    TMDataSet copy(nullptr);
    ASSERT_TRUE(backup.ReadBlock("T", 0, &copy, false, false));
    ASSERT_EQ(copy.GetCount(), 3);
    copy.First();
    EXPECT_EQ(copy.FieldByName("NAZWA")->GetAsString(), "\x01\x03");
    backup.EndRestore();

    // Without the matching transform the data does not read.
    backup.OnCodeBlock = nullptr;
    Restore();
    EXPECT_EQ(Code([&] { backup.ReadBlock("T", 0, &copy, false, false); }), 1307);
}

TEST_F(BackupTest, TransformInForceAtTheBeginServesTheWholeRun)
{
    // The buffers are sized for the transform set when the run begins (here 16 bytes more than a
    // block); changing the event afterwards changes nothing until the next run.
    const TMBackupCodeBlockEvent flip = FlipLowBit();
    TMDataSet ds(nullptr);
    // At about 60 bytes a row, 400 rows come to some 24,000 bytes, more than one default block of
    // 16384. The transform therefore has to stay in force from one block to the next.
    Fill(ds, 400);
    TMBackupHeader header;
    backup.OnCodeBlock = flip;
    backup.BeginBackup(header);
    backup.OnCodeBlock = nullptr;
    while (backup.WriteBlock("T", &ds)) {
    }
    int count = 0;
    TDateTime duration = 0;
    backup.EndBackup(count, duration, true);
    EXPECT_NE(ReadAll(path).find("RO@[V@"), AnsiString::npos) << "written through the transform";

    backup.OnCodeBlock = flip;
    ASSERT_EQ(Restore(), 0);
    // Cleared after the run has begun and the index is built, but before the first block is read,
    // so the reads below must use the transform held since the beginning.
    backup.OnCodeBlock = nullptr;
    TMDataSet copy(nullptr);
    int rows = 0;
    // Rows accumulate in the set from block to block, so the count after the last successful read
    // is the total.
    for (int b = 0; backup.ReadBlock("T", b, &copy, false, false); ++b)
        rows = copy.GetCount();
    EXPECT_EQ(rows, 400);
    backup.EndRestore();
}

// --- header -----------------------------------------------------------------------------------

TEST_F(BackupTest, HeaderIsValidatedAndRewrittenInPlace)
{
    TMBackupHeader header;
    // BeginBackup corrects the header it is given, and the checks below read the corrected values
    // back from the same object: 100 is raised to 1024 and -5 to 0.
    header.BlockSize = 100;
    header.FileIndex = -5;
    // Line ends inside a value would split its header line in two, so they are removed, and the
    // outer blanks are trimmed. The station needs an explicit length because its NUL byte would
    // otherwise end the text.
    header.User = "  jan\r\nkowalski \n";
    header.Station = AnsiString("st\0x", 4);
    header.Params[2] = "p3";
    header.PreviousBackup = 1000;
    backup.BeginBackup(header);
    EXPECT_EQ(header.BlockSize, 1024);
    EXPECT_EQ(header.FileIndex, 0);
    EXPECT_EQ(header.User, "jankowalski");
    EXPECT_EQ(header.Station, "stx");
    EXPECT_EQ(header.PreviousBackup, 0) << "not incremental";

    const AnsiString unfinished = ReadAll(path);
    EXPECT_EQ(unfinished.substr(0, 40), "JW5DATA_BACKUP_FILE\r\n<UNFINISHED FILE>\r\n");
    // Date zero is 1899-12-30, which is why a finish time not yet known reads 18991230 followed by
    // zeros. Empty parameters get no line, and the names count from 1, so Params[2] is written as
    // Param3.
    for (const char* line : {"\r\nFile index: 0\r\n", "\r\nLast file: Y\r\n", "\r\nBlock size: 1024\r\n",
                             "\r\nFinish: 18991230000000000\r\n", "\r\nUser: jankowalski\r\n",
                             "\r\nComment: \r\n", "\r\nParam3: p3\r\n"})
        EXPECT_NE(unfinished.find(line), AnsiString::npos) << line;
    EXPECT_EQ(unfinished.find("Param1"), AnsiString::npos);
    EXPECT_EQ(unfinished.find("Param4"), AnsiString::npos);

    int count = -1;
    TDateTime duration = -1;
    backup.EndBackup(count, duration, false);
    EXPECT_EQ(count, 0);
    EXPECT_GE(duration, 0);
    // A TDateTime counts days, so 1.0 / 24 is one hour: a generous limit that still catches a date
    // stored in place of a duration.
    EXPECT_LT(duration, 1.0 / 24);
    const AnsiString finished = ReadAll(path);
    // EndBackup writes the header again over the first one, so it must keep its length or it would
    // run into the blocks that follow. The nine-digit block count is padded for this.
    EXPECT_EQ(finished.size(), unfinished.size());
    EXPECT_NE(finished.find("\r\nBlocks: 000000000\r\n"), AnsiString::npos);
    EXPECT_NE(finished.find("\r\nLast file: N\r\n"), AnsiString::npos);
    EXPECT_EQ(finished.find("Finish: 18991230000000000"), AnsiString::npos);

    // The checksum covers the trimmed lines: "Comment:" without its blank.
    uint8_t sum = 0;
    std::istringstream lines(finished);
    AnsiString line;
    // Getline splits at LF and leaves the CR on each line; the checksum ignores it, as it does
    // other outer blanks. The loop stops at the checksum line before adding it, and `line` then
    // holds it for the comparison.
    while (std::getline(lines, line) && line.rfind("Checksum: ", 0) != 0)
        TMBackup::ComputeHeaderChecksum(sum, line);
    EXPECT_EQ(line, "Checksum: " + Hex(sum, 2) + "\r");
}

TEST_F(BackupTest, RestoreResultsForDamagedHeaders)
{
    TMDataSet ds(nullptr);
    Fill(ds, 2);
    WriteArchive({{"T", &ds}});
    const AnsiString good = ReadAll(path);
    const size_t sumAt = good.find("Checksum: ");
    const size_t firstBlock = good.find('\x01');

    // `result` is what BeginRestore should return for the bytes, `blocks` the size of the index
    // built afterwards.
    struct Case {
        const char* name;
        AnsiString bytes;
        int result;
        int blocks;
    };
    AnsiString manyLines;
    for (int i = 0; i < 5000; ++i)
        manyLines += "Comment: x\r\n";
    // Lines in pairs leave the checksum as it was: only the cap on the header's length refuses it.
    AnsiString longHeader = good;
    for (int i = 0; i < 100; ++i)
        longHeader.insert(good.find("\r\n") + 2, "Station: x\r\n");
    AnsiString wrongSum = good;
    // "Checksum: " is 10 characters long, so this is the first hex digit. A '0' turns into '1' and
    // any other digit into '0', so the sum is sure to change.
    wrongSum[sumAt + 10] = wrongSum[sumAt + 10] == '0' ? '1' : '0';
    AnsiString lowerSum = good;
    lowerSum.replace(sumAt + 10, 2, UpperCase(good.substr(sumAt + 10, 2)) == good.substr(sumAt + 10, 2)
                                        ? AnsiLowerCase(good.substr(sumAt + 10, 2))
                                        : good.substr(sumAt + 10, 2));
    // Damage to the header changes the result but does not hide the data: all cases still expect
    // their one block, since indexing goes on to look for the block mark.
    const Case cases[] = {
        {"good", good, 0, 1},
        {"lower-case checksum", lowerSum, 0, 1},
        {"wrong checksum", wrongSum, 1, 1},
        // Without a checksum line the header ends at the first block line, or a few lines on.
        {"no checksum line", good.substr(0, sumAt) + good.substr(firstBlock), 1, 1},
        {"no checksum line, many lines", good.substr(0, sumAt) + manyLines
                                             + good.substr(firstBlock),
         1, 1},
        {"100 lines before the checksum, the real ones late", longHeader, 1, 1},
        {"junk before the first block", good.substr(0, firstBlock) + "junk\r\n\x7f" + good.substr(firstBlock), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(path, c.bytes);
        EXPECT_EQ(Restore(), c.result);
        EXPECT_EQ(backup.GetBlockIndexSize(), c.blocks);
        // The run has to end before the next case replaces the file and opens it again.
        backup.EndRestore();
    }

    TMBackupHeader header;
    int count = 0;
    bool last = false;
    // The first line must match exactly, including its case and its CR LF. These cases have a bare
    // LF, lower case, one wrong letter, a doubled LF and no content; each must be refused and
    // leave the archive closed.
    const AnsiString foreigns[] = {"JW5DATA_BACKUP_FILE\n", "jw5data_backup_file\r\nBlocks: 1\r\n",
                                   "JW5DATA_BACKUP_FILX\r\n", "JW5DATA_BACKUP_FILE\n\nBlocks: 1\r\n", ""};
    for (const AnsiString& foreign : foreigns) {
        WriteAll(path, foreign);
        EXPECT_EQ(Code([&] { backup.BeginRestore(header, count, last); }), 1302);
        EXPECT_FALSE(backup.GetActive());
        EXPECT_FALSE(backup.IsReading());
    }
}

TEST_F(BackupTest, UnfinishedFileAndHugeBlockSize)
{
    TMDataSet ds(nullptr);
    Fill(ds, 1);
    TMBackupHeader header;
    backup.BeginBackup(header);
    ASSERT_TRUE(backup.WriteBlock("T", &ds));
    // Closing without EndBackup leaves the unfinished mark from BeginBackup in place. The block
    // already written can still be read.
    backup.Close();
    EXPECT_EQ(Restore(), 2) << "right checksum, unfinished";
    TMDataSet copy(nullptr);
    EXPECT_TRUE(backup.ReadBlock("T", 0, &copy, false, false));
    backup.EndRestore();

    // A damaged header may name any block size: it is held to the largest a writer uses.
    backup.BeginBackup(header);
    // BeginBackup would have corrected the size, so the header is overwritten afterwards, from the
    // start of the file, with the false value.
    backup.SetPointer(0);
    header.BlockSize = 2000000000;
    backup.WriteHeader(header, 0, true, 0, 0);
    backup.Close();
    TMBackupHeader read;
    int count = 0;
    bool last = false;
    backup.BeginRestore(read, count, last);
    // The caller sees the size as the file states it, while the class works with 1048576 (1024 x
    // 1024).
    EXPECT_EQ(read.BlockSize, 2000000000);
    EXPECT_EQ(backup.GetBlockSize(), 1048576);
    backup.EndRestore();
}

TEST(TMBackupHeader, IsHeaderLine)
{
    AnsiString value = "x";
    EXPECT_TRUE(TMBackup::IsHeaderLine("Block size:", "  block SIZE:  1024 ", value));
    EXPECT_EQ(value, "1024");
    // A line that does not match also clears `value`, so the "1024" from the previous call cannot
    // be mistaken for a result. A line shorter than the name is simply no match.
    EXPECT_FALSE(TMBackup::IsHeaderLine("Blocks:", "<UNFINISHED FILE>", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(TMBackup::IsHeaderLine("Start:", "Sta", value));
}

// --- writing -------------------------------------------------------------------------------

TEST_F(BackupTest, WriteBlockWritesNothingForFinishedSetsOrRefusedRows)
{
    TMDataSet closed(nullptr);
    AddFields(closed);
    TMDataSet empty(nullptr);
    AddFields(empty);
    empty.Open();
    TMDataSet atEnd(nullptr);
    Fill(atEnd, 2);
    // Last() alone still leaves a current row to write; the Next() after it moves past the end.
    atEnd.Last();
    atEnd.Next();
    TMDataSet refused(nullptr);
    Fill(refused, 5);
    int asked = 0;
    // The event sees the type after validation: blanks and '!' dropped, Polish letters reduced to
    // plain ones, and an underscore set before the leading digit, so " 1 żółć! " arrives as
    // "_1zolc".
    backup.OnCanStoreRecord = [&](TMBackup*, const AnsiString& type, TMCustomDataSet*, bool& can) {
        EXPECT_EQ(type, "_1zolc");
        ++asked;
        can = false;
    };

    TMBackupHeader header;
    backup.BeginBackup(header);
    const int64_t size = backup.GetSize();
    EXPECT_FALSE(backup.WriteBlock("T", nullptr));
    EXPECT_FALSE(backup.WriteBlock("T", &closed));
    EXPECT_FALSE(backup.WriteBlock("T", &empty));
    EXPECT_FALSE(backup.WriteBlock("T", &atEnd));
    EXPECT_FALSE(backup.WriteBlock(" 1 żółć! ", &refused));
    // Refused rows are still passed over: the event is asked once for each of the five, the set
    // ends at Eof, and no empty block reaches the file.
    EXPECT_EQ(asked, 5);
    EXPECT_TRUE(refused.Eof());
    EXPECT_EQ(backup.GetSize(), size);
    // Another block is allowed only if the limit exceeds the present size by more than two blocks.
    // With 16384 bytes each that is 32768: one byte beyond it is enough, exactly that much is not.
    EXPECT_TRUE(backup.CanWriteMoreBlocks(uint64_t(size) + 2 * 16384 + 1));
    EXPECT_FALSE(backup.CanWriteMoreBlocks(uint64_t(size) + 2 * 16384));
}

TEST_F(BackupTest, RowThatDoesNotFitStartsTheNextBlock)
{
    TMDataSet ds(nullptr);
    Fill(ds, 3);
    ds.SetPosition(1);
    // The length is chosen to fit a block of 1024 only alone: the definitions take 34 bytes and
    // this row 983, 1017 together. The row before it needs 49 bytes and the one after it 51, so
    // neither can share the block.
    ds.FieldByName("NAZWA")->SetAsString(AnsiString(950, 'x'));
    ds.First();
    TMBackupHeader header;
    header.BlockSize = 1024;
    backup.BeginBackup(header);
    ASSERT_TRUE(backup.WriteBlock("T", &ds));
    EXPECT_EQ(ds.GetPosition(), 1) << "the long row stays current";
    ASSERT_TRUE(backup.WriteBlock("T", &ds));
    EXPECT_EQ(ds.GetPosition(), 2) << "the long row fills a block of its own";
    ASSERT_TRUE(backup.WriteBlock("T", &ds));
    EXPECT_TRUE(ds.Eof());

    // A first row that does not fit at all: 1304, and the archive closes.
    ds.SetPosition(1);
    // A row of more than 1100 bytes cannot fit even an empty block, so starting another one would
    // not help and the write has to fail.
    ds.FieldByName("NAZWA")->SetAsString(AnsiString(1100, 'x'));
    EXPECT_EQ(Code([&] { backup.WriteBlock("T", &ds); }), 1304);
    EXPECT_FALSE(backup.GetActive());
    EXPECT_FALSE(backup.IsWriting());

    // The failed write closed the archive without EndBackup, hence the result 2. The three blocks
    // written before it remain.
    ASSERT_EQ(Restore(), 2);
    EXPECT_EQ(backup.CountBlocksOfType("T"), 3);
    TMDataSet copy(nullptr);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(backup.ReadBlock("T", i, &copy, false, false));
        EXPECT_EQ(copy.GetCount(), i + 1);
    }
    copy.SetPosition(1);
    EXPECT_EQ(copy.FieldByName("NAZWA")->GetAsString(), AnsiString(950, 'x'));
}

TEST_F(BackupTest, DefinitionErrors)
{
    TMBackupHeader header;
    header.BlockSize = 1024;

    // Definitions longer than the block.
    TMDataSet wide(nullptr);
    // Names of 29 or 30 characters add up to 1190 for 40 fields, over the block size of 1024
    // before type letters and separators are counted.
    for (int i = 0; i < 40; ++i) {
        TMField* f = wide.Fields()->Add();
        f->SetName("POLE_O_DOSYC_DLUGIEJ_NAZWIE_" + IntToStr(i));
    }
    wide.Open();
    wide.Append();
    backup.BeginBackup(header);
    EXPECT_EQ(Code([&] { backup.WriteBlock("T", &wide); }), 1303);
    // A refused definition closes the archive, which is what lets the next BeginBackup in this
    // test open it again.
    EXPECT_FALSE(backup.GetActive());

    // A field without a name would end the definitions and drop every later field.
    TMDataSet unnamed(nullptr);
    AddFields(unnamed);
    unnamed.Fields()->Add();
    unnamed.Fields()->Add()->SetName("PO");
    unnamed.Open();
    unnamed.Append();
    backup.BeginBackup(header);
    EXPECT_EQ(Code([&] { backup.WriteBlock("T", &unnamed); }), 332);
    EXPECT_FALSE(backup.GetActive());

    // A stored name that is no field name would make the block unreadable.
    TMDataSet ds(nullptr);
    Fill(ds, 1);
    // The event may replace the name of an existing field. 0x04 separates definitions, so this one
    // would read back as two.
    backup.OnStoreFieldDefinition = [](TMBackup*, const AnsiString&, TMCustomDataSet*, int i, TMFieldType&,
                                       AnsiString& name) {
        if (i == 1)
            name = "A\x04" "B";
    };
    backup.BeginBackup(header);
    EXPECT_EQ(Code([&] { backup.WriteBlock("T", &ds); }), 332);
}

TEST_F(BackupTest, EventsChangeAndAddStoredDefinitionsAndValues)
{
    TMDataSet ds(nullptr);
    Fill(ds, 2);
    int extraAsked = 0;
    backup.OnStoreFieldDefinition = [&](TMBackup*, const AnsiString&, TMCustomDataSet*, int i, TMFieldType& type,
                                        AnsiString& name) {
        // Past the last real field the event is asked for further definitions until it leaves the
        // name unset. It names index 5 on the first such call and does nothing for index 6, which
        // makes two calls.
        if (i >= 5 && extraAsked++ == 0) {
            name = "DODATEK";
            type = mftInteger;
        }
    };
    // The extra definition reads as a null string unless the event gives it a value and a type.
    backup.OnStoreFieldValue = [](TMBackup*, const AnsiString&, TMCustomDataSet* set, int i, TMFieldType& type,
                                  bool& isNull, AnsiString& s, int& n, double&, long double&, TDateTime&) {
        if (i == 0)
            s = "zmieniony";
        // Only the second row gets a value for the added field, so the first keeps the null it was
        // offered. Setting the type along with `isNull` tells the writer to take the value from
        // `n`.
        if (i == 5 && set->GetPosition() == 1) {
            EXPECT_TRUE(isNull);
            EXPECT_EQ(type, mftString);
            isNull = false;
            type = mftInteger;
            n = 42;
        }
    };
    WriteArchive({{"T", &ds}});
    EXPECT_EQ(extraAsked, 2) << "asked again for the index after the added one";

    Restore();
    TMFields fields(nullptr);
    EXPECT_EQ(backup.GetFieldDefsFromBlockOfType(&fields, "t"), 6);
    EXPECT_EQ(fields.GetFields(5)->FieldName(), "DODATEK");
    EXPECT_EQ(fields.GetFields(5)->DataType(), mftInteger);
    EXPECT_EQ(backup.GetFieldDefsFromBlockOfType(&fields, "X"), 0);

    TMDataSet copy(nullptr);
    ASSERT_TRUE(backup.ReadBlock("T", 0, &copy, false, false));
    copy.First();
    EXPECT_EQ(copy.FieldByName("NAZWA")->GetAsString(), "zmieniony");
    EXPECT_TRUE(copy.FieldByName("DODATEK")->GetIsNull());
    copy.Next();
    EXPECT_EQ(copy.FieldByName("DODATEK")->GetAsInteger(), 42);
}

// --- reading ---------------------------------------------------------------------------------

TEST_F(BackupTest, ReadBlockSelection)
{
    TMDataSet a(nullptr), b(nullptr);
    Fill(a, 1);
    Fill(b, 1);
    TMBackupHeader header;
    backup.BeginBackup(header);
    backup.WriteBlock("A", &a);
    // The first write left the set at its end; without going back there would be no row for the
    // third block.
    a.First();
    backup.WriteBlock("9lives", &b);
    backup.WriteBlock("A", &a);
    int count = 0;
    TDateTime duration = 0;
    backup.EndBackup(count, duration, true);
    ASSERT_EQ(count, 3);

    Restore();
    // Nodes are numbered over the whole file, while ReadBlock counts within one type: the second
    // block of type A is node 2 but index 1.
    EXPECT_EQ(backup.GetBlockIndexNodes(1)->DataType, "_9lives");
    EXPECT_EQ(backup.GetBlockIndexNodes(1)->Number, 1);
    EXPECT_EQ(backup.GetBlockIndexNodes(3), nullptr);
    EXPECT_EQ(backup.CountBlocksOfType("9LIVES"), 1);
    EXPECT_EQ(backup.CountBlocksOfType("a"), 2);

    // Into an open set: only the fields of the same names are filled.
    TMDataSet target(nullptr);
    // The lower-case name must still find ILOSC. INNE has no counterpart in the blocks and stays
    // null, and stored fields missing from the set are left out.
    target.Fields()->Add()->SetName("ilosc");
    target.Fields()->Add()->SetName("INNE");
    target.Open();
    EXPECT_TRUE(backup.ReadBlock("a", 1, &target, false, false));
    EXPECT_TRUE(backup.ReadBlock("a", 0, &target, false, false)) << "a lower index starts again";
    EXPECT_FALSE(backup.ReadBlock("a", 2, &target, false, false));
    EXPECT_FALSE(backup.ReadBlock("a", -1, &target, false, false));
    EXPECT_TRUE(backup.ReadBlock("9lives", 0, &target, false, false));
    // Three of the five reads succeeded with one row each. An index out of range, negative or too
    // high, returns false without an error and adds nothing.
    ASSERT_EQ(target.GetCount(), 3);
    EXPECT_EQ(target.GetFieldCount(), 2);
    target.First();
    EXPECT_EQ(target.FieldByName("ilosc")->GetAsString(), "-7");
    EXPECT_TRUE(target.FieldByName("INNE")->GetIsNull());

    EXPECT_EQ(Code([&] { backup.ReadBlock("A", 0, nullptr, false, false); }), 1307);
    EXPECT_TRUE(backup.IsReading());

    // Indexing scans from the current position and replaces the old index, so it belongs right
    // after BeginRestore, before blocks are read.
    int bh = -1, bl = -1;
    EXPECT_EQ(backup.CreateBlockIndex(bh, bl), 0) << "the position is at the end";
    EXPECT_EQ(backup.CountBlocksOfType("A"), 0);
}

TEST_F(BackupTest, SequenceErrors)
{
    TMDataSet ds(nullptr);
    Fill(ds, 1);
    TMFields fields(nullptr);
    // Code 1301 marks a call made in the wrong state. Here no run has begun, so opening the file
    // directly is refused along with the block and ending calls.
    EXPECT_EQ(Code([&] { backup.SetActive(true); }), 1301);
    EXPECT_EQ(Code([&] { backup.WriteBlock("T", &ds); }), 1301);
    EXPECT_EQ(Code([&] { backup.CountBlocksOfType("T"); }), 1301);
    EXPECT_EQ(Code([&] { backup.EndRestore(); }), 1301);
    int n = 0;
    TDateTime d = 0;
    EXPECT_EQ(Code([&] { backup.EndBackup(n, d, true); }), 1301);

    WriteArchive({{"T", &ds}});
    TMBackupHeader header;
    bool last = false;
    backup.BeginRestore(header, n, last);
    EXPECT_EQ(Code([&] { backup.ReadBlock("T", 0, &ds, false, false); }), 1301) << "no index yet";
    EXPECT_EQ(Code([&] { backup.GetFieldDefsFromBlockOfType(&fields, "T"); }), 1301);
    EXPECT_EQ(Code([&] { backup.WriteBlock("T", &ds); }), 1301);
    // Opening twice raises a different exception type, so it is checked by type and not through
    // Code().
    EXPECT_THROW(backup.BeginBackup(header), EMFileError) << "open already";
    backup.EndRestore();
}

TEST_F(BackupTest, DamagedBlocksAreIndexedAndReported)
{
    // Two rows of a text and an integer field, 17 bytes in total with nothing to escape, so the
    // plain and stored lengths are equal.
    const AnsiString plain = "SA\x04IB\r\nx\x04" "1\r\ny\x04" "2\r\n";
    // Blocks 0-3 are damaged one way each; block 4 is whole.
    CraftArchive(BlockBytes(0, "T", plain, +3) + BlockBytes(1, "T", plain, 0, 0, 1)
                 + BlockBytes(2, "T", plain, 0, 1) + BlockBytes(3, "T", plain, -2) + BlockBytes(4, "T", plain));
    TMBackupHeader header;
    int count = 0;
    bool last = false;
    ASSERT_EQ(backup.BeginRestore(header, count, last), 0);
    int badHeaders = 0, badLengths = 0;
    ASSERT_EQ(backup.CreateBlockIndex(badHeaders, badLengths), 5);
    // Block 1 has the bad header, blocks 0 and 3 the bad lengths. The wrong data check of block 2
    // is not noticed here; it shows when the block is read.
    EXPECT_EQ(badHeaders, 1);
    EXPECT_EQ(badLengths, 2);
    const int escaped = int(plain.size());
    EXPECT_TRUE(backup.GetBlockIndexNodes(0)->BadLength);
    EXPECT_EQ(backup.GetBlockIndexNodes(0)->Length, escaped) << "measured";
    EXPECT_TRUE(backup.GetBlockIndexNodes(1)->BadHeader);
    EXPECT_EQ(backup.GetBlockIndexNodes(1)->Number, 1) << "the parts before the line check are kept";
    EXPECT_TRUE(backup.GetBlockIndexNodes(3)->BadLength);

    TMDataSet ds(nullptr);
    // The first flag of ReadBlock accepts a bad header (otherwise 1305), the second a bad length
    // (otherwise 1306). Neither excuses data that fails its check, which gives 1307 even with both
    // set.
    EXPECT_EQ(Code([&] { backup.ReadBlock("T", 0, &ds, false, false); }), 1306);
    EXPECT_EQ(Code([&] { backup.ReadBlock("T", 1, &ds, false, false); }), 1305);
    EXPECT_EQ(Code([&] { backup.ReadBlock("T", 2, &ds, true, true); }), 1307) << "wrong check byte";
    EXPECT_EQ(Code([&] { backup.ReadBlock("T", 3, &ds, false, false); }), 1306);
    EXPECT_TRUE(backup.IsReading());
    EXPECT_TRUE(backup.ReadBlock("T", 4, &ds, false, false));
    EXPECT_TRUE(backup.ReadBlock("T", 0, &ds, false, true));
    EXPECT_TRUE(backup.ReadBlock("T", 1, &ds, true, false));
    // Three successful reads of two rows each; the failed ones added no rows.
    EXPECT_EQ(ds.GetCount(), 6);
}

TEST_F(BackupTest, TruncatedFile)
{
    TMDataSet ds(nullptr);
    Fill(ds, 20);
    WriteArchive({{"T", &ds}});
    const AnsiString whole = ReadAll(path);
    // Thirty bytes take away the line end, the date and part of the values before it, so the last
    // row is cut in the middle.
    WriteAll(path, whole.substr(0, whole.size() - 30));
    Restore();
    ASSERT_EQ(backup.GetBlockIndexSize(), 1);
    EXPECT_TRUE(backup.GetBlockIndexNodes(0)->BadLength) << "the stated length runs past the end";
    TMDataSet copy(nullptr);
    EXPECT_EQ(Code([&] { backup.ReadBlock("T", 0, &copy, false, false); }), 1306);
    EXPECT_EQ(Code([&] { backup.ReadBlock("T", 0, &copy, false, true); }), 1307);
}

TEST_F(BackupTest, DamagedBlockData)
{
    struct Case {
        const char* name;
        AnsiString plain;
        int code;      // of ReadBlock
        int rowsKept;  // rows appended before the damage
    };
    // The block checks are right for these texts, so errors come from parsing the content. Rows
    // completed before a faulty line stay in the set, as `rowsKept` records.
    const Case cases[] = {
        {"whole", "SA\x04IB\r\nx\x04" "1\r\ny\x04" "2\r\n", 0, 2},
        {"integer text that is no number reads as 0", "IA\r\nabc\r\n", 0, 1},
        {"lower-case letters", "sa\x04ib\r\nx\x04" "1\r\n", 0, 1},
        {"unknown type letter", "SA\x04QB\r\nx\x04" "1\r\n", 1307, 0},
        {"short value line", "SA\x04IB\r\nx\x04" "1\r\ny\r\nz\x04" "3\r\n", 1307, 1},
        {"last line without its end", "SA\x04IB\r\nx\x04" "1\r\ny\x04" "2", 1307, 1},
        {"bad escape", AnsiString("SA\r\nx\r\n") + "\x02", 1307, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnsiString bytes = BlockBytes(0, "T", c.plain);
        // BlockBytes turns the final 0x02 into 0x02 '2'; dropping the '2' leaves an escape with
        // nothing after it. The stated length is then one too long, which is why the reads below
        // accept a bad length. No row is kept although one is complete, as the escapes are
        // resolved before rows are added.
        if (c.plain.back() == '\x02') // a trailing escape byte: drop the escape's second byte
            bytes.pop_back();
        CraftArchive(bytes);
        Restore();
        TMDataSet ds(nullptr);
        if (c.code == 0)
            EXPECT_TRUE(backup.ReadBlock("T", 0, &ds, false, true));
        else
            EXPECT_EQ(Code([&] { backup.ReadBlock("T", 0, &ds, false, true); }), c.code);
        EXPECT_TRUE(backup.IsReading());
        EXPECT_EQ(ds.GetCount(), c.rowsKept);
        backup.EndRestore();
    }
}

TEST_F(BackupTest, ParseBlockHeader)
{
    int number = -1, length = -1;
    uint8_t check = 0;
    AnsiString type;
    const AnsiString good = BlockBytes(7, "Abc", "data");
    const AnsiString line = good.substr(0, good.find("\r\n"));
    // The line is passed without its CR LF, and blanks after the line check are tolerated.
    EXPECT_TRUE(TMBackup::ParseBlockHeader(line + "  ", number, type, length, check));
    EXPECT_EQ(number, 7);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(type, "Abc");

    // A length beyond the int range is not taken.
    AnsiString huge = "\x01" "00000001" "FFFFFFF0" "00";
    uint8_t sum = 0;
    for (char c : huge)
        sum ^= uint8_t(c);
    length = -1;
    EXPECT_FALSE(TMBackup::ParseBlockHeader(huge + Hex(sum, 2), number, type, length, check));
    EXPECT_EQ(length, -1);
    EXPECT_FALSE(TMBackup::ParseBlockHeader("\x01", number, type, length, check));
}

TEST(TMBackup, ValidateDataType)
{
    // Letters, digits and underscores are kept with their case, Polish letters lose their marks,
    // and a leading digit gets an underscore. Text without a usable character gives an empty type.
    const std::pair<const char*, const char*> cases[] = {
        {"  Towary ", "Towary"}, {" .,;! ", ""}, {"1abc", "_1abc"}, {"Zażółć_gęślą", "Zazolc_gesla"}, {"a-b c", "abc"}};
    for (auto [in, out] : cases)
        EXPECT_EQ(TMBackup::ValidateDataType(in), out) << in;
}

// A bounded fuzz run of the reader: random damage to a valid archive must give results or the
// library's errors, never a crash or a read outside the buffers (run under the sanitizers).
TEST_F(BackupTest, RandomDamageNeverCrashesTheReader)
{
    TMDataSet ds(nullptr);
    Fill(ds, 40);
    ds.SetPosition(5);
    ds.FieldByName("NAZWA")->SetAsString("\x01\x02\r\n\x04\x05");
    ds.First();
    TMBackupHeader header;
    header.BlockSize = 1024;
    WriteArchive({{"T", &ds}, {"U", &ds}}, header);
    const AnsiString original = ReadAll(path);

    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        AnsiString bytes = original;
        const int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = char(random()); break;
            case 1: bytes.erase(at, 1 + random() % 40); break;
            // Inserts up to three copies of a byte from 0 to 7, a range that holds the block mark,
            // both escape bytes, the field separator and the null sign, where the parser is most
            // sensitive.
            case 2: bytes.insert(at, 1 + random() % 3, char(random() % 8)); break;
            default: bytes.resize(at); break;
            }
            // Cutting at 0 empties the text, and the next edit would then take a remainder by zero
            // when choosing its position.
            if (bytes.empty())
                bytes = "x";
        }
        WriteAll(path, bytes);
        try {
            TMBackupHeader h;
            int count = 0;
            bool last = false;
            backup.BeginRestore(h, count, last);
            int bh = 0, bl = 0;
            backup.CreateBlockIndex(bh, bl);
            TMFields fields(nullptr);
            backup.GetFieldDefsFromBlockOfType(&fields, "T");
            for (const char* type : {"T", "U"})
                for (int i = 0; i < backup.GetBlockIndexSize(); ++i) {
                    TMDataSet target(nullptr);
                    try {
                        // Both allowances are on, so a bad header or length does not stop the read
                        // and damaged data gets as far as the row parser. That leaves 1307 as the
                        // one data error code accepted here.
                        if (!backup.ReadBlock(type, i, &target, true, true))
                            break;
                    } catch (const EMDataError& e) {
                        ASSERT_EQ(e.GetErrorCode(), 1307);
                    }
                    if (!backup.GetActive())
                        break;
                }
        } catch (const Exception&) {
            // a damaged header or row may raise the library's errors
        }
        // The same TMBackup serves all rounds, and an exception may have left it open at any
        // stage, so each round has to end closed.
        backup.Close();
        ASSERT_FALSE(backup.GetActive());
    }
}

} // namespace
