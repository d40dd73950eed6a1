// In-place editing of TMCustomGrid, the grid's side: when the editor may show, what it shows, and
// how the editor's text, list choice, date, button press or check-box toggle is accepted. The
// grid stores no value; acceptance goes through the virtual Do... operations.

#include "lib/grid/Ucstgrid.h"
#include "lib/grid/Uminedit.h"
#include "platform/rtl/RtlScope.h"

bool TMCustomGrid::CanEditShow()
{
    // A cancel mark that no SetEditText call consumed is cleared here; left set, it would make the
    // next edited text be dropped.
    FEditorCancelled = false;
    const bool editorFocused = InplaceEditor() && InplaceEditor()->Focused();
    // A grid in mgmPreferEdit mode passes without being active. In the other modes the grid must
    // be the active control, or its editor must hold the focus.
    if (!(Options() & goEditing) || ComponentState().Contains(csDesigning) ||
        !(FMode == mgmPreferEdit || MIsActiveControl() || editorFocused))
        return false;
    if (!Focused() && !editorFocused)
        return false;
    if (FMode == mgmStatic || FCols < 1 || FRows < 1)
        return false;
    TMEditStyle style;
    bool allow;
    DoGetEditStyle(GetSelCol(), GetSelRow(), style, allow);
    // A text cell with allow false still shows its editor, and CanEditModify then refuses changes
    // to it. A check box with allow false shows none.
    return style != mesStatic && !(IsCheckStyle(style) && !allow);
}

bool TMCustomGrid::CanEditModify() { return IsEditableTextCell(GetSelCol(), GetSelRow()); }

TInplaceEdit* TMCustomGrid::CreateEditor() { return new TMInplaceEdit(this); }

// A check box never counts as text, even when allow is true, because its state changes through
// EditButtonClick.
bool TMCustomGrid::IsEditableTextCell(int ACol, int ARow)
{
    TMEditStyle style;
    bool allow;
    DoGetEditStyle(ACol, ARow, style, allow);
    return style != mesStatic && !IsCheckStyle(style) && allow;
}

AnsiString TMCustomGrid::GetEditText(int ACol, int ARow)
{
    AnsiString txt;
    DoGetEditText(ACol, ARow, txt);
    return txt;
}

AnsiString TMCustomGrid::GetEditMask(int ACol, int ARow)
{
    AnsiString mask;
    if (IsEditableTextCell(ACol, ARow))
        DoGetEditMask(ACol, ARow, mask);
    return mask;
}

int TMCustomGrid::GetEditLimit()
{
    int limit = 0;
    // The limit stays 0 for a cell whose text can't be edited, and DoGetEditLimit isn't asked.
    if (IsEditableTextCell(GetSelCol(), GetSelRow()))
        DoGetEditLimit(GetSelCol(), GetSelRow(), limit);
    return limit;
}

// Wraps a value's acceptance so that FAccepting is true throughout, OnAfterEdit included. The
// guards are destroyed in reverse order, so on an exception the grid settles first and FAccepting
// drops last. The exception then goes on to the caller.
void TMCustomGrid::RunAcceptance(const std::function<void()>& Accept)
{
    FAccepting = true;
    TScopeExit done([this] { FAccepting = false; });
    // A refused value: the grid settles on its current cell again (before FAccepting drops).
    TScopeFail settle([this] {
        // This runs while another exception is unwinding the stack, so a second one escaping from
        // here would end the program.
        try {
            Navigate(mgnNoMove, false, mgrNone, false);
        } catch (...) {
            // The acceptance's own error is the one to report.
        }
    });
    Accept();
    if (OnAfterEdit)
        OnAfterEdit(this);
}

void TMCustomGrid::SetEditText(int ACol, int ARow, const AnsiString& Value)
{
    // Set by CancelEditor, this mark discards exactly one text and is used up by doing so.
    if (FEditorCancelled) {
        FEditorCancelled = false;
        return;
    }
    // FAccepting stops a nested call, such as one caused by navigation during acceptance, from
    // accepting the text a second time. Text for a cell that is no longer current is dropped
    // without an error.
    if (FAccepting || ACol != GetSelCol() || ARow != GetSelRow() || !IsEditableTextCell(ACol, ARow))
        return;
    AnsiString old;
    DoGetEditText(ACol, ARow, old);
    // Unchanged text is no edit: neither DoAcceptEditText nor OnAfterEdit runs.
    if (old == Value)
        return;
    // When acceptance throws, the cell and its refused text are kept. This happens after
    // RunAcceptance has finished its own cleanup, so the settling navigation runs before the new
    // record is written.
    TScopeFail remember([&] { FFailedAccept = {ACol, ARow, Value}; });
    // The index -1 marks typed text; DropSelect passes the list index, which is 0 or more.
    RunAcceptance([&] { DoAcceptEditText(ACol, ARow, Value, -1); });
    FFailedAccept = {};
}

