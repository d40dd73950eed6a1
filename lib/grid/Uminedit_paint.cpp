// How the in-place editor looks: the area its text may use, and what it paints around the text
// (grid lines, the cell border, the other lines of a cell of several lines, the button strip or
// check box) in the classic or the aero look of the grid.

#include <algorithm>

#include "lib/controls/Kvrcbox.h"
#include "lib/grid/Ucstgrid.h"
#include "lib/grid/Uminedit.h"

namespace {

/// A raised button face; flat and pushed while pressed.
void PaintClassicButton(TCanvas* c, const TRect& r, bool pressed)
{
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(r);
    // Below two pixels either way there is no room for edges, so only the face fill above is
    // drawn.
    if (r.Width() < 2 || r.Height() < 2)
        return;
    if (pressed) {
        c->Pen()->SetColor(clBtnShadow);
        // The clear brush makes Rectangle draw just its outline and leaves the face fill alone;
        // the solid style is put back because the callers go on filling with the same canvas.
        c->Brush()->SetStyle(bsClear);
        c->Rectangle(r);
        c->Brush()->SetStyle(bsSolid);
        return;
    }
    c->Pen()->SetColor(clBtnHighlight);
    c->MoveTo(r.Left, r.Bottom - 1);
    c->LineTo(r.Left, r.Top);
    c->LineTo(r.Right - 1, r.Top);
    // The dark edges go on from the pen position at the top right corner. LineTo leaves out its
    // end pixel, so the last call runs to Left - 1 to cover the bottom left corner, which the
    // highlight line had started on.
    c->Pen()->SetColor(cl3DDkShadow);
    c->LineTo(r.Right - 1, r.Bottom - 1);
    c->LineTo(r.Left - 1, r.Bottom - 1);
}

/// A small arrow in the middle of `r`, pointing up or down.
void PaintArrow(TCanvas* c, const TRect& r, bool up, TColor color, int shift)
{
    // The half width of the arrow is a quarter of the shorter side, but at least 2: a 17 by 20
    // face gives 17 / 4 = 4, so an arrow 8 wide and 4 high.
    const int size = std::max(2, std::min(r.Width(), r.Height()) / 4);
    const int cx = (r.Left + r.Right) / 2 + shift, cy = (r.Top + r.Bottom) / 2 + shift;
    c->Pen()->SetColor(color);
    c->Brush()->SetColor(color);
    if (up)
        c->Polygon({{cx - size, cy + size / 2}, {cx + size, cy + size / 2}, {cx, cy - size / 2}});
    else
        c->Polygon({{cx - size, cy - size / 2}, {cx + size, cy - size / 2}, {cx, cy + size / 2}});
}

} // namespace

// Works out the rectangle left to the edit text and stores it with SetTextRect. PaintWindow reads
// it back through TextRect and clips it out of its painting, so whatever is painted around the
// text must have its room taken off here. With a width of 100, a height of 20 and grid lines of 1,
// a plain editor gets (3, 1, 96, 19); a right strip of 17 moves the right side to 79.
void TMInplaceEdit::BoundsChanged()
{
    const int bottomLine = FMGrid && FMGrid->ShowHorizontalLine() ? FMGrid->GridLineSize() : 0;
    const int rightLine = FMGrid && FMGrid->ShowVerticalLine() ? FMGrid->GridLineSize() : 0;
    TRect r(3, 1, Width() - rightLine - 3, Height() - bottomLine);
    if (FBorderMode) {
        r.Left += FBorderWidths.Left;
        r.Top += FBorderWidths.Top;
        r.Right -= FBorderWidths.Right;
        r.Bottom -= FBorderWidths.Bottom;
    }
    if (InMultiLine()) {
        int top, bottom;
        LineBand(top, bottom);
        // The band's bottom is measured from the same start as its top, so the start is kept
        // before r.Top moves. The bottom is only ever pulled up, so a band reaching past the cell
        // stays inside the border and grid line.
        const int oldTop = r.Top;
        r.Top += top;
        if (oldTop + bottom < r.Bottom)
            r.Bottom = oldTop + bottom;
    }
    if (HasRightStrip())
        r.Right -= FButtonWidth;
    else if (FEditStyle == mesLeftCheck)
        r.Left += FButtonWidth;
    SetTextRect(r);
}

