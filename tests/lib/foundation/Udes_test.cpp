/*
 * Pins down a block cipher, a cipher that writes its result as decimal digits, and a separate
 * stream scrambler, partly by frozen outputs and partly by rules that must hold between outputs.
 * The block cipher works on eight raw bytes and needs its mode and keys set before a call. The
 * digit cipher builds its key from two texts and reports bad input through a flag. The scrambler
 * carries a key stream on from call to call in one object, while its seed is a static setting, so
 * the test that changes the seed must put it back.
 */
#include "lib/foundation/Udes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using Block = std::array<uint8_t, 8>;

// Reads the digits pair by pair, the width of 2 in the format keeping neighbours apart: "1334..."
// gives 0x13, then 0x34. The loop runs to offset 14 without looking for the end of the text, so a
// caller must pass at least 16 characters. A pair that does not parse leaves 0 in its byte.
Block FromHex(const char* hex)
{
    Block b{};
    for (int i = 0; i < 8; ++i) {
        unsigned v = 0;
        std::sscanf(hex + 2 * i, "%2x", &v);
        b[size_t(i)] = uint8_t(v);
    }
    return b;
}

// Each call uses a fresh cipher in single mode, so no key or mode carries over. The return code is
// checked with EXPECT because an ASSERT can stand only in a function returning void.
Block Encrypt(const char* key, const char* plain)
{
    DES_Crypt des;
    Block k = FromHex(key);
    des.SetKey(k.data());
    Block b = FromHex(plain);
    EXPECT_EQ(des.EncryptBlock(b.data()), 0);
    return b;
}

// ------------------------------------------------------------------------------------------------
// DES_Crypt

struct DesVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Outputs of this cipher's own bit conventions, frozen once the tables had been checked against
// a standard DES. A change here means existing cipher texts no longer read back.
const DesVector kDesVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "1229CE75C4D97EB0"},
    {"0000000000000000", "0000000000000000", "87DEE48F60DA5452"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "78211B709F25ABAD"},
    {"0123456789ABCDEF", "4EF5002BC94295D4", "421C51A348EAE19D"},
};

TEST(DES_Crypt, MatchesReferenceOutputsAndDecryptsBack)
{
    for (const DesVector& v : kDesVectors) {
        SCOPED_TRACE(v.key);
        DES_Crypt des;
        Block key = FromHex(v.key);
        des.SetKey(key.data());
        Block plain = FromHex(v.plain);
        Block cipher{};
        ASSERT_EQ(des.EncryptBlock(plain.data(), cipher.data()), 0);
        EXPECT_EQ(cipher, FromHex(v.cipher));
        EXPECT_EQ(plain, FromHex(v.plain)) << "with an output the block stays unchanged";
        ASSERT_EQ(des.DecryptBlock(cipher.data()), 0);
        EXPECT_EQ(cipher, plain) << "without an output the block is overwritten";
    }
}

// Takes the key and plain text of the first vector, whose frozen output begins with 12 where the
// standard one begins with 85.
TEST(DES_Crypt, DiffersFromStandardBitOrder)
{
    // The standard DES gives 85E813540F0AB405 for this pair.
    EXPECT_NE(Encrypt("133457799BBCDFF1", "0123456789ABCDEF"), FromHex("85E813540F0AB405"));
}

// The second key and text are the first ones with every bit turned over: 0x0E becomes 0xF1 and
// 0x87 becomes 0x78. No known output is needed, so this checks the structure apart from the frozen
// values.
TEST(DES_Crypt, ComplementProperty)
{
    // E(~k, ~p) = ~E(k, p) holds for any DES built on these tables, whatever the bit order.
    Block c = Encrypt("0E329232EA6D0D73", "8787878787878787");
    Block d = Encrypt("F1CD6DCD1592F28C", "7878787878787878");
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(uint8_t(~c[i]), d[i]);
}

TEST(DES_Crypt, MostSignificantBitOfKeyBytesIsIgnored)
{
    EXPECT_EQ(Encrypt("0001020304050607", "0123456789ABCDEF"),
              Encrypt("8081828384858687", "0123456789ABCDEF"));
    // Only the lowest bit of the first key byte changes here. A standard DES drops that bit as
    // parity and would give equal outputs; this cipher drops the highest bit instead.
    EXPECT_NE(Encrypt("0001020304050607", "0123456789ABCDEF"),
              Encrypt("0101020304050607", "0123456789ABCDEF"));
}

