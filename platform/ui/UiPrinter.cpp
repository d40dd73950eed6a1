// The spooler's printer object: Qt's print support lists the CUPS queues and prints pages; raw
// jobs go to CUPS directly, since Qt only sends what it renders itself.

#include "platform/ui/UiPrinter.h"

#include <cups/cups.h>

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrintDialog>
#include <QPrinterInfo>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

namespace {

[[noreturn]] void FailCups(const char* call)
{
    throw EPrinter(AnsiString(call) + ": " + Utf8ToCp1250(cupsLastErrorString()));
}

class TCupsRawJob final : public TPrinterRawJob {
public:
    TCupsRawJob(const AnsiString& AQueue, const AnsiString& ATitle)
        : FQueue(Cp1250ToUtf8(AQueue))
    {
        const std::string title = Cp1250ToUtf8(ATitle);
        FJob = cupsCreateJob(CUPS_HTTP_DEFAULT, FQueue.c_str(), title.c_str(), 0, nullptr);
        if (FJob == 0)
            FailCups("cupsCreateJob");
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, FQueue.c_str(), FJob, title.c_str(), CUPS_FORMAT_RAW, 1)
            != HTTP_STATUS_CONTINUE) {
            cupsCancelJob2(CUPS_HTTP_DEFAULT, FQueue.c_str(), FJob, 0);
            FailCups("cupsStartDocument");
        }
    }
    ~TCupsRawJob() override
    {
        if (FJob != 0) {
            cupsFinishDocument(CUPS_HTTP_DEFAULT, FQueue.c_str());
            cupsCancelJob2(CUPS_HTTP_DEFAULT, FQueue.c_str(), FJob, 0);
        }
    }
    void Write(const void* data, uint32_t count) override
    {
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char*>(data), count)
            != HTTP_STATUS_CONTINUE)
            FailCups("cupsWriteRequestData");
    }
    void Finish() override
    {
        const int job = FJob;
        FJob = 0;
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, FQueue.c_str()) != IPP_STATUS_OK) {
            cupsCancelJob2(CUPS_HTTP_DEFAULT, FQueue.c_str(), job, 0);
            FailCups("cupsFinishDocument");
        }
    }

private:
    std::string FQueue;
    int FJob = 0;
};

class TSpoolerPrinter final : public TPrinter {
public:
    TSpoolerPrinter()
    {
        for (const QString& n : QPrinterInfo::availablePrinterNames())
            FNames.push_back(FromQ(n));
        FIndex = DefaultIndex();
        Select();
    }
    /// The system's default printer, else the first; -1 without printers.
    int DefaultIndex() const
    {
        const AnsiString def = FromQ(QPrinterInfo::defaultPrinterName());
        for (size_t i = 0; i < FNames.size(); ++i)
            if (FNames[i] == def)
                return int(i);
        return FNames.empty() ? -1 : 0;
    }
    /// The PDF-file printer: one printer writing AFileName.
    explicit TSpoolerPrinter(const AnsiString& AFileName) : FPdfFile(AFileName)
    {
        FNames.push_back("PDF");
        FIndex = 0;
        Select();
    }
    ~TSpoolerPrinter() override
    {
        if (Printing())
            Abort();
    }

    const std::vector<AnsiString>& Printers() const override { return FNames; }
    int PrinterIndex() const override { return FIndex; }
    void SetPrinterIndex(int AIndex) override
    {
        if (AIndex == -1)
            AIndex = DefaultIndex();
        if (AIndex < 0 || AIndex >= int(FNames.size()) || AIndex == FIndex || Printing())
            return;
        FIndex = AIndex;
        Select();
    }
    int XPPI() const override { return FPrinter ? FPrinter->resolution() : 0; }
    int YPPI() const override { return XPPI(); }
    int PageWidth() const override { return FPrinter ? FPrinter->pageLayout().paintRectPixels(XPPI()).width() : 0; }
    int PageHeight() const override { return FPrinter ? FPrinter->pageLayout().paintRectPixels(XPPI()).height() : 0; }

