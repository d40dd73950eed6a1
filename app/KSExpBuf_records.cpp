// The records of the kasa.exp lines and the field conversions they share.
#include "app/KSExpBuf.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/KSTools_p.h"
#include "lib/data/MLgExt.h"
#include "platform/rtl/RtlCLocale.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlText.h"

namespace {

using kstools_detail::IsDigit;
using kstools_detail::RaiseText;

// The module key that RaiseText passes to the translation dictionary together with a message id;
// kBadFormat is the default text when the dictionary has no entry.
const char* const kModule = "kstools_KSExpBuf";
const char* const kBadFormat = "Nieprawidłowy format pliku eksportowego";

// The first character of a flag field; an empty field is a string-index range error.
char FirstChar(std::string_view text)
{
    if (text.empty())
        throw ERangeError("Range check error");
    return text[0];
}

// Space plus the range from tab to carriage return is the whitespace strtold skips in the C
// locale. Testing it by hand keeps the result independent of the process locale.
bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Drops the fraction and clamps to the int range, because converting an out-of-range floating
// value to int is undefined. 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
int TruncToInt(long double v)
{
    // Written as a negated comparison so that NaN lands here too: it is not below zero either, so
    // it gives 0.
    if (!(v > std::numeric_limits<int>::min()))
        return v < 0 ? std::numeric_limits<int>::min() : 0;
    if (v >= 2147483648.0L)
        return std::numeric_limits<int>::max();
    return int(v);
}

// Matches the whole word, case included; any other word, an empty one among them, raises the
// format error. RaiseText does not return, so no value is needed after it.
stTow ParseStatus(std::string_view word, TMLgExtTools* tools)
{
    if (word == "DOD")
        return stDod;
    if (word == "AKT")
        return stAkt;
    if (word == "CEN")
        return stCen;
    if (word == "USU")
        return stUsu;
    RaiseText(tools, kModule, "KSTowRecFromLineExceptio", kBadFormat);
}

} // namespace

// --- conversions ---------------------------------------------------------------------------------

long double KSExpConv::LeadingNumber(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsCSpace(text[i]))
        ++i;
    // The number starts at its sign, which both the fast path and the strtold path below look at
    // again.
    const size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < n && IsDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i]))
            ++i, ++digits;
    }
    // A lone sign or period is not a number. Past this point at least one digit exists, so
    // text[start] is a valid position.
    if (digits == 0)
        return 0;
    const size_t mantissaEnd = i;
    // The exponent is looked at through j, and i moves only when a digit follows the letter. "5e"
    // or "5e+" therefore reads as 5 and the letter counts as trailing text.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < n && IsDigit(text[j])) {
            while (j < n && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    // Numbers with an exponent, with more than 19 digits (leading zeros count) or on a platform
    // with a narrower long double go to strtold_l instead.
    if (i == mantissaEnd && digits <= 19 && std::numeric_limits<long double>::digits >= 64) {
        // Up to 19 digits fit the 64-bit mantissa exactly, and so do the powers of ten up to
        // 10^19: one division gives the correctly rounded value strtold would give.
        uint64_t mantissa = 0;
        // Counts the digits after the period. "-12.50" gives mantissa 1250 and scale 2, so 1250 /
        // 100 = 12.5, and the sign is put on last.
        int scale = 0;
        bool fraction = false;
        size_t k = start;
        if (text[k] == '+' || text[k] == '-')
            ++k;
        for (; k < i; ++k) {
            if (text[k] == '.') {
                fraction = true;
                continue;
            }
            mantissa = mantissa * 10 + uint64_t(text[k] - '0');
            scale += fraction;
        }
        long double power = 1;
        for (int p = 0; p < scale; ++p)
            power *= 10;
        const long double value = static_cast<long double>(mantissa) / power;
        return text[start] == '-' ? -value : value;
    }
    // strtold_l needs a terminated string, which a view does not promise, hence the copy. The C
    // locale keeps the period as the decimal sign whatever the process locale is.
    const std::string number(text.substr(start, i - start));
    return strtold_l(number.c_str(), nullptr, rtl::CLocale());
}

// Reads an optional sign and the digits after leading whitespace, ignores the rest and clamps to
// the int range. Text without digits gives 0.
int KSExpConv::LeadingInteger(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
        // Once the magnitude has passed 2147483648 further digits are skipped, because the result
        // will be clamped anyway. The largest value reached is 2147483648 * 10 + 9, far within
        // int64_t, so a digit run of any length cannot overflow.
        if (value <= 2147483648LL)
            value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(value);
}

