// The menu bar's behaviour: selection along the open path, opening and closing panels, item
// execution, keyboard, mouse, accelerators, focus and the 100 ms menu timer.

#include <algorithm>
#include <functional>

#include "lib/controls/TabOrder_p.h"
#include "lib/controls/Ukvrmenu.h"
#include "lib/controls/Ukvrmenu_p.h"
#include "lib/foundation/Juverror.h"
#include "lib/foundation/Juvtools.h"
#include "platform/ui/UiForms.h"

namespace {

using kvr_menu::kOneSecond;
using kvr_menu::Selectable;

// Turns keys, mouse, accelerators, focus changes and timer ticks into moves along one selected
// path through the menu tree. The path lives in the items: an item's Tag is the index of its
// selected child, and FSubMenus holds the open panels from outermost to deepest. Level 0 is the
// bar itself and level n the rows of panel n - 1, so the number of open panels is also the deepest
// level. Input handlers work out a level and an index for DoSelectItem, which moves the Tags,
// drops panels off the path, and opens the next panel or runs the item.
int MenuIndex(const TMenuItem* item) { return item->Parent() ? item->Parent()->IndexOf(item) : -1; }

// The next (or previous) index after `from` whose item `ok` accepts, wrapping unless `noWrap`;
// -1 when no other index qualifies.
int FindRow(const TMenuItem* parent, int from, bool down, bool noWrap,
            const std::function<bool(const TMenuItem*)>& ok)
{
    const int n = parent->Count();
    // Stops at n - 1 steps so that `from` itself is not tested; a parent with one child or none
    // gives -1 at once.
    for (int step = 1; step < n; ++step) {
        int i = down ? from + step : from - step;
        if (i < 0 || i >= n) {
            if (noWrap)
                return -1;
            // One addition of n is enough because a step is smaller than n: with 5 items, going up
            // from 0 gives -1 and wraps to 4.
            i = (i + n) % n;
        }
        if (ok(parent->Items(i)))
            return i;
    }
    return -1;
}

} // namespace

void TKVRMenuChangeHook::operator()(TObject* sender, TMenuItem* source, bool rebuild) const
{
    bar->MenuTemplateChange(sender, source, rebuild);
}

TDateTime TKVRMenu::CurrentTime() const { return Now(); }

// --- selection -----------------------------------------------------------------------------------

TMenuItem* TKVRMenu::GetSelectedMenuItem(int level) const
{
    // Level -1 gives the root, and level k follows k + 1 Tags down from it. A childless or hidden
    // item on the way ends the walk with null, but a disabled one does not, so callers that care
    // must test Enabled themselves.
    if (!FMenuTemplate)
        return nullptr;
    TMenuItem* m = FMenuTemplate->Items();
    if (level < 0)
        return m;
    for (int d = 0; d <= level; ++d) {
        if (m->Count() == 0 || !m->Visible())
            return nullptr;
        // The Tag is repaired in the item even though the method is const: a Tag of 7 left over
        // from a longer list of 3 children becomes 2.
        const int tag = std::clamp(int(m->Tag()), 0, m->Count() - 1);
        m->SetTag(tag);
        TMenuItem* child = m->Items(tag);
        if (d == level)
            return child->Visible() ? child : nullptr;
        m = child;
    }
    return nullptr;
}

