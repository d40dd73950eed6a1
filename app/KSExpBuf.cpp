// The export buffer: its data sets, lists, counters and row operations.
#include "app/KSExpBuf.h"

#include <cstring>

#include "app/TDriver.h"
#include "lib/data/MDataSet.h"

namespace {

struct TColumn {
    const char* Name;
    TMFieldType Type;
};

// The goods columns; the index is how the buffer reads and writes them.
const TColumn kTowColumns[43] = {
    {"plu", mftInteger},          {"koldod", mftInteger},        {"kod", mftString},
    {"cena", mftExtended},        {"cena_hurt", mftExtended},    {"cena_noc", mftExtended},
    {"cena_dod", mftExtended},    {"nazwa", mftString},          {"stawka", mftInteger},
    {"stawka_prec", mftInteger},  {"jedn", mftInteger},          {"czy_wazony", mftInteger},
    {"precyzja", mftInteger},     {"wagowo_ilosciowy", mftInteger}, {"opakowanie", mftInteger},
    {"cena_otwarta", mftInteger}, {"kod_opakowania", mftString}, {"plu_opakowania", mftInteger},
    {"nr_asort", mftInteger},     {"status", mftInteger},        {"nr_buf", mftInteger},
    {"plu_rec", mftString},       {"tr_ok", mftInteger},         {"flag", mftInteger},
    {"add_rec", mftInteger},      {"org_barcode", mftString},    {"org_status", mftInteger},
    {"opis1", mftString},         {"opis2", mftString},          {"PKWiU", mftString},
    {"SWW", mftString},           {"TerminW", mftInteger},       {"fd_nr_src_buf", mftInteger},
    {"fd_from_ecr", mftInteger},  {"fd_tow_z_kontr", mftInteger}, {"opis3", mftString},
    {"opis4", mftString},         {"poziom_cen", mftInteger},    {"ile_w_kodzie", mftInteger},
    {"fd_dod_rabat_tow", mftExtended}, {"nazwa_pelna", mftString}, {"ile_jedn", mftInteger},
    {"notatki", mftString},
};

enum TowCol {
    tcPlu, tcKoldod, tcKod, tcCena, tcCenaHurt, tcCenaNoc, tcCenaDod, tcNazwa, tcStawka, tcStawkaPrec,
    tcJedn, tcCzyWazony, tcPrecyzja, tcWagowoIlosciowy, tcOpakowanie, tcCenaOtwarta, tcKodOpakowania,
    tcPluOpakowania, tcNrAsort, tcStatus, tcNrBuf, tcPluRec, tcTrOk, tcFlag, tcAddRec, tcOrgBarcode,
    tcOrgStatus, tcOpis1, tcOpis2, tcPKWiU, tcSWW, tcTerminW, tcFdNrSrcBuf, tcFdFromEcr, tcFdTowZKontr,
    tcOpis3, tcOpis4, tcPoziomCen, tcIleWKodzie, tcFdDodRabatTow, tcNazwaPelna, tcIleJedn, tcNotatki,
};

const TColumn kKontrColumns[15] = {
    {"KontrId", mftInteger}, {"Nazwa", mftString},        {"Skrot", mftString},
    {"Ulica", mftString},    {"Kod", mftString},          {"Miasto", mftString},
    {"Telefon", mftString},  {"NIP", mftString},          {"KodKarty", mftString},
    {"TermWaznKarty", mftDateTime}, {"KartaAktywna", mftInteger}, {"PoziomRabatu", mftInteger},
    {"RabatOdbiorcy", mftExtended}, {"NrBuf", mftInteger}, {"IloscPunktow", mftInteger},
};

// Creates the columns, opens the set and hands back the field pointers in column order.
std::unique_ptr<TMDataSet> MakeDataSet(const TColumn* columns, int count, TMField** fields)
{
    auto ds = std::make_unique<TMDataSet>(nullptr);
    for (int i = 0; i < count; ++i) {
        TMField* f = ds->Fields()->Add();
        f->SetName(columns[i].Name);
        f->SetType(columns[i].Type);
        if (fields)
            fields[i] = f;
    }
    ds->Open();
    return ds;
}

} // namespace

