#pragma once
// The status button bar: a row of push buttons at the bottom of a window. Each button shows an
// optional picture, its shortcut text in bold and its caption, and runs its handler when
// clicked, when its shortcut key is pressed anywhere in the parent form, or when it is chosen
// from the bar's help popup. Buttons that do not fit scroll sideways.

#include <functional>
#include <memory>
#include <vector>

#include "lib/controls/Kvrcbox.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiActions.h"
#include "platform/ui/UiControls.h"
#include "platform/ui/UiStdCtrls.h"

class TMStatusButton;
class TMStatusButtons;
class TMStatusButtonBar;
class TMPicList;
class TMNamedPicture;

/// A button's click handler; Handled comes in false.
using TMStatusButtonClickEvent = std::function<void(TMStatusButton* Sender, bool& Handled)>;
/// The bar's click handler, called before the button's own; Handled comes in false.
using TMStatusButtonBarClickEvent =
    std::function<void(TMStatusButtonBar* Sender, TMStatusButton* AButton, bool& Handled)>;
/// May change the order SortButtons gives two buttons (AResult: negative, 0 or positive).
using TMStatusButtonBarCompareEvent = std::function<void(
    TMStatusButtonBar* Sender, TMStatusButton* AButton1, TMStatusButton* AButton2, int& AResult)>;

/// One button of a status button bar.
class TMStatusButton : public TCollectionItem {
    RTL_CLASS(TMStatusButton, TCollectionItem)
    explicit TMStatusButton(TCollection* collection);
    ~TMStatusButton() override;

    const AnsiString& Name() const { return FName; }
    /// Trims and validates (EMCtrlsError 531, 532); a name another button of the bar has raises
    /// 533. While the caption mirrors the name (or both are empty) the caption follows the name.
    void SetName(const AnsiString& value);
    const AnsiString& Text() const { return FText; }
    /// Stores the caption unchanged; a nameless button takes a name derived from it when that
    /// name is free.
    void SetText(const AnsiString& value);
    /// Shown in the help popup instead of the caption when not blank.
    const AnsiString& Description() const { return FDescription; }
    void SetDescription(const AnsiString& value) { FDescription = value; }
    /// Shown instead of the shortcut key's name; stored trimmed.
    const AnsiString& ShortCutText() const { return FShortCutText; }
    void SetShortCutText(const AnsiString& value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    /// The stored flag; GetVisible gives whether the button shows.
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    /// Visible and at an index below 127.
    bool GetVisible() const;
    bool ShowAmp() const { return FShowAmp; }
    void SetShowAmp(bool value);
    bool ShowShortCut() const { return FShowShortCut; }
    void SetShowShortCut(bool value);
    bool ShowAsDefault() const { return FShowAsDefault; }
    void SetShowAsDefault(bool value);
    int Param() const { return FParam; }
    void SetParam(int value) { FParam = value; }
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut value);

    TMStatusButtonClickEvent OnClick;

    /// The trimmed name, or EMCtrlsError 531 (illegal character) / 532 (leading digit).
    static AnsiString ValidateName(const AnsiString& name);
    /// Trimmed, case ignored; an empty name never matches.
    static bool IsTheSameName(const AnsiString& a, const AnsiString& b);
    bool HasName(const AnsiString& name) const { return IsTheSameName(FName, name); }
    /// The shortcut text the bar shows: empty when ShowShortCut is off, else ShortCutText or the
    /// key's name.
    AnsiString ShortCutResult() const;
    /// The picture of the bar's picture list named like the button, when it holds a graphic.
    TMNamedPicture* GetNamedPicture() const;
    TMStatusButtons* GetButtons() const;
    /// The bar the button belongs to, or null.
    TMStatusButtonBar* GetBar() const;

    /// Shows the button pressed and clicks it; false when it is disabled or has no bar.
    bool DoClick();
    void DoPressEmulation();
    /// Pops `menu` (borrowed) up above the button.
    void DoPopupMenu(TPopupMenu* menu, bool noMenuStyling);
    /// The click of the button's help popup item.
    void HelpMenuClick(TObject* sender);

