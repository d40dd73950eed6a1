/*
 * Finds the SQL type, size and scale of statement parameters by asking the database about the
 * columns their type fields name. OdbcResolveParamDefs groups the used parameters by table and
 * passes the still undefined ones of a table to OdbcDescribeTableParams. That function takes the
 * link's write hold, allocates a statement and describes the columns either through the ODBC
 * catalog or through a select that is executed but not fetched from. Both ways end in MatchColumn,
 * which attaches the definitions.
 */
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/foundation/MDtError.h"
#include "lib/foundation/Uodbcerr.h"
#include "lib/odbc/Juvodbc.h"
#include "lib/odbc/MOdbcFDt.h"
#include "lib/odbc/OdbcCalls_p.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

// Callers go on after it as if the ODBC call had succeeded, so it must leave by an exception.
[[noreturn]] void Fail(int code, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h)
{
    EMOdbcError::GenerateOdbcDriverErrors(code, rc, type, h);
}

using odbc_detail::Ok;

// Takes an unsigned char because the test for 0x80 and above, which lets non-ASCII letters
// through, could not hold for a signed one.
bool IsBareIdentifierChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
        || c == '#' || c == '@' || c >= 0x80;
}

// Whether `name` is an identifier (dotted parts, each bare or quoted with "", `` or []) and so
// cannot change what the describing select does.
bool IsIdentifier(const AnsiString& name)
{
    if (name.empty())
        return false;
    // i stands at the start of a part on each turn. For dbo."My Table" the bare part ends at 3,
    // the dot moves i to 4, the closing quote is found at 13, and i = 14 equals the size, so the
    // name is accepted.
    size_t i = 0;
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : char(c);
            size_t end = name.find(close, i + 1);
            // An unclosed or empty quoted part is refused. A doubled quote is not read as an
            // escape: in "a""b" the part ends at the second quote, and the third is then refused
            // because it is not a dot.
            if (end == AnsiString::npos || end == i + 1)
                return false;
            for (size_t k = i + 1; k < end; ++k)
                if (static_cast<unsigned char>(name[k]) < 0x20)
                    return false;
            i = end + 1;
        } else {
            size_t start = i;
            while (i < name.size() && IsBareIdentifierChar(static_cast<unsigned char>(name[i])))
                ++i;
            // Nothing was consumed: a space, a leading dot or an empty middle part, as in a..b.
            if (i == start)
                return false;
        }
        if (i == name.size())
            return true;
        if (name[i] != '.')
            return false;
        ++i;
        // A trailing dot is refused here, which also keeps name[i] in range on the next turn.
        if (i == name.size())
            return false;
    }
}

// Gives every parameter of the set whose type field names column `column` its definition.
void MatchColumn(TMParams* params, const std::vector<int>& set, const AnsiString& column, int16_t sqlType,
                 int32_t columnSize, int16_t digits)
{
    // A type field may be written in backticks while the driver reports the bare column name.
    const AnsiString quoted = "`" + column + "`";
    // The loop does not stop at the first match, since several parameters can name one column, as
    // the two ends of a range do.
    for (int index : set) {
        TMParam* p = params->GetParams(index);
        const AnsiString field = Trim(p->TypeField());
        if (AnsiSameText(field, column) || AnsiSameText(field, quoted)) {
            auto def = std::make_unique<TMOdbcParamDef>(p, digits, columnSize, sqlType);
            def.release()->AssignDefToParam();
        }
    }
}

