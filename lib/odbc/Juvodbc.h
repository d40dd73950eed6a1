#pragma once
// ODBC access: the per-link thread gate.
//
// The gate lets several threads share one ODBC link. Each thread holds it in three kinds,
// counted and re-entrant:
//     query        while a result set has a statement open; queries of other threads may run
//     transaction  while connecting, running a statement without result, or inside a
//                  transaction; excludes every hold of other threads
//     call         around each driver call; excludes the calls of other threads only
// A refused thread waits in arrival order: a waiting thread blocks the threads that stand behind
// it, so a thread waiting for a transaction is not overtaken by new queries.

#include <condition_variable>
#include <cstdint>
#include <vector>

#include "platform/rtl/RtlThreads.h"

/// The reader-writer gate of one ODBC link.
class TMOdbcSynchronizer : public TObject {
    RTL_CLASS(TMOdbcSynchronizer, TObject)
    /// The kinds of hold.
    static constexpr int skQuery = 0;
    static constexpr int skTransaction = 1;
    static constexpr int skCall = 2;

    TMOdbcSynchronizer() = default;
    TMOdbcSynchronizer(const TMOdbcSynchronizer&) = delete;
    TMOdbcSynchronizer& operator=(const TMOdbcSynchronizer&) = delete;

    /// Waits until the calling thread may hold `kind` (0, 1, 2), then counts the hold.
    void Enter(int kind);
    /// Releases one hold of `kind` of the calling thread; nothing for a thread that never entered.
    void Leave(int kind);

    /// The calling thread's count of `kind` (0 without a record).
    int HoldCount(int kind);
    /// Whether the thread stands waiting for admission (false without a record).
    bool IsWaiting(uint32_t threadId);

private:
    struct TThreadRecord {
        uint32_t ThreadId = 0;
        bool Waiting = false;
        int32_t Holds[3] = { 0, 0, 0 };
    };

    TCriticalSection FLock;
    std::condition_variable_any FChanged;
    std::vector<TThreadRecord> FRecords; // in waiting order
};
