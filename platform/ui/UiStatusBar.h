#pragma once
// The status bar: a row of text panels along the bottom of a form.

#include <memory>

#include "platform/rtl/RtlClasses.h"
#include "platform/ui/UiControls.h"

class TStatusBar;

/// One panel: a sunken box of Width pixels with its Text aligned inside it.
class TStatusPanel : public TCollectionItem {
    RTL_CLASS(TStatusPanel, TCollectionItem)
    explicit TStatusPanel(TCollection* collection) : TCollectionItem(collection) {}

    const AnsiString& Text() const { return FText; }
    /// Repaints the bar when the text differs.
    void SetText(const AnsiString& v);
    int Width() const { return FWidth; }
    /// Not below 0.
    void SetWidth(int v);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);

private:
    AnsiString FText;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
};

class TStatusPanels : public TCollection {
    RTL_CLASS(TStatusPanels, TCollection)
    explicit TStatusPanels(TStatusBar* owner);
    TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
    TStatusPanel* Items(int index) const { return static_cast<TStatusPanel*>(TCollection::Items(index)); }
    TStatusPanel* operator[](int index) const { return Items(index); }

protected:
    void Update(TCollectionItem* item) override;

private:
    TStatusBar* FBar;
};

/// Aligned to the bottom. The panels lie left to right in list order, each as wide as its
/// Width; the last one reaches to the bar's right edge.
class TStatusBar : public TCustomControl {
    RTL_CLASS(TStatusBar, TCustomControl)
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;

    TStatusPanels* Panels() const { return FPanels.get(); }
    /// The rectangle panel `index` covers; empty for a bad index.
    TRect PanelRect(int index) const;

protected:
    void Paint() override;

private:
    std::unique_ptr<TStatusPanels> FPanels;
};
