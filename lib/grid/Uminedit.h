#pragma once
// The grid's in-place editor and its two popups. TMInplaceEdit lays over the grid's current cell
// and adds the cell's edit style to the platform's in-place edit: a button, up/down buttons, a
// drop-down list (TMPopupListbox), a drop-down month calendar (TMPopupCalendar) or a check box.
// It decides nothing about data: it asks the grid for everything and hands the user's acts back.

#include <cstdint>
#include <functional>
#include <memory>

#include "lib/data/Juvfield.h"
#include "lib/foundation/Juvlist.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/ui/UiCalendar.h"
#include "platform/ui/UiDropList.h"
#include "platform/ui/UiInplaceEdit.h"

class TMCustomGrid;
class TMInplaceEdit;

/// The drop-down list of a `mesDrop` cell: a top-level list that never takes the keyboard from
/// the editor, with an incremental search of the typed prefix.
class TMPopupListbox : public TCustomListBox {
    RTL_CLASS(TMPopupListbox, TCustomListBox)
    /// `owner` is the in-place editor, which owns the list; any other owner gets no reports.
    explicit TMPopupListbox(TComponent* owner);
    ~TMPopupListbox() override;

    const AnsiString& SearchText() const { return FSearchText; }
    /// The millisecond clock of the search's time gap (the system tick count by default).
    std::function<uint32_t()> TickCount;

    /// Typing that the editor passes on: prefix search, Backspace and Esc.
    void KeyPress(char& Key) override;

protected:
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    TMInplaceEdit* Editor() const;
    AnsiString FSearchText;
    uint32_t FLastKeyTime = 0;
};

/// The drop-down month calendar of a `mesCalendar` cell: the selection follows the mouse inside
/// MinDate..MaxDate, a click on a day of a shown month picks it, bold days come from the grid.
class TMPopupCalendar : public TCommonCalendar {
    RTL_CLASS(TMPopupCalendar, TCommonCalendar)
    /// `owner` is the in-place editor, which owns the calendar.
    explicit TMPopupCalendar(TComponent* owner);
    ~TMPopupCalendar() override;

    TDateTime HoverDate() const { return FHoverDate; }
    bool HoverValid() const { return FHoverValid; }
    /// Fills `Days` with the bold days of the month from the owning editor's grid.
    virtual void DoGetBoldDays(int Year, int Month, TJuvSetOfIntegers* Days);

protected:
    /// Raises EMCtrlsError 502 (after MaxDate) or 501 (before MinDate).
    void CheckValidDate(TDateTime Date) override;
    void GetDayStates(int Year, int Month, int Count, uint32_t* States) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    TMInplaceEdit* Editor() const;
    TDateTime FHoverDate;
    bool FHoverValid = false;
};

/// The editor the grid creates and lays over its current cell (owned by the grid).
class TMInplaceEdit : public TInplaceEdit {
    RTL_CLASS(TMInplaceEdit, TInplaceEdit)
    explicit TMInplaceEdit(TMCustomGrid* grid);
    ~TMInplaceEdit() override;

    TMCustomGrid* MGrid() const { return FMGrid; }
    /// Refreshes style, check state, borders, text, mask and limit from the grid.
    void UpdateContents() override;
    void UpdateEditorContents() { UpdateContents(); }
    void SetAttributes(TMEditStyle EditStyle, bool Editable, bool Checked, bool TriState, bool BorderMode,
                       const TRect& BorderWidths);
    void DropDown();
    void CloseUp(bool Accept);
    void DoDropDownKeys(unsigned short& Key, TShiftState Shift);
    void GetBoldDays(int Year, int Month, TJuvSetOfIntegers* Days);
    /// The text's width in `Font` plus 5.
    int GetTextWidth(const AnsiString& Text, TFont* Font);
    bool MLeftSide() const { return AtLeftSide(); }
    bool MRightSide() const { return AtRightSide(); }
    void TrackButton(int X, int Y);
    void StopTracking();
    /// A left press or double click at the message's point; true when it was handled here.
    bool MouseButtonClick(TMessage& Message, TMouseButton Button, bool DoubleClick);

    TMEditStyle EditStyle() const { return FEditStyle; }
    bool Editable() const { return FEditable; }
    bool Checked() const { return FChecked; }
    bool Pressed() const { return FPressed; }
    bool LowerHalf() const { return FLowerHalf; }
    bool ListVisible() const { return FListVisible; }
    int ButtonWidth() const { return FButtonWidth; }
    TMPopupListbox* PickList() const { return FPickList; }
    TMPopupCalendar* Calendar() const { return FCalendar; }
    TWinControl* ActiveDropDown() const { return FActiveList; }
    /// The edited line's band: top and bottom in client coordinates.
    void LineBand(int& Top, int& Bottom);

    void WndProc(TMessage& Message) override;

protected:
    void KeyDown(unsigned short& Key, TShiftState Shift) override;
    void Change() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void BoundsChanged() override;
    void PaintWindow(HDC DC) override;

private:
    bool HasRightStrip() const { return FEditStyle >= mesButton && FEditStyle <= mesRightCheck; }
    bool IsCheck() const { return FEditStyle == mesRightCheck || FEditStyle == mesLeftCheck; }
    TRect RightStrip(bool fullHeight);
    TRect LeftStrip(bool fullHeight);
    /// Shows the strip pressed for a moment (a timer restores it; no nested message loop).
    void PressForShow(bool lowerHalf);
    void ClickCheck();
    void PaintOtherLines(TCanvas* Canvas, const TRect& R, int Edited);
    void PaintStrip(TCanvas* Canvas, const TRect& R, int Edited);
    /// The aero button strip in b: up and down halves, or one button with dots or an arrow.
    void PaintAeroStrip(TCanvas* Canvas, const TRect& b);
    /// The classic raised button strip in b (R: the whole editor line).
    void PaintClassicStrip(TCanvas* Canvas, const TRect& b, const TRect& R);
    bool InMultiLine() const;
    /// True where the mouse shows the arrow: outside the edited line and over a button strip.
    bool ArrowAt(int X, int Y);
    /// The drop-down's items from the grid, the current one, its height and width.
    void FillPickList();
    /// The calendar's look and limits from the grid, then its date.
    void SetUpCalendar();
    /// A key message of a drop-down editor: the drop-down keys, then an open list's keys and
    /// characters; true when the message is answered here.
    bool DropDownKeyMessage(TMessage& Message);

    TMCustomGrid* FMGrid;
    int FButtonWidth;
    TMPopupListbox* FPickList = nullptr;   // owned through the component owner
    TMPopupCalendar* FCalendar = nullptr; // owned through the component owner
    TWinControl* FActiveList = nullptr;
    TMEditStyle FEditStyle = mesEdit;
    bool FBorderMode = false;
    TRect FBorderWidths;
    bool FChecked = false;
    bool FTriState = false;
    bool FEditable = true;
    bool FListVisible = false;
    bool FTracking = false;
    bool FPressed = false;
    bool FLowerHalf = true;
    bool FRestorePressed = false, FRestoreLowerHalf = true; // the look after a shown press
};
