// The in-place editor of TMCustomGrid: its attributes from the grid, its keys, its button strip
// under the mouse, and dropping and closing its list or calendar.

#include "lib/grid/Uminedit.h"

#include <algorithm>

#include "lib/grid/Ucstgrid.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiScreen.h"

namespace {
// Tells this timer apart from others in WM_TIMER. A button worked by a key is drawn pressed for
// kPressMs, since the key handling here has no release to end it.
constexpr uintptr_t kPressTimer = 1;
constexpr unsigned kPressMs = 100;

bool SameRect(const TRect& a, const TRect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

/// The grid move a key asks of the editor, or mgnNoMove for a key the editor keeps: sideways
/// keys leave only at the text's edge (or with Ctrl), up and down only when no list is open and
/// no modifier is held.
TMGridNavigation NavigationOfKey(const TMInplaceEdit& e, unsigned short Key, bool ctrl, bool alt)
{
    // Sideways keys do not look at plain: Left in the middle of the text gives mgnNoMove and goes
    // on to the text editor, while Ctrl+Left leaves the cell from anywhere.
    const bool plain = !e.ListVisible() && !ctrl && !alt;
    switch (Key) {
    case VK_LEFT: return ctrl || e.MLeftSide() ? mgnLeft : mgnNoMove;
    case VK_RIGHT: return ctrl || e.MRightSide() ? mgnRight : mgnNoMove;
    case VK_HOME: return ctrl || e.MLeftSide() ? mgnFirstCol : mgnNoMove;
    case VK_END: return ctrl || e.MRightSide() ? mgnLastCol : mgnNoMove;
    case VK_UP: return plain ? mgnUp : mgnNoMove;
    case VK_DOWN: return plain ? mgnDown : mgnNoMove;
    case VK_PRIOR: return plain ? mgnPgUp : mgnNoMove;
    case VK_NEXT: return plain ? mgnPgDown : mgnNoMove;
    default: return mgnNoMove;
    }
}

// Keys whose press is followed by a typed character: letters, digits, Space, the number pad and
// the punctuation keys, without Ctrl (AltGr, Ctrl with Alt, still types the Polish letters).
bool TypesCharacter(unsigned short key, TShiftState shift)
{
    if (shift.Contains(ssCtrl) && !shift.Contains(ssAlt))
        return false;
    // These are key codes, not characters; for digits and letters they equal the ASCII digits and
    // capitals, so Shift makes no difference.
    return key == VK_SPACE || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ||
           (key >= VK_NUMPAD0 && key <= VK_DIVIDE) || (key >= 0xBA && key <= 0xC0) ||
           (key >= 0xDB && key <= 0xDF) || key == 0xE2;
}
} // namespace

// The button strip is as wide as the system's vertical scroll bar, read once at construction.
TMInplaceEdit::TMInplaceEdit(TMCustomGrid* grid)
    : TInplaceEdit(grid), FMGrid(grid), FButtonWidth(GetSystemMetrics(SM_CXVSCROLL))
{
}

TMInplaceEdit::~TMInplaceEdit()
{
    // A press shown shortly before the editor goes may still have its timer running.
    KillTimer(Handle(), kPressTimer);
}

bool TMInplaceEdit::InMultiLine() const { return FMGrid && FMGrid->LinesPerRow() > 1; }

void TMInplaceEdit::LineBand(int& Top, int& Bottom)
{
    Top = 0;
    Bottom = Height();
    if (!InMultiLine())
        return;
    // Must come before TextLineHeight is read, so that the sums use current heights.
    FMGrid->ComputeTextLineHeights();
    const int line = FMGrid->GetEditedLine(FMGrid->GetSelCol(), FMGrid->GetSelRow());
    for (int i = 0; i < line; ++i)
        Top += FMGrid->TextLineHeight(i);
    Bottom = Top + FMGrid->TextLineHeight(line);
}

// The band of the edited line is where a press counts; the full height serves the cursor shape and
// the clicks that are kept from the text.
TRect TMInplaceEdit::RightStrip(bool fullHeight)
{
    int top = 0, bottom = Height();
    if (!fullHeight)
        LineBand(top, bottom);
    return {ClientWidth() - FButtonWidth, top, ClientWidth(), bottom};
}

TRect TMInplaceEdit::LeftStrip(bool fullHeight)
{
    int top = 0, bottom = Height();
    if (!fullHeight)
        LineBand(top, bottom);
    return {0, top, FButtonWidth, bottom};
}

// --- contents ----------------------------------------------------------------------------------

void TMInplaceEdit::UpdateContents()
{
    // Asks the grid about the selected cell and passes the answers to SetAttributes before the
    // base class loads the contents, so read-only state and list already fit the cell.
    const int col = FMGrid->GetSelCol(), row = FMGrid->GetSelRow();
    TMEditStyle style;
    bool editable;
    FMGrid->DoGetEditStyle(col, row, style, editable);
    bool checked = false, tri = false;
    if (style == mesRightCheck || style == mesLeftCheck) {
        bool enabled, grayed;
        FMGrid->GetCheckState(col, row, checked, tri, enabled, grayed);
        // For a check cell the enabled state of the check replaces the answer given with the
        // style.
        editable = enabled;
    }
    TRect widths;
    const bool borders = FMGrid->GetCellBorderWidths(widths, col, row);
    SetAttributes(style, editable, checked, tri, borders, widths);
    TInplaceEdit::UpdateContents();
    // SetAttributes returns early when nothing changed, so a check is repainted here in either
    // case.
    if (IsCheck())
        Invalidate();
}

void TMInplaceEdit::SetAttributes(TMEditStyle EditStyle, bool Editable, bool Checked, bool TriState,
                                  bool BorderMode, const TRect& BorderWidths)
{
    // The grid may ask for the same attributes again and again; without a change there is no
    // repaint and no new layout.
    if (EditStyle == FEditStyle && Editable == FEditable && Checked == FChecked && TriState == FTriState &&
        BorderMode == FBorderMode && SameRect(BorderWidths, FBorderWidths))
        return;
    FEditStyle = EditStyle;
    FEditable = Editable;
    FChecked = Checked;
    FTriState = TriState;
    FBorderMode = BorderMode;
    FBorderWidths = BorderWidths;
    // A check is toggled and never typed into, so its text is read-only even when the cell is
    // editable.
    SetReadOnly(IsCheck() || !FEditable);
    if (FEditStyle == mesDrop) {
        // The list, like the calendar, is made on first need, owned by this editor and kept for
        // later cells; FActiveList just points at the one in use.
        if (!FPickList) {
            FPickList = new TMPopupListbox(this);
            FPickList->SetIntegralHeight(true);
            FPickList->SetItemHeight(11);
        }
        FActiveList = FPickList;
    } else if (FEditStyle == mesCalendar) {
        if (!FCalendar)
            FCalendar = new TMPopupCalendar(this);
        FActiveList = FCalendar;
    } else
        FActiveList = nullptr;
    BoundsChanged();
    Invalidate();
}

void TMInplaceEdit::GetBoldDays(int Year, int Month, TJuvSetOfIntegers* Days)
{
    if (FMGrid)
        FMGrid->GetBoldDays(Year, Month, Days);
}

void TMInplaceEdit::Change()
{
    TInplaceEdit::Change();
    if (FMGrid)
        FMGrid->EditorChanged();
}

// --- keys --------------------------------------------------------------------------------------

void TMInplaceEdit::PressForShow(bool lowerHalf)
{
    // The state to return to is saved only when the button is up. A second key within the 100 ms
    // would otherwise save the pressed look, and the button would stay down.
    if (!FPressed) {
        FRestorePressed = FPressed;
        FRestoreLowerHalf = FLowerHalf;
    }
    FPressed = true;
    FLowerHalf = lowerHalf;
    Invalidate();
    // Setting a timer that already runs under this number restarts its time, so repeated keys
    // prolong the pressed look. WM_TIMER ends it.
    SetTimer(Handle(), kPressTimer, kPressMs);
}

void TMInplaceEdit::ClickCheck()
{
    if (!FEditable)
        return;
    PressForShow(true);
    // The grid gets the wanted state, and FChecked is left alone. UpdateContents then reads back
    // what the grid holds, so a grid that keeps the old value shows the old check.
    FMGrid->EditButtonClick(FMGrid->GetSelCol(), !FChecked);
    UpdateContents();
}

// A key that KeyDown consumes (Key = 0) brings no character after it: the window layer sends the
// character only for a key that went on.
void TMInplaceEdit::KeyDown(unsigned short& Key, TShiftState Shift)
{
    // The tests go from special to general: check and button keys first, then the up-down keys
    // with Ctrl or Alt, then grid moves, and the text editor gets what is left.
    const bool ctrl = Shift.Contains(ssCtrl), alt = Shift.Contains(ssAlt);
    const int col = FMGrid->GetSelCol();
    if (Key == VK_SPACE && IsCheck()) {
        ClickCheck();
        Key = 0;
        return;
    }
    if (Key == VK_RETURN && (ctrl || alt)) {
        // Consumed for all styles, also where there is nothing to press.
        Key = 0;
        if (IsCheck())
            ClickCheck();
        if (FEditStyle == mesButton) {
            PressForShow(true);
            const bool down = FMGrid->EditButtonClick(col, false);
            // The new contents are fetched before the editor may be hidden and the grid moves on.
            UpdateContents();
            if (down)
                FMGrid->HideEditorGoForward();
        }
        return;
    }
    if ((Key == VK_UP || Key == VK_DOWN) && (ctrl || alt) && FEditStyle == mesUpDown) {
        const bool down = Key == VK_DOWN;
        Key = 0;
        PressForShow(down);
        FMGrid->EditButtonClick(col, down);
        UpdateContents();
        return;
    }
    const TMGridNavigation nav = NavigationOfKey(*this, Key, ctrl, alt);
    if (nav != mgnNoMove) {
        // Setting Key to 0 keeps the character of the key from arriving after the grid has moved.
        Key = 0;
        FMGrid->Navigate(nav, true, mgrOnlyRow, true);
        return;
    }
    TInplaceEdit::KeyDown(Key, Shift);
}

// Sets Key to 0 for what it handled, which is how DropDownKeyMessage learns of it. Enter and Tab
// take the choice and Esc drops it, while a list closed by Up or Down with Alt or Ctrl also leaves
// the cell as it was.
void TMInplaceEdit::DoDropDownKeys(unsigned short& Key, TShiftState Shift)
{
    const bool alt = Shift.Contains(ssAlt), ctrl = Shift.Contains(ssCtrl);
    switch (Key) {
    case VK_UP:
    case VK_DOWN:
        if (alt || ctrl) {
            if (FListVisible)
                CloseUp(false);
            else
                DropDown();
            Key = 0;
        }
        break;
    case VK_RETURN:
    case VK_TAB:
        if (FListVisible && !alt) {
            CloseUp(true);
            Key = 0;
        }
        break;
    case VK_ESCAPE:
        if (FListVisible && !alt) {
            CloseUp(false);
            Key = 0;
        }
        break;
    default: break;
    }
}

// --- drop-down ---------------------------------------------------------------------------------

int TMInplaceEdit::GetTextWidth(const AnsiString& Text, TFont* Font)
{
    TCanvas* c = WindowCanvas();
    c->Font()->Assign(Font);
    // Measured on the editor's canvas with the given font; the 5 pixels are room beside the text.
    return std::abs(c->TextWidth(Text)) + 5;
}

void TMInplaceEdit::DropDown()
{
    if (FListVisible || !FActiveList)
        return;
    int bandTop, bandBottom;
    LineBand(bandTop, bandBottom);
    // The contents are filled in first because they decide the width and height read below.
    if (FActiveList == FPickList)
        FillPickList();
    else
        SetUpCalendar();
    const TPoint p = ClientToScreen(TPoint{0, 0});
    const int h = FActiveList->Height(), w = FActiveList->Width();
    // The list starts at the editor's left edge, the calendar ends at its right: an editor at 300,
    // 80 wide, puts a calendar of 180 at 200.
    int x = FActiveList == FPickList ? p.X : p.X + Width() - w;
    int y = p.Y + bandBottom;
    // Below the edited line by default; if that would pass the bottom of the screen, the popup
    // goes above the line instead.
    if (y + h > Screen()->Height())
        y = p.Y + bandTop - h;
    if (FActiveList == FCalendar) {
        if (x + w > Screen()->Width())
            x = Screen()->Width() - w;
        // Tested last, so with a calendar wider than the screen the left edge wins.
        if (x < 0)
            x = 0;
    }
    ShowPopup(FActiveList, this, x, y);
    FListVisible = true;
    Invalidate();
    // The editor needs the focus while the list is open: the keys reach the list through it, and
    // losing the focus closes the list.
    if (!Focused())
        SetFocus();
}

void TMInplaceEdit::FillPickList()
{
    FPickList->SetWidth(Width());
    FPickList->SetColor(Color());
    FPickList->SetFont(Font());
    // An accented capital and a letter with a descender give the full line height, so the font
    // must be set before this is measured.
    FPickList->SetItemHeight(std::max(11, FPickList->Canvas()->TextHeight("Ég") + 1));
    TStrings* items = FPickList->Items();
    items->Clear();
    int rows = 7;
    // The grid fills the list and may change the proposed 7 rows.
    FMGrid->GetDropList(items, rows);
    // The editor's text chooses the current item: the same text first, else the same but for case.
    int current = -1;
    for (int i = 0; i < items->Count() && current < 0; ++i)
        if (items->Get(i) == Text())
            current = i;
    for (int i = 0; i < items->Count() && current < 0; ++i)
        if (AnsiCompareText(items->Get(i), Text()) == 0)
            current = i;
    // Three items cut 7 rows to 3, and 20 items with 0 rows asked for show 1. An empty list with
    // the default gets 0 rows, leaving a height of 4.
    if (items->Count() < rows)
        rows = items->Count();
    else if (rows < 1)
        rows = 1;
    FPickList->SetHeight(FPickList->ItemHeight() * rows + 4);
    FPickList->SetItemIndex(current);
    // Starts from the editor's width, so the list is never narrower than the editor and grows to
    // its widest item.
    int width = FPickList->Width();
    for (int i = 0; i < items->Count(); ++i)
        width = std::max(width, GetTextWidth(items->Get(i), FPickList->Font()));
    FPickList->SetWidth(width);
}

void TMInplaceEdit::SetUpCalendar()
{
    FCalendar->SetColor(Color());
    FCalendar->SetFont(Font());
    TMCalendarData data = TMCalendarData::Defaults();
    data.ShowTodayCircle = true;
    // The grid changes the defaults first and ApplyLimits follows, so the limits it applies are
    // the grid's.
    FMGrid->PrepareCalendar(data);
    data.ApplyLimits();
    FCalendar->SetFirstDayOfWeek(int(data.FirstDayOfWeek));
    FCalendar->SetShowTodayCircle(data.ShowTodayCircle);
    FCalendar->SetShowToday(data.ShowToday);
    FCalendar->SetWeekNumbers(data.WeekNumbers);
    FCalendar->SetMultiSelect(false);
    FCalendar->SetMaxSelectRange(1);
    // Limits cleared before the date, so that an old limit cannot refuse it.
    FCalendar->SetMinDate(0);
    FCalendar->SetMaxDate(0);
    FCalendar->SetDate(data.Date);
    FCalendar->SetMinDate(data.MinDate);
    FCalendar->SetMaxDate(data.MaxDate);
    FCalendar->RefreshDayStates();
    // Off and on again, so that the size is worked out anew from the font and options just set;
    // DropDown reads it next.
    FCalendar->SetAutoSize(false);
    FCalendar->SetAutoSize(true);
}

void TMInplaceEdit::CloseUp(bool Accept)
{
    if (!FListVisible || !FActiveList)
        return;
    // A press on the arrow may still hold the mouse; it is let go before the popup disappears.
    if (GetCapture())
        StopTracking();
    if (FActiveList == FPickList) {
        // Index and text are copied before the grid is called, since its handling may change the
        // list.
        const int index = FPickList->ItemIndex();
        const AnsiString text = index >= 0 ? FPickList->Items()->Get(index) : AnsiString();
        HidePopup(FPickList);
        FPickList->SetHeight(0);
        // Cleared before the grid is told: if that moves the focus, WM_KILLFOCUS calls CloseUp
        // again, and the second call has to return at once.
        FListVisible = false;
        Invalidate();
        // Accepting with no item chosen closes the list and leaves the cell alone.
        if (Accept && index >= 0) {
            FMGrid->DropSelect(index, text);
            UpdateContents();
        }
    } else {
        const TDateTime date = FCalendar->Date();
        HidePopup(FCalendar);
        FListVisible = false;
        Invalidate();
        if (Accept) {
            FMGrid->DateTimeSelect(date);
            UpdateContents();
        }
    }
}

// --- mouse -------------------------------------------------------------------------------------

void TMInplaceEdit::TrackButton(int X, int Y)
{
    const TRect strip = FEditStyle == mesLeftCheck ? LeftStrip(false) : RightStrip(false);
    const bool inStrip = strip.Contains({X, Y});
    bool lower = FLowerHalf;
    if (FEditStyle != mesUpDown)
        lower = true;
    else if (inStrip)
        lower = Y >= (strip.Top + strip.Bottom) / 2;
    if (inStrip != FPressed || lower != FLowerHalf) {
        FPressed = inStrip;
        FLowerHalf = lower;
        Invalidate();
    }
}

// Point (-1, -1) lies above either strip, so the button is drawn released. MouseUp therefore has
// to read FPressed before calling this.
void TMInplaceEdit::StopTracking()
{
    if (!FTracking)
        return;
    TrackButton(-1, -1);
    // Cleared before the capture is given up, so a nested call finds tracking already ended.
    FTracking = false;
    SetMouseCapture(false);
}

void TMInplaceEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        if (HasRightStrip()) {
            if (FListVisible && ClientRect().Contains({X, Y}))
                CloseUp(false);
            else if (!FListVisible && RightStrip(false).Contains({X, Y})) {
                // The capture brings moves and the release here even outside the editor, so
                // leaving the strip can lift the button and returning can press it again.
                SetMouseCapture(true);
                FTracking = true;
                TrackButton(X, Y);
                // The list opens on the press, with tracking still on; this is what lets MouseMove
                // carry the drag into the list.
                if (FActiveList)
                    DropDown();
            }
        } else if (FEditStyle == mesLeftCheck && LeftStrip(false).Contains({X, Y})) {
            SetMouseCapture(true);
            FTracking = true;
            TrackButton(X, Y);
        }
    }
    TInplaceEdit::MouseDown(Button, Shift, X, Y);
}

