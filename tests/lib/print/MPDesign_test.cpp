// The band designer form: opening, selection by kind, the item commands, zoom, status texts,
// settings, closing, the test print, and the project's ShowBandEditor.

#include <algorithm>

#include "tests/ParamName.h"
#include "lib/grid/Uminedit.h"
#include "lib/print/MPrinter.h"
#include "lib/print/Mprndoc.h"
#include "platform/rtl/RtlSettings.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiSplitter.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/lib/print/MPDesignFixture.h"

namespace {

// Registry path under HKEY_CURRENT_USER. The placement test writes its values here before
// ReadSettings runs, so the path has to stay the one the form reads from.
constexpr const char* Key = "Software\\Velmor\\Jw5Print\\Designer\\BandEditor";

// An empty grid gives -1, so "no row at all" can be told from "row 0 is selected".
int SelectedRow(TMTextGrid* grid) { return grid->Rows() > 0 ? grid->GetSelRow() : -1; }

} // namespace

// --- opening --------------------------------------------------------------------------------------

TEST_F(TDesignerTest, OpensOnABandWithoutFieldsWithEmptyListsAndPanels)
{
    // The fixture's band is replaced before Open, so the form is built on a band with no columns
    // and no rows.
    band = MakeBand(0, 0);
    band->SetName("Naglowek");
    Open();
    EXPECT_EQ(form->Caption(), "Edycja parametrów pasma - Naglowek");
    EXPECT_EQ(form->ItemKind(), dkFields);
    EXPECT_TRUE(form->SbFields->Down());
    EXPECT_EQ(form->CurrItem(), nullptr);
    EXPECT_EQ(form->GrItems->Rows(), 0);
    EXPECT_EQ(form->GrProperties->Rows(), 0);
    // The status panels are filled by this call, so each test makes it after changing the mode or
    // the selection and before reading Panel().
    form->DescribeSelection();
    EXPECT_EQ(Panel(1), "");
    EXPECT_EQ(Panel(2), "");
    // Panel 3 describes the whole band even with nothing selected. Graphic sizes are padded to
    // four digits, text sizes to three, so the same zero size reads 0000 in one mode and 000 in
    // the other.
    EXPECT_EQ(Panel(3), "całe pasmo 0000 X 0000");
    TextMode(true);
    form->DescribeSelection();
    EXPECT_EQ(Panel(3), "całe pasmo 000 X 000");
}

TEST_F(TDesignerTest, OpensOnTheFirstFieldWithTheProjectsNameOfTheBand)
{
    // The edited band is the second of two, so its name has to come from the project's entry 1.
    // The project is declared before the form and therefore outlives it when the test ends.
    TMPrintProject project(nullptr);
    project.CreateBand();
    TMPrintBand* own = project.CreateBand();
    project.SetBandNames(1, "Faktura");
    own->Columns()->Add();
    own->Rows()->Add();
    AddField(own, 0, 0, 0, 0);
    AddField(own, 0, 0, 0, 0);
    // The language is set before the form is built, because the caption is composed for the
    // language in force: "Band editor" here, "Edycja parametrów pasma" in the test above.
    EMException::Language = 1;
    TFmMPrintBandEditor f(nullptr, own, nullptr, TNotifyEvent(), &project, false);
    EXPECT_EQ(f.Caption(), "Band editor - Faktura");
    EXPECT_EQ(f.CurrItem(), own->Fields()->GetFields(0));
    EXPECT_EQ(f.GrItems->Rows(), 2);
    EXPECT_EQ(SelectedRow(f.GrItems), 0);
}

// --- selection ------------------------------------------------------------------------------------

