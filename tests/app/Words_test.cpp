#include "app/Words.h"

#include <gtest/gtest.h>

TEST(TLJWords, SplitsAtEverySeparator)
{
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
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
