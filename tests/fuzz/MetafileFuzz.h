#pragma once
// What the metafile fuzz targets share: a picture is read from the input, drawn, copied as a
// print field copies it, and the copy drawn too. The picture is drawn on a small bitmap, so that
// a run spends its time in the readers rather than in filling pixels; the copy as a field of
// 600 x 425 pixels shows it, so that a picture whose drawing takes long at that size is found.
// FUZZ_METAFILE_WIDTH sets the field's width (4800: a page at print size, where a run that costs
// more than scripts/fuzz.sh's FUZZ_TIMEOUT is a finding).
#include <algorithm>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "PrintFuzz.h"
#include "platform/ui/UiGraphics.h"

// Pictures are read in the locale of the program's users, whose numbers have a decimal comma.
static const bool metafile_fuzz_locale = [] { return setenv("LC_ALL", "pl_PL.UTF-8", 0) == 0; }();

inline void DrawAt(TMetafile& picture, int width, int height)
{
    TBitmap target(width, height);
    target.Canvas()->StretchDraw(TRect(0, 0, width, height), &picture);
}

inline void FuzzMetafile(const uint8_t* data, size_t size)
{
    TMetafile picture;
    bool loaded = false;
    Refusable([&] {
        picture.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
        loaded = true;
    });
    if (!loaded)
        return;
    DrawAt(picture, std::clamp(picture.Width(), 1, 64), std::clamp(picture.Height(), 1, 64));
    TPicture copy;
    copy.SetGraphic(&picture);
    static const int width = [] {
        const char* given = std::getenv("FUZZ_METAFILE_WIDTH");
        const int w = given ? std::atoi(given) : 0;
        return w > 0 && w <= 8192 ? w : 600;
    }();
    if (auto* m = dynamic_cast<TMetafile*>(copy.Graphic()))
        DrawAt(*m, width, width * 425 / 600);
}

/// True when the bytes start as an enhanced metafile (a header record, type 1).
inline bool LooksEnhanced(const uint8_t* data, size_t size)
{
    return size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0;
}
