// Keyboard, mouse, wheel and focus of the grid: keys and presses become navigation requests,
// check-box toggles and tree expansions; the platform grid's own moves are mostly bypassed.

#include <algorithm>
#include <vector>

#include "lib/grid/Ucstgrid.h"
#include "platform/rtl/RtlScope.h"
#include "platform/ui/UiForms.h"

namespace {

// These eight keys are the ones NavOfKey can translate. NavigateByKey tests for them first,
// because NavOfKey has no answer for a key it does not know. CanGridAcceptKey uses the same test
// to keep them from the platform grid.
bool IsNavKey(unsigned short key)
{
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT: return true;
    default: return false;
    }
}

/// The move of a navigation key: `plain` without Ctrl, `ctrl` with the Ctrl variant.
TMGridNavigation NavOfKey(unsigned short key, bool ctrl)
{
    switch (key) {
    case VK_LEFT: return ctrl ? mgnPgLeft : mgnLeft;
    case VK_RIGHT: return ctrl ? mgnPgRight : mgnRight;
    // The Ctrl variants of Up and Down scroll the view and leave the current row where it is. That
    // is why NavigateByKey asks for the plain move of these two when it extends a range.
    case VK_UP: return ctrl ? mgnScrollUp : mgnUp;
    case VK_DOWN: return ctrl ? mgnScrollDown : mgnDown;
    case VK_HOME: return ctrl ? mgnFirstCell : mgnFirstCol;
    case VK_END: return ctrl ? mgnLastCell : mgnLastCol;
    case VK_PRIOR: return ctrl ? mgnFirstRow : mgnPgUp;
    // The default stands for VK_NEXT. Any other key reaching this point would turn into a page
    // move as well, so callers filter beforehand.
    default: return ctrl ? mgnLastRow : mgnPgDown;
    }
}

// Walks depth first: a control comes before its own children, and siblings follow their TabOrder.
// A panel P with edits A and B, followed by a sibling G, gives P, A, B, G. The parent passed in is
// not added itself.
void AddTabOrder(TWinControl* parent, std::vector<TWinControl*>& list)
{
    std::vector<TWinControl*> kids;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i)))
            kids.push_back(w);
    // Stable, so that siblings with an equal TabOrder keep the order in which the parent lists
    // them.
    std::stable_sort(kids.begin(), kids.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TWinControl* w : kids) {
        list.push_back(w);
        AddTabOrder(w, list);
    }
}

TPoint ToScreen(TControl* c, int x, int y)
{
    TPoint p{x, y};
    // Only a control with a window handle can be converted; for any other the point comes back as
    // it was given.
    if (auto* w = dynamic_cast<TWinControl*>(c))
        ClientToScreen(w->Handle(), &p);
    return p;
}

} // namespace

// --- focus helpers -----------------------------------------------------------------------------

TWinControl* TMCustomGrid::FindNextControlForParent(TWinControl* Parent, TWinControl* Current, bool GoForward,
                                                    bool CheckTabStop, bool CheckParent)
{
    if (!Parent)
        return nullptr;
    std::vector<TWinControl*> list;
    AddTabOrder(Parent, list);
    if (list.empty())
        return nullptr;
    const int n = int(list.size());
    auto it = std::find(list.begin(), list.end(), Current);
    // When Current is not in the list, the start is chosen so that the first step lands on the
    // proper end. With four entries, forward starts at 3 and steps to 0, backward starts at 0 and
    // steps to 3.
    const int start = it != list.end() ? int(it - list.begin()) : GoForward ? n - 1 : 0;
    int i = start;
    do {
        // Both directions wrap around. Adding n before the modulo keeps the backward index from
        // going negative at 0.
        i = GoForward ? (i + 1) % n : (i + n - 1) % n;
        TWinControl* c = list[size_t(i)];
        if (c->CanFocus() && (!CheckTabStop || c->TabStop()) && (!CheckParent || c->Parent() == Parent))
            return c;
    } while (i != start);
    // The starting entry is tested last, so Current itself is returned when it is the sole match.
    // Null means that no entry qualifies, and callers have to tell the two apart.
    return nullptr;
}

