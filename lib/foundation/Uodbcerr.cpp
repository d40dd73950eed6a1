/*
 * Builds the texts of a failed ODBC step and gathers the driver's diagnostic records beneath it.
 * After a failed call, GenerateOdbcDriverErrors first reads the handle's records through
 * DiagRecReader, which CreateOdbcDriverError does recursively, and then throws an EMOdbcError with
 * record 1 directly beneath it and the later records nested deeper. The reading has to come before
 * any other ODBC call on the same handle, because such a call discards the records. The two error
 * classes differ in the meaning of their code: a library step number looked up in kOdbcTexts for
 * one, the driver's native error for the other.
 */
#include "lib/foundation/Uodbcerr.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "lib/foundation/Juverror_p.h"
#include "lib/foundation/Juvtools.h"

using namespace juverror_detail;

// ReadDiagRec passes its int32_t and int16_t pointers to SQLGetDiagRec without a cast, so the
// types must be the same and not merely of equal size.
static_assert(std::is_same_v<SQLSMALLINT, int16_t> && std::is_same_v<SQLINTEGER, int32_t>,
              "the diagnostic reader's types must match the driver manager's");

namespace {

// The two numbers of a row are the first and last code it covers, so 421 to 425 share one text.
// Rows stand in ascending order without overlap; keep it so when adding one. The Polish text comes
// before the English here, the reverse of the order in kOdbcArea and in the Lang calls.
const TCodeText kOdbcTexts[] = {
    {401, 401, "Błąd alokacji uchwytu środowiska", "Environment handle allocation error"},
    {402, 402, "Niepowodzenie negocjacji wersji sterownika", "Driver version negotiation failure"},
    {403, 403, "Błąd alokacji uchwytu bazy danych", "Database handle allocation error"},
    {404, 404, "Niepowodzenie ustawiania opcji biblioteki kursorów", "Cursor library option setting failure"},
    {405, 405, "Niepowodzenie ustawiania opcji okien sterownika", "Driver dialogs option setting failure"},
    {406, 406, "Niepowodzenie ustawiania opcji 'autocommit'", "Autocommit option setting failure"},
    {407, 407, "Bład łączenia do źródła danych", "Data Source connect error"},
    {408, 408, "Błąd rozpoczęcia transakcji", "Transaction begin error"},
    {409, 409, "Błąd zakończenia transakcji", "Transaction commit error"},
    {410, 410, "Błąd alokacji uchwytu polecenia SQL", "SQL statement handle allocation error"},
    {412, 412, "Błąd wykonania polecenia SQL", "SQL statement execution error"},
    {413, 413, "Nieobsługiwany typ pola", "Unsupported field type"},
    {414, 414, "Błąd alokacji uchwytu zapytania SQL", "SQL statement handle allocation error"},
    {416, 416, "Błąd wykonania zapytania SQL", "SQL statement execution error"},
    {417, 417, "Błąd liczenia kolumn", "Column counting error"},
    {418, 418, "Błąd pobierania opisu kolumny", "Column describing error"},
    {419, 419, "Nazwa kolumny za długa", "Column name too long"},
    {420, 420, "Błąd wiązania kolumny", "Column binding error"},
    {421, 425, "Błąd przesuwania kursora", "Cursor scrolling error"},
    {426, 426, "Nie można przesuwać wstecz kursora jednokierunkowego", "Cannot scroll backwards - cursor is forward-only"},
    {431, 439, "Błąd opcji zapytania", "Query option error"},
    {440, 440, "Błąd ustawiania timeoutu połączenia", "Connection timeout setting error"},
    {441, 441, "Błąd ustawiania timeoutu zapytania", "Query timeout setting error"},
    {442, 442, "Brak kolumn w wyniku zapytania", "Query with no result columns"},
    {443, 443, "Zła kolejność wołania funkcji", "Bad function call sequence"},
    {444, 444, "Błąd sprawdzania kolejnych wyników", "More results checking error"},
    {445, 445, "Brak lub za mały bufor dla długich danych", "No or too short buffer for long data"},
    {446, 446, "Nieprawidłowy indeks kolumny długich danych lub brak długich danych w wyniku", "Invalid long data column index or no long data columns in result"},
    {447, 447, "Nieprawidłowa pozycja w wyniku dla próby pobrania długich danych", "Invalid query position while trying to get long data"},
    {448, 448, "Błąd pobierania danych funkcją SQLGetData", "SQLGetData function call error"},
    {449, 449, "Błąd wysyłania danych funkcją SQLPutData", "SQLPutData function call error"},
    {450, 450, "Parametr z długimi danymi nie jest tutaj dozwolony", "Long data parameter not allowed here"},
    {451, 451, "Brak nazwy tabeli dla określenia typu parametru", "No table name for parameter type calculation"},
    {452, 452, "Brak nazwy pola dla określenia typu parametru", "No field name for parameter type calculation"},
    {453, 453, "Błąd alokacji uchwytu zapytania o typy parametrów", "Type query statement handle allocation error"},
    {454, 454, "Błąd wykonania zapytania o typy parametrów", "Type query statement execution error"},
    {455, 455, "Błąd liczenia kolumn wyniku zapytania o typy parametrów", "Type query column count error"},
    {456, 456, "Błąd pobierania opisu kolumny wyniku zapytania o typy parametrów", "Type query column description error"},
    {457, 457, "Brak definicji typu dla parametru", "No type definition for parameter"},
    {461, 461, "Błąd alokacji uchwytu polecenia zmieniającego", "Update statement handle allocation error"},
    {462, 462, "Błąd wiązania parametru polecenia zmieniającego", "Update statement parameter binding error"},
    {463, 463, "Błąd przygotowania polecenia zmieniającego", "Update statement prepare error"},
    {464, 464, "Bład ustawiania rozmiaru tabel wartości parametrów dla polecenia zmieniającego", "Update statement paramset size setting error"},
    {465, 467, "Błąd wykonania polecenia zmieniającego", "Update statement execute error"},
    {468, 468, "Wartość przekracza rozmiar / precyzję kolumny", "Value out of column size or precision"},
    {471, 476, "Błąd opcji zapytania o typy parametrów", "Type query option error"},
    {481, 484, "Błąd opcji polecenia zmieniającego", "Update statement option error"},
    {491, 491, "Błąd odczytu definicji kolumn tabeli", "Table columns definition query error"},
    {495, 496, "Błąd odczytu definicji kolumn tabeli", "Table columns definition query error"},
};

// Each name starts with a blank because JuvDescription appends it straight after the closing
// bracket: -1 becomes "[-1] SQL_ERROR". A code not listed gives "", leaving just the number.
const char* ReturnCodeName(int returnCode)
{
    switch (returnCode) {
    case SQL_SUCCESS_WITH_INFO:
        return " SQL_SUCCESS_WITH_INFO";
    case SQL_STILL_EXECUTING:
        return " SQL_STILL_EXECUTING";
    case SQL_NEED_DATA:
        return " SQL_NEED_DATA";
    case SQL_NO_DATA:
        return " SQL_NO_DATA";
    case SQL_ERROR:
        return " SQL_ERROR";
    case SQL_INVALID_HANDLE:
        return " SQL_INVALID_HANDLE";
    default:
        return "";
    }
}

// SQLGetDiagRec takes SQLCHAR buffers where TDiagRecReader has char, so its address does not fit
// the DiagRecReader pointer; this adapter casts the two text buffers and passes the rest on
// unchanged.
int16_t ReadDiagRec(int16_t handleType, void* handle, int16_t recordNumber, char* sqlState,
                    int32_t* nativeError, char* message, int16_t bufferLength, int16_t* textLength)
{
    return SQLGetDiagRec(handleType, handle, recordNumber, reinterpret_cast<SQLCHAR*>(sqlState),
                         nativeError, reinterpret_cast<SQLCHAR*>(message), bufferLength, textLength);
}

const TMErrorArea kOdbcArea = {"EMOdbcError", "MODBC/", 0, "Database error", "Błąd operacji bazodanowej",
                               kOdbcTexts, std::size(kOdbcTexts)};
// Its code is the native error; message and description are the record's own.
const TMErrorArea kDriverArea = {"EMOdbcDriverError", "MODBCDRV/", 2, "", ""};

// Bounds the recursion of CreateOdbcDriverError as well as the length of the chain.
constexpr int kMaxRecords = 16;
// Characters kept of one message, without the terminating zero; the buffer is one byte larger.
constexpr int kMaxMessage = 512;

} // namespace

