#pragma once
// The scale drivers' base: the two parameter lists, the folders, the progress protocol that
// turns a driver's steps into lines of the main window, the report of rejected goods, the worker
// thread that runs one operation and the factory that makes a driver from its name.

#include <functional>
#include <memory>
#include <vector>

#include "app/KSProgress.h"
#include "app/Ltools.h"
#include "app/Tparams.h"
#include "app/Tstartparams.h"
#include "platform/rtl/RtlThreads.h"
#include "platform/win/WinMessages.h"

class TMLgExtTools;
class KSExpBuf;
class KSTowRec;
class TKodWazony;

/// How an export picks the goods records it sends and numbers them on the scale (the drivers'
/// params.ini keys of the same meaning).
struct TGoodsChoice {
    /// 0 goods codes in KodPocz..KodKonc, 1 weighed goods, any other: the range first, weighed
    /// goods outside it.
    int KodyKD = 0;
    int KodPocz = 0;
    int KodKonc = 0;
    /// 0 the record's PLU; otherwise the goods code (range) or the barcode's goods number (weighed).
    int SkadPlu = 0;
    /// Weighed goods only of the barcode group Subgroup.
    bool SubgroupOnly = false;
    int Subgroup = 0;
};

/// What the driver framework asks of the main window (TMain implements it). The calls come from
/// the worker thread: the two posts hand a record to the window's queue, the abort test reads a
/// flag.
class TDriverHost {
public:
    virtual ~TDriverHost() = default;
    /// Adds a progress line: image 0 information, 1 warning, 2 error; text; status column.
    virtual void PostAddLine(int image, const AnsiString& text, const AnsiString& status) = 0;
    /// Replaces the last progress line (adds one when the list is empty).
    virtual void PostUpdateLine(int image, const AnsiString& text, const AnsiString& status) = 0;
    /// True once the user has pressed "Przerwij".
    virtual bool IsAbortRequested() = 0;
    /// The operation has ended: code 0 done, 1001 no driver, 1002 failed with `msg`. Posted once.
    virtual void PostDone(int code, const AnsiString& msg) = 0;
};

/// The abstract driver. Everything here runs on the worker thread.
class TDriver : public TObject, public KSProgress {
    RTL_CLASS(TDriver, TObject)
    /// `main` (may be null: then progress calls do nothing and IsAborted is false) and the two
    /// lists (may be null) are borrowed; they outlive the driver. Reads DirProgramu and DirKasy.
    TDriver(TDriverHost* main, TParams* paramsIni, TParams* barcodesIni);
    ~TDriver() override;
    TDriver(const TDriver&) = delete;
    TDriver& operator=(const TDriver&) = delete;

    /// The worker's entry: reads the driver's settings, then -2 and -5 export, -1 tests the
    /// connection, any other mode raises "Operacja nie jest wspierana". `extra` is not used.
    virtual void RunMode(int mode, int extra);
    /// Reads the driver's own params.ini keys; the first step of every operation.
    virtual void ReadSettings() {}
    virtual void ExportGoods() = 0;
    virtual void TestConnection() = 0;

    // --- settings and folders ---

    /// The params.ini value of `key`, "" without a params.ini list.
    AnsiString GetParamStr(const AnsiString& key) const;
    /// The same read as an integer; missing or not a whole number gives 0.
    int GetParamInt(const AnsiString& key) const;
    /// The translation tools for the export buffer's texts: always none.
    TMLgExtTools* GetTools() const { return nullptr; }
    /// DirKasy followed directly by `name`: every file of the DirKasy folder is named here. A
    /// DirKasy the system cannot take as it stands (a NUL in it) raises, naming the parameter.
    AnsiString KasyPath(const char* name) const;
    /// KasyPath of "kasa.exp", "wynik.exp", "kasa.log".
    AnsiString GetKasaExpPath() const;
    AnsiString GetWynikExpPath() const;
    AnsiString GetKasaLogPath() const;

    // --- progress ---

    /// One progress line with that image and an empty status.
    void AddLine(int image, const AnsiString& text);
    void MsgAdd(const AnsiString& text, TStepStatus kind, int total) override;
    void SetProgress(int n) override;
    /// Adds 1 to `n` and reports it: every value up to 30, every 10th up to 200, then every 25th.
    void StepProgress(int& n);
    void SetStatus(TStepStatus kind) override;
    /// True when the user asked to abort; false without a main window.
    bool IsAborted() const;

