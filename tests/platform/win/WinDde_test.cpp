/*
 * Tests the DDE calls over real Unix sockets in a temporary runtime folder. The DdeService fixture
 * opens a server and a client instance in this process; ServerCb takes the value to send from
 * g_seen, and ClientCb records there what arrives. Two tests bring another server: a thread that
 * writes malformed messages to a raw socket, and a forked child process. The folder comes from
 * XDG_RUNTIME_DIR, which is shared by the whole process, so a test that changes it sets it back to
 * g_runtime at its end.
 */
#include "platform/win/WinDde.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/WinDde_p.h"
#include "tests/DdeRequest.h"

namespace {

// Makes a new folder and, as a side effect the tests rely on, points XDG_RUNTIME_DIR at it. If the
// folder cannot be made, the variable stays as it was and the result is empty.
std::string NewRuntimeDir()
{
    // mkdtemp overwrites the six X characters in place, so afterwards the string holds the real
    // name.
    std::string dir = ::testing::TempDir() + "/windde-XXXXXX";
    if (!::mkdtemp(dir.data()))
        return {};
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return dir;
}

// Initialised before main runs, so the variable is already set when the first test opens a DDE
// instance.
const std::string g_runtime = NewRuntimeDir();

// What the test callbacks saw; the server's value for ADVREQ.
struct TSeen {
    std::vector<std::string> advised;
    int disconnects = 0;
    std::string value = "v0";
} g_seen;

// The buffer starts zeroed, so a handle that yields no text, such as a freed one, reads as "".
std::string Text(uint32_t inst, HSZ hsz)
{
    char buf[300] = {};
    DdeQueryStringA(inst, hsz, buf, sizeof buf, CP_WINANSI);
    return buf;
}

// Global because ServerCb is not passed its instance, yet needs it to create a data handle. SetUp
// fills it.
uint32_t g_server = 0;

HDDEDATA ServerCb(unsigned type, unsigned, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t)
{
    switch (type) {
    case XTYP_CONNECT:
    // Any non-null answer accepts the connection or the advise loop; the 1 is a plain yes, not a
    // data handle.
    case XTYP_ADVSTART: return reinterpret_cast<HDDEDATA>(uintptr_t(1));
    case XTYP_ADVREQ:
        // The + 1 sends the closing NUL as well, so "v1" travels as 3 bytes.
        return DdeCreateDataHandle(g_server, g_seen.value.c_str(), uint32_t(g_seen.value.size() + 1), 0,
                                   nullptr, CF_TEXT, 0);
    default: return nullptr;
    }
}

HDDEDATA ClientCb(unsigned type, unsigned, HCONV, HSZ, HSZ, HDDEDATA data, uintptr_t, uintptr_t)
{
    if (type == XTYP_ADVDATA) {
        char buf[64] = {};
        // One byte is held back so that the zeroed last byte still ends the string when the data
        // fills the buffer.
        DdeGetData(data, buf, sizeof buf - 1, 0);
        g_seen.advised.push_back(buf);
        // This is the acknowledgement that a loop started with XTYPF_ACKREQ waits for before it
        // sends the next value.
        return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    if (type == XTYP_DISCONNECT)
        ++g_seen.disconnects;
    return nullptr;
}

// Gives each test a fresh server and client instance and a cleared g_seen, so values and
// disconnect counts do not carry over from one test to the next.
class DdeService : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen = TSeen{};
        ASSERT_EQ(DdeInitializeA(&g_server, ServerCb, CBF_SKIP_DISCONNECTS, 0), DMLERR_NO_ERROR);
        ASSERT_EQ(DdeInitializeA(&client, ClientCb, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    }
    void TearDown() override
    {
        DdeUninitialize(client);
        DdeUninitialize(g_server);
        g_server = 0;
    }
    HSZ Str(uint32_t inst, const std::string& s) { return DdeCreateStringHandleA(inst, s.c_str(), CP_WINANSI); }
    bool Register(const std::string& name)
    {
        HSZ h = Str(g_server, name);
        const bool ok = DdeNameService(g_server, h, nullptr, DNS_REGISTER) != nullptr;
        // The string handle is freed at once, so the registration has to outlive the handle it was
        // made from.
        DdeFreeStringHandle(g_server, h);
        return ok;
    }
    // Returns null when no conversation comes about. The two string handles are freed either way;
    // the conversation is left to the caller.
    HCONV Connect(const std::string& service, const std::string& topic)
    {
        HSZ s = Str(client, service);
        HSZ t = Str(client, topic);
        HCONV c = DdeConnect(client, s, t, nullptr);
        DdeFreeStringHandle(client, s);
        DdeFreeStringHandle(client, t);
        return c;
    }
    uint32_t client = 0;
};

TEST_F(DdeService, TheFolderAndSocketsAreTheUsersAlone)
{
    ASSERT_TRUE(Register("PermCheck"));
    // Registered as PermCheck, looked up as permcheck and unregistered as PERMCHECK: the socket
    // path must not depend on the case of the name.
    const dde_wire::TSocketPath service("permcheck");
    const std::string& path = service.Path();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dde_wire::FolderPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Unregistering removes the socket.
    HSZ h = Str(g_server, "PERMCHECK");
    EXPECT_NE(DdeNameService(g_server, h, nullptr, DNS_UNREGISTER), nullptr);
    DdeFreeStringHandle(g_server, h);
    EXPECT_NE(::stat(path.c_str(), &st), 0);
}

TEST_F(DdeService, AFolderOthersCanEnterIsRefused)
{
    const std::string dir = NewRuntimeDir();
    // NewRuntimeDir has already switched XDG_RUNTIME_DIR, so this is the very folder the service
    // will want to use. The umask may cut the mode given to mkdir, so chmod then sets 0755
    // exactly.
    ASSERT_EQ(::mkdir((dir + "/tavrel-dde").c_str(), 0755), 0);
    ::chmod((dir + "/tavrel-dde").c_str(), 0755);
    EXPECT_FALSE(Register("Open"));
    EXPECT_EQ(DdeGetLastError(g_server), DMLERR_SYS_ERROR);
    EXPECT_EQ(Connect("Open", "T"), nullptr);

    // Nor is a link, even to a folder of the user's alone.
    const std::string linked = NewRuntimeDir();
    ASSERT_EQ(::mkdir((linked + "/elsewhere").c_str(), 0700), 0);
    // The target has mode 0700, which would be accepted as a real folder, so the link itself is
    // the only ground for refusal.
    ASSERT_EQ(::symlink((linked + "/elsewhere").c_str(), (linked + "/tavrel-dde").c_str()), 0);
    EXPECT_FALSE(Register("Linked"));
    EXPECT_EQ(Connect("Linked", "T"), nullptr);
    ::setenv("XDG_RUNTIME_DIR", g_runtime.c_str(), 1);
}

TEST_F(DdeService, AnAdviseLoopWithAcknowledgementsSendsOnlyTheNewestValueAfterAnAck)
{
    ASSERT_TRUE(Register("AckLoop"));
    HCONV conv = Connect("AckLoop", "T");
    ASSERT_NE(conv, nullptr);
    HSZ item = Str(client, "I");
    ASSERT_NE(DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTART | XTYPF_ACKREQ, 1000, nullptr), nullptr);
    HSZ topic = Str(g_server, "T");
    // The client asked for "I" and the server posts "i", so item names have to match without
    // regard to case.
    HSZ sitem = Str(g_server, "i");
    for (const char* v : {"v1", "v2", "v3"}) {
        g_seen.value = v;
        EXPECT_TRUE(DdePostAdvise(g_server, topic, sitem));
    }
    // Several rounds, because the first update, its acknowledgement and the next update follow one
    // another.
    for (int i = 0; i < 10; ++i)
        DdeProcessMessages(20);
    // v1 goes out at once and waits for its acknowledgement. v2 and v3 are posted meanwhile, v3
    // replaces v2, and the acknowledgement releases v3 alone.
    EXPECT_EQ(g_seen.advised, (std::vector<std::string>{"v1", "v3"}));

    // Without acknowledgements every update goes out.
    g_seen.advised.clear();
    // Starting the same item again replaces the earlier loop: with two loops alive, w1 and w2
    // would arrive more than once.
    ASSERT_NE(DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTART, 1000, nullptr), nullptr);
    for (const char* v : {"w1", "w2"}) {
        g_seen.value = v;
        DdePostAdvise(g_server, topic, sitem);
    }
    for (int i = 0; i < 10; ++i)
        DdeProcessMessages(20);
    EXPECT_EQ(g_seen.advised, (std::vector<std::string>{"w1", "w2"}));
    DdeFreeStringHandle(g_server, topic);
    DdeFreeStringHandle(g_server, sitem);
    DdeFreeStringHandle(client, item);
}

