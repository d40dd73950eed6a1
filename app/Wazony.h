#pragma once
// Weighed-goods barcodes: a 13-character code whose first two characters (the prefix) choose a
// layout from barcodes.ini. A layout line is the prefix followed by one marker per position 3 to
// 13: "S" a digit of the goods code, "G" a digit of the goods group, anything else unused.

#include "platform/rtl/RtlStrings.h"

class TMLgExtTools;

class TKodWazony {
public:
    /// `formats` (borrowed, may be null) are the layout lines.
    explicit TKodWazony(TStrings* formats = nullptr);

    /// Empties every string result and sets CodeDigitCount to 0.
    void Clear();
    /// Takes `code` apart with the first layout of its prefix; `formats`, when given, replaces
    /// Formats first. False (results empty) when the code has not 13 characters or no layout has
    /// its prefix. Throws Exception without layouts, ERangeError for a layout line shorter than 13
    /// characters. `tools` (may be null) translate the error text.
    bool Parse(const AnsiString& code, TMLgExtTools* tools = nullptr, TStrings* formats = nullptr);

    /// The layout lines (borrowed).
    TStrings* Formats;
    /// FixedPart padded with "0" to 13 characters.
    AnsiString ZeroedCode;
    /// The code before its first "?" (empty without "?").
    AnsiString FixedPart;
    /// The code's first two characters.
    AnsiString Prefix;
    /// The characters at the S positions, left to right.
    AnsiString CodeDigits;
    /// CodeDigits without leading "0" characters.
    AnsiString CodeNumber;
    /// The number of S positions.
    int CodeDigitCount;
    /// The characters at the G positions, left to right.
    AnsiString GroupDigits;
};
