// Windows driven by real X input: runs only with TAVREL_XVFB_INPUT=1 under an X server, see
// scripts/xvfb-real-input.sh. Keys and clicks come from xdotool through the X server, the way a
// user's do, and each case checks what they did.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QPointer>

#include "lib/controls/MAdvFilt.h"
#include "lib/grid/Ucstgrid.h"
#include "lib/grid/Uminedit.h"
#include "lib/print/Fmprevdg.h"
#include "lib/print/MPPrev.h"
#include "lib/print/MPrinter.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiButtons.h"
#include "platform/ui/UiColorFontDialogs.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiFileDialogs.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiScreen.h"
#include "tests/ProcessorTime.h"
#include "tests/XvfbInput.h"
#include "tests/lib/print/MPDesignFixture.h"
#include "tests/lib/print/MPrinterDriverFixture.h"
#include "tests/lib/print/MPrinterTextFixture.h"
#include "tests/platform/ui/UiFakePrinter.h"
// The keyboard extension's header names a member `explicit`, which C++ reserves.
#define explicit explicit_member
#include <xcb/xkb.h>
#undef explicit

extern char** environ;

/// TAVREL_NO_DETECTABLE_REPEAT=1: the program's request for detectable auto-repeat asks the X
/// server to clear the flag instead (the program's calls reach this one, see tests/CMakeLists.txt),
/// so the server's answer refuses it, as a server without it answers, and the server reports each
/// repeat of a held key as a release and a press with one time.
bool DetectableRepeatRefused()
{
    const char* v = std::getenv("TAVREL_NO_DETECTABLE_REPEAT");
    return v && std::string(v) == "1";
}
extern "C" xcb_xkb_per_client_flags_cookie_t __real_xcb_xkb_per_client_flags(
    xcb_connection_t*, xcb_xkb_device_spec_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
extern "C" xcb_xkb_per_client_flags_cookie_t __wrap_xcb_xkb_per_client_flags(xcb_connection_t* c,
    xcb_xkb_device_spec_t device, uint32_t change, uint32_t value, uint32_t ctrls, uint32_t autoCtrls,
    uint32_t autoValues)
{
    if (DetectableRepeatRefused())
        value &= ~uint32_t(XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT);
    return __real_xcb_xkb_per_client_flags(c, device, change, value, ctrls, autoCtrls, autoValues);
}

namespace {

/// Shows `form` modally and runs `body` in it once the window has the activation; a guard ends
/// the modal loop after `guardMs` whatever happens, answering mrAbort.
template <class Body> TModalResult RunModal(TCustomForm& form, Body body, unsigned guardMs = 10000)
{
    auto* guard = new TTimer(&form);
    guard->SetInterval(guardMs);
    guard->OnTimer = [&form](TObject*) { form.SetModalResult(mrAbort); };
    SetModalFormHook([&](TCustomForm& shown) {
        SetModalFormHook(nullptr);
        EXPECT_TRUE(WaitFor([&] { return shown.Active(); })) << "the window never became active";
        body();
    });
    const TModalResult r = form.ShowModal();
    SetModalFormHook(nullptr);
    return r;
}

/// An OK button (the default) and a cancel button along the form's bottom.
void AddDialogButtons(TForm& form)
{
    for (TModalResult m : {mrOk, mrCancel}) {
        auto* b = new TButton(&form);
        b->SetParent(&form);
        b->SetBounds(m == mrOk ? 10 : 100, 60, 80, 28);
        b->SetCaption(m == mrOk ? "OK" : "Anuluj");
        b->SetDefault(m == mrOk);
        b->SetCancel(m == mrCancel);
        b->SetModalResult(m);
    }
}

void Click(TControl* c, int x, int y)
{
    const TPoint p = c->ClientToScreen(TPoint(x, y));
    Xdotool({"mousemove", "--sync", std::to_string(p.X), std::to_string(p.Y)});
    Xdotool({"click", "1"});
}

/// Shows `form` with `caption` at the given bounds; true once it is the active window.
bool ShowActive(TForm& form, const char* caption, int x, int y, int width, int height)
{
    form.SetCaption(caption);
    form.SetBounds(x, y, width, height);
    form.Show();
    return WaitFor([&] { return form.Active(); });
}

/// An edit of `width` pixels on `form` at `x`, `y`.
TEdit* AddEdit(TForm& form, int x, int y, int width)
{
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(x, y, width, 24);
    return edit;
}

/// A grid of two 100-pixel columns and `rows` 20-pixel rows in the upper left 280 x 150 pixels
/// of `form`, every cell of `style`.
TMCustomGrid* AddGrid(TForm& form, int rows, TMEditStyle style, bool allow)
{
    auto* g = new TMCustomGrid(static_cast<TComponent*>(&form));
    g->SetParent(&form);
    g->SetBounds(0, 0, 280, 150);
    g->SetCols(2);
    g->SetRows(rows);
    g->SetDefaultColWidth(100);
    g->SetRowHeight(20);
    g->OnGetEditStyle = [style, allow](TObject*, int, int, TMEditStyle& s, bool& a) {
        s = style;
        a = allow;
    };
    return g;
}

} // namespace

// A click on an item of a grid editor's drop-down list in a modal window picks that item.
TEST(RealInput, ClickPicksFromADropListInAModalWindow)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    form.SetBounds(100, 100, 320, 200);
    TMCustomGrid* g = AddGrid(form, 4, mesDrop, false);
    g->OnGetDropList = [](TObject*, int, int, TStrings* s, int& rows) {
        for (const char* i : {"jeden", "dwa", "trzy"})
            s->Add(i);
        rows = 7;
    };
    std::vector<AnsiString> picks;
    g->OnAcceptText = [&](TObject*, int, int, const AnsiString& v, int) { picks.push_back(v); };
    const TModalResult r = RunModal(form, [&] {
        g->SetFocus();
        g->SetEditorMode(true);
        auto* ed = dynamic_cast<TMInplaceEdit*>(g->InplaceEditor());
        ASSERT_NE(ed, nullptr);
        ed->DropDown();
        ASSERT_TRUE(WaitFor([&] { return ed->ListVisible(); }));
        TMPopupListbox* list = ed->PickList();
        Application()->ProcessMessagesFor(100);
        Click(list, 10, 2 + 2 * list->ItemHeight() + list->ItemHeight() / 2);
        EXPECT_TRUE(WaitFor([&] { return !picks.empty(); })) << "the click picked nothing";
        form.SetModalResult(mrOk);
    });
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(picks, std::vector<AnsiString>{"trzy"});
}

// Enter in an edit presses the default button, Esc the cancel button.
TEST(RealInput, EnterAndEscFromAnEditPressTheDialogButtons)
{
    SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* key;
        TModalResult result;
    };
    for (const Case& c : {Case{"Return", mrOk}, Case{"Escape", mrCancel}}) {
        SCOPED_TRACE(c.key);
        TForm form(nullptr);
        form.SetBounds(120, 120, 300, 140);
        auto* edit = AddEdit(form, 10, 10, 200);
        AddDialogButtons(form);
        const TModalResult r = RunModal(form, [&] {
            edit->SetFocus();
            ASSERT_TRUE(WaitFor([&] { return edit->Focused(); }));
            Xdotool({"key", c.key});
        });
        EXPECT_EQ(r, c.result);
    }
}

