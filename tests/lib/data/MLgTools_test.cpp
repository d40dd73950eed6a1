// The translation dictionary: ids, the sorted entry list, listing, unique ids and the
// process-wide look-up.

#include <gtest/gtest.h>

#include <thread>

#include "lib/data/MLgTools.h"
#include "platform/rtl/RtlStrings.h"

namespace {

struct Entry {
    AnsiString Module, Id;
    bool ArgUsed = false, Dfm = false;
    AnsiString Context;
    TMLgToolsStringStatus Status = mlgssN;
    AnsiString Original, Translated;
};

Entry At(const TMLgTools& db, int index)
{
    Entry e;
    // EXPECT is used because ASSERT needs a function returning void; a wrong index therefore
    // records a failure and still returns an entry.
    EXPECT_TRUE(db.GetEncodedStringByIdx(
        index, e.Module, e.Id, e.ArgUsed, e.Dfm, e.Context, e.Status, e.Original, e.Translated));
    return e;
}

Entry Find(const TMLgTools& db, const AnsiString& module, const AnsiString& id, bool& found)
{
    Entry e;
    found = db.GetEncodedString(module, id, e.ArgUsed, e.Dfm, e.Context, e.Status, e.Original, e.Translated);
    return e;
}

// Turns on the four set-flags, so a second call with the same names overwrites the entry's status
// and texts instead of adding another entry.
void Add(TMLgTools& db, const AnsiString& module, const AnsiString& id, TMLgToolsStringStatus status = mlgssN,
    const AnsiString& original = "o", const AnsiString& translated = "t")
{
    db.SetEncodedString(module, id, true, false, false, "", true, status, true, original, true, translated);
}

std::vector<AnsiString> Lines(const TStrings& list)
{
    std::vector<AnsiString> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list[i]);
    return out;
}

using V = std::vector<AnsiString>;

TEST(TMLgTools, ValidateIdTable)
{
    // Polish letters turn into their plain Latin base, other characters outside the identifier set
    // are dropped, and a leading digit gets an underscore. The underscore comes after the
    // dropping: "-9x" first loses its dash, then "9x" becomes "_9x". An é has no replacement and
    // vanishes.
    const struct {
        AnsiString in, out;
    } cases[] = {
        { "Zażółć gęślą", "Zazolcgesla" },
        { "ĄĆĘŁŃÓŚŹŻ", "ACELNOSZZ" },
        { "12ab", "_12ab" },
        { "a-b c", "abc" },
        { "   ", "" },
        { "-9x", "_9x" },
        { "_x9", "_x9" },
        { "é€ab", "ab" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TMLgTools::ValidateId(c.in), c.out) << c.in;
        // A normalised id has to pass through unchanged; otherwise storing an entry again under
        // its own listed name would create a second one.
        EXPECT_EQ(TMLgTools::ValidateId(c.out), c.out) << "not stable: " << c.out;
    }
}

TEST(TMLgTools, PropertySetters)
{
    TMLgTools db(nullptr);
    EXPECT_EQ(db.FileFormat(), mlgffOpenText);
    db.SetProduct("Moja aplikacja\t1.0\x7F");
    EXPECT_EQ(db.Product(), "Mojaaplikacja1.0");
    db.SetLanguage("pl PL");
    EXPECT_EQ(db.Language(), "plPL");
    db.SetFilePath("\t dir/pl.lng \r\n");
    EXPECT_EQ(db.FilePath(), "dir/pl.lng");
    // Blanks and dots are stripped from the front in whatever mix they come, so " . .bak " leaves
    // "bak" and three dots leave nothing.
    db.SetBackupExtension(" . .bak ");
    EXPECT_EQ(db.BackupExtension(), "bak");
    db.SetBackupExtension("...");
    EXPECT_EQ(db.BackupExtension(), "");
    EXPECT_EQ(db.ScrambleKey(), TMLgTools::DefaultScrambleKey);
    db.SetScrambleKey("Other");
    EXPECT_EQ(db.ScrambleKey(), "Other");
    db.SetScrambleKey("");
    EXPECT_EQ(db.ScrambleKey(), TMLgTools::DefaultScrambleKey);
}

