// The process entry: the application, the main window and its message loop, and the end of a
// run whose window could not be made.
#include "app/FMain.h"

#include <csignal>

#include "app/FMain_p.h"
#include "app/RunFiles.h"
#include "app/Tstartparams.h"

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/ui/UiApplication.h"

int EndFailedStart(const TCommandLine& commandLine, const AnsiString& msg)
{
    int mode = 0;
    try {
        mode = GetModeParam(commandLine.Params);
    } catch (...) {
        // Without a readable -mode= the log names no operation (mode 0); the start's own error
        // is the one reported.
    }
    // The process ends with its exit code whether or not its files could be written.
    TRunLog().Write(commandLine.OsDir(), ErrorParagraph(mode) + "\r\n" + msg);
    WriteResult(commandLine.OsDir(), msg);
    return 1002;
}

int RunAdapter(int argc, char** argv, const std::function<void(TMain&)>& prepare)
{
    // A write past the file-size limit fails with EFBIG like any other failed write, instead of
    // ending the process before it has written its result.
    ::signal(SIGXFSZ, SIG_IGN);
    // Taken before the window layer sees the arguments (it removes the ones it knows).
    const TCommandLine commandLine = TCommandLine::FromArgs(argc, argv);
    TMain* main = nullptr;
    try {
        Application()->Initialize(argc, argv);
        main = Application()->CreateForm<TMain>(commandLine);
    } catch (const std::exception& e) {
        return EndFailedStart(commandLine, ExceptionMessage(e));
    } catch (...) {
        return EndFailedStart(commandLine, AnsiString());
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
