#pragma once
// The laid-out report: a document of pages, each page holding band images, that is, bands placed
// at a rectangle as one record. An image keeps a reference to its band and only the state that
// differs between records (column and row sizes, condensed print, field details); that state is
// written back into the band before the image paints, so one band paints every record.
//
// A graphic document measures in tenths of a millimetre, a text document in character cells and
// lines. Pages and images link themselves into their owner when made and unlink when destroyed.

#include <functional>
#include <vector>

#include "lib/print/Mprnband.h"
#include "lib/print/Mptxcanv.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiGraphics.h"

class TMPrintDocument;
class TMPrintPage;
class TMPrintBandImage;

/// Where a placed record belongs: the caller's kind and text, its page and its position in the
/// set of records that one call placed.
class TMPrintRecordDescription {
public:
    int RecordType = 0; ///< the caller's record kind, handed to the band's events
    AnsiString RecordName; ///< the caller's record text
    int PageIndex = 0; ///< the main page that holds the record
    int SubpageIndex = -1; ///< -1 on a main page, else the subpage's index
    int RecordIndex = 0; ///< index in the set placed by one call
    int RecordCount = 1; ///< size of that set
    int IndexInColumn = 0; ///< position in the column placed on this page
    bool LastInColumn = true; ///< last record of that column on this page
    int ColumnIndex = 0;
    bool LastColumn = true;
};

/// Called for every page and subpage that pagination makes. ATop and ABottom enter as the page's
/// body area and leave as the area that remains for records.
using TMPrintNewPageEvent = std::function<void(TMPrintDocument* Sender, TMPrintPage* APage, int ARecordType,
    const AnsiString& ARecordName, int& ATop, int& ABottom)>;

/// The per-record state of one band field inside a band image.
class TMPrintFieldImage {
public:
    TMPrintField* Field = nullptr; ///< the band's field (not owned)
    bool TextMode = false;
    /// Relative to the band: cells and lines in a text document, 0.1 mm in a graphic one.
    TRect Position;
    bool Visible = false;
    AnsiString Lines;
    TMAlignment AlignmentH = maLeftTop;
    TMAlignment AlignmentV = maLeftTop;
    /// Text frames in a text document, graphic frames in a graphic one (left, top, right, bottom).
    int Frames[4] = { 0, 0, 0, 0 };
    TColor FrameColor = 0;
    bool Background = false;
    TColor BackgroundColor = 0;

    /// Records the field's position and visibility for the image's placement, and its details
    /// when it is visible and stores them.
    void Initialize(TMPrintBandImage* ABandImage, TMPrintField* AField);
    /// Copies the field's lines, alignments and frames (graphic: also colours) into the image.
    void StoreFieldDetails();
    /// Writes the stored details back into the field.
    void RestoreFieldDetails();
};

/// A band placed on a page as one record. Belongs to its page.
class TMPrintBandImage {
public:
    /// Records the band's column, row and field state and appends the image to the page. The page
    /// and the band are borrowed; the band must outlive every painting of the image.
    TMPrintBandImage(TMPrintPage* APage, TMPrintBand* ABand, const TRect& APlacement,
        const TMPrintRecordDescription& ADescription);
    /// Unlinks the image from its page.
    ~TMPrintBandImage();
    TMPrintBandImage(const TMPrintBandImage&) = delete;
    TMPrintBandImage& operator=(const TMPrintBandImage&) = delete;

    TMPrintPage* GetPage() const { return FPage; }
    TMPrintBand* GetBand() const { return FBand; }
    TMPrintDocument* GetPrintDoc() const;
    /// The position among the page's images; EMPrintError 933 when it is not there.
    int GetBandImageIndex() const;
    void GetPlacement(TRect& ARect) const { ARect = FPlacement; }
    const TRect& Placement() const { return FPlacement; }
    void GetDescription(TMPrintRecordDescription& ADescription) const { ADescription = FDescription; }
    const TMPrintRecordDescription& Description() const { return FDescription; }
    bool TextCondensed() const { return FTextCondensed; }

