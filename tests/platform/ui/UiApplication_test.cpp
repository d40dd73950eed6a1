#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"
#include "platform/win/WinDde.h"

namespace {

constexpr unsigned WM_TEST = WM_APP + 1;
constexpr unsigned WM_TEST_RECORD = WM_APP + 2;
constexpr unsigned WM_TEST_THROW = WM_APP + 3;

class TNumber : public TObject {
    RTL_CLASS(TNumber, TObject)
    explicit TNumber(int v, int* alive) : value(v), alive(alive) { ++*alive; }
    ~TNumber() override { --*alive; }
    int value;
    int* alive;
};

// A form that logs the messages its window procedure sees and passes the rest on.
class TLogForm : public TForm {
public:
    explicit TLogForm(TComponent* owner) : TForm(owner) {}
    std::vector<AnsiString> log;
    std::unique_ptr<TNumber> kept;

protected:
    void WndProc(TMessage& m) override
    {
        switch (m.Msg) {
        case WM_TEST:
            log.push_back("msg " + std::to_string(m.WParam));
            if (m.WParam == 0) {
                PostMessage(Handle(), WM_TEST, 100, 0);
                log.push_back("posted");
            }
            return;
        case WM_TEST_RECORD:
            if (auto rec = AdoptRecordAs<TNumber>(m); rec && rec->value == 2)
                kept = std::move(rec);
            log.push_back("record");
            return;
        case WM_TEST_THROW: throw EConvertError("bad value");
        default: TForm::WndProc(m);
        }
    }
};

struct TExceptionCatcher {
    std::vector<AnsiString> seen;
    TExceptionCatcher()
    {
        Application()->OnException = [this](TObject*, Exception* e) { seen.push_back(e->Message); };
    }
    ~TExceptionCatcher() { Application()->OnException = nullptr; }
};

} // namespace

TEST(TApplication, PostedMessagesArriveAfterThePosterReturnsAndInOrder)
{
    TLogForm form(nullptr);
    PostMessage(form.Handle(), WM_TEST, 0, 0);
    for (uintptr_t i = 1; i <= 3; ++i)
        PostMessage(form.Handle(), WM_TEST, i, 0);
    EXPECT_TRUE(form.log.empty()); // nothing is handled while posting
    Application()->ProcessMessages();
    const std::vector<AnsiString> expected = {"msg 0", "posted", "msg 1", "msg 2", "msg 3", "msg 100"};
    EXPECT_EQ(form.log, expected);
}

TEST(TApplication, MessagesFromWorkersKeepTheirOrder)
{
    TLogForm form(nullptr);
    const HWND h = form.Handle();
    std::thread worker([h] {
        for (uintptr_t i = 1; i <= 50; ++i)
            PostMessage(h, WM_TEST, i, 0);
    });
    worker.join();
    Application()->ProcessMessages();
    ASSERT_EQ(form.log.size(), 50u);
    for (size_t i = 0; i < 50; ++i)
        EXPECT_EQ(form.log[i], "msg " + std::to_string(i + 1));
}

TEST(TApplication, PostedRecordsAreFreedUnlessAdopted)
{
    int alive = 0;
    {
        TLogForm form(nullptr);
        PostRecord(form.Handle(), WM_TEST_RECORD, 0, std::make_unique<TNumber>(1, &alive));
        PostRecord(form.Handle(), WM_TEST_RECORD, 0, std::make_unique<TNumber>(2, &alive));
        EXPECT_EQ(alive, 2);
        Application()->ProcessMessages();
        EXPECT_EQ(form.log.size(), 2u);
        EXPECT_EQ(alive, 1); // the adopted one lives with the form
        ASSERT_TRUE(form.kept);
        // A message to a window that is gone before delivery is dropped with its record.
        PostRecord(form.Handle(), WM_TEST_RECORD, 0, std::make_unique<TNumber>(3, &alive));
    }
    Application()->ProcessMessages();
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(PostMessage(nullptr, WM_TEST, 0, 0));
}

TEST(TApplication, ExceptionInAHandlerReachesOnExceptionAndWorkGoesOn)
{
    TExceptionCatcher catcher;
    TLogForm form(nullptr);
    PostMessage(form.Handle(), WM_TEST_THROW, 0, 0);
    PostMessage(form.Handle(), WM_TEST, 7, 0);
    Application()->ProcessMessages();
    EXPECT_EQ(catcher.seen, std::vector<AnsiString>{"bad value"});
    EXPECT_EQ(form.log, std::vector<AnsiString>{"msg 7"});

    // The same from a mouse click handler and a key handler.
    form.OnClick = [](TObject*) { throw EConvertError("from click"); };
    form.OnKeyDown = [](TObject*, unsigned short&, TShiftState) { throw Exception("from key"); };
    form.Show();
    SimulateMouse(&form, umClick, mbLeft, 5, 5);
    SimulateKey(&form, 'A');
    const std::vector<AnsiString> expected = {"bad value", "from click", "from key"};
    EXPECT_EQ(catcher.seen, expected);
}

