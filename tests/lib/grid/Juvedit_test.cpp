/*
 * Exercises two one-cell grid editors: one that holds its own text and one bound to a field of a
 * record set. Each test builds a fixture that shows a form, then drives the editor through direct
 * calls or simulated keys and compares edit style, text, check state or colours. In the first
 * group the result is read back from the editor's own text; in the second it comes from the field
 * on the set's current row. Expectations therefore depend on the order in which rows are appended
 * and the set is moved.
 */
#include <gtest/gtest.h>

#include "lib/data/MDataSet.h"
#include "lib/foundation/MDtError.h"
#include "lib/grid/Juvedit.h"
#include "lib/grid/Uminedit.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

namespace {

/// The edit style and editability of the editor's one cell.
std::pair<TMEditStyle, bool> StyleOf(TMCustomGrid* g)
{
    // Both values come back through out parameters and have no value before the call.
    TMEditStyle s;
    bool a;
    g->DoGetEditStyle(0, 0, s, a);
    return {s, a};
}

/// A shown form with a focused value editor and a second control to move the focus to.
struct TEditorForm {
    // Declared first because the two controls take the form as their owner while they are
    // initialised. Deleting the form later releases them with it.
    TForm* form = new TForm(nullptr);
    TMEditor* ed = new TMEditor(static_cast<TComponent*>(form));
    TEdit* other = new TEdit(form);
    std::vector<AnsiString> errors;

    TEditorForm()
    {
        form->SetClientWidth(300);
        form->SetClientHeight(200);
        ed->SetParent(form);
        ed->SetBounds(10, 10, 150, 50);
        other->SetParent(form);
        other->SetBounds(10, 100, 80, 20);
        // Exceptions that reach the application's handler are collected here instead of being
        // shown, so a test can assert that none occurred. The lambda holds this fixture's address,
        // so it must not outlive the fixture.
        Application()->OnException = [this](TObject*, Exception* e) { errors.push_back(e->Message); };
        form->Show();
        // Focus is taken only after the form is shown, and the pump then delivers what that
        // queued. Test bodies therefore start with the editor already entered.
        ed->SetFocus();
        Application()->ProcessMessages();
    }
    ~TEditorForm()
    {
        // Cleared before the form goes, since the handler refers to this object.
        Application()->OnException = nullptr;
        delete form;
    }
    /// Opens the editor, replaces its text and presses Enter.
    void Type(const AnsiString& text)
    {
        ed->SetEditorMode(true);
        // A failing ASSERT returns from Type only; the calling test carries on with its next line.
        ASSERT_TRUE(ed->EditorMode());
        // This changes just the in-place editor. The cell's value is not touched until Enter
        // accepts the text.
        ed->InplaceEditor()->SetText(text);
        SimulateKey(ed, VK_RETURN);
    }
    std::pair<TMEditStyle, bool> Style() { return StyleOf(ed); }
};

TEST(TMEditor, OneCellWithoutLinesHeaderOrScrollBars)
{
    TEditorForm f;
    // Asking for 5 x 5 must have no effect: the size stays 1 x 1.
    f.ed->SetCols(5);
    f.ed->SetRows(5);
    EXPECT_EQ(f.ed->Cols(), 1);
    EXPECT_EQ(f.ed->Rows(), 1);
    EXPECT_EQ(f.ed->GridLineSize(), 0);
    EXPECT_FALSE(f.ed->ShowHorizontalLine());
    EXPECT_EQ(f.ed->Header(), nullptr);
    EXPECT_EQ(f.ed->ScrollBars(), ssNone);
    EXPECT_EQ(f.ed->Mode(), mgmPreferEdit);
    EXPECT_EQ(f.ed->ColWidths(0), f.ed->ClientWidth()) << "the cell fills the control";
}

TEST(TMEditor, AutoSizeTiesHeightAndRowHeight)
{
    TEditorForm f;
    // Auto-size is on from the start, so the first SetBounds below is overruled in height: 90 is
    // asked for and the row's height wins.
    ASSERT_TRUE(f.ed->GetMAutoSize());
    f.ed->SetBounds(10, 10, 150, 90);
    EXPECT_EQ(f.ed->Height(), f.ed->RowHeight()) << "the control keeps the row's height";
    EXPECT_LT(f.ed->Height(), 90);
    // Must come before the next SetBounds. With auto-size off the dependency turns round, and the
    // row takes the control's 40 pixels.
    f.ed->SetMAutoSize(false);
    f.ed->SetBounds(10, 10, 120, 40);
    EXPECT_EQ(f.ed->Height(), 40);
    EXPECT_EQ(f.ed->RowHeight(), 40) << "the row follows the control";
    EXPECT_EQ(f.ed->ColWidths(0), f.ed->ClientWidth());
}

// --- edit styles --------------------------------------------------------------------------------

struct StyleCase {
    // One row of the table: the name, the three settings applied (style, mode, read-only), then
    // the style and editability the cell must report.
    const char* name;
    TMEditStyle style;
    TMGridMode mode;
    bool readOnly;
    TMEditStyle shown;
    bool allow;
};

class EditorStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(EditorStyles, ModeAndReadOnlyRules)
{
    const StyleCase& c = GetParam();
    TEditorForm f;
    f.ed->SetEditStyle(c.style);
    f.ed->SetMode(c.mode);
    f.ed->SetReadOnly(c.readOnly);
    EXPECT_EQ(f.Style(), std::make_pair(c.shown, c.allow));
    // Row 1 does not exist in a one-row editor, so whatever style was set, the answer there is
    // mesStatic.
    TMEditStyle s;
    bool a;
    f.ed->DoGetEditStyle(0, 1, s, a);
    EXPECT_EQ(s, mesStatic) << "only the one cell has a style";
}

// Text-like styles fall back to mesEdit without editing when read-only, and to mesStatic in static
// mode. Check styles keep their look in both: static mode gives allow = false, but read-only alone
// still gives allow = true, the lock then showing up in GetCheckState instead. The lambda turns
// each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Table, EditorStyles,
    testing::Values(StyleCase{"Edit", mesEdit, mgmPreferEdit, false, mesEdit, true},
        StyleCase{"EditReadOnly", mesEdit, mgmPreferEdit, true, mesEdit, false},
        StyleCase{"DropReadOnly", mesDrop, mgmNormal, true, mesEdit, false},
        StyleCase{"CalendarStaticMode", mesCalendar, mgmStatic, false, mesStatic, false},
        StyleCase{"ButtonStaticMode", mesButton, mgmStatic, false, mesStatic, false},
        StyleCase{"UpDown", mesUpDown, mgmNormal, false, mesUpDown, true},
        StyleCase{"CheckStaticMode", mesLeftCheck, mgmStatic, false, mesLeftCheck, false},
        StyleCase{"CheckReadOnly", mesRightCheck, mgmPreferEdit, true, mesRightCheck, true},
        StyleCase{"Static", mesStatic, mgmPreferEdit, false, mesStatic, false}),
    [](const testing::TestParamInfo<StyleCase>& i) { return std::string(i.param.name); });

