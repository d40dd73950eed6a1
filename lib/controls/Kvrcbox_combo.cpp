// The custom-drawn combo box: owner drawing, aero frame, keys, text selection, the long-text
// hint and the widened drop-down list.

#include <algorithm>
#include <cstdlib>

#include "lib/controls/Kvrcbox_p.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiScreen.h"

// Draws a combo box whose heights follow its font, and in the aero style repaints the disabled
// face and the frame over the platform's own painting. While the list is closed, mouse moves can
// put a too long selected text into the hint and take the mouse capture; a button press, opening
// the list or leaving the text area undoes this through EndLongTextHint. The drop-down
// notification widens the control to its longest item and the close-up notification puts the saved
// bounds back, so the first has to run before the second. Both features depend on
// FShowLongTextAsHint.
KVR_AERO_SETTERS(TKVRComboBox)

TKVRComboBox::TKVRComboBox(TComponent* owner) : TCustomComboBox(owner)
{
    SetStyle(csOwnerDrawFixed);
    SetSelectionHeight(ComputeControlHeight());
    SetItemHeight(ComputeItemHeight());
}

TKVRComboBox::~TKVRComboBox() = default;

void TKVRComboBox::SetPaintAeroDisabledBk(bool v)
{
    if (v == FPaintAeroDisabledBk)
        return;
    FPaintAeroDisabledBk = v;
    // The flag is read only when a disabled control is painted, so an enabled one needs no
    // repaint.
    if (kvr_detail::ColorChangeShows(this, false))
        Invalidate();
}

int TKVRComboBox::ComputeItemHeight() const
{
    // Takes 1.2 times the font height, rounded to the nearest pixel in integers: height -13 gives
    // p = 78, so 15 with remainder 3, which rounds up to 16; height 11 gives 66, so 13 with
    // remainder 1, which stays 13.
    const int p = std::abs(Font()->Height()) * 6;
    return p / 5 + (p % 5 > 2 ? 1 : 0);
}

int TKVRComboBox::ComputeControlHeight() const
{
    return ComputeItemHeight() + 4 * GetSystemMetrics(SM_CYBORDER) - 2;
}

int TKVRComboBox::ItemHeight() const { return ComputeItemHeight(); }

void TKVRComboBox::FontChanged()
{
    TCustomComboBox::FontChanged();
    const TComponentState st = ComponentState();
    if (!st.Contains(csLoading) && !st.Contains(csDesigning)) {
        // The heights follow the font, as when the window is made anew.
        SetSelectionHeight(ComputeControlHeight());
        SetItemHeight(ComputeItemHeight());
    }
}

AnsiString TKVRComboBox::GetKVRText() const
{
    const int i = ItemIndex();
    return i >= 0 && i < Items()->Count() ? Items()->Strings(i) : AnsiString();
}

void TKVRComboBox::SetKVRText(const AnsiString& text)
{
    // An exact match wins over one that differs only in case or outer blanks, even when the loose
    // one comes first: with items "abc" and "ABC", the text "ABC" selects the second. With no
    // match at all the selection stays as it was.
    const AnsiString key = AnsiUpperCase(Trim(text));
    int exact = -1, loose = -1;
    for (int i = 0; i < Items()->Count() && exact < 0; ++i) {
        const AnsiString item = Items()->Strings(i);
        if (item == text)
            exact = i;
        else if (loose < 0 && AnsiUpperCase(Trim(item)) == key)
            loose = i;
    }
    if (exact >= 0)
        SetItemIndex(exact);
    else if (loose >= 0)
        SetItemIndex(loose);
}

void TKVRComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState)
{
    TCanvas* c = Canvas();
    c->FillRect(rect);
    bool grayed = false;
    // The handler is asked before the index is checked, so it must cope with an index outside the
    // list; for such an index only the background is drawn.
    if (OnIsItemGrayed) {
        try {
            OnIsItemGrayed(this, index, grayed);
        } catch (...) {
            grayed = false; // a failing handler leaves the item drawn normally
        }
    }
    if (grayed)
        c->Font()->SetColor(clGrayText);
    if (index >= 0 && index < Items()->Count())
        c->TextOut(rect.Left + 2, rect.Top, Items()->Strings(index));
}

