// The print preview window: what opening builds and shows, the stored window placement, zoom
// keys and the zoom box, the commands of the status bar and the export switch.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "tests/ParamName.h"
#include "lib/foundation/Juverror.h"
#include "lib/print/Fmprevdg.h"
#include "lib/print/MPPrev.h"
#include "lib/print/MPrinter.h"
#include "platform/rtl/RtlSettings.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiBeep.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/lib/print/MPrinterDriverFixture.h"
#include "tests/lib/print/MPrinterTextFixture.h"
#include "tests/platform/ui/UiFakePrinter.h"
#include "tests/platform/ui/UiPrivateSettings.h"
#include "tests/platform/ui/UiPrivateSpooler.h"
#include "tests/platform/ui/UiSpoolerWatchdog.h"
#include "tests/platform/ui/UiStalledSpooler.h"

namespace {

// Left, Top, Width, Height and Maximized are kept under this key; StorePlacement writes them as
// the dialog would, and Stored reads back what the dialog left.
const char kPlacementKey[] = "Software\\Velmor\\Jw5Print\\RunTime\\Preview";

// Connects a printer to a two-page report and counts the builds of each kind, so that a test can
// tell a rebuild from a document shown again. Preview goes the whole way through ModalPreview,
// including the storing of the placement on closing; Shown gives a dialog without a modal loop for
// tests that send keys and clicks from outside.
struct TPreviewDlgTest : ::testing::Test {
    TPreviewDlgTest()
    {
        AskNoPageRange(Printer);
        Printer.OnBuildDoc = [this](TMPrinter*, TMPrintDocument* doc) {
            // The conditional yields one of the two counters itself, not a copy, so the increment
            // reaches the member.
            ++(doc->TextMode() ? TextBuilds : GraphicBuilds);
            if (doc->TextMode())
                for (int i = 0; i < 2; ++i)
                    new TMPrintPage(doc, nullptr);
            else
                Report.Build(doc, 2);
        };
        SetBeepHook([this] { ++Beeps; });
    }
    void TearDown() override
    {
        SetModalFormHook(nullptr);
        SetBeepHook(nullptr);
        // The language is shared by the whole process. 0 gives the Polish texts that the other
        // tests expect, 1 the English ones.
        EMException::Language = 0;
    }
    /// Runs `body` inside the shown dialog of ModalPreview; the dialog is then closed.
    void Preview(std::function<void(TFmMPrinterPreviewDlg&)> body)
    {
        // The body is copied, since the hook is kept apart from the parameter. It is called after
        // the waiting messages have been handled, so it sees the window as it stands once opened.
        SetModalFormHook([body](TCustomForm& form) {
            auto* d = dynamic_cast<TFmMPrinterPreviewDlg*>(&form);
            ASSERT_NE(d, nullptr);
            Application()->ProcessMessages();
            body(*d);
            if (d->ModalResult() == mrNone)
                d->SetModalResult(mrCancel);
        });
        Printer.ModalPreview();
        SetModalFormHook(nullptr);
    }
    // Writes just the values given and leaves the others as they are, so a test can change one
    // flag and keep the bounds stored earlier.
    static void StorePlacement(std::initializer_list<std::pair<const char*, int>> values)
    {
        TRegistry reg(HKEY_CURRENT_USER);
        reg.OpenKey(kPlacementKey, true);
        for (const auto& [name, value] : values)
            reg.WriteInteger(name, value);
    }
    // -99999 means that the key or the value does not exist; no test stores that number, so it
    // cannot be taken for a real position.
    static int Stored(const char* name)
    {
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(kPlacementKey) || !reg.ValueExists(name))
            return -99999;
        return reg.ReadInteger(name);
    }
    /// A dialog shown without a modal loop, the preview focused.
    std::unique_ptr<TFmMPrinterPreviewDlg> Shown()
    {
        // The pages are set up before the window is shown, and the focus is given afterwards, with
        // the messages handled after each step, so that keys sent by the test find the preview
        // ready.
        auto d = std::make_unique<TFmMPrinterPreviewDlg>(nullptr, &Printer);
        d->SetupPreview(false);
        d->Show();
        Application()->ProcessMessages();
        d->Preview()->SetFocus();
        Application()->ProcessMessages();
        return d;
    }

