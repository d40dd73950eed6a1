#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiButtons.h"
#include "platform/ui/UiColorFontDialogs.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiFileDialogs.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/DdeRequest.h"
#include "tests/ParamName.h"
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
        answer = DdeRequestText("UiDdeTest", "System", "Value", 5000);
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

// --- the platform's own dialogs over a form ------------------------------------------------------

namespace {

enum TPlatformDialog { pdOpen, pdSave, pdColor, pdFont };

struct TDialogKeyCase {
    const char* name;
    TPlatformDialog dialog;
    std::vector<std::pair<unsigned short, TShiftState>> keys;
    bool closes; // the keys close the dialog (else the test does)
    bool answer; // what Execute answers
};

// A form with a default, a cancel and an accelerator button, and a platform dialog opened over it.
struct TDialogOverForm {
    TForm form{nullptr};
    int clicks = 0;
    std::string file = (std::filesystem::temp_directory_path() / "tavrel-dialog-keys.txt").string();

    TDialogOverForm()
    {
        std::ofstream(file) << "x";
        form.SetBounds(100, 100, 400, 200);
        const struct {
            const char* caption;
            TModalResult result;
        } buttons[] = {{"OK", mrOk}, {"Anuluj", mrCancel}, {"&Czyść", mrNone}};
        int left = 10;
        for (const auto& b : buttons) {
            auto* button = new TButton(&form);
            button->SetParent(&form);
            button->SetBounds(left, 150, 80, 28);
            button->SetCaption(b.caption);
            button->SetDefault(b.result == mrOk);
            button->SetCancel(b.result == mrCancel);
            button->SetModalResult(b.result);
            button->OnClick = [this](TObject*) { ++clicks; };
            left += 90;
        }
        form.Show();
        Application()->ProcessMessages();
    }
    ~TDialogOverForm() { std::filesystem::remove(file); }

    bool Execute(TPlatformDialog kind)
    {
        switch (kind) {
        case pdOpen:
        case pdSave: {
            std::unique_ptr<TOpenDialog> d(kind == pdOpen ? new TOpenDialog(&form) : new TSaveDialog(&form));
            d->SetFileName(file.c_str());
            return d->Execute();
        }
        case pdColor: return TColorDialog(&form).Execute();
        case pdFont: return TFontDialog(&form).Execute();
        }
        return false;
    }
};

// The platform's dialog open now, or null.
QDialog* OpenDialog() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

struct TDialogKeys : ::testing::TestWithParam<TDialogKeyCase> {};

} // namespace

// Keys typed in a file, colour or font dialog opened over a form work that dialog: Esc cancels it,
// Enter accepts it; the form's cancel and default buttons and its Alt accelerators see none of
// them.
TEST_P(TDialogKeys, StayInThePlatformsDialog)
{
    const TDialogKeyCase& c = GetParam();
    TDialogOverForm f;
    bool typed = false, leftOpen = false;
    QTimer::singleShot(50, [&] {
        typed = OpenDialog() != nullptr;
        for (const auto& [key, shift] : c.keys)
            SimulateKey(&f.form, key, shift);
        if (QDialog* d = OpenDialog()) {
            leftOpen = true;
            d->reject();
        }
    });
    EXPECT_EQ(f.Execute(c.dialog), c.answer);
    EXPECT_TRUE(typed) << "no dialog was open";
    EXPECT_EQ(leftOpen, !c.closes) << "the dialog was left open (or closed)";
    EXPECT_EQ(f.clicks, 0) << "a button of the form behind was pressed";
    EXPECT_EQ(f.form.ModalResult(), mrNone);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TDialogKeys,
                         ::testing::Values(TDialogKeyCase{"OpenEsc", pdOpen, {{VK_ESCAPE, {}}}, true, false},
                                           TDialogKeyCase{"OpenEnter", pdOpen, {{VK_RETURN, {}}}, true, true},
                                           TDialogKeyCase{"SaveAltC", pdSave, {{'C', ssAlt}}, false, false},
                                           TDialogKeyCase{"SaveEnter", pdSave, {{VK_RETURN, {}}}, true, true},
                                           TDialogKeyCase{"ColorEsc", pdColor, {{VK_ESCAPE, {}}}, true, false},
                                           TDialogKeyCase{"ColorEnter", pdColor, {{VK_RETURN, {}}}, true, true},
                                           TDialogKeyCase{"FontEsc", pdFont, {{VK_ESCAPE, {}}}, true, false},
                                           TDialogKeyCase{"FontEnter", pdFont, {{VK_RETURN, {}}}, true, true}),
                         ParamNames([](const TDialogKeyCase& c) { return c.name; }));

