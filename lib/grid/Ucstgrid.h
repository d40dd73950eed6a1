#pragma once
// The event-driven grid: a grid that stores no cells. Text, look, check state, edit style and
// tree position of every cell come from virtual operations whose defaults fire events, so a
// descendant can answer them from its own model first. It paints every cell itself, keeps a
// logical column and row count that may be 0, moves through one navigation entry, keeps a
// multi-row selection and follows a header's sections.

#include <functional>
#include <memory>
#include <vector>

#include "lib/controls/Kvrcbox.h"
#include "lib/controls/MPicList.h"
#include "lib/controls/Mwallpap.h"
#include "lib/data/Juvfield.h"
#include "lib/foundation/Juvlist.h"
#include "lib/grid/Msection.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiGrid.h"
#include "platform/ui/UiStdCtrls.h"

class TMCustomGrid;

enum TMGridMode { mgmStatic, mgmNormal, mgmPreferEdit };
/// A cell edited by a check box, on the right or on the left.
inline bool IsCheckStyle(TMEditStyle s) { return s == mesRightCheck || s == mesLeftCheck; }
enum TMGridStyle { mgsCellSelect, mgsRowSelect, mgsMultiRowSelect };
enum TMGridMultiRowCode { mgrNone, mgrAddRow, mgrOnlyRow, mgrToggleRow, mgrAddRange, mgrOnlyRange };
enum TMGridNavigation {
    mgnNoMove, mgnEnter, mgnClick, mgnDblClick,
    mgnReturn, mgnNext, mgnPrevious,
    mgnLeft, mgnRight, mgnUp, mgnDown,
    mgnPgLeft, mgnPgRight, mgnPgUp, mgnPgDown,
    mgnScrollLeft, mgnScrollRight, mgnScrollUp, mgnScrollDown,
    mgnScrollFirstCol, mgnScrollLastCol, mgnScrollFirstRow, mgnScrollLastRow,
    mgnFirstCol, mgnLastCol, mgnFirstRow, mgnLastRow, mgnFirstCell, mgnLastCell,
    mgnEditAccepted, mgnEditCancelled,
};

// Messages the grid posts to itself.
constexpr unsigned WM_MGRID_ADJUSTTOHEADER = WM_USER + 401;
constexpr unsigned WM_MGRID_ADJUSTHEADER = WM_USER + 402;
constexpr unsigned WM_MGRID_AFTERGRIDENTER = WM_USER + 403;
constexpr unsigned WM_MGRID_HANDLECREATED = WM_USER + 404;

// Events; Sender is the grid.
using TMGridGetGraphicNamesEvent = std::function<void(
    TObject* Sender, int& AGraphic1Width, int& AGraphic1Height, AnsiString& AGraphic1Name, AnsiString& AMask1Name,
    bool& AMakeGraphic1Grayed, int& AGraphic2Width, int& AGraphic2Height, AnsiString& AGraphic2Name,
    AnsiString& AMask2Name, bool& AMakeGraphic2Grayed, int ACol, int ARow)>;
using TMGridNavigationEvent = std::function<void(TObject* Sender, TMGridNavigation Nav, int& ACol, int& ARow,
                                                 int& ALeftCol, int& ATopRow, bool& EdMode, bool& Handled)>;
using TMGridAcceptTextEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, const AnsiString& Value, int SelIdx)>;
using TMGridButtonClickEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& Down)>;
using TMGridGetCheckStateEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, bool& Checked, bool& Enabled)>;
using TMGridGetCheckStateExEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, bool& Checked, bool& Enabled, bool& Grayed)>;
using TMGridGetCheckTriStateEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& Checked,
                                                       bool& TriState, bool& Enabled, bool& Grayed)>;
using TMGridAcceptDateTimeEvent = std::function<void(TObject* Sender, int ACol, int ARow, TDateTime Value)>;
using TMGridGetDropListEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, TStrings* Strings, int& DropDownRows)>;
using TMGridPrepareCalendarEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, TMCalendarData& CalData)>;
using TMGridGetBoldDaysEvent = std::function<void(TObject* Sender, int ACol, int ARow, int Year, int Month,
                                                  TJuvSetOfIntegers* BoldDays)>;
using TMGridGetEditStyleEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, TMEditStyle& EditStyle, bool& AllowEdit)>;
using TMGridCellClickEvent = std::function<void(TObject* Sender, int ACol, int ARow, int X, int Y,
                                                TMouseButton Button, TShiftState Shift)>;
