// The translation look-up through a host function.

#include "lib/data/MLgExt.h"

#include <cstring>

#include "lib/data/MLgTools.h"

namespace {
constexpr int32_t kFirstBufferSize = 1024;
}

TMLgExtTools::TMLgExtTools(TComponent* owner, TMLgExtToolsCallback callback)
    : TComponent(owner)
    , FCallback(callback)
{
}

TMLgExtTools::~TMLgExtTools() = default;

bool TMLgExtTools::GetExternalEncodedString(const AnsiString& module, const AnsiString& id, AnsiString& text)
{
    const AnsiString m = TMLgTools::ValidateId(module);
    const AnsiString i = TMLgTools::ValidateId(id);
    text.clear();
    TCriticalSectionGuard guard(FLock);
    if (!FCallback)
        return false;
    if (!FBuffer) {
        FBuffer = std::make_unique<char[]>(size_t(kFirstBufferSize) + 1);
        FBufferSize = kFirstBufferSize;
    }
    // The buffer is cleared before each call, so that bytes a host leaves unwritten read as the
    // end of the text rather than as what an earlier answer left there.
    std::memset(FBuffer.get(), 0, size_t(FBufferSize) + 1);
    const int32_t n = FCallback(FBuffer.get(), FBufferSize, m.c_str(), i.c_str());
    if (n < 0)
        return false;
    if (n > FBufferSize) {
        FBuffer.reset();
        FBufferSize = 0;
        FBuffer = std::make_unique<char[]>(size_t(n) + 1); // zero-filled
        FBufferSize = n;
        // A host that lost the text between the two calls has none.
        if (FCallback(FBuffer.get(), FBufferSize, m.c_str(), i.c_str()) < 0)
            return false;
    }
    FBuffer[size_t(n)] = '\0';
    text.assign(FBuffer.get(), strnlen(FBuffer.get(), size_t(n)));
    return true;
}

bool TMLgExtTools::FindEncodedString(AnsiString& text, const AnsiString& module, const AnsiString& id)
{
    return GetExternalEncodedString(TMLgTools::ValidateId(module), TMLgTools::ValidateId(id), text);
}

WideString TMLgExtTools::GetString(TMLgExtTools* tools, const AnsiString& module, const AnsiString& id,
    int arg, const WideString& defaultText)
{
    if (!tools)
        return defaultText;
    AnsiString text;
    if (tools->FindEncodedString(text, module, id))
        return TMLgTools::DecodeString(text, arg);
    return defaultText;
}

AnsiString TMLgExtTools::GetString(TMLgExtTools* tools, const AnsiString& module, const AnsiString& id,
    int arg, const AnsiString& defaultText)
{
    if (!tools)
        return defaultText;
    AnsiString text;
    if (tools->FindEncodedString(text, module, id))
        return WideToAnsi(TMLgTools::DecodeString(text, arg));
    return defaultText;
}
