#pragma once
// The custom-drawn menu bar: the root items of a main menu in one row at the top of the parent,
// drop-down panels for items with children, keyboard, mouse, Alt+letter accelerators and item
// execution, in a classic (3D edges, system highlight) or an aero (flat, one selection colour)
// look. Also the static caption helpers that every control showing "&" captions uses.

#include <functional>
#include <memory>
#include <vector>

#include "lib/foundation/Juvlist.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/ui/UiActions.h"
#include "platform/ui/UiControls.h"
#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiMenus.h"
#include "platform/ui/UiStdCtrls.h"

class TKVRMenu;
class TKVRSubMenu;
class TMPicList;
class TMNamedPicture;

enum TKVRMenuDrawStyle { mendsClassic = 0, mendsAero = 1 };

/// The bar gives up the focus (Esc, Tab); AControlToFocus is the control it would focus, or null.
using TKVRMenuDefocusEvent = std::function<void(TKVRMenu* Sender, TWinControl* AControlToFocus)>;
/// Before or after the execution of a menu item.
using TKVRMenuExecutionEvent = std::function<void(TKVRMenu* Sender, TMenuItem* AOption)>;

/// The change handler a bar installs on its menu template.
struct TKVRMenuChangeHook {
    TKVRMenu* bar;
    void operator()(TObject* sender, TMenuItem* source, bool rebuild) const;
};

/// The id of the bar's 100 ms window timer.
constexpr uintptr_t KVRMENU_TIMER_ID = 1;

class TKVRMenu : public TCustomControl {
    RTL_CLASS(TKVRMenu, TCustomControl)
    explicit TKVRMenu(TComponent* owner);
    ~TKVRMenu() override;

    // --- static helpers ---
    /// The text to show for `text`. With `processAmp` the first single "&" is removed and the
    /// character after it becomes `accelChar` ("&&" shows one "&" while searching; a trailing "&"
    /// is dropped). With a canvas, `underlineStart` and `underlineEnd` (each may be null) receive
    /// the pixel widths of the text before the accelerator and up to and including it; they stay
    /// -1 without an accelerator or without a canvas. `accelChar` is 0 without an accelerator.
    static AnsiString ProcessAmpText(const AnsiString& text, bool processAmp, char& accelChar, TCanvas* canvas,
                                     int* underlineStart, int* underlineEnd);
    /// The text height of `font` and the top and bottom (exclusive) rows of its underline glyph,
    /// relative to the top of a text line; -1 and 0 when the glyph shows nothing.
    static void ComputeFontSizes(const TFont* font, int& textHeight, int& underlineTop, int& underlineBottom);
    /// Edge painters; the rectangle's right and bottom are inclusive here.
    static void DrawMenuItemEdge(TCanvas* canvas, const TRect& rect, bool raised);
    static void DrawMenuItemAeroEdge(TCanvas* canvas, const TRect& rect, TColor color);
    static void DrawMenuItemRoundedEdge(TCanvas* canvas, const TRect& rect, bool raised);

