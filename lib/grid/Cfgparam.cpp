// Configuration parameters: names, titles, edit settings, the parameter list and the
// configuration component.

#include "lib/grid/Cfgparam.h"

#include <algorithm>

#include "lib/foundation/ItemNames.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MCtrlErr.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

// --- TMCfgParam: life cycle -------------------------------------------------------------------

TMCfgParam::TMCfgParam(TCollection* collection)
    : TCollectionItem(collection)
    , FDropList(std::make_unique<TStringList>())
{
    // The item joined its collection quietly; now that it is complete the grids re-count.
    Changed(true);
}

// Gives the host its chance to release Data, and is silent when Data is null or no configuration
// can be reached. GetConfig works here because the link to the collection belongs to the base
// class, whose destructor runs after this body.
TMCfgParam::~TMCfgParam()
{
    if (Data) {
        if (TMConfig* config = GetConfig(); config && config->OnDeleteData) {
            try {
                config->OnDeleteData(config, Data);
            } catch (...) {
                // A destructor must not throw; the host's clean-up failure has nowhere to go.
            }
        }
    }
}

// Null when the item is in no collection or in one of another type. It is also null once the body
// and members of ~TMCfgParams are done, since the object is then just a TCollection to
// dynamic_cast.
TMCfgParams* TMCfgParam::GetCfgParams() const
{
    return dynamic_cast<TMCfgParams*>(Collection());
}

TMConfig* TMCfgParam::GetConfig() const
{
    TMCfgParams* params = GetCfgParams();
    return params ? params->Config() : nullptr;
}

// --- TMCfgParam: name and title ---------------------------------------------------------------

AnsiString TMCfgParam::ValidateName(const AnsiString& name)
{
    return item_names::ValidateName<EMCtrlsError>(name, 521, 522);
}

bool TMCfgParam::IsTheSameName(const AnsiString& a, const AnsiString& b) { return item_names::IsTheSameName(a, b); }

// A title that merely repeats the name follows it: renaming "Rate" to "Limit" also turns the title
// "Rate" into "Limit", while a title "Interest rate" stays.
void TMCfgParam::SetName(const AnsiString& name)
{
    const std::optional<AnsiString> t = item_names::NewName<EMCtrlsError>(this, FName, name, 523);
    if (!t)
        return;
    // Must run before FName is overwritten, as it compares the title with the old name.
    if ((FTitle.empty() && FName.empty()) || IsTheSameName(FTitle, FName))
        FTitle = *t;
    FName = *t;
    Changed(false);
}

// Giving a title to a nameless parameter also derives a name from it. The title is stored first,
// so that a SetName call made on the way finds a non-empty title beside an empty name and leaves
// it alone.
void TMCfgParam::SetTitle(const AnsiString& text)
{
    if (text == FTitle)
        return;
    FTitle = text;
    if (FName.empty())
        item_names::TakeNameFromText(this, text);
    Changed(false);
}

