/*
 * Gives fields, record sets, parameters, database links and backup archives one common error class
 * with Polish and English texts. A code is matched against the rows of kDataTexts, the argument
 * fills the row's %s, and kDataArea supplies the prefix and the short messages. The first two
 * numbers of a row bound the codes that share its text: any code from 301 to 322 is a field
 * conversion error, so 310 with the argument Price reads "Field 'Price' type conversion error" in
 * English. The code itself still tells the individual conversions apart.
 */
#include "lib/foundation/MDtError.h"

#include <iterator>

#include "lib/foundation/Juverror_p.h"

using namespace juverror_detail;

namespace {

// "%s" stands for the argument.
const TCodeText kDataTexts[] = {
    {301, 322, "Błąd konwersji typu pola '%s'", "Field '%s' type conversion error"},
    {331, 331, "Pole nie przypisane do obiektu DataSet", "Null DataSet for field"},
    {332, 332, "Nazwa pola '%s' zawiera niedozwolone znaki", "Field name '%s' contains illegal characters"},
    {333, 333, "Nazwa pola '%s' rozpoczyna się od niedozwolonego znaku", "Field name '%s' begins with illegal character"},
    {334, 334, "Nazwa pola '%s' już została użyta w tej liście pól", "Field name '%s' already used in this field list"},
    {335, 335, "Pole nie zostało dodane do listy", "Field was not added to field list"},
    {336, 336, "Indeks pola %s znajduje się poza zakresem listy pól", "Field index %s out of bounds"},
    {337, 337, "Nie znaleziono pola o nazwie %s", "Field with name '%s' was not found"},
    {338, 338, "Nie znaleziono pola o wewnętrznym indeksie %s", "Field with internal index %s was not found"},
    {341, 341, "DataSet nie jest aktywny. Operacja niedozwolona w tym stanie", "Data set is not active. Illegal operation"},
    {342, 342, "DataSet jest aktywny. Operacja niedozwolona w tym stanie", "Data set is active. Illegal operation"},
    {343, 343, "DataSet jest pusty. Operacja niedozwolona w tym stanie", "Data set is empty. Illegal operation"},
    {344, 344, "DataSet przeznaczony tylko do odczytu. Operacja niedozwolona w tym stanie", "Data set is read-only. Illegal operation"},
    {345, 345, "DataSet jest w trybie aktualizacji. Operacja niedozwolona w tym stanie", "Data set is in updating mode. Illegal operation"},
    {346, 346, "Dane użytkownika nie mogą być przechowywane w klasie '%s'", "Custom data storage not implemented in class '%s'"},
    {347, 347, "Nie przypisano procedur obsługi potrzebnych do sortowania (OnCacheCurrentValue i OnCompareCurrentValue)", "Events required for sorting not assigned (OnCacheCurrentValue and OnCompareCurrentValue)"},
    {348, 348, "Nie przypisano procedury obsługi potrzebnej do wyszukiwania (OnCompareCurrentValue)", "Event required for searching not assigned (OnCompareCurrentValue)"},
    {351, 372, "Błąd konwersji typu parametru '%s'", "Parameter '%s' type conversion error"},
    {381, 381, "Nazwa parametru '%s' zawiera niedozwolone znaki", "Parameter name '%s' contains illegal characters"},
    {382, 382, "Nazwa parametru '%s' rozpoczyna się od niedozwolonego znaku", "Parameter name '%s' begins with illegal character"},
    {383, 383, "Nazwa parametru '%s' już została użyta w tej liście parametrów", "Parameter name '%s' already used in this parameter list"},
    {384, 384, "Parametr nie został dodany do listy", "Parameter was not added to parameter list"},
    {385, 385, "Indeks parametru %s znajduje się poza zakresem listy parametrów", "Parameter index %s out of bounds"},
    {386, 386, "Nie znaleziono parametru o nazwie '%s'", "Parameter with name '%s' was not found"},
    {387, 387, "Parametery nie są obsługiwane", "Parameters are not supported"},
    {391, 391, "Brak połączenia z bazą danych. Operacja niedozwolona w tym stanie", "Database link not established. Illegal operation for this state"},
    {392, 392, "Trwa transakcja. Nie można otworzyć kolejnej transakcji", "Already in a database transaction"},
    {393, 393, "Transakcja nie została rozpoczęta. Nie można zamknąć transakcji", "Not in a database transaction"},
    {394, 394, "Bramka wątków połączenia: %s", "Link thread gate: %s"},
    {395, 395, "Transakcja należy do innego wątku (%s)", "The transaction belongs to another thread (%s)"},
    {396, 396, "Zapytanie %s", "Query %s"},
    {397, 397, "Połączenie do bazy danych nie zostało przypisane lub nie jest otwarte", "Database link not assigned or not connected"},
    {398, 398, "Używany link nie implementuje parametryzowanych poleceń", "Parameterized update not implemented by used link"},
    {399, 399, "Używany link nie implementuje długich danych", "Long data not implemented by used link"},
    {1301, 1301, "Błąd sekwencji backupu", "Backup sequence error"},
    {1302, 1302, "Nieznany format pliku backup", "Backup file unknown format"},
    {1303, 1303, "Brak miejsca w bloku backupu na definicje pól", "No place in backup block for field definitions"},
    {1304, 1304, "Brak miejsca w bloku backupu na wartości pól", "No place in backup block for field values"},
    {1305, 1305, "Błąd nagłówka bloku backupu", "Backup block header error"},
    {1306, 1306, "Błąd danych bloku backupu", "Backup block data error"},
    {1307, 1307, "Danych bloku backupu nie można odczytać", "Backup block data unreadable"},
};

// As in the control area, the short messages are given English first, the reverse of the rows in
// kDataTexts. The row count follows the array by std::size. The ranges in the table do not
// overlap, and a new row has to keep it so, or one code would have two texts: 323 to 330 are free,
// while 351 to 372 all belong to parameter conversion. Codes 301 to 309 also occur in the DDE
// area, where they mean other failures, so a code identifies an error only together with its
// prefix.
const TMErrorArea kDataArea = {"EMDataError", "DT/", 0, "Data management error", "Błąd operacji na danych",
                               kDataTexts, std::size(kDataTexts)};

} // namespace

// The argument has to suit the code: a field name for 332, an index for 336, a class name for 346,
// and for 394 and 396 the closing part of the sentence. The state errors 341 to 345 have no %s and
// need none. An inner exception is optional and tells what led to this error; the caller passes a
// plain pointer and gives up no ownership.
EMDataError::EMDataError(int code, AnsiString argument, const Exception* inner)
    : EMArgumentError(kDataArea, code, std::move(argument), inner)
{
}
