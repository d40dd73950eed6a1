// The filter-chip panel's model: chips and their name rules, the chip collection, the panel's
// properties, construction and destruction.

#include "lib/controls/MAdvFilt.h"

#include <algorithm>

#include "lib/controls/MPicList.h"
#include "lib/controls/NamedItems_p.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MCtrlErr.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiStdCtrls.h"

namespace {

// The setters below clamp before they compare, so an out-of-range value that lands on the stored
// one changes nothing: a second SetMinTextSpace(5000) becomes 2048 again and returns early.
int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

} // namespace

// --- TMFilterButton --------------------------------------------------------------------------------

TMFilterButton::TMFilterButton(TCollection* collection) : TCollectionItem(collection) {}

// Null when the chip is in no collection or in one of another type. GetPanel passes that null on,
// which is how DoClick, DoClose and the other actions come to return false.
TMFilterButtons* TMFilterButton::GetButtons() const { return dynamic_cast<TMFilterButtons*>(Collection()); }

TMAdvFilterPanel* TMFilterButton::GetPanel() const
{
    TMFilterButtons* b = GetButtons();
    return b ? b->Panel() : nullptr;
}

TMNamedPicture* TMFilterButton::GetNamedPicture() const
{
    if (Trim(FPictureName).empty())
        return nullptr;
    TMAdvFilterPanel* panel = GetPanel();
    if (!panel || !panel->PictureList())
        return nullptr;
    TMNamedPicture* pic = panel->PictureList()->FindPicture(FPictureName);
    // A list entry whose graphic is missing or empty counts as no picture, so callers that get a
    // non-null result can use its graphic without further checks.
    if (!pic || !pic->Picture() || !pic->Picture()->Graphic() || pic->Picture()->Graphic()->Empty())
        return nullptr;
    return pic;
}

AnsiString TMFilterButton::ValidateName(const AnsiString& name)
{
    return named_items::ValidateName(Trim(name), 531, 532);
}

bool TMFilterButton::IsTheSameName(const AnsiString& a, const AnsiString& b) { return named_items::IsTheSameName(a, b); }

void TMFilterButton::SetName(const AnsiString& value)
{
    // The helper's result tells whether anything changed. A rename can also alter the caption, so
    // the whole panel is laid out again rather than just this chip repainted.
    if (named_items::RenameWithCaption(this, FName, FCaption, value, 533))
        Changed(true);
}

void TMFilterButton::SetPictureName(const AnsiString& value)
{
    const AnsiString s = ValidateName(value);
    if (s == FPictureName)
        return;
    // Whether a picture is really found is compared before and after the change. Gaining or losing
    // one changes the chip's content and needs a full layout; going from one found picture to
    // another, or between two names that find nothing, only repaints the chip.
    const bool had = GetNamedPicture() != nullptr;
    FPictureName = s;
    const bool has = GetNamedPicture() != nullptr;
    Changed(had != has);
}

void TMFilterButton::SetDimmPicture(bool value)
{
    if (value == FDimmPicture)
        return;
    FDimmPicture = value;
    // Without a picture name there is nothing to dim, so no repaint is asked for.
    if (!FPictureName.empty())
        Changed(false);
}

void TMFilterButton::SetShortcutText(const AnsiString& value)
{
    if (value == FShortcutText)
        return;
    FShortcutText = value;
    Changed(true);
}

void TMFilterButton::SetCaption(const AnsiString& value)
{
    if (value == FCaption)
        return;
    FCaption = value;
    // FCaption is already stored when the name is derived, and the single Changed call below
    // covers both the caption and a name taken here.
    if (FName.empty())
        named_items::TakeNameFromCaption(this, value);
    Changed(true);
}

void TMFilterButton::SetText(const AnsiString& value)
{
    if (value == FText)
        return;
    FText = value;
    Changed(true);
}

void TMFilterButton::SetShowCloseBtn(bool value)
{
    if (value == FShowCloseBtn)
        return;
    FShowCloseBtn = value;
    Changed(true);
}

void TMFilterButton::SetMinTextSpace(int value)
{
    value = Clamp(value, 0, 2048);
    if (value == FMinTextSpace)
        return;
    FMinTextSpace = value;
    Changed(true);
}

