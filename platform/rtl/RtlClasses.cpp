/*
 * Implements ownership, change notices and list handling for the component, collection and
 * pointer-list classes. An owner deletes its children, and a destructor that runs first unlinks
 * its object from the owner or collection, so both sides of each link change together. Components
 * announce insertions and removals down the tree through Notification, while free-notification
 * partners outside that tree are told by the dying component itself. Collections gather changes
 * between BeginUpdate and EndUpdate and report them through Update. TList holds bare pointers that
 * it never deletes, and sorts them with the position-based quicksort defined near the top.
 */
#include "platform/rtl/RtlClasses.h"

#include <algorithm>
#include <string>

#include "platform/rtl/RtlScope.h"

namespace {

// Spelled-out ASCII ranges keep the answer independent of the process locale; bytes above 127 are
// refused.
bool IsIdentStart(unsigned char c)
{
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsIdentChar(unsigned char c)
{
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// "Page1" passes; "1Page" fails on its first character and "Main.Edit" on the dot. The empty test
// comes first because s[0] is read right after it.
bool IsValidIdent(const AnsiString& s)
{
    if (s.empty() || !IsIdentStart(static_cast<unsigned char>(s[0])))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return IsIdentChar(static_cast<unsigned char>(c)); });
}

// Component names are identifiers, so ASCII case folding is enough.
bool SameName(const AnsiString& a, const AnsiString& b)
{
    // Equal lengths also keep b[i] in range in the loop below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Takes out the first match only and does not delete the object. An absent item is no error, which
// lets both ends of a link be unlinked without asking who did it first.
template <typename T> void EraseOne(std::vector<T*>& list, T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

// Sorts positions l to r, both included, and touches the data only through the callbacks. For
// 3,1,2 the pivot is the 1 at position 1: exchanging 0 and 1 gives 1,3,2 and moves p to 0. The
// loop goes on with positions 1 and 2, exchanges them and ends at 1,2,3. Equal elements may change
// their order.
void QuickSortRange(
    int l, int r, const std::function<int(int, int)>& compare, const std::function<void(int, int)>& exchange)
{
    while (l < r) {
        // p is the pivot's position, not its value, as compare takes positions only. It therefore
        // has to follow the pivot whenever an exchange moves it.
        int i = l, j = r, p = l + (r - l) / 2;
        do {
            // The bounds keep the scans inside the range even when the comparison is not a
            // consistent order.
            while (i < r && compare(i, p) < 0)
                ++i;
            while (j > l && compare(j, p) > 0)
                --j;
            // Equality counts too: when both scans stop on the same element, i and j must still
            // step past each other or the loop would not end.
            if (i <= j) {
                if (i != j) {
                    exchange(i, j);
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurse into the smaller part, loop over the larger: the depth stays logarithmic.
        if (j - l < r - i) {
            QuickSortRange(l, j, compare, exchange);
            l = i;
        } else {
            QuickSortRange(i, r, compare, exchange);
            r = j;
        }
    }
}

} // namespace

namespace rtl_detail {

void QuickSort(
    int count, const std::function<int(int, int)>& compare, const std::function<void(int, int)>& exchange)
{
    if (count > 1)
        QuickSortRange(0, count - 1, compare, exchange);
}

AnsiString ListIndexError(int index)
{
    return "List index out of bounds (" + std::to_string(index) + ")";
}

} // namespace rtl_detail

// --- TPersistent ----------------------------------------------------------------------------

void TPersistent::Assign(const TPersistent* source)
{
    // AssignError throws, so a null source never reaches the call below.
    if (!source)
        AssignError(nullptr, this);
    source->AssignTo(this);
}

AnsiString TPersistent::GetNamePath() const
{
    return ClassName();
}

// Reached when the source has no conversion of its own for dest. Assign asks the source, so a
// class can support a copy either by overriding Assign on the target or AssignTo on the source.
void TPersistent::AssignTo(TPersistent* dest) const
{
    AssignError(this, dest);
}

void TPersistent::AssignError(const TPersistent* source, const TPersistent* dest)
{
    AnsiString from = source ? source->ClassName() : "nil";
    throw EConvertError("Cannot assign a " + from + " to a " + dest->ClassName());
}

// --- TComponent -----------------------------------------------------------------------------

TComponent::TComponent(TComponent* owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Marks the whole subtree first, so that partners called below already see csDestroying and
    // this component no longer forwards notices to its children.
    Destroying();
    while (!FFreeNotifies.empty()) {
        TComponent* partner = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        // Both ends of the link are gone before the partner's handler runs, so each pass shortens
        // the list and the partner keeps no pointer to this object.
        EraseOne(partner->FFreeNotifies, this);
        partner->Notification(this, opRemove);
    }
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::SetName(const AnsiString& newName)
{
    if (newName == FName)
        return;
    if (!newName.empty() && !IsValidIdent(newName))
        throw EComponentError("'" + newName + "' is not a valid component name");
    // Finding the component itself is allowed, so "edit1" can be renamed to "Edit1" although the
    // lookup ignores case.
    if (FOwner && !newName.empty()) {
        TComponent* other = FOwner->FindComponent(newName);
        if (other && other != this)
            throw EComponentError("A component named " + newName + " already exists");
    }
    FName = newName;
}

TComponent* TComponent::Components(int index) const
{
    if (index < 0 || index >= ComponentCount())
        throw EListError(rtl_detail::ListIndexError(index));
    return FComponents[size_t(index)];
}

TComponent* TComponent::FindComponent(const AnsiString& name) const
{
    if (name.empty())
        return nullptr;
    for (TComponent* c : FComponents)
        if (SameName(c->FName, name))
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
    if (!component || component->FOwner == this)
        return;
    // Checked before the old owner lets go: when this throws, the component stays where it was.
    // Unnamed components never clash.
    if (!component->FName.empty() && FindComponent(component->FName))
        throw EComponentError("A component named " + component->FName + " already exists");
    if (component->FOwner)
        component->FOwner->RemoveComponent(component);
    FComponents.push_back(component);
    component->FOwner = this;
    // The component is already in the list, so it receives the notice of its own insertion as
    // well.
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    if (!component || component->FOwner != this)
        return;
    // Sent while the component is still a child, so it is told too and handlers still find it
    // under its owner.
    Notification(component, opRemove);
    DetachChild(component);
}

void TComponent::DetachChild(TComponent* component)
{
    EraseOne(FComponents, component);
    component->FOwner = nullptr;
}

void TComponent::DestroyComponents()
{
    while (!FComponents.empty()) {
        TComponent* child = FComponents.back();
        // Detaching first clears the child's FOwner, so its destructor does not call back into
        // RemoveComponent while this loop runs. Children go last to first.
        DetachChild(child);
        delete child;
    }
}

// Registers both ways: whichever of the two is destroyed first tells the other. The searches
// prevent duplicates, because the destructor erases just one entry from the partner's list and a
// second one would be left dangling.
void TComponent::FreeNotification(TComponent* component)
{
    if (!component || component == this)
        return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
        FFreeNotifies.push_back(component);
    auto& theirs = component->FFreeNotifies;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end())
        theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    if (!component)
        return;
    EraseOne(FFreeNotifies, component);
    EraseOne(component->FFreeNotifies, this);
}

void TComponent::Destroying()
{
    // Ends the walk at a subtree already marked, as when a child's destructor runs after its
    // owner's.
    if (FState.Contains(csDestroying))
        return;
    FState.Include(csDestroying);
    for (TComponent* c : FComponents)
        c->Destroying();
}

// Reaches the children present now; InsertComponent does not pass the state on to later ones.
void TComponent::SetDesigning(bool value)
{
    if (value)
        FState.Include(csDesigning);
    else
        FState.Exclude(csDesigning);
    for (TComponent* c : FComponents)
        c->SetDesigning(value);
}

void TComponent::Loaded()
{
    FState.Exclude(csLoading);
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    // Drops the mutual registration on any removal, including a component that merely leaves its
    // owner and lives on.
    if (operation == opRemove && component)
        RemoveFreeNotification(component);
    if (FState.Contains(csDestroying))
        return;
    // A handler may change the list; walk a copy, skipping components gone meanwhile.
    std::vector<TComponent*> children = FComponents;
    // The search compares pointers without following them, so a child deleted by an earlier
    // handler is skipped without being touched.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (std::find(FComponents.begin(), FComponents.end(), *it) != FComponents.end())
            (*it)->Notification(component, operation);
}

// --- TCollectionItem ------------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection)
{
    if (collection)
        collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem()
{
    if (FCollection)
        FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection)
{
    if (collection == FCollection)
        return;
    // RemoveItem announces the loss to the old collection. In the new one the item goes to the end
    // and gets a new ID.
    if (FCollection)
        FCollection->RemoveItem(this);
    if (collection) {
        collection->InsertItem(this);
        collection->Changed();
    }
}

TPersistent* TCollectionItem::GetOwner() const
{
    return FCollection;
}

int TCollectionItem::Index() const
{
    if (!FCollection)
        return -1;
    const auto& items = FCollection->FItems;
    auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : int(it - items.begin());
}

void TCollectionItem::SetIndex(int value)
{
    int current = Index();
    if (current < 0)
        return;
    auto& items = FCollection->FItems;
    // Out-of-range values go to the nearest end. The value is the position after the move: in
    // A,B,C,D moving A to 2 gives B,C,A,D.
    value = std::clamp(value, 0, int(items.size()) - 1);
    if (value == current)
        return;
    items.erase(items.begin() + current);
    items.insert(items.begin() + value, this);
    // Reports all items, since the neighbours' positions shifted too.
    Changed(true);
}

AnsiString TCollectionItem::GetDisplayName() const
{
    return ClassName();
}

// With an owner path "Grid1" and the property name "Columns", the third item gives
// "Grid1.Columns[2]".
AnsiString TCollectionItem::GetNamePath() const
{
    if (!FCollection)
        return ClassName();
    return FCollection->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

void TCollectionItem::Changed(bool allItems)
{
    // A change dropped here during an update is not lost: the outermost EndUpdate reports the
    // whole collection.
    if (!FCollection || FCollection->FUpdateCount > 0 || FCollection->FDestroying)
        return;
    FCollection->Update(allItems ? nullptr : this);
}

// --- TCollection ----------------------------------------------------------------------------

TCollection::TCollection(TCollectionItemFactory factory, TPersistent* owner)
    : FFactory(std::move(factory))
    , FOwner(owner)
{
}

TCollection::~TCollection()
{
    FDestroying = true;
    // The item's destructor takes it out of FItems through RemoveItem, which is what ends this
    // loop. FDestroying keeps those removals from calling Update.
    while (!FItems.empty())
        delete FItems.back();
}

TCollectionItem* TCollection::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(rtl_detail::ListIndexError(index));
    return FItems[size_t(index)];
}

// An ID stays with its item when SetIndex moves it, unlike its index.
TCollectionItem* TCollection::FindItemID(int id) const
{
    for (TCollectionItem* item : FItems)
        if (item->FID == id)
            return item;
    return nullptr;
}

TCollectionItem* TCollection::Add()
{
    TCollectionItem* item = FFactory(this);
    // The factory may return an item that has not joined yet, or none at all; a null result is
    // passed on to the caller.
    if (item && item->FCollection != this)
        item->SetCollection(this);
    Changed();
    return item;
}

TCollectionItem* TCollection::Insert(int index)
{
    TUpdateScope<TCollection> update(this);
    TCollectionItem* item = Add();
    // Add appends, then the item moves into place. SetIndex clamps, so an index of 99 with three
    // items present leaves the new one at 3.
    if (item)
        item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index)
{
    delete Items(index);
}

void TCollection::Clear()
{
    if (FItems.empty())
        return;
    // Holds back the notice each deletion would cause; EndUpdate sends one, unless an outer update
    // is still open.
    BeginUpdate();
    while (!FItems.empty())
        delete FItems.back();
    EndUpdate();
}

void TCollection::BeginUpdate()
{
    ++FUpdateCount;
}

void TCollection::EndUpdate()
{
    // An unmatched call is ignored, so the count cannot go negative.
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0)
        Changed();
}

void TCollection::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TCollection*>(source);
    // Also taken for a null source, which the base then rejects with an exception.
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Without this, Clear would delete the very items to be copied.
    if (other == this)
        return;
    TUpdateScope<TCollection> update(this);
    Clear();
    for (TCollectionItem* item : other->FItems)
        Add()->Assign(item);
}

AnsiString TCollection::GetNamePath() const
{
    if (FOwner && !FPropName.empty()) {
        AnsiString ownerPath = FOwner->GetNamePath();
        if (!ownerPath.empty())
            return ownerPath + "." + FPropName;
    }
    return ClassName();
}

void TCollection::Update(TCollectionItem*) { }

void TCollection::Changed()
{
    if (FUpdateCount == 0 && !FDestroying)
        Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item)
{
    FItems.push_back(item);
    item->FCollection = this;
    // The counter moves on with each insertion, so a removed item's number is not handed out again
    // here.
    item->FID = FNextID++;
}

void TCollection::RemoveItem(TCollectionItem* item)
{
    EraseOne(FItems, item);
    item->FCollection = nullptr;
    // Comes after both sides are unlinked, so Update sees the collection without the item.
    Changed();
}

// --- TList ----------------------------------------------------------------------------------

void TList::Check(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(rtl_detail::ListIndexError(index));
}

void TList::SetCapacity(int value)
{
    // Refuses to cut off items; negative values fail here as well, before the cast to size_t.
    if (value < Count())
        throw EListError("List capacity out of bounds (" + std::to_string(value) + ")");
    if (value > Capacity()) {
        FItems.reserve(size_t(value));
    } else if (value < Capacity()) {
        // reserve never shrinks a vector, so the items are copied into a smaller one that takes
        // its place.
        std::vector<void*> smaller;
        smaller.reserve(size_t(value));
        smaller.assign(FItems.begin(), FItems.end());
        FItems.swap(smaller);
    }
}

void* TList::Items(int index) const
{
    Check(index);
    return FItems[size_t(index)];
}

void TList::SetItems(int index, void* item)
{
    Check(index);
    FItems[size_t(index)] = item;
}

int TList::Add(void* item)
{
    FItems.push_back(item);
    return Count() - 1;
}

void TList::Insert(int index, void* item)
{
    // Count() itself is allowed and appends.
    if (index < 0 || index > Count())
        throw EListError(rtl_detail::ListIndexError(index));
    FItems.insert(FItems.begin() + index, item);
}

void TList::Delete(int index)
{
    Check(index);
    FItems.erase(FItems.begin() + index);
}

// Takes out the first match and returns the position it had, or -1 when absent.
int TList::Remove(void* item)
{
    int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

int TList::IndexOf(void* item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TList::Exchange(int index1, int index2)
{
    Check(index1);
    Check(index2);
    std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
}

void TList::Move(int curIndex, int newIndex)
{
    // Equal positions return before the range checks, so they do not throw even when out of range.
    if (curIndex == newIndex)
        return;
    Check(curIndex);
    Check(newIndex);
    void* item = FItems[size_t(curIndex)];
    FItems.erase(FItems.begin() + curIndex);
    FItems.insert(FItems.begin() + newIndex, item);
}

void TList::Clear()
{
    FItems.clear();
    FItems.shrink_to_fit();
}

void TList::Pack()
{
    // Closes the gaps left by null entries and keeps the order of the rest.
    FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
}

void TList::Sort(const TListSortCompare& compare)
{
    // The sort works on positions; these callbacks turn them into the stored pointers. Null
    // entries are handed to compare as well.
    rtl_detail::QuickSort(
        Count(), [&](int a, int b) { return compare(FItems[size_t(a)], FItems[size_t(b)]); },
        [&](int a, int b) { std::swap(FItems[size_t(a)], FItems[size_t(b)]); });
}
