// Printing through the printer driver: the graphic document painted in 0.1 mm, the text
// document drawn from its character maps with the text font; each copy is a spooler job.

#include <algorithm>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MPrError.h"
#include "lib/print/MPrinter.h"
#include "lib/print/Mptxcanv.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiPrinter.h"

namespace {

/// Sets the document's copy index for one job and puts it back to -1 however the job ends.
class TCopyIndexScope {
public:
    TCopyIndexScope(TMPrintDocument* ADoc, int ACopy) : FDoc(ADoc) { FDoc->CopyIndex = ACopy; }
    ~TCopyIndexScope() { FDoc->CopyIndex = -1; }
    // The destructor of a copy would reset the index while the job is still running.
    TCopyIndexScope(const TCopyIndexScope&) = delete;
    TCopyIndexScope& operator=(const TCopyIndexScope&) = delete;

private:
    TMPrintDocument* FDoc;
};

// Called again for every copy, so a printer list that becomes empty between copies raises 952
// instead of starting a job.
TPrinter* InstalledPrinter()
{
    TPrinter* printer = Printer();
    if (!printer || printer->Printers().empty())
        throw EMPrintError::Create(952, "");
    return printer;
}

} // namespace

AnsiString TMPrinter::DriverJobTitle(int ACopy) const
{
    AnsiString title = Trim(TxTools(JobTitle).NoPl());
    // ACopy counts from 0: the second of three copies ends in "_2_of_3".
    if (FCopies > 1)
        title += "_" + IntToStr(ACopy + 1) + "_of_" + IntToStr(FCopies);
    return title;
}

bool TMPrinter::RunDriverJob(TMPrintDocument* ADoc, int AFromPage, int AToPage, int ACopy,
    const std::function<void(TPrinter*, TMPrintPage*)>& APaint)
{
    TPrinter* printer = InstalledPrinter();
    printer->Title = DriverJobTitle(ACopy);
    // A job that cannot start raises: the pages were not printed.
    printer->BeginDoc();
    bool userBreak = false;
    {
        // Abort runs only when an exception leaves this block. A user break leaves it normally and
        // goes on to EndDoc, so the sheets painted so far still belong to a finished job. The copy
        // index is put back before either call.
        TScopeFail abort([printer] { printer->Abort(); });
        TCopyIndexScope copyIndex(ADoc, ACopy);
        for (int j = AFromPage; j <= AToPage; ++j) {
            // Asked before the page is painted, so a break at page j leaves out that page and its
            // subpages.
            if (OnProgress)
                OnProgress(this, userBreak, j, ACopy, false);
            if (userBreak)
                break;
            // NewPage goes between sheets, never before the first. Two pages of which the first
            // has two subpages make four sheets and three NewPage calls.
            if (j > AFromPage)
                printer->NewPage();
            TMPrintPage* page = ADoc->GetPages(j);
            APaint(printer, page);
            for (int s = 0; s < page->GetSubpageCount(); ++s) {
                printer->NewPage();
                APaint(printer, page->GetSubpages(s));
            }
        }
    }
    printer->EndDoc();
    // False tells the caller to skip the remaining copies.
    return !userBreak;
}

void TMPrinter::PrintGraphicToDriver(int AFromPage, int AToPage)
{
    if (!ValidatePageRange(AFromPage, AToPage, false))
        return;
    const TMPrintContext context = AvoidRasterPrinting ? pctxDriverNoRaster : pctxDriver;
    for (int copy = 0; copy < FCopies; ++copy) {
        // The pause keeps the spooler's jobs apart; the window goes on painting, but keys and
        // clicks wait until the job is over.
        if (copy > 0)
            Application()->ProcessMessagesFor(200, false);
        // Resolution and offsets are read for each copy, after the pause, so they match the
        // printer the job is about to use.
        TPrinter* printer = InstalledPrinter();
        const int xppi = std::max(printer->XPPI(), 1);
        const int yppi = std::max(printer->YPPI(), 1);
        // The margin percentage turned into tenths of a millimetre: 5 percent of 4960 pixels at
        // 600 per inch gives 104. Dividing once, at the end, keeps the rounding loss below one
        // unit.
        const int offsetX = int(int64_t(FDeadMargins[0]) * printer->PageWidth() * 254 / (int64_t(xppi) * 100));
        const int offsetY = int(int64_t(FDeadMargins[1]) * printer->PageHeight() * 254 / (int64_t(yppi) * 100));
        const bool done = RunDriverJob(FGraphicDoc.get(), AFromPage, AToPage, copy, [&](TPrinter* p, TMPrintPage* page) {
            page->Paint(p->Canvas(), offsetX, offsetY, xppi, yppi, context, nullptr);
        });
        if (!done)
            return;
    }
}

