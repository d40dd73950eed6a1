#include "platform/ui/UiForms.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <xcb/xcb.h>

#include "platform/rtl/RtlScope.h"
#include "platform/ui/UiActions.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiForms_p.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiScreen.h"

using namespace ui_detail;

class TFormPrivate {
public:
    TBorderStyle borderStyle = bsSizeable;
    TBorderIcons borderIcons = biSystemMenu | biMinimize | biMaximize;
    TWindowState windowState = wsNormal;
    TPosition position = poDesigned;
    bool keyPreview = false;
    int minWidth = 0, minHeight = 0;
    bool doubleBuffered = false;
    TModalResult modalResult = mrNone;
    bool modal = false;
    bool shownModal = false; // its window stays a dialog from then on
    bool created = false;
    std::unique_ptr<TCanvas> canvas = std::make_unique<TCanvas>();
    HWND activeControl = nullptr; // set by SetActiveControl; null once that control is gone
    // Made active while it could not take the focus (the form hidden), the active control takes
    // it once the form is active, unless the focus moved since (the program's SetFocus, a click).
    bool activePending = false;
    QPointer<QWidget> focusWhenMadeActive;
    // False once the form is being freed: a modal loop that a handler freed it in reads it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace {

// Frame sizes around the client area, from the metrics table.
TSize FrameExtra(TBorderStyle s)
{
    switch (s) {
    case bsNone: return {0, 0};
    case bsSizeable:
    case bsSizeToolWin:
        return {2 * GetSystemMetrics(SM_CXSIZEFRAME),
                2 * GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYCAPTION)};
    default:
        return {2 * GetSystemMetrics(SM_CXFIXEDFRAME),
                2 * GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYCAPTION)};
    }
}

// Offers a message to the shown, enabled controls of `parent`, windowed or not (a speed button),
// depth first; true when one took it (Result not 0). Alt+letter goes round as CM_DIALOGCHAR with
// the character in WParam, Enter and Esc as CM_DIALOGKEY.
bool Broadcast(TWinControl* parent, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible() || !c->Enabled())
            continue;
        if (c->Perform(msg, wParam, lParam) != 0)
            return true;
        if (auto* w = dynamic_cast<TWinControl*>(c); w && Broadcast(w, msg, wParam, lParam))
            return true;
    }
    return false;
}

// Enter and Esc that the focused control does not want itself go to the form's buttons: Enter
// to the focused button or else the default one, Esc to the cancel button. A pop-up that Qt
// opened (a combo box's list, a date calendar) has the keyboard, so the key is its own.
bool DialogKey(TCustomForm* form, TWinControl* focused, unsigned short key, intptr_t keyData)
{
    if (key != VK_RETURN && key != VK_ESCAPE)
        return false;
    if (QApplication::activePopupWidget())
        return false;
    if (focused && focused != form && (focused->Perform(WM_GETDLGCODE) & DLGC_WANTALLKEYS) != 0)
        return false;
    return Broadcast(form, CM_DIALOGKEY, key, keyData);
}

// The form a form belongs to: its owner when that is a form.
TCustomForm* OwnerForm(const TCustomForm* form)
{
    return dynamic_cast<TCustomForm*>(form->Owner());
}

// True when the window `w` belongs to `form`: a form that `form` owns, directly or further down,
// or a window that stays with the form's window through others (a dialog opened from it).
bool BelongsTo(QWidget* w, TCustomForm* form)
{
    for (auto* c = dynamic_cast<TCustomForm*>(ControlOfWidget(w)); c; c = OwnerForm(c))
        if (c == form)
            return true;
    const QWindow* own = form->Private()->widget->windowHandle();
    for (const QWindow* t = w->windowHandle(); own && t; t = t->transientParent())
        if (t == own)
            return true;
    return false;
}

// The shown window a modal or owned form stays with, so that the window manager keeps it above
// that window and never minimises it alone: for a modal form the window that was active when it
// opened (else its owner, else the main form), for an owned form its owner. Never a window of
// the form's own: the two would each stay with the other, and Qt, which walks that chain to
// decide which windows a modal window blocks, would never come back from it.
QWidget* TransientOwner(TCustomForm* form, bool modal)
{
    QWidget* self = form->Private()->widget;
    std::vector<QWidget*> candidates;
    if (modal)
        if (QWidget* active = QApplication::activeWindow(); dynamic_cast<TUiWidget*>(active))
            candidates.push_back(active);
    if (TCustomForm* owner = OwnerForm(form))
        candidates.push_back(owner->Private()->widget);
    if (TCustomForm* main = Application()->MainForm(); modal && main)
        candidates.push_back(main->Private()->widget);
    for (QWidget* w : candidates)
        if (w != self && w->isVisible() && w->windowHandle() && !BelongsTo(w, form))
            return w;
    return nullptr;
}

