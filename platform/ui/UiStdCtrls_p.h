#pragma once
// Qt side of the standard controls, shared by their sources.

#include <memory>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QMenu>

#include "platform/ui/UiStdCtrls.h"

namespace ui_detail {
/// Alt with `ch` pressed in `form`: focuses the focus control of the first showing, enabled
/// label under it whose accelerator is `ch` (case ignored). False when no label takes it.
bool LabelAccelerator(TWinControl* form, char ch);
/// The accelerator of a caption ("&x" gives x; "&&" is a plain "&"), 0 for none.
char AccelCharOf(const AnsiString& text);
/// True when `ch` (a character or a letter's virtual key) is the accelerator of `caption`,
/// case ignored.
bool IsAccel(unsigned ch, const AnsiString& caption);
} // namespace ui_detail

class TImageListPrivate {
public:
    int width = 16;
    int height = 16;
    std::vector<QImage> images; // ARGB32, each width x height
};

/// The Qt menu of a pop-up menu or of one of its sub-menus. It remembers the action whose
/// style option it made last, so that the menu style can tell which item it sizes or draws.
class TUiQMenu : public QMenu {
public:
    TUiQMenu(TPopupMenu* popup, QWidget* parent);
    TPopupMenu* const popup; // the pop-up menu this belongs to (it owns the root menu)
    mutable const QAction* styledAction = nullptr;

    /// The item behind `action` when it is owner-drawn and still in the menu, else null.
    TMenuItem* OwnerDrawnItem(const QAction* action) const;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

class TPopupMenuPrivate {
public:
    std::unique_ptr<TUiQMenu> menu;
};

namespace ui_detail {
/// The image greyed as a disabled look (alpha kept).
QImage GreyImage(const QImage& src);
/// Image `index` of a list as an icon; a null icon for a bad index or no list.
QIcon IconOf(const TImageList* list, int index);
/// Rebuilds `menu` from the visible sub-items of `items`; `root` is the pop-up menu's root item.
void FillQMenu(TUiQMenu* menu, TMenuItem* items, TMenuItem* root);
} // namespace ui_detail
