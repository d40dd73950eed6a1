/*
 * Exercises the print styles a band owns: the defaults of a new style, the rounding and limits its
 * setters apply, and the links from a style to its band, its fields and a style in another band.
 * Each test builds its own band, adds styles through the band's list and reads the values back.
 * Where the detail of an error matters, PrintErrorOf turns it into a pair of message number and
 * text.
 */
#include "tests/lib/print/BandFixture.h"

#include <cmath>

namespace {

TEST(TMPrintStyle, NewStyleDefaults)
{
    auto band = MakeBand(0, 0);
    TMPrintStyle* s = band->Styles()->Add();
    EXPECT_EQ(s->Spacing(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s->GetMargin(i), 0);
    EXPECT_EQ(s->BreakFactor(), 5);
    EXPECT_EQ(s->CharSpacing(), 0);
    EXPECT_EQ(s->FontQuality(), 0);
    EXPECT_EQ(s->TextModeStyle(), TFontStyles());
    EXPECT_EQ(s->Font()->Name(), "Arial");
    EXPECT_EQ(s->Font()->Size(), 12);
    EXPECT_EQ(s->Font()->Charset(), EASTEUROPE_CHARSET);
    EXPECT_EQ(s->Font()->Color(), 0);
}

TEST(TMPrintStyle, ValuesAreRoundedAndClamped)
{
    auto band = MakeBand(0, 0);
    TMPrintStyle* s = band->Styles()->Add();
    s->SetSpacing(1.236);
    EXPECT_DOUBLE_EQ(s->Spacing(), 1.24);
    s->SetSpacing(1.235);
    EXPECT_DOUBLE_EQ(s->Spacing(), 1.24); // half away from zero
    // Out-of-range numbers are pulled to the nearer limit, 0 or 3, instead of being refused.
    s->SetSpacing(-1);
    EXPECT_EQ(s->Spacing(), 0);
    s->SetSpacing(7);
    EXPECT_EQ(s->Spacing(), 3);
    // Margin indexes run from 0 to 3. Writing outside them does nothing, and reading outside them
    // gives 0.
    s->SetMargin(4, 1);
    s->SetMargin(-1, 1);
    EXPECT_EQ(s->GetMargin(4), 0);
    s->SetMargin(0, 3.5);
    s->SetMargin(3, 0.126);
    EXPECT_EQ(s->LeftMargin(), 3);
    EXPECT_DOUBLE_EQ(s->BottomMargin(), 0.13);
    s->SetBreakFactor(150);
    EXPECT_EQ(s->BreakFactor(), 99);
    s->SetBreakFactor(-4);
    EXPECT_EQ(s->BreakFactor(), 0);
    s->SetFontQuality(5);
    EXPECT_EQ(s->FontQuality(), 1);
    s->SetCharSpacing(20000);
    EXPECT_EQ(s->CharSpacing(), 10000);
    s->SetCharSpacing(12.345); // not rounded
    EXPECT_DOUBLE_EQ(s->CharSpacing(), 12.345);
    // No number is no value: each setter keeps what it had.
    const double nan = std::nan("");
    s->SetSpacing(nan);
    s->SetMargin(3, nan);
    s->SetCharSpacing(nan);
    EXPECT_EQ(s->Spacing(), 3);
    EXPECT_DOUBLE_EQ(s->BottomMargin(), 0.13);
    EXPECT_DOUBLE_EQ(s->CharSpacing(), 12.345);
}

TEST(TMPrintStyle, FontChangesReachTheBand)
{
    auto band = MakeBand(0, 0);
    TMPrintStyle* s = band->Styles()->Add();
    // Clearing the flag first means that the later true value comes from the font change alone.
    band->SetModified(false);
    s->Font()->SetSize(14);
    EXPECT_TRUE(band->Modified());
    band->SetModified(false);
    // A font with equal content still marks the band as modified when it is set.
    TFont same;
    same.Assign(s->Font());
    s->SetFont(&same);
    EXPECT_TRUE(band->Modified());
    EXPECT_THROW(band->StyleByName("Nope"), EMPrintError);
    // With one style in the list, index 1 is already past the end, and the error text carries the
    // refused index.
    EXPECT_EQ(PrintErrorOf([&] { band->Styles()->GetStyles(1); }),
              std::make_pair(918, AnsiString("1")));
    EXPECT_EQ(PrintErrorOf([&] { s->SetName("9x"); }), std::make_pair(908, AnsiString("9x")));
}

TEST(TMPrintStyle, DeletingAStyleLeavesItsFieldsWithoutStyle)
{
    auto band = MakeBand(1, 1);
    TMPrintStyle* kept = band->Styles()->Add();
    TMPrintStyle* gone = band->Styles()->Add();
    TMPrintField* a = AddField(band.get(), 0, 0, 0, 0);
    TMPrintField* b = AddField(band.get(), 0, 0, 0, 0);
    a->SetStyle(gone);
    b->SetStyle(kept);
    // Index 1 is the second style added. Its field must drop the pointer, while the field with the
    // other style is left alone.
    band->Styles()->Delete(1);
    EXPECT_EQ(a->Style(), nullptr);
    EXPECT_EQ(b->Style(), kept);
}

TEST(TMPrintStyle, AssignFromAnotherBandCopiesFontAndValues)
{
    auto source = MakeBand(0, 0);
    TMPrintStyle* src = source->Styles()->Add();
    src->Font()->SetName("Courier New");
    src->Font()->SetStyle(TFontStyles(fsItalic));
    src->SetSpacing(1.5);
    src->SetMargin(2, 0.5);
    src->SetTextModeStyle(TFontStyles(fsBold));
    src->SetBreakFactor(10);
    src->SetCharSpacing(25);
    src->SetFontQuality(1);

    auto target = MakeBand(0, 0);
    TMPrintStyle* dst = target->Styles()->Add();
    dst->Assign(src); // the target already holds "Style1"
    EXPECT_EQ(dst->Name(), "Style1");
    EXPECT_TRUE(dst->Font()->SameAs(*src->Font()));
    EXPECT_EQ(dst->Spacing(), 1.5);
    EXPECT_EQ(dst->RightMargin(), 0.5);
    EXPECT_EQ(dst->TextModeStyle(), TFontStyles(fsBold));
    EXPECT_EQ(dst->BreakFactor(), 10);
    EXPECT_EQ(dst->CharSpacing(), 25);
    EXPECT_EQ(dst->FontQuality(), 1);
}

} // namespace