    // Members are destroyed in reverse order, so the printer goes first, while the fake printer
    // scope and the settings still exist. Keep these two above it.
    TPrivateSettings Settings;
    TFakePrinterScope Scope { { { "Laser", 600, 600, 4800, 6800 } } };
    TGraphicReport Report;
    TMPrinter Printer { nullptr };
    int GraphicBuilds = 0, TextBuilds = 0, Beeps = 0;
};

} // namespace

TEST_F(TPreviewDlgTest, FirstOpeningIsMaximizedAtPageWidthAndEscCloses)
{
    // This is the first build and opening the preview makes the second, hence the count of 2
    // below.
    Printer.RebuildGraphicDoc(); // the pages are built again all the same
    Preview([this](TFmMPrinterPreviewDlg& d) {
        EXPECT_EQ(d.Caption(), "Podgląd wydruku");
        EXPECT_EQ(d.WindowState(), wsMaximized);
        TMPrintPreview* p = d.Preview();
        EXPECT_EQ(p->PrintDoc(), Printer.GraphicDoc());
        EXPECT_EQ(d.Preview()->VertScrollBar()->LineDiv(), Printer.ScrollDiv());
        // The page fits the width the preview has once maximized, beside the vertical scroll bar
        // (give or take the frame).
        EXPECT_NEAR(p->Zoom(), p->CalculateZoomForPage(p->Width() - GetSystemMetrics(SM_CXVSCROLL), false), 2);
        // 624 is the smallest width of the window. A zoom above the one for that width shows that
        // it was worked out after maximizing and not before.
        EXPECT_GT(p->Zoom(), p->CalculateZoomForPage(624, false));
        EXPECT_EQ(d.PanPage->Caption(), "1 / 2");
        EXPECT_EQ(d.CbZoom->Text(), IntToStr(p->Zoom()));
        EXPECT_TRUE(p->Focused());
        // The key goes to the preview, not to the form. The result is checked here because Preview
        // would set the same mrCancel after the body.
        SimulateKey(p, VK_ESCAPE);
        EXPECT_EQ(d.ModalResult(), mrCancel);
    });
    EXPECT_EQ(GraphicBuilds, 2);
    EXPECT_EQ(Printer.GraphicDoc()->GetPageCount(), 2) << "the documents stay with the printer";
    EXPECT_EQ(Stored("Maximized"), 1);
    EXPECT_EQ(Stored("Left"), -99999) << "a maximized window stores no bounds";
}

// The first part closes a maximized window and finds the old bounds untouched; the second closes a
// normal window and finds the new ones stored.
TEST_F(TPreviewDlgTest, ClosingMaximizedKeepsTheStoredBoundsClosingNormalWritesThem)
{
    StorePlacement({ { "Left", 30 }, { "Top", 40 }, { "Width", 500 }, { "Height", 400 }, { "Maximized", 1 } });
    Preview([](TFmMPrinterPreviewDlg& d) { EXPECT_EQ(d.WindowState(), wsMaximized); });
    EXPECT_EQ(Stored("Maximized"), 1);
    EXPECT_EQ(Stored("Left"), 30);
    EXPECT_EQ(Stored("Width"), 500);

    // Only the flag changes. Left 30 and Height 400 read below are the values stored first, which
    // had to survive the maximized closing.
    StorePlacement({ { "Maximized", 0 } });
    Preview([](TFmMPrinterPreviewDlg& d) {
        EXPECT_EQ(d.WindowState(), wsNormal);
        EXPECT_EQ(d.Left(), 30);
        EXPECT_EQ(d.Height(), 400);
        // Moved inside the running dialog, so these are the bounds that closing must write.
        d.SetBounds(10, 20, 640, 480);
    });
    EXPECT_EQ(Stored("Maximized"), 0);
    EXPECT_EQ(Stored("Left"), 10);
    EXPECT_EQ(Stored("Top"), 20);
    EXPECT_EQ(Stored("Width"), 640);
    EXPECT_EQ(Stored("Height"), 480);
}

