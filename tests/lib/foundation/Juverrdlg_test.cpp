/*
 * Checks the error form, the dialog component that fills it and the route by which an exception
 * reaches them, with real windows, clicks and keys. An exception enters through ShowExceptionNow
 * or ShowException, is converted to a library exception, is offered to the OnDlgShow handler and
 * then appears as a form whose pages come from ShowSingleError. Because a shown form holds up its
 * caller, WithShownForm inspects it from a timer, while WhileShowing stays inside the handler and
 * suppresses the form. The tests share the application's exception event, the text language, the
 * show hook and the translator list, so the fixture resets these around each test.
 */
#include "lib/foundation/Juverrdlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "lib/foundation/MFiError.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"

// fontconfig keeps caches for the life of the process that LeakSanitizer reports as leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Exists to be a subclass of EAbort: the abort test needs an exception that is an abort by
// inheritance but not by exact class.
RTL_EXCEPTION(EMyAbort, EAbort)

// A library exception with a chosen icon kind, title and description.
class EMProbe : public EMException {
    EM_EXCEPTION_CLASS(EMProbe, EMException)
    int JuvIcon() const override { return FIcon; }
    // An empty title falls back to the base class, which picks the text from the icon kind: icon 1
    // with no title gives "Uwaga".
    AnsiString JuvTitle() const override { return FTitle.empty() ? EMException::JuvTitle() : FTitle; }
    AnsiString JuvDescription() const override { return FDescription; }
    // The dialog works on a converted copy, so a field added to this class has to be passed on
    // here too, or the copy would show the wrong value.
    std::unique_ptr<EMException> Clone() const override { return New(FIcon, FTitle, FDescription); }

protected:
    EMProbe(int icon, AnsiString title, AnsiString description, const Exception* inner = nullptr)
        : EMException(inner), FIcon(icon), FTitle(std::move(title)), FDescription(std::move(description))
    {
    }

private:
    int FIcon;
    AnsiString FTitle, FDescription;
};

// Brings the process-wide settings to a known state before each test and puts them back
// afterwards, since a leftover handler or translator would change what the next test sees.
class Juverrdlg : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application()->Initialize();
        EMException::Language = 0;
        // A handler left here would receive the exception in place of the dialog, as the
        // ApplicationExceptionEventTakesWhatIsGiven test shows.
        Application()->OnException = nullptr;
        InstallExceptionDialog();
    }
    void TearDown() override
    {
        EMException::Language = 0;
        Application()->OnException = nullptr;
        EMException::ShowHook = nullptr;
        // Emptied before the standard translator is registered again, because a test may have
        // added a throwing translator or removed them all. This leaves exactly one in the list.
        EMException::UnregisterAllExceptionTranslators();
        EMException::RegisterExceptionTranslator(&StandardExceptionTranslator);
    }
};

/// Runs `show`; once the error form is up, hands it to `inspect` and presses OK. Answers
/// whether the form was shown.
bool WithShownForm(const std::function<void()>& show, const std::function<void(TFmJuvErrorDetails&)>& inspect)
{
    // The call to show does not return while the form is up, so the inspection cannot simply
    // follow it. A timer served by the form's own message loop does the work, and this flag
    // records that it happened.
    bool seen = false;
    int ticks = 0;
    TTimer timer(nullptr);
    timer.SetInterval(5);
    timer.OnTimer = [&](TObject*) {
        // The cast gives null while no window is active or the active one is something else, so
        // early ticks just count and wait.
        auto* form = dynamic_cast<TFmJuvErrorDetails*>(TWinControl::FindControl(GetActiveWindow()));
        if (!form) {
            // At 5 ms a tick the limit is reached after roughly five seconds. Comparing with ==
            // reports the failure once, and Terminate then ends the message loop so that the test
            // run does not hang.
            if (++ticks == 1000) {
                ADD_FAILURE() << "the error form was not found";
                Application()->Terminate();
            }
            return;
        }
        if (seen)
            return;
        // Set before inspect runs, so that a tick arriving while inspect is still busy returns at
        // the check above and does not inspect a second time.
        seen = true;
        timer.SetEnabled(false);
        inspect(*form);
        // Pressing OK closes the form and lets show return. An inspect function therefore must not
        // close the form itself.
        SimulateClick(form->OkButton());
    };
    show();
    // Still needed when no form came up: the timer was then never stopped by its handler, and the
    // answer is false.
    timer.SetEnabled(false);
    return seen;
}

