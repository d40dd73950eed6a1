/*
 * Stores a sequence of data pointers as a doubly linked chain of segments, each a doubly linked
 * list of nodes with its own cursor and an optional mark. The current element is the cursor of
 * CurrentList, and its position is CurrentListStart plus the cursor index, so each step that
 * changes segment must adjust both. Moves pick the nearest known place and walk from there.
 * Inserts split a segment that grows too long, and deletes join short neighbours. Accelerators
 * remember far-off segments by start index and are dropped before the structure changes.
 */
#include "lib/foundation/Juvdeque.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

// Callers make sure count is above zero; for count 10, -3 becomes 0 and 12 becomes 9.
int Clamp(int index, int count)
{
    if (index < 0)
        return 0;
    return index > count - 1 ? count - 1 : index;
}

} // namespace

// --- segment -----------------------------------------------------------------------------------

void TJuvDequeList::MoveCursor(int t)
{
    if (Count == 0)
        return;
    t = Clamp(t, Count);
    if (t == CursorIndex)
        return;

    // Distances from the cursor, the first and the last node. The mark is used only when it is
    // strictly nearer than all three.
    const int c = std::abs(t - CursorIndex);
    const int f = t;
    const int l = Count - 1 - t;

    TJuvDequeNode* start;
    int startIndex;
    if (Mark && std::abs(t - MarkIndex) < c && std::abs(t - MarkIndex) < f && std::abs(t - MarkIndex) < l) {
        start = Mark;
        startIndex = MarkIndex;
    } else if (f < c && f < l) {
        start = First;
        startIndex = 0;
    } else if (l < c) {
        start = Last;
        startIndex = Count - 1;
    } else {
        start = Cursor;
        startIndex = CursorIndex;
    }

    // The place being left becomes the mark, unless it is an end, which is reachable anyway. An
    // existing mark gives way only to moves of more than 15 steps, so short moves do not wear it
    // out. The start was chosen above, so the old mark has already served.
    if (Cursor != First && Cursor != Last && (!Mark || c > 15)) {
        Mark = Cursor;
        MarkIndex = CursorIndex;
    }

    while (startIndex < t) {
        start = start->Next;
        ++startIndex;
    }
    while (startIndex > t) {
        start = start->Prev;
        --startIndex;
    }
    Cursor = start;
    CursorIndex = t;
}

// --- deque -------------------------------------------------------------------------------------

TJuvDeque::TJuvDeque(int segmentSize) : SegmentSize(segmentSize < 2 ? 2 : segmentSize) { }

TJuvDeque::~TJuvDeque()
{
    try {
        // If a callback raises, its element has already left the deque, so the second pass goes on
        // with the others and releases none twice.
        Clear();
    } catch (...) {
        // A release callback failed; drop the rest without it rather than leak the segments.
        OnDeleteData = nullptr;
        Clear();
    }
}

void TJuvDeque::Clear()
{
    if (!CurrentList)
        return;
    // Makes the tail segment current with its right start index, since the loop below works
    // backwards from there.
    SetCurrentPosition(Count - 1);
    // Must follow the move, which may itself save an accelerator to a segment that is about to be
    // destroyed.
    ClearAccelerators();
    // Taking elements off the tail one by one keeps every invariant between two callbacks, and
    // never needs a merge, so clearing is linear.
    while (CurrentList) {
        TJuvDequeList* s = CurrentList;
        TJuvDequeNode* node = s->Last;
        s->Last = node->Prev;
        if (s->Last)
            s->Last->Next = nullptr;
        else
            s->First = nullptr;
        --s->Count;
        --Count;
        if (s->MarkIndex >= s->Count)
            s->DropMark();
        s->Cursor = s->Last;
        s->CursorIndex = s->Count - 1;
        if (s->Count == 0) {
            // Read before the segment goes back to the pool, where its memory is reused.
            TJuvDequeList* prev = s->Prev;
            DestroySegment(s);
            CurrentList = prev;
            if (prev) {
                CurrentListStart -= prev->Count;
                prev->Cursor = prev->Last;
                prev->CursorIndex = prev->Count - 1;
            } else {
                CurrentListStart = 0;
            }
        }
        void* data = node->Data;
        FreeNode(node);
        // Runs before the callback, so the callback for the last element already meets an empty
        // deque with its storage released.
        ReleaseStorageIfEmpty();
        if (data)
            DoDeleteData(data);
    }
}

