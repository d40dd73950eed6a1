#include "lib/foundation/Ucstfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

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

struct BlocksFixture : ::testing::Test {
    std::string path;

    BlocksFixture()
    {
        std::string tmpl = (fs::temp_directory_path() / "ucstblocks-XXXXXX").string();
        EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
        path = tmpl + "/text";
    }
    ~BlocksFixture() override { fs::remove_all(fs::path(path).parent_path()); }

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

// The pieces put together are the text from the position the file stood at; each but the last
// ends in a break and the next begins with a byte that is no break, whatever the block size.
TEST_F(BlocksFixture, PiecesEndWhereALineBegins)
{
    auto isBreak = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    std::mt19937 rng(4);
    for (int round = 0; round < 300; ++round) {
        std::string text = RandomText(rng, size_t(round % 50));
        if (round % 7 == 0)
            text += std::string(size_t(round), 'x') + "\r\n"; // a line longer than many blocks
        Write(text);
        const size_t skip = text.empty() ? 0 : size_t(round) % 3 % text.size();
        for (size_t blockSize : {1, 2, 3, 5, 8, 64}) {
            TMFile file(nullptr);
            file.SetPath(path);
            file.SetReadOnly(true);
            file.Open();
            file.SetPointer(skip);
            TMTextBlocks blocks(file, blockSize);
            std::string joined;
            std::string_view piece;
            bool last = false;
            int lastCount = 0;
            while (blocks.Next(piece, last)) {
                ASSERT_EQ(lastCount, 0) << "a piece after the last";
                if (!joined.empty()) {
                    ASSERT_TRUE(isBreak(joined.back()));
                    ASSERT_FALSE(piece.empty());
                    ASSERT_FALSE(isBreak(piece.front()));
                }
                if (last)
                    ++lastCount;
                else
                    ASSERT_FALSE(piece.empty());
                joined += piece;
            }
            EXPECT_EQ(lastCount, 1);
            EXPECT_EQ(joined, text.substr(skip)) << testing::PrintToString(text) << " block " << blockSize;
        }
    }
}

TEST_F(BlocksFixture, AnEmptyFileIsOneEmptyLastPiece)
{
    Write("");
    TMFile file(nullptr);
    file.SetPath(path);
    file.SetReadOnly(true);
    file.Open();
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
};

void PrintTo(const TLimitCase& c, std::ostream* os) { *os << c.name; }

class LineLimit : public BlocksFixture, public ::testing::WithParamInterface<TLimitCase> {};

const TLimitCase LimitCases[] = {
    {"LinesUpToTheLimit", "abc\r\nde\r\r\nf", 5, 0},
    {"ALongLineInTheMiddle", "ab\r\ncdefgh\r\nx", 5, 2},
    {"ALongLastLineWithoutEnd", "ab\r\n" + std::string(20, 'x'), 10, 2},
    // Line ends counted as the string list counts them: CR CR is two, CR LF one.
    {"LinesCountedAsTheListCountsThem", std::string("a\r\nb\r\rc\n\n\0", 10) + std::string(12, 'd'), 5, 7},
    // The hole of a sparse file reads as NUL bytes: line ends that never let a line begin.
    {"ARunOfNulBytes", "ab\n" + std::string(100, '\0') + "c", 10, 1},
};

} // namespace

// A line longer than the limit, with the line breaks after it, is refused wherever the borders
// between blocks fall, naming the file and the line; a text whose lines fit reads whole.
TEST_P(LineLimit, LongLineIsRefusedNamingTheLine)
{
    const TLimitCase& c = GetParam();
    Write(c.text);
    for (size_t blockSize : {1, 2, 3, 5, 64}) {
        TMFile file(nullptr);
        file.SetPath(path);
        file.SetReadOnly(true);
        file.Open();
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
            EXPECT_EQ(e.Message, "Line " + std::to_string(c.failingLine) + " of file \"" + path + "\" is longer than " +
                                     std::to_string(c.maxLine) +
                                     " bytes (with the line breaks after it); the file is not read.")
                << "block " << blockSize;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, LineLimit, ::testing::ValuesIn(LimitCases),
                         [](const ::testing::TestParamInfo<TLimitCase>& info) { return std::string(info.param.name); });

// A line without an end is refused after the limit and a block have been read, not at the end
// of the file: the reader never holds more.
TEST_F(BlocksFixture, ALineWithoutAnEndIsRefusedAtOnce)
{
    Write("PLU;1\r\n" + std::string(size_t(8) << 20, 'x'));
    TMFile file(nullptr);
    file.SetPath(path);
    file.SetReadOnly(true);
    file.Open();
    TMTextBlocks blocks(file, 4096, 65536);
    std::string_view piece;
    bool last = false;
    EXPECT_THROW(while (blocks.Next(piece, last)) {}, EReadError);
    EXPECT_LE(file.GetPointer(), 65536u + 2 * 4096u);
}
