/*
 * Checks the conversions between cp1250, the DOS code pages 852, 437 and Mazovia, and Unicode.
 * Fixed strings pin the Polish letters, a sweep over the 256 byte values checks that both
 * directions agree, and a page number outside the supported set has to raise EConvertError.
 */
#include <gtest/gtest.h>

#include "platform/rtl/RtlExceptions.h"
#include "platform/win/WinCodePages.h"

namespace {

// The 18 Polish letters in cp1250, and the same letters in each DOS code page.
constexpr const char* kPolish1250 = "ĄĆĘŁŃÓŚŻŹąćęłńóśżź";
// Order matters here: each byte is the code of the letter at the same position in kPolish1250, so
// the first letter, Ą, is 0xA4 in 852 and 0x8F in Mazovia.
const AnsiString kPolish852 = "\xA4\x8F\xA8\x9D\xE3\xE0\x97\xBD\x8D\xA5\x86\xA9\x88\xE4\xA2\x98\xBE\xAB";
const AnsiString kPolishMazovia = "\x8F\x95\x90\x9C\xA5\xA3\x98\xA1\xA0\x86\x8D\x91\x92\xA4\xA2\x9E\xA7\xA6";

} // namespace

TEST(WinCodePages, PolishLettersRoundTrip)
{
    EXPECT_EQ(Cp1250ToOem(kPolish1250), kPolish852); // 852 is the default OEM page
    EXPECT_EQ(OemToCp1250(kPolish852), kPolish1250);
    EXPECT_EQ(Cp1250ToOem(kPolish1250, kCodePageMazovia), kPolishMazovia);
    EXPECT_EQ(OemToCp1250(kPolishMazovia, kCodePageMazovia), kPolish1250);
    // 437 has only ó of them.
    EXPECT_EQ(Cp1250ToOem("żółw", kCodePage437), "?\xA2?w");
}

TEST(WinCodePages, EveryByteConvertsConsistently)
{
    for (int cp : { kCodePage852, kCodePage437, kCodePageMazovia }) {
        SCOPED_TRACE(cp);
        for (int b = 0; b < 256; ++b) {
            const AnsiString one(1, static_cast<char>(b));
            // Passing '\0' as the substitute marks a character the page lacks; only byte 0 gives
            // '\0' rightly, hence the b == 0 case below.
            const AnsiString oem = Cp1250ToOem(one, cp, '\0');
            if (oem[0] != '\0' || b == 0) { // a character both pages share comes back
                EXPECT_EQ(OemToCp1250(oem, cp), one) << b;
            }
            // No exception in this direction: each OEM byte needs a Unicode character of its own
            // that leads back to it.
            EXPECT_EQ(UnicodeToOem(OemToUnicode(static_cast<unsigned char>(b), cp), cp), b) << b;
        }
    }
    EXPECT_EQ(Cp1250ToOem("Ab 1\r\n"), "Ab 1\r\n");
    EXPECT_EQ(OemToUnicode(0xB3, kCodePage852), U'\u2502'); // box drawing
    // cp1250 has no box drawing, so 0xB3 turns into '?', while 0xE0 is Ó in 852.
    EXPECT_EQ(OemToCp1250("\xB3\xE0", kCodePage852), "?Ó");
    EXPECT_EQ(Cp1250ToOem("€„x"), "??x");
    EXPECT_EQ(OemToUnicode(0xA0, kCodePage437), U'á');
}

TEST(WinCodePages, UnknownCodePageRaises)
{
    EXPECT_FALSE(IsOemCodePage(1250));
    EXPECT_TRUE(IsOemCodePage(kCodePageMazovia));
    EXPECT_THROW(Cp1250ToOem("x", 1250), EConvertError);
    EXPECT_THROW(OemToUnicode('x', 866), EConvertError);
}
