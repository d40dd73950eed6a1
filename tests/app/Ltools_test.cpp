/*
 * Tests the file operations of TLTools: copying a file into an archive, replacing and appending,
 * renaming, looking up names and shifting numbered archive copies. Each test makes its own scratch
 * folder, calls the tool and compares the resulting bytes, so line breaks and leftovers of older
 * contents count too. Archive headers carry the current time, which MaskStamp checks and replaces
 * with a fixed mark before lines are compared. Failure tests also check that files already there
 * are left as they were.
 */
#include "app/Ltools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/app/AppTestFiles.h"
#include "tests/FailingSync.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MFiError.h"
#include "lib/foundation/Ucstfile.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlExceptions.h"

namespace {

// The import head has one dash more than the export head, and the comparisons are exact, so the
// two must not be evened out.
const std::string kExportHead = "----------- [EKSPORT WYKONANY DNIA: ";
const std::string kImportHead = "------------ [IMPORT WYKONANY DNIA: ";
const std::string kTail = "] ------------";

// Checks that `line` is a header with the current date and time, and returns it with the stamp
// replaced by "<stamp>".
std::string MaskStamp(const std::string& line, const std::string& head)
{
    // The size test must come before the tail comparison: on a line shorter than the tail the
    // subtraction would wrap round and compare would throw. It also keeps head and tail from
    // overlapping, so the stamp's length below cannot go negative. Other lines come back
    // unchanged, which lets the caller try one head after the other.
    if (line.rfind(head, 0) != 0 || line.size() < head.size() + kTail.size()
        || line.compare(line.size() - kTail.size(), kTail.size(), kTail) != 0)
        return line;
    const std::string stamp = line.substr(head.size(), line.size() - head.size() - kTail.size());
    const TDateTime when = TdtTools::FromString(stamp, fmt4YDateTime).Value();
    // TDateTime counts in days, so 5.0 / 86400 allows five seconds between the header and this
    // check.
    EXPECT_NEAR(when, Now(), 5.0 / 86400) << stamp;
    return head + "<stamp>" + kTail;
}

} // namespace

TEST(TLTools, ArchiveFileAppendsBlocksWithHeaderAndKindLines)
{
    TScratchDir dir;
    const std::string src = dir / "kasa.exp";
    const std::string arch = dir / "ARCH2.EXP";
    // The source mixes CR LF, a bare LF, an empty line and a last line without a break; the copy
    // must end each of the four lines with CR LF.
    WriteBytes(src, "PLU;1;Żółw\r\n\r\nVAT;23\nEUR;43210");
    TLTools tools;
    // The calls differ in one or more arguments: kind -1 gives no kind line, kind 2 gives
    // WSZYSTKIE and the extra text follows it, the false in the third call makes an import header,
    // and the false in the fourth drops the header.
    tools.ArchiveFile(src, arch, nullptr, true, -1, true, "");
    tools.ArchiveFile(src, arch, nullptr, true, 2, true, "dodatkowa");
    tools.ArchiveFile(src, arch, nullptr, false, 2, true, "");
    tools.ArchiveFile(src, arch, nullptr, true, 3, false, "tylko kopia");

    const std::string bytes = ReadBytes(arch);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t crlf; (crlf = bytes.find("\r\n", start)) != std::string::npos; start = crlf + 2)
        lines.push_back(MaskStamp(MaskStamp(bytes.substr(start, crlf - start), kExportHead), kImportHead));
    // The loop collects only lines closed by CR LF, so bytes after the last break would go
    // unnoticed without this check.
    EXPECT_EQ(start, bytes.size()) << "the archive ends with CR LF";
    const std::string copy[] = {"PLU;1;Żółw", "", "VAT;23", "EUR;43210"};
    std::vector<std::string> expected{"", kExportHead + "<stamp>" + kTail};
    expected.insert(expected.end(), std::begin(copy), std::end(copy));
    expected.insert(expected.end(), {"", kExportHead + "<stamp>" + kTail, "WSZYSTKIE", "dodatkowa"});
    expected.insert(expected.end(), std::begin(copy), std::end(copy));
    // The import block has no kind line although kind 2 was passed.
    expected.insert(expected.end(), {"", kImportHead + "<stamp>" + kTail});
    expected.insert(expected.end(), std::begin(copy), std::end(copy));
    // Without a header the empty line and the kind line are gone too, and only the extra text
    // stands before the copy.
    expected.insert(expected.end(), "tylko kopia");
    expected.insert(expected.end(), std::begin(copy), std::end(copy));
    EXPECT_EQ(lines, expected);
}