// --- KSTowRec ------------------------------------------------------------------------------------

KSTowRec::KSTowRec() { Clear(); }

// Resets the record before each line. PKWiU, SWW, TerminW, poziom_cen and ile_w_kodzie are not
// reset here; ReadOptionalFields assigns each of them, with a default when the line is short.
void KSTowRec::Clear()
{
    plu = 0;
    koldod = 0;
    kod.clear();
    cena = cena_hurt = cena_noc = cena_dod = 0;
    nazwa.clear();
    stawka = 0;
    stawka_prec = 0;
    jedn = 0;
    czy_wazony = false;
    precyzja = 0;
    wagowo_ilosciowy = false;
    opakowanie = false;
    cena_otwarta = true;
    kod_opakowania.assign(1, '0');
    plu_opakowania = 0;
    nr_asort = 0;
    status = stBrak;
    nr_buf = -1;
    plu_rec.clear();
    tr_ok = false;
    flag = false;
    add_rec = false;
    org_barcode.clear();
    org_status = stBrak;
    opis1.clear();
    opis2.clear();
    fd_from_ecr = false;
    fd_tow_z_kontr = false;
    opis3.clear();
    opis4.clear();
    fd_dod_rabat_tow = 0;
    nazwa_pelna.clear();
    ile_jedn = 0;
    notatki.clear();
}

bool KSTowRec::Bool(char c, TMLgExtTools* tools)
{
    if (c == 'T' || c == 't')
        return true;
    if (c == 'F' || c == 'f')
        return false;
    RaiseText(tools, kModule, "KSTowRecBoolExceptio", kBadFormat);
}

// Clear must come first, because the later readers skip some fields of a short line and rely on
// the values it set. ApplyPriceLevel needs the level and the count from ReadOptionalFields. A
// required field that raises leaves the record partly filled.
void KSTowRec::FromLine(TLJWords& w, TMLgExtTools* tools)
{
    Clear();
    ReadRequiredFields(w, tools);
    org_barcode = kod;
    org_status = status;
    ReadOptionalFields(w);
    ApplyPriceLevel();
    ReadLastFields(w);
}

void KSTowRec::ReadRequiredFields(TLJWords& w, TMLgExtTools* tools)
{
    using KSExpConv::LeadingNumber;
    // Words are counted from 0, and word 0 is not read here; the record's own fields start at 1.
    plu = StrToInt(w.View(1));
    koldod = StrToInt(w.View(2));
    kod.assign(w.View(3));
    nazwa.assign(w.View(4));
    cena = LeadingNumber(w.View(5));
    cena_hurt = LeadingNumber(w.View(6));
    cena_noc = LeadingNumber(w.View(7));
    cena_dod = LeadingNumber(w.View(8));
    stawka = StrToInt(w.View(9));
    jedn = StrToInt(w.View(10));
    czy_wazony = Bool(FirstChar(w.View(11)), tools);
    precyzja = StrToInt(w.View(12));
    wagowo_ilosciowy = Bool(FirstChar(w.View(13)), tools);
    opakowanie = Bool(FirstChar(w.View(14)), tools);
    cena_otwarta = Bool(FirstChar(w.View(15)), tools);
    kod_opakowania.assign(w.View(16));
    const std::string_view pluOpakowania = w.View(17);
    // An empty field keeps the 0 set by Clear and does not go through StrToInt.
    if (!pluOpakowania.empty())
        plu_opakowania = StrToInt(pluOpakowania);
    nr_asort = StrToInt(w.View(18));
    status = ParseStatus(w.View(19), tools);
}

void KSTowRec::ReadOptionalFields(TLJWords& w)
{
    // Optional fields: once a field past the end was asked for, the rest take their defaults.
    if (!w.Error) {
        opis1.assign(w.View(20));
        opis2.assign(w.View(21));
    }
    PKWiU.assign(w.Error ? std::string_view() : w.View(22));
    SWW.assign(w.Error ? std::string_view() : w.View(23));
    TerminW = w.Error ? 0 : KSExpConv::LeadingInteger(w.View(24));
    // The default -1 matches none of the levels in ApplyPriceLevel, so cena stays as read; the
    // default 1000 below likewise leaves the prices unscaled.
    poziom_cen = w.Error ? -1 : StrToIntDef(w.View(25), -1);
    ile_w_kodzie = w.Error ? 1000 : StrToIntDef(w.View(26), 1000);
}

