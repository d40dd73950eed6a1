#pragma once
// A positioned sequence of pointers in chunks of bounded size, so that a position is found in a
// step or two, and an insertion or deletion anywhere moves at most one chunk's pointers. It keeps
// the order of the rows of an open TMDataSet (TMRowList) and of a query's cached rows.

#include <cstddef>
#include <memory>
#include <vector>

struct TMRowArray;

class TMPointerList {
public:
    /// Pointers a chunk holds.
    static constexpr int kChunkRows = 1024;

    int Count() const { return FCount; }
    /// The pointer at i, 0 <= i < Count().
    void* At(int i)
    {
        const int c = Locate(i);
        return FChunks[size_t(c)]->Rows[i - FStarts[size_t(c)]];
    }
    /// Puts `p` at i, 0 <= i <= Count(); the pointers from i on move one place up.
    void Insert(int i, void* p);
    /// Puts `p` after the last pointer: the last chunk takes it, or a new one when it is full.
    void Append(void* p)
    {
        if (FChunks.empty() || FChunks.back()->Count == kChunkRows)
            AppendChunk();
        TChunk& last = *FChunks.back();
        last.Rows[last.Count++] = p;
        ++FCount;
    }
    /// Takes the pointer at i out, 0 <= i < Count(), and returns it.
    void* Remove(int i);
    /// Hands the pointers before position `end` (0 <= end <= Count()) to `visit`, from the last
    /// to the first, until it returns false; returns the position after the one it refused, 0
    /// when it took them all. `visit` must not change the list.
    template <class Visit> int VisitBackward(int end, Visit visit)
    {
        if (end == 0)
            return 0;
        int c = Locate(end - 1);
        int at = end - 1 - FStarts[size_t(c)];
        for (;;) {
            void* const* rows = FChunks[size_t(c)]->Rows;
            for (; at >= 0; --at, --end)
                if (!visit(rows[at]))
                    return end;
            if (c == 0)
                return 0;
            --c;
            at = FChunks[size_t(c)]->Count - 1;
        }
    }
    /// Swaps the pointers at i and j.
    void Swap(int i, int j);
    /// Drops every pointer and the chunks' storage.
    void Clear();

private:
    struct TChunk {
        int Count = 0;
        void* Rows[kChunkRows];
    };

    /// The chunk holding position i (0 <= i < Count()).
    int Locate(int i)
    {
        // Walks visit the chunk found last or the next one.
        const int h = FHint;
        if (h < FValid && i >= FStarts[size_t(h)]) {
            if (i < FStarts[size_t(h)] + FChunks[size_t(h)]->Count)
                return h;
            if (h + 1 < FValid && i < FStarts[size_t(h) + 1] + FChunks[size_t(h) + 1]->Count)
                return FHint = h + 1;
        }
        return Search(i);
    }
    int Search(int i);
    /// Adds an empty chunk at the end and makes it the hint.
    void AppendChunk();
    /// Positions of chunk c and the ones after it may have changed.
    void Invalidate(int c)
    {
        if (FValid > c + 1)
            FValid = c + 1;
    }

    std::vector<std::unique_ptr<TChunk>> FChunks;
    /// The position of each chunk's first row, right for the chunks before FValid.
    std::vector<int> FStarts;
    int FValid = 0;
    int FHint = 0;
    int FCount = 0;
};

/// The row order of a TMDataSet.
class TMRowList : public TMPointerList {
public:
    TMRowArray* At(int i) { return static_cast<TMRowArray*>(TMPointerList::At(i)); }
    TMRowArray* Remove(int i) { return static_cast<TMRowArray*>(TMPointerList::Remove(i)); }
};
