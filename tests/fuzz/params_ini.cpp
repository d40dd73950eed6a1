// params.ini (the driver's "name=value" lines), read and asked for each name it holds, and the
// command line's parameters ("-driver=", "-mode=", "-dir=") taken from the same bytes split at
// NUL bytes.
#include <vector>

#include "FuzzInput.h"
#include "app/Tparams.h"
#include "app/Tstartparams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    Refusable([&] {
        TParams params(FuzzFile(in.Rest(), "params.ini"));
        TStrings* lines = params.GetList();
        for (int i = 0; i < lines->Count() && i < 64; ++i) {
            const AnsiString line = lines->Get(i);
            params.GetValue(line.substr(0, line.find('=')));
        }
        params.GetValue("");
    });

    std::vector<AnsiString> commandLine;
    while (!in.Rest().empty())
        commandLine.emplace_back(in.Part());
    GetDriverParam(commandLine);
    GetDirParam(commandLine);
    Refusable([&] { GetModeParam(commandLine); });
    return 0;
}
