#include "lib/foundation/Juvdde.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "lib/foundation/MFiError.h"
#include "platform/rtl/RtlText.h"
#include "platform/win/WinDde_p.h"

namespace {

// Every test program gets its own rendezvous folder.
const bool g_folder = [] {
    static std::string dir = ::testing::TempDir() + "/juvdde-XXXXXX";
    if (::mkdtemp(dir.data()))
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return true;
}();

std::string UniqueService(const char* base)
{
    static int n = 0;
    return std::string(base) + std::to_string(::getpid()) + "_" + std::to_string(++n);
}

template <class F>
EMDDEError CatchDde(F&& f)
{
    try {
        f();
    } catch (const EMDDEError& e) {
        return e;
    }
    ADD_FAILURE() << "no EMDDEError";
    return EMDDEError::Create(false, 0, 0u);
}

// The test server: topic "Topic" (any other topic but "Refused" is accepted too).
//   Request: Price, Qty and poked items answer their value; Slow sleeps 800 ms first; Empty
//            answers ""; LastCommand the last execute; anything else is refused.
//   Poke:    Busy answers busy; anything else is stored.
//   Execute: "post <item>" stores "new <item>" and posts the item; "busy" answers busy.
//   Advise:  Forbidden cannot be advised.
void SetUpTestServer(TMDDEServer& s, const std::string& service)
{
    static std::map<std::string, std::string> values;
    static std::string lastCommand;
    values = {{"Price", "12,50"}, {"Qty", "3"}};
    s.SetServiceName(service);
    s.OnConnect = [](TMDDEServer*, bool& result, const AnsiString& topic) { result = topic != "Refused"; };
    s.OnRequest = [](TMDDEServer*, bool& result, AnsiString& data, const AnsiString&, const AnsiString& item) {
        if (item == "Slow")
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
        if (item == "Empty" || item == "Slow") {
            result = true;
        } else if (item == "LastCommand") {
            data = lastCommand;
            result = true;
        } else if (values.count(item)) {
            data = values[item];
            result = true;
        }
    };
    s.OnPoke = [](TMDDEServer*, EMDDEResult& result, const AnsiString&, const AnsiString& item, const AnsiString& data) {
        if (item == "Busy") {
            result = 1;
            return;
        }
        values[item] = data;
        result = 0;
    };
    s.OnExecute = [](TMDDEServer* sender, EMDDEResult& result, const AnsiString& topic, const AnsiString& cmd) {
        lastCommand = cmd;
        if (cmd == "busy") {
            result = 1;
            return;
        }
        if (cmd.rfind("post ", 0) == 0) {
            const std::string item = cmd.substr(5);
            values[item] = "new " + item;
            sender->PostAdvise(topic, item);
        }
        result = 0;
    };
    s.OnAdvLoopStart = [](TMDDEServer*, bool& result, const AnsiString&, const AnsiString& item) {
        result = item != "Forbidden";
    };
}

// The server side in a child process, serving until it is stopped.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& service)
    {
        int p[2];
        if (::pipe(p) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(p[0]);
            char state = 'R';
            {
                TMDDEServer server(nullptr);
                SetUpTestServer(server, service);
                try {
                    server.SetRegistered(true);
                } catch (...) {
                    state = 'E';
                }
                (void)!::write(p[1], &state, 1);
                for (;;)
                    DdeProcessMessages(1000);
            }
        }
        ::close(p[1]);
        char state = 0;
        ready = ::read(p[0], &state, 1) == 1 && state == 'R';
        ::close(p[0]);
    }
    ~ServerProcess() { Stop(SIGTERM); }
    void Stop(int sig)
    {
        if (pid > 0) {
            ::kill(pid, sig);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    pid_t pid = -1;
    bool ready = false;
};

class DdeTwoProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ready);
        client.SetServiceName("  " + service + " ");
        client.SetTopicName("Topic");
        client.OnAfterConnectChange = [this](TObject*) { ++connectChanges; };
        client.SetConnected(true);
        ASSERT_TRUE(client.GetConnected());
    }
    int connectChanges = 0;
    std::string service = UniqueService("JuvddeSrv");
    ServerProcess server{service}; // forked before the client exists, so it inherits no instance
    TMDDEClient client{nullptr};
};