// Esc in the band designer's open zoom list closes the list and leaves the designer open.
TEST_F(TDesignerTest, RealEscInTheOpenZoomListClosesOnlyTheList)
{
    SKIP_WITHOUT_DISPLAY();
    Open();
    form->SetBounds(50, 50, 700, 500);
    bool openAfterEsc = false, listClosed = false;
    const TModalResult r = RunModal(*form, [&] {
        form->PgCtrlChange(form->PgCtrl);
        form->CbZoom->SetFocus();
        ASSERT_TRUE(WaitFor([&] { return form->CbZoom->Focused(); }));
        Xdotool({"key", "F4"});
        ASSERT_TRUE(WaitFor([&] { return form->CbZoom->DroppedDown(); })) << "F4 opened no list";
        Application()->ProcessMessagesFor(100);
        Xdotool({"key", "Escape"});
        listClosed = WaitFor([&] { return !form->CbZoom->DroppedDown(); });
        Application()->ProcessMessagesFor(200);
        // Closing a modal window sets its result; the modal loop hides it once this returns.
        openAfterEsc = form->Visible() && form->ModalResult() == mrNone;
        // With nothing open, Esc closes the designer.
        Xdotool({"key", "Escape"});
        WaitFor([&] { return form->ModalResult() != mrNone; });
    });
    EXPECT_TRUE(listClosed);
    EXPECT_TRUE(openAfterEsc) << "Esc closed the designer";
    EXPECT_EQ(r, mrCancel) << "the second Esc did not close the designer";
}

// A window moved and sized through the X server answers its new bounds.
TEST(RealInput, MovedAndSizedWindowAnswersItsNewBounds)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    ASSERT_TRUE(ShowActive(form, "Tavrel - okno do przesuniecia", 100, 100, 300, 200));
    const int frameWidth = form.Width() - form.ClientWidth(), frameHeight = form.Height() - form.ClientHeight();
    const TPoint client = form.ClientToScreen(TPoint(0, 0));
    Xdotool({"search", "--sync", "--name", "okno do przesuniecia", "windowmove", "--sync", "%@", "250", "180",
             "windowsize", "--sync", "%@", "420", "260"});
    EXPECT_TRUE(WaitFor([&] { return form.ClientWidth() == 420 && form.ClientToScreen(TPoint(0, 0)).X != client.X; }));
    const TPoint moved = form.ClientToScreen(TPoint(0, 0));
    // The window went as far as its client area did.
    EXPECT_EQ(form.Left(), 100 + moved.X - client.X);
    EXPECT_EQ(form.Top(), 100 + moved.Y - client.Y);
    EXPECT_EQ(form.Width(), 420 + frameWidth);
    EXPECT_EQ(form.Height(), 260 + frameHeight);
}

namespace {

/// Where the X server shows the frame of window `id`: its client area's place less the frame
/// extents a window manager announces (none without one).
TPoint FrameOnScreen(const std::string& id)
{
    TPoint client(-1, -1);
    const std::string info = Output({"xwininfo", "-id", id});
    const size_t x = info.find("Absolute upper-left X:"), y = info.find("Absolute upper-left Y:");
    if (x == std::string::npos || y == std::string::npos ||
        std::sscanf(info.c_str() + x, "Absolute upper-left X: %d", &client.X) != 1 ||
        std::sscanf(info.c_str() + y, "Absolute upper-left Y: %d", &client.Y) != 1)
        return {-1, -1};
    int left = 0, right = 0, top = 0;
    const std::string extents = Output({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
    if (const size_t eq = extents.find("= "); eq != std::string::npos)
        std::sscanf(extents.c_str() + eq, "= %d, %d, %d", &left, &right, &top);
    return {client.X - left, client.Y - top};
}

/// The window that window `id` is transient for (WM_TRANSIENT_FOR) in decimal, as xdotool
/// names windows; "" when it has none.
std::string TransientFor(const std::string& id)
{
    const std::string out = Output({"xprop", "-id", id, "WM_TRANSIENT_FOR"});
    const size_t hash = out.find("# 0x");
    return hash == std::string::npos ? std::string() : std::to_string(std::stoul(out.substr(hash + 2), nullptr, 16));
}

} // namespace

// The designer opened and closed ten times comes back where it was each time, with or without a
// window manager that frames it: it keeps its place and stands where its bounds say.
TEST_F(TDesignerTest, RealDesignerOpenedTenTimesComesBackWhereItWas)
{
    SKIP_WITHOUT_DISPLAY();
    TMPrintProject project(nullptr);
    TMPrintBand* b = project.CreateBand();
    b->Columns()->Add();
    std::vector<TPoint> bounds, frames;
    for (int i = 0; i < 10; ++i) {
        SetModalFormHook([&](TCustomForm& f) {
            WaitFor([&] { return f.Active(); });
            Application()->ProcessMessagesFor(50);
            bounds.push_back(TPoint(f.Left(), f.Top()));
            frames.push_back(FrameOnScreen(WindowNamed("^Edycja parametr")));
            f.SetModalResult(mrOk);
        });
        project.ShowBandEditor(b);
    }
    ASSERT_EQ(frames.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("opening " + std::to_string(i + 1));
        EXPECT_EQ(bounds[i], bounds[0]);
        EXPECT_EQ(frames[i], bounds[0]) << "the window stands elsewhere than its bounds";
    }
}

// A form kept between openings, shown once on its own and then modally ten times, each time at
// the place it answered, comes back where it was.
TEST(RealInput, FormReopenedTenTimesComesBackWhereItWas)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    ASSERT_TRUE(ShowActive(form, "Tavrel - okno wielokrotne", 150, 120, 300, 200));
    form.Hide();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("opening " + std::to_string(i + 1));
        // As a user closes and opens again: the window server has seen the window go.
        Application()->ProcessMessagesFor(100);
        form.SetBounds(form.Left(), form.Top(), form.Width(), form.Height());
        TPoint frame;
        SetModalFormHook([&](TCustomForm&) {
            // Once the window manager has framed and placed the window.
            WaitFor([&] { return (frame = FrameOnScreen(WindowNamed("okno wielokrotne"))) == TPoint(150, 120); }, 1000);
            form.SetModalResult(mrOk);
        });
        form.ShowModal();
        SetModalFormHook(nullptr);
        EXPECT_EQ(form.BoundsRect().TopLeft(), TPoint(150, 120));
        EXPECT_EQ(frame, TPoint(150, 120));
    }
}

// A form centred on the screen stands where its bounds say.
TEST(RealInput, CentredFormStandsWhereItsBoundsSay)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    form.SetCaption("Tavrel - okno na srodku");
    form.SetPosition(poScreenCenter);
    form.SetBounds(0, 0, 300, 200);
    form.Show();
    ASSERT_TRUE(WaitFor([&] { return form.Active(); }));
    Application()->ProcessMessagesFor(50);
    EXPECT_EQ(form.Left(), (Screen()->WorkAreaRect().Width() - 300) / 2);
    EXPECT_EQ(FrameOnScreen(WindowNamed("okno na srodku")), TPoint(form.Left(), form.Top()));
}

// A modal window and a window owned by a form are transient for their owner's window, so that
// a window manager keeps them above it and never minimises them alone.
TEST(RealInput, ModalAndOwnedWindowsAreTransientForTheirOwner)
{
    SKIP_WITHOUT_DISPLAY();
    TForm main(nullptr);
    ASSERT_TRUE(ShowActive(main, "Tavrel - okno glowne", 100, 100, 400, 300));
    const std::string mainId = WindowNamed("okno glowne");
    ASSERT_FALSE(mainId.empty());

    auto* owned = new TForm(&main);
    ASSERT_TRUE(ShowActive(*owned, "Tavrel - okno podlegle", 150, 150, 200, 100));
    EXPECT_EQ(TransientFor(WindowNamed("okno podlegle")), mainId);
    owned->Hide();
    main.Show();
    ASSERT_TRUE(WaitFor([&] { return main.Active(); }));

    TForm dialog(nullptr);
    dialog.SetCaption("Tavrel - okno modalne");
    dialog.SetBounds(200, 200, 200, 100);
    std::string owner;
    TPoint frame;
    bool minimisedAlone = false;
    RunModal(dialog, [&] {
        Application()->ProcessMessagesFor(50);
        const std::string id = WindowNamed("okno modalne");
        owner = TransientFor(id);
        frame = FrameOnScreen(id);
        // The user minimises the dialog: its owner, which takes no input now, never stays behind.
        Xdotool({"windowminimize", id});
        Application()->ProcessMessagesFor(300);
        minimisedAlone = Minimised(id) && !Minimised(mainId);
        dialog.SetModalResult(mrOk);
    });
    EXPECT_EQ(owner, mainId);
    EXPECT_FALSE(minimisedAlone) << "the dialog went and left its blocked owner on the screen";
    EXPECT_EQ(frame, TPoint(200, 200)) << "a window manager placed the dialog elsewhere";
    EXPECT_EQ(dialog.BoundsRect().TopLeft(), TPoint(200, 200));
}