    // --- properties ---
    /// The menu whose items are shown (borrowed; forgotten when it is freed).
    TMainMenu* MenuTemplate() const { return FMenuTemplate; }
    void SetMenuTemplate(TMainMenu* value);
    /// Icons of panel rows by item name (borrowed; forgotten when it is freed).
    TMPicList* PictureList() const { return FPictureList; }
    void SetPictureList(TMPicList* value);
    int Margins() const { return FMargins; }
    void SetMargins(int value);
    int IconWidth() const { return FIconWidth; }
    void SetIconWidth(int value);
    int IconHeight() const { return FIconHeight; }
    void SetIconHeight(int value);
    bool RoundedEdges() const { return FRoundedEdges; }
    void SetRoundedEdges(bool value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    int BorderMargins() const { return FBorderMargins; }
    void SetBorderMargins(int value);
    int SeparatorHeight() const { return FSeparatorHeight; }
    void SetSeparatorHeight(int value);
    TKVRMenuDrawStyle MenuDrawStyle() const { return FMenuDrawStyle; }
    void SetMenuDrawStyle(TKVRMenuDrawStyle value);
    int MoreHeight() const { return FMoreHeight; }
    void SetMoreHeight(int value);
    TColor SelBkColor() const { return FSelBkColor; }
    void SetSelBkColor(TColor value);
    TColor DisabledFgColor() const { return FDisabledFgColor; }
    void SetDisabledFgColor(TColor value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor value);
    /// Stream defaults: a black SelBkColor or DisabledFgColor is not stored.
    bool IsSelBkColorStored() const { return FSelBkColor != clBlack; }
    bool IsDisabledFgColorStored() const { return FDisabledFgColor != clBlack; }

    TKVRMenuDefocusEvent OnDefocus;
    TKVRMenuExecutionEvent OnBeforeExecute;
    TKVRMenuExecutionEvent OnAfterExecute;

    // --- measuring and painting ---
    /// Measures (and with `paint` paints) one root item at (x, y) in a row of `height`.
    void SizeOrPaintItem(TCanvas* canvas, int x, int y, int& width, int height, char& accelChar, bool paint,
                         const AnsiString& caption);
    /// Re-measures the row, rebuilds the Alt+letter actions and moves the root selection to a
    /// visible item.
    void ComputeItemWidthsAndHeights(bool forceRepaint);
    TRect RootItemRect(int index) const;
    /// The root item under a client point, or null.
    TMenuItem* TestMouseHit(int x, int y) const;
    /// Proposes the row height plus BorderWidth; always true.
    virtual bool CanAutoSize(int& newWidth, int& newHeight);
    /// Sets the height CanAutoSize proposes.
    void AdjustSize();
    int GetSubMenuCount() const { return int(FSubMenus.size()); }
    /// The open panel of a level, or null.
    TKVRSubMenu* GetSubMenu(int index) const;

    // --- selection and navigation ---
    TMenuItem* GetSelectedMenuItem(int level) const;
    /// Selects item `index` at `level` and, with `activate`, opens its panel or executes it.
    void DoSelectItem(int level, int index, bool activate);
    /// Reopens the path that was open when the bar lost the focus.
    void DropDown();
    /// Closes the panels from `level` on (0: all).
    void CloseUp(int level);
    void BringSubMenusToTop(bool doIt);
    /// The last-opened panel containing a point of the bar's parent, or null.
    TKVRSubMenu* FindMouseHitSubMenu(int x, int y) const;
    void ResetItemClick();
    void BeginItemClick(int level, int index, int x, int y);
    bool ContinueItemClick(int level, int index, int x, int y);
    bool EndItemClick(int level, int index, int x, int y);
    bool GetExecuting() const { return FExecuting > 0; }
    void BeginExecuting(TMenuItem* item);
    void EndExecuting(TMenuItem* item);
    void StartMenuTimer();
    void StopMenuTimer();
    void StorePrevControl(HWND window);
    void RefocusPrevControl();
    /// The execute handler of the Alt+letter actions.
    void ActionExecute(TBasicAction* action, bool& handled);
    /// A typed character (8-bit); the wide form converts and hands it on.
    virtual void KeyPressAnsi(char& key);
    void KeyPressW(char16_t& key);

    // --- state, read-only ---
    int RowHeight() const { return FRowHeight; }
    int UnderlineTop() const { return FUnderlineTop; }
    int UnderlineBottom() const { return FUnderlineBottom; }
    int ItemWidth(int index) const { return FItemWidths.GetCount() ? FItemWidths.GetValues(index) : 0; }
    int ItemCountMeasured() const { return FItemWidths.GetCount(); }
    int ItemAccel(int index) const { return FItemAccels.GetCount() ? FItemAccels.GetValues(index) : 0; }
    int HotItem() const { return FHotItem; }
    bool MenuTimerOn() const { return FMenuTimerOn; }
    TCustomActionList* AccelActions() const { return FAccelActions; }
    TWinControl* PrevControl() const { return FPrevControl; }
    const TJuvListOfIntegers& LastPath() const { return FLastPath; }
    int ClickLevel() const { return FClickLevel; }
    int ClickIndex() const { return FClickIndex; }

    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    void SetParent(TWinControl* parent) override;

    UI_BEGIN_MESSAGE_MAP
        UI_MESSAGE_HANDLER(WM_GETDLGCODE, KVRMenuGetDlgCode)
        UI_MESSAGE_HANDLER(WM_TIMER, WMMenuTimer)
    UI_END_MESSAGE_MAP(TCustomControl)

protected:
    void Paint() override;
    void FontChanged() override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
    virtual bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);
    virtual bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
    void KeyDown(unsigned short& key, TShiftState shift) override;
    void KeyUp(unsigned short& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    /// The current date and time; tests replace the clock.
    virtual TDateTime CurrentTime() const;

private:
    friend class TKVRSubMenu;
    friend struct TKVRMenuChangeHook;
    void KVRMenuGetDlgCode(TMessage& message);
    void WMMenuTimer(TMessage& message);
    void MenuTemplateChange(TObject* sender, TMenuItem* source, bool rebuild);
    void SizeChanged();
    void InvalidateRootItem(int index);
    TCustomForm* ParentFormOrNull() const;
    bool IsDestroying() const { return ComponentState().Contains(csDestroying); }
    bool IsDesigning() const { return ComponentState().Contains(csDesigning); }
    void FreeSubMenusFrom(int index);
    void FreeAccelActions();
    /// One Alt+letter action for each root item, in an action list of the form.
    void UpdateAccelActions(TCustomForm* form, int count);
    /// Root item i in its rectangle r: background, caption and edge.
    void PaintRootItem(TCanvas* canvas, int i, const TRect& r);
    // The steps of KeyDown.
    /// Closes the deepest open level, or the menu when nothing is selected there.
    void CloseDeepestLevel();
    /// Left or Right on the root row: the next usable item, its submenu opened when `open`.
    void MoveAlongRoot(bool right, bool open);
    /// Up or Down in the deepest open submenu; false when none is open or it is empty.
    bool MoveInDeepestLevel(unsigned short key);
    // The steps of DoSelectItem.
    /// How many open submenus up to `level` still show the selected path (their timed scroll
    /// reset when activating).
    int KeptSubMenus(int level, bool activate);
    /// Selects row `index` of menu level j (item m); an index outside its rows keeps the clamped
    /// current one and stops the activation.
    void SelectRowOfLevel(TMenuItem* m, int j, int& index, bool& activate);
    /// Runs the item's OnClick between BeginExecuting and EndExecuting; its error is shown, not passed on.
    void ExecuteItem(TMenuItem* m, int level, int index);

    TMainMenu* FMenuTemplate = nullptr;
    TMPicList* FPictureList = nullptr;
    int FMargins = 16, FIconWidth = 16, FIconHeight = 16;
    bool FRoundedEdges = false;
    int FBorderWidth = 0, FBorderMargins = 0, FSeparatorHeight = 9;
    TKVRMenuDrawStyle FMenuDrawStyle = mendsClassic;
    int FMoreHeight = 2;
    TColor FSelBkColor = TColor(14120960), FDisabledFgColor = clGrayText, FBorderColor = clBtnShadow;

    TJuvListOfIntegers FItemWidths{100};
    TJuvListOfIntegers FItemAccels{100};
    int FRowHeight = 29;
    int FUnderlineTop = -1, FUnderlineBottom = -1;
    std::vector<TKVRSubMenu*> FSubMenus; // owned
    TJuvListOfIntegers FLastPath{100};
    TActionList* FAccelActions = nullptr; // owned by the parent form
    std::vector<std::unique_ptr<TCustomAction>> FActions;
    int FExecuting = 0;
    bool FMenuTimerOn = false;
    unsigned short FLastKey = 0;
    int FHotItem = -1;
    int FMouseStartX = -1, FMouseStartY = -1;
    TWinControl* FPrevControl = nullptr;
    int FClickLevel = -1, FClickIndex = -1, FClickX = -1, FClickY = -1;
    TDateTime FClickTime = 0;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

/// One drop-down panel of a menu bar: the rows of one item's children, a child window of the
/// bar's parent on top of its siblings, scrollable when the rows do not fit. It never takes the
/// focus; the bar drives it.
class TKVRSubMenu : public TCustomControl {
    RTL_CLASS(TKVRSubMenu, TCustomControl)
    /// Appends itself to the bar's open panels, places itself and shows. `menu` and `item` are
    /// borrowed; the bar frees the panel.
    TKVRSubMenu(TComponent* owner, TKVRMenu* menu, int level, TMenuItem* item);
    ~TKVRSubMenu() override;

    void SetSubmenuPosAndSize(bool recompute, bool force);
    void ComputeMenuNeededSize();
    void CorrectSelPos();
    virtual bool CanAutoSize(int& width, int& height);
    /// Row `index` in client coordinates (inside the frame).
    TRect ItemRect(int index) const;
    TRect ScrollBtnRect(bool down);
    bool IsScrollable() const { return FScrollRange > 0; }
    bool CanScroll(bool down) const;
    void DoScroll(bool down);
    bool ScrollSelectionIntoView();
    bool MoveSelectionToVisibleRange();
    void SetTimedScroll(bool down, int interval);
    void ResetTimedScroll() { FTimedScroll = false; }
    void DoTimedScroll();
    bool IsMouseHitSubMenu(int x, int y) const;
    TMenuItem* TestMouseHitSubMenu(int x, int y, bool& upButton, bool& downButton) const;
    TMNamedPicture* GetNamedPicture(const AnsiString& name) const;
    TImageList* GetParentImages() const;
    static bool CanDropDown(const TMenuItem* item);
    void SizeOrPaintItem(TCanvas* canvas, int x, int y, int& width, int height, char& accelChar, bool paint,
                         const AnsiString& caption, int imageIndex, bool disabled, TImageList* images,
                         TMNamedPicture* picture);
    void DrawArrow(TCanvas* canvas, const TRect& rect);
    void DrawScrollBtn(TCanvas* canvas, const TRect& rect, bool down, TColor arrowColor, TColor frameColor,
                       TColor backColor);
    bool CanFocus() const override { return false; }

    // --- state, read-only ---
    TKVRMenu* Menu() const { return FMenu; }
    int Level() const { return FLevel; }
    TMenuItem* Item() const { return FItem; }
    int ItemAccel(int index) const { return FItemAccels.GetCount() ? FItemAccels.GetValues(index) : 0; }
    int TextHeight() const { return FTextHeight; }
    int ItemHeight() const { return FItemHeight; }
    int SepHeight() const { return FSepHeight; }
    int ScrollBtnHeight() const { return FScrollBtnHeight; }
    int MinWidth() const { return FMinWidth; }
    int BorderSize() const { return FBorder; }
    int FrameSize() const { return FFrame; }
    int ContentWidth() const { return FContentWidth; }
    bool HasIcons() const { return FHasIcons; }
    int HotItem() const { return FHotItem; }
    int MaxWidth() const { return FMaxWidth; }
    int MaxHeight() const { return FMaxHeight; }
    int ScrollPos() const { return FScrollPos; }
    int ScrollRange() const { return FScrollRange; }
    bool TimedScroll() const { return FTimedScroll; }
    bool TimedScrollDown() const { return FTimedScrollDown; }
    int TimedScrollInterval() const { return FTimedScrollInterval; }

    UI_BEGIN_MESSAGE_MAP
        UI_MESSAGE_HANDLER(WM_GETDLGCODE, KVRSubMenuGetDlgCode)
    UI_END_MESSAGE_MAP(TCustomControl)

protected:
    void Paint() override;
    /// Mouse input in window coordinates; the handlers take client coordinates (inside the frame).
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    friend class TKVRMenu;
    void KVRSubMenuGetDlgCode(TMessage& message);
    int RowHeight(int index) const;
    int ClientH() const { return Height() - 2 * FFrame; }
    void InvalidateRow(int index);
    void InvalidateHot(int hot);
    void PaintFrame(TCanvas* canvas);
    /// Where the panel hangs in the parent's client coordinates: beside the selected row of the
    /// level above, or under the selected root item (whose width becomes the minimum width).
    TPoint PlaceAnchor();
    /// Whether a move to (x, y, w, h) is to be made now; it is remembered when it is.
    bool MoveIsDue(int x, int y, int w, int h);
    /// What every row's painting needs from the menu's state and colours.
    struct TRowLook {
        bool Aero = false, Executing = false, Deepest = false, Capture = false;
        int SelRow = -1;
        TColor Bk = 0, Selected = 0, Hot = 0, Edge = 0, SepText = 0, Font = 0;
        TImageList* Images = nullptr;
    };
    /// Row i in its rectangle r (without the frame): background, item, arrow and edge.
    void PaintRow(TCanvas* canvas, int i, const TRect& r, const TRowLook& look);
    void PaintImageListIcon(TCanvas* canvas, const TRect& box, TImageList* images, int index, bool disabled);

    TKVRMenu* FMenu;
    int FLevel;
    TMenuItem* FItem;
    TJuvListOfIntegers FItemAccels{100};
    int FTextHeight = 1, FItemHeight = 0, FSepHeight = 0, FScrollBtnHeight = 0;
    int FMinWidth = 0, FBorder = 0, FFrame = 0, FContentWidth = 0;
    bool FHasIcons = false;
    int FHotItem = -1;
    int FMouseStartX = -1, FMouseStartY = -1;
    int FMaxWidth = 0, FMaxHeight = 0;
    int FScrollPos = 0, FScrollRange = 0;
    int FLastGeometry[8] = {};
    TDateTime FLastGeometryTime = 0;
    bool FTimedScroll = false, FTimedScrollDown = false;
    int FTimedScrollInterval = 1000;
    TDateTime FTimedScrollStart = 0;
};
