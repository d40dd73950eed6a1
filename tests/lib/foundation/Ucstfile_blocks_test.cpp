#include "lib/foundation/Ucstfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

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