    int GetFieldImageCount() const { return int(FFieldImages.size()); }
    const TMPrintFieldImage& GetFieldImages(int AIndex) const { return FFieldImages.at(AIndex); }
    /// Width + 1 of an active column, -(width + 1) of an inactive one; rows likewise.
    const std::vector<int>& ColumnStates() const { return FColumnStates; }
    const std::vector<int>& RowStates() const { return FRowStates; }

    /// Stores again the details of every visible field that stores them.
    void StoreBandDetails();
    /// Puts the recorded state back into the band, then fires the band's OnRestore. The list
    /// index errors pass when the band has lost columns, rows or fields since.
    void RestoreBandDetails();

    /// Restores, then paints the visible fields into the map moved by AX columns and AY lines.
    void TextPaint(TMPrintCharMap* AMap, int AX, int AY);
    /// Restores, then paints the visible fields at (AX, AY) in 0.1 mm; fields hidden for final
    /// output are left out when printing through the driver.
    void Paint(
        TCanvas* ACanvas, int AX, int AY, int AXPPI, int AYPPI, TMPrintContext AContext, const TRect* AClip);

private:
    friend class TMPrintFieldImage;
    TMPrintPage* FPage;
    TMPrintBand* FBand;
    std::vector<TMPrintFieldImage> FFieldImages;
    TRect FPlacement;
    TMPrintRecordDescription FDescription;
    bool FTextCondensed = false;
    std::vector<int> FColumnStates;
    std::vector<int> FRowStates;
    bool FTextMode = false;
};

/// A page of a document, or a subpage of a main page carrying further parts of its records.
/// A main page belongs to its document, a subpage to its main page.
class TMPrintPage {
public:
    /// A main page (AParent null) appends itself to the document's pages, a subpage to its
    /// parent's subpages. EMPrintError 939 when AParent is itself a subpage.
    TMPrintPage(TMPrintDocument* ADoc, TMPrintPage* AParent);
    /// Destroys the images and subpages and unlinks the page from its owner.
    ~TMPrintPage();
    TMPrintPage(const TMPrintPage&) = delete;
    TMPrintPage& operator=(const TMPrintPage&) = delete;

    TMPrintDocument* GetDocument() const { return FDoc; }
    TMPrintPage* GetParent() const { return FParent; }
    /// The main page's position in the document (a subpage answers its parent's); 937 when the
    /// main page is not in the document.
    int GetPageIndex() const;
    bool GetIsSubpage() const { return FParent != nullptr; }
    /// -1 for a main page, else the position in the parent (935 when it is not there).
    int GetSubpageIndex() const;
    int GetSubpageCount() const { return int(FSubpages.size()); }
    /// 936 with the index outside the range (any index on a subpage).
    TMPrintPage* GetSubpages(int AIndex) const;
    int GetBandImageCount() const { return int(FBandImages.size()); }
    /// 934 with the index outside the range.
    TMPrintBandImage* GetBandImages(int AIndex) const;
    void ClearSubpages();
    void ClearBandImages();

    /// The largest bottom of the body images (0 when none); a main page includes its subpages.
    int GetMaxBodyBottom() const;
    /// The smallest top of the footer images (0 when none); a main page includes its subpages.
    int GetMinFooterTop() const;

    /// Paints the images that reach into the clip rectangle (AClip, or the canvas's own) with the
    /// page's origin at (AX, AY) in 0.1 mm.
    void Paint(
        TCanvas* ACanvas, int AX, int AY, int AXPPI, int AYPPI, TMPrintContext AContext, const TRect* AClip);
    /// Paints the images into maps covering a window of the page whose top-left cell is
    /// (ANormalLeft or ACondensedLeft, ATop): condensed images into ACondensedMap, others into
    /// ANormalMap. With 0 <= ABodyBottom < AFooterTop, images at or below AFooterTop move up to
    /// follow the body.
    void TextPaint(TMPrintCharMap* ANormalMap, TMPrintCharMap* ACondensedMap, int ANormalLeft,
        int ACondensedLeft, int ATop, int ABodyBottom, int AFooterTop);