// A modal window waiting for the user takes next to no processor time.
TEST(RealInput, IdleModalWindowSleeps)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    form.SetBounds(150, 150, 200, 100);
    auto* timer = new TTimer(&form);
    timer->SetInterval(2000);
    timer->OnTimer = [&](TObject*) { form.SetModalResult(mrOk); };
    const double before = ProcessorSeconds();
    EXPECT_EQ(form.ShowModal(), mrOk);
    const double used = ProcessorSeconds() - before;
    RecordProperty("ProcessorSeconds", std::to_string(used));
    EXPECT_LT(used, 0.3) << "processor seconds in 2 s of an idle modal window";
}

// Esc and Enter in a platform dialog opened from a form with a default and a cancel button work
// the dialog; the form behind stays open, its buttons unpressed, and has the keyboard back once
// the dialog is gone: Esc then reaches its cancel button.
TEST(RealInput, KeysInAPlatformDialogStayInIt)
{
    SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* key;
        bool colour;
        bool answer;
    };
    const std::string file = testing::TempDir() + "tavrel-real-input.txt";
    for (const Case& c : {Case{"Escape", false, false}, Case{"Return", false, true}, Case{"Escape", true, false},
                          Case{"Return", true, true}}) {
        SCOPED_TRACE(std::string(c.colour ? "colour dialog, " : "save dialog, ") + c.key);
        TForm form(nullptr);
        form.SetBounds(120, 120, 300, 140);
        AddDialogButtons(form);
        bool answer = !c.answer, leftOpen = false, backToForm = false;
        TModalResult behind = mrNone;
        auto* typist = new TTimer(&form);
        typist->SetEnabled(false);
        typist->SetInterval(100);
        typist->OnTimer = [&](TObject*) {
            typist->SetEnabled(false);
            // The dialog has the activation: the key is the user's in that dialog.
            ASSERT_TRUE(WaitFor([&] { return QApplication::activeModalWidget() && !form.Active(); }));
            const QPointer<QWidget> dialog = QApplication::activeModalWidget();
            Application()->ProcessMessagesFor(200);
            Xdotool({"key", c.key});
            if (!WaitFor([&] { return !dialog || !dialog->isVisible(); })) {
                leftOpen = true;
                if (auto* d = qobject_cast<QDialog*>(dialog.data()))
                    d->reject();
            }
        };
        const TModalResult r = RunModal(form, [&] {
            typist->SetEnabled(true);
            if (c.colour) {
                answer = TColorDialog(&form).Execute();
            } else {
                TSaveDialog d(&form);
                d.SetFileName(file.c_str());
                answer = d.Execute();
            }
            Application()->ProcessMessagesFor(200);
            behind = form.ModalResult();
            backToForm = WaitFor([&] { return form.Active(); });
            Xdotool({"key", "Escape"});
            if (!WaitFor([&] { return form.ModalResult() != mrNone; }))
                form.SetModalResult(mrIgnore);
        });
        EXPECT_EQ(answer, c.answer);
        EXPECT_FALSE(leftOpen) << "the key left the dialog open";
        EXPECT_EQ(behind, mrNone) << "the key pressed a button of the form behind";
        EXPECT_TRUE(backToForm) << "the form never had the activation back";
        EXPECT_EQ(r, mrCancel) << "Esc after the dialog did not reach the form";
    }
}

/// Pages filled as a list report fills them: a table of 4 columns and 50 rows of text on each.
class TFullPageReport {
public:
    TFullPageReport() : FBand(MakeBand(4, 50))
    {
        for (int c = 0; c < 4; ++c)
            FBand->Columns()->GetColumns(c)->SetWidth(450);
        for (int r = 0; r < 50; ++r) {
            FBand->Rows()->GetRows(r)->SetHeight(50);
            for (int c = 0; c < 4; ++c) {
                TMPrintField* f = AddField(FBand.get(), c, c, r, r);
                f->SetStyle(FBand->Styles()->Add());
                f->Lines()->SetText(Format("Pozycja %d.%d", r + 1, c + 1));
            }
        }
    }
    void Build(TMPrintDocument* doc, int pages)
    {
        for (int i = 0; i < pages; ++i) {
            TRect r(100, 150, 1900, 2650);
            if (!(new TMPrintPage(doc, nullptr))->AddBandImage(FBand.get(), r, TMPrintRecordDescription(), maLeftTop, maLeftTop, true, true))
                ADD_FAILURE() << "the table did not fit its page";
        }
    }

private:
    std::unique_ptr<TMPrintBand> FBand; // outlives the documents
};

/// The preview window of a graphic report of `pages` pages on a laser printer, not shown yet;
/// with `full`, every page is a full table.
struct TReportPreview {
    TPrivateSettings Settings;
    TFakePrinterScope Scope{{{"Laser", 600, 600, 4800, 6800}}};
    TGraphicReport Report;
    TFullPageReport FullReport;
    TMPrinter Printer{nullptr};
    std::unique_ptr<TFmMPrinterPreviewDlg> Dialog;

    explicit TReportPreview(int pages, bool full = false)
    {
        AskNoPageRange(Printer);
        Printer.OnBuildDoc = [this, pages, full](TMPrinter*, TMPrintDocument* doc) {
            if (full)
                FullReport.Build(doc, pages);
            else
                Report.Build(doc, pages);
        };
        Dialog = std::make_unique<TFmMPrinterPreviewDlg>(nullptr, &Printer);
        Dialog->SetBounds(40, 40, 700, 500);
        Dialog->SetupPreview(false);
    }
};

// The X server sends the program a held key's repeats without releases (detectable auto-repeat),
// unless the test run has its answer refused (TAVREL_NO_DETECTABLE_REPEAT=1): the held keys'
// cases then run on the other path.
TEST(RealInput, DetectableAutoRepeatAsTheServerAnswers)
{
    SKIP_WITHOUT_DISPLAY();
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11 && x11->connection());
    xcb_connection_t* c = x11->connection();
    xcb_xkb_per_client_flags_reply_t* r = xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(r) << "no keyboard extension";
    const bool detectable = r->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    std::free(r);
    EXPECT_EQ(detectable, !DetectableRepeatRefused());
}

// A click on a tool button of the preview leaves the keys with the page: PgDn turns the page
// after it.
TEST(RealInput, PgDnAfterAToolButtonClickInThePreview)
{
    SKIP_WITHOUT_DISPLAY();
    TReportPreview preview(3);
    TFmMPrinterPreviewDlg& d = *preview.Dialog;
    const TModalResult r = RunModal(d, [&] {
        d.Preview()->SetZoom(100);
        ASSERT_TRUE(WaitFor([&] { return d.Preview()->Focused(); }));
        Click(d.SbNextPage, 16, 14);
        ASSERT_TRUE(WaitFor([&] { return d.PanPage->Caption() == "2 / 3"; })) << "the click turned no page";
        Xdotool({"key", "Next"});
        EXPECT_TRUE(WaitFor([&] { return d.PanPage->Caption() == "3 / 3"; })) << "PgDn after the click did nothing";
        Xdotool({"key", "Escape"});
        WaitFor([&] { return d.ModalResult() != mrNone; });
    });
    EXPECT_EQ(r, mrCancel) << "Esc after the click did not close the preview";
}

/// Shows a preview of 150 pages of text tables modally at 100 % and runs `body(view, its vertical
/// scroll bar, a page's height)` in it once the page has the keys; Esc then closes it.
template <class Body> void InTablesPreview(Body body)
{
    TReportPreview preview(150, true);
    TFmMPrinterPreviewDlg& d = *preview.Dialog;
    d.SetBounds(0, 0, 1000, 740);
    const TModalResult r = RunModal(d, [&] {
        TMPrintPreview* p = d.Preview();
        p->SetZoom(100);
        ASSERT_TRUE(WaitFor([&] { return p->Focused(); }));
        body(*p, *p->VertScrollBar(), p->CellHeight());
        Xdotool({"key", "Escape"});
        WaitFor([&] { return d.ModalResult() != mrNone; });
    }, 60000);
    EXPECT_EQ(r, mrCancel);
}

