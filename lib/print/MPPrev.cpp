/*
 * Keeps the geometry of a zoomable page preview and turns keys, focus and window messages into
 * scrolling and zooming. Changes of document, gap, font factor, zoom, font or window size go
 * through Recalculate, which derives the sheet sizes and page counts that scrolling and painting
 * share. A sheet and its gaps form one cell, and scroll positions are converted to pages by
 * dividing by the cell size. Keyboard scrolling is sent to the scroll bars as ordinary scroll
 * messages, except for very long page moves.
 */
#include "lib/print/MPPrev.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/ui/UiClip.h"
#include "platform/ui/UiForms.h"

namespace {

// A blank sheet of 200 x 287 mm stands for a missing document.
constexpr int BlankPageWidth = 2000;
// Graphic sizes are in tenths of a millimetre, 254 to the inch, hence the divisions by 254 below.
constexpr int BlankPageHeight = 2870;
constexpr double ZoomStep = 1.42;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Text cell unit of the control's font: width of "x" or height of "Wg", each grown by 1/8.
int TextUnit(TCanvas& c, bool vertical)
{
    // Integer arithmetic drops the fraction: 16 pixels become 18, but 7 stay 7. The lower bound of
    // 1 keeps a text page from collapsing to nothing.
    const int u = vertical ? c.TextHeight("Wg") * 9 / 8 : c.TextWidth("x") * 9 / 8;
    return std::max(u, 1);
}

} // namespace

TMPrintPreview::TMPrintPreview(TComponent* AOwner) : TMAutoScrollingControl(AOwner)
{
    SetTabStop(false);
    SetColor(clWindow);
    SetParentColor(true);
    Recalculate();
}

TMPrintPreview::~TMPrintPreview() = default;

// Setting the same pointer again does nothing, so a document whose contents changed in place needs
// a direct call to Recalculate.
void TMPrintPreview::SetPrintDoc(TMPrintDocument* ADoc)
{
    if (ADoc == FPrintDoc)
        return;
    FPrintDoc = ADoc;
    Recalculate();
}

void TMPrintPreview::SetDistance(int AValue)
{
    AValue = Clamp(AValue, 0, 100);
    if (AValue == FDistance)
        return;
    FDistance = AValue;
    Recalculate();
}

void TMPrintPreview::SetFactor(int AValue)
{
    AValue = Clamp(AValue, 0, 99);
    if (AValue == FFactor)
        return;
    FFactor = AValue;
    Recalculate();
}

void TMPrintPreview::SetZoom(int AZoom)
{
    AZoom = Clamp(AZoom, 10, 1000);
    if (AZoom == FZoom)
        return;
    // The cell sizes come from fields that Recalculate overwrites, so the old ones are read first.
    // The minimum of 1 guards the divisions below.
    const int oldW = std::max(CellWidth(), 1);
    const int oldH = std::max(CellHeight(), 1);
    const int oldX = HorzScrollBar()->Position();
    const int oldY = VertScrollBar()->Position();
    FZoom = AZoom;
    Recalculate();
    // The same point of the same sheet stays in view.
    const int newW = std::max(CellWidth(), 1);
    const int newH = std::max(CellHeight(), 1);
    // Position divided by cell size is a place counted in cells, which does not depend on the
    // zoom: position 400 in a cell of 800 is 0.5, and becomes 568 in a cell of 1136. Recalculate
    // has to run first so that the scroll range already fits the new size.
    HorzScrollBar()->SetPosition(int(double(newW) * (double(oldX) / double(oldW))));
    VertScrollBar()->SetPosition(int(double(newH) * (double(oldY) / double(oldH))));
    if (OnZoomChange)
        OnZoomChange(this);
}

void TMPrintPreview::Recalculate()
{
    // With 96 pixels per inch, a zoom of 150 gives 144, and a sheet 2100 wide becomes 2100 * 144 /
    // 254 = 1190 pixels.
    FXPPI = ScreenPixelsPerInch * FZoom / 100;
    FYPPI = ScreenPixelsPerInch * FZoom / 100;
    FScaledDistance = FDistance * FZoom / 100;
    FMaxSubpageCount = 0;
    if (!FPrintDoc) {
        FPageWidth = FXPPI * BlankPageWidth / 254;
        FPageHeight = FYPPI * BlankPageHeight / 254;
        FPageCount = 0;
    } else if (FPrintDoc->TextMode()) {
        TCanvas dc; // measures with the screen's metrics
        dc.Font()->Assign(Font());
        const int cw = TextUnit(dc, false);
        const int lh = TextUnit(dc, true);
        // The sheet takes its width from the smaller of the two character counts;
        // NegotiateFontSizes then fits both fonts to that one width.
        const int chars = std::min(FPrintDoc->TextNormalWidth(), FPrintDoc->TextCondensedWidth());
        FPageHeight = FPrintDoc->TextHeight() * lh * FZoom / 100;
        FPageWidth = chars * cw * FZoom / 100;
        FPageCount = FPrintDoc->GetPageCount();
        TMPrintCharMap::NegotiateFontSizes(&dc, FPageWidth, FPageHeight, FPrintDoc->TextNormalWidth(),
            FPrintDoc->TextCondensedWidth(), FPrintDoc->TextHeight(), FNormalCharWidth, FNormalFontHeight,
            FCondensedCharWidth, FCondensedFontHeight, FFactor);
    } else {
        FPageWidth = FPrintDoc->PageWidth() * FXPPI / 254;
        FPageHeight = FPrintDoc->PageHeight() * FYPPI / 254;
        FPageCount = FPrintDoc->GetPageCount();
    }
    // The widest row sets the horizontal range, so pages with fewer subpages leave empty cells at
    // the right.
    if (FPrintDoc)
        for (int i = 0; i < FPrintDoc->GetPageCount(); ++i)
            FMaxSubpageCount = std::max(FMaxSubpageCount, FPrintDoc->GetPages(i)->GetSubpageCount());
    // An empty or absent document still counts as one page, which leaves room for the blank sheet
    // and keeps page clamping valid.
    if (FPageCount < 1)
        FPageCount = 1;
    // The constructor also comes here, before there is a window whose range could be set or
    // repainted.
    if (WindowCreated()) {
        CalcAutoRange();
        Invalidate();
    }
}

