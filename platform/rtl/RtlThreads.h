#pragma once
// Threads and locks: the re-entrant critical section, the worker-thread class with its
// termination protocol, and the tick count, sleep and thread id of the system.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/rtl/RtlExceptions.h"

// --- critical section -----------------------------------------------------------------------

/// A re-entrant lock: the thread that holds it may enter it again; it is free once every Enter
/// is matched by a Leave.
class TCriticalSection : public TObject {
    RTL_CLASS(TCriticalSection, TObject)
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    void Acquire() { Enter(); }
    void Release() { Leave(); }
    /// Enters when the lock is free or held by this thread; false at once otherwise.
    bool TryEnter() { return m_mutex.try_lock(); }

    // BasicLockable, so std::lock_guard and std::scoped_lock work too.
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex m_mutex;
};

/// Holds a critical section for the guard's lifetime (borrowed; it must outlive the guard).
class TCriticalSectionGuard {
public:
    explicit TCriticalSectionGuard(TCriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~TCriticalSectionGuard() { m_cs.Leave(); }
    TCriticalSectionGuard(const TCriticalSectionGuard&) = delete;
    TCriticalSectionGuard& operator=(const TCriticalSectionGuard&) = delete;

private:
    TCriticalSection& m_cs;
};

// --- threads --------------------------------------------------------------------------------

/// A worker thread. Derive and implement Execute; poll Terminated in long loops.
///
/// A thread is created suspended and starts with Start (or Resume); CreateStarted creates one
/// that runs at once. (A base constructor cannot start the worker: Execute would run before the
/// derived object exists.) With FreeOnTerminate the object deletes itself once Execute and
/// OnTerminate have run; such an object must be created with new, and nobody may touch it after
/// Start. Otherwise the owner deletes it: the destructor asks the
/// thread to terminate and waits for it. An exception escaping Execute does not end the process:
/// it is kept in FatalException.
class TThread : public TObject {
    RTL_CLASS(TThread, TObject)
    TThread() = default;
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    /// Creates a T with new and starts it. With `freeOnTerminate` the answer must not be used
    /// after the call (the thread may be gone); otherwise the caller owns the object.
    template <class T, class... Args>
    static T* CreateStarted(bool freeOnTerminate, Args&&... args)
    {
        std::unique_ptr<T> thread(new T(std::forward<Args>(args)...));
        thread->FreeOnTerminate = freeOnTerminate;
        thread->Start();
        return thread.release();
    }

    /// Starts a suspended thread. Raises EThread when it was started already or the system
    /// refuses a new thread.
    void Start();
    /// The same as Start for a thread that has not run; a running thread is not suspended again.
    void Resume();
    /// Asks the thread to stop: sets Terminated, which Execute polls.
    void Terminate() { m_terminated.store(true); }
    bool Terminated() const { return m_terminated.load(); }
    /// Waits until Execute has ended and answers ReturnValue. Raises EThread when called from the
    /// thread itself, on a thread that was never started or on one that frees itself.
    int WaitFor();
    /// True once Execute (and OnTerminate) have run.
    bool Finished() const { return m_finished.load(); }
    bool Suspended() const { return !m_started.load(); }

    /// A stable numeric id of the thread while it runs (see GetCurrentThreadId); 0 before.
    uint32_t ThreadID() const { return m_threadId.load(); }

    bool FreeOnTerminate = false;
    /// Runs on the worker after Execute with this thread as the sender; exceptions it raises are
    /// kept like those of Execute.
    std::function<void(TObject*)> OnTerminate;
    /// The value WaitFor answers; Execute sets it.
    std::atomic<int> ReturnValue{0};
    /// The exception that escaped Execute, or null; read it after WaitFor.
    std::unique_ptr<Exception> FatalException;

protected:
    virtual void Execute() = 0;

private:
    void Run();

    std::thread m_thread;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::atomic<uint32_t> m_threadId{0};
    bool m_freeOnTerminate = false;
};

// --- time and ids ---------------------------------------------------------------------------

/// Suspends the calling thread for `ms` milliseconds (0 yields).
void Sleep(uint32_t ms);
/// Milliseconds of a monotonic clock; wraps around after about 49.7 days.
uint32_t GetTickCount();
uint64_t GetTickCount64();
/// The calling thread's id: stable for the thread's life and distinct among live threads.
uint32_t GetCurrentThreadId();
