#include "platform/ui/UiApplication.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpacerItem>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiKeyRepeat_p.h"
#include "platform/ui/UiKeyboard_p.h"
#include "platform/ui/UiStdCtrls_p.h"
#include "platform/win/WinDde.h"
#include "platform/win/WinMessages.h"

using namespace ui_detail;

namespace {

// --- posted messages ---------------------------------------------------------------------------

const QEvent::Type kPostedMessage = QEvent::Type(QEvent::registerEventType());

class TPostedEvent : public QEvent {
public:
    TPostedEvent(HWND w, unsigned m, uintptr_t wp, intptr_t lp, std::unique_ptr<TObject> r)
        : QEvent(kPostedMessage), wnd(w), msg(m), wParam(wp), lParam(lp), record(std::move(r))
    {
    }
    HWND wnd;
    unsigned msg;
    uintptr_t wParam;
    intptr_t lParam;
    std::unique_ptr<TObject> record;
};

// Lives on the UI thread; every posted message is queued to it, so all arrive in posting order.
class TPostReceiver : public QObject {
protected:
    bool event(QEvent* e) override
    {
        if (e->type() != kPostedMessage)
            return QObject::event(e);
        auto* pe = static_cast<TPostedEvent*>(e);
        TWinControl* c = LookupWindow(pe->wnd);
        if (!c)
            return true; // the window is gone; the record goes with the event
        try {
            TMessage m;
            m.Msg = pe->msg;
            m.WParam = pe->wParam;
            m.LParam = pe->lParam;
            if (pe->record)
                DeliverRecord(m, std::move(pe->record), [c](TMessage& mm) { c->WndProc(mm); });
            else
                c->WndProc(m);
        } catch (...) {
            HandleCurrentException(LookupWindow(pe->wnd));
        }
        return true;
    }
};

class TQtMessagePoster : public IMessagePoster {
public:
    explicit TQtMessagePoster(QObject* receiver) : receiver_(receiver) {}
    bool Post(HWND wnd, unsigned msg, uintptr_t wParam, intptr_t lParam,
              std::unique_ptr<TObject> record) override
    {
        if (!LookupWindow(wnd))
            return false;
        QCoreApplication::postEvent(receiver_, new TPostedEvent(wnd, msg, wParam, lParam, std::move(record)));
        return true;
    }
    intptr_t Send(HWND wnd, unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        TWinControl* c = LookupWindow(wnd);
        return c ? c->Perform(msg, wParam, lParam) : 0;
    }

private:
    QObject* receiver_;
};

// --- keys of a form ----------------------------------------------------------------------------

// The window system's application. Every key passes here once, before the window it is aimed
// at (and the parents Qt hands it on to) sees it: the form's shortcuts and key preview come
// first, as on the platform.
class TUiQApplication : public QApplication {
public:
    TUiQApplication(int& argc, char** argv) : QApplication(argc, argv) { AskDetectableAutoRepeat(); }

    bool notify(QObject* receiver, QEvent* e) override
    {
        // A key held down repeats its press alone; a control hears the key come up once, when it
        // is let go.
        if (e->type() == QEvent::KeyRelease && MarkedRepeat(static_cast<QKeyEvent*>(e)))
            return true;
        // A key reaching a window from the window system is told by its key code: a release comes
        // up as the virtual key its press went down as.
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && receiver->isWindowType()) {
            const TKeyDelivery delivery(static_cast<QKeyEvent*>(e));
            return QApplication::notify(receiver, e);
        }
        if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) &&
            e->spontaneous() && receiver->isWidgetType()) {
            const TNoClickFocus guard(static_cast<QWidget*>(receiver));
            return QApplication::notify(receiver, e);
        }
        if (e->type() == QEvent::ShortcutOverride && receiver->isWidgetType())
            NoteShortcutOverride(static_cast<QWidget*>(receiver), static_cast<QKeyEvent*>(e));
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && receiver->isWidgetType()) {
            auto* w = static_cast<QWidget*>(receiver);
            const bool routed = RouteKey(w, static_cast<QKeyEvent*>(e));
            if (e->type() == QEvent::KeyPress)
                claimedKey_ = 0;
            if (routed)
                return true;
            TControl* outer = KeyTarget();
            SetKeyTarget(ControlOfWidget(w));
            struct TRestore {
                TControl* c;
                ~TRestore() { SetKeyTarget(c); }
            } restore{outer};
            return QApplication::notify(receiver, e);
        }
        return QApplication::notify(receiver, e);
    }

