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
// one. Only a removal of the scale unlinks the lock file, while holding it; a lock taken on a
// file unlinked meanwhile is dropped and taken again.

#include <string>

#include <sys/stat.h>

#include "platform/devices/ScaleSim.h"

namespace ScaleSim {

class TScaleLock {
public:
    /// Locks the scale of `address` (making its lock file when missing); Held() is false when
    /// the scale has no file (or the address is invalid).
    TScaleLock(const std::string& address, bool exclusive);
    ~TScaleLock();
    TScaleLock(const TScaleLock&) = delete;
    TScaleLock& operator=(const TScaleLock&) = delete;

    bool Held() const { return FFd >= 0; }
    /// The scale file as it was when the lock was taken (valid while Held()).
    const struct stat& ScaleStat() const { return FStat; }

private:
    int FFd = -1;
    struct stat FStat {};
};

/// The scales folder's file that lists the scale kinds whose vendor component is not registered
/// (ScaleSim_components.cpp); no scale may take its name.
inline constexpr const char* kComponentsFile = ".unregistered";

/// Replaces the file `name` in `folder` with `text` in one step (TFileReplacement: the file keeps
/// its permissions); false (and nothing changed) when that fails. In place with only the
/// folder's sync failed counts as written.
[[nodiscard]] bool ReplaceFolderFile(const std::string& folder, const std::string& name, const std::string& text);

/// LoadScale and SaveScaleText for a caller that holds the scale's lock.
bool LoadScaleLocked(const std::string& address, TScaleFile& out);
void SaveScaleTextLocked(const std::string& address, const std::string& text);

}  // namespace ScaleSim
