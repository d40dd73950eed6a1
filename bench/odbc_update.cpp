// Inserting ODBC_BENCH_ROWS rows (default 5000) of the 10-column goods table in one transaction:
// TMUpdate (parameters set by name on every row, as callers do) against a plain loop over the
// driver manager that executes one prepared statement per row, and against the same loop with
// parameter arrays. Argument 0 is SQLite; 1 is PostgreSQL, when TAVREL_ODBC_PG_CONNECT names a
// server (run-tests and scripts/start-postgres.sh set it); the second argument is the array size.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/odbc_bench.h"
#include "lib/odbc/JwUpdate.h"

namespace {

using namespace odbc_bench;

// Inserts the same generated goods rows by two routes and times each, so the figures can be
// compared. Goods prepares the texts up front, Target chooses the connection string and owns the
// table, and every iteration starts from a table made anew while the clock is stopped. Plain binds
// the buffers of TGoodsParams once, refills them row by row and executes whenever they are full.
// Update sets the same values by parameter name and calls ExecSQL for each row. Both keep all rows
// in one transaction, and opening the connection and committing count towards the time.
const char* kCreate = "create table %s (ID integer, GRUPA integer, ILOSC integer, CENA double precision, "
                      "WAGA double precision, KOD varchar(13), NAZWA varchar(40), OPIS varchar(60), "
                      "JEDN varchar(5), DATA timestamp)";
const char* kInsert = "insert into %s (ID, GRUPA, ILOSC, CENA, WAGA, KOD, NAZWA, OPIS, JEDN, DATA) "
                      "values (%s)";

std::string Format(const char* pattern, const std::string& a, const std::string& b = {})
{
    // The result holds at most 511 characters; snprintf would cut anything longer. kCreate has a
    // single %s, so the second argument goes unused there, which printf allows.
    char text[512];
    std::snprintf(text, sizeof text, pattern, a.c_str(), b.c_str());
    return text;
}

// The values of the rows, made before timing.
struct Goods {
    std::vector<std::string> Kod, Nazwa, Opis;
    explicit Goods(int rows)
    {
        char t[64];
        for (int i = 0; i < rows; ++i) {
            // Gives exactly 13 characters, the width of KOD: row 42 becomes 5900000000042.
            std::snprintf(t, sizeof t, "590%010d", i);
            Kod.emplace_back(t);
            // Stays within the 40 characters of NAZWA even for a ten-digit number; row 100 gives
            // "Towar numer 100 z grupy 3".
            std::snprintf(t, sizeof t, "Towar numer %d z grupy %d", i, i % 97);
            Nazwa.emplace_back(t);
            std::snprintf(t, sizeof t, "Opis towaru %d do sprzedazy", i);
            Opis.emplace_back(t);
        }
    }
};

// The driver's connection string and a table name of this process; empty without a server.
struct Target {
    std::string ConnectString, Table;
    explicit Target(int driver)
    {
        // The process number keeps runs going on at the same time from dropping each other's table
        // or file.
        Table = "TAVREL_BENCH_UPD_" + std::to_string(getpid());
        if (driver == 0) {
            ConnectString = "DRIVER=" + SqliteDriver() + ";Database=/tmp/tavrel-bench-odbc-upd-"
                + std::to_string(getpid()) + ".db";
        } else if (const char* pg = std::getenv("TAVREL_ODBC_PG_CONNECT")) {
            // Without the variable ConnectString stays empty, which the benchmarks test before
            // they touch the database.
            ConnectString = pg;
        }
    }
    ~Target()
    {
        // An empty string means that no table was ever made, so there is nothing to drop.
        if (ConnectString.empty())
            return;
        // An exception leaving a destructor would end the process, so a failed drop is swallowed.
        // The temporary Conn is gone at the end of its statement, before the database file is
        // removed below.
        try {
            Conn(ConnectString).Exec("drop table if exists " + Table);
        } catch (...) {
        }
        std::remove(("/tmp/tavrel-bench-odbc-upd-" + std::to_string(getpid()) + ".db").c_str());
    }
    // A fresh empty table.
    void Recreate() const
    {
        // This connection lives only for the call, so it is gone before the timed one is opened.
        Conn c(ConnectString);
        c.Exec("drop table if exists " + Table);
        c.Exec(Format(kCreate, Table));
    }
};

SQL_TIMESTAMP_STRUCT Stamp(int i)
{
    // Days stop at 28, so each date exists in every month. Row 59 gives month 12, day 4 and minute
    // 59: 2026-12-04 12:59:00.
    return SQL_TIMESTAMP_STRUCT { 2026, SQLUSMALLINT(1 + i % 12), SQLUSMALLINT(1 + i % 28), 12, SQLUSMALLINT(i % 60), 0, 0 };
}

// The parameter arrays of the plain loop: `n` rows of the ten goods columns, bound by column.
struct TGoodsParams {
    // The text buffers hold n slots of fixed width, each the column's length plus one byte for the
    // terminator: 13 + 1 for KOD, 40 + 1 for NAZWA.
    explicit TGoodsParams(size_t rows)
        : n(rows), id(n), grupa(n), ilosc(n), cena(n), waga(n), kod(n * 14), nazwa(n * 41), opis(n * 61),
          jedn(n * 6), data(n)
    {
        // The indicators of the number and timestamp columns keep this 0: for fixed-size C types
        // the driver takes the size from the type, and anything but SQL_NULL_DATA means a value is
        // present.
        for (auto& v : ind)
            v.assign(n, 0);
    }