// One stored placement and the bounds it should give. For left and top, -1 means the position that
// puts the window against the right or bottom edge of the screen.
struct TPlacementCase {
    const char* name;
    int left, top, width, height; // stored
    int wantLeft, wantTop, wantWidth, wantHeight; // -1: the screen's width or height
};

struct TPlacementClamp : TPreviewDlgTest, ::testing::WithParamInterface<TPlacementCase> {};

TEST_P(TPlacementClamp, StoredBoundsStayOnTheScreen)
{
    const TPlacementCase& c = GetParam();
    const TRect screen = Screen()->Monitors(0).BoundsRect;
    StorePlacement({ { "Left", c.left }, { "Top", c.top }, { "Width", c.width }, { "Height", c.height },
        { "Maximized", 0 } });
    // The dialog is never shown; loading the placement is enough to set its bounds.
    TFmMPrinterPreviewDlg d(nullptr, &Printer);
    d.LoadPreviewPlacement();
    const int w = c.wantWidth < 0 ? screen.Width() : c.wantWidth;
    const int h = c.wantHeight < 0 ? screen.Height() : c.wantHeight;
    EXPECT_EQ(d.Width(), w);
    EXPECT_EQ(d.Height(), h);
    // For a stored left of 5000 and a width of 700 on a screen 1920 wide, the expected left is
    // 1920 - 700 = 1220.
    EXPECT_EQ(d.Left(), c.wantLeft < 0 ? screen.Right - w : c.wantLeft);
    EXPECT_EQ(d.Top(), c.wantTop < 0 ? screen.Bottom - h : c.wantTop);
    EXPECT_EQ(d.WindowState(), wsNormal);
}

// The size is limited before the position: a width of 100000 becomes the screen's width, and then
// a left of 10 has to become 0 for the window to fit.
INSTANTIATE_TEST_SUITE_P(Placement, TPlacementClamp,
    ::testing::Values(TPlacementCase { "Inside", 20, 30, 700, 350, 20, 30, 700, 350 },
        TPlacementCase { "LeftOfTheScreen", -50, 10, 700, 350, 0, 10, 700, 350 },
        TPlacementCase { "WiderThanTheScreen", 10, 10, 100000, 350, 0, 10, -1, 350 },
        TPlacementCase { "PastTheBottomRight", 5000, 5000, 700, 350, -1, -1, 700, 350 },
        // The window's minimum size (624 x 300) outweighs a stored size below it.
        TPlacementCase { "NegativeSize", 10, 10, -5, -5, 10, 10, 624, 300 }),
    ParamNames([](const TPlacementCase& c) { return c.name; }));

// One value of the wrong type discards the whole set, not just itself: the window is maximized
// although 0 was stored for that, and Left is not taken either.
TEST_F(TPreviewDlgTest, AStoredValueOfAnotherTypeMeansNoStoredBounds)
{
    StorePlacement({ { "Left", 20 }, { "Top", 30 }, { "Height", 300 }, { "Maximized", 0 } });
    {
        TRegistry reg(HKEY_CURRENT_USER);
        reg.OpenKey(kPlacementKey, true);
        reg.WriteString("Width", "400");
    }
    TFmMPrinterPreviewDlg d(nullptr, &Printer);
    d.LoadPreviewPlacement();
    EXPECT_EQ(d.WindowState(), wsMaximized);
    EXPECT_NE(d.Left(), 20);
}

struct TZoomStepCase {
    const char* name;
    int from;
    unsigned short key;
    int to;
};

struct TZoomSteps : TPreviewDlgTest, ::testing::WithParamInterface<TZoomStepCase> {};

// The step goes to the next entry of the zoom list in the direction of the key, even when the
// present zoom is not in the list. The zoom box must show the same number as the preview.
TEST_P(TZoomSteps, PlusAndMinusStepThroughTheZoomList)
{
    const TZoomStepCase& c = GetParam();
    auto d = Shown();
    d->Preview()->SetZoom(c.from);
    SimulateKey(d->Preview(), c.key);
    EXPECT_EQ(d->Preview()->Zoom(), c.to);
    EXPECT_EQ(d->CbZoom->Text(), IntToStr(c.to));
}

