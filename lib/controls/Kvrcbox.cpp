/*
 * Paints button faces, edges, glyphs, tree lines and text straight onto a canvas, and finds the
 * background colour a control stands on. PaintFunctionBtn ties the pieces together: it fits the
 * corner roundness to the size, fills the face, lets the edge, ellipse or tree painter draw the
 * surroundings, and hands the rectangle left inside to the glyph painter. Glyphs are sized as
 * percentages of that rectangle, and several are built from diagonal bands. The shared state is
 * the canvas pen and brush, which some painters put back and the small helpers leave changed.
 */
#include "lib/controls/Kvrcbox.h"

#include <algorithm>

#include "lib/foundation/Juvtools.h"

namespace {

using Sym = TKVRComboBox::TKVRFunctionBtnSymbol;

/// A pen set up as the painters use it: solid, width 1, copy mode.
void SolidPen(TCanvas* canvas, TColor color)
{
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetWidth(1);
    canvas->Pen()->SetMode(pmCopy);
    canvas->Pen()->SetColor(color);
}

// LineTo leaves out its end pixel, so a line one pixel long sets exactly (x, y). The span helpers
// below go one past their last pixel for the same reason.
void Dot(TCanvas* canvas, int x, int y)
{
    canvas->MoveTo(x, y);
    canvas->LineTo(x + 1, y);
}

/// Columns a..b (inclusive) of row y, drawn from a toward b.
void HSpan(TCanvas* canvas, int y, int a, int b)
{
    if (a <= b) {
        canvas->MoveTo(a, y);
        canvas->LineTo(b + 1, y);
    }
}

/// Columns from `from` down to `to` (inclusive) of row y, drawn right to left.
void HSpanBack(TCanvas* canvas, int y, int from, int to)
{
    if (from >= to) {
        canvas->MoveTo(from, y);
        canvas->LineTo(to - 1, y);
    }
}

void VSpan(TCanvas* canvas, int x, int a, int b)
{
    if (a <= b) {
        canvas->MoveTo(x, a);
        canvas->LineTo(x, b + 1);
    }
}

// Drawn from the bottom up, which matters with a dashed or dotted pen, as the pattern begins at
// the starting point.
void VSpanBack(TCanvas* canvas, int x, int from, int to)
{
    if (from >= to) {
        canvas->MoveTo(x, from);
        canvas->LineTo(x, to - 1);
    }
}

/// Fills `r` with `color` through the brush.
void Fill(TCanvas* canvas, const TRect& r, TColor color)
{
    if (r.IsEmpty())
        return;
    canvas->Brush()->SetColor(color);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(r);
}

bool IsRadio(Sym s) { return s == TKVRComboBox::fbsRadioChoosen || s == TKVRComboBox::fbsRadioUnchoosen; }

bool IsTree(Sym s)
{
    return s == TKVRComboBox::fbsTreeBranch || s == TKVRComboBox::fbsTreeCollapsed ||
           s == TKVRComboBox::fbsTreeExpanded;
}

// Moves in just the sides that have an edge, so an open side keeps its full extent. In a small
// rectangle the result may turn out empty or inverted, which the callers have to check.
void InsetSides(TRect& r, int by, bool left, bool top, bool right, bool bottom)
{
    if (left)
        r.Left += by;
    if (top)
        r.Top += by;
    if (right)
        r.Right -= by;
    if (bottom)
        r.Bottom -= by;
}

// The mark is 3e wide and 2e high: a short falling stroke in an e square, then a rising stroke in
// a 2e square, meeting at the bottom. A 13 x 13 rectangle gives e = 2 and thickness 3, with the
// strokes spanning columns 3 to 5 and 5 to 9 and their meeting point at row 8.
void PaintCheckMark(TCanvas* canvas, const TRect& d, TColor glyph)
{
    const int w = d.Width(), h = d.Height();
    const int t = TKVRComboBox::ComputeDiagWidth(d, 25);
    const int e = TKVRComboBox::ComputeSquareEdgeLen(w, h, 20);
    if (e <= 0)
        return;
    TRect l2, l1;
    l2.Top = d.Top + (h - 2 * e) / 2;
    l2.Bottom = l2.Top + 2 * e;
    l1.Left = d.Left + (w - 3 * e) / 2;
    l1.Right = l1.Left + e;
    l1.Bottom = l2.Bottom;
    l1.Top = l1.Bottom - e;
    l2.Left = l1.Right;
    l2.Right = l2.Left + 2 * e;
    TKVRComboBox::DrawDiagBand(canvas, glyph, l1, t, false);
    TKVRComboBox::DrawDiagBand(canvas, glyph, l2, t, true);
}

void PaintTriStateMark(TCanvas* canvas, const TRect& d, TColor glyph)
{
    TRect r = d;
    const int dx = TKVRComboBox::ScaleDist(10, d.Width()), dy = TKVRComboBox::ScaleDist(10, d.Height());
    if (dx > 0) {
        r.Left += dx;
        r.Right -= dx;
    }
    if (dy > 0) {
        r.Top += dy;
        r.Bottom -= dy;
    }
    Fill(canvas, r, glyph);
}

/// An arrow head of two diagonal bands, pointing sideways (left or right) or up or down.
void PaintArrowHead(TCanvas* canvas, const TRect& d, TColor glyph, bool sideways, bool pointsBack)
{
    // `pointsBack` means left or up. The two bands lie in e squares on either side of the centre
    // line and slope opposite ways, so that they meet at the tip: for a left arrow the upper one
    // rises and the lower one falls. A 12 x 12 rectangle gives e = 3 and thickness 1, with squares
    // at columns 4 to 7, rows 3 to 6 and 6 to 9.
    const int w = d.Width(), h = d.Height();
    const int t = TKVRComboBox::ComputeDiagWidth(d, 16);
    const int e = TKVRComboBox::ComputeSquareEdgeLen(w, h, 30);
    if (e <= 0)
        return;
    if (sideways) {
        const int left = d.Left + (w - e) / 2;
        const int mid = (d.Top + d.Bottom) / 2;
        const TRect upper(left, mid - e, left + e, mid), lower(left, mid, left + e, mid + e);
        TKVRComboBox::DrawDiagBand(canvas, glyph, upper, t, pointsBack);
        TKVRComboBox::DrawDiagBand(canvas, glyph, lower, t, !pointsBack);
    } else {
        const int top = d.Top + (h - e) / 2;
        const int cx = (d.Left + d.Right) / 2;
        const TRect lh(cx - e, top, cx, top + e), rh(cx, top, cx + e, top + e);
        TKVRComboBox::DrawDiagBand(canvas, glyph, lh, t, pointsBack);
        TKVRComboBox::DrawDiagBand(canvas, glyph, rh, t, !pointsBack);
    }
}

void PaintXCross(TCanvas* canvas, const TRect& d, TColor glyph)
{
    const int t = TKVRComboBox::ComputeDiagWidth(d, 20);
    const int e = TKVRComboBox::ComputeSquareEdgeLen(d.Width(), d.Height(), 80);
    const int l = (d.Left + d.Right - e) / 2, tp = (d.Top + d.Bottom - e) / 2;
    const TRect s(l, tp, l + e, tp + e);
    TKVRComboBox::DrawDiagBand(canvas, glyph, s, t, true);
    TKVRComboBox::DrawDiagBand(canvas, glyph, s, t, false);
}

void PaintDots(TCanvas* canvas, const TRect& d, TColor glyph)
{
    const int w = d.Width(), h = d.Height();
    const int g = TKVRComboBox::ScaleDist(40, w);
    const int dw = TKVRComboBox::ScaleDist(20, w), dh = TKVRComboBox::ScaleDist(20, h);
    // With a side under 5 pixels, 20 percent rounds to 0 and nothing is drawn. A width of 20 gives
    // dots 4 wide at steps of 8, so 4 pixels stay free between them.
    if (g == 0 || dw == 0 || dh == 0)
        return;
    const int l = (d.Left + d.Right - dw) / 2, tp = (d.Top + d.Bottom - dh) / 2;
    for (int dx : {-g, 0, g})
        Fill(canvas, TRect(l + dx, tp, l + dx + dw, tp + dh), glyph);
}

/// The corner roundness (0..2) that fits a w x h button with the given sides framed.
int FittingRoundness(int roundness, int w, int h, bool left, bool top, bool right, bool bottom)
{
    const int n = std::clamp(roundness, 0, 2);
    const int sidesH = int(left) + int(right), sidesV = int(top) + int(bottom);
    // Least sizes for roundness 1 and 2. Between two framed sides they are 3 and 5 pixels, so that
    // an edge keeps at least one pixel between its corners: a 4 x 20 button framed all round gets
    // 1 instead of 2, and a 2 x 20 one gets 0.
    const int minW1 = sidesH == 2 ? 3 : sidesH == 1 ? 2 : 1, minW2 = sidesH == 2 ? 5 : sidesH == 1 ? 3 : 1;
    const int minH1 = sidesV == 2 ? 3 : sidesV == 1 ? 2 : 1, minH2 = sidesV == 2 ? 5 : sidesV == 1 ? 3 : 1;
    if (w < minW1 || h < minH1)
        return 0;
    if ((w < minW2 || h < minH2) && n == 2)
        return 1;
    return n;
}

/// The square centred in `rect`; the strips beside it are filled with `outer` unless clNone.
TRect SquareBox(TCanvas* canvas, const TRect& rect, TColor outer)
{
    const int w = rect.Width(), h = rect.Height();
    TRect b = rect;
    if (w > h) {
        b.Left += (w - h) / 2;
        b.Right = b.Left + h;
        if (outer != clNone) {
            Fill(canvas, TRect(rect.Left, rect.Top, b.Left, rect.Bottom), outer);
            Fill(canvas, TRect(b.Right, rect.Top, rect.Right, rect.Bottom), outer);
        }
    } else if (h > w) {
        b.Top += (h - w) / 2;
        b.Bottom = b.Top + w;
        if (outer != clNone) {
            Fill(canvas, TRect(rect.Left, rect.Top, rect.Right, b.Top), outer);
            Fill(canvas, TRect(rect.Left, b.Bottom, rect.Right, rect.Bottom), outer);
        }
    }
    return b;
}

// A collapsed tree node shares the right arrow and an expanded one the down arrow. Symbols not
// named here, such as an unchosen radio button, have no glyph; their look comes from the frame and
// the fill.
void PaintGlyph(TCanvas* canvas, Sym symbol, const TRect& d, TColor glyph)
{
    switch (symbol) {
    case TKVRComboBox::fbsCheckboxChecked: PaintCheckMark(canvas, d, glyph); return;
    case TKVRComboBox::fbsCheckboxTriState: PaintTriStateMark(canvas, d, glyph); return;
    case TKVRComboBox::fbsRadioChoosen: TKVRComboBox::PaintEllipse(canvas, d, clNone, glyph, glyph); return;
    case TKVRComboBox::fbsLeftArrow:
    case TKVRComboBox::fbsRightArrow:
    case TKVRComboBox::fbsTreeCollapsed:
        PaintArrowHead(canvas, d, glyph, true, symbol == TKVRComboBox::fbsLeftArrow);
        return;
    case TKVRComboBox::fbsUpArrow:
    case TKVRComboBox::fbsDownArrow:
    case TKVRComboBox::fbsTreeExpanded:
        PaintArrowHead(canvas, d, glyph, false, symbol == TKVRComboBox::fbsUpArrow);
        return;
    case TKVRComboBox::fbsXCross: PaintXCross(canvas, d, glyph); return;
    case TKVRComboBox::fbsDots: PaintDots(canvas, d, glyph); return;
    default: return; // no glyph
    }
}

} // namespace

