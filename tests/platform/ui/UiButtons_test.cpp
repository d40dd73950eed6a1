#include <gtest/gtest.h>

#include <ostream>

#include <QApplication>

#include "platform/ui/UiButtons.h"
#include "platform/ui/UiCheckCtrls.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiTestSupport.h"
#include "tests/ParamName.h"

namespace {

// A dialog with a default and a cancel button, a button with an accelerator and one control of
// each kind that can hold the focus while Enter or Esc comes.
struct TDialog {
    TForm form{nullptr};
    TButton* ok = Add<TButton>(10, 150, 75, 25);
    TButton* cancel = Add<TButton>(90, 150, 75, 25);
    TButton* save = Add<TButton>(170, 150, 75, 25);
    TEdit* edit = Add<TEdit>(10, 10, 120, 21);
    TCustomComboBox* combo = Add<TCustomComboBox>(10, 40, 120, 23);
    TCheckBox* check = Add<TCheckBox>(10, 70, 120, 21);
    TMemo* memo = Add<TMemo>(140, 10, 150, 80);
    TLabel* label = Add<TLabel>(10, 100, 60, 16);
    TEdit* named = Add<TEdit>(80, 100, 120, 21);
    std::vector<AnsiString> clicks;

    template <class T>
    T* Add(int x, int y, int w, int h)
    {
        auto* c = new T(&form);
        c->SetParent(&form);
        c->SetBounds(x, y, w, h);
        return c;
    }

    TDialog()
    {
        form.SetClientWidth(300);
        form.SetClientHeight(190);
        ok->SetCaption("OK");
        ok->SetDefault(true);
        ok->SetModalResult(mrOk);
        cancel->SetCaption("Anuluj");
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
        save->SetCaption("&Zapisz");
        for (TButton* b : {ok, cancel, save})
            b->OnClick = [this](TObject* s) { clicks.push_back(static_cast<TButton*>(s)->Caption()); };
        combo->Items()->Add("jeden");
        combo->Items()->Add("dwa");
        combo->SetItemIndex(0);
        check->SetCaption("Pole");
        label->SetCaption("&Nazwa");
        label->SetFocusControl(named);
        named->SetText("Pasmo");
        form.Show();
        QApplication::processEvents();
    }
};

struct TDialogKeyCase {
    const char* name;
    TWinControl* (*focus)(TDialog&);
    unsigned short key;
    const char* clicked; // nullptr: no button
    TModalResult result;
};

void PrintTo(const TDialogKeyCase& c, std::ostream* os) { *os << c.name; }

class DialogKeys : public testing::TestWithParam<TDialogKeyCase> {};

// Enter and Esc reach the default and cancel buttons from the controls that do not want them;
// the memo keeps both.
TEST_P(DialogKeys, ReachTheDefaultAndCancelButtons)
{
    const TDialogKeyCase& c = GetParam();
    TDialog d;
    TWinControl* focus = c.focus(d);
    focus->SetFocus();
    QApplication::processEvents();
    SimulateKey(focus, c.key);
    if (c.clicked)
        EXPECT_EQ(d.clicks, std::vector<AnsiString>{c.clicked});
    else
        EXPECT_TRUE(d.clicks.empty());
    EXPECT_EQ(d.form.ModalResult(), c.result);
}

TWinControl* Edit(TDialog& d) { return d.edit; }
TWinControl* Combo(TDialog& d) { return d.combo; }
TWinControl* Check(TDialog& d) { return d.check; }
TWinControl* Save(TDialog& d) { return d.save; }
TWinControl* Memo(TDialog& d) { return d.memo; }

const TDialogKeyCase kDialogKeys[] = {
    {"EnterInEdit", Edit, VK_RETURN, "OK", mrOk},
    {"EscInEdit", Edit, VK_ESCAPE, "Anuluj", mrCancel},
    {"EnterInCombo", Combo, VK_RETURN, "OK", mrOk},
    {"EscInCombo", Combo, VK_ESCAPE, "Anuluj", mrCancel},
    {"EnterInCheckBox", Check, VK_RETURN, "OK", mrOk},
    {"EscInCheckBox", Check, VK_ESCAPE, "Anuluj", mrCancel},
    {"EnterOnOtherButton", Save, VK_RETURN, "&Zapisz", mrNone},
    {"EnterInMemo", Memo, VK_RETURN, nullptr, mrNone},
    {"EscInMemo", Memo, VK_ESCAPE, nullptr, mrNone},
};

INSTANTIATE_TEST_SUITE_P(Focus, DialogKeys, testing::ValuesIn(kDialogKeys),
                         [](const testing::TestParamInfo<TDialogKeyCase>& i) { return ParamName(i.index, i.param.name); });

} // namespace

// Enter on a focused button that is not the default clicks it, even when the form's key preview
// eats every Enter character.
TEST(TButton, FocusedButtonTakesEnterBeforeTheKeyPreview)
{
    TDialog d;
    d.ok->SetDefault(false);
    d.form.SetKeyPreview(true);
    int previewed = 0;
    d.form.OnKeyPress = [&](TObject*, char& key) {
        if (key == '\r') {
            ++previewed;
            key = 0;
        }
    };
    d.save->SetFocus();
    QApplication::processEvents();
    SimulateKey(d.save, VK_RETURN);
    EXPECT_EQ(d.clicks, std::vector<AnsiString>{"&Zapisz"});
    EXPECT_EQ(previewed, 0);
    // From the edit no button takes it: the preview does.
    d.edit->SetFocus();
    QApplication::processEvents();
    SimulateKey(d.edit, VK_RETURN);
    EXPECT_EQ(d.clicks.size(), 1u);
    EXPECT_EQ(previewed, 1);
}

// Alt with a button's accelerator clicks it, Alt with a label's focuses the label's control, and
// the letter is typed into no edit.
TEST(TButton, AltWithTheAcceleratorClicksAndTypesNothing)
{
    TDialog d;
    d.edit->SetFocus();
    QApplication::processEvents();
    SimulateKey(d.edit, 'Z', ssAlt);
    EXPECT_EQ(d.clicks, std::vector<AnsiString>{"&Zapisz"});
    EXPECT_EQ(d.edit->Text(), "");
    SimulateKey(d.edit, 'Q', ssAlt); // nobody's accelerator
    EXPECT_EQ(d.edit->Text(), "");
    EXPECT_EQ(d.clicks.size(), 1u);
    SimulateKey(d.edit, 'N', ssAlt);
    EXPECT_TRUE(d.named->Focused());
    EXPECT_EQ(d.named->Text(), "Pasmo");
    SimulateText(d.named, U"Ś"); // the text came selected: typing replaces it
    EXPECT_EQ(d.named->Text(), "Ś");
    d.save->SetEnabled(false); // a disabled button takes no accelerator
    SimulateKey(d.named, 'Z', ssAlt);
    EXPECT_EQ(d.clicks.size(), 1u);
}

// Enter and Esc in a combo box's open list close the list and press no button.
TEST(TButton, OpenListKeepsEnterAndEsc)
{
    TDialog d;
    d.combo->SetFocus();
    QApplication::processEvents();
    for (unsigned short key : { VK_RETURN, VK_ESCAPE }) {
        d.combo->SetDroppedDown(true);
        ASSERT_TRUE(d.combo->DroppedDown());
        SimulateKey(d.combo, key);
        EXPECT_FALSE(d.combo->DroppedDown());
    }
    EXPECT_TRUE(d.clicks.empty());
    EXPECT_EQ(d.form.ModalResult(), mrNone);
}
