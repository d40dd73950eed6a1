#include "platform/devices/ScaleSim.h"
#include "platform/devices/ScaleSim_p.h"
#include "platform/rtl/RtlFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ScaleSim {

std::string ScalesFolder()
{
    if (const char* dir = std::getenv("TAVREL_SCALES"); dir && *dir)
        return dir;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::string(state) + "/tavrel/scales";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state/tavrel/scales";
}

bool IsValidAddress(const std::string& address)
{
    if (address.empty() || address.size() > 200 || address == "." || address == ".." || address == kComponentsFile)
        return false;
    if (address.ends_with(".journal") || address.ends_with(".changes") || address.ends_with(".lock")
        || IsTemporaryName(address))
        return false;
    return address.find_first_of(std::string("/\\\r\n\0", 5)) == std::string::npos;
}

std::string ScaleFilePath(const std::string& address)
{
    return IsValidAddress(address) ? ScalesFolder() + "/" + address : std::string();
}

std::string JournalFilePath(const std::string& address)
{
    return IsValidAddress(address) ? ScalesFolder() + "/" + address + ".journal" : std::string();
}

std::string ChangesFilePath(const std::string& address)
{
    return IsValidAddress(address) ? ScalesFolder() + "/" + address + ".changes" : std::string();
}

std::string LockFilePath(const std::string& address)
{
    return IsValidAddress(address) ? ScalesFolder() + "/" + address + ".lock" : std::string();
}

// --- sections ---

std::string TSection::Get(const std::string& key, const std::string& def) const
{
    for (const auto& [k, v] : values)
        if (k == key)
            return v;
    return def;
}

long long TSection::GetInt(const std::string& key, long long def) const
{
    const std::string v = Get(key);
    if (v.empty())
        return def;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    return (errno == 0 && end && *end == '\0') ? n : def;
}

bool TSection::Has(const std::string& key) const
{
    return std::any_of(values.begin(), values.end(), [&](const auto& kv) { return kv.first == key; });
}

void TSection::Set(const std::string& key, const std::string& value)
{
    for (auto& kv : values)
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    values.emplace_back(key, value);
}

void TSection::Remove(const std::string& key)
{
    values.erase(std::remove_if(values.begin(), values.end(), [&](const auto& kv) { return kv.first == key; }),
                 values.end());
}

void TSection::AppendLines(std::string& out) const
{
    for (const auto& [k, v] : values)
        out.append(k).append("=").append(v).append("\n");
}