// One object goes from no key to one key to both. The wrong kind of call for the mode gives -2
// even while no key is set, so the mode outranks the missing key.
TEST(DES_Crypt, ReportsMissingKeyAndWrongMode)
{
    DES_Crypt des;
    Block b{};
    EXPECT_EQ(des.EncryptBlock(b.data()), -1);
    EXPECT_EQ(des.EncryptBlock3(b.data()), -2) << "triple operation in single mode";

    Block key = FromHex("0123456789ABCDEF");
    des.SetKey(key.data());
    des.UseTriple(true);
    EXPECT_EQ(des.EncryptBlock(b.data()), -2) << "single operation in triple mode";
    // SetKey filled only the first schedule, and switching the mode does not copy it to the
    // second.
    EXPECT_EQ(des.EncryptBlock3(b.data()), -1) << "schedule 2 has no key";
    des.SetKeys(key.data(), key.data());
    EXPECT_EQ(des.EncryptBlock3(b.data()), 0);
}

// With the same key in both schedules one of the three passes undoes another, which leaves a
// single encryption. Two different keys break that cancelling.
TEST(DES_Crypt, TripleWithEqualKeysEqualsSingleAndTwoKeysDiffer)
{
    Block k1 = FromHex("0123456789ABCDEF");
    Block k2 = FromHex("FEDCBA9876543210");
    Block plain = FromHex("4EF5002BC94295D4");
    Block single = Encrypt("0123456789ABCDEF", "4EF5002BC94295D4");

    DES_Crypt des;
    des.UseTriple(true);
    des.SetKeys(k1.data(), k1.data());
    Block out{};
    ASSERT_EQ(des.EncryptBlock3(plain.data(), out.data()), 0);
    EXPECT_EQ(out, single);

    des.SetKeys(k1.data(), k2.data());
    ASSERT_EQ(des.EncryptBlock3(plain.data(), out.data()), 0);
    EXPECT_NE(out, single);
    ASSERT_EQ(des.DecryptBlock3(out.data()), 0);
    EXPECT_EQ(out, plain);
}

// ------------------------------------------------------------------------------------------------
// TdesTools

TEST(TdesTools, ReferenceDigitTexts)
{
    // Eleven characters need two blocks, so 16 bytes come out, each as three digits with leading
    // zeros: 129 is the first byte and 081 the third.
    TdesTools single(false, "Klucz", "Tajny");
    EXPECT_EQ(single.EncryptToStr("Ala ma kota"), "129236081083037247154197050092209181230108117004");
    TdesTools triple(true, "Klucz", "Tajny");
    EXPECT_TRUE(triple.Triple());
    EXPECT_EQ(triple.EncryptToStr("Ala ma kota"), "106255216094220231083233096194011184212006164043");
}

// Digits grow by whole blocks of 24: eight characters give 24, and the ninth opens a second block
// and gives 48.
TEST(TdesTools, DigitTextLengths)
{
    TdesTools des(false, "a", "b");
    EXPECT_EQ(des.EncryptToStr("", true), "");
    EXPECT_EQ(des.EncryptToStr("", false).size(), 24u);
    EXPECT_EQ(des.EncryptToStr("12345678").size(), 24u);
    EXPECT_EQ(des.EncryptToStr("123456789").size(), 48u);
    EXPECT_EQ(des.EncryptToStr("123456789").find_first_not_of("0123456789"), AnsiString::npos);
}

TEST(TdesTools, RoundTripsBothModes)
{
    // Polish letters, line ends and the bytes 0x7F and 0xFF must all come back unchanged. There is
    // no zero byte in the text, as decrypting to text would drop what follows it in its block.
    const AnsiString text = "Zażółć gęślą jaźń \r\n 0123456789 ~\x7f\xff";
    for (bool triple : {false, true}) {
        TdesTools des(triple, "pierwszy klucz", "drugi klucz!");
        bool ok = false;
        EXPECT_EQ(des.DecryptFromStr(des.EncryptToStr(text), ok), text);
        EXPECT_TRUE(ok);
    }
}

