// Painting of TMCustomGrid: the paint bracket, every cell, grid lines, check boxes, borders,
// backgrounds and the row height measured from the text lines.

#include <algorithm>

#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "lib/grid/Umheader.h"
#include "lib/grid/Ucstgrid.h"

namespace {
// Writes value back through the flag reference when the scope ends, so a method with several
// return paths needs no reset on each of them. The object must not outlive the flag it refers to.
struct TFlagRestore {
    bool& flag;
    bool value;
    ~TFlagRestore() { flag = value; }
};
} // namespace

TRect TMCustomGrid::GetClientRect()
{
    // During destruction the answer is an empty rectangle, given before the header or the window
    // handle is touched.
    if (FDestroying)
        return {};
    // Inside the paint bracket callers get the rectangle Paint cut down to the existing columns
    // and rows. The last-width fields stay untouched, so a paint is not mistaken for a scroll bar
    // change.
    if (FInPaint)
        return FPaintClientRect;
    const TRect r = TCustomGrid::GetClientRect();
    // Same outer width, other client width: a vertical scroll bar came or went.
    if (Header() && FLastClientWidth >= 0 && FLastWidth == Width() && FLastClientWidth != r.Width())
        PostMessage(Handle(), WM_MGRID_ADJUSTHEADER, 0, 0);
    // The widths are stored after the comparison above. With an outer width of 200, a client width
    // going from 200 to 183 posts the message once; the next call compares 183 with 183. A
    // negative FLastClientWidth means nothing has been measured yet.
    FLastWidth = Width();
    FLastClientWidth = r.Width();
    return r;
}

bool TMCustomGrid::HeaderLastSectionAdjust()
{
    TMCustomHeader* h = Header();
    return h && h->LastSectionAdjust();
}

// The last column goes without its vertical line when the header adjusts its last section; without
// a header it is treated like the others.
bool TMCustomGrid::LastColumnWithoutLine(int ACol) { return ACol == FCols - 1 && HeaderLastSectionAdjust(); }

// --- measuring ---------------------------------------------------------------------------------

void TMCustomGrid::ComputeTextLineHeights()
{
    // FCurrentTextLine is shared state that tells the font and colour hooks which text line is
    // meant. It is put back on exit, so measuring does not disturb a caller that is in the middle
    // of a line.
    const int saved = FCurrentTextLine;
    TCanvas canvas; // measuring canvas
    TScopeExit restore([this, saved] { FCurrentTextLine = saved; });
    // All ten slots are written: lines beyond FLinesPerRow get height 0, so no stale height
    // survives when the number of lines drops.
    for (int i = 0; i < 10; ++i) {
        if (i < FLinesPerRow) {
            canvas.Font()->Assign(Font());
            FCurrentTextLine = i;
            // The font is asked for cell 0, 0, so one set of line heights serves the whole grid; a
            // larger font chosen for some other cell does not make its row taller.
            DoChangeFont(0, 0, canvas.Font());
            FTextLineHeights[i] = canvas.TextHeight("Wg") + 3;
        } else
            FTextLineHeights[i] = 0;
    }
}

// Adds up the line heights, then border and grid line. Two lines with a text height of 13 give 16
// + 16 = 32, and a grid line of 1 makes 33. Does nothing unless FAutoRowHeight is set.
void TMCustomGrid::AutoAdjustRowHeight()
{
    if (!FAutoRowHeight)
        return;
    ComputeTextLineHeights();
    int h = 0;
    for (int i = 0; i < FLinesPerRow; ++i)
        h += FTextLineHeights[i];
    // Pictures stand beside the text, so the taller of the two counts, not their sum. The vertical
    // layout stacks two pictures and so needs twice the reserve.
    if (FPictureList && OnGetGraphicNames)
        h = std::max(h, FGraphicVerticalLayout ? 2 * FGraphicHeightReserve : FGraphicHeightReserve);
    TRect b;
    if (GetCellBorderWidths(b, -1, -1))
        h += b.Top + b.Bottom;
    if (FShowHorizontalLine)
        h += FGridLineSize;
    // The hook gets h by reference and has the last word, which is why it runs before the
    // comparison with the current height.
    LastChanceAdjustAutoRowHeight(h);
    // An unchanged height neither sets the row height nor invalidates, so repeated calls cause no
    // extra repaints.
    if (h != DefaultRowHeight()) {
        SetDefaultRowHeight(h);
        Invalidate();
    }
}

// --- paint bracket -----------------------------------------------------------------------------

void TMCustomGrid::Paint()
{
    TCanvas* canvas = Canvas();
    const TRect clip = canvas->ClipRect();
    // A nested paint would overwrite FPaintClientRect and clear FInPaint while the outer one still
    // relies on both.
    if (FInPaint)
        return;
    FBranchValid = false; // the tree may have changed since the last paint
    // Line heights are refreshed before any cell is painted, since the tree button size and the
    // image bands are computed from them.
    ComputeTextLineHeights();
    // Must be read before FInPaint is set; afterwards GetClientRect would return the cut-down
    // rectangle instead of the real one.
    const TRect client = GetClientRect();
    // Right edge of the last column, counted from the first scrolled-in one. With a client of 0 to
    // 300 and remaining columns of 100 and 120 it is 220, leaving 80 pixels for
    // PaintRightOfColumns.
    int colsEnd = client.Left;
    for (int c = LeftCol(); c < ColCount(); ++c)
        colsEnd += ColWidths(c);
    // Bottom edge of the last row: with rows 20 high, 10 rows and TopRow 4 it lies 120 below the
    // client top. It may lie far beyond the client, so it is compared before use.
    const int rowsEnd = client.Top + RowHeight() * (RowCount() - TopRow());
    FPaintClientRect = client;
    if (colsEnd < client.Right)
        FPaintClientRect.Right = colsEnd;
    if (rowsEnd < client.Bottom)
        FPaintClientRect.Bottom = rowsEnd;

    BeforeGroupPaint();
    {
        FInPaint = true;
        // The guard clears the flag and then calls AfterGroupPaint, also when painting throws, so
        // the grid cannot stay stuck in the painting state. AfterGroupPaint therefore sees the
        // real client rectangle again.
        TScopeExit done([this] {
            FInPaint = false;
            AfterGroupPaint();
        });
        TCustomGrid::Paint();
    }

    // The areas without cells are painted after the bracket from the saved client rectangle,
    // because FPaintClientRect leaves them out.
    if (colsEnd < client.Right)
        PaintRightOfColumns(canvas, client, clip, colsEnd, rowsEnd);
    if (rowsEnd < client.Bottom)
        PaintBelowRows(canvas, client, clip, rowsEnd);
}

