#include "lib/foundation/Mstrbuff.h"

#include <algorithm>

void TMStrBuffer::Clear()
{
    FText.clear();
    Length = 0;
    FStaging[0] = 0;
    FStaged = 0;
}

void TMStrBuffer::AddBuff(const char* chars, int n)
{
    if (!chars)
        return;
    if (n < 0)
        n = int(std::strlen(chars));
    while (n > 0) {
        const int k = std::min(n, kStaging - FStaged);
        if (k == 1)
            FStaging[FStaged] = *chars;
        else
            std::memcpy(FStaging + FStaged, chars, size_t(k));
        FStaged += k;
        Length += k;
        chars += k;
        n -= k;
        if (n > 0) {
            // The staging area is full and more follows: move it as a zero-terminated text.
            FStaging[kStaging] = 0;
            FText.append(FStaging);
            FStaged = 0;
        }
    }
}

AnsiString TMStrBuffer::Data()
{
    // The staged characters travel as a zero-terminated text, as a full staging area does.
    const size_t staged = strnlen(FStaging, size_t(FStaged));
    if (Length == FStaged)
        return AnsiString(FStaging, staged);
    FText.append(FStaging, staged);
    FStaged = 0;
    return FText;
}
