// The print spooler's requests: listing the queues, a queue's page, and raw or PDF jobs, each over
// a connection of ours with the spooler's time limit.

#include "platform/ui/UiSpooler_p.h"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/rtl/RtlSettings.h"

namespace ui_detail {

namespace {

// How long a request waits for the spooler to take or to answer any part of it, in seconds:
// HKEY_CURRENT_USER "Software\Tavrel\Spooler", integer "Timeout" (1 to 3600), else a minute. The
// spooler answers a request at once whatever its printers do, so a minute means it has stalled.
constexpr int kDefaultSpoolerTimeout = 60;

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point AStart)
{
    return std::chrono::duration<double>(TClock::now() - AStart).count();
}

// Where requests go: the spooler of the calling thread (libcups keeps the server per thread), for
// all the connections of one call or job.
struct TSpoolerAddress {
    std::string Server = cupsServer();
    int Port = ippPort();
    http_encryption_t Encryption = cupsEncryption();
    int Timeout = SpoolerTimeout();
};

// What the spooler's refusal means, in the program's own words: libcups' texts are English.
AnsiString StatusText(ipp_status_t AStatus)
{
    switch (AStatus) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return "drukarka lub klasa nie istnieje";
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return "kolejka nie przyjmuje zadań";
    case IPP_STATUS_ERROR_REQUEST_ENTITY:
    case IPP_STATUS_ERROR_REQUEST_VALUE:
        return "bufor wydruku odrzucił zadanie jako zbyt duże";
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        return "bufor wydruku odmówił dostępu";
    case IPP_STATUS_ERROR_NOT_POSSIBLE:
        return "bufor wydruku nie może tego wykonać";
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        return "kolejka nie przyjmuje dokumentów tego rodzaju";
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_BUSY:
        return "bufor wydruku jest niedostępny";
    case IPP_STATUS_ERROR_INTERNAL:
        // libcups' own failures: the connection broke or a request could not be sent.
        return "połączenie z buforem wydruku zostało przerwane";
    default:
        return "bufor wydruku zgłosił błąd " + Utf8ToCp1250(ippErrorString(AStatus));
    }
}

// A connection to the spooler on which no wait lasts longer than the time limit: libcups calls
// GiveUp when the spooler has neither taken nor answered anything for that long, and then fails
// the call under way.
class TSpoolerConnection {
public:
    // Made first and connected then, so that the limit holds from the first request on.
    explicit TSpoolerConnection(const TSpoolerAddress& AAddress)
        : FTimeout(AAddress.Timeout)
    {
        FHttp = httpConnect2(
            AAddress.Server.c_str(), AAddress.Port, nullptr, AF_UNSPEC, AAddress.Encryption, 1, 0, nullptr);
        if (!FHttp)
            return;
        httpSetTimeout(FHttp, FTimeout, GiveUp, this);
        if (httpReconnect2(FHttp, FTimeout * 1000, nullptr) != 0) {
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
    /// Why the connection could not be made: the spooler's address named.
    static AnsiString ConnectFailure(const TSpoolerAddress& AAddress)
    {
        return "żaden bufor wydruku nie odpowiada pod adresem " + Utf8ToCp1250(AAddress.Server);
    }
    /// Why the last call failed.
    AnsiString Failure() const
    {
        if (FTimedOut)
            return TimeoutText();
        return StatusText(cupsLastError());
    }
    /// True once a wait gave up on the spooler.
    bool TimedOut() const { return FTimedOut; }
    /// True once a wait timed out or a send or read failed.
    bool Broken() const { return FTimedOut || httpError(FHttp) != 0; }
    /// Why the request under way failed on the connection.
    AnsiString AnswerFailure() const
    {
        if (FTimedOut)
            return TimeoutText();
        if (httpGetStatus(FHttp) != HTTP_STATUS_ERROR)
            return StatusText(cupsLastError());
        return "połączenie z buforem wydruku zostało przerwane";
    }

private:
    // Once the spooler has stalled, every later wait of the connection gives up at once: a call
    // of several requests (libcups' lookups make more than one, and retry) waits on it once.
    static int GiveUp(http_t* AHttp, void* AConnection)
    {
        static_cast<TSpoolerConnection*>(AConnection)->FTimedOut = true;
        httpSetTimeout(AHttp, kGivenUp, GiveUp, AConnection);
        return 0;
    }
    static constexpr double kGivenUp = 0.001;
    AnsiString TimeoutText() const
    {
        return "bufor wydruku nie odpowiedział w ciągu " + IntToStr(FTimeout) + " s";
    }

    http_t* FHttp = nullptr;
    int FTimeout;
    bool FTimedOut = false;
};

std::string QueueUri(const std::string& AQueue)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
        AQueue.c_str());
    return uri;
}

