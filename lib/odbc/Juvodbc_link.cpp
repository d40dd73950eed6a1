#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MDtError.h"
#include "lib/foundation/Uodbcerr.h"
#include "lib/odbc/Juvodbc.h"
#include "lib/odbc/MOdbcUpd.h"
#include "lib/odbc/OdbcCalls_p.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

// The environment handle shared by every link of the process, and how many links use it. Links
// of different threads may connect at the same time, so both live under one lock.
std::mutex GEnvLock;
SQLHENV GHEnv = SQL_NULL_HENV;
int GEnvUsageCount = 0;

using odbc_detail::Ok;

// A value holding ";" would end its attribute and start another (a password "x;DRIVER=..."), so
// such values go in braces, where a "}" is written twice.
AnsiString QuoteConnectValue(const AnsiString& value)
{
    if (value.find_first_of(";{}") == AnsiString::npos)
        return value;
    AnsiString quoted = "{";
    for (char c : value) {
        quoted += c;
        if (c == '}')
            quoted += '}';
    }
    return quoted + "}";
}

SQLUSMALLINT Completion(int option)
{
    switch (option) {
    case mocoCompleteRequired: return SQL_DRIVER_COMPLETE_REQUIRED;
    case mocoComplete: return SQL_DRIVER_COMPLETE;
    case mocoPrompt: return SQL_DRIVER_PROMPT;
    default: return SQL_DRIVER_NOPROMPT;
    }
}

// The environment shared by the links of the process, allocated with its ODBC version on first
// use. The caller holds GEnvLock.
void AllocSharedEnvironment(bool odbc3)
{
    if (GHEnv)
        return;
    GEnvUsageCount = 0;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &GHEnv);
    if (!Ok(rc)) {
        GHEnv = SQL_NULL_HENV;
        throw EMOdbcError::Create(401, 0);
    }
    const SQLULEN version = odbc3 ? SQL_OV_ODBC3 : SQL_OV_ODBC2;
    rc = SQLSetEnvAttr(GHEnv, SQL_ATTR_ODBC_VERSION, SQLPOINTER(version), 0);
    if (!Ok(rc)) {
        // Nobody uses an environment without its version: free it at once, once its
        // diagnostics are read.
        TScopeFail freeEnv([] {
            SQLFreeHandle(SQL_HANDLE_ENV, GHEnv);
            GHEnv = SQL_NULL_HENV;
        });
        EMOdbcError::GenerateOdbcDriverErrors(402, rc, SQL_HANDLE_ENV, GHEnv);
    }
}

// No driver dialogs on their own, autocommit, and the login timeout when one is set.
void SetConnectionOptions(SQLHDBC dbc, int timeout)
{
    SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_QUIET_MODE, nullptr, 0);
    if (!Ok(rc))
        EMOdbcError::GenerateOdbcDriverErrors(405, rc, SQL_HANDLE_DBC, dbc);
    rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQLULEN(SQL_AUTOCOMMIT_ON)), 0);
    if (!Ok(rc))
        EMOdbcError::GenerateOdbcDriverErrors(406, rc, SQL_HANDLE_DBC, dbc);
    if (timeout > 0) {
        rc = SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, SQLPOINTER(SQLULEN(timeout)), 0);
        if (!Ok(rc))
            EMOdbcError::GenerateOdbcDriverErrors(440, rc, SQL_HANDLE_DBC, dbc);
    }
}

// "DSN=...;UID=...;PWD=..." of the values that are not blank.
AnsiString ConnectString(const AnsiString& dataSource, const AnsiString& userID, const AnsiString& password)
{
    AnsiString connectString;
    auto append = [&](const char* key, const AnsiString& value) {
        const AnsiString v = Trim(value);
        if (v.empty())
            return;
        if (!connectString.empty())
            connectString += ";";
        connectString += key + QuoteConnectValue(v);
    };
    append("DSN=", dataSource);
    append("UID=", userID);
    append("PWD=", password);
    return connectString;
}

