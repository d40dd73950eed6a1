#pragma once
// The positioned chunked deque: a sequence of untyped data pointers kept in a doubly linked list
// of nodes, cut into segments of bounded size, with exactly one current element. Every list,
// set and index of the library and the row stores of the data sets are built on it.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/RtlObject.h"

class TJuvDeque;
class TJuvDequeList;

/// One element. Nodes of different segments are not linked to each other.
class TJuvDequeNode : public TObject {
    RTL_CLASS(TJuvDequeNode, TObject)
    TJuvDequeNode* Prev = nullptr;
    TJuvDequeNode* Next = nullptr;
    void* Data = nullptr;
};

/// One segment: a run of at most SegmentSize nodes with its own cursor and remembered mark.
class TJuvDequeList : public TObject {
    RTL_CLASS(TJuvDequeList, TObject)
    explicit TJuvDequeList(TJuvDeque* deque) : Deque(deque) {}

    TJuvDeque* Deque;
    TJuvDequeList* Prev = nullptr;
    TJuvDequeList* Next = nullptr;
    TJuvDequeNode* First = nullptr;
    TJuvDequeNode* Last = nullptr;
    int Count = 0;
    int CursorIndex = -1;
    TJuvDequeNode* Cursor = nullptr;
    int MarkIndex = -1;
    TJuvDequeNode* Mark = nullptr;

    /// Moves the cursor to index t (clamped), walking from the nearest of cursor, mark, first and
    /// last node, and remembers the old cursor as the mark when that helps later moves.
    void MoveCursor(int t);
    void DropMark()
    {
        Mark = nullptr;
        MarkIndex = -1;
    }
};

/// Releases the data of an element that is being deleted.
using TJuvDequeDeleteDataEvent = std::function<void(TJuvDeque* sender, void* data)>;
/// Compares A with B: Result negative when A sorts before B, 0 when equal, positive after.
using TJuvDequeCompareEvent = std::function<void(TJuvDeque* sender, int& result, void* a, void* b)>;

class TJuvDeque : public TObject {
    RTL_CLASS(TJuvDeque, TObject)
    /// An empty deque; a segment size below 2 is taken as 2.
    explicit TJuvDeque(int segmentSize);
    /// Clears the deque, so every remaining data pointer reaches OnDeleteData.
    ~TJuvDeque() override;
    TJuvDeque(const TJuvDeque&) = delete;
    TJuvDeque& operator=(const TJuvDeque&) = delete;

    struct TAccelerator {
        TJuvDequeList* List = nullptr;
        int Start = -1;
    };

    int SegmentSize;
    /// The current segment; null exactly when the deque is empty.
    TJuvDequeList* CurrentList = nullptr;
    /// Position of the current segment's first element.
    int CurrentListStart = 0;
    /// Number of elements.
    int Count = 0;
    TJuvDequeDeleteDataEvent OnDeleteData;
    TJuvDequeCompareEvent OnCompareAB;
    /// Most recently used first; valid only until the next insertion or deletion.
    TAccelerator Accelerators[3];

    /// Deletes every element from the last to the first, handing each non-null data pointer to
    /// OnDeleteData. A throwing callback stops the clearing with the deque consistent.
    void Clear();
    /// Position of the current element; -1 when empty.
    int GetCurrentPosition() const
    {
        return CurrentList ? CurrentListStart + CurrentList->CursorIndex : -1;
    }
    /// Makes the element at the clamped index current; nothing when empty.
    void SetCurrentPosition(int index)
    {
        // The step to the next position is the common case of every walk; it ends where the
        // general move would end, with the same cursor and mark.
        if (TJuvDequeList* s = CurrentList; s && index == CurrentListStart + s->CursorIndex + 1) {
            if (s->CursorIndex + 1 < s->Count) {
                if (!s->Mark && s->CursorIndex > 0) {
                    s->Mark = s->Cursor;
                    s->MarkIndex = s->CursorIndex;
                }
                s->Cursor = s->Cursor->Next;
                ++s->CursorIndex;
                return;
            }
            if (s->Next) {
                CurrentListStart += s->Count;
                CurrentList = s->Next;
                CurrentList->MoveCursor(0);
                return;
            }
        }
        MoveTo(index);
    }
    bool GetIsEmpty() const { return Count == 0; }
    /// Data of the current element; null when empty.
    void* GetCurrentData() const { return CurrentList ? CurrentList->Cursor->Data : nullptr; }
    /// Inserts before the current element; the new element becomes current at the old position.
    void DoInsertBeforeCurrent(void* data);
    /// Inserts after the current element; the new element becomes current at the old position + 1.
    void DoInsertAfterCurrent(void* data);
    /// Removes the current element and hands its data, when not null, to OnDeleteData. The
    /// following element becomes current, or the new last one when the last was removed.
    void DoDeleteCurrent();
    /// Ordered search by OnCompareAB(key, element): 0 = an equal element is current; 1 = the key
    /// belongs immediately before the current element; -1 = immediately after it (also when empty).
    int DoFindPosition(void* key);
    /// Moves to the clamped index and swaps the data of the old and the new current element, so
    /// the data that was current follows to the index and stays current.
    void Exchange(int index);
    int DoCompareAB(void* a, void* b);
    void DoDeleteData(void* data);
    void ClearAccelerators();
    /// Records the current segment as the most recent accelerator; clears all when empty.
    void SaveAccelerator();

private:
    // Fixed-size objects carved from blocks of growing size, so that the nodes and segments of a
    // deque lie close together in memory and a walk runs through few cache lines. The blocks go
    // back to the system when the deque becomes empty.
    class TPool {
    public:
        explicit TPool(size_t objectSize) : FObjectSize(objectSize) {}
        void* Allocate();
        void Release(void* p);
        void Reset();

    private:
        size_t FObjectSize;
        std::vector<std::unique_ptr<std::byte[]>> FBlocks;
        size_t FBlockCapacity = 0;
        size_t FUsedInBlock = 0;
        void* FFree = nullptr;
    };

    void MoveTo(int index);
    TJuvDequeNode* NewNode(void* data);
    void FreeNode(TJuvDequeNode* node);
    TJuvDequeList* NewList();
    void InsertIntoEmpty(void* data);
    void SplitCurrentIfNeeded();
    /// Unlinks the segment from the chain and destroys it with whatever nodes it still holds.
    void DestroySegment(TJuvDequeList* list);
    void ReleaseStorageIfEmpty();
    void MergeAround();
    int FindInSegment(TJuvDequeList* s, void* key);

    TPool FNodePool{sizeof(TJuvDequeNode)};
    TPool FListPool{sizeof(TJuvDequeList)};
};
