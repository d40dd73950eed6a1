#include "app/FMain.h"

#include "app/AdapterProcess.h"
#include "app/FMain_icons.h"
#include "app/FMain_p.h"
#include "app/RunFiles.h"
#include "app/Ltools_result.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>

#include "lib/controls/Juvstbtn.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiActions.h"
#include "platform/ui/UiApplication.h"
#include "platform/win/WinProcess.h"

namespace {

void SetFontOf(TControl* c, const char* name, int height, bool bold = false)
{
    c->Font()->SetName(name);
    c->Font()->SetHeight(height);
    if (bold)
        c->Font()->SetStyle(fsBold);
}

const char* const ErrorLead = "Podczas operacji '";
const char* const ErrorTail = "' wystąpił błąd:";

} // namespace

AnsiString ErrorParagraph(int mode) { return ErrorLead + TMain::ModeName(mode) + ErrorTail; }

// --- construction -------------------------------------------------------------------------------

TMain::TMain(TComponent* owner, std::vector<AnsiString> commandLine)
    : TMain(owner, TCommandLine::FromTexts(std::move(commandLine)))
{
}

TMain::TMain(TComponent* owner, const TCommandLine& commandLine)
    : TForm(owner)
    , FCommandLine(commandLine.Params)
    // The run's files go to the folder the system named, also when it has no cp1250 name.
    , FOsDir(commandLine.OsDir())
    , FStartError(commandLine.Error())
    , FRunLog(std::make_unique<TRunLog>())
{
    BuildComponents();
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnResize = [this](TObject* sender) { FormResize(sender); };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
}

TMain::~TMain()
{
    // The form's own OnDestroy would run after this object's members are gone.
    FormDestroy(this);
}

void TMain::BuildComponents()
{
    SetCaption("Tavrel 7 - adapter sterowników 32-bit");
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu | biMinimize);
    SetDoubleBuffered(true);
    SetColor(clBtnFace);
    SetFontOf(this, "Tahoma", -11);
    SetPosition(poScreenCenter);
    SetClientWidth(600);
    SetClientHeight(300);
    BuildLabels();
    BuildProgressList();
    BuildButtonBar();
    BuildTray();
}

void TMain::BuildLabels()
{
    auto label = [this](int left, int top, const char* text, bool value) {
        auto* l = new TLabel(this);
        l->SetParent(this);
        l->SetLeft(left);
        l->SetTop(top);
        SetFontOf(l, "Arial", -13, value);
        l->SetCaption(text);
        return l;
    };
    LbTypeTitle = label(10, 10, "Typ:", false);
    LbType = label(75, 10, "...", true);
    LbModeTitle = label(10, 30, "Operacja:", false);
    LbMode = label(75, 30, "...", true);
    LbDriverTitle = label(300, 10, "Sterownik:", false);
    LbDriver = label(376, 10, "...", true);
    LbDeviceTitle = label(300, 30, "Urządzenie:", false);
    LbDevice = label(376, 30, "...", true);
}

void TMain::BuildProgressList()
{
    ImageList = new TImageList(this);
    ImageList->SetWidth(IconSize);
    ImageList->SetHeight(IconSize);
    FillImageList(ImageList);

    LvProgress = new TListView(this);
    LvProgress->SetParent(this);
    LvProgress->SetBounds(10, 53, 580, 220);
    LvProgress->SetReadOnly(true);
    LvProgress->SetRowSelect(true);
    SetFontOf(LvProgress, "Arial", -13);
    LvProgress->Columns()->Add();
    LvProgress->Columns()->Add()->SetCaption("Opis");
    TListColumn* status = LvProgress->Columns()->Add();
    status->SetCaption("Status");
    status->SetAlignment(taCenter);
}

void TMain::BuildButtonBar()
{
    MStatusButtonBar = new TMStatusButtonBar(this);
    MStatusButtonBar->SetParent(this);
    MStatusButtonBar->SetBounds(0, 279, 600, 21);
    SetFontOf(MStatusButtonBar, "Tahoma", -13);
    MStatusButtonBar->Font()->SetCharset(EASTEUROPE_CHARSET);
    TFont menuFont;
    menuFont.SetName("Arial");
    menuFont.SetHeight(-17);
    MStatusButtonBar->SetMenuFont(&menuFont);
    TMStatusButton* close = MStatusButtonBar->Buttons()->Add();
    close->SetName("Zamknij");
    close->SetText("Zamknij  ");
    close->SetDescription("Zamknij");
    close->SetShortCut(ShortCut(VK_ESCAPE, {}));
    close->OnClick = [this](TMStatusButton* sender, bool& handled) {
        MStatusButtonBar1ButtonsZamknijClick(sender, handled);
    };
    TMStatusButton* abort = MStatusButtonBar->Buttons()->Add();
    abort->SetName("Przerwij");
    abort->SetText("Przerwij  ");
    abort->SetShortCut(ShortCut(VK_F2, {}));
    abort->OnClick = [this](TMStatusButton* sender, bool& handled) {
        MStatusButtonBar1ButtonsPrzerwijClick(sender, handled);
    };
}