private:
    // A click on a control that cannot take the focus (CanFocus false) leaves the focus where it
    // is: Qt would give it to the control, or to a parent that takes click focus, before the
    // control sees the click.
    class TNoClickFocus {
    public:
        explicit TNoClickFocus(QWidget* w)
        {
            auto* c = dynamic_cast<TWinControl*>(ControlOfWidget(w));
            if (!c || c->CanFocus())
                return;
            for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
                if (w->focusPolicy() & Qt::ClickFocus) {
                    saved_.push_back({w, w->focusPolicy()});
                    w->setFocusPolicy(Qt::NoFocus);
                }
        }
        ~TNoClickFocus()
        {
            for (auto& [w, policy] : saved_)
                if (w)
                    w->setFocusPolicy(policy);
        }
        TNoClickFocus(const TNoClickFocus&) = delete;
        TNoClickFocus& operator=(const TNoClickFocus&) = delete;

    private:
        std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> saved_;
    };

    // The shortcut override comes before a key press from the window system. A control that wants
    // the key then (Esc or Enter closing its open list) owns the press that follows, even when Qt
    // closed the list on the override already.
    unsigned claimedKey_ = 0;

    void NoteShortcutOverride(QWidget* w, QKeyEvent* ke)
    {
        claimedKey_ = 0;
        auto* focused = dynamic_cast<TWinControl*>(ControlOfWidget(w));
        const unsigned vk = VirtualKeyOf(ke);
        if (!focused || !vk)
            return;
        try {
            if (focused->Perform(CM_WANTSPECIALKEY, vk) != 0)
                claimedKey_ = vk;
        } catch (...) {
            HandleCurrentException(focused);
        }
    }

    // A form's keys act only while it is the active window (or a pop-up of its controls is open),
    // never while a window of another form or of the platform (a file dialog) is.
    static bool FormIsActive(TCustomForm* form)
    {
        QWidget* active = QApplication::activeWindow();
        if (!active)
            return true;
        TControl* c = ControlOfWidget(active);
        return c && c->GetParentForm() == form;
    }

    bool RouteKey(QWidget* w, QKeyEvent* ke)
    {
        TControl* target = ControlOfWidget(w);
        TCustomForm* form = target ? target->GetParentForm() : nullptr;
        if (!form || !FormIsActive(form))
            return false;
        NoteInputState(ke->modifiers(), QApplication::mouseButtons());
        const unsigned vk = VirtualKeyOf(ke);
        if (!vk)
            return false;
        if (ke->type() == QEvent::KeyPress && vk == claimedKey_)
            return false;
        unsigned short key = static_cast<unsigned short>(vk);
        try {
            const bool press = ke->type() == QEvent::KeyPress;
            if (FormPreviewKey(form, target, press ? WM_KEYDOWN : WM_KEYUP, key, ShiftFromQt(ke->modifiers(), {})))
                return true;
            const bool alt = (ke->modifiers() & Qt::AltModifier) != 0;
            const int ch = ke->text().isEmpty() ? -1 : UnicodeToCp1250(ke->text().at(0).unicode());
            if (press && ch >= 0 && FormPreviewChar(form, target, ch, alt))
                return true;
            // Alt with a letter or digit: the label whose accelerator it is focuses its control.
            if (press && alt && !(ke->modifiers() & Qt::ControlModifier)) {
                const int accel = ch > ' ' ? ch : (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') ? int(vk) : -1;
                if (accel > 0 && LabelAccelerator(form, char(accel)))
                    return true;
            }
            return false;
        } catch (...) {
            HandleCurrentException(form);
            return true;
        }
    }
};

// --- message boxes -----------------------------------------------------------------------------

