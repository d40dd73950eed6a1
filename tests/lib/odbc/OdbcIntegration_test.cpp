// The query, the link and the batch update over real ODBC drivers: SQLite (always) and
// PostgreSQL through psqlODBC (when TAVREL_ODBC_PG_CONNECT names a server). Each case creates its
// own uniquely named tables and drops them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <unistd.h>
#include <vector>

#include "tests/lib/odbc/OdbcTestDb.h"
#include "tests/lib/odbc/TestWatchdog.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/MDtError.h"
#include "lib/foundation/Uodbcerr.h"
#include "lib/odbc/Juvodbc.h"
#include "lib/odbc/JwUpdate.h"
#include "lib/odbc/Kmquery.h"
#include "lib/odbc/MOdbcUpd.h"
#include "platform/rtl/RtlDateTime.h"

namespace {

const char* const kBackends[] = { "SQLite", "PostgreSQL" };
constexpr int kRows = 45; // three blocks of fetched rows, the last one partial

// The code of the library error `f` raises, 0 when none.
int ErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMOdbcError& e) {
        return e.GetErrorCode();
    } catch (const EMDataError& e) {
        return e.GetErrorCode();
    }
    return 0;
}

std::string LongText(int length)
{
    std::string s;
    for (int i = 0; i < length; ++i)
        s += char('a' + i % 26);
    return s;
}

TDateTime RowDate(int id) { return EncodeDate(2024, 2, 1 + id % 28); }

// Connects a link of the library to one of the backends and keeps the tables a case creates.
class OdbcBackendFixture : public testing::Test {
protected:
    // Empty when connected, else why the case skips.
    std::string Connect(const std::string& backend)
    {
        if (backend == "SQLite") {
            FSqlite = std::make_unique<OdbcTestDb>();
            if (!FSqlite->Error().empty())
                return FSqlite->Error();
            FConnect = FSqlite->ConnectString();
        } else {
            FConnect = backend == "PostgreSQLAnsi" ? OdbcTestDb::PgAnsiConnectString() : OdbcTestDb::PgConnectString();
            if (FConnect.empty())
                return "TAVREL_ODBC_PG_CONNECT is not set (eval \"$(bash scripts/start-postgres.sh)\" sets it)";
            // The same server through psqlODBC's ANSI driver, where its handling of text differs.
            const std::string unicode = "{PostgreSQL Unicode}";
            if (backend == "PostgreSQLAnsi" && FConnect.find(unicode) != std::string::npos)
                FConnect.replace(FConnect.find(unicode), unicode.size(), "{PostgreSQL ANSI}");
        }
        ConnectLink(link);
        return "";
    }

    void ConnectLink(TMOdbcLink& l)
    {
        const std::string cs = FConnect;
        l.OnGetConnectString = [cs](TMOdbcLink*, AnsiString& s, auto&, auto&, auto&, auto&, auto&) { s = cs; };
        l.Open();
    }

    void TearDown() override
    {
        if (!link.Connected())
            return;
        link.Rollback();
        for (const std::string& t : FTables) {
            try {
                link.ExecSQL("drop table " + t, nullptr);
            } catch (...) {
                ADD_FAILURE() << "cannot drop " << t;
            }
        }
    }

    // Creates a table of a name no other case (or process) uses.
    std::string NewTable(const std::string& columns)
    {
        static int counter = 0;
        const std::string name = "ti_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        link.ExecSQL("create table " + name + " (" + columns + ")", nullptr);
        FTables.push_back(name);
        return name;
    }

    // Rows 0..kRows-1 of every type the cases read; a few values are null on purpose.
    std::string NewFilledTable()
    {
        const std::string t = NewTable("ID integer primary key, NAZWA varchar(40), CENA numeric(10,2), "
                                       "ILOSC double precision, DATA timestamp, DZIEN date, OPIS text");
        std::string sql = "insert into " + t + " values ";
        for (int id = 0; id < kRows; ++id) {
            char date[40];
            std::snprintf(date, sizeof date, "'2024-02-%02d", 1 + id % 28);
            const std::string name = id % 10 == 7 ? "null" : "'n" + std::to_string(id) + "'";
            const std::string price = id % 10 == 3 ? "null" : std::to_string(id) + ".25";
            const std::string text = id == 1 ? "'" + LongText(1000) + "'" : id == 2 ? "null" : "'o" + std::to_string(id) + "'";
            sql += (id ? ", (" : "(") + std::to_string(id) + ", " + name + ", " + price + ", " + std::to_string(id)
                   + ".5, " + date + " 13:45:10', " + date + "', " + text + ")";
        }
        link.ExecSQL(sql, nullptr);
        return t;
    }

    // The number of rows of `table` as the given link sees them.
    static int CountRows(TMOdbcLink& l, const std::string& table)
    {
        TKMQuery q(nullptr);
        q.SetLink(&l);
        q.SQL()->SetText("select count(*) as N from " + table);
        q.Open();
        return q.FieldByName("N")->GetAsInteger();
    }

    // "ID:NAZWA" of every row of `table` in ID order, read through a streaming query.
    std::vector<std::string> Rows(const std::string& table)
    {
        std::vector<std::string> out;
        TKMQuery q(nullptr);
        q.SetLink(&link);
        q.SQL()->SetText("select ID, NAZWA from " + table + " order by ID");
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            out.push_back(q.FieldByName("ID")->GetAsString() + ":"
                          + (q.FieldByName("NAZWA")->GetIsNull() ? "<null>" : q.FieldByName("NAZWA")->GetAsString()));
        return out;
    }

    // A cached query over the empty `table` with `count` appended rows: ID 1, 2, ..., NAZWA "r" + ID.
    void AppendRows(TKMQuery& q, const std::string& table, int count)
    {
        q.SetLink(&link);
        q.SetCachedUpdates(true);
        q.SQL()->SetText("select ID, NAZWA from " + table + " where ID < 0");
        q.Open();
        for (int id = 1; id <= count; ++id) {
            q.Append();
            q.FieldByName("ID")->SetAsInteger(id);
            q.FieldByName("NAZWA")->SetAsString("r" + std::to_string(id));
        }
    }

    // A batch insert into `table` through `writer`, `rows` to a batch, and a handler of `q` that
    // writes each change through it.
    static void WriteThrough(TKMQuery& q, TMUpdate& upd, TMOdbcLink& writer, const std::string& table, int rows)
    {
        upd.SetLink(&writer);
        upd.SetTypeTable(table);
        upd.SetBulkRowsetSize(rows);
        upd.SQL()->SetText("insert into " + table + " (ID, NAZWA) values (:ID, :NAZWA)");
        upd.ParamByName("ID")->SetNull();
        upd.ParamByName("NAZWA")->SetNull();
        q.OnUpdateRecord = [&upd](TKMQuery* s, TMUpdateKind, TMUpdateResult&, bool&) {
            upd.ParamByName("ID")->SetAsInteger(s->FieldByName("ID")->GetAsInteger());
            upd.ParamByName("NAZWA")->SetAsString(s->FieldByName("NAZWA")->GetAsString());
            upd.ExecSQL();
        };
    }

    std::string FConnect;
    std::unique_ptr<OdbcTestDb> FSqlite; // outlives the link: the file goes after the connection
    TMOdbcLink link { nullptr };
    std::vector<std::string> FTables;
};

class QueryOverOdbc : public OdbcBackendFixture, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        const std::string skip = Connect(GetParam());
        if (!skip.empty())
            ODBC_SKIP_OR_FAIL(skip);
    }
};

std::string BackendName(const testing::TestParamInfo<const char*>& info) { return info.param; }

} // namespace

TEST_P(QueryOverOdbc, NamedParametersSelectRowsWithTypedValues)
{
    const std::string t = NewFilledTable();
    TKMQuery q(nullptr);
    q.SetLink(&link);
    q.SQL()->SetText("select ID, NAZWA, CENA, ILOSC, DATA, DZIEN from " + t + " where ID between :OD and :DO order by ID");
    ASSERT_EQ(q.GetParamCount(), 2);
    // Parameters take their driver types from table columns: the query's table, the named field.
    q.SetTypeTable(t);
    q.ParamByName("OD")->SetTypeField("ID");
    q.ParamByName("DO")->SetTypeField("ID");
    q.ParamByName("OD")->SetAsInteger(3);
    q.ParamByName("DO")->SetAsInteger(29);
    q.Open();

    ASSERT_EQ(q.GetFieldCount(), 6);
    const TMFieldType types[] = { mftInteger, mftString, mftFloat, mftFloat, mftDateTime, mftDateTime };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(q.Fields()->GetFields(i)->DataType(), types[i]) << q.Fields()->GetFields(i)->FieldName();

    // Row ID 3: the price is null; the other columns are not.
    EXPECT_EQ(q.FieldByName("ID")->GetAsInteger(), 3);
    EXPECT_TRUE(q.FieldByName("CENA")->GetIsNull());
    EXPECT_EQ(q.FieldByName("CENA")->GetAsFloat(), 0.0);
    EXPECT_FALSE(q.FieldByName("NAZWA")->GetIsNull());

    q.SetPosition(1); // ID 4
    EXPECT_EQ(q.FieldByName("NAZWA")->GetAsString(), "n4");
    EXPECT_DOUBLE_EQ(q.FieldByName("CENA")->GetAsFloat(), 4.25);
    EXPECT_DOUBLE_EQ(q.FieldByName("ILOSC")->GetAsFloat(), 4.5);
    EXPECT_DOUBLE_EQ(q.FieldByName("DATA")->GetAsDateTime(), RowDate(4) + EncodeTime(13, 45, 10, 0));
    EXPECT_DOUBLE_EQ(q.FieldByName("DZIEN")->GetAsDateTime(), RowDate(4));

    q.SetPosition(24); // ID 27: past the first block, the name is null
    EXPECT_EQ(q.FieldByName("ID")->GetAsInteger(), 27);
    EXPECT_TRUE(q.FieldByName("NAZWA")->GetIsNull());
    EXPECT_EQ(q.FieldByName("NAZWA")->GetAsString(), "");
    EXPECT_EQ(q.GetCount(), 27);
    EXPECT_EQ(q.GetPosition(), 24);

    // Reopening runs the statement again with the new values; imported fields come back.
    q.Close();
    q.ParamByName("OD")->SetAsInteger(40);
    q.ParamByName("DO")->SetAsInteger(1000);
    q.Open();
    std::vector<int> ids;
    for (q.First(); !q.Eof(); q.Next())
        ids.push_back(q.FieldByName("ID")->GetAsInteger());
    EXPECT_EQ(ids, (std::vector<int> { 40, 41, 42, 43, 44 }));
    q.Close();

    // The driver stops at MaxRows; a statement without matching rows opens empty.
    q.SetMaxRows(10);
    q.ParamByName("OD")->SetAsInteger(0);
    q.Open();
    EXPECT_EQ(q.GetCount(), 10);
    q.Close();
    q.ParamByName("OD")->SetAsInteger(500);
    q.Open();
    EXPECT_TRUE(q.GetIsEmpty());
    EXPECT_EQ(q.GetPosition(), -1);
    EXPECT_EQ(q.GetCount(), 0);
}

TEST_P(QueryOverOdbc, LongTextReadsInPortionsOrCutInABoundColumn)
{
    const std::string t = NewFilledTable();
    TKMQuery q(nullptr);
    q.SetLink(&link);
    q.SQL()->SetText("select ID, OPIS from " + t + " where ID <= :ID order by ID");
    q.SetTypeTable(t);
    q.ParamByName("ID")->SetAsInteger(2);

    // A bound text column holds at most 255 characters: a longer value says it was cut, naming
    // the column.
    q.Open();
    EXPECT_EQ(q.FieldByName("OPIS")->GetAsString(), "o0");
    try {
        q.SetPosition(1);
        q.FieldByName("OPIS")->GetAsString();
        ADD_FAILURE() << "a cut text was read";
    } catch (const EMOdbcError& e) {
        EXPECT_EQ(e.GetErrorCode(), 468);
        EXPECT_TRUE(TMField::IsTheSameName(e.GetArgument(), "OPIS")) << e.GetArgument(); // PostgreSQL: "opis"
    }
    q.Close();

    q.SetForwardOnly(true);
    q.SetLongDataColumnCount(1);
    q.Open();
    ASSERT_EQ(q.GetFieldCount(), 1); // the long column is not offered as a field
    auto readAll = [&](bool& isNull) {
        std::string text;
        unsigned char buf[100];
        bool null = false;
        int got = 0;
        int left = 0;
        int portions = 0;
        while (q.ReadLongDataPortion(buf, null, got, sizeof buf, false, 0, &left)) {
            EXPECT_LE(got, 99);
            EXPECT_EQ(buf[got], 0);
            text.append(reinterpret_cast<const char*>(buf), size_t(got));
            ++portions;
        }
        EXPECT_LE(portions, 11);
        isNull = null;
        return text;
    };
    bool isNull = true;
    EXPECT_EQ(readAll(isNull), "o0");
    EXPECT_FALSE(isNull);
    q.Next();
    EXPECT_EQ(q.FieldByName("ID")->GetAsInteger(), 1);
    EXPECT_EQ(readAll(isNull), LongText(1000));
    q.Next();
    EXPECT_EQ(readAll(isNull), "");
    EXPECT_TRUE(isNull);

    unsigned char small[1];
    bool null = false;
    int got = 0;
    EXPECT_EQ(ErrorCode([&] { q.ReadLongDataPortion(small, null, got, 1, false, 0, nullptr); }), 445);
    EXPECT_EQ(ErrorCode([&] { q.ReadLongDataPortion(small, null, got, 1, true, 1, nullptr); }), 446);
    q.Close();
    EXPECT_EQ(ErrorCode([&] { q.ReadLongDataPortion(small, null, got, 1, true, 0, nullptr); }), 341);
}

TEST_P(QueryOverOdbc, TransactionIsSeenByAnotherConnectionOnlyAfterCommit)
{
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(40)");
    link.ExecSQL("insert into " + t + " values (1, 'a')", nullptr);
    TMOdbcLink other(nullptr);
    ConnectLink(other);

    link.StartTransaction();
    EXPECT_TRUE(link.InTransaction());
    link.ExecSQL("insert into " + t + " values (2, 'b')", nullptr);
    EXPECT_EQ(CountRows(link, t), 2); // its own connection sees the change
    EXPECT_EQ(CountRows(other, t), 1);
    link.Rollback();
    EXPECT_FALSE(link.InTransaction());
    EXPECT_EQ(CountRows(link, t), 1);
    EXPECT_EQ(CountRows(other, t), 1);

    link.StartTransaction();
    EXPECT_EQ(ErrorCode([&] { link.StartTransaction(); }), 392);
    TKMQuery cmd(nullptr);
    cmd.SetLink(&link);
    cmd.SetTypeTable(t);
    cmd.SQL()->SetText("insert into " + t + " (ID, NAZWA) values (:ID, :NAZWA)");
    cmd.ParamByName("ID")->SetAsInteger(3);
    cmd.ParamByName("NAZWA")->SetAsString("c");
    cmd.ExecSQL();
    EXPECT_EQ(CountRows(other, t), 1);
    link.Commit();
    EXPECT_FALSE(link.InTransaction());
    EXPECT_EQ(CountRows(other, t), 2);
    EXPECT_EQ(ErrorCode([&] { link.Commit(); }), 393);

    // Outside a transaction every statement commits at once.
    link.ExecSQL("delete from " + t + " where ID = 1", nullptr);
    EXPECT_EQ(CountRows(other, t), 1);
    EXPECT_EQ(Rows(t), (std::vector<std::string> { "3:c" }));
}