void KSTowRec::ApplyPriceLevel()
{
    // The price level's price becomes the price; 2 and 3 are the other way round than in CenaAkt.
    if (poziom_cen == 1)
        cena = cena_hurt;
    else if (poziom_cen == 2)
        cena = cena_dod;
    else if (poziom_cen == 3)
        cena = cena_noc;

    // The prices are rescaled by thousandths: with ile_w_kodzie 500 the factor is 0.5 and a price
    // of 1250 becomes 625. cena is scaled after the level's price was copied into it, so it is
    // scaled once, like the others.
    if (ile_w_kodzie != 1000) {
        const long double factor = ile_w_kodzie / 1000.0L;
        cena = TxfTools(cena * factor).Round(0);
        cena_hurt = TxfTools(cena_hurt * factor).Round(0);
        cena_noc = TxfTools(cena_noc * factor).Round(0);
        cena_dod = TxfTools(cena_dod * factor).Round(0);
    }
}

void KSTowRec::ReadLastFields(TLJWords& w)
{
    using KSExpConv::LeadingNumber;
    if (!w.Error) {
        opis3.assign(w.View(27));
        opis4.assign(w.View(28));
    }
    if (!w.Error)
        fd_dod_rabat_tow = LeadingNumber(w.View(29));

    // 31 words mean that word 30, the precise rate, is present; the words after it may still be
    // missing and then take defaults. A shorter line derives the rate from stawka: 23 becomes
    // 2300, a negative one becomes -1, and 42949673 wraps to 4. The unsigned product avoids signed
    // overflow, which would be undefined.
    if (w.Count() >= 31) {
        stawka_prec = StrToIntDef(w.View(30), 0);
        nazwa_pelna.assign(w.Error ? std::string_view() : w.View(31));
        ile_jedn = w.Error ? 0 : TruncToInt(LeadingNumber(w.View(32)));
        notatki.assign(w.Error ? std::string_view() : w.View(33));
    } else {
        // Wraps like the back office's 32-bit arithmetic for absurd rates.
        stawka_prec = stawka < 0 ? -1 : int32_t(uint32_t(stawka) * 100u);
    }
}

// Splits the line at semicolons and hands the words to the overload above. The separator has to be
// set before Split.
void KSTowRec::FromLine(const AnsiString& line, TMLgExtTools* tools)
{
    TLJWords words;
    words.Separator = ';';
    words.Split(line);
    FromLine(words, tools);
}

// Levels other than 1 to 3 give cena, which may already hold another level's price after
// ApplyPriceLevel.
long double KSTowRec::CenaAkt(int level) const
{
    switch (level) {
    case 1:
        return cena_hurt;
    case 2:
        return cena_noc;
    case 3:
        return cena_dod;
    default:
        return cena;
    }
}

// --- KSKontrRec ----------------------------------------------------------------------------------

KSKontrRec::KSKontrRec() { Clear(); }

// TermWaznKarty and RabatOdbiorcy are not reset here; they keep their values until FromLine
// assigns them.
void KSKontrRec::Clear()
{
    KontrId = 0;
    Nazwa.clear();
    Skrot.clear();
    Ulica.clear();
    Kod.clear();
    Miasto.clear();
    Telefon.clear();
    NIP.clear();
    KodKarty.clear();
    KartaAktywna = false;
    PoziomRabatu = 0;
    IloscPunktow = 0;
    NrBuf = -1;
}

bool KSKontrRec::Bool(char c, TMLgExtTools* tools)
{
    if (c == 'T' || c == 't')
        return true;
    if (c == 'F' || c == 'f')
        return false;
    RaiseText(tools, kModule, "KSKontrRBoolExceptio", kBadFormat);
}

void KSKontrRec::FromLine(const AnsiString& line, TMLgExtTools* tools)
{
    Clear();
    TLJWords w;
    w.Separator = ';';
    w.Split(line);
    KontrId = StrToInt(w.Get(1));
    Nazwa = w.Get(2);
    Skrot = w.Get(3);
    Ulica = w.Get(4);
    Kod = w.Get(5);
    Miasto = w.Get(6);
    Telefon = w.Get(7);
    NIP = w.Get(8);
    KodKarty = w.Get(9);
    TermWaznKarty = TdtTools::FromString(w.Get(10), fmtDateTimeCompressed);
    KartaAktywna = Bool(FirstChar(w.Get(11)), tools);
    RabatOdbiorcy = KSExpConv::LeadingNumber(w.Get(12));
    PoziomRabatu = StrToInt(w.Get(13));
    // The points are optional: they are read only if no earlier field ran past the end of the
    // line, and otherwise stay 0 from Clear.
    if (!w.Error)
        IloscPunktow = StrToIntDef(w.Get(14), 0);
}