// The shown windows that stay with the native window `owner`.
std::vector<QWidget*> ShownTransients(const QWindow* owner)
{
    std::vector<QWidget*> list;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowHandle() && w->windowHandle()->transientParent() == owner)
            list.push_back(w);
    return list;
}

// Makes the shown window `w` stay with `owner`'s native window. Qt hands the link to the window
// system only when it maps a window, so an X server hears of it here (WM_TRANSIENT_FOR).
void RelinkTransient(QWidget* w, QWidget* owner)
{
    w->windowHandle()->setTransientParent(owner->windowHandle());
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        const auto parent = xcb_window_t(owner->winId());
        xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(w->winId()),
                            XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &parent);
        xcb_flush(x11->connection());
    }
}

// Whether the window that had the activation last still showed when the program lost it: the
// user went to another program, rather than the window hiding.
bool g_leftWhileShown = false;

// The window the last modal window gave the activation back to (null when the keyboard was in
// another program as it ended).
QPointer<QWidget> g_givenBack;

// Makes Qt count `window` active. On an X server that has the keyboard on it already (the window
// manager gave it back) a request changes nothing, and Qt hears of no change; Qt's X11 plugin takes
// a _NET_ACTIVE_WINDOW message that reaches one of its windows as that window made active, which
// is how the stale activation came: the window is sent one, with no event mask, so that only this
// program hears it and the window manager is left alone.
void ActivateAgain(QWindow* window)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        window->requestActivate();
        return;
    }
    xcb_connection_t* c = x11->connection();
    const auto id = xcb_window_t(window->winId());
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool hasIt = focus && focus->focus == id;
    std::free(focus);
    static const char kName[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom =
        hasIt ? xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr) : nullptr;
    if (!atom) {
        window->requestActivate();
        return;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = atom->atom;
    event.data.data32[0] = 1; // from an application
    std::free(atom);
    xcb_send_event(c, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

void WatchActivation()
{
    static bool watching = false;
    if (std::exchange(watching, true))
        return;
    static QPointer<QWindow> last;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* now) {
        g_leftWhileShown = !now && last && last->isVisible();
        last = now;
        // A window that hid before the server mapped it is made active afterwards all the same:
        // Qt asks for the activation of a modal window once it is mapped and takes the answer
        // when it comes, after the window has gone (a modal form that ended as it showed). Every
        // key would go to the hidden window; the window the activation was given back to takes
        // it again.
        if (now && !now->isVisible() && g_givenBack)
            QMetaObject::invokeMethod(qApp, [] {
                const QWindow* active = QGuiApplication::focusWindow();
                if (active && !active->isVisible() && g_givenBack && g_givenBack->isVisible() &&
                    g_givenBack->windowHandle())
                    ActivateAgain(g_givenBack->windowHandle());
            }, Qt::QueuedConnection);
    });
}

// True when the keyboard is in a window of another program. An X server is asked: Qt counts no
// window of this program active from the moment the active one hides, while the server has
// given the keyboard back to the root window then (or to none), unless the user took it to
// another program's window. Elsewhere Qt's own view answers: no window active, the last one
// having lost the activation while it showed.
bool KeyboardInAnotherProgram()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return !QApplication::activeWindow() && g_leftWhileShown;
    xcb_connection_t* c = x11->connection();
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!reply)
        return false;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        if (it.data->root == focus)
            return false;
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && xcb_window_t(w->winId()) == focus)
            return false;
    return true;
}

} // namespace

