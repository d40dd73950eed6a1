// Number text: the foundation's fixed-point and extended parsers (user and database forms) and
// the run-time's integer and float conversions; each value read is written back as text. The
// first byte chooses the decimals and whether a sign is allowed.
#include "FuzzInput.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const int decimals = mode % 13; // the text is outside input, the decimals are the caller's
    const bool allowNegative = mode & 0x80;
    const std::string_view text = in.Rest();

    Refusable([&] { TfTools::FromString(text, decimals, allowNegative).ToString(0, 12); });
    Refusable([&] { TxfTools::FromString(text, decimals, allowNegative).ToDBField(0, 12); });
    Refusable([&] { TfTools::FromDBField(text).ToDBField(decimals, 12); });
    Refusable([&] { TxfTools::FromDBField(text).ToString(0, decimals); });

    long double f = 0;
    if (TryStrToFloat(text, f))
        FloatToStr(f);
    if (TryStrToFloat(text, f, '.'))
        FloatToStr(f);
    int i = 0;
    TryStrToInt(text, i);
    int64_t i64 = 0;
    TryStrToInt64(text, i64);
    return 0;
}
