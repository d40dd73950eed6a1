#pragma once
// Files and folders. Names are cp1250 texts; they are converted to UTF-8 where they reach the
// operating system, so a name with Polish letters is stored on disk in UTF-8. The path delimiter
// is "/". Paths are used as given: nothing is expanded, globbed or passed through a shell.
//
// Failing operations answer false (or -1) and leave errno set for the caller; a name holding a
// NUL raises (see ToOsPath).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlObject.h"

/// The path delimiter.
constexpr char PathDelim = '/';

/// Turns every "\" into "/". Callers apply it to paths built from Windows-style literals
/// ("dir\\file.txt") before using them with these functions.
AnsiString NormalizePath(std::string_view path);

/// True when the system can take `name` as it stands: it holds no NUL, at which every system
/// call would cut it short and reach another file.
bool IsSystemName(std::string_view name);
/// A cp1250 name as the operating system takes it (UTF-8), and back. Every file and folder call
/// of the program converts its name here; a name the system cannot take (IsSystemName) raises
/// EInOutError naming it, so no call reaches the file its first part names. FromOsPath turns a
/// character cp1250 lacks into "?".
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

/// Why a file of the system's type `mode` (a stat's st_mode) cannot be read as a file of data:
/// "" for a regular file, else a sentence naming what it is (a folder, a FIFO, a device, ...).
AnsiString NotRegularFileText(unsigned mode);
/// Opens the file `name` for reading. The open never waits (a FIFO without a writer would hold
/// it for good), and anything but a regular file is refused. Answers the descriptor (the caller
/// closes it), or -1 with `error` telling why: a system error's text, or NotRegularFileText.
int OpenInputFile(std::string_view name, AnsiString& error);
/// True when the OS path `osName` names the file open at `fd` (the same device and inode): a
/// file opened, locked or waited on by name may have been removed or replaced meanwhile.
bool NamesFile(const std::string& osName, int fd);

// --- locks ------------------------------------------------------------------------------------

/// A process that keeps an flock on a file: one of its open files holds the lock.
struct TLockHolder {
    long pid = 0;
    bool write = false;   ///< an exclusive lock
    std::string user;     ///< the process's user name (its number when it has no name), "" unknown
    std::string command;  ///< the process's command name, "" unknown
};
/// Who keeps the flocks on a file. The system's lock table names the process that took a lock,
/// which may have ended while a child it started keeps the lock, and whose number may since
/// belong to another program: a process counts only when its own open files hold the lock (the
/// lock lines of /proc/PID/fdinfo), and only processes this user may look at are seen.
struct TLockHolders {
    bool locked = false;               ///< the lock table holds an flock on the file
    std::vector<TLockHolder> holders;  ///< the keepers seen, the lock's taker first; at most MaxNamed
    size_t count = 0;                  ///< how many keepers were seen
    static constexpr size_t MaxNamed = 3;
};
/// The keepers of the flocks on the file of `fd`. Texts (user, command) are cp1250 with every
/// control character replaced by '?': any process may give itself any name.
TLockHolders FindLockHolders(int fd);
/// "process 1234 (flock) of user joe" for one keeper; "3 processes: process 1234 (flock) of
/// user joe, ..." for several (the first MaxNamed, then "and N more"); "" when none was seen.
std::string LockHolderText(const TLockHolders& holders);

/// How a bounded lock wait ended.
enum class TLockWait { Taken, Busy, Stopped, Failed };
/// Takes the flock `operation` (LOCK_SH or LOCK_EX) on `fd`, waiting at most `waitMs`: flock
/// itself waits without a limit, so the lock is asked for without waiting, again at growing
/// intervals of up to 10 ms. Busy when another holds it all that time; Stopped as soon as the
/// process was asked to stop (RequestProcessStop) while it waited; Failed with errno set when
/// flock fails otherwise.
TLockWait LockWithin(int fd, int operation, int waitMs);
/// Why a bounded wait for a lock did not take it (Busy or Stopped), after the name of what is
/// locked, with the keepers FindLockHolders found: "another process holds its lock (waited
/// 10 s): process 1234 (flock) of user joe", "... (waited 10 s), which one is not known", or
/// "stopped by SIGTERM while waiting for its lock, which ... holds".
std::string LockWaitText(TLockWait how, const TLockHolders& holders, int waitMs);

