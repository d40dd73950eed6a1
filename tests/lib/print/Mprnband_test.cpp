// The band as a whole: designed sizes, scaling the columns, binding to a record set, and its
// component stream.

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/lib/print/BandFixture.h"
#include "tests/platform/ui/UiMetafileFixture.h"
#include "lib/data/MDataSet.h"
#include "platform/rtl/RtlExceptions.h"

namespace {

// Includes inactive columns, so a test can see that they were scaled although GetTotalWidth leaves
// them out.
std::vector<int> Widths(const TMPrintBand& band)
{
    std::vector<int> out;
    for (int i = 0; i < band.Columns()->Count(); ++i)
        out.push_back(band.Columns()->GetColumns(i)->Width());
    return out;
}

} // namespace

TEST(TMPrintBand, AdjustColumnsKeepsInactiveOutOfTheSum)
{
    auto band = MakeBand(3, 0);
    band->Columns()->GetColumns(0)->SetWidth(100);
    band->Columns()->GetColumns(1)->SetWidth(100);
    band->Columns()->GetColumns(1)->SetActive(false);
    band->Columns()->GetColumns(2)->SetWidth(200);
    // The active widths add up to 100 + 200 = 300, so a new width of 600 doubles them. The
    // inactive column is scaled by the same factor, 100 to 200, but has no part in the sum that
    // gives the factor.
    band->AdjustColumnsToNewWidth(600);
    EXPECT_EQ(Widths(*band), (std::vector<int>{200, 200, 400}));
    EXPECT_EQ(band->GetTotalWidth(), 600);

    // Rounding: the active widths still add up exactly.
    auto odd = MakeBand(3, 0);
    // 100 over three columns gives 33 each and a rest of 1, which goes to the last column.
    odd->AdjustColumnsToNewWidth(100);
    EXPECT_EQ(Widths(*odd), (std::vector<int>{33, 33, 34}));

    // Without columns, or with widths that add up to 0, there is no factor to scale by. The call
    // has to leave the sizes as they are and must not divide by the zero sum.
    auto empty = MakeBand(0, 0);
    empty->AdjustColumnsToNewWidth(500);
    EXPECT_EQ(empty->GetTotalWidth(), 0);
    auto zero = MakeBand(1, 0);
    zero->Columns()->GetColumns(0)->SetWidth(0);
    zero->AdjustColumnsToNewWidth(500);
    EXPECT_EQ(Widths(*zero), (std::vector<int>{0}));
}

TEST(TMPrintBand, DefaultSizesAreStoredAndRestored)
{
    auto band = MakeBand(1, 1);
    TMPrintColumn* c = band->Columns()->GetColumns(0);
    TMPrintRow* r = band->Rows()->GetRows(0);
    c->SetWidth(250);
    c->SetTextWidth(7);
    r->SetHeight(300);
    r->SetTextHeight(3);
    // Storing copies the four current sizes into the designed ones. Setting the sizes to 1
    // afterwards must not reach those copies, or restoring would bring back 1.
    band->StoreDefaultColumnWidths();
    band->StoreDefaultRowHeights();
    c->SetWidth(1);
    c->SetTextWidth(1);
    r->SetHeight(1);
    r->SetTextHeight(1);
    band->RestoreDefaultColumnWidths();
    band->RestoreDefaultRowHeights();
    EXPECT_EQ(c->Width(), 250);
    EXPECT_EQ(c->TextWidth(), 7);
    EXPECT_EQ(r->Height(), 300);
    EXPECT_EQ(r->TextHeight(), 3);
    // Storing and restoring must leave this count balanced at 0.
    EXPECT_EQ(band->Rows()->SavingDisabledCount(), 0);
}

