#include "lib/controls/Ukvrmenu.h"

#include <algorithm>
#include <memory>

AnsiString TKVRMenu::ProcessAmpText(const AnsiString& text, bool processAmp, char& accelChar, TCanvas* canvas,
                                    int* underlineStart, int* underlineEnd)
{
    accelChar = 0;
    if (underlineStart)
        *underlineStart = -1;
    if (underlineEnd)
        *underlineEnd = -1;
    if (!processAmp)
        return text;
    AnsiString s = text;
    size_t pos = 0;
    for (;;) {
        const size_t amp = s.find('&', pos);
        if (amp == AnsiString::npos)
            break;
        s.erase(amp, 1);
        if (amp >= s.size())
            break; // a trailing "&" is dropped
        if (s[amp] == '&') {
            pos = amp + 1; // "&&": one literal "&" stays
            continue;
        }
        accelChar = s[amp];
        if (canvas) {
            if (underlineStart)
                *underlineStart = canvas->TextWidth(s.substr(0, amp));
            if (underlineEnd)
                *underlineEnd = canvas->TextWidth(s.substr(0, amp + 1));
        }
        break;
    }
    return s;
}

void TKVRMenu::ComputeFontSizes(const TFont* font, int& textHeight, int& underlineTop, int& underlineBottom)
{
    textHeight = 1;
    underlineTop = -1;
    underlineBottom = -1;
    TCanvas measure;
    if (font)
        measure.Font()->Assign(font);
    textHeight = std::max(measure.TextHeight("Wg_"), 1);
    const int probeWidth = std::max(measure.TextWidth("_"), 1);

    auto bmp = std::make_unique<TBitmap>(probeWidth, 2 * textHeight, pf24bit);
    TCanvas* c = bmp->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, probeWidth, 2 * textHeight));
    if (font)
        c->Font()->Assign(font);
    c->Font()->SetColor(clBlack);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(0, 0, "_");

    const int x = probeWidth / 2;
    for (int y = 0; y < 2 * textHeight; ++y) {
        const bool white = (ColorToRGB(c->Pixel(x, y)) & 0xFFFFFF) == 0xFFFFFF;
        if (underlineTop < 0) {
            if (!white)
                underlineTop = y;
        } else if (white) {
            underlineBottom = y;
            break;
        }
    }
    if (underlineBottom < underlineTop + 1)
        underlineBottom = underlineTop + 1;
}
