/*
 * Turns an exception into a modal error window that can page through its chain of inner
 * exceptions. An exception arrives through the installed hook or the application's exception
 * event, is converted and held in FException, and the host may then move or suppress the window.
 * The form never sees the exception: it keeps an index and asks a supplier function for the texts
 * and flags of that topic, and the supplier, ShowSingleError, corrects the index by reference.
 * Each button click changes the index or the details state and then runs DisplayTopic, which
 * redraws everything from those two values. FException has to stay set until the modal call
 * returns, because every page is read from it.
 */
#include "lib/foundation/Juverrdlg.h"

#include <array>

#include "lib/foundation/Juverror_p.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiScreen.h"

using juverror_detail::Lang;

// --- ShowExceptionNow's display ------------------------------------------------------------------

namespace {

/// The application's exception event when a dialog is installed: the functor's type and dialog
/// let GetUsed recognise its own handler in the event.
struct TMExceptionDialogHandler {
    // Not owned. The component's destructor clears the event while this handler is in it, so the
    // pointer does not outlive its target there.
    TMExceptionDialog* Dialog;
    void operator()(TObject* sender, Exception* e) const { Dialog->ExceptionHandler(sender, e); }
};

// Limits a text to length characters: with a limit of 256, a title of 300 loses its last 44 and
// one of 256 is returned unchanged.
AnsiString Cut(AnsiString s, size_t length)
{
    if (s.size() > length)
        s.resize(length);
    return s;
}

} // namespace

void ShowExceptionWithDialog(const Exception* e)
{
    TApplication* app = Application();
    // An assigned event takes over completely: no dialog is built here, even when e is null and
    // the event is therefore not called.
    if (app->OnException) {
        if (e)
            app->OnException(nullptr, const_cast<Exception*>(e));
        return;
    }
    // This dialog is never put into the application's event, so its destructor leaves that event
    // alone.
    TMExceptionDialog dialog(nullptr);
    dialog.ShowException(e);
}

void InstallExceptionDialog() { EMException::ShowHook = ShowExceptionWithDialog; }

// --- TMExceptionDialog ----------------------------------------------------------------------

TMExceptionDialog::TMExceptionDialog(TComponent* owner) : TComponent(owner) {}

TMExceptionDialog::~TMExceptionDialog()
{
    // The application would otherwise keep calling a destroyed component.
    if (GetUsed())
        Application()->OnException = nullptr;
}

void TMExceptionDialog::ShowException(const Exception* e)
{
    // Conversion comes first and outside the guard: a translator's failure passes on.
    FException = EMException::ToEMException(e);
    // Covers the host's OnDlgShow handler as well as the form, so a throw from either still
    // reaches the reset below.
    try {
        int xCenter = Screen()->Width() / 2;
        int yCenter = Screen()->Height() / 2;
        // An aborted exception only starts as suppressed. OnDlgShow is called for it too and may
        // set showDialog back to true.
        bool showDialog = !FException->Aborted;
        if (OnDlgShow)
            OnDlgShow(this, xCenter, yCenter, FException.get(), showDialog);
        if (showDialog) {
            // The order of these lines is a contract with DisplayTopic, which picks captions by
            // number: 0 OK, 1 details, 2 no details, 3 previous, 4 next.
            const AnsiString captions = AnsiString("&OK\r\n") + Lang("&Details", "&Szczegóły") + "\r\n"
                                        + Lang("No &details", "Bez &szczegółów") + "\r\n"
                                        + Lang("&Previous", "&Poprzedni") + "\r\n"
                                        + Lang("&Next", "&Następny");
            // Capturing this is sound because the call is modal and destroys the form, and the
            // supplier with it, before returning.
            TFmJuvErrorDetails::ShowErrorDetails(
                xCenter, yCenter, captions,
                [this](int& index, AnsiString& title, AnsiString& message, AnsiString& description,
                       int& flags) { ShowSingleError(index, title, message, description, flags); });
        }
    } catch (...) {
        // Showing an error never raises a second one.
    }
    // Reached after success, suppression and failure alike, so Shown() gives null once the call is
    // over.
    FException.reset();
}

