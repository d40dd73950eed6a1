#pragma once
// The export-file model: the records of the back office's kasa.exp lines, the sort and search
// frame, and the export buffer that reads kasa.exp into memory and writes wynik.exp.

#include <memory>
#include <string_view>

#include "app/Words.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlStrings.h"

class TMFile;

class KSProgress;
class TMDataSet;
class TMField;
class TMLgExtTools;

/// The status of a goods record; the word in kasa.exp and wynik.exp.
enum stTow : int {
    stDod = 0, ///< "DOD"
    stAkt = 1, ///< "AKT"
    stCen = 2, ///< "CEN"
    stUsu = 3, ///< "USU"
    stBrak = 4, ///< no word
};

// Conversions of kasa.exp fields, shared by the records.
namespace KSExpConv {
/// A decimal floating-point number at the start of the text (blanks, sign, digits with "." as the
/// decimal point, exponent), read up to the first character that does not fit; 0 when none.
long double LeadingNumber(std::string_view text);
/// A decimal integer at the start of the text (blanks, sign, digits); 0 when no digit comes first.
/// Values beyond 32 bits are held at the nearest limit.
int LeadingInteger(std::string_view text);
} // namespace KSExpConv

/// One goods record ("PLU" line). Prices are hundredths of the currency unit.
class KSTowRec {
public:
    KSTowRec();
    /// Resets the fields; PKWiU, SWW, TerminW, fd_nr_src_buf, poziom_cen and ile_w_kodzie keep
    /// their values.
    void Clear();
    /// Fills the record from a "PLU" line already split (field 0, the tag, is not compared).
    /// Raises EConvertError for a required integer field, ERangeError for an empty flag field and
    /// Exception "Nieprawidłowy format pliku eksportowego" for a bad flag or status; the record is
    /// then partly filled.
    void FromLine(TLJWords& words, TMLgExtTools* tools);
    /// The same for an unsplit line.
    void FromLine(const AnsiString& line, TMLgExtTools* tools);
    /// "T"/"t" true, "F"/"f" false; any other character raises.
    static bool Bool(char c, TMLgExtTools* tools);
    /// The price of a price level: 1 cena_hurt, 2 cena_noc, 3 cena_dod, any other cena.
    long double CenaAkt(int level) const;

    int plu = 0;
    int koldod = 0;
    AnsiString kod;
    long double cena = 0, cena_hurt = 0, cena_noc = 0, cena_dod = 0;
    AnsiString nazwa;
    int stawka = 0;
    int stawka_prec = 0;
    int jedn = 0;
    bool czy_wazony = false;
    int precyzja = 0;
    bool wagowo_ilosciowy = false;
    bool opakowanie = false;
    bool cena_otwarta = true;
    AnsiString kod_opakowania = "0";
    int plu_opakowania = 0;
    int nr_asort = 0;
    stTow status = stBrak;
    int nr_buf = -1;
    AnsiString plu_rec;
    bool tr_ok = false;
    bool flag = false;
    bool add_rec = false;
    AnsiString org_barcode;
    int org_status = stBrak;
    AnsiString opis1, opis2;
    AnsiString PKWiU, SWW;
    int TerminW = 0;
    /// Not in the file; a record read from kasa.exp holds -1.
    int fd_nr_src_buf = -1;
    bool fd_from_ecr = false;
    bool fd_tow_z_kontr = false;
    AnsiString opis3, opis4;
    int poziom_cen = -1;
    int ile_w_kodzie = 1000;
    long double fd_dod_rabat_tow = 0;
    AnsiString nazwa_pelna;
    int ile_jedn = 0;
    AnsiString notatki;

private:
    // The steps of FromLine, in the order the fields come.
    void ReadRequiredFields(TLJWords& w, TMLgExtTools* tools);
    void ReadOptionalFields(TLJWords& w);
    void ApplyPriceLevel();
    void ReadLastFields(TLJWords& w);
};

