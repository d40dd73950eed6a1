// The status button bar's input: hit test, mouse, timed scrolling, clicks and their press
// emulation, the shortcut actions on the parent form, and the help popup.

#include <algorithm>
#include <chrono>

#include "lib/controls/Juvstbtn.h"
#include "lib/controls/Ukvrmenu.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiScreen.h"

namespace {

// The tolerance is a square, two pixels each way: a press at (100, 10) still matches (102, 8) but
// not (103, 10), so a slight hand movement does not spoil a right click.
bool Near(TPoint a, int x, int y) { return std::abs(x - a.X) <= 2 && std::abs(y - a.Y) <= 2; }

} // namespace

// A steady clock keeps the scroll delays right when the system time is changed.
uint64_t TMStatusButtonBar::TickNow() const
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void TMStatusButtonBar::ShowPopupMenu(TPopupMenu* menu, int x, int y) { menu->Popup(x, y); }

// --- hit test and mouse --------------------------------------------------------------------------

int TMStatusButtonBar::ButtonHit(int x, int y, bool& reacts) const
{
    reacts = false;
    if (!ClientRect().Contains({x, y}))
        return -1;
    int l = 0, r = 0;
    // The size grip lies in the second part, right of the button area: the area test covers it.
    ComputeButtonPosition(MSB_AREA, l, r);
    if (x < l || x >= r)
        return -1;
    // The scroll buttons are tested before the row of buttons. At the end of the range the code is
    // still returned with reacts false, so the caller can tell an inert scroll button from empty
    // space.
    if (ComputeButtonPosition(MSB_SCROLL_LEFT, l, r) && x >= l && x < r) {
        reacts = FScrollShift > 0;
        return MSB_SCROLL_LEFT;
    }
    if (ComputeButtonPosition(MSB_SCROLL_RIGHT, l, r) && x >= l && x < r) {
        reacts = FScrollShift < MaxScrollShift();
        return MSB_SCROLL_RIGHT;
    }
    ComputeButtonPosition(MSB_BUTTONS, l, r);
    if (x < l || x >= r)
        return -1;
    // Buttons scrolled off to the left start before l. With l = 16, a shift of 40, a first width
    // of 30 and a separator of 1, button 0 starts at -24 and button 1 at 7.
    int bx = l - FScrollShift;
    for (int i = 0; i < FButtons->Count() && i <= 127; ++i) {
        // A button of width 0 adds no separator either, so its neighbours stay one separator
        // apart. A point on a separator matches no button and ends in -1.
        const int w = FWidths[size_t(i)];
        if (w <= 0)
            continue;
        if (x >= bx && x < bx + w) {
            reacts = FButtons->GetButtons(i)->Enabled();
            return i;
        }
        bx += w + FSeparatorWidth;
    }
    return -1;
}

void TMStatusButtonBar::CaptureRule()
{
    // The mouse stays captured while a position is hot or pressed, so MouseMove still arrives
    // after the pointer leaves the window and can clear that look.
    const bool want = FPressedIndex >= 0 || FHotIndex >= 0;
    if (want != MouseCapture())
        SetMouseCapture(want);
}

void TMStatusButtonBar::RepaintChanged(int oldIndex, int newIndex)
{
    if (oldIndex == newIndex)
        return;
    // The sign tests matter: UpdateButton takes a negative index as an order to re-measure the
    // whole bar, not as "nothing to repaint".
    if (oldIndex >= 0)
        UpdateButton(oldIndex);
    if (newIndex >= 0)
        UpdateButton(newIndex);
}

void TMStatusButtonBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseDown(button, shift, x, y);
    // The old indexes are kept so that repainting can wait until the new state is complete.
    const int oldHot = FHotIndex, oldPressed = FPressedIndex;
    FHotIndex = -1;
    FPressedIndex = -1;
    FPressedLook = false;
    FRightPress = {-1, -1};
    bool reacts = false;
    const int pos = ButtonHit(x, y, reacts);
    if (reacts) {
        FHotIndex = pos;
        if (button == mbLeft) {
            FPressedIndex = pos;
            FPressedLook = true;
            const bool right = pos == MSB_SCROLL_RIGHT;
            if ((pos == MSB_SCROLL_LEFT || right) && CanScroll(right)) {
                // DoTimedScroll enlarges the step while the button is held, so each new press
                // starts again from 16. The first step comes at once, the repeats after a pause of
                // 500 ms.
                FScrollStep = 16;
                DoScroll(right);
                SetTimedScroll(right, 500);
            }
        }
    }
    // This asks for a position, not for reacts, so a right click on a disabled button can open the
    // help popup too.
    if (button == mbRight && pos >= 0)
        FRightPress = {x, y};
    CaptureRule();
    RepaintChanged(oldHot, FHotIndex);
    RepaintChanged(oldPressed, FPressedIndex);
}

void TMStatusButtonBar::MouseMove(TShiftState shift, int x, int y)
{
    TCustomControl::MouseMove(shift, x, y);
    const int oldHot = FHotIndex;
    FHotIndex = -1;
    bool reacts = false;
    const int pos = ButtonHit(x, y, reacts);
    if (FTimerRunning) {
        // Leaving the scroll button that started the timer ends the repeat for good; moving back
        // onto it does not restart it here.
        const bool onOwn = FTimerRight ? pos == MSB_SCROLL_RIGHT : pos == MSB_SCROLL_LEFT;
        if (!onOwn)
            ResetTimedScroll();
    }
    // While a position is held down, no other one can turn hot.
    if (reacts && (FPressedIndex < 0 || pos == FPressedIndex))
        FHotIndex = pos;
    if (FPressedIndex >= 0) {
        // The pressed look follows the pointer off the button and back, while FPressedIndex stays,
        // so a release back on the button still clicks.
        const bool look = reacts && pos == FPressedIndex;
        if (look != FPressedLook) {
            FPressedLook = look;
            UpdateButton(FPressedIndex);
        }
    } else if (!(FRightPress.X >= 0 && pos >= 0 && Near(FRightPress, x, y))) {
        // Once the pointer strays too far the right press is forgotten, and coming back before the
        // release does not revive it.
        FRightPress = {-1, -1};
    }
    CaptureRule();
    RepaintChanged(oldHot, FHotIndex);
}

void TMStatusButtonBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    ResetTimedScroll();
    TCustomControl::MouseUp(button, shift, x, y);
    const int oldHot = FHotIndex, oldPressed = FPressedIndex;
    FHotIndex = -1;
    FPressedIndex = -1;
    FPressedLook = false;
    bool reacts = false;
    int pos = ButtonHit(x, y, reacts);
    int repaintOldHot = oldHot;
    if (oldPressed < 0) {
        if (button == mbRight && FRightPress.X >= 0 && pos >= 0 && Near(FRightPress, x, y)) {
            UpdateButton(oldHot);
            // The old hot button is repainted before the popup runs, since that may last a while;
            // -1 keeps the final RepaintChanged from painting it again.
            repaintOldHot = -1;
            // The bar holds the shared pointer behind this weak one, so expired() tells, without
            // touching a member, that the bar was freed while the popup was open.
            const std::weak_ptr<bool> alive = FAlive;
            DoShowHelp(x, y);
            if (alive.expired())
                return;
        }
    } else {
        UpdateButton(oldPressed);
        // A click needs the left button released on the position where it was pressed, and that
        // position must still react.
        if (button == mbLeft && pos == oldPressed && reacts) {
            UpdateButton(oldHot);
            repaintOldHot = -1;
            if (pos < FButtons->Count()) {
                const std::weak_ptr<bool> alive = FAlive;
                DoButtonClick(FButtons->GetButtons(pos));
                if (alive.expired())
                    return; // the handler freed the bar
            }
        }
    }
    FRightPress = {-1, -1};
    // A handler or the popup may have changed the buttons or the scroll shift, so the hit test is
    // repeated before the hot position is set.
    pos = ButtonHit(x, y, reacts);
    if (reacts)
        FHotIndex = pos;
    CaptureRule();
    RepaintChanged(repaintOldHot, FHotIndex);
}

// --- scrolling -----------------------------------------------------------------------------------

bool TMStatusButtonBar::CanScroll(bool right) const
{
    return right ? FScrollShift < MaxScrollShift() : FScrollShift > 0;
}