TEST(TMLgTools, EntriesAreSortedIgnoringCase)
{
    const AnsiString orders[][3] = { { "b", "A", "a" }, { "a", "b", "A" }, { "A", "a", "b" } };
    const char* ids[] = { "x", "y", "z" };
    for (const auto& order : orders) {
        TMLgTools db(nullptr);
        for (const AnsiString& m : order) {
            // Gives b, A and a the ids x, y and z. A and a compare equal as modules, so the id
            // decides and A/y precedes a/z whichever was added first.
            const char* id = m == "b" ? ids[0] : m == "A" ? ids[1] : ids[2];
            EXPECT_FALSE(
                db.SetEncodedString(m, id, false, false, false, "", false, mlgssN, false, "", false, ""));
        }
        ASSERT_EQ(db.GetStringCount(), 3);
        EXPECT_EQ(At(db, 0).Module + At(db, 0).Id, "Ay");
        EXPECT_EQ(At(db, 1).Module + At(db, 1).Id, "az");
        EXPECT_EQ(At(db, 2).Module + At(db, 2).Id, "bx");
        bool found = false;
        Find(db, "B", "X", found);
        EXPECT_TRUE(found);
        Find(db, "a", "Y", found);
        EXPECT_TRUE(found);
        Find(db, "a", "w", found);
        EXPECT_FALSE(found);
    }
}

// SetEncodedString returns whether the entry already existed. A refusal and a new entry both
// return false, so the count is needed to tell them apart.
TEST(TMLgTools, SetEncodedString)
{
    TMLgTools db(nullptr);
    // Names that normalise to nothing are refused.
    EXPECT_FALSE(db.SetEncodedString("  ", "id", true, true, true, "c", true, mlgssU, true, "o", true, "t"));
    EXPECT_FALSE(db.SetEncodedString("m", "-", true, true, true, "c", true, mlgssU, true, "o", true, "t"));
    EXPECT_EQ(db.GetStringCount(), 0);

    // A new entry takes every value even with the set-flags off; its status is then N.
    EXPECT_FALSE(db.SetEncodedString(
        "Mod ł", "1d", false, true, true, "ctx", false, mlgssL, false, "orig", false, "trans"));
    Entry e = At(db, 0);
    EXPECT_EQ(e.Module, "Modl");
    EXPECT_EQ(e.Id, "_1d");
    EXPECT_TRUE(e.ArgUsed);
    EXPECT_TRUE(e.Dfm);
    EXPECT_EQ(e.Context, "ctx");
    EXPECT_EQ(e.Status, mlgssN);
    EXPECT_EQ(e.Original, "orig");
    EXPECT_EQ(e.Translated, "trans");

    // An existing entry with every set-flag off stays as it was.
    EXPECT_TRUE(
        db.SetEncodedString("modl", "_1D", false, false, false, "", false, mlgssE, false, "", false, ""));
    e = At(db, 0);
    EXPECT_TRUE(e.ArgUsed);
    EXPECT_EQ(e.Context, "ctx");
    EXPECT_EQ(e.Status, mlgssN);
    EXPECT_EQ(e.Original, "orig");

    // Each flag changes its own part only.
    EXPECT_TRUE(
        db.SetEncodedString("Modl", "_1d", false, false, false, "", true, mlgssC, false, "", true, "new"));
    e = At(db, 0);
    EXPECT_EQ(e.Status, mlgssC);
    EXPECT_EQ(e.Original, "orig");
    EXPECT_EQ(e.Translated, "new");
    EXPECT_EQ(e.Context, "ctx");
    EXPECT_EQ(db.GetStringCount(), 1);

    // Filled with leftovers first, so the checks prove that a failed look-up resets its outputs
    // instead of leaving them alone. Index 1 is one past the single entry.
    Entry none;
    none.Module = "x";
    none.ArgUsed = true;
    none.Status = mlgssE;
    none.Original = "y";
    EXPECT_FALSE(db.GetEncodedStringByIdx(1, none.Module, none.Id, none.ArgUsed, none.Dfm, none.Context,
        none.Status, none.Original, none.Translated));
    EXPECT_EQ(none.Module, "");
    EXPECT_FALSE(none.ArgUsed);
    EXPECT_EQ(none.Status, mlgssN);
    EXPECT_EQ(none.Original, "");
    EXPECT_FALSE(db.GetEncodedStringByIdx(-1, none.Module, none.Id, none.ArgUsed, none.Dfm, none.Context,
        none.Status, none.Original, none.Translated));
}

