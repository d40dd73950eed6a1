// Documents, pages and band images: ownership and look-ups, the per-record band state that an
// image keeps and puts back, and painting on a canvas and into character maps.

#include <gtest/gtest.h>

#include "tests/lib/print/BandFixture.h"
#include "lib/print/Mprndoc.h"

namespace {

// Only the index is filled in; the other fields keep the defaults of the type. Where a test has
// several records, this index tells them apart.
TMPrintRecordDescription Record(int index)
{
    TMPrintRecordDescription d;
    d.RecordIndex = index;
    return d;
}

// The characters of one map line, blanks for empty cells.
std::string MapLine(TMPrintCharMap& map, int line)
{
    // A cell that holds only frame arms also shows as a blank, since its character is 0. The line
    // must lie inside the map: Chars gives null beyond it, and the result is used at once.
    std::string s;
    for (int c = 0; c < map.ColCount(); ++c) {
        const char ch = map.Chars(c, line)->Character;
        s += ch ? ch : ' ';
    }
    return s;
}

size_t FillCount(const TRecordingCanvas& canvas)
{
    // The tests switch on the background of the fields they count, and a painted background is
    // recorded as one FillRect, so this is the number of fields painted. Each comparison adds 0 or
    // 1.
    size_t n = 0;
    for (const TCanvasCall& call : canvas.Calls())
        n += call.Op == "FillRect";
    return n;
}

} // namespace

// --- document and pages -------------------------------------------------------------------------

TEST(TMPrintDocument, IndexErrorsCarryTheIndex)
{
    TMPrintDocument doc(false);
    // With no pages yet, even index 0 is out of range. The pair holds the error code and the
    // offending index as text: 938 for pages, 934 for band images, 936 for subpages.
    EXPECT_EQ(PrintErrorOf([&] { doc.GetPages(0); }), std::make_pair(938, AnsiString("0")));
    // The constructor enters the page in its owner's list, so the raw pointer is only a handle for
    // the test. With a parent page given, the new page joins the parent's subpages instead of the
    // document's pages.
    auto* page = new TMPrintPage(&doc, nullptr);
    auto* sub = new TMPrintPage(&doc, page);
    EXPECT_EQ(PrintErrorOf([&] { doc.GetPages(-1); }), std::make_pair(938, AnsiString("-1")));
    EXPECT_EQ(PrintErrorOf([&] { page->GetBandImages(0); }), std::make_pair(934, AnsiString("0")));
    EXPECT_EQ(PrintErrorOf([&] { page->GetSubpages(1); }), std::make_pair(936, AnsiString("1")));
    EXPECT_EQ(PrintErrorOf([&] { sub->GetSubpages(0); }), std::make_pair(936, AnsiString("0")));
}

TEST(TMPrintDocument, SubpageOfASubpageIsRefusedAndAddsNothing)
{
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    auto* sub = new TMPrintPage(&doc, page);
    // Nesting stops at one level: the constructor raises 939 when the parent is itself a subpage.
    // The counts afterwards show that the failed object stayed in no list, neither the document's
    // nor those of the two pages.
    EXPECT_EQ(PrintErrorOf([&] { new TMPrintPage(&doc, sub); }).first, 939);
    EXPECT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(page->GetSubpageCount(), 1);
    EXPECT_EQ(sub->GetSubpageCount(), 0);
}

TEST(TMPrintDocument, MetricsBelowOneStoreOne)
{
    TMPrintDocument doc(true);
    EXPECT_EQ(doc.TextNormalWidth(), 80);
    EXPECT_EQ(doc.TextCondensedWidth(), 135);
    EXPECT_EQ(doc.TextHeight(), 50);
    EXPECT_EQ(doc.PageWidth(), 2000);
    EXPECT_EQ(doc.PageHeight(), 2870);
    // Zero and negative input is raised to 1 without an error: -5 and 0 both read back as 1, while
    // 1234 below passes unchanged.
    doc.SetTextHeight(0);
    doc.SetPageWidth(-5);
    doc.SetTextNormalWidth(0);
    doc.SetTextCondensedWidth(-1);
    doc.SetPageHeight(0);
    EXPECT_EQ(doc.TextHeight(), 1);
    EXPECT_EQ(doc.PageWidth(), 1);
    EXPECT_EQ(doc.TextNormalWidth(), 1);
    EXPECT_EQ(doc.TextCondensedWidth(), 1);
    EXPECT_EQ(doc.PageHeight(), 1);
    doc.SetPageWidth(1234);
    EXPECT_EQ(doc.PageWidth(), 1234);
}