TEST_F(TDesignerTest, KindsRememberTheirLastItem)
{
    AddField(band.get(), 0, 0, 0, 0);
    Open();
    TMPrintColumn* second = band->Columns()->GetColumns(1);
    // Selecting an item from code also switches the kind: the form moves from fields to columns,
    // presses the matching button and releases the other one.
    form->SetCurrSelection(second);
    EXPECT_EQ(form->ItemKind(), dkColumns);
    EXPECT_TRUE(form->SbColumns->Down());
    EXPECT_FALSE(form->SbFields->Down());
    EXPECT_EQ(SelectedRow(form->GrItems), 1);

    // Each kind keeps its own last item. Rows had none, so the first row is taken; going back to
    // columns restores column 1 instead of falling back to column 0.
    form->SbItemKindClick(form->SbRows);
    EXPECT_EQ(form->CurrItem(), band->Rows()->GetRows(0)) << "no row was selected before: the first";
    form->SbItemKindClick(form->SbColumns);
    EXPECT_EQ(form->CurrItem(), second);
    form->SbItemKindClick(form->SbStyles);
    EXPECT_EQ(form->CurrItem(), nullptr) << "the band has no styles";
    EXPECT_EQ(form->GrItems->Rows(), 0);

    // The styles kind is current here, so this item has the right type but belongs to no list of
    // the band. Membership decides, not type.
    TMPrintStyle outside(nullptr);
    form->SetCurrSelection(&outside);
    EXPECT_EQ(form->CurrItem(), nullptr) << "an item of no list of the band counts as none";
}

TEST_F(TDesignerTest, ItemListShowsNamesOfTheCurrentKind)
{
    Open();
    form->SbItemKindClick(form->SbColumns);
    AnsiString text;
    // The handler is asked directly for column 0, row 2 of the list. The band has three columns,
    // so row 2 is the last valid row.
    form->GrItemsGetText(form->GrItems, 0, 2, text);
    EXPECT_EQ(text, band->Columns()->GetColumns(2)->Name());
    // Row 3 is one past the end. The variable still holds the name from the call before, so the
    // handler has to assign the empty string itself and not merely return.
    form->GrItemsGetText(form->GrItems, 0, 3, text);
    EXPECT_EQ(text, "");
    // The row is set and the handler is then called by hand, so the check doesn't depend on
    // whether SetSelRow raises the event.
    form->GrItems->SetSelRow(1);
    form->GrItemsSelectCell(form->GrItems);
    EXPECT_EQ(form->CurrItem(), band->Columns()->GetColumns(1));
}

// --- commands -------------------------------------------------------------------------------------

struct TDeleteCase {
    // Becomes the case's part of the test name through ParamNames.
    const char* name;
    // How many fields the band gets before the designer opens; they all share the same cell.
    int fields;
    // Index of the field to delete, counted before the deletion.
    int deleted;
    int selected; ///< index among the fields left, -1 for none
};

struct TDeleteSelection : TDesignerTest, ::testing::WithParamInterface<TDeleteCase> {};

// After a deletion the item that moves into the freed index is selected. If the last one was
// deleted, the selection steps back by one, and with nothing left it becomes null.
TEST_P(TDeleteSelection, SelectsTheNextThenThePreviousItem)
{
    const TDeleteCase& c = GetParam();
    for (int i = 0; i < c.fields; ++i)
        AddField(band.get(), 0, 0, 0, 0);
    Open();
    form->SetCurrSelection(Field(c.deleted));
    // The expected pointer is taken before the deletion, while the old indexes still hold, so an
    // index at or after the deleted one is shifted by 1. For deleted 0 and selected 0 this is
    // Field(1); for deleted 1 and selected 0 it is Field(0).
    TMPrintField* expected = c.selected < 0 ? nullptr : Field(c.selected < c.deleted ? c.selected : c.selected + 1);
    // The answer has to be in place before the click, because the delete command asks for
    // confirmation. The counter boxes tells how many questions were asked.
    AnswerBoxes(IDYES);
    form->SbDelClick(form->SbDel);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(band->Fields()->Count(), c.fields - 1);
    EXPECT_EQ(form->CurrItem(), expected);
    EXPECT_EQ(form->GrItems->Rows(), c.fields - 1);
}

// The cases cover the three outcomes: stepping back after deleting the last field, moving on to
// the next one, and an empty list.
INSTANTIATE_TEST_SUITE_P(TDesigner, TDeleteSelection,
                         ::testing::Values(TDeleteCase{"SecondOfTwo", 2, 1, 0}, TDeleteCase{"FirstOfThree", 3, 0, 0},
                                           TDeleteCase{"OnlyOne", 1, 0, -1}),
                         ParamNames([](const TDeleteCase& c) { return c.name; }));