TEST(TApplication, SilentAbortIsNotReported)
{
    TExceptionCatcher catcher;
    TLogForm form(nullptr);
    form.OnClick = [](TObject*) { Abort(); };
    form.Show();
    SimulateMouse(&form, umClick, mbLeft, 5, 5);
    EXPECT_TRUE(catcher.seen.empty());
}

TEST(TApplication, RunEndsOnTerminateFromAPostedMessage)
{
    TLogForm form(nullptr);
    form.OnClose = [](TObject*, TCloseAction& a) { a = caHide; };
    TExceptionCatcher catcher;
    // Terminate is called from inside the loop.
    struct TQuitForm : TLogForm {
        using TLogForm::TLogForm;
        void WndProc(TMessage& m) override
        {
            if (m.Msg == WM_TEST) {
                Application()->Terminate();
                return;
            }
            TLogForm::WndProc(m);
        }
    } quit(nullptr);
    PostMessage(quit.Handle(), WM_TEST, 0, 0);
    Application()->SetShowMainForm(false);
    Application()->Run();
    EXPECT_TRUE(Application()->Terminated());
    Application()->SetExitCode(1002);
    EXPECT_EQ(Application()->ExitCode(), 1002);
}

namespace {

uint32_t g_ddeServer = 0;
std::thread::id g_ddeAnsweredOn;

HDDEDATA AnswerRequests(unsigned type, unsigned, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t)
{
    switch (type) {
    case XTYP_CONNECT: return reinterpret_cast<HDDEDATA>(uintptr_t(1));
    case XTYP_REQUEST:
        g_ddeAnsweredOn = std::this_thread::get_id();
        return DdeCreateDataHandle(g_ddeServer, "42", 3, 0, nullptr, CF_TEXT, 0);
    default: return nullptr;
    }
}

HDDEDATA IgnoreAll(unsigned, unsigned, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) { return nullptr; }

} // namespace

TEST(TApplication, WatchedConversationServerAnswersWhileTheLoopRuns)
{
    std::string dir = testing::TempDir() + "/uidde-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    g_ddeServer = 0;
    ASSERT_EQ(DdeInitializeA(&g_ddeServer, AnswerRequests, CBF_SKIP_DISCONNECTS, 0), DMLERR_NO_ERROR);
    HSZ service = DdeCreateStringHandleA(g_ddeServer, "UiDdeTest", CP_WINANSI);
    ASSERT_NE(DdeNameService(g_ddeServer, service, nullptr, DNS_REGISTER), nullptr);
    UiWatchDdeInstance(g_ddeServer);
    UiWatchDdeInstance(g_ddeServer); // again: still one watch

    // The client waits synchronously in its own thread; only the UI loop can serve it.
    std::atomic<bool> done{false};
    std::string answer;
    std::thread client([&] {
        uint32_t inst = 0;
        if (DdeInitializeA(&inst, IgnoreAll, APPCMD_CLIENTONLY, 0) == DMLERR_NO_ERROR) {
            HSZ svc = DdeCreateStringHandleA(inst, "UiDdeTest", CP_WINANSI);
            HSZ topic = DdeCreateStringHandleA(inst, "System", CP_WINANSI);
            HSZ item = DdeCreateStringHandleA(inst, "Value", CP_WINANSI);
            if (HCONV conv = DdeConnect(inst, svc, topic, nullptr)) {
                if (HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 5000,
                                                         nullptr)) {
                    char buf[8] = {};
                    DdeGetData(data, buf, sizeof buf - 1, 0);
                    answer = buf;
                    DdeFreeDataHandle(data);
                }
                DdeDisconnect(conv);
            }
            DdeUninitialize(inst);
        }
        done = true;
    });
    for (int i = 0; i < 400 && !done; ++i)
        Application()->ProcessMessagesFor(25);
    client.join();
    EXPECT_EQ(answer, "42");
    EXPECT_EQ(g_ddeAnsweredOn, std::this_thread::get_id());

    UiUnwatchDdeInstance(g_ddeServer);
    DdeUninitialize(g_ddeServer);
    Application()->ProcessMessagesFor(10);
    unsetenv("XDG_RUNTIME_DIR");
}
