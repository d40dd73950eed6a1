#pragma once
// The adapter's command line: -driver=NAME -mode=N -dir=FOLDER/. The process entry takes it once
// (TCommandLine) and hands it to the window; the readers look a value up in it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/RtlObject.h"

/// The operation of "-mode=". The drivers carry out -1, -2 and -5; 0 stands for a missing mode.
enum TDriverMode : int {
    dmNone = 0,
    dmTestConnection = -1,
    dmExport = -2,
    dmImport = -3,
    dmReceiptImport = -4,
    dmAutoExport = -5,
    dmAutoImport = -6,
};

/// The error that ends a run whose parameters (as the system gave them) hold a character cp1250
/// lacks; "" when every parameter converts.
AnsiString StartParamsError(const std::vector<std::string>& osParams);

/// The command line of the process, read once at its entry and handed on.
struct TCommandLine {
    /// The parameters after the program's name, in order, as the system gave them (UTF-8).
    std::vector<std::string> Os;
    /// The same as cp1250 texts; a character cp1250 lacks reads as "?" (Error tells).
    std::vector<AnsiString> Params;

    /// From the entry's argument vector, before anything else has seen it.
    static TCommandLine FromArgs(int argc, const char* const* argv);
    /// From cp1250 texts, as the command line would hold them without the program's name.
    static TCommandLine FromTexts(std::vector<AnsiString> params);
    /// StartParamsError of the parameters.
    AnsiString Error() const { return StartParamsError(Os); }
    /// The "-dir=" value as the system gave it, ending in "/" (unless empty): the folder of the
    /// run's own files, also when it has no cp1250 form.
    std::string OsDir() const;
};

/// The value after `key` (lower case, for example "-dir=") of the first parameter whose
/// lower-cased form begins with the key, as typed; "" when no parameter matches or the value is
/// empty. The walk stops at the first match.
AnsiString FindStartParam(const std::vector<AnsiString>& params, std::string_view key);

/// "-driver=": the driver name as typed, or "".
AnsiString GetDriverParam(const std::vector<AnsiString>& params);
/// "-mode=" as an integer; 0 when missing or empty. A value that is not an integer raises
/// EConvertError.
int GetModeParam(const std::vector<AnsiString>& params);
/// "-dir=": the folder, ending in "/" also when typed without it, used as a prefix of file names;
/// or "".
AnsiString GetDirParam(const std::vector<AnsiString>& params);
