// The export buffer: its data sets, lists, counters and row operations.
#include "app/KSExpBuf.h"

#include <cstring>

#include "app/KSExpBuf_columns.h"
#include "app/KSProgress.h"
#include "lib/data/MDataSet.h"

namespace {

// Column numbers of the Towary set, 0 (tcPlu) to 42 (tcNotatki). They index both FTow and the
// set's cells, so their order must match kKSGoodsColumns. A new goods column needs a place here
// and in that table, the count 43 raised in the constructor and in FTow, and a line in both
// WriteTowRow and CzytajRec.
enum TowCol {
    tcPlu, tcKoldod, tcKod, tcCena, tcCenaHurt, tcCenaNoc, tcCenaDod, tcNazwa, tcStawka, tcStawkaPrec,
    tcJedn, tcCzyWazony, tcPrecyzja, tcWagowoIlosciowy, tcOpakowanie, tcCenaOtwarta, tcKodOpakowania,
    tcPluOpakowania, tcNrAsort, tcStatus, tcNrBuf, tcPluRec, tcTrOk, tcFlag, tcAddRec, tcOrgBarcode,
    tcOrgStatus, tcOpis1, tcOpis2, tcPKWiU, tcSWW, tcTerminW, tcFdNrSrcBuf, tcFdFromEcr, tcFdTowZKontr,
    tcOpis3, tcOpis4, tcPoziomCen, tcIleWKodzie, tcFdDodRabatTow, tcNazwaPelna, tcIleJedn, tcNotatki,
};

// The customer methods reach these columns by bare number, f[0] to f[14], so moving an entry here
// silently shifts what DodajRec and CzytajRec store and read. NrBuf is 13 and IloscPunktow is 14.
const TKSColumn kKontrColumns[15] = {
    {"KontrId", mftInteger}, {"Nazwa", mftString},        {"Skrot", mftString},
    {"Ulica", mftString},    {"Kod", mftString},          {"Miasto", mftString},
    {"Telefon", mftString},  {"NIP", mftString},          {"KodKarty", mftString},
    {"TermWaznKarty", mftDateTime}, {"KartaAktywna", mftInteger}, {"PoziomRabatu", mftInteger},
    {"RabatOdbiorcy", mftExtended}, {"NrBuf", mftInteger}, {"IloscPunktow", mftInteger},
};

// Creates the columns, opens the set and hands back the field pointers in column order.
std::unique_ptr<TMDataSet> MakeDataSet(const TKSColumn* columns, int count, TMField** fields)
{
    auto ds = std::make_unique<TMDataSet>(nullptr);
    for (int i = 0; i < count; ++i) {
        TMField* f = ds->Fields()->Add();
        f->SetName(columns[i].Name);
        f->SetType(columns[i].Type);
        // Callers that pass null keep no pointers and reach the columns through the set's own
        // field list, as DodajAsort does.
        if (fields)
            fields[i] = f;
    }
    // Opened only after the loop has defined each column's name and type.
    ds->Open();
    return ds;
}

} // namespace

KSExpBuf::KSExpBuf(KSProgress* driver)
    : Driver(driver)
    , Tools(nullptr)
{
    // The count must equal the number of TowCol names and the size of FTow: MakeDataSet writes one
    // pointer per column and has no other bound to stop at.
    Towary = MakeDataSet(kKSGoodsColumns, 43, FTow);
    const TKSColumn dodInfo[] = { {"kod", mftString}, {"dodinfo", mftString} };
    DodInfo = MakeDataSet(dodInfo, 2, nullptr);
    const TKSColumn indeks[] = { {"index", mftInteger} };
    Indeks = MakeDataSet(indeks, 1, &FIndex);
    const TKSColumn asort[] = { {"as_asno", mftInteger}, {"as_name", mftString} };
    Asortymenty = MakeDataSet(asort, 2, nullptr);
    Kontrahenci = MakeDataSet(kKontrColumns, 15, FKontr);
    // True makes the list own the objects of its entries, so a KSKasjer or KSWaluta pointer
    // obtained from the buffer is valid only until the entry goes, at the latest in Clear or the
    // destructor.
    Kasjerzy = std::make_unique<TStringList>(true);
    Waluty = std::make_unique<TStringList>(true);
    StawkiVat = std::make_unique<TStringList>();
    StawkiVatPrec = std::make_unique<TStringList>();
    JednostkiMiary = std::make_unique<TStringList>();
}

// The data sets and lists free their rows and objects all at once as they go; clearing them row
// by row first would only cost time.
KSExpBuf::~KSExpBuf() = default;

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
    // DodajRec and CountStatus only add to these, so they have to return to zero together with the
    // rows. Otherwise loading 10 goods after a Clear that followed 100 would report 110.
    IloscTowarow = 0;
    IloscDod = IloscAkt = IloscCen = IloscUsu = 0;
    IloscOpakowan = 0;
}

