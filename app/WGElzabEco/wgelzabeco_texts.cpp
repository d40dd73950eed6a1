// The texts of the DrvLP control's result codes.

#include "app/WGElzabEco/wgelzabeco.h"

namespace {

// Pairs one result code with its text. The text points to a string literal, which lives as long as
// the program, so nothing has to be freed.
struct TCodeText {
    int code;
    const char* text;
};

// The numbering has gaps, for example 8, 21 to 99, 117 to 119 and 166; a code in a gap gets the
// fallback text of ErrorText. The rows are in ascending order, but the lookup does not depend on
// it, so a new row may stand anywhere. A code should appear once, because a second row with the
// same number would not be reached.
const TCodeText kTexts[] = {
    {0, "Brak błędów"},
    {1, "Brak papieru"},
    {2, "Etykieta nie został spozycjonowana"},
    {3, "Głowica drukująca jest otwarta"},
    {4, "Nie została zdjęta wydrukowana etykieta"},
    {5, "Przegrzanie głowicy drukującej"},
    {6, "Przegrzanie głowicy drukującej podczas drukowania"},
    {7, "Pusty format etykiety"},
    {9, "Drukowanie przerwane/Niepełny wydruk"},
    {10, "Błąd przy odczytywaniu zegara"},
    {11, "Błąd przy pakowaniu/rozpakowywaniu daty"},
    {12, "Błąd przy odczytywaniu komunikatów"},
    {13, "Błąd przy odczytywaniu zgromadzonych danych"},
    {14, "Błąd przy formułowaniu KK"},
    {15, "Błąd w wartości ilości"},
    {16, "Błąd w wartości wagi"},
    {17, "Błąd w wartości tary"},
    {18, "Błąd w wartości ceny"},
    {19, "Błędna wartość towaru"},
    {20, "Zerowa wartość towaru"},
    {100, "Zbieżność wagowego i sztukowego prefiksu"},
    {101, "Błędny prefiks etykiety wynikowej"},
    {102, "Zbieżność numeru wagi i prefiksu etykiety wynikowej"},
    {103, "Zbieżność kodu grupy towaru i prefiksu etykiety wynikowej"},
    {104, "Zbieżność prefiksu towaru na wagę i prefiksu etykiety wynikowej"},
    {105, "Zbieżność towaru na sztuki i prefiksu etykiety wynikowej"},
    {106, "Błędnym typ prefiksu KK"},
    {107, "Błędny numer wagi"},
    {108, "Błędny numer kodu grupy towaru"},
    {109, "Błędna liczba linijek w nazwie towaru"},
    {110, "Błędna liczba linijek w nazwie sklepu"},
    {111, "Błędny prefiks wagowy"},
    {112, "Błędny prefiks sztukowy"},
    {113, "Błędny numer formatu etykiety"},
    {114, "Błędny numer formatu KK"},
    {115, "Drukowanie opcjonalnie niedozwolone"},
    {116, "Błędny prefiks GS1"},
    {120, "Nieznane polecenie"},
    {121, "Błędna długość danych polecenia"},
    {122, "Błędne hasło"},
    {123, "Polecenie nie jest wykonywany w danym trybie"},
    {124, "Błędna wartość parametru"},
    {125, "Port nie jest obsługiwany"},
    {126, "Obsługiwany tylko do odczytu"},
    {127, "Brak możliwości wydrukowania kopii"},
    {128, "Błędny numer PLU"},
    {129, "Błędny numer linijki komunikatu"},
    {130, "Błędny kod towaru"},
    {131, "Błędna cena towaru"},
    {132, "Błędny termin ważności"},
    {133, "Błędna tara"},
    {134, "Błędny kod grupy towaru"},
    {135, "Błędny numer komunikatu"},
    {136, "Błędny numer obrazu"},
    {139, "Pusta tabela towarów"},
    {140, "Pusty PLU"},
    {141, "Towar jest wybrany"},
    {142, "Błędna data sprzedaży"},
    {143, "Błędna data produkcji"},
    {144, "Błędny preferowany typ prefiksu KK"},
    {145, "Sumator nie jest pusty"},
    {146, "Sumator jest pusty"},
    {147, "Dodawanie do sumatora jest niemożliwe"},
    {148, "Anulowanie ostatniego dodania do sumatora jest niemożliwe"},
    {149, "Drukowanie etykiety wynikowej jest niedozwolone"},
    {150, "Błąd przy próbie określenia zera"},
    {151, "Błąd przy próbie określenia tary"},
    {152, "Waga nie została zafiksowana"},
    {153, "Przepełnienie wartości towaru"},
    {154, "Błędny numer preferowanego formatu KK"},
    {155, "Tabela towarów nie jest pusta"},
    {161, "Rozmiar obrazu przekracza limit"},
    {162, "Błędny numer symbolu"},
    {163, "Błędny rozmiar symbolu"},
    {164, "Błędny numer bloku"},
    {165, "Reset zegara"},
    {167, "Nie jest wykonywane przez interfejs"},
    {168, "Błąd struktury bazy"},
    {169, "Nie inicjalizowana lub niesprawna SRAM"},
    {170, "Wykorzystano limit odwołań z błędnym hasłem"},
};

} // namespace

// Needs only the code and no open control, so it can be called after the connection is gone.
// RecordResult calls it for codes other than 0 and puts the goods in front: code 128 for goods
// "15" named "Ser" is booked as "[15,Ser] Błędny numer PLU".
AnsiString WGElzabECOAction::ErrorText(int code)
{
    // A plain walk from the top that returns at the first equal code. The export comes here once
    // for each refused record, not for those the scale accepted.
    for (const TCodeText& t : kTexts)
        if (t.code == code)
            return t.text;
    // The number is kept in the message so that a code without a row can still be identified: 166
    // ends the text with "OCX: 166". Negative codes come here too.
    return "Nieznany błąd zwrócony przez sterownik OCX: " + std::to_string(code);
}
