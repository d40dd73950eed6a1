#pragma once
// The error class of the library's window and grid controls.
//     throw EMCtrlsError::Create(code, argument);    // argument: the detail the code's text names, or ""

#include "lib/foundation/Juverror.h"

/// Control error: "CTRLS/" + code, a fixed short message and a text per code with the argument put in.
class EMCtrlsError : public EMException {
    EM_EXCEPTION_CLASS(EMCtrlsError, EMException)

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
    EMCtrlsError(int code, AnsiString argument, const Exception* inner = nullptr);

private:
    int FCode;
    AnsiString FArgument;
};
