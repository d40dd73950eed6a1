/*
 * Pins the texts, messages and copy behaviour of EMDataError. A parameterised suite runs one Row
 * at a time through the shared Check template, so covering another code takes a table row and no
 * new test body. The plain tests after it cover what a table can't: when the message is formed,
 * and what Clone and Assign carry over. They share the static EMException::Language, where 0 gives
 * Polish and 1 English, so a test that changes it has to put it back.
 */
#include "lib/foundation/MDtError.h"

#include <gtest/gtest.h>

#include "lib/foundation/MPrError.h"
#include "tests/lib/foundation/CodedErrorTexts.h"

namespace {

using coded_error_texts::Row;
using coded_error_texts::RowName;

// The empty subclass gives this table a suite name of its own, so its rows stay apart from those
// of other suites built on TCodeTexts.
class EMDataErrorTexts : public coded_error_texts::TCodeTexts {};

// The template argument picks the class under test, and the prefix is the area part of its codes,
// as in "DT/341".
TEST_P(EMDataErrorTexts, DescriptionInBothLanguages) { Check<EMDataError>("DT/"); }

// A Row holds the code, the argument, then the Polish and the English description. Two empty
// strings mark a code without a text: 300 and 323 sit just outside 301 and 322, which share one
// wording, and 1300 and 1308 enclose the backup codes. Row 323 passes CENA and still expects
// nothing, so an argument alone must not produce a description.
INSTANTIATE_TEST_SUITE_P(
    Codes, EMDataErrorTexts,
    ::testing::Values(
        Row{300, "CENA", "", ""},
        Row{301, "CENA", "Błąd konwersji typu pola 'CENA'", "Field 'CENA' type conversion error"},
        Row{322, "CENA", "Błąd konwersji typu pola 'CENA'", "Field 'CENA' type conversion error"},
        Row{323, "CENA", "", ""},
        Row{331, "", "Pole nie przypisane do obiektu DataSet", "Null DataSet for field"},
        Row{332, "A-B", "Nazwa pola 'A-B' zawiera niedozwolone znaki", "Field name 'A-B' contains illegal characters"},
        Row{333, "1A", "Nazwa pola '1A' rozpoczyna się od niedozwolonego znaku",
            "Field name '1A' begins with illegal character"},
        Row{334, "ID", "Nazwa pola 'ID' już została użyta w tej liście pól",
            "Field name 'ID' already used in this field list"},
        Row{335, "", "Pole nie zostało dodane do listy", "Field was not added to field list"},
        Row{336, "7", "Indeks pola 7 znajduje się poza zakresem listy pól", "Field index 7 out of bounds"},
        Row{337, "NAZWA", "Nie znaleziono pola o nazwie NAZWA", "Field with name 'NAZWA' was not found"},
        Row{338, "3", "Nie znaleziono pola o wewnętrznym indeksie 3", "Field with internal index 3 was not found"},
        Row{341, "", "DataSet nie jest aktywny. Operacja niedozwolona w tym stanie",
            "Data set is not active. Illegal operation"},
        Row{342, "", "DataSet jest aktywny. Operacja niedozwolona w tym stanie", "Data set is active. Illegal operation"},
        Row{343, "", "DataSet jest pusty. Operacja niedozwolona w tym stanie", "Data set is empty. Illegal operation"},
        Row{344, "", "DataSet przeznaczony tylko do odczytu. Operacja niedozwolona w tym stanie",
            "Data set is read-only. Illegal operation"},
        Row{345, "", "DataSet jest w trybie aktualizacji. Operacja niedozwolona w tym stanie",
            "Data set is in updating mode. Illegal operation"},
        Row{346, "TMDataSet", "Dane użytkownika nie mogą być przechowywane w klasie 'TMDataSet'",
            "Custom data storage not implemented in class 'TMDataSet'"},
        Row{347, "", "Nie przypisano procedur obsługi potrzebnych do sortowania (OnCacheCurrentValue i OnCompareCurrentValue)",
            "Events required for sorting not assigned (OnCacheCurrentValue and OnCompareCurrentValue)"},
        Row{348, "", "Nie przypisano procedury obsługi potrzebnej do wyszukiwania (OnCompareCurrentValue)",
            "Event required for searching not assigned (OnCompareCurrentValue)"},
        Row{351, "P", "Błąd konwersji typu parametru 'P'", "Parameter 'P' type conversion error"},
        Row{372, "P", "Błąd konwersji typu parametru 'P'", "Parameter 'P' type conversion error"},
        Row{373, "P", "", ""},
        Row{381, "P", "Nazwa parametru 'P' zawiera niedozwolone znaki", "Parameter name 'P' contains illegal characters"},
        Row{382, "P", "Nazwa parametru 'P' rozpoczyna się od niedozwolonego znaku",
            "Parameter name 'P' begins with illegal character"},
        Row{383, "P", "Nazwa parametru 'P' już została użyta w tej liście parametrów",
            "Parameter name 'P' already used in this parameter list"},
        Row{384, "", "Parametr nie został dodany do listy", "Parameter was not added to parameter list"},
        Row{385, "2", "Indeks parametru 2 znajduje się poza zakresem listy parametrów", "Parameter index 2 out of bounds"},
        Row{386, "P", "Nie znaleziono parametru o nazwie 'P'", "Parameter with name 'P' was not found"},
        Row{387, "", "Parametery nie są obsługiwane", "Parameters are not supported"},
        Row{391, "", "Brak połączenia z bazą danych. Operacja niedozwolona w tym stanie",
            "Database link not established. Illegal operation for this state"},
        Row{392, "", "Trwa transakcja. Nie można otworzyć kolejnej transakcji", "Already in a database transaction"},
        Row{393, "", "Transakcja nie została rozpoczęta. Nie można zamknąć transakcji", "Not in a database transaction"},
        Row{394, "x", "Bramka wątków połączenia: x", "Link thread gate: x"},
        Row{395, "12", "Transakcja należy do innego wątku (12)", "The transaction belongs to another thread (12)"},
        Row{396, "Q1: x", "Zapytanie Q1: x", "Query Q1: x"},
        Row{397, "", "Połączenie do bazy danych nie zostało przypisane lub nie jest otwarte",
            "Database link not assigned or not connected"},
        Row{398, "", "Używany link nie implementuje parametryzowanych poleceń",
            "Parameterized update not implemented by used link"},
        Row{399, "", "Używany link nie implementuje długich danych", "Long data not implemented by used link"},
        Row{1300, "", "", ""},
        Row{1301, "", "Błąd sekwencji backupu", "Backup sequence error"},
        Row{1302, "", "Nieznany format pliku backup", "Backup file unknown format"},
        Row{1303, "", "Brak miejsca w bloku backupu na definicje pól", "No place in backup block for field definitions"},
        Row{1304, "", "Brak miejsca w bloku backupu na wartości pól", "No place in backup block for field values"},
        Row{1305, "", "Błąd nagłówka bloku backupu", "Backup block header error"},
        Row{1306, "", "Błąd danych bloku backupu", "Backup block data error"},
        Row{1307, "", "Danych bloku backupu nie można odczytać", "Backup block data unreadable"},
        Row{1308, "", "", ""}),
    RowName);

TEST(EMDataError, MessageIsFixedAtCreation)
{
    // Set before Create, because the wording of Message is chosen while the object is being made.
    EMException::Language = 1;
    auto e = EMDataError::Create(341, "");
    // Switched back before the checks: the object above must keep its English message, and later
    // tests in the same process find Polish again, as no fixture resets the language here.
    EMException::Language = 0;
    EXPECT_EQ(e.Message, "[DT/341] Data management error");
    // The title comes out in Polish on an object made under Language 1, so unlike Message it isn't
    // held from creation.
    EXPECT_EQ(e.GetTitle(), "Wystąpił błąd");
    // Same code and argument, created under Language 0: only the moment of creation accounts for
    // the different text.
    EXPECT_EQ(EMDataError::Create(341, "").Message, "[DT/341] Błąd operacji na danych");
}

TEST(EMDataError, CloneDropsTheChainAndAssignCopiesOnlyFromItsOwnFamily)
{
    auto inner = EMToolsError::New(1, "");
    auto e = EMDataError::New(337, "NAZWA", inner.get());
    auto clone = e->Clone();
    // The count includes the error itself, so 1 means the clone stands alone although its source
    // was made with an inner error.
    EXPECT_EQ(clone->GetTopicCount(), 1);
    // Code 337 and the argument NAZWA must both survive cloning for these texts to match.
    EXPECT_EQ(clone->GetDescription(), e->GetDescription());

    auto target = EMDataError::New(341, "");
    // A source of another class with a chain of its own, so that whatever Assign takes over can be
    // told apart from what the target already had.
    auto print = EMPrintError::New(952, "x", inner.get());
    target->Assign(print.get());
    // The code and argument stay at 341 and empty, although the source holds 952 and x.
    EXPECT_EQ(target->GetCode(), "DT/341");
    EXPECT_EQ(target->GetArgument(), "");
    // The message and the chain do come across, so after such an Assign the code in brackets
    // inside Message differs from what GetCode returns.
    EXPECT_EQ(target->Message, "[PRN/952] Błąd generatora wydruku");
    EXPECT_EQ(target->GetTopicCount(), 2);
}

} // namespace
