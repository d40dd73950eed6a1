// Look-ups in the dictionaries that kasa.exp brings: units, VAT rates, assortments, cashiers,
// currencies and customers.
#include "app/KSExpBuf.h"
#include "app/KSTools_p.h"
#include "lib/data/MDataSet.h"
#include "lib/data/MLgExt.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlText.h"

namespace {

using kstools_detail::RaiseText;

const char* const kModule = "kstools_KSExpBuf";

// Word `n` of a unit entry "id;precision;name"; "" when missing.
AnsiString UnitWord(const AnsiString& entry, int n)
{
    bool notFound = false;
    return TxTools(entry).SelectWordEx(n, notFound, ";");
}

// The 1-based number of the last entry equal to `rate`, or `previous` when none is. Raises
// EConvertError for an entry that is not a whole number.
int LastRateNumber(const TStringList& rates, int rate, int previous)
{
    int result = previous;
    for (int i = 0; i < rates.Count(); ++i)
        if (StrToInt(rates.Get(i)) == rate)
            result = i + 1;
    return result;
}

} // namespace

// --- units of measure ----------------------------------------------------------------------------

AnsiString KSExpBuf::NazwaJedn(int id)
{
    if (id == FCacheJednId)
        return FCacheJednNazwa;
    for (int i = 0; i < JednostkiMiary->Count(); ++i) {
        const AnsiString entry = JednostkiMiary->Get(i);
        if (StrToInt(UnitWord(entry, 0)) == id) {
            FCacheJednId = id;
            FCacheJednNazwa = UnitWord(entry, 2);
            return FCacheJednNazwa;
        }
    }
    return "szt.";
}

int KSExpBuf::IdxJednId(int i)
{
    if (i < 0 || i >= JednostkiMiary->Count())
        RaiseText(Tools, kModule, "KSExpBufIdxJednIExceptio", "Indeks jednostki miary poza zakresem");
    return StrToIntDef(UnitWord(JednostkiMiary->Get(i), 0), 1);
}

int KSExpBuf::IdxJednPrec(int i)
{
    if (i < 0 || i >= JednostkiMiary->Count())
        RaiseText(Tools, kModule, "KSExpBufIdxJednPExceptio", "Indeks jednostki miary poza zakresem");
    return StrToIntDef(UnitWord(JednostkiMiary->Get(i), 1), 0);
}

AnsiString KSExpBuf::IdxJednNazwa(int i)
{
    if (i < 0 || i >= JednostkiMiary->Count())
        RaiseText(Tools, kModule, "KSExpBufIdxJednNExceptio", "Indeks jednostki miary poza zakresem");
    return UnitWord(JednostkiMiary->Get(i), 2);
}

// --- VAT rates -----------------------------------------------------------------------------------

// The cache takes the asked rate only once the walk has finished, so that a rate whose look-up
// failed is looked up (and fails) again rather than answered from the cache.
int KSExpBuf::NumerStawki(int rate)
{
    if (rate == FCacheStawka)
        return FCacheStawkaNr;
    FCacheStawkaNr = LastRateNumber(*StawkiVat, rate, FCacheStawkaNr);
    FCacheStawka = rate;
    return FCacheStawkaNr;
}

int KSExpBuf::NumerStawkiPrec(int ratePrec)
{
    if (ratePrec == FCacheStawkaPrec)
        return FCacheStawkaPrecNr;
    FCacheStawkaPrecNr = LastRateNumber(*StawkiVatPrec, ratePrec, FCacheStawkaPrecNr);
    FCacheStawkaPrec = ratePrec;
    return FCacheStawkaPrecNr;
}

// --- assortments and customers -------------------------------------------------------------------

int KSExpBuf::CountAsort() { return Asortymenty->GetCount(); }

void KSExpBuf::CzytajAsort(int i, KSAsort* rec)
{
    Asortymenty->SetPosition(i);
    rec->as_asno = Asortymenty->Fields()->GetFields(0)->GetAsInteger();
    rec->as_name = Asortymenty->Fields()->GetFields(1)->GetAsString();
}

int KSExpBuf::CountKontrahents() { return Kontrahenci->GetCount(); }

// --- cashiers and currencies ---------------------------------------------------------------------

int KSExpBuf::CountKasjer() { return Kasjerzy->Count(); }

int KSExpBuf::CountWaluty() { return Waluty->Count(); }

KSKasjer* KSExpBuf::GetKasjer(int i)
{
    if (i < 0 || i >= Kasjerzy->Count())
        RaiseText(Tools, kModule, "KSExpBufGetKasjeExceptio", "Nieprawidłowy numer kasjera");
    return static_cast<KSKasjer*>(Kasjerzy->GetObject(i));
}

KSWaluta* KSExpBuf::GetWaluta(int i)
{
    if (i < 0 || i >= Waluty->Count())
        RaiseText(Tools, kModule, "KSExpBufGetWalutExceptio", "Nieprawidłowy numer waluty");
    return static_cast<KSWaluta*>(Waluty->GetObject(i));
}

KSKasjer* KSExpBuf::GetKasjerByNumer(int numer)
{
    for (int i = 0; i < Kasjerzy->Count(); ++i) {
        KSKasjer* kasjer = GetKasjer(i);
        if (kasjer->GetNumer() == numer)
            return kasjer;
    }
    return nullptr;
}
