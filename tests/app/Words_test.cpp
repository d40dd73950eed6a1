/*
 * Checks how TLJWords splits a text into fields at a separator and how its Error flag behaves.
 * Split returns the field count and starts afresh each time; Get then reads the fields by index.
 * Fixed cases pin down the edges, and generated texts are compared with a simple loop.
 */
#include "app/Words.h"

#include <gtest/gtest.h>

TEST(TLJWords, SplitsAtEverySeparator)
{
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
    // A separator ends a field and does not open another, so "a;b;" has two fields, ";" has one
    // empty field and "" has none.
    const Case cases[] = {
        {"a;;b", {"a", "", "b"}},
        {"a;b;", {"a", "b"}},
        {";a", {"", "a"}},
        {"", {}},
        {";", {""}},
        {"a;;", {"a", ""}},
    };
    TLJWords w;
    w.Separator = ';';
    for (const Case& c : cases) {
        ASSERT_EQ(w.Split(c.text), int(c.fields.size())) << c.text;
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(w.Get(int(i)), c.fields[i]) << c.text << " field " << i;
    }
}

TEST(TLJWords, ErrorFlagMarksAReadPastTheEndUntilTheNextSplit)
{
    TLJWords w;
    w.Separator = ';';
    w.Split("a;b");
    EXPECT_EQ(w.Get(1), "b");
    EXPECT_FALSE(w.Error);
    // Index -1 gives "" and leaves the flag as it was, whether clear or set; only reading past the
    // end sets it.
    EXPECT_EQ(w.Get(-1), "");
    EXPECT_FALSE(w.Error);
    EXPECT_EQ(w.Get(2), "");
    EXPECT_TRUE(w.Error);
    EXPECT_EQ(w.Get(-1), "");
    EXPECT_TRUE(w.Error);
    w.Split("c");
    EXPECT_FALSE(w.Error);
    EXPECT_EQ(w.Count(), 1);
}

// Texts longer than sixteen bytes, separators at every offset, as a plain walk splits them.
TEST(TLJWords, LongTextsSplitAsAPlainWalkDoes)
{
    TLJWords w;
    w.Separator = ';';
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    uint32_t seed = 29;
    for (int round = 0; round < 500; ++round) {
        std::string text(size_t(round % 70), 'x');
        for (char& c : text) {
            seed = seed * 1103515245u + 12345u;
            c = (seed >> 16) % 3 == 0 ? ';' : char('a' + (seed >> 20) % 26);
        }
        std::vector<std::string> expected;
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == ';') {
                expected.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        }
        // Only text left after the last separator makes a final field, as in the fixed cases.
        if (start < text.size())
            expected.push_back(text.substr(start));
        ASSERT_EQ(w.Split(text), int(expected.size())) << text;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(w.Get(int(i)), expected[i]) << text << " field " << i;
    }
}
