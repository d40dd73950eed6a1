#pragma once
// The custom-drawn controls' shared basics: the draw style, the aero colour set, the look-up of
// the colour of the surface a control stands on, and the static painters for frames, function
// buttons and their symbols that every custom-drawn control of the library uses.

#include "platform/ui/UiCheckCtrls.h"
#include "platform/ui/UiControls.h"
#include "platform/ui/UiEdits.h"
#include "platform/ui/UiGraphics.h"
#include "platform/ui/UiStdCtrls.h"

class TMPicList;
class TMNamedPicture;

/// How a custom-drawn control looks: the platform's own look or the flat aero look.
enum TKVRControlDrawStyle { kvrcdsClassic = 0, kvrcdsAero = 1 };

// Defaults of the aero colour set that the custom-drawn controls publish.
constexpr TColor KVRDefaultAeroColorFocusFrame = 14120960;   // RGB 0, 120, 215
constexpr TColor KVRDefaultAeroColorDisabledBk = 14737632;   // RGB 224, 224, 224
constexpr TColor KVRDefaultAeroColorDisabledText = 5263440;  // RGB 80, 80, 80
constexpr TColor KVRDefaultAeroColorDisabledFrame = 10526880; // RGB 160, 160, 160

class TKVRComboBox;
/// Asks whether item `index` is drawn grayed; `Grayed` comes in false.
using TKVRComboBoxIsItemGrayedEvent = std::function<void(TKVRComboBox* Sender, int Index, bool& Grayed)>;

/// The draw style and the aero colour set with their getters; the setters are the control's.
#define KVR_AERO_PROPERTIES                                                                       \
public:                                                                                           \
    TKVRControlDrawStyle ControlDrawStyle() const { return FControlDrawStyle; }                  \
    void SetControlDrawStyle(TKVRControlDrawStyle v);                                             \
    TColor AeroColorFocusFrame() const { return FAeroColorFocusFrame; }                           \
    void SetAeroColorFocusFrame(TColor v);                                                        \
    TColor AeroColorDisabledBk() const { return FAeroColorDisabledBk; }                           \
    void SetAeroColorDisabledBk(TColor v);                                                        \
    TColor AeroColorDisabledText() const { return FAeroColorDisabledText; }                       \
    void SetAeroColorDisabledText(TColor v);                                                      \
    TColor AeroColorDisabledFrame() const { return FAeroColorDisabledFrame; }                     \
    void SetAeroColorDisabledFrame(TColor v);                                                     \
                                                                                                  \
private:                                                                                          \
    TKVRControlDrawStyle FControlDrawStyle = kvrcdsClassic;                                       \
    TColor FAeroColorFocusFrame = KVRDefaultAeroColorFocusFrame;                                  \
    TColor FAeroColorDisabledBk = KVRDefaultAeroColorDisabledBk;                                  \
    TColor FAeroColorDisabledText = KVRDefaultAeroColorDisabledText;                              \
    TColor FAeroColorDisabledFrame = KVRDefaultAeroColorDisabledFrame;

/// The custom-drawn drop-down list box: always owner-drawn with fixed item height and no border
/// of the platform. Items can be grayed through OnIsItemGrayed; with ShowLongTextAsHint a
/// selected text that does not fit shows as the hint and the list widens to its longest item;
/// OnCloseUp fires after the list closed. Its static painters serve every custom-drawn control.
class TKVRComboBox : public TCustomComboBox {
    RTL_CLASS(TKVRComboBox, TCustomComboBox)
    KVR_AERO_PROPERTIES
public:
    explicit TKVRComboBox(TComponent* owner);
    ~TKVRComboBox() override;

    TKVRComboBoxIsItemGrayedEvent OnIsItemGrayed;
    TNotifyEvent OnCloseUp;

    bool ShowLongTextAsHint() const { return FShowLongTextAsHint; }
    void SetShowLongTextAsHint(bool v) { FShowLongTextAsHint = v; }
    bool PaintAeroDisabledBk() const { return FPaintAeroDisabledBk; }
    void SetPaintAeroDisabledBk(bool v);
    /// True while the control shows its own text as its hint.
    bool LongTextHintActive() const { return FLongTextHintActive; }

    /// The text of the selected item; empty without a selection.
    AnsiString GetKVRText() const;
    /// Selects the first item equal to `text` byte for byte, else the first whose trimmed,
    /// upper-cased text equals the trimmed, upper-cased `text`; else leaves the selection.
    void SetKVRText(const AnsiString& text);
    /// Runs the control's key handling for a key of a host; true when it consumed the key.
    bool ProcessKeyDown(unsigned short& key, TShiftState shift);
    int ComputeItemHeight() const;
    int ComputeControlHeight() const;
    /// Widens the control to its longest item before the list drops down (and keeps it on the
    /// monitor); KVRAdjustCloseUp puts it back. Only with ShowLongTextAsHint.
    void KVRAdjustDropDown();
    void KVRAdjustCloseUp();
    int ItemHeight() const override;