TEST(TMEditor, EachEditStyleStoresItsValue)
{
    TEditorForm f;
    f.Type("abc");
    EXPECT_EQ(f.ed->Text(), "abc");

    f.ed->SetEditStyle(mesDrop);
    f.ed->DropList()->Add("Tak");
    f.ed->DropList()->Add("Nie");
    TStringList got;
    int rows = 0;
    // No row count was set, so the editor reports its own 7, not the two items in the list.
    f.ed->GetDropList(&got, rows);
    EXPECT_EQ(got.Count(), 2);
    EXPECT_EQ(rows, 7);
    f.ed->DropSelect(1, "Nie");
    EXPECT_EQ(f.ed->Text(), "Nie");

    f.ed->SetEditStyle(mesCalendar);
    const TDateTime d = EncodeDate(2026, 12, 17);
    // The date is kept as text. Comparing with DateToStr of the same date keeps the test
    // independent of the date format in force.
    f.ed->DateTimeSelect(d);
    EXPECT_EQ(f.ed->Text(), DateToStr(d)) << "a date chosen without a handler is stored, not dropped";

    f.ed->SetEditStyle(mesLeftCheck);
    f.ed->EditButtonClick(0, true);
    EXPECT_EQ(f.ed->Text(), "1") << "a check click without a handler is stored";

    std::vector<bool> clicks;
    // Records the flag each click hands to the handler. Both calls below pass true, but only
    // mesUpDown passes it on; mesButton delivers false, hence {true, false}.
    f.ed->OnButtonClick = [&](TObject*, int, int, bool& down) { clicks.push_back(down); };
    f.ed->SetEditStyle(mesUpDown);
    f.ed->EditButtonClick(0, true);
    f.ed->SetEditStyle(mesButton);
    f.ed->EditButtonClick(0, true);
    EXPECT_EQ(clicks, (std::vector<bool>{true, false}));
    EXPECT_TRUE(f.errors.empty());
}