// A server that answers the connection, then sends one bad message.
struct TBadServer {
    std::string bad;
    int listenFd = -1;
    std::thread thread;

    // The socket is bound and listening before the thread starts, so a client can connect as soon
    // as the constructor returns. If bind or listen fails, no thread is started and the destructor
    // has nothing to join.
    TBadServer(const std::string& service, std::string badMessage)
        : bad(std::move(badMessage))
    {
        const dde_wire::TSocketPath path(service);
        listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un addr = path.Address();
        ::unlink(path.Path().c_str());
        if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd, 1) != 0)
            return;
        thread = std::thread([this] {
            const int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0)
                return;
            // The bytes read are not looked at; the three reads only keep the thread in step with
            // the client, so that the bad message is not sent before the request.
            char buf[512];
            (void)!::read(fd, buf, sizeof buf); // the connect message
            const std::string ack = dde_wire::TWriter(dde_wire::MsgConnectAck).U8(1).Str("T").Done();
            (void)!::write(fd, ack.data(), ack.size());
            (void)!::read(fd, buf, sizeof buf); // the request
            (void)!::write(fd, bad.data(), bad.size());
            (void)!::read(fd, buf, sizeof buf); // until the client hangs up
            ::close(fd);
        });
    }
    // The thread ends after the client has connected and hung up, so the conversation must be
    // closed before this object goes out of scope, or the join keeps waiting.
    ~TBadServer()
    {
        if (thread.joinable())
            thread.join();
        ::close(listenFd);
    }
};

