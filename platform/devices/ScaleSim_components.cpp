#include "platform/devices/ScaleSim.h"
#include "platform/devices/ScaleSim_p.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace ScaleSim {

namespace {

std::string ComponentsPath()
{
    return ScalesFolder() + "/" + kComponentsFile;
}

// The kinds listed in the file, sorted, each once ("\r\n" line ends and empty lines allowed).
std::vector<std::string> ReadUnregistered()
{
    std::ifstream in(ComponentsPath(), std::ios::binary);
    std::vector<std::string> kinds;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            kinds.push_back(line);
    }
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    return kinds;
}

// The scales folder's flock (LockFolder), so that two tools changing the list at once both
// count. Throws, naming the folder and why, when it cannot be taken: the list is never changed
// unlocked.
class TFolderLock {
public:
    explicit TFolderLock(const std::string& folder)
    {
        std::string why;
        FFd = LockFolder(folder, true, why);
        if (FFd < 0)
            throw std::runtime_error("cannot lock the component list: " + why);
    }
    ~TFolderLock() { ::close(FFd); }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

private:
    int FFd = -1;
};

}  // namespace

bool IsComponentRegistered(const std::string& kind)
{
    const std::vector<std::string> off = ReadUnregistered();
    return !std::binary_search(off.begin(), off.end(), kind);
}

void SetComponentRegistered(const std::string& kind, bool registered)
{
    if (kind.empty() || kind.find_first_of("\r\n") != std::string::npos)
        throw std::runtime_error("invalid component kind: " + kind);
    const std::string folder = ScalesFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const TFolderLock lock(folder);
    std::vector<std::string> off = ReadUnregistered();
    const auto it = std::lower_bound(off.begin(), off.end(), kind);
    const bool listed = it != off.end() && *it == kind;
    if (listed == !registered)
        return;
    if (registered)
        off.erase(it);
    else
        off.insert(it, kind);
    if (off.empty()) {
        if (std::filesystem::remove(ComponentsPath(), ec) || !ec)
            return;
        throw std::runtime_error("cannot write " + ComponentsPath());
    }
    std::string text;
    for (const std::string& k : off)
        text.append(k).append("\n");
    if (!ReplaceFolderFile(folder, kComponentsFile, text))
        throw std::runtime_error("cannot write " + ComponentsPath());
}

std::vector<std::string> UnregisteredComponents()
{
    return ReadUnregistered();
}

}  // namespace ScaleSim
