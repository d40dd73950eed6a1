/*
 * Keeps the printer component's settings in range, sizes and fills its graphic and text documents,
 * and picks the one a print job uses. SmartPrint first checks for a target, builds the chosen
 * document if it has no pages, settles the page range and copies, and then calls the port or
 * driver routine. Sizes are copied into a document when it is cleared or adjusted, so a later
 * change of printer, margins or text dimensions shows up only by comparing the two, as the
 * NeedsRebuild methods do.
 */
#include "lib/print/MPrinter.h"

#include <algorithm>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MPrError.h"
#include "lib/print/Fmpcfg.h"
#include "lib/print/Fmppgrng.h"
#include "lib/print/Fmprevdg.h"
#include "lib/print/MPPrev.h"
#include "lib/print/MPrinter_p.h"
#include "platform/ui/UiPrinter.h"

namespace {

// The upper bound is applied last, so hi wins if lo is ever greater.
int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

} // namespace

TMPrinter::TMPrinter(TComponent* AOwner)
    : TComponent(AOwner)
    , FGraphicDoc(std::make_unique<TMPrintDocument>(false))
    , FTextDoc(std::make_unique<TMPrintDocument>(true))
    , FTextFont(std::make_unique<TFont>())
    , FOutputFile(std::make_unique<TMFile>(nullptr))
{
    FTextFont->SetName("Courier New");
    FTextFont->SetSize(12);
    FTextFont->SetCharset(EASTEUROPE_CHARSET);
    RegisterBuiltInExportTypes();
}

TMPrinter::~TMPrinter() { ClearExportTypes(); }

int TMPrinter::GetDeadMargins(int AIndex) const
{
    return AIndex >= 0 && AIndex <= 3 ? FDeadMargins[AIndex] : 0;
}

void TMPrinter::SetDeadMargins(int AIndex, int AValue)
{
    if (AIndex < 0 || AIndex > 3)
        return;
    FDeadMargins[AIndex] = Clamp(AValue, 0, 99);
    // The opposite side is two steps round: index 3 pairs with (3 + 2) % 4 = 1. Setting left to 70
    // while right is 40 cuts right to 29, so a pair set here never adds up to more than 99
    // percent.
    int& opposite = FDeadMargins[(AIndex + 2) % 4];
    opposite = Clamp(opposite, 0, 99 - FDeadMargins[AIndex]);
}

void TMPrinter::SetTextFont(const TFont* AFont)
{
    if (AFont)
        FTextFont->Assign(AFont);
}

void TMPrinter::SetFactor(int v) { FFactor = Clamp(v, 0, 99); }
void TMPrinter::SetScrollDiv(int v) { FScrollDiv = Clamp(v, 0, 10); }
void TMPrinter::SetTextNormalWidth(int v) { FTextNormalWidth = Clamp(v, 1, 1000); }
void TMPrinter::SetTextCondensedWidth(int v) { FTextCondensedWidth = Clamp(v, 1, 1000); }
void TMPrinter::SetTextHeight(int v) { FTextHeight = Clamp(v, 1, 1000); }
void TMPrinter::SetCopies(int v) { FCopies = Clamp(v, 1, 100); }
void TMPrinter::SetMinPageCountToQuery(int v) { FMinPageCountToQuery = Clamp(v, 1, 999999); }

bool TMPrinter::ModalConfig()
{
    if (!OnConfig)
        return ExecutePrintConfigDialog(this);
    bool changed = true;
    OnConfig(this, changed);
    return changed;
}

// --- documents ---

void TMPrinter::ComputeGraphicPageSize(int& AWidth, int& AHeight) const
{
    TPrinter* printer = Printer();
    // With no printer to measure, the page is a fixed 200 by 287 mm and the dead margins are not
    // taken off.
    if (!printer || printer->Printers().empty()) {
        AWidth = 2000;
        AHeight = 2870;
        return;
    }
    const int xppi = std::max(printer->XPPI(), 1);
    const int yppi = std::max(printer->YPPI(), 1);
    // An inch is 254 tenths of a millimetre, so 4960 pixels at 600 per inch give 2099. The product
    // is widened to 64 bits before the division.
    const int width = int(int64_t(printer->PageWidth()) * 254 / xppi);
    const int height = int(int64_t(printer->PageHeight()) * 254 / yppi);
    const int h = Clamp(FDeadMargins[0] + FDeadMargins[2], 0, 99);
    const int v = Clamp(FDeadMargins[1] + FDeadMargins[3], 0, 99);
    // Margins of 1 and 1 percent take 2099 * 2 / 100 = 41 off a width of 2099, leaving 2058.
    AWidth = width - width * h / 100;
    AHeight = height - height * v / 100;
}

void TMPrinter::AdjustGraphicDoc()
{
    int w, h;
    ComputeGraphicPageSize(w, h);
    FGraphicDoc->SetPageWidth(w);
    FGraphicDoc->SetPageHeight(h);
}

void TMPrinter::AdjustTextDoc()
{
    FTextDoc->SetTextNormalWidth(FTextNormalWidth);
    FTextDoc->SetTextCondensedWidth(FTextCondensedWidth);
    FTextDoc->SetTextHeight(FTextHeight);
}