bool TMInplaceEdit::ArrowAt(int X, int Y)
{
    if (InMultiLine()) {
        int top, bottom;
        LineBand(top, bottom);
        // In a cell of several lines the text cursor belongs to the edited line alone; the band
        // includes its top and excludes its bottom.
        if (Y < top || Y >= bottom)
            return true;
    }
    return (HasRightStrip() && RightStrip(true).Contains({X, Y}))
        || (FEditStyle == mesLeftCheck && LeftStrip(true).Contains({X, Y}));
}

void TMInplaceEdit::MouseMove(TShiftState Shift, int X, int Y)
{
    // The arrow over the other lines of the cell and the button strips; the text cursor over
    // the rest, borders and grid lines included, as over the text itself.
    const int cursor = ArrowAt(X, Y) ? crArrow : crIBeam;
    if (Cursor() != cursor)
        SetCursor(cursor);
    if (FTracking)
        TrackButton(X, Y);
    if (FListVisible && FActiveList) {
        // Pressing the arrow and dragging into the list selects in the list.
        const TPoint p = FActiveList->ScreenToClient(ClientToScreen(TPoint{X, Y}));
        if (FActiveList->ClientRect().Contains(p)) {
            // The capture has to go first, so that the list can receive the mouse itself; the
            // message below gives it the current point at once.
            StopTracking();
            FActiveList->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(unsigned(p.X), unsigned(p.Y)));
            return;
        }
    }
    TInplaceEdit::MouseMove(Shift, X, Y);
}

void TMInplaceEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // Saved first because StopTracking releases the button. A mouse dragged off the strip leaves
    // wasPressed false, which cancels the click.
    const bool wasPressed = FPressed, lower = FLowerHalf;
    StopTracking();
    if (FListVisible && FActiveList && Button == mbLeft) {
        const TPoint p = FActiveList->ScreenToClient(ClientToScreen(TPoint{X, Y}));
        if (FActiveList->ClientRect().Contains(p)) {
            // A release over the open list is handed on as its own, so press, drag and release
            // make one choice; the editor's button actions are skipped.
            FActiveList->Perform(WM_LBUTTONUP, 0, MAKELPARAM(unsigned(p.X), unsigned(p.Y)));
            return;
        }
    }
    if (Button == mbLeft && wasPressed) {
        const int col = FMGrid->GetSelCol();
        if (IsCheck()) {
            if (FEditable)
                FMGrid->EditButtonClick(col, !FChecked);
            // Runs for a check that is not editable too, which brings the display back to the
            // grid's state.
            UpdateContents();
        } else if (FEditStyle == mesButton) {
            const bool down = FMGrid->EditButtonClick(col, false);
            UpdateContents();
            if (down)
                FMGrid->HideEditorGoForward();
        } else if (FEditStyle == mesUpDown) {
            FMGrid->EditButtonClick(col, lower);
            UpdateContents();
        }
    }
    TInplaceEdit::MouseUp(Button, Shift, X, Y);
}

