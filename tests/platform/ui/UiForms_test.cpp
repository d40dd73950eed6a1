#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/ui/UiActions.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiButtons.h"
#include "platform/ui/UiColorFontDialogs.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/ProcessorTime.h"

namespace {

// A form with an action list for Esc and F2 and a list view that has the focus.
struct TKeyForm {
    TForm form{nullptr};
    TActionList* actions = new TActionList(&form);
    TListView* list = new TListView(&form);
    std::vector<AnsiString> ran;

    TKeyForm()
    {
        list->SetParent(&form);
        for (auto [text, name] : {std::pair<const char*, const char*>{"Esc", "close"}, {"F2", "abort"}}) {
            auto* a = new TAction(&form);
            a->SetActionList(actions);
            a->SetShortCut(TextToShortCut(text));
            a->OnExecute = [this, n = AnsiString(name)](TObject*) { ran.push_back(n); };
        }
        form.Show();
        list->SetFocus();
    }
};

} // namespace

TEST(TCustomForm, EscAndF2RunTheFormsActions)
{
    TKeyForm f;
    unsigned short seenByList = 0;
    f.list->OnKeyDown = [&](TObject*, unsigned short& key, TShiftState) { seenByList = key; };
    SimulateKey(f.list, VK_ESCAPE);
    SimulateKey(f.list, VK_F2);
    EXPECT_EQ(f.ran, (std::vector<AnsiString>{"close", "abort"}));
    // Shift+F2 is another shortcut; nothing runs.
    SimulateKey(f.list, VK_F2, ssShift);
    EXPECT_EQ(f.ran.size(), 2u);
    // A disabled action lets the key through.
    static_cast<TCustomAction*>(f.actions->Actions(0))->SetEnabled(false);
    SimulateKey(&f.form, VK_ESCAPE);
    EXPECT_EQ(f.ran.size(), 2u);
}

TEST(TCustomForm, ShortcutThatFreesTheFormEndsTheKeyThere)
{
    // The list's inner window has the focus, so the form goes at once, not after the event.
    auto* f = new TKeyForm;
    unsigned short released = 0;
    f->list->OnKeyUp = [&](TObject*, unsigned short& key, TShiftState) { released = key; };
    // The handler goes with the form: nothing of it may be touched after the delete.
    static_cast<TCustomAction*>(f->actions->Actions(0))->OnExecute
        = [&f](TObject*) { delete std::exchange(f, nullptr); };
    SimulateKey(f->list, VK_ESCAPE);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(released, 0);
    Application()->ProcessMessages();
}

TEST(TCustomForm, ActionListExecuteRunsFirstAndMayHandle)
{
    TKeyForm f;
    int listSaw = 0;
    f.actions->OnExecute = [&](TBasicAction*, bool& handled) {
        ++listSaw;
        handled = true;
    };
    SimulateKey(&f.form, VK_F2);
    EXPECT_EQ(listSaw, 1);
    EXPECT_TRUE(f.ran.empty());
}

TEST(TCustomForm, KeyPreviewSeesKeysFirst)
{
    TKeyForm f;
    std::vector<AnsiString> order;
    f.form.SetKeyPreview(true);
    f.form.OnKeyDown = [&](TObject*, unsigned short& key, TShiftState shift) {
        order.push_back("form " + std::to_string(key));
        if (key == VK_RETURN && shift.Contains(ssCtrl))
            key = 0; // eaten
    };
    f.list->OnKeyDown = [&](TObject*, unsigned short& key, TShiftState) {
        order.push_back("list " + std::to_string(key));
    };
    SimulateKey(f.list, VK_DOWN);
    SimulateKey(f.list, VK_RETURN, ssCtrl);
    // The Ctrl key comes down first, on its own.
    EXPECT_EQ(order, (std::vector<AnsiString>{"form 40", "list 40", "form 17", "list 17", "form 13"}));
}

