// Menu items and pop-up menus on Qt menus, with owner-drawn items painted through a canvas.

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "platform/ui/UiActions.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiStdCtrls_p.h"
#include "platform/win/WinColors.h"

using namespace ui_detail;

// --- menu items --------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner)
    : TComponent(owner)
{
}

TMenuItem::~TMenuItem()
{
    // Freeing the sub-items is part of this item's end, not a change worth telling the menu.
    FDestroying = true;
    OnRootChange = nullptr;
    Clear();
    // FParent is already null when Delete or Clear frees this item, since Remove resets it first.
    // An item deleted directly is still listed in its parent and has to take itself out, or the
    // parent would keep a dangling pointer.
    if (FParent)
        FParent->Remove(this);
}

void TMenuItem::SetCaption(const AnsiString& v)
{
    // Here and in the other setters an unchanged value sends no notification. A real change passes
    // false, because no item list has changed.
    if (FCaption == v)
        return;
    FCaption = v;
    NotifyRoot(false);
}
void TMenuItem::SetEnabled(bool v)
{
    if (FEnabled == v)
        return;
    FEnabled = v;
    NotifyRoot(false);
}
void TMenuItem::SetVisible(bool v)
{
    if (FVisible == v)
        return;
    FVisible = v;
    NotifyRoot(false);
}
void TMenuItem::SetChecked(bool v)
{
    if (FChecked == v)
        return;
    FChecked = v;
    NotifyRoot(false);
}
void TMenuItem::SetDefault(bool v)
{
    if (FDefault == v)
        return;
    FDefault = v;
    NotifyRoot(false);
}
void TMenuItem::SetShortCut(TShortCut v)
{
    if (FShortCut == v)
        return;
    FShortCut = v;
    NotifyRoot(false);
}

void TMenuItem::SetImageIndex(int v)
{
    if (FImageIndex == v)
        return;
    FImageIndex = v;
    NotifyRoot(false);
}
void TMenuItem::SetSubMenuImages(TImageList* v)
{
    if (FSubMenuImages == v)
        return;
    FSubMenuImages = v;
    NotifyRoot(false);
}

// Climbs the FParent chain to the topmost item and calls that item's OnRootChange with this item
// as the sender. `rebuild` is true when Insert or Remove changed this item's list. A single item
// being destroyed on the way up silences the call, so a tree that is being freed reports nothing.
void TMenuItem::NotifyRoot(bool rebuild)
{
    TMenuItem* root = this;
    for (TMenuItem* p = root; p; p = p->FParent) {
        if (p->FDestroying)
            return;
        root = p;
    }
    if (root->OnRootChange)
        root->OnRootChange(this, rebuild);
}

TMenuItem* TMenuItem::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(rtl_detail::ListIndexError(index));
    return FItems[size_t(index)];
}

void TMenuItem::Add(TMenuItem* item)
{
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item || item == this)
        return;
    // Must come before the clamp, because the old parent may be this very item and its list then
    // gets shorter. With A, B and C here, Add(A) passes index 3; the removal leaves two items, 3
    // becomes 2 and A lands at the end.
    if (item->FParent)
        item->FParent->Remove(item);
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
    // The item belongs to this one now, not to a component owner.
    if (item->Owner())
        item->Owner()->RemoveComponent(item);
    NotifyRoot(true);
}

// Only detaches the item: it is not freed, so the caller has to keep or delete it. An item that is
// not in the list is ignored.
void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end())
        return;
    FItems.erase(it);
    item->FParent = nullptr;
    NotifyRoot(true);
}

void TMenuItem::Delete(int index)
{
    // Items throws EListError for a bad index, before anything is removed or freed.
    TMenuItem* item = Items(index);
    Remove(item);
    delete item;
}

