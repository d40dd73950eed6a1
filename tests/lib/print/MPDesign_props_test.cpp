// The designer's property sheet: which rows each item kind shows per mode, how typed texts and
// the edit buttons change the items, and the dialogs behind the buttons.

#include <gtest/gtest.h>

#include "tests/lib/print/BandFixture.h"
#include "lib/foundation/Juverror.h"
#include "lib/print/MPDesign_props.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/ui/UiColorFontDialogs.h"
#include "platform/ui/UiForms.h"

namespace {

// A band of columns Left, Mid, Right, rows Top, Bottom, style Body and one field over
// Left..Mid and Top with the style.
struct TPropsTest : ::testing::Test {
    // Runs before each test, so a test may rename, delete or resize items without touching the
    // next one. The sizes stay as MakeBand gives them, and later tests count on that: row height
    // and column width 100, column text width 1.
    void SetUp() override
    {
        band = MakeBand(3, 2);
        const char* cols[] = {"Left", "Mid", "Right"};
        for (int i = 0; i < 3; ++i)
            band->Columns()->GetColumns(i)->SetName(cols[i]);
        band->Rows()->GetRows(0)->SetName("Top");
        band->Rows()->GetRows(1)->SetName("Bottom");
        style = band->Styles()->Add();
        style->SetName("Body");
        field = AddField(band.get(), 0, 1, 0, 0);
        field->SetStyle(style);
    }
    // The hooks are set through free functions and outlive the fixture. The lambdas installed
    // below capture locals of their test by reference, so a hook left in place could be called
    // after those locals are gone.
    void TearDown() override
    {
        SetColorDialogHook(nullptr);
        SetFontDialogHook(nullptr);
        SetModalFormHook(nullptr);
        // Language is static as well, so a value left behind would carry over into the next test.
        EMException::Language = 0;
    }
    /// The item of kind 0 row, 1 column, 2 style, 3 field.
    TPersistent* Item(int Kind) const
    {
        switch (Kind) {
        case 0: return band->Rows()->GetRows(0);
        case 1: return band->Columns()->GetColumns(0);
        case 2: return style;
        default: return field;
        }
    }
    std::unique_ptr<TMPrintBand> band;
    // Plain pointers to items added to the band in SetUp; the fixture does not delete them itself.
    TMPrintStyle* style = nullptr;
    TMPrintField* field = nullptr;
};

// The decimal separator as a string. Expected texts are built with it, so 1.5 is expected as "1,5"
// or "1.5" according to the format settings in force.
AnsiString Sep() { return AnsiString(1, FormatSettings().DecimalSeparator); }

} // namespace

// --- the rows of the sheet -------------------------------------------------------------------

