/*
 * Pins down how TxWordWrap breaks text, using simple measuring functions so that most breaks can
 * be worked out by hand. AutoBreakText is checked with a limit in characters, AutoBreak with a
 * measured width, and AutoBreakEx through the lines, widths and accelerator place it puts into the
 * caller's lists. The first two return one string joined with CR LF, while AutoBreakEx returns the
 * number of lines. Two tables feed their rows through one parameterised test body each, and the
 * remaining cases are separate tests.
 */
#include "lib/foundation/Juvwrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "lib/foundation/Juvlist.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiGraphics.h"

// fontconfig keeps caches for the life of the process that LeakSanitizer reports as leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Every character is 10 pixels wide.
int TenPerChar(const AnsiString& line) { return 10 * int(line.size()); }

// Copying into a vector lets EXPECT_EQ compare length and order in one step and print both sides
// on a mismatch.
std::vector<int> Values(const TJuvListOfIntegers& list)
{
    std::vector<int> v;
    for (int i = 0; i < list.GetCount(); ++i)
        v.push_back(list.GetValues(i));
    return v;
}

std::vector<AnsiString> Lines(const TStrings& list)
{
    std::vector<AnsiString> v;
    for (int i = 0; i < list.Count(); ++i)
        v.push_back(list[i]);
    return v;
}

// --- AutoBreakText ------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    AnsiString text;
    // Counted in characters, unlike the width in ExCase, which is compared with measured pixels.
    int width;
    int tabSize;
    AnsiString expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TextCase.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class AutoBreakText : public ::testing::TestWithParam<TextCase> {};

TEST_P(AutoBreakText, BreaksByCharacterCount)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(TxWordWrap::AutoBreakText(c.text, c.width, c.tabSize), c.expected);
}

// A break replaces one blank: "ab\tcd" with tab size 3 becomes "ab", three blanks and "cd", and at
// width 4 the last blank gives way, leaving "ab" with two. A blank at the very start is kept as
// its own line. Names must be unique and use only letters, digits and underscores, because
// GoogleTest builds the test names from them.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoBreakText,
    ::testing::Values(
        TextCase{"AtBlanks", "aaa bbb ccc", 5, 0, "aaa\r\nbbb\r\nccc"},
        TextCase{"InsideAWord", "abcdefgh", 5, 0, "abcde\r\nfgh"},
        TextCase{"LeadingBlankKept", " abcdefgh", 5, 0, " \r\nabcde\r\nfgh"},
        TextCase{"LfCrIsTwoLineEnds", "a\n\rb", 5, 0, "a\r\n\r\nb"},
        TextCase{"CrLfIsOneLineEnd", "a\r\nb", 5, 0, "a\r\nb"},
        TextCase{"LoneLf", "a\nb", 5, 0, "a\r\nb"},
        TextCase{"TrailingLineEndKept", "abc\r\n", 5, 0, "abc\r\n"},
        TextCase{"Empty", "", 5, 0, ""},
        TextCase{"ZeroWidthKeepsOneCharacterALine", "abc", 0, 0, "a\r\nb\r\nc\r\n"},
        TextCase{"TabsBecomeBlanks", "a\tb", 10, 2, "a  b"},
        TextCase{"TabSizeZeroRemovesTabs", "a\tb", 10, 0, "ab"},
        TextCase{"ExpandedTabBreaksAtItsLastBlank", "ab\tcd", 4, 3, "ab  \r\ncd"},
        TextCase{"NothingToBreak", "abc de", 6, 0, "abc de"}),
    [](const auto& info) { return info.param.name; });

// --- AutoBreak ---------------------------------------------------------------------------------

TEST(AutoBreak, AcceleratorMeasuresTheShownCaption)
{
    // «&File && Edit» is shown as «File & Edit», 110 pixels.
    const AnsiString caption = "&File && Edit";
    // The raw caption has 13 characters, or 130 pixels. With the flag, the accelerator mark and
    // one & of the pair are not measured, which leaves 110, and an exact fit does not break.
    EXPECT_EQ(TxWordWrap::AutoBreak(caption, TenPerChar, 110, 0, true), caption);
    // Without the flag all 130 pixels count, so the line breaks at its last blank.
    EXPECT_EQ(TxWordWrap::AutoBreak(caption, TenPerChar, 110, 0, false), "&File &&\r\nEdit");
    // The kept & characters are not measured; the break still falls at the blank.
    EXPECT_EQ(TxWordWrap::AutoBreak(caption, TenPerChar, 60, 0, true), "&File &&\r\nEdit");
}