TEST(TMPrintBand, BindFieldsByNameFillsLinesFromTheCurrentRow)
{
    TMDataSet ds(nullptr);
    ds.Fields()->Add()->SetName("Nazwa");
    TMField* price = ds.Fields()->Add();
    price->SetName("Cena");
    price->SetType(mftInteger);
    ds.Open();
    ds.Append();
    ds.FieldByName("Nazwa")->SetAsString("Chleb\r\nrazowy");
    price->SetAsInteger(5);

    auto band = MakeBand(1, 1);
    TMPrintField* name = AddField(band.get(), 0, 0, 0, 0);
    // The data field is called Nazwa, so this name only binds if case is ignored.
    name->SetName("NAZWA");
    TMPrintField* other = band->Fields()->Add();
    // The data set has no field of this name. The band field stays unbound, and its line has to
    // survive PrepareBoundFields.
    other->SetName("Opis");
    other->Lines()->Add("keep");
    TMPrintField* cena = band->Fields()->Add();
    cena->SetName("Cena");

    band->BindFieldsByName(&ds);
    EXPECT_EQ(band->BoundFields(), (std::vector<TMPrintField*>{name, cena}));
    band->PrepareBoundFields();
    // The line break inside the data value splits it into two lines of the band field.
    ASSERT_EQ(name->Lines()->Count(), 2);
    EXPECT_EQ(name->Lines()->Get(1), "razowy");
    EXPECT_EQ(cena->Lines()->Text(), "5\r\n");
    EXPECT_EQ(other->Lines()->Get(0), "keep");

    // A field that leaves the list leaves the binding.
    band->Fields()->Delete(name->Index());
    EXPECT_EQ(band->BoundFields(), (std::vector<TMPrintField*>{cena}));
    // Values are fetched by PrepareBoundFields and not at binding time: the new 7 arrives without
    // binding again, and the deleted field is no longer touched.
    price->SetAsInteger(7);
    band->PrepareBoundFields();
    EXPECT_EQ(cena->Lines()->Get(0), "7");

    band->UnbindFields();
    EXPECT_TRUE(band->BoundFields().empty());
    // A data set with no matching names gives an empty binding, not an error.
    TMDataSet none(nullptr);
    none.Fields()->Add()->SetName("Inne");
    none.Open();
    band->BindFieldsByName(&none);
    EXPECT_TRUE(band->BoundFields().empty());
    band->PrepareBoundFields(); // nothing to do
}

// --- the component stream --------------------------------------------------------------------------

namespace {

// A band that uses every stored property at a value other than its default.
std::unique_ptr<TMPrintBand> RichBand()
{
    auto band = MakeBand(3, 2);
    band->SetName("Faktura");
    // Lies below the 16-bit minimum of -32768, so the stream needs a 32-bit integer for it.
    band->SetTag(-70000);
    band->SetTextCondensed(true);
    TMPrintColumn* c = band->Columns()->GetColumns(1);
    c->SetActive(false);
    c->SetWidth(1234);
    c->SetTextWidth(12);
    // The empty name has to come back empty and not as the name a new column gets.
    band->Columns()->GetColumns(2)->SetName("");
    TMPrintRow* r = band->Rows()->GetRows(0);
    r->SetName("Naglowek");
    r->SetHeight(55);
    r->SetTextHeight(0);
    r->SetActive(false);

    band->Styles()->Add(); // a plain style keeps its index
    TMPrintStyle* s = band->Styles()->Add();
    s->Font()->SetName("Courier New");
    s->Font()->SetSize(9);
    s->Font()->SetStyle(fsBold | fsUnderline);
    s->Font()->SetColor(clMaroon);
    s->Font()->SetPitch(fpFixed);
    s->Font()->SetCharset(EASTEUROPE_CHARSET);
    s->SetSpacing(1.25);
    s->SetMargin(0, 0.5);
    s->SetMargin(3, 2.75);
    s->SetFontQuality(1);
    s->SetTextModeStyle(fsItalic | fsStrikeOut);
    s->SetBreakFactor(0);
    s->SetCharSpacing(25.5);

    // The range runs backwards, from column 2 to column 0. The stream must keep the two ends in
    // this order.
    TMPrintField* f = AddField(band.get(), 2, 0, 1, 1);
    f->SetName("Suma");
    // Covers a letter outside ASCII, an empty line in the middle and a text longer than the 255
    // characters that a one-byte length can count.
    f->Lines()->SetText("Razem: zł\r\n\r\n" + AnsiString(300, 'L'));
    f->SetTextFrame(0, 2);
    f->SetTextFrame(3, 1);
    f->SetAlignmentH(maCenter);
    f->SetAlignmentV(maRightBottom);
    f->SetRotation(frot270);
    f->SetAdjustRows(true);
    f->SetFrame(1, 1);
    f->SetFrameColor(clBlue);
    f->SetBackground(true);
    f->SetBackgroundColor(0x123456);
    f->SetPPI(300);
    f->SetTextDistance(2, 40);
    f->SetDistance(1, 9000);
    f->SetOwnerDraw(true);
    f->SetAutoBreak(true);
    f->SetStoreDetails(false);
    f->SetFinallyHidden(true);
    f->SetStyle(s);
    // The bitmap dies at the end of this function while the band lives on, so the picture must
    // hold its own copy.
    TBitmap pic(3, 2);
    pic.Canvas()->SetPixel(1, 0, clRed);
    pic.Canvas()->SetPixel(2, 1, clBlue);
    f->Picture()->SetGraphic(&pic);
    band->Fields()->Add(); // a field without range or style
    return band;
}

} // namespace