// PgDn, then PgUp, held in the preview, also on a processor shared with a busy program (the
// real-input script runs this case so too): the pages follow the key as the keyboard repeats it,
// and the repeats that come while a page is not painted yet are dropped, so the preview stops
// within a step of where it was when the key came up instead of playing the repeats queued
// meanwhile.
TEST(RealInput, HeldPgDnInThePreviewStopsWhereItIsLetGo)
{
    SKIP_WITHOUT_DISPLAY();
    InTablesPreview([](TMPrintPreview& p, TMControlScrollBar& v, int page) {
        unsigned short up = 0;
        p.OnKeyUp = [&](TObject*, unsigned short& key, TShiftState) { up = key; };
        // Holds `key` for `ms`; answers how far the view went on once the key came up.
        auto hold = [&](const char* key, unsigned short vk, int ms) {
            up = 0;
            const int start = v.Position();
            Xdotool({"keydown", key});
            Application()->ProcessMessagesFor(ms);
            const int atRelease = v.Position();
            Xdotool({"keyup", key});
            EXPECT_TRUE(WaitFor([&] { return up == vk; }, 30000)) << key << ": the key never came up";
            Application()->ProcessMessagesFor(300);
            const int stop = v.Position();
            std::printf("%s held %d ms: %d pages, at the release page %.2f, stopped at page %.2f\n", key, ms,
                std::abs(stop - start) / page, double(atRelease) / page, double(stop) / page);
            EXPECT_GE(std::abs(stop - start), 2 * page) << key << ": the keyboard did not repeat the key";
            return std::abs(stop - atRelease);
        };
        EXPECT_LE(hold("Next", VK_NEXT, 2500), page) << "the preview went on after PgDn came up";
        EXPECT_LE(hold("Prior", VK_PRIOR, 2000), page) << "the preview went on after PgUp came up";
        p.OnKeyUp = nullptr;
    });
}

// Keys pressed anew in the preview are never dropped, also on a processor shared with a busy
// program: PgDn goes a page down and Ctrl+Home back to the top, three PgDn typed fast turn three
// pages, twenty sent at once twenty more and five PgUp then five back.
TEST(RealInput, PgDnPressedAnewInThePreviewTurnsAPageEach)
{
    SKIP_WITHOUT_DISPLAY();
    InTablesPreview([](TMPrintPreview&, TMControlScrollBar& v, int page) {
        Xdotool({"key", "Next"});
        ASSERT_TRUE(WaitFor([&] { return v.Position() == page; }, 30000)) << "PgDn did nothing";
        Xdotool({"key", "ctrl+Home"});
        EXPECT_TRUE(WaitFor([&] { return v.Position() == 0; }, 30000)) << "Ctrl+Home did nothing";
        Xdotool({"key", "--delay", "30", "Next", "Next", "Next"});
        EXPECT_TRUE(WaitFor([&] { return v.Position() == 3 * page; }, 30000))
            << "three PgDn typed fast turned " << double(v.Position()) / page << " pages";
        // With no delay a release and the next press often share one millisecond of the server's
        // clock, as a burst of keys after a remote desktop's stall or from a macro keyboard does:
        // each is a key pressed anew all the same.
        std::vector<std::string> twenty{"key", "--delay", "0"};
        twenty.insert(twenty.end(), 20, "Next");
        Xdotool(twenty);
        WaitFor([&] { return v.Position() >= 23 * page; }, 30000);
        Application()->ProcessMessagesFor(300);
        EXPECT_EQ(v.Position(), 23 * page)
            << "twenty PgDn sent at once turned " << double(v.Position()) / page - 3 << " pages";
        const int before = v.Position();
        Xdotool({"key", "--delay", "0", "Prior", "Prior", "Prior", "Prior", "Prior"});
        WaitFor([&] { return v.Position() <= before - 5 * page; }, 30000);
        Application()->ProcessMessagesFor(300);
        EXPECT_EQ(v.Position(), before - 5 * page)
            << "five PgUp sent at once turned " << double(before - v.Position()) / page << " pages back";
    });
}

// Keys typed into a grid reach its cells: F2 keeps the text and types after it, a digit starts a
// new text, and a click below the rows leaves the keyboard with the open editor.
TEST(RealInput, KeysTypedInAGridReachItsCells)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    form.SetBounds(120, 120, 320, 200);
    TMCustomGrid* g = AddGrid(form, 3, mesEdit, true);
    g->OnGetText = [](TObject*, int c, int r, AnsiString& t) { t = c + r == 0 ? "old" : "c"; };
    std::vector<AnsiString> stored;
    g->OnAcceptText = [&](TObject*, int, int, const AnsiString& v, int) { stored.push_back(v); };
    const TModalResult r = RunModal(form, [&] {
        g->SetFocus();
        Xdotool({"key", "F2"});
        Xdotool({"type", "5"});
        Xdotool({"key", "Return"});
        ASSERT_TRUE(WaitFor([&] { return stored.size() == 1; })) << "F2 and 5 stored nothing";
        Xdotool({"type", "7"});
        Xdotool({"key", "Return"});
        ASSERT_TRUE(WaitFor([&] { return stored.size() == 2; })) << "a typed 7 stored nothing";
        Xdotool({"key", "F2"});
        ASSERT_TRUE(WaitFor([&] { return g->EditorMode(); }));
        Click(g, 50, 130);
        Xdotool({"type", "9"});
        Xdotool({"key", "Return"});
        EXPECT_TRUE(WaitFor([&] { return stored.size() == 3; })) << "9 after the click below the rows was lost";
        form.SetModalResult(mrOk);
    });
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(stored, (std::vector<AnsiString>{"old5", "7", "c9"}));
}

// The delete confirmation of the designer shows its whole caption, and a real Enter answers it.
TEST(RealInput, MessageBoxHasRoomForItsCaption)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    form.SetBounds(150, 150, 300, 120);
    int width = 0, captionWidth = 0;
    bool leftOpen = false;
    auto* typist = new TTimer(&form);
    typist->SetInterval(100);
    typist->OnTimer = [&](TObject*) {
        typist->SetEnabled(false);
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeModalWidget() && !form.Active(); }));
        const QPointer<QWidget> box = QApplication::activeModalWidget();
        if (!box)
            return;
        QFont bold = box->font();
        bold.setBold(true);
        width = box->width();
        captionWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
        Application()->ProcessMessagesFor(200);
        Xdotool({"key", "Return"});
        if (!WaitFor([&] { return !box || !box->isVisible(); })) {
            leftOpen = true;
            if (auto* d = qobject_cast<QDialog*>(box.data()))
                d->reject();
        }
    };
    int answer = 0;
    RunModal(form, [&] {
        answer = Application()->MessageBox("Potwierdź usunięcie", "Usuwanie obiektu", MB_YESNO | MB_ICONQUESTION);
        form.SetModalResult(mrOk);
    });
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(answer, IDYES);
    // The title bar holds the caption in a bold face beside its icon and buttons.
    EXPECT_GE(width, captionWidth + 100) << "caption " << captionWidth << " px";
}

// A letter held 1.5 s reaches the form as the keyboard repeats it, with one key-up when it is let
// go; the edit has one letter for each key-down.
TEST(RealInput, HeldKeyIsManyKeyDownsAndOneKeyUp)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    form.SetBounds(140, 140, 300, 120);
    auto* edit = AddEdit(form, 10, 10, 280);
    form.SetKeyPreview(true);
    int downs = 0, ups = 0;
    form.OnKeyDown = [&](TObject*, unsigned short& key, TShiftState) { downs += key == 'A'; };
    form.OnKeyUp = [&](TObject*, unsigned short& key, TShiftState) { ups += key == 'A'; };
    form.Show();
    ASSERT_TRUE(WaitFor([&] { return form.Active(); }));
    edit->SetFocus();
    Application()->ProcessMessagesFor(100);
    Xdotool({"keydown", "a"});
    Application()->ProcessMessagesFor(1500);
    Xdotool({"keyup", "a"});
    WaitFor([&] { return ups > 0; });
    Application()->ProcessMessagesFor(300);
    std::printf("held 1.5 s: %d key-downs, %d key-ups\n", downs, ups);
    EXPECT_GT(downs, 10) << "the keyboard did not repeat the key";
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(int(edit->Text().size()), downs);
}