// The tray icon with its menu, shown while the window is minimised.
void TMain::BuildTray()
{
    PopupMenu = new TPopupMenu(this);
    miShow = new TMenuItem(this);
    miShow->SetCaption("Pokaż");
    miShow->OnClick = [this](TObject* sender) { miShowClick(sender); };
    PopupMenu->Items()->Add(miShow);
    miExit = new TMenuItem(this);
    miExit->SetCaption("Zamknij");
    miExit->OnClick = [this](TObject* sender) { miExitClick(sender); };
    PopupMenu->Items()->Add(miExit);

    TrayIcon = new TTrayIcon(this);
    TrayIcon->SetVisible(false);
    TrayIcon->OnDblClick = [this](TObject* sender) { TrayIconDblClick(sender); };
    TBitmap icon;
    ImageList->GetBitmap(0, &icon);
    TrayIcon->Icon()->Assign(&icon);
}

// --- labels -------------------------------------------------------------------------------------

AnsiString TMain::DeviceTypeName(const AnsiString& name)
{
    if (name.size() >= 2) {
        if (name.compare(0, 2, "wg") == 0)
            return "Waga";
        if (name.compare(0, 2, "ks") == 0)
            return "Kasa";
    }
    return "Nieznany";
}

AnsiString TMain::DriverName(const AnsiString& name)
{
    if (name == "wgelzabeco")
        return "Elzab ECO";
    if (name == "wgepels")
        return "Medesa Grupo Epelsa";
    if (name == "wgmedus")
        return "Medesa via USB";
    return "Nieznany";
}

AnsiString TMain::ModeName(int mode)
{
    switch (mode) {
    case dmTestConnection: return "Test połączenia";
    case dmExport: return "Eksport";
    case dmImport: return "Import";
    case dmReceiptImport: return "Import paragonu";
    case dmAutoExport: return "Eksport automatyczny";
    case dmAutoImport: return "Import automatyczny";
    default: return "Nieznana";
    }
}

AnsiString TMain::DeviceName(const AnsiString& dir)
{
    AnsiString d = dir;
    if (!d.empty() && d.back() == PathDelim)
        d.pop_back();
    const size_t slash = d.rfind(PathDelim);
    return slash == AnsiString::npos ? d : d.substr(slash + 1);
}

AnsiString TMain::DirParam() const { return GetDirParam(FCommandLine); }

// --- start-up -----------------------------------------------------------------------------------

void TMain::FormCreate(TObject*)
{
    const AnsiString driver = GetDriverParam(FCommandLine);
    LbType->SetCaption(DeviceTypeName(driver));
    LbDriver->SetCaption(DriverName(driver));
    AnsiString startError = FStartError;
    bool modeRead = true;
    try {
        FMode = GetModeParam(FCommandLine);
    } catch (const EConvertError& e) {
        modeRead = false;
        if (startError.empty())
            startError = e.Message;
    }
    if (modeRead) {
        LbMode->SetCaption(ModeName(FMode));
        LbDevice->SetCaption(DeviceName(DirParam()));
    }

    LvProgress->SetViewStyle(vsReport);
    LvProgress->Columns()->Items(0)->SetWidth(20);
    LvProgress->Columns()->Items(1)->SetWidth(490);
    LvProgress->Columns()->Items(2)->SetWidth(45);
    LvProgress->SetSmallImages(ImageList);
    LvProgress->SetShowColumnHeaders(false);

    TrayIcon->SetPopupMenu(PopupMenu);

    // A run that cannot start ends as a failed operation: the back office reads its error. So
    // does one that a stop signal ended before its worker started.
    if (!startError.empty())
        DriverDone(TDoneData(ExitFailed, startError));
    else if (const int signal = PendingStopSignal())
        DriverDone(TDoneData(ExitFailed, StopSignalText(signal)));
    else
        StartWork();
}

