#pragma once
// A throw-away SQLite database reached through the ODBC driver manager, for tests that need a
// real driver. The driver name comes from TAVREL_ODBC_SQLITE_DRIVER (default "SQLite3"); a test
// skips when no connection can be made.

#include <string>

class OdbcTestDb {
public:
    OdbcTestDb();
    ~OdbcTestDb();
    OdbcTestDb(const OdbcTestDb&) = delete;
    OdbcTestDb& operator=(const OdbcTestDb&) = delete;

    /// Empty when connected, else why not.
    const std::string& Error() const { return FError; }
    void* Dbc() const { return FDbc; }

    /// Runs a statement; false (and Error set) on failure.
    bool Exec(const std::string& sql);
    /// A new statement handle (freed by FreeStmt).
    void* NewStmt();
    static void FreeStmt(void* stmt);

private:
    void* FEnv = nullptr;
    void* FDbc = nullptr;
    std::string FPath;
    std::string FError;
};