void TMCustomGrid::SetFocus()
{
    if (!CanFocus())
        return;
    // Asked before the focus moves. A grid that already is the active control gets no mgnEnter, so
    // the navigation request marks a real arrival and not a repeated call.
    if (MIsActiveControl()) {
        TWinControl::SetFocus();
        return;
    }
    TWinControl::SetFocus();
    Navigate(mgnEnter, false, mgrNone, false);
}

void TMCustomGrid::RepaintSelection()
{
    // Without cells there is no row or column to address, GetSelRow and GetSelCol being -1, so the
    // whole control is repainted, and only if an empty selection is drawn at all.
    if (FCols < 1 || FRows < 1) {
        if (FShowEmptySelection)
            Invalidate();
        return;
    }
    switch (FStyle) {
    case mgsRowSelect: InvalidateRowEx(GetSelRow()); break;
    // A selection that hides without focus may cover many rows, so the whole grid is repainted.
    // Otherwise just the current row needs a new look.
    case mgsMultiRowSelect:
        if (FHideSelection)
            Invalidate();
        else
            InvalidateRowEx(GetSelRow());
        break;
    case mgsCellSelect: InvalidateCellEx(GetSelCol(), GetSelRow()); break;
    }
}

void TMCustomGrid::DoEnter()
{
    TCustomGrid::DoEnter();
    RepaintSelection();
    // Posted and not sent, so the work that follows entering runs from the message queue, after
    // the focus change in progress has finished.
    if (!FDestroying && !ComponentState().Contains(csDesigning))
        PostMessage(Handle(), WM_MGRID_AFTERGRIDENTER, 0, 0);
}

void TMCustomGrid::DoExit()
{
    // A text just refused stays in the editor: leaving does not try it again, so the error shows
    // once and the error window does not fight the grid for the focus.
    const bool refusedText = EditorMode() && FFailedAccept.Col == GetSelCol() && FFailedAccept.Row == GetSelRow() &&
                             CurrentEditorText(GetSelCol(), GetSelRow()) == FFailedAccept.Text;
    {
        // A value refused on the way out keeps the focus here, with the editor.
        TScopeFail keepFocus([this] { TWinControl::SetFocus(); });
        if (!refusedText)
            SetEditorMode(false);
    }
    // Not reached when closing the editor throws: the exception passes on after the focus has been
    // taken back, and the grid does not count as left.
    TCustomGrid::DoExit();
    RepaintSelection();
}

// --- keyboard ----------------------------------------------------------------------------------

void TMCustomGrid::ToggleCheck(int ACol, int ARow)
{
    // Only an enabled box in the current row reacts. The new value is the inverse of checked; the
    // tri-state and grayed flags play no part in it.
    bool checked, tri, enabled, grayed;
    GetCheckState(ACol, ARow, checked, tri, enabled, grayed);
    if (enabled && ARow == GetSelRow())
        EditButtonClick(ACol, !checked);
}