void TMPrinter::PrintTextToDriver(int AFromPage, int AToPage)
{
    if (!ValidatePageRange(AFromPage, AToPage, true))
        return;
    TPrinter* printer = InstalledPrinter();
    const int width = printer->PageWidth();
    const int height = printer->PageHeight();
    // The printable area in device pixels: a width of 5000 with margins of 10 percent on both
    // sides runs from 500 to 4500.
    const TRect area(FDeadMargins[0] * width / 100, FDeadMargins[1] * height / 100,
        width - FDeadMargins[2] * width / 100, height - FDeadMargins[3] * height / 100);
    if (area.Width() <= 0 || area.Height() <= 0)
        return;
    TRect normalMap, normalGraph, condMap, condGraph;
    // The map rectangle gives the character map's size and the origin for TextPaint, the graph
    // rectangle the place where Draw puts it. The document's own dimensions are used because the
    // printer's properties may have changed since the pages were built.
    const bool needNormal = TMPrintCharMap::GetRequiredMapSize(
        normalMap, normalGraph, area, area, FTextDoc->TextNormalWidth(), FTextDoc->TextHeight());
    const bool needCond = TMPrintCharMap::GetRequiredMapSize(
        condMap, condGraph, area, area, FTextDoc->TextCondensedWidth(), FTextDoc->TextHeight());
    if (!needNormal && !needCond)
        return;
    // One pair of maps serves every sheet of every copy, which is why each sheet must leave them
    // cleared.
    TMPrintCharMap normal(normalMap.Width(), normalMap.Height());
    TMPrintCharMap cond(condMap.Width(), condMap.Height());
    const TMPrintContext context = AvoidRasterPrinting ? pctxDriverNoRaster : pctxDriver;
    for (int copy = 0; copy < FCopies; ++copy) {
        int normalWidth = 0, normalHeight = 0, condWidth = 0, condHeight = 0;
        // Declared inside the copy loop, so each job sets its font afresh. The callback captures
        // these variables by reference, which lets sizes found on the first sheet serve the later
        // ones.
        bool fontSet = false;
        const bool done = RunDriverJob(FTextDoc.get(), AFromPage, AToPage, copy, [&](TPrinter* p, TMPrintPage* pg) {
            TCanvas* canvas = p->Canvas();
            if (!fontSet) {
                canvas->Font()->Assign(FTextFont.get());
                canvas->Font()->SetColor(clBlack);
                // Needs the text font already on the canvas, as the cell sizes for normal and
                // condensed text are worked out for it.
                TMPrintCharMap::NegotiateFontSizes(canvas, area.Width(), area.Height(), FTextDoc->TextNormalWidth(),
                    FTextDoc->TextCondensedWidth(), FTextDoc->TextHeight(), normalWidth, normalHeight, condWidth,
                    condHeight, FFactor);
                fontSet = true;
            }
            // One call fills both maps from the page; they are then drawn on the same sheet,
            // condensed text after normal.
            pg->TextPaint(&normal, &cond, normalMap.Left, condMap.Left, normalMap.Top, -1, -1);
            normal.Draw(canvas, normalGraph, normalWidth, normalHeight, context);
            cond.Draw(canvas, condGraph, condWidth, condHeight, context);
            // Without this, characters of this sheet would show up on the next one wherever that
            // leaves a cell unwritten.
            normal.Clear();
            cond.Clear();
        });
        if (!done)
            return;
    }
}
