// The list view in report style over QTreeWidget.

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>

#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"
#include "platform/ui/UiStdCtrls.h"
#include "platform/ui/UiStdCtrls_p.h"

using namespace ui_detail;

// Keeps two parallel lists in step: the TListItem objects in TListItems and the top-level rows of
// a QTreeWidget, matched by position alone. The items hold the texts and image index, and
// UpdateRow copies them into the row at the same position; the selection lives in the tree and is
// read back from there. A change to the columns or the image list goes through ApplyColumns, which
// sets up the header and then refills every row. Code that inserts or removes must do so in both
// lists at the same index, or later updates land on the wrong row.
class TListViewPrivate {
public:
    TListViewPrivate(TListView* q) : columns(q), items(q) {}
    QTreeWidget* tree = nullptr; // owned by the control's window
    TListColumns columns;
    TListItems items;
    TImageList* smallImages = nullptr;
    TViewStyle viewStyle = vsIcon;
    bool showHeaders = true, rowSelect = false, readOnly = false, gridLines = false;
    int updateCount = 0;

    void ApplyColumns(TListView* q);
};

namespace {

Qt::Alignment QtAlign(TAlignment a)
{
    return Qt::AlignVCenter |
           (a == taCenter ? Qt::AlignHCenter : a == taRightJustify ? Qt::AlignRight : Qt::AlignLeft);
}

} // namespace

void TListViewPrivate::ApplyColumns(TListView*)
{
    // The tree keeps one column even when none is declared, so captions still have a place: with 0
    // columns n is 1 and the label list stays empty.
    const int n = std::max(1, columns.Count());
    tree->setColumnCount(n);
    QStringList labels;
    for (int i = 0; i < columns.Count(); ++i)
        labels << ToQ(columns.Items(i)->Caption());
    tree->setHeaderLabels(labels);
    for (int i = 0; i < columns.Count(); ++i) {
        tree->setColumnWidth(i, columns.Items(i)->Width());
        tree->headerItem()->setTextAlignment(i, QtAlign(columns.Items(i)->Alignment()));
    }
    // The rows are refilled too, because a new column can reveal sub-items that had no place
    // before, and alignment is stored per row cell.
    for (int r = 0; r < items.Count(); ++r)
        items.Item(r)->UpdateRow();
}

// --- columns -----------------------------------------------------------------------------------

void TListColumn::SetCaption(const AnsiString& v)
{
    // An equal value returns early, which spares a refill of the whole list.
    if (v == FCaption)
        return;
    FCaption = v;
    Changed(false);
}

void TListColumn::SetWidth(int v)
{
    if (v == FWidth)
        return;
    FWidth = v;
    Changed(false);
}

void TListColumn::SetAlignment(TAlignment v)
{
    if (v == FAlignment)
        return;
    FAlignment = v;
    Changed(false);
}

// The factory creates TListColumn objects, which the static_casts in Add and Items rely on.
TListColumns::TListColumns(TListView* owner)
    : TCollection(TCollection::ItemFactory<TListColumn>(), owner), FListView(owner)
{
}

// The changed item is ignored: whichever column changed, the header and all rows are set again.
void TListColumns::Update(TCollectionItem*)
{
    if (FListView->lv)
        FListView->lv->ApplyColumns(FListView);
}

// --- items -------------------------------------------------------------------------------------

TListItem::TListItem(TListView* owner) : FListView(owner), FSubItems(std::make_unique<TStringList>())
{
    // Edits made directly through SubItems() reach the row by this handler. It captures this, so
    // it must not outlive the item.
    FSubItems->OnChange = [this](TObject*) { UpdateRow(); };
}

// The string list is destroyed after this body has run; without its handler it can no longer call
// UpdateRow on a half-destroyed item.
TListItem::~TListItem() { FSubItems->OnChange = nullptr; }

void TListItem::SetCaption(const AnsiString& v)
{
    if (v == FCaption)
        return;
    FCaption = v;
    UpdateRow();
}

void TListItem::SetImageIndex(int v)
{
    if (v == FImageIndex)
        return;
    FImageIndex = v;
    UpdateRow();
}

// The position is searched for on each call rather than stored, so inserts and deletes need no
// renumbering. The cost grows with the number of rows, and a refill of all rows does one search
// per row. An item that is not in the list gives -1.
int TListItem::Index() const
{
    const auto& v = FListView->lv->items.FItems;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].get() == this)
            return int(i);
    return -1;
}

