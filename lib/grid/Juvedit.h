#pragma once
// Value editors: single-value input controls made of a one-cell event-driven grid. The cell is
// painted with an edit-box frame and edited with the grid's in-place editor, so one control
// offers every edit style of the grid (edit, button, up-down, drop-down list, calendar, check
// box) for a single value.
//
//     TMEditor* ed = new TMEditor(form);
//     ed->SetParent(form);
//     ed->SetEditStyle(mesDrop);
//     ed->DropList()->Add("Tak");
//     ed->SetText("Tak");

#include <memory>

#include "lib/data/Umcustds.h"
#include "lib/grid/Ucstgrid.h"

using TKVRControlGetDisabledColors = std::function<void(TWinControl* Sender, TColor& AFgColor, TColor& ABgColor)>;

/// The one-cell grid: no lines, header or scroll bars; the cell fills the control.
class TMCustomEditor : public TMCustomGrid {
    RTL_CLASS(TMCustomEditor, TMCustomGrid)
    explicit TMCustomEditor(TComponent* owner);
    /// An editor placed on the window `parent` (borrowed).
    explicit TMCustomEditor(TWinControl* parent);

    /// Colours of a disabled editor, after the built-in ones.
    TKVRControlGetDisabledColors OnGetDisabledColors;

    /// AutoSize: the control's height follows the row height (else the row follows the control).
    bool GetMAutoSize() const { return AutoRowHeight(); }
    void SetMAutoSize(bool value);

    /// Repaints the cell and refreshes a shown in-place editor.
    void ResetView();
    void GetCellColors(TColor& FG, TColor& BG, bool Highlighted);

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    TColor BackgroundColor(bool Highlighted) override;
    TColor ForegroundColor(bool Highlighted) override;
    bool GetCellBorderWidths(TRect& Borders, int ACol, int ARow) override;
    void LastChanceAdjustAutoRowHeight(int& Height) override;
    void LastChanceAdjustTextRect(TRect& Rect) override;
    void DoGetCellStatus(int ACol, int ARow, bool& Highlighted, bool& Focused, bool& RowFocus) override;
    /// Always one column and one row.
    void SetCols(int Value) override;
    void SetRows(int Value) override;

protected:
    static bool IsTheCell(int ACol, int ARow) { return ACol == 0 && ARow == 0; }
    void ReapplyBounds() { SetBounds(Left(), Top(), Width(), Height()); }
    /// The read-only and static-mode rules applied after the style is known.
    void ApplyModeToEditStyle(TMEditStyle& EditStyle, bool& AllowEdit, bool Editable);

private:
    void CommonConstruction();
    bool FSettingBounds = false;
};

/// A value editor that keeps its own value (Text) and edit settings.
class TMEditor : public TMCustomEditor {
    RTL_CLASS(TMEditor, TMCustomEditor)
    explicit TMEditor(TComponent* owner);
    explicit TMEditor(TWinControl* parent);

    TMAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TMAlignment value);
    int EditLimit() const { return FEditLimit; }
    void SetEditLimit(int value) { FEditLimit = value; }
    const AnsiString& EditMask() const { return FEditMask; }
    void SetEditMask(const AnsiString& value) { FEditMask = value; }
    TMEditStyle EditStyle() const { return FEditStyle; }
    void SetEditStyle(TMEditStyle value);
    bool AllowEdit() const { return FAllowEdit; }
    void SetAllowEdit(bool value) { FAllowEdit = value; }
    int DropDownRows() const { return FDropDownRows; }
    void SetDropDownRows(int value) { FDropDownRows = value; }
    /// Owned by the editor.
    TStringList* DropList() const { return FDropList.get(); }
    /// Copies the lines of `value` (not owned; null changes nothing).
    void SetDropList(const TStrings* value);
    const AnsiString& Text() const { return FText; }
    void SetText(const AnsiString& value);

    /// Without OnAcceptText the accepted text becomes Text.
    void DoAcceptEditText(int ACol, int ARow, const AnsiString& Value, int SelIdx) override;
    /// Without OnButtonClick a check box stores "1" (checked) or "0" in Text.
    void DoEditButtonClick(int ACol, int ARow, bool& Down) override;
    void GetCheckState(int ACol, int ARow, bool& Checked, bool& TriState, bool& Enabled, bool& Grayed) override;
    /// Without OnAcceptDateTime the chosen date becomes Text.
    void DoAcceptDateTime(int ACol, int ARow, TDateTime Value) override;
    void DoGetDropList(int ACol, int ARow, TStrings* Strings, int& DropDownRows) override;
    void DoPrepareCalendar(int ACol, int ARow, TMCalendarData& CalData) override;
    void DoGetBoldDays(int ACol, int ARow, int Year, int Month, TJuvSetOfIntegers* BoldDays) override;
    void DoGetEditStyle(int ACol, int ARow, TMEditStyle& EditStyle, bool& AllowEdit) override;
    void DoGetEditLimit(int ACol, int ARow, int& Limit) override;
    void DoGetText(int ACol, int ARow, AnsiString& Txt) override;
    void DoGetEditText(int ACol, int ARow, AnsiString& Txt) override;
    void DoGetEditMask(int ACol, int ARow, AnsiString& Txt) override;
    void DoGetAlignment(int ACol, int ARow, TMAlignment& Al) override;
    void DoGetColors(int ACol, int ARow, TColor& BG, TColor& FG, bool Highlighted) override;