// Fills the area beside the rows, down to the last row. The corner below it belongs to
// PaintBelowRows, which covers the full client width, so the two areas do not overlap.
void TMCustomGrid::PaintRightOfColumns(TCanvas* canvas, const TRect& client, const TRect& clip, int colsEnd,
                                       int rowsEnd)
{
    const int lines = FGridLineSize;
    TRect area{colsEnd, client.Top, client.Right, std::min(rowsEnd, client.Bottom)};
    TRect r;
    if (IntersectRect(r, area, clip))
        DoPaintBackground(canvas, r, r.TopLeft(), BackgroundColor(false));
    // Horizontal lines alone run on to the right edge.
    if (!FShowHorizontalLine || FShowVerticalLine || lines <= 0)
        return;
    // Limited both to the rows that fit and to the rows that exist from TopRow on, so no line is
    // drawn below the last row.
    const int n = std::min(CalcVisibleMaxRowCount(), FRows - TopRow());
    for (int i = 0; i < n; ++i) {
        // The line takes the last pixels of its row: with a row height of 20 and a line of 1, the
        // first strip covers 19 to 20 below the client top.
        const int bottom = client.Top + (i + 1) * RowHeight();
        TRect strip{colsEnd, bottom - lines, client.Right, bottom};
        if (IntersectRect(r, strip, clip))
            DoPaintBackground(canvas, r, r.TopLeft(), FGridLineColor);
    }
}

// Counterpart of PaintRightOfColumns for the area under the last row, with the roles of the two
// line kinds exchanged.
void TMCustomGrid::PaintBelowRows(TCanvas* canvas, const TRect& client, const TRect& clip, int rowsEnd)
{
    const int lines = FGridLineSize;
    TRect area{client.Left, rowsEnd, client.Right, client.Bottom};
    TRect r;
    if (IntersectRect(r, area, clip))
        DoPaintBackground(canvas, r, r.TopLeft(), BackgroundColor(false));
    // Vertical lines alone run on to the bottom edge.
    if (FShowHorizontalLine || !FShowVerticalLine || lines <= 0)
        return;
    int x = client.Left;
    for (int c = LeftCol(); c < FCols && x < client.Right; ++c) {
        // x moves on before the last-column test, since it is the right edge of column c and the
        // line lies in the pixels just left of it.
        x += ColWidths(c);
        if (LastColumnWithoutLine(c))
            continue;
        TRect strip{x - lines, rowsEnd, x, client.Bottom};
        if (IntersectRect(r, strip, clip))
            DoPaintBackground(canvas, r, r.TopLeft(), FGridLineColor);
    }
}

// --- one cell ----------------------------------------------------------------------------------

void TMCustomGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState)
{
    // During an update, or for an empty rectangle, nothing is drawn.
    if (FUpdateCount > 0 || ARect.IsEmpty())
        return;
    // Captures the flag as it was on entry and puts it back on every return path, so the paint
    // bracket goes on after the cell.
    TFlagRestore restore{FInPaint, FInPaint};
    // While a cell is painted the flag is off, so hooks that ask for GetClientRect get the real
    // client area rather than the cut-down one.
    FInPaint = false;
    TCanvas* canvas = Canvas();

    if (!IsCell(ACol, ARow)) {
        PaintNonCell(ACol, ARect);
        return;
    }
    // A column without an active header section means grid and header disagree. The columns are
    // adjusted to the header and this cell is left unpainted.
    if (TMCustomHeader* h = Header())
        if (ACol >= h->GetActiveSectionCount()) {
            AdjustToHeader();
            return;
        }
    // A cell cut off by the client's edge is laid out whole, as clicks find its parts, and
    // clipped to the part that shows: its check box stays where it stands in the whole cell,
    // and nothing of it paints over the cells beside it.
    const TRect whole{ARect.Left, ARect.Top, ARect.Left + ColWidths(ACol), ARect.Top + RowHeight()};
    if (whole.Right <= ARect.Right && whole.Bottom <= ARect.Bottom) {
        PaintCell(ACol, ARow, ARect);
        return;
    }
    const HDC dc = canvas->Handle();
    // IntersectClipRect can only shrink the clip region, so the device context is saved first and
    // restored on exit; otherwise the cells painted next would be cut to this one.
    const int saved = SaveDC(dc);
    TScopeExit restoreClip([dc, saved] { RestoreDC(dc, saved); });
    IntersectClipRect(dc, ARect.Left, ARect.Top, ARect.Right, ARect.Bottom);
    PaintCell(ACol, ARow, whole);
}

