// The data grid's edits through the in-place editor: typed text, a drop-list choice and a check
// click reach the field on the current row.

#include "lib/grid/Juvgrid.h"

#include <gtest/gtest.h>

#include "tests/lib/grid/JuvgridFixture.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiTestSupport.h"

namespace {

// Works on one cell throughout: row 3, column 1. Each step relies on the set still standing on
// that row, so the fields are read without moving it.
TEST(TMDataGridEditor, EditorResultsReachTheField)
{
    TMDataSet ds(nullptr);
    FillDataSet(ds, 6);
    TDataGridForm f(&ds, {"ID", "NAZWA", "ILOSC", "AKTYWNY"});
    f.g->SetMode(mgmNormal);
    f.g->SetStyle(mgsCellSelect);
    f.g->SetFocus();
    TDataGridForm::Flush();
    // Selecting a row in the grid moves the record set with it.
    f.g->SetSelRow(3);
    f.g->SetSelCol(1);
    ASSERT_EQ(ds.GetPosition(), 3);

    SimulateKey(f.g, VK_RETURN);
    ASSERT_TRUE(f.g->EditorMode());
    EXPECT_EQ(f.g->InplaceEditor()->Text(), "n3");
    // The key replaces the whole "n3" and arrives in lower case, so "x" is expected.
    SimulateKey(f.g->InplaceEditor(), 'X');
    // Closing the editor stores its text without leaving the row.
    f.g->HideEditorNoMove();
    EXPECT_FALSE(f.g->EditorMode());
    EXPECT_EQ(ds.FieldByName("NAZWA")->GetAsString(), "x");
    EXPECT_EQ(ds.GetPosition(), 3);

    TMField* name = ds.FieldByName("NAZWA");
    name->EditStyle = mesDrop;
    TStringList lines;
    lines.Add("alfa");
    lines.Add("beta");
    name->SetDropList(&lines);
    TStringList list;
    int rows = 0;
    // Takes no cell: the list is the current column's.
    f.g->GetDropList(&list, rows);
    EXPECT_EQ(list.Count(), 2);
    f.g->DropSelect(1, "beta");
    EXPECT_EQ(name->GetAsString(), "beta");

    EXPECT_FALSE(f.g->EditButtonClick(3, true));
    EXPECT_EQ(ds.FieldByName("AKTYWNY")->GetAsInteger(), 1);
    // Row 3 holds 1, so the click with false would change it to 0 if it were written.
    ds.ReadOnly = true;
    f.g->EditButtonClick(3, false);
    EXPECT_EQ(ds.FieldByName("AKTYWNY")->GetAsInteger(), 1) << "a read-only record set keeps its value";
}

} // namespace