// A snapshot of what changes as the user pages or opens the details. It does not follow the form,
// so take a new one after each click.
struct TFormState {
    int clientHeight;
    AnsiString details;
    bool previousOn, nextOn, descriptionShown;
};

TFormState StateOf(const TFmJuvErrorDetails& f)
{
    // One bool can stand for a paging button because the two expectations below insist that
    // visible and enabled agree. A button that is hidden but enabled fails there.
    auto on = [](TJuvDlgButton* b) { return b->Visible() && b->Enabled(); };
    EXPECT_EQ(f.PreviousButton()->Visible(), f.PreviousButton()->Enabled());
    EXPECT_EQ(f.NextButton()->Visible(), f.NextButton()->Enabled());
    return {f.ClientHeight(), f.DetailsButton()->Caption(), on(f.PreviousButton()), on(f.NextButton()),
            f.DescriptionMemo()->Visible()};
}

// The order is stop, exclamation, information, question. The tests compare the whole vector, so a
// second image left visible fails as well as a missing one.
std::vector<bool> ImagesShown(const TFmJuvErrorDetails& f)
{
    return {f.ImageStop()->Visible(), f.ImageExclamation()->Visible(), f.ImageInfo()->Visible(),
            f.ImageQuestion()->Visible()};
}

// --- ShowExceptionNow ---------------------------------------------------------------------------

TEST_F(Juverrdlg, NoneShowsUnknownExceptionCompactAtScreenCentre)
{
    // A null exception still produces a form, filled with the text for an unknown exception and
    // the stop image.
    const bool shown = WithShownForm([] { EMException::ShowExceptionNow(nullptr); },
                                     [](TFmJuvErrorDetails& f) {
                                         EXPECT_EQ(f.Caption(), "Wystąpił błąd");
                                         EXPECT_EQ(f.MessageMemo()->Caption(), "Nieznany wyjątek");
                                         EXPECT_EQ(ImagesShown(f), (std::vector<bool>{true, false, false, false}));
                                         const TFormState s = StateOf(f);
                                         EXPECT_EQ(s.clientHeight, 104);
                                         EXPECT_EQ(s.details, "&Szczegóły");
                                         EXPECT_FALSE(s.previousOn || s.nextOn || s.descriptionShown);
                                         EXPECT_EQ(f.OkButton()->Caption(), "&OK");
                                         EXPECT_EQ(f.ClientWidth(), 355);
                                         // Placed by the full size (client 297 high), before shrinking.
                                         const int fullHeight = f.Height() - 104 + 297;
                                         // Both halves are rounded down separately, as the form
                                         // does it. Folding them into one division could differ by
                                         // a pixel when the widths are odd.
                                         EXPECT_EQ(f.Left(), Screen()->Width() / 2 - f.Width() / 2);
                                         // The position is worked out for the tall form so that
                                         // opening the details keeps it centred. Ignoring the
                                         // frame, on a screen 768 high the top is 384 - 148 = 236,
                                         // where the compact height would give 384 - 52 = 332.
                                         EXPECT_EQ(f.Top(), Screen()->Height() / 2 - fullHeight / 2);
                                     });
    EXPECT_TRUE(shown);
}

