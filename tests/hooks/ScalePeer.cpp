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
//                                       program puts WHAT there (tests/hooks/ScaleSwap.h). A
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
#include <string>
#include <string_view>

#include "platform/devices/DrvLP.h"
#include "platform/devices/EpelServer.h"
#include "tests/hooks/ScaleSwap.h"

extern "C" int __real_remove(const char* path);
extern "C" int __real_flock(int fd, int operation);

namespace {

bool gPauseFold = false;
bool gTellLockWait = false;
int gWaitFd = -1;            // the lock told waiting for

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

int main(int argc, char** argv)
{
    if (argc < 2 || argc != (std::string_view(argv[1]) == "swap" ? 5 : 4))
        return 2;
    const std::string mode = argv[1], kind = argv[2];
    const int plu = std::atoi(argv[3]);
    const bool commitOnly = mode == "commit";
    gPauseFold = mode == "fold";
    gTellLockWait = commitOnly;
    if (mode == "swap")
        ArmScaleSwap(argv[4], kind == "elzab" ? "COM1" : "10.0.0.5_3001");
    try {
        const bool ok = kind == "elzab" ? StoreElzab(plu, commitOnly) : StoreEpelsa(plu, commitOnly);
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        const std::string what = e.what();
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, what.data(), what.size());
        return 3;
    }
}
