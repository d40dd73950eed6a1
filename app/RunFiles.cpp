// The run log and result.dat.
#include "app/RunFiles.h"

#include "app/Ltools_result.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlText.h"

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

void TRunLog::Write(const std::string& osDir, const AnsiString& paragraph) const
{
    try {
        const TdtTools now;
        AnsiString text;
        AddResultLine(text, "--- [KOMUNIKACJA Z DNIA: " + now.ToString(TdtTools::fmt4YDateTime) + "] ---");
        for (const AnsiString& line : Lines())
            AddResultLine(text, line);
        if (!paragraph.empty())
            AddResultLine(text, paragraph);
        const std::string folder = osDir + "Log";
        ForceDirectoriesOs(folder);
        ReplaceFileOs(folder + "/log_" + ToOsPath(now.ToString(TdtTools::fmtDateTimeCompressed)) + ".log", text);
    } catch (...) {
        // A run log that cannot be written changes nothing about the run.
    }
}

void WriteResult(const std::string& osDir, const AnsiString& msg)
{
    try {
        AnsiString text;
        AddResultLine(text, msg);
        ReplaceFileOs(osDir + "result.dat", text, true);
    } catch (...) {
        // The run ends with its exit code all the same.
    }
}