TEST(TMPrintPage, IndexesFollowTheOwnersLists)
{
    TMPrintDocument doc(false);
    auto* p0 = new TMPrintPage(&doc, nullptr);
    auto* p1 = new TMPrintPage(&doc, nullptr);
    auto* s0 = new TMPrintPage(&doc, p1);
    auto* s1 = new TMPrintPage(&doc, p1);
    // A page index is the place in the document's list, and a subpage answers with its parent's
    // index, so s1 gives 1 for p1. The subpage index is -1 for a top-level page.
    EXPECT_EQ(p1->GetPageIndex(), 1);
    EXPECT_FALSE(p1->GetIsSubpage());
    EXPECT_EQ(p1->GetSubpageIndex(), -1);
    EXPECT_TRUE(s1->GetIsSubpage());
    EXPECT_EQ(s1->GetPageIndex(), 1);
    EXPECT_EQ(s1->GetSubpageIndex(), 1);
    EXPECT_EQ(s1->GetSubpageCount(), 0);

    delete s0; // unlinks itself
    // Indexes close up after a deletion: s1 moves from 1 to 0 when s0 goes, and deleting p0 moves
    // p1 to 0 and with it the page index of s1. An index taken before a deletion must not be used
    // after it.
    EXPECT_EQ(s1->GetSubpageIndex(), 0);
    delete p0;
    EXPECT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(p1->GetPageIndex(), 0);
    EXPECT_EQ(s1->GetPageIndex(), 0);
    doc.ClearPages();
    EXPECT_EQ(doc.GetPageCount(), 0);
}

TEST(TMPrintPage, BodyBottomAndFooterTopIncludeSubpages)
{
    auto band = MakeBand(1, 1); // 100 x 100
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    // Zero also stands for "no such image", so a caller cannot tell an empty page from a body that
    // ends at 0.
    EXPECT_EQ(page->GetMaxBodyBottom(), 0);
    EXPECT_EQ(page->GetMinFooterTop(), 0);

    TRect body(0, 50, 2000, 2870);
    // The fifth argument chooses the edge of the rectangle the band sticks to. Aligned to the top,
    // the band of height 100 runs from 50 to 150, so the body ends at 150.
    page->AddBandImage(band.get(), body, Record(0), maLeftTop, maLeftTop, false, false);
    EXPECT_EQ(page->GetMaxBodyBottom(), 150);
    EXPECT_EQ(page->GetMinFooterTop(), 0) << "a page whose images are all top-aligned";

    TRect foot(0, 0, 2000, 2800);
    // Aligned to the bottom of a rectangle ending at 2800, the band covers 2700 to 2800 and counts
    // as a footer. Its bottom edge stays out of the body bottom, which reads 400 and not 2800
    // further down.
    page->AddBandImage(band.get(), foot, Record(0), maLeftTop, maRightBottom, false, false);
    EXPECT_EQ(page->GetMinFooterTop(), 2700);

    auto* sub = new TMPrintPage(&doc, page);
    TRect subBody(0, 300, 2000, 2870);
    sub->AddBandImage(band.get(), subBody, Record(0), maLeftTop, maLeftTop, false, false);
    TRect subFoot(0, 0, 2000, 2650);
    sub->AddBandImage(band.get(), subFoot, Record(0), maLeftTop, maRightBottom, false, false);
    // The body takes the largest bottom of page and subpage, max(150, 400), and the footer the
    // smallest top, min(2700, 2550).
    EXPECT_EQ(page->GetMaxBodyBottom(), 400);
    EXPECT_EQ(page->GetMinFooterTop(), 2550);
    EXPECT_EQ(sub->GetMaxBodyBottom(), 400);

    page->ClearBandImages();
    sub->ClearBandImages();
    EXPECT_EQ(page->GetMaxBodyBottom(), 0);
    EXPECT_EQ(page->GetMinFooterTop(), 0);
}

// --- band images ------------------------------------------------------------------------------------

