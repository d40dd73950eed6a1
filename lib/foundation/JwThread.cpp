#include "lib/foundation/JwThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/win/WinError.h"

namespace {

// The system's priority values and the nice values that stand for them on Linux.
struct TPriorityMap {
    int Priority;
    int Nice;
};
constexpr TPriorityMap kPriorities[] = {
    {-15, 19}, {-2, 10}, {-1, 5}, {0, 0}, {1, -5}, {2, -10}, {15, -20},
};

bool NiceOf(int priority, int& nice)
{
    for (const TPriorityMap& m : kPriorities)
        if (m.Priority == priority) {
            nice = m.Nice;
            return true;
        }
    return false;
}

int KernelThreadId() { return int(::syscall(SYS_gettid)); }

} // namespace

// --- TMThread ----------------------------------------------------------------------------------

TMThread::TMThread(TComponent* owner) : TComponent(owner) { }

TMThread::~TMThread()
{
    try {
        SetAlive(false);
    } catch (...) {
        // A destructor never raises; the worker is waited for below all the same.
    }
    bool ownWorker;
    {
        TCriticalSectionGuard guard(FLock);
        ownWorker = FAlive && FThreadId == GetCurrentThreadId();
    }
    if (ownWorker) {
        // Destroying the component from its own worker cannot wait for that worker.
        TCriticalSectionGuard guard(FLock);
        if (FHandleValid) {
            ::pthread_detach(FHandle);
            FHandleValid = false;
        }
        return;
    }
    WaitForWorkerEnd();
    try {
        CloseThreadHandle();
    } catch (...) {
        // A destructor never raises.
    }
}

void* TMThread::Entry(void* arg)
{
    static_cast<TMThread*>(arg)->Run();
    return nullptr;
}

void TMThread::Run()
{
    {
        std::lock_guard<std::mutex> lk(FEndMutex);
        FStartedId = GetCurrentThreadId();
        FKernelTid = KernelThreadId();
    }
    FEndCondition.notify_all();

    std::unique_ptr<EMThreadError> failure;
    try {
        if (OnProcedure)
            OnProcedure(this);
    } catch (const EAbort&) {
        // The silent abort ends the run without failure.
    } catch (const Exception& e) {
        failure = EMThreadError::New(501, &e);
    } catch (...) {
        // A std::exception keeps its text as a platform exception; anything else has no inner.
        bool isStd = false;
        try {
            throw;
        } catch (const std::exception&) {
            isStd = true;
        } catch (...) {
            // Not a standard exception: there is no text to keep.
        }
        if (isStd) {
            const std::unique_ptr<Exception> inner = CurrentExceptionAsPlatform();
            failure = EMThreadError::New(501, inner.get());
        } else {
            failure = EMThreadError::New(501);
        }
    }

    {
        TCriticalSectionGuard guard(FLock);
        FExitError = std::move(failure);
        FAlive = false;
        FThreadId = 0;
        FKernelTid = 0;
    }
    std::lock_guard<std::mutex> lk(FEndMutex);
    FRunning = false;
    FEndCondition.notify_all();
}

void TMThread::WaitForWorkerEnd()
{
    std::unique_lock<std::mutex> lk(FEndMutex);
    FEndCondition.wait(lk, [this] { return !FRunning; });
}

void TMThread::SetAlive(bool value)
{
    TCriticalSectionGuard guard(FLock);
    if (FAlive && FThreadId == GetCurrentThreadId())
        return;
    if (!FAlive && value) {
        FShouldEnd = false;
        CloseThreadHandle();
        FAlive = true;

        pthread_attr_t attr;
        ::pthread_attr_init(&attr);
        size_t defaultSize = 0;
        ::pthread_attr_getstacksize(&attr, &defaultSize);
        ::pthread_attr_setstacksize(&attr, std::max<size_t>(StackSize, defaultSize));
        {
            std::lock_guard<std::mutex> lk(FEndMutex);
            FRunning = true;
            FStartedId = 0;
        }
        // Both creation functions of the original platform end up here; the flag only chooses
        // which one the component reports using.
        const int rc = ::pthread_create(&FHandle, &attr, &TMThread::Entry, this);
        ::pthread_attr_destroy(&attr);
        if (rc != 0) {
            {
                std::lock_guard<std::mutex> lk(FEndMutex);
                FRunning = false;
            }
            FAlive = false;
            FThreadId = 0;
            SetLastError(uint32_t(rc));
            EMThreadError::Generate(502, "CreateThread");
        }
        FHandleValid = true;
        // The worker reports its id before it does anything else and without taking the lock.
        std::unique_lock<std::mutex> lk(FEndMutex);
        FEndCondition.wait(lk, [this] { return FStartedId != 0; });
        FThreadId = FStartedId;
        return;
    }
    if (FAlive && !value)
        FShouldEnd = true;
}

bool TMThread::GetAlive() const
{
    TCriticalSectionGuard guard(FLock);
    return FAlive;
}

bool TMThread::GetShouldEnd() const
{
    TCriticalSectionGuard guard(FLock);
    return FShouldEnd;
}

