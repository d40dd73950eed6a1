// TxTools: Polish-letter folding, code pages, SQL literals, path parts, folders, field splitting.

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <climits>

#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/rtl/RtlText.h"
#include "platform/win/WinCodePages.h"

namespace {

// The two strings pair up by position, Ą with A and ż with z, so a letter added to one needs its
// base at the same place in the other.
constexpr std::string_view kPolishLetters = "ĄąĆćĘęŁłŃńÓóŚśŹźŻż";
constexpr std::string_view kPolishBases = "AaCcEeLlNnOoSsZzZz";
// The strings are handled byte by byte. If the compiler kept the literal in UTF-8, each letter
// would take two bytes, the size would be 36 and the build stops here.
static_assert(kPolishLetters.size() == 18, "the Polish letters must be single cp1250 bytes");

// Caps the whole path, both when SplitPath reads one and when MakePath writes one; kMaxPart caps
// the directory, name and extension separately.
constexpr size_t kMaxPath = 260;
constexpr size_t kMaxPart = 255;

// The cast through unsigned char keeps bytes above 127 positive: byte 0xB9 is written as
// char(185), not as a negative number.
AnsiString CharCall(const char* function, char c)
{
    return AnsiString(function) + "(" + IntToStr(int(static_cast<unsigned char>(c))) + ")";
}

// Splits a path into its four parts. A colon counts as the drive's only at the second position.
struct PathParts {
    // These are views into the text given to SplitPath, so they hold only as long as that text
    // lives. The accessors below copy them into an AnsiString before returning.
    std::string_view drive, directory, name, extension;
};

// Each part keeps its punctuation: "C:\dir\a.txt" splits into "C:", "\dir\", "a" and ".txt", and
// joining the four gives the path back unless a length cap cut something.
PathParts SplitPath(std::string_view path)
{
    path = path.substr(0, std::min(path.size(), kMaxPath));
    PathParts p;
    if (path.size() >= 2 && path[1] == ':') {
        p.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    const size_t slash = path.find_last_of("\\/");
    const size_t restAt = slash == std::string_view::npos ? 0 : slash + 1;
    p.directory = path.substr(0, restAt);
    std::string_view rest = path.substr(restAt);
    // A last element of "." or ".." names a folder, so the whole remaining path becomes the
    // directory. Without this the dot search below would split ".." into the name "." and the
    // extension ".".
    if (rest == "." || rest == "..") {
        p.directory = path;
        rest = {};
    }
    // The last dot decides: "a.tar.gz" has the name "a.tar" and the extension ".gz", while
    // ".profile" has an empty name and is all extension.
    const size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) {
        p.name = rest;
    } else {
        p.name = rest.substr(0, dot);
        p.extension = rest.substr(dot);
    }
    p.directory = p.directory.substr(0, std::min(p.directory.size(), kMaxPart));
    p.name = p.name.substr(0, std::min(p.name.size(), kMaxPart));
    p.extension = p.extension.substr(0, std::min(p.extension.size(), kMaxPart));
    return p;
}

} // namespace

AnsiString TxTools::NoPl() const { return Chars2Chars(kPolishLetters, kPolishBases); }

AnsiString TxTools::ToOEM() const { return Cp1250ToOem(FValue, kOemCodePage); }

AnsiString TxTools::FromOEM() const { return OemToCp1250(FValue, kOemCodePage); }

// Converts through a one-character string and keeps the first byte of the result; an empty result
// gives 0. ConvertCharToWchart does the same the other way.
char TxTools::ConvertWchartToChar(char16_t c)
{
    const AnsiString s = WideToAnsi(std::u16string_view(&c, 1));
    return s.empty() ? 0 : s[0];
}

char16_t TxTools::ConvertCharToWchart(char c)
{
    const WideString w = AnsiToWide(std::string_view(&c, 1));
    return w.empty() ? 0 : w[0];
}

// Tells which characters may stand unescaped between apostrophes. Codes 0 to 15, both quote marks
// and the backslash are refused.
bool TxTools::DBPrintableChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 15 || c == '"' || c == '\'' || c == '\\')
        return false;
    // Must come before the range test below: the Polish letters lie above 127 in cp1250 and would
    // be refused there with the other high codes.
    if (kPolishLetters.find(c) != std::string_view::npos)
        return true;
    return u <= 127;
}

// The literal's form follows DBLiterals. A negative maxLength means no cut; otherwise the raw text
// is cut first and quoted afterwards, so an escape is not split, but the literal can be longer
// than maxLength.
AnsiString TxTools::ToDBField(int maxLength) const
{
    const AnsiString text =
        maxLength >= 0 && size_t(maxLength) < FValue.size() ? FValue.substr(0, size_t(maxLength)) : FValue;
    switch (DBLiterals) {
    // Alternates quoted runs with char() calls joined by " + ": the text a'b becomes 'a' +
    // char(39) + 'b'.
    case 1: {
        if (text.empty())
            return "''";
        AnsiString r;
        bool inRun = false;
        for (char c : text) {
            if (DBPrintableChar(c)) {
                if (!inRun) {
                    // The result is empty only before the first piece, so the joint never leads
                    // the expression.
                    if (!r.empty())
                        r += " + ";
                    r += '\'';
                    inRun = true;
                }
                r += c;
            } else {
                if (inRun) {
                    r += '\'';
                    inRun = false;
                }
                if (!r.empty())
                    r += " + ";
                r += CharCall("char", c);
            }
        }
        if (inRun)
            r += '\'';
        return r;
    }
    case 2:
        return TxTools(text).Chars2StrMySQL();
    case 3:
        return TxTools(text).Chars2StrPostgre();
    // One quoted literal without calls: apostrophes and backslashes are doubled, and a line feed
    // turns into the four characters \x0A. Empty text gives ''.
    default: {
        AnsiString r = "'";
        for (char c : text) {
            switch (c) {
            case '\'': r += "''"; break;
            case '\\': r += "\\\\"; break;
            case '\r': r += "\\x0D"; break;
            case '\n': r += "\\x0A"; break;
            default: r += c;
            }
        }
        return r + "'";
    }
    }
}

