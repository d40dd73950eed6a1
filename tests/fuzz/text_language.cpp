// The dictionary's text language: escapes, "\ARG" and the conditional blocks with their
// whole-number formulas. The first four bytes are the argument.
#include <cstring>

#include "FuzzInput.h"
#include "lib/data/MLgTools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int32_t arg = 0;
    if (size >= 4) {
        std::memcpy(&arg, data, 4);
        data += 4;
        size -= 4;
    }
    const AnsiString text(reinterpret_cast<const char*>(data), size);
    TMLgTools::DecodeString(text, arg);
    TMLgTools::ComputeFormula(text, arg);
    TMLgTools::MakePLCharsAnsiInEncodedStr(text);
    AnsiString module, id, context;
    bool argUsed = false, dfm = false;
    TMLgToolsStringStatus status = mlgssN;
    TMLgTools::DecodeStringHeader(module, id, argUsed, dfm, status, context, text);
    return 0;
}
