/*
 * Initialises the application before the tests and turns control errors and system colours into
 * plain values to compare.
 */
#include "tests/lib/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include "lib/foundation/MCtrlErr.h"
#include "platform/ui/UiApplication.h"

// Fontconfig keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class TAppEnv : public ::testing::Environment {
    void SetUp() override { Application()->Initialize(); }
};
// Registered during static initialisation; googletest owns the object.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new TAppEnv);

} // namespace

int ErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMCtrlsError& e) {
        // Other exceptions pass through to the test.
        return e.GetErrorCode();
    }
    return 0;
}

TColor Rgb(TColor c) { return TColor(ColorToRGB(c) & 0xFFFFFF); }
