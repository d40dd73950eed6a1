// Pages as enhanced metafiles: a graphic page painted in 0.1 mm like on a printer, a text page
// drawn from its character maps with the text font; one file per page and subpage.

#include <algorithm>

#include "lib/foundation/Juverror.h"
#include "lib/foundation/MPrError.h"
#include "lib/print/MPrinter.h"
#include "lib/print/MPrinter_p.h"
#include "lib/print/Mptxcanv.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiEmf.h"

namespace {

// The page comes in 0.1 mm, while the frame of an enhanced metafile is measured in 0.01 mm, hence
// the factor 10: a page of 2100 x 2970 gives a frame of 21000 x 29700.
std::unique_ptr<TEnhMetafile> CreateMetafile(const AnsiString& AFileName, const TRect& APage, const AnsiString& ADescription)
{
    auto emf = TEnhMetafile::Create(
        AFileName, TRect(APage.Left * 10, APage.Top * 10, APage.Right * 10, APage.Bottom * 10), ADescription);
    // A null result becomes error 981 with the file name, the same code CloseMetafile raises, so a
    // caller sees one error whether the file fails at the start or at the end.
    if (!emf)
        throw EMPrintError::Create(981, AFileName);
    return emf;
}

/// Closes the metafile however the painting ends; a file that cannot be written is an error
/// unless another one is on its way already.
void CloseMetafile(TEnhMetafile& AEmf, const AnsiString& AFileName)
{
    // Failure comes back as a return value, so it has to be tested here; the scope guards in the
    // export methods ignore it because an exception is already under way there.
    if (!AEmf.Close())
        throw EMPrintError::Create(981, AFileName);
}

/// The page rectangle in 0.1 mm converted to the metafile's device pixels, the canvas clipped to it.
TRect DeviceRect(TEnhMetafile& AEmf, const TRect& APage)
{
    // A resolution of zero or less is raised to 1, and ExportGraphicToEMF passes the same floor to
    // Paint, so the clip and the painting keep one scale.
    const int xppi = std::max(AEmf.XPPI(), 1), yppi = std::max(AEmf.YPPI(), 1);
    // An inch has 254 tenths of a millimetre. Multiplying first keeps the precision: 2100 at 96
    // ppi is 201600 / 254 = 793 pixels, the fraction dropped.
    const TRect r(APage.Left * xppi / 254, APage.Top * yppi / 254, APage.Right * xppi / 254, APage.Bottom * yppi / 254);
    // The clip stays on the canvas after the return. ExportGraphicToEMF calls this function for
    // that effect alone and drops the rectangle.
    IntersectClipRect(AEmf.Canvas()->Handle(), r.Left, r.Top, r.Right, r.Bottom);
    return r;
}

} // namespace

// Subpage -1 stands for the page itself. Any index out of range gives null, which both export
// methods take as nothing to do and return before a file is created.
TMPrintPage* TMPrinter::EmfPage(TMPrintDocument* ADoc, int APageIndex, int ASubpageIndex)
{
    if (APageIndex < 0 || APageIndex >= ADoc->GetPageCount())
        return nullptr;
    TMPrintPage* page = ADoc->GetPages(APageIndex);
    if (ASubpageIndex < -1 || ASubpageIndex >= page->GetSubpageCount())
        return nullptr;
    return ASubpageIndex >= 0 ? page->GetSubpages(ASubpageIndex) : page;
}

// Page index 2 with subpage 0 in a document of 10 pages gives "Title page 3B / 10"; the total
// counts pages, not subpages. The page index must be valid, which the callers ensure by calling
// EmfPage first.
AnsiString TMPrinter::EmfDescription(TMPrintDocument* ADoc, int APageIndex, int ASubpageIndex) const
{
    AnsiString text = Trim(PreviewTitle);
    if (text.empty())
        text = Trim(JobTitle);
    text += EMException::Language == 1 ? " page " : " strona ";
    text += IntToStr(APageIndex + 1);
    // A page that has subpages is itself marked "A", since SubpageLetters starts at "B"; a page
    // without them gets no letter. ExportPageFileName follows the same rule.
    if (ASubpageIndex >= 0)
        text += SubpageLetters(ASubpageIndex);
    else if (ADoc->GetPages(APageIndex)->GetSubpageCount() > 0)
        text += 'A';
    return text + " / " + IntToStr(ADoc->GetPageCount());
}

void TMPrinter::ExportGraphicToEMF(const AnsiString& AFileName, int APageIndex, int ASubpageIndex)
{
    TMPrintPage* page = EmfPage(FGraphicDoc.get(), APageIndex, ASubpageIndex);
    if (!page)
        return;
    const TRect pageRect(0, 0, FGraphicDoc->PageWidth(), FGraphicDoc->PageHeight());
    auto emf = CreateMetafile(AFileName, pageRect, EmfDescription(FGraphicDoc.get(), APageIndex, ASubpageIndex));
    {
        // Runs only if the painting raises. On a normal exit CloseMetafile below does the closing
        // and reports a failed write.
        TScopeFail close([&emf] { emf->Close(); });
        DeviceRect(*emf, pageRect);
        page->Paint(emf->Canvas(), 0, 0, std::max(emf->XPPI(), 1), std::max(emf->YPPI(), 1), pctxEMF, nullptr);
    }
    CloseMetafile(*emf, AFileName);
}