// Connects dbc: through the host's connect string and the driver's completion when the link has
// OnGetConnectString, else with the data source, user and password. The user cancelling the
// driver's dialog aborts silently.
void ConnectDataSource(TMOdbcLink* link, SQLHDBC dbc, const AnsiString& userID, const AnsiString& password)
{
    const AnsiString& dsn = link->DataSourceName();
    AnsiString connectString = ConnectString(dsn, userID, password);
    SQLRETURN rc = SQL_SUCCESS;
    if (link->OnGetConnectString) {
        TMOdbcConnectOption option = mocoNoPrompt;
        void* parent = nullptr;
        link->OnGetConnectString(link, connectString, dsn, userID, password, option, parent);
        SQLCHAR out[2048] = {};
        SQLSMALLINT outLength = 0;
        rc = SQLDriverConnect(dbc, SQLHWND(parent), (SQLCHAR*)connectString.c_str(),
                              SQLSMALLINT(std::min<size_t>(connectString.size(), 32767)), out, sizeof out,
                              &outLength, Completion(int(option)));
        if (rc == SQL_NO_DATA)
            Abort(); // the user cancelled the driver's dialog
    } else {
        rc = SQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQLSMALLINT(dsn.size()), (SQLCHAR*)userID.c_str(),
                        SQLSMALLINT(userID.size()), (SQLCHAR*)password.c_str(), SQLSMALLINT(password.size()));
    }
    if (!Ok(rc))
        EMOdbcError::GenerateOdbcDriverErrors(407, rc, SQL_HANDLE_DBC, dbc);
}

// PostgreSQL's text holds no NUL, and psqlODBC ends a parameter text at one whatever length it
// is given, without an error. SQLite stores such a text whole, but its driver gives back only
// the part before the NUL (as the length too, bound or read as data, as text or as bytes), so
// no query could read it again.
bool DatabaseEndsTextAtNul(SQLHDBC dbc)
{
    SQLCHAR name[128] = {};
    SQLSMALLINT length = 0;
    if (!Ok(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length)))
        return false;
    const AnsiString dbms(reinterpret_cast<char*>(name));
    return dbms.find("PostgreSQL") != AnsiString::npos || dbms.find("SQLite") != AnsiString::npos;
}

// Goes through every result of an executed statement (rc: the execution's return code); a failed
// one raises 412. With `info`, the driver's messages and the affected row counts go there.
void ReadAllResults(TMOdbcLink* link, SQLHSTMT st, SQLRETURN rc, TStrings* info)
{
    bool counted = false;
    for (;;) {
        if (!Ok(rc) && rc != SQL_NO_DATA)
            EMOdbcError::GenerateOdbcDriverErrors(412, rc, SQL_HANDLE_STMT, st);
        if (info) {
            if (rc == SQL_SUCCESS_WITH_INFO)
                link->DoRecordDriverInfo(st, info);
            SQLLEN count = 0;
            if (Ok(SQLRowCount(st, &count)) && count > 0) {
                info->Add(AnsiString(std::to_string(long(count))) + " row(s) affected");
                counted = true;
            }
        }
        if (rc == SQL_NO_DATA)
            break;
        rc = SQLMoreResults(st);
    }
    if (info && !counted)
        info->Add("0 row(s) affected");
}

} // namespace

TMOdbcQueryOptions TMOdbcQueryPeers::OptionsOf(TKMQuery* query)
{
    if (!query || !Options)
        return TMOdbcQueryOptions {};
    return Options(query);
}

// --- TMOdbcLink --------------------------------------------------------------------------------

TMOdbcLink::TMOdbcLink(TComponent* owner) : TMCustomDBLink(owner) { }

TMOdbcLink::~TMOdbcLink()
{
    BeforeDestruction();
    // The disconnect has ended any transaction; a hold left by a refused wait goes with the gate,
    // whichever thread destroys the link.
    FTransactionHold.Drop();
    FGate.reset();
}

void* TMOdbcLink::HEnv()
{
    std::lock_guard<std::mutex> lock(GEnvLock);
    return GHEnv;
}

int TMOdbcLink::EnvUsageCount()
{
    std::lock_guard<std::mutex> lock(GEnvLock);
    return GEnvUsageCount;
}

void TMOdbcLink::SetDataSourceName(const AnsiString& value)
{
    if (!Connected())
        FDataSourceName = value;
}

void TMOdbcLink::SetBulkParArrayLen(int value) { FBulkParArrayLen = std::clamp(value, 1, 4096); }

void TMOdbcLink::SetODBC3Compatibility(bool value)
{
    if (!Connected())
        FODBC3Compatibility = value;
}

void TMOdbcLink::SetConnectionTimeout(int value) { FConnectionTimeout = std::clamp(value, 0, 86400); }

void TMOdbcLink::SetQueryTimeout(int value) { FQueryTimeout = std::clamp(value, 0, 86400); }

void TMOdbcLink::SetODBCOracle11FetchScrollProblem(bool value)
{
    if (!Connected())
        FODBCOracle11FetchScrollProblem = value;
}