bool Succeeded(ipp_t* AAnswer)
{
    return AAnswer && ippGetStatusCode(AAnswer) < IPP_STATUS_REDIRECTION_OTHER_SITE;
}

// A destination as libcups' destination API gives it, asked over `ALink`: its options are the
// queue's defaults under the machine's and the user's lpoptions. A null name asks for the default
// destination (LPDEST, PRINTER, the user's lpoptions, the machine's, then the spooler's), which
// cupsGetNamedDest finds over the connection given. A named destination is taken from the list
// cupsGetDests2 makes over that connection: cupsGetNamedDest, for a name its request does not
// find (a queue deleted meanwhile, a request that timed out), looks the name up again over the
// thread's default connection, which has no time limit. `ADest` (freed by the caller) stays null
// when the spooler has no such destination; false with the reason when it cannot be asked.
bool LookUpDestination(const TSpoolerConnection& ALink, const char* AName, cups_dest_t*& ADest, AnsiString& AFailure)
{
    ADest = nullptr;
    if (!AName) {
        ADest = cupsGetNamedDest(ALink.Http(), nullptr, nullptr);
    } else {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(ALink.Http(), &dests);
        if (cups_dest_t* dest = cupsGetDest(AName, nullptr, count, dests))
            cupsCopyDest(dest, 0, &ADest);
        cupsFreeDests(count, dests);
    }
    // A spooler without queues answers the listing "not found".
    const ipp_status_t status = cupsLastError();
    const bool ok = ADest
        || (!ALink.TimedOut() && (status < IPP_STATUS_REDIRECTION_OTHER_SITE || status == IPP_STATUS_ERROR_NOT_FOUND));
    if (!ok)
        AFailure = ALink.Failure();
    return ok;
}

// A destination's options, as a job takes them.
TSpoolerOptions OptionsOf(const cups_dest_t& ADest)
{
    TSpoolerOptions options;
    for (int i = 0; i < ADest.num_options; ++i)
        options.emplace_back(ADest.options[i].name, ADest.options[i].value);
    return options;
}

