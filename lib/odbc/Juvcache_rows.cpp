/*
 * Keeps an ordered sequence of row pointers with one current row, and carves the row blocks from
 * growing chunks. Sequence and pool are separate: a row taken out keeps its block until FreeRow.
 * Insertions, removals and exchanges end in MakeCurrent, which keeps FCurrent and FCurrentRow in
 * step.
 */
#include "lib/odbc/Juvcache_rows.h"

#include <algorithm>
#include <cassert>

// --- pool -------------------------------------------------------------------------------------

void TMDataCacheRows::TPool::AddChunk()
{
    const size_t cap = std::max<size_t>(kOdbcChunkBytes / FBlockSize, 1);
    const size_t blocks = FChunks.empty() ? std::min(FFirstBlocks, cap) : std::min(FChunkBlocks * 2, cap);
    FChunks.push_back(OdbcNewChunk(blocks * FBlockSize));
    // Set only once the chunk exists: if allocating throws, the counts still fit the old last
    // chunk.
    FChunkBlocks = blocks;
    FChunkUsed = 0;
}

void TMDataCacheRows::TPool::Clear()
{
    FChunks.clear();
    // Equal counts make the next Allocate add a chunk, again of the first size.
    FChunkBlocks = FChunkUsed = 0;
    FFree = nullptr;
}

// --- sequence ---------------------------------------------------------------------------------

namespace {

// A block holds at least the free list's link and keeps the next one aligned for a pointer.
size_t BlockSize(size_t rowSize)
{
    // With 8-byte pointers, 20 bytes become 24 and 3 become 8.
    return (std::max(rowSize, sizeof(void*)) + alignof(void*) - 1) / alignof(void*) * alignof(void*);
}

constexpr size_t kFirstBlocks = 16;

} // namespace

TMDataCacheRows::TMDataCacheRows(size_t rowSize)
    : FRowPool(BlockSize(rowSize), kFirstBlocks)
{
}

void TMDataCacheRows::SetRowSize(size_t rowSize)
{
    assert(Count() == 0 && "the rows must be cleared first");
    FRowPool = TPool(BlockSize(rowSize), kFirstBlocks);
}

void TMDataCacheRows::Clear()
{
    FRows.Clear();
    FCurrent = 0;
    FCurrentRow = nullptr;
    FRowPool.Clear();
}

void TMDataCacheRows::FreeRow(char* row)
{
    if (!row)
        return;
    // Count() sees only the sequence, so the caller must hold no other block outside it here.
    if (Count() == 0)
        FRowPool.Clear(); // nothing is in use any more
    else
        FRowPool.Release(row);
}

void TMDataCacheRows::MakeCurrent(int p)
{
    if (Count() == 0) {
        FCurrent = 0;
        FCurrentRow = nullptr;
        return;
    }
    FCurrent = std::clamp(p, 0, Count() - 1);
    FCurrentRow = static_cast<char*>(FRows.At(FCurrent));
}

void TMDataCacheRows::InsertBeforeCurrent(char* row)
{
    const int at = Count() > 0 ? FCurrent : 0;
    FRows.Insert(at, row);
    MakeCurrent(at);
}

void TMDataCacheRows::InsertAfterCurrent(char* row)
{
    const int at = Count() > 0 ? FCurrent + 1 : 0;
    FRows.Insert(at, row);
    MakeCurrent(at);
}

char* TMDataCacheRows::TakeCurrent()
{
    if (Count() == 0)
        return nullptr;
    char* row = static_cast<char*>(FRows.Remove(FCurrent));
    // The following row becomes current, or the new last one.
    MakeCurrent(FCurrent);
    return row;
}

char* TMDataCacheRows::TakeLast()
{
    if (Count() == 0)
        return nullptr;
    // FCurrentRow may lag here, since TakeCurrent goes by the index and then refreshes both.
    FCurrent = Count() - 1;
    return TakeCurrent();
}

void TMDataCacheRows::Exchange(int position)
{
    if (Count() == 0)
        return;
    const int p = std::clamp(position, 0, Count() - 1);
    if (p == FCurrent)
        return;
    FRows.Swap(FCurrent, p);
    // The same row stays current at its new place: from A, B, C with A current, Exchange(2) gives
    // C, B, A.
    MakeCurrent(p);
}