// The result says whether something was removed, and found says whether the entry existed. An
// entry with status mlgssL is found but kept, so false alone does not mean absent.
TEST(TMLgTools, RemoveString)
{
    TMLgTools db(nullptr);
    Add(db, "m", "keep", mlgssL);
    Add(db, "m", "drop", mlgssC);
    bool found = false;
    EXPECT_FALSE(db.RemoveString("m", "keep", found));
    EXPECT_TRUE(found);
    EXPECT_TRUE(db.RemoveString("M", "DROP", found));
    EXPECT_TRUE(found);
    EXPECT_FALSE(db.RemoveString("m", "drop", found));
    EXPECT_FALSE(found);
    EXPECT_FALSE(db.RemoveString("", "keep", found));
    EXPECT_FALSE(found);
    EXPECT_EQ(db.GetStringCount(), 1);
    db.ClearStrings();
    EXPECT_EQ(db.GetStringCount(), 0);
}

TEST(TMLgTools, MustUpdate)
{
    TMLgTools db(nullptr);
    const AnsiString same = TMLgTools::EcodeStringNoPar(u"Plik ł");
    db.SetEncodedString("m", "fin", true, false, true, "c", true, mlgssL, true, same, true, "inny");
    db.SetEncodedString("m", "open", true, false, true, "c", true, mlgssC, true, same, true, "inny");
    db.SetEncodedString("m", "done", true, false, true, "c", true, mlgssU, true, same, true,
        // the same text written with lower-case escapes counts as equal
        "Plik \\hex0142");

    // The expected codes are 1 for a missing entry, 0 for nothing to do, 2 for a difference in an
    // mlgssL entry and 3 for a difference under another status. "fin" gives 0 although its
    // translation is "inny", while "open" with the same texts gives 3: outside mlgssL the
    // translation must match the source text too. Context and text are compared with case, unlike
    // the ids.
    const struct {
        const char* id;
        bool argUsed;
        const char* context;
        const char16_t* text;
        int expected;
        TMLgToolsStringStatus status;
    } cases[] = {
        { "absent", false, "c", u"Plik ł", 1, mlgssN },
        { "fin", false, "c", u"Plik ł", 0, mlgssL },
        { "fin", false, "c", u"Plik", 2, mlgssL },
        { "fin", true, "c", u"Plik ł", 2, mlgssL },
        { "open", false, "c", u"Plik ł", 3, mlgssC },
        { "done", false, "c", u"Plik ł", 0, mlgssU },
        { "done", false, "C", u"Plik ł", 3, mlgssU },
        { "done", false, "c", u"Plik Ł", 3, mlgssU },
    };
    for (const auto& c : cases) {
        TMLgToolsStringStatus status = mlgssE;
        EXPECT_EQ(db.MustUpdate("m", c.id, c.argUsed, true, c.context, c.text, status), c.expected)
            << c.id << " " << c.context;
        EXPECT_EQ(status, c.status) << c.id;
    }
}

TEST(TMLgTools, EnumModules)
{
    TMLgTools db(nullptr);
    TStringList list;
    EXPECT_EQ(db.EnumModules(&list), 0);

    Add(db, "a", "1");
    Add(db, "a", "2");
    Add(db, "b", "1");
    EXPECT_EQ(db.EnumModules(&list), 2);
    EXPECT_EQ(Lines(list), (V { "a", "b" }));

    // One place in the order, but listed again whenever the spelling changes.
    TMLgTools mixed(nullptr);
    // The module names compare equal, so the ids x, y, z set the order and the spelling runs A, a,
    // A.
    Add(mixed, "A", "x");
    Add(mixed, "a", "y");
    Add(mixed, "A", "z");
    EXPECT_EQ(mixed.EnumModules(&list), 3);
    EXPECT_EQ(Lines(list), (V { "A", "a", "A" }));

    // Long runs of one module are passed over in steps of 20; every module is still listed.
    TMLgTools big(nullptr);
    // Sorted, m takes 0 to 44, n 45, o 46 to 64 and p 65. A step of 20 from n lands on p, past the
    // whole of o, so the listing must not trust the landing place alone. The ids are zero-padded
    // so that text order equals number order.
    for (int k = 0; k < 45; ++k)
        Add(big, "m", Format("s%03d", k));
    Add(big, "n", "x");
    for (int k = 0; k < 19; ++k)
        Add(big, "o", Format("s%03d", k));
    Add(big, "p", "x");
    EXPECT_EQ(big.EnumModules(&list), 4);
    EXPECT_EQ(Lines(list), (V { "m", "n", "o", "p" }));

    list.Add("stale");
    EXPECT_EQ(big.EnumStringsInModule(&list, "N"), 1);
    EXPECT_EQ(Lines(list), (V { "x" }));
    EXPECT_EQ(big.EnumStringsInModule(&list, "o"), 19);
    EXPECT_EQ(list[0], "s000");
    EXPECT_EQ(list[18], "s018");
    EXPECT_EQ(big.EnumStringsInModule(&list, "p"), 1); // the last entry
    // "q" would sort after the last entry and "a" before the first, so the two searches end at
    // opposite ends of the list.
    EXPECT_EQ(big.EnumStringsInModule(&list, "q"), 0);
    EXPECT_EQ(big.EnumStringsInModule(&list, "a"), 0);

    EXPECT_EQ(big.EnumModulesWithStringId(&list, "X"), 2);
    EXPECT_EQ(Lines(list), (V { "n", "p" }));
}

