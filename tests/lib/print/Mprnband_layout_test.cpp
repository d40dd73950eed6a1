/*
 * Checks how a field breaks its text into lines and how much room its contents need, in text cells
 * and in tenths of a millimetre. Each test gives a single-cell band a width, fills the field and
 * compares the lines or sizes it computes; the last argument of these calls chooses text mode
 * (true) or graphic mode (false). In graphic mode the work goes through the band's measuring
 * canvas, whose font is set by the computation, so tests that use that canvas themselves do so
 * afterwards.
 */
#include "tests/lib/print/BandFixture.h"

namespace {

std::vector<AnsiString> Lines(TStrings& list)
{
    std::vector<AnsiString> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Get(i));
    return out;
}

TEST(TMPrintFieldLayout, WithoutAutoBreakLinesStayAsTheyAre)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->Lines()->SetText("a very long line\r\n\r\nb");
    TStringList out;
    // The column is only one cell wide, yet the long line stays whole and the empty line counts.
    // Null for the list asks for the number of lines alone.
    EXPECT_EQ(f->ComputeTrueLines(&out, true), 3);
    EXPECT_EQ(Lines(out), (std::vector<AnsiString>{"a very long line", "", "b"}));
    EXPECT_EQ(f->ComputeTrueLines(nullptr, false), 3);
}

struct TBreakCase {
    // Width is the field's width in characters; the size of the expected list is also the count
    // the call must return.
    const char* name;
    const char* text;
    int width;
    std::vector<AnsiString> expected;
};

class TMPrintFieldTextBreak : public testing::TestWithParam<TBreakCase> {};

TEST_P(TMPrintFieldTextBreak, BreaksToCharacterWidth)
{
    const TBreakCase& c = GetParam();
    auto band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetTextWidth(c.width);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->SetAutoBreak(true);
    f->Lines()->SetText(c.text);
    TStringList out;
    EXPECT_EQ(f->ComputeTrueLines(&out, true), int(c.expected.size()));
    EXPECT_EQ(Lines(out), c.expected);
}

// A break at a space uses up that space: "abc defgh" gives "abc" and "defgh", and of two spaces
// one stays as a piece of its own. A tab always becomes eight spaces: "a", eight spaces and "b"
// make 10 characters, too many for 9, while a tab stop at column 8 would have let them fit. Lines
// of blanks alone are kept whole, and at width 0 each piece still takes one character so that the
// loop moves on.
INSTANTIATE_TEST_SUITE_P(
    Cases, TMPrintFieldTextBreak,
    testing::Values(
        TBreakCase{"AtSpace", "abc defgh", 5, {"abc", "defgh"}},
        TBreakCase{"InsideWord", "abcdefgh", 5, {"abcde", "fgh"}},
        TBreakCase{"TwoSpacesLoseNoLetter", "abc  defg", 3, {"abc", " ", "def", "g"}},
        TBreakCase{"TabIsEightSpaces", "a\tb", 9, {"a       ", "b"}},
        TBreakCase{"EmptyLinesDisappear", "ab\r\n\r\ncd", 5, {"ab", "cd"}},
        TBreakCase{"BlankTextUnbroken", "   \r\n ", 1, {"   ", " "}},
        TBreakCase{"ZeroWidthKeepsOneCharacterAPiece", "abc", 0, {"a", "b", "c"}}),
    [](const testing::TestParamInfo<TBreakCase>& info) { return info.param.name; });