// From 100 the neighbours are 64 and 125; from 130, between two entries, they are 125 and 200. The
// list ends at 10 and 500. A zoom of 700, above the list, stays, so plus does not make the page
// smaller.
INSTANTIATE_TEST_SUITE_P(Zoom, TZoomSteps,
    ::testing::Values(TZoomStepCase { "In", 100, VK_ADD, 125 }, TZoomStepCase { "Out", 100, VK_SUBTRACT, 64 },
        TZoomStepCase { "InBetweenSteps", 130, VK_ADD, 200 }, TZoomStepCase { "OutBetweenSteps", 130, VK_SUBTRACT, 125 },
        TZoomStepCase { "InAtTheTop", 500, VK_ADD, 500 }, TZoomStepCase { "OutAtTheBottom", 10, VK_SUBTRACT, 10 },
        TZoomStepCase { "InAboveTheList", 700, VK_ADD, 700 }),
    ParamNames([](const TZoomStepCase& c) { return c.name; }));

TEST_F(TPreviewDlgTest, ZoomBoxTakesTypedNumbersBeepsAboveTheLimitAndF4DoesNotPrint)
{
    auto d = Shown();
    SimulateKey(d->Preview(), 'P', ssAlt);
    ASSERT_TRUE(d->CbZoom->Focused()) << "Alt+P goes to the zoom box";
    // Emptied first, or the typed digits would join the number already in the box.
    d->CbZoom->SetText("");
    // The zoom follows the typing up to 150. The fourth digit would make 1500, which is above the
    // limit, so it beeps once and the zoom stays.
    SimulateText(d->CbZoom, U"1500");
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(d->Preview()->Zoom(), 150);

    d->CbZoom->SetText("");
    SimulateText(d->CbZoom, U"x5");
    EXPECT_EQ(d->Preview()->Zoom(), 150) << "5 waits for the box to be left";
    // Enter leaves the box, and the waiting 5 is then raised to the lowest zoom, 10. The box shows
    // the corrected number.
    SimulateKey(d->CbZoom, VK_RETURN);
    EXPECT_TRUE(d->Preview()->Focused());
    EXPECT_EQ(d->Preview()->Zoom(), 10);
    EXPECT_EQ(d->CbZoom->Text(), "10");

    SimulateKey(d->Preview(), 'P', ssAlt);
    // Set without typing, so the text is judged only when the focus leaves the box.
    d->CbZoom->SetText("abc");
    d->Preview()->SetFocus();
    EXPECT_EQ(d->CbZoom->Text(), "10") << "no digits: the zoom shows again";
    EXPECT_EQ(Beeps, 1);

    SimulateKey(d->Preview(), VK_F4);
    // The three entries are one job: begin, page, end. The same count further down shows that F4
    // in the zoom box started no other.
    ASSERT_EQ(Scope.Fake->Log.size(), 3u) << "F4 prints from the preview";
    EXPECT_EQ(Scope.Fake->Log.front().substr(0, 5), "begin");
    EXPECT_EQ(d->Preview()->PrintingCount(), 0);

    SimulateKey(d->Preview(), 'P', ssAlt);
    SimulateKey(d->CbZoom, VK_F4);
    EXPECT_EQ(Scope.Fake->Log.size(), 3u) << "F4 in the zoom box drops its list down";
    EXPECT_TRUE(d->CbZoom->DroppedDown());
    d->CbZoom->SetDroppedDown(false);
}

