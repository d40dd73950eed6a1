#pragma once
// The filter-chip panel: a scrolling control that shows filter chips ("filter buttons") in
// wrapped rows. Each chip shows an optional shortcut text, picture and caption, a value text and
// an optional close cross. The panel holds no filter logic: the host names the chips, gives them
// texts and two free integers, and reacts to the click, close, edit, menu and navigation events.
// An editable chip is edited in place by a TMFilterEdit laid over its value text.

#include <functional>
#include <memory>

#include "lib/controls/Kvrcbox.h"
#include "lib/controls/Mscrollc.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiChips.h"
#include "platform/ui/UiControls.h"
#include "platform/ui/UiGraphics.h"

class TMAdvFilterPanel;
class TMFilterButton;
class TMFilterButtons;
class TMFilterEdit;
class TMNamedPicture;
class TMPicList;
class TPopupMenu;
class TMenuItem;

/// The state of the in-place editor as the edit event reports it.
enum TMFilterEditStatus { fesInit, fesEdit, fesExit, fesCancel };

/// Sender: the panel; AFilterButton: the chip.
using TMAdvFilterButtonEvent = std::function<void(TMAdvFilterPanel* Sender, TMFilterButton* AFilterButton)>;
using TMAdvFilterButtonEditEvent = std::function<void(TMAdvFilterPanel* Sender, TMFilterButton* AFilterButton,
                                                      AnsiString AText, TMFilterEditStatus AEditStatus)>;
/// AFilterButton: the chip under the mouse or null; ASX, ASY: the press in client coordinates.
using TMAdvFilterPanelMenuPopupEvent =
    std::function<void(TMAdvFilterPanel* Sender, TMFilterButton* AFilterButton, int ASX, int ASY)>;
/// Asked for item AIdx of a chip's menu; leaving AEndOfItems true ends the list.
using TMAdvFilterPanelGetBtnMenuItemEvent =
    std::function<void(TMAdvFilterPanel* Sender, TMFilterButton* AFilterButton, int AIdx, bool& AEndOfItems,
                       int& AItemValue, AnsiString& AItemText)>;
using TMAdvFilterPanelBtnMenuItemClickEvent =
    std::function<void(TMAdvFilterPanel* Sender, TMFilterButton* AFilterButton, int AItemValue)>;
/// ABtnIdx comes in as the edited chip's index; the handler may name another chip for AKey.
using TMAdvFilterButtonNavEvent = std::function<void(TMAdvFilterPanel* Sender, int& ABtnIdx, char AKey)>;

/// The panel's private message, posted by its editor: WParam 1 gives the focus back when no
/// editor remains open; LParam is the index + 1 of the chip to edit next, 0 for none.
constexpr unsigned WM_MADVFILTERPANEL_EDITLOSTFOCUS = WM_USER + 498;

/// One chip of a filter panel.
class TMFilterButton : public TCollectionItem {
    RTL_CLASS(TMFilterButton, TCollectionItem)
    explicit TMFilterButton(TCollection* collection);

    const AnsiString& Name() const { return FName; }
    /// Trims and validates (EMCtrlsError 531, 532); a name another chip has raises 533. A
    /// caption that mirrors the old name follows the new one.
    void SetName(const AnsiString& value);
    const AnsiString& PictureName() const { return FPictureName; }
    /// Validated like a name, stored trimmed.
    void SetPictureName(const AnsiString& value);
    bool DimmPicture() const { return FDimmPicture; }
    void SetDimmPicture(bool value);
    const AnsiString& ShortcutText() const { return FShortcutText; }
    void SetShortcutText(const AnsiString& value);
    const AnsiString& Caption() const { return FCaption; }
    /// A chip without a name takes one derived from the caption when that name is free.
    void SetCaption(const AnsiString& value);
    const AnsiString& Text() const { return FText; }
    void SetText(const AnsiString& value);
    const AnsiString& Hint() const { return FHint; }
    void SetHint(const AnsiString& value) { FHint = value; }
    bool ShowCloseBtn() const { return FShowCloseBtn; }
    void SetShowCloseBtn(bool value);
    bool Editable() const { return FEditable; }
    /// Stored quietly; the next layout picks it up.
    void SetEditable(bool value) { FEditable = value; }
    int MinTextSpace() const { return FMinTextSpace; }
    /// Clamped to 0..2048.
    void SetMinTextSpace(int value);
    int Param1() const { return FParam1; }
    void SetParam1(int value) { FParam1 = value; }
    int Param2() const { return FParam2; }
    void SetParam2(int value) { FParam2 = value; }
    bool Accented() const { return FAccented; }
    void SetAccented(bool value);

