#pragma once
// The error class of the print and report engine.
//     throw EMPrintError::Create(code, argument);    // argument: the detail the code's text names, or ""

#include "lib/foundation/Juverror.h"

/// Print error: "PRN/" + code, a fixed short message and a text per code with the argument put in.
class EMPrintError : public EMException {
    EM_EXCEPTION_CLASS(EMPrintError, EMException)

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
    EMPrintError(int code, AnsiString argument, const Exception* inner = nullptr);

private:
    int FCode;
    AnsiString FArgument;
};
