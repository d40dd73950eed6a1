#include "platform/rtl/RtlFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string ToOsPath(std::string_view name) { return Cp1250ToUtf8(name); }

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

bool ReplaceFile(std::string_view name, std::string_view bytes, bool dropOld)
{
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    return ReplaceFileOs(ToOsPath(name), bytes, dropOld);
}

bool ReplaceFileOs(const std::string& osName, std::string_view bytes, bool dropOld)
{
    // A new name beside the file, created exclusively with the usual mode (the umask applies).
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = TemporaryNameBeside(osName);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    bool ok = fd >= 0 && WriteAll(fd, bytes.data(), bytes.size());
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temp.c_str(), osName.c_str()) == 0)
        return true;
    const int saved = errno;
    if (fd >= 0)
        ::unlink(temp.c_str());
    if (dropOld) {
        struct stat st;
        if (::lstat(osName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            ::unlink(osName.c_str());
    }
    errno = saved;
    return false;
}

std::string TemporaryNameBeside(std::string_view name)
{
    static std::atomic<unsigned> serial{0};
    return std::string(name) + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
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
