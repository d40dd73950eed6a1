/*
 * Flattens a tree of windowed controls into one depth-first list by sorting a single level at a
 * time and recursing into each control it has just appended.
 */
#include "lib/controls/TabOrder_p.h"

#include <algorithm>

void TabOrderList(TWinControl* parent, std::vector<TWinControl*>& out)
{
    std::vector<TWinControl*> children;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i)))
            children.push_back(w);
    // The sort is stable, so siblings with equal TabOrder() keep their Controls() order.
    std::stable_sort(children.begin(), children.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TWinControl* w : children) {
        out.push_back(w);
        TabOrderList(w, out);
    }
}
