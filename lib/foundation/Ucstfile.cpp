#include "lib/foundation/Ucstfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <vector>

#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlText.h"
#include "platform/win/WinError.h"

namespace {

// Each failing path raises the state check's error wrapped in the operation's own code.
template <typename Check> void CheckWrapped(const TMFileIdentity& id, int code, Check check)
{
    try {
        check();
    } catch (const Exception& e) {
        throw EMFileError::Create(&id, code, &e);
    }
}

int CloseKeepingErrno(int fd)
{
    const int saved = errno;
    const int r = ::close(fd);
    errno = saved;
    return r;
}

// Why `fd`'s file could not be locked: another process holds a lock on it (flock). Named is only
// a process seen to keep the lock, with whether it writes; otherwise the sentence says less.
AnsiString LockRefusalText(int fd)
{
    const TLockHolders found = FindLockHolders(fd);
    if (found.holders.empty())
        return "It is locked by another program (flock).";
    const TLockHolder& first = found.holders.front();
    const std::string lock = first.write ? " a write lock" : " a read lock";
    if (found.count == 1)
        return "It is locked by another program: process " + std::to_string(first.pid) + " holds" + lock
               + " (flock) on it.";
    return "It is locked by other programs: " + std::to_string(found.count) + " processes hold" + lock
           + " (flock) on it, among them process " + std::to_string(first.pid) + ".";
}

} // namespace

// --- TMCustomFile ------------------------------------------------------------------------------

TMCustomFile::TMCustomFile(TComponent* owner) : TComponent(owner) { }

TMCustomFile::~TMCustomFile() { TMCustomFile::BeforeDestruction(); }

void TMCustomFile::BeforeDestruction()
{
    try {
        SetActive(false);
    } catch (...) {
        // Closing reports nothing; a descendant's lock failure must not escape a destructor.
    }
}

TMFileIdentity TMCustomFile::Identity() const { return TMFileIdentity{ClassName(), Name(), FPath}; }

void TMCustomFile::Fail(int code, const char* apiName) const
{
    SetLastErrorFromErrno();
    const TMFileIdentity id = Identity();
    EMFileError::Generate(&id, code, apiName);
}

void TMCustomFile::CheckActive(bool forWriting) const
{
    const TMFileIdentity id = Identity();
    if (!GetActive())
        throw EMFileError::Create(&id, 101);
    if (forWriting && FReadOnly)
        throw EMFileError::Create(&id, 102);
}

void TMCustomFile::CheckNotActive() const
{
    if (GetActive()) {
        const TMFileIdentity id = Identity();
        throw EMFileError::Create(&id, 103);
    }
}

bool TMCustomFile::GetActive() const { return FHandle >= 0; }

void TMCustomFile::SetActive(bool value) { SetActiveNoLock(value); }