void TMenuItem::Clear()
{
    while (!FItems.empty())
        Delete(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TMenuItem::Click()
{
    if (FEnabled && OnClick)
        OnClick(this);
}

// --- owner drawing -----------------------------------------------------------------------------

namespace {

const char* const kItemProperty = "tavrelMenuItem";

// True when `item` is still somewhere below `root`: the handlers of a menu may free items while
// it is open, and a Qt action only holds the address.
bool HoldsItem(const TMenuItem* root, const TMenuItem* item)
{
    // Searches depth first and only compares addresses, never reading through `item`, which may
    // point to an item already freed.
    for (int i = 0; i < root->Count(); ++i) {
        const TMenuItem* c = root->Items(i);
        if (c == item || HoldsItem(c, item))
            return true;
    }
    return false;
}

TMenuItem* ItemOf(const QAction* a)
{
    return a ? static_cast<TMenuItem*>(a->property(kItemProperty).value<void*>()) : nullptr;
}

// Sizes and draws the items of our menus that are owner-drawn through their events, and every
// other item the standard way. One instance serves all menus.
class TMenuItemStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget) const override
    {
        QSize sz = QProxyStyle::sizeFromContents(type, option, size, widget);
        TMenuItem* item = type == CT_MenuItem ? ItemFor(widget) : nullptr;
        if (!item || !item->OnMeasureItem)
            return sz;
        // The handler starts from the standard size and may change either number. A negative
        // result is raised to 0, so a height of -5 comes out as 0.
        int w = sz.width(), h = sz.height();
        try {
            TCanvas canvas;
            item->OnMeasureItem(item, &canvas, w, h);
        } catch (...) {
            HandleCurrentException(item);
        }
        return QSize(std::max(w, 0), std::max(h, 0));
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override
    {
        TMenuItem* item = element == CE_MenuItem ? ItemFor(widget) : nullptr;
        // A menu with OwnerDraw set also yields items that have no drawing handler; those still
        // get the standard look.
        if (!item || (!item->OnAdvancedDrawItem && !item->OnDrawItem)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        TOwnerDrawState state;
        const bool selected = option->state.testFlag(State_Selected);
        const bool enabled = option->state.testFlag(State_Enabled);
        if (selected)
            state << odSelected;
        if (!enabled)
            state << odGrayed << odDisabled;
        if (item->Checked())
            state << odChecked;
        if (item->Default())
            state << odDefault;
        const TRect rect = FromQRect(option->rect);
        painter->save();
        TCanvas canvas;
        BindPainter(&canvas, painter, widget->rect(), QRegion(option->rect));
        try {
            // Set before the handler runs, so that one which merely draws text starts with the
            // menu's colours. An item both selected and disabled gets clGrayText on clHighlight.
            canvas.Brush()->SetStyle(bsSolid);
            canvas.Brush()->SetColor(selected ? clHighlight : clMenu);
            canvas.Font()->SetColor(!enabled ? clGrayText : selected ? clHighlightText : clMenuText);
            if (item->Default())
                canvas.Font()->SetStyle(TFontStyles(fsBold));
            if (item->OnAdvancedDrawItem)
                item->OnAdvancedDrawItem(item, &canvas, rect, state);
            else
                item->OnDrawItem(item, &canvas, rect, selected);
        } catch (...) {
            HandleCurrentException(item);
        }
        // Stands after the try block, not inside it, so that a handler that threw still gets its
        // canvas unbound before the painter's state is restored.
        UnbindPainter(&canvas);
        painter->restore();
    }

private:
    // The owner-drawn item whose style option the menu made last (Qt makes the option of an
    // item right before it sizes or draws it).
    static TMenuItem* ItemFor(const QWidget* widget)
    {
        const auto* menu = dynamic_cast<const TUiQMenu*>(widget);
        return menu ? menu->OwnerDrawnItem(menu->styledAction) : nullptr;
    }
};

QStyle* MenuItemStyle()
{
    // Freed with the Qt application.
    static QPointer<QStyle> style;
    // The QPointer turns null when the application deletes its child, so a later application in
    // the same process gets a new style. The parent is needed because QWidget::setStyle takes no
    // ownership.
    if (!style) {
        style = new TMenuItemStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

TUiQMenu::TUiQMenu(TPopupMenu* popup, QWidget* parent)
    : QMenu(parent)
    , popup(popup)
{
    setStyle(MenuItemStyle());
}

TMenuItem* TUiQMenu::OwnerDrawnItem(const QAction* action) const
{
    TMenuItem* item = ItemOf(action);
    // The tree is searched before any field of the item is read, since the action may hold the
    // address of an item freed while the menu is open.
    if (!item || !HoldsItem(popup->Items(), item))
        return nullptr;
    if (popup->OwnerDraw() || item->OnDrawItem || item->OnAdvancedDrawItem)
        return item;
    return nullptr;
}

void TUiQMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    styledAction = action;
    QMenu::initStyleOption(option, action);
}

namespace ui_detail {

void FillQMenu(TUiQMenu* menu, TMenuItem* items, TMenuItem* root)
{
    // Sub-menus of the last showing go with their actions.
    for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    // clear() deletes the actions that the menu itself owns. The action of a sub-menu belongs to
    // that sub-menu, which is why the loop above has to free those separately.
    menu->clear();
    for (int i = 0; i < items->Count(); ++i) {
        TMenuItem* item = items->Items(i);
        // Skipped items make positions differ: with A, a hidden B and C, C is item 2 but Qt action
        // 1. The way back from an action is therefore the stored property, not an index.
        if (!item->Visible())
            continue;
        // Tested before the sub-items, so a "-" item is a separator even when it has some. Its
        // action carries no item and is drawn the standard way.
        if (item->Caption() == "-") {
            menu->addSeparator();
            continue;
        }
        if (item->Count() > 0) {
            auto* sub = new TUiQMenu(menu->popup, menu);
            sub->setTitle(ToQ(item->Caption()));
            sub->setEnabled(item->Enabled());
            sub->menuAction()->setProperty(kItemProperty, QVariant::fromValue<void*>(item));
            menu->addMenu(sub);
            FillQMenu(sub, item, root);
            // Leaves before the triggered connection below, so an item with sub-items does not get
            // its OnClick from here.
            continue;
        }
        QAction* a = menu->addAction(ToQ(item->Caption()));
        a->setProperty(kItemProperty, QVariant::fromValue<void*>(item));
        a->setEnabled(item->Enabled());
        // Choosing a checked item toggles the mark of the Qt action alone. The item's own Checked
        // state stays until a handler sets it, and the next showing copies it again.
        a->setCheckable(item->Checked());
        a->setChecked(item->Checked());
        if (item->ShortCut())
            a->setShortcut(QKeySequence(ToQ(ShortCutToText(item->ShortCut()))));
        a->setShortcutVisibleInContextMenu(true);
        if (item->Default()) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
        // The item may be freed while the menu is open; look it up again when chosen.
        QObject::connect(a, &QAction::triggered, [root, item]() {
            try {
                if (HoldsItem(root, item))
                    item->Click();
            } catch (...) {
                HandleCurrentException(item);
            }
        });
    }
}

} // namespace ui_detail

// --- pop-up menu -------------------------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* owner)
    : TComponent(owner)
    , FItems(std::make_unique<TMenuItem>(nullptr))
    , d((EnsureQtApplication(), std::make_unique<TPopupMenuPrivate>()))
{
    d->menu = std::make_unique<TUiQMenu>(this, nullptr);
    QObject::connect(d->menu.get(), &QMenu::aboutToShow, [this]() {
        try {
            // Runs before the Qt menu is filled, so items the handler adds, hides or renames show
            // up in this same showing. If it throws, the fill is skipped and the menu keeps its
            // previous contents.
            if (OnPopup)
                OnPopup(this);
            FillQMenu(d->menu.get(), FItems.get(), FItems.get());
        } catch (...) {
            HandleCurrentException(this);
        }
    });
}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int x, int y)
{
    EnsureQtApplication();
    // Takes screen coordinates and returns only once the menu has closed.
    d->menu->exec(QPoint(x, y));
}
