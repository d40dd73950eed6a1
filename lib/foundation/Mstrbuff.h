#pragma once
// A text collected one character or one short piece at a time.

#include <cstring>

#include "platform/rtl/RtlObject.h"

/// Collects cp1250 text in a 64-character staging area that moves to the text only when it is
/// full and more characters follow, so the text grows in steps instead of per character. The
/// text cannot carry the zero character.
class TMStrBuffer {
public:
    TMStrBuffer() { Clear(); }

    /// Empties the buffer.
    void Clear();
    void AddChar(char c) { AddBuff(&c, 1); }
    void AddStr(const AnsiString& s) { AddBuff(s.data(), int(s.size())); }
    /// Appends n characters of `chars`; a negative n takes them up to the terminating zero.
    void AddBuff(const char* chars, int n);
    /// The collected text.
    AnsiString Data();

    /// The number of characters added since the last Clear.
    int Length = 0;

private:
    static constexpr int kStaging = 64;

    AnsiString FText;
    char FStaging[kStaging + 1] = {};
    int FStaged = 0;
};