void TMStatusButtonBar::DoScroll(bool right)
{
    // The last step is cut at either end: from 40 with a step of 16 and a maximum of 50 the shift
    // becomes 50, and from 10 to the left it becomes 0.
    FScrollShift = std::clamp(FScrollShift + (right ? FScrollStep : -FScrollStep), 0, MaxScrollShift());
    Invalidate();
}

void TMStatusButtonBar::SetTimedScroll(bool right, int delay)
{
    if (!CanScroll(right)) {
        ResetTimedScroll();
        return;
    }
    if (!FTimerRunning) {
        // The window timer only polls every 100 ms; the real delay is checked against TickNow. A
        // running timer is kept, and only its direction and due time are renewed.
        SetTimer(Handle(), MSB_TIMER_SCROLL, 100);
        FTimerRunning = true;
    }
    FTimerRight = right;
    FTimerDelay = std::clamp(delay, 50, 59000);
    FTimerStart = TickNow();
}

void TMStatusButtonBar::ResetTimedScroll()
{
    if (!FTimerRunning)
        return;
    FTimerRunning = false;
    KillTimer(Handle(), MSB_TIMER_SCROLL);
}

void TMStatusButtonBar::DoTimedScroll()
{
    if (!FTimerRunning || !CanScroll(FTimerRight)) {
        ResetTimedScroll();
        return;
    }
    // The delay is split into seconds and a rest of at least 50 ms: 500 gives 0 + 500, 50 gives 0
    // + 50, and 2000 gives 2000 + 50.
    const uint64_t due = FTimerStart + uint64_t(std::clamp(FTimerDelay / 1000, 0, 59)) * 1000 +
                         uint64_t(std::clamp(FTimerDelay % 1000, 50, 999));
    if (TickNow() < due)
        return;
    DoScroll(FTimerRight);
    // Scrolling speeds up by a tenth of the step, at least 1 and at most 100: 16 becomes 17, 20
    // becomes 22, 2000 becomes 2100.
    FScrollStep += std::clamp(FScrollStep / 10, 1, 100);
    // This sets the next due time, or stops the timer when the step just made reached the end.
    SetTimedScroll(FTimerRight, 50);
}

// --- clicks --------------------------------------------------------------------------------------

bool TMStatusButtonBar::DoButtonClick(TMStatusButton* button)
{
    ResetTimedScroll();
    if (!button || !button->Enabled())
        return false;
    bool handled = false;
    const std::weak_ptr<bool> alive = FAlive;
    // The ID is read before any handler runs, because afterwards the button pointer may only be
    // compared, not followed.
    const int id = button->ID();
    if (OnButtonClick) {
        OnButtonClick(this, button, handled);
        // The handler may have freed the bar or the button.
        if (alive.expired() || FButtons->FindItemID(id) != button)
            return handled;
    }
    if (!handled && button->OnClick) {
        // The handler is called through a copy, so it stays alive even if it frees the button or
        // replaces its OnClick.
        const TMStatusButtonClickEvent handler = button->OnClick;
        handler(button, handled);
    }
    return handled;
}

void TMStatusButtonBar::EmulateButtonPressed(TMStatusButton* button)
{
    if (!button || !button->Enabled() || !button->GetVisible() || !FWindowCreated ||
        button->GetBar() != this)
        return;
    const int index = button->Index();
    FRightPress = {-1, -1};
    // A real mouse press is dropped here, so releasing the mouse later does not click a second
    // time.
    const int oldPressed = FPressedIndex;
    FPressedIndex = -1;
    FPressedLook = false;
    if (oldPressed >= 0 && oldPressed != index)
        UpdateButton(oldPressed);
    const int oldEmulated = FEmulatedIndex;
    // Only one button is emulated at a time. The new index is stored before the repaints, so the
    // former button is no longer the emulated one when it is redrawn.
    FEmulatedIndex = index;
    if (oldEmulated >= 0 && oldEmulated != index)
        UpdateButton(oldEmulated);
    UpdateButton(index);
    // The pressed look is painted now, because a caller such as ActionExecute runs the click
    // handler straight afterwards.
    Update();
    // The pressed look ends after 50 ms on a timer, so the window keeps painting meanwhile.
    SetTimer(Handle(), MSB_TIMER_PRESS, 50);
}

