#include "lib/odbc/MOdbcUpd.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MDtError.h"
#include "lib/foundation/Uodbcerr.h"
#include "lib/odbc/JwUpdate.h"
#include "lib/odbc/Juvodbc.h"
#include "lib/odbc/OdbcCalls_p.h"
#include "platform/rtl/RtlScope.h"

static_assert(sizeof(SQLULEN) == sizeof(unsigned long), "ParamsProcessed must hold a SQLULEN");
static_assert(sizeof(SQLUSMALLINT) == sizeof(uint16_t));

namespace {

using odbc_detail::Ok;

} // namespace

TMOdbcSQLUpdate::TMOdbcSQLUpdate(TMOdbcLink* link, TMUpdate* update, int rows)
    : TMCustomSQLUpdate(update)
    , FLink(link)
    , FUsed(16)
    , FArraySize(std::clamp(rows, 1, MaxArraySize))
{
}

TMOdbcSQLUpdate::~TMOdbcSQLUpdate() { BeforeDestruction(); }

void TMOdbcSQLUpdate::DoCreateArrays(const AnsiString& text, TMParams* params)
{
    // Definitions and buffers of an earlier statement (or of a batch that failed to start)
    // must not survive into this one.
    TMCustomParamBuf::ResetParamBuffers(params);
    TMCustomParamDef::ResetParamDefinitions(params);
    FUsed.Clear();
    FStatementText = text;
    if (params)
        params->AdjustToQueryText(text, &FUsed, FStatementText, false);
    if (FLink->OEMConversion)
        FStatementText = TxTools(FStatementText).ToOEM();
    TMUpdate* update = Update();
    OdbcResolveParamDefs(params, FLink, &FUsed, update ? update->TypeTable() : AnsiString());
    // No long-data handler: a long-data parameter cannot go into an array (450).
    OdbcCreateParamBuffers(params, &FUsed, FArraySize, false, FLink->TextEndsAtNul());
}

void TMOdbcSQLUpdate::DoDestroyArrays(TMParams* params)
{
    TMCustomParamBuf::ResetParamBuffers(params);
    TMCustomParamDef::ResetParamDefinitions(params);
    FStatementText.clear();
    FUsed.Clear();
}

void TMOdbcSQLUpdate::DoPrepare(TMParams* params)
{
    if (params) {
        TMUpdate* update = Update();
        params->BindParamsWithValueFields(&FUsed, update ? update->ValueDataSet : nullptr);
    }
    // Outside its thread's own transaction the batch waits for another thread's to end, as a
    // statement does; a transaction that would take it in waits for it meanwhile.
    TMOdbcGateHold write = FLink->Hold(TMOdbcHold::Write);
    if (!FLink->HDbc()) // disconnected by another thread
        throw EMDataError::Create(391, "");
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, FLink->HDbc(), &st);
    if (!Ok(rc))
        EMOdbcError::GenerateOdbcDriverErrors(461, rc, SQL_HANDLE_DBC, FLink->HDbc());
    {
        TScopeFail freeStatement([st] { SQLFreeHandle(SQL_HANDLE_STMT, st); });
        if (FArraySize > 1) {
            auto set = [st](SQLINTEGER attribute, SQLPOINTER value, int code) {
                SQLRETURN r = SQLSetStmtAttr(st, attribute, value, 0);
                if (!Ok(r))
                    EMOdbcError::GenerateOdbcDriverErrors(code, r, SQL_HANDLE_STMT, st);
            };
            set(SQL_ATTR_PARAM_BIND_TYPE, SQLPOINTER(SQLULEN(SQL_PARAM_BIND_BY_COLUMN)), 481);
            set(SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(FArraySize)), 482);
            set(SQL_ATTR_PARAM_STATUS_PTR, SQLPOINTER(FParamStatus), 483);
            set(SQL_ATTR_PARAMS_PROCESSED_PTR, SQLPOINTER(&FParamsProcessed), 484);
        }
        rc = SQLPrepare(st, (SQLCHAR*)FStatementText.c_str(), SQL_NTS);
        if (!Ok(rc))
            EMOdbcError::GenerateOdbcDriverErrors(463, rc, SQL_HANDLE_STMT, st);
        OdbcBindParamBuffers(params, &FUsed, st);
    }
    FStatement = st;
    FLinkClosed = false;
    FLink->StatementOpened(this);
}

void TMOdbcSQLUpdate::FreeStatementOfClosedLink()
{
    // The batch's own thread reads FStatement outside the call gate, so it stays as it is here;
    // the flag, read inside the gate, tells that thread the handle is gone.
    SQLFreeHandle(SQL_HANDLE_STMT, FStatement);
    FLinkClosed = true;
}

void TMOdbcSQLUpdate::DoAddRow(TMParams* params, int row) { OdbcCopyParamRow(params, row); }

void TMOdbcSQLUpdate::DoFetchRows(TMParams* params, int count)
{
    TMOdbcGateHold write = FLink->Hold(TMOdbcHold::Write);
    if (FLinkClosed) {
        FStatement = nullptr;
        TMUpdate* update = Update();
        RaiseLinkGone(update ? update->Name() : AnsiString(), update ? update->SQLText() : AnsiString(), true);
    }
    SQLHSTMT st = FStatement;
    if (FArraySize == 1) {
        count = 1;
    } else {
        count = std::clamp(count, 1, FArraySize);
        SQLRETURN rc = SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(count)), 0);
        if (!Ok(rc))
            EMOdbcError::GenerateOdbcDriverErrors(464, rc, SQL_HANDLE_STMT, st);
    }
    std::fill_n(FParamStatus, count, uint16_t(0));
    SQLRETURN rc = SQLExecute(st);
    // A one-row statement sends a text too long for its element at execution.
    while (rc == SQL_NEED_DATA)
        rc = OdbcPutLongData(params, st, nullptr);
    if (!Ok(rc) && rc != SQL_NO_DATA)
        EMOdbcError::GenerateOdbcDriverErrors(465, rc, SQL_HANDLE_STMT, st);
    if (FArraySize > 1 && (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA)) {
        for (int i = 0; i < count; ++i) {
            // Diagnostics are read only after SQL_SUCCESS_WITH_INFO; SQL_NO_DATA has none.
            if (FParamStatus[i] == SQL_PARAM_ERROR)
                EMOdbcError::GenerateOdbcDriverErrors(466, rc, SQL_HANDLE_STMT, st);
            if (FParamStatus[i] == SQL_PARAM_UNUSED)
                EMOdbcError::GenerateOdbcDriverErrors(467, rc, SQL_HANDLE_STMT, st);
        }
    }
}

void TMOdbcSQLUpdate::DoUnPrepare(TMParams* params)
{
    if (FStatement) {
        // When another thread keeps the calls for the whole wait, the statement is left to the
        // driver, which frees it with the connection, and the disconnect forgets it first (it
        // reads FStatement while the list is locked).
        TScopeFail forget([&] {
            FLink->StatementFreed(this);
            FStatement = nullptr;
        });
        TMOdbcGateHold call = FLink->Hold(TMOdbcHold::Call);
        // A statement that went with the connection is no longer the driver's to free.
        if (!FLinkClosed) {
            SQLFreeHandle(SQL_HANDLE_STMT, FStatement);
            FLink->StatementFreed(this);
        }
        FStatement = nullptr;
    }
    if (params)
        params->UnbindParamsFromValueFields();
}