    /// Private message: the list has closed; runs OnCloseUp.
    static constexpr unsigned WM_KVR_CLOSEUP = WM_USER + 499;

    enum TKVRFunctionBtnSymbol {
        fbsNothing,
        fbsCheckboxChecked,
        fbsCheckboxTriState,
        fbsCheckboxUnchecked,
        fbsRadioChoosen,
        fbsRadioUnchoosen,
        fbsLeftArrow,
        fbsUpArrow,
        fbsRightArrow,
        fbsDownArrow,
        fbsXCross,
        fbsTreeBranch,
        fbsTreeCollapsed,
        fbsTreeExpanded,
        fbsDots,
    };

    /// Finds the colour of the surface `control` stands on: the nearest parent that is a panel
    /// with its own background or a form. Writes that colour into `color` and answers true;
    /// answers false and leaves `color` alone when the chain of parents ends first.
    static bool GetColorOfControlsParent(TColor& color, const TControl* control);

    /// A one-pixel frame inside `rect` on the requested sides; `roundness` 1 or 2 cuts the
    /// corners, whose cut-off pixels get `cornerColor`. A reserved bottom row or right column is
    /// painted in `cornerColor` and left out of the frame. clNone paints nothing in that colour.
    static void PaintControlEdges(TCanvas* canvas, const TRect& rect, TColor cornerColor, TColor frameColor,
                                  int roundness, bool reserveBottomRow, bool reserveRightColumn, bool left,
                                  bool top, bool right, bool bottom, TPenStyle penStyle);
    /// A function button: outline, face and symbol, each colour may be clNone.
    static void PaintFunctionBtn(TCanvas* canvas, const TRect& rect, TKVRFunctionBtnSymbol symbol,
                                 TColor outerColor, TColor frameColor, TColor fillColor, TColor glyphColor,
                                 int roundness, bool left, bool top, bool right, bool bottom);
    /// Tree lines from the middle toward each flagged side; a gap percent above 0 leaves the
    /// middle free and draws stubs from the edges.
    static void PaintTreeBranches(TCanvas* canvas, const TRect& rect, TColor color, int gapPercent, bool left,
                                  bool top, bool right, bool bottom);
    static void PaintEllipse(TCanvas* canvas, const TRect& rect, TColor backgroundColor, TColor penColor,
                             TColor brushColor);
    /// A diagonal band of `thickness` outlines across `rect`, rising (bottom left to top right) or
    /// falling.
    static void DrawDiagBand(TCanvas* canvas, TColor color, const TRect& rect, int thickness, bool rising);

    static int ScaleDist(int percent, int length);
    static int ComputeSquareEdgeLen(int width, int height, int percent);
    static int ComputeDiagWidth(const TRect& rect, int percent);

    /// Measures `text` with the canvas font; width and height in and out. False for an empty text
    /// or an empty result.
    static bool CalcTextRectSize(TCanvas* canvas, const AnsiString& text, int& width, int& height, bool wordWrap,
                                 bool showPrefix);
    /// Draws `text` left-aligned, vertically centred and clipped into `rect` with the canvas's
    /// brush; false when nothing was drawn.
    static bool PaintTextInRect(TCanvas* canvas, const AnsiString& text, const TRect& rect, bool wordWrap,
                                bool showPrefix);

protected:
    void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;
    void PaintWindow(HDC dc) override;
    void KeyDown(unsigned short& key, TShiftState shift) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void DoEnter() override;
    void FontChanged() override;
    UI_BEGIN_MESSAGE_MAP
        UI_MESSAGE_HANDLER(WM_GETDLGCODE, KVRWMGetDlgCode)
        UI_MESSAGE_HANDLER(WM_LBUTTONDOWN, KVRWMLButtonDown)
        UI_MESSAGE_HANDLER(WM_KVR_CLOSEUP, KVRWMCloseUp)
        UI_MESSAGE_HANDLER(CN_COMMAND, KVRCNCommand)
    UI_END_MESSAGE_MAP(TCustomComboBox)

private:
    void KVRWMGetDlgCode(TMessage& m);
    void KVRWMLButtonDown(TMessage& m);
    void KVRWMCloseUp(TMessage& m);
    void KVRCNCommand(TMessage& m);
    void EndLongTextHint();
    bool RepaintsNow(bool forEnabled) const;

