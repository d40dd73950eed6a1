// The spooler's printer object: Qt's print support lists the CUPS queues and renders pages. Jobs
// go to CUPS directly: raw jobs as they stand, page jobs as a PDF that Qt writes into a temporary
// file, since Qt's own submission of a page job does not tell whether the spooler took it.

#include "platform/ui/UiPrinter.h"

#include <cups/cups.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrintDialog>
#include <QPrinterInfo>

#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

namespace {

// A job on a CUPS queue whose document of AFormat is sent in pieces. A job that fails after the
// spooler made it is cancelled; when the spooler cannot be told so, it keeps the job and may print
// it later, and the error says so, naming the queue and the job. The document goes over a
// connection of the job's own: when a piece fails, the spooler may have answered the request
// already and closed its side, and ending that request over the same connection can wait on it
// for ever, so the connection is closed instead and the cancel goes over another.
class TCupsJob final : public TPrinterRawJob {
public:
    TCupsJob(const AnsiString& AQueue, const AnsiString& ATitle, const char* AFormat = CUPS_FORMAT_RAW)
        : FQueue(Cp1250ToUtf8(AQueue))
    {
        FHttp = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
        if (!FHttp)
            throw EPrinter("httpConnect2: " + AnsiString(cupsServer()) + ": " + Utf8ToCp1250(std::strerror(errno)));
        const std::string title = Cp1250ToUtf8(ATitle);
        FJob = cupsCreateJob(FHttp, FQueue.c_str(), title.c_str(), 0, nullptr);
        if (FJob == 0) {
            const AnsiString failure = "cupsCreateJob: " + Utf8ToCp1250(cupsLastErrorString());
            CloseConnection();
            throw EPrinter(failure);
        }
        if (cupsStartDocument(FHttp, FQueue.c_str(), FJob, title.c_str(), AFormat, 1) != HTTP_STATUS_CONTINUE)
            Abandon("cupsStartDocument");
    }
    ~TCupsJob() override
    {
        // Unfinished: the caller gave up on the job; a destructor cannot report a failed cancel.
        CloseConnection();
        if (FJob != 0)
            cupsCancelJob2(CUPS_HTTP_DEFAULT, FQueue.c_str(), FJob, 0);
    }
    void Write(const void* data, uint32_t count) override
    {
        if (cupsWriteRequestData(FHttp, static_cast<const char*>(data), count) != HTTP_STATUS_CONTINUE)
            Abandon("cupsWriteRequestData");
    }
    void Finish() override
    {
        if (cupsFinishDocument(FHttp, FQueue.c_str()) != IPP_STATUS_OK)
            Abandon("cupsFinishDocument");
        FJob = 0;
        CloseConnection();
    }

private:
    static constexpr int kConnectMs = 30000;

    void CloseConnection()
    {
        if (FHttp)
            httpClose(FHttp);
        FHttp = nullptr;
    }
    // Raises what `call` failed with, after closing the job's connection (which ends a document
    // request still open) and cancelling the job over another.
    [[noreturn]] void Abandon(const char* call)
    {
        const AnsiString failure = AnsiString(call) + ": " + Utf8ToCp1250(cupsLastErrorString());
        const int job = FJob;
        FJob = 0;
        CloseConnection();
        const AnsiString named = "job " + IntToStr(job) + " on queue \"" + Utf8ToCp1250(FQueue) + "\"";
        if (cupsCancelJob2(CUPS_HTTP_DEFAULT, FQueue.c_str(), job, 0) == IPP_STATUS_OK)
            throw EPrinter(failure + "; " + named + " was cancelled");
        throw EPrinter(failure + "; " + named + " could not be cancelled (cupsCancelJob2: "
            + Utf8ToCp1250(cupsLastErrorString()) + ") and may still print");
    }

    std::string FQueue;
    http_t* FHttp = nullptr;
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
        QPrinter* target = FPrinter.get();
        if (FPdfFile.empty()) {
            // The pages go into a PDF of the selected printer's page and resolution, which
            // EndDoc hands to the queue.
            FJobFile = TempJobFile();
            FJobPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
            FJobPrinter->setOutputFormat(QPrinter::PdfFormat);
            FJobPrinter->setOutputFileName(QString::fromStdString(FJobFile));
            FJobPrinter->setResolution(FPrinter->resolution());
            FJobPrinter->setPageLayout(FPrinter->pageLayout());
            target = FJobPrinter.get();
        }
        target->setDocName(ToQ(Title));
        FPainter = std::make_unique<QPainter>();
        if (!FPainter->begin(target)) {
            FPainter.reset();
            DropJobFile();
            throw EPrinter("The printer refused the job");
        }
        FCanvas = std::make_unique<TCanvas>();
        BindPainter(FCanvas.get(), FPainter.get(), QRect(0, 0, PageWidth(), PageHeight()),
            QRegion(0, 0, PageWidth(), PageHeight()));
    }
    void NewPage() override
    {
        if (Printing())
            (FJobPrinter ? FJobPrinter : FPrinter)->newPage();
    }
    void EndDoc() override
    {
        if (!Printing())
            return;
        UnbindPainter(FCanvas.get());
        FCanvas.reset();
        const bool ok = FPainter->end();
        FPainter.reset();
        if (!ok) {
            DropJobFile();
            throw EPrinter("The spooler refused the job");
        }
        if (FJobPrinter) {
            // The job file goes whether the spooler took it or not.
            TScopeExit drop([this] { DropJobFile(); });
            SubmitJobFile();
        }
    }
    void Abort() override
    {
        if (!Printing())
            return;
        (FJobPrinter ? FJobPrinter : FPrinter)->abort();
        UnbindPainter(FCanvas.get());
        FCanvas.reset();
        FPainter->end();
        FPainter.reset();
        DropJobFile();
    }
    bool Printing() const override { return FPainter != nullptr; }
    TCanvas* Canvas() override { return FCanvas.get(); }

    std::unique_ptr<TPrinterRawJob> StartRawJob(const AnsiString& AQueue, const AnsiString& ATitle) override
    {
        return std::make_unique<TCupsJob>(AQueue, ATitle);
    }

private:
    static AnsiString TempJobFile()
    {
        const char* tmp = getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavrel-job-XXXXXX.pdf";
        const int fd = mkstemps(name.data(), 4);
        if (fd < 0)
            throw EPrinter("Cannot create the job's temporary file");
        ::close(fd);
        return name;
    }
    // Sends the rendered PDF to the selected queue; EPrinter when the spooler refuses it.
    void SubmitJobFile()
    {
        std::ifstream in(FJobFile, std::ios::binary);
        if (!in)
            throw EPrinter("Cannot read the job's temporary file");
        TCupsJob job(FNames[size_t(FIndex)], Title, CUPS_FORMAT_PDF);
        char chunk[65536];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
            job.Write(chunk, uint32_t(in.gcount()));
        if (in.bad())
            throw EPrinter("Cannot read the job's temporary file");
        job.Finish();
    }
    void DropJobFile()
    {
        FJobPrinter.reset();
        if (!FJobFile.empty())
            ::unlink(FJobFile.c_str());
        FJobFile.clear();
    }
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
    // The PDF printer and its file of a running job on a queue.
    std::unique_ptr<QPrinter> FJobPrinter;
    AnsiString FJobFile;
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
    if (ui_detail::ExecPlatformDialog(dialog) != QDialog::Accepted)
        return false;
    const AnsiString chosen = FromQ(printer.printerName());
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == chosen)
            APrinter->SetPrinterIndex(int(i));
    return true;
}
