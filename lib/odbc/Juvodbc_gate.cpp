#include <algorithm>
#include <cassert>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include "lib/foundation/MDtError.h"
#include "lib/odbc/Juvodbc.h"

namespace {

// Requests: the three kinds, and a connection change, which is held as a transaction.
constexpr int kConnectionChange = 3;

int HoldKind(int request) { return request == kConnectionChange ? TMOdbcSynchronizer::skTransaction : request; }

bool English() { return EMException::Language == 1; }

// Whether another thread's holds keep the request out.
bool Conflicts(int request, const int32_t* holds)
{
    const bool query = holds[TMOdbcSynchronizer::skQuery] > 0;
    const bool transaction = holds[TMOdbcSynchronizer::skTransaction] > 0;
    const bool call = holds[TMOdbcSynchronizer::skCall] > 0;
    switch (request) {
    case TMOdbcSynchronizer::skQuery:
        return call || transaction;
    case TMOdbcSynchronizer::skTransaction:
        return call || transaction || query;
    case kConnectionChange:
        // The other threads' statements are freed under it (or none is open while connecting):
        // only someone inside a driver call or a transaction keeps it out.
        return call || transaction;
    default:
        return call;
    }
}

// Whether the thread's own holds let the request in whatever the others do. A thread's own
// query or transaction admits its calls too, as long as no other thread holds a call: a reader
// half-way through its rows fetches the next block past a writer waiting for them to end, and a
// writer inside its transaction makes its calls past the readers it keeps waiting.
bool OwnHoldsAdmit(int request, const int32_t* holds, bool othersCall)
{
    if (holds[TMOdbcSynchronizer::skCall] > 0)
        return true;
    const bool query = holds[TMOdbcSynchronizer::skQuery] > 0;
    const bool transaction = holds[TMOdbcSynchronizer::skTransaction] > 0;
    if (request == TMOdbcSynchronizer::skCall)
        return (query || transaction) && !othersCall;
    if (transaction)
        return true;
    return query && request == TMOdbcSynchronizer::skQuery;
}

bool HoldsAny(const int32_t* holds)
{
    return holds[TMOdbcSynchronizer::skQuery] > 0 || holds[TMOdbcSynchronizer::skTransaction] > 0
        || holds[TMOdbcSynchronizer::skCall] > 0;
}

// "a transaction" as what is asked for.
std::string RequestName(int request)
{
    static const char* const english[] = { "a query", "a transaction", "a call", "a connection change" };
    static const char* const polish[] = { "zapytanie", "transakcję", "wywołanie", "zmianę połączenia" };
    return (English() ? english : polish)[request];
}

// "query and call": the holds of `holds` that keep `request` out.
std::string ConflictingHolds(int request, const int32_t* holds)
{
    static const char* const english[] = { "query", "transaction", "call" };
    static const char* const polish[] = { "zapytanie", "transakcja", "wywołanie" };
    std::string out;
    for (int kind = TMOdbcSynchronizer::skQuery; kind <= TMOdbcSynchronizer::skCall; ++kind) {
        int32_t only[3] = { 0, 0, 0 };
        only[kind] = holds[kind];
        if (!Conflicts(request, only))
            continue;
        if (!out.empty())
            out += English() ? " and " : " i ";
        out += (English() ? english : polish)[kind];
    }
    return out;
}

// "thread 12's query keeps it out" / "(blokuje: zapytanie wątku 12)": the record's holds that
// keep `request` out, else (a waiter keeps the ones behind it out) what it waits for, and what it
// holds beside.
std::string KeptOutBy(int request, uint32_t thread, const int32_t* holds, bool waiting, int waitsFor)
{
    const std::string id = std::to_string(thread);
    const std::string what = ConflictingHolds(request, holds);
    if (!what.empty())
        return English() ? ", which thread " + id + "'s " + what + " keeps out" : " (blokuje: " + what + " wątku " + id + ")";
    std::string held;
    for (int kind = TMOdbcSynchronizer::skQuery; kind <= TMOdbcSynchronizer::skCall; ++kind) {
        if (holds[kind] <= 0)
            continue;
        static const char* const english[] = { "query", "transaction", "call" };
        static const char* const polish[] = { "zapytanie", "transakcję", "wywołanie" };
        held += held.empty() ? (English() ? ", holding its " : ", mający ") : (English() ? " and " : " i ");
        held += (English() ? english : polish)[kind];
    }
    if (waiting)
        return English() ? ", which thread " + id + ", waiting before it for " + RequestName(waitsFor) + held + ", keeps out"
                         : " (blokuje: wątek " + id + " czekający wcześniej na " + RequestName(waitsFor) + held + ")";
    return English() ? ", which thread " + id + " waiting before it keeps out" : " (blokuje: wątek " + id + " czekający wcześniej)";
}

// "60 s", "250 ms".
std::string LimitText(int milliseconds)
{
    if (milliseconds % 1000 == 0)
        return std::to_string(milliseconds / 1000) + " s";
    return std::to_string(milliseconds) + " ms";
}

} // namespace