uint32_t TMThread::GetId() const
{
    TCriticalSectionGuard guard(FLock);
    return FAlive ? FThreadId : 0;
}

void TMThread::SetPriority(int value)
{
    TCriticalSectionGuard guard(FLock);
    if (value == FPriority)
        return;
    if (FAlive) {
        int nice;
        if (!NiceOf(value, nice) || ::setpriority(PRIO_PROCESS, id_t(FKernelTid), nice) != 0)
            return; // refused: the stored value stays, no error
    }
    FPriority = value;
}

int TMThread::GetPriority() const
{
    TCriticalSectionGuard guard(FLock);
    if (FAlive) {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, id_t(FKernelTid));
        if (errno == 0)
            for (const TPriorityMap& m : kPriorities)
                if (m.Nice == nice)
                    return m.Priority;
    }
    return FPriority;
}

void TMThread::SetUse_beginthreadex(bool value)
{
    TCriticalSectionGuard guard(FLock);
    if (!FAlive)
        FUse_beginthreadex = value;
}

bool TMThread::GetUse_beginthreadex() const
{
    TCriticalSectionGuard guard(FLock);
    return FUse_beginthreadex;
}

void TMThread::ThrowExitError()
{
    TCriticalSectionGuard guard(FLock);
    if (FAlive || !FExitError)
        return;
    const std::unique_ptr<EMThreadError> kept = std::move(FExitError);
    throw EMThreadError::Create(501, kept->Inner.get());
}

bool TMThread::ShowExitError(bool withWrapper)
{
    std::unique_ptr<EMThreadError> kept;
    {
        TCriticalSectionGuard guard(FLock);
        if (FAlive || !FExitError)
            return false;
        kept = std::move(FExitError);
    }
    // Shown outside the lock: a dialog may take long. Without an inner exception the wrapper
    // is all there is to show.
    const Exception* shown = withWrapper || !kept->Inner ? static_cast<const Exception*>(kept.get())
                                                         : static_cast<const Exception*>(kept->Inner.get());
    EMException::ShowExceptionNow(shown);
    return true;
}

void TMThread::CloseThreadHandle()
{
    pthread_t handle;
    {
        TCriticalSectionGuard guard(FLock);
        if (!FHandleValid)
            return;
        handle = FHandle;
        FHandleValid = false;
    }
    bool ended;
    {
        std::unique_lock<std::mutex> lk(FEndMutex);
        ended = FEndCondition.wait_for(lk, std::chrono::seconds(1), [this] { return !FRunning; });
    }
    if (ended)
        ::pthread_join(handle, nullptr);
    else
        ::pthread_detach(handle);
}

// --- TMQueue -----------------------------------------------------------------------------------

TMQueue::TMQueue(TComponent* owner) : TComponent(owner) { }

TMQueue::~TMQueue()
{
    try {
        ClearAll();
    } catch (...) {
        // A failing handler must not escape the destructor; the nodes go anyway.
    }
}

void TMQueue::Put(void* data, int receiverId)
{
    if (!data)
        return;
    TCriticalSectionGuard guard(FLock);
    FNodes.emplace_back(receiverId, data);
}

void* TMQueue::Get(int receiverId)
{
    TCriticalSectionGuard guard(FLock);
    for (auto it = FNodes.begin(); it != FNodes.end(); ++it)
        if (it->ReceiverId == receiverId) {
            void* data = it->Data;
            FNodes.erase(it);
            return data;
        }
    return nullptr;
}

void* TMQueue::GetAny()
{
    TCriticalSectionGuard guard(FLock);
    if (FNodes.empty())
        return nullptr;
    void* data = FNodes.front().Data;
    FNodes.pop_front();
    return data;
}

void TMQueue::Discard(bool all, int receiverId)
{
    TCriticalSectionGuard guard(FLock);
    // The nodes leave the queue before the handlers run, so a handler may use the queue (even
    // put new data for the same receiver) without meeting a node that is being discarded.
    std::list<TMQueueNode> discarded;
    for (auto it = FNodes.begin(); it != FNodes.end();) {
        auto next = std::next(it);
        if (all || it->ReceiverId == receiverId)
            discarded.splice(discarded.end(), FNodes, it);
        it = next;
    }
    while (!discarded.empty()) {
        const TMQueueNode node = discarded.front();
        discarded.pop_front();
        if (OnDeleteData) {
            try {
                OnDeleteData(this, node.Data, node.ReceiverId);
            } catch (...) {
                // The nodes not yet handed over stay queued, in front as the oldest.
                FNodes.splice(FNodes.begin(), discarded);
                throw;
            }
        }
    }
}

void TMQueue::Clear(int receiverId) { Discard(false, receiverId); }

void TMQueue::ClearAll() { Discard(true, 0); }

int TMQueue::Count(int receiverId) const
{
    TCriticalSectionGuard guard(FLock);
    return int(std::count_if(
        FNodes.begin(), FNodes.end(), [&](const TMQueueNode& n) { return n.ReceiverId == receiverId; }));
}

int TMQueue::CountAll() const
{
    TCriticalSectionGuard guard(FLock);
    return int(FNodes.size());
}
