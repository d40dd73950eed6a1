// tavrel-metafile-render OUTDIR FILE...: each metafile picture loaded by the picture class and
// drawn fitted and centred into a 600 x 600 white bitmap (METAFILE_BOX pixels a side when set)
// through the bitmap canvas, saved as OUTDIR/NAME.png. Prints a line a file: name, "loaded" or "refused", the processor time of
// loading and drawing in ms, and the refusal's text.

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rtl/RtlExceptions.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiGraphics.h"

namespace {

const int kBox = [] {
    const char* box = std::getenv("METAFILE_BOX");
    const int side = box ? std::atoi(box) : 0;
    return side > 0 && side <= 8192 ? side : 600;
}();

double ProcessMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR FILE...\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application()->Initialize();
    const std::string out = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i], name = BaseName(path);
        TBitmap b(kBox, kBox, pf32bit);
        b.Canvas()->Brush()->SetColor(clWhite);
        b.Canvas()->FillRect(TRect(0, 0, kBox, kBox));
        const double start = ProcessMs();
        std::string status = "loaded", why;
        try {
            TPicture p;
            p.LoadFromFile(path);
            const int w = p.Width(), h = p.Height();
            if (w > 0 && h > 0 && p.Graphic()) {
                const double s = std::min(double(kBox) / w, double(kBox) / h);
                const int dw = std::max(1, int(std::lround(w * s))), dh = std::max(1, int(std::lround(h * s)));
                const int x = (kBox - dw) / 2, y = (kBox - dh) / 2;
                b.Canvas()->StretchDraw(TRect(x, y, x + dw, y + dh), p.Graphic());
            }
        } catch (const Exception& e) {
            status = "refused";
            why = e.Message;
        }
        const double ms = ProcessMs() - start;
        b.SaveToFile((out + "/" + name + ".png").c_str());
        std::printf("%s\t%s\t%.1f\t%s\n", name.c_str(), status.c_str(), ms, why.c_str());
        std::fflush(stdout);
    }
    return 0;
}