TEST(TMPrintBandImage, ImageListAndCopiesOut)
{
    // The band is declared before the document, here and in the other tests, so it is destroyed
    // after it and no image outlives the band it writes back into.
    auto band = MakeBand(1, 1);
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    TMPrintRecordDescription d;
    d.RecordType = 7;
    d.RecordName = "rekord";
    d.RecordCount = 3;
    auto* a = new TMPrintBandImage(page, band.get(), TRect(0, 0, 100, 100), d);
    auto* b = new TMPrintBandImage(page, band.get(), TRect(0, 100, 100, 200), Record(1));
    EXPECT_EQ(a->GetPrintDoc(), &doc);
    EXPECT_EQ(b->GetBandImageIndex(), 1);
    TMPrintRecordDescription out;
    a->GetDescription(out);
    EXPECT_EQ(out.RecordType, 7);
    EXPECT_EQ(out.RecordName, "rekord");
    EXPECT_EQ(out.RecordCount, 3);
    EXPECT_EQ(out.SubpageIndex, -1);
    TRect placement;
    b->GetPlacement(placement);
    EXPECT_EQ(placement, TRect(0, 100, 100, 200));
    // Deleting an image takes it off its page, and the image behind it moves up by one.
    delete a;
    EXPECT_EQ(page->GetBandImageCount(), 1);
    EXPECT_EQ(b->GetBandImageIndex(), 0);
}

TEST(TMPrintBandImage, RestoresColumnAndRowStatesOfItsRecord)
{
    auto band = MakeBand(3, 2);
    TMPrintColumns* cols = band->Columns();
    cols->GetColumns(0)->SetWidth(250);
    cols->GetColumns(1)->SetActive(false);
    cols->GetColumns(1)->SetWidth(0);
    band->Rows()->GetRows(1)->SetHeight(40);
    band->SetTextCondensed(true);
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    auto* image = new TMPrintBandImage(page, band.get(), TRect(0, 0, 350, 140), Record(0));
    // A state is the size plus 1, negated when the column is inactive: 250 gives 251, the inactive
    // column of width 0 gives -1, and the untouched width of 100 gives 101. Without the added 1, a
    // size of 0 could not carry the sign. Active rows are stored the same way, 40 giving 41.
    EXPECT_EQ(image->ColumnStates(), (std::vector<int> { 251, -1, 101 }));
    EXPECT_EQ(image->RowStates(), (std::vector<int> { 101, 41 }));

    // The next record changes the band; the image puts its own record back.
    cols->GetColumns(0)->SetWidth(10);
    cols->GetColumns(1)->SetActive(true);
    cols->GetColumns(1)->SetWidth(77);
    cols->GetColumns(2)->SetActive(false);
    band->Rows()->GetRows(1)->SetHeight(300);
    band->SetTextCondensed(false);
    // Restoring decodes the states: -1 becomes inactive with width 0, and 101 becomes active with
    // width 100. Column 2 was active when stored, so it has to be switched on again.
    image->RestoreBandDetails();
    EXPECT_EQ(cols->GetColumns(0)->Width(), 250);
    EXPECT_FALSE(cols->GetColumns(1)->Active());
    EXPECT_EQ(cols->GetColumns(1)->Width(), 0);
    EXPECT_TRUE(cols->GetColumns(2)->Active());
    EXPECT_EQ(band->Rows()->GetRows(1)->Height(), 40);
    EXPECT_TRUE(band->TextCondensed());
}

TEST(TMPrintBandImage, TextDocumentRecordsTextSizesAndTextFrames)
{
    auto band = MakeBand(2, 1);
    band->Columns()->GetColumns(0)->SetTextWidth(5);
    band->Columns()->GetColumns(0)->SetWidth(900);
    TMPrintField* f = AddField(band.get(), 0, 1, 0, 0);
    f->SetTextFrame(0, 2);
    f->SetFrame(0, 1);
    TMPrintDocument doc(true);
    auto* page = new TMPrintPage(&doc, nullptr);
    auto* image = new TMPrintBandImage(page, band.get(), TRect(0, 0, 6, 1), Record(0));
    // The state is the text width 5 plus 1; the graphic width of 900 plays no part. The field
    // spans both columns, 5 + 1 cells, hence a position 6 wide.
    EXPECT_EQ(image->ColumnStates()[0], 6);
    EXPECT_EQ(image->GetFieldImages(0).Position, TRect(0, 0, 6, 1));
    // These values change after the image was made, so one that returns below can only come from
    // the record, and one that stays changed is not part of it.
    f->SetTextFrame(0, 0);
    f->SetFrame(0, 0);
    band->Columns()->GetColumns(0)->SetWidth(10);
    image->RestoreBandDetails();
    EXPECT_EQ(f->GetTextFrame(0), 2);
    EXPECT_EQ(f->GetFrame(0), 0) << "graphic frames are not part of a text record";
    EXPECT_EQ(band->Columns()->GetColumns(0)->Width(), 10) << "graphic widths are not part of a text record";
}

