#pragma once
// The custom-drawn controls' shared basics: the draw style, the aero colour set, the look-up of
// the colour of the surface a control stands on, and the static painters for frames, function
// buttons and their symbols that every custom-drawn control of the library uses.

#include "platform/ui/UiControls.h"
#include "platform/ui/UiGraphics.h"

/// How a custom-drawn control looks: the platform's own look or the flat aero look.
enum TKVRControlDrawStyle { kvrcdsClassic = 0, kvrcdsAero = 1 };

// Defaults of the aero colour set that the custom-drawn controls publish.
constexpr TColor KVRDefaultAeroColorFocusFrame = 14120960;   // RGB 0, 120, 215
constexpr TColor KVRDefaultAeroColorDisabledBk = 14737632;   // RGB 224, 224, 224
constexpr TColor KVRDefaultAeroColorDisabledText = 5263440;  // RGB 80, 80, 80
constexpr TColor KVRDefaultAeroColorDisabledFrame = 10526880; // RGB 160, 160, 160

/// What the parent-colour search asks of a panel (a control whose class is "TPanel",
/// "TKVRPanel" or a descendant). A panel that does not implement it counts as having its own
/// background.
class IKVRPanelBackground {
public:
    virtual ~IKVRPanelBackground() = default;
    /// True when the panel shows its parent's background instead of its own colour.
    virtual bool GetParentBackground() const = 0;
    /// True when the panel is to be skipped by the search (asked of "TKVRPanel" only).
    virtual bool GetIgnoreAsParentColor() const { return false; }
};

/// The custom-drawn combo box. Its static painters serve every custom-drawn control.
class TKVRComboBox {
public:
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
};
