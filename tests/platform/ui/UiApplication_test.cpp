#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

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