TEST(TMPrintFieldLayout, FixedPitchCutsEverySoManyCharacters)
{
    // Pitch 25 (2.5 mm): 100 gives 4 characters, 110 still 4 ((110 + 12.5) / 25), 115 gives 5.
    for (auto [width, perLine] : {std::pair{100, 4}, std::pair{110, 4}, std::pair{115, 5}}) {
        auto band = MakeBand(1, 1);
        band->Columns()->GetColumns(0)->SetWidth(width);
        TMPrintStyle* s = band->Styles()->Add();
        s->SetCharSpacing(25);
        TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
        f->SetStyle(s);
        f->SetAutoBreak(true);
        f->Lines()->SetText("abcdefghij\r\n\r\nxy");
        TStringList out;
        const int n = f->ComputeTrueLines(&out, false);
        const AnsiString text = "abcdefghij";
        std::vector<AnsiString> expected;
        // The last piece may be shorter: at 4 characters the text gives "abcd", "efgh" and "ij".
        // The empty line between is dropped, so "xy" follows directly.
        for (size_t p = 0; p < text.size(); p += size_t(perLine))
            expected.push_back(text.substr(p, size_t(perLine)));
        expected.push_back("xy");
        EXPECT_EQ(Lines(out), expected) << width;
        EXPECT_EQ(n, int(expected.size()));
    }
}

TEST(TMPrintFieldLayout, GraphicBreakHoldsBackBreakFactor)
{
    auto band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(1000);
    TMPrintStyle* s = band->Styles()->Add();
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->SetStyle(s);
    f->SetAutoBreak(true);
    AnsiString text;
    for (int i = 0; i < 40; ++i)
        text += "word ";
    f->Lines()->Add(text);
    TStringList got;
    const int n = f->ComputeTrueLines(&got, false);
    // 1000 less 5 % is 950 (0.1 mm), 359 pixels on the 96 pixels-per-inch measuring canvas.
    TStringList expected;
    // This call measures with the font that the computation above left on the canvas, so the two
    // must stay in this order.
    EXPECT_EQ(n, f->AutoBreakLines(&expected, 359, band->MeasureCanvas()));
    EXPECT_EQ(Lines(got), Lines(expected));
    EXPECT_GT(n, 1);
}

TEST(TMPrintFieldLayout, RequiredSpaceInTextMode)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->Lines()->SetText("ab\r\nabcd");
    int w = 0, h = 0;
    // The width is that of the longest line, 4 characters, and the height is the number of lines.
    // Hidden for the current record, the field needs no room at all.
    f->ComputeRequiredSpace(w, h, true);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    f->RecordHidden = true;
    f->ComputeRequiredSpace(w, h, true);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(TMPrintFieldLayout, RequiredSpaceOfPictureNeedsAStyle)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    TBitmap bmp(300, 150);
    f->Picture()->SetGraphic(&bmp);
    int w = -1, h = -1;
    // The variables start at -1 to show that the zeros are really written.
    f->ComputeRequiredSpace(w, h, false);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    f->SetStyle(band->Styles()->Add());
    // At the field's default of 150 pixels per inch, 300 pixels are 2 inches, or 508 tenths of a
    // millimetre, and 150 pixels are 254.
    f->ComputeRequiredSpace(w, h, false);
    EXPECT_EQ(w, 508);
    EXPECT_EQ(h, 254);
}

TEST(TMPrintFieldLayout, RequiredSpaceOfTextInGraphicMode)
{
    auto band = MakeBand(1, 1);
    TMPrintStyle* s = band->Styles()->Add();
    s->SetCharSpacing(20);
    s->SetSpacing(2);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->SetStyle(s);
    f->Lines()->SetText("abc\r\nabcdefg\r\nx");
    TCanvas* c = band->MeasureCanvas();
    int w = 0, h = 0;
    f->ComputeRequiredSpace(w, h, false);
    // Converts 96 ppi pixels to tenths of a millimetre; adding 95 before dividing by 96 rounds up,
    // so no line gets too little room.
    const int lineHeight = (c->TextHeight("Wg") * 254 + 95) / 96; // rounded up
    EXPECT_EQ(w, 7 * 20);
    // The spacing of 2 applies to the steps between lines, two for three lines, and the last line
    // adds just its own height.
    EXPECT_EQ(h, lineHeight + 2 * (2 * lineHeight));
    EXPECT_EQ(c->Font()->Height(), -(12 * 96) / 72);
}

} // namespace