TEST(TMPrintBandImage, EachImageOfOneBandPaintsItsOwnRecord)
{
    auto band = MakeBand(4, 1);
    TMPrintField* f = AddField(band.get(), 0, 3, 0, 0);
    TMPrintDocument doc(true);
    auto* page = new TMPrintPage(&doc, nullptr);
    f->Lines()->SetText("ab");
    f->SetAlignmentH(maLeftTop);
    // The image copies text, alignment and column widths while it is built, so the band can be
    // refilled for the next record right afterwards.
    new TMPrintBandImage(page, band.get(), TRect(0, 0, 4, 1), Record(0));
    f->Lines()->SetText("cd");
    f->SetAlignmentH(maRightBottom);
    band->Columns()->GetColumns(3)->SetTextWidth(2); // the second record is one cell wider
    new TMPrintBandImage(page, band.get(), TRect(0, 1, 5, 2), Record(1));

    TMPrintCharMap map(6, 2);
    // The band still holds the second record when painting starts, so the first line comes out
    // right only because each image restores its own state before it paints. Right alignment in 5
    // cells puts "cd" in columns 3 and 4. One map takes both normal and condensed text here.
    page->TextPaint(&map, &map, 0, 0, 0, -1, 0);
    EXPECT_EQ(MapLine(map, 0), "ab    ");
    EXPECT_EQ(MapLine(map, 1), "   cd ");
    // Painted again in the other order, each still has its own state.
    TMPrintCharMap again(6, 2);
    page->GetBandImages(1)->TextPaint(&again, 0, 1);
    page->GetBandImages(0)->TextPaint(&again, 0, 0);
    EXPECT_EQ(MapLine(again, 0), "ab    ");
    EXPECT_EQ(MapLine(again, 1), "   cd ");
}

TEST(TMPrintBandImage, HiddenOrOutsideFieldsAreNeitherStoredNorPainted)
{
    auto band = MakeBand(3, 1);
    TMPrintField* hidden = AddField(band.get(), 0, 0, 0, 0);
    TMPrintField* outside = AddField(band.get(), 2, 2, 0, 0); // starts at 200, placement 200 wide
    TMPrintField* shown = AddField(band.get(), 1, 1, 0, 0);
    for (TMPrintField* f : { hidden, outside, shown }) {
        f->SetBackground(true);
        f->Lines()->SetText("x");
    }
    // The image settles visibility when it is made, so the flag has to be set before the
    // constructor runs.
    hidden->RecordHidden = true;
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    auto* image = new TMPrintBandImage(page, band.get(), TRect(0, 0, 200, 100), Record(0));
    // Field images follow the order in which the fields were added: hidden, outside, shown. The
    // right edge of the placement is exclusive, so a field starting at exactly 200 is already
    // outside.
    EXPECT_FALSE(image->GetFieldImages(0).Visible);
    EXPECT_FALSE(image->GetFieldImages(1).Visible);
    EXPECT_TRUE(image->GetFieldImages(2).Visible);
    EXPECT_EQ(image->GetFieldImages(0).Lines, "");
    EXPECT_EQ(image->GetFieldImages(1).Lines, "");
    EXPECT_EQ(image->GetFieldImages(2).Lines, "x\r\n");

    // The text stored for the hidden field is empty; writing it back would wipe what the band
    // holds now.
    hidden->Lines()->SetText("changed");
    image->RestoreBandDetails();
    EXPECT_EQ(hidden->Lines()->Text(), "changed\r\n") << "an invisible field is not restored";

    TRecordingCanvas canvas(400, 200);
    image->Paint(&canvas, 0, 0, 254, 254, pctxDocPreview, nullptr);
    EXPECT_EQ(FillCount(canvas), 1u);
}

