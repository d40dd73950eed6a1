// The project file: its byte layout, the walk over damaged entries, writing, replacing and
// deleting bands, and the in-memory band list.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/lib/print/BandFixture.h"
#include "tests/CountingNew.h"
#include "tests/ParamName.h"
#include "lib/foundation/MFiError.h"
#include "platform/rtl/RtlFiles.h"

namespace {

// Runs a print project against a real file in a temporary directory made for each fixture test,
// and compares what the project reports with the raw bytes on disk. Tests either let the project
// write the file, or build one byte by byte with Entry and SetBytes to plant damage at a chosen
// place. Names and WidthOf go back through the project's own reading, so one test checks both the
// layout and the way it is understood. Bands are told apart by the width of their first column.
// Name repair and the band list in memory are tested without a file.
class TMPrintProjectFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/prjtestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Only the path is set here. The file does not exist until a test writes it, which the
        // tests of a missing file rely on.
        path = dir + "/bands.j5p";
        project.SetPath(path);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Binary mode keeps each "\r\n" as stored, since offsets and lengths are compared to the byte.
    // A missing file also comes back as an empty string, so tests that care about its existence
    // ask FileExists as well.
    AnsiString Bytes() const
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Replaces the whole file. The stream is closed on return, so the project's next call sees all
    // the bytes.
    void SetBytes(const AnsiString& bytes) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Lists the names from the file, in file order, and not from the bands the project holds in
    // memory.
    std::vector<AnsiString> Names()
    {
        TStringList list;
        project.ReadBandNames(&list);
        std::vector<AnsiString> out;
        for (int i = 0; i < list.Count(); ++i)
            out.push_back(list.Get(i));
        return out;
    }
    // A band whose single column has the given width, to tell bands apart.
    static std::unique_ptr<TMPrintBand> Band(int width)
    {
        auto band = MakeBand(1, 1);
        band->Columns()->GetColumns(0)->SetWidth(width);
        return band;
    }
    // Builds the expected form of one stored band: eight digits of length, the name, a line end,
    // the stream, a line end. The length counts the stream alone: 300 bytes under "A" give
    // "00000300A\r\n", the 300 bytes and "\r\n".
    static AnsiString Entry(const AnsiString& name, const AnsiString& stream)
    {
        char len[16];
        std::snprintf(len, sizeof len, "%08zu", stream.size());
        return len + name + "\r\n" + stream + "\r\n";
    }
    // Reads into a fresh band, so no width can be left over from an earlier read. The last
    // argument makes a band that cannot be read raise instead of returning false.
    int WidthOf(const AnsiString& name)
    {
        TMPrintBand band(nullptr);
        project.ReadBand(&band, name, true);
        return band.Columns()->GetColumns(0)->Width();
    }

    std::string dir, path;
    TMPrintProject project{nullptr};
};

} // namespace

TEST_F(TMPrintProjectFile, WritesHeaderAndLengthPrefixedEntries)
{
    auto band = Band(120);
    project.WriteBand(band.get(), "Lista");
    const AnsiString stream = band->WriteComponent();
    EXPECT_EQ(Bytes(), "Jw5PrintProject\r\n" + Entry("Lista", stream));
    EXPECT_EQ(Names(), (std::vector<AnsiString>{"Lista"}));
    // Looking a band up ignores case and surrounding spaces.
    EXPECT_EQ(WidthOf(" lista "), 120);
}

