#pragma once
// The tool panel: a scrolling panel of large buttons, each an icon with a title under it, laid
// out left to right in rows and grouped into sections whose title bars collapse and expand them.
// A click selects, a double click or Enter runs a button; the user reorders buttons and whole
// sections by dragging them or with Shift and the arrow keys.

#include <functional>
#include <memory>

#include "lib/controls/Mscrollc.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiControls.h"
#include "platform/ui/UiGraphics.h"

class TMToolPanel;
class TMToolPanelButton;
class TMToolPanelButtons;
class TMPicList;
class TStringList;
class TJuvListOfIntegers;

/// The kind of move asked of TMToolPanel::CanMoveSelBtn.
enum TMToolPanelHowToMove { tphmLeft = 0, tphmRight = 1, tphmUp = 2, tphmDown = 3, tphmToPoint = 4 };

using TMToolPanelDrawLogoEvent =
    std::function<void(TObject* Sender, TCanvas* ACanvas, const TRect& ABackgroundRect)>;
using TMToolPanelCanMoveEvent =
    std::function<void(TObject* Sender, bool& ACanMove, int ABtnIdxFrom, int ABtnIdxTo, int ADistance)>;
using TMToolPanelMovedEvent = std::function<void(TObject* Sender, int ABtnIdxFrom, int ABtnIdxTo, int ADistance)>;
using TMToolPanelCanBeginDragEvent = std::function<void(TObject* Sender, bool& ACanBeginDrag, int ABtnIdxFrom)>;
using TMToolPanelButtonEvent = std::function<void(TObject* Sender, TMToolPanelButton* PanelBtn, int ABtnIdx)>;
using TMToolPanelButtonDeleteEvent = std::function<void(TObject* Sender, TMToolPanelButton* PanelBtn)>;
using TMToolPanelActionEvent =
    std::function<void(TObject* Sender, TMToolPanelButton* PanelBtn, int ABtnIdx, TShiftState Shift)>;
using TMToolPanelClickEvent =
    std::function<void(TObject* Sender, TMouseButton MouseButton, TShiftState Shift, int AScrX, int AScrY)>;

/// One button or one section title of a tool panel.
class TMToolPanelButton : public TCollectionItem {
    RTL_CLASS(TMToolPanelButton, TCollectionItem)
    explicit TMToolPanelButton(TCollection* collection);
    /// Fires the panel's OnButtonDelete (errors of the handler are swallowed).
    ~TMToolPanelButton() override;

    const AnsiString& Name() const { return FName; }
    /// Trims and validates (EMCtrlsError 531, 532); a name another item has raises 533. A title
    /// that was empty or mirrored the old name follows the new name.
    void SetName(const AnsiString& value);
    const AnsiString& Title() const { return FTitle; }
    /// A nameless item takes a name derived from the title when that name is free.
    void SetTitle(const AnsiString& value);
    const AnsiString& Hint() const { return FHint; }
    void SetHint(const AnsiString& value) { FHint = value; }
    /// The icon's name in the panel's picture list; empty: Name. Stored trimmed.
    const AnsiString& PictureName() const { return FPictureName; }
    void SetPictureName(const AnsiString& value);
    /// Always true for a section.
    bool GetEnabled() const { return FIsSection || FEnabled; }
    void SetEnabled(bool value);
    bool IsSection() const { return FIsSection; }
    void SetIsSection(bool value);
    /// Always false for a button.
    bool GetIsCollapsedSection() const { return FIsSection && FIsCollapsed; }
    /// Refused while the panel's selected item is a button of this section.
    void SetIsCollapsedSection(bool value);

    // Placement of the last layout pass.
    int SectionNumber() const { return FSectionNumber; }
    int RowNumber() const { return FRowNumber; }
    int Column() const { return FColumn; }
    bool Hidden() const { return FHidden; }

    /// The trimmed name, or EMCtrlsError 531 (illegal character) / 532 (leading digit).
    static AnsiString ValidateName(const AnsiString& name);
    /// Trimmed, case ignored; an empty name never matches.
    static bool IsTheSameName(const AnsiString& a, const AnsiString& b);
    bool HasName(const AnsiString& name) const { return IsTheSameName(FName, name); }
    AnsiString GetDisplayName() const override;
    AnsiString GetNamePath() const override;
    void Assign(const TPersistent* source) override;

    TMToolPanelButtons* GetButtons() const;
    TMToolPanel* GetToolPanel() const;
    /// The index of the item's section title (its own for a title); -1 before the first one.
    int FindOwnSection() const;
    /// The buttons from the item's section title (or the start) to the next title or the end.
    int CountButtonsInSection() const;
    /// The item's rectangle in total coordinates; true when it is not empty.
    bool GetTotalRect(TRect& r) const;
    /// The rectangle spanned by the item's section (title and buttons).
    void GetSectionBoundary(TRect& r) const;

private:
    friend class TMToolPanelButtons;
    AnsiString FName, FTitle, FHint, FPictureName;
    bool FEnabled = true;
    bool FIsSection = false;
    bool FIsCollapsed = false;
    int FSectionNumber = 0, FRowNumber = 0, FColumn = 0;
    bool FHidden = false;
};