// Climbs the parent chain, starting above the control itself, until a panel with its own
// background or a form supplies the colour. When none does, the result is false and `color` keeps
// the caller's value.
bool TKVRComboBox::GetColorOfControlsParent(TColor& color, const TControl* control)
{
    if (!control)
        return false;
    for (const TControl* p = control->Parent(); p; p = p->Parent()) {
        // A panel that shows its parent's background (the default) is passed over: the control
        // stands on what the panel shows, not on the panel's own colour.
        const auto* panel = dynamic_cast<const TPanel*>(p);
        const bool ownBackground = panel && !panel->ParentBackground();
        // Tested before TPanel so that a TKVRPanel with IgnoreAsParentColor is passed over here
        // and the search goes on to its parent.
        if (IsNameOfObjectParentClass(p, "TKVRPanel", true)) {
            const auto* kvr = dynamic_cast<const TKVRPanel*>(p);
            if (ownBackground && !(kvr && kvr->IgnoreAsParentColor())) {
                color = p->Color();
                return true;
            }
        } else if (IsNameOfObjectParentClass(p, "TPanel", true)) {
            if (ownBackground) {
                color = p->Color();
                return true;
            }
        } else if (IsNameOfObjectParentClass(p, "TCustomForm", true)) {
            color = p->Color();
            return true;
        }
    }
    return false;
}

