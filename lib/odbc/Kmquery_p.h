#pragma once
// Shared by the sources of the query unit.

#include "lib/odbc/Kmquery.h"

// Row statuses of the cache.
constexpr int kRowLoaded = -1;
constexpr int kRowInserted = -2;
constexpr int kRowModified = -3;
constexpr int kRowDeleted = -4;

/// While it lives the cache's row-level operations work on the cursor row, not on the row an
/// external index fixed.
class TKMQuery::TCurrentRowScope {
public:
    explicit TCurrentRowScope(TMDataCache& cache) : FCache(cache), FOld(cache.SuspendFixedRow(true)) {}
    ~TCurrentRowScope() { FCache.SuspendFixedRow(FOld); }
    TCurrentRowScope(const TCurrentRowScope&) = delete;
    TCurrentRowScope& operator=(const TCurrentRowScope&) = delete;

private:
    TMDataCache& FCache;
    bool FOld;
};
