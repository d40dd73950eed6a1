#pragma once
// The error class of the print and report engine.
//     throw EMPrintError::Create(code, argument);    // argument: the detail the code's text names, or ""

#include "lib/foundation/Juverror.h"

/// Print error: "PRN/" + code, a fixed short message and a text per code with the argument put in.
class EMPrintError : public EMArgumentError<EMPrintError> {
    EM_EXCEPTION_CLASS(EMPrintError, EMArgumentError<EMPrintError>)

protected:
    EMPrintError(int code, AnsiString argument, const Exception* inner = nullptr);
};