// Makes the element at the clamped index current: picks the nearest of the current segment and the
// accelerators, walks segment by segment, then lets the segment's cursor do the rest.
void TJuvDeque::MoveTo(int index)
{
    if (!CurrentList)
        return;
    index = Clamp(index, Count);

    const int segEnd = CurrentListStart + CurrentList->Count - 1;
    if (index < CurrentListStart || index > segEnd) {
        int best = std::min(std::abs(CurrentListStart - index), std::abs(segEnd - index));
        // Only long jumps are worth remembering. With SegmentSize 100, going from segment 0..99 to
        // index 1500 is a distance of 1401, above 1000, so the segment being left is saved. The
        // product is taken in 64 bits so a large SegmentSize cannot overflow it.
        if (int64_t(best) > int64_t(10) * SegmentSize)
            SaveAccelerator();
        int winner = -1;
        for (int k = 0; k < 3; ++k) {
            const TAccelerator& a = Accelerators[k];
            if (!a.List)
                continue;
            const int d = std::min(std::abs(a.Start - index), std::abs(a.Start + a.List->Count - 1 - index));
            // Strictly nearer, so the current segment, perhaps just saved in slot 0, does not
            // replace itself.
            if (d < best) {
                best = d;
                winner = k;
            }
        }
        if (winner >= 0) {
            CurrentList = Accelerators[winner].List;
            CurrentListStart = Accelerators[winner].Start;
        }
    }

    while (index < CurrentListStart) {
        if (!CurrentList->Prev) {
            CurrentList->MoveCursor(0);
            return;
        }
        CurrentList = CurrentList->Prev;
        // Subtracts the length of the segment just entered; the forward walk below adds the length
        // of the one it leaves, before stepping.
        CurrentListStart -= CurrentList->Count;
    }
    while (index > CurrentListStart + CurrentList->Count - 1) {
        if (!CurrentList->Next) {
            CurrentList->MoveCursor(CurrentList->Count - 1);
            return;
        }
        CurrentListStart += CurrentList->Count;
        CurrentList = CurrentList->Next;
    }
    CurrentList->MoveCursor(index - CurrentListStart);
}

// --- storage -----------------------------------------------------------------------------------

void* TJuvDeque::TPool::Allocate()
{
    if (FFree) {
        void* p = FFree;
        FFree = *static_cast<void**>(p);
        return p;
    }
    if (FUsedInBlock == FBlockCapacity) {
        FBlockCapacity = FBlockCapacity == 0 ? 16 : std::min<size_t>(FBlockCapacity * 2, 4096);
        FBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(FBlockCapacity * FObjectSize));
        FUsedInBlock = 0;
    }
    return FBlocks.back().get() + FObjectSize * FUsedInBlock++;
}

// The object must already be destroyed, because its first bytes now hold the link to the next free
// one.
void TJuvDeque::TPool::Release(void* p)
{
    *static_cast<void**>(p) = FFree;
    FFree = p;
}

// Frees the blocks themselves, so no object of this pool may still be in use.
void TJuvDeque::TPool::Reset()
{
    FBlocks.clear();
    FBlockCapacity = 0;
    FUsedInBlock = 0;
    FFree = nullptr;
}

TJuvDequeNode* TJuvDeque::NewNode(void* data)
{
    auto* node = new (FNodePool.Allocate()) TJuvDequeNode;
    node->Data = data;
    return node;
}

void TJuvDeque::FreeNode(TJuvDequeNode* node)
{
    node->~TJuvDequeNode();
    FNodePool.Release(node);
}

TJuvDequeList* TJuvDeque::NewList() { return new (FListPool.Allocate()) TJuvDequeList(this); }

void TJuvDeque::InsertIntoEmpty(void* data)
{
    auto* s = NewList();
    TJuvDequeNode* node = NewNode(data);
    s->First = s->Last = s->Cursor = node;
    s->Count = 1;
    s->CursorIndex = 0;
    CurrentList = s;
    CurrentListStart = 0;
    Count = 1;
}