TEST(TdesTools, ZeroByteCutsOnlyItsOwnBlock)
{
    TdesTools des(true, "k1", "k2");
    const uint8_t bytes[] = {'a', 'b', 0, 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    bool ok = false;
    // The first block is a, b, 0 and c to g, the second h, i, j. The zero hides c to g, then
    // reading goes on with the second block, which gives ab and hij.
    EXPECT_EQ(des.DecryptFromStr(des.BinaryEncryptToStr(bytes, sizeof bytes), ok), "abhij");
    EXPECT_TRUE(ok);

    ok = false;
    EXPECT_EQ(des.DecryptFromStr("", ok), "");
    EXPECT_TRUE(ok);
}

TEST(TdesTools, KeysFoldCaseAndPolishLetters)
{
    TdesTools lower(true, "zażółć gęślą jaźń", "ąę");
    TdesTools upper(true, "ZAŻÓŁĆ GĘŚLĄ JAŹŃ", "ĄĘ");
    EXPECT_EQ(lower.EncryptToStr("tekst"), upper.EncryptToStr("tekst"));
    EXPECT_EQ(TdesTools::ToUpperPl(uint8_t('1')), uint8_t('1'));
    EXPECT_EQ(TdesTools::ToUpperPl(uint8_t(0xFF)), uint8_t(0xFF));
}

// The key cannot be read back, so each rule is shown by two tools whose outputs for one text agree
// or differ.
TEST(TdesTools, KeyBuilding)
{
    // Equal texts cancel out: every key byte is 0, as with two empty texts.
    TdesTools same(true, "Haslo123Haslo456", "haslo123HASLO456");
    TdesTools empty(true, "", "");
    EXPECT_EQ(same.EncryptToStr("x"), empty.EncryptToStr("x"));

    // Characters after the sixteenth are ignored; in single mode only the first eight count.
    TdesTools a(true, "0123456789abcdefXYZ", "");
    TdesTools b(true, "0123456789abcdef", "");
    EXPECT_EQ(a.EncryptToStr("x"), b.EncryptToStr("x"));
    // c and d part at character 8, which single mode does not reach. e and f are the same texts in
    // triple mode, where characters 8 to 11 land in the second half of the key.
    TdesTools c(false, "01234567AAAA", "");
    TdesTools d(false, "01234567BBBB", "");
    EXPECT_EQ(c.EncryptToStr("x"), d.EncryptToStr("x"));
    TdesTools e(true, "01234567AAAA", "");
    TdesTools f(true, "01234567BBBB", "");
    EXPECT_NE(e.EncryptToStr("x"), f.EncryptToStr("x"));

    // Key bytes 8-15 equal to bytes 0-7: triple mode gives the single-mode output.
    TdesTools g(true, "abcdefghabcdefgh", "");
    TdesTools h(false, "abcdefgh", "");
    EXPECT_EQ(g.EncryptToStr("tekst"), h.EncryptToStr("tekst"));

    // A key byte differing only in its top bit gives the same cipher.
    TdesTools i(false, "\x01", "");
    TdesTools j(false, "\x81", "");
    EXPECT_EQ(i.EncryptToStr("tekst"), j.EncryptToStr("tekst"));

    // SetKeys and SetTriple take effect for the next operation.
    a.SetTriple(false);
    a.SetKeys("abcdefgh", "");
    EXPECT_FALSE(a.Triple());
    EXPECT_EQ(a.EncryptToStr("tekst"), h.EncryptToStr("tekst"));
}

TEST(TdesTools, BadDigitTextsFail)
{
    TdesTools des(false, "k", "");
    const AnsiString good = des.EncryptToStr("12345678");
    AnsiString letter = good;
    letter[5] = 'x';
    AnsiString big = good;
    // Position 3 with length 3 is exactly the group of the second byte, so 256 is read as one
    // value, the smallest that no byte can hold.
    big.replace(3, 3, "256");
    const AnsiString cases[] = {good.substr(0, 23), letter, big, good + "0"};
    for (const AnsiString& text : cases) {
        SCOPED_TRACE(text);
        // ok starts as true, and is set to true again below, so that only the call itself can make
        // it false.
        bool ok = true;
        EXPECT_EQ(des.DecryptFromStr(text, ok), "");
        EXPECT_FALSE(ok);
        ok = true;
        uint8_t out[16];
        EXPECT_EQ(des.BinaryDecryptFromStr(text, out, sizeof out, ok), 0);
        EXPECT_FALSE(ok);
    }
}

TEST(TdesTools, BinaryDecryptCapacityAndPartialFailure)
{
    TdesTools des(true, "k1", "k2");
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const AnsiString text = des.BinaryEncryptToStr(bytes, 16);
    ASSERT_EQ(text.size(), 48u);

    // The marker 0xEE shows how far writing went. With a capacity of 5 the call still returns the
    // full size of 16, but fills only out[0] to out[4].
    uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    bool ok = false;
    EXPECT_EQ(des.BinaryDecryptFromStr(text, out, 5, ok), 16);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::memcmp(out, bytes, 5), 0);
    EXPECT_EQ(out[5], 0xEE);

    EXPECT_EQ(des.BinaryDecryptFromStr(text, nullptr, 0, ok), 16) << "a null output asks the size";
    EXPECT_TRUE(ok);

    // A letter in the second block returns the bytes of the first; a value above 255 returns 0.
    AnsiString letter = text;
    // The second block begins at digit 24, so digit 30 lies in it and the first 8 bytes still
    // count. Digits 27 to 29, replaced below, lie there too, yet a value that is too large gives 0
    // instead of 8.
    letter[30] = 'a';
    EXPECT_EQ(des.BinaryDecryptFromStr(letter, out, 8, ok), 8);
    EXPECT_FALSE(ok);
    AnsiString big = text;
    big.replace(27, 3, "999");
    EXPECT_EQ(des.BinaryDecryptFromStr(big, out, 8, ok), 0);
    EXPECT_FALSE(ok);
}