/// Asks every bounded wait of the process (LockWithin) to end at once: the process is stopping,
/// `why` says what stopped it (a signal's name). Any thread may call it; the first reason stays.
void RequestProcessStop(const std::string& why);
/// What stopped the process ("" while nothing asked it to stop).
std::string ProcessStopReason();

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
/// What replacing a file achieved. Every caller takes Placed as written, like Done: the new file
/// is in place and is what every reader gets, and a crash is the only thing that could still bring
/// the old one back; the failure is recorded as a file warning (TakeFileWarnings) for the run log.
/// Only Failed is a failure.
enum class TReplaceResult {
    Failed, ///< nothing replaced: the new file is gone, the target as it was; errno tells why
    Placed, ///< in the target's place, but its close or the folder's sync after the rename failed
    Done,   ///< in place and synced
};
/// True when the new file is in the target's place (Placed or Done).
inline bool IsWritten(TReplaceResult result) { return result != TReplaceResult::Failed; }

/// Replaces the file `name` with `bytes` in one step (TFileReplacement) and answers Commit's
/// result. When it fails (errno set) the new file is removed and the old one stays, or with
/// `dropOld` is deleted too (an old regular file only: a refused target stays as it was).
[[nodiscard]] TReplaceResult ReplaceFile(std::string_view name, std::string_view bytes, bool dropOld = false);
/// Copies the contents of `src` to `dst`. With `failIfExists` an existing `dst` is kept and the
/// call fails; otherwise it is overwritten. A partly written copy is removed on failure.
bool CopyFile(std::string_view src, std::string_view dst, bool failIfExists);

/// ForceDirectories and ReplaceFile for a name already in the system's form: for a folder given
/// by the system (a command-line value) that has no cp1250 form.
bool ForceDirectoriesOs(const std::string& osDir);
[[nodiscard]] TReplaceResult ReplaceFileOs(const std::string& osName, std::string_view bytes, bool dropOld = false);

// --- replacing a file -------------------------------------------------------------------------

