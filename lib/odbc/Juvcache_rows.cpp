#include "lib/odbc/Juvcache_rows.h"

#include <algorithm>
#include <utility>

namespace {

// Rows of one segment: a split leaves two halves; rows appended at the end fill a segment.
constexpr int kSegmentRows = 512;
// Slabs grow from 16 blocks to about this many bytes.
constexpr size_t kSlabBytes = size_t(256) << 10;

} // namespace

TMDataCacheRows::TMDataCacheRows(size_t rowSize)
    : FRowSize((std::max(rowSize, sizeof(void*)) + alignof(void*) - 1) / alignof(void*) * alignof(void*))
{
}

char* TMDataCacheRows::NewRow()
{
    if (FFree) {
        char* row = static_cast<char*>(FFree);
        FFree = *reinterpret_cast<void**>(row);
        return row;
    }
    if (FSlabUsed == FSlabRows) {
        const size_t rows = FSlabRows == 0 ? 16 : std::min(FSlabRows * 2, std::max<size_t>(kSlabBytes / FRowSize, 16));
        FSlabs.push_back(std::make_unique_for_overwrite<std::byte[]>(rows * FRowSize));
        FSlabRows = rows;
        FSlabUsed = 0;
    }
    return reinterpret_cast<char*>(FSlabs.back().get()) + FRowSize * FSlabUsed++;
}

void TMDataCacheRows::FreeRow(char* row)
{
    if (!row)
        return;
    *reinterpret_cast<void**>(row) = FFree;
    FFree = row;
    if (FCount == 0) {
        // Nothing is in use: the slabs go back.
        FSlabs.clear();
        FSlabRows = FSlabUsed = 0;
        FFree = nullptr;
    }
}

void TMDataCacheRows::SetPosition(int position)
{
    if (FCount == 0)
        return;
    const int p = std::clamp(position, 0, FCount - 1);
    TSegment* s = &FSegments[FSegment];
    if (p >= s->Start && p < s->Start + int(s->Rows.size())) {
        FOffset = p - s->Start;
        return;
    }
    // The next segment is where a walk goes; anything else is searched by start.
    if (FSegment + 1 < FSegments.size() && p >= FSegments[FSegment + 1].Start
        && p < FSegments[FSegment + 1].Start + int(FSegments[FSegment + 1].Rows.size())) {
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

void TMDataCacheRows::InsertAt(size_t segment, int offset, char* row)
{
    if (FSegments.empty()) {
        FSegments.emplace_back();
        FSegments.back().Rows.reserve(16);
        segment = 0;
        offset = 0;
    }
    TSegment* s = &FSegments[segment];
    if (int(s->Rows.size()) >= kSegmentRows) {
        const int start = s->Start;
        if (segment + 1 == FSegments.size() && offset == int(s->Rows.size())) {
            // Appending behind the last full segment: a new segment.
            TSegment next;
            next.Start = start + int(s->Rows.size());
            next.Rows.reserve(kSegmentRows);
            FSegments.push_back(std::move(next));
            ++segment;
            offset = 0;
        } else {
            // Split in halves; the row goes into the half that holds its place.
            const int half = int(s->Rows.size()) / 2;
            TSegment upper;
            upper.Start = start + half;
            upper.Rows.reserve(kSegmentRows);
            upper.Rows.assign(s->Rows.begin() + half, s->Rows.end());
            s->Rows.resize(size_t(half));
            FSegments.insert(FSegments.begin() + std::ptrdiff_t(segment) + 1, std::move(upper));
            if (offset > half) {
                ++segment;
                offset -= half;
            }
        }
        s = &FSegments[segment];
    }
    s->Rows.insert(s->Rows.begin() + offset, row);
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
    char* row = s.Rows[size_t(FOffset)];
    s.Rows.erase(s.Rows.begin() + FOffset);
    --FCount;
    ShiftStarts(FSegment, -1);
    if (s.Rows.empty()) {
        FSegments.erase(FSegments.begin() + std::ptrdiff_t(FSegment));
        if (FSegments.empty()) {
            FSegment = 0;
            FOffset = 0;
            return row;
        }
        if (FSegment == FSegments.size()) {
            --FSegment;
            FOffset = int(FSegments[FSegment].Rows.size()) - 1;
        } else {
            FOffset = 0;
        }
    } else if (FOffset == int(s.Rows.size())) {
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
    FOffset = int(FSegments[FSegment].Rows.size()) - 1;
    return TakeCurrent();
}

void TMDataCacheRows::Exchange(int position)
{
    if (FCount == 0)
        return;
    const int p = std::clamp(position, 0, FCount - 1);
    if (p == Position())
        return;
    char*& from = FSegments[FSegment].Rows[size_t(FOffset)];
    SetPosition(p);
    std::swap(from, FSegments[FSegment].Rows[size_t(FOffset)]);
}
