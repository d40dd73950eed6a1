#include "app/TDriver.h"

#include <algorithm>

#include "app/AdapterProcess.h"
#include "app/KSExpBuf.h"
#include "app/Ltools_result.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlText.h"

namespace {

int ImageOf(TStepStatus kind)
{
    switch (kind) {
    case stsError:
        return 2;
    case stsWarning:
        return 1;
    default:
        return 0;
    }
}

} // namespace

TDriver::TDriver(TDriverHost* main, TParams* paramsIni, TParams* barcodesIni)
    : Main(main)
    , ParamsIni(paramsIni)
    , BarcodesIni(barcodesIni)
    , BarcodeFormats(barcodesIni ? barcodesIni->GetList() : nullptr)
    , Rejected(std::make_unique<TStringList>())
    , Warnings(std::make_unique<TStringList>())
{
    DirProgramu = GetParamStr("DirProgramu");
    DirKasy = GetParamStr("DirKasy");
}

TDriver::~TDriver() = default;

AnsiString TDriver::GetParamStr(const AnsiString& key) const
{
    return ParamsIni ? ParamsIni->GetValue(key) : AnsiString();
}

int TDriver::GetParamInt(const AnsiString& key) const
{
    return StrToIntDef(GetParamStr(key), 0);
}

AnsiString TDriver::KasyPath(const char* name) const
{
    // Cut at the NUL, the path would name another file (DirKasy=.../kasa.exp<NUL> would have
    // the results written over kasa.exp).
    if (!IsSystemName(DirKasy))
        throw Exception("Parametr DirKasy w params.ini zawiera znak NUL; system nie przyjmie takiej ścieżki: \"" +
                        DirKasy.substr(0, DirKasy.find('\0')) + "\"");
    return DirKasy + name;
}

AnsiString TDriver::GetKasaExpPath() const { return KasyPath("kasa.exp"); }
AnsiString TDriver::GetWynikExpPath() const { return KasyPath("wynik.exp"); }
AnsiString TDriver::GetKasaLogPath() const { return KasyPath("kasa.log"); }

void TDriver::AddLine(int image, const AnsiString& text)
{
    if (Main)
        Main->PostAddLine(image, text, AnsiString());
}

AnsiString TDriver::StatusText() const
{
    switch (StepKind) {
    case stsOK:
        return "OK";
    case stsPercent:
        return IntToStr(int64_t(StepPos) * 100 / StepTotal) + " %";
    case stsCount:
        return IntToStr(StepPos);
    default:
        return AnsiString();
    }
}

void TDriver::PostStep(bool add, int image, const AnsiString& text)
{
    if (!Main)
        return;
    if (add)
        Main->PostAddLine(image, text, StatusText());
    else
        Main->PostUpdateLine(image, text, StatusText());
}

void TDriver::MsgAdd(const AnsiString& text, TStepStatus kind, int total)
{
    TStringList lines;
    lines.SetText(text);
    const int n = lines.Count();
    if (n == 0)
        return;
    for (int i = 0; i + 1 < n; ++i) {
        if (Main)
            Main->PostAddLine(ImageOf(kind), lines.Get(i), AnsiString());
    }
    StepText = lines.Get(n - 1);
    StepKind = kind;
    StepTotal = total <= 0 ? 1 : total;
    StepPos = 0;
    PostStep(true, ImageOf(kind), StepText);
}

void TDriver::SetProgress(int n)
{
    if (n == StepPos)
        return;
    StepPos = n;
    if (StepKind == stsPercent || StepKind == stsCount)
        PostStep(false, 0, StepText);
}

void TDriver::StepProgress(int& n)
{
    ++n;
    if (n <= 30 || (n <= 200 && n % 10 == 0) || (n > 200 && n % 25 == 0))
        SetProgress(n);
}

void TDriver::SetStatus(TStepStatus kind)
{
    if (kind == StepKind)
        return;
    StepKind = kind;
    PostStep(false, ImageOf(kind), StepText);
}

bool TDriver::IsAborted() const { return Main && Main->IsAbortRequested(); }

// --- the report ---------------------------------------------------------------------------------

namespace {

// The step line with the count, then up to ten entries and "i tak dalej..." for the rest.
void ShowEntries(TDriver& driver, const TStringList& list, const AnsiString& title, int image)
{
    if (list.Count() == 0)
        return;
    driver.MsgAdd(title, stsCount, 100);
    driver.SetProgress(list.Count());
    const int shown = std::min(list.Count(), 10);
    for (int i = 0; i < shown; ++i)
        driver.AddLine(image, "..." + list.Get(i));
    if (list.Count() > shown)
        driver.AddLine(image, "i tak dalej...");
}

} // namespace

void TDriver::ReportRejected()
{
    const bool report = !ReportDone && ReportWanted && (Rejected->Count() > 0 || Warnings->Count() > 0);
    // Done before kasa.log is written: a log that fails ends the export, whose error path
    // reports again and must not show the entries twice.
    ReportDone = true;
    if (report) {
        ShowEntries(*this, *Rejected, " - towary odrzucone", 2);
        ShowEntries(*this, *Warnings, " - ostrzeżenia", 1);
        // Line feed before carriage return between the date and the heading, as kasa.log has
        // always had it.
        AppendKasaLog("Eksport danych z dnia " + DateTimeToStr(Now()) + "\n\r" +
                      "Towary odrzucone i ostrzeżenia:");
    }
}

void TDriver::AppendKasaLog(const AnsiString& text)
{
    AnsiString entry;
    AddResultLine(entry, AnsiString(80, '-'));
    AddResultLine(entry, text);
    AddResultLine(entry, Rejected->Text());
    AddResultLine(entry, AnsiString());
    // Once the window has closed, kasa.log is where the user learns which goods the scale
    // refused: a log that cannot be written (also when the disk refuses it late, at its sync)
    // fails the run, and the entries stay.
    AppendResultFile(GetKasaLogPath(), entry);
    Rejected->Clear();
}

// --- the operation ------------------------------------------------------------------------------

void TDriver::RunMode(int mode, int /*extra*/)
{
    ReadSettings();
    switch (mode) {
    case dmExport:
    case dmAutoExport:
        ExportGoods();
        break;
    case dmTestConnection:
        TestConnection();
        break;
    default:
        throw Exception("Operacja nie jest wspierana");
    }
}

// --- the worker ---------------------------------------------------------------------------------

TDriverWorker::TDriverWorker(TDriverHost* host, int mode, TDriver* driver)
    : FDriver(driver), FHost(host), FMode(mode)
{
    FreeOnTerminate = true;
}

void TDriverWorker::Execute()
{
    int code = ExitDone;
    AnsiString msg;
    if (!FDriver) {
        code = ExitNoDriver;
        msg = "Nieznany sterownik";
    } else {
        try {
            FDriver->RunMode(FMode, 0);
        } catch (...) {
            code = ExitFailed;
            msg = CurrentExceptionAsPlatform()->Message;
        }
    }
    if (FHost)
        FHost->PostDone(code, msg);
}
