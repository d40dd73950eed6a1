/*
 * Checks how a customer's card code is built from a format string, and how the goods buffer turns
 * customers into goods that carry such codes. SprawdzFormat raises on the first fault in a format;
 * UtworzKod makes the same check before it fills the format from Termin, KodKlienta, Poziom and
 * Przedrostek. UtworzTowaryZKontrahentow does this for each customer in the buffer, adds a goods
 * row with the code, and writes the conversions to a trace. It needs a unit and a VAT rate in the
 * buffer beforehand.
 */
#include "app/Kartarab.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/app/AppTestFiles.h"
#include "tests/ParamName.h"
#include "app/KSExpBuf.h"
#include "lib/data/MDataSet.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlExceptions.h"

namespace {

std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return "(no exception)";
}

struct TCodeCase {
    const char* Name;
    const char* Format;
    const char* KodKlienta;
    int Year, Month, Day;
    int Poziom;
    int Przedrostek;
    const char* Expected;
};

std::ostream& operator<<(std::ostream& os, const TCodeCase& c) { return os << c.Name; }

// A run of one letter sets the width of its section; shorter values are filled with zeros on the
// left. Numbers too long lose their front under y and m, and their end under Y and M: 2026 gives
// 26 or 20. The check digit of 000000000123 comes from 1*3 + 2*1 + 3*3 = 14, which 6 brings to 20.
// AB12 loses its letters, and the digits left are filled on the right to 000000001200 before the
// check digit 3.
const TCodeCase kCodeCases[] = {
    {"CheckDigitAfterZeroFilledNumber", "kkkkkkkkkkkkx", "123", 2026, 3, 7, 0, 0, "0000000001236"},
    {"CheckDigitOfALongNumberCutToTwelve", "kkkkkkkkkkkkx", "12345678901234", 2026, 3, 7, 0, 0, "1234567890128"},
    {"CheckDigitKeepsOnlyDigits", "kkkkkkkkkkkkx", "AB12", 2026, 3, 7, 0, 0, "0000000012003"},
    {"LongNumberCutAtItsEnd", "2kkkkkkyyyymmd", "ABCDEFG", 2026, 3, 7, 0, 0, "2ABCDEF2026037"},
    {"LowerCaseYearKeepsLastDigits", "yykkk", "1", 2026, 3, 7, 0, 0, "26001"},
    {"UpperCaseYearKeepsFirstDigits", "YYkkk", "1", 2026, 3, 7, 0, 0, "20001"},
    {"UpperCaseMonthKeepsFirstDigit", "Mk", "5", 2026, 12, 7, 0, 0, "15"},
    {"LowerCaseMonthKeepsLastDigit", "mk", "5", 2026, 12, 7, 0, 0, "25"},
    {"PrefixAndLevelSections", "sssrrkk", "9", 2026, 3, 7, 4, 29, "02904" "09"},
    {"LevelCutKeepsFirstDigits", "rkk", "1", 2026, 3, 7, 57, 0, "501"},
    {"SectionRepeatedLaterAppendsAgain", "kk0kk", "12", 2026, 3, 7, 0, 0, "12012"},
    // The walk resumes at the output's length: after "x" it is one place behind and reads the day
    // section twice; the EAN-13 fix then cuts the digits to twelve.
    {"WalkAfterCheckDigitPlace", "kkkkkkkkkkkkxd", "1", 2026, 3, 7, 0, 0, "0000000000017"},
};

class TKartaRabCode : public ::testing::TestWithParam<TCodeCase> {};

} // namespace

