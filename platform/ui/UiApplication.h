#pragma once
// The application object: the message loop, the main form, the exit code and the exception
// handling that every entry from the window system ends in.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/win/WinDialogs.h"

class TCustomForm;
class TApplicationPrivate;

using TExceptionEvent = std::function<void(TObject* Sender, Exception* E)>;

class TApplication : public TComponent {
    RTL_CLASS(TApplication, TComponent)
    TApplication();
    ~TApplication() override;

    /// Creates the window system's application with the program's arguments; without a display
    /// (neither DISPLAY nor WAYLAND_DISPLAY set) it runs offscreen. Installs the message poster
    /// and the message-box handler. Further calls do nothing; creating a form initialises with
    /// no arguments when the program has not.
    void Initialize(int argc = 0, char** argv = nullptr);
    /// True when the window system runs offscreen (no real windows).
    bool Offscreen() const;

    /// Makes a form of class T owned by the application; the first becomes the main form. The
    /// form's OnCreate runs inside (its exceptions go to HandleException). `args` follow the owner
    /// in the form's constructor.
    template <class T, class... Args>
    T* CreateForm(Args&&... args)
    {
        Initialize();
        auto* form = new T(this, std::forward<Args>(args)...);
        FormCreated(form);
        return form;
    }
    TCustomForm* MainForm() const;
    void SetMainForm(TCustomForm* form);
    bool ShowMainForm() const;
    void SetShowMainForm(bool v);
    const AnsiString& Title() const;
    void SetTitle(const AnsiString& v);

    /// Shows the main form (when ShowMainForm) and runs the message loop until Terminate.
    void Run();
    /// Handles the messages waiting now and returns.
    void ProcessMessages();
    /// Handles messages for at least `ms` milliseconds (for tests and waits in the UI thread).
    /// Without `AUserInput`, keys and clicks wait until the loop runs again, so that nothing the
    /// user presses re-enters the work that waits.
    void ProcessMessagesFor(int ms, bool AUserInput = true);
    /// Ends the message loop once the current message is handled.
    void Terminate();
    bool Terminated() const;

    int ExitCode() const;
    void SetExitCode(int code);

    /// The exception being handled goes to OnException when assigned; otherwise it is shown
    /// (EAbort silently ignored). Call only inside a catch block.
    void HandleException(TObject* sender);
    /// Shows an exception's message in a box (or on stderr when running offscreen).
    void ShowException(const Exception* e);

    /// A message box with the application's title as the default caption; answers an ID*.
    int MessageBox(const AnsiString& text, const AnsiString& caption = {}, unsigned flags = MB_OK);

    TExceptionEvent OnException;

    /// Internal: called by CreateForm.
    void FormCreated(TCustomForm* form);

private:
    std::unique_ptr<TApplicationPrivate> const d;
};

/// The one application object of the process.
TApplication* Application();

/// Serves a conversation instance (DdeInitializeA of platform/win/WinDde.h) inside the message
/// loop: whenever the instance has something to process, the loop runs DdeProcessMessages(0),
/// so its callback answers while forms are shown, modal dialogs and menus included. Call on the
/// UI thread for an instance made there. Watching the same instance again does nothing; an
/// unknown instance is ignored. Stop watching (UiUnwatchDdeInstance) before DdeUninitialize;
/// an instance freed while watched is dropped the next time the loop looks at it.
void UiWatchDdeInstance(uint32_t inst);
/// Stops serving the instance in the message loop; nothing for an instance not watched.
void UiUnwatchDdeInstance(uint32_t inst);