    /// What the last layout computed: the rectangle in total coordinates and the widths of the
    /// shortcut and caption areas.
    const TRect& BtnRect() const { return FRect; }
    int ShortcutWidth() const { return FShortcutWidth; }
    int CaptionWidth() const { return FCaptionWidth; }

    TMFilterButtons* GetButtons() const;
    TMAdvFilterPanel* GetPanel() const;
    /// The chip's picture from the panel's PictureList, or null.
    TMNamedPicture* GetNamedPicture() const;

    /// The trimmed name, or EMCtrlsError 531 (illegal character) / 532 (leading digit).
    static AnsiString ValidateName(const AnsiString& name);
    /// Both trimmed, not empty and equal ignoring case.
    static bool IsTheSameName(const AnsiString& a, const AnsiString& b);
    bool HasName(const AnsiString& name) const { return IsTheSameName(FName, name); }
    AnsiString GetDisplayName() const override;
    AnsiString GetNamePath() const override;
    /// Copies another chip; a name that a chip of this collection already has is not taken.
    void Assign(const TPersistent* source) override;

    /// Acts as a click on the chip; false without a panel.
    bool DoClick();
    /// Acts as a click on the cross; false without a panel or without a cross.
    bool DoClose();
    /// Opens the in-place editor on the chip; false without a panel or when not editable.
    bool DoOpenEdit(bool caretAtEnd);
    /// Shows the chip's menu; false without a panel or when no menu was shown.
    bool DoShowMenu();
    void DoPressEmulation(bool onClose, bool update);

private:
    friend class TMAdvFilterPanel;
    AnsiString FName, FPictureName, FShortcutText, FCaption, FText, FHint;
    bool FDimmPicture = false;
    bool FShowCloseBtn = true;
    bool FEditable = false;
    int FMinTextSpace = 0;
    int FParam1 = 0, FParam2 = 0;
    bool FAccented = false;
    TRect FRect;
    int FShortcutWidth = 0, FCaptionWidth = 0;
};

/// The chips of one panel, in the order of layout, painting and editor navigation.
class TMFilterButtons : public TCollection {
    RTL_CLASS(TMFilterButtons, TCollection)
    explicit TMFilterButtons(TMAdvFilterPanel* panel);

    /// A new chip at the end; EMCtrlsError 534 when none comes.
    TMFilterButton* Add();
    /// EMCtrlsError 535 with the index outside 0..Count-1.
    TMFilterButton* GetButtons(int index) const;
    /// Assigns `button` to the chip at `index` (535 outside 0..Count-1).
    void SetButtons(int index, const TMFilterButton* button);
    TMFilterButton* Find(const AnsiString& name) const;
    /// As Find; EMCtrlsError 536 with the name when there is none.
    TMFilterButton* ByName(const AnsiString& name) const;
    TPersistent* GetOwner() const override;
    TMAdvFilterPanel* Panel() const { return FPanel; }

protected:
    void Update(TCollectionItem* item) override;

private:
    TMAdvFilterPanel* FPanel;
};

/// The in-place editor of a chip's value text; created and freed by its panel.
class TMFilterEdit : public TKVREdit {
    RTL_CLASS(TMFilterEdit, TKVREdit)
    /// `previousControl` (borrowed) gets the focus back when the last editor closes.
    TMFilterEdit(TMAdvFilterPanel* panel, int chipId, TWinControl* previousControl);
    ~TMFilterEdit() override;

