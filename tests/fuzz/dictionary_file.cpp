// The translation dictionary's files in their three forms (open text, open text with Polish
// letters, scrambled), chosen by the first byte; every entry read is then decoded.
#include "FuzzInput.h"
#include "lib/data/MLgTools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    TMLgTools dictionary(nullptr);
    dictionary.SetFilePath(FuzzFile(in.Rest()));
    dictionary.SetFileFormat(static_cast<TMLgToolsFileFormat>(mode % 3));
    int error = 0;
    Refusable([&] { dictionary.LoadStringsFromFile(true, mode & 0x80, &error); });
    for (int i = 0; i < dictionary.GetStringCount(); ++i) {
        TMLgString e;
        dictionary.GetEncodedStringByIdx(
            i, e.Module, e.Id, e.ArgUsed, e.Dfm, e.Context, e.Status, e.OriginalText, e.TranslatedText);
        TMLgTools::DecodeString(e.OriginalText, i);
        TMLgTools::DecodeString(e.TranslatedText, -i);
    }
    return 0;
}
