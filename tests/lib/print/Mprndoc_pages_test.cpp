// Pagination: placing single bands, headers and footers, columns of records over pages and
// subpages, the second pass over placed records and measuring without placing.

#include <climits>

#include <gtest/gtest.h>

#include "tests/lib/print/BandFixture.h"
#include "lib/print/Mprndoc.h"
#include "platform/rtl/RtlText.h"

namespace {

// A graphic band of one column `width` wide and one row `height` high.
std::unique_ptr<TMPrintBand> Block(int width, int height)
{
    auto band = MakeBand(1, 1);
    band->Columns()->GetColumns(0)->SetWidth(width);
    band->Rows()->GetRows(0)->SetHeight(height);
    // The designed height is set along with the current one, so restoring designed heights does
    // not change the block.
    band->Rows()->GetRows(0)->SetDefaultHeight(height);
    return band;
}

std::unique_ptr<TMPrintDocument> GraphicDoc(int pageHeight)
{
    // Only the height is set. The page width stays at its default, which takes bands 2000 wide but
    // not 2100; tests below depend on both.
    auto doc = std::make_unique<TMPrintDocument>(false);
    doc->SetPageHeight(pageHeight);
    return doc;
}

// The record indexes of the images of `band` on a page.
std::vector<int> RecordsOn(TMPrintPage* page, const TMPrintBand* band)
{
    std::vector<int> out;
    // Comparing the band leaves out headers and footers on the same page. The indexes come in the
    // order of the page's images.
    for (int i = 0; i < page->GetBandImageCount(); ++i)
        if (page->GetBandImages(i)->GetBand() == band)
            out.push_back(page->GetBandImages(i)->Description().RecordIndex);
    return out;
}

// What OnPlacement saw: record index, last-in-column flag, page and subpage.
struct Placement {
    int Record;
    bool Last;
    int Page;
    // -1 on a main page, otherwise the index of the subpage.
    int Subpage;
    // Lets a whole log be compared with an expected one and a single entry be searched for.
    bool operator==(const Placement&) const = default;
};

// Makes a failed comparison print the entries in readable form.
std::ostream& operator<<(std::ostream& os, const Placement& p)
{
    return os << "{" << p.Record << "," << p.Last << "," << p.Page << "," << p.Subpage << "}";
}

void LogPlacements(TMPrintBand* band, std::vector<Placement>& log)
{
    // The log is captured by reference, so it has to outlive each placement of the band. Calling
    // this again for the same band replaces the handler.
    band->OnPlacement = [&log](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription& d) {
        log.push_back({ d.RecordIndex, d.LastInColumn, d.PageIndex, d.SubpageIndex });
    };
}

} // namespace

// --- one band ------------------------------------------------------------------------------------------

struct AlignCase {
    const char* Name;
    TMAlignment H, V;
    TRect Expected;
};

class TMPrintPageAlign : public testing::TestWithParam<AlignCase> { };

