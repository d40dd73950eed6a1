// A scale device in a process of its own, for the tests of links sharing a simulated scale:
//
//   tavrel-scale-peer fold KIND PLU     stores PLU, then closes the device; the fold of the
//                                       scale, once its new file is in place, writes "P" to
//                                       stdout and waits for a byte on stdin before it removes
//                                       the record it took in
//   tavrel-scale-peer commit KIND PLU   stores PLU, writes "C", waits for a byte, then closes;
//                                       each lock it must wait for is told by a "W" first
//
// KIND is elzab (TDrvLP on COM1) or epelsa (TEpelServer on 10.0.0.5:3001), in $TAVREL_SCALES.
// Exit 0 when the device answered success. The library's remove and flock calls reach this
// program's own (link options --wrap=remove,--wrap=flock).

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "platform/devices/DrvLP.h"
#include "platform/devices/EpelServer.h"

extern "C" int __real_remove(const char* path);
extern "C" int __real_flock(int fd, int operation);

namespace {

bool gPauseFold = false;
bool gTellLockWait = false;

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
    if (gTellLockWait && !(operation & LOCK_NB)) {
        if (__real_flock(fd, operation | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK)
            return -1;
        Tell('W');
    }
    return __real_flock(fd, operation);
}

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string mode = argv[1], kind = argv[2];
    const int plu = std::atoi(argv[3]);
    const bool commitOnly = mode == "commit";
    gPauseFold = mode == "fold";
    gTellLockWait = commitOnly;
    try {
        const bool ok = kind == "elzab" ? StoreElzab(plu, commitOnly) : StoreEpelsa(plu, commitOnly);
        return ok ? 0 : 1;
    } catch (const std::exception&) {
        return 3;
    }
}