class TMToolPanel : public TMAutoScrollingControl {
    RTL_CLASS(TMToolPanel, TMAutoScrollingControl)
    explicit TMToolPanel(TComponent* owner);
    ~TMToolPanel() override;

    // --- properties ---
    TMToolPanelButtons* Buttons() const { return FButtons.get(); }
    /// Copies the given collection; null is ignored.
    void SetButtons(const TMToolPanelButtons* value);
    /// Stretched over the client area behind the buttons (owned).
    TPicture* BackgroundPicture() const { return FBackgroundPicture.get(); }
    void SetBackgroundPicture(const TPicture* value);
    /// The font of section titles (owned); a change lays the panel out anew.
    TFont* SectionFont() const { return FSectionFont.get(); }
    void SetSectionFont(const TFont* value) { FSectionFont->Assign(value); }
    int BtnWidth() const { return FBtnWidth; }
    void SetBtnWidth(int value);
    int BtnHeight() const { return FBtnHeight; }
    void SetBtnHeight(int value);
    int SectionHeight() const { return FSectionHeight; }
    void SetSectionHeight(int value);
    int IconTitleSpacing() const { return FIconTitleSpacing; }
    void SetIconTitleSpacing(int value);
    int IconWidth() const { return FIconWidth; }
    void SetIconWidth(int value);
    int IconHeight() const { return FIconHeight; }
    void SetIconHeight(int value);
    int BtnHorzSpace() const { return FBtnHorzSpace; }
    void SetBtnHorzSpace(int value);
    int BtnVertSpace() const { return FBtnVertSpace; }
    void SetBtnVertSpace(int value);
    int LinesOfText() const { return FLinesOfText; }
    void SetLinesOfText(int value);
    bool ShowAmps() const { return FShowAmps; }
    void SetShowAmps(bool value);
    /// The source of the icons (borrowed; forgotten when the list is freed).
    TMPicList* PictureList() const { return FPictureList; }
    void SetPictureList(TMPicList* value);
    TColor BgStdColor() const { return FBgStdColor; }
    void SetBgStdColor(TColor value);
    TColor BgSelColor() const { return FBgSelColor; }
    void SetBgSelColor(TColor value);
    TColor BgDropColor() const { return FBgDropColor; }
    void SetBgDropColor(TColor value) { FBgDropColor = value; }
    TColor BgNoDropColor() const { return FBgNoDropColor; }
    void SetBgNoDropColor(TColor value) { FBgNoDropColor = value; }
    TColor BgDropTargetColor() const { return FBgDropTargetColor; }
    void SetBgDropTargetColor(TColor value) { FBgDropTargetColor = value; }
    bool EnableBtnPlacement() const { return FEnableBtnPlacement; }
    void SetEnableBtnPlacement(bool value) { FEnableBtnPlacement = value; }
    /// -1 without items; with items the stored selection clamped, the first item by default.
    int GetSelBtn() const;
    /// Selects (clamped), ends a press or drag on a change, and scrolls the item into view
    /// (expanding its collapsed section).
    void SetSelBtn(int index);

    TMToolPanelDrawLogoEvent OnDrawLogo;
    TMToolPanelCanMoveEvent OnCanMoveButton;
    TMToolPanelMovedEvent OnButtonMoved;
    TMToolPanelCanBeginDragEvent OnCanBeginDrag;
    TMToolPanelButtonEvent OnSectionExpandOrCollapse;
    TMToolPanelButtonDeleteEvent OnButtonDelete;
    TMToolPanelActionEvent OnButtonAction;
    TMToolPanelClickEvent OnPanelClick;

    // --- model and layout ---
    /// EMCtrlsError 536 for a name no item has.
    TMToolPanelButton* ButtonByName(const AnsiString& name) const;
    TMToolPanelButton* FindButton(const AnsiString& name) const;
    int MaxButtonsInRow() const;
    int GetTotalWidth() override;
    int GetTotalHeight() override;
    /// The layout pass: text metrics, placement of every item, range, repaint.
    void CalcAutoRange() override;
    bool CanScrollControlImage() override { return false; }
    bool ShouldEraseControlBackground() override { return false; }
    void ComputeTextAccelParams();

    int RowWidth() const { return FRowWidth; }
    int SectionTextHeight() const { return FSectionTextHeight; }
    int TextHeight() const { return FTextHeight; }
    int LineHeight() const { return FLineHeight; }
    int AccelUnderlineTop() const { return FAccelTop; }
    int AccelUnderlineBottom() const { return FAccelBottom; }

