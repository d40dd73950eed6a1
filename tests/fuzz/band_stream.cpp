// A print band's component stream (the entries of a project file), read into an empty band; a
// band that was read is also laid out, written back and read again.
#include "FuzzInput.h"
#include "PrintFuzz.h"
#include "lib/print/Mprnband.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const AnsiString stream(reinterpret_cast<const char*>(data), size);
    TMPrintBand band(nullptr);
    bool read = false;
    Refusable([&] {
        band.ReadComponent(stream);
        read = true;
    });
    if (read) {
        const AnsiString again = band.WriteComponent();
        TMPrintBand copy(nullptr);
        copy.ReadComponent(again);
    }
    return 0;
}
