/*
 * Checks the column and row lists of a print band: how items are named and found, how their sizes
 * are limited and added up, and how edits reach the rest of the band. The tests build a band with
 * a given number of columns and rows, change it through its lists, and read the result from the
 * items, the fields or the band itself. Lists and fields are tied together: a field holds pointers
 * to its end columns and rows, and rows keep lists of the fields that adjust them, so a removal
 * has to update both. Refused operations are compared as pairs of error code and text.
 */
#include <climits>
#include <functional>

#include "tests/lib/print/BandFixture.h"

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlText.h"

namespace {

// Returns the names in list order, so a comparison checks the positions along with the names.
std::vector<AnsiString> ColumnNames(const TMPrintBand& band)
{
    std::vector<AnsiString> out;
    for (int i = 0; i < band.Columns()->Count(); ++i)
        out.push_back(band.Columns()->GetColumns(i)->Name());
    return out;
}

TEST(TMPrintColumns, AutomaticNamesTakeFirstFreeNumber)
{
    auto band = MakeBand(3, 0);
    EXPECT_EQ(ColumnNames(*band), (std::vector<AnsiString>{"Column1", "Column2", "Column3"}));
    // Deleting index 1 frees "Column2". The next column takes that number, the lowest one free,
    // but stands at the end of the list: the number says nothing about the position.
    band->Columns()->Delete(1);
    band->Columns()->Add();
    EXPECT_EQ(ColumnNames(*band), (std::vector<AnsiString>{"Column1", "Column3", "Column2"}));
    // Each list has its own prefix and counts on its own, so the columns above do not affect these
    // numbers.
    EXPECT_EQ(band->Rows()->Add()->Name(), "Row1");
    EXPECT_EQ(band->Styles()->Add()->Name(), "Style1");
    EXPECT_EQ(band->Fields()->Add()->Name(), "Field1");
}

// --- names -----------------------------------------------------------------------------------------

struct TNameCase {
    const char* name;
    const char* value;
    // The same fault has its own code in each list, with the row code 10 above the column code:
    // 901 and 911 for a bad character, 902 and 912 for a leading digit.
    int columnCode; // 0: accepted
    int rowCode;
    // Read only for accepted names; it holds the name after trimming.
    const char* stored;
};

class TMPrintItemNames : public testing::TestWithParam<TNameCase> {};

TEST_P(TMPrintItemNames, ValidatedPerList)
{
    const TNameCase& c = GetParam();
    auto band = MakeBand(1, 1);
    TMPrintColumn* col = band->Columns()->GetColumns(0);
    TMPrintRow* row = band->Rows()->GetRows(0);
    if (c.columnCode == 0) {
        col->SetName(c.value);
        row->SetName(c.value);
        EXPECT_EQ(col->Name(), c.stored);
        EXPECT_EQ(row->Name(), c.stored);
        return;
    }
    // The setters trim first and report the trimmed text, so " 2abc" fails as "2abc".
    EXPECT_EQ(PrintErrorOf([&] { col->SetName(c.value); }),
              std::make_pair(c.columnCode, Trim(c.value)));
    EXPECT_EQ(PrintErrorOf([&] { row->SetName(c.value); }),
              std::make_pair(c.rowCode, Trim(c.value)));
    // Called directly, the check still sees the digit behind the blank and gives 902, but it
    // reports the text just as it was passed.
    EXPECT_EQ(PrintErrorOf([&] { TMPrintColumn::ValidateName(c.value); }),
              std::make_pair(c.columnCode, AnsiString(c.value)));
    EXPECT_EQ(col->Name(), "Column1"); // unchanged
}

// The first member becomes part of the test name, so it may hold only letters, digits and
// underscores. An empty value is accepted and clears the name; it is not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, TMPrintItemNames,
    testing::Values(TNameCase{"Trimmed", "  Net_2 ", 0, 0, "Net_2"},
                    TNameCase{"EmptyClears", "", 0, 0, ""},
                    TNameCase{"LeadingDigit", " 2abc", 902, 912, ""},
                    TNameCase{"Hyphen", "a-b", 901, 911, ""},
                    TNameCase{"PolishLetter", "Cena\xB3", 901, 911, ""}),
    [](const testing::TestParamInfo<TNameCase>& info) { return info.param.name; });

TEST(TMPrintColumns, DuplicateNameInOtherCaseIsRefused)
{
    auto band = MakeBand(2, 0);
    TMPrintColumn* second = band->Columns()->GetColumns(1);
    // The comparison ignores case and outer blanks, yet the error carries the text as given,
    // blanks included, unlike the errors for malformed names.
    EXPECT_EQ(PrintErrorOf([&] { second->SetName(" COLUMN1 "); }),
              std::make_pair(903, AnsiString(" COLUMN1 ")));
    EXPECT_EQ(second->Name(), "Column2");
    // The column itself is left out of the search for duplicates; otherwise a change of case alone
    // would be refused.
    second->SetName("column2"); // its own name in other case is fine
    EXPECT_EQ(second->Name(), "column2");
}

