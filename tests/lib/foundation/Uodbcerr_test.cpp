/*
 * Checks how a failed ODBC call becomes an exception with a translated text and a chain of the
 * driver's diagnostic records. The records come through a replaceable function pointer, so most
 * chain tests plug in a fake driver with a set number of records and message length; the last test
 * leaves the real reader in place and provokes a genuine failure in the driver manager. The
 * language and the reader are static settings shared by the whole process, and the fixture puts
 * both back after each test. A raised error is copied inside its catch block and examined
 * afterwards.
 */
#include "lib/foundation/Uodbcerr.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Each test starts in Polish, language 0, and may switch to English, language 1. TearDown also
// runs after a failed ASSERT, so neither the language nor a fake reader leaks into the next test.
class LanguageReset : public ::testing::Test {
protected:
    void SetUp() override { EMException::Language = 0; }
    void TearDown() override
    {
        EMException::Language = 0;
        EMOdbcDriverError::DiagRecReader = SavedReader;
    }
    // Set while the fixture is constructed, before a test body can replace the reader.
    EMOdbcDriverError::TDiagRecReader SavedReader = EMOdbcDriverError::DiagRecReader;
};

// --- descriptions --------------------------------------------------------------------------------

struct Row {
    // One expected description in both languages. A returnCode of 0 adds nothing to the text of
    // the code; another value adds a line with its number and, where it is a known ODBC code, its
    // name.
    int code;
    int16_t returnCode;
    const char* polish;
    const char* english;
};

// GoogleTest finds this through the namespace of Row and prints a failing row as 412/-1 instead of
// its raw bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.code << "/" << r.returnCode; }

// WithParamInterface adds only the parameter, since LanguageReset already derives from Test.
class EMOdbcErrorTexts : public LanguageReset, public ::testing::WithParamInterface<Row> {};

TEST_P(EMOdbcErrorTexts, DescriptionInBothLanguages)
{
    const Row& r = GetParam();
    auto e = EMOdbcError::Create(r.code, r.returnCode);
    EXPECT_EQ(e.GetDescription(), r.polish);
    // The switch comes after e was created, so the description must be put together when asked
    // for, not stored in the first language.
    EMException::Language = 1;
    EXPECT_EQ(e.GetDescription(), r.english);
    EXPECT_EQ(e.GetCode(), "MODBC/" + std::to_string(r.code));
}

