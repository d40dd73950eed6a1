// The run log and result.dat.
#include "app/RunFiles.h"

#include <sys/stat.h>

#include <cerrno>

#include "app/AdapterProcess.h"
#include "app/Ltools_result.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlText.h"
#include "platform/win/WinError.h"

void TRunLog::Add(const AnsiString& text, const AnsiString& status) { FLines.push_back({text, status}); }

void TRunLog::UpdateLast(const AnsiString& text, const AnsiString& status)
{
    if (FLines.empty())
        Add(text, status);
    else
        FLines.back() = {text, status};
}

std::vector<AnsiString> TRunLog::Lines() const
{
    std::vector<AnsiString> lines;
    lines.reserve(FLines.size());
    for (const TLine& line : FLines)
        lines.push_back(Format("%-100s%-15s", line.text, line.status));
    return lines;
}

namespace {

// A warning of the file replacements as the run log tells it: the file and the cause.
AnsiString WarningLine(const TFileWarning& warning)
{
    const AnsiString file = "\"" + FromOsPath(warning.osName) + "\"";
    const AnsiString cause = FormatSystemMessage(uint32_t(warning.error));
    switch (warning.kind) {
    case TFileWarning::OwnerNotKept:
        return "Nie można zachować właściciela pliku " + file + ": " + cause;
    case TFileWarning::GroupNotKept:
        return "Nie można zachować grupy pliku " + file + ": " + cause;
    case TFileWarning::NotSynced:
        break;
    }
    return "Plik " + file + " zapisano, lecz nie można go utrwalić na dysku: " + cause;
}

// result.dat in `osDir` holding `msg`; with `dropOld` an older result.dat goes when the new one
// cannot take its place.
bool PutResult(const std::string& osDir, const AnsiString& msg, bool dropOld, AnsiString& error)
{
    const std::string path = osDir + "result.dat";
    AnsiString text;
    AddResultLine(text, msg);
    if (IsWritten(ReplaceFileOs(path, text, dropOld)))
        return true;
    const int cause = errno;
    error = "Nie można zapisać wyniku do pliku \"" + FromOsPath(path) + "\": " + FormatSystemMessage(uint32_t(cause));
    return false;
}

} // namespace

void TRunLog::Write(const std::string& osDir, const AnsiString& paragraph) const
{
    try {
        const TdtTools now;
        AnsiString text;
        AddResultLine(text, "--- [KOMUNIKACJA Z DNIA: " + now.ToString(TdtTools::fmt4YDateTime) + "] ---");
        for (const AnsiString& line : Lines())
            AddResultLine(text, line);
        for (const TFileWarning& warning : TakeFileWarnings())
            AddResultLine(text, WarningLine(warning));
        if (!paragraph.empty())
            AddResultLine(text, paragraph);
        const std::string folder = osDir + "Log";
        ForceDirectoriesOs(folder);
        // Every run log has a new name: the new files that killed runs left beside theirs are
        // looked for by the family's name.
        RemoveStaleTemporariesOf(folder, "log_", ".log");
        // A run log that cannot be written changes nothing about the run: no message, the same
        // exit code (the replacement leaves no half-written log behind).
        (void)ReplaceFileOs(folder + "/log_" + ToOsPath(now.ToString(TdtTools::fmtDateTimeCompressed)) + ".log",
                            text);
    } catch (...) {
        // Likewise for a failure that raises.
    }
}

// The launcher puts the same line into result.dat before the adapter has started.
const AnsiString UnfinishedRunText(UnfinishedResultLine, sizeof UnfinishedResultLine - 3);

bool WriteResult(const std::string& osDir, const AnsiString& msg, AnsiString& error)
{
    // The result.dat there is this run's "not finished" one: it stays when the result cannot
    // take its place.
    return PutResult(osDir, msg, false, error);
}

bool WriteUnfinishedResult(const std::string& osDir, AnsiString& error)
{
    // An earlier run's result must not stand for this run: it goes when this one cannot be
    // written.
    if (PutResult(osDir, UnfinishedRunText, true, error))
        return true;
    struct stat st;
    return ::stat((osDir + "result.dat").c_str(), &st) != 0 || !S_ISREG(st.st_mode);
}
