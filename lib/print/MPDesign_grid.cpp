// The designer's property grid: its rows for the current item, kind and mode, and the grid's
// events turned into the property functions of the item's class.

#include "lib/print/MPDesign.h"

TMPrintBandEditorProp TFmMPrintBandEditor::PropRowToProperty(int Row)
{
    // The leading :: is needed: inside the class the one-argument member of the same name hides
    // the free function, and the call would not compile.
    return ::PropRowToProperty(FItemKind, GetTextMode(), Row);
}

int TFmMPrintBandEditor::GetPropRowCount()
{
    // CurrItem looks the item up again at each call, so an item that has left the band gives 0
    // rows.
    return CurrItem() ? PropRowCount(FItemKind, GetTextMode()) : 0;
}

// Saves the selected row under the current kind only while rows exist. A second call in a row
// finds none and leaves the memory alone, which SbItemKindClick depends on.
void TFmMPrintBandEditor::HidePropList(bool Remember)
{
    if (Remember && GrProperties->Rows() > 0) {
        GrProperties->HideEditorNoMove();
        FPropRows[KindSlot(FItemKind)] = GrProperties->GetSelRow();
    }
    GrProperties->SetRows(0);
}

void TFmMPrintBandEditor::RecreatePropList()
{
    // A pending edit must not be applied while the rows change.
    const TMGridAcceptTextEvent accept = GrProperties->OnAcceptText;
    GrProperties->OnAcceptText = nullptr;
    // Puts the handler back on every way out, an exception included. The saved copy is declared
    // before the guard, so the reference to it is still valid when the guard ends.
    struct TReattach {
        TMTextGrid* Grid;
        const TMGridAcceptTextEvent& Accept;
        ~TReattach() { Grid->OnAcceptText = Accept; }
    } reattach{GrProperties, accept};
    GrProperties->SetRows(GetPropRowCount());
    GrProperties->Invalidate();
    // The row is remembered per kind, so moving from one field to another keeps the same property
    // row selected.
    GrProperties->SetSelRow(FPropRows[KindSlot(FItemKind)]);
    GrProperties->HideEditorNoMove();
}

void TFmMPrintBandEditor::GrPropertiesGetText(TObject*, int ACol, int ARow, AnsiString& Txt)
{
    const TMPrintBandEditorProp prop = PropRowToProperty(ARow);
    if (ACol == 0)
        Txt = PropName(prop);
    else if (TPersistent* item = CurrItem(); item && ACol == 1)
        Txt = ItemPropText(item, prop, true);
    else
        Txt.clear();
}

// Differs from GrPropertiesGetText only in the last argument: false asks for the text to edit,
// true for the text to show.
void TFmMPrintBandEditor::GrPropertiesGetEditText(TObject*, int ACol, int ARow, AnsiString& Txt)
{
    const TMPrintBandEditorProp prop = PropRowToProperty(ARow);
    if (ACol == 0)
        Txt = PropName(prop);
    else if (TPersistent* item = CurrItem(); item && ACol == 1)
        Txt = ItemPropText(item, prop, false);
    else
        Txt.clear();
}

void TFmMPrintBandEditor::GrPropertiesGetEditStyle(TObject*, int ACol, int ARow, TMEditStyle& EditStyle,
                                                   bool& AllowEdit)
{
    // These answers stand for the name column, which cannot be edited.
    EditStyle = mesStatic;
    AllowEdit = false;
    if (ACol == 1)
        GetPropEditStyle(PropRowToProperty(ARow), EditStyle, AllowEdit);
}

void TFmMPrintBandEditor::GrPropertiesGetDropList(TObject*, int ACol, int ARow, TStrings* Strings, int&)
{
    Strings->Clear();
    if (ACol == 1)
        GetPropDropList(Strings, PropRowToProperty(ARow));
}

void TFmMPrintBandEditor::GrPropertiesAcceptText(TObject*, int ACol, int ARow, const AnsiString& Value, int SelIdx)
{
    TPersistent* item = CurrItem();
    // The update check is not covered by the item check: SbNewClick sets a current item while the
    // update is still open.
    if (ACol != 1 || !item || GetUpdating())
        return;
    if (ItemPropAcceptText(item, PropRowToProperty(ARow), Value, SelIdx))
        GrItems->Invalidate();
    // Redrawn also after a false result, so that the cell shows the item's own value.
    GrProperties->InvalidateColEx(1);
}

void TFmMPrintBandEditor::GrPropertiesButtonClick(TObject*, int ACol, int ARow, bool& Down)
{
    TPersistent* item = CurrItem();
    if (ACol != 1 || !item)
        return;
    ItemPropButtonClick(item, PropRowToProperty(ARow), Down);
    // The editor stays on the cell.
    Down = false;
    GrProperties->InvalidateColEx(1);
}

void TFmMPrintBandEditor::GrPropertiesNavigation(TObject*, TMGridNavigation Nav, int& ACol, int& ARow,
                                                 int& ALeftCol, int& ATopRow, bool& EdMode, bool& Handled)
{
    // Enter and an accepted edit keep the cursor on its row.
    if (Nav == mgnReturn || Nav == mgnEditAccepted)
        Nav = mgnNoMove;
    // Runs with the mapped code and sets the new cell; the cursor is then moved off the name
    // column.
    GrProperties->DefaultNavigation(Nav, ACol, ARow, ALeftCol, ATopRow, EdMode);
    if (ACol == 0)
        ACol = 1;
    Handled = true;
}
