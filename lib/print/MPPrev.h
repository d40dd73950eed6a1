#pragma once
// The page preview: a scrolling control that shows a print document as sheets of paper with a
// shadow, one row of sheets per page (the main page first, its subpages to the right). Graphic
// pages paint with the bands' own painting at the screen's resolution scaled by the zoom; text
// pages paint into character maps drawn with a screen font fitted to the page grid.

#include <functional>

#include "lib/controls/Mscrollc.h"
#include "lib/print/Mprndoc.h"

class TMPrintPreview;

/// Sender: the preview; AZoomIn: true for the + key, false for the - key.
using TMPrintSetNextZoomEvent = std::function<void(TMPrintPreview* Sender, bool AZoomIn)>;

class TMPrintPreview : public TMAutoScrollingControl {
    RTL_CLASS(TMPrintPreview, TMAutoScrollingControl)
    explicit TMPrintPreview(TComponent* AOwner);
    ~TMPrintPreview() override;

    /// The document shown (borrowed; the caller keeps it alive while it is set), null for none.
    TMPrintDocument* PrintDoc() const { return FPrintDoc; }
    void SetPrintDoc(TMPrintDocument* ADoc);

    /// Gap unit between sheets in pixels at 100 %, 0..100.
    int Distance() const { return FDistance; }
    void SetDistance(int AValue);
    /// Per cent, 10..1000; keeps the same point of the same sheet in view.
    int Zoom() const { return FZoom; }
    void SetZoom(int AZoom);
    /// Per cent by which the smaller text font may grow, 0..99.
    int Factor() const { return FFactor; }
    void SetFactor(int AValue);

    /// Replaces the built-in zoom step of the + and - keys.
    TMPrintSetNextZoomEvent OnSetNextZoom;
    /// After Zoom changed.
    TNotifyEvent OnZoomChange;

    /// Recomputes every size that depends on zoom, font and document.
    void Recalculate();
    /// The zoom at which one sheet cell fills ASize pixels across (or down when AVertical);
    /// not clamped.
    int CalculateZoomForPage(int ASize, bool AVertical);

    int GetTotalWidth() override;
    int GetTotalHeight() override;
    /// AResult := ARect cut to AClip; true when it has positive width and height.
    static bool GetDrawRect(TRect& AResult, const TRect& ARect, const TRect& AClip);

    void MoveToPage(int AIndex);
    /// 0 shows the main pages, k + 1 the subpages k.
    void MoveToSubpage(int AColumn);
    /// Scrolls by AN pages down (positive) or up.
    void MoveByNPages(int AN);
    /// The pages visible at vertical position APos.
    void VerticalPositionToPageRange(int& AFirst, int& ALast, int APos);

    /// Printing or exporting starts: painting shows only the background until the matching
    /// EndPrinting, which repaints.
    void BeginPrinting();
    void EndPrinting();
    int PrintingCount() const { return FPrinting; }

    // Computed sizes, in pixels.
    int PageWidth() const { return FPageWidth; }
    int PageHeight() const { return FPageHeight; }
    int CellWidth() const { return FPageWidth + 5 * FScaledDistance; }
    int CellHeight() const { return FPageHeight + 5 * FScaledDistance; }
    int ScaledDistance() const { return FScaledDistance; }
    int PageCount() const { return FPageCount; }
    int MaxSubpageCount() const { return FMaxSubpageCount; }
    int XPPI() const { return FXPPI; }
    int YPPI() const { return FYPPI; }

    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;
    void KeyDown(unsigned short& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    void PaintSheet(TCanvas* ACanvas, const TRect& AClip, TMPrintPage* APage, int ALeft, int ATop);
    void ScrollRequest(TMControlScrollBar* ABar, unsigned ACode);

    TMPrintDocument* FPrintDoc = nullptr; // not owned
    int FDistance = 10;
    int FZoom = 100;
    int FFactor = 20;
    int FPrinting = 0;
    int FXPPI = 100, FYPPI = 100;
    int FPageWidth = 0, FPageHeight = 0;
    int FScaledDistance = 10;
    int FPageCount = 1;
    int FMaxSubpageCount = 0;
    int FNormalCharWidth = 10, FNormalFontHeight = 10;
    int FCondensedCharWidth = 10, FCondensedFontHeight = 10;
};
