// The DES block cipher with the library's bit conventions, and the digit-text cipher on top of it.
#include "lib/foundation/Udes.h"

#include <cstdio>
#include <cstring>

namespace {

// Significance of position i (1-based) in a group of w bits read as a number: the first position
// is the least significant. Every bit numbering of the cipher goes through this one function.
constexpr int Exp(int i, int /*w*/) { return i - 1; }

bool GetBit(const uint8_t* s, int n)
{
    return (s[(n - 1) / 8] >> Exp((n - 1) % 8 + 1, 8)) & 1;
}

void SetBit(uint8_t* s, int n, bool value)
{
    const uint8_t mask = uint8_t(1u << Exp((n - 1) % 8 + 1, 8));
    if (value)
        s[(n - 1) / 8] |= mask;
    else
        s[(n - 1) / 8] &= uint8_t(~mask);
}

// out bit i = in bit table[i - 1], for i = 1 .. count; out holds count / 8 bytes.
void Permute(const uint8_t* in, uint8_t* out, const uint8_t* table, int count)
{
    std::memset(out, 0, size_t(count / 8));
    for (int i = 0; i < count; ++i)
        SetBit(out, i + 1, GetBit(in, table[i]));
}

const uint8_t kIP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

const uint8_t kFP[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9, 49, 17, 57, 25};

const uint8_t kE[48] = {
    32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

const uint8_t kP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
    2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25};

const uint8_t kPC1[56] = {
    57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18,
    10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22,
    14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4};

const uint8_t kPC2[48] = {
    14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

const uint8_t kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// The round function on a 4-byte half and a 6-byte round key; the result goes to out (4 bytes).
void Feistel(const uint8_t* r, const uint8_t* key, uint8_t* out)
{
    uint8_t x[6];
    Permute(r, x, kE, 48);
    for (int i = 0; i < 6; ++i)
        x[i] ^= key[i];
    uint8_t s[4] = {};
    for (int j = 0; j < 8; ++j) {
        int v = 0;
        for (int i = 1; i <= 6; ++i)
            v |= int(GetBit(x, 6 * j + i)) << Exp(i, 6);
        const int row = (v & 1) | (((v >> 5) & 1) << 1);
        const int column = (v >> 1) & 0xF;
        const int entry = kS[j][row][column];
        for (int t = 1; t <= 4; ++t)
            SetBit(s, 4 * j + t, (entry >> Exp(t, 4)) & 1);
    }
    Permute(s, out, kP, 32);
}

} // namespace

DES_Crypt::DES_Crypt() = default;

void DES_Crypt::BuildSchedule(TSchedule& schedule, const uint8_t* key)
{
    std::memset(schedule.RoundKeys, 0, sizeof schedule.RoundKeys);
    uint8_t selected[7];
    Permute(key, selected, kPC1, 56);
    uint32_t c = 0;
    uint32_t d = 0;
    for (int k = 1; k <= 28; ++k) {
        c |= uint32_t(GetBit(selected, k)) << Exp(k, 28);
        d |= uint32_t(GetBit(selected, 28 + k)) << Exp(k, 28);
    }
    for (int round = 0; round < 16; ++round) {
        for (int step = 0; step < kShifts[round]; ++step) {
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFFu;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFFu;
        }
        for (int j = 1; j <= 48; ++j) {
            const int p = kPC2[j - 1];
            const bool bit = p <= 28 ? (c >> Exp(p, 28)) & 1 : (d >> Exp(p - 28, 28)) & 1;
            SetBit(schedule.RoundKeys[round], j, bit);
        }
    }
    schedule.KeySet = 1;
}

void DES_Crypt::SetKey(const uint8_t* key)
{
    BuildSchedule(FSchedule1, key);
}

void DES_Crypt::SetKeys(const uint8_t* key1, const uint8_t* key2)
{
    BuildSchedule(FSchedule1, key1);
    BuildSchedule(FSchedule2, key2);
}

int DES_Crypt::Crypt(uint8_t* block, uint8_t* output, bool decrypt)
{
    if (!FTriple)
        FInUse = &FSchedule1;
    else if (!FInUse)
        return -2;
    if (!FInUse->KeySet) {
        FInUse = nullptr;
        return -1;
    }

    uint8_t permuted[8];
    Permute(block, permuted, kIP, 64);
    uint8_t l[4], r[4];
    std::memcpy(l, permuted, 4);
    std::memcpy(r, permuted + 4, 4);
    for (int round = 0; round < 16; ++round) {
        uint8_t f[4];
        Feistel(r, FInUse->RoundKeys[decrypt ? 15 - round : round], f);
        for (int i = 0; i < 4; ++i) {
            const uint8_t newR = uint8_t(l[i] ^ f[i]);
            l[i] = r[i];
            r[i] = newR;
        }
    }
    uint8_t preout[8];
    std::memcpy(preout, r, 4);
    std::memcpy(preout + 4, l, 4);
    Permute(preout, output ? output : block, kFP, 64);
    FInUse = nullptr;
    return 0;
}

int DES_Crypt::EncryptBlock(uint8_t* block, uint8_t* output)
{
    return Crypt(block, output, false);
}

int DES_Crypt::DecryptBlock(uint8_t* block, uint8_t* output)
{
    return Crypt(block, output, true);
}

int DES_Crypt::Crypt3(uint8_t* block, uint8_t* output, bool decrypt)
{
    if (!FTriple)
        return -2;
    uint8_t copy[8];
    std::memcpy(copy, block, 8);
    TSchedule* const order[3] = {&FSchedule1, &FSchedule2, &FSchedule1};
    for (int i = 0; i < 3; ++i) {
        FInUse = order[i];
        // The middle step runs the other direction: E-D-E to encrypt, D-E-D to decrypt.
        const int rc = Crypt(copy, nullptr, decrypt != (i == 1));
        if (rc != 0) {
            FInUse = nullptr;
            return rc;
        }
    }
    std::memcpy(output ? output : block, copy, 8);
    return 0;
}

int DES_Crypt::EncryptBlock3(uint8_t* block, uint8_t* output)
{
    return Crypt3(block, output, false);
}

int DES_Crypt::DecryptBlock3(uint8_t* block, uint8_t* output)
{
    return Crypt3(block, output, true);
}

// ---------------------------------------------------------------------------------------------

TdesTools::TdesTools(bool triple, const AnsiString& key1, const AnsiString& key2)
    : FCrypt(std::make_unique<DES_Crypt>())
{
    SetTriple(triple);
    SetKeys(key1, key2);
}

TdesTools::~TdesTools() = default;

void TdesTools::SetTriple(bool triple)
{
    FCrypt->UseTriple(triple);
    FTriple = triple;
}

uint8_t TdesTools::ToUpperPl(uint8_t c)
{
    static const char kLower[] = "ąćęłńóśźż";
    static const char kUpper[] = "ĄĆĘŁŃÓŚŹŻ";
    static_assert(sizeof kLower == 10 && sizeof kUpper == 10, "one cp1250 byte per letter");
    if (c >= 'a' && c <= 'z')
        return uint8_t(c - 'a' + 'A');
    for (int i = 0; i < 9; ++i)
        if (c == uint8_t(kLower[i]))
            return uint8_t(kUpper[i]);
    return c;
}

void TdesTools::SetKeys(const AnsiString& key1, const AnsiString& key2)
{
    uint8_t key[16] = {};
    for (size_t i = 0; i < 16; ++i) {
        if (i < key1.size())
            key[i] ^= ToUpperPl(uint8_t(key1[i]));
        if (i < key2.size())
            key[i] ^= ToUpperPl(uint8_t(key2[i]));
    }
    FCrypt->SetKeys(key, key + 8);
    FCrypt->SetKey(key);
}

AnsiString TdesTools::EncryptToStr(const AnsiString& text, bool emptyGivesEmpty)
{
    return BinaryEncryptToStr(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()),
                              emptyGivesEmpty);
}