// A box is as wide as its text and buttons ask, and a window manager cuts a longer caption
// short: the box makes room for its caption, in the bold face title bars use, beside the title
// bar's icon and buttons.
void MakeRoomForCaption(QMessageBox& box)
{
    constexpr int titleBarExtra = 130;
    QFont font = box.font();
    font.setBold(true);
    const int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + titleBarExtra;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

int QtMessageBox(HWND, const AnsiString& text, const AnsiString& caption, unsigned flags)
{
    QMessageBox box;
    box.setText(ToQ(text));
    box.setWindowTitle(ToQ(caption));
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    static const std::pair<int, const char*> names[] = {
        {IDOK, "OK"},       {IDCANCEL, "Anuluj"}, {IDABORT, "Przerwij"}, {IDRETRY, "Ponów"},
        {IDIGNORE, "Ignoruj"}, {IDYES, "Tak"},    {IDNO, "Nie"}};
    const std::vector<int> ids = MessageBoxButtons(flags);
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (int id : ids)
        for (const auto& [nid, name] : names)
            if (nid == id) {
                auto* b = box.addButton(ToQ(name), id == IDCANCEL || id == IDNO ? QMessageBox::RejectRole
                                                                                  : QMessageBox::AcceptRole);
                buttons.emplace_back(b, id);
            }
    const size_t def = (flags & MB_DEFMASK) >> 8;
    if (def < buttons.size())
        box.setDefaultButton(static_cast<QPushButton*>(buttons[def].first));
    MakeRoomForCaption(box);
    ExecPlatformDialog(box);
    for (const auto& [b, id] : buttons)
        if (box.clickedButton() == b)
            return id;
    // Closed without a button: Cancel when there is one, else the only button.
    for (int id : ids)
        if (id == IDCANCEL)
            return IDCANCEL;
    return ids.size() == 1 ? ids[0] : IDCANCEL;
}

} // namespace

// --- application -------------------------------------------------------------------------------

class TApplicationPrivate {
public:
    std::vector<std::string> argStore;
    std::vector<char*> argv;
    int argc = 0;
    std::unique_ptr<QApplication> qapp;
    std::unique_ptr<QTranslator> qtTranslator;
    std::unique_ptr<TPostReceiver> receiver;
    std::unique_ptr<TQtMessagePoster> poster;
    QPointer<QEventLoop> loop;
    TCustomForm* mainForm = nullptr;
    bool showMainForm = true;
    AnsiString title;
    bool terminated = false;
    int exitCode = 0;
};

TApplication::TApplication() : TComponent(nullptr), d(std::make_unique<TApplicationPrivate>()) {}

TApplication::~TApplication()
{
    DestroyComponents();
    if (GetMessagePoster() == d->poster.get())
        SetMessagePoster(nullptr);
    d->receiver.reset();
    d->qapp.reset();
}