TEST_P(TKartaRabCode, BuildsTheCardCode)
{
    const TCodeCase& c = GetParam();
    TKartaRab karta;
    // The added 0.75 is 18:00 on that day; the time has no part in the code.
    karta.Termin = TdtTools(EncodeDate(c.Year, c.Month, c.Day) + 0.75);
    karta.KodKlienta = c.KodKlienta;
    karta.Poziom = c.Poziom;
    karta.Przedrostek = c.Przedrostek;
    EXPECT_EQ(karta.UtworzKod(c.Format, nullptr), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, TKartaRabCode, ::testing::ValuesIn(kCodeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TKartaRab, ClearKeepsTheExpiryDate)
{
    TKartaRab karta;
    karta.Termin = TdtTools(EncodeDate(2030, 1, 2));
    karta.Przedrostek = 1;
    karta.Poziom = 2;
    karta.KodKlienta = "x";
    // Resets prefix, level and customer code but leaves Termin, so a reused object keeps the old
    // date until it is set again.
    karta.Clear();
    EXPECT_EQ(karta.Przedrostek, 0);
    EXPECT_EQ(karta.Poziom, 0);
    EXPECT_EQ(karta.KodKlienta, "");
    EXPECT_EQ(karta.Termin.Value(), EncodeDate(2030, 1, 2));
}

namespace {

const char* const kEmpty = "TKartaRab: jak mam przetwarzać karty klienta, jeśli format nie wprowadzony?";
const char* const kBothY = "TKartaRab: w formacie nie mogą występować równocześnie y i Y";
const char* const kBothM = "TKartaRab: w formacie nie mogą występować równocześnie m i M";
const char* const kBothD = "TKartaRab: w formacie nie mogą występować równocześnie d i D";
const char* const kXPlace = "TKartaRab: cyfra kontrolna EAN13 (literka 'x' w formacie karty) może być tylko na 13 "
                            "miejscu, albo wcale";
const char* const kBadChar = "TKartaRab: niedopuszczalne znaki w formacie karty - używaj tylko 0-9 oraz skymdYMDrx";
const char* const kNoK = "TKartaRab: format karty musi zawierać sekcję z kodem klienta (\"kkk...\")";

struct TFormatCase {
    const char* Format;
    const char* Expected; // "" for a valid format
};

std::ostream& operator<<(std::ostream& os, const TFormatCase& c) { return os << "'" << c.Format << "'"; }

// The order of the checks decides which message comes. Both cases of one letter are looked for
// first, so yYK reports the y. Then the characters are taken from left to right: xK stops at the
// x, Kx at the K. A missing k is found last, so a lone x reports its place. In 29kkkkkyyMMddx the
// x stands at place 14, one too far.
const TFormatCase kFormatCases[] = {
    {"", kEmpty},
    {"yYk", kBothY},
    {"yYK", kBothY},
    {"mMk", kBothM},
    {"dDk", kBothD},
    {"29kkkkkyyMMddx", kXPlace},
    {"xK", kXPlace},
    {"Kx", kBadChar},
    {"kK", kBadChar},
    {"kkk-", kBadChar},
    {"yy", kNoK},
    {"x", kXPlace},
    {"kkkkkkkkkkkkx", ""},
    {"kkkkkkkkkkkkxk", ""},
    {"0123456789skxymdr", ""},
    {"kYMD", ""},
};

class TKartaRabFormat : public ::testing::TestWithParam<TFormatCase> {};

} // namespace

TEST_P(TKartaRabFormat, ReportsTheFirstFault)
{
    const TFormatCase& c = GetParam();
    TKartaRab karta;
    const std::string got = MessageOf([&] { karta.SprawdzFormat(c.Format, nullptr); });
    EXPECT_EQ(got, *c.Expected ? c.Expected : "(no exception)");
    // The code builder checks the format first.
    if (*c.Expected) {
        EXPECT_EQ(MessageOf([&] { karta.UtworzKod(c.Format, nullptr); }), c.Expected);
    }
}

// A test name may hold letters, digits and underscores, so formats such as the empty one or kkk-
// cannot serve directly.
INSTANTIATE_TEST_SUITE_P(Formats, TKartaRabFormat, ::testing::ValuesIn(kFormatCases),
                         ParamNames([](const TFormatCase& c) { return c.Format; }));

// --- goods made from the customers ---------------------------------------------------------------

namespace {

const char* const kFormat = "kkkkkkkkkkkkx";

struct CardsFixture : ::testing::Test {
    TRecordingHost host;
    TTestDriver driver{&host, nullptr, nullptr};
    KSExpBuf buf{&driver};

    void AddCustomer(int id, int points, const std::string& card, const std::string& name = "Klient")
    {
        KSKontrRec k;
        k.KontrId = id;
        k.IloscPunktow = points;
        k.KodKarty = card;
        k.Nazwa = name;
        k.PoziomRabatu = 3;
        k.TermWaznKarty = TdtTools(EncodeDate(2026, 3, 7) + 0.5);
        buf.DodajRec(&k);
    }
    void AddDictionaries(bool units, bool vat)
    {
        if (units)
            buf.JednostkiMiary->Add("2;0;szt");
        if (vat) {
            // The conversion takes its unit and its VAT rate from the first entries, here 2 and
            // 23; the second rate goes unused.
            buf.StawkiVat->Add("23");
            buf.StawkiVat->Add("8");
        }
    }
};

std::string Header()
{
    return "----------- [DEBUG KONWERSJI DANYCH KONTRAHENTA NA KOD KARTY RABATOWEJ] ------------\r\n";
}

// Counts matches that do not overlap. The text sought must not be empty, or the position would not
// advance.
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

} // namespace

TEST_F(CardsFixture, MakesOneGoodsRecordPerCustomer)
{
    AddDictionaries(true, true);
    KSTowRec existing;
    existing.status = stAkt;
    // Takes row 0, so the cards start at row 1; its AKT status keeps it out of IloscDod.
    buf.DodajRec(&existing);
    AddCustomer(7, 5, "123", "Sklep Żabka");
    AddCustomer(8, 0, "ABC");

    AnsiString trace;
    EXPECT_EQ(buf.UtworzTowaryZKontrahentow(500, kFormat, trace), 2);
    EXPECT_EQ(buf.IloscTowZKontr, 2);
    EXPECT_EQ(buf.IloscTowarow, 3);
    EXPECT_EQ(buf.IloscDod, 2);

    KSTowRec r;
    buf.CzytajRec(1, &r);
    // The PLU is the first argument plus the customer's number: 500 + 7.
    EXPECT_EQ(r.plu, 507);
    EXPECT_EQ(r.kod, "0000000001236");
    EXPECT_EQ(r.nazwa, "Sklep Żabka");
    EXPECT_EQ(r.cena, 500);
    EXPECT_EQ(r.cena_hurt, 500);
    EXPECT_EQ(r.cena_noc, 500);
    EXPECT_EQ(r.cena_dod, 500);
    EXPECT_EQ(r.status, stDod);
    EXPECT_TRUE(r.fd_tow_z_kontr);
    EXPECT_EQ(r.jedn, 2);
    EXPECT_EQ(r.stawka, 23);
    EXPECT_EQ(r.nr_buf, 1);
    buf.CzytajRec(2, &r);
    EXPECT_EQ(r.plu, 508);
    // ABC has no digits, so twelve zeros remain, and their check digit is 0.
    EXPECT_EQ(r.kod, "0000000000000");

    // The card code is right-aligned in 13 characters. The 92 spaces are the width of what
    // precedes the format, so the converted code stands right under it.
    const std::string first = " 0(przedrostek) + 2026-03-07(termin ważn.) + 3(poziom rab.) + "
                              "          123(kod karty) ---> kkkkkkkkkkkkx (format)\r\n"
                              + std::string(92, ' ') + "0000000001236 (kod po konwersji)\r\n";
    ASSERT_EQ(trace.compare(0, Header().size() + first.size(), Header() + first), 0) << trace;
    EXPECT_EQ(Occurrences(trace, "(kod po konwersji)"), 2u);

    ASSERT_FALSE(host.Posted.empty());
    EXPECT_EQ(host.Posted.front().Text, "Przygotowanie kart stałego klienta...");
    EXPECT_EQ(host.Posted.back().Image, 0);
}

TEST_F(CardsFixture, TraceStopsAfterThreeThousandCustomers)
{
    AddDictionaries(true, true);
    // Two customers past the limit: both still become goods, and itd... is written once, not once
    // for each of them.
    for (int i = 0; i < 3002; ++i)
        AddCustomer(i, 1, std::to_string(i));
    AnsiString trace;
    EXPECT_EQ(buf.UtworzTowaryZKontrahentow(0, kFormat, trace), 3002);
    EXPECT_EQ(Occurrences(trace, "(kod po konwersji)"), 3000u);
    EXPECT_EQ(Occurrences(trace, "itd..."), 1u);
    EXPECT_EQ(trace.compare(0, Header().size(), Header()), 0);
    EXPECT_TRUE(trace.ends_with("(kod po konwersji)\r\nitd...\r\n"));
}

TEST_F(CardsFixture, FailuresAtTheFirstCustomerMarkTheStepAsFailed)
{
    const struct {
        bool Units, Vat;
        const char* Format;
        const char* Message;
    } cases[] = {
        {true, false, kFormat, "Konwersja kontrahentów na towary - błąd stawki VAT"},
        {false, true, kFormat, "Indeks jednostki miary poza zakresem"},
        {false, false, kFormat, "Indeks jednostki miary poza zakresem"},
        {true, true, "kkK", "TKartaRab: niedopuszczalne znaki w formacie karty - używaj tylko 0-9 oraz skymdYMDrx"},
    };
    // With neither dictionary filled the unit error comes, so the unit is looked up before the
    // rate. The exception leaves before a goods row is added, and the step is posted as failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        TRecordingHost h;
        TTestDriver d{&h, nullptr, nullptr};
        KSExpBuf b{&d};
        if (c.Units)
            b.JednostkiMiary->Add("2;0;szt");
        if (c.Vat)
            b.StawkiVat->Add("23");
        KSKontrRec k;
        b.DodajRec(&k);
        AnsiString trace;
        EXPECT_EQ(MessageOf([&] { b.UtworzTowaryZKontrahentow(0, c.Format, trace); }), c.Message);
        EXPECT_EQ(b.Towary->GetCount(), 0);
        ASSERT_FALSE(h.Posted.empty());
        EXPECT_EQ(h.Posted.back().Image, 2);
    }
}

TEST_F(CardsFixture, VatEntryThatIsNoNumberGivesRateZero)
{
    buf.JednostkiMiary->Add("2;0;szt");
    buf.StawkiVat->Add("zw");
    AddCustomer(1, 1, "1");
    AnsiString trace;
    buf.UtworzTowaryZKontrahentow(0, kFormat, trace);
    KSTowRec r;
    buf.CzytajRec(0, &r);
    // zw is not a number; the conversion takes it as 0 instead of raising.
    EXPECT_EQ(r.stawka, 0);
}

TEST(KSExpBufCards, WorksWithoutADriver)
{
    KSExpBuf buf(nullptr);
    buf.JednostkiMiary->Add("1;0;kg");
    buf.StawkiVat->Add("8");
    KSKontrRec k;
    k.KodKarty = "5";
    buf.DodajRec(&k);
    AnsiString trace;
    EXPECT_EQ(buf.UtworzTowaryZKontrahentow(1, "kk", trace), 1);
    KSTowRec r;
    buf.CzytajRec(0, &r);
    // The 5 is filled to the two places of kk. The PLU below is 1 + 0, since the customer has no
    // number set.
    EXPECT_EQ(r.kod, "05");
    EXPECT_EQ(r.plu, 1);
}
