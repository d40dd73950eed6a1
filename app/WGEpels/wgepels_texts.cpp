// The Epelsa driver: the texts of the server's status codes.

#include "app/WGEpels/wgepels.h"
#include "lib/data/MLgExt.h"

namespace {

// One row ties a status number to its message. The pointers refer to string literals, which live
// as long as the program, so the table owns nothing and frees nothing.
struct TStatusText {
    // Compared for equality with the status. It must be unique in the table, because the search
    // stops at the first equal row and a second one would never be reached.
    int code;
    // The tail of the message key, numbered independently of the code: code 10 has "_00016", while
    // code 1001 has "_00001". It may be empty but not null, since ErrorText appends it to a
    // string.
    const char* suffix;
    // The Polish wording, handed to GetString together with the key.
    const char* text;
};

// The rows need no particular order, as ErrorText compares them one after another, and gaps such
// as 6 to 9 or 19 are allowed. The suffixes "_00001" to "_00060" are all taken here and "_00061"
// belongs to the unknown code, so a new row needs a suffix beyond these.
const TStatusText kTexts[] = {
    { 0, "_00010", "Nie ma błędu." },
    { 1, "_00011", "Błąd nieokreślony." },
    { 2, "_00012", "Funkcja nie przewidziana." },
    { 3, "_00013", "Dane komunikatu niemożliwe do interpretacji." },
    { 4, "_00014", "Nie znaleziono danych." },
    { 5, "_00015", "Błąd bazy danych." },
    { 10, "_00016", "Sekcja nieistniejąca." },
    { 11, "_00017", "Podsekcja nieistniejąca." },
    { 12, "_00018", "Rodzina nieistniejąca." },
    { 13, "_00019", "Nie ma wyższego poziomu (np. - nie ma sekcji w podsekcji)." },
    { 14, "_00020", "Sekcja, podsekcja lub rodzina zaznaczona jako usunięta." },
    { 15, "_00021", "Nie wolno zmieniać sekcji (np. - Nie wolno zmieniać sekcji wagi)." },
    { 16, "_00022", "Sekcja ma zaprogramowane artykuły." },
    { 17, "_00023", "Są poziomy niższe. (np.: Sekcja ma podsekcje)." },
    { 18, "_00024", "Sekcja ma przydzielone wagi." },
    { 20, "_00025", "Numer urządzenia nieprawidłowy." },
    { 21, "_00026", "Rodzaj urządzenia nieprawidłowy." },
    { 22, "_00027", "Urządzenie jest podłączone." },
    { 23, "_00028", "Urządzenie nie ma reklamy." },
    { 24, "_00029", "Urządzenie nie posiada nagłówków ani legend." },
    { 25, "_00030", "Urządzenie jest odłączone." },
    { 26, "_00031", "Są programowane klawisze dla całej sekcji." },
    { 30, "_00032", "Sprzedawca zaznaczony jako usunięty." },
    { 31, "_00033", "Sprzedawca podłączony do sieci wag." },
    { 32, "_00034", "Sprzedawca nie podłączony do sieci wag." },
    { 33, "_00035", "Sprzedawca ma otworzony paragon." },
    { 34, "_00036", "Sprzedawca nie ma otworzonego paragonu." },
    { 35, "_00037", "Klawisz sprzedawcy jest przydzielony innemu." },
    { 40, "_00038", "Błąd formy sprzedaży (ciężar lub jednostki)." },
    { 41, "_00039", "Nie można zmienić formy sprzedaży (są sumy)." },
    { 42, "_00040", "Kod plu powtórzony." },
    { 43, "_00041", "Cena nie może być zero.cero." },
    { 44, "_00042", "Artykuł oznaczony jako usunięty." },
    { 50, "_00043", "Rodzaj opisu nieprawidłowy." },
    { 51, "_00044", "Numer wiersza nieprawidłowy." },
    { 52, "_00045", "Czcionka nieprawidłowa." },
    { 60, "_00046", "Format daty nieprawidłowy." },
    { 61, "_00047", "Format godziny nieprawidłowy." },
    { 62, "_00048", "Kod kreskowy nieprawidłowy." },
    { 70, "_00049", "Nie można wymazać bazy danych." },
    { 71, "_00050", "Czas oczekiwania na potwierdzenie ubiegł." },
    { 72, "_00051", "Sieć wag podłączona." },
    { 73, "_00052", "Sieć wag wyłączona." },
    { 74, "_00053", "Są sprzedawcy podłączeni do sieci wag." },
    { 75, "_00054", "Są wagi które nie przesłały sum lokalnych." },
    { 76, "_00055", "Nie było można zapisać daty lub godziny." },
    { 77, "_00056", "Jest żądanie oczekujące sumy lokalnej." },
    { 78, "_00057", "Koncentrator dokonuje zerowania." },
    { 80, "_00058", "Rodzaj numeracji paragonów nie jest zgodny z koncentratorem." },
    { 81, "_00059", "Paragon żądany nie jest zamknięty." },
    { 82, "_00060", "Wykonywany jest wydruk paragonów." },
    { 1000, "", "Timeout przy próbie komunikacji, próbowano wielokrotnie ustanowić komunikację, ale nie było to możliwe." },
    { 1001, "_00001", "Błąd sumy kontrolnej, dotarła informacja od wagi, ale z nieprawidłową sumą kontrolną." },
    { 1002, "_00002", "Usiłowano przesłać dane poza zakresem." },
    { 1003, "_00003", "OCX jest zajęty komunikacją." },
    { 1004, "_00004", "OCX nie jest skonfigurowany." },
    { 1010, "_00005", "Funkcja nie zainstalowana na wadze lub w podanym trybie pracy." },
    { 1020, "_00006", "Błąd : odmowa otwarcia portu szeregowego przez s.o." },
    { 1101, "_00007", "Błąd dostępu do pliku." },
    { 1102, "_00008", "Zbieranie paragonów skasowane przez użytkownika." },
    { 6000, "_00009", "Nieskuteczne połączenie ze zdalnym serwerem." },
};

} // namespace

// RecordResult calls this for a nonzero status and puts the text after the article's code and name
// in Rejected. The status need not come from the server: SendPlu and DeletePlu also pass
// EpelStatus::OutOfRange for a number they refuse to send.
AnsiString TWGEpelsaAction::ErrorText(int code)
{
    // The key is the common stem plus the row's suffix: code 42 gives
    // "TWGEpelsGetMessareturn_00040". Code 1000 has an empty suffix, so its key is the bare stem.
    for (const TStatusText& t : kTexts)
        if (t.code == code)
            return TMLgExtTools::GetString(GetTools(), "wgepels_eeaction",
                                           AnsiString("TWGEpelsGetMessareturn") + t.suffix, 0, AnsiString(t.text));
    // Reached when no row has the code, for example 19. The caller therefore gets a message for
    // every number, but this one does not contain the number itself.
    return TMLgExtTools::GetString(GetTools(), "wgepels_eeaction", "TWGEpelsGetMessareturn_00061", 0,
                                   AnsiString("Nieznany błąd zwrócony przez sterownik OCX"));
}