// Right held with Shift pressed during the hold (the server goes on repeating Right) comes up
// once, with the server's repeat delay and with a user's delay of 100 ms.
TEST(RealInput, HeldArrowWithShiftPressedDuringTheHoldComesUpOnce)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    auto* edit = AddEdit(form, 10, 10, 280);
    edit->SetText("0123456789012345678901234567890123456789");
    form.SetKeyPreview(true);
    int downs = 0, ups = 0, shiftUps = 0;
    form.OnKeyDown = [&](TObject*, unsigned short& key, TShiftState) { downs += key == VK_RIGHT; };
    form.OnKeyUp = [&](TObject*, unsigned short& key, TShiftState) {
        ups += key == VK_RIGHT;
        shiftUps += key == VK_SHIFT;
    };
    ASSERT_TRUE(ShowActive(form, "Strzałka", 140, 140, 300, 120));
    edit->SetFocus();
    for (const char* rate : {"", "100 30"}) {
        SCOPED_TRACE(*rate ? rate : "the server's delay");
        ASSERT_EQ(std::system((std::string("xset r rate ") + rate).c_str()), 0) << "no xset";
        downs = ups = shiftUps = 0;
        Application()->ProcessMessagesFor(100);
        Xdotool({"keydown", "Right"});
        Application()->ProcessMessagesFor(900);
        Xdotool({"keydown", "Shift_L"});
        Application()->ProcessMessagesFor(600);
        Xdotool({"keyup", "Right"});
        Application()->ProcessMessagesFor(100);
        Xdotool({"keyup", "Shift_L"});
        WaitFor([&] { return shiftUps > 0; });
        Application()->ProcessMessagesFor(300);
        std::printf("Right held 1.5 s, Shift from 0.9 s (%s): %d key-downs, %d key-ups, Shift %d key-ups\n",
                    *rate ? rate : "660 25", downs, ups, shiftUps);
        EXPECT_GT(downs, 10) << "the keyboard did not repeat the key";
        EXPECT_EQ(ups, 1);
        EXPECT_EQ(shiftUps, 1);
    }
    std::system("xset r rate");
}

namespace {

/// The keyboard's layout while it lives: `layout` (setxkbmap's name), then the US one Xvfb starts
/// with.
struct TKeyboardLayout {
    explicit TKeyboardLayout(const char* layout)
    {
        ok = std::system((std::string("setxkbmap ") + layout).c_str()) == 0;
    }
    ~TKeyboardLayout() { std::system("setxkbmap us"); }
    bool ok = false;
};

/// xdotool's commands that type `text` (UTF-8) on the Polish keyboard as a fast typist does: each
/// key let go after the next one goes down, and AltGr let go before its letter.
std::vector<std::string> PolishTyping(const std::string& text)
{
    static const std::pair<const char*, const char*> altGr[] = {
        {"ą", "a"}, {"ć", "c"}, {"ę", "e"}, {"ł", "l"}, {"ń", "n"}, {"ó", "o"}, {"ś", "s"}, {"ź", "x"}, {"ż", "z"}};
    std::vector<std::string> args;
    std::string last;
    for (size_t i = 0; i < text.size();) {
        std::string key = text.substr(i, 1) == " " ? "space" : text.substr(i, 1);
        size_t len = 1;
        bool level3 = false;
        for (const auto& [letter, base] : altGr)
            if (text.compare(i, std::strlen(letter), letter) == 0) {
                key = base;
                len = std::strlen(letter);
                level3 = true;
            }
        i += len;
        if (level3)
            args.insert(args.end(), {"keydown", "ISO_Level3_Shift"});
        args.insert(args.end(), {"keydown", key});
        if (!last.empty())
            args.insert(args.end(), {"keyup", last});
        if (level3)
            args.insert(args.end(), {"keyup", "ISO_Level3_Shift"});
        last = key;
    }
    args.insert(args.end(), {"keyup", last});
    return args;
}

constexpr const char* kPolishText = "zażółć gęślą jaźń";

} // namespace

// Polish letters typed fast with AltGr, let go before its letter: each key a form hears comes up
// once, after it went down, as the same virtual key; an AltGr letter goes down as its key's
// letter; an edit and a grid cell get each character once.
TEST(RealInput, PolishTypingComesUpAsItWentDown)
{
    SKIP_WITHOUT_DISPLAY();
    const TKeyboardLayout polish("pl");
    ASSERT_TRUE(polish.ok) << "no setxkbmap";
    TForm form(nullptr);
    auto* edit = AddEdit(form, 10, 160, 280);
    TMCustomGrid* g = AddGrid(form, 3, mesEdit, true);
    g->OnGetText = [](TObject*, int, int, AnsiString& t) { t = ""; };
    std::vector<AnsiString> stored;
    g->OnAcceptText = [&](TObject*, int, int, const AnsiString& v, int) { stored.push_back(v); };
    form.SetKeyPreview(true);
    std::string downs, unpaired;
    std::multiset<unsigned short> held;
    form.OnKeyDown = [&](TObject*, unsigned short& key, TShiftState) {
        downs += char(key);
        held.insert(key);
    };
    form.OnKeyUp = [&](TObject*, unsigned short& key, TShiftState) {
        const auto it = held.find(key);
        if (it == held.end())
            unpaired += char(key);
        else
            held.erase(it);
    };
    ASSERT_TRUE(ShowActive(form, "Polskie litery", 140, 140, 300, 200));
    edit->SetFocus();
    Application()->ProcessMessagesFor(100);
    Xdotool(PolishTyping(kPolishText));
    WaitFor([&] { return edit->Text() == kPolishText && held.empty(); });
    Application()->ProcessMessagesFor(300);
    std::printf("edit: %zu key-downs, %zu still down, key-ups without a key-down: \"%s\"\n", downs.size(),
                held.size(), unpaired.c_str());
    EXPECT_EQ(downs, "ZAZOLC GESLA JAXN");
    EXPECT_EQ(unpaired, "");
    EXPECT_TRUE(held.empty()) << held.size() << " keys never came up";
    EXPECT_EQ(edit->Text(), kPolishText);

    g->SetFocus();
    Application()->ProcessMessagesFor(100);
    Xdotool(PolishTyping(kPolishText));
    Xdotool({"key", "Return"});
    EXPECT_TRUE(WaitFor([&] { return !stored.empty(); })) << "the grid stored nothing";
    EXPECT_EQ(stored, std::vector<AnsiString>{kPolishText});
}

// Clicks on filter chips leave the keyboard in the user's edit; an editor opened by a click gives
// it back there on Enter.
TEST(RealInput, FilterChipClicksLeaveTheFocusInTheEdit)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    form.SetBounds(140, 140, 400, 160);
    auto* edit = AddEdit(form, 10, 100, 150);
    auto* panel = new TMAdvFilterPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(10, 10, 380, 80);
    std::vector<AnsiString> clicked;
    panel->OnFilterButtonClick = [&](TMAdvFilterPanel*, TMFilterButton* b) { clicked.push_back(b->Caption()); };
    for (const char* c : {"Grupa", "Kod"}) {
        TMFilterButton* b = panel->Buttons()->Add();
        b->SetCaption(c);
        b->SetText("abc");
        b->SetEditable(std::string(c) == "Kod");
    }
    panel->CalcAutoRange();
    form.Show();
    ASSERT_TRUE(WaitFor([&] { return form.Active(); }));
    edit->SetFocus();
    Application()->ProcessMessagesFor(100);
    auto clickChip = [&](int i) {
        TRect r = panel->Buttons()->GetButtons(i)->BtnRect();
        panel->TotalRect2ClientRect(r);
        Click(panel, r.Left + 4, (r.Top + r.Bottom) / 2);
    };
    clickChip(0);
    ASSERT_TRUE(WaitFor([&] { return !clicked.empty(); }));
    Application()->ProcessMessagesFor(200);
    EXPECT_TRUE(edit->Focused()) << "a chip";
    Click(panel, 370, 70);
    Application()->ProcessMessagesFor(200);
    EXPECT_TRUE(edit->Focused()) << "the empty panel";
    clickChip(1);
    ASSERT_TRUE(WaitFor([&] { return panel->FilterEdit() && panel->FilterEdit()->Focused(); }));
    Xdotool({"key", "Return"});
    EXPECT_TRUE(WaitFor([&] { return !panel->FilterEdit() && edit->Focused(); }));
}

