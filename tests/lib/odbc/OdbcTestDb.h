#pragma once
// A throw-away SQLite database reached through the ODBC driver manager, for tests that need a
// real driver. The driver name comes from TAVREL_ODBC_SQLITE_DRIVER (default "SQLite3"); a test
// skips when no connection can be made, and fails instead when CI is set.

#include <cstdlib>
#include <string>

/// A missing driver or server skips the test with `why` when run by hand; when the CI variable
/// is set it fails the test, so that a run without its databases cannot pass. Returns from the
/// calling function (SetUp or a test body).
#define ODBC_SKIP_OR_FAIL(why)                                                                      \
    do {                                                                                            \
        const char* ci_ = std::getenv("CI");                                                        \
        if (ci_ && *ci_)                                                                            \
            GTEST_FAIL() << (why) << " (CI is set: the database tests need their driver and server)"; \
        else                                                                                        \
            GTEST_SKIP() << (why);                                                                  \
    } while (0)

#include "lib/odbc/Juvodbc.h"

class OdbcTestDb {
public:
    OdbcTestDb();
    ~OdbcTestDb();
    OdbcTestDb(const OdbcTestDb&) = delete;
    OdbcTestDb& operator=(const OdbcTestDb&) = delete;

    /// Empty when connected, else why not.
    const std::string& Error() const { return FError; }
    void* Dbc() const { return FDbc; }
    /// The driver connection string of the database, for a link of the library.
    const std::string& ConnectString() const { return FConnectString; }

    /// Runs a statement; false (and Error set) on failure.
    bool Exec(const std::string& sql);
    /// A new statement handle (freed by FreeStmt).
    void* NewStmt();
    static void FreeStmt(void* stmt);

    /// The connection string of the PostgreSQL test server (TAVREL_ODBC_PG_CONNECT); empty when
    /// none is configured.
    static std::string PgConnectString();
    /// The same connection through psqlODBC's ANSI driver (the string as it is when it names
    /// another driver); empty when none is configured.
    static std::string PgAnsiConnectString();

private:
    void* FEnv = nullptr;
    void* FDbc = nullptr;
    std::string FPath;
    std::string FConnectString;
    std::string FError;
};

/// A stand-in for a query as the ODBC layer sees it: it answers to the class name of the query,
/// so a parameter collection it owns leads the link to it, and the installed accessors read its
/// options, driver information and SQL text.
class OdbcFakeQuery : public TPersistent {
    RTL_CLASS(TKMQuery, TPersistent)
    OdbcFakeQuery() : Params(this) { }

    TMOdbcQueryOptions Options;
    TStringList DriverInfo;
    TMParams Params;
    AnsiString SQL;

    TKMQuery* AsQuery() { return reinterpret_cast<TKMQuery*>(static_cast<TPersistent*>(this)); }
    static OdbcFakeQuery* Of(TKMQuery* q) { return static_cast<OdbcFakeQuery*>(reinterpret_cast<TPersistent*>(q)); }
};

/// Installs the query accessors of the ODBC layer for OdbcFakeQuery while it lives.
class OdbcFakeQueryPeers {
public:
    OdbcFakeQueryPeers();
    ~OdbcFakeQueryPeers();

private:
    decltype(TMOdbcQueryPeers::Options) FOptions;
    decltype(TMOdbcQueryPeers::GetDriverInfo) FInfo;
    decltype(TMOdbcQueryPeers::ClearDriverInfo) FClear;
    decltype(TMDBLinkPeers::QuerySQLText) FText;
    decltype(TMDBLinkPeers::QueryParams) FParams;
};