TEST(TLTools, ArchiveFileKindLines)
{
    const char* const kinds[] = {"OTWARTA ZM. FISK.", "ZAMKNIETA ZM. FISK.", "WSZYSTKIE", "ZMIANA LISTY"};
    for (int kind = 0; kind < 4; ++kind) {
        TScratchDir dir;
        WriteBytes(dir / "in", "x");
        TLTools().ArchiveFile(dir / "in", dir / "out", nullptr, true, kind, true, "");
        const std::string bytes = ReadBytes(dir / "out");
        // Searching from the header's tail to the copied x shows that nothing else stands between
        // them.
        EXPECT_NE(bytes.find(kTail + "\r\n" + kinds[kind] + "\r\nx\r\n"), std::string::npos) << kind;
    }
}

// The copy holds the lines the file's own line reading finds, whatever the breaks: runs of CR,
// LF and NUL, empty lines, a break at the end, lines longer than one read.
TEST(TLTools, ArchiveFileCopiesTheLinesOfTheFilesLineReading)
{
    // The strings with NUL are given their lengths, 5 and 8, because a plain literal would end at
    // its first NUL.
    const std::string cases[] = {
        "a\r\r\nb", "a\n\rb\n\n", std::string("\0x\0\0y", 5), std::string("a\r\0\nb\r\n\0", 8),
        "\r\n", "a\r\n\r\n", "\n\r\n\rz", std::string(300, 'q') + "\r" + std::string(255, 'w') + "\r\n\r",
    };
    for (const std::string& text : cases) {
        TScratchDir dir;
        WriteBytes(dir / "in", text);
        TLTools().ArchiveFile(dir / "in", dir / "out", nullptr, true, -1, false, "");
        std::string expected;
        // The expected text comes from TMFile's own ReadLine, so the test holds the copy to that
        // reading and not to a fixed list of lines.
        TMFile in(nullptr);
        in.SetPath(dir / "in");
        in.SetReadOnly(true);
        in.Open();
        for (AnsiString line; in.ReadLine(line, "\r\n");)
            expected += line + "\r\n";
        EXPECT_EQ(ReadBytes(dir / "out"), expected) << testing::PrintToString(text);
    }
}

TEST(TLTools, ArchiveFileWithMissingSourceLeavesTheArchiveAlone)
{
    TScratchDir dir;
    TLTools tools;
    // A missing source is passed over without an exception, and not even the header or the extra
    // text reaches the archive.
    tools.ArchiveFile(dir / "missing.exp", dir / "ARCH2.EXP", nullptr, true, -1, true, "x");
    EXPECT_FALSE(Exists(dir / "ARCH2.EXP"));
    WriteBytes(dir / "ARCH2.EXP", "old\r\n");
    tools.ArchiveFile(dir / "missing.exp", dir / "ARCH2.EXP", nullptr, true, -1, true, "x");
    EXPECT_EQ(ReadBytes(dir / "ARCH2.EXP"), "old\r\n");
}

TEST(TLTools, ArchiveFileThatCannotBeCreatedRaises)
{
    TScratchDir dir;
    WriteBytes(dir / "in", "x");
    EXPECT_THROW(TLTools().ArchiveFile(dir / "in", dir / "no/such/dir/ARCH2.EXP", nullptr, true, -1, true, ""),
                 EMFileError);
}

