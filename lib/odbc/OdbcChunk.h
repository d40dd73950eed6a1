#pragma once
// Memory for large stores of rows: chunks that the stores carve their blocks from, up to 2 MB
// each. Plain pages: asking for huge pages (madvise) made the kernel compact and clear memory
// at every chunk, which on a busy machine cost more than the page faults it saved (a kept
// result of a million rows: twice the system time of a plain store).

#include <cstddef>
#include <cstdint>
#include <memory>

/// The size the chunks of a growing store stop growing at.
constexpr size_t kOdbcChunkBytes = size_t(2) << 20;

struct TOdbcChunkFree {
    void operator()(uint8_t* chunk) const;
};
using TOdbcChunk = std::unique_ptr<uint8_t, TOdbcChunkFree>;

/// An uninitialised chunk of `bytes`; std::bad_alloc when there is no memory.
TOdbcChunk OdbcNewChunk(size_t bytes);