TEST(TMPrintBandImage, FieldsWithoutStoredDetailsKeepTheBandsState)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    // This must be set before the image is made: the image then takes no content from the field,
    // and a restore leaves the later text alone.
    f->SetStoreDetails(false);
    f->Lines()->SetText("first");
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    auto* image = new TMPrintBandImage(page, band.get(), TRect(0, 0, 100, 100), Record(0));
    f->Lines()->SetText("later");
    image->RestoreBandDetails();
    EXPECT_EQ(f->Lines()->Text(), "later\r\n");

    // StoreBandDetails refreshes the field details of a visible field that stores them.
    f->SetStoreDetails(true);
    // This copies "later" from the band into the image. Without it, the record would still date
    // from construction, when the field stored no details.
    image->StoreBandDetails();
    f->Lines()->SetText("other");
    image->RestoreBandDetails();
    EXPECT_EQ(f->Lines()->Text(), "later\r\n");
}

TEST(TMPrintBandImage, RestoreFiresOnRestoreWithTheDescription)
{
    auto band = MakeBand(1, 1);
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    auto* image = new TMPrintBandImage(page, band.get(), TRect(0, 0, 100, 100), Record(4));
    std::vector<int> seen;
    // The handler gets the description kept by the image, here with index 4, so it can tell which
    // record is being put back.
    band->OnRestore = [&](TMPrintBand* sender, TMPrintDocument* d, const TMPrintRecordDescription& r) {
        EXPECT_EQ(sender, band.get());
        EXPECT_EQ(d, &doc);
        seen.push_back(r.RecordIndex);
    };
    TMPrintCharMap map(4, 4);
    // Painting restores the record, which fires the event once. StoreBandDetails copies the other
    // way, from band to image, and fires nothing, so the list holds a single 4.
    image->TextPaint(&map, 0, 0);
    image->StoreBandDetails();
    EXPECT_EQ(seen, (std::vector<int> { 4 })) << "storing does not restore";
}

TEST(TMPrintBandImage, RestoringIntoABandThatLostItemsRaisesTheListError)
{
    auto band = MakeBand(2, 1);
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    auto* image = new TMPrintBandImage(page, band.get(), TRect(0, 0, 200, 100), Record(0));
    // The image still holds two column states, and writing the second asks for column 1, which is
    // now past the end. The list's error reaches the caller, so a band must keep its columns as
    // long as its images are to be restored.
    delete band->Columns()->GetColumns(1);
    EXPECT_EQ(PrintErrorOf([&] { image->RestoreBandDetails(); }).first, 905);
}

TEST(TMPrintBandImage, FinallyHiddenFieldIsLeftOutOnlyWhenPrintingThroughTheDriver)
{
    auto band = MakeBand(2, 1);
    TMPrintField* shown = AddField(band.get(), 0, 0, 0, 0);
    TMPrintField* hidden = AddField(band.get(), 1, 1, 0, 0);
    shown->SetBackground(true);
    hidden->SetBackground(true);
    hidden->SetFinallyHidden(true);
    hidden->Lines()->SetText("H");
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    auto* image = new TMPrintBandImage(page, band.get(), TRect(0, 0, 200, 100), Record(0));
    for (TMPrintContext ctx : { pctxDocPreview, pctxEMF, pctxDriver, pctxDriverNoRaster }) {
        // Each context gets a new canvas so that fills do not add up across rounds. Preview and
        // EMF show both fields, the two driver contexts only the first.
        TRecordingCanvas canvas(400, 200);
        image->Paint(&canvas, 0, 0, 254, 254, ctx, nullptr);
        const bool printer = ctx == pctxDriver || ctx == pctxDriverNoRaster;
        EXPECT_EQ(FillCount(canvas), printer ? 1u : 2u) << ctx;
    }
}

// --- page painting ----------------------------------------------------------------------------------

