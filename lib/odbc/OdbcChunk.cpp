#include "lib/odbc/OdbcChunk.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

void TOdbcChunkFree::operator()(uint8_t* chunk) const { std::free(chunk); }

TOdbcChunk OdbcNewChunk(size_t bytes)
{
    void* chunk = nullptr;
    if (bytes * 2 > kOdbcChunkBytes) {
        chunk = std::aligned_alloc(kOdbcChunkBytes, (bytes + kOdbcChunkBytes - 1) & ~(kOdbcChunkBytes - 1));
        if (chunk)
            madvise(chunk, bytes, MADV_HUGEPAGE); // a hint; refused where huge pages are off
    } else {
        chunk = std::malloc(bytes);
    }
    if (!chunk)
        throw std::bad_alloc();
    return TOdbcChunk(static_cast<uint8_t*>(chunk));
}
