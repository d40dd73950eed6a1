#pragma once
// Word wrapping of a text into lines that fit a width: by drawing width on a canvas (one text
// with CR LF between the lines, or a string list with the line widths and the accelerator's
// place) and by character count.
//
// The operations belong to the value tools (TxTools) and take the text they wrap as their first
// argument. In a caption a single "&" marks the next character as the keyboard accelerator and is
// not shown; "&&" shows one "&".

#include <functional>

#include "platform/rtl/RtlObject.h"

class TCanvas;
class TStrings;
class TJuvListOfIntegers;

/// The width of a line in pixels, as drawn.
using TJuvTextMeasure = std::function<int(const AnsiString& line)>;

struct TxWordWrap {
    /// `text` broken into lines no wider than `width` pixels (canvas's current font), joined by
    /// CR LF with none after the last. Tabs become `tabSize` blanks (0 or less removes them). A
    /// line is broken at its last blank, which is dropped, or else before the character that
    /// does not fit; every line keeps at least one character. With `accelerator` the lines are
    /// measured as shown ("&&" as "&", other "&" left out) while the result keeps every "&".
    /// Without a canvas every line measures 0.
    static AnsiString AutoBreak(const AnsiString& text, TCanvas* canvas, int width, int tabSize,
                                bool accelerator);
    /// AutoBreak with the line widths taken from `measure`.
    static AnsiString AutoBreak(const AnsiString& text, const TJuvTextMeasure& measure, int width,
                                int tabSize, bool accelerator);

    /// Breaks `text` into lines for drawing on `canvas` and answers their number. Lists given
    /// (all borrowed, any may be none) are cleared first; `lines` receives the lines,
    /// `lineWidths` each line's width, `accelPlace` for the first accelerator character its line
    /// index and the widths of its line before and including it. Leading blanks of a line are
    /// dropped, a line broken after a word keeps the blank that follows the word, and a tab adds
    /// `tabSize` blanks (clamped to 1..64). A `width` of 0 or less breaks only at the text's own
    /// line ends, and so do all lines from line `maxLines` on when `maxLines` is above 0.
    static int AutoBreakEx(const AnsiString& text, TCanvas* canvas, int width, int tabSize,
                           TStrings* lines, TJuvListOfIntegers* lineWidths,
                           TJuvListOfIntegers* accelPlace, bool accelerator, int maxLines);
    /// AutoBreakEx with the line widths taken from `measure`.
    static int AutoBreakEx(const AnsiString& text, const TJuvTextMeasure& measure, int width,
                           int tabSize, TStrings* lines, TJuvListOfIntegers* lineWidths,
                           TJuvListOfIntegers* accelPlace, bool accelerator, int maxLines);

    /// AutoBreak measuring by character count: lines of at most `width` characters.
    static AnsiString AutoBreakText(const AnsiString& text, int width, int tabSize);
};