TEST_P(QueryOverOdbc, CachedChangesReachTheTableThroughTheUpdateHandler)
{
    const std::string t = NewFilledTable();
    TKMQuery q(nullptr);
    q.SetLink(&link);
    q.SetCachedUpdates(true);
    q.SQL()->SetText("select ID, NAZWA, DZIEN from " + t + " where ID < 5 order by ID");
    q.Open();
    EXPECT_FALSE(q.GetReadOnly());

    q.SetPosition(1);
    q.FieldByName("NAZWA")->SetAsString("zmiana");
    q.SetPosition(2);
    q.Delete();
    q.Append();
    q.FieldByName("ID")->SetAsInteger(100);
    q.FieldByName("NAZWA")->SetAsString("nowy");
    q.FieldByName("DZIEN")->SetAsDateTime(EncodeDate(2023, 12, 31));
    EXPECT_EQ(q.GetUpdatesCount(), 3);
    EXPECT_EQ(q.GetCount(), 5);

    TKMQuery cmd(nullptr);
    cmd.SetLink(&link);
    cmd.SetTypeTable(t);
    std::vector<int> kinds;
    q.OnUpdateRecord = [&](TKMQuery* s, TMUpdateKind kind, TMUpdateResult&, bool&) {
        kinds.push_back(kind);
        switch (kind) {
        case mukModify:
            cmd.SQL()->SetText("update " + t + " set NAZWA = :NAZWA where ID = :ID");
            break;
        case mukDelete:
            cmd.SQL()->SetText("delete from " + t + " where ID = :ID");
            break;
        case mukInsert:
            cmd.SQL()->SetText("insert into " + t + " (ID, NAZWA, DZIEN) values (:ID, :NAZWA, :DZIEN)");
            cmd.ParamByName("DZIEN")->SetAsDateTime(s->FieldByName("DZIEN")->GetAsDateTime());
            break;
        }
        // A deleted or modified row names its database row by its previous key; a deleted row's
        // current values are gone.
        TMField* id = s->FieldByName("ID");
        cmd.ParamByName("ID")->SetAsInteger(kind == mukInsert ? id->GetAsInteger() : id->GetPreviousInteger());
        if (TMParam* name = cmd.FindParam("NAZWA"))
            name->SetAsString(s->FieldByName("NAZWA")->GetAsString());
        cmd.ExecSQL();
    };
    link.StartTransaction();
    q.ApplyUpdates(1); // deletions, modifications, insertions
    link.Commit();
    EXPECT_EQ(kinds, (std::vector<int> { mukDelete, mukModify, mukInsert }));
    EXPECT_EQ(q.GetUpdatesCount(), 0);
    q.Close();

    q.SetCachedUpdates(false);
    q.SQL()->SetText("select ID, NAZWA, DZIEN from " + t + " where ID < 5 or ID = 100 order by ID");
    q.Open();
    std::vector<std::string> rows;
    for (q.First(); !q.Eof(); q.Next())
        rows.push_back(q.FieldByName("ID")->GetAsString() + ":" + q.FieldByName("NAZWA")->GetAsString());
    EXPECT_EQ(rows, (std::vector<std::string> { "0:n0", "1:zmiana", "3:n3", "4:n4", "100:nowy" }));
    q.Last();
    EXPECT_DOUBLE_EQ(q.FieldByName("DZIEN")->GetAsDateTime(), EncodeDate(2023, 12, 31));
}

// A cached query that loads every row lets go of the result set's rows behind it; rows copied
// after a switch to delayed loading still come from the result set, while the walk goes on and
// when one of them is changed and undone.
TEST_P(QueryOverOdbc, CachedRowsStayReadableWhileTheResultSetLetsRowsGo)
{
    constexpr int rows = 300; // chunks of 1, 2, 4 and 8 blocks of 20 rows
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(20)");
    std::string sql = "insert into " + t + " values ";
    for (int id = 0; id < rows; ++id)
        sql += (id ? ", (" : "(") + std::to_string(id) + ", 'n" + std::to_string(id) + "')";
    link.ExecSQL(sql, nullptr);
    TKMQuery q(nullptr);
    q.SetLink(&link);
    q.SetCachedUpdates(true);
    q.SetDelayLoad(false);
    q.SQL()->SetText("select ID, NAZWA from " + t + " order by ID");
    q.Open();
    q.SetPosition(30);
    q.SetDelayLoad(true);
    q.SetPosition(rows - 2);
    q.SetPosition(45); // copied with delayed loading, its values not read yet
    q.FieldByName("NAZWA")->SetAsString("x");
    EXPECT_EQ(q.FieldByName("NAZWA")->GetPreviousString(), "n45");
    EXPECT_EQ(q.FieldByName("ID")->GetAsInteger(), 45);
    int id = 0;
    for (q.First(); !q.Eof(); q.Next(), ++id) {
        ASSERT_EQ(q.FieldByName("ID")->GetAsInteger(), id);
        ASSERT_EQ(q.FieldByName("NAZWA")->GetAsString(), id == 45 ? "x" : "n" + std::to_string(id));
    }
    EXPECT_EQ(id, rows);
    q.UndoUpdates(0);
    q.SetPosition(45);
    EXPECT_EQ(q.FieldByName("NAZWA")->GetAsString(), "n45");
    q.SetPosition(3);
    EXPECT_EQ(q.FieldByName("NAZWA")->GetAsString(), "n3");
}

TEST_P(QueryOverOdbc, BatchUpdateSendsParameterArrays)
{
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(40), CENA numeric(10,2), DATA timestamp");
    TMUpdate upd(nullptr);
    upd.SetLink(&link);
    upd.SetTypeTable(t);
    upd.SetBulkRowsetSize(3);
    upd.SQL()->SetText("insert into " + t + " (ID, NAZWA, CENA, DATA) values (:ID, :NAZWA, :CENA, :DATA)");
    for (const char* name : { "ID", "NAZWA", "CENA", "DATA" })
        upd.ParamByName(name)->SetNull();
    auto add = [&](int id) {
        upd.ParamByName("ID")->SetAsInteger(id);
        if (id == 5)
            upd.ParamByName("NAZWA")->SetNull();
        else
            upd.ParamByName("NAZWA")->SetAsString("b" + std::to_string(id));
        upd.ParamByName("CENA")->SetAsFloat(id + 0.5);
        upd.ParamByName("DATA")->SetAsDateTime(RowDate(id) + EncodeTime(8, 30, 0, 0));
        upd.ExecSQL();
    };

    upd.BeginUpdate();
    auto* batch = dynamic_cast<TMOdbcSQLUpdate*>(upd.SQLUpdate());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->ArraySize(), 3);
    for (int id = 1; id <= 7; ++id) {
        add(id);
        EXPECT_EQ(CountRows(link, t), id / 3 * 3) << id;
    }
    EXPECT_EQ(batch->ParamsProcessed(), 3u);
    upd.Fetch();
    EXPECT_EQ(CountRows(link, t), 7);

    // A duplicate key inside an array fails the execution; the batch stays usable. Both drivers
    // fail the execution as a whole (no per-row status): SQLite keeps the rows before the failing
    // one, PostgreSQL none of the array; nothing is retried.
    add(20);
    add(1);
    const int code = ErrorCode([&] { add(21); });
    EXPECT_TRUE(code == 465 || code == 466) << code;
    ASSERT_NE(upd.SQLUpdate(), nullptr);
    EXPECT_EQ(upd.SQLUpdate()->RowsPending(), 0);
    add(30);
    upd.Fetch();
    upd.EndUpdate();

    std::vector<std::string> rows = Rows(t);
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 7),
              (std::vector<std::string> { "1:b1", "2:b2", "3:b3", "4:b4", "5:<null>", "6:b6", "7:b7" }));
    EXPECT_EQ(rows.back(), "30:b30");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "21:b21"), 0);

    TKMQuery q(nullptr);
    q.SetLink(&link);
    q.SQL()->SetText("select CENA, DATA from " + t + " where ID = 4");
    q.Open();
    EXPECT_DOUBLE_EQ(q.FieldByName("CENA")->GetAsFloat(), 4.5);
    EXPECT_DOUBLE_EQ(q.FieldByName("DATA")->GetAsDateTime(), RowDate(4) + EncodeTime(8, 30, 0, 0));
}

// --- values stored and read whole -------------------------------------------------------------

namespace {

// "code:argument" of the library error `f` raises ("code" alone for an ODBC error that names
// nothing), "" when none.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMDataError& e) {
        return std::to_string(e.GetErrorCode()) + ":" + e.GetArgument();
    } catch (const EMOdbcError& e) {
        return std::to_string(e.GetErrorCode()) + (e.GetArgument().empty() ? "" : ":" + e.GetArgument());
    }
    return "";
}

// A number text with "." as the decimal point, whatever the locale.
double Double(const std::string& text)
{
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// The kinds of query that read values: streaming forward only, streaming that keeps its rows,
// and cached.
struct QueryMode {
    const char* Name;
    bool ForwardOnly;
    bool Cached;
};
const QueryMode kQueryModes[] = { { "ForwardOnly", true, false }, { "Keep", false, false }, { "Cached", false, true } };

class ValuesOverOdbc : public QueryOverOdbc {
protected:
    // Inserts one row (ID, V) through a batch update of `arrayRows`-row arrays; V takes the type
    // of the table's column V and its value from `set`.
    void Insert(const std::string& table, int id, const std::function<void(TMParam*)>& set, int arrayRows = 1)
    {
        TMUpdate upd(nullptr);
        upd.SetLink(&link);
        upd.SetTypeTable(table);
        upd.SetBulkRowsetSize(arrayRows);
        upd.SQL()->SetText("insert into " + table + " (ID, V) values (:ID, :V)");
        upd.ParamByName("ID")->SetAsInteger(id);
        upd.ParamByName("V")->SetNull();
        upd.BeginUpdate();
        try {
            set(upd.ParamByName("V"));
            upd.ExecSQL();
            upd.Fetch();
        } catch (...) {
            try {
                upd.EndUpdate();
            } catch (...) {
            }
            throw;
        }
        upd.EndUpdate();
    }

    // The one value of `select <expression> as R from table where ID = id`, as text.
    std::string Select(const std::string& table, const std::string& expression, int id)
    {
        TKMQuery q(nullptr);
        q.SetLink(&link);
        q.SQL()->SetText("select " + expression + " as R from " + table + " where ID = " + std::to_string(id));
        q.Open();
        return q.FieldByName("R")->GetAsString();
    }

    void OpenInMode(TKMQuery& q, const QueryMode& m, const std::string& sql)
    {
        q.SetLink(&link);
        q.SetForwardOnly(m.ForwardOnly);
        q.SetCachedUpdates(m.Cached);
        q.SQL()->SetText(sql);
        q.Open();
    }

    TDateTime SelectDateTime(const std::string& table, int id)
    {
        TKMQuery q(nullptr);
        q.SetLink(&link);
        q.SQL()->SetText("select V from " + table + " where ID = " + std::to_string(id));
        q.Open();
        return q.FieldByName("V")->GetAsDateTime();
    }
};

TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return ComposeDateTime(EncodeDate(y, mo, d), EncodeTime(h, mi, s, ms));
}

} // namespace

// The catalogue's timestamp size (3 on SQLite) does not cut the seconds; values before
// 1899-12-30 keep their time of day both ways.
TEST_P(ValuesOverOdbc, DateTimesStoreWholeAndReadBackTheSame)
{
    const std::string t = NewTable("ID integer primary key, V timestamp");
    const struct { const char* label; TDateTime value; int arrayRows; } cases[] = {
        { "SecondsAndMilliseconds", At(2024, 5, 6, 12, 34, 56, 789), 1 },
        { "InAnArray", At(2024, 5, 6, 23, 59, 59, 1), 3 },
        { "Before1899WithTime", At(1850, 3, 1, 10, 0, 0, 0), 1 },
        { "DayBeforeDayZero", At(1899, 12, 29, 18, 30, 15, 250), 1 },
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Insert(t, ++id, [&](TMParam* p) { p->SetAsDateTime(c.value); }, c.arrayRows);
        EXPECT_DOUBLE_EQ(SelectDateTime(t, id), c.value);
    }
    link.ExecSQL("insert into " + t + " values (100, '1850-03-01 10:00:00')", nullptr);
    EXPECT_DOUBLE_EQ(SelectDateTime(t, 100), At(1850, 3, 1, 10, 0, 0, 0));

    // A date-time no timestamp can carry is refused by name, not stored as zeros.
    for (TDateTime v : { EncodeDate(1, 1, 1) - 1, EncodeDate(9999, 12, 31) + 1 })
        EXPECT_EQ(ErrorOf([&] { Insert(t, ++id, [&](TMParam* p) { p->SetAsDateTime(v); }); }), "372:V") << v;
    EXPECT_EQ(CountRows(link, t), 5);

    // A time of day keeps its seconds and milliseconds, a date its day, both ways.
    const struct { const char* type; TDateTime value; const char* storedEnd; } others[] = {
        { "time", EncodeTime(12, 34, 56, 789), "12:34:56.789" }, { "date", EncodeDate(2024, 5, 6), "2024-05-06" } };
    for (const auto& c : others) {
        SCOPED_TRACE(c.type);
        const std::string u = NewTable(std::string("ID integer primary key, V ") + c.type);
        Insert(u, 1, [&](TMParam* p) { p->SetAsDateTime(c.value); });
        const std::string stored = Select(u, "cast(V as varchar(30))", 1);
        EXPECT_NE(stored.find(c.storedEnd), std::string::npos) << stored;
        EXPECT_DOUBLE_EQ(SelectDateTime(u, 1), c.value);
    }
}

// A bigint goes through 64 bits: written and read whole, or refused when it cannot be held.
TEST_P(ValuesOverOdbc, BigintStoresWholeOrRaises)
{
    const std::string t = NewTable("ID integer primary key, V bigint");
    const struct { const char* label; std::function<void(TMParam*)> set; const char* stored; } cases[] = {
        { "Integer", [](TMParam* p) { p->SetAsInteger(-7); }, "-7" },
        { "PastInt32", [](TMParam* p) { p->SetAsExtended(9e9L); }, "9000000000" },
        { "NearInt64End", [](TMParam* p) { p->SetAsExtended(-9.2e18L); }, "-9200000000000000000" },
        { "TextPastInt32", [](TMParam* p) { p->SetAsString("9000000000"); }, "9000000000" },
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Insert(t, ++id, c.set);
        EXPECT_EQ(Select(t, "cast(V as varchar(30))", id), c.stored);
    }
    EXPECT_EQ(ErrorOf([&] { Insert(t, 10, [](TMParam* p) { p->SetAsExtended(1e19L); }); }), "351:V");

}

