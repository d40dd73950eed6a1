#pragma once
// Files and folders. Names are cp1250 texts; they are converted to UTF-8 where they reach the
// operating system, so a name with Polish letters is stored on disk in UTF-8. The path delimiter
// is "/". Paths are used as given: nothing is expanded, globbed or passed through a shell.
//
// Failing operations answer false (or -1) and leave errno set for the caller.

#include <cstdint>
#include <string_view>

#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlObject.h"

/// The path delimiter.
constexpr char PathDelim = '/';

/// Turns every "\" into "/". Callers apply it to paths built from Windows-style literals
/// ("dir\\file.txt") before using them with these functions.
AnsiString NormalizePath(std::string_view path);

/// A cp1250 name as the operating system takes it (UTF-8), and back. Every file and folder call
/// of the program converts its name here; FromOsPath turns a character cp1250 lacks into "?".
std::string ToOsPath(std::string_view name);
AnsiString FromOsPath(std::string_view osName);
/// A text the system gives the program (a command-line or environment value, UTF-8) as cp1250.
/// False when it holds a character cp1250 lacks or bytes that are not UTF-8; `text` then holds
/// the value with "?" in their place.
bool TryFromOsText(std::string_view osText, AnsiString& text);

// --- queries ----------------------------------------------------------------------------------

/// True when `name` exists and is not a folder.
bool FileExists(std::string_view name);
/// True when `name` is a folder.
bool DirectoryExists(std::string_view name);
/// The size in bytes, or -1 when the file cannot be examined.
int64_t GetFileSize(std::string_view name);
/// The last-modification time as a packed DOS date-time (local time), or -1 when the file does
/// not exist.
int FileAge(std::string_view name);
/// The last-modification time as a date-time value (days since 1899-12-30, local time); false
/// when the file does not exist.
bool FileAge(std::string_view name, TDateTime& dateTime);

// --- changes ----------------------------------------------------------------------------------

/// Creates the folder and every missing parent. True when the folder exists afterwards.
bool ForceDirectories(std::string_view dir);
/// Creates one folder (its parent must exist).
bool CreateDir(std::string_view dir);
/// Removes an empty folder.
bool RemoveDir(std::string_view dir);
/// Deletes a file (not a folder).
bool DeleteFile(std::string_view name);
/// Renames or moves a file within one file system; an existing `newName` is replaced.
bool RenameFile(std::string_view oldName, std::string_view newName);
/// Replaces the file `name` with `bytes` in one step: they are written to a new file in the same
/// folder, which is then renamed to `name`. A reader sees the old file or the whole new one; on
/// failure the new file is removed and the old one stays, or with `dropOld` is deleted too.
bool ReplaceFile(std::string_view name, std::string_view bytes, bool dropOld = false);
/// Copies the contents of `src` to `dst`. With `failIfExists` an existing `dst` is kept and the
/// call fails; otherwise it is overwritten. A partly written copy is removed on failure.
bool CopyFile(std::string_view src, std::string_view dst, bool failIfExists);

/// ForceDirectories and ReplaceFile for a name already in the system's form: for a folder given
/// by the system (a command-line value) that has no cp1250 form.
bool ForceDirectoriesOs(const std::string& osDir);
bool ReplaceFileOs(const std::string& osName, std::string_view bytes, bool dropOld = false);

// --- names ------------------------------------------------------------------------------------

/// The folder part with its trailing "/" ("a/b/c.txt" -> "a/b/"), "" without a folder.
AnsiString ExtractFilePath(std::string_view name);
/// The folder part without the trailing "/" ("a/b/c.txt" -> "a/b", "/c.txt" -> "/").
AnsiString ExtractFileDir(std::string_view name);
/// The part after the last "/".
AnsiString ExtractFileName(std::string_view name);
/// The extension with its dot ("c.tar.gz" -> ".gz"), "" when the name part has no dot.
AnsiString ExtractFileExt(std::string_view name);
/// Replaces the extension (or appends one); `ext` includes the dot, "" removes the extension.
AnsiString ChangeFileExt(std::string_view name, std::string_view ext);
/// `path` with exactly one "/" appended when it does not end in one ("" stays "").
AnsiString IncludeTrailingPathDelimiter(std::string_view path);
/// `path` without its trailing "/" (the root "/" stays).
AnsiString ExcludeTrailingPathDelimiter(std::string_view path);

// --- temporary files --------------------------------------------------------------------------

/// The temporary folder: $TMPDIR when set, else "/tmp"; always with a trailing "/".
AnsiString GetTempDir();
/// Creates a new empty file with a unique name in `dir` (the temporary folder when empty), its
/// name starting with `prefix`, readable by the user only. Answers its full name, or "" when no
/// file could be created.
AnsiString CreateTempFile(std::string_view dir = {}, std::string_view prefix = "tmp");
/// A name beside `name` for the new file that is to replace it: `name` with ".tmp", the process id
/// and a serial number appended; each call answers another one. Creates nothing.
std::string TemporaryNameBeside(std::string_view name);
