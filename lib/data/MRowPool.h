#pragma once
// Storage of the rows of an open TMDataSet: fixed-size rows and their first text blocks carved
// from slabs of growing size, so that filling a big set asks the system for memory in large
// steps rather than once per row. A row filled right after it was made gets its texts right
// behind it, in a block that grows in place.

#include <cstddef>
#include <cstdint>
#include <vector>

/// One row: this header with the null flags and the fixed-size cells in column order (see
/// TMDataSet's layout), and a block of the text bytes the text cells point into. The caller's
/// data pointer of a row, which few sets use, is kept by the row store beside the rows.
struct TMRowArray {
    std::byte* Cells() { return reinterpret_cast<std::byte*>(this + 1); }
    const std::byte* Cells() const { return reinterpret_cast<const std::byte*>(this + 1); }

    /// The text block: carved from the pool, or a heap block when TextsOwned. The texts lie in
    /// column order, so the last text cell's end is how much of it is used.
    char* Texts = nullptr;
    uint32_t TextCapacity = 0;
    bool TextsOwned = false;
};
static_assert(sizeof(TMRowArray) <= 16, "a row header takes two words");

/// The rows of one data set. Freed rows are kept for reuse with their carved text block; all
/// storage goes back when the pool is reset.
class TMRowPool {
public:
    TMRowPool() = default;
    ~TMRowPool();
    TMRowPool(const TMRowPool&) = delete;
    TMRowPool& operator=(const TMRowPool&) = delete;

    /// Releases all storage (no row may still be in use) and sets the size of the cells.
    void Reset(size_t cellBytes);
    /// A row with all cells null.
    TMRowArray* NewRow();
    /// Takes a row back; a heap text block is released.
    void FreeRow(TMRowArray* row);
    /// A text block of `size` bytes that lives until the pool is reset.
    char* NewTextBlock(size_t size);
    /// Lengthens `block` of `size` bytes (from NewTextBlock) to `newSize` where it lies, which
    /// works while it is the last thing carved and its slab has room; false otherwise.
    bool ExtendTextBlock(char* block, size_t size, size_t newSize)
    {
        auto* b = reinterpret_cast<std::byte*>(block);
        if (b + size != FCursor || newSize > size_t(FEnd - b))
            return false;
        FCursor = b + newSize;
        return true;
    }
    /// Makes `block` (from NewTextBlock, or new[] when `owned`) the row's text block, releasing
    /// the old one when it came from new[].
    static void SetTextBlock(TMRowArray& row, char* block, uint32_t capacity, bool owned);

private:
    std::byte* Carve(size_t bytes, size_t alignment);

    struct TSlab {
        void* Block;
        size_t Size;
        /// Mapped straight from the system (released with munmap), not from the heap.
        bool Mapped;
    };
    std::vector<TSlab> FSlabs;
    std::byte* FCursor = nullptr;
    std::byte* FEnd = nullptr;
    /// The current slab came fresh from the system, so what is carved from it is all zero.
    bool FZeroed = false;
    size_t FNextSlabSize = 4096;
    size_t FCellBytes = 0;
    TMRowArray* FFree = nullptr;
};