TEST_P(TMPrintPageAlign, BandIsAlignedInTheRectangle)
{
    const AlignCase& c = GetParam();
    auto band = Block(100, 60);
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    // Both sides are odd, so centring leaves a half that is cut off: 221 / 2 gives 110 and 161 / 2
    // gives 80.
    TRect r(10, 20, 311, 201); // 301 x 181
    TMPrintBandImage* image = page->AddBandImage(band.get(), r, {}, c.H, c.V, false, false);
    ASSERT_NE(image, nullptr);
    // The rectangle is an in-out argument: it goes in as the space on offer and comes back as the
    // area the band took.
    EXPECT_EQ(r, c.Expected);
    EXPECT_EQ(image->Placement(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Alignments, TMPrintPageAlign,
    testing::Values(AlignCase { "LeftTop", maLeftTop, maLeftTop, TRect(10, 20, 110, 80) },
        AlignCase { "RightBottom", maRightBottom, maRightBottom, TRect(211, 141, 311, 201) },
        // (10 + 311 - 100) / 2 = 110; (20 + 201 - 60) / 2 = 80
        AlignCase { "Center", maCenter, maCenter, TRect(110, 80, 210, 140) }),
    [](const testing::TestParamInfo<AlignCase>& i) { return std::string(i.param.Name); });

TEST(TMPrintPage, BandThatDoesNotFitIsNotPlacedUnlessTheSizeIsIgnored)
{
    auto band = Block(300, 60);
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    TRect narrow(0, 0, 200, 50);
    // The band is too wide and too high, 300 by 60 against 200 by 50, so lifting one of the two
    // checks is not enough. A refused band leaves both the rectangle and the page as they were.
    EXPECT_EQ(page->AddBandImage(band.get(), narrow, {}, maLeftTop, maLeftTop, false, false), nullptr);
    EXPECT_EQ(page->AddBandImage(band.get(), narrow, {}, maLeftTop, maLeftTop, true, false), nullptr);
    EXPECT_EQ(page->AddBandImage(band.get(), narrow, {}, maLeftTop, maLeftTop, false, true), nullptr);
    EXPECT_EQ(narrow, TRect(0, 0, 200, 50));
    EXPECT_EQ(page->GetBandImageCount(), 0);
    // With both checks off the band keeps its full size, and the rectangle grows beyond the space
    // offered.
    EXPECT_NE(page->AddBandImage(band.get(), narrow, {}, maLeftTop, maLeftTop, true, true), nullptr);
    EXPECT_EQ(narrow, TRect(0, 0, 300, 60));
}

TEST(TMPrintPage, PlacementShowsFieldsAgainThenLetsTheHostAndTheRowsDecideTheSize)
{
    auto band = MakeBand(1, 2);
    TMPrintField* grow = AddField(band.get(), 0, 0, 0, 0);
    grow->SetAdjustRows(true);
    TMPrintField* other = AddField(band.get(), 0, 0, 1, 1);
    // Left over from an earlier record, as it were: placing must clear it before the event, so
    // that a handler hides fields for the current record alone.
    other->RecordHidden = true;
    TMPrintDocument doc(true);
    // Starts as true, so the false expected below proves that the handler ran and found the flag
    // cleared.
    bool hiddenSeen = true;
    band->OnPlacement = [&](TMPrintBand*, TMPrintDocument* d, const TMPrintRecordDescription&) {
        EXPECT_EQ(d, &doc);
        hiddenSeen = other->RecordHidden;
        // Setting the text here affects the size because the rows are adjusted after the event.
        // Were they measured before it, the first row would stay one line high.
        grow->Lines()->SetText("1\r\n2\r\n3");
    };
    auto* page = new TMPrintPage(&doc, nullptr);
    TRect r(0, 0, 80, 50);
    TMPrintBandImage* image = page->AddBandImage(band.get(), r, {}, maLeftTop, maLeftTop, false, false);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(hiddenSeen);
    // Three lines for the first row and one for the second make a height of 4.
    EXPECT_EQ(r, TRect(0, 0, 1, 4)) << "the first row grew to three lines";
    EXPECT_EQ(image->RowStates(), (std::vector<int> { 4, 2 }));
}

TEST(TMPrintPage, HeaderAndFooterShrinkTheBodyOrRaise)
{
    auto header = Block(100, 20);
    auto footer = Block(100, 30);
    TMPrintDocument doc(false);
    doc.SetPageWidth(500);
    auto* page = new TMPrintPage(&doc, nullptr);
    // Both calls change these: the header moves top down and the footer moves bottom up, and what
    // lies between is left for the body.
    int top = 10, bottom = 287;
    TMPrintBandImage* h = page->AddHeaderBandImage(header.get(), top, bottom, maCenter, 3, "nag", false);
    TMPrintBandImage* f = page->AddFooterBandImage(footer.get(), top, bottom, maRightBottom, 3, "nag", false);
    // Centred on the page width: (500 - 100) / 2 = 200. The footer stands at the right edge, 500 -
    // 100 = 400, and reaches from 287 - 30 = 257 down to 287.
    EXPECT_EQ(h->Placement(), TRect(200, 10, 300, 30));
    EXPECT_EQ(f->Placement(), TRect(400, 257, 500, 287));
    EXPECT_EQ(top, 30);
    EXPECT_EQ(bottom, 257);
    EXPECT_EQ(h->Description().RecordType, 3);
    EXPECT_EQ(h->Description().RecordName, "nag");
    EXPECT_EQ(page->GetMinFooterTop(), 257);
    // No body record is placed yet, so the lower edge of the header is what counts here.
    EXPECT_EQ(page->GetMaxBodyBottom(), 30);

    // 300 is more than the 287 available. Header and footer have separate error numbers, and
    // neither may move top or bottom before it raises.
    auto tall = Block(100, 300);
    top = 0, bottom = 287;
    EXPECT_EQ(PrintErrorOf([&] {
        page->AddHeaderBandImage(tall.get(), top, bottom, maCenter, 0, "", false);
    }).first,
        941);
    EXPECT_EQ(PrintErrorOf([&] {
        page->AddFooterBandImage(tall.get(), top, bottom, maCenter, 0, "", false);
    }).first,
        942);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 287);
}

TEST(TMPrintPage, ColumnOfRecordsReportsItsAreaAndImages)
{
    auto band = Block(100, 60);
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    TMPrintRecordDescription d;
    // The column starts at record 2 of 5, so three records remain. At 60 each they take 180, from
    // 10 to 190, although the rectangle has room for more.
    d.RecordIndex = 2;
    d.RecordCount = 5;
    TRect r(0, 10, 2000, 500);
    TList list;
    EXPECT_EQ(page->AddColumnOfBandImages(band.get(), r, d, maCenter, &list, false, 0), 3);
    EXPECT_EQ(r, TRect(950, 10, 1050, 190));
    ASSERT_EQ(list.Count(), 3);
    // The list stores untyped pointers, hence the casts. It receives the images in the order of
    // the records.
    EXPECT_EQ(static_cast<TMPrintBandImage*>(list.Items(2))->Description().RecordIndex, 4);
    // The position in the column starts at 0 even though the first record here is number 2.
    EXPECT_EQ(static_cast<TMPrintBandImage*>(list.Items(0))->Description().IndexInColumn, 0);
    EXPECT_TRUE(static_cast<TMPrintBandImage*>(list.Items(2))->Description().LastInColumn);

    // A height of 20 holds no record. The result is 0, the rectangle shrinks to an empty one at
    // its top left corner, and the list may be null.
    TRect none(0, 700, 2000, 720);
    EXPECT_EQ(page->AddColumnOfBandImages(band.get(), none, d, maLeftTop, nullptr, false, 0), 0);
    EXPECT_EQ(none, TRect(0, 700, 0, 700));
}

// --- records over pages -----------------------------------------------------------------------------

TEST(TMPrintDocument, NoRecordsNoPage)
{
    auto band = Block(100, 60);
    auto doc = GraphicDoc(287);
    // With no records the call neither makes a page nor writes to these two.
    int top = 5, bottom = 100;
    EXPECT_EQ(
        doc->AddRecordsInOneColumnEx(0, band.get(), maLeftTop, nullptr, 0, "", &top, &bottom, false, 0), 0);
    EXPECT_EQ(doc->GetPageCount(), 0);
    EXPECT_EQ(top, 5);
    EXPECT_EQ(bottom, 100);
}

TEST(TMPrintDocument, FirstSetOnAnEmptyDocumentStartsAPage)
{
    auto band = Block(100, 60);
    auto doc = GraphicDoc(287);
    std::vector<std::pair<int, int>> areas;
    doc->OnNewPage = [&](TMPrintDocument*, TMPrintPage*, int, const AnsiString&, int& t, int& b) {
        areas.push_back({ t, b });
    };
    // These values do not matter because the document has no page yet. The first page starts with
    // its whole height, which is what the event reports as 0 and 287.
    int top = 100, bottom = 200;
    EXPECT_EQ(
        doc->AddRecordsInOneColumnEx(1, band.get(), maLeftTop, nullptr, 0, "", &top, &bottom, false, 0), 1);
    EXPECT_EQ(doc->GetPageCount(), 1);
    EXPECT_EQ(areas, (std::vector<std::pair<int, int>> { { 0, 287 } }));
    // One record of 60 is placed from the top of the page, and the next set would start below it.
    EXPECT_EQ(top, 60);
    EXPECT_EQ(bottom, 287);
}

TEST(TMPrintDocument, RecordsFlowOverPagesBetweenHeaderAndFooter)
{
    auto band = Block(100, 60);
    auto header = Block(2000, 20);
    auto footer = Block(2000, 20);
    auto doc = GraphicDoc(287);
    std::vector<AnsiString> events;
    doc->OnNewPage = [&](TMPrintDocument*, TMPrintPage* page, int type, const AnsiString& name, int&, int&) {
        // An empty page at this point proves that a handler may still change the area before the
        // header takes its part.
        EXPECT_EQ(page->GetBandImageCount(), 0) << "the document's event comes before the header";
        events.push_back(name + IntToStr(type));
    };
    int top = 0, bottom = 0;
    EXPECT_EQ(doc->AddRecordsInOneColumn(10, band.get(), maLeftTop, header.get(), maLeftTop, footer.get(),
                  maLeftTop, 2, "poz", &top, &bottom, false, 0),
        10);
    // Header and footer leave 20 to 267, which is 247 high and holds four records of 60. Ten
    // records therefore split into 4, 4 and 2.
    ASSERT_EQ(doc->GetPageCount(), 3);
    EXPECT_EQ(RecordsOn(doc->GetPages(0), band.get()), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(RecordsOn(doc->GetPages(1), band.get()), (std::vector<int> { 4, 5, 6, 7 }));
    EXPECT_EQ(RecordsOn(doc->GetPages(2), band.get()), (std::vector<int> { 8, 9 }));
    // On the last page: 20 for the header plus 2 * 60 for records 8 and 9. The bottom is the upper
    // edge of the footer.
    EXPECT_EQ(top, 140);
    EXPECT_EQ(bottom, 267);
    EXPECT_EQ(events, (std::vector<AnsiString> { "poz2", "poz2", "poz2" }));
    EXPECT_EQ(doc->HeaderBand, header.get()) << "the settings stay in the document";

    TMPrintPage* second = doc->GetPages(1);
    // Header and footer are placed before the records, so they are images 0 and 1, and image 5 is
    // the fourth record of the page.
    EXPECT_EQ(second->GetBandImages(0)->GetBand(), header.get());
    EXPECT_EQ(second->GetBandImages(0)->Placement(), TRect(0, 0, 2000, 20));
    EXPECT_EQ(second->GetBandImages(1)->Placement(), TRect(0, 267, 2000, 287));
    const TMPrintRecordDescription d = second->GetBandImages(5)->Description(); // record 7
    EXPECT_EQ(d.PageIndex, 1);
    EXPECT_EQ(d.RecordCount, 10);
    EXPECT_EQ(d.IndexInColumn, 3);
    EXPECT_TRUE(d.LastInColumn);
    EXPECT_FALSE(second->GetBandImages(4)->Description().LastInColumn);
    // The fourth record starts at 20 + 3 * 60 = 200.
    EXPECT_EQ(second->GetBandImages(5)->Placement(), TRect(0, 200, 100, 260));

    // A further set continues on the last page, in the area left free.
    EXPECT_EQ(doc->AddRecordsInOneColumn(2, band.get(), maLeftTop, header.get(), maLeftTop, footer.get(),
                  maLeftTop, 0, "", &top, &bottom, false, 0),
        2);
    // 140 + 2 * 60 = 260 is still above the footer at 267, so both records go on the third page.
    EXPECT_EQ(doc->GetPageCount(), 3);
    EXPECT_EQ(top, 260);
}

TEST(TMPrintDocument, ReserveMovesTheLastRecordAndClosesTheColumnAgain)
{
    auto band = Block(100, 60);
    auto doc = GraphicDoc(300);
    std::vector<Placement> log;
    LogPlacements(band.get(), log);
    int top = 0, bottom = 0;
    // Five records fill the page exactly, but 50 must stay free below the last one. Record 4 is
    // taken back, record 3 is placed again because it now closes the column, and record 4 goes to
    // a new page.
    EXPECT_EQ(
        doc->AddRecordsInOneColumnEx(5, band.get(), maLeftTop, nullptr, 0, "", &top, &bottom, false, 50), 5);
    // Seven events for five records: a handler can see the same record more than once, so it must
    // not build a total by simply adding at each call. It has to go by the record index.
    EXPECT_EQ(log,
        (std::vector<Placement> { { 0, false, 0, -1 }, { 1, false, 0, -1 }, { 2, false, 0, -1 },
            { 3, false, 0, -1 }, { 4, true, 0, -1 }, // 240..300 does not leave 50 free
            { 3, true, 0, -1 }, // placed again, closing the column
            { 4, true, 1, -1 } }));
    ASSERT_EQ(doc->GetPageCount(), 2);
    EXPECT_EQ(RecordsOn(doc->GetPages(0), band.get()), (std::vector<int> { 0, 1, 2, 3 }));
    // The image of the first attempt was replaced, so the page has one image for record 3, and
    // that one carries the flag.
    EXPECT_TRUE(doc->GetPages(0)->GetBandImages(3)->Description().LastInColumn);
    EXPECT_EQ(RecordsOn(doc->GetPages(1), band.get()), (std::vector<int> { 4 }));
    EXPECT_EQ(top, 60);
}

TEST(TMPrintDocument, ATallerClosingRecordShortensTheColumn)
{
    // A record that closes its column before the end of the set carries a subtotal: 100 high.
    auto band = Block(100, 60);
    band->OnPlacement = [](TMPrintBand* b, TMPrintDocument*, const TMPrintRecordDescription& d) {
        // The last record of the set also closes a column but is no subtotal, so record 6 keeps
        // the height of 60.
        const bool subtotal = d.LastInColumn && d.RecordIndex < d.RecordCount - 1;
        // The height is set in both cases, so it does not depend on what the event before left in
        // the row.
        b->Rows()->GetRows(0)->SetHeight(subtotal ? 100 : 60);
    };
    auto doc = GraphicDoc(300);
    EXPECT_EQ(
        doc->AddRecordsInOneColumnEx(7, band.get(), maLeftTop, nullptr, 0, "", nullptr, nullptr, false, 0),
        7);
    ASSERT_EQ(doc->GetPageCount(), 2);
    // Five fit at 60; record 4 as a subtotal does not, record 3 does: 180..280.
    EXPECT_EQ(RecordsOn(doc->GetPages(0), band.get()), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(doc->GetPages(0)->GetBandImages(3)->Placement(), TRect(0, 180, 100, 280));
    EXPECT_EQ(RecordsOn(doc->GetPages(1), band.get()), (std::vector<int> { 4, 5, 6 }));
    // The value only records the lowest edge reached: record 4 was first placed from 240 to 300,
    // and taking it back does not lower the value to 280, where the column now ends.
    EXPECT_EQ(doc->GetPages(0)->GetMaxBodyBottom(), 300) << "the removed record's bottom is kept";
}

TEST(TMPrintDocument, RecordThatFitsNoPageRaises)
{
    struct Case {
        const char* Name;
        int Width, Height;
        bool IgnoreWidth;
        int Expected; // 0: placed
    };
    const Case cases[] = {
        { "taller than a page", 100, 300, false, 943 },
        { "wider than a page", 2100, 60, false, 943 },
        { "wider, width ignored", 2100, 60, true, 0 },
    };
    for (const Case& c : cases) {
        auto band = Block(c.Width, c.Height);
        auto doc = GraphicDoc(287);
        auto add = [&] {
            return doc->AddRecordsInOneColumnEx(
                1, band.get(), maLeftTop, nullptr, 0, "", nullptr, nullptr, c.IgnoreWidth, 0);
        };
        if (c.Expected) {
            EXPECT_EQ(PrintErrorOf(add).first, c.Expected) << c.Name;
            // The page is started before the record is tried, and the error does not remove it. A
            // caller that goes on after the error has to reckon with it.
            EXPECT_EQ(doc->GetPageCount(), 1) << c.Name << ": the page made stays";
        } else {
            EXPECT_EQ(add(), 1) << c.Name;
        }
    }
}

TEST(TMPrintDocument, HeaderTallerThanThePageRaisesFromTheNewPageEvent)
{
    auto band = Block(100, 60);
    auto header = Block(100, 300);
    // The error carries the name of the band that did not fit, so the header needs a name that can
    // be recognised.
    header->SetName("Naglowek");
    auto doc = GraphicDoc(287);
    const auto err = PrintErrorOf([&] {
        doc->AddRecordsInOneColumn(1, band.get(), maLeftTop, header.get(), maLeftTop, nullptr, maLeftTop, 0,
            "", nullptr, nullptr, false, 0);
    });
    EXPECT_EQ(err, std::make_pair(941, AnsiString("Naglowek")));
}

TEST(TMPrintDocument, TextDocumentOffersCondensedBandsTheCondensedLine)
{
    auto band = MakeBand(1, 1);
    // 100 characters are too many for a normal line but fit a condensed one, so the outcome
    // depends on the band's condensed setting alone.
    band->Columns()->GetColumns(0)->SetTextWidth(100);
    TMPrintDocument doc(true);
    EXPECT_EQ(PrintErrorOf([&] {
        doc.AddRecordsInOneColumnEx(1, band.get(), maLeftTop, nullptr, 0, "", nullptr, nullptr, false, 0);
    }).first,
        943);
    // The attempt that raised leaves its page behind; clearing lets the second one start on an
    // empty document.
    doc.ClearPages();
    band->SetTextCondensed(true);
    int top = 0;
    EXPECT_EQ(
        doc.AddRecordsInOneColumnEx(3, band.get(), maLeftTop, nullptr, 0, "", &top, nullptr, false, 0), 3);
    // Three records of one line each.
    EXPECT_EQ(top, 3);
    EXPECT_TRUE(doc.GetPages(0)->GetBandImages(0)->TextCondensed());
}

// A band of two columns and two rows read from a stream in which the first column's or row's
// `property` holds the largest 32-bit size: placing records of it must raise the layout's error
// rather than count records whose sizes wrapped and that print as nothing.
struct OversizedCase {
    const char* Name;
    const char* Property;
    // Chooses the kind of document whose layout uses the property.
    bool TextMode;
};

class TMPrintDocumentOversized : public testing::TestWithParam<OversizedCase> { };

TEST_P(TMPrintDocumentOversized, BandReadWithAHugeSizeRaisesInsteadOfPlacingNothing)
{
    const OversizedCase& c = GetParam();
    auto band = MakeBand(2, 2);
    const AnsiString property = c.Property;
    TMPrintColumn* col = band->Columns()->GetColumns(0);
    TMPrintRow* row = band->Rows()->GetRows(0);
    // 12345 is stored as a 16-bit value; the stream then gets 0x7fffffff in its place.
    if (property == "Width")
        col->SetWidth(12345);
    else if (property == "TextWidth")
        col->SetTextWidth(12345);
    else if (property == "Height")
        row->SetHeight(12345);
    else
        row->SetTextHeight(12345);
    AnsiString stream = band->WriteComponent();
    // The length byte in front keeps Height from matching the end of TextHeight. 03 marks a 16-bit
    // integer, and 12345 is 3039 in hex, stored lowest byte first.
    const AnsiString stored = AnsiString(1, char(property.size())) + property + "\x03\x39\x30";
    const size_t at = stream.find(stored);
    ASSERT_NE(at, AnsiString::npos);
    // Skips the length byte and the name, then replaces the three bytes of kind and value with
    // five: 04 marks a 32-bit integer, followed by 7FFFFFFF, lowest byte first.
    stream.replace(at + 1 + property.size(), 3, AnsiString("\x04\xFF\xFF\xFF\x7F"));

    TMPrintBand read(nullptr);
    read.ReadComponent(stream);
    TMPrintDocument doc(c.TextMode);
    doc.SetPageHeight(c.TextMode ? 66 : 2870);
    // Stays -1 when the call raises, so the message below can tell an error from a returned count.
    int placed = -1;
    const auto err = PrintErrorOf([&] {
        placed = doc.AddRecordsInOneColumnEx(
            40, &read, maLeftTop, nullptr, 0, "", nullptr, nullptr, false, 0);
    });
    EXPECT_EQ(err.first, 943) << "placed " << placed << ", pages " << doc.GetPageCount();
    // Pages may remain after the error, but none of them may hold an image.
    for (int p = 0; p < doc.GetPageCount(); ++p)
        EXPECT_EQ(doc.GetPages(p)->GetBandImageCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TMPrintDocumentOversized,
    testing::Values(OversizedCase { "RowHeight", "Height", false },
        OversizedCase { "ColumnWidth", "Width", false },
        OversizedCase { "TextHeight", "TextHeight", true },
        OversizedCase { "TextWidth", "TextWidth", true }),
    [](const testing::TestParamInfo<OversizedCase>& i) { return std::string(i.param.Name); });

TEST(TMPrintDocument, HeightOfManyRecordsStopsAtTheLargestSum)
{
    auto band = Block(100, MaxPrintItemSize);
    TMPrintDocument doc(false);
    // INT_MAX / MaxPrintItemSize records are the most whose heights still fit an int. Two more go
    // past it for certain, so a plain sum would overflow; the result has to stop at the limit.
    const int records = INT_MAX / MaxPrintItemSize + 2;
    EXPECT_EQ(doc.ComputeRecordsHeight(band.get(), records, 0, ""), MaxPrintSizeSum);
}

// --- subpages ---------------------------------------------------------------------------------------

TEST(TMPrintDocument, MultipageRecordsRepeatEachPagesRecordsOnItsSubpages)
{
    auto band = Block(100, 60);
    auto doc = GraphicDoc(250); // four records a page
    std::vector<Placement> log;
    LogPlacements(band.get(), log);
    std::vector<std::pair<int, int>> newPages; // page, subpage
    const TMPrintNewPageEvent onNew
        = [&](TMPrintDocument*, TMPrintPage* p, int, const AnsiString&, int& t, int&) {
              newPages.push_back({ p->GetPageIndex(), p->GetSubpageIndex() });
              t = 10; // used on a main page, ignored on a subpage
          };
    // Two subpages per page and six records. The handler moves the top to 10, which leaves 240,
    // exactly four records of 60.
    EXPECT_EQ(
        doc->AddMultipageRecords(2, 6, band.get(), maLeftTop, onNew, 0, "", nullptr, nullptr, false, 0), 6);
    ASSERT_EQ(doc->GetPageCount(), 2);
    // A main page comes first and its subpages follow before the next main page starts. Subpage -1
    // stands for the main page itself.
    EXPECT_EQ(newPages,
        (std::vector<std::pair<int, int>> { { 0, -1 }, { 0, 0 }, { 0, 1 }, { 1, -1 }, { 1, 0 }, { 1, 1 } }));
    for (int p = 0; p < 2; ++p) {
        TMPrintPage* page = doc->GetPages(p);
        ASSERT_EQ(page->GetSubpageCount(), 2);
        const std::vector<int> expected
            = p == 0 ? std::vector<int> { 0, 1, 2, 3 } : std::vector<int> { 4, 5 };
        EXPECT_EQ(RecordsOn(page, band.get()), expected);
        for (int s = 0; s < 2; ++s) {
            TMPrintPage* sub = page->GetSubpages(s);
            EXPECT_EQ(RecordsOn(sub, band.get()), expected) << p << "/" << s;
            EXPECT_EQ(sub->GetBandImages(0)->Placement().Top, 10) << "the main page's free area";
            EXPECT_EQ(sub->GetBandImages(0)->Description().SubpageIndex, s);
        }
    }
    // Record 4 on the second subpage of page 1 is not the last in its column, since record 5
    // follows. Subpage records fire the placement event too, with their own page and subpage.
    EXPECT_NE(std::find(log.begin(), log.end(), Placement { 4, false, 1, 1 }), log.end());

    // A further set on the last page uses the subpages that exist.
    EXPECT_EQ(
        doc->AddMultipageRecords(2, 1, band.get(), maLeftTop, onNew, 0, "", nullptr, nullptr, false, 0), 1);
    EXPECT_EQ(doc->GetPageCount(), 2);
    EXPECT_EQ(doc->GetPages(1)->GetSubpageCount(), 2);
    // Two records from the first set and the one just added.
    EXPECT_EQ(doc->GetPages(1)->GetSubpages(1)->GetBandImageCount(), 3);
    // Nothing new was made, so the event has not fired again.
    EXPECT_EQ(newPages.size(), 6u);
}

// --- second pass and measuring ------------------------------------------------------------------------

TEST(TMPrintDocument, CountAndModifyVisitsEveryImageOfTheBand)
{
    auto band = Block(100, 60);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    // Shares the document with the band under test, so a count that included foreign images would
    // exceed 12.
    auto other = Block(100, 20);
    auto doc = GraphicDoc(250);
    EXPECT_EQ(doc->CountAndModifyRecords(band.get()), 0);
    bool fired = false;
    band->OnModification
        = [&](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription&) { fired = true; };
    EXPECT_EQ(doc->CountAndModifyRecords(band.get()), 0);
    EXPECT_FALSE(fired) << "a band never placed fires nothing";

    band->OnPlacement = [f](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription& d) {
        f->Lines()->SetText("r" + IntToStr(d.RecordIndex));
    };
    // The page holds four records: 0 to 3 on page 0 and its subpage, 4 and 5 on page 1 and its
    // subpage. That makes 2 * 4 + 2 * 2 = 12 images.
    doc->AddMultipageRecords(1, 6, band.get(), maLeftTop, nullptr, 0, "", nullptr, nullptr, false, 0);
    doc->AddRecordsInOneColumnEx(1, other.get(), maLeftTop, nullptr, 0, "", nullptr, nullptr, false, 0);

    int total = 0;
    std::vector<AnsiString> seen;
    band->OnModification = [&](TMPrintBand*, TMPrintDocument*, const TMPrintRecordDescription& d) {
        seen.push_back(f->Lines()->Text()); // restored before the event
        // Uses the total before it is raised, so the number after the slash is the position of the
        // visit, starting at 0.
        f->Lines()->SetText("r" + IntToStr(d.RecordIndex) + "/" + IntToStr(total));
        ++total;
    };
    EXPECT_EQ(doc->CountAndModifyRecords(band.get()), 12);
    ASSERT_EQ(seen.size(), 12u);
    EXPECT_EQ(seen[0], "r0\r\n");
    EXPECT_EQ(seen[4], "r0\r\n") << "page 0's subpage follows the page";
    // Eight images come before it: four on page 0 and four on its subpage.
    EXPECT_EQ(seen[8], "r4\r\n");

    // The change made in the event is what the image now restores.
    doc->GetPages(1)->GetBandImages(0)->RestoreBandDetails();
    // Record 4 on page 1 was the ninth visit, hence 8. The new text belongs to this image alone,
    // although the field was rewritten for the ones visited after it.
    EXPECT_EQ(f->Lines()->Text(), "r4/8\r\n");
}

TEST(TMPrintDocument, ComputeRecordsHeightMeasuresEachRecord)
{
    auto band = Block(100, 60);
    std::vector<Placement> log;
    band->OnPlacement = [&](TMPrintBand* b, TMPrintDocument*, const TMPrintRecordDescription& d) {
        log.push_back({ d.RecordIndex, d.LastInColumn, d.PageIndex, d.SubpageIndex });
        b->Rows()->GetRows(0)->SetHeight(d.LastInColumn ? 100 : 60);
    };
    TMPrintDocument doc(false);
    // 60 + 60 + 100: the last record is measured with its flag set, so a height that depends on
    // closing the column is counted.
    EXPECT_EQ(doc.ComputeRecordsHeight(band.get(), 3, 0, ""), 220);
    // The events report page 0 although no page exists, so a handler must not look the page up by
    // that index while records are being measured.
    EXPECT_EQ(log, (std::vector<Placement> { { 0, false, 0, -1 }, { 1, false, 0, -1 }, { 2, true, 0, -1 } }));
    EXPECT_EQ(doc.ComputeRecordsHeight(band.get(), 0, 0, ""), 0);
    EXPECT_EQ(doc.GetPageCount(), 0);
}