// --- KSAsort -------------------------------------------------------------------------------------

void KSAsort::Clear()
{
    as_asno = 0;
    as_name.clear();
}

// The number is converted before the name is stored, so a number that raises leaves the record in
// its cleared state.
void KSAsort::FromLine(const AnsiString& line)
{
    Clear();
    const TxTools text(line);
    bool notFound = false;
    as_asno = StrToInt(text.SelectWordEx(1, notFound, ";"));
    as_name = text.SelectWordEx(2, notFound, ";");
}

// --- KSKasjer and KSWaluta -----------------------------------------------------------------------

namespace {

// Reads a field; any failure of the conversion becomes the getter's own message.
template <class F> auto Guarded(TMLgExtTools* tools, const char* id, const char* text, F read)
{
    // The getters pass their read as a lambda so that the conversion runs inside this try. Only
    // Exception and its descendants are translated, and the original message is dropped; anything
    // else passes through.
    try {
        return read();
    } catch (const Exception&) {
        RaiseText(tools, kModule, id, text);
    }
}

} // namespace

// Only splits the text. Fields are converted when their getter is called, so a bad number raises
// there and not here; tools is kept for those messages.
KSKasjer::KSKasjer(const AnsiString& text, TMLgExtTools* tools)
    : FTools(tools)
{
    FWords.Separator = ';';
    FWords.Split(text);
}

// Builds the same semicolon line that the other constructor splits, so both ways share one field
// order. The texts must not contain a semicolon, which would shift the fields after it.
KSKasjer::KSKasjer(int numer, const AnsiString& nazwisko, int poziom, const AnsiString& identyfikator,
                   const AnsiString& kodKarty, TMLgExtTools* tools)
    : KSKasjer(Format("%d;%s;%d;%s;%s", numer, nazwisko, poziom, identyfikator, kodKarty), tools)
{
}

// Unlike the goods and customer records, the fields here start at word 0.
int KSKasjer::GetNumer()
{
    return Guarded(FTools, "KSKasjerGetNumerExceptio", "Błąd odczytu numeru kasjera",
                   [this] { return StrToInt(FWords.Get(0)); });
}

AnsiString KSKasjer::GetNazwisko()
{
    return Guarded(FTools, "KSKasjerGetNazwiExceptio", "Błąd odczytu nazwiska kasjera",
                   [this] { return FWords.Get(1); });
}

int KSKasjer::GetPoziomUprawnien()
{
    return Guarded(FTools, "KSKasjerGetPozioExceptio", "Błąd odczytu poziomu uprawnień kasjera",
                   [this] { return StrToInt(FWords.Get(2)); });
}

AnsiString KSKasjer::GetIdentyfikator()
{
    return Guarded(FTools, "KSKasjerGetIdentExceptio", "Błąd odczytu identyfikatora kasjera",
                   [this] { return FWords.Get(3); });
}

AnsiString KSKasjer::GetKodKarty()
{
    return Guarded(FTools, "KSKasjerGetKodKaExceptio", "Błąd odczytu kodu karty kasjera",
                   [this] { return FWords.Get(4); });
}

KSWaluta::KSWaluta(const AnsiString& text, TMLgExtTools* tools)
    : FTools(tools)
{
    FWords.Separator = ';';
    FWords.Split(text);
}

AnsiString KSWaluta::GetKod()
{
    return Guarded(FTools, "KSWalutaGetKodExceptio", "Błąd odczytu kodu waluty", [this] { return FWords.Get(0); });
}

AnsiString KSWaluta::GetNazwa()
{
    return Guarded(FTools, "KSWalutaGetNazwaExceptio", "Błąd odczytu nazwy waluty",
                   [this] { return FWords.Get(1); });
}

int KSWaluta::GetKurs()
{
    return Guarded(FTools, "KSWalutaGetKursExceptio", "Błąd odczytu kursu waluty",
                   [this] { return StrToInt(FWords.Get(2)); });
}

// Only an exact "T" means true; "t", "F" or an empty field give false without an error, unlike the
// Bool methods of the records above.
bool KSWaluta::GetCzyDomyslna()
{
    return Guarded(FTools, "KSWalutaGetCzyDoExceptio", "Błąd odczytu statusu \"domyślna\" waluty",
                   [this] { return FWords.Get(3) == "T"; });
}

bool KSWaluta::GetCzyMoznaWydawacReszte()
{
    return Guarded(FTools, "KSWalutaGetCzyMoExceptio", "Błąd odczytu statusu \"czy można wydawać resztę\" waluty",
                   [this] { return FWords.Get(4) == "T"; });
}