    // --- painting ---
    /// Drops the background cache when its colour is no longer the panel's, then repaints.
    void Invalidate() override;
    /// The background image of the client size (built when needed); owned by the panel.
    TBitmap* GetOrPrepareBackgroundBmp();
    void DestroyBackgroundBmp();
    bool HasBackgroundBmp() const { return FBackgroundBmp != nullptr; }
    void BackgroundPictureChanged(TObject* sender);
    /// Sets the canvas font and computes the parts of one item placed at `buttonRect`; parts an
    /// item does not have are null (all -1).
    void PrepareForButtonPainting(TCanvas* canvas, TRect& symbol, TRect& icon, TPoint& iconOrigin, TRect& title,
                                  TStringList* lines, TJuvListOfIntegers* lineX, TJuvListOfIntegers* lineY,
                                  TRect& accel, const TRect& buttonRect, bool isSection, const AnsiString& titleText,
                                  bool enabled);
    /// The parts of a button relative to its top-left corner.
    void GetNonsectionButtonParts(TCanvas* canvas, TRect& icon, TPoint& iconOrigin, TRect& title,
                                  TStringList* lines, TJuvListOfIntegers* lineX, TJuvListOfIntegers* lineY,
                                  TRect& accel, const AnsiString& titleText);
    /// The icon and title boxes of a button relative to its top-left corner, before the title's
    /// text is laid out.
    void GetNonsectionButtonBoxes(TRect& icon, TPoint& iconOrigin, TRect& title) const;
    void GetSectionSymbolPart(TRect& r) const;
    void GetSectionTitlePart(TCanvas* canvas, TRect& title, int& textY, const AnsiString& titleText) const;
    /// The glow intensity 0..100 of pixel (x, y) of an item.
    static int ComputeBgIntensity(int x, int y, const TRect& buttonRect, const TRect& symbol, const TRect& icon,
                                  const TRect& title);
    static int ComputeDropTargetBgIntensity(int x, int y, const TRect& mark);
    static int DistanceToNearestPointOutsideRect(int x, int y, const TRect& r);
    static int DistanceToNearestPointInsideRect(int x, int y, const TRect& r);
    static void ComputeRGBChannels(int& r, int& g, int& b, TColor color);
    static int CombineColorChannel(int background, int color, int percent);
    static void SetClipRect(TCanvas* canvas, const TRect& r);
    /// The state percentage of item `index`: 100 pressed look, 75 selected, 25 hot, else 0.
    int StatePercentage(int index) const;

    // --- selection, mouse and keys ---
    int GetHotBtnIdx();
    void SetHotBtnIdx(int index);
    bool BeginSelBtnClicked();
    void EndSelBtnClicked();
    bool IsSelBtnClicked();
    void AdjustMouseCapture();
    void InvalidateButton(int index);
    void ScrollButtonInView(int index);
    /// The item at a client point, or null; `onSign` whether it is a section's sign.
    TMToolPanelButton* TestButtonHit(int x, int y, bool& onSign);
    void NotifyMouseWasMoved(int x, int y, bool& inClient);
    void NotifyMouseButtonIsDown(int x, int y, bool isLeft, bool& inClient, bool& isDoubleClick);
    void NotifyMouseLButtonDoubleClickWasHandled();
    void NotifyMouseButtonIsUp(int x, int y, bool isLeft, bool& inClient, bool& clicked, bool& moved);
    /// Shows the selected button pressed for 50 ms; false when there is nothing to press.
    bool EmulateSelBtnClick();
    /// Toggles a selected section or runs the selected button (OnButtonAction).
    bool DoClickSelBtn(TShiftState shift, bool emulate);
    bool InDragMode();
    bool BeginOrContinueDragMode(int x, int y);
    /// Ends a drag, dropping the item at client (x, y) when it may land there; (-1, -1) only
    /// ends. True when a drag was in progress.
    bool EndDragMode(int x, int y);
    /// Where the selected block may move: its last index and the signed distance; `mark`
    /// (may be null) receives the drop mark in client coordinates for tphmToPoint.
    bool CanMoveSelBtn(int& btnIdxTo, int& distance, TMToolPanelHowToMove how, int x, int y, TRect* mark);
    bool CommitMoveSelBtn(int btnIdxTo, int distance);
    bool MoveButtonLeft(bool testOnly);
    bool MoveButtonRight(bool testOnly);
    bool MoveButtonUp(bool testOnly);
    bool MoveButtonDown(bool testOnly);

    bool IsDragging() const { return FDragging; }
    bool IsPressed() const { return FPressed; }
    bool PressedLook() const { return FPressedLook; }
    const TRect& DropMark() const { return FDropMark; }
    const TRect& DragImage() const { return FDragImage; }
    int AutoScrollState() const { return FAutoScroll; }

