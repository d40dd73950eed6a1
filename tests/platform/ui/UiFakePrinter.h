#pragma once
// A printer object for tests: printers with their own resolution and printable area, a log of
// the job calls, raw jobs kept in memory, and a guard that puts it in place of the process's
// printer object for one test.

#include <map>

#include "platform/ui/UiPrinter.h"

struct TFakePrinterModel {
    AnsiString Name;
    int XPPI = 600, YPPI = 600;
    int PageWidth = 4800, PageHeight = 6800; // pixels
};

class TFakePrinter : public TPrinter {
public:
    explicit TFakePrinter(std::vector<TFakePrinterModel> AModels, int ADefault = 0)
        : Models(std::move(AModels)), FDefault(Models.empty() ? -1 : ADefault), FIndex(FDefault)
    {
        for (const auto& m : Models)
            FNames.push_back(m.Name);
    }

    std::vector<TFakePrinterModel> Models;
    /// "begin <title>", "page", "end", "abort" in the order called.
    std::vector<AnsiString> Log;
    /// Raw jobs handed to the printer, by queue: each finished job's bytes.
    std::map<AnsiString, std::vector<std::string>> RawJobs;
    /// Queues that refuse jobs when opened, and when finished.
    std::vector<AnsiString> RefuseOpen, RefuseFinish;

    const std::vector<AnsiString>& Printers() const override { return FNames; }
    int PrinterIndex() const override { return FIndex; }
    void SetPrinterIndex(int AIndex) override
    {
        if (AIndex == -1)
            AIndex = FDefault;
        if (AIndex >= 0 && AIndex < int(Models.size()))
            FIndex = AIndex;
    }
    int XPPI() const override { return FIndex < 0 ? 0 : Models[FIndex].XPPI; }
    int YPPI() const override { return FIndex < 0 ? 0 : Models[FIndex].YPPI; }
    int PageWidth() const override { return FIndex < 0 ? 0 : Models[FIndex].PageWidth; }
    int PageHeight() const override { return FIndex < 0 ? 0 : Models[FIndex].PageHeight; }

    /// Page jobs are refused: BeginDoc raises, as the printer object's does when a job cannot start.
    bool RefuseJobs = false;
    /// The spooler refuses the pages at EndDoc, as a queue that stopped taking jobs does.
    bool RefuseAtEnd = false;

    void BeginDoc() override
    {
        Log.push_back("begin " + Title);
        if (RefuseJobs)
            throw EPrinter("Nie wybrano drukarki albo trwa już zadanie");
        FCanvas = std::make_unique<TBitmap>(PageWidth() / 10 + 1, PageHeight() / 10 + 1);
    }
    void NewPage() override { Log.push_back("page"); }
    void EndDoc() override
    {
        Log.push_back("end");
        FCanvas.reset();
        if (RefuseAtEnd)
            throw EPrinter("Kolejka nie przyjmuje zadań");
    }
    void Abort() override
    {
        Log.push_back("abort");
        FCanvas.reset();
    }
    bool Printing() const override { return FCanvas != nullptr; }
    TCanvas* Canvas() override { return FCanvas ? FCanvas->Canvas() : nullptr; }

    std::unique_ptr<TPrinterRawJob> StartRawJob(const AnsiString& AQueue, const AnsiString&) override
    {
        if (Contains(RefuseOpen, AQueue))
            throw EPrinter("Nie założono zadania: drukarka lub klasa nie istnieje");
        return std::make_unique<TJob>(*this, AQueue);
    }

private:
    static bool Contains(const std::vector<AnsiString>& AList, const AnsiString& AName)
    {
        for (const auto& n : AList)
            if (n == AName)
                return true;
        return false;
    }
    class TJob : public TPrinterRawJob {
    public:
        TJob(TFakePrinter& AOwner, AnsiString AQueue) : FOwner(AOwner), FQueue(std::move(AQueue)) {}
        void Write(const void* data, uint32_t count) override { FBytes.append(static_cast<const char*>(data), count); }
        void Finish() override
        {
            if (Contains(FOwner.RefuseFinish, FQueue))
                throw EPrinter("Kolejka nie przyjmuje zadań");
            FOwner.RawJobs[FQueue].push_back(FBytes);
        }

    private:
        TFakePrinter& FOwner;
        AnsiString FQueue;
        std::string FBytes;
    };

    std::vector<AnsiString> FNames;
    int FDefault;
    int FIndex;
    std::unique_ptr<TBitmap> FCanvas;
};

/// Puts a fake printer in place of the printer object while it lives.
class TFakePrinterScope {
public:
    explicit TFakePrinterScope(std::vector<TFakePrinterModel> AModels, int ADefault = 0)
    {
        auto fake = std::make_unique<TFakePrinter>(std::move(AModels), ADefault);
        Fake = fake.get();
        FPrevious = SetPrinter(std::move(fake));
    }
    ~TFakePrinterScope() { SetPrinter(std::move(FPrevious)); }
    TFakePrinterScope(const TFakePrinterScope&) = delete;
    TFakePrinterScope& operator=(const TFakePrinterScope&) = delete;

    TFakePrinter* Fake;

private:
    std::unique_ptr<TPrinter> FPrevious;
};