AnsiString TMCfgParam::GetDisplayName() const
{
    return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

AnsiString TMCfgParam::GetNamePath() const
{
    if (!FName.empty() && Collection())
        return Collection()->GetNamePath() + "." + FName;
    return TCollectionItem::GetNamePath();
}

// --- TMCfgParam: value and edit settings ------------------------------------------------------

void TMCfgParam::SetValue(const AnsiString& text)
{
    if (text == FValue)
        return;
    FValue = text;
    Changed(false);
}

// Showing or hiding a parameter shifts the rows after it, so the whole list is announced with
// Changed(true) and the grids adjust. Setters that touch just this row use Changed(false), which
// ends in CfgInvalidateRow.
void TMCfgParam::SetVisible(bool value)
{
    if (value == FVisible)
        return;
    FVisible = value;
    Changed(true);
}

// Position among the visible parameters, counted from 0, or -1 when hidden or outside a
// collection. For the visibilities yes, no, yes the results are 0, -1 and 1.
int TMCfgParam::GetVisibleIndex() const
{
    TCollection* c = Collection();
    if (!FVisible || !c)
        return -1;
    int index = 0;
    for (int i = 0; i < c->Count(); ++i) {
        TCollectionItem* item = c->Items(i);
        if (item == this)
            return index;
        if (auto* p = dynamic_cast<TMCfgParam*>(item); p && p->FVisible)
            ++index;
    }
    return -1;
}

void TMCfgParam::SetAlignment(TMAlignment value)
{
    if (value == FAlignment)
        return;
    FAlignment = value;
    Changed(false);
}

// Negative limits become 0. Unlike SetValue, this setter and those for mask, style and editing
// announce a change even when the value is the same.
void TMCfgParam::SetEditLimit(int value)
{
    FEditLimit = std::max(value, 0);
    Changed(false);
}

void TMCfgParam::SetEditMask(const AnsiString& value)
{
    FEditMask = value;
    Changed(false);
}

void TMCfgParam::SetEditStyle(TMEditStyle value)
{
    FEditStyle = value;
    Changed(false);
}

void TMCfgParam::SetAllowEdit(bool value)
{
    FAllowEdit = value;
    Changed(false);
}

void TMCfgParam::SetDropList(const TStrings* list)
{
    // Copies the lines; the caller keeps its list. Passing this parameter's own list must skip the
    // copy, since Clear would empty the source before it is read. Null leaves the lines as they
    // are.
    if (list && list != FDropList.get()) {
        FDropList->BeginUpdate();
        FDropList->Clear();
        for (int i = 0; i < list->Count(); ++i)
            FDropList->Add(list->Get(i));
        FDropList->EndUpdate();
    }
    Changed(false);
}

void TMCfgParam::SetDropDownRows(int value)
{
    FDropDownRows = std::max(value, 1);
    Changed(false);
}

// Copies another parameter's settings over this one; a source of another kind is left to the base
// class. Data is not copied, because each parameter hands its own Data to OnDeleteData when it
// dies.
void TMCfgParam::Assign(const TPersistent* source)
{
    const auto* src = source && IsNameOfObjectParentClass(source, "TMCfgParam", true)
        ? dynamic_cast<const TMCfgParam*>(source)
        : nullptr;
    if (!src) {
        TCollectionItem::Assign(source);
        return;
    }
    // Copying onto itself would lose the drop list, which is cleared before the source is read.
    if (src == this)
        return;
    // The fields below are mostly written directly, without the Changed calls of their setters, so
    // the collection's update has to cover them.
    TUpdateScope update(Collection());
    // A name another parameter bears is not taken over. This parameter's own name does not
    // count: copying a parameter of the same name over it keeps the name.
    TMCfgParams* params = GetCfgParams();
    TMCfgParam* holder = params ? params->Find(src->FName) : nullptr;
    if (holder && holder != this) {
        FName.clear();
    } else {
        // A name that SetName refuses by throwing leaves the parameter nameless, and the other
        // settings are still copied.
        try {
            SetName(src->FName);
        } catch (...) {
            FName.clear();
        }
    }
    FValue = src->FValue;
    // Has to follow SetName, which may have set the title to the new name.
    FTitle = src->FTitle;
    FAlignment = src->FAlignment;
    FVisible = src->FVisible;
    Tag = src->Tag;
    FEditLimit = src->FEditLimit;
    FEditMask = src->FEditMask;
    FEditStyle = src->FEditStyle;
    FAllowEdit = src->FAllowEdit;
    FDropList->BeginUpdate();
    FDropList->Clear();
    for (int i = 0; i < src->FDropList->Count(); ++i)
        FDropList->Add(src->FDropList->Get(i));
    FDropList->EndUpdate();
    FDropDownRows = src->FDropDownRows;
}

// --- TMCfgParams ------------------------------------------------------------------------------

TMCfgParams::TMCfgParams(TMConfig* config)
    : TCollection(TCollection::ItemFactory<TMCfgParam>(), config)
    , FConfig(config)
{
}

TMCfgParams::~TMCfgParams()
{
    // The parameters die here, while this is still a TMCfgParams: their destructors find the
    // configuration through it. The update is never ended, so nothing is announced.
    BeginUpdate();
    // Relies on each item leaving the collection as it is destroyed; otherwise Count would not
    // fall and the loop would not end.
    while (Count() > 0)
        delete Items(Count() - 1);
}

TMCfgParam* TMCfgParams::Add() { return item_names::Add<EMCtrlsError, TMCfgParam>(*this, 524); }

TMCfgParam* TMCfgParams::GetParams(int index) const
{
    return item_names::At<EMCtrlsError, TMCfgParam>(*this, index, 525);
}

// Overwrites the existing item in place, so its index stays. With a named source from this same
// list the target ends up nameless, as the source still bears the name.
void TMCfgParams::SetParams(int index, const TMCfgParam* p)
{
    GetParams(index)->Assign(p);
}

// Counts by the same test as GetVisibleIndex, so the valid row indexes run from 0 to this count
// minus 1.
int TMCfgParams::GetVisibleCount() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (auto* p = dynamic_cast<TMCfgParam*>(Items(i)); p && p->Visible())
            ++n;
    return n;
}