// Texts are compared whole, so a change of wording in the library needs the same change here.
// Codes 421 and 425 expect one text while 426 next to them expects another, which guards the edges
// of shared texts. Code 999 has no text of its own, so its rows show the return code line alone,
// and return code 3 shows a number without a name.
INSTANTIATE_TEST_SUITE_P(
    Codes, EMOdbcErrorTexts,
    ::testing::Values(
        Row{400, 0, "", ""},
        Row{401, 0, "Błąd alokacji uchwytu środowiska", "Environment handle allocation error"},
        Row{402, 0, "Niepowodzenie negocjacji wersji sterownika", "Driver version negotiation failure"},
        Row{403, 0, "Błąd alokacji uchwytu bazy danych", "Database handle allocation error"},
        Row{404, 0, "Niepowodzenie ustawiania opcji biblioteki kursorów", "Cursor library option setting failure"},
        Row{405, 0, "Niepowodzenie ustawiania opcji okien sterownika", "Driver dialogs option setting failure"},
        Row{406, 0, "Niepowodzenie ustawiania opcji 'autocommit'", "Autocommit option setting failure"},
        Row{407, 0, "Bład łączenia do źródła danych", "Data Source connect error"},
        Row{408, 0, "Błąd rozpoczęcia transakcji", "Transaction begin error"},
        Row{409, 0, "Błąd zakończenia transakcji", "Transaction commit error"},
        Row{410, 0, "Błąd alokacji uchwytu polecenia SQL", "SQL statement handle allocation error"},
        Row{411, 0, "", ""},
        Row{412, 0, "Błąd wykonania polecenia SQL", "SQL statement execution error"},
        Row{413, 0, "Nieobsługiwany typ pola", "Unsupported field type"},
        Row{414, 0, "Błąd alokacji uchwytu zapytania SQL", "SQL statement handle allocation error"},
        Row{415, 0, "", ""},
        Row{416, 0, "Błąd wykonania zapytania SQL", "SQL statement execution error"},
        Row{417, 0, "Błąd liczenia kolumn", "Column counting error"},
        Row{418, 0, "Błąd pobierania opisu kolumny", "Column describing error"},
        Row{419, 0, "Nazwa kolumny za długa", "Column name too long"},
        Row{420, 0, "Błąd wiązania kolumny", "Column binding error"},
        Row{421, 0, "Błąd przesuwania kursora", "Cursor scrolling error"},
        Row{425, 0, "Błąd przesuwania kursora", "Cursor scrolling error"},
        Row{426, 0, "Nie można przesuwać wstecz kursora jednokierunkowego",
            "Cannot scroll backwards - cursor is forward-only"},
        Row{427, 0, "", ""},
        Row{431, 0, "Błąd opcji zapytania", "Query option error"},
        Row{439, 0, "Błąd opcji zapytania", "Query option error"},
        Row{440, 0, "Błąd ustawiania timeoutu połączenia", "Connection timeout setting error"},
        Row{441, 0, "Błąd ustawiania timeoutu zapytania", "Query timeout setting error"},
        Row{442, 0, "Brak kolumn w wyniku zapytania", "Query with no result columns"},
        Row{443, 0, "Zła kolejność wołania funkcji", "Bad function call sequence"},
        Row{444, 0, "Błąd sprawdzania kolejnych wyników", "More results checking error"},
        Row{445, 0, "Brak lub za mały bufor dla długich danych", "No or too short buffer for long data"},
        Row{446, 0, "Nieprawidłowy indeks kolumny długich danych lub brak długich danych w wyniku",
            "Invalid long data column index or no long data columns in result"},
        Row{447, 0, "Nieprawidłowa pozycja w wyniku dla próby pobrania długich danych",
            "Invalid query position while trying to get long data"},
        Row{448, 0, "Błąd pobierania danych funkcją SQLGetData", "SQLGetData function call error"},
        Row{449, 0, "Błąd wysyłania danych funkcją SQLPutData", "SQLPutData function call error"},
        Row{450, 0, "Parametr z długimi danymi nie jest tutaj dozwolony", "Long data parameter not allowed here"},
        Row{451, 0, "Brak nazwy tabeli dla określenia typu parametru", "No table name for parameter type calculation"},
        Row{452, 0, "Brak nazwy pola dla określenia typu parametru", "No field name for parameter type calculation"},
        Row{453, 0, "Błąd alokacji uchwytu zapytania o typy parametrów", "Type query statement handle allocation error"},
        Row{454, 0, "Błąd wykonania zapytania o typy parametrów", "Type query statement execution error"},
        Row{455, 0, "Błąd liczenia kolumn wyniku zapytania o typy parametrów", "Type query column count error"},
        Row{456, 0, "Błąd pobierania opisu kolumny wyniku zapytania o typy parametrów",
            "Type query column description error"},
        Row{457, 0, "Brak definicji typu dla parametru", "No type definition for parameter"},
        Row{461, 0, "Błąd alokacji uchwytu polecenia zmieniającego", "Update statement handle allocation error"},
        Row{462, 0, "Błąd wiązania parametru polecenia zmieniającego", "Update statement parameter binding error"},
        Row{463, 0, "Błąd przygotowania polecenia zmieniającego", "Update statement prepare error"},
        Row{464, 0, "Bład ustawiania rozmiaru tabel wartości parametrów dla polecenia zmieniającego",
            "Update statement paramset size setting error"},
        Row{465, 0, "Błąd wykonania polecenia zmieniającego", "Update statement execute error"},
        Row{467, 0, "Błąd wykonania polecenia zmieniającego", "Update statement execute error"},
        Row{468, 0, "Wartość przekracza rozmiar / precyzję kolumny", "Value out of column size or precision"},
        Row{471, 0, "Błąd opcji zapytania o typy parametrów", "Type query option error"},
        Row{476, 0, "Błąd opcji zapytania o typy parametrów", "Type query option error"},
        Row{481, 0, "Błąd opcji polecenia zmieniającego", "Update statement option error"},
        Row{484, 0, "Błąd opcji polecenia zmieniającego", "Update statement option error"},
        Row{491, 0, "Błąd odczytu definicji kolumn tabeli", "Table columns definition query error"},
        Row{492, 0, "", ""},
        Row{495, 0, "Błąd odczytu definicji kolumn tabeli", "Table columns definition query error"},
        Row{496, 0, "Błąd odczytu definicji kolumn tabeli", "Table columns definition query error"},
        Row{412, -1, "Błąd wykonania polecenia SQL\r\nKod błędu funkcji ODBC: [-1] SQL_ERROR",
            "SQL statement execution error\r\nODBC call error code: [-1] SQL_ERROR"},
        Row{413, -2, "Nieobsługiwany typ pola\r\nKod błędu funkcji ODBC: [-2] SQL_INVALID_HANDLE",
            "Unsupported field type\r\nODBC call error code: [-2] SQL_INVALID_HANDLE"},
        Row{999, 1, "Kod błędu funkcji ODBC: [1] SQL_SUCCESS_WITH_INFO",
            "ODBC call error code: [1] SQL_SUCCESS_WITH_INFO"},
        Row{999, 2, "Kod błędu funkcji ODBC: [2] SQL_STILL_EXECUTING", "ODBC call error code: [2] SQL_STILL_EXECUTING"},
        Row{999, 99, "Kod błędu funkcji ODBC: [99] SQL_NEED_DATA", "ODBC call error code: [99] SQL_NEED_DATA"},
        Row{999, 100, "Kod błędu funkcji ODBC: [100] SQL_NO_DATA", "ODBC call error code: [100] SQL_NO_DATA"},
        Row{999, 3, "Kod błędu funkcji ODBC: [3]", "ODBC call error code: [3]"}),
    [](const auto& info) {
        // Test names allow no minus sign, so -1 is written m1 and the row 412, -1 becomes 412_m1.
        // The return code is part of the name because 412, 413 and 999 occur in several rows and
        // names must be unique.
        return std::to_string(info.param.code) + "_" + (info.param.returnCode < 0 ? "m" : "") +
               std::to_string(std::abs(info.param.returnCode));
    });