// Topic 0 is the exception given and topic 1 its inner one. "Previous" moves inward to the cause
// and "Next" back outward, so at topic 0 just the first is on and at topic 1 just the second.
TEST_F(Juverrdlg, FileErrorPagesToItsSystemErrorAndBack)
{
    const auto system = EMWin32LastError::Create(5, "CreateFileA");
    const auto file = EMFileError::Create(nullptr, 104, &system);
    const bool shown = WithShownForm([&] { EMException::ShowExceptionNow(&file); }, [&](TFmJuvErrorDetails& f) {
        EXPECT_EQ(f.MessageMemo()->Caption(), file.Message);
        EXPECT_EQ(f.ClientHeight(), 104);

        SimulateClick(f.DetailsButton());
        TFormState s = StateOf(f);
        EXPECT_EQ(f.DescriptionMemo()->Caption(), file.GetDescription());
        EXPECT_EQ(s.details, "Bez &szczegółów");
        EXPECT_TRUE(s.previousOn);
        EXPECT_FALSE(s.nextOn);
        EXPECT_TRUE(s.descriptionShown);
        // 297 is the height with both the description and the paging buttons. A single topic with
        // its details open stops at 257.
        EXPECT_EQ(s.clientHeight, 297);
        EXPECT_EQ(f.PreviousButton()->Caption(), "&Poprzedni");
        EXPECT_EQ(f.NextButton()->Caption(), "&Następny");

        SimulateClick(f.PreviousButton());
        s = StateOf(f);
        EXPECT_EQ(f.TopicIndex(), 1);
        EXPECT_EQ(f.Caption(), "Uwaga");
        EXPECT_EQ(f.MessageMemo()->Caption(), system.Message);
        EXPECT_EQ(f.DescriptionMemo()->Caption(), system.GetDescription());
        EXPECT_EQ(ImagesShown(f), (std::vector<bool>{false, true, false, false}));
        EXPECT_FALSE(s.previousOn);
        EXPECT_TRUE(s.nextOn);
        EXPECT_EQ(s.clientHeight, 297);

        SimulateClick(f.NextButton());
        EXPECT_EQ(f.TopicIndex(), 0);
        EXPECT_EQ(f.MessageMemo()->Caption(), file.Message);

        // Moves to the cause first, so that closing the details has an index to reset. Starting
        // from topic 0 the check below would prove nothing.
        SimulateClick(f.PreviousButton());
        SimulateClick(f.DetailsButton()); // "Bez &szczegółów" goes back to the outermost topic
        s = StateOf(f);
        EXPECT_EQ(f.TopicIndex(), 0);
        EXPECT_EQ(f.MessageMemo()->Caption(), file.Message);
        EXPECT_EQ(s.details, "&Szczegóły");
        EXPECT_EQ(s.clientHeight, 104);
        EXPECT_FALSE(s.previousOn || s.nextOn || s.descriptionShown);
    });
    EXPECT_TRUE(shown);
}

// With an application handler set, ShowExceptionNow hands over the very pointer it was given,
// unconverted and with a null sender, and the dialog stays out of it.
TEST_F(Juverrdlg, ApplicationExceptionEventTakesWhatIsGiven)
{
    std::vector<const Exception*> seen;
    std::vector<TObject*> senders;
    Application()->OnException = [&](TObject* sender, Exception* e) {
        senders.push_back(sender);
        seen.push_back(e);
    };
    EMException::ShowExceptionNow(nullptr); // none: nothing happens
    EXPECT_TRUE(seen.empty());
    const EConvertError e("bad");
    EMException::ShowExceptionNow(&e);
    // Has to be an ASSERT: the lines below index both vectors, which would be out of bounds if the
    // handler had not been called.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], &e);
    EXPECT_EQ(senders[0], nullptr);
}

// Once a dialog is in use, ShowExceptionNow goes through that object, so its own OnDlgShow runs
// and it is the sender. The handler sees the converted exception, whose message already carries
// the class name and heading.
TEST_F(Juverrdlg, InstalledDialogsSettingsApplyToShowExceptionNow)
{
    TMExceptionDialog installed(nullptr);
    installed.SetUsed(true);
    AnsiString message;
    installed.OnDlgShow = [&](TObject* sender, int&, int&, const EMException* e, bool& show) {
        EXPECT_EQ(sender, &installed);
        message = e->Message;
        // Refusing the form here also keeps the test from blocking, as nothing would press OK.
        show = false;
    };
    const EConvertError e("bad");
    EMException::ShowExceptionNow(&e);
    EXPECT_EQ(message, "[EConvertError] Błąd aplikacji\r\nbad");
    EXPECT_EQ(installed.Shown(), nullptr);
}