TEST_F(TMPrintProjectFile, HeaderCheck)
{
    const AnsiString entry = Entry("A", Band(1)->WriteComponent());
    // The header is matched without regard to case and only as a beginning, so further text on its
    // line is accepted.
    for (const AnsiString& header : {AnsiString("JW5PRINTPROJECT"), AnsiString("jw5printproject and more")}) {
        SetBytes(header + "\r\n" + entry);
        EXPECT_EQ(Names(), (std::vector<AnsiString>{"A"})) << header;
    }
    // An empty file and a header one letter short are both refused with 961, for listing and for
    // reading, even when a good entry follows.
    for (const AnsiString& bytes : {AnsiString(""), AnsiString("Jw5PrintProjec\r\n") + entry}) {
        SetBytes(bytes);
        TStringList names;
        EXPECT_EQ(PrintErrorOf([&] { project.ReadBandNames(&names); }), (std::pair<int, AnsiString>{961, path}));
        TMPrintBand band(nullptr);
        EXPECT_EQ(PrintErrorOf([&] { project.ReadBand(&band, "A", false); }).first, 961);
    }
}

// A header line that passes the check is kept as it is when a band is written behind it.
TEST_F(TMPrintProjectFile, RelaxedHeaderIsKeptByWriting)
{
    const AnsiString first = Entry("A", Band(1)->WriteComponent());
    for (const AnsiString& header : {AnsiString("jw5printproject and more\r\n"), AnsiString("Jw5PrintProject\n")}) {
        SetBytes(header + first);
        project.WriteBand(Band(2).get(), "B");
        EXPECT_EQ(Names(), (std::vector<AnsiString>{"A", "B"})) << header;
        EXPECT_EQ(Bytes(), header + first + Entry("B", Band(2)->WriteComponent())) << header;
        // Replacing takes the old entry out and appends the new one, so "A" moves behind "B" while
        // the header line stays as it was.
        project.WriteBand(Band(3).get(), "A");
        EXPECT_EQ(Names(), (std::vector<AnsiString>{"B", "A"})) << header;
        EXPECT_EQ(WidthOf("A"), 3);
        EXPECT_EQ(Bytes().substr(0, header.size()), header);
    }
}

// A write that the disk refuses leaves the band stored under that name in place.
TEST_F(TMPrintProjectFile, FailedWriteKeepsTheOldBand)
{
    project.WriteBand(Band(1).get(), "A");
    project.WriteBand(Band(2).get(), "B");
    const AnsiString before = Bytes();
    // Six columns make a stream larger than the one stored under "A", so the new entry cannot fit
    // in the space the old one leaves.
    auto bigger = MakeBand(6, 1);
    struct rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit sends SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error that the project can report.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    // Leaves room for 8 bytes beyond the present end, no more than the length digits of an entry.
    // Only the soft limit is lowered, so it can be raised again afterwards.
    tight.rlim_cur = before.size() + 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    bool raised = false;
    try {
        project.WriteBand(bigger.get(), "A");
    } catch (const EMFileError&) {
        raised = true;
    }
    // The limit and the handler apply to the whole process, so they are put back before any check
    // can write output or read the project again.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(raised);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(WidthOf("A"), 1);
}

TEST_F(TMPrintProjectFile, ForeignFileIsRefusedAndKept)
{
    // One file is longer than the header and one is a single byte, so neither a wrong text nor a
    // short file is taken for a new project.
    for (const AnsiString& foreign : {AnsiString("Faktury 2026\r\nlinia 2\r\n"), AnsiString("x", 1)}) {
        SetBytes(foreign);
        EXPECT_EQ(PrintErrorOf([&] { project.WriteBand(Band(3).get(), "A"); }),
                  (std::pair<int, AnsiString>{961, path}));
        EXPECT_EQ(Bytes(), foreign);
    }
    // Writing accepts an empty file, although listing the bands of one raises 961.
    SetBytes("");
    project.WriteBand(Band(3).get(), "A"); // an empty file becomes a project
    EXPECT_EQ(Names(), (std::vector<AnsiString>{"A"}));
}

TEST_F(TMPrintProjectFile, StreamLengthIsLimitedToEightDigits)
{
    project.WriteBand(Band(3).get(), "A");
    const AnsiString before = Bytes();
    // 100000000 is the first length with nine digits and would push the name out of its place; a
    // negative length has no stored form. Both raise 966 with the band's name before the file
    // changes.
    for (int length : {100000000, -1})
        EXPECT_EQ(PrintErrorOf([&] { project.WriteBandDescription(length, "B"); }),
                  (std::pair<int, AnsiString>{966, "B"}));
    EXPECT_EQ(Bytes(), before);
}

