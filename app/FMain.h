#pragma once
// The adapter's main window: four labels, the progress list, the status button bar and the tray
// icon. It creates the driver named on the command line, starts its worker and shows what the
// driver reports through three window messages; on the done message it writes result.dat and
// the run log and sets the process exit code. SIGTERM, SIGINT and SIGHUP abort the run as
// "Przerwij" does (FMain_signals.cpp).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/TDriver.h"
#include "app/Tstartparams.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"

class TMStatusButtonBar;
class TMStatusButton;
class TRunLog;

/// Adds a progress line (record TMsgData).
constexpr unsigned WM_DRV_ADDLINE = WM_APP + 10;
/// Replaces the last progress line, or adds one to an empty list (record TMsgData).
constexpr unsigned WM_DRV_UPDATELINE = WM_APP + 11;
/// The driver has finished (record TDoneData); posted once by the worker.
constexpr unsigned WM_DRV_DONE = WM_APP + 12;

/// One progress line on its way from the worker to the window, which then owns it.
class TMsgData : public TObject {
    RTL_CLASS(TMsgData, TObject)
    TMsgData(int image, AnsiString text, AnsiString status)
        : image(image), text(std::move(text)), status(std::move(status))
    {
    }
    /// 0 information, 1 warning, 2 error.
    int image = 0;
    AnsiString text;
    AnsiString status;
};

/// The end of the driver's work: code ExitDone, ExitNoDriver or ExitFailed (AdapterProcess.h) and
/// the message, empty on success.
class TDoneData : public TObject {
    RTL_CLASS(TDoneData, TObject)
    TDoneData() = default;
    TDoneData(int code, AnsiString msg) : code(code), msg(std::move(msg)) {}
    int code = 0;
    AnsiString msg;
};

class TMain : public TForm, public TDriverHost {
    RTL_CLASS(TMain, TForm)
    /// Builds the window for the command line the process entry read.
    TMain(TComponent* owner, const TCommandLine& commandLine);
    /// Builds the window for the given parameters (cp1250 texts, as the command line would hold
    /// them without the program's name).
    TMain(TComponent* owner, std::vector<AnsiString> commandLine);
    ~TMain() override;

    // --- called by the driver framework, from the worker thread ---

    /// Hands a new line to the window's queue.
    void PostAddLine(int image, const AnsiString& text, const AnsiString& status) override;
    /// Hands a replacement of the last line to the window's queue.
    void PostUpdateLine(int image, const AnsiString& text, const AnsiString& status) override;
    /// The abort flag ("Przerwij" was pressed).
    bool IsAbortRequested() override;
    void PostDone(int code, const AnsiString& msg) override;

    // --- the run ---

    /// The driver factory: none when params.ini or barcodes.ini is missing in the -dir= folder or
    /// the name is not a driver of this program (exact letter case). Loads both lists, which the
    /// window keeps.
    std::unique_ptr<TDriver> CreateDriver(const AnsiString& name);
    /// Creates the driver and starts the worker; the busy flag is set also without a driver. A
    /// driver that cannot be made (a parameter file that cannot be read, a driver whose creation
    /// raises) ends the run as a failed operation (1002) without a worker.
    void StartWork();
    /// True from the start of the worker until the done message.
    bool Busy() const { return FBusy.load(); }
    /// The driver of the run, or null.
    TDriver* Driver() const { return FDriver.get(); }

    // --- texts and files ---

    static AnsiString DeviceTypeName(const AnsiString& name);
    static AnsiString DriverName(const AnsiString& name);
    static AnsiString ModeName(int mode);
    static AnsiString DeviceName(const AnsiString& dir);
    /// Writes Log/log_<17 digits>.log in the -dir= folder: the header, the progress lines (as the
    /// window received them) and the paragraph (when not empty). Failures are swallowed.
    void WriteLogFile(const AnsiString& paragraph);
    /// Writes result.dat in the -dir= folder: one line, `msg`. False, with `error` naming the
    /// file and the cause, when it cannot be written.
    bool WriteResultFile(const AnsiString& msg, AnsiString& error);