TEST_F(TDesignerTest, DeletingAskedNoKeepsEverything)
{
    AddField(band.get(), 0, 0, 0, 0);
    Open();
    AnswerBoxes(IDNO);
    form->SbDelClick(form->SbDel);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(band->Fields()->Count(), 1);
    EXPECT_EQ(form->CurrItem(), Field(0));

    // The band has no styles, so this leaves no current item. The counter still holds the 1 from
    // the question above and must stay there.
    form->SbItemKindClick(form->SbStyles);
    form->SbDelClick(form->SbDel);
    EXPECT_EQ(boxes, 1) << "nothing to delete, nothing asked";
}

// The new field takes position, style and flags from the last field, but name and text are its
// own: the single line of text is the new name, not the model's text.
TEST_F(TDesignerTest, NewFieldCopiesTheLastFieldWithItsOwnName)
{
    TMPrintStyle* style = band->Styles()->Add();
    // The model spans columns 1 to 2 and rows 0 to 1. Starting at column 1 shows that the span was
    // copied and not set to the first column.
    TMPrintField* model = AddField(band.get(), 1, 2, 0, 1);
    model->SetStyle(style);
    model->SetAdjustRows(true);
    model->Lines()->SetText("Tekst wzoru");
    Open();
    form->SbNewClick(form->SbNew);
    ASSERT_EQ(band->Fields()->Count(), 2);
    TMPrintField* added = Field(1);
    EXPECT_EQ(form->CurrItem(), added);
    EXPECT_EQ(added->ColBegin(), band->Columns()->GetColumns(1));
    EXPECT_EQ(added->ColEnd(), band->Columns()->GetColumns(2));
    EXPECT_EQ(added->RowEnd(), band->Rows()->GetRows(1));
    EXPECT_EQ(added->Style(), style);
    EXPECT_TRUE(added->AdjustRows());
    EXPECT_NE(added->Name(), model->Name());
    EXPECT_EQ(added->Name().substr(0, 5), "Field");
    ASSERT_EQ(added->Lines()->Count(), 1);
    EXPECT_EQ(added->Lines()->Strings(0), added->Name());
    // The command must close any update it opens. While an update stays open, changes of the band
    // are not announced.
    EXPECT_FALSE(form->GetUpdating());
    EXPECT_EQ(SelectedRow(form->GrItems), 1);
}

TEST_F(TDesignerTest, NewItemsOfTheOtherKinds)
{
    Open();
    form->SbItemKindClick(form->SbStyles);
    // With no styles yet there is nothing to copy, so the first one is created from scratch. The
    // spacing set on it afterwards is what the second one has to pick up.
    form->SbNewClick(form->SbNew);
    TMPrintStyle* first = band->Styles()->GetStyles(0);
    first->SetSpacing(2);
    form->SbNewClick(form->SbNew);
    ASSERT_EQ(band->Styles()->Count(), 2);
    EXPECT_EQ(band->Styles()->GetStyles(1)->Spacing(), 2) << "copied from the last style";
    EXPECT_NE(band->Styles()->GetStyles(1)->Name(), first->Name());

    form->SbItemKindClick(form->SbRows);
    form->SbNewClick(form->SbNew);
    // The fixture's band starts with two rows, so the new one has index 2 and becomes current.
    EXPECT_EQ(band->Rows()->Count(), 3);
    EXPECT_EQ(form->CurrItem(), band->Rows()->GetRows(2));
}

TEST_F(TDesignerTest, ReorderingStopsAtTheEnds)
{
    Open();
    form->SbItemKindClick(form->SbColumns);
    TMPrintColumn *a = band->Columns()->GetColumns(0), *b = band->Columns()->GetColumns(1),
                  *c = band->Columns()->GetColumns(2);
    // With the order a, b, c, moving a up or c down has no neighbour to swap with and changes
    // nothing. Moving c up then swaps it with b, giving a, c, b.
    form->SetCurrSelection(a);
    form->SbUpClick(form->SbUp);
    EXPECT_EQ(a->Index(), 0);
    form->SetCurrSelection(c);
    form->SbDownClick(form->SbDown);
    EXPECT_EQ(c->Index(), 2);
    form->SbUpClick(form->SbUp);
    EXPECT_EQ(c->Index(), 1);
    EXPECT_EQ(b->Index(), 2);
    EXPECT_EQ(SelectedRow(form->GrItems), 1) << "the list follows the moved item";
}