// A job on a CUPS queue whose document of AFormat is sent in pieces. A job that fails after the
// spooler made it is cancelled, and then the spooler is asked what became of it: it counts as
// cancelled only when it ended so without having started printing; when the spooler cannot be
// told, it keeps the job and may print it later. The error names the queue and the job, tells
// which of these became of it, and, when the spooler kept a request waiting, how long the call
// waited in all (the request's wait and the cancel's). The document goes over a connection of the
// job's own: when a piece fails, the spooler may have answered the request already and closed its
// side, and ending that request over the same connection can wait on it for ever, so the
// connection is closed instead and the cancel goes over another. A spooler that stalled may read
// the whole document from the closed connection once it runs again, and start the job before it
// reads the cancel.
class TCupsJob final : public TPrinterRawJob {
public:
    // `AOptions` null: the queue's options as lp takes them, asked first over the job's connection.
    TCupsJob(const AnsiString& AQueue, const AnsiString& ATitle, const char* AFormat, const TSpoolerOptions* AOptions,
        TSpoolerCall* ACall)
        : FQueue(Cp1250ToUtf8(AQueue))
        , FLink(std::make_unique<TSpoolerConnection>(FAddress))
        , FCall(ACall)
    {
        FCallStart = TClock::now();
        const AnsiString notMade = "Nie założono zadania \"" + ATitle + "\" na kolejce \"" + AQueue + "\": ";
        if (!FLink->Http())
            throw EPrinter(notMade + TSpoolerConnection::ConnectFailure(FAddress));
        TSpoolerOptions looked;
        if (!AOptions) {
            LookUpOptions(notMade, looked);
            // As `lp -o raw` sends them.
            if (std::string(AFormat) == CUPS_FORMAT_RAW)
                looked.emplace_back("raw", "true");
            AOptions = &looked;
        }
        const std::string title = Cp1250ToUtf8(ATitle);
        bool answered = false;
        FJob = CreateJob(title, *AOptions, answered);
        if (FJob == 0) {
            Note(FLink->TimedOut());
            AnsiString failure = notMade + (answered ? FLink->Failure() : FLink->AnswerFailure());
            // A request the spooler took but did not answer may still make the job once it runs
            // again: a job that never gets its document.
            if (!answered)
                failure += "; bufor wydruku może jeszcze założyć to zadanie, puste, bez dokumentu"
                    + Waited(FLink->TimedOut());
            FLink.reset();
            throw EPrinter(failure);
        }
        if (cupsStartDocument(FLink->Http(), FQueue.c_str(), FJob, title.c_str(), AFormat, 1)
            != HTTP_STATUS_CONTINUE)
            Abandon("Bufor wydruku nie przyjął dokumentu: " + FLink->Failure());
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
        FCallStart = TClock::now();
        if (cupsWriteRequestData(FLink->Http(), static_cast<const char*>(data), count)
            != HTTP_STATUS_CONTINUE)
            Abandon("Wysyłanie dokumentu przerwane: " + FLink->Failure());
        if (FLink->Broken())
            Abandon("Wysyłanie dokumentu przerwane: " + FLink->AnswerFailure());
    }
    // The job counts as handed over only when the spooler's answer to the document says it holds
    // it: cupsFinishDocument answers the thread's last error, and when the connection fails before
    // the answer that is an earlier request's success.
    void Finish() override
    {
        FCallStart = TClock::now();
        const std::string resource = "/printers/" + FQueue;
        ipp_t* answer = cupsGetResponse(FLink->Http(), resource.c_str());
        const bool held = Succeeded(answer);
        const AnsiString why = answer ? StatusText(cupsLastError()) : FLink->AnswerFailure();
        ippDelete(answer);
        if (!held)
            Abandon("Bufor wydruku nie potwierdził, że ma cały dokument (" + why + ")");
        FJob = 0;
        FLink.reset();
    }

private:
    // The queue's options as lp takes them; raises what failed when the spooler cannot tell them or
    // has no such queue.
    void LookUpOptions(const AnsiString& ANotMade, TSpoolerOptions& AOptions)
    {
        cups_dest_t* dest = nullptr;
        AnsiString failure;
        if (!LookUpDestination(*FLink, FQueue.c_str(), dest, failure) || !dest) {
            const bool timedOut = FLink->TimedOut();
            Note(timedOut);
            FLink.reset();
            throw EPrinter(
                ANotMade + (failure.empty() ? StatusText(IPP_STATUS_ERROR_NOT_FOUND) : failure) + Waited(timedOut));
        }
        AOptions = OptionsOf(*dest);
        cupsFreeDests(1, dest);
    }
    // The job's id, 0 when the spooler made none; `AAnswered` tells whether the spooler answered.
    // The options go with the request as cupsCreateJob encodes them; cupsCreateJob itself is not
    // used: it first looks the queue up over the thread's default connection, which has no time
    // limit of ours.
    int CreateJob(const std::string& ATitle, const TSpoolerOptions& AOptions, bool& AAnswered)
    {
        const std::string uri = QueueUri(FQueue);
        ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, ATitle.c_str());
        cups_option_t* options = nullptr;
        int count = 0;
        for (const auto& [name, value] : AOptions)
            count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
        cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
        cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
        cupsFreeOptions(count, options);
        const std::string resource = "/printers/" + FQueue;
        ipp_t* answer = cupsDoRequest(FLink->Http(), request, resource.c_str());
        AAnswered = answer != nullptr;
        int job = 0;
        if (Succeeded(answer))
            if (ipp_attribute_t* id = ippFindAttribute(answer, "job-id", IPP_TAG_INTEGER))
                job = ippGetInteger(id, 0);
        ippDelete(answer);
        return job;
    }
    // Cancels the job over a connection of its own; false with the reason when it cannot.
    // `AUnprinted` tells whether the spooler then says that the job ended without having started.
    bool Cancel(int AJob, AnsiString& AFailure, bool* AUnprinted = nullptr)
    {
        TSpoolerConnection link(FAddress);
        if (!link.Http()) {
            AFailure = TSpoolerConnection::ConnectFailure(FAddress);
            return false;
        }
        const bool done = cupsCancelJob2(link.Http(), FQueue.c_str(), AJob, 0) == IPP_STATUS_OK;
        if (!done)
            AFailure = link.Failure();
        else if (AUnprinted)
            *AUnprinted = EndedUnprinted(link, AJob);
        FCancelTimedOut = link.TimedOut();
        return done;
    }
    // Asks the spooler whether the job ended cancelled (or aborted) before it ever started.
    static bool EndedUnprinted(TSpoolerConnection& ALink, int AJob)
    {
        static const char* const wanted[] = { "job-state", "time-at-processing" };
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", AJob);
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
            nullptr, wanted);
        ipp_t* answer = cupsDoRequest(ALink.Http(), request, "/jobs/");
        bool unprinted = false;
        if (Succeeded(answer)) {
            ipp_attribute_t* state = ippFindAttribute(answer, "job-state", IPP_TAG_ENUM);
            ipp_attribute_t* started = ippFindAttribute(answer, "time-at-processing", IPP_TAG_ZERO);
            const int s = state ? ippGetInteger(state, 0) : 0;
            unprinted = (s == IPP_JSTATE_CANCELED || s == IPP_JSTATE_ABORTED) && started
                && ippGetValueTag(started) == IPP_TAG_NOVALUE;
        }
        ippDelete(answer);
        return unprinted;
    }
    // How long the call waited, when the spooler kept one of its requests waiting.
    AnsiString Waited(bool ATimedOut) const
    {
        if (!ATimedOut)
            return {};
        return " (czekano łącznie " + Seconds(SecondsSince(FCallStart), ',') + " s)";
    }
    void Note(bool ATimedOut)
    {
        if (FCall && ATimedOut)
            FCall->TimedOut = true;
    }
    // Raises what failed, after closing the job's connection (which ends a document request still
    // open), cancelling the job over another and asking what became of it.
    [[noreturn]] void Abandon(const AnsiString& AFailure)
    {
        const bool timedOut = FLink->TimedOut();
        const int job = FJob;
        FJob = 0;
        FLink.reset();
        const AnsiString named = IntToStr(job) + " na kolejce \"" + Utf8ToCp1250(FQueue) + "\"";
        AnsiString cancelFailure;
        bool unprinted = false;
        const bool cancelled = Cancel(job, cancelFailure, &unprinted);
        Note(timedOut || FCancelTimedOut);
        const AnsiString waited = Waited(timedOut || FCancelTimedOut);
        if (cancelled && unprinted)
            throw EPrinter(AFailure + "; zadanie " + named + " zostało anulowane" + waited);
        if (cancelled)
            throw EPrinter(AFailure + "; zadanie " + named + " anulowano, ale mogło już zacząć się drukować" + waited);
        throw EPrinter(AFailure + "; zadania " + named + " nie udało się anulować (" + cancelFailure
            + ") i może się jeszcze wydrukować" + waited);
    }

    std::string FQueue;
    const TSpoolerAddress FAddress;
    std::unique_ptr<TSpoolerConnection> FLink;
    TSpoolerCall* FCall;
    int FJob = 0;
    TClock::time_point FCallStart;
    bool FCancelTimedOut = false;
};

