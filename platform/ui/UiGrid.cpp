/*
 * Keeps a scrollable grid of cells with a width for each column and one height for all rows,
 * paints the part in view and lets an in-place editor change the current cell. Mouse clicks and
 * scroll messages end in MoveCurrent or MoveTopLeft, which repaint what changed and keep the
 * scroll bars and the editor in step. Geometry is measured from FLeftCol and FTopRow inside a
 * client area reduced by the flat scroll bars. While FEditorMode is set, FInplaceCol and
 * FInplaceRow name the cell being edited; closing the editor hands its text to SetEditText for
 * that cell.
 */
#include "platform/ui/UiGrid.h"

#include <algorithm>

#include <QApplication>

#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiScroll.h"

namespace {

/// The column from which the columns to the last one fill `clientWidth`: scrolling across ends
/// there (the last column, when it alone is wider).
int LastLeftCol(const std::vector<int>& widths, int clientWidth)
{
    // Adds widths from the last column backwards: for 50, 60, 70 and a client width of 140 the
    // sums are 70, 130, 180, so the answer is column 1. Without columns the result is 0.
    int sum = 0, left = int(widths.size()) - 1;
    for (int c = left; c >= 0; --c) {
        sum += widths[size_t(c)];
        if (sum > clientWidth)
            break;
        left = c;
    }
    return std::max(0, left);
}

} // namespace

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner)
{
    // The flat scroll bars are set up for this handle here, since ClientWidth, ClientHeight and
    // UpdateScrollBars all ask for them by it.
    SetTabStop(true);
    InitializeFlatSB(Handle());
}

TCustomGrid::~TCustomGrid() = default;

// --- geometry --------------------------------------------------------------------------------

