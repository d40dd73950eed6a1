#pragma once
// The rows of the cached-updates row cache: row blocks of one size carved from slabs, and the
// positioned sequence of them. The sequence is cut into segments, so that an insertion or a
// removal in the middle moves one segment's pointers, and a row costs a pointer besides its
// block. A block keeps its address while it lives: it is the row's handle.
//
//     TMDataCacheRows rows(32);
//     char* row = rows.NewRow();        // uninitialised
//     rows.InsertAfterCurrent(row);     // becomes current
//     rows.FreeRow(rows.TakeCurrent());

#include <cstddef>
#include <memory>
#include <vector>

class TMDataCacheRows {
public:
    /// Blocks of `rowSize` bytes (at least a pointer), aligned for a pointer.
    explicit TMDataCacheRows(size_t rowSize);
    TMDataCacheRows(const TMDataCacheRows&) = delete;
    TMDataCacheRows& operator=(const TMDataCacheRows&) = delete;

    int Count() const { return FCount; }
    /// The current row's position; -1 when empty.
    int Position() const { return FCount > 0 ? FSegments[FSegment].Start + FOffset : -1; }
    /// Makes the row at the clamped position current; nothing when empty.
    void SetPosition(int position);
    /// The current row; null when empty.
    char* Current() const { return FCount > 0 ? FSegments[FSegment].Rows[size_t(FOffset)] : nullptr; }

    /// A block for a new row, not initialised.
    char* NewRow();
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
    struct TSegment {
        int Start = 0; // position of the first row
        std::vector<char*> Rows;
    };
    /// Inserts `row` at offset `offset` of segment `segment` and makes it current.
    void InsertAt(size_t segment, int offset, char* row);
    /// Moves the starts of the segments after `segment` by `delta`.
    void ShiftStarts(size_t segment, int delta);

    std::vector<TSegment> FSegments; // never empty while rows exist
    size_t FSegment = 0; // the current row's segment and offset in it
    int FOffset = 0;
    int FCount = 0;

    size_t FRowSize;
    std::vector<std::unique_ptr<std::byte[]>> FSlabs;
    size_t FSlabRows = 0; // rows the last slab holds
    size_t FSlabUsed = 0; // rows carved from it
    void* FFree = nullptr; // given-back blocks, linked through their first bytes
};