// Pushes the whole item into its tree row. Column 0 takes the caption and column c takes sub-item
// c - 1. With 3 columns and the single sub-item "a", column 1 shows "a" and column 2 is set to
// empty text, which wipes anything left from before. Sub-items beyond the last column stay stored
// but are not shown.
void TListItem::UpdateRow()
{
    const int index = Index();
    TListViewPrivate* p = FListView->lv.get();
    if (index < 0 || !p->tree)
        return;
    QTreeWidgetItem* row = p->tree->topLevelItem(index);
    if (!row)
        return;
    row->setText(0, ToQ(FCaption));
    row->setIcon(0, IconOf(p->smallImages, FImageIndex));
    const int cols = p->tree->columnCount();
    for (int c = 1; c < cols; ++c)
        row->setText(c, c - 1 < FSubItems->Count() ? ToQ(FSubItems->Strings(c - 1)) : QString());
    // The tree may have one column while none is declared; the minimum is then 0 and no missing
    // column is asked for its alignment.
    for (int c = 0; c < std::min(cols, p->columns.Count()); ++c)
        row->setTextAlignment(c, QtAlign(p->columns.Items(c)->Alignment()));
}

bool TListItem::Selected() const
{
    const int i = Index();
    QTreeWidgetItem* row = i >= 0 ? FListView->lv->tree->topLevelItem(i) : nullptr;
    return row && row->isSelected();
}

void TListItem::SetSelected(bool v)
{
    const int i = Index();
    if (QTreeWidgetItem* row = i >= 0 ? FListView->lv->tree->topLevelItem(i) : nullptr)
        row->setSelected(v);
}

void TListItem::MakeVisible(bool partialOK)
{
    const int i = Index();
    QTreeWidget* tree = FListView->lv->tree;
    QTreeWidgetItem* row = i >= 0 ? tree->topLevelItem(i) : nullptr;
    if (!row)
        return;
    // One visible pixel of the row is enough here; otherwise the tree scrolls until the row is in
    // view.
    if (partialOK && tree->visualItemRect(row).intersects(tree->viewport()->rect()))
        return;
    tree->scrollToItem(row, QAbstractItemView::EnsureVisible);
}

void TListItem::Assign(const TPersistent* source)
{
    if (auto* s = dynamic_cast<const TListItem*>(source)) {
        // The fields are set directly, not through the setters, which would each refresh the row.
        // For Data only the pointer is copied, so both items then refer to the same object.
        FCaption = s->FCaption;
        FImageIndex = s->FImageIndex;
        FData = s->FData;
        FSubItems->Assign(s->FSubItems.get()); // updates the row
        UpdateRow();
        return;
    }
    TPersistent::Assign(source);
}

TListItems::TListItems(TListView* owner) : FListView(owner) {}
TListItems::~TListItems() = default;
int TListItems::Count() const { return int(FItems.size()); }

TListItem* TListItems::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(rtl_detail::ListIndexError(index));
    return FItems[size_t(index)].get();
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int index)
{
    // An index out of range is moved to the nearest end instead of raising: with 3 rows, 9 becomes
    // 3 and -1 becomes 0.
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, std::unique_ptr<TListItem>(new TListItem(FListView)));
    FListView->lv->tree->insertTopLevelItem(index, new QTreeWidgetItem());
    // Runs only once both lists hold the new entry, since UpdateRow finds the row through the
    // item's position.
    FItems[size_t(index)]->UpdateRow();
    return FItems[size_t(index)].get();
}

void TListItems::Delete(int index)
{
    Item(index); // checks the index
    // takeTopLevelItem only detaches the row and hands over its ownership, so it is deleted here.
    // The erase below then frees the TListItem, and pointers to it become invalid.
    delete FListView->lv->tree->takeTopLevelItem(index);
    FItems.erase(FItems.begin() + index);
}

void TListItems::Clear()
{
    FListView->lv->tree->clear();
    FItems.clear();
}

void TListItems::BeginUpdate()
{
    // Calls nest: only the first one turns painting off, and only the matching last EndUpdate
    // turns it on again.
    if (FListView->lv->updateCount++ == 0)
        FListView->lv->tree->setUpdatesEnabled(false);
}

void TListItems::EndUpdate()
{
    // A surplus EndUpdate is ignored, so the count never drops below 0.
    if (FListView->lv->updateCount > 0 && --FListView->lv->updateCount == 0)
        FListView->lv->tree->setUpdatesEnabled(true);
}

// --- list view ---------------------------------------------------------------------------------