// ------------------------------------------------------------------------------------------------
// TJwrTool

TEST(TJwrTool, RoundTripWithMatchingChecksums)
{
    uint8_t plain[300];
    // As 7 is odd, its multiples run through all 256 byte values before repeating: index 37 gives
    // 259, stored as 3.
    for (int i = 0; i < 300; ++i)
        plain[i] = uint8_t(i * 7);
    uint8_t buffer[300];
    std::memcpy(buffer, plain, sizeof buffer);
    const int scrambled = TJwrTool::SimpleConvert("klucz", buffer, 300, false);
    EXPECT_NE(std::memcmp(buffer, plain, 300), 0);
    const int unscrambled = TJwrTool::SimpleConvert("klucz", buffer, 300, true);
    EXPECT_EQ(std::memcmp(buffer, plain, 300), 0);
    // Both directions report the same number for the same plain bytes, so a caller can compare the
    // two to notice a wrong key, as the case below does.
    EXPECT_EQ(scrambled, unscrambled);

    uint8_t wrong[300];
    std::memcpy(wrong, plain, sizeof wrong);
    TJwrTool::SimpleConvert("klucz", wrong, 300, false);
    // The keys differ only in the case of one letter, which counts here, unlike in the key texts
    // of TdesTools.
    const int other = TJwrTool::SimpleConvert("Klucz", wrong, 300, true);
    EXPECT_NE(std::memcmp(wrong, plain, 300), 0);
    EXPECT_NE(other, scrambled);
}

TEST(TJwrTool, ReferenceOutput)
{
    // Frozen: the fixed values of the generator must never change.
    uint8_t buffer[16];
    for (int i = 0; i < 16; ++i)
        buffer[i] = uint8_t(i);
    EXPECT_EQ(TJwrTool::SimpleConvert("klucz", buffer, 16, false), 983055);
    const uint8_t expected[16] = {0x94, 0x9E, 0x86, 0xA5, 0xEB, 0x75, 0x38, 0x62,
                                  0xBA, 0xE0, 0x3F, 0x2A, 0x1E, 0xD2, 0x95, 0x5A};
    EXPECT_EQ(std::memcmp(buffer, expected, 16), 0);
}

TEST(TJwrTool, ChecksumExamples)
{
    uint8_t one[] = {0x10};
    EXPECT_EQ(TJwrTool::SimpleConvert("k", one, 1, false), 32);
    uint8_t three[] = {1, 2, 4};
    EXPECT_EQ(TJwrTool::SimpleConvert("k", three, 3, false), 393224);
    uint8_t untouched[] = {7};
    EXPECT_EQ(TJwrTool::SimpleConvert("k", untouched, 0, false), 0);
    EXPECT_EQ(untouched[0], 7) << "length 0 changes nothing";
}

TEST(TJwrTool, SourceStaysUnchanged)
{
    const uint8_t source[5] = {10, 20, 30, 40, 50};
    // Starts as zeros, so a match with inPlace shows that the bytes came from source.
    uint8_t viaSource[5] = {};
    uint8_t inPlace[5] = {10, 20, 30, 40, 50};
    TJwrTool::SimpleConvert("abc", viaSource, 5, false, source);
    TJwrTool::SimpleConvert("abc", inPlace, 5, false);
    EXPECT_EQ(std::memcmp(viaSource, inPlace, 5), 0);
    EXPECT_EQ(source[0], 10);
    EXPECT_EQ(source[4], 50);
}

