#include <cassert>
#include <chrono>
#include <mutex>
#include <utility>

#include "lib/odbc/Juvodbc.h"

namespace {

// Whether another thread's holds keep the request out.
bool Conflicts(int kind, const int32_t* holds)
{
    const bool query = holds[TMOdbcSynchronizer::skQuery] > 0;
    const bool transaction = holds[TMOdbcSynchronizer::skTransaction] > 0;
    const bool call = holds[TMOdbcSynchronizer::skCall] > 0;
    switch (kind) {
    case TMOdbcSynchronizer::skQuery:
        return call || transaction;
    case TMOdbcSynchronizer::skTransaction:
        return call || transaction || query;
    default:
        return call;
    }
}

// Whether the thread's own holds let the request in whatever the others do.
bool OwnHoldsAdmit(int kind, const int32_t* holds)
{
    if (holds[TMOdbcSynchronizer::skCall] > 0)
        return true;
    if (holds[TMOdbcSynchronizer::skTransaction] > 0)
        return kind == TMOdbcSynchronizer::skQuery || kind == TMOdbcSynchronizer::skTransaction;
    if (holds[TMOdbcSynchronizer::skQuery] > 0)
        return kind == TMOdbcSynchronizer::skQuery;
    return false;
}

} // namespace

void TMOdbcSynchronizer::Enter(int kind)
{
    assert(kind >= skQuery && kind <= skCall);
    const uint32_t me = GetCurrentThreadId();
    std::unique_lock<TCriticalSection> lock(FLock);
    for (;;) {
        int mine = -1;
        int moveBehind = -1;
        bool admitted = true;
        for (int i = 0; i < int(FRecords.size()); ++i) {
            const TThreadRecord& r = FRecords[size_t(i)];
            if (r.ThreadId == me) {
                mine = i;
                continue;
            }
            if (Conflicts(kind, r.Holds))
                admitted = false;
            if (r.Waiting) {
                if (mine < 0)
                    admitted = false; // the waiter stands before me
                else if (!FRecords[size_t(mine)].Waiting) {
                    admitted = false;
                    moveBehind = i;
                }
            }
        }
        if (mine < 0) {
            FRecords.push_back(TThreadRecord { me });
            mine = int(FRecords.size()) - 1;
        } else if (OwnHoldsAdmit(kind, FRecords[size_t(mine)].Holds))
            admitted = true;

        TThreadRecord& rec = FRecords[size_t(mine)];
        if (admitted) {
            rec.Waiting = false;
            ++rec.Holds[kind];
            return;
        }
        if (!rec.Waiting) {
            rec.Waiting = true;
            // A new waiter goes behind the threads already waiting.
            for (int i = mine; i < moveBehind; ++i)
                std::swap(FRecords[size_t(i)], FRecords[size_t(i) + 1]);
        }
        // Woken by every Leave; the timeout keeps the original polling as a fallback.
        FChanged.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void TMOdbcSynchronizer::Leave(int kind)
{
    assert(kind >= skQuery && kind <= skCall);
    const uint32_t me = GetCurrentThreadId();
    {
        std::lock_guard<TCriticalSection> lock(FLock);
        for (TThreadRecord& r : FRecords)
            if (r.ThreadId == me) {
                r.Waiting = false;
                // A leave without its enter must not leave a debt that swallows a later hold.
                if (r.Holds[kind] > 0)
                    --r.Holds[kind];
                break;
            }
    }
    FChanged.notify_all();
}

int TMOdbcSynchronizer::HoldCount(int kind)
{
    const uint32_t me = GetCurrentThreadId();
    std::lock_guard<TCriticalSection> lock(FLock);
    for (const TThreadRecord& r : FRecords)
        if (r.ThreadId == me)
            return r.Holds[kind];
    return 0;
}

bool TMOdbcSynchronizer::IsWaiting(uint32_t threadId)
{
    std::lock_guard<TCriticalSection> lock(FLock);
    for (const TThreadRecord& r : FRecords)
        if (r.ThreadId == threadId)
            return r.Waiting;
    return false;
}