// Drops the panels that no longer match the path, then walks the Tags from the root to `level`,
// changing the one at `level` and opening panels as it goes. `activate` decides whether the chosen
// item also opens or runs. An index out of range keeps the present selection and cancels
// `activate`.
void TKVRMenu::DoSelectItem(int level, int index, bool activate)
{
    // Any selection ends a pending click, which is why mouse handlers call BeginItemClick after
    // this method and not before it.
    ResetItemClick();
    level = std::max(level, 0);
    TMenuItem* root = FMenuTemplate ? FMenuTemplate->Items() : nullptr;
    FreeSubMenusFrom(root && Parent() ? KeptSubMenus(level, activate) : 0);

    if (!root || root->Count() == 0 || !Parent()) {
        InvalidateRootItem(root ? int(root->Tag()) : 0);
        return;
    }

    TMenuItem* m = root;
    for (int j = 0; j <= level; ++j) {
        if (j == level)
            SelectRowOfLevel(m, j, index, activate);
        const int n = m->Count();
        const int tag = n > 0 ? std::clamp(int(m->Tag()), 0, n - 1) : -1;
        m->SetTag(tag);
        if (tag < 0) {
            if (TControl* ctl = j == 0 ? static_cast<TControl*>(this) : GetSubMenu(j - 1))
                ctl->Invalidate();
            return;
        }
        m = m->Items(tag);
        // The last panel lists this row only when exactly `level` panels are open. The scroll
        // comes before a child panel is made, because the child takes its position from this row's
        // rectangle.
        if (j == level && level > 0 && GetSubMenuCount() == level) {
            if (FSubMenus.back()->ScrollSelectionIntoView() && m->Count() == 0)
                activate = false; // a press on a partly hidden row only brings it into view
        }
        if (!m->Enabled() || !m->Visible())
            return;
        if (m->Count() > 0) {
            if (!TKVRSubMenu::CanDropDown(m))
                return;
            // At the target level a panel needs `activate`; at earlier levels a missing one is
            // made again. For level 2 with one panel open, j = 1 finds 1 < 2 and builds the
            // second. The constructor enters the panel in FSubMenus, so the pointer is not kept
            // here.
            if ((j == level && activate) || (j < level && GetSubMenuCount() < j + 1))
                new TKVRSubMenu(nullptr, this, j, m);
        } else if (j == level && activate && m->OnClick) {
            // The handler may change the menu or destroy the bar, so the method returns without
            // touching a member again.
            ExecuteItem(m, level, index);
            return;
        }
    }
}

// Counts the leading panels that still list the selected item of their level, stopping at the
// first mismatch. If two panels are open and the second one's item is no longer selected, the
// result is 1. For level 0 it is 0, so selecting on the bar closes even the panel of the same
// item.
int TKVRMenu::KeptSubMenus(int level, bool activate)
{
    int keep = 0;
    for (int i = 0; i < level && i < GetSubMenuCount(); ++i) {
        TMenuItem* s = GetSelectedMenuItem(i);
        if (!s || !s->Visible() || s != FSubMenus[size_t(i)]->Item())
            break;
        if (activate)
            FSubMenus[size_t(i)]->ResetTimedScroll();
        ++keep;
    }
    return keep;
}

void TKVRMenu::SelectRowOfLevel(TMenuItem* m, int j, int& index, bool& activate)
{
    TControl* ctl = j == 0 ? static_cast<TControl*>(this) : GetSubMenu(j - 1);
    auto invalidateRow = [&](int row) {
        if (j == 0)
            InvalidateRootItem(row);
        else if (auto* panel = GetSubMenu(j - 1))
            panel->InvalidateRow(row);
        // Paints the row now instead of waiting for a paint message, since opening a panel or
        // running a handler may follow directly.
        if (activate && ctl)
            ctl->Update();
    };
    const int n = m->Count();
    const int tag = int(m->Tag());
    // A valid selection that does not change needs no repaint.
    if (tag == index && index >= 0 && index < n && tag >= 0 && tag < n)
        return;
    const int old = tag;
    // The caller sees both changes through the references: index -1 with Tag 7 and 3 children
    // becomes index 2 with `activate` off. Without children the index becomes -1.
    if (index < 0 || index >= n) {
        index = n > 0 ? std::clamp(tag, 0, n - 1) : -1;
        activate = false;
    }
    m->SetTag(index);
    if (old >= 0 && old < n)
        invalidateRow(old);
    invalidateRow(index);
}

void TKVRMenu::ExecuteItem(TMenuItem* m, int level, int index)
{
    TControl* target = FSubMenus.empty() ? static_cast<TControl*>(this) : FSubMenus.back();
    // This copy of the flag stays readable after the bar is gone, so each step after the handler
    // can first ask whether the bar still exists.
    const auto alive = FAlive;
    BeginExecuting(m);
    try {
        // Painted after BeginExecuting has raised the count; panels leave out the selection and
        // hover marks while an item executes.
        target->Repaint();
        m->OnClick(m);
        if (*alive)
            DoSelectItem(level, index, false);
    } catch (const Exception& e) {
        EMException::ShowExceptionNow(&e);
    } catch (...) {
        EMException::ShowExceptionNow(nullptr);
    }
    // Reached after an exception too, so the count raised by BeginExecuting comes down again.
    if (*alive)
        EndExecuting(m);
}