    bool FShowLongTextAsHint = false;
    bool FPaintAeroDisabledBk = false;
    bool FLongTextHintActive = false;
    bool FSavedShowHint = false;
    AnsiString FSavedHint;
    int FSavedLeft = 0;
    int FSavedWidth = 0;
};

/// The colours of one aero paint of an edit, memo or date picker.
struct TKVRAeroPaintColors {
    TColor Back, Parent, Frame;
};

/// The single-line edit with the aero style: a flat frame in its border, blue while focused,
/// and a muted face when disabled.
class TKVREdit : public TEdit {
    RTL_CLASS(TKVREdit, TEdit)
    KVR_AERO_PROPERTIES
public:
    explicit TKVREdit(TComponent* owner);

protected:
    void PaintWindow(HDC dc) override;
    UI_BEGIN_MESSAGE_MAP
        UI_MESSAGE_HANDLER(WM_NCPAINT, KVRWMNCPaint)
    UI_END_MESSAGE_MAP(TEdit)

private:
    void KVRWMNCPaint(TMessage& m);
};

/// The memo with the aero style; its scroll bars stay as the platform paints them.
class TKVRMemo : public TMemo {
    RTL_CLASS(TKVRMemo, TMemo)
    KVR_AERO_PROPERTIES
public:
    explicit TKVRMemo(TComponent* owner);

protected:
    void PaintWindow(HDC dc) override;
    UI_BEGIN_MESSAGE_MAP
        UI_MESSAGE_HANDLER(WM_NCPAINT, KVRWMNCPaint)
    UI_END_MESSAGE_MAP(TMemo)

private:
    void KVRWMNCPaint(TMessage& m);
};

/// The date picker with the aero style; without a border it carries its frame inside.
class TKVRDateTimePicker : public TDateTimePicker {
    RTL_CLASS(TKVRDateTimePicker, TDateTimePicker)
    KVR_AERO_PROPERTIES
public:
    explicit TKVRDateTimePicker(TComponent* owner);

protected:
    void PaintWindow(HDC dc) override;
    UI_BEGIN_MESSAGE_MAP
        UI_MESSAGE_HANDLER(WM_NCPAINT, KVRWMNCPaint)
    UI_END_MESSAGE_MAP(TDateTimePicker)

private:
    void KVRWMNCPaint(TMessage& m);
};

/// Check box with the aero style: a small flat box with a blue check beside the caption.
class TKVRCheckBox : public TCheckBox {
    RTL_CLASS(TKVRCheckBox, TCheckBox)
    KVR_AERO_PROPERTIES
public:
    explicit TKVRCheckBox(TComponent* owner);

protected:
    void PaintWindow(HDC dc) override;
};

/// Radio button with the aero style: a flat circle with a blue dot beside the caption.
class TKVRRadioButton : public TRadioButton {
    RTL_CLASS(TKVRRadioButton, TRadioButton)
    KVR_AERO_PROPERTIES
public:
    explicit TKVRRadioButton(TComponent* owner);

protected:
    void PaintWindow(HDC dc) override;
};

/// A panel with optionally rounded corners (0..2) drawn over its outermost border ring, and a
/// switch that hides it from the parent-colour search.
class TKVRPanel : public TPanel {
    RTL_CLASS(TKVRPanel, TPanel)
    explicit TKVRPanel(TComponent* owner);
    /// A panel placed in a foreign window given by its handle (no owner).
    explicit TKVRPanel(HWND parentWindow);

    int RoundedCorner() const { return FRoundedCorner; }
    void SetRoundedCorner(int v);
    bool IgnoreAsParentColor() const { return FIgnoreAsParentColor; }
    void SetIgnoreAsParentColor(bool v) { FIgnoreAsParentColor = v; }
    /// The width of the border ring inside the bevels; the rounded outline needs at least 1.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int v);

protected:
    void Paint() override;

private:
    int FRoundedCorner = 0;
    bool FIgnoreAsParentColor = false;
    int FBorderWidth = 0;
};

enum TKVRColorEffect { kvrceffNone = 0, kvrceffGrayed = 1, kvrceffHighlighted = 2, kvrceffHide = 3 };

/// The speed button whose image can come from a named-picture list, and which in the aero
/// style paints itself in flat greys with colour effects per state, an optional symbol and
/// word-wrapped captions.
class TKVRSpeedButton : public TSpeedButton {
    RTL_CLASS(TKVRSpeedButton, TSpeedButton)
    KVR_AERO_PROPERTIES
public:
    explicit TKVRSpeedButton(TComponent* owner);
    ~TKVRSpeedButton() override;