// Paints from the outside in: border, first-column parts, content, then the grid line strips and
// last the focus rectangle, which must lie on top of the finished cell.
void TMCustomGrid::PaintCell(int ACol, int ARow, const TRect& ARect)
{
    TCanvas* canvas = Canvas();
    bool highlighted = false, focused = false, rowFocus = false;
    DoGetCellStatus(ACol, ARow, highlighted, focused, rowFocus);
    // In cell-select style the tab and the tree keep their normal look, as the highlight there
    // belongs to the one cell and not to its row.
    const bool rowHighlighted = highlighted && FStyle != mgsCellSelect;

    bool hasBorders = false;
    TRect borders;
    TRect C = CellContentRect(ARect, ACol, ARow, &hasBorders, &borders);
    if (hasBorders)
        DoPaintCellBorder(canvas, ARect, BackgroundColor(highlighted));
    const TRect inset = hasBorders ? TRect{ARect.Left + borders.Left, ARect.Top + borders.Top,
                                           ARect.Right - borders.Right, ARect.Bottom - borders.Bottom}
                                   : ARect;
    // What lies between the content and the inset is the grid line. With an inset of 0 to 100 by 0
    // to 20 and content ending at 99 and 19, the right strip is 99 to 100 over the full height and
    // the bottom strip stops at 99, so the corner is painted once.
    const TRect rightStrip{C.Right, inset.Top, inset.Right, inset.Bottom};
    const TRect bottomStrip{inset.Left, C.Bottom, C.Right, inset.Bottom};

    // Moves C.Left past the tab and the tree. The strips were computed beforehand from inset.Left,
    // so the bottom line still runs under those parts.
    if (ACol == 0)
        PaintFirstColumnParts(canvas, C, ARow, rowHighlighted, focused && rowFocus);
    // Background colour of each text line, filled by PaintCellContent. It stays unset when C is
    // empty, which is why the focus code tests C again before reading it.
    TColor lineBg[10];
    if (!C.IsEmpty())
        PaintCellContent(canvas, C, ACol, ARow, highlighted, lineBg);

    if (!bottomStrip.IsEmpty())
        DoPaintBackground(canvas, bottomStrip, bottomStrip.TopLeft(), FGridLineColor);
    if (!rightStrip.IsEmpty())
        DoPaintBackground(canvas, rightStrip, rightStrip.TopLeft(), FGridLineColor);

    if (focused) {
        TRect f = C;
        // For a focused row each cell draws its own piece. Widening it by one pixel to the left
        // and over the grid line to the right makes the pieces of neighbouring cells meet.
        if (rowFocus) {
            if (ACol > LeftCol())
                f.Left -= 1;
            if (ACol != FCols - 1)
                f.Right = ARect.Right - (hasBorders ? borders.Right : 0);
        }
        const TColor last = C.IsEmpty() ? BackgroundColor(highlighted) : lineBg[std::max(0, FLinesPerRow - 1)];
        canvas->Brush()->SetColor(last);
        canvas->DrawFocusRect(f);
    }
}

// Fills a position that IsCell rejects. It takes the selected background when an empty selection
// is to be shown and the grid is active, and gets a line only when exactly one of the two line
// kinds is on.
void TMCustomGrid::PaintNonCell(int ACol, const TRect& ARect)
{
    TCanvas* canvas = Canvas();
    const int lines = FGridLineSize;
    DoPaintBackground(canvas, ARect, ARect.TopLeft(), BackgroundColor(FShowEmptySelection && MIsActiveControl()));
    if (FShowHorizontalLine && !FShowVerticalLine && lines > 0) {
        // The strip start is clamped to the cell, so a cell lower than the line width does not
        // paint above its own top.
        TRect s{ARect.Left, std::max(ARect.Top, ARect.Bottom - lines), ARect.Right, ARect.Bottom};
        DoPaintBackground(canvas, s, s.TopLeft(), FGridLineColor);
    } else if (!FShowHorizontalLine && FShowVerticalLine && lines > 0 && !LastColumnWithoutLine(ACol)) {
        TRect s{std::max(ARect.Left, ARect.Right - lines), ARect.Top, ARect.Right, ARect.Bottom};
        DoPaintBackground(canvas, s, s.TopLeft(), FGridLineColor);
    }
}

// Uses up C from the left: first the tab, then one box per tree level. A tab of 10, level 2 and a
// button size of 16 move C.Left by 10 + 3 * 16 = 58. The caller paints the content in what
// remains.
void TMCustomGrid::PaintFirstColumnParts(TCanvas* canvas, TRect& C, int ARow, bool RowHighlighted,
                                         bool RowFocused)
{
    const int w = GetFirstColTab(ARow);
    TRect tab{C.Left, C.Top, std::min(C.Left + std::max(0, w), C.Right), C.Bottom};
    if (!tab.IsEmpty())
        DoPaintFirstColTab(canvas, tab, ARow, RowHighlighted, RowFocused);
    C.Left = std::max(C.Left, tab.Right);
    bool hasChildren = false, isExpanded = false;
    const int level = GetTreeNodeLevelAndState(ARow, hasChildren, isExpanded);
    // A negative level marks a row that is not a tree row; it has a tab but no indentation.
    if (level < 0)
        return;
    const int s = GetTreeButtonSize();
    // Must come before the loop, which reads the flags for levels 0 to level from FTreeBranches.
    ComputeTreeBranches(ARow, level);
    for (int i = 0; i <= level; ++i) {
        TRect box{C.Left, C.Top, std::min(C.Left + s, C.Right), C.Bottom};
        if (!box.IsEmpty()) {
            // Boxes left of the row's own level show just the passing branch of an ancestor, so up
            // and down go together. The row's own box adds the branch to the right and the button.
            // Row 0 has nothing above it and gets no upward branch.
            if (i < level)
                DoPaintTreeStructure(canvas, box, ARow, FTreeBranches[size_t(i)] && ARow > 0,
                                     FTreeBranches[size_t(i)], false, false, false, RowHighlighted,
                                     RowFocused);
            else
                DoPaintTreeStructure(canvas, box, ARow, ARow > 0, FTreeBranches[size_t(level)], true,
                                     hasChildren, isExpanded, RowHighlighted, RowFocused);
        }
        C.Left = std::max(C.Left, box.Right);
    }
}