TEST_F(TDesignerTest, CondensedBoxSetsTheBandAndFollowsIt)
{
    Open();
    // Checking the box from code is followed by its click handler, which carries the state over to
    // the band.
    form->CbCondensed->SetChecked(true);
    form->CbCondensedClick(form->CbCondensed);
    EXPECT_TRUE(band->TextCondensed());
    // The opposite direction: the band is changed directly, and the box is checked after
    // EndUpdate, by which time the form must have reread the band.
    form->BeginUpdate();
    band->SetTextCondensed(false);
    form->EndUpdate();
    EXPECT_FALSE(form->CbCondensed->Checked());
}

// --- the link with the band -----------------------------------------------------------------------

TEST_F(TDesignerTest, ChangesOfTheBandAreAnnounced)
{
    int changes = 0;
    TObject sender;
    TObject* heard = nullptr;
    // The form is built here without Open, so that the test can pass its own sender and change
    // handler. The handler receives the sender given to the constructor, not the form.
    form = std::make_unique<TFmMPrintBandEditor>(
        nullptr, band.get(), &sender, [&](TObject* s) { ++changes, heard = s; }, nullptr, false);
    // Ties the band to the form, so that a changed column width reaches the form and from there
    // the change handler.
    band->SetDesigner(form.get());
    band->Columns()->GetColumns(0)->SetWidth(300);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(heard, &sender);
    // The count stays at 1 while the update is open, and EndUpdate raises it to 2 with a single
    // call.
    form->BeginUpdate();
    band->Columns()->GetColumns(0)->SetWidth(200);
    EXPECT_EQ(changes, 1) << "quiet while updating";
    form->EndUpdate();
    EXPECT_EQ(changes, 2) << "the whole band once at the end";

    // A text page without cells repaints nothing and announces nothing.
    TextMode(true);
    // Columns 0 and 1 are emptied first, and whatever they announce isn't checked. The count is
    // taken just before column 2 goes to 0, since that step leaves the page with no width at all.
    band->Columns()->GetColumns(0)->SetTextWidth(0);
    band->Columns()->GetColumns(1)->SetTextWidth(0);
    const int before = changes;
    band->Columns()->GetColumns(2)->SetTextWidth(0);
    EXPECT_EQ(changes, before);
}

// --- zoom -------------------------------------------------------------------------------------------

TEST_F(TDesignerTest, ZoomBoxStartsAtTheCurrentScaleAndChangesIt)
{
    // Sizes are in tenths of a millimetre. The other two columns are 100 each, so 2340 + 200 =
    // 2540, which is 254 mm or 10 inches.
    band->Columns()->GetColumns(0)->SetWidth(2540 - 200); // 10 inches in all
    Open();
    form->PgCtrlChange(form->PgCtrl);
    EXPECT_EQ(form->CbZoom->GetKVRText(), "100");
    form->GraphPreview()->UpdateSize(false);
    const int w100 = form->GraphPreview()->Width();
    // Setting the text alone doesn't apply the zoom; leaving the box does. Ten inches is a whole
    // number of pixels at 100 %, so the width at 800 % is exactly eight times as large, with no
    // rounding.
    form->CbZoom->SetKVRText("800");
    form->CbZoomExit(form->CbZoom);
    EXPECT_EQ(form->GraphPreview()->Zoom, 800);
    EXPECT_EQ(form->GraphPreview()->Width(), 8 * w100);

    // In text mode the same box holds a font size in points instead of a percentage. A height of
    // 12 pixels at 96 per inch gives 12 * 72 / 96 = 9 points.
    TextMode(true);
    EXPECT_EQ(form->LblZoom->Caption(), "C&zcionka:");
    EXPECT_EQ(form->CbZoom->GetKVRText(), "9") << "Courier New of height -12 at 96 pixels per inch";
    form->CbZoom->SetKVRText("16");
    form->CbZoomExit(form->CbZoom);
    EXPECT_EQ(form->TextPreview()->Font()->Size(), 16);
}

// --- status bar -------------------------------------------------------------------------------------

