// Reading a text file in pieces that end where a line begins.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/foundation/Ucstfile.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlText.h"

TMTextBlocks::TMTextBlocks(const TMFile& file, size_t blockSize, size_t maxLine)
    : FFile(file), FBlockSize(std::clamp<size_t>(blockSize, 1, INT32_MAX)), FMaxLine(maxLine), FCapacity(FBlockSize)
{
    FBuffer.reset(new char[FCapacity]);
}

// Weak, so that a test build can put the borders between pieces anywhere.
__attribute__((weak)) size_t TMTextBlocks::DefaultBlockSize() { return size_t(256) << 10; }

const char* TMTextBlocks::FindBreak(const char* p, const char* end)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor has the vector compare.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                         _mm_cmpeq_epi8(v, nul));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(hit)))
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: a byte of x is zero where the text has the byte looked for. The
        // lowest flagged byte is always a true match.
        constexpr uint64_t ones = 0x0101010101010101ULL;
        constexpr uint64_t highs = 0x8080808080808080ULL;
        auto zeroBytes = [](uint64_t x) { return (x - ones) & ~x & highs; };
        while (end - p >= 8) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            const uint64_t m = zeroBytes(v) | zeroBytes(v ^ (ones * '\r')) | zeroBytes(v ^ (ones * '\n'));
            if (m)
                return p + (std::countr_zero(m) >> 3);
            p += 8;
        }
    }
    while (p < end && !IsBreak(*p))
        ++p;
    return p;
}

void TMTextBlocks::WalkLines()
{
    const char* const base = FBuffer.get();
    const char* const end = base + FEnd;
    for (;;) {
        const char* p = FindBreak(base + FLineStart, end);
        if (p == end)
            return;
        // The line's breaks: each ends a line, except an LF right after a CR.
        uint64_t ends = 0;
        for (; p < end && IsBreak(*p); ++p)
            if (!(*p == '\n' && p > base && p[-1] == '\r'))
                ++ends;
        if (p == end)
            return; // the run of breaks may go on in the next block
        if (FMaxLine && size_t(p - base) - FLineStart > FMaxLine)
            FailLongLine();
        FLineStart = size_t(p - base);
        FLines += ends;
    }
}

void TMTextBlocks::FailLongLine() const
{
    throw EReadError("Line " + IntToStr(int64_t(FLines + 1)) + " of file \"" + FFile.GetPath() + "\" is longer than "
                     + IntToStr(int64_t(FMaxLine)) + " bytes (with the line breaks after it); the file is not read.");
}

bool TMTextBlocks::Next(std::string_view& piece, bool& last)
{
    if (FDone)
        return false;
    for (;;) {
        WalkLines();
        // What follows the last line found cannot get shorter: past the limit it fails now.
        if (FMaxLine && FEnd - FLineStart > FMaxLine)
            FailLongLine();
        char* base = FBuffer.get();
        if (FEof) {
            piece = std::string_view(base + FStart, FEnd - FStart);
            FStart = FLineStart = FEnd;
            FDone = true;
            last = true;
            return true;
        }
        if (FLineStart > FStart) {
            piece = std::string_view(base + FStart, FLineStart - FStart);
            FStart = FLineStart;
            last = false;
            return true;
        }
        // Room for the next block: what is not handed out moves to the front, and the buffer
        // grows when a line does not leave room for half a block.
        if (FStart > 0) {
            std::memmove(base, base + FStart, FEnd - FStart);
            FEnd -= FStart;
            FLineStart -= FStart;
            FStart = 0;
        }
        if (FCapacity - FEnd < (FBlockSize + 1) / 2) {
            const size_t capacity = std::max(FCapacity * 2, FEnd + FBlockSize);
            std::unique_ptr<char[]> grown(new char[capacity]);
            std::memcpy(grown.get(), base, FEnd);
            FBuffer = std::move(grown);
            FCapacity = capacity;
            base = FBuffer.get();
        }
        const size_t want = std::min({FCapacity - FEnd, FBlockSize, size_t(INT32_MAX)});
        const int got = FFile.Read(base + FEnd, int(want));
        FEnd += size_t(got);
        // The file's Read comes back short only at the end of the file.
        if (size_t(got) < want)
            FEof = true;
    }
}
