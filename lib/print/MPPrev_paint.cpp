/*
 * Paints the visible sheets from the sizes that Recalculate left and the current scroll positions.
 * Paint fills the background, finds the first visible row and walks down the pages, handing each
 * sheet's top-left corner to PaintSheet. PaintSheet draws shadow and paper, then the page's
 * content through character maps or the page's own painting. Drawing is cut to the clip rectangle
 * throughout, so a small repaint stays cheap.
 */
#include <memory>

#include "lib/print/MPPrev.h"
#include "platform/ui/UiClip.h"

void TMPrintPreview::Paint()
{
    TCanvas* canvas = Canvas();
    const TRect clip = canvas->ClipRect();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(clip);
    if (FPrinting > 0)
        return; // the document may be rebuilt or printed right now
    const int cw = std::max(CellWidth(), 1);
    const int ch = std::max(CellHeight(), 1);
    const int vpos = VertScrollBar()->Position();
    const int hpos = HorzScrollBar()->Position();
    // With cells of 1000 and position 2300, the first row is page 2 and starts at -300; the next
    // starts at 700.
    const int first = vpos / ch;
    const int offset = vpos % ch;
    const int docPages = FPrintDoc ? FPrintDoc->GetPageCount() : 0;
    for (int i = first;; ++i) {
        const int top = (i - first) * ch - offset;
        if (top > clip.Bottom || i >= std::max(FPageCount, 1))
            break;
        TMPrintPage* page = i < docPages ? FPrintDoc->GetPages(i) : nullptr;
        // Column -1 is the main page and lands in cell 0; subpage j lands in cell j + 1.
        for (int j = -1; j < FMaxSubpageCount; ++j) {
            TMPrintPage* sheet = nullptr;
            if (page)
                sheet = j < 0 ? page : (j < page->GetSubpageCount() ? page->GetSubpages(j) : nullptr);
            // An empty document still shows one blank sheet in the top-left cell.
            if (!sheet && !(i == 0 && j == -1))
                continue;
            PaintSheet(canvas, clip, sheet, (j + 1) * cw - hpos, top);
        }
    }
}

void TMPrintPreview::PaintSheet(TCanvas* ACanvas, const TRect& AClip, TMPrintPage* APage, int ALeft, int ATop)
{
    // Across a cell, the paper runs from d to cw - 2d and the shadow shows as a strip of width d
    // along its right and bottom edges.
    const int d = FScaledDistance;
    const int cw = CellWidth();
    const int ch = CellHeight();
    TRect r;
    ACanvas->Brush()->SetColor(clBlack);
    if (GetDrawRect(r, TRect(ALeft + cw - 2 * d, ATop + 2 * d, ALeft + cw - d, ATop + ch - d), AClip))
        ACanvas->FillRect(r);
    if (GetDrawRect(r, TRect(ALeft + 2 * d, ATop + ch - 2 * d, ALeft + cw - d, ATop + ch - d), AClip))
        ACanvas->FillRect(r);
    ACanvas->Brush()->SetColor(clWhite);
    if (GetDrawRect(r, TRect(ALeft + d, ATop + d, ALeft + cw - 2 * d, ATop + ch - 2 * d), AClip))
        ACanvas->FillRect(r);

    // One more d inside the paper on each side leaves cw - 5d, which is exactly the page width
    // that CellWidth started from.
    const TRect content(ALeft + 2 * d, ATop + 2 * d, ALeft + cw - 3 * d, ATop + ch - 3 * d);
    TRect visible;
    if (!APage || !GetDrawRect(visible, content, AClip))
        return;
    if (FPrintDoc->TextMode()) {
        TRect normalMap, normalGraph, condMap, condGraph;
        const bool needNormal = TMPrintCharMap::GetRequiredMapSize(
            normalMap, normalGraph, visible, content, FPrintDoc->TextNormalWidth(), FPrintDoc->TextHeight());
        const bool needCond = TMPrintCharMap::GetRequiredMapSize(
            condMap, condGraph, visible, content, FPrintDoc->TextCondensedWidth(), FPrintDoc->TextHeight());
        if (!needNormal && !needCond)
            return;
        // Only the part of the grid that the clip needs is built, and freed right after.
        auto normal = std::make_unique<TMPrintCharMap>(normalMap.Width(), normalMap.Height());
        auto cond = std::make_unique<TMPrintCharMap>(condMap.Width(), condMap.Height());
        // One top row serves both maps, since both were computed from the same rectangles and the
        // same TextHeight; the left columns differ with the character widths.
        APage->TextPaint(normal.get(), cond.get(), normalMap.Left, condMap.Left, normalMap.Top, -1, -1);
        normal->Draw(ACanvas, normalGraph, FNormalCharWidth, FNormalFontHeight, pctxDocPreview);
        cond->Draw(ACanvas, condGraph, FCondensedCharWidth, FCondensedFontHeight, pctxDocPreview);
    } else {
        SelectClipRect(ACanvas->Handle(), &visible);
        // The origin is passed in tenths of a millimetre: at 144 pixels per inch, pixel 288
        // becomes 508.
        APage->Paint(ACanvas, content.Left * 254 / FXPPI, content.Top * 254 / FYPPI, FXPPI, FYPPI,
            pctxDocPreview, nullptr);
        // The clip goes back to the whole repaint area, or the sheets painted next would be cut to
        // this one.
        SelectClipRect(ACanvas->Handle(), &AClip);
    }
}
