// Test programs of the print engine: the application (offscreen without a display) exists before
// any test runs, since fonts and canvases need it.

#include <gtest/gtest.h>

#include "platform/ui/UiApplication.h"

// fontconfig keeps caches for the life of the process that LeakSanitizer reports as leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv)
{
    Application()->Initialize(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