TEST(TMPrintColumns, FindByNameAndIndexErrors)
{
    auto band = MakeBand(3, 0);
    // Several items may go without a name, so an empty search text must find nothing, not the
    // first unnamed column.
    band->Columns()->GetColumns(1)->SetName("");
    EXPECT_EQ(band->Columns()->Find(""), nullptr);
    EXPECT_EQ(band->Columns()->Find(" column3 "), band->Columns()->GetColumns(2));
    // Find answers a missing name with null, while ColumnByName and RowByName throw, with 906 and
    // 916.
    EXPECT_EQ(PrintErrorOf([&] { band->ColumnByName("Missing"); }),
              std::make_pair(906, AnsiString("Missing")));
    EXPECT_EQ(PrintErrorOf([&] { band->RowByName("R"); }), std::make_pair(916, AnsiString("R")));
    // Valid indexes run from 0 to Count() - 1. Both -1 and 3 fail for three columns, and the error
    // text is the index; in an empty list even 0 fails.
    EXPECT_EQ(PrintErrorOf([&] { band->Columns()->GetColumns(-1); }),
              std::make_pair(905, AnsiString("-1")));
    EXPECT_EQ(PrintErrorOf([&] { band->Columns()->GetColumns(3); }),
              std::make_pair(905, AnsiString("3")));
    EXPECT_EQ(PrintErrorOf([&] { band->Rows()->GetRows(0); }), std::make_pair(915, AnsiString("0")));
}

TEST(TMPrintColumns, DisplayNameAndNamePath)
{
    auto band = MakeBand(2, 0);
    band->SetName("Invoice");
    TMPrintColumn* col = band->Columns()->GetColumns(0);
    EXPECT_EQ(col->GetDisplayName(), "Column1");
    EXPECT_EQ(col->GetNamePath(), "Invoice.Columns.Column1");
    // Without a name the class name is displayed, and the path falls back to the index, so it
    // remains usable for an unnamed column.
    col->SetName("");
    EXPECT_EQ(col->GetDisplayName(), "TMPrintColumn");
    EXPECT_EQ(col->GetNamePath(), "Invoice.Columns[0]");
}

// --- sizes and geometry ----------------------------------------------------------------------------

TEST(TMPrintColumns, SizesClampAndInactiveColumnsTakeNoSpace)
{
    auto band = MakeBand(3, 0);
    TMPrintColumns* cols = band->Columns();
    cols->GetColumns(0)->SetWidth(-5);
    cols->GetColumns(0)->SetTextWidth(-1);
    EXPECT_EQ(cols->GetColumns(0)->Width(), 0);
    EXPECT_EQ(cols->GetColumns(0)->TextWidth(), 0);
    cols->GetColumns(0)->SetWidth(150);
    cols->GetColumns(0)->SetTextWidth(4);
    // The left edge is the sum of the columns before it: 150 + 100 = 250 in the drawn layout and 4
    // + 1 = 5 in characters.
    EXPECT_EQ(cols->GetColumns(2)->GetLeft(), 250);
    EXPECT_EQ(cols->GetColumns(2)->GetTextLeft(), 5);
    cols->GetColumns(1)->SetActive(false);
    // An inactive column keeps its stored width of 100 and only counts as 0, so it can be made
    // active again without losing its size. The totals become 150 + 100 = 250 and 4 + 1 = 5.
    EXPECT_EQ(cols->GetColumns(1)->GetRealWidth(), 0);
    EXPECT_EQ(cols->GetColumns(1)->Width(), 100);
    EXPECT_EQ(cols->GetColumns(2)->GetLeft(), 150);
    EXPECT_EQ(cols->GetColumns(2)->GetTextLeft(), 4);
    EXPECT_EQ(band->GetTotalWidth(), 250);
    EXPECT_EQ(band->GetTextTotalWidth(), 5);
    cols->GetColumns(0)->SetDefaultWidth(-3);
    EXPECT_EQ(cols->GetColumns(0)->DefaultWidth(), 0);
}

