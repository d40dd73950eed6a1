// Pagination: placing bands as records onto the pages of a document, with headers, footers,
// columns of records over several pages and subpages, and the second pass over placed records.

#include <algorithm>
#include <cstdint>

#include "lib/foundation/MPrError.h"
#include "lib/print/Mprndoc.h"

namespace {

// The message texts of the placement errors name the band between quotes.
[[noreturn]] void RaiseFor(int code, const TMPrintBand* band)
{
    throw EMPrintError::Create(code, band->Name());
}

// Readies the band for one record: nothing hidden, the host's placement event, then the rows
// grown to their fields from their designed heights.
void PrepareRecord(TMPrintBand* band, TMPrintDocument* doc, const TMPrintRecordDescription& d)
{
    // The band is shared by its records, so a field hidden by the placement event of one record
    // would stay hidden in the next if the flags were not cleared here. The clearing comes before
    // the event so that what the event hides stays in force.
    TMPrintFields* fields = band->Fields();
    for (int i = 0; i < fields->Count(); ++i)
        fields->GetFields(i)->RecordHidden = false;
    if (band->OnPlacement)
        band->OnPlacement(band, doc, d);
    TMPrintRows* rows = band->Rows();
    // Runs after the event, so that the heights measured by the callers reflect what the event
    // changed in the fields.
    for (int i = 0; i < rows->Count(); ++i)
        rows->GetRows(i)->AutoAdjustToFields(doc->TextMode(), true);
}

// Fits a span of `size` into lo..hi by the alignment; divisions truncate toward zero.
void Align(int& lo, int& hi, int size, TMAlignment a)
{
    // With 0..2000 and a size of 500, maRightBottom gives 1500..2000, maCenter 750..1250 and the
    // default 0..500. An oversized span is not cut: 160 centred in 0..100 becomes -30..130, and
    // AddBandImage detects the misfit by this larger span.
    switch (a) {
    case maRightBottom:
        lo = hi - size;
        break;
    case maCenter:
        lo = (lo + hi - size) / 2;
        hi = lo + size;
        break;
    default:
        hi = lo + size;
        break;
    }
}

void SetPageOf(TMPrintRecordDescription& d, const TMPrintPage* page)
{
    // For a subpage this is the index of its main page, so the two numbers together name the page.
    d.PageIndex = page->GetPageIndex();
    d.SubpageIndex = page->GetSubpageIndex();
}

/// The smallest rectangle that holds the placements of all the images; without images, an empty
/// rectangle at the top left of `area`.
TRect PlacementsUnion(const std::vector<TMPrintBandImage*>& images, const TRect& area)
{
    if (images.empty())
        return TRect(area.Left, area.Top, area.Left, area.Top);
    TRect u = images.front()->Placement();
    for (const TMPrintBandImage* image : images) {
        const TRect& p = image->Placement();
        u = TRect(std::min(u.Left, p.Left), std::min(u.Top, p.Top), std::max(u.Right, p.Right),
            std::max(u.Bottom, p.Bottom));
    }
    return u;
}

} // namespace

// --- one page -------------------------------------------------------------------------------------

TMPrintBandImage* TMPrintPage::AddBandImage(TMPrintBand* ABand, TRect& ARect,
    const TMPrintRecordDescription& ADescription, TMAlignment AAlignH, TMAlignment AAlignV, bool AIgnoreWidth,
    bool AIgnoreHeight)
{
    // Works on a copy, because ARect has to stay as it was when the band is refused.
    TRect r = ARect;
    PrepareRecord(ABand, FDoc, ADescription);
    const bool text = FDoc->TextMode();
    // Measured only after PrepareRecord, since the event and the row adjustment can change the
    // size.
    const int w = text ? ABand->GetTextTotalWidth() : ABand->GetTotalWidth();
    const int h = text ? ABand->GetTextTotalHeight() : ABand->GetTotalHeight();
    Align(r.Left, r.Right, w, AAlignH);
    Align(r.Top, r.Bottom, h, AAlignV);
    // After Align the copy is exactly w by h, so this compares the band's size with the area
    // offered. An exact fit is accepted.
    if ((!AIgnoreWidth && r.Width() > ARect.Width()) || (!AIgnoreHeight && r.Height() > ARect.Height()))
        return nullptr;
    ARect = r;
    // The constructor links the image into the page and records the band's state, so it has to run
    // while the band is still prepared for this record.
    auto* image = new TMPrintBandImage(this, ABand, r, ADescription); // owned by this page
    // The vertical alignment alone separates footers from the body; headers come in as maLeftTop
    // and count towards the body bottom. Since -1 stands for no value yet, positions are raised to
    // at least 0 before they are stored.
    if (AAlignV == maRightBottom) {
        const int t = std::max(r.Top, 0);
        if (FMinFooterTop == -1 || FMinFooterTop > t)
            FMinFooterTop = t;
    } else {
        const int b = std::max(r.Bottom, 0);
        if (FMaxBodyBottom == -1 || FMaxBodyBottom < b)
            FMaxBodyBottom = b;
    }
    return image;
}

