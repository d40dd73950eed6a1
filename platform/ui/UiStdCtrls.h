#pragma once
// Standard controls and components: label, report-style list view, image list, tray icon,
// pop-up menu, timer.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/RtlStrings.h"
#include "platform/ui/UiControls.h"
#include "platform/ui/UiGraphics.h"

// --- label -------------------------------------------------------------------------------------

enum TTextLayout { tlTop, tlCenter, tlBottom };

/// Static text. With AutoSize (the default) the label takes the size of its text.
class TLabel : public TGraphicControl {
    RTL_CLASS(TLabel, TGraphicControl)
    explicit TLabel(TComponent* owner);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout v);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v);
    /// When true (the default) "&" marks an underlined accelerator.
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool v);
    /// The control that Alt with the caption's accelerator focuses (borrowed; forgotten when it
    /// is freed), or null.
    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* v);
    /// The accelerator of the caption ("&x" gives x; "&&" is a plain "&"), 0 for none.
    char AccelChar() const;

    void Notification(TComponent* component, TOperation operation) override;

protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;

private:
    unsigned TextFlags() const;
    void AdjustBounds();
    TWinControl* FFocusControl = nullptr;
    bool FAutoSize = true, FWordWrap = false, FTransparent = false, FShowAccelChar = true;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
};

// --- panel -------------------------------------------------------------------------------------

enum TPanelBevel { bvNone, bvLowered, bvRaised };

/// A container with a caption in its middle and two one-pixel bevels, the outer one drawn
/// first. With ParentBackground (the default) it shows its parent's colour, else its own Color.
class TPanel : public TCustomControl {
    RTL_CLASS(TPanel, TCustomControl)
    explicit TPanel(TComponent* owner);
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel v);
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel v);
    bool ParentBackground() const { return FParentBackground; }
    void SetParentBackground(bool v);

protected:
    void Paint() override;
    void TextChanged() override;

private:
    TPanelBevel FBevelOuter = bvRaised, FBevelInner = bvNone;
    bool FParentBackground = true;
};

// --- image list --------------------------------------------------------------------------------

class TImageListPrivate;

/// Images of one size (16 x 16 by default) kept with their transparency.
class TImageList : public TComponent {
    RTL_CLASS(TImageList, TComponent)
    explicit TImageList(TComponent* owner);
    ~TImageList() override;

    int Width() const;
    int Height() const;
    /// Changing the size empties the list.
    void SetWidth(int v);
    void SetHeight(int v);
    int Count() const;

    /// Adds an image; `mask` (may be null) marks transparent pixels where it is white. A
    /// 32-bit image keeps its alpha. A wider image is cut into several. Answers the first index.
    int Add(TBitmap* image, TBitmap* mask = nullptr);
    /// Adds an image whose pixels of `maskColor` are transparent.
    int AddMasked(TBitmap* image, TColor maskColor);
    int AddIcon(TIcon* icon);
    void Delete(int index);
    void Clear();
    /// Draws image `index` transparently at (x, y); a disabled image is drawn greyed.
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
    /// Copies image `index` into `bitmap` (32-bit with alpha).
    void GetBitmap(int index, TBitmap* bitmap);

    TNotifyEvent OnChange;
    TImageListPrivate* Private() const { return d.get(); }

private:
    void Changed();
    std::unique_ptr<TImageListPrivate> const d;
};

// --- list view ---------------------------------------------------------------------------------

class TListView;
class TListItems;
class TListViewPrivate;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

class TListColumn : public TCollectionItem {
    RTL_CLASS(TListColumn, TCollectionItem)
    explicit TListColumn(TCollection* collection) : TCollectionItem(collection) {}
    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& v);
    int Width() const { return FWidth; }
    void SetWidth(int v);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);

private:
    AnsiString FCaption;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
};

class TListColumns : public TCollection {
    RTL_CLASS(TListColumns, TCollection)
    explicit TListColumns(TListView* owner);
    TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
    TListColumn* Items(int index) const { return static_cast<TListColumn*>(TCollection::Items(index)); }

protected:
    void Update(TCollectionItem* item) override;

private:
    TListView* FListView;
};

