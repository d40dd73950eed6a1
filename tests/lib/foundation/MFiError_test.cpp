/*
 * Pins the visible behaviour of the file, DDE, port, thread and folder dialog errors: description,
 * message, code, title, chaining of causes and copying. Most expectations are full strings, so a
 * changed space or full stop in the library shows up here. The tests run on a fixture that puts
 * the static EMException::Language back to 0 (Polish), and switch it to 1 (English) halfway to see
 * which texts follow the language and which were settled at creation. Tests of Generate catch the
 * raised error through the Caught helper, which hands back a copy kept alive by the test.
 */
#include "lib/foundation/MFiError.h"

#include <gtest/gtest.h>

#include "platform/win/WinError.h"

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Language is static and outlives a test, so it is reset on both sides of the body: before, so
// that the Polish expectations hold whatever ran earlier, and after, so that a test which ends in
// English, or stops early on a failed ASSERT, leaves nothing behind for other suites.
class LanguageReset : public ::testing::Test {
protected:
    void SetUp() override { EMException::Language = 0; }
    void TearDown() override { EMException::Language = 0; }
};

// --- code texts ----------------------------------------------------------------------------------

struct TextRow {
    // Becomes part of the test name, so it has to be unique in the table and made of letters and
    // digits: "F101" works, "F/101" would be rejected by GoogleTest.
    const char* name;
    // A factory and not a finished error: parameters must be copyable, which a unique_ptr isn't,
    // and the object should be made inside the test, after SetUp has set the language.
    std::function<std::unique_ptr<EMException>()> make;
    const char* polish;
    const char* english;
};

// GoogleTest finds this by argument lookup when it prints a parameter; the row's name is shown in
// place of a dump of the struct's bytes.
void PrintTo(const TextRow& r, std::ostream* os) { *os << r.name; }

// The language handling comes from the fixture and GetParam from the interface; WithParamInterface
// isn't a test class itself, so there is only one Test base.
class MFiErrorTexts : public LanguageReset, public ::testing::WithParamInterface<TextRow> {};

TEST_P(MFiErrorTexts, DescriptionInBothLanguages)
{
    // One object serves both checks, so the description has to be looked up at each call and not
    // stored when the error is made.
    auto e = GetParam().make();
    EXPECT_EQ(e->GetDescription(), GetParam().polish);
    EMException::Language = 1;
    EXPECT_EQ(e->GetDescription(), GetParam().english);
}

// Each helper captures the code by value and returns a lambda for TextRow::make. The conversion to
// the base pointer is spelled out so that the lambdas share one result type. A null file identity
// keeps the context lines out, leaving only the text of the code.
auto File(int code) { return [code] { return std::unique_ptr<EMException>(EMFileError::New(nullptr, code)); }; }
// Client side, library error 0 and no variable: the description then consists of the code's text
// alone.
auto Dde(int code) { return [code] { return std::unique_ptr<EMException>(EMDDEError::New(false, code, 0u)); }; }
auto Port(int code) { return [code] { return std::unique_ptr<EMException>(EMPortError::New(code, "")); }; }
auto Thread(int code) { return [code] { return std::unique_ptr<EMException>(EMThreadError::New(code)); }; }
auto Folder(int code) { return [code] { return std::unique_ptr<EMException>(EMFolderDlgError::New(code)); }; }