TEST_F(TDesignerTest, StatusDescribesTheSelectionInTheUnitsOfTheMode)
{
    // A single cell whose sizes differ between the modes, 200 x 50 graphic and 12 x 3 text, so
    // each panel shows which set of sizes it was built from.
    band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(200);
    band->Columns()->GetColumns(0)->SetTextWidth(12);
    band->Rows()->GetRows(0)->SetHeight(50);
    band->Rows()->GetRows(0)->SetTextHeight(3);
    AddField(band.get(), 0, 0, 0, 0);
    Open();
    form->DescribeSelection();
    EXPECT_EQ(Panel(1), "pole 0200 X 0050");
    // Only the leading word is checked, so the test doesn't depend on the measured size that
    // follows it.
    EXPECT_EQ(Panel(2).substr(0, 9), "potrzeba ");
    EXPECT_EQ(Panel(3), "całe pasmo 0200 X 0050");
    TextMode(true);
    // A row is described by the width of the band and its own height. Unlike a field it has no
    // needed size, so panel 2 is emptied.
    form->SbItemKindClick(form->SbRows);
    form->DescribeSelection();
    EXPECT_EQ(Panel(1), "wiersz 012 X 003");
    EXPECT_EQ(Panel(2), "");

    // The language is changed while the form is open. The next DescribeSelection has to use it
    // without the form being reopened.
    EMException::Language = 1;
    form->SbItemKindClick(form->SbFields);
    form->DescribeSelection();
    EXPECT_EQ(Panel(2).substr(0, 6), "needs ");
}

TEST_F(TDesignerTest, StatusShowsTheMousePositionOverTheBand)
{
    Open();
    form->Show();
    // Makes the first column and the first row large enough to contain text cell (7, 12).
    band->Columns()->GetColumns(0)->SetTextWidth(10);
    band->Rows()->GetRows(0)->SetTextHeight(15);
    TextMode(true);
    TMPrintBandTextPreview* t = form->TextPreview();
    t->UpdateSize(false);
    // The first pixel of cell (7, 12).
    const int tw = band->GetTextTotalWidth(), th = band->GetTextTotalHeight();
    // The division rounds up to reach the first pixel that belongs to the cell. With a width of
    // 100 pixels for 12 characters, 7 * 100 / 12 is 58.3; pixel 58 still maps back to cell 6,
    // pixel 59 to cell 7.
    TPoint p = t->ClientToScreen({(7 * t->Width() + tw - 1) / tw, (12 * t->Height() + th - 1) / th});
    SetCursorPos(p.X, p.Y);
    form->DescribePosition();
    EXPECT_EQ(Panel(0), "(007,012)");

    TextMode(false);
    TMPrintBandGraphPreview* g = form->GraphPreview();
    g->Zoom = 400;
    g->UpdateSize(false);
    // At 400 % there are 96 * 4 = 384 pixels per inch. 186 * 254 / 384 = 123.03 and 69 * 254 / 384
    // = 45.6, which is cut to 45, in tenths of a millimetre.
    p = g->ClientToScreen({186, 69}); // 12.3 mm and 4.5 mm at 400 %
    SetCursorPos(p.X, p.Y);
    form->DescribePosition();
    EXPECT_EQ(Panel(0), "(0123,0045)");

    // A point by the form's own corner. The panel has to be cleared there and not keep the last
    // position shown.
    p = form->ClientToScreen({2, 2});
    SetCursorPos(p.X, p.Y);
    form->DescribePosition();
    EXPECT_EQ(Panel(0), "") << "outside the scroll box";
}

// --- settings ---------------------------------------------------------------------------------------

TEST_F(TDesignerTest, StoredPlacementIsClampedToTheScreen)
{
    {
        // The registry object lives in its own block, so it is destroyed before the form reads the
        // same key.
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(Key, true));
        // Left is off the screen and Width exceeds it by 100, so they have to come back as 0 and
        // as the screen's own width.
        reg.WriteInteger("Left", -20);
        reg.WriteInteger("Top", 10);
        reg.WriteInteger("Width", Screen()->Width() + 100);
        reg.WriteInteger("Height", 500);
        // Below the smallest height allowed for the upper part: the 50 is raised to 185 on
        // reading.
        reg.WriteInteger("Split", 50);
        reg.WriteInteger("TextMode", 1);
        reg.WriteString("Maximized", "1"); // text: not read
    }
    Open();
    form->ReadSettings();
    EXPECT_EQ(form->Left(), 0);
    EXPECT_EQ(form->Width(), Screen()->Width());
    EXPECT_EQ(form->PanCtrls->Height(), 185);
    EXPECT_TRUE(form->GetTextMode());
    EXPECT_EQ(form->WindowState(), wsNormal);
}