TEST_F(TMPrintProjectFile, StoredLengthBeyondTheFileReadsNothing)
{
    const AnsiString head = "Jw5PrintProject\r\n" + Entry("Good", Band(4)->WriteComponent());
    // The entry claims 99999999 bytes but only four follow. As the last entry it is still listed,
    // since its length and name are intact.
    SetBytes(head + "99999999Huge\r\nTPF0");
    EXPECT_EQ(Names(), (std::vector<AnsiString>{"Good", "Huge"}));
    TMPrintBand band(nullptr);
    // Counting starts just before the read, so Largest covers the read alone. A buffer of the
    // claimed size would be nearly a hundred times the 1 MiB allowed below.
    CountingNew::Watch();
    EXPECT_FALSE(project.ReadBand(&band, "Huge", false));
    EXPECT_LT(CountingNew::Largest, std::size_t(1) << 20);  // nothing the size of the stored length
    EXPECT_EQ(WidthOf("Good"), 4);
}

TEST_F(TMPrintProjectFile, MissingFile)
{
    TStringList names;
    // An old entry in the list shows that listing clears it even when there is no file.
    names.Add("old");
    EXPECT_EQ(project.ReadBandNames(&names), 0);
    EXPECT_EQ(names.Count(), 0);
    TMPrintBand band(nullptr);
    // A missing file raises even with the last argument false, which silences only a band that
    // cannot be read.
    EXPECT_THROW(project.ReadBand(&band, "A", false), EMFileError);
    EXPECT_FALSE(project.DeleteBand("A"));
    EXPECT_FALSE(FileExists(path));
}

// A name as a user gives it and the form it is stored in.
struct NameCase {
    const char* given;
    const char* stored;
};

class TMPrintProjectNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(TMPrintProjectNames, NamesAreRepaired)
{
    EXPECT_EQ(TMPrintProject::ValidateBandName(GetParam().given), GetParam().stored);
}

// Polish letters become their plain ones, spaces and signs are dropped, and a leading digit gets
// an underscore in front. A name made only of dropped characters ends up empty, which writing
// refuses.
INSTANTIATE_TEST_SUITE_P(Cases, TMPrintProjectNames,
                         ::testing::Values(NameCase{"Zażółć 1", "Zazolc1"}, NameCase{"7 days", "_7days"},
                                           NameCase{"ąę", "ae"}, NameCase{" \t-+!", ""},
                                           NameCase{"a_B-9", "a_B9"}),
                         ParamNames([](const NameCase& c) { return c.stored; }));

TEST_F(TMPrintProjectFile, EmptyNameRaisesAfterTheHeaderAndTheCut)
{
    const AnsiString stream = Band(1)->WriteComponent();
    SetBytes("Jw5PrintProject\r\n" + Entry("A", stream) + "xx\r\ngarbage");
    auto band = Band(2);
    // The name is refused only after the walk has cut the damaged tail, so the call raises 963 and
    // still shortens the file to its last good entry.
    EXPECT_EQ(PrintErrorOf([&] { project.WriteBand(band.get(), "?!"); }), (std::pair<int, AnsiString>{963, path}));
    EXPECT_EQ(Bytes(), "Jw5PrintProject\r\n" + Entry("A", stream));

    // A project that does not exist yet is not created for a name that cannot be stored.
    DeleteFile(path);
    EXPECT_EQ(PrintErrorOf([&] { project.WriteBand(band.get(), "?!"); }), (std::pair<int, AnsiString>{963, path}));
    EXPECT_FALSE(FileExists(path));
}

