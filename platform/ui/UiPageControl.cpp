/*
 * Keeps a list of pages, draws a tab for each one that is not hidden, and shows at most one page
 * below the row. A page and its control point at each other: setting a page's parent adds it to
 * the list or takes it out, and both sides are updated together. Sizes and visibility of pages are
 * set in LayoutPages, which runs after the active page or the bounds change. Clicks, accelerators
 * and arrow keys all end in ChangeActivePageByUser, which wraps the silent SetActivePage in the
 * two events.
 */
#include "platform/ui/UiPageControl.h"

#include <algorithm>
#include <cctype>

#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiGraphics.h"

namespace {
constexpr int kBorder = 2;     // the frame around the display area
constexpr int kTabPadding = 6; // space left and right of a tab's text
} // namespace

// --- TTabSheet ---------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner)
{
    SetClickFocus(false);
    // A page stays hidden until LayoutPages finds it to be the active one.
    SetVisible(false);
}

TTabSheet::~TTabSheet()
{
    // Null here when the control is being destroyed first, as its destructor has already cut the
    // link.
    if (FPageControl)
        FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pc) { SetParent(pc); }

void TTabSheet::SetParent(TWinControl* parent)
{
    // Null for a parent of another kind, so the page then leaves its page control and becomes an
    // ordinary child. Setting the same page control again leaves the page at its place in the
    // list.
    auto* pc = dynamic_cast<TPageControl*>(parent);
    if (FPageControl && FPageControl != pc)
        FPageControl->RemovePage(this);
    TWinControl::SetParent(parent);
    if (pc && FPageControl != pc)
        pc->InsertPage(this);
}

