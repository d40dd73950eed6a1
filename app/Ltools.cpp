#include "app/Ltools.h"
#include "app/Ltools_result.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string_view>

#include "app/KSTools_p.h"
#include "lib/data/MLgExt.h"
#include "lib/foundation/Juvtools.h"
#include "lib/foundation/Ucstfile.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

using kstools_detail::kCrLf;

const char* const kModule = "kstools_LTools";

// The lines of a piece of text as the file's ReadLine with CR LF delimiters gives them: a line
// ends at CR, LF or NUL, and one break takes each of CR and LF at most once (NUL too); an empty
// line whose break reaches the end of the file is not a line. `fn` gets each line and the line
// with its break. A piece that is not the `last` ends where a line begins (TMTextBlocks).
template <class Fn> void ForEachCrLfLine(std::string_view text, bool last, Fn&& fn)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* const lineEnd = TMTextBlocks::FindBreak(p, end);
        const char* next = lineEnd;
        if (next < end) {
            bool open[3] = {*next != '\r', *next != '\n', *next != '\0'};
            for (++next; next < end && TMTextBlocks::IsBreak(*next); ++next) {
                bool& o = open[*next == '\r' ? 0 : *next == '\n' ? 1 : 2];
                if (!o)
                    break;
                o = false;
            }
        }
        if (next < end || lineEnd > p || !last)
            fn(std::string_view(p, size_t(lineEnd - p)), std::string_view(p, size_t(next - p)));
        p = next;
    }
}

AnsiString Text(TMLgExtTools* tools, const char* id, const AnsiString& defaultText)
{
    return TMLgExtTools::GetString(tools, kModule, id, 0, defaultText);
}

std::unique_ptr<TMFile> OpenFile(const AnsiString& path, bool readOnly)
{
    if (!readOnly)
        return OpenForWriting(path);
    auto file = std::make_unique<TMFile>(nullptr);
    file->SetPath(path);
    file->SetReadOnly(true);
    file->Open();
    return file;
}

// A file whose owner may not write it stands for a read-only file: it is not deleted.
bool IsReadOnlyFile(const AnsiString& path)
{
    struct stat st;
    return ::stat(ToOsPath(path).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool HasWildcards(const AnsiString& name)
{
    return name.find_first_of("*?") != AnsiString::npos;
}

// The names (cp1250) of the entries of `dir` ("" for the current folder) matching `pattern`,
// "." and ".." left out.
std::vector<AnsiString> MatchingEntries(const AnsiString& dir, const AnsiString& pattern)
{
    std::vector<AnsiString> names;
    DIR* d = ::opendir(dir.empty() ? "." : ToOsPath(dir).c_str());
    if (!d)
        return names;
    const std::string osPattern = ToOsPath(pattern);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (::fnmatch(osPattern.c_str(), name.c_str(), 0) == 0)
            names.push_back(FromOsPath(name));
    }
    ::closedir(d);
    return names;
}

// The archive block's heading: an empty line and the dated export or import line, for an export
// also the kind line (0 to 3; any other kind writes none).
void WriteArchiveHeader(const TMFile& out, TMLgExtTools* tools, bool isExport, int kind)
{
    const AnsiString stamp = TdtTools().ToString(fmt4YDateTime);
    out.WriteLine("", kCrLf);
    if (isExport) {
        out.WriteLine(Text(tools, "oolsArchiveFlineAnsiStri", "----------- [EKSPORT WYKONANY DNIA: ")
                           + stamp + "] ------------",
                       kCrLf);
        static const char* const ids[] = { "sArchiveFto_fileWriteLin", "sArchiveFto_fileWriteLin_00001",
                                           "sArchiveFto_fileWriteLin_00002",
                                           "sArchiveFto_fileWriteLin_00003" };
        static const char* const kinds[] = { "OTWARTA ZM. FISK.", "ZAMKNIETA ZM. FISK.", "WSZYSTKIE",
                                             "ZMIANA LISTY" };
        if (kind >= 0 && kind <= 3)
            out.WriteLine(Text(tools, ids[kind], kinds[kind]), kCrLf);
    } else {
        out.WriteLine(Text(tools, "oolsArchiveFlineAnsiStri_00001", "------------ [IMPORT WYKONANY DNIA: ")
                           + stamp + "] ------------",
                       kCrLf);
    }
}

// Copies the lines of `source` to `out`, each ended by CR LF; `onPiece` (when given) sees the
// pieces as they are read. `maxLine` is the source's line limit (TMTextBlocks).
void CopyCrLfLines(const TMFile& source, const TMFile& out, const std::function<void(std::string_view, bool)>& onPiece,
                   size_t maxLine)
{
    // The source is read in blocks. A line that ends in CR LF is its own copy, so runs of such
    // lines go out straight from the read buffer; other lines are gathered with CR LF in `block`.
    // The bytes are those of one line read and one write per line.
    TMTextBlocks blocks(source, TMTextBlocks::DefaultBlockSize(), maxLine);
    AnsiString block;
    std::string_view piece;
    bool last = false;
    while (blocks.Next(piece, last)) {
        if (onPiece)
            onPiece(piece, last);
        const char* runStart = piece.data();
        const char* runEnd = runStart;
        auto writeRun = [&] {
            out.Write(runStart, int(runEnd - runStart));
            runStart = runEnd;
        };
        ForEachCrLfLine(piece, last, [&](std::string_view line, std::string_view withBreak) {
            const bool asIs = withBreak.size() == line.size() + 2 && withBreak[line.size()] == '\r'
                              && withBreak[line.size() + 1] == '\n';
            if (asIs && block.empty()) {
                if (withBreak.data() != runEnd) {
                    writeRun();
                    runStart = withBreak.data();
                }
                runEnd = withBreak.data() + withBreak.size();
                return;
            }
            writeRun();
            if (asIs) {
                block += withBreak;
            } else {
                block += line;
                block += kCrLf;
            }
            if (block.size() >= 65536) {
                out.Write(block.data(), int(block.size()));
                block.clear();
            }
        });
        writeRun();
    }
    out.Write(block.data(), int(block.size()));
}

} // namespace

