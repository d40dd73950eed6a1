/*
 * Checks how a print field ties itself to the columns, rows and styles of its band, and how its
 * values are limited, stored and copied. A band is made first and owns both the fields and the
 * items they point at; positions, stored indexes and copies then follow from the ends set on the
 * field. Items handed in from another band are matched to the field's own band, so the checks
 * compare pointers with that band's items. The last tests copy whole field lists and bands and
 * look at the lists each row keeps of the fields that adjust it.
 */
#include "tests/lib/print/BandFixture.h"

namespace {

TEST(TMPrintField, ColumnRangeSettersFollowTheRangeRules)
{
    auto band = MakeBand(6, 1);
    TMPrintColumn* c3 = band->Columns()->GetColumns(3);
    TMPrintColumn* c5 = band->Columns()->GetColumns(5);
    TMPrintField* f = band->Fields()->Add();
    // With no end set yet, the first column given becomes both ends, so the range is one column
    // wide instead of half open.
    f->SetColBegin(c3);
    EXPECT_EQ(f->ColBegin(), c3);
    EXPECT_EQ(f->ColEnd(), c3);
    f->SetColEnd(c5);
    EXPECT_EQ(f->ColEnd(), c5);
    // Null at one end of a wider range shrinks it to the other end: 3 to 5 becomes 5 alone. Once
    // both ends are the same column, the next null clears the whole range.
    f->SetColBegin(nullptr);
    EXPECT_EQ(f->ColBegin(), c5);
    EXPECT_EQ(f->ColEnd(), c5);
    f->SetColBegin(nullptr);
    EXPECT_EQ(f->ColBegin(), nullptr);
    EXPECT_EQ(f->ColEnd(), nullptr);
}

TEST(TMPrintField, ReferencesResolveByNameInTheOwnBand)
{
    auto band = MakeBand(3, 1);
    auto other = MakeBand(4, 1);
    TMPrintField* f = band->Fields()->Add();
    f->SetColBegin(other->Columns()->GetColumns(1)); // "Column2" of the other band
    EXPECT_EQ(f->ColBegin(), band->Columns()->GetColumns(1));
    f->SetColBegin(other->Columns()->GetColumns(3)); // "Column4": none here, acts as null
    EXPECT_EQ(f->ColBegin(), nullptr);
    EXPECT_EQ(f->ColEnd(), nullptr);

    TMPrintStyle* s = other->Styles()->Add();
    // The field's band has no style yet, so the name finds nothing and the style stays null. The
    // same call succeeds after the band has added a style of that name, and it then yields the
    // band's own object, not the one passed in.
    f->SetStyle(s);
    EXPECT_EQ(f->Style(), nullptr);
    TMPrintStyle* own = band->Styles()->Add();
    f->SetStyle(s);
    EXPECT_EQ(f->Style(), own);

    TMPrintField loose(nullptr); // in no band: everything counts as null
    loose.SetColBegin(band->Columns()->GetColumns(0));
    EXPECT_EQ(loose.ColBegin(), nullptr);
    EXPECT_EQ(loose.Name(), "");
}

TEST(TMPrintField, UnnamedItemsOfTheOwnBandCanBeReferenced)
{
    auto band = MakeBand(2, 1);
    band->Columns()->GetColumns(1)->SetName("");
    TMPrintField* f = band->Fields()->Add();
    // The column belongs to the field's band, so it is accepted although its empty name gives
    // nothing to search by.
    f->SetColBegin(band->Columns()->GetColumns(1));
    EXPECT_EQ(f->ColBegin(), band->Columns()->GetColumns(1));
}

TEST(TMPrintField, PositionFromColumnAndRowRanges)
{
    auto band = MakeBand(4, 3);
    band->Columns()->GetColumns(0)->SetWidth(50);
    band->Columns()->GetColumns(2)->SetTextWidth(3);
    band->Rows()->GetRows(1)->SetHeight(40);
    TRect r, t;
    // Columns 1 to 2 start after column 0 (50) and end at 50 + 100 + 100 = 250; rows 1 to 2 run
    // from 100 to 100 + 40 + 100 = 240. In text cells the columns run from 1 to 1 + 1 + 3 = 5 and
    // the rows from 1 to 3. Right and bottom lie just past the range.
    TMPrintField* f = AddField(band.get(), 1, 2, 1, 2);
    EXPECT_TRUE(f->GetPosition(r));
    EXPECT_EQ(r, TRect(50, 100, 250, 240));
    EXPECT_TRUE(f->GetTextPosition(t));
    EXPECT_EQ(t, TRect(1, 1, 5, 3));
    TMPrintField* g = AddField(band.get(), 2, 1, 2, 1); // ends exchanged
    TRect rg;
    EXPECT_TRUE(g->GetPosition(rg));
    EXPECT_EQ(rg, r);
    int w = 0, h = 0;
    // The space is the size of the position rectangle: 250 - 50 = 200 by 240 - 100 = 140, and in
    // text mode 5 - 1 = 4 by 3 - 1 = 2. Exchanged ends must not make it negative.
    g->ComputeAvailableSpace(w, h, false);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 140);
    g->ComputeAvailableSpace(w, h, true);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);

    // The range consists of one column, so once that column is inactive nothing is left to give a
    // position.
    TMPrintField* inactive = AddField(band.get(), 3, 3, 0, 0);
    band->Columns()->GetColumns(3)->SetActive(false);
    EXPECT_FALSE(inactive->GetPosition(r));
    TMPrintField* none = band->Fields()->Add();
    EXPECT_FALSE(none->GetPosition(r));
    EXPECT_EQ(r, TRect(-1, -1, -1, -1));
    // Both variables still hold 4 and 2 from the call above, so the zeros show that they are
    // written even when the field has no range.
    none->ComputeAvailableSpace(w, h, false);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(TMPrintField, ValuesAreClamped)
{
    auto band = MakeBand(0, 0);
    TMPrintField* f = band->Fields()->Add();
    // Values beyond a limit are moved to the nearest limit instead of being refused: text frames
    // go from 0 to 2, frames from 0 to 1, PPI from 25 to 600, distances from 0 to 10000 and text
    // distances from 0 to 100.
    f->SetTextFrame(1, 5);
    // The index is out of range here, not the value. The call has no effect, and reading index 7
    // gives 0.
    f->SetTextFrame(7, 1);
    f->SetFrame(0, 2);
    f->SetFrame(2, -1);
    f->SetPPI(10);
    f->SetDistance(2, -3);
    f->SetDistance(0, 20000);
    f->SetTextDistance(3, 101);
    EXPECT_EQ(f->GetTextFrame(1), 2);
    EXPECT_EQ(f->GetTextFrame(7), 0);
    EXPECT_EQ(f->GetFrame(0), 1);
    EXPECT_EQ(f->GetFrame(2), 0);
    EXPECT_EQ(f->PPI(), 25);
    f->SetPPI(1000);
    EXPECT_EQ(f->PPI(), 600);
    EXPECT_EQ(f->GetDistance(2), 0);
    EXPECT_EQ(f->GetDistance(0), 10000);
    EXPECT_EQ(f->GetTextDistance(3), 100);
    EXPECT_TRUE(f->StoreDetails());
    EXPECT_EQ(f->BackgroundColor(), 16777215);
}