// Returns true when the click is dealt with here, and WndProc then keeps the message from the text
// editor.
bool TMInplaceEdit::MouseButtonClick(TMessage& Message, TMouseButton Button, bool DoubleClick)
{
    const int x = int(Message.LParam & 0xFFFF), y = int((Message.LParam >> 16) & 0xFFFF);
    TShiftState shift;
    if (DoubleClick)
        shift << ssDouble;
    if (InMultiLine()) {
        int top, bottom;
        LineBand(top, bottom);
        if (y < top || y >= bottom) {
            // A click on another line of the cell is passed to MouseDown directly, so the text
            // editor does not take it as a click into its own text.
            MouseDown(mbLeft, shift, x, y);
            return true;
        }
    }
    if (Button != mbLeft)
        return false;
    if ((HasRightStrip() && RightStrip(true).Contains({x, y})) ||
        (FEditStyle == mesLeftCheck && LeftStrip(true).Contains({x, y}))) {
        MouseDown(mbLeft, shift, x, y);
        return true;
    }
    // A double click steps to the next list item without leaving the list open: DropDown fills it
    // and finds the current item, the index moves on and CloseUp takes it. Of three items, 1 goes
    // to 2, 2 wraps to 0, and no match starts at 0.
    if (DoubleClick && FEditStyle == mesDrop && FActiveList == FPickList) {
        DropDown();
        const int n = FPickList->Items()->Count();
        const int i = FPickList->ItemIndex();
        if (i < 0 && n > 0)
            FPickList->SetItemIndex(0);
        else if (i >= 0 && i + 1 < n)
            FPickList->SetItemIndex(i + 1);
        else if (n > 0)
            FPickList->SetItemIndex(0);
        CloseUp(true);
        return true;
    }
    return false;
}

