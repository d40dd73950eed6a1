// The filter-chip panel's in-place editor: opening, moving and closing it, the focus traps that
// catch Tab and Shift+Tab, the keys that end or move the editing, and giving the focus back.

#include <algorithm>
#include <vector>

#include "lib/controls/MAdvFilt.h"
#include "lib/controls/TabOrder_p.h"
#include "lib/foundation/Juvtools.h"
#include "platform/ui/UiForms.h"
#include "platform/win/WinMessages.h"

namespace {

/// The chip the open editor edits; an editor whose chip is gone is closed. Null for either.
TMFilterButton* EditedChip(TMAdvFilterPanel* panel)
{
    // Looks the chip up again on each call, so an editor whose chip has been deleted is noticed
    // here. The close then gives the focus back and frees the editor, so a caller must return at
    // once on null and must not go on using an editor pointer it took before the call.
    TMFilterEdit* edit = panel->FilterEdit();
    if (!edit)
        return nullptr;
    int index = -1;
    TMFilterButton* chip = edit->FindYourButton(index);
    if (!chip)
        panel->SetFilterEdit(-1, true, false);
    return chip;
}

// Makes an empty window just outside the client area that still takes part in the tab order. It
// shows nothing and exists so that Tab has somewhere to land, which TMFilterEdit::WndProc
// recognises by the window handle. It has no owner, so the returned pointer alone keeps it alive.
std::unique_ptr<TWinControl> MakeTrap(TMAdvFilterPanel* panel, int tabOrder)
{
    auto trap = std::make_unique<TWinControl>(nullptr);
    trap->SetParent(panel);
    trap->SetBounds(-1, -1, 0, 0);
    trap->SetTabStop(true);
    trap->SetTabOrder(tabOrder);
    return trap;
}

} // namespace

// --- TMFilterEdit ----------------------------------------------------------------------------------

TMFilterEdit::TMFilterEdit(TMAdvFilterPanel* panel, int chipId, TWinControl* previousControl)
    : TKVREdit(nullptr), FPanel(panel), FPrevControl(previousControl), FChipId(chipId)
{
}

TMFilterEdit::~TMFilterEdit()
{
    // Clearing the panel first keeps WndProc and PostToPanel quiet while the windows below are
    // torn down; a focus loss during that would otherwise post a message for an editor that is
    // going away.
    FPanel = nullptr;
    FTrailingTrap.reset();
    FLeadingTrap.reset();
    SetParent(nullptr);
}

void TMFilterEdit::SetTrapsAndParent(TMAdvFilterPanel* panel)
{
    // Old traps go first, so that the three tab positions are handed out afresh: leading trap 0,
    // editor 1, trailing trap 2. With the editor between them, Shift+Tab lands on the leading trap
    // and Tab on the trailing one.
    FTrailingTrap.reset();
    FLeadingTrap.reset();
    FLeadingTrap = MakeTrap(panel, 0);
    SetParent(panel);
    SetTabStop(true);
    SetTabOrder(1);
    FTrailingTrap = MakeTrap(panel, 2);
}

// Searches by the stored id and not by a kept pointer, so a deleted chip gives null and a moved
// one gives its present index. On null, index is -1. A non-null result also proves that FPanel is
// set, which Change relies on.
TMFilterButton* TMFilterEdit::FindYourButton(int& index) const
{
    index = -1;
    if (!FPanel || !FPanel->Buttons())
        return nullptr;
    auto* chip = static_cast<TMFilterButton*>(FPanel->Buttons()->FindItemID(FChipId));
    if (chip)
        index = chip->Index();
    return chip;
}

TWinControl* TMFilterEdit::FindPrevFocusedControl(TMAdvFilterPanel* panel)
{
    TCustomForm* form = panel ? panel->GetParentForm() : nullptr;
    if (!form)
        return nullptr;
    std::vector<TWinControl*> list;
    TabOrderList(form, list);
    // The panel itself does not count as a place to return to. Null means that nothing else in the
    // form's tab list has the focus.
    for (TWinControl* w : list)
        if (w != panel && w->Focused())
            return w;
    return nullptr;
}

void TMFilterEdit::RefocusPrevControl(TMAdvFilterPanel* panel, TWinControl* control)
{
    TCustomForm* form = panel ? panel->GetParentForm() : nullptr;
    if (!form)
        return;
    std::vector<TWinControl*> list;
    TabOrderList(form, list);
    TWinControl* chosen = nullptr;
    TWinControl* candidate = nullptr;
    for (TWinControl* w : list) {
        if (w == panel || !IsNameOfObjectParentClass(w, "TWinControl", true) || !w->CanFocus())
            continue;
        // The remembered control is only compared with the live list and never dereferenced, so it
        // may have been destroyed in the meantime. If it is gone or cannot take the focus, the
        // last focusable tab stop in the list is used instead.
        if (w == control) {
            chosen = w;
            break;
        }
        if (w->TabStop())
            candidate = w;
    }
    if (!chosen)
        chosen = candidate;
    if (chosen)
        form->SetActiveControl(chosen);
}