// A value that does not fit names its column or parameter after the code's text, also in a copy.
TEST_F(LanguageReset, ValueErrorNamesItsColumn)
{
    auto e = EMOdbcError::Create(468, 0, AnsiString("CENA"));
    EXPECT_EQ(e.GetArgument(), "CENA");
    EXPECT_EQ(e.GetDescription(), "Wartość przekracza rozmiar / precyzję kolumny: CENA");
    // Copied in Polish and read in English: the copy must carry the code and the column name, not
    // a finished text.
    auto copy = EMException::ToEMException(&e);
    EMException::Language = 1;
    EXPECT_EQ(copy->GetDescription(), "Value out of column size or precision: CENA");
}

TEST_F(LanguageReset, DriverErrorTexts)
{
    auto e = EMOdbcDriverError::Create(3, "42S02", "no such table: T", -7);
    EXPECT_EQ(e.GetCode(), "MODBCDRV/-7");
    EXPECT_EQ(e.Message, "[MODBCDRV/-7] Błąd sterownika ODBC\r\nWiadomość 3");
    EXPECT_EQ(e.GetDescription(), "[42S02] no such table: T");
    EXPECT_EQ(e.GetTitle(), "Informacja");
    EMException::Language = 1;
    EXPECT_EQ(EMOdbcDriverError::Create(1, "HY000", "x", 0).Message,
              "[MODBCDRV/0] ODBC driver error\r\nMessage 1");

    // The language is already 1 here although e was created under 0. The copy's Message must still
    // equal that of e.
    auto copy = EMException::ToEMException(&e);
    EXPECT_EQ(copy->GetCode(), "MODBCDRV/-7");
    EXPECT_EQ(copy->GetDescription(), "[42S02] no such table: T");
    EXPECT_EQ(copy->Message, e.Message);
}