TEST(TMLgTools, MakeIdsUnique)
{
    TMLgTools db(nullptr);
    Add(db, "Main_007", "x");
    Add(db, "Main", "x");
    Add(db, "Other", "id");
    Add(db, "Other", "id_00001");

    // A taken name loses its numeric suffix before a new one is tried: Main_007 becomes Main_001,
    // not Main_007_001. Main_008 is free and stays. The flag reports renumbering alone, so "Free
    // module" gives false although its blank was removed.
    const struct {
        AnsiString in, out;
        bool changed;
    } modules[] = {
        { "Main_007", "Main_001", true },
        { "main_007", "main_001", true },
        { "Main_008", "Main_008", false },
        { "Main", "Main_001", true },
        { "Free module", "Freemodule", false },
    };
    for (const auto& c : modules) {
        AnsiString m = c.in;
        EXPECT_EQ(db.MakeModuleIdUnique(m), c.changed) << c.in;
        EXPECT_EQ(m, c.out) << c.in;
    }

    // String ids are numbered with five digits, modules with three. In Other both id and id_00001
    // are taken, which leaves id_00002; in Main the same id is free, as uniqueness is needed just
    // within one module.
    AnsiString id = "id";
    EXPECT_TRUE(db.MakeStringIdUniqueInModule(id, "other"));
    EXPECT_EQ(id, "id_00002");
    id = "id";
    EXPECT_FALSE(db.MakeStringIdUniqueInModule(id, "Main"));
    EXPECT_EQ(id, "id");

    // Every number taken: the last candidate, reported as changed.
    TMLgTools full(nullptr);
    Add(full, "M", "x");
    for (int n = 1; n <= 999; ++n)
        Add(full, Format("M_%03d", n), "x");
    AnsiString m = "M";
    EXPECT_TRUE(full.MakeModuleIdUnique(m));
    EXPECT_EQ(m, "M_999");
}

TEST(TMLgTools, MakeStringIds)
{
    // The first number limits each word, the second the total, counted from the end. With 4 and 10
    // the words give "Errowhilreadthefile", whose last ten characters are "eadthefile". A limit of
    // 0 acts as 1, so "a.b-c" keeps just its last letter.
    EXPECT_EQ(TMLgTools::MakeStringIdFromContext("Error while reading the file", 4, 10), "eadthefile");
    EXPECT_EQ(TMLgTools::MakeStringIdFromContext("a.b-c", 0, 0), "c");
    EXPECT_EQ(TMLgTools::MakeStringIdFromContext("one two", 3, 100), "onetwo");
    EXPECT_EQ(TMLgTools::MakeStringIdFromContext("", 3, 10), "");

    // Here the cut keeps the start instead of the end, and a leading digit gets no underscore: "9
    // plików" at 4 gives "9pli".
    EXPECT_EQ(TMLgTools::MakeStringIdFromOriginalText(u"  Żółta łódź, 2 szt.  ", 100), "Zoltalodz2szt");
    EXPECT_EQ(TMLgTools::MakeStringIdFromOriginalText(u"9 plików", 4), "9pli");
    EXPECT_EQ(TMLgTools::MakeStringIdFromOriginalText(u"abc", 0), "a");

    // The limit applies to each name separately, so FormMain and Button1 become Form and Butt.
    // Index 2 is written in place of the item name, -1 brings the item name in, and a blank second
    // name drops both.
    EXPECT_EQ(TMLgTools::MakeStringIdFromDFMProperty(" FormMain ", "Button1", 2, "it", "Caption", 4),
        "FormButt2Capt");
    EXPECT_EQ(
        TMLgTools::MakeStringIdFromDFMProperty("Form", "Grid", -1, " Col ", "Title", 10), "FormGridColTitle");
    EXPECT_EQ(TMLgTools::MakeStringIdFromDFMProperty("Form", "  ", 3, "it", "Caption", 0), "FC");
}