void TApplication::Initialize(int argc, char** argv)
{
    if (d->qapp || QCoreApplication::instance())
        return;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    d->argStore.assign(argv, argv + (argv ? argc : 0));
    if (d->argStore.empty())
        d->argStore.push_back("tavrel");
    for (std::string& s : d->argStore)
        d->argv.push_back(s.data());
    d->argv.push_back(nullptr);
    d->argc = int(d->argStore.size());
    d->qapp = std::make_unique<TUiQApplication>(d->argc, d->argv.data());
    QApplication::setQuitOnLastWindowClosed(false);
    // The window system's own dialogs and buttons speak the program's language, Polish.
    d->qtTranslator = std::make_unique<QTranslator>();
    if (d->qtTranslator->load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(d->qtTranslator.get());
    d->receiver = std::make_unique<TPostReceiver>();
    d->poster = std::make_unique<TQtMessagePoster>(d->receiver.get());
    SetMessagePoster(d->poster.get());
    if (!Offscreen())
        SetMessageBoxHandler(QtMessageBox);
}

bool TApplication::Offscreen() const
{
    return QGuiApplication::platformName() == QLatin1String("offscreen") ||
           QGuiApplication::platformName() == QLatin1String("minimal");
}

TCustomForm* TApplication::MainForm() const { return d->mainForm; }
void TApplication::SetMainForm(TCustomForm* form) { d->mainForm = form; }
bool TApplication::ShowMainForm() const { return d->showMainForm; }
void TApplication::SetShowMainForm(bool v) { d->showMainForm = v; }
const AnsiString& TApplication::Title() const { return d->title; }

void TApplication::SetTitle(const AnsiString& v)
{
    d->title = v;
    if (d->qapp)
        QApplication::setApplicationDisplayName(ToQ(v));
}

void TApplication::FormCreated(TCustomForm* form)
{
    if (!d->mainForm)
        d->mainForm = form;
    form->AfterConstruction();
}

void TApplication::Run()
{
    Initialize();
    if (d->terminated)
        return;
    try {
        if (d->mainForm && d->showMainForm)
            d->mainForm->Show();
    } catch (...) {
        HandleException(this);
    }
    if (d->terminated)
        return;
    QEventLoop loop;
    d->loop = &loop;
    loop.exec();
    d->loop = nullptr;
}

void TApplication::ProcessMessages()
{
    Initialize();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // What that posted (the messages that follow a change of focus) runs too: the queue is left
    // empty.
    QCoreApplication::sendPostedEvents();
}

void TApplication::ProcessMessagesFor(int ms, bool AUserInput)
{
    Initialize();
    // The loop sleeps between events; a timer ends it.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(std::max(0, ms));
    loop.exec(AUserInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void TApplication::Terminate()
{
    d->terminated = true;
    if (d->loop)
        d->loop->quit();
    // A modal loop asleep in the event queue wakes to see the flag.
    if (QCoreApplication* app = QCoreApplication::instance())
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
            dispatcher->wakeUp();
}

bool TApplication::Terminated() const { return d->terminated; }
int TApplication::ExitCode() const { return d->exitCode; }
void TApplication::SetExitCode(int code) { d->exitCode = code; }

void TApplication::HandleException(TObject* sender)
{
    std::unique_ptr<Exception> e = CurrentExceptionAsPlatform();
    if (e->InheritsFromName("EAbort"))
        return;
    if (OnException)
        OnException(sender, e.get());
    else
        ShowException(e.get());
}

void TApplication::ShowException(const Exception* e)
{
    AnsiString msg = e ? e->Message : AnsiString();
    if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.')
        msg += '.';
    MessageBox(msg, {}, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags)
{
    const AnsiString cap = caption.empty() ? d->title : caption;
    HWND owner = nullptr;
    if (d->mainForm)
        owner = d->mainForm->Handle();
    return MessageBoxA(owner, text, cap, flags);
}

TApplication* Application()
{
    // Never destroyed: the window system must outlive every static object that holds a window.
    static TApplication* app = new TApplication();
    return app;
}

namespace ui_detail {

void EnsureQtApplication()
{
    if (!QCoreApplication::instance())
        Application()->Initialize();
}

void HandleCurrentException(TObject* sender)
{
    try {
        Application()->HandleException(sender);
    } catch (...) {
        // The handler itself failed; nothing may cross the event loop.
        std::fputs("tavrel: exception in the exception handler\n", stderr);
    }
}

} // namespace ui_detail

// --- conversation instances --------------------------------------------------------------------

namespace {

struct TDdeWatch {
    int fd;
    std::unique_ptr<QSocketNotifier> notifier;
};

// Instance -> its watch; touched on the UI thread only.
std::map<uint32_t, TDdeWatch>& DdeWatches()
{
    static std::map<uint32_t, TDdeWatch> watches;
    return watches;
}

} // namespace

void UiWatchDdeInstance(uint32_t inst)
{
    EnsureQtApplication();
    assert(QThread::currentThread() == qApp->thread());
    auto& watches = DdeWatches();
    const int fd = DdeWaitHandle(inst);
    auto it = watches.find(inst);
    if (it != watches.end()) {
        if (it->second.fd == fd)
            return;
        watches.erase(it); // a freed instance whose id came back
    }
    if (fd < 0)
        return;
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [inst, fd]() {
        auto& w = DdeWatches();
        auto found = w.find(inst);
        if (found == w.end())
            return;
        if (DdeWaitHandle(inst) != fd) {
            // The instance is gone; its descriptor with it. Not deleted from inside its own signal.
            found->second.notifier->setEnabled(false);
            found->second.notifier.release()->deleteLater();
            w.erase(found);
            return;
        }
        try {
            DdeProcessMessages(0);
        } catch (...) {
            HandleCurrentException(nullptr);
        }
    });
    watches.emplace(inst, TDdeWatch{fd, std::move(notifier)});
}

void UiUnwatchDdeInstance(uint32_t inst)
{
    auto& watches = DdeWatches();
    auto it = watches.find(inst);
    if (it == watches.end())
        return;
    it->second.notifier->setEnabled(false);
    it->second.notifier.release()->deleteLater();
    watches.erase(it);
}