// The platform's dialogs and buttons speak Polish, as the rest of the program.
TEST(TApplication, PlatformDialogsSpeakPolish)
{
    TDialogOverForm f;
    for (TPlatformDialog kind : {pdOpen, pdColor, pdFont}) {
        QString title;
        QStringList buttons;
        QTimer::singleShot(50, [&] {
            if (QDialog* d = OpenDialog()) {
                title = d->windowTitle();
                for (const QPushButton* b : d->findChildren<QPushButton*>())
                    buttons << b->text().remove(QLatin1Char('&'));
                d->reject();
            }
        });
        f.Execute(kind);
        SCOPED_TRACE(title.toStdString());
        EXPECT_TRUE(buttons.contains(QStringLiteral("Anuluj"))) << buttons.join(QLatin1Char(',')).toStdString();
        EXPECT_FALSE(buttons.contains(QStringLiteral("Cancel")));
        if (kind == pdColor) {
            EXPECT_EQ(title, QStringLiteral("Wybierz kolor"));
        } else if (kind == pdFont) {
            EXPECT_EQ(title, QStringLiteral("Wybierz czcionkę"));
        }
    }
}

namespace {

// A form with an edit that notes every key-down and key-up its key preview sees.
struct TKeyLogForm {
    TForm form{nullptr};
    TEdit* edit = new TEdit(&form);
    std::vector<AnsiString> keys;