    void Assign(const TPersistent* source) override;
    AnsiString GetDisplayName() const override;
    AnsiString GetNamePath() const override;

private:
    AnsiString FName, FText, FDescription, FShortCutText;
    bool FEnabled = true, FVisible = true, FShowAmp = false, FShowShortCut = true, FShowAsDefault = false;
    int FParam = 0;
    TShortCut FShortCut = 0;
};

/// What of a button changes the look or the shortcuts of the bar.
struct TMStatusButtonState {
    AnsiString Text, ShortCutText;
    bool Enabled = true, Visible = true, ShowAmp = false, ShowShortCut = true, ShowAsDefault = false;
    TShortCut ShortCut = 0;
    bool operator==(const TMStatusButtonState&) const = default;
};

/// Position codes of the bar besides the button indexes 0..127.
constexpr int MSB_AREA = 1000;         ///< the whole button area
constexpr int MSB_SCROLL_LEFT = 1001;  ///< the left scroll button
constexpr int MSB_SCROLL_RIGHT = 1002; ///< the right scroll button
constexpr int MSB_BUTTONS = 1003;      ///< the buttons between the scroll buttons

/// The bar's window-timer ids: the scroll timer and the end of a press emulation.
constexpr uintptr_t MSB_TIMER_SCROLL = 1;
constexpr uintptr_t MSB_TIMER_PRESS = 2;

class TMStatusButtonBar : public TCustomControl {
    RTL_CLASS(TMStatusButtonBar, TCustomControl)
    explicit TMStatusButtonBar(TComponent* owner);
    ~TMStatusButtonBar() override;

    // --- properties ---
    TShortCut HelpShortCut() const { return FHelpShortCut; }
    /// Takes effect at the next rebuild of the shortcut actions.
    void SetHelpShortCut(TShortCut value) { FHelpShortCut = value; }
    TColor SeparatorColor() const { return FSeparatorColor; }
    void SetSeparatorColor(TColor value);
    TColor DisabledFgColor() const { return FDisabledFgColor; }
    void SetDisabledFgColor(TColor value);
    int MarginPic() const { return FMarginPic; }
    void SetMarginPic(int value);
    int MarginLR() const { return FMarginLR; }
    void SetMarginLR(int value);
    int MarginTB() const { return FMarginTB; }
    void SetMarginTB(int value);
    int SeparatorWidth() const { return FSeparatorWidth; }
    void SetSeparatorWidth(int value);
    TKVRControlDrawStyle ControlDrawStyle() const { return FControlDrawStyle; }
    void SetControlDrawStyle(TKVRControlDrawStyle value);
    TColor AeroColorFocusFrame() const { return FAeroColorFocusFrame; }
    void SetAeroColorFocusFrame(TColor value);
    /// The help popup's font in the aero style (owned); the setter copies.
    TFont* MenuFont() const { return FMenuFont.get(); }
    void SetMenuFont(const TFont* value) { FMenuFont->Assign(value); }
    TColor MenuColor() const { return FMenuColor; }
    void SetMenuColor(TColor value) { FMenuColor = value; }
    /// Pictures by button name (borrowed; forgotten when the list is freed).
    TMPicList* PictureList() const { return FPictureList; }
    void SetPictureList(TMPicList* value);
    int PictureWidth() const { return FPictureWidth; }
    void SetPictureWidth(int value);
    int PictureHeight() const { return FPictureHeight; }
    void SetPictureHeight(int value);
    TMStatusButtons* Buttons() const { return FButtons.get(); }
    void SetButtons(const TMStatusButtons* value);
    bool IsFontStored() const { return !ParentFont(); }

    TMStatusButtonBarClickEvent OnButtonClick;
    TNotifyEvent OnHelpPopup;
    TMStatusButtonBarCompareEvent OnCompareButtons;

    // --- model ---
    /// EMCtrlsError 536 for a name no button has.
    TMStatusButton* ButtonByName(const AnsiString& name) const;
    TMStatusButton* FindButton(const AnsiString& name) const;
    /// Orders the buttons by name (case ignored), OnCompareButtons having the last word.
    void SortButtons();
    /// Repaints button `index` (or a scroll button); a negative index re-measures everything,
    /// rebuilds the shortcut actions and repaints the whole bar.
    void UpdateButton(int index);
    /// The client width with which all buttons fit without scrolling.
    int NeedsWidth() const;
    /// Measures the font and sets the bar's height: 2 x MarginTB + text height + 5, at least 19.
    void AdjustBarHeight();