/// One customer record ("KON" and "KONA" lines).
class KSKontrRec {
public:
    KSKontrRec();
    void Clear();
    static bool Bool(char c, TMLgExtTools* tools);
    /// Clears, splits `line` at ";" and fills the fields. Raises EConvertError for a bad integer,
    /// the date parser's Exception for a bad date, ERangeError or Exception for a bad flag.
    void FromLine(const AnsiString& line, TMLgExtTools* tools);

    int KontrId = 0;
    AnsiString Nazwa, Skrot, Ulica, Kod, Miasto, Telefon, NIP, KodKarty;
    /// The current local time when constructed.
    TdtTools TermWaznKarty;
    bool KartaAktywna = false;
    int PoziomRabatu = 0;
    long double RabatOdbiorcy = 0;
    int IloscPunktow = 0;
    int NrBuf = -1;
};

/// One assortment ("ASS" line).
class KSAsort {
public:
    KSAsort() { Clear(); }
    void Clear();
    /// Word 1 (an integer; EConvertError otherwise) and word 2 of the line.
    void FromLine(const AnsiString& line);

    int as_asno = 0;
    AnsiString as_name;
};

/// A cashier: the fields of an "OPER" line after the tag, read on every call.
class KSKasjer : public TObject {
    RTL_CLASS(KSKasjer, TObject)
    /// `tools` (borrowed, may be null) serves the error texts.
    KSKasjer(const AnsiString& text, TMLgExtTools* tools);
    KSKasjer(int numer, const AnsiString& nazwisko, int poziom, const AnsiString& identyfikator,
             const AnsiString& kodKarty, TMLgExtTools* tools);

    /// Each getter raises its own Exception text when its field does not convert.
    int GetNumer();
    AnsiString GetNazwisko();
    int GetPoziomUprawnien();
    AnsiString GetIdentyfikator();
    AnsiString GetKodKarty();

private:
    TLJWords FWords;
    TMLgExtTools* FTools;
};

/// A currency: the fields of a "WAL" line after the tag, read on every call.
class KSWaluta : public TObject {
    RTL_CLASS(KSWaluta, TObject)
    KSWaluta(const AnsiString& text, TMLgExtTools* tools);

    AnsiString GetKod();
    AnsiString GetNazwa();
    /// Raises "Błąd odczytu kursu waluty" when the field is not an integer.
    int GetKurs();
    /// True when the field is exactly "T".
    bool GetCzyDomyslna();
    bool GetCzyMoznaWydawacReszte();

private:
    TLJWords FWords;
    TMLgExtTools* FTools;
};

/// Sorts and searches elements it never sees: a subclass compares and exchanges them by index.
class TLQuickSort : public TObject {
    RTL_CLASS(TLQuickSort, TObject)
    TLQuickSort() = default;

    /// Called with the upper bound of every range a sort has finished.
    virtual void SetNumDone(int n);
    /// <0 when element i sorts before element j, 0 when equal, >0 otherwise.
    virtual int SortCompare(int i, int j);
    /// Exchanges elements i and j.
    virtual int ExChange(int i, int j);
    /// <0 when the sought value sorts before element i, 0 when equal, >0 otherwise.
    virtual int FindCompare(int i);

    /// Sorts elements lo..hi (lo <= hi); returns 0.
    int Sort(int lo, int hi);
    /// An element of lo..hi equal to the sought value, or -1 with InsertPlace set. Sorts the
    /// range first when Sorted is false.
    int Find(int lo, int hi);
    /// Where the sought value would go to keep lo..hi in order, or -1 when it is there.
    int FindInsertPlace(int lo, int hi);

    int InsertPlace = 0;
    bool Sorted = false;
};

/// The contents of kasa.exp for one export.
class KSExpBuf : public TLQuickSort {
    RTL_CLASS(KSExpBuf, TLQuickSort)
    /// `driver` (borrowed, may be null: then no progress is reported) receives the progress.
    explicit KSExpBuf(KSProgress* driver);
    ~KSExpBuf() override;
    KSExpBuf(const KSExpBuf&) = delete;
    KSExpBuf& operator=(const KSExpBuf&) = delete;

    /// Empties the data sets and lists and resets the goods counters.
    void Clear();