KSExpBuf::KSExpBuf(TDriver* driver)
    : Driver(driver)
    , Tools(driver ? driver->GetTools() : nullptr)
{
    Towary = MakeDataSet(kTowColumns, 43, FTow);
    const TColumn dodInfo[] = { {"kod", mftString}, {"dodinfo", mftString} };
    DodInfo = MakeDataSet(dodInfo, 2, nullptr);
    const TColumn indeks[] = { {"index", mftInteger} };
    Indeks = MakeDataSet(indeks, 1, &FIndex);
    const TColumn asort[] = { {"as_asno", mftInteger}, {"as_name", mftString} };
    Asortymenty = MakeDataSet(asort, 2, nullptr);
    Kontrahenci = MakeDataSet(kKontrColumns, 15, FKontr);
    Kasjerzy = std::make_unique<TStringList>(true);
    Waluty = std::make_unique<TStringList>(true);
    StawkiVat = std::make_unique<TStringList>();
    StawkiVatPrec = std::make_unique<TStringList>();
    JednostkiMiary = std::make_unique<TStringList>();
}

KSExpBuf::~KSExpBuf()
{
    try {
        Clear();
    } catch (...) {
        // The data sets and lists go with their owners anyway.
    }
}

void KSExpBuf::Clear()
{
    Towary->Clear();
    DodInfo->Clear();
    Indeks->Clear();
    Asortymenty->Clear();
    Kontrahenci->Clear();
    StawkiVat->Clear();
    StawkiVatPrec->Clear();
    JednostkiMiary->Clear();
    Kasjerzy->Clear(); // owns and frees the cashiers
    Waluty->Clear();
    IloscTowarow = 0;
    IloscDod = IloscAkt = IloscCen = IloscUsu = 0;
    IloscOpakowan = 0;
}

// --- goods rows ----------------------------------------------------------------------------------

void KSExpBuf::CountStatus(int status, int delta)
{
    switch (status) {
    case stDod:
        IloscDod += delta;
        break;
    case stAkt:
        IloscAkt += delta;
        break;
    case stCen:
        IloscCen += delta;
        break;
    case stUsu:
        IloscUsu += delta;
        break;
    default:
        break;
    }
}

void KSExpBuf::WriteTowRow(const KSTowRec* r, bool withNrBuf)
{
    TMField* const* f = FTow;
    f[tcPlu]->SetAsInteger(r->plu);
    f[tcKoldod]->SetAsInteger(r->koldod);
    f[tcKod]->SetAsString(r->kod);
    f[tcCena]->SetAsExtended(r->cena);
    f[tcCenaHurt]->SetAsExtended(r->cena_hurt);
    f[tcCenaNoc]->SetAsExtended(r->cena_noc);
    f[tcCenaDod]->SetAsExtended(r->cena_dod);
    f[tcNazwa]->SetAsString(r->nazwa);
    f[tcStawka]->SetAsInteger(r->stawka);
    f[tcStawkaPrec]->SetAsInteger(r->stawka_prec);
    f[tcJedn]->SetAsInteger(r->jedn);
    f[tcCzyWazony]->SetAsInteger(r->czy_wazony);
    f[tcPrecyzja]->SetAsInteger(r->precyzja);
    f[tcWagowoIlosciowy]->SetAsInteger(r->wagowo_ilosciowy);
    f[tcOpakowanie]->SetAsInteger(r->opakowanie);
    f[tcCenaOtwarta]->SetAsInteger(r->cena_otwarta);
    f[tcKodOpakowania]->SetAsString(r->kod_opakowania);
    f[tcPluOpakowania]->SetAsInteger(r->plu_opakowania);
    f[tcNrAsort]->SetAsInteger(r->nr_asort);
    f[tcStatus]->SetAsInteger(r->status);
    if (withNrBuf)
        f[tcNrBuf]->SetAsInteger(r->nr_buf);
    f[tcPluRec]->SetAsString(r->plu_rec);
    f[tcTrOk]->SetAsInteger(r->tr_ok);
    f[tcFlag]->SetAsInteger(r->flag);
    f[tcAddRec]->SetAsInteger(r->add_rec);
    f[tcOrgBarcode]->SetAsString(r->org_barcode);
    f[tcOrgStatus]->SetAsInteger(r->org_status);
    f[tcOpis1]->SetAsString(r->opis1);
    f[tcOpis2]->SetAsString(r->opis2);
    f[tcPKWiU]->SetAsString(r->PKWiU);
    f[tcSWW]->SetAsString(r->SWW);
    f[tcTerminW]->SetAsInteger(r->TerminW);
    f[tcFdNrSrcBuf]->SetAsInteger(r->fd_nr_src_buf);
    f[tcFdFromEcr]->SetAsInteger(r->fd_from_ecr);
    f[tcFdTowZKontr]->SetAsInteger(r->fd_tow_z_kontr);
    f[tcOpis3]->SetAsString(r->opis3);
    f[tcOpis4]->SetAsString(r->opis4);
    f[tcPoziomCen]->SetAsInteger(r->poziom_cen);
    f[tcIleWKodzie]->SetAsInteger(r->ile_w_kodzie);
    f[tcFdDodRabatTow]->SetAsExtended(r->fd_dod_rabat_tow);
    f[tcNazwaPelna]->SetAsString(r->nazwa_pelna);
    f[tcIleJedn]->SetAsInteger(r->ile_jedn);
    f[tcNotatki]->SetAsString(r->notatki);
}