// --- EMOdbcError -------------------------------------------------------------------------------

EMOdbcError::EMOdbcError(int code, int16_t returnCode, const Exception* inner)
    : EMCodedError(kOdbcArea, code, {}, inner), FReturnCode(returnCode)
{
}

// An error made here has a name but no inner error, while the other constructor takes an inner
// error and leaves the name empty.
EMOdbcError::EMOdbcError(int code, int16_t returnCode, AnsiString argument)
    : EMCodedError(kOdbcArea, code, std::move(argument), nullptr), FReturnCode(returnCode)
{
}

// Builds on the base description. Code 468 with argument "CENA" and return code 0 gives "Value out
// of column size or precision: CENA" in English; a return code of -1 would add a second line,
// "ODBC call error code: [-1] SQL_ERROR".
AnsiString EMOdbcError::JuvDescription() const
{
    AnsiString d = EMCodedError::JuvDescription();
    // The codes' texts have no place for a name: the column or parameter follows the text.
    if (!Argument().empty())
        d += ": " + Argument();
    // 0 is also SQL_SUCCESS, so it can stand for "no ODBC call involved" without hiding a failure
    // code.
    if (FReturnCode != 0) {
        // Without any text before it, the return code line must not start with an empty line.
        if (!IsBlank(d))
            d += "\r\n";
        d += Lang("ODBC call error code: [", "Kod błędu funkcji ODBC: [");
        d += Dec(FReturnCode) + "]" + ReturnCodeName(FReturnCode);
    }
    return d;
}