// Compares sizes only: a new printer or margin is noticed, a change in the host's data is not.
bool TMPrinter::GraphicDocNeedsRebuild() const
{
    int w, h;
    ComputeGraphicPageSize(w, h);
    return w != FGraphicDoc->PageWidth() || h != FGraphicDoc->PageHeight();
}

bool TMPrinter::TextDocNeedsRebuild() const
{
    return FTextDoc->TextNormalWidth() != FTextNormalWidth || FTextDoc->TextCondensedWidth() != FTextCondensedWidth
        || FTextDoc->TextHeight() != FTextHeight;
}

void TMPrinter::ClearGraphicDoc()
{
    FGraphicDoc->ClearPages();
    AdjustGraphicDoc();
}

void TMPrinter::ClearTextDoc()
{
    FTextDoc->ClearPages();
    AdjustTextDoc();
}

void TMPrinter::RebuildGraphicDoc()
{
    // Clearing also sets the page size, so the handler can lay out its bands against the current
    // one. Without a handler the document stays empty and its page range is then refused.
    ClearGraphicDoc();
    if (OnBuildDoc)
        OnBuildDoc(this, FGraphicDoc.get());
}

void TMPrinter::RebuildTextDoc()
{
    ClearTextDoc();
    if (OnBuildDoc)
        OnBuildDoc(this, FTextDoc.get());
}

// --- output ---

void TMPrinter::ModalPreview()
{
    if (OnPreview)
        OnPreview(this);
    else
        ExecutePreviewDialog(this);
}

// Output to a port goes to the device named in PortName: a dot printer on a parallel or serial
// line prints without any spooler queue.
bool TMPrinter::CanPrint()
{
    return PrintOutput == mpoPort || IsAvaiablePrinter(true);
}

void TMPrinter::PrintWithoutPreview()
{
    if (!CanPrint())
        return;
    // Emptying both documents makes SmartPrint rebuild the one it needs. That rebuild sizes the
    // document again, so it follows the settings ReadConfig has just loaded.
    ClearGraphicDoc();
    ClearTextDoc();
    ReadConfig();
    SmartPrint(nullptr);
}

bool TMPrinter::IsAvaiablePrinter(bool AShowMessage)
{
    TPrinter* printer = Printer();
    if (printer && !printer->Printers().empty())
        return true;
    if (AShowMessage)
        TxTools::MsgBox("Operacja nie może zostać wykonana, brak drukarek w systemie!", "Uwaga", 16);
    return false;
}

bool TMPrinter::ValidatePageRange(int& AFromPage, int& AToPage, bool ATextMode)
{
    const int count = (ATextMode ? FTextDoc : FGraphicDoc)->GetPageCount();
    if (AFromPage < 0)
        AFromPage = 0;
    if (AToPage < 0 || AToPage >= count)
        AToPage = count - 1;
    return AToPage >= AFromPage;
}

bool TMPrinter::PageRangeQueryUser(int& AFromPage, int& AToPage, bool ATextMode, bool AExport, int& ACopies)
{
    const int count = (ATextMode ? FTextDoc : FGraphicDoc)->GetPageCount();
    AFromPage = 0;
    AToPage = count - 1;
    bool ok = true;
    // Shorter documents are printed whole without a question. The threshold is at least 1, so an
    // empty document never brings up the dialog.
    if (count >= FMinPageCountToQuery) {
        if (OnPageRange)
            OnPageRange(this, ok, AFromPage, AToPage, count, AExport, ACopies);
        else
            ok = QueryPageRange(AFromPage, AToPage, count, ACopies, AExport);
    }
    // The answer is checked again because a handler may return pages outside the document.
    return ok && ValidatePageRange(AFromPage, AToPage, ATextMode);
}

void TMPrinter::SmartPrint(TMPrintPreview* APreview)
{
    if (!CanPrint())
        return;
    bool textMode;
    // A port takes text only, so mpoBoth means text here and DriverPrefersText counts only for
    // driver output.
    if (PrintOutput == mpoPort) {
        if (PrintOptions == mpoGraphic)
            throw EMPrintError::Create(971, "");
        textMode = true;
    } else
        textMode = PrintOptions == mpoText || (PrintOptions == mpoBoth && DriverPrefersText);

    if ((textMode ? FTextDoc : FGraphicDoc)->GetPageCount() == 0) {
        // This bracket covers just the build and ends before the user is asked for a range; the
        // printing below opens its own.
        TPrintingBracket bracket(APreview);
        if (textMode)
            RebuildTextDoc();
        else
            RebuildGraphicDoc();
    }

    int from = 0, to = 0, copies = FCopies;
    // Abort raises EAbort before the copies are stored, so a cancelled dialog leaves FCopies as it
    // was.
    if (!PageRangeQueryUser(from, to, textMode, false, copies))
        Abort();
    // The driver routines loop over FCopies, so the answer has to be stored before they run. It
    // also stays as the setting for later jobs.
    SetCopies(copies);

    TPrintingBracket bracket(APreview);
    if (PrintOutput == mpoPort) {
        if (IndirectTextPrint)
            PrintTextIndirect(from, to);
        else
            PrintTextToPort(from, to);
    } else if (textMode)
        PrintTextToDriver(from, to);
    else
        PrintGraphicToDriver(from, to);
}
