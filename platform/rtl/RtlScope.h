#pragma once
// Scope guards: work that must be undone when a block ends, also when an error leaves it.

#include <exception>
#include <utility>

/// Calls `BeginUpdate()` of the object now and its `EndUpdate()` when the scope ends, also when an
/// error passes on. An error of `EndUpdate()` (a change handler that raises) leaves the scope
/// like any other; only while another error is already leaving it is it dropped, since that one
/// is the first. A null object is left alone. The object is borrowed and must outlive the scope.
template <class T>
class TUpdateScope {
public:
    explicit TUpdateScope(T* object)
        : FObject(object)
        , FErrors(std::uncaught_exceptions())
    {
        if (FObject)
            FObject->BeginUpdate();
    }
    ~TUpdateScope() noexcept(false)
    {
        if (!FObject)
            return;
        if (std::uncaught_exceptions() > FErrors) {
            try {
                FObject->EndUpdate();
            } catch (...) {
                // Dropped: the error already leaving the scope is the one reported.
            }
        } else {
            FObject->EndUpdate();
        }
    }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    T* FObject;
    int FErrors;
};

/// Runs `F` when the scope ends, however it ends. `F` must not throw.
template <class F>
class TScopeExit {
public:
    explicit TScopeExit(F f)
        : FAction(std::move(f))
    {
    }
    ~TScopeExit()
    {
        if (FActive)
            FAction();
    }
    /// The action will not run.
    void Release() { FActive = false; }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F FAction;
    bool FActive = true;
};

/// Runs `step` and drops any error it raises: for a closing step on a path that is already
/// failing, where the first error is the one that must leave, and for a destructor's clean-up.
template <class F>
void RunQuietly(F&& step) noexcept
{
    try {
        step();
    } catch (...) {
        // Dropped by design: see above.
    }
}

/// Runs `F` only when the scope is left by an error; on a normal end nothing happens. `F` must not
/// throw. This is the undo step of a change that has to be all or nothing.
template <class F>
class TScopeFail {
public:
    explicit TScopeFail(F f)
        : FAction(std::move(f))
        , FErrors(std::uncaught_exceptions())
    {
    }
    ~TScopeFail()
    {
        if (std::uncaught_exceptions() > FErrors)
            FAction();
    }
    TScopeFail(const TScopeFail&) = delete;
    TScopeFail& operator=(const TScopeFail&) = delete;

private:
    F FAction;
    int FErrors;
};
