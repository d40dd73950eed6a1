/*
 * Packs a key and its Shift, Ctrl and Alt state into one number, converts that number to and from
 * text, and runs actions by it. Both text directions share one key-name lookup, so what one writes
 * the other can read. An action and its list point at each other without ownership, and
 * SetActionList keeps the two sides in step, also when either is destroyed. A shortcut goes from
 * the list to the matching action, then to the list's handler, and to the action's own handler if
 * the list's leaves it unhandled.
 */
#include "platform/ui/UiActions.h"

#include <algorithm>

#include "platform/rtl/RtlText.h"
#include "platform/win/WinMessages.h"

namespace {

struct TKeyName {
    unsigned key;
    const char* name;
};
constexpr TKeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},     {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},    {VK_END, "End"},
    {VK_HOME, "Home"},  {VK_LEFT, "Left"},   {VK_UP, "Up"},        {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},  {VK_INSERT, "Ins"},  {VK_DELETE, "Del"},
};

AnsiString KeyName(unsigned key)
{
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return AnsiString(1, char(key));
    // The number is the distance from VK_F1 plus one: VK_F1 + 9 gives "F10".
    if (key >= VK_F1 && key <= VK_F12)
        return "F" + std::to_string(key - VK_F1 + 1);
    for (const TKeyName& k : kKeyNames)
        if (k.key == key)
            return k.name;
    return {};
}

} // namespace

TShortCut ShortCut(unsigned short key, TShiftState shift)
{
    // A code above 255 would spill into the bits that hold the modifiers, so it yields no
    // shortcut.
    if (key & 0xFF00)
        return 0;
    TShortCut sc = key;
    if (shift.Contains(ssShift))
        sc |= scShift;
    if (shift.Contains(ssCtrl))
        sc |= scCtrl;
    if (shift.Contains(ssAlt))
        sc |= scAlt;
    return sc;
}

void ShortCutToKey(TShortCut sc, unsigned short& key, TShiftState& shift)
{
    key = sc & 0xFF;
    shift = {};
    if (sc & scShift)
        shift << ssShift;
    if (sc & scCtrl)
        shift << ssCtrl;
    if (sc & scAlt)
        shift << ssAlt;
}

AnsiString ShortCutToText(TShortCut sc)
{
    // Without a key name the result is empty, even when modifier bits are set.
    const AnsiString name = KeyName(sc & 0xFF);
    if (name.empty())
        return {};
    AnsiString s;
    if (sc & scShift)
        s += "Shift+";
    if (sc & scCtrl)
        s += "Ctrl+";
    if (sc & scAlt)
        s += "Alt+";
    return s + name;
}

TShortCut TextToShortCut(const AnsiString& text)
{
    AnsiString rest = Trim(text);
    TShortCut mods = 0;
    // Rescans after each hit, so prefixes may come in any order: "ctrl+shift+s" loses "ctrl+",
    // then "shift+", and leaves "s".
    for (bool found = true; found;) {
        found = false;
        for (const auto& [prefix, bit] : {std::pair<const char*, TShortCut>{"Shift+", scShift},
                                          {"Ctrl+", scCtrl}, {"Alt+", scAlt}}) {
            const size_t n = std::char_traits<char>::length(prefix);
            // Something must remain after the prefix; a bare "Ctrl+" is kept whole, matches no key
            // name and gives 0.
            if (rest.size() > n && SameText(rest.substr(0, n), prefix)) {
                mods |= bit;
                rest = rest.substr(n);
                found = true;
            }
        }
    }
    for (unsigned key = 1; key < 256; ++key) {
        const AnsiString name = KeyName(key);
        if (!name.empty() && SameText(name, rest))
            return TShortCut(key | mods);
    }
    return 0;
}

// --- actions -----------------------------------------------------------------------------------

bool TBasicAction::Execute()
{
    if (!OnExecute)
        return false;
    OnExecute(this);
    return true;
}

// Leaves the list first, so the list keeps no pointer to a dead action.
TContainedAction::~TContainedAction() { SetActionList(nullptr); }

void TContainedAction::SetActionList(TCustomActionList* list)
{
    if (list == FActionList)
        return;
    if (FActionList) {
        auto& v = FActionList->FActions;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    FActionList = list;
    if (list)
        list->FActions.push_back(this);
}

bool TContainedAction::Execute()
{
    if (FActionList && FActionList->ExecuteAction(this))
        return true;
    return TBasicAction::Execute();
}

bool TCustomAction::Execute()
{
    // A handler on the list counts as well. Once cleared here, the flag stays false until
    // SetEnabled(true).
    if (FDisableIfNoHandler && !OnExecute && !(ActionList() && ActionList()->OnExecute))
        FEnabled = false;
    return FEnabled && TContainedAction::Execute();
}

TCustomActionList::~TCustomActionList()
{
    // Iterates over a copy because SetActionList erases from FActions.
    for (TContainedAction* a : std::vector<TContainedAction*>(FActions))
        a->SetActionList(nullptr);
}

TContainedAction* TCustomActionList::Actions(int index) const
{
    if (index < 0 || index >= ActionCount())
        throw EListError(rtl_detail::ListIndexError(index));
    return FActions[size_t(index)];
}

bool TCustomActionList::ExecuteAction(TBasicAction* action)
{
    // A handler that leaves this untouched lets the action's own OnExecute run.
    bool handled = false;
    if (OnExecute)
        OnExecute(action, handled);
    return handled;
}

bool TCustomActionList::IsShortCut(TShortCut sc)
{
    if (!FEnabled || sc == 0)
        return false;
    for (TContainedAction* a : std::vector<TContainedAction*>(FActions))
        if (auto* ca = dynamic_cast<TCustomAction*>(a))
            if (ca->ShortCut() == sc)
                return ca->Execute();
    return false;
}