void TMExceptionDialog::ShowSingleError(int& index, AnsiString& title, AnsiString& message,
                                        AnsiString& description, int& flags)
{
    flags = 0;
    if (!FException)
        return;
    const int count = FException->GetTopicCount();
    // The caller's index is written back, so the form's own counter stays in range: with three
    // topics, 5 becomes 2 and -1 becomes 0.
    if (SingleDetails || index < 0)
        index = 0;
    else if (index > count - 1)
        index = count - 1;
    // Index 0 is the outermost topic and higher ones lie deeper. With three topics, index 0 gets
    // only the cause flag, 1 gets both and 2 only the consequence flag.
    if (!SingleDetails && count > 1) {
        if (index > 0)
            flags |= mtfHasConsequence;
        if (index < count - 1)
            flags |= mtfHasCause;
    }
    const EMException* topic = FException->GetTopics(index);
    if (!topic)
        return;
    // Any other value leaves the icon bits at 0, which is mtfIconError and selects the stop image
    // in the form.
    switch (topic->JuvIcon()) {
    case 1: flags |= mtfIconWarning; break;
    case 2: flags |= mtfIconInformation; break;
    case 3: flags |= mtfIconQuestion; break;
    default: break;
    }
    title = Cut(topic->GetTitle(), MaxTopicTitle);
    message = Cut(topic->Message, MaxTopicMessage);
    AnsiString text = topic->GetDescription();
    // The index was forced to 0 above, so topic 0 is already in text and the loop appends the
    // deeper ones from 1 on.
    if (SingleDetails) {
        for (int i = 1; i < count; ++i) {
            const EMException* deeper = FException->GetTopics(i);
            text += "\r\n###\r\n[" + deeper->GetTitle() + "]\r\n" + deeper->Message + "\r\n("
                    + deeper->GetDescription() + ")";
        }
    }
    // Cut after joining, so when the limit is exceeded in single-page mode it is the deepest
    // topics that lose their text.
    description = Cut(std::move(text), MaxTopicDescription);
}

void TMExceptionDialog::ExceptionHandler(TObject*, Exception* E) { ShowException(E); }

void TMExceptionDialog::SetUsed(bool used)
{
    // Stored as the named functor rather than a lambda, because GetUsed can only recover the
    // handler by its exact type. The previous handler is not kept.
    if (used)
        Application()->OnException = TMExceptionDialogHandler{this};
    else
        Application()->OnException = nullptr;
}

bool TMExceptionDialog::GetUsed() const
{
    // target() gives null for an empty event or one holding another callable. Comparing Dialog
    // then tells this component from another one that is installed.
    const auto* handler = Application()->OnException.target<TMExceptionDialogHandler>();
    return handler && handler->Dialog == this;
}

// --- the images ---------------------------------------------------------------------------------

namespace {

enum class TSymbol { Stop, Exclamation, Info, Question };

/// A 32 x 32 symbol in colours of the 16-colour palette on a fuchsia (transparent) ground.
void PaintSymbol(TBitmap& bmp, TSymbol symbol)
{
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(32, 32);
    bmp.SetTransparentMode(tmFixed);
    // The same colour fills the ground below, so each pixel the symbol does not cover drops out
    // when the image is drawn transparently.
    bmp.SetTransparentColor(clFuchsia);
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(TRect(0, 0, 32, 32));
    c->Pen()->SetWidth(1);
    switch (symbol) {
    case TSymbol::Stop:
        c->Pen()->SetColor(clMaroon);
        c->Brush()->SetColor(clRed);
        c->Ellipse(1, 1, 31, 31);
        c->Pen()->SetColor(clWhite);
        // Widened only after the ellipse is drawn, so the disc keeps its thin outline and just the
        // cross is thick.
        c->Pen()->SetWidth(3);
        c->MoveTo(10, 10);
        c->LineTo(22, 22);
        c->MoveTo(22, 10);
        c->LineTo(10, 22);
        break;
    case TSymbol::Exclamation:
        c->Pen()->SetColor(clBlack);
        c->Brush()->SetColor(clYellow);
        c->Polygon({{16, 2}, {30, 28}, {2, 28}});
        c->Brush()->SetColor(clBlack);
        c->FillRect(TRect(15, 10, 18, 21));
        c->FillRect(TRect(15, 23, 18, 26));
        break;
    case TSymbol::Info:
        c->Pen()->SetColor(clNavy);
        c->Brush()->SetColor(clBlue);
        c->Ellipse(1, 1, 31, 31);
        c->Brush()->SetColor(clWhite);
        c->FillRect(TRect(14, 7, 18, 11));
        c->FillRect(TRect(14, 13, 18, 25));
        c->FillRect(TRect(12, 23, 20, 25));
        break;
    case TSymbol::Question: {
        c->Pen()->SetColor(clNavy);
        c->Brush()->SetColor(clBlue);
        c->Ellipse(1, 1, 31, 31);
        // Without the clear brush, the text would be drawn on a filled box instead of straight on
        // the disc.
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetName("Arial");
        c->Font()->SetHeight(-22);
        c->Font()->SetStyle(fsBold);
        c->Font()->SetColor(clWhite);
        const AnsiString mark = "?";
        c->TextOut((32 - c->TextWidth(mark)) / 2, (32 - c->TextHeight(mark)) / 2, mark);
        break;
    }
    }
}

} // namespace

