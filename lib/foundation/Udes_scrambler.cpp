// The keyed byte-stream scrambler.
#include "lib/foundation/Udes.h"

#include <cstring>
#include <mutex>

namespace {

// The fixed values below shape every key stream: data scrambled with one set of them is read
// back only with the same set, so they never change.
const uint8_t kDefaultSeed[64] = {
    0x17, 0x7e, 0xdf, 0xe7, 0x06, 0x27, 0xaf, 0x91, 0x1b, 0xea, 0x96, 0xce, 0xcd, 0x29, 0x60, 0xc9,
    0x70, 0xf8, 0x7d, 0x2d, 0xe5, 0xca, 0xd3, 0x6b, 0xec, 0x27, 0xfa, 0x74, 0xa8, 0x0c, 0xa0, 0x73,
    0xbe, 0x2e, 0x7e, 0x5b, 0x6f, 0x1b, 0x75, 0x21, 0xef, 0x4f, 0x6d, 0x78, 0x38, 0x20, 0x6c, 0x0e,
    0x21, 0x26, 0x73, 0x5e, 0xf4, 0x81, 0xfc, 0xd6, 0x58, 0x3c, 0x4d, 0xab, 0xcd, 0x01, 0x2a, 0x49};

// Which four of a group's eight key bytes make each of the group's four table bytes. Each
// selection mixes an odd number of even and of odd indexes, so that keys repeating with a period
// of two or four still reach the table (a one-character key cancels out in any selection).
const int kSelections[4][4] = {{0, 1, 3, 5}, {1, 2, 4, 6}, {2, 3, 5, 7}, {0, 4, 5, 6}};

// Per place, bit g: complement the combination for group g.
const uint16_t kComplement[4] = {0xA5C3, 0x3C5A, 0x96E1, 0x0F69};

// Lag B of 63 reads the oldest entry, so every seeded entry but the first written one is used.
constexpr int kLagA = 31;
constexpr int kLagB = 63;

std::mutex gSeedLock;
AnsiString& Seed()
{
    static AnsiString seed(reinterpret_cast<const char*>(kDefaultSeed), sizeof kDefaultSeed);
    return seed;
}

} // namespace

AnsiString TJwrTool::DefaultSeedSequence()
{
    return AnsiString(reinterpret_cast<const char*>(kDefaultSeed), sizeof kDefaultSeed);
}

AnsiString TJwrTool::GetSeedSequence()
{
    std::lock_guard<std::mutex> lock(gSeedLock);
    return Seed();
}

bool TJwrTool::SetSeedSequence(const AnsiString& sequence)
{
    if (sequence.size() < 64)
        return false;
    std::lock_guard<std::mutex> lock(gSeedLock);
    Seed() = sequence;
    return true;
}

void TJwrTool::WriteFNs(uint8_t* out, int skip, int count)
{
    if (count <= 0)
        return;
    if (skip < 0)
        skip = 0;
    const AnsiString seed = GetSeedSequence();
    for (int i = 0; i < count; ++i) {
        const size_t index = size_t(skip) + size_t(i);
        out[i] = index < seed.size() ? uint8_t(seed[index]) : 0;
    }
}

void TJwrTool::GetPVals(int out[8], const AnsiString& key, int start)
{
    for (int k = 0; k < 8; ++k)
        out[k] = key.empty() ? 0 : uint8_t(key[(size_t(start) + size_t(k)) % key.size()]);
}

uint8_t TJwrTool::Crc4PVals(const int* values, int i0, int i1, int i2, int i3, bool complement)
{
    uint8_t x = uint8_t(values[i0] ^ values[i1] ^ values[i2] ^ values[i3]);
    return complement ? uint8_t(x ^ 0xFF) : x;
}

void TJwrTool::Init(const AnsiString& key)
{
    WriteFNs(FTable, 0, 64);
    for (int g = 0; g < 16; ++g) {
        int values[8];
        GetPVals(values, key, 8 * g);
        for (int p = 0; p < 4; ++p) {
            const int* s = kSelections[p];
            FTable[4 * g + p] ^= Crc4PVals(values, s[0], s[1], s[2], s[3], (kComplement[p] >> g) & 1);
        }
    }
    FPosition = 63;
    FBorrow = false;
}

uint8_t TJwrTool::GetRndVal()
{
    const int x = int(FTable[(FPosition + kLagA) % 64]) - int(FTable[(FPosition + kLagB) % 64])
                  - (FBorrow ? 1 : 0);
    uint8_t output;
    if (x > 0) {
        FBorrow = false;
        output = uint8_t(x);
    } else {
        FBorrow = true;
        output = uint8_t((-x) % 256);
    }
    FTable[FPosition] = output;
    if (--FPosition < 0)
        FPosition = 63;
    return output;
}

void TJwrTool::CntCrc(uint8_t& check1, uint8_t& check2, uint8_t& check3, uint8_t value, int position)
{
    switch (position % 3) {
    case 0:
        check1 ^= value;
        check2 ^= value;
        break;
    case 1:
        check1 ^= value;
        check3 ^= value;
        break;
    default:
        check2 ^= value;
        check3 ^= value;
        break;
    }
}

int TJwrTool::Convert(uint8_t* buffer, int length, bool unscramble, const uint8_t* source)
{
    uint8_t previous = 0;
    uint8_t check1 = 0, check2 = 0, check3 = 0;
    for (int i = 0; i < length; ++i) {
        const uint8_t in = source ? source[i] : buffer[i];
        if (!unscramble)
            CntCrc(check1, check2, check3, in, i);
        const uint8_t out = ConvertByte(in, previous);
        if (unscramble)
            CntCrc(check1, check2, check3, out, i);
        previous = unscramble ? in : out;
        buffer[i] = out;
    }
    return int(check3) * 65536 + int(check2) + int(check1);
}

int TJwrTool::SimpleConvert(const AnsiString& key, uint8_t* buffer, int length, bool unscramble,
                            const uint8_t* source)
{
    TJwrTool tool(key);
    return tool.Convert(buffer, length, unscramble, source);
}

void TJwrTool::Write4Bytes(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

uint32_t TJwrTool::Read4Bytes(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8)
           | uint32_t(bytes[3]);
}
