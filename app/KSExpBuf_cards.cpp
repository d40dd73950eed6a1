// Goods records made from the customers, coded by their discount cards.
#include <cstdint>

#include "app/KSExpBuf.h"
#include "app/Kartarab.h"
#include "app/KSProgress.h"
#include "lib/data/MLgExt.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

// Walks the customer records once, building a card code from each and handing a goods row to
// DodajRec. The unit and VAT lists must be filled beforehand, since each row takes the first entry
// of both. An exception ends the walk without withdrawing the rows already passed on.
const char* const kModule = "kstools_KSExpBuf";

// The trace holds the conversions of this many customers, then "itd...".
constexpr int kTraceLimit = 3000;

AnsiString Text(TMLgExtTools* tools, const char* id, const char* defaultText)
{
    return TMLgExtTools::GetString(tools, kModule, id, 0, AnsiString(defaultText));
}

} // namespace

int KSExpBuf::UtworzTowaryZKontrahentow(int pluOffset, const AnsiString& format, AnsiString& trace)
{
    if (Driver)
        Driver->MsgAdd(Text(Tools, "ufUtworzToksactionMsgAdd", "Przygotowanie kart stałego klienta..."), stsCount,
                       100);
    {
        // Covers only the inner block: an exception leaves the driver at stsError, while stsOK is
        // set after the block has ended normally.
        TScopeFail failed([this] {
            if (Driver)
                Driver->SetStatus(stsError);
        });
        trace = Text(Tools, "KSExpBufUtworzTo_debug",
                     "----------- [DEBUG KONWERSJI DANYCH KONTRAHENTA NA KOD KARTY RABATOWEJ] ------------")
                + "\r\n";
        IloscTowZKontr = 0;

        KSKontrRec kontr;
        KSTowRec tow;
        TKartaRab karta;
        for (int i = 0; i < IloscKontrahentow; ++i) {
            if (Driver && i % 100 == 0)
                Driver->SetProgress(i);

            CzytajRec(i, &kontr);
            // The same records serve every customer, so each is cleared lest a value from the
            // previous one carry over.
            tow.Clear();
            tow.nazwa = kontr.Nazwa;

            karta.Clear();
            karta.Termin = kontr.TermWaznKarty;
            karta.Poziom = kontr.PoziomRabatu;
            karta.KodKlienta = kontr.KodKarty;
            tow.kod = karta.UtworzKod(format, Tools);

            // Customers 0 to 2999 are traced in full, number 3000 adds the closing line and later
            // ones add nothing.
            if (i < kTraceLimit)
                trace += Format("%2d(przedrostek) + %10s(termin ważn.) + %1d(poziom rab.) + %13s(kod karty) ---> "
                                "%13s (format)\r\n%92s%13s (kod po konwersji)\r\n",
                                karta.Przedrostek, karta.Termin.ToString(TdtTools::fmt4YDate), karta.Poziom,
                                karta.KodKlienta, format, "", tow.kod);
            else if (i == kTraceLimit)
                trace += Text(Tools, "KSExpBufUtworzTo_debug_00001", "itd...") + "\r\n";

            // Wraps like the 32-bit sum it is rather than overflowing.
            tow.plu = int(uint32_t(kontr.KontrId) + uint32_t(pluOffset));
            // Widened before multiplying, so a large balance cannot overflow an integer; 250
            // points give 25000 in all four prices.
            const long double points = (long double)kontr.IloscPunktow * 100;
            tow.cena = tow.cena_hurt = tow.cena_noc = tow.cena_dod = points;
            tow.status = stDod;
            tow.fd_tow_z_kontr = true;
            // Raises when there are no units, before the VAT check is reached.
            tow.jedn = IdxJednId(0);
            // Tested per customer, so an empty VAT list raises nothing when there are no
            // customers.
            if (StawkiVat->Count() == 0)
                throw Exception(Text(Tools, "KSExpBufUtworzToExceptio",
                                     "Konwersja kontrahentów na towary - błąd stawki VAT"));
            // A first rate that is not a whole number becomes 0.
            tow.stawka = StrToIntDef(StawkiVat->Get(0), 0);

            DodajRec(&tow);
        }
    }
    if (Driver)
        Driver->SetStatus(stsOK);
    return IloscTowZKontr;
}
