#pragma once
// Small containers on the positioned chunked deque: a pointer list, an integer list, sorted sets
// of integers and of integer pairs, and sorted indexes from integer keys to integers or pointers.
// Positions are 0-based and clamped; absence is reported by -1, false or null; the sorted kinds
// refuse duplicates silently. None of them is safe to share between threads: even reads move the
// deque's cursor.

#include <functional>
#include <memory>

#include "lib/foundation/Juvdeque.h"

/// Sorted set of distinct integers, with an optional lookup table for frequent searches.
class TJuvSetOfIntegers {
public:
    explicit TJuvSetOfIntegers(int segmentSize);
    /// An empty set with the other's segment size, then a copy of its values.
    TJuvSetOfIntegers(const TJuvSetOfIntegers& other);
    TJuvSetOfIntegers& operator=(const TJuvSetOfIntegers&) = delete;
    virtual ~TJuvSetOfIntegers();

    int GetCount() const { return FDeque->Count; }
    bool GetIsEmpty() const { return FDeque->Count == 0; }
    void Clear();

    /// Inserts the value at its sorted place unless present.
    void Add(int value);
    /// Deletes the value when present.
    void Remove(int value);
    /// Removes the value at the clamped index.
    void Delete(int index);
    /// The value at the clamped index; 0 when the set is empty.
    int GetValues(int index) const;
    /// Index of the value, or -1.
    int IndexOf(int value) const;
    bool Contains(int value) const { return IndexOf(value) >= 0; }
    /// Smallest / greatest value; false with the argument unchanged when empty.
    bool GetFirst(int& value) const;
    bool GetLast(int& value) const;
    /// Replaces the argument by the smallest value greater than it; false when there is none.
    bool GetNext(int& value) const;
    /// Replaces the argument by the greatest value smaller than it; false when there is none.
    bool GetPrevious(int& value) const;
    void CopySet(const TJuvSetOfIntegers& other);
    void AddSet(const TJuvSetOfIntegers& other);
    void RemoveSet(TJuvSetOfIntegers& other);

    /// Builds the ascending lookup table when none exists and the set holds more than one value.
    /// Every change of the set drops it again.
    void BuildTab();
    void DestroyTab();
    bool HasTab() const { return FTab != nullptr; }
    /// Binary search in the table (which must exist): 0 = found at position; 1 = the value belongs
    /// immediately before position; -1 = immediately after it.
    int FindPositionInTab(int& position, int value) const;

private:
    void FDequeDeleteData(TJuvDeque* sender, void* data);
    void FDequeCompareAB(TJuvDeque* sender, int& result, void* a, void* b);
    void Install();

    std::unique_ptr<TJuvDeque> FDeque;
    std::unique_ptr<int[]> FTab;
    int FTabCount = 0;
};

/// Sorted set of distinct integer pairs, ordered by x, then by y.
class TJuvSetOfCoords {
public:
    explicit TJuvSetOfCoords(int segmentSize);
    TJuvSetOfCoords(const TJuvSetOfCoords&) = delete;
    TJuvSetOfCoords& operator=(const TJuvSetOfCoords&) = delete;
    virtual ~TJuvSetOfCoords();

    int GetCount() const { return FDeque->Count; }
    bool GetIsEmpty() const { return FDeque->Count == 0; }
    void Clear();

    void Add(int x, int y);
    void Remove(int x, int y);
    /// Removes the pair at the index when the index is valid.
    void Delete(int index);
    bool Contains(int x, int y) const { return IndexOf(x, y) >= 0; }
    int IndexOf(int x, int y) const;
    /// The pair at the index; false for an index outside 0..Count - 1 (not clamped).
    bool GetValues(int index, int& x, int& y) const;
    bool GetFirst(int& x, int& y) const { return GetValues(0, x, y); }
    bool GetLast(int& x, int& y) const { return GetValues(GetCount() - 1, x, y); }
    /// The smallest pair greater than (x, y); false when there is none.
    bool GetNext(int& x, int& y) const;
    /// The greatest pair smaller than (x, y); false when there is none.
    bool GetPrevious(int& x, int& y) const;
    void CopySet(const TJuvSetOfCoords& other);
    void AddSet(const TJuvSetOfCoords& other);
    void RemoveSet(TJuvSetOfCoords& other);
    /// Adds (x, y) for every x of xs.
    void AddSetOfX(TJuvSetOfIntegers& xs, int y);
    /// Adds (x, y) for every y of ys.
    void AddSetOfY(int x, TJuvSetOfIntegers& ys);
    /// Clears xs, adds the x of every pair whose y equals y; returns xs's count.
    int ExtractSetOfX(TJuvSetOfIntegers& xs, int y);
    /// Clears ys, adds the y of every pair whose x equals x; returns ys's count.
    int ExtractSetOfY(int x, TJuvSetOfIntegers& ys);

private:
    void FDequeDeleteData(TJuvDeque* sender, void* data);
    void FDequeCompareAB(TJuvDeque* sender, int& result, void* a, void* b);