void DescribeBySelect(TMParams* params, TMOdbcLink* link, const std::vector<int>& set, const AnsiString& table,
                      SQLHSTMT st, bool& hasColumns)
{
    // The statement is freed before these go out of scope; no row is ever fetched into them.
    SQLUSMALLINT rowStatus[20] = {};
    alignas(8) uint8_t rowStatus2[80] = {};
    SQLULEN rowsFetched = 0;
    SQLPOINTER status = link->ODBCOracle11FetchScrollProblem() ? SQLPOINTER(rowStatus2) : SQLPOINTER(rowStatus);
    SQLRETURN rc = SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status, 0);
    if (!Ok(rc))
        Fail(473, rc, SQL_HANDLE_STMT, st);
    rc = SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched, 0);
    if (!Ok(rc))
        Fail(474, rc, SQL_HANDLE_STMT, st);
    rc = SQLSetStmtAttr(st, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQLULEN(SQL_CURSOR_FORWARD_ONLY)), 0);
    if (!Ok(rc))
        Fail(475, rc, SQL_HANDLE_STMT, st);
    rc = SQLSetStmtAttr(st, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQLULEN(SQL_CONCUR_READ_ONLY)), 0);
    if (!Ok(rc))
        Fail(476, rc, SQL_HANDLE_STMT, st);

    // Table and field names are pasted into the statement text, as identifiers cannot be bound as
    // parameters, so they are checked before any text is built.
    if (!IsIdentifier(table))
        throw EMOdbcError::Create(451, 0);
    std::vector<AnsiString> names;
    for (int index : set) {
        const AnsiString field = Trim(params->GetParams(index)->TypeField());
        if (!IsIdentifier(field))
            throw EMOdbcError::Create(452, 0);
        // A column named by several parameters is selected once, whatever its case; MatchColumn
        // still serves them all.
        bool seen = false;
        for (const AnsiString& n : names)
            seen = seen || AnsiSameText(n, field);
        if (!seen)
            names.push_back(field);
    }
    // For fields id and name of table t with the top 0 method, the lines are "select top 0",
    // "id,", "name" and "from t". A method that is neither top 0 nor limit 0 leaves the select
    // without a row limit.
    AnsiString text = "select ";
    if (link->ParamDefMethod == pardefmetSelectTop0)
        text += "top 0";
    text += "\r\n ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += ",\r\n ";
        text += names[i];
    }
    text += "\r\nfrom " + table + "\r\n";
    if (link->ParamDefMethod == pardefmetSelectLimit0)
        text += "limit 0\r\n";

    rc = SQLExecDirect(st, (SQLCHAR*)text.c_str(), SQL_NTS);
    // SQL_NO_DATA is no failure here: the column descriptions are wanted, not rows.
    if (!Ok(rc) && rc != SQL_NO_DATA)
        Fail(454, rc, SQL_HANDLE_STMT, st);
    SQLSMALLINT count = 0;
    rc = SQLNumResultCols(st, &count);
    if (!Ok(rc))
        Fail(455, rc, SQL_HANDLE_STMT, st);
    // Without this, a count of -1 would become 65535 in the unsigned loop bound below.
    if (count < 0)
        count = 0;
    // Tells the caller's cleanup that a cursor is open and has to be closed.
    hasColumns = count > 0;
    for (SQLUSMALLINT j = 1; j <= SQLUSMALLINT(count); ++j) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        rc = SQLDescribeCol(st, j, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        if (!Ok(rc))
            Fail(456, rc, SQL_HANDLE_STMT, st);
        MatchColumn(params, set, AnsiString(reinterpret_cast<char*>(name)), type, int32_t(size), digits);
    }
}

void DescribeByCatalog(TMParams* params, const std::vector<int>& set, const AnsiString& table, SQLHSTMT st)
{
    // Makes SQLColumns take the table name as an identifier and not as a search pattern, in which
    // the underscore of ORDER_ITEMS would match any character.
    SQLRETURN rc = SQLSetStmtAttr(st, SQL_ATTR_METADATA_ID, SQLPOINTER(SQLULEN(SQL_TRUE)), 0);
    if (!Ok(rc))
        Fail(491, rc, SQL_HANDLE_STMT, st);
    rc = SQLColumns(st, nullptr, 0, nullptr, 0, (SQLCHAR*)table.c_str(), SQL_NTS, nullptr, 0);
    if (!Ok(rc))
        Fail(495, rc, SQL_HANDLE_STMT, st);
    SQLCHAR name[256] = {};
    SQLSMALLINT type = 0, digits = 0;
    SQLINTEGER size = 0;
    SQLLEN ind[4] = {};
    // The positions are those ODBC fixes for the SQLColumns result: 4 is the column name, 5 the
    // data type, 7 the column size and 9 the decimal digits.
    SQLBindCol(st, 4, SQL_C_CHAR, name, sizeof name, &ind[0]);
    SQLBindCol(st, 5, SQL_C_SSHORT, &type, 0, &ind[1]);
    SQLBindCol(st, 7, SQL_C_SLONG, &size, 0, &ind[2]);
    SQLBindCol(st, 9, SQL_C_SSHORT, &digits, 0, &ind[3]);
    for (;;) {
        // For a null column SQLFetch sets only the indicator and leaves the buffer alone, so
        // without the reset a null size would repeat that of the row before.
        name[0] = 0;
        type = 0;
        size = 0;
        digits = 0;
        rc = SQLFetch(st);
        if (rc == SQL_NO_DATA)
            break;
        if (!Ok(rc))
            Fail(496, rc, SQL_HANDLE_STMT, st);
        // A null DECIMAL_DIGITS (types without a scale) leaves 0.
        MatchColumn(params, set, AnsiString(reinterpret_cast<char*>(name)), type, size,
                    ind[3] == SQL_NULL_DATA ? int16_t(0) : digits);
    }
}

} // namespace

