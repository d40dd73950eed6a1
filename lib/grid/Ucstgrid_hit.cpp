// The cell hit test of TMCustomGrid: which part of a cell a client point lies on. It measures
// the cell with the same rules as painting (border, grid lines, tab, tree levels, check boxes,
// pictures, text lines), so a click lands on what is drawn under it.

#include <algorithm>

#include "lib/grid/Ucstgrid.h"

// FTextLineHeights must be current before this is called for a row of several lines. With C from 0
// to 50, three lines and heights of 16 for the first two, the lines cover 0-16, 16-32 and 32-50:
// the last one takes whatever is left. Tops and bottoms are held at C.Bottom, so lines that don't
// fit become empty.
TRect TMCustomGrid::TextLineRect(const TRect& C, int Line) const
{
    if (FLinesPerRow <= 1)
        return C;
    TRect r = C;
    for (int n = 0; n < Line && n < FLinesPerRow; ++n)
        r.Top = std::min(C.Bottom, r.Top + FTextLineHeights[n]);
    if (Line < FLinesPerRow - 1)
        r.Bottom = std::min(C.Bottom, r.Top + FTextLineHeights[Line]);
    return r;
}

int TMCustomGrid::TextLineAt(const TRect& C, int Y) const
{
    for (int n = 0; n < FLinesPerRow - 1; ++n)
        if (Y < TextLineRect(C, n).Bottom)
            return n;
    return FLinesPerRow - 1;
}

// The border is taken off first, then the grid line inside it. A cell from 0 to 100 with borders
// of 2 and a line of 1 has content from 2 to 97, the line at 97 and the right border from 98. The
// clamps keep a very narrow cell from getting a negative size.
TRect TMCustomGrid::CellContentRect(const TRect& Cell, int ACol, int ARow, bool* HasBorders, TRect* Borders)
{
    TRect C = Cell;
    TRect b;
    const bool border = GetCellBorderWidths(b, ACol, ARow);
    if (border)
        C = {C.Left + b.Left, C.Top + b.Top, C.Right - b.Right, C.Bottom - b.Bottom};
    if (HasBorders)
        *HasBorders = border;
    if (Borders)
        *Borders = b;
    if (FShowVerticalLine && FGridLineSize > 0 && !LastColumnWithoutLine(ACol))
        C.Right = std::max(C.Left, C.Right - FGridLineSize);
    if (FShowHorizontalLine && FGridLineSize > 0)
        C.Bottom = std::max(C.Top, C.Bottom - FGridLineSize);
    return C;
}

bool TMCustomGrid::CellHit(int X, int Y, int ACol, int ARow, bool& InBorder, bool& InVertLine, bool& InHorzLine,
                           bool& InTab, bool& InTree, bool& InTreeButton, bool& InCheck, bool& InActiveCheck,
                           bool& InStatePicture, bool& InPicture, int& TextLine)
{
    // Everything is reset first, so a false result leaves no part marked.
    InBorder = InVertLine = InHorzLine = InTab = InTree = InTreeButton = InCheck = InActiveCheck = InStatePicture =
        InPicture = false;
    TextLine = -1;
    // Only the logical cells have parts; the platform's spare cell of an empty grid has none.
    if (ACol < LeftCol() || ARow < TopRow() || !IsCell(ACol, ARow))
        return false;
    const TRect client = GetClientRect();
    const int left = client.Left + ColumnsWidthBefore(ACol);
    // Rows share one height: with TopRow 10 and a height of 20, row 12 starts 40 below the client
    // top.
    const int top = client.Top + RowHeight() * (ARow - TopRow());
    const TRect cell{left, top, left + ColWidths(ACol), top + RowHeight()};
    if (X < cell.Left || X >= cell.Right || Y < cell.Top || Y >= cell.Bottom)
        return false;

    bool hasBorders = false;
    TRect borders;
    TRect C = CellContentRect(cell, ACol, ARow, &hasBorders, &borders);
    const TRect inset = hasBorders ? TRect{cell.Left + borders.Left, cell.Top + borders.Top,
                                           cell.Right - borders.Right, cell.Bottom - borders.Bottom}
                                   : cell;
    // The order decides shared corners: the border wins over both lines, and the vertical line
    // over the horizontal one. In column 0, HitFirstColumnParts also moves C.Left past the tab and
    // tree, so the content is measured from there.
    if (X < inset.Left || X >= inset.Right || Y < inset.Top || Y >= inset.Bottom)
        InBorder = true;
    else if (X >= C.Right)
        InVertLine = true;
    else if (Y >= C.Bottom)
        InHorzLine = true;
    else if (ACol != 0 || !HitFirstColumnParts(X, ARow, C, InTab, InTree, InTreeButton))
        HitCellContent(X, Y, ACol, ARow, C, InCheck, InActiveCheck, InStatePicture, InPicture, TextLine);
    return true;
}