// --- messages ----------------------------------------------------------------------------------

bool TMInplaceEdit::DropDownKeyMessage(TMessage& Message)
{
    unsigned short key = static_cast<unsigned short>(Message.WParam);
    const TShiftState shift = KeyDataToShiftState(Message.LParam);
    // Enter acts through its character, which comes only when the key goes on.
    if (Message.Msg != WM_CHAR && key == VK_RETURN)
        return false;
    // Enter, Tab and Esc have the same number as key and as character, so one method serves both
    // kinds of message.
    DoDropDownKeys(key, shift);
    if (key == 0) {
        Message.Result = 1;
        return true;
    }
    // With the list closed the key belongs to the editor and takes the normal way to KeyDown.
    if (!FListVisible || !FActiveList)
        return false;
    // From here on the open list owns the key; the return value true keeps it from changing the
    // editor's text.
    Message.Result = 1;
    if (Message.Msg == WM_CHAR) {
        if (FActiveList == FPickList) {
            char ch = char(key);
            FPickList->KeyPress(ch);
        }
        return true;
    }
    const bool eaten = FActiveList->Perform(WM_KEYDOWN, key, Message.LParam) != 0;
    // Backspace restarts the list's search whether or not its character follows.
    if (key == VK_BACK && FActiveList == FPickList) {
        char ch = '\b';
        FPickList->KeyPress(ch);
    }
    // A key that types a character is left unhandled, so that its character follows and
    // reaches the list's search; the editor's text stays as it is.
    if (!eaten && FActiveList == FPickList && TypesCharacter(key, shift))
        Message.Result = 0;
    return true;
}