TEST(TMPrintBandEditorProps, RowsPerKindAndMode)
{
    struct Case {
        int Kind;
        bool TextMode;
        int Count;
        std::vector<TMPrintBandEditorProp> Leading; // the first rows, in order
    };
    // Leading may be shorter than Count: a field in graphic mode names 3 of its 24 rows here, and
    // the checks after the loop cover the places where the two modes part.
    const Case cases[] = {
        {0, true, 3, {bepRowName, bepRowActive, bepRowTextHeight}},
        {0, false, 3, {bepRowName, bepRowActive, bepRowHeight}},
        {1, true, 3, {bepColumnName, bepColumnActive, bepColumnTextWidth}},
        {1, false, 3, {bepColumnName, bepColumnActive, bepColumnWidth}},
        {2, true, 5, {bepStyleName, bepStyleTextBold, bepStyleTextItalic, bepStyleTextUnderline, bepStyleTextStrikeOut}},
        // the margins are listed left, top, right, bottom
        {2, false, 10, {bepStyleName, bepStyleFont, bepStyleSpacing, bepStyleLeftMargin, bepStyleTopMargin,
                        bepStyleRightMargin, bepStyleBottomMargin, bepStyleFontQuality}},
        {3, true, 16, {bepFieldName, bepFieldLines, bepFieldAlignmentH}},
        {3, false, 24, {bepFieldName, bepFieldLines, bepFieldAlignmentH}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.Kind << (c.TextMode ? " text" : " graphic"));
        EXPECT_EQ(PropRowCount(c.Kind, c.TextMode), c.Count);
        for (size_t i = 0; i < c.Leading.size(); ++i)
            EXPECT_EQ(PropRowToProperty(c.Kind, c.TextMode, int(i)), c.Leading[i]) << "row " << i;
        // The edges of the valid range: with Count 3 row 2 still has a property, while rows 3 and
        // -1 give bepNone instead of failing.
        EXPECT_NE(PropRowToProperty(c.Kind, c.TextMode, c.Count - 1), bepNone);
        EXPECT_EQ(PropRowToProperty(c.Kind, c.TextMode, c.Count), bepNone);
        EXPECT_EQ(PropRowToProperty(c.Kind, c.TextMode, -1), bepNone);
    }
    // a field's first twelve rows are the same in both modes; then frames differ
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ(PropRowToProperty(3, true, row), PropRowToProperty(3, false, row)) << row;
    // Rows 0 to 11 are shared, so row 12 is the first that depends on the mode. Text mode has 16 -
    // 12 = 4 rows left from there, graphic mode 24 - 12 = 12, which makes 23 its last row.
    EXPECT_EQ(PropRowToProperty(3, true, 12), bepFieldTextFrameLeft);
    EXPECT_EQ(PropRowToProperty(3, false, 12), bepFieldFrameLeft);
    EXPECT_EQ(PropRowToProperty(3, false, 23), bepFieldFinallyHidden);
    // Kinds run from 0 to 3. One outside that range has no rows and no properties, and raises no
    // error.
    EXPECT_EQ(PropRowCount(4, false), 0);
    EXPECT_EQ(PropRowToProperty(4, false, 0), bepNone);
    EXPECT_EQ(PropRowToProperty(-1, true, 0), bepNone);
}

TEST(TMPrintBandEditorProps, CaptionsAndEditStyles)
{
    struct Case {
        TMPrintBandEditorProp Prop;
        const char* Caption;
        TMEditStyle Style;
        bool AllowEdit;
    };
    const Case cases[] = {
        {bepRowName, "Name", mesEdit, true},
        {bepRowTextHeight, "TextHeight", mesUpDown, true},
        {bepStyleFont, "Font", mesButton, false},
        {bepStyleTextStrikeOut, "TextModeStyle.fsStrikeOut", mesDrop, true},
        {bepStyleBottomMargin, "BottomMargin", mesEdit, true},
        {bepFieldTextFrameBottom, "TextFrameBottom", mesDrop, true},
        {bepFieldBackgroundColor, "BackgroundColor", mesButton, false},
        {bepFieldPPI, "PPI", mesUpDown, true},
        {bepFieldFinallyHidden, "FinallyHidden", mesDrop, true},
    };
    for (const Case& c : cases) {
        // Both outputs start at values the case does not expect: no case has mesCalendar, and
        // allow is the opposite of the expected flag. A call that left either one unset would fail
        // the checks.
        TMEditStyle style = mesCalendar;
        bool allow = !c.AllowEdit;
        GetPropEditStyle(c.Prop, style, allow);
        EXPECT_EQ(PropName(c.Prop), c.Caption);
        EXPECT_EQ(style, c.Style) << c.Caption;
        EXPECT_EQ(allow, c.AllowEdit) << c.Caption;
    }
    // For bepNone the outputs must come back untouched, so here the starting values are themselves
    // the expected ones.
    TMEditStyle style = mesCalendar;
    bool allow = true;
    GetPropEditStyle(bepNone, style, allow);
    EXPECT_EQ(style, mesCalendar);
    EXPECT_TRUE(allow);
    EXPECT_EQ(PropName(bepNone), "");
}