TMCustomGrid::TCellImages TMCustomGrid::GetCellImages(int ACol, int ARow, bool Highlighted)
{
    TCellImages im;
    // When the owner-drawn pictures claim space, the image lists are left out: both show flags
    // keep their defaults and Space is the owner's figure.
    if (DoOwnerDrawImagesGetSpace(im.Space, ACol, ARow) || (!FStateImages && !FImages))
        return im;
    im.Space = 0;
    // Defaults offered to DoGetImages: pictures from the lists appear in the first column unless
    // the hook decides otherwise.
    im.ShowState = ACol == 0 && FStateImages;
    im.ShowImage = ACol == 0 && FImages;
    DoGetImages(ACol, ARow, im.ShowState, im.ShowImage, im.State, im.StateMask, im.Image, im.ImageMask,
                Highlighted);
    // The hook may switch on a picture whose list is not set. It is switched off again here,
    // because the widths below are read from the lists.
    im.ShowState = im.ShowState && FStateImages;
    im.ShowImage = im.ShowImage && FImages;
    if (im.ShowState)
        im.Space += FStateImages->Width();
    if (im.ShowImage)
        im.Space += FImages->Width();
    return im;
}

// Paints line by line: background, check box, text; the pictures follow once every line's
// background colour is known. LineBg must have room for ten colours.
void TMCustomGrid::PaintCellContent(TCanvas* canvas, const TRect& C, int ACol, int ARow, bool Highlighted,
                                    TColor* LineBg)
{
    const int editedLine = GetEditedLine(ACol, ARow);
    const TCellImages images = GetCellImages(ACol, ARow, Highlighted);
    const int P = images.Space;
    TMEditStyle style;
    bool allowEdit;
    DoGetEditStyle(ACol, ARow, style, allowEdit);
    // At most one of R and L is nonzero, as the style names one side.
    const int R = style == mesRightCheck ? FCheckboxWidth : 0;
    const int L = style == mesLeftCheck ? FCheckboxWidth : 0;
    // Gives all ten entries a defined colour before the loop replaces those of the lines in use.
    std::fill(LineBg, LineBg + 10, BackgroundColor(false));

    for (int n = 0; n < FLinesPerRow; ++n) {
        // Set before the hooks are called, so that they answer with font, colours and text of this
        // line.
        FCurrentTextLine = n;
        LineBg[n] = PrepareTextLineCanvas(canvas, ACol, ARow, Highlighted);
        TRect lr = TextLineRect(C, n);
        DoPaintBackground(canvas, lr, lr.TopLeft(), LineBg[n]);
        // Called after the background is painted, so the hook moves the text and the check box but
        // leaves no unpainted gap in the line.
        LastChanceAdjustTextRect(lr);
        const TRect k = lr;
        // A right check box narrows just the edited line. A left one stands before the pictures,
        // so when there are pictures all lines make room for it: with L 16 and P 20 every text
        // area starts 36 further right. Without pictures only the edited line moves.
        if (R > 0 && n == editedLine)
            lr.Right -= R;
        else if (L > 0 && (P > 0 || n == editedLine))
            lr.Left += L;
        if (n == editedLine && (R > 0 || L > 0))
            PaintCellCheckbox(canvas, R >= 1 ? TRect{k.Right - R, k.Top, k.Right, k.Bottom}
                                             : TRect{k.Left, k.Top, k.Left + L, k.Bottom},
                              ACol, ARow);
        lr.Left += P;
        if (!lr.IsEmpty())
            PaintCellText(canvas, lr, ACol, ARow);
    }
    const TRect picRect{C.Left + L + 1, C.Top, C.Left + L + 1 + P, C.Bottom};
    // A true result means the owner's pictures are handled, and the image lists are not drawn over
    // them.
    if (!DoOwnerDrawImagesPaint(canvas, picRect, ACol, ARow, Highlighted) &&
        (images.ShowState || images.ShowImage)) {
        int x = C.Left + L + 1;
        if (images.ShowState) {
            PaintImageList(FStateImages, FStateImageBmp, images.State, images.StateMask, x, C.Top, LineBg);
            // The bitmap exists and has the list's width at this point because PaintImageList has
            // just created or resized it.
            x += FStateImageBmp->Width();
        }
        if (images.ShowImage)
            PaintImageList(FImages, FImageBmp, images.Image, images.ImageMask, x, C.Top, LineBg);
    }
}

// Sets up font and brush for one line and returns the background. The font is assigned afresh each
// time, so changes made for the previous cell or line do not carry over.
TColor TMCustomGrid::PrepareTextLineCanvas(TCanvas* canvas, int ACol, int ARow, bool Highlighted)
{
    TColor bg = BackgroundColor(Highlighted);
    TColor fg = ForegroundColor(Highlighted);
    canvas->Font()->Assign(Font());
    canvas->Font()->SetColor(fg);
    DoChangeFont(ACol, ARow, canvas->Font());
    // The colour is read back since DoChangeFont may have replaced it. DoGetColors then starts
    // from that value and has the final say on both colours.
    fg = canvas->Font()->Color();
    DoGetColors(ACol, ARow, bg, fg, Highlighted);
    canvas->Brush()->SetColor(bg);
    canvas->Font()->SetColor(fg);
    return bg;
}

void TMCustomGrid::PaintCellCheckbox(TCanvas* canvas, const TRect& Check, int ACol, int ARow)
{
    bool checked, triState, enabled, grayed;
    GetCheckState(ACol, ARow, checked, triState, enabled, grayed);
    DoPaintCheckbox(canvas, Check, ACol, ARow, checked, triState, grayed, false);
}

