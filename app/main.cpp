// The adapter: tavrel-adapter -driver=NAME -mode=N -dir=FOLDER/
// One window, one driver operation on a worker thread; the exit code tells the back office how
// the operation ended (0 done, 1001 no driver, 1002 failed).

#include "app/FMain.h"

int main(int argc, char** argv) { return RunAdapter(argc, argv); }