private:
    TMAlignment FAlignment = maLeftTop;
    int FEditLimit = 0;
    AnsiString FEditMask;
    TMEditStyle FEditStyle = mesEdit;
    bool FAllowEdit = true;
    int FDropDownRows = 7;
    AnsiString FText;
    std::unique_ptr<TStringList> FDropList = std::make_unique<TStringList>();
};

/// A value editor of one field of a record set; it follows the set's current row. Without a
/// field, or on a closed or empty set, it shows nothing and cannot be edited.
class TMDataEditor : public TMCustomEditor {
    RTL_CLASS(TMDataEditor, TMCustomEditor)
    explicit TMDataEditor(TComponent* owner);
    explicit TMDataEditor(TWinControl* parent);
    ~TMDataEditor() override;

    TMCustomDataSet* GetDataSet() const { return FDataInterface->DataSet(); }
    void SetDataSet(TMCustomDataSet* value) { FDataInterface->SetDataSet(value); }
    const AnsiString& FieldName() const { return FFieldName; }
    /// Trimmed; a different name is checked (EMDataError 332, 333) before it is stored.
    void SetFieldName(const AnsiString& value);
    /// The record set's field of that name; null without a set or field.
    TMField* GetField() const;

    void DoAcceptEditText(int ACol, int ARow, const AnsiString& Value, int SelIdx) override;
    void DoEditButtonClick(int ACol, int ARow, bool& Down) override;
    void GetCheckState(int ACol, int ARow, bool& Checked, bool& TriState, bool& Enabled, bool& Grayed) override;
    void DoAcceptDateTime(int ACol, int ARow, TDateTime Value) override;
    void DoGetDropList(int ACol, int ARow, TStrings* Strings, int& DropDownRows) override;
    void DoPrepareCalendar(int ACol, int ARow, TMCalendarData& CalData) override;
    void DoGetBoldDays(int ACol, int ARow, int Year, int Month, TJuvSetOfIntegers* BoldDays) override;
    void DoGetEditStyle(int ACol, int ARow, TMEditStyle& EditStyle, bool& AllowEdit) override;
    void DoGetEditLimit(int ACol, int ARow, int& Limit) override;
    void DoGetText(int ACol, int ARow, AnsiString& Txt) override;
    void DoGetEditText(int ACol, int ARow, AnsiString& Txt) override;
    void DoGetEditMask(int ACol, int ARow, AnsiString& Txt) override;
    void DoGetAlignment(int ACol, int ARow, TMAlignment& Al) override;
    void DoGetColors(int ACol, int ARow, TColor& BG, TColor& FG, bool Highlighted) override;

private:
    void CommonDataConstruction();
    void DataInterfaceNotify(TMDataInterface* Sender, TMDataInterfaceAction Action, int Index);
    /// The field of cell (0, 0) on an open, non-empty set; else null.
    TMField* LiveField(int ACol, int ARow) const;

    AnsiString FFieldName;
    std::unique_ptr<TMDataInterface> FDataInterface;
};
