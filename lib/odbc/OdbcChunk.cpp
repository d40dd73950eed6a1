/*
 * Allocates row-store chunks with malloc, pairs them with free, and reports failed allocation as
 * std::bad_alloc.
 */
#include "lib/odbc/OdbcChunk.h"

#include <cstdlib>
#include <new>

void TOdbcChunkFree::operator()(uint8_t* chunk) const { std::free(chunk); }

TOdbcChunk OdbcNewChunk(size_t bytes)
{
    void* chunk = std::malloc(bytes);
    if (!chunk)
        throw std::bad_alloc();
    return TOdbcChunk(static_cast<uint8_t*>(chunk));
}
