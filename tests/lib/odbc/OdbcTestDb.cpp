/*
 * Sets up and tears down a temporary SQLite file database over ODBC, and swaps the library's
 * global query accessors for ones that read a fake query. The constructor opens the environment
 * and then the connection, statements hang off that connection, and the destructor unwinds them in
 * reverse order before deleting the file. The accessor swap is independent of the database and
 * lasts for one object's scope.
 */
#include "tests/lib/odbc/OdbcTestDb.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

OdbcTestDb::OdbcTestDb()
{
    const char* driver = std::getenv("TAVREL_ODBC_SQLITE_DRIVER");
    std::string drv = driver && *driver ? driver : "SQLite3";
    // The process id and object address keep parallel test processes, and fixtures alive together
    // in one process, on different files.
    FPath = (std::filesystem::temp_directory_path() / ("tavrel-odbc-" + std::to_string(getpid()) + "-"
                                                       + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".db"))
                .string();
    std::filesystem::remove(FPath);
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &FEnv);
    // ODBC requires the version to be declared before a connection handle can be allocated from
    // the environment.
    SQLSetEnvAttr(FEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, FEnv, &FDbc);
    std::string cs = "DRIVER=" + drv + ";Database=" + FPath;
    FConnectString = cs;
    SQLRETURN rc = SQLDriverConnect(FDbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        FError = "cannot connect with " + cs + " (is the SQLite3 ODBC driver, libsqliteodbc, installed?)";
        SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
        // Null tells the destructor to skip the disconnect; the environment handle is still
        // released there.
        FDbc = nullptr;
    }
}

OdbcTestDb::~OdbcTestDb()
{
    if (FDbc) {
        SQLDisconnect(FDbc);
        SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
    }
    if (FEnv)
        SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
    std::filesystem::remove(FPath);
}

bool OdbcTestDb::Exec(const std::string& sql)
{
    void* stmt = NewStmt();
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    FreeStmt(stmt);
    // SQL_NO_DATA is not covered by SQL_SUCCEEDED, yet an UPDATE or DELETE that matches no rows
    // returns it, so it counts as success here.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        FError = "failed: " + sql;
        return false;
    }
    return true;
}

void* OdbcTestDb::NewStmt()
{
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, FDbc, &stmt);
    return stmt;
}

void OdbcTestDb::FreeStmt(void* stmt)
{
    if (stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

std::string OdbcTestDb::PgConnectString()
{
    const char* cs = std::getenv("TAVREL_ODBC_PG_CONNECT");
    return cs ? cs : "";
}

std::string OdbcTestDb::PgAnsiConnectString()
{
    std::string cs = PgConnectString();
    // The braces are part of the match: "DRIVER={PostgreSQL Unicode};" becomes "DRIVER={PostgreSQL
    // ANSI};".
    const std::string unicode = "{PostgreSQL Unicode}";
    const size_t at = cs.find(unicode);
    if (at != std::string::npos)
        cs.replace(at, unicode.size(), "{PostgreSQL ANSI}");
    return cs;
}

// The initializers save the current accessors before the body overwrites them, so nested instances
// must be destroyed in reverse order of creation.
OdbcFakeQueryPeers::OdbcFakeQueryPeers()
    : FOptions(TMOdbcQueryPeers::Options)
    , FInfo(TMOdbcQueryPeers::GetDriverInfo)
    , FClear(TMOdbcQueryPeers::ClearDriverInfo)
    , FText(TMDBLinkPeers::QuerySQLText)
    , FParams(TMDBLinkPeers::QueryParams)
{
    TMOdbcQueryPeers::Options = [](TKMQuery* q) { return OdbcFakeQuery::Of(q)->Options; };
    TMOdbcQueryPeers::GetDriverInfo = [](TKMQuery* q) -> TStrings* { return &OdbcFakeQuery::Of(q)->DriverInfo; };
    TMOdbcQueryPeers::ClearDriverInfo = [](TKMQuery* q) { OdbcFakeQuery::Of(q)->DriverInfo.Clear(); };
    TMDBLinkPeers::QuerySQLText = [](TKMQuery* q) { return OdbcFakeQuery::Of(q)->SQL; };
    TMDBLinkPeers::QueryParams = [](TKMQuery* q) { return &OdbcFakeQuery::Of(q)->Params; };
}

OdbcFakeQueryPeers::~OdbcFakeQueryPeers()
{
    TMOdbcQueryPeers::Options = FOptions;
    TMOdbcQueryPeers::GetDriverInfo = FInfo;
    TMOdbcQueryPeers::ClearDriverInfo = FClear;
    TMDBLinkPeers::QuerySQLText = FText;
    TMDBLinkPeers::QueryParams = FParams;
}
