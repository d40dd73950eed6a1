#pragma once
// Check box and radio button (window-system widgets without a border ring) and the speed
// button, a flat graphic button that can latch down.

#include <memory>

#include "platform/ui/UiEdits.h"

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

/// Check box and radio button: a box (circle) beside the caption, "&" marking the accelerator.
/// Alignment taRightJustify (the default) puts the caption right of the box.
class TButtonControl : public TWinStdControl {
    RTL_CLASS(TButtonControl, TWinStdControl)
    bool Checked() const;
    void SetChecked(bool v);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);

protected:
    TButtonControl(TComponent* owner, bool radio);
    void TextChanged() override;
    int BorderWidth() const override { return 0; }

private:
    TAlignment FAlignment = taRightJustify;
    bool FWordWrap = false;
};

class TCheckBox : public TButtonControl {
    RTL_CLASS(TCheckBox, TButtonControl)
    explicit TCheckBox(TComponent* owner);
    TCheckBoxState State() const;
    void SetState(TCheckBoxState v);
    bool AllowGrayed() const;
    void SetAllowGrayed(bool v);
};

class TRadioButton : public TButtonControl {
    RTL_CLASS(TRadioButton, TButtonControl)
    explicit TRadioButton(TComponent* owner);
};

// --- speed button ------------------------------------------------------------------------------

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
using TNumGlyphs = int;

/// A flat, non-focusable button. With a GroupIndex other than 0 it latches down (Down) and
/// releases the other buttons of its group on the same parent; AllowAllUp lets it go up again.
/// Glyph holds NumGlyphs cells side by side: up, disabled, down.
class TSpeedButton : public TGraphicControl {
    RTL_CLASS(TSpeedButton, TGraphicControl)
    explicit TSpeedButton(TComponent* owner);
    ~TSpeedButton() override;

    /// The glyph (owned); assigning copies.
    TBitmap* Glyph() const { return FGlyph.get(); }
    void SetGlyph(const TBitmap* v);
    TNumGlyphs NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(TNumGlyphs v);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout v);
    int Margin() const { return FMargin; }
    void SetMargin(int v);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int v);
    bool Down() const { return FDown; }
    void SetDown(bool v);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int v);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool v);
    bool Flat() const { return FFlat; }
    void SetFlat(bool v);
    /// bsDown while the left button holds it pressed, bsExclusive while latched.
    TButtonState State() const { return FState; }
    /// True while the mouse is over the button.
    bool MouseInControl() const { return FMouseInControl; }

    /// Runs the button's click (as a mouse click does).
    void Click() override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void TextChanged() override;
    /// Alt with the caption's accelerator acts as a click.
    void DefaultHandler(TMessage& message) override;

private:
    void UpdateExclusive();
    std::unique_ptr<TBitmap> FGlyph;
    TNumGlyphs FNumGlyphs = 1;
    TButtonLayout FLayout = blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
    bool FDown = false;
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    bool FFlat = false;
    bool FDragging = false;
    bool FMouseInControl = false;
    TButtonState FState = bsUp;
};
