/*
 * Tests two ways of writing an output file through real files in a scratch folder. TLSpillText
 * gathers text that the caller appends through Text(); Spill may move what is gathered out to a
 * temporary file, and WriteTo joins both parts in the target. TLResultFile takes its target at
 * construction, gathers pieces through Write and puts them in place on Commit. The tests compare
 * the target byte for byte and count the folder's entries, so that a leftover file shows as a
 * second entry.
 */
#include "app/Ltools_spill.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/app/AppTestFiles.h"
#include "app/Ltools.h"
#include "app/Ltools_result.h"
#include "lib/foundation/MFiError.h"
#include "lib/foundation/Ucstfile.h"

namespace {

size_t EntriesIn(const std::string& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// The message BufToFile raises for the same target, to compare with.
std::string BufToFileError(const std::string& path)
{
    try {
        TLTools().BufToFile("x", path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(TLSpillText, WritesTheWholeTextWhateverPartWasMovedOut)
{
    // Limits 1 and 7 are below the shortest line (15 bytes), while the whole text, under 5 KB,
    // never reaches 1 << 20, so it is tested both moved out and kept in memory.
    for (size_t limit : {size_t(1), size_t(7), size_t(64), size_t(1) << 20}) {
        SCOPED_TRACE(limit);
        TScratchDir dir;
        // The new text comes to 4990 bytes, so a write that did not cut off the old 5000 would
        // leave ten o's at the end.
        WriteBytes(dir / "epelsa.exp", std::string(5000, 'o'));
        std::string expected;
        {
            TLSpillText text(dir.Path(), limit);
            for (int i = 0; i < 300; ++i) {
                const std::string line = "AKT " + std::to_string(i) + " Żółw\r\n";
                text.Text() += line;
                expected += line;
                text.Spill();
                // Size counts the part moved out as well as the part still in Text().
                ASSERT_EQ(text.Size(), expected.size());
            }
            if (limit < 64) {
                EXPECT_LT(text.Text().size(), limit + 16);
            }
            // The temporary file has no name in the folder.
            EXPECT_EQ(EntriesIn(dir.Path()), 1u);
            text.WriteTo(dir / "epelsa.exp");
            EXPECT_EQ(ReadBytes(dir / "epelsa.exp"), expected);
            text.Text() += "dalej";
            // A second WriteTo writes the text from its beginning, not just what was added since
            // the first.
            text.WriteTo(dir / "epelsa.exp");
            EXPECT_EQ(ReadBytes(dir / "epelsa.exp"), expected + "dalej");
        }
        EXPECT_EQ(EntriesIn(dir.Path()), 1u);
    }
}

TEST(TLSpillText, AFolderWithoutRoomKeepsTheTextAndATargetThatCannotBeOpenedFailsAtTheEnd)
{
    TScratchDir dir;
    // The folder does not exist, so nothing can be moved out; Spill must neither raise nor lose
    // text, although each 7-byte line passes the limit of 4.
    TLSpillText kept(dir / "no/such/dir", 4);
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        kept.Text() += "linia\r\n";
        expected += "linia\r\n";
        kept.Spill();
    }
    EXPECT_EQ(kept.Text(), expected);
    kept.WriteTo(dir / "out");
    EXPECT_EQ(ReadBytes(dir / "out"), expected);

    TLSpillText moved(dir.Path(), 4);
    moved.Text() += "linia\r\n";
    moved.Spill();
    // Makes sure the text really left memory, so that the failure below is met by a text that was
    // moved out.
    ASSERT_EQ(moved.Text().size(), 0u);
    const std::string target = dir / "no/such/dir/epelsa.exp";
    try {
        moved.WriteTo(target);
        ADD_FAILURE() << "no exception";
    } catch (const EMFileError& e) {
        EXPECT_EQ(std::string(e.what()), BufToFileError(target));
    }
}

TEST(TLResultFile, CommitPutsTheWholeNewFileInPlaceOfTheOld)
{
    TScratchDir dir;
    const std::string target = dir / "wynik.exp";
    WriteBytes(target, "PLU;7;1;stary;DOD\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A reader that opened the old file keeps reading the old file whole.
    std::ifstream reader(target, std::ios::binary);
    {
        TLResultFile file(target);
        file.Write("PLU;1;1;");
        EXPECT_EQ(ReadBytes(target), "PLU;7;1;stary;DOD\r\n") << "the target changes only on Commit";
        file.Write("110;DOD\r\n");
        file.Commit();
    }
    EXPECT_EQ(ReadBytes(target), "PLU;1;1;110;DOD\r\n");
    // The reader takes its first bytes only after Commit, so a target rewritten in place would
    // show the new contents here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "PLU;7;1;stary;DOD\r\n");
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "no temporary file is left";
}

TEST(TLResultFile, AFileNotCommittedLeavesAnEmptyTargetAndNoTemporaryFile)
{
    TScratchDir dir;
    const std::string target = dir / "wynik.exp";
    WriteBytes(target, "PLU;7;1;stary;DOD\r\n");
    {
        TLResultFile file(target);
        // The scope ends without Commit, so the emptying of the target checked below is left to
        // the destructor.
        file.Write("PLU;1;1;110;DOD\r\n");
    }
    // An older result must not stand for a run whose result could not be written.
    EXPECT_EQ(ReadBytes(target), "");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(TLResultFile, ATargetAnotherWriterHoldsRaisesBeforeAnythingIsWritten)
{
    TScratchDir dir;
    const std::string target = dir / "epelsa.exp";
    WriteBytes(target, "stare\r\n");
    TMFile holder(nullptr);
    holder.SetPath(target);
    holder.Open();
    EXPECT_THROW(TLResultFile file(target), EMFileError);
    holder.Close();
    // Unlike a file that was opened and not committed, a refused one keeps its old contents.
    EXPECT_EQ(ReadBytes(target), "stare\r\n");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}