// Keys pressed in the pause between two copies neither start a nested print nor run the settings,
// which would change the document under the running job.
TEST_F(TPreviewDlgTest, KeysInThePauseBetweenCopiesDoNotReEnterTheJob)
{
    int configs = 0;
    // The handler also narrows the page, so settings run during the job would show twice: in the
    // number of calls and in a further build.
    Printer.OnConfig = [&](TMPrinter* p, bool& changed) {
        ++configs;
        p->SetDeadMarginLeft(p->DeadMarginLeft() + 5);
        changed = true;
    };
    Printer.JobTitle = "R";
    // Two copies are sent as two jobs, and the pause between them is where messages are handled
    // and the timer can fire.
    Printer.SetCopies(2);
    auto d = Shown();
    TTimer timer(nullptr);
    timer.SetInterval(20);
    int fired = 0;
    timer.OnTimer = [&](TObject*) {
        // Stops itself at once, so the keys are sent a single time.
        timer.SetEnabled(false);
        ++fired;
        // Two ways to print and one to open the settings, all of them to be ignored while the job
        // runs.
        SimulateKey(d->Preview(), VK_F4);
        SimulateKey(d->Preview(), VK_F5);
        SimulateClick(d->SbPrint);
    };
    timer.SetEnabled(true);
    SimulateKey(d->Preview(), VK_F4);
    // Had the timer not fired in the pause, it must not fire later and send its keys outside the
    // job.
    timer.SetEnabled(false);
    EXPECT_EQ(fired, 1) << "the timer ran in the pause";
    EXPECT_EQ(Scope.Fake->Log, (std::vector<AnsiString>{"begin R_1_of_2", "page", "end", "begin R_2_of_2", "page", "end"}));
    EXPECT_EQ(configs, 0);
    // The one build is that of opening the dialog; the job and the ignored keys added none.
    EXPECT_EQ(GraphicBuilds, 1);
    SimulateKey(d->Preview(), VK_F5);
    EXPECT_EQ(configs, 1) << "after the job the settings open again";
}

TEST_F(TPreviewDlgTest, PageButtonsMoveThroughTheDocument)
{
    auto d = Shown();
    // At this zoom the caption names a single page. At 10, set at the end, both pages are in view
    // and it gives the range 1..2.
    d->Preview()->SetZoom(100);
    SimulateClick(d->SbLastPage);
    EXPECT_EQ(d->PanPage->Caption(), "2 / 2");
    SimulateClick(d->SbFirstPage);
    EXPECT_EQ(d->PanPage->Caption(), "1 / 2");
    SimulateClick(d->SbNextPage);
    EXPECT_EQ(d->PanPage->Caption(), "2 / 2");
    SimulateClick(d->SbPreviousPage);
    EXPECT_EQ(d->PanPage->Caption(), "1 / 2");
    d->Preview()->SetZoom(10);
    EXPECT_EQ(d->PanPage->Caption(), "1..2 / 2");
}

TEST_F(TPreviewDlgTest, BothDocumentsPreferringTextShowTheTextAndClearTheGraphic)
{
    Printer.PrintOptions = mpoBoth;
    Printer.PreviewPrefersText = true;
    // The graphic document is filled beforehand, so that its 0 pages at the end show that it was
    // cleared and not merely never built.
    Printer.RebuildGraphicDoc();
    Preview([this](TFmMPrinterPreviewDlg& d) { EXPECT_EQ(d.Preview()->PrintDoc(), Printer.TextDoc()); });
    EXPECT_EQ(TextBuilds, 1);
    EXPECT_EQ(Printer.GraphicDoc()->GetPageCount(), 0);
}

// The handler reports a change both times. What decides about a rebuild is whether the built pages
// still fit: with the margins left alone they do, with 5 more on the left they do not.
TEST_F(TPreviewDlgTest, SettingsRebuildOnlyWhatNoLongerFits)
{
    bool changeMargins = false;
    Printer.OnConfig = [&](TMPrinter* p, bool& changed) {
        changed = true;
        if (changeMargins)
            p->SetDeadMarginLeft(p->DeadMarginLeft() + 5);
    };
    auto d = Shown();
    ASSERT_EQ(GraphicBuilds, 1);
    SimulateClick(d->SbConfig);
    EXPECT_EQ(GraphicBuilds, 1) << "the page still fits";
    changeMargins = true;
    SimulateKey(d->Preview(), VK_F5);
    EXPECT_EQ(GraphicBuilds, 2) << "narrower page";
    EXPECT_EQ(d->Preview()->PrintDoc(), Printer.GraphicDoc());
}