TEST(TMEditor, FocusedAgainByItsHostKeepsTheTypedText)
{
    TEditorForm f;
    ASSERT_TRUE(f.ed->EditorMode()) << "the value editor opens its editor on entering";
    // The editor is already open from the fixture's first SetFocus. Focusing the outer control
    // once more must leave the focus in the in-place editor, or the text sent next would be lost.
    f.ed->SetFocus();
    Application()->ProcessMessages();
    EXPECT_TRUE(f.ed->InplaceEditor()->Focused());
    SimulateText(f.ed, U"abc");
    SimulateKey(f.ed, VK_RETURN);
    EXPECT_EQ(f.ed->Text(), "abc");
}

TEST(TMEditor, AcceptHandlerDecidesWhatIsStored)
{
    TEditorForm f;
    f.ed->SetText("old");
    std::vector<AnsiString> seen;
    // The handler only notes the value and stores nothing. Once it is assigned, accepting text no
    // longer writes to the editor, so "old" survives Enter.
    f.ed->OnAcceptText = [&](TObject*, int c, int r, const AnsiString& v, int) {
        EXPECT_EQ(c + r, 0);
        seen.push_back(v);
    };
    f.Type("new");
    EXPECT_EQ(seen, std::vector<AnsiString>{"new"});
    EXPECT_EQ(f.ed->Text(), "old");
}

TEST(TMEditor, CheckBoxReadsTextAndLocksWhenReadOnly)
{
    TEditorForm f;
    f.ed->SetEditStyle(mesLeftCheck);
    bool checked, tri, enabled, grayed;
    // A 7 padded with blanks counts as checked just like a plain 1, whereas the "x" below does
    // not.
    for (const char* text : {"1", " 7 "}) {
        f.ed->SetText(text);
        f.ed->GetCheckState(0, 0, checked, tri, enabled, grayed);
        EXPECT_TRUE(checked) << text;
        EXPECT_TRUE(enabled);
        EXPECT_FALSE(grayed);
    }
    f.ed->SetText("x");
    f.ed->GetCheckState(0, 0, checked, tri, enabled, grayed);
    EXPECT_FALSE(checked);
    f.ed->SetText("1");
    f.ed->SetReadOnly(true);
    // The handler tries to force enabled to true. The read-only state must win, giving a disabled
    // and grayed box that still shows the text's checked state.
    f.ed->OnGetCheckState = [](TObject*, int, int, bool&, bool& e) { e = true; };
    f.ed->GetCheckState(0, 0, checked, tri, enabled, grayed);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(enabled) << "a handler cannot unlock a read-only editor";
    EXPECT_TRUE(grayed);
    // Lifted first so that the click is accepted; a click with false then stores "0", the
    // counterpart of the "1" stored for true.
    f.ed->SetReadOnly(false);
    f.ed->EditButtonClick(0, false);
    EXPECT_EQ(f.ed->Text(), "0");
}

TEST(TMEditor, DisabledAeroTakesParentColourUnlessHandlerChangesIt)
{
    TEditorForm f;
    f.form->SetColor(0x123456);
    f.ed->SetControlDrawStyle(kvrcdsAero);
    f.ed->SetEnabled(false);
    EXPECT_EQ(f.ed->BackgroundColor(false), TColor(0x123456));
    EXPECT_EQ(f.ed->ForegroundColor(false), f.ed->AeroColorDisabledText());
    // Both colours arrive by reference, so the handler replaces the parent's background and the
    // disabled text colour alike.
    f.ed->OnGetDisabledColors = [](TWinControl*, TColor& fg, TColor& bg) {
        fg = clRed;
        bg = clBlue;
    };
    EXPECT_EQ(f.ed->BackgroundColor(false), clBlue);
    EXPECT_EQ(f.ed->ForegroundColor(true), clRed);
}

// --- the field editor -----------------------------------------------------------------------------

/// A data editor on field NAZWA (right-aligned, drop-down style) of an in-memory set.
struct TDataForm {
    TForm* form = new TForm(nullptr);
    // Created without an owner, so the destructor has to delete it itself.
    TMDataSet* ds = new TMDataSet(nullptr);
    TMDataEditor* ed = new TMDataEditor(static_cast<TComponent*>(form));
    TMField* field;