// The two failures are treated differently. An exception from a translator reaches the caller of
// ShowExceptionNow, while one thrown by the display handler is swallowed by ShowException.
TEST_F(Juverrdlg, TranslatorFailurePassesOnDisplayFailureIsDropped)
{
    EMException::RegisterExceptionTranslator([](const Exception&) -> std::unique_ptr<EMException> {
        throw EConvertError("translator failed");
    });
    const EListError foreign("x");
    EXPECT_THROW(EMException::ShowExceptionNow(&foreign), EConvertError);

    // The throwing translator must go first, otherwise the conversion would fail before OnDlgShow
    // was ever reached.
    EMException::UnregisterAllExceptionTranslators();
    TMExceptionDialog dialog(nullptr);
    dialog.OnDlgShow = [](TObject*, int&, int&, const EMException*, bool&) { throw EListError("handler"); };
    EXPECT_NO_THROW(dialog.ShowException(&foreign));
    // The exception being shown is let go even when the handler threw, so a later ShowSingleError
    // does not answer for an old one.
    EXPECT_EQ(dialog.Shown(), nullptr);
}

// The show argument arrives as the dialog's own proposal: false for a plain EAbort, true for
// anything else. The handler may change it either way, and its final value decides.
TEST_F(Juverrdlg, AbortedShowsOnlyWhenTheHandlerAsks)
{
    TMExceptionDialog dialog(nullptr);
    // Starts as true so that the false expected below can come from nowhere but the handler.
    bool offered = true;
    int centreX = 0, centreY = 0;
    dialog.OnDlgShow = [&](TObject*, int& x, int& y, const EMException*, bool& show) {
        offered = show;
        centreX = x;
        centreY = y;
    };
    const EAbort abort("silent");
    EXPECT_FALSE(WithShownForm([&] { dialog.ShowException(&abort); }, [](TFmJuvErrorDetails&) {}));
    EXPECT_FALSE(offered);
    EXPECT_EQ(centreX, Screen()->Width() / 2);
    EXPECT_EQ(centreY, Screen()->Height() / 2);

    // Only the silent abort itself is aborted, not a class derived from it.
    const EMyAbort derived("derived");
    // Here the proposal is true, so the handler must both record it and turn it off, or the form
    // would open with nobody to close it.
    dialog.OnDlgShow = [&](TObject*, int&, int&, const EMException*, bool& show) {
        offered = show;
        show = false;
    };
    dialog.ShowException(&derived);
    EXPECT_TRUE(offered);

    dialog.OnDlgShow = [](TObject*, int&, int&, const EMException*, bool& show) { show = true; };
    EXPECT_TRUE(WithShownForm([&] { dialog.ShowException(&abort); }, [](TFmJuvErrorDetails& f) {
        EXPECT_EQ(f.MessageMemo()->Caption(), "Nieznany wyjątek\r\nsilent"); // ToEMException keeps Message
    }));
}

// The handler's x and y are the wanted centre of the form. The client area is 355 wide, so the
// left edge is at most 100 - 177 = -77, which proves that the position is not pushed back onto the
// screen.
TEST_F(Juverrdlg, MovedCentrePlacesTheFormEvenOffScreen)
{
    TMExceptionDialog dialog(nullptr);
    dialog.OnDlgShow = [](TObject*, int& x, int& y, const EMException*, bool&) {
        x = 100;
        y = 50;
    };
    EXPECT_TRUE(WithShownForm([&] { dialog.ShowException(nullptr); }, [](TFmJuvErrorDetails& f) {
        EXPECT_EQ(f.Left(), 100 - f.Width() / 2);
        EXPECT_LT(f.Left(), 0);
    }));
}

// --- the topic supplier -----------------------------------------------------------------------

// Runs `check` while `dialog` holds the converted `e`, suppressing the form.
void WhileShowing(TMExceptionDialog& dialog, const Exception* e, const std::function<void()>& check)
{
    // The handler keeps a reference to check and stays attached after the return. Give the dialog
    // another handler, or none, before it shows anything again.
    dialog.OnDlgShow = [&](TObject*, int&, int&, const EMException*, bool& show) {
        check();
        show = false;
    };
    dialog.ShowException(e);
}

// Holds the index after correction, not the one asked for, together with the flags and title that
// belong to it.
struct TTopicResult {
    int index;
    int flags;
    AnsiString title;
};

