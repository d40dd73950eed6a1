// The status button bar's model: buttons, their names and change notifications, the bar's
// properties, window creation and height.

#include "lib/controls/Juvstbtn.h"

#include <algorithm>

#include "lib/controls/MPicList.h"
#include "lib/controls/NamedItems_p.h"
#include "lib/controls/Ukvrmenu.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MCtrlErr.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiForms.h"

namespace {

// Holds the state of a bar of buttons and decides how much of the bar each change refreshes. A
// button's setter ignores an equal value, stores a new one and calls Changed; the collection's
// Update passes that on to the bar as one button's index, or as -1 for the whole bar. Batches
// between BeginUpdate and EndUpdate are compared with a snapshot, so one that leaves the compared
// state as it was refreshes nothing. The bar's own setters mostly end in RecreateWnd, which
// repeats the layout in CreateWnd once the bar has been set up on a parent.
bool IsStatusButton(const TPersistent* p) { return p && IsNameOfObjectParentClass(p, "TMStatusButton", true); }

TMStatusButtonState StateOf(const TMStatusButton* b)
{
    // Taken through GetVisible, so a button that moves across the index limit there also counts as
    // changed.
    TMStatusButtonState s;
    s.Text = b->Text();
    s.ShortCutText = b->ShortCutText();
    s.Enabled = b->Enabled();
    s.Visible = b->GetVisible();
    s.ShowAmp = b->ShowAmp();
    s.ShowShortCut = b->ShowShortCut();
    s.ShowAsDefault = b->ShowAsDefault();
    s.ShortCut = b->ShortCut();
    return s;
}

} // namespace

// --- TMStatusButton ----------------------------------------------------------------------------

TMStatusButton::TMStatusButton(TCollection* collection) : TCollectionItem(collection) {}

TMStatusButton::~TMStatusButton() = default;

TMStatusButtons* TMStatusButton::GetButtons() const { return dynamic_cast<TMStatusButtons*>(Collection()); }

TMStatusButtonBar* TMStatusButton::GetBar() const
{
    // Null for a button outside a TMStatusButtons collection, so callers must test the result.
    TMStatusButtons* buttons = GetButtons();
    return buttons ? buttons->GetOwner() : nullptr;
}

AnsiString TMStatusButton::ValidateName(const AnsiString& name) { return named_items::ValidateName(name, 531, 532); }

bool TMStatusButton::IsTheSameName(const AnsiString& a, const AnsiString& b)
{
    return named_items::IsTheSameName(a, b);
}

void TMStatusButton::SetName(const AnsiString& value)
{
    if (named_items::RenameWithCaption(this, FName, FText, value, 533))
        Changed(true);
}

void TMStatusButton::SetText(const AnsiString& value)
{
    if (value == FText)
        return;
    FText = value;
    // Only a button without a name takes one from its caption; a name once set survives later
    // changes of the text.
    if (FName.empty())
        named_items::TakeNameFromCaption(this, value);
    // True reports no single item, so the whole bar is refreshed: a new text can change the
    // button's width and move its neighbours. Setters that leave the layout alone, such as
    // SetShowAsDefault, pass false and refresh this button only.
    Changed(true);
}

void TMStatusButton::SetShortCutText(const AnsiString& value)
{
    // Trimmed before the comparison, so " F2 " after "F2" counts as no change.
    const AnsiString trimmed = Trim(value);
    if (trimmed == FShortCutText)
        return;
    FShortCutText = trimmed;
    Changed(true);
}

void TMStatusButton::SetEnabled(bool value)
{
    if (value == FEnabled)
        return;
    FEnabled = value;
    Changed(false);
    // The shortcut actions are built for enabled buttons only: rebuild them, so that the
    // shortcut of a button enabled again works again.
    if (TMStatusButtonBar* bar = GetBar(); bar && bar->WindowCreated() && GetButtons()->UpdateCount() == 0)
        bar->SetShortCuts();
}

void TMStatusButton::SetVisible(bool value)
{
    if (value == FVisible)
        return;
    FVisible = value;
    Changed(true);
}

// Only indexes 0 to 126 can show. FVisible itself is kept, so a button moved back below the limit
// shows again.
bool TMStatusButton::GetVisible() const { return FVisible && Index() < 127; }