void TMCustomFile::SetActiveNoLock(bool value)
{
    if (value == (FHandle >= 0))
        return;
    if (!value) {
        const int fd = FHandle;
        FHandle = -1;
        // What the disk refuses late (a full disk, an i/o error) shows at the sync or the close:
        // a file written here reports it. A FIFO or device has nothing to sync. The file is
        // closed (and its lock released) either way.
        const bool synced = FReadOnly || ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
        const int syncError = errno;
        const bool closed = ::close(fd) == 0 || errno == EINTR || FReadOnly;
        if (!synced) {
            errno = syncError;
            Fail(112, "FlushFileBuffers");
        }
        if (!closed)
            Fail(109, "CloseHandle");
        return;
    }

    const std::string osPath = ToOsPath(FPath);
    int fd;
    bool created = false;
    if (FReadOnly) {
        fd = ::open(osPath.c_str(), O_RDONLY | O_CLOEXEC);
    } else {
        fd = ::open(osPath.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(osPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            created = fd >= 0;
        }
    }
    if (fd < 0)
        Fail(104, "CreateFile");
    TakeHandle(fd, created);
}

void TMCustomFile::TakeHandle(int fd, bool created)
{
    // A folder opens read-only on POSIX; as a file it cannot be used.
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            errno = EISDIR;
        CloseKeepingErrno(fd);
        Fail(104, "CreateFile");
    }
    // Others may read while we read; nobody else may open the file while we may write it.
    if (::flock(fd, (FReadOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        const int saved = errno;
        const AnsiString holder = saved == EWOULDBLOCK ? LockRefusalText(fd) : AnsiString();
        if (created)
            ::unlink(ToOsPath(FPath).c_str());
        ::close(fd);
        if (!holder.empty()) {
            const TMFileIdentity id = Identity();
            const Exception cause(holder);
            throw EMFileError::Create(&id, 104, &cause);
        }
        errno = saved;
        Fail(104, "CreateFile");
    }
    ::posix_fadvise(fd, 0, 0, FRandomAccess ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
    FHandle = fd;
}

void TMCustomFile::SetPath(const AnsiString& value)
{
    if (value == FPath)
        return;
    const TMFileIdentity id = Identity();
    CheckWrapped(id, 105, [this] { CheckNotActive(); });
    FPath = value;
}

void TMCustomFile::SetReadOnly(bool value)
{
    if (value == FReadOnly)
        return;
    const TMFileIdentity id = Identity();
    CheckWrapped(id, 106, [this] { CheckNotActive(); });
    FReadOnly = value;
}

void TMCustomFile::SetRandomAccess(bool value)
{
    if (value == FRandomAccess)
        return;
    const TMFileIdentity id = Identity();
    CheckWrapped(id, 107, [this] { CheckNotActive(); });
    FRandomAccess = value;
}

uint64_t TMCustomFile::GetPointer() const
{
    if (FHandle < 0)
        return 0;
    const off_t pos = ::lseek(FHandle, 0, SEEK_CUR);
    // Reporting 0 here would send an append to the start of the file: raise instead.
    if (pos < 0)
        Fail(108, "SetFilePointer");
    return uint64_t(pos);
}

void TMCustomFile::SetPointer(uint64_t position) const
{
    const TMFileIdentity id = Identity();
    CheckWrapped(id, 108, [this] { CheckActive(false); });
    if (position > uint64_t(INT64_MAX)) {
        errno = EINVAL;
        Fail(108, "SetFilePointer");
    }
    if (::lseek(FHandle, off_t(position), SEEK_SET) < 0)
        Fail(108, "SetFilePointer");
}

int64_t TMCustomFile::GetSize() const
{
    if (FHandle < 0)
        return 0;
    struct stat st;
    if (::fstat(FHandle, &st) != 0)
        Fail(111, "GetFileSize");
    return int64_t(st.st_size);
}

void TMCustomFile::DoWrite(const void* bytes, int count) const
{
    if (count <= 0)
        return;
    const TMFileIdentity id = Identity();
    CheckWrapped(id, 109, [this] { CheckActive(true); });
    const auto* p = static_cast<const char*>(bytes);
    size_t left = size_t(count);
    while (left > 0) {
        const ssize_t n = ::write(FHandle, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(109, "WriteFile");
        }
        if (n == 0) {
            errno = ENOSPC;
            Fail(110, "WriteFile");
        }
        p += n;
        left -= size_t(n);
    }
}

int TMCustomFile::DoRead(void* buffer, int count) const
{
    const TMFileIdentity id = Identity();
    CheckWrapped(id, 111, [this] { CheckActive(false); });
    if (count <= 0)
        return 0;
    // A short read is not the end of the file by itself; only a read of 0 bytes is.
    auto* p = static_cast<char*>(buffer);
    int got = 0;
    while (got < count) {
        const ssize_t n = ::read(FHandle, p + got, size_t(count - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(111, "ReadFile");
        }
        if (n == 0)
            break;
        got += int(n);
    }
    return got;
}

TMFileBytes TMFile::ReadToEnd() const
{
    // The file's size is only the first guess (a pipe has none, a file may grow meanwhile);
    // the buffer doubles until a read comes back short. No seek, so pipes can be read too.
    TMFileBytes bytes;
    size_t size = size_t(std::clamp<int64_t>(GetSize(), 0, INT32_MAX - 1)) + 1;
    bytes.FData.reset(static_cast<char*>(std::malloc(size)));
    if (!bytes.FData)
        throw std::bad_alloc();
    size_t got = 0;
    for (;;) {
        const size_t room = std::min<size_t>(size - got, INT32_MAX);
        const int n = DoRead(bytes.FData.get() + got, int(room));
        got += size_t(n);
        if (size_t(n) < room)
            break;
        char* grown = static_cast<char*>(std::realloc(bytes.FData.get(), size * 2));
        if (!grown)
            throw std::bad_alloc();
        bytes.FData.release();
        bytes.FData.reset(grown);
        size *= 2;
    }
    bytes.FSize = got;
    return bytes;
}

void TMCustomFile::DoWriteLine(const AnsiString& text, const AnsiString& lineEnd) const
{
    DoWrite(text.data(), int(text.size()));
    DoWrite(lineEnd.data(), int(lineEnd.size()));
}

bool TMCustomFile::DoReadLine(AnsiString& line, const AnsiString& delimiters) const
{
    // The delimiter bytes still open for this break; NUL always ends a line.
    bool set[256] = {};
    set[0] = true;
    for (unsigned char c : delimiters)
        set[c] = true;
    line.clear();

    unsigned char chunk[256];
    bool inBreak = false;
    for (;;) {
        const int n = DoRead(chunk, int(sizeof chunk));
        if (n == 0)
            return !line.empty(); // an empty line whose break reaches the end is not reported
        int i = 0;
        if (!inBreak) {
            while (i < n && !set[chunk[i]])
                ++i;
            line.append(reinterpret_cast<const char*>(chunk), size_t(i));
            if (i == n)
                continue;
            set[chunk[i]] = false;
            ++i;
            inBreak = true;
        }
        while (i < n && set[chunk[i]]) {
            set[chunk[i]] = false;
            ++i;
        }
        if (i < n) {
            // Give back what follows the break, so the next read starts there.
            SetPointer(GetPointer() - uint64_t(n - i));
            return true;
        }
    }
}

void TMCustomFile::DoFlush() const
{
    const TMFileIdentity id = Identity();
    CheckWrapped(id, 112, [this] { CheckActive(true); });
    if (::fsync(FHandle) != 0)
        Fail(112, "FlushFileBuffers");
}

void TMCustomFile::DoSetEof() const
{
    const TMFileIdentity id = Identity();
    CheckWrapped(id, 113, [this] { CheckActive(true); });
    const off_t pos = ::lseek(FHandle, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(FHandle, pos) != 0)
        Fail(113, "SetEndOfFile");
}

// --- TMFile ------------------------------------------------------------------------------------

TMFile::~TMFile() { BeforeDestruction(); }

void TMFile::OpenHandle(int fd)
{
    const TMFileIdentity id = Identity();
    try {
        CheckNotActive();
    } catch (const Exception& e) {
        ::close(fd);
        throw EMFileError::Create(&id, 104, &e);
    }
    TakeHandle(fd, false);
}

namespace {

// Writes the lines of `list` (may be null) through `write`, each ended by CR LF, gathered in a
// buffer of `capacity` bytes (0: line by line); a line longer than the buffer goes on its own.
template <class Write>
void WriteLines(const Write& write, const TStrings* list, size_t capacity)
{
    std::string buffer;
    buffer.reserve(capacity);
    const int n = list ? list->Count() : 0;
    for (int i = 0; i < n; ++i) {
        const AnsiString s = list->Get(i) + "\r\n";
        if (capacity == 0) {
            write(s);
            continue;
        }
        if (buffer.size() + s.size() > capacity) {
            write(buffer);
            buffer.clear();
        }
        if (s.size() <= capacity)
            buffer += s;
        else
            write(s);
    }
    write(buffer);
}

} // namespace

void TMFile::WriteStringsToFile(const AnsiString& fileName, const TStrings* list, int bufferSize)
{
    const size_t capacity = bufferSize > 0 ? size_t(std::clamp(bufferSize, 64, 65536)) : 0;

    // The target stays open (and locked) while its replacement is written.
    TMFile target(nullptr);
    target.SetRandomAccess(false);
    target.SetReadOnly(false);
    target.SetPath(fileName);
    const bool existed = FileExists(fileName);
    target.Open();

    bool placed = false;
    try {
        // Written beside the target (a symbolic link's file) and put in its place in one step.
        TFileReplacement out(ToOsPath(fileName));
        if (!out.Open())
            target.Fail(104, "CreateFile");
        WriteLines(
            [&](std::string_view bytes) {
                if (!bytes.empty() && !out.Write(bytes))
                    target.Fail(109, "WriteFile");
            },
            list, capacity);
        // In place with only the folder's sync failed counts as written.
        placed = IsWritten(out.Commit());
        if (!placed)
            target.Fail(109, "MoveFileEx");
        target.Close();
    } catch (...) {
        // A file that only this call created goes again, unless the new one already took its
        // place; an existing one keeps its old contents.
        target.Close();
        if (!existed && !placed)
            DeleteFile(fileName);
        throw;
    }
}

void TMFile::ReadStringsFromFile(const AnsiString& fileName, TStrings* list, int blockSize)
{
    list->Clear();
    const int size = std::clamp(blockSize, 64, 65536);
    std::vector<char> block(size_t(size) + 1);

    TMFile file(nullptr);
    file.SetRandomAccess(false);
    file.SetReadOnly(true);
    file.SetPath(fileName);
    file.Open(); // a fresh open stands at the start; no seek, so pipes can be read too

    AnsiString current;
    bool previousWasCr = false;
    for (;;) {
        // Reads until the end of the file; DoRead itself returns a short block only there.
        const int n = file.Read(block.data(), size);
        if (n == 0)
            break;
        int textStart = 0;
        for (int i = 0; i < n; ++i) {
            const char c = block[size_t(i)];
            if (c != '\r' && c != '\n' && c != '\0') {
                previousWasCr = false;
                continue;
            }
            current.append(block.data() + textStart, size_t(i - textStart));
            if (!(c == '\n' && previousWasCr))
                list->Add(current);
            current.clear();
            previousWasCr = c == '\r';
            textStart = i + 1;
        }
        current.append(block.data() + textStart, size_t(n - textStart));
    }
    if (!current.empty())
        list->Add(current);
    file.Close();
}

// --- TMLogfile ---------------------------------------------------------------------------------

TMLogfile::TMLogfile(TComponent* owner) : TMCustomFile(owner)
{
    SetRandomAccess(false);
    SetReadOnly(false);
}

TMLogfile::~TMLogfile() { BeforeDestruction(); }

bool TMLogfile::GetActive() const
{
    TCriticalSectionGuard guard(FLock);
    return TMCustomFile::GetActive();
}

void TMLogfile::SetActive(bool value)
{
    TCriticalSectionGuard guard(FLock);
    SetActiveNoLock(value);
    if (value && ::lseek(Handle(), 0, SEEK_END) < 0)
        Fail(108, "SetFilePointer");
}

TdtFormat TMLogfile::GetDTFormat() const
{
    TCriticalSectionGuard guard(FLock);
    return FDTFormat;
}

void TMLogfile::SetDTFormat(TdtFormat value)
{
    TCriticalSectionGuard guard(FLock);
    FDTFormat = value;
}

void TMLogfile::Log(const AnsiString& text)
{
    TCriticalSectionGuard guard(FLock);
    CheckActive(true);

    // Lines as a string list splits assigned text: CR LF, CR or LF end a line; a break at the
    // very end starts no further line.
    std::vector<AnsiString> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    if (lines.empty())
        return;

    const AnsiString prefix = "[" + IntToHex(GetCurrentThreadId(), 8) + "] " + TdtTools().ToString(FDTFormat) + "> ";
    const AnsiString indent(prefix.size(), ' ');
    // One write per message keeps the message whole even for readers that look while it grows.
    AnsiString message;
    for (size_t i = 0; i < lines.size(); ++i) {
        message += i == 0 ? prefix : indent;
        message += lines[i];
        message += "\r\n";
    }
    DoWrite(message.data(), int(message.size()));
}
