// TMRowPool: slabs of growing size; the big ones are mapped straight from the system on huge-page
// boundaries, so they come zeroed and need no clearing.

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
    for (const TSlab& slab : FSlabs) {
        if (slab.Mapped)
            munmap(slab.Block, slab.Size);
        else
            std::free(slab.Block);
    }
    FSlabs.clear();
    FCursor = FEnd = nullptr;
    FZeroed = false;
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
        // Room in the list first: a slab made and then not listed would never be freed.
        if (FSlabs.size() == FSlabs.capacity())
            FSlabs.reserve(std::max<size_t>(8, FSlabs.size() * 2));
        size_t size = FNextSlabSize;
        while (size < bytes + alignment)
            size *= 2;
        void* block = nullptr;
        bool mapped = false;
        if (size >= kHugePage) {
            // Big slabs on huge-page boundaries: filling them takes a page fault per 2 MiB
            // where the system grants huge pages, not one per 4 KiB. The mapping is made one
            // huge page larger and trimmed to the boundary.
            size = (size + kHugePage - 1) & ~(kHugePage - 1);
            void* area = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (area == MAP_FAILED)
                throw std::bad_alloc();
            const auto start = reinterpret_cast<uintptr_t>(area);
            const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
            if (aligned > start)
                munmap(area, aligned - start);
            if (const size_t tail = start + kHugePage - aligned)
                munmap(reinterpret_cast<void*>(aligned + size), tail);
            block = reinterpret_cast<void*>(aligned);
            madvise(block, size, MADV_HUGEPAGE);
            mapped = true;
        } else {
            block = std::malloc(size);
        }
        if (!block)
            throw std::bad_alloc();
        FSlabs.push_back({block, size, mapped});
        FNextSlabSize = std::min(size * 2, kMaxSlab);
        FZeroed = mapped;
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
        std::memcpy(&FFree, row->Cells(), sizeof FFree);
    } else {
        // A free row keeps the link to the next free one in its cells, so they take at least
        // a pointer's room.
        row = new (Carve(sizeof(TMRowArray) + std::max(FCellBytes, sizeof(TMRowArray*)), alignof(TMRowArray)))
            TMRowArray;
        // Rows carved from a freshly mapped slab are zero already.
        if (FZeroed)
            return row;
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
    std::memcpy(row->Cells(), &FFree, sizeof FFree);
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