TMCfgParam* TMCfgParams::Find(const AnsiString& name) const { return item_names::Find<TMCfgParam>(this, name); }

TMCfgParam* TMCfgParams::ByName(const AnsiString& name) const
{
    return item_names::ByName<EMCtrlsError, TMCfgParam>(this, name, 526);
}

// Passes the collection's change notices on to the configuration. A null item means the whole list
// changed; otherwise one parameter did.
void TMCfgParams::Update(TCollectionItem* item)
{
    if (!FConfig)
        return;
    if (!item)
        FConfig->ParamChanged(nullptr);
    else if (auto* p = dynamic_cast<TMCfgParam*>(item))
        FConfig->ParamChanged(p);
}

// --- TMConfig ---------------------------------------------------------------------------------

TMConfig::TMConfig(TComponent* owner)
    : TComponent(owner)
    , FParams(std::make_unique<TMCfgParams>(this))
{
    FParams->SetPropName("Params");
}

TMConfig::~TMConfig()
{
    // The grids are detached while the parameters still exist. CfgDetach may remove the grid from
    // FGrids, so the loop takes the front entry anew each time instead of keeping an index or
    // iterator.
    while (!FGrids.empty()) {
        TMCfgGridLink* grid = FGrids.front();
        const size_t before = FGrids.size();
        grid->CfgDetach();
        // A grid that did not leave is dropped here, so the loop always ends.
        if (FGrids.size() >= before)
            RemoveGrid(grid);
    }
    // The parameters go before OnDeleteData does.
    FParams.reset();
}

// Copies the contents into the existing list; the FParams object stays the same for the
// configuration's whole life. Null is ignored.
void TMConfig::SetParams(const TMCfgParams* list)
{
    if (list)
        FParams->Assign(list);
}

void TMConfig::SetReadOnly(bool value)
{
    // Open editors are accepted while FReadOnly is still false, and only on the switch from
    // writable to read-only. The notice after it goes out on every call.
    if (value && !FReadOnly)
        for (size_t i = 0; i < FGrids.size(); ++i)
            FGrids[i]->CfgAcceptEditor();
    FReadOnly = value;
    for (size_t i = 0; i < FGrids.size(); ++i)
        FGrids[i]->CfgReadOnlyChanged();
}

TMCfgGridLink* TMConfig::GetGrids(int index) const
{
    if (index < 0 || index >= GetGridCount())
        throw EListError(rtl_detail::ListIndexError(index));
    return FGrids[size_t(index)];
}

// Stores a plain pointer without taking ownership. A grid added twice is notified twice, and
// RemoveGrid takes out all its entries at once.
void TMConfig::AddGrid(TMCfgGridLink* grid)
{
    if (grid)
        FGrids.push_back(grid);
}

void TMConfig::RemoveGrid(TMCfgGridLink* grid)
{
    FGrids.erase(std::remove(FGrids.begin(), FGrids.end(), grid), FGrids.end());
}

// Null makes every grid adjust itself. A single parameter is turned into its visible row first,
// and a hidden one occupies no row, so nothing is redrawn for it.
void TMConfig::ParamChanged(TMCfgParam* param)
{
    if (!param) {
        for (size_t i = 0; i < FGrids.size(); ++i)
            FGrids[i]->CfgAdjust();
        return;
    }
    const int row = param->GetVisibleIndex();
    if (row < 0)
        return;
    for (size_t i = 0; i < FGrids.size(); ++i)
        FGrids[i]->CfgInvalidateRow(row);
}

TMCfgParam* TMConfig::ParamByName(const AnsiString& name) const
{
    return FParams->ByName(name);
}

TMCfgParam* TMConfig::FindParam(const AnsiString& name) const
{
    return FParams->Find(name);
}