    // --- layout and painting ---
    void SetParts();
    void ComputeButtons(bool remeasure);
    bool ComputeButtonPosition(int code, int& left, int& right) const;
    int MaxScrollShift() const;
    bool ScrollBtnsVisible() const { return MaxScrollShift() > 0; }
    int ScrollArrowHeight() const;
    int ScrollButtonWidth() const { return 2 * ScrollArrowHeight(); }
    /// The width of `button`; paints it into `rect` when `paint`.
    int SizeOrPaintButton(TMStatusButton* button, TCanvas* canvas, const TRect& rect, bool paint, bool pressed,
                          bool hot);
    void PaintSeparator(TCanvas* canvas, const TRect& rect);
    void PaintScrollButton(bool right, bool enabled, TCanvas* canvas, const TRect& rect, bool pressed, bool hot);
    /// Paints the button part (buttons, separators, scroll buttons) into `itemRect`.
    void DrawButtonPart(TCanvas* canvas, const TRect& itemRect);

    // --- input ---
    /// The position under a client point (0..127, 1001, 1002) or -1; `reacts` whether it would.
    int ButtonHit(int x, int y, bool& reacts) const;
    bool CanScroll(bool right) const;
    void DoScroll(bool right);
    void SetTimedScroll(bool right, int delay);
    void ResetTimedScroll();
    void DoTimedScroll();
    /// Runs OnButtonClick, then (unless handled) the button's OnClick. The handlers may free the
    /// bar; nothing of it is touched afterwards then.
    bool DoButtonClick(TMStatusButton* button);
    /// Shows the button pressed for a moment (a timer ends the look; the window keeps painting).
    void EmulateButtonPressed(TMStatusButton* button);
    /// Rebuilds the action list on the parent form that runs the shortcuts.
    void SetShortCuts();
    void ActionExecute(TBasicAction* action, bool& handled);
    /// Opens the help popup with its bottom at client point (x, y).
    void DoShowHelp(int x, int y);
    bool DoPrepareHelpMenu();
    void ClearButtonHelps();
    /// Appends the button's item.
    void AddButtonHelp(TMStatusButton* button);
    /// Inserts the button's item at `index` (negative: 0); appends at or past the end.
    void InsertButtonHelp(int index, TMStatusButton* button);
    void HelpMenuMeasureItem(TObject* sender, TCanvas* canvas, int& width, int& height);
    void HelpMenuDrawItem(TObject* sender, TCanvas* canvas, const TRect& rect, bool selected);
    int SizeOrPaintMenuItem(TMenuItem* item, TCanvas* canvas, const TRect& rect, bool paint, bool selected);
    /// Pops `menu` (borrowed) up above `button`.
    void PopupButtonMenu(TMStatusButton* button, TPopupMenu* menu, bool noMenuStyling);

    // --- state, read-only ---
    int TextHeight() const { return FTextHeight; }
    int UnderlineTop() const { return FUnderlineTop; }
    int UnderlineBottom() const { return FUnderlineBottom; }
    bool SizeGrip() const { return FSizeGrip; }
    int PartWidth() const { return FPartWidth; }
    int RightReserve() const { return FRightReserve; }
    int MeasuredWidth(int index) const { return index >= 0 && index < 128 ? FWidths[size_t(index)] : 0; }
    int TotalWidth() const { return FTotalWidth; }
    int ScrollShift() const { return FScrollShift; }
    int ScrollStep() const { return FScrollStep; }
    int PressedIndex() const { return FPressedIndex; }
    bool PressedLook() const { return FPressedLook; }
    int HotIndex() const { return FHotIndex; }
    bool TimerRunning() const { return FTimerRunning; }
    /// The button shown pressed by a press emulation, or -1.
    int EmulatedIndex() const { return FEmulatedIndex; }
    TActionList* ActionList() const { return FActionList; }
    TPopupMenu* HelpMenu() const { return FHelpMenu.get(); }
    int HelpColumnWidth(int column) const { return column == 0 ? FHelpCol1 : FHelpCol2; }
    /// True once the bar's window was created on a parent (and until it leaves it).
    bool WindowCreated() const { return FWindowCreated; }