AnsiString TdesTools::BinaryEncryptToStr(const uint8_t* bytes, int length, bool emptyGivesEmpty)
{
    if (length < 0)
        length = 0;
    int blocks = (length + 7) / 8;
    if (length == 0 && !emptyGivesEmpty)
        blocks = 1;
    AnsiString result;
    result.reserve(size_t(blocks) * 24);
    for (int b = 0; b < blocks; ++b) {
        uint8_t block[8] = {};
        for (int i = 0; i < 8 && b * 8 + i < length; ++i)
            block[i] = bytes[b * 8 + i];
        if (FTriple)
            FCrypt->EncryptBlock3(block);
        else
            FCrypt->EncryptBlock(block);
        for (uint8_t byte : block) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%03d", int(byte));
            result.append(digits, 3);
        }
    }
    return result;
}

namespace {

// Parses one 24-digit group into 8 bytes: 0 on success, 1 for a non-digit, 2 for a value above 255.
int ParseDigitBlock(const char* digits, uint8_t* block)
{
    for (int i = 0; i < 8; ++i) {
        int value = 0;
        for (int k = 0; k < 3; ++k) {
            const char c = digits[i * 3 + k];
            if (c < '0' || c > '9')
                return 1;
            value = value * 10 + (c - '0');
        }
        if (value > 255)
            return 2;
        block[i] = uint8_t(value);
    }
    return 0;
}

} // namespace

AnsiString TdesTools::DecryptFromStr(const AnsiString& digits, bool& success)
{
    success = false;
    if (digits.size() % 24 != 0)
        return AnsiString();
    AnsiString result;
    for (size_t pos = 0; pos < digits.size(); pos += 24) {
        uint8_t block[8];
        if (ParseDigitBlock(digits.data() + pos, block) != 0)
            return AnsiString();
        if (FTriple)
            FCrypt->DecryptBlock3(block);
        else
            FCrypt->DecryptBlock(block);
        for (uint8_t byte : block) {
            if (byte == 0)
                break;
            result.push_back(char(byte));
        }
    }
    success = true;
    return result;
}

int TdesTools::BinaryDecryptFromStr(const AnsiString& digits, uint8_t* output, int capacity,
                                    bool& success)
{
    success = false;
    if (digits.size() % 24 != 0)
        return 0;
    int count = 0;
    for (size_t pos = 0; pos < digits.size(); pos += 24) {
        uint8_t block[8];
        const int parse = ParseDigitBlock(digits.data() + pos, block);
        if (parse == 1)
            return count;
        if (parse == 2)
            return 0;
        if (FTriple)
            FCrypt->DecryptBlock3(block);
        else
            FCrypt->DecryptBlock(block);
        for (uint8_t byte : block) {
            if (output && count < capacity)
                output[count] = byte;
            ++count;
        }
    }
    success = true;
    return count;
}
