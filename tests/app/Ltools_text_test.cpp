/*
 * Tests the text and number conversions of TLTools and its debug log. The conversions are checked
 * on short values, some returned, some written to buffers the caller supplies and some changed in
 * place. The log test follows one order: calls before InitDebug must write nothing, an InitDebug
 * that cannot open its file leaves logging off, and after a successful one the written lines are
 * compared column by column.
 */
#include "app/Ltools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/RtlExceptions.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(TLToolsText, PlstringConvertsBetweenRowsFirstColumnWins)
{
    TLTools t;
    t.FromCodeSet = 2;
    t.ToCodeSet = 13;
    AnsiString word = "Łódź";
    // The d is written as \x64 because a plain d after \xb6 would be read as one more hex digit.
    EXPECT_EQ(t.plstring(word), "\xba\xb6\x64\xbc");

    // Row 6 holds Z in two columns; the first (Ż) counts.
    t.FromCodeSet = 6;
    t.ToCodeSet = 2;
    AnsiString zed = "ZaZ";
    EXPECT_EQ(t.plstring(zed), "ŻąŻ");
}

TEST(TLToolsText, StrMaxAndStrSize)
{
    TLTools t;
    const AnsiString long45(45, 'x');
    // The dots count towards the limit: 37 characters and three dots make 40. With a limit of 3
    // the text is just cut.
    EXPECT_EQ(t.StrMax(long45, 40, true), AnsiString(37, 'x') + "...");
    EXPECT_EQ(t.StrMax(long45, 3, true), "xxx");
    EXPECT_EQ(t.StrMax("abc", 40, true), "abc");
    EXPECT_EQ(t.StrMax(long45, 25, false), AnsiString(25, 'x'));

    AnsiString a = "AB";
    // The first side places the text within the padding, while the second tells which end survives
    // when the text is too long: just_right keeps CDEFG, just_left keeps ABCDE.
    EXPECT_EQ(t.StrSize(a, 5, '0', TLTools::just_right, TLTools::just_right), "000AB");
    AnsiString b = "AB";
    EXPECT_EQ(t.StrSize(b, 5, '.', TLTools::just_left, TLTools::just_right), "AB...");
    AnsiString c = "ABCDEFG";
    EXPECT_EQ(t.StrSize(c, 5, ' ', TLTools::just_left, TLTools::just_right), "CDEFG");
    AnsiString d = "ABCDEFG";
    t.StrSize(d, 5, ' ', TLTools::just_left, TLTools::just_left);
    EXPECT_EQ(d, "ABCDE") << "changed in place";
}

TEST(TLToolsText, VatCopyTillAndNumbers)
{
    TLTools t;
    EXPECT_EQ(t.Vat2Str(-1), "zw");
    EXPECT_EQ(t.Vat2Str(23), "23");
    EXPECT_EQ(t.Str2Vat("zw"), -1);
    EXPECT_EQ(t.Str2Vat("8"), 8);
    EXPECT_THROW(t.Str2Vat("ZW"), EConvertError);

    AnsiString out;
    EXPECT_EQ(t.CopyTill("abc;def", out, ";,", 1), "abc");
    EXPECT_EQ(out, "abc");
    // The start position counts from 1, so 5 is the d, and copying stops at whichever separator
    // comes first.
    EXPECT_EQ(t.CopyTill("abc;de,f", out, ";,", 5), "de");

    // The second argument is the number of decimals kept: 12,34 becomes 123.4 and rounds to 123,
    // 12.35 becomes 123.5 and rounds to 124.
    EXPECT_EQ(t.Str2Int("12,34", 1), 123);
    EXPECT_EQ(t.Str2Int("12.35", 1), 124);
    EXPECT_THROW(t.Str2Int("-1", 0), Exception);
    EXPECT_THROW(t.Str2Int("3000000000", 0), EConvertError) << "no silent wrap";
}

TEST(TLToolsText, HexAndPackedDecimal)
{
    TLTools t;
    const unsigned char bytes[] = { 0x0A, 0xFF };
    // Two bytes fill all four characters, so there is no room for a closing NUL and the string
    // below needs its length.
    char hex[4];
    t.Bin2Hex(bytes, hex, 2);
    EXPECT_EQ(std::string(hex, 4), "0AFF");
    unsigned char back[2];
    t.Hex2Bin("0AFF", back, 2);
    EXPECT_EQ(back[0], 0x0A);
    EXPECT_EQ(back[1], 0xFF);
    EXPECT_NE(t.Hex2BinDigit("a0"), 0xA0) << "lower case is not read";

    // Each decimal digit takes half a byte, so "42" gives 0x42, which is 66 and not 42.
    EXPECT_EQ(t.Dec2BinDigit("42"), 0x42);
    unsigned char packed[2];
    t.Dec2Bin("1907", packed, 2);
    EXPECT_EQ(packed[0], 0x19);
    EXPECT_EQ(packed[1], 0x07);
    char dec[4];
    t.Bin2Dec(packed, dec, 2);
    EXPECT_EQ(std::string(dec, 4), "1907");
}

TEST(TLToolsText, Ean13CheckDigit)
{
    TLTools t;
    AnsiString code = "590-1234-12345";
    t.KorygujCyfreKontrolnaEAN13(code);
    // With weights 1 and 3 in turn the twelve digits sum to 17 + 3 * 22 = 83, and 7 more reach 90.
    EXPECT_EQ(code, "5901234123457");
    AnsiString shortCode = "12-3";
    t.KorygujCyfreKontrolnaEAN13(shortCode);
    // The dash goes and zeros fill the code to twelve digits; the sum is 1 + 3 * 2 + 3 = 10.
    EXPECT_EQ(shortCode, "1230000000000") << "a sum of 10 gives check digit 0";
}

TEST(TLToolsText, DebugLogOnlyAfterInit)
{
    const fs::path dir = fs::temp_directory_path() / ("ltools-debug-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path log = dir / "debug.log";

    TLTools t;
    // Setting the path alone does not switch logging on.
    t.DebugPath = log.string();
    t.DebugIt("a", "b");
    t.DebugItHex("xyz", 3);
    EXPECT_FALSE(fs::exists(log));

    TLTools bad;
    bad.InitDebug((dir / "missing" / "x.log").string(), nullptr);
    EXPECT_FALSE(bad.DebugOn);

    t.InitDebug(log.string(), nullptr);
    ASSERT_TRUE(t.DebugOn);
    t.DebugIt("A", "B");
    // Seventeen bytes are one more than a row of sixteen holds, so the Z must go to a second row.
    const unsigned char block[17] = { 'H', 'i', 0x01, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Z' };
    t.DebugItHex(block, 17);

    const std::string text = ReadAll(log);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << text;
    // getline splits at LF, so the CR of each line break stays at the end of the line.
    EXPECT_EQ(lines[0], "\r");
    EXPECT_EQ(lines[1].rfind("--- [KOMUNIKACJA Z DNIA: ", 0), 0u);
    EXPECT_EQ(lines[2].substr(12), " A B\r");
    const std::string hex1 = "48 69 01 FF 00 00 00 00 00 00 00 00 00 00 00 00 ";
    EXPECT_EQ(lines[3].substr(12), "   " + hex1 + "  " + std::string("Hi.\xFF............") + "\r");
    // The second row has blanks in place of the first twelve characters, and both columns are
    // filled to full width: 3 + 45 for the hex digits, 1 + 15 for the text.
    EXPECT_EQ(lines[4], std::string(12, ' ') + "   " + "5A " + std::string(45, ' ') + "  Z" + std::string(15, ' ') + "\r");
    fs::remove_all(dir);
}

} // namespace
