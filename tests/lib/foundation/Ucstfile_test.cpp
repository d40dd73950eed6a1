/*
 * Runs TMFile and TMLogfile against real files in a temporary directory, and compares the bytes on
 * disk, the positions, and the codes of the exceptions with what is expected. Plain stream helpers
 * write and read the bytes, so the checks do not lean on the class under test. Three groups are
 * driven by tables of cases: line reading, the buffer sizes for writing, and the operations
 * refused in a given state. Errors of late writes come from FailingSync, which a test arms for one
 * path and must stop again before it goes on. Locks are checked by opening the same file through
 * several TMFile objects of one process.
 */
#include "lib/foundation/Ucstfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "lib/foundation/Juverror.h"
#include "tests/FailingSync.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlText.h"

namespace fs = std::filesystem;

namespace {

// Owns a new directory and removes it with its contents at the end. Tests declare it before their
// TMFile objects, so that those are destroyed, and their files closed, before the directory goes.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the six X's in place, so it needs a writable string; afterwards tmpl
        // holds the real name.
        std::string tmpl = (fs::temp_directory_path() / "ucstfile-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        // An ASSERT would return from the function, which a constructor does not allow, hence
        // EXPECT.
        EXPECT_NE(made, nullptr);
        FPath = tmpl;
    }
    ~TempDir() { fs::remove_all(FPath); }
    AnsiString operator/(const char* name) const { return FPath + "/" + name; }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// The stream is closed on return, so the bytes are in the file before a test opens it. Binary mode
// keeps CR LF and NUL as given.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<AnsiString> Lines(const TStrings& list)
{
    std::vector<AnsiString> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Get(i));
    return out;
}

// Opens the file read-only and reads until ReadLine returns false; that last call must also leave
// the line empty rather than holding the text of the line before. The file is closed on return, so
// the caller may open it again.
std::vector<AnsiString> ReadAllLines(const AnsiString& path, const AnsiString& delimiters)
{
    TMFile f(nullptr);
    f.SetPath(path);
    f.SetReadOnly(true);
    f.Open();
    std::vector<AnsiString> out;
    AnsiString line;
    while (f.ReadLine(line, delimiters))
        out.push_back(line);
    EXPECT_EQ(line, "");
    return out;
}

// Runs `op`, which must raise EMFileError `code`. innerCode: 0 = no inner exception, -1 = the
// system error of `api`, else an inner EMFileError with that code.
void ExpectFileError(const std::function<void()>& op, int code, int innerCode, const char* api = nullptr)
{
    try {
        op();
        ADD_FAILURE() << "no exception, expected F/" << code;
    } catch (const EMFileError& e) {
        EXPECT_EQ(e.GetErrorCode(), code);
        if (innerCode == 0) {
            EXPECT_EQ(e.Inner, nullptr);
        } else if (innerCode < 0) {
            // The casts tell the two kinds of inner exception apart: a system error carries the
            // name of the call that failed, a file error carries a code. A wrong kind gives null
            // and ends the helper at the ASSERT, before the pointer is used.
            auto* inner = dynamic_cast<const EMWin32LastError*>(e.Inner.get());
            ASSERT_NE(inner, nullptr) << "expected the system error as inner exception";
            EXPECT_EQ(inner->GetApiName(), api);
        } else {
            auto* inner = dynamic_cast<const EMFileError*>(e.Inner.get());
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(inner->GetErrorCode(), innerCode);
        }
    }
}

// --- line reading: both readers over the same bytes ------------------------------------------

struct TReadCase {
    // Becomes the last part of the generated test's name, so it may hold only letters, digits and
    // underscores, and must be unique in the table.
    const char* name;
    std::string bytes;
    std::vector<AnsiString> readLine; // ReadLine with the delimiters CR LF
    std::vector<AnsiString> readStrings; // ReadStringsFromFile
};

class TMFileReaders : public ::testing::TestWithParam<TReadCase> {
protected:
    TempDir dir;
};

// Both readers get the same bytes, because they split them differently in some cases.
TEST_P(TMFileReaders, SplitLinesAsDocumented)
{
    const TReadCase& c = GetParam();
    const AnsiString path = dir / "in.txt";
    WriteBytes(path, c.bytes);
    EXPECT_EQ(ReadAllLines(path, "\r\n"), c.readLine);
    TStringList list;
    // Must be gone after the read: the list is replaced, not added to.
    list.Add("stale");
    TMFile::ReadStringsFromFile(path, &list, 4096);
    EXPECT_EQ(Lines(list), c.readStrings);
}

