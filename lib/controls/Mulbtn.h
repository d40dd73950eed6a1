#pragma once
// A push button that draws itself: the caption is broken into as many centred lines as the
// button's width needs, and the 3D frame uses four colours of its own.

#include "platform/ui/UiButtons.h"

/// The look a button is drawn in.
enum TMulBtnState { mbsUp, mbsDisabled, mbsDown };

class TMulBtn : public TButton {
    RTL_CLASS(TMulBtn, TButton)
    explicit TMulBtn(TComponent* owner);
    ~TMulBtn() override;

    /// Kept for the host; the drawing does not depend on it.
    TButtonStyle Style() const { return FStyle; }
    void SetStyle(TButtonStyle value);
    TColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(TColor value);
    TColor FaceColor() const { return FFaceColor; }
    void SetFaceColor(TColor value);
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor value);
    TColor DkShadowColor() const { return FDkShadowColor; }
    void SetDkShadowColor(TColor value);

    /// True while the button is shown as the active default button.
    bool IsFocusedDefault() const { return FIsFocused; }

protected:
    void CreateParams(TCreateParams& params) override;
    void SetButtonStyle(bool ADefault) override;

    UI_BEGIN_MESSAGE_MAP
        UI_MESSAGE_HANDLER(WM_LBUTTONDBLCLK, WMLButtonDblClk)
        UI_MESSAGE_HANDLER(CM_ENABLEDCHANGED, CMEnabledChanged)
        UI_MESSAGE_HANDLER(CM_FONTCHANGED, CMFontChanged)
        UI_MESSAGE_HANDLER(CN_DRAWITEM, CNDrawItem)
        UI_MESSAGE_HANDLER(CN_MEASUREITEM, CNMeasureItem)
    UI_END_MESSAGE_MAP(TButton)

    void WMLButtonDblClk(TMessage& message);
    void CMEnabledChanged(TMessage& message);
    void CMFontChanged(TMessage& message);
    void CNDrawItem(TMessage& message);
    void CNMeasureItem(TMessage& message);

    /// Draws the frame, the face and the caption for one owner-draw request.
    virtual void DrawItem(const TDrawItemStruct& drawItemStruct);
    /// Draws the caption centred in `Rect`, broken to its width.
    void DrawTextA(const TRect& Rect, TMulBtnState state);

private:
    /// The three-colour bevel of the face `f`, sunken when `down`.
    void DrawBevel(TCanvas* canvas, const TRect& f, bool down);
    /// The canvas of the owner-draw request being served; null between requests (borrowed).
    TCanvas* FCanvas = nullptr;
    TButtonStyle FStyle = bsPushButton;
    bool FIsFocused = false;
    TColor FHighlightColor = clBtnHighlight;
    TColor FFaceColor = clBtnFace;
    TColor FShadowColor = clBtnShadow;
    TColor FDkShadowColor = clWindowFrame;
};