// The description keeps its defaults of record 0 in a set of 1, last in its column. The height is
// not ignored, so a band taller than the remaining body raises the error, with ATop and ABottom
// still unchanged.
TMPrintBandImage* TMPrintPage::AddEdgeBandImage(bool AHeader, TMPrintBand* ABand, int& ATop, int& ABottom,
    TMAlignment AAlignment, int ARecordType, const AnsiString& ARecordName, bool AIgnoreWidth)
{
    TMPrintRecordDescription d;
    d.RecordType = ARecordType;
    d.RecordName = ARecordName;
    SetPageOf(d, this);
    TRect r(0, ATop, FDoc->GetAvailableWidth(ABand), ABottom);
    TMPrintBandImage* image
        = AddBandImage(ABand, r, d, AAlignment, AHeader ? maLeftTop : maRightBottom, AIgnoreWidth, false);
    if (!image)
        RaiseFor(AHeader ? 941 : 942, ABand);
    // The rectangle now holds the placement. In a body of 0..2870, a header 200 high moves ATop to
    // 200, and a footer 150 high then moves ABottom to 2720.
    if (AHeader)
        ATop = r.Bottom;
    else
        ABottom = r.Top;
    return image;
}

TMPrintBandImage* TMPrintPage::AddHeaderBandImage(TMPrintBand* ABand, int& ATop, int& ABottom,
    TMAlignment AAlignment, int ARecordType, const AnsiString& ARecordName, bool AIgnoreWidth)
{
    return AddEdgeBandImage(true, ABand, ATop, ABottom, AAlignment, ARecordType, ARecordName, AIgnoreWidth);
}

TMPrintBandImage* TMPrintPage::AddFooterBandImage(TMPrintBand* ABand, int& ATop, int& ABottom,
    TMAlignment AAlignment, int ARecordType, const AnsiString& ARecordName, bool AIgnoreWidth)
{
    return AddEdgeBandImage(false, ABand, ATop, ABottom, AAlignment, ARecordType, ARecordName, AIgnoreWidth);
}