// --- reading the diagnostic records through a fake driver -----------------------------------------

struct FakeDriver {
    // Tests assign all three fields at once, so {20, 10, 0} means 20 records of 10 characters with
    // the call counter back at zero.
    int records = 0;
    size_t messageLength = 10;
    int calls = 0;
};
// Global because the reader is a plain function pointer and has no other way to reach its
// settings.
FakeDriver gFake;

int16_t FakeReader(int16_t, void*, int16_t recordNumber, char* sqlState, int32_t* nativeError, char* message,
                   int16_t bufferLength, int16_t* textLength)
{
    // Counted before the check for the last record, so a read that finds nothing counts too.
    ++gFake.calls;
    if (recordNumber > gFake.records)
        return SQL_NO_DATA;
    std::string state = std::to_string(recordNumber);
    // Pads the number to a state of five characters, S0003 for record 3; the copy of 6 bytes
    // includes the terminator. The record number must have at most four digits.
    state = "S" + std::string(4 - state.size(), '0') + state;
    std::memcpy(sqlState, state.c_str(), 6);
    *nativeError = 1000 + recordNumber;
    // messageLength must be at least 1, as the first character is replaced by a mark for the
    // record: B for record 1, C for record 2.
    std::string text(gFake.messageLength, 'm');
    text[0] = char('A' + recordNumber);
    // As the driver manager does: copy what fits, report the whole length.
    size_t copied = std::min(text.size(), size_t(bufferLength - 1));
    // bufferLength counts the terminator, so a buffer of 100 takes 99 characters and the zero goes
    // to message[99].
    std::memcpy(message, text.data(), copied);
    message[copied] = '\0';
    *textLength = int16_t(text.size());
    return copied < text.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Raises the error for code 412 and returns it as a reference into keep. The copy is needed
// because the thrown object ends with the catch block. The reference holds only until keep is
// filled again or destroyed, and the function counts on the call to throw. The cast throws
// std::bad_cast if the copy has lost its type.
const EMOdbcError& Raised(int16_t returnCode, void* handle, std::unique_ptr<EMException>& keep)
{
    try {
        EMOdbcError::GenerateOdbcDriverErrors(412, returnCode, SQL_HANDLE_STMT, handle);
    } catch (const EMOdbcError& e) {
        keep = EMException::ToEMException(&e);
    }
    return dynamic_cast<const EMOdbcError&>(*keep);
}

TEST_F(LanguageReset, RecordsChainInDriverOrderUpToSixteen)
{
    EMOdbcDriverError::DiagRecReader = &FakeReader;
    gFake = {20, 10, 0};
    int handle = 0;
    std::unique_ptr<EMException> keep;
    const EMOdbcError& e = Raised(SQL_ERROR, &handle, keep);

    // Message carries a general heading, not the text of code 412, which GetDescription gives.
    EXPECT_EQ(e.Message, "[MODBC/412] Błąd operacji bazodanowej");
    // The error itself counts as one topic, so 16 of the 20 records make 17, and topic n is record
    // n.
    ASSERT_EQ(e.GetTopicCount(), 17);
    for (int n = 1; n <= 16; ++n) {
        auto* d = dynamic_cast<const EMOdbcDriverError*>(e.GetTopics(n));
        // Ends the test on a missing record, before d is used below.
        ASSERT_NE(d, nullptr) << n;
        EXPECT_EQ(d->GetRecordNumber(), n);
        EXPECT_EQ(d->GetNativeError(), 1000 + n);
        EXPECT_EQ(d->GetSqlState(), "S" + std::string(4 - std::to_string(n).size(), '0') + std::to_string(n));
    }
    EXPECT_EQ(gFake.calls, 16); // record 17 is never asked for
}

TEST_F(LanguageReset, LongDriverMessageIsCutAt512)
{
    EMOdbcDriverError::DiagRecReader = &FakeReader;
    // 512 just fits, 513 is the first length to lose a character, and 600 is well beyond. When the
    // text is cut the reader returns SQL_SUCCESS_WITH_INFO, which must still count as a record
    // that was read.
    for (size_t length : {size_t(512), size_t(513), size_t(600)}) {
        gFake = {1, length, 0};
        // The handle only has to be non-null, as FakeReader does not look at it.
        auto d = EMOdbcDriverError::CreateOdbcDriverError(1, SQL_HANDLE_DBC, &gFake);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetDriverMessage().size(), 512u) << length;
        EXPECT_EQ(d->GetDriverMessage()[0], 'B');
        EXPECT_EQ(d->GetTopicCount(), 1);
    }
    gFake = {1, 10, 0};
    // With a single record available, a number beyond it gives a null pointer, not an empty error.
    EXPECT_EQ(EMOdbcDriverError::CreateOdbcDriverError(17, SQL_HANDLE_DBC, &gFake), nullptr);
    EXPECT_EQ(EMOdbcDriverError::CreateOdbcDriverError(2, SQL_HANDLE_DBC, &gFake), nullptr);
}