namespace {

/// The last pixel row and column of a control's rectangle, its corner roundness (0, 1, 2 or more)
/// and which sides have an edge.
struct TEdgeBox {
    int x0, x1, y0, y1, n;
    bool left, top, right, bottom;
};

/// The bottom row and right column set aside (painted in the corner colour, unless clNone);
/// returns the rectangle left for the edges.
TRect ReserveEdgeLines(TCanvas* canvas, const TRect& rect, TColor cornerColor, bool bottomRow,
                       bool rightColumn)
{
    TRect r = rect;
    if (cornerColor != clNone && (bottomRow || rightColumn)) {
        SolidPen(canvas, cornerColor);
        if (bottomRow) {
            canvas->MoveTo(r.Left, r.Bottom - 1);
            canvas->LineTo(r.Right, r.Bottom - 1);
        }
        if (rightColumn) {
            canvas->MoveTo(r.Right - 1, r.Top);
            canvas->LineTo(r.Right - 1, r.Bottom);
        }
    }
    // The strip is cut off even when it was not painted, so the edges land in the same place with
    // and without a corner colour.
    if (bottomRow)
        r.Bottom -= 1;
    if (rightColumn)
        r.Right -= 1;
    return r;
}

/// The pixels outside the rounded corners where two edges meet: one for roundness 1, three beyond.
void PaintCornerDots(TCanvas* canvas, const TEdgeBox& b)
{
    // At roundness 2 the three dots form an L at the corner, and PaintFrameEdges draws its
    // diagonal just inside them, so the two must change together.
    const int x0 = b.x0, x1 = b.x1, y0 = b.y0, y1 = b.y1;
    const bool tl = b.left && b.top, tr = b.top && b.right, br = b.right && b.bottom, bl = b.bottom && b.left;
    if (b.n == 1) {
        if (tl)
            Dot(canvas, x0, y0);
        if (tr)
            Dot(canvas, x1, y0);
        if (br)
            Dot(canvas, x1, y1);
        if (bl)
            Dot(canvas, x0, y1);
        return;
    }
    if (tl) {
        Dot(canvas, x0, y0);
        Dot(canvas, x0 + 1, y0);
        Dot(canvas, x0, y0 + 1);
    }
    if (tr) {
        Dot(canvas, x1 - 1, y0);
        Dot(canvas, x1, y0);
        Dot(canvas, x1, y0 + 1);
    }
    if (br) {
        Dot(canvas, x1, y1 - 1);
        Dot(canvas, x1, y1);
        Dot(canvas, x1 - 1, y1);
    }
    if (bl) {
        Dot(canvas, x0 + 1, y1);
        Dot(canvas, x0, y1);
        Dot(canvas, x0, y1 - 1);
    }
}

/// The edges clockwise from the top, each followed by the rounding of the corner it ends in.
void PaintFrameEdges(TCanvas* canvas, const TEdgeBox& b)
{
    const int x0 = b.x0, x1 = b.x1, y0 = b.y0, y1 = b.y1, n = b.n;
    const bool tl = b.left && b.top, tr = b.top && b.right, br = b.right && b.bottom, bl = b.bottom && b.left;
    // nOf is the number of pixels skipped where an edge begins, fOf the distance from the last
    // pixel at which it stops. For a top edge from 0 to 9 with both sides framed, roundness 0
    // draws 0 to 8 and leaves 9 to the right edge. Roundness 1 draws 1 to 7 plus the dot at 8.
    // Roundness 2 draws 2 to 6, the dot at 7 and one at 8 in the next row.
    auto nOf = [n](bool side) { return !side || n == 0 ? 0 : (n == 1 ? 1 : 2); };
    auto fOf = [n](bool side) { return !side || n == 0 ? 1 : (n == 1 ? 2 : 3); };
    if (b.top)
        HSpan(canvas, y0, x0 + nOf(b.left), x1 - fOf(b.right));
    if (tr && n == 1)
        Dot(canvas, x1 - 1, y0);
    if (tr && n >= 2) {
        Dot(canvas, x1 - 2, y0);
        Dot(canvas, x1 - 1, y0 + 1);
    }
    if (b.right)
        VSpan(canvas, x1, y0 + nOf(b.top), y1 - fOf(b.bottom));
    if (br && n == 1)
        Dot(canvas, x1, y1 - 1);
    if (br && n >= 2) {
        Dot(canvas, x1, y1 - 2);
        Dot(canvas, x1 - 1, y1 - 1);
    }
    if (b.bottom)
        HSpanBack(canvas, y1, x1 + 1 - fOf(b.right), x0 + nOf(b.left) + 1);
    if (bl && n == 1)
        Dot(canvas, x0 + 1, y1);
    if (bl && n >= 2) {
        Dot(canvas, x0 + 2, y1);
        Dot(canvas, x0 + 1, y1 - 1);
    }
    if (b.left)
        VSpanBack(canvas, x0, y1 + 1 - fOf(b.bottom), y0 + nOf(b.top) + 1);
    if (tl && n == 1)
        Dot(canvas, x0, y0 + 1);
    if (tl && n >= 2) {
        Dot(canvas, x0, y0 + 2);
        Dot(canvas, x0 + 1, y0 + 1);
    }
}

} // namespace