std::unique_ptr<EMException> EMOdbcError::Clone() const { return New(GetErrorCode(), FReturnCode); }

// The return code is taken over only from another EMOdbcError; with any other source it keeps its
// present value.
void EMOdbcError::Assign(const EMException* source)
{
    EMCodedError::Assign(source);
    if (IsSameArea(source))
        if (auto* s = dynamic_cast<const EMOdbcError*>(source))
            FReturnCode = s->FReturnCode;
}

void EMOdbcError::GenerateOdbcDriverErrors(int code, int16_t returnCode, int16_t handleType, void* handle)
{
    // The records are read before the error exists, so they describe the failed call.
    std::unique_ptr<EMOdbcDriverError> inner;
    // Only these two results are followed by a read of the records. For others, such as
    // SQL_NO_DATA or SQL_INVALID_HANDLE, and for a null handle, inner stays null and the error is
    // thrown without a chain.
    if ((returnCode == SQL_ERROR || returnCode == SQL_SUCCESS_WITH_INFO) && handle)
        inner = EMOdbcDriverError::CreateOdbcDriverError(1, handleType, handle);
    // inner keeps ownership and frees the chain as the throw unwinds this function, so the raw
    // pointer is valid only during the Create call.
    throw Create(code, returnCode, inner.get());
}

// --- EMOdbcDriverError -------------------------------------------------------------------------

EMOdbcDriverError::TDiagRecReader EMOdbcDriverError::DiagRecReader = &ReadDiagRec;

// The native error is stored as the base class's code and not in a field of its own, which is why
// GetNativeError reads GetErrorCode.
EMOdbcDriverError::EMOdbcDriverError(int recordNumber, AnsiString sqlState, AnsiString message,
                                     int nativeError, const Exception* inner)
    : EMCodedError(kDriverArea, nativeError, {}, inner), FRecordNumber(recordNumber),
      FSqlState(std::move(sqlState)), FDriverMessage(std::move(message))
{
}

AnsiString EMOdbcDriverError::JuvMessage() const
{
    return Lang("ODBC driver error\r\nMessage ", "Błąd sterownika ODBC\r\nWiadomość ") + Dec(FRecordNumber);
}

AnsiString EMOdbcDriverError::JuvDescription() const { return "[" + FSqlState + "] " + FDriverMessage; }

std::unique_ptr<EMException> EMOdbcDriverError::Clone() const
{
    return New(FRecordNumber, FSqlState, FDriverMessage, GetNativeError());
}

// Copies the three fields of this class. The native error is not among them, since it is the code
// held by the base class.
void EMOdbcDriverError::Assign(const EMException* source)
{
    EMCodedError::Assign(source);
    if (IsSameArea(source))
        if (auto* s = dynamic_cast<const EMOdbcDriverError*>(source)) {
            FRecordNumber = s->FRecordNumber;
            FSqlState = s->FSqlState;
            FDriverMessage = s->FDriverMessage;
        }
}

// Reads record n, then lets the recursion build everything from n + 1 on, and only then creates
// the error for n, because an inner error is handed over at construction. With three records the
// calls run 1, 2, 3, 4: the fourth finds SQL_NO_DATA and returns null, then 3 is created without
// an inner error, 2 on top of 3, and 1 on top of 2.
std::unique_ptr<EMOdbcDriverError> EMOdbcDriverError::CreateOdbcDriverError(int recordNumber,
                                                                           int16_t handleType,
                                                                           void* handle)
{
    // ODBC numbers its records from 1. The upper bound ends the recursion at record 17 even if the
    // reader keeps delivering, and keeps the cast to int16_t below lossless.
    if (recordNumber > kMaxRecords || recordNumber < 1)
        return nullptr;
    // Five characters of SQLSTATE and a terminator. Both buffers start zeroed, so a reader that
    // writes nothing into them yields empty texts.
    char sqlState[6] = {};
    char message[kMaxMessage + 1] = {};
    int32_t nativeError = 0;
    int16_t textLength = 0;
    const int16_t rc = DiagRecReader(handleType, handle, static_cast<int16_t>(recordNumber), sqlState,
                                     &nativeError, message, kMaxMessage + 1, &textLength);
    // SQL_SUCCESS_WITH_INFO is let through: it reports a message cut to the buffer, and the part
    // that fitted is still worth keeping.
    if (rc == SQL_INVALID_HANDLE || rc == SQL_ERROR || rc == SQL_NO_DATA)
        return nullptr;
    // The reported length is that of the whole text, which may exceed what the buffer took.
    const int length = std::clamp<int>(textLength, 0, kMaxMessage);
    // For a reported length of 700 the index is 512, the last element of the buffer; the unclamped
    // value would write far past its end. A negative length gives an empty message.
    message[length] = '\0';
    sqlState[5] = '\0';
    // next owns the deeper chain only until this function returns, so New must be called while it
    // is still in scope.
    std::unique_ptr<EMOdbcDriverError> next = CreateOdbcDriverError(recordNumber + 1, handleType, handle);
    return New(recordNumber, AnsiString(sqlState), AnsiString(message), int(nativeError), next.get());
}