    // The driver keeps the addresses and reads them at each SQLExecute, so the vectors must not be
    // resized, nor this object destroyed, while the statement is still to be executed.
    void Bind(SQLHSTMT st)
    {
        // With column-wise binding `len` is also the distance from one row's text to the next, so
        // it must equal the slot width used by Fill.
        auto bind = [&](int c, SQLSMALLINT ctype, SQLSMALLINT sqlType, SQLULEN size, void* buf, SQLLEN len) {
            SQLBindParameter(st, SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, ctype, sqlType, size, 0, buf, len,
                             ind[c].data());
        };
        bind(0, SQL_C_SLONG, SQL_INTEGER, 0, id.data(), 0);
        bind(1, SQL_C_SLONG, SQL_INTEGER, 0, grupa.data(), 0);
        bind(2, SQL_C_SLONG, SQL_INTEGER, 0, ilosc.data(), 0);
        bind(3, SQL_C_DOUBLE, SQL_DOUBLE, 0, cena.data(), 0);
        bind(4, SQL_C_DOUBLE, SQL_DOUBLE, 0, waga.data(), 0);
        // The column size counts characters without the terminator, the buffer length counts it:
        // 13 and 14.
        bind(5, SQL_C_CHAR, SQL_VARCHAR, 13, kod.data(), 14);
        bind(6, SQL_C_CHAR, SQL_VARCHAR, 40, nazwa.data(), 41);
        bind(7, SQL_C_CHAR, SQL_VARCHAR, 60, opis.data(), 61);
        bind(8, SQL_C_CHAR, SQL_VARCHAR, 5, jedn.data(), 6);
        // 19 is the length of "yyyy-mm-dd hh:mm:ss", a timestamp without fractions.
        bind(9, SQL_C_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, data.data(), 0);
    }

    /// Row `r` of the arrays takes goods row `i`.
    void Fill(size_t r, int i, const Goods& goods)
    {
        // Update uses the same formulas, so a change here belongs there too. Row 1234 gets group
        // 70, quantity 234, price 12.34 and weight 1.234.
        id[r] = i;
        grupa[r] = i % 97;
        ilosc[r] = i % 1000;
        cena[r] = i * 0.01;
        waga[r] = i % 5000 * 0.001;
        Text(kod, 5, r, 14, goods.Kod[size_t(i)]);
        Text(nazwa, 6, r, 41, goods.Nazwa[size_t(i)]);
        Text(opis, 7, r, 61, goods.Opis[size_t(i)]);
        Text(jedn, 8, r, 6, "szt.");
        data[r] = Stamp(i);
    }

    void Text(std::vector<char>& buf, int c, size_t r, size_t width, const std::string& s)
    {
        // Copies the terminator as well, so `s` may have at most width - 1 characters; the length
        // is not checked here. Row 2 of KOD starts at byte 28.
        std::memcpy(&buf[r * width], s.c_str(), s.size() + 1);
        // The driver finds the end by the terminator, so what an earlier, longer text left in the
        // slot does not matter.
        ind[c][r] = SQL_NTS;
    }

    // Must stay the first member: members are initialised in order of declaration, and the vectors
    // take their sizes from it.
    size_t n;
    std::vector<SQLINTEGER> id, grupa, ilosc;
    std::vector<double> cena, waga;
    std::vector<char> kod, nazwa, opis, jedn;
    std::vector<SQL_TIMESTAMP_STRUCT> data;
    std::vector<SQLLEN> ind[10];
};

// Plain loop: parameter arrays of `arraySize` rows (1: one execution per row).
void Plain(benchmark::State& state)
{
    const int rows = Rows(5000);
    const int arraySize = int(state.range(1));
    // Declared outside the loop, so the table is dropped only after the last iteration's
    // connection has gone.
    Target target(int(state.range(0)));
    if (target.ConnectString.empty()) {
        state.SkipWithError("no PostgreSQL server (TAVREL_ODBC_PG_CONNECT)");
        return;
    }
    const Goods goods(rows);
    for (auto _ : state) {
        state.PauseTiming();
        target.Recreate();
        state.ResumeTiming();
        Conn conn(target.ConnectString);
        // With autocommit off the rows form one transaction, which lasts until SQLEndTran.
        SQLSetConnectAttr(conn.Dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0);
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, conn.Dbc, &st);
        std::vector<SQLUSMALLINT> status(static_cast<size_t>(arraySize));
        SQLULEN processed = 0;
        // An array size of 1 keeps the statement's defaults, which execute one parameter set at a
        // time.
        if (arraySize > 1) {
            SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE, SQLPOINTER(SQLULEN(SQL_PARAM_BIND_BY_COLUMN)), 0);
            SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(arraySize)), 0);
            SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
            SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
        }
        const std::string sql = Format(kInsert, target.Table, "?, ?, ?, ?, ?, ?, ?, ?, ?, ?");
        if (!SQL_SUCCEEDED(SQLPrepare(st, (SQLCHAR*)sql.c_str(), SQL_NTS)))
            throw std::runtime_error("prepare failed");
        TGoodsParams params{size_t(arraySize)};
        params.Bind(st);
        size_t pending = 0;
        // Sends the filled slots and starts again at slot 0. The set size follows `pending`, since
        // the last batch may be short: 5010 rows in arrays of 20 make 250 full batches and one of
        // 10.
        auto execute = [&] {
            if (arraySize > 1)
                SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(pending)), 0);
            if (!SQL_SUCCEEDED(SQLExecute(st)))
                throw std::runtime_error("execute failed");
            pending = 0;
        };
        for (int i = 0; i < rows; ++i) {
            // `pending` is both the number of filled slots and the index of the next free one.
            params.Fill(pending, i, goods);
            if (++pending == params.n)
                execute();
        }
        // Rows left over when the row count is not a multiple of the array size.
        if (pending > 0)
            execute();
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLEndTran(SQL_HANDLE_DBC, conn.Dbc, SQL_COMMIT);
    }
    state.counters["rows"] = rows;
}

