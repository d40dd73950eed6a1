/*
 * Splits the process arguments into two lists of equal length and order, Os with the raw strings
 * and Params with their cp1250 form, and finds values in them by key prefix. The readers for
 * driver, mode and folder share one lookup, FindStartParam, which keeps no state.
 */
#include "app/Tstartparams.h"

#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlText.h"

TCommandLine TCommandLine::FromArgs(int argc, const char* const* argv)
{
    TCommandLine line;
    for (int i = 1; i < argc; ++i) {
        line.Os.emplace_back(argv[i]);
        AnsiString text;
        // The text is stored whether or not it converts, so Params[i] belongs to Os[i]; Error
        // converts Os again to find a failure.
        TryFromOsText(argv[i], text);
        line.Params.push_back(text);
    }
    return line;
}

TCommandLine TCommandLine::FromTexts(std::vector<AnsiString> params)
{
    TCommandLine line;
    // Os has to be filled before the move below takes the texts out of params.
    for (const AnsiString& text : params)
        line.Os.push_back(ToOsPath(text));
    line.Params = std::move(params);
    return line;
}

std::string TCommandLine::OsDir() const
{
    return IncludeTrailingPathDelimiter(FindStartParam(std::vector<AnsiString>(Os.begin(), Os.end()), "-dir="));
}

AnsiString StartParamsError(const std::vector<std::string>& osParams)
{
    for (const std::string& os : osParams) {
        AnsiString text;
        if (!TryFromOsText(os, text))
            return "Parametr wywołania zawiera znaki spoza strony kodowej 1250: " + text;
    }
    return AnsiString();
}

AnsiString FindStartParam(const std::vector<AnsiString>& params, std::string_view key)
{
    for (const AnsiString& param : params) {
        // Only a copy is lower-cased for the comparison: "-DIR=C:/Out" with the key "-dir=" gives
        // "C:/Out".
        if (AnsiLowerCase(param).starts_with(key))
            return param.substr(key.size());
    }
    return AnsiString();
}

AnsiString GetDriverParam(const std::vector<AnsiString>& params)
{
    return FindStartParam(params, "-driver=");
}

int GetModeParam(const std::vector<AnsiString>& params)
{
    const AnsiString value = FindStartParam(params, "-mode=");
    return value.empty() ? 0 : StrToInt(value);
}

AnsiString GetDirParam(const std::vector<AnsiString>& params)
{
    // A folder is a folder with or without its trailing "/": the files are named inside it.
    return IncludeTrailingPathDelimiter(FindStartParam(params, "-dir="));
}

