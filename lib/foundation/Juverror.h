#pragma once
// The library's exception model: EMException and its chain of inner exceptions, the translators
// that turn foreign exceptions into library ones, the system-call error and the basic error classes.
//
// Making an exception. The message of a library exception is formed from virtual operations
// (JuvCode, JuvMessage) once the most derived constructor has stored its fields, which a C++
// constructor cannot do itself. Constructors are therefore protected, and every class offers two
// static factories that construct and then form the message:
//     throw EMDataError::Create(341, "");              // a value, to throw or keep on the stack
//     auto e = EMDataError::New(341, "");              // a std::unique_ptr, to keep or chain
// Copies (copy constructor, Throw, CloneException) keep the formed message and deep-copy the inner
// chain, so a caught `const EMException&` rethrown through Throw() is never sliced.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/rtl/RtlExceptions.h"

/// Declares the class-name answers, the two factories and the slicing-free copy and throw of a
/// library exception class. Put it first in the class body and declare the constructors
/// protected after it.
#define EM_EXCEPTION_CLASS(Cls, Base)                                                          \
    RTL_CLASS(Cls, Base)                                                                       \
    /** Constructs the exception and forms its message; throw or keep the value. */          \
    template <class... A>                                                                      \
    static Cls Create(A&&... args)                                                             \
    {                                                                                          \
        Cls e(std::forward<A>(args)...);                                                       \
        e.AfterConstruction();                                                                 \
        return e;                                                                              \
    }                                                                                          \
    /** As Create, on the heap; the caller owns the result. */                               \
    template <class... A>                                                                      \
    static std::unique_ptr<Cls> New(A&&... args)                                               \
    {                                                                                          \
        std::unique_ptr<Cls> e(new Cls(std::forward<A>(args)...));                           \
        e->AfterConstruction();                                                                \
        return e;                                                                              \
    }                                                                                          \
    std::unique_ptr<Exception> CloneException() const override                                 \
    {                                                                                          \
        return std::unique_ptr<Exception>(new Cls(*this));                                    \
    }                                                                                          \
    [[noreturn]] void Throw() const override { throw Cls(*this); }

class EMException;

/// A translator: returns a new library exception for a foreign one, or none when it does not
/// handle it.
using TExceptionTranslator = std::unique_ptr<EMException> (*)(const Exception& e);

/// The root of every error the library raises.
class EMException : public Exception {
    EM_EXCEPTION_CLASS(EMException, Exception)

    /// Deep copy: the formed message, the aborted flag and a copy of the whole inner chain.
    EMException(const EMException& other);
    EMException& operator=(const EMException&) = delete;
    ~EMException() override;

    /// 1 selects the English texts of the whole library; any other value the Polish ones.
    /// Process-wide; nothing changes it after start-up.
    static int Language;

    /// Replaceable display of ShowExceptionNow; the window layer installs the error dialog here.
    /// It receives the exception as given (may be none). Without it, ShowExceptionNow writes the
    /// converted exception's topics to stderr.
    static std::function<void(const Exception* e)> ShowHook;

    /// Set for a cancelled operation that is not to be shown.
    bool Aborted = false;
    /// The cause, owned; always a converted copy, never the object the caller passed.
    std::unique_ptr<EMException> Inner;

    // Texts, worked out at each call in the current language.
    virtual int JuvIcon() const; ///< 0 error, 1 warning, 2 information, 3 question
    virtual AnsiString JuvTitle() const;
    virtual AnsiString JuvCode() const;
    virtual AnsiString JuvMessage() const;
    virtual AnsiString JuvDescription() const;
    /// A new exception of the same class from the stored constructor data, without inner
    /// exception and with its message formed afresh. Owned by the caller.
    virtual std::unique_ptr<EMException> Clone() const;
    /// Copies the message, the aborted flag and a deep copy of the source's inner chain (replacing
    /// any chain held); derived classes then copy their own fields. None is ignored.
    virtual void Assign(const EMException* source);

    AnsiString GetCode() const { return JuvCode(); }
    AnsiString GetTitle() const { return JuvTitle(); }
    AnsiString GetDescription() const { return JuvDescription(); }
    /// 1 plus the inner exception's topic count.
    int GetTopicCount() const;
    /// Depth 0: this exception; d: the inner chain's topic d - 1. Out of range: none. Not owned.
    const EMException* GetTopics(int depth) const;

    /// A converted copy of e, owned by the caller; never none. Library exceptions are cloned with
    /// their chain, foreign ones go through the translators (registered last, asked first), and
    /// an untranslated or missing one becomes a plain EMException. Translator exceptions pass.
    static std::unique_ptr<EMException> ToEMException(const Exception* e);
    /// The same for the exception being handled; call only inside a catch block. A
    /// std::exception or a throw of any other type is first wrapped as a platform exception.
    static std::unique_ptr<EMException> ToEMException();

    /// None and functions listed already are ignored; others go to the front of the list.
    static void RegisterExceptionTranslator(TExceptionTranslator fn);
    /// Removes every occurrence of fn.
    static void UnregisterExceptionTranslator(TExceptionTranslator fn);
    static void UnregisterAllExceptionTranslators();

    /// Shows e (any exception or none) at once through ShowHook, or writes it to stderr. Only the
    /// conversion can raise; a failure of the display itself is dropped.
    static void ShowExceptionNow(const Exception* e);
    void ShowNow() const { ShowExceptionNow(this); }

protected:
    /// An empty message, not aborted; a given inner exception is kept as a converted copy.
    explicit EMException(const Exception* inner = nullptr);
    /// Forms Message as "[" + code + "] " + short message, or the short message alone without a
    /// code. The factories call it after the most derived constructor.
    void AfterConstruction();
};

namespace juverror_detail {
struct TCodeText;
}