// Each stage below either consumes the key and returns or lets it fall through to the next:
// refusal, open editor, focus change by Tab, check boxes and row selection, tree keys, and last
// NavigateByKey. Setting Key to 0 marks it as consumed, so the order of the stages decides which
// meaning wins.
void TMCustomGrid::KeyDown(unsigned short& Key, TShiftState Shift)
{
    const bool shift = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl), alt = Shift.Contains(ssAlt);
    if (!EditorMode() && !CanProcessKeyDown(Key, Shift)) {
        Key = 0;
        return;
    }
    // Must come before the editor test below: once the editor is closed, Tab goes on to change the
    // focus or the cell. If the editor stays open, Tab goes to the base class like the other keys.
    if (EditorMode() && Key == VK_TAB)
        SetEditorMode(false);
    const bool hasCells = FCols >= 1 && FRows >= 1;
    if (EditorMode() && hasCells) {
        TCustomGrid::KeyDown(Key, Shift);
        return;
    }
    // With TabStop set, Tab leaves the grid and Shift+Tab leaves it backward. Without TabStop it
    // stays in the grid, and NavigateByKey turns it into a move to the next or previous cell.
    if (Key == VK_TAB && TabStop() && !ctrl) {
        FocusNextControl(!shift);
        TCustomGrid::KeyDown(Key, Shift);
        // The focus has moved already; the window system must not move it once more.
        Key = 0;
        return;
    }
    // Everything further down addresses the current row, which is -1 in an empty grid.
    if (!hasCells) {
        TCustomGrid::KeyDown(Key, Shift);
        return;
    }
    const bool rowStyle = FStyle != mgsCellSelect;
    // Plain Return is left out because KeyPress handles it, opening the editor or moving on. The
    // key is not consumed here and runs on through the stages below.
    if (!EditorMode() && (Key == VK_SPACE || (Key == VK_RETURN && (ctrl || alt))))
        ToggleOrSelectByKey(Key, Shift);
    // In a cell-select grid the keypad plus and minus work only from column 0. In the row styles
    // the column does not matter. Shift applies them to all rows.
    if ((Key == VK_ADD || Key == VK_SUBTRACT) && TreeCapable() && !EditorMode() && (GetSelCol() == 0 || rowStyle) &&
        !ctrl && !alt)
        ExpandOrCollapseByKey(Key == VK_ADD, shift);
    // In a row-style tree, Left and Right walk the tree instead of the columns. With Ctrl they are
    // swallowed without effect, so they never reach the page moves of NavOfKey.
    if ((Key == VK_LEFT || Key == VK_RIGHT) && !FReport && TreeCapable() && !EditorMode() && rowStyle && !alt) {
        if (!ctrl)
            MoveInTreeByKey(Key == VK_RIGHT, shift);
        Key = 0;
        return;
    }
    NavigateByKey(Key, Shift);
}

void TMCustomGrid::FocusNextControl(bool Forward)
{
    TWinControl* form = GetParentForm();
    TWinControl* cur = this;
    while (form) {
        // The search continues from the last candidate, so one that fails the test below is
        // skipped. Coming back to the grid means the whole ring has been walked, and the focus
        // stays.
        cur = FindNextControlForParent(form, cur, Forward, true, false);
        if (!cur || cur == this)
            break;
        if (cur->TabStop() && cur->Enabled() && cur->Showing() && cur->CanFocus()) {
            cur->SetFocus();
            break;
        }
    }
}

void TMCustomGrid::ToggleOrSelectByKey(unsigned short Key, TShiftState Shift)
{
    const bool shift = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl);
    // The row styles take column 0 as the one that carries the check box, wherever the current
    // column is.
    const int col = FStyle != mgsCellSelect ? 0 : GetSelCol();
    TMEditStyle style;
    bool allow;
    DoGetEditStyle(col, GetSelRow(), style, allow);
    // A check box takes precedence over row selection. Only when the cell has none does Space
    // change the selected rows, and the Return variants then do nothing here.
    if (IsCheckStyle(style)) {
        ToggleCheck(col, GetSelRow());
        InvalidateRowEx(GetSelRow());
    } else if (Key == VK_SPACE && FStyle == mgsMultiRowSelect) {
        // The anchor decides what Shift+Space covers: with anchor 2 and current row 5 it selects
        // exactly rows 2 to 5 and leaves the anchor at 2. The two Ctrl variants move the anchor to
        // the current row, so a later range starts from there.
        if (ctrl && shift)
            Navigate(mgnNoMove, false, mgrOnlyRow, true);
        else if (ctrl)
            Navigate(mgnNoMove, false, mgrToggleRow, true);
        else if (shift)
            Navigate(mgnNoMove, false, mgrOnlyRange, false);
        else
            Navigate(mgnNoMove, false, mgrAddRow, false);
    }
}

// The key handlers pass -1 to change all branches at once. The editor is invalidated separately
// from the grid, and the grid as a whole, because the rows below a branch move.
void TMCustomGrid::ChangeTreeBranch(int Row, bool Expand)
{
    ExpandOrCollapseTreeBranch(Row, Expand);
    if (EditorMode() && InplaceEditor())
        InplaceEditor()->Invalidate();
    Invalidate();
}

void TMCustomGrid::ExpandOrCollapseByKey(bool Expand, bool AllRows)
{
    if (AllRows) {
        ChangeTreeBranch(-1, Expand);
        return;
    }
    bool hasChildren, expanded;
    GetTreeNodeLevelAndState(GetSelRow(), hasChildren, expanded);
    // A branch already in the wanted state is left alone, so repeating the key causes neither a
    // change nor a repaint.
    if (hasChildren && expanded != Expand)
        ChangeTreeBranch(GetSelRow(), Expand);
}

