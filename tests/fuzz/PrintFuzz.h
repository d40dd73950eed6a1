#pragma once
// What the print engine's fuzz targets share: the application (offscreen) that fonts and
// canvases need, made before the first input.
#include <cstdlib>

#include "platform/ui/UiApplication.h"

// fontconfig keeps caches for the life of the process that LeakSanitizer reports as leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application()->Initialize(*argc, *argv);
    return 0;
}