// Solves the cell size for the zoom: the gaps take 5 * FDistance at 100 %, as in CellWidth.
// Without a document at 96 pixels per inch the width is 2000 * 96 / 254 + 50 = 805, so 1610 pixels
// give 200. SetZoom does the clamping.
int TMPrintPreview::CalculateZoomForPage(int ASize, bool AVertical)
{
    if (FPrintDoc && FPrintDoc->TextMode()) {
        TCanvas dc;
        dc.Font()->Assign(Font());
        const int unit = TextUnit(dc, AVertical);
        const int count = AVertical
            ? FPrintDoc->TextHeight()
            : std::min(FPrintDoc->TextNormalWidth(), FPrintDoc->TextCondensedWidth());
        const int denom = 5 * FDistance + unit * count;
        return denom > 0 ? ASize * 100 / denom : 0;
    }
    const int ppi = ScreenPixelsPerInch;
    int size = AVertical ? BlankPageHeight : BlankPageWidth;
    if (FPrintDoc)
        size = AVertical ? FPrintDoc->PageHeight() : FPrintDoc->PageWidth();
    const int denom = size * ppi / 254 + 5 * FDistance;
    return denom > 0 ? ASize * 100 / denom : 0;
}

// The extra column is the main page, which stands to the left of its subpages.
int TMPrintPreview::GetTotalWidth() { return (FMaxSubpageCount + 1) * CellWidth(); }

int TMPrintPreview::GetTotalHeight() { return FPageCount * CellHeight(); }

bool TMPrintPreview::GetDrawRect(TRect& AResult, const TRect& ARect, const TRect& AClip)
{
    AResult = TRect(std::max(ARect.Left, AClip.Left), std::max(ARect.Top, AClip.Top),
        std::min(ARect.Right, AClip.Right), std::min(ARect.Bottom, AClip.Bottom));
    return AResult.Right > AResult.Left && AResult.Bottom > AResult.Top;
}

void TMPrintPreview::MoveToPage(int AIndex) { VertScrollBar()->SetPosition(AIndex * CellHeight()); }

void TMPrintPreview::MoveToSubpage(int AColumn) { HorzScrollBar()->SetPosition(AColumn * CellWidth()); }

void TMPrintPreview::MoveByNPages(int AN)
{
    if (AN == 0)
        return;
    TMControlScrollBar* bar = VertScrollBar();
    // Computed in 64 bits, because a large page count times the cell height can exceed an int.
    const int64_t distance = int64_t(std::abs(int64_t(AN))) * CellHeight();
    // The scroll bar's page step is 16 bits wide: a longer move sets the position itself.
    if (distance > 0xFFFF) {
        const int64_t target = bar->Position() + (AN < 0 ? -distance : distance);
        bar->SetPosition(int(std::clamp<int64_t>(target, 0, INT_MAX)));
        return;
    }
    // The page step is borrowed for one message, so that a single page-up or page-down covers all
    // the pages asked for, and is put back afterwards.
    const unsigned short saved = bar->PageStep();
    bar->SetPageStep(static_cast<unsigned short>(distance));
    ScrollRequest(bar, AN < 0 ? SB_PAGEUP : SB_PAGEDOWN);
    bar->SetPageStep(saved);
}

// Divides both edges of the view by the cell height, then drops an end page of which no more than
// the gap shows. With cells of 1000, a view of 1500 and a gap of 10, position 975 gives pages 0 to
// 2 at first; the first sheet ends at 970, so the result is 1 to 2.
void TMPrintPreview::VerticalPositionToPageRange(int& AFirst, int& ALast, int APos)
{
    const int c = std::max(CellHeight(), 1);
    const int h = Height();
    const int d = FScaledDistance;
    AFirst = APos / c;
    ALast = (APos + h) / c;
    if (AFirst < ALast && APos + h < c * ALast + 2 * d)
        --ALast; // only the gap above that sheet shows
    if (AFirst < ALast && c * (AFirst + 1) - 3 * d < APos)
        ++AFirst; // only the gap below the first sheet shows
    // A view taller than the remaining sheets reaches past the last page, so both ends are brought
    // back into range.
    AFirst = Clamp(AFirst, 0, FPageCount - 1);
    ALast = Clamp(ALast, 0, FPageCount - 1);
}

