/*
 * Checks the texts that EMCtrlsError produces for its codes in Polish and English. Each table row
 * goes through the shared Check of the base fixture, which compares the descriptions for one code
 * and argument. A separate test covers what the table leaves out: the message, the title, and a
 * copy made through EMException. The language is a static setting of EMException, so a test that
 * changes it has to put it back.
 */
#include "lib/foundation/MCtrlErr.h"

#include <gtest/gtest.h>

#include "tests/lib/foundation/CodedErrorTexts.h"

namespace {

using coded_error_texts::Row;
using coded_error_texts::RowName;

// Adds nothing to the base; the separate class gives this table a suite of its own, so its rows do
// not mix with those of other error classes built on the same fixture.
class EMCtrlsErrorTexts : public coded_error_texts::TCodeTexts {};

// The prefix is the part that stands before the code in the message, as in "[CTRLS/536]".
TEST_P(EMCtrlsErrorTexts, DescriptionInBothLanguages) { Check<EMCtrlsError>("CTRLS/"); }

// A row holds the code, the argument, the Polish text and the English text. The groups starting at
// 511, 521, 531, 541 and 551 share one pattern in their last digit: 1 illegal characters, 2
// illegal first character, 3 name already used, 4 not added, 5 index out of bounds, 6 not found.
// So 535 with argument "5" reports hint button index 5. Codes 500, 503, 549 and 557 expect empty
// texts, which pins down that codes beside the used ones give no description even when an argument
// is passed.
INSTANTIATE_TEST_SUITE_P(
    Codes, EMCtrlsErrorTexts,
    ::testing::Values(
        Row{500, "x", "", ""},
        Row{501, "2001-01-01", "Data przekracza minimalną 2001-01-01", "Date exceeds minimum of 2001-01-01"},
        Row{502, "2030-12-31", "Data przekracza maksymalną 2030-12-31", "Date exceeds maximum of 2030-12-31"},
        Row{503, "x", "", ""},
        Row{511, "S", "Nazwa sekcji 'S' zawiera niedozwolone znaki", "Section name 'S' contains illegal characters"},
        Row{512, "S", "Nazwa sekcji 'S' rozpoczyna się od niedozwolonego znaku",
            "Section name 'S' begins with illegal character"},
        Row{513, "S", "Nazwa sekcji 'S' już została użyta w tej liście sekcji",
            "Section name 'S' already used in this section list"},
        Row{514, "", "Sekcja nie została dodana do listy", "Section was not added to section list"},
        Row{515, "3", "Indeks sekcji 3 znajduje się poza zakresem listy", "Section index 3 out of bounds"},
        Row{516, "S", "Nie znaleziono sekcji o nazwie 'S'", "Section with name 'S' was not found"},
        Row{521, "P", "Nazwa parametru konfiguracji 'P' zawiera niedozwolone znaki",
            "Configuration parameter name 'P' contains illegal characters"},
        Row{522, "P", "Nazwa parametru konfiguracji 'P' rozpoczyna się od niedozwolonego znaku",
            "Configuration parameter name 'P' begins with illegal character"},
        Row{523, "P", "Nazwa parametru konfiguracji 'P' już została użyta w tej liście parametrów",
            "Configuration parameter name 'P' already used in this configuration parameter list"},
        Row{524, "", "Parametr konfiguracji nie został dodany do listy",
            "Configuration parameter was not added to configuration parameter list"},
        Row{525, "0", "Indeks parametru konfiguracji 0 znajduje się poza zakresem listy",
            "Configuration parameter index 0 out of bounds"},
        Row{526, "P", "Nie znaleziono parametru konfiguracji o nazwie 'P'",
            "Configuration parameter with name 'P' was not found"},
        Row{531, "B", "Nazwa przycisku podpowiedzi 'B' zawiera niedozwolone znaki", "Hint button name 'B' contains illegal characters"},
        Row{532, "B", "Nazwa przycisku podpowiedzi 'B' rozpoczyna się od niedozwolonego znaku",
            "Hint button name 'B' begins with illegal character"},
        Row{533, "B", "Nazwa przycisku podpowiedzi 'B' już została użyta w tej liście przycisków",
            "Hint button name 'B' already used in this hint button list"},
        Row{534, "", "Przycisk podpowiedzi nie został dodany do listy", "Hint button was not added to hint button list"},
        Row{535, "5", "Indeks przycisku podpowiedzi 5 znajduje się poza zakresem listy", "Hint button index 5 out of bounds"},
        Row{536, "Zamknij", "Nie znaleziono przycisku podpowiedzi o nazwie 'Zamknij'",
            "Hint button with name 'Zamknij' was not found"},
        Row{541, "I", "Nazwa ikonki paska 'I' zawiera niedozwolone znaki", "Tool icon name 'I' contains illegal characters"},
        Row{542, "I", "Nazwa ikonki paska 'I' rozpoczyna się od niedozwolonego znaku",
            "Tool icon name 'I' begins with illegal character"},
        Row{543, "I", "Nazwa ikonki paska 'I' już została użyta w tej liście ikonek",
            "Tool icon name 'I' already used in this tool icon list"},
        Row{544, "", "Ikonka paska nie została dodana do listy", "Tool icon was not added to tool icon list"},
        Row{545, "8", "Indeks ikonki paska 8 znajduje się poza zakresem listy", "Tool icon index 8 out of bounds"},
        Row{546, "I", "Nie znaleziono ikonki paska o nazwie 'I'", "Tool icon with name 'I' was not found"},
        Row{547, "", "Przycik paska nie został dodany do listy", "Tool button was not added to tool button list"},
        Row{548, "6", "Indeks przycisku paska 6 znajduje się poza zakresem listy", "Tool button index 6 out of bounds"},
        Row{549, "", "", ""},
        Row{551, "O", "Nazwa obrazka 'O' zawiera niedozwolone znaki", "Picture name 'O' contains illegal characters"},
        Row{552, "O", "Nazwa obrazka 'O' rozpoczyna się od niedozwolonego znaku", "Picture name 'O' begins with illegal character"},
        Row{553, "O", "Nazwa obrazka 'O' już została użyta w tej liście obrazków",
            "Picture name 'O' already used in this picture list"},
        Row{554, "", "Obrazek nie został dodany do listy", "Picture was not added to picture list"},
        Row{555, "1", "Indeks obrazka 1 znajduje się poza zakresem listy", "Picture index 1 out of bounds"},
        Row{556, "O", "Nie znaleziono obrazka o nazwie 'O'", "Picture with name 'O' was not found"},
        Row{557, "O", "", ""}),
    RowName);

TEST(EMCtrlsError, MessageTitleAndConvertedCopy)
{
    auto e = EMCtrlsError::Create(536, "Zamknij");
    // The message names the class of error and the code but not the argument, which appears only
    // in the description. Polish is expected here, so Language must be 0 on entry.
    EXPECT_EQ(e.Message, "[CTRLS/536] Błąd komponentu kontrolki");
    EXPECT_EQ(e.GetTitle(), "Uwaga");

    // The copy is made through the general EMException interface, yet it must keep the derived
    // type along with the code and argument. The cast yields null if only a base object came back.
    auto copy = EMException::ToEMException(&e);
    auto* c = dynamic_cast<EMCtrlsError*>(copy.get());
    // Stops the test before c is used. Language has not been changed yet, so returning early
    // leaves nothing to restore.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetErrorCode(), 536);
    EXPECT_EQ(c->GetArgument(), "Zamknij");
    // Both descriptions are fetched under the same language setting, so a difference can come only
    // from the copy.
    EXPECT_EQ(c->GetDescription(), e.GetDescription());
    EXPECT_EQ(c->Message, e.Message);

    // Set before Create, so that the new object's message is English. Code 557 has no description,
    // yet its message is still complete.
    EMException::Language = 1;
    EXPECT_EQ(EMCtrlsError::Create(557, "").Message, "[CTRLS/557] Control component error");
    // Later tests in this process read the same static. The check above is an EXPECT, so this line
    // is reached even when the check fails.
    EMException::Language = 0;
}

} // namespace
