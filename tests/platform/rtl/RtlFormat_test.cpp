/*
 * Checks a printf-style Format whose output depends on the real type of an argument as well as on
 * the conversion letter. A table compares the text of valid calls, two tests cover long double
 * digits and results of several hundred characters, and the last one covers calls that raise
 * EConvertError. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlText.h"

TEST(RtlFormat, Conversions)
{
    struct TCase {
        AnsiString got;
        AnsiString want;
    };
    // The rows call Format while the array is being built, so an exception from one row ends the
    // test before the loop compares anything. Widths count letters: six letters in a width of 100
    // leave 94 spaces. The argument's size sets the digits, so -1 as int gives ffffffff while a
    // 64-bit value keeps all sixteen. A negative width from a star pads on the right, and a
    // negative precision falls back to six decimals.
    const TCase cases[] = {
        { Format("%-100s%-15s", "Zażółć", "OK"),
            "Zażółć" + AnsiString(94, ' ') + "OK" + AnsiString(13, ' ') },
        { Format("[%-15s]", "ąę"), "[ąę             ]" },
        { Format("[%6s]", "żółw"), "[  żółw]" },
        { Format("%-3s|", "longer"), "longer|" }, // never cut by the width
        { Format("%.3s", "abcdef"), "abc" },
        { Format("%s", AnsiString("Łódź")), "Łódź" },
        { Format("%s", std::string_view("ab")), "ab" },
        { Format("%8d", 42), "      42" },
        { Format("%03d", 7), "007" },
        { Format("%02d", 5), "05" },
        { Format("%d%02d", 2, 5), "205" },
        { Format("%s_%04d.%s", "base", 12, "txt"), "base_0012.txt" },
        { Format("%d", -5), "-5" },
        { Format("%i", INT64_MIN), "-9223372036854775808" },
        { Format("%u", UINT64_MAX), "18446744073709551615" },
        { Format("%u", -1), "4294967295" },
        { Format("%X", 255), "FF" },
        { Format("%x", -1), "ffffffff" },
        { Format("%X", int64_t(-1) << 40), "FFFFFF0000000000" },
        { Format("%02X ", static_cast<unsigned char>(10)), "0A " },
        { Format("%#x", 255), "0xff" },
        { Format("%+d|% d", 5, 5), "+5| 5" },
        { Format("%-5d|", 3), "3    |" },
        { Format("%*d", 5, 42), "   42" },
        { Format("%*d|", -4, 1), "1   |" },
        { Format("%c%c", 'a', 'ż'), "aż" },
        { Format("%3c", 'x'), "  x" },
        { Format("%.2f", 3.14159), "3.14" },
        { Format("%.2lf", 2.5), "2.50" },
        { Format("%8.3f", -1.5), "  -1.500" },
        { Format("%.*f", 3, 2.5), "2.500" },
        { Format("%.*f", -1, 0.5), "0.500000" },
        { Format("%e", 1.5e20), "1.500000e+20" },
        { Format("%g", 0.0001), "0.0001" },
        { Format("100%%"), "100%" },
        { Format("%s %8d %16d %-10s\r\n", "DOD", 12, 34, "Ser"),
            "DOD       12               34 Ser       \r\n" },
        { Format("%d %s", true, 'x' == 'x' ? "t" : "f"), "1 t" },
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(RtlFormat, LongDoubleKeepsItsExtendedPrecision)
{
    // 1 + 2^-60 and 2^64 - 1 exist only in the 80-bit type.
    const long double tiny = 1.0L + 1.0L / (1ULL << 60);
    // 2^-60 is about 8.67e-19, which shows as 87 in the last two of twenty decimals; a detour
    // through double would leave only zeros.
    EXPECT_EQ(Format("%.*Lf", 20, tiny), "1.00000000000000000087");
    EXPECT_EQ(Format("%.0Lf", 18446744073709551615.0L), "18446744073709551615");
    // Neither format has the L modifier, so the argument's type alone must select the precision.
    EXPECT_EQ(Format("%.20f", 0.1L), "0.10000000000000000000");
    EXPECT_EQ(Format("%.20f", 0.1), "0.10000000000000000555");
}

TEST(RtlFormat, LongOutputGrowsPastTheSmallBuffer)
{
    const AnsiString s = Format("%300.1f", 1.0);
    EXPECT_EQ(s.size(), 300u);
    EXPECT_EQ(s.substr(297), "1.0");
    EXPECT_EQ(Format("%.0f", std::ldexp(1.0, 700)).size(), 211u); // 2^700 has 211 digits
}

TEST(RtlFormat, WrongOrMissingArgumentsRaise)
{
    EXPECT_THROW(Format("%d", "x"), EConvertError);
    EXPECT_THROW(Format("%s", 5), EConvertError);
    EXPECT_THROW(Format("%f", 5), EConvertError);
    EXPECT_THROW(Format("%c", 1.0), EConvertError);
    EXPECT_THROW(Format("%.*f", "3", 1.0), EConvertError);
    EXPECT_THROW(Format("%d %d", 1), EConvertError);
    // The star takes the 5 as its width, which leaves no value for the d.
    EXPECT_THROW(Format("%*d", 5), EConvertError);
    EXPECT_THROW(Format("%q", 1), EConvertError);
    EXPECT_THROW(Format("abc %", 1), EConvertError);
    // A width of 200000 is refused both as text and through a star, while the 300 used above is
    // accepted.
    EXPECT_THROW(Format("%200000d", 1), EConvertError);
    EXPECT_THROW(Format("%*d", 200000, 1), EConvertError);
    EXPECT_EQ(Format("%d", 1, 2), "1"); // surplus arguments are ignored
    try {
        Format("[%d]", "x");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Format '[%d]' invalid or incompatible with argument");
    }
    try {
        // The first conversion has its argument, yet the message quotes the whole format.
        Format("%s-%s", "a");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "No argument for format '%s-%s'");
    }
}