    void Dispatch(TMessage& message) override;

    /// The drag autoscroll's window timer.
    static constexpr uintptr_t AutoScrollTimerId = 1;
    static constexpr unsigned AutoScrollInterval = 60;

protected:
    void Paint() override;
    void KeyDown(unsigned short& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;
    void ColorChanged() override;
    /// The tick count for the double-click detection.
    virtual uint32_t TickNow() const;
    /// Sleeps during an emulated click.
    virtual void PauseForPressedLook(unsigned ms);

private:
    friend class TMToolPanelButtons;
    void SectionFontChanged(TObject* sender);
    void Relayout();
    TMToolPanelButton* Item(int index) const;
    bool ValidIndex(int index) const;
    bool Alive() const;
    void PaintItem(TBitmap* buffer, int index, const TRect& rect, TColor stateColor, bool withSymbol,
                   TStringList* lines);
    void WMTimerScrollInDragMode(TMessage& message);
    void StopAutoScroll();
    /// Starts dragging item `sel` once the mouse has moved far enough from the press and
    /// OnCanBeginDrag allows it; false while it does not start.
    bool BeginDrag(int x, int y, int sel);
    /// Near the top or bottom edge a drag scrolls that way on a timer; elsewhere it stops.
    void AutoScrollForDrag(int y);
    void ToggleSection(int index);
    /// The arrow keys: move the selection, with Shift the selected block.
    void ArrowKey(unsigned short& key, bool withShift);
    /// The item an Up or Down key selects from `sel`: the next one that way outside sel's row that
    /// is a section title or a shown button not beyond sel's column (up: not right of it, down: not
    /// left of it); -1 when none.
    int RowNeighbour(int sel, bool up) const;
    void SetAllSections(bool collapsed);

    bool FEnding = false;
    std::unique_ptr<TMToolPanelButtons> FButtons;
    std::unique_ptr<TPicture> FBackgroundPicture;
    std::unique_ptr<TFont> FSectionFont;
    int FBtnWidth = 64, FBtnHeight = 64, FSectionHeight = 32, FIconTitleSpacing = 3;
    int FIconWidth = 32, FIconHeight = 32, FBtnHorzSpace = 8, FBtnVertSpace = 8, FLinesOfText = 1;
    bool FShowAmps = false;
    TMPicList* FPictureList = nullptr;
    std::unique_ptr<TBitmap> FBackgroundBmp;
    TColor FBackgroundBmpColor = clNone; // RGB the cache was filled with
    TColor FBgStdColor = 13684944;
    TColor FBgSelColor = 16773087;
    TColor FBgDropColor = 14741712;
    TColor FBgNoDropColor = 14733552;
    TColor FBgDropTargetColor = 14149575;
    bool FEnableBtnPlacement = true;
    int FRowWidth = 64, FSectionTextHeight = 1, FTextHeight = 1, FLineHeight = 1;
    int FAccelTop = -1, FAccelBottom = -1;
    int FSelBtn = -1;
    bool FPressed = false, FPressedLook = false;
    int FHotBtn = -1;
    TPoint FPressPoint{-1, -1};
    bool FDragging = false;
    TRect FDropMark{-1, -1, -1, -1};
    TRect FDragImage{-1, -1, -1, -1};
    int FAutoScroll = 0;
    TPoint FLastMouse{-1, -1};
    TPoint FClickPoint{-1, -1};
    uint32_t FClickTick = uint32_t(-1);
    bool FClickTracking = false, FClickDone = false, FMoved = false;
};

/// The items of one tool panel.
class TMToolPanelButtons : public TCollection {
    RTL_CLASS(TMToolPanelButtons, TCollection)
    explicit TMToolPanelButtons(TMToolPanel* panel);

    /// A new item at the end; EMCtrlsError 547 when none comes.
    TMToolPanelButton* Add();
    /// EMCtrlsError 545 with the index outside 0..Count-1.
    TMToolPanelButton* GetButtons(int index) const;
    /// Assigns `button` to the item at `index` (545 outside 0..Count-1).
    void SetButtons(int index, const TMToolPanelButton* button);
    TMToolPanelButton* Find(const AnsiString& name) const;
    /// As Find; EMCtrlsError 536 with the name when there is none.
    TMToolPanelButton* ByName(const AnsiString& name) const;
    /// Numbers every item's section, row and column for `maxInRow` buttons per row.
    void ComputeButtonPlacement(int maxInRow);
    /// The first item whose total rectangle holds the total point, or null.
    TMToolPanelButton* TestButtonAtPoint(int x, int y) const;
    TMToolPanel* GetOwner() const override { return FPanel; }
    TMToolPanel* Panel() const { return FPanel; }

protected:
    void Update(TCollectionItem* item) override;

private:
    friend class TMToolPanel;
    TMToolPanel* FPanel;
};
