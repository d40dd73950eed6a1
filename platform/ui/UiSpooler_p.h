#pragma once
// The print spooler (CUPS) as the printer objects reach it: every request goes over a connection
// of ours that carries the spooler's time limit, never over libcups' default connection, which has
// none. The queues and their pages are asked for here, and raw or PDF jobs are sent from here.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiPrinter.h"

namespace ui_detail {

/// How long a request waits for the spooler to take or to answer any part of it, in seconds.
int SpoolerTimeout();
/// The spooler as the user is told of it: "CUPS (<server>)".
AnsiString SpoolerName();

/// A queue as the spooler lists it.
struct TSpoolerQueue {
    AnsiString Name;
    AnsiString Info;     // the administrator's description
    AnsiString Location;
    AnsiString MakeModel;
    int State = 3;       // 3 idle, 4 printing, 5 stopped
    bool Accepting = true;
};

/// How a call to the spooler went.
struct TSpoolerCall {
    bool Reached = false;  // a connection was made: the spooler runs
    bool TimedOut = false; // it kept a request waiting past the time limit
    AnsiString Failure;    // why the call failed; empty when it did not
    double Waited = 0;     // how long the call took, in seconds
};

/// The queues in the spooler's order and the default queue's name ("" when none is set or the
/// one set does not exist), taken as the spooler's own lp takes it: LPDEST, PRINTER, the user's
/// and the machine's lpoptions, then the spooler's default.
/// False when the spooler cannot be reached, refuses or does not answer in time.
bool ListSpoolerQueues(std::vector<TSpoolerQueue>& AQueues, AnsiString& ADefault, TSpoolerCall& ACall);

/// A destination's options (names and values in UTF-8, as libcups gives and takes them).
using TSpoolerOptions = std::vector<std::pair<std::string, std::string>>;

/// The page of a queue in hundredths of a millimetre and its resolution in dots per inch; a value
/// the queue does not give stays as it came in.
struct TSpoolerMedia {
    int Width = 0, Height = 0;
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
    int Resolution = 0;
};
/// A queue's page and its options as lp takes them: the queue's defaults under the machine's and
/// the user's lpoptions; the page is the paper its "media" option names, with the margins and
/// resolution the queue gives. False when the spooler cannot be reached, refuses (a queue that
/// does not exist) or does not answer in time.
bool SpoolerQueuePage(const AnsiString& AQueue, TSpoolerMedia& AMedia, TSpoolerOptions& AOptions, TSpoolerCall& ACall);

/// A raw or PDF job on the named queue (CUPS_FORMAT_RAW or CUPS_FORMAT_PDF), created with the
/// options given. When `ACall` is given (it outlives the job), it notes whether a request of the
/// job timed out.
std::unique_ptr<TPrinterRawJob> StartSpoolerJob(const AnsiString& AQueue, const AnsiString& ATitle, const char* AFormat,
    const TSpoolerOptions& AOptions = {}, TSpoolerCall* ACall = nullptr);
/// A raw job on the named queue with the queue's options as `lp -o raw` sends them (the queue's
/// defaults under the machine's and the user's lpoptions), asked for over the job's connection.
std::unique_ptr<TPrinterRawJob> StartSpoolerRawJob(const AnsiString& AQueue, const AnsiString& ATitle);

/// Seconds with one decimal, with the separator given: "2.0" or "2,0".
AnsiString Seconds(double ASeconds, char ASeparator);

} // namespace ui_detail
