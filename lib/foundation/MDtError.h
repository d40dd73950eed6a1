#pragma once
// The error class of the data units: fields, record sets, backup archive, database access.
//     throw EMDataError::Create(code, argument);    // argument: the detail the code's text names, or ""

#include "lib/foundation/Juverror.h"

/// Data error: "DT/" + code, a fixed short message and a text per code with the argument put in.
class EMDataError : public EMArgumentError<EMDataError> {
    EM_EXCEPTION_CLASS(EMDataError, EMArgumentError<EMDataError>)

protected:
    EMDataError(int code, AnsiString argument, const Exception* inner = nullptr);
};