void TCustomGrid::SetColCount(int value)
{
    // A grid keeps at least one column and one row, which leaves the current cell and the clamps
    // to ColCount() - 1 a valid index.
    value = std::max(1, value);
    if (value == ColCount())
        return;
    const int oldCols = ColCount(), oldRows = FRowCount;
    // Added columns get the default width; the widths of removed ones are lost.
    FColWidths.resize(size_t(value), FDefaultColWidth);
    // The indexes are pulled inside the grid before SizeChanged runs, so the hook sees a
    // consistent grid. SelectCell is not asked about this move.
    if (FCol >= value)
        FCol = value - 1;
    if (FLeftCol >= value)
        FLeftCol = value - 1;
    SizeChanged(oldCols, oldRows);
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::SetRowCount(int value)
{
    value = std::max(1, value);
    if (value == FRowCount)
        return;
    const int oldCols = ColCount(), oldRows = FRowCount;
    FRowCount = value;
    if (FRow >= value)
        FRow = value - 1;
    if (FTopRow >= value)
        FTopRow = value - 1;
    SizeChanged(oldCols, oldRows);
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int value)
{
    FDefaultColWidth = std::max(0, value);
    // Overwrites widths set for single columns. There is no early return for an unchanged value,
    // because setting it again still resets those.
    std::fill(FColWidths.begin(), FColWidths.end(), FDefaultColWidth);
    UpdateScrollBars();
    Invalidate();
}

int TCustomGrid::ColWidths(int col) const
{
    if (col < 0 || col >= ColCount())
        return FDefaultColWidth;
    return FColWidths[size_t(col)];
}

void TCustomGrid::SetColWidths(int col, int value)
{
    if (col < 0 || col >= ColCount() || FColWidths[size_t(col)] == std::max(0, value))
        return;
    FColWidths[size_t(col)] = std::max(0, value);
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int value)
{
    value = std::max(0, value);
    if (value == FDefaultRowHeight)
        return;
    FDefaultRowHeight = value;
    UpdateScrollBars();
    Invalidate();
}

// Counts the columns that fit entirely: with widths 50, 60, 70 and a client width of 120 it is 2.
// The minimum of 1 lets a page step move on even when the first column is wider than the view.
int TCustomGrid::VisibleColCount() const
{
    const int cw = ClientWidth();
    int sum = 0, n = 0;
    for (int c = FLeftCol; c < ColCount(); ++c) {
        sum += FColWidths[size_t(c)];
        if (sum > cw)
            break;
        ++n;
    }
    return std::max(1, n);
}

int TCustomGrid::VisibleRowCount() const
{
    const int ch = ClientHeight();
    // Rows without height all fit, and dividing by the height is not possible.
    if (FDefaultRowHeight <= 0)
        return std::max(1, FRowCount - FTopRow);
    const int n = std::min(ch / FDefaultRowHeight, FRowCount - FTopRow);
    return std::max(1, n);
}

void TCustomGrid::SetOptions(TGridOptions value)
{
    if (value == FOptions)
        return;
    FOptions = value;
    // Closing the editor stores its text. goEditing is already off by then, so with the default
    // CanEditShow a refused text does not bring the editor back.
    if (!(FOptions & goEditing) && FEditorMode)
        SetEditorMode(false);
    Invalidate();
}

void TCustomGrid::SetGridLineWidth(int value)
{
    value = std::max(0, value);
    if (value == FGridLineWidth)
        return;
    FGridLineWidth = value;
    Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle value)
{
    if (value == FScrollBars)
        return;
    FScrollBars = value;
    UpdateScrollBars();
}

TRect TCustomGrid::GetClientRect() { return {0, 0, ClientWidth(), ClientHeight()}; }

int TCustomGrid::ClientWidth() const
{
    // Hides the inherited width: cell geometry, hit testing and scrolling must all use this one,
    // or cells would run under the vertical bar.
    return std::max(0, TCustomControl::ClientWidth() - FlatSB_ReservedSize(Handle()).cx);
}

int TCustomGrid::ClientHeight() const
{
    return std::max(0, TCustomControl::ClientHeight() - FlatSB_ReservedSize(Handle()).cy);
}

// Gives an empty rectangle for a cell that is out of range, scrolled off or starting beyond the
// client area. A cell partly in view comes back at full size. With FLeftCol 1 and widths 50, 60,
// 70, column 2 spans 60 to 130.
TRect TCustomGrid::CellRect(int col, int row)
{
    if (col < FLeftCol || row < FTopRow || col >= ColCount() || row >= FRowCount)
        return {};
    const TRect cr = GetClientRect();
    int x = cr.Left;
    for (int c = FLeftCol; c < col; ++c)
        x += FColWidths[size_t(c)];
    const int y = cr.Top + (row - FTopRow) * FDefaultRowHeight;
    if (x >= cr.Right || y >= cr.Bottom)
        return {};
    return {x, y, x + FColWidths[size_t(col)], y + FDefaultRowHeight};
}

// Gives both coordinates or {-1, -1}, never one of them alone. Right and bottom edges are
// exclusive, so a column of width 0 cannot be hit.
TGridCoord TCustomGrid::MouseCoord(int x, int y)
{
    TGridCoord r{-1, -1};
    const TRect cr = GetClientRect();
    if (x < cr.Left || y < cr.Top || x >= cr.Right || y >= cr.Bottom)
        return r;
    int cx = cr.Left;
    for (int c = FLeftCol; c < ColCount(); ++c) {
        cx += FColWidths[size_t(c)];
        if (x < cx) {
            r.X = c;
            break;
        }
    }
    if (FDefaultRowHeight > 0) {
        const int row = FTopRow + (y - cr.Top) / FDefaultRowHeight;
        if (row < FRowCount)
            r.Y = row;
    }
    if (r.X < 0 || r.Y < 0)
        r = {-1, -1};
    return r;
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row)
{
    const TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
}

void TCustomGrid::InvalidateCell(int col, int row)
{
    const TRect r = CellRect(col, row);
    if (!r.IsEmpty())
        InvalidateRect(Handle(), &r, false);
}

// --- current cell and scrolling --------------------------------------------------------------

void TCustomGrid::MoveCurrent(int col, int row, bool force)
{
    // Both indexes are clamped first, so SelectCell is asked about a cell that exists. It may
    // refuse the move, unless `force` skips the question.
    col = std::clamp(col, 0, ColCount() - 1);
    row = std::clamp(row, 0, FRowCount - 1);
    if (col == FCol && row == FRow)
        return;
    if (!force && !SelectCell(col, row))
        return;
    const int oldCol = FCol, oldRow = FRow;
    FCol = col;
    FRow = row;
    // With row selection the highlight covers whole rows, so the old and the new row are repainted
    // from the first visible column on; otherwise two cells are enough.
    if (FOptions & goRowSelect) {
        for (int c = FLeftCol; c < ColCount(); ++c) {
            InvalidateCell(c, oldRow);
            InvalidateCell(c, row);
        }
    } else {
        InvalidateCell(oldCol, oldRow);
        InvalidateCell(col, row);
    }
    ScrollCurrentIntoView();
}

// Scrolls no further than needed to bring the current cell into view, and not at all when it is
// there already.
void TCustomGrid::ScrollCurrentIntoView()
{
    int left = FLeftCol, top = FTopRow;
    if (FCol < left)
        left = FCol;
    else {
        const int cw = ClientWidth();
        int sum = 0, l = FCol;
        // Finds the leftmost start from which the columns up to FCol still fit. With columns of
        // 50, a client width of 120 and FCol 4 the sums are 50, 100, 150, so `l` is 3. A column
        // wider than the view becomes the first one itself.
        for (int c = FCol; c >= 0; --c) {
            sum += FColWidths[size_t(c)];
            if (sum > cw)
                break;
            l = c;
        }
        if (left < l)
            left = l;
    }
    if (FRow < top)
        top = FRow;
    else if (FDefaultRowHeight > 0) {
        const int fit = std::max(1, ClientHeight() / FDefaultRowHeight);
        // With a height of 100 and rows of 20, five fit: for row 7 the top goes from 0 to 3, which
        // puts row 7 last in view.
        if (FRow >= top + fit)
            top = FRow - fit + 1;
    }
    MoveTopLeft(left, top);
}

// Scrolling by message and by a moved cell both end here, so callers may pass positions outside
// the grid; they are clamped.
void TCustomGrid::MoveTopLeft(int left, int top)
{
    left = std::clamp(left, 0, ColCount() - 1);
    top = std::clamp(top, 0, FRowCount - 1);
    if (left == FLeftCol && top == FTopRow)
        return;
    FLeftCol = left;
    FTopRow = top;
    // The bars come before the editor is placed, because they can change the client area that
    // CellRect measures by.
    UpdateScrollBars();
    Invalidate();
    if (FEditorMode)
        FInplaceEdit->SetBoundsRect(CellRect(FCol, FRow));
    TopLeftChanged();
}

void TCustomGrid::UpdateScrollBars()
{
    // Setting a bar can change the client area, so a call arriving during the update returns at
    // once. The local object clears the flag on every way out, exceptions included; it lives until
    // the end of the method, so calls from ClientWidthChanged are ignored too.
    if (FUpdatingBars)
        return;
    FUpdatingBars = true;
    struct TReset {
        bool& f;
        ~TReset() { f = false; }
    } reset{FUpdatingBars};
    const int clientWidth = ClientWidth();
    // Showing one bar narrows the client area and may call for the other: two rounds settle it.
    for (int round = 0; round < 2; ++round) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        if (FScrollBars == ssVertical || FScrollBars == ssBoth) {
            si.nMax = FRowCount - 1;
            // The page is the number of full rows in view: 20 rows with 5 in view give a range of
            // 0 to 19, and the thumb ends at 15, the same limit ScrollMessage sets.
            si.nPage = unsigned(FDefaultRowHeight > 0 ? std::max(1, ClientHeight() / FDefaultRowHeight) : FRowCount);
            si.nPos = FTopRow;
        } else {
            // A single position with a page of one leaves nothing to scroll.
            si.nMax = 0;
            si.nPage = 1;
            si.nPos = 0;
        }
        FlatSB_SetScrollInfo(Handle(), SB_VERT, &si, true);
        int total = 0;
        for (int w : FColWidths)
            total += w;
        if ((FScrollBars == ssHorizontal || FScrollBars == ssBoth) && total > ClientWidth()) {
            // The thumb spans the columns that show from the last left column on, so that it
            // reaches the bar's end where the scrolling does.
            si.nMax = ColCount() - 1;
            // With widths 50, 60, 70 and a client width of 140, LastLeftCol is 1 and the page 2,
            // so the last position in the range 0 to 2 is 1.
            si.nPage = unsigned(ColCount() - LastLeftCol(FColWidths, ClientWidth()));
            si.nPos = FLeftCol;
        } else {
            si.nMax = 0;
            si.nPage = 1;
            si.nPos = 0;
        }
        FlatSB_SetScrollInfo(Handle(), SB_HORZ, &si, true);
    }
    // Compared after both rounds, so that the hook runs once with the final width and not for a
    // change the second round undid.
    if (ClientWidth() != clientWidth)
        ClientWidthChanged();
}

