#pragma once
// The object model the library classes build on: persistent objects that copy themselves with
// Assign, components that own components, collections of items, and the untyped pointer list.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/RtlEvents.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlObject.h"

// --- persistent objects ---------------------------------------------------------------------

/// An object that can take over the properties of another with Assign and names itself by a
/// path (for messages and designers).
class TPersistent : public TObject {
    RTL_CLASS(TPersistent, TObject)
    TPersistent() = default;

    /// Copies the properties of `source` into this object. The default hands the work to
    /// source->AssignTo(this); a class that knows how to copy a source overrides Assign and
    /// calls the inherited one for sources it does not know.
    /// Raises EConvertError "Cannot assign a <source class> to a <this class>" ("nil" for a null
    /// source) when neither side knows how.
    virtual void Assign(const TPersistent* source);

    /// The name of the object as a path: the class name unless a class says better.
    virtual AnsiString GetNamePath() const;

    /// The object this one belongs to for naming (a component's owner, an item's collection,
    /// a collection's owner); null when none. Not an ownership in the memory sense.
    virtual TPersistent* GetOwner() const { return nullptr; }

protected:
    TPersistent(const TPersistent&) = default;
    TPersistent& operator=(const TPersistent&) = default;

    /// Copies this object into `dest`. The default raises the assignment error.
    virtual void AssignTo(TPersistent* dest) const;
    /// Raises EConvertError for copying `source` (may be null) into `dest`.
    [[noreturn]] static void AssignError(const TPersistent* source, const TPersistent* dest);
};

// --- components -----------------------------------------------------------------------------

/// The operation a component is told about in Notification.
enum TOperation { opInsert, opRemove };

/// One flag of a component's state.
enum TComponentStateFlag : unsigned {
    csLoading = 1u << 0, ///< its properties are being read from a stream; Loaded() ends it
    csReading = 1u << 1,
    csWriting = 1u << 2,
    csDestroying = 1u << 3, ///< its destructor runs
    csDesigning = 1u << 4, ///< it sits in a form designer
    csUpdating = 1u << 5,
};

/// The set of state flags of a component.
struct TComponentState {
    unsigned Bits = 0;
    bool Contains(TComponentStateFlag flag) const { return (Bits & flag) != 0; }
    void Include(TComponentStateFlag flag) { Bits |= flag; }
    void Exclude(TComponentStateFlag flag) { Bits &= ~unsigned(flag); }
};

/// A component: an object with a name, a tag and an owner.
///
/// Ownership: a component created with an owner (or inserted into one with InsertComponent)
/// belongs to that owner, which deletes it in its own destructor; owned components are deleted
/// last-inserted first. A component may also be deleted earlier by anyone: its destructor first
/// takes it out of its owner's list, so the owner never deletes it twice. A component created
/// without an owner belongs to whoever created it.
///
/// Because C++ runs the base destructor last, the owned components are deleted after the owner's
/// own destructor body has run and its derived members are gone. A class whose owned components
/// still need its members while they die calls DestroyComponents() in its own destructor.
///
/// Notifications: an owner hears of each component inserted into it or removed from it
/// (Notification with opInsert / opRemove) and passes the news on to the components it owns.
/// FreeNotification links two components so that each hears of the other's destruction.
class TComponent : public TPersistent {
    RTL_CLASS(TComponent, TPersistent)
    /// `owner` (may be null) takes over the new component.
    explicit TComponent(TComponent* owner);
    /// Deletes the owned components, tells the free-notification partners and leaves the owner.
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    TPersistent* GetOwner() const override { return FOwner; }