/// One row of a list view: the caption in the first column, the sub-items in the others.
class TListItem : public TPersistent {
    RTL_CLASS(TListItem, TPersistent)
    ~TListItem() override;
    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& v);
    /// The texts of the further columns; changing them updates the row.
    TStrings* SubItems() const { return FSubItems.get(); }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v);
    void* Data() const { return FData; }
    void SetData(void* v) { FData = v; }
    int Index() const;
    bool Selected() const;
    void SetSelected(bool v);
    /// Scrolls the row into view (fully unless `partialOK` and it is partly visible).
    void MakeVisible(bool partialOK);
    TListView* ListView() const { return FListView; }
    void Assign(const TPersistent* source) override;

private:
    friend class TListItems;
    friend class TListViewPrivate;
    explicit TListItem(TListView* owner);
    void UpdateRow();
    TListView* FListView;
    AnsiString FCaption;
    std::unique_ptr<TStringList> FSubItems;
    int FImageIndex = -1;
    void* FData = nullptr;
};

class TListItems : public TPersistent {
    RTL_CLASS(TListItems, TPersistent)
    explicit TListItems(TListView* owner);
    ~TListItems() override;
    int Count() const;
    /// Raises EListError for a bad index.
    TListItem* Item(int index) const;
    TListItem* operator[](int index) const { return Item(index); }
    /// A new row at the end (owned by the list).
    TListItem* Add();
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TListItem;
    friend class TListView;
    TListView* FListView;
    std::vector<std::unique_ptr<TListItem>> FItems;
};

class TListView : public TWinControl {
    RTL_CLASS(TListView, TWinControl)
    explicit TListView(TComponent* owner);
    ~TListView() override;

    TListColumns* Columns() const;
    TListItems* Items() const;
    TViewStyle ViewStyle() const;
    void SetViewStyle(TViewStyle v);
    /// The images of the first column (borrowed; the list view follows its changes).
    TImageList* SmallImages() const;
    void SetSmallImages(TImageList* v);
    bool ShowColumnHeaders() const;
    void SetShowColumnHeaders(bool v);
    bool RowSelect() const;
    void SetRowSelect(bool v);
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    bool GridLines() const;
    void SetGridLines(bool v);
    /// The selected row, or null.
    TListItem* Selected() const;
    int ItemIndex() const;
    void SetItemIndex(int v);
    /// The first row visible at the top, or null.
    TListItem* TopItem() const;

    TListViewPrivate* ListPrivate() const { return lv.get(); }

protected:
    void FontChanged() override;
    void ColorChanged() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TListItem;
    friend class TListItems;
    friend class TListColumns;
    std::unique_ptr<TListViewPrivate> const lv;
};

// --- menus -------------------------------------------------------------------------------------

/// The state of an owner-drawn item as it is drawn.
enum TOwnerDrawFlag : uint8_t {
    odSelected = 0x01, ///< under the mouse or the keyboard selection
    odGrayed = 0x02,   ///< disabled (always together with odDisabled)
    odDisabled = 0x04,
    odChecked = 0x08,
    odDefault = 0x10, ///< the menu's default item
};

class TOwnerDrawState {
public:
    constexpr TOwnerDrawState() = default;
    constexpr TOwnerDrawState(TOwnerDrawFlag f) : bits_(f) {}
    constexpr bool Contains(TOwnerDrawFlag f) const { return (bits_ & f) != 0; }
    constexpr TOwnerDrawState& operator<<(TOwnerDrawFlag f)
    {
        bits_ |= f;
        return *this;
    }
    constexpr uint8_t Bits() const { return bits_; }
    constexpr bool operator==(const TOwnerDrawState&) const = default;

private:
    uint8_t bits_ = 0;
};

/// Asks the size of an owner-drawn item: Width and Height come in with the standard size.
using TMenuMeasureItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;
/// Draws an owner-drawn item into ARect of ACanvas (the menu's surface, clipped to the item).
using TMenuDrawItemEvent =
    std::function<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected)>;
using TAdvancedMenuDrawItemEvent =
    std::function<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, TOwnerDrawState State)>;

