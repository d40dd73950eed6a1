// A scale device in a process of its own, for the tests of links sharing a simulated scale:
//
//   tavrel-scale-peer fold KIND PLU     stores PLU, then closes the device; the fold of the
//                                       scale, once its new file is in place, writes "P" to
//                                       stdout and waits for a byte on stdin before it removes
//                                       the record it took in
//   tavrel-scale-peer commit KIND PLU   stores PLU, writes "C", waits for a byte, then closes;
//                                       each lock it must wait for is told by a "W" first
//   tavrel-scale-peer swap KIND PLU WHAT  stores PLU, then closes the device; just before the
//                                       fold renames its new file to the scale's name, another
//                                       program moves the scale file aside (to NAME.read) and
//                                       puts WHAT there: "other-kind" (a scale of the other
//                                       kind), "other-owner" (a copy of the scale owned by the
//                                       user nobody), "copy" (a copy of the scale: another
//                                       file), "fifo", "link" (a symbolic link to the scale
//                                       moved aside), "folder" (a folder holding a file),
//                                       "none"; with "noexchange-" before it
//                                       the file system cannot exchange (renameat2 fails
//                                       with EINVAL), with "noexchange-late-" the swap comes
//                                       after the fold's look, at its plain rename. A
//                                       failure's text goes to stdout.
//
// KIND is elzab (TDrvLP on COM1) or epelsa (TEpelServer on 10.0.0.5:3001), in $TAVREL_SCALES.
// Exit 0 when the device answered success, 3 when it raised. The library's remove, flock, rename
// and renameat2 calls reach this program's own (link options --wrap=...).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "platform/devices/DrvLP.h"
#include "platform/devices/EpelServer.h"

extern "C" int __real_remove(const char* path);
extern "C" int __real_flock(int fd, int operation);
extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __real_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);

namespace {

bool gPauseFold = false;
bool gTellLockWait = false;
int gWaitFd = -1;            // the lock told waiting for
std::string gSwap;           // what the swap puts at the scale's name; "" when done or none
std::string gScaleName;      // the scale file's name in the folder
bool gNoExchange = false;    // renameat2 answers EINVAL
bool gSwapLate = false;      // the swap comes at the plain rename, after the fold's look at the name

void Tell(char c)
{
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, &c, 1);
}

void AwaitByte()
{
    char c;
    while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
}

bool StoreElzab(int plu, bool commitOnly)
{
    TDrvLP c;
    c.SetInt(dlpComNumber, 1);
    c.SetInt(dlpDeviceInterface, 0);
    if (c.Connect() != 0)
        return false;
    c.SetInt(dlpPLUNumber, plu);
    c.SetInt(dlpItemCode, plu);
    c.SetText(dlpNameFirst, "Peer");
    c.SetCurrency(dlpPrice, TDrvLPCurrency::FromDouble(1.5));
    c.SetDate(dlpExpiryDate, EncodeDate(2001, 1, 1));
    c.AddPLUToBlock();
    const bool stored = c.SetPLUBlockData() == 0;
    c.ClearBlock();
    if (commitOnly) {
        Tell('C');
        AwaitByte();
    }
    return c.Disconnect() == 0 && stored;
}

bool StoreEpelsa(int plu, bool commitOnly)
{
    TEpelServer server;
    if (server.Configure(0, 0, "10.0.0.5:3001") != 0)
        return false;
    Epel_FullItem item;
    item.KeyCode = plu;
    item.PluNo = plu;
    item.Section = 1;
    item.Price = 150;
    item.Name = "Peer";
    const bool stored = server.Send_FullItem(item) == 0;
    if (commitOnly) {
        Tell('C');
        AwaitByte();
    }
    server.Reset();
    return stored;
}

}  // namespace

extern "C" int __wrap_remove(const char* path)
{
    if (gPauseFold && std::string_view(path).ends_with(".changes")) {
        gPauseFold = false;
        Tell('P');
        AwaitByte();
    }
    return __real_remove(path);
}

extern "C" int __wrap_flock(int fd, int operation)
{
    const int rc = __real_flock(fd, operation);
    const int error = errno;
    // The scale's lock is asked for again and again while another holds it: told once a wait.
    struct stat st {};
    if (gTellLockWait && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (rc != 0 && error == EWOULDBLOCK && gWaitFd != fd)
            Tell('W');
        gWaitFd = rc == 0 ? -1 : fd;
    }
    errno = error;
    return rc;
}

namespace {

// Another program's swap at the scale's name `to`, the moment before the fold's rename to it.
void SwapBefore(const char* to)
{
    const std::string name = to;
    if (gSwap.empty() || !name.ends_with("/" + gScaleName))
        return;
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
        std::ofstream(name, std::ios::binary) << (gScaleName == "COM1" ? "[scale]\nkind=epelsa\n" : "[scale]\nkind=elzab\n");
    } else {
        fs::copy_file(aside, name);
        if (what == "other-owner" && ::chown(to, 65534, 65534) != 0)
            Tell('!');
    }
}

}  // namespace

extern "C" int __wrap_rename(const char* from, const char* to)
{
    SwapBefore(to);
    return __real_rename(from, to);
}

extern "C" int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    if (!gSwapLate)
        SwapBefore(to);
    if (gNoExchange && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return __real_renameat2(fromDir, from, toDir, to, flags);
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc != (std::string_view(argv[1]) == "swap" ? 5 : 4))
        return 2;
    const std::string mode = argv[1], kind = argv[2];
    const int plu = std::atoi(argv[3]);
    const bool commitOnly = mode == "commit";
    gPauseFold = mode == "fold";
    gTellLockWait = commitOnly;
    if (mode == "swap") {
        gSwap = argv[4];
        gNoExchange = gSwap.starts_with("noexchange-");
        if (gNoExchange)
            gSwap.erase(0, std::string_view("noexchange-").size());
        gSwapLate = gNoExchange && gSwap.starts_with("late-");
        if (gSwapLate)
            gSwap.erase(0, std::string_view("late-").size());
        gScaleName = kind == "elzab" ? "COM1" : "10.0.0.5_3001";
    }
    try {
        const bool ok = kind == "elzab" ? StoreElzab(plu, commitOnly) : StoreEpelsa(plu, commitOnly);
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        const std::string what = e.what();
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, what.data(), what.size());
        return 3;
    }
}