TEST(TMPrintBandStream, RoundTripKeepsEveryStoredProperty)
{
    auto band = RichBand();
    const AnsiString stream = band->WriteComponent();
    EXPECT_EQ(stream.substr(0, 4), "TPF0");

    TMPrintBand copy(nullptr);
    copy.ReadComponent(stream);
    // Writing the copy again and comparing all bytes also covers the properties that are not
    // checked one by one below, such as the frames and distances.
    EXPECT_EQ(copy.WriteComponent(), stream);
    EXPECT_EQ(copy.Name(), "Faktura");
    EXPECT_EQ(copy.Tag(), -70000);
    EXPECT_TRUE(copy.TextCondensed());
    EXPECT_EQ(copy.Columns()->GetColumns(2)->Name(), "");
    EXPECT_FALSE(copy.Columns()->GetColumns(1)->Active());
    EXPECT_EQ(copy.Columns()->GetColumns(1)->Width(), 1234);
    EXPECT_EQ(copy.Rows()->GetRows(0)->TextHeight(), 0);

    // The plain style in front is stored as well. If it were skipped for having only defaults,
    // this index and the field's link to its style would shift.
    const TMPrintStyle* s = copy.Styles()->GetStyles(1);
    EXPECT_EQ(s->Font()->Name(), "Courier New");
    EXPECT_EQ(s->Font()->Size(), 9);
    EXPECT_EQ(s->Font()->Pitch(), fpFixed);
    EXPECT_EQ(s->Font()->Style(), fsBold | fsUnderline);
    EXPECT_DOUBLE_EQ(s->Spacing(), 1.25);
    EXPECT_DOUBLE_EQ(s->BottomMargin(), 2.75);
    EXPECT_DOUBLE_EQ(s->CharSpacing(), 25.5);
    EXPECT_EQ(s->BreakFactor(), 0);

    const TMPrintField* f = copy.FieldByName("Suma");
    // The field's ends must resolve to the columns and rows of the copy, not to those of the band
    // that was written.
    EXPECT_EQ(f->ColBegin(), copy.Columns()->GetColumns(2));
    EXPECT_EQ(f->ColEnd(), copy.Columns()->GetColumns(0));
    EXPECT_EQ(f->RowBegin(), copy.Rows()->GetRows(1));
    EXPECT_EQ(f->Style(), s);
    // The first line, the empty one and the 300 letters.
    EXPECT_EQ(f->Lines()->Count(), 3);
    EXPECT_EQ(f->Lines()->Get(2).size(), 300u);
    EXPECT_EQ(f->Rotation(), frot270);
    EXPECT_FALSE(f->StoreDetails());
    EXPECT_EQ(f->GetDistance(1), 9000);
    TBitmap* pic = dynamic_cast<TBitmap*>(f->Picture()->Graphic());
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Width(), 3);
    EXPECT_EQ(pic->Canvas()->Pixel(1, 0), clRed);
    EXPECT_EQ(pic->Canvas()->Pixel(2, 1), clBlue);
    // A pixel that was not drawn on, which shows that the colours did not spread or move.
    EXPECT_EQ(pic->Canvas()->Pixel(0, 0), clWhite);

    // The auto-adjusting lists and the designed sizes follow the read values.
    EXPECT_EQ(copy.Rows()->GetRows(1)->AutoAdjustingFields().size(), 1u);
    EXPECT_EQ(copy.Columns()->GetColumns(1)->DefaultWidth(), 1234);
    EXPECT_EQ(copy.Rows()->GetRows(0)->DefaultHeight(), 55);
}