using TMGridGetEditLimitEvent = std::function<void(TObject* Sender, int ACol, int ARow, int& Limit)>;
using TMGridGetTextEvent = std::function<void(TObject* Sender, int ACol, int ARow, AnsiString& Txt)>;
using TMGridGetAlignmentEvent = std::function<void(TObject* Sender, int ACol, int ARow, TMAlignment& Al)>;
using TMGridGetColorsEvent = std::function<void(TObject* Sender, int ACol, int ARow, TColor& BGColor,
                                                TColor& FGColor, bool Highlighted)>;
using TMGridGetImagesEvent = std::function<void(TObject* Sender, int ARow, int& StatPic, int& StatMask, int& Pic,
                                                int& Mask, bool Highlighted)>;
using TMGridGetImagesExEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, bool& ShowStatPic, bool& ShowPic, int& StatPic,
                       int& StatMask, int& Pic, int& Mask, bool Highlighted)>;
using TMGridCanProcessKeyEvent =
    std::function<void(TObject* Sender, bool& AResult, unsigned short AKey, TShiftState AShift)>;
using TMGridGetFirstColTabEvent = std::function<void(TObject* Sender, int ARow, int& FromLeft)>;
using TMGridChangeFontEvent = std::function<void(TObject* Sender, int ACol, int ARow, TFont* AFont)>;
using TMGridGetTreeNodeStateEvent = std::function<void(TObject* Sender, int ARow, int& ATreeLevel,
                                                       bool& AHasChildren, bool& AIsExpanded)>;
using TMGridExpandOrCollapseTreeBranchEvent =
    std::function<void(TObject* Sender, int ARow, int& ASelRow, bool AExpand)>;
using TMGridPaintTreeStructureEvent = std::function<void(
    TObject* Sender, TCanvas* CDest, const TRect& RDest, int ARow, bool ABranchUp, bool ABranchDown,
    bool ABranchRight, bool AHasChildren, bool AIsExpanded, bool AHighlighted, bool AFocused)>;
using TMGridPaintCheckboxEvent =
    std::function<void(TObject* Sender, TCanvas* CDest, const TRect& RDest, int ACol, int ARow, bool AChecked,
                       bool ATriState, bool AGrayed, bool APressed)>;
using TMGridOwnerDrawImagesSpaceEvent =
    std::function<void(TObject* Sender, int& ANeededSpace, int ACol, int ARow)>;
using TMGridOwnerDrawImagesPaintEvent = std::function<void(TObject* Sender, TCanvas* CDest, const TRect& RDest,
                                                           int ACol, int ARow, bool AHighlighted)>;
/// The wheel turned one way over the grid; a handler that sets Handled stops the grid's own move.
using TMouseWheelUpDownEvent =
    std::function<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;
/// Fills the branch flags of a tree row; true when it did. `ATreeBranches` has
/// `ATreeBranchesAllocated` entries.
using TMGridTreeBranches =
    std::function<bool(int ARow, bool* ATreeBranches, int ATreeBranchesAllocated, int ATreeLevel)>;

/// The grid. Owns its slave, the multi-row set, the picture scratch bitmaps and the tree-branch
/// buffer; borrows the image lists, the picture list, the wallpaper and the header.
class TMCustomGrid : public TCustomGrid {
    RTL_CLASS(TMCustomGrid, TCustomGrid)
    explicit TMCustomGrid(TComponent* owner);
    /// A grid placed on the window `parent` (borrowed).
    explicit TMCustomGrid(TWinControl* parent);
    ~TMCustomGrid() override;

