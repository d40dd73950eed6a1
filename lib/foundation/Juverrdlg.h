#pragma once
// The error dialog: how the library shows an exception and its chain of inner exceptions (its
// topics) to the user. TMExceptionDialog converts the exception, lets the host move or suppress
// the dialog, and shows TFmJuvErrorDetails, a small modal form that pages through the topics.
//
// InstallExceptionDialog() makes EMException::ShowExceptionNow use it: the application's
// exception event when one is assigned, else a TMExceptionDialog made for the one call. A program
// calls it once at start-up.

#include <functional>
#include <memory>
#include <vector>

#include "lib/foundation/Juverror.h"
#include "platform/ui/UiForms.h"

class TStringList;
class TPicture;
class TMExceptionDialog;

/// Installs the error dialog as the display of EMException::ShowExceptionNow. Further calls do
/// nothing harmful.
void InstallExceptionDialog();

/// ShowExceptionNow's display: e (any exception or none) goes to the application's exception
/// event when it is assigned (nothing happens for none); otherwise a TMExceptionDialog without
/// owner shows it and is destroyed afterwards. Only the conversion of e can raise.
void ShowExceptionWithDialog(const Exception* e);

// --- the topic record -------------------------------------------------------------------------

/// Flags of a topic: the icon under the mask, and which paging buttons are possible.
constexpr int mtfIconMask = 0x1111;
constexpr int mtfIconError = 0;
constexpr int mtfIconWarning = 0x1;
constexpr int mtfIconInformation = 0x11;
constexpr int mtfIconQuestion = 0x10;
constexpr int mtfHasCause = 0x100000;       ///< a deeper topic exists: "previous" is possible
constexpr int mtfHasConsequence = 0x1000000; ///< an outer topic exists: "next" is possible

/// The longest title, message and description a topic shows.
constexpr size_t MaxTopicTitle = 256;
constexpr size_t MaxTopicMessage = 1024;
constexpr size_t MaxTopicDescription = 8192;

/// Supplies the topic at `index` (which it may correct): title, message, description and flags.
/// The texts arrive empty and flags 0.
using TMTopicSupplier = std::function<void(int& index, AnsiString& title, AnsiString& message,
                                           AnsiString& description, int& flags)>;

/// Called before the dialog shows: the host may move its centre or suppress it.
using TMDlgShowEvent = std::function<void(TObject* Sender, int& XCenter, int& YCenter,
                                          const EMException* E, bool& ShowDialog)>;

// --- the component ------------------------------------------------------------------------------

/// Shows exceptions in the error dialog.
class TMExceptionDialog : public TComponent {
    RTL_CLASS(TMExceptionDialog, TComponent)
    explicit TMExceptionDialog(TComponent* owner);
    /// Unhooks itself from the application's exception event when it is installed there.
    ~TMExceptionDialog() override;

    /// Converts e (any exception or none) and shows it, unless it is aborted or OnDlgShow says
    /// otherwise. Only the conversion can raise; every failure of the handler or the form is
    /// dropped.
    void ShowException(const Exception* e);
    /// The topic supplier of the form: fills the texts and flags of the topic at `index` of the
    /// exception being shown, correcting the index into range (0 with SingleDetails). Without an
    /// exception being shown it only clears `flags`.
    void ShowSingleError(int& index, AnsiString& title, AnsiString& message,
                         AnsiString& description, int& flags);
    /// The application's exception event: shows E.
    void ExceptionHandler(TObject* Sender, Exception* E);

    /// True installs ExceptionHandler as the application's exception event; false clears that
    /// event, whatever it held.
    void SetUsed(bool used);
    /// True when the application's exception event is this very component's ExceptionHandler.
    bool GetUsed() const;

    /// The exception being shown (only during ShowException), or none.
    const EMException* Shown() const { return FException.get(); }

    TMDlgShowEvent OnDlgShow;
    /// One page whose description holds every topic, without paging.
    bool SingleDetails = false;

private:
    std::unique_ptr<EMException> FException;
};

// --- the controls of the form -----------------------------------------------------------------

/// A push button: 3-D face, caption with an accelerator, default and cancel roles, and a modal
/// result that it gives its form when clicked.
class TJuvDlgButton : public TCustomControl {
    RTL_CLASS(TJuvDlgButton, TCustomControl)
    explicit TJuvDlgButton(TComponent* owner);

    bool Default() const { return FDefault; }
    void SetDefault(bool v);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool v) { FCancel = v; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult v) { FModalResult = v; }
    /// The accelerator character of the caption (upper case), or 0.
    char Accelerator() const;

    /// Runs the button as a click does (nothing when it is disabled or hidden).
    void Click() override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyPress(char& key) override;
    void DoEnter() override;
    void DoExit() override;