const std::string kLong(300, 'x');

// The readers differ in two cases. "a\n\rb" has one break for ReadLine, which takes LF and CR
// together, but two for the string list, which joins only CR LF and so sees an empty line between.
// In "a\r\n\r\n" the empty line whose break ends the file is dropped by ReadLine and kept by the
// list. The case with NUL passes its length of 3, as the literal would otherwise be cut at the
// NUL.
INSTANTIATE_TEST_SUITE_P(Cases, TMFileReaders,
    ::testing::Values(TReadCase{"Empty", "", {}, {}},
        TReadCase{"EmptyLineBetween", "a\r\n\r\nb", {"a", "", "b"}, {"a", "", "b"}},
        TReadCase{"BreakAtEndAfterEmptyLine", "a\r\n\r\n", {"a"}, {"a", ""}},
        TReadCase{"NoBreakAtAll", "a", {"a"}, {"a"}},
        TReadCase{"LfCrIsOneBreakForReadLine", "a\n\rb", {"a", "b"}, {"a", "", "b"}},
        TReadCase{"CrCrIsTwoBreaks", "a\r\rb", {"a", "", "b"}, {"a", "", "b"}},
        TReadCase{"NulEndsLine", std::string("a\0b", 3), {"a", "b"}, {"a", "b"}},
        TReadCase{"LongLine", kLong + "\r\ny", {kLong, "y"}, {kLong, "y"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TMFile, ReadLineLeavesPositionRightAfterBreak)
{
    TempDir dir;
    const AnsiString path = dir / "long.txt";
    WriteBytes(path, kLong + "\r\nnext");
    TMFile f(nullptr);
    f.SetPath(path);
    f.Open();
    AnsiString line;
    ASSERT_TRUE(f.ReadLine(line, "\r\n"));
    EXPECT_EQ(line.size(), 300u);
    // 300 characters and the two bytes of the break. However far the reader looked ahead for the
    // break, the position must not include any of "next".
    EXPECT_EQ(f.GetPointer(), 302u);
}

TEST(TMFile, ReadLineWithoutDelimitersEndsOnlyAtNul)
{
    TempDir dir;
    const AnsiString path = dir / "nul.txt";
    // The length 6 counts the NUL and the 'c' after it. With no delimiters CR and LF are ordinary
    // characters, so the first line is the four bytes "a\r\nb".
    WriteBytes(path, std::string("a\r\nb\0c", 6));
    EXPECT_EQ(ReadAllLines(path, ""), (std::vector<AnsiString>{"a\r\nb", "c"}));
}

TEST(TMFile, ReadStringsJoinsCrLfAcrossBlocksAndClampsBlockSize)
{
    TempDir dir;
    const AnsiString path = dir / "blocks.txt";
    // With blocks of 64 bytes the CR is the last byte of the first block, the LF the first of
    // the second; a block size of 10 is raised to 64.
    WriteBytes(path, std::string(63, 'a') + "\r\nb");
    for (int blockSize : {10, 64}) {
        TStringList list;
        TMFile::ReadStringsFromFile(path, &list, blockSize);
        EXPECT_EQ(Lines(list), (std::vector<AnsiString>{std::string(63, 'a'), "b"})) << blockSize;
    }
}

TEST(TMFile, ReadStringsOfLargeFileMatchesContents)
{
    TempDir dir;
    const AnsiString path = dir / "large.txt";
    std::string bytes;
    std::vector<AnsiString> expected;
    for (int i = 0; i < 20000; ++i) {
        expected.push_back("line " + std::to_string(i) + std::string(size_t(i % 13), '#'));
        bytes += expected.back() + (i % 3 == 0 ? "\n" : "\r\n");
    }
    WriteBytes(path, bytes);
    for (int blockSize : {64, 1000, 1000000}) {
        TStringList list;
        TMFile::ReadStringsFromFile(path, &list, blockSize);
        EXPECT_EQ(Lines(list), expected) << blockSize;
    }
}

// A short read is not the end: a pipe hands over what its writer has written so far.
TEST(TMFile, ReadStringsDoesNotStopAtShortRead)
{
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for writing waits until someone opens it for reading, so the writer needs a
    // thread of its own; otherwise the test would block before it reached the reader.
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        out << "first\r\n" << std::flush;
        // Gives the reader time to take the first seven bytes alone, far fewer than its block of
        // 4096. The end of the file comes only when the writer's stream is closed.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        out << "second\r\n" << std::flush;
    });
    TStringList list;
    TMFile::ReadStringsFromFile(fifo, &list, 4096);
    // A thread still joinable when its object is destroyed would terminate the program.
    writer.join();
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"first", "second"}));
}