namespace ui_detail {

TActivationReturn::TActivationReturn() : window_(QApplication::activeWindow())
{
    WatchActivation();
    // A modal form that has just failed (this one opened from its handler) has hidden, while Qt
    // may still count it active, or no window active yet: the activation goes back where that
    // form gave it.
    if (!window_ || !window_->isVisible())
        window_ = g_givenBack;
}

void TActivationReturn::Ended()
{
    if (!keyboardAway_)
        keyboardAway_ = KeyboardInAnotherProgram();
}

TActivationReturn::~TActivationReturn()
{
    Ended();
    // The window given back to may have gone with the modal window (freed with it, or hidden
    // meanwhile): the main form takes the activation then.
    if (!window_ || !window_->isVisible())
        if (const TCustomForm* main = Application()->MainForm())
            window_ = main->Private()->widget;
    g_givenBack = *keyboardAway_ ? nullptr : window_;
    if (*keyboardAway_)
        return;
    // Qt may not have heard yet that the window which took the activation has gone, or even
    // that it came (it still counts this window active, or its owner through it): the request
    // goes to the window system unless another shown window has the activation now.
    const QWidget* active = QApplication::activeWindow();
    if (window_ && window_->isVisible() && window_->windowHandle() &&
        (!active || !active->isVisible() || active == window_))
        window_->windowHandle()->requestActivate();
}

int ExecPlatformDialog(QDialog& dialog)
{
    const TActivationReturn back;
    return dialog.exec();
}

bool FormPreviewKey(TCustomForm* form, TControl* target, unsigned msg, unsigned short& key,
                    TShiftState shift)
{
    // A key the focused control needs now (Esc closing its open list) is its own, not the
    // form's shortcut.
    auto* focused = dynamic_cast<TWinControl*>(target);
    if (msg == WM_KEYDOWN && focused && focused != form && focused->Perform(CM_WANTSPECIALKEY, key) != 0)
        return false;
    if (msg == WM_KEYDOWN && form->IsShortCut(key, shift))
        return true;
    const intptr_t keyData = shift.Contains(ssAlt) ? intptr_t(1) << 29 : 0;
    const bool accelKey = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    if (msg == WM_KEYDOWN && accelKey && shift.Contains(ssAlt) && !shift.Contains(ssCtrl) &&
        Broadcast(form, CM_DIALOGCHAR, key, 0))
        return true;
    // The dialog keys come before the key preview: a focused button takes Enter even from a
    // form that previews every Enter.
    if (msg == WM_KEYDOWN && DialogKey(form, focused, key, keyData))
        return true;
    if (form->KeyPreview() && target != form) {
        if (form->Perform(msg, key, keyData) != 0)
            return true;
    }
    return false;
}

bool FormPreviewChar(TCustomForm* form, TControl* target, int ch, bool alt)
{
    if (ch < 0 || !form->KeyPreview() || target == form)
        return false;
    return form->Perform(WM_CHAR, uintptr_t(ch), alt ? intptr_t(1) << 29 : 0) != 0;
}

} // namespace ui_detail

TCustomForm::TCustomForm(TComponent* owner)
    : TWinControl(owner, true), f(std::make_unique<TFormPrivate>())
{
    TControlPrivate* p = Private();
    p->visible = false;
    p->parentFont = false;
    SetClickFocus(false);
    p->widget->resize(300, 200);
    const TSize extra = FrameExtra(f->borderStyle);
    p->frameWidth = extra.cx;
    p->frameHeight = extra.cy;
    p->width = 300 + extra.cx;
    p->height = 200 + extra.cy;
    Font()->Assign(Font()); // a form's font is its own
    ApplyWindowFlags();
    ColorChanged();
    FontChanged();
}

TCustomForm::~TCustomForm()
{
    *f->alive = false;
    // From here the controls go one by one; the focus that leaves each for the next must not
    // reach handlers of a form already half gone.
    Destroying();
    if (OnDestroy) {
        try {
            OnDestroy(this);
        } catch (...) {
            HandleCurrentException(this);
        }
    }
    if (Application()->MainForm() == this)
        Application()->SetMainForm(nullptr);
}

void TCustomForm::AfterConstruction()
{
    if (f->created)
        return;
    f->created = true;
    try {
        DoCreate();
    } catch (...) {
        HandleCurrentException(this);
    }
}

void TCustomForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

int TCustomForm::ClientWidth() const { return Private()->widget->width(); }
int TCustomForm::ClientHeight() const { return Private()->widget->height(); }

void TCustomForm::SetClientWidth(int v)
{
    const TSize extra = FrameExtra(f->borderStyle);
    SetBounds(Left(), Top(), v + extra.cx, Height());
}

void TCustomForm::SetClientHeight(int v)
{
    const TSize extra = FrameExtra(f->borderStyle);
    SetBounds(Left(), Top(), Width(), v + extra.cy);
}