void TMOdbcSynchronizer::SetWaitLimit(int milliseconds)
{
    std::lock_guard<TCriticalSection> lock(FLock);
    FWaitLimit = std::max(milliseconds, 0);
}

int TMOdbcSynchronizer::Find(uint32_t threadId) const
{
    for (int i = 0; i < int(FRecords.size()); ++i)
        if (FRecords[size_t(i)].ThreadId == threadId)
            return i;
    return -1;
}

void TMOdbcSynchronizer::ForgetIfIdle(int index)
{
    const TThreadRecord& r = FRecords[size_t(index)];
    if (!r.Waiting && !HoldsAny(r.Holds))
        FRecords.erase(FRecords.begin() + index);
}

AnsiString TMOdbcSynchronizer::WaitCircle(int mine, int request) const
{
    // Only threads that hold something can keep others out, and a thread that holds something
    // never waits for the queue, so a circle runs through holds alone: from each waiter to a
    // waiting thread whose holds keep its request out, back to the calling thread.
    const int n = int(FRecords.size());
    std::vector<int> via(size_t(n), -2); // the record each one was reached from; -2 not reached
    std::vector<int> stack { mine };
    via[size_t(mine)] = -1;
    int closing = -1; // the last waiter of the circle, whose request the calling thread keeps out
    while (!stack.empty() && closing < 0) {
        const int x = stack.back();
        stack.pop_back();
        const int rx = x == mine ? request : FRecords[size_t(x)].Request;
        for (int y = 0; y < n && closing < 0; ++y) {
            if (y == x || !Conflicts(rx, FRecords[size_t(y)].Holds))
                continue;
            if (y == mine)
                closing = x;
            else if (FRecords[size_t(y)].Waiting && via[size_t(y)] == -2) {
                via[size_t(y)] = x;
                stack.push_back(y);
            }
        }
    }
    if (closing < 0)
        return AnsiString();
    std::vector<int> chain; // mine, ..., closing
    for (int x = closing; x >= 0; x = via[size_t(x)])
        chain.insert(chain.begin(), x);
    std::string text = English() ? "a wait that would never end: " : "oczekiwanie bez końca: ";
    for (size_t i = 0; i < chain.size(); ++i) {
        const int x = chain[i];
        const int next = i + 1 < chain.size() ? chain[i + 1] : mine;
        const TThreadRecord& r = FRecords[size_t(x)];
        const int rx = x == mine ? request : r.Request;
        if (i)
            text += "; ";
        text += (English() ? "thread " : "wątek ") + std::to_string(r.ThreadId)
            + (English() ? (x == mine ? " asks for " : " waits for ") : (x == mine ? " prosi o " : " czeka na "))
            + RequestName(rx) + KeptOutBy(rx, FRecords[size_t(next)].ThreadId, FRecords[size_t(next)].Holds,
                                           FRecords[size_t(next)].Waiting, FRecords[size_t(next)].Request);
    }
    return text;
}

void TMOdbcSynchronizer::Enter(int kind)
{
    assert(kind >= skQuery && kind <= skCall);
    Admit(kind);
}

void TMOdbcSynchronizer::EnterConnectionChange() { Admit(kConnectionChange); }

int TMOdbcSynchronizer::RecordOf(uint32_t threadId)
{
    const int mine = Find(threadId);
    if (mine >= 0)
        return mine;
    FRecords.push_back(TThreadRecord { threadId });
    return int(FRecords.size()) - 1;
}

TMOdbcSynchronizer::TExamination TMOdbcSynchronizer::Examine(int mine, int request) const
{
    const TThreadRecord& me = FRecords[size_t(mine)];
    // A thread that holds something is already inside: the waiters may be waiting for it to
    // finish, so only the others' holds keep it out, never their place in the queue.
    const bool inside = HoldsAny(me.Holds);
    TExamination e;
    bool othersCall = false;
    for (int i = 0; i < int(FRecords.size()); ++i) {
        if (i == mine)
            continue;
        const TThreadRecord& r = FRecords[size_t(i)];
        othersCall = othersCall || r.Holds[skCall] > 0;
        bool out = Conflicts(request, r.Holds);
        if (r.Waiting && !inside) {
            if (i < mine)
                out = true; // the waiter stands before me
            else if (!me.Waiting) {
                out = true;
                e.MoveBehind = i;
            }
        }
        if (out) {
            e.Admitted = false;
            if (e.KeptOutBy < 0)
                e.KeptOutBy = i;
        }
    }
    if (OwnHoldsAdmit(request, me.Holds, othersCall))
        e.Admitted = true;
    return e;
}