TListView::TListView(TComponent* owner) : TWinControl(owner), lv(std::make_unique<TListViewPrivate>(this))
{
    TControlPrivate* p = Private();
    auto* layout = new QHBoxLayout(p->widget);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tree must exist before the calls below that configure it, and before ApplyColumns, which
    // uses it without a check.
    lv->tree = new QTreeWidget(p->widget);
    layout->addWidget(lv->tree);
    p->inner = lv->tree;
    p->widget->setFocusProxy(lv->tree);
    lv->tree->setRootIsDecorated(false);
    lv->tree->setItemsExpandable(false);
    lv->tree->setUniformRowHeights(true);
    lv->tree->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->tree->setIconSize(QSize(16, 16));
    lv->tree->header()->setStretchLastSection(false);
    SetTabStop(true);
    SetBounds(0, 0, 250, 150);
    SetColor(clWindow);
    lv->ApplyColumns(this);
    // Virtual calls made by the base constructor do not reach this class's override, so the font
    // is handed to the tree here.
    FontChanged();
}

TListView::~TListView()
{
    // The handler captures this list view, and the borrowed image list may live longer.
    if (lv->smallImages)
        lv->smallImages->OnChange = nullptr;
    // The items go while lv is still intact, as they reach the tree and their own list through it.
    lv->items.FItems.clear();
}

TListColumns* TListView::Columns() const { return &lv->columns; }
TListItems* TListView::Items() const { return &lv->items; }
TViewStyle TListView::ViewStyle() const { return lv->viewStyle; }
void TListView::SetViewStyle(TViewStyle v) { lv->viewStyle = v; }
TImageList* TListView::SmallImages() const { return lv->smallImages; }

void TListView::SetSmallImages(TImageList* v)
{
    if (v == lv->smallImages)
        return;
    // The old list is released completely, both handler and free notification, before the new one
    // is attached.
    if (lv->smallImages) {
        lv->smallImages->OnChange = nullptr;
        lv->smallImages->RemoveFreeNotification(this);
    }
    lv->smallImages = v;
    if (v) {
        // Asks to be told when the image list is freed, so that Notification can drop the borrowed
        // pointer.
        v->FreeNotification(this);
        lv->tree->setIconSize(QSize(v->Width(), v->Height()));
        v->OnChange = [this](TObject*) { lv->ApplyColumns(this); };
    }
    lv->ApplyColumns(this);
}

bool TListView::ShowColumnHeaders() const { return lv->showHeaders; }

void TListView::SetShowColumnHeaders(bool v)
{
    lv->showHeaders = v;
    lv->tree->setHeaderHidden(!v);
}

bool TListView::RowSelect() const { return lv->rowSelect; }

void TListView::SetRowSelect(bool v)
{
    lv->rowSelect = v;
    lv->tree->setSelectionBehavior(v ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    lv->tree->setAllColumnsShowFocus(v);
}

bool TListView::ReadOnly() const { return lv->readOnly; }
void TListView::SetReadOnly(bool v) { lv->readOnly = v; }
bool TListView::GridLines() const { return lv->gridLines; }
void TListView::SetGridLines(bool v) { lv->gridLines = v; }

TListItem* TListView::Selected() const
{
    const int i = ItemIndex();
    return i >= 0 ? lv->items.Item(i) : nullptr;
}

// The tree is in single-selection mode, so the first selected row is the only one; -1 means none.
int TListView::ItemIndex() const
{
    const QList<QTreeWidgetItem*> sel = lv->tree->selectedItems();
    return sel.isEmpty() ? -1 : lv->tree->indexOfTopLevelItem(sel.front());
}

void TListView::SetItemIndex(int v)
{
    // Clearing first means that an index without a row, such as -1, leaves nothing selected.
    lv->tree->clearSelection();
    if (QTreeWidgetItem* row = lv->tree->topLevelItem(v)) {
        row->setSelected(true);
        lv->tree->setCurrentItem(row);
    }
}

TListItem* TListView::TopItem() const
{
    // The point is relative to the viewport, so this finds the row at the top of the scrolled
    // view, or null if there is none there.
    QTreeWidgetItem* row = lv->tree->itemAt(0, 0);
    const int i = row ? lv->tree->indexOfTopLevelItem(row) : -1;
    return i >= 0 ? lv->items.Item(i) : nullptr;
}

void TListView::FontChanged()
{
    TWinControl::FontChanged();
    if (lv && lv->tree)
        lv->tree->setFont(ToQFont(*Font()));
}

void TListView::ColorChanged()
{
    TWinControl::ColorChanged();
    if (lv && lv->tree) {
        QPalette pal = lv->tree->palette();
        // Base is the palette role an item view fills its background with.
        pal.setColor(QPalette::Base, ToQColor(Color()));
        lv->tree->setPalette(pal);
    }
}

void TListView::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == lv->smallImages) {
        // The pointer is cleared before the refill, because UpdateRow would otherwise fetch icons
        // from a list that is being freed.
        lv->smallImages = nullptr;
        lv->ApplyColumns(this);
    }
}