// --- shortcut actions ----------------------------------------------------------------------------

void TMStatusButtonBar::SetShortCuts()
{
    if (ComponentState().Contains(csDesigning) || ComponentState().Contains(csDestroying))
        return;
    TCustomForm* form = GetParentForm();
    if (!form)
        return;
    // The shortcuts are counted first so that a bar without any keeps no action list on the form.
    int count = FHelpShortCut != 0 ? 1 : 0;
    for (int i = 0; i < FButtons->Count(); ++i) {
        const TMStatusButton* b = FButtons->GetButtons(i);
        if (b->Enabled() && b->ShortCut() != 0)
            ++count;
    }
    // The list belongs to the form it was made for, so a bar moved to another form needs a new
    // one.
    if (FActionList && (FActionList->Owner() != form || count == 0))
        FreeActions();
    if (count == 0)
        return;
    if (!FActionList) {
        FActionList = new TActionList(form);
        // The form owns the list and may free it before the bar, which therefore asks to be
        // notified.
        FActionList->FreeNotification(this);
        FActionList->OnExecute = [this](TBasicAction* action, bool& handled) { ActionExecute(action, handled); };
    }
    int used = 0;
    auto next = [&](TShortCut shortCut, int imageIndex) {
        TCustomAction* a = nullptr;
        // Existing actions are reused by position and new ones made only when they run out: two
        // actions and three shortcuts create one.
        if (used < FActionList->ActionCount())
            a = dynamic_cast<TCustomAction*>(FActionList->Actions(used));
        if (!a) {
            a = new TAction(FActionList);
            a->SetActionList(FActionList);
        }
        // The actions have no handler of their own, as the list's OnExecute does the work; without
        // this they would be disabled and their shortcuts dead.
        a->SetDisableIfNoHandler(false);
        a->SetEnabled(true);
        a->SetVisible(true);
        a->SetShortCut(shortCut);
        // The image index carries the button's index, or -1 for help, to ActionExecute, so the
        // actions must be rebuilt when buttons move.
        a->SetImageIndex(imageIndex);
        ++used;
    };
    if (FHelpShortCut != 0)
        next(FHelpShortCut, -1);
    for (int i = 0; i < FButtons->Count(); ++i) {
        const TMStatusButton* b = FButtons->GetButtons(i);
        if (b->Enabled() && b->ShortCut() != 0)
            next(b->ShortCut(), i);
    }
    // Surplus actions are deleted from the end, since each deletion shortens the list.
    for (int i = FActionList->ActionCount() - 1; i >= used; --i)
        delete FActionList->Actions(i);
}

void TMStatusButtonBar::ActionExecute(TBasicAction* action, bool& handled)
{
    handled = false;
    if (!action || !IsNameOfObjectParentClass(action, "TCustomAction", true))
        return;
    if (ComponentState().Contains(csDesigning) || ComponentState().Contains(csDestroying))
        return;
    const auto* a = static_cast<const TCustomAction*>(action);
    const TShortCut shortCut = a->ShortCut();
    if (shortCut == 0)
        return;
    const int k = a->ImageIndex();
    if (k >= 0 && k < FButtons->Count()) {
        TMStatusButton* b = FButtons->GetButtons(k);
        // The shortcut is compared again because the action may date from before a change to the
        // buttons; an outdated one runs nothing.
        if (b->Enabled() && b->ShortCut() == shortCut) {
            EmulateButtonPressed(b);
            handled = DoButtonClick(b); // may free the bar: nothing of it is touched after
        }
        return;
    }
    if (k < 0 && shortCut == FHelpShortCut) {
        DoShowHelp(0, 0);
        handled = true;
    }
}

// --- help popup ----------------------------------------------------------------------------------