// An index below the range becomes 0 and one above it the last topic. The cause bit is set when a
// deeper topic exists and the consequence bit when an outer one does, so of three topics the
// middle one has both.
TEST_F(Juverrdlg, ShowSingleErrorCorrectsTheIndexAndSetsFlags)
{
    // Three topics: information (outer), question, then an unknown icon kind (inner).
    const auto inner = EMProbe::Create(7, "", "");
    const auto middle = EMProbe::Create(3, "", "", &inner);
    const auto outer = EMProbe::Create(2, "", "", &middle);
    TMExceptionDialog dialog(nullptr);

    // The index is taken by value because ShowSingleError corrects it in place; the result then
    // carries the corrected number. Flags start at -1, so any bit the dialog failed to overwrite
    // would show up in the comparison.
    auto ask = [&](int index) {
        AnsiString title, message, description;
        int flags = -1;
        dialog.ShowSingleError(index, title, message, description, flags);
        return TTopicResult{index, flags, title};
    };
    WhileShowing(dialog, &outer, [&] {
        struct Row {
            int asked, index, flags;
        };
        for (const Row& r : {Row{-1, 0, mtfIconInformation | mtfHasCause},
                             Row{0, 0, mtfIconInformation | mtfHasCause},
                             Row{1, 1, mtfIconQuestion | mtfHasCause | mtfHasConsequence},
                             Row{2, 2, mtfIconError | mtfHasConsequence},
                             Row{9, 2, mtfIconError | mtfHasConsequence}}) {
            const TTopicResult got = ask(r.asked);
            EXPECT_EQ(got.index, r.index) << "asked " << r.asked;
            EXPECT_EQ(got.flags, r.flags) << "asked " << r.asked;
        }
        EXPECT_EQ(ask(0).title, "Informacja");
        EXPECT_EQ(ask(1).title, "Uwaga");
        EXPECT_EQ(ask(2).title, "Wystąpił błąd");
    });

    // Without an exception being shown only the flags are cleared.
    AnsiString title = "kept", message, description;
    // 5 is kept although it lies outside any chain, and the title stays as well: with nothing
    // being shown there is no topic to correct against.
    int index = 5, flags = -1;
    dialog.ShowSingleError(index, title, message, description, flags);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(title, "kept");

    // A warning alone: no paging bits.
    const auto single = EMProbe::Create(1, "", "");
    // Asking for 3 in a chain of one is corrected to 0, and neither paging bit is set.
    WhileShowing(dialog, &single, [&] { EXPECT_EQ(ask(3).flags, mtfIconWarning); });
}

// With SingleDetails the chain is folded into topic 0. Asking for index 1 gives 0 without paging
// bits, and the inner topic is appended after a ### line as title in brackets, message, then
// description in parentheses.
TEST_F(Juverrdlg, SingleDetailsPutsEveryTopicOnOnePage)
{
    const auto inner = EMProbe::Create(1, "", "root cause");
    const auto outer = EMProbe::Create(0, "", "outer text", &inner);
    TMExceptionDialog dialog(nullptr);
    dialog.SingleDetails = true;
    WhileShowing(dialog, &outer, [&] {
        AnsiString title, message, description;
        int index = 1, flags = 0;
        dialog.ShowSingleError(index, title, message, description, flags);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(flags, mtfIconError);
        EXPECT_EQ(description, "outer text\r\n###\r\n[Uwaga]\r\nNieznany wyjątek\r\n(root cause)");
    });

    // Drops the suppressing handler that WhileShowing left behind; the form can then really open.
    dialog.OnDlgShow = nullptr;
    EXPECT_TRUE(WithShownForm([&] { dialog.ShowException(&outer); }, [](TFmJuvErrorDetails& f) {
        SimulateClick(f.DetailsButton());
        const TFormState s = StateOf(f);
        EXPECT_FALSE(s.previousOn || s.nextOn);
        EXPECT_EQ(s.clientHeight, 257);
        EXPECT_NE(f.DescriptionMemo()->Caption().find("###"), AnsiString::npos);
        SimulateClick(f.PreviousButton()); // hidden and disabled: nothing happens
        EXPECT_EQ(f.TopicIndex(), 0);
    }));
}