void KSExpBuf::DodajRec(const KSTowRec* rec)
{
    Towary->Append();
    WriteTowRow(rec, false);
    ++IloscTowarow;
    CountStatus(rec->status, 1);
    if (rec->opakowanie)
        ++IloscOpakowan;
    if (rec->fd_tow_z_kontr)
        ++IloscTowZKontr;
    FTow[tcNrBuf]->SetAsInteger(Towary->GetPosition());
}

void KSExpBuf::CzytajRec(int i, KSTowRec* r)
{
    Towary->SetPosition(i);
    TMField* const* f = FTow;
    r->plu = f[tcPlu]->GetAsInteger();
    r->koldod = f[tcKoldod]->GetAsInteger();
    r->kod = f[tcKod]->GetAsString();
    r->cena = f[tcCena]->GetAsExtended();
    r->cena_hurt = f[tcCenaHurt]->GetAsExtended();
    r->cena_noc = f[tcCenaNoc]->GetAsExtended();
    r->cena_dod = f[tcCenaDod]->GetAsExtended();
    r->nazwa = f[tcNazwa]->GetAsString();
    r->stawka = f[tcStawka]->GetAsInteger();
    r->stawka_prec = f[tcStawkaPrec]->GetAsInteger();
    r->jedn = f[tcJedn]->GetAsInteger();
    r->czy_wazony = f[tcCzyWazony]->GetAsInteger() != 0;
    r->precyzja = f[tcPrecyzja]->GetAsInteger();
    r->wagowo_ilosciowy = f[tcWagowoIlosciowy]->GetAsInteger() != 0;
    r->opakowanie = f[tcOpakowanie]->GetAsInteger() != 0;
    r->cena_otwarta = f[tcCenaOtwarta]->GetAsInteger() != 0;
    r->kod_opakowania = f[tcKodOpakowania]->GetAsString();
    r->plu_opakowania = f[tcPluOpakowania]->GetAsInteger();
    r->nr_asort = f[tcNrAsort]->GetAsInteger();
    r->status = stTow(f[tcStatus]->GetAsInteger());
    r->nr_buf = f[tcNrBuf]->GetAsInteger();
    r->plu_rec = f[tcPluRec]->GetAsString();
    r->tr_ok = f[tcTrOk]->GetAsInteger() != 0;
    r->flag = f[tcFlag]->GetAsInteger() != 0;
    r->add_rec = f[tcAddRec]->GetAsInteger() != 0;
    r->org_barcode = f[tcOrgBarcode]->GetAsString();
    r->org_status = f[tcOrgStatus]->GetAsInteger();
    r->opis1 = f[tcOpis1]->GetAsString();
    r->opis2 = f[tcOpis2]->GetAsString();
    r->PKWiU = f[tcPKWiU]->GetAsString();
    r->SWW = f[tcSWW]->GetAsString();
    r->TerminW = f[tcTerminW]->GetAsInteger();
    r->fd_nr_src_buf = f[tcFdNrSrcBuf]->GetAsInteger();
    r->fd_from_ecr = f[tcFdFromEcr]->GetAsInteger() != 0;
    r->fd_tow_z_kontr = f[tcFdTowZKontr]->GetAsInteger() != 0;
    r->opis3 = f[tcOpis3]->GetAsString();
    r->opis4 = f[tcOpis4]->GetAsString();
    r->poziom_cen = f[tcPoziomCen]->GetAsInteger();
    r->ile_w_kodzie = f[tcIleWKodzie]->GetAsInteger();
    r->fd_dod_rabat_tow = f[tcFdDodRabatTow]->GetAsExtended();
    r->nazwa_pelna = f[tcNazwaPelna]->GetAsString();
    r->ile_jedn = f[tcIleJedn]->GetAsInteger();
    r->notatki = f[tcNotatki]->GetAsString();
}

