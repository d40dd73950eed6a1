/*
 * Checks how single lines of the export file become records, and how a leading number is read from
 * text. Goods, customer and assortment records are filled by FromLine, which converts the fields
 * at once and raises on a bad one. KSKasjer and KSWaluta take their line in the constructor and
 * convert a field when its getter is called, so a bad line shows up later. Goods lines come from
 * PluLine, which cuts a full sample line to a length and replaces fields by index.
 */
#include "app/KSExpBuf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "platform/rtl/RtlExceptions.h"

namespace {

const char* const kBadFormat = "Nieprawidłowy format pliku eksportowego";

// A goods line of `count` fields (tag included): the 20 required ones, then optional ones, with
// some fields replaced.
std::string PluLine(int count, const std::map<int, std::string>& set = {})
{
    // Index 0 is the tag, 1 to 19 are the required fields and 20 to 33 the optional ones, 34 in
    // all. The cut comes before the replacements, so an index in set must be below count; nothing
    // checks this. PluLine(20, {{19, "USU"}}) gives the shortest full line with another status.
    std::vector<std::string> f{"PLU", "12", "3", "5901234567890", "Chleb żytni", "1299", "1199", "1099", "999",
                               "23",  "1",  "F", "0", "F", "F", "T", "0", "", "4", "DOD",
                               // optional fields 20..33
                               "opis 1", "opis 2", "15.81.11", "SWW1", "5", "0", "1000", "opis 3", "opis 4", "2.5",
                               "2300", "Chleb żytni razowy 500 g", "6", "notatka"};
    f.resize(size_t(count));
    for (const auto& [i, v] : set)
        f[size_t(i)] = v;
    std::string line;
    // The separator goes before each field but the first, so the line ends without a semicolon and
    // an empty field still keeps its place.
    for (size_t i = 0; i < f.size(); ++i)
        line += (i ? ";" : "") + f[i];
    return line;
}

KSTowRec Parse(const std::string& line)
{
    KSTowRec r;
    r.FromLine(line, nullptr);
    return r;
}

} // namespace

TEST(KSTowRec, FullLineFillsEveryField)
{
    const KSTowRec r = Parse(PluLine(34));
    EXPECT_EQ(r.plu, 12);
    EXPECT_EQ(r.koldod, 3);
    EXPECT_EQ(r.kod, "5901234567890");
    EXPECT_EQ(r.nazwa, "Chleb żytni");
    // The price stays as written because the price level is 0 and the quantity in the code is
    // 1000; other values of these fields change cena, as the conversion cases show.
    EXPECT_EQ(r.cena, 1299);
    EXPECT_EQ(r.cena_hurt, 1199);
    EXPECT_EQ(r.cena_noc, 1099);
    EXPECT_EQ(r.cena_dod, 999);
    EXPECT_EQ(r.stawka, 23);
    EXPECT_EQ(r.jedn, 1);
    EXPECT_FALSE(r.czy_wazony);
    EXPECT_EQ(r.precyzja, 0);
    EXPECT_FALSE(r.wagowo_ilosciowy);
    EXPECT_FALSE(r.opakowanie);
    EXPECT_TRUE(r.cena_otwarta);
    EXPECT_EQ(r.kod_opakowania, "0");
    EXPECT_EQ(r.plu_opakowania, 0);
    EXPECT_EQ(r.nr_asort, 4);
    EXPECT_EQ(r.status, stDod);
    // Field 19 fills both status and org_status, as field 3 fills both kod and org_barcode.
    EXPECT_EQ(r.org_status, stDod);
    EXPECT_EQ(r.org_barcode, "5901234567890");
    EXPECT_EQ(r.opis1, "opis 1");
    EXPECT_EQ(r.opis2, "opis 2");
    EXPECT_EQ(r.PKWiU, "15.81.11");
    EXPECT_EQ(r.SWW, "SWW1");
    EXPECT_EQ(r.TerminW, 5);
    EXPECT_EQ(r.poziom_cen, 0);
    EXPECT_EQ(r.ile_w_kodzie, 1000);
    EXPECT_EQ(r.opis3, "opis 3");
    EXPECT_EQ(r.opis4, "opis 4");
    EXPECT_EQ(r.fd_dod_rabat_tow, 2.5L);
    EXPECT_EQ(r.stawka_prec, 2300);
    EXPECT_EQ(r.nazwa_pelna, "Chleb żytni razowy 500 g");
    EXPECT_EQ(r.ile_jedn, 6);
    EXPECT_EQ(r.notatki, "notatka");
    // No field of the line supplies nr_buf or tr_ok; these are the values of a record that has
    // just been parsed.
    EXPECT_EQ(r.nr_buf, -1);
    EXPECT_FALSE(r.tr_ok);
}

