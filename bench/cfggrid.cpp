// The configuration grid painting one screen of a configuration with 100 to 10000 parameters:
// the time per screen must not grow with the number of parameters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include "lib/grid/Cfgparam.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

namespace {

void EnsureApplication()
{
    static bool done = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static char name[] = "bench_cfggrid";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        Application()->Initialize(argc, argv);
        return true;
    }();
    (void)done;
}

void BM_CfgGridPaintScreen(benchmark::State& state)
{
    EnsureApplication();
    const int count = int(state.range(0));
    TMConfig cfg(nullptr);
    cfg.Params()->BeginUpdate();
    for (int i = 0; i < count; ++i) {
        TMCfgParam* p = cfg.Params()->Add();
        p->SetName("P" + IntToStr(i));
        p->SetValue(IntToStr(i));
    }
    cfg.Params()->EndUpdate();
    TForm form(nullptr);
    form.SetClientWidth(400);
    form.SetClientHeight(600);
    auto* grid = new TMCfgGrid(static_cast<TComponent*>(&form));
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 400, 600);
    grid->SetCols(2);
    grid->SetConfig(&cfg);
    // The last screen: a linear look-up per cell would be slowest here.
    grid->SetTopRow(std::max(0, grid->Rows() - grid->VisibleRowCount()));
    TBitmap bmp;
    for (auto _ : state) {
        GrabControl(grid, bmp);
        benchmark::ClobberMemory();
    }
    state.counters["rows"] = grid->Rows();
}

BENCHMARK(BM_CfgGridPaintScreen)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