/// What stays fixed for one coded error class: the class it describes, the prefix of its codes,
/// its icon, its short message in both languages and its table of code texts. Each class keeps
/// one constant of it in its source.
struct TMErrorArea {
    const char* ClassName;  ///< the class whose code and argument Assign copies
    const char* CodePrefix; ///< "DT/": the code shown is the prefix and the number
    int Icon;
    const char* English; ///< the short message
    const char* Polish;
    const juverror_detail::TCodeText* Texts = nullptr; ///< none: the class has no code texts
    size_t TextCount = 0;
};

/// The base of the coded error classes: a code shown with the area's prefix, the argument the
/// code's text names, the area's icon and short message. It declares no class name of its own, so
/// the classes built on it answer their own name and EMException as their parent.
class EMCodedError : public EMException {
public:
    int GetErrorCode() const { return FCode; }

    int JuvIcon() const override;
    AnsiString JuvCode() const override;
    AnsiString JuvMessage() const override;
    /// The code's text in the current language with the argument put in; "" for a code without one.
    AnsiString JuvDescription() const override;
    /// As EMException::Assign, then the code and the argument of a source of the same class.
    void Assign(const EMException* source) override;

protected:
    /// area: a constant that outlives every exception of the class.
    EMCodedError(const TMErrorArea& area, int code, AnsiString argument, const Exception* inner);

    const AnsiString& Argument() const { return FArgument; }
    /// True when source is of this error's class or one derived from it.
    bool IsSameArea(const EMException* source) const;

private:
    const TMErrorArea* FArea;
    int FCode;
    AnsiString FArgument;
};

/// A coded error whose data is the code and the argument alone.
template <class Derived>
class EMArgumentError : public EMCodedError {
public:
    const AnsiString& GetArgument() const { return Argument(); }
    std::unique_ptr<EMException> Clone() const override
    {
        return Derived::New(GetErrorCode(), GetArgument());
    }

protected:
    using EMCodedError::EMCodedError;
};

/// A failed system call: the calling thread's last error and the function's name.
///
/// On this platform the last error (GetLastError) is the errno value that the failed call left and
/// the caller stored with SetLastErrorFromErrno, so "L/" + n and "Error: 0x..." carry the errno
/// number, not a Windows code (5 is EIO here, not access denied), and the "Message: " line is the C
/// library's strerror text for it in cp1250. The labels "Error: ", "API Function: " and
/// "Message: " keep their form; the function name is whatever the caller passes, Windows-style
/// names included ("CreateFileA").
class EMWin32LastError : public EMArgumentError<EMWin32LastError> {
    EM_EXCEPTION_CLASS(EMWin32LastError, EMArgumentError<EMWin32LastError>)

    const AnsiString& GetApiName() const { return GetArgument(); }

    AnsiString JuvDescription() const override;

    /// Raises an EMWin32LastError with the calling thread's last error (GetLastError) and apiName.
    /// Call it directly after the failed call has stored its error, before anything changes it.
    [[noreturn]] static void Generate(std::string_view apiName);

protected:
    EMWin32LastError(int code, AnsiString apiName);
};

/// The system's message text for an error code (FormatSystemMessage: strerror's text in cp1250),
/// trailing bytes up to 32 and trailing full stops removed.
AnsiString SystemErrorMessage(int code);

/// The basic tools' error; it defines no code texts.
class EMToolsError : public EMArgumentError<EMToolsError> {
    EM_EXCEPTION_CLASS(EMToolsError, EMArgumentError<EMToolsError>)

protected:
    EMToolsError(int code, AnsiString argument, const Exception* inner = nullptr);
};

/// A masked edit's text that failed its mask check.
class EMMaskEditError : public EMException {
    EM_EXCEPTION_CLASS(EMMaskEditError, EMException)

    int JuvIcon() const override { return 1; }
    AnsiString JuvCode() const override { return "Mask"; }
    AnsiString JuvMessage() const override;
    AnsiString JuvDescription() const override;
    std::unique_ptr<EMException> Clone() const override;

protected:
    EMMaskEditError() = default;
};

/// A failed read or write of the settings store; the details hold the platform error's text.
class EMRegistryError : public EMException {
    EM_EXCEPTION_CLASS(EMRegistryError, EMException)

    const AnsiString& GetDetails() const { return FDetails; }

    int JuvIcon() const override { return 1; }
    AnsiString JuvCode() const override { return "Reg"; }
    AnsiString JuvMessage() const override;
    AnsiString JuvDescription() const override;
    std::unique_ptr<EMException> Clone() const override;

protected:
    explicit EMRegistryError(AnsiString details);

private:
    AnsiString FDetails;
};

/// Any other foreign exception: its class name is the code, its text the description.
class EMClassicException : public EMException {
    EM_EXCEPTION_CLASS(EMClassicException, EMException)

    const AnsiString& GetForeignClassName() const { return FClassName; }
    const AnsiString& GetForeignMessage() const { return FMessage; }

    int JuvIcon() const override { return 0; }
    AnsiString JuvCode() const override { return FClassName; }
    AnsiString JuvMessage() const override;
    AnsiString JuvDescription() const override { return FMessage; }
    std::unique_ptr<EMException> Clone() const override;
    void Assign(const EMException* source) override;

protected:
    /// From a foreign exception (may be none). Another EMClassicException passes its flag, chain,
    /// class name and text through Assign.
    explicit EMClassicException(const Exception* e = nullptr);

private:
    AnsiString FClassName;
    AnsiString FMessage;
};

/// The standard translator, registered at start-up: the silent abort family gives none, the
/// masked-edit error an EMMaskEditError, the registry error an EMRegistryError, anything else an
/// EMClassicException.
std::unique_ptr<EMException> StandardExceptionTranslator(const Exception& e);