    /// Puts the editor and two zero-size focus traps around it on the panel.
    void SetTrapsAndParent(TMAdvFilterPanel* panel);
    /// The editor's chip and its index, or null and -1.
    TMFilterButton* FindYourButton(int& index) const;

    TMFilterEditStatus EditStatus() const { return FEditStatus; }
    void SetEditStatus(TMFilterEditStatus v) { FEditStatus = v; }
    TMAdvFilterPanel* Panel() const { return FPanel; }
    void SetPanel(TMAdvFilterPanel* p) { FPanel = p; }
    TWinControl* PrevControl() const { return FPrevControl; }
    int ChipId() const { return FChipId; }
    TWinControl* LeadingTrap() const { return FLeadingTrap.get(); }
    TWinControl* TrailingTrap() const { return FTrailingTrap.get(); }

    /// The focused windowed control of the panel's form other than the panel, or null.
    static TWinControl* FindPrevFocusedControl(TMAdvFilterPanel* panel);
    /// Gives the focus to `control`, or else to the last tab stop of the form's tab order.
    static void RefocusPrevControl(TMAdvFilterPanel* panel, TWinControl* control);

    void WndProc(TMessage& message) override;

protected:
    void Change() override;
    void KeyDown(unsigned short& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    /// Selects the whole text when the editor takes the focus.
    void DoEnter() override;

private:
    void PostToPanel(uintptr_t wParam, intptr_t lParam);
    std::unique_ptr<TWinControl> FTrailingTrap, FLeadingTrap;
    TMFilterEditStatus FEditStatus = fesInit;
    TMAdvFilterPanel* FPanel;
    TWinControl* FPrevControl;
    int FChipId;
};

class TMAdvFilterPanel : public TMAutoScrollingControl {
    RTL_CLASS(TMAdvFilterPanel, TMAutoScrollingControl)
    explicit TMAdvFilterPanel(TComponent* owner);
    ~TMAdvFilterPanel() override;

    /// The part of a chip under a point.
    enum TMFilterButtonPart { fbpNone, fbpShortcut, fbpPicture, fbpCaption, fbpText, fbpClose };

    // --- properties ---
    TMFilterButtons* Buttons() const { return FButtons.get(); }
    /// Copies the given collection; null is ignored.
    void SetButtons(const TMFilterButtons* value);
    int BtnHorzSpace() const { return FBtnHorzSpace; }
    void SetBtnHorzSpace(int value);
    int BtnVertSpace() const { return FBtnVertSpace; }
    void SetBtnVertSpace(int value);
    int BtnCloseSize() const { return FBtnCloseSize; }
    void SetBtnCloseSize(int value);
    /// Borrowed; the host clears it before it frees the list.
    TMPicList* PictureList() const { return FPictureList; }
    void SetPictureList(TMPicList* value);
    int IconWidth() const { return FIconWidth; }
    void SetIconWidth(int value);
    int IconHeight() const { return FIconHeight; }
    void SetIconHeight(int value);
    int RoundedEdges() const { return FRoundedEdges; }
    void SetRoundedEdges(int value);
    TColor HotCloseColor() const { return FHotCloseColor; }
    void SetHotCloseColor(TColor value);
    TColor ButtonColor() const { return FButtonColor; }
    void SetButtonColor(TColor value);
    TColor AccentedColor() const { return FAccentedColor; }
    void SetAccentedColor(TColor value);
    TColor FrameColor() const { return FFrameColor; }
    void SetFrameColor(TColor value);
    TColor FocusColor() const { return FFocusColor; }
    void SetFocusColor(TColor value) { FFocusColor = value; }
    TColor MenuColor() const { return FMenuColor; }
    void SetMenuColor(TColor value) { FMenuColor = value; }
    const AnsiString& CloseFilterHint() const { return FCloseFilterHint; }
    void SetCloseFilterHint(const AnsiString& value) { FCloseFilterHint = value; }
    bool SmartMouseWheel() const { return FSmartMouseWheel; }
    void SetSmartMouseWheel(bool value) { FSmartMouseWheel = value; }
    bool RightAlignButtons() const { return FRightAlignButtons; }
    void SetRightAlignButtons(bool value);
    /// Owned copies of Font taken at construction; the setters copy.
    TFont* ShortcutFont() const { return FShortcutFont.get(); }
    void SetShortcutFont(const TFont* value) { FShortcutFont->Assign(value); }
    TFont* CaptionFont() const { return FCaptionFont.get(); }
    void SetCaptionFont(const TFont* value) { FCaptionFont->Assign(value); }
    TFont* MenuFont() const { return FMenuFont.get(); }
    void SetMenuFont(const TFont* value) { FMenuFont->Assign(value); }