TEST(TMPrintField, LinesAndPictureChangesReachTheBand)
{
    auto band = MakeBand(0, 0);
    TMPrintField* f = band->Fields()->Add();
    // Adding the field may already have marked the band, so the mark is cleared before each change
    // to tie it to that change alone.
    band->SetModified(false);
    f->Lines()->Add("x");
    EXPECT_TRUE(band->Modified());
    band->SetModified(false);
    // Null stands for an empty list: the field keeps a list object, which can still be asked for
    // its count.
    f->SetLines(nullptr);
    EXPECT_EQ(f->Lines()->Count(), 0);
    EXPECT_TRUE(band->Modified());
}

// --- stored form --------------------------------------------------------------------------------------

TEST(TMPrintField, StoredIndexesReadBackIntoAnotherBand)
{
    auto band = MakeBand(5, 3);
    band->Styles()->Add();
    TMPrintStyle* style = band->Styles()->Add();
    TMPrintField* f = AddField(band.get(), 4, 1, 2, 2);
    f->SetStyle(style);
    // Indexes count from 0 and keep exchanged ends as they are, 4 before 1. The comparison also
    // fixes the order in which the values are stored.
    const auto stored = f->GetStoredValues();
    EXPECT_EQ(stored, (std::vector<TMPrintStoredValue>{{"ColBeginIndex", 4},
                                                       {"ColEndIndex", 1},
                                                       {"RowBeginIndex", 2},
                                                       {"RowEndIndex", 2},
                                                       {"StyleIndex", 1}}));
    // A field without ends or style has no index to store.
    EXPECT_TRUE(band->Fields()->Add()->GetStoredValues().empty());

    auto copy = MakeBand(5, 3);
    copy->Styles()->Add();
    copy->Styles()->Add();
    TMPrintField* g = copy->Fields()->Add();
    // The values are applied in stored order. ColBeginIndex 4 first sets both ends to column 4,
    // then ColEndIndex 1 moves the end alone, which restores the exchanged pair.
    for (const auto& v : stored)
        EXPECT_TRUE(g->ReadStoredValue(v.Name, v.Value));
    EXPECT_EQ(g->ColBegin(), copy->Columns()->GetColumns(4));
    EXPECT_EQ(g->ColEnd(), copy->Columns()->GetColumns(1));
    EXPECT_EQ(g->RowBegin(), copy->Rows()->GetRows(2));
    EXPECT_EQ(g->Style(), copy->Styles()->GetStyles(1));
    EXPECT_FALSE(g->ReadStoredValue("Unknown", 0));

    // With an ancestor equal in everything, nothing is stored.
    EXPECT_TRUE(g->GetStoredValues(g).empty());
}