TEST_F(TPropsTest, DropListsClearTheListAndNameTheBandsItems)
{
    TStringList list;
    // Fills the list for one property and joins it with commas. The "stale" entry is put in first,
    // so a call that only appended would give "stale,no,yes" instead of "no,yes".
    auto listed = [&](TMPrintBandEditorProp Prop) {
        list.Clear();
        list.Add("stale");
        GetPropDropList(&list, Prop, band.get());
        AnsiString joined;
        for (int i = 0; i < list.Count(); ++i)
            joined += (i ? "," : "") + list[i];
        return joined;
    };
    EXPECT_EQ(listed(bepRowActive), "no,yes");
    EXPECT_EQ(listed(bepStyleFontQuality), "0,1");
    EXPECT_EQ(listed(bepFieldTextFrameLeft), "0,1,2");
    EXPECT_EQ(listed(bepFieldFrameRight), "0,1");
    EXPECT_EQ(listed(bepFieldAlignmentV), "maLeftTop,maRightBottom,maCenter");
    EXPECT_EQ(listed(bepFieldRotation), "frot0,frot90,frot180,frot270");
    // Reference properties offer the names of the band's own items in band order; both ends of a
    // range choose from the same full list.
    EXPECT_EQ(listed(bepFieldColEnd), "Left,Mid,Right");
    EXPECT_EQ(listed(bepFieldRowBegin), "Top,Bottom");
    EXPECT_EQ(listed(bepFieldStyle), "Body");
    // A property without a drop list must still clear the old entries, hence the empty text and
    // not "stale".
    EXPECT_EQ(listed(bepFieldName), "");
    EXPECT_EQ(listed(bepNone), "");
}

// --- texts ----------------------------------------------------------------------------------------

TEST_F(TPropsTest, ShownTexts)
{
    style->SetSpacing(1.5);
    // Margin index 1 is the top one: the table below expects 0.25 for bepStyleTopMargin and leaves
    // the left margin at zero.
    style->SetMargin(1, 0.25);
    field->SetRotation(frot270);
    // Side 3 is the bottom frame, read back below as bepFieldTextFrameBottom with the text "2".
    field->SetTextFrame(3, 2);
    struct Case {
        int Kind;
        TMPrintBandEditorProp Prop;
        AnsiString Text;
    };
    // Decimals show at least one digit after the separator, so an unset margin reads 0.0, not 0,
    // while 0.25 keeps both of its digits. Properties edited in a dialog show "..." in place of a
    // value.
    const Case cases[] = {
        {0, bepRowName, "Top"},
        {0, bepRowHeight, "100"},
        {1, bepColumnActive, "yes"},
        {2, bepStyleSpacing, "1" + Sep() + "5"},
        {2, bepStyleTopMargin, "0" + Sep() + "25"},
        {2, bepStyleLeftMargin, "0" + Sep() + "0"},
        {2, bepStyleFont, "..."},
        {3, bepFieldRotation, "frot270"},
        {3, bepFieldAlignmentH, "maLeftTop"},
        {3, bepFieldTextFrameBottom, "2"},
        {3, bepFieldColEnd, "Mid"},
        {3, bepFieldRowEnd, "Top"},
        {3, bepFieldStyle, "Body"},
        {3, bepFieldPicture, "..."},
        {3, bepFieldStoreDetails, "yes"},
        // a property of another kind shows nothing
        {3, bepRowHeight, ""},
        {0, bepFieldName, ""},
    };
    // The last argument is tried both ways, since none of these texts may depend on it.
    for (const Case& c : cases) {
        EXPECT_EQ(ItemPropText(Item(c.Kind), c.Prop, true), c.Text) << PropName(c.Prop);
        EXPECT_EQ(ItemPropText(Item(c.Kind), c.Prop, false), c.Text) << PropName(c.Prop);
    }
    // A field without a style shows an empty text. The band itself is none of the four item kinds,
    // so asking it for a property gives an empty text too.
    field->SetStyle(nullptr);
    EXPECT_EQ(FieldPropText(field, bepFieldStyle, true), "");
    EXPECT_EQ(ItemPropText(band.get(), bepRowName, true), "");
}

// One typed text and what the sheet shows after it. Where the text must be ignored or refused,
// Shown is the value the property had before.
struct TAcceptCase {
    const char* Name;
    int Kind; // 0 row, 1 column, 2 style, 3 field
    TMPrintBandEditorProp Prop;
    const char* Text;
    const char* Shown; // the property's text afterwards; "," stands for the decimal separator
};

