// The export file kasa.exp: read whole into the buffer (goods, customers, VAT rates, units,
// cashiers, currencies, assortments, euro rate), the look-ups over what was read, and the result
// file written from it. Each line also goes through every record parser on its own, so a line
// after the first bad one still counts. The first byte chooses sorting.
#include "FuzzInput.h"
#include "app/KSExpBuf.h"
#include "app/Words.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/rtl/RtlText.h"

namespace {

void LookUps(KSExpBuf& buf)
{
    for (int i = 0; i < buf.CountKasjer(); ++i) {
        KSKasjer* k = buf.GetKasjer(i);
        Refusable([&] { k->GetNumer(); });
        Refusable([&] { k->GetNazwisko(); });
        Refusable([&] { k->GetPoziomUprawnien(); });
        Refusable([&] { k->GetIdentyfikator(); });
        Refusable([&] { k->GetKodKarty(); });
    }
    for (int i = 0; i < buf.CountWaluty(); ++i) {
        KSWaluta* w = buf.GetWaluta(i);
        Refusable([&] { w->GetKod(); });
        Refusable([&] { w->GetNazwa(); });
        Refusable([&] { w->GetKurs(); });
        Refusable([&] { w->GetCzyDomyslna(); });
        Refusable([&] { w->GetCzyMoznaWydawacReszte(); });
    }
    Refusable([&] { buf.GetKasjerByNumer(1); });
    for (int i = 0; i < buf.JednostkiMiary->Count(); ++i) {
        Refusable([&] { buf.IdxJednId(i); });
        Refusable([&] { buf.IdxJednPrec(i); });
        Refusable([&] { buf.IdxJednNazwa(i); });
    }
    Refusable([&] { buf.NazwaJedn(1); });
    Refusable([&] { buf.NumerStawki(23); });
    Refusable([&] { buf.NumerStawkiPrec(2300); });
    KSAsort asort;
    for (int i = 0; i < buf.CountAsort(); ++i)
        buf.CzytajAsort(i, &asort);
    KSKontrRec kontr;
    for (int i = 0; i < buf.CountKontrahents(); ++i)
        buf.CzytajRec(i, &kontr);
    KSTowRec tow;
    for (int i = 0; i < buf.IloscTowarow; ++i)
        buf.CzytajRec(i, &tow);
    buf.PrzeliczTowary();
    if (buf.IloscTowarow > 0) {
        buf.CreateIndex();
        buf.FindRec(buf.SzukanyKod, buf.IloscTowarow);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const bool sort = in.Byte() & 1;
    const std::string path = FuzzFile(in.Rest(), "kasa.exp");
    {
        KSExpBuf buf(nullptr);
        Refusable([&] { buf.ReadFromFile(path, sort, -1); });
        Refusable([&] { LookUps(buf); });
        Refusable([&] { buf.ZapiszWynikEksp(FuzzDir() / "wynik.exp"); });
    }
    std::remove((FuzzDir() / "ARCH2.EXP").c_str());

    TStringList lines;
    lines.SetText(AnsiString(in.Rest()));
    TLJWords words;
    words.Separator = ';';
    for (int i = 0; i < lines.Count() && i < 64; ++i) {
        const AnsiString line = lines.Get(i);
        words.Split(line);
        Refusable([&] { KSTowRec().FromLine(words, nullptr); });
        Refusable([&] { KSKontrRec().FromLine(line, nullptr); });
        Refusable([&] { KSAsort().FromLine(line); });
    }
    return 0;
}
