#pragma once
// The grid's in-place edit: a single-line masked edit that a grid owns and lays over its current
// cell. It reads its text, mask and limit from the grid, hands the grid the keys that move or end
// the edit, and takes only text that code page 1250 can hold: a character without a cp1250 form
// is refused with a beep and a tip at the editor, never dropped silently.

#include <memory>

#include "platform/ui/UiEdits.h"

class TCustomGrid;
class TInplaceEditPrivate;

class TInplaceEdit : public TCustomEdit {
    RTL_CLASS(TInplaceEdit, TCustomEdit)
    /// An editor of `grid`, which owns it and is its parent. Hidden until the grid shows it.
    explicit TInplaceEdit(TCustomGrid* grid);
    ~TInplaceEdit() override;

    TCustomGrid* Grid() const { return FGrid; }
    /// Mask, text and limit from the grid's current cell; the text is selected.
    virtual void UpdateContents();

    /// The mask in the platform's notation: "mask;save literals;blank", e.g. "!99-99;1;_".
    /// Empty for none.
    const AnsiString& EditMask() const;
    void SetEditMask(const AnsiString& mask);
    int SelStart() const;
    void SetSelStart(int v);
    int SelLength() const;
    void SetSelLength(int v);
    void SelectAll();
    /// The caret goes after the text; nothing is selected.
    void Deselect();
    /// Takes `ch` (code page 1250) as if the user typed it in the editor: its key-press handling,
    /// then the character replaces the selection (a mask and the limit apply).
    void TypeChar(char ch);

    /// The rectangle (client coordinates) where the text is edited; the rest of the editor is
    /// left to PaintWindow.
    TRect TextRect() const;
    void SetTextRect(const TRect& r);
    /// Characters refused since the editor was made because cp1250 has no form for them.
    int RefusedCharacters() const;

    void SetBounds(int left, int top, int width, int height) override;

protected:
    void KeyDown(unsigned short& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DefaultHandler(TMessage& message) override;
    /// The bounds changed: sets the text rectangle (the whole client area here).
    virtual void BoundsChanged();
    /// The grid's KeyDown or KeyPress for a key the editor hands back.
    void SendKeyToGrid(unsigned short& key, TShiftState shift);
    /// True when the caret and selection are at the start (end) of the text.
    bool AtLeftSide() const;
    bool AtRightSide() const;

private:
    friend class TInplaceEditPrivate;
    TCustomGrid* FGrid;
    std::unique_ptr<TInplaceEditPrivate> const e;
};