    const AnsiString& Name() const { return FName; }
    /// Renames the component. An empty name is allowed; any other must be an identifier (ASCII
    /// letters, digits and "_", not starting with a digit), else EComponentError "'X' is not a
    /// valid component name". A name another component of the same owner bears (ignoring case)
    /// raises EComponentError "A component named X already exists".
    virtual void SetName(const AnsiString& newName);
    /// The component's name.
    AnsiString GetNamePath() const override { return FName; }

    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t value) { FTag = value; }

    /// The owned components in insertion order. Components(i) raises EListError
    /// "List index out of bounds (i)" for a bad index.
    int ComponentCount() const { return int(FComponents.size()); }
    TComponent* Components(int index) const;
    /// The owned component named `name` (ignoring ASCII case), or null; "" finds nothing.
    TComponent* FindComponent(const AnsiString& name) const;

    /// Takes `component` over (from its former owner, if any). Raises EComponentError when its
    /// name is taken among the owned components; nothing changes then.
    void InsertComponent(TComponent* component);
    /// Gives up `component` without deleting it; it is then owned by nobody.
    void RemoveComponent(TComponent* component);
    /// Deletes every owned component now, last-inserted first.
    void DestroyComponents();

    /// Makes `component` and this one hear of each other's destruction (Notification opRemove).
    void FreeNotification(TComponent* component);
    /// Undoes FreeNotification.
    void RemoveFreeNotification(TComponent* component);

    TComponentState ComponentState() const { return FState; }
    /// Sets csDestroying on this component and every owned one.
    void Destroying();
    /// Sets or clears csDesigning on this component and every owned one.
    void SetDesigning(bool value);
    /// Sets or clears single state flags; used by the component stream reader (csLoading,
    /// csReading) and writer.
    void IncludeState(TComponentStateFlag flag) { FState.Include(flag); }
    void ExcludeState(TComponentStateFlag flag) { FState.Exclude(flag); }
    /// Called after the properties were read from a stream; clears csLoading. Overrides call
    /// the inherited one first.
    virtual void Loaded();

    /// Tells this component that `component` was inserted into or is being removed from the
    /// component tree (or, for opRemove, that a free-notification partner dies). The default
    /// drops a dying partner and passes the news to the owned components. During a component's
    /// destruction only this base version runs for it.
    virtual void Notification(TComponent* component, TOperation operation);

private:
    void DetachChild(TComponent* component);

    TComponent* FOwner = nullptr;
    AnsiString FName;
    intptr_t FTag = 0;
    TComponentState FState;
    std::vector<TComponent*> FComponents; // owned
    std::vector<TComponent*> FFreeNotifies; // partners, not owned
};

// --- collections ----------------------------------------------------------------------------

class TCollection;

/// One item of a TCollection. The collection owns its items; deleting an item takes it out of
/// its collection first.
class TCollectionItem : public TPersistent {
    RTL_CLASS(TCollectionItem, TPersistent)
    /// Appends the item to `collection` (may be null) quietly. Create items through the
    /// collection's Add or Insert, which announce the change once the item is fully built.
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return FCollection; }
    /// Moves the item to another collection (appended at its end) or, with null, out of any.
    void SetCollection(TCollection* collection);
    TPersistent* GetOwner() const override;

    /// A number unique within the collection, given in creation order, never reused.
    int ID() const { return FID; }
    /// The position in the collection, -1 without one.
    int Index() const;
    /// Moves the item to `value`, clamped to 0..Count-1; a move announces a change of the whole
    /// collection.
    virtual void SetIndex(int value);

    /// The name shown for the item: GetDisplayName().
    AnsiString DisplayName() const { return GetDisplayName(); }
    /// The class name by default.
    virtual AnsiString GetDisplayName() const;
    /// "<collection's name path>[<index>]" in a collection, else the class name.
    AnsiString GetNamePath() const override;

    /// Announces a change of this item (allItems false) or of the whole collection (true) to the
    /// collection's Update, unless an update of the collection is in progress.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FID = 0;
};

/// Makes a new item in the given collection; it must construct the item with that collection.
using TCollectionItemFactory = std::function<TCollectionItem*(TCollection*)>;

