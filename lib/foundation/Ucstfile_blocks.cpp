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
    const char* p = base + FScan;
    while (p < end) {
        if (!FTaken && !IsBreak(*p)) {
            // Within a line: only its own bytes count toward the limit.
            p = FindBreak(p, end);
            if (FMaxLine && size_t(p - base) - FMark > FMaxLine)
                Fail(FLines + 1, "is longer than", "bytes");
            continue;
        }
        const char c = *p;
        if (!IsBreak(c)) {
            // The run of breaks is over: a line begins here.
            FTaken = 0;
            FCut = FMark = size_t(p - base);
            FNulRun = 0;
            FPrevCr = false;
            continue;
        }
        // A break takes each of CR, LF and NUL at most once, as ReadLine with CR LF delimiters
        // does; a byte it has taken already begins the next break, of an empty line. A piece may
        // end there, except between a CR and an LF, which the string list's reading pairs.
        const unsigned bit = c == '\r' ? 1u : c == '\n' ? 2u : 4u;
        if (!FTaken) {
            FRunLine = FLines + 1;
            FMark = size_t(p - base);
            FTaken = bit;
        } else if (FTaken & bit) {
            if (!(FPrevCr && c == '\n'))
                FCut = FMark = size_t(p - base);
            FTaken = bit;
        } else {
            FTaken |= bit;
        }
        // Line ends as the string list counts them: each break byte but an LF after a CR.
        if (!(FPrevCr && c == '\n'))
            ++FLines;
        FPrevCr = c == '\r';
        FNulRun = c == '\0' ? FNulRun + 1 : 0;
        ++p;
        if (FMaxLine && FNulRun > FMaxLine)
            Fail(FRunLine, "is followed by more than", "NUL bytes");
        if (FMaxLine && size_t(p - base) - FMark > FMaxLine)
            Fail(FRunLine, "is followed by more than", "bytes of LF CR line breaks");
    }
    FScan = size_t(p - base);
}

void TMTextBlocks::Fail(uint64_t line, const char* before, const char* after) const
{
    throw EReadError("Line " + IntToStr(int64_t(line)) + " of file \"" + FFile.GetPath() + "\" " + before + " "
                     + IntToStr(int64_t(FMaxLine)) + " " + after + "; the file is not read.");
}

bool TMTextBlocks::Next(std::string_view& piece, bool& last)
{
    if (FDone)
        return false;
    for (;;) {
        WalkLines();
        char* base = FBuffer.get();
        if (FEof) {
            piece = std::string_view(base + FStart, FEnd - FStart);
            FStart = FEnd;
            FDone = true;
            last = true;
            return true;
        }
        if (FCut > FStart) {
            piece = std::string_view(base + FStart, FCut - FStart);
            FStart = FCut;
            last = false;
            return true;
        }
        // Room for the next block: what is not handed out moves to the front, and the buffer
        // grows when a line (and the breaks after it) does not leave room for half a block.
        if (FStart > 0) {
            std::memmove(base, base + FStart, FEnd - FStart);
            FEnd -= FStart;
            FScan -= FStart;
            FCut -= FStart;
            FMark -= FStart;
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