// Builds the length prefix of a message, four bytes with the lowest first: 258 becomes 02 01 00
// 00.
std::string Header(uint32_t length)
{
    std::string h(4, '\0');
    for (int i = 0; i < 4; ++i)
        h[size_t(i)] = char((length >> (8 * i)) & 0xFF);
    return h;
}

TEST_F(DdeService, AServerBreakingTheLimitsLosesTheConversation)
{
    const std::string longName(DDE_MAX_NAME + 1, 'x');
    // Each row breaks one rule. The oversized one announces a body too long but sends a single
    // byte of it, so the client has to refuse on the length alone; the short reply stops after its
    // first number.
    const std::pair<const char*, std::string> rows[] = {
        {"oversized", Header(uint32_t(DDE_MAX_MESSAGE + 1)) + "x"},
        {"empty", Header(0)},
        {"unknown type", dde_wire::TWriter(dde_wire::TMsg(99)).Done()},
        {"long item", dde_wire::TWriter(dde_wire::MsgAdvData).U32(CF_TEXT).Str(longName).U8(0).Str("").U8(0).Done()},
        {"short reply", dde_wire::TWriter(dde_wire::MsgReply).U32(1).Done()},
    };
    int n = 0;
    for (const auto& [name, bad] : rows) {
        g_seen.disconnects = 0;
        // A new name for each row, Bad1 to Bad5, gives each server a socket path of its own.
        const std::string service = "Bad" + std::to_string(++n);
        TBadServer server(service, bad);
        HCONV conv = Connect(service, "T");
        ASSERT_NE(conv, nullptr) << name;
        HSZ item = Str(client, "I");
        // The request is what prompts the bad message. It has to fail as a dead server, not as a
        // timeout after 2000.
        EXPECT_EQ(DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 2000, nullptr), nullptr) << name;
        EXPECT_EQ(DdeGetLastError(client), DMLERR_SERVER_DIED) << name;
        EXPECT_EQ(g_seen.disconnects, 1) << name;
        DdeFreeStringHandle(client, item);
        // The handle stays valid after the conversation is lost, so the first call still releases
        // it and the second finds nothing.
        EXPECT_TRUE(DdeDisconnect(conv));
        EXPECT_FALSE(DdeDisconnect(conv));
    }
}

TEST_F(DdeService, HandlesAndTheirTexts)
{
    HSZ h = Str(client, "Name");
    EXPECT_EQ(DdeQueryStringA(client, h, nullptr, 0, CP_WINANSI), 4u);
    char small[3];
    // Three bytes hold two characters and the NUL; the count returned leaves out the NUL.
    EXPECT_EQ(DdeQueryStringA(client, h, small, sizeof small, CP_WINANSI), 2u);
    EXPECT_STREQ(small, "Na");
    EXPECT_TRUE(DdeFreeStringHandle(client, h));
    EXPECT_FALSE(DdeFreeStringHandle(client, h));
    EXPECT_EQ(Text(client, h), "");

    HDDEDATA d = DdeCreateDataHandle(client, "abc", 4, 0, nullptr, CF_TEXT, 0);
    EXPECT_EQ(DdeGetData(d, nullptr, 0, 0), 4u);
    // The last argument is an offset: of the 4 bytes of "abc" with its NUL, 3 remain from offset 1
    // and none from offset 9.
    EXPECT_EQ(DdeGetData(d, nullptr, 0, 1), 3u);
    EXPECT_EQ(DdeGetData(d, nullptr, 0, 9), 0u);
    EXPECT_TRUE(DdeFreeDataHandle(d));
    EXPECT_EQ(DdeGetData(d, nullptr, 0, 0), 0u);

    // A client-only instance cannot offer a service.
    HSZ s = Str(client, "ClientOnly");
    EXPECT_EQ(DdeNameService(client, s, nullptr, DNS_REGISTER), nullptr);
    EXPECT_EQ(DdeGetLastError(client), DMLERR_DLL_USAGE);
    DdeFreeStringHandle(client, s);
}