// The new element takes the position of the current one, which moves up by one, and becomes
// current itself.
void TJuvDeque::DoInsertBeforeCurrent(void* data)
{
    ClearAccelerators();
    if (!CurrentList) {
        InsertIntoEmpty(data);
        return;
    }
    TJuvDequeNode* node = NewNode(data);
    ++Count;
    TJuvDequeList* s = CurrentList;
    if (s->Cursor == s->First && s->Prev && s->Prev->Count < s->Count) {
        // Fill the smaller neighbour instead of growing this segment.
        TJuvDequeList* p = s->Prev;
        node->Prev = p->Last;
        p->Last->Next = node;
        p->Last = node;
        // Uses the neighbour's length before it grows. With 3 elements there and the old start at
        // 3, the start becomes 0 and the cursor index 3, so the position stays 3.
        CurrentListStart -= p->Count;
        ++p->Count;
        p->Cursor = node;
        p->CursorIndex = p->Count - 1;
        CurrentList = p;
    } else {
        TJuvDequeNode* c = s->Cursor;
        node->Next = c;
        node->Prev = c->Prev;
        if (c->Prev)
            c->Prev->Next = node;
        else
            s->First = node;
        c->Prev = node;
        // The cursor index stays as it is, because the new node takes over that place. The mark is
        // dropped since its index may have shifted.
        s->Cursor = node;
        ++s->Count;
        s->DropMark();
    }
    SplitCurrentIfNeeded();
}

void TJuvDeque::DoInsertAfterCurrent(void* data)
{
    ClearAccelerators();
    if (!CurrentList) {
        InsertIntoEmpty(data);
        return;
    }
    TJuvDequeNode* node = NewNode(data);
    ++Count;
    TJuvDequeList* s = CurrentList;
    if (s->Cursor == s->Last && s->Next && s->Next->Count < s->Count) {
        TJuvDequeList* n = s->Next;
        node->Next = n->First;
        n->First->Prev = node;
        n->First = node;
        ++n->Count;
        // A node put in front shifts the rest of this segment by one; the mark's node is
        // unchanged, so its index is corrected rather than dropped.
        if (n->Mark)
            ++n->MarkIndex;
        n->Cursor = node;
        n->CursorIndex = 0;
        CurrentListStart += s->Count;
        CurrentList = n;
    } else {
        TJuvDequeNode* c = s->Cursor;
        node->Prev = c;
        node->Next = c->Next;
        if (c->Next)
            c->Next->Prev = node;
        else
            s->Last = node;
        c->Next = node;
        s->Cursor = node;
        ++s->CursorIndex;
        ++s->Count;
        s->DropMark();
    }
    SplitCurrentIfNeeded();
}

// Moves the rear half of an overfull segment to a new one behind it, keeping the current element.
// With SegmentSize 4 and 5 nodes, 2 move and 3 stay. As SegmentSize is at least 2, neither half is
// empty.
void TJuvDeque::SplitCurrentIfNeeded()
{
    TJuvDequeList* s = CurrentList;
    if (s->Count <= SegmentSize)
        return;
    int i = s->CursorIndex;
    const int n = s->Count;
    const int moved = n / 2;
    const int kept = n - moved;

    TJuvDequeNode* firstMoved = s->Last;
    for (int k = 1; k < moved; ++k)
        firstMoved = firstMoved->Prev;

    auto* t = NewList();
    t->Prev = s;
    t->Next = s->Next;
    if (s->Next)
        s->Next->Prev = t;
    s->Next = t;

    t->First = firstMoved;
    t->Last = s->Last;
    t->Count = moved;
    t->Cursor = firstMoved;
    t->CursorIndex = 0;

    s->Last = firstMoved->Prev;
    s->Last->Next = nullptr;
    firstMoved->Prev = nullptr;
    s->Count = kept;
    s->Cursor = s->Last;
    s->CursorIndex = kept - 1;
    if (s->MarkIndex >= kept)
        s->DropMark();

    // The current element may be in the moved half: with kept 3, old index 3 becomes index 0 of
    // the new segment, and the overall position does not change.
    if (i > kept - 1) {
        CurrentList = t;
        CurrentListStart += kept;
        i -= kept;
    }
    CurrentList->MoveCursor(i);
}

// Unlinks and recycles the segment only. The caller must have led its nodes elsewhere or freed
// them, and must take CurrentList off it.
void TJuvDeque::DestroySegment(TJuvDequeList* list)
{
    if (list->Prev)
        list->Prev->Next = list->Next;
    if (list->Next)
        list->Next->Prev = list->Prev;
    list->~TJuvDequeList();
    FListPool.Release(list);
}