TEST_F(LanguageReset, RecordsAreReadOnlyAfterErrorOrInfoOnAHandle)
{
    EMOdbcDriverError::DiagRecReader = &FakeReader;
    int handle = 0;
    std::unique_ptr<EMException> keep;
    struct Case { int16_t rc; void* handle; int topics; };
    // One topic means the error alone; three means the error and both fake records. A null handle
    // rules out reading even after SQL_ERROR, and the first three cases must not call the reader
    // at all.
    for (Case c : {Case{SQL_ERROR, nullptr, 1}, Case{SQL_INVALID_HANDLE, &handle, 1}, Case{SQL_NO_DATA, &handle, 1},
                   Case{SQL_SUCCESS_WITH_INFO, &handle, 3}, Case{SQL_ERROR, &handle, 3}}) {
        gFake = {2, 10, 0};
        const EMOdbcError& e = Raised(c.rc, c.handle, keep);
        EXPECT_EQ(e.GetTopicCount(), c.topics) << c.rc;
        EXPECT_EQ(e.GetReturnCode(), c.rc);
        if (c.topics == 1) {
            EXPECT_EQ(gFake.calls, 0) << c.rc;
        }
    }
    gFake = {0, 10, 0};
    const EMOdbcError& none = Raised(SQL_INVALID_HANDLE, &handle, keep);
    EXPECT_EQ(none.GetDescription(), "Błąd wykonania polecenia SQL\r\nKod błędu funkcji ODBC: [-2] SQL_INVALID_HANDLE");
}

// --- a real driver manager failure ---------------------------------------------------------------

TEST_F(LanguageReset, ConnectingToAMissingDataSourceChainsTheDriverManagersRecord)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
    // ODBC wants the version set before a connection handle is allocated from the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)));

    SQLCHAR in[] = "DSN=tavrel_no_such_data_source;";
    // SQL_DRIVER_NOPROMPT keeps the driver manager from opening a dialog, which would stop an
    // unattended run. The source named above must not exist on the machine.
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    ASSERT_EQ(rc, SQL_ERROR);

    std::unique_ptr<EMException> keep;
    try {
        // Comes straight after the failed connect, because the next ODBC call on dbc would discard
        // its diagnostic records.
        EMOdbcError::GenerateOdbcDriverErrors(407, rc, SQL_HANDLE_DBC, dbc);
    } catch (const EMOdbcError& e) {
        keep = EMException::ToEMException(&e);
    }
    // The connection goes before its environment, as ODBC requires. All checks on the error follow
    // after this, so it must hold its own copies of the texts and need no live handle.
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);

    // Still null if nothing was thrown.
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->GetDescription(), "Bład łączenia do źródła danych\r\nKod błędu funkcji ODBC: [-1] SQL_ERROR");
    // A lower bound, since a driver manager may report more than one record for a failed connect.
    ASSERT_GE(keep->GetTopicCount(), 2);
    auto* d = dynamic_cast<const EMOdbcDriverError*>(keep->GetTopics(1));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetRecordNumber(), 1);
    EXPECT_EQ(d->GetSqlState(), "IM002"); // data source not found
    EXPECT_FALSE(d->GetDriverMessage().empty());
    EXPECT_EQ(d->GetDescription(), "[IM002] " + d->GetDriverMessage());
}

} // namespace
