// The printer objects: the spooler's queues and a printer that writes PDF files. Pages are drawn
// with Qt's PDF writer, never through Qt's print support: its printer object asks libcups' default
// connection, which has no time limit, for the default printer as it is made. The spooler is asked
// only over the connections of UiSpooler.cpp, which carry the limit; a page job reaches its queue
// as the PDF drawn into a temporary file.

#include "platform/ui/UiPrinter.h"

#include <cups/cups.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiSpooler_p.h"
#include "platform/win/WinDialogs.h"

using namespace ui_detail;

namespace {

// A printer's page: its size and margins, and the resolution pages are drawn at.
struct TPage {
    QPageLayout Layout;
    int Resolution = 1200;
};

// The page of a printer whose own is not known, as Qt's print support takes it: A4 (Letter where
// the locale measures in inches), margins of 10 points, 1200 pixels per inch.
TPage DefaultPage()
{
    const bool inches = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
    return { QPageLayout(QPageSize(inches ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
                 QMarginsF(10, 10, 10, 10), QPageLayout::Point),
        1200 };
}

// A queue's page as the spooler gives it (hundredths of a millimetre), over the default page.
TPage PageOf(const TSpoolerMedia& AMedia)
{
    TPage page = DefaultPage();
    if (AMedia.Width > 0 && AMedia.Height > 0) {
        const QPageSize size(QSizeF(AMedia.Width / 100.0, AMedia.Height / 100.0), QPageSize::Millimeter);
        QMarginsF margins = page.Layout.margins(QPageLayout::Millimeter);
        if (AMedia.Left >= 0 && AMedia.Top >= 0 && AMedia.Right >= 0 && AMedia.Bottom >= 0)
            margins = QMarginsF(AMedia.Left / 100.0, AMedia.Top / 100.0, AMedia.Right / 100.0, AMedia.Bottom / 100.0);
        page.Layout = QPageLayout(size, QPageLayout::Portrait, margins, QPageLayout::Millimeter);
    }
    if (AMedia.Resolution > 0)
        page.Resolution = AMedia.Resolution;
    return page;
}

// Tells the user that the spooler did not answer (or refused) and what the program goes on with.
void TellSpoolerFailure(const TSpoolerCall& ACall, const AnsiString& AOutcome)
{
    const AnsiString what = ACall.TimedOut
        ? "nie odpowiada (czekano " + Seconds(ACall.Waited, ',') + " s)"
        : "zgłosił błąd (" + ACall.Failure + ")";
    MessageBoxA(nullptr, "Bufor wydruku " + SpoolerName() + " " + what + "; " + AOutcome + ".", "Uwaga",
        MB_OK | MB_ICONEXCLAMATION);
}

// The spooler's last failure to answer: nothing is asked of it again until the time limit has
// passed since the user was told, so that the calls of one operation (listing the queues, asking
// for a queue's page) wait on a stalled spooler once, not each in turn.
class TSpoolerPause {
public:
    bool Over() const { return !FPaused || std::chrono::steady_clock::now() >= FUntil; }
    void Failed()
    {
        FPaused = true;
        FUntil = std::chrono::steady_clock::now() + std::chrono::seconds(SpoolerTimeout());
    }
    void Answered() { FPaused = false; }

private:
    bool FPaused = false;
    std::chrono::steady_clock::time_point FUntil;
};

// A page job drawn into a PDF file with the printer's page and resolution.
class TPdfDrawing {
public:
    TPdfDrawing(const AnsiString& AFileName, const TPage& APage, const AnsiString& ATitle)
        : FWriter(ToQ(AFileName))
    {
        FWriter.setResolution(APage.Resolution);
        FWriter.setPageLayout(APage.Layout);
        FWriter.setTitle(ToQ(ATitle));
        if (!FPainter.begin(&FWriter))
            throw EPrinter("Nie można zapisać pliku PDF \"" + AFileName + "\"");
        const QRect paint = APage.Layout.paintRectPixels(APage.Resolution);
        BindPainter(&FCanvas, &FPainter, QRect(0, 0, paint.width(), paint.height()),
            QRegion(0, 0, paint.width(), paint.height()));
    }
    ~TPdfDrawing()
    {
        if (FPainter.isActive()) {
            UnbindPainter(&FCanvas);
            FPainter.end();
        }
    }
    TPdfDrawing(const TPdfDrawing&) = delete;
    TPdfDrawing& operator=(const TPdfDrawing&) = delete;

    TCanvas* Canvas() { return &FCanvas; }
    void NewPage() { FWriter.newPage(); }
    /// Ends the file; false when it could not be written whole.
    bool End()
    {
        UnbindPainter(&FCanvas);
        return FPainter.end();
    }

private:
    QPdfWriter FWriter;
    QPainter FPainter;
    TCanvas FCanvas;
};

// A printer whose page jobs are drawn into a PDF: the job's file, then what becomes of it.
class TPdfPrinter : public TPrinter {
public:
    ~TPdfPrinter() override { Abort(); }

    int XPPI() const override { return PrinterIndex() < 0 ? 0 : Page().Resolution; }
    int YPPI() const override { return XPPI(); }
    int PageWidth() const override
    {
        return PrinterIndex() < 0 ? 0 : Page().Layout.paintRectPixels(Page().Resolution).width();
    }
    int PageHeight() const override
    {
        return PrinterIndex() < 0 ? 0 : Page().Layout.paintRectPixels(Page().Resolution).height();
    }

    void BeginDoc() override
    {
        if (PrinterIndex() < 0 || Printing())
            throw EPrinter("Nie wybrano drukarki albo trwa już zadanie");
        const TPage page = Page();
        FJobFile = JobFile();
        try {
            FDrawing = std::make_unique<TPdfDrawing>(FJobFile, page, Title);
        } catch (...) {
            DropJobFile();
            throw;
        }
    }
    void NewPage() override
    {
        if (FDrawing)
            FDrawing->NewPage();
    }
    void EndDoc() override
    {
        if (!FDrawing)
            return;
        const bool written = FDrawing->End();
        FDrawing.reset();
        // The job's file goes whatever becomes of it.
        TScopeExit drop([this] { DropJobFile(); });
        if (!written)
            throw EPrinter("Nie można zapisać pliku PDF \"" + FJobFile + "\"");
        HandOver(FJobFile);
    }
    void Abort() override
    {
        if (!FDrawing)
            return;
        FDrawing.reset();
        DropJobFile();
    }
    bool Printing() const override { return FDrawing != nullptr; }
    TCanvas* Canvas() override { return FDrawing ? FDrawing->Canvas() : nullptr; }

protected:
    /// The selected printer's page.
    virtual const TPage& Page() const = 0;
    /// The file a job is drawn into.
    virtual AnsiString JobFile() = 0;
    /// What becomes of a job's file once drawn; raises EPrinter when it fails.
    virtual void HandOver(const AnsiString& AFile) = 0;
    /// Removes a job's file when it is not the job's result itself.
    virtual void DropFile(const AnsiString& /*AFile*/) {}

private:
    void DropJobFile()
    {
        if (!FJobFile.empty())
            DropFile(FJobFile);
        FJobFile.clear();
    }

    std::unique_ptr<TPdfDrawing> FDrawing;
    AnsiString FJobFile;
};

// The PDF-file printer: one printer, "PDF", whose jobs are the file itself.
class TPdfFilePrinter final : public TPdfPrinter {
public:
    explicit TPdfFilePrinter(const AnsiString& AFileName)
        : FFileName(AFileName)
        , FPage(DefaultPage())
    {
        FPage.Layout.setPageSize(QPageSize(QPageSize::A4));
    }

    const std::vector<AnsiString>& Printers() const override { return FNames; }
    int PrinterIndex() const override { return 0; }
    void SetPrinterIndex(int) override {}
    std::unique_ptr<TPrinterRawJob> StartRawJob(const AnsiString&, const AnsiString&) override
    {
        throw EPrinter("Drukarka PDF nie przyjmuje zadań z gotowym strumieniem drukarki");
    }

protected:
    const TPage& Page() const override { return FPage; }
    AnsiString JobFile() override { return FFileName; }
    void HandOver(const AnsiString&) override {}

private:
    AnsiString FFileName;
    TPage FPage;
    std::vector<AnsiString> FNames { "PDF" };
};

// The spooler's queues. Nothing is asked when the object is made: the queues when they are first
// needed (a raw job to a named queue needs none), a printer's page once it is selected and needed.
// When the spooler does not answer, the user is told, and the printer object goes on with the
// queues last listed (or none) and the default page, asking again when they are next needed
// after the time limit.
class TSpoolerPrinter final : public TPdfPrinter {
public:
    // A job still running is dropped here, while its file can still be removed.
    ~TSpoolerPrinter() override { Abort(); }

    const std::vector<AnsiString>& Printers() const override
    {
        Listed();
        return FNames;
    }
    int PrinterIndex() const override
    {
        Listed();
        return FIndex;
    }
    void SetPrinterIndex(int AIndex) override
    {
        Listed();
        if (AIndex == -1)
            AIndex = DefaultOrFirst();
        if (AIndex < 0 || AIndex >= int(FNames.size()) || AIndex == FIndex || Printing())
            return;
        Select(AIndex);
    }
    bool Refresh() override
    {
        std::vector<TSpoolerQueue> queues;
        AnsiString def;
        TSpoolerCall call;
        if (!ListSpoolerQueues(queues, def, call)) {
            // No spooler runs: no printers, as on a machine without one.
            if (call.Reached)
                TellSpoolerFailure(call, FNames.empty() ? "lista drukarek jest pusta"
                                                        : "drukarki są te, które podał poprzednio");
            // Counted from when the user has read it.
            FPause.Failed();
            return false;
        }
        FPause.Answered();
        FListed = true;
        const AnsiString selected = FIndex >= 0 ? FNames[size_t(FIndex)] : AnsiString();
        FQueues = std::move(queues);
        FDefault = def;
        FNames.clear();
        for (const TSpoolerQueue& q : FQueues)
            FNames.push_back(q.Name);
        int index = -1;
        for (size_t i = 0; i < FNames.size(); ++i)
            if (FNames[i] == selected)
                index = int(i);
        if (index < 0)
            index = DefaultOrFirst();
        if (index != FIndex || index < 0 || selected != FNames[size_t(index)])
            Select(index);
        return true;
    }
    int DefaultIndex() const override
    {
        Listed();
        for (size_t i = 0; i < FNames.size(); ++i)
            if (FNames[i] == FDefault)
                return int(i);
        return -1;
    }
    TInfo Info(int AIndex) const override
    {
        Listed();
        if (AIndex < 0 || AIndex >= int(FQueues.size()))
            return {};
        const TSpoolerQueue& q = FQueues[size_t(AIndex)];
        TInfo info;
        info.State = q.State == 4 ? "drukuje" : q.State == 5 ? "zatrzymana" : "gotowa";
        if (!q.Accepting)
            info.State += ", nie przyjmuje zadań";
        info.Type = q.MakeModel;
        info.Where = q.Location;
        info.Comment = q.Info;
        return info;
    }
    std::unique_ptr<TPrinterRawJob> StartRawJob(const AnsiString& AQueue, const AnsiString& ATitle) override
    {
        return StartSpoolerRawJob(AQueue, ATitle);
    }

protected:
    const TPage& Page() const override
    {
        Listed();
        if (!FPageAsked && FIndex >= 0 && FPause.Over()) {
            TSpoolerMedia media;
            TSpoolerCall call;
            const AnsiString& name = FNames[size_t(FIndex)];
            if (SpoolerQueuePage(name, media, FOptions, call)) {
                FPause.Answered();
                FPageAsked = true;
                FPage = PageOf(media);
                return FPage;
            }
            if (call.Reached)
                TellSpoolerFailure(call, "strona drukarki \"" + name + "\" jest przyjęta jako "
                        + FromQ(FPage.Layout.pageSize().name()) + " z marginesami 10 pt");
            FPause.Failed();
        }
        return FPage;
    }
    AnsiString JobFile() override
    {
        const char* tmp = getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavrel-job-XXXXXX.pdf";
        const int fd = mkstemps(name.data(), 4);
        if (fd < 0)
            throw EPrinter("Nie można utworzyć pliku tymczasowego zadania");
        ::close(fd);
        return name;
    }
    // Sends the drawn PDF to the selected queue with the queue's options; EPrinter when the
    // spooler refuses it. Within the pause after the spooler last failed to answer, the job is not
    // sent: the user's step waits on a stalled spooler once.
    void HandOver(const AnsiString& AFile) override
    {
        const AnsiString& queue = FNames[size_t(FIndex)];
        if (!FPause.Over())
            throw EPrinter("Nie wysłano zadania \"" + Title + "\" na kolejkę \"" + queue + "\": bufor wydruku "
                + SpoolerName() + " przed chwilą nie odpowiedział");
        std::ifstream in(AFile, std::ios::binary);
        if (!in)
            throw EPrinter("Nie można odczytać pliku tymczasowego zadania");
        TSpoolerCall call;
        try {
            auto job = StartSpoolerJob(queue, Title, CUPS_FORMAT_PDF, FOptions, &call);
            char chunk[65536];
            while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
                job->Write(chunk, uint32_t(in.gcount()));
            if (in.bad())
                throw EPrinter("Nie można odczytać pliku tymczasowego zadania");
            job->Finish();
        } catch (const EPrinter&) {
            if (call.TimedOut)
                FPause.Failed();
            throw;
        }
    }
    void DropFile(const AnsiString& AFile) override { ::unlink(AFile.c_str()); }

private:
    void Listed() const
    {
        if (!FListed && FPause.Over())
            const_cast<TSpoolerPrinter*>(this)->Refresh();
    }
    /// The default queue, else the first; -1 without queues.
    int DefaultOrFirst() const
    {
        const int index = DefaultIndex();
        return index >= 0 || FNames.empty() ? index : 0;
    }
    void Select(int AIndex)
    {
        FIndex = AIndex;
        FPageAsked = false;
        FPage = DefaultPage();
        FOptions.clear();
    }

    mutable TSpoolerPause FPause;
    bool FListed = false;
    std::vector<TSpoolerQueue> FQueues;
    std::vector<AnsiString> FNames;
    AnsiString FDefault;
    int FIndex = -1;
    mutable bool FPageAsked = false;
    mutable TPage FPage = DefaultPage();
    mutable TSpoolerOptions FOptions; // the selected queue's, sent with each of its jobs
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
    return std::make_unique<TPdfFilePrinter>(AFileName);
}

std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> APrinter)
{
    auto previous = std::move(Instance());
    Instance() = std::move(APrinter);
    return previous;
}