std::unique_ptr<TDriver> TMain::CreateDriver(const AnsiString& name)
{
    const AnsiString dir = DirParam();
    const AnsiString paramsPath = dir + "params.ini";
    const AnsiString barcodesPath = dir + "barcodes.ini";
    // Only a name that is not there is missing. One that is there but is no file (a folder), or
    // that cannot be looked at (a folder without permission, a loop of links), fails to load
    // and names its cause.
    auto present = [](const AnsiString& path) {
        struct stat st;
        return ::stat(ToOsPath(path).c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
    };
    if (!present(paramsPath) || !present(barcodesPath))
        return nullptr;
    FParamsIni = std::make_unique<TParams>(paramsPath);
    FBarcodesIni = std::make_unique<TParams>(barcodesPath);
    return NewDriver(name, FParamsIni.get(), FBarcodesIni.get());
}

std::unique_ptr<TDriver> TMain::NewDriver(const AnsiString& name, TParams* paramsIni, TParams* barcodesIni)
{
    return CreateDriverByName(name, this, paramsIni, barcodesIni);
}

void TMain::StartWork()
{
    try {
        FDriver = CreateDriver(GetDriverParam(FCommandLine));
    } catch (const std::exception& e) {
        // A parameter file that exists but cannot be read, or a driver that cannot be made.
        DriverDone(TDoneData(ExitFailed, ExceptionMessage(e)));
        return;
    }
    FBusy = true;
    // The worker frees itself once it has posted its done message.
    (new TDriverWorker(this, FMode, FDriver.get()))->Start();
}

// --- the worker's messages ----------------------------------------------------------------------

struct TMain::TUpdateSlot {
    void Set(int image, const AnsiString& text, const AnsiString& status)
    {
        Image = image;
        Text = text;
        Status = status;
    }

    std::mutex Lock;
    int Image = 0;
    AnsiString Text, Status;
    /// The window has taken the line; a newer update needs a message of its own.
    bool Taken = false;
};

namespace {

// An update line whose text a newer update may still replace until the window takes it.
class TMsgUpdate : public TMsgData {
    RTL_CLASS(TMsgUpdate, TMsgData)
    explicit TMsgUpdate(std::shared_ptr<TMain::TUpdateSlot> slot)
        : TMsgData(0, AnsiString(), AnsiString()), FSlot(std::move(slot))
    {
    }
    /// Takes the newest line of the slot (the message carries no line of its own); later
    /// updates go to a message of their own.
    void TakeLatest()
    {
        std::lock_guard lock(FSlot->Lock);
        FSlot->Taken = true;
        image = FSlot->Image;
        text = std::move(FSlot->Text);
        status = std::move(FSlot->Status);
    }

private:
    std::shared_ptr<TMain::TUpdateSlot> FSlot;
};

} // namespace

void TMain::PostAddLine(int image, const AnsiString& text, const AnsiString& status)
{
    std::lock_guard lock(FPostLock);
    // A later update must not change a line queued before this one.
    FOpenUpdate.reset();
    PostRecord(Handle(), WM_DRV_ADDLINE, 0, std::make_unique<TMsgData>(image, text, status));
}

void TMain::PostUpdateLine(int image, const AnsiString& text, const AnsiString& status)
{
    // The worker reports progress far more often than the window can repaint: an update still
    // waiting in the queue, with nothing queued after it, takes the newer line instead.
    std::lock_guard lock(FPostLock);
    if (FOpenUpdate) {
        std::lock_guard slotLock(FOpenUpdate->Lock);
        if (!FOpenUpdate->Taken) {
            FOpenUpdate->Set(image, text, status);
            return;
        }
    }
    FOpenUpdate = std::make_shared<TUpdateSlot>();
    FOpenUpdate->Set(image, text, status);
    PostRecord(Handle(), WM_DRV_UPDATELINE, 0, std::make_unique<TMsgUpdate>(FOpenUpdate));
}

bool TMain::IsAbortRequested()
{
    // The driver stops at the abort: a stop signal behind it is answered, and the driver's end
    // (its scale let go, wynik.exp and kasa.log written) takes what the disk takes.
    const bool abort = FAbort.load();
    if (abort)
        StopSignalAnswering();
    return abort;
}

void TMain::PostDone(int code, const AnsiString& msg)
{
    PostRecord(Handle(), WM_DRV_DONE, 0, std::make_unique<TDoneData>(code, msg));
}

void TMain::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_DRV_ADDLINE:
        if (auto data = AdoptRecordAs<TMsgData>(message))
            AddProgressLine(*data);
        break;
    case WM_DRV_UPDATELINE:
        if (auto data = AdoptRecordAs<TMsgData>(message)) {
            if (auto* update = dynamic_cast<TMsgUpdate*>(data.get()))
                update->TakeLatest();
            if (LvProgress->Items()->Count() == 0)
                AddProgressLine(*data);
            else
                UpdateProgressLine(*data);
        }
        break;
    case WM_DRV_DONE:
        if (auto data = AdoptRecordAs<TDoneData>(message))
            DriverDone(*data);
        break;
    case WM_DRV_STOP:
        StopBySignal(int(message.WParam));
        break;
    default:
        TForm::WndProc(message);
        break;
    }
}