// Executions can nest: the event fires for the outermost one only, before the count rises, and the
// timer stays off until the matching EndExecuting.
void TKVRMenu::BeginExecuting(TMenuItem* item)
{
    if (OnBeforeExecute && FExecuting == 0)
        OnBeforeExecute(this, item);
    StopMenuTimer();
    ++FExecuting;
}

void TKVRMenu::EndExecuting(TMenuItem* item)
{
    FExecuting = std::max(FExecuting - 1, 0);
    if (FExecuting > 0)
        return;
    const auto alive = FAlive;
    if (OnAfterExecute)
        OnAfterExecute(this, item);
    if (!*alive)
        return;
    // Focus loss is ignored while an item executes, so it is made up for here: with the focus
    // still on the bar the panels are placed afresh and the timer restarts, otherwise the whole
    // menu closes.
    if (Focused()) {
        BringSubMenusToTop(true);
        if (FSubMenus.empty())
            Invalidate();
        else
            FSubMenus.back()->Invalidate();
        StartMenuTimer();
    } else {
        CloseUp(0);
    }
}

// `level` is the number of panels to keep, so 0 closes the menu and also stops the timer.
void TKVRMenu::CloseUp(int level)
{
    ResetItemClick();
    if (level <= 0) {
        level = 0;
        StopMenuTimer();
    }
    FLastPath.Clear();
    // The path is recorded before panels are freed, so that DropDown can open it again: panels for
    // bar item 0 and its row 3 leave 0, 3.
    for (TKVRSubMenu* panel : FSubMenus)
        FLastPath.Add(MenuIndex(panel->Item()));
    FreeSubMenusFrom(level);
    if (!IsDestroying() && level == 0 && FMenuTemplate)
        InvalidateRootItem(int(FMenuTemplate->Items()->Tag()));
}

void TKVRMenu::DropDown()
{
    ResetItemClick();
    StartMenuTimer();
    TMenuItem* root = FMenuTemplate ? FMenuTemplate->Items() : nullptr;
    if (FSubMenus.empty() && !FLastPath.GetIsEmpty() && root && root->Count() > 0 && Parent()) {
        TMenuItem* m = root;
        for (int i = 0; i < FLastPath.GetCount(); ++i) {
            const int saved = FLastPath.GetValues(i);
            // The saved path counts only while its first index is still the bar's selection;
            // otherwise nothing is reopened.
            if (i == 0 && saved != int(root->Tag()))
                break;
            if (m->Count() == 0)
                break;
            // The menu may have shrunk since the path was saved, so a saved index is clamped to
            // the present rows.
            const int tag = std::clamp(saved, 0, m->Count() - 1);
            m->SetTag(tag);
            m = m->Items(tag);
            if (!TKVRSubMenu::CanDropDown(m) || !m->Enabled() || !m->Visible())
                break;
            new TKVRSubMenu(nullptr, this, i, m);
        }
    }
    if (root)
        InvalidateRootItem(int(root->Tag()));
}

void TKVRMenu::BringSubMenusToTop(bool doIt)
{
    if (!doIt)
        return;
    // Works on a copy of the list and goes from the outermost panel inwards, because a panel's
    // position is taken from the one before it.
    for (TKVRSubMenu* panel : std::vector<TKVRSubMenu*>(FSubMenus))
        panel->SetSubmenuPosAndSize(true, false);
}

TKVRSubMenu* TKVRMenu::FindMouseHitSubMenu(int x, int y) const
{
    // Deeper panels can cover outer ones, so the search starts with the deepest. The point is in
    // the coordinates of the bar's parent.
    for (auto it = FSubMenus.rbegin(); it != FSubMenus.rend(); ++it) {
        const TKVRSubMenu* p = *it;
        if (x >= p->Left() && x < p->Left() + p->Width() && y >= p->Top() && y < p->Top() + p->Height())
            return *it;
    }
    return nullptr;
}

