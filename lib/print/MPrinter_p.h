#pragma once
// Helpers the printer's sources share.

#include "lib/print/MPPrev.h"

/// Closes the preview's printing bracket also when the work raises.
class TPrintingBracket {
public:
    explicit TPrintingBracket(TMPrintPreview* APreview) : FPreview(APreview)
    {
        if (FPreview)
            FPreview->BeginPrinting();
    }
    ~TPrintingBracket()
    {
        if (FPreview)
            FPreview->EndPrinting();
    }
    TPrintingBracket(const TPrintingBracket&) = delete;
    TPrintingBracket& operator=(const TPrintingBracket&) = delete;

private:
    TMPrintPreview* FPreview;
};

/// The letters of subpage AIndex (0 and more) in export file names and descriptions: "B" for the
/// first up to "Z" for the 25th; after that "Z" goes before the letters of the rest ("ZB" ...
/// "ZZ", "ZZB" ...), so that they stay letters and sort in subpage order.
inline AnsiString SubpageLetters(int AIndex)
{
    AnsiString out(size_t(AIndex / 25), 'Z');
    out += char('B' + AIndex % 25);
    return out;
}