// Turns a scroll code into a new first row or column; both bars share the same codes. `v` may go
// below 0 here, which MoveTopLeft corrects.
void TCustomGrid::ScrollMessage(int bar, int code, int pos)
{
    const bool vert = bar == SB_VERT;
    int v = vert ? FTopRow : FLeftCol;
    const int page = vert ? VisibleRowCount() : VisibleColCount();
    const int last = vert ? FRowCount - 1 : ColCount() - 1;
    switch (unsigned(code)) {
    case SB_LINEUP: --v; break;
    case SB_LINEDOWN: ++v; break;
    case SB_PAGEUP: v -= page; break;
    case SB_PAGEDOWN: v += page; break;
    case SB_THUMBTRACK:
        // Without goThumbTracking the grid stays still during the drag and moves when
        // SB_THUMBPOSITION arrives.
        if (!(FOptions & goThumbTracking))
            return;
        v = pos;
        break;
    case SB_THUMBPOSITION: v = pos; break;
    case SB_TOP: v = 0; break;
    case SB_BOTTOM: v = last; break;
    default: return;
    }
    if (vert) {
        // Do not scroll past the last full page.
        const int fit = FDefaultRowHeight > 0 ? std::max(1, ClientHeight() / FDefaultRowHeight) : 1;
        v = std::min(v, std::max(0, FRowCount - fit));
        MoveTopLeft(FLeftCol, v);
    } else {
        // Nor past the column from which the last ones fill the client area.
        v = std::min(v, std::max(FLeftCol, LastLeftCol(FColWidths, ClientWidth())));
        // The bound never lies below the current FLeftCol, so a grid already scrolled further, for
        // instance before its client area grew, does not jump back when asked to go right.
        MoveTopLeft(v, FTopRow);
    }
}