// A bigint column is an extended field, whose 64-bit mantissa holds every bigint: it reads whole
// as text and as extended (and so as a 64-bit integer) in every kind of query; read as a 32-bit
// integer a value outside its range raises.
TEST_P(ValuesOverOdbc, BigintReadsWholeInEveryQueryMode)
{
    const std::string t = NewTable("ID integer primary key, V bigint");
    link.ExecSQL("insert into " + t + " values (1, -7), (2, 9000000000), (3, 9223372036854775807), "
                 "(4, -9223372036854775808)", nullptr);
    const int64_t expected[] = { -7, 9000000000, INT64_MAX, INT64_MIN };
    for (const QueryMode& m : kQueryModes) {
        SCOPED_TRACE(m.Name);
        TKMQuery q(nullptr);
        OpenInMode(q, m, "select V from " + t + " order by ID");
        for (int64_t v : expected) {
            ASSERT_FALSE(q.Eof());
            const TMField* f = q.FieldByName("V");
            EXPECT_EQ(f->GetAsString(), std::to_string(v));
            EXPECT_EQ(f->GetAsExtended(), (long double)v);
            EXPECT_EQ(int64_t(f->GetAsExtended()), v);
            if (v == -7) {
                EXPECT_EQ(f->GetAsInteger(), -7);
            } else {
                EXPECT_NE(ErrorOf([&] { f->GetAsInteger(); }), "");
            }
            q.Next();
        }
        EXPECT_TRUE(q.Eof());
    }

    // A cached query's own integer field over the column takes what an int holds, or says it
    // cannot, instead of the range's end.
    TKMQuery q(nullptr);
    TMField* own = q.Fields()->Add();
    own->SetName("V");
    own->SetType(mftInteger);
    OpenInMode(q, { "Cached", false, true }, "select V from " + t + " order by ID");
    EXPECT_EQ(own->GetAsInteger(), -7);
    EXPECT_EQ(ErrorOf([&] {
        q.Next();
        own->GetAsInteger();
    }).substr(0, 4), "468:");
}

// Numeric and decimal values set or read as text go digit for digit; set as a number they are
// converted once; a value the column cannot hold raises by name. (SQLite's catalogue makes every
// numeric column a double: there the text gives the double nearest to it.)
TEST_P(ValuesOverOdbc, NumericTextGoesDigitForDigit)
{
    const bool sqlite = std::string(GetParam()) == "SQLite";
    const std::string t = NewTable("ID integer primary key, V numeric(38,10)");
    const struct { const char* label; const char* text; const char* stored; } cases[] = {
        { "PastLongDouble", "12345678901234567890.1234567890", "12345678901234567890.1234567890" },
        { "Maximum", "9999999999999999999999999999.9999999999", "9999999999999999999999999999.9999999999" },
        { "Minimum", "-9999999999999999999999999999.9999999999", "-9999999999999999999999999999.9999999999" },
        { "DecimalComma", " 12,5 ", "12.5000000000" },
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Insert(t, ++id, [&](TMParam* p) { p->SetAsString(c.text); });
        if (!sqlite) {
            EXPECT_EQ(Select(t, "cast(V as varchar(60))", id), c.stored);
        }
        for (const QueryMode& m : kQueryModes) {
            TKMQuery q(nullptr);
            OpenInMode(q, m, "select V from " + t + " where ID = " + std::to_string(id));
            if (sqlite) {
                EXPECT_NEAR(q.FieldByName("V")->GetAsFloat() / Double(c.stored), 1, 1e-14) << m.Name;
            } else {
                EXPECT_EQ(q.FieldByName("V")->GetAsString(), c.stored) << m.Name;
            }
        }
    }

    // As a number: converted once, with the column's decimals.
    const std::string u = NewTable("ID integer primary key, V numeric(10,2)");
    Insert(u, 1, [](TMParam* p) { p->SetAsExtended(2.5L); });
    Insert(u, 2, [](TMParam* p) { p->SetAsFloat(12345678.91); });
    Insert(u, 3, [](TMParam* p) { p->SetAsInteger(-42); });
    Insert(u, 4, [](TMParam* p) { p->SetAsString("1e3"); });
    const char* const stored[] = { "2.5", "12345678.91", "-42", "1000" };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Double(Select(u, "cast(V as varchar(30))", k + 1)), Double(stored[k])) << stored[k];
    EXPECT_EQ(ErrorOf([&] { Insert(u, 9, [](TMParam* p) { p->SetAsString("12x"); }); }), "353:V");
    // More digits than the column holds: refused by name, nothing stored.
    if (!sqlite) {
        EXPECT_EQ(ErrorOf([&] { Insert(u, 9, [](TMParam* p) { p->SetAsString("123456789.5"); }); }), "468:V");
        EXPECT_EQ(ErrorOf([&] { Insert(u, 9, [](TMParam* p) { p->SetAsExtended(1e30L); }); }), "468:V");
    }
    EXPECT_EQ(CountRows(link, u), 4);
}

// Cached changes of bigint and wide numeric values go back whole through a batch update that
// takes its values from the query's fields.
TEST_P(ValuesOverOdbc, CachedChangesOfWholeValuesApplyWhole)
{
    const bool sqlite = std::string(GetParam()) == "SQLite";
    const std::string t = NewTable("ID integer primary key, B bigint, N numeric(38,10)");
    link.ExecSQL("insert into " + t + " values (1, 1, 1), (2, 2, 2)", nullptr);
    TKMQuery q(nullptr);
    q.SetLink(&link);
    q.SetCachedUpdates(true);
    q.SQL()->SetText("select ID, B, N from " + t + " order by ID");
    q.Open();
    const char* const bigints[] = { "9000000000", "-9223372036854775808" };
    const char* const numerics[] = { "12345678901234567890.1234567890", "-9999999999999999999999999999.9999999999" };
    for (int r = 0; r < 2; ++r) {
        q.SetPosition(r);
        q.FieldByName("B")->SetAsExtended((long double)std::stoll(bigints[r]));
        q.FieldByName("N")->SetAsString(numerics[r]);
    }
    TMUpdate upd(nullptr);
    upd.SetLink(&link);
    upd.SetTypeTable(t);
    upd.ValueDataSet = &q;
    upd.SetBulkRowsetSize(2);
    upd.SQL()->SetText("update " + t + " set B = :B, N = :N where ID = :ID");
    for (const char* name : { "B", "N", "ID" })
        upd.ParamByName(name)->SetNull(); // input parameters, their values from the query's fields
    upd.BeginUpdate();
    q.OnUpdateRecord = [&](TKMQuery*, TMUpdateKind, TMUpdateResult&, bool&) { upd.ExecSQL(); };
    q.ApplyUpdates(0);
    upd.Fetch();
    upd.EndUpdate();
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Select(t, "cast(B as varchar(30))", r + 1), bigints[r]);
        if (!sqlite) {
            EXPECT_EQ(Select(t, "cast(N as varchar(60))", r + 1), numerics[r]);
        }
    }
}

// A value the driver cannot give whole raises 468 at the read of the value, in every query
// mode, and again at the next read; the test for null before it answers as it would alone, though
// it now reads the value too. SQLite keeps a text longer than its column and its driver cuts it
// to the bound size; PostgreSQL refuses to store it.
TEST_P(ValuesOverOdbc, CutTextRaisesAtItsValueNotAtItsNullTest)
{
    if (std::string(GetParam()) != "SQLite")
        GTEST_SKIP() << "the text cannot be stored";
    const std::string t = NewTable("ID integer primary key, V varchar(5)");
    link.ExecSQL("insert into " + t + " (ID, V) values (1, 'abcdefghij')", nullptr);
    for (const QueryMode& m : kQueryModes) {
        SCOPED_TRACE(m.Name);
        TKMQuery q(nullptr);
        const std::string opened = ErrorOf([&] { OpenInMode(q, m, "select ID, V from " + t); });
        ASSERT_EQ(opened, "");
        TMField* v = q.FieldByName("V");
        EXPECT_EQ(ErrorOf([&] { EXPECT_FALSE(v->GetIsNull()); }), "");
        EXPECT_EQ(ErrorOf([&] { (void)v->GetAsString(); }), "468:V");
        EXPECT_EQ(ErrorOf([&] { (void)v->GetAsString(); }), "468:V");
        EXPECT_EQ(q.FieldByName("ID")->GetAsInteger(), 1);
    }
}

// A text holding a NUL goes whole or not at all: PostgreSQL's text holds no NUL and psqlODBC
// would end the text there without an error; SQLite stores it whole but its driver reads back
// only the part before the NUL. So every way a parameter goes (a batch of one row or an array, a
// query's statement, a cached change applied through a batch bound to the query's fields) either
// reads back whole through a query or raises by name and stores nothing.
TEST_P(ValuesOverOdbc, TextWithNulReadsBackWholeOrIsRefusedByName)
{
    const std::string t = NewTable("ID integer primary key, V varchar(20)");
    const std::string text("a\0b", 3);
    auto statement = [&](int id) {
        TKMQuery cmd(nullptr);
        cmd.SetLink(&link);
        cmd.SetTypeTable(t);
        cmd.SQL()->SetText("insert into " + t + " (ID, V) values (:ID, :V)");
        cmd.ParamByName("ID")->SetAsInteger(id);
        cmd.ParamByName("V")->SetAsString(text);
        cmd.ExecSQL();
    };
    auto cachedChange = [&](int id) {
        TKMQuery q(nullptr);
        OpenInMode(q, kQueryModes[2], "select ID, V from " + t + " where ID < 0");
        TMUpdate upd(nullptr);
        upd.SetLink(&link);
        upd.SetTypeTable(t);
        upd.SQL()->SetText("insert into " + t + " (ID, V) values (:ID, :V)");
        upd.ParamByName("ID")->SetAsInteger(0); // typed, so not a macro; the values come from q
        upd.ParamByName("V")->SetAsString("");
        upd.ValueDataSet = &q;
        q.OnUpdateRecord = [&](TKMQuery*, TMUpdateKind, TMUpdateResult&, bool&) { upd.ExecSQL(); };
        q.Append();
        q.FieldByName("ID")->SetAsInteger(id);
        q.FieldByName("V")->SetAsString(text);
        q.ApplyUpdates(0);
    };
    const struct {
        const char* Path;
        std::function<void(int)> Store;
    } paths[] = {
        { "BatchOfOne", [&](int id) { Insert(t, id, [&](TMParam* p) { p->SetAsString(text); }); } },
        { "Array", [&](int id) { Insert(t, id, [&](TMParam* p) { p->SetAsString(text); }, 3); } },
        { "Statement", statement },
        { "CachedChange", cachedChange },
    };
    int id = 0;
    for (const auto& path : paths) {
        SCOPED_TRACE(path.Path);
        ++id;
        const std::string error = ErrorOf([&] { path.Store(id); });
        if (error.empty()) {
            for (const QueryMode& m : kQueryModes) {
                TKMQuery q(nullptr);
                OpenInMode(q, m, "select V from " + t + " where ID = " + std::to_string(id));
                EXPECT_EQ(q.FieldByName("V")->GetAsString(), text) << m.Name;
            }
        } else {
            EXPECT_EQ(error, "353:V");
            EXPECT_EQ(CountRows(link, t + " where ID = " + std::to_string(id)), 0);
        }
    }
    // The link goes on: a text without a NUL is stored.
    Insert(t, 100, [](TMParam* p) { p->SetAsString("ab"); }, 3);
    EXPECT_EQ(Select(t, "V", 100), "ab");
}

// An integer parameter set from a number outside its range raises by name instead of storing
// the range's end.
TEST_P(ValuesOverOdbc, IntegerFromOutOfRangeNumberRaises)
{
    const std::string t = NewTable("ID integer primary key, V integer");
    for (double v : { 5e9, -5e9 })
        EXPECT_EQ(ErrorOf([&] { Insert(t, 1, [&](TMParam* p) { p->SetAsFloat(v); }); }), "351:V") << v;
    Insert(t, 2, [](TMParam* p) { p->SetAsFloat(-2147483648.0); });
    EXPECT_EQ(Select(t, "V", 2), "-2147483648");
    EXPECT_EQ(CountRows(link, t), 1);
}

// A text longer than the bound element is sent whole in a one-row statement; an array cannot
// carry it and refuses it by name.
TEST_P(ValuesOverOdbc, LongTextIsSentWholeOrRefusedByName)
{
    const std::string t = NewTable("ID integer primary key, V varchar(300)");
    Insert(t, 1, [](TMParam* p) { p->SetAsString(LongText(300)); });
    EXPECT_EQ(Select(t, "length(V)", 1), "300");
    EXPECT_EQ(Select(t, "substr(V, 291, 10)", 1), LongText(300).substr(290));
    Insert(t, 2, [](TMParam* p) { p->SetAsString(LongText(255)); }, 3);
    EXPECT_EQ(Select(t, "V", 2), LongText(255));
    EXPECT_EQ(ErrorOf([&] { Insert(t, 3, [](TMParam* p) { p->SetAsString(LongText(256)); }, 3); }), "352:V");
    // SQLite's catalogue gives a text column the size 0: it takes 255 characters in an array.
    const std::string u = NewTable("ID integer primary key, V text");
    Insert(u, 1, [](TMParam* p) { p->SetAsString(LongText(255)); }, 3);
    EXPECT_EQ(Select(u, "V", 1), LongText(255));

    // 1 MB into varchar(300): SQLite keeps it all, PostgreSQL refuses it with its own text.
    const std::string big = LongText(1 << 20);
    if (std::string(GetParam()) == "SQLite") {
        Insert(t, 4, [&](TMParam* p) { p->SetAsString(big); });
        EXPECT_EQ(Select(t, "length(V)", 4), std::to_string(big.size()));
    } else {
        try {
            Insert(t, 4, [&](TMParam* p) { p->SetAsString(big); });
            ADD_FAILURE() << "a text longer than varchar(300) was stored";
        } catch (const EMOdbcError& e) {
            std::string states;
            for (const EMException* x = e.Inner.get(); x; x = x->Inner.get())
                if (auto* d = dynamic_cast<const EMOdbcDriverError*>(x))
                    states += d->GetSqlState() + " ";
            EXPECT_NE(states.find("22001"), std::string::npos) << states;
        }
    }
}