TEST(AutoBreak, TextHoldingEveryCodeMeasuresItsAmpersands)
{
    // Counts the & characters of the measured line: with the accelerator flag a single & is
    // left out of the measure, so nothing breaks; without it each & breaks the line.
    auto amps = [](const AnsiString& line) { return int(std::count(line.begin(), line.end(), '&')); };
    AnsiString all;
    for (int code = 1; code <= 255; ++code)
        all += char(code);
    // Dropping the first character frees code 1, and that single unused code is the only
    // difference between the texts of the two calls below.
    const AnsiString lacksOne = all.substr(1);
    // At width 0 a line fits only while its & count is 0, so a measured & would end up alone
    // between two line ends.
    EXPECT_EQ(TxWordWrap::AutoBreak(lacksOne, amps, 0, 1, true).find("\r\n&\r\n"), AnsiString::npos);
    EXPECT_NE(TxWordWrap::AutoBreak(all, amps, 0, 1, true).find("\r\n&\r\n"), AnsiString::npos);
}

TEST(AutoBreak, MeasuresWithTheCanvasFont)
{
    Application()->Initialize();
    TCanvas canvas;
    // A fixed-width font makes "aaa bbb" and "bbb ccc" equally wide, so one pixel less than that
    // width separates all three words.
    canvas.Font()->SetName("DejaVu Sans Mono");
    canvas.Font()->SetHeight(-12);
    const int fits = canvas.TextWidth("aaa bbb");
    ASSERT_GT(fits, 0);
    EXPECT_EQ(TxWordWrap::AutoBreak("aaa bbb ccc", &canvas, fits, 0, false), "aaa bbb\r\nccc");
    EXPECT_EQ(TxWordWrap::AutoBreak("aaa bbb ccc", &canvas, fits - 1, 0, false), "aaa\r\nbbb\r\nccc");

    // AutoBreakEx keeps the blank after a broken line's last word, so that blank must fit too.
    const int fitsWithBlank = canvas.TextWidth("aaa bbb ");
    TStringList lines;
    EXPECT_EQ(TxWordWrap::AutoBreakEx("aaa bbb ccc", &canvas, fitsWithBlank, 1, &lines, nullptr, nullptr, false, 0), 2);
    EXPECT_EQ(Lines(lines), (std::vector<AnsiString>{"aaa bbb ", "ccc"}));
}

TEST(AutoBreak, EmptyTextAndNoCanvas)
{
    EXPECT_EQ(TxWordWrap::AutoBreak("", TenPerChar, 50, 0, true), "");
    // Without a canvas nothing has a width, so only the text's own line ends break it.
    EXPECT_EQ(TxWordWrap::AutoBreak("aaa bbb\nccc", static_cast<TCanvas*>(nullptr), 1, 0, false),
              "aaa bbb\r\nccc");
}

// --- AutoBreakEx -------------------------------------------------------------------------------

struct ExCase {
    const char* name;
    AnsiString text;
    // Zero turns off breaking by width and leaves only the text's own line ends, whereas
    // AutoBreakText at width 0 puts one character on each line.
    int width;
    int tabSize;
    bool accelerator;
    // Zero means no limit. Otherwise the last permitted line takes the whole rest, however wide:
    // with a limit of 2, "bbb ccc ddd" stays together at 110 pixels against a width of 30.
    int maxLines;
    std::vector<AnsiString> lines;
    // Empty without an accelerator, otherwise line index, left edge and right edge. "ab&cd" gives
    // 0, 20, 30, since two characters stand before the "c".
    std::vector<int> accelPlace;
};

void PrintTo(const ExCase& c, std::ostream* os) { *os << c.name; }

class AutoBreakEx : public ::testing::TestWithParam<ExCase> {};

TEST_P(AutoBreakEx, LinesAndAcceleratorPlace)
{
    const ExCase& c = GetParam();
    TStringList lines;
    TJuvListOfIntegers widths(100), place(100);
    // Lists are cleared before use.
    lines.Add("stale");
    widths.Add(-1);
    place.Add(-1);
    const int count = TxWordWrap::AutoBreakEx(c.text, TenPerChar, c.width, c.tabSize, &lines, &widths,
                                              &place, c.accelerator, c.maxLines);
    EXPECT_EQ(count, int(c.lines.size()));
    EXPECT_EQ(Lines(lines), c.lines);
    // The widths follow from the expected lines, and a blank kept at the end counts: "two " has to
    // report 40.
    std::vector<int> expectedWidths;
    for (const AnsiString& l : c.lines)
        expectedWidths.push_back(TenPerChar(l));
    EXPECT_EQ(Values(widths), expectedWidths);
    EXPECT_EQ(Values(place), c.accelPlace);
}