void TMStatusButtonBar::DoShowHelp(int x, int y)
{
    const int oldPressed = FPressedIndex;
    FPressedIndex = -1;
    FPressedLook = false;
    FRightPress = {-1, -1};
    if (oldPressed >= 0)
        UpdateButton(oldPressed);
    if (!FHelpMenu) {
        FHelpMenu = std::make_unique<TPopupMenu>(nullptr);
        FHelpMenu->SetAutoPopup(false);
        FHelpMenu->SetOwnerDraw(true);
    }
    if (!DoPrepareHelpMenu())
        return;
    TPoint pt = ClientToScreen({x, y});
    pt.Y = std::max(pt.Y - FHelpMenu->Items()->Count() * GetSystemMetrics(SM_CYMENU), 0);
    const std::weak_ptr<bool> alive = FAlive;
    // A choice made while the popup is open is only noted by ID and clicked after it closes. A
    // button removed meanwhile is not found, and the click comes last because its handler may free
    // the bar.
    FInHelpPopup = true;
    FPendingHelpClick = -1;
    ShowPopupMenu(FHelpMenu.get(), pt.X, pt.Y);
    if (alive.expired())
        return;
    FInHelpPopup = false;
    const int chosen = FPendingHelpClick;
    FPendingHelpClick = -1;
    if (chosen >= 0)
        if (auto* b = dynamic_cast<TMStatusButton*>(FButtons->FindItemID(chosen)))
            b->DoClick();
}

bool TMStatusButtonBar::DoPrepareHelpMenu()
{
    ClearButtonHelps();
    for (int i = 0; i < FButtons->Count(); ++i) {
        TMStatusButton* b = FButtons->GetButtons(i);
        if (b->GetVisible())
            AddButtonHelp(b);
    }
    // The handler runs after the items are in place, so it can add, remove or clear them; an empty
    // menu is not shown.
    if (OnHelpPopup)
        OnHelpPopup(this);
    return FHelpMenu && FHelpMenu->Items()->Count() > 0;
}

void TMStatusButtonBar::ClearButtonHelps()
{
    if (FHelpMenu)
        FHelpMenu->Items()->Clear();
    // Two zero widths mark the columns as unmeasured, which makes HelpMenuMeasureItem measure them
    // afresh.
    FHelpCol1 = 0;
    FHelpCol2 = 0;
}

void TMStatusButtonBar::AddButtonHelp(TMStatusButton* button)
{
    InsertButtonHelp(FHelpMenu ? FHelpMenu->Items()->Count() : 0, button);
}

void TMStatusButtonBar::InsertButtonHelp(int index, TMStatusButton* button)
{
    if (!button)
        return;
    if (!FHelpMenu) {
        FHelpMenu = std::make_unique<TPopupMenu>(nullptr);
        FHelpMenu->SetAutoPopup(false);
        FHelpMenu->SetOwnerDraw(true);
    }
    auto* item = new TMenuItem(nullptr);
    // Two columns: the description, then the shortcut in bold.
    item->OnMeasureItem = [this](TObject* s, TCanvas* c, int& w, int& h) { HelpMenuMeasureItem(s, c, w, h); };
    item->OnDrawItem = [this](TObject* s, TCanvas* c, const TRect& r, bool sel) { HelpMenuDrawItem(s, c, r, sel); };
    try {
        item->SetName(button->Name());
    } catch (const Exception&) {
        // a name the component rules refuse leaves the item nameless
    }
    item->SetEnabled(button->Enabled());
    char accel = 0;
    item->SetCaption(!Trim(button->Description()).empty()
                         ? button->Description()
                         : TKVRMenu::ProcessAmpText(button->Text(), button->ShowAmp(), accel, nullptr, nullptr,
                                                    nullptr));
    item->SetHint(button->ShortCutResult());
    item->SetTag(button->Index());
    // The item keeps the button's ID instead of a pointer, so a click after the button is gone
    // finds nothing.
    const int id = button->ID();
    item->OnClick = [this, id](TObject* sender) {
        if (auto* b = dynamic_cast<TMStatusButton*>(FButtons->FindItemID(id)))
            b->HelpMenuClick(sender);
    };
    TMenuItem* root = FHelpMenu->Items();
    if (index < 0)
        index = 0;
    if (index < root->Count())
        root->Insert(index, item);
    else
        root->Add(item);
}

