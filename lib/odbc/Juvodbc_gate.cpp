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

// Whether the thread's own holds let the request in whatever the others do. A thread's own
// query or transaction admits its calls too, as long as no other thread holds a call: a reader
// half-way through its rows fetches the next block past a writer waiting for them to end, and a
// writer inside its transaction makes its calls past the readers it keeps waiting.
bool OwnHoldsAdmit(int kind, const int32_t* holds, bool othersCall)
{
    if (holds[TMOdbcSynchronizer::skCall] > 0)
        return true;
    const bool query = holds[TMOdbcSynchronizer::skQuery] > 0;
    const bool transaction = holds[TMOdbcSynchronizer::skTransaction] > 0;
    if (kind == TMOdbcSynchronizer::skCall)
        return (query || transaction) && !othersCall;
    if (transaction)
        return true;
    return query && kind == TMOdbcSynchronizer::skQuery;
}

bool HoldsAny(const int32_t* holds)
{
    return holds[TMOdbcSynchronizer::skQuery] > 0 || holds[TMOdbcSynchronizer::skTransaction] > 0
        || holds[TMOdbcSynchronizer::skCall] > 0;
}

} // namespace

void TMOdbcSynchronizer::Enter(int kind)
{
    assert(kind >= skQuery && kind <= skCall);
    const uint32_t me = GetCurrentThreadId();
    std::unique_lock<TCriticalSection> lock(FLock);
    for (;;) {
        int mine = -1;
        for (int i = 0; i < int(FRecords.size()) && mine < 0; ++i)
            if (FRecords[size_t(i)].ThreadId == me)
                mine = i;
        // A thread that holds something is already inside: the waiters may be waiting for it to
        // finish, so only the others' holds keep it out, never their place in the queue.
        const bool inside = mine >= 0 && HoldsAny(FRecords[size_t(mine)].Holds);
        int moveBehind = -1;
        bool admitted = true;
        bool othersCall = false;
        bool metMine = false;
        for (int i = 0; i < int(FRecords.size()); ++i) {
            const TThreadRecord& r = FRecords[size_t(i)];
            if (i == mine) {
                metMine = true;
                continue;
            }
            othersCall = othersCall || r.Holds[skCall] > 0;
            if (Conflicts(kind, r.Holds))
                admitted = false;
            if (r.Waiting && !inside) {
                if (!metMine)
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
        } else if (OwnHoldsAdmit(kind, FRecords[size_t(mine)].Holds, othersCall))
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