int TTabSheet::PageIndex() const
{
    if (!FPageControl)
        return -1;
    const auto& pages = FPageControl->FPages;
    return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetTabVisible(bool v)
{
    if (v == FTabVisible)
        return;
    // Set before the search below, so that ShownPageNear passes over this page when its own tab is
    // the one going away.
    FTabVisible = v;
    if (!FPageControl)
        return;
    // A page whose tab goes away stops being the active page; the nearest shown tab takes over.
    if (!v && FPageControl->FActivePage == this)
        FPageControl->SetActivePage(FPageControl->ShownPageNear(PageIndex()));
    else if (v && !FPageControl->FActivePage)
        FPageControl->SetActivePage(this);
    FPageControl->Invalidate();
}

int TTabSheet::TabIndex() const
{
    // A hidden page is not in ShownTabs, and the search below would give the count of tabs for it
    // instead of -1.
    if (!FPageControl || !FTabVisible)
        return -1;
    const auto tabs = FPageControl->ShownTabs();
    return int(std::find(tabs.begin(), tabs.end(), this) - tabs.begin());
}

void TTabSheet::TextChanged()
{
    TWinControl::TextChanged();
    // The control draws the caption, and a new text width also shifts the tabs to the right of
    // this one.
    if (FPageControl)
        FPageControl->Invalidate();
}

// --- TPageControl ------------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* owner) : TCustomControl(owner)
{
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl()
{
    // The pages go with the control's children; they must not reach back into it.
    for (TTabSheet* p : FPages)
        p->FPageControl = nullptr;
    FPages.clear();
}

TTabSheet* TPageControl::Pages(int index) const
{
    if (index < 0 || index >= PageCount())
        throw EListError(rtl_detail::ListIndexError(index));
    return FPages[size_t(index)];
}

void TPageControl::InsertPage(TTabSheet* page)
{
    FPages.push_back(page);
    page->FPageControl = this;
    // The first page with a shown tab becomes active by itself, without events; later ones leave
    // the active page alone.
    if (!FActivePage && page->TabVisible())
        FActivePage = page;
    LayoutPages();
    Invalidate();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    // Read before the erase, since PageIndex needs both the list and the link. Afterwards the
    // index names the page that followed: with A, B, C and B active, removing B gives 1, now C;
    // removing C gives 2, past the end, and the search turns back to B.
    const int index = page->PageIndex();
    FPages.erase(std::remove(FPages.begin(), FPages.end(), page), FPages.end());
    page->FPageControl = nullptr;
    if (FActivePage == page) {
        FActivePage = ShownPageNear(index);
        LayoutPages();
    }
    Invalidate();
}

TTabSheet* TPageControl::ShownPageNear(int index) const
{
    for (int i = std::max(0, index); i < PageCount(); ++i)
        if (FPages[size_t(i)]->TabVisible())
            return FPages[size_t(i)];
    // The min keeps an index past the end within the list; for index -1 the loop above has already
    // covered all pages and this one does not run.
    for (int i = std::min(index, PageCount()) - 1; i >= 0; --i)
        if (FPages[size_t(i)]->TabVisible())
            return FPages[size_t(i)];
    return nullptr;
}

std::vector<TTabSheet*> TPageControl::ShownTabs() const
{
    std::vector<TTabSheet*> tabs;
    for (TTabSheet* p : FPages)
        if (p->TabVisible())
            tabs.push_back(p);
    return tabs;
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    if (page && page->PageControl() != this)
        return;
    if (page == FActivePage)
        return;
    FActivePage = page;
    LayoutPages();
    Invalidate();
}

void TPageControl::SetActivePageIndex(int index)
{
    // An index out of range leaves no page active; it raises nothing, unlike Pages.
    SetActivePage(index >= 0 && index < PageCount() ? FPages[size_t(index)] : nullptr);
}

void TPageControl::ChangeActivePageByUser(TTabSheet* page)
{
    // OnChanging is asked last, so choosing the page already active fires no event.
    if (!page || page == FActivePage || !CanChange())
        return;
    SetActivePage(page);
    Change();
}

bool TPageControl::CanChange()
{
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    return allow;
}

void TPageControl::Change()
{
    if (OnChange)
        OnChange(this);
}

void TPageControl::SelectNextPage(bool goForward)
{
    const auto tabs = ShownTabs();
    if (tabs.empty())
        return;
    const int n = int(tabs.size());
    const int at = FActivePage ? FActivePage->TabIndex() : -1;
    // Adding n - 1 steps back without going negative: of 3 tabs, from 0 back is (0 + 2) % 3 = 2,
    // and from 2 forward is 0. Without an active page, or with its tab hidden, either direction
    // starts at the first tab.
    const int next = at < 0 ? 0 : (at + (goForward ? 1 : n - 1)) % n;
    ChangeActivePageByUser(tabs[size_t(next)]);
}

int TPageControl::TabHeight() const { return Canvas()->TextHeight("Wg") + 6; }

TRect TPageControl::DisplayRect() const
{
    // With no tab shown there is no tab row, and the pages take its height too.
    const int top = ShownTabs().empty() ? 0 : TabHeight();
    // The max keeps the rectangle from turning inside out in a tiny control: at width 3 the right
    // side is 2, equal to the left, not 1.
    return {kBorder, top + kBorder, std::max(kBorder, Width() - kBorder),
            std::max(top + kBorder, Height() - kBorder)};
}

TRect TPageControl::TabRect(int tabIndex) const
{
    const auto tabs = ShownTabs();
    if (tabIndex < 0 || tabIndex >= int(tabs.size()))
        return {};
    Canvas()->Font()->Assign(Font());
    int x = kBorder;
    // Needs no end test, as tabIndex was checked above. Widths add up from the border: a first
    // caption 30 wide gives a tab from 2 to 44, where the second starts.
    for (int i = 0;; ++i) {
        TRect calc;
        DrawText(Canvas()->Handle(), tabs[size_t(i)]->Caption(), -1, &calc,
                 DT_CALCRECT | DT_SINGLELINE);
        const int w = calc.Width() + 2 * kTabPadding;
        if (i == tabIndex)
            return {x, 0, x + w, TabHeight()};
        x += w;
    }
}

int TPageControl::IndexOfTabAt(int x, int y) const
{
    const int n = int(ShownTabs().size());
    for (int i = 0; i < n; ++i)
        if (TabRect(i).Contains({x, y}))
            return i;
    return -1;
}

void TPageControl::SetBounds(int left, int top, int width, int height)
{
    // The base call comes first because DisplayRect reads the new width and height.
    TCustomControl::SetBounds(left, top, width, height);
    LayoutPages();
}

void TPageControl::LayoutPages()
{
    const TRect r = DisplayRect();
    for (TTabSheet* p : FPages) {
        p->SetBoundsRect(r);
        p->SetVisible(p == FActivePage);
    }
    if (FActivePage)
        FActivePage->Realign();
}

namespace {

// Highlight on the top and left edges and shadow on the right edge of `r`; the bottom stays
// open when `openBottom` (a tab joining its page).
void RaisedEdge(TCanvas* c, const TRect& r, bool openBottom)
{
    c->Pen()->SetColor(clBtnHighlight);
    c->MoveTo(r.Left, r.Bottom - 1);
    c->LineTo(r.Left, r.Top);
    c->LineTo(r.Right - 1, r.Top);
    c->Pen()->SetColor(clBtnShadow);
    // The end points lie one past the last pixel wanted, which suits a LineTo that, as in GDI,
    // leaves its end point out.
    c->LineTo(r.Right - 1, r.Bottom - (openBottom ? 0 : 1));
    if (!openBottom)
        c->LineTo(r.Left - 1, r.Bottom - 1);
}

} // namespace

void TPageControl::Paint()
{
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    c->Pen()->SetStyle(psSolid);
    const TRect display = DisplayRect();
    // Drawn before the tabs, since the active tab must paint over part of its top line.
    RaisedEdge(c, {display.Left - kBorder, display.Top - kBorder, display.Right + kBorder,
                   display.Bottom + kBorder}, false);
    const auto tabs = ShownTabs();
    for (int i = 0; i < int(tabs.size()); ++i) {
        TRect r = TabRect(i);
        const bool active = tabs[size_t(i)] == FActivePage;
        if (!active)
            r.Top += 2;
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        // The frame's highlight lies on the row just below the tabs, at y = TabHeight. The active
        // tab's extra row of fill wipes it out under that tab, so tab and page look joined.
        c->FillRect({r.Left, r.Top, r.Right, r.Bottom + (active ? 1 : 0)});
        RaisedEdge(c, r, true);
        c->Brush()->SetStyle(bsClear);
        c->Font()->Assign(Font());
        // The grey goes on the canvas font only; Font() keeps its colour and is assigned afresh
        // for each tab.
        if (!Enabled())
            c->Font()->SetColor(clGrayText);
        DrawText(c->Handle(), tabs[size_t(i)]->Caption(), -1, &r,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (active && Focused()) {
            TRect f = r;
            InflateRect(f, -2, -2);
            c->DrawFocusRect(f);
        }
    }
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        const int tab = IndexOfTabAt(x, y);
        if (tab >= 0) {
            // The focus is taken even when the clicked tab is already active, so that the arrow
            // keys work from there.
            if (CanFocus())
                SetFocus();
            ChangeActivePageByUser(ShownTabs()[size_t(tab)]);
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

namespace {

// True when `caption` marks `ch` (either case) as its accelerator with '&'.
bool IsAccel(unsigned short ch, const AnsiString& caption)
{
    // Written as i + 1 < size so that an empty caption does not wrap below zero and a trailing '&'
    // is ignored. The first single '&' decides: in "A&&B&C" the pair is skipped and C is the
    // accelerator.
    for (size_t i = 0; i + 1 < caption.size(); ++i)
        if (caption[i] == '&') {
            if (caption[i + 1] != '&')
                return std::toupper(static_cast<unsigned char>(caption[i + 1])) == std::toupper(ch);
            ++i; // "&&" is a plain '&'
        }
    return false;
}

} // namespace

void TPageControl::Dispatch(TMessage& message)
{
    if (message.Msg == CM_DIALOGCHAR) {
        for (TTabSheet* p : ShownTabs())
            if (IsAccel(static_cast<unsigned short>(message.WParam), p->Caption()) && CanFocus()) {
                ChangeActivePageByUser(p);
                // The key counts as handled even if OnChanging refused the change; the first
                // matching tab wins and the base class does not see the message.
                message.Result = 1;
                return;
            }
    }
    TCustomControl::Dispatch(message);
}

void TPageControl::KeyDown(unsigned short& key, TShiftState shift)
{
    if (key == VK_RIGHT || key == VK_LEFT || (key == VK_TAB && shift.Contains(ssCtrl))) {
        // Right and Ctrl+Tab go forward, Left and Ctrl+Shift+Tab go back; Tab without Ctrl falls
        // through to the base class.
        SelectNextPage(key == VK_RIGHT || (key == VK_TAB && !shift.Contains(ssShift)));
        // Zero marks the key as used up, whether or not the page changed.
        key = 0;
        return;
    }
    TCustomControl::KeyDown(key, shift);
}
