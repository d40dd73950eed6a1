/*
 * Keeps a text page as a grid of cells and paints it onto a graphic canvas. Putting a character or
 * frame arms into a cell also flags the cell's line as used, and drawing skips lines without the
 * flag. Cells point back to their map, which is how they reach that flag and the neighbours their
 * frames join with. Joins are worked out at drawing time from the stored arms, so filling a cell
 * needs no update of the cells around it. The static helpers choose font sizes by measuring on the
 * canvas and convert between characters and pixels; drawing takes the font height as given, so it
 * must be worked out first.
 */
#include "lib/print/Mptxcanv.h"

#include <algorithm>
#include <cstdint>

// --- TMPrintChar ------------------------------------------------------------------------------

void TMPrintChar::Clear()
{
    // Map, Line and Column stay as they are, so a cleared cell keeps its place in the grid.
    Character = 0;
    Style = TFontStyles();
    LeftFrame = TopFrame = RightFrame = BottomFrame = 0;
}

bool TMPrintChar::FramesUsed() const
{
    // Arms under a character are ignored only for this cell's own drawing; GetFinalFrame of a
    // neighbour still reads them.
    return Character == 0 && (LeftFrame > 0 || TopFrame > 0 || RightFrame > 0 || BottomFrame > 0);
}

void TMPrintChar::MarkLineUsed()
{
    // A cell that is in no map has no flag to change and is simply filled. Replacing a character
    // by 0 does not make the line empty again; only the map's Clear does.
    if (Map && Line >= 0 && Line < Map->FLineCount)
        Map->FLineEmpty[size_t(Line)] = 0;
}

void TMPrintChar::PutCharacter(TFontStyles AStyle, char AChar)
{
    MarkLineUsed();
    Style = AStyle;
    // An AChar of 0 leaves the cell without a character, so arms stored earlier show again.
    Character = AChar;
}

void TMPrintChar::PutFrame(int ALeft, int ATop, int ARight, int ABottom)
{
    MarkLineUsed();
    Character = 0;
    Style = TFontStyles();
    // The maximum lets boxes overlap: a stored arm of 1 becomes 2 when a double line is put over
    // it, and a later 0 leaves it at 2.
    LeftFrame = std::max(LeftFrame, std::clamp(ALeft, 0, 2));
    TopFrame = std::max(TopFrame, std::clamp(ATop, 0, 2));
    RightFrame = std::max(RightFrame, std::clamp(ARight, 0, 2));
    BottomFrame = std::max(BottomFrame, std::clamp(ABottom, 0, 2));
}

bool TMPrintChar::GetFinalFrame(int& ALeft, int& ATop, int& ARight, int& ABottom) const
{
    // The stored arms are not changed, and the joins below read the neighbours' stored arms, so
    // the result does not depend on which cell is drawn first.
    const int l = LeftFrame, t = TopFrame, r = RightFrame, b = BottomFrame;
    int L, T, R, B;
    // Horizontal arms only: l = 1, r = 0 becomes 1 and 1, a line across the whole cell, while l =
    // 1, r = 2 keeps both kinds.
    if (t == 0 && b == 0) {
        T = B = 0;
        if (l == 0)
            L = R = r;
        else if (r == 0)
            L = R = l;
        else
            L = l, R = r;
    } else if (l == 0 && r == 0) {
        // The same for vertical arms: t = 0, b = 2 becomes 2 and 2.
        L = R = 0;
        if (t == 0)
            T = B = b;
        else if (b == 0)
            T = B = t;
        else
            T = t, B = b;
    } else {
        // With arms in both directions no half is completed, since that would turn a corner into a
        // tee.
        L = l, T = t, R = r, B = b;
    }
    // Leaving before the joins keeps a cell without arms blank even when framed cells surround it.
    if (L == 0 && T == 0 && R == 0 && B == 0) {
        ALeft = ATop = ARight = ABottom = 0;
        return false;
    }
    // A straight line takes no crossing arm from its neighbours; corners, tees and ends do.
    if (Map) {
        const bool vertical = T == B && T != 0;
        if (Column > 0 && L == 0 && !vertical)
            if (const TMPrintChar* n = Map->Chars(Column - 1, Line))
                L = n->RightFrame;
        // Tested after L may have been taken over, so the order of the joins counts. A corner with
        // R = 1 and B = 1 whose left neighbour has RightFrame 1 gets L = 1, now passes as
        // horizontal and takes no arm from above.
        const bool horizontal = L == R && L != 0;
        if (Line > 0 && T == 0 && !horizontal)
            if (const TMPrintChar* n = Map->Chars(Column, Line - 1))
                T = n->BottomFrame;
        if (Column < Map->ColCount() - 1 && R == 0 && !(T == B && T != 0))
            if (const TMPrintChar* n = Map->Chars(Column + 1, Line))
                R = n->LeftFrame;
        if (Line < Map->LineCount() - 1 && B == 0 && !(L == R && L != 0))
            if (const TMPrintChar* n = Map->Chars(Column, Line + 1))
                B = n->TopFrame;
    }
    ALeft = L, ATop = T, ARight = R, ABottom = B;
    return L > 0 || T > 0 || R > 0 || B > 0;
}