bool TMCustomGrid::HitFirstColumnParts(int X, int ARow, TRect& C, bool& InTab, bool& InTree,
                                       bool& InTreeButton)
{
    // A negative tab counts as 0, and a tab wider than the cell stops at its right edge.
    C.Left = std::min(C.Left + std::max(0, GetFirstColTab(ARow)), C.Right);
    if (X < C.Left) {
        InTab = true;
        return true;
    }
    bool hasChildren = false, isExpanded = false;
    const int level = GetTreeNodeLevelAndState(ARow, hasChildren, isExpanded);
    if (level < 0)
        return false;
    const int s = GetTreeButtonSize();
    // Each level takes one box of width s, and the node's own box comes last. With C.Left 10, s 16
    // and level 2, the tree covers 10-58 and the own box starts at 42, so X 45 is on the button if
    // the node has children, while X 20 is only on the tree.
    const int ownBox = std::min(C.Left + level * s, C.Right);
    C.Left = std::min(C.Left + (level + 1) * s, C.Right);
    if (X >= C.Left)
        return false;
    InTree = true;
    InTreeButton = hasChildren && X >= ownBox;
    return true;
}

void TMCustomGrid::HitCellContent(int X, int Y, int ACol, int ARow, TRect C, bool& InCheck,
                                  bool& InActiveCheck, bool& InStatePicture, bool& InPicture, int& TextLine)
{
    const TCellImages images = GetCellImages(ACol, ARow, false);
    const int stateWidth = images.ShowState ? FStateImages->Width() : 0;
    // Space includes the state picture, so what remains belongs to the other picture.
    const int picWidth = images.Space - stateWidth;
    TMEditStyle style;
    bool allowEdit;
    DoGetEditStyle(ACol, ARow, style, allowEdit);
    const int R = style == mesRightCheck ? FCheckboxWidth : 0;
    const int L = style == mesLeftCheck ? FCheckboxWidth : 0;
    int line = 0, editedLine = 0;
    if (FLinesPerRow > 1) {
        editedLine = GetEditedLine(ACol, ARow);
        // TextLineAt reads these heights, so they are computed first. In a single-line row, line
        // and editedLine both stay 0 and therefore match.
        ComputeTextLineHeights();
        line = TextLineAt(C, Y);
    }

    // Beside pictures, the left check box takes its width on every line, but only the edited
    // line's part is active. Without pictures, the other lines start at the cell's left edge. With
    // a box of 16, a state picture of 16 and a picture of 20, X offsets 0-15 hit the box, 16-31
    // the state picture, 32-51 the picture, and the rest is text.
    if (L > 0 && (line == editedLine || stateWidth + picWidth > 0)) {
        C.Left += L;
        if (X < C.Left) {
            InCheck = true;
            InActiveCheck = line == editedLine;
            return;
        }
    }
    // Tested before the pictures, so the right check box wins where a narrow cell makes them
    // overlap.
    if (R > 0 && line == editedLine && X >= C.Right - R)
        InCheck = InActiveCheck = true;
    else if (X < C.Left + stateWidth)
        InStatePicture = true;
    else if (X < C.Left + stateWidth + picWidth)
        InPicture = true;
    else
        TextLine = line;
}

bool TMCustomGrid::IsClickableCellArea(bool, bool, bool, bool InTab, bool, bool, bool, bool, bool InStatePicture,
                                       bool InPicture, int TextLine)
{
    // Borders, grid lines, tree and check boxes don't count. Blank space after the text does,
    // because HitCellContent reports it as a text line.
    return InTab || InStatePicture || InPicture || TextLine >= 0;
}