void TMCustomGrid::PaintCellText(TCanvas* canvas, TRect Rect, int ACol, int ARow)
{
    // A single line is centred in the row: with a row height of 20 and a text height of 13 the top
    // moves by 7 / 2 - 1 = 2. With several lines each one starts a pixel below its own top.
    if (FLinesPerRow == 1)
        Rect.Top += (RowHeight() - canvas->TextHeight("Wg")) / 2 - 1;
    else
        Rect.Top += 1;
    AnsiString txt;
    DoGetText(ACol, ARow, txt);
    TMAlignment al = maLeftTop;
    DoGetAlignment(ACol, ARow, al);
    // Offsets count from Rect.Left after it has moved by 1, while the width is taken before. For a
    // width of 100 and text of 40, right alignment gives 56 and leaves 3 pixels free at the right;
    // centring gives 29, so the text runs from 30 to 70.
    int offset = 2;
    if (al == maRightBottom)
        offset = Rect.Width() - canvas->TextWidth(txt) - 4;
    else if (al == maCenter)
        offset = (Rect.Width() - canvas->TextWidth(txt)) / 2 - 1;
    Rect.Left += 1;
    // With a clear brush the text does not fill its box and the background or wallpaper painted
    // before stays visible.
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextRect(Rect, Rect.Left + offset, Rect.Top, txt);
}

// Builds the picture in an off-screen bitmap, background first, then index, then mask on top, and
// copies it to the grid in one step. The bitmap is kept between calls and resized when the list's
// size changes.
void TMCustomGrid::PaintImageList(TImageList* list, std::unique_ptr<TBitmap>& bmp, int index, int mask, int x,
                                  int top, const TColor* lineBg)
{
    if (!bmp)
        bmp = std::make_unique<TBitmap>();
    if (bmp->Width() != list->Width() || bmp->Height() != list->Height())
        bmp->SetSize(list->Width(), list->Height());
    const int y = (RowHeight() - bmp->Height()) / 2;
    int lineTop = 0;
    for (int n = 0; n < FLinesPerRow; ++n) {
        TRect band{0, 0, bmp->Width(), bmp->Height()};
        if (FLinesPerRow > 1) {
            // Cuts the bitmap into bands matching the text lines behind it. With a row of 32, two
            // lines of 16 and a picture 16 high, y is 8: the first band is 0 to 8, the second 8 to
            // 16. Clamping handles lines that miss the picture, and the last band runs to the
            // bitmap's bottom.
            band.Top = std::clamp(lineTop - y, 0, bmp->Height());
            band.Bottom = n < FLinesPerRow - 1 ? std::clamp(lineTop + FTextLineHeights[n] - y, 0, bmp->Height())
                                               : bmp->Height();
            lineTop += FTextLineHeights[n];
        }
        // Drawn at bitmap coordinates but with the origin in the grid, so a wallpaper inside the
        // bitmap continues the one around it.
        if (!band.IsEmpty())
            DoPaintBackground(bmp->Canvas(), band, TPoint(x, top + y + band.Top), lineBg[n]);
    }
    // An index outside the list leaves just the background, and a mask is drawn only on top of a
    // valid picture.
    if (index >= 0 && index < list->Count()) {
        list->Draw(bmp->Canvas(), 0, 0, index);
        if (mask >= 0 && mask < list->Count())
            list->Draw(bmp->Canvas(), 0, 0, mask);
    }
    Canvas()->Draw(x, top + y, bmp.get());
}

// --- cell status -------------------------------------------------------------------------------

void TMCustomGrid::DoGetCellStatus(int ACol, int ARow, bool& Highlighted, bool& Focused, bool& RowFocus)
{
    const bool active = MIsActiveControl();
    const bool curCell = ACol == GetSelCol() && ARow == GetSelRow();
    const bool curRow = ARow == GetSelRow();
    Highlighted = Focused = RowFocus = false;
    switch (FStyle) {
    case mgsCellSelect:
        // The two flags depend on FHideSelection and on whether the grid is active. With hiding
        // on, the active grid shows the highlight and the inactive one just the focus rectangle;
        // with hiding off, the highlight stays in both and the rectangle appears when active.
        Highlighted = curCell && (!FHideSelection || active);
        Focused = curCell && ((active && !FHideSelection) || (!active && FHideSelection));
        break;
    case mgsRowSelect:
        if (!active) {
            // An inactive grid marks the current row one way or the other: highlighted, or with a
            // focus rectangle around the row when the selection is hidden.
            Highlighted = curRow && !FHideSelection;
            Focused = curRow && FHideSelection;
            RowFocus = Focused;
        } else if (FMode == mgmStatic) {
            // In static mode the focus belongs to the whole row; in the other modes below it is
            // drawn around the current cell while the row is highlighted.
            Highlighted = curRow;
            Focused = curRow && !FHideSelection;
            RowFocus = Focused;
        } else {
            Highlighted = curRow;
            Focused = curCell;
        }
        break;
    case mgsMultiRowSelect: {
        // The highlight follows the set of selected rows and the focus follows the current row, so
        // a row can have the focus without being highlighted.
        const bool selected = IsRowMultiSelected(ARow);
        if (!active) {
            Highlighted = selected && !FHideSelection;
            Focused = curRow && FHideSelection;
            RowFocus = Focused;
        } else if (FMode == mgmStatic) {
            Highlighted = selected;
            Focused = curRow;
            RowFocus = curRow;
        } else {
            Highlighted = selected;
            Focused = curCell;
        }
        break;
    }
    }
}

// --- painters ----------------------------------------------------------------------------------

