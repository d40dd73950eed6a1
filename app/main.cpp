// The adapter: tavrel-adapter -driver=NAME -mode=N -dir=FOLDER/
// One window, one driver operation on a worker thread; the exit code tells the back office how
// the operation ended (0 done, 1001 no driver, 1002 failed).

#include "app/FMain.h"
#include "platform/ui/UiApplication.h"

int main(int argc, char** argv)
{
    try {
        Application()->Initialize(argc, argv);
        Application()->CreateForm<TMain>();
        Application()->Run();
    } catch (const Exception& e) {
        Application()->ShowException(&e);
    } catch (...) {
        const Exception empty;
        Application()->ShowException(&empty);
    }
    return Application()->ExitCode();
}