TEST(TMPrintPage, PaintSkipsImagesOutsideTheClip)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->SetBackground(true);
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    for (int i = 0; i < 5; ++i)
        new TMPrintBandImage(page, band.get(), TRect(0, i * 100, 100, i * 100 + 100), Record(i));
    new TMPrintBandImage(page, band.get(), TRect(0, 500, 100, 500), Record(5)); // empty: never painted

    // An image is painted when it starts before the clip's far edges and its far edges are not
    // before the clip's near edges (touching counts). At 127 PPI a pixel is 2 tenths of a mm.
    TRecordingCanvas canvas(400, 400);
    const TRect strip(0, 100, 400, 150); // 200..300 tenths
    page->Paint(&canvas, 0, 0, 127, 127, pctxDocPreview, &strip);
    // Image 1 ends at 200 (touches), image 2 covers 200..300, image 3 starts at 300 (not before 300).
    EXPECT_EQ(FillCount(canvas), 2u);

    canvas.ClearCalls();
    // The origin counts before the clip test: image 0 now starts at 1000, far beyond the end of
    // the strip.
    page->Paint(&canvas, 0, 1000, 127, 127, pctxDocPreview, &strip);
    EXPECT_EQ(FillCount(canvas), 0u) << "the page moved below the strip";

    canvas.ClearCalls();
    // An image of 100 tenths is 10 mm, about 0.4 of a pixel at 1 PPI, so the field is too small to
    // be filled.
    page->Paint(&canvas, 0, 0, 0, 0, pctxDocPreview, nullptr); // PPI below 1 counts as 1
    EXPECT_EQ(FillCount(canvas), 0u) << "at 1 PPI every field is under one pixel";
}

TEST(TMPrintPage, PaintMovesImagesToThePageOrigin)
{
    auto band = MakeBand(1, 1);
    TMPrintField* f = AddField(band.get(), 0, 0, 0, 0);
    f->SetBackground(true);
    TMPrintDocument doc(false);
    auto* page = new TMPrintPage(&doc, nullptr);
    new TMPrintBandImage(page, band.get(), TRect(20, 30, 120, 130), Record(0));
    TRecordingCanvas canvas(400, 400);
    // 254 PPI makes one pixel a tenth of a millimetre, so the origin is simply added: 20 + 100 =
    // 120, 30 + 50 = 80, 120 + 100 = 220 and 130 + 50 = 180.
    page->Paint(&canvas, 100, 50, 254, 254, pctxDocPreview, nullptr);
    // The test has to stop here if nothing was filled, since back() on an empty list is undefined.
    ASSERT_EQ(FillCount(canvas), 1u);
    EXPECT_EQ(canvas.Calls().back().Op, "FillRect");
    EXPECT_EQ(canvas.Calls().back().Args, (std::vector<int> { 120, 80, 220, 180 }));
}

TEST(TMPrintPage, TextPaintSortsCondensedImagesAndPullsTheFooterUp)
{
    auto normal = MakeBand(2, 1);
    AddField(normal.get(), 0, 1, 0, 0)->Lines()->SetText("NN");
    auto condensed = MakeBand(2, 1);
    condensed->SetTextCondensed(true);
    AddField(condensed.get(), 0, 1, 0, 0)->Lines()->SetText("CC");
    auto footer = MakeBand(2, 1);
    AddField(footer.get(), 0, 1, 0, 0)->Lines()->SetText("FF");

    TMPrintDocument doc(true);
    auto* page = new TMPrintPage(&doc, nullptr);
    new TMPrintBandImage(page, normal.get(), TRect(1, 0, 3, 1), Record(0));
    new TMPrintBandImage(page, condensed.get(), TRect(0, 1, 2, 2), Record(0));
    new TMPrintBandImage(page, footer.get(), TRect(0, 8, 2, 9), Record(0));

    {
        TMPrintCharMap n(4, 10), c(4, 10);
        // Condensed images go to the second map and the others to the first. The last two
        // arguments are the line where the body ends and the line where the footer begins.
        page->TextPaint(&n, &c, 0, 0, 0, -1, 8);
        EXPECT_EQ(MapLine(n, 0), " NN ");
        EXPECT_EQ(MapLine(n, 1), "    ");
        EXPECT_EQ(MapLine(c, 1), "CC  ");
        EXPECT_EQ(MapLine(n, 8), "FF  ") << "a body bottom of -1 moves nothing";
    }
    {
        TMPrintCharMap n(4, 10), c(4, 10);
        page->TextPaint(&n, &c, 0, 0, 0, 2, 8);
        EXPECT_EQ(MapLine(n, 2), "FF  ");
        EXPECT_EQ(MapLine(n, 8), "    ");
    }
    {
        // A window starting at column 1, line 1 of the page; the normal image's left edge (1)
        // lands on the map's column 0.
        TMPrintCharMap n(4, 3), c(4, 3);
        page->TextPaint(&n, &c, 1, 0, 1, -1, 0);
        EXPECT_EQ(MapLine(c, 0), "CC  ");
        EXPECT_EQ(MapLine(n, 0), "    ") << "the normal image lies above the window";
    }
}
