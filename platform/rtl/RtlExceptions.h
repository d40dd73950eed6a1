#pragma once
// The platform's exception family. Every exception is a TObject, so it can be tested by class
// name, and a std::exception, so generic handlers see its message.

#include <exception>
#include <memory>

#include "platform/rtl/RtlObject.h"

class Exception : public TObject, public std::exception {
    RTL_CLASS(Exception, TObject)
    Exception() = default;
    explicit Exception(AnsiString message) : Message(std::move(message)) {}

    /// A copy of the most derived class, owned by the caller. Classes with fields of their own
    /// override it; the default copies the message into a plain Exception of the same name.
    virtual std::unique_ptr<Exception> CloneException() const;
    /// Throws a copy of this object as its most derived class.
    [[noreturn]] virtual void Throw() const;

    const char* what() const noexcept override { return Message.c_str(); }

    AnsiString Message;
};

/// Declares a platform exception class with a message constructor, a clone and a throw that keep
/// its most derived type.
#define RTL_EXCEPTION(Cls, Base)                                                               \
    class Cls : public Base {                                                                  \
        RTL_CLASS(Cls, Base)                                                                   \
        Cls() = default;                                                                       \
        explicit Cls(AnsiString message) : Base(std::move(message)) {}                         \
        std::unique_ptr<Exception> CloneException() const override                             \
        {                                                                                      \
            return std::make_unique<Cls>(*this);                                               \
        }                                                                                      \
        [[noreturn]] void Throw() const override { throw Cls(*this); }                         \
    };

/// The silent abort: cancels an operation without showing an error.
RTL_EXCEPTION(EAbort, Exception)
/// A text that does not convert to a number or date.
RTL_EXCEPTION(EConvertError, Exception)
/// Out of memory.
RTL_EXCEPTION(EOutOfMemory, Exception)
/// An index outside a string's or list's range.
RTL_EXCEPTION(ERangeError, Exception)
RTL_EXCEPTION(EListError, Exception)
RTL_EXCEPTION(EStringListError, Exception)
/// Stream and file failures.
RTL_EXCEPTION(EStreamError, Exception)
RTL_EXCEPTION(EFCreateError, EStreamError)
RTL_EXCEPTION(EFOpenError, EStreamError)
RTL_EXCEPTION(EReadError, EStreamError)
RTL_EXCEPTION(EWriteError, EStreamError)
RTL_EXCEPTION(EInOutError, Exception)
/// A failed operating-system call.
RTL_EXCEPTION(EOSError, Exception)
/// The settings store (registry stand-in) failed.
RTL_EXCEPTION(ERegistryException, Exception)
/// A masked edit's text does not match its mask.
RTL_EXCEPTION(EDBEditError, Exception)
/// A component or property misuse.
RTL_EXCEPTION(EComponentError, Exception)
RTL_EXCEPTION(EInvalidOperation, Exception)
RTL_EXCEPTION(EThread, Exception)

/// Raises the silent abort.
[[noreturn]] void Abort();

/// Wraps whatever is being handled (a platform exception, a std::exception or anything else) as a
/// new platform exception owned by the caller. Call it only inside a catch block.
std::unique_ptr<Exception> CurrentExceptionAsPlatform();

/// The text an error shows: a platform exception's Message, any other exception's what().
AnsiString ExceptionMessage(const std::exception& e);
