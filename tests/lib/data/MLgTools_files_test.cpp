// The dictionary files: the entry form, the three file forms, the backup copy, safe replacement
// and the load codes of damaged scrambled files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "lib/data/MLgTools.h"
#include "lib/foundation/MFiError.h"
#include "lib/foundation/Ucstfile.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a directory of its own, so the files a test writes, and the count of files it
// leaves, do not depend on other tests.
class TMLgToolsFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X letters, so this must be an array that can be
        // changed, not a pointer to a literal.
        char pattern[] = "/tmp/mlgfilesXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // Removes subdirectories as well; the backup test makes one.
    void TearDown() override { fs::remove_all(dir); }

    AnsiString Path(const char* name) const { return (dir / name).string(); }

    // Binary mode keeps "\r\n" as it is, which the exact comparisons need. A file that cannot be
    // opened reads as an empty string.
    static AnsiString ReadAll(const AnsiString& path)
    {
        std::ifstream in(path, std::ios::binary);
        return AnsiString(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteAll(const AnsiString& path, const AnsiString& bytes)
    {
        // The stream is a temporary, closed at the end of the statement, so the bytes are in the
        // file when the next call reads it. Earlier contents are replaced.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Takes only lines that end in "\r\n": "a\r\nb" gives just "a". For files whose lines all end
    // that way, JoinLines restores the same bytes.
    static std::vector<AnsiString> SplitLines(const AnsiString& bytes)
    {
        std::vector<AnsiString> lines;
        size_t start = 0;
        for (size_t at; (at = bytes.find("\r\n", start)) != AnsiString::npos; start = at + 2)
            lines.push_back(bytes.substr(start, at - start));
        return lines;
    }
    static AnsiString JoinLines(const std::vector<AnsiString>& lines)
    {
        AnsiString out;
        for (const AnsiString& l : lines)
            out += l + "\r\n";
        return out;
    }

    /// A dictionary with entries that exercise every part of the entry form.
    static void Fill(TMLgTools& db)
    {
        // These three values and the number of entries below are repeated as literals in the tests
        // of the scrambled form, which also count on nine lines: five of header and four of
        // entries. A change here has to be made there too.
        db.SetProduct("Tavrel");
        db.SetVersion("1.2");
        db.SetLanguage("pl");
        // The texts have a line break, Polish letters and an é. The é matters because the form
        // with Polish letters as bytes leaves it as an escape.
        db.SetEncodedString("KSExpBuf", "Brak", true, false, true, "ctx here", true, mlgssU, true,
            TMLgTools::EcodeStringNoPar(u"Nieprawidłowy format\r\nlinia 2"), true,
            TMLgTools::EcodeStringNoPar(u"Zły format é"));
        db.SetEncodedString("Files", "N", true, true, false, "", true, mlgssL, true,
            "\\ARG \\IF(A=1)plik\\ELSE:plików\\ENDIF", true, "");
        // An entry without either text must still survive a round trip.
        db.SetEncodedString("Files", "Empty", true, false, false, "", true, mlgssE, true, "", true, "");
        // An escaped backslash, and the line end mark in both cases: only the upper-case one
        // splits a line of the file.
        db.SetEncodedString(
            "Other", "C", true, false, false, "", true, mlgssC, true, "a\\\\b", true, "\\endl\\ENDL");
    }
    // Flattens the entries, in index order, into strings that gtest can compare and print.
    // Positions 6 and 7 are the two texts, and the status is written as its number, so mlgssC
    // shows as "2".
    static std::vector<std::vector<AnsiString>> Dump(const TMLgTools& db)
    {
        std::vector<std::vector<AnsiString>> out;
        for (int i = 0; i < db.GetStringCount(); ++i) {
            AnsiString m, id, ctx, o, t;
            bool a, d;
            TMLgToolsStringStatus s;
            db.GetEncodedStringByIdx(i, m, id, a, d, ctx, s, o, t);
            out.push_back({ m, id, a ? "Y" : "N", d ? "Y" : "N", ctx, IntToStr(int(s)), o, t });
        }
        return out;
    }

    fs::path dir;
};

TEST_F(TMLgToolsFiles, EntryForm)
{
    // Names are normalised on writing: "m o" loses its blank and "1x" gets an underscore in front.
    // The context is trimmed, the text breaks after \ENDL with a new "@" line, and the empty
    // second text gets no ">" line.
    EXPECT_EQ(TMLgTools::EncodeStringForFile("m o", "1x", true, false, mlgssL, " c ", "a\\ENDLb", ""),
        "\\MODULE:mo \\STRING:_1x \\ARGUSED:Y \\DFM:N \\STATUS:L \\CONTEXT:c\r\n@a\\ENDL\r\n@b");
    // A status outside the known ones is written as N. The lower-case \endl does not break the
    // line, and an \ENDL at the very end opens no empty line after it.
    EXPECT_EQ(TMLgTools::EncodeStringForFile(
                  "m", "i", false, true, TMLgToolsStringStatus(9), "", "x\\endl", "y\\ENDLz\\ENDL"),
        "\\MODULE:m \\STRING:i \\ARGUSED:N \\DFM:Y \\STATUS:N \\CONTEXT:\r\n@x\\endl\r\n"
        ">y\\ENDL\r\n>z\\ENDL");
    // Raw line breaks and zero bytes would end a line of the file: they are written as the
    // escapes that decode to them, and inside the context as blanks.
    const AnsiString raw("a\r\nb\0c", 6);
    // The raw text was built with its length of 6, because the zero byte in it would otherwise end
    // it early.
    const AnsiString form = TMLgTools::EncodeStringForFile("m", "i", false, false, mlgssN, "x\ny", raw, "");
    EXPECT_EQ(form,
        "\\MODULE:m \\STRING:i \\ARGUSED:N \\DFM:N \\STATUS:N \\CONTEXT:x y\r\n"
        "@a\\HEX000D\\HEX000Ab\\HEX0000c");
    // The escapes change only the spelling: the written form and the raw text decode to the same
    // string.
    EXPECT_EQ(TMLgTools::DecodeString("a\\HEX000D\\HEX000Ab\\HEX0000c", 0), TMLgTools::DecodeString(raw, 0));
}

// Keys may come in any order and case, and a value ends where the next key begins. A missing flag
// reads as false, and an unknown status as N, though "xxu" still gives U. Without a module or
// string name the answer is false, but the part that was found is filled in.
TEST_F(TMLgToolsFiles, DecodeStringHeader)
{
    const struct {
        const char* line;
        bool ok;
        const char *module, *id;
        bool argUsed, dfm;
        TMLgToolsStringStatus status;
        const char* context;
    } cases[] = {
        { "\\MODULE:m \\STRING:i \\ARGUSED:Y \\DFM:Y \\STATUS:E \\CONTEXT: a b ", true, "m", "i", true, true,
            mlgssE, "a b" },
        { "  \\module:M1 \\dfm:no \\context:x\\string:s-t \\argused:yes", true, "M1", "st", true, false,
            mlgssN, "x" },
        { "\\MODULE:m \\STRING:i \\STATUS:x", true, "m", "i", false, false, mlgssN, "" },
        { "\\MODULE:m \\STRING:i \\STATUS:xxu \\ARGUSED:", true, "m", "i", false, false, mlgssU, "" },
        { "\\MODULE:m \\STRING:", false, "m", "", false, false, mlgssN, "" },
        { "\\STRING:i", false, "", "i", false, false, mlgssN, "" },
    };
    for (const auto& c : cases) {
        // The outputs start with values that no case expects to find unchanged, so a field the
        // decoder forgot to reset is noticed, on refused lines too.
        AnsiString module = "old", id = "old", context = "old";
        bool argUsed = true, dfm = true;
        TMLgToolsStringStatus status = mlgssC;
        EXPECT_EQ(TMLgTools::DecodeStringHeader(module, id, argUsed, dfm, status, context, c.line), c.ok)
            << c.line;
        EXPECT_EQ(module, c.module) << c.line;
        EXPECT_EQ(id, c.id) << c.line;
        EXPECT_EQ(argUsed, c.argUsed) << c.line;
        EXPECT_EQ(dfm, c.dfm) << c.line;
        EXPECT_EQ(status, c.status) << c.line;
        EXPECT_EQ(context, c.context) << c.line;
    }
}

TEST_F(TMLgToolsFiles, PolishLettersAsBytes)
{
    // Polish letters become one byte each, whatever the case of the escape: 0105 gives B9 and 017a
    // gives 9F. Three parts stay as they are: 00E9, which is no Polish letter, HEX0105 behind an
    // escaped backslash, and the escape that is cut short.
    EXPECT_EQ(TMLgTools::MakePLCharsAnsiInEncodedStr("\\HEX0105\\hex017a\\HEX00E9\\\\HEX0105\\HEX01"),
        "\xB9\x9F\\HEX00E9\\\\HEX0105\\HEX01");
}

TEST_F(TMLgToolsFiles, EmptyDictionary)
{
    TMLgTools db(nullptr);
    db.SetFilePath(Path("empty.lng"));
    db.SaveStringsToFile();
    // The open text leaves out empty header fields, so an empty dictionary is just the format
    // line. The scrambled form below writes all its header lines, since its reader expects them at
    // fixed places.
    EXPECT_EQ(ReadAll(db.FilePath()), "MLGXFileFormatOpenText\r\n");
    db.SetFileFormat(mlgffScrambled);
    db.SaveStringsToFile();
    EXPECT_EQ(ReadAll(db.FilePath()),
        "MLGXFileFormatScrambled\r\n\\PRODUCT:\r\n\\VERSION:\r\n\\LANGUAGE:\r\n\\STRINGS:0\r\n");
    int error = -1;
    // A count of 0 is valid: the load succeeds with code 0 and without entry lines.
    EXPECT_TRUE(db.LoadStringsFromFile(true, true, &error));
    EXPECT_EQ(error, 0);
}

TEST_F(TMLgToolsFiles, OpenTextFileContents)
{
    TMLgTools db(nullptr);
    db.SetFilePath(Path("pl.lng"));
    db.SetLanguage("pl");
    db.SetEncodedString("m", "i", true, false, false, "", true, mlgssN, true, "a\\ENDLb", true, "");
    db.SetEncodedString("m", "j", true, false, false, "", true, mlgssN, true, "\\HEX0105\\HEX00E9", true, "");
    db.SaveStringsToFile();
    // A blank line stands before each entry, a text with \ENDL takes two "@" lines, and the empty
    // second text leaves no line. Only the language is set, so product and version are missing
    // from the header.
    EXPECT_EQ(ReadAll(db.FilePath()),
        "MLGXFileFormatOpenText\r\n\\LANGUAGE:pl\r\n"
        "\r\n\\MODULE:m \\STRING:i \\ARGUSED:N \\DFM:N \\STATUS:N \\CONTEXT:\r\n@a\\ENDL\r\n@b\r\n"
        "\r\n\\MODULE:m \\STRING:j \\ARGUSED:N \\DFM:N \\STATUS:N \\CONTEXT:\r\n@\\HEX0105\\HEX00E9\r\n");
    // The same entry in the form with Polish letters as bytes: 0105 becomes the single byte B9
    // while 00E9 stays an escape.
    db.SetFileFormat(mlgffOpenTextPL);
    db.SaveStringsToFile();
    EXPECT_NE(ReadAll(db.FilePath()).find("@\xB9\\HEX00E9\r\n"), AnsiString::npos);
}

// The line writers that a program may call itself write what the saver writes.
TEST_F(TMLgToolsFiles, LineWritersMatchTheSaver)
{
    TMLgTools db(nullptr);
    Fill(db);
    db.SetFilePath(Path("saved.lng"));
    db.SetFileFormat(mlgffScrambled);
    db.SaveStringsToFile();

    TMFile file(nullptr);
    file.SetPath(Path("by-lines.lng"));
    file.Open();
    // Filled in by S_WriteHeader and then needed for each entry line, so the header has to be
    // written first.
    unsigned char headerChecksum = 0;
    db.S_WriteHeader(file, headerChecksum);
    // The checksum covers product, version, language and the number of entries, here the four of
    // Fill.
    EXPECT_EQ(headerChecksum, TMLgTools::S_CountHeaderChecksum("Tavrel", "1.2", "pl", 4));
    int index = 0;
    // The writer answers false for an index past the last entry, which ends the loop at 4. The key
    // is the default one because the saver above was not given another.
    while (db.S_WriteStringByIdx(file, headerChecksum, index, TMLgTools::DefaultScrambleKey))
        ++index;
    EXPECT_EQ(index, 4);
    // Closed before the comparison, so that the whole file can be read back.
    file.Close();
    EXPECT_EQ(ReadAll(Path("by-lines.lng")), ReadAll(Path("saved.lng")));
}

class TMLgToolsRoundTrip : public TMLgToolsFiles, public testing::WithParamInterface<TMLgToolsFileFormat> { };

TEST_P(TMLgToolsRoundTrip, SaveThenLoadGivesTheSameDictionary)
{
    TMLgTools db(nullptr);
    Fill(db);
    db.SetFilePath(Path("dict.lng"));
    db.SetFileFormat(GetParam());
    db.SaveStringsToFile();

    TMLgTools back(nullptr);
    back.SetFilePath(db.FilePath());
    back.SetFileFormat(GetParam());
    // An entry the file does not have. Loading with true as the first argument drops what was
    // there, so it must not appear in the result.
    back.SetEncodedString("Stale", "x", true, false, false, "", true, mlgssN, true, "", true, "");
    int error = -1;
    ASSERT_TRUE(back.LoadStringsFromFile(true, true, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(back.Product(), "Tavrel");
    EXPECT_EQ(back.Version(), "1.2");
    EXPECT_EQ(back.Language(), "pl");
    auto expected = Dump(db);
    auto actual = Dump(back);
    if (GetParam() == mlgffOpenTextPL) {
        // Polish letters come back as bytes; they decode to the same texts.
        for (size_t i = 0; i < expected.size() && i < actual.size(); ++i)
            for (size_t k : { size_t(6), size_t(7) }) {
                EXPECT_EQ(
                    TMLgTools::DecodeString(actual[i][k], 3), TMLgTools::DecodeString(expected[i][k], 3));
                // Once their decoded texts have matched, both are blanked, so that the comparison
                // below covers the remaining fields in this form too.
                actual[i][k] = expected[i][k] = "";
            }
    }
    // Compares the number of entries as well, which the loop above, stopping at the shorter list,
    // does not.
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TMLgToolsRoundTrip, testing::Values(mlgffOpenText, mlgffOpenTextPL, mlgffScrambled));

TEST_F(TMLgToolsFiles, OpenTextReaderIsLenient)
{
    const AnsiString path = Path("loose.lng");
    WriteAll(path,
        "junk MLGXfileformatOPENTEXT junk\n"
        "@lost before any header\r\n"
        "\\LANGUAGE:de DE\r\n"
        "  \\module:a \\string:b \\status:c\r\n"
        "@one\\ENDL\r\n"
        "random line\r\n"
        "@two\r\n"
        ">jeden\r\n"
        "\\LANGUAGE:fr\r\n"
        "\\MODULE: \\STRING:dropped\r\n"
        "@x\r\n"
        "\\MODULE:a \\STRING:c\r\n"
        ">last");
    TMLgTools db(nullptr);
    db.SetFilePath(path);
    // Matches "a" and "b" of the file without regard to case. The entry keeps its own spelling,
    // but its flags, context, status and texts are replaced by those of the file.
    db.SetEncodedString("A", "B", true, true, true, "old", true, mlgssL, true, "old", true, "old");
    db.SetEncodedString("z", "z", true, false, false, "", true, mlgssN, true, "keep", true, "");
    // With false as the first argument the entries are merged: "z", which is not in the file,
    // stays.
    ASSERT_TRUE(db.LoadStringsFromFile(false, true, nullptr));
    // The blank in "de DE" is dropped, and the second \LANGUAGE, which comes after an entry has
    // begun, is not taken.
    EXPECT_EQ(db.Language(), "deDE");
    auto d = Dump(db);
    // Three entries: the merged one, the new "a" "c" and the kept "z". The one without a module
    // name is left out together with its "@x" line.
    ASSERT_EQ(d.size(), 3u);
    // The two "@" lines join to one text, although a line that means nothing stands between them.
    EXPECT_EQ(d[0], (std::vector<AnsiString> { "A", "B", "N", "N", "", "2", "one\\ENDLtwo", "jeden" }));
    // The last line of the file has no line end and still counts.
    EXPECT_EQ(d[1], (std::vector<AnsiString> { "a", "c", "N", "N", "", "0", "", "last" }));
    EXPECT_EQ(d[2][6], "keep");

    WriteAll(path, "MLGXFileFormatScrambled\r\n");
    // A wrong or missing format line is answered with false, without an exception, and the entries
    // already there stay.
    EXPECT_FALSE(db.LoadStringsFromFile(false, false, nullptr));
    WriteAll(path, "");
    EXPECT_FALSE(db.LoadStringsFromFile(false, false, nullptr));
    EXPECT_EQ(db.GetStringCount(), 3);

    db.SetFilePath(Path("missing.lng"));
    // A missing file is an error and not a false answer, unlike a file with the wrong contents.
    EXPECT_THROW(db.LoadStringsFromFile(true, false, nullptr), EMFileError);
}

TEST_F(TMLgToolsFiles, BackupCopyBeforeSaving)
{
    TMLgTools db(nullptr);
    db.SetFilePath(Path("pl.lng"));
    db.SetBackupExtension(".bak");
    WriteAll(Path("pl.lng"), "previous contents");
    db.SaveStringsToFile();
    // The backup extension takes the place of the file's own: pl.lng is copied to pl.bak before
    // the new contents are written.
    EXPECT_EQ(ReadAll(Path("pl.bak")), "previous contents");
    EXPECT_EQ(ReadAll(Path("pl.lng")), "MLGXFileFormatOpenText\r\n");

    // A file that already bears the backup extension is not copied onto itself.
    db.SetFilePath(Path("pl.bak"));
    // Changes the contents, so the check below can tell the new file from the one before it.
    db.SetLanguage("pl");
    db.SaveStringsToFile();
    EXPECT_EQ(ReadAll(Path("pl.bak")), "MLGXFileFormatOpenText\r\n\\LANGUAGE:pl\r\n");

    // Without a backup extension nothing is copied.
    TMLgTools plain(nullptr);
    plain.SetFilePath(Path("de.lng"));
    WriteAll(Path("de.lng"), "x");
    plain.SaveStringsToFile();
    // Exactly pl.lng, pl.bak and de.lng: no backup of de.lng, and no helper file left behind by
    // any of the saves.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);

    // A backup that cannot be made stops the save before anything is written.
    fs::create_directory(Path("ro.bak"));
    db.SetFilePath(Path("ro.lng"));
    WriteAll(Path("ro.lng"), "old");
    // A directory already bears the backup's name, so the copy cannot be created as a file.
    EXPECT_THROW(db.SaveStringsToFile(), EFCreateError);
    EXPECT_EQ(ReadAll(Path("ro.lng")), "old");
}

TEST_F(TMLgToolsFiles, FailedSaveKeepsTheOldFile)
{
    TMLgTools db(nullptr);
    db.SetFilePath(Path("big.lng"));
    db.SetFileFormat(mlgffScrambled);
    WriteAll(Path("big.lng"), "old dictionary");
    // This entry fits, so the save gets past the first entry before it fails on the second.
    db.SetEncodedString("m", "a", true, false, false, "", true, mlgssN, true, "short", true, "");
    // The scrambled line holds the length in four digits, at most 9999. The 9990 letters alone
    // would fit, but with the entry's header line in front they do not.
    db.SetEncodedString(
        "m", "b", true, false, false, "", true, mlgssN, true, AnsiString(9990, 'x'), true, "");
    EXPECT_THROW(db.SaveStringsToFile(), EWriteError);
    EXPECT_EQ(ReadAll(Path("big.lng")), "old dictionary");

    // The open text has no such limit.
    db.SetFileFormat(mlgffOpenText);
    db.SaveStringsToFile();
    TMLgTools back(nullptr);
    back.SetFilePath(db.FilePath());
    ASSERT_TRUE(back.LoadStringsFromFile(true, false, nullptr));
    EXPECT_EQ(Dump(back), Dump(db));
}

TEST_F(TMLgToolsFiles, ScrambleKeyIsASetting)
{
    TMLgTools db(nullptr);
    Fill(db);
    db.SetFilePath(Path("k.lng"));
    db.SetFileFormat(mlgffScrambled);
    db.SetScrambleKey("AnotherKey");
    db.SaveStringsToFile();
    // The names are scrambled along with the texts, so a module name cannot be found in the file.
    EXPECT_EQ(ReadAll(db.FilePath()).find("KSExpBuf"), AnsiString::npos);

    TMLgTools back(nullptr);
    back.SetFilePath(db.FilePath());
    back.SetFileFormat(mlgffScrambled);
    int error = 0;
    EXPECT_FALSE(back.LoadStringsFromFile(true, true, &error));
    // Only some code is expected: which check notices the wrong key first depends on the two keys.
    EXPECT_NE(error, 0);
    back.SetScrambleKey("AnotherKey");
    EXPECT_TRUE(back.LoadStringsFromFile(true, true, &error));
    EXPECT_EQ(Dump(back), Dump(db));

    // The static operations accept any key, an empty one included.
    for (const AnsiString key : { "", "k", "LongerKeyThanTheBlock" }) {
        int e = -1;
        const AnsiString line = TMLgTools::S_Scramble(0x5A, 7, "\\MODULE:m \\STRING:i", key);
        // 14 bytes stand before the text: one checksum of the text, one of the header, eight
        // digits of index and four of length. With the 19 bytes of text that makes 33, at two
        // hexadecimal digits each 66.
        EXPECT_EQ(line.size(), 2 * (14 + 19u));
        EXPECT_EQ(TMLgTools::S_Descramble(e, 0x5A, 7, line, key), "\\MODULE:m \\STRING:i");
        EXPECT_EQ(e, 0);
    }
}

// Damaged scrambled files stop at the first bad line with its code; entries before it stay.
class TMLgToolsDamaged : public TMLgToolsFiles {
protected:
    void SetUp() override
    {
        // The base SetUp makes the directory that Path needs, so it has to run first.
        TMLgToolsFiles::SetUp();
        TMLgTools db(nullptr);
        Fill(db);
        db.SetFilePath(Path("s.lng"));
        db.SetFileFormat(mlgffScrambled);
        db.SaveStringsToFile();
        lines = SplitLines(ReadAll(db.FilePath()));
        ASSERT_EQ(lines.size(), 9u);
        headerChecksum
            = static_cast<unsigned char>(TMLgTools::S_CountHeaderChecksum("Tavrel", "1.2", "pl", 4));
    }
    /// Loads `damaged` and answers the code; `loaded` receives the entries read.
    int Load(const std::vector<AnsiString>& damaged, int* loaded = nullptr)
    {
        WriteAll(Path("s.lng"), JoinLines(damaged));
        TMLgTools db(nullptr);
        db.SetFilePath(Path("s.lng"));
        db.SetFileFormat(mlgffScrambled);
        int error = -1;
        const bool ok = db.LoadStringsFromFile(true, true, &error);
        // The answer and the code must agree in each case: true goes with 0 and false with any
        // other code.
        EXPECT_EQ(ok, error == 0);
        if (loaded)
            *loaded = db.GetStringCount();
        return error;
    }
    /// The last hexadecimal pair of entry line `line` set so that its text byte becomes `b`.
    AnsiString WithLastTextByte(int line, unsigned char b) const
    {
        const AnsiString& l = lines[size_t(line)];
        const size_t n = l.size() / 2;
        const AnsiString key = TMLgTools::DefaultScrambleKey;
        unsigned char previous = 0, current = 0;
        TMLgTools::S_HexStrToChar(previous, l[2 * n - 4], l[2 * n - 3]);
        TMLgTools::S_HexStrToChar(current, l[2 * n - 2], l[2 * n - 1]);
        // Each scrambled byte is the running XOR of the plain bytes so far, XORed with a key byte.
        // Taking the key byte off the last but one gives that running value.
        const unsigned char y = previous ^ static_cast<unsigned char>(key[(n - 2) % key.size()]);
        // Carries the running value on with the wanted byte and puts the key back on: a running
        // 0x30 with 'Q' (0x51) gives 0x61 before the key. Only the last byte can be changed this
        // way, as the running value feeds all bytes after it.
        const unsigned char out = (y ^ b) ^ static_cast<unsigned char>(key[(n - 1) % key.size()]);
        return l.substr(0, 2 * n - 2) + TMLgTools::S_CharToHexStr(out);
    }

    std::vector<AnsiString> lines;
    unsigned char headerChecksum = 0;
};

TEST_F(TMLgToolsDamaged, LoadCodes)
{
    auto with = [this](int index, const AnsiString& line) {
        auto copy = lines;
        copy[size_t(index)] = line;
        return copy;
    };
    // Keeps the first `keep` lines and cuts off the rest.
    auto without
        = [this](size_t keep) { return std::vector<AnsiString>(lines.begin(), lines.begin() + long(keep)); };
    int loaded = -1;

    EXPECT_EQ(Load(lines, &loaded), mlgdeNone);
    EXPECT_EQ(loaded, 4);
    EXPECT_EQ(Load(with(6, WithLastTextByte(6, 'Q')), &loaded), mlgdeTextChecksum);
    EXPECT_EQ(loaded, 1);
    // A zero byte in the text has its own code and is not reported as a wrong checksum.
    EXPECT_EQ(Load(with(6, WithLastTextByte(6, 0))), mlgdeText);
    auto moved = lines;
    // Both lines are intact in themselves, but each carries its index, so the entry with index 2
    // is refused in the place of index 1.
    std::swap(moved[6], moved[7]);
    EXPECT_EQ(Load(moved, &loaded), mlgdeIndex);
    EXPECT_EQ(loaded, 1);
    // The header line itself is well formed. The difference shows when the first entry is read, as
    // each entry line carries the header's checksum; so nothing is loaded.
    EXPECT_EQ(Load(with(1, "\\PRODUCT:Tavrol"), &loaded), mlgdeHeaderChecksum);
    EXPECT_EQ(loaded, 0);
    // A file cut off after its header, inside it or between entries gives the same code; entries
    // read before the cut are kept.
    EXPECT_EQ(Load(without(5)), mlgdeEndOfFile);
    EXPECT_EQ(Load(without(3)), mlgdeEndOfFile);
    EXPECT_EQ(Load(without(7), &loaded), mlgdeEndOfFile);
    EXPECT_EQ(loaded, 2);
    // A file with nothing in it is a bad header and not an early end.
    EXPECT_EQ(Load({}), mlgdeHeader);
    EXPECT_EQ(Load(with(0, "MLGXFileFormatOpenText")), mlgdeHeader);
    EXPECT_EQ(Load(with(2, "VERSION:1.2")), mlgdeHeader);
    EXPECT_EQ(Load(with(4, "\\STRINGS:-1")), mlgdeHeader);
    EXPECT_EQ(Load(with(4, "\\STRINGS:four")), mlgdeHeader);
    // One digit too many leaves half a byte; "00" on the next line is shorter than the 14 bytes
    // before a text; and a text of 10000 bytes is more than the four length digits can tell.
    EXPECT_EQ(Load(with(5, lines[5] + "0")), mlgdeLineLength);
    EXPECT_EQ(Load(with(5, "00")), mlgdeLineLength);
    EXPECT_EQ(Load(with(5, AnsiString(2 * (14 + 10000), '0'))), mlgdeLineLength);
    AnsiString badHex = lines[5];
    badHex[7] = 'G';
    EXPECT_EQ(Load(with(5, badHex)), mlgdeHexDigit);

    // Header keys in any case, and more entry lines than the count: the extras are not read.
    auto extra = lines;
    // The checksum is taken over the header's values, so keys written in another case do not upset
    // it.
    extra[0] = "mlgxfileformatscrambled";
    extra[1] = "\\product:Tavrel";
    extra[4] = "\\strings: 4 ";
    extra.push_back(lines[5]);
    extra.push_back("garbage");
    EXPECT_EQ(Load(extra, &loaded), mlgdeNone);
    EXPECT_EQ(loaded, 4);
}

TEST_F(TMLgToolsDamaged, FieldChecksOfALine)
{
    const AnsiString key = TMLgTools::DefaultScrambleKey;
    // A block built by hand: scramble arbitrary plain bytes the way the writer does.
    auto scramble = [&key](const AnsiString& block) {
        // The running XOR the other way round from WithLastTextByte: "ab" (0x61, 0x62) gives 0x61
        // and then 0x03, each XORed with its key byte. It does not check the block, so wrong
        // digits and lengths can be put in.
        AnsiString line;
        unsigned char chained = 0;
        for (size_t i = 0; i < block.size(); ++i) {
            chained ^= static_cast<unsigned char>(block[i]);
            line += TMLgTools::S_CharToHexStr(chained ^ static_cast<unsigned char>(key[i % key.size()]));
        }
        return line;
    };
    const AnsiString text = "\\MODULE:m \\STRING:i";
    const char sum = char(TMLgTools::S_CountChecksum(text));
    const char hc = char(headerChecksum);
    // A block is the text's checksum, the header's checksum, eight index digits, four length
    // digits and the text. Each bad case spoils one of these and leaves the others right, so its
    // code can only come from that field. A blank among the digits is refused, and a length of 18
    // for 19 bytes counts as a bad text.
    const struct {
        const char* name;
        AnsiString block;
        int code;
    } cases[] = {
        { "Good", AnsiString(1, sum) + hc + "00000000" + "0019" + text, mlgdeNone },
        { "IndexDigit", AnsiString(1, sum) + hc + "0000000x" + "0019" + text, mlgdeIndexDigit },
        { "LengthDigit", AnsiString(1, sum) + hc + "00000000" + "00 9" + text, mlgdeLengthDigit },
        { "LengthField", AnsiString(1, sum) + hc + "00000000" + "0018" + text, mlgdeText },
        { "Checksum", AnsiString(1, char(sum ^ 1)) + hc + "00000000" + "0019" + text, mlgdeTextChecksum },
    };
    for (const auto& c : cases) {
        int error = -1;
        const AnsiString form = TMLgTools::S_Descramble(error, headerChecksum, 0, scramble(c.block), key);
        EXPECT_EQ(error, c.code) << c.name;
        // With an error the result is empty, so a caller cannot take a damaged text for a good
        // one.
        EXPECT_EQ(form.empty(), c.code != 0) << c.name;
    }

    // An entry form without a name is refused on loading.
    auto noName = lines;
    // Scrambled with the right checksum and index, so the line passes the checks before it and
    // fails only for the missing string name.
    noName[5] = TMLgTools::S_Scramble(headerChecksum, 0, "\\MODULE:m\r\n@text", key);
    EXPECT_EQ(Load(noName), mlgdeNoName);
    // A negative index is written as 0. The part compared is the eight index bytes: it begins
    // after the two checksum bytes, four digits, and is 16 digits long.
    EXPECT_EQ(TMLgTools::S_Scramble(0, -5, "", "k").substr(4, 16),
        TMLgTools::S_Scramble(0, 0, "", "k").substr(4, 16));
}

} // namespace
