// Exports to simulated scales through the device interface, as the drivers send goods: an Elzab
// scale (AddPLUToBlock, SetPLUBlockData, ClearBlock per goods) and an Epelsa scale (one
// Send_FullItem per goods), from the link's opening to its close (which folds the record of
// changes into the scale file). The counter "goods/min" is the figure to read; the cost per
// goods should not grow with the number of goods.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/devices/DrvLP.h"
#include "platform/devices/EpelServer.h"
#include "platform/devices/ScaleSim.h"

namespace {

// A scratch scales folder for the whole run.
void UseScratchFolder()
{
    static const bool done = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "tavrel-bench-scales-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        setenv("TAVREL_SCALES", templ.c_str(), 1);
        static const std::string folder = templ;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return true;
    }();
    (void)done;
}

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["goods/min"] =
        benchmark::Counter(double(state.iterations() * state.range(0)) * 60.0, benchmark::Counter::kIsRate);
}

void BM_ElzabExport(benchmark::State& state)
{
    UseScratchFolder();
    const int goods = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ScaleSim::RemoveScale("10.1.1.1");
        ScaleSim::SaveScale("10.1.1.1",
                            ScaleSim::TScaleFile::Parse("[scale]\nkind=elzab\nplu-capacity=100000\npassword=77\n"));
        state.ResumeTiming();
        TDrvLP c;
        c.SetText(dlpRemoteHost, "10.1.1.1");
        c.SetInt(dlpPassword, 77);
        c.SetInt(dlpDeviceInterface, 1);
        if (c.Connect() != 0)
            state.SkipWithError("no scale");
        c.ClearBlock();
        for (int plu = 1; plu <= goods; ++plu) {
            c.SetInt(dlpPLUNumber, plu);
            c.SetInt(dlpItemCode, plu);
            c.SetText(dlpNameFirst, "Towar \xBF\xF3\xB3ty " + std::to_string(plu));
            c.SetText(dlpNameSecond, "pe\xB3na nazwa");
            c.SetCurrency(dlpPrice, TDrvLPCurrency{(100 + plu % 5000) * 100LL});
            c.SetInt(dlpShelfLife, 7);
            c.AddPLUToBlock();
            if (c.SetPLUBlockData() != 0)
                state.SkipWithError("refused");
            c.ClearBlock();
        }
        c.Disconnect();
    }
    Report(state);
}

void BM_EpelsaExport(benchmark::State& state)
{
    UseScratchFolder();
    ScaleSim::RegisterEpelsaKind();
    const int goods = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ScaleSim::RemoveScale("10.1.1.2_3001");
        std::string out;
        if (ScaleSim::FindKind("epelsa")->add("10.1.1.2:3001", {"--plu-capacity", "10000"}, out) != 0)
            state.SkipWithError(out.c_str());
        state.ResumeTiming();
        TEpelServer server;
        server.Set_Timeout(1000);
        if (server.Configure(3, 0, "10.1.1.2:3001") != 0)
            state.SkipWithError("no scale");
        for (int i = 0; i < goods; ++i) {
            // The scale numbers PLUs 1-9999: past that, goods replace the items sent before.
            Epel_FullItem item;
            item.PluNo = i % 9999 + 1;
            item.KeyCode = item.PluNo;
            item.Section = 1;
            item.Price = 100 + i % 5000;
            item.Name = "Towar \xBF\xF3\xB3ty " + std::to_string(i);
            item.Lines[0] = "Opis pierwszy";
            if (server.Send_FullItem(item) != 0)
                state.SkipWithError("refused");
        }
        server.Reset();
    }
    Report(state);
}

BENCHMARK(BM_ElzabExport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EpelsaExport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
