// The designer's property grid: rows by kind and mode, the texts of both columns, accepted
// values, buttons, navigation, and the row remembered per kind.

#include "tests/lib/print/MPDesignFixture.h"

namespace {

// Drives the designer's property grid by calling the form's own handlers, as the grid would. Cell
// asks for the text of one cell and RowOf turns a property into its present row, so most tests
// need not know the order of the rows, which changes with the selected kind and with the text or
// graphic mode. Both helpers need the form, so Open comes first.
struct TGridTest : TDesignerTest {
    AnsiString Cell(int col, int row)
    {
        AnsiString text;
        form->GrPropertiesGetText(form->GrProperties, col, row, text);
        return text;
    }
    /// The grid row of a property, -1 when it is not shown.
    int RowOf(TMPrintBandEditorProp prop)
    {
        for (int row = 0; row < form->GrProperties->Rows(); ++row)
            if (form->PropRowToProperty(row) == prop)
                return row;
        return -1;
    }
};

} // namespace

// The third row of a column shows the width that belongs to the mode: TextWidth, here 1, in text
// mode and Width, here 100, in graphic mode. Row 3 lies past the three rows and gives an empty
// text.
TEST_F(TGridTest, RowsFollowTheKindAndTheMode)
{
    AddField(band.get(), 0, 0, 0, 0);
    Open();
    EXPECT_EQ(form->GrProperties->Rows(), 24) << "a field in graphic mode";
    TextMode(true);
    EXPECT_EQ(form->GrProperties->Rows(), 16);
    form->SbItemKindClick(form->SbColumns);
    EXPECT_EQ(form->GrProperties->Rows(), 3);
    EXPECT_EQ(Cell(0, 2), "TextWidth");
    EXPECT_EQ(Cell(1, 2), "1");
    TextMode(false);
    EXPECT_EQ(Cell(0, 2), "Width");
    EXPECT_EQ(Cell(1, 2), "100");
    EXPECT_EQ(Cell(1, 3), "") << "beyond the list";
    form->SbItemKindClick(form->SbStyles);
    EXPECT_EQ(form->GrProperties->Rows(), 0) << "no style, no rows";
}

TEST_F(TGridTest, AcceptedTextChangesTheItemUnlessUpdating)
{
    Open();
    form->SbItemKindClick(form->SbColumns);
    // The tests change the first column, which is the one selected when the kind is switched.
    TMPrintColumn* column = band->Columns()->GetColumns(0);
    const int width = RowOf(bepColumnWidth), name = RowOf(bepColumnName);
    ASSERT_GE(width, 0);
    form->GrPropertiesAcceptText(form->GrProperties, 1, width, "250", -1);
    EXPECT_EQ(column->Width(), 250);
    form->GrPropertiesAcceptText(form->GrProperties, 0, width, "300", -1);
    EXPECT_EQ(column->Width(), 250) << "the caption column takes no text";
    // The spaces around the name are dropped before it is stored, and the item list shows the new
    // name at once.
    form->GrPropertiesAcceptText(form->GrProperties, 1, name, " Cena ", -1);
    EXPECT_EQ(column->Name(), "Cena");
    AnsiString listed;
    form->GrItemsGetText(form->GrItems, 0, 0, listed);
    EXPECT_EQ(listed, "Cena");
    // A name that starts with a digit is refused by an exception, and the old name stays.
    EXPECT_THROW(form->GrPropertiesAcceptText(form->GrProperties, 1, name, "1x", -1), EMPrintError);
    EXPECT_EQ(column->Name(), "Cena");

    // Between BeginUpdate and EndUpdate an accepted text is ignored, so the width stays at 250.
    form->BeginUpdate();
    form->GrPropertiesAcceptText(form->GrProperties, 1, width, "400", -1);
    form->EndUpdate();
    EXPECT_EQ(column->Width(), 250);
}

TEST_F(TGridTest, EditStylesAndButtons)
{
    Open();
    form->SbItemKindClick(form->SbRows);
    const int height = RowOf(bepRowHeight);
    // Both start with values the handler must replace, so a handler that wrote nothing would fail.
    // The second call starts from the results of the first in the same way.
    TMEditStyle style = mesEdit;
    bool allow = true;
    form->GrPropertiesGetEditStyle(form->GrProperties, 0, height, style, allow);
    EXPECT_EQ(style, mesStatic);
    EXPECT_FALSE(allow);
    form->GrPropertiesGetEditStyle(form->GrProperties, 1, height, style, allow);
    EXPECT_EQ(style, mesUpDown);
    EXPECT_TRUE(allow);
    // Goes in as the arrow pressed and comes back as false.
    bool down = true;
    form->GrPropertiesButtonClick(form->GrProperties, 1, height, down);
    EXPECT_EQ(band->Rows()->GetRows(0)->Height(), 99) << "the lower arrow";
    EXPECT_FALSE(down) << "the editor stays on the cell";

    TStringList list;
    // The old entry must go: two entries afterwards mean that the list was emptied before it was
    // filled. The row count passed in is left as it was.
    list.Add("stale");
    int rows = 7;
    form->GrPropertiesGetDropList(form->GrProperties, 1, RowOf(bepRowActive), &list, rows);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(1), "yes");
    EXPECT_EQ(rows, 7);
}

TEST_F(TGridTest, EnterKeepsTheRowAndTheCursorLeavesTheCaptionColumn)
{
    AddField(band.get(), 0, 0, 0, 0);
    Open();
    form->GrProperties->SetSelRow(3);
    for (TMGridNavigation nav : {mgnReturn, mgnEditAccepted, mgnLeft}) {
        // The position goes by reference, so the handler could move it. For Enter, an accepted
        // edit and the left arrow it must come back as column 1, row 3; column 0 holds the
        // captions.
        int col = 1, row = 3, left = 0, top = 0;
        bool edit = false, handled = false;
        form->GrPropertiesNavigation(form->GrProperties, nav, col, row, left, top, edit, handled);
        EXPECT_TRUE(handled);
        EXPECT_EQ(row, 3) << nav;
        EXPECT_EQ(col, 1) << nav;
    }
}

// The row is remembered for the kind and not for the item: fields keep 5 when another field is
// selected, rows start at 0 and keep their own 2, and neither disturbs the other.
TEST_F(TGridTest, EachKindComesBackOnItsPropertyRow)
{
    AddField(band.get(), 0, 0, 0, 0);
    AddField(band.get(), 1, 1, 0, 0);
    Open();
    form->GrProperties->SetSelRow(5);
    form->SetCurrSelection(Field(1));
    EXPECT_EQ(form->GrProperties->GetSelRow(), 5) << "another field, the same row";
    form->SbItemKindClick(form->SbRows);
    EXPECT_EQ(form->GrProperties->GetSelRow(), 0);
    form->GrProperties->SetSelRow(2);
    form->SbItemKindClick(form->SbFields);
    EXPECT_EQ(form->GrProperties->GetSelRow(), 5);
    form->SbItemKindClick(form->SbRows);
    EXPECT_EQ(form->GrProperties->GetSelRow(), 2);
}