namespace {

// The run-and-call literal of the MySQL and PostgreSQL forms: runs of quotable characters between
// apostrophes (apostrophes doubled, backslashes doubled when `doubleBackslash`), every other
// character as a call of `function`, pieces joined by `joint`. Reports whether a call was written.
AnsiString RunsAndCalls(std::string_view text, const char* function, const char* joint, bool doubleBackslash,
                        bool& anyCall)
{
    // Reset here, so the caller gets an answer about this text alone.
    anyCall = false;
    AnsiString r;
    bool inRun = false;
    for (char c : text) {
        // DBPrintableChar refuses the apostrophe and the backslash, but here they may stay inside
        // a run because they are escaped below. A double quote still becomes a call with code 34.
        if (TxTools::DBPrintableChar(c) || c == '\'' || c == '\\') {
            if (!inRun) {
                if (!r.empty())
                    r += joint;
                r += '\'';
                inRun = true;
            }
            if (c == '\'')
                r += "''";
            else if (c == '\\' && doubleBackslash)
                r += "\\\\";
            else
                r += c;
        } else {
            if (inRun) {
                r += '\'';
                inRun = false;
            }
            if (!r.empty())
                r += joint;
            r += CharCall(function, c);
            anyCall = true;
        }
    }
    if (inRun)
        r += '\'';
    return r;
}

} // namespace

AnsiString TxTools::Chars2StrMySQL() const
{
    if (FValue.empty())
        return "''";
    bool anyCall = false;
    const AnsiString r = RunsAndCalls(FValue, "char", ",", true, anyCall);
    // Text a, line feed, b gives CONCAT('a',char(10),'b'). With no call there is a single run,
    // which is already a complete literal and needs no wrapper.
    return anyCall ? "CONCAT(" + r + ")" : r;
}

AnsiString TxTools::Chars2StrPostgre() const
{
    if (FValue.empty())
        return "''";
    bool anyCall = false;
    // The || operator joins the pieces by itself, as in 'a'||chr(10)||'b', so anyCall is not
    // needed afterwards. Backslashes stay single in this form.
    return RunsAndCalls(FValue, "chr", "||", false, anyCall);
}

// Blank text comes back as one space, so the result is never empty.
AnsiString TxTools::ToASEParam() const
{
    AnsiString r = Trim(FValue);
    return r.empty() ? AnsiString(" ") : r;
}

// --- path parts ---

AnsiString TxTools::MakePath(std::string_view drive, std::string_view directory, std::string_view name,
                             std::string_view extension)
{
    AnsiString r;
    if (!drive.empty()) {
        // Only the first character is used, so "C" and "C:" both give "C:".
        r += drive[0];
        r += ':';
    }
    if (!directory.empty()) {
        r += directory;
        // Adds a backslash only if the directory lacks a closing slash of either kind; the
        // extension's dot is supplied in the same way below.
        if (directory.back() != '\\' && directory.back() != '/')
            r += '\\';
    }
    r += name;
    if (!extension.empty()) {
        if (extension[0] != '.')
            r += '.';
        r += extension;
    }
    if (r.size() > kMaxPath)
        r.resize(kMaxPath);
    return r;
}

AnsiString TxTools::Drive() const { return AnsiString(SplitPath(FValue).drive); }
AnsiString TxTools::Directory() const { return AnsiString(SplitPath(FValue).directory); }
AnsiString TxTools::FileName() const { return AnsiString(SplitPath(FValue).name); }
AnsiString TxTools::FileExtension() const { return AnsiString(SplitPath(FValue).extension); }

// Wildcards count in the last path element only: "d*\a.txt" is not a mask, "d\*.txt" is.
bool TxTools::IsFileMask() const
{
    const PathParts p = SplitPath(FValue);
    auto wild = [](std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; };
    return wild(p.name) || wild(p.extension);
}

// --- folders ---

AnsiString TxTools::SystemDirectory() { return {}; }

AnsiString TxTools::WindowsDirectory() { return {}; }

AnsiString TxTools::TempDirectory() { return GetTempDir(); }

AnsiString TxTools::CurrentDirectory()
{
    char buffer[PATH_MAX];
    // getcwd returns null on failure, for instance when the path does not fit the buffer; the
    // caller then gets an empty string.
    if (!getcwd(buffer, sizeof buffer))
        return {};
    return FromOsPath(buffer);
}

// The working folder belongs to the whole process, so a successful call changes how relative paths
// resolve in every thread.
bool TxTools::SetCurrentDirectoryA(std::string_view path)
{
    return chdir(ToOsPath(path).c_str()) == 0;
}

// --- fields ---

int TxTools::ParseLineFields(TStrings* list, char separator) const
{
    assert(list);
    // Earlier contents of the list are dropped, and the list must not be null.
    list->Clear();
    AnsiString field;
    for (char c : FValue) {
        if (c == separator) {
            list->Add(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // Empty fields between separators are kept, but an empty last one is not: "a;;b;" gives "a",
    // "" and "b", count 3, and an empty value gives 0.
    if (!field.empty())
        list->Add(field);
    return list->Count();
}