void TMCustomGrid::DoPaintBackground(TCanvas* Canvas, const TRect& Rect, TPoint Origin, TColor Color)
{
    Canvas->Brush()->SetColor(Color);
    if (!FWallpaper) {
        Canvas->FillRect(Rect);
        return;
    }
    // The wallpaper scrolls with the cells: the origin goes into the unscrolled grid.
    int hidden = 0;
    // Width of the columns scrolled out at the left. With LeftCol 2, widths 50 and 70, TopRow 3
    // and a row height of 20, the origin (10, 5) becomes (130, 65). Callers must pass the origin
    // that belongs to the top left of Rect, or the pattern shifts.
    for (int c = 0; c < LeftCol(); ++c)
        hidden += ColWidths(c);
    const TPoint p(Origin.X + hidden, Origin.Y + RowHeight() * TopRow());
    FWallpaper->PaintControlBackground(this, Canvas, Rect, p, Color);
}

void TMCustomGrid::DoPaintCheckbox(TCanvas* Canvas, const TRect& Rect, int ACol, int ARow, bool Checked,
                                   bool TriState, bool Grayed, bool Pressed)
{
    // An assigned handler replaces the default painting altogether.
    if (OnPaintCheckbox)
        OnPaintCheckbox(this, Canvas, Rect, ACol, ARow, Checked, TriState, Grayed, Pressed);
    else
        DefaultPaintCheckbox(Canvas, Rect, ACol, ARow, Checked, TriState, Grayed, Pressed);
}

void TMCustomGrid::DefaultPaintCheckbox(TCanvas* Canvas, const TRect& Rect, int, int, bool Checked, bool TriState,
                                        bool Grayed, bool Pressed)
{
    if (FControlDrawStyle == kvrcdsAero) {
        TRect r = Rect;
        InflateRect(r, -1, -1);
        // TriState is tested first and wins over Checked.
        const TKVRComboBox::TKVRFunctionBtnSymbol symbol = TriState  ? TKVRComboBox::fbsCheckboxTriState
                                                           : Checked ? TKVRComboBox::fbsCheckboxChecked
                                                                     : TKVRComboBox::fbsCheckboxUnchecked;
        TColor frame, fill, glyph;
        if (Grayed) {
            frame = FAeroColorDisabledFrame;
            fill = FAeroColorDisabledBk;
            glyph = FAeroColorDisabledText;
        } else {
            frame = Pressed ? FAeroColorFocusFrame : TColor(0);
            fill = 0xFFFFFF;
            glyph = 0xFF0000;
        }
        TKVRComboBox::PaintFunctionBtn(Canvas, r, symbol, clNone, frame, fill, glyph, 1, true, true, true, true);
        return;
    }
    // Classic: a 13-pixel sunken box centred in Rect, with a tick when checked.
    const int s = std::min({13, Rect.Width(), Rect.Height()});
    if (s <= 2)
        return;
    const int l = Rect.Left + (Rect.Width() - s) / 2, t = Rect.Top + (Rect.Height() - s) / 2;
    const TRect box{l, t, l + s, t + s};
    Canvas->Brush()->SetColor(Grayed ? clBtnFace : clWindow);
    Canvas->FillRect(box);
    Canvas->Pen()->SetColor(clBtnShadow);
    Canvas->MoveTo(box.Left, box.Bottom - 1);
    Canvas->LineTo(box.Left, box.Top);
    Canvas->LineTo(box.Right, box.Top);
    Canvas->Pen()->SetColor(clBtnHighlight);
    Canvas->MoveTo(box.Right - 1, box.Top + 1);
    Canvas->LineTo(box.Right - 1, box.Bottom - 1);
    Canvas->LineTo(box.Left, box.Bottom - 1);
    if (Checked) {
        Canvas->Pen()->SetColor(Grayed ? clGrayText : clWindowText);
        const int cx = box.Left + 3, cy = box.Top + s / 2;
        // Three copies of the same stroke, each a pixel lower, make the tick thick enough to see.
        for (int i = 0; i < 3; ++i) {
            Canvas->MoveTo(cx, cy - 1 + i);
            Canvas->LineTo(cx + 2, cy + 1 + i);
            Canvas->LineTo(cx + 7, cy - 4 + i);
        }
    }
}

void TMCustomGrid::DoPaintCellBorder(TCanvas* Canvas, const TRect& Rect, TColor Color)
{
    if (FControlDrawStyle == kvrcdsAero) {
        TColor parent = Color;
        // If no parent colour can be had, the fill colour is put back, as the call may have
        // changed its argument.
        if (!TKVRComboBox::GetColorOfControlsParent(parent, this))
            parent = Color;
        const TColor frame = MIsActiveControl() ? FAeroColorFocusFrame : Enabled() ? Color : FAeroColorDisabledFrame;
        const TRect inner{Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 2};
        TKVRComboBox::PaintControlEdges(Canvas, inner, parent, Color, 0, false, false, true, true, true, true,
                                        psSolid);
        TKVRComboBox::PaintControlEdges(Canvas, Rect, parent, frame, 1, true, false, true, true, true, true,
                                        psSolid);
        return;
    }
    // Classic sunken edge: dark outside at top/left, light at bottom/right.
    const TColor outerTL = clBtnShadow, innerTL = cl3DDkShadow, outerBR = clBtnHighlight, innerBR = clBtnFace;
    // Draws one ring a pixel wide. LineTo leaves out its end point, so the lines run one pixel
    // past the corner they are to include. Called twice, the second time one pixel further in, it
    // gives the double edge.
    auto edge = [Canvas](const TRect& r, TColor tl, TColor br) {
        Canvas->Pen()->SetColor(tl);
        Canvas->MoveTo(r.Left, r.Bottom - 1);
        Canvas->LineTo(r.Left, r.Top);
        Canvas->LineTo(r.Right, r.Top);
        Canvas->Pen()->SetColor(br);
        Canvas->MoveTo(r.Right - 1, r.Top + 1);
        Canvas->LineTo(r.Right - 1, r.Bottom - 1);
        Canvas->LineTo(r.Left - 1, r.Bottom - 1);
    };
    edge(Rect, outerTL, outerBR);
    edge(TRect{Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1}, innerTL, innerBR);
}

