#pragma once
// A small graphic report for the driver and export tests, a temporary folder, and the output of
// a command (pdftotext) read back.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/print/Mprndoc.h"
#include "tests/lib/print/BandFixture.h"

/// A graphic report: each page has the word "jeden"/"dwa" at 20 mm and "koniec" 100 mm right of it.
class TGraphicReport {
public:
    void Build(TMPrintDocument* doc, int pages, int subpages = 0)
    {
        static const char* const kWords[] = { "jeden", "dwa", "trzy" };
        for (int i = 0; i < pages; ++i) {
            TMPrintPage* page = new TMPrintPage(doc, nullptr);
            Word(page, 200, kWords[i % 3]);
            Word(page, 1200, "koniec");
            for (int s = 0; s < subpages; ++s)
                Word(new TMPrintPage(doc, page), 200, "podstrona");
        }
    }

private:
    void Word(TMPrintPage* page, int x, const AnsiString& text)
    {
        FBands.push_back(MakeBand(1, 1));
        TMPrintBand* band = FBands.back().get();
        band->Columns()->GetColumns(0)->SetWidth(600);
        band->Rows()->GetRows(0)->SetHeight(80);
        TMPrintField* f = AddField(band, 0, 0, 0, 0);
        f->SetStyle(band->Styles()->Add());
        f->Lines()->SetText(text);
        TRect r(x, 300, x + 600, 380);
        if (!page->AddBandImage(band, r, TMPrintRecordDescription(), maLeftTop, maLeftTop, true, true))
            ADD_FAILURE() << "the band did not fit";
    }
    std::vector<std::unique_ptr<TMPrintBand>> FBands; // outlive the documents
};

inline std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

/// A temporary folder removed with its files.
struct TTempDir {
    TTempDir()
    {
        char dir[] = "/tmp/tavrel-driver-XXXXXX";
        Path = mkdtemp(dir);
    }
    ~TTempDir() { if (!getenv("KEEP")) std::filesystem::remove_all(Path); }
    std::string Path;
};


/// Points TMPDIR at a fresh folder (named `name` inside a temporary folder) while it lives.
struct TTmpDirScope {
    explicit TTmpDirScope(const std::string& name = "tmp")
    {
        if (const char* old = getenv("TMPDIR"))
            Old = old, Had = true;
        Path = Base.Path + "/" + name;
        std::filesystem::create_directory(Path);
        setenv("TMPDIR", Path.c_str(), 1);
    }
    ~TTmpDirScope()
    {
        if (Had)
            setenv("TMPDIR", Old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    bool Empty() const { return std::filesystem::is_empty(Path); }
    TTempDir Base;
    std::string Path, Old;
    bool Had = false;
};
