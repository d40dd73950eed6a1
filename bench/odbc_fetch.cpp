// Reading the 10-column goods table (ODBC_BENCH_ROWS rows, default 20000) from SQLite through
// TKMQuery against plain loops over the driver manager that bind the same columns column-wise in
// blocks of 20. Argument 0 lets the driver load the whole result at execution, 1 makes it step
// through the rows as they are fetched (StepAPI=1).
//
//   Plain/Forward    reads each block from the bound buffers and keeps nothing
//   Plain/Keep       also keeps every block: copies it into chunks of a growing store and reads
//                    the values there (what a program that must come back to the rows holds)
//   Query/Forward    TKMQuery with ForwardOnly (compare with Plain/Forward)
//   Query/Keep       TKMQuery as opened by default: the rows stay readable (compare with Plain/Keep)
//   Query/Cached     TKMQuery with CachedUpdates (compare with Plain/Keep)
//
// Every value is read once: integers, numbers and date parts are summed; each text becomes a
// string (as the query gives it) and is counted by length.
// peak_MB is the process's peak resident memory during the benchmark.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "bench/odbc_bench.h"
#include "lib/odbc/Kmquery.h"

namespace {

using namespace odbc_bench;

constexpr int kBlock = 20;
// C type and element size of each column, as the library binds them.
constexpr SQLSMALLINT kCType[kGoodsColumns] = { SQL_C_SLONG, SQL_C_SLONG, SQL_C_SLONG, SQL_C_DOUBLE, SQL_C_DOUBLE,
                                                SQL_C_CHAR,  SQL_C_CHAR,  SQL_C_CHAR,  SQL_C_CHAR,   SQL_C_TIMESTAMP };
constexpr SQLLEN kSize[kGoodsColumns] = { 4, 4, 4, 8, 8, 14, 41, 61, 6, 16 };

// Sums the values of row `r` of one block of column arrays.
double SumRow(char* const* values, SQLLEN* const* ind, int r)
{
    double s = 0;
    for (int c = 0; c < kGoodsColumns; ++c) {
        if (ind[c][r] == SQL_NULL_DATA)
            continue;
        const char* e = values[c] + r * kSize[c];
        switch (kCType[c]) {
        case SQL_C_SLONG: { int32_t v; std::memcpy(&v, e, 4); s += v; break; }
        case SQL_C_DOUBLE: { double v; std::memcpy(&v, e, 8); s += v; break; }
        case SQL_C_CHAR: {
            // A string of the text, as the query hands every text value out.
            std::string text(e, size_t(std::min<SQLLEN>(ind[c][r], kSize[c] - 1)));
            benchmark::DoNotOptimize(text.data());
            s += double(text.size());
            break;
        }
        default: {
            SQL_TIMESTAMP_STRUCT ts;
            std::memcpy(&ts, e, sizeof ts);
            s += ts.year + ts.month + ts.day + ts.hour + ts.minute + ts.second;
        }
        }
    }
    return s;
}

void Plain(benchmark::State& state, bool keep)
{
    const int rows = Rows(20000);
    const std::string cs = GoodsConnectString(rows, state.range(0) != 0);
    // Size of one kept block: the indicators and values of every column.
    size_t blockBytes = 0;
    for (int c = 0; c < kGoodsColumns; ++c)
        blockBytes += kBlock * (sizeof(SQLLEN) + size_t(kSize[c]));
    constexpr size_t kChunkBlocks = 256;
    double sum = 0;
    long count = 0;
    double peak = 0;
    for (auto _ : state) {
        ResetPeak();
        Conn conn(cs);
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, conn.Dbc, &st);
        SQLULEN fetched = 0;
        SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQLULEN(SQL_BIND_BY_COLUMN)), 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(SQLULEN(kBlock)), 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        std::vector<char> values[kGoodsColumns];
        std::vector<SQLLEN> ind[kGoodsColumns];
        char* v[kGoodsColumns];
        SQLLEN* in[kGoodsColumns];
        SQLExecDirect(st, (SQLCHAR*)kSelectGoods, SQL_NTS);
        for (int c = 0; c < kGoodsColumns; ++c) {
            values[c].resize(size_t(kBlock * kSize[c]));
            ind[c].resize(kBlock);
            SQLBindCol(st, SQLUSMALLINT(c + 1), kCType[c], values[c].data(), kSize[c], ind[c].data());
        }
        std::vector<std::unique_ptr<char[]>> store;
        size_t used = kChunkBlocks;
        while (SQL_SUCCEEDED(SQLFetchScroll(st, SQL_FETCH_NEXT, 0)) && fetched > 0) {
            for (int c = 0; c < kGoodsColumns; ++c) {
                v[c] = values[c].data();
                in[c] = ind[c].data();
            }
            if (keep) {
                if (used == kChunkBlocks) {
                    store.emplace_back(new char[kChunkBlocks * blockBytes]);
                    used = 0;
                }
                char* p = store.back().get() + used++ * blockBytes;
                for (int c = 0; c < kGoodsColumns; ++c) {
                    std::memcpy(p, ind[c].data(), kBlock * sizeof(SQLLEN));
                    in[c] = reinterpret_cast<SQLLEN*>(p);
                    p += kBlock * sizeof(SQLLEN);
                    std::memcpy(p, values[c].data(), size_t(kBlock * kSize[c]));
                    v[c] = p;
                    p += kBlock * kSize[c];
                }
            }
            for (int r = 0; r < int(fetched); ++r)
                sum += SumRow(v, in, r);
            count += long(fetched);
        }
        SQLCloseCursor(st);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        peak = PeakMB();
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = double(count) / double(state.iterations());
    state.counters["peak_MB"] = peak;
}