// --- click protocol --------------------------------------------------------------------------------

void TKVRMenu::ResetItemClick()
{
    FClickLevel = FClickIndex = FClickX = FClickY = -1;
    FClickTime = 0;
}

void TKVRMenu::BeginItemClick(int level, int index, int x, int y)
{
    FClickLevel = level;
    FClickIndex = index;
    FClickX = x;
    FClickY = y;
    FClickTime = CurrentTime();
}

// The click survives while it stays on one item, within a squared distance of 5 and under a
// second: a move of (2, 1) gives 5 and passes, (2, 2) gives 8 and fails. A failure forgets the
// click, so moving back does not revive it.
bool TKVRMenu::ContinueItemClick(int level, int index, int x, int y)
{
    const int dx = FClickX - x, dy = FClickY - y;
    if (FClickLevel >= 0 && FClickIndex >= 0 && FClickLevel == level && FClickIndex == index &&
        dx * dx + dy * dy <= 5 && CurrentTime() - FClickTime < kOneSecond)
        return true;
    ResetItemClick();
    return false;
}

bool TKVRMenu::EndItemClick(int level, int index, int x, int y)
{
    if (!ContinueItemClick(level, index, x, y))
        return false;
    DoSelectItem(level, index, true);
    return true;
}

// --- timer -----------------------------------------------------------------------------------------

void TKVRMenu::StartMenuTimer()
{
    if (FMenuTimerOn || IsDesigning() || IsDestroying())
        return;
    SetTimer(Handle(), KVRMENU_TIMER_ID, 100);
    FMenuTimerOn = true;
}

void TKVRMenu::StopMenuTimer()
{
    if (!FMenuTimerOn)
        return;
    FMenuTimerOn = false;
    KillTimer(Handle(), KVRMENU_TIMER_ID);
}

void TKVRMenu::WMMenuTimer(TMessage& message)
{
    message.Result = 0;
    if (!FMenuTimerOn || IsDesigning() || IsDestroying()) {
        StopMenuTimer();
        // StopMenuTimer does nothing when the flag is already off, so a timer that still ticks
        // then has to be killed directly.
        KillTimer(Handle(), KVRMENU_TIMER_ID);
    }
    // A timed scroll can close panels during the loop, so it runs over a copy and skips pointers
    // that have left FSubMenus. Only the last panel goes on scrolling; the others have their timed
    // scroll cancelled.
    const std::vector<TKVRSubMenu*> panels = FSubMenus;
    for (size_t i = 0; i < panels.size(); ++i) {
        if (std::find(FSubMenus.begin(), FSubMenus.end(), panels[i]) == FSubMenus.end())
            continue;
        panels[i]->SetSubmenuPosAndSize(false, false);
        if (i + 1 < panels.size())
            panels[i]->ResetTimedScroll();
        else
            panels[i]->DoTimedScroll();
    }
}

// --- focus -----------------------------------------------------------------------------------------

void TKVRMenu::WndProc(TMessage& message)
{
    if (message.Msg == WM_SETFOCUS && !GetExecuting() && !IsDestroying()) {
        // For WM_SETFOCUS, WParam is the window losing the focus; for WM_KILLFOCUS below, it is
        // the one gaining it.
        HWND lost = reinterpret_cast<HWND>(message.WParam);
        StorePrevControl(lost ? lost : PreviousFocusWindow());
        DropDown();
    } else if (message.Msg == WM_KILLFOCUS && (!GetExecuting() || IsDestroying())) {
        HWND gets = reinterpret_cast<HWND>(message.WParam);
        if (!gets)
            gets = GetFocus();
        bool toPanel = false;
        for (TKVRSubMenu* p : FSubMenus)
            toPanel = toPanel || (gets && p->Handle() == gets);
        // Focus moving to one of the bar's own panels leaves the menu open.
        if (!toPanel)
            CloseUp(0);
    }
    TCustomControl::WndProc(message);
}