private:
    bool FDefault = false, FCancel = false, FPressed = false;
    TModalResult FModalResult = mrNone;
};

/// Read-only multi-line text, wrapped at blanks to the control's width, with an optional
/// border and vertical scroll bar.
class TJuvDlgMemo : public TCustomControl {
    RTL_CLASS(TJuvDlgMemo, TCustomControl)
    explicit TJuvDlgMemo(TComponent* owner);

    bool BorderVisible() const { return FBorder; }
    void SetBorderVisible(bool v);
    bool VertScrollBar() const { return FScrollBar; }
    void SetVertScrollBar(bool v);
    /// The text as drawn: the caption's lines wrapped to the width.
    int LineCount() const;
    AnsiString Line(int index) const;
    /// The first line shown.
    int TopLine() const { return FTopLine; }
    void SetTopLine(int v);
    /// How many lines fit.
    int VisibleLines() const;

protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;
    void Resize() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
    void KeyDown(unsigned short& key, TShiftState shift) override;

private:
    TRect TextRect() const;
    TRect ScrollRect() const;
    void Wrap();
    bool FBorder = true, FScrollBar = false;
    int FTopLine = 0;
    std::vector<AnsiString> FLines;
};

/// A picture drawn at the top-left corner, transparently when Transparent.
class TJuvDlgImage : public TGraphicControl {
    RTL_CLASS(TJuvDlgImage, TGraphicControl)
    explicit TJuvDlgImage(TComponent* owner);
    ~TJuvDlgImage() override;
    /// The picture (owned).
    TPicture* Picture() const { return FPicture.get(); }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v);

protected:
    void Paint() override;

private:
    std::unique_ptr<TPicture> FPicture;
    bool FTransparent = false;
};

// --- the form -------------------------------------------------------------------------------

/// The modal form of the error dialog. It opens compact (icon, message, OK and the details
/// button) on the outermost topic; the details show the description and page through the topics.
class TFmJuvErrorDetails : public TForm {
    RTL_CLASS(TFmJuvErrorDetails, TForm)
    /// Builds the form and its controls in the current language.
    explicit TFmJuvErrorDetails(TComponent* owner);
    ~TFmJuvErrorDetails() override;

    /// Builds, places and shows the form modally with its centre at (x, y); `captions` holds the
    /// five button captions one a line (OK, details, no details, previous, next; missing lines
    /// take the English defaults). Every failure is dropped and the form is always destroyed.
    static void ShowErrorDetails(int x, int y, const AnsiString& captions, TMTopicSupplier supplier);

    /// Places the form with its centre at (x, y), takes the captions and the supplier, and
    /// displays the outermost topic with the details hidden.
    void Prepare(int x, int y, const AnsiString& captions, TMTopicSupplier supplier);
    /// Displays the current topic (the first when the details are hidden).
    void DisplayTopic();

    int TopicIndex() const { return FTopicIndex; }
    bool DetailsShown() const { return FDetailsShown; }
    const TStringList* Captions() const { return FCaptions.get(); }

    TJuvDlgMemo* MessageMemo() const { return FMessage; }
    TJuvDlgMemo* DescriptionMemo() const { return FDescription; }
    TJuvDlgButton* OkButton() const { return FOk; }
    TJuvDlgButton* PreviousButton() const { return FPrevious; }
    TJuvDlgButton* NextButton() const { return FNext; }
    TJuvDlgButton* DetailsButton() const { return FDetails; }
    TJuvDlgImage* ImageStop() const { return FImageStop; }
    TJuvDlgImage* ImageExclamation() const { return FImageExclamation; }
    TJuvDlgImage* ImageInfo() const { return FImageInfo; }
    TJuvDlgImage* ImageQuestion() const { return FImageQuestion; }

protected:
    /// Enter runs the focused button or the default one, Esc the cancel button, Alt with a
    /// letter the button of that accelerator.
    void KeyDown(unsigned short& key, TShiftState shift) override;

private:
    TJuvDlgButton* FindButton(const std::function<bool(TJuvDlgButton*)>& match) const;

    // Controls, owned by the form.
    TJuvDlgMemo* FMessage;
    TJuvDlgButton* FOk;
    TJuvDlgButton* FPrevious;
    TJuvDlgButton* FNext;
    TJuvDlgButton* FDetails;
    TJuvDlgMemo* FDescription;
    TJuvDlgImage* FImageStop;
    TJuvDlgImage* FImageExclamation;
    TJuvDlgImage* FImageInfo;
    TJuvDlgImage* FImageQuestion;

    std::unique_ptr<TStringList> FCaptions;
    TMTopicSupplier FSupplier;
    int FTopicIndex = 0;
    bool FDetailsShown = false;
};
