// The spooler's printer object: Qt's print support lists the CUPS queues and renders pages. Jobs
// go to CUPS directly: raw jobs as they stand, page jobs as a PDF that Qt writes into a temporary
// file, since Qt's own submission of a page job does not tell whether the spooler took it.

#include "platform/ui/UiPrinter.h"

#include <cups/cups.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrintDialog>
#include <QPrinterInfo>

#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlSettings.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

namespace {

// How long a job waits for the spooler to take or to answer any part of a request, in seconds:
// HKEY_CURRENT_USER "Software\Tavrel\Spooler", integer "Timeout" (1 to 3600), else a minute. The
// spooler answers a request at once whatever its printers do, so a minute means it has stalled.
constexpr int kDefaultSpoolerTimeout = 60;

int SpoolerTimeout()
{
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKeyReadOnly("Software\\Tavrel\\Spooler") && reg.ValueExists("Timeout"))
            return std::clamp(int(reg.ReadInteger("Timeout")), 1, 3600);
    } catch (const ERegistryException&) {
        // A value of another type counts as none.
    }
    return kDefaultSpoolerTimeout;
}

// Where a job's requests go: the spooler of the thread that made the job (libcups keeps the
// server per thread), for all its connections.
struct TSpoolerAddress {
    std::string Server = cupsServer();
    int Port = ippPort();
    http_encryption_t Encryption = cupsEncryption();
    int Timeout = SpoolerTimeout();
};

// A connection to the spooler on which no wait lasts longer than the time limit: libcups calls
// GiveUp when the spooler has neither taken nor answered anything for that long, and then fails
// the call under way.
class TSpoolerConnection {
public:
    // Made first and connected then, so that the limit holds from the first request on and the
    // connect's own error is kept (a failed httpConnect2 closes and loses it).
    explicit TSpoolerConnection(const TSpoolerAddress& AAddress)
        : FTimeout(AAddress.Timeout)
    {
        FHttp = httpConnect2(
            AAddress.Server.c_str(), AAddress.Port, nullptr, AF_UNSPEC, AAddress.Encryption, 1, 0, nullptr);
        if (!FHttp) {
            FConnectError = errno;
            return;
        }
        httpSetTimeout(FHttp, FTimeout, GiveUp, this);
        if (httpReconnect2(FHttp, FTimeout * 1000, nullptr) != 0) {
            FConnectError = httpError(FHttp);
            httpClose(FHttp);
            FHttp = nullptr;
        }
    }
    ~TSpoolerConnection()
    {
        if (FHttp)
            httpClose(FHttp);
    }
    TSpoolerConnection(const TSpoolerConnection&) = delete;
    TSpoolerConnection& operator=(const TSpoolerConnection&) = delete;

    http_t* Http() const { return FHttp; }
    /// Why the connection could not be made.
    AnsiString ConnectFailure(const TSpoolerAddress& AAddress) const
    {
        return "httpConnect2: " + Utf8ToCp1250(AAddress.Server) + ": "
            + Utf8ToCp1250(std::strerror(FConnectError));
    }
    /// Why the last call failed.
    AnsiString Failure() const
    {
        if (FTimedOut)
            return TimeoutText();
        return Utf8ToCp1250(cupsLastErrorString());
    }
    /// True once a wait timed out or a send or read failed.
    bool Broken() const { return FTimedOut || httpError(FHttp) != 0; }
    /// Why the request under way failed on the connection.
    AnsiString AnswerFailure() const
    {
        if (FTimedOut)
            return TimeoutText();
        if (httpGetStatus(FHttp) != HTTP_STATUS_ERROR)
            return Utf8ToCp1250(cupsLastErrorString());
        const int error = httpError(FHttp);
        return error ? Utf8ToCp1250(std::strerror(error)) : AnsiString("the connection ended");
    }

private:
    static int GiveUp(http_t*, void* AConnection)
    {
        static_cast<TSpoolerConnection*>(AConnection)->FTimedOut = true;
        return 0;
    }
    AnsiString TimeoutText() const
    {
        return "the spooler did not answer within " + IntToStr(FTimeout) + " s";
    }

