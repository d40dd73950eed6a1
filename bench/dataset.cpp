// The in-memory data set with the adapter's 43-column goods layout: appending and reading back
// 100000 rows through the fields (with the resident memory the rows take, per row), and the
// event-driven quick sort of 100000 rows against std::sort of the same keys.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/KSExpBuf_columns.h"
#include "lib/data/MDataSet.h"

namespace {

// Each benchmark moves a data set's cursor and works on the row it stands on: Append starts a new
// row, First and Next walk the rows, and the same field objects serve every row. DefineGoods lays
// out the columns before Open. WriteRow and ReadRow then choose the accessor by each field's type.
// Keys feeds both sort benchmarks, so their times compare the same input.
constexpr int kRows = 100000;

void DefineGoods(TMDataSet& ds)
{
    for (auto [name, type] : kKSGoodsColumns) {
        TMField* f = ds.Fields()->Add();
        f->SetName(name);
        f->SetType(type);
    }
}

// Each cell's value follows from row + c: row 100, column 5 gives integer 105, extended 1.05 or
// texts[105 % 97], which is texts[8]. `texts` must not be empty, as its size is the divisor.
void WriteRow(TMDataSet& ds, int row, const std::vector<AnsiString>& texts)
{
    // The 43 here and in ReadRow must match the length of kKSGoodsColumns, from which DefineGoods
    // takes its field count.
    for (int c = 0; c < 43; ++c) {
        TMField* f = ds.Fields()->GetFields(c);
        switch (f->DataType()) {
        case mftInteger:
            f->SetAsInteger(row + c);
            break;
        case mftExtended:
            f->SetAsExtended((row + c) / 100.0L);
            break;
        default:
            f->SetAsString(texts[size_t((row + c) % texts.size())]);
        }
    }
}

// Every cell adds to the sum, a string by its length, so the caller can pass one value to
// DoNotOptimize and keep all the reads from being dropped.
long double ReadRow(TMDataSet& ds)
{
    long double sum = 0;
    for (int c = 0; c < 43; ++c) {
        TMField* f = ds.Fields()->GetFields(c);
        switch (f->DataType()) {
        case mftInteger:
            sum += f->GetAsInteger();
            break;
        case mftExtended:
            sum += f->GetAsExtended();
            break;
        default:
            sum += f->GetAsString().size();
        }
    }
    return sum;
}

// The process's resident bytes.
double ResidentBytes()
{
    // The first two numbers in statm are total and resident size, both in pages, hence the
    // multiplication by the page size.
    std::ifstream statm("/proc/self/statm");
    double pages = 0;
    double resident = 0;
    statm >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE));
}

std::vector<AnsiString> Texts()
{
    std::vector<AnsiString> out;
    for (int i = 0; i < 97; ++i)
        out.push_back("Towar nr " + std::to_string(i * 7919) + " opis dłuższy niż bufor");
    return out;
}

// Append 10^5 goods rows through the fields, then read every cell back with First/Next.
void BM_GoodsAppendAndReadBack(benchmark::State& state)
{
    const auto texts = Texts();
    for (auto _ : state) {
        TMDataSet ds(nullptr);
        DefineGoods(ds);
        // Taken after the texts and fields exist, so the difference covers only opening the set
        // and adding rows.
        const double before = ResidentBytes();
        ds.Open();
        for (int r = 0; r < kRows; ++r) {
            ds.Append();
            WriteRow(ds, r, texts);
        }
        state.counters["bytes_per_row"] = (ResidentBytes() - before) / kRows;
        long double sum = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            sum += ReadRow(ds);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        ds.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_GoodsAppendAndReadBack)->Unit(benchmark::kMillisecond);

// Only the reading half: every cell of 10^5 rows.
void BM_GoodsReadBack(benchmark::State& state)
{
    const auto texts = Texts();
    TMDataSet ds(nullptr);
    DefineGoods(ds);
    ds.Open();
    for (int r = 0; r < kRows; ++r) {
        ds.Append();
        WriteRow(ds, r, texts);
    }
    for (auto _ : state) {
        long double sum = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            sum += ReadRow(ds);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_GoodsReadBack)->Unit(benchmark::kMillisecond);

// The fixed seed repeats the same keys in every run. They lie in 0..999999, and with 100000 draws
// duplicates are to be expected, so the equal case is exercised too.
std::vector<int> Keys()
{
    std::mt19937 rng(12345);
    std::vector<int> keys(kRows);
    for (int& k : keys)
        k = int(rng() % 1000000);
    return keys;
}

// QuickSort of 10^5 rows by an integer key through the cache/compare events.
void BM_DataSetQuickSort(benchmark::State& state)
{
    const auto keys = Keys();
    TMDataSet ds(nullptr);
    TMField* key = ds.Fields()->Add();
    key->SetName("kod");
    key->SetType(mftInteger);
    ds.Open();
    // Shared by the two events: one stores the current row's key here, the other ranks the current
    // row against it. With pivot 500, a row of 300 comes before.
    int pivot = 0;
    ds.OnCacheCurrentValue = [&](TMCustomDataSet*) { pivot = key->GetAsInteger(); };
    ds.OnCompareCurrentValue = [&](TMCustomDataSet*, TMDSCompareResult& r) {
        const int v = key->GetAsInteger();
        r = v < pivot ? mdscrBefore : (v > pivot ? mdscrAfter : mdscrEqual);
    };
    for (auto _ : state) {
        // The last round left the rows sorted, so they are refilled in the original key order,
        // untimed.
        state.PauseTiming();
        ds.Close();
        ds.Open();
        for (int k : keys) {
            ds.Append();
            key->SetAsInteger(k);
        }
        state.ResumeTiming();
        ds.QuickSort();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DataSetQuickSort)->Unit(benchmark::kMillisecond);

// The same keys sorted by std::sort.
void BM_StdSortSameKeys(benchmark::State& state)
{
    const auto keys = Keys();
    for (auto _ : state) {
        state.PauseTiming();
        // std::sort works in place, so each round needs a fresh unsorted copy.
        std::vector<int> v = keys;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StdSortSameKeys)->Unit(benchmark::kMillisecond);

} // namespace
