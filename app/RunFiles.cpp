// The run log and result.dat.
#include "app/RunFiles.h"

#include <sys/stat.h>

#include <cerrno>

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

const char* const UnfinishedRunText = "Operacja nie została dokończona: adapter zakończył pracę przed zapisaniem wyniku";

bool WriteResult(const std::string& osDir, const AnsiString& msg, AnsiString& error)
{
    const std::string path = osDir + "result.dat";
    AnsiString text;
    AddResultLine(text, msg);
    // When only the folder's sync after the rename failed, the new result is in place: it is
    // what the back office reads, though a crash might still take it back.
    bool placed = false;
    if (ReplaceFileOs(path, text, true, &placed) || placed)
        return true;
    const int cause = errno;
    error = "Nie można zapisać wyniku do pliku \"" + FromOsPath(path) + "\": " + FormatSystemMessage(uint32_t(cause));
    return false;
}

bool WriteUnfinishedResult(const std::string& osDir, AnsiString& error)
{
    if (WriteResult(osDir, UnfinishedRunText, error))
        return true;
    struct stat st;
    return ::stat((osDir + "result.dat").c_str(), &st) != 0 || !S_ISREG(st.st_mode);
}