// --- TMPrintCharMap ---------------------------------------------------------------------------

TMPrintCharMap::TMPrintCharMap(int AColumns, int ALines)
    : FColCount(std::max(AColumns, 1))
    , FLineCount(std::max(ALines, 1))
{
    FChars.resize(size_t(FColCount) * size_t(FLineCount));
    FLineEmpty.assign(size_t(FLineCount), 1);
    for (int l = 0; l < FLineCount; ++l)
        for (int c = 0; c < FColCount; ++c) {
            TMPrintChar& cell = FChars[size_t(c) + size_t(l) * size_t(FColCount)];
            // The pointer back stays valid because the map cannot be copied.
            cell.Map = this;
            cell.Line = l;
            cell.Column = c;
        }
}

bool TMPrintCharMap::IsLineEmpty(int ALine) const
{
    if (ALine < 0 || ALine >= FLineCount)
        return true;
    return FLineEmpty[size_t(ALine)] != 0;
}

TMPrintChar* TMPrintCharMap::Chars(int AColumn, int ALine)
{
    if (AColumn < 0 || AColumn >= FColCount || ALine < 0 || ALine >= FLineCount)
        return nullptr;
    return &FChars[size_t(AColumn) + size_t(ALine) * size_t(FColCount)];
}

const TMPrintChar* TMPrintCharMap::Chars(int AColumn, int ALine) const
{
    // The cast is harmless because the other overload only checks the bounds and computes an
    // address.
    return const_cast<TMPrintCharMap*>(this)->Chars(AColumn, ALine);
}

void TMPrintCharMap::Clear()
{
    // Flags and cells are reset together; with the flags alone, old contents would reappear as
    // soon as something was put on the line.
    std::fill(FLineEmpty.begin(), FLineEmpty.end(), uint8_t(1));
    for (TMPrintChar& cell : FChars)
        cell.Clear();
}

namespace {

// Fills the bars of one framed cell; the arms are the cell's final frame.
void DrawFrameCell(TCanvas* canvas, int x0, int y0, int x1, int y1, int L, int T, int R, int B)
{
    const int w = x1 - x0, h = y1 - y0;
    // In a cell 32 pixels wide the bars cover 8 to 10 and 22 to 24 for a double line and 15 to 17
    // for a single one. Far edges are x1 minus a truncated share, so a bar keeps at least one
    // pixel in any cell of positive width.
    const int P1 = x0 + w / 4, P2 = x1 - 11 * w / 16, P3 = x0 + 15 * w / 32;
    const int P4 = x1 - 15 * w / 32, P5 = x0 + 11 * w / 16, P6 = x1 - w / 4;
    const int Q1 = y0 + h / 4, Q2 = y1 - 11 * h / 16, Q3 = y0 + 15 * h / 32;
    const int Q4 = y1 - 15 * h / 32, Q5 = y0 + 11 * h / 16, Q6 = y1 - h / 4;
    auto fill = [canvas](int l, int t, int r, int b) { canvas->FillRect(TRect(l, t, r, b)); };

    // A single arm ends at the centre bar, or at the near bar when both crossing arms are double,
    // which leaves the gap between them open. With one double crossing arm it runs on to the far
    // bar and closes that arm's end.
    if (L == 1)
        fill(x0, Q3, (T == 2 && B == 2) ? P2 : (T == 2 || B == 2) ? P6 : P4, Q4);
    else if (L == 2) {
        // For L = 2 and B = 2 without a top arm, the upper bar runs to P6 as the outer corner and
        // the lower one stops at P2 as the inner corner.
        fill(x0, Q1, T == 2 ? P2 : B == 2 ? P6 : P4, Q2);
        fill(x0, Q5, B == 2 ? P2 : T == 2 ? P6 : P4, Q6);
    }
    if (T == 1)
        fill(P3, y0, P4, (L == 2 && R == 2) ? Q2 : (L == 2 || R == 2) ? Q6 : Q4);
    else if (T == 2) {
        fill(P1, y0, P2, L == 2 ? Q2 : R == 2 ? Q6 : Q4);
        fill(P5, y0, P6, R == 2 ? Q2 : L == 2 ? Q6 : Q4);
    }
    // The right and bottom arms mirror the left and top ones: the joining bar sets where they
    // start, and they run to the cell's edge.
    if (R == 1)
        fill((T == 2 && B == 2) ? P5 : (T == 2 || B == 2) ? P1 : P3, Q3, x1, Q4);
    else if (R == 2) {
        fill(T == 2 ? P5 : B == 2 ? P1 : P3, Q1, x1, Q2);
        fill(B == 2 ? P5 : T == 2 ? P1 : P3, Q5, x1, Q6);
    }
    if (B == 1)
        fill(P3, (L == 2 && R == 2) ? Q5 : (L == 2 || R == 2) ? Q1 : Q3, P4, y1);
    else if (B == 2) {
        fill(P1, L == 2 ? Q5 : R == 2 ? Q1 : Q3, P2, y1);
        fill(P5, R == 2 ? Q5 : L == 2 ? Q1 : Q3, P6, y1);
    }
}

void SetCharHeight(TCanvas* canvas, int height)
{
    // By the Windows font convention a negative height means the height of the characters rather
    // than of the whole text line.
    canvas->Font()->SetHeight(-height);
}

} // namespace