TEST_F(TPreviewDlgTest, ExportTypesSwitchedOffDisableTheExportCommands)
{
    int asked = 0;
    bool anyOn = false;
    Printer.OnGetExportTypes = [&](bool& emf, bool& pdf, bool& mail, bool& text) {
        ++asked;
        // With all four off the commands are disabled; in the second round text alone is on, and
        // one type is enough to enable them.
        emf = pdf = mail = text = false;
        text = anyOn;
    };
    TFmMPrinterPreviewDlg d(nullptr, &Printer);
    d.UpdateExportButtons();
    EXPECT_FALSE(d.SbExport->Enabled());
    EXPECT_FALSE(d.StatBar->ButtonByName("Eksport")->Enabled());
    // Printing does not depend on the export types.
    EXPECT_TRUE(d.StatBar->ButtonByName("Wydruk")->Enabled());
    anyOn = true;
    d.UpdateExportButtons();
    EXPECT_TRUE(d.SbExport->Enabled());
    EXPECT_TRUE(d.StatBar->ButtonByName("Eksport")->Enabled());
    // Two updates ask the host twice, so the answer is not remembered from one to the next.
    EXPECT_EQ(asked, 2);
}

TEST_F(TPreviewDlgTest, EnglishTextsAndThePreviewTitle)
{
    // Set before the dialog is made, which is when it takes its texts.
    EMException::Language = 1;
    {
        TFmMPrinterPreviewDlg d(nullptr, &Printer);
        EXPECT_EQ(d.Caption(), "Print preview");
        EXPECT_EQ(d.LblZoom->Caption(), "&Zoom %:");
        EXPECT_EQ(d.SbExit->Hint(), "Exit - Esc");
        // The buttons are found by the same Polish names in either language; only the text shown
        // is translated.
        EXPECT_EQ(d.StatBar->ButtonByName("Wyjscie")->Text(), "Exit");
        EXPECT_EQ(d.StatBar->ButtonByName("Eksport")->ShortCut(), ShortCut(VK_F3, {}));
    }
    // A title of spaces counts as none, so the default caption appears.
    Printer.PreviewTitle = "   ";
    EXPECT_EQ(TFmMPrinterPreviewDlg(nullptr, &Printer).Caption(), "Print preview");
    Printer.PreviewTitle = "Faktura 7";
    EXPECT_EQ(TFmMPrinterPreviewDlg(nullptr, &Printer).Caption(), "Faktura 7");
}

// The exception passes through ModalPreview to the caller. The dialog never opens, so there is no
// closing that could store a placement.
TEST_F(TPreviewDlgTest, AFailingBuildShowsNoDialogAndStoresNoPlacement)
{
    Printer.OnBuildDoc = [](TMPrinter*, TMPrintDocument*) { throw Exception("brak danych"); };
    SetModalFormHook([](TCustomForm&) { ADD_FAILURE() << "no dialog"; });
    EXPECT_THROW(Printer.ModalPreview(), Exception);
    EXPECT_EQ(Stored("Maximized"), -99999);
}

// With a handler set, the printer leaves everything to it: no dialog is made and not even the
// pages are built.
TEST_F(TPreviewDlgTest, TheHostsPreviewHandlerReplacesTheDialog)
{
    int previews = 0;
    Printer.OnPreview = [&](TObject*) { ++previews; };
    SetModalFormHook([](TCustomForm&) { ADD_FAILURE() << "no dialog"; });
    Printer.ModalPreview();
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(GraphicBuilds, 0);
}