void KSExpBuf::ZapiszRec(int i, const KSTowRec* rec)
{
    Towary->SetPosition(i);
    const int oldStatus = FTow[tcStatus]->GetAsInteger();
    WriteTowRow(rec, true);
    CountStatus(oldStatus, -1);
    CountStatus(rec->status, 1);
}

void KSExpBuf::CzytajPluRec(int i, char* buffer)
{
    const AnsiString text = CzytajAnsiPluRec(i);
    std::memcpy(buffer, text.data(), text.size());
}

AnsiString KSExpBuf::CzytajAnsiPluRec(int i)
{
    Towary->SetPosition(i);
    return FTow[tcPluRec]->GetAsString();
}

int KSExpBuf::CzytajStatus(int i)
{
    Towary->SetPosition(i);
    return FTow[tcStatus]->GetAsInteger();
}

int KSExpBuf::PluStatus(int i) { return CzytajStatus(i); }

void KSExpBuf::UstawStatus(int i, stTow status)
{
    Towary->SetPosition(i);
    FTow[tcStatus]->SetAsInteger(status);
}

void KSExpBuf::SetTrOk(int i, bool value)
{
    Towary->SetPosition(i);
    FTow[tcTrOk]->SetAsInteger(value);
}

bool KSExpBuf::TrOk(int i)
{
    Towary->SetPosition(i);
    return FTow[tcTrOk]->GetAsInteger() != 0;
}

void KSExpBuf::ResetTrOk(bool value)
{
    for (int i = 0; i < Towary->GetCount(); ++i)
        SetTrOk(i, value);
}

void KSExpBuf::SetFlag(int i, bool value)
{
    Towary->SetPosition(i);
    FTow[tcFlag]->SetAsInteger(value);
}

bool KSExpBuf::Flag(int i)
{
    Towary->SetPosition(i);
    return FTow[tcFlag]->GetAsInteger() != 0;
}

void KSExpBuf::ResetFlags(bool value)
{
    for (int i = 0; i < Towary->GetCount(); ++i)
        SetFlag(i, value);
}

// --- customers and assortments -------------------------------------------------------------------

void KSExpBuf::DodajRec(const KSKontrRec* r)
{
    Kontrahenci->Append();
    TMField* const* f = FKontr;
    f[0]->SetAsInteger(r->KontrId);
    f[1]->SetAsString(r->Nazwa);
    f[2]->SetAsString(r->Skrot);
    f[3]->SetAsString(r->Ulica);
    f[4]->SetAsString(r->Kod);
    f[5]->SetAsString(r->Miasto);
    f[6]->SetAsString(r->Telefon);
    f[7]->SetAsString(r->NIP);
    f[8]->SetAsString(r->KodKarty);
    f[9]->SetAsDateTime(r->TermWaznKarty.Value());
    f[10]->SetAsInteger(r->KartaAktywna ? 1 : 0);
    f[11]->SetAsInteger(r->PoziomRabatu);
    f[12]->SetAsExtended(r->RabatOdbiorcy);
    f[14]->SetAsInteger(r->IloscPunktow);
    ++IloscKontrahentow;
    f[13]->SetAsInteger(Kontrahenci->GetPosition());
}

void KSExpBuf::CzytajRec(int i, KSKontrRec* r)
{
    Kontrahenci->SetPosition(i);
    TMField* const* f = FKontr;
    r->KontrId = f[0]->GetAsInteger();
    r->Nazwa = f[1]->GetAsString();
    r->Skrot = f[2]->GetAsString();
    r->Ulica = f[3]->GetAsString();
    r->Kod = f[4]->GetAsString();
    r->Miasto = f[5]->GetAsString();
    r->Telefon = f[6]->GetAsString();
    r->NIP = f[7]->GetAsString();
    r->KodKarty = f[8]->GetAsString();
    r->TermWaznKarty = TdtTools(f[9]->GetAsDateTime());
    r->KartaAktywna = f[10]->GetAsInteger() == 1;
    r->PoziomRabatu = f[11]->GetAsInteger();
    r->RabatOdbiorcy = f[12]->GetAsExtended();
    r->NrBuf = f[13]->GetAsInteger();
    r->IloscPunktow = f[14]->GetAsInteger();
}

void KSExpBuf::DodajAsort(const KSAsort* rec)
{
    Asortymenty->Append();
    Asortymenty->Fields()->GetFields(0)->SetAsInteger(rec->as_asno);
    Asortymenty->Fields()->GetFields(1)->SetAsString(rec->as_name);
}