// Roundness is taken as given; PaintFunctionBtn fits it to the size beforehand. Pen mode, style
// and colour are restored, while the width is left at 1 whatever it was.
void TKVRComboBox::PaintControlEdges(TCanvas* canvas, const TRect& rect, TColor cornerColor, TColor frameColor,
                                     int roundness, bool reserveBottomRow, bool reserveRightColumn, bool left,
                                     bool top, bool right, bool bottom, TPenStyle penStyle)
{
    TPen* pen = canvas->Pen();
    const TPenMode keepMode = pen->Mode();
    const TPenStyle keepStyle = pen->Style();
    const TColor keepColor = pen->Color();

    const TRect r = ReserveEdgeLines(canvas, rect, cornerColor, reserveBottomRow, reserveRightColumn);
    const TEdgeBox box{r.Left, r.Right - 1, r.Top, r.Bottom - 1, roundness, left, top, right, bottom};
    if (cornerColor != clNone && roundness > 0) {
        SolidPen(canvas, cornerColor);
        PaintCornerDots(canvas, box);
    }
    if (frameColor != clNone && (left || top || right || bottom)) {
        pen->SetMode(pmCopy);
        pen->SetWidth(1);
        pen->SetStyle(penStyle);
        pen->SetColor(frameColor);
        PaintFrameEdges(canvas, box);
    }

    pen->SetMode(keepMode);
    pen->SetStyle(keepStyle);
    pen->SetColor(keepColor);
    pen->SetWidth(1);
}

