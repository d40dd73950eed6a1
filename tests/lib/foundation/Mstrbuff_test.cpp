/*
 * Checks that a TMStrBuffer returns through Data and Length exactly what was added, in order, when
 * additions of one character, a string or a counted buffer cross its 64-character boundary.
 */
#include <gtest/gtest.h>

#include "lib/foundation/Mstrbuff.h"

namespace {

// Cycles through the 90 characters from '!' to 'z'. As 90 is no multiple of 64, characters 64
// places apart differ, so a block that is lost or swapped shows.
AnsiString Sequence(int n)
{
    AnsiString s;
    for (int i = 0; i < n; ++i)
        s += char('!' + i % 90);
    return s;
}

} // namespace

TEST(TMStrBuffer, StagingMovesOnlyWhenFullAndMoreFollows)
{
    const AnsiString expected = Sequence(65);
    TMStrBuffer b;
    for (int i = 0; i < 64; ++i)
        b.AddChar(expected[size_t(i)]);
    EXPECT_EQ(b.Length, 64);
    EXPECT_EQ(b.Data(), expected.substr(0, 64));
    b.AddChar(expected[64]);
    EXPECT_EQ(b.Length, 65);
    EXPECT_EQ(b.Data(), expected);
    EXPECT_EQ(b.Data(), expected) << "a second Data without additions";
    b.AddStr("xyz");
    EXPECT_EQ(b.Data(), expected + "xyz") << "adding after Data has moved the staged characters";
}

TEST(TMStrBuffer, PiecesOfAnyLengthKeepTheirOrder)
{
    // Pieces that straddle the 64-character boundary, fill it exactly, and span several areas.
    const int lengths[] = {1, 63, 64, 65, 127, 128, 200, 0, 3};
    AnsiString expected;
    TMStrBuffer b;
    int n = 0;
    for (int len : lengths) {
        // Starts n % 7 characters into the sequence but keeps the length at len: with n = 64 the
        // piece starts at its second character, '"'.
        const AnsiString piece = Sequence(len + n % 7).substr(size_t(n % 7));
        n += len;
        expected += piece;
        b.AddStr(piece);
        ASSERT_EQ(b.Length, int(expected.size()));
        ASSERT_EQ(b.Data(), expected) << "after a piece of " << len;
    }
}

TEST(TMStrBuffer, AddBuffCounts)
{
    TMStrBuffer b;
    const char text[] = "abc\0def";
    // A count of -1 takes the text up to its NUL, here three characters.
    b.AddBuff(text, -1);
    EXPECT_EQ(b.Length, 3);
    b.AddBuff(text + 4, 0);
    EXPECT_EQ(b.Length, 3);
    b.AddBuff(text + 4, 2);
    EXPECT_EQ(b.Data(), "abcde");
}

TEST(TMStrBuffer, ClearEmpties)
{
    TMStrBuffer b;
    EXPECT_EQ(b.Data(), "");
    EXPECT_EQ(b.Length, 0);
    b.AddStr(Sequence(150));
    b.Clear();
    EXPECT_EQ(b.Length, 0);
    EXPECT_EQ(b.Data(), "");
    b.AddChar('q');
    EXPECT_EQ(b.Data(), "q");
}
