/*
 * Checks the text routines: conversion between code page 1250, Unicode, UTF-8 and UTF-16, letter
 * case, Polish ordering, trimming and replacing, and numbers to and from text. Plain literals are
 * code page 1250 here, u8 literals are UTF-8. Most tests walk a table of inputs and use
 * SCOPED_TRACE or a streamed message to tell which row failed. The float tests depend on a
 * separator shared by the whole program, so their fixture puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlText.h"

namespace {

// UTF-8 literals stay UTF-8 whatever the execution character set.
std::string Utf8(const char8_t* s)
{
    // char8_t is a type of its own since C++20; reading it through char is allowed, as char may
    // alias other types.
    return reinterpret_cast<const char*>(s);
}

AnsiString AllBytes()
{
    AnsiString s;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end. Byte 0 is included, so the result must be handled by length and not as a C string.
    for (int b = 0; b < 256; ++b)
        s += static_cast<char>(b);
    return s;
}

// Both strings list the nine letters in the same order, so changing the case of one must give the
// other exactly.
constexpr const char* kPolishUpper = "ĄĆĘŁŃÓŚŹŻ";
constexpr const char* kPolishLower = "ąćęłńóśźż";

} // namespace

TEST(Cp1250, EveryByteRoundTripsThroughUnicodeUtf8AndUtf16)
{
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(UnicodeToCp1250(Cp1250ToUnicode(static_cast<unsigned char>(b))), b) << b;
    const AnsiString all = AllBytes();
    // The whole string goes through at once, so a zero byte in the middle must not cut it short.
    EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(all)), all);
    EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all);
}

TEST(Cp1250, TableMapsKnownBytes)
{
    // Bytes 0x81 and 0x98 have no character in the code page. They map to the control codes of the
    // same number, which lets every byte survive the round trip.
    const std::pair<unsigned char, char32_t> known[] = {
        { 0x41, U'A' },
        { 0x80, U'\u20AC' },
        { 0x81, U'\u0081' },
        { 0x8C, U'Ś' },
        { 0x8F, U'Ź' },
        { 0x98, U'\u0098' },
        { 0x9C, U'ś' },
        { 0xA3, U'Ł' },
        { 0xA5, U'Ą' },
        { 0xAF, U'Ż' },
        { 0xB9, U'ą' },
        { 0xBF, U'ż' },
        { 0xD3, U'Ó' },
        { 0xF1, U'ń' },
        { 0xFF, U'\u02D9' },
    };
    for (auto [b, u] : known)
        EXPECT_EQ(Cp1250ToUnicode(b), u) << int(b);
    EXPECT_EQ(Cp1250ToUtf8("Zażółć gęślą jaźń"), Utf8(u8"Zażółć gęślą jaźń"));
    EXPECT_EQ(AnsiToWide("Łódź"), u"Łódź");
    // ñ has the code 0xF1, but byte 0xF1 is ń in this code page. The answer has to be -1, not the
    // low byte of the code.
    EXPECT_EQ(UnicodeToCp1250(U'\u00F1'), -1);
}

TEST(Cp1250, MissingCharactersAndBrokenUtf8BecomeTheReplacement)
{
    // U+65E5 takes three UTF-8 bytes but is one valid character, so it costs one "?".
    EXPECT_EQ(Utf8ToCp1250(Utf8(u8"ą\u65E5ę")), "ą?ę");
    EXPECT_EQ(Utf8ToCp1250(Utf8(u8"x\U0001F600y"), '_'), "x_y");
    // Overlong "/", an encoded surrogate, a cut sequence: one replacement per byte.
    EXPECT_EQ(Utf8ToCp1250("a\xC0\xAF"
                           "b"),
        "a??b");
    // These three bytes encode the surrogate U+D800, which UTF-8 forbids, so none of them joins a
    // character and three marks come out.
    EXPECT_EQ(Utf8ToCp1250("\xED\xA0\x80"), "???");
    // 0xC5 announces a second byte that the text does not have.
    EXPECT_EQ(Utf8ToCp1250("z\xC5"), "z?");
    // In UTF-16 this character is a pair of units; the pair gives one mark, not two.
    EXPECT_EQ(WideToAnsi(u"a\U0001F600b"), "a?b");
    // A lone high surrogate must not swallow the letter after it. It is built from a number
    // because a literal may not name a surrogate.
    EXPECT_EQ(WideToAnsi(std::u16string(1, char16_t(0xD800)) + u"ż"), "?ż");
}

TEST(Cp1250Case, PolishLettersChangeCaseBothWays)
{
    EXPECT_EQ(AnsiUpperCase(kPolishLower), kPolishUpper);
    EXPECT_EQ(AnsiLowerCase(kPolishUpper), kPolishLower);
    EXPECT_EQ(AnsiUpperCase("zażółć gęślą jaźń"), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
    EXPECT_EQ(AnsiLowerCase("ŽLUŤOUČKÝ KŮŇ Ä"), "žluťoučký kůň ä");
    // ß, µ and the signs have no other case.
    EXPECT_EQ(AnsiUpperCase("ßµ×÷"), "ßµ×÷");
    // These signs are 0xD7 and 0xF7, 0x20 apart just like a capital and its small letter, so a
    // plain offset rule would turn one into the other.
    EXPECT_EQ(AnsiLowerCase("×÷"), "×÷");
    // The ASCII-only forms leave the Polish letters alone.
    EXPECT_EQ(UpperCase("łódź"), "łóDź");
    EXPECT_EQ(LowerCase("ŁÓDŹ"), "ŁÓdŹ");
}

TEST(Cp1250Case, CaseTablesAreInverseOfEachOther)
{
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        const unsigned char up = AnsiUpperChar(c), low = AnsiLowerChar(c);
        // Going up and back down must return the same byte. Two small letters sharing one capital
        // would fail here.
        if (up != c) {
            EXPECT_EQ(AnsiLowerChar(up), c) << b;
        }
        if (low != c) {
            EXPECT_EQ(AnsiUpperChar(low), c) << b;
        }
        // A byte may change in one direction at most: it is a capital, a small letter or neither.
        EXPECT_TRUE(up == c || low == c) << b;
    }
}

TEST(Cp1250Compare, PolishAlphabetOrder)
{
    // Each text sorts strictly before the next one, ignoring case.
    const char* ordered[] = {
        "",
        "-",
        "0",
        "9",
        "a",
        "á",
        "ą",
        "b",
        "c",
        "č",
        "ć",
        "d",
        "e",
        "ę",
        "f",
        "l",
        "ł",
        "m",
        "n",
        "ń",
        "o",
        "ó",
        "p",
        "s",
        "š",
        "ś",
        "t",
        "z",
        "ž",
        "ź",
        "ż",
    };
    // Written as i + 1 < size, which avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        SCOPED_TRACE(std::string(ordered[i]) + " < " + ordered[i + 1]);
        // The result is exactly -1 or 1, not just a number with the right sign.
        EXPECT_EQ(AnsiCompareText(ordered[i], ordered[i + 1]), -1);
        EXPECT_EQ(AnsiCompareText(ordered[i + 1], ordered[i]), 1);
        EXPECT_EQ(AnsiCompareStr(ordered[i], ordered[i + 1]), -1);
    }
    // Whole words: the letter decides before the accent of an earlier one.
    EXPECT_GT(AnsiCompareText("Łódź", "Lublin"), 0);
    // á is a variant of a, so b against c decides first.
    EXPECT_LT(AnsiCompareText("áb", "ac"), 0);
    // ą is a letter of its own after a. Were it only an accented a, "Ząbki" would come first, as b
    // precedes k.
    EXPECT_LT(AnsiCompareText("Zakopane", "Ząbki"), 0);
    EXPECT_LT(AnsiCompareText("Ząbki", "Żary"), 0);
    // Ź comes before Ż, and that settles it although r follows a.
    EXPECT_LT(AnsiCompareText("Źródło", "Żary"), 0);
    EXPECT_LT(AnsiCompareText("ab", "abc"), 0);
}

TEST(Cp1250Compare, CaseSensitivity)
{
    EXPECT_EQ(AnsiCompareText("ZAŻÓŁĆ", "zażółć"), 0);
    EXPECT_TRUE(AnsiSameText("Gęś", "GĘŚ"));
    EXPECT_FALSE(AnsiSameText("gęś", "ges"));
    EXPECT_EQ(AnsiCompareStr("łódź", "Łódź"), -1); // small before capital
    EXPECT_EQ(AnsiCompareStr("Łódź", "łódź"), 1);
    EXPECT_EQ(AnsiCompareStr("Ab", "ac"), -1); // the letters decide before the case
    EXPECT_EQ(AnsiCompareStr("żar", "żar"), 0);

    EXPECT_LT(CompareText("abc", "ABD"), 0);
    // "A" is 0x41 and "_" is 0x5F; folded to small letters, "a" (0x61) would come after it.
    EXPECT_LT(CompareText("a", "_"), 0); // folded to capitals
    EXPECT_TRUE(SameText("Abc", "aBC"));
    // CompareText and SameText fold ASCII letters only, so the Polish pair stays different.
    EXPECT_FALSE(SameText("ą", "Ą"));
    EXPECT_GT(CompareStr("a", "B"), 0);
    EXPECT_GT(CompareStr("\xFF", "a"), 0); // unsigned bytes
    EXPECT_LT(CompareStr("ab", "abc"), 0);
}

TEST(RtlStrings, TrimPosReplaceAll)
{
    // The length is given because the text starts with a zero byte, which would otherwise end it.
    // Trim removes that byte as a blank.
    const AnsiString padded = AnsiString("\0\t x y \r\n", 9);
    EXPECT_EQ(Trim(padded), "x y");
    EXPECT_EQ(TrimLeft(padded), "x y \r\n");
    EXPECT_EQ(TrimRight(padded), AnsiString("\0\t x y", 6));
    EXPECT_EQ(Trim(" \xA0 "), "\xA0"); // the no-break space is not a blank
    EXPECT_EQ(Trim("   "), "");

    // Positions count from 1, which leaves 0 free to mean not found; an empty search text also
    // gives 0.
    EXPECT_EQ(Pos("b", "abcb"), 2);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);

    // The first "aa" becomes "a", then the search goes on behind it with the last "a". Scanning
    // the replaced text again would shrink the result to "a".
    EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");
    EXPECT_EQ(ReplaceAll("a.b.c", ".", "::"), "a::b::c");
    // An empty search text matches nothing and leaves the text alone.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("xx", "x", "xx"), "xxxx");
}

TEST(RtlIntegers, AcceptedTexts)
{
    // The sign stands before the hex prefix, and the range is judged with the sign applied:
    // 0x80000000 is too big for an int by itself but fits as INT_MIN after a minus. Leading zeros
    // do not count towards the length.
    const std::pair<const char*, int> cases[] = {
        { "0", 0 },
        { " 42 ", 42 },
        { "\t5\r\n", 5 },
        { "+7", 7 },
        { "-0", 0 },
        { "007", 7 },
        { "999999999", 999999999 },
        { "0000000000123", 123 },
        { "-2147483648", INT_MIN },
        { "2147483647", INT_MAX },
        { "$7FFFFFFF", INT_MAX },
        { "0x1f", 31 },
        { "0XaB", 171 },
        { "-$10", -16 },
        { "-0x80000000", INT_MIN },
    };
    for (auto [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StrToInt(text), want);
        int v = 0;
        EXPECT_TRUE(TryStrToInt(text, v));
        EXPECT_EQ(v, want);
    }
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt64(" $7FFFFFFFFFFFFFFF"), INT64_MAX);
    // The 1 is widened before the shift; shifting a 32-bit int by 32 is undefined.
    EXPECT_EQ(StrToInt64("4294967296"), int64_t(1) << 32);
}

TEST(RtlIntegers, RejectedTexts)
{
    // "$80000000" and "$FFFFFFFF" are refused and not wrapped to negative numbers. Blanks may
    // surround a number but not stand inside it, as in "- 5".
    const char* bad[] = {
        "",
        "   ",
        "+",
        "-",
        "$",
        "0x",
        "2147483648",
        "-2147483649",
        "$80000000",
        "$FFFFFFFF",
        "1 2",
        "- 5",
        "+-1",
        "12a",
        "1.5",
        "1,5",
        "$G",
        "0x-1",
        "1e3",
        "\xB1",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        int v = 0;
        EXPECT_FALSE(TryStrToInt(text, v));
        EXPECT_EQ(StrToIntDef(text, -99), -99);
        EXPECT_THROW(StrToInt(text), EConvertError);
    }
    for (const char* text : { "9223372036854775808", "-9223372036854775809", "$10000000000000000" }) {
        int64_t v = 0;
        EXPECT_FALSE(TryStrToInt64(text, v)) << text;
        EXPECT_EQ(StrToInt64Def(text, 3), 3);
    }
    // One past INT_MAX but within 64 bits, so the default 3 is not used.
    EXPECT_EQ(StrToInt64Def("2147483648", 3), 2147483648LL);
    try {
        StrToInt(" 12a");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        // The message quotes the text as given, leading blank included.
        EXPECT_EQ(e.Message, "' 12a' is not a valid integer value");
    }
    EXPECT_THROW(StrToInt64("x"), EConvertError);
}

TEST(RtlIntegers, ToText)
{
    EXPECT_EQ(IntToStr(-17), "-17");
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    // The second argument is a minimum width: 255 is padded to "00FF", while a longer number is
    // not cut. A negative number shows its full 64 bits.
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0, 0), "0");
    EXPECT_EQ(IntToHex(0x1234ABCD, 2), "1234ABCD");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
}

// Every byte: the digits and both cases of a..f have their values, the bytes next to them none.
TEST(RtlIntegers, HexDigitValueOfEveryByte)
{
    const AnsiString digits = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        // Capitals are shifted by 32 to small letters, so both cases find the same place in the
        // digits, and that place is the value: "C" becomes "c" at 12.
        const size_t lower = digits.find(char(b >= 'A' && b <= 'Z' ? b + 32 : b));
        const int expected = lower == AnsiString::npos || c == '\0' ? -1 : int(lower);
        EXPECT_EQ(HexDigitValue(c), expected) << "byte " << b;
    }
}

// FormatSettings is shared by the whole program. TearDown also runs after a failed check, so a
// changed separator does not leak into later tests.
class RtlFloats : public ::testing::Test {
protected:
    void SetUp() override { saved_ = FormatSettings().DecimalSeparator; }
    void TearDown() override { FormatSettings().DecimalSeparator = saved_; }
    char saved_ = ',';
};

TEST_F(RtlFloats, FloatToStrUsesFifteenDigitsAndTheLocaleSeparator)
{
    FormatSettings().DecimalSeparator = ',';
    // Up to 15 digits before the separator are written out: 123456789012345 stays, while
    // 999999999999999.9 first rounds up to 16 digits and becomes "1E15". At the small end 1.25e-5
    // is still written out, but 1.23e-6 takes an exponent.
    const std::pair<long double, const char*> cases[] = {
        { 0.0L, "0" },
        { -0.0L, "0" },
        { 1.5L, "1,5" },
        { -0.25L, "-0,25" },
        { 0.1, "0,1" }, // a double keeps its short form
        { 0.1L, "0,1" },
        { 1.0L / 3, "0,333333333333333" },
        { 2.0L / 3, "0,666666666666667" },
        { 100.0L, "100" },
        { 123456789012345.0L, "123456789012345" },
        { 999999999999999.9L, "1E15" },
        { 1e15L, "1E15" },
        { 1.5e20L, "1,5E20" },
        { -1.5e20L, "-1,5E20" },
        { 1e-5L, "0,00001" },
        { 1.25e-5L, "0,0000125" },
        { 1e-7L, "1E-7" },
        { 1.23e-6L, "1,23E-6" },
        { std::numeric_limits<long double>::quiet_NaN(), "NAN" },
        { -std::numeric_limits<long double>::infinity(), "-INF" },
    };
    for (auto [value, want] : cases)
        EXPECT_EQ(FloatToStr(value), want) << want;
    // The separator is read at each call, so a change takes effect at once.
    FormatSettings().DecimalSeparator = '.';
    EXPECT_EQ(FloatToStr(-2.5L), "-2.5");
}

TEST_F(RtlFloats, StrToFloatAcceptsOnlyTheLocaleSeparator)
{
    FormatSettings().DecimalSeparator = ',';
    const std::pair<const char*, long double> good[] = {
        { "1,5", 1.5L }, { " -2,5e3 ", -2500.0L }, { ",5", 0.5L }, { "5,", 5.0L }, { "+1E-2", 0.01L },
        { "7", 7.0L }, { "0,1", 0.1L }, // full long double precision
        { "1e-5000", 0.0L }, // underflow is zero
    };
    for (auto [text, want] : good) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StrToFloat(text), want);
    }
    // An overflowing exponent is an error, unlike the underflow above. INF and nan are refused
    // too, although FloatToStr writes such names.
    const char* bad[] = { "", " ", "1.5", "1,2,3", ",", "e5", "1e", "1e+", "abc", "1 000", "INF", "nan",
        "0x10", "1e99999", "--1", "1,5 x" };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        long double v = 0;
        EXPECT_FALSE(TryStrToFloat(text, v));
        EXPECT_EQ(StrToFloatDef(text, 9.0L), 9.0L);
    }
    try {
        StrToFloat("1.5");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'1.5' is not a valid floating point value");
    }

    FormatSettings().DecimalSeparator = '.';
    EXPECT_EQ(StrToFloat("1.5"), 1.5L);
    EXPECT_THROW(StrToFloat("1,5"), EConvertError);
    long double v = 0;
    // A separator passed in wins over the shared one, which is "." at this point.
    EXPECT_TRUE(TryStrToFloat("2;25", v, ';'));
    EXPECT_EQ(v, 2.25L);
}

TEST_F(RtlFloats, TextRoundTripKeepsFifteenDigits)
{
    FormatSettings().DecimalSeparator = ',';
    for (double d : { 0.1, 1234.5678, -98765.4321e-3, 3.14159265358979, 1e300, 5e-324 }) {
        const long double back = StrToFloat(FloatToStr(d));
        // Compares the ratio, as the values run from 5e-324 to 1e300 and no fixed difference would
        // suit them. Rounding to 15 digits moves a value by at most 5 parts in 1e15, within the
        // limit.
        EXPECT_NEAR(double(back / d), 1.0, 1e-14) << d;
    }
}
