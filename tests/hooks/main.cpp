// The adapter's test build: the shipped program's sources with the test hooks armed.

#include "app/FMain.h"
#include "app/FMain_p.h"
#include "tests/hooks/AdapterTestHooks.h"
#include "tests/hooks/ScaleSwap.h"

// As the shipped program's main.cpp.
[[gnu::used, gnu::section(".preinit_array")]] static void (*const HoldStopSignalsFirst)() = &HoldStopSignals;

int main(int argc, char** argv)
{
    ArmScaleSwapFromEnvironment();
    return RunAdapter(argc, argv, &ArmAutoAbort);
}
