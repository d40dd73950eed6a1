#pragma once
// The name rule that the named collection items of the controls share (status buttons,
// named pictures): trimmed, letters, digits and "_", no leading digit, unique ignoring case.

#include "platform/rtl/RtlObject.h"

namespace ctrl_names {

/// The trimmed name; raises EMCtrlsError `codeIllegal` or `codeDigit` with the untrimmed name.
AnsiString ValidateName(const AnsiString& name, int codeIllegal, int codeDigit);
/// Trimmed, compared ignoring case; an empty name matches nothing.
bool IsTheSameName(const AnsiString& a, const AnsiString& b);

} // namespace ctrl_names