TEST_F(TDesignerTest, SettingsRoundTripAndLinesOnlyHidesTheUpperPart)
{
    Open();
    form->SetBounds(30, 40, 640, 520);
    form->PanCtrls->SetHeight(200);
    TextMode(true);
    form->WriteSettings();
    // The first form is closed before the next one opens, so the values checked below can only
    // have come through the stored settings.
    Close();

    // Opened for lines only. Text mode was stored as on but is not applied, while the height of
    // the upper part is restored even though that part is hidden.
    Open(true);
    form->ReadSettings();
    EXPECT_EQ(form->Left(), 30);
    EXPECT_EQ(form->Height(), 520);
    EXPECT_EQ(form->PanCtrls->Height(), 200);
    EXPECT_FALSE(form->PanCtrls->Visible());
    EXPECT_FALSE(form->TsText->TabVisible());
    EXPECT_FALSE(form->GetTextMode()) << "lines only shows the graphic page";
}

// --- closing ----------------------------------------------------------------------------------------

// Esc as the user presses it: an open list or a typed, not yet stored value takes it before the
// designer's own Esc, which closes the designer.
TEST_F(TDesignerTest, EscClosesAnOpenListOrCancelsAnEditBeforeTheForm)
{
    Open();
    form->Show();
    form->PgCtrlChange(form->PgCtrl);
    // The fixture's band has no fields, so a kind with items is chosen to give the property sheet
    // something to show.
    form->SbItemKindClick(form->SbColumns);
    ASSERT_EQ(form->CurrItem(), band->Columns()->GetColumns(0));
    const int width = band->Columns()->GetColumns(0)->Width();
    TMTextGrid* g = form->GrProperties;
    g->SetFocus();
    // Lets the pending focus messages run before keys are sent to the grid.
    Application()->ProcessMessages();
    g->SetSelRow(1); // Active: a list of two values
    g->SetEditorMode(true);
    auto* ed = dynamic_cast<TMInplaceEdit*>(g->InplaceEditor());
    ASSERT_NE(ed, nullptr);
    TShiftState alt;
    alt << ssAlt;
    // Alt+Down opens the list of the value being edited. The first Esc below has to be used up by
    // that list and must not reach the form.
    SimulateKey(g, VK_DOWN, alt);
    ASSERT_TRUE(ed->ListVisible());
    SimulateKey(g, VK_ESCAPE);
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_TRUE(form->Visible()) << "Esc closes the list only";

    g->SetSelRow(2); // Width
    g->SetEditorMode(true);
    // The typed text stands only in the cell editor. Esc drops it before it is stored, so the
    // column keeps the width remembered above.
    SimulateText(g, U"250");
    ASSERT_EQ(g->InplaceEditor()->Text(), "250");
    SimulateKey(g, VK_ESCAPE);
    EXPECT_TRUE(form->Visible()) << "Esc cancels the edit";
    EXPECT_EQ(band->Columns()->GetColumns(0)->Width(), width) << "and stores nothing";

    form->CbZoom->SetFocus();
    SimulateKey(form->CbZoom, VK_DOWN, alt); // as F4
    ASSERT_TRUE(form->CbZoom->DroppedDown());
    SimulateKey(form->CbZoom, VK_ESCAPE);
    EXPECT_FALSE(form->CbZoom->DroppedDown()) << "Esc closes the zoom box's list";
    EXPECT_TRUE(form->Visible());
    // The second Esc finds the list already closed, so it goes on to the form.
    SimulateKey(form->CbZoom, VK_ESCAPE);
    EXPECT_FALSE(form->Visible()) << "with nothing open, Esc closes the designer";
    EXPECT_EQ(band->Columns()->GetColumns(0)->Width(), width);
}