bool TLTools::ArchiveFile(const AnsiString& source, const AnsiString& archive, TMLgExtTools* tools,
                          bool isExport, int kind, bool withHeader, const AnsiString& extraLine)
{
    if (!FileExists(source))
        return false;
    auto in = OpenFile(source, true);
    ArchiveOpenFile(*in, archive, tools, isExport, kind, withHeader, extraLine, nullptr);
    in->Close();
    return true;
}

void TLTools::ArchiveOpenFile(const TMFile& source, const AnsiString& archive, TMLgExtTools* tools,
                              bool isExport, int kind, bool withHeader, const AnsiString& extraLine,
                              const std::function<void(std::string_view, bool)>& onPiece, size_t maxLine)
{
    const bool existed = FileExists(archive);
    auto out = OpenFile(archive, false);
    const int64_t oldSize = out->GetSize();
    try {
        out->SetPointer(uint64_t(oldSize));
        if (withHeader)
            WriteArchiveHeader(*out, tools, isExport, kind);
        if (!extraLine.empty())
            out->WriteLine(extraLine, kCrLf);
        CopyCrLfLines(source, *out, onPiece, maxLine);
        out->Close();
    } catch (...) {
        // A copy cut short (a full disk, a size limit) takes back what it wrote: the space goes
        // to the run's result files, and the archive holds no half copy.
        RunQuietly([&] {
            if (!out->GetActive())
                out->Open(); // closed by a close that failed (a write refused at the sync)
            out->SetPointer(uint64_t(oldSize));
            out->SetEof();
            out->Close();
            if (!existed)
                DeleteFile(archive);
        });
        throw;
    }
}

void TLTools::BufToFile(const AnsiString& text, const AnsiString& path)
{
    auto file = OpenFile(path, false);
    file->SetPointer(0);
    file->SetEof();
    file->Write(text.data(), int(text.size()));
    file->Close();
}

void TLTools::BufToAppendFile(const AnsiString& text, const AnsiString& path)
{
    auto file = OpenFile(path, false);
    file->SetPointer(uint64_t(file->GetSize()));
    file->Write(text.data(), int(text.size()));
    file->Close();
}

void TLTools::BufToFileEx(const AnsiString& text, const AnsiString& path, const AnsiString& tempPath,
                          TMLgExtTools* tools, bool append)
{
    if (append) {
        if (FileExists(path))
            RenFile(path, tempPath, tools);
        BufToAppendFile(text, tempPath);
    } else {
        BufToFile(text, tempPath);
    }
    RenFile(tempPath, path, tools);
}

void TLTools::RenFile(const AnsiString& from, const AnsiString& to, TMLgExtTools* tools)
{
    if (FileExists(to) && (IsReadOnlyFile(to) || !DeleteFile(to)))
        throw Exception(Text(tools, "sRenFileExceptioAnsiStri", "Błąd usunięcia pliku ") + to);
    if (!RenameFile(from, to))
        throw Exception(Text(tools, "sRenFileExceptioAnsiStri_00001", "Błąd zmiany nazwy pliku") + " " + to);
}

bool TLTools::IsFile(const AnsiString& path)
{
    const AnsiString dir = ExtractFilePath(path);
    const AnsiString name = ExtractFileName(path);
    if (name.empty())
        return false;
    std::vector<AnsiString> candidates;
    if (HasWildcards(name))
        candidates = MatchingEntries(dir, name);
    else
        candidates.push_back(name);
    for (const AnsiString& candidate : candidates) {
        struct stat st;
        if (candidate[0] != '.' && ::stat(ToOsPath(dir + candidate).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return true;
    }
    return false;
}

void TLTools::SaveListToFile(TStrings* list, const AnsiString& path)
{
    if (!list)
        return;
    try {
        if (FileExists(path))
            DeleteFile(path);
        auto file = OpenFile(path, false);
        for (int i = 0; i < list->Count(); ++i)
            file->WriteLine(list->Get(i), kCrLf);
        file->Close();
    } catch (...) {
        // The file object closes itself on the way out; a failed save is not reported.
    }
}

AnsiString TLTools::GetDirShortPath(const AnsiString&) { return "0"; }

void TLTools::ArchiveFileUpdateFileNames(const AnsiString& path)
{
    try {
        const AnsiString dir = ExtractFilePath(path);
        const AnsiString name = ExtractFileName(path);
        const size_t dot = name.find('.');
        const AnsiString base = dot == AnsiString::npos ? AnsiString() : name.substr(0, dot);
        const AnsiString ext = dot == AnsiString::npos ? name : name.substr(dot + 1);

        TStringList entries;
        for (const AnsiString& entry : MatchingEntries(dir, base + "_*." + ext))
            entries.Add(entry);
        entries.Sort();

        for (int i = entries.Count() - 1; i >= 0; --i) {
            const AnsiString entry = entries.Get(i);
            const size_t underscore = entry.find('_');
            int number = 0;
            if (!TryStrToInt(entry.substr(underscore + 1, 4), number))
                continue;
            const AnsiString target = dir + Format("%s_%04d.%s", base, number + 1, ext);
            // A rename never replaces an entry that is already there.
            if (FileExists(target) || DirectoryExists(target))
                continue;
            RenameFile(dir + entry, target);
        }
    } catch (...) {
        // Shifting the copies is best effort.
    }
}