void TKVRComboBox::PaintWindow(HDC dc)
{
    TCustomComboBox::PaintWindow(dc);
    if (ControlDrawStyle() != kvrcdsAero)
        return;
    TCanvas* c = TCanvas::FromHandle(dc);
    const bool enabled = Enabled();
    TColor back = enabled ? Color() : AeroColorDisabledBk();
    // Set before the call, so that the colour is defined even if the call leaves it alone.
    TColor parent = back;
    GetColorOfControlsParent(parent, this);
    if (!enabled)
        back = PaintAeroDisabledBk() ? AeroColorDisabledBk() : parent;
    // Focus comes first; an enabled box without focus gets a frame in its own background colour,
    // so the frame does not stand out.
    const TColor frame = Focused() ? AeroColorFocusFrame() : enabled ? back : AeroColorDisabledFrame();
    const TRect client = ClientRect();
    if (!enabled) {
        c->Brush()->SetColor(back);
        c->FillRect(client);
        const AnsiString text = GetKVRText();
        if (!Trim(text).empty()) {
            c->Font()->Assign(Font());
            c->Font()->SetColor(AeroColorDisabledText());
            c->Brush()->SetStyle(bsClear);
            TRect r = client;
            // The text starts 5 pixels in and 3 down from the client corner: 2 from the inset plus
            // 3 and 1.
            InflateRect(r, -2, -2);
            c->TextRect(r, r.Left + 3, r.Top + 1, text);
        }
    }
    PaintControlEdges(c, client, parent, frame, 1, true, false, true, true, true, true, psSolid);
}

void TKVRComboBox::DoEnter()
{
    TCustomComboBox::DoEnter();
    if (ControlDrawStyle() == kvrcdsAero)
        Invalidate();
}

void TKVRComboBox::KVRWMGetDlgCode(TMessage& m)
{
    // The base class fills in the result first, because the arrow flag is added to it. With the
    // list closed this keeps a dialog from using the arrows to move the focus.
    TCustomComboBox::Dispatch(m);
    if (!DroppedDown())
        m.Result |= DLGC_WANTARROWS;
}

void TKVRComboBox::KeyDown(unsigned short& key, TShiftState shift)
{
    TCustomComboBox::KeyDown(key, shift);
    switch (key) {
    case VK_LEFT:
        // Left closes the list and right opens it. Setting key to 0 marks it as used, which
        // ProcessKeyDown reports to its caller.
        SetDroppedDown(false);
        key = 0;
        break;
    case VK_RIGHT:
        SetDroppedDown(true);
        key = 0;
        break;
    case VK_UP:
    case VK_DOWN:
        // With the list closed the arrows do not change the selection; with Alt they open or
        // close the list, as F4 does.
        if (!DroppedDown() && !shift.Contains(ssAlt))
            key = 0;
        break;
    default: break;
    }
}

bool TKVRComboBox::ProcessKeyDown(unsigned short& key, TShiftState shift)
{
    // A key that is already 0 was used up earlier and is not reported as handled here.
    if (key == 0)
        return false;
    KeyDown(key, shift);
    return key == 0;
}

void TKVRComboBox::EndLongTextHint()
{
    // Callers need not know whether a hint is showing; without this test a second call would
    // overwrite Hint with the cleared saved text.
    if (!FLongTextHintActive)
        return;
    FLongTextHintActive = false;
    SetShowHint(FSavedShowHint);
    SetHint(FSavedHint);
    FSavedHint.clear();
    SetMouseCapture(false);
}

