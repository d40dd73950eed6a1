#pragma once
// The character map of a text-mode page: a grid of cells, each holding one character with its
// attributes or the arms of a box-drawing frame, and its drawing onto a graphic canvas so that
// the preview shows what a dot printer will print.

#include <cstdint>
#include <vector>

#include "platform/ui/UiGraphics.h"

/// Where a band or a map is painted.
enum TMPrintContext { pctxBandDesigner, pctxDocPreview, pctxDriver, pctxDriverNoRaster, pctxEMF };

/// Whether the context paints for a printer (with or without raster pictures).
inline bool IsPrinterContext(TMPrintContext c) { return c == pctxDriver || c == pctxDriverNoRaster; }

class TMPrintCharMap;

/// One cell of a character map. Frame arms run from the cell's centre to an edge: 0 none,
/// 1 single line, 2 double line. A character hides the arms without removing them.
class TMPrintChar {
public:
    TMPrintChar() { Clear(); }

    TMPrintCharMap* Map = nullptr; ///< the map that holds the cell (not owned); null until placed
    int Line = -1;
    int Column = -1;
    char Character = 0; ///< 0 = none
    TFontStyles Style;
    int LeftFrame = 0;
    int TopFrame = 0;
    int RightFrame = 0;
    int BottomFrame = 0;

    /// No character, no style, no arms.
    void Clear();
    /// True when the cell shows frames: no character and at least one arm.
    bool FramesUsed() const;
    /// Puts a character over whatever frame arms the cell has; marks its line as used.
    void PutCharacter(TFontStyles AStyle, char AChar);
    /// Removes the character and merges the arms (each clamped to 0..2) by maximum; marks the
    /// line as used.
    void PutFrame(int ALeft, int ATop, int ARight, int ABottom);
    /// The arms to draw, a lone half line made whole and joined with the neighbours' stored
    /// arms. Returns whether any arm is above 0.
    bool GetFinalFrame(int& ALeft, int& ATop, int& ARight, int& ABottom) const;

private:
    void MarkLineUsed();
};

/// A grid of ColCount x LineCount cells. The outermost ring of cells is a border: it is never
/// drawn, but painting may fill it and frame joining reads it, so a page of W x H characters
/// needs a map of (W + 2) x (H + 2).
class TMPrintCharMap {
public:
    /// Both sizes are made at least 1.
    TMPrintCharMap(int AColumns, int ALines);
    TMPrintCharMap(const TMPrintCharMap&) = delete;
    TMPrintCharMap& operator=(const TMPrintCharMap&) = delete;

    int ColCount() const { return FColCount; }
    int LineCount() const { return FLineCount; }

    /// True for a line outside the map or a line nothing was put on.
    bool IsLineEmpty(int ALine) const;
    /// The cell, or null outside the map.
    TMPrintChar* Chars(int AColumn, int ALine);
    const TMPrintChar* Chars(int AColumn, int ALine) const;
    /// Empties every cell and line.
    void Clear();

    /// Draws the inner cells onto ARect of ACanvas, lines and columns spread evenly over it.
    /// AFontHeight is the character height in pixels; ACharWidth and AContext do not change
    /// the result.
    void Draw(TCanvas* ACanvas, const TRect& ARect, int ACharWidth, int AFontHeight,
              TMPrintContext AContext) const;

    /// Fits the canvas font to AChars characters by ALines lines in AWidth x AHeight pixels and
    /// leaves it set. ACharWidth is the width of "x" in it; AFontHeight its character height.
    static void ComputeFontSize(TCanvas* ACanvas, int AWidth, int AHeight, int ALines, int AChars,
                                int& ACharWidth, int& AFontHeight);
    /// Font sizes for normal and condensed text of one page: each fitted alone, then the smaller
    /// one grows by up to AFactor percent (0..99), never beyond the larger one.
    static void NegotiateFontSizes(TCanvas* ACanvas, int AWidth, int AHeight, int ANormalChars,
                                   int ACondensedChars, int ALines, int& ANormalCharWidth,
                                   int& ANormalFontHeight, int& ACondensedCharWidth,
                                   int& ACondensedFontHeight, int AFactor);
    /// The cells (AMapRect, border cells included) and pixels (AGraphRect, whole cells) of a page
    /// with AColumns x ALines characters on APage that the clip rectangle AClip needs. Returns
    /// true when either rectangle is not empty.
    static bool GetRequiredMapSize(TRect& AMapRect, TRect& AGraphRect, const TRect& AClip,
                                   const TRect& APage, int AColumns, int ALines);
    /// Scales a rectangle of cells to pixels and moves it by the offset. Returns whether the
    /// result has positive width and height.
    static bool TextRectToGraphRect(TRect& AGraphRect, const TRect& ATextRect, int ACellWidth,
                                    int ACellHeight, int AOffsetX, int AOffsetY);

private:
    friend class TMPrintChar;
    std::vector<TMPrintChar> FChars;   // line after line
    std::vector<uint8_t> FLineEmpty;   // 1 while the line is empty
    int FColCount;
    int FLineCount;
};