TSection* TScaleFile::Find(const std::string& name)
{
    for (auto& s : sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

const TSection* TScaleFile::Find(const std::string& name) const
{
    for (const auto& s : sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

TSection& TScaleFile::Section(const std::string& name)
{
    if (TSection* s = Find(name))
        return *s;
    sections.push_back(TSection{name, {}});
    return sections.back();
}

void TScaleFile::Remove(const std::string& name)
{
    sections.erase(std::remove_if(sections.begin(), sections.end(), [&](const TSection& s) { return s.name == name; }),
                   sections.end());
}

TScaleFile TScaleFile::Parse(const std::string& text)
{
    TScaleFile file;
    TSection* current = nullptr;
    // A file saved by an editor that marks UTF-8 (Notepad) starts with a byte-order mark.
    std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            file.sections.push_back(TSection{line.substr(1, line.size() - 2), {}});
            current = &file.sections.back();
            continue;
        }
        if (!current) {
            file.sections.push_back(TSection{});
            current = &file.sections.back();
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            current->values.emplace_back(line, "");
        else
            current->values.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return file;
}

std::string TScaleFile::Format() const
{
    std::string out;
    for (const auto& s : sections) {
        if (!s.name.empty() || &s != &sections.front())
            out.append("[").append(s.name).append("]\n");
        s.AppendLines(out);
    }
    return out;
}

std::string EscapeValue(const std::string& value)
{
    std::string out;
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string UnescapeValue(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            out += n == 'r' ? '\r' : n == 'n' ? '\n' : n;
        } else {
            out += value[i];
        }
    }
    return out;
}

// --- files ---

bool ScaleExists(const std::string& address)
{
    const std::string path = ScaleFilePath(address);
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

namespace {
const char* const kSecondNameText = "It has more than one name (a hard link).";
}  // namespace

std::string NotOneFileText(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return NotRegularFileText(st.st_mode);
    // A second name of a file elsewhere: what is done to it would be done to that file.
    return st.st_nlink > 1 ? kSecondNameText : "";
}

namespace {
// The encoding of a text of 16- or 32-bit units (by its byte-order mark, or a NUL byte beside
// every character of its first line), "" for a text of bytes.
std::string WideEncodingOf(const std::string& text)
{
    const auto starts = [&](const char* mark, std::size_t n) { return text.compare(0, n, mark, n) == 0; };
    if (starts("\xFF\xFE\0\0", 4))
        return "UTF-32 (little-endian)";
    if (starts("\0\0\xFE\xFF", 4))
        return "UTF-32 (big-endian)";
    if (starts("\xFF\xFE", 2))
        return "UTF-16 (little-endian)";
    if (starts("\xFE\xFF", 2))
        return "UTF-16 (big-endian)";
    if (text.size() < 4)
        return {};
    const auto nul = [&](std::size_t i) { return text[i] == '\0'; };
    if (!nul(0) && nul(1) && nul(2) && nul(3))
        return "UTF-32 (little-endian)";
    if (nul(0) && nul(1) && nul(2) && !nul(3))
        return "UTF-32 (big-endian)";
    if (!nul(0) && nul(1) && !nul(2) && nul(3))
        return "UTF-16 (little-endian)";
    if (nul(0) && !nul(1) && nul(2) && !nul(3))
        return "UTF-16 (big-endian)";
    return {};
}

// The kind a record of changes names in its first line ("kind=elzab"), "" for a record of an
// earlier version, which names none.
std::string RecordKindOf(const std::string& changes)
{
    if (!changes.starts_with(kRecordKindKey))
        return {};
    const std::size_t eol = changes.find('\n');
    return eol == std::string::npos ? std::string() : changes.substr(kRecordKindKey.size(), eol - kRecordKindKey.size());
}
}  // namespace

std::string NoScaleText(const TScaleFile& file, const std::string& kind)
{
    const TSection* scale = file.Find("scale");
    const std::string held = scale ? scale->Get("kind") : std::string();
    if (held.empty())
        return "It holds no scale.";
    if (!kind.empty() && held != kind)
        return "It holds a scale of kind " + held + ", not " + kind + ".";
    return {};
}

int OpenSideFile(const std::string& path, int flags, std::string& why)
{
    why.clear();
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd < 0) {
        const int error = errno;
        // A link (ELOOP), a folder (EISDIR) or a FIFO without a reader (ENXIO) is named for what it is.
        const bool there = ::lstat(path.c_str(), &st) == 0;
        if (there && !S_ISREG(st.st_mode))
            why = path + ": " + NotRegularFileText(st.st_mode);
        else if (!there && (flags & O_CREAT))
            why = "cannot create " + path + ": " + std::generic_category().message(error);
        else
            why = path + ": " + std::generic_category().message(error);
        errno = error;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !NotOneFileText(st).empty()) {
        why = path + ": " + NotOneFileText(st);
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

TScaleLock::TScaleLock(const std::string& address, bool exclusive, int waitMs)
    : FAddress(address), FExclusive(exclusive)
{
    if (IsValidAddress(address))
        Take(waitMs);
}

int LockFolder(const std::string& folder, bool exclusive, std::string& why, int waitMs)
{
    why.clear();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = folder + ": " + std::generic_category().message(errno);
        return -1;
    }
    const TLockWait how = LockWithin(fd, exclusive ? LOCK_EX : LOCK_SH, waitMs);
    if (how == TLockWait::Taken)
        return fd;
    if (how == TLockWait::Failed) {
        why = folder + ": " + std::generic_category().message(errno);
    } else {
        // Advice only for keepers that were seen: a process is named only when it holds the lock.
        const TLockHolders holders = FindLockHolders(fd);
        why = folder + ": " + LockWaitText(how, holders, waitMs);
        if (how == TLockWait::Busy && holders.count == 1)
            why += "; let it end its step, or end it if it is stopped or hung, and try again";
        else if (how == TLockWait::Busy && holders.count > 1)
            why += "; let them end their steps, or end those that are stopped or hung, and try again";
    }
    ::close(fd);
    return -1;
}

void TScaleLock::Take(int waitMs)
{
    const std::string path = ScaleFilePath(FAddress), folder = ScalesFolder();
    if (!ScaleExists(FAddress))
        return;
    std::string why;
    const int fd = LockFolder(folder, FExclusive, why, waitMs);
    if (fd < 0) {
        FFault = "cannot lock scale " + FAddress + ": " + why;
        return;
    }
    // A removal of the scale while this waited: there is no scale any more.
    if (::lstat(path.c_str(), &FStat) != 0) {
        FStat = {};
        ::close(fd);
        return;
    }
    FFd = fd;
}

TScaleLock::~TScaleLock()
{
    if (FFd >= 0)
        ::close(FFd);  // drops the lock
}

namespace {

// The whole of the open file `fd`.
bool ReadAll(int fd, std::string& out)
{
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        out.append(buf, std::size_t(n));
    }
}

// The bytes of the scale file and of its record of changes. False with `why` empty when there is
// no scale; with `why` set when the scale is there but a file of it cannot be read. `scaleFd` and
// `changesFd` keep the files read open (-1: none) for a caller that reads without the lock.
bool ReadScaleFiles(const std::string& address, std::string& text, std::string& changes, std::string& why,
                    int& scaleFd, int& changesFd)
{
    why.clear();
    scaleFd = changesFd = -1;
    const std::string path = ScaleFilePath(address);
    scaleFd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (scaleFd < 0 && errno == ELOOP && ::lstat(path.c_str(), &st) == 0) {
        why = path + ": " + NotOneFileText(st);
        return false;
    }
    if (scaleFd < 0 || ::fstat(scaleFd, &st) != 0 || !NotOneFileText(st).empty()) {
        if (scaleFd >= 0 || (errno != ENOENT && !path.empty()))
            why = path + ": " + (scaleFd >= 0 ? NotOneFileText(st) : std::generic_category().message(errno));
        if (scaleFd >= 0)
            ::close(scaleFd);
        scaleFd = -1;
        return false;
    }
    ::fcntl(scaleFd, F_SETFL, ::fcntl(scaleFd, F_GETFL) & ~O_NONBLOCK);
    if (!ReadAll(scaleFd, text)) {
        why = path + ": " + std::generic_category().message(errno);
        return false;
    }
    changes.clear();
    changesFd = OpenSideFile(ChangesFilePath(address), O_RDONLY, why);
    if (changesFd < 0 && errno != ENOENT)
        return false;
    why.clear();
    if (changesFd >= 0 && !ReadAll(changesFd, changes)) {
        why = ChangesFilePath(address) + ": " + std::generic_category().message(errno);
        return false;
    }
    return true;
}

// ReadScaleFiles for a caller holding the scale's lock.
bool ReadScaleLocked(const std::string& address, std::string& text, std::string& changes, std::string& why)
{
    int scaleFd, changesFd;
    const bool read = ReadScaleFiles(address, text, changes, why, scaleFd, changesFd);
    for (const int fd : {scaleFd, changesFd})
        if (fd >= 0)
            ::close(fd);
    return read;
}

// ReadScaleFiles without the lock, for a reader that cannot take it. A fold puts its new scale
// file in place and then removes the record it took in; the files read are a scale when the scale
// file read is still the scale's once the record was read (a record already folded into it
// applies again to the same effect). Read again until they are.
bool ReadScaleUnlocked(const std::string& address, std::string& text, std::string& changes, std::string& why)
{
    for (int attempt = 0;; ++attempt) {
        int scaleFd, changesFd;
        const bool read = ReadScaleFiles(address, text, changes, why, scaleFd, changesFd);
        const bool stable = !read || NamesFile(ScaleFilePath(address), scaleFd);
        for (const int fd : {scaleFd, changesFd})
            if (fd >= 0)
                ::close(fd);
        if (stable)
            return read;
        if (attempt == 100) {
            why = ScaleFilePath(address) + ": replaced on every read";
            return false;
        }
    }
}

// The scale the two texts hold: the file with the record of changes applied. False with `why`
// naming the file when it holds no scale of `kind` (any kind when empty).
bool ParseScale(const std::string& address, const std::string& kind, const std::string& text,
                const std::string& changes, TScaleFile& out, std::string& why)
{
    TScaleFile file = TScaleFile::Parse(text);
    if (std::string no = NoScaleText(file, kind); !no.empty()) {
        if (const std::string wide = WideEncodingOf(text); !wide.empty())
            no = "It is in " + wide + ", not in UTF-8 or cp1250: save it as UTF-8.";
        why = ScaleFilePath(address) + ": " + no;
        return false;
    }
    // A file of another kind put at the scale's name is not the scale its record of changes
    // belongs to: the record must not be read into it, nor folded over it.
    const std::string held = file.Find("scale")->Get("kind"), recorded = RecordKindOf(changes);
    if (!recorded.empty() && recorded != held) {
        why = ScaleFilePath(address) + ": It holds a scale of kind " + held + ", not the scale of kind " + recorded
              + " whose changes are kept beside it in " + ChangesFilePath(address) + ".";
        return false;
    }
    if (!changes.empty()) {
        TSectionTable table;
        table.Load(std::move(file));
        table.Apply(changes);
        file = table.Take();
    }
    out = std::move(file);
    return true;
}

} // namespace

bool LoadScale(const std::string& address, TScaleFile& out, std::string* why)
{
    // Only the read holds the lock; the parse of a large scale would hold up every writer.
    std::string text, changes, fault;
    bool read;
    {
        // A read without the lock is as good (ReadScaleUnlocked): a reader waits less for it.
        TScaleLock lock(address, false, kReadLockWaitMs);
        if (lock.Held()) {
            read = ReadScaleLocked(address, text, changes, fault);
        } else if (!lock.Fault().empty()) {
            read = ReadScaleUnlocked(address, text, changes, fault);
            if (read)
                fault = "read without the lock: " + lock.Fault();
        } else {
            read = false;
        }
    }
    if (read && !ParseScale(address, {}, text, changes, out, fault))
        read = false;
    if (why)
        *why = fault;
    return read;
}

bool LoadScaleLocked(const std::string& address, const std::string& kind, TScaleFile& out, std::string& why)
{
    std::string text, changes;
    return ReadScaleLocked(address, text, changes, why) && ParseScale(address, kind, text, changes, out, why);
}

void SaveScale(const std::string& address, const TScaleFile& file)
{
    SaveScaleText(address, file.Format());
}

void SaveScaleText(const std::string& address, const std::string& text)
{
    TScaleLock lock(address, true);
    // A scale not created yet has no link to it: it is written without the lock.
    if (!lock.Held() && !lock.Fault().empty())
        throw std::runtime_error("cannot write scale " + address + ": " + lock.Fault());
    SaveScaleTextLocked(address, text, nullptr);
}

bool ReplaceFolderFile(const std::string& folder, const std::string& name, const std::string& text)
{
    TFileReplacement file(folder + "/" + name);
    return file.Open() && file.Write(text) && IsWritten(file.Commit());
}

namespace {
const char* const kReplacedText = "It was replaced by another file while the scale was written.";

// Why `now`, the file at a scale's address (its link not followed; null: nothing), is not
// `read`, the scale file read under the lock (null: nothing was there), "" when it is: the same
// regular file with one name, the same owner, and not written since.
std::string NotTheScaleText(const struct stat* now, const struct stat* read)
{
    if (!now || !read)
        return !now && !read ? "" : now ? "It was made while the scale was written." : "It was removed meanwhile.";
    if (std::string why = NotOneFileText(*now); !why.empty())
        return why;
    const bool same = now->st_dev == read->st_dev && now->st_ino == read->st_ino && now->st_uid == read->st_uid
                      && now->st_size == read->st_size && now->st_mtim.tv_sec == read->st_mtim.tv_sec
                      && now->st_mtim.tv_nsec == read->st_mtim.tv_nsec;
    return same ? "" : kReplacedText;
}
}  // namespace

void SaveScaleTextLocked(const std::string& address, const std::string& text, const struct stat* read)
{
    if (!IsValidAddress(address))
        throw std::runtime_error("invalid scale address: " + address);
    const std::string folder = ScalesFolder(), path = ScaleFilePath(address);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The file there is replaced only when it is the scale: a link or a second name would have
    // the file it names replaced, and a file that holds no scale is someone else's. The new file
    // takes the name by trading places with what is there, and what it took out is looked at
    // again: anything put there after the look below goes back to its place.
    TFileReplacement file(path);
    const auto refuse = [&](const std::string& why) {
        return ENotTheScale("cannot write scale " + address + ": "
                            + (why.starts_with(path + ": ") ? why : path + ": " + why));
    };
    struct stat st {};
    const bool there = ::lstat(path.c_str(), &st) == 0;
    if (there || file.Target() != path) {
        std::string why = file.Target() != path ? NotRegularFileText(S_IFLNK) : NotOneFileText(st);
        if (why.empty() && read)
            why = NotTheScaleText(&st, read);
        TScaleFile old;
        if (why.empty() && !read && !LoadScaleLocked(address, {}, old, why) && why.empty())
            why = "It was removed meanwhile.";
        if (!why.empty())
            throw refuse(why);
    }
    std::string taken;
    const auto isTheScale = [&](const struct stat* now) {
        taken = NotTheScaleText(now, there ? &st : nullptr);
        return taken.empty();
    };
    if (!file.Open() || !file.Write(text) || !IsWritten(file.CommitIf(isTheScale))) {
        const int error = errno;
        // Without the exchange a file put there after the look fails the plain rename (a folder)
        // or is replaced: what is there now is named as the exchange names it.
        struct stat now {};
        if (taken.empty())
            taken = NotTheScaleText(::lstat(path.c_str(), &now) == 0 ? &now : nullptr, there ? &st : nullptr);
        if (!taken.empty())
            throw refuse(taken);
        throw std::runtime_error("cannot write scale " + address + ": " + path + ": " + std::generic_category().message(error));
    }
    // The file now holds the whole scale. The caller's lock is still held: no link appends to
    // the record between the rename and its removal.
    std::remove(ChangesFilePath(address).c_str());
}

bool RemoveScale(const std::string& address)
{
    if (!IsValidAddress(address))
        return false;
    TScaleLock lock(address, true);
    if (!lock.Held() && !lock.Fault().empty())
        throw std::runtime_error("cannot remove scale " + address + ": " + lock.Fault());
    std::error_code ec;
    fs::remove(JournalFilePath(address), ec);
    RecheckJournals();
    fs::remove(ChangesFilePath(address), ec);
    const bool removed = fs::remove(ScaleFilePath(address), ec);
    // The lock file an earlier version kept beside the scale (only a file or a link: unlink).
    ::unlink(LockFilePath(address).c_str());
    return removed;
}

std::string MaskPassword(const std::string& text, const std::string& password)
{
    if (password.empty())
        return text;
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(password, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out += "***";
        pos = hit + password.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

namespace {
std::atomic<std::uint64_t>& JournalEpoch()
{
    static std::atomic<std::uint64_t> epoch{0};
    return epoch;
}

// Milliseconds of a clock read without a system call.
long long CoarseNowMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

void AppendJournal(const std::string& address, const std::string& line, const std::string& password)
{
    // One write with O_APPEND keeps lines whole when a tool and a device write together. The
    // last journal stays open while its path still names the same file (a device writes a line
    // per call; reopening each time would cost more than the call). Whether it still does is
    // asked again after RecheckJournals (a scale removed here, or a link finding its scale changed
    // behind it) and at most every 100 ms otherwise, not on every line: a journal removed since
    // (its open file no longer linked) is opened anew.
    struct TOpenJournal {
        std::string address, folder;  // of the open journal
        int fd = -1;
        std::uint64_t epoch = 0;
        long long checkedMs = 0;
        ~TOpenJournal()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };
    thread_local TOpenJournal open;
    const std::string folder = ScalesFolder();
    bool reopen = open.fd < 0 || open.address != address || open.folder != folder;
    if (reopen && !IsValidAddress(address))
        return;
    std::string text = MaskPassword(line, password);
    std::replace(text.begin(), text.end(), '\n', ' ');
    text += '\n';
    const std::uint64_t epoch = JournalEpoch().load(std::memory_order_acquire);
    const long long nowMs = CoarseNowMs();
    if (!reopen && (open.epoch != epoch || nowMs - open.checkedMs >= 100)) {
        struct stat st {};
        reopen = ::fstat(open.fd, &st) != 0 || st.st_nlink == 0;
        open.epoch = epoch;
        open.checkedMs = nowMs;
    }
    if (reopen) {
        if (open.fd >= 0)
            ::close(open.fd);
        const std::string path = folder + "/" + address + ".journal";
        std::string why;
        open.fd = OpenSideFile(path, O_WRONLY | O_APPEND, why);
        if (open.fd < 0 && errno == ENOENT) {
            // Made only for a scale that is there (once per scale: the journal stays): a removal
            // holds the lock from the removal of the journal to that of the scale file. A line
            // that cannot have the lock soon is left out: the journal is only a record.
            const TScaleLock lock(address, false, kJournalLockWaitMs);
            TScaleFile scale;
            if (lock.Held() && LoadScaleLocked(address, {}, scale, why))
                open.fd = OpenSideFile(path, O_WRONLY | O_APPEND | O_CREAT, why);
        }
        open.address = address;
        open.folder = folder;
        open.epoch = epoch;
        open.checkedMs = nowMs;
        if (open.fd < 0)
            return;
    }
    [[maybe_unused]] const ssize_t n = ::write(open.fd, text.data(), text.size());
}

void RecheckJournals()
{
    JournalEpoch().fetch_add(1, std::memory_order_acq_rel);
}

std::string ReadJournal(const std::string& address)
{
    const std::string path = JournalFilePath(address);
    if (path.empty())
        return {};
    std::string why, text;
    const int fd = OpenSideFile(path, O_RDONLY, why);
    if (fd < 0 && errno == ENOENT)
        return {};
    if (fd < 0)
        throw std::runtime_error("cannot read the journal: " + why);
    const bool read = ReadAll(fd, text);
    ::close(fd);
    if (!read)
        throw std::runtime_error("cannot read the journal: " + path + ": " + std::generic_category().message(errno));
    return text;
}

// --- kinds ---

namespace {
std::mutex& KindsMutex()
{
    static std::mutex m;
    return m;
}
std::map<std::string, TScaleSimKind>& Kinds()
{
    static std::map<std::string, TScaleSimKind> kinds;
    return kinds;
}
}  // namespace

void RegisterKind(const TScaleSimKind& kind)
{
    std::lock_guard lock(KindsMutex());
    Kinds()[kind.name] = kind;
}

const TScaleSimKind* FindKind(const std::string& name)
{
    std::lock_guard lock(KindsMutex());
    auto it = Kinds().find(name);
    return it == Kinds().end() ? nullptr : &it->second;
}

std::vector<std::string> KindNames()
{
    std::lock_guard lock(KindsMutex());
    std::vector<std::string> names;
    for (const auto& [name, kind] : Kinds())
        names.push_back(name);
    return names;
}

}  // namespace ScaleSim