// Runs one request on a connection of its own; the answer (null when none) and the failure.
// `AFound` false: an answer "not found" counts as an answer with nothing in it.
ipp_t* AskSpooler(ipp_t* ARequest, const char* AResource, TSpoolerCall& ACall, bool AFound = true)
{
    const TClock::time_point start = TClock::now();
    const TSpoolerAddress address;
    TSpoolerConnection link(address);
    ipp_t* answer = nullptr;
    if (!link.Http()) {
        ippDelete(ARequest);
        ACall.Failure = TSpoolerConnection::ConnectFailure(address);
    } else {
        ACall.Reached = true;
        answer = cupsDoRequest(link.Http(), ARequest, AResource);
        const bool none = !AFound && answer && ippGetStatusCode(answer) == IPP_STATUS_ERROR_NOT_FOUND;
        if (!Succeeded(answer) && !none) {
            ACall.Failure = link.Failure();
            ACall.TimedOut = link.TimedOut();
            ippDelete(answer);
            answer = nullptr;
        }
    }
    ACall.Waited += SecondsSince(start);
    return answer;
}

// The paper a "media" option names: the first of its names that is a size, by its PWG name
// ("iso_a5_148x210mm"), its legacy one ("A5", "Letter") or a PPD size ("Custom.100x150mm"), as
// lp's option takes them.
pwg_media_t* MediaNamed(const char* AMedia)
{
    const std::string media = AMedia;
    for (size_t from = 0; from <= media.size();) {
        const size_t comma = std::min(media.find(',', from), media.size());
        const std::string name = media.substr(from, comma - from);
        if (pwg_media_t* pwg = pwgMediaForPWG(name.c_str()))
            return pwg;
        if (pwg_media_t* pwg = pwgMediaForLegacy(name.c_str()))
            return pwg;
        if (pwg_media_t* pwg = pwgMediaForPPD(name.c_str()))
            return pwg;
        from = comma + 1;
    }
    return nullptr;
}