// After the colour dialog or the lines editor, opened from the designer's property sheet and
// closed with Esc, the keys are the sheet's again: Down goes to the next property, not to another
// object in the item list.
TEST_F(TDesignerTest, RealDownAfterADialogGoesToTheNextProperty)
{
    SKIP_WITHOUT_DISPLAY();
    AddField(band.get(), 0, 0, 0, 0);
    AddField(band.get(), 1, 1, 0, 0);
    Open();
    form->SetBounds(50, 50, 700, 500);
    TMTextGrid* g = form->GrProperties;
    bool dialogClosed = true;
    // Esc, once a window other than the designer has the keyboard.
    auto* typist = new TTimer(form.get());
    typist->SetEnabled(false);
    typist->SetInterval(100);
    typist->OnTimer = [&](TObject*) {
        typist->SetEnabled(false);
        if (!WaitFor([&] { return QApplication::activeModalWidget() && !form->Active(); }))
            return;
        const QPointer<QWidget> dialog = QApplication::activeModalWidget();
        Application()->ProcessMessagesFor(200);
        Xdotool({"key", "Escape"});
        dialogClosed = WaitFor([&] { return !dialog || !dialog->isVisible(); });
    };
    struct Case {
        const char* name;
        TMPrintBandEditorProp prop;
    };
    std::vector<std::string> wrong;
    RunModal(*form, [&] {
        for (const Case& c : {Case{"colour dialog", bepFieldFrameColor}, Case{"lines editor", bepFieldLines}}) {
            int row = 0;
            while (row < g->Rows() && form->PropRowToProperty(row) != c.prop)
                ++row;
            g->SetFocus();
            g->SetSelRow(row);
            WaitFor([&] { return g->Focused() || g->EditorMode(); });
            TPersistent* item = form->CurrItem();
            typist->SetEnabled(true);
            Xdotool({"key", "ctrl+Return"});
            WaitFor([&] { return !typist->Enabled() && form->Active(); });
            Application()->ProcessMessagesFor(200);
            Xdotool({"key", "Down"});
            if (!WaitFor([&] { return g->GetSelRow() == row + 1; }, 1000) || form->CurrItem() != item)
                wrong.push_back(c.name);
        }
        form->SetModalResult(mrOk);
    });
    EXPECT_TRUE(dialogClosed) << "Esc left a dialog open";
    EXPECT_EQ(wrong, std::vector<std::string>{}) << "Down did not go to the next property after these";
}

// A shown owned form stays with its owner's window when the hidden owner's window is made anew
// (its type changed): the window manager is told of the new window.
TEST(RealInput, OwnedFormFollowsItsOwnersNewWindow)
{
    SKIP_WITHOUT_DISPLAY();
    TForm main(nullptr);
    ASSERT_TRUE(ShowActive(main, "Tavrel - wlasciciel", 100, 100, 400, 300));
    auto* owned = new TForm(&main);
    ASSERT_TRUE(ShowActive(*owned, "Tavrel - okno wlasciciela", 150, 150, 200, 100));
    const std::string ownedId = WindowNamed("okno wlasciciela");
    main.Hide();
    Application()->ProcessMessagesFor(100);
    main.SetBorderStyle(bsToolWindow);
    main.Show();
    Application()->ProcessMessagesFor(200);
    const std::string mainId = WindowNamed("^Tavrel - wlasciciel$");
    ASSERT_FALSE(mainId.empty());
    EXPECT_EQ(TransientFor(ownedId), mainId);
}

// --- owned windows and the activation around modal windows ----------------------------------------

// An owner shown modally while a form it owns is active stays with its own owner, never with that
// form (each would be transient for the other, and Qt would hang over a dialog opened then); the
// form it owns stays with it. The keys go to the modal owner; a click on the window it stays with,
// which it blocks, brings them back there, and so does a click on the form it owns, shown before
// the loop began; a message box opened from the modal owner answers Enter. Once the loop ends, the
// form it owns takes the keys after a click.
TEST(RealInput, ModalOwnerIsNeverTransientForAFormItOwns)
{
    SKIP_WITHOUT_DISPLAY();
    TForm opener(nullptr);
    TEdit* openerEdit = AddEdit(opener, 10, 10, 200);
    ASSERT_TRUE(ShowActive(opener, "Tavrel - otwierajacy", 60, 60, 300, 200));
    auto* owner = new TForm(&opener);
    TEdit* ownerEdit = AddEdit(*owner, 10, 10, 200);
    ASSERT_TRUE(ShowActive(*owner, "Tavrel - wlasciciel modalny", 420, 60, 300, 200));
    auto* owned = new TForm(owner);
    TEdit* ownedEdit = AddEdit(*owned, 10, 10, 200);
    ASSERT_TRUE(ShowActive(*owned, "Tavrel - podlegly modalnemu", 420, 360, 300, 150));
    ownedEdit->SetFocus();
    const std::string openerId = WindowNamed("otwierajacy"), ownedId = WindowNamed("podlegly modalnemu");
    ASSERT_FALSE(openerId.empty());
    ASSERT_FALSE(ownedId.empty());
    owner->Hide();
    Application()->ProcessMessagesFor(100);

    std::string ownerId, ownerLink, ownedLink;
    int answer = 0;
    auto* typist = new TTimer(owner);
    typist->SetEnabled(false);
    typist->SetInterval(100);
    typist->OnTimer = [&](TObject*) {
        typist->SetEnabled(false);
        if (!WaitFor([&] { return QApplication::activeModalWidget() && !owner->Active(); }))
            return;
        Application()->ProcessMessagesFor(200);
        Xdotool({"key", "Return"});
    };
    RunModal(*owner, [&] {
        Application()->ProcessMessagesFor(100);
        ownerId = WindowNamed("wlasciciel modalny");
        ownerLink = TransientFor(ownerId);
        ownedLink = TransientFor(ownedId);
        if (ownerLink == ownedId) {
            owner->SetModalResult(mrAbort); // a dialog over the loop would hang
            return;
        }
        ownerEdit->SetFocus();
        Xdotool({"type", "a"});
        WaitFor([&] { return ownerEdit->Text() == "a"; });
        Click(openerEdit, 5, 5);
        // The click may give the blocked window the keyboard for a moment, until Qt hands it on.
        Application()->ProcessMessagesFor(200);
        WaitFor([&] { return owner->Active() && Output(std::vector<std::string>{"xdotool", "getwindowfocus"}) == ownerId + "\n"; });
        Xdotool({"type", "b"});
        WaitFor([&] { return ownerEdit->Text() == "ab"; });
        Click(ownedEdit, 5, 5);
        Application()->ProcessMessagesFor(200);
        WaitFor([&] { return owner->Active() && Output(std::vector<std::string>{"xdotool", "getwindowfocus"}) == ownerId + "\n"; });
        Xdotool({"type", "c"});
        WaitFor([&] { return ownerEdit->Text() == "abc"; });
        typist->SetEnabled(true);
        answer = Application()->MessageBox("Zapisać zmiany?", "Tavrel", MB_YESNO | MB_ICONQUESTION);
        owner->SetModalResult(mrOk);
    });
    EXPECT_EQ(ownerLink, openerId) << "the modal owner is transient for " << (ownerLink == ownedId ? "the form it owns" : ownerLink);
    EXPECT_EQ(ownedLink, ownerId);
    EXPECT_EQ(ownerEdit->Text(), "abc") << "the keys did not go to the modal owner";
    EXPECT_EQ(openerEdit->Text(), "") << "the blocked window heard keys";
    EXPECT_EQ(ownedEdit->Text(), "") << "the form it owns, shown before the loop, heard keys during it";
    EXPECT_EQ(answer, IDYES);
    Click(ownedEdit, 20, 8); // elsewhere: xdotool waits long for a pointer that does not move
    WaitFor([&] { return owned->Active(); });
    Application()->ProcessMessagesFor(100);
    Xdotool({"type", "d"});
    EXPECT_TRUE(WaitFor([&] { return ownedEdit->Text() == "d"; })) << "the form it owns takes no keys after the loop";
}