void TCustomGrid::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_VSCROLL:
    case WM_HSCROLL: {
        SCROLLINFO si;
        // The thumb position is read from the bar because the message itself carries just 16 bits
        // of it; the low word of WParam is the scroll code.
        si.fMask = SIF_TRACKPOS;
        const int bar = message.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
        FlatSB_GetScrollInfo(Handle(), bar, &si);
        ScrollMessage(bar, int(message.WParam & 0xFFFF), si.nTrackPos);
        break;
    }
    case WM_SETFOCUS:
        // Focus coming back from the grid's own editor does not enter the grid again.
        if (!FFocusInside) {
            FFocusInside = true;
            TCustomControl::Dispatch(message);
        }
        // A shown editor has the keyboard: the focus that comes to the grid goes on to it, or what
        // is typed next would reach the grid and be lost.
        if (FEditorMode && Focused() && FInplaceEdit->CanFocus())
            FInplaceEdit->SetFocus();
        break;
    case WM_KILLFOCUS:
        // Focus that moves into the editor has not left the grid, so the base class does not hear
        // of it and FFocusInside stays set.
        if (FocusInsideEditor())
            break;
        FFocusInside = false;
        TCustomControl::Dispatch(message);
        break;
    case WM_CHAR:
        // A character that opened the editor is used up; any other goes the normal way.
        if (StartEditorWithChar(static_cast<unsigned char>(message.WParam), KeyDataToShiftState(message.LParam)))
            message.Result = 1;
        else
            TCustomControl::Dispatch(message);
        break;
    default: TCustomControl::Dispatch(message); break;
    }
}

void TCustomGrid::Resize()
{
    UpdateScrollBars();
    TCustomControl::Resize();
}

// --- painting --------------------------------------------------------------------------------

void TCustomGrid::Paint()
{
    const TRect cr = GetClientRect();
    const TRect clip = Canvas()->ClipRect();
    const bool focused = Focused();
    int y = cr.Top;
    for (int row = FTopRow; row < FRowCount && y < cr.Bottom; ++row, y += FDefaultRowHeight) {
        // Without a row height `y` would never advance and the loop would run through all rows.
        if (FDefaultRowHeight <= 0)
            break;
        int x = cr.Left;
        for (int col = FLeftCol; col < ColCount() && x < cr.Right; ++col) {
            const int w = FColWidths[size_t(col)];
            TRect r{x, y, std::min(x + w, cr.Right), std::min(y + FDefaultRowHeight, cr.Bottom)};
            // Moved on before the clip test, since `continue` skips the rest of the round and the
            // next column would land in the wrong place.
            x += w;
            TRect dummy;
            if (!IntersectRect(dummy, r, clip))
                continue;
            TGridDrawState state = 0;
            const bool current = col == FCol && row == FRow;
            // With goRowSelect the whole row counts as selected, but the focus mark stays with the
            // current cell.
            if (current || ((FOptions & goRowSelect) && row == FRow))
                state |= gdSelected;
            if (current && focused)
                state |= gdFocused;
            // The room for the grid line is taken off the cell before DrawCell gets it: a cell
            // from 0 to 50 with a line of 1 is drawn from 0 to 49.
            if (FGridLineWidth > 0 && (FOptions & goVertLine))
                r.Right -= FGridLineWidth;
            if (FGridLineWidth > 0 && (FOptions & goHorzLine))
                r.Bottom -= FGridLineWidth;
            DrawCell(col, row, r, state);
        }
    }
}