void TMStatusButton::SetShowAmp(bool value)
{
    if (value == FShowAmp)
        return;
    FShowAmp = value;
    Changed(true);
}

void TMStatusButton::SetShowShortCut(bool value)
{
    if (value == FShowShortCut)
        return;
    FShowShortCut = value;
    Changed(true);
}

void TMStatusButton::SetShowAsDefault(bool value)
{
    if (value == FShowAsDefault)
        return;
    FShowAsDefault = value;
    Changed(false);
}

void TMStatusButton::SetShortCut(TShortCut value)
{
    if (value == FShortCut)
        return;
    FShortCut = value;
    Changed(true);
}

// The button's own text wins over the one made from the key: with FShortCutText "F2" the result is
// "F2" whatever FShortCut holds. With ShowShortCut off it is empty.
AnsiString TMStatusButton::ShortCutResult() const
{
    if (!FShowShortCut)
        return {};
    if (!FShortCutText.empty())
        return FShortCutText;
    return ShortCutToText(FShortCut);
}

// The picture is the one in the bar's list that bears the button's name. A blank name, no bar, no
// list, no match and a picture without a graphic all give null.
TMNamedPicture* TMStatusButton::GetNamedPicture() const
{
    if (Trim(FName).empty())
        return nullptr;
    TMStatusButtonBar* bar = GetBar();
    if (!bar || !bar->PictureList())
        return nullptr;
    TMNamedPicture* pic = bar->PictureList()->FindPicture(FName);
    if (!pic || !pic->Picture()->Graphic())
        return nullptr;
    return pic;
}

bool TMStatusButton::DoClick()
{
    TMStatusButtonBar* bar = GetBar();
    if (!FEnabled || !bar)
        return false;
    // The press is shown before the handler runs. Nothing of this button is touched after
    // DoButtonClick returns.
    bar->EmulateButtonPressed(this);
    return bar->DoButtonClick(this);
}

// Shows the press only: unlike DoClick it raises no click and does not ask whether the button is
// enabled.
void TMStatusButton::DoPressEmulation()
{
    if (TMStatusButtonBar* bar = GetBar())
        bar->EmulateButtonPressed(this);
}

void TMStatusButton::DoPopupMenu(TPopupMenu* menu, bool noMenuStyling)
{
    if (TMStatusButtonBar* bar = GetBar())
        bar->PopupButtonMenu(this, menu, noMenuStyling);
}

void TMStatusButton::HelpMenuClick(TObject*)
{
    TMStatusButtonBar* bar = GetBar();
    // While the popup is open the click waits until it has closed, so that a handler that frees
    // the bar does not free the menu under its own feet.
    if (bar && bar->FInHelpPopup) {
        // Kept as an ID because an index would point to another button if the order changed
        // meanwhile.
        bar->FPendingHelpClick = ID();
        return;
    }
    DoClick();
}

void TMStatusButton::Assign(const TPersistent* source)
{
    if (!IsStatusButton(source)) {
        TCollectionItem::Assign(source);
        return;
    }
    const auto* src = static_cast<const TMStatusButton*>(source);
    // May be null, as a button can exist without a collection; the values are then copied without
    // a batch.
    TCollection* c = Collection();
    if (c)
        c->BeginUpdate();
    // Every BeginUpdate needs its EndUpdate, on failure too, or the collection would stay in its
    // batch and hold back later refreshes.
    try {
        // The name comes before the text, because SetText takes a name from the caption while
        // FName is empty.
        named_items::TakeFreeName(this, c, src->FName);
        SetText(src->FText);
        SetShortCutText(src->FShortCutText);
        SetEnabled(src->FEnabled);
        SetVisible(src->GetVisible());
        SetShowAmp(src->FShowAmp);
        SetShowShortCut(src->FShowShortCut);
        SetShowAsDefault(src->FShowAsDefault);
        SetParam(src->FParam);
        SetShortCut(src->FShortCut);
    } catch (...) {
        if (c)
            c->EndUpdate();
        throw;
    }
    if (c)
        c->EndUpdate();
}