    // --- the report of an export ---

    /// Once per driver, when ReportWanted: shows the count and up to ten entries of Rejected and
    /// of Warnings (then "i tak dalej...") and appends Rejected to kasa.log. Later calls do
    /// nothing, also after a kasa.log that failed. Raises what AppendKasaLog raises.
    void ReportRejected();
    /// The frame of an export: empties the earlier export's wynik.exp (a failure there raises
    /// before anything else), reads kasa.exp into ExpBuf, runs `send`, writes wynik.exp, reports
    /// (ReportRejected) and runs `close` (may be empty). On a failure it runs `close`, marks the
    /// step failed, still writes wynik.exp and reports, and raises the first failure; a `close`
    /// that fails has wynik.exp written again (it may have taken back what was sent). ExpBuf is
    /// freed either way.
    void RunExport(const std::function<void()>& send, const std::function<void()>& close);
    /// Whether the export sends `record`, and under which PLU number and key code (both 0 first).
    /// `barcode` takes weighed-goods barcodes apart with BarcodeFormats.
    bool SelectGoods(const KSTowRec& record, const TGoodsChoice& choice, TKodWazony& barcode, int& plu,
                     int& key) const;
    /// Marks goods record `i` of ExpBuf transferred because the scale took it (stored or deleted).
    void MarkSent(int i);
    /// Runs the device's closing call, where the scale keeps what it took: when the call raises,
    /// the goods marked sent may be on no scale, so wynik.exp must not confirm them; every mark of
    /// MarkSent since the export began is taken back (the records the choice of goods left out
    /// stay marked) and the error goes on.
    void CloseKeepingSent(const std::function<void()>& closing);
    /// Appends one block to kasa.log: a line of 80 "-", `text`, the entries of Rejected, and two
    /// empty lines; then empties Rejected. Raises EMFileError naming kasa.log when it cannot be
    /// written (Rejected then stays).
    void AppendKasaLog(const AnsiString& text);

    TDriverHost* Main;
    TParams* ParamsIni;
    TParams* BarcodesIni;
    /// The last line of the current step's text, its kind, total (at least 1) and position.
    AnsiString StepText;
    TStepStatus StepKind = stsNone;
    int StepTotal = 1;
    int StepPos = 0;
    /// The params.ini values of "DirProgramu" and "DirKasy", read by the constructor. DirKasy is a
    /// plain prefix of file names.
    AnsiString DirProgramu;
    AnsiString DirKasy;
    /// The weighed-goods barcode formats: the lines of barcodes.ini (null without that list).
    TStrings* BarcodeFormats;
    /// The export buffer of a running export; the export creates and frees it.
    std::unique_ptr<KSExpBuf> ExpBuf;
    /// The toolbox for the drivers' file and text helpers.
    TLTools Tools;
    /// One entry "[kod,nazwa] text" per goods record the scale refused.
    const std::unique_ptr<TStringList> Rejected;
    /// Shown like Rejected, never written to kasa.log.
    const std::unique_ptr<TStringList> Warnings;
    /// The goods records MarkSent marked in the running export.
    std::vector<int> Sent;
    /// The report has run.
    bool ReportDone = false;
    /// The driver asks for the report.
    bool ReportWanted = false;

private:
    void PostStep(bool add, int image, const AnsiString& text);
    AnsiString StatusText() const;
};

/// Runs one operation of a driver on its own thread and tells the host how it ended: code 0 when
/// the operation returns, 1002 with the exception's message when it raises, 1001 "Nieznany
/// sterownik" without a driver.
class TDriverWorker : public TThread {
    RTL_CLASS(TDriverWorker, TThread)
    /// Created suspended and freeing itself once it has run; the caller sets nothing more and
    /// calls Start. `host` and `driver` (may be null) are borrowed: the host outlives the worker
    /// and frees the driver only after the end is posted.
    TDriverWorker(TDriverHost* host, int mode, TDriver* driver);

protected:
    void Execute() override;

private:
    TDriver* FDriver;
    TDriverHost* FHost;
    int FMode;
};

// --- the driver factory ---------------------------------------------------------------------

/// A new driver for `name` (exact letter case), or null for a name this program has no driver
/// for.
std::unique_ptr<TDriver> CreateDriverByName(const AnsiString& name, TDriverHost* main, TParams* paramsIni,
                                            TParams* barcodesIni);
