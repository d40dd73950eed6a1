// The process entry: the application, the main window and its message loop, and the end of a
// run whose window could not be made.
#include "app/FMain.h"

#include "app/FMain_p.h"
#include "app/Tstartparams.h"

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/ui/UiApplication.h"

int EndFailedStart(const AnsiString& msg)
{
    int mode = 0;
    try {
        mode = GetModeParam();
    } catch (...) {
        // Without a readable -mode= the log names no operation (mode 0); the start's own error
        // is the one reported.
    }
    const std::vector<std::string> os = GetProcessOsParams();
    const std::string osDir = FindStartParam(std::vector<AnsiString>(os.begin(), os.end()), "-dir=");
    try {
        WriteRunLog(osDir, {}, ErrorParagraph(mode) + "\r\n" + msg);
        WriteResult(osDir, msg);
    } catch (...) {
        // The process ends with its exit code whether or not its files could be written.
    }
    return 1002;
}

int RunAdapter(int argc, char** argv, const std::function<void(TMain&)>& prepare)
{
    TMain* main = nullptr;
    try {
        Application()->Initialize(argc, argv);
        main = Application()->CreateForm<TMain>();
    } catch (const std::exception& e) {
        return EndFailedStart(ExceptionMessage(e));
    } catch (...) {
        return EndFailedStart(AnsiString());
    }
    try {
        if (prepare)
            prepare(*main);
        Application()->Run();
    } catch (const Exception& e) {
        Application()->ShowException(&e);
    } catch (...) {
        const Exception empty;
        Application()->ShowException(&empty);
    }
    return Application()->ExitCode();
}
