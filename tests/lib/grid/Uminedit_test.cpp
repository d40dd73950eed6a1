/*
 * Opens a grid's in-place editor in its various styles and checks how it reacts to keys, typed
 * text and the mouse, and how it paints. The form fixture answers the grid's events from its own
 * plain fields, so a test fills in style, text, items or calendar data first and then calls
 * Open(). What the user would have chosen comes back through the same events into picks, dates and
 * navs. Drop-down tests go on to call DropDown() or send a key, and then work on the pop-up list
 * or calendar. A change of style or mask is followed by closing the editor and opening it again.
 */
#include "lib/grid/Uminedit.h"

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "lib/foundation/MCtrlErr.h"
#include "lib/grid/Ucstgrid.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiForms.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiTestSupport.h"

namespace {

/// An editor whose painting a test can run on a recording canvas.
struct TOpenEdit : TMInplaceEdit {
    using TMInplaceEdit::TMInplaceEdit;
    using TMInplaceEdit::PaintWindow;
};

/// A grid that records the check boxes it paints and the text lines it is asked for.
struct TRecGrid : TMCustomGrid {
    using TMCustomGrid::TMCustomGrid;
    struct Box {
        bool checked, grayed;
    };
    std::vector<Box> boxes;
    std::vector<int> textLines;
    // Gives the grid an editor with a public PaintWindow, and is what makes the static_cast in
    // Open() valid.
    TInplaceEdit* CreateEditor() override { return new TOpenEdit(this); }
    void DoPaintCheckbox(TCanvas* c, const TRect& r, int col, int row, bool checked, bool tri, bool grayed,
                         bool pressed) override
    {
        // The flags are noted before the inherited painting runs, so the box is still drawn as
        // usual.
        boxes.push_back({checked, grayed});
        TMCustomGrid::DoPaintCheckbox(c, r, col, row, checked, tri, grayed, pressed);
    }
    void DoGetText(int, int, AnsiString& txt) override
    {
        textLines.push_back(CurrentTextLine());
        // The text carries the number of the line it was asked for, so a recorded drawing call
        // shows which line was painted.
        txt = "line" + std::to_string(CurrentTextLine());
    }
};

/// A focused grid of 3 x 6 cells 80 x 20 on a form; the first cell's editor is open.
struct TEditorForm {
    TForm* form = new TForm(nullptr);
    TRecGrid* g = new TRecGrid(static_cast<TComponent*>(form));
    TMEditStyle style = mesEdit;
    bool editable = true;
    std::vector<AnsiString> items;
    // The number of rows the drop-down list is asked to show, which may differ from the number of
    // items.
    int rows = 7;
    AnsiString text;
    struct Pick {
        int index;
        AnsiString text;
    };
    std::vector<Pick> picks;
    std::vector<TDateTime> dates;
    std::vector<TMGridNavigation> navs;
    TMCalendarData cal;
    bool checked = false, checkEnabled = true;
    // Keyed by month alone, so the same days are given for that month in any year.
    std::map<int, std::vector<int>> boldDays; // month -> days
    std::vector<std::pair<int, int>> boldAsked;

