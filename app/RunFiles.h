#pragma once
// The run's own files in the -dir= folder: the run log Log/log_<time stamp>.log and result.dat,
// which the back office reads with the exit code. result.dat says "not finished" from the start
// of a run; the window writes both when its run ends (result.dat first), and so does a start that
// failed before there was a window.

#include <string>
#include <vector>

#include "platform/rtl/RtlObject.h"

/// The lines of a run's progress as the window shows them (a text and a status each), kept for
/// the run log.
class TRunLog {
public:
    /// A new last line.
    void Add(const AnsiString& text, const AnsiString& status);
    /// Replaces the last line, or adds one when there is none.
    void UpdateLast(const AnsiString& text, const AnsiString& status);
    /// The lines as the log holds them: "%-100s%-15s" of text and status (longer texts whole).
    std::vector<AnsiString> Lines() const;
    /// Writes the run log into `osDir`Log (created when missing): the header line with the
    /// current time, the lines, a line for each file warning of the process (TakeFileWarnings:
    /// an owner or group a replaced file could not keep, a folder sync that failed) and the
    /// paragraph when there is one. New files that killed runs left beside their run logs are
    /// removed first. Failures are swallowed.
    void Write(const std::string& osDir, const AnsiString& paragraph) const;

private:
    struct TLine {
        AnsiString text, status;
    };
    std::vector<TLine> FLines;
};

/// result.dat in `osDir`: one line, replaced in one step and synced to the disk (a result that
/// took its place but whose folder could not be synced counts as written, and the run log tells
/// the sync's failure). When it cannot be written, the result.dat there stays: the run's own
/// UnfinishedRunText. Answers false with `error` naming the file and the cause; raises nothing.
bool WriteResult(const std::string& osDir, const AnsiString& msg, AnsiString& error);

/// What result.dat says from the start of a run until the run writes its own result: a run that
/// ends before (killed, a power cut) leaves this failure, never an earlier run's result
/// ("Operacja nie została dokończona: adapter zakończył pracę przed zapisaniem wyniku").
extern const AnsiString UnfinishedRunText;
/// Writes UnfinishedRunText to result.dat in `osDir` (as WriteResult); when that fails, an older
/// result.dat is removed, so that no earlier run's result (an empty one meaning success) stands
/// for this run. When that fails too, answers false
/// (with `error`) only while a file the back office would read as a result still stands there:
/// nothing there, or no file there (a folder), is no earlier result.
bool WriteUnfinishedResult(const std::string& osDir, AnsiString& error);