void TKVRMenu::StorePrevControl(HWND window)
{
    TCustomForm* form = ParentFormOrNull();
    if (!form || !window)
        return;
    std::vector<TWinControl*> list;
    TabOrderList(form, list);
    for (TWinControl* w : list)
        if (w != this && w->Handle() == window) {
            FPrevControl = w;
            return;
        }
}

void TKVRMenu::RefocusPrevControl()
{
    TCustomForm* form = ParentFormOrNull();
    if (!form)
        return;
    std::vector<TWinControl*> list;
    TabOrderList(form, list);
    TWinControl* target = nullptr;
    // FPrevControl is compared with the form's current controls before use, so a control that has
    // since been destroyed is not touched.
    for (TWinControl* w : list)
        if (w != this && w == FPrevControl && w->CanFocus())
            target = w;
    // Without a usable previous control, the first tab stop in the form's order that can take the
    // focus is used.
    for (size_t i = 0; !target && i < list.size(); ++i)
        if (list[i] != this && list[i]->TabStop() && list[i]->CanFocus())
            target = list[i];
    if (OnDefocus)
        OnDefocus(this, target);
    else if (target)
        form->SetActiveControl(target);
}

// Without these flags a dialog would use the arrows, Tab and Enter for its own navigation before
// KeyDown saw them.
void TKVRMenu::KVRMenuGetDlgCode(TMessage& message)
{
    DefaultHandler(message);
    message.Result |= DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
}

// --- keyboard --------------------------------------------------------------------------------------

