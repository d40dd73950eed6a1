// An enhanced metafile picture: read, drawn, copied and the copy drawn.
#include "MetafileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (LooksEnhanced(data, size))
        FuzzMetafile(data, size);
    return 0;
}
