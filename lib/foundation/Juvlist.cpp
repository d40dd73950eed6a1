/*
 * Implements sorted sets, sorted indexes and positional lists as thin wrappers around a TJuvDeque
 * that stores untyped pointers. The constructors hook callbacks into the deque: one disposes of a
 * dropped element, and in the sorted kinds another compares two elements. Sorted operations pass a
 * temporary key of the element type to the deque's search, then act at the cursor the search
 * leaves behind, so search and action must follow each other directly. Positional operations set
 * the cursor first and then read, insert or delete there. TJuvSetOfIntegers can also answer reads
 * from a flat array copy, which its modifying methods discard before they touch the deque.
 */
#include "lib/foundation/Juvlist.h"

#include <climits>
#include <utility>

namespace {

// Element of TJuvSetOfCoords. Search keys are built as the same struct because the comparison
// callback casts both of its arguments to it.
struct TCoord {
    int X;
    int Y;
};

// Element of TJuvIntegerIndex. Only Key takes part in the ordering, so a search key can carry any
// Value; the methods below use 0.
struct TIntPair {
    int Key;
    int Value;
};

// Element of TJuvPointerIndex. The pair is owned by the deque's delete callback, while the object
// behind Value is not.
struct TPtrPair {
    int Key;
    void* Value;
};

// Compares instead of subtracting, because a - b can overflow: INT_MIN against 1 correctly gives
// -1 here.
int Sign(int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Y decides only when the X values are equal: (2, 9) comes before (3, 1), and (3, 1) before (3,
// 4).
int CompareCoords(const TCoord& a, const TCoord& b)
{
    const int r = Sign(a.X, b.X);
    return r != 0 ? r : Sign(a.Y, b.Y);
}

// Sorted insert through the deque's ordered search; an equal element is left alone.
void SortedInsert(TJuvDeque& deque, void* key, void* item, void (*release)(void*))
{
    // The sign tells where the key belongs relative to the element under the cursor: negative
    // means after it, positive means before it.
    const int r = deque.DoFindPosition(key);
    if (r == 0) {
        // Callers allocate the item before knowing whether the key exists, so a duplicate has to
        // be freed here; the deque never receives it.
        release(item);
        return;
    }
    // Inserting on the side given by the search is what keeps the deque sorted. Swapping the two
    // branches would break later searches.
    if (r < 0)
        deque.DoInsertAfterCurrent(item);
    else
        deque.DoInsertBeforeCurrent(item);
}

// Deletes the element equal to the key, when present.
void SortedRemove(TJuvDeque& deque, void* key)
{
    // A successful search leaves the cursor on the match, so deleting the current element removes
    // exactly that one.
    if (deque.Count > 0 && deque.DoFindPosition(key) == 0)
        deque.DoDeleteCurrent();
}

// Besides returning the index, a hit leaves the cursor on the element. The IndexOf methods of the
// two index classes rely on this to read the stored value without a second search.
int SortedIndexOf(TJuvDeque& deque, void* key)
{
    if (deque.Count > 0 && deque.DoFindPosition(key) == 0)
        return deque.GetCurrentPosition();
    return -1;
}

// Moves the deque's cursor even when called from const methods, since a const unique_ptr still
// gives access to a mutable deque. Callers that may meet an empty deque test the result for null.
void* DataAt(TJuvDeque& deque, int index)
{
    deque.SetCurrentPosition(index);
    return deque.GetCurrentData();
}

// T must be the type used in the matching new expression, because deleting through void* loses the
// type.
template <typename T> void ReleaseAs(void* p)
{
    delete static_cast<T*>(p);
}

} // namespace

// --- TJuvSetOfIntegers -------------------------------------------------------------------------

TJuvSetOfIntegers::TJuvSetOfIntegers(int segmentSize) : FDeque(std::make_unique<TJuvDeque>(segmentSize))
{
    Install();
}

// The callbacks capture this, so the copy installs its own rather than taking the other's. They
// must be in place before CopySet, whose inserts need the comparison.
TJuvSetOfIntegers::TJuvSetOfIntegers(const TJuvSetOfIntegers& other)
    : FDeque(std::make_unique<TJuvDeque>(other.FDeque->SegmentSize))
{
    Install();
    CopySet(other);
}

void TJuvSetOfIntegers::Install()
{
    FDeque->OnDeleteData = [this](TJuvDeque* s, void* d) { FDequeDeleteData(s, d); };
    FDeque->OnCompareAB = [this](TJuvDeque* s, int& r, void* a, void* b) { FDequeCompareAB(s, r, a, b); };
}

// Clearing in the destructor body runs the delete callback while the object it captured is still
// whole.
TJuvSetOfIntegers::~TJuvSetOfIntegers() { FDeque->Clear(); }

void TJuvSetOfIntegers::FDequeDeleteData(TJuvDeque*, void* data) { delete static_cast<int*>(data); }

void TJuvSetOfIntegers::FDequeCompareAB(TJuvDeque*, int& result, void* a, void* b)
{
    result = Sign(*static_cast<int*>(a), *static_cast<int*>(b));
}

void TJuvSetOfIntegers::Clear()
{
    DestroyTab();
    FDeque->Clear();
}

// The table goes first, even if the value turns out to be a duplicate, because GetValues and
// IndexOf prefer it to the deque and would otherwise answer from an outdated copy.
void TJuvSetOfIntegers::Add(int value)
{
    DestroyTab();
    SortedInsert(*FDeque, &value, new int(value), ReleaseAs<int>);
}

void TJuvSetOfIntegers::Remove(int value)
{
    DestroyTab();
    SortedRemove(*FDeque, &value);
}

// Turns the position into a value and removes by value. The read happens before Remove drops the
// table, so either source can supply it.
void TJuvSetOfIntegers::Delete(int index)
{
    if (GetIsEmpty())
        return;
    Remove(GetValues(index));
}

int TJuvSetOfIntegers::GetValues(int index) const
{
    // An existing table has at least two entries, because BuildTab skips smaller sets and changes
    // discard it. Clamping therefore always yields a valid slot.
    if (FTab) {
        if (index < 0)
            index = 0;
        if (index > FTabCount - 1)
            index = FTabCount - 1;
        return FTab[index];
    }
    const void* p = DataAt(*FDeque, index);
    return p ? *static_cast<const int*>(p) : 0;
}

int TJuvSetOfIntegers::IndexOf(int value) const
{
    if (FTab) {
        int position;
        return FindPositionInTab(position, value) == 0 ? position : -1;
    }
    return SortedIndexOf(*FDeque, &value);
}

bool TJuvSetOfIntegers::GetFirst(int& value) const
{
    if (GetIsEmpty())
        return false;
    value = FTab ? FTab[0] : GetValues(0);
    return true;
}

bool TJuvSetOfIntegers::GetLast(int& value) const
{
    if (GetIsEmpty())
        return false;
    value = FTab ? FTab[FTabCount - 1] : GetValues(GetCount() - 1);
    return true;
}

// Searches for value + 1 and takes the first element not below it, so the argument need not be in
// the set. With {3, 7, 9} and 4, the key is 5 and the result 7.
bool TJuvSetOfIntegers::GetNext(int& value) const
{
    // INT_MAX has no greater integer, and adding 1 to it would overflow.
    if (GetIsEmpty() || value == INT_MAX)
        return false;
    int key = value + 1;
    if (FTab) {
        int position;
        // A negative result means the key belongs just after position, so its successor is one
        // further. For key 5 in {3, 7, 9} the search ends at position 0 with -1, and slot 1 holds
        // 7.
        if (FindPositionInTab(position, key) < 0)
            ++position;
        if (position >= FTabCount)
            return false;
        value = FTab[position];
        return true;
    }
    TJuvDeque& d = *FDeque;
    // Past the last element the cursor is clamped and stays on a value below the key, which the
    // comparison that follows turns into false.
    if (d.DoFindPosition(&key) < 0)
        d.SetCurrentPosition(d.GetCurrentPosition() + 1);
    const int found = *static_cast<int*>(d.GetCurrentData());
    if (found < key)
        return false;
    value = found;
    return true;
}

// Mirror of GetNext: searches for value - 1 and takes the last element not above it. With {3, 7,
// 9} and 7, the key is 6 and the result 3.
bool TJuvSetOfIntegers::GetPrevious(int& value) const
{
    if (GetIsEmpty() || value == INT_MIN)
        return false;
    int key = value - 1;
    if (FTab) {
        int position;
        // A positive result means the key belongs just before position. If that is position 0, the
        // index becomes -1 and there is no predecessor.
        if (FindPositionInTab(position, key) > 0)
            --position;
        if (position < 0)
            return false;
        value = FTab[position];
        return true;
    }
    TJuvDeque& d = *FDeque;
    if (d.DoFindPosition(&key) > 0)
        d.SetCurrentPosition(d.GetCurrentPosition() - 1);
    const int found = *static_cast<int*>(d.GetCurrentData());
    if (found > key)
        return false;
    value = found;
    return true;
}

void TJuvSetOfIntegers::CopySet(const TJuvSetOfIntegers& other)
{
    // Without this check, Clear would empty the source before it is copied.
    if (&other == this)
        return;
    Clear();
    AddSet(other);
}

void TJuvSetOfIntegers::AddSet(const TJuvSetOfIntegers& other)
{
    DestroyTab();
    if (&other == this)
        return;
    const int n = other.GetCount();
    for (int i = 0; i < n; ++i)
        Add(other.GetValues(i));
}

// Passing the set itself empties it at once, instead of removing elements from the sequence being
// walked.
void TJuvSetOfIntegers::RemoveSet(TJuvSetOfIntegers& other)
{
    if (&other == this) {
        Clear();
        return;
    }
    DestroyTab();
    const int n = other.GetCount();
    for (int i = 0; i < n; ++i)
        Remove(other.GetValues(i));
}

void TJuvSetOfIntegers::BuildTab()
{
    if (FTab || GetCount() <= 1)
        return;
    const int n = GetCount();
    // Filled through a local and moved into FTab only when complete, so a failed allocation leaves
    // the set without a table rather than with a partial one.
    auto tab = std::make_unique<int[]>(n);
    for (int i = 0; i < n; ++i)
        tab[i] = *static_cast<int*>(DataAt(*FDeque, i));
    FTab = std::move(tab);
    FTabCount = n;
}

void TJuvSetOfIntegers::DestroyTab()
{
    FTab.reset();
    FTabCount = 0;
}

// Starts in the middle and moves by a step that halves down to 1, then walks in single steps. For
// 45 in {10, 20, 30, 40, 50} it visits 30, 40 and 50; going back would return to 40, so it stops
// at position 4 with 1. The array must not be empty.
int TJuvSetOfIntegers::FindPositionInTab(int& position, int value) const
{
    const int n = FTabCount;
    int step = n / 2;
    int previous = -1;
    position = n / 2;
    for (;;) {
        const int t = FTab[position];
        if (t == value)
            return 0;
        // The step never falls below 1, otherwise the search would stop moving. With 100 entries
        // it runs 50, 25, 12, 6, 3, 1, 1.
        step = step / 2 > 1 ? step / 2 : 1;
        if (t < value) {
            // Returning to the slot just left means the value lies between two neighbours and is
            // absent. This only happens with single steps, as larger ones shrink each time.
            if (position + step == previous)
                return -1;
            previous = position;
            position += step;
            // The value exceeds the last entry; position is pulled back so callers get a valid
            // slot along with -1.
            if (position > n - 1) {
                position = n - 1;
                return -1;
            }
        } else {
            if (position - step == previous)
                return 1;
            previous = position;
            position -= step;
            if (position < 0) {
                position = 0;
                return 1;
            }
        }
    }
}

// --- TJuvSetOfCoords ---------------------------------------------------------------------------

TJuvSetOfCoords::TJuvSetOfCoords(int segmentSize) : FDeque(std::make_unique<TJuvDeque>(segmentSize))
{
    FDeque->OnDeleteData = [this](TJuvDeque* s, void* d) { FDequeDeleteData(s, d); };
    FDeque->OnCompareAB = [this](TJuvDeque* s, int& r, void* a, void* b) { FDequeCompareAB(s, r, a, b); };
}

TJuvSetOfCoords::~TJuvSetOfCoords() { FDeque->Clear(); }

void TJuvSetOfCoords::FDequeDeleteData(TJuvDeque*, void* data) { delete static_cast<TCoord*>(data); }

void TJuvSetOfCoords::FDequeCompareAB(TJuvDeque*, int& result, void* a, void* b)
{
    result = CompareCoords(*static_cast<TCoord*>(a), *static_cast<TCoord*>(b));
}

void TJuvSetOfCoords::Clear() { FDeque->Clear(); }

void TJuvSetOfCoords::Add(int x, int y)
{
    TCoord key{x, y};
    SortedInsert(*FDeque, &key, new TCoord{x, y}, ReleaseAs<TCoord>);
}

void TJuvSetOfCoords::Remove(int x, int y)
{
    TCoord key{x, y};
    SortedRemove(*FDeque, &key);
}

// Unlike the integer set's Delete, an invalid index is ignored here, because GetValues rejects it
// instead of clamping.
void TJuvSetOfCoords::Delete(int index)
{
    int x, y;
    if (GetValues(index, x, y))
        Remove(x, y);
}

int TJuvSetOfCoords::IndexOf(int x, int y) const
{
    TCoord key{x, y};
    return SortedIndexOf(*FDeque, &key);
}

bool TJuvSetOfCoords::GetValues(int index, int& x, int& y) const
{
    if (index < 0 || index >= GetCount())
        return false;
    const auto* c = static_cast<const TCoord*>(DataAt(*FDeque, index));
    x = c->X;
    y = c->Y;
    return true;
}

// Finds the first pair at or after the immediate successor of (x, y). After (4, INT_MAX) that
// successor is (5, INT_MIN), since y cannot grow further. The arguments change only on success.
bool TJuvSetOfCoords::GetNext(int& x, int& y) const
{
    if (GetIsEmpty())
        return false;
    // The immediate successor of (x, y) in the pair order.
    TCoord key{x, y};
    if (y < INT_MAX)
        ++key.Y;
    else if (x < INT_MAX)
        key = TCoord{x + 1, INT_MIN};
    else
        return false;
    TJuvDeque& d = *FDeque;
    int index = d.DoFindPosition(&key) < 0 ? d.GetCurrentPosition() + 1 : d.GetCurrentPosition();
    int fx, fy;
    // The index may equal the count when the key lies past the last pair; GetValues then returns
    // false and fx and fy are not read.
    if (!GetValues(index, fx, fy) || CompareCoords(TCoord{fx, fy}, key) < 0)
        return false;
    x = fx;
    y = fy;
    return true;
}

// Mirror of GetNext: the predecessor of (4, INT_MIN) is (3, INT_MAX), and only (INT_MIN, INT_MIN)
// has none.
bool TJuvSetOfCoords::GetPrevious(int& x, int& y) const
{
    if (GetIsEmpty())
        return false;
    TCoord key{x, y};
    if (y > INT_MIN)
        --key.Y;
    else if (x > INT_MIN)
        key = TCoord{x - 1, INT_MAX};
    else
        return false;
    TJuvDeque& d = *FDeque;
    // Can become -1 when the key precedes the first pair; GetValues rejects that index.
    int index = d.DoFindPosition(&key) > 0 ? d.GetCurrentPosition() - 1 : d.GetCurrentPosition();
    int fx, fy;
    if (!GetValues(index, fx, fy) || CompareCoords(TCoord{fx, fy}, key) > 0)
        return false;
    x = fx;
    y = fy;
    return true;
}

void TJuvSetOfCoords::CopySet(const TJuvSetOfCoords& other)
{
    if (&other == this)
        return;
    Clear();
    AddSet(other);
}

void TJuvSetOfCoords::AddSet(const TJuvSetOfCoords& other)
{
    if (&other == this)
        return;
    int x, y;
    // The loop ends at the first index GetValues refuses, which works because adding here does not
    // alter the other set.
    for (int i = 0; other.GetValues(i, x, y); ++i)
        Add(x, y);
}

void TJuvSetOfCoords::RemoveSet(TJuvSetOfCoords& other)
{
    // Needed for correctness: removing from the set being indexed would shift its pairs. With {A,
    // B, C}, index 0 removes A, index 1 then removes C, and index 2 is out of range, leaving B.
    if (&other == this) {
        Clear();
        return;
    }
    int x, y;
    for (int i = 0; other.GetValues(i, x, y); ++i)
        Remove(x, y);
}

void TJuvSetOfCoords::AddSetOfX(TJuvSetOfIntegers& xs, int y)
{
    const int n = xs.GetCount();
    for (int i = 0; i < n; ++i)
        Add(xs.GetValues(i), y);
}

void TJuvSetOfCoords::AddSetOfY(int x, TJuvSetOfIntegers& ys)
{
    const int n = ys.GetCount();
    for (int i = 0; i < n; ++i)
        Add(x, ys.GetValues(i));
}

// Scans every pair, since pairs with equal y are scattered in an order led by x. Each match has a
// different x, so the returned count equals the number of matches.
int TJuvSetOfCoords::ExtractSetOfX(TJuvSetOfIntegers& xs, int y)
{
    xs.Clear();
    int px, py;
    for (int i = 0; GetValues(i, px, py); ++i)
        if (py == y)
            xs.Add(px);
    return xs.GetCount();
}

// Within one x the y values are distinct, so no match is lost as a duplicate in ys.
int TJuvSetOfCoords::ExtractSetOfY(int x, TJuvSetOfIntegers& ys)
{
    ys.Clear();
    int px, py;
    for (int i = 0; GetValues(i, px, py); ++i)
        if (px == x)
            ys.Add(py);
    return ys.GetCount();
}

// --- TJuvIntegerIndex --------------------------------------------------------------------------

TJuvIntegerIndex::TJuvIntegerIndex(int segmentSize) : FDeque(std::make_unique<TJuvDeque>(segmentSize))
{
    FDeque->OnDeleteData = [this](TJuvDeque* s, void* d) { FDequeDeleteData(s, d); };
    FDeque->OnCompareAB = [this](TJuvDeque* s, int& r, void* a, void* b) { FDequeCompareAB(s, r, a, b); };
}

TJuvIntegerIndex::~TJuvIntegerIndex() { FDeque->Clear(); }

void TJuvIntegerIndex::FDequeDeleteData(TJuvDeque*, void* data) { delete static_cast<TIntPair*>(data); }

void TJuvIntegerIndex::FDequeCompareAB(TJuvDeque*, int& result, void* a, void* b)
{
    result = Sign(static_cast<TIntPair*>(a)->Key, static_cast<TIntPair*>(b)->Key);
}

void TJuvIntegerIndex::Clear() { FDeque->Clear(); }

// A duplicate key discards the new pair, value included. To replace a value, find its index and
// use SetPointers.
void TJuvIntegerIndex::Add(int key, int value)
{
    TIntPair k{key, 0};
    SortedInsert(*FDeque, &k, new TIntPair{key, value}, ReleaseAs<TIntPair>);
}

void TJuvIntegerIndex::Remove(int key)
{
    TIntPair k{key, 0};
    SortedRemove(*FDeque, &k);
}

void TJuvIntegerIndex::Delete(int index)
{
    if (!GetIsEmpty())
        Remove(GetKeys(index));
}

// A stored value of -1 looks the same as a missing key in value; only the returned index tells
// them apart.
int TJuvIntegerIndex::IndexOf(int key, int& value) const
{
    value = -1;
    TIntPair k{key, 0};
    const int index = SortedIndexOf(*FDeque, &k);
    if (index >= 0)
        value = static_cast<TIntPair*>(FDeque->GetCurrentData())->Value;
    return index;
}

int TJuvIntegerIndex::GetKeys(int index) const
{
    const auto* p = static_cast<const TIntPair*>(DataAt(*FDeque, index));
    return p ? p->Key : 0;
}

int TJuvIntegerIndex::GetPointers(int index) const
{
    const auto* p = static_cast<const TIntPair*>(DataAt(*FDeque, index));
    return p ? p->Value : 0;
}

void TJuvIntegerIndex::SetPointers(int index, int value)
{
    // Writing in place is possible because the comparison looks at Key alone.
    if (auto* p = static_cast<TIntPair*>(DataAt(*FDeque, index)))
        p->Value = value;
}

// --- TJuvPointerIndex --------------------------------------------------------------------------

TJuvPointerIndex::TJuvPointerIndex(int segmentSize) : FDeque(std::make_unique<TJuvDeque>(segmentSize))
{
    FDeque->OnDeleteData = [this](TJuvDeque* s, void* d) { FDequeDeleteData(s, d); };
    FDeque->OnCompareAB = [this](TJuvDeque* s, int& r, void* a, void* b) { FDequeCompareAB(s, r, a, b); };
}

TJuvPointerIndex::~TJuvPointerIndex() { FDeque->Clear(); }

// Frees the pair only. Whoever owns the object behind Value must release it separately, also after
// Remove, Delete and Clear.
void TJuvPointerIndex::FDequeDeleteData(TJuvDeque*, void* data) { delete static_cast<TPtrPair*>(data); }

void TJuvPointerIndex::FDequeCompareAB(TJuvDeque*, int& result, void* a, void* b)
{
    result = Sign(static_cast<TPtrPair*>(a)->Key, static_cast<TPtrPair*>(b)->Key);
}

void TJuvPointerIndex::Clear() { FDeque->Clear(); }

// When the key exists, the given pointer is not stored and stays the caller's concern.
void TJuvPointerIndex::Add(int key, void* value)
{
    TPtrPair k{key, nullptr};
    SortedInsert(*FDeque, &k, new TPtrPair{key, value}, ReleaseAs<TPtrPair>);
}

void TJuvPointerIndex::Remove(int key)
{
    TPtrPair k{key, nullptr};
    SortedRemove(*FDeque, &k);
}

void TJuvPointerIndex::Delete(int index)
{
    if (!GetIsEmpty())
        Remove(GetKeys(index));
}

// A stored null pointer and a missing key both leave null in *value, so callers that store nulls
// must check the index.
int TJuvPointerIndex::IndexOf(int key, void** value) const
{
    if (value)
        *value = nullptr;
    TPtrPair k{key, nullptr};
    const int index = SortedIndexOf(*FDeque, &k);
    if (index >= 0 && value)
        *value = static_cast<TPtrPair*>(FDeque->GetCurrentData())->Value;
    return index;
}

int TJuvPointerIndex::GetKeys(int index) const
{
    const auto* p = static_cast<const TPtrPair*>(DataAt(*FDeque, index));
    return p ? p->Key : 0;
}

void* TJuvPointerIndex::GetPointers(int index) const
{
    const auto* p = static_cast<const TPtrPair*>(DataAt(*FDeque, index));
    return p ? p->Value : nullptr;
}

void TJuvPointerIndex::SetPointers(int index, void* value)
{
    if (auto* p = static_cast<TPtrPair*>(DataAt(*FDeque, index)))
        p->Value = value;
}

// --- TJuvListOfIntegers ------------------------------------------------------------------------

TJuvListOfIntegers::TJuvListOfIntegers(int segmentSize) : FDeque(std::make_unique<TJuvDeque>(segmentSize))
{
    // No comparison callback is installed: elements are placed by position, and no method here
    // uses the ordered search.
    FDeque->OnDeleteData = [this](TJuvDeque* s, void* d) { FDequeDeleteData(s, d); };
}

TJuvListOfIntegers::~TJuvListOfIntegers() { FDeque->Clear(); }

void TJuvListOfIntegers::FDequeDeleteData(TJuvDeque*, void* data) { delete static_cast<int*>(data); }

void TJuvListOfIntegers::Clear() { FDeque->Clear(); }

int TJuvListOfIntegers::GetValues(int index) const
{
    const void* p = DataAt(*FDeque, index);
    return p ? *static_cast<const int*>(p) : 0;
}

void TJuvListOfIntegers::SetValues(int index, int value)
{
    if (auto* p = static_cast<int*>(DataAt(*FDeque, index)))
        *p = value;
}

// Goes to the last element and inserts after it; the cursor then stands on the new element, which
// gives the returned index.
int TJuvListOfIntegers::Add(int value)
{
    FDeque->SetCurrentPosition(FDeque->Count - 1);
    FDeque->DoInsertAfterCurrent(new int(value));
    return FDeque->GetCurrentPosition();
}

int TJuvListOfIntegers::Insert(int index, int value)
{
    // With three elements, index 3 or higher appends and returns 3, while index 1 inserts before
    // the second element and returns 1.
    if (index > FDeque->Count - 1)
        return Add(value);
    FDeque->SetCurrentPosition(index);
    FDeque->DoInsertBeforeCurrent(new int(value));
    return FDeque->GetCurrentPosition();
}

void TJuvListOfIntegers::Delete(int index)
{
    FDeque->SetCurrentPosition(index);
    FDeque->DoDeleteCurrent();
}

void TJuvListOfIntegers::CopyList(TJuvListOfIntegers& other)
{
    // Copying a list onto itself must stop here, or Clear would destroy the values to be copied.
    if (&other == this)
        return;
    Clear();
    AddList(other);
}

void TJuvListOfIntegers::AddList(TJuvListOfIntegers& other)
{
    const int n = other.GetCount(); // taken first, so appending a list to itself doubles it once
    for (int i = 0; i < n; ++i)
        Add(other.GetValues(i));
}

// --- TJuvList ----------------------------------------------------------------------------------

TJuvList::TJuvList(int segmentSize) : FDeque(std::make_unique<TJuvDeque>(segmentSize))
{
    FDeque->OnDeleteData = [this](TJuvDeque* s, void* d) { FDequeDeleteData(s, d); };
}

TJuvList::~TJuvList()
{
    // OnDeleteData is the owner's code and may throw; an exception leaving a destructor would
    // terminate the program.
    try {
        FDeque->Clear();
    } catch (...) {
        // The owner's release failed; the deque drops the rest without it.
    }
}

// Passes the list, not the inner deque, as sender. With no handler set, the pointer is simply
// forgotten and its target is left alone.
void TJuvList::FDequeDeleteData(TJuvDeque*, void* data)
{
    if (OnDeleteData)
        OnDeleteData(this, data);
}

void TJuvList::Clear() { FDeque->Clear(); }

void* TJuvList::GetItems(int index) const { return DataAt(*FDeque, index); }

// Only the pointer is stored. Equal pointers may be added repeatedly, and each occurrence is then
// handed to OnDeleteData when dropped.
int TJuvList::Add(void* item)
{
    FDeque->SetCurrentPosition(FDeque->Count - 1);
    FDeque->DoInsertAfterCurrent(item);
    return FDeque->GetCurrentPosition();
}

int TJuvList::Insert(int index, void* item)
{
    if (index > FDeque->Count - 1)
        return Add(item);
    FDeque->SetCurrentPosition(index);
    FDeque->DoInsertBeforeCurrent(item);
    return FDeque->GetCurrentPosition();
}

void TJuvList::Delete(int index)
{
    FDeque->SetCurrentPosition(index);
    FDeque->DoDeleteCurrent();
}

void TJuvList::Exchange(int i, int j)
{
    // The deque swaps its current element with the one at j, so the cursor has to be on i first.
    FDeque->SetCurrentPosition(i);
    FDeque->Exchange(j);
}