TEST(TMFile, ReadStringsOfMissingFileLeavesListEmpty)
{
    TempDir dir;
    TStringList list;
    list.Add("old");
    // The old entry is removed although the file cannot even be opened, so a caller must not count
    // on the list keeping its contents after a failure.
    ExpectFileError([&] { TMFile::ReadStringsFromFile(dir / "missing.txt", &list, 64); }, 104, -1, "CreateFile");
    EXPECT_EQ(list.Count(), 0);
}

// --- whole-file write ------------------------------------------------------------------------

class TMFileWriteStrings : public ::testing::TestWithParam<int> { };

TEST_P(TMFileWriteStrings, WritesEveryLineWithCrLfAndReplacesOldContents)
{
    TempDir dir;
    const AnsiString path = dir / "out.txt";
    // Longer than the new text, so that a tail of the old contents would show if the file were
    // overwritten without being cut.
    WriteBytes(path, std::string(5000, 'z'));
    TStringList list;
    list.Add("one");
    list.Add("");
    list.Add(std::string(100, 'L')); // longer than a 64-byte buffer: written directly, in order
    list.Add("zażółć");
    TMFile::WriteStringsToFile(path, &list, GetParam());
    EXPECT_EQ(ReadBytes(path), "one\r\n\r\n" + std::string(100, 'L') + "\r\n" + AnsiString("zażółć") + "\r\n");
    // Counts the entries of the directory: out.txt must be the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "no temporary file may stay behind";
}

// With 64 the line of 100 characters does not fit the buffer, with 65536 the whole text does, so
// both ways of writing are covered. The bytes on disk must be the same for each size.
INSTANTIATE_TEST_SUITE_P(BufferSizes, TMFileWriteStrings, ::testing::Values(0, 10, 64, 65536, 1000000));

TEST(TMFile, WriteStringsOfEmptyListCreatesEmptyFile)
{
    TempDir dir;
    TStringList list;
    // No lines means no bytes, not even a line break, but the file must still be created.
    TMFile::WriteStringsToFile(dir / "new.txt", &list, 0);
    EXPECT_TRUE(fs::exists(dir.Path() + "/new.txt"));
    EXPECT_EQ(ReadBytes(dir / "new.txt"), "");
}

// A list whose fourth string cannot be produced: the write fails midway.
class TFailingStrings : public TStringList {
public:
    // Indexes count from zero, so "a", "b" and "c" are delivered and the request for "d" raises.
    // Count is not overridden and still reports five, which is why the writer gets as far as
    // asking.
    AnsiString Get(int index) const override
    {
        if (index == 3)
            throw EStringListError("no such line");
        return TStringList::Get(index);
    }
};