TEST(TMPrintField, StoredIndexOutOfRangeSetsNoEnd)
{
    auto band = MakeBand(5, 1);
    TMPrintField* f = band->Fields()->Add();
    // Index 7 does not exist among five columns and acts as no column. The end read next then
    // finds an empty range and sets both ends to column 2.
    f->ReadStoredValue("ColBeginIndex", 7);
    EXPECT_EQ(f->ColBegin(), nullptr);
    f->ReadStoredValue("ColEndIndex", 2);
    EXPECT_EQ(f->ColBegin(), band->Columns()->GetColumns(2));
    EXPECT_EQ(f->ColEnd(), band->Columns()->GetColumns(2));
    // The value only switches the adjusting on or off: index 0 turns it on and -1 turns it off.
    f->ReadStoredValue("AdjustRowIndex", 0);
    EXPECT_TRUE(f->AdjustRows());
    f->ReadStoredValue("AdjustRowIndex", -1);
    EXPECT_FALSE(f->AdjustRows());
}

TEST(TMPrintField, OldTextFontStyleFindsOrMakesAStyle)
{
    auto band = MakeBand(1, 1);
    TMPrintStyle* plain = band->Styles()->Add();
    TMPrintStyle* bold = band->Styles()->Add();
    bold->SetTextModeStyle(TFontStyles(fsBold));
    (void)plain;

    TMPrintField* a = band->Fields()->Add();
    // Spaces around a name are ignored and the empty entry adds nothing, so the set is bold alone
    // and the existing second style fits.
    a->ReadTextFontStyle({" fsBold ", ""});
    EXPECT_EQ(a->Style(), bold);

    TMPrintField* b = band->Fields()->Add();
    // The unknown name fsShadow is passed over. No style has bold with underline, so a third one
    // is added to the band for it.
    b->ReadTextFontStyle({"fsBold", "fsUnderline", "fsShadow", ""});
    ASSERT_NE(b->Style(), nullptr);
    EXPECT_EQ(band->Styles()->Count(), 3);
    EXPECT_EQ(b->Style()->TextModeStyle(), fsBold | fsUnderline);

    TMPrintField* c = band->Fields()->Add();
    // An empty set picks no style at all, not even the plain one, and makes none.
    c->ReadTextFontStyle({""});
    EXPECT_EQ(c->Style(), nullptr);
    EXPECT_EQ(band->Styles()->Count(), 3);
}

// --- copying --------------------------------------------------------------------------------------------

