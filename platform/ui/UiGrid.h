#pragma once
// The platform grid: a custom-painted control that keeps the cell geometry (column widths, one
// row height for every row), the current cell, the scroll position (left column, top row) with
// the window's flat scroll bars, the paint loop that hands every visible cell to DrawCell, and
// the editor state. It holds no cell data; derived grids draw and edit the cells.

#include <vector>

#include "platform/ui/UiControls.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiInplaceEdit.h"

enum TGridOptionFlag : unsigned {
    goFixedVertLine = 0x0001,
    goFixedHorzLine = 0x0002,
    goVertLine = 0x0004,
    goHorzLine = 0x0008,
    goRangeSelect = 0x0010,
    goDrawFocusSelected = 0x0020,
    goRowSizing = 0x0040,
    goColSizing = 0x0080,
    goEditing = 0x0400,
    goTabs = 0x0800,
    goRowSelect = 0x1000,
    goAlwaysShowEditor = 0x2000,
    goThumbTracking = 0x4000,
};
using TGridOptions = unsigned;

enum TGridDrawStateFlag : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = unsigned;

struct TGridCoord {
    int X = 0;
    int Y = 0;
};

class TCustomGrid : public TCustomControl {
    RTL_CLASS(TCustomGrid, TCustomControl)
    explicit TCustomGrid(TComponent* owner);
    ~TCustomGrid() override;

    /// At least 1; the current cell, left column and top row stay inside.
    int ColCount() const { return int(FColWidths.size()); }
    void SetColCount(int value);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int value);
    /// Kept for streaming; this grid has no fixed cells.
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int value) { FFixedCols = value < 0 ? 0 : value; }
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int value) { FFixedRows = value < 0 ? 0 : value; }

    int DefaultColWidth() const { return FDefaultColWidth; }
    /// Sets every column to the width.
    void SetDefaultColWidth(int value);
    int ColWidths(int col) const;
    void SetColWidths(int col, int value);
    /// The height of every row.
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int value);
    int RowHeights(int) const { return FDefaultRowHeight; }

    int Col() const { return FCol; }
    int Row() const { return FRow; }
    /// Moves the current cell (after SelectCell agrees) and scrolls it into view.
    void SetCol(int value) { MoveCurrent(value, FRow); }
    void SetRow(int value) { MoveCurrent(FCol, value); }
    int LeftCol() const { return FLeftCol; }
    int TopRow() const { return FTopRow; }
    void SetLeftCol(int value) { MoveTopLeft(value, FTopRow); }
    void SetTopRow(int value) { MoveTopLeft(FLeftCol, value); }
    /// Columns (rows) from the left column (top row) that are fully visible; at least 1.
    int VisibleColCount() const;
    int VisibleRowCount() const;

    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions value);
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool value) { FDefaultDrawing = value; }
    int GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value) { FBorderStyle = value; }
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle value);

    /// The client rectangle the grid lays its cells in (less the shown scroll bars).
    virtual TRect GetClientRect();
    int ClientWidth() const override;
    int ClientHeight() const override;

    /// The cell's rectangle in client coordinates; empty when it is not visible.
    TRect CellRect(int col, int row);
    /// The cell under a client point; -1, -1 outside the cells.
    TGridCoord MouseCoord(int x, int y);
    void MouseToCell(int x, int y, int& col, int& row);

    /// True while the editor is shown over the current cell.
    bool EditorMode() const { return FEditorMode; }
    /// Shows (when CanEditShow agrees and an editor exists) or hides the editor; hiding hands
    /// the editor's text to SetEditText.
    void SetEditorMode(bool value);
    /// The editor window, created on first show (null when CreateEditor gives none).
    TInplaceEdit* InplaceEditor() const { return FInplaceEdit; }
    /// A shown editor reads its cell again and moves over it.
    void InvalidateEditor();
    void InvalidateCell(int col, int row);
    void InvalidateGrid() { Invalidate(); }

protected:
    void Paint() override;
    void Dispatch(TMessage& message) override;
    void Resize() override;

    /// Draws one visible cell; `rect` is the cell less the platform grid lines.
    virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);
    /// Asked before the current cell moves; false keeps it.
    virtual bool SelectCell(int col, int row);
    virtual void TopLeftChanged();
    virtual void SizeChanged(int oldColCount, int oldRowCount);
    /// Asked before the editor shows; false hides it.
    virtual bool CanEditShow();
    /// Whether the current cell's text may be changed: F2 and a typed character open the editor
    /// only then.
    virtual bool CanEditModify();
    /// The editor window (owned by the grid through the component owner), or null.
    virtual TInplaceEdit* CreateEditor();
    virtual void ShowEditor();
    virtual void HideEditor();
    virtual AnsiString GetEditText(int col, int row);
    virtual void SetEditText(int col, int row, const AnsiString& value);
    virtual AnsiString GetEditMask(int col, int row);
    virtual int GetEditLimit();
    /// The filter of the grid's own key handling: false ends the key.
    virtual bool CanGridAcceptKey(unsigned short key, TShiftState shift);
    /// OnKeyDown, then CanGridAcceptKey; then F2 (without Ctrl and Alt) opens the editor of a
    /// cell that CanEditModify allows, with the caret after the text.
    void KeyDown(unsigned short& key, TShiftState shift) override;

    /// Moves the current cell without asking SelectCell when `force`.
    void MoveCurrent(int col, int row, bool force = false);
    void MoveTopLeft(int left, int top);
    /// Scrolls so that the current cell is visible.
    void ScrollCurrentIntoView();
    void UpdateScrollBars();

    /// A left press on a cell makes it the current cell (SelectCell asked first; a shown editor
    /// is hidden before the move); a press on the current cell shows the editor when goEditing
    /// is set. Then OnMouseDown.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    /// Called when showing or hiding a scroll bar changed the client width.
    virtual void ClientWidthChanged() {}

private:
    friend class TInplaceEdit;
    void ScrollMessage(int bar, int code, int pos);
    /// A typed character opens the editor of a cell that CanEditModify allows and starts its
    /// text; false when it does not (the character goes on to KeyPress).
    bool StartEditorWithChar(unsigned char ch, TShiftState shift);
    /// The editor took (`gained`) or lost the focus: entering and leaving the grid count the
    /// grid and its editor as one.
    void EditorFocusChanged(bool gained);
    bool FocusInsideEditor() const;

    std::vector<int> FColWidths{64};
    int FRowCount = 1;
    int FFixedCols = 0;
    int FFixedRows = 0;
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = 24;
    int FCol = 0, FRow = 0, FLeftCol = 0, FTopRow = 0;
    TGridOptions FOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    bool FDefaultDrawing = true;
    int FGridLineWidth = 1;
    TBorderStyle FBorderStyle = bsSingle;
    TScrollStyle FScrollBars = ssBoth;
    bool FEditorMode = false;
    TInplaceEdit* FInplaceEdit = nullptr; // owned through the component owner
    int FInplaceCol = -1, FInplaceRow = -1;
    bool FFocusInside = false; // the grid or its editor has the focus
    bool FUpdatingBars = false;
};