// SetUp runs anew for each case, so the cases do not build on each other and their order does not
// matter.
struct TAcceptTextTest : TPropsTest, ::testing::WithParamInterface<TAcceptCase> {};

TEST_P(TAcceptTextTest, ChangesThePropertyAsTheRuleSays)
{
    const TAcceptCase& c = GetParam();
    // The first row starts inactive, so " Yes" has to change something and "x" can be seen to
    // leave "no" alone.
    band->Rows()->GetRows(0)->SetActive(false);
    // The result is false because none of these cases edits a name;
    // NamesAreTrimmedAndReportedForTheItemList covers the edits that return true.
    EXPECT_FALSE(ItemPropAcceptText(Item(c.Kind), c.Prop, c.Text, -1));
    AnsiString shown = c.Shown;
    for (char& ch : shown)
        if (ch == ',')
            ch = FormatSettings().DecimalSeparator;
    EXPECT_EQ(ItemPropText(Item(c.Kind), c.Prop, true), shown);
}

// Both comma and point are read as the decimal separator, and 1.256 is rounded to 1.26. Numbers
// out of range are clamped: width -5 to 0, a margin of 7 to 3.0, break factor 1000 to 99.
// Enumerations match on a prefix without regard to case: "MAR" is enough for maRightBottom, and
// the character after "frot" picks the angle, so "frot9x" gives frot90 and a bare "frot" changes
// nothing. Clearing the first column of Left..Mid leaves the field starting at Mid.
const TAcceptCase AcceptCases[] = {
    {"YesWithBlankSets", 0, bepRowActive, " Yes", "yes"},
    {"OtherWordIgnored", 0, bepRowActive, "x", "no"},
    {"NoClears", 1, bepColumnActive, "n", "no"},
    {"IntegerTrimmed", 0, bepRowTextHeight, " 4 ", "4"},
    {"NotAnIntegerKeeps", 1, bepColumnWidth, "12a", "100"},
    {"NegativeClamped", 1, bepColumnWidth, "-5", "0"},
    {"DecimalComma", 2, bepStyleSpacing, "1,256", "1,26"},
    {"DecimalPoint", 2, bepStyleSpacing, "1.256", "1,26"},
    {"DecimalClamped", 2, bepStyleRightMargin, "7", "3,0"},
    {"TextBoldSet", 2, bepStyleTextBold, "YES", "yes"},
    {"BreakFactorClamped", 2, bepStyleBreakFactor, "1000", "99"},
    {"AlignmentPrefix", 3, bepFieldAlignmentH, "MAR", "maRightBottom"},
    {"AlignmentOtherWord", 3, bepFieldAlignmentH, "center", "maLeftTop"},
    {"AlignmentVCenter", 3, bepFieldAlignmentV, "macentre", "maCenter"},
    {"RotationPrefix", 3, bepFieldRotation, "frot9x", "frot90"},
    {"Rotation180", 3, bepFieldRotation, "FROT1", "frot180"},
    {"RotationShortKeeps", 3, bepFieldRotation, "frot", "frot0"},
    {"TextFrameDouble", 3, bepFieldTextFrameTop, "2", "2"},
    {"FrameOn", 3, bepFieldFrameBottom, "1", "1"},
    {"PpiNotANumberKeeps", 3, bepFieldPPI, "abc", "150"},
    {"ColumnOtherCase", 3, bepFieldColBegin, "right", "Right"},
    {"EmptyColumnShrinks", 3, bepFieldColBegin, "", "Mid"},
    {"RowByName", 3, bepFieldRowEnd, " bottom ", "Bottom"},
    {"EmptyStyleClears", 3, bepFieldStyle, " ", ""},
    {"TextIntoButtonIgnored", 3, bepFieldLines, "abc", "..."},
};
// The Name becomes part of the test's name, so GoogleTest needs it unique within the table and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Rules, TAcceptTextTest, ::testing::ValuesIn(AcceptCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TPropsTest, NamesAreTrimmedAndReportedForTheItemList)
{
    // True reports that a name was changed, which the other properties tried in this file do not
    // do. The blanks around "Total" are dropped before it is stored.
    EXPECT_TRUE(ItemPropAcceptText(field, bepFieldName, "  Total ", 0));
    EXPECT_EQ(field->Name(), "Total");
    EXPECT_TRUE(ItemPropAcceptText(Item(1), bepColumnName, "First", 0));
    EXPECT_EQ(band->Columns()->GetColumns(0)->Name(), "First");
    // a name already used raises the column's error and the name stays
    const auto [code, arg] = PrintErrorOf([&] { ItemPropAcceptText(Item(1), bepColumnName, "mid", 0); });
    // "mid" collides with the column Mid, so names are compared without regard to case. The column
    // was renamed from Left to First just above, and that name must survive the error.
    EXPECT_EQ(code, 903);
    EXPECT_EQ(band->Columns()->GetColumns(0)->Name(), "First");
}