class TMLgToolsProcessWide : public testing::Test {
protected:
    // LgDB may still point at a dictionary local to the test body, already destroyed when this
    // runs. Resetting the statics here also covers a test left early by a failed ASSERT, so the
    // next test starts without a dictionary.
    void TearDown() override
    {
        TMLgTools::LgDB = nullptr;
        TMLgTools::IsPrintingDocInLg = false;
        TMLgTools::LgDBPrintDocOnly = false;
    }
};

TEST_F(TMLgToolsProcessWide, GetString)
{
    // The default holds an unescaped, unfinished \IF( block. Decoding it would cut the text after
    // "Brak ", so getting it back whole shows that defaults are returned undecoded.
    const WideString def = u"Brak \\IF( pliku";
    EXPECT_EQ(TMLgTools::GetString("m", "id", 0, def), def);

    TMLgTools db(nullptr);
    TMLgTools::LgDB = &db;
    // A missing string comes back as the default and, for argument 0, is recorded.
    EXPECT_EQ(TMLgTools::GetString("m", "other", 3, def), def);
    EXPECT_EQ(db.GetStringCount(), 0);
    EXPECT_EQ(TMLgTools::GetString("m", "id", 0, def), def);
    ASSERT_EQ(db.GetStringCount(), 1);
    Entry e = At(db, 0);
    EXPECT_TRUE(e.Dfm);
    EXPECT_FALSE(e.ArgUsed);
    EXPECT_EQ(e.Status, mlgssN);
    // The text is recorded in encoded form, with the backslash doubled; the next look-up decodes
    // it back to the same default.
    EXPECT_EQ(e.Original, "Brak \\\\IF( pliku");
    EXPECT_EQ(e.Translated, e.Original);
    EXPECT_EQ(TMLgTools::GetString("m", "id", 0, u"other default"), def);

    db.SetEncodedString("m", "n", true, true, false, "", true, mlgssC, true, "", true,
        "\\ARG \\IF(A=1)plik\\ELSE:pliki\\ENDIF");
    EXPECT_EQ(TMLgTools::GetString("M", "N", 2, u"x"), u"2 pliki");

    // A dictionary for printed documents applies only while one is printed, and the other way.
    TMLgTools::LgDBPrintDocOnly = true;
    // The dictionary is used when the two flags agree; in both mixed states the default comes
    // back.
    EXPECT_EQ(TMLgTools::GetString("m", "n", 1, u"x"), u"x");
    TMLgTools::IsPrintingDocInLg = true;
    EXPECT_EQ(TMLgTools::GetString("m", "n", 1, u"x"), u"1 plik");
    TMLgTools::LgDBPrintDocOnly = false;
    EXPECT_EQ(TMLgTools::GetString("m", "n", 1, u"x"), u"x");
}

TEST(TMLgTools, ConcurrentWritersKeepTheOrder)
{
    TMLgTools db(nullptr);
    std::vector<std::thread> threads;
    // Thread number and counter make the 800 ids distinct, so no entry is overwritten. k % 7 sends
    // the four threads into the same seven modules, where their inserts compete for neighbouring
    // places.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&db, t] {
            for (int k = 0; k < 200; ++k)
                Add(db, Format("m%d", k % 7), Format("t%d_%d", t, k));
        });
    for (auto& th : threads)
        th.join();
    ASSERT_EQ(db.GetStringCount(), 800);
    for (int i = 1; i < 800; ++i) {
        const Entry a = At(db, i - 1), b = At(db, i);
        const int c = AnsiCompareText(a.Module, b.Module);
        // The comparison is strict, so a duplicate pair fails as well as a wrong order.
        EXPECT_TRUE(c < 0 || (c == 0 && AnsiCompareText(a.Id, b.Id) < 0)) << i;
    }
}

} // namespace