void TMOdbcSynchronizer::RefuseCircle(int mine, int request)
{
    // A wait that could never end is refused before it begins: the thread keeps its holds and
    // may give some up and ask again.
    const AnsiString circle = WaitCircle(mine, request);
    if (circle.empty())
        return;
    ForgetIfIdle(mine);
    throw EMDataError::Create(394, circle);
}

void TMOdbcSynchronizer::StartWaiting(int mine, int request, int moveBehind)
{
    FRecords[size_t(mine)].Waiting = true;
    FRecords[size_t(mine)].Request = request;
    // A new waiter goes behind the threads already waiting.
    for (int i = mine; i < moveBehind; ++i)
        std::swap(FRecords[size_t(i)], FRecords[size_t(i) + 1]);
}

void TMOdbcSynchronizer::RefuseAfterLimit(int mine, int request, int keptOutBy)
{
    const TThreadRecord& by = FRecords[size_t(keptOutBy)];
    const AnsiString text = (English() ? "waited " : "czekano ") + LimitText(FWaitLimit)
        + (English() ? " for " : " na ") + RequestName(request) + KeptOutBy(request, by.ThreadId, by.Holds, by.Waiting, by.Request);
    FRecords[size_t(mine)].Waiting = false;
    ForgetIfIdle(mine);
    // The threads behind it may go on now.
    FChanged.notify_all();
    throw EMDataError::Create(394, text);
}

void TMOdbcSynchronizer::Admit(int request)
{
    using Clock = std::chrono::steady_clock;
    const uint32_t me = GetCurrentThreadId();
    std::unique_lock<TCriticalSection> lock(FLock);
    Clock::time_point deadline;
    for (;;) {
        // Records move while this one waits: it is found again after every wake.
        const int mine = RecordOf(me);
        const TExamination e = Examine(mine, request);
        if (e.Admitted) {
            TThreadRecord& rec = FRecords[size_t(mine)];
            const bool waited = rec.Waiting;
            rec.Waiting = false;
            ++rec.Holds[HoldKind(request)];
            // A waiter let in no longer stands in the queue before those behind it: they may go on.
            if (waited)
                FChanged.notify_all();
            return;
        }
        if (!FRecords[size_t(mine)].Waiting) {
            RefuseCircle(mine, request);
            StartWaiting(mine, request, e.MoveBehind);
            deadline = Clock::now() + std::chrono::milliseconds(FWaitLimit);
        } else if (Clock::now() >= deadline)
            RefuseAfterLimit(mine, request, e.KeptOutBy);
        // Every leave, every wait given up and every waiter let in notifies: nothing else lets a
        // waiter in.
        FChanged.wait_until(lock, deadline);
    }
}

void TMOdbcSynchronizer::LeaveFor(uint32_t me, int kind)
{
    assert(kind >= skQuery && kind <= skCall);
    {
        std::lock_guard<TCriticalSection> lock(FLock);
        const int mine = Find(me);
        if (mine < 0)
            return;
        TThreadRecord& r = FRecords[size_t(mine)];
        r.Waiting = false;
        // A leave without its enter must not leave a debt that swallows a later hold.
        if (r.Holds[kind] > 0)
            --r.Holds[kind];
        // A thread that holds nothing has no record: short-lived threads leave none behind.
        ForgetIfIdle(mine);
    }
    FChanged.notify_all();
}

int TMOdbcSynchronizer::HoldCount(int kind)
{
    std::lock_guard<TCriticalSection> lock(FLock);
    const int mine = Find(GetCurrentThreadId());
    return mine < 0 ? 0 : FRecords[size_t(mine)].Holds[kind];
}

bool TMOdbcSynchronizer::IsWaiting(uint32_t threadId)
{
    std::lock_guard<TCriticalSection> lock(FLock);
    const int i = Find(threadId);
    return i >= 0 && FRecords[size_t(i)].Waiting;
}

int TMOdbcSynchronizer::RecordCount()
{
    std::lock_guard<TCriticalSection> lock(FLock);
    return int(FRecords.size());
}