TEST_F(TPropsTest, UnknownReferenceRaisesTheBandsErrorAndKeepsTheField)
{
    struct Case {
        TMPrintBandEditorProp Prop;
        int Code;
    };
    // Each kind of reference has its own code: 906 for a column, 916 for a row, 919 for a style.
    // The error's argument is the trimmed name, "Nowhere" without its blanks.
    for (const Case c : {Case{bepFieldColEnd, 906}, Case{bepFieldRowBegin, 916}, Case{bepFieldStyle, 919}}) {
        const auto [code, arg] = PrintErrorOf([&] { FieldPropAcceptText(field, c.Prop, " Nowhere ", 0); });
        EXPECT_EQ(code, c.Code);
        EXPECT_EQ(arg, "Nowhere");
    }
    // The lookup has to fail before the field is changed; otherwise a mistyped name would lose the
    // old range or style.
    EXPECT_EQ(field->ColEnd()->Name(), "Mid");
    EXPECT_EQ(field->RowBegin()->Name(), "Top");
    EXPECT_EQ(field->Style(), style);
}

TEST_F(TPropsTest, LettersInADecimalRaiseTheNumericErrorAndKeepTheValue)
{
    style->SetCharSpacing(0.5);
    // Decimals differ from integers here: "12a" typed into a column width is silently ignored,
    // while letters in a decimal raise an error. The message itself is checked, so the exception
    // is caught by hand.
    try {
        StylePropAcceptText(style, bepStyleCharSpacing, "abc", 0);
        FAIL() << "no error raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "[TfTools] Błąd wprowadzania wartości liczbowej");
    }
    EXPECT_DOUBLE_EQ(style->CharSpacing(), 0.5);
}

// --- buttons ----------------------------------------------------------------------------------------

TEST_F(TPropsTest, ArrowsStepByOneAndTheSettersClamp)
{
    // PPI starts at its lower limit 25 and the break factor at its upper limit 99, so a step
    // outwards must change nothing.
    field->SetPPI(25);
    style->SetBreakFactor(99);
    struct Case {
        int Kind;
        TMPrintBandEditorProp Prop;
        bool Down;
        const char* Shown;
    };
    // The cases share one band and run in order, so each pair continues from the value before it:
    // PPI stays 25 on down and then goes to 26, the break factor stays 99 on up and then goes to
    // 98.
    const Case cases[] = {
        {3, bepFieldPPI, true, "25"},
        {3, bepFieldPPI, false, "26"},
        {2, bepStyleBreakFactor, false, "99"},
        {2, bepStyleBreakFactor, true, "98"},
        {0, bepRowHeight, false, "101"},
        {0, bepRowTextHeight, true, "0"},
        {1, bepColumnTextWidth, false, "2"},
        {1, bepColumnWidth, true, "99"},
        {1, bepColumnActive, true, "yes"}, // not a button: nothing
    };
    for (const Case& c : cases) {
        ItemPropButtonClick(Item(c.Kind), c.Prop, c.Down);
        EXPECT_EQ(ItemPropText(Item(c.Kind), c.Prop, true), c.Shown) << PropName(c.Prop) << (c.Down ? " down" : " up");
    }
}

