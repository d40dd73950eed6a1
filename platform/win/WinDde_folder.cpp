// The rendezvous folder of the conversation service and the socket path of a service name.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/rtl/RtlText.h"
#include "platform/win/WinDde_p.h"

namespace dde_wire {

std::string Folder()
{
    std::string dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        dir = std::string(runtime) + "/tavrel-dde";
    else
        dir = "/tmp/tavrel-dde-" + std::to_string(::geteuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Anyone could have made the folder first (in /tmp): use it only when it is ours alone.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return {};
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        errno = EACCES;
        return {};
    }
    return dir;
}

std::string SocketPath(std::string_view service)
{
    const std::string dir = Folder();
    if (dir.empty())
        return {};
    // Names compare without regard to letter case, so the file is named after the upper-cased
    // name (FNV-1a, 64 bits); the server still checks the name it is asked for.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : AnsiUpperCase(service)) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "/s%016llx.sock", static_cast<unsigned long long>(h));
    std::string path = dir + name;
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        errno = ENAMETOOLONG;
        return {};
    }
    return path;
}

} // namespace dde_wire
