// The data grid's edits go to the field on the cell's row and the record set's position comes
// back, also when the field refuses the value.

#include "lib/grid/Juvgrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/lib/grid/JuvgridFixture.h"
#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlDateTime.h"

namespace {

// Columns: 0 ID, 1 NAZWA, 2 ILOSC, 3 AKTYWNY, 4 DATA.
class DataGridEdit : public testing::Test {
protected:
    // DATA is added before FillDataSet because that call opens the set. It is thus the first field
    // but the last column: columns follow the header's section names, not the field order.
    DataGridEdit()
    {
        TMField* date = ds.Fields()->Add();
        date->SetName("DATA");
        date->SetType(mftDateTime);
        FillDataSet(ds, 6);
        f = std::make_unique<TDataGridForm>(&ds, std::initializer_list<const char*>{"ID", "NAZWA", "ILOSC", "AKTYWNY", "DATA"});
        f->g->SetMode(mgmNormal);
        // Row 1 is the resting position. Tests edit other rows and then check that the set is back
        // here.
        ds.SetPosition(1);
    }
    AnsiString Value(const char* field, int row)
    {
        // Moves the set to the row, reads, and then goes to row 1 whatever the position was
        // before. A test that checks the position must therefore do so before its first call of
        // Value.
        ds.SetPosition(row);
        const AnsiString v = ds.FieldByName(field)->GetAsString();
        ds.SetPosition(1);
        return v;
    }

    // Declared before the form so that it is destroyed after it; the grid refers to this set.
    TMDataSet ds{nullptr};
    std::unique_ptr<TDataGridForm> f;
};

TEST_F(DataGridEdit, AcceptedTextIsWrittenToTheFieldOfTheCellsRow)
{
    f->g->DoAcceptEditText(1, 4, "nowa", -1);
    // The text uses a decimal comma, and reading the field back gives the same "7,25".
    f->g->DoAcceptEditText(2, 3, "7,25", -1);
    EXPECT_EQ(ds.GetPosition(), 1);
    EXPECT_EQ(f->g->GetSelRow(), 1);
    EXPECT_EQ(Value("NAZWA", 4), "nowa");
    EXPECT_EQ(Value("ILOSC", 3), "7,25");
    // The current row must keep its value: the edit went to row 4, not to where the set stood.
    EXPECT_EQ(Value("NAZWA", 1), "n1");
    AnsiString t;
    f->g->DoGetEditText(1, 4, t);
    EXPECT_EQ(t, "nowa");
}

TEST_F(DataGridEdit, RefusedValueRaisesWithThePositionRestored)
{
    // "abc" is no number, so the float field refuses it. The position and the scroll update count
    // must both be restored although the call leaves by an exception, and row 4 keeps 4 + 0.5.
    EXPECT_THROW(f->g->DoAcceptEditText(2, 4, "abc", -1), EMDataError);
    EXPECT_EQ(ds.GetPosition(), 1);
    EXPECT_EQ(ds.GetScrollUpdateCount(), 0);
    EXPECT_EQ(Value("ILOSC", 4), "4,5");
    // The second refusal comes from the set instead of the value; the position must survive that
    // as well.
    ds.ReadOnly = true;
    EXPECT_THROW(f->g->DoAcceptEditText(1, 2, "x", -1), EMDataError);
    EXPECT_EQ(ds.GetPosition(), 1);
}

TEST_F(DataGridEdit, HandlersComeBeforeTheField)
{
    int accepted = -1;
    // With this handler assigned the grid leaves the field alone, so NAZWA on row 3 is still "n3"
    // afterwards. The list index 2 is handed through unchanged.
    f->g->OnAcceptText = [&](TObject*, int, int row, const AnsiString& v, int idx) {
        accepted = row;
        EXPECT_EQ(ds.GetPosition(), row) << "the handler runs on the cell's row";
        EXPECT_EQ(v, "inna");
        EXPECT_EQ(idx, 2);
    };
    f->g->DoAcceptEditText(1, 3, "inna", 2);
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(Value("NAZWA", 3), "n3");

    int clicked = -1;
    f->g->OnButtonClick = [&](TObject*, int, int row, bool& down) {
        clicked = row;
        // The flag set here reaches the caller, yet AKTYWNY keeps its 0 (2 % 2): a button handler
        // replaces the write to the field.
        down = true;
    };
    bool down = false;
    f->g->DoEditButtonClick(3, 2, down);
    EXPECT_EQ(clicked, 2);
    EXPECT_TRUE(down);
    EXPECT_EQ(Value("AKTYWNY", 2), "0");
}

TEST_F(DataGridEdit, CheckClickAndDateGoToTheField)
{
    bool down = true;
    f->g->DoEditButtonClick(3, 2, down); // Down carries the new check state
    EXPECT_EQ(Value("AKTYWNY", 2), "1");
    f->g->DoAcceptDateTime(4, 5, EncodeDate(2026, 12, 17));
    // Read directly instead of through Value, which returns text; comparing the numbers avoids any
    // date format.
    ds.SetPosition(5);
    EXPECT_DOUBLE_EQ(ds.FieldByName("DATA")->GetAsDateTime(), EncodeDate(2026, 12, 17));
}

TEST_F(DataGridEdit, EditorSettingsComeFromTheField)
{
    TMField* name = ds.FieldByName("NAZWA");
    TStringList lines;
    lines.Add("alfa");
    lines.Add("beta");
    name->SetDropList(&lines);
    name->SetDropDownRows(4);
    name->SetEditLimit(12);
    name->EditMask = "!>L";
    name->OnPrepareCalendar = [](TMField*, TMCalendarData& d) { d.WeekNumbers = true; };
    // Holds the row the set stood on when the field's event ran. It must be 3, the cell's row,
    // while the set is back on row 1 once all calls are done.
    int preparedOn = -1;
    name->OnPrepareDropList = [&](TMField* s) { preparedOn = s->GetDataSet()->GetPosition(); };

    TStringList list;
    int rows = 0;
    f->g->DoGetDropList(1, 3, &list, rows);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(1), "beta");
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(preparedOn, 3);
    int limit = 0;
    f->g->DoGetEditLimit(1, 3, limit);
    EXPECT_EQ(limit, 12);
    AnsiString mask;
    f->g->DoGetEditMask(1, 3, mask);
    EXPECT_EQ(mask, "!>L");
    TMCalendarData cal;
    f->g->DoPrepareCalendar(1, 3, cal);
    EXPECT_TRUE(cal.WeekNumbers);
    EXPECT_EQ(ds.GetPosition(), 1);

    // The events follow the field and may change what it gave.
    f->g->OnGetEditLimit = [](TObject*, int, int, int& l) { l += 1; };
    // The variable is reset to 0 in the argument itself. The result 13 is the field's 12 plus the
    // handler's 1; without asking the field it would be 1.
    f->g->DoGetEditLimit(1, 3, limit = 0);
    EXPECT_EQ(limit, 13);
}

TEST_F(DataGridEdit, ChosenDropItemIsWrittenToTheField)
{
    // Starts at a value that no call passes, so a handler that never ran would show.
    int seenIndex = -2;
    ds.FieldByName("NAZWA")->OnSetText = [&](TMField* s, const AnsiString& v, int idx) {
        seenIndex = idx;
        // The added "!" proves that the handler's value is stored and not the chosen text itself.
        s->SetAsString(v + "!");
    };
    f->g->DoAcceptEditText(1, 2, "beta", 1);
    EXPECT_EQ(seenIndex, 1);
    EXPECT_EQ(Value("NAZWA", 2), "beta!");
}

} // namespace
