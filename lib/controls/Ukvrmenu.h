#pragma once
// The menu bar's static text helpers that every control showing "&" captions uses: the caption
// to draw with its accelerator and underline extent, and a font's underline rows.

#include "platform/ui/UiGraphics.h"

class TKVRMenu {
public:
    /// The text to show for `text`. With `processAmp` the first single "&" is removed and the
    /// character after it becomes `accelChar` ("&&" shows one "&" while searching; a trailing "&"
    /// is dropped). With a canvas, `underlineStart` and `underlineEnd` (each may be null) receive
    /// the pixel widths of the text before the accelerator and up to and including it; they stay
    /// -1 without an accelerator or without a canvas. `accelChar` is 0 without an accelerator.
    static AnsiString ProcessAmpText(const AnsiString& text, bool processAmp, char& accelChar, TCanvas* canvas,
                                     int* underlineStart, int* underlineEnd);
    /// The text height of `font` and the top and bottom (exclusive) rows of its underline glyph,
    /// relative to the top of a text line; -1 and 0 when the glyph shows nothing.
    static void ComputeFontSizes(const TFont* font, int& textHeight, int& underlineTop, int& underlineBottom);
};
