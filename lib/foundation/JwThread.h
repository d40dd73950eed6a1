#pragma once
// Background work: a component that runs its OnProcedure on a worker thread of its own and keeps
// the exception that ended it, and a first-in first-out queue of data pointers addressed to
// numeric receivers that several threads may share.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <pthread.h>

#include "lib/foundation/MFiError.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlThreads.h"

class TMThread;
/// The work of a TMThread; it runs on the worker and polls Sender->GetShouldEnd().
using TMThreadProcedureEvent = std::function<void(TMThread* Sender)>;

/// Runs OnProcedure on a worker thread. SetAlive(true) starts a worker when none runs;
/// SetAlive(false) asks it to stop. An exception that ends the worker (other than the silent
/// abort) is kept as EMThreadError 501 for ThrowExitError or ShowExitError.
///
/// Destruction asks the worker to stop and waits until OnProcedure has returned, so OnProcedure
/// must end soon after GetShouldEnd() becomes true. The component must not be destroyed from its
/// own worker.
class TMThread : public TComponent {
    RTL_CLASS(TMThread, TComponent)
    explicit TMThread(TComponent* owner);
    ~TMThread() override;

    /// true starts a worker when none runs (502 when the system refuses one); false asks a
    /// running worker to stop. Called from the component's own worker it does nothing.
    void SetAlive(bool value);
    bool GetAlive() const;
    /// The stop request that OnProcedure polls.
    bool GetShouldEnd() const;
    /// The worker's thread id (GetCurrentThreadId) while it runs, else 0.
    uint32_t GetId() const;
    /// Thread priority in the system's values: -15 idle, -2 lowest, -1 below normal, 0 normal,
    /// 1 above normal, 2 highest, 15 time critical. Applied to a running worker (a refusal, for
    /// example raising the priority without the right to, keeps the old value silently); with no
    /// worker the value is only stored and reported back, not given to the next worker.
    void SetPriority(int value);
    int GetPriority() const;
    /// Ignored while a worker runs.
    void SetUse_beginthreadex(bool value);
    bool GetUse_beginthreadex() const;
    /// When idle with a kept failure: raises a new EMThreadError 501 carrying a copy of the
    /// exception that ended the worker, and forgets the failure. Otherwise nothing.
    void ThrowExitError();
    /// When idle with a kept failure: shows the 501 wrapper (withWrapper) or the exception that
    /// ended the worker through EMException::ShowExceptionNow, forgets the failure and answers
    /// true. Otherwise false.
    bool ShowExitError(bool withWrapper);
    /// Releases the last finished worker: waits up to about a second for one that is just ending,
    /// then joins it (or, when it still runs, lets it go on by itself). Never stops a thread.
    void CloseThreadHandle();

    /// Stack size for a new worker in bytes: a minimum, raised to the system's default for new
    /// threads when smaller.
    uint32_t StackSize = 4096;
    TMThreadProcedureEvent OnProcedure;

private:
    static void* Entry(void* arg);
    void Run();
    void WaitForWorkerEnd();

    mutable TCriticalSection FLock;
    std::unique_ptr<EMThreadError> FExitError;
    bool FHandleValid = false;
    pthread_t FHandle{};
    bool FShouldEnd = false;
    uint32_t FThreadId = 0;
    int FKernelTid = 0;
    int FPriority = 0;
    bool FAlive = false;
    bool FUse_beginthreadex = false;

    // Set by the worker as its very last step, after it has left the lock for good; the waits in
    // CloseThreadHandle and the destructor block on it instead of spinning.
    std::mutex FEndMutex;
    std::condition_variable FEndCondition;
    bool FRunning = false;
    uint32_t FStartedId = 0;
};

class TMQueue;
/// Frees data that the queue discards.
using TMQueueDeleteDataEvent = std::function<void(TMQueue* Sender, void* Data, int ReceiverId)>;

class TMQueueNode : public TObject {
    RTL_CLASS(TMQueueNode, TObject)
    TMQueueNode(int receiverId, void* data) : ReceiverId(receiverId), Data(data) {}
    int ReceiverId;
    void* Data;
};

/// First-in first-out data pointers, each for a receiver id; every operation runs under the
/// queue's re-entrant lock. The queue owns its nodes, never the data: a receiver owns what it
/// takes out, and OnDeleteData frees what the queue discards (Clear, ClearAll, destruction). The
/// handler runs under the lock on the discarding thread and may use the queue itself.
class TMQueue : public TComponent {
    RTL_CLASS(TMQueue, TComponent)
    explicit TMQueue(TComponent* owner);
    /// Discards every node through OnDeleteData.
    ~TMQueue() override;

    /// Appends; a null pointer is ignored.
    void Put(void* data, int receiverId);
    /// Takes out the oldest data for the receiver; null when there is none.
    void* Get(int receiverId);
    /// Takes out the oldest data of any receiver; null when empty.
    void* GetAny();
    /// Discards the receiver's nodes, front to back.
    void Clear(int receiverId);
    /// Discards every node, front to back.
    void ClearAll();
    int Count(int receiverId) const;
    int CountAll() const;

    TMQueueDeleteDataEvent OnDeleteData;

private:
    void Discard(bool all, int receiverId);

    mutable TCriticalSection FLock;
    std::list<TMQueueNode> FNodes;
};