void TMCustomGrid::MoveInTreeByKey(bool Right, bool AllRows)
{
    if (AllRows) {
        ChangeTreeBranch(-1, Right);
        return;
    }
    const int row = GetSelRow();
    bool hasChildren, expanded;
    const int level = GetTreeNodeLevelAndState(row, hasChildren, expanded);
    bool hc, ex;
    // The first press changes the branch and only the next one moves. Right on a collapsed node
    // expands it, a second Right goes to the first child; Left on an expanded node collapses it, a
    // second Left goes to the parent.
    if (hasChildren && Right != expanded)
        ChangeTreeBranch(row, Right);
    else if (Right && hasChildren) { // expanded: down to the first child
        // The next row is a child only if it lies exactly one level deeper; otherwise the current
        // row stays.
        if (row + 1 < FRows && GetTreeNodeLevelAndState(row + 1, hc, ex) == level + 1)
            SetSelRow(row + 1);
    } else if (!Right && level > 0) { // up to the parent
        // The parent is the nearest row above with a lower level. With levels 0, 1, 2, 2 and the
        // current row 3, row 2 is passed over as a sibling and row 1 is taken.
        for (int r = row - 1; r >= 0; --r)
            if (GetTreeNodeLevelAndState(r, hc, ex) < level) {
                SetSelRow(r);
                break;
            }
    }
}

void TMCustomGrid::NavigateByKey(unsigned short& Key, TShiftState Shift)
{
    const bool shift = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl), alt = Shift.Contains(ssAlt);
    // Keys with Alt never navigate.
    const bool tabKey = Key == VK_TAB && !TabStop();
    if (alt || (!tabKey && !IsNavKey(Key))) {
        TCustomGrid::KeyDown(Key, Shift);
        return;
    }
    // These styles have no range to extend, so the requests carry no selection code. Ctrl+Tab and
    // the navigation keys with Shift are left to the base class.
    if (FStyle != mgsMultiRowSelect) {
        if (tabKey && !ctrl)
            Navigate(shift ? mgnPrevious : mgnNext, false, mgrNone, false);
        else if (!tabKey && !shift)
            Navigate(NavOfKey(Key, ctrl), false, mgrNone, false);
        else {
            TCustomGrid::KeyDown(Key, Shift);
            return;
        }
        Key = 0;
        return;
    }
    // Plain moves select just the new row and set the anchor there, Ctrl moves leave the selection
    // alone, and Shift moves select from the anchor, which stays put. With anchor 4, Shift+Down
    // twice selects 4 to 6, and Shift+Up then shrinks that to 4 to 5.
    if (tabKey) {
        if (ctrl)
            Navigate(shift ? mgnPrevious : mgnNext, false, mgrNone, false);
        else
            Navigate(shift ? mgnPrevious : mgnNext, true, mgrOnlyRow, true);
    } else if (ctrl && shift) // extends the selection; Up and Down keep their plain move
        Navigate(NavOfKey(Key, Key != VK_UP && Key != VK_DOWN), true, mgrOnlyRange, false);
    else if (ctrl)
        Navigate(NavOfKey(Key, false), false, mgrNone, false);
    else if (shift)
        Navigate(NavOfKey(Key, false), true, mgrOnlyRange, false);
    else
        Navigate(NavOfKey(Key, false), true, mgrOnlyRow, true);
    Key = 0;
}

void TMCustomGrid::KeyPress(char& Key)
{
    TCustomGrid::KeyPress(Key);
    // Tested after the base call, since a handler run by it may have replaced or cleared the
    // character.
    if (Key != '\r')
        return;
    if (EditorMode())
        HideEditorGoForward();
    else {
        // Return tries to open the editor first. Where it stays closed, as in a grid that does not
        // allow editing, Return becomes a move, and the selection follows only if the row or
        // column really changes.
        SetEditorMode(true);
        if (!EditorMode())
            Navigate(mgnReturn, true, mgrOnlyRow, true);
    }
    // WMChar reads the 0 as handled and does not pass the character on.
    Key = 0;
}

