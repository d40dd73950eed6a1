#pragma once
// The calling thread's last system error and the system's text for an error code. Error codes
// are errno values: after a failed POSIX call the caller stores errno with SetLastError.

#include <cstdint>

#include "platform/rtl/RtlObject.h"

constexpr uint32_t ERROR_SUCCESS = 0;

/// The last error stored on the calling thread; 0 until something is stored.
uint32_t GetLastError();
void SetLastError(uint32_t code);
/// Stores the current errno as the last error.
void SetLastErrorFromErrno();

/// The system's text for an error code, in cp1250, without a trailing line break.
AnsiString FormatSystemMessage(uint32_t code);
