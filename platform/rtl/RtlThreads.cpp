#include "platform/rtl/RtlThreads.h"

#include <chrono>
#include <system_error>

#include <sys/syscall.h>
#include <unistd.h>

TThread::~TThread()
{
    if (m_thread.joinable()) {
        // Deleted from its own Execute: the worker cannot wait for itself.
        if (m_threadId.load() == GetCurrentThreadId()) {
            m_thread.detach();
        } else {
            Terminate();
            m_thread.join();
        }
    }
}

void TThread::Start()
{
    if (m_started.exchange(true))
        throw EThread("Cannot call Start on a running or terminated thread");
    // The flag is read by the worker once Execute ends; taking it now makes a later change by
    // another thread (which the object may no longer be alive for) impossible to race with.
    m_freeOnTerminate = FreeOnTerminate;
    const bool freeOnTerminate = m_freeOnTerminate;
    try {
        std::thread worker([this] { Run(); });
        // A self-freeing object may be gone as soon as the worker runs, so nothing of it is
        // touched any more; the owner of any other thread joins it in WaitFor or the destructor.
        if (freeOnTerminate)
            worker.detach();
        else
            m_thread = std::move(worker);
    } catch (const std::system_error& e) {
        m_started.store(false);
        throw EThread(AnsiString("Thread creation error: ") + e.what());
    }
}

void TThread::Resume()
{
    if (!m_started.load())
        Start();
}

int TThread::WaitFor()
{
    if (!m_started.load())
        throw EThread("Thread was never started");
    if (m_freeOnTerminate)
        throw EThread("Cannot wait for a thread that frees itself");
    if (m_threadId.load() == GetCurrentThreadId())
        throw EThread("Thread cannot wait for itself");
    if (m_thread.joinable())
        m_thread.join();
    return ReturnValue.load();
}

void TThread::Run()
{
    m_threadId.store(GetCurrentThreadId());
    try {
        Execute();
    } catch (...) {
        FatalException = CurrentExceptionAsPlatform();
    }
    try {
        if (OnTerminate)
            OnTerminate(this);
    } catch (...) {
        if (!FatalException)
            FatalException = CurrentExceptionAsPlatform();
    }
    m_finished.store(true);
    if (m_freeOnTerminate)
        delete this;
}

void Sleep(uint32_t ms)
{
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t GetTickCount64()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t GetTickCount() { return uint32_t(GetTickCount64()); }

uint32_t GetCurrentThreadId()
{
    thread_local const uint32_t id = uint32_t(::syscall(SYS_gettid));
    return id;
}
