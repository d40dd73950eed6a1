/*
 * Keeps fetched rows of a result set in memory, in blocks of kRows rows that hold column after
 * column. Setup fixes the byte offsets of each column's indicators and values inside a block and
 * has to run first; AddBlock, CopyRow and the two cleanup methods then work on those offsets and
 * on shared block and chunk lists. Blocks are cut from larger chunks, so memory is freed by whole
 * chunks, from the end in Truncate and from the front in ReleaseBefore.
 */
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "lib/odbc/Juvodbc.h"

namespace {

constexpr int kRows = TMOdbcResultSet::BlockRows;

// Room for one more element, growing by half or more; push_back then cannot fail.
template <typename T>
void MakeRoom(std::vector<T>& list)
{
    // A full list of 8 grows to 13 (8 + 4 + 1), an empty one to 8.
    if (list.size() == list.capacity())
        list.reserve(std::max<size_t>(8, list.size() + list.size() / 2 + 1));
}

} // namespace

void TMOdbcRowStore::Setup(const std::vector<std::unique_ptr<TMOdbcFieldData>>* columns)
{
    // The pointer is kept and read again by AddBlock and CopyRow, so the column list has to
    // outlive its use here and keep its order.
    FColumns = columns;
    FChunks.clear();
    FChunkBlocks.clear();
    FBlocks.clear();
    FChunkUsed = 0;
    FReleasedChunks = FReleasedBlocks = 0;
    FIndOffset.clear();
    FValOffset.clear();
    size_t at = 0;
    for (const auto& c : *columns) {
        FIndOffset.push_back(at);
        at += kRows * sizeof(TMOdbcLen);
        FValOffset.push_back(at);
        // Values keep the alignment of the indicators that follow them.
        at += (size_t(kRows) * size_t(c->Layout().ElementSize) + alignof(TMOdbcLen) - 1) & ~(alignof(TMOdbcLen) - 1);
    }
    // Without columns the size would be 0, and AddBlock divides by it.
    FBlockBytes = std::max<size_t>(at, alignof(TMOdbcLen));
}

void TMOdbcRowStore::AddBlock(bool singleRow)
{
    // Room in every list first, then the chunk: running out of memory leaves the store as it was,
    // its blocks in step with their chunks.
    const bool newChunk = FChunks.empty() || FChunkUsed == size_t(FChunkBlocks.back());
    MakeRoom(FBlocks);
    if (newChunk) {
        MakeRoom(FChunks);
        MakeRoom(FChunkBlocks);
        const int cap = int(std::max<size_t>(kOdbcChunkBytes / FBlockBytes, 1));
        // Chunks double up to the cap: with a cap of 6 they hold 1, 2, 4, 6, 6 blocks, so a small
        // result takes little memory.
        const int blocks = FChunks.empty() ? 1 : std::min(FChunkBlocks.back() * 2, cap);
        // Not zeroed: every block is written as it is added.
        TOdbcChunk chunk = OdbcNewChunk(size_t(blocks) * FBlockBytes);
        FChunks.push_back(std::move(chunk));
        FChunkBlocks.push_back(blocks);
        FChunkUsed = 0;
    }
    uint8_t* block = FChunks.back().get() + FChunkUsed * FBlockBytes;
    FBlocks.push_back(block);
    ++FChunkUsed;
    const auto& columns = *FColumns;
    for (size_t c = 0; c < columns.size(); ++c) {
        auto* ind = reinterpret_cast<TMOdbcLen*>(block + FIndOffset[c]);
        uint8_t* values = block + FValOffset[c];
        if (singleRow) {
            // The memory is raw, so the whole block is set to null before row 0 is copied; rows
            // that CopyRow has not filled yet then read as null.
            std::fill_n(ind, kRows, TMOdbcLen(SQL_NULL_DATA));
            std::memset(values, 0, size_t(kRows) * size_t(columns[c]->Layout().ElementSize));
            columns[c]->CopyRow(ind, values, 0);
        } else {
            columns[c]->CopyBlock(ind, values);
        }
    }
}

void TMOdbcRowStore::CopyRow(int row)
{
    // Works on the last block, so AddBlock must have made one.
    uint8_t* block = FBlocks.back();
    const auto& columns = *FColumns;
    for (size_t c = 0; c < columns.size(); ++c)
        columns[c]->CopyRow(reinterpret_cast<TMOdbcLen*>(block + FIndOffset[c]), block + FValOffset[c], row);
}

void TMOdbcRowStore::Truncate(int blocks)
{
    while (Blocks() > std::max(blocks, 0)) {
        FBlocks.pop_back();
        // No block is left in the last chunk, so the popped one came from the chunk before. An
        // emptied chunk stays for the next AddBlock until a further block is removed.
        if (FChunkUsed == 0) {
            FChunks.pop_back();
            FChunkBlocks.pop_back();
            FChunkUsed = FChunks.empty() ? 0 : size_t(FChunkBlocks.back());
        }
        --FChunkUsed;
    }
    if (FReleasedChunks > FChunks.size()) {
        FReleasedChunks = FChunks.size();
        FReleasedBlocks = 0;
        for (size_t k = 0; k < FReleasedChunks; ++k)
            FReleasedBlocks += size_t(FChunkBlocks[k]);
    }
}

void TMOdbcRowStore::ReleaseBefore(int block)
{
    // The last chunk is kept, and a chunk goes when its last block lies before the limit. With
    // chunks of 1, 2 and 4 blocks, a limit of 2 frees the first alone and a limit of 3 frees the
    // first two.
    while (FReleasedChunks + 1 < FChunks.size()
           && FReleasedBlocks + size_t(FChunkBlocks[FReleasedChunks]) <= std::min(size_t(std::max(block, 0)), FBlocks.size())) {
        const size_t end = FReleasedBlocks + size_t(FChunkBlocks[FReleasedChunks]);
        // The entries become null instead of being erased, so later blocks keep their indexes.
        std::fill(FBlocks.begin() + std::ptrdiff_t(FReleasedBlocks), FBlocks.begin() + std::ptrdiff_t(end), nullptr);
        FChunks[FReleasedChunks].reset();
        ++FReleasedChunks;
        FReleasedBlocks = end;
    }
}