// --- TFmJuvErrorDetails ---------------------------------------------------------------------

namespace {

const std::array<const char*, 5> DefaultCaptions = {"&OK", "&Details", "No &details", "&Previous", "&Next"};

// Serves both as the top of the description and as the client height of the compact form. The
// upper buttons end at 64 + 33 = 97, so 104 shows them whole and hides everything below.
constexpr int DescriptionTop = 104;

} // namespace

TFmJuvErrorDetails::TFmJuvErrorDetails(TComponent* owner)
    : TForm(owner), FCaptions(std::make_unique<TStringList>())
{
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetClientWidth(355);
    SetClientHeight(297);
    SetColor(clBtnFace);
    Font()->SetName("Arial");
    Font()->SetHeight(-12);
    Font()->SetCharset(EASTEUROPE_CHARSET);
    Font()->SetColor(clWindowText);
    Font()->SetStyle(TFontStyles());
    // Lets the form's KeyDown see keys before the focused control does, which Enter, Esc and the
    // Alt shortcuts depend on.
    SetKeyPreview(true);

    FMessage = new TJuvDlgMemo(this);
    FMessage->SetParent(this);
    FMessage->SetBounds(48, 8, 297, 49);
    FMessage->SetBorderVisible(false);
    FMessage->SetParentColor(true);
    FMessage->SetTabStop(false);

    // The buttons get the form as owner and parent, so the raw pointers kept in the fields need no
    // delete.
    auto button = [this](int left, int top, int width, int tabOrder, const char* hintEn,
                         const char* hintPl) {
        auto* b = new TJuvDlgButton(this);
        b->SetParent(this);
        b->SetBounds(left, top, width, 33);
        b->SetTabOrder(tabOrder);
        b->SetHint(Lang(hintEn, hintPl));
        b->SetShowHint(true);
        return b;
    };
    FOk = button(48, 64, 97, 1, "Exit", "Wyjście");
    FOk->SetDefault(true);
    // OK holds both roles: it answers Esc, and also Enter when no button has the focus.
    FOk->SetCancel(true);
    FOk->SetModalResult(mrOk);
    FPrevious = button(48, 256, 113, 2, "Reason of this event", "Przyczyna tego zdarzenia");
    // "Previous" means the earlier cause, which lies deeper in the chain, so the index goes up;
    // "next" lowers it. Neither checks the range, since the supplier corrects the index.
    FPrevious->OnClick = [this](TObject*) {
        ++FTopicIndex;
        DisplayTopic();
    };
    FNext = button(192, 256, 113, 3, "Consequence of this event", "Skutek tego zdarzenia");
    FNext->OnClick = [this](TObject*) {
        --FTopicIndex;
        DisplayTopic();
    };
    FDetails = button(176, 64, 129, 4, "Show / hide event description", "Pokaż / ukryj opis zdarzenia");
    FDetails->OnClick = [this](TObject*) {
        FDetailsShown = !FDetailsShown;
        DisplayTopic();
    };

    FDescription = new TJuvDlgMemo(this);
    FDescription->SetParent(this);
    FDescription->SetBounds(8, DescriptionTop, 337, 145);
    FDescription->SetVertScrollBar(true);
    FDescription->SetTabStop(false);
    FDescription->SetTabOrder(5);

    // All four images share the same place; DisplayTopic makes exactly one of them visible.
    auto image = [this](TSymbol symbol) {
        auto* img = new TJuvDlgImage(this);
        img->SetParent(this);
        img->SetBounds(8, 16, 32, 32);
        TBitmap bmp;
        PaintSymbol(bmp, symbol);
        img->Picture()->SetGraphic(&bmp);
        img->SetTransparent(true);
        return img;
    };
    FImageStop = image(TSymbol::Stop);
    FImageExclamation = image(TSymbol::Exclamation);
    FImageInfo = image(TSymbol::Info);
    FImageQuestion = image(TSymbol::Question);
}

TFmJuvErrorDetails::~TFmJuvErrorDetails() = default;

void TFmJuvErrorDetails::ShowErrorDetails(int x, int y, const AnsiString& captions,
                                          TMTopicSupplier supplier)
{
    try {
        std::unique_ptr<TFmJuvErrorDetails> form(new TFmJuvErrorDetails(nullptr));
        form->Prepare(x, y, captions, std::move(supplier));
        form->ShowModal();
    } catch (...) {
        // Showing an error never raises a second one.
    }
}

