// The process entry: the application, the main window and its message loop, and the end of a
// run whose window could not be made.
#include "app/FMain.h"

#include "app/AdapterProcess.h"
#include "app/FMain_p.h"
#include "app/RunFiles.h"
#include "app/Tstartparams.h"

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/ui/UiApplication.h"

namespace {

// The mode for the run log's error line: 0 (no operation named) without a readable -mode=.
int ModeOf(const TCommandLine& commandLine)
{
    try {
        return GetModeParam(commandLine.Params);
    } catch (...) {
        return 0;
    }
}

} // namespace

int EndFailedStart(const TCommandLine& commandLine, const AnsiString& msg)
{
    // result.dat first; the process ends with its exit code whether or not its files could be
    // written, and the run log names a result.dat that could not be.
    StopSignalAnswering();
    AnsiString paragraph = ErrorParagraph(ModeOf(commandLine)) + "\r\n" + msg;
    if (AnsiString error; !WriteResult(commandLine.OsDir(), msg, error))
        paragraph += "\r\n" + error;
    TRunLog().Write(commandLine.OsDir(), paragraph);
    AnswerStopSignal();
    return ExitFailed;
}

int RunAdapter(int argc, char** argv, const std::function<void(TMain&)>& prepare)
{
    // A stop waits until result.dat says "not finished" (main.cpp holds it from the program's
    // first instruction already).
    HoldStopSignals();
    // Taken before the window layer sees the arguments (it removes the ones it knows).
    const TCommandLine commandLine = TCommandLine::FromArgs(argc, argv);
    // Before anything can change, result.dat says that the run has not finished: however the
    // process ends from here on (killed, a power cut), no earlier run's result stands for this
    // run. A run that can neither replace nor remove an earlier result.dat does not start.
    if (AnsiString error; !WriteUnfinishedResult(commandLine.OsDir(), error)) {
        TRunLog().Write(commandLine.OsDir(), ErrorParagraph(ModeOf(commandLine)) + "\r\n" + error);
        return ExitFailed;
    }
    // A stop from outside aborts the run instead of ending the process without its files; the
    // window ends a run that one stopped before its worker started (TMain::FormCreate).
    CatchStopSignals();
    TMain* main = nullptr;
    try {
        Application()->Initialize(argc, argv);
        main = Application()->CreateForm<TMain>(commandLine);
    } catch (const std::exception& e) {
        return EndFailedStart(commandLine, ExceptionMessage(e));
    } catch (...) {
        return EndFailedStart(commandLine, AnsiString());
    }
    SetStopSignalWindow(main->Handle());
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
    SetStopSignalWindow(nullptr);
    return Application()->ExitCode();
}