// LookUpDestination over a connection of its own.
bool GetDestination(const char* AName, cups_dest_t*& ADest, TSpoolerCall& ACall)
{
    const TClock::time_point start = TClock::now();
    const TSpoolerAddress address;
    TSpoolerConnection link(address);
    ADest = nullptr;
    bool ok = false;
    if (!link.Http()) {
        ACall.Failure = TSpoolerConnection::ConnectFailure(address);
    } else {
        ACall.Reached = true;
        ok = LookUpDestination(link, AName, ADest, ACall.Failure);
        ACall.TimedOut = link.TimedOut();
    }
    ACall.Waited += SecondsSince(start);
    return ok;
}

} // namespace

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

AnsiString SpoolerName() { return "CUPS (" + Utf8ToCp1250(cupsServer()) + ")"; }

AnsiString Seconds(double ASeconds, char ASeparator)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ASeconds);
    AnsiString s = text;
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '.' || c == ','; }, ASeparator);
    return s;
}

bool ListSpoolerQueues(std::vector<TSpoolerQueue>& AQueues, AnsiString& ADefault, TSpoolerCall& ACall)
{
    static const char* const wanted[] = { "printer-name", "printer-info", "printer-location",
        "printer-make-and-model", "printer-state", "printer-is-accepting-jobs" };
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
        nullptr, wanted);
    ipp_t* answer = AskSpooler(request, "/", ACall, false);
    if (!answer)
        return false;
    AQueues.clear();
    // The answer holds one group of printer attributes for each queue, the groups parted by
    // separators.
    TSpoolerQueue queue;
    auto keep = [&] {
        if (!queue.Name.empty())
            AQueues.push_back(queue);
        queue = TSpoolerQueue();
    };
    for (ipp_attribute_t* a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
        const char* name = ippGetName(a);
        if (!name || ippGetGroupTag(a) != IPP_TAG_PRINTER) {
            keep();
            continue;
        }
        const std::string n = name;
        const char* s = ippGetValueTag(a) == IPP_TAG_INTEGER || ippGetValueTag(a) == IPP_TAG_ENUM
                || ippGetValueTag(a) == IPP_TAG_BOOLEAN
            ? nullptr
            : ippGetString(a, 0, nullptr);
        if (n == "printer-name" && s)
            queue.Name = Utf8ToCp1250(s);
        else if (n == "printer-info" && s)
            queue.Info = Utf8ToCp1250(s);
        else if (n == "printer-location" && s)
            queue.Location = Utf8ToCp1250(s);
        else if (n == "printer-make-and-model" && s)
            queue.MakeModel = Utf8ToCp1250(s);
        else if (n == "printer-state")
            queue.State = ippGetInteger(a, 0);
        else if (n == "printer-is-accepting-jobs")
            queue.Accepting = ippGetBoolean(a, 0) != 0;
    }
    keep();
    ippDelete(answer);

    // The default as lp takes it, over a connection with the limit; one set that does not exist
    // is none.
    cups_dest_t* dest = nullptr;
    if (!GetDestination(nullptr, dest, ACall))
        return false;
    ADefault = dest ? Utf8ToCp1250(dest->name) : AnsiString();
    cupsFreeDests(1, dest);
    return true;
}