void TJuvDeque::ReleaseStorageIfEmpty()
{
    if (Count == 0) {
        FNodePool.Reset();
        FListPool.Reset();
    }
}

// Removes the current element; its successor becomes current, or its predecessor if it was the
// last of the deque.
void TJuvDeque::DoDeleteCurrent()
{
    if (!CurrentList)
        return;
    ClearAccelerators();
    TJuvDequeList* s = CurrentList;
    const int i = s->CursorIndex;
    TJuvDequeNode* node = s->Cursor;

    if (node->Prev)
        node->Prev->Next = node->Next;
    else
        s->First = node->Next;
    if (node->Next)
        node->Next->Prev = node->Prev;
    else
        s->Last = node->Prev;
    s->DropMark();
    // With a successor the cursor index stays valid, since that node slides into the freed place.
    // Otherwise it drops to i - 1, which is how the code below knows that the segment's last node
    // was deleted.
    if (node->Next) {
        s->Cursor = node->Next;
    } else {
        s->Cursor = node->Prev;
        s->CursorIndex = i - 1;
    }
    --s->Count;
    --Count;
    void* data = node->Data;
    FreeNode(node);

    if (s->Count == 0) {
        // An empty segment adds nothing to the start index, so moving to the next one leaves
        // CurrentListStart alone.
        if (s->Next) {
            CurrentList = s->Next;
            CurrentList->MoveCursor(0);
        } else if (s->Prev) {
            CurrentList = s->Prev;
            CurrentListStart -= CurrentList->Count;
            CurrentList->MoveCursor(CurrentList->Count - 1);
        } else {
            CurrentList = nullptr;
            CurrentListStart = 0;
        }
        DestroySegment(s);
    } else if (s->CursorIndex != i && s->Next) {
        // The successor is the first node of the next segment. The count here is already reduced,
        // which gives the right start.
        CurrentListStart += s->Count;
        CurrentList = s->Next;
        CurrentList->MoveCursor(0);
    }

    if (CurrentList)
        MergeAround();
    else
        ReleaseStorageIfEmpty();

    // The structure is consistent again before the owner's callback runs.
    if (data)
        DoDeleteData(data);
}

void TJuvDeque::MergeAround()
{
    // Joins only when the result fills at most half a segment, so later inserts do not split it at
    // once. With SegmentSize 100, 20 and 30 join but 20 and 31 do not; with 2 or 3 the limit is 1
    // and nothing joins.
    const int h = SegmentSize / 2;
    bool merged = true;
    while (merged) {
        merged = false;
        TJuvDequeList* c = CurrentList;
        if (c->Prev && c->Prev->Count + c->Count <= h) {
            TJuvDequeList* p = c->Prev;
            const int oldCount = p->Count;
            p->Last->Next = c->First;
            c->First->Prev = p->Last;
            p->Last = c->Last;
            p->Count += c->Count;
            p->Cursor = c->Cursor;
            // The cursor keeps its element: index 5 behind a neighbour of 20 becomes 25, while the
            // segment start falls by 20.
            p->CursorIndex = oldCount + c->CursorIndex;
            CurrentListStart -= oldCount;
            CurrentList = p;
            c->First = c->Last = nullptr;
            c->Count = 0;
            DestroySegment(c);
            merged = true;
        }
        c = CurrentList;
        if (c->Next && c->Count + c->Next->Count <= h) {
            TJuvDequeList* n = c->Next;
            c->Last->Next = n->First;
            n->First->Prev = c->Last;
            c->Last = n->Last;
            c->Count += n->Count;
            n->First = n->Last = nullptr;
            n->Count = 0;
            DestroySegment(n);
            merged = true;
        }
    }
}