// Posts instead of calling SetFilterEdit, because that frees this editor while one of its own
// message or key handlers is still running. A non-zero wParam asks for the focus to be given back;
// lParam is the next chip's index plus one, and 0 means just close.
void TMFilterEdit::PostToPanel(uintptr_t wParam, intptr_t lParam)
{
    if (FPanel)
        PostMessage(FPanel->Handle(), WM_MADVFILTERPANEL_EDITLOSTFOCUS, wParam, lParam);
}

void TMFilterEdit::WndProc(TMessage& message)
{
    // SetFilterEdit clears the panel's pointer before it destroys an editor, so the focus loss
    // caused by closing fails this test and posts nothing.
    if (message.Msg == WM_KILLFOCUS && FPanel && FPanel->FilterEdit() == this) {
        // The window that takes the focus: the message's, or else the one that has it already.
        HWND to = message.WParam ? reinterpret_cast<HWND>(message.WParam) : GetFocus();
        // FindNextFilterEdit returns -1 when no other chip can be edited, which becomes 0 here and
        // closes the editor. Chip 2 travels as 3.
        if (FLeadingTrap && to == FLeadingTrap->Handle())
            PostToPanel(1, FPanel->FindNextFilterEdit(false) + 1);
        else if (FTrailingTrap && to == FTrailingTrap->Handle())
            PostToPanel(1, FPanel->FindNextFilterEdit(true) + 1);
        else
            PostToPanel(0, 0);
    }
    TKVREdit::WndProc(message);
}

void TMFilterEdit::KeyDown(unsigned short& key, TShiftState shift)
{
    // The status must be set before the message is posted: SetFilterEdit turns any status but
    // fesCancel into fesExit, which is how Up and Down end the editing with the text accepted.
    if (key == VK_ESCAPE)
        FEditStatus = fesCancel;
    if (key == VK_ESCAPE || key == VK_UP || key == VK_DOWN) {
        if (FPanel)
            PostToPanel(1, 0);
        key = 0;
    }
    TKVREdit::KeyDown(key, shift);
}

void TMFilterEdit::KeyPress(char& key)
{
    if (FPanel) {
        // The host is asked before Enter is looked at, so it can use Enter, too, to move on to
        // another chip. A handled key is set to 0 so that the base class does not type it.
        const int n = FPanel->GetNextFilterEditOnKey(key);
        if (n >= 0) {
            PostToPanel(1, n + 1);
            key = 0;
        } else if (key == 13) {
            PostToPanel(1, 0);
            key = 0;
        }
    }
    TKVREdit::KeyPress(key);
}

void TMFilterEdit::DoEnter()
{
    TKVREdit::DoEnter();
    // Entering selects the whole text, so typing replaces it. SetFilterEdit undoes this afterwards
    // when the caret is wanted at the end.
    UiEditSetSel(this, 0, int(Text().size()));
}

void TMFilterEdit::Change()
{
    TKVREdit::Change();
    int index = -1;
    TMFilterButton* chip = FindYourButton(index);
    // SetFilterEdit fills in the text before it sets fesEdit, so the initial text is not reported
    // as a change. With a handler, storing the new text in the chip is left to the handler.
    if (FEditStatus == fesEdit && chip) {
        if (FPanel->OnFilterButtonEdit)
            FPanel->OnFilterButtonEdit(FPanel, chip, Text(), fesEdit);
        else
            chip->SetText(Text());
    }
    if (FPanel)
        FPanel->ScrollEditorInView();
}

// --- TMAdvFilterPanel: the editor ------------------------------------------------------------------

