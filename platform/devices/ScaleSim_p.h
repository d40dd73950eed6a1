#pragma once
// What the simulated scale's files and its links share: the lock on a scale and the reads and
// writes done while it is held.
//
// Every step that changes a scale's files takes the lock exclusively: a link appending a record,
// a link folding the record into the scale file, a save, a removal. Reading the scale file with
// its record takes it shared, so a reader never sees a scale file next to a record already
// folded into it. The lock is an flock on the scales folder itself, opened as a folder: nothing
// in the folder can be removed or replaced so that a newcomer locks something else while the
// lock is held (a folder holding files cannot be removed). A fold holds it from writing the new
// scale file until the record it took in is removed, so a link that locks after the fold appends
// to a new record, never to the old one. One lock serves every scale of the folder; it is held
// for one step at a time, never while a device waits. The list of unregistered components
// (ScaleSim_components.cpp) is changed under the same flock on the folder (its TFolderLock).
//
// Both locks, the scale's TScaleLock and the component list's TFolderLock, are taken by
// LockFolder: anyone who may read the folder can hold its flock (any program with the folder
// open, a stopped or hung one too), so a step waits for it at most kLockWaitSeconds and then
// fails, naming the folder, the holder where the system's lock table tells it, and what the user
// can do. A stop of the process (RequestProcessStop) ends the wait at once, and the step fails
// saying what it waited for. A change never goes on without the lock; a reader waits
// kReadLockWaitMs and then reads without it (LoadScale).
//
// The side files (record, journal) are opened without following a symbolic link and without
// waiting, and used only when they are regular files with one name (OpenSideFile): a link or a
// second name of another file there must not send a write elsewhere, nor a FIFO hold a call. The
// scale file itself is read the same way, and is a scale only when it reads as one (a "[scale]"
// section naming its kind); a link reads it only when it names the link's own kind.
//
// The lock is not held (Held() false) when:
// - the address is invalid or nothing is at the scale's address: Fault() is empty, there is no
//   scale;
// - the folder cannot be opened (a folder the process may search but not read), flock fails or
//   another process held the lock for kLockWaitSeconds: Fault() names the folder and why. A
//   reader then reads without the lock (LoadScale); a writer refuses.

#include <stdexcept>
#include <string>

#include <sys/stat.h>

#include "platform/devices/ScaleSim.h"

namespace ScaleSim {

/// How long a step waits at most for the scales folder's lock while another process holds it.
inline constexpr int kLockWaitSeconds = 10;
/// How long LoadScale waits for it before it reads without the lock, which it may (see there).
inline constexpr int kReadLockWaitMs = 2000;
/// How long the first line of a scale's journal waits for it: the journal is only a record,
/// and a line that cannot wait is left out.
inline constexpr int kJournalLockWaitMs = 200;

/// Opens the scales folder `folder` and takes its flock, shared or `exclusive`, waiting at most
/// `waitMs`: the descriptor that holds it (closing it drops the lock), else -1 with `why` naming
/// the folder and the cause ("FOLDER: Permission denied", "FOLDER: another process holds its
/// lock (waited 10 s): process 1234 (flock) of user joe; let it end its step, ...", "FOLDER:
/// stopped by SIGTERM while waiting for its lock, which ... holds").
int LockFolder(const std::string& folder, bool exclusive, std::string& why, int waitMs = kLockWaitSeconds * 1000);

class TScaleLock {
public:
    /// Locks the scale of `address`; see above for when Held() is false.
    TScaleLock(const std::string& address, bool exclusive, int waitMs = kLockWaitSeconds * 1000);
    ~TScaleLock();
    TScaleLock(const TScaleLock&) = delete;
    TScaleLock& operator=(const TScaleLock&) = delete;

    bool Held() const { return FFd >= 0; }
    /// Why the lock is not held although the scale has a file ("" when held or no scale).
    const std::string& Fault() const { return FFault; }
    /// The scale's file as it was when the lock was taken, its link not followed (valid while
    /// Held()).
    const struct stat& ScaleStat() const { return FStat; }

private:
    void Take(int waitMs);

    std::string FAddress;
    bool FExclusive = false;
    int FFd = -1;
    struct stat FStat {};
    std::string FFault;
};

/// Opens the side file `path` of a scale with `flags` (O_CREAT makes it mode 0644), never
/// through a symbolic link and never waiting: the descriptor of a regular file with one name,
/// else -1 (errno kept, ENOENT for a missing file) with `why` naming the file and what it is or
/// the system's error.
int OpenSideFile(const std::string& path, int flags, std::string& why);

/// What a scale's file or side file is when it is not a regular file with one name (`st`, its
/// link not followed), "" when it is one.
std::string NotOneFileText(const struct stat& st);
/// What `file`, read from a scale's address, holds when it is no scale of `kind` (any kind when
/// empty), "" when it is one: a "[scale]" section naming its kind.
std::string NoScaleText(const TScaleFile& file, const std::string& kind);

/// The first line of a record of changes: "kind=" and the kind of the scale it belongs to, so
/// that it is never read into a file of another kind put at the scale's name.
inline const std::string kRecordKindKey = "kind=";

/// The scales folder's file that lists the scale kinds whose vendor component is not registered
/// (ScaleSim_components.cpp); no scale may take its name.
inline constexpr const char* kComponentsFile = ".unregistered";

/// Replaces the file `name` in `folder` with `text` in one step (TFileReplacement: the file keeps
/// its permissions); false (and nothing changed) when that fails. In place with only the
/// folder's sync failed counts as written.
[[nodiscard]] bool ReplaceFolderFile(const std::string& folder, const std::string& name, const std::string& text);

/// SaveScaleTextLocked's refusal of what is at the scale's address: not the scale (what() names
/// the file and what it is). The file there stays as it was.
class ENotTheScale : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// LoadScale and SaveScaleText for a caller that holds the scale's lock. LoadScaleLocked's `why`
/// names the file that could not be read or is no scale of `kind` (any kind when empty; "" when
/// there is no scale). SaveScaleTextLocked replaces only the scale: `read`, when given, is the
/// scale file the caller read under the same lock (a fold), and only that file is replaced;
/// without it the file there is read first and refused when it holds no scale. The new file
/// takes the name by exchanging places with what is there (TFileReplacement::CommitIf), so a
/// file put there at the last moment (another kind, another owner's, a FIFO, a link) is put
/// back, not replaced. A refusal throws ENotTheScale, any other failure std::runtime_error.
bool LoadScaleLocked(const std::string& address, const std::string& kind, TScaleFile& out, std::string& why);
void SaveScaleTextLocked(const std::string& address, const std::string& text, const struct stat* read);

}  // namespace ScaleSim