    // With show false the form stays hidden and the grid unfocused, for a test that shows it
    // modally and sets the focus itself.
    explicit TEditorForm(int left = 0, int top = 0, bool show = true)
    {
        form->SetBounds(left, top, 300, 160);
        g->SetParent(form);
        // Three columns of 80 and six rows of 20 need 240 x 120, so every cell fits without
        // scrolling.
        g->SetBounds(0, 0, 260, 130);
        g->SetScrollBars(ssNone);
        g->SetCols(3);
        g->SetRows(6);
        g->SetDefaultColWidth(80);
        g->SetRowHeight(20);
        cal.Date = EncodeDate(2026, 12, 15);
        g->OnGetEditStyle = [this](TObject*, int, int, TMEditStyle& s, bool& a) {
            s = style;
            a = editable;
        };
        g->OnGetEditText = [this](TObject*, int, int, AnsiString& t) { t = text; };
        g->OnGetDropList = [this](TObject*, int, int, TStrings* s, int& r) {
            for (const AnsiString& i : items)
                s->Add(i);
            r = rows;
        };
        g->OnAcceptText = [this](TObject*, int, int, const AnsiString& v, int i) {
            picks.push_back({i, v});
            // The accepted value becomes the cell's text, so the next time the grid asks for it
            // the editor gets the last choice.
            text = v;
        };
        g->OnAcceptDateTime = [this](TObject*, int, int, TDateTime d) { dates.push_back(d); };
        g->OnPrepareCalendar = [this](TObject*, int, int, TMCalendarData& d) { d = cal; };
        g->OnGetBoldDays = [this](TObject*, int, int, int y, int m, TJuvSetOfIntegers* days) {
            boldAsked.push_back({y, m});
            // Indexing the map adds an empty entry for a month without bold days, so such a month
            // simply gets none.
            for (int d : boldDays[m])
                days->Add(d);
        };
        g->OnGetCheckState = [this](TObject*, int, int, bool& c, bool& e) {
            c = checked;
            e = checkEnabled;
        };
        g->OnNavigation = [this](TObject*, TMGridNavigation nav, int&, int&, int&, int&, bool&, bool&) {
            navs.push_back(nav);
        };
        if (!show)
            return;
        form->Show();
        g->SetFocus();
        // Lets the pending messages of showing and focusing the form run before a test opens the
        // editor.
        Application()->ProcessMessages();
    }
    // The grid is owned by the form and goes with it.
    ~TEditorForm() { delete form; }
    TOpenEdit* Open()
    {
        g->SetEditorMode(true);
        // Drops what was recorded up to now, so a test counts just the navigation its own keys
        // cause.
        navs.clear();
        return static_cast<TOpenEdit*>(g->InplaceEditor());
    }
    // Keys are sent to the grid, also when they are meant for the open editor or its list.
    void Key(unsigned short k, TShiftState s = {}) { SimulateKey(g, k, s); }
};

TShiftState Sh(TShiftFlag f)
{
    TShiftState s;
    s << f;
    return s;
}

// --- keys ----------------------------------------------------------------------------------------------

TEST(TMInplaceEdit, CaretAtTheEdgeMovesToTheNextCell)
{
    TEditorForm f;
    f.text = "abc";
    // Starts in the middle column, so that there is a cell on the left to move to.
    f.g->SetSelCol(1);
    TMInplaceEdit* ed = f.Open();
    ed->SetSelStart(0);
    ed->SetSelLength(2);
    f.Key(VK_LEFT);
    EXPECT_TRUE(f.navs.empty()) << "a selection from 0 is not the left side";
    // The first Left may have changed the selection, so the caret is put back at 0 with nothing
    // selected. Only then does the key leave the cell.
    ed->SetSelStart(0);
    ed->SetSelLength(0);
    f.Key(VK_LEFT);
    ASSERT_EQ(f.navs.size(), 1u);
    EXPECT_EQ(f.navs[0], mgnLeft);
    EXPECT_EQ(f.g->GetSelCol(), 0);
}

TEST(TMInplaceEdit, UpMovesRowsAndAltEnterOnATextCellDoesNothing)
{
    TEditorForm f;
    f.g->SetSelRow(2);
    f.Open();
    f.Key(VK_UP);
    EXPECT_EQ(f.g->GetSelRow(), 1);
    // The selection has moved to another row, so editor mode is turned on again before the next
    // key is tried.
    f.Open();
    f.Key(VK_RETURN, Sh(ssAlt));
    EXPECT_TRUE(f.g->EditorMode());
    EXPECT_EQ(f.g->GetSelRow(), 1);
    EXPECT_TRUE(f.picks.empty());
}

TEST(TMInplaceEdit, UpDownButtonsFromKeysAndMouse)
{
    TEditorForm f;
    f.style = mesUpDown;
    std::vector<bool> downs;
    // The flag is true for the down button and false for the up button.
    f.g->OnButtonClick = [&](TObject*, int, int, bool& d) { downs.push_back(d); };
    TMInplaceEdit* ed = f.Open();
    f.Key(VK_DOWN, Sh(ssCtrl));
    f.Key(VK_UP, Sh(ssAlt));
    EXPECT_TRUE(ed->Pressed()) << "the press shows for a moment";
    // Two pixels from the right edge lies within the button strip. There y = 2 hits the upper
    // button and two pixels above the bottom hits the lower one.
    const int x = ed->Width() - 2;
    SimulateMouse(ed, umPress, mbLeft, x, 2);
    SimulateMouse(ed, umRelease, mbLeft, x, 2);
    SimulateMouse(ed, umPress, mbLeft, x, ed->Height() - 2);
    SimulateMouse(ed, umRelease, mbLeft, x, ed->Height() - 2);
    // In order: Ctrl+Down, Alt+Up, a click on the upper button, a click on the lower one. None of
    // them moves the selected row.
    EXPECT_EQ(downs, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(f.g->GetSelRow(), 0);
}

// --- the cp1250 boundary and the mask ----------------------------------------------------------------------

TEST(TMInplaceEdit, TextOutsideCp1250IsRefusedVisibly)
{
    TEditorForm f;
    TMInplaceEdit* ed = f.Open();
    SimulateText(ed, U"zą€");
    EXPECT_EQ(ed->Text(), "zą€");
    EXPECT_EQ(ed->RefusedCharacters(), 0);
    // The refused arrow leaves the text as it was and is counted, so the loss can be noticed.
    SimulateText(ed, U"\u2192");
    EXPECT_EQ(ed->Text(), "zą€") << "the arrow has no cp1250 form";
    EXPECT_EQ(ed->RefusedCharacters(), 1);
    f.Key(VK_RETURN);
    ASSERT_EQ(f.picks.size(), 1u);
    // The editor holds its text in Unicode, but the grid receives one cp1250 byte per character:
    // B9 for ą and 80 for €.
    EXPECT_EQ(f.picks[0].text, "z\xB9\x80");
}

TEST(TMInplaceEdit, MaskKeepsOrDropsItsLiterals)
{
    TEditorForm f;
    // The middle field of the mask decides whether literals are part of the text: 1 keeps the
    // dash, 0 drops it. The letter typed among the digits is skipped, so "12a34" gives "12-34".
    AnsiString mask = "99-99;1;_";
    f.g->OnGetEditMask = [&](TObject*, int, int, AnsiString& m) { m = mask; };
    TMInplaceEdit* ed = f.Open();
    ed->SetSelStart(0);
    SimulateText(ed, U"12a34");
    EXPECT_EQ(ed->Text(), "12-34");
    // The open editor still works with the old mask; closing it makes the next Open() start with
    // the new one.
    f.g->CancelEditor();
    mask = "99-99;0;_";
    ed = f.Open();
    ed->SetSelStart(0);
    SimulateText(ed, U"5678");
    EXPECT_EQ(ed->Text(), "5678");
}

// --- drop-down list -------------------------------------------------------------------------------------------

TEST(TMInplaceEdit, DropListSizeAndCurrentItem)
{
    TEditorForm f;
    f.style = mesDrop;
    struct Case {
        const char* name;
        std::vector<AnsiString> items;
        int rows;
        AnsiString text;
        int shownRows;
        int current;
    };
    // The list shows as many rows as asked, but no more than there are items, and at least one
    // when there are any: 3 items with 7 rows show 3, 2 items with 0 rows show 1. The current item
    // is an exact match if there is one, otherwise a match that ignores case, otherwise -1. So
    // "kot" picks index 1 in {"KOT", "kot"}, although index 0 matches without case.
    const Case cases[] = {
        {"ThreeOfSeven", {"a", "b", "c"}, 7, "b", 3, 1},
        {"Empty", {}, 7, "x", 0, -1},
        {"ZeroRowsShowsOne", {"a", "b"}, 0, "", 1, -1},
        {"ExactBeforeCase", {"KOT", "kot"}, 7, "kot", 2, 1},
        {"CaseInsensitive", {"PIES", "KOT"}, 7, "kot", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.items = c.items;
        f.rows = c.rows;
        f.text = c.text;
        TMInplaceEdit* ed = f.Open();
        ed->DropDown();
        ASSERT_TRUE(ed->ListVisible());
        EXPECT_TRUE(f.g->GetExtendedEdition());
        // The 4 pixels are what the list needs beyond its rows; an empty list is just that high.
        EXPECT_EQ(ed->PickList()->Height(), ed->PickList()->ItemHeight() * c.shownRows + 4);
        EXPECT_EQ(ed->PickList()->ItemIndex(), c.current);
        EXPECT_TRUE(ed->Focused()) << "the list never takes the keyboard";
        // Closing with false gives up the choice, which is why no pick has been recorded after all
        // the cases.
        ed->CloseUp(false);
        EXPECT_FALSE(f.g->GetExtendedEdition());
        f.g->CancelEditor();
    }
    EXPECT_TRUE(f.picks.empty());
}

TEST(TMInplaceEdit, DropListKeysMoveChooseAndCancel)
{
    TEditorForm f;
    f.style = mesDrop;
    f.items = {"jeden", "dwa", "trzy"};
    f.text = "jeden";
    TMInplaceEdit* ed = f.Open();
    f.Key(VK_DOWN, Sh(ssAlt));
    ASSERT_TRUE(ed->ListVisible());
    f.Key(VK_DOWN);
    EXPECT_EQ(ed->PickList()->ItemIndex(), 1) << "Down moves within a shown list";
    EXPECT_EQ(f.g->GetSelRow(), 0);
    f.Key(VK_ESCAPE);
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_TRUE(f.g->EditorMode()) << "Esc closes the list only";
    EXPECT_TRUE(f.picks.empty());
    // Ctrl+Down opens the list just as Alt+Down does. It starts again from "jeden" at index 0,
    // since Esc dropped the earlier move, so two Downs reach "trzy" at index 2.
    f.Key(VK_DOWN, Sh(ssCtrl));
    f.Key(VK_DOWN);
    f.Key(VK_DOWN);
    f.Key(VK_RETURN);
    EXPECT_FALSE(ed->ListVisible());
    ASSERT_EQ(f.picks.size(), 1u);
    EXPECT_EQ(f.picks[0].index, 2);
    EXPECT_EQ(f.picks[0].text, "trzy");
    EXPECT_EQ(ed->Text(), "trzy");
    EXPECT_TRUE(f.g->EditorMode()) << "the Enter that picks does not also leave the cell";
}

TEST(TMInplaceEdit, DoubleClickStepsThroughTheListWrapping)
{
    TEditorForm f;
    f.style = mesDrop;
    f.items = {"a", "b", "c"};
    f.text = "c";
    TMInplaceEdit* ed = f.Open();
    // A double click picks the item after the current text without opening the list. From "c", the
    // last one, it wraps to "a", and the next double click goes on from there to "b".
    SimulateMouse(ed, umDoubleClick, mbLeft, 10, 5);
    ASSERT_EQ(f.picks.size(), 1u);
    EXPECT_EQ(f.picks[0].text, "a");
    SimulateMouse(ed, umDoubleClick, mbLeft, 10, 5);
    ASSERT_EQ(f.picks.size(), 2u);
    EXPECT_EQ(f.picks.back().text, "b");
}

TEST(TMInplaceEdit, ListMouseHoverPicksAndRightClickCancels)
{
    TEditorForm f;
    f.style = mesDrop;
    f.items = {"a", "b", "c"};
    TMInplaceEdit* ed = f.Open();
    ed->DropDown();
    TMPopupListbox* list = ed->PickList();
    // Skips 2 pixels at the top of the list and one whole item, then goes 1 pixel into the second
    // item, index 1.
    const int y1 = 2 + list->ItemHeight() + 1;
    SimulateMouse(list, umMove, mbLeft, 5, y1);
    EXPECT_EQ(list->ItemIndex(), 1);
    SimulateMouse(list, umPress, mbRight, 5, y1);
    SimulateMouse(list, umRelease, mbRight, 5, y1);
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_TRUE(f.picks.empty()) << "a right click closes without a pick, even over an item";
    ed->DropDown();
    // No move comes before this press, so the item is taken from the position of the click itself.
    SimulateMouse(list, umPress, mbLeft, 5, y1);
    SimulateMouse(list, umRelease, mbLeft, 5, y1);
    ASSERT_EQ(f.picks.size(), 1u);
    EXPECT_EQ(f.picks[0].index, 1);
}

// A modal window blocks every other window of the program, but not the pop-ups its own editor
// drops: the list and the calendar follow the mouse and take a click.
TEST(TMInplaceEdit, PopupsTakeTheMouseInAModalWindow)
{
    // The form must not be shown yet, because ShowModal() below does that.
    TEditorForm f(0, 0, false);
    f.items = {"a", "b", "c"};
    f.cal.Date = EncodeDate(2026, 12, 15);
    SetModalFormHook([&](TCustomForm& form) {
        // Ends the modal loop from a destructor, so that ShowModal() returns even when a failed
        // ASSERT leaves the hook early.
        struct TEnd {
            TCustomForm& form;
            ~TEnd() { form.SetModalResult(mrOk); }
        } end{form};
        Application()->ProcessMessages(); // the window system activates the modal window
        f.g->SetFocus();
        f.style = mesDrop;
        TMInplaceEdit* ed = f.Open();
        ASSERT_NE(ed, nullptr);
        ed->DropDown();
        TMPopupListbox* list = ed->PickList();
        // One pixel into the third item, index 2.
        const int y2 = 2 + 2 * list->ItemHeight() + 1;
        SimulateMouse(list, umMove, mbLeft, 5, y2);
        EXPECT_EQ(list->ItemIndex(), 2);
        SimulateMouse(list, umClick, mbLeft, 5, y2);
        EXPECT_FALSE(ed->ListVisible());
        // The style is asked for when the editor opens, so it is closed before switching from the
        // list to the calendar.
        f.g->SetEditorMode(false);
        f.style = mesCalendar;
        ed = f.Open();
        ASSERT_NE(ed, nullptr);
        ed->DropDown();
        TMPopupCalendar* c = ed->Calendar();
        const TRect r = c->DayRect(EncodeDate(2026, 12, 17));
        SimulateMouse(c, umMove, mbLeft, r.Left + 2, r.Top + 2);
        SimulateMouse(c, umClick, mbLeft, r.Left + 2, r.Top + 2);
        EXPECT_FALSE(ed->ListVisible());
    });
    f.form->ShowModal();
    // The hook refers to this test's locals and must not outlive them.
    SetModalFormHook(nullptr);
    ASSERT_EQ(f.picks.size(), 1u);
    EXPECT_EQ(f.picks[0].index, 2);
    EXPECT_EQ(f.dates, std::vector<TDateTime>{EncodeDate(2026, 12, 17)});
}

TEST(TMPopupListbox, PrefixSearchWithTimeGapAndLimit)
{
    TEditorForm f;
    f.style = mesDrop;
    // The last item is longer than the search text can grow, so a search cut at its limit still
    // matches it.
    f.items = {"alfa", "beta", "bez", "bezpiecznik", std::string(40, 'x')};
    TMInplaceEdit* ed = f.Open();
    ed->DropDown();
    TMPopupListbox* list = ed->PickList();
    uint32_t now = 100000;
    // The list reads the time from here, so the pauses between keys are exact and the test does
    // not have to wait.
    list->TickCount = [&] { return now; };
    SimulateText(f.g, U"b");
    EXPECT_EQ(list->SearchText(), "b");
    EXPECT_EQ(ed->Text(), "") << "a searched character is consumed";
    now += 500;
    SimulateText(f.g, U"E");
    // Each gap of 500 ms is short enough to continue the search, so the three characters add up.
    // "bez" and "bezpiecznik" both match, and the first of them wins.
    now += 500;
    SimulateText(f.g, U"z");
    EXPECT_EQ(list->SearchText(), "bEz");
    EXPECT_EQ(list->ItemIndex(), 2) << "letter case is ignored";
    now += 2001;
    SimulateText(f.g, U"a");
    EXPECT_EQ(list->SearchText(), "a") << "a pause over 2000 ms starts a new search";
    EXPECT_EQ(list->ItemIndex(), 0);
    f.Key(VK_BACK);
    EXPECT_EQ(list->SearchText(), "") << "Backspace reaches the list";
    // One character over the limit of 32: the extra one is dropped, and the search neither fails
    // nor starts again.
    SimulateText(f.g, std::u32string(33, U'x'));
    EXPECT_EQ(list->SearchText(), std::string(32, 'x'));
    EXPECT_EQ(list->ItemIndex(), 4);
    EXPECT_TRUE(ed->ListVisible());
    EXPECT_EQ(ed->Text(), "");
}

// The same search as a user meets it: key presses at the editor while its list is open.
TEST(TMPopupListbox, TypedKeysSearchTheOpenList)
{
    TEditorForm f;
    f.style = mesDrop;
    f.items = {"Apple", "Banana", "Blueberry", "Cherry"};
    f.text = "Apple";
    TMInplaceEdit* ed = f.Open();
    // The list can be reached before it is shown, so the clock is replaced before the first key
    // arrives.
    TMPopupListbox* list = ed->PickList();
    uint32_t now = 100000;
    list->TickCount = [&] { return now; };
    f.Key(VK_DOWN, Sh(ssAlt));
    ASSERT_TRUE(ed->ListVisible());
    f.Key('B');
    EXPECT_EQ(list->ItemIndex(), 1);
    f.Key('L');
    EXPECT_EQ(list->SearchText(), "bl");
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(ed->Text(), "Apple") << "typed characters go to the list, not into the editor";
    // One Backspace clears both characters of "bl", not just the last one.
    f.Key(VK_BACK);
    EXPECT_EQ(list->SearchText(), "") << "Backspace restarts the search";
    EXPECT_EQ(ed->Text(), "Apple");
    f.Key('C');
    EXPECT_EQ(list->ItemIndex(), 3);
    now += 2001;
    // The new search "b" alone would match "Banana"; the "l" that follows without a pause narrows
    // it to "Blueberry" at index 2.
    SimulateText(f.g, U"b");
    EXPECT_EQ(list->SearchText(), "b") << "a pause over 2000 ms starts a new search";
    f.Key('L');
    EXPECT_EQ(list->ItemIndex(), 2);
    f.Key(VK_RETURN);
    EXPECT_FALSE(ed->ListVisible());
    ASSERT_EQ(f.picks.size(), 1u);
    EXPECT_EQ(f.picks[0].text, "Blueberry");
}

TEST(TMInplaceEdit, DropDownOpensAboveWhenThereIsNoRoomBelow)
{
    const int screenH = Screen()->Height(), screenW = Screen()->Width();
    // Puts the form's corner 120 pixels from the right and 60 from the bottom of the screen, so
    // pop-ups have little room below the cell and to its right.
    TEditorForm f(screenW - 120, screenH - 60);
    f.style = mesDrop;
    f.items = {"a", "b", "c", "d", "e"};
    TMInplaceEdit* ed = f.Open();
    ed->DropDown();
    const TPoint editorTop = ed->ClientToScreen(TPoint{0, 0});
    const TPoint listTop = ed->PickList()->ClientToScreen(TPoint{0, 0});
    // The list's bottom edge meets the editor's top edge, so the edited cell stays in view.
    EXPECT_EQ(listTop.Y, editorTop.Y - ed->PickList()->Height());
    ed->CloseUp(false);
    f.g->CancelEditor();
    f.style = mesCalendar;
    ed = f.Open();
    ed->DropDown();
    const TPoint calTop = ed->Calendar()->ClientToScreen(TPoint{0, 0});
    EXPECT_LE(calTop.X + ed->Calendar()->Width(), screenW) << "moved left to fit";
    // The calendar belongs to the same cell as the list did, so the editor's top measured earlier
    // still holds.
    EXPECT_LT(calTop.Y, editorTop.Y);
}

// --- calendar ------------------------------------------------------------------------------------------------

TEST(TMPopupCalendar, LimitsAreAppliedBeforeTheDrop)
{
    TEditorForm f;
    f.style = mesCalendar;
    // The limits are given in reverse. The minimum is lowered to 10 December first, and then the
    // date of 1 November, now too early, is raised to that same day.
    f.cal.MinDate = EncodeDate(2026, 12, 20);
    f.cal.MaxDate = EncodeDate(2026, 12, 10);
    f.cal.Date = EncodeDate(2026, 11, 1);
    TMInplaceEdit* ed = f.Open();
    ed->DropDown();
    TMPopupCalendar* c = ed->Calendar();
    EXPECT_EQ(c->MinDate(), EncodeDate(2026, 12, 10)) << "a minimum after the maximum becomes the maximum";
    EXPECT_EQ(c->MaxDate(), EncodeDate(2026, 12, 10));
    EXPECT_EQ(c->Date(), EncodeDate(2026, 12, 10));
    try {
        c->SetDate(EncodeDate(2027, 1, 1));
        ADD_FAILURE() << "a date after the maximum is refused";
    } catch (const EMCtrlsError& e) {
        // Each side has its own code, 502 above the maximum and 501 below the minimum. The failure
        // line before each catch is reached only when nothing was thrown.
        EXPECT_EQ(e.GetErrorCode(), 502);
    }
    try {
        c->SetDate(EncodeDate(2026, 1, 1));
        ADD_FAILURE() << "a date before the minimum is refused";
    } catch (const EMCtrlsError& e) {
        EXPECT_EQ(e.GetErrorCode(), 501);
    }
}

TEST(TMPopupCalendar, HoverStaysInRangeAndClickPicks)
{
    TEditorForm f;
    f.style = mesCalendar;
    f.cal.Date = EncodeDate(2026, 12, 15);
    f.cal.MinDate = EncodeDate(2026, 12, 10);
    TMInplaceEdit* ed = f.Open();
    ed->DropDown();
    TMPopupCalendar* c = ed->Calendar();
    // Aims at the middle of a day's cell, so the tests do not depend on the calendar's layout.
    auto centre = [&](TDateTime d) {
        const TRect r = c->DayRect(d);
        return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    };
    const TPoint p5 = centre(EncodeDate(2026, 12, 5));
    // The 5th is before the minimum, so the selection stops at the 10th. The hover is marked
    // invalid, which keeps the following click from picking the 10th by mistake.
    SimulateMouse(c, umMove, mbLeft, p5.X, p5.Y);
    EXPECT_EQ(c->Date(), EncodeDate(2026, 12, 10)) << "the selection never leaves the range";
    EXPECT_FALSE(c->HoverValid());
    SimulateMouse(c, umPress, mbLeft, p5.X, p5.Y);
    SimulateMouse(c, umRelease, mbLeft, p5.X, p5.Y);
    EXPECT_TRUE(ed->ListVisible());
    EXPECT_TRUE(f.dates.empty());
    // A greyed day of the next month neither picks nor closes.
    const TPoint next = centre(EncodeDate(2027, 1, 2));
    SimulateMouse(c, umMove, mbLeft, next.X, next.Y);
    SimulateMouse(c, umRelease, mbLeft, next.X, next.Y);
    EXPECT_TRUE(ed->ListVisible());
    const TPoint p12 = centre(EncodeDate(2026, 12, 12));
    SimulateMouse(c, umMove, mbLeft, p12.X, p12.Y);
    SimulateMouse(c, umPress, mbLeft, p12.X, p12.Y);
    SimulateMouse(c, umRelease, mbLeft, p12.X, p12.Y);
    EXPECT_FALSE(ed->ListVisible());
    ASSERT_EQ(f.dates.size(), 1u);
    EXPECT_EQ(f.dates[0], EncodeDate(2026, 12, 12));
}

TEST(TMPopupCalendar, RangeErrorsStayInsideThePopup)
{
    TEditorForm f;
    f.style = mesCalendar;
    TMInplaceEdit* ed = f.Open();
    ed->DropDown();
    TMPopupCalendar* c = ed->Calendar();
    // A range set out of order on the popup itself: no day can pass the check.
    c->SetMinDate(EncodeDate(2026, 12, 20));
    // The limits are set while the calendar is already open, so the correction made before a drop
    // no longer applies.
    c->SetMaxDate(EncodeDate(2026, 12, 10));
    int errors = 0;
    // An exception that escapes an event handler would be reported here, so a count of zero shows
    // that the calendar dealt with its own range errors.
    Application()->OnException = [&](TObject*, Exception*) { ++errors; };
    const TRect r = c->DayRect(EncodeDate(2026, 12, 15));
    SimulateMouse(c, umMove, mbLeft, r.Left + 2, r.Top + 2);
    SimulateMouse(c, umPress, mbLeft, r.Left + 2, r.Top + 2);
    SimulateMouse(c, umRelease, mbLeft, r.Left + 2, r.Top + 2);
    // The handler counts into a local variable, so it is removed before the test ends.
    Application()->OnException = nullptr;
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(f.dates.empty());
    EXPECT_TRUE(ed->ListVisible());
}

TEST(TMPopupCalendar, BoldDaysAcrossTheYearEnd)
{
    TEditorForm f;
    f.style = mesCalendar;
    f.cal.Date = EncodeDate(2026, 12, 15);
    f.boldDays[11] = {0, 1, 32, -3};
    f.boldDays[12] = {31, 24};
    f.boldDays[1] = {6};
    TMInplaceEdit* ed = f.Open();
    ed->DropDown();
    TMPopupCalendar* c = ed->Calendar();
    // The months on view: November, December and January of the next year.
    ASSERT_GE(f.boldAsked.size(), 3u);
    // The calendar may have asked for months earlier than this, so only its last three requests
    // are compared.
    const std::vector<std::pair<int, int>> last(f.boldAsked.end() - 3, f.boldAsked.end());
    EXPECT_EQ(last, (std::vector<std::pair<int, int>>{{2026, 11}, {2026, 12}, {2027, 1}}));
    EXPECT_EQ(c->DayState(0), 1u) << "days 0, 32 and negative ones are ignored";
    // Day d sets bit d - 1, so the 31st and the 24th become bits 30 and 23, whatever order they
    // were added in.
    EXPECT_EQ(c->DayState(1), (1u << 30) | (1u << 23));
    EXPECT_EQ(c->DayState(2), 1u << 5);
}

// --- painting and text area ------------------------------------------------------------------------------------

TEST(TMInplaceEdit, TextAreaLeavesLinesBordersAndStrips)
{
    TEditorForm f;
    TMInplaceEdit* ed = f.Open();
    ed->SetBounds(0, 0, 100, 20);
    const TRect r = ed->TextRect();
    // In a cell of 100 x 20 the text keeps 3 pixels free on the left, 4 on the right and 1 at the
    // top and bottom.
    EXPECT_EQ((std::vector<int>{r.Left, r.Top, r.Right, r.Bottom}), (std::vector<int>{3, 1, 96, 19}));
    f.g->CancelEditor();
    f.style = mesLeftCheck;
    ed = f.Open();
    // The editor was opened anew, so its bounds are set again before measuring. The check box
    // strip then pushes the text right by one button width.
    ed->SetBounds(0, 0, 100, 20);
    EXPECT_EQ(ed->TextRect().Left, 3 + ed->ButtonWidth());
}

TEST(TMInplaceEdit, ArrowOnlyOverStripsAndOtherLines)
{
    struct Case {
        const char* what;
        TMEditStyle style;
        // A negative y stands for a point one pixel inside the edited line, whose position is
        // known only once the editor is open.
        int lines, x, y;
        int cursor;
    };
    // A cell of 80 x 20 (three lines of the cell's height in the multi-line cases, line 1 edited).
    const Case cases[] = {
        {"left margin", mesDrop, 1, 1, 10, crIBeam},
        {"bottom grid line", mesDrop, 1, 20, 19, crIBeam},
        {"right strip", mesDrop, 1, 75, 10, crArrow},
        {"right strip on the grid line", mesDrop, 1, 79, 19, crArrow},
        {"left strip of a left check", mesLeftCheck, 1, 2, 10, crArrow},
        {"right grid line of a left check", mesLeftCheck, 1, 79, 10, crIBeam},
        {"edited line's margin", mesEdit, 3, 1, -1, crIBeam},
        {"line above the edited one", mesEdit, 3, 20, 1, crArrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh form, so no cursor, style or line count is carried over from the
        // one before.
        TEditorForm f;
        f.style = c.style;
        f.g->SetLinesPerRow(c.lines);
        // The middle one of three lines is edited, which leaves other lines above and below it
        // within the same editor.
        f.g->OnGetEditedLine = [](TObject*, int, int, int& line) { line = 1; };
        TMInplaceEdit* ed = f.Open();
        ASSERT_NE(ed, nullptr);
        int top, bottom;
        ed->LineBand(top, bottom);
        const int y = c.y >= 0 ? c.y : top + 1;
        SimulateMouse(ed, umMove, mbLeft, c.x, y);
        EXPECT_EQ(ed->Cursor(), c.cursor);
    }
}

TEST(TMInplaceEdit, PaintsStripsCheckBoxesAndOtherLines)
{
    TEditorForm f;
    f.style = mesRightCheck;
    // Must be set before the editor opens and paints, since the grid answers the check state from
    // this field.
    f.checkEnabled = false;
    auto* ed = f.Open();
    ASSERT_NE(ed, nullptr);
    ed->SetBounds(0, 0, 80, 20);
    TRecordingCanvas canvas(80, 20);
    ed->PaintWindow(canvas.Handle());
    ASSERT_EQ(f.g->boxes.size(), 1u);
    EXPECT_TRUE(f.g->boxes[0].grayed) << "a disabled check box is painted grayed";

    // Three lines in a row, line 1 edited: lines 0 and 2 are painted from the grid's texts.
    f.g->CancelEditor();
    f.style = mesEdit;
    f.g->SetLinesPerRow(3);
    f.g->OnGetEditedLine = [](TObject*, int, int, int& line) { line = 1; };
    ed = f.Open();
    // Opening the editor may already have asked for texts and drawn them, so both records are
    // emptied to catch this one painting alone.
    f.g->textLines.clear();
    canvas.ClearCalls();
    ed->PaintWindow(canvas.Handle());
    EXPECT_EQ(f.g->textLines, (std::vector<int>{0, 2}));
    std::vector<AnsiString> texts;
    for (const TCanvasCall& call : canvas.Calls())
        if (!call.Text.empty())
            texts.push_back(call.Text);
    EXPECT_EQ(texts, (std::vector<AnsiString>{"line0", "line2"}));
    int top, bottom;
    ed->LineBand(top, bottom);
    // The usual 1 pixel above the text is now counted from the top of the edited line instead of
    // the top of the cell.
    EXPECT_EQ(ed->TextRect().Top, 1 + top) << "the text stays in the edited line";
}

TEST(TMInplaceEdit, ZeroWidthPaintsOnlyTheBackground)
{
    TEditorForm f;
    f.style = mesDrop;
    auto* ed = f.Open();
    // Makes sure the style does have a drop-down, so the missing polygons below come from the zero
    // width and not from a plain text cell.
    EXPECT_NE(ed->ActiveDropDown(), nullptr);
    ed->SetBounds(0, 0, 0, 20);
    TRecordingCanvas canvas(80, 20);
    ed->PaintWindow(canvas.Handle());
    for (const TCanvasCall& call : canvas.Calls())
        EXPECT_NE(call.Op, "Polygon") << call.ToString();
}

} // namespace