void TCustomForm::SetBounds(int left, int top, int width, int height)
{
    TControlPrivate* p = Private();
    width = std::max(width, f->minWidth);
    height = std::max(height, f->minHeight);
    p->left = left;
    p->top = top;
    p->width = width;
    p->height = height;
    const TSize extra = FrameExtra(f->borderStyle);
    p->frameWidth = extra.cx;
    p->frameHeight = extra.cy;
    const int cw = std::max(0, width - extra.cx), ch = std::max(0, height - extra.cy);
    p->widget->move(left, top);
    if (f->borderStyle != bsSizeable && f->borderStyle != bsSizeToolWin) {
        p->widget->setFixedSize(cw, ch);
    } else {
        p->widget->setMinimumSize(std::max(0, f->minWidth - extra.cx), std::max(0, f->minHeight - extra.cy));
        p->widget->resize(cw, ch);
    }
    // As TControl::SetBounds: a hidden window lays out its controls at once.
    if (!p->widget->isVisible())
        Realign();
}

int TCustomForm::MinWidth() const { return f->minWidth; }
int TCustomForm::MinHeight() const { return f->minHeight; }

void TCustomForm::SetMinSize(int width, int height)
{
    f->minWidth = std::max(0, width);
    f->minHeight = std::max(0, height);
    SetBounds(Left(), Top(), Width(), Height());
}

TBorderStyle TCustomForm::BorderStyle() const { return f->borderStyle; }

void TCustomForm::SetBorderStyle(TBorderStyle v)
{
    if (v == f->borderStyle)
        return;
    const int cw = ClientWidth(), ch = ClientHeight();
    f->borderStyle = v;
    TControlPrivate* p = Private();
    p->widget->setMinimumSize(0, 0);
    p->widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ApplyWindowFlags();
    const TSize extra = FrameExtra(v);
    SetBounds(Left(), Top(), cw + extra.cx, ch + extra.cy);
}

TBorderIcons TCustomForm::BorderIcons() const { return f->borderIcons; }

void TCustomForm::SetBorderIcons(TBorderIcons v)
{
    if (v == f->borderIcons)
        return;
    f->borderIcons = v;
    ApplyWindowFlags();
}