// --- decorations left of the text: tab, tree, pictures -----------------------------------------

int TMCustomGrid::GetTreeButtonSize() { return std::max(16, 3 * FTextLineHeights[0] / 4); }

// Grows the flag array and never shrinks it; the 20 extra entries save new allocations for
// slightly deeper rows. Growing drops the old flags, so callers must fill the array afterwards.
void TMCustomGrid::GrantTreeBranches(int Len)
{
    Len = std::max(0, Len);
    if (Len <= FTreeBranchesAllocated)
        return;
    FTreeBranches.reset();
    FTreeBranchesAllocated = Len + 20;
    FTreeBranches = std::make_unique<bool[]>(size_t(FTreeBranchesAllocated));
}

void TMCustomGrid::ComputeTreeBranches(int ARow, int Level)
{
    GrantTreeBranches(Level + 1);
    std::fill(FTreeBranches.get(), FTreeBranches.get() + Level + 1, false);
    // A handler that returns true has supplied the flags itself, and the computation below is
    // skipped.
    if (OnTreeBranches && OnTreeBranches(ARow, FTreeBranches.get(), FTreeBranchesAllocated, Level))
        return;
    // A level's branch continues below a row when the first later row at that level or above is
    // at exactly that level (a row that is not a tree row ends every branch). The flags of a run
    // of rows are worked out together from the bottom up: one walk below the run finds what
    // continues past it, then each row only changes the flags of its own level and deeper.
    if (!FBranchValid || ARow < FBranchTop || ARow >= FBranchTop + int(FBranchRows.size())) {
        const int last = std::min(FRows - 1, ARow + CalcVisibleMaxRowCount());
        std::vector<int> levels;
        int deepest = 0;
        for (int r = ARow; r <= last; ++r) {
            bool hc, ie;
            levels.push_back(GetTreeNodeLevelAndState(r, hc, ie));
            deepest = std::max(deepest, levels.back());
        }
        std::vector<bool> open(size_t(deepest) + 1, false);
        // Deepest level still undecided below the run. With deepest 3 and following rows at levels
        // 2, 3 and 1, the first opens level 2 and leaves 1, the second is too deep to matter, the
        // third opens level 1. The walk ends once level 0 is decided.
        int closeAbove = deepest;
        for (int j = last + 1; j < FRows && closeAbove >= 0; ++j) {
            bool hc, ie;
            const int lj = GetTreeNodeLevelAndState(j, hc, ie);
            if (lj < 0)
                break;
            if (lj <= closeAbove) {
                open[size_t(lj)] = true;
                closeAbove = lj - 1;
            }
        }
        FBranchRows.assign(levels.size(), {});
        // Each row copies the flags before it changes them, since they describe what follows it.
        // For levels 0, 1, 1, 0 at the end of the grid, the last row gets {0}, then from the
        // bottom up {1, 0}, {1, 1} and {1}.
        for (int i = int(levels.size()) - 1; i >= 0; --i) {
            const int l = levels[size_t(i)];
            if (l >= 0)
                FBranchRows[size_t(i)].assign(open.begin(), open.begin() + l + 1);
            // Seen from the row above, this row continues its own level and closes the deeper ones.
            for (int k = 0; k <= deepest; ++k)
                open[size_t(k)] = l >= 0 && (k < l ? bool(open[size_t(k)]) : k == l);
        }
        FBranchTop = ARow;
        FBranchValid = true;
    }
    const std::vector<bool>& flags = FBranchRows[size_t(ARow - FBranchTop)];
    // Bounded by both lengths, so a stored row with fewer flags than Level is not read past its
    // end.
    for (int i = 0; i <= Level && i < int(flags.size()); ++i)
        FTreeBranches[size_t(i)] = flags[size_t(i)];
}

void TMCustomGrid::DoPaintFirstColTab(TCanvas* Canvas, const TRect& Rect, int ARow, bool Highlighted, bool)
{
    TColor bg = BackgroundColor(Highlighted), fg = ForegroundColor(Highlighted);
    // The tab is one area over the full row height, so it takes the colours of the first text
    // line.
    FCurrentTextLine = 0;
    DoGetColors(0, ARow, bg, fg, Highlighted);
    DoPaintBackground(Canvas, Rect, Rect.TopLeft(), bg);
}

void TMCustomGrid::DoPaintTreeStructure(TCanvas* Canvas, const TRect& Rect, int ARow, bool BranchUp,
                                        bool BranchDown, bool BranchRight, bool HasChildren, bool IsExpanded,
                                        bool Highlighted, bool Focused)
{
    if (OnPaintTreeStructure) {
        OnPaintTreeStructure(this, Canvas, Rect, ARow, BranchUp, BranchDown, BranchRight, HasChildren, IsExpanded,
                             Highlighted, Focused);
        return;
    }
    // The default painting uses the unhighlighted colours whatever Highlighted says; a handler
    // receives the flag and may act on it.
    const TColor bg = BackgroundColor(false), fg = ForegroundColor(false);
    FCurrentTextLine = 0;
    Canvas->Font()->Assign(Font());
    DoPaintBackground(Canvas, Rect, Rect.TopLeft(), bg);
    if (FControlDrawStyle == kvrcdsAero) {
        const auto symbol = HasChildren ? (IsExpanded ? TKVRComboBox::fbsTreeExpanded : TKVRComboBox::fbsTreeCollapsed)
                                        : TKVRComboBox::fbsTreeBranch;
        TKVRComboBox::PaintFunctionBtn(Canvas, Rect, symbol, clNone, JuvShiftColor(fg, bg, 80, 0), clNone, fg, 0,
                                       false, BranchUp, BranchRight, BranchDown);
        return;
    }
    // The classic style draws no branch lines, just a triangle on rows with children.
    if (!HasChildren)
        return;
    const TColor savedPen = Canvas->Pen()->Color();
    Canvas->Pen()->SetColor(fg);
    // The centre comes from the full button size and not from Rect's width, so a box cut off at
    // the right does not push the triangle sideways.
    const int cx = Rect.Left + GetTreeButtonSize() / 2, cy = Rect.Top + Rect.Height() / 2;
    if (IsExpanded)
        Canvas->Polyline({{cx - 5, cy + 5}, {cx + 5, cy + 5}, {cx + 5, cy - 5}, {cx - 5, cy + 5}});
    else
        Canvas->Polyline({{cx - 3, cy + 6}, {cx + 3, cy}, {cx - 3, cy - 6}, {cx - 3, cy + 6}});
    Canvas->Pen()->SetColor(savedPen);
}