TEST(KSTowRec, ShortestLineGivesTheOptionalDefaults)
{
    // Values a previous parse left in the fields that Clear keeps must not survive.
    KSTowRec r;
    // Sets TerminW 9, price level 7 and quantity 500, so the defaults 0, -1 and 1000 expected
    // after the short line cannot be leftovers. A quantity of 500 left behind would also halve the
    // price of 1299.
    r.FromLine(PluLine(34, {{24, "9"}, {25, "7"}, {26, "500"}}), nullptr);
    r.FromLine(PluLine(20), nullptr);
    EXPECT_EQ(r.opis1, "");
    EXPECT_EQ(r.opis2, "");
    EXPECT_EQ(r.opis3, "");
    EXPECT_EQ(r.opis4, "");
    EXPECT_EQ(r.PKWiU, "");
    EXPECT_EQ(r.SWW, "");
    EXPECT_EQ(r.nazwa_pelna, "");
    EXPECT_EQ(r.notatki, "");
    EXPECT_EQ(r.TerminW, 0);
    EXPECT_EQ(r.poziom_cen, -1);
    EXPECT_EQ(r.ile_w_kodzie, 1000);
    EXPECT_EQ(r.cena, 1299);
    EXPECT_EQ(r.fd_dod_rabat_tow, 0);
    EXPECT_EQ(r.ile_jedn, 0);
    // Field 30 is absent, so the rate in hundredths is derived from field 9: 23 times 100.
    EXPECT_EQ(r.stawka_prec, 2300);
}

