/*
 * Exercises a component that runs a procedure on a worker thread, and a queue that threads can
 * share. A thread test sets OnProcedure, starts a run with SetAlive(true) and waits until GetAlive
 * turns false before it checks the outcome. An exception that leaves the procedure is kept until
 * ThrowExitError or ShowExitError collects it. SetAlive(false) merely requests the end, so
 * long-running procedures here watch GetShouldEnd. The queue tests cover delivery by receiver
 * number, the order of items, and the handler for data that is discarded instead of fetched.
 */
#include "lib/foundation/JwThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lib/foundation/Juverror.h"

namespace {

// Polls `done` for up to five seconds.
bool WaitUntil(const std::function<bool()>& done)
{
    // The steady clock keeps the time limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition runs on the calling thread and is tested before the deadline, so it is called
    // at least once. It may have side effects: the shared queue test drains its queue in here.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A procedure that runs until it is asked to stop.
void RunUntilAsked(TMThread* t)
{
    while (!t->GetShouldEnd())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(TMThread, StartsOneWorkerAndStopsOnRequest)
{
    TMThread t(nullptr);
    std::atomic<int> runs{0};
    std::atomic<uint32_t> workerId{0};
    t.OnProcedure = [&](TMThread* sender) {
        EXPECT_EQ(sender, &t);
        ++runs;
        workerId = GetCurrentThreadId();
        RunUntilAsked(sender);
    };
    t.SetAlive(false); // idle: nothing
    EXPECT_FALSE(t.GetShouldEnd());
    t.SetAlive(true);
    // Starting again during a run must not create a second worker, which the later check that runs
    // is still 1 confirms.
    t.SetAlive(true);
    EXPECT_TRUE(t.GetAlive());
    ASSERT_TRUE(WaitUntil([&] { return runs == 1; }));
    EXPECT_EQ(t.GetId(), workerId.load());
    EXPECT_NE(t.GetId(), GetCurrentThreadId());
    t.SetAlive(false);
    EXPECT_TRUE(t.GetShouldEnd());
    // The worker ends some time after the request, so the id can be expected to be 0 only after
    // this wait.
    ASSERT_TRUE(WaitUntil([&] { return !t.GetAlive(); }));
    EXPECT_EQ(t.GetId(), 0u);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(t.ShowExitError(true));

    t.SetAlive(true); // a new run after the end
    // A new run has to clear the earlier end request, or RunUntilAsked would return at once.
    EXPECT_FALSE(t.GetShouldEnd());
    ASSERT_TRUE(WaitUntil([&] { return runs == 2; }));
    t.SetAlive(false);
}

TEST(TMThread, SetAliveFromOwnWorkerDoesNothing)
{
    TMThread t(nullptr);
    std::atomic<bool> checked{false};
    t.OnProcedure = [&](TMThread* s) {
        // Calls made from the worker itself are ignored: this one raises no end request, and the
        // SetAlive(true) below does not keep the thread alive after the procedure returns.
        s->SetAlive(false);
        EXPECT_FALSE(s->GetShouldEnd());
        s->SetAlive(true);
        checked = true;
    };
    t.SetAlive(true);
    ASSERT_TRUE(WaitUntil([&] { return !t.GetAlive(); }));
    EXPECT_TRUE(checked);
}

TEST(TMThread, WithoutProcedureRunEndsWithoutError)
{
    TMThread t(nullptr);
    t.SetAlive(true);
    ASSERT_TRUE(WaitUntil([&] { return !t.GetAlive(); }));
    EXPECT_NO_THROW(t.ThrowExitError());
    EXPECT_FALSE(t.ShowExitError(false));
}

struct TFailureCase {
    const char* name;
    std::function<void()> raise;
    // False for an exception that ends the run without counting as an error, as Abort does.
    bool failure;
    const char* innerMessage; // null: no inner exception
};

class TMThreadFailures : public ::testing::TestWithParam<TFailureCase> { };

TEST_P(TMThreadFailures, ExitErrorIsRaisedOnceAsWrapper)
{
    const TFailureCase& c = GetParam();
    TMThread t(nullptr);
    // The exception is thrown on the worker, where it would terminate the process if TMThread let
    // it escape the thread.
    t.OnProcedure = [&](TMThread*) { c.raise(); };
    t.SetAlive(true);
    ASSERT_TRUE(WaitUntil([&] { return !t.GetAlive(); }));
    if (!c.failure) {
        EXPECT_NO_THROW(t.ThrowExitError());
        EXPECT_FALSE(t.ShowExitError(true));
        return;
    }
    try {
        t.ThrowExitError();
        ADD_FAILURE() << "no exit error raised";
    } catch (const EMThreadError& e) {
        // The wrapper carries the same code whatever was thrown; the cause is found in Inner.
        EXPECT_EQ(e.GetErrorCode(), 501);
        if (c.innerMessage) {
            ASSERT_NE(e.Inner, nullptr);
            EXPECT_EQ(e.Inner->GetTopicCount(), 1);
            EXPECT_NE(AnsiString(e.Inner->what()).find(c.innerMessage), AnsiString::npos) << e.Inner->what();
        } else {
            EXPECT_EQ(e.Inner, nullptr);
        }
    }
    // Raising the error also used it up, so a second call finds nothing.
    EXPECT_NO_THROW(t.ThrowExitError());
}

// Both library and standard exceptions must arrive as Inner with their text, but a thrown int has
// no message to carry over, so Inner stays null.
INSTANTIATE_TEST_SUITE_P(Cases, TMThreadFailures,
    ::testing::Values(TFailureCase{"SilentAbort", [] { Abort(); }, false, nullptr},
        TFailureCase{"PlatformException", [] { throw EConvertError("bad number"); }, true, "bad number"},
        TFailureCase{"StdException", [] { throw std::runtime_error("std failure"); }, true, "std failure"},
        TFailureCase{"NotAnException", [] { throw 42; }, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

class TMThreadShow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ShowHook is shared by the whole process and the replacement captures this fixture, so
        // the old hook must be back before the fixture is destroyed.
        FSaved = EMException::ShowHook;
        EMException::ShowHook = [this](const Exception* e) { shown.push_back(e ? e->ClassName() : "none"); };
    }
    void TearDown() override { EMException::ShowHook = FSaved; }
    std::vector<std::string> shown;

private:
    std::function<void(const Exception*)> FSaved;
};

TEST_F(TMThreadShow, ShowsInnerOrWrapperOnceAfterFailedRun)
{
    TMThread t(nullptr);
    t.OnProcedure = [](TMThread*) { throw EConvertError("x"); };
    for (bool withWrapper : {false, true}) {
        t.SetAlive(true);
        ASSERT_TRUE(WaitUntil([&] { return !t.GetAlive(); }));
        // False shows the inner exception and true the EMThreadError wrapper. The second call
        // returns false and shows nothing, so four calls leave two entries.
        EXPECT_TRUE(t.ShowExitError(withWrapper));
        EXPECT_FALSE(t.ShowExitError(withWrapper));
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0], "EMThreadError");
    EXPECT_EQ(shown[1], "EMThreadError");
}

TEST(TMThread, SettingsWhileRunning)
{
    TMThread t(nullptr);
    std::atomic<bool> go{false};
    t.OnProcedure = [&](TMThread* s) {
        // Tells the test that the procedure has been entered, so the settings below are changed
        // during a run.
        go = true;
        RunUntilAsked(s);
    };
    t.SetPriority(-1); // idle: stored and reported back
    EXPECT_EQ(t.GetPriority(), -1);
    t.SetPriority(0);
    t.SetAlive(true);
    ASSERT_TRUE(WaitUntil([&] { return go.load(); }));
    // Ignored while the worker runs; the same call takes effect after the run has ended.
    t.SetUse_beginthreadex(true);
    EXPECT_FALSE(t.GetUse_beginthreadex());
    t.SetPriority(-2); // lowering needs no privilege
    EXPECT_EQ(t.GetPriority(), -2);
    t.SetPriority(7); // not a priority value: refused silently
    EXPECT_EQ(t.GetPriority(), -2);
    t.SetAlive(false);
    ASSERT_TRUE(WaitUntil([&] { return !t.GetAlive(); }));
    t.SetUse_beginthreadex(true);
    EXPECT_TRUE(t.GetUse_beginthreadex());
}

TEST(TMThread, SmallStackSizeStillGivesUsableStack)
{
    TMThread t(nullptr);
    t.StackSize = 4096;
    std::atomic<bool> done{false};
    t.OnProcedure = [&](TMThread*) {
        // Needs 512 KiB although only 4096 bytes were requested. Writing once every 4096 bytes
        // touches the array along its full length, and volatile keeps the compiler from dropping
        // the writes.
        volatile char big[512 * 1024];
        for (size_t i = 0; i < sizeof big; i += 4096)
            big[i] = char(i);
        done = big[4096] == char(4096);
    };
    t.SetAlive(true);
    ASSERT_TRUE(WaitUntil([&] { return !t.GetAlive(); }));
    EXPECT_TRUE(done);
}

TEST(TMThread, DestructionWaitsForTheWorkerToEnd)
{
    // Declared outside the block because the worker still writes to it while the owner is being
    // destroyed.
    std::atomic<bool> finished{false};
    {
        TComponent owner(nullptr);
        auto* t = new TMThread(&owner);
        t->OnProcedure = [&](TMThread* s) {
            RunUntilAsked(s);
            // The delay gives a destructor that did not wait time to return first, and finished
            // would then still be false. No SetAlive(false) is called, so destruction itself has
            // to request the end.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        };
        t->SetAlive(true);
    } // the owner destroys the component
    EXPECT_TRUE(finished);
}

// --- queue ------------------------------------------------------------------------------------

int A = 1, B = 2, C = 3, D = 4;

TEST(TMQueue, DeliversPerReceiverInOrder)
{
    TMQueue q(nullptr);
    // Null is refused because Get and GetAny return null for "nothing there".
    q.Put(nullptr, 1);
    EXPECT_EQ(q.CountAll(), 0);
    q.Put(&A, 1);
    q.Put(&B, 2);
    q.Put(&C, 1);
    EXPECT_EQ(q.Count(1), 2);
    EXPECT_EQ(q.Count(3), 0);
    EXPECT_EQ(q.CountAll(), 3);
    EXPECT_EQ(q.Get(1), &A);
    EXPECT_EQ(q.Get(1), &C);
    // The entry for receiver 2 is still queued, but Get(1) passes over it.
    EXPECT_EQ(q.Get(1), nullptr);
    EXPECT_EQ(q.GetAny(), &B);
    EXPECT_EQ(q.GetAny(), nullptr);
}

TEST(TMQueue, DiscardedDataGoesToHandlerInQueueOrder)
{
    std::vector<std::pair<void*, int>> discarded;
    {
        TMQueue q(nullptr);
        q.OnDeleteData = [&](TMQueue* sender, void* data, int id) {
            EXPECT_EQ(sender, &q);
            discarded.emplace_back(data, id);
            sender->CountAll(); // the lock is re-entrant for the handler
        };
        q.Put(&A, 1);
        q.Put(&B, 2);
        q.Put(&C, 1);
        q.Put(&D, 2);
        q.Clear(1);
        EXPECT_EQ(discarded, (std::vector<std::pair<void*, int>>{{&A, 1}, {&C, 1}}));
        EXPECT_EQ(q.CountAll(), 2);
        EXPECT_EQ(q.Get(2), &B); // taken out: never reaches the handler
    }
    // The destructor hands over what is left, here only &D, so the vector has to outlive the
    // queue.
    EXPECT_EQ(discarded, (std::vector<std::pair<void*, int>>{{&A, 1}, {&C, 1}, {&D, 2}}));
}

TEST(TMQueue, HandlerThatRequeuesDoesNotLoop)
{
    TMQueue q(nullptr);
    int calls = 0;
    q.OnDeleteData = [&](TMQueue* s, void* data, int id) {
        ++calls;
        s->Put(data, id);
    };
    q.Put(&A, 1);
    q.Put(&B, 1);
    // Only the two items present at the start are discarded; those the handler puts back stay
    // queued.
    q.Clear(1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(q.Count(1), 2);
    // Without this the destructor would call the handler again, after calls has gone out of scope.
    q.OnDeleteData = nullptr;
}

TEST(TMQueue, SharedBetweenThreadsLosesNothing)
{
    TMQueue q(nullptr);
    constexpr int kItems = 2000;
    std::vector<int> items(2 * kItems);
    auto produce = [&](int receiver) {
        // Each producer fills its own range, so the index reveals the sender: receiver 1 with i =
        // 5 uses index 2005, and 2005 / 2000 gives 1 again.
        for (int i = 0; i < kItems; ++i)
            q.Put(&items[size_t(receiver * kItems + i)], receiver);
    };
    // Starting at -1 lets index 0 pass the strict comparison, which would also catch an item
    // delivered twice.
    std::vector<int> last(2, -1);
    int received = 0;
    std::thread p0(produce, 0), p1(produce, 1);
    ASSERT_TRUE(WaitUntil([&] {
        // Null means only that the queue is empty at this moment; the producers may still be
        // adding, so WaitUntil calls again until all 4000 items have arrived.
        while (void* p = q.GetAny()) {
            const int index = int(static_cast<int*>(p) - items.data());
            const int receiver = index / kItems;
            EXPECT_GT(index, last[size_t(receiver)]) << "each producer's items keep their order";
            last[size_t(receiver)] = index;
            ++received;
        }
        return received == 2 * kItems;
    }));
    p0.join();
    p1.join();
    EXPECT_EQ(q.CountAll(), 0);
}

} // namespace
