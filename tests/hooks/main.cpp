// The adapter's test build: the shipped program's sources with the test hooks armed.

#include "app/FMain.h"
#include "tests/hooks/AdapterTestHooks.h"

int main(int argc, char** argv) { return RunAdapter(argc, argv, &ArmAutoAbort); }