// A metafile picture is stored as its own bytes and comes back from the project file as the
// same kind of picture; damaged metafile bytes make the stream unreadable.
TEST(TMPrintBandStream, MetafilePictureKeepsItsBytesAndKind)
{
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/bandmetaXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    for (const bool enhanced : {true, false}) {
        SCOPED_TRACE(enhanced ? "emf" : "wmf");
        const std::string bytes = enhanced ? metafile_test::MakeEmf() : metafile_test::MakeWmf();
        ASSERT_FALSE(bytes.empty());
        TMetafile metafile;
        metafile.LoadFromBytes(bytes);
        auto band = MakeBand(1, 1);
        AddField(band.get(), 0, 0, 0, 0)->Picture()->SetGraphic(&metafile);
        const AnsiString stream = band->WriteComponent();
        // The expected data is the class name behind its length byte 9, then the size in four
        // bytes, lowest first, then the unchanged metafile bytes.
        const uint32_t n = uint32_t(bytes.size());
        const AnsiString data = AnsiString("\x09TMetafile") + char(n & 0xFF) + char((n >> 8) & 0xFF)
                                + char((n >> 16) & 0xFF) + char(n >> 24) + bytes;
        EXPECT_NE(stream.find(data), AnsiString::npos);

        // Both turns of the loop use the same path and band name, so the second read must give the
        // band just written and not the enhanced metafile of the first turn.
        TMPrintProject project(nullptr);
        project.SetPath(dir + "/bands.j5p");
        project.WriteBand(band.get(), "Pic");
        TMPrintBand copy(nullptr);
        project.ReadBand(&copy, "Pic", true);
        ASSERT_EQ(copy.Fields()->Count(), 1);
        auto* read = dynamic_cast<TMetafile*>(copy.Fields()->GetFields(0)->Picture()->Graphic());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Enhanced(), enhanced);
        EXPECT_EQ(read->Bytes(), bytes);

        AnsiString damaged = stream;
        // The offset 14 is 1 length byte, 9 letters of the class name and 4 size bytes. The damage
        // thus starts at the first metafile byte and leaves the stored size correct, so the error
        // comes from the picture data.
        damaged.replace(stream.find(data) + 14, 8, 8, '\xFF');
        TMPrintBand bad(nullptr);
        EXPECT_THROW(bad.ReadComponent(damaged), EReadError);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(TMPrintBandStream, DefaultsAreNotWritten)
{
    auto band = MakeBand(1, 0);
    const AnsiString stream = band->WriteComponent();
    // Signature, class name, empty component name, "Columns" with one named item, "Rows",
    // "Styles" and "Fields" empty, end of properties and of children.
    const AnsiString expected = AnsiString("TPF0") + "\x0BTMPrintBand" + '\0' + "\x07" "Columns" + "\x0E\x01"
                                + "\x04Name\x06\x07" "Column1" + '\0' + '\0' + "\x04Rows\x0E" + '\0'
                                + "\x06Styles\x0E" + '\0' + "\x06" "Fields\x0E" + '\0' + '\0' + '\0';
    // The whole stream is compared, so a property written at its default value would show up as
    // extra bytes. In the column's entry, 06 marks a string and 07 is the length of Column1; its
    // width is absent.
    EXPECT_EQ(stream, expected);
}

// Numbers are stored as 80-bit extended values: significand, then sign and exponent.
TEST(TMPrintBandStream, NumbersAreTenByteExtendedValues)
{
    auto band = MakeBand(0, 0);
    TMPrintStyle* style = band->Styles()->Add();
    style->SetSpacing(1.5);
    style->SetCharSpacing(25.5);
    const AnsiString stream = band->WriteComponent();
    // 1.5 is binary 1.1. The significand keeps its leading 1, giving C0 in the top byte and zeros
    // below, and is stored lowest byte first. The exponent 0 plus the bias 16383 is 3FFF, stored
    // as FF 3F.
    const AnsiString spacing = AnsiString("\x07Spacing\x05") + AnsiString(7, '\0') + "\xC0\xFF\x3F";
    // 25.5 is binary 1.10011 times 2 to the 4th: top byte CC, exponent 16383 + 4 = 4003 in hex.
    // The literal is split after its length byte because the C of the name would otherwise be read
    // as another hex digit.
    const AnsiString charSpacing = AnsiString("\x0B" "CharSpacing\x05") + AnsiString(7, '\0') + "\xCC\x03\x40";
    const size_t at = stream.find(spacing);
    ASSERT_NE(at, AnsiString::npos);
    EXPECT_NE(stream.find(charSpacing), AnsiString::npos);

    TMPrintBand copy(nullptr);
    copy.ReadComponent(stream);
    EXPECT_EQ(copy.Styles()->GetStyles(0)->Spacing(), 1.5);
    EXPECT_EQ(copy.Styles()->GetStyles(0)->CharSpacing(), 25.5);

    // A stored NaN (exponent all ones, significand C000...) leaves the default.
    AnsiString nan = stream;
    // Skips the length byte, the 7 letters of the name and the kind byte 05, 9 bytes in all, and
    // replaces just the ten bytes of the number.
    nan.replace(at + 9, 10, AnsiString(7, '\0') + "\xC0\xFF\x7F");
    TMPrintBand other(nullptr);
    other.ReadComponent(nan);
    EXPECT_EQ(other.Styles()->GetStyles(0)->Spacing(), 1);
}

TEST(TMPrintBandStream, BadStreamsAreRejected)
{
    const AnsiString good = RichBand()->WriteComponent();
    // In order: no data, a wrong signature, the last byte cut off, half the stream, another class,
    // and a property the band does not know. Zero bytes are appended as characters because a zero
    // inside a literal would end the text there.
    const std::vector<AnsiString> bad = {
        "",
        "TPF1" + good.substr(4),
        good.substr(0, good.size() - 1),
        good.substr(0, good.size() / 2),
        AnsiString("TPF0\x05TForm") + '\0' + '\0' + '\0',
        AnsiString("TPF0\x0BTMPrintBand") + '\0' + "\x07Unknown\x08" + '\0' + '\0',
    };
    for (const AnsiString& s : bad) {
        TMPrintBand band(nullptr);
        // The size is printed to tell which of the streams was accepted.
        EXPECT_THROW(band.ReadComponent(s), EReadError) << s.size();
    }
}

TEST(TMPrintBandStream, OldTextFontStyleGivesTheFieldAStyle)
{
    // A field of an older project: text attributes on the field itself.
    const AnsiString stream = AnsiString("TPF0\x0BTMPrintBand") + '\0' + "\x06" "Fields\x0E\x01"
                              + "\x0DTextFontStyle\x0B\x06" "fsBold" + '\0' + '\0' + '\0' + '\0' + '\0';
    TMPrintBand band(nullptr);
    band.ReadComponent(stream);
    ASSERT_EQ(band.Fields()->Count(), 1);
    // The stream holds no style at all, so reading must create one and attach it to the field to
    // keep the bold attribute.
    ASSERT_NE(band.Fields()->GetFields(0)->Style(), nullptr);
    EXPECT_EQ(band.Fields()->GetFields(0)->Style()->TextModeStyle(), TFontStyles(fsBold));
}
