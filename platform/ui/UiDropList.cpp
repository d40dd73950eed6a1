#include "platform/ui/UiDropList.h"

#include <algorithm>

#include <QWindow>

#include "platform/rtl/RtlText.h"
#include "platform/ui/UiControls_p.h"

// --- popup windows -----------------------------------------------------------------------------

void MakePopupWindow(TControl* control)
{
    QWidget* w = control->Private()->widget;
    w->hide();
    // A tool-tip window: the window system never activates it (the offscreen one activates every
    // other kind on showing), so the control that dropped it keeps the activation and the focus.
    w->setParent(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::WindowDoesNotAcceptFocus);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setFocusPolicy(Qt::NoFocus);
}

void ShowPopup(TControl* control, const TControl* from, int x, int y)
{
    QWidget* w = control->Private()->widget;
    w->setGeometry(x, y, std::max(0, control->Width()), std::max(0, control->Height()));
    // The pop-up belongs to the window it drops from, so a modal window does not block it. Set
    // before it shows: showing decides whether a modal window blocks it.
    QWidget* top = from->Private()->widget->window();
    w->winId();
    if (QWindow* own = w->windowHandle())
        own->setTransientParent(top->windowHandle());
    w->show();
}

void HidePopup(TControl* control) { control->Private()->widget->hide(); }
bool PopupShown(const TControl* control) { return control->Private()->widget->isVisible(); }

// --- list box ----------------------------------------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* owner)
    : TCustomControl(owner), FItems(std::make_unique<TStringList>())
{
    SetColor(clWindow);
    SetTabStop(true);
    FItems->OnChange = [this](TObject*) {
        if (FItemIndex >= FItems->Count())
            FItemIndex = -1;
        SetTopIndex(FTopIndex);
        Invalidate();
    };
}

TCustomListBox::~TCustomListBox() { FItems->OnChange = nullptr; }

void TCustomListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        if (TabStop() && CanFocus())
            SetFocus();
        const int i = ItemAtPos({x, y}, true);
        if (i >= 0)
            SetItemIndex(i);
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomListBox::SetItemIndex(int value)
{
    if (value < -1 || value >= FItems->Count())
        value = -1;
    if (value == FItemIndex)
        return;
    FItemIndex = value;
    ScrollIntoView();
    Invalidate();
}

void TCustomListBox::SetItemHeight(int value)
{
    value = std::max(1, value);
    if (value == FItemHeight)
        return;
    FItemHeight = value;
    Invalidate();
}

void TCustomListBox::SetTopIndex(int value)
{
    const int rows = std::max(1, ClientHeight() / FItemHeight);
    value = std::clamp(value, 0, std::max(0, FItems->Count() - rows));
    if (value == FTopIndex)
        return;
    FTopIndex = value;
    Invalidate();
}

void TCustomListBox::SetBounds(int left, int top, int width, int height)
{
    if (FIntegralHeight && height > 4)
        height = (height - 4) / FItemHeight * FItemHeight + 4;
    TCustomControl::SetBounds(left, top, width, height);
}

void TCustomListBox::ScrollIntoView()
{
    if (FItemIndex < 0)
        return;
    const int rows = std::max(1, (ClientHeight() - 4) / FItemHeight);
    if (FItemIndex < FTopIndex)
        SetTopIndex(FItemIndex);
    else if (FItemIndex >= FTopIndex + rows)
        SetTopIndex(FItemIndex - rows + 1);
}

int TCustomListBox::ItemAtPos(TPoint p, bool existing) const
{
    if (p.X < 0 || p.X >= Width() || p.Y < 2)
        return -1;
    const int index = FTopIndex + (p.Y - 2) / FItemHeight;
    if (existing && index >= FItems->Count())
        return -1;
    return index;
}

int TCustomListBox::SelectString(int start, const AnsiString& text)
{
    const int n = FItems->Count();
    if (n == 0)
        return -1;
    const AnsiString want = AnsiUpperCase(text);
    if (start < 0 || start >= n)
        start = n - 1;
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k) % n;
        if (AnsiUpperCase(FItems->Get(i)).compare(0, want.size(), want) == 0) {
            SetItemIndex(i);
            return i;
        }
    }
    return -1;
}

void TCustomListBox::KeyDown(unsigned short& key, TShiftState shift)
{
    TCustomControl::KeyDown(key, shift);
    const int n = FItems->Count();
    if (!key || n == 0)
        return;
    const int page = std::max(1, (ClientHeight() - 4) / FItemHeight);
    int i = FItemIndex;
    switch (key) {
    case VK_UP: i = std::max(0, i - 1); break;
    case VK_DOWN: i = std::min(n - 1, i + 1); break;
    case VK_PRIOR: i = std::max(0, i - page); break;
    case VK_NEXT: i = std::min(n - 1, std::max(0, i) + page); break;
    case VK_HOME: i = 0; break;
    case VK_END: i = n - 1; break;
    default: return;
    }
    SetItemIndex(i);
    key = 0;
}

void TCustomListBox::Paint()
{
    TCanvas* c = Canvas();
    const TRect all(0, 0, Width(), Height());
    c->Brush()->SetColor(Color());
    c->FillRect(all);
    c->Pen()->SetColor(clWindowFrame);
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(all);
    c->Brush()->SetStyle(bsSolid);
    c->Font()->Assign(Font());
    for (int i = FTopIndex, y = 2; i < FItems->Count() && y < Height() - 2; ++i, y += FItemHeight) {
        const TRect r(2, y, Width() - 2, std::min(y + FItemHeight, Height() - 2));
        const bool current = i == FItemIndex;
        c->Brush()->SetColor(current ? clHighlight : Color());
        c->Font()->SetColor(current ? clHighlightText : Font()->Color());
        c->TextRect(r, r.Left + 2, r.Top, FItems->Get(i));
    }
}
