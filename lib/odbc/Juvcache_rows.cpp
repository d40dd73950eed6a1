#include "lib/odbc/Juvcache_rows.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Rows of one segment: a split leaves two halves; rows appended at the end fill a segment.
constexpr int kSegmentRows = 512;

} // namespace

// --- pool -------------------------------------------------------------------------------------

void* TMDataCacheRows::TPool::Allocate()
{
    if (FFree) {
        void* block = FFree;
        FFree = *static_cast<void**>(block);
        return block;
    }
    if (FChunkUsed == FChunkBlocks) {
        const size_t cap = std::max<size_t>(kOdbcChunkBytes / FBlockSize, 1);
        const size_t blocks = FChunks.empty() ? std::min(FFirstBlocks, cap) : std::min(FChunkBlocks * 2, cap);
        FChunks.push_back(OdbcNewChunk(blocks * FBlockSize));
        FChunkBlocks = blocks;
        FChunkUsed = 0;
    }
    return FChunks.back().get() + FBlockSize * FChunkUsed++;
}

void TMDataCacheRows::TPool::Release(void* block)
{
    *static_cast<void**>(block) = FFree;
    FFree = block;
}

void TMDataCacheRows::TPool::Clear()
{
    FChunks.clear();
    FChunkBlocks = FChunkUsed = 0;
    FFree = nullptr;
}

// --- sequence ---------------------------------------------------------------------------------

TMDataCacheRows::TMDataCacheRows(size_t rowSize)
    : FRowPool((std::max(rowSize, sizeof(void*)) + alignof(void*) - 1) / alignof(void*) * alignof(void*), 16)
    , FSegmentPool(kSegmentRows * sizeof(char*), 1)
{
}

void TMDataCacheRows::FreeRow(char* row)
{
    if (!row)
        return;
    if (FCount == 0)
        FRowPool.Clear(); // nothing is in use any more
    else
        FRowPool.Release(row);
}

void TMDataCacheRows::SetPosition(int position)
{
    if (FCount == 0)
        return;
    const int p = std::clamp(position, 0, FCount - 1);
    const TSegment& s = FSegments[FSegment];
    if (p >= s.Start && p < s.Start + s.Count) {
        FOffset = p - s.Start;
        return;
    }
    // The next segment is where a walk goes; anything else is searched by start.
    if (FSegment + 1 < FSegments.size() && p >= FSegments[FSegment + 1].Start
        && p < FSegments[FSegment + 1].Start + FSegments[FSegment + 1].Count) {
        ++FSegment;
    } else {
        auto it = std::upper_bound(FSegments.begin(), FSegments.end(), p,
                                   [](int v, const TSegment& seg) { return v < seg.Start; });
        FSegment = size_t(it - FSegments.begin()) - 1;
    }
    FOffset = p - FSegments[FSegment].Start;
}

void TMDataCacheRows::ShiftStarts(size_t segment, int delta)
{
    for (size_t k = segment + 1; k < FSegments.size(); ++k)
        FSegments[k].Start += delta;
}

void TMDataCacheRows::NewSegment(size_t at, int start)
{
    char** rows = static_cast<char**>(FSegmentPool.Allocate());
    try {
        FSegments.insert(FSegments.begin() + std::ptrdiff_t(at), TSegment { start, 0, rows });
    } catch (...) {
        FSegmentPool.Release(rows);
        throw;
    }
}

void TMDataCacheRows::InsertAt(size_t segment, int offset, char* row)
{
    if (FSegments.empty()) {
        NewSegment(0, 0);
        segment = 0;
        offset = 0;
    }
    if (FSegments[segment].Count == kSegmentRows) {
        TSegment& s = FSegments[segment];
        if (segment + 1 == FSegments.size() && offset == s.Count) {
            // Appending behind the last full segment: a new segment.
            NewSegment(segment + 1, s.Start + s.Count);
            ++segment;
            offset = 0;
        } else {
            // Split in halves; the row goes into the half that holds its place.
            const int half = kSegmentRows / 2;
            NewSegment(segment + 1, FSegments[segment].Start + half);
            TSegment& lower = FSegments[segment];
            TSegment& upper = FSegments[segment + 1];
            std::memcpy(upper.Rows, lower.Rows + half, size_t(lower.Count - half) * sizeof(char*));
            upper.Count = lower.Count - half;
            lower.Count = half;
            if (offset > half) {
                ++segment;
                offset -= half;
            }
        }
    }
    TSegment& s = FSegments[segment];
    std::memmove(s.Rows + offset + 1, s.Rows + offset, size_t(s.Count - offset) * sizeof(char*));
    s.Rows[offset] = row;
    ++s.Count;
    ++FCount;
    ShiftStarts(segment, 1);
    FSegment = segment;
    FOffset = offset;
}

void TMDataCacheRows::InsertBeforeCurrent(char* row)
{
    InsertAt(FSegment, FCount > 0 ? FOffset : 0, row);
}

void TMDataCacheRows::InsertAfterCurrent(char* row)
{
    InsertAt(FSegment, FCount > 0 ? FOffset + 1 : 0, row);
}

char* TMDataCacheRows::TakeCurrent()
{
    if (FCount == 0)
        return nullptr;
    TSegment& s = FSegments[FSegment];
    char* row = s.Rows[FOffset];
    std::memmove(s.Rows + FOffset, s.Rows + FOffset + 1, size_t(s.Count - FOffset - 1) * sizeof(char*));
    --s.Count;
    --FCount;
    ShiftStarts(FSegment, -1);
    if (s.Count == 0) {
        FSegmentPool.Release(s.Rows);
        FSegments.erase(FSegments.begin() + std::ptrdiff_t(FSegment));
        if (FSegments.empty()) {
            FSegmentPool.Clear();
            FSegment = 0;
            FOffset = 0;
            return row;
        }
        if (FSegment == FSegments.size()) {
            --FSegment;
            FOffset = FSegments[FSegment].Count - 1;
        } else {
            FOffset = 0;
        }
    } else if (FOffset == s.Count) {
        // The last row of its segment: the next segment's first, or the new last row.
        if (FSegment + 1 < FSegments.size()) {
            ++FSegment;
            FOffset = 0;
        } else {
            --FOffset;
        }
    }
    return row;
}

char* TMDataCacheRows::TakeLast()
{
    if (FCount == 0)
        return nullptr;
    FSegment = FSegments.size() - 1;
    FOffset = FSegments[FSegment].Count - 1;
    return TakeCurrent();
}

void TMDataCacheRows::Exchange(int position)
{
    if (FCount == 0)
        return;
    const int p = std::clamp(position, 0, FCount - 1);
    if (p == Position())
        return;
    char*& from = FSegments[FSegment].Rows[FOffset];
    SetPosition(p);
    std::swap(from, FSegments[FSegment].Rows[FOffset]);
}