    // --- placing ---

    /// Places ABand as one record in ARect, aligned by AAlignH and AAlignV, after its
    /// OnPlacement and the rows' adjustment. Returns the image and sets ARect to its placement,
    /// or returns null (ARect unchanged) when the band does not fit and the size is not ignored.
    TMPrintBandImage* AddBandImage(TMPrintBand* ABand, TRect& ARect,
        const TMPrintRecordDescription& ADescription, TMAlignment AAlignH, TMAlignment AAlignV,
        bool AIgnoreWidth, bool AIgnoreHeight);
    /// Places a header at the top of the body ATop..ABottom and moves ATop below it; 941 when it
    /// does not fit.
    TMPrintBandImage* AddHeaderBandImage(TMPrintBand* ABand, int& ATop, int& ABottom, TMAlignment AAlignment,
        int ARecordType, const AnsiString& ARecordName, bool AIgnoreWidth);
    /// Places a footer at the bottom of the body and moves ABottom above it; 942 when it does not
    /// fit.
    TMPrintBandImage* AddFooterBandImage(TMPrintBand* ABand, int& ATop, int& ABottom, TMAlignment AAlignment,
        int ARecordType, const AnsiString& ARecordName, bool AIgnoreWidth);
    /// Places records ADescription.RecordIndex.. of the set one below the other in the free area
    /// ARect, the last of the set keeping AReserve free below it. The record closing an
    /// unfinished column is placed again as last in its column. ARect becomes the area the
    /// records took; the images are appended to AList (of TMPrintBandImage*) when given.
    /// Returns the number of records placed.
    int AddColumnOfBandImages(TMPrintBand* ABand, TRect& ARect, const TMPrintRecordDescription& ADescription,
        TMAlignment AAlignment, TList* AList, bool AIgnoreWidth, int AReserve);

private:
    friend class TMPrintBandImage;
    friend class TMPrintDocument;
    /// A header (AHeader) or footer band: AddHeaderBandImage and AddFooterBandImage.
    TMPrintBandImage* AddEdgeBandImage(bool AHeader, TMPrintBand* ABand, int& ATop, int& ABottom,
        TMAlignment AAlignment, int ARecordType, const AnsiString& ARecordName, bool AIgnoreWidth);
    TMPrintDocument* FDoc;
    TMPrintPage* FParent;
    std::vector<TMPrintPage*> FSubpages; // owned
    std::vector<TMPrintBandImage*> FBandImages; // owned
    int FMaxBodyBottom = -1;
    int FMinFooterTop = -1;
};

/// A laid-out report for one output mode.
class TMPrintDocument {
public:
    explicit TMPrintDocument(bool ATextMode);
    ~TMPrintDocument();
    TMPrintDocument(const TMPrintDocument&) = delete;
    TMPrintDocument& operator=(const TMPrintDocument&) = delete;

    bool TextMode() const { return FTextMode; }
    /// The copy being printed, set by the printer; -1 otherwise.
    int CopyIndex = -1;

    int GetPageCount() const { return int(FPages.size()); }
    /// EMPrintError 938 with the index outside the range.
    TMPrintPage* GetPages(int AIndex) const;
    /// Destroys the pages from the last to the first.
    void ClearPages();

    /// Page metrics; values below 1 store 1.
    int TextNormalWidth() const { return FTextNormalWidth; }
    void SetTextNormalWidth(int Value);
    int TextCondensedWidth() const { return FTextCondensedWidth; }
    void SetTextCondensedWidth(int Value);
    int TextHeight() const { return FTextHeight; }
    void SetTextHeight(int Value);
    int PageWidth() const { return FPageWidth; }
    void SetPageWidth(int Value);
    int PageHeight() const { return FPageHeight; }
    void SetPageHeight(int Value);