    std::unique_ptr<TJuvDeque> FDeque;
};

/// Sorted index from distinct integer keys to integer values.
class TJuvIntegerIndex {
public:
    explicit TJuvIntegerIndex(int segmentSize);
    TJuvIntegerIndex(const TJuvIntegerIndex&) = delete;
    TJuvIntegerIndex& operator=(const TJuvIntegerIndex&) = delete;
    virtual ~TJuvIntegerIndex();

    int GetCount() const { return FDeque->Count; }
    bool GetIsEmpty() const { return FDeque->Count == 0; }
    void Clear();

    /// Inserts the pair unless the key is present (then the stored value stays).
    void Add(int key, int value);
    void Remove(int key);
    /// Removes the pair at the clamped index.
    void Delete(int index);
    /// Index of the key or -1; value is set to -1 first and to the stored value when found.
    int IndexOf(int key, int& value) const;
    bool Contains(int key, int& value) const { return IndexOf(key, value) >= 0; }
    /// Key / value at the clamped index; 0 when empty.
    int GetKeys(int index) const;
    int GetPointers(int index) const;
    /// Overwrites the value at the clamped index; the order does not change.
    void SetPointers(int index, int value);

private:
    void FDequeDeleteData(TJuvDeque* sender, void* data);
    void FDequeCompareAB(TJuvDeque* sender, int& result, void* a, void* b);

    std::unique_ptr<TJuvDeque> FDeque;
};

/// Sorted index from distinct integer keys to untyped pointers; the pointers are never freed.
class TJuvPointerIndex {
public:
    explicit TJuvPointerIndex(int segmentSize);
    TJuvPointerIndex(const TJuvPointerIndex&) = delete;
    TJuvPointerIndex& operator=(const TJuvPointerIndex&) = delete;
    virtual ~TJuvPointerIndex();

    int GetCount() const { return FDeque->Count; }
    bool GetIsEmpty() const { return FDeque->Count == 0; }
    void Clear();

    void Add(int key, void* value);
    void Remove(int key);
    void Delete(int index);
    /// Index of the key or -1. When value is given it receives null first and the stored pointer
    /// when found.
    int IndexOf(int key, void** value = nullptr) const;
    bool Contains(int key, void** value = nullptr) const { return IndexOf(key, value) >= 0; }
    int GetKeys(int index) const;
    void* GetPointers(int index) const;
    void SetPointers(int index, void* value);

private:
    void FDequeDeleteData(TJuvDeque* sender, void* data);
    void FDequeCompareAB(TJuvDeque* sender, int& result, void* a, void* b);

    std::unique_ptr<TJuvDeque> FDeque;
};

/// Positional list of integers.
class TJuvListOfIntegers {
public:
    explicit TJuvListOfIntegers(int segmentSize);
    TJuvListOfIntegers(const TJuvListOfIntegers&) = delete;
    TJuvListOfIntegers& operator=(const TJuvListOfIntegers&) = delete;
    virtual ~TJuvListOfIntegers();

    int GetCount() const { return FDeque->Count; }
    bool GetIsEmpty() const { return FDeque->Count == 0; }
    void Clear();

    /// The value at the clamped index; 0 when empty.
    int GetValues(int index) const;
    /// Overwrites the value at the clamped index; nothing when empty.
    void SetValues(int index, int value);
    /// Appends; returns the new element's index.
    int Add(int value);
    /// Inserts before the element at the clamped index, or appends when the index is past the
    /// end; returns the new element's index.
    int Insert(int index, int value);
    /// Removes the element at the clamped index; nothing when empty.
    void Delete(int index);
    void CopyList(TJuvListOfIntegers& other);
    void AddList(TJuvListOfIntegers& other);

private:
    void FDequeDeleteData(TJuvDeque* sender, void* data);

    std::unique_ptr<TJuvDeque> FDeque;
};

class TJuvList;
/// Releases a pointer that the list drops.
using TJuvListDeleteDataEvent = std::function<void(TJuvList* sender, void* data)>;

/// Positional list of untyped pointers; the owner releases them through OnDeleteData.
class TJuvList {
public:
    explicit TJuvList(int segmentSize);
    TJuvList(const TJuvList&) = delete;
    TJuvList& operator=(const TJuvList&) = delete;
    /// Hands every remaining non-null pointer to OnDeleteData.
    virtual ~TJuvList();

    int GetCount() const { return FDeque->Count; }
    bool GetIsEmpty() const { return FDeque->Count == 0; }
    void Clear();

    /// The pointer at the clamped index; null when the list is empty.
    void* GetItems(int index) const;
    int Add(void* item);
    int Insert(int index, void* item);
    /// Removes the element at the clamped index and hands its pointer, when not null, to
    /// OnDeleteData; nothing when empty.
    void Delete(int index);
    /// Swaps the pointers at the clamped indexes.
    void Exchange(int i, int j);

    TJuvListDeleteDataEvent OnDeleteData;

private:
    void FDequeDeleteData(TJuvDeque* sender, void* data);

    std::unique_ptr<TJuvDeque> FDeque;
};
