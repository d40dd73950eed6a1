#pragma once
// Qt side of the standard controls, shared by their sources.

#include <memory>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QMenu>

#include "platform/ui/UiStdCtrls.h"

class TImageListPrivate {
public:
    int width = 16;
    int height = 16;
    std::vector<QImage> images; // ARGB32, each width x height
};

class TPopupMenuPrivate {
public:
    std::unique_ptr<QMenu> menu;
};

namespace ui_detail {
/// The image greyed as a disabled look (alpha kept).
QImage GreyImage(const QImage& src);
/// Image `index` of a list as an icon; a null icon for a bad index or no list.
QIcon IconOf(const TImageList* list, int index);
/// Rebuilds `menu` from the visible sub-items of `root`.
void FillQMenu(QMenu* menu, TMenuItem* root);
} // namespace ui_detail