// A real window under an X server: runs only with TAVREL_XVFB_PREVIEW=1 (a screenshot is taken
// from outside while it stands for TAVREL_XVFB_HOLD_MS).
TEST_F(TPreviewDlgTest, RealWindowShowsTheReport)
{
    const char* on = std::getenv("TAVREL_XVFB_PREVIEW");
    if (!on || std::string(on) != "1")
        GTEST_SKIP() << "set TAVREL_XVFB_PREVIEW=1 and run under an X server";
    // The variable asks for a real window, so a run without a server fails here instead of passing
    // unseen.
    ASSERT_FALSE(Application()->Offscreen()) << "no X server reached";
    Printer.PreviewTitle = "Raport dwustronicowy";
    // Xvfb has no window manager that would maximize the window.
    StorePlacement({ { "Left", 100 }, { "Top", 30 }, { "Width", 900 }, { "Height", 840 }, { "Maximized", 0 } });
    Preview([](TFmMPrinterPreviewDlg& d) {
        const char* hold = std::getenv("TAVREL_XVFB_HOLD_MS");
        Application()->ProcessMessagesFor(hold ? std::atoi(hold) : 500);
        EXPECT_TRUE(d.Showing());
        // Compares the last three characters, the total, because the pages named before it depend
        // on how many are in view.
        EXPECT_EQ(d.PanPage->Caption().substr(d.PanPage->Caption().size() - 3), "/ 2");
    });
}

// Clicks on the tool buttons, the zoom label and the status bar leave the focus in the page, so
// the preview's keys go on working after them.
TEST_F(TPreviewDlgTest, ToolClicksLeaveTheKeysWithThePage)
{
    Preview([](TFmMPrinterPreviewDlg& d) {
        TMPrintPreview* p = d.Preview();
        p->SetZoom(100);
        SimulateMouse(d.SbNextPage, umClick, mbLeft, 10, 10);
        EXPECT_EQ(d.PanPage->Caption(), "2 / 2");
        SimulateKey(p, VK_PRIOR);
        EXPECT_EQ(d.PanPage->Caption(), "1 / 2") << "PgUp after a click on a tool button";
        SimulateMouse(d.LblZoom, umClick, mbLeft, 2, 2);
        SimulateMouse(d.StatBar, umClick, mbLeft, d.StatBar->Width() - 3, 5);
        SimulateKey(p, VK_ADD);
        EXPECT_EQ(p->Zoom(), 125) << "+ after a click on the zoom label and the status bar";
        SimulateMouse(d.SbPageWidth, umClick, mbLeft, 10, 10);
        // Checked on its own, since the keys above are sent straight to the preview.
        EXPECT_TRUE(p->Focused());
        SimulateKey(p, VK_ESCAPE);
        EXPECT_EQ(d.ModalResult(), mrCancel);
    });
}

// Opening the preview asks for the printers and sizes the pages more than once: over a stalled
// spooler (a scheduler of the test's own, stopped and resumed afterwards, the limit 2 s) the window
// comes after one wait, the user told why once, the pages sized for no printer.
TEST_F(TStalledSpooler, PreviewOpensAfterOneWait)
{
    // This fixture is not that of the other tests, so the printer, the report and the build
    // handler are set up here.
    TMPrinter printer(nullptr);
    AskNoPageRange(printer);
    TGraphicReport report;
    printer.OnBuildDoc = [&](TMPrinter*, TMPrintDocument* doc) { report.Build(doc, 1); };
    // The spooler stops before the clock starts, so the time measured is that of opening the
    // preview alone.
    Stall();
    const auto start = std::chrono::steady_clock::now();
    double shownAfter = -1;
    SetModalFormHook([&](TCustomForm& form) {
        // Taken inside the hook, at the moment when the dialog is up.
        shownAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        form.SetModalResult(mrCancel);
    });
    printer.ModalPreview();
    SetModalFormHook(nullptr);
    EXPECT_FALSE(Resume()) << "the preview waited for the whole stall";
    // Still -1 if the dialog never came. With a limit of 2 s one wait takes about 3 s and two
    // about 6 s, so the bound of 2 * 2 + 1.5 = 5.5 s lets one through and not two.
    ASSERT_GE(shownAfter, 0);
    // One request given up (the limit and about a second), not one for each question.
    EXPECT_LT(shownAfter, 2 * kTestSpoolerTimeout + 1.5);
    ASSERT_EQ(Shown.Texts.size(), 1u);
    // The Polish words mean "is not responding".
    EXPECT_NE(Shown.Texts[0].find("nie odpowiada"), std::string::npos) << Shown.Texts[0];
    EXPECT_EQ(printer.GraphicDoc()->PageWidth(), 2000);
    EXPECT_EQ(printer.GraphicDoc()->PageHeight(), 2870);
}