    // --- components (owned by the form) ---

    TLabel* LbTypeTitle;
    TLabel* LbType;
    TLabel* LbModeTitle;
    TLabel* LbMode;
    TLabel* LbDriverTitle;
    TLabel* LbDriver;
    TLabel* LbDeviceTitle;
    TLabel* LbDevice;
    TListView* LvProgress;
    TMStatusButtonBar* MStatusButtonBar;
    TTrayIcon* TrayIcon;
    TPopupMenu* PopupMenu;
    TMenuItem* miShow;
    TMenuItem* miExit;
    TImageList* ImageList;

    // --- event handlers ---

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormResize(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void TrayIconDblClick(TObject* Sender);
    void miShowClick(TObject* Sender);
    void miExitClick(TObject* Sender);
    void MStatusButtonBar1ButtonsPrzerwijClick(TMStatusButton* Sender, bool& Handled);
    void MStatusButtonBar1ButtonsZamknijClick(TMStatusButton* Sender, bool& Handled);

    /// The line of an update message that a newer update may still replace.
    struct TUpdateSlot;

protected:
    void WndProc(TMessage& message) override;
    /// Ends the process at once with `code` (the files are closed by then).
    virtual void EndProcess(int code);
    /// Makes the driver of `name` for CreateDriver (the two lists are borrowed); null for a name
    /// this program has no driver for.
    virtual std::unique_ptr<TDriver> NewDriver(const AnsiString& name, TParams* paramsIni, TParams* barcodesIni);

private:
    void BuildComponents();
    void BuildLabels();
    void BuildProgressList();
    void BuildButtonBar();
    void BuildTray();
    void AddProgressLine(const TMsgData& data);
    void UpdateProgressLine(const TMsgData& data);
    void DriverDone(const TDoneData& data);
    /// A stop signal: while the run is busy it is aborted as "Przerwij" aborts it; a window
    /// whose run has ended closes.
    void StopBySignal(int signal);
    void ArmAutoClose();
    AnsiString DirParam() const;

    const std::vector<AnsiString> FCommandLine;
    /// The -dir= folder in the system's form, where the run log and result.dat go.
    std::string FOsDir;
    /// Why the run cannot start (a parameter with no cp1250 form), or "".
    AnsiString FStartError;
    /// The -mode= value; 0 when it is missing or not a number.
    int FMode = 0;
    std::unique_ptr<TParams> FParamsIni;
    std::unique_ptr<TParams> FBarcodesIni;
    std::unique_ptr<TDriver> FDriver;
    /// The progress lines for the run log.
    const std::unique_ptr<TRunLog> FRunLog;
    /// Set by "Przerwij" on the UI thread, read by the worker; never cleared.
    std::atomic<bool> FAbort{false};
    /// The first stop signal that aborted the run, or 0; the run log names it.
    int FStopSignal = 0;
    /// Set before the worker starts, cleared on the done message.
    std::atomic<bool> FBusy{false};
    /// The last update posted while nothing was posted after it and the window has not shown it:
    /// a newer update replaces its line there instead of queueing another message.
    std::mutex FPostLock;
    std::shared_ptr<TUpdateSlot> FOpenUpdate;
    TTimer* FAutoCloseTimer = nullptr;
};

/// The end of a run whose window could not be made: result.dat and then the run log of the -dir=
/// folder of `commandLine` get the error, as for a failed operation (the log also names a
/// result.dat that could not be written). Answers the exit code, ExitFailed.
int EndFailedStart(const TCommandLine& commandLine, const AnsiString& msg);

/// The process: the application, the main window and the message loop. `prepare` (for test
/// builds) runs once the window is made, before the loop. Answers the exit code the window set.
int RunAdapter(int argc, char** argv, const std::function<void(TMain&)>& prepare = {});