    const AnsiString& PictureName() const { return FPictureName; }
    void SetPictureName(const AnsiString& v);
    /// Borrowed; the button forgets it when it is freed.
    TMPicList* PictureList() const { return FPictureList; }
    void SetPictureList(TMPicList* v);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);

    TKVRColorEffect PictureEffectUp() const { return FPictureEffect[0]; }
    void SetPictureEffectUp(TKVRColorEffect v);
    TKVRColorEffect PictureEffectPress() const { return FPictureEffect[1]; }
    void SetPictureEffectPress(TKVRColorEffect v) { FPictureEffect[1] = v; }
    TKVRColorEffect PictureEffectDown() const { return FPictureEffect[2]; }
    void SetPictureEffectDown(TKVRColorEffect v);
    TKVRColorEffect PictureEffectHot() const { return FPictureEffect[3]; }
    void SetPictureEffectHot(TKVRColorEffect v) { FPictureEffect[3] = v; }
    TKVRColorEffect PictureEffectDisabled() const { return FPictureEffect[4]; }
    void SetPictureEffectDisabled(TKVRColorEffect v);
    TKVRColorEffect TextEffectUp() const { return FTextEffect[0]; }
    void SetTextEffectUp(TKVRColorEffect v);
    TKVRColorEffect TextEffectPress() const { return FTextEffect[1]; }
    void SetTextEffectPress(TKVRColorEffect v) { FTextEffect[1] = v; }
    TKVRColorEffect TextEffectDown() const { return FTextEffect[2]; }
    void SetTextEffectDown(TKVRColorEffect v);
    TKVRColorEffect TextEffectHot() const { return FTextEffect[3]; }
    void SetTextEffectHot(TKVRColorEffect v) { FTextEffect[3] = v; }
    TKVRColorEffect TextEffectDisabled() const { return FTextEffect[4]; }
    void SetTextEffectDisabled(TKVRColorEffect v);

    TKVRComboBox::TKVRFunctionBtnSymbol Symbol() const { return FSymbol; }
    void SetSymbol(TKVRComboBox::TKVRFunctionBtnSymbol v);
    TColor SymbolColor() const { return FSymbolColor; }
    void SetSymbolColor(TColor v) { FSymbolColor = v; }
    int SymbolWidth() const { return FSymbolWidth; }
    void SetSymbolWidth(int v);
    int SymbolHeight() const { return FSymbolHeight; }
    void SetSymbolHeight(int v);

    /// Nothing while the button is loading.
    void Invalidate() override;
    /// Repaints at once, then clicks.
    void Click() override;
    /// Shows the button pressed for `milliseconds` (50..1000) under `groupIndex`, then releases
    /// it and runs OnClick. False, doing nothing, when disabled or without OnClick.
    bool ClickVisually(int groupIndex, int milliseconds);
    /// The picture named PictureName in PictureList, or null.
    TMNamedPicture* GetNamedPicture() const;
    /// The size of one cell of the graphic shown (named picture, else Glyph).
    bool GetGraphicSize(int& width, int& height) const;
    /// Paints the graphic with `effect` on `background` into `imageRect` cut to `clipRect`.
    void PaintGraphic(TKVRColorEffect effect, TColor background, const TRect& imageRect, const TRect& clipRect);

protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Changed();
    // The steps of the aero painting.
    /// The fill and frame colours of the current state; returns the state's index into the effect
    /// tables (up, press, down, hot, disabled).
    int AeroState(TColor& fill, TColor& frame) const;
    /// Where the graphic, the symbol and the caption go inside `inner`.
    void LayoutAeroParts(const TRect& inner, TRect& graphic, TRect& symbol, TRect& text);
    void PaintAeroCaption(const TRect& text, TKVRColorEffect effect, TColor fill);
    AnsiString FPictureName;
    TMPicList* FPictureList = nullptr;
    bool FWordWrap = false;
    TKVRColorEffect FPictureEffect[5] = {kvrceffHighlighted, kvrceffNone, kvrceffNone, kvrceffNone, kvrceffGrayed};
    TKVRColorEffect FTextEffect[5] = {kvrceffHighlighted, kvrceffNone, kvrceffNone, kvrceffNone, kvrceffGrayed};
    TKVRComboBox::TKVRFunctionBtnSymbol FSymbol = TKVRComboBox::fbsNothing;
    TColor FSymbolColor = 0;
    int FSymbolWidth = 16;
    int FSymbolHeight = 16;
    bool FVisualClick = false;
};