void TMFilterButton::SetAccented(bool value)
{
    if (value == FAccented)
        return;
    FAccented = value;
    // Accenting affects the chip's colours and not its size, so a repaint of this chip is enough.
    Changed(false);
}

AnsiString TMFilterButton::GetDisplayName() const
{
    return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

AnsiString TMFilterButton::GetNamePath() const
{
    // A named chip is addressed as the collection's path, a dot and its name. A chip without a
    // name, or outside a collection, gets the inherited form.
    if (!FName.empty() && Collection())
        return Collection()->GetNamePath() + "." + FName;
    return TCollectionItem::GetNamePath();
}

void TMFilterButton::Assign(const TPersistent* source)
{
    if (!source || !IsNameOfObjectParentClass(source, "TMFilterButton", true)) {
        TCollectionItem::Assign(source);
        return;
    }
    const auto* src = static_cast<const TMFilterButton*>(source);
    // Copied first: the source may be a chip of the same collection, even this one.
    const AnsiString name = src->FName, picture = src->FPictureName, shortcut = src->FShortcutText,
                     caption = src->FCaption, text = src->FText, hint = src->FHint;
    const bool dimm = src->FDimmPicture, close = src->FShowCloseBtn, editable = src->FEditable,
               accented = src->FAccented;
    const int minText = src->FMinTextSpace, p1 = src->FParam1, p2 = src->FParam2;
    // Groups the notifications of the setters below, so that copying a chip does not lay the panel
    // out once for each property.
    TUpdateScope scope(Collection());
    // The name goes in before the caption. If the chip is still nameless after this, because the
    // source's name was empty or already taken, SetCaption below can derive one from the copied
    // caption.
    named_items::TakeFreeName(this, Collection(), name);
    SetPictureName(picture);
    SetDimmPicture(dimm);
    SetShortcutText(shortcut);
    SetCaption(caption);
    SetText(text);
    FHint = hint;
    SetShowCloseBtn(close);
    SetEditable(editable);
    SetMinTextSpace(minText);
    FParam1 = p1;
    FParam2 = p2;
    SetAccented(accented);
}

bool TMFilterButton::DoClick()
{
    TMAdvFilterPanel* panel = GetPanel();
    if (!panel)
        return false;
    panel->ClickChip(Index(), this);
    return true;
}

bool TMFilterButton::DoClose()
{
    TMAdvFilterPanel* panel = GetPanel();
    if (!panel || !FShowCloseBtn)
        return false;
    panel->CloseChip(Index(), this);
    return true;
}

bool TMFilterButton::DoOpenEdit(bool caretAtEnd)
{
    TMAdvFilterPanel* panel = GetPanel();
    if (!panel || !FEditable)
        return false;
    panel->SetFilterEdit(Index(), false, caretAtEnd);
    return true;
}

bool TMFilterButton::DoShowMenu()
{
    TMAdvFilterPanel* panel = GetPanel();
    return panel ? panel->ShowBtnMenu(this) : false;
}

void TMFilterButton::DoPressEmulation(bool onClose, bool update)
{
    if (TMAdvFilterPanel* panel = GetPanel())
        panel->EmulateBtnClick(Index(), onClose, update);
}

// --- TMFilterButtons -------------------------------------------------------------------------------

TMFilterButtons::TMFilterButtons(TMAdvFilterPanel* panel)
    : TCollection(TCollection::ItemFactory<TMFilterButton>(), panel), FPanel(panel)
{
    // The property name is this collection's part of the path that GetNamePath of a named chip
    // builds on.
    SetPropName("Buttons");
}

TPersistent* TMFilterButtons::GetOwner() const { return FPanel; }

TMFilterButton* TMFilterButtons::Add() { return named_items::Add<TMFilterButton>(*this, 534); }

TMFilterButton* TMFilterButtons::GetButtons(int index) const
{
    return named_items::At<TMFilterButton>(*this, index, 535);
}

// The index is checked by GetButtons before anything is copied. The chip at that place stays the
// same object and only takes over the properties, so `button` remains the caller's.
void TMFilterButtons::SetButtons(int index, const TMFilterButton* button) { GetButtons(index)->Assign(button); }

TMFilterButton* TMFilterButtons::Find(const AnsiString& name) const
{
    return named_items::Find<TMFilterButton>(this, name);
}

TMFilterButton* TMFilterButtons::ByName(const AnsiString& name) const
{
    return named_items::ByName<TMFilterButton>(this, name, 536);
}

void TMFilterButtons::Update(TCollectionItem* item)
{
    if (!FPanel)
        return;
    // Changed(false) of a chip arrives here with that chip and repaints it alone; Changed(true)
    // arrives with null and leads to a new layout and scroll range.
    if (item)
        FPanel->InvalidateBtn(item->Index());
    else
        FPanel->CalcAutoRange();
}

// --- TMAdvFilterPanel: construction and properties -------------------------------------------------

TMAdvFilterPanel::TMAdvFilterPanel(TComponent* owner) : TMAutoScrollingControl(owner)
{
    SetColor(clWindow);
    SetTabStop(false);
    // The collection is made before the font handlers are attached, because those handlers start a
    // layout, which works on the chips.
    FButtons = std::make_unique<TMFilterButtons>(this);
    // The handler already on the font is kept: OverridenFontChange calls it after the layout, and
    // the destructor puts it back.
    FPrevFontChange = Font()->OnChange;
    Font()->OnChange = [this](TObject* sender) { OverridenFontChange(sender); };
    FShortcutFont = std::make_unique<TFont>();
    FShortcutFont->Assign(Font());
    FShortcutFont->SetColor(clBlack);
    // Attached only after the copy and the colour are set, so that construction does not trigger a
    // layout. Later changes to Font do not reach these copies; they are changed through their own
    // setters.
    FShortcutFont->OnChange = [this](TObject* sender) { AdditionalFontChange(sender); };
    FCaptionFont = std::make_unique<TFont>();
    FCaptionFont->Assign(Font());
    FCaptionFont->SetColor(16711680);
    FCaptionFont->OnChange = [this](TObject* sender) { AdditionalFontChange(sender); };
    // This font gets no change handler, because it is not used for the chips and so does not
    // affect their layout.
    FMenuFont = std::make_unique<TFont>();
    FMenuFont->Assign(Font());
    FMenuFont->SetColor(clBlack);
}

TMAdvFilterPanel::~TMAdvFilterPanel()
{
    // Marks the panel as being destroyed first, so that Alive returns false during the rest of the
    // teardown.
    Destroying();
    EndBetterMouseCapture(true);
    // The editor goes without an edit event.
    if (TMFilterEdit* e = FFilterEdit) {
        // Both links are cut before the delete: the panel no longer knows the editor, and the
        // editor no longer has a panel to call back into while it is destroyed.
        FFilterEdit = nullptr;
        e->SetPanel(nullptr);
        delete e;
    }
    FBtnMenuChip = nullptr;
    FBtnMenu.reset();
    FMenuFont.reset();
    FCaptionFont->OnChange = nullptr;
    FCaptionFont.reset();
    FShortcutFont->OnChange = nullptr;
    FShortcutFont.reset();
    // The font belongs to the base class and outlives this destructor body. Its handler captured
    // `this`, so it must be replaced before the panel's own members are gone.
    Font()->OnChange = FPrevFontChange;
    // Removing chips can call Update and so CalcAutoRange. Clearing first lets those calls still
    // find the collection, since reset() sets FButtons to null before it deletes the object.
    FButtons->Clear();
    FButtons.reset();
}

TMFilterButton* TMAdvFilterPanel::ButtonByName(const AnsiString& name) const { return FButtons->ByName(name); }

TMFilterButton* TMAdvFilterPanel::FindButton(const AnsiString& name) const { return FButtons->Find(name); }

TMFilterButton* TMAdvFilterPanel::Chip(int index) const
{
    // Returns null for a bad index where GetButtons raises 535. The static_cast holds because the
    // collection's factory creates TMFilterButton items.
    return ValidIndex(index) ? static_cast<TMFilterButton*>(FButtons->Items(index)) : nullptr;
}

// FButtons is null early in the constructor and at the end of the destructor, so an index is also
// invalid then.
bool TMAdvFilterPanel::ValidIndex(int index) const { return FButtons && index >= 0 && index < FButtons->Count(); }

bool TMAdvFilterPanel::Alive() const
{
    const TComponentState s = ComponentState();
    return WindowCreated() && FButtons && !s.Contains(csLoading) && !s.Contains(csDesigning) &&
           !s.Contains(csDestroying);
}

void TMAdvFilterPanel::SetButtons(const TMFilterButtons* value)
{
    if (value)
        FButtons->Assign(value);
}

void TMAdvFilterPanel::SetBtnHorzSpace(int value)
{
    value = Clamp(value, 1, 100);
    if (value == FBtnHorzSpace)
        return;
    FBtnHorzSpace = value;
    CalcAutoRange();
}

void TMAdvFilterPanel::SetBtnVertSpace(int value)
{
    value = Clamp(value, 1, 100);
    if (value == FBtnVertSpace)
        return;
    FBtnVertSpace = value;
    CalcAutoRange();
}

void TMAdvFilterPanel::SetBtnCloseSize(int value)
{
    value = Clamp(value, 7, 100);
    if (value == FBtnCloseSize)
        return;
    FBtnCloseSize = value;
    CalcAutoRange();
}

void TMAdvFilterPanel::SetPictureList(TMPicList* value)
{
    // Only the pointer is compared: assigning the same list again after its pictures changed does
    // nothing here. A different list can change which chips find a picture, hence the full layout.
    if (value == FPictureList)
        return;
    FPictureList = value;
    CalcAutoRange();
}

void TMAdvFilterPanel::SetIconWidth(int value)
{
    value = Clamp(value, 1, 100);
    if (value == FIconWidth)
        return;
    FIconWidth = value;
    CalcAutoRange();
}

void TMAdvFilterPanel::SetIconHeight(int value)
{
    value = Clamp(value, 1, 100);
    if (value == FIconHeight)
        return;
    FIconHeight = value;
    CalcAutoRange();
}

void TMAdvFilterPanel::SetRoundedEdges(int value)
{
    value = Clamp(value, 0, 2);
    if (value == FRoundedEdges)
        return;
    FRoundedEdges = value;
    CalcAutoRange();
}

void TMAdvFilterPanel::SetHotCloseColor(TColor value)
{
    if (value == FHotCloseColor)
        return;
    FHotCloseColor = value;
    // The colour setters only repaint, since a colour moves nothing; the size, spacing and
    // alignment setters call CalcAutoRange instead.
    Invalidate();
}

void TMAdvFilterPanel::SetButtonColor(TColor value)
{
    if (value == FButtonColor)
        return;
    FButtonColor = value;
    Invalidate();
}

void TMAdvFilterPanel::SetAccentedColor(TColor value)
{
    if (value == FAccentedColor)
        return;
    FAccentedColor = value;
    Invalidate();
}

void TMAdvFilterPanel::SetFrameColor(TColor value)
{
    if (value == FFrameColor)
        return;
    FFrameColor = value;
    Invalidate();
}

void TMAdvFilterPanel::SetRightAlignButtons(bool value)
{
    if (value == FRightAlignButtons)
        return;
    FRightAlignButtons = value;
    CalcAutoRange();
}

void TMAdvFilterPanel::OverridenFontChange(TObject* sender)
{
    CalcAutoRange();
    if (FPrevFontChange)
        FPrevFontChange(sender);
}

// Serves the shortcut and caption fonts, whose size decides how wide those parts of a chip are.
void TMAdvFilterPanel::AdditionalFontChange(TObject*) { CalcAutoRange(); }

void TMAdvFilterPanel::WMMAdvFilterPanelGetDlgCode(TMessage& message)
{
    // The base class runs first because it fills in Result. The flag is then added to its answer,
    // so that arrow keys come to the control instead of moving the focus in a dialog.
    TMAutoScrollingControl::Dispatch(message);
    message.Result |= DLGC_WANTARROWS;
}

void TMAdvFilterPanel::WndProc(TMessage& message)
{
    // Windows sends this message to the window that loses the mouse capture. The panel ends its
    // own tracking before the base class sees the message, and passes true as the destructor does.
    if (message.Msg == WM_CAPTURECHANGED)
        EndBetterMouseCapture(true);
    TMAutoScrollingControl::WndProc(message);
}