void TKVRComboBox::PaintFunctionBtn(TCanvas* canvas, const TRect& rect, TKVRFunctionBtnSymbol symbol,
                                    TColor outerColor, TColor frameColor, TColor fillColor, TColor glyphColor,
                                    int roundness, bool left, bool top, bool right, bool bottom)
{
    const int w = rect.Width(), h = rect.Height();
    if (w < 1 || h < 1)
        return;
    const int n = FittingRoundness(roundness, w, h, left, top, right, bottom);

    TBrush* brush = canvas->Brush();
    const TColor keepBrush = brush->Color();
    const TBrushStyle keepBrushStyle = brush->Style();

    // Check boxes and radio buttons are square, centred, the rest filled with the outer colour.
    const bool square = symbol >= fbsCheckboxChecked && symbol <= fbsRadioUnchoosen;
    const TRect b = square ? SquareBox(canvas, rect, outerColor) : rect;

    if (fillColor != clNone && !IsRadio(symbol) && !b.IsEmpty()) {
        TRect face = b;
        // With rounded corners the face stays clear of the frame line, so the fill does not show
        // outside the rounding.
        if (!IsTree(symbol) && n > 0 && frameColor != clNone)
            InsetSides(face, 1, left, top, right, bottom);
        Fill(canvas, face, fillColor);
    }

    // Stays empty for fbsTreeBranch, which makes the size test below skip the glyph.
    TRect d;
    if (IsTree(symbol)) {
        // The gap of 80 matches the glyph box: in a 20 x 20 node the branches reach 2 pixels in
        // from the sides and the 16 pixel box starts at 2.
        PaintTreeBranches(canvas, b, frameColor, symbol == fbsTreeBranch ? 0 : 80, left, top, right, bottom);
        if (symbol != fbsTreeBranch) {
            const int dw = b.Width() * 80 / 100, dh = b.Height() * 80 / 100;
            d.Left = (b.Left + b.Right - dw) / 2;
            d.Top = (b.Top + b.Bottom - dh) / 2;
            d.Right = d.Left + dw;
            d.Bottom = d.Top + dh;
        }
    } else if (IsRadio(symbol)) {
        PaintEllipse(canvas, b, outerColor, frameColor, fillColor);
        d = b;
        InsetSides(d, 3, left, top, right, bottom);
    } else {
        PaintControlEdges(canvas, b, outerColor, frameColor, n, false, false, left, top, right, bottom, psSolid);
        d = b;
        // One pixel for the edge and one of free space before the glyph.
        InsetSides(d, 2, left, top, right, bottom);
    }

    if (d.Width() > 0 && d.Height() > 0 && glyphColor != clNone)
        PaintGlyph(canvas, symbol, d, glyphColor);

    // In the VCL, setting the colour of a clear brush makes it solid, so the style goes last. The
    // pen is not saved here: glyph bands and tree lines leave it solid in their own colour.
    brush->SetColor(keepBrush);
    brush->SetStyle(keepBrushStyle);
}