uint32_t TMOdbcSynchronizer::TransactionHolder()
{
    std::lock_guard<TCriticalSection> lock(FLock);
    for (const TThreadRecord& r : FRecords)
        if (r.Holds[skTransaction] > 0)
            return r.ThreadId;
    return 0;
}

// --- TMOdbcGateHold ----------------------------------------------------------------------------

namespace {

// The requests of a hold, entered in this order and left in the reverse one.
struct THoldRequests {
    int Count;
    int Requests[2];
};

THoldRequests RequestsOf(TMOdbcHold what)
{
    switch (what) {
    case TMOdbcHold::Call: return { 1, { TMOdbcSynchronizer::skCall } };
    case TMOdbcHold::Query: return { 1, { TMOdbcSynchronizer::skQuery } };
    case TMOdbcHold::Write: return { 2, { TMOdbcSynchronizer::skQuery, TMOdbcSynchronizer::skCall } };
    case TMOdbcHold::Statement: return { 2, { TMOdbcSynchronizer::skTransaction, TMOdbcSynchronizer::skCall } };
    case TMOdbcHold::Transaction: return { 1, { TMOdbcSynchronizer::skTransaction } };
    case TMOdbcHold::ConnectionChange: return { 2, { kConnectionChange, TMOdbcSynchronizer::skCall } };
    }
    return { 0, {} };
}

void LeaveRequests(TMOdbcSynchronizer* gate, const THoldRequests& r, int entered)
{
    for (int i = entered - 1; i >= 0; --i)
        gate->Leave(HoldKind(r.Requests[i]));
}

// "a transaction hold of thread 12 left by thread 13".
AnsiString ForeignLeaveText(TMOdbcHold what, uint32_t owner, uint32_t leaver)
{
    static const char* const english[] = { "a call", "a query", "a write", "a statement", "a transaction", "a connection change" };
    static const char* const polish[] = { "wywołania", "zapytania", "zapisu", "polecenia", "transakcji", "zmiany połączenia" };
    const size_t k = size_t(what);
    if (English())
        return english[k] + std::string(" hold of thread ") + std::to_string(owner) + " left by thread "
            + std::to_string(leaver);
    return "wątek " + std::to_string(leaver) + " zwalnia blokadę " + polish[k] + " wątku " + std::to_string(owner);
}

} // namespace

TMOdbcGateHold::TMOdbcGateHold(TMOdbcSynchronizer* gate, TMOdbcHold what) : FWhat(what)
{
    if (!gate)
        return;
    const THoldRequests r = RequestsOf(what);
    int entered = 0;
    try {
        for (; entered < r.Count; ++entered) {
            if (r.Requests[entered] == kConnectionChange)
                gate->EnterConnectionChange();
            else
                gate->Enter(r.Requests[entered]);
        }
    } catch (...) {
        LeaveRequests(gate, r, entered);
        throw;
    }
    FGate = gate;
    FThread = GetCurrentThreadId();
}

TMOdbcGateHold TMOdbcGateHold::TryHold(TMOdbcSynchronizer* gate, TMOdbcHold what) noexcept
{
    try {
        return TMOdbcGateHold(gate, what);
    } catch (...) {
        TMOdbcGateHold refused;
        refused.FRefused = true;
        return refused;
    }
}

TMOdbcGateHold::TMOdbcGateHold(TMOdbcGateHold&& other) noexcept
    : FGate(std::exchange(other.FGate, nullptr))
    , FThread(other.FThread)
    , FWhat(other.FWhat)
    , FRefused(other.FRefused)
{
}

TMOdbcGateHold& TMOdbcGateHold::operator=(TMOdbcGateHold&& other)
{
    if (this != &other) {
        Leave();
        FGate = std::exchange(other.FGate, nullptr);
        FThread = other.FThread;
        FWhat = other.FWhat;
        FRefused = other.FRefused;
    }
    return *this;
}

void TMOdbcGateHold::Leave()
{
    if (!FGate)
        return;
    const uint32_t me = GetCurrentThreadId();
    if (me != FThread)
        throw EMDataError::Create(394, ForeignLeaveText(FWhat, FThread, me));
    Drop();
}

void TMOdbcGateHold::Drop() noexcept
{
    TMOdbcSynchronizer* gate = std::exchange(FGate, nullptr);
    if (!gate)
        return;
    const THoldRequests r = RequestsOf(FWhat);
    for (int i = r.Count - 1; i >= 0; --i)
        gate->LeaveFor(FThread, HoldKind(r.Requests[i]));
}
