// The export buffer on a back-office export of 100000 goods: reading kasa.exp (archive copy,
// line split, parse, rows of the data set), writing wynik.exp for every goods row, and building
// and sorting the goods index.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/KSExpBuf.h"

namespace {

constexpr int kGoods = 100000;

// A new temporary folder, with its trailing "/", removed when the program ends.
std::string NewFolder()
{
    // Leaked on purpose: the exit handler that removes the folders still needs their names.
    static std::vector<std::string>& folders = *new std::vector<std::string>;
    static const int cleanup = std::atexit([] {
        for (const std::string& folder : folders)
            std::filesystem::remove_all(folder);
    });
    (void)cleanup;
    std::string templ = (std::filesystem::temp_directory_path() / "tavrel-bench-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        std::abort();
    folders.push_back(templ);
    return templ + "/";
}

// A folder with a kasa.exp of kGoods full-length goods lines (CR LF, cp1250 names).
const std::string& Folder()
{
    static const std::string folder = [] {
        const std::string dir = NewFolder();
        std::ofstream out(dir + "kasa.exp", std::ios::binary);
        out << "VAT;23\r\nVAT;8\r\nVAT;5\r\nJM;1;0;szt.\r\nJM;2;3;kg\r\nEUR;43210\r\nASS;1;Spożywcze\r\n";
        const char* const status[] = {"DOD", "AKT", "CEN", "USU"};
        for (int i = 1; i <= kGoods; ++i) {
            // Codes out of order, so that the index sort has work to do.
            const unsigned code = unsigned(i) * 2654435761u % 100000000u;
            out << "PLU;" << i << ';' << i << ';' << 590000000000ULL + code << ";Towar żółty " << i << ';'
                << 100 + i % 5000 << ";99;98;97;23;1;" << (i % 7 == 0 ? 'T' : 'F') << ";0;F;F;T;0;;1;"
                << status[i % 4] << ";Opis pierwszy;Opis drugi;10.71.11;;0;0;1000;;;0;2300;Towar żółty pełna nazwa "
                << i << ";1;\r\n";
        }
        return dir;
    }();
    return folder;
}

void ReadKasaExp(benchmark::State& state)
{
    const std::string dir = Folder();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(dir + "ARCH2.EXP");
        auto buf = std::make_unique<KSExpBuf>(nullptr);
        state.ResumeTiming();
        buf->ReadFromFile(dir + "kasa.exp", false, -1);
        benchmark::DoNotOptimize(buf->IloscTowarow);
        state.PauseTiming();
        buf.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGoods);
}
BENCHMARK(ReadKasaExp)->Unit(benchmark::kMillisecond);

// kasa.exp of two goods lines with 40 000 empty lines (CR LF) between them.
void ReadKasaExpWithEmptyLines(benchmark::State& state)
{
    static const std::string dir = [] {
        const std::string folder = NewFolder();
        std::ofstream out(folder + "kasa.exp", std::ios::binary);
        out << "VAT;23\r\nPLU;1;1;1001;Chleb;549;549;549;549;23;1;F;0;F;F;T;0;;1;DOD\r\n";
        for (int i = 0; i < 40000; ++i)
            out << "\r\n";
        out << "PLU;2;2;1002;Bułka;79;79;79;79;23;1;F;0;F;F;T;0;;1;DOD\r\n";
        return folder;
    }();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(dir + "ARCH2.EXP");
        KSExpBuf buf(nullptr);
        state.ResumeTiming();
        buf.ReadFromFile(dir + "kasa.exp", false, -1);
        benchmark::DoNotOptimize(buf.IloscTowarow);
    }
}
BENCHMARK(ReadKasaExpWithEmptyLines)->Unit(benchmark::kMillisecond);

void WriteWynikExp(benchmark::State& state)
{
    const std::string dir = Folder();
    KSExpBuf buf(nullptr);
    buf.ReadFromFile(dir + "kasa.exp", false, -1);
    buf.ResetTrOk(true);
    for (auto _ : state) {
        buf.ZapiszWynikEksp(dir + "wynik.exp");
        benchmark::DoNotOptimize(buf.IloscWynik);
    }
    state.SetItemsProcessed(state.iterations() * kGoods);
}
BENCHMARK(WriteWynikExp)->Unit(benchmark::kMillisecond);

void SortIndex(benchmark::State& state)
{
    const std::string dir = Folder();
    KSExpBuf buf(nullptr);
    buf.ReadFromFile(dir + "kasa.exp", false, -1);
    for (auto _ : state) {
        // A search on an unsorted buffer builds and sorts the index first.
        buf.Sorted = false;
        benchmark::DoNotOptimize(buf.FindRec("590000000000", buf.IloscTowarow));
    }
    state.SetItemsProcessed(state.iterations() * kGoods);
}
BENCHMARK(SortIndex)->Unit(benchmark::kMillisecond);

} // namespace