int TMPrintPage::AddColumnOfBandImages(TMPrintBand* ABand, TRect& ARect,
    const TMPrintRecordDescription& ADescription, TMAlignment AAlignment, TList* AList, bool AIgnoreWidth,
    int AReserve)
{
    // A negative reserve would let the last record run past the bottom of the area.
    AReserve = std::max(AReserve, 0);
    // One record from `top` down; the set's last record keeps AReserve free below it. `bottom`
    // gets the bottom of its placement.
    auto place = [&](const TMPrintRecordDescription& rd, int top, int& bottom) {
        TRect r = ARect;
        r.Top = top;
        // With the area ending at 2000 and a reserve of 300, the set's last record must end by
        // 1700 while earlier ones may reach 2000. The last record can therefore be refused
        // although it would fit without the reserve.
        if (rd.RecordIndex == rd.RecordCount - 1)
            r.Bottom -= AReserve;
        TMPrintBandImage* image = AddBandImage(ABand, r, rd, AAlignment, maLeftTop, AIgnoreWidth, false);
        bottom = r.Bottom;
        return image;
    };
    TMPrintRecordDescription d = ADescription;
    std::vector<TMPrintBandImage*> placed;
    int top = ARect.Top;
    bool setEnded = false;
    for (;;) {
        // The position in the column starts at 0 on each page, while RecordIndex continues from
        // the index the caller passed in.
        d.IndexInColumn = int(placed.size());
        d.RecordIndex = ADescription.RecordIndex + int(placed.size());
        // Reached when the whole set is placed. Its last record was already placed with
        // LastInColumn true, so the second placement below is skipped.
        if (d.RecordIndex >= d.RecordCount) {
            setEnded = true;
            break;
        }
        d.LastInColumn = d.RecordIndex >= d.RecordCount - 1;
        // The variable serves as start and as result: its value is passed in as the top, then it
        // receives the bottom of the placement, where the next record begins.
        TMPrintBandImage* image = place(d, top, top);
        if (!image)
            break;
        placed.push_back(image);
    }
    // The record that now closes the column is placed again as last in it, since its placement
    // event may give it another size; when it no longer fits, the column gets shorter.
    if (!setEnded) {
        // Say records 0 to 4 fit and 5 is refused: 4 is removed and placed again at its old top as
        // last in the column. If it has grown too tall, it stays off and 3 is tried the same way.
        // Records dropped here are missing from the returned count, so the caller's next page
        // starts with them. The list can run empty, which returns 0.
        while (!placed.empty()) {
            TMPrintBandImage* last = placed.back();
            placed.pop_back();
            // Description and top live in the image, so both are copied out before it is deleted.
            // The delete also unlinks it from the page, so the record does not appear twice.
            d = last->Description();
            top = last->Placement().Top;
            delete last;
            d.LastInColumn = true;
            int bottom = 0;
            if (TMPrintBandImage* image = place(d, top, bottom)) {
                placed.push_back(image);
                break;
            }
        }
    }
    // With nothing placed the result is empty at the area's top, so a caller that continues from
    // its bottom stays where it was.
    ARect = PlacementsUnion(placed, ARect);
    // Filled only now, so the list holds no image that was deleted above. The page still owns
    // them.
    if (AList)
        for (TMPrintBandImage* image : placed)
            AList->Add(image);
    return int(placed.size());
}

// --- the document ---------------------------------------------------------------------------------

void TMPrintDocument::SimpleNewPage(TMPrintDocument*, TMPrintPage* APage, int ARecordType,
    const AnsiString& ARecordName, int& ATop, int& ABottom)
{
    // The header goes first and moves ATop, so the footer has to fit into what the header left.
    if (HeaderBand)
        APage->AddHeaderBandImage(
            HeaderBand, ATop, ABottom, HeaderAlignment, ARecordType, ARecordName, IgnoreBandWidth);
    if (FooterBand)
        APage->AddFooterBandImage(
            FooterBand, ATop, ABottom, FooterAlignment, ARecordType, ARecordName, IgnoreBandWidth);
}

void TMPrintDocument::FireNewPage(TMPrintPage* APage, const TMPrintNewPageEvent& ANewPage, int ARecordType,
    const AnsiString& ARecordName, int& ATop, int& ABottom)
{
    // Both handlers work on the same ATop and ABottom, so ANewPage gets the body as already
    // reduced by OnNewPage.
    if (OnNewPage)
        OnNewPage(this, APage, ARecordType, ARecordName, ATop, ABottom);
    if (ANewPage)
        ANewPage(this, APage, ARecordType, ARecordName, ATop, ABottom);
}

