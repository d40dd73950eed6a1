#include "lib/foundation/Ucstfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/RtlExceptions.h"

namespace fs = std::filesystem;

namespace {

// Random texts over an alphabet of line breaks, plain bytes and bytes that differ from a break
// only in one bit (0x8D, 0x8A, 0x0C, 0x0E, 0x01, 0x80), which a word-at-a-time search could take
// for a break.
std::string RandomText(std::mt19937& rng, size_t size)
{
    static const char alphabet[] = {'a', 'b', '\r', '\n', '\0', char(0x8D), char(0x8A), '\x0C', '\x0E', '\x01',
                                    char(0x80), ';'};
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
    std::string text(size, ' ');
    for (char& c : text)
        c = alphabet[pick(rng)];
    return text;
}

// The lines of `text` as the string list's file reading gives them: CR, LF and NUL each end a
// line, except an LF right after a CR; a last line without a break counts when not empty.
std::vector<std::string> ListLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n' && c != '\0')
            current += c;
        else if (!(c == '\n' && i > 0 && text[i - 1] == '\r'))
            lines.push_back(std::exchange(current, std::string()));
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

// The lines of `text` as ReadLine with CR LF delimiters gives them: a break takes each of CR, LF
// and NUL at most once. With `last`, an empty line whose break reaches the end is no line.
std::vector<std::string> ReadLineLines(std::string_view text, bool last)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n' && text[i] != '\0')
            ++i;
        const size_t lineEnd = i;
        std::string taken;
        while (i < text.size() && (text[i] == '\r' || text[i] == '\n' || text[i] == '\0')
               && taken.find(text[i]) == std::string::npos)
            taken += text[i++];
        if (i < text.size() || lineEnd > start || !last)
            lines.emplace_back(text.substr(start, lineEnd - start));
    }
    return lines;
}

struct BlocksFixture : ::testing::Test {
    std::string path;

    BlocksFixture()
    {
        std::string tmpl = (fs::temp_directory_path() / "ucstblocks-XXXXXX").string();
        EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
        path = tmpl + "/text";
    }
    ~BlocksFixture() override { fs::remove_all(fs::path(path).parent_path()); }

    // Opens the fixture's file for reading into `file`.
    void OpenText(TMFile& file) const
    {
        file.SetPath(path);
        file.SetReadOnly(true);
        file.Open();
    }

    void Write(const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
};

} // namespace

TEST(TMTextBlocks, FindBreakFindsTheFirstCrLfOrNul)
{
    std::mt19937 rng(29);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = RandomText(rng, round % 40);
        // Every start, so that the eight-byte steps meet the breaks at every offset.
        for (size_t from = 0; from <= text.size(); ++from) {
            size_t expected = from;
            while (expected < text.size() && text[expected] != '\r' && text[expected] != '\n' && text[expected] != '\0')
                ++expected;
            const char* found = TMTextBlocks::FindBreak(text.data() + from, text.data() + text.size());
            ASSERT_EQ(size_t(found - text.data()), expected) << testing::PrintToString(text) << " from " << from;
        }
    }
}

// The pieces put together are the text from the position the file stood at, and each piece split
// into lines on its own gives the lines of the whole text, as the string list's reading and as
// ReadLine split it, whatever the block size: pieces end between two lines, also inside a run of
// empty lines, never between a CR and an LF.
TEST_F(BlocksFixture, PiecesEndBetweenTwoLines)
{
    std::mt19937 rng(4);
    for (int round = 0; round < 300; ++round) {
        std::string text = RandomText(rng, size_t(round % 50));
        if (round % 7 == 0)
            text += std::string(size_t(round), 'x') + "\r\n"; // a line longer than many blocks
        Write(text);
        const size_t skip = text.empty() ? 0 : size_t(round) % 3 % text.size();
        const std::string_view rest = std::string_view(text).substr(skip);
        for (size_t blockSize : {1, 2, 3, 5, 8, 64}) {
            TMFile file(nullptr);
            OpenText(file);
            file.SetPointer(skip);
            TMTextBlocks blocks(file, blockSize);
            std::string joined;
            std::vector<std::string> listLines, readLines;
            std::string_view piece;
            bool last = false;
            int lastCount = 0;
            while (blocks.Next(piece, last)) {
                ASSERT_EQ(lastCount, 0) << "a piece after the last";
                if (last)
                    ++lastCount;
                else
                    ASSERT_FALSE(piece.empty());
                joined += piece;
                for (std::string& line : ListLines(piece))
                    listLines.push_back(std::move(line));
                for (std::string& line : ReadLineLines(piece, last))
                    readLines.push_back(std::move(line));
            }
            const std::string where = testing::PrintToString(text) + " block " + std::to_string(blockSize);
            EXPECT_EQ(lastCount, 1);
            ASSERT_EQ(joined, rest) << where;
            EXPECT_EQ(listLines, ListLines(rest)) << where;
            EXPECT_EQ(readLines, ReadLineLines(rest, true)) << where;
        }
    }
}

// The two splitters above are those of the file's own readers.
TEST_F(BlocksFixture, SplittersReadAsTheFileReaders)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        const std::string text = RandomText(rng, size_t(round % 40));
        Write(text);
        TStringList list;
        TMFile::ReadStringsFromFile(path, &list, 64);
        std::vector<std::string> listed;
        for (int i = 0; i < list.Count(); ++i)
            listed.push_back(list.Get(i));
        EXPECT_EQ(listed, ListLines(text)) << testing::PrintToString(text);

        TMFile file(nullptr);
        OpenText(file);
        std::vector<std::string> read;
        for (AnsiString line; file.ReadLine(line, "\r\n");)
            read.push_back(line);
        EXPECT_EQ(read, ReadLineLines(text, true)) << testing::PrintToString(text);
    }
}