TEST(TCustomForm, KeyPreviewSeesCharactersFirst)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    std::vector<AnsiString> order;
    form.SetKeyPreview(true);
    form.OnKeyPress = [&](TObject*, char& key) {
        order.push_back(AnsiString("form ") + key);
        if (key == 'b')
            key = 0; // eaten
    };
    edit->OnKeyPress = [&](TObject*, char& key) { order.push_back(AnsiString("edit ") + key); };
    form.Show();
    edit->SetFocus();
    SimulateKey(edit, 'A');
    SimulateKey(edit, 'B');
    EXPECT_EQ(order, (std::vector<AnsiString>{"form a", "edit a", "form b"}));
    EXPECT_EQ(edit->Text(), "a");
}

TEST(TCustomForm, CloseAsksCloseQueryAndHides)
{
    TForm form(nullptr);
    bool busy = true;
    int closes = 0;
    form.OnCloseQuery = [&](TObject*, bool& can) { can = !busy; };
    form.OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    form.Show();
    form.Close();
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(closes, 0);
    busy = false;
    form.Close();
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(closes, 1);
}

TEST(TCustomForm, SizesBorderAndCaption)
{
    TForm form(nullptr);
    form.SetBorderStyle(bsSingle);
    form.SetBorderIcons(biSystemMenu | biMinimize);
    form.SetClientWidth(600);
    form.SetClientHeight(300);
    form.SetCaption("Okno główne");
    EXPECT_EQ(form.ClientRect(), TRect(0, 0, 600, 300));
    EXPECT_GT(form.Width(), 600);
    auto* bar = new TCustomControl(&form);
    bar->SetParent(&form);
    bar->SetHeight(21);
    bar->SetAlign(alBottom);
    EXPECT_EQ(bar->BoundsRect(), TRect(0, 279, 600, 300));
    auto* client = new TCustomControl(&form);
    client->SetParent(&form);
    client->SetAlign(alClient);
    EXPECT_EQ(client->BoundsRect(), TRect(0, 0, 600, 279));
    form.Show();
    EXPECT_EQ(form.ClientRect(), TRect(0, 0, 600, 300));
}

// A minimum size holds for code and for the window system, and is applied to a smaller form.
TEST(TCustomForm, MinimumSizeBoundsTheWindow)
{
    TForm form(nullptr);
    form.SetBounds(10, 10, 400, 200);
    form.SetMinSize(500, 300);
    EXPECT_EQ(form.Width(), 500);
    EXPECT_EQ(form.Height(), 300);
    form.SetBounds(10, 10, 100, 900);
    EXPECT_EQ(form.Width(), 500);
    EXPECT_EQ(form.Height(), 900);
    form.Show();
    form.SetBounds(10, 10, 100, 100);
    EXPECT_GE(form.Width(), 500);
    EXPECT_GE(form.Height(), 300);
}

// Code that sizes a hidden form sees its aligned controls laid out before the form is shown.
TEST(TCustomForm, HiddenFormLaysOutItsControlsAtOnce)
{
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetAlign(alClient);
    auto* inner = new TCustomControl(&form);
    inner->SetParent(panel);
    inner->SetAlign(alClient);
    form.SetClientWidth(500);
    form.SetClientHeight(300);
    EXPECT_EQ(panel->BoundsRect(), TRect(0, 0, 500, 300));
    EXPECT_EQ(inner->Width(), panel->ClientWidth());
    EXPECT_EQ(inner->Height(), panel->ClientHeight());
    EXPECT_GT(inner->Height(), 250);
}

TEST(TCustomForm, MinimisingFiresOnResizeWithTheNewState)
{
    TForm form(nullptr);
    form.Show();
    TWindowState seen = wsNormal;
    form.OnResize = [&](TObject*) {
        seen = form.WindowState();
        if (seen == wsMinimized)
            form.Hide();
    };
    form.SetWindowState(wsMinimized);
    EXPECT_EQ(seen, wsMinimized);
    EXPECT_FALSE(form.Visible());
    form.SetWindowState(wsNormal);
    form.Show();
    EXPECT_EQ(form.WindowState(), wsNormal);
}

