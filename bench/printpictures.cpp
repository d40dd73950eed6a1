// Pictures of a report printed as the printer driver prints them: a field of 6 x 4 cm showing one
// of 20 metafile pictures for each record, or the same one for all, its picture set anew for each
// record, painted on the pages of a PDF at 1200 pixels per inch with raster printing (a picture
// of shapes and text drawn as such, any other at 2 835 x 1 890 pixels, onto a bitmap of the
// field's own, and that bitmap copied onto the page, held once where it comes out the same), and
// the PDF's size.
// Beside it, the same pictures drawn alone at that size onto a bitmap. Both on one core;
// `peak_mb` is the process's peak memory after the run.
//
// The pictures are the 20 largest the picture class reads of the shared public metafiles
// (TAVREL_METAFILES, else ../shared/metafiles/corpus beside the source tree), or else of the fuzz
// targets' seeds.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/CoresScope.h"
#include "bench/PictureField.h"
#include "lib/print/Mprnband.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiPrinter.h"

namespace {

namespace fs = std::filesystem;

void EnsureApplication()
{
    static const bool ready = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // One core, as the report runs on: every thread of the process, the application's too.
        static TCoresScope one(true);
        Application()->Initialize();
        return true;
    }();
    (void)ready;
}

fs::path PictureFolder()
{
    if (const char* given = std::getenv("TAVREL_METAFILES"))
        return given;
    const fs::path source(TAVREL_SOURCE_DIR);
    for (const fs::path& shared : {source / "../shared", source / "../../shared"})
        if (fs::is_directory(shared / "metafiles/corpus"))
            return shared / "metafiles/corpus";
    return source / "tests/fuzz/corpus/metafile_emf";
}

// The 20 largest pictures of the folder that load.
const std::vector<std::unique_ptr<TPicture>>& Pictures()
{
    static const std::vector<std::unique_ptr<TPicture>> pictures = [] {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(PictureFolder()))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return fs::file_size(a) > fs::file_size(b); });
        std::vector<std::unique_ptr<TPicture>> out;
        for (const fs::path& f : files) {
            if (out.size() == 20)
                break;
            auto p = std::make_unique<TPicture>();
            try {
                p->LoadFromFile(f.string());
            } catch (const Exception&) {
                continue;
            }
            if (p->Graphic() && p->Width() > 0 && p->Height() > 0)
                out.push_back(std::move(p));
        }
        return out;
    }();
    return pictures;
}

double PeakMb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024;
}

// Range 0 records printed, six fields to a page, each showing the next of the pictures (range 1
// 0) or all the first one (1); `pdf_mb` is the file's size.
void PrintReportPictures(benchmark::State& state)
{
    EnsureApplication();
    const auto& pictures = Pictures();
    const std::string file = (fs::temp_directory_path() / ("bench-printpictures-" + std::to_string(getpid()) + ".pdf")).string();
    TMPrintBand band(nullptr);
    TMPrintField* field = AddPictureField(band, 600, 400); // 6 x 4 cm
    field->SetAlignmentH(maCenter);
    field->SetAlignmentV(maCenter);
    for (auto _ : state) {
        auto previous = SetPrinter(CreatePdfFilePrinter(file));
        TPrinter* printer = Printer();
        printer->BeginDoc();
        const int ppi = printer->XPPI();
        for (int r = 0; r < state.range(0); ++r) {
            if (r > 0 && r % 6 == 0)
                printer->NewPage();
            const size_t shown = state.range(1) == 0 ? size_t(r) % pictures.size() : 0;
            field->Picture()->SetGraphic(pictures[shown]->Graphic());
            TRect at;
            field->GetPosition(at);
            const int dx = (r % 2) * 700, dy = (r % 6 / 2) * 500; // tenths of a millimetre
            at = TRect(at.Left + dx, at.Top + dy, at.Right + dx, at.Bottom + dy);
            field->Paint(printer->Canvas(), at, ppi, ppi, pctxDriver, nullptr);
        }
        printer->EndDoc();
        SetPrinter(std::move(previous));
    }
    std::error_code e;
    state.counters["pdf_mb"] = double(fs::file_size(file, e)) / (1 << 20);
    fs::remove(file, e);
    state.counters["pictures"] = double(pictures.size());
    state.counters["peak_mb"] = PeakMb();
}

// Each of the pictures drawn alone at the field's size at 1200 pixels per inch.
void DrawPicturesAlone(benchmark::State& state)
{
    EnsureApplication();
    const auto& pictures = Pictures();
    TBitmap page(2835, 1890);
    for (auto _ : state)
        for (const auto& p : pictures) {
            TPicture copy;
            copy.SetGraphic(p->Graphic()); // not yet drawn
            page.Canvas()->StretchDraw(TRect(0, 0, 2835, 1890), copy.Graphic());
        }
    state.counters["pictures"] = double(pictures.size());
    state.counters["peak_mb"] = PeakMb();
}

BENCHMARK(DrawPicturesAlone)->Iterations(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(PrintReportPictures)
    ->ArgNames({"records", "same"})
    ->ArgsProduct({{40, 140}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
