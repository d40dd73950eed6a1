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

#include <cstddef>
#include <vector>

#include "lib/data/MRowList.h"
#include "lib/odbc/OdbcChunk.h"

class TMDataCacheRows {
public:
    /// Blocks of `rowSize` bytes (at least a pointer), aligned for a pointer.
    explicit TMDataCacheRows(size_t rowSize);
    TMDataCacheRows(const TMDataCacheRows&) = delete;
    TMDataCacheRows& operator=(const TMDataCacheRows&) = delete;

    int Count() const { return FRows.Count(); }
    /// The current row's position; -1 when empty.
    int Position() const { return Count() > 0 ? FCurrent : -1; }
    /// Makes the row at the clamped position current; nothing when empty.
    void SetPosition(int position);
    /// The current row; null when empty.
    char* Current() const { return FCurrentRow; }

    /// A block for a new row, not initialised.
    char* NewRow() { return static_cast<char*>(FRowPool.Allocate()); }
    /// Gives back a block taken out of the sequence (or never put in).
    void FreeRow(char* row);

    /// Puts `row` before the current row (at 0 when empty); it becomes current.
    void InsertBeforeCurrent(char* row);
    /// Puts `row` after the current row (at 0 when empty); it becomes current.
    void InsertAfterCurrent(char* row);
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
        void* Allocate();
        void Release(void* block);
        /// Frees every chunk; no block may be in use.
        void Clear();

    private:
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