    TKeyLogForm()
    {
        edit->SetParent(&form);
        form.SetKeyPreview(true);
        form.OnKeyDown = [this](TObject*, unsigned short& key, TShiftState) { keys.push_back("down " + std::to_string(key)); };
        form.OnKeyUp = [this](TObject*, unsigned short& key, TShiftState) { keys.push_back("up " + std::to_string(key)); };
        form.Show();
        edit->SetFocus();
        Application()->ProcessMessages();
    }
    int Count(const AnsiString& entry) const { return int(std::count(keys.begin(), keys.end(), entry)); }
    std::vector<AnsiString> Ups() const
    {
        std::vector<AnsiString> ups;
        for (const AnsiString& k : keys)
            if (k.rfind("up ", 0) == 0)
                ups.push_back(k);
        return ups;
    }
};

// `key` held for `count` repeats, the first `first` ms on, then one each `interval` ms.
std::vector<TUiKeyStroke> Repeats(unsigned short key, int count, unsigned first, unsigned interval)
{
    std::vector<TUiKeyStroke> r;
    for (int i = 0; i < count; ++i)
        r.push_back({ksRepeat, key, i == 0 ? first : interval});
    return r;
}

std::vector<TUiKeyStroke> operator+(std::vector<TUiKeyStroke> a, const std::vector<TUiKeyStroke>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct THoldCase {
    const char* name;
    std::vector<TUiKeyStroke> strokes;
    std::vector<AnsiString> ups;       // the key-ups in order
    AnsiString down;                   // a key-down that comes
    int downs;                         // this many times
};

const std::string kRight = std::to_string(VK_RIGHT), kDown = std::to_string(VK_DOWN), kShift = std::to_string(VK_SHIFT);

const THoldCase kHoldCases[] = {
    // Shift pressed while Right repeats: X11 goes on repeating Right, with Shift held.
    {"ShiftDuringAHeldArrow",
     std::vector<TUiKeyStroke>{{ksDown, VK_RIGHT}} + Repeats(VK_RIGHT, 10, 660, 40) +
         std::vector<TUiKeyStroke>{{ksDown, VK_LSHIFT, 20}} + Repeats(VK_RIGHT, 15, 20, 40) +
         std::vector<TUiKeyStroke>{{ksUp, VK_RIGHT, 20}, {ksUp, VK_LSHIFT, 100}},
     {"up " + kRight, "up " + kShift},
     "down " + kRight,
     26},
    // A user's repeat delay of 100 ms, then a repeat each 30 ms.
    {"ShortRepeatDelay",
     std::vector<TUiKeyStroke>{{ksDown, VK_RIGHT}} + Repeats(VK_RIGHT, 20, 100, 30) +
         std::vector<TUiKeyStroke>{{ksUp, VK_RIGHT, 15}},
     {"up " + kRight},
     "down " + kRight,
     21},
    // A tap of 60 ms with a repeat delay of 50 ms: one repeat.
    {"TapLongerThanTheDelay",
     std::vector<TUiKeyStroke>{{ksDown, VK_RIGHT}, {ksRepeat, VK_RIGHT, 50}, {ksUp, VK_RIGHT, 10}},
     {"up " + kRight},
     "down " + kRight,
     2},
    // Down pressed while Right repeats: Down repeats from then on; each key comes up once.
    {"TwoKeysHeld",
     std::vector<TUiKeyStroke>{{ksDown, VK_RIGHT}} + Repeats(VK_RIGHT, 5, 660, 40) +
         std::vector<TUiKeyStroke>{{ksDown, VK_DOWN, 20}} + Repeats(VK_DOWN, 8, 660, 40) +
         std::vector<TUiKeyStroke>{{ksUp, VK_DOWN, 20}, {ksUp, VK_RIGHT, 30}},
     {"up " + kDown, "up " + kRight},
     "down " + kDown,
     9},
    // The left Shift let go and the right one pressed in the same millisecond (one report of a
    // USB keyboard): Qt's key is Shift for both, the key codes differ.
    {"LeftShiftToRightShift",
     {{ksDown, VK_LSHIFT}, {ksUp, VK_LSHIFT, 200}, {ksDown, VK_RSHIFT, 0}, {ksUp, VK_RSHIFT, 100}},
     {"up " + kShift, "up " + kShift},
     "down " + kShift,
     2},
    // The same with the top row's 1 and the number pad's 1 (Qt's key 1 for both).
    {"TopRowDigitToKeypadDigit",
     {{ksDown, '1'}, {ksUp, '1', 200}, {ksDown, VK_NUMPAD0 + 1, 0}, {ksUp, VK_NUMPAD0 + 1, 80}},
     {"up 49", "up " + std::to_string(VK_NUMPAD0 + 1)},
     "down 49",
     1},
};

void PrintTo(const THoldCase& c, std::ostream* os) { *os << c.name; }

struct THeldKeys : ::testing::TestWithParam<THoldCase> {};

} // namespace

// Keys as an X server with detectable auto-repeat sends them reach the form as a key-down for each press and
// each repeat and one key-up for each key let go, whatever else is held and however soon the
// keyboard repeats.
TEST_P(THeldKeys, ComeUpOnceEach)
{
    const THoldCase& c = GetParam();
    TKeyLogForm f;
    SimulateKeyStrokes(f.edit, c.strokes);
    EXPECT_EQ(f.Ups(), c.ups);
    EXPECT_EQ(f.Count(c.down), c.downs);
}

INSTANTIATE_TEST_SUITE_P(X11, THeldKeys, ::testing::ValuesIn(kHoldCases),
                         ParamNames([](const THoldCase& c) { return c.name; }));

namespace {

// One key event as the window system reports it: Qt's key, the modifiers held, the key code of
// the keyboard (0: none), the text, and whether it comes at the time of the event before it (else
// 10 ms after).
struct TRawKey {
    bool press;
    int qt;
    Qt::KeyboardModifiers mods;
    quint32 code;
    const char* text;
    bool atOnce = false;
};

struct TRawKeyCase {
    const char* name;
    std::vector<TRawKey> events;
    std::vector<AnsiString> keys; // what the form's key preview hears
};

constexpr quint32 kCode2 = 11, kCodeShift = 50, kCodeA = 38;
const TRawKey kShiftDown{true, Qt::Key_Shift, {}, kCodeShift, ""};
const TRawKey kShiftUp{false, Qt::Key_Shift, Qt::ShiftModifier, kCodeShift, ""};

const TRawKeyCase kRawKeyCases[] = {
    // Shift comes down before the digit is let go: Qt names the release "@".
    {"DigitLetGoWithShiftDown",
     {{true, Qt::Key_2, {}, kCode2, "2"}, kShiftDown, {false, Qt::Key_At, Qt::ShiftModifier, kCode2, "@"}, kShiftUp},
     {"down 50", "down 16", "up 50", "up 16"}},
    // "@" typed with Shift let go first: the release is named "2", its press had no virtual key
    // (with no keyboard layout to name its key by).
    {"SignLetGoAfterShift",
     {kShiftDown, {true, Qt::Key_At, Qt::ShiftModifier, kCode2, "@"}, kShiftUp, {false, Qt::Key_2, {}, kCode2, "2"}},
     {"down 16", "up 16"}},
    // The key went down while another program had the keyboard.
    {"ReleaseWithoutItsPress", {{false, Qt::Key_A, {}, kCodeA, "a"}}, {}},
    // A key let go and pressed again within one millisecond, which Qt does not mark as a repeat:
    // two strokes.
    {"PressedAgainAtItsReleasesTime",
     {{true, Qt::Key_A, {}, kCodeA, "a"}, {false, Qt::Key_A, {}, kCodeA, "a"},
      {true, Qt::Key_A, {}, kCodeA, "a", true}, {false, Qt::Key_A, {}, kCodeA, "a"}},
     {"down 65", "up 65", "down 65", "up 65"}},
    // A window system that gives no key codes: Qt's keys as they come.
    {"NoKeyCodes", {{true, Qt::Key_A, {}, 0, "a"}, {false, Qt::Key_A, {}, 0, "a"}}, {"down 65", "up 65"}},
};

void PrintTo(const TRawKeyCase& c, std::ostream* os) { *os << c.name; }

struct TKeyPairs : ::testing::TestWithParam<TRawKeyCase> {};

} // namespace

// A key comes up at the form as the virtual key it went down as, told by its key code, whatever
// Qt names its release; a key it never heard go down does not come up.
TEST_P(TKeyPairs, KeyUpFollowsItsKeyDown)
{
    const TRawKeyCase& c = GetParam();
    TKeyLogForm f;
    QWindow* window = QGuiApplication::focusWindow();
    ASSERT_TRUE(window);
    ulong time = 1000;
    auto send = [&](const TRawKey& k) {
        QWindowSystemInterface::handleExtendedKeyEvent(window, time += k.atOnce ? 0 : 10, k.press ? QEvent::KeyPress : QEvent::KeyRelease,
                                                       k.qt, k.mods, k.code, 0, 0, QString::fromLatin1(k.text));
        QWindowSystemInterface::flushWindowSystemEvents();
    };
    for (const TRawKey& k : c.events)
        send(k);
    // A tap of Q; its release ends the run.
    send({true, Qt::Key_Q, {}, 24, "q"});
    send({false, Qt::Key_Q, {}, 24, "q"});
    const AnsiString lastUp = "up " + std::to_string(int('Q'));
    for (int waited = 0; waited < 5000 && f.Count(lastUp) == 0; waited += 10)
        Application()->ProcessMessagesFor(10);
    std::vector<AnsiString> expected = c.keys;
    expected.insert(expected.end(), {"down 81", lastUp});
    EXPECT_EQ(f.keys, expected);
}

INSTANTIATE_TEST_SUITE_P(X11, TKeyPairs, ::testing::ValuesIn(kRawKeyCases),
                         ParamNames([](const TRawKeyCase& c) { return c.name; }));

// A held key reaches the form as a key-down for each repeat and one key-up, when it is let go;
// a key tapped then comes down and up.
TEST(TApplication, HeldKeyIsManyKeyDownsAndOneKeyUp)
{
    TKeyLogForm f;
    SimulateKeyHeld(f.edit, 'A', 24);
    std::vector<AnsiString> expected(25, "down 65");
    expected.push_back("up 65");
    EXPECT_EQ(f.keys, expected);
    EXPECT_EQ(f.edit->Text(), AnsiString(25, 'a'));
    f.keys.clear();
    SimulateKey(f.edit, 'B');
    EXPECT_EQ(f.keys, (std::vector<AnsiString>{"down 66", "up 66"}));
}
