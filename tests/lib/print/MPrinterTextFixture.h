#pragma once
// A small text report for the text-output tests: a printer with a 20 x 6 character page, bands
// made on demand for lines, boxes and footers, and the bytes of a text job read back.

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "lib/print/MPrinter.h"
#include "platform/rtl/RtlSettings.h"
#include "tests/lib/print/BandFixture.h"
#include "tests/platform/ui/UiPrivateSettings.h"

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Bytes as hex pairs, 16 to a line, so that a failing comparison shows where they differ.
inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        out += (i % 16 == 15) ? '\n' : ' ';
    }
    return out;
}

/// Prints or exports the whole document without showing the page-range dialog.
inline void AskNoPageRange(TMPrinter& p)
{
    p.OnPageRange = [](TMPrinter*, bool&, int&, int&, int, bool, int&) {};
}

class TTextReport {
public:
    TTextReport()
    {
        AskNoPageRange(Printer);
        Printer.SetTextNormalWidth(20);
        Printer.SetTextCondensedWidth(30);
        Printer.SetTextHeight(6);
        char dir[] = "/tmp/tavrel-text-XXXXXX";
        FDir = mkdtemp(dir);
    }
    ~TTextReport()
    {
        for (const auto& f : FFiles)
            unlink(f.c_str());
        rmdir(FDir.c_str());
    }

    std::function<void(TTextReport&, TMPrintDocument*)> Build;

    std::string TempPath(const std::string& name)
    {
        FFiles.push_back(FDir + "/" + name);
        return FFiles.back();
    }

    TMPrintPage* NewPage(TMPrintDocument* doc) { return new TMPrintPage(doc, nullptr); }

    /// A line of text at line y of the body.
    void Line(TMPrintPage* page, int y, const AnsiString& text, TFontStyles style = TFontStyles(), bool condensed = false)
    {
        TMPrintBand* band = NewBand(int(text.size()), 1);
        band->SetTextCondensed(condensed);
        TMPrintField* f = AddField(band, 0, int(text.size()) - 1, 0, 0);
        f->Lines()->SetText(text);
        if (style.Bits()) {
            TMPrintStyle* s = band->Styles()->Add();
            s->SetTextModeStyle(style);
            f->SetStyle(s);
        }
        TRect r(0, y, 100, 100);
        page->AddBandImage(band, r, TMPrintRecordDescription(), maLeftTop, maLeftTop, true, true);
    }
    /// A field of 4 x 3 cells at (x, y) framed on every side with frames of `kind`.
    void Box(TMPrintPage* page, int x, int y, int kind)
    {
        TMPrintBand* band = NewBand(4, 3);
        TMPrintField* f = AddField(band, 0, 3, 0, 2);
        f->Lines()->SetText("ok");
        for (int i = 0; i < 4; ++i)
            f->SetTextFrame(i, kind);
        TRect r(x, y, 100, 100);
        page->AddBandImage(band, r, TMPrintRecordDescription(), maLeftTop, maLeftTop, true, true);
    }
    /// A line of text at the bottom of the page.
    void Footer(TMPrintPage* page, const AnsiString& text)
    {
        TMPrintBand* band = NewBand(int(text.size()), 1);
        AddField(band, 0, int(text.size()) - 1, 0, 0)->Lines()->SetText(text);
        TRect r(0, 0, 20, Printer.TextHeight());
        page->AddBandImage(band, r, TMPrintRecordDescription(), maLeftTop, maRightBottom, true, true);
    }

    /// Builds the document when it has no pages, then prints it to a file (or exports it).
    std::string Run(bool exportText)
    {
        if (Printer.TextDoc()->GetPageCount() == 0) {
            Printer.ClearTextDoc();
            Build(*this, Printer.TextDoc());
        }
        const std::string path = TempPath(exportText ? "export.txt" : "print.prn");
        if (exportText)
            Printer.ExportTextToFile(path, 0, -1);
        else
            Printer.PrintTextToFile(path, 0, -1);
        return ReadBytes(path);
    }

private:
    TMPrintBand* NewBand(int cols, int rows)
    {
        FBands.push_back(MakeBand(cols, rows));
        return FBands.back().get();
    }
    std::vector<std::unique_ptr<TMPrintBand>> FBands; // outlive the printer's documents

public:
    TMPrinter Printer { nullptr };

private:
    std::string FDir;
    std::vector<std::string> FFiles;
};

/// Maps a serial port name to a device path in a settings store of its own while it lives.
class TSerialPortName {
public:
    TSerialPortName(const AnsiString& name, const AnsiString& path)
    {
        TRegistry reg(HKEY_CURRENT_USER);
        reg.OpenKey("Software\\Tavrel\\SerialPorts", true);
        reg.WriteString(name, path);
    }

private:
    TPrivateSettings FSettings;
};