void TMPrintCharMap::Draw(TCanvas* ACanvas, const TRect& ARect, int /*ACharWidth*/,
                          int AFontHeight, TMPrintContext /*AContext*/) const
{
    // Such a map is all border, and returning here also keeps the divisors cols and lines above 0.
    if (!ACanvas || FColCount <= 2 || FLineCount <= 2)
        return;
    const int width = ARect.Right - ARect.Left;
    const int height = ARect.Bottom - ARect.Top;
    const int cols = FColCount - 2, lines = FLineCount - 2;
    for (int i = 1; i <= lines; ++i) {
        if (IsLineEmpty(i))
            continue;
        // Edges are taken from the full height, so rounding does not add up: 100 pixels over 3
        // lines give 0, 33, 66, 100, and each line starts where the one before it ends.
        const int top = ARect.Top + int(int64_t(height) * (i - 1) / lines);
        const int bottom = ARect.Top + int(int64_t(height) * i / lines);
        SetCharHeight(ACanvas, AFontHeight);
        // Negative when the font is taller than the line; the text then sticks out evenly above
        // and below.
        const int y = (bottom - top - AFontHeight) / 2;
        for (int j = 1; j <= cols; ++j) {
            const TMPrintChar* cell = Chars(j, i);
            const bool frames = cell->FramesUsed();
            if (!frames && cell->Character == 0)
                continue;
            const int left = ARect.Left + int(int64_t(width) * (j - 1) / cols);
            const int right = ARect.Left + int(int64_t(width) * j / cols);
            if (frames) {
                int L, T, R, B;
                cell->GetFinalFrame(L, T, R, B);
                // Framed and text cells can alternate on a line, so each branch sets the whole
                // brush itself.
                ACanvas->Brush()->SetColor(clBlack);
                ACanvas->Brush()->SetStyle(bsSolid);
                DrawFrameCell(ACanvas, left, top, right, bottom, L, T, R, B);
            } else {
                ACanvas->Brush()->SetColor(clWhite);
                ACanvas->Brush()->SetStyle(bsClear);
                ACanvas->Font()->SetColor(clBlack);
                ACanvas->Font()->SetStyle(cell->Style);
                const AnsiString text(1, cell->Character);
                const int x = (width / cols - ACanvas->TextWidth(text)) / 2;
                ACanvas->TextOut(left + x, top + y, text);
            }
        }
    }
}

void TMPrintCharMap::ComputeFontSize(TCanvas* ACanvas, int AWidth, int AHeight, int ALines,
                                     int AChars, int& ACharWidth, int& AFontHeight)
{
    const int lines = std::max(ALines, 1);
    // With 1080 pixels for 60 lines this is 1080 * 8 / 540 = 16.
    const int h = int(int64_t(AHeight) * 8 / (int64_t(lines) * 9));
    SetCharHeight(ACanvas, h);
    const int w = AChars > 0 ? ACanvas->TextWidth(AnsiString(size_t(AChars), 'x')) : 0;
    // The font fills 8/9 of a line and AChars letters fill 8/9 of the width, whichever is smaller.
    int f = h;
    // If the sample is 800 pixels wide at height 16 and 720 are available, the height becomes 16 *
    // 720 * 8 / 7200 = 12.
    if (w > 0)
        f = int(int64_t(h) * AWidth * 8 / (int64_t(w) * 9));
    if (f < h)
        SetCharHeight(ACanvas, f);
    // The height handed back is the one the font was left at, so that the characters drawn with
    // it fit both the line and the width.
    AFontHeight = std::min(f, h);
    ACharWidth = ACanvas->TextWidth("x");
}