    TMAdvFilterButtonEvent OnFilterButtonClick;
    TMAdvFilterButtonEvent OnFilterButtonClose;
    TMAdvFilterButtonEditEvent OnFilterButtonEdit;
    TMAdvFilterPanelMenuPopupEvent OnFilterPanelMenuPopup;
    TMAdvFilterPanelGetBtnMenuItemEvent OnGetBtnMenuItem;
    TMAdvFilterPanelBtnMenuItemClickEvent OnBtnMenuItemClick;
    TMAdvFilterButtonNavEvent OnGetNextFilterEditOnKey;

    /// EMCtrlsError 536 for a name no chip has.
    TMFilterButton* ButtonByName(const AnsiString& name) const;
    TMFilterButton* FindButton(const AnsiString& name) const;

    bool CanFocus() const override { return false; }
    bool CanScrollControlImage() override { return false; }

    // --- layout and painting ---
    void GetElementSpacing(int& height, int& spacing, int& margin) const;
    void CalculateBtnRects();
    void RecalculateBtnParts(TRect& shortcut, TRect& picture, TRect& caption, TRect& text, TRect& close,
                             const TMFilterButton* chip) const;
    /// The client height that shows every row (`rows` <= 0) or `rows` rows.
    int NeedsHeightForFilterButtons(int rows) const;
    int GetTotalWidth() override;
    int GetTotalHeight() override;
    /// The full update: a new layout, scroll range and repaint.
    void CalcAutoRange() override;
    void UpdatePosition() override;
    void InvalidateBtn(int index);
    void ScrollBtnInView(int index);
    void AdjustButtonColors(TColor& frame, TColor& background, TColor& closeBackground, TColor& cross, bool hot,
                            bool hotOnCross, bool pressed, bool pressedOnCross, bool accented) const;
    int ShortcutTextHeight() const { return FShortcutTextHeight; }
    int CaptionTextHeight() const { return FCaptionTextHeight; }
    int TextHeight() const { return FTextHeight; }

    // --- mouse, hints and menu ---
    static bool RectHit(int x, int y, const TRect& r);
    bool TestPanelHit(int x, int y) const;
    int TestBtnHit(int x, int y, bool& partlyHidden, TMFilterButtonPart& part) const;
    void SetHighlightedBtn(int index, bool onCross);
    void BeginBetterMouseCapture();
    void EndBetterMouseCapture(bool keepCapture);
    void MyOnMessage(TMessage& message, bool& handled);
    /// Shows a chip or its cross pressed for 100 ms.
    void EmulateBtnClick(int index, bool onCross, bool update);
    bool ShowBtnMenu(TMFilterButton* chip);
    int SizeOrPaintBtnMenuItem(TMenuItem* item, TCanvas* canvas, const TRect& rect, bool paint, bool selected);
    void BtnMenuMeasureItem(TObject* sender, TCanvas* canvas, int& width, int& height);
    void BtnMenuDrawItem(TObject* sender, TCanvas* canvas, const TRect& rect, bool selected);
    void BtnMenuItemClick(TObject* sender);
    /// Pops `menu` up at a client point (clamped into the client area).
    virtual void PopupMenuAtClientPoint(TPopupMenu* menu, int x, int y, bool unstyled);
    int HotBtn() const { return FHotBtn; }
    bool HotOnCross() const { return FHotOnCross; }
    int PressedBtn() const { return FPressedBtn; }
    bool PressedOnCross() const { return FPressedOnCross; }
    TPopupMenu* BtnMenu() const { return FBtnMenu.get(); }
    TMFilterButton* BtnMenuChip() const { return FBtnMenuChip; }
    int BtnMenuWidest() const { return FBtnMenuWidest; }

