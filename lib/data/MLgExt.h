#pragma once
// The translation look-up: texts come from a host function as encoded texts of the dictionary's
// text language and are decoded for the caller.

#include <cstdint>
#include <memory>

#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlText.h"
#include "platform/rtl/RtlThreads.h"

/// The host's answer to a look-up: writes at most `size` bytes of the encoded text of (module,
/// id) into `buffer` (no terminating zero needed) and returns the text's full length, which may
/// exceed `size`, or a negative number when it has no such text. Module and id are
/// zero-terminated and already in id form (A-Z, a-z, 0-9, "_", no leading digit). It must be
/// callable from every thread that looks texts up.
using TMLgExtToolsCallback = int32_t (*)(char* buffer, int32_t size, const char* module, const char* id);

/// The look-up object a program hands to its code. One thread at a time uses its host function
/// and buffer.
class TMLgExtTools : public TComponent {
    RTL_CLASS(TMLgExtTools, TComponent)
    /// `owner` (may be null) takes the object over; `callback` may be null (nothing is found).
    TMLgExtTools(TComponent* owner, TMLgExtToolsCallback callback);
    ~TMLgExtTools() override;

    /// Asks the host for (module, id), both normalised first. True with the encoded text, or
    /// false with `text` empty. An exception of the host reaches the caller.
    bool GetExternalEncodedString(const AnsiString& module, const AnsiString& id, AnsiString& text);
    bool FindEncodedString(AnsiString& text, const AnsiString& module, const AnsiString& id);

    /// The text to show: the host's text decoded for `arg`, or `defaultText` exactly as given
    /// when `tools` is null or the host has no such text. `tools` is borrowed.
    static WideString GetString(TMLgExtTools* tools, const AnsiString& module, const AnsiString& id, int arg,
        const WideString& defaultText);
    /// The same for a cp1250 default text: without `tools` (or without the host's text) the
    /// default comes back byte for byte; a host's text is converted to cp1250.
    static AnsiString GetString(TMLgExtTools* tools, const AnsiString& module, const AnsiString& id, int arg,
        const AnsiString& defaultText);

private:
    TCriticalSection FLock;
    TMLgExtToolsCallback FCallback;
    std::unique_ptr<char[]> FBuffer; // FBufferSize + 1 bytes once allocated
    int32_t FBufferSize = 0;
};
