#pragma once
// What the ODBC benchmarks share: the row count (ODBC_BENCH_ROWS), a connection of the driver
// manager, the SQLite test table of 10 columns and peak-memory readings.

#include <sql.h>
#include <sqlext.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "lib/odbc/Juvodbc.h"

namespace odbc_bench {

inline int Rows(int fallback)
{
    const char* v = std::getenv("ODBC_BENCH_ROWS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

inline std::string SqliteDriver()
{
    const char* d = std::getenv("TAVREL_ODBC_SQLITE_DRIVER");
    return d && *d ? d : "SQLite3";
}

// One connection of the driver manager, for the plain reference loops.
struct Conn {
    SQLHENV Env = SQL_NULL_HENV;
    SQLHDBC Dbc = SQL_NULL_HDBC;

    explicit Conn(const std::string& cs)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env);
        SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, Env, &Dbc);
        SQLRETURN rc = SQLDriverConnect(Dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc))
            throw std::runtime_error("cannot connect with " + cs);
    }
    ~Conn()
    {
        SQLDisconnect(Dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, Env);
    }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    void Exec(const std::string& sql)
    {
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, Dbc, &st);
        SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
            throw std::runtime_error("failed: " + sql);
    }
};

// The goods table: 10 columns of the four value classes.
inline const char* kCreateGoods = "create table TOWARY (ID integer, GRUPA integer, ILOSC integer, CENA double, "
                                  "WAGA double, KOD varchar(13), NAZWA varchar(40), OPIS varchar(60), "
                                  "JEDN varchar(5), DATA timestamp)";
inline const char* kSelectGoods = "select ID, GRUPA, ILOSC, CENA, WAGA, KOD, NAZWA, OPIS, JEDN, DATA from TOWARY";
constexpr int kGoodsColumns = 10;

// A SQLite file holding `rows` goods, made once and kept for later runs of the same size.
inline std::string GoodsDatabase(int rows)
{
    const std::string path = "/tmp/tavrel-bench-odbc-" + std::to_string(rows) + ".db";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    const std::string part = path + ".part" + std::to_string(getpid());
    {
        Conn c("DRIVER=" + SqliteDriver() + ";Database=" + part);
        c.Exec(kCreateGoods);
        c.Exec("insert into TOWARY with recursive n(i) as (select 1 union all select i + 1 from n where i < "
               + std::to_string(rows)
               + ") select i, i % 97, i % 1000, i * 0.01, i % 5000 * 0.001, printf('590%010d', i), "
                 "printf('Towar numer %d z grupy %d', i, i % 97), printf('Opis towaru %d do sprzedazy', i), "
                 "'szt.', printf('2026-%02d-%02d 12:%02d:00', 1 + i % 12, 1 + i % 28, i % 60) from n");
    }
    std::rename(part.c_str(), path.c_str());
    return path;
}

inline std::string GoodsConnectString(int rows, bool stepApi)
{
    return "DRIVER=" + SqliteDriver() + ";Database=" + GoodsDatabase(rows) + (stepApi ? ";StepAPI=1" : ";StepAPI=0");
}

// Peak resident memory: Reset() returns freed memory to the system and restarts the peak, so
// that each benchmark of one process reports its own.
inline long StatusKiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, k.size(), k) == 0)
            return std::atol(line.c_str() + k.size());
    return 0;
}

inline void ResetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double PeakMB() { return StatusKiB("VmHWM") / 1024.0; }

// A link of the library on a connection string.
inline void OpenLink(TMOdbcLink& link, const std::string& cs)
{
    const AnsiString s(cs);
    link.OnGetConnectString = [s](TMOdbcLink*, AnsiString& out, auto&, auto&, auto&, auto&, auto&) { out = s; };
    link.Open();
}

} // namespace odbc_bench
