// The rendezvous folder of the conversation service and the socket path of a service name.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/RtlText.h"
#include "platform/win/WinDde_p.h"

namespace dde_wire {

namespace {

// Creates the folder and opens it; -1 with errno set unless it is a real folder of this user
// alone. The checks are made on the opened folder, so what is checked is what is used.
int OpenFolder(const std::string& dir)
{
    if (dir.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    // Anyone could have made the folder first (in /tmp): use it only when it is ours alone.
    const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

} // namespace

std::string FolderPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/tavrel-dde";
    return "/tmp/tavrel-dde-" + std::to_string(::geteuid());
}

TSocketPath::TSocketPath(std::string_view service)
{
    const std::string dir = FolderPath();
    m_folder = OpenFolder(dir);
    if (m_folder < 0)
        return;
    // Names compare without regard to letter case, so the file is named after the upper-cased
    // name (FNV-1a, 64 bits); the server still checks the name it is asked for.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : AnsiUpperCase(service)) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "/s%016llx", static_cast<unsigned long long>(h));
    // A socket address holds a short path only; a longer folder is reached through the
    // descriptor held here, which the kernel follows like the folder itself.
    std::string path = dir + name + ".sock";
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        path = "/proc/self/fd/" + std::to_string(m_folder) + name + ".sock";
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        errno = ENAMETOOLONG;
        return;
    }
    m_path = std::move(path);
}

TSocketPath::TSocketPath(TSocketPath&& other) noexcept
    : m_folder(std::exchange(other.m_folder, -1)), m_path(std::move(other.m_path))
{
    other.m_path.clear();
}

TSocketPath& TSocketPath::operator=(TSocketPath&& other) noexcept
{
    if (this != &other) {
        if (m_folder >= 0)
            ::close(m_folder);
        m_folder = std::exchange(other.m_folder, -1);
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

TSocketPath::~TSocketPath()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

std::string TSocketPath::LockPath() const
{
    return m_path.empty() ? std::string() : m_path.substr(0, m_path.size() - 5) + ".lock";
}

sockaddr_un TSocketPath::Address() const
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, m_path.c_str(), m_path.size() + 1);
    return addr;
}

} // namespace dde_wire
