#pragma once
// Two small ciphers of the library: a DES text cipher (single or two-key triple DES, cipher texts
// made of decimal digits) and a keyed byte-stream scrambler with a checksum.
//
// Neither is meant to protect secrets. Single DES falls to exhaustive search, the blocks are
// enciphered independently (equal plain blocks give equal cipher blocks), and the scrambler is a
// home-grown stream generator without any analysis behind it. Use them to keep data from casual
// reading and to detect damage, nothing more.

#include <cstdint>
#include <memory>

#include "platform/rtl/RtlObject.h"

/// The DES block cipher with this library's own bit conventions: bit n of a byte string is bit
/// (n - 1) mod 8 of byte (n - 1) div 8 counted from the least significant end, and every group of
/// bits read as a number (halves, key halves, S-box row, column and output) takes its first
/// position as the least significant. The tables are those of standard DES, but the output
/// differs from a standard DES; data enciphered here is read back only by this class.
class DES_Crypt {
public:
    /// Both schedules without a key, single mode.
    DES_Crypt();

    /// Fills schedule 1 from an 8-byte key.
    void SetKey(const uint8_t* key);
    /// Fills schedule 1 from key1 and schedule 2 from key2 (8 bytes each).
    void SetKeys(const uint8_t* key1, const uint8_t* key2);
    void UseTriple(bool triple) { FTriple = triple ? 1 : 0; }

    /// One DES operation on an 8-byte block, written to `output` or over the block when `output`
    /// is null. 0 on success, -1 when the schedule has no key, -2 when called in triple mode
    /// outside EncryptBlock3/DecryptBlock3.
    int EncryptBlock(uint8_t* block, uint8_t* output = nullptr);
    int DecryptBlock(uint8_t* block, uint8_t* output = nullptr);
    /// Encrypt-decrypt-encrypt with the two schedules (and the reverse); -2 in single mode.
    int EncryptBlock3(uint8_t* block, uint8_t* output = nullptr);
    int DecryptBlock3(uint8_t* block, uint8_t* output = nullptr);

private:
    struct TSchedule {
        int32_t KeySet = 0;
        uint8_t RoundKeys[16][6] = {};
    };
    static void BuildSchedule(TSchedule& schedule, const uint8_t* key);
    int Crypt(uint8_t* block, uint8_t* output, bool decrypt);
    int Crypt3(uint8_t* block, uint8_t* output, bool decrypt);

    TSchedule FSchedule1;
    TSchedule FSchedule2;
    TSchedule* FInUse = nullptr;
    int32_t FTriple = 0;
};

/// Enciphers texts and byte runs into texts of decimal digits (three per byte, 24 per 8-byte
/// block) and back, under two key texts. Raises nothing; bad digit texts are reported through
/// the success flag.
class TdesTools {
public:
    /// Sets the mode and builds the keys from the two texts.
    TdesTools(bool triple, const AnsiString& key1, const AnsiString& key2);
    ~TdesTools();
    TdesTools(const TdesTools&) = delete;
    TdesTools& operator=(const TdesTools&) = delete;

    void SetTriple(bool triple);
    bool Triple() const { return FTriple; }
    /// Upper case of a cp1250 byte: a-z and the nine Polish lower-case letters; others unchanged.
    static uint8_t ToUpperPl(uint8_t c);
    /// The 16 key bytes are the XOR of the upper-cased first 16 characters of both texts; bytes
    /// 0-7 make key 1, bytes 8-15 key 2. Single mode uses key 1 only.
    void SetKeys(const AnsiString& key1, const AnsiString& key2);

    /// The digit text of the text's bytes, zero-padded to whole blocks. An empty text gives ""
    /// when `emptyGivesEmpty`, otherwise one block of zeros.
    AnsiString EncryptToStr(const AnsiString& text, bool emptyGivesEmpty = true);
    /// The deciphered text, each block cut at its first zero byte. `success` is false (and the
    /// result "") for a length that is not a multiple of 24, a non-digit or a group above 255.
    AnsiString DecryptFromStr(const AnsiString& digits, bool& success);
    AnsiString BinaryEncryptToStr(const uint8_t* bytes, int length, bool emptyGivesEmpty = true);
    /// Deciphers into `output` (may be null) up to `capacity` bytes and returns the number of
    /// bytes the text holds (8 per block), also when that exceeds the capacity. On failure
    /// `success` is false and the result is 0, or for a non-digit the bytes of the whole blocks
    /// before it.
    int BinaryDecryptFromStr(const AnsiString& digits, uint8_t* output, int capacity, bool& success);

private:
    bool FTriple = false;
    std::unique_ptr<DES_Crypt> FCrypt;
};

/// Keyed byte-stream scrambler. A small subtract-with-borrow generator over a 64-byte table
/// (seeded from the seed sequence and mixed with the key) gives a key stream; each scrambled byte
/// is also chained to the previous scrambled byte. Each pass returns a checksum of the plain
/// bytes, so a reader can tell a wrong key or damaged data. One object scrambles one stream: a
/// second Convert continues the key stream. Checks no argument: buffers must hold `length` bytes.
class TJwrTool {
public:
    explicit TJwrTool(const AnsiString& key) { Init(key); }

    /// The seed sequence in use by every new tool (process-wide). It stands for the scrambler's
    /// built-in key material, so a program can replace it from its own configuration at start-up
    /// (before any tool is made); data scrambled under one seed is read back only under the same
    /// seed. The default is the library's fixed sequence.
    static AnsiString GetSeedSequence();
    /// Replaces the seed sequence; only its first 64 bytes are used. False (nothing changed) when
    /// the text is shorter than 64 bytes.
    static bool SetSeedSequence(const AnsiString& sequence);
    /// The library's fixed seed sequence, the default of the setting.
    static AnsiString DefaultSeedSequence();

    /// Seeds the table from the seed sequence and mixes in the key's first 128 characters.
    void Init(const AnsiString& key);
    /// Writes the seed sequence's entries skip .. skip + count - 1 (0 past its end).
    static void WriteFNs(uint8_t* out, int skip, int count);
    /// out[k] = key byte (start + k) mod length, k = 0 .. 7; all 0 for an empty key.
    static void GetPVals(int out[8], const AnsiString& key, int start);
    /// XOR of values[i0..i3], complemented when asked.
    static uint8_t Crc4PVals(const int* values, int i0, int i1, int i2, int i3, bool complement);
    /// The next key-stream byte.
    uint8_t GetRndVal();
    /// a XOR b XOR the next key-stream byte.
    uint8_t ConvertByte(uint8_t a, uint8_t b) { return uint8_t(a ^ b ^ GetRndVal()); }
    /// Adds a plain byte at `position` to the three check bytes.
    static void CntCrc(uint8_t& check1, uint8_t& check2, uint8_t& check3, uint8_t value, int position);
    /// Scrambles (or unscrambles) `length` bytes of `source`, or of `buffer` when `source` is null,
    /// into `buffer`. Returns the checksum of the plain bytes: check3 * 65536 + check2 + check1.
    int Convert(uint8_t* buffer, int length, bool unscramble, const uint8_t* source = nullptr);
    /// Convert with a fresh tool on `key`.
    static int SimpleConvert(const AnsiString& key, uint8_t* buffer, int length, bool unscramble,
                             const uint8_t* source = nullptr);
    /// The value as 4 bytes, most significant first.
    static void Write4Bytes(uint8_t* out, uint32_t value);
    static uint32_t Read4Bytes(const uint8_t* bytes);

private:
    uint8_t FTable[64] = {};
    int32_t FPosition = 63;
    bool FBorrow = false;
};
