// TMPointerList: chunks of pointers with their first positions, which are brought up to date
// lazily, so that a run of insertions at one place costs no more than the moves within a chunk.

#include "lib/data/MRowList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

int TMPointerList::Search(int i)
{
    if (FValid == 0) {
        FStarts[0] = 0;
        FValid = 1;
    }
    const int n = int(FChunks.size());
    while (FValid < n && FStarts[size_t(FValid) - 1] + FChunks[size_t(FValid) - 1]->Count <= i) {
        FStarts[size_t(FValid)] = FStarts[size_t(FValid) - 1] + FChunks[size_t(FValid) - 1]->Count;
        ++FValid;
    }
    // Chunks are never empty, so the starts rise strictly.
    const auto it = std::upper_bound(FStarts.begin(), FStarts.begin() + FValid, i);
    FHint = int(it - FStarts.begin()) - 1;
    return FHint;
}

void TMPointerList::AppendChunk()
{
    // A chunk's pointers are written before they are read: they are not cleared. Out of memory
    // the list stays as it was, so that no chunk is ever empty.
    FChunks.push_back(std::make_unique_for_overwrite<TChunk>());
    const size_t c = FChunks.size() - 1;
    try {
        FStarts.resize(FChunks.size());
    } catch (...) {
        FChunks.pop_back();
        throw;
    }
    // The new chunk's start is known when the last one's is.
    if (c == 0) {
        FStarts[0] = 0;
        FValid = 1;
    } else if (FValid == int(c)) {
        FStarts[c] = FStarts[c - 1] + FChunks[c - 1]->Count;
        FValid = int(c) + 1;
    }
    FHint = int(c);
}

void TMPointerList::Insert(int i, void* row)
{
    if (i == FCount) {
        Append(row);
        return;
    }
    // Not at the end: chunk c holds position i.
    int c = Locate(i);
    int at = i - FStarts[size_t(c)];
    if (FChunks[size_t(c)]->Count == kChunkRows) {
        // A full chunk: its upper half moves to a new chunk after it.
        auto next = std::make_unique_for_overwrite<TChunk>();
        TChunk& full = *FChunks[size_t(c)];
        constexpr int half = kChunkRows / 2;
        std::memcpy(next->Rows, full.Rows + half, sizeof(void*) * (kChunkRows - half));
        next->Count = kChunkRows - half;
        full.Count = half;
        FChunks.insert(FChunks.begin() + c + 1, std::move(next));
        FStarts.insert(FStarts.begin() + c + 1, 0);
        Invalidate(c);
        if (at >= full.Count) {
            at -= full.Count;
            ++c;
        }
    }
    TChunk& chunk = *FChunks[size_t(c)];
    std::memmove(chunk.Rows + at + 1, chunk.Rows + at, sizeof(void*) * size_t(chunk.Count - at));
    chunk.Rows[at] = row;
    ++chunk.Count;
    ++FCount;
    Invalidate(c);
    FHint = c;
}

void* TMPointerList::Remove(int i)
{
    int c = Locate(i);
    TChunk* chunk = FChunks[size_t(c)].get();
    const int at = i - FStarts[size_t(c)];
    void* row = chunk->Rows[at];
    std::memmove(chunk->Rows + at, chunk->Rows + at + 1, sizeof(void*) * size_t(chunk->Count - at - 1));
    --chunk->Count;
    --FCount;
    if (chunk->Count == 0) {
        FChunks.erase(FChunks.begin() + c);
        FStarts.erase(FStarts.begin() + c);
        FValid = std::min(FValid, c);
        FHint = 0;
        if (FChunks.empty())
            Clear();
        return row;
    }
    // A chunk run down to a quarter joins a neighbour that has room for it.
    if (chunk->Count < kChunkRows / 4) {
        if (c + 1 < int(FChunks.size()) && chunk->Count + FChunks[size_t(c) + 1]->Count <= kChunkRows) {
            // c takes in the next chunk.
        } else if (c > 0 && chunk->Count + FChunks[size_t(c) - 1]->Count <= kChunkRows) {
            --c;
        } else {
            Invalidate(c);
            return row;
        }
        TChunk& into = *FChunks[size_t(c)];
        const TChunk& from = *FChunks[size_t(c) + 1];
        std::memcpy(into.Rows + into.Count, from.Rows, sizeof(void*) * size_t(from.Count));
        into.Count += from.Count;
        FChunks.erase(FChunks.begin() + c + 1);
        FStarts.erase(FStarts.begin() + c + 1);
    }
    Invalidate(c);
    FHint = c;
    return row;
}

void TMPointerList::Swap(int i, int j)
{
    const int ci = Locate(i);
    void*& a = FChunks[size_t(ci)]->Rows[i - FStarts[size_t(ci)]];
    const int cj = Locate(j);
    std::swap(a, FChunks[size_t(cj)]->Rows[j - FStarts[size_t(cj)]]);
}

void TMPointerList::Clear()
{
    std::vector<std::unique_ptr<TChunk>>().swap(FChunks);
    std::vector<int>().swap(FStarts);
    FValid = 0;
    FHint = 0;
    FCount = 0;
}