enum TQueryMode { qmForward, qmKeep, qmCached };

void Query(benchmark::State& state, TQueryMode mode)
{
    const int rows = Rows(20000);
    const std::string cs = GoodsConnectString(rows, state.range(0) != 0);
    double sum = 0;
    long count = 0;
    double peak = 0;
    for (auto _ : state) {
        ResetPeak();
        TMOdbcLink link(nullptr);
        OpenLink(link, cs);
        {
            TKMQuery q(nullptr);
            q.SetLink(&link);
            q.SQL()->SetText(kSelectGoods);
            q.SetForwardOnly(mode == qmForward);
            q.SetCachedUpdates(mode == qmCached);
            q.Open();
            TMField* f[kGoodsColumns];
            for (int c = 0; c < kGoodsColumns; ++c)
                f[c] = q.Fields()->GetFields(c);
            for (q.First(); !q.Eof(); q.Next()) {
                for (int c = 0; c < kGoodsColumns; ++c) {
                    if (f[c]->GetIsNull())
                        continue;
                    switch (kCType[c]) {
                    case SQL_C_SLONG: sum += f[c]->GetAsInteger(); break;
                    case SQL_C_DOUBLE: sum += f[c]->GetAsFloat(); break;
                    case SQL_C_CHAR: sum += double(f[c]->GetAsString().size()); break;
                    default: sum += f[c]->GetAsDateTime(); break;
                    }
                }
                ++count;
            }
            peak = PeakMB();
            q.Close();
        }
        link.Close();
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = double(count) / double(state.iterations());
    state.counters["peak_MB"] = peak;
}

void BM_Plain_Forward(benchmark::State& s) { Plain(s, false); }
void BM_Plain_Keep(benchmark::State& s) { Plain(s, true); }
void BM_Query_Forward(benchmark::State& s) { Query(s, qmForward); }
void BM_Query_Keep(benchmark::State& s) { Query(s, qmKeep); }
void BM_Query_Cached(benchmark::State& s) { Query(s, qmCached); }

#define ODBC_FETCH(name) BENCHMARK(name)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)
ODBC_FETCH(BM_Plain_Forward);
ODBC_FETCH(BM_Plain_Keep);
ODBC_FETCH(BM_Query_Forward);
ODBC_FETCH(BM_Query_Keep);
ODBC_FETCH(BM_Query_Cached);

} // namespace