void TCustomForm::ApplyWindowFlags()
{
    // A modal or owned form is a dialog to the window system: transient for its owner's window.
    // A form once shown modally stays one, so that its window is not made anew at every opening.
    const bool dialog = f->shownModal || OwnerForm(this);
    Qt::WindowFlags fl = (dialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
    if (f->borderStyle == bsNone) {
        fl |= Qt::FramelessWindowHint;
    } else {
        fl |= Qt::WindowTitleHint;
        if (f->borderStyle == bsToolWindow || f->borderStyle == bsSizeToolWin)
            fl |= Qt::Tool;
        if (f->borderIcons & biSystemMenu) {
            fl |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (f->borderIcons & biMinimize)
                fl |= Qt::WindowMinimizeButtonHint;
            if (f->borderIcons & biMaximize)
                fl |= Qt::WindowMaximizeButtonHint;
        }
    }
    QWidget* w = Private()->widget;
    if (fl == w->windowFlags())
        return;
    const bool shown = w->isVisible(), placed = w->testAttribute(Qt::WA_Moved);
    // A window manager places a window whose type changes after it was mapped once as it pleases
    // (xfwm4 puts its client area, not its frame, at the window's corner): a hidden window is made
    // anew, and its frame goes where the form stands.
    std::vector<QWidget*> owned;
    if (!shown && w->testAttribute(Qt::WA_WState_Created)) {
        owned = ShownTransients(w->windowHandle());
        static_cast<TUiWidget*>(w)->DropNativeWindow();
        // The new window starts in no state; showing the form gives it the form's own.
        w->setWindowState(Qt::WindowNoState);
    }
    w->setWindowFlags(fl);
    // Shown windows that stayed with the old window stay with the new one, made now for them.
    if (!owned.empty()) {
        w->winId();
        for (QWidget* o : owned)
            RelinkTransient(o, w);
    }
    if (placed)
        w->move(Private()->left, Private()->top);
    if (shown)
        w->show();
}

TWindowState TCustomForm::WindowState() const
{
    const QWidget* w = Private()->widget;
    if (!w->isVisible())
        return f->windowState;
    const Qt::WindowStates s = w->windowState();
    return (s & Qt::WindowMinimized) ? wsMinimized : (s & Qt::WindowMaximized) ? wsMaximized : wsNormal;
}

void TCustomForm::SetWindowState(TWindowState v)
{
    f->windowState = v;
    QWidget* w = Private()->widget;
    Qt::WindowStates s = w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (v == wsMinimized)
        s |= Qt::WindowMinimized;
    else if (v == wsMaximized)
        s |= Qt::WindowMaximized;
    if (s != w->windowState())
        w->setWindowState(s);
}

TPosition TCustomForm::Position() const { return f->position; }
void TCustomForm::SetPosition(TPosition v) { f->position = v; }
bool TCustomForm::KeyPreview() const { return f->keyPreview; }
void TCustomForm::SetKeyPreview(bool v) { f->keyPreview = v; }
bool TCustomForm::DoubleBuffered() const { return f->doubleBuffered; }
void TCustomForm::SetDoubleBuffered(bool v) { f->doubleBuffered = v; }
TCanvas* TCustomForm::Canvas() const { return f->canvas.get(); }

void TCustomForm::SetVisible(bool v)
{
    TControlPrivate* p = Private();
    if (v == p->widget->isVisible() && v == p->visible)
        return;
    p->visible = v;
    if (v) {
        if (f->position == poScreenCenter || f->position == poMainFormCenter) {
            const TRect work = Screen()->WorkAreaRect();
            p->left = work.Left + (work.Width() - Width()) / 2;
            p->top = work.Top + (work.Height() - Height()) / 2;
            p->widget->move(p->left, p->top);
        }
        QWidget* owner = TransientOwner(this, f->modal);
        if (owner || p->widget->windowHandle()) {
            p->widget->winId(); // the native window that carries the owner
            p->widget->windowHandle()->setTransientParent(owner ? owner->windowHandle() : nullptr);
        }
        if (f->windowState == wsMinimized)
            p->widget->showMinimized();
        else if (f->windowState == wsMaximized)
            p->widget->showMaximized();
        else
            p->widget->showNormal();
        DoShow();
    } else {
        f->windowState = WindowState();
        p->widget->hide();
        DoHide();
    }
}

void TCustomForm::Show()
{
    SetVisible(true);
    BringToFront();
}

void TCustomForm::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TCustomForm::DoHide()
{
    if (OnHide)
        OnHide(this);
}

bool TCustomForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
}

void TCustomForm::Close()
{
    if (f->modal) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        return;
    if (Application()->MainForm() == this) {
        Hide();
        Application()->Terminate();
    } else if (action == caHide) {
        Hide();
    } else if (action == caMinimize) {
        SetWindowState(wsMinimized);
    } else {
        Release();
    }
}

void TCustomForm::Release() { PostMessage(Handle(), CM_RELEASE, 0, 0); }

namespace {
std::function<void(TCustomForm&)> g_modalFormHook;
} // namespace

void SetModalFormHook(std::function<void(TCustomForm& form)> hook) { g_modalFormHook = std::move(hook); }

