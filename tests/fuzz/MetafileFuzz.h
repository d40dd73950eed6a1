#pragma once
// What the metafile fuzz targets share: a picture is read from the input, drawn, copied as a
// print field copies it, and the copy drawn too. Drawing goes to a small bitmap so that a run
// spends its time in the readers rather than in filling pixels.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "PrintFuzz.h"
#include "platform/ui/UiGraphics.h"

// Pictures are read in the locale of the program's users, whose numbers have a decimal comma.
static const bool metafile_fuzz_locale = [] { return setenv("LC_ALL", "pl_PL.UTF-8", 0) == 0; }();

inline void DrawSmall(TMetafile& picture)
{
    TBitmap target(std::clamp(picture.Width(), 1, 64), std::clamp(picture.Height(), 1, 64));
    target.Canvas()->StretchDraw(TRect(0, 0, target.Width(), target.Height()), &picture);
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
    DrawSmall(picture);
    TPicture copy;
    copy.SetGraphic(&picture);
    if (auto* m = dynamic_cast<TMetafile*>(copy.Graphic()))
        DrawSmall(*m);
}

/// True when the bytes start as an enhanced metafile (a header record, type 1).
inline bool LooksEnhanced(const uint8_t* data, size_t size)
{
    return size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0;
}