// Paints each line of the cell except the edited one, which only moves top down by its height. The
// line heights must be current, which PaintWindow sees to with ComputeTextLineHeights.
void TMInplaceEdit::PaintOtherLines(TCanvas* Canvas, const TRect& R, int Edited)
{
    const int col = FMGrid->GetSelCol(), row = FMGrid->GetSelRow();
    const int saved = FMGrid->FCurrentTextLine;
    int top = R.Top;
    for (int line = 0; line < FMGrid->LinesPerRow(); ++line) {
        const int h = FMGrid->TextLineHeight(line);
        if (line == Edited) {
            top += h;
            continue;
        }
        // The grid calls below take a column and row but no line; the line is handed over through
        // this shared grid field, which is put back after the loop.
        FMGrid->FCurrentTextLine = line;
        TColor bg = FMGrid->BackgroundColor(false), fg = FMGrid->ForegroundColor(false);
        // The canvas keeps its font between rounds, so each line starts again from the grid's
        // font. The order matters: DoChangeFont may alter the colour, so it is read back, and
        // DoGetColors then has the last word on both colours.
        Canvas->Font()->Assign(FMGrid->Font());
        Canvas->Font()->SetColor(fg);
        FMGrid->DoChangeFont(col, row, Canvas->Font());
        fg = Canvas->Font()->Color();
        FMGrid->DoGetColors(col, row, bg, fg, false);
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(bg);
        Canvas->Font()->SetColor(fg);
        TRect lr(R.Left, top, R.Right, top + h);
        Canvas->FillRect(lr);
        AnsiString text;
        FMGrid->DoGetText(col, row, text);
        TMAlignment al = maLeftTop;
        FMGrid->DoGetAlignment(col, row, al);
        const int tw = Canvas->TextWidth(text);
        const int offset = al == maRightBottom ? R.Width() - tw - 4 : al == maCenter ? (R.Width() - tw) / 2 - 1 : 2;
        lr.Left += 1;
        Canvas->Brush()->SetStyle(bsClear);
        Canvas->TextRect(lr, lr.Left + offset, lr.Top + 1, text);
        Canvas->Brush()->SetStyle(bsSolid);
        top += h;
    }
    FMGrid->FCurrentTextLine = saved;
}

// Needs a grid; PaintWindow returns earlier when there is none. R is the edited line's band in a
// cell of several lines, otherwise the area inside the border.
void TMInplaceEdit::PaintStrip(TCanvas* Canvas, const TRect& R, int Edited)
{
    if (FEditStyle < mesButton || FEditStyle > mesLeftCheck)
        return;
    const bool aero = FMGrid && FMGrid->ControlDrawStyle() == kvrcdsAero;
    TRect b(R.Right - FButtonWidth, R.Top, R.Right, R.Bottom);
    if (FEditStyle == mesLeftCheck)
        b = TRect(R.Left, R.Top, R.Left + FButtonWidth, R.Bottom);
    const int saved = FMGrid->FCurrentTextLine;
    // Makes the edited line current while the strip asks the grid for its colour or has it paint
    // the check box.
    if (InMultiLine())
        FMGrid->FCurrentTextLine = Edited;
    if (IsCheck()) {
        Canvas->Brush()->SetColor(FMGrid->BackgroundColor(false));
        Canvas->FillRect(b);
        FMGrid->DoPaintCheckbox(Canvas, b, FMGrid->GetSelCol(), FMGrid->GetSelRow(), FChecked, FTriState,
                                !FEditable, FPressed);
    } else if (aero)
        PaintAeroStrip(Canvas, b);
    else
        PaintClassicStrip(Canvas, b, R);
    Canvas->Brush()->SetStyle(bsSolid);
    FMGrid->FCurrentTextLine = saved;
}