// A server in a child process over a runtime folder whose path is longer than a socket address
// holds; the parent asks it for a value.
uint32_t g_farServer = 0;

// Accepts each connection and answers each request with "far", whatever the topic or item.
HDDEDATA FarServerCb(unsigned type, unsigned, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t)
{
    if (type == XTYP_CONNECT)
        return reinterpret_cast<HDDEDATA>(uintptr_t(1));
    if (type == XTYP_REQUEST)
        return DdeCreateDataHandle(g_farServer, "far", 4, 0, nullptr, CF_TEXT, 0);
    return nullptr;
}

// The child: registers the service, says whether it could (one byte on `ready`), then serves
// until `stop` is closed.
[[noreturn]] void ServeFar(int ready, int stop)
{
    // Stays 0 if either step fails. The byte is written even then, so the parent learns of the
    // failure without waiting out its poll.
    char ok = 0;
    if (DdeInitializeA(&g_farServer, FarServerCb, CBF_SKIP_DISCONNECTS, 0) == DMLERR_NO_ERROR) {
        HSZ name = DdeCreateStringHandleA(g_farServer, "FarAway", CP_WINANSI);
        ok = DdeNameService(g_farServer, name, nullptr, DNS_REGISTER) != nullptr;
    }
    (void)!::write(ready, &ok, 1);
    // While the parent holds its end open and silent, poll returns 0 and the loop serves. Closing
    // that end makes poll return 1, which ends the loop.
    pollfd p{stop, POLLIN, 0};
    while (ok && ::poll(&p, 1, 0) == 0)
        DdeProcessMessages(20);
    // Has to come before _exit, which runs no destructors; the parent checks afterwards that the
    // socket file is gone. _exit also keeps the child from going on into the test runner.
    DdeUninitialize(g_farServer);
    ::_exit(ok ? 0 : 1);
}

TEST(DdeRendezvous, ARuntimeFolderLongerThanASocketAddressServesAcrossProcesses)
{
    std::string dir = ::testing::TempDir() + "/windde-XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    // A name of 120 characters is allowed for one folder, yet alone exceeds the 108 bytes Linux
    // has for a socket path.
    dir += "/" + std::string(120, 'r');
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    // The variable is set before the fork, so both processes work out the same socket path.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        ServeFar(ready[1], stop[0]);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    pollfd p{ready[0], POLLIN, 0};
    char registered = 0;
    // The parent has closed its copy of the write end, so a child that dies early gives end of
    // file: read returns 0 and answered is false, with no wait of ten seconds.
    const bool answered = ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &registered, 1) == 1;

    std::string value;
    // Zeroed, so that the S_ISSOCK check below fails cleanly if the child never served. It is
    // filled while the child still runs, because the socket goes away with it.
    struct stat served {};
    if (answered && registered) {
        value = DdeRequestText("faraway", "T", "Value", 5000);
        ::lstat(dde_wire::TSocketPath("FarAway").Path().c_str(), &served);
    }
    ::close(stop[1]);
    ::close(ready[0]);
    int status = 0;
    // Waiting for the child before the checks makes sure its cleanup is over when the path is
    // looked up again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    EXPECT_TRUE(answered);
    EXPECT_TRUE(registered);
    EXPECT_EQ(value, "far");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The socket is a user-only file of the long folder, removed when its server ends.
    EXPECT_TRUE(S_ISSOCK(served.st_mode));
    EXPECT_EQ(served.st_mode & 0777, 0600u);
    const dde_wire::TSocketPath gone("FarAway");
    // Proves that the path really was too long for a plain socket address.
    EXPECT_GT(dde_wire::FolderPath().size(), sizeof(sockaddr_un::sun_path));
    EXPECT_NE(::lstat(gone.Path().c_str(), &served), 0);
    ::setenv("XDG_RUNTIME_DIR", g_runtime.c_str(), 1);
}

} // namespace