TEST(TCustomForm, ShowModalAnswersTheModalResult)
{
    TForm dialog(nullptr);
    auto* timer = new TTimer(&dialog);
    timer->SetInterval(10);
    timer->OnTimer = [&](TObject*) { dialog.SetModalResult(mrOk); };
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_FALSE(dialog.Visible());
    // A refused close keeps the dialog open until it is allowed.
    int asked = 0;
    dialog.OnCloseQuery = [&](TObject*, bool& can) { can = ++asked > 1; };
    timer->OnTimer = [&](TObject*) { dialog.SetModalResult(mrCancel); };
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    EXPECT_EQ(asked, 2);
}

// An error of a handler ends the modal show the way any end does, and then reaches the caller:
// the form hides, the window shown behind it takes keys and clicks and has the activation back,
// and the form can be shown modally again. Esc goes to the form's cancel button as a user's
// would.
TEST(TCustomForm, ModalFormThatAHandlerFailsEndsAsAnyModalForm)
{
    struct Case {
        const char* name;
        void (*fail)(TForm& dialog);
        bool pressEsc;
    };
    const Case cases[] = {
        {"OnShow", [](TForm& d) { d.OnShow = [](TObject*) { throw Exception("błąd w OnShow"); }; }, false},
        {"OnCloseQuery",
         [](TForm& d) { d.OnCloseQuery = [](TObject*, bool&) { throw Exception("błąd w OnCloseQuery"); }; }, true},
        {"OnClose", [](TForm& d) { d.OnClose = [](TObject*, TCloseAction&) { throw Exception("błąd w OnClose"); }; },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm behind(nullptr);
        behind.SetBounds(10, 10, 200, 120);
        auto* edit = new TEdit(&behind);
        edit->SetParent(&behind);
        edit->SetBounds(10, 10, 100, 24);
        auto* button = new TButton(&behind);
        button->SetParent(&behind);
        button->SetBounds(10, 50, 80, 28);
        int clicks = 0;
        button->OnClick = [&](TObject*) { ++clicks; };
        behind.Show();
        edit->SetFocus();
        Application()->ProcessMessages();
        ASSERT_TRUE(behind.Active());

        TForm dialog(nullptr);
        dialog.SetBounds(250, 10, 200, 120);
        auto* dialogEdit = new TEdit(&dialog);
        dialogEdit->SetParent(&dialog);
        auto* cancel = new TButton(&dialog);
        cancel->SetParent(&dialog);
        cancel->SetBounds(10, 50, 80, 28);
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
        c.fail(dialog);
        if (c.pressEsc) {
            SetModalFormHook([&](TCustomForm&) {
                SetModalFormHook(nullptr);
                dialogEdit->SetFocus();
                SimulateKey(dialogEdit, VK_ESCAPE);
            });
        }
        AnsiString error;
        try {
            dialog.ShowModal();
        } catch (const Exception& e) {
            error = e.Message;
        }
        SetModalFormHook(nullptr);
        EXPECT_EQ(error, AnsiString("błąd w ") + c.name);
        EXPECT_FALSE(dialog.Visible()) << "the failed modal form stayed on the screen";
        Application()->ProcessMessages();
        EXPECT_TRUE(behind.Active()) << "the activation did not come back";
        SimulateText(edit, U"x");
        SimulateClick(button);
        EXPECT_EQ(edit->Text(), "x") << "the window behind takes no keys after the failed modal form";
        EXPECT_EQ(clicks, 1) << "the window behind takes no clicks after the failed modal form";

        dialog.OnShow = nullptr;
        dialog.OnCloseQuery = nullptr;
        dialog.OnClose = nullptr;
        SetModalFormHook([](TCustomForm& shown) {
            SetModalFormHook(nullptr);
            shown.SetModalResult(mrOk);
        });
        EXPECT_NO_THROW(EXPECT_EQ(dialog.ShowModal(), mrOk)) << "shown modally again";
        SetModalFormHook(nullptr);
    }
}

// A shown form freed with the focus in one of its edits: as the edits go, the focus passes on
// from one to the next, and no handler of the form (gone by then) may hear of it.
TEST(TCustomForm, FreedShownFormRunsNoFocusHandlers)
{
    int entered = 0, exited = 0;
    auto* form = new TForm(nullptr);
    for (int i = 0; i < 3; ++i) {
        auto* e = new TEdit(form);
        e->SetParent(form);
        e->SetBounds(10, 10 + 30 * i, 100, 24);
        e->OnEnter = [&entered](TObject*) { ++entered; };
        e->OnExit = [&exited](TObject*) { ++exited; };
    }
    form->Show();
    static_cast<TEdit*>(form->Components(2))->SetFocus();
    Application()->ProcessMessages();
    entered = exited = 0;
    delete form;
    EXPECT_EQ(entered, 0);
    EXPECT_EQ(exited, 0);
}

// A window the user moves or sizes answers its new bounds, the frame included as ever.
TEST(TCustomForm, BoundsFollowTheWindowSystem)
{
    TForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(10, 20, 300, 200);
    form.Show();
    ASSERT_EQ(form.BoundsRect(), Bounds(10, 20, 300, 200));
    const int frameWidth = form.Width() - form.ClientWidth(), frameHeight = form.Height() - form.ClientHeight();
    // Where the client area stands against the window's corner.
    const TPoint client = form.ClientToScreen(TPoint(0, 0));
    const int dx = client.X - 10, dy = client.Y - 20;
    int resized = 0;
    form.OnResize = [&](TObject*) { ++resized; };
    SimulateWindowGeometry(&form, 50 + dx, 60 + dy, 400, 250);
    EXPECT_EQ(form.Left(), 50);
    EXPECT_EQ(form.Top(), 60);
    EXPECT_EQ(form.ClientWidth(), 400);
    EXPECT_EQ(form.Width(), 400 + frameWidth);
    EXPECT_EQ(form.Height(), 250 + frameHeight);
    EXPECT_EQ(resized, 1);
    // Moved only: the size stays.
    SimulateWindowGeometry(&form, 5 + dx, 6 + dy, 400, 250);
    EXPECT_EQ(form.BoundsRect(), Bounds(5, 6, 400 + frameWidth, 250 + frameHeight));
    // Placed by the program again.
    form.SetBounds(30, 40, 300, 200);
    EXPECT_EQ(form.BoundsRect(), Bounds(30, 40, 300, 200));
    EXPECT_EQ(form.ClientToScreen(TPoint(0, 0)), TPoint(30 + dx, 40 + dy));
}

// A form centred on the screen answers where it stands.
TEST(TCustomForm, CentredFormAnswersWhereItStands)
{
    TForm form(nullptr);
    form.SetPosition(poScreenCenter);
    form.SetBounds(0, 0, 300, 200);
    form.Show();
    const TRect work = Screen()->WorkAreaRect();
    EXPECT_EQ(form.BoundsRect(),
              Bounds(work.Left + (work.Width() - 300) / 2, work.Top + (work.Height() - 200) / 2, 300, 200));
    TRect window;
    ASSERT_TRUE(GetWindowRect(form.Handle(), &window));
    EXPECT_EQ(window.TopLeft(), form.BoundsRect().TopLeft());
}

// A modal form stays with the window that was active when it opened, an owned form with its
// owner; a form of its own stands alone, also after it was shown modally.
TEST(TCustomForm, ModalAndOwnedFormsStayWithTheirOwner)
{
    TForm main(nullptr);
    auto* owned = new TForm(&main);
    TForm alone(nullptr);
    main.Show();
    owned->Show();
    alone.Show();
    EXPECT_EQ(TransientOwnerOf(owned), &main);
    EXPECT_EQ(TransientOwnerOf(&alone), nullptr);

    for (TForm* opener : {&main, &alone}) {
        opener->Show();
        Application()->ProcessMessages();
        ASSERT_TRUE(opener->Active());
        TControl* owner = nullptr;
        SetModalFormHook([&](TCustomForm& dialog) {
            owner = TransientOwnerOf(&dialog);
            dialog.SetModalResult(mrOk);
        });
        TForm dialog(nullptr);
        EXPECT_EQ(dialog.ShowModal(), mrOk);
        SetModalFormHook(nullptr);
        EXPECT_EQ(owner, opener);
        dialog.Show();
        EXPECT_EQ(TransientOwnerOf(&dialog), nullptr) << "shown on its own after the modal show";
    }
}

// A window waiting for the user sleeps in the event loop: a loop that polls would take a whole
// processor core for the second.
TEST(TCustomForm, IdleWaitsSleep)
{
    TForm dialog(nullptr);
    auto* timer = new TTimer(&dialog);
    timer->SetInterval(1000);
    timer->OnTimer = [&](TObject*) { dialog.SetModalResult(mrOk); };
    double before = ProcessorSeconds();
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_LT(ProcessorSeconds() - before, 0.3) << "an idle modal window";
    before = ProcessorSeconds();
    Application()->ProcessMessagesFor(1000);
    EXPECT_LT(ProcessorSeconds() - before, 0.3) << "waiting for messages";
}

TEST(TCustomForm, OnCreateExceptionGoesToTheApplication)
{
    std::vector<AnsiString> seen;
    Application()->OnException = [&](TObject*, Exception* e) { seen.push_back(e->Message); };
    struct TBadForm : TForm {
        explicit TBadForm(TComponent* o) : TForm(o) {}
        void DoCreate() override { throw EConvertError("'x' is not a valid integer value"); }
    };
    TCustomForm* main = Application()->MainForm();
    TBadForm* f = Application()->CreateForm<TBadForm>();
    Application()->OnException = nullptr;
    EXPECT_EQ(seen.size(), 1u);
    if (!main) {
        EXPECT_EQ(Application()->MainForm(), f);
    }
    delete f;
}

// A form that becomes active again gives the keyboard to its active control, whatever had it
// meanwhile; a form made active before it showed gives it to the control the program chose.
TEST(TCustomForm, ActiveControlHasTheKeysWhenTheFormIsActiveAgain)
{
    struct Case {
        const char* name;
        std::function<void(TForm&)> away;
    };
    const Case cases[] = {
        {"a modal form opened and closed over it",
         [](TForm&) {
             TForm dialog(nullptr);
             SetModalFormHook([](TCustomForm& d) { d.SetModalResult(mrCancel); });
             dialog.ShowModal();
             SetModalFormHook(nullptr);
         }},
        {"another program, then this one",
         [](TForm& form) {
             SimulateWindowActivation(nullptr);
             SimulateWindowActivation(&form);
         }},
        {"made active while hidden",
         [](TForm& form) {
             static_cast<TWinControl*>(form.Controls(0))->SetFocus();
             form.Hide();
             TForm other(nullptr); // the user works there meanwhile
             other.Show();
             form.SetActiveControl(static_cast<TWinControl*>(form.Controls(1)));
             form.Show();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm form(nullptr);
        form.SetBounds(10, 10, 300, 200);
        std::vector<TEdit*> edits;
        for (int i = 0; i < 2; ++i) {
            edits.push_back(new TEdit(&form));
            edits.back()->SetParent(&form);
            edits.back()->SetBounds(10, 10 + 40 * i, 100, 24);
        }
        form.Show();
        edits[1]->SetFocus();
        Application()->ProcessMessages();
        c.away(form);
        SimulateText(edits[1], U"x");
        EXPECT_TRUE(form.Active());
        EXPECT_TRUE(edits[1]->Focused());
        EXPECT_EQ(edits[1]->Text(), "x");
        EXPECT_EQ(edits[0]->Text(), "");
    }
}

// A hidden owner whose window is made anew, its type having changed, keeps the shown forms it
// owns: they stay with its new window.
TEST(TCustomForm, OwnedFormsFollowTheirOwnersNewWindow)
{
    TForm main(nullptr);
    auto* owned = new TForm(&main);
    main.Show();
    owned->Show();
    ASSERT_EQ(TransientOwnerOf(owned), &main);
    main.Hide();
    main.SetBorderStyle(bsToolWindow);
    EXPECT_EQ(TransientOwnerOf(owned), &main);
    main.Show();
    EXPECT_EQ(TransientOwnerOf(owned), &main);
}

// An owner shown modally while a form it owns is active stays with its own owner, never with its
// own form: the two windows would each be transient for the other. The owned form stays with it,
// and a dialog opened from the modal owner takes the keys.
TEST(TCustomForm, ModalOwnerIsNeverTransientForAFormItOwns)
{
    TForm opener(nullptr);
    TForm& owner = *new TForm(&opener);
    auto* owned = new TForm(&owner);
    auto* further = new TForm(owned);
    opener.Show();
    owner.Show();
    owned->Show();
    further->Show();
    for (TForm* active : {owned, further}) {
        SCOPED_TRACE(active == owned ? "owned" : "owned further down");
        active->Show();
        Application()->ProcessMessages();
        ASSERT_TRUE(active->Active());
        owner.Hide();
        TControl* ownerLink = nullptr;
        TControl* ownedLink = nullptr;
        unsigned short heard = 0;
        SetModalFormHook([&](TCustomForm& shown) {
            SetModalFormHook(nullptr);
            ownerLink = TransientOwnerOf(&shown);
            ownedLink = TransientOwnerOf(owned);
            // Over a loop Qt would never come back from showing the dialog.
            if (ownerLink == owned || ownerLink == further) {
                shown.SetModalResult(mrOk);
                return;
            }
            TForm dialog(nullptr);
            dialog.OnKeyDown = [&](TObject*, unsigned short& key, TShiftState) { heard = key; };
            SetModalFormHook([&](TCustomForm& d) {
                SimulateKey(&d, 'A');
                d.SetModalResult(mrOk);
            });
            dialog.ShowModal();
            SetModalFormHook(nullptr);
            shown.SetModalResult(mrOk);
        });
        owner.ShowModal();
        SetModalFormHook(nullptr);
        EXPECT_EQ(ownerLink, &opener) << "the modal owner stays with a window outside what it owns";
        EXPECT_EQ(ownedLink, &owner);
        EXPECT_EQ(heard, 'A');
        owner.Show();
    }
}

// Every window shown when a modal form opens takes no input until it ends, a form the modal one
// owns as well (it stays with the modal form's new window): a click does nothing, and made active
// it gives the activation back, so what the user types goes to the modal form. A form shown
// meanwhile takes input; once the modal form ends, every window does again.
TEST(TCustomForm, WindowsShownBeforeAModalFormTakeNoInputDuringIt)
{
    struct TWindow {
        const char* name;
        TForm* form;
        TEdit* edit = nullptr;
        int clicks = 0;
    };
    auto furnish = [](TWindow& w, int left) {
        w.form->SetBounds(left, 10, 200, 120);
        w.edit = new TEdit(w.form);
        w.edit->SetParent(w.form);
        w.edit->SetBounds(10, 10, 100, 24);
        auto* button = new TButton(w.form);
        button->SetParent(w.form);
        button->SetBounds(10, 50, 80, 28);
        button->OnClick = [&w](TObject*) { ++w.clicks; };
    };
    TForm other(nullptr);
    TForm owner(nullptr);
    TWindow modal{"modal", &owner}, before[] = {{"a window of its own", &other}, {"a form it owns", new TForm(&owner)}};
    furnish(modal, 10);
    owner.Show();
    for (TWindow& w : before) {
        furnish(w, &w == before ? 250 : 500);
        w.form->Show();
        w.edit->SetFocus();
    }
    owner.Hide();
    auto pump = [] {
        for (int i = 0; i < 3; ++i)
            Application()->ProcessMessages();
    };
    auto click = [&](TWindow& w) { SimulateClick(w.form->Controls(1)); };
    TWindow later{"a form shown meanwhile", nullptr};
    SetModalFormHook([&](TCustomForm& shown) {
        SetModalFormHook(nullptr);
        modal.edit->SetFocus();
        EXPECT_EQ(TransientOwnerOf(before[1].form), &owner) << "the form it owns stays with it";
        for (TWindow& w : before) {
            SCOPED_TRACE(w.name);
            SimulateWindowActivation(w.form);
            pump();
            EXPECT_TRUE(shown.Active()) << "the activation stayed away from the modal form";
            SimulateText(w.edit, U"a");
            click(w);
        }
        later.form = new TForm(&owner);
        furnish(later, 250);
        later.form->Show();
        SimulateWindowActivation(later.form);
        pump();
        SimulateText(later.edit, U"b");
        click(later);
        shown.SetModalResult(mrOk);
    });
    owner.ShowModal();
    SetModalFormHook(nullptr);
    EXPECT_EQ(modal.edit->Text(), "aa");
    EXPECT_EQ(later.edit->Text(), "b");
    EXPECT_EQ(later.clicks, 1);
    for (TWindow& w : before) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.edit->Text(), "") << "typed while the modal form ran";
        EXPECT_EQ(w.clicks, 0) << "clicked while the modal form ran";
        SimulateWindowActivation(w.form);
        pump();
        SimulateText(w.edit, U"c");
        click(w);
        EXPECT_EQ(w.edit->Text(), "c") << "no keys after the modal form";
        EXPECT_EQ(w.clicks, 1) << "no click after the modal form";
    }
}

// A modal window that ends gives the activation back to the window it opened over only when this
// program had the activation as it ended: a form that a timer closes, or a dialog that ends, while
// the user types in another program leaves the keyboard there.
TEST(TCustomForm, ModalEndGivesTheActivationBackOnlyWhenTheProgramHadIt)
{
    struct Case {
        const char* name;
        bool userAway;
        bool platformDialog;
    };
    const Case cases[] = {
        {"form, user here", false, false},
        {"form, user in another program", true, false},
        {"colour dialog, user here", false, true},
        {"colour dialog, user in another program", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm form(nullptr);
        form.Show();
        Application()->ProcessMessages();
        ASSERT_TRUE(form.Active());
        auto away = [&] {
            if (c.userAway)
                SimulateWindowActivation(nullptr);
        };
        if (c.platformDialog) {
            SetColorDialogHook([&](TColorDialogProbe& probe) {
                away();
                probe.Cancel();
            });
            TColorDialog(&form).Execute();
            SetColorDialogHook(nullptr);
        } else {
            TForm dialog(nullptr);
            auto* timer = new TTimer(&dialog);
            timer->SetInterval(10);
            timer->OnTimer = [&](TObject*) { dialog.SetModalResult(mrOk); };
            SetModalFormHook([&](TCustomForm&) { away(); });
            dialog.ShowModal();
            SetModalFormHook(nullptr);
        }
        Application()->ProcessMessages();
        EXPECT_EQ(form.Active(), !c.userAway);
        EXPECT_EQ(GetActiveWindow() != nullptr, !c.userAway);
    }
}
