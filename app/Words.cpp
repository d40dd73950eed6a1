#include "app/Words.h"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int TLJWords::Split(std::string_view text)
{
    Error = false;
    FText.assign(text);
    FWords.clear();
    // Fields are short, so the separators are found sixteen bytes at a time where the processor
    // has the vector compare, not with a search call per field.
    const char* const p = FText.data();
    const size_t n = FText.size();
    size_t start = 0;
    auto field = [&](size_t at) {
        FWords.push_back({start, at - start});
        start = at + 1;
    };
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i separator = _mm_set1_epi8(Separator);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, separator))); mask; mask &= mask - 1)
            field(i + size_t(std::countr_zero(mask)));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == Separator)
            field(i);
    if (start < n)
        FWords.push_back({start, n - start});
    FCount = int(FWords.size());
    return FCount;
}

std::string_view TLJWords::View(int i)
{
    if (i < 0)
        return {};
    if (i >= FCount) {
        Error = true;
        return {};
    }
    const TSpan& span = FWords[size_t(i)];
    return std::string_view(FText).substr(span.Start, span.Size);
}

AnsiString TLJWords::Get(int i)
{
    return AnsiString(View(i));
}

int TLJWords::Count() const { return FCount; }