TEST_F(DdeTwoProcesses, RequestPokeAndExecute)
{
    EXPECT_EQ(connectChanges, 1);
    EXPECT_EQ(TMDDEClient::Handle2Client(client.GetHandle()), &client);
    EXPECT_EQ(client.Request(" Price "), "12,50");
    EXPECT_EQ(client.Request("Empty"), "");

    client.Poke(std::string("7\0junk", 6), "Price");
    EXPECT_EQ(client.Request("Price"), "7");

    client.Execute(std::string("cmd\0tail", 8)); // only the part before the NUL is sent
    EXPECT_EQ(client.Request("LastCommand"), "cmd");

    const EMDDEError refused = CatchDde([&] { client.Request("Unknown"); });
    EXPECT_EQ(refused.GetErrorCode(), 305);
    EXPECT_EQ(refused.JuvCode(), "DDE/C/305/NOTPROCESSED/Unknown");
    EXPECT_EQ(CatchDde([&] { client.Poke("1", "Busy"); }).JuvCode(), "DDE/C/307/BUSY/Busy");
    EXPECT_EQ(CatchDde([&] { client.Execute("busy"); }).JuvCode(), "DDE/C/306/BUSY/busy");
    EXPECT_TRUE(client.GetConnected()); // a refusing or busy server keeps the conversation

    EXPECT_EQ(CatchDde([&] { client.SetServiceName("Other"); }).GetErrorCode(), 303);
    EXPECT_EQ(CatchDde([&] { client.SetTopicName("Other"); }).GetErrorCode(), 303);

    client.SetConnected(false);
    EXPECT_EQ(connectChanges, 2);
    EXPECT_EQ(TMDDEClient::Handle2Client(nullptr), nullptr);
    const EMDDEError e = CatchDde([&] { client.Request("Price"); });
    EXPECT_EQ(e.GetErrorCode(), 304);
    EXPECT_EQ(e.GetDdeError(), 0u);
}

TEST_F(DdeTwoProcesses, AdviseLoopsDeliverUpdatesAsEvents)
{
    struct Update {
        std::string item, data;
        bool received;
    };
    std::vector<Update> updates;
    client.OnAdvise = [&](TMDDEClient* sender, EMDDEResult& result, const AnsiString& item,
                          const AnsiString& data, bool received) {
        EXPECT_EQ(sender, &client);
        EXPECT_EQ(result, 0);
        updates.push_back({item, data, received});
    };
    client.StartAdviseLoop("Price", true, true);
    client.StartAdviseLoop("Qty", false, false);
    EXPECT_EQ(CatchDde([&] { client.StartAdviseLoop("Forbidden", false, true); }).GetErrorCode(), 308);

    // The server posts while the client waits for the execute: the update arrives meanwhile.
    client.Execute("post Price");
    client.Execute("post Qty");
    client.Execute("post Other");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].item, "Price");
    EXPECT_EQ(updates[0].data, "new Price");
    EXPECT_TRUE(updates[0].received);
    EXPECT_EQ(updates[1].item, "Qty");
    EXPECT_EQ(updates[1].data, "");
    EXPECT_FALSE(updates[1].received);

    client.Execute("post Price"); // acknowledged loops keep going
    EXPECT_EQ(updates.size(), 3u);

    client.StopAdviseLoop("Price");
    client.Execute("post Price");
    EXPECT_EQ(updates.size(), 3u);
    EXPECT_EQ(CatchDde([&] { client.StopAdviseLoop("Price"); }).GetErrorCode(), 309);
}

TEST_F(DdeTwoProcesses, AServerSlowerThanTheTimeoutLeavesTheClientConnected)
{
    client.Timeout = 300;
    const EMDDEError e = CatchDde([&] { client.Request("Slow"); });
    EXPECT_EQ(e.JuvCode(), "DDE/C/305/DATAACKTIMEOUT/Slow");
    EXPECT_TRUE(client.GetConnected());
    client.Timeout = 3000;
    // The late answer to the abandoned request is not taken for this one.
    EXPECT_EQ(client.Request("Price"), "12,50");
}