int TCustomForm::ShowModal()
{
    if (f->modal || Visible())
        throw EInvalidOperation("Cannot make a visible window modal");
    QWidget* w = Private()->widget;
    // A handler may free the form during the loop (its owner released): from then on nothing of
    // it is read.
    const std::shared_ptr<const bool> alive = f->alive;
    // Without a window manager no window would have the keyboard once this one goes.
    TActivationReturn back;
    f->modalResult = mrNone;
    f->modal = true;
    f->shownModal = true;
    ApplyWindowFlags();
    w->setWindowModality(Qt::ApplicationModal);
    // Every window shown now, those that stay with this one too, waits until the loop ends.
    TModalDisabling disabled(w);
    auto run = [&] {
        Show();
        if (g_modalFormHook) {
            const auto hook = g_modalFormHook; // the hook may replace itself
            hook(*this);
        }
        while (*alive) {
            if (f->modalResult != mrNone) {
                // Closing a modal form asks the same questions as closing any form.
                TCloseAction action = caHide;
                if (CloseQuery()) {
                    DoClose(action);
                    if (!*alive || action != caNone)
                        break;
                }
                f->modalResult = mrNone;
            }
            if (Application()->Terminated() || !w->isVisible()) {
                if (f->modalResult == mrNone)
                    f->modalResult = mrCancel;
                break;
            }
            // Sleeps until an event comes: whatever ends the loop (a button, a close, a hide)
            // comes as an event, after which the conditions above are read again.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    };
    std::exception_ptr failure;
    try {
        run();
    } catch (...) {
        failure = std::current_exception();
    }
    // However the loop was left (its end, the application terminating, an error of a handler,
    // which then goes on to the caller), the show ends here: the other windows take input again,
    // the form hides, and only then does it stop being modal (Qt takes a window's modality only
    // as the window shows or hides: a modal form left on the screen would go on blocking every
    // other window). The activation goes back as `back` goes.
    disabled.End();
    back.Ended();
    if (!*alive) {
        if (failure)
            std::rethrow_exception(failure);
        return mrCancel;
    }
    {
        const TScopeExit modalEnds([&] {
            f->modal = false;
            w->setWindowModality(Qt::NonModal);
        });
        if (failure)
            RunQuietly([&] { Hide(); }); // the handler's error is the one that goes on
        else
            Hide();
    }
    if (failure)
        std::rethrow_exception(failure);
    return f->modalResult;
}

TModalResult TCustomForm::ModalResult() const { return f->modalResult; }
void TCustomForm::SetModalResult(TModalResult v) { f->modalResult = v; }
bool TCustomForm::Active() const { return Private()->widget->isActiveWindow(); }

TWinControl* TCustomForm::ActiveControl() const
{
    TControl* c = ControlOfWidget(Private()->widget->focusWidget());
    auto* w = dynamic_cast<TWinControl*>(c);
    return w && w != this ? w : LookupWindow(f->activeControl);
}

void TCustomForm::SetActiveControl(TWinControl* c)
{
    f->activeControl = c ? c->Handle() : nullptr;
    f->activePending = c && !c->CanFocus();
    f->focusWhenMadeActive = Private()->widget->focusWidget();
    if (c && c->CanFocus())
        c->SetFocus();
}

void TCustomForm::FocusActiveControl()
{
    // A control made active while it could not take the focus takes it now. Otherwise Qt gives
    // the keyboard back to the control that had it; when that one went meanwhile (a grid's
    // editor hides when a dialog takes the focus), Qt would pick the first control in tab order:
    // the nearest control around it that can take the keyboard gets it.
    QWidget* had = Private()->widget->focusWidget();
    TWinControl* c = nullptr;
    if (std::exchange(f->activePending, false) && had == f->focusWhenMadeActive)
        c = LookupWindow(f->activeControl);
    else if (had && had->isVisible() && had->isEnabled())
        return;
    else if (had)
        c = dynamic_cast<TWinControl*>(ControlOfWidget(had));
    while (c && c != this && !c->CanFocus())
        c = c->Parent();
    if (!c || c == this)
        return;
    QWidget* target = c->Private()->inner ? c->Private()->inner : c->Private()->widget;
    if (target->focusPolicy() != Qt::NoFocus)
        target->setFocus(Qt::ActiveWindowFocusReason);
}

bool TCustomForm::IsShortCut(unsigned short key, TShiftState shift)
{
    const TShortCut sc = ShortCut(key, shift);
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* list = dynamic_cast<TCustomActionList*>(Components(i)))
            if (list->IsShortCut(sc))
                return true;
    return false;
}

void TCustomForm::Paint()
{
    if (OnPaint)
        OnPaint(this);
}

void TCustomForm::PaintControl()
{
    TControlPrivate* p = Private();
    if (!p->painter)
        return;
    TControl::PaintControl();
    f->canvas->Font()->Assign(Font());
    f->canvas->Brush()->SetColor(Color());
    BindPainter(f->canvas.get(), p->painter, QRect(0, 0, ClientWidth(), ClientHeight()), p->paintRegion);
    struct TUnbind {
        TCanvas* c;
        ~TUnbind() { UnbindPainter(c); }
    } unbind{f->canvas.get()};
    Paint();
}

void TCustomForm::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_CLOSE: Close(); break;
    case WM_ACTIVATE:
        if (m.WParam != WA_INACTIVE && !ComponentState().Contains(csDestroying))
            FocusActiveControl();
        TWinControl::Dispatch(m);
        break;
    case CM_RELEASE: delete this; break;
    default: TWinControl::Dispatch(m); break;
    }
}

void TCustomForm::TextChanged()
{
    Private()->widget->setWindowTitle(ToQ(Caption()));
}
