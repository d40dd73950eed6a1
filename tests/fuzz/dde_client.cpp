// What a DDE peer can send to a client of ours: a server of this process's own (a thread on a
// plain socket) answers the client's connect with the input's bytes as they stand; the client
// then runs a request, an advise start and processes what else arrives.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "FuzzInput.h"
#include "platform/win/WinDde.h"
#include "platform/win/WinDde_p.h"

namespace {

uint32_t g_client = 0;
int g_listen = -1;
const char* const kService = "FUZZC";

HDDEDATA ClientCb(unsigned type, unsigned, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t)
{
    return type == XTYP_ADVDATA ? reinterpret_cast<HDDEDATA>(DDE_FACK) : nullptr;
}

// The peer: takes the connection, sends the bytes, then reads until the client goes.
void Peer(const uint8_t* data, size_t size)
{
    pollfd p{g_listen, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0)
        return;
    const int fd = ::accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buf[4096];
    pollfd q{fd, POLLIN, 0};
    while (::poll(&q, 1, 2000) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The rendezvous folder of this process alone, so that runs side by side do not meet.
    setenv("XDG_RUNTIME_DIR", FuzzDir().c_str(), 1);
    if (DdeInitializeA(&g_client, ClientCb, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR)
        std::abort();
    const dde_wire::TSocketPath path(kService);
    g_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = path.Address();
    if (!path.Usable() || g_listen < 0 || ::bind(g_listen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(g_listen, 4) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::thread peer(Peer, data, size);
    HSZ service = DdeCreateStringHandleA(g_client, kService, CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(g_client, "T", CP_WINANSI);
    HSZ item = DdeCreateStringHandleA(g_client, "I", CP_WINANSI);
    if (HCONV conv = DdeConnect(g_client, service, topic, nullptr)) {
        if (HDDEDATA h = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 20, nullptr))
            DdeFreeDataHandle(h);
        DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTART | XTYPF_ACKREQ, 20, nullptr);
        for (int i = 0; i < 5; ++i)
            DdeProcessMessages(2);
        DdeDisconnect(conv);
    }
    DdeFreeStringHandle(g_client, service);
    DdeFreeStringHandle(g_client, topic);
    DdeFreeStringHandle(g_client, item);
    peer.join();
    DdeProcessMessages(0);
    return 0;
}
