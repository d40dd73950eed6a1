// Discount-card codes.
#include "app/Kartarab.h"

#include "app/KSTools_p.h"
#include "app/Ltools.h"
#include "lib/data/MLgExt.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlText.h"

namespace {

using kstools_detail::IsDigit;
using kstools_detail::RaiseText;

const char* const kModule = "kstools_KartaRab";

bool Has(const AnsiString& text, char c) { return text.find(c) != AnsiString::npos; }

// The width of a section: the run of its letters (either of `a`, `b`) from the first place of
// `a`, or of `b` when `a` does not occur; 0 when neither does.
int SectionWidth(const AnsiString& format, char a, char b)
{
    size_t at = format.find(a);
    if (at == AnsiString::npos)
        at = format.find(b);
    int width = 0;
    for (; at < format.size() && (format[at] == a || format[at] == b); ++at)
        ++width;
    return width;
}

// One section of a card format and its fitted text.
struct TSection {
    char Lower;
    char Upper;
    AnsiString Text;
};

} // namespace

TKartaRab::TKartaRab() { Clear(); }

TKartaRab::~TKartaRab() = default;

void TKartaRab::Clear()
{
    Przedrostek = 0;
    Poziom = 0;
    KodKlienta.clear();
}

void TKartaRab::SprawdzFormat(const AnsiString& format, TMLgExtTools* tools)
{
    if (format.empty())
        RaiseText(tools, kModule, "TKartaRaSprawdzPExceptio",
            "TKartaRab: jak mam przetwarzać karty klienta, jeśli format nie wprowadzony?");
    if (Has(format, 'y') && Has(format, 'Y'))
        RaiseText(tools, kModule, "TKartaRaSprawdzPExceptio_00001",
            "TKartaRab: w formacie nie mogą występować równocześnie y i Y");
    if (Has(format, 'm') && Has(format, 'M'))
        RaiseText(tools, kModule, "TKartaRaSprawdzPExceptio_00002",
            "TKartaRab: w formacie nie mogą występować równocześnie m i M");
    if (Has(format, 'd') && Has(format, 'D'))
        RaiseText(tools, kModule, "TKartaRaSprawdzPExceptio_00003",
            "TKartaRab: w formacie nie mogą występować równocześnie d i D");
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == 'x' && i != 12)
            RaiseText(tools, kModule, "TKartaRaSprawdzPExceptio_00004",
                "TKartaRab: cyfra kontrolna EAN13 (literka 'x' w formacie karty) może być tylko na "
                "13 miejscu, albo wcale");
        if (!IsDigit(c) && AnsiString("skymdYMDrx").find(c) == AnsiString::npos)
            RaiseText(tools, kModule, "TKartaRaSprawdzPExceptio_00005",
                "TKartaRab: niedopuszczalne znaki w formacie karty - używaj tylko 0-9 oraz skymdYMDrx");
    }
    if (!Has(format, 'k'))
        RaiseText(tools, kModule, "TKartaRaSprawdzPExceptio_00006",
            "TKartaRab: format karty musi zawierać sekcję z kodem klienta (\"kkk...\")");
}

AnsiString TKartaRab::UtworzKod(const AnsiString& format, TMLgExtTools* tools)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(Termin.Value(), year, month, day);
    TSection sections[] = {
        {'s', 's', IntToStr(Przedrostek)}, {'k', 'k', KodKlienta},     {'r', 'r', IntToStr(Poziom)},
        {'y', 'Y', IntToStr(year)},        {'m', 'M', IntToStr(month)}, {'d', 'D', IntToStr(day)},
    };

    SprawdzFormat(format, tools);

    TLTools lt;
    for (TSection& s : sections) {
        const bool isDate = s.Lower != s.Upper;
        // A date written in lower case keeps its last digits ("yy" of 2026 is 26).
        const TLTools::e_just cut = isDate && Has(format, s.Lower) ? TLTools::just_right : TLTools::just_left;
        lt.StrSize(s.Text, SectionWidth(format, s.Lower, s.Upper), '0', TLTools::just_right, cut);
    }

    // A section letter appends its whole text and the walk resumes at the format position that
    // equals the output's length, as if every earlier character had produced one output character.
    AnsiString out;
    size_t pos = 0;
    while (pos < format.size()) {
        const char c = format[pos];
        const TSection* section = nullptr;
        for (const TSection& s : sections)
            if (c == s.Lower || c == s.Upper)
                section = &s;
        if (section) {
            out += section->Text;
            pos = out.size();
        } else {
            if (IsDigit(c))
                out += c;
            ++pos;
        }
    }

    if (Has(format, 'x'))
        lt.KorygujCyfreKontrolnaEAN13(out);
    return out;
}
