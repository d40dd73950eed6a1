#pragma once
// The printer object: the installed printers by name, the selected one with its resolution and
// printable area, page jobs drawn on a canvas, and raw jobs whose bytes reach the printer as
// they stand. The process has one printer object, Printer(); the real one lists the print
// spooler's queues (CUPS) when they are first asked for, draws page jobs into a PDF, and sends
// page and raw jobs through libcups. Every request to the spooler waits at most the spooler's time
// limit; when a listing or a printer's page is not answered in time, the user is told (a message
// box naming the spooler) and the printer object goes on with what it knows.
// SetPrinter puts another object in its place (a printer of a test, for example).
//
// Printer ports (TPrinterPort) carry raw bytes to a dot printer. A port name is
//   - a path starting with "/": a character device ("/dev/usb/lp0", "/dev/lp0"); anything that
//     is not a character device is refused, so a mistyped name never writes into a file;
//   - "COM<n>" (a leading "\\.\" dropped): a serial port as the serial layer maps it;
//   - any other name: a print queue that takes raw jobs (for example "dotmatrix").

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlObject.h"
#include "platform/ui/UiGraphics.h"
#include "platform/win/WinSerial.h"

/// A printer or the spooler refused a job; the message says why in the program's own words and
/// names the queue.
RTL_EXCEPTION(EPrinter, Exception)

/// A raw job open on a print queue. Destroying an unfinished job cancels it.
class TPrinterRawJob {
public:
    virtual ~TPrinterRawJob() = default;
    /// Sends the bytes; raises EPrinter saying why when the spooler refuses them or takes
    /// nothing within the spooler's time limit. The job (its id and queue named) is then
    /// cancelled, and the text says so when the spooler says it ended before it started, else
    /// that it may have started printing, or, when the spooler cannot be told, that it may still
    /// print; when the spooler kept a request waiting, it ends with how long the call waited in all.
    virtual void Write(const void* data, uint32_t count) = 0;
    /// Hands the job to the printer; raises EPrinter as Write does unless the spooler answers
    /// that it holds the whole document.
    virtual void Finish() = 0;
};

class TPrinter : public TObject {
    RTL_CLASS(TPrinter, TObject)
    TPrinter() = default;
    ~TPrinter() override = default;
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    /// The installed printers' names, in the spooler's order (listed at the first call; when the
    /// spooler does not answer, the user is told and the list is empty).
    virtual const std::vector<AnsiString>& Printers() const = 0;
    /// Lists the printers anew, the selected one kept by name; when the spooler does not answer,
    /// the user is told and the printers last listed stay, and the answer is false.
    virtual bool Refresh() { return true; }
    /// The system's default printer, -1 when none is set or it is not listed.
    virtual int DefaultIndex() const { return -1; }
    /// What the spooler says of a printer, for the set-up dialog (empty texts when unknown).
    struct TInfo {
        AnsiString State, Type, Where, Comment;
    };
    virtual TInfo Info(int /*AIndex*/) const { return {}; }
    /// The selected printer: the default printer (or the first) until another is chosen, -1
    /// when none is installed.
    virtual int PrinterIndex() const = 0;
    /// -1 selects the system's default printer (the first when there is no default); any other
    /// index outside the list is ignored.
    virtual void SetPrinterIndex(int AIndex) = 0;

    /// Resolution of the selected printer in pixels per inch (0 when none is selected). The page
    /// of a printer of the spooler is asked for once it is selected: the paper its options name
    /// (the user's lpoptions over the queue's default); when the spooler does not answer, the
    /// user is told and the page is A4 (Letter where the locale measures in inches) with margins
    /// of 10 points at 1200 pixels per inch.
    virtual int XPPI() const = 0;
    virtual int YPPI() const = 0;
    /// Printable area of the selected printer's page in pixels (0 when none is selected).
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;

    /// Job title given to the spooler by BeginDoc.
    AnsiString Title;
    /// Starts a page job on the selected printer; raises EPrinter when it cannot start.
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    /// Hands the pages to the spooler with the selected queue's options; raises EPrinter when it
    /// refuses them, and at once, without asking, within the pause after the spooler last failed
    /// to answer.
    virtual void EndDoc() = 0;
    /// Drops the job begun.
    virtual void Abort() = 0;
    virtual bool Printing() const = 0;
    /// The canvas of the current page while printing (owned by the printer), else null.
    virtual TCanvas* Canvas() = 0;

    /// Opens a raw job on the named queue; raises EPrinter saying why when the
    /// queue refuses it.
    virtual std::unique_ptr<TPrinterRawJob> StartRawJob(const AnsiString& AQueue, const AnsiString& ATitle) = 0;
};

/// The process's printer object, made at the first call (the spooler's printers).
TPrinter* Printer();
/// Puts APrinter in place of the printer object and returns the previous one (null when none
/// was made yet).
std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> APrinter);

/// The printer set-up dialog over APrinter's selected printer: the printers listed anew
/// (TPrinter::Refresh), each with what the spooler says of it; when it is confirmed, the printer
/// chosen there becomes selected. True when confirmed.
bool ExecutePrinterSetupDialog(TPrinter* APrinter);
/// For tests: the hook answers in place of the dialog, after the listing (null restores the
/// dialog).
void SetPrinterSetupDialogHook(std::function<bool(TPrinter&)> AHook);

/// A printer object with one printer, "PDF", whose page jobs Qt's PDF writer writes to AFileName
/// (A4 with margins of 10 points, 1200 pixels per inch); every job replaces the file. It never
/// asks the spooler anything.
std::unique_ptr<TPrinter> CreatePdfFilePrinter(const AnsiString& AFileName);

/// A printer port open for raw output (see the top of this file for the names).
class TPrinterPort {
public:
    /// Opens the port exclusively. A device that cannot be opened answers null with the last
    /// error set; a print queue that refuses the job raises EPrinter.
    static std::unique_ptr<TPrinterPort> Open(const AnsiString& AName, const AnsiString& ATitle);
    /// Closes the device; an unfinished job on a queue is cancelled.
    virtual ~TPrinterPort() = default;

    /// Writes the bytes; false with the last error set when the device fails (`AWritten` holds
    /// the count written). A print queue raises EPrinter instead.
    virtual bool Write(const void* AData, uint32_t ACount, uint32_t& AWritten) = 0;
    /// The serial time-outs; false on a port that is not a serial line.
    virtual bool GetCommTimeouts(COMMTIMEOUTS&) { return false; }
    virtual bool SetCommTimeouts(const COMMTIMEOUTS&) { return false; }
    /// Ends the output; on a print queue hands the job to the printer, raising Exception when
    /// the spooler refuses it.
    virtual void Close() = 0;
};