namespace {

/// Another program on the display: xev in a window of its own, writing every key it hears to a
/// file (line-buffered through stdbuf, so each shows at once). Ended when it goes.
struct TOtherProgram {
    std::string log = testing::TempDir() + "tavrel-other-program.txt";
    pid_t pid = 0;

    TOtherProgram()
    {
        std::vector<std::string> args{"stdbuf", "-oL", "xev", "-event", "keyboard", "-geometry", "240x160+700+500"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TOtherProgram()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    /// Its window's id as xdotool names it, once it shows ("" when it never does).
    std::string Window() const
    {
        std::string id;
        for (int i = 0; i < 50 && (id = WindowNamed("^Event Tester$")).empty(); ++i)
            usleep(100 * 1000);
        return id;
    }
    /// True once it has heard a key press.
    bool HeardAKey() const
    {
        std::ifstream in(log);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return text.find("KeyPress event") != std::string::npos;
    }
};

} // namespace

// A modal window that ends by itself (a timer) while the user works in another program leaves the
// keyboard there: the user's next key goes to that program, not to the window behind the modal.
TEST(RealInput, ModalEndingByItselfLeavesTheKeyboardInAnotherProgram)
{
    SKIP_WITHOUT_DISPLAY();
    TOtherProgram other;
    ASSERT_GT(other.pid, 0) << "xev did not start";
    const std::string otherId = other.Window();
    ASSERT_FALSE(otherId.empty()) << "xev's window never showed";
    TForm form(nullptr);
    TEdit* edit = AddEdit(form, 10, 10, 200);
    ASSERT_TRUE(ShowActive(form, "Tavrel - pod modalnym", 60, 60, 300, 200));
    edit->SetFocus();
    TForm dialog(nullptr);
    dialog.SetCaption("Tavrel - modalny z zegarem");
    dialog.SetBounds(120, 120, 200, 100);
    auto* timer = new TTimer(&dialog);
    timer->SetEnabled(false);
    timer->SetInterval(500);
    timer->OnTimer = [&](TObject*) { dialog.SetModalResult(mrOk); };
    bool away = false;
    RunModal(dialog, [&] {
        // The user clicks the other program's window (without a window manager nothing gives it
        // the keyboard for a click: it is given outright).
        const TPoint at = FrameOnScreen(otherId);
        Xdotool({"mousemove", "--sync", std::to_string(at.X + 120), std::to_string(at.Y + 100)});
        Xdotool({"click", "1"});
        Xdotool({"windowfocus", "--sync", otherId});
        away = WaitFor([] { return QApplication::activeWindow() == nullptr; });
        timer->SetEnabled(true);
    });
    // Whatever the window behind asks of the window system once the modal has gone is answered.
    Application()->ProcessMessagesFor(500);
    Xdotool({"type", "x"});
    const bool heard = WaitFor([&] { return other.HeardAKey(); }, 2000);
    Application()->ProcessMessagesFor(200);
    EXPECT_TRUE(away) << "the program never heard that the user went to another program";
    EXPECT_TRUE(heard) << "the other program lost the keyboard";
    EXPECT_EQ(edit->Text(), "") << "the window behind the modal took the user's key";
    EXPECT_FALSE(form.Active());
}

// A modal window whose close handler fails leaves the screen all the same: Esc in it sends the
// error to the application, the window goes, and the window it was opened from takes a click and
// the keys again.
TEST(RealInput, ModalWindowWhoseCloseFailsLeavesTheScreen)
{
    SKIP_WITHOUT_DISPLAY();
    std::vector<AnsiString> errors;
    Application()->OnException = [&](TObject*, Exception* e) { errors.push_back(e->Message); };
    TForm form(nullptr);
    TEdit* edit = AddEdit(form, 10, 10, 200);
    auto* open = new TButton(&form);
    open->SetParent(&form);
    open->SetBounds(10, 60, 120, 28);
    open->SetCaption("Otwórz");
    TForm dialog(nullptr);
    dialog.SetCaption("Tavrel - zamkniecie z bledem");
    dialog.SetBounds(420, 120, 300, 140);
    TEdit* dialogEdit = AddEdit(dialog, 10, 10, 200);
    AddDialogButtons(dialog);
    dialog.OnCloseQuery = [](TObject*, bool&) { throw Exception("Nie można zamknąć okna"); };
    open->OnClick = [&](TObject*) {
        SetModalFormHook([&](TCustomForm& shown) {
            SetModalFormHook(nullptr);
            EXPECT_TRUE(WaitFor([&] { return shown.Active(); })) << "the modal window never became active";
            dialogEdit->SetFocus();
            Xdotool({"key", "Escape"});
        });
        dialog.ShowModal();
    };
    ASSERT_TRUE(ShowActive(form, "Tavrel - otwiera modalny z bledem", 60, 60, 300, 200));
    Click(open, 20, 10);
    EXPECT_TRUE(WaitFor([&] { return !errors.empty(); })) << "Esc never reached the close handler";
    SetModalFormHook(nullptr);
    EXPECT_EQ(errors, std::vector<AnsiString>{"Nie można zamknąć okna"});
    const bool gone = WaitFor([&] {
        return Output({"xdotool", "search", "--onlyvisible", "--name", "zamkniecie z bledem"}).empty();
    });
    EXPECT_TRUE(gone) << "the modal window stayed on the screen";
    EXPECT_FALSE(dialog.Visible());
    Click(edit, 5, 5);
    EXPECT_TRUE(WaitFor([&] { return form.Active() && edit->Focused(); })) << "the window behind never took the keys";
    Application()->ProcessMessagesFor(100);
    Xdotool({"type", "x"});
    EXPECT_TRUE(WaitFor([&] { return edit->Text() == "x"; })) << "the window behind takes no keys";
    Application()->OnException = nullptr;
}

// --- a modal window that ends at once, or goes while it is shown -----------------------------------

namespace {

enum class TShowEnd { SetsModalResult, Throws };

struct TShowEndCase {
    const char* name;
    TShowEnd end;
};

class TModalEndingInOnShow : public testing::TestWithParam<TShowEndCase> {};

} // namespace

// A modal window whose OnShow ends it (it sets ModalResult, or it throws) gives the keyboard back:
// the keys typed next go to the window that was active before it, not to the hidden window.
TEST_P(TModalEndingInOnShow, KeysGoBackToTheWindowActiveBefore)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    TEdit* edit = AddEdit(form, 10, 10, 200);
    ASSERT_TRUE(ShowActive(form, "Tavrel - przed modalnym", 60, 60, 300, 200));
    edit->SetFocus();
    TForm dialog(nullptr);
    dialog.SetCaption("Tavrel - konczy sie w OnShow");
    dialog.SetBounds(420, 120, 240, 120);
    TEdit* dialogEdit = AddEdit(dialog, 10, 10, 200);
    const TShowEnd end = GetParam().end;
    dialog.OnShow = [&](TObject*) {
        if (end == TShowEnd::Throws)
            throw Exception("Brak danych do pokazania");
        dialog.SetModalResult(mrOk);
    };
    int r = mrNone;
    AnsiString error;
    try {
        r = dialog.ShowModal();
    } catch (const Exception& e) {
        error = e.Message;
    }
    EXPECT_EQ(r, end == TShowEnd::Throws ? mrNone : mrOk);
    EXPECT_EQ(error, end == TShowEnd::Throws ? "Brak danych do pokazania" : "");
    // What the window manager and Qt do about the window that came and went has come through.
    Application()->ProcessMessagesFor(500);
    Xdotool({"type", "x"});
    EXPECT_TRUE(WaitFor([&] { return edit->Text() == "x"; })) << "the key went to "
        << (dialogEdit->Text() == "x" ? "the hidden modal window" : "no window of the program");
    EXPECT_TRUE(form.Active());
}

INSTANTIATE_TEST_SUITE_P(RealInput, TModalEndingInOnShow,
    testing::Values(TShowEndCase{"SetsModalResult", TShowEnd::SetsModalResult}, TShowEndCase{"Throws", TShowEnd::Throws}),
    [](const testing::TestParamInfo<TShowEndCase>& info) { return std::string(info.param.name); });

namespace {

/// Shows a window owned by `owner` modally and releases `owner` from a timer during the loop, which
/// frees both; ShowModal answers mrCancel. Then types "x": true once `edit` has it.
bool ModalFreedWithItsOwnerLeavesTheKeysTo(TForm* owner, TEdit& edit)
{
    auto* dialog = new TForm(owner);
    dialog->SetCaption("Tavrel - zwalniany w petli");
    dialog->SetBounds(420, 300, 240, 120);
    AddEdit(*dialog, 10, 10, 200);
    TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(200);
    timer.OnTimer = [&](TObject*) {
        timer.SetEnabled(false);
        owner->Release();
    };
    EXPECT_EQ(RunModal(*dialog, [&] { timer.SetEnabled(true); }), mrCancel);
    Application()->ProcessMessagesFor(300);
    Xdotool({"type", "x"});
    return WaitFor([&] { return edit.Text() == "x"; });
}

} // namespace

// A modal window freed during its own loop (its owner released from a timer) ends the loop without
// touching it: ShowModal answers mrCancel, and the window it was opened from takes the keys again.
TEST(RealInput, ModalWindowFreedDuringItsLoopEndsIt)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    TEdit* edit = AddEdit(form, 10, 10, 200);
    ASSERT_TRUE(ShowActive(form, "Tavrel - pod zwalnianym", 60, 60, 300, 200));
    edit->SetFocus();
    EXPECT_TRUE(ModalFreedWithItsOwnerLeavesTheKeysTo(new TForm(nullptr), *edit)) << "the window behind takes no keys";
}