TEST(TMPrintField, AssignAcrossBandsTakesItemsByName)
{
    auto source = MakeBand(3, 2);
    source->Styles()->Add();
    TMPrintField* src = AddField(source.get(), 0, 2, 0, 1);
    src->Lines()->SetText("one\r\ntwo");
    src->SetStyle(source->Styles()->GetStyles(0));
    src->SetAdjustRows(true);
    src->SetOwnerDraw(true);
    src->SetTextFrame(0, 2);
    src->SetFrameColor(255);
    src->SetDistance(1, 30);
    src->SetAlignmentH(maCenter);
    src->SetRotation(frot90);
    src->SetFinallyHidden(true);
    src->RecordHidden = true;

    auto target = MakeBand(3, 2);
    target->Columns()->GetColumns(0)->SetName("Other"); // no "Column1" here
    target->Styles()->Add();
    TMPrintField* dst = target->Fields()->Add();
    // Ends and style are looked up by name in the target band, while plain values are copied as
    // they are.
    dst->Assign(src);
    EXPECT_EQ(dst->Name(), "Field1");
    // The list ends each line with a line break when read as one text, so the last line gains one
    // that the input did not have.
    EXPECT_EQ(dst->Lines()->Text(), "one\r\ntwo\r\n");
    // "Column1" is missing: the range is the own "Column3" alone.
    EXPECT_EQ(dst->ColBegin(), target->Columns()->GetColumns(2));
    EXPECT_EQ(dst->ColEnd(), target->Columns()->GetColumns(2));
    EXPECT_EQ(dst->RowEnd(), target->Rows()->GetRows(1));
    EXPECT_EQ(dst->Style(), target->Styles()->GetStyles(0));
    EXPECT_TRUE(dst->AdjustRows());
    EXPECT_TRUE(dst->OwnerDraw());
    EXPECT_TRUE(dst->FinallyHidden());
    EXPECT_EQ(dst->GetTextFrame(0), 2);
    EXPECT_EQ(dst->FrameColor(), 255);
    EXPECT_EQ(dst->GetDistance(1), 30);
    EXPECT_EQ(dst->AlignmentH(), maCenter);
    EXPECT_EQ(dst->Rotation(), frot90);
    // The hidden mark set on the source for the current record stays behind, unlike FinallyHidden,
    // which is copied.
    EXPECT_FALSE(dst->RecordHidden);
}

TEST(TMPrintBand, FieldsOfAnotherBandReachTheRowLists)
{
    auto source = MakeBand(1, 3);
    AddField(source.get(), 0, 0, 1, 2)->SetAdjustRows(true);
    auto target = MakeBand(1, 3);
    target->SetFields(source->Fields());
    ASSERT_EQ(target->Fields()->Count(), 1);
    TMPrintField* g = target->Fields()->GetFields(0);
    // Only rows 1 and 2 lie in the field's range, so row 0 must not list it. The lists have to
    // hold the target's own copy, not the source's field.
    EXPECT_TRUE(target->Rows()->GetRows(0)->AutoAdjustingFields().empty());
    for (int r : {1, 2})
        EXPECT_EQ(target->Rows()->GetRows(r)->AutoAdjustingFields(), std::vector<TMPrintField*>{g}) << r;
}

TEST(TMPrintBand, ForceAssignCopiesTheWholeBand)
{
    auto source = MakeBand(2, 2);
    source->SetTextCondensed(true);
    source->Styles()->Add()->SetSpacing(2);
    TMPrintField* f = AddField(source.get(), 1, 1, 0, 1);
    f->SetAdjustRows(true);
    f->SetStyle(source->Styles()->GetStyles(0));

    // The copy starts with another shape, five columns and no rows, so the old contents must be
    // replaced and not added to.
    auto copy = MakeBand(5, 0);
    copy->ForceAssign(source.get());
    EXPECT_TRUE(copy->TextCondensed());
    ASSERT_EQ(copy->Columns()->Count(), 2);
    ASSERT_EQ(copy->Fields()->Count(), 1);
    TMPrintField* g = copy->Fields()->GetFields(0);
    EXPECT_EQ(g->ColBegin(), copy->Columns()->GetColumns(1));
    EXPECT_EQ(g->Style(), copy->Styles()->GetStyles(0));
    EXPECT_EQ(copy->Rows()->GetRows(1)->AutoAdjustingFields(), std::vector<TMPrintField*>{g});

    // Assigning a band to itself must not empty it before it is read. Null puts the band back to
    // an empty state, flags included.
    copy->ForceAssign(copy.get());
    EXPECT_EQ(copy->Fields()->Count(), 1);
    copy->ForceAssign(nullptr);
    EXPECT_EQ(copy->Columns()->Count(), 0);
    EXPECT_EQ(copy->Fields()->Count(), 0);
    EXPECT_FALSE(copy->TextCondensed());
}

} // namespace