    /// Appends `path` to ARCH2.EXP beside it, then reads its lines into the buffer (added to what
    /// is there). Raises EFOpenError naming `path` when it cannot be opened, the file
    /// component's error for the archive, and the record parsers' errors, ending at the first
    /// line that does not parse.
    void ReadFromFile(const AnsiString& path, bool sortIndex, int archiveKind);
    /// Replaces `path` in one step with one line per goods row that was transferred, not added by
    /// the program and has a PLU number; a buffer without such rows leaves an empty file, so that
    /// an older result does not stand for this run. Raises EMFileError (see TLResultFile).
    /// Without `report` (the write after a failed export) it shows no progress line: the run log
    /// ends at the step that failed.
    void ZapiszWynikEksp(const AnsiString& path, bool report = true);

    // --- goods rows (i within 0..IloscTowarow-1) ---
    void DodajRec(const KSTowRec* rec);
    void CzytajRec(int i, KSTowRec* rec);
    /// Of row i only what choosing the goods for a scale and its line in a list need: plu, kod,
    /// nazwa, czy_wazony and status; the other fields of `rec` stay as they were.
    void CzytajWyborRec(int i, KSTowRec* rec);
    void ZapiszRec(int i, const KSTowRec* rec);
    /// Copies row i's plu_rec into `buffer` without a terminating zero.
    void CzytajPluRec(int i, char* buffer);
    AnsiString CzytajAnsiPluRec(int i);
    int CzytajStatus(int i);
    int PluStatus(int i);
    void UstawStatus(int i, stTow status);
    void SetTrOk(int i, bool value);
    bool TrOk(int i);
    void ResetTrOk(bool value);
    void SetFlag(int i, bool value);
    bool Flag(int i);
    void ResetFlags(bool value);

    // --- customers and assortments ---
    void DodajRec(const KSKontrRec* rec);
    void CzytajRec(int i, KSKontrRec* rec);
    void DodajAsort(const KSAsort* rec);

    // --- index sort and search over the goods codes ---
    int SortCompare(int i, int j) override;
    int ExChange(int i, int j) override;
    int FindCompare(int i) override;
    /// Fills Indeks with 0, 1, 2, ... one row per goods row.
    void CreateIndex();
    /// The goods row whose kod equals `code` among the first `n` index rows, or -1.
    int FindRec(const AnsiString& code, int n);

    // --- comparison with a list of codes (DodInfo) and recount ---

    /// Appends a DodInfo row.
    void AddInPlu(const AnsiString& kod, const AnsiString& dodinfo);
    /// Reconciles the goods statuses with the DodInfo codes: a code no goods row has is appended
    /// as a deletion marked fd_from_ecr; a row on the list gets `flag` and ModifyPLUStatus; a row
    /// not on the list turns from AKT/CEN into DOD and from USU into no status. Entries whose code
    /// is empty or all "0" are skipped; leading zeros are dropped for the search (`stripZeros`
    /// also drops them from the code itself). Reports progress and asks CheckIfDeletePLU.
    void ComparePLUSets(bool stripZeros);
    /// ComparePLUSets without progress and without CheckIfDeletePLU; an appended deletion keeps
    /// the entry's code.
    void AnalizujCancelBufor(bool stripZeros);
    /// Recounts IloscTowarow, the status counters and IloscOpakowan from the goods rows.
    void PrzeliczTowary();
    /// Fills `rec` from an entry's extra text; the default does nothing.
    virtual void DodInfo2TowRec(const AnsiString& dodinfo, KSTowRec* rec);
    /// Adjusts `row`, the goods row found for a list entry; the default turns DOD and CEN into AKT.
    virtual void ModifyPLUStatus(KSTowRec& row, KSTowRec& entry);
    /// Whether the entry is also to be appended as a deletion; the default says no.
    virtual bool CheckIfDeletePLU(KSTowRec& row, KSTowRec& entry);

    // --- look-ups in the dictionaries of kasa.exp ---