void TMInplaceEdit::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    // Losing the focus drops the choice; the break still lets the base class see the message.
    case WM_KILLFOCUS: CloseUp(false); break;
    case WM_CANCELMODE: StopTracking(); break;
    case WM_CONTEXTMENU:
        // The text editor's menu is held back while the list is open.
        if (FListVisible)
            return;
        break;
    case CM_WANTSPECIALKEY:
        // Esc and Enter act on an open list first.
        if (FListVisible && (Message.WParam == VK_ESCAPE || Message.WParam == VK_RETURN)) {
            // Claims the key for this control, so it arrives as an ordinary key message and can
            // close the list.
            Message.Result = 1;
            return;
        }
        break;
    case WM_TIMER:
        if (Message.WParam == kPressTimer) {
            // Windows timers repeat until they are killed, and one tick is enough to bring back
            // the look saved by PressForShow.
            KillTimer(Handle(), kPressTimer);
            FPressed = FRestorePressed;
            FLowerHalf = FRestoreLowerHalf;
            Invalidate();
            return;
        }
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
        // The list's keys are tried before the base class turns the message into KeyDown;
        // otherwise Up and Down could move the grid or the text cursor under an open list.
        if ((FEditStyle == mesDrop || FEditStyle == mesCalendar) && DropDownKeyMessage(Message))
            return;
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (MouseButtonClick(Message, mbLeft, Message.Msg == WM_LBUTTONDBLCLK)) {
            Message.Result = 1;
            return;
        }
        break;
    default: break;
    }
    TInplaceEdit::WndProc(Message);
}