void TMPrinter::ExportTextToEMF(const AnsiString& AFileName, int APageIndex, int ASubpageIndex)
{
    TMPrintPage* page = EmfPage(FTextDoc.get(), APageIndex, ASubpageIndex);
    if (!page)
        return;
    const int normalChars = FTextDoc->TextNormalWidth(), condChars = FTextDoc->TextCondensedWidth();
    const int lines = FTextDoc->TextHeight();
    // The text cell and the font sizes on the screen, so that the frame does not depend on the printer.
    TCanvas screen;
    screen.Font()->Assign(FTextFont.get());
    // An eighth is added to the measured size, so 8 pixels become 9; the floor of 1 keeps the cell
    // from vanishing with a tiny font.
    const int cellWidth = std::max(screen.TextWidth("x") * 9 / 8, 1);
    const int cellHeight = std::max(screen.TextHeight("Wg") * 9 / 8, 1);
    // The smaller column count sets the width, and the map with more columns has to fit into the
    // same frame. With 80 and 137 columns and a cell of 9 pixels the frame is 720 wide.
    const TRect pixels(0, 0, std::min(normalChars, condChars) * cellWidth, lines * cellHeight);
    int normalWidth = 0, normalHeight = 0, condWidth = 0, condHeight = 0;
    TMPrintCharMap::NegotiateFontSizes(&screen, pixels.Width(), pixels.Height(), normalChars, condChars, lines,
        normalWidth, normalHeight, condWidth, condHeight, FFactor);
    // Screen pixels go back to 0.1 mm, the unit CreateMetafile and DeviceRect expect: 720 pixels
    // at 96 per inch are 1905.
    const TRect pageRect(0, 0, pixels.Width() * 254 / ScreenPixelsPerInch, pixels.Height() * 254 / ScreenPixelsPerInch);

    auto emf = CreateMetafile(AFileName, pageRect, EmfDescription(FTextDoc.get(), APageIndex, ASubpageIndex));
    {
        TScopeFail close([&emf] { emf->Close(); });
        const TRect device = DeviceRect(*emf, pageRect);
        TRect normalMap, normalGraph, condMap, condGraph;
        // Both maps are measured against one device rectangle, so normal and condensed text share
        // the same page area.
        TMPrintCharMap::GetRequiredMapSize(normalMap, normalGraph, device, device, normalChars, lines);
        TMPrintCharMap::GetRequiredMapSize(condMap, condGraph, device, device, condChars, lines);
        TMPrintCharMap normal(normalMap.Width(), normalMap.Height());
        TMPrintCharMap cond(condMap.Width(), condMap.Height());
        TCanvas* canvas = emf->Canvas();
        canvas->Font()->Assign(FTextFont.get());
        // Set after Assign, which would otherwise bring back the colour of the text font.
        canvas->Font()->SetColor(clBlack);
        // Fills both maps, so it must come before the two Draw calls. The last two arguments are
        // the body bottom and footer top; -1 is what PrintTextPages passes too when no paper is
        // saved.
        page->TextPaint(&normal, &cond, normalMap.Left, condMap.Left, normalMap.Top, -1, -1);
        normal.Draw(canvas, normalGraph, normalWidth, normalHeight, pctxEMF);
        cond.Draw(canvas, condGraph, condWidth, condHeight, pctxEMF);
    }
    CloseMetafile(*emf, AFileName);
}

void TMPrinter::DefaultExportToEMF(TObject*)
{
    // Text mode applies only when the graphic document has no pages; a single graphic page is
    // enough to choose the graphic export.
    const bool textMode = FGraphicDoc->GetPageCount() == 0;
    TMPrintDocument* doc = textMode ? FTextDoc.get() : FGraphicDoc.get();
    int from = 0, to = 0, copies = FCopies;
    if (!PageRangeQueryUser(from, to, textMode, true, copies))
        return;
    // The chosen name is a prefix: each page adds its number, so no single file is asked about.
    AnsiString file;
    if (!AskFileName(file, "emf",
            EMException::Language == 1 ? "Extended metafiles (*.emf)|*.EMF|All files (*.*)|*.*"
                                       : "Rozszerzone metapliki (*.emf)|*.EMF|Wszystkie pliki (*.*)|*.*",
            EMException::Language == 1 ? "File name prefix" : "Początek nazwy pliku", "", false))
        return;
    if (!ValidatePageRange(from, to, textMode))
        return;
    for (int i = from; i <= to; ++i) {
        // The handler is asked before each page, so a break leaves the files of earlier pages in
        // place.
        bool userBreak = false;
        if (OnProgress)
            OnProgress(this, userBreak, i, -1, true);
        if (userBreak)
            return;
        const int subpages = doc->GetPages(i)->GetSubpageCount();
        // Starts at -1 for the page itself, then takes its subpages: the first page with two
        // subpages gives three files, numbered 0001A, 0001B and 0001C.
        for (int j = -1; j < subpages; ++j) {
            const AnsiString name = ExportPageFileName(file, i, j, subpages > 0);
            if (textMode)
                ExportTextToEMF(name, i, j);
            else
                ExportGraphicToEMF(name, i, j);
        }
    }
}