TEST_F(TDesignerTest, AltWithAKindButtonsAcceleratorSwitchesTheKind)
{
    Open();
    form->Show();
    form->GrItems->SetFocus();
    Application()->ProcessMessages();
    TShiftState alt;
    alt << ssAlt;
    // The keys go to the item list, not to the button, so the form has to find the accelerator
    // itself. The letters come from the Polish captions and would change with them.
    SimulateKey(form->GrItems, 'K', alt); // "&Kolumny"
    EXPECT_EQ(form->ItemKind(), dkColumns);
    EXPECT_TRUE(form->SbColumns->Down());
    EXPECT_FALSE(form->SbFields->Down());
    SimulateKey(form->GrItems, 'W', alt); // "&Wiersze"
    EXPECT_EQ(form->ItemKind(), dkRows);
    EXPECT_TRUE(form->SbRows->Down());
}

// The keyboard comes back to the property sheet after whatever took it: a dialog behind a value's
// button, the test preview, a switch to another program. Down then goes to the next property,
// not to another object (the first control in tab order is the item list).
TEST_F(TDesignerTest, KeysComeBackToThePropertySheetAfterADialog)
{
    // With two fields, a Down that landed in the item list by mistake would move from the first
    // field to the second, and the check of CurrItem would notice it.
    AddField(band.get(), 0, 0, 0, 0);
    AddField(band.get(), 1, 1, 0, 0);
    band->Styles()->Add();
    Open();
    form->Show();
    TMTextGrid* g = form->GrProperties;
    // Each hook sends Esc to the property grid while its dialog is up. The designer must survive
    // that and still be the active form at the end of the case.
    auto escape = [g] { SimulateKey(g, VK_ESCAPE); };
    SetColorDialogHook([&](TColorDialogProbe&) { escape(); });
    SetFontDialogHook([&](TFontDialogProbe&) { escape(); });
    SetModalFormHook([&](TCustomForm&) { escape(); });
    TShiftState ctrl;
    ctrl << ssCtrl;
    // Ctrl+Enter in the grid presses the button of the current value.
    auto button = [&] { SimulateKey(g, VK_RETURN, ctrl); };
    struct Case {
        const char* name;
        TSpeedButton* kind;
        // The property whose row is selected before the keyboard is taken away.
        TMPrintBandEditorProp prop;
        // Takes the keyboard away from the sheet and gives it back again.
        std::function<void()> away;
    };
    const Case cases[] = {
        {"colour dialog", form->SbFields, bepFieldFrameColor, button},
        {"font dialog", form->SbStyles, bepStyleFont, button},
        {"lines editor", form->SbFields, bepFieldLines, button},
        {"test preview", form->SbFields, bepFieldRowBegin, [&] { SimulateClick(form->SbPrint); }},
        {"another program", form->SbFields, bepFieldAlignmentH, [&] {
             // Activating null stands for a window of another program; activating the form then
             // brings the user back.
             SimulateWindowActivation(nullptr);
             SimulateWindowActivation(form.get());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulateClick(c.kind);
        // The row of a property depends on the kind shown, so it is looked up. If it isn't found,
        // row ends at Rows() and the assertion fails; the + 1 also makes sure a next row exists
        // for Down to reach.
        int row = 0;
        while (row < g->Rows() && form->PropRowToProperty(row) != c.prop)
            ++row;
        ASSERT_LT(row + 1, g->Rows());
        g->SetFocus();
        g->SetSelRow(row);
        Application()->ProcessMessages();
        // Remembered only after the pending messages have run, so that the selection made by the
        // kind button has settled.
        TPersistent* item = form->CurrItem();
        c.away();
        SimulateKey(g, VK_DOWN);
        EXPECT_EQ(form->CurrItem(), item) << "Down selected another object";
        EXPECT_EQ(g->GetSelRow(), row + 1);
        EXPECT_TRUE(form->Active());
    }
}

// --- test print -------------------------------------------------------------------------------------

TEST_F(TDesignerTest, TestDocumentHoldsTheBandOnce)
{
    Open();
    TMPrinter printer(nullptr);
    int placed = 0;
    band->OnPlacement = [&](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription&) { ++placed; };
    // The form's page builder is hooked to a separate printer, so the test document can be
    // examined without opening the preview.
    printer.OnBuildDoc = [this](TMPrinter* p, TMPrintDocument* d) { form->BuildTestDoc(p, d); };
    printer.RebuildGraphicDoc();
    ASSERT_EQ(printer.GraphicDoc()->GetPageCount(), 1);
    EXPECT_EQ(printer.GraphicDoc()->GetPages(0)->GetBandImageCount(), 1);
    EXPECT_EQ(placed, 1);
}

TEST_F(TDesignerTest, TestPrintRestoresTheDesignedSizes)
{
    Open();
    // Placing the band widens it; the designer must not keep that.
    int placed = 0;
    band->OnPlacement = [&placed](TMPrintBand* b, TMPrintDocument*, const TMPrintRecordDescription&) {
        ++placed;
        b->Columns()->GetColumns(0)->SetWidth(999);
        b->Rows()->GetRows(0)->SetHeight(888);
    };
    // Set before the click, because the preview runs as a modal form and needs a result in order
    // to return.
    SetModalFormHook([](TCustomForm& f) { f.SetModalResult(mrCancel); });
    form->SbPrintClick(form->SbPrint);
    // Guards the two checks below: had the band not been placed, the handler wouldn't have changed
    // the sizes and they would be 100 anyway. How often the page is built is left open.
    EXPECT_GE(placed, 1) << "the preview built the test page";
    EXPECT_EQ(band->Columns()->GetColumns(0)->Width(), 100);
    EXPECT_EQ(band->Rows()->GetRows(0)->Height(), 100);
}

// --- ShowBandEditor ---------------------------------------------------------------------------------

TEST_F(TDesignerTest, ShowBandEditorReturnsWhetherTheBandChanged)
{
    TMPrintProject project(nullptr);
    TMPrintBand* b = project.CreateBand();
    b->Columns()->Add();
    // Starting with the flag already set shows that the result reports changes made in the
    // designer, not older ones.
    b->SetModified(true);
    TFmMPrintBandEditor* seen = nullptr;
    bool change = false;
    // Runs while the designer is open, the only time the band points to it. After each call the
    // pointer has to be null again, since the form is gone.
    SetModalFormHook([&](TCustomForm& f) {
        seen = b->Designer();
        EXPECT_EQ(seen, &f);
        if (change)
            b->Columns()->Add();
        f.SetModalResult(mrOk);
    });
    EXPECT_FALSE(project.ShowBandEditor(b)) << "Modified is cleared before the designer opens";
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(b->Designer(), nullptr);
    change = true;
    EXPECT_TRUE(project.ShowBandEditor(b));
    EXPECT_EQ(b->Designer(), nullptr);
}

TEST_F(TDesignerTest, ShowBandEditorLetsGoOfTheFormOnError)
{
    TMPrintProject project(nullptr);
    TMPrintBand* b = project.CreateBand();
    // The exception leaves the modal form and has to pass through ShowBandEditor to the caller,
    // with the band released on the way. Otherwise the band would keep pointing to a form that no
    // longer exists.
    SetModalFormHook([](TCustomForm&) { throw EMException::Create(); });
    EXPECT_THROW(project.ShowBandEditor(b), EMException);
    EXPECT_EQ(b->Designer(), nullptr);
}

// Clicks on the tool buttons, a kind button and the splitter leave the keys with the item list:
// the arrow keys go on moving through it.
TEST_F(TDesignerTest, ToolClicksLeaveTheFocusWhereItWas)
{
    Open();
    form->Show();
    form->SbItemKindClick(form->SbColumns);
    form->GrItems->SetFocus();
    Application()->ProcessMessages();
    ASSERT_EQ(SelectedRow(form->GrItems), 0);
    // The order matters. SbDown moves the first column to index 1 and SbUp brings it back, with
    // the selection following it, so the list stands at row 0 again before the final Down.
    for (TControl* c : std::initializer_list<TControl*>{ form->SbDown, form->SbUp, form->SbColumns, form->Splitter }) {
        SimulateMouse(c, umClick, mbLeft, 5, 5);
        EXPECT_TRUE(form->GrItems->Focused()) << c->ClassName();
    }
    SimulateKey(form->GrItems, VK_DOWN);
    EXPECT_EQ(SelectedRow(form->GrItems), 1) << "Down after the clicks";
}
