#include "platform/rtl/RtlFiles.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlText.h"

namespace {

bool StatOs(std::string_view name, struct stat& st)
{
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    return ::stat(ToOsPath(name).c_str(), &st) == 0;
}

// Index of the last "/" or npos.
size_t LastDelim(std::string_view name) { return name.rfind(PathDelim); }

// Index of the extension's dot inside the name part, or npos.
size_t ExtDot(std::string_view name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return dot;
    const size_t delim = LastDelim(name);
    if (delim != std::string_view::npos && delim > dot)
        return std::string_view::npos;
    return dot;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Closes a descriptor, keeping the errno of an earlier failure.
void CloseKeepErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

} // namespace

AnsiString NormalizePath(std::string_view path)
{
    AnsiString out(path);
    for (char& c : out)
        if (c == '\\')
            c = PathDelim;
    return out;
}

bool IsSystemName(std::string_view name) { return name.find('\0') == std::string_view::npos; }

std::string ToOsPath(std::string_view name)
{
    if (!IsSystemName(name)) {
        const std::string_view shown = name.substr(0, name.find('\0'));
        throw EInOutError("File name holds a NUL character: \"" + AnsiString(shown) + "\\0...\"");
    }
    return Cp1250ToUtf8(name);
}

AnsiString FromOsPath(std::string_view osName) { return Utf8ToCp1250(osName); }

bool TryFromOsText(std::string_view osText, AnsiString& text)
{
    // A system text holds no NUL, so NUL marks what did not convert.
    text = Utf8ToCp1250(osText, '\0');
    bool whole = true;
    for (char& c : text)
        if (c == '\0') {
            c = '?';
            whole = false;
        }
    return whole;
}

// --- queries ----------------------------------------------------------------------------------

bool FileExists(std::string_view name)
{
    struct stat st;
    return StatOs(name, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view name)
{
    struct stat st;
    return StatOs(name, st) && S_ISDIR(st.st_mode);
}

int64_t GetFileSize(std::string_view name)
{
    struct stat st;
    if (!StatOs(name, st))
        return -1;
    return int64_t(st.st_size);
}

bool FileAge(std::string_view name, TDateTime& dateTime)
{
    struct stat st;
    if (!StatOs(name, st) || S_ISDIR(st.st_mode))
        return false;
    const time_t t = st.st_mtim.tv_sec;
    struct tm local {};
    if (!::localtime_r(&t, &local))
        return false;
    // Local wall-clock time counted from the epoch, then moved to 1899-12-30 (25569 days earlier).
    const double localSeconds = double(t) + double(local.tm_gmtoff) + st.st_mtim.tv_nsec / 1e9;
    dateTime = localSeconds / 86400.0 + 25569.0;
    return true;
}

int FileAge(std::string_view name)
{
    struct stat st;
    if (!StatOs(name, st) || S_ISDIR(st.st_mode))
        return -1;
    const time_t t = st.st_mtim.tv_sec;
    struct tm lt {};
    if (!::localtime_r(&t, &lt) || lt.tm_year < 80)
        return -1;
    const unsigned date = unsigned(lt.tm_year - 80) << 9 | unsigned(lt.tm_mon + 1) << 5 | unsigned(lt.tm_mday);
    const unsigned time = unsigned(lt.tm_hour) << 11 | unsigned(lt.tm_min) << 5 | unsigned(lt.tm_sec / 2);
    return int(date << 16 | time);
}

AnsiString NotRegularFileText(unsigned mode)
{
    if (S_ISREG(mode))
        return AnsiString();
    if (S_ISDIR(mode))
        return "It is a folder, not a file.";
    if (S_ISFIFO(mode))
        return "It is a FIFO, not a regular file.";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "It is a device, not a regular file.";
    if (S_ISSOCK(mode))
        return "It is a socket, not a regular file.";
    if (S_ISLNK(mode))
        return "It is a symbolic link, not a regular file.";
    return "It is not a regular file.";
}

int OpenInputFile(std::string_view name, AnsiString& error)
{
    error.clear();
    const int fd = name.empty() ? (errno = ENOENT, -1)
                                : ::open(ToOsPath(name).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = std::generic_category().message(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    error = NotRegularFileText(st.st_mode);
    if (!error.empty()) {
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag goes so that none is ever short.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// --- changes ----------------------------------------------------------------------------------

bool CreateDir(std::string_view dir)
{
    if (dir.empty()) {
        errno = ENOENT;
        return false;
    }
    return ::mkdir(ToOsPath(dir).c_str(), 0777) == 0;
}

bool ForceDirectories(std::string_view dir) { return ForceDirectoriesOs(ToOsPath(dir)); }

bool ForceDirectoriesOs(const std::string& osDir)
{
    // "/" is the same byte in both forms, so the cp1250 helpers split an OS name too.
    const std::string path = ExcludeTrailingPathDelimiter(osDir);
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    const std::string parent = ExtractFileDir(path);
    if (!parent.empty() && parent != path && !ForceDirectoriesOs(parent))
        return false;
    // Another process may create the same folder meanwhile.
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveDir(std::string_view dir)
{
    if (dir.empty()) {
        errno = ENOENT;
        return false;
    }
    return ::rmdir(ToOsPath(dir).c_str()) == 0;
}

bool DeleteFile(std::string_view name)
{
    if (DirectoryExists(name)) {
        errno = EISDIR;
        return false;
    }
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    return ::unlink(ToOsPath(name).c_str()) == 0;
}

bool RenameFile(std::string_view oldName, std::string_view newName)
{
    if (oldName.empty() || newName.empty()) {
        errno = ENOENT;
        return false;
    }
    return ::rename(ToOsPath(oldName).c_str(), ToOsPath(newName).c_str()) == 0;
}

TReplaceResult ReplaceFile(std::string_view name, std::string_view bytes, bool dropOld)
{
    if (name.empty()) {
        errno = ENOENT;
        return TReplaceResult::Failed;
    }
    return ReplaceFileOs(ToOsPath(name), bytes, dropOld);
}

TReplaceResult ReplaceFileOs(const std::string& osName, std::string_view bytes, bool dropOld)
{
    TFileReplacement file(osName);
    const TReplaceResult result = file.Open() && file.Write(bytes) ? file.Commit() : TReplaceResult::Failed;
    if (result != TReplaceResult::Failed)
        return result;
    // Only an old regular file is dropped: a link to a folder, a FIFO or a device stays as it
    // was, and the refusal is the error.
    const int saved = errno;
    struct stat st;
    if (dropOld && ::lstat(file.Target().c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(osName.c_str());
    errno = saved;
    return TReplaceResult::Failed;
}

// --- replacing a file -------------------------------------------------------------------------

bool NamesFile(const std::string& osName, int fd)
{
    struct stat byName, byHandle;
    return ::stat(osName.c_str(), &byName) == 0 && ::fstat(fd, &byHandle) == 0 && byName.st_dev == byHandle.st_dev
           && byName.st_ino == byHandle.st_ino;
}

namespace {

// The file a symbolic link at `osName` names (the link stays a link to it), else `osName`. A
// chain of links is followed link by link, so that a dangling one still names its target; a
// chain that never ends (a loop) answers a link, which the replacement refuses.
std::string FollowLinks(const std::string& osName)
{
    std::string name = osName;
    struct stat st;
    for (int depth = 0; depth < 40; ++depth) {
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return name;
        std::string link(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(name.c_str(), link.data(), link.size());
        if (n <= 0 || size_t(n) >= link.size())
            return name;
        link.resize(size_t(n));
        if (link.front() == '/')
            name = link;
        else
            name = ExtractFilePath(name) + link;
    }
    return name;
}

// Whether the file at `osTarget` (links already followed) may be replaced: a regular file, or
// nothing yet (`exists` false). A folder (EISDIR), a link left over (ELOOP: a loop) and a FIFO,
// device or socket (EPERM) are refused: replacing one would turn a node outside the folder into a
// regular file.
bool CheckTarget(const std::string& osTarget, struct stat& st, bool& exists)
{
    exists = ::lstat(osTarget.c_str(), &st) == 0;
    if (!exists)
        return errno == ENOENT;
    if (S_ISREG(st.st_mode))
        return true;
    errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : EPERM;
    return false;
}

// The folder of `osName` for opening it: "." for a bare name.
std::string FolderOf(const std::string& osName)
{
    const std::string dir = ExtractFileDir(osName);
    return dir.empty() ? std::string(".") : dir;
}

bool SyncFolder(const std::string& osFolder)
{
    const int fd = ::open(osFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A file system that cannot sync a folder (EINVAL) keeps its names as it can.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    CloseKeepErrno(fd);
    return ok;
}

// The first 16 hex digits of this machine's boot id: the same for every process under this
// kernel (in any container), another on another machine or after a restart. "" when unknown.
const std::string& BootId()
{
    static const std::string id = [] {
        std::string hex;
        const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return hex;
        char buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        for (ssize_t i = 0; i < n && hex.size() < 16; ++i)
            if (std::isxdigit(static_cast<unsigned char>(buf[i])))
                hex += char(std::tolower(static_cast<unsigned char>(buf[i])));
        return hex.size() == 16 ? hex : std::string();
    }();
    return id;
}

// Splits a name TemporaryNameBeside gives ("<file>.tmp-<boot id>-<pid>-<n>") into its boot id and
// process id; false for any other name.
bool ParseTemporaryName(std::string_view name, std::string_view& bootId, long& pid)
{
    const size_t at = name.rfind(".tmp-");
    if (at == std::string_view::npos || at == 0)
        return false;
    std::string_view rest = name.substr(at + 5);
    if (rest.size() < 17 || rest[16] != '-')
        return false;
    bootId = rest.substr(0, 16);
    for (const char c : bootId)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    rest.remove_prefix(17);
    const size_t mark = rest.find('-');
    if (mark == 0 || mark == std::string_view::npos || mark + 1 == rest.size() || mark > 9)
        return false;
    for (size_t i = 0; i < rest.size(); ++i)
        if (i != mark && (rest[i] < '0' || rest[i] > '9'))
            return false;
    pid = std::stol(std::string(rest.substr(0, mark)));
    return true;
}

// Takes the lock a writer holds on its new file for as long as it writes, without waiting, and
// makes sure the name still names that file: a remover that found the file unlocked before the
// lock was taken may have removed it. False (errno EWOULDBLOCK or ENOENT) when the file is held by
// another open of it or its name was lost: the caller gives it up for another name, so that a
// reader who opened the new file and locked it cannot hold the writer. A file system without locks
// leaves the file unlocked: a remover then cannot take the lock either, and leaves it.
bool ClaimNewFile(int fd, const std::string& osName)
{
    int locked;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno == EWOULDBLOCK)
        return false;
    if (NamesFile(osName, fd))
        return true;
    errno = ENOENT;
    return false;
}

// Removes the new file `osName` that ClaimNewFile gave up, when the name still names it (a
// remover may have taken it meanwhile).
void DropNewFile(int fd, const std::string& osName)
{
    if (NamesFile(osName, fd))
        ::unlink(osName.c_str());
}

std::mutex WarningsLock;
std::vector<TFileWarning> Warnings;

void Warn(TFileWarning::TKind kind, const std::string& osName, int error)
{
    const std::lock_guard<std::mutex> hold(WarningsLock);
    if (Warnings.size() < 64)
        Warnings.push_back({kind, osName, error});
}

// Gives the new file the old one's owner and group where the process may (root may give any; a
// user may give a group of its own), then the old one's permissions (a change of owner clears the
// set-id bits). An owner or group that stays another is recorded as a warning: the new file may
// then be closed to whoever could read the old one.
bool TakeOwnerAndMode(int fd, const struct stat& old, const std::string& osTarget)
{
    struct stat now;
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)
        && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (now.st_uid != old.st_uid)
            Warn(TFileWarning::OwnerNotKept, osTarget, errno);
        if (now.st_gid != old.st_gid && ::fchown(fd, uid_t(-1), old.st_gid) != 0)
            Warn(TFileWarning::GroupNotKept, osTarget, errno);
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// Removes the stale new files (see RemoveStaleTemporaries) in `folder` whose target's name
// `isTarget` accepts.
template <class TIsTarget>
int RemoveStale(const std::string& folder, TIsTarget isTarget)
{
    // Without this machine's boot id nothing is provably its own.
    if (BootId().empty())
        return 0;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry = e->d_name;
        std::string_view bootId;
        long pid = 0;
        // Another machine's file, or one from before a restart, may be anyone's: it stays.
        if (!ParseTemporaryName(entry, bootId, pid) || bootId != BootId() || !isTarget(entry.substr(0, entry.rfind(".tmp-"))))
            continue;
        const std::string path = folder + "/" + std::string(entry);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A writer holds the lock while it writes, whatever pid namespace it runs in; a file
        // whose lock is free was left by a writer that is gone. The name is checked again under
        // the lock, so that a file put in its place meanwhile stays.
        struct stat byHandle, byName;
        if (::fstat(fd, &byHandle) == 0 && S_ISREG(byHandle.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat(path.c_str(), &byName) == 0 && byName.st_dev == byHandle.st_dev
            && byName.st_ino == byHandle.st_ino && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(d);
    return removed;
}

} // namespace

bool IsTemporaryName(std::string_view name, long* pid)
{
    std::string_view bootId;
    long id = 0;
    if (!ParseTemporaryName(name, bootId, id))
        return false;
    if (pid)
        *pid = id;
    return true;
}

int RemoveStaleTemporaries(const std::string& osName)
{
    const std::string name = ExtractFileName(osName);
    return RemoveStale(FolderOf(osName), [&](std::string_view target) { return target == name; });
}

int RemoveStaleTemporariesOf(const std::string& osFolder, std::string_view prefix, std::string_view suffix)
{
    return RemoveStale(osFolder.empty() ? std::string(".") : osFolder, [&](std::string_view target) {
        return target.size() >= prefix.size() + suffix.size() && target.starts_with(prefix) && target.ends_with(suffix);
    });
}

std::vector<TFileWarning> TakeFileWarnings()
{
    const std::lock_guard<std::mutex> hold(WarningsLock);
    return std::exchange(Warnings, {});
}

TFileReplacement::TFileReplacement(const std::string& osName, unsigned newMode)
    : FTarget(FollowLinks(osName)), FNewMode(newMode)
{
}

TFileReplacement::~TFileReplacement() { Abandon(); }

bool TFileReplacement::Open()
{
    Abandon();
    FWriteError = 0;
    if (FTarget.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat old;
    bool exists = false;
    if (!CheckTarget(FTarget, old, exists))
        return false;
    RemoveStaleTemporaries(FTarget);
    // Created with the old file's permissions (less the umask, which only narrows them), so that
    // the new file is never readable by more users than the old one.
    const mode_t mode = exists ? old.st_mode & 0777 : FNewMode & 0777;
    for (int attempt = 0; FHandle < 0 && attempt < 100; ++attempt) {
        FTemp = TemporaryNameBeside(FTarget);
        FHandle = ::open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (FHandle < 0 && errno != EEXIST)
            break;
        if (FHandle >= 0 && !ClaimNewFile(FHandle, FTemp)) {
            const int saved = errno;
            DropNewFile(FHandle, FTemp);
            ::close(FHandle);
            FHandle = -1;
            errno = saved;
        }
    }
    if (FHandle < 0) {
        FTemp.clear();
        return false;
    }
    if (exists && !TakeOwnerAndMode(FHandle, old, FTarget)) {
        const int saved = errno;
        Abandon();
        errno = saved;
        return false;
    }
    return true;
}

bool TFileReplacement::Write(std::string_view bytes)
{
    if (FHandle < 0) {
        errno = EBADF;
        return false;
    }
    if (FWriteError != 0) {
        errno = FWriteError;
        return false;
    }
    if (WriteAll(FHandle, bytes.data(), bytes.size()))
        return true;
    FWriteError = errno;
    return false;
}

TReplaceResult TFileReplacement::Commit() { return Place(nullptr); }

TReplaceResult TFileReplacement::CommitIf(const std::function<bool(const struct stat*)>& isTarget)
{
    return Place(&isTarget);
}

bool TFileReplacement::Exchange(const std::function<bool(const struct stat*)>& isTarget)
{
    // Three rounds at most: a file made at the name between a look that found none and the
    // rename that puts the new file there is taken out and shown in the next round.
    for (int round = 0; round < 3; ++round) {
        if (::renameat2(AT_FDCWD, FTemp.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat taken;
            if (::lstat(FTemp.c_str(), &taken) == 0 && isTarget(&taken)) {
                // The old file now has the new file's name: it goes.
                ::unlink(FTemp.c_str());
                return true;
            }
            // Not the file looked at: it goes back. Should that fail, it is left under the new
            // file's name rather than removed.
            if (::renameat2(AT_FDCWD, FTemp.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_EXCHANGE) != 0)
                FTemp.clear();
            errno = ESTALE;
            return false;
        }
        struct stat now;
        if (errno == ENOENT && ::lstat(FTarget.c_str(), &now) != 0) {
            if (!isTarget(nullptr)) {
                errno = ESTALE;
                return false;
            }
            if (::renameat2(AT_FDCWD, FTemp.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_NOREPLACE) == 0)
                return true;
            if (errno == EEXIST)
                continue;
        }
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the exchange: the target is looked at just before the rename.
        const bool there = ::lstat(FTarget.c_str(), &now) == 0;
        if (!there && errno != ENOENT)
            return false;
        if (!isTarget(there ? &now : nullptr)) {
            errno = ESTALE;
            return false;
        }
        bool exists = false;
        return CheckTarget(FTarget, now, exists) && ::rename(FTemp.c_str(), FTarget.c_str()) == 0;
    }
    errno = EEXIST;
    return false;
}

TReplaceResult TFileReplacement::Place(const std::function<bool(const struct stat*)>* isTarget)
{
    if (FHandle < 0) {
        errno = EBADF;
        return TReplaceResult::Failed;
    }
    // The target is looked at again: a FIFO or a folder put there since Open is not replaced.
    // The new file stays open (and locked) until it has its place, so that no other process
    // takes it for one left behind.
    struct stat old;
    bool exists = false;
    if (FWriteError != 0 || ::fsync(FHandle) != 0
        || (isTarget ? !Exchange(*isTarget)
                     : !CheckTarget(FTarget, old, exists) || ::rename(FTemp.c_str(), FTarget.c_str()) != 0)) {
        const int saved = FWriteError != 0 ? FWriteError : errno;
        Abandon();
        errno = saved;
        return TReplaceResult::Failed;
    }
    FTemp.clear();
    const int fd = FHandle;
    FHandle = -1;
    // The contents were synced: a late close error still means the new file may not be whole.
    // The first failure is the one told.
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    if (!SyncFolder(FolderOf(FTarget)) || !closed) {
        const int error = closed ? errno : closeError;
        Warn(TFileWarning::NotSynced, FTarget, error);
        errno = error;
        return TReplaceResult::Placed;
    }
    return TReplaceResult::Done;
}

void TFileReplacement::Abandon() noexcept
{
    const int saved = errno;
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
    if (!FTemp.empty()) {
        ::unlink(FTemp.c_str());
        FTemp.clear();
    }
    errno = saved;
}

std::string TemporaryNameBeside(std::string_view name)
{
    static std::atomic<unsigned> serial{0};
    const std::string& boot = BootId();
    return std::string(name) + ".tmp-" + (boot.empty() ? std::string(16, '0') : boot) + "-"
           + std::to_string(::getpid()) + "-" + std::to_string(serial++);
}

bool CopyFile(std::string_view src, std::string_view dst, bool failIfExists)
{
    if (src.empty() || dst.empty()) {
        errno = ENOENT;
        return false;
    }
    const int in = ::open(ToOsPath(src).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            errno = EISDIR;
        CloseKeepErrno(in);
        return false;
    }
    const std::string osDst = ToOsPath(dst);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    const int out = ::open(osDst.c_str(), flags, st.st_mode & 0777);
    if (out < 0) {
        CloseKeepErrno(in);
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buffer.data(), size_t(n))) {
            ok = false;
            break;
        }
    }
    CloseKeepErrno(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok) {
        const int saved = errno;
        ::unlink(osDst.c_str());
        errno = saved;
    }
    return ok;
}

// --- names ------------------------------------------------------------------------------------

AnsiString ExtractFilePath(std::string_view name)
{
    const size_t delim = LastDelim(name);
    return delim == std::string_view::npos ? AnsiString() : AnsiString(name.substr(0, delim + 1));
}

AnsiString ExtractFileDir(std::string_view name)
{
    size_t delim = LastDelim(name);
    if (delim == std::string_view::npos)
        return AnsiString();
    // Keep the root's "/" and a doubled delimiter's first half.
    if (delim > 0 && name[delim - 1] != PathDelim)
        return AnsiString(name.substr(0, delim));
    return AnsiString(name.substr(0, delim + 1));
}

AnsiString ExtractFileName(std::string_view name)
{
    const size_t delim = LastDelim(name);
    return AnsiString(delim == std::string_view::npos ? name : name.substr(delim + 1));
}

AnsiString ExtractFileExt(std::string_view name)
{
    const size_t dot = ExtDot(name);
    return dot == std::string_view::npos ? AnsiString() : AnsiString(name.substr(dot));
}

AnsiString ChangeFileExt(std::string_view name, std::string_view ext)
{
    const size_t dot = ExtDot(name);
    AnsiString out(dot == std::string_view::npos ? name : name.substr(0, dot));
    out += ext;
    return out;
}

AnsiString IncludeTrailingPathDelimiter(std::string_view path)
{
    AnsiString out(path);
    if (!out.empty() && out.back() != PathDelim)
        out += PathDelim;
    return out;
}

AnsiString ExcludeTrailingPathDelimiter(std::string_view path)
{
    AnsiString out(path);
    while (out.size() > 1 && out.back() == PathDelim)
        out.pop_back();
    return out;
}

// --- temporary files --------------------------------------------------------------------------

AnsiString GetTempDir()
{
    const char* env = std::getenv("TMPDIR");
    AnsiString dir;
    // A folder without a cp1250 name could not be reached through the file calls.
    if (!env || !*env || !TryFromOsText(env, dir))
        dir = "/tmp";
    return IncludeTrailingPathDelimiter(dir);
}

AnsiString CreateTempFile(std::string_view dir, std::string_view prefix)
{
    AnsiString name = dir.empty() ? GetTempDir() : IncludeTrailingPathDelimiter(dir);
    name += prefix;
    name += "XXXXXX";
    std::string os = ToOsPath(name);
    const int fd = ::mkostemp(os.data(), O_CLOEXEC);
    if (fd < 0)
        return AnsiString();
    ::close(fd);
    return FromOsPath(os);
}
