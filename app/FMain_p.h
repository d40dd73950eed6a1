#pragma once
// The run's own files, result.dat and the run log: written by the window when its run ends and
// by a start that failed before there was a window.

#include <string>
#include <vector>

#include "platform/rtl/RtlStrings.h"

/// The line that leads a failed operation's error in the window and in the run log.
AnsiString ErrorParagraph(int mode);

/// The run log in `osDir`/Log: the header line, `lines` and the paragraph when there is one; the
/// Log folder is created when missing. Failures are swallowed.
void WriteRunLog(const std::string& osDir, const std::vector<AnsiString>& lines, const AnsiString& paragraph);

/// result.dat in `osDir`: one line. When it cannot be written, an older result.dat is removed, so
/// that no earlier run's result (an empty one meaning success) stands for this run.
void WriteResult(const std::string& osDir, const AnsiString& msg);