/// A file written anew and put in the place of its target in one step. The bytes go to a new
/// file beside the target (named by TemporaryNameBeside), which is synced to the disk, renamed
/// over the target, and then the folder is synced: a reader sees the old file or the whole new
/// one, and after a crash the disk holds one of them. The new file is created with the target's
/// permissions and takes its owner and group where the process may (a new target gets `newMode`
/// less the umask); an owner or group it cannot keep is recorded as a file warning. A symbolic
/// link is followed: the file it names is replaced and the link stays.
/// Only a regular file (or a name with nothing yet) is replaced: a folder (EISDIR), a loop of
/// links (ELOOP), a FIFO, device or socket (EPERM; NotRegularFileText of Target()'s type tells
/// which) are refused. The new file is locked while it is written; the lock is taken without
/// waiting, and a new file that another process holds (opened and locked under its name between
/// its creation and the lock) is given up for another name, so nobody outside can hold the writer.
/// New files that an earlier process on this machine left beside the same target when it died
/// are removed first (RemoveStaleTemporaries).
/// The target itself is never written into. Names are in the system's form (UTF-8). Failing
/// calls answer false (Failed) with errno set.
class TFileReplacement {
public:
    explicit TFileReplacement(const std::string& osName, unsigned newMode = 0666);
    /// Removes a new file that was not committed.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    /// Creates the new file beside the target. False when the folder takes no new file.
    [[nodiscard]] bool Open();
    /// Appends to the new file (Open first). A failed write is remembered: Commit then refuses.
    [[nodiscard]] bool Write(std::string_view bytes);
    /// Syncs the new file, renames it over the target, closes it and syncs the folder (see
    /// TReplaceResult). Failed, with the new file removed and the target as it was, when a write
    /// failed or a step before the rename fails; Placed when only the close or the folder's sync
    /// after the rename failed (recorded as a file warning).
    [[nodiscard]] TReplaceResult Commit();
    /// Commit for a caller that replaces only the file it looked at: the new file and the target
    /// trade places in one step (renameat2 with RENAME_EXCHANGE; RENAME_NOREPLACE where nothing
    /// is), and `isTarget` is shown what was taken out (its lstat, a link not followed; null when
    /// nothing was there). When it answers false the two trade places back, the target stays as
    /// it was and the call answers Failed with errno ESTALE. On a file system that cannot
    /// exchange (EINVAL, ENOSYS) `isTarget` is shown the target just before a plain rename over
    /// it, as Commit does it.
    [[nodiscard]] TReplaceResult CommitIf(const std::function<bool(const struct stat*)>& isTarget);
    /// Removes the new file; the target stays as it was.
    void Abandon() noexcept;
    /// The file that is replaced: the name given, or the file a symbolic link there names.
    const std::string& Target() const { return FTarget; }
    /// The new file's name ("" before Open).
    const std::string& TemporaryName() const { return FTemp; }

private:
    /// Commit with CommitIf's `isTarget` (null: Commit's look at the target only).
    TReplaceResult Place(const std::function<bool(const struct stat*)>* isTarget);
    /// Puts the new file in the target's place as CommitIf says; false with errno set.
    bool Exchange(const std::function<bool(const struct stat*)>& isTarget);

    std::string FTarget;
    unsigned FNewMode;
    std::string FTemp;
    int FHandle = -1;
    int FWriteError = 0; ///< errno of a failed Write, 0 while every write succeeded
};

/// What a replacement could not do although its new file is in use: told, not failed.
struct TFileWarning {
    enum TKind {
        OwnerNotKept, ///< the new file has this process's owner, not the old file's
        GroupNotKept, ///< the new file has another group than the old file's
        NotSynced,    ///< in place, but its close or the folder's sync failed (TReplaceResult::Placed)
    };
    TKind kind;
    std::string osName; ///< the replaced file, in the system's form
    int error;          ///< the errno of the failed call
};
/// Takes the warnings that replacements of this process (any thread) recorded since the last
/// call, oldest first. The first 64 are kept; later ones are dropped until the next call.
std::vector<TFileWarning> TakeFileWarnings();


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
/// A name beside `name` for the new file that is to replace it: `name` with ".tmp-", this
/// machine's boot id (16 hex digits), "-", the process id, "-" and a serial number appended; each
/// call answers another one. Creates nothing.
std::string TemporaryNameBeside(std::string_view name);
/// True when `name` is one TemporaryNameBeside gives ("<file>.tmp-<boot id>-<pid>-<n>"); `pid`,
/// when given, gets the process id in it.
bool IsTemporaryName(std::string_view name, long* pid = nullptr);
/// Removes the files beside `osName` named as TemporaryNameBeside names them that provably were
/// left behind by a writer on this machine that is gone: the name carries this machine's boot id
/// and no process holds the file's lock (a writer holds it while it writes, in whatever container
/// it runs). Files of other machines, of an earlier boot and names that only look alike stay.
/// Answers how many were removed.
int RemoveStaleTemporaries(const std::string& osName);

/// RemoveStaleTemporaries for a family of files that each get a new name (the run logs): the new
/// files in `osFolder` whose target's name starts with `prefix` and ends with `suffix`, which no
/// later replacement of the same name would look for.
int RemoveStaleTemporariesOf(const std::string& osFolder, std::string_view prefix, std::string_view suffix);