// A write the disk refuses only at the archive's closing sync (a full disk) fails the copy like a
// write that fails at once: the error names the archive and the cause, and the archive is taken
// back to what it held.
TEST(TLTools, ArchiveRefusedAtItsSyncRaisesAndIsTakenBack)
{
    TScratchDir dir;
    WriteBytes(dir / "kasa.exp", "PLU;1\r\n");
    WriteBytes(dir / "ARCH2.EXP", "old\r\n");
    // The failure is set up after both files are written, so that it strikes the copy and not the
    // preparation.
    FailingSync::FailOn(dir / "ARCH2.EXP", ENOSPC, 0);
    try {
        TLTools().ArchiveFile(dir / "kasa.exp", dir / "ARCH2.EXP", nullptr, true, -1, true, "");
        ADD_FAILURE() << "the copy did not fail";
    } catch (const EMFileError& e) {
        EXPECT_NE(e.Message.find("\"" + (dir / "ARCH2.EXP") + "\""), std::string::npos) << e.Message;
        EXPECT_NE(e.Message.find(SystemErrorMessage(ENOSPC)), std::string::npos) << e.Message;
    }
    FailingSync::Stop();
    EXPECT_EQ(ReadBytes(dir / "ARCH2.EXP"), "old\r\n");
}

TEST(TLTools, BufToFileReplacesAndBufToAppendFileAppends)
{
    TScratchDir dir;
    TLTools tools;
    // The old text is longer than the new one, so a write that did not shorten the file would
    // leave its end behind.
    WriteBytes(dir / "f", "a much longer old text");
    tools.BufToFile("nowy\r\ntekst", dir / "f");
    EXPECT_EQ(ReadBytes(dir / "f"), "nowy\r\ntekst");
    tools.BufToAppendFile(" + dalej", dir / "f");
    EXPECT_EQ(ReadBytes(dir / "f"), "nowy\r\ntekst + dalej");
    // Appending to a file that does not exist creates it.
    tools.BufToAppendFile("nowy plik", dir / "g");
    EXPECT_EQ(ReadBytes(dir / "g"), "nowy plik");
}

TEST(TLTools, BufToFileExWritesThroughTheTemporaryFile)
{
    TScratchDir dir;
    TLTools tools;
    WriteBytes(dir / "epelsa.exp", "stare\r\n");
    // The last argument chooses between appending (true) and replacing (false); the temporary file
    // must be gone after both.
    tools.BufToFileEx("nowe\r\n", dir / "epelsa.exp", dir / "epelsa.tmp", nullptr, true);
    EXPECT_EQ(ReadBytes(dir / "epelsa.exp"), "stare\r\nnowe\r\n");
    EXPECT_FALSE(Exists(dir / "epelsa.tmp"));
    tools.BufToFileEx("zamiast", dir / "epelsa.exp", dir / "epelsa.tmp", nullptr, false);
    EXPECT_EQ(ReadBytes(dir / "epelsa.exp"), "zamiast");
    EXPECT_FALSE(Exists(dir / "epelsa.tmp"));
}