    /// The name of the unit with id `id`; "szt." when none has it. Raises EConvertError for an
    /// entry whose id is not a whole number met on the way.
    AnsiString NazwaJedn(int id);
    /// Id (1 when not a whole number), precision (0 when not) and name of unit entry `i`. Raise
    /// Exception "Indeks jednostki miary poza zakresem" when `i` is not an entry index.
    int IdxJednId(int i);
    int IdxJednPrec(int i);
    AnsiString IdxJednNazwa(int i);
    /// The 1-based number of the last StawkiVat entry equal to `rate`; for a rate no entry holds,
    /// the result of the previous look-up (1 before any). Raises EConvertError for an entry that
    /// is not a whole number.
    int NumerStawki(int rate);
    /// The same over StawkiVatPrec.
    int NumerStawkiPrec(int ratePrec);
    int CountAsort();
    /// Assortment row `i` (within 0..CountAsort()-1) into `rec`.
    void CzytajAsort(int i, KSAsort* rec);
    int CountKontrahents();
    int CountKasjer();
    int CountWaluty();
    /// Entry `i`, still owned by the buffer. Raise Exception "Nieprawidłowy numer kasjera" /
    /// "Nieprawidłowy numer waluty" when `i` is not an entry index.
    KSKasjer* GetKasjer(int i);
    KSWaluta* GetWaluta(int i);
    /// The first cashier with that number, or null. A cashier met on the way whose number does
    /// not read raises "Błąd odczytu numeru kasjera".
    KSKasjer* GetKasjerByNumer(int numer);

    // --- goods made from customers ---

    /// Appends one goods record per customer row, its kod the discount-card code of `format`, its
    /// plu KontrId + `pluOffset`, its prices IloscPunktow x 100; returns IloscTowZKontr. `trace`
    /// receives a readable trace of the conversions. Raises the card format's errors, "Indeks
    /// jednostki miary poza zakresem" without units and "Konwersja kontrahentów na towary - błąd
    /// stawki VAT" without VAT rates; the records made so far stay.
    int UtworzTowaryZKontrahentow(int pluOffset, const AnsiString& format, AnsiString& trace);

    KSProgress* Driver;
    TMLgExtTools* Tools;
    AnsiString SzukanyKod;

    std::unique_ptr<TMDataSet> Towary, DodInfo, Indeks, Asortymenty, Kontrahenci;
    /// Entries: the joined fields; objects: KSKasjer / KSWaluta, owned.
    std::unique_ptr<TStringList> Kasjerzy, Waluty;

    int IloscWynik = 0;
    int IloscTowarow = 0;
    int IloscDod = 0, IloscAkt = 0, IloscCen = 0, IloscUsu = 0;
    int IloscOpakowan = 0;
    bool KontrahenciKON = false;
    int IloscKontrahentow = 0;
    int IloscTowZKontr = 0;
    std::unique_ptr<TStringList> StawkiVat, StawkiVatPrec, JednostkiMiary;
    long double KursEuro = 0;

private:
    void WriteTowRow(const KSTowRec* rec, bool withNrBuf);
    /// Of row i only what a wynik.exp line needs: tr_ok, add_rec and plu, and when these let the
    /// row have a line (transferred, not added, a PLU number: the result) koldod, org_status and
    /// org_barcode too.
    bool CzytajWynikRec(int i, KSTowRec* rec);
    void CountStatus(int status, int delta);
    AnsiString IndexedKod(int indexRow);
    /// CreateIndex, then the index sorted by the goods codes of its first `n` rows (n >= 1 or 0),
    /// in the order Sort gives.
    void SortIndex(int n);
    void ParseLine(std::string_view line, TLJWords& words, KSTowRec& tow, KSKontrRec& kontr,
                   KSAsort& asort);
    /// The `count` lines of the open `file`, read again from its start, each parsed with
    /// ParseLine, with the parse's progress line.
    void ParseLines(const TMFile& file, int count);

    TMField* FTow[43] = {};
    TMField* FKontr[15] = {};
    TMField* FIndex = nullptr;
    // One-entry caches of the look-ups, per buffer.
    int FCacheJednId = -1;
    AnsiString FCacheJednNazwa;
    int FCacheStawka = 9999;
    int FCacheStawkaNr = 1;
    int FCacheStawkaPrec = 99999;
    int FCacheStawkaPrecNr = 1;
};