    void BeginDoc() override
    {
        if (!FPrinter || Printing())
            throw EPrinter("No printer selected or a job is running");
        FPrinter->setDocName(ToQ(Title));
        FPainter = std::make_unique<QPainter>();
        if (!FPainter->begin(FPrinter.get())) {
            FPainter.reset();
            throw EPrinter("The printer refused the job");
        }
        FCanvas = std::make_unique<TCanvas>();
        BindPainter(FCanvas.get(), FPainter.get(), QRect(0, 0, PageWidth(), PageHeight()),
            QRegion(0, 0, PageWidth(), PageHeight()));
    }
    void NewPage() override
    {
        if (Printing())
            FPrinter->newPage();
    }
    void EndDoc() override
    {
        if (!Printing())
            return;
        UnbindPainter(FCanvas.get());
        FCanvas.reset();
        const bool ok = FPainter->end();
        FPainter.reset();
        if (!ok)
            throw EPrinter("The spooler refused the job");
    }
    void Abort() override
    {
        if (!Printing())
            return;
        FPrinter->abort();
        UnbindPainter(FCanvas.get());
        FCanvas.reset();
        FPainter->end();
        FPainter.reset();
    }
    bool Printing() const override { return FPainter != nullptr; }
    TCanvas* Canvas() override { return FCanvas.get(); }

    std::unique_ptr<TPrinterRawJob> StartRawJob(const AnsiString& AQueue, const AnsiString& ATitle) override
    {
        return std::make_unique<TCupsRawJob>(AQueue, ATitle);
    }

private:
    void Select()
    {
        FPrinter.reset();
        if (FIndex < 0)
            return;
        if (!FPdfFile.empty()) {
            FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
            FPrinter->setOutputFormat(QPrinter::PdfFormat);
            FPrinter->setOutputFileName(ToQ(FPdfFile));
            FPrinter->setPageSize(QPageSize(QPageSize::A4));
            return;
        }
        FPrinter = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(ToQ(FNames[FIndex])), QPrinter::HighResolution);
    }

    AnsiString FPdfFile;
    std::vector<AnsiString> FNames;
    int FIndex = -1;
    std::unique_ptr<QPrinter> FPrinter;
    std::unique_ptr<QPainter> FPainter;
    std::unique_ptr<TCanvas> FCanvas;
};

std::unique_ptr<TPrinter>& Instance()
{
    static std::unique_ptr<TPrinter> printer;
    return printer;
}

} // namespace

TPrinter* Printer()
{
    auto& p = Instance();
    if (!p)
        p = std::make_unique<TSpoolerPrinter>();
    return p.get();
}

std::unique_ptr<TPrinter> CreatePdfFilePrinter(const AnsiString& AFileName)
{
    return std::make_unique<TSpoolerPrinter>(AFileName);
}

std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> APrinter)
{
    auto previous = std::move(Instance());
    Instance() = std::move(APrinter);
    return previous;
}

// --- printer set-up dialog ---------------------------------------------------------------------

namespace {
std::function<bool(TPrinter&)>& SetupHook()
{
    static std::function<bool(TPrinter&)> hook;
    return hook;
}
} // namespace

void SetPrinterSetupDialogHook(std::function<bool(TPrinter&)> AHook) { SetupHook() = std::move(AHook); }

bool ExecutePrinterSetupDialog(TPrinter* APrinter)
{
    if (!APrinter)
        return false;
    if (SetupHook())
        return SetupHook()(*APrinter);
    const auto& names = APrinter->Printers();
    QPrinter printer;
    const int index = APrinter->PrinterIndex();
    if (index >= 0 && index < int(names.size()))
        printer.setPrinterName(ToQ(names[size_t(index)]));
    QPrintDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const AnsiString chosen = FromQ(printer.printerName());
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == chosen)
            APrinter->SetPrinterIndex(int(i));
    return true;
}
