/*
 * Checks how TKodWazony takes a 13-character code apart by a layout. The first two characters
 * choose the layout, and each later letter says what stands at its place: S a code digit, G a
 * group digit. Parse returns whether the code fits and leaves the pieces in the object's fields,
 * which a later Parse overwrites or clears.
 */
#include "app/Wazony.h"

#include <gtest/gtest.h>

#include "platform/rtl/RtlExceptions.h"

namespace {

class TKodWazonyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Formats.Add("27SSSSSxxxxxx");
        Formats.Add("28GGSSSSxxxxx");
        Formats.Add("28SSSSSSSSSSS"); // same prefix: never used
        Formats.Add("29SSS");         // too short
    }
    TStringList Formats;
};

TEST_F(TKodWazonyTest, TakesCodeApartByFirstLayoutOfItsPrefix)
{
    TKodWazony k(&Formats);
    ASSERT_TRUE(k.Parse("2700123456789"));
    EXPECT_EQ(k.Prefix, "27");
    EXPECT_EQ(k.CodeDigits, "00123");
    // CodeNumber is CodeDigits without leading zeros, while CodeDigitCount still counts all five
    // places.
    EXPECT_EQ(k.CodeNumber, "123");
    EXPECT_EQ(k.CodeDigitCount, 5);
    EXPECT_EQ(k.GroupDigits, "");
    EXPECT_EQ(k.FixedPart, "");
    EXPECT_EQ(k.ZeroedCode, "0000000000000");

    // Under "28GGSSSSxxxxx" the places after "28" are 12, then 0004. A group of "12" shows that
    // the later layout with the same prefix was not taken.
    ASSERT_TRUE(k.Parse("2812000456789"));
    EXPECT_EQ(k.GroupDigits, "12");
    EXPECT_EQ(k.CodeDigits, "0004");
    EXPECT_EQ(k.CodeNumber, "4");
    EXPECT_EQ(k.CodeDigitCount, 4);
}

TEST_F(TKodWazonyTest, QuestionMarksEndTheFixedPart)
{
    TKodWazony k(&Formats);
    ASSERT_TRUE(k.Parse("2700123??????"));
    EXPECT_EQ(k.FixedPart, "2700123");
    // The seven characters before the first "?" are kept and zeros fill the code up to 13.
    EXPECT_EQ(k.ZeroedCode, "2700123000000");
}

TEST_F(TKodWazonyTest, AllZeroCodeDigitsGiveEmptyNumber)
{
    TKodWazony k(&Formats);
    ASSERT_TRUE(k.Parse("2700000456789"));
    EXPECT_EQ(k.CodeDigits, "00000");
    EXPECT_EQ(k.CodeNumber, "");
}

TEST_F(TKodWazonyTest, WrongLengthOrUnknownPrefixClearsResults)
{
    TKodWazony k(&Formats);
    // A good parse comes first, so that there are results for the failing ones to clear.
    ASSERT_TRUE(k.Parse("2700123456789"));
    for (const char* code : {"270012345678", "27001234567890", "2600123456789", ""}) {
        EXPECT_FALSE(k.Parse(code)) << code;
        EXPECT_EQ(k.Prefix, "") << code;
        EXPECT_EQ(k.CodeDigits, "") << code;
        EXPECT_EQ(k.CodeDigitCount, 0) << code;
    }
}

TEST_F(TKodWazonyTest, MissingLayoutsAndShortLayoutRaise)
{
    TKodWazony none;
    try {
        none.Parse("2700123456789");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "TKodWazony: formaty ważone nie zainicjowane!");
    }
    TKodWazony k(&Formats);
    // The short layout raises only when a code with its prefix is parsed; the other tests use the
    // same list without trouble.
    EXPECT_THROW(k.Parse("2900123456789"), ERangeError);
    // Formats given to Parse replace the stored ones.
    TStringList other;
    other.Add("26GSxxxxxxxxx");
    EXPECT_TRUE(k.Parse("2612345678901", nullptr, &other));
    EXPECT_EQ(k.Formats, &other);
    EXPECT_EQ(k.GroupDigits, "1");
}

} // namespace