// False keeps the platform grid from acting on a key that this class handles itself. Without it,
// one press could move the current cell twice.
bool TMCustomGrid::CanGridAcceptKey(unsigned short Key, TShiftState Shift)
{
    if (Shift.Contains(ssAlt) && (Key == VK_UP || Key == VK_DOWN || Key == VK_RETURN))
        return false;
    if (Key == VK_TAB)
        return false;
    if (EditorMode()) {
        // Only the vertical moves are refused while editing; Left, Right, Home and End go to the
        // base decision, as they may belong to the text.
        if (Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT)
            return false;
        // This query has a side effect: Escape drops the edit here and reports it as a navigation
        // request that asks for no move.
        if (Key == VK_ESCAPE) {
            CancelEditor();
            Navigate(mgnEditCancelled, false, mgrNone, false);
            return false;
        }
    } else if (IsNavKey(Key))
        return false;
    return TCustomGrid::CanGridAcceptKey(Key, Shift);
}

// The two handlers pass messages on to TCustomGrid::WndProc and not to this method, which would
// send them straight back to the handler.
void TMCustomGrid::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_CHAR: WMChar(Message); break;
    case WM_GETDLGCODE: WMGetDlgCode(Message); break;
    default: TCustomGrid::WndProc(Message); break;
    }
}

void TMCustomGrid::WMChar(TMessage& Message)
{
    if (!FAlwaysWantChars || EditorMode()) {
        // In a multi-row grid KeyDown has already used Space to select or toggle. The character
        // still reaches KeyPress but is not passed to the base window procedure.
        if (FStyle == mgsMultiRowSelect && Message.WParam == ' ' && !EditorMode()) {
            char ch = ' ';
            KeyPress(ch);
            Message.Result = ch == 0 ? 1 : 0;
            return;
        }
        TCustomGrid::WndProc(Message);
        return;
    }
    char ch = char(Message.WParam);
    KeyPress(ch);
    if (ch == 0) {
        Message.Result = 1;
        return;
    }
    // KeyPress may have replaced the character, so it is written back. The cast to unsigned
    // prevents sign extension: where char is signed, 0xE9 is -23 and would otherwise widen to a
    // huge value.
    Message.WParam = uintptr_t(static_cast<unsigned char>(ch));
    TCustomGrid::WndProc(Message);
}

void TMCustomGrid::WMGetDlgCode(TMessage& Message)
{
    // Without this flag a dialog would use the arrow keys to move between its controls. Tab is
    // claimed only with goTabs, and characters only when the grid can edit or insists on them.
    intptr_t r = DLGC_WANTARROWS;
    if (Options() & goTabs)
        r |= DLGC_WANTTAB;
    if (FMode != mgmStatic || FAlwaysWantChars)
        r |= DLGC_WANTCHARS;
    Message.Result = r;
}

// --- mouse -------------------------------------------------------------------------------------

void TMCustomGrid::DblClick()
{
    // Kept until the button is released, because MouseUp is where the double click is turned into
    // a request.
    FDblClicked = true;
    TCustomGrid::DblClick();
}

void TMCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // The base class must not see the double click on the press. MouseUp puts ssDouble back from
    // the flag.
    if (Shift.Contains(ssDouble)) {
        FDblClicked = true;
        Shift >> ssDouble;
    }
    // Taken before the base call, which may scroll the grid or open the editor; both are compared
    // with the state afterwards.
    const int oldLeft = LeftCol();
    const bool editorBefore = EditorMode();
    int col = -1, row = -1, textLine = -1;
    MouseToCell(X, Y, col, row);
    bool inBorder, inVLine, inHLine, inTab, inTree, inTreeBtn, inCheck, inActiveCheck, inStatePic, inPic;
    CellHit(X, Y, col, row, inBorder, inVLine, inHLine, inTab, inTree, inTreeBtn, inCheck, inActiveCheck,
            inStatePic, inPic, textLine);
    const bool clickable = IsClickableCellArea(inBorder, inVLine, inHLine, inTab, inTree, inTreeBtn, inCheck,
                                               inActiveCheck, inStatePic, inPic, textLine);
    // A left press on a part that is neither clickable nor a check box goes on as a right one, so
    // that the platform neither moves the current cell nor opens the editor.
    TMouseButton passed = Button;
    if (Button == mbLeft && !clickable && !inCheck && !inActiveCheck)
        passed = mbRight;
    TCustomGrid::MouseDown(passed, Shift, X, Y);
    // In a static row grid the current column follows the left one. A press in another column
    // would shift it, so column and scroll position are put back. The scroll position comes last
    // because moving the current cell may change it.
    if (FMode == mgmStatic && FStyle != mgsCellSelect) {
        if (Col() != oldLeft)
            MoveCurrent(oldLeft, Row(), true);
        if (LeftCol() != oldLeft)
            SetLeftCol(oldLeft);
    }
    if (Button != mbLeft)
        return;
    // Only an editor opened by this very press is cancelled. One that was open before keeps its
    // text.
    if (!clickable && EditorMode() && !editorBefore)
        CancelEditor();
    // A check box or tree button acts on release, and only if MouseUp finds the same cell that is
    // noted here.
    if (inActiveCheck || inTreeBtn) {
        FPressedCol = col;
        FPressedRow = row;
    }
    // The base call has already moved the current row, so these requests only change the
    // selection. With anchor 3 and a click on row 6, Shift leaves just 3 to 6 selected, while
    // Ctrl+Shift adds 3 to 6 to what was there.
    if (FStyle == mgsMultiRowSelect) {
        const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
        if (EditorMode() || (!ctrl && !shift))
            Navigate(mgnNoMove, false, mgrOnlyRow, true);
        else if (ctrl && shift)
            Navigate(mgnNoMove, false, mgrAddRange, false);
        else if (ctrl)
            Navigate(mgnNoMove, false, mgrToggleRow, true);
        else
            Navigate(mgnNoMove, false, mgrOnlyRange, false);
    }
}

void TMCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // Copied and reset at once, so that no early return below leaves an old press behind for the
    // next release.
    const int pressedCol = FPressedCol, pressedRow = FPressedRow;
    FPressedCol = FPressedRow = -1;
    if (FDblClicked)
        Shift << ssDouble;
    else
        Shift >> ssDouble;
    FDblClicked = false;

    int col = -1, row = -1;
    LogicalCellAt(X, Y, col, row);
    // A release outside the cells is still reported, with -1 for the missing column or row, but
    // causes no navigation.
    if (col < 0 || row < 0) {
        const TPoint sp = ToScreen(this, X, Y);
        DoCellClick(col, row, sp.X, sp.Y, Button, Shift);
        TCustomGrid::MouseUp(Button, Shift, X, Y);
        return;
    }
    int textLine = -1;
    bool inBorder, inVLine, inHLine, inTab, inTree, inTreeBtn, inCheck, inActiveCheck, inStatePic, inPic;
    CellHit(X, Y, col, row, inBorder, inVLine, inHLine, inTab, inTree, inTreeBtn, inCheck, inActiveCheck,
            inStatePic, inPic, textLine);
    // On success the helper has called the base MouseUp itself, so returning here avoids a second
    // call.
    if (Button == mbLeft && col == pressedCol && row == pressedRow &&
        ClickCheckOrTreeButton(col, row, inActiveCheck, inTreeBtn, Shift, X, Y))
        return;
    if (IsClickableCellArea(inBorder, inVLine, inHLine, inTab, inTree, inTreeBtn, inCheck, inActiveCheck, inStatePic,
                            inPic, textLine)) {
        // Navigation is reserved for the left button, whereas the click below is reported for
        // every button. The request runs first, so the click handler sees its outcome.
        if (Button == mbLeft)
            Navigate(Shift.Contains(ssDouble) ? mgnDblClick : mgnClick, false, mgrNone, false);
        const TPoint sp = ToScreen(this, X, Y);
        DoCellClick(col, row, sp.X, sp.Y, Button, Shift);
    }
    TCustomGrid::MouseUp(Button, Shift, X, Y);
}

