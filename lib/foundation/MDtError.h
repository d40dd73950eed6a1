#pragma once
// The error class of the data units: fields, record sets, backup archive, database access.
//     throw EMDataError::Create(code, argument);    // argument: the detail the code's text names, or ""

#include "lib/foundation/Juverror.h"

/// Data error: "DT/" + code, a fixed short message and a text per code with the argument put in.
class EMDataError : public EMException {
    EM_EXCEPTION_CLASS(EMDataError, EMException)

    int GetErrorCode() const { return FCode; }
    const AnsiString& GetArgument() const { return FArgument; }

    int JuvIcon() const override;
    AnsiString JuvCode() const override;
    AnsiString JuvMessage() const override;
    /// The code's text in the current language; "" for a code without one.
    AnsiString JuvDescription() const override;
    std::unique_ptr<EMException> Clone() const override;
    void Assign(const EMException* source) override;

protected:
    EMDataError(int code, AnsiString argument, const Exception* inner = nullptr);

private:
    int FCode;
    AnsiString FArgument;
};