// Every size of a column or row stops at MaxPrintItemSize, whoever sets it.
TEST(TMPrintColumns, SizesAreBounded)
{
    auto band = MakeBand(1, 1);
    TMPrintColumn* c = band->Columns()->GetColumns(0);
    TMPrintRow* r = band->Rows()->GetRows(0);
    // The setters and getters are wrapped in lambdas so that columns and rows can share a table.
    // They hold references to the local pointers c and r, which therefore have to outlive it.
    const struct {
        const char* Name;
        std::function<void(int)> Set;
        std::function<int()> Get;
    } sizes[] = {
        { "Width", [&](int v) { c->SetWidth(v); }, [&] { return c->Width(); } },
        { "TextWidth", [&](int v) { c->SetTextWidth(v); }, [&] { return c->TextWidth(); } },
        { "DefaultWidth", [&](int v) { c->SetDefaultWidth(v); }, [&] { return c->DefaultWidth(); } },
        { "DefaultTextWidth", [&](int v) { c->SetDefaultTextWidth(v); }, [&] { return c->DefaultTextWidth(); } },
        { "Height", [&](int v) { r->SetHeight(v); }, [&] { return r->Height(); } },
        { "TextHeight", [&](int v) { r->SetTextHeight(v); }, [&] { return r->TextHeight(); } },
        { "DefaultHeight", [&](int v) { r->SetDefaultHeight(v); }, [&] { return r->DefaultHeight(); } },
        { "DefaultTextHeight", [&](int v) { r->SetDefaultTextHeight(v); }, [&] { return r->DefaultTextHeight(); } },
    };
    for (const auto& s : sizes) {
        s.Set(INT_MAX);
        EXPECT_EQ(s.Get(), MaxPrintItemSize) << s.Name;
        // One below the limit has to pass unchanged, which shows that the cap is not set too low.
        s.Set(MaxPrintItemSize - 1);
        EXPECT_EQ(s.Get(), MaxPrintItemSize - 1) << s.Name;
    }
}

TEST(TMPrintColumns, ChangesMarkTheBandModified)
{
    auto band = MakeBand(1, 1);
    // Building the band may leave the flag set, so each step starts from a cleared one. Only a
    // size that really changes sets it: 100 is the width the column already has.
    band->SetModified(false);
    band->Columns()->GetColumns(0)->SetWidth(100); // unchanged
    EXPECT_FALSE(band->Modified());
    band->Rows()->GetRows(0)->SetHeight(120);
    EXPECT_TRUE(band->Modified());
    band->SetModified(false);
    // The default width is stored without marking the band, even when its value changes.
    band->Columns()->GetColumns(0)->SetDefaultWidth(7); // quiet
    EXPECT_FALSE(band->Modified());
}

// --- removal moves field ranges --------------------------------------------------------------------

TEST(TMPrintColumns, RemovingAColumnMovesFieldRangeEnds)
{
    auto band = MakeBand(4, 2);
    TMPrintColumns* cols = band->Columns();
    // Held as pointers because the indexes shift with each deletion.
    TMPrintColumn* c1 = cols->GetColumns(1);
    TMPrintColumn* c2 = cols->GetColumns(2);
    TMPrintField* spanning = AddField(band.get(), 0, 2, 0, 0);
    TMPrintField* reversed = AddField(band.get(), 2, 0, 1, 1); // ColEnd left of ColBegin
    TMPrintField* single = AddField(band.get(), 3, 3, 0, 0);
    // Both fields lose an end here. It moves to the nearest remaining column towards the field's
    // other end, so the begin of the first and the end of the reversed one both become c1.
    cols->Delete(0);
    EXPECT_EQ(spanning->ColBegin(), c1);
    EXPECT_EQ(spanning->ColEnd(), c2);
    EXPECT_EQ(reversed->ColBegin(), c2);
    EXPECT_EQ(reversed->ColEnd(), c1);
    cols->Delete(2); // the old fourth column
    // A field whose only column is gone has nowhere to move, so both ends become null; callers
    // have to expect that.
    EXPECT_EQ(single->ColBegin(), nullptr);
    EXPECT_EQ(single->ColEnd(), nullptr);
    cols->Delete(1); // end column c2 of the spanning field moves back to c1
    EXPECT_EQ(spanning->ColBegin(), c1);
    EXPECT_EQ(spanning->ColEnd(), c1);
}

TEST(TMPrintRows, RemovingARowMovesFieldRangeEnds)
{
    auto band = MakeBand(1, 3);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 2);
    f->SetAdjustRows(true);
    TMPrintRow* r1 = band->Rows()->GetRows(1);
    band->Rows()->Delete(2);
    EXPECT_EQ(f->RowEnd(), r1);
    // The row lists follow the move: the field is still listed for the row it now ends in, and
    // only once.
    EXPECT_EQ(r1->AutoAdjustingFields(), std::vector<TMPrintField*>{f});
}

// --- automatic row height --------------------------------------------------------------------------

