#pragma once
// What the simulated scale's files and its links share: the lock on a scale and the reads and
// writes done while it is held.
//
// Every step that changes a scale's files takes the lock exclusively: a link appending a record,
// a link folding the record into the scale file, a save, a removal. Reading the scale file with
// its record takes it shared, so a reader never sees a scale file next to a record already
// folded into it. The lock is an flock on "<address>.lock" beside the scale file, a file that no
// save replaces: a fold holds it from the rename of the new scale file until the record it took
// in is removed, so a link that locks after the fold appends to a new record, never to the old
// one. A removal of the scale unlinks the lock file while holding it; a lock taken on a file
// unlinked meanwhile is dropped and taken again.
//
// The side files (lock, record, journal) are opened without following a symbolic link and
// without waiting, and used only when they are regular files (OpenSideFile): a link there must
// not send a write elsewhere, nor a FIFO hold a call.
//
// The lock is not held (Held() false) when:
// - the address is invalid or the scale has no file: Fault() is empty, there is no scale;
// - the lock file is not a regular file (a link, a folder, a FIFO, a device), cannot be created
//   (a folder the process may not write) or opened (another user's file it may not read), or
//   flock fails: Fault() names the file and why. A reader then reads without the lock
//   (LoadScale); a writer refuses;
// - the lock file was removed or replaced by hand while held (the process still holds the file
//   it locked, but a newcomer makes and locks a new one): Recheck, which every write asks
//   before it writes, finds it out and takes the lock again, and what was read is read again.
//   A removal between that check and the write it guards goes unseen.

#include <string>

#include <sys/stat.h>

#include "platform/devices/ScaleSim.h"

namespace ScaleSim {

class TScaleLock {
public:
    /// Locks the scale of `address` (making its lock file when missing); see above for when
    /// Held() is false.
    TScaleLock(const std::string& address, bool exclusive);
    ~TScaleLock();
    TScaleLock(const TScaleLock&) = delete;
    TScaleLock& operator=(const TScaleLock&) = delete;

    bool Held() const { return FFd >= 0; }
    /// Why the lock is not held although the scale has a file ("" when held or no scale).
    const std::string& Fault() const { return FFault; }
    /// True when the lock file's name still names the file locked (or nothing is held). Else
    /// takes the lock again, waiting for whoever holds the new file, and false: what was read
    /// under the old lock must be read again (Held() tells whether the new one was taken).
    bool Recheck();
    /// The scale file as it was when the lock was taken (valid while Held()).
    const struct stat& ScaleStat() const { return FStat; }

private:
    void Take();

    std::string FAddress;
    bool FExclusive = false;
    int FFd = -1;
    struct stat FStat {};
    std::string FFault;
};

/// Opens the side file `path` of a scale with `flags` (O_CREAT makes it mode 0644), never
/// through a symbolic link and never waiting: the descriptor of a regular file, else -1 (errno
/// kept, ENOENT for a missing file) with `why` naming the file and what it is or the system's
/// error.
int OpenSideFile(const std::string& path, int flags, std::string& why);

/// The scales folder's file that lists the scale kinds whose vendor component is not registered
/// (ScaleSim_components.cpp); no scale may take its name.
inline constexpr const char* kComponentsFile = ".unregistered";

/// Replaces the file `name` in `folder` with `text` in one step (TFileReplacement: the file keeps
/// its permissions); false (and nothing changed) when that fails. In place with only the
/// folder's sync failed counts as written.
[[nodiscard]] bool ReplaceFolderFile(const std::string& folder, const std::string& name, const std::string& text);

/// LoadScale and SaveScaleText for a caller that holds the scale's lock. LoadScaleLocked's `why`
/// names the file that could not be read ("" when there is no scale).
bool LoadScaleLocked(const std::string& address, TScaleFile& out, std::string& why);
void SaveScaleTextLocked(const std::string& address, const std::string& text);

}  // namespace ScaleSim
