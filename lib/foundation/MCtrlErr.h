#pragma once
// The error class of the library's window and grid controls.
//     throw EMCtrlsError::Create(code, argument);    // argument: the detail the code's text names, or ""

#include "lib/foundation/Juverror.h"

/// Control error: "CTRLS/" + code, a fixed short message and a text per code with the argument put in.
class EMCtrlsError : public EMArgumentError<EMCtrlsError> {
    EM_EXCEPTION_CLASS(EMCtrlsError, EMArgumentError<EMCtrlsError>)

protected:
    EMCtrlsError(int code, AnsiString argument, const Exception* inner = nullptr);
};