TMCustomResultSet* TMOdbcLink::CreateResultSet(TKMQuery* query) { return new TMOdbcResultSet(this, query); }

TMCustomSQLUpdate* TMOdbcLink::CreateSQLUpdate(TMUpdate* update, int rows)
{
    return new TMOdbcSQLUpdate(this, update, std::clamp(std::min(rows, FBulkParArrayLen), 1, 4096));
}

void TMOdbcLink::SyncInit()
{
    if (!FGate)
        FGate = std::make_unique<TMOdbcSynchronizer>();
}

void TMOdbcLink::DoConnect(const AnsiString& userID, const AnsiString& password)
{
    TMOdbcGateHold change = Hold(TMOdbcHold::ConnectionChange);
    FInTransaction = false;
    TScopeFail disconnect([&] { DoDisconnect(); });
    {
        std::lock_guard<std::mutex> lock(GEnvLock);
        AllocSharedEnvironment(FODBC3Compatibility);
        ++GEnvUsageCount;
        FUsesEnv = true;
    }

    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, GHEnv, &dbc);
    if (!Ok(rc))
        EMOdbcError::GenerateOdbcDriverErrors(403, rc, SQL_HANDLE_ENV, GHEnv);
    FHDbc = dbc;
    SetConnectionOptions(dbc, FConnectionTimeout);
    ConnectDataSource(this, dbc, userID, password);
    FTextEndsAtNul = DatabaseEndsTextAtNul(dbc);
}

void TMOdbcLink::ChangeConnection(const std::function<void()>& change)
{
    TMOdbcGateHold hold = Hold(TMOdbcHold::ConnectionChange);
    change();
}

uint32_t TMOdbcLink::GetTransactionThread()
{
    if (!FInTransaction)
        return 0;
    return FGate ? FGate->TransactionHolder() : TMCustomDBLink::GetTransactionThread();
}

void TMOdbcLink::StatementOpened(TMOdbcLinkStatement* holder)
{
    std::lock_guard<std::mutex> lock(FOpenStatementsLock);
    FOpenStatements.push_back(holder);
}

void TMOdbcLink::StatementFreed(TMOdbcLinkStatement* holder)
{
    std::lock_guard<std::mutex> lock(FOpenStatementsLock);
    FOpenStatements.erase(std::remove(FOpenStatements.begin(), FOpenStatements.end(), holder),
                          FOpenStatements.end());
}

void TMOdbcLink::DoDisconnect()
{
    try {
        TMOdbcGateHold change = Hold(TMOdbcHold::ConnectionChange);
        // What is still open belongs to queries that other threads opened (the disconnecting
        // thread has closed its own) and to prepared batches of any thread; no other thread is
        // inside a call now, so none of them uses its statement while it goes, and a holder
        // going away waits for the list.
        {
            std::lock_guard<std::mutex> lock(FOpenStatementsLock);
            for (TMOdbcLinkStatement* holder : FOpenStatements)
                holder->FreeStatementOfClosedLink();
            FOpenStatements.clear();
        }
        if (FHDbc) {
            // Only the thread whose transaction runs disconnects while it runs.
            if (FInTransaction) {
                FInTransaction = false;
                EndTransactionInDriver(SQL_ROLLBACK);
                FTransactionHold.Leave();
            }
            SQLDisconnect(FHDbc);
            SQLFreeHandle(SQL_HANDLE_DBC, FHDbc);
            FHDbc = nullptr;
        }
        FInTransaction = false;
        std::lock_guard<std::mutex> lock(GEnvLock);
        if (FUsesEnv && GHEnv) {
            FUsesEnv = false;
            if (--GEnvUsageCount <= 0) {
                SQLFreeHandle(SQL_HANDLE_ENV, GHEnv);
                GHEnv = SQL_NULL_HENV;
                GEnvUsageCount = 0;
            }
        }
    } catch (...) {
        // disconnecting reports nothing
    }
}

void TMOdbcLink::DoStartTransaction()
{
    // The transaction hold stays until commit or rollback. Another thread's transaction is
    // waited for here; without a gate nothing waits.
    TMOdbcGateHold transaction = Hold(TMOdbcHold::Transaction);
    if (FInTransaction)
        throw EMDataError::Create(392, "");
    if (!FHDbc) // disconnected while this thread waited
        throw EMDataError::Create(391, "");
    {
        TMOdbcGateHold call = Hold(TMOdbcHold::Call);
        SQLRETURN rc = SQLSetConnectAttr(FHDbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQLULEN(SQL_AUTOCOMMIT_OFF)), 0);
        if (!Ok(rc))
            EMOdbcError::GenerateOdbcDriverErrors(408, rc, SQL_HANDLE_DBC, FHDbc);
        FInTransaction = true;
    }
    FTransactionHold = std::move(transaction);
}

