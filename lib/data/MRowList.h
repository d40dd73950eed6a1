#pragma once
// The order of the rows of an open TMDataSet: row pointers in chunks of bounded size, so that a
// position is found in a step or two, and an insertion or deletion anywhere moves at most one
// chunk's pointers.

#include <cstddef>
#include <memory>
#include <vector>

struct TMRowArray;

class TMRowList {
public:
    /// Pointers a chunk holds.
    static constexpr int kChunkRows = 1024;

    int Count() const { return FCount; }
    /// The row at i, 0 <= i < Count().
    TMRowArray* At(int i)
    {
        const int c = Locate(i);
        return FChunks[size_t(c)]->Rows[i - FStarts[size_t(c)]];
    }
    /// Puts `row` at i, 0 <= i <= Count(); the rows from i on move one place up.
    void Insert(int i, TMRowArray* row);
    /// Takes the row at i out, 0 <= i < Count(), and returns it.
    TMRowArray* Remove(int i);
    /// Swaps the rows at i and j.
    void Swap(int i, int j);
    /// Drops every pointer and the chunks' storage.
    void Clear();

private:
    struct TChunk {
        int Count = 0;
        TMRowArray* Rows[kChunkRows];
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
