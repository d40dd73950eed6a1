// What a DDE peer can send to a server of ours: the bytes go as they stand (length-prefixed
// messages of the wire format) over a socket to a server instance of this process, which answers
// connections, requests, pokes, executes and advise loops; then the server's advise goes out.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "FuzzInput.h"
#include "platform/win/WinDde.h"
#include "platform/win/WinDde_p.h"

namespace {

uint32_t g_server = 0;

HDDEDATA Answer(const char* text)
{
    return DdeCreateDataHandle(g_server, text, uint32_t(std::strlen(text) + 1), 0, nullptr, CF_TEXT, 0);
}

HDDEDATA ServerCb(unsigned type, unsigned, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t)
{
    switch (type) {
    case XTYP_CONNECT:
    case XTYP_ADVSTART: return reinterpret_cast<HDDEDATA>(uintptr_t(1));
    case XTYP_WILDCONNECT: return Answer("T");
    case XTYP_REQUEST:
    case XTYP_ADVREQ: return Answer("value");
    case XTYP_POKE:
    case XTYP_EXECUTE: return reinterpret_cast<HDDEDATA>(DDE_FACK);
    default: return nullptr;
    }
}

const char* const kService = "FUZZ";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The rendezvous folder of this process alone, so that runs side by side do not meet.
    setenv("XDG_RUNTIME_DIR", FuzzDir().c_str(), 1);
    if (DdeInitializeA(&g_server, ServerCb, 0, 0) != DMLERR_NO_ERROR)
        std::abort();
    HSZ name = DdeCreateStringHandleA(g_server, kService, CP_WINANSI);
    if (!DdeNameService(g_server, name, nullptr, DNS_REGISTER))
        std::abort();
    DdeFreeStringHandle(g_server, name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const dde_wire::TSocketPath path(kService);
    const sockaddr_un addr = path.Address();
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        std::abort();
    // What the socket does not take at once is sent while the server reads.
    size_t sent = 0;
    bool open = true;
    auto step = [&](int waitMs) {
        DdeProcessMessages(waitMs);
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0)
                open = false;
            if (n <= 0)
                break;
        }
    };
    for (int i = 0; i < 1000 && open && sent < size; ++i) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
        step(0);
    }
    step(0);
    // The item of the seeds' advise loops changes while the peer is still there.
    HSZ topic = DdeCreateStringHandleA(g_server, "T", CP_WINANSI);
    HSZ item = DdeCreateStringHandleA(g_server, "I", CP_WINANSI);
    DdePostAdvise(g_server, topic, item);
    DdeFreeStringHandle(g_server, topic);
    DdeFreeStringHandle(g_server, item);
    step(0);
    ::shutdown(fd, SHUT_WR);
    for (int i = 0; i < 1000 && open; ++i)
        step(2);
    ::close(fd);
    step(0);
    return 0;
}
