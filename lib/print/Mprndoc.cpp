// Documents, pages and band images: ownership, look-ups, the per-record band state and painting.
// Placing records on pages is in Mprndoc_pages.cpp.

#include "lib/print/Mprndoc.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "lib/foundation/MPrError.h"
#include "platform/rtl/RtlText.h"

namespace {

// The codes are numbers of print errors; the argument, where one is given, is the index that was
// out of range.
[[noreturn]] void RaisePrintError(int code, const AnsiString& argument = AnsiString())
{
    throw EMPrintError::Create(code, argument);
}

template <class T> int IndexIn(const std::vector<T*>& list, const T* item)
{
    // A linear search by address, with -1 for an item that is not in the list. Index look-ups on
    // pages and images therefore take time proportional to the list.
    const auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : int(it - list.begin());
}

// The item at `index`; the print error `code` with the index when there is none.
template <class T> T* CheckedAt(const std::vector<T*>& list, int index, int code)
{
    if (index < 0 || index >= int(list.size()))
        RaisePrintError(code, IntToStr(index));
    return list[size_t(index)];
}

template <class T> void RemoveFrom(std::vector<T*>& list, const T* item)
{
    // An item that is not in the list is no error. This lets an object unlink itself without
    // knowing whether it is still linked.
    const auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

// Destroys the items from the last to the first; each unlinks itself from the list.
template <class T> void DestroyBackwards(std::vector<T*>& list)
{
    // Reads the list afresh on every turn, because each destructor changes it.
    while (!list.empty()) {
        T* last = list.back();
        delete last;
        // A destructor that found itself unlinked already leaves the list as it was.
        if (!list.empty() && list.back() == last)
            list.pop_back();
    }
}

// A column's or row's state as the image keeps it: its size plus one, negative when inactive.
int State(bool active, int size)
{
    // The one added keeps the sign usable for size 0: active gives 1 and inactive gives -1. An
    // active column of 100 is kept as 101 and an inactive one as -101.
    return active ? size + 1 : -(size + 1);
}

// Puts the states back on the columns or rows: `item(i)` is the i-th of them, `setSize` sets the
// size the states were taken of.
template <class Item, class SetSize>
void RestoreStates(const std::vector<int>& states, Item item, SetSize setSize)
{
    // Goes by the number of states recorded, so the band must still have at least that many
    // columns or rows. -101 sets the item inactive and gives back the size 101 - 1 = 100.
    for (int i = 0; i < int(states.size()); ++i) {
        auto* it = item(i);
        const int state = states[i];
        it->SetActive(state >= 0);
        setSize(it, std::abs(state) - 1);
    }
}

} // namespace

// --- field image ----------------------------------------------------------------------------------

void TMPrintFieldImage::Initialize(TMPrintBandImage* ABandImage, TMPrintField* AField)
{
    // Needs the image's text mode and placement, which the band image sets before it initializes
    // its fields. Text mode asks the field for its text position, otherwise for its graphic one.
    Field = AField;
    TextMode = ABandImage->FTextMode;
    if (AField->RecordHidden)
        Visible = false;
    else
        Visible = TextMode ? AField->GetTextPosition(Position) : AField->GetPosition(Position);
    const TRect& place = ABandImage->FPlacement;
    // Position is relative to the band, so it is compared with the size of the placement, not with
    // its place on the page. A field counts as visible when it overlaps that area at least partly;
    // one whose left edge equals the width is outside.
    if (Visible)
        Visible = Position.Right > 0 && Position.Bottom > 0 && Position.Left < place.Width()
            && Position.Top < place.Height();
    if (Visible && AField->StoreDetails())
        StoreFieldDetails();
}

void TMPrintFieldImage::StoreFieldDetails()
{
    // Copies what may differ from record to record, since the band and its fields are shared by
    // all images made from them. Text mode takes the text frames and leaves out the colors, and
    // RestoreFieldDetails must make the same choice.
    Lines = Field->Lines()->Text();
    AlignmentH = Field->AlignmentH();
    AlignmentV = Field->AlignmentV();
    for (int i = 0; i < 4; ++i)
        Frames[i] = TextMode ? Field->GetTextFrame(i) : Field->GetFrame(i);
    if (!TextMode) {
        FrameColor = Field->FrameColor();
        Background = Field->Background();
        BackgroundColor = Field->BackgroundColor();
    }
}

void TMPrintFieldImage::RestoreFieldDetails()
{
    // The text is set only when it differs, which spares the field a needless replacement of its
    // lines.
    if (Field->Lines()->Text() != Lines)
        Field->Lines()->SetText(Lines);
    Field->SetAlignmentH(AlignmentH);
    Field->SetAlignmentV(AlignmentV);
    for (int i = 0; i < 4; ++i) {
        if (TextMode)
            Field->SetTextFrame(i, Frames[i]);
        else
            Field->SetFrame(i, Frames[i]);
    }
    if (!TextMode) {
        Field->SetFrameColor(FrameColor);
        Field->SetBackground(Background);
        Field->SetBackgroundColor(BackgroundColor);
    }
}

// --- band image -------------------------------------------------------------------------------------

TMPrintBandImage::TMPrintBandImage(TMPrintPage* APage, TMPrintBand* ABand, const TRect& APlacement,
    const TMPrintRecordDescription& ADescription)
    : FPage(APage)
    , FBand(ABand)
    , FPlacement(APlacement)
    , FDescription(ADescription)
{
    assert(APage && ABand);
    // Has to come before the states and the field images: it decides whether text or graphic sizes
    // are recorded, and Initialize reads it.
    FTextMode = APage->GetDocument()->TextMode();
    FTextCondensed = ABand->TextCondensed();
    TMPrintColumns* cols = ABand->Columns();
    FColumnStates.reserve(cols->Count());
    for (int i = 0; i < cols->Count(); ++i) {
        const TMPrintColumn* c = cols->GetColumns(i);
        FColumnStates.push_back(State(c->Active(), FTextMode ? c->TextWidth() : c->Width()));
    }
    TMPrintRows* rows = ABand->Rows();
    FRowStates.reserve(rows->Count());
    for (int i = 0; i < rows->Count(); ++i) {
        const TMPrintRow* r = rows->GetRows(i);
        FRowStates.push_back(State(r->Active(), FTextMode ? r->TextHeight() : r->Height()));
    }
    TMPrintFields* fields = ABand->Fields();
    // One entry per field of the band, hidden ones included, so that entry i belongs to field i.
    // StoreBandDetails and RestoreBandDetails depend on this match.
    FFieldImages.resize(fields->Count());
    for (int i = 0; i < fields->Count(); ++i)
        FFieldImages[i].Initialize(this, fields->GetFields(i));
    // Linked last, so that an image whose recording failed is not left in the page.
    APage->FBandImages.push_back(this);
}

TMPrintBandImage::~TMPrintBandImage()
{
    // Every image is made linked into its page; a missing one would be a broken page list.
    assert(IndexIn(FPage->FBandImages, this) >= 0);
    RemoveFrom(FPage->FBandImages, this);
}

TMPrintDocument* TMPrintBandImage::GetPrintDoc() const
{
    return FPage->GetDocument();
}

int TMPrintBandImage::GetBandImageIndex() const
{
    const int i = IndexIn(FPage->FBandImages, this);
    if (i < 0)
        RaisePrintError(933);
    return i;
}

void TMPrintBandImage::StoreBandDetails()
{
    // Records the present contents of the fields again, for example after a value has changed
    // since the image was made. Positions and visibility stay as first recorded, so a field that
    // was hidden then is still skipped.
    TMPrintFields* fields = FBand->Fields();
    for (int i = 0; i < int(FFieldImages.size()); ++i) {
        TMPrintFieldImage& fi = FFieldImages[i];
        if (!fi.Visible)
            continue;
        // Fetched by index: the field the image was made with may be gone.
        fi.Field = fields->GetFields(i);
        if (fi.Field->StoreDetails())
            fi.StoreFieldDetails();
    }
}

void TMPrintBandImage::RestoreBandDetails()
{
    // Puts the shared band back into the state it had for this record. Both paint methods start
    // with this, because another image of the same band may have changed it since. It overwrites
    // the band's current sizes, texts and frames, and nothing here puts those back.
    FBand->SetTextCondensed(FTextCondensed);
    TMPrintColumns* cols = FBand->Columns();
    RestoreStates(
        FColumnStates, [cols](int i) { return cols->GetColumns(i); },
        [this](TMPrintColumn* c, int size) { FTextMode ? c->SetTextWidth(size) : c->SetWidth(size); });
    TMPrintRows* rows = FBand->Rows();
    RestoreStates(
        FRowStates, [rows](int i) { return rows->GetRows(i); },
        [this](TMPrintRow* r, int size) { FTextMode ? r->SetTextHeight(size) : r->SetHeight(size); });
    TMPrintFields* fields = FBand->Fields();
    for (int i = 0; i < int(FFieldImages.size()); ++i) {
        TMPrintFieldImage& fi = FFieldImages[i];
        if (!fi.Visible)
            continue;
        // Also refreshes the pointer that the paint loops use right afterwards, so they must not
        // run without this call.
        fi.Field = fields->GetFields(i);
        if (fi.Field->StoreDetails())
            fi.RestoreFieldDetails();
    }
    // Called last, so that the handler finds the record's state restored and its own changes are
    // what gets painted.
    if (FBand->OnRestore)
        FBand->OnRestore(FBand, GetPrintDoc(), FDescription);
}

void TMPrintBandImage::TextPaint(TMPrintCharMap* AMap, int AX, int AY)
{
    RestoreBandDetails();
    for (const TMPrintFieldImage& fi : FFieldImages) {
        if (!fi.Visible)
            continue;
        // Painted at the position recorded with the image, shifted to where the band lies, and not
        // at one computed anew from the restored columns and rows.
        TRect r = fi.Position;
        OffsetRect(r, AX, AY);
        fi.Field->TextPaint(AMap, r);
    }
}

void TMPrintBandImage::Paint(
    TCanvas* ACanvas, int AX, int AY, int AXPPI, int AYPPI, TMPrintContext AContext, const TRect* AClip)
{
    RestoreBandDetails();
    for (const TMPrintFieldImage& fi : FFieldImages) {
        if (!fi.Visible)
            continue;
        // Fields marked FinallyHidden are left out only when the context is a printer; in other
        // contexts they are still drawn.
        if (IsPrinterContext(AContext) && fi.Field->FinallyHidden())
            continue;
        TRect r = fi.Position;
        OffsetRect(r, AX, AY);
        fi.Field->Paint(ACanvas, r, AXPPI, AYPPI, AContext, AClip);
    }
}

// --- page -------------------------------------------------------------------------------------------

TMPrintPage::TMPrintPage(TMPrintDocument* ADoc, TMPrintPage* AParent)
    : FDoc(ADoc)
    , FParent(AParent)
{
    assert(ADoc);
    // Subpages cannot have subpages of their own. The error is raised before the page is linked,
    // so a refused page is in no list.
    if (AParent && AParent->GetIsSubpage())
        RaisePrintError(939);
    if (AParent)
        AParent->FSubpages.push_back(this);
    else
        ADoc->FPages.push_back(this);
}

TMPrintPage::~TMPrintPage()
{
    // Images and subpages go first, while this page can still be reached: their destructors take
    // them out of its lists. Only then does the page leave the list of its parent or document.
    ClearBandImages();
    ClearSubpages();
    if (FParent)
        RemoveFrom(FParent->FSubpages, this);
    else
        RemoveFrom(FDoc->FPages, this);
}

int TMPrintPage::GetPageIndex() const
{
    // A subpage answers with the index of the page it belongs to; its own place among its siblings
    // comes from GetSubpageIndex.
    if (FParent)
        return FParent->GetPageIndex();
    const int i = IndexIn(FDoc->FPages, this);
    if (i < 0)
        RaisePrintError(937);
    return i;
}

int TMPrintPage::GetSubpageIndex() const
{
    if (!FParent)
        return -1;
    const int i = IndexIn(FParent->FSubpages, this);
    if (i < 0)
        RaisePrintError(935);
    return i;
}

TMPrintPage* TMPrintPage::GetSubpages(int AIndex) const
{
    return CheckedAt(FSubpages, AIndex, 936);
}

TMPrintBandImage* TMPrintPage::GetBandImages(int AIndex) const
{
    return CheckedAt(FBandImages, AIndex, 934);
}

void TMPrintPage::ClearSubpages()
{
    DestroyBackwards(FSubpages);
}

void TMPrintPage::ClearBandImages()
{
    // -1 stands for no band placed yet. The marks are reset together with the images they were
    // taken from.
    FMaxBodyBottom = -1;
    FMinFooterTop = -1;
    DestroyBackwards(FBandImages);
}

int TMPrintPage::GetMaxBodyBottom() const
{
    // The lowest body edge on the page or on any of its subpages, and 0 when no body band has been
    // placed.
    int result = std::max(FMaxBodyBottom, 0);
    for (const TMPrintPage* sub : FSubpages)
        result = std::max(result, sub->GetMaxBodyBottom());
    return result;
}

int TMPrintPage::GetMinFooterTop() const
{
    int result = std::max(FMinFooterTop, 0);
    for (const TMPrintPage* sub : FSubpages)
        result = std::min(result, sub->GetMinFooterTop());
    return result;
}

void TMPrintPage::Paint(
    TCanvas* ACanvas, int AX, int AY, int AXPPI, int AYPPI, TMPrintContext AContext, const TRect* AClip)
{
    const TRect device = AClip ? *AClip : ACanvas->ClipRect();
    // Both resolutions are divisors below, so a zero or negative one is raised to 1.
    AXPPI = std::max(AXPPI, 1);
    AYPPI = std::max(AYPPI, 1);
    // The clip in 0.1 mm, the far edges rounded up so that a partly covered unit counts.
    const TRect clip(int(int64_t(device.Left) * 254 / AXPPI), int(int64_t(device.Top) * 254 / AYPPI),
        int((int64_t(device.Right) * 254 + AXPPI - 1) / AXPPI),
        int((int64_t(device.Bottom) * 254 + AYPPI - 1) / AYPPI));
    // Indexes, not iterators: a band's OnRestore may look at the page while it paints.
    for (int i = 0; i < int(FBandImages.size()); ++i) {
        TMPrintBandImage* image = FBandImages[i];
        TRect p = image->Placement();
        if (p.Width() <= 0 || p.Height() <= 0)
            continue;
        OffsetRect(p, AX, AY);
        // Both rectangles are in 0.1 mm here. A band that merely touches the left or top edge of
        // the clip is still painted. Subpages are not visited by this method.
        if (p.Left < clip.Right && p.Top < clip.Bottom && p.Right >= clip.Left && p.Bottom >= clip.Top)
            image->Paint(ACanvas, p.Left, p.Top, AXPPI, AYPPI, AContext, AClip);
    }
}

void TMPrintPage::TextPaint(TMPrintCharMap* ANormalMap, TMPrintCharMap* ACondensedMap, int ANormalLeft,
    int ACondensedLeft, int ATop, int ABodyBottom, int AFooterTop)
{
    for (int i = 0; i < int(FBandImages.size()); ++i) {
        TMPrintBandImage* image = FBandImages[i];
        TRect p = image->Placement();
        if (p.Width() <= 0 || p.Height() <= 0)
            continue;
        // The footer follows the body directly, which saves paper on a dot printer.
        if (ABodyBottom >= 0 && ABodyBottom < AFooterTop && p.Top >= AFooterTop)
            OffsetRect(p, 0, -(AFooterTop - ABodyBottom));
        TMPrintCharMap* map = image->TextCondensed() ? ACondensedMap : ANormalMap;
        const int left = image->TextCondensed() ? ACondensedLeft : ANormalLeft;
        // Passing null for one of the maps leaves out all bands of that character width.
        if (!map)
            continue;
        // Skips bands that lie wholly outside the part of the page the map shows. The map's own
        // origin is (left, ATop), which is why both are taken off the band's position.
        if (map->ColCount() + left > p.Left && map->LineCount() + ATop > p.Top && p.Right >= left
            && p.Bottom >= ATop)
            image->TextPaint(map, p.Left - left, p.Top - ATop);
    }
}

// --- document ---------------------------------------------------------------------------------------

TMPrintDocument::TMPrintDocument(bool ATextMode)
    : FTextMode(ATextMode)
{
}

TMPrintDocument::~TMPrintDocument()
{
    // Must run while the document still exists, because each page takes itself out of the
    // document's list.
    ClearPages();
}

TMPrintPage* TMPrintDocument::GetPages(int AIndex) const
{
    return CheckedAt(FPages, AIndex, 938);
}

void TMPrintDocument::ClearPages()
{
    DestroyBackwards(FPages);
}

void TMPrintDocument::SetTextNormalWidth(int Value)
{
    // This and the setters below raise zero and negative sizes to 1.
    FTextNormalWidth = std::max(Value, 1);
}

void TMPrintDocument::SetTextCondensedWidth(int Value)
{
    FTextCondensedWidth = std::max(Value, 1);
}

void TMPrintDocument::SetTextHeight(int Value)
{
    FTextHeight = std::max(Value, 1);
}

void TMPrintDocument::SetPageWidth(int Value)
{
    FPageWidth = std::max(Value, 1);
}

void TMPrintDocument::SetPageHeight(int Value)
{
    FPageHeight = std::max(Value, 1);
}

int TMPrintDocument::GetAvailableWidth(const TMPrintBand* ABand) const
{
    // Without text mode the band plays no part and is not looked at. In text mode the width
    // depends on whether the band prints condensed.
    if (!FTextMode)
        return FPageWidth;
    return ABand->TextCondensed() ? FTextCondensedWidth : FTextNormalWidth;
}