TEST(TLTools, RenFileReplacesTheTargetButNotAReadOnlyOne)
{
    TScratchDir dir;
    TLTools tools;
    WriteBytes(dir / "a", "A");
    WriteBytes(dir / "b", "B");
    tools.RenFile(dir / "a", dir / "b", nullptr);
    EXPECT_EQ(ReadBytes(dir / "b"), "A");
    EXPECT_FALSE(Exists(dir / "a"));

    WriteBytes(dir / "c", "C");
    // On POSIX, removing or renaming over a file depends on the folder's permissions and not on
    // the file's own, so this refusal has to come from the tool's side.
    ASSERT_EQ(chmod((dir / "b").c_str(), 0444), 0);
    try {
        tools.RenFile(dir / "c", dir / "b", nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The / binds tighter than +, so the path is joined first and then added to the message.
        EXPECT_EQ(e.Message, "Błąd usunięcia pliku " + dir / "b");
    }
    EXPECT_EQ(ReadBytes(dir / "b"), "A");
    EXPECT_EQ(ReadBytes(dir / "c"), "C");

    try {
        tools.RenFile(dir / "missing", dir / "d", nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The error names the new name, not the missing source.
        EXPECT_EQ(e.Message, "Błąd zmiany nazwy pliku " + dir / "d");
    }
}

TEST(TLTools, IsFileFindsPlainVisibleFiles)
{
    TScratchDir dir;
    WriteBytes(dir / "kasa.exp", "");
    WriteBytes(dir / ".ukryty", "");
    std::filesystem::create_directory(dir / "folder");
    TLTools tools;
    struct Case {
        std::string path;
        bool expected;
    };
    // Names are compared with case, and * and ? work as patterns. A pattern counts only if it
    // finds a plain file: fold* matches just the folder, so the answer is false.
    const Case cases[] = {
        {dir / "kasa.exp", true},   {dir / "KASA.EXP", false}, {dir / "folder", false}, {dir / ".ukryty", false},
        {dir / "missing", false},   {dir / "*.exp", true},     {dir / "kas?.exp", true}, {dir / "*.txt", false},
        {dir / "fold*", false},     {dir.Path(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tools.IsFile(c.path), c.expected) << c.path;
}

TEST(TLTools, SaveListToFileWritesCrLfLinesAndNeverRaises)
{
    TScratchDir dir;
    TLTools tools;
    WriteBytes(dir / "list.txt", "a longer old content that must vanish");
    TStringList list;
    list.Add("pierwsza");
    list.Add("");
    list.Add("żółta");
    tools.SaveListToFile(&list, dir / "list.txt");
    EXPECT_EQ(ReadBytes(dir / "list.txt"), "pierwsza\r\n\r\nżółta\r\n");
    // A null list leaves the file as it is instead of emptying it.
    tools.SaveListToFile(nullptr, dir / "list.txt");
    EXPECT_EQ(ReadBytes(dir / "list.txt"), "pierwsza\r\n\r\nżółta\r\n");
    // The folder is missing, and the caller gets no exception to tell that nothing was saved.
    EXPECT_NO_THROW(tools.SaveListToFile(&list, dir / "no/such/dir/list.txt"));
    EXPECT_EQ(tools.GetDirShortPath(dir.Path()), "0");
}

TEST(TLTools, ArchiveFileUpdateFileNamesShiftsNumberedCopiesHighestFirst)
{
    TScratchDir dir;
    WriteBytes(dir / "ARCH.EXP", "0");
    WriteBytes(dir / "ARCH_0001.EXP", "1");
    WriteBytes(dir / "ARCH_0002.EXP", "2");
    WriteBytes(dir / "ARCH_abcd.EXP", "x");
    WriteBytes(dir / "ARCH_0009.TXT", "t");
    // Going from the highest number down, 0002 becomes 0003 and so frees its name for 0001; the
    // other way round 0001 would find 0002 taken. ARCH.EXP itself stays, and so do the name
    // without a number and the one with another extension.
    TLTools().ArchiveFileUpdateFileNames(dir / "ARCH.EXP");
    EXPECT_EQ(ReadBytes(dir / "ARCH.EXP"), "0");
    EXPECT_FALSE(Exists(dir / "ARCH_0001.EXP"));
    EXPECT_EQ(ReadBytes(dir / "ARCH_0002.EXP"), "1");
    EXPECT_EQ(ReadBytes(dir / "ARCH_0003.EXP"), "2");
    EXPECT_EQ(ReadBytes(dir / "ARCH_abcd.EXP"), "x");
    EXPECT_EQ(ReadBytes(dir / "ARCH_0009.TXT"), "t");
}

TEST(TLTools, ArchiveFileUpdateFileNamesNeverOverwritesAnEntry)
{
    TScratchDir dir;
    // Both 0001 entries want ARCH_0002.EXP. In the sorted order ARCH_0001x.EXP comes last, so it
    // is renamed first; ARCH_0001.EXP then finds its new name taken and stays.
    WriteBytes(dir / "ARCH_0001.EXP", "1");
    // The number is read as 1 and the x is dropped, so the new name is ARCH_0002.EXP.
    WriteBytes(dir / "ARCH_0001x.EXP", "1x");
    // This entry moves to 0003 before the other two are handled, which frees the name that both of
    // them want.
    WriteBytes(dir / "ARCH_0002.EXP", "2");
    TLTools().ArchiveFileUpdateFileNames(dir / "ARCH.EXP");
    EXPECT_EQ(ReadBytes(dir / "ARCH_0003.EXP"), "2");
    EXPECT_EQ(ReadBytes(dir / "ARCH_0002.EXP"), "1x");
    EXPECT_EQ(ReadBytes(dir / "ARCH_0001.EXP"), "1");
    EXPECT_FALSE(Exists(dir / "ARCH_0001x.EXP"));
}