void TMCustomGrid::DropSelect(int SelIdx, const AnsiString& Text)
{
    TMEditStyle style;
    bool allow;
    DoGetEditStyle(GetSelCol(), GetSelRow(), style, allow);
    // Unlike SetEditText, this makes no comparison with the old text, so choosing the same item
    // again is accepted again.
    if (style != mesDrop || SelIdx < 0 || FAccepting)
        return;
    const int col = GetSelCol(), row = GetSelRow();
    RunAcceptance([&] { DoAcceptEditText(col, row, Text, SelIdx); });
}

void TMCustomGrid::DateTimeSelect(TDateTime Value)
{
    TMEditStyle style;
    bool allow;
    DoGetEditStyle(GetSelCol(), GetSelRow(), style, allow);
    if (style != mesCalendar || FAccepting)
        return;
    const int col = GetSelCol(), row = GetSelRow();
    RunAcceptance([&] { DoAcceptDateTime(col, row, Value); });
}

bool TMCustomGrid::EditButtonClick(int ACol, bool Down)
{
    const int row = GetSelRow();
    TMEditStyle style;
    bool allow;
    DoGetEditStyle(ACol, row, style, allow);
    switch (style) {
    // A button starts with Down false whatever the caller passed; the up-down and check-box styles
    // pass the caller's value on.
    case mesButton: Down = false; break;
    case mesUpDown: break;
    case mesRightCheck:
    case mesLeftCheck: {
        // Whatever path the click took (Space, Alt/Ctrl+Enter, the strip), a disabled check box
        // stays as it is.
        bool checked, tri, enabled, grayed;
        GetCheckState(ACol, row, checked, tri, enabled, grayed);
        if (!enabled)
            return false;
        break;
    }
    default: return false;
    }
    DoEditButtonClick(ACol, row, Down);
    if (OnAfterEdit)
        OnAfterEdit(this);
    return style == mesButton ? Down : false;
}

void TMCustomGrid::GetDropList(TStrings* Strings, int& DropDownRows)
{
    TMEditStyle style;
    bool allow;
    DoGetEditStyle(GetSelCol(), GetSelRow(), style, allow);
    // For other styles the list and the row count keep what the caller put in them.
    if (style == mesDrop)
        DoGetDropList(GetSelCol(), GetSelRow(), Strings, DropDownRows);
}

void TMCustomGrid::PrepareCalendar(TMCalendarData& CalData)
{
    TMEditStyle style;
    bool allow;
    DoGetEditStyle(GetSelCol(), GetSelRow(), style, allow);
    if (style == mesCalendar)
        DoPrepareCalendar(GetSelCol(), GetSelRow(), CalData);
}

void TMCustomGrid::GetBoldDays(int Year, int Month, TJuvSetOfIntegers* Days)
{
    TMEditStyle style;
    bool allow;
    DoGetEditStyle(GetSelCol(), GetSelRow(), style, allow);
    if (style == mesCalendar)
        DoGetBoldDays(GetSelCol(), GetSelRow(), Year, Month, Days);
}

void TMCustomGrid::UpdateEditorContents()
{
    // The cast also gives null when there is no editor, so that case takes the InvalidateEditor
    // branch too.
    if (auto* ed = dynamic_cast<TMInplaceEdit*>(InplaceEditor()))
        ed->UpdateEditorContents();
    else
        InvalidateEditor();
}

bool TMCustomGrid::GetExtendedEdition()
{
    auto* ed = dynamic_cast<TMInplaceEdit*>(InplaceEditor());
    return EditorMode() && ed && ed->ListVisible();
}

void TMCustomGrid::CancelEditor()
{
    if (!EditorMode())
        return;
    // The mark must be set before the editor closes, so that a SetEditText call made during
    // closing finds it and drops the text.
    FEditorCancelled = true;
    SetEditorMode(false);
}

void TMCustomGrid::DiscardEditor()
{
    // Checked here as well as in CancelEditor, since otherwise a grid without an open editor would
    // still navigate as if an edit had been cancelled.
    if (!EditorMode())
        return;
    CancelEditor();
    Navigate(mgnEditCancelled, false, mgrNone, false);
}

void TMCustomGrid::HideEditorGoForward()
{
    // Closing comes first, so the move starts with the editor already out of edit mode.
    SetEditorMode(false);
    Navigate(mgnEditAccepted, true, mgrAddRow, true);
}

void TMCustomGrid::HideEditorNoMove()
{
    SetEditorMode(false);
    Navigate(mgnNoMove, false, mgrNone, false);
}

AnsiString TMCustomGrid::CurrentEditorText(int ACol, int ARow)
{
    if (!IsCell(ACol, ARow))
        return {};
    if (EditorMode() && InplaceEditor())
        return InplaceEditor()->Text();
    AnsiString txt;
    DoGetEditText(ACol, ARow, txt);
    return txt;
}

void TMCustomGrid::EditorChanged()
{
    if (OnEditorChange)
        OnEditorChange(this);
}
