#include "app/Tstartparams.h"

#include <fstream>
#include <iterator>

#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlText.h"

std::vector<std::string> GetProcessOsParams()
{
    // The kernel keeps the program's argument vector, NUL-separated, as it was started.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> params;
    size_t start = 0;
    bool first = true;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        if (!first)
            params.push_back(all.substr(start, end - start));
        first = false;
        start = end + 1;
    }
    return params;
}

std::vector<AnsiString> GetProcessParams()
{
    std::vector<AnsiString> params;
    for (const std::string& os : GetProcessOsParams()) {
        AnsiString text;
        TryFromOsText(os, text);
        params.push_back(text);
    }
    return params;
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
    return FindStartParam(params, "-dir=");
}

AnsiString GetDriverParam() { return GetDriverParam(GetProcessParams()); }
int GetModeParam() { return GetModeParam(GetProcessParams()); }
AnsiString GetDirParam() { return GetDirParam(GetProcessParams()); }
