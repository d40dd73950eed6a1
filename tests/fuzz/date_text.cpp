// Date and time text: the foundation's parser of every date-time form, and the run-time's locale
// date and time parsing under it. The first byte chooses the form.
#include "FuzzInput.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlDateTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const auto format = static_cast<TdtTools::TdtFormat>(in.Byte() % 15);
    const std::string_view text = in.Rest();
    Refusable([&] { TdtTools::FromString(text, format); });
    TDateTime value = 0;
    TryStrToDate(text, value);
    TryStrToTime(text, value);
    TryStrToDateTime(text, value);
    return 0;
}
