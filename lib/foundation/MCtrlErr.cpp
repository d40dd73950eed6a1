/*
 * Turns a numeric code and an argument into a bilingual error for the window and grid controls.
 * The code selects a row of kControlTexts, the argument takes the place of %s in it, and
 * kControlArea joins the table to the code prefix and the short messages. The constructor only
 * hands these on to EMArgumentError, so a new error needs a row and no new logic. In the groups
 * starting at 511, 521, 531, 541 and 551 the last digits 1 to 6 keep one meaning, so 533 and 553
 * both report a name already used.
 */
#include "lib/foundation/MCtrlErr.h"

#include <iterator>

#include "lib/foundation/Juverror_p.h"

using namespace juverror_detail;

namespace {

// "%s" stands for the argument.
const TCodeText kControlTexts[] = {
    {501, 501, "Data przekracza minimalną %s", "Date exceeds minimum of %s"},
    {502, 502, "Data przekracza maksymalną %s", "Date exceeds maximum of %s"},
    {511, 511, "Nazwa sekcji '%s' zawiera niedozwolone znaki", "Section name '%s' contains illegal characters"},
    {512, 512, "Nazwa sekcji '%s' rozpoczyna się od niedozwolonego znaku", "Section name '%s' begins with illegal character"},
    {513, 513, "Nazwa sekcji '%s' już została użyta w tej liście sekcji", "Section name '%s' already used in this section list"},
    {514, 514, "Sekcja nie została dodana do listy", "Section was not added to section list"},
    {515, 515, "Indeks sekcji %s znajduje się poza zakresem listy", "Section index %s out of bounds"},
    {516, 516, "Nie znaleziono sekcji o nazwie '%s'", "Section with name '%s' was not found"},
    {521, 521, "Nazwa parametru konfiguracji '%s' zawiera niedozwolone znaki", "Configuration parameter name '%s' contains illegal characters"},
    {522, 522, "Nazwa parametru konfiguracji '%s' rozpoczyna się od niedozwolonego znaku", "Configuration parameter name '%s' begins with illegal character"},
    {523, 523, "Nazwa parametru konfiguracji '%s' już została użyta w tej liście parametrów", "Configuration parameter name '%s' already used in this configuration parameter list"},
    {524, 524, "Parametr konfiguracji nie został dodany do listy", "Configuration parameter was not added to configuration parameter list"},
    {525, 525, "Indeks parametru konfiguracji %s znajduje się poza zakresem listy", "Configuration parameter index %s out of bounds"},
    {526, 526, "Nie znaleziono parametru konfiguracji o nazwie '%s'", "Configuration parameter with name '%s' was not found"},
    {531, 531, "Nazwa przycisku podpowiedzi '%s' zawiera niedozwolone znaki", "Hint button name '%s' contains illegal characters"},
    {532, 532, "Nazwa przycisku podpowiedzi '%s' rozpoczyna się od niedozwolonego znaku", "Hint button name '%s' begins with illegal character"},
    {533, 533, "Nazwa przycisku podpowiedzi '%s' już została użyta w tej liście przycisków", "Hint button name '%s' already used in this hint button list"},
    {534, 534, "Przycisk podpowiedzi nie został dodany do listy", "Hint button was not added to hint button list"},
    {535, 535, "Indeks przycisku podpowiedzi %s znajduje się poza zakresem listy", "Hint button index %s out of bounds"},
    {536, 536, "Nie znaleziono przycisku podpowiedzi o nazwie '%s'", "Hint button with name '%s' was not found"},
    {541, 541, "Nazwa ikonki paska '%s' zawiera niedozwolone znaki", "Tool icon name '%s' contains illegal characters"},
    {542, 542, "Nazwa ikonki paska '%s' rozpoczyna się od niedozwolonego znaku", "Tool icon name '%s' begins with illegal character"},
    {543, 543, "Nazwa ikonki paska '%s' już została użyta w tej liście ikonek", "Tool icon name '%s' already used in this tool icon list"},
    {544, 544, "Ikonka paska nie została dodana do listy", "Tool icon was not added to tool icon list"},
    {545, 545, "Indeks ikonki paska %s znajduje się poza zakresem listy", "Tool icon index %s out of bounds"},
    {546, 546, "Nie znaleziono ikonki paska o nazwie '%s'", "Tool icon with name '%s' was not found"},
    {547, 547, "Przycik paska nie został dodany do listy", "Tool button was not added to tool button list"},
    {548, 548, "Indeks przycisku paska %s znajduje się poza zakresem listy", "Tool button index %s out of bounds"},
    {551, 551, "Nazwa obrazka '%s' zawiera niedozwolone znaki", "Picture name '%s' contains illegal characters"},
    {552, 552, "Nazwa obrazka '%s' rozpoczyna się od niedozwolonego znaku", "Picture name '%s' begins with illegal character"},
    {553, 553, "Nazwa obrazka '%s' już została użyta w tej liście obrazków", "Picture name '%s' already used in this picture list"},
    {554, 554, "Obrazek nie został dodany do listy", "Picture was not added to picture list"},
    {555, 555, "Indeks obrazka %s znajduje się poza zakresem listy", "Picture index %s out of bounds"},
    {556, 556, "Nie znaleziono obrazka o nazwie '%s'", "Picture with name '%s' was not found"},
};

// The two short messages stand in English and then Polish, while a row of kControlTexts gives
// Polish and then English; a swapped pair would still compile and show the wrong language.
// std::size takes the row count from the array, so an added row is covered without a change here.
// The prefix keeps codes apart that several areas share: CTRLS/501 is a date below its minimum,
// while THR/501 in the thread area is an operation ended by an exception.
const TMErrorArea kControlArea = {"EMCtrlsError", "CTRLS/", 1, "Control component error", "Błąd komponentu kontrolki",
                                  kControlTexts, std::size(kControlTexts)};

} // namespace

// The argument is whatever the row's text names: a limit for 501 and 502, an index for 515, a name
// for 516. Rows such as 514 have no %s, so an argument given with them has no place in the text.
// It arrives by value and is moved on, which spares a second copy of the string.
EMCtrlsError::EMCtrlsError(int code, AnsiString argument, const Exception* inner)
    : EMArgumentError(kControlArea, code, std::move(argument), inner)
{
}
