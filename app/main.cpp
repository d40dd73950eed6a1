// The adapter: tavrel-adapter -driver=NAME -mode=N -dir=FOLDER/
// One window, one driver operation on a worker thread; the exit code tells the back office how
// the operation ended (AdapterProcess.h: 0 done, 1001 no driver, 1002 failed).

#include "app/FMain.h"
#include "app/FMain_p.h"

// Stop signals are held from the program's first instruction, before the libraries' constructors
// run (tavrel-adapter holds them before it becomes this program; a start without it is covered
// here), and taken by the program itself once result.dat says that this run has not finished: a
// stop during a slow start must not leave an earlier run's result standing.
[[gnu::used, gnu::section(".preinit_array")]] static void (*const HoldStopSignalsFirst)() = &HoldStopSignals;

int main(int argc, char** argv) { return RunAdapter(argc, argv); }