// --- goods rows ----------------------------------------------------------------------------------

void KSExpBuf::CountStatus(int status, int delta)
{
    // The caller passes +1 for a status gained and -1 for one lost. stBrak and values outside the
    // enum are counted nowhere, so the four counters together can be less than IloscTowarow.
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

// The goods rows are written and read cell by cell on the current row, past the field layer:
// the buffer alone uses its data sets, so no change needs announcing. The first cell's field
// still checks the set as every field access would (closed or empty set).
void KSExpBuf::WriteTowRow(const KSTowRec* r, bool withNrBuf)
{
    FTow[tcPlu]->CheckDataSet(false);
    // The cells are filled in TowCol order, from 0 to 42, and tcNrBuf is the one column that may
    // be left out. The row written is the current one, so the caller must have appended or
    // positioned it first.
    TMDataSet::TRowFill fill(*Towary);
    // Flags and the status pass through this integer writer too: a bool is stored as 0 or 1 and
    // stUsu as 3. CzytajRec turns them back.
    auto setInt = [&fill](int column, int value) { fill.Integer(column, value); };
    auto setExt = [&fill](int column, long double value) { fill.Extended(column, value); };
    auto setStr = [&fill](int column, const AnsiString& value) { fill.Text(column, value); };
    setInt(tcPlu, r->plu);
    setInt(tcKoldod, r->koldod);
    setStr(tcKod, r->kod);
    setExt(tcCena, r->cena);
    setExt(tcCenaHurt, r->cena_hurt);
    setExt(tcCenaNoc, r->cena_noc);
    setExt(tcCenaDod, r->cena_dod);
    setStr(tcNazwa, r->nazwa);
    setInt(tcStawka, r->stawka);
    setInt(tcStawkaPrec, r->stawka_prec);
    setInt(tcJedn, r->jedn);
    setInt(tcCzyWazony, r->czy_wazony);
    setInt(tcPrecyzja, r->precyzja);
    setInt(tcWagowoIlosciowy, r->wagowo_ilosciowy);
    setInt(tcOpakowanie, r->opakowanie);
    setInt(tcCenaOtwarta, r->cena_otwarta);
    setStr(tcKodOpakowania, r->kod_opakowania);
    setInt(tcPluOpakowania, r->plu_opakowania);
    setInt(tcNrAsort, r->nr_asort);
    setInt(tcStatus, r->status);
    // An appended row gets its number from DodajRec, whatever the record holds. A rewritten row
    // takes the record's nr_buf, so a record given to ZapiszRec should carry the number read from
    // that row.
    if (withNrBuf)
        setInt(tcNrBuf, r->nr_buf);
    setStr(tcPluRec, r->plu_rec);
    setInt(tcTrOk, r->tr_ok);
    setInt(tcFlag, r->flag);
    setInt(tcAddRec, r->add_rec);
    setStr(tcOrgBarcode, r->org_barcode);
    setInt(tcOrgStatus, r->org_status);
    setStr(tcOpis1, r->opis1);
    setStr(tcOpis2, r->opis2);
    setStr(tcPKWiU, r->PKWiU);
    setStr(tcSWW, r->SWW);
    setInt(tcTerminW, r->TerminW);
    setInt(tcFdNrSrcBuf, r->fd_nr_src_buf);
    setInt(tcFdFromEcr, r->fd_from_ecr);
    setInt(tcFdTowZKontr, r->fd_tow_z_kontr);
    setStr(tcOpis3, r->opis3);
    setStr(tcOpis4, r->opis4);
    setInt(tcPoziomCen, r->poziom_cen);
    setInt(tcIleWKodzie, r->ile_w_kodzie);
    setExt(tcFdDodRabatTow, r->fd_dod_rabat_tow);
    setStr(tcNazwaPelna, r->nazwa_pelna);
    setInt(tcIleJedn, r->ile_jedn);
    setStr(tcNotatki, r->notatki);
    fill.Finish();
}

// Appends a row, fills it from the record and counts it. The record is left unchanged, so its
// nr_buf does not show the new row's number; reading the row back does.
void KSExpBuf::DodajRec(const KSTowRec* rec)
{
    Towary->Append();
    WriteTowRow(rec, false);
    ++IloscTowarow;
    // A record with status stAkt raises IloscAkt by one here, while one with stBrak raises only
    // IloscTowarow.
    CountStatus(rec->status, 1);
    if (rec->opakowanie)
        ++IloscOpakowan;
    if (rec->fd_tow_z_kontr)
        ++IloscTowZKontr;
    // The row's own position becomes its NrBuf. This works because the appended row is still the
    // current one.
    Towary->SetCurrentIntegerFieldValue(tcNrBuf, -1, Towary->GetPosition());
}

// Sets every field of the record, so one record can be reused for row after row without Clear.
// Like the other row methods, it leaves row i as the set's current row.
void KSExpBuf::CzytajRec(int i, KSTowRec* r)
{
    Towary->SetPosition(i);
    FTow[tcPlu]->CheckDataSet(false);
    TMDataSet& ds = *Towary;
    auto getInt = [&ds](int column) { return ds.GetCurrentIntegerFieldValue(column, -1); };
    // Any stored value other than 0 reads as true.
    auto getBool = [&ds](int column) { return ds.GetCurrentIntegerFieldValue(column, -1) != 0; };
    auto getExt = [&ds](int column) { return ds.GetCurrentExtendedFieldValue(column, -1); };
    // Texts are copied into the record's strings, which keep their room from row to row.
    auto getStr = [&ds](int column, AnsiString& to) { to.assign(ds.GetCurrentTextView(column)); };
    r->plu = getInt(tcPlu);
    r->koldod = getInt(tcKoldod);
    getStr(tcKod, r->kod);
    r->cena = getExt(tcCena);
    r->cena_hurt = getExt(tcCenaHurt);
    r->cena_noc = getExt(tcCenaNoc);
    r->cena_dod = getExt(tcCenaDod);
    getStr(tcNazwa, r->nazwa);
    r->stawka = getInt(tcStawka);
    r->stawka_prec = getInt(tcStawkaPrec);
    r->jedn = getInt(tcJedn);
    r->czy_wazony = getBool(tcCzyWazony);
    r->precyzja = getInt(tcPrecyzja);
    r->wagowo_ilosciowy = getBool(tcWagowoIlosciowy);
    r->opakowanie = getBool(tcOpakowanie);
    r->cena_otwarta = getBool(tcCenaOtwarta);
    getStr(tcKodOpakowania, r->kod_opakowania);
    r->plu_opakowania = getInt(tcPluOpakowania);
    r->nr_asort = getInt(tcNrAsort);
    // The stored integer is cast without a range check, so the status is whatever number the cell
    // holds.
    r->status = stTow(getInt(tcStatus));
    r->nr_buf = getInt(tcNrBuf);
    getStr(tcPluRec, r->plu_rec);
    r->tr_ok = getBool(tcTrOk);
    r->flag = getBool(tcFlag);
    r->add_rec = getBool(tcAddRec);
    getStr(tcOrgBarcode, r->org_barcode);
    r->org_status = getInt(tcOrgStatus);
    getStr(tcOpis1, r->opis1);
    getStr(tcOpis2, r->opis2);
    getStr(tcPKWiU, r->PKWiU);
    getStr(tcSWW, r->SWW);
    r->TerminW = getInt(tcTerminW);
    r->fd_nr_src_buf = getInt(tcFdNrSrcBuf);
    r->fd_from_ecr = getBool(tcFdFromEcr);
    r->fd_tow_z_kontr = getBool(tcFdTowZKontr);
    getStr(tcOpis3, r->opis3);
    getStr(tcOpis4, r->opis4);
    r->poziom_cen = getInt(tcPoziomCen);
    r->ile_w_kodzie = getInt(tcIleWKodzie);
    r->fd_dod_rabat_tow = getExt(tcFdDodRabatTow);
    getStr(tcNazwaPelna, r->nazwa_pelna);
    r->ile_jedn = getInt(tcIleJedn);
    getStr(tcNotatki, r->notatki);
}

// A record filled here still has the previous row's values, or its defaults, in the remaining
// fields. Don't hand it to ZapiszRec, which writes all columns and would store those leftovers in
// the row.
void KSExpBuf::CzytajWyborRec(int i, KSTowRec* r)
{
    Towary->SetPosition(i);
    FTow[tcPlu]->CheckDataSet(false);
    TMDataSet& ds = *Towary;
    r->plu = ds.GetCurrentIntegerFieldValue(tcPlu, -1);
    r->kod.assign(ds.GetCurrentTextView(tcKod));
    r->nazwa.assign(ds.GetCurrentTextView(tcNazwa));
    r->czy_wazony = ds.GetCurrentIntegerFieldValue(tcCzyWazony, -1) != 0;
    r->status = stTow(ds.GetCurrentIntegerFieldValue(tcStatus, -1));
}

bool KSExpBuf::CzytajWynikRec(int i, KSTowRec* r)
{
    Towary->SetPosition(i);
    FTow[tcPlu]->CheckDataSet(false);
    TMDataSet& ds = *Towary;
    // The three deciding cells come first, so a row without a result line costs no text copy. For
    // example, tr_ok true, add_rec false and plu 0 returns false.
    r->tr_ok = ds.GetCurrentIntegerFieldValue(tcTrOk, -1) != 0;
    r->add_rec = ds.GetCurrentIntegerFieldValue(tcAddRec, -1) != 0;
    r->plu = ds.GetCurrentIntegerFieldValue(tcPlu, -1);
    // On false, koldod, org_status and org_barcode keep what an earlier row left in the record, so
    // the caller must not use them.
    if (!r->tr_ok || r->add_rec || r->plu == 0)
        return false;
    r->koldod = ds.GetCurrentIntegerFieldValue(tcKoldod, -1);
    r->org_status = ds.GetCurrentIntegerFieldValue(tcOrgStatus, -1);
    r->org_barcode.assign(ds.GetCurrentTextView(tcOrgBarcode));
    return true;
}

// Rewrites the whole row and moves it between the status counters: a row going from stAkt to stUsu
// lowers IloscAkt by one and raises IloscUsu by one. With an unchanged status the two steps cancel
// out.
void KSExpBuf::ZapiszRec(int i, const KSTowRec* rec)
{
    Towary->SetPosition(i);
    // Must be read before WriteTowRow overwrites the cell; afterwards the old status is lost and
    // the wrong counter would be lowered.
    const int oldStatus = FTow[tcStatus]->GetAsInteger();
    WriteTowRow(rec, true);
    CountStatus(oldStatus, -1);
    CountStatus(rec->status, 1);
}

// The buffer must have room for the whole text. Its length is not returned, so the caller has to
// know it some other way; an empty text copies nothing.
void KSExpBuf::CzytajPluRec(int i, char* buffer)
{
    const AnsiString text = CzytajAnsiPluRec(i);
    // Copies by size and not up to a zero, so zero bytes inside the text are carried over too.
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

// The same value as CzytajStatus under a second name; a change to one reaches both.
int KSExpBuf::PluStatus(int i) { return CzytajStatus(i); }

// Writes only the status cell. The status counters stay as they are, unlike in ZapiszRec;
// PrzeliczTowary recounts them from the rows.
void KSExpBuf::UstawStatus(int i, stTow status)
{
    Towary->SetPosition(i);
    FTow[tcStatus]->SetAsInteger(status);
}

void KSExpBuf::SetTrOk(int i, bool value)
{
    Towary->SetPosition(i);
    // Stored as 1 or 0 and compared with 0 in TrOk.
    FTow[tcTrOk]->SetAsInteger(value);
}

bool KSExpBuf::TrOk(int i)
{
    Towary->SetPosition(i);
    return FTow[tcTrOk]->GetAsInteger() != 0;
}

void KSExpBuf::ResetTrOk(bool value)
{
    // Runs over the set's own row count, not IloscTowarow, so it reaches each row whatever the
    // counter says. It leaves the last row current; an empty set is left alone.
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

// Works as ResetTrOk does, on the tcFlag column, and moves the current row in the same way.
void KSExpBuf::ResetFlags(bool value)
{
    for (int i = 0; i < Towary->GetCount(); ++i)
        SetFlag(i, value);
}

// --- customers and assortments -------------------------------------------------------------------

void KSExpBuf::DodajRec(const KSKontrRec* r)
{
    // Customers are written through the field objects, not by the direct cell writes used for
    // goods. Append makes the new row current, and all the assignments below go to it.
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
    // Stored as exactly 1 or 0, since CzytajRec takes only 1 for an active card.
    f[11]->SetAsInteger(r->PoziomRabatu);
    f[12]->SetAsExtended(r->RabatOdbiorcy);
    f[14]->SetAsInteger(r->IloscPunktow);
    ++IloscKontrahentow;
    // The record's own NrBuf is ignored: the row gets its position in the set, as goods rows do.
    f[13]->SetAsInteger(Kontrahenci->GetPosition());
}

void KSExpBuf::CzytajRec(int i, KSKontrRec* r)
{
    // Moves the current row of Kontrahenci only; the position in Towary is not touched.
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
    // The cell holds the plain date value that DodajRec took with Value(), so the date object is
    // built again from it.
    r->TermWaznKarty = TdtTools(f[9]->GetAsDateTime());
    r->KartaAktywna = f[10]->GetAsInteger() == 1;
    r->PoziomRabatu = f[11]->GetAsInteger();
    r->RabatOdbiorcy = f[12]->GetAsExtended();
    r->NrBuf = f[13]->GetAsInteger();
    r->IloscPunktow = f[14]->GetAsInteger();
}

// Adds a row without touching any counter. Column 0 is the number and column 1 the name, in the
// order the constructor defined them.
void KSExpBuf::DodajAsort(const KSAsort* rec)
{
    Asortymenty->Append();
    Asortymenty->Fields()->GetFields(0)->SetAsInteger(rec->as_asno);
    Asortymenty->Fields()->GetFields(1)->SetAsString(rec->as_name);
}
