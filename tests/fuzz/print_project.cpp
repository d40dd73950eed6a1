// The print project file: the names of its entries, each band read, the whole project loaded,
// and (as the first byte asks) an entry deleted, which rewrites the file.
#include "FuzzInput.h"
#include "PrintFuzz.h"
#include "lib/print/Mprnband.h"
#include "platform/rtl/RtlStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    TMPrintProject project(nullptr);
    project.SetPath(FuzzFile(in.Rest(), "project.prj"));
    TStringList names;
    Refusable([&] { project.ReadBandNames(&names); });
    for (int i = 0; i < names.Count() && i < 16; ++i) {
        TMPrintBand band(nullptr);
        Refusable([&] { project.ReadBand(&band, names.Get(i), true); });
    }
    Refusable([&] { project.LoadAllBands(); });
    if ((mode & 1) && names.Count() > 0) {
        Refusable([&] { project.DeleteBand(names.Get(0)); });
        Refusable([&] { project.ReadBandNames(&names); });
    }
    return 0;
}