void TMOdbcLink::EndTransactionInDriver(int16_t completion)
{
    SQLEndTran(SQL_HANDLE_DBC, FHDbc, completion);
    SQLSetConnectAttr(FHDbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQLULEN(SQL_AUTOCOMMIT_ON)), 0);
}

void TMOdbcLink::DoCommit()
{
    // A wait for the call that fails leaves the transaction running; once the call is held, the
    // transaction ends on every path, its hold left after the call's (declared first, it is
    // left last).
    TMOdbcGateHold transaction;
    TMOdbcGateHold call = Hold(TMOdbcHold::Call);
    transaction = std::move(FTransactionHold);
    FInTransaction = false;
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, FHDbc, SQL_COMMIT);
    if (!Ok(rc)) {
        // Once the diagnostics are read, the transaction is left for good.
        TScopeFail rollBack([&] { EndTransactionInDriver(SQL_ROLLBACK); });
        EMOdbcError::GenerateOdbcDriverErrors(409, rc, SQL_HANDLE_DBC, FHDbc);
    }
    SQLSetConnectAttr(FHDbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQLULEN(SQL_AUTOCOMMIT_ON)), 0);
}

void TMOdbcLink::DoRollback()
{
    TMOdbcGateHold transaction; // left after the call's, as in DoCommit
    TMOdbcGateHold call = Hold(TMOdbcHold::Call);
    transaction = std::move(FTransactionHold);
    FInTransaction = false;
    EndTransactionInDriver(SQL_ROLLBACK);
}

void TMOdbcLink::DoExecSQL(const AnsiString& text, TMParams* params)
{
    TMCustomParamDef::ResetParamDefinitions(params);
    TMCustomParamBuf::ResetParamBuffers(params);

    TKMQuery* query = params ? params->GetOwnerQuery() : nullptr;
    const TMOdbcQueryOptions options = TMOdbcQueryPeers::OptionsOf(query);
    TJuvListOfIntegers used(16);
    AnsiString sql = text;
    if (params) {
        params->UnbindParamsFromValueFields();
        params->AdjustToQueryText(text, &used, sql, false);
        params->BindParamsWithValueFields(&used, options.ValueDataSet);
    }
    const TMParamGetLongDataEvent& handler = options.OnParamGetLongData;
    if (OEMConversion)
        sql = TxTools(sql).ToOEM();

    TScopeExit resetBuffers([&] { TMCustomParamBuf::ResetParamBuffers(params); });
    OdbcResolveParamDefs(params, this, &used, options.TypeTable);

    TMOdbcGateHold statement = Hold(TMOdbcHold::Statement);
    if (!FHDbc) // disconnected by another thread before the gate let this one in
        throw EMDataError::Create(391, "");
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, FHDbc, &st);
    if (!Ok(rc))
        EMOdbcError::GenerateOdbcDriverErrors(410, rc, SQL_HANDLE_DBC, FHDbc);
    TScopeExit freeStatement([st] { SQLFreeHandle(SQL_HANDLE_STMT, st); });
    OdbcCreateParamBuffers(params, &used, 1, bool(handler), FTextEndsAtNul);
    OdbcBindParamBuffers(params, &used, st);
    OdbcCopyParamRow(params, 0);

    rc = SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
    while (rc == SQL_NEED_DATA)
        rc = OdbcPutLongData(params, st, handler);

    const bool record = query && options.RecordDriverInfo && TMOdbcQueryPeers::GetDriverInfo;
    TStrings* info = record ? TMOdbcQueryPeers::GetDriverInfo(query) : nullptr;
    ReadAllResults(this, st, rc, info);
}

void TMOdbcLink::DoRecordDriverInfo(void* statement, TStrings* lines)
{
    if (!lines)
        return;
    TMOdbcGateHold call = Hold(TMOdbcHold::Call);
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[512] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(SQL_HANDLE_STMT, statement, record, state, &native, message, sizeof message,
                                     &length);
        if (rc != SQL_SUCCESS)
            break;
        lines->Add("[" + AnsiString(reinterpret_cast<char*>(state)) + "/" + std::to_string(long(native)) + "] "
                   + AnsiString(reinterpret_cast<char*>(message)));
    }
}