void TMPrintPreview::BeginPrinting() { ++FPrinting; }

void TMPrintPreview::EndPrinting()
{
    // Calls may nest; the repaint waits for the outermost one, since Paint draws no sheets while
    // the count is above zero.
    --FPrinting;
    if (FPrinting == 0)
        Invalidate();
}

void TMPrintPreview::ScrollRequest(TMControlScrollBar* ABar, unsigned ACode)
{
    TWMScroll msg;
    msg.Msg = ABar->Kind() == sbHorizontal ? WM_HSCROLL : WM_VSCROLL;
    msg.ScrollCode = int(ACode);
    ABar->ScrollMessage(msg);
}

void TMPrintPreview::KeyDown(unsigned short& key, TShiftState shift)
{
    // The inherited handler sees the key first, even in combinations with Shift or Alt that are
    // ignored below.
    TMAutoScrollingControl::KeyDown(key, shift);
    if (shift.Contains(ssShift) || shift.Contains(ssAlt))
        return;
    const bool ctrl = shift.Contains(ssCtrl);
    TMControlScrollBar* h = HorzScrollBar();
    TMControlScrollBar* v = VertScrollBar();
    switch (key) {
    case VK_ADD:
    case VK_SUBTRACT: {
        const bool in = key == VK_ADD;
        if (OnSetNextZoom) {
            OnSetNextZoom(this, in);
        } else {
            // Formed in extended precision so that 100 steps up to 141, not 142.
            const long double z = in ? (long double)FZoom * (long double)ZoomStep
                                     : (long double)FZoom / (long double)ZoomStep;
            // The fraction is cut off in both directions, so one step down from 100 gives 70.
            // SetZoom keeps the result within its limits.
            SetZoom(int(z));
        }
        break;
    }
    case VK_MULTIPLY:
        if (!ctrl)
            SetZoom(CalculateZoomForPage(Width(), false));
        break;
    case VK_DIVIDE:
        // The smaller of the two zooms lets the whole sheet cell fit both ways; the multiply key
        // fits the width alone.
        if (!ctrl)
            SetZoom(std::min(CalculateZoomForPage(Width(), false), CalculateZoomForPage(Height(), true)));
        break;
    case VK_LEFT: ScrollRequest(h, ctrl ? SB_PAGEUP : SB_LINEUP); break;
    case VK_RIGHT: ScrollRequest(h, ctrl ? SB_PAGEDOWN : SB_LINEDOWN); break;
    case VK_UP: ScrollRequest(v, ctrl ? SB_PAGEUP : SB_LINEUP); break;
    case VK_DOWN: ScrollRequest(v, ctrl ? SB_PAGEDOWN : SB_LINEDOWN); break;
    case VK_HOME:
        ScrollRequest(h, SB_TOP);
        if (ctrl)
            ScrollRequest(v, SB_TOP);
        break;
    case VK_END:
        ScrollRequest(h, SB_BOTTOM);
        if (ctrl)
            ScrollRequest(v, SB_BOTTOM);
        break;
    case VK_PRIOR:
        if (ctrl)
            ScrollRequest(v, SB_TOP);
        else
            MoveByNPages(-1);
        break;
    case VK_NEXT:
        if (ctrl)
            ScrollRequest(v, SB_BOTTOM);
        else
            MoveByNPages(1);
        break;
    default: break;
    }
}

void TMPrintPreview::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (!ComponentState().Contains(csDesigning) && (CanFocus() || GetParentForm() == nullptr))
        SetFocus();
    TMAutoScrollingControl::MouseDown(button, shift, x, y);
}

void TMPrintPreview::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_GETDLGCODE:
        TMAutoScrollingControl::Dispatch(message);
        // Added to the inherited answer, so that a dialog passes the arrow keys to the preview
        // instead of moving the focus.
        message.Result |= DLGC_WANTARROWS;
        break;
    case WM_KEYDOWN:
        // A held key repeats faster than a busy machine pages and paints: a repeat that waited
        // while the last step was being made or painted is dropped, so the view stops within a
        // step of the key's release instead of playing the repeats queued meanwhile.
        if (KeyRepeatWaited()) {
            // The message is marked as handled and not passed on, so KeyDown never sees this
            // repeat.
            message.Result = 1;
            break;
        }
        TMAutoScrollingControl::Dispatch(message);
        break;
    case CM_FONTCHANGED:
    case WM_SIZE:
        // Text page sizes follow Font; the scroll range follows the client size.
        Recalculate();
        TMAutoScrollingControl::Dispatch(message);
        break;
    default: TMAutoScrollingControl::Dispatch(message); break;
    }
}