// The caption is cut at 256 characters and the description at 8192. The inputs of 300 and 10000
// lie above those limits, so the exact comparisons show both that the cut happens and where.
TEST_F(Juverrdlg, LongTextsAreCut)
{
    const auto e = EMProbe::Create(0, AnsiString(300, 't'), AnsiString(10000, 'd'));
    TMExceptionDialog dialog(nullptr);
    EXPECT_TRUE(WithShownForm([&] { dialog.ShowException(&e); }, [](TFmJuvErrorDetails& f) {
        EXPECT_EQ(f.Caption(), AnsiString(256, 't'));
        SimulateClick(f.DetailsButton());
        EXPECT_EQ(f.DescriptionMemo()->Caption(), AnsiString(8192, 'd'));
        // One topic with the details shown: no paging buttons.
        EXPECT_EQ(StateOf(f).clientHeight, 257);
    }));
}

// --- the form on its own ---------------------------------------------------------------------

TEST_F(Juverrdlg, FormFillsMissingCaptionsAndTrimsSupplierTexts)
{
    TFmJuvErrorDetails form(nullptr);
    // Captions come as one text with a line for each button. Two lines fill entries 0 and 1 here,
    // and entries 2 to 4 get their English defaults.
    form.Prepare(400, 300, "A\r\nB", [](int& index, AnsiString& title, AnsiString& message,
                                        AnsiString& description, int& flags) {
        // The supplier is called with empty texts and zero flags, so it need only set what it has.
        // The description is left alone here for that reason.
        EXPECT_TRUE(title.empty() && message.empty() && description.empty());
        EXPECT_EQ(flags, 0);
        index = 0;
        title = AnsiString(400, 'x');
        message = AnsiString(2000, 'm');
        flags = 0x11;
    });
    const TStringList& c = *form.Captions();
    ASSERT_EQ(c.Count(), 5);
    EXPECT_EQ(c[0], "A");
    EXPECT_EQ(c[1], "B");
    EXPECT_EQ(c[2], "No &details");
    EXPECT_EQ(c[3], "&Previous");
    EXPECT_EQ(c[4], "&Next");
    EXPECT_EQ(form.OkButton()->Caption(), "A");
    EXPECT_EQ(form.DetailsButton()->Caption(), "B");
    EXPECT_EQ(form.Caption().size(), 256u);
    // The message has its own limit: 2000 characters are cut to 1024, while the caption stops at
    // 256.
    EXPECT_EQ(form.MessageMemo()->Caption().size(), 1024u);
    EXPECT_EQ(ImagesShown(form), (std::vector<bool>{false, false, true, false}));
}

TEST_F(Juverrdlg, FormKeysRunTheirButtons)
{
    TFmJuvErrorDetails form(nullptr);
    // The empty caption text makes the form use its defaults, and the Alt+D below depends on the D
    // marked in "&Details".
    form.Prepare(400, 300, "", [](int&, AnsiString&, AnsiString&, AnsiString&, int& flags) { flags = mtfHasCause; });
    form.Show();
    // Lets the form finish appearing before keys are sent. It is shown with Show, so the test
    // keeps control and can read ModalResult directly.
    Application()->ProcessMessages();
    SimulateKey(&form, 'D', ssAlt); // Alt+D: "&Details", the default caption
    EXPECT_TRUE(form.DetailsShown());
    SimulateKey(&form, VK_ESCAPE);
    EXPECT_EQ(form.ModalResult(), mrOk);
    // Cleared between the two keys. Without this the mrOk left by Escape would satisfy the check
    // for Return too.
    form.SetModalResult(mrNone);
    SimulateKey(&form, VK_RETURN);
    EXPECT_EQ(form.ModalResult(), mrOk);
    form.Hide();
}