void TMPrintCharMap::NegotiateFontSizes(TCanvas* ACanvas, int AWidth, int AHeight,
                                        int ANormalChars, int ACondensedChars, int ALines,
                                        int& ANormalCharWidth, int& ANormalFontHeight,
                                        int& ACondensedCharWidth, int& ACondensedFontHeight,
                                        int AFactor)
{
    const int factor = std::clamp(AFactor, 0, 99);
    int nw, nh, cw, ch;
    ComputeFontSize(ACanvas, AWidth, AHeight, ALines, ANormalChars, nw, nh);
    ComputeFontSize(ACanvas, AWidth, AHeight, ALines, ACondensedChars, cw, ch);
    // With ch = 10, nh = 16 and a factor of 25 the condensed height becomes 12; a factor of 99
    // would give 19 and is cut to 16. The width of "x" has to be measured again at the new height.
    if (ch < nh) {
        ch = std::min(int(int64_t(ch) * (100 + factor) / 100), nh);
        SetCharHeight(ACanvas, ch);
        cw = ACanvas->TextWidth("x");
    } else if (nh < ch) {
        nh = std::min(int(int64_t(nh) * (100 + factor) / 100), ch);
        SetCharHeight(ACanvas, nh);
        nw = ACanvas->TextWidth("x");
    }
    ANormalCharWidth = nw;
    ANormalFontHeight = nh;
    ACondensedCharWidth = cw;
    ACondensedFontHeight = ch;
}

bool TMPrintCharMap::GetRequiredMapSize(TRect& AMapRect, TRect& AGraphRect, const TRect& AClip,
                                        const TRect& APage, int AColumns, int ALines)
{
    const int64_t pw = int64_t(APage.Right) - APage.Left;
    const int64_t ph = int64_t(APage.Bottom) - APage.Top;
    if (pw <= 0 || ph <= 0 || AColumns <= 0 || ALines <= 0) {
        // No character grid to map onto.
        AMapRect = TRect();
        AGraphRect = TRect();
        return false;
    }
    // Right and bottom are counted back from the page's far edge, so truncation rounds them
    // outwards. On a page 800 wide with 80 columns, a clip from 105 to 205 gives columns 10 to 80
    // - 59 = 21.
    TRect m(int(AColumns * (int64_t(AClip.Left) - APage.Left) / pw),
            int(ALines * (int64_t(AClip.Top) - APage.Top) / ph),
            int(AColumns - AColumns * (int64_t(APage.Right) - AClip.Right) / pw),
            int(ALines - ALines * (int64_t(APage.Bottom) - AClip.Bottom) / ph));
    // One more cell on each side, since a cell's frame can depend on its neighbours; 10 to 21
    // becomes 9 to 22, which is 90 to 220 in pixels.
    m = TRect(m.Left - 1, m.Top - 1, m.Right + 1, m.Bottom + 1);
    AGraphRect = TRect(int(APage.Left + pw * m.Left / AColumns), int(APage.Top + ph * m.Top / ALines),
                       int(APage.Left + pw * m.Right / AColumns),
                       int(APage.Top + ph * m.Bottom / ALines));
    AMapRect = TRect(m.Left - 1, m.Top - 1, m.Right + 1, m.Bottom + 1);
    auto nonEmpty = [](const TRect& r) { return r.Right > r.Left && r.Bottom > r.Top; };
    return nonEmpty(AMapRect) || nonEmpty(AGraphRect);
}

bool TMPrintCharMap::TextRectToGraphRect(TRect& AGraphRect, const TRect& ATextRect,
                                         int ACellWidth, int ACellHeight, int AOffsetX,
                                         int AOffsetY)
{
    // Columns 2 to 5 with a cell width of 8 and an offset of 10 give 26 to 50. An inverted
    // rectangle is stored as it is and only reported by the result.
    AGraphRect = TRect(ATextRect.Left * ACellWidth + AOffsetX, ATextRect.Top * ACellHeight + AOffsetY,
                       ATextRect.Right * ACellWidth + AOffsetX,
                       ATextRect.Bottom * ACellHeight + AOffsetY);
    return AGraphRect.Right > AGraphRect.Left && AGraphRect.Bottom > AGraphRect.Top;
}