TEST(TMFile, FailedWriteStringsKeepsOldFile)
{
    TempDir dir;
    const AnsiString path = dir / "keep.txt";
    WriteBytes(path, "old contents\r\n");
    ::chmod(path.c_str(), 0640);
    TFailingStrings list;
    for (const char* s : {"a", "b", "c", "d", "e"})
        list.Add(s);
    // The list's own exception comes out as it is, not wrapped in an EMFileError.
    EXPECT_THROW(TMFile::WriteStringsToFile(path, &list, 0), EStringListError);
    // By then three lines had been produced. The old bytes survive only if the new text does not
    // go straight into the target, and the single directory entry shows that nothing else was
    // left.
    EXPECT_EQ(ReadBytes(path), "old contents\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

    // A successful rewrite keeps the file's permissions.
    TStringList ok;
    ok.Add("new");
    TMFile::WriteStringsToFile(path, &ok, 64);
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    // This is the 0640 set above: read and write for the owner, read for the group.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A target that only this call would have created does not stay behind after a failure.
    EXPECT_THROW(TMFile::WriteStringsToFile(dir / "fresh.txt", &list, 0), EStringListError);
    EXPECT_FALSE(fs::exists(dir.Path() + "/fresh.txt"));
}

// Once the new file has its name, a folder that refuses its sync does not undo it: the file is
// complete and counts as written, and the sync's failure is kept as a file warning.
TEST(TMFile, WriteStringsKeepsANewFileWhoseFolderSyncFails)
{
    TempDir dir;
    TStringList list;
    list.Add("new");
    // Takes away warnings kept from earlier calls, so that the count at the end is that of this
    // write alone.
    TakeFileWarnings();
    // The fault is armed for the directory's path, not the file's: the sync fails with EIO, and
    // the close, given 0, succeeds.
    FailingSync::FailOn(dir.Path(), EIO, 0);
    EXPECT_NO_THROW(TMFile::WriteStringsToFile(dir / "fresh.txt", &list, 0));
    FailingSync::Stop();
    EXPECT_EQ(ReadBytes(dir / "fresh.txt"), "new\r\n");
    EXPECT_EQ(TakeFileWarnings().size(), 1u);
}

TEST(TMFile, WriteStringsRefusesFileOpenForWritingElsewhere)
{
    TempDir dir;
    const AnsiString path = dir / "busy.txt";
    WriteBytes(path, "held\r\n");
    TMFile holder(nullptr);
    holder.SetPath(path);
    // Opened without SetReadOnly, so it takes the lock of a writer. It stays open to the end of
    // the test, and the write below must be refused although it comes from the same process.
    holder.Open();
    TStringList list;
    list.Add("x");
    try {
        TMFile::WriteStringsToFile(path, &list, 0);
        ADD_FAILURE() << "written";
    } catch (const EMFileError& e) {
        EXPECT_EQ(e.GetErrorCode(), 104);
        // Only the start is compared, because the rest of the cause describes the holder of the
        // lock.
        EXPECT_TRUE(e.Cause().starts_with("It is locked by another program: ")) << e.Message;
    }
    EXPECT_EQ(ReadBytes(path), "held\r\n");
}

// --- component states and errors --------------------------------------------------------------

struct TStateCase {
    const char* name;
    // Whether the file is opened before op runs; readOnly is set before that, as it can't be
    // changed on an open file.
    bool open;
    bool readOnly;
    std::function<void(TMFile&)> op;
    int code;
    // Code of the file error inside the one raised, 0 when there must be none.
    int innerCode;
};

class TMFileStateErrors : public ::testing::TestWithParam<TStateCase> { };

TEST_P(TMFileStateErrors, RaisesCodeWithStateErrorInside)
{
    const TStateCase& c = GetParam();
    TempDir dir;
    const AnsiString path = dir / "f.txt";
    WriteBytes(path, "abc");
    TMFile f(nullptr);
    // The name comes back as the Object of the exception's file data, checked below.
    f.SetName("File1");
    f.SetPath(path);
    f.SetReadOnly(c.readOnly);
    if (c.open)
        f.Open();
    try {
        c.op(f);
        ADD_FAILURE() << "no exception";
    } catch (const EMFileError& e) {
        EXPECT_EQ(e.GetErrorCode(), c.code);
        EXPECT_EQ(e.GetFile().Type, "TMFile");
        EXPECT_EQ(e.GetFile().Object, "File1");
        EXPECT_EQ(e.GetFile().Path, path);
        auto* inner = dynamic_cast<const EMFileError*>(e.Inner.get());
        if (c.innerCode == 0) {
            EXPECT_EQ(e.Inner, nullptr);
        } else {
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(inner->GetErrorCode(), c.innerCode);
        }
    }
    EXPECT_EQ(f.GetActive(), c.open) << "a refused operation leaves the state";
    // SetPath("other") and SetReadOnly(true) must be refused before they change anything, so the
    // old values are still there.
    EXPECT_EQ(f.GetPath(), path);
    EXPECT_EQ(f.GetReadOnly(), c.readOnly);
}

// The checks raise 101 for a closed file, 102 for a read-only one and 103 for an open one, with
// nothing inside. An operation raises its own code and carries the check's error as the inner
// exception: Write on a read-only file gives 109 with 102 inside, on a closed file 109 with 101.
INSTANTIATE_TEST_SUITE_P(Cases, TMFileStateErrors,
    ::testing::Values(TStateCase{"CheckActiveClosed", false, false, [](TMFile& f) { f.CheckActive(false); }, 101, 0},
        TStateCase{"CheckActiveReadOnly", true, true, [](TMFile& f) { f.CheckActive(true); }, 102, 0},
        TStateCase{"CheckNotActive", true, false, [](TMFile& f) { f.CheckNotActive(); }, 103, 0},
        TStateCase{"SetPathOpen", true, false, [](TMFile& f) { f.SetPath("other"); }, 105, 103},
        TStateCase{"SetReadOnlyOpen", true, false, [](TMFile& f) { f.SetReadOnly(true); }, 106, 103},
        TStateCase{"SetRandomAccessOpen", true, false, [](TMFile& f) { f.SetRandomAccess(true); }, 107, 103},
        TStateCase{"SetPointerClosed", false, false, [](TMFile& f) { f.SetPointer(1); }, 108, 101},
        TStateCase{"WriteClosed", false, false, [](TMFile& f) { f.Write("x", 1); }, 109, 101},
        TStateCase{"WriteReadOnly", true, true, [](TMFile& f) { f.Write("x", 1); }, 109, 102},
        TStateCase{"ReadClosed", false, false,
            [](TMFile& f) {
                char b[4];
                f.Read(b, 4);
            },
            111, 101},
        TStateCase{"FlushReadOnly", true, true, [](TMFile& f) { f.Flush(); }, 112, 102},
        TStateCase{"SetEofClosed", false, false, [](TMFile& f) { f.SetEof(); }, 113, 101},
        TStateCase{"SetEofReadOnly", true, true, [](TMFile& f) { f.SetEof(); }, 113, 102}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TMFile, HarmlessCallsOnEitherState)
{
    TempDir dir;
    TMFile f(nullptr);
    f.SetPath(dir / "f.txt");
    // Position and size can be asked of a closed file and are 0, whereas SetPointer in that state
    // raises 108.
    EXPECT_EQ(f.GetPointer(), 0u);
    EXPECT_EQ(f.GetSize(), 0);
    f.Write(nullptr, 0); // count 0: not even the state is checked
    f.Close();
    f.Open();
    // A second Open raises nothing and leaves the file open.
    f.Open();
    EXPECT_TRUE(f.GetActive());
    f.SetPath(dir / "f.txt"); // the same text while open is allowed
    f.SetReadOnly(false);
    f.Close();
    EXPECT_FALSE(f.GetActive());
}

TEST(TMFile, OpenReadOnlyNeedsFileWritableCreatesIt)
{
    TempDir dir;
    TMFile f(nullptr);
    f.SetPath(dir / "missing.txt");
    f.SetReadOnly(true);
    ExpectFileError([&] { f.Open(); }, 104, -1, "CreateFile");
    EXPECT_FALSE(f.GetActive());
    EXPECT_FALSE(fs::exists(dir.Path() + "/missing.txt"));
    // Accepted because the failed open left the file closed; the same object can then be opened
    // again.
    f.SetReadOnly(false);
    f.Open();
    EXPECT_TRUE(fs::exists(dir.Path() + "/missing.txt"));
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_EQ(f.GetPointer(), 0u);
}

TEST(TMFile, AppendRewriteAndTruncateThroughPositions)
{
    TempDir dir;
    const AnsiString path = dir / "arch.exp";
    WriteBytes(path, "first\r\n");
    {
        TMFile f(nullptr);
        f.SetPath(path);
        f.Open();
        // Opening leaves the position at the start, so appending needs this step; without it the
        // new line would overwrite "first".
        f.SetPointer(f.GetSize());
        f.WriteLine("second", "\r\n");
        // Seven bytes of "first\r\n" and eight of "second\r\n".
        EXPECT_EQ(f.GetPointer(), 15u);
        f.SetPointer(5);
        // Cuts the file at the current position: five bytes are left, which also removes the first
        // line's break.
        f.SetEof();
        EXPECT_EQ(f.GetSize(), 5);
        f.SetPointer(8); // beyond the end, then a write extends the file
        f.Write("!", 1);
        f.Flush();
    }
    // The write at position 8 leaves bytes 5 to 7 as a gap that reads as NUL, so the file has nine
    // bytes; the length is given because the literal contains NULs.
    EXPECT_EQ(ReadBytes(path), std::string("first\0\0\0!", 9));
}

// A refused open names the lock and its holder (here this process, through another opening).
TEST(TMFile, LocksLetReadersShareAndWritersExclude)
{
    TempDir dir;
    const AnsiString path = dir / "shared.txt";
    WriteBytes(path, "x");
    TMFile r1(nullptr), r2(nullptr), w(nullptr);
    for (TMFile* f : {&r1, &r2, &w})
        f->SetPath(path);
    r1.SetReadOnly(true);
    r2.SetReadOnly(true);
    // Expects the open of `f` to fail because of a `lock` held through another TMFile, and `f` to
    // stay closed so that it can be tried again later.
    auto expectLocked = [&](TMFile& f, const AnsiString& lock) {
        try {
            f.Open();
            ADD_FAILURE() << "opened";
        } catch (const EMFileError& e) {
            EXPECT_EQ(e.GetErrorCode(), 104);
            EXPECT_EQ(e.Cause(), "It is locked by another program: process " + IntToStr(int(::getpid())) + " holds a "
                                     + lock + " lock (flock) on it.");
            EXPECT_NE(e.Message.find("\"" + path + "\""), AnsiString::npos) << e.Message;
        }
        EXPECT_FALSE(f.GetActive());
    };
    r1.Open();
    r2.Open();
    // Two readers hold the file together and keep the writer out. It can open only after both have
    // closed, and then keeps a reader out in turn.
    expectLocked(w, "read");
    r1.Close();
    r2.Close();
    w.Open();
    expectLocked(r1, "write");
}

// A write the disk refuses late shows at the sync or the close: closing a written file reports it
// (112 for the sync, 109 for the close), naming the file and the cause, and the file is closed
// and unlocked all the same. Closing a file that was only read reports nothing.
TEST(TMFile, CloseReportsAWriteRefusedLate)
{
    TempDir dir;
    const AnsiString path = dir / "late.txt";
    // Error numbers to inject at the sync and at the close, 0 for none, and the code that Close
    // must then raise.
    struct TCase {
        int syncError, closeError, code;
    };
    for (const TCase c : {TCase{EIO, 0, 112}, TCase{ENOSPC, 0, 112}, TCase{0, EIO, 109}}) {
        TMFile f(nullptr);
        f.SetPath(path);
        f.Open();
        // The write is what makes Close report a failure; the read-only file at the end of the
        // test meets the same faults and stays silent.
        f.Write("abc", 3);
        FailingSync::FailOn(path, c.syncError, c.closeError);
        try {
            f.Close();
            ADD_FAILURE() << "closed without an error";
        } catch (const EMFileError& e) {
            EXPECT_EQ(e.GetErrorCode(), c.code);
            EXPECT_NE(e.Message.find("\"" + path + "\""), AnsiString::npos) << e.Message;
            EXPECT_EQ(e.Cause(), SystemErrorMessage(c.syncError ? c.syncError : c.closeError)) << e.Message;
        }
        // The faults must be off before the path is opened and closed again by `again`, or they
        // would hit that file too.
        FailingSync::Stop();
        EXPECT_FALSE(f.GetActive());
        TMFile again(nullptr);
        again.SetPath(path);
        // Opened for writing, so a lock of either kind left by the failed close would refuse it.
        EXPECT_NO_THROW(again.Open()) << "the lock went with the failed close";
    }
    TMFile r(nullptr);
    r.SetPath(path);
    r.SetReadOnly(true);
    r.Open();
    FailingSync::FailOn(path, EIO, EIO);
    EXPECT_NO_THROW(r.Close());
    FailingSync::Stop();
}

// The file opened on a descriptor is the one the descriptor names, whatever took its name since;
// it is locked as an open locks it.
TEST(TMFile, OpenHandleReadsTheFileTheDescriptorNames)
{
    TempDir dir;
    const AnsiString path = dir / "checked.txt";
    WriteBytes(path, "checked");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // From here the descriptor and the path name two different files: the descriptor still means
    // the one with "checked", now called aside.txt, while the path leads to "swapped".
    fs::rename(path, dir / "aside.txt");
    WriteBytes(path, "swapped");
    TMFile f(nullptr);
    f.SetPath(path);
    f.SetReadOnly(true);
    f.OpenHandle(fd);
    // Zeroed and larger than the seven bytes read, so the text is terminated when it is turned
    // into a string.
    char bytes[16] = {};
    EXPECT_EQ(f.Read(bytes, sizeof bytes), 7);
    EXPECT_EQ(std::string(bytes), "checked");
    TMFile writer(nullptr);
    writer.SetPath(dir / "aside.txt");
    // aside.txt is the file behind the descriptor, so this open for writing meets the read lock
    // that OpenHandle took.
    EXPECT_THROW(writer.Open(), EMFileError);
    f.Close();

    // An open file takes no second descriptor: it is closed, and 104 raised.
    f.Open();
    const int second = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ExpectFileError([&] { f.OpenHandle(second); }, 104, 103);
    // fcntl returns -1 for a descriptor that is not open. OpenHandle takes ownership even when it
    // raises, so the caller must not close the descriptor afterwards.
    EXPECT_EQ(::fcntl(second, F_GETFD), -1);
}

TEST(TMFile, NameWithPolishLettersIsUtf8OnDisk)
{
    TempDir dir;
    const AnsiString name = dir / "zażółć.txt"; // cp1250 bytes in the program
    TStringList list;
    list.Add("x");
    TMFile::WriteStringsToFile(name, &list, 0);
    // Looks for the name through a UTF-8 literal instead of `name`, so the test depends on the
    // bytes on disk and not on the conversion that wrote them.
    EXPECT_TRUE(fs::exists(fs::path(dir.Path()) / fs::path(u8"zażółć.txt")));
}

TEST(TMFile, DestroyingOpenFileClosesIt)
{
    TempDir dir;
    const AnsiString path = dir / "owned.txt";
    {
        TComponent owner(nullptr);
        // Belongs to the owner, which destroys it at the end of the block, so there is neither a
        // delete nor a Close here.
        auto* f = new TMFile(&owner);
        f->SetPath(path);
        f->Open();
        f->WriteLine("kept", "\r\n");
    }
    EXPECT_EQ(ReadBytes(path), "kept\r\n");
    TMFile again(nullptr); // the lock went with the file
    again.SetPath(path);
    again.Open();
}

// --- log file ---------------------------------------------------------------------------------

std::vector<std::string> SplitCrLf(const std::string& bytes)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Steps over both bytes of each break: for "a\r\nb\r\n" start goes 0, 3, 6. At the end it must
    // equal the size, else text without a break is left over. A lone LF does not split and stays
    // visible in its line.
    for (size_t p; (p = bytes.find("\r\n", start)) != std::string::npos; start = p + 2)
        out.push_back(bytes.substr(start, p - start));
    EXPECT_EQ(start, bytes.size()) << "every line ends with CR LF";
    return out;
}

// Splits a first line "[" + 8 hex digits + "] " + 17 digits + "> " + text into id and text.
bool ParseFirstLine(const std::string& line, std::string& id, std::string& text)
{
    // The prefix is 1 + 8 + 2 + 17 + 2 = 30 characters, with "] " at 9 and "> " at 28. The size is
    // tested first because compare throws when its position lies beyond the end. A line of exactly
    // 30 passes, with an empty text.
    if (line.size() < 30 || line[0] != '[' || line.compare(9, 2, "] ") != 0 || line.compare(28, 2, "> ") != 0)
        return false;
    id = line.substr(1, 8);
    if (id.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return false;
    if (line.substr(11, 17).find_first_not_of("0123456789") != std::string::npos)
        return false;
    text = line.substr(30);
    return true;
}

TEST(TMLogfile, PrefixesFirstLineAndIndentsTheOthers)
{
    TempDir dir;
    const AnsiString path = dir / "app.log";
    TMLogfile log(nullptr);
    log.SetPath(path);
    EXPECT_EQ(log.GetDTFormat(), fmtDateTimeCompressed);
    log.Open();
    log.Log("first\r\nsecond\nthird\r\n");
    // An empty message writes no line at all, and the break at the end of the message before adds
    // none: 3 + 0 + 3 gives the six lines expected below.
    log.Log("");
    log.Log("a\r\n\r\nb");
    log.Close();

    const std::vector<std::string> lines = SplitCrLf(ReadBytes(path));
    ASSERT_EQ(lines.size(), 6u);
    const std::string id = IntToHex(GetCurrentThreadId(), 8);
    std::string gotId, text;
    ASSERT_TRUE(ParseFirstLine(lines[0], gotId, text)) << lines[0];
    EXPECT_EQ(gotId, id);
    EXPECT_EQ(text, "first");
    // As wide as the prefix, so that continued lines stand under the text of the first. An empty
    // line inside a message is indented too.
    const std::string indent(30, ' ');
    EXPECT_EQ(lines[1], indent + "second");
    EXPECT_EQ(lines[2], indent + "third");
    ASSERT_TRUE(ParseFirstLine(lines[3], gotId, text)) << lines[3];
    EXPECT_EQ(text, "a");
    EXPECT_EQ(lines[4], indent);
    EXPECT_EQ(lines[5], indent + "b");
}

TEST(TMLogfile, IndentFollowsTimeStampWidth)
{
    TempDir dir;
    TMLogfile log(nullptr);
    log.SetPath(dir / "app.log");
    log.SetDTFormat(fmtDateLN); // yyyy-mm-dd: 1 + 8 + 2 + 10 + 2
    log.Open();
    log.Log("x\ny");
    log.Close();
    const std::vector<std::string> lines = SplitCrLf(ReadBytes(dir / "app.log"));
    ASSERT_EQ(lines.size(), 2u);
    // The text follows the 23 characters of the prefix, and "> " takes the last two of them, so it
    // is found at 21.
    EXPECT_EQ(lines[0].find("> x"), 21u);
    EXPECT_EQ(lines[1], std::string(23, ' ') + "y");
}

TEST(TMLogfile, AppendsAfterExistingContents)
{
    TempDir dir;
    const AnsiString path = dir / "app.log";
    WriteBytes(path, "earlier\r\n");
    TMLogfile log(nullptr);
    log.SetPath(path);
    log.Open();
    log.Log("later");
    log.Open(); // opening again moves to the end again
    log.Log("last");
    log.Close();
    const std::vector<std::string> lines = SplitCrLf(ReadBytes(path));
    ASSERT_EQ(lines.size(), 3u);
    // If either Open left the position at the start, the next message would overwrite this line.
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_NE(lines[1].find("> later"), std::string::npos);
    EXPECT_NE(lines[2].find("> last"), std::string::npos);
}

TEST(TMLogfile, ClosedOrReadOnlyLogRaisesWithoutWrapping)
{
    TempDir dir;
    const AnsiString path = dir / "app.log";
    TMLogfile log(nullptr);
    log.SetPath(path);
    // The state is checked even for an empty message, which would write nothing. Log passes on the
    // check's own code, without wrapping it as Write does with 109.
    ExpectFileError([&] { log.Log(""); }, 101, 0);
    // A read-only open does not create the file, so it has to exist beforehand.
    WriteBytes(path, "");
    log.SetReadOnly(true);
    log.Open();
    ExpectFileError([&] { log.Log("x"); }, 102, 0);
    log.Close();
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(TMLogfile, MessagesOfTwoThreadsStayWhole)
{
    TempDir dir;
    const AnsiString path = dir / "mt.log";
    TMLogfile log(nullptr);
    log.SetPath(path);
    log.Open();
    constexpr int kMessages = 300;
    // Sized before the threads start, so that each writes only its own element and no lock is
    // needed; the main thread reads them after both joins.
    std::vector<std::string> ids(2);
    auto work = [&](int t) {
        ids[size_t(t)] = IntToHex(GetCurrentThreadId(), 8);
        for (int i = 0; i < kMessages; ++i)
            log.Log("t" + std::to_string(t) + " m" + std::to_string(i) + "\r\ncont " + std::to_string(t) + "/"
                + std::to_string(i) + "\r\nend " + std::to_string(t) + "/" + std::to_string(i));
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    log.Close();

    const std::vector<std::string> lines = SplitCrLf(ReadBytes(path));
    // 2 threads, 300 messages, 3 lines each: 1800. The exact count also keeps lines[k + 2] in
    // range in the loop.
    ASSERT_EQ(lines.size(), size_t(2 * kMessages * 3));
    std::map<int, int> nextOf;
    // Each step takes one message. If the lines of two messages were mixed, a first line would
    // fail to parse or a continued line would carry another tag.
    for (size_t k = 0; k < lines.size(); k += 3) {
        std::string id, text;
        int t = -1, i = -1;
        ASSERT_TRUE(ParseFirstLine(lines[k], id, text)) << "line " << k << ": " << lines[k];
        ASSERT_EQ(std::sscanf(text.c_str(), "t%d m%d", &t, &i), 2) << text;
        ASSERT_TRUE(t == 0 || t == 1);
        EXPECT_EQ(id, ids[size_t(t)]);
        // The map starts a new thread's counter at 0, so each thread's numbers must run 0, 1, 2
        // and so on, however the messages of the two alternate.
        EXPECT_EQ(i, nextOf[t]++) << "each thread's messages keep their order";
        const std::string tag = std::to_string(t) + "/" + std::to_string(i);
        EXPECT_EQ(lines[k + 1], std::string(30, ' ') + "cont " + tag);
        EXPECT_EQ(lines[k + 2], std::string(30, ' ') + "end " + tag);
    }
    EXPECT_EQ(nextOf[0], kMessages);
    EXPECT_EQ(nextOf[1], kMessages);
}

} // namespace