TEST(KSTowRec, FieldConversions)
{
    struct Case {
        const char* name;
        std::string line;
        std::function<void(const KSTowRec&)> check;
    };
    // Each case changes a few fields of a valid line and checks what they turn into. Prices take
    // the leading number, and text without one gives 0. A negative rate is carried into
    // stawka_prec as it stands: -1 stays -1 and does not become -100.
    const Case cases[] = {
        {"flags Tak/true/False", PluLine(20, {{11, "Tak"}, {13, "true"}, {14, "False"}}),
         [](const KSTowRec& r) {
             EXPECT_TRUE(r.czy_wazony);
             EXPECT_TRUE(r.wagowo_ilosciowy);
             EXPECT_FALSE(r.opakowanie);
         }},
        {"price with comma reads up to it", PluLine(20, {{5, "12,50"}}),
         [](const KSTowRec& r) { EXPECT_EQ(r.cena, 12); }},
        {"fractional price kept at 1000", PluLine(27, {{5, "12.5"}}),
         [](const KSTowRec& r) { EXPECT_EQ(r.cena, 12.5L); }},
        {"price with blanks, sign and exponent", PluLine(20, {{5, "  -1.5e2x"}, {6, "abc"}, {7, ".5"}}),
         [](const KSTowRec& r) {
             // Blanks are skipped, the exponent is applied and the x ends the number: -1.5 times
             // 100.
             EXPECT_EQ(r.cena, -150);
             EXPECT_EQ(r.cena_hurt, 0);
             EXPECT_EQ(r.cena_noc, 0.5L);
         }},
        {"quantity in the code rounds half away from zero", PluLine(27, {{5, "1299"}, {26, "500"}}),
         [](const KSTowRec& r) {
             // The price is scaled by quantity / 1000: 1299 * 500 / 1000 = 649.5, rounded to 650.
             EXPECT_EQ(r.cena, 650);
             EXPECT_EQ(r.cena_hurt, 600); // 599.5
             EXPECT_EQ(r.ile_w_kodzie, 500);
         }},
        {"price level 2 takes cena_dod", PluLine(26, {{5, "100"}, {6, "200"}, {7, "300"}, {8, "400"}, {25, "2"}}),
         [](const KSTowRec& r) {
             // The level in the line and the argument of CenaAkt number the prices differently.
             // Level 2 in the line copies cena_dod (400) into cena, while CenaAkt(2) returns
             // cena_noc (300) and CenaAkt(3) returns cena_dod.
             EXPECT_EQ(r.cena, 400);
             EXPECT_EQ(r.CenaAkt(2), 300);
             EXPECT_EQ(r.CenaAkt(3), 400);
             EXPECT_EQ(r.CenaAkt(1), 200);
             EXPECT_EQ(r.CenaAkt(7), 400);
         }},
        {"price level 3 takes cena_noc", PluLine(26, {{5, "100"}, {7, "300"}, {25, "3"}}),
         [](const KSTowRec& r) { EXPECT_EQ(r.cena, 300); }},
        {"price level that is not a number", PluLine(26, {{25, "x"}}),
         [](const KSTowRec& r) { EXPECT_EQ(r.poziom_cen, -1); }},
        {"leading integer of TerminW", PluLine(25, {{24, "12abc"}}),
         [](const KSTowRec& r) { EXPECT_EQ(r.TerminW, 12); }},
        {"ile_jedn truncated toward zero", PluLine(34, {{32, "-2.9"}}),
         [](const KSTowRec& r) { EXPECT_EQ(r.ile_jedn, -2); }},
        {"negative rate", PluLine(20, {{9, "-1"}}), [](const KSTowRec& r) { EXPECT_EQ(r.stawka_prec, -1); }},
        {"rate in hundredths with letters", PluLine(31, {{30, "x5"}}),
         [](const KSTowRec& r) { EXPECT_EQ(r.stawka_prec, 0); }},
        {"29 fields derive the rate in hundredths", PluLine(29, {{9, "8"}}),
         [](const KSTowRec& r) {
             // A line of 29 fields ends at index 28, which is opis4. The discount at 29 and the
             // rate at 30 are missing, so the first is 0 and the second is 8 times 100.
             EXPECT_EQ(r.stawka_prec, 800);
             EXPECT_EQ(r.fd_dod_rabat_tow, 0); // field 29 missing
             EXPECT_EQ(r.opis4, "opis 4");
         }},
        {"empty package PLU stays 0", PluLine(20, {{17, ""}}), [](const KSTowRec& r) { EXPECT_EQ(r.plu_opakowania, 0); }},
        {"package PLU", PluLine(20, {{14, "T"}, {16, "200"}, {17, "77"}}),
         [](const KSTowRec& r) {
             EXPECT_TRUE(r.opakowanie);
             EXPECT_EQ(r.kod_opakowania, "200");
             EXPECT_EQ(r.plu_opakowania, 77);
         }},
        {"status words", PluLine(20, {{19, "USU"}}), [](const KSTowRec& r) { EXPECT_EQ(r.status, stUsu); }},
        {"status CEN", PluLine(20, {{19, "CEN"}}), [](const KSTowRec& r) { EXPECT_EQ(r.org_status, stCen); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(Parse(c.line));
    }
}

TEST(KSTowRec, BadLinesRaise)
{
    // Convert stands for a number that cannot be read, Range for a flag that is empty or missing,
    // and Format for a flag or status with an unknown word. A missing status counts as Format too.
    enum Kind { Convert, Range, Format };
    struct Case {
        const char* name;
        std::string line;
        Kind kind;
    };
    // A short count drops the field whose index equals it: PluLine(10) lacks the unit at 10,
    // PluLine(11) the weighed flag at 11, PluLine(18) the assortment at 18.
    const Case cases[] = {
        {"plu with letters", PluLine(20, {{1, "12a"}}), Convert},
        {"empty plu", PluLine(20, {{1, ""}}), Convert},
        {"flag N", PluLine(20, {{11, "N"}}), Format},
        {"empty flag", PluLine(20, {{13, ""}}), Range},
        {"lower-case status", PluLine(20, {{19, "usu"}}), Format},
        {"package PLU x", PluLine(20, {{17, "x"}}), Convert},
        {"missing unit", PluLine(10), Convert},
        {"missing weighed flag", PluLine(11), Range},
        {"missing assortment", PluLine(18), Convert},
        {"missing status", PluLine(19), Format},
        {"tag only", "PLU", Convert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KSTowRec r;
        // The specific handlers come before the one for Exception, their base class, which would
        // otherwise take their exceptions as well.
        try {
            r.FromLine(c.line, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError&) {
            EXPECT_EQ(c.kind, Convert);
        } catch (const ERangeError&) {
            EXPECT_EQ(c.kind, Range);
        } catch (const Exception& e) {
            EXPECT_EQ(c.kind, Format);
            EXPECT_EQ(e.Message, kBadFormat);
        }
    }
}

TEST(KSKontrRec, ParsesCustomerLines)
{
    KSKontrRec r;
    r.FromLine("KON;7;Sklep Żabka;Żabka;ul. Długa 5;00-950;Łódź;42 123;123-45-67-890;K0007;20261231235959000;T;"
               "5.5;2;150",
               nullptr);
    EXPECT_EQ(r.KontrId, 7);
    EXPECT_EQ(r.Nazwa, "Sklep Żabka");
    EXPECT_EQ(r.Skrot, "Żabka");
    EXPECT_EQ(r.Ulica, "ul. Długa 5");
    EXPECT_EQ(r.Kod, "00-950");
    EXPECT_EQ(r.Miasto, "Łódź");
    EXPECT_EQ(r.Telefon, "42 123");
    EXPECT_EQ(r.NIP, "123-45-67-890");
    EXPECT_EQ(r.KodKarty, "K0007");
    // Writing the date back in the compressed format must give the same digits, so no part of it
    // was lost in parsing.
    EXPECT_EQ(r.TermWaznKarty.ToString(fmtDateTimeCompressed), "20261231235959000");
    EXPECT_TRUE(r.KartaAktywna);
    EXPECT_EQ(r.RabatOdbiorcy, 5.5L);
    EXPECT_EQ(r.PoziomRabatu, 2);
    EXPECT_EQ(r.IloscPunktow, 150);

    // The tag KONA is accepted like KON, and a lower-case f is a valid flag. The line stops before
    // the points field, so the 150 left in r by the previous line must give way to 0.
    r.FromLine("KONA;8;a;b;c;d;e;f;g;h;20260101000000000;f;0;0", nullptr);
    EXPECT_EQ(r.KontrId, 8);
    EXPECT_FALSE(r.KartaAktywna);
    EXPECT_EQ(r.IloscPunktow, 0);
    r.FromLine("KON;8;a;b;c;d;e;f;g;h;20260101000000000;t;0;0;zz", nullptr);
    EXPECT_EQ(r.IloscPunktow, 0);
}

TEST(KSKontrRec, BadFieldsRaise)
{
    KSKontrRec r;
    EXPECT_THROW(r.FromLine("KON;x;a;b;c;d;e;f;g;h;20260101000000000;T;0;0", nullptr), EConvertError);
    try {
        r.FromLine("KON;1;a;b;c;d;e;f;g;h;2026-01-01;T;0;0", nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // Just the start of the message is compared, which shows that the error comes from the
        // date conversion and not from the format check.
        EXPECT_EQ(e.Message.rfind("[TdtTools]", 0), 0u) << e.Message;
    }
    try {
        r.FromLine("KON;1;a;b;c;d;e;f;g;h;20260101000000000;N;0;0", nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, kBadFormat);
    }
    // This line ends at index 12, so PoziomRabatu at 13 is missing and raises, whereas the points
    // at 14 may be left out.
    EXPECT_THROW(r.FromLine("KON;1;a;b;c;d;e;f;g;h;20260101000000000;T;0", nullptr), EConvertError);
}

TEST(KSAsort, TakesNumberAndName)
{
    KSAsort a;
    a.FromLine("ASS;5;Nabiał;reszta");
    EXPECT_EQ(a.as_asno, 5);
    EXPECT_EQ(a.as_name, "Nabiał");
    // The same object is parsed again without a name; Nabiał from the first line must not remain.
    a.FromLine("ASS;6");
    EXPECT_EQ(a.as_asno, 6);
    EXPECT_EQ(a.as_name, "");
    EXPECT_THROW(a.FromLine("ASS;x;y"), EConvertError);
}

TEST(KSKasjer, GettersReadTheFieldsAndRaiseTheirOwnTexts)
{
    KSKasjer k("3;Kowalska;2;KK;5900001", nullptr);
    EXPECT_EQ(k.GetNumer(), 3);
    EXPECT_EQ(k.GetNazwisko(), "Kowalska");
    EXPECT_EQ(k.GetPoziomUprawnien(), 2);
    EXPECT_EQ(k.GetIdentyfikator(), "KK");
    EXPECT_EQ(k.GetKodKarty(), "5900001");

    // Construction succeeds although the number and the level are unreadable. The getters for
    // these raise, each with its own message, while the surname can still be read and the absent
    // card code is empty.
    KSKasjer bad("A1;Nowak;;", nullptr);
    try {
        bad.GetNumer();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Błąd odczytu numeru kasjera");
    }
    EXPECT_EQ(bad.GetNazwisko(), "Nowak");
    try {
        bad.GetPoziomUprawnien();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Błąd odczytu poziomu uprawnień kasjera");
    }
    EXPECT_EQ(bad.GetKodKarty(), "");

    // The constructor from separate values takes them in the order of the fields in the line, and
    // the getters read them back in the same way.
    KSKasjer built(4, "Wiśniewski", 1, "WW", "", nullptr);
    EXPECT_EQ(built.GetNumer(), 4);
    EXPECT_EQ(built.GetNazwisko(), "Wiśniewski");
    EXPECT_EQ(built.GetIdentyfikator(), "WW");
}

TEST(KSWaluta, FlagsMustBeExactlyT)
{
    // The default flag is a lower-case t and so reads as false, though goods and customer flags
    // accept more spellings than T.
    KSWaluta w("EUR;Euro;43210;t;T", nullptr);
    EXPECT_EQ(w.GetKod(), "EUR");
    EXPECT_EQ(w.GetNazwa(), "Euro");
    EXPECT_EQ(w.GetKurs(), 43210);
    EXPECT_FALSE(w.GetCzyDomyslna());
    EXPECT_TRUE(w.GetCzyMoznaWydawacReszte());

    // The comma makes 4,1 unreadable as a rate, and the two flags missing after it do not raise:
    // the default flag reads as false.
    KSWaluta bad("USD;Dolar;4,1", nullptr);
    try {
        bad.GetKurs();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Błąd odczytu kursu waluty");
    }
    EXPECT_FALSE(bad.GetCzyDomyslna());
}

// Prices are read exactly as the C library reads the leading number, to the last bit of the
// long double, whichever way the conversion goes.
TEST(KSExpConv, LeadingNumberMatchesStrtoldBitForBit)
{
    const struct {
        const char* text;
        const char* number; // the part strtold is given
    } cases[] = {
        {"1299", "1299"},
        {"0.1", "0.1"},
        {"12.34abc", "12.34"},
        {" +3.50", "+3.50"},
        {"-0", "-0"},
        {"-0.007", "-0.007"},
        {"12.", "12."},
        {".5", ".5"},
        {"9999999999999999999", "9999999999999999999"},
        {"0.1234567890123456789", "0.1234567890123456789"},
        {"12345678901234567890", "12345678901234567890"},
        {"1.5e3", "1.5e3"},
        {"2E-2x", "2E-2"},
        {"7e", "7"},
    };
    for (const auto& c : cases) {
        const long double want = std::strtold(c.number, nullptr);
        const long double got = KSExpConv::LeadingNumber(c.text);
        // Compares the 10 bytes that hold the value in the x87 extended format; the rest of a long
        // double there is padding with no fixed content. Unlike ==, this also tells -0 from 0 and
        // catches a difference in the last bit of values such as 0.1, which have no exact binary
        // form.
        EXPECT_EQ(std::memcmp(&want, &got, 10), 0) << c.text << ": " << double(got) << " vs " << double(want);
    }
    // Without a digit in the mantissa there is no number, so the result is 0; in +.e5 the 5
    // belongs to the exponent and does not help.
    for (const char* none : {"", "abc", "-", ".", "+.e5"})
        EXPECT_EQ(KSExpConv::LeadingNumber(none), 0.0L) << none;
}