    // --- properties ---
    TMWallpaper* Wallpaper() const { return FWallpaper; }
    void SetWallpaper(TMWallpaper* value);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool value);
    bool ShowEmptySelection() const { return FShowEmptySelection; }
    void SetShowEmptySelection(bool value);
    bool AlwaysWantChars() const { return FAlwaysWantChars; }
    void SetAlwaysWantChars(bool value) { FAlwaysWantChars = value; }
    int Cols() const { return FCols; }
    int Rows() const { return FRows; }
    /// Whether (ACol, ARow) is a cell of the grid, column and row each within Cols() and Rows().
    bool IsCell(int ACol, int ARow) const { return IsCol(ACol) && IsRow(ARow); }
    bool IsCol(int ACol) const { return ACol >= 0 && ACol < FCols; }
    bool IsRow(int ARow) const { return ARow >= 0 && ARow < FRows; }
    TMGridMode Mode() const { return FMode; }
    void SetMode(TMGridMode value);
    TMGridStyle Style() const { return FStyle; }
    void SetStyle(TMGridStyle value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    bool ThumbTracking() const { return FThumbTracking; }
    void SetThumbTracking(bool value);
    int GridLineSize() const { return FGridLineSize; }
    void SetGridLineSize(int value);
    bool ShowHorizontalLine() const { return FShowHorizontalLine; }
    void SetShowHorizontalLine(bool value);
    bool ShowVerticalLine() const { return FShowVerticalLine; }
    void SetShowVerticalLine(bool value);
    TColor GridLineColor() const { return FGridLineColor; }
    void SetGridLineColor(TColor value);
    bool AutoRowHeight() const { return FAutoRowHeight; }
    void SetAutoRowHeight(bool value);
    int LinesPerRow() const { return FLinesPerRow; }
    void SetLinesPerRow(int value);
    int RowHeight() const { return DefaultRowHeight(); }
    /// Switches AutoRowHeight off.
    void SetRowHeight(int value);
    /// Stored with the form only while AutoRowHeight is off.
    bool IsRowHeightStored() const { return !FAutoRowHeight; }
    TImageList* StateImages() const { return FStateImages; }
    void SetStateImages(TImageList* value);
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* value);
    TMCustomHeader* Header() const;
    void SetHeader(TMCustomHeader* value);
    bool Report() const { return FReport; }
    void SetReport(bool value) { FReport = value; }
    int CheckboxWidth() const { return FCheckboxWidth; }
    void SetCheckboxWidth(int value);
    int CurrentTextLine() const { return FCurrentTextLine; }
    TKVRControlDrawStyle ControlDrawStyle() const { return FControlDrawStyle; }
    void SetControlDrawStyle(TKVRControlDrawStyle value);
    TColor AeroColorFocusFrame() const { return FAeroColorFocusFrame; }
    void SetAeroColorFocusFrame(TColor value);
    TColor AeroColorDisabledBk() const { return FAeroColorDisabledBk; }
    void SetAeroColorDisabledBk(TColor value);
    TColor AeroColorDisabledText() const { return FAeroColorDisabledText; }
    void SetAeroColorDisabledText(TColor value);
    TColor AeroColorDisabledFrame() const { return FAeroColorDisabledFrame; }
    void SetAeroColorDisabledFrame(TColor value);
    int GraphicHeightReserve() const { return FGraphicHeightReserve; }
    void SetGraphicHeightReserve(int value);
    bool GraphicVerticalLayout() const { return FGraphicVerticalLayout; }
    void SetGraphicVerticalLayout(bool value);
    bool UniformImageBackground() const { return FUniformImageBackground; }
    void SetUniformImageBackground(bool value);
    TMPicList* PictureList() const { return FPictureList; }
    void SetPictureList(TMPicList* value);
    /// The slave that links the grid to a header or leader (owned).
    TMSlave* Slave() const { return FSlave; }
    int GetMRAnchor() const { return FMRAnchor; }
    /// The height of text line `index` (0..9) from the last measuring.
    int TextLineHeight(int index) const { return index >= 0 && index < 10 ? FTextLineHeights[index] : 0; }

    // --- the virtual cell protocol, in slot order ---
    virtual TColor BackgroundColor(bool Highlighted);
    virtual TColor ForegroundColor(bool Highlighted);
    virtual TJuvSetOfIntegers* InternalMultiSelectedRows();
    virtual void InternalMultiSelectRow(int ARow, bool Select);
    virtual void BeforeGroupPaint();
    virtual void AfterGroupPaint();
    virtual bool GetCellBorderWidths(TRect& Borders, int ACol, int ARow);
    virtual void DoPaintCellBorder(TCanvas* Canvas, const TRect& Rect, TColor Color);
    virtual bool CanProcessKeyDown(unsigned short Key, TShiftState Shift);
    virtual void ExpandOrCollapseTreeBranch(int ARow, bool Expand);
    virtual void LastChanceAdjustAutoRowHeight(int& Height);
    virtual void LastChanceAdjustTextRect(TRect& Rect);
    virtual void DoNavigation(TMGridNavigation Nav, int& ACol, int& ARow, int& ALeftCol, int& ATopRow, bool& EdMode);
    virtual void DoAcceptEditText(int ACol, int ARow, const AnsiString& Value, int SelIdx);
    virtual void DoEditButtonClick(int ACol, int ARow, bool& Down);
    virtual void GetCheckState(int ACol, int ARow, bool& Checked, bool& TriState, bool& Enabled, bool& Grayed);
    /// Asks the first assigned check-state event (tri-state, extended, plain) about the cell.
    void CallCheckStateEvents(int ACol, int ARow, bool& Checked, bool& TriState, bool& Enabled, bool& Grayed);
    virtual void DoAcceptDateTime(int ACol, int ARow, TDateTime Value);
    virtual void DoGetDropList(int ACol, int ARow, TStrings* Strings, int& DropDownRows);
    virtual void DoPrepareCalendar(int ACol, int ARow, TMCalendarData& CalData);
    virtual void DoGetBoldDays(int ACol, int ARow, int Year, int Month, TJuvSetOfIntegers* BoldDays);
    virtual int GetFirstColTab(int ARow);
    virtual int GetEditedLine(int ACol, int ARow);
    virtual void DoChangeFont(int ACol, int ARow, TFont* Font);
    virtual void DoGetEditStyle(int ACol, int ARow, TMEditStyle& EditStyle, bool& AllowEdit);
    virtual void DoCellClick(int ACol, int ARow, int X, int Y, TMouseButton Button, TShiftState Shift);
    virtual void DoGetEditLimit(int ACol, int ARow, int& Limit);
    virtual void DoGetText(int ACol, int ARow, AnsiString& Txt);
    virtual void DoGetEditText(int ACol, int ARow, AnsiString& Txt);
    virtual void DoGetEditMask(int ACol, int ARow, AnsiString& Txt);
    virtual void DoGetAlignment(int ACol, int ARow, TMAlignment& Al);
    virtual void DoGetColors(int ACol, int ARow, TColor& BG, TColor& FG, bool Highlighted);
    virtual void DoGetImages(int ACol, int ARow, bool& ShowStatPic, bool& ShowPic, int& StatPic, int& StatMask,
                             int& Pic, int& Mask, bool Highlighted);
    virtual void DoGetCellStatus(int ACol, int ARow, bool& Highlighted, bool& Focused, bool& RowFocus);
    virtual bool IsClickableCellArea(bool InBorder, bool InVertLine, bool InHorzLine, bool InTab, bool InTree,
                                     bool InTreeButton, bool InCheck, bool InActiveCheck, bool InStatePicture,
                                     bool InPicture, int TextLine);
    virtual int GetSelCol();
    virtual int GetSelRow();
    virtual void SetSelCol(int Value);
    virtual void SetSelRow(int Value);
    virtual void SetCols(int Value);
    virtual void SetRows(int Value);
    virtual int GetTreeButtonSize();
    virtual bool TreeCapable();
    virtual int GetTreeNodeLevelAndState(int ARow, bool& HasChildren, bool& IsExpanded);
    virtual void DoPaintCheckbox(TCanvas* Canvas, const TRect& Rect, int ACol, int ARow, bool Checked, bool TriState,
                                 bool Grayed, bool Pressed);
    virtual void DoPaintFirstColTab(TCanvas* Canvas, const TRect& Rect, int ARow, bool Highlighted, bool Focused);
    virtual void DoPaintTreeStructure(TCanvas* Canvas, const TRect& Rect, int ARow, bool BranchUp, bool BranchDown,
                                      bool BranchRight, bool HasChildren, bool IsExpanded, bool Highlighted,
                                      bool Focused);
    virtual void DoPaintBackground(TCanvas* Canvas, const TRect& Rect, TPoint Origin, TColor Color);
    virtual void DefaultPaintCheckbox(TCanvas* Canvas, const TRect& Rect, int ACol, int ARow, bool Checked,
                                      bool TriState, bool Grayed, bool Pressed);
    /// Which part of cell (ACol, ARow) the client point (X, Y) hits: the first part found is set
    /// and true returned; false when the cell is not shown or the point lies outside it.
    /// TextLine is the text line under the point, -1 off the text.
    virtual bool CellHit(int X, int Y, int ACol, int ARow, bool& InBorder, bool& InVertLine, bool& InHorzLine,
                         bool& InTab, bool& InTree, bool& InTreeButton, bool& InCheck, bool& InActiveCheck,
                         bool& InStatePicture, bool& InPicture, int& TextLine);
    virtual void DefaultNavigation(TMGridNavigation Nav, int& ACol, int& ARow, int& ALeftCol, int& ATopRow,
                                   bool& EdMode);

    // --- painting support ---
    void AutoAdjustRowHeight();
    void ComputeTextLineHeights();
    void InvalidateCellEx(int ACol, int ARow);
    void InvalidateColEx(int ACol);
    void InvalidateRowEx(int ARow);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // --- tree column and pictures ---
    bool DoOwnerDrawImagesGetSpace(int& Space, int ACol, int ARow);
    bool DoOwnerDrawImagesPaint(TCanvas* Canvas, const TRect& Rect, int ACol, int ARow, bool Highlighted);
    void GrantTreeBranches(int Len);

    // --- navigation and selection ---
    void Navigate(TMGridNavigation Nav, bool OnlyIfMoved, TMGridMultiRowCode Code, bool SetAnchor);
    bool IsRowMultiSelected(int ARow);
    void MultiSelectRow(int ARow, bool Select, bool Exclusive);
    void MultiSelectAll(bool Select);
    void MultiSelectRange(int From, int To, bool Select, bool Exclusive);
    int GetMultiSelectedRowCount();
    int GetMultiSelectedRows(int Index);
    void SetMRAnchor(int Value);

    // --- keyboard, mouse and focus ---
    /// True when the grid has a window and is its form's active control, or, without a form,
    /// the focused window is the grid or lies inside it.
    bool MIsActiveControl();
    /// Takes the focus when the grid can; entering the grid this way also navigates to its cell.
    void SetFocus() override;
    /// The next control after `Current` in `Parent`'s tab order (all its descendants), wrapping;
    /// null when none qualifies.
    static TWinControl* FindNextControlForParent(TWinControl* Parent, TWinControl* Current, bool GoForward,
                                                 bool CheckTabStop, bool CheckParent);

    // --- coordinates and counts ---
    bool ScreenToCell(int X, int Y, int& ACol, int& ARow);
    bool ClientToCell(int X, int Y, int& ACol, int& ARow);
    int CalcVisibleMaxRowCount();

    // --- header coupling ---
    void AdjustToHeader();
    bool IsAdjustedToHeader();
    void SlaveNotify(TMSlave* Sender, TMSlaveNotification Notification, int Index);
    void SlaveGetSize(TMSlave* Sender, int& Width, int& Height);

    // --- header coupling: the grid's size and scroll reach the header ---
    /// Tells the header when the client width changed, else re-adjusts when needed.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    // --- in-place editing ---
    void CancelEditor();
    void DiscardEditor();
    void HideEditorGoForward();
    void HideEditorNoMove();
    AnsiString CurrentEditorText(int ACol, int ARow);
    void EditorChanged();
    /// True while the editor is shown with its drop-down list or calendar open.
    bool GetExtendedEdition();
    /// The editor reads the current cell again (its style, check state, text, mask and limit).
    void UpdateEditorContents();
    /// A button or check-box click on column `ACol` of the current row; answers whether a
    /// button stays down. A check box that is disabled (read-only grid, handler) is not toggled.
    bool EditButtonClick(int ACol, bool Down);
    /// Item `SelIdx` of the drop list was chosen (ignored below 0).
    void DropSelect(int SelIdx, const AnsiString& Text);
    /// A calendar date was chosen.
    void DateTimeSelect(TDateTime Value);
    /// The drop list of the current cell (borrowed `Strings`, filled by the handler).
    void GetDropList(TStrings* Strings, int& DropDownRows);
    void PrepareCalendar(TMCalendarData& CalData);
    void GetBoldDays(int Year, int Month, TJuvSetOfIntegers* Days);

    // --- platform overrides ---
    TRect GetClientRect() override;
    void Invalidate() override;
    void SetEnabled(bool v) override;

    /// The wallpaper is going away: for the grid's own wallpaper the property is cleared.
    void WallpaperDetach(TMWallpaper* Sender);

    // Events.
    TMGridGetGraphicNamesEvent OnGetGraphicNames;
    TMGridNavigationEvent OnNavigation;
    TMGridAcceptTextEvent OnAcceptText;
    TMGridButtonClickEvent OnButtonClick;
    TMGridGetCheckStateEvent OnGetCheckState;
    TMGridGetCheckStateExEvent OnGetCheckStateEx;
    TMGridGetCheckTriStateEvent OnGetCheckTriState;
    TMGridAcceptDateTimeEvent OnAcceptDateTime;
    TMGridGetDropListEvent OnGetDropList;
    TMGridPrepareCalendarEvent OnPrepareCalendar;
    TMGridGetBoldDaysEvent OnGetBoldDays;
    TNotifyEvent OnTopLeftChanged;
    TNotifyEvent OnSizeChanged;
    TMGridGetEditStyleEvent OnGetEditStyle;
    TNotifyEvent OnSelectCell;
    TMGridCellClickEvent OnCellClick;
    TMGridGetEditLimitEvent OnGetEditLimit;
    TMGridGetTextEvent OnGetEditMask;
    TMGridGetTextEvent OnGetEditText;
    TMGridGetTextEvent OnGetText;
    TMGridGetAlignmentEvent OnGetAlignment;
    TMGridGetColorsEvent OnGetColors;
    TMGridGetImagesEvent OnGetImages;
    TMGridGetImagesExEvent OnGetImagesEx;
    TNotifyEvent OnAfterEdit;
    TNotifyEvent OnEditorChange;
    TMGridCanProcessKeyEvent OnCanProcessKeyDown;
    TMGridGetFirstColTabEvent OnGetFirstColTab;
    TMGridGetEditLimitEvent OnGetEditedLine;
    TMGridChangeFontEvent OnChangeFont;
    TMGridGetTreeNodeStateEvent OnGetTreeNodeState;
    TMGridExpandOrCollapseTreeBranchEvent OnExpandOrCollapseTreeBranch;
    TMGridPaintTreeStructureEvent OnPaintTreeStructure;
    TMGridPaintCheckboxEvent OnPaintCheckbox;
    TMGridOwnerDrawImagesSpaceEvent OnOwnerDrawImagesGetSpace;
    TMGridOwnerDrawImagesPaintEvent OnOwnerDrawImagesPaint;
    TMGridTreeBranches OnTreeBranches;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;

