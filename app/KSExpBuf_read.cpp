// Reading kasa.exp into the buffer and writing wynik.exp.
#include "app/KSExpBuf.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/KSReportClock.h"
#include "app/Ltools.h"
#include "app/Ltools_result.h"
#include "app/KSProgress.h"
#include "lib/data/MDataSet.h"
#include "lib/data/MLgExt.h"
#include "lib/foundation/Ucstfile.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "platform/rtl/RtlThreads.h"

namespace {

const char* const kModule = "kstools_KSExpBuf";

// Progress is reported at most about once a second while reading and every 0.86 seconds while
// writing (1.16e-05 and 1e-05 of a day).
constexpr auto kReadReportInterval = std::chrono::microseconds(1002240);
constexpr auto kWriteReportInterval = std::chrono::microseconds(864000);
constexpr uint32_t kReadReportSleepMs = 20;

// The longest line kasa.exp may hold, its breaks left out. The longest record, a goods line,
// carries 33 fields; what reaches a scale of it is a name and up to 29 description lines of 50
// characters, a few KiB in all. 64 KiB leaves a wide margin and still refuses at once a file that
// is no export (a line without an end, the hole of a sparse file) before it fills the memory.
// Empty lines are lines: any number of them reads.
constexpr size_t kMaxLine = size_t(64) << 10;

const char* StatusWord(int status)
{
    switch (status) {
    case stDod:
        return "DOD";
    case stAkt:
        return "AKT";
    case stCen:
        return "CEN";
    case stUsu:
        return "USU";
    default:
        return nullptr;
    }
}

// The lines of a piece of a file's text as the string list's file reading gives them: CR, LF and
// NUL each end a line, except an LF right after a CR; a last line without a break counts when not
// empty. A piece ends where a line begins (TMTextBlocks), so its lines are those of the file.
class TTextLines {
public:
    explicit TTextLines(std::string_view text)
        : FText(text)
    {
    }

    /// The next line, or false after the last.
    bool Next(std::string_view& line)
    {
        const size_t n = FText.size();
        const char* const text = FText.data();
        while (FPos < n) {
            const size_t i = size_t(TMTextBlocks::FindBreak(text + FPos, text + n) - text);
            if (i == n)
                break;
            const size_t start = FPos;
            FPos = i + 1;
            if (text[i] == '\n' && i > 0 && text[i - 1] == '\r' && start == i)
                continue;
            line = FText.substr(start, i - start);
            return true;
        }
        if (FPos < n) {
            line = FText.substr(FPos);
            FPos = n;
            return true;
        }
        return false;
    }

    /// The number of lines; the walk starts again afterwards.
    int Count()
    {
        int count = 0;
        std::string_view line;
        while (Next(line))
            ++count;
        FPos = 0;
        return count;
    }

private:
    std::string_view FText;
    size_t FPos = 0;
};

// `line` without the blanks (bytes up to 32) at either end.
std::string_view Trimmed(std::string_view line)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!line.empty() && blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && blank(line.back()))
        line.remove_suffix(1);
    return line;
}

// Opens `file` (its path set) for reading. A file that cannot be opened, or that is no regular
// file (a folder, a FIFO, a device), raises EFOpenError naming it and the cause: the run's result
// names the file, as for the parameter files.
void OpenForReading(TMFile& file)
{
    const AnsiString& path = file.GetPath();
    auto refuse = [&path](const AnsiString& cause) {
        throw EFOpenError("Cannot open file \"" + path + "\". " + cause);
    };
    // Looked at without waiting (a FIFO would hold the open for good), and read through the
    // descriptor that was looked at: whatever takes the name's place meanwhile is never read.
    AnsiString cause;
    const int fd = OpenInputFile(path, cause);
    if (fd < 0)
        refuse(cause);
    try {
        file.OpenHandle(fd);
    } catch (const EMFileError& e) {
        refuse(e.Cause());
    }
}

// Counts the lines of the open `file` in one read of it, the read that copies it to ARCH2.EXP
// beside it.
int CountLines(const TMFile& file, int archiveKind, TMLgExtTools* tools)
{
    int count = 0;
    auto countLines = [&](std::string_view piece, bool) {
        // Only a file of gigabytes of line breaks holds more lines than the count can hold.
        const int more = TTextLines(piece).Count();
        if (more > INT32_MAX - count)
            throw EReadError("File \"" + file.GetPath() + "\" holds more than " + IntToStr(int64_t(INT32_MAX))
                             + " lines; the file is not read.");
        count += more;
    };
    TLTools().ArchiveOpenFile(file, ExtractFilePath(file.GetPath()) + "ARCH2.EXP", tools, true, archiveKind, true,
                              AnsiString(), countLines, kMaxLine);
    return count;
}

} // namespace

