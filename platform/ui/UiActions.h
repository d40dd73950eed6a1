#pragma once
// Actions and action lists, and the platform's 16-bit shortcut format: the virtual key in the
// low byte plus scShift, scCtrl, scAlt. An action list owned by a form runs the shortcuts of its
// actions whenever that form has the key.

#include <functional>
#include <vector>

#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlEvents.h"
#include "platform/ui/UiTypes.h"

class TCustomActionList;
class TBasicAction;

using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

/// The shortcut of a key with a shift state (only Shift, Ctrl and Alt count).
TShortCut ShortCut(unsigned short key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, unsigned short& key, TShiftState& shift);
/// "Ctrl+S", "Shift+F2", "Esc", "Enter"...; "" for 0 and for keys without a name.
AnsiString ShortCutToText(TShortCut shortCut);
/// The reverse of ShortCutToText (case ignored); 0 for a text it does not know.
TShortCut TextToShortCut(const AnsiString& text);

class TBasicAction : public TComponent {
    RTL_CLASS(TBasicAction, TComponent)
    explicit TBasicAction(TComponent* owner) : TComponent(owner) {}
    /// Runs the action; true when something handled it.
    virtual bool Execute();
    TNotifyEvent OnExecute;
};

class TContainedAction : public TBasicAction {
    RTL_CLASS(TContainedAction, TBasicAction)
    explicit TContainedAction(TComponent* owner) : TBasicAction(owner) {}
    ~TContainedAction() override;
    TCustomActionList* ActionList() const { return FActionList; }
    /// Moves the action into `list` (null takes it out). The list does not own it.
    void SetActionList(TCustomActionList* list);
    /// The list's OnExecute first, then the action's own OnExecute.
    bool Execute() override;

private:
    TCustomActionList* FActionList = nullptr;
};

class TCustomAction : public TContainedAction {
    RTL_CLASS(TCustomAction, TContainedAction)
    explicit TCustomAction(TComponent* owner) : TContainedAction(owner) {}

    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& v) { FCaption = v; }
    const AnsiString& Hint() const { return FHint; }
    void SetHint(const AnsiString& v) { FHint = v; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool v) { FChecked = v; }
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut v) { FShortCut = v; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v) { FImageIndex = v; }
    /// When true, an action without its own OnExecute is disabled before it would run.
    bool DisableIfNoHandler() const { return FDisableIfNoHandler; }
    void SetDisableIfNoHandler(bool v) { FDisableIfNoHandler = v; }

    /// Runs only an enabled action.
    bool Execute() override;

private:
    AnsiString FCaption, FHint;
    bool FEnabled = true, FVisible = true, FChecked = false, FDisableIfNoHandler = true;
    TShortCut FShortCut = 0;
    int FImageIndex = -1;
};

class TAction : public TCustomAction {
    RTL_CLASS(TAction, TCustomAction)
    explicit TAction(TComponent* owner) : TCustomAction(owner) {}
};

class TCustomActionList : public TComponent {
    RTL_CLASS(TCustomActionList, TComponent)
    explicit TCustomActionList(TComponent* owner) : TComponent(owner) {}
    ~TCustomActionList() override;

    int ActionCount() const { return int(FActions.size()); }
    TContainedAction* Actions(int index) const;
    /// Runs the list's OnExecute for `action`; true when it handled it.
    bool ExecuteAction(TBasicAction* action);
    /// Runs the first action whose shortcut is `shortCut`; true when it was handled.
    bool IsShortCut(TShortCut shortCut);
    bool State() const { return FEnabled; }
    void SetState(bool enabled) { FEnabled = enabled; }

    TActionEvent OnExecute;

private:
    friend class TContainedAction;
    std::vector<TContainedAction*> FActions; // not owned
    bool FEnabled = true;
};

class TActionList : public TCustomActionList {
    RTL_CLASS(TActionList, TCustomActionList)
    explicit TActionList(TComponent* owner) : TCustomActionList(owner) {}
};
