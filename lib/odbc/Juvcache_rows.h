#pragma once
// The rows of the cached-updates row cache: row blocks of one size, and the positioned sequence
// of them with a current row. The sequence is a chunked pointer list, so an insertion or a
// removal in the middle moves one chunk's pointers, and a row costs a pointer besides its block.
// Blocks are carved from chunks that grow to 2 MB. A
// block keeps its address while it lives: it is the row's handle.
//
//     TMDataCacheRows rows(32);
//     char* row = rows.NewRow();        // uninitialised
//     rows.InsertAfterCurrent(row);     // becomes current
//     rows.FreeRow(rows.TakeCurrent());

#include <algorithm>
#include <cstddef>
#include <vector>

#include "lib/data/MRowList.h"
#include "lib/odbc/OdbcChunk.h"

class TMDataCacheRows {
public:
    /// Blocks of `rowSize` bytes (at least a pointer), aligned for a pointer.
    explicit TMDataCacheRows(size_t rowSize);
    /// Blocks of a pointer's size until SetRowSize.
    TMDataCacheRows() : TMDataCacheRows(sizeof(void*)) {}
    TMDataCacheRows(const TMDataCacheRows&) = delete;
    TMDataCacheRows& operator=(const TMDataCacheRows&) = delete;

    /// Blocks of `rowSize` bytes from now on; no block may be in use (Clear first).
    void SetRowSize(size_t rowSize);
    /// Drops every row and frees every block at once.
    void Clear();

    int Count() const { return FRows.Count(); }
    /// The current row's position; -1 when empty.
    int Position() const { return Count() > 0 ? FCurrent : -1; }
    /// Makes the row at the clamped position current; nothing when empty.
    void SetPosition(int position)
    {
        if (Count() == 0)
            return;
        // Every change of the sequence makes its row current again, so the current row is the
        // one at FCurrent: a move onto it need not look it up.
        const int p = std::clamp(position, 0, Count() - 1);
        if (p != FCurrent || !FCurrentRow)
            MakeCurrent(p);
    }
    /// The current row; null when empty.
    const char* Current() const { return FCurrentRow; }
    char* Current() { return FCurrentRow; }
    /// The row at i, 0 <= i < Count().
    char* At(int i) { return static_cast<char*>(FRows.At(i)); }
    /// Hands the rows before `end` to `visit` from the last to the first until it returns false;
    /// returns the position after the row it refused, 0 when it took them all. `visit` must not
    /// change the rows.
    template <class Visit> int VisitBackward(int end, Visit visit)
    {
        return FRows.VisitBackward(end, [&](void* row) { return visit(static_cast<char*>(row)); });
    }

    /// A block for a new row, not initialised.
    char* NewRow() { return static_cast<char*>(FRowPool.Allocate()); }
    /// Gives back a block taken out of the sequence (or never put in).
    void FreeRow(char* row);

    /// Puts `row` before the current row (at 0 when empty); it becomes current.
    void InsertBeforeCurrent(char* row);
    /// Puts `row` after the current row (at 0 when empty); it becomes current.
    void InsertAfterCurrent(char* row);
    /// Puts `row` after the last row; it becomes current.
    void Append(char* row)
    {
        FRows.Append(row);
        FCurrent = Count() - 1;
        FCurrentRow = row;
    }
    /// Takes the current row out and returns it; the following row (or the new last one)
    /// becomes current. Null when empty.
    char* TakeCurrent();
    /// Takes the last row out and returns it; null when empty.
    char* TakeLast();
    /// Exchanges the current row with the row at the clamped position, which becomes current.
    void Exchange(int position);

private:
    // Blocks of one size carved from chunks that double up to kOdbcChunkBytes; blocks given
    // back are used again.
    class TPool {
    public:
        TPool(size_t blockSize, size_t firstBlocks) : FBlockSize(blockSize), FFirstBlocks(firstBlocks) {}
        void* Allocate()
        {
            if (FFree) {
                void* block = FFree;
                FFree = *static_cast<void**>(block);
                return block;
            }
            if (FChunkUsed == FChunkBlocks)
                AddChunk();
            return FChunks.back().get() + FBlockSize * FChunkUsed++;
        }
        void Release(void* block)
        {
            *static_cast<void**>(block) = FFree;
            FFree = block;
        }
        /// Frees every chunk; no block may be in use.
        void Clear();

    private:
        /// A chunk to carve from: the first holds FFirstBlocks, each next twice the last.
        void AddChunk();

        size_t FBlockSize;
        size_t FFirstBlocks;
        std::vector<TOdbcChunk> FChunks;
        size_t FChunkBlocks = 0; // blocks the last chunk holds
        size_t FChunkUsed = 0; // blocks carved from it
        void* FFree = nullptr; // given-back blocks, linked through their first bytes
    };
    /// Makes position p (clamped) current, or none when empty.
    void MakeCurrent(int p);

    TMPointerList FRows;
    int FCurrent = 0;
    char* FCurrentRow = nullptr;
    TPool FRowPool;
};
