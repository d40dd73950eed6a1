#pragma once
// The DOS (OEM) code pages: 852 (Latin-2), 437 (US) and Mazovia (the Polish DOS code page), each
// a full 256-byte table to Unicode, and conversions between them and cp1250.

#include <string_view>

#include "platform/rtl/RtlText.h"

/// Code page numbers accepted by the functions below.
inline constexpr int kCodePage852 = 852;
inline constexpr int kCodePage437 = 437;
/// Mazovia: code page 437 with the 18 Polish letters in place of some accented letters
/// (Ą 8F, Ć 95, Ę 90, Ł 9C, Ń A5, Ó A3, Ś 98, Ź A0, Ż A1, ą 86, ć 8D, ę 91, ł 92, ń A4, ó A2,
/// ś 9E, ź A6, ż A7).
inline constexpr int kCodePageMazovia = 620;
/// The OEM code page of the Polish system, the one of the CharToOem and OemToChar conversions.
inline constexpr int kOemCodePage = kCodePage852;

/// Whether `codePage` is one of the code pages above.
bool IsOemCodePage(int codePage);

/// The code point of a byte of the OEM code page. Bytes 0..0x7F are ASCII.
/// Raises EConvertError "Unsupported code page <n>" for a code page not listed above.
char32_t OemToUnicode(unsigned char b, int codePage);
/// The byte of a code point in the OEM code page, or -1 when it has none. Raises as above.
int UnicodeToOem(char32_t c, int codePage);

/// cp1250 text to the OEM code page, byte for byte (same length); a character the OEM code page
/// lacks (such as "€", or the typographic quotes) becomes `replacement`. Raises as above.
AnsiString Cp1250ToOem(std::string_view text, int codePage = kOemCodePage, char replacement = '?');
/// OEM text to cp1250, byte for byte; a character cp1250 lacks (box drawing, Greek letters)
/// becomes `replacement`. Raises as above.
AnsiString OemToCp1250(std::string_view text, int codePage = kOemCodePage, char replacement = '?');