// Empty pairs mark codes without a text and so fix the edges of the groups: 210 and 216 are empty
// while 211 and 215 share the decode error, and 256 is empty right after 255. When a new code gets
// a text next to such an edge, its empty row has to move. The lambda at the end turns the name
// field into the test name.
INSTANTIATE_TEST_SUITE_P(
    Codes, MFiErrorTexts,
    ::testing::Values(
        TextRow{"F101", File(101), "Plik nie jest otwarty. Operacja niemożliwa w tym stanie.",
                "File is not open. Operation impossible in current state."},
        TextRow{"F102", File(102), "Plik jest otwarty tylko do odczytu. Operacja niemożliwa w tym stanie.",
                "File is open for reading only. Operation impossible in current state."},
        TextRow{"F103", File(103), "Plik jest otwarty. Operacja niemożliwa w tym stanie.",
                "File is open. Operation impossible in current state."},
        TextRow{"F104", File(104), "Błąd otwarcia pliku.", "File opening error."},
        TextRow{"F105", File(105), "Nie można było zmienić ścieżki pliku.", "File path could not be set."},
        TextRow{"F106", File(106), "Nie można było zmienić własności Tylko Do Odczytu",
                "Read-Only file property could not be changed."},
        TextRow{"F107", File(107), "Nie można było zmienić własności Plik Swobodnego Dostępu.",
                "Random Access file property could not be changed."},
        TextRow{"F108", File(108), "Nie można było przesunąć wskaźnika pliku.", "File pointer could not be set."},
        TextRow{"F109", File(109), "Błąd zapisu do pliku.", "File write error."},
        TextRow{"F110", File(110), "Niepełny zapis do pliku.", "File write could not be completed."},
        TextRow{"F111", File(111), "Błąd odczytu z pliku.", "File read error."},
        TextRow{"F112", File(112), "Błąd czyszczenia bufora wyjściowego pliku.", "File output buffer flush error."},
        TextRow{"F113", File(113), "Nie można było przesunąć znacznika końca pliku.", "End-Of-File could not be set"},
        TextRow{"F114", File(114), "", ""},
        TextRow{"F201", File(201), "Błąd kodowania rekordu pliku", "File record encode error"},
        TextRow{"F210", File(210), "", ""},
        TextRow{"F211", File(211), "Błąd dekodowania rekordu pliku", "File record decode error"},
        TextRow{"F215", File(215), "Błąd dekodowania rekordu pliku", "File record decode error"},
        TextRow{"F216", File(216), "", ""},
        TextRow{"F251", File(251), "Indeks rekordu pliku poza zakresem", "File record index out of range"},
        TextRow{"F252", File(252), "Indeks rekordu pliku poza zakresem", "File record index out of range"},
        TextRow{"F253", File(253), "Błąd odczytu rekordu pliku", "File record read error"},
        TextRow{"F255", File(255), "Błąd odczytu rekordu pliku", "File record read error"},
        TextRow{"F256", File(256), "", ""},
        TextRow{"DDE301", Dde(301), "Błąd inicjalizacji biblioteki DDEML", "DDEML library initialization failed"},
        TextRow{"DDE302", Dde(302), "Błąd wywołania funkcji DdeConnect", "DdeConnect function call failure"},
        TextRow{"DDE303", Dde(303), "Jest połączenie - operacja zabroniona", "Client connected - invalid operation"},
        TextRow{"DDE304", Dde(304), "Brak połączenia - operacja zabroniona", "Client not connected - invalid operation"},
        TextRow{"DDE305", Dde(305), "Błąd transakcji XTYP_REQUEST", "XTYP_REQUEST transaction failure"},
        TextRow{"DDE306", Dde(306), "Błąd transakcji XTYP_EXECUTE", "XTYP_EXECUTE transaction failure"},
        TextRow{"DDE307", Dde(307), "Błąd transakcji XTYP_POKE", "XTYP_POKE transaction failure"},
        TextRow{"DDE308", Dde(308), "Błąd transakcji XTYP_ADVSTART", "XTYP_ADVSTART transaction failure"},
        TextRow{"DDE309", Dde(309), "Błąd transakcji XTYP_ADVSTOP", "XTYP_ADVSTOP transaction failure"},
        TextRow{"DDE310", Dde(310), "", ""},
        TextRow{"DDE321", Dde(321), "Zarejestrowano już wcześniej inny serwer", "Another server already registered"},
        TextRow{"DDE322", Dde(322), "Bład wywołania funkcji DdeNameService", "DdeNameService function call failure"},
        TextRow{"DDE323", Dde(323), "Serwer zarejestrowany - operacja zabroniona", "Server registered - invalid operation"},
        TextRow{"DDE324", Dde(324), "Serwer nie zarejestrowany - operacja zabroniona",
                "Server not registered - invalid operation"},
        TextRow{"DDE325", Dde(325), "Bład wywołania funkcji DdePostAdvise", "DdePostAdvise function call failure"},
        TextRow{"COM401", Port(401), "Port jest otwarty - operacja zabroniona", "Port is open - invalid operation"},
        TextRow{"COM402", Port(402), "Port jest zamknięty - operacja zabroniona", "Port is closed - invalid operation"},
        TextRow{"COM403", Port(403), "Błąd otwarcia portu", "Port opening error"},
        TextRow{"COM404", Port(404), "Błąd pobierania liczby odebranych bajtów",
                "Error while retrieving received bytes count"},
        TextRow{"COM405", Port(405), "Błąd podczas modyfikacji struktury DCB", "DCB structure modification error"},
        TextRow{"COM406", Port(406), "Błąd podczas modyfikacji timeoutów", "Timeouts modification error"},
        TextRow{"COM407", Port(407), "Błąd podczas modyfikacji długości buforów", "Buffer lengths modification error"},
        TextRow{"COM408", Port(408), "Błąd odczytu przysłanej informacji", "Error while reading received data"},
        TextRow{"COM409", Port(409), "Błąd zapisu informacji do wysłania", "Error while writing data for transition"},
        TextRow{"COM410", Port(410), "Błąd podczas czyszczenia bufora wejściowego", "Error while clearing input buffer"},
        TextRow{"COM411", Port(411), "Błąd podczas pobierania stanu modemu", "Error while checking modem status"},
        TextRow{"COM412", Port(412), "Błąd pobierania liczby niewysłanych bajtów",
                "Error while retrieving count of bytes awaiting transmission"},
        TextRow{"COM413", Port(413), "", ""},
        TextRow{"THR501", Thread(501), "W trakcie wykonywania operacji wystąpił błąd",
                "An error occured while processing"},
        TextRow{"THR502", Thread(502), "Błąd wywołania funkcji CreateThread", "CreateThread function call failure"},
        TextRow{"THR503", Thread(503), "", ""},
        TextRow{"FDLG601", Folder(601), "Błąd inicjalizacji biblioteki shell", "Shell library initialization error"},
        TextRow{"FDLG602", Folder(602), "Błąd inicjalizacji interfejsu pamięci shell",
                "Shell memory interface initialization error"},
        TextRow{"FDLG600", Folder(600), "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- messages, codes, icons ----------------------------------------------------------------------

TEST_F(LanguageReset, MessagesCodesAndTitlesOfEachClass)
{
    // Holds the base pointer so that errors of five different classes fit in one array and are
    // checked through virtual calls.
    struct Row {
        std::unique_ptr<EMException> e;
        const char* code;
        const char* pl;
        const char* en;
        const char* title;
    };
    // Built while Language is 0, which settles the Polish messages. A DDE code is put together
    // from the side, the number and the name of the library error: true, 321 and 0 give
    // "DDE/S/321/?", while false, 302 and 0x4001 give "DDE/C/302/BUSY". The folder dialog row
    // shows that a negative code keeps its sign, and it is the one row with a different title.
    Row rows[] = {
        {EMFileError::New(nullptr, 104), "F/104", "[F/104] Błąd operacji we/wy na pliku: Błąd otwarcia pliku.",
         "[F/104] File i/o operation error: File opening error.", "Uwaga"},
        {EMDDEError::New(true, 321, 0u), "DDE/S/321/?", "[DDE/S/321/?] Błąd serwera DDE",
         "[DDE/S/321/?] DDE server error", "Uwaga"},
        {EMDDEError::New(false, 302, 0x4001u), "DDE/C/302/BUSY", "[DDE/C/302/BUSY] Błąd klienta DDE",
         "[DDE/C/302/BUSY] DDE client error", "Uwaga"},
        {EMPortError::New(403, "COM3"), "COM/403", "[COM/403] Błąd operacji na porcie komunikacyjnym",
         "[COM/403] Communication port error", "Uwaga"},
        {EMThreadError::New(501), "THR/501", "[THR/501] Wykonywanie operacji zostało przerwane",
         "[THR/501] Operation aborted", "Uwaga"},
        {EMFolderDlgError::New(-601), "FDLG/-601", "[FDLG/-601] Błąd okna wyboru foldera",
         "[FDLG/-601] Folder dialog error", "Wystąpił błąd"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.e->GetCode(), r.code);
        EXPECT_EQ(r.e->Message, r.pl);
        EXPECT_EQ(r.e->GetTitle(), r.title) << r.code;
    }
    // Set only after the first loop, since the Polish messages were formed when the array was
    // built and the clones below need the new language.
    EMException::Language = 1;
    for (const Row& r : rows)
        EXPECT_EQ(r.e->Clone()->Message, r.en); // a clone forms its message afresh
}

// --- context lines -------------------------------------------------------------------------------

const TMFileIdentity kFile{"TMFile", "Plik1", "C:\\a.txt"};

TEST_F(LanguageReset, FileErrorDescriptionNamesTheFile)
{
    // Type, object and path each take a line ending in CR LF, followed by the text of code 104.
    EXPECT_EQ(EMFileError::Create(&kFile, 104).GetDescription(),
              "Type: TMFile\r\nObject: Plik1\r\nPath: C:\\a.txt\r\nBłąd otwarcia pliku.");
    // Code 120 has no text, so the context lines remain alone, with the last line break still in
    // place.
    EXPECT_EQ(EMFileError::Create(&kFile, 120).GetDescription(),
              "Type: TMFile\r\nObject: Plik1\r\nPath: C:\\a.txt\r\n");
    // Neither an identity nor a text: the description is empty, without stray line breaks.
    EXPECT_EQ(EMFileError::Create(nullptr, 120).GetDescription(), "");
    // An object name of one space and an empty path both count as absent, so only the type line is
    // written.
    const TMFileIdentity partial{"TMLogfile", " ", ""};
    EMException::Language = 1;
    EXPECT_EQ(EMFileError::Create(&partial, 109).GetDescription(), "Type: TMLogfile\r\nFile write error.");
}

TEST_F(LanguageReset, DdeErrorCodeTextCarriesLibraryErrorAndVariable)
{
    // The inputs come first, then the expected code and description. Plain pointers and numbers
    // keep the row copyable, which the braced list in the loop needs.
    struct Row { bool server; int code; unsigned dde; const char* variable; const char* codeText; const char* description; };
    // A variable that isn't blank is added to the code after a slash and to the description after
    // " / zmienna: ". Library errors 0x4000 and 0x4011 still have names, 0x4012 gives "?". In the
    // last row code 399 has no text, so the description is the variable part alone, while its code
    // reads "DDE/S/399/NO_CONV_ESTABLISHED/X".
    for (const Row& r : {
             Row{false, 305, 0x4002, "Price", "DDE/C/305/DATAACKTIMEOUT/Price",
                 "Błąd transakcji XTYP_REQUEST / zmienna: Price"},
             Row{true, 321, 0, "", "DDE/S/321/?", "Zarejestrowano już wcześniej inny serwer"},
             Row{false, 304, 0x4000, " ", "DDE/C/304/ADVACKTIMEOUT", "Brak połączenia - operacja zabroniona"},
             Row{false, 306, 0x4011, "", "DDE/C/306/UNFOUND_QUEUE_ID", "Błąd transakcji XTYP_EXECUTE"},
             Row{false, 306, 0x4012, "", "DDE/C/306/?", "Błąd transakcji XTYP_EXECUTE"},
             Row{true, 399, 0x400A, "X", "DDE/S/399/NO_CONV_ESTABLISHED/X", " / zmienna: X"},
         }) {
        auto e = EMDDEError::Create(r.server, r.code, r.dde, nullptr, r.variable);
        EXPECT_EQ(e.GetCode(), r.codeText);
        EXPECT_EQ(e.GetDescription(), r.description) << r.codeText;
    }
    EMException::Language = 1;
    EXPECT_EQ(EMDDEError::Create(false, 305, 0u, nullptr, "Price").GetDescription(),
              "XTYP_REQUEST transaction failure / zmienna: Price");
}

TEST_F(LanguageReset, PortErrorDescriptionNamesThePort)
{
    EXPECT_EQ(EMPortError::Create(403, "COM3").GetDescription(), "Port: COM3\r\nBłąd otwarcia portu");
    // A name made of spaces is treated like an empty one and gets no port line.
    EXPECT_EQ(EMPortError::Create(403, "  ").GetDescription(), "Błąd otwarcia portu");
    EMException::Language = 1;
    EXPECT_EQ(EMPortError::Create(403, "COM3").GetDescription(), "Port: COM3\r\nPort opening error");
}

// --- Generate ------------------------------------------------------------------------------------

template <class E>
const E& Caught(const std::function<void()>& raise, std::unique_ptr<EMException>& keep)
{
    // Runs the callable and catches by the base class, so an error of the wrong class also gets as
    // far as the type check below.
    try {
        raise();
    } catch (const EMException& e) {
        // The thrown object ends with the handler, so a copy of its real class goes into the
        // caller's pointer. The returned reference points into that copy and is valid only until
        // the same keep is filled again.
        keep = EMException::ToEMException(&e);
    }
    // A cast from an empty pointer gives null, so a callable that raised nothing into a fresh keep
    // ends in the same exception as one that raised another class.
    const E* typed = dynamic_cast<const E*>(keep.get());
    if (!typed)
        throw std::runtime_error("nothing of the expected class was raised");
    return *typed;
}

TEST_F(LanguageReset, GenerateChainsTheSystemErrorOnlyWithAFunctionName)
{
    std::unique_ptr<EMException> keep;

    // Set straight before the call so that Generate picks up a known system error and not one left
    // by earlier work.
    SetLastError(EACCES);
    const auto& file = Caught<EMFileError>([] { EMFileError::Generate(&kFile, 104, "CreateFile"); }, keep);
    // The path, the description and the system's text are joined into one line, with a full stop
    // closing the cause.
    EXPECT_EQ(file.Message, "[F/104] Błąd operacji we/wy na pliku \"C:\\a.txt\": Błąd otwarcia pliku. Przyczyna: " +
                                SystemErrorMessage(EACCES) + ".");
    // ASSERT and not EXPECT, because the next lines use topic 1 and would have nothing to look at
    // if the chain were missing.
    ASSERT_EQ(file.GetTopicCount(), 2);
    auto* sys = dynamic_cast<const EMWin32LastError*>(file.GetTopics(1));
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->GetErrorCode(), EACCES);
    EXPECT_EQ(sys->GetApiName(), "CreateFile");

    // A blank function name means no system error is attached, so the count is 1. This call also
    // refills keep, which ends the life of the object behind file; nothing may read file from here
    // on.
    EXPECT_EQ(Caught<EMFileError>([] { EMFileError::Generate(nullptr, 104, " "); }, keep).GetTopicCount(), 1);
    EXPECT_EQ(keep->GetDescription(), "Błąd otwarcia pliku.");

    SetLastError(ENOENT);
    const auto& port = Caught<EMPortError>([] { EMPortError::Generate(403, "COM3", "CreateFile"); }, keep);
    // The cause shows up as a second topic but isn't worked into the port's description, which
    // stays the same as for an unchained error.
    EXPECT_EQ(port.GetDescription(), "Port: COM3\r\nBłąd otwarcia portu");
    ASSERT_EQ(port.GetTopicCount(), 2);
    // The chained error is recognised by its code alone: "L/" and the number set above.
    EXPECT_EQ(port.GetTopics(1)->GetCode(), "L/" + std::to_string(ENOENT));
    EXPECT_EQ(Caught<EMPortError>([] { EMPortError::Generate(403, "COM3", ""); }, keep).GetTopicCount(), 1);

    const auto& thread = Caught<EMThreadError>([] { EMThreadError::Generate(502, "CreateThread"); }, keep);
    // Has to be checked before the next Caught call, which replaces the object that thread refers
    // to.
    EXPECT_EQ(thread.GetTopicCount(), 2);
    EXPECT_EQ(Caught<EMThreadError>([] { EMThreadError::Generate(502, ""); }, keep).GetTopicCount(), 1);
}

// Shown alone (a run's result), the message tells the whole story: the file, what failed and why.
TEST_F(LanguageReset, FileErrorMessageNamesTheFileAndTheCause)
{
    SetLastError(ENOSPC);
    std::unique_ptr<EMException> keep;
    const auto& written = Caught<EMFileError>([] { EMFileError::Generate(&kFile, 109, "WriteFile"); }, keep);
    EXPECT_EQ(written.Message, "[F/109] Błąd operacji we/wy na pliku \"C:\\a.txt\": Błąd zapisu do pliku. Przyczyna: " +
                                   SystemErrorMessage(ENOSPC) + ".");
    // Cause returns the bare system text; the word "Przyczyna" and the closing full stop are added
    // only when the message is formed.
    EXPECT_EQ(written.Cause(), SystemErrorMessage(ENOSPC));

    // A file error used as a cause. It carries the same file identity, yet only its text for 103
    // appears in the outer message, so the type, object and path lines aren't repeated there.
    const auto state = EMFileError::New(&kFile, 103);
    // A plain Exception has no code and no translations, so its text is expected unchanged in both
    // languages.
    const Exception locked("It is locked by another program (flock).");
    // Covers the ways a message can end. Causes that already finish with a full stop don't get a
    // second one, while the English text of 113 has none and gains it. Code 120 has neither text
    // nor cause, so the message stops after the general wording, without a colon.
    const struct {
        std::unique_ptr<EMFileError> e;
        const char* pl;
        const char* en;
    } rows[] = {
        {EMFileError::New(&kFile, 105, state.get()),
         "[F/105] Błąd operacji we/wy na pliku \"C:\\a.txt\": Nie można było zmienić ścieżki pliku. Przyczyna: Plik "
         "jest otwarty. Operacja niemożliwa w tym stanie.",
         "[F/105] File i/o operation error \"C:\\a.txt\": File path could not be set. Cause: File is open. Operation "
         "impossible in current state."},
        {EMFileError::New(&kFile, 104, &locked),
         "[F/104] Błąd operacji we/wy na pliku \"C:\\a.txt\": Błąd otwarcia pliku. Przyczyna: It is locked by another "
         "program (flock).",
         "[F/104] File i/o operation error \"C:\\a.txt\": File opening error. Cause: It is locked by another program "
         "(flock)."},
        {EMFileError::New(nullptr, 113), "[F/113] Błąd operacji we/wy na pliku: Nie można było przesunąć znacznika końca pliku.",
         "[F/113] File i/o operation error: End-Of-File could not be set."},
        {EMFileError::New(nullptr, 120), "[F/120] Błąd operacji we/wy na pliku", "[F/120] File i/o operation error"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.e->Message, r.pl);
    EMException::Language = 1;
    for (const auto& r : rows) {
        // Message keeps its Polish wording, so the English text has to come from JuvMessage, which
        // forms it anew in the current language, nested cause included. It leaves out the code,
        // hence the prefix put in front before comparing.
        EXPECT_EQ(r.e->JuvMessage().insert(0, "[" + r.e->GetCode() + "] "), r.en);
    }
}

// --- copies --------------------------------------------------------------------------------------

TEST_F(LanguageReset, ConvertedCopiesCarryEveryFieldAndAnIndependentChain)
{
    auto sys = EMWin32LastError::New(5, "CreateFileA");
    auto file = EMFileError::New(&kFile, 104, sys.get());
    auto copy = EMException::ToEMException(file.get());
    // The original goes away before the copy is read, so a copy that still leaned on its source
    // would fail in the checks below.
    file.reset();

    auto* f = dynamic_cast<EMFileError*>(copy.get());
    ASSERT_NE(f, nullptr);
    // The converted copy has to bring the number and the file identity along, not just the
    // finished message; both are needed to form texts again later.
    EXPECT_EQ(f->GetErrorCode(), 104);
    EXPECT_EQ(f->GetFile().Object, "Plik1");
    EXPECT_EQ(f->GetFile().Path, "C:\\a.txt");
    EXPECT_EQ(f->Message, "[F/104] Błąd operacji we/wy na pliku \"C:\\a.txt\": Błąd otwarcia pliku. Przyczyna: " +
                              SystemErrorMessage(5) + ".");
    ASSERT_EQ(f->GetTopicCount(), 2);
    // Compared with sys, which is still alive, to show that the chained error came through the
    // conversion with its text unchanged.
    EXPECT_EQ(f->GetTopics(1)->GetDescription(), sys->GetDescription());

    // Uses non-default values for the side, the library error and the variable. The code is built
    // from these together with the number, so one comparison covers them all:
    // "DDE/S/325/SERVER_DIED/Item".
    auto dde = EMDDEError::New(true, 325, 0x400Eu, nullptr, "Item");
    auto ddeCopy = EMException::ToEMException(dde.get());
    EXPECT_EQ(ddeCopy->GetCode(), "DDE/S/325/SERVER_DIED/Item");

    std::vector<std::unique_ptr<EMException>> others;
    others.push_back(EMPortError::New(404, "COM1"));
    others.push_back(EMThreadError::New(501));
    others.push_back(EMFolderDlgError::New(602));
    for (const auto& e : others) {
        auto c = EMException::ToEMException(e.get());
        EXPECT_EQ(c->GetCode(), e->GetCode());
        EXPECT_EQ(c->GetDescription(), e->GetDescription());
        // The class name proves that the copy has the real class of its source, as the loop sees
        // both through base pointers. Wrapping one side in std::string makes this a comparison of
        // characters and not of addresses.
        EXPECT_EQ(std::string(c->ClassName()), e->ClassName());
    }

    // Assign from another area keeps the target's own fields.
    auto port = EMPortError::New(404, "COM1");
    // The source is a temporary destroyed at the end of this statement, so the checks below read
    // only what the port error holds itself.
    port->Assign(EMThreadError::New(501).get());
    EXPECT_EQ(port->GetCode(), "COM/404");
    // The message follows the source while the code stays COM/404, so the two disagree on purpose
    // here.
    EXPECT_EQ(port->Message, "[THR/501] Wykonywanie operacji zostało przerwane");
}

} // namespace