// A modal window freed during its loop together with the window it was opened from (that window
// owns it and is released from a timer): the window it would give the keyboard back to is gone, so
// the application's main form takes the keys.
TEST(RealInput, ModalFreedWithItsOpenerGivesTheKeysToTheMainForm)
{
    SKIP_WITHOUT_DISPLAY();
    TForm main(nullptr);
    TEdit* edit = AddEdit(main, 10, 10, 200);
    TCustomForm* const oldMain = Application()->MainForm();
    Application()->SetMainForm(&main);
    const TScopeExit restoreMain([&] { Application()->SetMainForm(oldMain); });
    ASSERT_TRUE(ShowActive(main, "Tavrel - glowny", 60, 60, 300, 200));
    edit->SetFocus();
    auto* opener = new TForm(nullptr);
    AddEdit(*opener, 10, 10, 200);
    ASSERT_TRUE(ShowActive(*opener, "Tavrel - otwierajacy zwalniany", 420, 60, 300, 200));
    EXPECT_TRUE(ModalFreedWithItsOwnerLeavesTheKeysTo(opener, *edit)) << "the main form takes no keys";
    EXPECT_TRUE(main.Active());
}

// ShowModal called again from the handler of a failed one (its close handler threw): once the
// second ends, the window that was active before the first has the keyboard, never the first,
// hidden, window.
TEST(RealInput, ModalShownFromTheCatchOfAFailedOneGivesTheKeysBack)
{
    SKIP_WITHOUT_DISPLAY();
    TForm form(nullptr);
    TEdit* edit = AddEdit(form, 10, 10, 200);
    ASSERT_TRUE(ShowActive(form, "Tavrel - przed dwoma modalnymi", 60, 60, 300, 200));
    edit->SetFocus();
    TForm failing(nullptr);
    failing.SetCaption("Tavrel - modalny z bledem");
    failing.SetBounds(420, 120, 240, 120);
    AddEdit(failing, 10, 10, 200);
    AddDialogButtons(failing);
    TForm second(nullptr);
    second.SetCaption("Tavrel - modalny po bledzie");
    second.SetBounds(420, 300, 240, 120);
    AddEdit(second, 10, 10, 200);
    AddDialogButtons(second);
    failing.OnCloseQuery = [](TObject*, bool&) { throw Exception("Nie udało się"); };
    TModalResult r = mrNone;
    try {
        RunModal(failing, [] { Xdotool({"key", "Escape"}); });
    } catch (const Exception&) {
        r = RunModal(second, [] { Xdotool({"key", "Escape"}); });
    }
    EXPECT_EQ(r, mrCancel) << "Esc did not reach the second modal window";
    Application()->ProcessMessagesFor(500);
    Xdotool({"type", "x"});
    EXPECT_TRUE(WaitFor([&] { return edit->Text() == "x"; })) << "no window has the keyboard";
    EXPECT_TRUE(form.Active());
}

// The printer set-up dialog opened from a form stays with that form, and the window manager offers
// neither to resize, maximise nor minimise it; Enter confirms it.
TEST(RealInput, PrinterSetupDialogStaysWithItsFormAtItsSize)
{
    SKIP_WITHOUT_DISPLAY();
    TFakePrinterScope scope({ { "laser" }, { "igla" } });
    TForm form(nullptr);
    ASSERT_TRUE(ShowActive(form, "Tavrel - ustawienia wydruku", 100, 100, 300, 200));
    const std::string formId = WindowNamed("ustawienia wydruku");
    ASSERT_FALSE(formId.empty());
    std::string owner, actions, motif;
    bool leftOpen = false;
    auto* typist = new TTimer(&form);
    typist->SetInterval(100);
    typist->OnTimer = [&](TObject*) {
        typist->SetEnabled(false);
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeModalWidget() && !form.Active(); }));
        const QPointer<QWidget> dialog = QApplication::activeModalWidget();
        Application()->ProcessMessagesFor(200);
        const std::string id = WindowNamed("^Ustawienia drukarki$");
        owner = TransientFor(id);
        actions = Output({"xprop", "-id", id, "_NET_WM_ALLOWED_ACTIONS"});
        motif = Output({"xprop", "-id", id, "_MOTIF_WM_HINTS"});
        Xdotool({"key", "Return"});
        if (!WaitFor([&] { return !dialog || !dialog->isVisible(); })) {
            leftOpen = true;
            if (auto* d = qobject_cast<QDialog*>(dialog.data()))
                d->reject();
        }
    };
    EXPECT_TRUE(ExecutePrinterSetupDialog(scope.Fake));
    EXPECT_FALSE(leftOpen) << "Enter left the dialog open";
    EXPECT_EQ(owner, formId);
    // What the window asks of any window manager: functions and decorations with neither
    // minimising (0x8, 0x20) nor maximising (0x10, 0x40).
    unsigned flags = 0, functions = 0, decorations = 0;
    ASSERT_EQ(std::sscanf(motif.c_str(), "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = %x, %x, %x", &flags, &functions, &decorations), 3)
        << motif;
    EXPECT_EQ(flags & 3u, 3u) << motif;
    EXPECT_EQ(functions & 0x19u, 0u) << motif;
    EXPECT_EQ(decorations & 0x61u, 0u) << motif;
    // Openbox takes the size as fixed; it still offers minimising a dialog from its menu.
    if (WindowManagerRuns()) {
        EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
        for (const char* a : { "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE" })
            EXPECT_EQ(actions.find(a), std::string::npos) << actions;
    }
}