void TMAdvFilterPanel::SetFilterEdit(int index, bool refocus, bool caretAtEnd)
{
    // A chip that does not exist or is not editable turns the call into a plain close.
    if (index >= 0 && (!Alive() || index >= FButtons->Count() || !Chip(index)->FEditable))
        index = -1;
    TWinControl* previous = nullptr;
    if (FFilterEdit) {
        int editIndex = -1;
        TMFilterButton* chip = FFilterEdit->FindYourButton(editIndex);
        // A second request for the chip already being edited leaves the editor, its text and its
        // caret alone, unless it has lost the focus or was cancelled.
        const bool keep = index >= 0 && chip && editIndex == index && FFilterEdit->Focused() &&
                          FFilterEdit->EditStatus() != fesCancel;
        if (!keep) {
            TMFilterEdit* e = FFilterEdit;
            if (e->EditStatus() != fesCancel)
                e->SetEditStatus(fesExit);
            // Handing the remembered control on to the next editor lets a whole tour through
            // several chips end at the control that had the focus before the first.
            previous = e->PrevControl();
            // The editor is detached on both sides before the handler runs, so a nested call from
            // the handler does not find and close it a second time.
            FFilterEdit = nullptr;
            e->SetPanel(nullptr);
            // Freed also when the handler raises.
            std::unique_ptr<TMFilterEdit> owned(e);
            if (OnFilterButtonEdit && chip)
                OnFilterButtonEdit(this, chip, e->Text(), e->EditStatus());
        }
    }
    // The exit handler may have changed the chips or opened an editor itself, so both are tested
    // again.
    if (!FFilterEdit && index >= 0 && ValidIndex(index)) {
        TMFilterButton* chip = Chip(index);
        const AnsiString text = chip->FText;
        if (OnFilterButtonEdit)
            OnFilterButtonEdit(this, chip, text, fesInit);
        if (!previous)
            previous = TMFilterEdit::FindPrevFocusedControl(this);
        // The fesInit handler may have removed or moved the chip; the editor opens only if the
        // same chip is still at this index.
        if (ValidIndex(index) && Chip(index) == chip) {
            FFilterEdit = new TMFilterEdit(this, chip->ID(), previous);
            FFilterEdit->Font()->Assign(Font());
            FFilterEdit->SetControlDrawStyle(kvrcdsAero);
            FFilterEdit->SetAeroColorFocusFrame(FFocusColor);
            FFilterEdit->SetTrapsAndParent(this);
            AdjustEditorBounds();
            // AdjustEditorBounds closes the editor if its chip cannot be found, so the pointer is
            // read again.
            if (FFilterEdit) {
                FFilterEdit->SetText(text);
                FFilterEdit->SetEditStatus(fesEdit);
                FFilterEdit->SetFocus();
                if (caretAtEnd && !text.empty()) {
                    int start = 0, length = 0;
                    UiEditGetSel(FFilterEdit, start, length);
                    // SetFocus has selected everything through DoEnter; an empty selection at the
                    // end of the text leaves just the caret there.
                    if (length > 0)
                        UiEditSetSel(FFilterEdit, int(FFilterEdit->Text().size()), 0);
                }
                ScrollEditorInView();
            }
        }
    }
    if (refocus && !FFilterEdit && previous)
        TMFilterEdit::RefocusPrevControl(this, previous);
}

// A null chip cancels whichever editor is open; otherwise only that chip's editor is cancelled.
// Returns whether one was closed.
bool TMAdvFilterPanel::CancelEdit(TMFilterButton* chip, bool refocus)
{
    if (!FFilterEdit)
        return false;
    if (chip) {
        int index = -1;
        if (FFilterEdit->FindYourButton(index) != chip)
            return false;
    }
    FFilterEdit->SetEditStatus(fesCancel);
    SetFilterEdit(-1, refocus, false);
    return true;
}

int TMAdvFilterPanel::FindNextFilterEdit(bool forward) const
{
    if (!Alive() || FButtons->Count() == 0 || !FFilterEdit)
        return -1;
    int start = -1;
    if (!FFilterEdit->FindYourButton(start))
        return -1;
    const int n = FButtons->Count();
    // Steps round the ring of chips, backwards by adding n - 1: with 4 chips, going back from 0
    // gives (0 + 3) % 4 = 3. The walk stops at the start, so a lone editable chip yields -1.
    for (int i = (start + (forward ? 1 : n - 1)) % n; i != start; i = (i + (forward ? 1 : n - 1)) % n)
        if (Chip(i)->FEditable)
            return i;
    return -1;
}

int TMAdvFilterPanel::GetNextFilterEditOnKey(char key)
{
    if (!OnGetNextFilterEditOnKey || !Alive() || FButtons->Count() == 0 || !FFilterEdit)
        return -1;
    int start = -1;
    if (!FFilterEdit->FindYourButton(start))
        return -1;
    // The handler starts from the current index, so leaving it unchanged means that the key moves
    // nothing.
    int index = start;
    OnGetNextFilterEditOnKey(this, index, key);
    if (index != start && ValidIndex(index) && Chip(index)->FEditable)
        return index;
    return -1;
}

void TMAdvFilterPanel::AdjustEditorBounds()
{
    TMFilterButton* chip = EditedChip(this);
    if (!chip)
        return;
    TRect shortcut, picture, caption, text, close;
    RecalculateBtnParts(shortcut, picture, caption, text, close, chip);
    // The editor is a little larger than the text part, to leave room for its frame: a text at
    // 40..100 by 10..26 gives 38..102 by 8..29.
    text.Left -= 2;
    text.Right += 2;
    text.Top -= 2;
    text.Bottom += 3;
    TotalRect2ClientRect(text);
    if (FFilterEdit->Left() != text.Left || FFilterEdit->Top() != text.Top ||
        FFilterEdit->Width() != text.Width() || FFilterEdit->Height() != text.Height())
        FFilterEdit->SetBounds(text.Left, text.Top, text.Width(), text.Height());
}

void TMAdvFilterPanel::ScrollEditorInView()
{
    TMFilterButton* chip = EditedChip(this);
    if (!chip)
        return;
    ScrollInView(chip->FRect);
}

void TMAdvFilterPanel::WMMAdvFilterPanelEditLostFocus(TMessage& message)
{
    // The message was posted, so the editor may have been closed before it arrives. Taking 1 off
    // lParam turns 0 into -1, a plain close.
    if (FFilterEdit)
        SetFilterEdit(int(message.LParam) - 1, message.WParam != 0, false);
}