void TKVRComboBox::MouseMove(TShiftState shift, int x, int y)
{
    TCustomComboBox::MouseMove(shift, x, y);
    if (!FShowLongTextAsHint)
        return;
    // The strip at the right, one scroll bar arrow wide, is the drop-down button and does not
    // count as text area.
    const int buttonLeft = ClientWidth() - GetSystemMetrics(SM_CXHSCROLL);
    const bool inside = x >= 0 && y >= 0 && x < buttonLeft && y < ClientHeight();
    if (FLongTextHintActive) {
        // Losing the capture to another window also ends the hint, since moves outside the control
        // would no longer arrive.
        if (DroppedDown() || !inside || !MouseCapture())
            EndLongTextHint();
        return;
    }
    if (DroppedDown() || !inside || GetCapture() != nullptr)
        return;
    const AnsiString text = GetKVRText();
    if (Trim(text).empty())
        return;
    TCanvas measure;
    measure.Font()->Assign(Font());
    // With a client width of 100, a text of 95 pixels fits and one of 96 gets the hint.
    if (measure.TextWidth(text) < ClientWidth() - 4)
        return;
    FLongTextHintActive = true;
    SetMouseCapture(true);
    FSavedShowHint = ShowHint();
    FSavedHint = Hint();
    SetShowHint(true);
    SetHint(text);
}

void TKVRComboBox::KVRWMLButtonDown(TMessage& m)
{
    EndLongTextHint();
    TCustomComboBox::Dispatch(m);
}

void TKVRComboBox::KVRAdjustDropDown()
{
    if (!FShowLongTextAsHint)
        return;
    FSavedWidth = Width();
    int extra = 8;
    int n = Items()->Count();
    // When not all items fit, the list shows a scroll bar, and its width is added so that it does
    // not cover the text.
    if (DropDownCount() < n) {
        n = DropDownCount();
        extra += GetSystemMetrics(SM_CXVSCROLL);
    }
    n = std::max(n, 1);
    const int newHeight = ItemHeight() * n + Height() + 2;
    const int limit = std::max(Screen()->Width(), FSavedWidth);
    int needed = FSavedWidth;
    if (Items()->Count() > 0) {
        TCanvas measure;
        measure.Font()->Assign(Font());
        for (int i = 0; i < Items()->Count(); ++i)
            needed = std::max(needed, measure.TextWidth(Items()->Strings(i)) + extra);
    }
    // The width never exceeds the screen, unless the control was already wider than that.
    needed = std::min(needed, limit);

    FSavedLeft = Left();
    const TMonitor mon = Screen()->MonitorFromPoint(ClientToScreen(TPoint(0, 0)));
    const TPoint origin = ScreenToClient(mon.BoundsRect.TopLeft());
    const int fromLeft = std::abs(origin.X);
    const int room = std::max(0, mon.BoundsRect.Width() - needed);
    // Shifts the control left just enough to stay on its monitor: at 1920 pixels wide with 400
    // needed, room is 1520, so a control 1700 from the monitor's left edge moves 180 to the left.
    const int newLeft = fromLeft <= room ? FSavedLeft : FSavedLeft + room - fromLeft;
    // The window is as high as its selection field here; the list takes newHeight's rest.
    (void)newHeight;
    SetBounds(newLeft, Top(), needed, Height());
}

void TKVRComboBox::KVRAdjustCloseUp()
{
    if (!FShowLongTextAsHint)
        return;
    SetBounds(FSavedLeft, Top(), FSavedWidth, Height());
}

void TKVRComboBox::KVRCNCommand(TMessage& m)
{
    TCustomComboBox::Dispatch(m);
    switch (HIWORD(m.WParam)) {
    case CBN_DROPDOWN:
        EndLongTextHint();
        KVRAdjustDropDown();
        break;
    case CBN_CLOSEUP:
        KVRAdjustCloseUp();
        // Posted rather than called, so that OnCloseUp runs from KVRWMCloseUp after this
        // notification has been handled and the width restored.
        PostMessage(Handle(), WM_KVR_CLOSEUP, 0, 0);
        break;
    default: break;
    }
}

void TKVRComboBox::KVRWMCloseUp(TMessage&)
{
    if (OnCloseUp)
        OnCloseUp(this);
}
