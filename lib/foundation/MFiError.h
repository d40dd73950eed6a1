#pragma once
// Error classes of files, DDE, the serial port, worker threads and the folder dialog.
// Make and raise them with the factories of the library's exceptions:
//     throw EMPortError::Create(402, portName);
//     EMPortError::Generate(403, portName, "CreateFileA");   // with the last system error

#include <string_view>

#include "lib/foundation/Juverror.h"

/// The identity of the file component an EMFileError concerns: its class name, component name
/// and path. The file component fills it from itself.
struct TMFileIdentity {
    AnsiString Type;
    AnsiString Object;
    AnsiString Path;
};

/// A file i/o error ("F/" + code); the description carries the file's identity lines. The
/// message names the file, what failed and why, so that it tells the whole story where it is
/// shown alone (a run's result): [F/109] Błąd operacji we/wy na pliku "a.txt": Błąd zapisu do
/// pliku. Przyczyna: No space left on device.
class EMFileError : public EMCodedError {
    EM_EXCEPTION_CLASS(EMFileError, EMCodedError)

    const TMFileIdentity& GetFile() const { return FFile; }
    /// Why the operation failed: the system's text of the inner system error, the text of an
    /// inner file error's code, another inner exception's message; "" without inner exception.
    AnsiString Cause() const;

    AnsiString JuvMessage() const override;
    AnsiString JuvDescription() const override;
    std::unique_ptr<EMException> Clone() const override;
    void Assign(const EMException* source) override;

    /// Raises the error; with a non-blank apiName its inner exception is the calling thread's
    /// last system error (EMWin32LastError). Call it right after the failed call.
    [[noreturn]] static void Generate(const TMFileIdentity* file, int code, std::string_view apiName);

protected:
    /// file: the file's identity, or none (no context lines); it is copied.
    EMFileError(const TMFileIdentity* file, int code, const Exception* inner = nullptr);

private:
    TMFileIdentity FFile;
};

/// A DDE client or server error ("DDE/C/" or "DDE/S/" + code + the DDE library error's name).
class EMDDEError : public EMCodedError {
    EM_EXCEPTION_CLASS(EMDDEError, EMCodedError)

    bool IsServer() const { return FServer; }
    unsigned GetDdeError() const { return FDdeError; }
    const AnsiString& GetVariable() const { return FVariable; }

    AnsiString JuvCode() const override;
    AnsiString JuvMessage() const override;
    AnsiString JuvDescription() const override;
    std::unique_ptr<EMException> Clone() const override;
    /// Copies the side, the code and the DDE error; the variable travels through Clone.
    void Assign(const EMException* source) override;

protected:
    /// ddeError: the DDE library's error value, 0 for none; variable: the item concerned, may be "".
    EMDDEError(bool server, int code, unsigned ddeError, const Exception* inner = nullptr,
               AnsiString variable = {});

private:
    bool FServer;
    unsigned FDdeError;
    AnsiString FVariable;
};

/// A serial-port error ("COM/" + code); its argument is the port's name.
class EMPortError : public EMArgumentError<EMPortError> {
    EM_EXCEPTION_CLASS(EMPortError, EMArgumentError<EMPortError>)

    const AnsiString& GetPortName() const { return GetArgument(); }

    AnsiString JuvDescription() const override;

    /// As EMFileError::Generate.
    [[noreturn]] static void Generate(int code, const AnsiString& portName, std::string_view apiName);

protected:
    EMPortError(int code, AnsiString portName, const Exception* inner = nullptr);
};

/// A worker-thread error ("THR/" + code).
class EMThreadError : public EMCodedError {
    EM_EXCEPTION_CLASS(EMThreadError, EMCodedError)

    std::unique_ptr<EMException> Clone() const override { return New(GetErrorCode()); }

    /// As EMFileError::Generate.
    [[noreturn]] static void Generate(int code, std::string_view apiName);

protected:
    explicit EMThreadError(int code, const Exception* inner = nullptr);
};

/// A folder dialog error ("FDLG/" + code).
class EMFolderDlgError : public EMCodedError {
    EM_EXCEPTION_CLASS(EMFolderDlgError, EMCodedError)

    std::unique_ptr<EMException> Clone() const override { return New(GetErrorCode()); }

protected:
    explicit EMFolderDlgError(int code, const Exception* inner = nullptr);
};
