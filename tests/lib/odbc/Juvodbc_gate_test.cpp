#include "lib/odbc/Juvodbc.h"
#include "lib/foundation/MDtError.h"
#include "tests/lib/odbc/TestWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Q = TMOdbcSynchronizer::skQuery;
constexpr int T = TMOdbcSynchronizer::skTransaction;
constexpr int C = TMOdbcSynchronizer::skCall;

// A thread that enters kinds on request and reports its thread id; the test steers it step by
// step so that every scenario is deterministic.
class GateThread {
public:
    explicit GateThread(TMOdbcSynchronizer& gate) : FGate(gate), FThread([this] { Run(); }) { }
    ~GateThread()
    {
        Post([] {});
        {
            std::lock_guard<std::mutex> l(FMutex);
            FStop = true;
        }
        // A thread still held in the gate cannot be joined: the case fails instead of hanging.
        TestWatchdog watchdog("a thread of the gate", std::chrono::seconds(30));
        FThread.join();
    }

    /// Asks the thread to enter `kind`; returns at once. A refusal is kept (Refusal).
    void EnterAsync(int kind)
    {
        {
            std::lock_guard<std::mutex> l(FMutex);
            FRefusal.clear();
        }
        Post([this, kind] {
            try {
                FGate.Enter(kind);
            } catch (const EMDataError& e) {
                std::lock_guard<std::mutex> l(FMutex);
                FRefusal = e.GetCode() + " " + e.GetDescription();
            }
        });
    }
    void Leave(int kind) { Post([this, kind] { FGate.Leave(kind); }); WaitIdle(); }
    void Enter(int kind) { EnterAsync(kind); WaitIdle(); }

    /// "DT/394 <description>" of the last refused enter; empty when none was refused.
    std::string Refusal()
    {
        std::lock_guard<std::mutex> l(FMutex);
        return FRefusal;
    }
    uint32_t Id() const { return FId; }
    /// Runs `job` on the thread; Run waits for it.
    void RunAsync(std::function<void()> job) { Post(std::move(job)); }
    void Run(std::function<void()> job)
    {
        Post(std::move(job));
        WaitIdle();
    }