// D is a by-value copy carrying the main page's RecordIndex and RecordCount, so the page numbers
// written into it here do not reach the caller's description.
void TMPrintDocument::PlaceOnSubpages(TMPrintPage* APage, int ASubpageCount, TMPrintBand* ABand,
    const TRect& AArea, TMPrintRecordDescription D, TMAlignment AAlignment,
    const TMPrintNewPageEvent& ANewPage, bool AIgnoreBandWidth, int AReserve)
{
    for (int i = 0; i < ASubpageCount; ++i) {
        TMPrintPage* sub;
        // A subpage that exists already is reused without firing the new-page events again.
        if (i < APage->GetSubpageCount()) {
            sub = APage->GetSubpages(i);
        } else {
            sub = new TMPrintPage(this, APage); // owned by APage
            // A subpage shares its main page's free area; what its events leave is not used.
            int top = 0;
            int bottom = GetBodyHeight();
            FireNewPage(sub, ANewPage, D.RecordType, D.RecordName, top, bottom);
        }
        SetPageOf(D, sub);
        // Copied afresh for each subpage, because AddColumnOfBandImages shrinks the rectangle to
        // the area used.
        TRect r = AArea;
        sub->AddColumnOfBandImages(ABand, r, D, AAlignment, nullptr, AIgnoreBandWidth, AReserve);
    }
}

int TMPrintDocument::AddMultipageRecords(int ASubpageCount, int ACount, TMPrintBand* ABand,
    TMAlignment AAlignment, const TMPrintNewPageEvent& ANewPage, int ARecordType,
    const AnsiString& ARecordName, int* ATop, int* ABottom, bool AIgnoreBandWidth, int AReserve)
{
    ASubpageCount = std::max(ASubpageCount, 0);
    TMPrintRecordDescription d;
    d.RecordType = ARecordType;
    d.RecordName = ARecordName;
    int top = 0;
    int bottom = GetBodyHeight();
    // The caller's values can only narrow the body: a negative ATop is ignored and an ABottom
    // beyond the page height has no effect. With a height of 2870, an ATop of 3000 becomes 2870,
    // which leaves no free area and sends the records to a new page.
    if (ATop && *ATop > top)
        top = std::min(*ATop, bottom);
    if (ABottom && *ABottom < bottom)
        bottom = std::max(*ABottom, top);
    auto writeOut = [&] {
        if (ATop)
            *ATop = top;
        if (ABottom)
            *ABottom = bottom;
    };

    int placed = 0;
    // Tries the last page first. The page may take only some of the records, or none, and the loop
    // below carries on with the rest.
    if (bottom > top && !FPages.empty() && ACount > 0) {
        TMPrintPage* page = FPages.back();
        SetPageOf(d, page);
        d.RecordIndex = 0;
        d.RecordCount = ACount;
        const TRect area(0, top, GetAvailableWidth(ABand), bottom);
        TRect r = area;
        placed = page->AddColumnOfBandImages(ABand, r, d, AAlignment, nullptr, AIgnoreBandWidth, AReserve);
        // Only the top moves; the bottom keeps the limit left by the footer. Passing both values
        // to the next call continues directly below these records.
        top = r.Bottom;
        writeOut();
        // Only a page that took records carries parts of them on its subpages.
        if (placed > 0)
            PlaceOnSubpages(
                page, ASubpageCount, ABand, area, d, AAlignment, ANewPage, AIgnoreBandWidth, AReserve);
    }
    while (placed < ACount) {
        // The constructor appends the page to the document, which SetPageOf needs to find its
        // index.
        TMPrintPage* page = new TMPrintPage(this, nullptr); // owned by this document
        top = 0;
        bottom = GetBodyHeight();
        SetPageOf(d, page);
        FireNewPage(page, ANewPage, ARecordType, ARecordName, top, bottom);
        // The numbering runs on across pages: if 27 of 50 records are placed, this page starts
        // with RecordIndex 27.
        d.RecordIndex = placed;
        d.RecordCount = ACount;
        const TRect area(0, top, GetAvailableWidth(ABand), bottom);
        TRect r = area;
        const int n
            = page->AddColumnOfBandImages(ABand, r, d, AAlignment, nullptr, AIgnoreBandWidth, AReserve);
        // Without this check a record too large for an empty page would add pages endlessly, since
        // the placed count would not grow.
        if (n < 1)
            RaiseFor(943, ABand);
        top = r.Bottom;
        writeOut();
        PlaceOnSubpages(
            page, ASubpageCount, ABand, area, d, AAlignment, ANewPage, AIgnoreBandWidth, AReserve);
        placed += n;
    }
    return placed;
}