void TKVRMenu::KeyDown(unsigned short& key, TShiftState shift)
{
    if (GetExecuting()) {
        TCustomControl::KeyDown(key, shift);
        return;
    }
    TMenuItem* root = FMenuTemplate ? FMenuTemplate->Items() : nullptr;
    const bool hasRoot = root && root->Count() > 0;
    const int panels = GetSubMenuCount();
    bool handled = false;
    switch (key) {
    case VK_ESCAPE:
    case VK_BACK:
        if (hasRoot && panels > 0) {
            CloseDeepestLevel();
            handled = true;
        } else if (key == VK_ESCAPE) {
            RefocusPrevControl();
        }
        break;
    case VK_TAB:
        RefocusPrevControl();
        handled = true;
        break;
    case VK_RETURN:
    case VK_SPACE:
        if (hasRoot) {
            if (TMenuItem* sel = GetSelectedMenuItem(panels))
                DoSelectItem(panels, MenuIndex(sel), true);
            else
                CloseUp(0);
            handled = true;
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        // With at most one panel open, Left and Right move along the bar and carry the open state
        // to the next item. With two or more, either key closes the deepest panel.
        if (hasRoot && panels < 2)
            MoveAlongRoot(key == VK_RIGHT, panels > 0);
        else if (hasRoot)
            CloseDeepestLevel();
        handled = hasRoot;
        break;
    case VK_UP:
    case VK_DOWN:
        handled = MoveInDeepestLevel(key);
        break;
    default: break;
    }
    if (handled)
        key = 0;
    TCustomControl::KeyDown(key, shift);
}

// Selecting the item that the last panel lists, one level up and without activating it, frees that
// panel and leaves its item selected. At least one panel must be open.
void TKVRMenu::CloseDeepestLevel()
{
    const int panels = GetSubMenuCount();
    if (GetSelectedMenuItem(panels)) {
        TMenuItem* listed = FSubMenus.back()->Item();
        DoSelectItem(panels - 1, MenuIndex(listed), false);
    } else {
        CloseUp(0);
    }
}

void TKVRMenu::MoveAlongRoot(bool right, bool open)
{
    TMenuItem* root = FMenuTemplate->Items();
    const int cur = std::clamp(int(root->Tag()), 0, root->Count() - 1);
    const int next =
        FindRow(root, cur, right, false, [](const TMenuItem* m) { return m->Enabled() && m->Visible(); });
    if (next >= 0)
        DoSelectItem(0, next, open);
}

bool TKVRMenu::MoveInDeepestLevel(unsigned short key)
{
    const int panels = GetSubMenuCount();
    if (panels == 0 || FSubMenus.back()->Item()->Count() == 0)
        return false;
    TKVRSubMenu* panel = FSubMenus.back();
    TMenuItem* item = panel->Item();
    const int cur = int(item->Tag());
    // Held down, the key stops at the end of a scrolling list instead of wrapping round.
    const bool noWrap = panel->IsScrollable() && FLastKey == key;
    const int next = FindRow(item, cur, key == VK_DOWN, noWrap, Selectable);
    if (next >= 0)
        DoSelectItem(panels, next, false);
    // Remembered until KeyUp, so a repeat from a held key differs from a fresh press, which may
    // wrap.
    FLastKey = key;
    return true;
}

void TKVRMenu::KeyUp(unsigned short& key, TShiftState shift)
{
    if (key == FLastKey)
        FLastKey = 0;
    TCustomControl::KeyUp(key, shift);
}

void TKVRMenu::KeyPress(char& key)
{
    // The bar takes typed letters itself; the control's key-press event is not raised.
    KeyPressAnsi(key);
}

void TKVRMenu::KeyPressW(char16_t& key)
{
    char ch = TxTools::ConvertWchartToChar(key);
    KeyPressAnsi(ch);
    key = TxTools::ConvertCharToWchart(ch);
}

void TKVRMenu::KeyPressAnsi(char& key)
{
    TMenuItem* root = FMenuTemplate ? FMenuTemplate->Items() : nullptr;
    if (GetExecuting() || !root || root->Count() == 0 || key == 0)
        return;
    const int panels = GetSubMenuCount();
    TMenuItem* parent = panels ? FSubMenus.back()->Item() : root;
    auto accelOf = [&](int i) { return panels ? FSubMenus.back()->ItemAccel(i) : ItemAccel(i); };
    const int accelCount = panels ? FSubMenus.back()->FItemAccels.GetCount() : FItemAccels.GetCount();
    const int n = std::min(parent->Count(), accelCount);
    if (n == 0)
        return;
    int cur = int(parent->Tag());
    if (cur < 0 || cur >= n)
        cur = 0;
    // Read as unsigned, like the stored accelerators, so that characters above 127 do not turn
    // negative.
    const int typed = static_cast<unsigned char>(key);
    int first = -1;
    // Starts after the current row and ends on it. A unique match is activated; with a second
    // match the first is only selected, so repeated presses cycle: with rows 1 and 2 matching and
    // row 0 current, they select 1, then 2, then 1.
    for (int step = 1; step <= n; ++step) {
        const int i = (cur + step) % n;
        if (accelOf(i) != typed)
            continue;
        if (first >= 0) {
            DoSelectItem(panels, first, false);
            return;
        }
        first = i;
    }
    if (first >= 0)
        DoSelectItem(panels, first, true);
}

void TKVRMenu::ActionExecute(TBasicAction* action, bool& handled)
{
    handled = false;
    if (!IsNameOfObjectParentClass(action, "TCustomAction", true) || GetExecuting() || !CanFocus() ||
        IsDesigning() || IsDestroying() || !FMenuTemplate)
        return;
    int actionIndex = -1;
    for (size_t i = 0; i < FActions.size(); ++i)
        if (FActions[i].get() == action)
            actionIndex = int(i);
    // An action's position in FActions is also the index of its accelerator in FItemAccels.
    if (actionIndex < 0 || actionIndex >= FItemAccels.GetCount())
        return;
    const int accel = FItemAccels.GetValues(actionIndex);
    TMenuItem* root = FMenuTemplate->Items();
    const int n = std::min(root->Count(), FItemAccels.GetCount());
    if (accel == 0 || n == 0)
        return;
    handled = true;
    int cur = int(root->Tag());
    if (cur < 0 || cur >= n)
        cur = 0;
    int first = -1;
    for (int step = 1; step <= n; ++step) {
        const int i = (cur + step) % n;
        TMenuItem* item = root->Items(i);
        if (FItemAccels.GetValues(i) != accel || !item->Enabled() || !item->Visible())
            continue;
        // The bar takes the focus only once a usable item has matched.
        if (!Focused())
            SetFocus();
        if (first >= 0) {
            DoSelectItem(0, first, false);
            return;
        }
        first = i;
    }
    if (first >= 0)
        DoSelectItem(0, first, true);
    else
        handled = false;
}

// --- mouse on the bar -------------------------------------------------------------------------------

void TKVRMenu::MouseMove(TShiftState shift, int x, int y)
{
    TCustomControl::MouseMove(shift, x, y);
    TMenuItem* h = TestMouseHit(x, y);
    TMenuItem* root = FMenuTemplate ? FMenuTemplate->Items() : nullptr;
    if (h && h->Enabled() && h->Visible() && h->Count() == 0)
        ContinueItemClick(0, root->IndexOf(h), x, y);
    const int hot = kvr_menu::HoverTarget(this, FMouseStartX, FMouseStartY, x, y, h != nullptr,
                                          h ? root->IndexOf(h) : -1);
    if (hot != FHotItem) {
        InvalidateRootItem(FHotItem);
        FHotItem = hot;
        InvalidateRootItem(FHotItem);
    }
}

void TKVRMenu::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    TMenuItem* h = TestMouseHit(x, y);
    if (!h || !h->Enabled() || !h->Visible())
        return;
    const int index = FMenuTemplate->Items()->IndexOf(h);
    // A press on the item whose panel is open closes it, since selecting at level 0 without
    // activation keeps no panel.
    if (Focused() && !FSubMenus.empty() && FSubMenus.front()->Item() == h) {
        DoSelectItem(0, index, false);
        return;
    }
    const auto alive = FAlive;
    if (!Focused())
        SetFocus();
    // Taking the focus runs other code that may destroy the bar or change the menu, so the item
    // must still be found at the same index.
    if (!*alive || !FMenuTemplate || FMenuTemplate->Items()->IndexOf(h) != index)
        return;
    // An item without children runs on release, through EndItemClick; one with children opens on
    // the press.
    if (h->Count() == 0) {
        DoSelectItem(0, index, false);
        BeginItemClick(0, index, x, y);
    } else {
        DoSelectItem(0, index, true);
    }
}