TEST(TJwrTool, OneToolScramblesOneStream)
{
    uint8_t whole[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint8_t parts[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    TJwrTool::SimpleConvert("key", whole, 10, false);
    TJwrTool tool("key");
    tool.Convert(parts, 4, false);
    tool.Convert(parts + 4, 6, false);
    // The key stream continues; only the chaining starts again at the second call.
    EXPECT_EQ(std::memcmp(whole, parts, 4), 0);
    EXPECT_NE(std::memcmp(whole + 4, parts + 4, 6), 0);
    tool.Init("key");
    uint8_t again[4] = {1, 2, 3, 4};
    tool.Convert(again, 4, false);
    EXPECT_EQ(std::memcmp(whole, again, 4), 0) << "Init starts the stream again";
}

TEST(TJwrTool, KeyReachesTheTableThroughItsFirst128Characters)
{
    const AnsiString base(128, 'q');
    // Scrambles 32 zero bytes, so the result depends on the key alone. The explicit length keeps
    // zero bytes in the output from cutting the compared string short.
    auto scramble = [](const AnsiString& key) {
        uint8_t b[32] = {};
        TJwrTool::SimpleConvert(key, b, 32, false);
        return AnsiString(reinterpret_cast<char*>(b), 32);
    };
    EXPECT_EQ(scramble(base), scramble(base + "tail"));
    // Changes the 128th character alone, the last one that still counts.
    EXPECT_NE(scramble(base), scramble(base.substr(0, 127) + "r"));
    // A key repeats cyclically, so "ab" and "abab" fill the groups alike.
    EXPECT_EQ(scramble("ab"), scramble("abab"));
    EXPECT_NE(scramble(""), scramble("ab"));
    EXPECT_NE(scramble(""), scramble("abcd"));
}

TEST(TJwrTool, SeedSequenceSetting)
{
    const AnsiString seed = TJwrTool::GetSeedSequence();
    EXPECT_EQ(seed, TJwrTool::DefaultSeedSequence());
    ASSERT_EQ(seed.size(), 64u);

    uint8_t written[4];
    TJwrTool::WriteFNs(written, -3, 4);
    EXPECT_EQ(std::memcmp(written, seed.data(), 4), 0) << "a negative skip counts as 0";
    TJwrTool::WriteFNs(written, 60, 4);
    EXPECT_EQ(std::memcmp(written, seed.data() + 60, 4), 0);

    uint8_t before[8] = {};
    TJwrTool::SimpleConvert("k", before, 8, false);
    // One character short of 64 is refused, and the refusal must leave the old seed in place.
    EXPECT_FALSE(TJwrTool::SetSeedSequence(AnsiString(63, 'x')));
    EXPECT_EQ(TJwrTool::GetSeedSequence(), seed);
    ASSERT_TRUE(TJwrTool::SetSeedSequence(AnsiString(64, 'x')));
    uint8_t after[8] = {};
    TJwrTool::SimpleConvert("k", after, 8, false);
    EXPECT_NE(std::memcmp(before, after, 8), 0);
    // A changed seed would reach every later test in the process, above all the frozen output. The
    // check after the change is an EXPECT, which lets the test run on to this line even when it
    // fails.
    ASSERT_TRUE(TJwrTool::SetSeedSequence(seed));
}

TEST(TJwrTool, Helpers)
{
    int values[8];
    // Reading starts at position 7, and 7 mod 3 is 1, so the eight values begin with b and wrap
    // round the three letters.
    TJwrTool::GetPVals(values, "abc", 7);
    const int expected[8] = {'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'};
    EXPECT_TRUE(std::equal(values, values + 8, expected));
    TJwrTool::GetPVals(values, "", 5);
    EXPECT_TRUE(std::all_of(values, values + 8, [](int v) { return v == 0; }));
    // Characters count as unsigned: 0xFF gives 255 even where char is signed.
    TJwrTool::GetPVals(values, "\xff", 0);
    EXPECT_EQ(values[0], 255);

    // Each value is a bit of its own, so the result shows which four were taken: 1, 2, 4 and 128
    // make 0x87. Inverting its eight bits gives 0x78.
    const int v[8] = {1, 2, 4, 8, 16, 32, 64, 128};
    EXPECT_EQ(TJwrTool::Crc4PVals(v, 0, 1, 2, 7, false), 0x87);
    EXPECT_EQ(TJwrTool::Crc4PVals(v, 0, 1, 2, 7, true), 0x78);

    uint8_t bytes[4];
    // 258 is 1 times 256 plus 2, stored with the highest byte first.
    TJwrTool::Write4Bytes(bytes, 258);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 2);
    EXPECT_EQ(TJwrTool::Read4Bytes(bytes), 258u);
    TJwrTool::Write4Bytes(bytes, 0xFEDCBA98u);
    EXPECT_EQ(TJwrTool::Read4Bytes(bytes), 0xFEDCBA98u);
}

} // namespace