void Update(benchmark::State& state)
{
    const int rows = Rows(5000);
    Target target(int(state.range(0)));
    if (target.ConnectString.empty()) {
        state.SkipWithError("no PostgreSQL server (TAVREL_ODBC_PG_CONNECT)");
        return;
    }
    const Goods goods(rows);
    // Converted before timing, so that the loop does not pay for making these strings.
    std::vector<AnsiString> kod, nazwa, opis;
    for (int i = 0; i < rows; ++i) {
        kod.emplace_back(goods.Kod[size_t(i)]);
        nazwa.emplace_back(goods.Nazwa[size_t(i)]);
        opis.emplace_back(goods.Opis[size_t(i)]);
    }
    for (auto _ : state) {
        state.PauseTiming();
        target.Recreate();
        state.ResumeTiming();
        TMOdbcLink link(nullptr);
        link.SetBulkParArrayLen(int(state.range(1)));
        OpenLink(link, target.ConnectString);
        link.StartTransaction();
        {
            // The inner block destroys the update object before the link is committed and closed,
            // as it refers to that link.
            TMUpdate upd(nullptr);
            upd.SetLink(&link);
            upd.SetBulkRowsetSize(int(state.range(1)));
            upd.SQL()->SetText(Format(kInsert, target.Table,
                                      ":ID, :GRUPA, :ILOSC, :CENA, :WAGA, :KOD, :NAZWA, :OPIS, :JEDN, :DATA"));
            upd.SetTypeTable(AnsiString(target.Table));
            for (int c = 0; c < upd.GetParamCount(); ++c)
                upd.Params()->GetParams(c)->SetNull();
            upd.BeginUpdate();
            for (int i = 0; i < rows; ++i) {
                // The lookup by name on every row is part of what is measured.
                upd.ParamByName("ID")->SetAsInteger(i);
                upd.ParamByName("GRUPA")->SetAsInteger(i % 97);
                upd.ParamByName("ILOSC")->SetAsInteger(i % 1000);
                upd.ParamByName("CENA")->SetAsFloat(i * 0.01);
                upd.ParamByName("WAGA")->SetAsFloat(i % 5000 * 0.001);
                upd.ParamByName("KOD")->SetAsString(kod[size_t(i)]);
                upd.ParamByName("NAZWA")->SetAsString(nazwa[size_t(i)]);
                upd.ParamByName("OPIS")->SetAsString(opis[size_t(i)]);
                upd.ParamByName("JEDN")->SetAsString("szt.");
                const SQL_TIMESTAMP_STRUCT t = Stamp(i);
                // A date-time is a count of days with the time as a fraction, so the two parts are
                // added; 12:00 adds 0.5.
                upd.ParamByName("DATA")->SetAsDateTime(EncodeDate(t.year, t.month, t.day)
                                                       + EncodeTime(t.hour, t.minute, t.second, 0));
                upd.ExecSQL();
            }
            upd.Fetch();
            upd.EndUpdate();
        }
        link.Commit();
        link.Close();
    }
    state.counters["rows"] = rows;
}

void BM_Plain_Insert(benchmark::State& s) { Plain(s); }
void BM_Update_Insert(benchmark::State& s) { Update(s); }

// {driver, array size}: SQLite 0, PostgreSQL 1.
BENCHMARK(BM_Plain_Insert)->ArgsProduct({ { 0, 1 }, { 1, 20, 1000 } })->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// Four runs: each of the two drivers with arrays of 20 and of 1000. A driver without a connection
// string is reported as skipped.
BENCHMARK(BM_Update_Insert)->ArgsProduct({ { 0, 1 }, { 20, 1000 } })->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