// A cached field holds what it was given and a value goes back as it reads: a bigint set as
// text keeps its 64 bits to the database; a numeric with a scale reads as its digits (with the
// decimal comma of every number field's text), and that text written back, through a handler
// that copies the fields' texts into its parameters or through parameters bound to the fields,
// stores the same value.
TEST_P(ValuesOverOdbc, CachedValuesGoBackAsTheyWereGiven)
{
    const bool sqlite = std::string(GetParam()) == "SQLite";
    const struct { const char* Bigint; const char* Numeric; const char* Text; const char* Stored; } rows[] = {
        { "9223372036854775807", "9999999999999.99", "9999999999999,99", "9999999999999.99" },
        { "-9223372036854775808", "-0.01", "-0,01", "-0.01" },
        { "9007199254740993", "12345678.9", "12345678,9", "12345678.90" },
    };
    const int n = int(std::size(rows));
    for (const char* path : { "TextThroughHandler", "ValueFields" }) {
        SCOPED_TRACE(path);
        const std::string t = NewTable("ID integer primary key, B bigint, N numeric(15,2)");
        for (int r = 0; r < n; ++r)
            link.ExecSQL("insert into " + t + " values (" + std::to_string(r) + ", 0, " + rows[r].Numeric + ")", nullptr);
        for (const QueryMode& m : kQueryModes) {
            TKMQuery q(nullptr);
            OpenInMode(q, m, "select N from " + t + " order by ID");
            for (int r = 0; r < n; ++r, q.Next()) {
                EXPECT_EQ(q.FieldByName("N")->GetAsString(), rows[r].Text) << m.Name;
                EXPECT_EQ(q.FieldByName("N")->GetAsFloat(), Double(rows[r].Numeric)) << m.Name;
            }
        }

        TKMQuery q(nullptr);
        OpenInMode(q, kQueryModes[2], "select ID, B, N from " + t + " order by ID");
        for (int r = 0; r < n; ++r) {
            q.SetPosition(r);
            q.FieldByName("B")->SetAsString(rows[r].Bigint);
            EXPECT_EQ(q.FieldByName("B")->GetAsString(), rows[r].Bigint);
            EXPECT_EQ(int64_t(q.FieldByName("B")->GetAsExtended()), std::stoll(rows[r].Bigint));
            q.FieldByName("N")->SetAsString(q.FieldByName("N")->GetAsString());
        }
        TMUpdate upd(nullptr);
        upd.SetLink(&link);
        upd.SetTypeTable(t);
        upd.SQL()->SetText("update " + t + " set B = :B, N = :N where ID = :ID");
        for (const char* name : { "B", "N", "ID" })
            upd.ParamByName(name)->SetNull();
        if (std::string(path) == "ValueFields") {
            upd.ValueDataSet = &q;
            q.OnUpdateRecord = [&](TKMQuery*, TMUpdateKind, TMUpdateResult&, bool&) { upd.ExecSQL(); };
        } else {
            q.OnUpdateRecord = [&](TKMQuery* s, TMUpdateKind, TMUpdateResult&, bool&) {
                for (const char* name : { "B", "N", "ID" })
                    upd.ParamByName(name)->SetAsString(s->FieldByName(name)->GetAsString());
                upd.ExecSQL();
            };
        }
        EXPECT_EQ(ErrorOf([&] { q.ApplyUpdates(0); }), "");
        EXPECT_EQ(q.GetUpdatesCount(), 0);
        for (int r = 0; r < n; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(Select(t, "cast(B as varchar(30))", r), rows[r].Bigint);
            if (sqlite) { // a double there
                EXPECT_EQ(Double(Select(t, "cast(N as varchar(30))", r)), Double(rows[r].Numeric));
            } else {
                EXPECT_EQ(Select(t, "cast(N as varchar(30))", r), rows[r].Stored);
            }
        }
    }
}

// Date-times keep their milliseconds as text: a timestamp's and a time's text shows them in
// every kind of query (and a value without them reads as before), and a date/time parameter set
// as text in the forms the drivers write stores that value; its own text read back from a query
// goes in again as the same value. A text finer than milliseconds or out of range raises.
TEST_P(ValuesOverOdbc, DateTimeTextsKeepTheirMilliseconds)
{
    const std::string t = NewTable("ID integer primary key, V timestamp, W time");
    link.ExecSQL("insert into " + t + " values (1, '2024-05-06 12:34:56.789', '12:34:56.789'), "
                 "(2, '2024-05-06 12:34:56', '12:34:56')", nullptr);
    for (const QueryMode& m : kQueryModes) {
        SCOPED_TRACE(m.Name);
        TKMQuery q(nullptr);
        OpenInMode(q, m, "select V, W from " + t + " order by ID");
        EXPECT_EQ(q.FieldByName("V")->GetAsString(), "2024-05-06 12:34:56.789");
        EXPECT_EQ(q.FieldByName("W")->GetAsString(), "1899-12-30 12:34:56.789");
        q.Next();
        EXPECT_EQ(q.FieldByName("V")->GetAsString(), "2024-05-06 12:34:56");
        EXPECT_EQ(q.FieldByName("W")->GetAsString(), "1899-12-30 12:34:56");
    }

    const struct { const char* type; const char* text; TDateTime value; } cases[] = {
        { "time", "12:34:56.789", EncodeTime(12, 34, 56, 789) },
        { "time", "1899-12-30 12:34:56.789", EncodeTime(12, 34, 56, 789) },
        { "time", "12:34:56", EncodeTime(12, 34, 56, 0) },
        { "date", "2024-05-06", EncodeDate(2024, 5, 6) },
        { "timestamp", "2024-05-06 12:34:56.789", At(2024, 5, 6, 12, 34, 56, 789) },
        { "timestamp", "2024-05-06 12:34:56.7", At(2024, 5, 6, 12, 34, 56, 700) },
        { "timestamp", "20240506123456789", At(2024, 5, 6, 12, 34, 56, 789) }, // the compressed form
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        const std::string u = NewTable(std::string("ID integer primary key, V ") + c.type);
        Insert(u, ++id, [&](TMParam* p) { p->SetAsString(c.text); });
        EXPECT_DOUBLE_EQ(SelectDateTime(u, id), c.value);
        // The field's own text goes in again as the same value.
        const std::string back = Select(u, "V", id);
        Insert(u, ++id, [&](TMParam* p) { p->SetAsString(back); });
        EXPECT_DOUBLE_EQ(SelectDateTime(u, id), c.value) << back;
    }
    const std::string u = NewTable("ID integer primary key, V time");
    for (const char* text : { "12:34:56.7891", "24:00:00", "12:34" })
        EXPECT_EQ(ErrorOf([&] { Insert(u, 1, [&](TMParam* p) { p->SetAsString(text); }); }), "372:V") << text;
    EXPECT_EQ(CountRows(link, u), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryOverOdbc, testing::ValuesIn(kBackends), BackendName);
const char* const kValueBackends[] = { "SQLite", "PostgreSQL", "PostgreSQLAnsi" };
INSTANTIATE_TEST_SUITE_P(Backends, ValuesOverOdbc, testing::ValuesIn(kValueBackends), BackendName);

// --- fetch and cache modes --------------------------------------------------------------------

namespace {

struct FetchMode {
    const char* Name;
    bool Cached;
    bool DelayLoad;
    bool ForwardOnly;
    bool MultiRow;
};

const FetchMode kModes[] = {
    { "Blocks", false, true, false, true },
    { "BlocksForwardOnly", false, true, true, true },
    { "SingleRows", false, true, false, false },
    { "SingleRowsForwardOnly", false, true, true, false },
    { "CachedDelayLoad", true, true, false, true },
    { "CachedLoadAtOnce", true, false, false, true },
    { "CachedForwardOnly", true, true, true, true },
};

// A case of a table run on each backend.
template <class Case>
class BackendCaseFixture : public OdbcBackendFixture,
                           public testing::WithParamInterface<std::tuple<const char*, Case>> {
protected:
    void SetUp() override
    {
        const std::string skip = Connect(std::get<0>(this->GetParam()));
        if (!skip.empty())
            ODBC_SKIP_OR_FAIL(skip);
    }
};

// "Backend_Case".
template <class Case> std::string BackendCaseName(const testing::TestParamInfo<std::tuple<const char*, Case>>& info)
{
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).Name;
}

class QueryModesOverOdbc : public BackendCaseFixture<FetchMode> {
protected:
    // The query reads through the link in the case's mode.
    void SetMode(TKMQuery& q)
    {
        const FetchMode& m = std::get<1>(GetParam());
        link.MultiRowFetching = m.MultiRow;
        q.SetLink(&link);
        q.SetCachedUpdates(m.Cached);
        q.SetDelayLoad(m.DelayLoad);
        q.SetForwardOnly(m.ForwardOnly);
    }
};

} // namespace

TEST_P(QueryModesOverOdbc, WalksEveryRowAndCountsThem)
{
    const FetchMode& m = std::get<1>(GetParam());
    const std::string t = NewFilledTable();
    TKMQuery q(nullptr);
    SetMode(q);
    q.SQL()->SetText("select ID, NAZWA, DATA from " + t + " order by ID");
    q.Open();
    EXPECT_FALSE(q.GetCountKnown());

    int expected = 0;
    for (q.First(); !q.Eof(); q.Next(), ++expected) {
        ASSERT_EQ(q.FieldByName("ID")->GetAsInteger(), expected);
        EXPECT_EQ(q.FieldByName("NAZWA")->GetIsNull(), expected % 10 == 7);
        if (expected % 10 != 7) {
            EXPECT_EQ(q.FieldByName("NAZWA")->GetAsString(), "n" + std::to_string(expected));
        }
        EXPECT_DOUBLE_EQ(q.FieldByName("DATA")->GetAsDateTime(), RowDate(expected) + EncodeTime(13, 45, 10, 0));
    }
    EXPECT_EQ(expected, kRows);
    EXPECT_EQ(q.GetCount(), kRows);
    EXPECT_TRUE(q.GetCountKnown());

    // Going back: rows kept by the cache or the result set read again; a forward-only stream has
    // let them go.
    q.SetPosition(5);
    if (m.ForwardOnly && !m.Cached) {
        EXPECT_EQ(ErrorCode([&] { q.FieldByName("ID")->GetAsInteger(); }), 426);
    } else {
        EXPECT_EQ(q.FieldByName("ID")->GetAsInteger(), 5);
        EXPECT_EQ(q.FieldByName("NAZWA")->GetAsString(), "n5");
    }
    // A cached query lets the result set go once every row is loaded.
    if (m.Cached) {
        EXPECT_EQ(q.ResultSet() != nullptr, m.DelayLoad && !m.ForwardOnly);
    }

    q.Close();
    EXPECT_EQ(q.ResultSet(), nullptr);
    q.Open(); // and once more from the start
    EXPECT_EQ(q.FieldByName("ID")->GetAsInteger(), 0);
}

// A field's read of an empty result raises DT/343, a declared field without a column reads as
// null, and a value converts to the kind asked for, whichever way the query reads.
// A text read from the result set is converted from the OEM code page while the link converts,
// from the next read of the same row on, and reads as stored once it stops; a row already loaded
// into the cache keeps the text as it was read.
TEST_P(QueryModesOverOdbc, TextsFollowTheLinksOemConversion)
{
    const FetchMode& m = std::get<1>(GetParam());
    const bool loaded = m.Cached && (m.ForwardOnly || !m.DelayLoad);
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(40)");
    link.ExecSQL("insert into " + t + " values (1, 'zażółć')", nullptr);
    TKMQuery q(nullptr);
    SetMode(q);
    q.SQL()->SetText("select ID, NAZWA from " + t);
    q.Open();
    TMField* name = q.FieldByName("NAZWA");
    const AnsiString stored = name->GetAsString();
    ASSERT_EQ(stored, "zażółć");
    const AnsiString converted = TxTools(stored).FromOEM();
    ASSERT_NE(converted, stored);
    link.OEMConversion = true;
    EXPECT_FALSE(name->GetIsNull());
    EXPECT_EQ(name->GetAsString(), loaded ? stored : converted);
    link.OEMConversion = false;
    EXPECT_EQ(name->GetAsString(), stored);
}

TEST_P(QueryModesOverOdbc, FieldReadsOfEmptyResultsAndUnboundFields)
{
    const std::string t = NewFilledTable();
    TKMQuery q(nullptr);
    SetMode(q);
    TMField* unbound = q.Fields()->Add();
    unbound->SetName("BRAK");
    unbound->SetType(mftInteger);

    q.SQL()->SetText("select ID from " + t + " where ID < 0");
    q.Open();
    TMField* id = q.FieldByName("ID");
    EXPECT_EQ(ErrorCode([&] { id->GetIsNull(); }), 343);
    EXPECT_EQ(ErrorCode([&] { id->GetAsString(); }), 343);
    EXPECT_EQ(ErrorCode([&] { unbound->GetIsNull(); }), 343);
    EXPECT_EQ(ErrorCode([&] { unbound->GetAsInteger(); }), 343);
    q.Close();
    EXPECT_EQ(ErrorCode([&] { unbound->GetIsNull(); }), 341);

    q.SQL()->SetText("select ID, NAZWA from " + t + " where ID in (3, 7) order by ID");
    q.Open();
    id = q.FieldByName("ID");
    TMField* name = q.FieldByName("NAZWA");
    EXPECT_TRUE(unbound->GetIsNull());
    EXPECT_EQ(unbound->GetAsInteger(), 0);
    EXPECT_EQ(unbound->GetAsString(), "");
    EXPECT_DOUBLE_EQ(unbound->GetAsDateTime(), TMField::NullDateTime);
    EXPECT_FALSE(id->GetIsNull());
    EXPECT_EQ(id->GetAsString(), "3");
    EXPECT_DOUBLE_EQ(id->GetAsFloat(), 3.0);
    EXPECT_EQ(id->GetAsExtended(), 3.0L);
    EXPECT_EQ(name->GetAsString(), "n3");
    q.Next();
    EXPECT_TRUE(name->GetIsNull()); // every tenth name from 7 on is null
    EXPECT_EQ(name->GetAsString(), "");
    EXPECT_EQ(name->GetAsInteger(), 0);
    EXPECT_DOUBLE_EQ(name->GetAsDateTime(), TMField::NullDateTime);
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryModesOverOdbc,
                         testing::Combine(testing::ValuesIn(kBackends), testing::ValuesIn(kModes)), BackendCaseName<FetchMode>);

// --- one link shared by a reader and a writer -------------------------------------------------