void TMCustomGrid::LogicalCellAt(int X, int Y, int& ACol, int& ARow)
{
    const TRect cr = GetClientRect();
    // Column and row are found independently, so either can stay -1 while the other is valid.
    ACol = ARow = -1;
    if (X >= cr.Left && X < cr.Right) {
        // x is the right edge of column c, and a point exactly on it belongs to the next column.
        // With widths 50 and 80 from column 0, X = 50 gives column 1 and X = 130 lies past both.
        int x = cr.Left;
        for (int c = LeftCol(); c < FCols; ++c) {
            x += ColWidths(c);
            if (X < x) {
                ACol = c;
                break;
            }
        }
    }
    // The height test guards the division. With TopRow 10, height 20 and Y 45 below the top, the
    // row is 10 + 2 = 12.
    if (Y >= cr.Top && Y < cr.Bottom && RowHeight() > 0) {
        const int r = TopRow() + (Y - cr.Top) / RowHeight();
        if (r < FRows)
            ARow = r;
    }
}

bool TMCustomGrid::ClickCheckOrTreeButton(int ACol, int ARow, bool InActiveCheck, bool InTreeButton,
                                          TShiftState Shift, int X, int Y)
{
    // A check box reacts only in the current cell. In a static row grid the row alone decides,
    // because the current column is just the left one there.
    const bool current =
        ARow == GetSelRow() && (ACol == GetSelCol() || (FMode == mgmStatic && FStyle != mgsCellSelect));
    const bool check = InActiveCheck && current;
    if (check) {
        bool checked, tri, enabled, grayed;
        GetCheckState(ACol, ARow, checked, tri, enabled, grayed);
        // False sends the caller on to treat the release as an ordinary click; the same holds for
        // a row without children.
        if (!enabled)
            return false;
        EditButtonClick(ACol, !checked);
    } else {
        bool hasChildren = false, expanded = false;
        if (InTreeButton)
            GetTreeNodeLevelAndState(ARow, hasChildren, expanded);
        if (!hasChildren)
            return false;
        ExpandOrCollapseTreeBranch(ARow, !expanded);
    }
    // The base class must finish the release before the repaint requests, and the caller skips its
    // own call.
    TCustomGrid::MouseUp(mbLeft, Shift, X, Y);
    if (EditorMode() && InplaceEditor())
        InplaceEditor()->Invalidate();
    if (!check)
        Invalidate(); // the rows below the branch move
    else if (FStyle != mgsCellSelect)
        InvalidateRowEx(ARow);
    else
        InvalidateCellEx(ACol, ARow);
    return true;
}

// --- wheel -------------------------------------------------------------------------------------

bool TMCustomGrid::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
    if (TCustomGrid::DoMouseWheel(Shift, WheelDelta, MousePos))
        return true;
    // Reached only if the base class did not handle the wheel. A negative delta means down, a
    // positive one up, and zero stays unhandled.
    if (WheelDelta < 0)
        return DoMouseWheelDown(Shift, MousePos);
    if (WheelDelta > 0)
        return DoMouseWheelUp(Shift, MousePos);
    return false;
}

void TMCustomGrid::WheelNavigate(bool Down, TShiftState Shift)
{
    const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
    const TMGridNavigation step = Down ? mgnDown : mgnUp;
    // In a multi-row grid the wheel acts like the Up and Down keys, Shift and Ctrl included. In
    // the other styles Ctrl scrolls the view without moving the current cell, and Shift does
    // nothing.
    if (FStyle == mgsMultiRowSelect) {
        if (shift)
            Navigate(step, true, mgrOnlyRange, false);
        else if (ctrl)
            Navigate(step, false, mgrNone, false);
        else
            Navigate(step, true, mgrOnlyRow, true);
    } else if (!shift) {
        if (ctrl)
            Navigate(Down ? mgnScrollDown : mgnScrollUp, false, mgrNone, true);
        else
            Navigate(step, false, mgrNone, false);
    }
}

bool TMCustomGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos)
{
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, Shift, MousePos, handled);
    if (!handled)
        WheelNavigate(true, Shift);
    // Reported as handled even when WheelNavigate ignored the combination.
    return true;
}

bool TMCustomGrid::DoMouseWheelUp(TShiftState Shift, TPoint MousePos)
{
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, Shift, MousePos, handled);
    if (!handled)
        WheelNavigate(false, Shift);
    return true;
}
