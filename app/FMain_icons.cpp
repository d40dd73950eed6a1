// The three images of the progress list (information, warning, error), drawn in code.
#include "app/FMain_icons.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiStdCtrls.h"

namespace {

struct TRgba {
    double r = 0, g = 0, b = 0, a = 0;
};

// Renders a 16 x 16 image with 4 x 4 samples per pixel; `shade` answers the colour at a point of
// the image (coordinates 0..16), transparent outside the figure.
void DrawIcon(TBitmap& bmp, const std::function<TRgba(double, double)>& shade)
{
    bmp.SetPixelFormat(pf32bit);
    bmp.SetSize(IconSize, IconSize);
    constexpr int n = 4;
    for (int y = 0; y < IconSize; ++y) {
        uint8_t* row = bmp.ScanLine(y);
        for (int x = 0; x < IconSize; ++x) {
            TRgba sum;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    const TRgba c = shade(x + (sx + 0.5) / n, y + (sy + 0.5) / n);
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            uint8_t* px = row + 4 * x;
            if (sum.a <= 0) {
                px[0] = px[1] = px[2] = px[3] = 0;
                continue;
            }
            px[0] = uint8_t(std::lround(sum.b / sum.a));
            px[1] = uint8_t(std::lround(sum.g / sum.a));
            px[2] = uint8_t(std::lround(sum.r / sum.a));
            px[3] = uint8_t(std::lround(255.0 * sum.a / (n * n)));
        }
    }
}

constexpr TRgba Opaque(int r, int g, int b) { return {double(r), double(g), double(b), 1}; }
constexpr TRgba Clear{};

bool InDisc(double x, double y, double cx, double cy, double radius)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// Distance of (x, y) from the segment (x1, y1)-(x2, y2).
double SegmentDistance(double x, double y, double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    double t = ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    const double px = x1 + t * dx - x, py = y1 + t * dy - y;
    return std::sqrt(px * px + py * py);
}

// 0: a blue-green disc with a white "i".
TRgba InformationShade(double x, double y)
{
    if (!InDisc(x, y, 8, 8, 7.5))
        return Clear;
    const bool dot = InDisc(x, y, 8, 4.5, 1.3);
    const bool stem = x >= 6.9 && x <= 9.1 && y >= 6.6 && y <= 12.6;
    return dot || stem ? Opaque(255, 255, 255) : Opaque(0, 128, 150);
}

// 1: a yellow triangle with a dark outline and a black "!".
TRgba WarningShade(double x, double y)
{
    // Apex (8, 0.5), base from (0.5, 15) to (15.5, 15).
    if (y > 15 || y < 0.5)
        return Clear;
    const double half = (y - 0.5) * 7.5 / 14.5;
    if (std::abs(x - 8) > half)
        return Clear;
    const bool edge = y > 14 || std::abs(x - 8) > half - 1.1;
    if (edge)
        return Opaque(120, 90, 0);
    const bool bar = x >= 7.1 && x <= 8.9 && y >= 5 && y <= 10.5;
    const bool dot = InDisc(x, y, 8, 12.6, 1.0);
    return bar || dot ? Opaque(0, 0, 0) : Opaque(255, 210, 0);
}

// 2: a red disc with a white cross.
TRgba ErrorShade(double x, double y)
{
    if (!InDisc(x, y, 8, 8, 7.5))
        return Clear;
    const bool cross = SegmentDistance(x, y, 4.8, 4.8, 11.2, 11.2) <= 1.2 ||
                       SegmentDistance(x, y, 4.8, 11.2, 11.2, 4.8) <= 1.2;
    return cross ? Opaque(255, 255, 255) : Opaque(205, 20, 20);
}

} // namespace

void FillImageList(TImageList* list)
{
    for (auto* shade : {&InformationShade, &WarningShade, &ErrorShade}) {
        TBitmap bmp;
        DrawIcon(bmp, shade);
        list->Add(&bmp);
    }
}