void KSExpBuf::ParseLine(std::string_view line, TLJWords& words, KSTowRec& tow, KSKontrRec& kontr,
                         KSAsort& asort)
{
    words.Split(line);
    const std::string_view tag = words.View(0);
    if (tag == "PLU") {
        tow.FromLine(words, Tools);
        DodajRec(&tow);
    } else if (tag == "KON" || tag == "KONA") {
        KontrahenciKON = tag == "KON";
        kontr.FromLine(AnsiString(line), Tools);
        DodajRec(&kontr);
    } else if (tag == "VAT") {
        const AnsiString rate = words.Get(1);
        StawkiVat->Add(rate);
        if (words.Count() >= 3) {
            StawkiVatPrec->Add(words.Get(2));
        } else {
            const int percent = StrToIntDef(rate, 0);
            StawkiVatPrec->Add(IntToStr(percent < 0 ? -1 : int32_t(uint32_t(percent) * 100u)));
        }
    } else if (tag == "JM") {
        JednostkiMiary->Add(words.Get(1) + ";" + words.Get(2) + ";" + words.Get(3));
    } else if (tag == "OPER" || tag == "WAL") {
        const bool oper = tag == "OPER";
        const AnsiString text = words.Get(1) + ";" + words.Get(2) + ";" + words.Get(3) + ";" + words.Get(4)
                                + ";" + words.Get(5);
        if (oper)
            Kasjerzy->AddObject(text, new KSKasjer(text, Tools));
        else
            Waluty->AddObject(text, new KSWaluta(text, Tools));
    } else if (tag == "ASS") {
        asort.FromLine(AnsiString(line));
        DodajAsort(&asort);
    } else if (tag.starts_with("EUR")) {
        KursEuro = TxfTools::FromString(words.Get(1), 10, false).Value() / 10000;
    }
}

void KSExpBuf::ParseLines(const TMFile& file, int count)
{
    if (Driver) {
        Driver->SetStatus(stsOK);
        Driver->MsgAdd(TMLgExtTools::GetString(Tools, kModule, "ufReadFromksactionMsgAdd_00001", 0,
                                               AnsiString("Analiza listy towarów")),
                       stsPercent, count);
    }
    KSTowRec tow;
    KSKontrRec kontr;
    KSAsort asort;
    TLJWords words;
    words.Separator = ';';
    KSReportClock clock(kReadReportInterval);
    int i = 0;
    auto parse = [&](std::string_view piece) {
        TTextLines lines(piece);
        std::string_view line;
        for (; i < count && lines.Next(line); ++i) {
            if (clock.Due()) {
                if (Driver)
                    Driver->SetProgress(i);
                Sleep(kReadReportSleepMs);
            }
            line = Trimmed(line);
            if (line.empty() || line[0] == '#' || line[0] == '[')
                continue;
            ParseLine(line, words, tow, kontr, asort);
        }
    };
    file.SetPointer(0);
    TMTextBlocks blocks(file, TMTextBlocks::DefaultBlockSize(), kMaxLine);
    std::string_view piece;
    bool lastPiece = false;
    while (i < count && blocks.Next(piece, lastPiece))
        parse(piece);
}

void KSExpBuf::ReadFromFile(const AnsiString& path, bool sortIndex, int archiveKind)
{
    if (Driver)
        Driver->MsgAdd(TMLgExtTools::GetString(Tools, kModule, "ufReadFromksactionMsgAdd", 0,
                                               AnsiString("Wczytywanie listy towarów")),
                       stsNone, 100);
    {
        TScopeFail failed([this] {
            if (Driver)
                Driver->SetStatus(stsError);
        });
        // The file is read twice in blocks, never held whole: the archive copy counts the
        // lines, then they are parsed. The file stays open in between. Only a regular file is
        // read; a missing one, or a FIFO or device in its place, raises before anything is copied.
        TMFile file(nullptr);
        file.SetRandomAccess(false);
        file.SetReadOnly(true);
        file.SetPath(path);
        OpenForReading(file);
        const int count = CountLines(file, archiveKind, Tools);
        ParseLines(file, count);
        file.Close();
        if (Driver)
            Driver->SetProgress(count);
        if (sortIndex && Towary->GetCount() > 0 && !Sorted) {
            SortIndex(Towary->GetCount());
            Sorted = true;
        }
    }
    if (Driver)
        Driver->SetStatus(stsOK);
}

void KSExpBuf::ZapiszWynikEksp(const AnsiString& path, bool report)
{
    const int n = Towary->GetCount();
    KSReportClock clock(kWriteReportInterval);
    // Written quietly, it adds no progress line of its own.
    KSProgress* const progress = report ? Driver : nullptr;
    if (progress)
        progress->MsgAdd(TMLgExtTools::GetString(Tools, kModule, "ufZapiszWyksactionMsgAdd", 0,
                                               AnsiString("Zapis wyniku eksportu:")),
                       stsPercent, n);
    TScopeFail failed([progress] {
        if (progress)
            progress->SetStatus(stsError);
    });
    TLResultFile file(path);

    // Lines are gathered and written in blocks; the bytes are those of one write per line.
    AnsiString block;
    KSTowRec rec;
    for (int i = 0; i < n; ++i) {
        if (clock.Due()) {
            if (progress)
                progress->SetProgress(i + 1);
        }
        if (!CzytajWynikRec(i, &rec))
            continue;
        const char* word = StatusWord(rec.org_status);
        if (!word)
            continue;
        ++IloscWynik;
        block += "PLU;";
        block += IntToStr(rec.plu);
        block += ';';
        block += IntToStr(rec.koldod);
        block += ';';
        block += rec.org_barcode;
        block += ';';
        block += word;
        block += "\r\n";
        if (block.size() >= 65536) {
            file.Write(block);
            block.clear();
        }
    }
    file.Write(block);
    if (progress) {
        progress->SetProgress(n);
        progress->SetStatus(stsOK);
    }
    file.Commit();
}