void TKVRMenu::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseUp(button, shift, x, y);
    TMenuItem* h = TestMouseHit(x, y);
    if (h && h->Enabled() && h->Visible() && h->Count() == 0)
        EndItemClick(0, FMenuTemplate->Items()->IndexOf(h), x, y);
}

bool TKVRMenu::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos)
{
    return wheelDelta > 0 ? DoMouseWheelUp(shift, mousePos) : DoMouseWheelDown(shift, mousePos);
}

bool TKVRMenu::DoMouseWheelUp(TShiftState, TPoint)
{
    if (GetExecuting())
        return false;
    // Only the deepest panel scrolls. The wheel counts as handled even when nothing can move.
    if (FMenuTemplate && FMenuTemplate->Items()->Count() > 0 && !FSubMenus.empty() &&
        FSubMenus.back()->CanScroll(false))
        FSubMenus.back()->DoScroll(false);
    return true;
}

bool TKVRMenu::DoMouseWheelDown(TShiftState, TPoint)
{
    if (GetExecuting())
        return false;
    if (FMenuTemplate && FMenuTemplate->Items()->Count() > 0 && !FSubMenus.empty() &&
        FSubMenus.back()->CanScroll(true))
        FSubMenus.back()->DoScroll(true);
    return true;
}

int kvr_menu::HoverTarget(TControl* c, int& startX, int& startY, int x, int y, bool hit, int target)
{
    if (!hit) {
        startX = startY = -1;
        if (c->MouseCapture())
            c->SetMouseCapture(false);
        return -1;
    }
    if (c->MouseCapture())
        return target;
    if (startX < 0) {
        startX = x;
        startY = y;
    }
    const int dx = x - startX, dy = y - startY;
    // Squared distance again: (1, 1) gives 2 and is not yet hot, (2, 0) gives 4 and is.
    if (dx * dx + dy * dy < 3)
        return -1;
    // With the capture, moves outside the control still arrive here, so leaving it is noticed and
    // the hot item cleared.
    c->SetMouseCapture(true);
    return target;
}