void TMStatusButtonBar::HelpMenuMeasureItem(TObject* sender, TCanvas* canvas, int& width, int& height)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item)
        return;
    if (FControlDrawStyle == kvrcdsAero) {
        canvas->Font()->Assign(FMenuFont.get());
        height = std::max(canvas->TextHeight("Wg") + 5, 6);
    } else {
        height = GetSystemMetrics(SM_CYMENU) - 1;
    }
    // The columns are shared, so the first item asked for its size measures all its siblings.
    if (FHelpCol1 == 0 && FHelpCol2 == 0) {
        if (TMenuItem* parent = item->Parent())
            for (int i = 0; i < parent->Count(); ++i)
                SizeOrPaintMenuItem(parent->Items(i), canvas, TRect(), false, false);
        // At least 1 each, so that even blank texts count as measured.
        FHelpCol1 = std::max(FHelpCol1, 1);
        FHelpCol2 = std::max(FHelpCol2, 1);
    }
    // The 4 is the left margin of 3 plus 1 at the right, as in SizeOrPaintMenuItem.
    width = FHelpCol1 + FHelpCol2 + 4;
}

void TMStatusButtonBar::HelpMenuDrawItem(TObject* sender, TCanvas* canvas, const TRect& rect, bool selected)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item)
        return;
    if (FControlDrawStyle == kvrcdsAero)
        canvas->Font()->Assign(FMenuFont.get());
    SizeOrPaintMenuItem(item, canvas, rect, true, selected);
}

// Measuring and painting share one path so that fonts and offsets agree. Measuring only widens the
// two column widths, which painting then relies on.
int TMStatusButtonBar::SizeOrPaintMenuItem(TMenuItem* item, TCanvas* canvas, const TRect& rect, bool paint,
                                           bool selected)
{
    const bool aero = FControlDrawStyle == kvrcdsAero;
    if (paint) {
        TColor fg, bk;
        if (aero) {
            fg = item->Enabled() ? FMenuFont->Color() : clGrayText;
            bk = selected ? JuvShiftColor(FMenuColor, FAeroColorFocusFrame, 20, 0) : FMenuColor;
        } else {
            fg = !item->Enabled() ? clGrayText : selected ? clHighlightText : clBtnText;
            bk = selected ? clHighlight : clMenu;
        }
        canvas->Font()->SetColor(fg);
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(bk);
        canvas->FillRect(rect);
    }
    const int textTop = rect.Top + (rect.Height() - canvas->TextHeight("Wg")) / 2;
    int x = 3;
    TFontStyles style = canvas->Font()->Style();
    canvas->Font()->SetStyle(TFontStyles(style) >> fsBold);
    if (paint) {
        canvas->TextOut(rect.Left + x, textTop, item->Caption());
    } else {
        // The extra character leaves a gap between the caption and the bold shortcut.
        FHelpCol1 = std::max(FHelpCol1, canvas->TextWidth(item->Caption() + "_"));
    }
    x += FHelpCol1;
    canvas->Font()->SetStyle(TFontStyles(style) << fsBold);
    if (paint) {
        canvas->TextOut(rect.Left + x, textTop, item->Hint());
    } else {
        FHelpCol2 = std::max(FHelpCol2, canvas->TextWidth(item->Hint() + "2"));
    }
    // The canvas is shared with the other items, so the style it came with is put back.
    canvas->Font()->SetStyle(style);
    return x + FHelpCol2 + 1;
}

void TMStatusButtonBar::PopupButtonMenu(TMStatusButton* button, TPopupMenu* menu, bool /*noMenuStyling*/)
{
    if (!FWindowCreated || !menu || !button || button->GetBar() != this || !button->Enabled() ||
        !button->GetVisible())
        return;
    int l = 0, r = 0;
    int x = 0;
    // The menu stays within the bar: a button starting left of the client area gives 0, and one
    // starting at 340 in a width of 300 gives 299.
    if (ComputeButtonPosition(button->Index(), l, r) && l > 0)
        x = std::min(l, ClientWidth() - 1);
    TPoint pt = ClientToScreen({x, 0});
    pt.Y = std::max(pt.Y - menu->Items()->Count() * GetSystemMetrics(SM_CYMENU), 0);
    ShowPopupMenu(menu, pt.X, pt.Y);
}
