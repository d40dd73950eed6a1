/*
 * Checks the look-ups of KSExpBuf: units, VAT rates, assortments, customers, cashiers and
 * currencies. Most tests fill the buffer's string lists directly and then query them by id, value
 * or index. The look-ups by unit id and by rate remember their last result, so the order of calls
 * matters and a changed list may not be read at once. Failures are checked by exception type or by
 * the exact Polish message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/KSExpBuf.h"
#include "lib/data/MDataSet.h"
#include "platform/rtl/RtlExceptions.h"

namespace {

// Replaces the list's content without resetting what a look-up has remembered from the old lines.
void SetLines(TStringList& list, const std::vector<std::string>& lines)
{
    list.Clear();
    for (const std::string& l : lines)
        list.Add(l);
}

std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    // A text that matches no expected message, so a call that raises nothing fails the comparison
    // with a readable reason.
    return "(no exception)";
}

void AddKasjer(KSExpBuf& buf, const std::string& text)
{
    buf.Kasjerzy->AddObject(text, new KSKasjer(text, nullptr));
}

} // namespace

TEST(KSExpBufLookups, NazwaJednFindsTheNameAndRemembersTheLastFound)
{
    KSExpBuf buf(nullptr);
    SetLines(*buf.JednostkiMiary, {"1;3;kg", "2;0;szt"});
    EXPECT_EQ(buf.NazwaJedn(2), "szt");
    // An unknown id gives the default with a dot. The miss does not displace the remembered id 2,
    // as the next look-up of 2 shows.
    EXPECT_EQ(buf.NazwaJedn(7), "szt.");

    // An entry whose id is not a number fails a look-up that reads the list, not one answered
    // from the cache.
    SetLines(*buf.JednostkiMiary, {"x;0;zle"});
    EXPECT_EQ(buf.NazwaJedn(2), "szt");
    EXPECT_THROW(buf.NazwaJedn(1), EConvertError);
}

TEST(KSExpBufLookups, NazwaJednOfMinusOneFirstIsEmptyWithoutReading)
{
    KSExpBuf buf(nullptr);
    SetLines(*buf.JednostkiMiary, {"x;0;zle"});
    EXPECT_EQ(buf.NazwaJedn(-1), "");
}

TEST(KSExpBufLookups, CachesBelongToTheirBuffer)
{
    KSExpBuf a(nullptr), b(nullptr);
    SetLines(*a.JednostkiMiary, {"2;0;szt"});
    SetLines(*b.JednostkiMiary, {"2;0;kg"});
    SetLines(*a.StawkiVat, {"23"});
    SetLines(*b.StawkiVat, {"8", "23"});
    // With one cache shared by the buffers, the second look-up of id 2 would answer szt for b as
    // well.
    EXPECT_EQ(a.NazwaJedn(2), "szt");
    EXPECT_EQ(b.NazwaJedn(2), "kg");
    EXPECT_EQ(a.NumerStawki(23), 1);
    EXPECT_EQ(b.NumerStawki(23), 2);
}

TEST(KSExpBufLookups, UnitEntriesByIndex)
{
    KSExpBuf buf(nullptr);
    SetLines(*buf.JednostkiMiary, {";;", "5;2;kg", "a;b;c", "7"});
    // An id that is empty or not a number reads as 1 and such a precision as 0, so a;b;c gives 1,
    // 0 and c. NazwaJedn, in contrast, raises on such an id.
    const struct {
        int Id, Prec;
        const char* Name;
    } expected[] = {{1, 0, ""}, {5, 2, "kg"}, {1, 0, "c"}, {7, 0, ""}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buf.IdxJednId(i), expected[i].Id);
        EXPECT_EQ(buf.IdxJednPrec(i), expected[i].Prec);
        EXPECT_EQ(buf.IdxJednNazwa(i), expected[i].Name);
    }
    const std::string outOfRange = "Indeks jednostki miary poza zakresem";
    EXPECT_EQ(MessageOf([&] { buf.IdxJednId(4); }), outOfRange);
    EXPECT_EQ(MessageOf([&] { buf.IdxJednPrec(4); }), outOfRange);
    EXPECT_EQ(MessageOf([&] { buf.IdxJednNazwa(4); }), outOfRange);
}

TEST(KSExpBufLookups, NumerStawkiGivesTheLastEqualEntry)
{
    KSExpBuf buf(nullptr);
    SetLines(*buf.StawkiVat, {"23", "8", "23"});
    // Results count from 1: the value 23 stands at entries 1 and 3, and the later one wins.
    EXPECT_EQ(buf.NumerStawki(23), 3);
    EXPECT_EQ(buf.NumerStawki(8), 2);
    EXPECT_EQ(buf.NumerStawki(5), 2) << "no entry holds 5: the previous result";

    // The two look-ups keep separate caches.
    SetLines(*buf.StawkiVatPrec, {"2300", "800"});
    EXPECT_EQ(buf.NumerStawkiPrec(800), 2);
    EXPECT_EQ(buf.NumerStawki(23), 3);
}

TEST(KSExpBufLookups, NumerStawkiOfTheStartValuesAnswersWithoutReading)
{
    KSExpBuf buf(nullptr);
    SetLines(*buf.StawkiVat, {"zw"});
    SetLines(*buf.StawkiVatPrec, {"zw"});
    EXPECT_EQ(buf.NumerStawki(9999), 1);
    EXPECT_EQ(buf.NumerStawkiPrec(99999), 1);
}

TEST(KSExpBufLookups, NumerStawkiFailsOnAnEntryThatIsNoNumberEveryTime)
{
    KSExpBuf buf(nullptr);
    SetLines(*buf.StawkiVat, {"23", "zw"});
    // Entry 1 already equals 23, but the search for the last equal entry goes on and meets zw. The
    // second call must raise too: a match from a broken search is not remembered.
    EXPECT_THROW(buf.NumerStawki(23), EConvertError);
    EXPECT_THROW(buf.NumerStawki(23), EConvertError);
    SetLines(*buf.StawkiVat, {"8", "23"});
    EXPECT_EQ(buf.NumerStawki(23), 2);
}

TEST(KSExpBufLookups, AssortmentsAndCustomersAreCountedAndRead)
{
    KSExpBuf buf(nullptr);
    EXPECT_EQ(buf.CountAsort(), 0);
    EXPECT_EQ(buf.CountKontrahents(), 0);
    KSAsort a;
    a.as_asno = 5;
    a.as_name = "Nabiał";
    buf.DodajAsort(&a);
    // Reusing the record after adding it shows that the buffer keeps its own values: entry 0 still
    // reads 5 and Nabiał below.
    a.as_asno = 9;
    a.as_name = "Pieczywo";
    buf.DodajAsort(&a);
    KSKontrRec k;
    buf.DodajRec(&k);

    EXPECT_EQ(buf.CountAsort(), 2);
    EXPECT_EQ(buf.CountKontrahents(), 1);
    KSAsort read;
    buf.CzytajAsort(0, &read);
    EXPECT_EQ(read.as_asno, 5);
    EXPECT_EQ(read.as_name, "Nabiał");
}

TEST(KSExpBufLookups, CashiersAndCurrenciesByIndex)
{
    KSExpBuf buf(nullptr);
    AddKasjer(buf, "1;Kowalska;2;KK;59");
    buf.Waluty->AddObject("EUR;Euro;43210;T;N", new KSWaluta("EUR;Euro;43210;T;N", nullptr));

    EXPECT_EQ(buf.CountKasjer(), 1);
    EXPECT_EQ(buf.CountWaluty(), 1);
    EXPECT_EQ(buf.GetKasjer(0)->GetNazwisko(), "Kowalska");
    EXPECT_EQ(buf.GetWaluta(0)->GetKod(), "EUR");
    EXPECT_EQ(MessageOf([&] { buf.GetKasjer(buf.CountKasjer()); }), "Nieprawidłowy numer kasjera");
    EXPECT_EQ(MessageOf([&] { buf.GetWaluta(buf.CountWaluty()); }), "Nieprawidłowy numer waluty");
}

TEST(KSExpBufLookups, GetKasjerByNumerTakesTheFirstInListOrder)
{
    KSExpBuf buf(nullptr);
    AddKasjer(buf, "4;Nowak;1;N;1");
    AddKasjer(buf, "7;Kowalska;2;K;2");
    AddKasjer(buf, "7;Wiśniewski;2;W;3");
    AddKasjer(buf, "A1;Zły;2;Z;4");

    ASSERT_NE(buf.GetKasjerByNumer(7), nullptr);
    EXPECT_EQ(buf.GetKasjerByNumer(7)->GetNazwisko(), "Kowalska");
    // Number 5 matches none of the first three cashiers, so the search reaches A1 and fails to
    // read its number. The search for 7 ended at the second cashier and never got there.
    EXPECT_EQ(MessageOf([&] { buf.GetKasjerByNumer(5); }), "Błąd odczytu numeru kasjera")
        << "the cashier A1 is met before the list ends";

    // Removes A1, at index 3; with readable numbers alone, a number that is missing gives nullptr
    // instead of an exception.
    buf.Kasjerzy->Delete(3);
    EXPECT_EQ(buf.GetKasjerByNumer(5), nullptr);
}