// Needs elements in ascending order of the comparison. 0 means the cursor is on an equal element,
// not necessarily the first of several. 1 means the key belongs just before the cursor and -1 just
// after it; -1 is also the answer for an empty deque.
int TJuvDeque::DoFindPosition(void* key)
{
    if (!CurrentList)
        return -1;
    for (;;) {
        TJuvDequeList* s = CurrentList;
        s->MoveCursor(0);
        const int c1 = DoCompareAB(key, s->Cursor->Data);
        if (c1 == 0)
            return 0;
        if (s->Count >= 2) {
            s->MoveCursor(s->Count - 1);
            const int c2 = DoCompareAB(key, s->Cursor->Data);
            if (c2 == 0)
                return 0;
            // The key lies between both ends. With only two nodes the cursor is already on the
            // larger, so the answer is 1 without a search.
            if (c1 > 0 && c2 < 0)
                return s->Count >= 3 ? FindInSegment(s, key) : 1;
        }
        if (c1 < 0) {
            if (TJuvDequeList* p = s->Prev) {
                p->MoveCursor(p->Count - 1);
                // Goes back only if the key is not above the previous segment's last element;
                // otherwise it falls in the gap between the two segments, just before this one's
                // first.
                if (DoCompareAB(key, p->Cursor->Data) <= 0) {
                    CurrentList = p;
                    CurrentListStart -= p->Count;
                    continue;
                }
            }
            s->MoveCursor(0);
            return 1;
        }
        if (TJuvDequeList* n = s->Next) {
            n->MoveCursor(0);
            if (DoCompareAB(key, n->Cursor->Data) >= 0) {
                CurrentListStart += s->Count;
                CurrentList = n;
                continue;
            }
        }
        s->MoveCursor(s->Count - 1);
        return -1;
    }
}

// Walks node by node until the comparison changes sign. For 10, 20, 30, 40 and key 25 it passes 40
// and 30, then finds 25 above 20 and returns -1 with the cursor on 20.
int TJuvDeque::FindInSegment(TJuvDequeList* s, void* key)
{
    // The cursor stands on the last node and the key lies strictly inside the segment. The mark,
    // when it lies between the key and the cursor, is a nearer place to start the walk.
    int prev = 0;
    for (;;) {
        int c = DoCompareAB(key, s->Cursor->Data);
        if (c == 0)
            return 0;
        // Tried only in the first round, when prev is still 0. The swap keeps the old cursor place
        // as the new mark.
        if (prev == 0 && s->Mark) {
            const int cm = DoCompareAB(key, s->Mark->Data);
            if ((c < 0 && cm <= 0) || (c > 0 && cm >= 0)) {
                std::swap(s->Cursor, s->Mark);
                std::swap(s->CursorIndex, s->MarkIndex);
                if (cm == 0)
                    return 0;
                c = cm;
            }
        }
        if (c < 0) {
            if (prev > 0 || !s->Cursor->Prev)
                return 1;
            s->Cursor = s->Cursor->Prev;
            --s->CursorIndex;
        } else {
            if (prev < 0 || !s->Cursor->Next)
                return -1;
            s->Cursor = s->Cursor->Next;
            ++s->CursorIndex;
        }
        prev = c;
    }
}

// Swaps the data pointers and leaves the nodes linked as they are, so segment lengths and
// accelerators stay valid. The cursor ends at index, on the data that was current before.
void TJuvDeque::Exchange(int index)
{
    if (!CurrentList)
        return;
    index = Clamp(index, Count);
    if (index == GetCurrentPosition())
        return;
    TJuvDequeNode* old = CurrentList->Cursor;
    SetCurrentPosition(index);
    std::swap(old->Data, CurrentList->Cursor->Data);
}

// Without a comparison handler all elements count as equal, so a search stops at the first node of
// the current segment.
int TJuvDeque::DoCompareAB(void* a, void* b)
{
    int result = 0;
    if (OnCompareAB)
        OnCompareAB(this, result, a, b);
    return result;
}

void TJuvDeque::DoDeleteData(void* data)
{
    if (OnDeleteData)
        OnDeleteData(this, data);
}

// Must run before an insert or delete, which can shift the saved start indexes or destroy the
// saved segments.
void TJuvDeque::ClearAccelerators()
{
    for (TAccelerator& a : Accelerators)
        a = TAccelerator();
}

void TJuvDeque::SaveAccelerator()
{
    if (!CurrentList) {
        ClearAccelerators();
        return;
    }
    int k = 2; // not found in slot 0 or 1: slots 0 and 1 move down, old slot 2 is dropped
    if (Accelerators[0].List == CurrentList)
        k = 0;
    else if (Accelerators[1].List == CurrentList)
        k = 1;
    // Keeps the most recently saved segment first, without duplicates. With slots A, B, C and B
    // current, the order becomes B, A, C.
    for (int j = k; j > 0; --j)
        Accelerators[j] = Accelerators[j - 1];
    Accelerators[0] = TAccelerator{CurrentList, CurrentListStart};
}