bool SpoolerQueuePage(const AnsiString& AQueue, TSpoolerMedia& AMedia, TSpoolerOptions& AOptions, TSpoolerCall& ACall)
{
    static const char* const wanted[] = { "media-col-default", "media-default", "printer-resolution-default" };
    const std::string queue = Cp1250ToUtf8(AQueue);
    const std::string uri = QueueUri(queue);
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
        nullptr, wanted);
    ipp_t* answer = AskSpooler(request, ("/printers/" + queue).c_str(), ACall);
    if (!answer)
        return false;
    if (ipp_attribute_t* col = ippFindAttribute(answer, "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t* media = ippGetCollection(col, 0);
        auto integer = [media](const char* name, int& out) {
            if (ipp_attribute_t* a = ippFindAttribute(media, name, IPP_TAG_INTEGER))
                out = ippGetInteger(a, 0);
        };
        if (ipp_attribute_t* size = ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
            ipp_t* s = ippGetCollection(size, 0);
            if (ipp_attribute_t* x = ippFindAttribute(s, "x-dimension", IPP_TAG_INTEGER))
                AMedia.Width = ippGetInteger(x, 0);
            if (ipp_attribute_t* y = ippFindAttribute(s, "y-dimension", IPP_TAG_INTEGER))
                AMedia.Height = ippGetInteger(y, 0);
        }
        integer("media-left-margin", AMedia.Left);
        integer("media-top-margin", AMedia.Top);
        integer("media-right-margin", AMedia.Right);
        integer("media-bottom-margin", AMedia.Bottom);
    }
    if (AMedia.Width <= 0 || AMedia.Height <= 0)
        if (ipp_attribute_t* a = ippFindAttribute(answer, "media-default", IPP_TAG_ZERO))
            if (const char* name = ippGetString(a, 0, nullptr))
                if (pwg_media_t* pwg = pwgMediaForPWG(name)) {
                    AMedia.Width = pwg->width;
                    AMedia.Height = pwg->length;
                }
    if (ipp_attribute_t* r = ippFindAttribute(answer, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
        ipp_res_t units;
        int y = 0;
        const int x = ippGetResolution(r, 0, &y, &units);
        AMedia.Resolution = units == IPP_RES_PER_CM ? x * 254 / 100 : x;
    }
    ippDelete(answer);

    // The queue exists: its options as lp takes them, and the paper they name.
    cups_dest_t* dest = nullptr;
    if (!GetDestination(queue.c_str(), dest, ACall))
        return false;
    if (!dest) {
        ACall.Failure = StatusText(IPP_STATUS_ERROR_NOT_FOUND);
        return false;
    }
    AOptions = OptionsOf(*dest);
    if (const char* media = cupsGetOption("media", dest->num_options, dest->options))
        if (pwg_media_t* pwg = MediaNamed(media)) {
            AMedia.Width = pwg->width;
            AMedia.Height = pwg->length;
        }
    cupsFreeDests(1, dest);
    return true;
}

std::unique_ptr<TPrinterRawJob> StartSpoolerJob(const AnsiString& AQueue, const AnsiString& ATitle, const char* AFormat,
    const TSpoolerOptions& AOptions, TSpoolerCall* ACall)
{
    return std::make_unique<TCupsJob>(AQueue, ATitle, AFormat, &AOptions, ACall);
}

std::unique_ptr<TPrinterRawJob> StartSpoolerRawJob(const AnsiString& AQueue, const AnsiString& ATitle)
{
    return std::make_unique<TCupsJob>(AQueue, ATitle, CUPS_FORMAT_RAW, nullptr, nullptr);
}

} // namespace ui_detail