// Fills the background alone; with FDefaultDrawing off the cell is left untouched.
void TCustomGrid::DrawCell(int, int, const TRect& rect, TGridDrawState state)
{
    if (!FDefaultDrawing)
        return;
    Canvas()->Brush()->SetColor((state & gdSelected) ? clHighlight : Color());
    Canvas()->FillRect(rect);
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        const TGridCoord cell = MouseCoord(x, y);
        if (cell.X >= 0 && cell.Y >= 0) {
            // The first click on a cell makes it current and a further click on it opens the
            // editor.
            if (cell.X == FCol && cell.Y == FRow) {
                if ((FOptions & goEditing) && !FEditorMode)
                    SetEditorMode(true);
            } else {
                // The editor closes before the move, so its text is stored while the old cell is
                // still current. If SetEditText throws, the move does not happen and the editor
                // can come back on that cell.
                SetEditorMode(false);
                MoveCurrent(cell.X, cell.Y);
            }
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

bool TCustomGrid::SelectCell(int, int) { return true; }
void TCustomGrid::TopLeftChanged() {}
void TCustomGrid::SizeChanged(int, int) {}

// --- editor ----------------------------------------------------------------------------------

bool TCustomGrid::CanEditShow() { return (FOptions & goEditing) != 0; }
bool TCustomGrid::CanEditModify() { return (FOptions & goEditing) != 0; }
// With this default ShowEditor never enters editor mode.
TInplaceEdit* TCustomGrid::CreateEditor() { return nullptr; }

void TCustomGrid::SetEditorMode(bool value)
{
    if (value)
        ShowEditor();
    else
        HideEditor();
}

// Opens the editor on the current cell, or places it again when it is open there already. It may
// decline, so callers test FEditorMode afterwards.
void TCustomGrid::ShowEditor()
{
    if (!CanEditShow()) {
        HideEditor();
        return;
    }
    // Created at the first use and then kept for later cells.
    if (!FInplaceEdit)
        FInplaceEdit = CreateEditor();
    // Without an editor window there is nothing to type into: the grid stays out of editor mode
    // and keeps its keys.
    if (!FInplaceEdit)
        return;
    // The editor is still open on another cell: closing it first stores the text there.
    if (FEditorMode && (FCol != FInplaceCol || FRow != FInplaceRow))
        HideEditor();
    // Noted before the editor shows, so that it takes the keyboard when the grid or editor had it
    // and does not pull the focus from another control.
    const bool hadFocus = Focused() || FocusInsideEditor();
    if (!FEditorMode) {
        // The cell is noted before the contents are fetched, and the mode is set last, so an
        // exception from UpdateContents leaves the grid out of editor mode.
        FInplaceCol = FCol;
        FInplaceRow = FRow;
        FInplaceEdit->UpdateContents();
        FEditorMode = true;
    }
    const TRect r = CellRect(FCol, FRow);
    FInplaceEdit->SetBoundsRect(r);
    FInplaceEdit->Show();
    if (hadFocus && !FocusInsideEditor())
        FInplaceEdit->SetFocus();
}

void TCustomGrid::HideEditor()
{
    if (!FEditorMode)
        return;
    // Text and cell are copied first because the state is reset before SetEditText runs.
    const AnsiString text = FInplaceEdit->Text();
    const int col = FInplaceCol, row = FInplaceRow;
    const bool hadFocus = FocusInsideEditor();
    // Cleared before the focus moves: Dispatch passes focus on to the editor while FEditorMode is
    // set and would send it straight back. It also makes a nested HideEditor return at once.
    FEditorMode = false;
    FInplaceCol = FInplaceRow = -1;
    // The grid takes the focus before its editor goes, so that it does not wander off the grid.
    if (hadFocus)
        TWinControl::SetFocus();
    FInplaceEdit->Hide();
    try {
        SetEditText(col, row, text);
    } catch (...) {
        // The text was refused: the editor comes back with it, so that nothing typed is lost.
        if (col == FCol && row == FRow && CanEditShow()) {
            FInplaceCol = col;
            FInplaceRow = row;
            // The state is restored by hand and not through ShowEditor, whose UpdateContents would
            // refresh the editor instead of keeping the refused text.
            FEditorMode = true;
            FInplaceEdit->SetText(text);
            FInplaceEdit->SetBoundsRect(CellRect(FCol, FRow));
            FInplaceEdit->Show();
            if (hadFocus)
                FInplaceEdit->SetFocus();
        }
        // Passed on so that the caller stops too, as MouseDown does before moving to another cell.
        throw;
    }
}

// Points the open editor at the current cell and refreshes it. SetEditText is not called, so text
// typed so far is not stored.
void TCustomGrid::InvalidateEditor()
{
    if (!FEditorMode)
        return;
    FInplaceCol = FCol;
    FInplaceRow = FRow;
    FInplaceEdit->UpdateContents();
    FInplaceEdit->SetBoundsRect(CellRect(FCol, FRow));
}

bool TCustomGrid::FocusInsideEditor() const
{
    QWidget* f = QApplication::focusWidget();
    // There is no focus widget when no widget of this application has the focus, and no editor
    // until ShowEditor has created one.
    if (!f || !FInplaceEdit)
        return false;
    QWidget* w = FInplaceEdit->Private()->widget;
    return f == w || w->isAncestorOf(f);
}

// Together with the focus cases in Dispatch this treats the grid and its editor as one control:
// FFocusInside lets DoEnter and DoExit run when the focus crosses the border of the pair, not when
// it moves between the two.
void TCustomGrid::EditorFocusChanged(bool gained)
{
    if (gained) {
        if (!FFocusInside) {
            FFocusInside = true;
            DoEnter();
        }
        return;
    }
    QWidget* f = QApplication::focusWidget();
    // The focus went to the grid itself or stayed within the editor, so nothing was left.
    if (f == Private()->widget || FocusInsideEditor())
        return;
    FFocusInside = false;
    DoExit();
}

AnsiString TCustomGrid::GetEditText(int, int) { return {}; }
// By default the edited text is dropped; a grid that stores it may throw here to refuse it, which
// HideEditor answers by reopening the editor.
void TCustomGrid::SetEditText(int, int, const AnsiString&) {}
AnsiString TCustomGrid::GetEditMask(int, int) { return {}; }
int TCustomGrid::GetEditLimit() { return 0; }
bool TCustomGrid::CanGridAcceptKey(unsigned short, TShiftState) { return true; }

void TCustomGrid::KeyDown(unsigned short& key, TShiftState shift)
{
    // The base class goes first and may set the key to 0, which then skips both the question to
    // CanGridAcceptKey and the F2 test.
    TCustomControl::KeyDown(key, shift);
    if (key && !CanGridAcceptKey(key, shift))
        key = 0;
    if (key == VK_F2 && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt) && !FEditorMode && CanEditModify()) {
        ShowEditor();
        // The key is used up if the editor really opened. F2 removes the selection, so typing adds
        // to the text, whereas StartEditorWithChar relies on the selection to replace it.
        if (FEditorMode) {
            FInplaceEdit->Deselect();
            key = 0;
        }
    }
}

// The unsigned type matters: a letter such as 179 in cp1250 would be negative as a signed char and
// fall under the limit of 32. A false result makes Dispatch hand the character to the base class.
bool TCustomGrid::StartEditorWithChar(unsigned char ch, TShiftState shift)
{
    // Control characters (Return, Esc, Ctrl+letter) and keys with Ctrl or Alt are commands, not text.
    if (ch < 32 || ch == 127 || shift.Contains(ssCtrl) || shift.Contains(ssAlt) || FEditorMode ||
        !(FOptions & goEditing) || !CanEditModify())
        return false;
    ShowEditor();
    // ShowEditor may have declined, for example without an editor window; the character then stays
    // unused.
    if (!FEditorMode)
        return false;
    // The editor opens with its text selected: the character replaces it.
    FInplaceEdit->TypeChar(char(ch));
    return true;
}