TEST_F(DdeTwoProcesses, AKilledServerLeavesTheClientDisconnected)
{
    server.Stop(SIGKILL);
    const EMDDEError e = CatchDde([&] { client.Request("Price"); });
    EXPECT_EQ(e.GetErrorCode(), 305);
    EXPECT_TRUE(e.GetDdeError() == DMLERR_SERVER_DIED || e.GetDdeError() == DMLERR_NO_CONV_ESTABLISHED)
        << e.JuvCode();
    EXPECT_FALSE(client.GetConnected());
    EXPECT_EQ(connectChanges, 2);
    EXPECT_EQ(CatchDde([&] { client.Request("Price"); }).GetErrorCode(), 304);

    // The name is free again: the socket the dead server left behind is replaced.
    ServerProcess again(service);
    EXPECT_TRUE(again.ready);
    client.SetConnected(true);
    EXPECT_EQ(client.Request("Qty"), "3");
}

TEST_F(DdeTwoProcesses, TheEndOfTheConversationDisconnectsWithoutAHostCall)
{
    server.Stop(SIGKILL);
    for (int i = 0; i < 50 && client.GetConnected(); ++i)
        DdeProcessMessages(100);
    EXPECT_FALSE(client.GetConnected());
    EXPECT_EQ(connectChanges, 2);
}

TEST_F(DdeTwoProcesses, AServiceNameHeldByAnotherProcessCannotBeRegistered)
{
    TMDDEServer second(nullptr);
    second.SetServiceName(service);
    const EMDDEError e = CatchDde([&] { second.SetRegistered(true); });
    EXPECT_EQ(e.GetErrorCode(), 322);
    EXPECT_TRUE(e.IsServer());
    EXPECT_FALSE(second.GetRegistered());
    EXPECT_EQ(client.Request("Price"), "12,50"); // the first keeps it
}

// Another process of the user holds the service's lock file and never lets it go (stopped, hung;
// here another open of it in this process, which flock tells apart alike): the registration waits
// a bounded time and then fails naming the lock file and its holder. A watchdog fails the test
// instead of hanging it when the registration waits for good.
TEST(DdeServer, ALockFileHeldTooLongFailsTheRegistrationNamingIt)
{
    const std::string service = UniqueService("JuvddeHeld");
    const std::string lock = dde_wire::TSocketPath(service).LockPath();
    ASSERT_FALSE(lock.empty());
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    TMDDEServer server(nullptr);
    server.SetServiceName(service);
    std::promise<EMDDEError> failed;
    std::future<EMDDEError> error = failed.get_future();
    std::thread registrant([&] { failed.set_value(CatchDde([&] { server.SetRegistered(true); })); });
    const bool ended = error.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    ::close(fd);  // lets a registration that waits for good go on, so the thread ends
    registrant.join();
    ASSERT_TRUE(ended) << "the registration waited for the lock without a limit";
    const EMDDEError e = error.get();
    EXPECT_EQ(e.JuvCode(), "DDE/S/322/SYS_ERROR");
    ASSERT_EQ(e.GetTopicCount(), 2);
    std::ifstream comm("/proc/self/comm");
    std::string command;
    std::getline(comm, command);
    const passwd* user = ::getpwuid(::geteuid());
    EXPECT_EQ(e.GetTopics(1)->JuvDescription(), lock + ": another process holds its lock (waited 10 s): process "
                                           + std::to_string(::getpid()) + " (" + command + ") of user "
                                           + (user ? user->pw_name : "?"));
    server.SetRegistered(false);
}

TEST(DdeClient, ConnectFailures)
{
    const std::string service = UniqueService("JuvddeRefuse");
    ServerProcess server(service);
    ASSERT_TRUE(server.ready);
    struct Row {
        std::string service, topic;
    };
    // A refused topic, a missing service, and a blank topic (a wild-card connection, which the
    // server component answers with no conversation).
    for (const Row& r : {Row{service, "Refused"}, Row{service + "X", "Topic"}, Row{service, "   "}}) {
        TMDDEClient client(nullptr);
        client.SetServiceName(r.service);
        client.SetTopicName(r.topic);
        const EMDDEError e = CatchDde([&] { client.SetConnected(true); });
        EXPECT_EQ(e.JuvCode(), "DDE/C/302/NO_CONV_ESTABLISHED") << r.service << "/" << r.topic;
        EXPECT_FALSE(client.GetConnected());
    }
}