TEST_F(TPropsTest, ColourButtonsGoThroughTheColourDialog)
{
    field->SetFrameColor(clRed);
    // Outlives the hook call: what the dialog showed is copied here and checked after the button
    // handler has returned.
    TColorDialogProbe seen;
    SetColorDialogHook([&](TColorDialogProbe& p) {
        seen.Shown = p.Shown;
        seen.CustomShown = p.CustomShown;
        EXPECT_EQ(p.Dialog->Options(), TColorDialogOptions{cdPreventFullOpen});
        // Cancelling must leave the frame colour red, although the dialog was opened with that
        // colour.
        p.Cancel();
    });
    FieldPropButtonClick(field, bepFieldFrameColor, false);
    EXPECT_EQ(field->FrameColor(), clRed);
    EXPECT_EQ(seen.Shown, clRed);
    // An ASSERT, because the next lines index up to 15 and must not run on a shorter list.
    ASSERT_EQ(seen.CustomShown.size(), 16u);
    EXPECT_EQ(seen.CustomShown[0], TColor(0x000000));
    EXPECT_EQ(seen.CustomShown[2], TColor(0x203040));
    EXPECT_EQ(seen.CustomShown[15], TColor(0xF0F0F0));

    // This hook replaces the first one. Navy may reach only the background colour; the frame
    // colour is checked again to show that the two buttons do not share a target.
    SetColorDialogHook([](TColorDialogProbe& p) { p.Accept(clNavy); });
    FieldPropButtonClick(field, bepFieldBackgroundColor, false);
    EXPECT_EQ(field->BackgroundColor(), clNavy);
    EXPECT_EQ(field->FrameColor(), clRed);
}

TEST_F(TPropsTest, FontButtonSetsTheStylesFontOnlyWhenConfirmed)
{
    style->Font()->SetName("Arial");
    style->Font()->SetStyle(fsItalic);
    // Starts as a copy of the style's font and then differs in style and height, so the name Arial
    // must come through the dialog unchanged while the other two change.
    TFont chosen;
    chosen.Assign(style->Font());
    chosen.SetStyle(fsBold);
    chosen.SetHeight(-20);

    // Starts false and is set only inside the hook, so the check after the click also proves that
    // the dialog was opened.
    bool scalableOnly = false;
    SetFontDialogHook([&](TFontDialogProbe& p) {
        scalableOnly = p.ScalableOnly;
        EXPECT_EQ(p.Dialog->Device(), fdBoth);
        EXPECT_EQ(p.Dialog->Options(),
                  (TFontDialogOptions{fdTrueTypeOnly, fdEffects, fdNoVectorFonts, fdWysiwyg, fdScalableOnly}));
        EXPECT_EQ(p.Shown->Name(), "Arial");
        EXPECT_TRUE(p.Shown->Style().Contains(fsItalic));
        p.Cancel();
    });
    StylePropButtonClick(style, bepStyleFont, false);
    EXPECT_TRUE(scalableOnly);
    EXPECT_EQ(style->Font()->Style(), TFontStyles(fsItalic));

    SetFontDialogHook([&](TFontDialogProbe& p) { p.Accept(chosen); });
    StylePropButtonClick(style, bepStyleFont, false);
    EXPECT_EQ(style->Font()->Name(), "Arial");
    // Exactly bold: the confirmed font replaces the old style set, so the former italic must be
    // gone and not merged in.
    EXPECT_EQ(style->Font()->Style(), TFontStyles(fsBold));
    EXPECT_EQ(style->Font()->Height(), -20);
}

TEST_F(TPropsTest, LinesAndPictureButtonsOpenTheirEditors)
{
    std::vector<std::string> opened;
    // Stands in for the user: it notes the class of each modal form and closes it with mrCancel,
    // so the test does not wait for input.
    SetModalFormHook([&](TCustomForm& form) {
        opened.push_back(form.ClassName());
        form.SetModalResult(mrCancel);
    });
    ItemPropButtonClick(field, bepFieldLines, false);
    ItemPropButtonClick(field, bepFieldPicture, false);
    // The style is picked from a drop list and has no button, so this click must open nothing and
    // the record ends with two forms.
    ItemPropButtonClick(field, bepFieldStyle, false);
    EXPECT_EQ(opened, (std::vector<std::string>{"TFmPrintLines", "TFmPrintPicture"}));
}
