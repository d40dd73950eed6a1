// TMRowPool: slabs of growing size; the big ones are offered to the system as huge pages.

#include "lib/data/MRowPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMaxSlab = size_t(4) << 20;

} // namespace

TMRowPool::~TMRowPool()
{
    Reset(0);
}

void TMRowPool::Reset(size_t cellBytes)
{
    for (const TSlab& slab : FSlabs)
        std::free(slab.Block);
    FSlabs.clear();
    FCursor = FEnd = nullptr;
    FNextSlabSize = 4096;
    FCellBytes = cellBytes;
    FFree = nullptr;
}

std::byte* TMRowPool::Carve(size_t bytes, size_t alignment)
{
    auto aligned = [&] {
        const auto p = reinterpret_cast<uintptr_t>(FCursor);
        return reinterpret_cast<std::byte*>((p + alignment - 1) & ~uintptr_t(alignment - 1));
    };
    if (!FCursor || aligned() + bytes > FEnd) {
        size_t size = FNextSlabSize;
        while (size < bytes + alignment)
            size *= 2;
        FNextSlabSize = std::min(size * 2, kMaxSlab);
        void* block = nullptr;
        if (size >= kHugePage) {
            // Big slabs on huge-page boundaries: filling them takes a page fault per 2 MiB
            // where the system grants huge pages, not one per 4 KiB.
            size = (size + kHugePage - 1) & ~(kHugePage - 1);
            block = std::aligned_alloc(kHugePage, size);
            if (block)
                madvise(block, size, MADV_HUGEPAGE);
        } else {
            block = std::malloc(size);
        }
        if (!block)
            throw std::bad_alloc();
        FSlabs.push_back({block, size});
        FCursor = static_cast<std::byte*>(block);
        FEnd = FCursor + size;
    }
    std::byte* p = aligned();
    FCursor = p + bytes;
    return p;
}

TMRowArray* TMRowPool::NewRow()
{
    TMRowArray* row;
    if (FFree) {
        row = FFree;
        FFree = static_cast<TMRowArray*>(row->Data);
        row->Data = nullptr;
        row->HandedOut = false;
        row->TextUsed = 0;
    } else {
        row = new (Carve(sizeof(TMRowArray) + FCellBytes, alignof(TMRowArray))) TMRowArray;
    }
    std::memset(row->Cells(), 0, FCellBytes);
    return row;
}

void TMRowPool::FreeRow(TMRowArray* row)
{
    if (row->TextsOwned) {
        delete[] row->Texts;
        row->Texts = nullptr;
        row->TextCapacity = 0;
        row->TextsOwned = false;
    }
    row->Data = FFree;
    FFree = row;
}

char* TMRowPool::NewTextBlock(size_t size)
{
    return reinterpret_cast<char*>(Carve(size, 1));
}

void TMRowPool::SetTextBlock(TMRowArray& row, char* block, uint32_t capacity, bool owned)
{
    if (row.TextsOwned)
        delete[] row.Texts;
    row.Texts = block;
    row.TextCapacity = capacity;
    row.TextsOwned = owned;
}
