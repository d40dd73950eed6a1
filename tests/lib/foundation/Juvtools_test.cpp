/*
 * Exercises the text, number, path, colour and message-box helpers by feeding them literal inputs
 * and comparing the exact results, error texts included. Larger groups are tables: either gtest
 * parameters, where one test body runs per entry, or local Row arrays walked in a loop. The
 * helpers read process-wide settings (decimal separator, message language, database literal form,
 * message-box hooks), so a test that changes one must put it back, or later tests see the changed
 * value. Small guard objects do this for the first three, while the hook tests restore by hand.
 * Exceptions are turned into plain strings, so type and message are checked in one comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "lib/foundation/Juverror.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/win/WinDialogs.h"
#include "platform/rtl/RtlExceptions.h"

namespace {

// Sets a locale decimal separator for one test and restores the previous one.
class DecimalSeparatorGuard {
public:
    // The old separator is copied in the initializer list, which runs before the body overwrites
    // the setting. Assigning FSaved in the body after the change would save the new value instead.
    explicit DecimalSeparatorGuard(char separator) : FSaved(FormatSettings().DecimalSeparator)
    {
        FormatSettings().DecimalSeparator = separator;
    }
    // Runs on any exit from the scope, including the early return of a failed ASSERT, so the
    // setting cannot leak into the next test.
    ~DecimalSeparatorGuard() { FormatSettings().DecimalSeparator = FSaved; }

private:
    char FSaved;
};

// Switches the message language for one scope. EMException::Language is static, so the change
// affects each message built until the guard is destroyed. Nested guards unwind correctly because
// they are destroyed in reverse order.
class LanguageGuard {
public:
    explicit LanguageGuard(int language) : FSaved(EMException::Language) { EMException::Language = language; }
    ~LanguageGuard() { EMException::Language = FSaved; }

private:
    int FSaved;
};

// Selects the form of database literal for one scope through the static TxTools::DBLiterals. It
// must outlive the ToDBField call whose result depends on it.
class DBLiteralsGuard {
public:
    explicit DBLiteralsGuard(int form) : FSaved(TxTools::DBLiterals) { TxTools::DBLiterals = form; }
    ~DBLiteralsGuard() { TxTools::DBLiterals = FSaved; }

private:
    int FSaved;
};

// Runs f and reduces the outcome to one string. A plain Exception gives just its message, a
// differently named class gives "<Class> message", so comparing with a bare message also pins the
// class. A call that returns normally gives "<no exception>", which matches no expected message.
// Exceptions outside these two handlers pass through and fail the test in gtest.
AnsiString MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMException&) {
        // Handled ahead of the general handler, so an EMException is reported by this fixed marker
        // and its own text is never compared.
        return "<EMException>";
    } catch (const Exception& e) {
        if (std::string_view(e.ClassName()) != "Exception")
            return AnsiString("<") + e.ClassName() + "> " + e.Message;
        return e.Message;
    }
    return "<no exception>";
}

} // namespace

// --- editing and extracting ---

struct EditCase {
    // Becomes the last part of the gtest test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    // Deferred on purpose: the table is built when tests are registered, but the call under test
    // runs inside the test body, where a failure is attributed to its own case.
    std::function<AnsiString()> run;
    const char* expected;
};

class TxToolsEdit : public testing::TestWithParam<EditCase> {};

TEST_P(TxToolsEdit, GivesTheNewText) { EXPECT_EQ(GetParam().run(), GetParam().expected); }

// Indexes are zero-based. An insert index that is negative or at or past the end appends. A
// negative start differs by method: DelCharsFrom(-3, 2) starts at 0 and still removes two
// characters, giving "cdef", while ExtractFrom(-2, 5) spends two of its count before the text and
// returns the remaining three, "abc". In padding, a minimum above the maximum wins, so
// PadLeft('0', 5, 3) gives five characters. The DelControlCodes literal is split after \x7F and
// \x1F because the following c and d would otherwise be read as hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, TxToolsEdit,
    testing::Values(
        EditCase{"InsStrInside", [] { return TxTools("abc").InsStr(1, "xy"); }, "axybc"},
        EditCase{"InsStrPastEndAppends", [] { return TxTools("abc").InsStr(10, "x"); }, "abcx"},
        EditCase{"InsStrAtLengthAppends", [] { return TxTools("abc").InsStr(3, "x"); }, "abcx"},
        EditCase{"InsCharNegativeAppends", [] { return TxTools("abc").InsChar(-1, 'x'); }, "abcx"},
        EditCase{"InsStrIntoEmpty", [] { return TxTools("").InsStr(0, "x"); }, "x"},
        EditCase{"CharNo2StrReplaces", [] { return TxTools("abc").CharNo2Str(1, "XY"); }, "aXYc"},
        EditCase{"CharNo2StrNegativeAppends", [] { return TxTools("abc").CharNo2Str(-1, "x"); }, "abcx"},
        EditCase{"CharNo2Char", [] { return TxTools("abc").CharNo2Char(2, 'Z'); }, "abZ"},
        EditCase{"Chars2StrRemovesWithEmpty", [] { return TxTools("a-b-c").Chars2Str('-', ""); }, "abc"},
        EditCase{"Chars2StrExpands", [] { return TxTools("a-b").Chars2Str('-', "--"); }, "a--b"},
        EditCase{"Chars2Char", [] { return TxTools("a-b-c").Chars2Char('-', '+'); }, "a+b+c"},
        EditCase{"AnyChar2Str", [] { return TxTools("a,b;c").AnyChar2Str(",;", "<>"); }, "a<>b<>c"},
        EditCase{"AnyChar2Char", [] { return TxTools("a,b;c").AnyChar2Char(",;", ' '); }, "a b c"},
        EditCase{"Chars2CharsUnpairedStays", [] { return TxTools("abc").Chars2Chars("ab", "x"); }, "xbc"},
        EditCase{"Chars2CharsFirstOccurrenceWins", [] { return TxTools("aab").Chars2Chars("aab", "xyz"); }, "xxz"},
        EditCase{"Chars2CharsIsNotChained", [] { return TxTools("ab").Chars2Chars("ab", "ba"); }, "ba"},
        EditCase{"Str2StrFirstOnly", [] { return TxTools("aaa").Str2Str("a", "b", false); }, "baa"},
        EditCase{"Str2StrIgnoreCaseAscii", [] { return TxTools("xABy").Str2Str("ab", "-", true); }, "x-y"},
        EditCase{"Str2StrAbsentUnchanged", [] { return TxTools("abc").Str2Str("z", "y", false); }, "abc"},
        EditCase{"DelCharsFromMiddle", [] { return TxTools("abcdef").DelCharsFrom(1, 2); }, "adef"},
        EditCase{"DelCharsFromNegativeIndex", [] { return TxTools("abcdef").DelCharsFrom(-3, 2); }, "cdef"},
        EditCase{"DelCharsFromPastEnd", [] { return TxTools("abc").DelCharsFrom(3, 2); }, "abc"},
        EditCase{"DelCharsFromRunsOver", [] { return TxTools("abcdef").DelCharsFrom(4, 100); }, "abcd"},
        EditCase{"DelCharsFromZeroCount", [] { return TxTools("abc").DelCharsFrom(0, 0); }, "abc"},
        EditCase{"DelCharNo", [] { return TxTools("abc").DelCharNo(0); }, "bc"},
        EditCase{"ExtractFromNegative", [] { return TxTools("abcdef").ExtractFrom(-2, 5); }, "abc"},
        EditCase{"ExtractFromNegativeEatsCount", [] { return TxTools("abcdef").ExtractFrom(-5, 5); }, ""},
        EditCase{"ExtractFromShortAtEnd", [] { return TxTools("abcdef").ExtractFrom(4, 5); }, "ef"},
        EditCase{"ExtractFromPastEnd", [] { return TxTools("abc").ExtractFrom(3, 1); }, ""},
        EditCase{"DelChars", [] { return TxTools("a b c").DelChars(' '); }, "abc"},
        EditCase{"DelAnyChar", [] { return TxTools("12-34 5").DelAnyChar("0123456789"); }, "- "},
        EditCase{"DelAnyOtherChar", [] { return TxTools("12-34 5").DelAnyOtherChar("0123456789"); }, "12345"},
        EditCase{"DelAnyOtherCharEmptySet", [] { return TxTools("abc").DelAnyOtherChar(""); }, ""},
        EditCase{"DelControlCodes", [] { return TxTools("a\tb\x7F" "c\x1F" "dą").DelControlCodes(); }, "abcdą"},
        EditCase{"PadLeftRaisesMaximum", [] { return TxTools("12").PadLeft('0', 5, 3); }, "00012"},
        EditCase{"PadLeftKeepsLast", [] { return TxTools("abcdef").PadLeft(' ', 0, 3); }, "def"},
        EditCase{"PadLeftNegativeMinimum", [] { return TxTools("ab").PadLeft('*', -4, 5); }, "ab"},
        EditCase{"PadRightKeepsFirst", [] { return TxTools("abcdef").PadRight(' ', 0, 3); }, "abc"},
        EditCase{"PadRightFills", [] { return TxTools("ab").PadRight('.', 4, 10); }, "ab.."},
        EditCase{"FromHexNUpper", [] { return TxTools::FromHexN(31, 4, true); }, "001F"},
        EditCase{"FromHexNLowerKeepsLowDigits", [] { return TxTools::FromHexN(0x12ABCDEF, 3, false); }, "def"},
        EditCase{"FromHexNCapsAtEight", [] { return TxTools::FromHexN(0xFFFFFFFF, 12, true); }, "FFFFFFFF"},
        EditCase{"FromHexNZeroDigits", [] { return TxTools::FromHexN(5, 0, true); }, ""},
        EditCase{"FromHexNNegativeDigits", [] { return TxTools::FromHexN(5, -1, true); }, ""}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(TxTools, OperationsLeaveTheHeldTextUnchanged)
{
    // Being const, t can only call methods that return a new text. The results are dropped with a
    // cast to void, since only the held value matters here.
    const TxTools t("abc");
    (void)t.InsStr(0, "x");
    (void)t.DelCharsFrom(0, 2);
    (void)t.Chars2Char('a', 'b');
    EXPECT_EQ(t.Value(), "abc");
}

// --- hexadecimal ---

TEST(TxTools, HexDigitsRoundTripAndTheOkFlagLatches)
{
    // Only the low four bits count: 0x1A is reduced to 0xA, which gives 'A'.
    EXPECT_EQ(TxTools::Hex2Char(0x1A, true), 'A');
    EXPECT_EQ(TxTools::Hex2Char(0xF, false), 'f');

    // The flag is passed by reference and only ever cleared by a bad digit, so a caller can decode
    // a run of digits and test it once at the end. It must be set to true before the run begins.
    bool ok = true;
    EXPECT_EQ(TxTools::Char2Hex('b', ok), 11);
    EXPECT_EQ(TxTools::Char2Hex('F', ok), 15);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TxTools::Char2Hex('g', ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TxTools::Char2Hex('5', ok), 0) << "a cleared flag yields 0 at once";

    // Set again by hand, because the decoding calls never raise a cleared flag themselves.
    ok = true;
    // Only the first N characters are looked at: "001F" is decoded and the "zz" behind it does not
    // matter.
    EXPECT_EQ(TxTools("001Fzz").ToHexN(4, ok), 0x1Fu);
    EXPECT_TRUE(ok);
    // N is 12 but the text has only ten characters. It passes because N is first lowered to 8, so
    // "DEADBEEF" is read and "01" ignored.
    EXPECT_EQ(TxTools("DEADBEEF01").ToHexN(12, ok), 0xDEADBEEFu) << "N above 8 counts as 8";
    EXPECT_TRUE(ok);
    // One bad digit voids the whole result. The digits read before it are not returned as a
    // partial value.
    EXPECT_EQ(TxTools("00g1").ToHexN(4, ok), 0u);
    EXPECT_FALSE(ok);

    ok = true;
    EXPECT_EQ(TxTools("1F").ToHexN(4, ok), 0u) << "shorter than N";
    EXPECT_FALSE(ok);
    // "1F" is valid for N = 2, so the 0 comes solely from the flag left false by the previous
    // call.
    EXPECT_EQ(TxTools("1F").ToHexN(2, ok), 0u) << "cleared on entry";

    ok = true;
    // Asking for no digits is a success with value 0, not an error.
    EXPECT_EQ(TxTools("1F").ToHexN(0, ok), 0u);
    EXPECT_TRUE(ok);
}

// --- searching and counting ---

TEST(TxTools, FindStrRulesAndAsciiOnlyFolding)
{
    const TxTools t("abcABCabc");
    EXPECT_EQ(t.FindStr("abc", false, 0), 0);
    // The start index is where the search begins, but the result still counts from the beginning
    // of the text. From 1, the exact match is at 6, and ignoring case finds "ABC" at 3 first.
    EXPECT_EQ(t.FindStr("abc", false, 1), 6);
    EXPECT_EQ(t.FindStr("abc", true, 1), 3);
    // From index 7 only "bc" is left, too short for a match.
    EXPECT_EQ(t.FindStr("abc", false, 7), -1);
    // An empty text is found at the start index itself, as long as that lies inside the text. At
    // 9, the length, the answer is already -1.
    EXPECT_EQ(t.FindStr("", false, 4), 4);
    EXPECT_EQ(t.FindStr("", false, 9), -1);
    EXPECT_EQ(TxTools("ab").FindStr("abc", false, 0), -1);
    EXPECT_EQ(TxTools("ą").FindStr("Ą", true, 0), -1) << "only the ASCII letters fold";
    EXPECT_FALSE(TxTools("żółw").ContainsStr("ŻÓŁW", true));
    EXPECT_TRUE(TxTools("Zebra").ContainsStr("zEB", true));
    // A high byte must not fold onto an ASCII letter.
    EXPECT_EQ(TxTools("\xC1").FindStr("a", true, 0), -1);
}

TEST(TxTools, CharAndSetSearches)
{
    // Positions: ';' is at 2, ',' at 5, and the six letters fill the rest. The "Other" methods
    // invert the set, so FindAnyOtherChar with the letters stops at the ';'.
    const TxTools t("ab;cd,ef");
    EXPECT_EQ(t.FindChar(';', 0), 2);
    EXPECT_EQ(t.FindChar(';', 3), -1);
    EXPECT_EQ(t.FindAnyChar(",;", 3), 5);
    EXPECT_EQ(t.FindAnyOtherChar("abcdef", 0), 2);
    EXPECT_EQ(TxTools("aaa").FindAnyOtherChar("a", 0), -1);
    EXPECT_TRUE(t.ContainsChar('d'));
    EXPECT_FALSE(t.ContainsAnyChar("xyz"));
    EXPECT_TRUE(TxTools("Name_1").ContainsAnyOtherChar("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The set is unordered and may repeat characters: "ANaemN" covers N, a, m and e, so nothing is
    // left over.
    EXPECT_FALSE(TxTools("Name").ContainsAnyOtherChar("ANaemN"));
    // With an empty set any character would count as other, so false here follows from the text
    // having no characters.
    EXPECT_FALSE(TxTools("").ContainsAnyOtherChar(""));
    EXPECT_EQ(t.CountChar('d'), 1);
    EXPECT_EQ(t.CountAnyChar(",;"), 2);
    EXPECT_EQ(t.CountAnyOtherChar(",;"), 6);
}

TEST(TxTools, CountStrIsNonOverlapping)
{
    // After a match the search resumes behind it: matches at 0 and 2 give 2, where overlapping
    // ones would give 3.
    EXPECT_EQ(TxTools("aaaa").CountStr("aa", false), 2);
    EXPECT_EQ(TxTools("aAaA").CountStr("a", true), 4);
    EXPECT_EQ(TxTools("ab").CountStr("abc", false), 0);
    // An empty text counts as 0 occurrences, although FindStr reports it as found at the start
    // index.
    EXPECT_EQ(TxTools("abc").CountStr("", false), 0);
}

TEST(TxTools, FindCharNotContained)
{
    // Seeded with a value the search does not return here, so both a written result and an
    // untouched one can be recognised.
    char c = 'x';
    // The search starts at code 1. Zero is never offered, so even an empty text yields \x01.
    EXPECT_TRUE(TxTools("").FindCharNotContained(c));
    EXPECT_EQ(c, '\x01');
    // Codes 1, 2 and 4 are used, so the lowest gap, 3, is returned and not the code after the
    // highest one.
    EXPECT_TRUE(TxTools("\x01\x02\x04").FindCharNotContained(c));
    EXPECT_EQ(c, '\x03');

    AnsiString all;
    // The counter is an int because a char could not go past 255 to end the loop. The text then
    // holds each code from 1 to 255, leaving nothing to find.
    for (int code = 1; code <= 255; ++code)
        all += char(code);
    c = 'x';
    EXPECT_FALSE(TxTools(all).FindCharNotContained(c));
    // On failure the output argument keeps its old value, so callers must test the return value
    // before using it.
    EXPECT_EQ(c, 'x');
}

// --- comparing ---

TEST(TxTools, CompareIsUnsignedAndFoldsPolishLetters)
{
    // Unlike FindStr, which folds only ASCII letters, Compare also folds the Polish ones. The two
    // must not be swapped for each other in case-insensitive code.
    EXPECT_EQ(TxTools("Ą").Compare("ą", true), 0);
    EXPECT_NE(TxTools("Ą").Compare("ą", false), 0);
    EXPECT_GT(TxTools("\xE9").Compare("a", false), 0) << "bytes count as unsigned";
    EXPECT_LT(TxTools("ab").Compare("abc", false), 0);
    // Only the first two characters are compared, so the differing x and C do not count.
    EXPECT_EQ(TxTools("abx").NCompare("ABC", 2, true), 0);
    EXPECT_GT(TxTools("abx").NCompare("ABC", 2, false), 0);
    EXPECT_LT(TxTools("ab").NCompare("abc", 3, false), 0) << "a shorter text ends there";
    EXPECT_EQ(TxTools("abc").NCompare("xyz", 0, false), 0);
    // The offset applies to the held text only: from index 2, four characters "ŻÓŁw" are matched
    // against the start of the argument.
    EXPECT_EQ(TxTools("xxŻÓŁwy").NCompareFrom(2, "żółw", 4, true), 0);
    EXPECT_GT(TxTools("xxb").NCompareFrom(2, "a", 1, false), 0);
}

// --- words and fields ---

TEST(TxTools, SelectWordMergesSeparatorRuns)
{
    // Leading and trailing separators produce no empty words. An index past the last word returns
    // an empty text with no other signal, unlike SelectWordEx with its notFound flag.
    const TxTools t("  one   two  ");
    EXPECT_EQ(t.SelectWord(0, " "), "one");
    EXPECT_EQ(t.SelectWord(1, " "), "two");
    EXPECT_EQ(t.SelectWord(2, " "), "");
    EXPECT_EQ(TxTools("a,;b;c").SelectWord(1, ",;"), "b");
    // Without separators nothing can split the text, so the whole of it is word 0.
    EXPECT_EQ(TxTools("a b").SelectWord(0, ""), "a b");
}

TEST(TxTools, SelectWordExKeepsEmptyFields)
{
    struct Row {
        const char* text;
        const char* separators;
        int n;
        const char* field;
        bool notFound;
    };
    // In ";a;;b" fields 0 and 2 are empty but present. With ";," as separators, the ";," in "a;,b"
    // ends one field, so b is field 1. In "a;;,b" the first ';' ends a, and the following ";,"
    // ends an empty field, so b is field 2. "a;" has an empty field 1, while "a" has none, and an
    // empty text does not even have field 0.
    const Row rows[] = {
        {";a;;b", ";", 0, "", false}, {";a;;b", ";", 1, "a", false}, {";a;;b", ";", 2, "", false},
        {";a;;b", ";", 3, "b", false}, {";a;;b", ";", 4, "", true},  {"a", ";", 1, "", true},
        {"a;", ";", 1, "", false},     {"a;,b", ";,", 1, "b", false}, {"a;;,b", ";,", 1, "", false},
        {"a;;,b", ";,", 2, "b", false}, {"", ";", 0, "", true},
    };
    for (const Row& r : rows) {
        // Starts as the opposite of the expected answer, so the check fails if the call forgets to
        // set the flag.
        bool notFound = !r.notFound;
        EXPECT_EQ(TxTools(r.text).SelectWordEx(r.n, notFound, r.separators), r.field)
            << r.text << " field " << r.n;
        EXPECT_EQ(notFound, r.notFound) << r.text << " field " << r.n;
    }
}

TEST(TxTools, ParseLineFieldsSkipsOnlyATrailingEmptyField)
{
    TStringList list;
    // A leftover entry shows that the list is emptied before the fields are added: with "old"
    // kept, Count would be 5.
    list.Add("old");
    // Five fields by SelectWordEx rules, but the empty one after the last ';' is dropped. The
    // empty ones at the start and in the middle stay.
    EXPECT_EQ(TxTools(";a;;b;").ParseLineFields(&list, ';'), 4);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[0], "");
    EXPECT_EQ(list[1], "a");
    EXPECT_EQ(list[2], "");
    EXPECT_EQ(list[3], "b");
    EXPECT_EQ(TxTools("").ParseLineFields(&list, ';'), 0);
}

// --- decimal numbers inside texts ---

TEST(TxTools, DecodeSubStringToUnsignedInt)
{
    struct Row {
        const char* buffer;
        int start, count;
        bool ok;
        uint32_t value;
    };
    // The whole range must consist of digits: "12a" fails for three characters and passes for two.
    // A range of length 0 succeeds with value 0. 4294967295 is the largest accepted value.
    const Row rows[] = {
        {"12a", 0, 3, false, 0},        {"12a", 0, 2, true, 12},
        {"12a", 2, 2, false, 0},        {"123", 1, 0, true, 0},
        {"4294967295", 0, 10, true, 4294967295u},
        {"4294967296", 0, 10, false, 0}, // does not fit 32 bits: refused, not wrapped
        {"99999999999", 0, 11, false, 0},
    };
    for (const Row& r : rows) {
        // A nonzero seed proves that a refused text sets the output to 0 and does not leave it as
        // it was.
        uint32_t value = 77;
        EXPECT_EQ(TxTools::DecodeSubStringToUnsignedInt(value, r.start, r.count, r.buffer,
                                                        int(std::strlen(r.buffer))),
                  r.ok)
            << r.buffer << " " << r.start << "+" << r.count;
        EXPECT_EQ(value, r.value) << r.buffer;
    }
}

TEST(TxTools, EncodeUnsignedIntToSubString)
{
    // A writable array is needed, since the digits are written in place. Arguments are start,
    // count, buffer and value: 7 in three places from index 1 becomes "007". No terminator is
    // added, so the x characters behind the field survive.
    char buffer[] = "xxxxxx";
    EXPECT_TRUE(TxTools::EncodeUnsignedIntToSubString(1, 3, buffer, 7));
    EXPECT_STREQ(buffer, "x007xx");
    // 12 needs two digits and the field has one. The call refuses before writing, so the buffer is
    // still the same on the next line.
    EXPECT_FALSE(TxTools::EncodeUnsignedIntToSubString(0, 1, buffer, 12));
    EXPECT_STREQ(buffer, "x007xx");
    EXPECT_TRUE(TxTools::EncodeUnsignedIntToSubString(0, 2, buffer, 0));
    EXPECT_STREQ(buffer, "0007xx");
}

TEST(TxTools, SubStringToUnsignedIntRaisesInTheLanguage)
{
    EXPECT_EQ(TxTools("ab0042").SubStringToUnsignedInt(2, 4), 42u);
    // The Polish text is expected with no guard in place, so this check relies on the language
    // being at its default when the test starts.
    EXPECT_EQ(MessageOf([] { TxTools("12a").SubStringToUnsignedInt(0, 3); }),
              "[TxTools::SubStringToUnsignedInt] Zły format analizowanego tekstu");
    LanguageGuard english(1);
    // The range reaches one character past the end of "12". It is reported as a format error and
    // not clipped to the "2" that exists.
    EXPECT_EQ(MessageOf([] { TxTools("12").SubStringToUnsignedInt(1, 2); }),
              "[TxTools::SubStringToUnsignedInt] Invalid text format");
}

// --- conversions ---

TEST(TxTools, NoPlFoldsTheEighteenLettersOnly)
{
    // Eighteen means nine letters in both cases. Accented letters outside that set, such as é,
    // come back unchanged.
    EXPECT_EQ(TxTools("Zażółć gęślą jaźń").NoPl(), "Zazolc gesla jazn");
    EXPECT_EQ(TxTools("ĄĆĘŁŃÓŚŹŻ").NoPl(), "ACELNOSZZ");
    EXPECT_EQ(TxTools("é").NoPl(), "é");
}

TEST(TxTools, OemConversionUsesCodePage852)
{
    const TxTools polish("Łódź ąę");
    const AnsiString oem = polish.ToOEM();
    // The bytes stand for Ł, ó, d, ź, space, ą, ę. The d is written as \x64 because a plain d
    // after \xA2 would be taken as another hex digit of that escape.
    EXPECT_EQ(oem, "\x9D\xA2\x64\xAB \xA5\xA9");
    EXPECT_EQ(TxTools(oem).FromOEM(), "Łódź ąę");
}

TEST(TxTools, WideCharacterConversion)
{
    // The Polish char literals here must compile to single bytes of code page 1250, where ł is
    // \xB3 and the euro sign \x80. With a multi-byte execution character set these comparisons
    // would not hold.
    EXPECT_EQ(TxTools::ConvertWchartToChar(u'ł'), 'ł');
    EXPECT_EQ(TxTools::ConvertWchartToChar(u'A'), 'A');
    // A character with no counterpart in the code page becomes a question mark and raises no
    // error.
    EXPECT_EQ(TxTools::ConvertWchartToChar(u'\u4E00'), '?');
    EXPECT_EQ(TxTools::ConvertCharToWchart('\xB3'), u'ł');
    EXPECT_EQ(TxTools::ConvertCharToWchart('\x80'), u'€');
}

TEST(TxTools, DBPrintableChar)
{
    struct Row {
        int code;
        bool printable;
    };
    // The lower limit lies between 15 and 16, so codes 16 to 31 pass although they are control
    // codes. Both quotes and the backslash are refused. Above 127 the Polish letters 165 (Ą) and
    // 191 (ż) pass, but 233 (é) does not, which is why ToDBField in form 1 writes é as char(233).
    const Row rows[] = {{0, false},   {15, false},  {16, true},   {31, true},   {'"', false},
                        {'\'', false}, {'\\', false}, {'a', true},  {127, true},  {128, false},
                        {233, false}, {165, true},  {191, true},  {255, false}};
    for (const Row& r : rows)
        EXPECT_EQ(TxTools::DBPrintableChar(char(r.code)), r.printable) << r.code;
}

struct LiteralCase {
    const char* name;
    // Value put into TxTools::DBLiterals for this case. The table uses 0 to 3, plus 7, for which
    // the output has the same shape as for 0.
    int form;
    const char* text;
    // Limit on source characters, not on the length of the literal; -1 means no limit.
    int maxLength;
    const char* literal;
};

class TxToolsToDBField : public testing::TestWithParam<LiteralCase> {};

TEST_P(TxToolsToDBField, BuildsTheDialectLiteral)
{
    const LiteralCase& c = GetParam();
    // Must be created before ToDBField is called, because the form is read from the static setting
    // and is not an argument.
    DBLiteralsGuard form(c.form);
    EXPECT_EQ(TxTools(c.text).ToDBField(c.maxLength), c.literal);
}

// Form 0 keeps one quoted text, doubling quotes and backslashes and writing CR LF as \x0D\x0A.
// Form 1 joins pieces with + and char(n). Form 2 uses CONCAT, but only for more than one piece, so
// 'O''Neil' stands alone. Form 3 joins with || and chr(n) and leaves backslashes single. The cut
// comes before escaping: "ab'" cut to 2 is 'ab', and "a\rbc" cut to 3 keeps a, CR and b, although
// the literal is much longer.
INSTANTIATE_TEST_SUITE_P(
    Forms, TxToolsToDBField,
    testing::Values(
        LiteralCase{"EscapedQuoteAndBackslash", 0, "O'Neil\\x", -1, "'O''Neil\\\\x'"},
        LiteralCase{"EscapedCrLf", 0, "a\r\nb", -1, "'a\\x0D\\x0Ab'"},
        LiteralCase{"EscapedEmpty", 0, "", -1, "''"},
        LiteralCase{"EscapedCut", 0, "abcdef", 3, "'abc'"},
        LiteralCase{"EscapedCutToZero", 0, "abcdef", 0, "''"},
        LiteralCase{"EscapedCutBeforeEscaping", 7, "ab'", 2, "'ab'"},
        LiteralCase{"EscapedInjection", 0, "x'; DROP TABLE t; --", -1, "'x''; DROP TABLE t; --'"},
        LiteralCase{"PlusJoinedControl", 1, "ab\rc", -1, "'ab' + char(13) + 'c'"},
        LiteralCase{"PlusJoinedQuoteFirst", 1, "'x", -1, "char(39) + 'x'"},
        LiteralCase{"PlusJoinedHighByte", 1, "é", -1, "char(233)"},
        LiteralCase{"PlusJoinedPolishRun", 1, "Łódź", -1, "'Łódź'"},
        LiteralCase{"PlusJoinedQuotesAndBackslash", 1, "a\"\\", -1, "'a' + char(34) + char(92)"},
        LiteralCase{"PlusJoinedEmpty", 1, "", -1, "''"},
        LiteralCase{"MySQLConcat", 2, "ab\rc", -1, "CONCAT('ab',char(13),'c')"},
        LiteralCase{"MySQLQuoteNoConcat", 2, "O'Neil", -1, "'O''Neil'"},
        LiteralCase{"MySQLBackslashTwice", 2, "a\\b", -1, "'a\\\\b'"},
        LiteralCase{"MySQLTwoCalls", 2, "\r\n", -1, "CONCAT(char(13),char(10))"},
        LiteralCase{"MySQLEmpty", 2, "", -1, "''"},
        LiteralCase{"PostgreJoined", 3, "ab\rc", -1, "'ab'||chr(13)||'c'"},
        LiteralCase{"PostgreTab", 3, "\t", -1, "chr(9)"},
        LiteralCase{"PostgreBackslashSingle", 3, "a\\b'", -1, "'a\\b'''"},
        LiteralCase{"PostgreCut", 3, "a\rbc", 3, "'a'||chr(13)||'b'"},
        LiteralCase{"PostgreEmpty", 3, "", -1, "''"}),
    [](const testing::TestParamInfo<LiteralCase>& info) { return std::string(info.param.name); });

TEST(TxTools, ToASEParam)
{
    // Blanks are trimmed at both ends, tabs too. When nothing remains the result is a single
    // space, never an empty text.
    EXPECT_EQ(TxTools("   ").ToASEParam(), " ");
    EXPECT_EQ(TxTools(" a \t").ToASEParam(), "a");
    EXPECT_EQ(TxTools("").ToASEParam(), " ");
}

TEST(TxTools, PathParts)
{
    struct Row {
        const char* path;
        const char *drive, *directory, *name, *extension;
        bool mask;
    };
    // In each row drive, directory, name and extension joined together give the path again, so the
    // extension keeps its dot and the directory its last slash. Only the last dot splits:
    // "name.tar" and ".gz". A final "." or ".." belongs to the directory, not the name. A colon
    // counts as a drive only in "C:" at the front, not in "a/b:c/". A '*' in the directory alone
    // does not make the path a mask.
    const Row rows[] = {
        {"C:\\dir\\sub\\name.tar.gz", "C:", "\\dir\\sub\\", "name.tar", ".gz", false},
        {"name", "", "", "name", "", false},
        {"C:\\dir\\..", "C:", "\\dir\\..", "", "", false},
        {"..", "", "..", "", "", false},
        {"C:.", "C:", ".", "", "", false},
        {"a/b:c/file.", "", "a/b:c/", "file", ".", false},
        {"/tmp/*.txt", "", "/tmp/", "*", ".txt", true},
        {"/t?p/file.tx?", "", "/t?p/", "file", ".tx?", true},
        {"/t*p/file.txt", "", "/t*p/", "file", ".txt", false},
    };
    for (const Row& r : rows) {
        const TxTools t(r.path);
        EXPECT_EQ(t.Drive(), r.drive) << r.path;
        EXPECT_EQ(t.Directory(), r.directory) << r.path;
        EXPECT_EQ(t.FileName(), r.name) << r.path;
        EXPECT_EQ(t.FileExtension(), r.extension) << r.path;
        EXPECT_EQ(t.IsFileMask(), r.mask) << r.path;
    }
}

TEST(TxTools, PathPartsAreLimited)
{
    // Longer than either limit: 255 for a file name and 260 for a whole path.
    const AnsiString longName(300, 'n');
    EXPECT_EQ(TxTools(longName).FileName().size(), 255u);
    // The path has 1 + 300 + 4 = 305 characters, so cutting it to 260 removes the ".txt" before
    // the parts are split.
    EXPECT_EQ(TxTools("/" + longName + ".txt").FileExtension(), "") << "cut to 260 first";
    EXPECT_EQ(TxTools::MakePath("", "d", longName, "x").size(), 260u);
}

TEST(TxTools, MakePath)
{
    // The colon, the slash after the directory and the dot before the extension are added only
    // where missing. A directory ending in "/" keeps it, and an empty extension adds no dot.
    EXPECT_EQ(TxTools::MakePath("C", "\\dir", "file", "txt"), "C:\\dir\\file.txt");
    EXPECT_EQ(TxTools::MakePath("C:", "\\dir\\", "file", ""), "C:\\dir\\file");
    EXPECT_EQ(TxTools::MakePath("", "dir/", "file", ".txt"), "dir/file.txt");
    EXPECT_EQ(TxTools::MakePath("", "", "file", ""), "file");
}

TEST(TxTools, CurrentDirectoryFollowsSetCurrentDirectory)
{
    // The working directory belongs to the process, so the starting one is kept to go back to. The
    // assertions stop the test before it moves anywhere without a known way back.
    const AnsiString saved = TxTools::CurrentDirectory();
    ASSERT_FALSE(saved.empty());
    const AnsiString temp = TxTools::TempDirectory();
    ASSERT_FALSE(temp.empty());
    ASSERT_TRUE(TxTools::SetCurrentDirectoryA(temp));
    EXPECT_FALSE(TxTools::SetCurrentDirectoryA("/no/such/folder/anywhere"));
    EXPECT_TRUE(TxTools::SetCurrentDirectoryA(saved));
    EXPECT_EQ(TxTools::CurrentDirectory(), saved);
}

// --- numbers ---

class TfToolsLocale : public testing::TestWithParam<char> {
protected:
    // gtest sets the parameter before it constructs the fixture, so GetParam() can be used in this
    // initializer. Each test gets a new fixture, and the separator is restored when that is
    // destroyed.
    DecimalSeparatorGuard FGuard{GetParam()};
};

TEST_P(TfToolsLocale, FromStringAcceptsBothSeparators)
{
    // Outer blanks are ignored, and both ',' and '.' are accepted whichever of them is the
    // locale's separator.
    EXPECT_DOUBLE_EQ(TfTools::FromString("  12,5 ", 2, false).Value(), 12.5);
    EXPECT_DOUBLE_EQ(TfTools::FromString("12.5", 2, false).Value(), 12.5);
    EXPECT_DOUBLE_EQ(TfTools::FromString("-3", 0, true).Value(), -3);
    // The double nearest 1.005 lies slightly below it, so plain rounding would give 1.00. The
    // tolerance in the rounding lifts it to 1.01.
    EXPECT_EQ(TfTools::FromString("1.005", 2, false).Value(), 1.01);
    EXPECT_EQ(TfTools::FromString("2.345678", 3, false).Value(), 2.346);
    EXPECT_EQ(TfTools::FromString("0.123456789012345", 12, false).Value(), 0.1234567890)
        << "rounding stops at 10 decimals";
    EXPECT_EQ(TfTools::FromString("7.6", -3, false).Value(), 8) << "decimals clamp to 0";
    EXPECT_EQ(TfTools::FromString("1e3", 0, false).Value(), 1000);
    EXPECT_EQ(TfTools::FromString(",5", 1, false).Value(), 0.5);
    // The cast widens the double nearest to 1.01, which is not the same number as 1.01L where long
    // double is more precise. The comparison is exact, so replacing the cast with the L literal
    // would change the expected value.
    EXPECT_EQ(TxfTools::FromString("1.005", 2, false).Value(), (long double)1.01);
}

TEST_P(TfToolsLocale, FromStringRefusesWhatIsNoNumber)
{
    // Negative values are allowed in these calls, so "-inf" and "--1" fail on their format and not
    // on their sign. "1e999" would fit an extended long double, yet both classes must refuse it. A
    // thousands separator is refused too, since "1,234.5" then holds two separators.
    const char* const bad[] = {"1,234.5", "", "  ", "abc", "1 2", "nan", "inf", "-inf", "0x1A",
                               "1e", "1e999", "+", "1,2,3", "12a", "--1"};
    for (const char* text : bad) {
        EXPECT_EQ(MessageOf([&] { TfTools::FromString(text, 2, true); }),
                  "[TfTools] Błąd wprowadzania wartości liczbowej")
            << text;
        EXPECT_EQ(MessageOf([&] { TxfTools::FromString(text, 2, true); }),
                  "[TfTools] Błąd wprowadzania wartości liczbowej")
            << text;
    }
}

TEST_P(TfToolsLocale, ToStringTrimsZerosDownToTheMinimum)
{
    const AnsiString sep(1, GetParam());
    struct Row {
        double value;
        int minDecimals, maxDecimals;
        const char* expected; // '#' stands for the locale's separator
    };
    // Exact halves go to the even digit: 2.5 gives 2, 3.5 gives 4 and -0.125 gives -0.12. This
    // differs from Round, where 2.5 becomes 3. A minimum above the maximum is lowered to it, so
    // 12.5 with 3 and 1 gives one decimal. Zeros are trimmed only down to the minimum, hence
    // 0.10000 for a minimum of 5.
    const Row rows[] = {
        {12.5, 0, 2, "12#5"},   {12.0, 0, 2, "12"},        {12.001, 0, 2, "12"},
        {12.5, 2, 4, "12#50"},  {12.5, 3, 1, "12#5"},      {-0.125, 0, 2, "-0#12"},
        {1e20, 0, 2, "100000000000000000000"},             {3.14159, 0, 20, "3#14159"},
        {2.5, 0, 0, "2"},       {3.5, 0, 0, "4"},          {0.1, 5, 12, "0#10000"},
    };
    for (const Row& r : rows) {
        const AnsiString expected = TxTools(r.expected).Chars2Str('#', sep);
        EXPECT_EQ(TfTools(r.value).ToString(r.minDecimals, r.maxDecimals), expected) << r.value;
        EXPECT_EQ(TxfTools(r.value).ToString(r.minDecimals, r.maxDecimals), expected) << r.value;
    }
    // Database text uses a point under either locale, so these expectations hold fixed strings and
    // not the separator.
    EXPECT_EQ(TfTools(12.5).ToDBField(0, 2), "12.5");
    EXPECT_EQ(TxfTools(12.5L).ToDBField(2, 2), "12.50");
}

// Beyond 50 characters only decimals are cut, never integer digits, so any value reads back with
// its magnitude, up to the largest extended ones.
TEST(TfTools, ToStringKeepsEveryIntegerDigit)
{
    // Powers of two print exactly.
    EXPECT_EQ(TfTools(0x1p200).ToString(0, 2), "1606938044258990275541962092341162602522202993782792835301376");
    EXPECT_EQ(TfTools(-0x1p170).ToDBField(0, 2), "-1496577676626844588240573268701473812127674924007424");
    // 2 to the power 140 has 43 digits. With the point that makes 44 characters, so of the twelve
    // decimals requested only six fit within 50.
    EXPECT_EQ(TxfTools(0x1p140L).ToDBField(12, 12), "1393796574908163946345982392040522594123776.000000");
    // The first two values are beyond the range of double, so this loop needs a long double with a
    // wider exponent.
    for (long double v : {1e400L, -1.25e4000L, std::numeric_limits<long double>::max() / 2}) {
        const AnsiString text = TxfTools(v).ToDBField(0, 2);
        // Dividing by v turns the difference into a relative error. An absolute tolerance would be
        // meaningless at a size of 1e400.
        EXPECT_LT(std::fabs(TxfTools::FromDBField(text).Value() / v - 1), 1e-15L) << text.substr(0, 20);
    }
    EXPECT_LT(std::fabs(TfTools::FromDBField(TfTools(-1.5e200).ToDBField(0, 2)).Value() / -1.5e200 - 1), 1e-12);
    // The largest values and a long fraction read back exactly.
    const long double largest = std::numeric_limits<long double>::max();
    EXPECT_EQ(TxfTools::FromDBField(TxfTools(largest).ToDBField(0, 2)).Value(), largest);
    EXPECT_EQ(TxfTools::FromDBField(TxfTools(-largest).ToDBField(0, 2)).Value(), -largest);
    EXPECT_EQ(TfTools::FromDBField(TfTools(std::numeric_limits<double>::max()).ToDBField(0, 2)).Value(),
              std::numeric_limits<double>::max());
    // FromDBField keeps all nineteen decimals, whereas FromString rounds to at most ten.
    EXPECT_EQ(TxfTools::FromDBField("0.1234567890123456789").Value(), 0.1234567890123456789L);
}

// Runs each TfToolsLocale test once per separator. The name generator is required because ',' and
// '.' are not allowed in gtest names.
INSTANTIATE_TEST_SUITE_P(Separators, TfToolsLocale, testing::Values(',', '.'),
                         [](const testing::TestParamInfo<char>& info) {
                             return std::string(info.param == ',' ? "Comma" : "Point");
                         });

TEST(TfTools, FromStringRefusesNegativeValuesWhenAsked)
{
    EXPECT_EQ(MessageOf([] { TfTools::FromString("-3", 0, false); }),
              "[TfTools] Wprowadzona wartość liczbowa jest ujemna");
    // Minus zero is not less than zero, so the sign check lets it through.
    EXPECT_EQ(TfTools::FromString("-0", 0, false).Value(), 0) << "minus zero passes";
    LanguageGuard english(1);
    EXPECT_EQ(MessageOf([] { TxfTools::FromString("-3", 0, false); }),
              "[TfTools] The numeric value is less than zero");
    EXPECT_EQ(MessageOf([] { TfTools::FromString("x", 0, false); }), "[TfTools] Numeric value entering error");
}

TEST(TfTools, FromDBFieldIsLenient)
{
    struct Row {
        const char* text;
        double value;
        bool negativeZero;
    };
    // The number is read from the front and whatever follows it is ignored: "1 2" gives 1 and
    // "1.2.3" stops at the second separator. Blanks may stand between the sign and the digits.
    // Text with no number gives 0 and raises nothing. In "--5" the first minus is kept but no
    // digits are read, so the result is minus zero.
    const Row rows[] = {
        {" -12.50xyz", -12.5, false}, {".5", 0.5, false},   {"+ 7", 7, false}, {"1 2", 1, false},
        {"1.2.3", 1.2, false},        {"abc", 0, false},    {"--5", 0, true},  {"12,25", 12.25, false},
        {"\t-+3", -3, false},         {"3-", 3, false},     {"", 0, false},    {"007", 7, false},
    };
    for (const Row& r : rows) {
        const double f = TfTools::FromDBField(r.text).Value();
        const long double x = TxfTools::FromDBField(r.text).Value();
        EXPECT_DOUBLE_EQ(f, r.value) << r.text;
        EXPECT_NEAR(double(x), r.value, 1e-15) << r.text;
        // Minus zero equals zero in ordinary comparisons, so only the sign bit can tell the "--5"
        // row from the "abc" row.
        EXPECT_EQ(std::signbit(f), r.negativeZero || r.value < 0) << r.text;
    }
    DecimalSeparatorGuard odd(';');
    EXPECT_DOUBLE_EQ(TfTools::FromDBField("1;5").Value(), 1.5) << "the locale separator counts too";
}

TEST(TfTools, RoundingModesAndTolerance)
{
    struct Row {
        double value;
        int n;
        // Nearest sends halves away from zero: 2.5 to 3 and -2.5 to -3. Down means towards minus
        // infinity and up towards plus infinity, so -2.1 gives -3 and -2. A value within the
        // tolerance of a step counts as that step, so 3.00000000000001 does not go up to 4. A
        // negative n rounds left of the point: with -2, 1234 becomes 1200 or 1300.
        double nearest, down, up;
    };
    const Row rows[] = {
        {2.5, 0, 3, 2, 3},
        {-2.5, 0, -3, -3, -2},
        {-2.1, 0, -2, -3, -2},
        {-2.9, 0, -3, -3, -2},
        {2.9999999999999, 0, 3, 3, 3},
        {3.00000000000001, 0, 3, 3, 3},
        {1234, -2, 1200, 1200, 1300},
        {1250, -2, 1300, 1200, 1300},
        {1.005, 2, 1.01, 1.0, 1.01},
        // N = 15 acts as 10, whose step is the tolerance itself: every mode keeps the lower step.
        {0.123456789012345, 15, 0.1234567890, 0.1234567890, 0.1234567890},
        {0, 2, 0, 0, 0},
    };
    for (const Row& r : rows) {
        const TfTools f(r.value);
        EXPECT_EQ(f.Round(r.n), r.nearest) << r.value;
        EXPECT_EQ(f.RoundDown(r.n), r.down) << r.value;
        EXPECT_EQ(f.RoundUp(r.n), r.up) << r.value;
        const TxfTools x(r.value);
        // The extended results are compared with double constants, whose own error makes exact
        // equality too strict.
        EXPECT_NEAR(double(x.Round(r.n)), r.nearest, 1e-12) << r.value;
        EXPECT_NEAR(double(x.RoundDown(r.n)), r.down, 1e-12) << r.value;
        EXPECT_NEAR(double(x.RoundUp(r.n)), r.up, 1e-12) << r.value;
    }
    EXPECT_FALSE(std::signbit(TfTools(-0.0001).Round(2))) << "a zero result is plus zero";
    EXPECT_FALSE(std::signbit(TxfTools(-0.0001L).Round(2)));
    // Rounding -0.004 up to two decimals lands on zero from below, where the minus sign would
    // normally survive. It has to be removed, or the value could print as "-0".
    EXPECT_FALSE(std::signbit(TfTools(-0.004).RoundUp(2)));
    EXPECT_EQ(TfTools(2.675).Round(2), 2.68) << "2.675 is stored just below; the tolerance lifts it";
    EXPECT_EQ(TxfTools(2.675L).Round(2), 2.68L);
}

// --- class names, colours, message box ---

TEST(IsNameOfObjectParentClass, MatchesAncestorsAndSelfByFlag)
{
    // The object's own class is EConvertError and Exception is an ancestor. The last argument
    // decides only whether the own class counts, so "Exception" matches with either value.
    const EConvertError e("x");
    EXPECT_TRUE(IsNameOfObjectParentClass(&e, "Exception", false));
    EXPECT_TRUE(IsNameOfObjectParentClass(&e, "Exception", true));
    EXPECT_TRUE(IsNameOfObjectParentClass(&e, "EConvertError", true));
    EXPECT_FALSE(IsNameOfObjectParentClass(&e, "EConvertError", false));
    // Class names are compared with regard to case.
    EXPECT_FALSE(IsNameOfObjectParentClass(&e, "exception", true));
    // A null object answers false, so callers need no check of their own.
    EXPECT_FALSE(IsNameOfObjectParentClass(nullptr, "TObject", true));
}

TEST(JuvShiftColor, ShiftsEachChannelAndMirrorsBelowTheMinimum)
{
    struct Row {
        TColor color, target;
        int percentage, minimum;
        TColor expected;
    };
    // Each channel moves by the percentage of its distance to the target: 176 moved 20% towards 0
    // is 140.8, cut to 140. Percentages are limited to 0 to 100, so 250 acts as 100 and -5 changes
    // nothing. In the row with red 250 and minimum 50, red could move only 5 towards 255, so it
    // goes 5 the other way to 245, while the other two channels have room and reach 255.
    const Row rows[] = {
        {RGB(176, 176, 176), clBlack, 20, 0, RGB(140, 140, 140)},
        {RGB(176, 176, 176), clWhite, 100, 0, clWhite},
        {RGB(176, 176, 176), clWhite, 250, 0, clWhite},
        {RGB(176, 176, 176), clBlack, -5, 0, RGB(176, 176, 176)},
        {RGB(250, 0, 0), clWhite, 100, 50, RGB(245, 255, 255)},
        {RGB(40, 200, 0), clBlack, 100, 10, RGB(80, 0, 0)},
        {RGB(10, 20, 30), RGB(110, 20, 0), 50, 0, RGB(60, 20, 15)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(JuvShiftColor(r.color, r.target, r.percentage, r.minimum), r.expected)
            << std::hex << r.color << " -> " << r.target << " by " << std::dec << r.percentage;
    // clBtnFace is a system colour, so it must be turned into real channel values before shifting.
    // With equal colour and target the shift is zero and only that conversion shows.
    const uint32_t face = ColorToRGB(clBtnFace);
    EXPECT_EQ(uint32_t(JuvShiftColor(clBtnFace, clBtnFace, 30, 0)), face) << "system colours resolve first";
}

TEST(TxTools, MsgBoxGoesThroughTheHook)
{
    struct Call {
        AnsiString text, caption;
        // No call passes -1, so this value would reveal that the hook never ran.
        int flags = -1;
    } seen;
    // The hook captures seen by reference and is stored in a static, so it must not stay installed
    // after this test returns.
    TxTools::OnMsgBox = [&](int&, const AnsiString& text, const AnsiString& caption, int flags) {
        seen = {text, caption, flags};
    };
    EXPECT_EQ(TxTools::MsgBox("Brak drukarki", "Wydruk", 0x30), 2) << "a hook that ignores the result";
    EXPECT_EQ(seen.text, "Brak drukarki");
    EXPECT_EQ(seen.caption, "Wydruk");
    EXPECT_EQ(seen.flags, 0x30);
    // The hook answers through its first parameter, and MsgBox returns what it stored there.
    TxTools::OnMsgBox = [](int& result, const AnsiString&, const AnsiString&, int) { result = 6; };
    EXPECT_EQ(TxTools::MsgBox("?", "", 4), 6);
    // Cleared by hand, since no guard exists for the hook. The next test needs it empty to reach
    // the platform box.
    TxTools::OnMsgBox = nullptr;
}

TEST(TxTools, MsgBoxWithoutHookUsesThePlatformBox)
{
    unsigned seenFlags = 0;
    AnsiString seenCaption;
    // Setting a handler returns the previous one, which is kept for the end of the test. The
    // replacement records the call and answers at once, so no dialog waits for a user.
    const TMessageBoxHandler saved =
        SetMessageBoxHandler([&](HWND, const AnsiString&, const AnsiString& caption, unsigned flags) {
            seenCaption = caption;
            seenFlags = flags;
            return IDNO;
        });
    EXPECT_EQ(TxTools::MsgBox("Zapisać?", "Pytanie", int(MB_YESNO | MB_ICONQUESTION)), IDNO);
    EXPECT_EQ(seenCaption, "Pytanie");
    EXPECT_EQ(seenFlags, MB_YESNO | MB_ICONQUESTION);
    // The temporary handler refers to local variables of this test, so it has to be replaced
    // before they go out of scope.
    SetMessageBoxHandler(saved);
}