    /// The page height in the document's units.
    int GetBodyHeight() const { return FTextMode ? FTextHeight : FPageHeight; }
    /// The width a page offers ABand: the page width, or in a text document the line length of
    /// condensed or normal print as the band is set.
    int GetAvailableWidth(const TMPrintBand* ABand) const;

    /// Header and footer that SimpleNewPage places on each new page (borrowed).
    TMPrintBand* HeaderBand = nullptr;
    TMAlignment HeaderAlignment = maCenter;
    TMPrintBand* FooterBand = nullptr;
    TMAlignment FooterAlignment = maCenter;
    /// Header and footer may be wider than the page.
    bool IgnoreBandWidth = true;
    /// Called first for every page and subpage that pagination makes.
    TMPrintNewPageEvent OnNewPage;

    // --- pagination ---

    /// A new-page handler: places HeaderBand at the top and FooterBand at the bottom of the body,
    /// when set, shrinking the body between them.
    void SimpleNewPage(TMPrintDocument* ADoc, TMPrintPage* APage, int ARecordType,
        const AnsiString& ARecordName, int& ATop, int& ABottom);
    /// Places ACount records of ABand in one column below what the last page holds, starting new
    /// pages as needed (OnNewPage, then ANewPage). ATop and ABottom (may be null) give the free
    /// area of the last page and return that of the page with the last records. EMPrintError 943
    /// when a new page takes no record. Returns the number of records placed.
    int AddRecordsInOneColumnEx(int ACount, TMPrintBand* ABand, TMAlignment AAlignment,
        const TMPrintNewPageEvent& ANewPage, int ARecordType, const AnsiString& ARecordName, int* ATop,
        int* ABottom, bool AIgnoreBandWidth, int AReserve);
    /// Stores the header and footer settings in the document, then AddRecordsInOneColumnEx with
    /// SimpleNewPage.
    int AddRecordsInOneColumn(int ACount, TMPrintBand* ABand, TMAlignment AAlignment,
        TMPrintBand* AHeaderBand, TMAlignment AHeaderAlignment, TMPrintBand* AFooterBand,
        TMAlignment AFooterAlignment, int ARecordType, const AnsiString& ARecordName, int* ATop, int* ABottom,
        bool AIgnoreBandWidth, int AReserve);
    /// As AddRecordsInOneColumnEx, and each main page's records are placed again on its first
    /// ASubpageCount subpages (made when missing). Returns the number placed on the main pages.
    int AddMultipageRecords(int ASubpageCount, int ACount, TMPrintBand* ABand, TMAlignment AAlignment,
        const TMPrintNewPageEvent& ANewPage, int ARecordType, const AnsiString& ARecordName, int* ATop,
        int* ABottom, bool AIgnoreBandWidth, int AReserve);
    /// Counts the images of ABand on all pages and subpages; with the band's OnModification, each
    /// is restored, handed to the event and its field details stored again.
    int CountAndModifyRecords(TMPrintBand* ABand);
    /// The total height of ACount records of ABand after their placement events, without placing;
    /// at most MaxPrintSizeSum.
    int ComputeRecordsHeight(TMPrintBand* ABand, int ACount, int ARecordType, const AnsiString& ARecordName);

private:
    friend class TMPrintPage;
    /// Calls OnNewPage and then ANewPage for APage.
    void FireNewPage(TMPrintPage* APage, const TMPrintNewPageEvent& ANewPage, int ARecordType,
        const AnsiString& ARecordName, int& ATop, int& ABottom);
    /// Places the same records on the page's first ASubpageCount subpages.
    void PlaceOnSubpages(TMPrintPage* APage, int ASubpageCount, TMPrintBand* ABand, const TRect& AArea,
        TMPrintRecordDescription D, TMAlignment AAlignment, const TMPrintNewPageEvent& ANewPage,
        bool AIgnoreBandWidth, int AReserve);

    std::vector<TMPrintPage*> FPages; // owned
    bool FTextMode;
    int FTextNormalWidth = 80;
    int FTextCondensedWidth = 135;
    int FTextHeight = 50;
    int FPageWidth = 2000;
    int FPageHeight = 2870;
};
