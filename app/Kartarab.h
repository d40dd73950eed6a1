#pragma once
// Discount-card codes: a customer's card number, expiry date and discount level laid out by a
// card format.

#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlStrings.h"

class TMLgExtTools;

/// Builds the code of a customer's discount card from a card format: a pattern of section letters
/// and fixed digits, optionally ending in an EAN-13 check digit.
///
/// Format characters: "0"-"9" copied; "s" Przedrostek; "k" KodKlienta (required); "r" Poziom;
/// "y"/"Y" year, "m"/"M" month, "d"/"D" day of Termin; "x" the EAN-13 check digit, only as the
/// 13th character. A section's width is the run of its letter from the letter's first place; its
/// text is zero-filled in front, or cut keeping its first characters (a date section written in
/// lower case keeps its last ones: "yy" is the last two digits of the year, "YY" the first two).
class TKartaRab {
public:
    TKartaRab();
    ~TKartaRab();

    /// Przedrostek, Poziom 0 and KodKlienta ""; Termin stays.
    void Clear();
    /// Raises Exception with the first fault of `format`: empty, both cases of a date letter,
    /// an "x" not in the 13th place, a character outside 0-9 and "skymdYMDrx", no "k". `tools`
    /// (borrowed, may be null) serves the texts.
    void SprawdzFormat(const AnsiString& format, TMLgExtTools* tools);
    /// The card code of the held values; raises what SprawdzFormat raises.
    AnsiString UtworzKod(const AnsiString& format, TMLgExtTools* tools);

    int Przedrostek = 0;
    /// The current local date and time when constructed.
    TdtTools Termin;
    int Poziom = 0;
    AnsiString KodKlienta;
};
