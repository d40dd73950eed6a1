// The data grid: painting one screen (24 of 40 columns, 30 rows) over 100000 in-memory rows and
// over a 100000-row SQLite query, at the start and at the end of the data; and paging from the
// first to the last row, counting the record set's cursor moves per row shown.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "lib/data/MDataSet.h"
#include "lib/grid/Juvgrid.h"
#include "lib/grid/Umheader.h"
#include "lib/odbc/Juvodbc.h"
#include "lib/odbc/Kmquery.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 40;
constexpr int kFields = 4;

// A record set that counts the cursor moves reaching its storage.
template <class Base> class TCounting : public Base {
public:
    using Base::Base;
    long moves = 0;

protected:
    void DoSetPosition(int index) override
    {
        ++moves;
        Base::DoSetPosition(index);
    }
};
using TCountingMemSet = TCounting<TMDataSet>;
using TCountingQuery = TCounting<TKMQuery>;

const char* const kFieldNames[kFields] = {"ID", "NAZWA", "CENA", "AKTYWNY"};

// A 1200 x 600 grid (24 columns and 30 rows show) whose 40 header sections take the four fields
// in turn.
struct TGridScreen {
    TForm form{nullptr};
    TMHeader* header = new TMHeader(static_cast<TComponent*>(&form));
    TMDataGrid* grid = new TMDataGrid(static_cast<TComponent*>(&form));

    explicit TGridScreen(TMCustomDataSet* ds)
    {
        form.SetClientWidth(1220);
        form.SetClientHeight(640);
        header->SetParent(&form);
        header->SetBounds(0, 0, 1200, 20);
        for (int i = 0; i < kCols; ++i) {
            TMSection* s = header->Sections()->Add();
            s->SetName("K" + std::to_string(i));
            s->SetSize(50);
        }
        grid->SetParent(&form);
        grid->SetBounds(0, 20, 1200, 600);
        grid->SetScrollBars(ssNone);
        grid->SetRowHeight(20);
        grid->SetHeader(header);
        grid->OnGetFieldByColumn = [](TMDataGrid*, TMField*& f, TMCustomDataSet* set, int col) {
            f = set->FindField(kFieldNames[col % kFields]);
        };
        grid->SetDataSet(ds);
        form.Show();
        for (int i = 0; i < 3; ++i)
            Application()->ProcessMessages();
    }
    int VisibleRows() { return grid->CalcVisibleMaxRowCount(); }
};

TCountingMemSet* MemSet()
{
    static TCountingMemSet* ds = [] {
        Application()->Initialize();
        auto* s = new TCountingMemSet(nullptr);
        const TMFieldType types[kFields] = {mftInteger, mftString, mftFloat, mftInteger};
        for (int i = 0; i < kFields; ++i) {
            TMField* f = s->Fields()->Add();
            f->SetName(kFieldNames[i]);
            f->SetType(types[i]);
        }
        s->FieldByName("AKTYWNY")->EditStyle = mesRightCheck;
        s->Open();
        for (int i = 0; i < kRows; ++i) {
            s->Append();
            s->Fields()->GetFields(0)->SetAsInteger(i);
            s->Fields()->GetFields(1)->SetAsString("towar " + std::to_string(i));
            s->Fields()->GetFields(2)->SetAsFloat(i * 1.25);
            s->Fields()->GetFields(3)->SetAsInteger(i % 2);
        }
        s->First();
        return s;
    }();
    return ds;
}

TCountingQuery* OdbcQuery()
{
    static TMOdbcLink* link = nullptr;
    static TCountingQuery* q = [] {
        Application()->Initialize();
        const std::string path =
            (std::filesystem::temp_directory_path() / ("tavrel-bench-grid-" + std::to_string(getpid()) + ".db"))
                .string();
        std::filesystem::remove(path);
        link = new TMOdbcLink(nullptr);
        const std::string cs = "DRIVER=SQLite3;Database=" + path;
        link->OnGetConnectString = [cs](TMOdbcLink*, AnsiString& s, auto&, auto&, auto&, auto&, auto&) { s = cs; };
        link->Open();
        link->ExecSQL("create table T (ID integer primary key, NAZWA varchar(40), CENA double precision, AKTYWNY "
                      "integer)",
                      nullptr);
        link->ExecSQL("with recursive c(x) as (select 0 union all select x + 1 from c where x < "
                          + std::to_string(kRows - 1)
                          + ") insert into T select x, 'towar ' || x, x * 1.25, x % 2 from c",
                      nullptr);
        auto* query = new TCountingQuery(nullptr);
        query->SetLink(link);
        query->SQL()->SetText("select ID, NAZWA, CENA, AKTYWNY from T order by ID");
        query->Open();
        std::filesystem::remove(path); // the open connection keeps the file
        return query;
    }();
    return q;
}

// One full paint of the screen with the top row at the start or at the end of the data.
template <class Set> void PaintScreen(benchmark::State& state, Set* ds)
{
    TGridScreen screen(ds);
    const bool atEnd = state.range(0) != 0;
    screen.grid->SetSelRow(atEnd ? kRows - 1 : 0);
    TBitmap bmp;
    GrabControl(screen.grid, bmp); // the first paint of a position fetches what it needs
    ds->moves = 0;
    for (auto _ : state)
        GrabControl(screen.grid, bmp);
    state.counters["rows"] = screen.grid->Rows();
    state.counters["top"] = screen.grid->TopRow();
    state.counters["moves_per_paint"] = benchmark::Counter(double(ds->moves) / double(state.iterations()));
}

// Pages from the first to the last row, painting each page; the counter is the cursor moves per
// row shown.
template <class Set> void PageThrough(benchmark::State& state, Set* ds)
{
    TGridScreen screen(ds);
    TBitmap bmp;
    const int page = screen.VisibleRows();
    long shown = 0;
    ds->moves = 0;
    for (auto _ : state) {
        screen.grid->SetSelRow(0);
        for (int top = 0; top < kRows; top += page) {
            screen.grid->SetTopRow(top);
            GrabControl(screen.grid, bmp);
            shown += std::min(page, kRows - top);
        }
    }
    state.counters["moves_per_row_shown"] = benchmark::Counter(double(ds->moves) / double(shown));
}

void BM_PaintScreenInMemory(benchmark::State& state) { PaintScreen(state, MemSet()); }
void BM_PaintScreenOdbc(benchmark::State& state) { PaintScreen(state, OdbcQuery()); }
void BM_PageThroughInMemory(benchmark::State& state) { PageThrough(state, MemSet()); }
void BM_PageThroughOdbc(benchmark::State& state) { PageThrough(state, OdbcQuery()); }

} // namespace

BENCHMARK(BM_PaintScreenInMemory)->ArgName("end")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScreenOdbc)->ArgName("end")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageThroughInMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageThroughOdbc)->Iterations(1)->Unit(benchmark::kMillisecond);
