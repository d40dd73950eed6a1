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
// for one step at a time, never while a device waits.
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
// - the folder cannot be opened (a folder the process may search but not read) or flock fails:
//   Fault() names the folder and why. A reader then reads without the lock (LoadScale); a
//   writer refuses.

#include <string>

#include <sys/stat.h>

#include "platform/devices/ScaleSim.h"

namespace ScaleSim {

class TScaleLock {
public:
    /// Locks the scale of `address`; see above for when Held() is false.
    TScaleLock(const std::string& address, bool exclusive);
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
    void Take();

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

/// The scales folder's file that lists the scale kinds whose vendor component is not registered
/// (ScaleSim_components.cpp); no scale may take its name.
inline constexpr const char* kComponentsFile = ".unregistered";

/// Replaces the file `name` in `folder` with `text` in one step (TFileReplacement: the file keeps
/// its permissions); false (and nothing changed) when that fails. In place with only the
/// folder's sync failed counts as written.
[[nodiscard]] bool ReplaceFolderFile(const std::string& folder, const std::string& name, const std::string& text);

/// LoadScale and SaveScaleText for a caller that holds the scale's lock. LoadScaleLocked's `why`
/// names the file that could not be read or is no scale of `kind` (any kind when empty; "" when
/// there is no scale). SaveScaleTextLocked refuses (throws) to replace a file at the address that
/// is not a regular file with one name; `checkScale` also reads it first, refusing one that
/// holds no scale (a fold has just read it under the same lock).
bool LoadScaleLocked(const std::string& address, const std::string& kind, TScaleFile& out, std::string& why);
void SaveScaleTextLocked(const std::string& address, const std::string& text, bool checkScale);

}  // namespace ScaleSim