void TMain::AddProgressLine(const TMsgData& data)
{
    FRunLog->Add(data.text, data.status);
    TListItem* item = LvProgress->Items()->Add();
    item->SetImageIndex(data.image);
    item->SubItems()->Add(data.text);
    item->SubItems()->Add(data.status);
    item->MakeVisible(false);
}

void TMain::UpdateProgressLine(const TMsgData& data)
{
    FRunLog->UpdateLast(data.text, data.status);
    TListItems* items = LvProgress->Items();
    TListItem* item = items->Item(items->Count() - 1);
    item->SetImageIndex(data.image);
    TStrings* sub = item->SubItems();
    while (sub->Count() < 2)
        sub->Add(AnsiString());
    sub->SetStrings(0, data.text);
    sub->SetStrings(1, data.status);
    item->MakeVisible(false);
}

void TMain::DriverDone(const TDoneData& data)
{
    // The run's end is written from here on, however long its syncs take.
    StopSignalAnswering();
    FBusy = false;
    if (FStopSignal != 0)
        AddProgressLine(TMsgData(1, StopSignalText(FStopSignal), AnsiString()));
    // result.dat before the run log, and the run's end depends on it: a run whose result
    // cannot be written has failed, whatever the operation did.
    int code = data.code;
    AnsiString resultError;
    if (!WriteResultFile(data.msg, resultError) && code == ExitDone)
        code = ExitFailed;
    Application()->SetExitCode(code);
    AnsiString paragraph;
    if (code != ExitDone) {
        std::vector<AnsiString> lines{ErrorParagraph(FMode)};
        if (data.code != ExitDone)
            lines.push_back(data.msg);
        if (!resultError.empty())
            lines.push_back(resultError);
        for (const AnsiString& line : lines) {
            PostAddLine(2, line, AnsiString());
            paragraph += (paragraph.empty() ? "" : "\r\n") + line;
        }
    }
    WriteLogFile(paragraph);
    // A run that a stop signal ended does not wait for its user either.
    const bool stopped = AnswerStopSignal() != 0;
    if (stopped || (code != ExitNoDriver && FMode != dmTestConnection))
        EndProcess(code);
    else
        ArmAutoClose();
}

void TMain::StopBySignal(int signal)
{
    if (!FBusy.load()) {
        AnswerStopSignal();
        Close();
        return;
    }
    if (FStopSignal == 0)
        FStopSignal = signal;
    FAbort = true;
}

void TMain::EndProcess(int code) { ExitProcess(unsigned(code)); }

// A window that stays open after its run waits for the user. Without a display there is no
// user, so it closes by itself at once; TAVREL_AUTOCLOSE_MS (a number of milliseconds) makes
// it close that long after the run ended also on a display, for unattended runs.
void TMain::ArmAutoClose()
{
    const char* env = std::getenv("TAVREL_AUTOCLOSE_MS");
    int ms = -1;
    if (!env || !TryStrToInt(env, ms) || ms < 0)
        ms = -1;
    if (ms < 0 && Application()->Offscreen())
        ms = 0;
    if (ms < 0)
        return;
    if (!FAutoCloseTimer) {
        FAutoCloseTimer = new TTimer(this);
        FAutoCloseTimer->OnTimer = [this](TObject*) {
            FAutoCloseTimer->SetEnabled(false);
            Close();
        };
    }
    FAutoCloseTimer->SetInterval(unsigned(std::max(ms, 1)));
    FAutoCloseTimer->SetEnabled(true);
}

// --- files --------------------------------------------------------------------------------------

void TMain::WriteLogFile(const AnsiString& paragraph) { FRunLog->Write(FOsDir, paragraph); }

bool TMain::WriteResultFile(const AnsiString& msg, AnsiString& error) { return WriteResult(FOsDir, msg, error); }

// --- handlers -----------------------------------------------------------------------------------

void TMain::FormDestroy(TObject*) { FDriver.reset(); }

void TMain::FormResize(TObject*)
{
    // Hidden with no tray to show its icon, the window could never come back: without one it
    // stays minimised, as any window does.
    if (WindowState() == wsMinimized && TTrayIcon::Available()) {
        Hide();
        TrayIcon->SetVisible(true);
    }
}

void TMain::FormCloseQuery(TObject*, bool& CanClose) { CanClose = !FBusy.load(); }

void TMain::TrayIconDblClick(TObject*)
{
    Show();
    SetWindowState(wsNormal);
    BringToFront();
}

void TMain::miShowClick(TObject* Sender) { TrayIconDblClick(Sender); }

void TMain::miExitClick(TObject*) { Close(); }

void TMain::MStatusButtonBar1ButtonsPrzerwijClick(TMStatusButton*, bool&) { FAbort = true; }

void TMain::MStatusButtonBar1ButtonsZamknijClick(TMStatusButton*, bool&) { Close(); }
