#pragma once
// The page control: a row of tabs over a stack of pages, one page showing at a time.

#include <functional>
#include <vector>

#include "platform/ui/UiControls.h"

class TPageControl;

/// A page of a page control: a container for controls, filling the control's display area
/// while it is the active page. Its Caption is the tab's text ('&' marks the accelerator).
class TTabSheet : public TWinControl {
    RTL_CLASS(TTabSheet, TWinControl)
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return FPageControl; }
    /// Moves the page to the end of `pc`'s pages (null takes it off); the page's parent follows.
    void SetPageControl(TPageControl* pc);
    /// Setting a page control as the parent makes the page one of its pages.
    void SetParent(TWinControl* parent) override;
    /// The index among all pages of the page control, -1 without one.
    int PageIndex() const;
    /// A hidden tab leaves the page out of the tab row; the page stays in Pages.
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool v);
    /// The index among the shown tabs, -1 for a hidden tab or a page without a page control.
    int TabIndex() const;

protected:
    void TextChanged() override;

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
};

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

/// Tabs along the top; a left click on a tab, Left / Right while the control has the focus, or
/// Alt with a tab's accelerator key, changes the page: OnChanging first (AllowChange false keeps the page), then OnChange once
/// the new page shows. Setting ActivePage in code changes the page without either event.
class TPageControl : public TCustomControl {
    RTL_CLASS(TPageControl, TCustomControl)
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;

    int PageCount() const { return int(FPages.size()); }
    /// Raises EListError for a bad index.
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const { return FActivePage; }
    /// Shows `page` (one of the pages, or null for none) without OnChanging / OnChange.
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }
    void SetActivePageIndex(int index);
    /// The area the pages fill, in the control's client coordinates.
    TRect DisplayRect() const;
    /// The rectangle of tab `tabIndex` (an index among the shown tabs); empty for a bad index.
    TRect TabRect(int tabIndex) const;
    /// The shown tab at a client point, -1 when there is none.
    int IndexOfTabAt(int x, int y) const;
    /// Moves to the next (or previous) shown tab, wrapping around, as the user would: with
    /// OnChanging and OnChange.
    void SelectNextPage(bool goForward);

    void SetBounds(int left, int top, int width, int height) override;

    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    void Paint() override;
    /// An Alt+key matching a shown tab's accelerator changes to that page as the user would.
    void Dispatch(TMessage& message) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(unsigned short& key, TShiftState shift) override;
    /// OnChanging's answer; true without a handler.
    virtual bool CanChange();
    virtual void Change();

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    /// The first page from `index` on with a shown tab, else the last one before it, else null.
    TTabSheet* ShownPageNear(int index) const;
    /// The shown tabs in order.
    std::vector<TTabSheet*> ShownTabs() const;
    /// The user's change to `page`: OnChanging, the change, OnChange.
    void ChangeActivePageByUser(TTabSheet* page);
    /// Places the pages on the display area and shows only the active one.
    void LayoutPages();
    int TabHeight() const;
    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
};
