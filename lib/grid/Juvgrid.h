#pragma once
// The two ready-to-use grids. TMTextGrid leaves every cell to the form's event handlers.
// TMDataGrid shows the rows of a record set through a TMDataInterface: its row count and current
// row follow the record set both ways, each column shows the field named by the header section
// above it, and every cell question and accepted edit is answered by that field on that row
// before the events. Its multi-row selection is the record set's marks, shared by every grid on
// the same record set.

#include <functional>
#include <memory>
#include <vector>

#include "lib/data/Umcustds.h"
#include "lib/grid/Ucstgrid.h"

/// A grid whose cells come from the events alone.
class TMTextGrid : public TMCustomGrid {
    RTL_CLASS(TMTextGrid, TMCustomGrid)
    explicit TMTextGrid(TComponent* owner);
    /// A grid placed on the window `parent` (borrowed).
    explicit TMTextGrid(TWinControl* parent);
};

class TMDataGrid;

/// Picks the field a column shows; AField holds the field found by the header section's name
/// (or null) and may be replaced.
using TMDataGridFieldByColumnEvent =
    std::function<void(TMDataGrid* Sender, TMField*& AField, TMCustomDataSet* ADataSet, int ACol)>;

/// A grid over a record set. Owns its data interface; borrows the record set.
class TMDataGrid : public TMCustomGrid {
    RTL_CLASS(TMDataGrid, TMCustomGrid)
    explicit TMDataGrid(TComponent* owner);
    /// A grid placed on the window `parent` (borrowed).
    explicit TMDataGrid(TWinControl* parent);
    /// Leaves the record set first.
    ~TMDataGrid() override;

    /// The record set shown (borrowed), or null.
    TMCustomDataSet* DataSet() const;
    void SetDataSet(TMCustomDataSet* value);
    TMDataInterface* DataInterface() const { return FDataInterface.get(); }

    TMDataGridFieldByColumnEvent OnGetFieldByColumn;

    /// The field column `ACol` shows: the header's ACol-th active section names it, then
    /// OnGetFieldByColumn may replace it. Null when there is none.
    virtual TMField* DoGetFieldByColumn(TMCustomDataSet* DataSet, int ACol);
    void DataInterfaceNotify(TMDataInterface* Sender, TMDataInterfaceAction Action, int Index);
    /// The record set with its position saved, or null when the grid is updating or has no open
    /// record set.
    TMCustomDataSet* BeginScrollUpdate();
    /// Back to the position saved by BeginScrollUpdate; nothing for null.
    void EndScrollUpdate(TMCustomDataSet* DataSet);

    // --- the virtual cell protocol answered by the fields ---
    TJuvSetOfIntegers* InternalMultiSelectedRows() override;
    void InternalMultiSelectRow(int ARow, bool Select) override;
    void BeforeGroupPaint() override;
    void AfterGroupPaint() override;
    void DoAcceptEditText(int ACol, int ARow, const AnsiString& Value, int SelIdx) override;
    void DoEditButtonClick(int ACol, int ARow, bool& Down) override;
    void GetCheckState(int ACol, int ARow, bool& Checked, bool& TriState, bool& Enabled, bool& Grayed) override;
    void DoAcceptDateTime(int ACol, int ARow, TDateTime Value) override;
    void DoGetDropList(int ACol, int ARow, TStrings* Strings, int& DropDownRows) override;
    void DoPrepareCalendar(int ACol, int ARow, TMCalendarData& CalData) override;
    void DoGetBoldDays(int ACol, int ARow, int Year, int Month, TJuvSetOfIntegers* BoldDays) override;
    int GetFirstColTab(int ARow) override;
    int GetEditedLine(int ACol, int ARow) override;
    void DoChangeFont(int ACol, int ARow, TFont* Font) override;
    void DoGetEditStyle(int ACol, int ARow, TMEditStyle& EditStyle, bool& AllowEdit) override;
    void DoGetEditLimit(int ACol, int ARow, int& Limit) override;
    void DoGetText(int ACol, int ARow, AnsiString& Txt) override;
    void DoGetEditText(int ACol, int ARow, AnsiString& Txt) override;
    void DoGetEditMask(int ACol, int ARow, AnsiString& Txt) override;
    void DoGetAlignment(int ACol, int ARow, TMAlignment& Al) override;
    void DoGetColors(int ACol, int ARow, TColor& BG, TColor& FG, bool Highlighted) override;
    void DoGetImages(int ACol, int ARow, bool& ShowStatPic, bool& ShowPic, int& StatPic, int& StatMask, int& Pic,
                     int& Mask, bool Highlighted) override;
    /// Follows the record set's position; nothing while updating.
    void SetSelRow(int Value) override;
    /// Ignores `Value`: the rows are the record set's count (0 without an open one).
    void SetRows(int Value) override;
    /// Takes the record set's count and position first.
    void Invalidate() override;

protected:
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
    /// Moves the record set to the row; always agrees.
    bool SelectCell(int ACol, int ARow) override;

private:
    void CommonConstruction();
    bool Usable() const;
    /// Runs `work` with the record set on `ARow` and puts the position back afterwards, also
    /// when `work` raises. Nothing runs when the row cannot be reached. Inside a paint the record
    /// set stays on the row, so the next cells of the row need no move.
    template <class Work> void OnRow(int ARow, Work&& work);
    /// OnRow with the column's field found first (the paint's cache when `cached` and a paint
    /// runs; null when there is none); nothing runs when finding it left the row.
    template <class Work> void OnRowField(int ACol, int ARow, bool cached, Work&& work);
    /// The grid or the record set refuses changes.
    bool AnyReadOnly() const;

    std::vector<TMField*> FColumnFields; // one paint's fields by column; not owned
    TMCustomDataSet* FPaintDataSet = nullptr; // saved at the start of a paint; not owned
    std::unique_ptr<TMDataInterface> FDataInterface;
    bool FInInvalidate = false;
    bool FSelecting = false; // SelectCell moves the record set
    bool FDetaching = false; // the link reports leaving its record set
    bool FDestroying = false;
};