void TFmJuvErrorDetails::Prepare(int x, int y, const AnsiString& captions, TMTopicSupplier supplier)
{
    // Placed by its full size, before the compact display shrinks it.
    SetBounds(x - Width() / 2, y - Height() / 2, Width(), Height());
    FCaptions->SetText(captions);
    // The current count is the index of the next missing caption: with two lines given, defaults
    // 2, 3 and 4 are added. Further lines beyond five are kept but not used.
    while (FCaptions->Count() < int(DefaultCaptions.size()))
        FCaptions->Add(DefaultCaptions[size_t(FCaptions->Count())]);
    FSupplier = std::move(supplier);
    FTopicIndex = 0;
    FDetailsShown = false;
    DisplayTopic();
    SetActiveControl(FOk);
}

void TFmJuvErrorDetails::DisplayTopic()
{
    // Hiding the details also returns to the outermost topic, so reopening them starts there and
    // not on the page last read.
    if (!FDetailsShown)
        FTopicIndex = 0;
    AnsiString title, message, description;
    int flags = 0;
    if (FSupplier)
        FSupplier(FTopicIndex, title, message, description, flags);
    // Limited here again because the supplier can be any function, not only the one that already
    // cuts its texts.
    SetCaption(Cut(std::move(title), MaxTopicTitle));
    FMessage->SetCaption(Cut(std::move(message), MaxTopicMessage));
    FDescription->SetCaption(Cut(std::move(description), MaxTopicDescription));

    const int icon = flags & mtfIconMask;
    // Compared as whole values, not bit by bit, because information (0x11) contains the bits of
    // warning (0x1) and question (0x10). Flags of 0x100011 mask to 0x11 and show the information
    // image.
    TJuvDlgImage* shown = icon == mtfIconWarning       ? FImageExclamation
                          : icon == mtfIconInformation ? FImageInfo
                          : icon == mtfIconQuestion    ? FImageQuestion
                                                       : FImageStop;
    for (TJuvDlgImage* img : {FImageStop, FImageExclamation, FImageInfo, FImageQuestion})
        img->SetVisible(img == shown);

    FOk->SetCaption(FCaptions->Strings(0));
    FPrevious->SetCaption(FCaptions->Strings(3));
    FNext->SetCaption(FCaptions->Strings(4));

    const bool paging = FDetailsShown && (flags & (mtfHasCause | mtfHasConsequence));
    const bool previous = paging && (flags & mtfHasCause);
    const bool next = paging && (flags & mtfHasConsequence);
    FPrevious->SetVisible(previous);
    FPrevious->SetEnabled(previous);
    FNext->SetVisible(next);
    FNext->SetEnabled(next);
    FDescription->SetVisible(FDetailsShown);
    FDetails->SetCaption(FCaptions->Strings(FDetailsShown ? 2 : 1));
    // Gives three heights: 104 when compact, 256 + 33 + 8 = 297 with the paging buttons, and 104 +
    // 145 + 8 = 257 for a description alone.
    if (!FDetailsShown)
        SetClientHeight(DescriptionTop);
    else if (paging)
        SetClientHeight(FPrevious->Top() + FPrevious->Height() + 8);
    else
        SetClientHeight(FDescription->Top() + FDescription->Height() + 8);
}

TJuvDlgButton* TFmJuvErrorDetails::FindButton(const std::function<bool(TJuvDlgButton*)>& match) const
{
    // Skipping hidden and disabled buttons keeps the paging shortcuts dead while their buttons are
    // not offered. If two buttons match, the earlier in this list wins.
    for (TJuvDlgButton* b : {FOk, FPrevious, FNext, FDetails})
        if (b->Visible() && b->Enabled() && match(b))
            return b;
    return nullptr;
}

void TFmJuvErrorDetails::KeyDown(unsigned short& key, TShiftState shift)
{
    TJuvDlgButton* target = nullptr;
    // A focused button takes precedence over the default one, so Enter on the details button
    // toggles them instead of closing the form.
    if (key == VK_RETURN) {
        target = FindButton([](TJuvDlgButton* b) { return b->Focused(); });
        if (!target)
            target = FindButton([](TJuvDlgButton* b) { return b->Default(); });
    } else if (key == VK_ESCAPE) {
        target = FindButton([](TJuvDlgButton* b) { return b->Cancel(); });
    } else if (shift.Contains(ssAlt) && key >= '0' && key <= 'Z') {
        // Key codes of digits and letters equal their upper-case characters, so key compares
        // directly with Accelerator().
        target = FindButton([key](TJuvDlgButton* b) { return b->Accelerator() == char(key); });
    }
    if (target) {
        // A zero key marks the press as handled; the inherited handler runs only when no button
        // matched.
        key = 0;
        target->Click();
        return;
    }
    TForm::KeyDown(key, shift);
}
