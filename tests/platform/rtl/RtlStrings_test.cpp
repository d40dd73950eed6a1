/*
 * Exercises the string list: name=value lines, text splitting and joining, sorting, duplicates,
 * owned objects, change events, index errors and file access. Expected bytes such as \xBF for "ż"
 * show that plain literals here are code page 1250, one byte per letter, so the source must be
 * built with that execution character set. Most checks turn the list into a vector and compare it
 * whole, which pins both content and order. The file tests work in a temporary folder that is
 * removed when the test ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/rtl/RtlStrings.h"
#include "platform/rtl/RtlText.h"

namespace {

// Copies the lines out through Count and operator[], so one EXPECT_EQ can compare a whole list and
// print it on failure.
std::vector<AnsiString> Lines(const TStrings& s)
{
    std::vector<AnsiString> v;
    for (int i = 0; i < s.Count(); ++i)
        v.push_back(s[i]);
    return v;
}

// An object that counts its deaths.
class TCounted : public TObject {
    RTL_CLASS(TCounted, TObject)
    explicit TCounted(int* deaths)
        : FDeaths(deaths)
    {
    }
    // Adds to the caller's counter, so that int has to be declared before the objects and outlive
    // them.
    ~TCounted() override { ++*FDeaths; }

private:
    int* FDeaths;
};

// A temporary folder removed with its files.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/rtlstrings-XXXXXX";
        Path = mkdtemp(tmpl);
    }
    ~TempDir()
    {
        // The error_code overload keeps remove_all from throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    AnsiString Path;
};

AnsiString ReadBytes(const AnsiString& path)
{
    std::ifstream f(path, std::ios::binary);
    // istreambuf_iterator hands over raw bytes, blanks and line ends included. A file that did not
    // open reads as an empty string.
    return AnsiString(std::istreambuf_iterator<char>(f), {});
}

} // namespace

TEST(TStringList, NameValueLines)
{
    TStringList s;
    s.SetText("Port=COM1\nfilter=a=b\nplain\n=nameless\n");
    EXPECT_EQ(s.Values("PORT"), "COM1");
    // The name ends at the first "=", so "filter=a=b" keeps "a=b" as its value.
    EXPECT_EQ(s.Values("Filter"), "a=b");
    // A line without "=" reads the same as a missing name: both give an empty value.
    EXPECT_EQ(s.Values("plain"), "");
    EXPECT_EQ(s.Values("missing"), "");
    EXPECT_EQ(s.IndexOfName("FILTER"), 1);
    EXPECT_EQ(s.Names(1), "filter");
    EXPECT_EQ(s.ValueFromIndex(1), "a=b");
    EXPECT_EQ(s.Names(2), "");
    EXPECT_EQ(s.ValueFromIndex(2), "");
    // The empty name finds "=nameless" at 3 and passes over "plain" at 2, although Names(2) is
    // also empty. A line needs a "=" to have a name.
    EXPECT_EQ(s.IndexOfName(""), 3);

    s.SetValues("port", "COM2"); // replaces, written with the given name
    s.SetValues("Speed", "9600"); // appends
    s.SetValues("FILTER", ""); // removes
    s.SetValues("absent", ""); // nothing
    // The replaced line keeps its place at the front, while the new name goes to the end.
    EXPECT_EQ(Lines(s), (std::vector<AnsiString> { "port=COM2", "plain", "=nameless", "Speed=9600" }));
}

struct SplitCase {
    // Becomes the end of the gtest name, so it must be unique and hold nothing but letters, digits
    // or underscores.
    const char* name;
    const char* text;
    std::vector<AnsiString> lines;
};

class TStringsSetText : public ::testing::TestWithParam<SplitCase> { };

TEST_P(TStringsSetText, SplitsAtEveryKindOfLineEnd)
{
    TStringList s;
    // A line that must vanish: SetText replaces the content, even when the new text is empty.
    s.Add("old");
    s.SetText(GetParam().text);
    EXPECT_EQ(Lines(s), GetParam().lines);
}

// CR LF counts as one end, a lone CR or LF as one each. In "a\n\rb" the LF ends "a" and the CR
// ends an empty line, giving three lines; in "a\r\r\nb" the first CR ends "a" and the CR LF pair
// ends the empty line. An end at the very end of the text opens no further line.
INSTANTIATE_TEST_SUITE_P(Cases, TStringsSetText,
    ::testing::Values(SplitCase { "Empty", "", {} }, SplitCase { "NoLineEnd", "a", { "a" } },
        SplitCase { "CrLf", "a\r\nb\r\n", { "a", "b" } }, SplitCase { "Lf", "a\nb", { "a", "b" } },
        SplitCase { "Cr", "a\rb\r", { "a", "b" } },
        SplitCase { "Mixed", "a\r\nb\nc\rd", { "a", "b", "c", "d" } },
        SplitCase { "EmptyLines", "\r\n\n\r", { "", "", "" } },
        SplitCase { "LfCrIsTwoEnds", "a\n\rb", { "a", "", "b" } },
        SplitCase { "CrCrLf", "a\r\r\nb", { "a", "", "b" } }),
    [](const auto& info) { return info.param.name; });

TEST(TStringList, TextEndsEveryLineWithCrLf)
{
    TStringList s;
    // No lines means no text at all, not a lone CR LF.
    EXPECT_EQ(s.Text(), "");
    s.Add("a");
    s.Add("");
    s.Add("ż");
    EXPECT_EQ(s.Text(), "a\r\n\r\n\xBF\r\n");
}

TEST(TStringList, SortedListKeepsOrderIgnoringCase)
{
    TStringList s;
    // Set before the adds, so Add picks the place of each word.
    s.SetSorted(true);
    for (const char* w : { "bąk", "Ala", "ćma", "Bak", "ala", "zebra", "ąb" })
        s.Add(w);
    // Polish alphabet order, case ignored; equal strings are kept (dupIgnore drops "ala").
    EXPECT_EQ(Lines(s), (std::vector<AnsiString> { "Ala", "ąb", "Bak", "bąk", "ćma", "zebra" }));
    int index = -1;
    EXPECT_TRUE(s.Find("BAK", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(s.Find("c", index));
    // On a miss Find still sets the index, to the place where the text would go: "c" belongs after
    // "bąk" at 3, so 4.
    EXPECT_EQ(index, 4);
    EXPECT_EQ(s.IndexOf("ZEBRA"), 5);
    EXPECT_EQ(s.IndexOf("zz"), -1);
    try {
        s.Insert(0, "x");
        // FAIL returns from the test at once, so a missing exception is reported here and the
        // catch block is left out.
        FAIL() << "no error";
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message, "Operation not allowed on sorted list");
    }
    EXPECT_THROW(s.SetStrings(0, "x"), EStringListError);

    s.SetCaseSensitive(true);
    // Lookup follows the new case rule at once: "ZEBRA" no longer matches "zebra".
    EXPECT_EQ(s.IndexOf("ZEBRA"), -1);
    EXPECT_EQ(s.IndexOf("zebra"), 5);
}

struct DupCase {
    const char* name;
    TDuplicates mode;
    int count; // after adding "b", "a", "B"
    bool raises;
};

class TStringListDuplicates : public ::testing::TestWithParam<DupCase> { };

TEST_P(TStringListDuplicates, ApplyToSortedLists)
{
    const auto& c = GetParam();
    TStringList s;
    // The duplicates mode takes effect on a sorted list, so sorting is switched on first.
    s.SetSorted(true);
    s.SetDuplicates(c.mode);
    s.Add("b");
    s.Add("a");
    if (c.raises) {
        try {
            s.Add("B");
            FAIL() << "no error";
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message, "String list does not allow duplicates");
        }
    } else {
        // Both modes answer 1. Ignore returns the index of the "b" already in "a", "b"; Accept
        // puts "B" at 1, in front of it.
        EXPECT_EQ(s.Add("B"), 1);
    }
    // For Error the count stays 2: the refused Add leaves the list as it was.
    EXPECT_EQ(s.Count(), c.count);

    // An unsorted list takes duplicates whatever the mode.
    TStringList plain;
    plain.SetDuplicates(c.mode);
    plain.Add("x");
    plain.Add("x");
    EXPECT_EQ(plain.Count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, TStringListDuplicates,
    ::testing::Values(DupCase { "Ignore", dupIgnore, 2, false }, DupCase { "Accept", dupAccept, 3, false },
        DupCase { "Error", dupError, 2, true }),
    [](const auto& info) { return info.param.name; });

TEST(TStringList, SortAndCustomSort)
{
    TStringList s;
    s.SetText("b\nC\na\nć");
    s.Sort();
    EXPECT_EQ(Lines(s), (std::vector<AnsiString> { "a", "b", "C", "ć" }));
    // The callback gets the list and two indexes, not the strings. Negated CompareStr sorts by
    // falling byte value: \xE6 (ć), b (0x62), a (0x61), C (0x43).
    s.CustomSort([](TStringList* l, int i, int j) { return -CompareStr(l->Strings(i), l->Strings(j)); });
    EXPECT_EQ(Lines(s), (std::vector<AnsiString> { "\xE6", "b", "a", "C" }));
    // The target index counts after the line is taken out, so 3 is the last place of four.
    s.Move(0, 3);
    EXPECT_EQ(Lines(s), (std::vector<AnsiString> { "b", "a", "C", "\xE6" }));
}

TEST(TStringList, OwnedObjectsDieWithTheirLines)
{
    int deaths = 0;
    {
        // With true the list owns its objects and deletes them along with their lines.
        TStringList s(true);
        s.AddObject("a", new TCounted(&deaths));
        s.AddObject("b", new TCounted(&deaths));
        s.AddObject("c", new TCounted(&deaths));
        s.AddObject("d", new TCounted(&deaths));
        s.Delete(0);
        EXPECT_EQ(deaths, 1);
        s.Move(0, 2); // moving keeps the object alive
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(s.Strings(2), "b");
        // No such name, so no line goes and no object dies; the count checked below is still due
        // to "c" alone.
        s.SetValues("nothing", "");
        s.Delete(s.IndexOf("c"));
        EXPECT_EQ(deaths, 2);
        s.Clear();
        // Clear frees the two left, "d" and "b": 2 + 2 = 4.
        EXPECT_EQ(deaths, 4);
        // Left in the list on purpose, so that the list's destructor has an object to free.
        s.AddObject("e", new TCounted(&deaths));
    }
    EXPECT_EQ(deaths, 5);

    // Lives on the stack and outside the block, so a list that deleted it would raise the count to
    // 6.
    TCounted kept(&deaths);
    {
        TStringList s;
        s.AddObject("k", &kept);
        EXPECT_EQ(s.Objects(0), &kept);
        EXPECT_EQ(s.IndexOfObject(&kept), 0);
    }
    EXPECT_EQ(deaths, 5);
}

TEST(TStringList, ChangeEventsAreBatchedByUpdates)
{
    TStringList s;
    int changing = 0, changed = 0;
    s.OnChanging = [&](TObject* sender) {
        EXPECT_EQ(sender, &s);
        ++changing;
    };
    s.OnChange = [&](TObject*) { ++changed; };
    s.Add("a");
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    // Updates nest: the inner EndUpdate below reports nothing, and the outer one reports both
    // changes as one event.
    s.BeginUpdate();
    s.BeginUpdate();
    s.Add("b");
    s.SetText("x\ny");
    s.EndUpdate();
    EXPECT_EQ(changed, 1);
    s.EndUpdate();
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 2);
    s.SetText("p\nq\nr"); // one update inside
    EXPECT_EQ(changed, 3);
}

TEST(TStringList, IndexErrors)
{
    TStringList s;
    s.Add("a");
    // Each call is paired with the index its message must name. For Exchange and Move that is the
    // bad second argument, not the valid 0.
    const std::vector<std::pair<std::function<void()>, int>> cases = {
        { [&] { s.Strings(1); }, 1 },
        { [&] { s.Objects(-1); }, -1 },
        { [&] { s.SetStrings(1, "x"); }, 1 },
        { [&] { s.Delete(1); }, 1 },
        { [&] { s.Insert(2, "x"); }, 2 },
        { [&] { s.Exchange(0, 1); }, 1 },
        { [&] { s.Move(0, 1); }, 1 },
        { [&] { s.ValueFromIndex(3); }, 3 },
    };
    for (const auto& [op, index] : cases) {
        try {
            op();
            // ADD_FAILURE notes the miss and lets the loop go on to the remaining calls.
            ADD_FAILURE() << "no error for " << index;
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message, "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
    EXPECT_EQ(Lines(s), std::vector<AnsiString> { "a" });
}

TEST(TStringList, AssignCopiesLinesAndObjects)
{
    TStringList src, dst;
    // Any object's address would do here. Neither list owns its objects, so src is not deleted
    // through this pointer.
    TObject* marker = &src;
    src.AddObject("one", marker);
    src.Add("two");
    dst.Add("old");
    dst.Assign(&src);
    EXPECT_EQ(Lines(dst), (std::vector<AnsiString> { "one", "two" }));
    EXPECT_EQ(dst.Objects(0), marker);
    dst.AddStrings(&src);
    EXPECT_EQ(dst.Count(), 4);
    // A collection is no string list, so Assign has no way to copy it and raises.
    TCollection foreign(TCollection::ItemFactory<TCollectionItem>());
    EXPECT_THROW(dst.Assign(&foreign), EConvertError);
}

TEST(TStringList, FileRoundTripKeepsBytesAndCrLf)
{
    TempDir dir;
    const AnsiString path = dir.Path + "/list.txt";
    TStringList s;
    s.Add("zażółć=1");
    s.Add("");
    s.Add("end");
    s.SaveToFile(path);
    // Letters are stored as their single code page bytes, not as UTF-8, and the last line gets its
    // CR LF too.
    EXPECT_EQ(ReadBytes(path), "za\xBF\xF3\xB3\xE6=1\r\n\r\nend\r\n");

    TStringList back;
    back.Add("stale");
    back.LoadFromFile(path);
    EXPECT_EQ(Lines(back), Lines(s));

    {
        // The block closes the stream, which flushes the text to disk before the list reads it.
        std::ofstream f(path, std::ios::binary);
        f << "a\nb\rc";
    }
    back.LoadFromFile(path);
    EXPECT_EQ(Lines(back), (std::vector<AnsiString> { "a", "b", "c" }));
}

TEST(TStringList, FileFailuresNameTheFile)
{
    TempDir dir;
    const AnsiString missing = dir.Path + "/missing.txt";
    TStringList s;
    try {
        s.LoadFromFile(missing);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        // rfind with position 0 tests for a prefix, so the rest of the message is left open.
        EXPECT_EQ(e.Message.rfind("Cannot open file \"" + missing + "\".", 0), 0u) << e.Message;
    }
    const AnsiString noFolder = dir.Path + "/no/such/folder.txt";
    try {
        s.SaveToFile(noFolder);
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message.rfind("Cannot create file \"" + noFolder + "\".", 0), 0u) << e.Message;
    }
    EXPECT_THROW(s.LoadFromFile(dir.Path), EFOpenError); // a folder is not a readable file
}
