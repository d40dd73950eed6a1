// Every real metafile of the shared public corpus up to 1 MB (TAVREL_METAFILES, else
// ../shared/metafiles beside the source tree, every folder of it but the fuzzer's fuzz/), each
// read and drawn as a program's first picture is, in a process of its own, fitted and centred
// into a white 32-bit bitmap of range 0 pixels a side, on one core: the processor time of reading
// and drawing (a file's time the middle of three such processes), its median, 99th percentile and
// maximum over the files, and the slowest files (printed before the table). Without the corpus it
// measures nothing and says so.

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bench/CoresScope.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiGraphics.h"

namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kLargest = uintmax_t(1) << 20;
constexpr int kRuns = 3;

fs::path CorpusFolder()
{
    if (const char* given = std::getenv("TAVREL_METAFILES"))
        return given;
    const fs::path source(TAVREL_SOURCE_DIR);
    for (const fs::path& shared : {source / "../shared", source / "../../shared"})
        if (fs::is_directory(shared / "metafiles"))
            return shared / "metafiles";
    return {};
}

std::vector<fs::path> CorpusFiles()
{
    std::vector<fs::path> files;
    const fs::path folder = CorpusFolder();
    std::error_code e;
    if (folder.empty() || !fs::is_directory(folder, e))
        return files;
    for (auto it = fs::recursive_directory_iterator(folder, e); !e && it != fs::recursive_directory_iterator();
         it.increment(e)) {
        if (it->is_directory() && it->path().filename() == "fuzz") {
            it.disable_recursion_pending();
            continue;
        }
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (it->is_regular_file() && (ext == ".emf" || ext == ".wmf") && it->file_size() <= kLargest)
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

double ProcessMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// In the child: the file read and drawn as the score tool draws it; the processor time in ms.
double LoadAndDraw(const fs::path& file, int side)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application()->Initialize();
    TBitmap page(side, side, pf32bit);
    page.Canvas()->Brush()->SetColor(clWhite);
    page.Canvas()->FillRect(TRect(0, 0, side, side));
    const double start = ProcessMs();
    try {
        TPicture p;
        p.LoadFromFile(file.string());
        const int w = p.Width(), h = p.Height();
        if (w > 0 && h > 0 && p.Graphic()) {
            const double s = std::min(double(side) / w, double(side) / h);
            const int dw = std::max(1, int(std::lround(w * s))), dh = std::max(1, int(std::lround(h * s)));
            const int x = (side - dw) / 2, y = (side - dh) / 2;
            page.Canvas()->StretchDraw(TRect(x, y, x + dw, y + dh), p.Graphic());
        }
    } catch (const Exception&) {
        // A refused file costs its reading.
    }
    return ProcessMs() - start;
}

// The time of one file in a process of its own; a negative one when it crashed or took more
// than a minute.
double TimeInChild(const fs::path& file, int side)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        freopen("/dev/null", "w", stderr); // Qt's warnings of a bare environment
        const double ms = LoadAndDraw(file, side);
        const ssize_t written = write(fds[1], &ms, sizeof ms);
        _exit(written == ssize_t(sizeof ms) ? 0 : 1);
    }
    close(fds[1]);
    double ms = -1;
    pollfd wait {fds[0], POLLIN, 0};
    if (pid > 0 && poll(&wait, 1, 60000) == 1 && read(fds[0], &ms, sizeof ms) != ssize_t(sizeof ms))
        ms = -1;
    close(fds[0]);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return ms;
}

void DrawCorpus(benchmark::State& state)
{
    const std::vector<fs::path> files = CorpusFiles();
    if (files.empty()) {
        state.SetLabel("no corpus: TAVREL_METAFILES, or ../shared/metafiles beside the source tree");
        for (auto _ : state) {
        }
        state.counters["files"] = 0;
        return;
    }
    const int side = int(state.range(0));
    const TCoresScope one(true); // every child on the first core of the process's
    std::vector<std::pair<double, std::string>> times;
    int failed = 0;
    for (auto _ : state) {
        times.clear();
        for (const fs::path& f : files) {
            // The middle of three runs: one run may meet another program's burst.
            double runs[kRuns];
            for (double& r : runs)
                r = TimeInChild(f, side);
            std::sort(std::begin(runs), std::end(runs));
            const double ms = runs[0] < 0 ? -1 : runs[kRuns / 2];
            if (ms < 0) {
                ++failed;
                std::printf("crashed or hung: %s\n", f.filename().c_str());
                continue;
            }
            times.emplace_back(ms, f.filename().string());
        }
    }
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    if (n == 0)
        return;
    std::printf("slowest of %zu files at %d px:\n", n, side);
    for (size_t i = n; i > 0 && i + 10 > n; --i)
        std::printf("  %8.1f ms  %s\n", times[i - 1].first, times[i - 1].second.c_str());
    std::fflush(stdout);
    state.counters["files"] = double(n);
    state.counters["failed"] = failed;
    state.counters["median_ms"] = times[n / 2].first;
    state.counters["p99_ms"] = times[std::min(n - 1, size_t(double(n) * 0.99))].first;
    state.counters["max_ms"] = times.back().first;
}

BENCHMARK(DrawCorpus)->ArgName("side")->Arg(600)->Arg(4800)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
