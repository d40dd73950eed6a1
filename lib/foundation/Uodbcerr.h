#pragma once
// Error classes of the database access: the library's ODBC error and the driver's diagnostic
// records chained beneath it.
//     throw EMOdbcError::Create(413, 0);                                  // no ODBC call involved
//     throw EMOdbcError::Create(468, 0, AnsiString("CENA"));              // naming a column
//     EMOdbcError::GenerateOdbcDriverErrors(412, rc, SQL_HANDLE_STMT, h); // after a failed call

#include <cstdint>

#include "lib/foundation/Juverror.h"

/// A failed step of the ODBC layer ("MODBC/" + code) with the ODBC function's return code.
class EMOdbcError : public EMCodedError {
    EM_EXCEPTION_CLASS(EMOdbcError, EMCodedError)

    int16_t GetReturnCode() const { return FReturnCode; }
    /// What the error concerns (a column or a parameter name), "" when it names nothing.
    const AnsiString& GetArgument() const { return Argument(); }

    /// The code's text, then a line with the return code and its name when it is not 0.
    AnsiString JuvDescription() const override;
    std::unique_ptr<EMException> Clone() const override;
    void Assign(const EMException* source) override;

    /// Raises an EMOdbcError; after SQL_ERROR or SQL_SUCCESS_WITH_INFO on a handle, the handle's
    /// diagnostic records (at most 16) are read first and chained beneath it. Never returns.
    [[noreturn]] static void GenerateOdbcDriverErrors(int code, int16_t returnCode, int16_t handleType,
                                                      void* handle);

protected:
    EMOdbcError(int code, int16_t returnCode, const Exception* inner = nullptr);
    /// An error that names the column or parameter it concerns.
    EMOdbcError(int code, int16_t returnCode, AnsiString argument);

private:
    int16_t FReturnCode;
};

/// One diagnostic record of the ODBC driver ("MODBCDRV/" + native error); its code is the native
/// error.
class EMOdbcDriverError : public EMCodedError {
    EM_EXCEPTION_CLASS(EMOdbcDriverError, EMCodedError)

    int GetRecordNumber() const { return FRecordNumber; }
    const AnsiString& GetSqlState() const { return FSqlState; }
    const AnsiString& GetDriverMessage() const { return FDriverMessage; }
    int GetNativeError() const { return GetErrorCode(); }

    AnsiString JuvMessage() const override;
    /// "[" + SQLSTATE + "] " + the driver's message.
    AnsiString JuvDescription() const override;
    std::unique_ptr<EMException> Clone() const override;
    void Assign(const EMException* source) override;

    /// The chain of diagnostic records from recordNumber on (record n with n + 1, ... beneath it),
    /// or none when the record does not exist or lies past 16. Owned by the caller.
    static std::unique_ptr<EMOdbcDriverError> CreateOdbcDriverError(int recordNumber,
                                                                     int16_t handleType, void* handle);

    /// The reader of one diagnostic record, shaped as the driver manager's SQLGetDiagRec (ANSI).
    /// It is SQLGetDiagRec unless a test replaces it.
    using TDiagRecReader = int16_t (*)(int16_t handleType, void* handle, int16_t recordNumber,
                                       char* sqlState, int32_t* nativeError, char* message,
                                       int16_t bufferLength, int16_t* textLength);
    static TDiagRecReader DiagRecReader;

protected:
    EMOdbcDriverError(int recordNumber, AnsiString sqlState, AnsiString message, int nativeError,
                      const Exception* inner = nullptr);

private:
    int FRecordNumber;
    AnsiString FSqlState;
    AnsiString FDriverMessage;
};