TEST_F(Juverrdlg, EnglishTexts)
{
    // Must be set before the form is opened, as its texts are chosen then. TearDown puts the
    // language back.
    EMException::Language = 1;
    EXPECT_TRUE(WithShownForm([] { EMException::ShowExceptionNow(nullptr); }, [](TFmJuvErrorDetails& f) {
        EXPECT_EQ(f.Caption(), "Error");
        EXPECT_EQ(f.MessageMemo()->Caption(), "Unknown exception");
        EXPECT_EQ(f.DetailsButton()->Caption(), "&Details");
        EXPECT_EQ(f.OkButton()->Hint(), "Exit");
        SimulateClick(f.DetailsButton());
        EXPECT_EQ(f.DetailsButton()->Caption(), "No &details");
    }));
}

// --- installing as the application's exception event ---------------------------------------

TEST_F(Juverrdlg, SetUsedAndGetUsed)
{
    // Only one handler fits in the application's event, so at most one dialog is in use. GetUsed
    // compares with what is installed now: it turns false when the event is cleared or replaced by
    // someone else.
    TMExceptionDialog a(nullptr), b(nullptr);
    a.SetUsed(true);
    EXPECT_TRUE(a.GetUsed());
    EXPECT_FALSE(b.GetUsed());
    // Clearing through a dialog that is not installed still clears the event.
    b.SetUsed(false);
    EXPECT_FALSE(Application()->OnException);
    EXPECT_FALSE(a.GetUsed());

    Application()->OnException = [](TObject*, Exception*) {};
    EXPECT_FALSE(a.GetUsed());

    {
        // The inner scope ends the dialog's life while it is installed. Its handler would
        // otherwise refer to a destroyed object.
        TMExceptionDialog installed(nullptr);
        installed.SetUsed(true);
    }
    // A destroyed dialog leaves no handler behind.
    EXPECT_FALSE(Application()->OnException);
}

// An exception that leaves an event handler is caught by the application and passed to
// OnException, which is how it gets to the dialog in use.
TEST_F(Juverrdlg, ExceptionInAnEventHandlerIsShownByTheInstalledDialog)
{
    TMExceptionDialog dialog(nullptr);
    dialog.SetUsed(true);
    AnsiString seen;
    dialog.OnDlgShow = [&](TObject*, int&, int&, const EMException* e, bool& show) {
        seen = e->Message;
        show = false;
    };
    TTimer timer(nullptr);
    timer.SetInterval(1);
    timer.OnTimer = [&](TObject*) {
        // Must come before the throw, as nothing after it runs and the timer would go on throwing
        // at each tick.
        timer.SetEnabled(false);
        throw EConvertError("from a timer");
    };
    // Waits for at most 200 rounds of 5 ms, about a second, and leaves as soon as the message has
    // arrived.
    for (int i = 0; i < 200 && seen.empty(); ++i)
        Application()->ProcessMessagesFor(5);
    EXPECT_EQ(seen, "[EConvertError] Błąd aplikacji\r\nfrom a timer");
}

} // namespace

namespace {

TEST_F(Juverrdlg, DrawsTheIconTransparentlyAndAnswersTheMouse)
{
    TFmJuvErrorDetails form(nullptr);
    form.Prepare(400, 300, "", [](int&, AnsiString& title, AnsiString& message, AnsiString& description, int& flags) {
        title = "Uwaga";
        message = "[F/104] Błąd operacji we/wy na pliku";
        description = "Path: /tmp/x\r\nline two of a description that is long enough to wrap in the memo";
        flags = mtfIconWarning | mtfHasCause;
    });
    form.Show();
    TBitmap shot;
    GrabControl(&form, shot);
    // The image's corner shows the form's face; its middle the yellow triangle.
    EXPECT_EQ(ColorToRGB(shot.Canvas()->Pixel(8, 16)), ColorToRGB(clBtnFace));
    // The image starts at (8, 16), so the offset of 10 and 24 reads pixel (18, 40), inside the
    // triangle.
    EXPECT_EQ(ColorToRGB(shot.Canvas()->Pixel(8 + 10, 16 + 24)), ColorToRGB(clYellow));

    SimulateMouse(form.DetailsButton(), umClick, mbLeft, 10, 10);
    EXPECT_TRUE(form.DetailsShown());
    // The cause flag brings in the paging buttons, hence 297 and not 257.
    EXPECT_EQ(form.ClientHeight(), 297);
    form.Hide();
}

} // namespace