    // --- in-place editor ---
    /// Opens the editor on chip `index`, moves it there, or closes it (-1).
    void SetFilterEdit(int index, bool refocus, bool caretAtEnd);
    /// Cancels the open editor (of `chip` when given); false when there is none to cancel.
    bool CancelEdit(TMFilterButton* chip, bool refocus);
    void DoCloseEdit() { SetFilterEdit(-1, true, false); }
    int FindNextFilterEdit(bool forward) const;
    int GetNextFilterEditOnKey(char key);
    void AdjustEditorBounds();
    void ScrollEditorInView();
    TMFilterEdit* FilterEdit() const { return FFilterEdit; }

    void WndProc(TMessage& message) override;
    UI_BEGIN_MESSAGE_MAP
        UI_MESSAGE_HANDLER(WM_GETDLGCODE, WMMAdvFilterPanelGetDlgCode)
        UI_MESSAGE_HANDLER(WM_MADVFILTERPANEL_EDITLOSTFOCUS, WMMAdvFilterPanelEditLostFocus)
    UI_END_MESSAGE_MAP(TMAutoScrollingControl)

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    /// Waits while a chip shows pressed.
    virtual void PauseForPressedLook(unsigned ms);

private:
    friend class TMFilterButton;
    friend class TMFilterEdit;
    void OverridenFontChange(TObject* sender);
    void AdditionalFontChange(TObject* sender);
    void WMMAdvFilterPanelGetDlgCode(TMessage& message);
    void WMMAdvFilterPanelEditLostFocus(TMessage& message);
    TMFilterButton* Chip(int index) const;
    bool ValidIndex(int index) const;
    /// What a chip's width is made of besides its texts: the width of "." in each font, the
    /// room kept for typing, and the chip's spacing and margin.
    struct TChipTextMetrics {
        int ShortcutDot, CaptionDot, TextDot, EditReserve, Spacing, Margin;
    };
    /// A chip's full width; stores the widths of its shortcut and caption.
    int MeasureChip(TMFilterButton* chip, TCanvas* canvas, const TChipTextMetrics& metrics);
    /// Each row of chips moved to the right edge of width W.
    void RightAlignChips(int W);
    /// A window, and neither loading, designing nor being destroyed.
    bool Alive() const;
    void ClickChip(int index, TMFilterButton* chip);
    void CloseChip(int index, TMFilterButton* chip);

    std::unique_ptr<TMFilterButtons> FButtons;
    int FBtnHorzSpace = 8, FBtnVertSpace = 8, FBtnCloseSize = 16;
    TMPicList* FPictureList = nullptr;
    int FIconWidth = 16, FIconHeight = 16, FRoundedEdges = 2;
    TColor FHotCloseColor = 0;
    TColor FButtonColor = 16777215;
    TColor FAccentedColor = 15196159;
    TColor FFrameColor = 10526880;
    TColor FFocusColor = 14120960;
    TColor FMenuColor = clBtnFace;
    AnsiString FCloseFilterHint;
    bool FSmartMouseWheel = true;
    bool FRightAlignButtons = false;
    std::unique_ptr<TFont> FShortcutFont, FCaptionFont, FMenuFont;
    TNotifyEvent FPrevFontChange;

    TMFilterEdit* FFilterEdit = nullptr; // owned
    int FShortcutTextHeight = 1, FCaptionTextHeight = 1, FTextHeight = 1;
    int FHotBtn = -1;
    bool FHotOnCross = false;
    int FPressedBtn = -1;
    bool FPressedOnCross = false;
    TPoint FEntryPoint{-1, -1};
    bool FHookInstalled = false;
    TUiAppMessageHook FPrevHook; // the application's handler replaced while the panel hooks
    TMFilterButton* FBtnMenuChip = nullptr;
    std::unique_ptr<TPopupMenu> FBtnMenu;
    int FBtnMenuWidest = 0;
};