TEST(DdeClient, TimeoutIsHeldWithinLimits)
{
    TMDDEClient client(nullptr);
    EXPECT_EQ(client.Timeout, 3000);
    const std::pair<int, int> rows[] = {{50, 100}, {100, 100}, {3000, 3000}, {60000, 60000}, {100000, 60000}};
    for (auto [set, got] : rows) {
        client.Timeout = set;
        EXPECT_EQ(client.GetTimeout(), got) << set;
    }
}

TEST(DdeClient, RunServerReportsWhetherTheProgramStarted)
{
    EXPECT_TRUE(TMDDEClient::RunServer({"true"}));
    EXPECT_FALSE(TMDDEClient::RunServer({"/nonexistent/dde-server"}));
    EXPECT_FALSE(TMDDEClient::RunServer({}));
}

// --- one process, one thread: the client's waits serve the server too ---------------------------

class DdeOneThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.SetServiceName(service);
        server.OnConnect = [](TMDDEServer*, bool& result, const AnsiString&) { result = true; };
        server.SetRegistered(true);
        client.SetServiceName(service);
        client.SetTopicName("T");
    }
    std::string service = UniqueService("JuvddeLocal");
    TMDDEServer server{nullptr};
    TMDDEClient client{nullptr};
};

TEST_F(DdeOneThread, EventsAndTheirDefaults)
{
    // The service name in other letter case is the same service.
    client.SetServiceName(AnsiLowerCase(service));
    client.SetConnected(true);

    // Without OnExecute, an execute is not processed; without OnRequest, a request is refused.
    EXPECT_EQ(CatchDde([&] { client.Execute("x"); }).GetDdeError(), DMLERR_NOTPROCESSED);
    EXPECT_EQ(CatchDde([&] { client.Request("x"); }).GetDdeError(), DMLERR_NOTPROCESSED);

    std::string seen;
    server.OnRequest = [&](TMDDEServer*, bool& result, AnsiString& data, const AnsiString& topic,
                           const AnsiString& item) {
        seen = topic + "|" + item;
        data = "";
        result = true;
    };
    EXPECT_EQ(client.Request("  Item "), "");
    EXPECT_EQ(seen, "T|Item");

    // A handler that answers busy makes the server see the update as busy; nothing breaks.
    server.OnAdvLoopStart = [](TMDDEServer*, bool& result, const AnsiString&, const AnsiString&) { result = true; };
    int advised = 0;
    client.OnAdvise = [&](TMDDEClient*, EMDDEResult& result, const AnsiString&, const AnsiString&, bool) {
        ++advised;
        result = 1;
    };
    client.StartAdviseLoop("Item", true, true);
    server.PostAdvise("t", "item");
    for (int i = 0; i < 5; ++i)
        DdeProcessMessages(20);
    EXPECT_EQ(advised, 1);
}

TEST_F(DdeOneThread, WithoutOnConnectNobodyGetsIn)
{
    server.OnConnect = nullptr;
    EXPECT_EQ(CatchDde([&] { client.SetConnected(true); }).GetErrorCode(), 302);
}

TEST_F(DdeOneThread, OneRegisteredServerPerProcess)
{
    EXPECT_EQ(TMDDEServer::ActiveServer(), &server);
    EXPECT_EQ(CatchDde([&] { server.SetServiceName("Other"); }).GetErrorCode(), 323);
    {
        TMDDEServer second(nullptr);
        second.SetServiceName(UniqueService("JuvddeSecond"));
        EXPECT_EQ(CatchDde([&] { second.SetRegistered(true); }).JuvCode(), "DDE/S/321/?");
        EXPECT_EQ(CatchDde([&] { second.PostAdvise("T", "I"); }).GetErrorCode(), 324);
    }
    EXPECT_TRUE(server.GetRegistered());

    auto* temp = new TMDDEServer(nullptr);
    server.SetRegistered(false);
    EXPECT_EQ(TMDDEServer::ActiveServer(), nullptr);
    temp->SetServiceName(service);
    temp->SetRegistered(true);
    delete temp; // destroying the registered server frees the name and the slot
    EXPECT_EQ(TMDDEServer::ActiveServer(), nullptr);
    server.SetRegistered(true);
    client.SetConnected(true);
    EXPECT_TRUE(client.GetConnected());
}

} // namespace