    TDataForm()
    {
        field = ds->Fields()->Add();
        field->SetName("NAZWA");
        field->SetType(mftString);
        field->SetAlignment(maRightBottom);
        field->EditStyle = mesDrop;
        // The field is fully defined before the set opens.
        ds->Open();
        form->SetClientWidth(300);
        form->SetClientHeight(200);
        ed->SetParent(form);
        ed->SetBounds(10, 10, 150, 30);
        ed->SetDataSet(ds);
        // The blanks around the name are deliberate input: the editor reports plain "NAZWA"
        // afterwards.
        ed->SetFieldName(" NAZWA ");
        form->Show();
    }
    ~TDataForm()
    {
        // The form goes first because its editor is still attached to the set.
        delete form;
        delete ds;
    }
    void AddRow(const AnsiString& v)
    {
        // Append makes the new row current, so the value lands there and the set stays on it.
        // After several calls the last row added is the one the editor shows.
        ds->Append();
        field->SetAsString(v);
    }
    AnsiString Text()
    {
        AnsiString t;
        ed->DoGetText(0, 0, t);
        return t;
    }
    std::pair<TMEditStyle, bool> Style() { return StyleOf(ed); }
};

TEST(TMDataEditor, EmptySetShowsNothingButKeepsAlignment)
{
    TDataForm f;
    EXPECT_EQ(f.ed->FieldName(), "NAZWA");
    EXPECT_EQ(f.Text(), "");
    // The field asks for mesDrop, but with no row to write to the cell falls back to a text style
    // without editing. The alignment needs no row and still comes from the field.
    EXPECT_EQ(f.Style(), std::make_pair(mesEdit, false)) << "no row to edit";
    TMAlignment al = maLeftTop;
    f.ed->DoGetAlignment(0, 0, al);
    EXPECT_EQ(al, maRightBottom);
    f.AddRow("Jabłko");
    f.AddRow("Gruszka");
    EXPECT_EQ(f.Text(), "Gruszka");
    EXPECT_EQ(f.Style(), std::make_pair(mesDrop, true));
    f.ds->First();
    EXPECT_EQ(f.Text(), "Jabłko") << "follows the current row";
    // No drop list was filled here; the text passed in is what gets written, to the first row made
    // current above.
    f.ed->DropSelect(0, "Śliwka");
    EXPECT_EQ(f.field->GetAsString(), "Śliwka") << "the choice goes into the current row's field";
}

TEST(TMDataEditor, ReadOnlySetOrEditorShowsEditWithoutEditing)
{
    TDataForm f;
    f.AddRow("a");
    f.ds->ReadOnly = true;
    EXPECT_EQ(f.Style(), std::make_pair(mesEdit, false));
    f.field->EditStyle = mesRightCheck;
    EXPECT_EQ(f.Style(), std::make_pair(mesRightCheck, true)) << "check styles keep theirs";
    // The set is made writable again so that the next checks see the editor's own read-only flag
    // alone.
    f.ds->ReadOnly = false;
    f.ed->SetReadOnly(true);
    f.field->EditStyle = mesCalendar;
    EXPECT_EQ(f.Style(), std::make_pair(mesEdit, false));
    bool checked, tri, enabled, grayed;
    f.ed->GetCheckState(0, 0, checked, tri, enabled, grayed);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(grayed);
}

TEST(TMDataEditor, FieldNameIsChecked)
{
    TDataForm f;
    // Gives the error code of a refused name, or 0 when SetFieldName does not throw.
    auto code = [&](const char* name) {
        try {
            f.ed->SetFieldName(name);
        } catch (const EMDataError& e) {
            return e.GetErrorCode();
        }
        return 0;
    };
    // A leading digit and a hyphen give different codes, and neither refused name replaces the
    // current one.
    EXPECT_EQ(code("1abc"), 333);
    EXPECT_EQ(code("a-b"), 332);
    EXPECT_EQ(f.ed->FieldName(), "NAZWA");
    // Well formed but matching no field: the name is accepted, GetField gives null and the cell
    // becomes static.
    EXPECT_EQ(code("BRAK"), 0);
    EXPECT_EQ(f.ed->GetField(), nullptr);
    EXPECT_EQ(f.Style(), std::make_pair(mesStatic, false));
}

} // namespace