void TKVRComboBox::PaintTreeBranches(TCanvas* canvas, const TRect& rect, TColor color, int gapPercent, bool left,
                                     bool top, bool right, bool bottom)
{
    if (!(left || top || right || bottom) || color == clNone || rect.IsEmpty())
        return;
    SolidPen(canvas, color);
    const int w = rect.Width(), h = rect.Height();
    const bool gap = gapPercent > 0;
    const int g = std::min(gapPercent, 100);
    // Length of one branch from the edge inward. A gap of 80 on a height of 20 leaves 20 * 20 /
    // 200 = 2; without a gap it is half the height. A gap of 100 or more gives 0, and no branch is
    // drawn.
    const int vReach = gap ? h * (100 - g) / 200 : h / 2;
    const int hReach = gap ? w * (100 - g) / 200 : w / 2;
    const int cx = (rect.Left + rect.Right) / 2, cy = (rect.Top + rect.Bottom) / 2;
    // Drawn as one line, since two halves of an odd height would leave the middle pixel out: with
    // 5 rows they cover 0, 1, 4 and 3.
    if (top && bottom && !gap) {
        canvas->MoveTo(cx, rect.Top);
        canvas->LineTo(cx, rect.Bottom);
    } else if (vReach > 0) {
        if (top) {
            canvas->MoveTo(cx, rect.Top);
            canvas->LineTo(cx, rect.Top + vReach);
        }
        if (bottom) {
            canvas->MoveTo(cx, rect.Bottom - 1);
            canvas->LineTo(cx, rect.Bottom - 1 - vReach);
        }
    }
    if (left && right && !gap) {
        canvas->MoveTo(rect.Left, cy);
        canvas->LineTo(rect.Right, cy);
    } else if (hReach > 0) {
        if (left) {
            canvas->MoveTo(rect.Left, cy);
            canvas->LineTo(rect.Left + hReach, cy);
        }
        if (right) {
            canvas->MoveTo(rect.Right - 1, cy);
            canvas->LineTo(rect.Right - 1 - hReach, cy);
        }
    }
}

void TKVRComboBox::PaintEllipse(TCanvas* canvas, const TRect& rect, TColor backgroundColor, TColor penColor,
                                TColor brushColor)
{
    if (rect.IsEmpty())
        return;
    TPen* pen = canvas->Pen();
    TBrush* brush = canvas->Brush();
    const TPenMode keepMode = pen->Mode();
    const TPenStyle keepStyle = pen->Style();
    const TColor keepPen = pen->Color();
    const TColor keepBrush = brush->Color();
    const TBrushStyle keepBrushStyle = brush->Style();
    if (backgroundColor != clNone)
        Fill(canvas, rect, backgroundColor);
    if (penColor != clNone || brushColor != clNone) {
        // A colour given as clNone is left unpainted: a clear pen or brush.
        SolidPen(canvas, penColor);
        if (penColor == clNone)
            pen->SetStyle(psClear);
        brush->SetColor(brushColor);
        brush->SetStyle(brushColor == clNone ? bsClear : bsSolid);
        canvas->Ellipse(rect);
    }
    pen->SetMode(keepMode);
    pen->SetStyle(keepStyle);
    pen->SetColor(keepPen);
    pen->SetWidth(1);
    brush->SetColor(keepBrush);
    brush->SetStyle(keepBrushStyle);
}

