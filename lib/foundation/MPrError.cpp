/*
 * Supplies the wording of print errors and ties it to their exception class. A table gives code
 * ranges a Polish and an English text, and an area record joins that table to the class name, the
 * "PRN/" code prefix and a fixed short message in both languages. The constructor hands the
 * record, the code and the argument to the base class, so a new error needs only a table row and
 * no new logic here. Each text has at most one "%s", because an error carries a single argument.
 * Code 905 with argument "7", for example, reads "Print column index 7 out of bounds" in English.
 */
#include "lib/foundation/MPrError.h"

#include <iterator>

#include "lib/foundation/Juverror_p.h"

using namespace juverror_detail;

namespace {

// "%s" stands for the argument.
const TCodeText kPrintTexts[] = {
    {901, 901, "Nazwa kolumny wydruku '%s' zawiera niedozwolone znaki", "Print column name '%s' contains illegal characters"},
    {902, 902, "Nazwa kolumny wydruku '%s' rozpoczyna się od niedozwolonego znaku", "Print column name '%s' begins with illegal character"},
    {903, 903, "Nazwa kolumny wydruku '%s' już została użyta w tej liście kolumn", "Print column name '%s' already used in this column list"},
    {904, 904, "Kolumna wydruku nie została dodana do listy", "Print column was not added to column list"},
    {905, 905, "Indeks kolumny wydruku %s znajduje się poza zakresem listy", "Print column index %s out of bounds"},
    {906, 906, "Nie znaleziono kolumny wydruku o nazwie '%s'", "Print column with name '%s' was not found"},
    {907, 907, "Nazwa stylu wydruku '%s' zawiera niedozwolone znaki", "Print style name '%s' contains illegal characters"},
    {908, 908, "Nazwa stylu wydruku '%s' rozpoczyna się od niedozwolonego znaku", "Print style name '%s' begins with illegal character"},
    {909, 909, "Nazwa stylu wydruku '%s' już została użyta w tej liście stylów", "Print style name '%s' already used in this style list"},
    {911, 911, "Nazwa wiersza wydruku '%s' zawiera niedozwolone znaki", "Print row name '%s' contains illegal characters"},
    {912, 912, "Nazwa wiersza wydruku '%s' rozpoczyna się od niedozwolonego znaku", "Print row name '%s' begins with illegal character"},
    {913, 913, "Nazwa wiersza wydruku '%s' już została użyta w tej liście wierszy", "Print row name '%s' already used in this row list"},
    {914, 914, "Wiersz wydruku nie został dodany do listy", "Print row was not added to row list"},
    {915, 915, "Indeks wiersza wydruku %s znajduje się poza zakresem listy", "Print row index %s out of bounds"},
    {916, 916, "Nie znaleziono wiersza wydruku o nazwie '%s'", "Print row with name '%s' was not found"},
    {917, 917, "Styl wydruku nie został dodany do listy", "Print style was not added to style list"},
    {918, 918, "Indeks stylu wydruku %s znajduje się poza zakresem listy", "Print style index %s out of bounds"},
    {919, 919, "Nie znaleziono stylu wydruku o nazwie '%s'", "Print style with name '%s' was not found"},
    {921, 921, "Nazwa pola wydruku '%s' zawiera niedozwolone znaki", "Print field name '%s' contains illegal characters"},
    {922, 922, "Nazwa pola wydruku '%s' rozpoczyna się od niedozwolonego znaku", "Print field name '%s' begins with illegal character"},
    {923, 923, "Nazwa pola wydruku '%s' już została użyta w tej liście pól", "Print field name '%s' already used in this field list"},
    {924, 924, "Pole wydruku nie zostało dodane do listy", "Print field was not added to field list"},
    {925, 925, "Indeks pola wydruku %s znajduje się poza zakresem listy", "Print field index %s out of bounds"},
    {926, 926, "Nie znaleziono pola wydruku o nazwie '%s'", "Print field with name '%s' was not found"},
    {931, 939, "Błąd tworzenia dokumentu wydruku", "Print document construction error"},
    {941, 941, "Nagłówek '%s' nie mieści się na stronie", "Header '%s' does not fit to a page"},
    {942, 942, "Stopka '%s' nie mieści się na stronie", "Footer '%s' does not fit to a page"},
    {943, 943, "Ani jeden rekord pasma '%s' nie mieści się na stronie", "No record of band '%s' does not fit to a page"},
    {951, 951, "Błąd otwierania portu drukarki tekstowej", "Text printer port open failure"},
    {952, 952, "Brak domyślnej drukarki", "No default printer"},
    {953, 953, "Błąd zapisu do portu drukarki tekstowej", "Text printer port write error"},
    {954, 954, "Przerwany zapis do portu drukarki tekstowej", "Text printer port write incomplete"},
    {961, 961, "Nieprawidłowy nagłówek pliku projektu '%s'", "Invalid header in project file '%s'"},
    {962, 962, "Nie znaleziono pasma '%s' w pliku projektu", "Band '%s' not found in project file"},
    {963, 963, "Nie nadano nazwy dla pasma. Nie można zapisać pasma do pliku projektu '%s'", "No name assigned for band. Can not write it to project file '%s'"},
    {964, 964, "Nazwa pasma '%s' już została użyta w projekcie", "Band name '%s' already used in project"},
    {965, 965, "W projekcie nie znaleziono pasma o nazwie '%s'", "Print band with name '%s' was not found in project"},
    {966, 966, "Pasmo '%s' jest zbyt duże, by zapisać je w pliku projektu", "Band '%s' is too large to be written to a project file"},
    {971, 971, "Nie można drukować w trybie tekstowym", "Text mode printing is unavailable"},
    {981, 981, "Nie można utworzyć pliku:\r\n%s", "File creation error - file:\r\n%s"},
    {982, 982, "Nie można skopiować tymczasowego pliku do portu '%s'", "Failed to copy temporary file to port '%s'"},
};

// The fields are filled by position, so their order must follow the declaration of TMErrorArea.
// The record refers to kPrintTexts by address and takes its length from std::size, so an added row
// is counted without further change. A row covers the codes from its first to its second number:
// 931 to 939 share one text, so only the code itself, such as PRN/935, tells these errors apart.
const TMErrorArea kPrintArea = {"EMPrintError", "PRN/", 0, "Print library error", "Błąd generatora wydruku",
                                kPrintTexts, std::size(kPrintTexts)};

} // namespace

// The code is not checked here: one without a row, such as 910, is passed on like the others. The
// argument is text even where the message names an index, so a caller converts the number first.
// For codes whose text has no "%s", such as 904 or 952, the argument does not show in that text.
// It is taken by value and moved into the base, which spares a second copy. A null inner, the
// default, means the error has no underlying cause.
EMPrintError::EMPrintError(int code, AnsiString argument, const Exception* inner)
    : EMArgumentError(kPrintArea, code, std::move(argument), inner)
{
}
