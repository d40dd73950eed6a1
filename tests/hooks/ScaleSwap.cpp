/*
 * Swaps the file at a chosen name in the moment before a rename onto that name. Arming stores the
 * swap and the name in globals; the wrapped rename calls hand their target to SwapBefore, which
 * uses the swap up, and then go on to the real call. The globals have no lock, so arm before other
 * threads rename.
 */
#include "tests/hooks/ScaleSwap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __real_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);

namespace {

std::string gSwap;        // what the swap puts at the scale's name; "" when done or none
std::string gScaleName;   // the scale file's name in the folder
bool gNoExchange = false; // renameat2 answers EINVAL
bool gSwapLate = false;   // the swap comes at the plain rename, after the fold's look at the name

void SwapBefore(const char* to)
{
    const std::string name = to;
    // The slash makes the whole last component count: with COM1, "/x/COM1" matches, "/x/ACOM1" and
    // "/x/COM1.new" do not.
    if (gSwap.empty() || !name.ends_with("/" + gScaleName))
        return;
    // Disarmed before the move aside, so one arming acts once even when that move fails.
    const std::string what = std::exchange(gSwap, std::string());
    if (what == "none")
        return;
    const std::string aside = name + ".read";
    if (__real_rename(to, aside.c_str()) != 0)
        return;
    namespace fs = std::filesystem;
    if (what == "fifo") {
        ::mkfifo(to, 0644);
    } else if (what == "folder") {
        fs::create_directory(name);
        std::ofstream(name + "/inside");  // not empty: no rename can replace it
    } else if (what == "link") {
        fs::create_symlink(aside, name);
    } else if (what == "other-kind") {
        std::ifstream read(aside, std::ios::binary);
        const std::string scale(std::istreambuf_iterator<char>(read), {});
        std::ofstream(name, std::ios::binary)
            << (scale.find("kind=elzab") != std::string::npos ? "[scale]\nkind=epelsa\n" : "[scale]\nkind=elzab\n");
    } else {
        fs::copy_file(aside, name);
        if (what == "other-owner")
            [[maybe_unused]] const int rc = ::chown(to, 65534, 65534);
    }
}

} // namespace

void ArmScaleSwap(std::string what, const std::string& scaleName)
{
    gNoExchange = what.starts_with("noexchange-");
    if (gNoExchange)
        what.erase(0, std::string_view("noexchange-").size());
    // "late-" counts only after "noexchange-": "noexchange-late-copy" leaves "copy" with both
    // flags set.
    gSwapLate = gNoExchange && what.starts_with("late-");
    if (gSwapLate)
        what.erase(0, std::string_view("late-").size());
    gSwap = std::move(what);
    gScaleName = scaleName;
}

void ArmScaleSwapFromEnvironment()
{
    const char* swap = std::getenv("TAVREL_SWAP_SCALE");
    const std::string_view value = swap ? swap : "";
    const std::size_t slash = value.find('/');
    // A value without a slash arms nothing.
    if (slash != std::string_view::npos)
        ArmScaleSwap(std::string(value.substr(0, slash)), std::string(value.substr(slash + 1)));
}

extern "C" int __wrap_rename(const char* from, const char* to)
{
    SwapBefore(to);
    return __real_rename(from, to);
}

extern "C" int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    // A late swap stays armed here for the plain rename to carry out.
    if (!gSwapLate)
        SwapBefore(to);
    // Flags of 0 ask for a plain rename, which still goes through.
    if (gNoExchange && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return __real_renameat2(fromDir, from, toDir, to, flags);
}