// Reports the width to keep free for owner-drawn pictures and whether there is any. The pair of
// handlers comes first and counts only when both are set; the named pictures are the second
// choice.
bool TMCustomGrid::DoOwnerDrawImagesGetSpace(int& Space, int ACol, int ARow)
{
    Space = 0;
    if (OnOwnerDrawImagesGetSpace && OnOwnerDrawImagesPaint) {
        OnOwnerDrawImagesGetSpace(this, Space, ACol, ARow);
        Space = std::max(0, Space);
    } else if (FPictureList && OnGetGraphicNames) {
        // Sizes start at the reserve and the handler may change them. A picture counts when both
        // its sides are positive: widths of 16 and 20 need 36 side by side, or 20 when stacked.
        int w1 = FGraphicHeightReserve, h1 = w1, w2 = w1, h2 = w1;
        AnsiString n1, m1, n2, m2;
        bool g1 = false, g2 = false;
        OnGetGraphicNames(this, w1, h1, n1, m1, g1, w2, h2, n2, m2, g2, ACol, ARow);
        const bool c1 = w1 > 0 && h1 > 0, c2 = w2 > 0 && h2 > 0;
        if (FGraphicVerticalLayout)
            Space = std::max(c1 ? w1 : 0, c2 ? w2 : 0);
        else
            Space = (c1 ? w1 : 0) + (c2 ? w2 : 0);
    }
    return Space > 0;
}

// Returns true when it has taken charge of the picture area, which keeps PaintCellContent from
// drawing the image lists there.
bool TMCustomGrid::DoOwnerDrawImagesPaint(TCanvas* Canvas, const TRect& Rect, int ACol, int ARow, bool Highlighted)
{
    if (OnOwnerDrawImagesGetSpace && OnOwnerDrawImagesPaint) {
        OnOwnerDrawImagesPaint(this, Canvas, Rect, ACol, ARow, Highlighted);
        return true;
    }
    if (!FPictureList || !OnGetGraphicNames)
        return false;
    int w[2], h[2];
    w[0] = h[0] = w[1] = h[1] = FGraphicHeightReserve;
    AnsiString name[2], maskName[2];
    bool gray[2] = {false, false};
    // The same event already served to reserve the space, so a handler should give the same sizes
    // both times; otherwise the pictures do not match the room kept for them.
    OnGetGraphicNames(this, w[0], h[0], name[0], maskName[0], gray[0], w[1], h[1], name[1], maskName[1], gray[1],
                      ACol, ARow);
    for (int i = 0; i < 2; ++i) {
        w[i] = std::max(0, w[i]);
        h[i] = std::max(0, h[i]);
    }
    if (!(w[0] > 0 && h[0] > 0) && !(w[1] > 0 && h[1] > 0))
        return false;
    TColor bg;
    if (FUniformImageBackground)
        bg = BackgroundColor(false);
    else {
        bg = BackgroundColor(Highlighted);
        TColor fg = ForegroundColor(Highlighted);
        // Pictures span the whole row height, so they take the background of the first text line.
        FCurrentTextLine = 0;
        DoGetColors(ACol, ARow, bg, fg, Highlighted);
    }
    bg = TColor(ColorToRGB(bg));
    for (int i = 0; i < 2; ++i) {
        if (w[i] <= 0 || h[i] <= 0)
            continue;
        int x, y;
        if (FGraphicVerticalLayout) {
            x = (Rect.Left + Rect.Right - w[i]) / 2;
            // Stacked pictures meet at the middle of the cell: in a height of 40 with pictures of
            // 16, the first starts at 4 and the second at 20.
            y = i == 0 ? (Rect.Top + Rect.Bottom) / 2 - h[i] : (Rect.Top + Rect.Bottom) / 2;
        } else {
            x = i == 0 ? Rect.Left : Rect.Left + w[0];
            y = (Rect.Top + Rect.Bottom - h[i]) / 2;
        }
        TMNamedPicture* pic = Trim(name[i]).empty() ? nullptr : FPictureList->FindPicture(name[i]);
        TMNamedPicture* mk = Trim(maskName[i]).empty() ? nullptr : FPictureList->FindPicture(maskName[i]);
        // If the main picture is missing, the mask picture is drawn in its place and without a
        // mask; if both are missing, this slot is skipped.
        if (!pic) {
            pic = mk;
            mk = nullptr;
        }
        if (!pic)
            continue;
        if (TBitmap* b = pic->GetBmpRes(gray[i] ? TMNamedPictureEffect(1) : TMNamedPictureEffect(0), bg, w[i], h[i], mk))
            Canvas->Draw(x, y, b);
    }
    return true;
}