protected:
    void Dispatch(TMessage& message) override;
    void Paint() override;
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
    bool SelectCell(int ACol, int ARow) override;
    void TopLeftChanged() override;
    void SizeChanged(int OldColCount, int OldRowCount) override;
    bool CanEditShow() override;
    /// F2 and a typed character open the editor only on an editable text cell.
    bool CanEditModify() override;
    void FontChanged() override;

    // In-place editing: the editor window and the text it hands over.
    TInplaceEdit* CreateEditor() override;
    AnsiString GetEditText(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const AnsiString& Value) override;
    AnsiString GetEditMask(int ACol, int ARow) override;
    int GetEditLimit() override;

    void KVRCMEnabledChanged(TMessage& Message);
    void CMFontChanged(TMessage& Message);
    void WMAdjustToHeader(TMessage& Message);
    void WMGridHandleCreated(TMessage& Message);
    void WMAfterGridEnter(TMessage& Message);

    // Header coupling: the header hears of client-width changes after the current message.
    void WMAdjustHeader(TMessage& Message);
    void ClientWidthChanged() override;

    bool SelectingCell() const { return FInSelectCell; }
    /// A freed image list or picture list is dropped from the properties.
    void Notification(TComponent* component, TOperation operation) override;

    // Keyboard, mouse, wheel and focus.
    void WndProc(TMessage& Message) override;
    void KeyDown(unsigned short& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    bool CanGridAcceptKey(unsigned short Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void DblClick() override;
    bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
    virtual bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos);
    virtual bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos);
    void DoEnter() override;
    void DoExit() override;
    void WMChar(TMessage& Message);
    void WMGetDlgCode(TMessage& Message);