/// An ordered list of items of one class, owned by the collection.
///
/// Changes are announced through the virtual Update: Update(item) for a change of one item,
/// Update(nullptr) for a change of the whole collection (items added, removed, moved, cleared,
/// an item's Changed(true)). Between BeginUpdate and EndUpdate (nested) nothing is announced;
/// the outermost EndUpdate always announces exactly one Update(nullptr), whether or not
/// anything changed in between.
class TCollection : public TPersistent {
    RTL_CLASS(TCollection, TPersistent)
    /// `factory` makes the items (see ItemFactory); `owner` (not owned, may be null) is what
    /// GetOwner answers.
    explicit TCollection(TCollectionItemFactory factory, TPersistent* owner = nullptr);
    /// Deletes the items without announcing anything.
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    /// The factory for an item class constructible from TCollection*.
    template <typename Item> static TCollectionItemFactory ItemFactory()
    {
        return [](TCollection* c) -> TCollectionItem* { return new Item(c); };
    }

    int Count() const { return int(FItems.size()); }
    /// Raises EListError "List index out of bounds (i)" for a bad index.
    TCollectionItem* Items(int index) const;
    /// The item with that ID, or null.
    TCollectionItem* FindItemID(int id) const;

    /// A new item at the end (owned by the collection).
    TCollectionItem* Add();
    /// A new item at `index` (0..Count; clamped).
    TCollectionItem* Insert(int index);
    /// Deletes the item at `index`; raises EListError for a bad index.
    void Delete(int index);
    /// Deletes every item; one announcement.
    void Clear();

    virtual void BeginUpdate();
    virtual void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    /// From another collection: deletes the items, then adds one per source item and copies it
    /// with the item's Assign, inside one update. Other sources: the inherited Assign.
    void Assign(const TPersistent* source) override;

    TPersistent* GetOwner() const override { return FOwner; }
    /// The name of the owner's property that holds this collection, for GetNamePath.
    const AnsiString& PropName() const { return FPropName; }
    void SetPropName(const AnsiString& name) { FPropName = name; }
    /// "<owner's name path>.<PropName>" when both are known, else the class name.
    AnsiString GetNamePath() const override;

protected:
    /// The change announcement; the default does nothing.
    virtual void Update(TCollectionItem* item);
    /// Announces a change of the whole collection unless an update is in progress.
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    TCollectionItemFactory FFactory;
    TPersistent* FOwner;
    AnsiString FPropName;
    std::vector<TCollectionItem*> FItems; // owned
    int FNextID = 0;
    int FUpdateCount = 0;
    bool FDestroying = false;
};

// --- the pointer list -----------------------------------------------------------------------

/// Orders two pointers: negative, 0 or positive.
using TListSortCompare = std::function<int(void* item1, void* item2)>;

/// A list of untyped pointers; it owns nothing it points to. A bad index raises EListError
/// "List index out of bounds (i)".
class TList : public TObject {
    RTL_CLASS(TList, TObject)

    int Count() const { return int(FItems.size()); }
    /// The room reserved; setting less than Count raises EListError
    /// "List capacity out of bounds (n)".
    int Capacity() const { return int(FItems.capacity()); }
    void SetCapacity(int value);

    void* Items(int index) const;
    void SetItems(int index, void* item);
    void* First() const { return Items(0); }
    void* Last() const { return Items(Count() - 1); }

    /// Appends; returns the new index.
    int Add(void* item);
    /// Inserts at 0..Count.
    void Insert(int index, void* item);
    void Delete(int index);
    /// Deletes the first occurrence; returns its former index or -1.
    int Remove(void* item);
    int IndexOf(void* item) const;
    void Exchange(int index1, int index2);
    /// Takes the item at `curIndex` out and puts it back at `newIndex`.
    void Move(int curIndex, int newIndex);
    void Clear();
    /// Deletes the null entries.
    void Pack();
    /// Sorts with `compare` (not stable; an inconsistent comparison gives some order, never a
    /// fault).
    void Sort(const TListSortCompare& compare);

private:
    void Check(int index) const;
    std::vector<void*> FItems;
};

namespace rtl_detail {
/// Sorts positions 0..count-1 by quicksort through index callbacks: compare(i, j) orders the
/// elements at i and j, exchange(i, j) swaps them. Safe with inconsistent comparisons.
void QuickSort(
    int count, const std::function<int(int, int)>& compare, const std::function<void(int, int)>& exchange);
/// "List index out of bounds (<index>)".
AnsiString ListIndexError(int index);
} // namespace rtl_detail