void OdbcDescribeTableParams(TMParams* params, TMOdbcLink* link, TJuvSetOfIntegers* indexes,
                             const AnsiString& table)
{
    if (!params || !link || !indexes)
        return;
    std::vector<int> set;
    for (int i = 0; i < indexes->GetCount(); ++i)
        set.push_back(indexes->GetValues(i));

    // The lookup's statement may fail (a type field the table lacks), and a statement failing
    // inside another thread's transaction may end it (psqlODBC set to roll back the whole
    // transaction on an error): outside its own transaction the thread waits for another's.
    TMOdbcGateHold write = link->Hold(TMOdbcHold::Write);
    // Another thread may have closed the link since the statement checked it.
    if (!link->HDbc())
        throw EMDataError::Create(391, "");
    SQLHSTMT st = SQL_NULL_HSTMT;
    bool hasColumns = false;
    const bool catalog = link->ParamDefMethod == pardefmetSQLColumns;
    // Declared after the write hold, so it runs before the hold is released, also when a describe
    // step throws. SQLCloseCursor is an error without an open cursor, hence the condition.
    TScopeExit release([&] {
        if (st) {
            if (catalog || hasColumns)
                SQLCloseCursor(st);
            SQLFreeHandle(SQL_HANDLE_STMT, st);
        }
    });
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, link->HDbc(), &st);
    if (!Ok(rc)) {
        // Keeps the cleanup from freeing a handle that was not allocated; the error is read from
        // the connection for the same reason.
        st = SQL_NULL_HSTMT;
        Fail(453, rc, SQL_HANDLE_DBC, link->HDbc());
    }
    if (catalog)
        DescribeByCatalog(params, set, table, st);
    else
        DescribeBySelect(params, link, set, table, st, hasColumns);
}

void OdbcResolveParamDefs(TMParams* params, TMOdbcLink* link, TJuvListOfIntegers* used,
                          const AnsiString& defaultTable)
{
    if (!params || !used)
        return;
    // The distinct used indexes, ascending, each with its table.
    std::vector<int> all;
    for (int i = 0; i < used->GetCount(); ++i)
        all.push_back(used->GetValues(i));
    // Sorting brings duplicates together for unique: 3, 1, 3 becomes 1, 3.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());

    struct TEntry {
        int Index;
        AnsiString Table;
    };
    std::vector<TEntry> entries;
    // Positions in entries of the first parameter of each table. Entries (1, A), (2, B), (4, a)
    // give 0 and 1, as table names are compared without case.
    std::vector<size_t> representatives;
    for (int index : all) {
        TMParam* p = params->GetParams(index);
        AnsiString table = Trim(p->TypeTable());
        if (table.empty())
            table = Trim(defaultTable);
        // A missing table or field name throws before any table is described, even for a parameter
        // that already has its definition.
        if (table.empty())
            throw EMOdbcError::Create(451, 0);
        if (Trim(p->TypeField()).empty())
            throw EMOdbcError::Create(452, 0);
        bool known = false;
        for (const TEntry& e : entries)
            known = known || AnsiCompareText(e.Table, table) == 0;
        if (!known)
            representatives.push_back(entries.size());
        entries.push_back({ index, table });
    }
    for (size_t r : representatives) {
        TJuvSetOfIntegers set(16);
        // Starting at r loses nothing, since no earlier entry has this table. Parameters that
        // already have a definition keep it.
        for (size_t k = r; k < entries.size(); ++k)
            if (!params->GetParams(entries[k].Index)->ParamDef()
                && AnsiCompareText(entries[k].Table, entries[r].Table) == 0)
                set.Add(entries[k].Index);
        // With no parameter left to define, the round trip is saved, and DescribeBySelect is not
        // asked to build a select without columns. A parameter whose column is not found stays
        // undefined without an error here; OdbcCreateParamBuffers later throws 457 for it.
        if (!set.GetIsEmpty())
            OdbcDescribeTableParams(params, link, &set, entries[r].Table);
    }
}