using S = std::vector<AnsiString>;
using I = std::vector<int>;

// In "  two words" at width 50 the leading blanks go, "two " takes 40 and "words" exactly 50. A
// tab widened to two blanks is dropped at the break, while a tab of one blank behaves like an
// ordinary blank and stays. LF CR is one line end here but two in AutoBreakText, and a line end
// after the last text adds no empty line.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoBreakEx,
    ::testing::Values(
        ExCase{"LeadingBlanksDroppedBlankKeptAtBreak", "  two words", 50, 8, false, 0, S{"two ", "words"}, I{}},
        ExCase{"FirstWordBreaksAnywhere", "abcdef", 30, 8, false, 0, S{"abc", "def"}, I{}},
        ExCase{"BlankThatDoesNotFitIsCut", "aaa bbb", 30, 8, false, 0, S{"aaa", "bbb"}, I{}},
        ExCase{"AcceleratorFirst", "&Open", 0, 8, true, 0, S{"Open"}, I{0, 0, 10}},
        ExCase{"DoubleAmpersand", "a&&b", 0, 8, true, 0, S{"a&b"}, I{}},
        ExCase{"AmpersandAtEnd", "end&", 0, 8, true, 0, S{"end&"}, I{}},
        ExCase{"AmpersandBeforeBlank", "a & b", 0, 8, true, 0, S{"a & b"}, I{}},
        ExCase{"WithoutAcceleratorFlag", "&Open", 0, 8, false, 0, S{"&Open"}, I{}},
        ExCase{"OnlyFirstAccelerator", "&a&b", 0, 8, true, 0, S{"a&b"}, I{0, 0, 10}},
        ExCase{"AcceleratorOnSecondLine", "abc &Def", 40, 8, true, 0, S{"abc ", "Def"}, I{1, 0, 10}},
        ExCase{"AcceleratorCutOffIsRecordedWhereItLands", "abc&d", 30, 8, true, 0, S{"abc", "d"}, I{1, 0, 10}},
        ExCase{"AcceleratorInsideLine", "ab&cd", 0, 8, true, 0, S{"abcd"}, I{0, 20, 30}},
        ExCase{"MaximumTwoLines", "aaa bbb ccc ddd", 30, 8, false, 2, S{"aaa", "bbb ccc ddd"}, I{}},
        ExCase{"MaximumOneLineNeverBreaks", "aaa bbb", 30, 8, false, 1, S{"aaa bbb"}, I{}},
        ExCase{"ZeroWidthOnlyLineEnds", "aaa bbb\r\nccc", 0, 8, false, 0, S{"aaa bbb", "ccc"}, I{}},
        ExCase{"BlankLinesKept", "a\r\n\r\nb", 0, 8, false, 0, S{"a", "", "b"}, I{}},
        ExCase{"LfCrIsOneLineEnd", "a\n\rb", 0, 8, false, 0, S{"a", "b"}, I{}},
        ExCase{"TrailingLineEnd", "a\r\n", 0, 8, false, 0, S{"a"}, I{}},
        ExCase{"Empty", "", 50, 8, false, 0, S{}, I{}},
        ExCase{"WideTabAfterWordIsNoBreakPoint", "ab\tcd", 40, 2, false, 0, S{"ab", "cd"}, I{}},
        ExCase{"SingleBlankTabIsABreakPoint", "ab\tcd", 40, 1, false, 0, S{"ab ", "cd"}, I{}},
        ExCase{"TabSizeClampedToOne", "ab\tcd", 0, 0, false, 0, S{"ab cd"}, I{}},
        ExCase{"LeadingTabIgnored", "\tab", 0, 4, false, 0, S{"ab"}, I{}},
        ExCase{"BreakAtFirstBlankAfterWord", "aa  bb cc", 70, 8, false, 0, S{"aa  bb ", "cc"}, I{}}),
    [](const auto& info) { return info.param.name; });

// Callers may want just the count, so each list can be null. Every word is exactly 30 pixels wide,
// which gives three lines.
TEST(AutoBreakExLists, AllListsOptional)
{
    EXPECT_EQ(TxWordWrap::AutoBreakEx("aaa bbb ccc", TenPerChar, 30, 8, nullptr, nullptr, nullptr, true, 0), 3);
}

} // namespace
