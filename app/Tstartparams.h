#pragma once
// The adapter's command line: -driver=NAME -mode=N -dir=FOLDER/. The readers look at the process's
// parameters on every call; nothing is cached.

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

/// The process's parameters 1 to the parameter count, in order, as the system gave them (UTF-8;
/// the program's own name is not among them).
std::vector<std::string> GetProcessOsParams();
/// The same as cp1250 texts; a character cp1250 lacks reads as "?" (StartParamsError tells).
std::vector<AnsiString> GetProcessParams();
/// The error that ends a run whose parameters (as the system gave them) hold a character cp1250
/// lacks; "" when every parameter converts.
AnsiString StartParamsError(const std::vector<std::string>& osParams);

/// The value after `key` (lower case, for example "-dir=") of the first parameter whose
/// lower-cased form begins with the key, as typed; "" when no parameter matches or the value is
/// empty. The walk stops at the first match.
AnsiString FindStartParam(const std::vector<AnsiString>& params, std::string_view key);

/// "-driver=" of the process: the driver name as typed, or "".
AnsiString GetDriverParam();
AnsiString GetDriverParam(const std::vector<AnsiString>& params);
/// "-mode=" of the process as an integer; 0 when missing or empty. A value that is not an integer
/// raises EConvertError.
int GetModeParam();
int GetModeParam(const std::vector<AnsiString>& params);
/// "-dir=" of the process: the folder, used as a plain prefix of file names (it is expected to end
/// with "/"), or "".
AnsiString GetDirParam();
AnsiString GetDirParam(const std::vector<AnsiString>& params);