namespace {

// Polls `done` for up to two minutes; a gate that never lets a thread on cannot be torn down, so
// the program ends with the failure instead of hanging.
void WaitOrEnd(const std::function<bool()>& done, const char* what)
{
    for (int i = 0; i < 12000; ++i) {
        if (done())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "waited for ever: " << what;
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

// A reader stops half-way through its rows and a writer asks for a transaction, which waits for
// the reader's query; the reader's next block fetch goes past the waiting writer. Then the writer
// holds its transaction while the reader waits to open, and its parameter descriptions and
// statements go past the waiting reader.
TEST_P(QueryOverOdbc, ReaderAndWriterShareOneLinkWithoutWaitingForEver)
{
    const std::string t = NewFilledTable();
    link.SyncInit();
    TMOdbcSynchronizer* gate = link.Synchronizer();
    std::atomic<int> readerStep { 0 }, writerStep { 0 };
    std::atomic<uint32_t> readerId { 0 }, writerId { 0 };
    std::atomic<int> readRows { 0 }, countSeen { -1 };
    std::string failure;
    std::mutex failureLock;
    auto guarded = [&](const std::function<void()>& body) {
        try {
            body();
        } catch (const Exception& e) {
            std::lock_guard<std::mutex> l(failureLock);
            failure += e.Message.c_str();
        }
    };

    std::thread reader([&] {
        guarded([&] {
            readerId = GetCurrentThreadId();
            TKMQuery q(nullptr);
            q.SetLink(&link);
            q.SQL()->SetText("select ID from " + t + " order by ID");
            q.Open();
            q.First();
            for (int i = 0; i < 5; ++i, q.Next())
                ++readRows;
            readerStep = 1; // paused inside the first block
            while (readerStep != 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (; !q.Eof(); q.Next())
                ++readRows;
            q.Close();
            readerStep = 3;
            while (writerStep < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            q.SQL()->SetText("select count(*) as N from " + t);
            q.Open(); // waits for the writer's transaction
            countSeen = q.FieldByName("N")->GetAsInteger();
        });
        readerStep = 4;
    });
    std::thread writer([&] {
        guarded([&] {
            writerId = GetCurrentThreadId();
            while (readerStep < 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            link.StartTransaction(); // waits for the reader's query
            TKMQuery cmd(nullptr);
            cmd.SetLink(&link);
            cmd.SetTypeTable(t);
            cmd.SQL()->SetText("insert into " + t + " (ID, NAZWA) values (:ID, :NAZWA)");
            cmd.ParamByName("NAZWA")->SetAsString("w");
            cmd.ParamByName("ID")->SetAsInteger(1000);
            cmd.ExecSQL();
            writerStep = 2;
            while (readerId == 0 || !gate->IsWaiting(readerId))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            cmd.ParamByName("ID")->SetAsInteger(1001);
            cmd.ExecSQL(); // the reader waits before the writer in the gate's queue
            link.Commit();
        });
        writerStep = 3;
    });

    WaitOrEnd([&] { return writerId != 0 && gate->IsWaiting(writerId); }, "the writer's transaction to wait");
    EXPECT_EQ(readRows, 5);
    readerStep = 2;
    WaitOrEnd([&] { return readerStep >= 3; }, "the reader's remaining rows");
    WaitOrEnd([&] { return readerStep == 4 && writerStep == 3; }, "the writer's statements and the reader's count");
    reader.join();
    writer.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(readRows, kRows);
    EXPECT_EQ(countSeen, kRows + 2);
    for (int kind : { 0, 1, 2 })
        EXPECT_EQ(gate->HoldCount(kind), 0) << kind;
}

// Six readers walk their rows, pausing now and then, while a writer runs transactions on the
// same link: all of them finish.
TEST_P(QueryOverOdbc, SixReadersAndAWriterShareOneLinkAndAllFinish)
{
    const std::string t = NewFilledTable();
    link.SyncInit();
    std::atomic<int> done { 0 };
    std::atomic<int> errors { 0 };
    std::vector<std::thread> threads;
    for (int r = 0; r < 6; ++r)
        threads.emplace_back([&] {
            try {
                for (int round = 0; round < 20; ++round) {
                    TKMQuery q(nullptr);
                    q.SetLink(&link);
                    q.SQL()->SetText("select ID from " + t + " order by ID");
                    q.Open();
                    int rows = 0;
                    for (q.First(); !q.Eof(); q.Next()) {
                        ++rows;
                        if (rows % 7 == 0)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    if (rows < kRows)
                        ++errors;
                }
            } catch (...) {
                ++errors;
            }
            ++done;
        });
    threads.emplace_back([&] {
        try {
            TKMQuery cmd(nullptr);
            cmd.SetLink(&link);
            cmd.SetTypeTable(t);
            cmd.SQL()->SetText("insert into " + t + " (ID, NAZWA) values (:ID, :NAZWA)");
            cmd.ParamByName("NAZWA")->SetAsString("w");
            for (int i = 0; i < 20; ++i) {
                link.StartTransaction();
                cmd.ParamByName("ID")->SetAsInteger(1000 + 2 * i);
                cmd.ExecSQL();
                cmd.ParamByName("ID")->SetAsInteger(1001 + 2 * i);
                cmd.ExecSQL();
                link.Commit();
            }
        } catch (...) {
            ++errors;
        }
        ++done;
    });
    WaitOrEnd([&] { return done == 7; }, "six readers and a writer");
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(CountRows(link, t), kRows + 40);
}

// --- transactions, waits and disconnects of threads sharing one link --------------------------

namespace {

// A thread of a case, kept joinable: the watchdog ends the program when one never finishes.
class CaseThread {
public:
    explicit CaseThread(std::function<void()> body)
        : FThread([this, body = std::move(body)] {
            try {
                body();
            } catch (const Exception& e) {
                std::lock_guard<std::mutex> l(FLock);
                FFailure = e.Message.c_str();
            }
            FDone = true;
        })
    {
    }
    ~CaseThread() { Join(); }
    bool Done() const { return FDone; }
    void Join()
    {
        WaitOrEnd([this] { return Done(); }, "a thread of the case");
        if (FThread.joinable())
            FThread.join();
    }
    std::string Failure()
    {
        std::lock_guard<std::mutex> l(FLock);
        return FFailure;
    }

private:
    std::atomic<bool> FDone { false };
    std::mutex FLock;
    std::string FFailure;
    std::thread FThread;
};

// The code and the description of the library error `f` raises; 0 and "" when none.
std::pair<int, std::string> CodeAndText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMOdbcError& e) {
        return { e.GetErrorCode(), e.GetDescription().c_str() };
    } catch (const EMDataError& e) {
        return { e.GetErrorCode(), e.GetDescription().c_str() };
    }
    return { 0, "" };
}

} // namespace

// A second thread's transaction waits for the first one to end; a third thread can neither
// commit nor roll back what is not its own, and both threads' rows are stored.
TEST_P(QueryOverOdbc, TransactionWaitsForAnotherThreadsAndOnlyItsThreadEndsIt)
{
    TestWatchdog watchdog("the threads sharing the link");
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(40)");
    link.SyncInit();
    TMOdbcSynchronizer* gate = link.Synchronizer();
    link.StartTransaction();
    link.ExecSQL("insert into " + t + " values (1, 'a')", nullptr);
    std::atomic<uint32_t> secondId { 0 };
    CaseThread second([&] {
        secondId = GetCurrentThreadId();
        link.StartTransaction();
        link.ExecSQL("insert into " + t + " values (2, 'b')", nullptr);
        link.Commit();
    });
    WaitOrEnd([&] { return second.Done() || (secondId != 0 && gate->IsWaiting(secondId)); },
              "the second transaction to wait");
    ASSERT_FALSE(second.Done()) << second.Failure();

    std::pair<int, std::string> commit, rollback;
    CaseThread third([&] {
        commit = CodeAndText([&] { link.Commit(); });
        rollback = CodeAndText([&] { link.Rollback(); });
    });
    third.Join();
    EXPECT_EQ(commit.first, 395);
    EXPECT_EQ(rollback.first, 395);
    EXPECT_EQ(rollback.second, "Transakcja należy do innego wątku (" + std::to_string(GetCurrentThreadId()) + ")");
    EXPECT_EQ(link.TransactionThread(), GetCurrentThreadId());
    link.ExecSQL("insert into " + t + " values (3, 'c')", nullptr);
    link.Commit();
    second.Join();
    EXPECT_EQ(second.Failure(), "");
    EXPECT_EQ(Rows(t), (std::vector<std::string> { "1:a", "2:b", "3:c" }));
    EXPECT_EQ(gate->RecordCount(), 0);
}

namespace {

const char* const kThreadBackends[] = { "SQLite", "PostgreSQL", "PostgreSQLAnsi" };

// How a thread that holds no transaction of its own writes rows 1..10 through a batch update.
enum class BatchWrite { RowByRow, Array, PreparedBefore, CachedChanges };

struct WriteBeside {
    const char* Name;
    BatchWrite Write;
};

void PrintTo(const WriteBeside& c, std::ostream* os) { *os << c.Name; }

const WriteBeside kWritesBeside[] = {
    { "RowByRowOutsideABatch", BatchWrite::RowByRow },
    { "ArrayOfTenRows", BatchWrite::Array },
    { "ArrayPreparedBeforeTheTransaction", BatchWrite::PreparedBefore },
    { "CachedChangesThroughABatch", BatchWrite::CachedChanges },
};

class WriteBesideTransactionOverOdbc : public BackendCaseFixture<WriteBeside> { };

std::vector<std::string> RowsOneToTen()
{
    std::vector<std::string> rows;
    for (int id = 1; id <= 10; ++id)
        rows.push_back(std::to_string(id) + ":r" + std::to_string(id));
    return rows;
}

} // namespace

// Another thread's transaction runs while this thread, which holds none, writes through a batch:
// the batch waits for that transaction to end, as a single statement does, instead of running
// inside it; the other thread's rollback then takes its own row back and none of the batch's,
// and a cached change counts as applied because it is stored.
TEST_P(WriteBesideTransactionOverOdbc, WaitsForTheOtherThreadsTransactionAndIsStored)
{
    TestWatchdog watchdog("the threads sharing the link");
    const BatchWrite write = std::get<1>(GetParam()).Write;
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(40)");
    link.SyncInit();
    TMOdbcSynchronizer* gate = link.Synchronizer();
    std::atomic<int> step { 0 }; // 1: the writer waits for the transaction to start; 2: it runs
    std::atomic<uint32_t> writerId { 0 };
    int pending = -1;
    CaseThread writer([&] {
        writerId = GetCurrentThreadId();
        auto transactionStarted = [&] {
            step = 1;
            while (step < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        TMUpdate upd(nullptr);
        upd.SetLink(&link);
        upd.SetTypeTable(t);
        upd.SetBulkRowsetSize(10);
        upd.SQL()->SetText("insert into " + t + " (ID, NAZWA) values (:ID, :NAZWA)");
        upd.ParamByName("ID")->SetNull(); // typed before the batch begins: markers, not macros
        upd.ParamByName("NAZWA")->SetNull();
        auto row = [&](int id) {
            upd.ParamByName("ID")->SetAsInteger(id);
            upd.ParamByName("NAZWA")->SetAsString("r" + std::to_string(id));
            upd.ExecSQL();
        };
        switch (write) {
        case BatchWrite::RowByRow:
            transactionStarted();
            for (int id = 1; id <= 10; ++id)
                row(id);
            break;
        case BatchWrite::Array:
            transactionStarted();
            upd.BeginUpdate();
            for (int id = 1; id <= 10; ++id)
                row(id); // the tenth executes the array
            upd.EndUpdate();
            break;
        case BatchWrite::PreparedBefore:
            upd.BeginUpdate();
            row(1); // prepared, the row pending
            transactionStarted();
            for (int id = 2; id <= 10; ++id)
                row(id);
            upd.EndUpdate();
            break;
        case BatchWrite::CachedChanges: {
            TKMQuery q(nullptr);
            AppendRows(q, t, 10);
            WriteThrough(q, upd, link, t, 4);
            transactionStarted();
            upd.BeginUpdate();
            q.ApplyUpdates(0);
            upd.Fetch();
            upd.EndUpdate();
            pending = q.GetUpdatesCount();
            break;
        }
        }
    });
    WaitOrEnd([&] { return step == 1 || writer.Done(); }, "the writer to be ready");
    link.StartTransaction();
    link.ExecSQL("insert into " + t + " values (100, 'a')", nullptr);
    step = 2;
    WaitOrEnd([&] { return writer.Done() || (writerId != 0 && gate->IsWaiting(writerId)); },
              "the writer to wait or finish");
    const bool ranInside = writer.Done();
    link.Rollback();
    writer.Join();
    EXPECT_EQ(writer.Failure(), "");
    EXPECT_FALSE(ranInside) << "the batch ran inside the other thread's transaction";
    EXPECT_EQ(Rows(t), RowsOneToTen());
    if (write == BatchWrite::CachedChanges) {
        EXPECT_EQ(pending, 0);
    }
    EXPECT_EQ(gate->RecordCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, WriteBesideTransactionOverOdbc,
                         testing::Combine(testing::ValuesIn(kThreadBackends), testing::ValuesIn(kWritesBeside)),
                         BackendCaseName<WriteBeside>);

namespace {

// What a thread inside its own transaction asks of the link while another thread keeps the
// driver calls for longer than the gate's limit.
struct RefusedInside {
    const char* Name;
    std::function<void(TMOdbcLink& link, const std::string& table)> Run;
};

void PrintTo(const RefusedInside& c, std::ostream* os) { *os << c.Name; }

const RefusedInside kRefusedInside[] = {
    { "Statement", [](TMOdbcLink& l, const std::string& t) { l.ExecSQL("insert into " + t + " values (1, 'a')", nullptr); } },
    { "Batch",
      [](TMOdbcLink& l, const std::string& t) {
          TMUpdate upd(nullptr);
          upd.SetLink(&l);
          upd.SQL()->SetText("insert into " + t + " values (2, 'b')");
          upd.ExecSQL();
      } },
    { "Query",
      [](TMOdbcLink& l, const std::string& t) {
          TKMQuery q(nullptr);
          q.SetLink(&l);
          q.SQL()->SetText("select ID from " + t);
          q.Open();
      } },
    { "Commit", [](TMOdbcLink& l, const std::string&) { l.Commit(); } },
    { "Rollback", [](TMOdbcLink& l, const std::string&) { l.Rollback(); } },
    { "Disconnect", [](TMOdbcLink& l, const std::string&) { l.Close(); } },
};

class RefusedInsideOverOdbc : public BackendCaseFixture<RefusedInside> { };

} // namespace

// The gate refuses the call an operation needs: the operation raises 394 and the thread holds
// what it held before, its transaction still running and its link still open, whichever kind of
// hold the operation had entered first. Once the calls are free the transaction ends as usual.
TEST_P(RefusedInsideOverOdbc, LeavesTheThreadHoldingWhatItHeld)
{
    TestWatchdog watchdog("the threads sharing the link");
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(40)");
    link.SyncInit();
    TMOdbcSynchronizer* gate = link.Synchronizer();
    gate->SetWaitLimit(100);
    link.StartTransaction();
    std::atomic<int> step { 0 }; // 1: the other thread holds a call; 2: it may leave it
    CaseThread other([&] {
        gate->Enter(TMOdbcSynchronizer::skCall);
        step = 1;
        while (step < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        gate->Leave(TMOdbcSynchronizer::skCall);
    });
    WaitOrEnd([&] { return step == 1 || other.Done(); }, "the other thread's call");
    const std::pair<int, std::string> refused = CodeAndText([&] { std::get<1>(GetParam()).Run(link, t); });
    const std::vector<int> holds { gate->HoldCount(TMOdbcSynchronizer::skQuery),
                                   gate->HoldCount(TMOdbcSynchronizer::skTransaction),
                                   gate->HoldCount(TMOdbcSynchronizer::skCall) };
    step = 2;
    other.Join();
    EXPECT_EQ(refused.first, 394) << refused.second;
    EXPECT_EQ(holds, (std::vector<int> { 0, 1, 0 }));
    EXPECT_TRUE(link.Connected());
    EXPECT_EQ(link.TransactionThread(), GetCurrentThreadId());
    link.ExecSQL("insert into " + t + " values (3, 'c')", nullptr);
    link.Commit();
    EXPECT_EQ(Rows(t), (std::vector<std::string> { "3:c" }));
    EXPECT_EQ(gate->RecordCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusedInsideOverOdbc,
                         testing::Combine(testing::ValuesIn(kBackends), testing::ValuesIn(kRefusedInside)),
                         BackendCaseName<RefusedInside>);

namespace {
class ThreadsOverOdbc : public QueryOverOdbc { };
} // namespace

// A cached change written through a batch outside any transaction is stored once the batch has
// executed. Another thread's transaction that begins just then is that thread's work alone: its
// rollback leaves the change applied, and applying again stores nothing twice.
TEST_P(ThreadsOverOdbc, ChangeStoredOutsideATransactionIsNotTiedToAnotherThreads)
{
    TestWatchdog watchdog("the threads sharing the link");
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(40)");
    link.SyncInit();
    std::atomic<int> step { 0 }; // 1: the batch has executed; 2: the transaction runs; 3: it has ended
    std::atomic<uint32_t> writerId { 0 };
    link.OnQuery = [&](TMCustomDBLink*, AnsiString&, TMParams*, TMQueryContext c, const Exception*) {
        if (c != qcUpdateFetchSuccess || GetCurrentThreadId() != writerId || step != 0)
            return;
        step = 1;
        while (step < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    std::atomic<int> pendingAfterApply { -1 };
    int pendingAfterRollback = -1, handedAgain = -1;
    CaseThread writer([&] {
        writerId = GetCurrentThreadId();
        TKMQuery q(nullptr);
        AppendRows(q, t, 10);
        TMUpdate upd(nullptr);
        WriteThrough(q, upd, link, t, 10);
        upd.BeginUpdate();
        q.ApplyUpdates(0); // the tenth change executes the batch
        upd.EndUpdate();
        pendingAfterApply = q.GetUpdatesCount();
        while (step < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pendingAfterRollback = q.GetUpdatesCount();
        handedAgain = 0;
        TKMQueryUpdateEvent write = q.OnUpdateRecord;
        q.OnUpdateRecord = [&](TKMQuery* s, TMUpdateKind k, TMUpdateResult& r, bool& f) {
            ++handedAgain;
            write(s, k, r, f);
        };
        upd.BeginUpdate();
        q.ApplyUpdates(0);
        upd.Fetch();
        upd.EndUpdate();
    });
    WaitOrEnd([&] { return step == 1 || writer.Done(); }, "the batch to execute");
    link.StartTransaction();
    link.ExecSQL("insert into " + t + " values (100, 'a')", nullptr);
    step = 2;
    WaitOrEnd([&] { return pendingAfterApply >= 0 || writer.Done(); }, "the writer's run");
    link.Rollback();
    step = 3;
    writer.Join();
    link.OnQuery = nullptr;
    EXPECT_EQ(writer.Failure(), "");
    EXPECT_EQ(pendingAfterApply, 0);
    EXPECT_EQ(pendingAfterRollback, 0);
    EXPECT_EQ(handedAgain, 0);
    EXPECT_EQ(Rows(t), RowsOneToTen());
}

// A parameter type lookup runs a statement of its own, which can fail (a type field the table
// lacks): outside its thread's own transaction it waits for another thread's transaction to end
// rather than fail inside it, which, with psqlODBC set to roll a transaction back on an error,
// ended that transaction and let its commit store nothing without an error.
TEST_P(ThreadsOverOdbc, ParameterLookupWaitsForAnotherThreadsTransaction)
{
    TestWatchdog watchdog("the threads sharing the link");
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(40)");
    if (std::string(GetParam()) != "SQLite") {
        // psqlODBC rolls the whole transaction back on an error (its default is the statement).
        link.Close();
        FConnect += "Protocol=7.4-1;";
        ConnectLink(link);
    }
    link.SyncInit();
    link.ParamDefMethod = pardefmetSelectLimit0;
    TMOdbcSynchronizer* gate = link.Synchronizer();
    link.StartTransaction();
    link.ExecSQL("insert into " + t + " values (1, 'a')", nullptr);
    std::atomic<uint32_t> lookerId { 0 };
    int looked = 0;
    CaseThread looker([&] {
        lookerId = GetCurrentThreadId();
        TKMQuery q(nullptr);
        q.SetLink(&link);
        q.SetTypeTable(t);
        q.SQL()->SetText("select ID from " + t + " where NAZWA = :N");
        q.ParamByName("N")->SetAsString("a");
        q.ParamByName("N")->SetTypeField("NIE_MA_TAKIEJ");
        looked = ErrorCode([&] { q.Open(); });
    });
    WaitOrEnd([&] { return looker.Done() || (lookerId != 0 && gate->IsWaiting(lookerId)); },
              "the lookup to wait or finish");
    const bool ranInside = looker.Done();
    link.Commit();
    looker.Join();
    EXPECT_EQ(looker.Failure(), "");
    EXPECT_FALSE(ranInside) << "the lookup ran inside the other thread's transaction";
    EXPECT_EQ(looked, 454);
    EXPECT_EQ(Rows(t), (std::vector<std::string> { "1:a" }));
}

INSTANTIATE_TEST_SUITE_P(Backends, ThreadsOverOdbc, testing::ValuesIn(kThreadBackends), BackendName);

namespace {

// How a query that keeps its statement open reads.
struct OpenQueryMode {
    const char* Name;
    bool Cached;
    bool ForwardOnly;
};

const OpenQueryMode kOpenQueryModes[] = {
    { "ForwardOnly", false, true },
    { "KeepsRows", false, false },
    { "Cached", true, false },
};

class OpenQueryOverOdbc : public BackendCaseFixture<OpenQueryMode> {
protected:
    // Opens `q` on the filled table `t` in the case's mode and reads its first rows: the
    // statement stays open.
    void OpenPartly(TKMQuery& q, const std::string& t)
    {
        const OpenQueryMode& m = std::get<1>(GetParam());
        q.SetLink(&link);
        q.SetCachedUpdates(m.Cached);
        q.SetForwardOnly(m.ForwardOnly);
        q.SQL()->SetText("select ID, NAZWA from " + t + " order by ID");
        q.Open();
        for (int i = 0; i < 5; ++i)
            q.Next();
    }
};

} // namespace

// Two threads each keep a query open and each ask for a transaction (the cached-update
// pattern). The second request would wait for ever: it raises the gate's error at once, its
// thread closes its query and asks again, and both transactions go through in turn.
TEST_P(OpenQueryOverOdbc, TransactionsOfTwoOpenQueriesDoNotWaitForEachOther)
{
    TestWatchdog watchdog("the threads sharing the link");
    const std::string t = NewFilledTable();
    const std::string w = NewTable("ID integer primary key, NAZWA varchar(40)");
    link.SyncInit();
    TMOdbcSynchronizer* gate = link.Synchronizer();
    std::atomic<int> opened { 0 };
    std::atomic<uint32_t> firstId { 0 };
    std::pair<int, std::string> refused;
    CaseThread first([&] {
        firstId = GetCurrentThreadId();
        TKMQuery q(nullptr);
        OpenPartly(q, t);
        ++opened;
        while (opened < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        link.StartTransaction(); // waits for the second thread's query
        link.ExecSQL("insert into " + w + " values (1, 'a')", nullptr);
        link.Commit();
    });
    CaseThread second([&] {
        TKMQuery q(nullptr);
        OpenPartly(q, t);
        ++opened;
        // Both queries are open; the first thread's wait now is the one for its transaction.
        WaitOrEnd([&] { return opened == 2 && gate->IsWaiting(firstId); }, "the first transaction to wait");
        refused = CodeAndText([&] { link.StartTransaction(); });
        q.Close();
        link.StartTransaction();
        link.ExecSQL("insert into " + w + " values (2, 'b')", nullptr);
        link.Commit();
    });
    first.Join();
    second.Join();
    EXPECT_EQ(first.Failure(), "");
    EXPECT_EQ(second.Failure(), "");
    EXPECT_EQ(refused.first, 394);
    EXPECT_NE(refused.second.find("Bramka wątków połączenia: oczekiwanie bez końca"), std::string::npos)
        << refused.second;
    EXPECT_NE(refused.second.find("zapytanie wątku " + std::to_string(firstId)), std::string::npos) << refused.second;
    EXPECT_EQ(Rows(w), (std::vector<std::string> { "1:a", "2:b" }));
}

// Another thread closes the link while a query of this thread is half-way through its rows:
// the query is not closed under it; its next move and read raise DT/396, and once its thread
// has closed it, it opens again on the reconnected link.
TEST_P(OpenQueryOverOdbc, DisconnectByAnotherThreadMakesTheOpenQueryRaise)
{
    TestWatchdog watchdog("the threads sharing the link");
    const std::string t = NewFilledTable();
    link.SyncInit();
    TMOdbcSynchronizer* gate = link.Synchronizer();
    std::atomic<int> step { 0 };
    std::pair<int, std::string> moved, read;
    int rows = 0, holds = -1;
    CaseThread reader([&] {
        TKMQuery q(nullptr);
        q.SetName("QTowary");
        OpenPartly(q, t);
        step = 1;
        while (step < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        moved = CodeAndText([&] { q.Next(); });
        EMException::Language = 1;
        read = CodeAndText([&] { q.FieldByName("ID")->GetAsInteger(); });
        EMException::Language = 0;
        q.Close();
        holds = gate->HoldCount(TMOdbcSynchronizer::skQuery);
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            ++rows;
    });
    WaitOrEnd([&] { return step == 1 || reader.Done(); }, "the reader's first rows");
    link.Close();
    EXPECT_FALSE(link.Connected());
    link.Open();
    step = 2;
    reader.Join();
    EXPECT_EQ(reader.Failure(), "");
    // The error names the query and says what became of its link.
    EXPECT_EQ(moved, std::make_pair(396, std::string("Zapytanie QTowary: połączenie z bazą danych zamknął inny wątek")));
    EXPECT_EQ(read, std::make_pair(396, std::string("Query QTowary: another thread closed the database link")));
    EXPECT_EQ(holds, 0);
    EXPECT_EQ(rows, kRows);
    EXPECT_EQ(gate->RecordCount(), 0);
}

// Whatever changes the row a field stands on, or its value, the field's next reads (its null
// state, then its value, as a reader asks them) give the new row's value or raise; a read never
// gives what the row held before. Before each step the fields are read, then their null states
// once more, so that each field keeps a read which the step has to overrule.
TEST_P(QueryModesOverOdbc, EveryChangeOfTheRowIsSeenByTheNextRead)
{
    TestWatchdog watchdog("the thread that closes the link");
    const FetchMode& m = std::get<1>(GetParam());
    const bool stream = m.ForwardOnly && !m.Cached;
    const int last = stream ? 44 : 9; // the row last read before the query closes
    const std::string t = NewFilledTable();
    link.SyncInit();
    TKMQuery q(nullptr);
    SetMode(q);
    q.SQL()->SetText("select ID, NAZWA from " + t + " order by ID");
    // A declared field outlives each open; the other one is made by the open.
    TMField* declared = q.Fields()->Add();
    declared->SetName("NAZWA");
    declared->SetType(mftString);
    TMField* id = nullptr;
    TMField* name = nullptr;
    void* row6 = nullptr; // the handle of row 6, where the mode gives handles
    // "ID:NAZWA" as the pair of reads of each field sees it; "error N" when a read raises.
    auto seen = [&]() -> std::string {
        std::string out;
        const int code = ErrorCode([&] {
            out = (id->GetIsNull() ? "<null>" : std::to_string(id->GetAsInteger())) + ":"
                  + (name->GetIsNull() ? "<null>" : std::string(name->GetAsString().c_str()));
        });
        return code ? "error " + std::to_string(code) : out;
    };
    // The same by the value reads alone (a null text reads as ""): the first reads after a step
    // are these, where a read kept from before the step would show.
    auto values = [&]() -> std::string {
        std::string out;
        const int code = ErrorCode(
            [&] { out = std::to_string(id->GetAsInteger()) + ":" + std::string(name->GetAsString().c_str()); });
        return code ? "error " + std::to_string(code) : out;
    };
    auto reopen = [&] {
        q.Open();
        id = q.FieldByName("ID");
        name = q.FieldByName("NAZWA");
        ASSERT_EQ(name, declared);
    };
    TKMQuery cmd(nullptr);
    cmd.SetLink(&link);
    cmd.SetTypeTable(t);
    cmd.SQL()->SetText("update " + t + " set NAZWA = :NAZWA where ID = :ID");
    q.OnUpdateRecord = [&](TKMQuery* s, TMUpdateKind, TMUpdateResult&, bool&) {
        cmd.ParamByName("ID")->SetAsInteger(s->FieldByName("ID")->GetPreviousInteger());
        cmd.ParamByName("NAZWA")->SetAsString(s->FieldByName("NAZWA")->GetAsString());
        cmd.ExecSQL();
    };

    struct Step {
        const char* What;
        bool Run; // in this mode
        std::function<void()> Do;
        std::string Expected;
    };
    const std::vector<Step> steps = {
        { "open", true, reopen, "0:n0" },
        { "next", true, [&] { q.Next(); }, "1:n1" },
        { "move in the block",
          true,
          [&] {
              q.SetPosition(6);
              row6 = q.GetExternalIndexData();
          },
          "6:n6" },
        { "move onto a null", true, [&] { q.SetPosition(7); }, "7:<null>" },
        { "fetch of the next block", true, [&] { q.SetPosition(20); }, "20:n20" },
        { "fetch of the last block", true, [&] { q.Last(); }, "44:n44" },
        { "move back", true, [&] { q.SetPosition(9); }, stream ? "error 426" : "9:n9" },
        { "reading row 6 through its handle", !stream, [&] { q.UseExternalIndex(row6); }, "6:n6" },
        { "back to the current row", !stream, [&] { q.UseExternalIndex(nullptr); }, "9:n9" },
        { "cached edit", m.Cached, [&] { name->SetAsString("e9"); }, "9:e9" },
        { "another edit of the edited row", m.Cached, [&] { name->SetAsString("f9"); }, "9:f9" },
        { "cached null", m.Cached, [&] { name->SetNull(); }, "9:<null>" },
        { "cancel", m.Cached, [&] { q.UndoUpdates(0); }, "9:n9" },
        { "cached edit of the key", m.Cached, [&] { id->SetAsInteger(900); }, "900:n9" },
        { "cancel of the key", m.Cached, [&] { q.UndoUpdates(0); }, "9:n9" },
        { "apply",
          m.Cached,
          [&] {
              name->SetAsString("a9");
              link.StartTransaction();
              q.ApplyUpdates(0);
              link.Commit();
          },
          "9:a9" },
        { "close, change, reopen on the same row",
          true,
          [&] {
              q.Close();
              link.ExecSQL("update " + t + " set NAZWA = 'z' where ID = " + std::to_string(last), nullptr);
              reopen();
              q.SetPosition(last);
          },
          std::to_string(last) + ":z" },
        { "another thread's disconnect",
          true,
          [&] {
              CaseThread other([&] {
                  link.Close();
                  link.Open();
              });
              other.Join();
              ASSERT_EQ(other.Failure(), "");
          },
          "error 396" },
        { "reopen after the disconnect",
          true,
          [&] {
              q.Close();
              reopen();
              q.SetPosition(last);
          },
          std::to_string(last) + ":z" },
    };
    for (const Step& s : steps) {
        if (!s.Run)
            continue;
        if (id) {
            (void)seen();
            (void)ErrorCode([&] { (void)id->GetIsNull(); });
            (void)ErrorCode([&] { (void)name->GetIsNull(); });
        }
        s.Do();
        if (id) {
            std::string expected = s.Expected;
            if (const size_t n = expected.find("<null>"); n != std::string::npos)
                expected.erase(n, 6);
            EXPECT_EQ(values(), expected) << s.What << ", values read first";
        }
        EXPECT_EQ(seen(), s.Expected) << s.What;
        EXPECT_EQ(seen(), s.Expected) << s.What << ", read again";
    }
}

// Another thread closes and opens the link while a batch of this thread has its statement
// prepared (and, in an array, rows pending): the batch's next execution raises DT/396 without
// touching the statement that went with the connection, also while the reconnected link has a
// new statement open for a query; ending the batch frees nothing, and a new batch stores its rows.
TEST_P(QueryOverOdbc, DisconnectByAnotherThreadMakesThePreparedBatchRaise)
{
    TestWatchdog watchdog("the threads sharing the link");
    const std::string t = NewFilledTable();
    link.SyncInit();
    TMOdbcSynchronizer* gate = link.Synchronizer();
    for (int arrayRows : { 1, 3 }) {
        const std::string w = NewTable("ID integer primary key, NAZWA varchar(40)");
        std::atomic<int> step { 0 };
        std::pair<int, std::string> executed;
        CaseThread updater([&] {
            TMUpdate upd(nullptr);
            upd.SetLink(&link);
            upd.SetTypeTable(w);
            upd.SetBulkRowsetSize(arrayRows);
            upd.SQL()->SetText("insert into " + w + " (ID, NAZWA) values (:ID, :NAZWA)");
            auto row = [&](int id) {
                upd.ParamByName("ID")->SetAsInteger(id);
                upd.ParamByName("NAZWA")->SetAsString("r" + std::to_string(id));
                upd.ExecSQL();
            };
            upd.ParamByName("ID")->SetNull(); // typed before the batch begins: markers, not macros
            upd.ParamByName("NAZWA")->SetNull();
            upd.BeginUpdate();
            row(1); // an array keeps it pending
            step = 1;
            while (step < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            executed = CodeAndText([&] {
                row(2);
                upd.Fetch();
            });
            upd.EndUpdate();
            upd.BeginUpdate();
            row(10);
            upd.Fetch();
            upd.EndUpdate();
        });
        WaitOrEnd([&] { return step == 1 || updater.Done(); }, "the batch's first row");
        link.Close();
        link.Open();
        TKMQuery q(nullptr); // a statement of the reconnected link, open while the batch runs
        q.SetLink(&link);
        q.SetForwardOnly(true);
        q.SQL()->SetText("select ID from " + t + " order by ID");
        q.Open();
        step = 2;
        updater.Join();
        int rows = 1;
        for (q.Next(); !q.Eof(); q.Next())
            ++rows;
        q.Close();
        EXPECT_EQ(updater.Failure(), "") << arrayRows;
        // An unnamed batch is named by its statement.
        EXPECT_EQ(executed, std::make_pair(396, "Zapytanie \"insert into " + w
                                                    + " (ID, NAZWA) values (:ID, :NAZWA)\": połączenie z bazą danych "
                                                      "zamknął inny wątek"))
            << arrayRows;
        EXPECT_EQ(rows, kRows) << arrayRows;
        EXPECT_EQ(Rows(w), arrayRows == 1 ? (std::vector<std::string> { "1:r1", "10:r10" })
                                          : (std::vector<std::string> { "10:r10" }))
            << arrayRows;
        EXPECT_EQ(gate->RecordCount(), 0) << arrayRows;
    }
}

namespace {

// A statement whose parameter's type is looked up in its table: the link is closed by another
// thread after the statement has checked it and before the lookup runs.
enum class Lookup { ExecSQL, Open, BeginUpdate };

struct LookupAfterDisconnect {
    const char* Name;
    Lookup Step;
    TMQueryContext Before; // the trace phase that comes before the lookup
};

void PrintTo(const LookupAfterDisconnect& c, std::ostream* os) { *os << c.Name; }

const LookupAfterDisconnect kLookupsAfterDisconnect[] = {
    { "Statement", Lookup::ExecSQL, qcBeforeExecute },
    { "Query", Lookup::Open, qcBeforeOpen },
    { "Batch", Lookup::BeginUpdate, qcBeforeBeginUpdate },
};

class LookupAfterDisconnectOverOdbc : public BackendCaseFixture<LookupAfterDisconnect> { };

} // namespace

// The parameter type lookup finds the link closed and raises the layer's error for it, instead
// of handing the driver the connection that went.
TEST_P(LookupAfterDisconnectOverOdbc, RaisesThatTheLinkIsNotConnected)
{
    TestWatchdog watchdog("the threads sharing the link");
    const LookupAfterDisconnect& c = std::get<1>(GetParam());
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(40)");
    link.SyncInit();
    std::atomic<int> step { 0 }; // 1: the statement has checked the link; 2: the link is closed
    std::atomic<uint32_t> threadId { 0 };
    link.OnQuery = [&](TMCustomDBLink*, AnsiString&, TMParams*, TMQueryContext phase, const Exception*) {
        if (phase != c.Before || GetCurrentThreadId() != threadId)
            return;
        step = 1;
        while (step < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    std::pair<int, std::string> raised; // an ODBC error's code negated
    CaseThread user([&] {
        threadId = GetCurrentThreadId();
        TKMQuery q(nullptr);
        q.SetLink(&link);
        q.SetTypeTable(t);
        TMUpdate upd(nullptr);
        upd.SetLink(&link);
        upd.SetTypeTable(t);
        const auto run = [&] {
            switch (c.Step) {
            case Lookup::ExecSQL:
                q.SQL()->SetText("delete from " + t + " where ID = :ID");
                q.ParamByName("ID")->SetAsInteger(1);
                q.ExecSQL();
                break;
            case Lookup::Open:
                q.SQL()->SetText("select NAZWA from " + t + " where ID = :ID");
                q.ParamByName("ID")->SetAsInteger(1);
                q.Open();
                break;
            case Lookup::BeginUpdate:
                upd.SQL()->SetText("insert into " + t + " (ID) values (:ID)");
                upd.ParamByName("ID")->SetNull();
                upd.BeginUpdate();
                break;
            }
        };
        try {
            run();
        } catch (const EMDataError& e) {
            raised = { e.GetErrorCode(), e.GetDescription().c_str() };
        } catch (const EMOdbcError& e) {
            raised = { -e.GetErrorCode(), e.GetDescription().c_str() }; // the driver's error
        }
    });
    WaitOrEnd([&] { return step == 1 || user.Done(); }, "the statement to check the link");
    link.Close();
    step = 2;
    user.Join();
    link.OnQuery = nullptr;
    link.Open();
    EXPECT_EQ(user.Failure(), "");
    EXPECT_EQ(raised.first, 391) << raised.second;
}

INSTANTIATE_TEST_SUITE_P(Backends, LookupAfterDisconnectOverOdbc,
                         testing::Combine(testing::ValuesIn(kBackends), testing::ValuesIn(kLookupsAfterDisconnect)),
                         BackendCaseName<LookupAfterDisconnect>);

INSTANTIATE_TEST_SUITE_P(Backends, OpenQueryOverOdbc,
                         testing::Combine(testing::ValuesIn(kBackends), testing::ValuesIn(kOpenQueryModes)),
                         BackendCaseName<OpenQueryMode>);

namespace {

// What a thread of the mixed case may meet: the link closed by another thread (391, 396, 397 for
// a batch begun on it), or a transaction refused because its wait would never end (394, the
// thread then drops its query).
bool ExpectedWhileShared(int code, const std::string& description)
{
    if (code == 391 || code == 396 || code == 397)
        return true;
    return code == 394 && description.find("oczekiwanie bez końca") != std::string::npos;
}

struct SharedLinkLoad {
    const char* Name;
    int Threads;
};

void PrintTo(const SharedLinkLoad& c, std::ostream* os) { *os << c.Name; }

const SharedLinkLoad kSharedLinkLoads[] = {
    { "TwoThreads", 2 },
    { "SixThreads", 6 },
    { "ThirtyTwoThreads", 32 },
};

class SharedLinkOverOdbc : public BackendCaseFixture<SharedLinkLoad> { };

// What the threads of the mixed case do, in the order threads take them: thread i does role
// i % 6, so that two threads already write through a batch beside a transaction.
enum SharedLinkRole {
    srBatchOutsideATransaction, // single rows and 3-row arrays in autocommit
    srTransaction, // statements or a 3-row array inside a transaction
    srReconnect,
    srRead, // walks its rows, its statement open a while
    srCachedInATransaction, // a statement for each change, inside a transaction
    srCachedThroughABatch, // a batch row for each change, in autocommit or inside a transaction
    srRoles
};

// The text of a row each role stores.
const char kRoleText[srRoles] = { 'o', 't', '-', '-', 'c', 'u' };

// The rounds of each thread: 12 in a test run; TAVREL_ODBC_STRESS_ROUNDS for a longer run by hand.
int StressRounds()
{
    const char* rounds = std::getenv("TAVREL_ODBC_STRESS_ROUNDS");
    const int n = rounds ? std::atoi(rounds) : 0;
    return n > 0 ? n : 12;
}

} // namespace

// Threads share one link: reads, open queries, transactions, batches inside and outside them,
// cached updates applied through statements and batches, and threads that close and open the
// link again, all at once. Nothing crashes or waits for ever, every thread meets only the errors
// of a closed link or of a refused wait, and every row whose write was stored (its transaction
// committed, or outside a transaction its statement run) is in the table once, and no other.
TEST_P(SharedLinkOverOdbc, ReadsUpdatesTransactionsAndDisconnectsAllFinish)
{
    TestWatchdog watchdog("the threads sharing the link", std::chrono::seconds(600));
    const int rounds = StressRounds();
    const int threads = std::get<1>(GetParam()).Threads;
    const std::string t = NewFilledTable();
    const std::string w = NewTable("ID integer primary key, NAZWA varchar(40)");
    link.SyncInit();
    std::mutex lock;
    std::vector<int> committed;
    std::vector<std::string> unexpected;
    auto expectOnly = [&](const std::function<void()>& f) {
        const std::pair<int, std::string> e = CodeAndText(f);
        if (e.first != 0 && !ExpectedWhileShared(e.first, e.second)) {
            std::lock_guard<std::mutex> l(lock);
            unexpected.push_back(std::to_string(e.first) + " " + e.second);
        }
        return e.first == 0;
    };
    auto stored = [&](const std::vector<int>& ids) {
        std::lock_guard<std::mutex> l(lock);
        committed.insert(committed.end(), ids.begin(), ids.end());
    };
    auto insertInto = [&](TMUpdate& batch, int role, int rows) {
        batch.SetLink(&link);
        batch.SetTypeTable(w);
        batch.SetBulkRowsetSize(rows);
        batch.SQL()->SetText("insert into " + w + " (ID, NAZWA) values (:ID, '" + kRoleText[role] + "')");
        batch.ParamByName("ID")->SetAsInteger(0);
    };
    // Runs `body` inside a transaction: true once it has committed (or, unless `commit`, been
    // rolled back on purpose); a failure rolls it back.
    auto inTransaction = [&](const std::function<void()>& body, bool commit = true) {
        bool started = false;
        const bool ok = expectOnly([&] {
            link.StartTransaction();
            started = true;
            body();
            if (commit)
                link.Commit();
            else
                link.Rollback();
        });
        if (started && !ok)
            expectOnly([&] { link.Rollback(); });
        return ok;
    };

    // Appends rows `first`.. to a cached query over the filled table (so its statement stays
    // open) and applies them: through a statement each inside a transaction, or through a batch
    // of one row each, in autocommit (stored as each runs) or inside a transaction. What a
    // failure leaves pending is applied again in autocommit while the query can still be used.
    auto cachedUpdates = [&](int first, bool throughBatch, bool transaction) -> bool {
        TKMQuery q(nullptr);
        TKMQuery cmd(nullptr);
        cmd.SetLink(&link);
        cmd.SetTypeTable(w);
        cmd.SQL()->SetText("insert into " + w + " (ID, NAZWA) values (:ID, 'c')");
        cmd.ParamByName("ID")->SetAsInteger(0);
        TMUpdate batch(nullptr);
        insertInto(batch, srCachedThroughABatch, 1);
        std::vector<int> written; // by the handler, stored once its transaction commits
        bool inside = false;
        q.OnUpdateRecord = [&](TKMQuery* s, TMUpdateKind, TMUpdateResult&, bool&) {
            const int id = s->FieldByName("ID")->GetAsInteger();
            if (throughBatch) {
                batch.ParamByName("ID")->SetAsInteger(id);
                batch.ExecSQL();
            } else {
                cmd.ParamByName("ID")->SetAsInteger(id);
                cmd.ExecSQL();
            }
            if (inside)
                written.push_back(id);
            else
                stored({ id });
        };
        if (!expectOnly([&] {
                q.SetLink(&link);
                q.SetCachedUpdates(true);
                q.SQL()->SetText("select ID, NAZWA from " + t + " order by ID");
                q.Open();
                q.Next();
                for (int id = first; id < first + 3; ++id) {
                    q.Append();
                    q.FieldByName("ID")->SetAsInteger(id);
                }
            }))
            return false;
        bool ok = false;
        if (transaction) {
            inside = true;
            ok = inTransaction([&] { q.ApplyUpdates(0); });
            inside = false;
            if (ok)
                stored(written);
        }
        if (!ok && throughBatch)
            ok = expectOnly([&] { q.ApplyUpdates(0); });
        if (ok && q.GetUpdatesCount() != 0) {
            std::lock_guard<std::mutex> l(lock);
            unexpected.push_back("pending " + std::to_string(q.GetUpdatesCount()) + " after a run that succeeded");
        }
        return ok;
    };
    // A statement, or three rows through a batch of 3-row arrays, inside a transaction, which
    // now and then is rolled back on purpose (taking back what others would have written into
    // it). The batch stays prepared from round to round, so the reconnects of another thread
    // fall between its executions; one that failed is ended, and the next round begins it again.
    auto transaction = [&](TMUpdate& batch, int first, bool throughBatch, bool commit) -> bool {
        const bool ok = inTransaction([&] {
            if (!throughBatch) {
                link.ExecSQL("insert into " + w + " values (" + std::to_string(first) + ", 't')", nullptr);
                return;
            }
            if (!batch.SQLUpdate())
                batch.BeginUpdate();
            for (int id = first; id < first + 3; ++id) {
                batch.ParamByName("ID")->SetAsInteger(id);
                batch.ExecSQL(); // the third executes the array
            }
        }, commit);
        if (!ok)
            batch.EndUpdate();
        if (ok && commit)
            stored(throughBatch ? std::vector<int> { first, first + 1, first + 2 } : std::vector<int> { first });
        return ok;
    };
    // Outside any transaction: one row outside a batch, or three through a batch of 3-row
    // arrays kept prepared from round to round; each is stored once it has run.
    auto batchOutside = [&](TMUpdate& single, TMUpdate& array, int first, bool throughArray) -> bool {
        if (!throughArray) {
            const bool ok = expectOnly([&] {
                single.ParamByName("ID")->SetAsInteger(first);
                single.ExecSQL();
            });
            if (ok)
                stored({ first });
            return ok;
        }
        const bool ok = expectOnly([&] {
            if (!array.SQLUpdate())
                array.BeginUpdate();
            for (int id = first; id < first + 3; ++id) {
                array.ParamByName("ID")->SetAsInteger(id);
                array.ExecSQL(); // the third executes the array
            }
        });
        if (ok)
            stored({ first, first + 1, first + 2 });
        else
            array.EndUpdate();
        return ok;
    };
    auto read = [&] {
        return expectOnly([&] {
            TKMQuery q(nullptr);
            q.SetLink(&link);
            q.SQL()->SetText("select ID, NAZWA from " + t + " order by ID");
            q.Open();
            int rows = 0;
            for (q.First(); !q.Eof(); q.Next(), ++rows) {
                q.FieldByName("NAZWA")->GetAsString();
                if (rows == kRows / 2)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (rows != kRows) {
                std::lock_guard<std::mutex> l(lock);
                unexpected.push_back("read " + std::to_string(rows) + " rows");
            }
        });
    };
    // Every reconnect leaves the link open a little while, so that the others get some work
    // done between them.
    auto reconnect = [&] {
        expectOnly([&] { link.Close(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        expectOnly([&] { link.Open(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    };

    // The others go on until the reconnects are over and each has done its share at least.
    std::atomic<int> reconnecting { 0 };
    for (int i = 0; i < threads; ++i)
        reconnecting += i % srRoles == srReconnect;
    std::vector<std::unique_ptr<CaseThread>> workers;
    for (int i = 0; i < threads; ++i)
        workers.push_back(std::make_unique<CaseThread>([&, i] {
            const int role = i % srRoles;
            if (role == srReconnect) {
                for (int round = 0; round < rounds; ++round)
                    reconnect();
                --reconnecting;
                return;
            }
            TMUpdate single(nullptr), array(nullptr);
            insertInto(single, role, 1);
            insertInto(array, role, 3);
            int done = 0;
            for (int round = 0; (reconnecting > 0 || done < 3 || round < rounds) && round < 100 * rounds; ++round) {
                const int id = 100000 * (i + 1) + 10 * round;
                bool ok = false;
                switch (role) {
                case srBatchOutsideATransaction: ok = batchOutside(single, array, id, round % 2); break;
                case srTransaction: ok = transaction(array, id, round % 2, round % 3 != 2); break;
                case srRead: ok = read(); break;
                case srCachedInATransaction: ok = cachedUpdates(id, false, true); break;
                default: ok = cachedUpdates(id, true, round % 2); break;
                }
                done += ok;
                if (!ok) // the link is closed for now
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (done < 3) {
                std::lock_guard<std::mutex> l(lock);
                unexpected.push_back("thread " + std::to_string(i) + " got through " + std::to_string(done) + " times");
            }
        }));
    for (auto& worker : workers)
        worker->Join();
    for (auto& worker : workers)
        EXPECT_EQ(worker->Failure(), "");
    EXPECT_EQ(unexpected, std::vector<std::string> {});
    if (!link.Connected())
        link.Open();
    std::sort(committed.begin(), committed.end());
    std::vector<std::string> expected;
    for (int id : committed)
        expected.push_back(std::to_string(id) + ":" + kRoleText[(id / 100000 - 1) % srRoles]);
    EXPECT_EQ(Rows(w), expected);
    EXPECT_FALSE(committed.empty());
    EXPECT_EQ(link.Synchronizer()->RecordCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, SharedLinkOverOdbc,
                         testing::Combine(testing::ValuesIn(kBackends), testing::ValuesIn(kSharedLinkLoads)),
                         BackendCaseName<SharedLinkLoad>);

// --- cached changes written through a batch update --------------------------------------------

namespace {

enum class TransactionEnd { None, Commit, Rollback };

struct BatchedApply {
    const char* Name;
    bool Transaction; // the run and the batch inside a transaction
    int TakenId; // a row of this ID is in the table already (0: none)
    bool Fetch; // the rest of the batch is sent after the run
    TransactionEnd End;
    int Pending; // changes pending at the end
    std::vector<std::string> Stored; // the table's rows at the end
};

void PrintTo(const BatchedApply& c, std::ostream* os) { *os << c.Name; }

const std::vector<std::string> kAllSix = { "1:r1", "2:r2", "3:r3", "4:r4", "5:r5", "6:r6" };

const BatchedApply kBatchedApplies[] = {
    { "FetchStoresEveryRow", false, 0, true, TransactionEnd::None, 0, kAllSix },
    { "RowsLeftInTheBatchStayPending", false, 0, false, TransactionEnd::None, 2, { "1:r1", "2:r2", "3:r3", "4:r4" } },
    { "CommitStoresEveryRow", true, 0, true, TransactionEnd::Commit, 0, kAllSix },
    { "RollbackKeepsEveryRowPending", true, 0, true, TransactionEnd::Rollback, 6, {} },
    { "FailedBatchKeepsTheRunsRowsPending", true, 3, true, TransactionEnd::Rollback, 6, { "3:taken" } },
};

class BatchedApplyOverOdbc : public BackendCaseFixture<BatchedApply> { };

} // namespace

// A change counts as applied once the batch that carries it has executed and, inside a
// transaction, once that has committed; what failed or was never sent stays pending and is
// applied again later.
TEST_P(BatchedApplyOverOdbc, ChangesCountAsAppliedOnlyOnceStored)
{
    const BatchedApply& c = std::get<1>(GetParam());
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(40)");
    if (c.TakenId)
        link.ExecSQL("insert into " + t + " values (" + std::to_string(c.TakenId) + ", 'taken')", nullptr);
    TKMQuery q(nullptr);
    AppendRows(q, t, 6);
    TMUpdate upd(nullptr);
    WriteThrough(q, upd, link, t, 4); // rows 1-4 go at the fourth

    if (c.Transaction)
        link.StartTransaction();
    upd.BeginUpdate();
    const int failed = ErrorCode([&] { q.ApplyUpdates(0); });
    EXPECT_EQ(failed != 0, c.TakenId != 0) << failed;
    EXPECT_EQ(q.GetUpdatesCount(), c.TakenId || c.Transaction ? 6 : 2);
    if (c.Fetch && !failed)
        upd.Fetch();
    upd.EndUpdate();
    if (c.Transaction) {
        EXPECT_EQ(q.GetUpdatesCount(), 6) << "nothing counts before the commit";
    }
    if (c.Transaction && !failed) {
        // Changes on their way are not handed out again meanwhile.
        int handed = 0;
        TKMQueryUpdateEvent write = q.OnUpdateRecord;
        q.OnUpdateRecord = [&](TKMQuery*, TMUpdateKind, TMUpdateResult&, bool&) { ++handed; };
        q.ApplyUpdates(0);
        EXPECT_EQ(handed, 0);
        EXPECT_EQ(q.GetUpdatesCount(), 6);
        q.OnUpdateRecord = write;
    }
    if (c.End == TransactionEnd::Commit)
        link.Commit();
    else if (c.End == TransactionEnd::Rollback)
        link.Rollback();
    EXPECT_EQ(q.GetUpdatesCount(), c.Pending);
    EXPECT_EQ(Rows(t), c.Stored);

    // What stayed pending goes in a later run, once.
    if (c.TakenId)
        link.ExecSQL("delete from " + t + " where ID = " + std::to_string(c.TakenId), nullptr);
    upd.BeginUpdate();
    q.ApplyUpdates(0);
    upd.Fetch();
    upd.EndUpdate();
    EXPECT_EQ(q.GetUpdatesCount(), 0);
    EXPECT_EQ(Rows(t), kAllSix);
}

INSTANTIATE_TEST_SUITE_P(Backends, BatchedApplyOverOdbc,
                         testing::Combine(testing::ValuesIn(kBackends), testing::ValuesIn(kBatchedApplies)),
                         BackendCaseName<BatchedApply>);

// A handler that runs its statements one by one: inside a transaction they count once it
// commits; a statement that fails keeps its change pending even when the handler swallows the
// error and accepts.
TEST_P(QueryOverOdbc, StatementsOfTheHandlerCountOnceCommitted)
{
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(40)");
    link.ExecSQL("insert into " + t + " values (2, 'taken')", nullptr);
    TKMQuery q(nullptr);
    AppendRows(q, t, 3);
    TKMQuery cmd(nullptr);
    cmd.SetLink(&link);
    cmd.SetTypeTable(t);
    cmd.SQL()->SetText("insert into " + t + " (ID, NAZWA) values (:ID, 'r')");
    bool swallow = false;
    q.OnUpdateRecord = [&](TKMQuery* s, TMUpdateKind, TMUpdateResult&, bool&) {
        cmd.ParamByName("ID")->SetAsInteger(s->FieldByName("ID")->GetAsInteger());
        try {
            cmd.ExecSQL();
        } catch (const EMOdbcError&) {
            if (!swallow)
                throw;
        }
    };

    link.ExecSQL("delete from " + t + " where ID = 2", nullptr);
    link.StartTransaction();
    q.ApplyUpdates(0);
    EXPECT_EQ(q.GetUpdatesCount(), 3);
    link.Rollback();
    EXPECT_EQ(q.GetUpdatesCount(), 3);

    link.ExecSQL("insert into " + t + " values (2, 'taken')", nullptr);
    swallow = true;
    q.ApplyUpdates(0); // ID 2 fails, its error swallowed
    EXPECT_EQ(q.GetUpdatesCount(), 1);
    EXPECT_EQ(Rows(t), (std::vector<std::string> { "1:r", "2:taken", "3:r" }));
}

namespace {
class PostgreSQLOverOdbc : public QueryOverOdbc { };
} // namespace

// The writer's backend is killed in the middle of a run inside its transaction: the run fails
// with the driver's error, every change stays pending, and after a reconnect the writer stores
// each of them once.
TEST_P(PostgreSQLOverOdbc, KilledBackendMidBatchLeavesEveryChangePending)
{
    constexpr int changes = 50;
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(40)");
    TMOdbcLink writer(nullptr);
    ConnectLink(writer);
    TKMQuery pid(nullptr);
    pid.SetLink(&writer);
    pid.SQL()->SetText("select pg_backend_pid() as P");
    pid.Open();
    const int backend = pid.FieldByName("P")->GetAsInteger();
    pid.Close();

    TKMQuery q(nullptr);
    AppendRows(q, t, changes);
    TMUpdate upd(nullptr);
    WriteThrough(q, upd, writer, t, 20);
    TKMQueryUpdateEvent write = q.OnUpdateRecord;
    q.OnUpdateRecord = [&](TKMQuery* s, TMUpdateKind kind, TMUpdateResult& result, bool& finish) {
        if (s->FieldByName("ID")->GetAsInteger() == 30) {
            TKMQuery kill(nullptr);
            kill.SetLink(&link);
            kill.SQL()->SetText("select pg_terminate_backend(" + std::to_string(backend) + ") as K");
            kill.Open();
        }
        write(s, kind, result, finish);
    };

    writer.StartTransaction();
    upd.BeginUpdate();
    std::string message;
    try {
        q.ApplyUpdates(0);
    } catch (const EMOdbcError& e) {
        message = e.Message.c_str();
    }
    EXPECT_NE(message, "") << "the run goes on past a dead connection";
    writer.Rollback();
    upd.EndUpdate();
    EXPECT_EQ(q.GetUpdatesCount(), changes);
    EXPECT_EQ(CountRows(link, t), 0);

    writer.Close();
    writer.Open();
    writer.StartTransaction();
    upd.BeginUpdate();
    q.ApplyUpdates(0);
    upd.Fetch();
    upd.EndUpdate();
    EXPECT_EQ(q.GetUpdatesCount(), changes);
    writer.Commit();
    EXPECT_EQ(q.GetUpdatesCount(), 0);
    EXPECT_EQ(CountRows(link, t), changes);
}

INSTANTIATE_TEST_SUITE_P(Drivers, PostgreSQLOverOdbc, testing::Values("PostgreSQL", "PostgreSQLAnsi"), BackendName);

// --- Polish text --------------------------------------------------------------------------------

namespace {
class TextOverOdbc : public QueryOverOdbc { };
} // namespace

// The program's text is cp1250: a statement's literal and a parameter's value reach the table and
// come back as the same bytes.
TEST_P(TextOverOdbc, PolishLettersAreStoredAndReadBack)
{
    const AnsiString polish = "Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ";
    const std::string t = NewTable("ID integer primary key, NAZWA varchar(60)");
    link.ExecSQL("insert into " + t + " values (1, '" + polish + "')", nullptr);
    TKMQuery cmd(nullptr);
    cmd.SetLink(&link);
    cmd.SetTypeTable(t);
    cmd.SQL()->SetText("insert into " + t + " (ID, NAZWA) values (2, :NAZWA)");
    cmd.ParamByName("NAZWA")->SetAsString(polish);
    cmd.ExecSQL();

    TKMQuery q(nullptr);
    q.SetLink(&link);
    q.SetTypeTable(t);
    q.SQL()->SetText("select NAZWA, length(NAZWA) as N from " + t + " where NAZWA = :NAZWA order by ID");
    q.ParamByName("NAZWA")->SetAsString(polish);
    q.Open();
    int rows = 0;
    for (q.First(); !q.Eof(); q.Next(), ++rows) {
        EXPECT_EQ(q.FieldByName("NAZWA")->GetAsString(), polish);
        // The server holds letters, one a byte of ours; SQLite keeps the bytes as they came.
        if (std::string(GetParam()) != "SQLite") {
            EXPECT_EQ(q.FieldByName("N")->GetAsInteger(), int(polish.size()));
        }
    }
    EXPECT_EQ(rows, 2);
}

INSTANTIATE_TEST_SUITE_P(Drivers, TextOverOdbc, testing::Values("SQLite", "PostgreSQL", "PostgreSQLAnsi"),
                         BackendName);

