#pragma once
// Memory for large stores of rows. A chunk of 1 MB or more is aligned to 2 MB and may be backed
// by huge pages: a kept result of a million rows then costs a few hundred page faults instead of
// tens of thousands.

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