    /// Whether the last request has finished (i.e. the enter was admitted).
    bool Idle()
    {
        std::lock_guard<std::mutex> l(FMutex);
        return FPending == 0;
    }
    bool WaitIdle(int ms = 2000)
    {
        for (int i = 0; i < ms / 5; ++i) {
            if (Idle())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    /// Waits until the gate lists the thread as waiting.
    bool WaitWaiting()
    {
        for (int i = 0; i < 400; ++i) {
            if (FId.load() != 0 && FGate.IsWaiting(FId.load()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    void Post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> l(FMutex);
        FJobs.push_back(std::move(job));
        ++FPending;
    }
    void Run()
    {
        FId = GetCurrentThreadId();
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> l(FMutex);
                if (FJobs.empty() && FStop)
                    return;
                if (!FJobs.empty()) {
                    job = std::move(FJobs.front());
                    FJobs.erase(FJobs.begin());
                }
            }
            if (!job) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            job();
            std::lock_guard<std::mutex> l(FMutex);
            --FPending;
        }
    }

    TMOdbcSynchronizer& FGate;
    std::mutex FMutex;
    std::vector<std::function<void()>> FJobs;
    int FPending = 0;
    bool FStop = false;
    std::string FRefusal;
    std::atomic<uint32_t> FId { 0 };
    std::thread FThread;
};

TEST(TMOdbcSynchronizer, OneThreadAloneIsAlwaysAdmitted)
{
    TMOdbcSynchronizer gate;
    for (int kind : { Q, T, C, Q, C, T })
        gate.Enter(kind);
    EXPECT_EQ(gate.HoldCount(T), 2);
    for (int kind : { T, C, Q, C, T, Q })
        gate.Leave(kind);
    EXPECT_EQ(gate.HoldCount(Q), 0);
}

TEST(TMOdbcSynchronizer, LeaveWithoutEnterChangesNothing)
{
    TMOdbcSynchronizer gate;
    gate.Leave(C); // no record
    gate.Enter(Q);
    gate.Leave(C); // a record, but no call hold
    gate.Enter(C);
    EXPECT_EQ(gate.HoldCount(C), 1);
    EXPECT_EQ(gate.HoldCount(Q), 1);
}

TEST(TMOdbcSynchronizer, QueriesShareTransactionWaitsForThem)
{
    TMOdbcSynchronizer gate;
    GateThread a(gate), b(gate);
    a.Enter(Q);
    b.Enter(Q); // admitted beside A's query
    ASSERT_TRUE(b.Idle());
    b.Leave(Q);
    b.EnterAsync(T);
    ASSERT_TRUE(b.WaitWaiting());
    EXPECT_FALSE(b.Idle());
    a.Leave(Q);
    EXPECT_TRUE(b.WaitIdle());
    b.Leave(T);
}

TEST(TMOdbcSynchronizer, TransactionAdmitsOthersCallsButNotTheirQueries)
{
    TMOdbcSynchronizer gate;
    GateThread a(gate), b(gate);
    a.Enter(T);
    b.Enter(C);
    EXPECT_TRUE(b.Idle());
    b.Leave(C);
    b.EnterAsync(Q);
    ASSERT_TRUE(b.WaitWaiting());
    a.Leave(T);
    EXPECT_TRUE(b.WaitIdle());
}

TEST(TMOdbcSynchronizer, WaitingTransactionIsNotOvertakenByNewQueries)
{
    TMOdbcSynchronizer gate;
    GateThread a(gate), b(gate), c(gate);
    c.Enter(C); // C gets a record before A, so the order rule is what holds it back
    c.Leave(C);
    b.Enter(Q);
    a.EnterAsync(T);
    ASSERT_TRUE(a.WaitWaiting());
    c.EnterAsync(Q);
    ASSERT_TRUE(c.WaitWaiting());
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_FALSE(c.Idle()); // B's query would admit it, A's wait does not
    b.Leave(Q);
    ASSERT_TRUE(a.WaitIdle());
    EXPECT_FALSE(c.Idle());
    a.Leave(T);
    EXPECT_TRUE(c.WaitIdle());
}

// A waiter let in tells the waiters behind it: one kept out only by the queue's order goes on at
// once, not when its own wait runs out, whichever of the two the gate woke first.
TEST(TMOdbcSynchronizer, WaiterLetInLetsTheOneBehindItGoOn)
{
    TMOdbcSynchronizer gate;
    gate.SetWaitLimit(5000);
    GateThread a(gate), b(gate), c(gate);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        c.Enter(T);
        b.EnterAsync(Q); // queries wait for C's transaction
        ASSERT_TRUE(b.WaitWaiting());
        a.EnterAsync(Q); // and A's behind B's, though the two share
        ASSERT_TRUE(a.WaitWaiting());
        const auto left = std::chrono::steady_clock::now();
        c.Leave(T);
        ASSERT_TRUE(b.WaitIdle());
        ASSERT_TRUE(a.WaitIdle(4000));
        EXPECT_LT(std::chrono::steady_clock::now() - left, std::chrono::seconds(1));
        EXPECT_EQ(a.Refusal(), "");
        a.Leave(Q);
        b.Leave(Q);
    }
}

TEST(TMOdbcSynchronizer, OwnCallAdmitsTransactionDespiteOthersQuery)
{
    TMOdbcSynchronizer gate;
    GateThread a(gate), b(gate);
    b.Enter(Q);
    a.Enter(C);
    a.Enter(T);
    EXPECT_TRUE(a.Idle());
}

} // namespace

namespace {

// A thread B waits at the gate, standing before thread A, while A holds something and asks for
// more: A is already inside, and B may be waiting for it, so only a conflicting hold may stop A.
struct InsideRequest {
    const char* Name;
    int Held; // A's hold
    int Waiting; // what B waits for
    int Request; // A's request
};

void PrintTo(const InsideRequest& r, std::ostream* os) { *os << r.Name; }

const InsideRequest kInsideRequests[] = {
    { "ReaderFetchesPastAWaitingWriter", Q, T, C },
    { "ReaderRunsAStatementPastAWaitingWriter", Q, T, T },
    { "WriterCallsPastAWaitingReader", T, Q, C },
    { "WriterCallsPastAWaitingWriter", T, T, C },
};

class GateInsideRequest : public testing::TestWithParam<InsideRequest> { };

// A thread stuck in the gate cannot be joined: a request that is not settled (admitted, or
// refused) within the time ends the program with the failure rather than hanging it.
void SettledOrEnd(GateThread& t, const char* what, int ms = 20000)
{
    if (t.WaitIdle(ms))
        return;
    ADD_FAILURE() << what;
    std::fflush(nullptr);
    std::_Exit(1);
}

void AdmittedOrEnd(GateThread& t, const char* what) { SettledOrEnd(t, what, 10000); }

std::string InsideRequestName(const testing::TestParamInfo<InsideRequest>& info) { return info.param.Name; }

} // namespace

TEST_P(GateInsideRequest, IsAdmittedAndTheWaiterFollows)
{
    const InsideRequest& p = GetParam();
    TMOdbcSynchronizer gate;
    GateThread a(gate), b(gate);
    b.Enter(C); // B's record stands before A's
    b.Leave(C);
    a.Enter(p.Held);
    b.EnterAsync(p.Waiting);
    ASSERT_TRUE(b.WaitWaiting());
    a.EnterAsync(p.Request);
    AdmittedOrEnd(a, "A's request waits for B, which waits for A");
    EXPECT_FALSE(b.Idle());
    a.Leave(p.Request);
    a.Leave(p.Held);
    EXPECT_TRUE(b.WaitIdle());
    b.Leave(p.Waiting);
}

INSTANTIATE_TEST_SUITE_P(Patterns, GateInsideRequest, testing::ValuesIn(kInsideRequests), InsideRequestName);

TEST(TMOdbcSynchronizer, OwnQueryAdmitsCallsOnlyWhileNoOtherThreadMakesOne)
{
    TMOdbcSynchronizer gate;
    GateThread a(gate), b(gate);
    a.Enter(Q);
    b.Enter(Q);
    b.Enter(C);
    a.EnterAsync(C);
    ASSERT_TRUE(a.WaitWaiting());
    b.Leave(C);
    EXPECT_TRUE(a.WaitIdle());
    b.EnterAsync(C); // now A's call keeps B's out
    ASSERT_TRUE(b.WaitWaiting());
    a.Leave(C);
    EXPECT_TRUE(b.WaitIdle());
}

// Two readers each keep a query open and each ask for a transaction: each waits for the other's
// query. The request that would close the circle is refused at once, naming both threads and
// their holds, and leaves its thread as it was, so that it can close its query and try again.
TEST(TMOdbcSynchronizer, WaitThatCouldNeverEndIsRefusedWhenItWouldBegin)
{
    TestWatchdog watchdog("the gate's threads");
    TMOdbcSynchronizer gate;
    GateThread a(gate), b(gate);
    a.Enter(Q);
    b.Enter(Q);
    a.EnterAsync(T);
    ASSERT_TRUE(a.WaitWaiting());
    b.EnterAsync(T);
    SettledOrEnd(b, "B's transaction waits for A, which waits for B");
    const std::string a_ = std::to_string(a.Id()), b_ = std::to_string(b.Id());
    EXPECT_EQ(b.Refusal(), "DT/394 Bramka wątków połączenia: oczekiwanie bez końca: wątek " + b_
                  + " prosi o transakcję (blokuje: zapytanie wątku " + a_ + "); wątek " + a_
                  + " czeka na transakcję (blokuje: zapytanie wątku " + b_ + ")");
    int holds[3] = {};
    bool waiting = true;
    b.Run([&] {
        for (int kind : { Q, T, C })
            holds[kind] = gate.HoldCount(kind);
    });
    waiting = gate.IsWaiting(b.Id());
    EXPECT_EQ(holds[Q], 1);
    EXPECT_EQ(holds[T], 0);
    EXPECT_FALSE(waiting);
    EXPECT_FALSE(a.Idle()); // A still waits, for B's query now

    b.Leave(Q);
    SettledOrEnd(a, "A's transaction once B's query has gone");
    EXPECT_EQ(a.Refusal(), "");
    a.Leave(T);
    a.Leave(Q);
    EXPECT_EQ(gate.RecordCount(), 0);
}

// A hold that is merely long is waited for, up to the gate's limit; then the request raises,
// saying what it waited for and who keeps it out, and the thread holds nothing more.
TEST(TMOdbcSynchronizer, LongHoldIsWaitedForUpToTheLimit)
{
    TestWatchdog watchdog("the gate's threads");
    TMOdbcSynchronizer gate;
    gate.SetWaitLimit(300);
    EMException::Language = 1;
    GateThread a(gate), b(gate);
    a.Enter(Q);
    b.EnterAsync(T);
    SettledOrEnd(b, "B's transaction past the wait limit");
    EMException::Language = 0;
    EXPECT_EQ(b.Refusal(), "DT/394 Link thread gate: waited 300 ms for a transaction, which thread "
                  + std::to_string(a.Id()) + "'s query keeps out");
    EXPECT_FALSE(gate.IsWaiting(b.Id()));
    EXPECT_EQ(gate.RecordCount(), 1); // A's alone

    gate.SetWaitLimit(60000);
    b.EnterAsync(T);
    ASSERT_TRUE(b.WaitWaiting());
    a.Leave(Q);
    SettledOrEnd(b, "B's transaction once A's query has gone");
    EXPECT_EQ(b.Refusal(), "");
    b.Leave(T);
}

// A thread that waits keeps out the requests behind it even where its holds do not: the refusal
// names what it waits for and what it holds.
TEST(TMOdbcSynchronizer, WaiterThatKeepsTheRequestOutIsNamedByItsWait)
{
    TestWatchdog watchdog("the gate's threads");
    TMOdbcSynchronizer gate;
    EMException::Language = 1;
    GateThread a(gate), b(gate), c(gate);
    a.Enter(Q);
    b.Enter(Q);
    b.EnterAsync(T); // waits for A's query for the whole limit
    ASSERT_TRUE(b.WaitWaiting());
    gate.SetWaitLimit(200); // the limit of the waits that start from now on
    c.EnterAsync(Q);
    SettledOrEnd(c, "C's query past the wait limit");
    EMException::Language = 0;
    EXPECT_EQ(c.Refusal(), "DT/394 Link thread gate: waited 200 ms for a query, which thread "
                  + std::to_string(b.Id()) + ", waiting before it for a transaction, holding its query, keeps out");
    a.Leave(Q);
    SettledOrEnd(b, "B's transaction once A's query has gone");
    EXPECT_EQ(b.Refusal(), "");
    b.Leave(T);
    b.Leave(Q);
    EXPECT_EQ(gate.RecordCount(), 0);
}

// A hold is left by the thread that entered it. A leave on another thread raises and the hold
// stays; one that goes away on another thread takes the entering thread's holds with it.
TEST(TMOdbcGateHold, LeaveOnAnotherThreadIsRefused)
{
    TestWatchdog watchdog("the gate's threads");
    TMOdbcSynchronizer gate;
    EMException::Language = 1;
    GateThread a(gate);
    std::unique_ptr<TMOdbcGateHold> hold;
    a.Run([&] { hold = std::make_unique<TMOdbcGateHold>(&gate, TMOdbcHold::Transaction); });
    std::string refusal;
    try {
        hold->Leave();
    } catch (const EMDataError& e) {
        refusal = e.GetCode() + " " + e.GetDescription();
    }
    EMException::Language = 0;
    EXPECT_EQ(refusal, "DT/394 Link thread gate: a transaction hold of thread " + std::to_string(a.Id())
                  + " left by thread " + std::to_string(GetCurrentThreadId()));
    EXPECT_TRUE(hold->Holds());
    EXPECT_EQ(gate.TransactionHolder(), a.Id());
    hold.reset();
    EXPECT_EQ(gate.RecordCount(), 0);

    a.Run([&] { hold = std::make_unique<TMOdbcGateHold>(&gate, TMOdbcHold::Write); });
    a.Run([&] { hold->Leave(); });
    EXPECT_FALSE(hold->Holds());
    EXPECT_EQ(gate.RecordCount(), 0);
}

// A thread's record goes once it holds nothing: after another thread has entered and left, left
// a kind it never entered and given up a wait, the gate keeps only the record of the thread that
// is still inside.
TEST(TMOdbcSynchronizer, ThreadsThatHoldNothingLeaveNoRecord)
{
    TestWatchdog watchdog("the gate's threads");
    TMOdbcSynchronizer gate;
    gate.SetWaitLimit(50);
    gate.Enter(Q); // this thread stays inside throughout
    int refused = 0;
    std::thread([&] {
        gate.Enter(Q);
        gate.Enter(C);
        gate.Leave(C);
        gate.Leave(Q);
        gate.Leave(C); // a leave without its enter makes no record either
        try {
            gate.Enter(T); // waits for the other thread's query up to the limit
        } catch (const EMDataError& e) {
            refused = e.GetErrorCode();
        }
    }).join();
    EXPECT_EQ(refused, 394);
    EXPECT_EQ(gate.RecordCount(), 1);
    gate.Leave(Q);
    EXPECT_EQ(gate.RecordCount(), 0);
}

namespace {

// A connection change (connect or disconnect) while another thread holds one kind.
struct ChangeBeside {
    const char* Name;
    int Held; // the other thread's hold
    bool Waits;
};

void PrintTo(const ChangeBeside& c, std::ostream* os) { *os << c.Name; }

const ChangeBeside kChangesBeside[] = {
    { "QueryDoesNotKeepItOut", Q, false }, // its statement is freed under the change
    { "CallKeepsItOut", C, true },
    { "TransactionKeepsItOut", T, true },
};

class GateConnectionChange : public testing::TestWithParam<ChangeBeside> { };

std::string ChangeBesideName(const testing::TestParamInfo<ChangeBeside>& info) { return info.param.Name; }

} // namespace

TEST_P(GateConnectionChange, WaitsOnlyForCallsAndTransactions)
{
    TestWatchdog watchdog("the gate's threads");
    const ChangeBeside& c = GetParam();
    TMOdbcSynchronizer gate;
    GateThread a(gate), b(gate);
    a.Enter(c.Held);
    b.RunAsync([&] { gate.EnterConnectionChange(); });
    if (c.Waits) {
        ASSERT_TRUE(b.WaitWaiting());
        a.Leave(c.Held);
    }
    SettledOrEnd(b, "the connection change");
    int held = 0;
    b.Run([&] { held = gate.HoldCount(T); });
    EXPECT_EQ(held, 1);
    b.Leave(T);
}

INSTANTIATE_TEST_SUITE_P(Holds, GateConnectionChange, testing::ValuesIn(kChangesBeside), ChangeBesideName);

namespace {

// A hold of the gate taken by a thread inside its own transaction, once alone and once while
// another thread holds a call.
struct HoldCase {
    const char* Name;
    TMOdbcHold What;
    int Adds[3]; // the holds it adds, by kind
    bool RefusedBesideACall; // the other thread's call keeps one of its kinds out
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.Name; }

const HoldCase kHoldCases[] = {
    { "Call", TMOdbcHold::Call, { 0, 0, 1 }, true },
    { "Query", TMOdbcHold::Query, { 1, 0, 0 }, false },
    { "Write", TMOdbcHold::Write, { 1, 0, 1 }, true }, // its query admitted, its call not
    { "Statement", TMOdbcHold::Statement, { 0, 1, 1 }, true },
    { "Transaction", TMOdbcHold::Transaction, { 0, 1, 0 }, false },
    { "ConnectionChange", TMOdbcHold::ConnectionChange, { 0, 1, 1 }, true },
};

class GateHold : public testing::TestWithParam<HoldCase> { };

std::string HoldCaseName(const testing::TestParamInfo<HoldCase>& info) { return info.param.Name; }

} // namespace

// A hold enters its kinds when made and leaves them when it goes, also after a move; one that the
// gate refuses raises 394 and leaves the thread holding what it held before, also when only its
// second kind was kept out. TryHold tells the refusal instead of raising it.
TEST_P(GateHold, LeavesWhatItEnteredOnEveryWayOut)
{
    TestWatchdog watchdog("the gate's threads");
    const HoldCase& c = GetParam();
    TMOdbcSynchronizer gate;
    gate.SetWaitLimit(50);
    gate.Enter(T); // inside its own transaction, which admits every kind but a call beside another's
    auto counts = [&] {
        return std::vector<int> { gate.HoldCount(Q), gate.HoldCount(T), gate.HoldCount(C) };
    };
    const std::vector<int> before = counts();
    {
        TMOdbcGateHold hold(&gate, c.What);
        EXPECT_TRUE(hold.Holds());
        EXPECT_EQ(counts(), (std::vector<int> { c.Adds[Q], 1 + c.Adds[T], c.Adds[C] }));
        TMOdbcGateHold kept = std::move(hold);
        EXPECT_FALSE(hold.Holds());
        kept.Leave();
        EXPECT_EQ(counts(), before);
    }
    EXPECT_EQ(counts(), before);

    GateThread other(gate);
    other.Enter(C);
    int refused = 0;
    try {
        TMOdbcGateHold hold(&gate, c.What);
    } catch (const EMDataError& e) {
        refused = e.GetErrorCode();
    }
    EXPECT_EQ(refused, c.RefusedBesideACall ? 394 : 0);
    EXPECT_EQ(counts(), before);
    const TMOdbcGateHold tried = TMOdbcGateHold::TryHold(&gate, c.What);
    EXPECT_EQ(tried.Refused(), c.RefusedBesideACall);
    EXPECT_EQ(tried.Holds(), !c.RefusedBesideACall);
    other.Leave(C);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GateHold, testing::ValuesIn(kHoldCases), HoldCaseName);

// Without a gate (a link not shared by threads) a hold holds nothing and is never refused.
TEST(TMOdbcGateHold, WithoutAGateHoldsNothing)
{
    TMOdbcGateHold hold(nullptr, TMOdbcHold::Statement);
    EXPECT_FALSE(hold.Holds());
    EXPECT_FALSE(TMOdbcGateHold::TryHold(nullptr, TMOdbcHold::Call).Refused());
}

// The thread that holds a transaction (or a connection change) is the gate's record of whose
// transaction runs.
TEST(TMOdbcSynchronizer, TellsWhichThreadHoldsTheTransaction)
{
    TMOdbcSynchronizer gate;
    GateThread a(gate);
    EXPECT_EQ(gate.TransactionHolder(), 0u);
    a.Enter(Q);
    EXPECT_EQ(gate.TransactionHolder(), 0u);
    a.Leave(Q);
    a.Enter(T);
    EXPECT_EQ(gate.TransactionHolder(), a.Id());
    a.Leave(T);
    a.Run([&] { gate.EnterConnectionChange(); });
    EXPECT_EQ(gate.TransactionHolder(), a.Id());
    a.Leave(T);
    EXPECT_EQ(gate.TransactionHolder(), 0u);
}