TEST(TMPrintRows, AutoAdjustGrowsCrossedRowsFromDesignedHeight)
{
    auto band = MakeBand(1, 3);
    TMPrintRows* rows = band->Rows();
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 1);
    // Three lines of text, so the field needs a text height of 3.
    f->Lines()->SetText("a\r\nb\r\nc");
    f->SetAdjustRows(true);
    rows->GetRows(1)->SetDefaultTextHeight(5);
    // Each crossed row is raised to the field's whole need, not to a share of it, so the order of
    // the rows does not matter here.
    for (int i = 0; i < rows->Count(); ++i)
        rows->GetRows(i)->AutoAdjustToFields(true, true);
    EXPECT_EQ(rows->GetRows(0)->TextHeight(), 3); // designed 1, the field needs 3
    EXPECT_EQ(rows->GetRows(1)->TextHeight(), 5); // designed 5 stays
    EXPECT_EQ(rows->GetRows(2)->TextHeight(), 1); // not crossed
    // Without the designed height as a start, the field's need alone counts.
    rows->GetRows(1)->AutoAdjustToFields(true, false);
    EXPECT_EQ(rows->GetRows(1)->TextHeight(), 3);
}

TEST(TMPrintRows, SizeChangesDoNotRebuildAutoAdjustingLists)
{
    auto band = MakeBand(1, 2);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->SetAdjustRows(true);
    TMPrintRow* row = band->Rows()->GetRows(0);
    ASSERT_EQ(row->AutoAdjustingFields(), std::vector<TMPrintField*>{f});
    // Emptied by hand so that a rebuild would show: the field would come back into the list.
    row->ClearAutoAdjustingFields();
    row->SetHeight(300);
    row->SetTextHeight(2);
    row->SetActive(false);
    EXPECT_TRUE(row->AutoAdjustingFields().empty());
    // The count is back at 0, so each size change has undone whatever saving it held off.
    EXPECT_EQ(band->Rows()->SavingDisabledCount(), 0);
    band->Rows()->Add(); // a change of the whole list rebuilds
    EXPECT_EQ(row->AutoAdjustingFields(), std::vector<TMPrintField*>{f});
}

TEST(TMPrintRows, DeletedFieldLeavesRowLists)
{
    auto band = MakeBand(1, 2);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 1);
    f->SetAdjustRows(true);
    TMPrintField* g = AddField(band.get(), 0, 0, 1, 1);
    g->SetAdjustRows(true);
    EXPECT_EQ(band->Rows()->GetRows(1)->AutoAdjustingFields(), (std::vector<TMPrintField*>{f, g}));
    // Removes f, the first field added. The rows hold plain pointers, so one left in a list would
    // point to a deleted field.
    band->Fields()->Delete(0);
    EXPECT_EQ(band->Rows()->GetRows(1)->AutoAdjustingFields(), std::vector<TMPrintField*>{g});
    EXPECT_TRUE(band->Rows()->GetRows(0)->AutoAdjustingFields().empty());
}

// --- copying ------------------------------------------------------------------------------------------

TEST(TMPrintColumns, AssignCopiesValuesAndKeepsNameWhenTaken)
{
    auto source = MakeBand(2, 0);
    TMPrintColumn* src = source->Columns()->GetColumns(1);
    src->SetWidth(250);
    src->SetTextWidth(7);
    src->SetActive(false);
    src->SetDefaultWidth(240);

    auto target = MakeBand(2, 0);
    TMPrintColumn* dst = target->Columns()->GetColumns(0);
    // A name that is already taken does not raise 903 here, as it would in SetName; the other
    // values are still copied.
    dst->Assign(src); // "Column2" exists in the target list: the name is kept
    EXPECT_EQ(dst->Name(), "Column1");
    EXPECT_EQ(dst->Width(), 250);
    EXPECT_EQ(dst->TextWidth(), 7);
    EXPECT_FALSE(dst->Active());
    EXPECT_EQ(dst->DefaultWidth(), 240);

    src->SetName("Price");
    dst->Assign(src);
    EXPECT_EQ(dst->Name(), "Price");

    // A row is no valid source for a column, and the mismatch is reported by an exception instead
    // of being ignored.
    EXPECT_THROW(dst->Assign(target->Rows()->Add()), EConvertError);
}

TEST(TMPrintRows, AssignCopiesHeights)
{
    auto band = MakeBand(0, 2);
    TMPrintRow* a = band->Rows()->GetRows(0);
    a->SetHeight(80);
    a->SetTextHeight(3);
    a->SetDefaultHeight(70);
    a->SetDefaultTextHeight(2);
    TMPrintRow* b = band->Rows()->GetRows(1);
    // Both rows are in one band, so the name "Row1" is taken by the source itself and the target
    // stays "Row2". The four heights differ from one another, so a mix-up between them would show.
    b->Assign(a);
    EXPECT_EQ(b->Name(), "Row2");
    EXPECT_EQ(b->Height(), 80);
    EXPECT_EQ(b->TextHeight(), 3);
    EXPECT_EQ(b->DefaultHeight(), 70);
    EXPECT_EQ(b->DefaultTextHeight(), 2);
}

} // namespace
