// barcodes.ini, the layouts of weighed-goods barcodes: the file is read as the driver reads it,
// then a code (the bytes before the first NUL) and a code made of each layout's own digits are
// taken apart with it.
#include "FuzzInput.h"
#include "app/Tparams.h"
#include "app/Wazony.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const AnsiString code(in.Part());
    Refusable([&] {
        TParams file(FuzzFile(in.Rest(), "barcodes.ini"));
        TStrings* layouts = file.GetList();
        TKodWazony barcode(layouts);
        Refusable([&] { barcode.Parse(code); });
        for (int i = 0; i < layouts->Count() && i < 32; ++i) {
            AnsiString own = layouts->Get(i).substr(0, 13);
            for (char& c : own)
                if (c < '0' || c > '9')
                    c = '7';
            Refusable([&] { barcode.Parse(own, nullptr, layouts); });
        }
    });
    return 0;
}