AnsiString TMStatusButton::GetDisplayName() const
{
    return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

AnsiString TMStatusButton::GetNamePath() const
{
    // With a collection path of "Bar.Buttons" a button named "Save" gives "Bar.Buttons.Save"; one
    // without a name falls back on the inherited path.
    if (!FName.empty() && Collection())
        return Collection()->GetNamePath() + "." + FName;
    return TCollectionItem::GetNamePath();
}

// --- TMStatusButtons ---------------------------------------------------------------------------

TMStatusButtons::TMStatusButtons(TMStatusButtonBar* owner)
    : TCollection(TCollection::ItemFactory<TMStatusButton>(), owner), FBar(owner)
{
    SetPropName("Buttons");
}

TMStatusButtons::~TMStatusButtons() { FSnapshot.reset(); }

TMStatusButton* TMStatusButtons::GetButtons(int index) const
{
    return named_items::At<TMStatusButton>(*this, index, 535);
}

// Copies the values into the button already at that index; the argument stays the caller's.
void TMStatusButtons::SetButtons(int index, const TMStatusButton* button) { GetButtons(index)->Assign(button); }

TMStatusButton* TMStatusButtons::Add() { return named_items::Add<TMStatusButton>(*this, 534); }

TMStatusButton* TMStatusButtons::Find(const AnsiString& name) const
{
    return named_items::Find<TMStatusButton>(this, name);
}

TMStatusButton* TMStatusButtons::ByName(const AnsiString& name) const
{
    return named_items::ByName<TMStatusButton>(this, name, 536);
}

void TMStatusButtons::BeginUpdate()
{
    TCollection::BeginUpdate();
    // Only the outermost batch takes the snapshot. Nested ones keep it, so the comparison is with
    // the state before the whole batch.
    if (UpdateCount() == 1) {
        FSnapshot = std::make_unique<std::vector<TMStatusButtonState>>();
        for (int i = 0; i < Count(); ++i)
            FSnapshot->push_back(StateOf(static_cast<TMStatusButton*>(Items(i))));
    }
}

void TMStatusButtons::EndUpdate()
{
    // The inherited call comes first because it can lead to Update, which still needs the
    // snapshot; dropping it earlier would make every batch refresh the whole bar.
    TCollection::EndUpdate();
    if (UpdateCount() == 0)
        FSnapshot.reset();
}

void TMStatusButtons::Update(TCollectionItem* item)
{
    if (!FBar)
        return;
    if (item) {
        FBar->UpdateButton(item->Index());
        return;
    }
    // Compared position by position, so a batch that hides a button and shows it again costs
    // nothing. An added or removed button changes the count and leads to the full refresh, as does
    // a change outside a batch, when there is no snapshot.
    if (FSnapshot && int(FSnapshot->size()) == Count()) {
        bool same = true;
        for (int i = 0; i < Count() && same; ++i)
            same = (*FSnapshot)[size_t(i)] == StateOf(static_cast<TMStatusButton*>(Items(i)));
        if (same)
            return;
    }
    FBar->UpdateButton(-1);
}

// --- TMStatusButtonBar: construction and properties ---------------------------------------------

TMStatusButtonBar::TMStatusButtonBar(TComponent* owner) : TCustomControl(owner)
{
    SetControlStyle(csClickEvents | csOpaque | csDoubleClicks);
    // As the status bar it stands on, a click on a button leaves the focus where it is.
    SetClickFocus(false);
    SetColor(clBtnFace);
    SetHeight(19);
    SetAlign(alBottom);
    FButtons = std::make_unique<TMStatusButtons>(this);
    SetParentFont(true);
    FMenuFont = std::make_unique<TFont>();
    FMenuFont->Assign(Font());
    FontChanged();
    AdjustBarHeight();
}

TMStatusButtonBar::~TMStatusButtonBar()
{
    FAlive.reset();
    if (MouseCapture())
        SetMouseCapture(false);
    // The timers belong to the window, so without one there is nothing to stop.
    if (HandleAllocated()) {
        KillTimer(Handle(), MSB_TIMER_SCROLL);
        KillTimer(Handle(), MSB_TIMER_PRESS);
    }
    FreeActions();
    FMenuFont.reset();
    FHelpMenu.reset();
    FButtons.reset();
    // The list is not owned and may outlive the bar; it must not notify a bar that is gone.
    if (FPictureList)
        FPictureList->RemoveFreeNotification(this);
}

void TMStatusButtonBar::FreeActions()
{
    TActionList* list = FActionList;
    if (!list)
        return;
    // Cleared before anything is deleted, so that Notification or a second call during the
    // deletion finds no list.
    FActionList = nullptr;
    list->RemoveFreeNotification(this);
    // From the end, since a deleted action leaves the list and would shift the indexes of those
    // after it.
    for (int i = list->ActionCount() - 1; i >= 0; --i)
        delete list->Actions(i);
    delete list;
}

void TMStatusButtonBar::Notification(TComponent* component, TOperation operation)
{
    TCustomControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    // The form that owns the action list may free it first; the bar then only forgets it.
    if (component == FActionList)
        FActionList = nullptr;
    // The list is being destroyed elsewhere: forget it first, then lay the buttons out again
    // without pictures.
    if (component == FPictureList) {
        FPictureList = nullptr;
        RecreateWnd();
    }
}

void TMStatusButtonBar::SetSeparatorColor(TColor value)
{
    if (value == FSeparatorColor)
        return;
    FSeparatorColor = value;
    RecreateWnd();
}

void TMStatusButtonBar::SetDisabledFgColor(TColor value)
{
    if (value == FDisabledFgColor)
        return;
    FDisabledFgColor = value;
    RecreateWnd();
}

void TMStatusButtonBar::SetMarginPic(int value)
{
    // Limited before the comparison, so 250 is stored as 100, and setting 0 while the margin is 1
    // changes nothing.
    value = std::clamp(value, 1, 100);
    if (value == FMarginPic)
        return;
    FMarginPic = value;
    RecreateWnd();
}

void TMStatusButtonBar::SetMarginLR(int value)
{
    value = std::clamp(value, 1, 100);
    if (value == FMarginLR)
        return;
    FMarginLR = value;
    RecreateWnd();
}

void TMStatusButtonBar::SetMarginTB(int value)
{
    value = std::clamp(value, 0, 100);
    if (value == FMarginTB)
        return;
    FMarginTB = value;
    // Called directly as well, because RecreateWnd does nothing before the bar is set up, and the
    // height should follow the margin even then.
    AdjustBarHeight();
    RecreateWnd();
}

void TMStatusButtonBar::SetSeparatorWidth(int value)
{
    value = std::clamp(value, 0, 10);
    if (value == FSeparatorWidth)
        return;
    FSeparatorWidth = value;
    RecreateWnd();
}

void TMStatusButtonBar::SetControlDrawStyle(TKVRControlDrawStyle value)
{
    if (value == FControlDrawStyle)
        return;
    FControlDrawStyle = value;
    AdjustBarHeight();
    RecreateWnd();
}

void TMStatusButtonBar::SetAeroColorFocusFrame(TColor value)
{
    if (value == FAeroColorFocusFrame)
        return;
    FAeroColorFocusFrame = value;
    // The colour does not affect the layout, so repainting is enough.
    Invalidate();
}

void TMStatusButtonBar::SetPictureList(TMPicList* value)
{
    if (value == FPictureList)
        return;
    // The notification moves from the old list to the new one, so that the bar hears of the
    // destruction of the list it holds and of no other.
    if (FPictureList)
        FPictureList->RemoveFreeNotification(this);
    FPictureList = value;
    if (FPictureList)
        FPictureList->FreeNotification(this);
    RecreateWnd();
}

void TMStatusButtonBar::SetPictureWidth(int value)
{
    value = std::max(value, 0);
    if (value == FPictureWidth)
        return;
    FPictureWidth = value;
    RecreateWnd();
}

void TMStatusButtonBar::SetPictureHeight(int value)
{
    value = std::max(value, 0);
    if (value == FPictureHeight)
        return;
    FPictureHeight = value;
    AdjustBarHeight();
    RecreateWnd();
}

void TMStatusButtonBar::SetButtons(const TMStatusButtons* value) { FButtons->Assign(value); }

TMStatusButton* TMStatusButtonBar::ButtonByName(const AnsiString& name) const { return FButtons->ByName(name); }

TMStatusButton* TMStatusButtonBar::FindButton(const AnsiString& name) const { return FButtons->Find(name); }

void TMStatusButtonBar::SortButtons()
{
    // Holds back the refreshes of the single moves until all buttons are in place.
    TUpdateScope update(FButtons.get());
    // Sorts a separate list of pointers, since SetIndex below reorders the collection itself.
    TList list;
    for (int i = 0; i < FButtons->Count(); ++i)
        list.Add(FButtons->Items(i));
    list.Sort([this](void* a, void* b) {
        auto* b1 = static_cast<TMStatusButton*>(a);
        auto* b2 = static_cast<TMStatusButton*>(b);
        // The order of the names, ignoring case, is the starting result handed to the handler, and
        // the final one when no handler is set.
        int result = AnsiCompareText(b1->Name(), b2->Name());
        if (OnCompareButtons)
            OnCompareButtons(this, b1, b2, result);
        return result;
    });
    // Going upwards, each move leaves the places before it settled. C, A, B becomes A, C, B after
    // the first step and A, B, C after the second.
    for (int i = 0; i < list.Count(); ++i)
        static_cast<TMStatusButton*>(list.Items(i))->SetIndex(i);
}

// --- window creation and height ------------------------------------------------------------------

void TMStatusButtonBar::SetParent(TWinControl* parent)
{
    // Must be read before the inherited call, which replaces the parent.
    const bool changed = parent != Parent();
    TCustomControl::SetParent(parent);
    if (!changed)
        return;
    if (!parent) {
        // Without a parent the scrolling stops, and the cleared flag turns RecreateWnd into a
        // no-op until a new parent is set.
        ResetTimedScroll();
        FWindowCreated = false;
        return;
    }
    // While the form is loading, properties are still arriving; Loaded then does the set-up once
    // with the final values.
    if (!ComponentState().Contains(csLoading))
        CreateWnd();
}

void TMStatusButtonBar::Loaded()
{
    TCustomControl::Loaded();
    if (Parent())
        CreateWnd();
}

// Runs again for each change of layout, so every step must bear repetition. The height is settled
// first, then the parts and the button positions, and the repaint comes last.
void TMStatusButtonBar::CreateWnd()
{
    FWindowCreated = true;
    // The size grip shows on a sizeable form only.
    FSizeGrip = false;
    if (auto* form = dynamic_cast<TCustomForm*>(Parent()))
        FSizeGrip = form->BorderStyle() == bsSizeable || form->BorderStyle() == bsSizeToolWin;
    AdjustBarHeight();
    SetParts();
    ComputeButtons(true);
    SetShortCuts();
    Invalidate();
}

void TMStatusButtonBar::RecreateWnd()
{
    // Lets setters call this at any time: before the set-up the values are merely stored for
    // CreateWnd to read later, and during destruction nothing is rebuilt.
    if (FWindowCreated && !ComponentState().Contains(csDestroying))
        CreateWnd();
}

void TMStatusButtonBar::AdjustBarHeight()
{
    TKVRMenu::ComputeFontSizes(Font(), FTextHeight, FUnderlineTop, FUnderlineBottom);
    // Two margins, the text and 5 pixels more, but at least 19: margin 1 with text 15 high gives
    // 22, margin 0 with text 13 high gives 18 and so 19.
    const int h = std::max(2 * FMarginTB + FTextHeight + 5, 19);
    if (Height() != h)
        SetHeight(h);
}

void TMStatusButtonBar::FontChanged()
{
    // Until the constructor has made the buttons there is nothing to lay out, and the change only
    // goes on to the base class.
    if (FButtons) {
        AdjustBarHeight();
        RecreateWnd();
    }
    TCustomControl::FontChanged();
}

void TMStatusButtonBar::ColorChanged()
{
    TCustomControl::ColorChanged();
    RecreateWnd();
}

void TMStatusButtonBar::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_GETDLGCODE:
        // The inherited answer comes first and the flag is added to it, so that arrow keys reach
        // the bar instead of moving the focus.
        TCustomControl::Dispatch(message);
        message.Result |= DLGC_WANTARROWS;
        break;
    case WM_TIMER:
        message.Result = 0;
        if (message.WParam == MSB_TIMER_PRESS) {
            // Window timers repeat until stopped, while the emulated press should end once.
            KillTimer(Handle(), MSB_TIMER_PRESS);
            // The index is cleared before the update, so that the button is already drawn as
            // released.
            const int old = FEmulatedIndex;
            FEmulatedIndex = -1;
            UpdateButton(old);
        } else {
            DoTimedScroll();
        }
        break;
    case CM_SYSCOLORCHANGE:
        TCustomControl::Dispatch(message);
        RecreateWnd();
        break;
    default: TCustomControl::Dispatch(message); break;
    }
}