// Nested closed outlines, each one pixel farther out, add up to a solid band; step 0 is the bare
// diagonal. For a rising band in (0, 0, 4, 4), step 1 goes (-1, 4), (4, -1), (5, 0), (0, 5) and
// back. The band thus reaches `thickness` - 1 pixels past the rectangle.
void TKVRComboBox::DrawDiagBand(TCanvas* canvas, TColor color, const TRect& r, int thickness, bool rising)
{
    SolidPen(canvas, color);
    for (int i = 0; i < thickness; ++i) {
        if (rising) {
            canvas->MoveTo(r.Left - i, r.Bottom);
            canvas->LineTo(r.Right, r.Top - i);
            canvas->LineTo(r.Right + i, r.Top);
            canvas->LineTo(r.Left, r.Bottom + i);
            canvas->LineTo(r.Left - i, r.Bottom);
        } else {
            canvas->MoveTo(r.Left - i, r.Top);
            canvas->LineTo(r.Right, r.Bottom + i);
            canvas->LineTo(r.Right + i, r.Bottom);
            canvas->LineTo(r.Left, r.Top - i);
            canvas->LineTo(r.Left - i, r.Top);
        }
    }
}

// Rounds down and is capped at 99 percent, so the result stays below the length: 10 percent of 25
// is 2. A length below 1 counts as 1, which gives 0.
int TKVRComboBox::ScaleDist(int percent, int length)
{
    return std::clamp(percent, 0, 99) * std::max(length, 1) / 100;
}

// Based on the shorter side so that the square fits both ways. Small sizes round to 0, which the
// arrow and check mark painters take as nothing to draw.
int TKVRComboBox::ComputeSquareEdgeLen(int width, int height, int percent)
{
    const int m = std::min(width, height);
    return m <= 0 ? 0 : std::clamp(percent, 0, 100) * m / 100;
}

int TKVRComboBox::ComputeDiagWidth(const TRect& rect, int percent)
{
    const int m = std::max(std::min(rect.Width(), rect.Height()), 1);
    return std::max(percent * m / 100, 1);
}

// `width` and `height` go in as the space available and come out as the size needed, measured with
// the font selected in the canvas. With `wordWrap` the incoming width is where lines break, so it
// must be set before the call. Empty text gives 0 x 0 and false.
bool TKVRComboBox::CalcTextRectSize(TCanvas* canvas, const AnsiString& text, int& width, int& height,
                                    bool wordWrap, bool showPrefix)
{
    if (text.empty()) {
        width = 0;
        height = 0;
        return false;
    }
    TRect r(0, 0, std::max(width, 1), std::max(height, 1));
    unsigned flags = DT_CALCRECT | DT_EXPANDTABS;
    if (wordWrap)
        flags |= DT_WORDBREAK;
    if (!showPrefix)
        flags |= DT_NOPREFIX;
    DrawText(canvas->Handle(), text, int(text.size()), &r, flags);
    width = r.Width();
    height = r.Height();
    return width > 0 && height > 0;
}

// The result tells that text was handed to DrawText, not that it fitted. Font, colour and
// background come from the canvas as the caller has set them.
bool TKVRComboBox::PaintTextInRect(TCanvas* canvas, const AnsiString& text, const TRect& rect, bool wordWrap,
                                   bool showPrefix)
{
    if (text.empty() || rect.IsEmpty())
        return false;
    TRect r = rect;
    unsigned flags = DT_VCENTER | DT_EXPANDTABS;
    if (wordWrap)
        flags |= DT_WORDBREAK;
    if (!showPrefix)
        flags |= DT_NOPREFIX;
    DrawText(canvas->Handle(), text, int(text.size()), &r, flags);
    return true;
}