    http_t* FHttp = nullptr;
    int FTimeout;
    int FConnectError = 0;
    bool FTimedOut = false;
};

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
        , FLink(std::make_unique<TSpoolerConnection>(FAddress))
    {
        if (!FLink->Http())
            throw EPrinter(FLink->ConnectFailure(FAddress));
        const std::string title = Cp1250ToUtf8(ATitle);
        FJob = CreateJob(title);
        if (FJob == 0) {
            const AnsiString failure = "Create-Job: " + FLink->Failure();
            FLink.reset();
            throw EPrinter(failure);
        }
        if (cupsStartDocument(FLink->Http(), FQueue.c_str(), FJob, title.c_str(), AFormat, 1)
            != HTTP_STATUS_CONTINUE)
            Abandon("cupsStartDocument", FLink->Failure());
    }
    ~TCupsJob() override
    {
        // Unfinished: the caller gave up on the job; a destructor cannot report a failed cancel.
        FLink.reset();
        AnsiString failure;
        if (FJob != 0)
            Cancel(FJob, failure);
    }
    // libcups keeps a short piece to send with the next one and drops the error of that later
    // send (httpWrite2 ignores a failed flush), so the connection's own error is checked as well.
    void Write(const void* data, uint32_t count) override
    {
        if (cupsWriteRequestData(FLink->Http(), static_cast<const char*>(data), count)
            != HTTP_STATUS_CONTINUE)
            Abandon("cupsWriteRequestData", FLink->Failure());
        if (FLink->Broken())
            Abandon("cupsWriteRequestData", FLink->AnswerFailure());
    }
    // The job counts as handed over only when the spooler's answer to the document says it holds
    // it: cupsFinishDocument answers the thread's last error, and when the connection fails before
    // the answer that is an earlier request's success.
    void Finish() override
    {
        const std::string resource = "/printers/" + FQueue;
        ipp_t* answer = cupsGetResponse(FLink->Http(), resource.c_str());
        const bool held = answer && ippGetStatusCode(answer) < IPP_STATUS_REDIRECTION_OTHER_SITE;
        const AnsiString why = answer ? Utf8ToCp1250(cupsLastErrorString()) : FLink->AnswerFailure();
        ippDelete(answer);
        if (!held)
            Abandon("cupsFinishDocument",
                "the spooler did not confirm that it holds the whole document, so the job may not print ("
                    + why + ")");
        FJob = 0;
        FLink.reset();
    }

private:
    // The job's id, 0 when the spooler made none. cupsCreateJob is not used: it first looks the
    // queue up over the thread's default connection, which has no time limit of ours.
    int CreateJob(const std::string& ATitle)
    {
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
            "/printers/%s", FQueue.c_str());
        ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, ATitle.c_str());
        const std::string resource = "/printers/" + FQueue;
        ipp_t* answer = cupsDoRequest(FLink->Http(), request, resource.c_str());
        int job = 0;
        if (answer && ippGetStatusCode(answer) < IPP_STATUS_REDIRECTION_OTHER_SITE)
            if (ipp_attribute_t* id = ippFindAttribute(answer, "job-id", IPP_TAG_INTEGER))
                job = ippGetInteger(id, 0);
        ippDelete(answer);
        return job;
    }
    // Cancels the job over a connection of its own; false with the reason when it cannot.
    bool Cancel(int AJob, AnsiString& AFailure) const
    {
        TSpoolerConnection link(FAddress);
        if (!link.Http()) {
            AFailure = link.ConnectFailure(FAddress);
            return false;
        }
        if (cupsCancelJob2(link.Http(), FQueue.c_str(), AJob, 0) == IPP_STATUS_OK)
            return true;
        AFailure = "cupsCancelJob2: " + link.Failure();
        return false;
    }
    // Raises what `call` failed with, after closing the job's connection (which ends a document
    // request still open) and cancelling the job over another.
    [[noreturn]] void Abandon(const char* call, const AnsiString& why)
    {
        const AnsiString failure = AnsiString(call) + ": " + why;
        const int job = FJob;
        FJob = 0;
        FLink.reset();
        const AnsiString named = "job " + IntToStr(job) + " on queue \"" + Utf8ToCp1250(FQueue) + "\"";
        AnsiString cancelFailure;
        if (Cancel(job, cancelFailure))
            throw EPrinter(failure + "; " + named + " was cancelled");
        throw EPrinter(
            failure + "; " + named + " could not be cancelled (" + cancelFailure + ") and may still print");
    }

    std::string FQueue;
    const TSpoolerAddress FAddress;
    std::unique_ptr<TSpoolerConnection> FLink;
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
