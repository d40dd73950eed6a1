// The dictionary's text language: encoding, decoding with conditional blocks, conditions and
// formulas, and texts built to break the decoder.

#include <climits>

#include <gtest/gtest.h>

#include "lib/data/MLgTools.h"

namespace {

// One row of the encoding table. The name becomes part of the generated test name, so it must be
// unique in the table and hold just letters, digits or underscores.
struct EncodeCase {
    const char* name;
    WideString text;
    AnsiString encoded;
};

class TMLgToolsEncode : public testing::TestWithParam<EncodeCase> { };

TEST_P(TMLgToolsEncode, EncodesAndDecodesBack)
{
    const EncodeCase& c = GetParam();
    EXPECT_EQ(TMLgTools::EcodeStringNoPar(c.text), c.encoded);
    // Every line break comes back as CR LF; everything else comes back as it was.
    WideString expected;
    // A CR and an LF side by side, in either order, count as one break, so the second is skipped;
    // two equal characters are two breaks. "\n\r" thus expects one CR LF and "\r\r" expects two.
    for (size_t i = 0; i < c.text.size(); ++i) {
        const char16_t ch = c.text[i];
        if (ch == u'\r' || ch == u'\n') {
            expected += u"\r\n";
            if (i + 1 < c.text.size() && c.text[i + 1] == (ch == u'\r' ? u'\n' : u'\r'))
                ++i;
        } else {
            expected.push_back(ch);
        }
    }
    EXPECT_EQ(TMLgTools::DecodeString(c.encoded, 0), expected);
}

// The rows pin where escaping applies: 0x0F becomes \HEX000F, while 0x1F and "~" pass unchanged.
// Escapes work on UTF-16 units, so U+1F600 yields two, D83D and DE00. The Zero row builds its
// string by length because a literal starting with NUL would be read as empty.
INSTANTIATE_TEST_SUITE_P(Table, TMLgToolsEncode,
    testing::Values(EncodeCase { "Backslash", u"a\\b", "a\\\\b" },
        EncodeCase { "CrLf", u"x\r\ny", "x\\ENDLy" }, EncodeCase { "CrCr", u"\r\r", "\\ENDL\\ENDL" },
        EncodeCase { "LfCr", u"\n\r", "\\ENDL" }, EncodeCase { "LfLf", u"\n\n", "\\ENDL\\ENDL" },
        EncodeCase { "Tab", u"a\tb", "a\\TABb" }, EncodeCase { "Latin", u"é", "\\HEX00E9" },
        EncodeCase { "Polish", u"żółć", "\\HEX017C\\HEX00F3\\HEX0142\\HEX0107" },
        EncodeCase { "Zero", WideString(1, u'\0'), "\\HEX0000" }, EncodeCase { "One", u"\x01", "\\HEX0001" },
        EncodeCase { "Fifteen", u"\x0F", "\\HEX000F" }, EncodeCase { "PassThrough", u"\x1F~ A", "\x1F~ A" },
        EncodeCase { "Surrogates", u"\U0001F600", "\\HEXD83D\\HEXDE00" }),
    [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

struct DecodeCase {
    const char* name;
    AnsiString text;
    int arg;
    WideString expected;
};

class TMLgToolsDecode : public testing::TestWithParam<DecodeCase> { };

TEST_P(TMLgToolsDecode, Decodes)
{
    const DecodeCase& c = GetParam();
    EXPECT_EQ(TMLgTools::DecodeString(c.text, c.arg), c.expected);
}

// Branches are tried in order and the first that holds wins: 1 gives "plik", 3 fails the first
// test and gives "pliki", 7 fails both and takes \ELSE. 0 also satisfies A<5, hence "pliki".
const char kFiles[] = "Masz \\ARG \\IF(A==1)plik\\ELIF(A<5)pliki\\ELSE:plików\\ENDIF.";

// Malformed escapes have two outcomes. A \HEX with a wrong digit among its four is swallowed and
// decoding goes on, so \HEX00G1rest leaves "rest". An escape that is cut short or unknown ends the
// text, keeping what came before it.
INSTANTIATE_TEST_SUITE_P(Escapes, TMLgToolsDecode,
    testing::Values(DecodeCase { "HexLowerCase", "\\hex0041", 0, u"A" },
        DecodeCase { "HexBadDigit", "\\HEX00G1rest", 0, u"rest" },
        DecodeCase { "HexCutAtEnd", "ab\\HEX00", 0, u"ab" },
        DecodeCase { "HexBareAtEnd", "ab\\HEX", 0, u"ab" },
        DecodeCase { "UnknownEscapeStops", "abc\\Qdef", 0, u"abc" },
        DecodeCase { "LoneBackslashAtEnd", "abc\\", 0, u"abc" },
        DecodeCase { "EscapedBackslash", "\\\\ENDL", 0, u"\\ENDL" },
        DecodeCase { "EndlAnyCase", "a\\endLb\\tab", 0, u"a\r\nb\t" },
        DecodeCase { "NegativeArg", "\\ARG x", -5, u"-5 x" },
        DecodeCase { "SmallestArg", "\\arg", INT_MIN, u"-2147483648" },
        DecodeCase { "Cp1250Bytes", "zażółć", 0, u"zażółć" }),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// An unclosed block drops itself and the rest of the text. Keywords inside a nested block belong
// to that block: with A=1 the inner \ELSE adds "c", " d" follows and the outer \ELSE is skipped,
// giving "ac d". A backslash ends a condition that lacks its parenthesis; the condition fails and
// the \ENDIF found there closes the block, leaving " tail".
INSTANTIATE_TEST_SUITE_P(Conditionals, TMLgToolsDecode,
    testing::Values(DecodeCase { "One", kFiles, 1, u"Masz 1 plik." },
        DecodeCase { "Three", kFiles, 3, u"Masz 3 pliki." },
        DecodeCase { "Seven", kFiles, 7, u"Masz 7 plików." },
        DecodeCase { "ZeroTakesElif", kFiles, 0, u"Masz 0 pliki." },
        DecodeCase { "NoBranchHolds", "\\IF(A>1)s\\ENDIF", 1, u"" },
        DecodeCase { "NoEndif", "ok\\IF(A>1)s", 5, u"ok" },
        DecodeCase { "LowerCaseKeywords", "\\if(a=2)two\\else:other\\endif!", 2, u"two!" },
        DecodeCase { "BlanksInCondition", "\\IF( A >= 2 )y\\ELSE:n\\ENDIF", 2, u"y" },
        DecodeCase { "LineBreakInCondition", "\\IF(A\r\n<\t3)y\\ENDIF", 2, u"y" },
        DecodeCase { "NotEqualIsNoOperator", "\\IF(A<>1)y\\ELSE:n\\ENDIF", 5, u"n" },
        DecodeCase { "BareFormulaTrue", "\\IF(A)y\\ELSE:n\\ENDIF", -3, u"y" },
        DecodeCase { "BareFormulaFalse", "\\IF(A)y\\ELSE:n\\ENDIF", 0, u"n" },
        DecodeCase { "ParenthesesInCondition", "\\IF((A+1)*2=8)y\\ENDIF", 3, u"y" },
        DecodeCase { "NestedDecodedWithArg", "<\\IF(A>0)p\\IF(A>5)\\ARG\\ELSE:s\\ENDIF\\ENDIF>", 7, u"<p7>" },
        DecodeCase { "ElseInNestedDoesNotEndBranch", "\\IF(A=1)a\\IF(A=2)b\\ELSE:c\\ENDIF d\\ELSE:e\\ENDIF",
            1, u"ac d" },
        DecodeCase {
            "ElifSkipsNested", "\\IF(A=0)\\IF(1)x\\ELIF(1)y\\ENDIF\\ELIF(A=2)two\\ENDIF", 2, u"two" },
        DecodeCase { "EscapesInBranch", "\\IF(1)a\\ENDLb\\ENDIF", 0, u"a\r\nb" },
        DecodeCase { "BackslashInCondition", "\\IF(A\\ENDIF tail", 1, u" tail" }),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(TMLgToolsBlocks, EndPositionsOfBlocks)
{
    // The text has 39 characters. The outer condition starts at index 4, just past "\IF(", and
    // "tail" starts at 35, the end a closed block must report.
    const AnsiString text = "\\IF(A>1)x\\IF(1)y\\ENDIF\\ELSE:z\\ENDIFtail";
    int end = -1;
    // The chosen branch comes back undecoded, with its nested block still in it.
    EXPECT_EQ(TMLgTools::ExtractConditionalText(text, 4, 2, end), "x\\IF(1)y\\ENDIF");
    EXPECT_EQ(end, int(text.size()) - 4);
    EXPECT_EQ(TMLgTools::ExtractConditionalText(text, 4, 0, end), "z");
    TMLgTools::SkipConditionalText(text, 4, end);
    EXPECT_EQ(end, int(text.size()) - 4);

    // An unclosed block reports the length of the text, here 18, so a caller continuing from there
    // finds nothing left.
    TMLgTools::SkipConditionalText("\\IF(1)never closed", 4, end);
    EXPECT_EQ(end, 18);
    EXPECT_FALSE(TMLgTools::CheckCondition("A>1", 0, 5, end)); // no closing parenthesis
    EXPECT_EQ(end, 3);
    // The inner pair is matched first, so the parenthesis at index 5 closes the condition and the
    // end is 6, where "rest" begins.
    EXPECT_TRUE(TMLgTools::CheckCondition("(A)>1)rest", 0, 5, end));
    EXPECT_EQ(end, 6);
    // Skipping stops on the backslash and not past it, so the keyword there can still be read.
    TMLgTools::SkipCondition("A\\ENDIF", 0, end);
    EXPECT_EQ(end, 1);
}

// A block holds at most 100 directly nested blocks; the 101st makes it broken.
TEST(TMLgToolsBlocks, NestedBlocksPerLevelAreBounded)
{
    auto text = [](int nested) {
        AnsiString s = "<\\IF(1)";
        for (int k = 0; k < nested; ++k)
            s += "\\IF(0)x\\ENDIF";
        return s + "in\\ENDIF>";
    };
    EXPECT_EQ(TMLgTools::DecodeString(text(100), 0), u"<in>");
    EXPECT_EQ(TMLgTools::DecodeString(text(101), 0), u"<");
}

// Deep nesting must neither exhaust the stack nor take long: a block nested deeper than the
// limit counts as broken and ends the text.
TEST(TMLgToolsBlocks, DeepNestingIsBounded)
{
    auto nested = [](int depth) {
        AnsiString s = "pre";
        for (int k = 0; k < depth; ++k)
            s += "\\IF(1)";
        s += "x";
        for (int k = 0; k < depth; ++k)
            s += "\\ENDIF";
        return s + "post";
    };
    EXPECT_EQ(TMLgTools::DecodeString(nested(10), 0), u"prexpost");
    // The limit itself is still allowed; one level more loses the block and "post" with it.
    EXPECT_EQ(TMLgTools::DecodeString(nested(TMLgTools::MaxConditionalDepth), 0), u"prexpost");
    EXPECT_EQ(TMLgTools::DecodeString(nested(TMLgTools::MaxConditionalDepth + 1), 0), u"pre");
    const AnsiString hostile = nested(50000);
    EXPECT_EQ(TMLgTools::DecodeString(hostile, 0), u"pre");
    int end = 0;
    // Index 7 is the first condition: 3 characters of "pre" plus 4 of "\IF(". Skipping has to cope
    // with the same depth as decoding.
    TMLgTools::SkipConditionalText(hostile, 7, end);
    EXPECT_EQ(end, int(hostile.size()));
}

struct FormulaCase {
    const char* name;
    AnsiString formula;
    int arg;
    int expected;
};

class TMLgToolsFormula : public testing::TestWithParam<FormulaCase> { };

TEST_P(TMLgToolsFormula, Computes)
{
    const FormulaCase& c = GetParam();
    EXPECT_EQ(TMLgTools::ComputeFormula(c.formula, c.arg), c.expected);
}

// Joins the given number of ones with plus signs. The loop starts at 1 because the string already
// holds the first term.
AnsiString LongSum(int terms)
{
    AnsiString s = "1";
    for (int k = 1; k < terms; ++k)
        s += "+1";
    return s;
}

// A leading sign stands for "0-", so 2*-3 is 2*0-3 = -3 and -7%3 is 0-(7%3) = -1. A/-1 becomes
// 5/0-1, and a zero divisor makes the whole formula 0, not -1. Parentheses keep the sign with its
// number, so A/(-1) divides by -1. Results wrap to 32 bits: 65536*65536 leaves 0, and adding 7
// gives 7. A number too large for int counts as 0 without spoiling the rest.
INSTANTIATE_TEST_SUITE_P(Table, TMLgToolsFormula,
    testing::Values(FormulaCase { "Precedence", "2+3*4", 0, 14 },
        FormulaCase { "Parentheses", "(2+3)*4", 0, 20 }, FormulaCase { "TruncatingDivision", "7/2", 0, 3 },
        FormulaCase { "NegativeDivision", "-7/2", 0, -3 }, FormulaCase { "Remainder", "A%10", 23, 3 },
        FormulaCase { "RemainderSignOfDividend", "-7%3", 0, -1 },
        FormulaCase { "LeftToRight", "10-4-3", 0, 3 }, FormulaCase { "MixedStrengths", "2*3+4*5-a", 6, 20 },
        FormulaCase { "DivisionByZero", "5/0", 0, 0 }, FormulaCase { "RemainderByZero", "5%(A-A)", 9, 0 },
        FormulaCase { "SignAfterOperator", "2*-3", 0, -3 }, FormulaCase { "DoubleSign", "--3", 0, 0 },
        FormulaCase { "SignBeforeOperator", "-*3", 0, 0 }, FormulaCase { "OpenParenthesis", "(1", 0, 0 },
        FormulaCase { "ExtraParenthesis", "1)", 0, 0 }, FormulaCase { "Empty", "", 0, 0 },
        FormulaCase { "TrailingLetter", "12a", 0, 0 }, FormulaCase { "TrailingOperator", "1+", 0, 0 },
        FormulaCase { "NumberOutOfRangeIsZero", "2147483648+5", 0, 5 },
        FormulaCase { "LargestNumber", "2147483647", 0, INT_MAX },
        FormulaCase { "AdditionWraps", "2147483647+1", 0, INT_MIN },
        FormulaCase { "MultiplicationWraps", "65536*65536+7", 0, 7 },
        FormulaCase { "SubtractionWraps", "A-1", INT_MIN, INT_MAX },
        FormulaCase { "SmallestByMinusOne", "A/(-1)", INT_MIN, INT_MIN },
        FormulaCase { "SmallestRemainderMinusOne", "A%(0-1)", INT_MIN, 0 },
        FormulaCase { "SignActsAsZeroMinus", "A/-1", 5, 0 },
        FormulaCase { "HundredRecords", LongSum(100), 0, 100 },
        FormulaCase { "HundredAndOneRecords", LongSum(101), 0, 0 }),
    [](const testing::TestParamInfo<FormulaCase>& info) { return info.param.name; });

} // namespace