    void SetParent(TWinControl* parent) override;
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    void Dispatch(TMessage& message) override;

protected:
    /// Runs everything a new window needs: height, parts, measuring, shortcut actions, repaint.
    virtual void CreateWnd();
    void RecreateWnd();
    void Paint() override;
    void Resize() override;
    void FontChanged() override;
    void ColorChanged() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    /// Milliseconds of a steady clock for the scroll timer.
    virtual uint64_t TickNow() const;
    /// Shows `menu` at a screen point and returns when it closes.
    virtual void ShowPopupMenu(TPopupMenu* menu, int x, int y);

private:
    friend class TMStatusButtons;
    friend class TMStatusButton;
    void CaptureRule();
    void RepaintChanged(int oldIndex, int newIndex);
    TColor ShiftedBackground(int percent) const;
    /// A button's background (by state) and default frame; returns the background colour.
    TColor PaintButtonFace(TMStatusButton* button, TCanvas* canvas, const TRect& rect, bool pressed,
                           bool hot);
    void FreeActions();
    TRect PositionRect(int code) const;

    // shortcut actions (on the parent form)
    TActionList* FActionList = nullptr;
    std::unique_ptr<TMStatusButtons> FButtons;
    // font metrics
    int FTextHeight = 1, FUnderlineTop = -1, FUnderlineBottom = -1;
    bool FSizeGrip = false;
    int FPartWidth = 5, FRightReserve = 3;
    std::vector<int> FWidths = std::vector<int>(128, 0);
    int FTotalWidth = 0, FScrollShift = 0, FScrollStep = 16;
    int FPressedIndex = -1;
    bool FPressedLook = false;
    int FHotIndex = -1;
    TPoint FRightPress{-1, -1};
    std::unique_ptr<TPopupMenu> FHelpMenu;
    int FHelpCol1 = 0, FHelpCol2 = 0;
    bool FTimerRunning = false, FTimerRight = false;
    int FTimerDelay = 1000;
    uint64_t FTimerStart = 0;
    int FEmulatedIndex = -1;
    bool FWindowCreated = false;
    bool FInHelpPopup = false;
    int FPendingHelpClick = -1; // ID of the button chosen in the open help popup
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

    TShortCut FHelpShortCut = 0;
    TColor FSeparatorColor = clBtnShadow, FDisabledFgColor = clGrayText;
    int FMarginPic = 1, FMarginLR = 1, FMarginTB = 0, FSeparatorWidth = 1;
    TKVRControlDrawStyle FControlDrawStyle = kvrcdsClassic;
    TColor FAeroColorFocusFrame = KVRDefaultAeroColorFocusFrame;
    std::unique_ptr<TFont> FMenuFont;
    TColor FMenuColor = clBtnFace;
    TMPicList* FPictureList = nullptr;
    int FPictureWidth = 16, FPictureHeight = 16;
};

/// The buttons of one bar.
class TMStatusButtons : public TCollection {
    RTL_CLASS(TMStatusButtons, TCollection)
    explicit TMStatusButtons(TMStatusButtonBar* owner);
    ~TMStatusButtons() override;

    /// EMCtrlsError 535 with the index outside 0..Count-1.
    TMStatusButton* GetButtons(int index) const;
    /// Assigns `button` to the one at `index` (535 outside 0..Count-1).
    void SetButtons(int index, const TMStatusButton* button);
    /// A new button at the end; EMCtrlsError 534 when none comes.
    TMStatusButton* Add();
    /// The first button with that name; null for none and for a blank name.
    TMStatusButton* Find(const AnsiString& name) const;
    /// As Find; EMCtrlsError 536 with the name when there is none.
    TMStatusButton* ByName(const AnsiString& name) const;
    TMStatusButtonBar* GetOwner() const override { return FBar; }

    void BeginUpdate() override;
    void EndUpdate() override;

protected:
    void Update(TCollectionItem* item) override;

private:
    TMStatusButtonBar* FBar;
    std::unique_ptr<std::vector<TMStatusButtonState>> FSnapshot;
};