void TMInplaceEdit::PaintAeroStrip(TCanvas* Canvas, const TRect& b)
{
    TRect fb = b;
    // The face stops one pixel short at the right and bottom. A strip from 0 to 21 gives a face
    // from 0 to 20, which the up and down buttons split at 10.
    fb.Right -= 1;
    fb.Bottom -= 1;
    const TColor fill = FMGrid->BackgroundColor(false);
    const TColor glyph = FEditable ? clBlack : FMGrid->AeroColorDisabledText();
    auto face = [&](bool pressed) {
        return pressed ? FMGrid->AeroColorFocusFrame() : FMGrid->AeroColorDisabledBk();
    };
    if (FEditStyle == mesUpDown) {
        const int mid = (fb.Top + fb.Bottom) / 2;
        const TRect up(fb.Left, fb.Top, fb.Right, mid), down(fb.Left, mid, fb.Right, fb.Bottom);
        // FLowerHalf only counts while FPressed is set, so at most one half looks pressed.
        const TColor upFace = face(FPressed && !FLowerHalf), downFace = face(FPressed && FLowerHalf);
        TKVRComboBox::PaintFunctionBtn(Canvas, up, TKVRComboBox::fbsUpArrow, fill, upFace, upFace, glyph, 1,
                                       true, true, true, true);
        TKVRComboBox::PaintFunctionBtn(Canvas, down, TKVRComboBox::fbsDownArrow, fill, downFace, downFace,
                                       glyph, 1, true, true, true, true);
    } else {
        const auto symbol = FEditStyle == mesButton ? TKVRComboBox::fbsDots : TKVRComboBox::fbsDownArrow;
        TKVRComboBox::PaintFunctionBtn(Canvas, fb, symbol, fill, face(FPressed), face(FPressed), glyph, 1, true,
                                       true, true, true);
    }
}

void TMInplaceEdit::PaintClassicStrip(TCanvas* Canvas, const TRect& b, const TRect& R)
{
    if (FEditStyle == mesButton) {
        PaintClassicButton(Canvas, b, FPressed);
        // Three square dots, each an eighth of the height and one dot apart. At height 24 and
        // strip width 17 the side is 3, and the dots start 1, 7 and 13 pixels from the strip's
        // left edge.
        const int s = std::max(1, R.Height() / 8);
        const int shift = FPressed ? 1 : 0;
        const int x0 = b.Left + (b.Width() - s) / 2 + shift, y0 = b.Top + (R.Height() - s) / 2 + shift;
        Canvas->Brush()->SetColor(clBlack);
        for (int k = -1; k <= 1; ++k)
            Canvas->FillRect(TRect(x0 + 2 * s * k, y0, x0 + 2 * s * k + s, y0 + s));
    } else if (FEditStyle == mesUpDown) {
        // An odd height gives its spare pixel to the lower button: 21 splits into 10 and 11.
        const int mid = (R.Top + R.Bottom) / 2;
        const TRect up(b.Left, b.Top, b.Right, mid), down(b.Left, mid, b.Right, b.Bottom);
        const bool upPressed = FPressed && !FLowerHalf, downPressed = FPressed && FLowerHalf;
        PaintClassicButton(Canvas, up, upPressed);
        PaintArrow(Canvas, up, true, clBlack, upPressed ? 1 : 0);
        PaintClassicButton(Canvas, down, downPressed);
        PaintArrow(Canvas, down, false, clBlack, downPressed ? 1 : 0);
    } else {
        // The combo arrow; without a list or calendar behind it, it is inactive.
        const bool pressed = FActiveList && FPressed;
        PaintClassicButton(Canvas, b, pressed);
        PaintArrow(Canvas, b, false, FActiveList ? clBlack : clGrayText, pressed ? 1 : 0);
    }
}