TEST_F(TMPrintProjectFile, WritingAnExistingNameMovesTheRestUp)
{
    project.WriteBand(Band(1).get(), "A");
    project.WriteBand(Band(2).get(), "B");
    project.WriteBand(Band(3).get(), "C");
    // "a" matches the stored "A", so that entry goes and the new one is appended under the new
    // spelling.
    project.WriteBand(Band(4).get(), "a");
    EXPECT_EQ(Names(), (std::vector<AnsiString>{"B", "C", "a"}));
    EXPECT_EQ(WidthOf("A"), 4);
    EXPECT_EQ(WidthOf("C"), 3);
    const AnsiString s = Band(2)->WriteComponent();
    // The header takes 17 bytes, so "B" now starts right behind it. Its entry is 8 digits, 1
    // letter, a line end, the stream and a line end.
    EXPECT_EQ(Bytes().substr(17, 8 + 1 + 2 + s.size() + 2), Entry("B", s));

    EXPECT_TRUE(project.DeleteBand("b"));
    EXPECT_FALSE(project.DeleteBand("B"));
    EXPECT_EQ(Names(), (std::vector<AnsiString>{"C", "a"}));
    EXPECT_EQ(WidthOf("a"), 4);
}

TEST_F(TMPrintProjectFile, DamagedEntryHidesTheRestAndIsCutOff)
{
    const AnsiString stream = Band(1)->WriteComponent();
    const AnsiString head = "Jw5PrintProject\r\n" + Entry("First", stream);
    // A letter among the length digits leaves no way to find the next entry, so the walk stops
    // there and "Third" is lost although it is whole.
    SetBytes(head + "0000x001Second\r\n" + stream + "\r\n" + Entry("Third", stream));
    EXPECT_EQ(Names(), (std::vector<AnsiString>{"First"}));
    // Returns false as the name is not reached, yet the file is cut behind "First".
    EXPECT_FALSE(project.DeleteBand("Third"));
    EXPECT_EQ(Bytes(), head);

    // A damaged entry behind the one replaced goes, the new band stays.
    for (const AnsiString& damaged : { Entry("Bad", stream).substr(0, 13 + stream.size()) + "xx", Entry("", stream) }) {
        SetBytes(head + damaged + Entry("Third", stream));
        project.WriteBand(Band(7).get(), "First");
        EXPECT_EQ(Names(), (std::vector<AnsiString>{ "First" }));
        EXPECT_EQ(WidthOf("First"), 7);
    }
}

TEST_F(TMPrintProjectFile, ShortLastStreamIsListedButNotRead)
{
    const AnsiString stream = Band(7)->WriteComponent();
    const AnsiString head = "Jw5PrintProject\r\n" + Entry("Good", stream);
    // Digits, name and line end take 15 bytes, so 5 bytes and half of the stream are left behind
    // them.
    SetBytes(head + Entry("Short", stream).substr(0, 20 + stream.size() / 2));
    EXPECT_EQ(Names(), (std::vector<AnsiString>{"Good", "Short"}));

    auto target = Band(55);
    // The missing bytes are noticed before the target is touched, so it keeps its own column.
    EXPECT_FALSE(project.ReadBand(target.get(), "Short", false));
    EXPECT_EQ(target->Columns()->GetColumns(0)->Width(), 55); // unchanged
    EXPECT_EQ(PrintErrorOf([&] { project.ReadBand(target.get(), "Short", true); }),
              (std::pair<int, AnsiString>{962, "Short"}));

    // Deleting cuts the damaged entry instead of padding it to its length.
    EXPECT_FALSE(project.DeleteBand("Nothing"));
    EXPECT_EQ(Bytes(), head);
}

