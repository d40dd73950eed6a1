/*
 * Drives cell editing in the grid with simulated keys, mouse clicks and focus changes, then checks
 * what was accepted, refused or left alone. TEditForm puts a grid on a shown form, and its
 * handlers answer from the fixture's fields and log acceptances, clicks, navigation and errors.
 * The fields are read each time the grid asks, so a test sets style, allow or cells first and then
 * triggers the editor. Logs are cleared midway where only the next step counts. Tests that need a
 * failing or silent handler replace the fixture's own.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/foundation/Juverror.h"
#include "lib/grid/Ucstgrid.h"
#include "lib/grid/Uminedit.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiTestSupport.h"

namespace {

/// A focused 3 x 5 grid of 60 x 20 cells on a shown form whose cells hold texts; edit style,
/// acceptance, button clicks and errors are recorded.
struct TEditForm {
    // The form owns the grid and the second edit box, so deleting it in the destructor frees all
    // three.
    TForm* form = new TForm(nullptr);
    TMCustomGrid* g = new TMCustomGrid(static_cast<TComponent*>(form));
    TEdit* other = new TEdit(form);
    // Keyed by column, then row. Reading a cell that was never set creates it with empty text.
    std::map<std::pair<int, int>, AnsiString> cells;
    TMEditStyle style = mesEdit;
    bool allow = true;
    std::vector<TMGridNavigation> navs;
    // One accepted value with the cell it was meant for; selIdx is -1 for typed text and the list
    // index for a choice from a drop list.
    struct Accepted {
        int col, row;
        AnsiString value;
        int selIdx;
    };
    std::vector<Accepted> accepted;
    std::vector<TDateTime> dates;
    // The down state the handler was given on each click, before it could change it.
    std::vector<bool> clicks;
    int afterEdits = 0;
    std::vector<AnsiString> errors;
    // The check box's stored value: OnButtonClick writes it and OnGetCheckState reads it back,
    // which closes the loop for a toggle.
    bool checked = false, checkEnabled = true;

    // Builds a grid ready for keys: mode, size and handlers are in place before the form is shown,
    // then the grid gets the focus and pending messages run. Tests therefore begin on cell (0, 0)
    // with the editor not yet asked for.
    explicit TEditForm(TMGridMode mode = mgmNormal)
    {
        form->SetClientWidth(300);
        form->SetClientHeight(200);
        g->SetParent(form);
        g->SetBounds(0, 0, 200, 120);
        // The cells take 3 x 60 by 5 x 20 pixels, which fits into 200 by 120, so without scroll
        // bars a cell's pixels follow from its column and row.
        g->SetScrollBars(ssNone);
        g->SetMode(mode);
        g->SetCols(3);
        g->SetRows(5);
        g->SetDefaultColWidth(60);
        g->SetRowHeight(20);
        other->SetParent(form);
        // Placed to the right of the grid, which ends at 200; it serves as somewhere else for the
        // focus to go.
        other->SetBounds(210, 0, 80, 20);
        g->OnGetText = [this](TObject*, int c, int r, AnsiString& t) { t = cells[{c, r}]; };
        g->OnGetEditStyle = [this](TObject*, int, int, TMEditStyle& s, bool& a) {
            s = style;
            a = allow;
        };
        g->OnAcceptText = [this](TObject*, int c, int r, const AnsiString& v, int i) {
            accepted.push_back({c, r, v, i});
            // Stores the value as a real owner of the data would, so the next read of the cell
            // shows the accepted text.
            cells[{c, r}] = v;
        };
        g->OnAcceptDateTime = [this](TObject*, int, int, TDateTime d) { dates.push_back(d); };
        g->OnButtonClick = [this](TObject*, int, int, bool& down) {
            clicks.push_back(down);
            // Only the check styles keep a state; for other styles the click is just logged.
            if (style == mesRightCheck || style == mesLeftCheck)
                checked = down;
        };
        g->OnGetCheckState = [this](TObject*, int, int, bool& c, bool& e) {
            c = checked;
            e = checkEnabled;
        };
        g->OnAfterEdit = [this](TObject*) { ++afterEdits; };
        g->OnNavigation = [this](TObject*, TMGridNavigation nav, int&, int&, int&, int&, bool&, bool&) {
            navs.push_back(nav);
        };
        // Exceptions that handlers throw while a key or message is processed end up here, so a
        // test can count them instead of being aborted.
        Application()->OnException = [this](TObject*, Exception* e) { errors.push_back(e->Message); };
        form->Show();
        g->SetFocus();
        Application()->ProcessMessages();
        // Taking the focus and the first layout may already have logged navigation, which would
        // disturb checks on the first entry.
        navs.clear();
    }
    ~TEditForm()
    {
        // The handler belongs to the application and points to this fixture, so it must be removed
        // before the fixture is gone.
        Application()->OnException = nullptr;
        delete form;
    }
    void Key(unsigned short k, TShiftState s = {}) { SimulateKey(g, k, s); }
    // Null when the grid has no editor yet, so tests check EditorMode or the pointer before using
    // it.
    TMInplaceEdit* Editor() { return dynamic_cast<TMInplaceEdit*>(g->InplaceEditor()); }
};

// Builds a set with a single shift flag in one expression, for use in calls and in the case table.
TShiftState Sh(TShiftFlag f)
{
    TShiftState s;
    s << f;
    return s;
}

// --- the lock-up: keys keep working with and without an editor ----------------------------------

struct ModeCase {
    const char* name;
    TMGridMode mode;
};

class GridEditModes : public testing::TestWithParam<ModeCase> {};

TEST_P(GridEditModes, StaticCellsNeverEnterEditorMode)
{
    TEditForm f(GetParam().mode);
    f.g->OnGetEditStyle = nullptr; // the default: mesStatic without editing
    // Return finds nothing to edit and moves from (0, 0) to (1, 0); Down and Right then lead to
    // (2, 1), which the checks below expect.
    f.Key(VK_RETURN);
    EXPECT_FALSE(f.g->EditorMode());
    f.Key(VK_DOWN);
    f.Key(VK_RIGHT);
    EXPECT_FALSE(f.g->EditorMode());
    EXPECT_EQ(f.g->GetSelCol(), 2) << "Return moves on without an editor";
    EXPECT_EQ(f.g->GetSelRow(), 1);
    f.Key(VK_ESCAPE);
    f.Key(VK_UP);
    EXPECT_EQ(f.g->GetSelRow(), 0);
}

TEST_P(GridEditModes, ArrowsAndEscWorkWhileEditing)
{
    TEditForm f(GetParam().mode);
    // The two modes differ in one point: whether the editor opens again by itself after a move or
    // after Esc.
    const bool prefer = GetParam().mode == mgmPreferEdit;
    f.Key(VK_RETURN);
    ASSERT_TRUE(f.g->EditorMode());
    ASSERT_NE(f.Editor(), nullptr);
    EXPECT_TRUE(f.Editor()->Focused());
    f.Key(VK_DOWN);
    EXPECT_EQ(f.g->GetSelRow(), 1);
    EXPECT_EQ(f.g->EditorMode(), prefer) << "the prefer-edit mode keeps the editor open from cell to cell";
    // In normal mode the arrow closed the editor, so it has to be opened again before Esc can be
    // tested.
    if (!prefer)
        f.Key(VK_RETURN);
    ASSERT_TRUE(f.g->EditorMode());
    f.navs.clear();
    f.Key(VK_ESCAPE);
    EXPECT_EQ(f.g->EditorMode(), prefer) << "only the prefer-edit mode opens the editor again";
    ASSERT_FALSE(f.navs.empty());
    EXPECT_EQ(f.navs[0], mgnEditCancelled);
    EXPECT_TRUE(f.g->Focused() || (f.Editor()->Focused() && prefer));
    f.Key(VK_DOWN);
    EXPECT_EQ(f.g->GetSelRow(), 2) << "keys reach the grid after Esc";
    // The editor was left by arrow and by Esc without any typing, so no value may have been handed
    // over.
    EXPECT_TRUE(f.accepted.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, GridEditModes,
                         testing::Values(ModeCase{"Normal", mgmNormal}, ModeCase{"PreferEdit", mgmPreferEdit}),
                         [](const testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

// --- accepting text --------------------------------------------------------------------------------

TEST(TMCustomGridEdit, TypedTextIsAcceptedOnReturnAndMovesOn)
{
    TEditForm f;
    f.cells[{0, 0}] = "old";
    f.Key(VK_RETURN);
    ASSERT_TRUE(f.g->EditorMode());
    EXPECT_EQ(f.Editor()->Text(), "old");
    // The first typed key replaces the whole old text instead of adding to it. The keys come
    // without Shift, hence lower case.
    f.Key('A');
    f.Key('B');
    // Gives the text still being typed; the cell itself holds "old" until the edit is accepted.
    EXPECT_EQ(f.g->CurrentEditorText(0, 0), "ab");
    f.navs.clear();
    f.Key(VK_RETURN);
    ASSERT_EQ(f.accepted.size(), 1u);
    EXPECT_EQ(f.accepted[0].value, "ab");
    EXPECT_EQ(f.accepted[0].selIdx, -1);
    EXPECT_EQ(f.afterEdits, 1);
    EXPECT_FALSE(f.g->EditorMode());
    ASSERT_FALSE(f.navs.empty());
    EXPECT_EQ(f.navs.back(), mgnEditAccepted);
    EXPECT_EQ(f.g->GetSelCol(), 1) << "an accepted edit moves as Return does";
}

// --- the platform's triggers: F2 and a typed character --------------------------------------------

struct TriggerCase {
    const char* name;
    TMEditStyle style;
    bool allow;
    unsigned short key;     // pressed when `typed` is empty
    TShiftState shift;
    std::u32string typed;   // typed as text instead of the key
    const char* shown;      // the editor's text after the trigger; null: the editor stays closed
    const char* stored;     // what "5" + Return then stores
};

class GridEditTriggers : public testing::TestWithParam<TriggerCase> {};

TEST_P(GridEditTriggers, OpenOnlyAnEditableCellAndKeepTheText)
{
    const TriggerCase& c = GetParam();
    TEditForm f;
    f.style = c.style;
    f.allow = c.allow;
    f.cells[{0, 0}] = "old";
    // A character outside the plain keys has no key code to press, so it is sent as text.
    if (c.typed.empty())
        f.Key(c.key, c.shift);
    else
        SimulateText(f.g, c.typed);
    ASSERT_EQ(f.g->EditorMode(), c.shown != nullptr);
    // A trigger that must not open the editor ends here: the focus has stayed with the grid and
    // nothing was stored. The code below would need an editor.
    if (!c.shown) {
        EXPECT_TRUE(f.g->Focused());
        EXPECT_TRUE(f.accepted.empty());
        return;
    }
    EXPECT_TRUE(f.Editor()->Focused());
    EXPECT_EQ(f.Editor()->Text(), c.shown);
    // Typed after the trigger to prove where the caret stands: "old" becomes "old5" after F2, and
    // a digit 7 that replaced the text becomes "75".
    f.Key('5');
    f.Key(VK_RETURN);
    ASSERT_EQ(f.accepted.size(), 1u);
    EXPECT_EQ(f.accepted[0].value, c.stored);
    EXPECT_FALSE(f.g->EditorMode());
}

// The letter typed as text is expected back as the single byte 9F. Its literal is split before the
// 5, since a hex escape takes in all hex digits that follow and would swallow it.
INSTANTIATE_TEST_SUITE_P(
    Keys, GridEditTriggers,
    testing::Values(TriggerCase{"F2KeepsTheTextWithTheCaretAtItsEnd", mesEdit, true, VK_F2, {}, {}, "old", "old5"},
                    TriggerCase{"DigitStartsTheText", mesEdit, true, '7', {}, {}, "7", "75"},
                    TriggerCase{"LetterStartsTheText", mesButton, true, 'K', {}, {}, "k", "k5"},
                    TriggerCase{"PolishLetterStartsTheText", mesDrop, true, 0, {}, U"ź", "\x9f", "\x9f" "5"},
                    TriggerCase{"ReadOnlyCellStaysClosedOnADigit", mesEdit, false, '7', {}, {}, nullptr, nullptr},
                    TriggerCase{"ReadOnlyCellStaysClosedOnF2", mesEdit, false, VK_F2, {}, {}, nullptr, nullptr},
                    TriggerCase{"CheckCellStaysClosed", mesRightCheck, true, '7', {}, {}, nullptr, nullptr},
                    TriggerCase{"CtrlCStaysClosed", mesEdit, true, 'C', Sh(ssCtrl), {}, nullptr, nullptr},
                    TriggerCase{"CtrlF2StaysClosed", mesEdit, true, VK_F2, Sh(ssCtrl), {}, nullptr, nullptr},
                    TriggerCase{"AltF2StaysClosed", mesEdit, true, VK_F2, Sh(ssAlt), {}, nullptr, nullptr}),
    [](const testing::TestParamInfo<TriggerCase>& i) { return std::string(i.param.name); });

TEST(TMCustomGridEdit, EqualTextAndCancelledEditAcceptNothing)
{
    TEditForm f;
    f.cells[{0, 0}] = "same";
    f.Key(VK_RETURN);
    // The first Return opened the editor and this one closes it. The text equals the cell's, so
    // neither OnAcceptText nor OnAfterEdit runs.
    f.Key(VK_RETURN); // unchanged text
    EXPECT_TRUE(f.accepted.empty());
    EXPECT_EQ(f.afterEdits, 0);

    f.g->SetSelRow(0);
    f.Key(VK_RETURN);
    f.Key('X');
    f.g->CancelEditor();
    EXPECT_FALSE(f.g->EditorMode());
    EXPECT_TRUE(f.accepted.empty()) << "a cancelled edit accepts nothing";
    f.Key(VK_RETURN);
    f.Key('Y');
    // Hides the editor and accepts without moving on. If the earlier cancel were still remembered,
    // "y" would be thrown away here.
    f.g->HideEditorNoMove();
    ASSERT_EQ(f.accepted.size(), 1u) << "the next hide accepts normally";
    EXPECT_EQ(f.accepted[0].value, "y");
}

TEST(TMCustomGridEdit, LeavingTheGridAcceptsTheText)
{
    TEditForm f;
    f.Key(VK_RETURN);
    f.Key('Q');
    f.other->SetFocus();
    // Runs the messages that the change of focus has queued before the result is checked.
    Application()->ProcessMessages();
    EXPECT_FALSE(f.g->EditorMode());
    ASSERT_EQ(f.accepted.size(), 1u);
    EXPECT_EQ(f.accepted[0].value, "q");
}

TEST(TMCustomGridEdit, ClickOnAnotherCellAcceptsTheTextAndMovesThere)
{
    TEditForm f;
    f.Key(VK_RETURN);
    f.Key('Z');
    ASSERT_TRUE(f.g->EditorMode());
    // Cell (2, 3): 60-pixel columns, 20-pixel rows.
    SimulateMouse(f.g, umClick, mbLeft, 2 * 60 + 30, 3 * 20 + 10);
    Application()->ProcessMessages();
    ASSERT_EQ(f.accepted.size(), 1u) << "the typed text is accepted before the move";
    // The text belongs to the cell where it was typed, so it has to be stored under (0, 0) before
    // the selection changes.
    EXPECT_EQ(f.accepted[0].col, 0);
    EXPECT_EQ(f.accepted[0].row, 0);
    EXPECT_EQ(f.accepted[0].value, "z");
    EXPECT_EQ(f.g->GetSelCol(), 2);
    EXPECT_EQ(f.g->GetSelRow(), 3);
}

TEST(TMCustomGridEdit, RefusedTextStaysInTheEditorAndShowsOnce)
{
    TEditForm f;
    int tries = 0;
    // Takes the place of the fixture's handler: it refuses "b" and counts the attempts, while
    // other values are logged without being written to cells.
    f.g->OnAcceptText = [&](TObject*, int, int, const AnsiString& v, int) {
        ++tries;
        if (v == "b")
            throw Exception("bad value");
        f.accepted.push_back({0, 0, v, -1});
    };
    f.Key(VK_RETURN);
    f.Key('B');
    f.navs.clear();
    // The exception is caught on the way and shown through the application, and the editor stays
    // open on the same cell.
    f.Key(VK_RETURN);
    EXPECT_EQ(f.errors.size(), 1u);
    EXPECT_EQ(f.afterEdits, 0);
    EXPECT_TRUE(f.g->EditorMode()) << "the refused text is not lost";
    EXPECT_EQ(f.Editor()->Text(), "b");
    EXPECT_EQ(f.g->GetSelRow(), 0);
    ASSERT_FALSE(f.navs.empty());
    EXPECT_EQ(f.navs[0], mgnNoMove) << "the navigation state is applied again";
    // Leaving the grid with the refused text does not try it again.
    f.other->SetFocus();
    Application()->ProcessMessages();
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(f.errors.size(), 1u);
    // Corrected text is accepted: the accepting flag was cleared.
    f.g->SetFocus();
    f.Editor()->SetFocus();
    // The refused "b" is still in the editor, so it is selected for the next key to replace it;
    // otherwise the text would hold both letters.
    f.Editor()->SelectAll();
    f.Key('C');
    f.Key(VK_RETURN);
    ASSERT_EQ(f.accepted.size(), 1u);
    EXPECT_EQ(f.accepted[0].value, "c");
}

// --- edit styles --------------------------------------------------------------------------------------

struct StyleCase {
    const char* name;
    // The style the handler asks for; style and allowed further down are what remains after the
    // grid has applied its mode and read-only flag.
    TMEditStyle asked;
    bool allow;
    bool readOnly;
    TMGridMode mode;
    TMEditStyle style;
    bool allowed;
    // Whether the editor opens at all, which differs from allowed: a cell that refuses typing can
    // still show its text.
    bool editorShows;
};

class GridEditStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(GridEditStyles, ReadOnlyAndStaticApplyAfterTheHandler)
{
    const StyleCase& c = GetParam();
    TEditForm f(c.mode);
    f.style = c.asked;
    f.allow = c.allow;
    f.g->SetReadOnly(c.readOnly);
    TMEditStyle s;
    bool a;
    // The results are checked after the fixture's handler has answered, so a handler cannot lift
    // the read-only flag or the static mode.
    f.g->DoGetEditStyle(0, 0, s, a);
    EXPECT_EQ(s, c.style);
    EXPECT_EQ(a, c.allowed);
    f.g->SetEditorMode(true);
    EXPECT_EQ(f.g->EditorMode(), c.editorShows);
    // Column 5 does not exist in a grid of three, and the handler's answer must not count there.
    f.g->DoGetEditStyle(5, 0, s, a);
    EXPECT_EQ(s, mesStatic) << "a cell out of range stays static";
}

// Read-only turns button, drop and calendar into a plain edit that still opens. Static mode turns
// an edit into static text, which has no editor. A check keeps its style throughout but opens only
// when it is allowed and the mode is not static.
INSTANTIATE_TEST_SUITE_P(
    Styles, GridEditStyles,
    testing::Values(StyleCase{"Static", mesStatic, true, false, mgmNormal, mesStatic, false, false},
                    StyleCase{"Edit", mesEdit, true, false, mgmNormal, mesEdit, true, true},
                    StyleCase{"EditNoAllow", mesEdit, false, false, mgmNormal, mesEdit, false, true},
                    StyleCase{"ButtonReadOnly", mesButton, true, true, mgmNormal, mesEdit, false, true},
                    StyleCase{"DropReadOnly", mesDrop, true, true, mgmNormal, mesEdit, false, true},
                    StyleCase{"CalendarReadOnly", mesCalendar, true, true, mgmNormal, mesEdit, false, true},
                    StyleCase{"UpDown", mesUpDown, true, false, mgmNormal, mesUpDown, true, true},
                    StyleCase{"EditInStaticMode", mesEdit, true, false, mgmStatic, mesStatic, false, false},
                    StyleCase{"CheckInStaticMode", mesRightCheck, true, false, mgmStatic, mesRightCheck, false,
                              false},
                    StyleCase{"CheckWithoutAllow", mesLeftCheck, false, false, mgmNormal, mesLeftCheck, false, false},
                    StyleCase{"Check", mesRightCheck, true, false, mgmNormal, mesRightCheck, true, true}),
    [](const testing::TestParamInfo<StyleCase>& i) { return std::string(i.param.name); });

TEST(TMCustomGridEdit, MaskAndLimitOnlyForEditableTextCells)
{
    TEditForm f;
    bool withMask = true;
    // Switched by the loop below between a mask and an empty one, so that mask and length limit
    // are looked at separately.
    f.g->OnGetEditMask = [&](TObject*, int, int, AnsiString& m) { m = withMask ? "99;1;_" : ""; };
    f.g->OnGetEditLimit = [](TObject*, int, int, int& l) { l = 4; };
    struct Case {
        TMEditStyle style;
        bool allow;
        bool gets;
    };
    // Mask and limit reach the editor for an edit or drop cell that allows typing. Refused typing,
    // a check and a static cell get neither.
    for (const Case& c : {Case{mesEdit, true, true}, Case{mesEdit, false, false}, Case{mesRightCheck, true, false},
                          Case{mesStatic, true, false}, Case{mesDrop, true, true}}) {
        SCOPED_TRACE(int(c.style));
        f.style = c.style;
        f.allow = c.allow;
        // Read through the editor, which asks the grid; a mask sets a length of its own.
        for (bool mask : {true, false}) {
            withMask = mask;
            // Closes the editor of the round before, so that opening it again makes it ask the
            // grid for the new style and mask.
            f.g->CancelEditor();
            f.g->SetEditorMode(true);
            // A static cell opens no editor, so it has nothing to look at.
            if (!f.g->EditorMode())
                continue;
            if (mask)
                EXPECT_EQ(f.Editor()->EditMask(), c.gets ? "99;1;_" : "");
            else
                EXPECT_EQ(f.Editor()->MaxLength(), c.gets ? 4 : 0);
        }
    }
}

// --- buttons, checks, lists and dates ------------------------------------------------------------------

TEST(TMCustomGridEdit, ButtonClicksByStyle)
{
    TEditForm f;
    struct Case {
        TMEditStyle style;
        bool down;
        bool fires;
        bool result;
    };
    // Logs the click and leaves the down state alone, unlike the fixture's handler, which would
    // also change the check state.
    f.g->OnButtonClick = [&](TObject*, int, int, bool& down) { f.clicks.push_back(down); };
    // Plain edit and static cells have no button, so the click reaches neither the handler nor
    // OnAfterEdit.
    for (const Case& c : {Case{mesEdit, true, false, false}, Case{mesButton, true, true, false},
                          Case{mesUpDown, true, true, false}, Case{mesRightCheck, true, true, false},
                          Case{mesStatic, false, false, false}}) {
        SCOPED_TRACE(int(c.style));
        f.style = c.style;
        f.clicks.clear();
        f.afterEdits = 0;
        EXPECT_EQ(f.g->EditButtonClick(0, c.down), c.result);
        EXPECT_EQ(f.clicks.size(), c.fires ? 1u : 0u);
        EXPECT_EQ(f.afterEdits, c.fires ? 1 : 0);
        if (c.fires) {
            // For the button style the handler sees false although true was passed in; up-down and
            // check pass the given state on.
            EXPECT_EQ(f.clicks[0], c.style == mesButton ? false : c.down) << "a button is always asked up";
        }
    }
    // A handler may keep the button down.
    f.style = mesButton;
    f.g->OnButtonClick = [](TObject*, int, int, bool& down) { down = true; };
    // The call returns what the handler left in the down state, here true although it started as
    // false.
    EXPECT_TRUE(f.g->EditButtonClick(0, false));
}

TEST(TMCustomGridEdit, CheckCellsToggleWithSpaceAndThroughTheEditor)
{
    TEditForm f;
    f.style = mesRightCheck;
    // No editor is open yet, so the grid itself toggles the box.
    f.Key(VK_SPACE);
    EXPECT_TRUE(f.checked);
    EXPECT_EQ(f.afterEdits, 1) << "OnAfterEdit follows a Space toggle";
    f.Key(VK_RETURN);
    ASSERT_TRUE(f.g->EditorMode());
    EXPECT_TRUE(f.Editor()->ReadOnly()) << "a check editor never takes text";
    // The same key now goes to the open editor, which must reach the same stored value and refresh
    // its own box.
    f.Key(VK_SPACE);
    EXPECT_FALSE(f.checked);
    EXPECT_EQ(f.afterEdits, 2);
    EXPECT_FALSE(f.Editor()->Checked());
    f.Key(VK_RETURN, Sh(ssCtrl));
    EXPECT_TRUE(f.checked);
    EXPECT_TRUE(f.g->EditorMode()) << "Ctrl+Enter toggles without leaving the editor";
    // A click on the strip of the editor.
    const int x = f.Editor()->Width() - f.Editor()->ButtonWidth() / 2;
    SimulateMouse(f.Editor(), umPress, mbLeft, x, 5);
    SimulateMouse(f.Editor(), umRelease, mbLeft, x, 5);
    EXPECT_FALSE(f.checked);
    // One for each toggle: Space in the grid, Space in the editor, Ctrl+Enter and the click.
    EXPECT_EQ(f.afterEdits, 4);
}

TEST(TMCustomGridEdit, ReadOnlyGridRefusesEveryChange)
{
    TEditForm f;
    f.g->SetReadOnly(true);
    for (TMEditStyle s : {mesRightCheck, mesLeftCheck}) {
        f.style = s;
        // The cell itself allows the change, so the refusals below can come only from the
        // read-only grid.
        f.allow = true;
        f.Key(VK_SPACE);
        f.Key(VK_RETURN, Sh(ssCtrl));
        f.Key(VK_RETURN, Sh(ssAlt));
        EXPECT_FALSE(f.g->EditButtonClick(0, true));
        // Pixel (55, 5) lies in cell (0, 0), whose column ends at 60 and whose row ends at 20.
        SimulateMouse(f.g, umPress, mbLeft, 55, 5);
        SimulateMouse(f.g, umRelease, mbLeft, 55, 5);
    }
    // The handler was not even called, which matters because it changes the data itself.
    EXPECT_TRUE(f.clicks.empty());
    // Each style matches the call that follows it, so a wrong style cannot be the reason why
    // nothing is accepted.
    f.style = mesDrop;
    f.g->DropSelect(1, "x");
    f.style = mesCalendar;
    f.g->DateTimeSelect(45000);
    f.style = mesEdit;
    // Starts again from a closed editor, so that the next Return opens it with the edit style
    // instead of closing one left over.
    f.g->CancelEditor();
    f.Key(VK_RETURN);
    ASSERT_TRUE(f.g->EditorMode()) << "a read-only editor shows its text to copy";
    EXPECT_TRUE(f.Editor()->ReadOnly());
    // Had the letter got into the text, the Return after it would find a changed value and accept
    // it.
    f.Key('Z');
    f.Key(VK_RETURN);
    EXPECT_TRUE(f.accepted.empty());
    EXPECT_TRUE(f.dates.empty());
    EXPECT_TRUE(f.clicks.empty());
    EXPECT_EQ(f.afterEdits, 0);
    EXPECT_FALSE(f.checked);
}

TEST(TMCustomGridEdit, DropChoiceAndDateAcceptOnlyForTheirStyle)
{
    TEditForm f;
    f.style = mesDrop;
    f.allow = false; // a list choice needs no typing
    // Index -1 means that nothing was chosen from the list, so its text is ignored.
    f.g->DropSelect(-1, "none");
    EXPECT_TRUE(f.accepted.empty());
    f.g->DropSelect(2, "two");
    ASSERT_EQ(f.accepted.size(), 1u);
    EXPECT_EQ(f.accepted[0].selIdx, 2);
    EXPECT_EQ(f.afterEdits, 1);
    // The cell is still a drop cell, so a date is not accepted; the same call works once the style
    // is calendar.
    f.g->DateTimeSelect(45000);
    EXPECT_TRUE(f.dates.empty());
    f.style = mesCalendar;
    f.g->DateTimeSelect(45000);
    ASSERT_EQ(f.dates.size(), 1u);
    EXPECT_EQ(f.afterEdits, 2);
}

TEST(TMCustomGridEdit, DateAcceptanceIsGuardedLikeText)
{
    TEditForm f;
    f.style = mesCalendar;
    int depth = 0;
    f.g->OnAcceptDateTime = [&](TObject*, int, int, TDateTime d) {
        f.dates.push_back(d);
        // Happens during the first acceptance, of 50. Without the guard, 51 would be logged as
        // well and the count below would be 2.
        if (++depth == 1)
            f.g->DateTimeSelect(d + 1); // a second acceptance while one runs is ignored
        if (d == 100)
            throw Exception("bad date");
    };
    f.g->DateTimeSelect(50);
    EXPECT_EQ(f.dates.size(), 1u);
    f.navs.clear();
    // Called directly and not from a key, so the exception reaches the caller instead of the
    // application's handler.
    EXPECT_THROW(f.g->DateTimeSelect(100), Exception);
    ASSERT_FALSE(f.navs.empty());
    EXPECT_EQ(f.navs[0], mgnNoMove);
    f.g->DateTimeSelect(60);
    // The three are 50, 100 and 60. The refused 100 counts because the handler logs it before it
    // throws, and 60 gets through only if the guard was released.
    EXPECT_EQ(f.dates.size(), 3u) << "a failed acceptance clears the accepting flag";
}

TEST(TMCustomGridEdit, NoEditorWindowKeepsTheKeysWithTheGrid)
{
    // A grid that can supply no editor window, although its cells ask for an editable style.
    struct TBareGrid : TMCustomGrid {
        using TMCustomGrid::TMCustomGrid;
        TInplaceEdit* CreateEditor() override { return nullptr; }
    };
    TForm form(nullptr);
    auto* g = new TBareGrid(static_cast<TComponent*>(&form));
    g->SetParent(&form);
    g->SetBounds(0, 0, 200, 100);
    g->SetCols(2);
    g->SetRows(4);
    g->OnGetEditStyle = [](TObject*, int, int, TMEditStyle& s, bool& a) {
        s = mesEdit;
        a = true;
    };
    form.Show();
    g->SetFocus();
    // Opening the editor fails, so Return acts as it does on a static cell and moves on to column
    // 1. The grid must not stay in editor mode, or the Down after it would not reach it.
    SimulateKey(g, VK_RETURN);
    EXPECT_FALSE(g->EditorMode());
    EXPECT_EQ(g->GetSelCol(), 1);
    SimulateKey(g, VK_DOWN);
    EXPECT_EQ(g->GetSelRow(), 1);
}

} // namespace