// Paints from the outside in: background, grid lines, cell border, other text lines, then the
// strip. Each finished part is taken out of the clip region, so later and larger fills cannot
// cover it; changing the order would let them.
void TMInplaceEdit::PaintWindow(HDC DC)
{
    TCanvas* canvas = TCanvas::FromHandle(DC);
    const int bottomLine = FMGrid && FMGrid->ShowHorizontalLine() ? FMGrid->GridLineSize() : 0;
    const int rightLine = FMGrid && FMGrid->ShowVerticalLine() ? FMGrid->GridLineSize() : 0;
    const TColor lineColor = FMGrid ? FMGrid->GridLineColor() : clBtnFace;
    const int w = Width(), h = Height();
    int edited = 0;
    if (InMultiLine()) {
        // Must come before PaintOtherLines, which reads the height of each line.
        FMGrid->ComputeTextLineHeights();
        edited = FMGrid->GetEditedLine(FMGrid->GetSelCol(), FMGrid->GetSelRow());
    }
    // The edit control's text lies under this layer: it keeps its own rectangle.
    const TRect tr = TextRect();
    ExcludeClipRect(DC, tr.Left, tr.Top, tr.Right, tr.Bottom);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(TRect(0, 0, w, h));
    canvas->Brush()->SetColor(lineColor);
    if (rightLine > 0) {
        canvas->FillRect(TRect(w - rightLine, 0, w, h));
        ExcludeClipRect(DC, w - rightLine, 0, w, h);
    }
    if (bottomLine > 0) {
        canvas->FillRect(TRect(0, h - bottomLine, w, h));
        ExcludeClipRect(DC, 0, h - bottomLine, w, h);
    }
    // Everything below calls the grid. Without one, only the background is filled, as both line
    // widths are then 0.
    if (w <= 0 || h <= 0 || !FMGrid)
        return;
    // This still includes the grid lines, which only the clip region protects. The strip is
    // therefore laid out from the outer right edge, and a right grid line covers its last pixels.
    TRect r(0, 0, w, h);
    // The border is painted over the whole area first; then each side with a width is clipped out
    // and r shrinks past it. The comma keeps both steps under the one condition.
    if (FBorderMode) {
        FMGrid->DoPaintCellBorder(canvas, r, FMGrid->Color());
        const TRect& bw = FBorderWidths;
        if (bw.Left > 0)
            ExcludeClipRect(DC, r.Left, r.Top, r.Left + bw.Left, r.Bottom), r.Left += bw.Left;
        if (bw.Top > 0)
            ExcludeClipRect(DC, r.Left, r.Top, r.Right, r.Top + bw.Top), r.Top += bw.Top;
        if (bw.Right > 0)
            ExcludeClipRect(DC, r.Right - bw.Right, r.Top, r.Right, r.Bottom), r.Right -= bw.Right;
        if (bw.Bottom > 0)
            ExcludeClipRect(DC, r.Left, r.Bottom - bw.Bottom, r.Right, r.Bottom), r.Bottom -= bw.Bottom;
    }
    if (InMultiLine()) {
        PaintOtherLines(canvas, r, edited);
        int top, bottom;
        LineBand(top, bottom);
        const int bandTop = r.Top + top, bandBottom = std::min(r.Bottom, r.Top + bottom);
        // Both exclusions use the old top and bottom of r, so they come before r is narrowed to
        // the band. With r from 0 to 48 and a band from 16 to 32, the strip can then paint only
        // between 16 and 32.
        ExcludeClipRect(DC, r.Left, r.Top, r.Right, bandTop);
        ExcludeClipRect(DC, r.Left, bandBottom, r.Right, r.Bottom);
        r.Top = bandTop;
        r.Bottom = bandBottom;
    }
    PaintStrip(canvas, r, edited);
}