int TMPrintDocument::AddRecordsInOneColumnEx(int ACount, TMPrintBand* ABand, TMAlignment AAlignment,
    const TMPrintNewPageEvent& ANewPage, int ARecordType, const AnsiString& ARecordName, int* ATop,
    int* ABottom, bool AIgnoreBandWidth, int AReserve)
{
    // With a subpage count of 0, PlaceOnSubpages does nothing and only main pages receive records.
    return AddMultipageRecords(0, ACount, ABand, AAlignment, ANewPage, ARecordType, ARecordName, ATop,
        ABottom, AIgnoreBandWidth, AReserve);
}

int TMPrintDocument::AddRecordsInOneColumn(int ACount, TMPrintBand* ABand, TMAlignment AAlignment,
    TMPrintBand* AHeaderBand, TMAlignment AHeaderAlignment, TMPrintBand* AFooterBand,
    TMAlignment AFooterAlignment, int ARecordType, const AnsiString& ARecordName, int* ATop, int* ABottom,
    bool AIgnoreBandWidth, int AReserve)
{
    // Stored before any page is made, because SimpleNewPage reads these members. They remain set
    // after the call.
    HeaderBand = AHeaderBand;
    HeaderAlignment = AHeaderAlignment;
    FooterBand = AFooterBand;
    FooterAlignment = AFooterAlignment;
    IgnoreBandWidth = AIgnoreBandWidth;
    const TMPrintNewPageEvent simple
        = [this](TMPrintDocument* doc, TMPrintPage* page, int type, const AnsiString& name, int& top,
              int& bottom) { SimpleNewPage(doc, page, type, name, top, bottom); };
    return AddRecordsInOneColumnEx(ACount, ABand, AAlignment, simple, ARecordType, ARecordName, ATop, ABottom,
        AIgnoreBandWidth, AReserve);
}

int TMPrintDocument::CountAndModifyRecords(TMPrintBand* ABand)
{
    int count = 0;
    auto visit = [&](TMPrintPage* page) {
        for (int i = 0; i < page->GetBandImageCount(); ++i) {
            TMPrintBandImage* image = page->GetBandImages(i);
            if (image->GetBand() != ABand)
                continue;
            ++count;
            if (!ABand->OnModification)
                continue;
            const TMPrintRecordDescription d = image->Description();
            // The band still holds the state of whichever record used it last, so this record's
            // state must be put back before the event sees it.
            image->RestoreBandDetails();
            ABand->OnModification(ABand, this, d);
            // Only field details are stored again. The image keeps its placement and its recorded
            // column and row sizes, so a change of size made in the event does not move or resize
            // the record.
            image->StoreBandDetails();
        }
    };
    for (int p = 0; p < GetPageCount(); ++p) {
        TMPrintPage* page = FPages[p];
        visit(page);
        for (int s = 0; s < page->GetSubpageCount(); ++s)
            visit(page->GetSubpages(s));
    }
    return count;
}

// Treats the set as one unbroken column on page 0: IndexInColumn equals the record index and only
// the final record is last in its column. Bands whose event reacts to page or column position can
// come out with other heights when really placed. The event fires here in addition to its calls
// during placement.
int TMPrintDocument::ComputeRecordsHeight(
    TMPrintBand* ABand, int ACount, int ARecordType, const AnsiString& ARecordName)
{
    int64_t total = 0;
    for (int i = 0; i < ACount; ++i) {
        TMPrintRecordDescription d;
        d.RecordType = ARecordType;
        d.RecordName = ARecordName;
        d.PageIndex = 0;
        d.SubpageIndex = -1;
        d.RecordIndex = i;
        d.RecordCount = ACount;
        d.IndexInColumn = i;
        d.LastInColumn = i >= ACount - 1;
        PrepareRecord(ABand, this, d);
        total += FTextMode ? ABand->GetTextTotalHeight() : ABand->GetTotalHeight();
        // Capped in every round, so the sum stays small enough for the conversion to int at the
        // end. A count of 0 or less gives 0.
        total = std::min<int64_t>(total, MaxPrintSizeSum);
    }
    return int(total);
}