private:
    void CommonConstruction();
    /// Moves the free notification from `old` (unless it still fills another role) to `value`.
    void Borrow(TComponent* old, TComponent* value);
    /// Stores a new logical column or row count (0 or more) in `Count`, the editor closed first;
    /// false when the count stays.
    bool ChangeCount(int& Count, int Value);
    /// Sets one of the two image lists (`field`) and repaints the column that shows them.
    void SetImageList(TImageList*& field, TImageList* value);

    // --- text lines and tree branches, shared by painting and the hit test ---
    /// Text line `Line` of content rectangle C: the lines follow each other from the top and the
    /// last one takes whatever height is left, so extra row height belongs to the last line.
    TRect TextLineRect(const TRect& C, int Line) const;
    /// The text line of content rectangle C that holds Y.
    int TextLineAt(const TRect& C, int Y) const;
    /// The content rectangle of a cell rectangle: less the cell border and the grid lines.
    /// `Borders` (may be null) receives whether the cell has a border and its widths.
    TRect CellContentRect(const TRect& Cell, int ACol, int ARow, bool* HasBorders, TRect* Borders);
    /// Fills the tree-branch buffer for row ARow at level Level (OnTreeBranches first).
    void ComputeTreeBranches(int ARow, int Level);
    /// Branch flags of a run of rows, worked out in one pass from the bottom up; valid for one paint.
    std::vector<std::vector<bool>> FBranchRows;
    int FBranchTop = 0;
    bool FBranchValid = false;
    /// An adjust-to-header message is on its way.
    bool FAdjustPosted = false;
    bool LastColumnWithoutLine(int ACol);
    bool HeaderLastSectionAdjust();
    void PaintImageList(TImageList* list, std::unique_ptr<TBitmap>& bmp, int index, int mask, int x, int top,
                        const TColor* lineBg);

    // --- the steps of CellHit, after the cell's border and grid lines ---
    /// Column 0's tab and tree structure; C.Left moves past them. True when X is on one of them.
    bool HitFirstColumnParts(int X, int ARow, TRect& C, bool& InTab, bool& InTree, bool& InTreeButton);
    /// The check box, the images or the text line of content rectangle C under (X, Y).
    void HitCellContent(int X, int Y, int ACol, int ARow, TRect C, bool& InCheck, bool& InActiveCheck,
                        bool& InStatePicture, bool& InPicture, int& TextLine);

    // --- the steps of KeyDown ---
    /// Tab out of the grid: the focus goes to the next (or previous) control that takes it.
    void FocusNextControl(bool Forward);
    /// Space or Ctrl/Alt+Enter: toggles the check box of the current cell (or row), or else
    /// Space changes the multi-row selection.
    void ToggleOrSelectByKey(unsigned short Key, TShiftState Shift);
    /// + and -: the current row's branch, or with Shift every branch.
    void ExpandOrCollapseByKey(bool Expand, bool AllRows);
    /// Left and Right in a row-style tree: collapse or go to the parent, expand or go to the
    /// first child; with Shift every branch.
    void MoveInTreeByKey(bool Right, bool AllRows);
    /// Expands or collapses the branch of Row (-1: every branch) and repaints, the editor too.
    void ChangeTreeBranch(int Row, bool Expand);
    /// The navigation keys, by style and shift state.
    void NavigateByKey(unsigned short& Key, TShiftState Shift);

    // --- the steps of MouseUp ---
    /// The logical cell under client point (X, Y); -1 for a coordinate outside the cells.
    void LogicalCellAt(int X, int Y, int& ACol, int& ARow);
    /// A left click released on the press's cell: toggles the current cell's check box or a
    /// tree button's branch (the base MouseUp runs in between); false when it did neither.
    bool ClickCheckOrTreeButton(int ACol, int ARow, bool InActiveCheck, bool InTreeButton, TShiftState Shift,
                                int X, int Y);

    // --- the steps of DefaultNavigation ---
    /// Moves the current cell for a cell request; false for a request that is none.
    bool NavigateCell(TMGridNavigation Nav, int& ACol, int& ARow, int ClientWidth, int ClientHeight);
    /// Scrolls the view for a scroll request; other requests leave it.
    void NavigateScroll(TMGridNavigation Nav, int& ALeftCol, int& ATopRow, int ClientWidth);

    // --- the client area that no cell covers ---
    void PaintRightOfColumns(TCanvas* canvas, const TRect& client, const TRect& clip, int colsEnd,
                             int rowsEnd);
    void PaintBelowRows(TCanvas* canvas, const TRect& client, const TRect& clip, int rowsEnd);

    // --- painting one cell, step by step ---
    /// The images in front of a cell's text: whether each list shows, their indexes and masks, and
    /// the width they take.
    struct TCellImages {
        int Space = 0;
        bool ShowState = false, ShowImage = false;
        int State = -1, StateMask = -1, Image = -1, ImageMask = -1;
    };
    /// Cell (ACol, ARow) laid out in ARect, its whole rectangle: borders, content and focus.
    void PaintCell(int ACol, int ARow, const TRect& ARect);
    /// A place drawn outside the cells: background and the one grid line along it.
    void PaintNonCell(int ACol, const TRect& ARect);
    /// Column 0's tab and tree structure at the left of C; C.Left moves past what they took.
    void PaintFirstColumnParts(TCanvas* canvas, TRect& C, int ARow, bool RowHighlighted, bool RowFocused);
    TCellImages GetCellImages(int ACol, int ARow, bool Highlighted);
    /// The text lines, check box and images of content rectangle C; `LineBg` (10 entries)
    /// receives each line's background.
    void PaintCellContent(TCanvas* canvas, const TRect& C, int ACol, int ARow, bool Highlighted,
                          TColor* LineBg);
    /// Sets font and brush for the current text line; returns its background.
    TColor PrepareTextLineCanvas(TCanvas* canvas, int ACol, int ARow, bool Highlighted);
    void PaintCellCheckbox(TCanvas* canvas, const TRect& Check, int ACol, int ARow);
    void PaintCellText(TCanvas* canvas, TRect Rect, int ACol, int ARow);
    int ColumnsWidthBefore(int ACol);
    /// The client x-range of column ACol from the view's left column; empty for a column scrolled
    /// out to the left. Not cut to the client area.
    void ColumnExtent(int ACol, int& Left, int& Right);
    /// The client y-range of row ARow from the view's top row; empty for a row scrolled out above.
    void RowExtent(int ARow, int& Top, int& Bottom);
    void WheelNavigate(bool Down, TShiftState Shift);
    void RepaintSelection();
    void ToggleCheck(int ACol, int ARow);

    // Own state.
    int FPressedCol = -1, FPressedRow = -1;
    int FCheckboxWidth = 0;
    std::unique_ptr<bool[]> FTreeBranches;
    int FTreeBranchesAllocated = 0;
    std::unique_ptr<TJuvSetOfIntegers> FMultiSelected;
    int FMRAnchor = -1;
    bool FHideSelection = true;
    bool FShowEmptySelection = false;
    bool FAlwaysWantChars = false;
    std::unique_ptr<TBitmap> FStateImageBmp, FImageBmp;
    bool FReadOnly = false;
    bool FEditorCancelled = false, FAccepting = false;
    // The last refused acceptance: leaving the grid with that text still in the editor does not
    // try it again (the error shows once, not once per focus change).
    struct TFailedAccept {
        int Col = -1, Row = -1;
        AnsiString Text;
    } FFailedAccept;
    bool IsEditableTextCell(int ACol, int ARow);
    friend class TMInplaceEdit; // paints the other lines of the cell with CurrentTextLine set
    void RunAcceptance(const std::function<void()>& Accept);
    int FUpdateCount = 0;
    TMGridMode FMode = mgmNormal;
    TMGridStyle FStyle = mgsCellSelect;
    bool FThumbTracking = false;
    int FSelectingCol = -1, FSelectingRow = -1;
    bool FInSelectCell = false;
    int FCols = 0, FRows = 0;
    bool FDblClicked = false;
    bool FAutoRowHeight = true;
    int FLinesPerRow = 1;
    TImageList* FStateImages = nullptr;
    TImageList* FImages = nullptr;
    TMSlave* FSlave = nullptr; // owned through the component owner
    int FGridLineSize = 1;
    bool FShowHorizontalLine = true, FShowVerticalLine = true;
    TColor FGridLineColor = clBtnFace;
    int FLastWidth = -1, FLastClientWidth = -1;
    TMWallpaper* FWallpaper = nullptr;
    bool FReport = false;
    int FTextLineHeights[10] = {};
    int FCurrentTextLine = 0;
    TRect FPaintClientRect;
    bool FInPaint = false;
    TKVRControlDrawStyle FControlDrawStyle = kvrcdsClassic;
    TColor FAeroColorFocusFrame = 0xD77800;
    TColor FAeroColorDisabledBk = 0xE0E0E0;
    TColor FAeroColorDisabledText = 0x505050;
    TColor FAeroColorDisabledFrame = 0xA0A0A0;
    int FGraphicHeightReserve = 16;
    bool FGraphicVerticalLayout = false;
    bool FUniformImageBackground = false;
    TMPicList* FPictureList = nullptr;
    bool FDestroying = false;
};