TEST_F(BlocksFixture, AnEmptyFileIsOneEmptyLastPiece)
{
    Write("");
    TMFile file(nullptr);
    OpenText(file);
    TMTextBlocks blocks(file, 4);
    std::string_view piece = "x";
    bool last = false;
    ASSERT_TRUE(blocks.Next(piece, last));
    EXPECT_TRUE(piece.empty());
    EXPECT_TRUE(last);
    EXPECT_FALSE(blocks.Next(piece, last));
}

namespace {

struct TLimitCase {
    const char* name;
    std::string text;
    size_t maxLine;
    int failingLine; ///< 0: read whole
    const char* refusal; ///< what the refusal says after the file's name
};

void PrintTo(const TLimitCase& c, std::ostream* os) { *os << c.name; }

class LineLimit : public BlocksFixture, public ::testing::WithParamInterface<TLimitCase> {};

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

const TLimitCase LimitCases[] = {
    {"LinesUpToTheLimit", "abcde\r\nde\r\r\nf", 5, 0, ""},
    {"ALongLineInTheMiddle", "ab\r\ncdefgh\r\nx", 5, 2, "is longer than 5 bytes"},
    {"ALongLastLineWithoutEnd", "ab\r\n" + std::string(20, 'x'), 10, 2, "is longer than 10 bytes"},
    // Line ends counted as the string list counts them: CR CR is two, CR LF one.
    {"LinesCountedAsTheListCountsThem", std::string("a\r\nb\r\rc\n\n\0", 10) + std::string(12, 'd'), 5, 7, "is longer than 5 bytes"},
    // Empty lines are lines, however many: their breaks are no part of the line before them.
    {"ManyEmptyLinesCrLf", "ab\r\n" + Repeat("\r\n", 100) + "cd\r\n", 5, 0, ""},
    {"ManyEmptyLinesLf", "ab\n" + Repeat("\n", 100) + "cd", 5, 0, ""},
    {"ManyEmptyLinesCr", "ab\r" + Repeat("\r", 100) + "cd\r", 5, 0, ""},
    {"ManyEmptyLinesAtTheStart", Repeat("\r\n", 100) + "ab", 5, 0, ""},
    {"ALongLineAfterEmptyLinesCrLf", "ab\r\n" + Repeat("\r\n", 100) + "cdefgh\r\n", 5, 102, "is longer than 5 bytes"},
    {"ALongLineAfterEmptyLinesLf", "ab\n" + Repeat("\n", 100) + "cdefgh", 5, 102, "is longer than 5 bytes"},
    // The hole of a sparse file reads as NUL bytes: line ends without end; a few are empty lines.
    {"NulBytesUpToTheLimit", "ab\n" + std::string(10, '\0') + "c", 10, 0, ""},
    {"ARunOfNulBytes", "ab\n" + std::string(100, '\0') + "c", 10, 1, "is followed by more than 10 NUL bytes"},
    // LF CR LF CR ... cannot be cut between two lines as both readers count them.
    {"ARunOfLfCrBreaks", "ab\r\ncd" + Repeat("\n\r", 50) + "e", 10, 2, "is followed by more than 10 bytes of LF CR line breaks"},
};

} // namespace

// A line whose own bytes are longer than the limit is refused wherever the borders between blocks
// fall, naming the file and the line; a text whose lines fit reads whole, any number of empty lines
// among them.
TEST_P(LineLimit, LongLineIsRefusedNamingTheLine)
{
    const TLimitCase& c = GetParam();
    Write(c.text);
    for (size_t blockSize : {1, 2, 3, 5, 64}) {
        TMFile file(nullptr);
        OpenText(file);
        TMTextBlocks blocks(file, blockSize, c.maxLine);
        std::string joined;
        std::string_view piece;
        bool last = false;
        try {
            while (blocks.Next(piece, last))
                joined += piece;
            EXPECT_EQ(c.failingLine, 0) << "read whole with block " << blockSize;
            EXPECT_EQ(joined, c.text);
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message, "Line " + std::to_string(c.failingLine) + " of file \"" + path + "\" " + c.refusal +
                                     "; the file is not read.")
                << "block " << blockSize;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, LineLimit, ::testing::ValuesIn(LimitCases),
                         [](const ::testing::TestParamInfo<TLimitCase>& info) { return std::string(info.param.name); });

// A run of empty lines far longer than the limit is handed out as it is read, never held whole.
TEST_F(BlocksFixture, EmptyLinesAreHandedOutAsTheyAreRead)
{
    for (const char* lineEnd : {"\r\n", "\n"}) {
        Write("PLU;1\r\n" + Repeat(lineEnd, 1 << 20) + "PLU;2\r\n");
        TMFile file(nullptr);
        OpenText(file);
        TMTextBlocks blocks(file, 4096, 65536);
        std::string_view piece;
        bool last = false;
        size_t total = 0;
        size_t largest = 0;
        while (blocks.Next(piece, last)) {
            total += piece.size();
            largest = std::max(largest, piece.size());
        }
        EXPECT_EQ(total, size_t(file.GetSize()));
        EXPECT_LE(largest, 2 * 4096u);
    }
}

// A line without an end is refused after the limit and a block have been read, not at the end
// of the file: the reader never holds more.
TEST_F(BlocksFixture, ALineWithoutAnEndIsRefusedAtOnce)
{
    Write("PLU;1\r\n" + std::string(size_t(8) << 20, 'x'));
    TMFile file(nullptr);
    OpenText(file);
    TMTextBlocks blocks(file, 4096, 65536);
    std::string_view piece;
    bool last = false;
    EXPECT_THROW(while (blocks.Next(piece, last)) {}, EReadError);
    EXPECT_LE(file.GetPointer(), 65536u + 2 * 4096u);
}