TEST_F(TMPrintProjectFile, RejectedStreamLeavesTheTargetEmpty)
{
    AnsiString broken = Band(1)->WriteComponent();
    // The stream starts with the four bytes "TPF0" and a length byte, so index 5 is the first
    // letter of the class name. The entry itself stays valid, and the failure comes only while the
    // band is being loaded.
    broken[5] = 'X'; // another class name
    SetBytes("Jw5PrintProject\r\n" + Entry("Bad", broken));
    auto target = Band(55);
    target->OnOwnerDraw = [](auto&&...) {};
    EXPECT_FALSE(project.ReadBand(target.get(), "Bad", false));
    // Unlike with a short stream, the target's old column is gone by the time the load fails.
    EXPECT_EQ(target->Columns()->Count(), 0);
    ASSERT_TRUE(bool(target->OnOwnerDraw)); // the events are kept
}

TEST_F(TMPrintProjectFile, SaveAllAndLoadAllKeepTheProjectOrder)
{
    project.WriteBand(Band(9).get(), "Stale");
    project.WriteBand(Band(2).get(), "Two");
    project.CreateBand()->Columns()->Add()->SetWidth(1);
    project.SetBandNames(0, "One");
    project.CreateBand()->Columns()->Add()->SetWidth(2);
    project.SetBandNames(1, "Two");
    // The file ends up matching the list in memory: "Stale" has no band there and goes, and "Two"
    // now follows "One" although it was stored first.
    project.SaveAllBands();
    EXPECT_EQ(Names(), (std::vector<AnsiString>{"One", "Two"}));

    TMPrintProject other(nullptr);
    other.SetPath(path);
    // This band is replaced by the load, or the count below would be 3.
    other.CreateBand();
    other.LoadAllBands();
    ASSERT_EQ(other.GetBandCount(), 2);
    EXPECT_EQ(other.GetBandNames(1), "Two");
    EXPECT_EQ(other.GetBands(1)->Columns()->GetColumns(0)->Width(), 2);
}

TEST(TMPrintProject, BandListLookUpRenameAndExchange)
{
    TMPrintProject p(nullptr);
    p.ExchangeBands(0, 1); // nothing on an empty project
    TMPrintBand* a = p.CreateBand();
    TMPrintBand* b = p.CreateBand();
    TMPrintBand* c = p.CreateBand();
    EXPECT_EQ(p.GetBandNames(2), "");
    p.SetBandNames(0, "Naglowek");
    p.SetBandNames(1, " 1 pozycja ");
    EXPECT_EQ(p.GetBandNames(1), "_1pozycja");
    // The clash is found on the repaired name and without regard to case, and the error carries
    // the repaired form.
    EXPECT_EQ(PrintErrorOf([&] { p.SetBandNames(2, "NAGŁOWEK"); }), (std::pair<int, AnsiString>{964, "NAGLOWEK"}));
    p.SetBandNames(0, "Naglowek"); // its own name is no clash
    p.SetBandNames(2, "");
    p.SetBandNames(1, "");         // two empty names are allowed

    EXPECT_EQ(p.FindBand("  naglowek "), a);
    // An empty name finds nothing, even though two bands have one at this point.
    EXPECT_EQ(p.FindBand(""), nullptr);
    EXPECT_EQ(p.FindBand("Brak"), nullptr);
    // The error carries the name as it was asked for, spaces included.
    EXPECT_EQ(PrintErrorOf([&] { p.BandByName(" Brak "); }), (std::pair<int, AnsiString>{965, " Brak "}));

    // Indexes out of range are brought to the nearest end, so -5 and 99 act as 0 and 2. The first
    // and last bands swap, and their names move with them.
    p.ExchangeBands(-5, 99);
    EXPECT_EQ(p.GetBands(0), c);
    EXPECT_EQ(p.GetBands(2), a);
    EXPECT_EQ(p.GetBandNames(2), "Naglowek");
    EXPECT_THROW(p.GetBands(3), EListError);

    p.DestroyBand(1);
    EXPECT_EQ(p.GetBandCount(), 2);
    EXPECT_NE(p.GetBands(0), b);
    p.ClearBands();
    EXPECT_EQ(p.GetBandCount(), 0);
}
