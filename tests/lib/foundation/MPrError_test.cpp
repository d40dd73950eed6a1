/*
 * Pins the descriptions, the message and the copying of EMPrintError. Table rows go through the
 * shared Check template, which compares them in both languages, and one plain test then follows a
 * single code from creation to a converted copy. That test sets the static EMException::Language
 * itself and leaves it at 0, the value that the Polish expectations of other tests rely on.
 */
#include "lib/foundation/MPrError.h"

#include <gtest/gtest.h>

#include "tests/lib/foundation/CodedErrorTexts.h"

namespace {

using coded_error_texts::Row;
using coded_error_texts::RowName;

// Adds nothing to the shared fixture; a separate type is needed because TEST_P and the
// instantiation below are tied together by the fixture's name.
class EMPrintErrorTexts : public coded_error_texts::TCodeTexts {};

// The prefix has to match the area in the class's codes, so code 952 is expected as "PRN/952".
TEST_P(EMPrintErrorTexts, DescriptionInBothLanguages) { Check<EMPrintError>("PRN/"); }

// The argument is placed into the texts that name something: K in 901 yields "Print column name
// 'K' contains illegal characters". Rows with empty texts stand for codes without a description,
// among them 900, 910 and 983; those for 900 and 910 pass an argument as well, to show that it
// isn't printed by itself. Codes 931 and 939 share one wording, with the empty 930 and 940 on
// either side. Numbers in the argument, as in 905 with 4, are passed as text. In 981 the path goes
// on a line of its own after CR LF.
INSTANTIATE_TEST_SUITE_P(
    Codes, EMPrintErrorTexts,
    ::testing::Values(
        Row{900, "K", "", ""},
        Row{901, "K", "Nazwa kolumny wydruku 'K' zawiera niedozwolone znaki", "Print column name 'K' contains illegal characters"},
        Row{902, "K", "Nazwa kolumny wydruku 'K' rozpoczyna się od niedozwolonego znaku",
            "Print column name 'K' begins with illegal character"},
        Row{903, "K", "Nazwa kolumny wydruku 'K' już została użyta w tej liście kolumn",
            "Print column name 'K' already used in this column list"},
        Row{904, "", "Kolumna wydruku nie została dodana do listy", "Print column was not added to column list"},
        Row{905, "4", "Indeks kolumny wydruku 4 znajduje się poza zakresem listy", "Print column index 4 out of bounds"},
        Row{906, "K", "Nie znaleziono kolumny wydruku o nazwie 'K'", "Print column with name 'K' was not found"},
        Row{907, "S", "Nazwa stylu wydruku 'S' zawiera niedozwolone znaki", "Print style name 'S' contains illegal characters"},
        Row{908, "S", "Nazwa stylu wydruku 'S' rozpoczyna się od niedozwolonego znaku",
            "Print style name 'S' begins with illegal character"},
        Row{909, "S", "Nazwa stylu wydruku 'S' już została użyta w tej liście stylów",
            "Print style name 'S' already used in this style list"},
        Row{910, "S", "", ""},
        Row{911, "W", "Nazwa wiersza wydruku 'W' zawiera niedozwolone znaki", "Print row name 'W' contains illegal characters"},
        Row{912, "W", "Nazwa wiersza wydruku 'W' rozpoczyna się od niedozwolonego znaku",
            "Print row name 'W' begins with illegal character"},
        Row{913, "W", "Nazwa wiersza wydruku 'W' już została użyta w tej liście wierszy",
            "Print row name 'W' already used in this row list"},
        Row{914, "", "Wiersz wydruku nie został dodany do listy", "Print row was not added to row list"},
        Row{915, "1", "Indeks wiersza wydruku 1 znajduje się poza zakresem listy", "Print row index 1 out of bounds"},
        Row{916, "W", "Nie znaleziono wiersza wydruku o nazwie 'W'", "Print row with name 'W' was not found"},
        Row{917, "", "Styl wydruku nie został dodany do listy", "Print style was not added to style list"},
        Row{918, "2", "Indeks stylu wydruku 2 znajduje się poza zakresem listy", "Print style index 2 out of bounds"},
        Row{919, "S", "Nie znaleziono stylu wydruku o nazwie 'S'", "Print style with name 'S' was not found"},
        Row{920, "", "", ""},
        Row{921, "P", "Nazwa pola wydruku 'P' zawiera niedozwolone znaki", "Print field name 'P' contains illegal characters"},
        Row{922, "P", "Nazwa pola wydruku 'P' rozpoczyna się od niedozwolonego znaku",
            "Print field name 'P' begins with illegal character"},
        Row{923, "P", "Nazwa pola wydruku 'P' już została użyta w tej liście pól",
            "Print field name 'P' already used in this field list"},
        Row{924, "", "Pole wydruku nie zostało dodane do listy", "Print field was not added to field list"},
        Row{925, "9", "Indeks pola wydruku 9 znajduje się poza zakresem listy", "Print field index 9 out of bounds"},
        Row{926, "P", "Nie znaleziono pola wydruku o nazwie 'P'", "Print field with name 'P' was not found"},
        Row{930, "", "", ""},
        Row{931, "", "Błąd tworzenia dokumentu wydruku", "Print document construction error"},
        Row{939, "", "Błąd tworzenia dokumentu wydruku", "Print document construction error"},
        Row{940, "", "", ""},
        Row{941, "H", "Nagłówek 'H' nie mieści się na stronie", "Header 'H' does not fit to a page"},
        Row{942, "F", "Stopka 'F' nie mieści się na stronie", "Footer 'F' does not fit to a page"},
        Row{943, "B", "Ani jeden rekord pasma 'B' nie mieści się na stronie", "No record of band 'B' does not fit to a page"},
        Row{951, "", "Błąd otwierania portu drukarki tekstowej", "Text printer port open failure"},
        Row{952, "", "Brak domyślnej drukarki", "No default printer"},
        Row{953, "", "Błąd zapisu do portu drukarki tekstowej", "Text printer port write error"},
        Row{954, "", "Przerwany zapis do portu drukarki tekstowej", "Text printer port write incomplete"},
        Row{955, "", "", ""},
        Row{961, "a.prj", "Nieprawidłowy nagłówek pliku projektu 'a.prj'", "Invalid header in project file 'a.prj'"},
        Row{962, "B", "Nie znaleziono pasma 'B' w pliku projektu", "Band 'B' not found in project file"},
        Row{963, "a.prj", "Nie nadano nazwy dla pasma. Nie można zapisać pasma do pliku projektu 'a.prj'",
            "No name assigned for band. Can not write it to project file 'a.prj'"},
        Row{964, "B", "Nazwa pasma 'B' już została użyta w projekcie", "Band name 'B' already used in project"},
        Row{965, "B", "W projekcie nie znaleziono pasma o nazwie 'B'", "Print band with name 'B' was not found in project"},
        Row{971, "", "Nie można drukować w trybie tekstowym", "Text mode printing is unavailable"},
        Row{981, "C:\\out.emf", "Nie można utworzyć pliku:\r\nC:\\out.emf", "File creation error - file:\r\nC:\\out.emf"},
        Row{982, "LPT1", "Nie można skopiować tymczasowego pliku do portu 'LPT1'",
            "Failed to copy temporary file to port 'LPT1'"},
        Row{983, "", "", ""}),
    RowName);

TEST(EMPrintError, MessageAndCopy)
{
    // There is no resetting fixture here, so the test chooses the language before creating
    // anything and must return it to 0 itself.
    EMException::Language = 1;
    // Made in English on purpose: the object is used again at the end, when the current language
    // is a different one, to see whether its message is kept.
    auto e = EMPrintError::Create(952, "");
    EXPECT_EQ(e.Message, "[PRN/952] Print library error");
    // Changed before the next Create, which therefore gives Polish for the same code. From this
    // point e and the current language differ, and the copy checks below depend on that.
    EMException::Language = 0;
    EXPECT_EQ(EMPrintError::Create(952, "").Message, "[PRN/952] Błąd generatora wydruku");

    // Takes a base pointer and returns an owning one, so the concrete class of the copy can't be
    // seen from its static type.
    auto copy = EMException::ToEMException(&e);
    // The cast succeeds only if the copy was made as a real EMPrintError and not cut down to the
    // base class.
    auto* p = dynamic_cast<EMPrintError*>(copy.get());
    // Stops the test here on a null pointer, as both checks that follow read through p.
    ASSERT_NE(p, nullptr);
    // The number has to be carried as a field of its own, apart from its appearance in the message
    // text.
    EXPECT_EQ(p->GetErrorCode(), 952);
    // Still English although Language is 0 by now: the conversion takes the finished message over
    // and doesn't form it again. Clone behaves differently for the file and port errors, where a
    // copy gets its message in the language current at that time, so the two ways of copying can't
    // be swapped freely.
    EXPECT_EQ(p->Message, "[PRN/952] Print library error");
}

} // namespace