class TMenuItem : public TComponent {
    RTL_CLASS(TMenuItem, TComponent)
    explicit TMenuItem(TComponent* owner);
    /// Frees the sub-items; leaves the parent item.
    ~TMenuItem() override;

    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& v);
    const AnsiString& Hint() const { return FHint; }
    void SetHint(const AnsiString& v) { FHint = v; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    /// Shown in bold, run by a double click on a tray icon.
    bool Default() const { return FDefault; }
    void SetDefault(bool v);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut v);

    int Count() const { return int(FItems.size()); }
    TMenuItem* Items(int index) const;
    TMenuItem* Parent() const { return FParent; }
    /// Appends `item`, which this item then frees.
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    /// Takes `item` out without freeing it.
    void Remove(TMenuItem* item);
    void Delete(int index);
    void Clear();
    int IndexOf(const TMenuItem* item) const;
    /// Runs OnClick (nothing for a disabled item).
    virtual void Click();
    /// The item's image in the images of its menu or of a parent's SubMenuImages; -1 none.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v);
    /// Images for the sub-items (borrowed), or null.
    TImageList* SubMenuImages() const { return FSubMenuImages; }
    void SetSubMenuImages(TImageList* v);
    /// Called on the root item whenever an item below it (or the root itself) changes;
    /// `rebuild` when items were added or removed. A menu sets it on its root item.
    std::function<void(TMenuItem* source, bool rebuild)> OnRootChange;

    TNotifyEvent OnClick;
    /// Owner drawing. An item is drawn by its events when its pop-up menu has OwnerDraw set or
    /// when OnDrawItem or OnAdvancedDrawItem is assigned; OnMeasureItem is asked for such items
    /// only. OnAdvancedDrawItem wins over OnDrawItem; an owner-drawn item with neither is drawn
    /// the standard way. Before a draw event the canvas's brush holds the item's background
    /// (clHighlight when selected, else clMenu) and its font colour the text colour. Separators
    /// ("-") are never owner-drawn.
    TMenuMeasureItemEvent OnMeasureItem;
    TMenuDrawItemEvent OnDrawItem;
    TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;

private:
    AnsiString FCaption, FHint;
    bool FEnabled = true, FVisible = true, FChecked = false, FDefault = false;
    TShortCut FShortCut = 0;
    int FImageIndex = -1;
    TImageList* FSubMenuImages = nullptr;
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems; // owned
    bool FDestroying = false;
    /// Tells the root item's OnRootChange that this item changed.
    void NotifyRoot(bool rebuild);
};

class TPopupMenuPrivate;

class TPopupMenu : public TComponent {
    RTL_CLASS(TPopupMenu, TComponent)
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    /// The root item; its sub-items are the menu.
    TMenuItem* Items() const { return FItems.get(); }
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool v) { FAutoPopup = v; }
    TComponent* PopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* c) { FPopupComponent = c; }
    /// When true every item (and sub-item) is drawn by its owner-draw events.
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool v) { FOwnerDraw = v; }
    /// Shows the menu at a screen point and returns when it closes (a chosen item has run).
    virtual void Popup(int x, int y);

    TNotifyEvent OnPopup;
    TPopupMenuPrivate* Private() const { return d.get(); }

private:
    std::unique_ptr<TMenuItem> FItems;
    bool FAutoPopup = true;
    bool FOwnerDraw = false;
    TComponent* FPopupComponent = nullptr;
    std::unique_ptr<TPopupMenuPrivate> const d;
};

// --- tray icon ---------------------------------------------------------------------------------

class TTrayIconPrivate;

/// An icon in the desktop's notification area with a pop-up menu. Where the desktop has none,
/// the icon keeps its state and shows nothing.
class TTrayIcon : public TComponent {
    RTL_CLASS(TTrayIcon, TComponent)
    explicit TTrayIcon(TComponent* owner);
    ~TTrayIcon() override;
    bool Visible() const;
    void SetVisible(bool v);
    const AnsiString& Hint() const;
    void SetHint(const AnsiString& v);
    /// The icon (owned); an empty icon shows the application's.
    TIcon* Icon() const;
    TPopupMenu* PopupMenu() const;
    /// Borrowed.
    void SetPopupMenu(TPopupMenu* menu);
    /// True when the desktop shows tray icons.
    static bool Available();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TTrayIconPrivate> const d;
};

// --- timer -------------------------------------------------------------------------------------

class TTimerPrivate;

/// Runs OnTimer every Interval milliseconds on the UI thread while Enabled.
class TTimer : public TComponent {
    RTL_CLASS(TTimer, TComponent)
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    bool Enabled() const;
    void SetEnabled(bool v);
    unsigned Interval() const;
    void SetInterval(unsigned v);

    TNotifyEvent OnTimer;

private:
    void Apply();
    std::unique_ptr<TTimerPrivate> const d;
};
